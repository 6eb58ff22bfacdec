// The lines' copy beside the store: layout, checksum and atomic replacement.
#include "core/motores/comun/lineas_guardadas.hpp"

#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string_view>
#include <system_error>
#include <unordered_map>

namespace core::motores::lineas_guardadas {

using core::plataforma::Columna;
using core::plataforma::DiccionarioTextos;
using core::plataforma::Fecha;
using core::plataforma::Tabla;
using core::plataforma::TipoColumna;

namespace {

constexpr char MAGIA[8] = {'D', 'O', 'R', 'V', 'A', 'L', 'I', 'N'};
// The layout below and the columns' meaning; any change takes a new number.
constexpr std::uint64_t VERSION = 1;

// A 64-bit checksum over the fields in the order written: four lanes of
// multiply-and-fold over 8-byte words, so that it costs little beside the I/O.
class Suma {
public:
    void agregar(const void* datos, std::size_t n) {
        const auto* p = static_cast<const unsigned char*>(datos);
        std::uint64_t a = h_[0] ^ (n * K1), b = h_[1], c = h_[2], d = h_[3];
        std::size_t i = 0;
        for (; i + 32 <= n; i += 32) {
            a = mezclar(a, palabra(p + i));
            b = mezclar(b, palabra(p + i + 8));
            c = mezclar(c, palabra(p + i + 16));
            d = mezclar(d, palabra(p + i + 24));
        }
        for (; i + 8 <= n; i += 8) a = mezclar(a, palabra(p + i));
        std::uint64_t resto = 0;
        std::memcpy(&resto, p + i, n - i);
        a = mezclar(a, resto ^ ((n - i) << 56));
        h_[0] = a;
        h_[1] = b;
        h_[2] = c;
        h_[3] = d;
    }
    std::uint64_t valor() const {
        std::uint64_t h = K1;
        for (const std::uint64_t x : h_) h = mezclar(h, x);
        return h;
    }

private:
    static constexpr std::uint64_t K1 = 0x9E3779B97F4A7C15ULL;
    static constexpr std::uint64_t K2 = 0xC2B2AE3D27D4EB4FULL;
    static std::uint64_t palabra(const unsigned char* p) {
        std::uint64_t w;
        std::memcpy(&w, p, 8);
        return w;
    }
    static std::uint64_t mezclar(std::uint64_t h, std::uint64_t w) {
        h = (h ^ w) * K2;
        return h ^ (h >> 31);
    }
    std::uint64_t h_[4] = {K1, K2, ~K1, ~K2};
};

struct Cerrar {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using Archivo = std::unique_ptr<std::FILE, Cerrar>;

class Escritor {
public:
    explicit Escritor(std::FILE* f) : f_(f) {}
    void bytes(const void* p, std::size_t n) {
        if (n && std::fwrite(p, 1, n, f_) != n) ok_ = false;
        suma_.agregar(p, n);
    }
    void u64(std::uint64_t x) { bytes(&x, sizeof x); }
    void i64(std::int64_t x) { bytes(&x, sizeof x); }
    void texto(std::string_view s) {
        u64(s.size());
        bytes(s.data(), s.size());
    }
    // Texts as their count, their lengths and their bytes.
    template <class Obtener>
    void textos(std::size_t n, Obtener&& obtener) {
        u64(n);
        std::vector<std::uint64_t> largos(n);
        std::size_t total = 0;
        for (std::size_t k = 0; k < n; ++k) total += largos[k] = obtener(k).size();
        bytes(largos.data(), n * sizeof(std::uint64_t));
        std::string todo;
        todo.reserve(total);
        for (std::size_t k = 0; k < n; ++k) todo += obtener(k);
        bytes(todo.data(), todo.size());
    }
    bool cerrar() {
        const std::uint64_t s = suma_.valor();
        if (std::fwrite(&s, 1, sizeof s, f_) != sizeof s) ok_ = false;
        return ok_ && std::fflush(f_) == 0;
    }

private:
    std::FILE* f_;
    Suma suma_;
    bool ok_ = true;
};

// Reads what Escritor wrote; a short file or a length beyond what is left
// makes it fail (and every later read with it) instead of allocating it.
class Lector {
public:
    Lector(std::FILE* f, std::uint64_t tamano) : f_(f), quedan_(tamano) {}
    bool ok() const { return ok_; }
    bool bytes(void* p, std::size_t n) {
        if (!ok_ || n > quedan_ || (n && std::fread(p, 1, n, f_) != n)) return ok_ = false;
        quedan_ -= n;
        suma_.agregar(p, n);
        return true;
    }
    std::uint64_t u64() {
        std::uint64_t x = 0;
        bytes(&x, sizeof x);
        return x;
    }
    std::int64_t i64() {
        std::int64_t x = 0;
        bytes(&x, sizeof x);
        return x;
    }
    // A count of elements of `ancho` bytes that fit in what is left.
    std::optional<std::size_t> cuenta(std::size_t ancho) {
        const std::uint64_t n = u64();
        if (!ok_ || (ancho && n > quedan_ / ancho)) {
            ok_ = false;
            return std::nullopt;
        }
        return static_cast<std::size_t>(n);
    }
    std::string texto() {
        const auto n = cuenta(1);
        std::string s(n.value_or(0), '\0');
        bytes(s.data(), s.size());
        return s;
    }
    template <class T>
    std::vector<T> vector(std::size_t n) {
        std::vector<T> v;
        if (!ok_ || n > quedan_ / sizeof(T)) {
            ok_ = false;
            return v;
        }
        v.resize(n);
        bytes(v.data(), n * sizeof(T));
        return v;
    }
    std::vector<std::string> textos() {
        const auto n = cuenta(sizeof(std::uint64_t));
        if (!n) return {};
        const auto largos = vector<std::uint64_t>(*n);
        std::uint64_t total = 0;
        for (const std::uint64_t l : largos) {
            total += l;
            if (l > quedan_ || total > quedan_) ok_ = false;
        }
        if (!ok_) return {};
        std::string todo(total, '\0');
        bytes(todo.data(), todo.size());
        std::vector<std::string> r;
        r.reserve(*n);
        std::size_t p = 0;
        for (const std::uint64_t l : largos) {
            r.emplace_back(todo, p, l);
            p += l;
        }
        return r;
    }
    // The stored checksum matches and nothing follows it.
    bool terminar() {
        const std::uint64_t esperada = suma_.valor();
        std::uint64_t s = 0;
        if (!ok_ || quedan_ != sizeof s || std::fread(&s, 1, sizeof s, f_) != sizeof s) return false;
        return s == esperada;
    }

private:
    std::FILE* f_;
    std::uint64_t quedan_;
    Suma suma_;
    bool ok_ = true;
};

template <class T>
void escribir_datos(Escritor& e, const Columna& c) {
    const auto& d = c.datos<T>();
    e.bytes(d.data(), d.size() * sizeof(T));
}

void escribir_columna(Escritor& e, const std::string& nombre, const Columna& c) {
    e.texto(nombre);
    e.u64(static_cast<std::uint64_t>(c.tipo()));
    e.bytes(c.validez().data(), c.size());
    switch (c.tipo()) {
        case TipoColumna::entero: escribir_datos<std::int64_t>(e, c); break;
        case TipoColumna::real: escribir_datos<double>(e, c); break;
        case TipoColumna::fecha: escribir_datos<Fecha>(e, c); break;
        case TipoColumna::booleano: escribir_datos<std::uint8_t>(e, c); break;
        case TipoColumna::texto: {
            const auto& t = c.textos();
            e.bytes(t.codigos.data(), t.codigos.size() * sizeof(std::uint32_t));
            // Code 0 is always "": the texts from code 1 on.
            e.textos(t.dic->size() - 1, [&](std::size_t k) -> const std::string& {
                return (*t.dic)[static_cast<std::uint32_t>(k + 1)];
            });
            break;
        }
    }
}

template <class T>
Columna montar(TipoColumna tipo, std::vector<T> datos, std::vector<std::uint8_t> validez) {
    Columna c(tipo, 0);
    c.datos_mut<T>() = std::move(datos);
    c.validez_mut() = std::move(validez);
    return c;
}

std::optional<Columna> leer_columna(Lector& l, std::size_t n) {
    const std::uint64_t tipo = l.u64();
    auto validez = l.vector<std::uint8_t>(n);
    if (!l.ok()) return std::nullopt;
    switch (tipo) {
        case static_cast<std::uint64_t>(TipoColumna::entero):
            return montar(TipoColumna::entero, l.vector<std::int64_t>(n), std::move(validez));
        case static_cast<std::uint64_t>(TipoColumna::real):
            return montar(TipoColumna::real, l.vector<double>(n), std::move(validez));
        case static_cast<std::uint64_t>(TipoColumna::fecha):
            return montar(TipoColumna::fecha, l.vector<Fecha>(n), std::move(validez));
        case static_cast<std::uint64_t>(TipoColumna::booleano):
            return montar(TipoColumna::booleano, l.vector<std::uint8_t>(n), std::move(validez));
        case static_cast<std::uint64_t>(TipoColumna::texto): {
            auto codigos = l.vector<std::uint32_t>(n);
            const auto textos = l.textos();
            if (!l.ok()) return std::nullopt;
            // The same codes as written: each text once, none empty.
            auto dic = std::make_shared<DiccionarioTextos>();
            for (std::size_t k = 0; k < textos.size(); ++k)
                if (dic->codigo(textos[k]) != k + 1) return std::nullopt;
            dic->soltar_indice();
            for (const std::uint32_t k : codigos)
                if (k >= dic->size()) return std::nullopt;
            Columna c(TipoColumna::texto, 0);
            c.textos_mut().codigos = std::move(codigos);
            c.textos_mut().dic = std::move(dic);
            c.validez_mut() = std::move(validez);
            return c;
        }
        default: return std::nullopt;
    }
}

}  // namespace

std::filesystem::path ruta(const std::filesystem::path& bd) {
    std::filesystem::path r = bd;
    r += ".lineas";
    return r;
}

bool escribir(const std::filesystem::path& bd, const Sello& sello, const Tabla& lineas,
              std::span<const std::string* const> dias, std::span<const std::uint8_t> marcas) {
    const std::size_t n = lineas.filas();
    if (dias.size() != n || marcas.size() != n) return false;
    const auto destino = ruta(bd);
    auto temporal = destino;
    temporal += ".tmp" + std::to_string(std::random_device{}());
    bool ok = false;
    try {
        {
            Archivo f(std::fopen(temporal.c_str(), "wb"));
            if (!f) return false;
            std::setvbuf(f.get(), nullptr, _IOFBF, 1 << 20);
            Escritor e(f.get());
            e.bytes(MAGIA, sizeof MAGIA);
            e.u64(VERSION);
            e.texto(sello.identidad);
            e.i64(sello.revision);
            e.i64(sello.empresa_id);
            e.i64(sello.hasta);
            e.i64(sello.cuenta);
            e.texto(sello.forma);
            e.u64(n);
            const auto nombres = lineas.nombres();
            e.u64(nombres.size());
            for (std::size_t j = 0; j < nombres.size(); ++j) escribir_columna(e, nombres[j], lineas.columna(j));
            // The days as a dictionary in first appearance; code 0: no day.
            std::unordered_map<const std::string*, std::uint32_t> codigo{{nullptr, 0}};
            std::vector<const std::string*> distintos;
            std::vector<std::uint32_t> codigos(n);
            for (std::size_t i = 0; i < n; ++i) {
                const auto [it, nuevo] = codigo.emplace(dias[i], static_cast<std::uint32_t>(distintos.size() + 1));
                if (nuevo) distintos.push_back(dias[i]);
                codigos[i] = it->second;
            }
            e.textos(distintos.size(), [&](std::size_t k) -> const std::string& { return *distintos[k]; });
            e.bytes(codigos.data(), n * sizeof(std::uint32_t));
            e.bytes(marcas.data(), n);
            ok = e.cerrar();
        }
        if (ok) std::filesystem::rename(temporal, destino);
    } catch (const std::exception&) {
        ok = false;
    }
    if (!ok) {
        std::error_code ec;
        std::filesystem::remove(temporal, ec);
    }
    return ok;
}

std::optional<Contenido> leer(const std::filesystem::path& bd, const std::function<bool(const Sello&)>& aceptar) {
    try {
        const auto origen = ruta(bd);
        std::error_code ec;
        const auto tamano = std::filesystem::file_size(origen, ec);
        if (ec) return std::nullopt;
        Archivo f(std::fopen(origen.c_str(), "rb"));
        if (!f) return std::nullopt;
        std::setvbuf(f.get(), nullptr, _IOFBF, 1 << 20);
        Lector l(f.get(), tamano);
        char magia[sizeof MAGIA] = {};
        l.bytes(magia, sizeof magia);
        if (!l.ok() || std::memcmp(magia, MAGIA, sizeof MAGIA) != 0 || l.u64() != VERSION) return std::nullopt;
        Contenido r;
        r.sello.identidad = l.texto();
        r.sello.revision = l.i64();
        r.sello.empresa_id = l.i64();
        r.sello.hasta = l.i64();
        r.sello.cuenta = l.i64();
        r.sello.forma = l.texto();
        if (!l.ok() || !aceptar(r.sello)) return std::nullopt;
        const auto n = l.cuenta(1);
        const auto columnas = l.cuenta(1);
        if (!n || !columnas) return std::nullopt;
        for (std::size_t j = 0; j < *columnas; ++j) {
            const std::string nombre = l.texto();
            auto c = leer_columna(l, *n);
            if (!c || r.lineas.tiene_columna(nombre)) return std::nullopt;
            r.lineas.agregar_columna(nombre, std::move(*c));
        }
        r.dias = l.textos();
        r.dias.insert(r.dias.begin(), std::string());
        r.codigos_dia = l.vector<std::uint32_t>(*n);
        r.marcas = l.vector<std::uint8_t>(*n);
        if (!l.terminar()) return std::nullopt;
        for (const std::uint32_t k : r.codigos_dia)
            if (k >= r.dias.size()) return std::nullopt;
        if (static_cast<std::int64_t>(*n) != r.sello.cuenta) return std::nullopt;
        return r;
    } catch (const std::exception&) {
        return std::nullopt;  // unreadable: the store is read instead
    }
}

}  // namespace core::motores::lineas_guardadas

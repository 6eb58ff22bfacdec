// The lines' copy beside the store: layout, checksum and atomic replacement.
#include "core/motores/comun/lineas_guardadas.hpp"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string_view>
#include <system_error>
#include <unordered_map>

#include "core/almacen/bootstrap_bd.hpp"
#include "core/plataforma/reemplazo.hpp"

namespace core::motores::lineas_guardadas {

using core::plataforma::Columna;
using core::plataforma::DiccionarioTextos;
using core::plataforma::Fecha;
using core::plataforma::Tabla;
using core::plataforma::TipoColumna;

namespace {

constexpr char MAGIA[8] = {'D', 'O', 'R', 'V', 'A', 'L', 'I', 'N'};
constexpr char MAGIA_TRAMO[8] = {'D', 'O', 'R', 'V', 'A', 'L', 'I', '+'};
// Segments after which the copy is written whole again.
constexpr std::uint64_t MAX_TRAMOS = 6;
// The layout below and the columns' meaning; any change takes a new number.
constexpr std::uint64_t VERSION = 2;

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
    std::uint64_t quedan() const { return quedan_; }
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
    // Each text written by Escritor::textos, in order, to `f` (a view valid
    // during the call); false when they could not be read.
    template <class F>
    bool textos_a(F&& f) {
        const auto n = cuenta(sizeof(std::uint64_t));
        if (!n) return false;
        const auto largos = vector<std::uint64_t>(*n);
        std::uint64_t total = 0;
        for (const std::uint64_t l : largos) {
            total += l;
            if (l > quedan_ || total > quedan_) ok_ = false;
        }
        if (!ok_) return false;
        std::string todo(total, '\0');
        if (!bytes(todo.data(), todo.size())) return false;
        std::size_t p = 0;
        for (const std::uint64_t l : largos) {
            if (!f(std::string_view(todo).substr(p, l))) return false;
            p += l;
        }
        return true;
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

// The rows from `desde` of every column, the texts each text column's
// dictionary gained from code `textos_desde[j]` on, the days the rows name
// that `dias` (code order, code 0: no day) does not hold yet (added to it),
// and the marks.
void escribir_cuerpo(Escritor& e, const Tabla& lineas, std::size_t desde, const std::vector<std::size_t>& textos_desde,
                     std::vector<const std::string*>& dias, std::span<const std::string* const> dias_filas,
                     std::span<const std::uint8_t> marcas) {
    const std::size_t total = lineas.filas();
    const std::size_t n = total - desde;
    e.u64(n);
    const auto nombres = lineas.nombres();
    e.u64(nombres.size());
    for (std::size_t j = 0; j < nombres.size(); ++j) {
        const Columna& c = lineas.columna(j);
        e.texto(nombres[j]);
        e.u64(static_cast<std::uint64_t>(c.tipo()));
        e.bytes(c.validez().data() + desde, n);
        const auto datos = [&](const auto& v) { e.bytes(v.data() + desde, n * sizeof(v[0])); };
        switch (c.tipo()) {
            case TipoColumna::entero: datos(c.datos<std::int64_t>()); break;
            case TipoColumna::real: datos(c.datos<double>()); break;
            case TipoColumna::fecha: datos(c.datos<Fecha>()); break;
            case TipoColumna::booleano: datos(c.datos<std::uint8_t>()); break;
            case TipoColumna::texto: {
                const auto& t = c.textos();
                datos(t.codigos);
                const std::size_t k0 = std::max<std::size_t>(textos_desde.at(j), 1);  // code 0 is always ""
                e.textos(t.dic->size() > k0 ? t.dic->size() - k0 : 0, [&](std::size_t k) -> const std::string& {
                    return (*t.dic)[static_cast<std::uint32_t>(k0 + k)];
                });
                break;
            }
        }
    }
    std::unordered_map<const std::string*, std::uint32_t> codigo;
    codigo.reserve(dias.size() * 2 + 16);
    if (dias.empty()) dias.push_back(nullptr);
    for (std::size_t k = 0; k < dias.size(); ++k) codigo.emplace(dias[k], static_cast<std::uint32_t>(k));
    const std::size_t previos = dias.size();
    std::vector<std::uint32_t> codigos(n);
    const std::string* anterior = nullptr;
    std::uint32_t codigo_anterior = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const std::string* d = dias_filas[desde + i];
        if (i == 0 || d != anterior) {
            const auto [it, nuevo] = codigo.emplace(d, static_cast<std::uint32_t>(dias.size()));
            if (nuevo) dias.push_back(d);
            anterior = d;
            codigo_anterior = it->second;
        }
        codigos[i] = codigo_anterior;
    }
    e.textos(dias.size() - previos, [&](std::size_t k) -> const std::string& { return *dias[previos + k]; });
    e.bytes(codigos.data(), n * sizeof(std::uint32_t));
    e.bytes(marcas.data() + desde, n);
}

// One column being read: the whole copy's rows, then each segment's.
struct ColumnaLeida {
    std::string nombre;
    Columna columna;
};

// Room kept after the copy's lines for those read after it (segments, the
// new lines): they are added without moving the columns. Room not written
// to costs no memory.
std::size_t holgura(std::size_t n) { return n / 8 + 65536; }

template <class T>
bool leer_al_final(Lector& l, std::vector<T>& v, std::size_t n) {
    if (n > l.quedan() / sizeof(T)) return false;  // never more than the file holds
    const std::size_t antes = v.size();
    if (v.capacity() < antes + n) v.reserve(antes + n + holgura(antes + n));
    v.resize(antes + n);
    return l.bytes(v.data() + antes, n * sizeof(T));
}

// Reads a body after the rows already in `cols` (none for the whole copy).
bool leer_cuerpo(Lector& l, std::vector<ColumnaLeida>& cols, Contenido& r, bool primero) {
    const auto n = l.cuenta(1);
    const auto columnas = l.cuenta(1);
    if (!n || !columnas || (!primero && *columnas != cols.size())) return false;
    for (std::size_t j = 0; j < *columnas; ++j) {
        const std::string nombre = l.texto();
        const std::uint64_t tipo = l.u64();
        if (!l.ok() || tipo > static_cast<std::uint64_t>(TipoColumna::booleano)) return false;
        if (primero) {
            for (const auto& c : cols)
                if (c.nombre == nombre) return false;
            cols.push_back({nombre, Columna(static_cast<TipoColumna>(tipo), 0)});
        } else if (cols[j].nombre != nombre || static_cast<std::uint64_t>(cols[j].columna.tipo()) != tipo) {
            return false;
        }
        Columna& c = cols[j].columna;
        if (!leer_al_final(l, c.validez_mut(), *n)) return false;
        switch (c.tipo()) {
            case TipoColumna::entero:
                if (!leer_al_final(l, c.datos_mut<std::int64_t>(), *n)) return false;
                break;
            case TipoColumna::real:
                if (!leer_al_final(l, c.datos_mut<double>(), *n)) return false;
                break;
            case TipoColumna::fecha:
                if (!leer_al_final(l, c.datos_mut<Fecha>(), *n)) return false;
                break;
            case TipoColumna::booleano:
                if (!leer_al_final(l, c.datos_mut<std::uint8_t>(), *n)) return false;
                break;
            case TipoColumna::texto: {
                auto& t = c.textos_mut();
                const std::size_t antes = t.codigos.size();
                if (!leer_al_final(l, t.codigos, *n)) return false;
                // The same codes as written: each new text once, none empty.
                // The lookup index stays for the next segment's texts (built
                // once, not once per segment over the whole dictionary); the
                // reader frees it after the last.
                DiccionarioTextos& dic = t.propio();
                if (!l.textos_a(
                        [&](std::string_view texto) { return !texto.empty() && dic.codigo(texto) + 1 == dic.size(); }))
                    return false;
                for (std::size_t i = antes; i < t.codigos.size(); ++i)
                    if (t.codigos[i] >= dic.size()) return false;
                break;
            }
        }
    }
    if (r.dias.empty()) r.dias.emplace_back();
    if (!l.textos_a([&](std::string_view d) {
            r.dias.emplace_back(d);
            return true;
        }))
        return false;
    const std::size_t antes = r.codigos_dia.size();
    if (!leer_al_final(l, r.codigos_dia, *n) || !leer_al_final(l, r.marcas, *n)) return false;
    for (std::size_t i = antes; i < r.codigos_dia.size(); ++i)
        if (r.codigos_dia[i] >= r.dias.size()) return false;
    return l.ok();
}

// Each column's dictionary size (0 for a column that is not text): where the
// next segment's new texts begin.
std::vector<std::size_t> textos_por_columna(const Tabla& lineas) {
    std::vector<std::size_t> r;
    r.reserve(lineas.columnas());
    for (std::size_t j = 0; j < lineas.columnas(); ++j)
        r.push_back(lineas.columna(j).tipo() == TipoColumna::texto ? lineas.columna(j).textos().dic->size() : 0);
    return r;
}

void escribir_sello(Escritor& e, const Sello& s) {
    e.texto(s.identidad);
    e.i64(s.revision);
    e.texto(s.marca);
    e.i64(s.empresa_id);
    e.i64(s.hasta);
    e.i64(s.cuenta);
    e.texto(s.forma);
}

Sello leer_sello(Lector& l) {
    Sello s;
    s.identidad = l.texto();
    s.revision = l.i64();
    s.marca = l.texto();
    s.empresa_id = l.i64();
    s.hasta = l.i64();
    s.cuenta = l.i64();
    s.forma = l.texto();
    return s;
}

std::filesystem::path ruta_tramo(const std::filesystem::path& bd, std::uint64_t k) {
    auto r = ruta(bd);
    r += "." + std::to_string(k);
    return r;
}

// Writes `destino` whole or not at all (core/plataforma/reemplazo).
bool escribir_archivo(const std::filesystem::path& destino, const std::function<void(Escritor&)>& contenido) {
    return core::plataforma::reemplazar_archivo(destino, [&](std::FILE* f) {
        std::setvbuf(f, nullptr, _IOFBF, 1 << 20);
        Escritor e(f);
        contenido(e);
        return e.cerrar();
    });
}

std::uint64_t aleatorio() {
    std::random_device r;
    return (static_cast<std::uint64_t>(r()) << 32) ^ r();
}

// Opens `archivo` for a Lector; nullopt when it cannot be read.
std::optional<std::pair<Archivo, std::uint64_t>> abrir(const std::filesystem::path& archivo) {
    std::error_code ec;
    const auto tamano = std::filesystem::file_size(archivo, ec);
    if (ec) return std::nullopt;
    Archivo f(std::fopen(archivo.c_str(), "rb"));
    if (!f) return std::nullopt;
    std::setvbuf(f.get(), nullptr, _IOFBF, 1 << 20);
    return std::make_pair(std::move(f), static_cast<std::uint64_t>(tamano));
}

bool cabecera(Lector& l, const char (&magia)[8]) {
    char leida[8] = {};
    l.bytes(leida, sizeof leida);
    return l.ok() && std::memcmp(leida, magia, sizeof leida) == 0 && l.u64() == VERSION && l.ok();
}

}  // namespace

std::filesystem::path ruta(const std::filesystem::path& bd) {
    std::filesystem::path r = bd;
    r += ".lineas";
    return r;
}

namespace {

// A store another program changed, or one put in place: the copy beside it
// was drawn from another state, which its stamp cannot tell (a line changed
// with DORVA's triggers off moves no revision), and goes; the next read
// writes it again from the store.
void olvidar(const std::filesystem::path& bd) {
    const std::filesystem::path archivo = ruta(bd);
    if (core::plataforma::detalle::ante_cambio(archivo.c_str(), core::plataforma::detalle::Cambio::borrar))
        (void)::unlink(archivo.c_str());
}

[[maybe_unused]] const bool olvido_registrado = (core::bootstrap_bd::registrar_ante_cambio_ajeno(&olvidar), true);

}  // namespace

bool escribir(const std::filesystem::path& bd, const Sello& sello, const Tabla& lineas,
              std::span<const std::string* const> dias, std::span<const std::uint8_t> marcas, Estado* estado) {
    const std::size_t n = lineas.filas();
    if (dias.size() != n || marcas.size() != n) return false;
    Estado nuevo;
    nuevo.base = aleatorio();
    std::vector<const std::string*> orden;
    const bool ok = escribir_archivo(ruta(bd), [&](Escritor& e) {
        e.bytes(MAGIA, sizeof MAGIA);
        e.u64(VERSION);
        e.u64(nuevo.base);
        escribir_sello(e, sello);
        escribir_cuerpo(e, lineas, 0, std::vector<std::size_t>(lineas.columnas(), 1), orden, dias, marcas);
    });
    // The segments of the copy replaced go (a reader ignores them anyway).
    std::error_code ec;
    for (std::uint64_t k = 1; std::filesystem::remove(ruta_tramo(bd, k), ec); ++k) {
    }
    if (!ok) return false;
    if (estado) {
        nuevo.dias = std::move(orden);
        nuevo.textos = textos_por_columna(lineas);
        nuevo.filas = n;
        *estado = std::move(nuevo);
    }
    return true;
}

bool anexar(const std::filesystem::path& bd, const Sello& sello, const Tabla& lineas,
            std::span<const std::string* const> dias, std::span<const std::uint8_t> marcas, Estado& estado) {
    const std::size_t n = lineas.filas();
    if (dias.size() != n || marcas.size() != n || estado.filas > n || estado.textos.size() != lineas.columnas())
        return false;
    // Many segments cost a file each to read: past some, the copy is written whole.
    if (estado.tramos >= MAX_TRAMOS) return escribir(bd, sello, lineas, dias, marcas, &estado);
    Estado nuevo = estado;
    ++nuevo.tramos;
    const bool ok = escribir_archivo(ruta_tramo(bd, nuevo.tramos), [&](Escritor& e) {
        e.bytes(MAGIA_TRAMO, sizeof MAGIA_TRAMO);
        e.u64(VERSION);
        e.u64(nuevo.base);
        e.u64(nuevo.tramos);
        escribir_sello(e, sello);
        escribir_cuerpo(e, lineas, estado.filas, estado.textos, nuevo.dias, dias, marcas);
    });
    if (!ok) return false;
    nuevo.textos = textos_por_columna(lineas);
    nuevo.filas = n;
    // A segment left from an older copy after this one would not follow it.
    std::error_code ec;
    std::filesystem::remove(ruta_tramo(bd, nuevo.tramos + 1), ec);
    estado = std::move(nuevo);
    return true;
}

std::optional<Contenido> leer(const std::filesystem::path& bd, const std::function<bool(const Sello&)>& aceptar) {
    try {
        auto archivo = abrir(ruta(bd));
        if (!archivo) return std::nullopt;
        Contenido r;
        std::vector<ColumnaLeida> cols;
        {
            Lector l(archivo->first.get(), archivo->second);
            if (!cabecera(l, MAGIA)) return std::nullopt;
            r.estado.base = l.u64();
            r.sello = leer_sello(l);
            if (!l.ok() || !leer_cuerpo(l, cols, r, true) || !l.terminar()) return std::nullopt;
            r.estado.filas = r.marcas.size();
            if (static_cast<std::int64_t>(r.estado.filas) != r.sello.cuenta) return std::nullopt;
        }
        // The segments that follow this copy, in order; the first that does
        // not (missing, torn, of another copy) ends them.
        for (std::uint64_t k = 1;; ++k) {
            auto tramo = abrir(ruta_tramo(bd, k));
            if (!tramo) break;
            Lector l(tramo->first.get(), tramo->second);
            if (!cabecera(l, MAGIA_TRAMO) || l.u64() != r.estado.base || l.u64() != k) break;
            const Sello sello = leer_sello(l);
            if (!l.ok()) break;
            // A torn segment leaves the columns half grown: the copy is not used.
            if (!leer_cuerpo(l, cols, r, false) || !l.terminar()) return std::nullopt;
            r.sello = sello;
            r.estado.tramos = k;
            r.estado.filas = r.marcas.size();
            if (static_cast<std::int64_t>(r.estado.filas) != r.sello.cuenta) return std::nullopt;
        }
        if (!aceptar(r.sello)) return std::nullopt;
        for (auto& c : cols) {
            if (c.columna.size() != r.estado.filas) return std::nullopt;
            if (c.columna.tipo() == TipoColumna::texto) c.columna.textos_mut().dic->soltar_indice();
            r.lineas.agregar_columna(c.nombre, std::move(c.columna));
        }
        r.estado.textos = textos_por_columna(r.lineas);
        return r;
    } catch (const std::exception&) {
        return std::nullopt;  // unreadable: the store is read instead
    }
}

}  // namespace core::motores::lineas_guardadas

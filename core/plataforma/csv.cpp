#include "core/plataforma/csv.hpp"

#include <array>
#include <charconv>
#include <cstring>
#include <cstdio>

#include "core/plataforma/formato.hpp"
#include "core/plataforma/similitud.hpp"
#include "core/plataforma/texto.hpp"
#include "core/plataforma/errores.hpp"

namespace core::plataforma::csv {

namespace {

std::string hex_byte(unsigned char b) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "0x%02x", b);
    return buf;
}

[[noreturn]] void fallo_decodificacion(Codificacion c, unsigned char b, std::size_t pos) {
    throw ErrorValor("La codificación " + std::string(nombre(c)) + " no puede leer el byte " + hex_byte(b) +
                     " en la posición " + std::to_string(pos) + ".");
}

// The length of the valid UTF-8 sequence that starts at p[i] (1 for ASCII), or
// 0 when the byte there starts none (no overlong forms, no surrogates,
// nothing above U+10FFFF).
std::size_t secuencia_utf8(const unsigned char* p, std::size_t n, std::size_t i) {
    const unsigned char b = p[i];
    if (b < 0x80) return 1;
    std::size_t largo;
    unsigned char min2 = 0x80, max2 = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) largo = 2;
    else if (b == 0xE0) {
        largo = 3;
        min2 = 0xA0;
    } else if (b >= 0xE1 && b <= 0xEC) largo = 3;
    else if (b == 0xED) {
        largo = 3;
        max2 = 0x9F;
    } else if (b >= 0xEE && b <= 0xEF) largo = 3;
    else if (b == 0xF0) {
        largo = 4;
        min2 = 0x90;
    } else if (b >= 0xF1 && b <= 0xF3) largo = 4;
    else if (b == 0xF4) {
        largo = 4;
        max2 = 0x8F;
    } else return 0;
    if (i + largo > n) return 0;
    if (p[i + 1] < min2 || p[i + 1] > max2) return 0;
    for (std::size_t k = 2; k < largo; ++k)
        if ((p[i + k] & 0xC0) != 0x80) return 0;
    return largo;
}

// Strict UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF).
void validar_utf8(std::string_view s, Codificacion c) {
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const std::size_t n = s.size();
    std::size_t i = 0;
    while (i < n) {
        // fast path over ASCII, 32 bytes at a time
        while (i + 32 <= n) {
            std::uint64_t w[4];
            std::memcpy(w, p + i, 32);
            if ((w[0] | w[1] | w[2] | w[3]) & 0x8080808080808080ULL) break;
            i += 32;
        }
        while (i + 8 <= n) {
            std::uint64_t w;
            std::memcpy(&w, p + i, 8);
            if (w & 0x8080808080808080ULL) break;
            i += 8;
        }
        if (i >= n) break;
        const std::size_t largo = secuencia_utf8(p, n, i);
        if (largo == 0) fallo_decodificacion(c, p[i], i);
        i += largo;
    }
}

// Windows-1252 0x80..0x9F; 0 marks the five undefined bytes.
constexpr std::array<char16_t, 32> CP1252_ALTO = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                                  0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                                  0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                                  0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

void poner_utf8(std::string& r, char32_t c) {
    if (c < 0x80) r.push_back(char(c));
    else if (c < 0x800) {
        r.push_back(char(0xC0 | (c >> 6)));
        r.push_back(char(0x80 | (c & 0x3F)));
    } else {
        r.push_back(char(0xE0 | (c >> 12)));
        r.push_back(char(0x80 | ((c >> 6) & 0x3F)));
        r.push_back(char(0x80 | (c & 0x3F)));
    }
}

// The number a CSV field holds: 1 an integer literal (no superfluous leading
// zero, within 64 bits), 2 a real literal (digits with an optional point and
// exponent), 0 anything else ("007", "1,5", "abc", "1e999").
int numero_literal(std::string_view s, std::int64_t& entero, double& real) {
    const std::size_t n = s.size();
    std::size_t i = 0;
    if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
    const std::size_t inicio = i;
    while (i < n && s[i] >= '0' && s[i] <= '9') ++i;
    const std::size_t enteros = i - inicio;
    if (enteros > 1 && s[inicio] == '0') return 0;  // a code such as "007"
    const char* a = s.data() + (n && s[0] == '+' ? 1 : 0);
    if (i == n) {
        if (enteros == 0) return 0;
        auto [p, ec] = std::from_chars(a, s.data() + n, entero);
        if (ec == std::errc() && p == s.data() + n) return 1;
    }
    std::size_t decimales = 0;
    if (i < n && s[i] == '.') {
        ++i;
        const std::size_t d0 = i;
        while (i < n && s[i] >= '0' && s[i] <= '9') ++i;
        decimales = i - d0;
    }
    if (enteros + decimales == 0) return 0;
    if (i < n && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
        const std::size_t e0 = i;
        while (i < n && s[i] >= '0' && s[i] <= '9') ++i;
        if (i == e0) return 0;
    }
    if (i != n) return 0;
    auto [p, ec] = std::from_chars(a, s.data() + n, real);
    return ec == std::errc() && p == s.data() + n ? 2 : 0;
}

// A real literal that is also a whole number written with a thousands point:
// one to three digits, not all zeros, a point, exactly three digits ("1.706",
// "-22.368"; "0.750" is no thousands group).
bool forma_de_miles(std::string_view s) {
    if (!s.empty() && (s[0] == '+' || s[0] == '-')) s.remove_prefix(1);
    const std::size_t punto = s.find('.');
    if (punto == std::string_view::npos || punto == 0 || punto > 3 || s.size() != punto + 4) return false;
    if (s.find_first_not_of('0') >= punto) return false;
    for (std::size_t i = 0; i < s.size(); ++i)
        if (i != punto && (s[i] < '0' || s[i] > '9')) return false;
    return true;
}

// One field of the record being read: a view of the text, or a piece of the
// scratch buffer when quotes had to be undone.
struct Campo {
    bool en_borrador;
    std::size_t inicio, largo;
};

class Analizador {
public:
    Analizador(std::string_view t, char sep) : t_(t), sep_(sep) {}

    // Reads the next record into `campos`; false at the end of the text.
    // Blank lines are skipped.
    bool siguiente(std::vector<std::string_view>& campos) {
        while (true) {
            if (pos_ >= t_.size()) return false;
            const char c = t_[pos_];
            if (c == '\n' || c == '\r') {  // blank line
                saltar_fin_linea();
                continue;
            }
            break;
        }
        linea_registro_ = linea_;
        campos_.clear();
        borrador_.clear();
        while (true) {
            leer_campo();
            if (pos_ >= t_.size()) break;
            const char c = t_[pos_];
            if (c == sep_ && sep_ != '\0') {
                ++pos_;
                continue;
            }
            saltar_fin_linea();
            break;
        }
        campos.clear();
        for (const auto& f : campos_)
            campos.push_back(f.en_borrador ? std::string_view(borrador_).substr(f.inicio, f.largo)
                                           : t_.substr(f.inicio, f.largo));
        return true;
    }

    std::size_t linea_registro() const { return linea_registro_; }
    std::size_t posicion() const { return pos_; }

private:
    void saltar_fin_linea() {
        if (t_[pos_] == '\r' && pos_ + 1 < t_.size() && t_[pos_ + 1] == '\n') ++pos_;
        ++pos_;
        ++linea_;
    }

    void leer_campo() {
        const std::size_t n = t_.size();
        if (pos_ < n && t_[pos_] == '"') {
            const std::size_t linea_inicio = linea_;
            ++pos_;
            // the common case: no doubled quote inside and the field ends at
            // the closing quote, so the field is a view of the text
            {
                const std::size_t q = t_.find('"', pos_);
                if (q != std::string_view::npos &&
                    (q + 1 == n || t_[q + 1] == sep_ || t_[q + 1] == '\n' || t_[q + 1] == '\r')) {
                    for (std::size_t k = pos_; k < q; ++k)
                        if (t_[k] == '\n' || (t_[k] == '\r' && (k + 1 >= n || t_[k + 1] != '\n'))) ++linea_;
                    campos_.push_back({false, pos_, q - pos_});
                    pos_ = q + 1;
                    return;
                }
            }
            const std::size_t b0 = borrador_.size();
            while (true) {
                if (pos_ >= n)
                    throw ErrorValor("Hay comillas sin cerrar desde la línea " + std::to_string(linea_inicio) + ".");
                const std::size_t q = t_.find('"', pos_);
                if (q == std::string_view::npos)
                    throw ErrorValor("Hay comillas sin cerrar desde la línea " + std::to_string(linea_inicio) + ".");
                for (std::size_t k = pos_; k < q; ++k)
                    if (t_[k] == '\n' || (t_[k] == '\r' && (k + 1 >= n || t_[k + 1] != '\n'))) ++linea_;
                borrador_.append(t_.substr(pos_, q - pos_));
                pos_ = q + 1;
                if (pos_ < n && t_[pos_] == '"') {  // "" is one quote
                    borrador_.push_back('"');
                    ++pos_;
                    continue;
                }
                break;
            }
            // text after the closing quote belongs to the field
            while (pos_ < n && t_[pos_] != sep_ && t_[pos_] != '\n' && t_[pos_] != '\r')
                borrador_.push_back(t_[pos_++]);
            campos_.push_back({true, b0, borrador_.size() - b0});
            return;
        }
        const std::size_t inicio = pos_;
        while (pos_ < n) {
            const char c = t_[pos_];
            if (c == sep_ || c == '\n' || c == '\r') break;
            ++pos_;
        }
        campos_.push_back({false, inicio, pos_ - inicio});
    }

    std::string_view t_;
    char sep_;
    std::size_t pos_ = 0;
    std::size_t linea_ = 1;
    std::size_t linea_registro_ = 1;
    std::vector<Campo> campos_;
    std::string borrador_;
};

}  // namespace

std::string_view nombre(Codificacion c) {
    switch (c) {
        case Codificacion::utf8_sig: return "utf-8-sig";
        case Codificacion::utf8: return "utf-8";
        case Codificacion::cp1252: return "cp1252";
        case Codificacion::latin1: return "latin1";
    }
    return "";
}

std::optional<std::string> reparar_utf8(std::string_view bytes, std::size_t* invalidos) {
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    std::size_t validas = 0, malos = 0;
    for (std::size_t i = 0; i < n;) {
        const std::size_t largo = secuencia_utf8(p, n, i);
        if (largo == 0) ++malos, ++i;
        else validas += largo > 1, i += largo;
    }
    if (invalidos) *invalidos = malos;
    if (malos == 0 || validas <= malos) return std::nullopt;
    std::string r;
    r.reserve(n + 2 * malos);
    for (std::size_t i = 0; i < n;) {
        const std::size_t largo = secuencia_utf8(p, n, i);
        if (largo == 0) {
            r.append(REEMPLAZO);
            ++i;
        } else {
            r.append(bytes.substr(i, largo));
            i += largo;
        }
    }
    return r;
}

std::string_view decodificar(std::string_view bytes, Codificacion c, std::string& buffer) {
    switch (c) {
        case Codificacion::utf8_sig:
        case Codificacion::utf8:
            // a byte-order mark is never part of the first label
            if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
            validar_utf8(bytes, c);
            return bytes;
        case Codificacion::cp1252:
        case Codificacion::latin1: {
            buffer.clear();
            buffer.reserve(bytes.size() + bytes.size() / 8);
            for (std::size_t i = 0; i < bytes.size(); ++i) {
                const auto b = static_cast<unsigned char>(bytes[i]);
                if (b < 0x80) {
                    buffer.push_back(char(b));
                    continue;
                }
                char32_t cp = b;
                if (c == Codificacion::cp1252 && b < 0xA0) {
                    cp = CP1252_ALTO[b - 0x80];
                    if (cp == 0) fallo_decodificacion(c, b, i);
                }
                poner_utf8(buffer, cp);
            }
            return buffer;
        }
    }
    return bytes;
}

char detectar_separador(std::string_view t) {
    constexpr char candidatos[] = {',', ';', '\t', '|'};
    constexpr int K = 4;
    std::vector<std::array<std::size_t, K>> cuentas;
    std::array<std::size_t, K> actual{};
    bool comillas = false, vacio = true;
    for (std::size_t i = 0; i < t.size() && cuentas.size() < 20; ++i) {
        const char c = t[i];
        if (c == '"') {
            comillas = !comillas;
            vacio = false;
            continue;
        }
        if (comillas) continue;
        if (c == '\n' || c == '\r') {
            if (!vacio) cuentas.push_back(actual);
            actual = {};
            vacio = true;
            continue;
        }
        vacio = false;
        for (int k = 0; k < K; ++k)
            if (c == candidatos[k]) ++actual[k];
    }
    if (!vacio && cuentas.size() < 20) cuentas.push_back(actual);
    if (cuentas.empty()) return '\0';
    // A separator that splits every sampled record into the header's number
    // of fields wins; more fields first, then the order of the candidates.
    int mejor = -1;
    for (int k = 0; k < K; ++k) {
        const std::size_t n = cuentas[0][k];
        if (n == 0) continue;
        bool constante = true;
        for (const auto& f : cuentas)
            if (f[k] != n) {
                constante = false;
                break;
            }
        if (constante && (mejor < 0 || n > cuentas[0][mejor])) mejor = k;
    }
    if (mejor >= 0) return candidatos[mejor];
    for (int k = 0; k < K; ++k)
        if (cuentas[0][k] > 0 && (mejor < 0 || cuentas[0][k] > cuentas[0][mejor])) mejor = k;
    return mejor >= 0 ? candidatos[mejor] : '\0';
}

TablaCeldas leer(std::string_view bytes, Codificacion c, std::optional<std::size_t> filas) {
    std::string buffer;
    const std::string_view texto = decodificar(bytes, c, buffer);
    if (texto.find('\0') != std::string_view::npos)
        throw ErrorValor("El archivo contiene bytes nulos: no es un archivo de texto CSV.");
    if (recortar_vista(texto).empty()) throw ErrorValor("El archivo está vacío: no tiene encabezados ni registros.");

    const char sep = detectar_separador(texto);
    Analizador a(texto, sep);
    std::vector<std::string_view> campos;
    if (!a.siguiente(campos)) throw ErrorValor("El archivo está vacío: no tiene encabezados ni registros.");
    // A header of column names takes some hundreds of bytes: one far longer
    // is no header (a file that is not a sales export), and is refused once
    // read, before its labels are compared or made unique.
    if (a.posicion() > MAXIMO_ENCABEZADO) {
        throw ErrorValor("La primera línea del archivo ocupa " + miles_entero(static_cast<std::int64_t>(a.posicion())) +
                         " bytes, mucho más que un encabezado con los nombres de las columnas (hasta " +
                         miles_entero(static_cast<std::int64_t>(MAXIMO_ENCABEZADO)) +
                         " bytes): no es un archivo de ventas que DORVA pueda leer.");
    }
    std::vector<std::string> etiquetas(campos.begin(), campos.end());
    etiquetas = etiquetas_unicas(std::move(etiquetas));
    const std::size_t k = etiquetas.size();

    // Every column starts as numeric: its cells are stored typed, with the
    // place of each field in the text kept aside. The first field that is no
    // number turns the column into text, rebuilt from those places.
    constexpr std::uint64_t NULO = ~std::uint64_t{0};
    struct Estado {
        ColumnaCeldas celdas;
        bool numerica = true;
        bool miles_posibles = false;         // some field reads as a number with a thousands point too
        std::vector<std::uint64_t> lugares;  // offset << 24 | length, or NULO
        std::size_t bytes = 0;               // text bytes, for the reserve
        std::int64_t puntos = 0;             // real literals with a decimal point
        std::string_view ejemplo_punto;      // the first one
    };
    std::vector<Estado> cols(k);
    for (std::size_t j = 0; j < k; ++j) cols[j].celdas.renombrar(etiquetas[j]);
    auto a_texto = [&](Estado& e) {
        ColumnaCeldas t(e.celdas.nombre());
        t.reservar(std::max(e.lugares.capacity(), e.lugares.size()), e.bytes * 2);
        for (std::uint64_t l : e.lugares) {
            if (l == NULO) t.agregar_nulo();
            else t.agregar_texto(texto.substr(l >> 24, l & ColumnaCeldas::MAX_TEXTO));
        }
        e.celdas = std::move(t);
        e.numerica = false;
        std::vector<std::uint64_t>().swap(e.lugares);
    };
    const char* inicio_texto = texto.data();
    const char* fin_texto = texto.data() + texto.size();

    std::size_t leidas = 0;
    const std::size_t MUESTRA = 256;
    std::size_t inicio_datos = a.posicion();
    while ((!filas || leidas < *filas) && a.siguiente(campos)) {
        bool alguno = false;
        for (std::size_t j = 0; j < campos.size(); ++j) {
            if (campos[j].empty()) continue;
            if (j >= k)
                throw ErrorValor("La línea " + std::to_string(a.linea_registro()) + " tiene " +
                                 std::to_string(campos.size()) + " campos y el encabezado " + std::to_string(k) + ".");
            alguno = true;
        }
        if (!alguno) continue;  // a record of empty fields only
        for (std::size_t j = 0; j < k; ++j) {
            Estado& e = cols[j];
            if (j >= campos.size() || campos[j].empty()) {
                e.celdas.agregar_nulo();
                if (e.numerica) e.lugares.push_back(NULO);
                continue;
            }
            const std::string_view f = campos[j];
            e.bytes += f.size();
            if (e.numerica) {
                std::int64_t entero = 0;
                double real = 0;
                const bool en_texto = f.data() >= inicio_texto && f.data() + f.size() <= fin_texto;
                const int clase = en_texto ? numero_literal(f, entero, real) : 0;
                if (clase == 1) e.celdas.agregar_entero(entero);
                else if (clase == 2) {
                    e.celdas.agregar_real(real);
                    e.miles_posibles = e.miles_posibles || forma_de_miles(f);
                    if (f.find('.') != std::string_view::npos && f.find_first_of("eE") == std::string_view::npos &&
                        e.puntos++ == 0)
                        e.ejemplo_punto = f;
                }
                if (clase != 0) {
                    e.lugares.push_back((static_cast<std::uint64_t>(f.data() - inicio_texto) << 24) | f.size());
                    continue;
                }
                a_texto(e);
            }
            e.celdas.agregar_texto(f);
        }
        ++leidas;
        if (leidas == MUESTRA && !filas) {
            // size the columns for the whole file from the first records
            const double por_fila = double(a.posicion() - inicio_datos) / double(MUESTRA);
            const std::size_t estimadas = static_cast<std::size_t>(double(texto.size()) / por_fila * 1.05) + 16;
            for (auto& e : cols) {
                e.celdas.reservar(estimadas,
                                  e.numerica ? 0 : static_cast<std::size_t>(double(e.bytes) / MUESTRA * estimadas));
                if (e.numerica) e.lugares.reserve(estimadas);
            }
        }
    }
    (void)inicio_datos;

    // "1.706" is 1.706 or 1706 by how the file writes its numbers, which
    // only the intake can tell: such a column keeps its texts.
    for (auto& e : cols)
        if (e.numerica && e.miles_posibles) a_texto(e);

    TablaCeldas tabla;
    tabla.fijar_filas(leidas);
    for (auto& e : cols) {
        if (e.numerica && e.puntos > 0) e.celdas.fijar_puntos_literales({e.puntos, std::string(e.ejemplo_punto)});
        tabla.agregar_columna(std::move(e.celdas));
    }
    tabla.atributos[ATRIBUTO_SEPARADOR] = std::string(1, sep == '\0' ? ',' : sep);
    return tabla;
}

}  // namespace core::plataforma::csv

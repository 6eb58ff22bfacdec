#include "core/config_comun.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <limits>
#include <optional>

#include "core/plataforma/errores.hpp"
#include "core/plataforma/rutas.hpp"

namespace core::config_comun {

namespace {

// Number conversions with the semantics of the platform layer (int() and
// float() of the original scripts). Kept private here until
// core/plataforma/formato is available to this module.

bool es_blanco_ascii(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string_view sin_blancos(std::string_view t) {
    while (!t.empty() && es_blanco_ascii(t.front())) t.remove_prefix(1);
    while (!t.empty() && es_blanco_ascii(t.back())) t.remove_suffix(1);
    return t;
}

// Drops the underscores allowed between digits; nullopt when one is misplaced.
std::optional<std::string> sin_guiones_bajos(std::string_view t) {
    std::string r;
    for (std::size_t i = 0; i < t.size(); ++i) {
        if (t[i] == '_') {
            const bool entre_digitos = i > 0 && i + 1 < t.size() && std::isdigit(static_cast<unsigned char>(t[i - 1])) &&
                                       std::isdigit(static_cast<unsigned char>(t[i + 1]));
            if (!entre_digitos) return std::nullopt;
            continue;
        }
        r.push_back(t[i]);
    }
    return r;
}

std::optional<std::int64_t> entero_desde_texto(std::string_view texto) {
    auto t = sin_blancos(texto);
    auto limpio = sin_guiones_bajos(t);
    if (!limpio || limpio->empty()) return std::nullopt;
    std::string_view s = *limpio;
    bool negativo = false;
    if (s.front() == '+' || s.front() == '-') {
        negativo = s.front() == '-';
        s.remove_prefix(1);
    }
    if (s.empty() || !std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
    std::uint64_t v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
    if (negativo) {
        if (v > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + 1) return std::nullopt;
        return static_cast<std::int64_t>(0 - v);
    }
    if (v > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    return static_cast<std::int64_t>(v);
}

std::optional<double> real_desde_texto(std::string_view texto) {
    auto t = sin_blancos(texto);
    auto limpio = sin_guiones_bajos(t);
    if (!limpio || limpio->empty()) return std::nullopt;
    std::string s = *limpio;
    std::string_view cuerpo = s;
    bool negativo = false;
    if (cuerpo.front() == '+' || cuerpo.front() == '-') {
        negativo = cuerpo.front() == '-';
        cuerpo.remove_prefix(1);
    }
    std::string minus(cuerpo);
    std::transform(minus.begin(), minus.end(), minus.begin(), [](unsigned char c) { return std::tolower(c); });
    if (minus == "inf" || minus == "infinity")
        return negativo ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    if (minus == "nan") return std::numeric_limits<double>::quiet_NaN();
    // Digits, an optional point and an optional exponent; nothing else.
    if (minus.empty() || !(std::isdigit(static_cast<unsigned char>(minus[0])) || minus[0] == '.')) return std::nullopt;
    double v = 0;
    auto [p, ec] = std::from_chars(minus.data(), minus.data() + minus.size(), v, std::chars_format::general);
    if (p != minus.data() + minus.size()) return std::nullopt;
    if (ec == std::errc::result_out_of_range) {
        // Overflow reads as an infinity, underflow as zero, as the runtime does.
        const auto e = minus.find('e');
        const bool exponente_negativo = e != std::string::npos && e + 1 < minus.size() && minus[e + 1] == '-';
        v = exponente_negativo ? 0.0 : std::numeric_limits<double>::infinity();
    } else if (ec != std::errc()) {
        return std::nullopt;
    }
    return negativo ? -v : v;
}

std::optional<std::int64_t> truncar(double v) {
    if (!std::isfinite(v)) return std::nullopt;
    const double t = std::trunc(v);
    if (t < -9223372036854775808.0 || t >= 9223372036854775808.0) return std::nullopt;
    return static_cast<std::int64_t>(t);
}

std::optional<std::int64_t> entero_desde_valor(const Valor& v) {
    if (auto* b = std::get_if<bool>(&v)) return *b ? 1 : 0;
    if (auto* i = std::get_if<std::int64_t>(&v)) return *i;
    if (auto* d = std::get_if<double>(&v)) return truncar(*d);
    if (auto* s = std::get_if<std::string>(&v)) return entero_desde_texto(*s);
    return std::nullopt;
}

std::optional<double> real_desde_valor(const Valor& v) {
    if (auto* b = std::get_if<bool>(&v)) return *b ? 1.0 : 0.0;
    if (auto* i = std::get_if<std::int64_t>(&v)) return static_cast<double>(*i);
    if (auto* d = std::get_if<double>(&v)) return *d;
    if (auto* s = std::get_if<std::string>(&v)) return real_desde_texto(*s);
    return std::nullopt;
}

std::string texto_para_mensaje(const Valor& v) {
    if (auto* s = std::get_if<std::string>(&v)) return "'" + *s + "'";
    return texto_valor(v);
}

}  // namespace

const Valor& valor_de(const Registro& registro, std::string_view clave) {
    for (const auto& [nombre, valor] : registro)
        if (nombre == clave) return valor;
    throw plataforma::ErrorClave("Falta el parámetro " + std::string(clave) + ".");
}

void poner(Registro& registro, const std::string& clave, const Valor& valor) {
    for (auto& [nombre, actual] : registro) {
        if (nombre == clave) {
            actual = valor;
            return;
        }
    }
    registro.emplace_back(clave, valor);
}

Registro superponer(Registro registro, const Cambios& cambios) {
    for (const auto& [clave, valor] : cambios) poner(registro, clave, valor);
    return registro;
}

std::int64_t entero_de(const Registro& registro, std::string_view clave) {
    const Valor& v = valor_de(registro, clave);
    if (auto r = entero_desde_valor(v)) return *r;
    throw plataforma::ErrorValor(std::string(clave) + " debe ser un número entero. Valor recibido: " +
                                 texto_para_mensaje(v));
}

double real_de(const Registro& registro, std::string_view clave) {
    const Valor& v = valor_de(registro, clave);
    if (auto r = real_desde_valor(v)) return *r;
    throw plataforma::ErrorValor(std::string(clave) + " debe ser un número. Valor recibido: " + texto_para_mensaje(v));
}

std::string nombres_no_aceptados(const Cambios& cambios, const std::vector<std::string>& aceptados) {
    std::set<std::string> fuera;
    for (const auto& [nombre, valor] : cambios)
        if (std::find(aceptados.begin(), aceptados.end(), nombre) == aceptados.end()) fuera.insert(nombre);
    std::string texto;
    for (const auto& nombre : fuera) {  // std::set orders UTF-8 bytes, which is code point order
        if (!texto.empty()) texto += ", ";
        texto += nombre;
    }
    return texto;
}

void ligar(SQLite::Statement& sentencia, int indice, const Valor& valor) {
    if (std::holds_alternative<std::monostate>(valor)) sentencia.bind(indice);
    else if (auto* b = std::get_if<bool>(&valor)) sentencia.bind(indice, static_cast<std::int64_t>(*b ? 1 : 0));
    else if (auto* i = std::get_if<std::int64_t>(&valor)) sentencia.bind(indice, *i);
    else if (auto* d = std::get_if<double>(&valor)) sentencia.bind(indice, *d);
    else sentencia.bind(indice, std::get<std::string>(valor));
}

Valor leer_valor(SQLite::Statement& sentencia, int indice) {
    auto columna = sentencia.getColumn(indice);
    switch (columna.getType()) {
        case SQLITE_INTEGER: return columna.getInt64();
        case SQLITE_FLOAT: return columna.getDouble();
        case SQLITE_NULL: return std::monostate{};
        default: return columna.getString();
    }
}

Registro leer_fila(SQLite::Statement& sentencia) {
    Registro fila;
    const int n = sentencia.getColumnCount();
    fila.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) fila.emplace_back(sentencia.getColumnName(i), leer_valor(sentencia, i));
    return fila;
}

std::set<std::string> columnas_presentes(SQLite::Database& con, const std::string& tabla) {
    std::set<std::string> nombres;
    SQLite::Statement info(con, "PRAGMA table_info(" + tabla + ")");
    while (info.executeStep()) nombres.insert(info.getColumn(1).getString());
    return nombres;
}

std::string marca_local_ahora() {
    const std::time_t ahora = std::time(nullptr);
    std::tm local{};
    localtime_r(&ahora, &local);
    char texto[32];
    std::strftime(texto, sizeof texto, "%Y-%m-%dT%H:%M:%S", &local);
    return texto;
}

std::filesystem::path ruta_base_comercial() {
    return plataforma::carpeta_aplicacion() / "data" / "orbel_comercial.db";
}

SQLite::Database conectar_almacen() {
    const auto ruta = ruta_base_comercial();
    std::filesystem::create_directories(ruta.parent_path());
    SQLite::Database con(ruta.string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE, ESPERA_BLOQUEO_MS);
    con.exec("PRAGMA foreign_keys = ON;");
    SQLite::Statement modo(con, "PRAGMA journal_mode = WAL;");
    modo.executeStep();
    return con;
}

std::string texto_real(double valor) {
    if (std::isnan(valor)) return "nan";
    if (std::isinf(valor)) return valor < 0 ? "-inf" : "inf";
    // Shortest digits that read back to the same double, laid out as the
    // runtime prints reals: plain notation for exponents -4..15, else d.ddde±XX.
    char buf[64];
    auto [p, ec] = std::to_chars(buf, buf + sizeof buf, valor, std::chars_format::scientific);
    (void)ec;
    std::string cientifico(buf, p);
    const auto pos_e = cientifico.find('e');
    std::string mantisa = cientifico.substr(0, pos_e);
    const int exponente = std::stoi(cientifico.substr(pos_e + 1));
    bool negativo = false;
    if (!mantisa.empty() && mantisa[0] == '-') {
        negativo = true;
        mantisa.erase(0, 1);
    }
    std::string digitos;
    for (char c : mantisa)
        if (c != '.') digitos.push_back(c);
    std::string r;
    if (exponente >= -4 && exponente < 16) {
        if (exponente < 0) {
            r = "0." + std::string(static_cast<std::size_t>(-exponente - 1), '0') + digitos;
        } else if (static_cast<std::size_t>(exponente) + 1 >= digitos.size()) {
            r = digitos + std::string(static_cast<std::size_t>(exponente) + 1 - digitos.size(), '0') + ".0";
        } else {
            r = digitos.substr(0, static_cast<std::size_t>(exponente) + 1) + "." +
                digitos.substr(static_cast<std::size_t>(exponente) + 1);
        }
    }
    if (r.empty()) {
        r = digitos.substr(0, 1);
        if (digitos.size() > 1) r += "." + digitos.substr(1);
        char exp[16];
        std::snprintf(exp, sizeof exp, "e%c%02d", exponente < 0 ? '-' : '+', std::abs(exponente));
        r += exp;
    }
    return negativo ? "-" + r : r;
}

std::string texto_valor(const Valor& valor) {
    if (std::holds_alternative<std::monostate>(valor)) return "None";
    if (auto* b = std::get_if<bool>(&valor)) return *b ? "True" : "False";
    if (auto* i = std::get_if<std::int64_t>(&valor)) return std::to_string(*i);
    if (auto* d = std::get_if<double>(&valor)) return texto_real(*d);
    return std::get<std::string>(valor);
}

std::string fijo(double valor, int decimales) {
    char buf[512];
    std::snprintf(buf, sizeof buf, "%.*f", decimales, valor);
    return buf;
}

}  // namespace core::config_comun

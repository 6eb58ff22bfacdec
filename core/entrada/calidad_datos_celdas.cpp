#include "core/entrada/calidad_datos_celdas.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "core/plataforma/texto.hpp"

namespace core::calidad_datos_v3 {

using namespace core::plataforma;

const std::set<std::string, std::less<>> MONETARIOS = {"venta_neta", "venta_bruta",     "venta_con_impuestos",
                                                       "impuestos",  "precio_unitario", "costo_unitario",
                                                       "costo_total"};

std::optional<Lectura> lectura_de(std::string_view nombre) {
    for (const FilaLectura& f : LECTURAS)
        if (f.nombre == nombre) return f.lectura;
    return std::nullopt;
}

ConvencionNumero convencion_de(Lectura l) {
    return l == Lectura::coma_decimal ? ConvencionNumero::coma_decimal : ConvencionNumero::punto_decimal;
}

ConvencionNumero otra_convencion(ConvencionNumero c) {
    return c == ConvencionNumero::punto_decimal ? ConvencionNumero::coma_decimal : ConvencionNumero::punto_decimal;
}

std::optional<Lectura> lectura_de(ConvencionNumero c) {
    switch (c) {
        case ConvencionNumero::punto_decimal: return Lectura::punto_decimal;
        case ConvencionNumero::coma_decimal: return Lectura::coma_decimal;
        case ConvencionNumero::contradictoria: break;
    }
    return std::nullopt;
}

OrdenFecha orden_de(Lectura l) { return l == Lectura::mes_primero ? OrdenFecha::mes_primero : OrdenFecha::dia_primero; }

OrdenFecha orden_estricto(Lectura l) {
    return l == Lectura::mes_primero ? OrdenFecha::solo_mes_primero : OrdenFecha::solo_dia_primero;
}

std::optional<Lectura> lectura_de(OrdenFecha o) {
    switch (o) {
        case OrdenFecha::dia_primero:
        case OrdenFecha::solo_dia_primero: return Lectura::dia_primero;
        case OrdenFecha::mes_primero:
        case OrdenFecha::solo_mes_primero: return Lectura::mes_primero;
        case OrdenFecha::sin_ambiguas: break;
    }
    return std::nullopt;
}

std::string_view texto(Estado e) {
    switch (e) {
        case Estado::VALIDO: return "VALIDO";
        case Estado::VACIO: return "VACIO";
        case Estado::INVALIDO: return "INVALIDO";
    }
    return "";
}

namespace {

bool digito(char c) { return c >= '0' && c <= '9'; }

// Whole-text match of the number grammar with `miles` between groups of
// three digits and `decimal` before the decimals: the marks of a number
// reading (LECTURAS). That of punto_decimal is the strict rule,
// "^[+-]?(?:[0-9]+|[0-9]{1,3}(?:,[0-9]{3})+)(?:\.[0-9]+)?$", but for a whole
// part of zeros, which no thousands grouping writes ("0,750" is no 750).
bool cumple_patron(std::string_view s, char miles, char decimal) {
    std::size_t i = 0;
    const std::size_t n = s.size();
    if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
    const std::size_t inicio = i;
    while (i < n && digito(s[i])) ++i;
    const std::size_t primeros = i - inicio;
    if (primeros == 0) return false;
    if (i < n && s[i] == miles) {
        if (primeros > 3 || s.find_first_not_of('0', inicio) >= i) return false;
        while (i < n && s[i] == miles) {
            if (i + 4 > n || !digito(s[i + 1]) || !digito(s[i + 2]) || !digito(s[i + 3])) return false;
            i += 4;
        }
        if (i < n && digito(s[i])) return false;
    }
    if (i < n && s[i] == decimal) {
        ++i;
        const std::size_t d0 = i;
        while (i < n && digito(s[i])) ++i;
        if (i == d0) return false;
    }
    return i == n;
}

constexpr Numero VACIO{std::nullopt, Estado::VACIO};
constexpr Numero INVALIDO{std::nullopt, Estado::INVALIDO};

}  // namespace

bool numero_plausible(double x) { return std::isfinite(x) && std::fabs(x) <= MAXIMO_PLAUSIBLE; }

namespace {

// Steps before the grammar: the trimmed text without its parentheses and its
// "$" (negative when parentheses were taken off). False with `r` set when the
// text already has its outcome.
bool preparar_texto(std::string_view texto, bool moneda, std::string& s, bool& negativo, Numero& r) {
    std::string_view v = recortar_vista(texto);
    if (v.empty()) {
        r = VACIO;
        return false;
    }
    negativo = false;
    if (v.size() >= 2 && v.front() == '(' && v.back() == ')') {
        v = recortar_vista(v.substr(1, v.size() - 2));
        negativo = true;
        if (!v.empty() && (v[0] == '-' || v[0] == '+')) {
            r = INVALIDO;
            return false;
        }
    }
    if (v.find('$') != std::string_view::npos) {
        if (!moneda || v.find('$') != v.rfind('$')) {
            r = INVALIDO;
            return false;
        }
        if (v[0] == '$') {
            s.assign(recortar_vista(v.substr(1)));
        } else if (v.size() > 1 && (v[0] == '-' || v[0] == '+') && v[1] == '$') {
            s.assign(1, v[0]);
            s.append(recortar_vista(v.substr(2)));
        } else {
            r = INVALIDO;
            return false;
        }
        return true;
    }
    s.assign(v);
    return true;
}

// The number of a text that follows the grammar with `miles` and `decimal`.
std::optional<double> convertir(std::string_view s, char miles, char decimal, bool negativo) {
    char buf[128];
    std::string largo;
    char* destino = buf;
    if (s.size() >= sizeof buf) {
        largo.resize(s.size());
        destino = largo.data();
    }
    std::size_t k = 0;
    for (char c : s) {
        if (c == miles || c == '+') continue;
        destino[k++] = c == decimal ? '.' : c;
    }
    double x = 0;
    auto [p, ec] = std::from_chars(destino, destino + k, x);
    if (ec != std::errc() || p != destino + k || !numero_plausible(x)) return std::nullopt;
    if (negativo) x = -std::fabs(x);
    return x;
}

// A prepared text under each number reading: whether it follows that
// reading's grammar, and its number there.
struct DosLecturas {
    bool cabe_punto = false, cabe_coma = false;
    std::optional<double> punto, coma;
    // Both readings fit and give two numbers ("22,368": 22368 or 22.368).
    bool ambigua() const { return punto && coma && *punto != *coma; }
};

DosLecturas dos_lecturas(std::string_view s, bool negativo) {
    DosLecturas r;
    for (const Lectura l : {Lectura::punto_decimal, Lectura::coma_decimal}) {
        const FilaLectura& f = fila(l);
        const bool cabe = cumple_patron(s, f.miles, f.decimal);
        const std::optional<double> x = cabe ? convertir(s, f.miles, f.decimal, negativo) : std::nullopt;
        if (l == Lectura::punto_decimal) r.cabe_punto = cabe, r.punto = x;
        else r.cabe_coma = cabe, r.coma = x;
    }
    return r;
}

}  // namespace

Numero interpretar_numero(const Celda& valor, bool moneda, ConvencionNumero convencion) {
    switch (valor.tipo) {
        case TipoCelda::nulo: return VACIO;
        case TipoCelda::booleano: return INVALIDO;
        case TipoCelda::entero: {
            const double x = static_cast<double>(valor.entero);
            if (!numero_plausible(x)) return INVALIDO;
            return {x, Estado::VALIDO};
        }
        case TipoCelda::real:
            if (std::isnan(valor.real)) return VACIO;
            if (!numero_plausible(valor.real)) return INVALIDO;
            return {valor.real, Estado::VALIDO};
        case TipoCelda::fecha_hora: return INVALIDO;  // its text form never follows the grammar
        case TipoCelda::texto: break;
    }
    std::string s;
    bool negativo = false;
    Numero r = INVALIDO;
    if (!preparar_texto(valor.texto, moneda, s, negativo, r)) return r;
    const DosLecturas d = dos_lecturas(s, negativo);
    std::optional<double> x;
    switch (convencion) {
        case ConvencionNumero::punto_decimal: x = d.punto; break;
        case ConvencionNumero::coma_decimal: x = d.coma; break;
        case ConvencionNumero::contradictoria:
            // Both readings fit: the number is the same in both, or none is taken.
            if (d.punto && d.coma) x = *d.punto == *d.coma ? d.punto : std::nullopt;
            else x = d.punto ? d.punto : d.coma;
            break;
    }
    if (!x) return INVALIDO;
    return {*x, Estado::VALIDO};
}

PruebaNumero probar_numero(const Celda& valor, bool moneda) {
    if (valor.tipo != TipoCelda::texto) return PruebaNumero::ninguna;
    std::string s;
    bool negativo = false;
    Numero r = INVALIDO;
    if (!preparar_texto(valor.texto, moneda, s, negativo, r)) return PruebaNumero::ninguna;
    const DosLecturas d = dos_lecturas(s, negativo);
    if (d.cabe_punto && d.cabe_coma) return d.ambigua() ? PruebaNumero::ambigua : PruebaNumero::ninguna;
    if (d.cabe_punto) return PruebaNumero::punto_decimal;
    if (d.cabe_coma) return PruebaNumero::coma_decimal;
    return PruebaNumero::ninguna;
}

namespace {

// One more cell that proves (or leaves open) a reading; the first one is
// kept as the notice's example.
void anotar(std::int64_t& cuenta, std::string& ejemplo, std::string_view texto) {
    if (cuenta++ == 0) ejemplo = recortar_vista(texto);
}

// The same for a number proof, where one with decimals after the mark
// `decimal` replaces a first one with thousands only.
void anotar_numero(std::int64_t& cuenta, std::string& ejemplo, std::string_view texto, char decimal) {
    if (cuenta++ == 0 || (ejemplo.find(decimal) == std::string::npos && texto.find(decimal) != std::string::npos))
        ejemplo = recortar_vista(texto);
}

}  // namespace

namespace {

// A text of digits only after its sign: a whole amount written without marks.
bool sin_marca(std::string_view s, double& valor) {
    std::string_view d = s;
    if (!d.empty() && (d[0] == '+' || d[0] == '-')) d.remove_prefix(1);
    if (d.empty()) return false;
    for (char c : d)
        if (!digito(c)) return false;
    valor = 0;
    for (char c : d) valor = valor * 10 + (c - '0');
    return true;
}

}  // namespace

namespace {

// A proof of the decimal `marca` written in the form of a thousands group,
// the mark followed by exactly three digits and nothing else, after a whole
// part no grouping writes (zeros, or more than three digits): "0.250",
// "1234.500".
bool refuta_forma(std::string_view s, char marca) {
    if (!s.empty() && (s[0] == '+' || s[0] == '-')) s.remove_prefix(1);
    const std::size_t m = s.find(marca);
    if (m == std::string_view::npos || m == 0 || s.size() != m + 4) return false;
    for (std::size_t i = 0; i < s.size(); ++i)
        if (i != m && !digito(s[i])) return false;
    return m > 3 || s.find_first_not_of('0') >= m;
}

constexpr std::size_t indice(Lectura l) { return static_cast<std::size_t>(l); }

}  // namespace

std::int64_t LecturaColumna::total() const {
    std::int64_t t = ambiguas;
    for (const std::int64_t n : pruebas) t += n;
    return t;
}

ConvencionColumna detectar_convencion(const ColumnaCeldas& columna, bool moneda) {
    ConvencionColumna r;
    r.columna = columna.nombre();
    std::int64_t& punto = r.pruebas[indice(Lectura::punto_decimal)];
    std::int64_t& coma = r.pruebas[indice(Lectura::coma_decimal)];
    std::string& ejemplo_punto = r.ejemplos[indice(Lectura::punto_decimal)];
    std::string& ejemplo_coma = r.ejemplos[indice(Lectura::coma_decimal)];
    std::string s;
    for (std::size_t i = 0; i < columna.filas(); ++i) {
        const TipoCelda tipo = columna.tipo(i);
        if (tipo == TipoCelda::entero) {
            (std::abs(columna.entero(i)) < 1000 ? r.sin_marca_menores : r.sin_marca_mayores)++;
            continue;
        }
        if (tipo != TipoCelda::texto) continue;
        const std::string_view t = columna.texto(i);
        bool negativo = false;
        Numero ignorado = INVALIDO;
        if (!preparar_texto(t, moneda, s, negativo, ignorado)) continue;
        double entero = 0;
        if (sin_marca(s, entero)) {
            (entero < 1000 ? r.sin_marca_menores : r.sin_marca_mayores)++;
            continue;
        }
        const bool con_coma = s.find(',') != std::string::npos, con_punto = s.find('.') != std::string::npos;
        switch (probar_numero(Celda::de_texto(t), moneda)) {
            case PruebaNumero::ninguna: break;
            case PruebaNumero::punto_decimal:
                anotar_numero(punto, ejemplo_punto, t, '.');
                r.agrupan_coma += con_coma;
                r.decimales_punto += con_punto;
                if (refuta_forma(s, '.')) anotar(r.refutan_punto, r.ejemplo_refuta_punto, t);
                break;
            case PruebaNumero::coma_decimal:
                anotar_numero(coma, ejemplo_coma, t, ',');
                r.agrupan_punto += con_punto;
                r.decimales_coma += con_coma;
                if (refuta_forma(s, ',')) anotar(r.refutan_coma, r.ejemplo_refuta_coma, t);
                break;
            case PruebaNumero::ambigua:
                anotar(r.ambiguas, r.ejemplo_ambiguo, t);
                if (con_coma) anotar(r.ambiguas_coma, r.ejemplo_ambiguo_coma, t);
                else anotar(r.ambiguas_punto, r.ejemplo_ambiguo_punto, t);
                break;
        }
    }
    if (const PuntosLiterales& literales = columna.puntos_literales(); literales.cuenta > 0) {
        if (punto == 0 || ejemplo_punto.find('.') == std::string::npos) ejemplo_punto = literales.ejemplo;
        punto += literales.cuenta;
        r.decimales_punto += literales.cuenta;
    }
    if (coma > 0) r.convencion = punto > 0 ? ConvencionNumero::contradictoria : ConvencionNumero::coma_decimal;
    return r;
}

std::optional<Lectura> lectura_de_forma(const ConvencionColumna& k) {
    if (k.sin_marca_menores == 0 || k.sin_marca_mayores > 0) return std::nullopt;
    if (k.ambiguas_punto >= MINIMO_FORMA && k.ambiguas_coma == 0 && k.refutan_punto == 0) return Lectura::coma_decimal;
    if (k.ambiguas_coma >= MINIMO_FORMA && k.ambiguas_punto == 0 && k.refutan_coma == 0) return Lectura::punto_decimal;
    return std::nullopt;
}

Numero leer_numero(const Celda& valor, bool moneda, const ConvencionColumna& k, LadoCelda* lado) {
    if (lado) *lado = LadoCelda::propia;
    if (valor.tipo != TipoCelda::texto) return interpretar_numero(valor, moneda, k.convencion);
    std::string s;
    bool negativo = false;
    Numero r = INVALIDO;
    if (!preparar_texto(valor.texto, moneda, s, negativo, r)) return r;
    const DosLecturas d = dos_lecturas(s, negativo);
    std::optional<double> x;
    if (d.ambigua()) {
        const char marca = s.find(',') != std::string::npos ? ',' : '.';
        if (k.convencion == ConvencionNumero::contradictoria || marca == k.rechaza) {
            if (lado) *lado = LadoCelda::rechazada;
            return INVALIDO;
        }
        x = k.convencion == ConvencionNumero::coma_decimal ? d.coma : d.punto;
    } else {
        x = d.punto ? d.punto : d.coma;
        const bool una = x && !(d.punto && d.coma);
        if (una && k.convencion != ConvencionNumero::contradictoria &&
            (k.convencion == ConvencionNumero::coma_decimal) != d.coma.has_value()) {
            if (lado) *lado = LadoCelda::contraria;
        }
    }
    if (!x) return INVALIDO;
    return {*x, Estado::VALIDO};
}

// ---- dates ------------------------------------------------------------------

namespace {

bool leer_entero(std::string_view s, int& v) {
    if (s.empty()) return false;
    for (char c : s)
        if (!digito(c)) return false;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    return ec == std::errc() && p == s.data() + s.size();
}

std::optional<Fecha> fecha_valida(int a, int m, int d) {
    if (a < 1 || a > 9999 || m < 1 || m > 12 || d < 1 || d > 31) return std::nullopt;
    const std::chrono::year_month_day ymd{std::chrono::year{a}, std::chrono::month{unsigned(m)},
                                          std::chrono::day{unsigned(d)}};
    if (!ymd.ok()) return std::nullopt;
    return Fecha(a, unsigned(m), unsigned(d));
}

// Strict ISO 8601: YYYY-MM-DD, optionally [T ]HH[:MM[:SS[.f+]]] and a zone
// (Z, ±HH, ±HHMM, ±HH:MM). Time and zone are checked and dropped.
std::optional<Fecha> leer_iso(std::string_view s) {
    int a, m, d;
    if (s.size() < 10 || !leer_entero(s.substr(0, 4), a) || s[4] != '-' || !leer_entero(s.substr(5, 2), m) ||
        s[7] != '-' || !leer_entero(s.substr(8, 2), d))
        return std::nullopt;
    auto f = fecha_valida(a, m, d);
    if (!f) return std::nullopt;
    if (s.size() == 10) return f;
    std::size_t i = 11;
    auto dos = [&](int maximo) {
        int v;
        if (i + 2 > s.size() || !leer_entero(s.substr(i, 2), v) || v > maximo) return false;
        i += 2;
        return true;
    };
    if (!dos(23)) return std::nullopt;
    if (i < s.size() && s[i] == ':') {
        ++i;
        if (!dos(59)) return std::nullopt;
        if (i < s.size() && s[i] == ':') {
            ++i;
            if (!dos(59)) return std::nullopt;
            if (i < s.size() && (s[i] == '.' || s[i] == ',')) {
                ++i;
                const std::size_t f0 = i;
                while (i < s.size() && digito(s[i])) ++i;
                if (i == f0) return std::nullopt;
            }
        }
    }
    if (i == s.size()) return f;
    if (s[i] == 'Z' && i + 1 == s.size()) return f;
    if (s[i] == '+' || s[i] == '-') {
        ++i;
        if (!dos(23)) return std::nullopt;
        if (i == s.size()) return f;
        if (s[i] == ':') ++i;
        if (!dos(59)) return std::nullopt;
        if (i == s.size()) return f;
    }
    return std::nullopt;
}

bool prefijo_iso(std::string_view s) {
    if (s.size() < 10) return false;
    for (int k : {0, 1, 2, 3, 5, 6, 8, 9})
        if (!digito(s[k])) return false;
    return s[4] == '-' && s[7] == '-' && (s.size() == 10 || s[10] == 'T' || s[10] == ' ');
}

int mes_por_nombre(std::string nombre) {
    nombre = core::plataforma::minusculas(core::plataforma::quitar_marcas(nombre));
    static const std::vector<std::pair<std::string, int>> meses = {
        {"enero", 1},    {"ene", 1},       {"january", 1},    {"jan", 1},       {"febrero", 2},   {"feb", 2},
        {"february", 2}, {"marzo", 3},     {"mar", 3},        {"march", 3},     {"abril", 4},     {"abr", 4},
        {"april", 4},    {"apr", 4},       {"mayo", 5},       {"may", 5},       {"junio", 6},     {"jun", 6},
        {"june", 6},     {"julio", 7},     {"jul", 7},        {"july", 7},      {"agosto", 8},    {"ago", 8},
        {"august", 8},   {"aug", 8},       {"septiembre", 9}, {"setiembre", 9}, {"sept", 9},      {"sep", 9},
        {"set", 9},      {"september", 9}, {"octubre", 10},   {"oct", 10},      {"october", 10},  {"noviembre", 11},
        {"nov", 11},     {"november", 11}, {"diciembre", 12}, {"dic", 12},      {"december", 12}, {"dec", 12}};
    for (const auto& [n, m] : meses)
        if (n == nombre) return m;
    return 0;
}

int anio_completo(std::string_view s, int v) { return s.size() <= 2 ? (v < 70 ? 2000 + v : 1900 + v) : v; }

// Usual date layouts: d/m/y (or m/d/y), y/m/d, yyyymmdd, "5 de marzo de
// 2024", "05-mar-2024", "March 5, 2024"; an optional time of day is ignored.
std::optional<Fecha> leer_general(std::string_view s, OrdenFecha orden, PruebaFecha* prueba = nullptr) {
    if (prueba) *prueba = PruebaFecha::ninguna;
    std::vector<std::string_view> numeros;
    int mes_nombre = 0;
    bool mes_primero = false;
    std::size_t i = 0;
    while (i < s.size()) {
        const char c = s[i];
        if (c == ' ' || c == '/' || c == '-' || c == '.' || c == ',' || c == '\t') {
            ++i;
            continue;
        }
        if (digito(c)) {
            std::size_t j = i;
            while (j < s.size() && digito(s[j])) ++j;
            if (j < s.size() && s[j] == ':') {  // a time of day: skip it
                while (j < s.size() && (digito(s[j]) || s[j] == ':' || s[j] == '.')) ++j;
                i = j;
                continue;
            }
            numeros.push_back(s.substr(i, j - i));
            i = j;
            continue;
        }
        const auto b = static_cast<unsigned char>(c);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || b >= 0x80) {
            std::size_t j = i;
            while (j < s.size()) {
                const auto bj = static_cast<unsigned char>(s[j]);
                if (!((s[j] >= 'A' && s[j] <= 'Z') || (s[j] >= 'a' && s[j] <= 'z') || bj >= 0x80)) break;
                ++j;
            }
            const std::string palabra = core::plataforma::minusculas(std::string(s.substr(i, j - i)));
            i = j;
            if (palabra == "de" || palabra == "del" || palabra == "t" || palabra == "am" || palabra == "pm" ||
                palabra == "a" || palabra == "p" || palabra == "m")
                continue;
            const int m = mes_por_nombre(palabra);
            if (m == 0 || mes_nombre != 0) return std::nullopt;
            mes_nombre = m;
            mes_primero = numeros.empty();
            continue;
        }
        return std::nullopt;
    }
    int v[3];
    if (mes_nombre) {
        if (numeros.size() != 2 || !leer_entero(numeros[0], v[0]) || !leer_entero(numeros[1], v[1]))
            return std::nullopt;
        int dia = v[0], anio = v[1];
        std::string_view txt_anio = numeros[1];
        if (numeros[0].size() == 4) {
            anio = v[0];
            dia = v[1];
            txt_anio = numeros[0];
        }
        (void)mes_primero;
        return fecha_valida(anio_completo(txt_anio, anio), mes_nombre, dia);
    }
    if (numeros.size() == 1 && numeros[0].size() == 8) {
        int a, m, d;
        if (!leer_entero(numeros[0].substr(0, 4), a) || !leer_entero(numeros[0].substr(4, 2), m) ||
            !leer_entero(numeros[0].substr(6, 2), d))
            return std::nullopt;
        return fecha_valida(a, m, d);
    }
    if (numeros.size() != 3) return std::nullopt;
    for (int k = 0; k < 3; ++k)
        if (numeros[k].size() > 4 || !leer_entero(numeros[k], v[k])) return std::nullopt;
    if (numeros[0].size() == 4) return fecha_valida(v[0], v[1], v[2]);
    if (numeros[0].size() > 2 || numeros[1].size() > 2) return std::nullopt;
    const int anio = anio_completo(numeros[2], v[2]);
    const auto dia = fecha_valida(anio, v[1], v[0]), mes = fecha_valida(anio, v[0], v[1]);
    const bool por_mes = orden == OrdenFecha::mes_primero || orden == OrdenFecha::solo_mes_primero;
    if (dia && mes && v[0] != v[1]) {
        if (prueba) *prueba = PruebaFecha::ambigua;
        if (orden == OrdenFecha::sin_ambiguas) return std::nullopt;
        return por_mes ? mes : dia;
    }
    if (prueba && (dia || mes) && v[0] != v[1]) *prueba = dia ? PruebaFecha::dia_primero : PruebaFecha::mes_primero;
    if (orden == OrdenFecha::solo_dia_primero) return dia;
    if (orden == OrdenFecha::solo_mes_primero) return mes;
    return dia ? dia : mes;
}

std::string iso(Fecha f) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", f.anio(), f.mes(), f.dia());
    return buf;
}

}  // namespace

std::optional<Fecha> interpretar_fecha_dia(const Celda& valor, OrdenFecha orden) {
    switch (valor.tipo) {
        case TipoCelda::nulo: return std::nullopt;
        case TipoCelda::fecha_hora: return valor.fecha_hora.fecha();
        case TipoCelda::entero:
        case TipoCelda::real:
        case TipoCelda::booleano: return std::nullopt;
        case TipoCelda::texto: break;
    }
    const std::string_view s = recortar_vista(valor.texto);
    if (s.empty()) return std::nullopt;
    if (prefijo_iso(s)) return leer_iso(s);
    return leer_general(s, orden);
}

std::optional<std::string> interpretar_fecha(const Celda& valor, OrdenFecha orden) {
    auto f = interpretar_fecha_dia(valor, orden);
    if (!f) return std::nullopt;
    return iso(*f);
}

PruebaFecha probar_fecha(const Celda& valor) {
    if (valor.tipo != TipoCelda::texto) return PruebaFecha::ninguna;
    const std::string_view s = recortar_vista(valor.texto);
    if (s.empty() || prefijo_iso(s)) return PruebaFecha::ninguna;
    PruebaFecha r = PruebaFecha::ninguna;
    (void)leer_general(s, OrdenFecha::dia_primero, &r);
    return r;
}

OrdenColumna detectar_orden(const ColumnaCeldas& columna) {
    OrdenColumna r;
    // A history repeats a few thousand date texts over its lines.
    std::unordered_map<std::string_view, PruebaFecha> vistas;
    for (std::size_t i = 0; i < columna.filas(); ++i) {
        if (columna.tipo(i) != TipoCelda::texto) continue;
        const std::string_view t = columna.texto(i);
        auto it = vistas.find(t);
        if (it == vistas.end()) it = vistas.emplace(t, probar_fecha(Celda::de_texto(t))).first;
        switch (it->second) {
            case PruebaFecha::ninguna: break;
            case PruebaFecha::dia_primero:
                anotar(r.pruebas[indice(Lectura::dia_primero)], r.ejemplos[indice(Lectura::dia_primero)], t);
                break;
            case PruebaFecha::mes_primero:
                anotar(r.pruebas[indice(Lectura::mes_primero)], r.ejemplos[indice(Lectura::mes_primero)], t);
                break;
            case PruebaFecha::ambigua: anotar(r.ambiguas, r.ejemplo_ambiguo, t); break;
        }
    }
    if (r.pruebas_de(Lectura::mes_primero) > 0)
        r.orden = r.pruebas_de(Lectura::dia_primero) > 0 ? OrdenFecha::sin_ambiguas : OrdenFecha::mes_primero;
    return r;
}

const std::optional<std::string>& LectorFechas::leer(const Celda& valor) {
    if (valor.tipo != TipoCelda::texto) {
        ultimo_ = interpretar_fecha(valor, orden_);
        return ultimo_;
    }
    auto it = memoria_.find(valor.texto);
    if (it == memoria_.end()) it = memoria_.emplace(std::string(valor.texto), interpretar_fecha(valor, orden_)).first;
    return it->second;
}

bool parece_fecha(const Celda& valor) {
    switch (valor.tipo) {
        case TipoCelda::nulo: return false;
        case TipoCelda::fecha_hora: return true;
        case TipoCelda::entero: return true;
        case TipoCelda::real: return std::isfinite(valor.real);
        case TipoCelda::booleano: return false;
        case TipoCelda::texto: break;
    }
    const std::string_view s = recortar_vista(valor.texto);
    if (s.empty()) return false;
    if (prefijo_iso(s) && leer_iso(s)) return true;
    return leer_general(s, OrdenFecha::mes_primero).has_value();
}

}  // namespace core::calidad_datos_v3

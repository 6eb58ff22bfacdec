/*
 * Reads table cells as numbers or dates, counts how well the tracked columns convert, and keeps
 * the result as JSON beside the load. diagnosticar_origen works on the source table through
 * interpretar_numero and LectorFechas. finalizar_diagnostico must come after it: it classifies the
 * normalised costs, finds the latest date and hangs the JSON on the table's attributes.
 * registrar_calidad then writes such a JSON into analisis_cargas, and resumen_calidad turns it
 * into one sentence. The number reader separates blank from unreadable, and the counts and cost
 * states are built on that difference.
 */
#include "core/calidad_datos_v3.hpp"

#include <SQLiteCpp/Statement.h>

#include <charconv>
#include <cmath>
#include <cstdio>

#include "core/plataforma/formato.hpp"
#include "core/plataforma/similitud.hpp"
#include "core/plataforma/texto.hpp"
#include "core/migrar_evolucion_comercial_v1.hpp"
#include "core/plataforma/errores.hpp"
#include "core/plataforma/json.hpp"

namespace core::calidad_datos_v3 {

using namespace core::plataforma;

// Fields whose text may carry a dollar sign. cantidad and tipo_cambio are diagnosed too but are
// not listed here, so "$5" counts as invalid in them.
const std::set<std::string, std::less<>> MONETARIOS = {"venta_neta",     "venta_bruta",    "venta_con_impuestos",
                                                       "impuestos",      "precio_unitario", "costo_unitario",
                                                       "costo_total"};

std::string_view texto(Estado e) {
    switch (e) {
        case Estado::VALIDO: return "VALIDO";
        case Estado::VACIO: return "VACIO";
        case Estado::INVALIDO: return "INVALIDO";
    }
    return "";
}

namespace {

// Compares ASCII bytes directly, so the locale plays no part and bytes of accented letters simply
// give false.
bool digito(char c) { return c >= '0' && c <= '9'; }

// Whole-text match of the number grammar.
bool cumple_patron(std::string_view s) {
    std::size_t i = 0;
    const std::size_t n = s.size();
    if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
    const std::size_t inicio = i;
    while (i < n && digito(s[i])) ++i;
    const std::size_t primeros = i - inicio;
    // A digit must come before any comma or point, so ".5" and a lone sign are refused.
    if (primeros == 0) return false;
    if (i < n && s[i] == ',') {
        // With thousands commas the first group has one to three digits: "1,234,567" passes and
        // "1234,567" does not.
        if (primeros > 3) return false;
        while (i < n && s[i] == ',') {
            // The length test comes first so that s[i + 3] exists. A comma needs three digits
            // after it: "1,234" is one thousand two hundred thirty-four, while "12,5" is refused
            // and not taken as a decimal comma.
            if (i + 4 > n || !digito(s[i + 1]) || !digito(s[i + 2]) || !digito(s[i + 3])) return false;
            i += 4;
        }
        // A fourth digit after a group, as in "1,2345", breaks the grouping.
        if (i < n && digito(s[i])) return false;
    }
    if (i < n && s[i] == '.') {
        ++i;
        const std::size_t d0 = i;
        while (i < n && digito(s[i])) ++i;
        // A point needs at least one digit after it, so "5." fails.
        if (i == d0) return false;
    }
    // Anything left over, such as a unit or an exponent, makes the whole text fail.
    return i == n;
}

constexpr Numero VACIO{std::nullopt, Estado::VACIO};
constexpr Numero INVALIDO{std::nullopt, Estado::INVALIDO};

}  // namespace

// The limit itself is accepted and applies to both signs; NaN and infinities fail the first test.
bool numero_plausible(double x) { return std::isfinite(x) && std::fabs(x) <= MAXIMO_PLAUSIBLE; }

// Typed cells are settled in the switch; only text goes on to the steps below, which peel off
// parentheses, then the dollar sign, then check the grammar and convert. With moneda set,
// "($1,234.50)" becomes "$1,234.50", then "1,234.50", then 1234.5, and the parentheses finally
// make it -1234.5.
Numero interpretar_numero(const Celda& valor, bool moneda) {
    switch (valor.tipo) {
        case TipoCelda::nulo: return VACIO;
        case TipoCelda::booleano: return INVALIDO;
        case TipoCelda::entero: {
            const double x = static_cast<double>(valor.entero);
            if (!numero_plausible(x)) return INVALIDO;
            return {x, Estado::VALIDO};
        }
        case TipoCelda::real:
            // NaN stands for a missing value and counts as blank, while an infinity falls to the
            // next test and is invalid.
            if (std::isnan(valor.real)) return VACIO;
            if (!numero_plausible(valor.real)) return INVALIDO;
            return {valor.real, Estado::VALIDO};
        case TipoCelda::fecha_hora: return INVALIDO;  // its text form never follows the grammar
        case TipoCelda::texto: break;
    }
    std::string_view s = recortar_vista(valor.texto);
    if (s.empty()) return VACIO;
    bool negativo = false;
    // Accounting style: parentheses mean a negative amount. "()" ends up invalid and not blank,
    // because the blank test has already passed and the grammar refuses empty text.
    if (s.size() >= 2 && s.front() == '(' && s.back() == ')') {
        s = recortar_vista(s.substr(1, s.size() - 2));
        negativo = true;
        // A sign directly inside the parentheses, as in "(-5)", would state the sign twice and is
        // refused.
        if (!s.empty() && (s[0] == '-' || s[0] == '+')) return INVALIDO;
    }
    std::string con_signo;
    if (s.find('$') != std::string_view::npos) {
        // Differing first and last positions mean more than one dollar sign.
        if (!moneda || s.find('$') != s.rfind('$')) return INVALIDO;
        if (s[0] == '$') {
            s = recortar_vista(s.substr(1));
        } else if (s.size() > 1 && (s[0] == '-' || s[0] == '+') && s[1] == '$') {
            // The sign is joined to the digits again, so "-$ 5" becomes "-5". con_signo is
            // declared outside this block because s keeps pointing into it until the conversion.
            con_signo = std::string(1, s[0]) + std::string(recortar_vista(s.substr(2)));
            s = con_signo;
        } else {
            // The dollar sign must lead, or follow a leading sign; "5$" is refused.
            return INVALIDO;
        }
    }
    if (!cumple_patron(s)) return INVALIDO;
    char buf[128];
    std::string largo;
    char* destino = buf;
    // Characters are only dropped in the copy below, so a buffer as long as s is enough. Longer
    // texts go to the heap instead of overrunning buf.
    if (s.size() >= sizeof buf) {
        largo.resize(s.size());
        destino = largo.data();
    }
    std::size_t k = 0;
    // std::from_chars accepts neither a leading plus nor thousands commas, so both are left out.
    // The grammar check has already proved that the commas were well placed.
    for (char c : s)
        if (c != ',' && c != '+') destino[k++] = c;
    double x = 0;
    auto [p, ec] = std::from_chars(destino, destino + k, x);
    // A value too large for a double is reported through ec and becomes invalid, just like one
    // beyond the plausible limit.
    if (ec != std::errc() || p != destino + k || !numero_plausible(x)) return INVALIDO;
    // The sign check above does not see a minus behind the dollar sign: "($-5)" arrives here as
    // -5. Taking the absolute value first keeps it -5, where a plain negation would give 5.
    if (negativo) x = -std::fabs(x);
    return {x, Estado::VALIDO};
}

// ---- dates ------------------------------------------------------------------

namespace {

// Accepts digits alone, so signs and spaces fail before the conversion. A number too big for int
// also returns false, and v is to be used only after true.
bool leer_entero(std::string_view s, int& v) {
    if (s.empty()) return false;
    for (char c : s)
        if (!digito(c)) return false;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    return ec == std::errc() && p == s.data() + s.size();
}

std::optional<Fecha> fecha_valida(int a, int m, int d) {
    // The ranges are checked before the casts to unsigned, where a negative or large value would
    // no longer be recognisable.
    if (a < 1 || a > 9999 || m < 1 || m > 12 || d < 1 || d > 31) return std::nullopt;
    const std::chrono::year_month_day ymd{std::chrono::year{a}, std::chrono::month{unsigned(m)},
                                          std::chrono::day{unsigned(d)}};
    // Catches days the month does not have, such as 31 April or 29 February in a common year.
    if (!ymd.ok()) return std::nullopt;
    return Fecha(a, unsigned(m), unsigned(d));
}

// Strict ISO 8601: YYYY-MM-DD, optionally [T ]HH[:MM[:SS[.f+]]] and a zone
// (Z, ±HH, ±HHMM, ±HH:MM). Time and zone are checked and dropped.
std::optional<Fecha> leer_iso(std::string_view s) {
    int a, m, d;
    // The size test runs first and guards the fixed positions read after it.
    if (s.size() < 10 || !leer_entero(s.substr(0, 4), a) || s[4] != '-' || !leer_entero(s.substr(5, 2), m) ||
        s[7] != '-' || !leer_entero(s.substr(8, 2), d))
        return std::nullopt;
    auto f = fecha_valida(a, m, d);
    if (!f) return std::nullopt;
    if (s.size() == 10) return f;
    // Position 10, the separator, is stepped over without a look; prefijo_iso must have found a T
    // or a space there, and both callers run it first.
    std::size_t i = 11;
    // Takes exactly two digits up to the given maximum and moves i only on success. Hours,
    // minutes, seconds and zone parts all go through it.
    auto dos = [&](int maximo) {
        int v;
        if (i + 2 > s.size() || !leer_entero(s.substr(i, 2), v) || v > maximo) return false;
        i += 2;
        return true;
    };
    // Once there is a separator an hour is required, so "2024-03-05T" is refused.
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
        // The colon in the zone is optional: "+05:30" and "+0530" both pass, but "+05:" fails
        // because minutes must follow it.
        if (s[i] == ':') ++i;
        if (!dos(59)) return std::nullopt;
        if (i == s.size()) return f;
    }
    // Reached by leftovers such as a space before the zone or text after it; the date is then
    // refused although its first ten characters were good.
    return std::nullopt;
}

// Tests the shape only, not the ranges: "2024-99-99" has the prefix and is refused later by
// leer_iso. The size is tested before s[10] is read.
bool prefijo_iso(std::string_view s) {
    if (s.size() < 10) return false;
    for (int k : {0, 1, 2, 3, 5, 6, 8, 9})
        if (!digito(s[k])) return false;
    return s[4] == '-' && s[7] == '-' && (s.size() == 10 || s[10] == 'T' || s[10] == ' ');
}

// Exact lookup among Spanish and English names and short forms, after folding the text. 0 means no
// month, and leer_general then refuses the whole text.
int mes_por_nombre(std::string nombre) {
    nombre = core::plataforma::minusculas(core::plataforma::quitar_marcas(nombre));
    static const std::vector<std::pair<std::string, int>> meses = {
        {"enero", 1},      {"ene", 1},      {"january", 1}, {"jan", 1},      {"febrero", 2},   {"feb", 2},
        {"february", 2},   {"marzo", 3},    {"mar", 3},     {"march", 3},    {"abril", 4},     {"abr", 4},
        {"april", 4},      {"apr", 4},      {"mayo", 5},    {"may", 5},      {"junio", 6},     {"jun", 6},
        {"june", 6},       {"julio", 7},    {"jul", 7},     {"july", 7},     {"agosto", 8},    {"ago", 8},
        {"august", 8},     {"aug", 8},      {"septiembre", 9}, {"setiembre", 9}, {"sept", 9},  {"sep", 9},
        {"set", 9},        {"september", 9}, {"octubre", 10}, {"oct", 10},  {"october", 10},  {"noviembre", 11},
        {"nov", 11},       {"november", 11}, {"diciembre", 12}, {"dic", 12}, {"december", 12}, {"dec", 12}};
    for (const auto& [n, m] : meses)
        if (n == nombre) return m;
    return 0;
}

// Years of one or two digits turn at 70: "69" gives 2069 and "70" gives 1970. The written length
// decides and not the value, so "0024" stays year 24.
int anio_completo(std::string_view s, int v) { return s.size() <= 2 ? (v < 70 ? 2000 + v : 1900 + v) : v; }

// Usual date layouts: d/m/y (or m/d/y), y/m/d, yyyymmdd, "5 de marzo de
// 2024", "05-mar-2024", "March 5, 2024"; an optional time of day is ignored.
std::optional<Fecha> leer_general(std::string_view s, bool dia_primero) {
    // The loop splits the text into digit runs and at most one month name; the second half decides
    // their meaning from how many there are and how long they are. The runs stay as text because
    // their length matters later.
    std::vector<std::string_view> numeros;
    int mes_nombre = 0;
    bool mes_primero = false;
    std::size_t i = 0;
    while (i < s.size()) {
        const char c = s[i];
        // Separators are interchangeable and carry no meaning, so "5/3-2024" reads like
        // "5/3/2024".
        if (c == ' ' || c == '/' || c == '-' || c == '.' || c == ',' || c == '\t') { ++i; continue; }
        if (digito(c)) {
            std::size_t j = i;
            while (j < s.size() && digito(s[j])) ++j;
            // In "5/3/2024 14:30" the run 14 is followed by a colon, so the whole time is dropped.
            // Kept as a number it would be a fourth one and the date would be refused.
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
        // Bytes from 0x80 up count as letters so that accented UTF-8 characters do not split a
        // word.
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || b >= 0x80) {
            std::size_t j = i;
            while (j < s.size()) {
                const auto bj = static_cast<unsigned char>(s[j]);
                if (!((s[j] >= 'A' && s[j] <= 'Z') || (s[j] >= 'a' && s[j] <= 'z') || bj >= 0x80)) break;
                ++j;
            }
            const std::string palabra = core::plataforma::minusculas(std::string(s.substr(i, j - i)));
            i = j;
            // Joining words, the T separator and day-half marks are skipped. "p.m." arrives as "p"
            // and "m", because the point is a separator.
            if (palabra == "de" || palabra == "del" || palabra == "t" || palabra == "am" || palabra == "pm" ||
                palabra == "a" || palabra == "p" || palabra == "m")
                continue;
            const int m = mes_por_nombre(palabra);
            // An unknown word or a second month name refuses the whole text instead of being
            // ignored.
            if (m == 0 || mes_nombre != 0) return std::nullopt;
            mes_nombre = m;
            mes_primero = numeros.empty();
            continue;
        }
        return std::nullopt;
    }
    int v[3];
    if (mes_nombre) {
        // Beside a month name there must be exactly two numbers, the day and the year, wherever
        // the name stood.
        if (numeros.size() != 2 || !leer_entero(numeros[0], v[0]) || !leer_entero(numeros[1], v[1])) return std::nullopt;
        int dia = v[0], anio = v[1];
        std::string_view txt_anio = numeros[1];
        // Four digits in front mean the year comes first, as in "2024 marzo 5"; otherwise the
        // first number is the day.
        if (numeros[0].size() == 4) { anio = v[0]; dia = v[1]; txt_anio = numeros[0]; }
        (void)mes_primero;
        return fecha_valida(anio_completo(txt_anio, anio), mes_nombre, dia);
    }
    // One run of eight digits is read as year, month, day: "20240305" is 5 March 2024.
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
    // A four-digit first number fixes the order as year, month, day, whatever dia_primero says.
    if (numeros[0].size() == 4) return fecha_valida(v[0], v[1], v[2]);
    if (numeros[0].size() > 2 || numeros[1].size() > 2) return std::nullopt;
    const int anio = anio_completo(numeros[2], v[2]);
    if (dia_primero) {
        // The preferred order wins when it is possible, and the other is the fallback. Day first,
        // "05/03/2024" is 5 March, while "03/25/2024" has no month 25 and becomes 25 March.
        if (auto f = fecha_valida(anio, v[1], v[0])) return f;
        return fecha_valida(anio, v[0], v[1]);
    }
    if (auto f = fecha_valida(anio, v[0], v[1])) return f;
    return fecha_valida(anio, v[1], v[0]);
}

// Zero padding makes text order equal date order for years of up to four digits.
std::string iso(Fecha f) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", f.anio(), f.mes(), f.dia());
    return buf;
}

}  // namespace

// Numeric cells give no date here, although parece_fecha accepts them as a sign of a date column.
// Blank and unreadable text both return nullopt, so a caller that must tell them apart has to test
// for blank itself.
std::optional<Fecha> interpretar_fecha_dia(const Celda& valor) {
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
    // An ISO-looking text gets no second chance: "2024-03-05 10:75" is refused for its minutes,
    // though leer_general would skip the time and accept the day.
    if (prefijo_iso(s)) return leer_iso(s);
    return leer_general(s, true);
}

std::optional<std::string> interpretar_fecha(const Celda& valor) {
    auto f = interpretar_fecha_dia(valor);
    if (!f) return std::nullopt;
    return iso(*f);
}

// Repeated texts are parsed once, and failed readings are remembered too. The reference points
// into this object, and for non-text cells ultimo_ is overwritten by the next such call, so use
// the result before reading again.
const std::optional<std::string>& LectorFechas::leer(const Celda& valor) {
    if (valor.tipo != TipoCelda::texto) {
        ultimo_ = interpretar_fecha(valor);
        return ultimo_;
    }
    auto it = memoria_.find(valor.texto);
    if (it == memoria_.end()) it = memoria_.emplace(std::string(valor.texto), interpretar_fecha(valor)).first;
    return it->second;
}

// A looser yes or no than interpretar_fecha_dia: whole numbers and finite reals count as possible
// dates.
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
    // Unlike interpretar_fecha_dia, a failed ISO reading goes on to the general one. The order
    // flag passed there cannot change the answer, since leer_general tries both orders.
    if (prefijo_iso(s) && leer_iso(s)) return true;
    return leer_general(s, false).has_value();
}

// ---- diagnosis --------------------------------------------------------------

const std::vector<std::string>& CAMPOS_DIAGNOSTICO() {
    // This order is also the order of the fields in the diagnosis and in its JSON.
    static const std::vector<std::string> c = {"venta_neta",      "venta_bruta", "venta_con_impuestos",
                                               "costo_total",     "costo_unitario", "precio_unitario",
                                               "cantidad",        "tipo_cambio", "fecha"};
    return c;
}

// The positions matter: finalizar_diagnostico picks the text by index, 0 for a positive cost up to
// 4 for a negative one. Reordering the list would mislabel rows.
const std::vector<std::string>& ESTADOS_COSTO() {
    static const std::vector<std::string> e = {"COSTO_PRESENTE_VALIDO", "COSTO_CERO", "COSTO_VACIO",
                                               "COSTO_INVALIDO", "COSTO_NEGATIVO"};
    return e;
}

// The pointer leads into campos, so adding fields may invalidate it. Null means the key was not
// diagnosed.
const CampoCalidad* CalidadDatos::campo(std::string_view clave) const {
    for (const auto& [k, v] : campos)
        if (k == clave) return &v;
    return nullptr;
}

nlohmann::ordered_json a_json(const CalidadDatos& c) {
    nlohmann::ordered_json j;
    j["version"] = c.version;
    j["filas_totales"] = c.filas_totales;
    j["fase"] = c.fase;
    nlohmann::ordered_json campos = nlohmann::ordered_json::object();
    for (const auto& [k, f] : c.campos) {
        nlohmann::ordered_json r;
        r["filas_totales"] = f.filas_totales;
        r["presentes"] = f.presentes;
        r["convertibles"] = f.convertibles;
        r["vacios"] = f.vacios;
        r["ceros"] = f.ceros;
        r["negativos"] = f.negativos;
        r["positivos"] = f.positivos;
        r["invalidos"] = f.invalidos;
        r["columna_origen"] = f.columna_origen ? nlohmann::ordered_json(*f.columna_origen) : nlohmann::ordered_json();
        r["mapeado"] = f.mapeado;
        r["muestra_filas_invalidas"] = f.muestra_filas_invalidas;
        r["cobertura_convertible_pct"] = f.cobertura_convertible_pct;
        campos[k] = std::move(r);
    }
    j["campos"] = std::move(campos);
    j["costo_mapeado"] = c.costo_mapeado;
    // Until finalizar_diagnostico has run, these keys are absent and not null.
    if (c.finalizado) {
        nlohmann::ordered_json cc = nlohmann::ordered_json::object();
        for (const auto& [k, n] : c.clasificacion_costo) cc[k] = n;
        j["clasificacion_costo"] = std::move(cc);
        j["fecha_corte_archivo"] =
            c.fecha_corte_archivo ? nlohmann::ordered_json(*c.fecha_corte_archivo) : nlohmann::ordered_json();
        j["derivaciones_existentes"] = c.derivaciones_existentes;
    }
    return j;
}

namespace {

// Null means there is no usable source column, whether the field is unmapped or the lookup finds
// nothing.
const ColumnaCeldas* columna_origen(const TablaCeldas& origen, const core::mapeador::Propuestas& propuestas,
                                    std::string_view campo) {
    const auto nombre = core::mapeador::columna_mapeada(propuestas, campo);
    return nombre ? origen.buscar(*nombre) : nullptr;
}

}  // namespace

// Every row lands in one state per field, which keeps these sums true: vacios plus presentes is
// filas_totales, and convertibles plus invalidos is presentes. Ceros, negativos and positivos add
// up to convertibles except for fecha, where they stay 0. An unmapped field counts all its rows as
// blank.
CalidadDatos diagnosticar_origen(const TablaCeldas& origen, const core::mapeador::Propuestas& propuestas) {
    CalidadDatos d;
    const std::size_t n = origen.filas();
    d.filas_totales = static_cast<std::int64_t>(n);
    // The field whose row states are kept: the one resumen_calidad() reports.
    const char* campo_costo = columna_origen(origen, propuestas, "costo_total")      ? "costo_total"
                              : columna_origen(origen, propuestas, "costo_unitario") ? "costo_unitario"
                                                                                     : nullptr;
    for (const auto& clave : CAMPOS_DIAGNOSTICO()) {
        CampoCalidad f;
        const ColumnaCeldas* col = columna_origen(origen, propuestas, clave);
        f.filas_totales = static_cast<std::int64_t>(n);
        f.mapeado = col != nullptr;
        if (col) f.columna_origen = col->nombre();
        const bool es_fecha = clave == "fecha";
        LectorFechas fechas;
        const bool moneda = MONETARIOS.count(clave) > 0;
        // Just one cost field writes row states, total cost before unit cost. Each path through
        // the row loop appends one character, so the position in the string is the row index.
        std::string* estados = campo_costo && clave == campo_costo ? &d.estados_costo : nullptr;
        if (estados) estados->reserve(n);
        for (std::size_t i = 0; i < n; ++i) {
            Estado estado;
            double x = 0;
            if (!col) {
                estado = Estado::VACIO;
            } else {
                const Celda c = col->celda(i);
                if (es_fecha) {
                    // The date reader answers nullopt for blank and for unreadable cells alike, so
                    // blanks are picked out first.
                    if (c.falta() || (c.tipo == TipoCelda::texto && recortar_vista(c.texto).empty())) estado = Estado::VACIO;
                    else estado = fechas.leer(c) ? Estado::VALIDO : Estado::INVALIDO;
                } else {
                    const Numero r = interpretar_numero(c, moneda);
                    estado = r.estado;
                    if (r.numero) x = *r.numero;
                }
            }
            if (estado == Estado::VACIO) {
                ++f.vacios;
                if (estados) estados->push_back(COSTO_FILA_VACIO);
                continue;
            }
            ++f.presentes;
            if (estado == Estado::INVALIDO) {
                ++f.invalidos;
                // The sample stops at 20 rows while invalidos goes on counting; the rows are
                // stored under their source numbers.
                if (f.muestra_filas_invalidas.size() < 20) f.muestra_filas_invalidas.push_back(TablaCeldas::fila_origen(i));
                if (estados) estados->push_back(COSTO_FILA_INVALIDO);
                continue;
            }
            ++f.convertibles;
            // Dates have no sign to count and stop here.
            if (es_fecha) continue;
            char e;
            if (x == 0) ++f.ceros, e = COSTO_FILA_CERO;
            else if (x < 0) ++f.negativos, e = COSTO_FILA_NEGATIVO;
            else ++f.positivos, e = COSTO_FILA_POSITIVO;
            if (estados) estados->push_back(e);
        }
        // Two convertible rows of three give 66.6667; an empty table gives 0 and avoids dividing
        // by zero.
        f.cobertura_convertible_pct =
            n ? core::plataforma::redondear(100.0 * static_cast<double>(f.convertibles) / static_cast<double>(n), 4) : 0.0;
        d.campos.emplace_back(clave, std::move(f));
    }
    d.costo_mapeado = d.campo("costo_total")->mapeado || d.campo("costo_unitario")->mapeado;
    return d;
}

// Row i of the normalised table must be row i of the source, since a missing cost is explained by
// looking at the same index there.
TablaCeldas& finalizar_diagnostico(TablaCeldas& normalizado, const TablaCeldas& origen,
                                   const core::mapeador::Propuestas& propuestas, CalidadDatos& diagnostico) {
    const std::size_t n = normalizado.filas();
    const ColumnaCeldas& costo = normalizado.columna("costo_total");
    const ColumnaCeldas& fecha = normalizado.columna("fecha");
    const ColumnaCeldas* origen_total = columna_origen(origen, propuestas, "costo_total");
    const ColumnaCeldas* origen_unitario = columna_origen(origen, propuestas, "costo_unitario");
    std::int64_t cuentas[5] = {0, 0, 0, 0, 0};  // in ESTADOS_COSTO order
    ColumnaCeldas estados("estado_costo_v3");
    estados.reservar(n, n * 12);
    for (std::size_t i = 0; i < n; ++i) {
        const double x = costo.real_o_nan(i);
        int k;
        if (!std::isnan(x)) {
            k = x > 0 ? 0 : x == 0 ? 1 : 4;
        } else {
            bool invalido = false;
            // With no normalised cost, unreadable content in either source column makes the row
            // invalid: "abc" as unit cost beside a blank total gives index 3. An unmapped column
            // or a row past its end counts as null, which is blank.
            for (const ColumnaCeldas* c : {origen_total, origen_unitario}) {
                const Celda v = c && i < c->filas() ? c->celda(i) : Celda::nula();
                invalido = invalido || interpretar_numero(v, true).estado == Estado::INVALIDO;
            }
            k = invalido ? 3 : 2;
        }
        ++cuentas[k];
        estados.agregar_texto(ESTADOS_COSTO()[static_cast<std::size_t>(k)]);
    }
    normalizado.agregar_columna(std::move(estados));
    // Cleared so that a second call replaces the five counts instead of adding five more.
    diagnostico.clasificacion_costo.clear();
    for (std::size_t k = 0; k < 5; ++k) diagnostico.clasificacion_costo.emplace_back(ESTADOS_COSTO()[k], cuentas[k]);
    std::optional<std::string_view> maxima;
    // Dates are compared as text, which matches date order only while the column holds year-first
    // padded text. Cells of another type are skipped, and with none left the cut-off date stays
    // empty.
    for (std::size_t i = 0; i < n; ++i)
        if (fecha.tipo(i) == TipoCelda::texto && (!maxima || fecha.texto(i) > *maxima)) maxima = fecha.texto(i);
    diagnostico.fecha_corte_archivo = maxima ? std::optional<std::string>(std::string(maxima->substr(0, 10))) : std::nullopt;
    diagnostico.derivaciones_existentes = std::string(DERIVACIONES);
    // Must be set before a_json runs, which otherwise leaves out the classification and the
    // cut-off date.
    diagnostico.finalizado = true;
    normalizado.atributos["calidad_datos_v3"] = a_json(diagnostico);
    // The row states travel as a separate attribute, outside the JSON, and only when a cost column
    // was mapped and had rows.
    if (!diagnostico.estados_costo.empty()) normalizado.atributos[ATRIBUTO_ESTADOS_COSTO] = diagnostico.estados_costo;
    return normalizado;
}

// ---- stored record ----------------------------------------------------------


void actualizar_detalle(SQLite::Database& con, std::int64_t carga_id, const std::string& campo,
                        const nlohmann::ordered_json& valor) {
    // Reads the stored object, changes one key and writes it all back, so the other keys survive.
    // Run it inside the caller's transaction, or a writer in between could lose its change.
    nlohmann::ordered_json detalle = nlohmann::ordered_json::object();
    {
        SQLite::Statement leer(con, "SELECT detalle_json FROM analisis_cargas WHERE carga_id=?");
        leer.bind(1, static_cast<int64_t>(carga_id));
        if (leer.executeStep() && !leer.getColumn(0).isNull()) {
            const std::string texto_guardado = leer.getColumn(0).getString();
            if (!texto_guardado.empty()) {
                detalle = leer_json(texto_guardado);
                // Stored JSON of another kind raises an error and is not overwritten.
                if (!detalle.is_object())
                    throw ErrorValor("El detalle guardado de la carga " + std::to_string(carga_id) + " no es un objeto JSON.");
            }
        }
    }
    detalle[campo] = valor;
    // With no row for this load the update changes nothing and raises nothing, which is why
    // registrar_calidad inserts the row first.
    SQLite::Statement escribir(con, "UPDATE analisis_cargas SET detalle_json=? WHERE carga_id=?");
    escribir.bind(1, json_por_defecto(detalle));
    escribir.bind(2, static_cast<int64_t>(carga_id));
    escribir.exec();
}

void registrar_calidad(SQLite::Database& con, std::int64_t carga_id, std::int64_t empresa_id,
                       const nlohmann::ordered_json& calidad) {
    // A table without a diagnosis leaves no record at all.
    if (calidad.is_null()) return;
    core::migrar_evolucion_comercial_v1::asegurar_esquema(con);
    // An existing row keeps its analysis state; only a new one starts as PENDIENTE.
    SQLite::Statement fila(con,
                           "INSERT OR IGNORE INTO analisis_cargas(carga_id,empresa_id,estado_analisis) VALUES (?,?,'PENDIENTE')");
    fila.bind(1, static_cast<int64_t>(carga_id));
    fila.bind(2, static_cast<int64_t>(empresa_id));
    fila.exec();
    actualizar_detalle(con, carga_id, "calidad_datos", calidad);
}

// Rebuilds the cost counts from row states, one character per line. One blank, one invalid, one
// zero and two positive lines give 5 lineas, 4 presentes and 3 convertibles.
nlohmann::ordered_json costos_de_carga(std::string_view estados) {
    std::int64_t cuentas[5] = {0, 0, 0, 0, 0};  // vacío, inválido, cero, negativo, positivo
    for (const char e : estados) {
        switch (e) {
            case COSTO_FILA_VACIO: ++cuentas[0]; break;
            case COSTO_FILA_INVALIDO: ++cuentas[1]; break;
            case COSTO_FILA_CERO: ++cuentas[2]; break;
            case COSTO_FILA_NEGATIVO: ++cuentas[3]; break;
            // Any character not named above counts as positive, so a new state needs its own case
            // here.
            default: ++cuentas[4]; break;
        }
    }
    const std::int64_t convertibles = cuentas[2] + cuentas[3] + cuentas[4];
    nlohmann::ordered_json r;
    r["lineas"] = static_cast<std::int64_t>(estados.size());
    r["presentes"] = convertibles + cuentas[1];
    r["convertibles"] = convertibles;
    r["vacios"] = cuentas[0];
    r["ceros"] = cuentas[2];
    r["negativos"] = cuentas[3];
    r["invalidos"] = cuentas[1];
    return r;
}

std::string resumen_calidad(const nlohmann::ordered_json& calidad) {
    if (calidad.is_null() || calidad.empty()) return "";
    const nlohmann::ordered_json* registro = nullptr;
    // Counts of the load itself win over the file diagnosis. Without them the total cost is tried
    // before the unit cost, the same preference diagnosticar_origen uses for its row states.
    if (calidad.is_object() && calidad.contains(CLAVE_COSTOS_CARGA) && calidad[CLAVE_COSTOS_CARGA].is_object()) {
        registro = &calidad[CLAVE_COSTOS_CARGA];
    } else if (calidad.contains("campos")) {
        const auto& campos = calidad["campos"];
        for (const char* clave : {"costo_total", "costo_unitario"}) {
            if (campos.contains(clave) && campos[clave].value("mapeado", false)) {
                registro = &campos[clave];
                break;
            }
        }
    }
    if (!registro) return "Calidad de esta carga: no hay una columna de costos incorporada al análisis.";
    // at() throws if a count is missing, so a damaged record raises an error instead of showing a
    // wrong figure.
    auto n = [&](const char* k) { return core::plataforma::miles_entero(registro->at(k).get<std::int64_t>()); };
    return "Calidad de costos de esta carga: " + n("presentes") + " presentes, " + n("convertibles") +
           " convertibles, " + n("ceros") + " ceros, " + n("vacios") + " vacíos, " + n("negativos") +
           " negativos y " + n("invalidos") + " inválidos.";
}

}  // namespace core::calidad_datos_v3

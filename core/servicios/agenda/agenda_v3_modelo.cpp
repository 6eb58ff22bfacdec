/*
 * Orders agenda rows by a fixed priority key and puts into words why each row holds its place.
 * Cells are read through numero and entero, which replace a missing or unusable value with a
 * default, so incomplete rows can still be compared. clave_prioridad builds the key,
 * orden_registros sorts row indexes by it, and auditar_ranking walks that order comparing each row
 * with the one before. _componentes_prioridad lists the same six values with labels, so the two
 * must keep the same fields, signs, defaults and order, or the explanation would contradict the
 * sort.
 */
#include "core/servicios/agenda/agenda_v3_modelo.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <numeric>

#include "core/plataforma/cantidades.hpp"
#include "core/plataforma/formato.hpp"
#include "core/plataforma/texto.hpp"

namespace core::servicios::agenda_v3_modelo {

namespace pf = core::plataforma;

namespace {

// Treats NaN and infinity as missing. A NaN inside a key would break the consistent ordering that
// the sort requires.
std::optional<double> usable(const Valor& v) {
    const auto r = pf::real_desde_valor(v);
    if (!r || !std::isfinite(*r)) return std::nullopt;
    return r;
}

// At most six significant digits, printf's general form ("5", "2.5", "1e-05").
std::string general(double v) { return fmt::format("{:g}", v); }

// The keys as they are stored, without accents, in the order resumir_bandejas reports them. They
// are compared exactly, so an accent belongs in bandeja_visible and not here.
const char* const BANDEJAS[] = {"ACTUAR HOY", "PREPARAR HOY", "ATENDER ESTA SEMANA", "REACTIVAR CARTERA",
                                "PROXIMA GESTION"};

}  // namespace

std::string texto(const Valor& valor) {
    if (pf::es_nulo(valor)) return "";
    if (const auto* s = std::get_if<std::string>(&valor)) return pf::recortar(*s);
    return pf::recortar(pf::texto_valor(valor));
}

// Null, empty text, false and zero are all empty. Text is not trimmed, so a single space is not
// empty here although texto would return "" for it. The last line relies on double being the only
// type left after the checks above.
bool es_vacio(const Valor& v) {
    if (pf::es_nulo(v)) return true;
    if (const auto* s = std::get_if<std::string>(&v)) return s->empty();
    if (const auto* b = std::get_if<bool>(&v)) return !*b;
    if (const auto* i = std::get_if<std::int64_t>(&v)) return *i == 0;
    return std::get<double>(v) == 0.0;
}

double numero(const Valor& valor, double predeterminado) { return usable(valor).value_or(predeterminado); }

// The bound lies just under the largest 64-bit integer, about 9.22e18; larger values give the
// default because converting them would be undefined. Decimals are cut off, so 12.7 gives 12.
std::int64_t entero(const Valor& valor, std::int64_t predeterminado) {
    const auto v = usable(valor);
    if (!v || std::fabs(*v) >= 9.2e18) return predeterminado;
    return pf::truncar_a_entero(*v);
}

// Null is tested first because numero would replace it with a default and it would then read as a
// real amount.
std::string moneda(const Valor& valor) {
    if (pf::es_nulo(valor)) return "N/D";
    return pf::dinero(numero(valor), 0, "N/D");
}

// The value is taken as a percentage already and is not multiplied by 100.
std::string porcentaje(const Valor& valor) {
    if (pf::es_nulo(valor)) return "N/D";
    return pf::miles(numero(valor), 1) + "%";
}

// The key is compared in ascending order, so fields where more is better are negated: a score of
// 80 becomes -80 and goes before -60. Missing group, urgency, ranking and id get large defaults
// that send the row back, while a missing score or amount counts as 0. The amount is compared by
// size, without its sign.
ClavePrioridad clave_prioridad(const Fila& r) {
    return {numero(r["orden_grupo"], 99),      -numero(r["score_orbel"], 0),
            numero(r["dias_urgencia"], 99999), numero(r["ranking_orbel"], 999999),
            -std::fabs(numero(r["monto"], 0)), numero(r["oportunidad_id"], 999999999)};
}

// The first number separates rows with a value from rows without one, so missing values go last
// whatever the sign. 500 gives {0, -500}, -500 gives {0, 500}, and a missing value {1, 0} comes
// after both.
std::pair<int, double> _clave_descendente(const Valor& valor) {
    const auto v = usable(valor);
    if (!v) return {1, 0.0};
    return {0, -*v};
}

// Returns positions and leaves the table untouched. The four named orders sort by their column
// from high to low and settle ties by priority; any other name, such as "PRIORIDAD", gives each
// row the same first part, so priority alone decides.
std::vector<std::size_t> orden_registros(const Tabla& registros, std::string_view orden) {
    std::string o = pf::mayusculas(texto(Valor{std::string(orden)}));
    const char* columna = o == "VENTA_12M"           ? "venta_pagada_12m"
                          : o == "UTILIDAD_12M"      ? "utilidad_ajustada_12m"
                          : o == "PARTICIPACION_12M" ? "participacion_12m_pct"
                          : o == "RIESGO_ECONOMICO"  ? "riesgo_economico"
                                                     : nullptr;
    using Clave = std::pair<std::pair<int, double>, ClavePrioridad>;
    // The keys are worked out once per row, so the many comparisons of the sort do not read the
    // cells again.
    std::vector<Clave> claves;
    claves.reserve(registros.filas());
    for (std::size_t i = 0; i < registros.filas(); ++i) {
        const Fila f(registros, i);
        claves.emplace_back(columna ? _clave_descendente(f[columna]) : std::make_pair(0, 0.0), clave_prioridad(f));
    }
    std::vector<std::size_t> idx(registros.filas());
    std::iota(idx.begin(), idx.end(), std::size_t{0});
    // Rows with identical keys keep their order in the table, which makes the result repeatable.
    std::stable_sort(idx.begin(), idx.end(), [&](std::size_t a, std::size_t b) { return claves[a] < claves[b]; });
    return idx;
}

Tabla ordenar_registros(const Tabla& registros, std::string_view orden) {
    const auto idx = orden_registros(registros, orden);
    return registros.tomar(idx);
}

// Gives an amount and the reason for it. A negative adjusted profit comes first: -1200 gives 1200.
// It does not feed the RIESGO_ECONOMICO order, which reads a column already in the table.
std::pair<double, std::string> calcular_riesgo_economico(const Fila& r) {
    const Valor utilidad = r["utilidad_ajustada_12m"];
    if (!pf::es_nulo(utilidad) && numero(utilidad) < 0)
        return {std::fabs(numero(utilidad)), "utilidad ajustada negativa de 12 meses"};
    std::string familia = texto(r["familia_v3"]);
    if (familia.empty()) familia = texto(r["motor_origen"]);
    const double monto = std::fabs(numero(r["monto"], 0));
    // Only this family uses its amount as risk, and only if the amount is not zero; the rest end
    // in 0.0 with a sentence saying that nothing could be quantified.
    if (pf::mayusculas(familia) == "VIZAZIZO" && monto > 0)
        return {monto, "referencia económica registrada por VIZAZIZO"};
    return {0.0, "sin riesgo económico cuantificable con los datos disponibles"};
}

namespace {
// A tray key as written in a sentence: the key itself is stored without accents.
std::string bandeja_visible(const std::string& clave) { return clave == "PROXIMA GESTION" ? "PRÓXIMA GESTIÓN" : clave; }
}  // namespace

// Each valor repeats the matching element of clave_prioridad, sign included, while the label shows
// the figure as a person would read it. From 999 days on the label says there is no comparable
// term, but the real number is still the one compared.
std::array<Componente, 6> _componentes_prioridad(const Fila& r) {
    const std::string bandeja = bandeja_visible(texto(r["grupo_agenda"]));
    const double score = numero(r["score_orbel"], 0);
    const double urgencia = numero(r["dias_urgencia"], 99999);
    return {{
        {"bandeja", numero(r["orden_grupo"], 99), bandeja.empty() ? "Sin bandeja" : bandeja},
        {"score", -score, "score " + pf::fijo(score, 1)},
        {"urgencia", urgencia,
         urgencia >= 999 ? "sin plazo comparable"
                         : "urgencia " + pf::cantidad_escrita(general(urgencia), "día", "días")},
        {"ranking oficial", numero(r["ranking_orbel"], 999999),
         "ranking oficial " + std::to_string(entero(r["ranking_orbel"], 999999))},
        {"importe de referencia", -std::fabs(numero(r["monto"], 0)), "referencia " + moneda(r["monto"])},
        {"identificador", numero(r["oportunidad_id"], 999999999),
         "ID " + std::to_string(entero(r["oportunidad_id"], 0))},
    }};
}

// Names the first component that differs, which is the one that decided the order. With equal
// trays and scores of 80 and 75, the second row is explained by its score. If all six match, only
// the stable sort separated the rows.
std::string criterio_desempate(const Fila& registro, const Fila* anterior) {
    if (anterior == nullptr) return "encabeza la combinación de bandeja, score y urgencia";
    const auto a = _componentes_prioridad(registro);
    const auto b = _componentes_prioridad(*anterior);
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].valor != b[i].valor)
            return "se diferencia del puesto anterior por " + a[i].nombre + ": " + a[i].etiqueta;
    return "conserva un orden estable por identificador";
}

std::string explicar_prioridad(const Fila& r, std::int64_t posicion, const Fila* anterior) {
    std::string bandeja = bandeja_visible(texto(r["grupo_agenda"]));
    if (bandeja.empty()) bandeja = "SIN BANDEJA";
    const double urgencia = numero(r["dias_urgencia"], 99999);
    const std::string urgencia_txt =
        urgencia >= 999 ? "sin plazo comparable" : pf::cantidad_escrita(general(urgencia), "día", "días");
    std::string criterio = pf::minusculas(criterio_desempate(r, anterior));
    // Takes one byte as the first letter, which works because the sentences of criterio_desempate
    // start with a plain unaccented letter. A new sentence starting with an accented one would be
    // split.
    if (!criterio.empty()) criterio = pf::mayusculas(criterio.substr(0, 1)) + criterio.substr(1);
    return "Puesto " + std::to_string(posicion) + ": " + bandeja + "; score " +
           pf::fijo(numero(r["score_orbel"], 0), 1) + "; urgencia " + urgencia_txt + "; ranking oficial " +
           std::to_string(entero(r["ranking_orbel"], 999999)) + ". " + criterio +
           ". La venta y la participación de la cuenta no determinan este puesto.";
}

std::vector<FilaAuditoria> auditar_ranking(const Tabla& registros, std::int64_t limite) {
    const auto idx = orden_registros(registros, "PRIORIDAD");
    // A negative limit counts as 0 and one beyond the table is cut to its size, so the loop cannot
    // pass the end of idx.
    const std::size_t n =
        std::min<std::size_t>(idx.size(), static_cast<std::size_t>(std::max<std::int64_t>(limite, 0)));
    std::vector<FilaAuditoria> filas;
    filas.reserve(n);
    for (std::size_t p = 0; p < n; ++p) {
        const Fila f(registros, idx[p]);
        // In the first position this refers to row 0 just to have a valid row; it is not used,
        // since explicar_prioridad gets a null pointer there.
        const Fila previa(registros, p > 0 ? idx[p - 1] : 0);
        FilaAuditoria a;
        a.posicion = static_cast<std::int64_t>(p) + 1;
        a.oportunidad_id = f["oportunidad_id"];
        a.cliente = f["cliente"];
        a.grupo_agenda = f["grupo_agenda"];
        a.orden_grupo = numero(f["orden_grupo"], 99);
        a.score_orbel = numero(f["score_orbel"], 0);
        a.dias_urgencia = numero(f["dias_urgencia"], 99999);
        a.ranking_orbel = entero(f["ranking_orbel"], 999999);
        a.monto_referencia_abs = std::fabs(numero(f["monto"], 0));
        a.clave_orden = clave_prioridad(f);
        a.explicacion = explicar_prioridad(f, a.posicion, p > 0 ? &previa : nullptr);
        filas.push_back(std::move(a));
    }
    return filas;
}

// The five trays are returned even at zero. A row whose tray is not among them is not counted, so
// the counts can add up to less than the number of rows.
std::vector<std::pair<std::string, std::int64_t>> resumir_bandejas(const Tabla& registros) {
    std::vector<std::pair<std::string, std::int64_t>> r;
    for (const char* b : BANDEJAS) r.emplace_back(b, 0);
    for (std::size_t i = 0; i < registros.filas(); ++i) {
        const std::string g = texto(Fila(registros, i)["grupo_agenda"]);
        for (auto& [nombre, n] : r)
            if (g == nombre) ++n;
    }
    return r;
}

}  // namespace core::servicios::agenda_v3_modelo

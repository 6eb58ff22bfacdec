/*
 * Turns the component points of each engine row into a score clipped to 0-100, ranks it, and
 * condenses the scored table into per-engine, distribution and per-client views plus a validation
 * record. ejecutar_priorizar_score drives the path: it takes the accionabilidad result of the same
 * context, runs calcular_score, and only then the construir_ functions, because they read columns
 * that calcular_score appends. A row without a score stops the run with ErrorValor before any
 * ranking. The validation only reports what it finds and does not stop the run. mostrar_resultados
 * prints a finished result and leaves it unchanged.
 */
#include "core/motores/priorizar/priorizar_score.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "core/motores/priorizar/priorizar_accionabilidad.hpp"
#include "core/motores/priorizar/priorizar_base.hpp"
#include "core/motores/priorizar/priorizar_componentes.hpp"
#include "core/motores/priorizar/priorizar_conflictos.hpp"
#include "core/motores/priorizar/priorizar_impacto.hpp"
#include "core/plataforma/errores.hpp"
#include "core/plataforma/formato.hpp"
#include "core/plataforma/imprimir.hpp"
#include "core/plataforma/texto.hpp"

namespace core::motores::priorizar_score {

namespace {

namespace pc = core::motores::priorizar_componentes;
using core::plataforma::Columna;
using core::plataforma::Valor;
using Json = nlohmann::ordered_json;

// Picks a client's first and second rows. Equal scores fall to urgency, then confidence, then
// impact: of two rows at 80, the one with 18 urgency points beats the one with 12. Accionabilidad
// is not a key.
const std::vector<core::plataforma::ClaveOrden> ORDEN_MATEMATICO = {
    core::plataforma::desc("score_orbel"), core::plataforma::desc("puntos_urgencia"),
    core::plataforma::desc("puntos_confianza"), core::plataforma::desc("puntos_impacto")};

// Quantile levels as fractions; 0.0 and 1.0 give the lowest and highest score. Each entry becomes
// one row of the distribution, so changing the list changes the row count stated in the header.
const double NIVELES[] = {0.0, 0.10, 0.25, 0.50, 0.75, 0.90, 0.95, 0.99, 1.0};

// Competition ranks (1 = highest) and percentile ranks (average rank of ties
// over the count) of the score, over all rows or within `grupos`.
std::pair<Columna, Columna> rangos(const Tabla& t, const std::vector<std::string>& grupos) {
    using core::plataforma::MetodoRango;
    // Ties share the best place and the next one is skipped: scores 90, 80, 80, 50 rank 1, 2, 2,
    // 4.
    const Columna puesto = core::plataforma::rango(t, "score_orbel", {false, MetodoRango::minimo, false, grupos});
    // Ascending here, so a higher score gets a higher percentile. The same 90, 80, 80, 50 give
    // 1.0, 0.625, 0.625 and 0.25, the tie taking the mean of places 2 and 3 over 4 rows.
    Columna pct = core::plataforma::rango(t, "score_orbel", {true, MetodoRango::promedio, true, grupos});
    std::vector<std::int64_t> enteros(t.filas());
    // Ranks arrive as doubles. With the minimum method they are whole numbers, so the cast drops
    // nothing, and calcular_score has already ruled out rows without a score.
    for (std::size_t i = 0; i < t.filas(); ++i) enteros[i] = static_cast<std::int64_t>(puesto.datos<double>()[i]);
    return {Columna(std::move(enteros)), std::move(pct)};
}

}  // namespace

// Works on a copy, so the caller's table keeps its original component values. The score, its plain
// sum and their difference are computed first, and the ranks afterwards from the finished score
// column.
Tabla calcular_score(const Tabla& base, const ConfigPriorizar& config) {
    Tabla t = base.copia();
    const std::size_t n = t.filas();
    std::vector<std::vector<std::optional<double>>> comp;
    for (const char* c : COLUMNAS_COMPONENTES) {
        const Columna& origen = t.columna(c);
        std::vector<std::optional<double>> v(n);
        // All values are read through `origen` before the column of the same name is written back
        // to the table below.
        for (std::size_t i = 0; i < n; ++i) v[i] = priorizar_base::numero_seguro(origen.valor(i));
        t.agregar_columna(c, Columna(v));
        comp.push_back(std::move(v));
    }
    std::vector<std::optional<double>> score(n), diferencia(n);
    std::vector<double> suma(n, 0.0);
    for (std::size_t i = 0; i < n; ++i) {
        std::optional<double> s = 0.0;
        for (const auto& c : comp) {
            // The plain sum skips missing components, while `s` turns empty at the first one and
            // stays empty. Both add in the same order, so for a complete row they agree exactly
            // until the clip.
            if (c[i]) suma[i] += *c[i];
            s = (s && c[i]) ? std::optional<double>(*s + *c[i]) : std::nullopt;
        }
        // Points of 40, 30, 20 and 8 give 98 and stay as they are; a sum of 104 becomes a score of
        // 100.
        if (s) score[i] = std::min(std::max(*s, 0.0), 100.0);
        // Shows how much the clip changed: zero for 98, 4 for the sum of 104. construir_validacion
        // relies on this column.
        if (score[i]) diferencia[i] = std::fabs(*score[i] - suma[i]);
    }
    // One incomplete row fails the whole table, since a rank over the remaining rows would
    // misplace it silently. An empty table passes.
    for (std::size_t i = 0; i < n; ++i)
        if (!score[i])
            throw core::plataforma::ErrorValor(
                "No se puede calcular el ranking del score: hay filas con componentes no numéricos.");
    t.agregar_columna("score_orbel", Columna(score));
    t.agregar_columna("score_componentes_suma", Columna(std::move(suma)));
    t.agregar_columna("diferencia_score_componentes", Columna(diferencia));
    // rangos reads score_orbel from the table, so that column has to be added before these two
    // calls. The empty list ranks over all rows, {"motor"} restarts at 1 within each engine.
    auto [global, pct_global] = rangos(t, {});
    auto [motor, pct_motor] = rangos(t, {"motor"});
    t.agregar_columna("ranking_score_global", std::move(global));
    t.agregar_columna("percentil_score_global", std::move(pct_global));
    t.agregar_columna("ranking_score_motor", std::move(motor));
    t.agregar_columna("percentil_score_motor", std::move(pct_motor));
    t.agregar_columna("score_es_probabilidad", Columna(std::vector<bool>(n, false)));
    t.agregar_columna("formula_score", Columna(std::vector<std::string>(n, FORMULA_SCORE)));
    // The configured weights are only recorded beside the score; the score is not rescaled by
    // their total.
    const double peso_total =
        ((config.peso_impacto + config.peso_confianza) + config.peso_urgencia) + config.peso_accionabilidad;
    t.agregar_columna("peso_total_score", Columna(std::vector<double>(n, peso_total)));
    return t;
}

// One row per engine, in the order of pc::MOTORES. Rows whose engine is not in that list do not
// appear, so `filas` need not add up to the size of the base.
Tabla construir_resumen_motores(const Tabla& base) {
    std::vector<std::string> motor;
    std::vector<std::int64_t> filas, clientes;
    const char* niveles_nombres[] = {"score_min", "score_p25", "score_mediana", "score_p75", "score_p90", "score_max"};
    const double niveles[] = {0.0, 0.25, 0.5, 0.75, 0.9, 1.0};
    const char* medianas[][2] = {{"puntos_impacto", "impacto_mediana"},
                                 {"puntos_confianza", "confianza_mediana"},
                                 {"puntos_urgencia", "urgencia_mediana"},
                                 {"puntos_accionabilidad", "accionabilidad_mediana"}};
    // First index is the statistic, second the output row. Every list grows once per engine kept,
    // which keeps the columns equally long.
    std::vector<std::vector<std::optional<double>>> cuantiles(6), med(4);
    for (const char* m : pc::MOTORES) {
        const auto del_motor = pc::filas_iguales(base, "motor", m);
        // An engine without rows is left out instead of shown with empty figures. If none has
        // rows, the table still has its columns.
        if (del_motor.empty()) continue;
        motor.emplace_back(m);
        filas.push_back(static_cast<std::int64_t>(del_motor.size()));
        clientes.push_back(pc::distintos(base, "cliente_id_orbel", del_motor));
        for (std::size_t k = 0; k < 6; ++k)
            cuantiles[k].push_back(pc::cuantil(base, "score_orbel", del_motor, niveles[k]));
        for (std::size_t k = 0; k < 4; ++k) med[k].push_back(pc::cuantil(base, medianas[k][0], del_motor, 0.5));
    }
    Tabla r;
    r.agregar_columna("motor", Columna(std::move(motor)));
    r.agregar_columna("filas", Columna(std::move(filas)));
    r.agregar_columna("clientes", Columna(std::move(clientes)));
    for (std::size_t k = 0; k < 6; ++k) r.agregar_columna(niveles_nombres[k], Columna(cuantiles[k]));
    for (std::size_t k = 0; k < 4; ++k) r.agregar_columna(medianas[k][1], Columna(med[k]));
    return r;
}

// Quantiles over all rows of the company, engines mixed; a level without a value stays missing and
// is printed as a dash.
Tabla construir_distribucion_global(const Tabla& base) {
    const auto todas = pc::todas(base);
    std::vector<double> percentil;
    std::vector<std::optional<double>> score;
    for (double q : NIVELES) {
        percentil.push_back(q);
        score.push_back(pc::cuantil(base, "score_orbel", todas, q));
    }
    Tabla r;
    r.agregar_columna("percentil", Columna(std::move(percentil)));
    r.agregar_columna("score_orbel", Columna(score));
    return r;
}

// One row per client, combining the engines it appears in with its best and second-best rows. Each
// vector gets one entry per client in the loop, so row k of every column describes the same
// client.
Tabla construir_resumen_clientes(const Tabla& base) {
    std::vector<std::size_t> primera;  // a row of each client (for its id)
    std::vector<std::size_t> nombre, top, segunda;
    std::vector<std::int64_t> numero;
    std::vector<std::string> motores;
    std::vector<std::optional<double>> score_top, score_seg, dif;
    const Columna& cliente = base.columna("cliente");
    // The group is taken by value because it is sorted in place further down.
    for (auto grupo : pc::grupos_por_cliente(base)) {
        primera.push_back(grupo.front());
        // The name comes from the first row with a non-blank one, in group order before sorting,
        // so it may come from another row than the top score. NINGUNA marks a client without a
        // name.
        std::size_t con_nombre = Columna::NINGUNA;
        for (std::size_t i : grupo)
            if (cliente.valido(i) && !core::plataforma::es_blanco(pc::texto_de(cliente.valor(i)))) {
                con_nombre = i;
                break;
            }
        nombre.push_back(con_nombre);
        // The set removes repeats and sorts, so the joined text does not depend on row order: rows
        // of RECUPERAR, ANTICIPAR and RECUPERAR give "ANTICIPAR + RECUPERAR" and a count of 2.
        std::set<std::string> m;
        for (std::size_t i : grupo) m.insert(pc::texto_de(pc::celda(base, "motor", i)));
        std::string unidos;
        for (const auto& x : m) unidos += (unidos.empty() ? "" : " + ") + x;
        numero.push_back(static_cast<std::int64_t>(m.size()));
        motores.push_back(std::move(unidos));
        // From here on grupo[0] is the mathematical winner and grupo[1] the runner-up. The
        // runner-up is the next row, not the next engine, so both can belong to one engine if a
        // client has repeated rows.
        pc::ordenar_filas(base, grupo, ORDEN_MATEMATICO);
        top.push_back(grupo[0]);
        score_top.push_back(pc::numero(base, "score_orbel", grupo[0]));
        segunda.push_back(grupo.size() > 1 ? grupo[1] : Columna::NINGUNA);
        if (grupo.size() > 1) {
            score_seg.push_back(pc::numero(base, "score_orbel", grupo[1]));
            // Scores of 85 and 72.5 give 12.5. A client with a single row gets missing values
            // here, not zero, which would read as a tie.
            dif.push_back(score_top.back() && score_seg.back()
                              ? std::optional<double>(*score_top.back() - *score_seg.back())
                              : std::nullopt);
        } else {
            score_seg.push_back(std::nullopt);
            dif.push_back(std::nullopt);
        }
    }
    // These source columns are optional: when the base lacks one, a column of the given type and
    // length takes its place, so the summary keeps the same shape.
    auto de_fila = [&](const std::string& c, const std::vector<std::size_t>& filas,
                       core::plataforma::TipoColumna tipo) {
        return base.tiene_columna(c) ? base.columna(c).tomar(filas) : Columna(tipo, filas.size());
    };
    using core::plataforma::TipoColumna;
    Tabla r;
    r.agregar_columna("cliente_id_orbel", base.columna("cliente_id_orbel").tomar(primera));
    r.agregar_columna("cliente", cliente.tomar(nombre));
    r.agregar_columna("numero_motores", Columna(std::move(numero)));
    r.agregar_columna("motores", Columna(std::move(motores)));
    r.agregar_columna("motor_score_mas_alto", base.columna("motor").tomar(top));
    r.agregar_columna("score_mas_alto", Columna(score_top));
    r.agregar_columna("senal_score_mas_alto", de_fila("senal_principal", top, TipoColumna::texto));
    r.agregar_columna("accion_score_mas_alto", de_fila("accion_recomendada", top, TipoColumna::texto));
    r.agregar_columna("referencia_score_mas_alto", de_fila("referencia_economica", top, TipoColumna::real));
    r.agregar_columna("score_segundo", Columna(score_seg));
    r.agregar_columna("diferencia_primero_segundo", Columna(dif));
    // Clients with equal top scores are ordered by how many engines they appear in, more first.
    r.ordenar({core::plataforma::desc("score_mas_alto"), core::plataforma::desc("numero_motores")});
    return r;
}

Json construir_validacion(const Tabla& base, const ConfigPriorizar& config) {
    const auto todas = pc::todas(base);
    const auto score = base.reales("score_orbel");
    const auto prob = base.booleanos("score_es_probabilidad");
    std::int64_t nulos = 0;
    bool en_rango = true, marcado = false;
    std::map<std::pair<Valor, std::string>, std::int64_t> pares;
    for (std::size_t i = 0; i < base.filas(); ++i) {
        if (!score.valido(i)) ++nulos;
        // A missing score counts as out of range as well as null. The bounds are the fixed 0 and
        // 100, whatever the weights add up to.
        if (!score.valido(i) || score[i] < 0.0 || score[i] > 100.0) en_rango = false;
        if (prob.valido(i) && prob[i]) marcado = true;
        ++pares[{pc::celda(base, "cliente_id_orbel", i), pc::texto_de(pc::celda(base, "motor", i))}];
    }
    std::int64_t duplicados = 0;
    for (const auto& [par, k] : pares)
        if (k > 1) duplicados += k;
    const auto dif = pc::cifras(base, "diferencia_score_componentes", todas).maximo;
    Json v = Json::object();
    v["filas"] = static_cast<std::int64_t>(base.filas());
    v["clientes"] = pc::distintos(base, "cliente_id_orbel", todas);
    v["peso_total"] =
        ((config.peso_impacto + config.peso_confianza) + config.peso_urgencia) + config.peso_accionabilidad;
    v["duplicados_motor_cliente"] = duplicados;
    v["score_nulos"] = nulos;
    const pc::Cifras c = pc::cifras(base, "score_orbel", todas);
    v["score_min"] = pc::json_de(c.minimo);
    v["score_max"] = pc::json_de(c.maximo);
    v["score_mediana"] = pc::json_de(c.mediana);
    v["todos_en_rango"] = en_rango;
    v["diferencia_maxima_componentes"] = pc::json_de(dif);
    // The tolerance absorbs floating-point noise. A row clipped from 104 to 100 has a difference
    // of 4 and makes this false although its score is in range; a missing maximum also gives
    // false.
    v["suma_componentes_correcta"] = dif.has_value() && *dif <= 0.000001;
    v["alguno_marcado_probabilidad"] = marcado;
    return v;
}

// Memoised in the context, so callers sharing a context share one read-only result.
std::shared_ptr<const ResultadoScore> ejecutar_priorizar_score(const ContextoAnalisis& ctx) {
    return ctx.memo<ResultadoScore>("priorizar_score", [&] {
        const auto config = priorizar_impacto::config_del_contexto(ctx);
        const auto accionabilidad = priorizar_accionabilidad::ejecutar_priorizar_accionabilidad(ctx);
        ResultadoScore r;
        r.empresa_id = ctx.empresa_id();
        // The cut-off date comes from the result that supplied the rows, so date and data stay
        // together.
        r.fecha_corte = accionabilidad->fecha_corte;
        r.config = *config;
        // Must come before the summaries: they read score_orbel and the difference column from
        // r.base.
        r.base = calcular_score(accionabilidad->base, *config);
        r.resumen_motores = construir_resumen_motores(r.base);
        r.distribucion_global = construir_distribucion_global(r.base);
        r.resumen_clientes = construir_resumen_clientes(r.base);
        r.validacion = construir_validacion(r.base, *config);
        return r;
    });
}

std::shared_ptr<const ResultadoScore> ejecutar_priorizar_score(std::int64_t empresa_id,
                                                               std::optional<Fecha> fecha_corte) {
    const auto ctx = ContextoAnalisis::cargar(empresa_id, fecha_corte);
    return ejecutar_priorizar_score(*ctx);
}

// Prints the whole report as one text in a single call.
void mostrar_resultados(const ResultadoScore& r) {
    using core::plataforma::desc;
    std::string s = "PRIORIZAR - SCORE ORBEL\nVersión: " + r.version +
                    "\nFecha de corte: " + core::plataforma::texto_iso(r.fecha_corte) +
                    "\nFórmula: IMPACTO (0-40) + CONFIANZA (0-30) + URGENCIA (0-20) + ACCIONABILIDAD (0-10)"
                    "\nEl score es una medida de prioridad, no una probabilidad.\n\nValidación:\n" +
                    pc::texto_registro(r.validacion);
    s += "\nDistribución global:\n";
    const auto pct = r.distribucion_global.reales("percentil");
    const auto sc = r.distribucion_global.reales("score_orbel");
    for (std::size_t i = 0; i < r.distribucion_global.filas(); ++i)
        s += "  P" + core::plataforma::fijo(pct[i] * 100.0, 0) + ": " +
             (sc.valido(i) ? core::plataforma::fijo(sc[i], 2) : std::string("—")) + "\n";
    s += "\nResumen por motor:\n" + pc::texto_tabla(r.resumen_motores);
    // Ordered by score alone, so the tie-break used for clients does not apply to this list.
    const Tabla top = pc::primeras(r.base, {desc("score_orbel")}, 50);
    s += "\nFilas con mayor score:\n" +
         pc::texto_tabla(top,
                         {"cliente_id_orbel", "cliente", "motor", "score_orbel", "puntos_impacto", "puntos_confianza",
                          "puntos_urgencia", "puntos_accionabilidad", "ranking_score_global"},
                         top.filas());
    const Tabla& rc = r.resumen_clientes;
    // Filters on distinct engines, so a client with several rows of a single engine is not listed.
    const Tabla multi = rc.filtrar(rc.enteros("numero_motores").mayor(std::int64_t{1}));
    s += "\nClientes con más de un motor:\n" +
         pc::texto_tabla(multi,
                         {"cliente_id_orbel", "cliente", "motores", "motor_score_mas_alto", "score_mas_alto",
                          "score_segundo", "diferencia_primero_segundo"},
                         40);
    s += "\nNota: el score más alto aún no es la prioridad final; la jerarquía comercial decide después.";
    core::plataforma::imprimir(s);
}

}  // namespace core::motores::priorizar_score

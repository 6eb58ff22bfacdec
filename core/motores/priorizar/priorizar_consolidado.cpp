/*
 * Turns the client table of the conflict step into the final output with fixed columns in a fixed
 * order, and checks it against the engine rows it came from. ejecutar_priorizar_consolidado drives
 * the work: it runs the conflict step, projects the columns, builds three summaries and then a
 * validation whose counts are reduced to one critical flag. The checks use the hierarchy of the
 * same configuration that classified the rows. A run without commercial signals gives an empty
 * table with the same columns. A failed check is reported in the result, while broken structure,
 * such as a repeated client and engine pair, throws.
 */
#include "core/motores/priorizar/priorizar_consolidado.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "core/motores/priorizar/priorizar_base.hpp"
#include "core/motores/priorizar/priorizar_componentes.hpp"
#include "core/motores/priorizar/priorizar_conflictos.hpp"
#include "core/plataforma/errores.hpp"
#include "core/plataforma/formato.hpp"
#include "core/plataforma/imprimir.hpp"

namespace core::motores::priorizar_consolidado {

namespace {

namespace pc = core::motores::priorizar_componentes;
using core::plataforma::asc;
using core::plataforma::Columna;
using core::plataforma::desc;
using core::plataforma::TipoColumna;
using Json = nlohmann::ordered_json;

// Absolute margin for comparing scores held as doubles: 61.2 against 61.2000001 counts as equal,
// 61.2 against 61.21 as different.
constexpr double TOLERANCIA = 0.000001;

// The single source for the names and order of the output columns. The types are used only for the
// empty result; with data, each column keeps the type it has in the client table, so a type
// changed there has to be changed here as well.
const std::vector<std::pair<std::string, TipoColumna>>& SALIDA() {
    using T = TipoColumna;
    static const std::vector<std::pair<std::string, TipoColumna>> c = {
        {"cliente_id_orbel", T::entero},
        {"cliente", T::texto},
        {"vendedor", T::texto},
        {"segmento", T::texto},
        {"zona", T::texto},
        {"ranking_prioridad_comercial", T::entero},
        {"prioridad_orbel", T::texto},
        {"orden_prioridad", T::entero},
        {"clase_prioridad", T::texto},
        {"motor_prioridad", T::texto},
        {"score_orbel", T::real},
        {"puntos_impacto", T::real},
        {"puntos_confianza", T::real},
        {"puntos_urgencia", T::real},
        {"puntos_accionabilidad", T::real},
        {"motor_ganador_matematico", T::texto},
        {"score_ganador_matematico", T::real},
        {"cambio_por_regla_negocio", T::booleano},
        {"diferencia_score_vs_ganador_matematico", T::real},
        {"nivel_prioridad_fuente", T::texto},
        {"confianza_prioridad", T::texto},
        {"urgencia_prioridad", T::texto},
        {"senal_prioridad", T::texto},
        {"accion_prioridad", T::texto},
        {"accion_prioridad_original", T::texto},
        {"accion_combinada_proteger_anticipar", T::booleano},
        {"producto_principal_id", T::entero},
        {"producto_principal", T::texto},
        {"fecha_objetivo", T::fecha},
        {"dias_objetivo", T::real},
        {"referencia_economica_principal", T::real},
        {"tipo_referencia_economica_principal", T::texto},
        {"referencia_economica_disponible", T::booleano},
        {"es_alto_impacto", T::booleano},
        {"numero_motores", T::entero},
        {"motores", T::texto},
        {"motores_secundarios", T::texto},
        {"senales_secundarias", T::texto},
        {"scores_por_motor", T::texto},
        {"motivo_prioridad", T::texto},
        {"score_es_probabilidad", T::booleano},
        {"referencias_entre_motores_sumadas", T::booleano},
    };
    return c;
}

// The 14 counts the critical flag requires to be zero, in order.
const char* const CONTEOS_CRITICOS[] = {"duplicados_cliente",
                                        "violaciones_jerarquia",
                                        "crecer_multimotor",
                                        "recuperar_con_anticipar_o_proteger",
                                        "acciones_combinadas_faltantes",
                                        "acciones_combinadas_extra",
                                        "seleccion_no_respeta_orden",
                                        "score_no_coincide_base_motor",
                                        "ganador_matematico_incorrecto",
                                        "score_comercial_supera_matematico",
                                        "score_nulos",
                                        "acciones_nulas",
                                        "referencias_sumadas",
                                        "score_marcado_probabilidad"};

// A missing cell or a value that is not a boolean reads as false, so flags can be counted without
// a validity test first.
bool verdadero(const Columna& c, std::size_t i) {
    const Valor v = c.valor(i);
    const bool* b = std::get_if<bool>(&v);
    return b && *b;
}

// For values the output cannot do without: one that does not convert to an integer throws with the
// column's name in the message. contar_violaciones_jerarquia uses the same conversion but counts
// the failure instead.
std::int64_t entero_requerido(const Columna& c, std::size_t i, const std::string& nombre) {
    const auto v = core::plataforma::entero_desde_valor(c.valor(i));
    if (!v) throw core::plataforma::ErrorValor("El valor de " + nombre + " no es un entero válido.");
    return *v;
}

// Whether the configured conflict order lets `motor` (an engine of a single
// class: CRECER, RECUPERAR) win over each of the client's engine rows that
// `rival` names: every such row has a known order after that class's order.
// Without a configured order for the class, or with no rival row, the answer
// is no, so the default-order checks keep counting.
template <class Rival>
bool orden_permite_ganar(
    const std::map<Valor, std::vector<std::pair<std::string, std::optional<std::int64_t>>>>& ordenes_cliente,
    const Valor& cliente, const Jerarquia& jerarquia, const std::string& motor, Rival rival) {
    // The hierarchy is keyed by order, so the engine has to be searched for among its values, and
    // the last match would win. That is why only engines with a single class may be asked about;
    // VIZAZIZO has three.
    std::optional<std::int64_t> propio;
    for (const auto& [orden, clase] : jerarquia)
        if (clase.first == motor) propio = orden;
    const auto it = ordenes_cliente.find(cliente);
    if (!propio || it == ordenes_cliente.end()) return false;
    bool hay_rival = false;
    for (const auto& [otro, orden] : it->second) {
        if (!rival(otro)) continue;
        hay_rival = true;
        // One rival is enough to refuse. With the own order at 5, a rival row at 3 or without an
        // order answers no, while one at 6 lets the loop go on to the next row.
        if (!orden || *orden < *propio) return false;
    }
    return hay_rival;
}

// The result of a run in which no engine gave a signal. The client table has no rows but all its
// columns, so readers need no special case for the columns. The validation holds just these three
// keys, with the critical flag set to true because there is nothing to check.
ResultadoPriorizar sin_senales(std::int64_t empresa_id, Fecha fecha_corte) {
    ResultadoPriorizar r;
    r.empresa_id = empresa_id;
    r.fecha_corte = fecha_corte;
    for (const auto& [nombre, tipo] : SALIDA()) r.clientes.agregar_columna(nombre, Columna(tipo, 0));
    r.base_motor_cliente.agregar_columna("cliente_id_orbel", Columna(TipoColumna::entero, 0));
    r.base_motor_cliente.agregar_columna("motor", Columna(TipoColumna::texto, 0));
    r.validacion = Json::object();
    r.validacion["validacion_critica_correcta"] = true;
    r.validacion["sin_senales"] = true;
    r.validacion["motores_ejecutados"] = 4;
    return r;
}

}  // namespace

// The names are derived from SALIDA once, so the two lists cannot drift apart. The list is static,
// which keeps the returned reference valid for later calls.
const std::vector<std::string>& COLUMNAS_SALIDA() {
    static const std::vector<std::string> nombres = [] {
        std::vector<std::string> r;
        for (const auto& [nombre, tipo] : SALIDA()) r.push_back(nombre);
        return r;
    }();
    return nombres;
}

// The texts must match, letter for letter, what the classification writes into the rows, because
// contar_violaciones_jerarquia compares them as plain strings. A class renamed in one place only
// would turn each of its clients into a violation.
Jerarquia jerarquia_esperada(const ConfigPriorizarConflictos& c) {
    return {{c.orden_perdida_inmediata, {"VIZAZIZO", "PERDIDA INMEDIATA"}},
            {c.orden_deterioro_alto_valor, {"VIZAZIZO", "DETERIORO ALTO VALOR"}},
            {c.orden_compra_proxima, {"ANTICIPAR", "COMPRA PROXIMA"}},
            {c.orden_deterioro_rentabilidad, {"VIZAZIZO", "DETERIORO RENTABILIDAD"}},
            {c.orden_recuperar, {"RECUPERAR", "RECUPERAR CLIENTE"}},
            {c.orden_cross_sell, {"CRECER", "CROSS-SELL"}}};
}

Tabla construir_salida_estable(const Tabla& clientes) {
    std::vector<std::string> faltan;
    // The loop gathers all absent names before throwing, so one message lists them together.
    // prioridad_orbel is exempt because it is built in this function.
    for (const auto& c : COLUMNAS_SALIDA())
        if (c != "prioridad_orbel" && !clientes.tiene_columna(c)) faltan.push_back(c);
    if (!faltan.empty()) {
        std::string lista;
        for (const auto& c : faltan) lista += (lista.empty() ? "" : ", ") + c;
        throw core::plataforma::ErrorEjecucion("Faltan columnas necesarias para la salida final de PRIORIZAR: " +
                                               lista);
    }
    const std::size_t n = clientes.filas();
    const Columna& orden = clientes.columna("orden_prioridad");
    const Columna& clase = clientes.columna("clase_prioridad");
    std::vector<std::string> prioridad(n);
    // Joins order and class into one label, such as "1. PERDIDA INMEDIATA" for order 1. A client
    // without a usable order stops the projection here with ErrorValor instead of getting a label
    // without a number.
    for (std::size_t i = 0; i < n; ++i)
        prioridad[i] =
            std::to_string(entero_requerido(orden, i, "orden_prioridad")) + ". " + pc::texto_de(clase.valor(i));
    Tabla t;
    // Walking the fixed list sets the column order and drops what the list does not name:
    // senal_ganador_matematico and the two action context columns stay behind in the conflict
    // result. Rows keep their commercial ranking order.
    for (const auto& c : COLUMNAS_SALIDA())
        t.agregar_columna(c,
                          c == "prioridad_orbel" ? Columna(prioridad) : clientes.columna(c).tomar(pc::todas(clientes)));
    return t;
}

Tabla construir_resumen_prioridades(const Tabla& clientes) {
    using namespace core::plataforma;
    // Class and engine stand beside the order in the key, so a row whose class does not fit its
    // order shows up as a line of its own instead of being mixed into the right one.
    Tabla r = clientes.agrupar({"orden_prioridad", "clase_prioridad", "motor_prioridad"}, true)
                  .agregar({contar_distintos("cliente_id_orbel").como("clientes"),
                            minimo("score_orbel").como("score_min"), mediana("score_orbel").como("score_mediana"),
                            cuantil("score_orbel", 0.75).como("score_p75"), maximo("score_orbel").como("score_max"),
                            pc::contar_verdaderos(clientes, "referencia_economica_disponible", "referencia_disponible"),
                            pc::contar_verdaderos(clientes, "cambio_por_regla_negocio", "cambios_por_regla")});
    r.ordenar({asc("orden_prioridad")});  // groups come in key order
    return r;
}

Tabla construir_resumen_motores(const Tabla& clientes) {
    using namespace core::plataforma;
    // Grouping by engine alone pools its classes, so the three VIZAZIZO classes share one line and
    // the median covers all of them.
    Tabla r =
        clientes.agrupar({"motor_prioridad"}, true)
            .agregar({contar_distintos("cliente_id_orbel").como("clientes"),
                      mediana("score_orbel").como("score_mediana"), maximo("score_orbel").como("score_max"),
                      pc::contar_verdaderos(clientes, "referencia_economica_disponible", "referencia_disponible"),
                      pc::contar_verdaderos(clientes, "accion_combinada_proteger_anticipar", "acciones_combinadas"),
                      pc::contar_verdaderos(clientes, "cambio_por_regla_negocio", "cambios_por_regla")});
    r.ordenar({desc("clientes")});
    return r;
}

Tabla construir_resumen_cambios(const Tabla& clientes) {
    // Delegates so that both steps report the same figures. It works on the final table because
    // the columns it reads are all part of the fixed output.
    return priorizar_conflictos::construir_resumen_cambios(clientes);
}

std::int64_t contar_violaciones_jerarquia(const Tabla& clientes, const Jerarquia& jerarquia) {
    const Columna& orden = clientes.columna("orden_prioridad");
    const Columna& motor = clientes.columna("motor_prioridad");
    const Columna& clase = clientes.columna("clase_prioridad");
    std::int64_t n = 0;
    for (std::size_t i = 0; i < clientes.filas(); ++i) {
        const auto o = core::plataforma::entero_desde_valor(orden.valor(i));
        // An order that is missing or not an integer is treated like one the hierarchy does not
        // know: both end as the end iterator and count as one violation.
        const auto it = o ? jerarquia.find(*o) : jerarquia.end();
        if (it == jerarquia.end()) {
            ++n;
            // Skips the text comparison, which would otherwise dereference the end iterator.
            continue;
        }
        // Validity is tested before the text is read, so a missing engine or class counts as a
        // mismatch. The conditions are joined into one test, and a row with both wrong still adds
        // only 1.
        if (!motor.valido(i) || pc::texto_de(motor.valor(i)) != it->second.first || !clase.valido(i) ||
            pc::texto_de(clase.valor(i)) != it->second.second)
            ++n;
    }
    return n;
}

std::map<Valor, std::set<std::string>> construir_motores_por_cliente(const Tabla& base) {
    std::map<Valor, std::set<std::string>> r;
    const Columna& id = base.columna("cliente_id_orbel");
    const Columna& motor = base.columna("motor");
    // Rows with a missing id are gathered under the missing value as one more client, as in the
    // consolidation. The set makes repeated engines harmless for the membership tests that follow.
    for (std::size_t i = 0; i < base.filas(); ++i) r[id.valor(i)].insert(pc::texto_de(motor.valor(i)));
    return r;
}

// Rule breaches are counted and returned, whereas repeated pairs and values that should be
// integers but are not throw ErrorValor. base holds the engine rows, clientes_origen is used only
// for the number of clients before the projection, and clientes is the table being checked.
Json construir_validacion(const Tabla& base, const Tabla& clientes_origen, const Tabla& clientes,
                          const Jerarquia& jerarquia) {
    const auto motores = construir_motores_por_cliente(base);
    const std::size_t n = clientes.filas();
    const Columna& id = clientes.columna("cliente_id_orbel");
    const Columna& motor = clientes.columna("motor_prioridad");
    const Columna& orden = clientes.columna("orden_prioridad");
    const Columna& numero = clientes.columna("numero_motores");
    const auto score = clientes.reales("score_orbel");
    const auto ganador = clientes.reales("score_ganador_matematico");

    // Per client id of the engine rows (missing ids left out): smallest order
    // and largest score; per (client, engine) pair: the engine row's score.
    std::map<Valor, std::int64_t> orden_minimo;
    // The value is optional because a client whose rows all lack a score still gets an entry. The
    // winner check then finds no maximum and leaves that client out.
    std::map<Valor, std::optional<double>> score_maximo;
    std::map<std::pair<Valor, std::string>, std::optional<double>> score_base;
    // Per client id (missing included): engine and business order of each engine row.
    std::map<Valor, std::vector<std::pair<std::string, std::optional<std::int64_t>>>> ordenes_cliente;
    const Columna& bid = base.columna("cliente_id_orbel");
    const Columna& bmotor = base.columna("motor");
    const Columna& borden = base.columna("orden_prioridad_negocio");
    for (std::size_t i = 0; i < base.filas(); ++i) {
        const Valor cid = bid.valor(i);
        const auto s = pc::numero(base, "score_orbel", i);
        // score_base can hold only one score per client and engine, so a second row for a pair
        // would make the comparison below ambiguous. The test comes before missing ids are
        // skipped, so they are held to it too.
        if (!score_base.emplace(std::make_pair(cid, pc::texto_de(bmotor.valor(i))), s).second)
            throw core::plataforma::ErrorValor(
                "La validación de PRIORIZAR encontró un par cliente y motor repetido en las filas de motor.");
        ordenes_cliente[cid].emplace_back(pc::texto_de(bmotor.valor(i)),
                                          core::plataforma::entero_desde_valor(borden.valor(i)));
        // From here on rows without an id are left out. The later lookups find no entry for such a
        // client, so the smallest order and the largest score are not checked for it.
        if (core::plataforma::es_nulo(cid)) continue;
        // A row without an order simply takes no part in the minimum. An order that is present but
        // not an integer throws.
        if (borden.valido(i)) {
            const std::int64_t o = entero_requerido(borden, i, "orden_prioridad_negocio");
            // emplace leaves an existing entry alone, and the minimum is then applied to it:
            // orders 3, 1 and 5 for one client end as 1.
            auto [it, nuevo] = orden_minimo.emplace(cid, o);
            if (!nuevo) it->second = std::min(it->second, o);
        }
        auto& m = score_maximo[cid];
        // A missing score never replaces a present one, and the first present score replaces the
        // empty start value: missing, 60, 75 ends as 75.
        if (s && (!m || *s > *m)) m = s;
    }

    std::map<Valor, std::int64_t> veces;
    for (std::size_t i = 0; i < n; ++i) ++veces[id.valor(i)];
    std::set<std::pair<Valor, std::string>> pares_clientes;
    std::set<Valor> con_ambos, combinadas;
    // Clients that must show a combined action. They are worked out from the engine rows and not
    // from the output flag, so the flag can be checked against them.
    for (const auto& [cid, m] : motores)
        if (m.count("VIZAZIZO") && m.count("ANTICIPAR")) con_ambos.insert(cid);

    std::int64_t duplicados = 0, crecer_multi = 0, recuperar = 0, no_respeta = 0, no_coincide = 0, ganador_mal = 0,
                 supera = 0, score_nulos = 0, acciones_nulas = 0, sumadas = 0, probabilidad = 0, sin_referencia = 0;
    bool en_rango = true;
    const Columna& comb = clientes.columna("accion_combinada_proteger_anticipar");
    const Columna& accion = clientes.columna("accion_prioridad");
    const Columna& suma = clientes.columna("referencias_entre_motores_sumadas");
    const Columna& prob = clientes.columna("score_es_probabilidad");
    const Columna& disponible = clientes.columna("referencia_economica_disponible");
    for (std::size_t i = 0; i < n; ++i) {
        const Valor cid = id.valor(i);
        // A missing engine becomes an empty text, which matches neither of the engine rules below.
        const std::string m = motor.valido(i) ? pc::texto_de(motor.valor(i)) : std::string();
        if (veces[cid] > 1) ++duplicados;
        const auto nm = core::plataforma::entero_desde_valor(numero.valor(i));
        // A CRECER choice for a client with further engines counts as a breach unless the
        // configured order puts it ahead of all of them. With CRECER at 6 and a rival at 3 it
        // counts; with CRECER moved to 2 it does not.
        if (m == "CRECER" && nm && *nm > 1 &&
            !orden_permite_ganar(ordenes_cliente, cid, jerarquia, m, [&](const std::string& o) { return o != m; }))
            ++crecer_multi;
        if (m == "RECUPERAR") {
            // Here the rivals are only these two engines, so RECUPERAR chosen over CRECER is never
            // counted. With RECUPERAR at 5 and an ANTICIPAR row at 3 the client counts; with that
            // row at 6 it does not.
            const auto rival = [](const std::string& o) { return o == "ANTICIPAR" || o == "VIZAZIZO"; };
            const auto it = motores.find(cid);
            if (it != motores.end() && (it->second.count("ANTICIPAR") || it->second.count("VIZAZIZO")) &&
                !orden_permite_ganar(ordenes_cliente, cid, jerarquia, m, rival))
                ++recuperar;
        }
        if (verdadero(comb, i)) combinadas.insert(cid);
        // The chosen row must carry the smallest order among the client's engine rows. If those
        // are 1 and 3 and the output shows 3, the client counts.
        if (const auto it = orden_minimo.find(cid); it != orden_minimo.end())
            if (entero_requerido(orden, i, "orden_prioridad") != it->second) ++no_respeta;
        // The same client twice with the same engine throws. Twice with different engines passes
        // here and is reported through duplicados instead.
        if (!pares_clientes.emplace(cid, m).second)
            throw core::plataforma::ErrorValor(
                "La validación de PRIORIZAR encontró un par cliente y motor repetido en la salida por cliente.");
        // Compares the output score with the engine row of the chosen engine. A pair without an
        // engine row, or a score missing on either side, is left out here; a missing output score
        // is counted in score_nulos.
        if (const auto it = score_base.find({cid, m}); it != score_base.end() && it->second && score.valido(i))
            if (std::fabs(score[i] - *it->second) > TOLERANCIA) ++no_coincide;
        // The winner's score has to equal the largest one among the client's engine rows, which is
        // computed here apart from the sort that picked the winner.
        if (const auto it = score_maximo.find(cid); it != score_maximo.end() && it->second && ganador.valido(i))
            if (std::fabs(ganador[i] - *it->second) > TOLERANCIA) ++ganador_mal;
        // The commercial choice may tie with the mathematical winner but not beat it. The margin
        // is on the winner's side, so 75.0000001 against 75 does not count.
        if (score.valido(i) && ganador.valido(i) && score[i] > ganador[i] + TOLERANCIA) ++supera;
        if (!score.valido(i)) ++score_nulos;
        if (!score.valido(i) || score[i] < 0.0 || score[i] > 100.0) en_rango = false;
        // Only a missing cell counts; an action that is present as an empty text does not.
        if (!accion.valido(i)) ++acciones_nulas;
        if (verdadero(suma, i)) ++sumadas;
        if (verdadero(prob, i)) ++probabilidad;
        // Reported for information: this count is not in CONTEOS_CRITICOS, so clients without an
        // economic reference do not fail the validation.
        if (!verdadero(disponible, i)) ++sin_referencia;
    }
    std::int64_t faltantes = 0, extra = 0;
    // The sets are compared in both directions, because equal sizes prove little. If clients 1 and
    // 2 need a combined action and 2 and 3 have one, both sets hold two, yet one is missing and
    // one is extra.
    for (const auto& c : con_ambos) faltantes += combinadas.count(c) ? 0 : 1;
    for (const auto& c : combinadas) extra += con_ambos.count(c) ? 0 : 1;

    std::vector<std::int64_t> ranking;
    const Columna& rk = clientes.columna("ranking_prioridad_comercial");
    for (std::size_t i = 0; i < n; ++i) ranking.push_back(entero_requerido(rk, i, "ranking_prioridad_comercial"));
    // Sorting makes the check independent of row order: 3, 1, 2 passes. A repeated rank such as 1,
    // 1, 3 fails at the second position, and a start at 0 fails at the first. An empty table
    // passes.
    std::sort(ranking.begin(), ranking.end());
    bool continuo = true;
    for (std::size_t i = 0; i < n; ++i) continuo = continuo && ranking[i] == static_cast<std::int64_t>(i + 1);

    Json v = Json::object();
    v["filas_motor_cliente"] = static_cast<std::int64_t>(base.filas());
    v["clientes_origen"] = pc::distintos(clientes_origen, "cliente_id_orbel", pc::todas(clientes_origen));
    v["clientes_finales"] = static_cast<std::int64_t>(n);
    v["duplicados_cliente"] = duplicados;
    v["violaciones_jerarquia"] = contar_violaciones_jerarquia(clientes, jerarquia);
    v["crecer_multimotor"] = crecer_multi;
    v["recuperar_con_anticipar_o_proteger"] = recuperar;
    v["clientes_proteger_anticipar"] = static_cast<std::int64_t>(con_ambos.size());
    v["acciones_combinadas"] = static_cast<std::int64_t>(combinadas.size());
    v["acciones_combinadas_faltantes"] = faltantes;
    v["acciones_combinadas_extra"] = extra;
    v["seleccion_no_respeta_orden"] = no_respeta;
    v["score_no_coincide_base_motor"] = no_coincide;
    v["ganador_matematico_incorrecto"] = ganador_mal;
    v["score_comercial_supera_matematico"] = supera;
    v["score_nulos"] = score_nulos;
    v["acciones_nulas"] = acciones_nulas;
    v["referencias_sumadas"] = sumadas;
    v["score_marcado_probabilidad"] = probabilidad;
    v["referencias_economicas_no_disponibles"] = sin_referencia;
    v["ranking_continuo"] = continuo;
    v["score_en_rango"] = en_rango;
    return v;
}

// Reduces the validation to one answer and demands that the expected keys be there, so a count
// that was never written fails just like one that is not zero.
bool validacion_critica_correcta(const Json& v) {
    for (const char* c : CONTEOS_CRITICOS)
        if (!v.contains(c) || v[c] != 0) return false;
    // The type is tested before get, which throws on a value that is not a boolean.
    auto si = [&](const char* c) { return v.contains(c) && v[c].is_boolean() && v[c].get<bool>(); };
    if (!si("ranking_continuo") || !si("score_en_rango")) return false;
    // The two fallback values differ on purpose: if both keys were absent, equal fallbacks would
    // make the comparison succeed. The last comparison below uses the same device.
    if (v.value("clientes_origen", -1) != v.value("clientes_finales", -2)) return false;
    return v.value("clientes_proteger_anticipar", -1) == v.value("acciones_combinadas", -2);
}

std::shared_ptr<const ResultadoPriorizar> ejecutar_priorizar_consolidado(const ContextoAnalisis& ctx) {
    return ctx.memo<ResultadoPriorizar>("priorizar_consolidado", [&] {
        std::shared_ptr<const priorizar_conflictos::ResultadoConflictos> conflictos;
        // Only the absence of commercial signals is turned into an empty result. Other exceptions
        // leave the function, so a failed run is not mistaken for a quiet day.
        try {
            conflictos = priorizar_conflictos::ejecutar_priorizar_conflictos(ctx);
        } catch (const priorizar_base::SinSenalesComerciales& e) {
            // The conflict step returned nothing to read the cut-off date from, so it is taken
            // from the exception.
            return sin_senales(ctx.empresa_id(), e.fecha_corte);
        }
        ResultadoPriorizar r;
        r.empresa_id = ctx.empresa_id();
        r.fecha_corte = conflictos->fecha_corte;
        // The conflict result is shared and const, so this result takes a table of its own.
        r.base_motor_cliente = conflictos->base_clasificada.copia();
        r.clientes = construir_salida_estable(conflictos->clientes);
        r.resumen_prioridades = construir_resumen_prioridades(r.clientes);
        r.resumen_motores = construir_resumen_motores(r.clientes);
        r.resumen_cambios = construir_resumen_cambios(r.clientes);
        // The client table goes in twice, before and after the projection, so a client lost on the
        // way shows as a difference between clientes_origen and clientes_finales.
        r.validacion = construir_validacion(r.base_motor_cliente, conflictos->clientes, r.clientes,
                                            jerarquia_esperada(conflictos->config));
        // Added last because it is worked out from the finished counts. A false flag does not
        // throw; the caller gets the complete result and has to look at the flag before storing
        // it.
        r.validacion["validacion_critica_correcta"] = validacion_critica_correcta(r.validacion);
        return r;
    });
}

std::shared_ptr<const ResultadoPriorizar> ejecutar_priorizar_consolidado(std::int64_t empresa_id,
                                                                         std::optional<Fecha> fecha_corte) {
    const auto ctx = ContextoAnalisis::cargar(empresa_id, fecha_corte);
    // Both overloads end in the same memo entry of the context, so the result has one way of being
    // built.
    return ejecutar_priorizar_consolidado(*ctx);
}

void mostrar_resultados(const ResultadoPriorizar& r) {
    std::string s = "PRIORIZAR - SALIDA PRIORIZADA\nVersión: " + r.version +
                    "\nFecha de corte: " + core::plataforma::texto_iso(r.fecha_corte) + "\n\nValidación:\n" +
                    pc::texto_registro(r.validacion);
    s += "\nResumen por prioridad:\n" + pc::texto_tabla(r.resumen_prioridades);
    s += "\nResumen por motor:\n" + pc::texto_tabla(r.resumen_motores);
    s += "\nCambios por regla de negocio:\n" + pc::texto_tabla(r.resumen_cambios);
    s += "\nClientes priorizados (primeros 40):\n" +
         pc::texto_tabla(r.clientes,
                         {"ranking_prioridad_comercial", "cliente_id_orbel", "cliente", "prioridad_orbel",
                          "motor_prioridad", "score_orbel", "motor_ganador_matematico", "accion_prioridad"},
                         40);
    // The closing line only tells the reader whether the output may be stored. Nothing in this
    // function stores it or prevents that.
    s += r.validacion_critica_correcta() ? "\nVALIDACIÓN CRÍTICA CORRECTA: la salida puede persistirse."
                                         : "\nVALIDACIÓN CRÍTICA FALLIDA: la salida no debe persistirse.";
    core::plataforma::imprimir(s);
}

}  // namespace core::motores::priorizar_consolidado

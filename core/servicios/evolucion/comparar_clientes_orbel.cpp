/*
 * Compares the stored client results of two runs and gives each client of either run one state and
 * a sentence explaining it. ejecutar_comparacion_clientes drives it: the two runs are resolved and
 * checked, their client rows are loaded through one read-only connection, and everything after
 * that works on tables in memory. The rows are joined by client, classified row by row, then
 * condensed into a summary by state, a summary by motor transition and a set of control counts.
 * The summaries and counts read columns that the comparison adds, so it has to run first. The
 * console report only prints the finished result.
 */
#include "core/servicios/evolucion/comparar_clientes_orbel.hpp"

#include <SQLiteCpp/Statement.h>

#include <cmath>
#include <set>

#include "core/almacen/database.hpp"
#include "core/motores/recuperar/recuperar_detalle.hpp"
#include "core/plataforma/errores.hpp"
#include "core/plataforma/formato.hpp"
#include "core/plataforma/imprimir.hpp"
#include "core/almacen/lectura_registros.hpp"
#include "core/almacen/sqlite_context.hpp"

namespace core::comparar_clientes_orbel {

namespace pf = core::plataforma;
namespace lr = core::servicios::lectura_registros;
using pf::Columna;
using pf::TipoColumna;

namespace {

// These names build the SELECT, and the comparison later looks some of them up again with a
// prefix, so a name removed here can break a lookup there. The width of the comparison table
// follows from the list: 26 columns per side without the key make 52, plus the key, two presence
// flags, three deltas, two change flags, the state and its reason, which gives 62.
constexpr const char* COLUMNAS_CLIENTE[] = {
    "resultado_id",
    "ejecucion_id",
    "cliente_id_orbel",
    "score_orbel",
    "nivel_prioridad",
    "ranking_prioridad_comercial",
    "motor_prioridad",
    "clase_prioridad",
    "orden_prioridad",
    "puntos_impacto",
    "puntos_confianza",
    "puntos_urgencia",
    "puntos_accionabilidad",
    "confianza_prioridad",
    "urgencia_prioridad",
    "senal_prioridad",
    "accion_prioridad",
    "producto_principal_id",
    "producto_principal",
    "fecha_objetivo",
    "dias_objetivo",
    "referencia_economica_principal",
    "tipo_referencia_economica_principal",
    "referencia_economica_disponible",
    "numero_motores",
    "motores",
    "cambio_por_regla_negocio",
};

// The order here is the row order of the summary by state, through posicion_estado.
const char* const ESTADOS[] = {NUEVA_PRIORIDAD, EMPEORO, MEJORO, CONTINUA_ESTABLE, YA_NO_APARECE};

std::int64_t posicion_estado(const std::string& estado) {
    // The bound 5 is the length of ESTADOS written by hand, so a state added to the array needs
    // this number raised too.
    for (std::int64_t i = 0; i < 5; ++i)
        if (estado == ESTADOS[i]) return i;
    // A text outside the list gets a position after all the known ones (0 to 4), so it sorts last
    // instead of failing.
    return 99;
}

std::optional<double> numero_celda(const Columna& c, std::size_t i) { return numero(c.valor(i)); }

// The text of a cell; nothing when missing.
std::optional<std::string> texto_celda(const Columna& c, std::size_t i) {
    if (!c.valido(i)) return std::nullopt;
    return pf::texto_valor(c.valor(i));
}

// Counts the rows beyond the first for each client: ids 7, 7, 7, 9 give 2. Missing ids share the
// marker "\x01", so a second row without an id counts as a repetition as well.
std::int64_t duplicados(const Tabla& t) {
    std::set<std::string> vistos;
    std::int64_t n = 0;
    const Columna& c = t.columna("cliente_id_orbel");
    for (std::size_t i = 0; i < t.filas(); ++i)
        if (!vistos.insert(texto_celda(c, i).value_or("\x01")).second) ++n;
    return n;
}

// Current minus previous, so a score going from 70 to 75.5 gives 5.5 and a ranking going from 10
// to 4 gives -6. A row keeps an empty delta when either side is missing or not a number, which is
// the case for clients present in only one run.
Columna diferencia(const Tabla& t, const std::string& nombre) {
    const Columna& a = t.columna("anterior_" + nombre);
    const Columna& b = t.columna("actual_" + nombre);
    std::vector<std::optional<double>> r(t.filas());
    for (std::size_t i = 0; i < t.filas(); ++i) {
        const auto x = numero_celda(a, i), y = numero_celda(b, i);
        if (x && y) r[i] = *y - *x;
    }
    return Columna(r);
}

// Here a missing text equals an empty one, so missing against "" is no change. A client present in
// one run only is marked as changed when its side has a text. The reason sentence in
// comparar_clientes uses a stricter rule, where missing and "" differ.
Columna cambio_texto(const Tabla& t, const std::string& nombre) {
    const Columna& a = t.columna("anterior_" + nombre);
    const Columna& b = t.columna("actual_" + nombre);
    std::vector<bool> r(t.filas());
    for (std::size_t i = 0; i < t.filas(); ++i) r[i] = texto_celda(a, i).value_or("") != texto_celda(b, i).value_or("");
    return Columna(r);
}

std::string con_signo(double v) { return (std::signbit(v) ? "" : "+") + pf::fijo(v, 2); }

}  // namespace

// NaN is turned into nothing because each comparison with it is false: a NaN score would slip past
// both tolerance tests and end up as a stable client instead of taking the branch for scores that
// cannot be compared.
std::optional<double> numero(const Valor& valor) {
    if (pf::es_nulo(valor)) return std::nullopt;
    const auto r = pf::real_desde_valor(valor);
    if (r && std::isnan(*r)) return std::nullopt;
    return r;
}

SQLite::Database conectar() {
    return core::sqlite_context::abrir_lector_existente(
        core::database::DB_PATH(), "No existe base de datos: ", core::sqlite_context::ESPERA_PREDETERMINADA_MS,
        /*query_only=*/true);
}

Registro obtener_ejecucion(SQLite::Database& conexion, std::optional<std::int64_t> ejecucion_id) {
    SQLite::Statement st(conexion, ejecucion_id ? "SELECT * FROM ejecuciones_orbel WHERE ejecucion_id = ?"
                                                : "SELECT * FROM ejecuciones_orbel ORDER BY ejecucion_id DESC LIMIT 1");
    // The query without an id has no placeholder, so binding there would raise an error.
    if (ejecucion_id) st.bind(1, static_cast<int64_t>(*ejecucion_id));
    if (!st.executeStep()) throw pf::ErrorValor("No se encontró la ejecución solicitada.");
    return lr::fila(st);
}

// The runs are the caller's choice: a choice that cannot be compared is bad
// input, not a failure of the comparison.
std::pair<Registro, Registro> resolver_ejecuciones(SQLite::Database& conexion,
                                                   std::optional<std::int64_t> ejecucion_actual_id,
                                                   std::optional<std::int64_t> ejecucion_anterior_id) {
    Registro actual = obtener_ejecucion(conexion, ejecucion_actual_id);
    if (!ejecucion_anterior_id) {
        // The empty parameter is filled from the link stored in the current run. The check that
        // follows matters because obtener_ejecucion reads an empty id as "the latest run", which
        // would fetch a run nobody asked for instead of reporting that there is no previous one.
        ejecucion_anterior_id = pf::entero_desde_valor(actual["ejecucion_anterior_id"]);
        if (!ejecucion_anterior_id) throw pf::ErrorValor("La ejecución actual no tiene una ejecución anterior.");
    }
    Registro anterior = obtener_ejecucion(conexion, ejecucion_anterior_id);
    if (pf::entero_desde_valor(actual["empresa_id"]) != pf::entero_desde_valor(anterior["empresa_id"]))
        throw pf::ErrorValor("Las ejecuciones pertenecen a empresas diferentes.");
    // The ids must grow from previous to current: run 7 against 8 passes, while 8 against 8 or 9
    // against 8 is rejected. Without this the signs of all the deltas, and with them worsened and
    // improved, would be swapped.
    if (pf::entero_desde_valor(anterior["ejecucion_id"]).value_or(0) >=
        pf::entero_desde_valor(actual["ejecucion_id"]).value_or(0))
        throw pf::ErrorValor("La ejecución anterior debe ser previa a la actual.");
    // The current run comes first in this pair, whereas the functions that take the two tables
    // expect the previous one first.
    return {std::move(actual), std::move(anterior)};
}

Tabla cargar_clientes(SQLite::Database& conexion, std::int64_t ejecucion_id) {
    std::string sql = "SELECT ";
    bool primero = true;
    // Only the fixed names of the list are joined into the SQL text; the run id is bound as a
    // parameter. The query asks for no order, so nothing should rely on the row order of the
    // loaded table.
    for (const char* c : COLUMNAS_CLIENTE) {
        sql += (primero ? "" : ", ") + std::string(c);
        primero = false;
    }
    sql += " FROM resultado_cliente WHERE ejecucion_id = ?";
    return pf::leer_consulta(conexion, sql, {Valor{ejecucion_id}});
}

Tabla prefijar(const Tabla& tabla, const std::string& prefijo) {
    Tabla r = tabla.copia();
    // The new names are collected first and applied in one call, so the list of names is not
    // altered while it is being walked. The key keeps its name because the join needs it equal on
    // both sides.
    std::vector<std::pair<std::string, std::string>> cambios;
    for (const auto& n : r.nombres())
        if (n != "cliente_id_orbel") cambios.emplace_back(n, prefijo + "_" + n);
    r.renombrar(cambios);
    return r;
}

Tabla comparar_clientes(const Tabla& anteriores, const Tabla& actuales) {
    Tabla a = anteriores.copia();
    // After an outer join, a row whose client is missing on one side has no value in that side's
    // columns. This column is true in each source row, so its absence after the join tells that
    // the client was not in that run, even if its other fields were empty. Once prefixed it is
    // called "anterior__existe", with two underscores.
    a.agregar_columna("_existe", Columna(std::vector<bool>(a.filas(), true)));
    Tabla b = actuales.copia();
    b.agregar_columna("_existe", Columna(std::vector<bool>(b.filas(), true)));
    a = prefijar(a, "anterior");
    b = prefijar(b, "actual");
    // The key must have one type on both sides (an empty run reads it as declared).
    if (a.tipo("cliente_id_orbel") != TipoColumna::entero) a.convertir("cliente_id_orbel", TipoColumna::entero);
    if (b.tipo("cliente_id_orbel") != TipoColumna::entero) b.convertir("cliente_id_orbel", TipoColumna::entero);
    pf::OpcionesUnion op;
    // The states assume one row per client. With a client twice on one side and twice on the
    // other, an unchecked join would yield four rows for it and inflate the counts.
    op.validar = pf::Validacion::uno_a_uno;
    Tabla t = pf::unir(a, b, {"cliente_id_orbel"}, pf::Union::externa, op);
    const std::size_t n = t.filas();

    std::vector<bool> existe_anterior(n), existe_actual(n);
    const auto ea = t.booleanos("anterior__existe");
    const auto eb = t.booleanos("actual__existe");
    for (std::size_t i = 0; i < n; ++i) {
        // A missing flag becomes false here, so the final columns hold plain true or false and the
        // later filters need no third case.
        existe_anterior[i] = ea.valido(i) && ea[i];
        existe_actual[i] = eb.valido(i) && eb[i];
    }
    t.eliminar_columnas({"anterior__existe", "actual__existe"});
    t.agregar_columna("existe_anterior", Columna(existe_anterior));
    t.agregar_columna("existe_actual", Columna(existe_actual));
    t.agregar_columna("delta_score", diferencia(t, "score_orbel"));
    t.agregar_columna("delta_ranking", diferencia(t, "ranking_prioridad_comercial"));
    t.agregar_columna("delta_referencia_economica", diferencia(t, "referencia_economica_principal"));
    t.agregar_columna("cambio_motor_prioridad", cambio_texto(t, "motor_prioridad"));
    t.agregar_columna("cambio_clase_prioridad", cambio_texto(t, "clase_prioridad"));

    // These references are taken after the last column added above and are not used once the state
    // and reason columns are added below.
    const Columna& orden_a = t.columna("anterior_orden_prioridad");
    const Columna& orden_b = t.columna("actual_orden_prioridad");
    const Columna& score_a = t.columna("anterior_score_orbel");
    const Columna& score_b = t.columna("actual_score_orbel");
    const Columna& motor_a = t.columna("anterior_motor_prioridad");
    const Columna& motor_b = t.columna("actual_motor_prioridad");
    const Columna& clase_a = t.columna("anterior_clase_prioridad");
    const Columna& clase_b = t.columna("actual_clase_prioridad");
    std::vector<std::string> estados(n), motivos(n);
    for (std::size_t i = 0; i < n; ++i) {
        std::string& estado = estados[i];
        std::string& motivo = motivos[i];
        // Presence is settled before anything else because a client found in one run only has no
        // pair of levels or scores to compare. From here on, rows that reach the next checks exist
        // in both runs.
        if (existe_actual[i] && !existe_anterior[i]) {
            estado = NUEVA_PRIORIDAD;
            motivo = "El cliente no tenía prioridad Orbel en la ejecución anterior y ahora sí.";
            continue;
        }
        if (existe_anterior[i] && !existe_actual[i]) {
            estado = YA_NO_APARECE;
            motivo =
                "El cliente tenía prioridad Orbel en la ejecución anterior y ya no aparece en la actual. "
                "No se asume automáticamente que esté resuelto.";
            continue;
        }
        // A different level closes the case whatever the score does: from level 3 to level 1 is
        // EMPEORO even if the score fell. When either level is missing the row goes on to the
        // score, the same as when the levels are equal.
        const auto oa = numero_celda(orden_a, i), ob = numero_celda(orden_b, i);
        if (oa && ob && *oa != *ob) {
            const bool peor = *ob < *oa;
            estado = peor ? EMPEORO : MEJORO;
            motivo = std::string(peor ? "La prioridad comercial empeoró: pasó de nivel "
                                      : "La prioridad comercial mejoró: pasó de nivel ") +
                     std::to_string(pf::truncar_a_entero(*oa)) + " a nivel " +
                     std::to_string(pf::truncar_a_entero(*ob)) + ".";
            continue;
        }
        const auto sa = numero_celda(score_a, i), sb = numero_celda(score_b, i);
        if (!sa || !sb) {
            estado = CONTINUA_ESTABLE;
            motivo = "El cliente continúa como prioridad, pero no existe Score comparable en ambas ejecuciones.";
            continue;
        }
        // A higher score counts as worse. From 50.00 to 50.50 the difference 0.50 exceeds the 0.01
        // tolerance and gives EMPEORO, with "(+0.50)" in the reason; from 50.000 to 50.005 the
        // client stays CONTINUA ESTABLE.
        const double d = *sb - *sa;
        if (d > TOLERANCIA_SCORE) estado = EMPEORO;
        else if (d < -TOLERANCIA_SCORE) estado = MEJORO;
        else estado = CONTINUA_ESTABLE;
        if (std::fabs(d) <= TOLERANCIA_SCORE) {
            // Two missing values are equal; a missing value differs from every text.
            const bool cambio_senal = texto_celda(motor_a, i) != texto_celda(motor_b, i) ||
                                      texto_celda(clase_a, i) != texto_celda(clase_b, i);
            motivo = cambio_senal ? "Mantiene el mismo nivel de prioridad, aunque cambió el tipo de señal principal."
                                  : "Mantiene la misma prioridad comercial y el Score no cambió de forma relevante.";
        } else {
            motivo =
                "El Score Orbel cambió de " + pf::fijo(*sa, 2) + " a " + pf::fijo(*sb, 2) + " (" + con_signo(d) + ").";
        }
    }
    t.agregar_columna("estado_cambio_cliente", Columna(std::move(estados)));
    t.agregar_columna("motivo_cambio_cliente", Columna(std::move(motivos)));
    return t;
}

Tabla construir_resumen_estados(const Tabla& comparacion) {
    const auto g = comparacion.agrupar({"estado_cambio_cliente"}, true);
    Tabla r = g.agregar({pf::contar_distintos("cliente_id_orbel").como("clientes"),
                         pf::mediana("delta_score").como("delta_score_mediana"),
                         pf::maximo("delta_score").como("delta_score_max")});
    // Fixes the type of this column as real, whatever type the aggregation produced, so readers of
    // the summary find the same type each time.
    if (r.tipo("delta_score_max") != TipoColumna::real) r.convertir("delta_score_max", TipoColumna::real);
    // A temporary numeric column carries the wanted order, since sorting by the state text would
    // be alphabetical. It is dropped before the table is returned.
    std::vector<std::int64_t> pos(r.filas());
    const auto estados = r.textos("estado_cambio_cliente");
    for (std::size_t i = 0; i < r.filas(); ++i) pos[i] = estados.valido(i) ? posicion_estado(estados[i]) : 99;
    r.agregar_columna("_posicion", Columna(std::move(pos)));
    r.ordenar({pf::asc("_posicion")});
    r.eliminar_columnas({"_posicion"});
    return r;
}

Tabla construir_resumen_transiciones(const Tabla& comparacion) {
    const Tabla ambos = comparacion.filtrar(comparacion.booleanos("existe_anterior").igual(true) &&
                                            comparacion.booleanos("existe_actual").igual(true));
    // With no client in both runs the result is a table without columns, so callers have to check
    // the row count before naming a column.
    if (ambos.filas() == 0) return Tabla{};
    const auto g = ambos.agrupar({"anterior_motor_prioridad", "actual_motor_prioridad", "estado_cambio_cliente"}, true);
    Tabla r = g.agregar({pf::contar_distintos("cliente_id_orbel").como("clientes")});
    r.ordenar({pf::desc("clientes")});
    return r;
}

// Recounts the result from the finished table instead of trusting the classification loop. For
// example, 100 previous and 110 current clients with 90 in both must give a union of 120: 20 new,
// 10 gone and 90 spread over improved, worsened and stable.
ValidacionComparacion construir_validacion(const Tabla& comparacion, const Tabla& anteriores, const Tabla& actuales) {
    ValidacionComparacion v;
    v.clientes_anterior = static_cast<std::int64_t>(anteriores.filas());
    v.clientes_actual = static_cast<std::int64_t>(actuales.filas());
    v.union_clientes = static_cast<std::int64_t>(comparacion.filas());
    if (comparacion.tiene_columna("existe_anterior"))
        v.continuos = static_cast<std::int64_t>(
            (comparacion.booleanos("existe_anterior").igual(true) && comparacion.booleanos("existe_actual").igual(true))
                .contar());
    if (comparacion.tiene_columna("estado_cambio_cliente")) {
        const auto e = comparacion.textos("estado_cambio_cliente");
        v.nuevas_prioridades = static_cast<std::int64_t>(e.igual(std::string(NUEVA_PRIORIDAD)).contar());
        v.mejoraron = static_cast<std::int64_t>(e.igual(std::string(MEJORO)).contar());
        v.empeoraron = static_cast<std::int64_t>(e.igual(std::string(EMPEORO)).contar());
        v.estables = static_cast<std::int64_t>(e.igual(std::string(CONTINUA_ESTABLE)).contar());
        v.ya_no_aparecen = static_cast<std::int64_t>(e.igual(std::string(YA_NO_APARECE)).contar());
    }
    v.duplicados_anterior = duplicados(anteriores);
    v.duplicados_actual = duplicados(actuales);
    // Holds only if each row carries one of the five states. If the state column is absent the
    // five counts stay at 0, so it is true just for an empty table.
    v.todas_clasificadas =
        v.union_clientes == v.nuevas_prioridades + v.mejoraron + v.empeoraron + v.estables + v.ya_no_aparecen;
    return v;
}

ResultadoComparacion ejecutar_comparacion_clientes(std::optional<std::int64_t> ejecucion_actual_id,
                                                   std::optional<std::int64_t> ejecucion_anterior_id) {
    ResultadoComparacion r;
    // The lambda returns the tables as (previous, current), the order comparar_clientes takes.
    // Both are fully loaded before it ends, so the comparison itself needs no connection.
    auto [anteriores, actuales] = core::sqlite_context::conexion_cerrada(conectar(), [&](SQLite::Database& con) {
        auto [actual, anterior] = resolver_ejecuciones(con, ejecucion_actual_id, ejecucion_anterior_id);
        r.ejecucion_actual = std::move(actual);
        r.ejecucion_anterior = std::move(anterior);
        Tabla a = cargar_clientes(con, *pf::entero_desde_valor(r.ejecucion_anterior["ejecucion_id"]));
        Tabla b = cargar_clientes(con, *pf::entero_desde_valor(r.ejecucion_actual["ejecucion_id"]));
        return std::pair<Tabla, Tabla>(std::move(a), std::move(b));
    });
    r.comparacion = comparar_clientes(anteriores, actuales);
    r.resumen_estados = construir_resumen_estados(r.comparacion);
    r.resumen_transiciones = construir_resumen_transiciones(r.comparacion);
    r.validacion = construir_validacion(r.comparacion, anteriores, actuales);
    return r;
}

void mostrar_resultado(const ResultadoComparacion& r) {
    using pf::imprimir;
    const std::string linea(100, '=');
    auto titulo = [&](const std::string& t) {
        imprimir();
        imprimir(linea);
        imprimir(t);
        imprimir(linea);
    };
    titulo("ORBEL COMERCIAL - COMPARACIÓN DE CLIENTES ENTRE EJECUCIONES");
    imprimir("Versión: " + r.version);
    imprimir("Ejecución anterior: " + pf::texto_valor(r.ejecucion_anterior["ejecucion_id"]) + " | corte " +
             pf::texto_valor(r.ejecucion_anterior["fecha_corte_datos"]));
    imprimir("Ejecución actual: " + pf::texto_valor(r.ejecucion_actual["ejecucion_id"]) + " | corte " +
             pf::texto_valor(r.ejecucion_actual["fecha_corte_datos"]));
    imprimir();
    imprimir("Regla: primero se compara el nivel de prioridad comercial;");
    imprimir("solo si el nivel se mantiene, decide el Score Orbel;");
    imprimir("el ranking comercial es contexto y nunca decide si el cliente mejoró o empeoró.");
    const auto& v = r.validacion;
    titulo("VALIDACIÓN");
    const std::pair<const char*, std::int64_t> cuentas[] = {
        {"clientes_anterior", v.clientes_anterior},
        {"clientes_actual", v.clientes_actual},
        {"union_clientes", v.union_clientes},
        {"continuos", v.continuos},
        {"nuevas_prioridades", v.nuevas_prioridades},
        {"mejoraron", v.mejoraron},
        {"empeoraron", v.empeoraron},
        {"estables", v.estables},
        {"ya_no_aparecen", v.ya_no_aparecen},
        {"duplicados_anterior", v.duplicados_anterior},
        {"duplicados_actual", v.duplicados_actual},
    };
    for (const auto& [k, n] : cuentas) imprimir(std::string(k) + ": " + std::to_string(n));
    imprimir(std::string("todas_clasificadas: ") + (v.todas_clasificadas ? "True" : "False"));
    namespace rd = core::motores::recuperar::detalle;
    titulo("RESUMEN POR ESTADO");
    rd::imprimir_tabla(r.resumen_estados, r.resumen_estados.nombres(), r.resumen_estados.filas());
    titulo("TRANSICIONES DE MOTOR");
    if (r.resumen_transiciones.filas() == 0) imprimir("Sin transiciones.");
    else rd::imprimir_tabla(r.resumen_transiciones, r.resumen_transiciones.nombres(), r.resumen_transiciones.filas());
    titulo("CLIENTES CON CAMBIO");
    // Every state except CONTINUA ESTABLE counts as a change, so new and vanished clients are
    // listed along with those that improved or worsened.
    const Tabla cambios =
        r.comparacion.filtrar(r.comparacion.textos("estado_cambio_cliente").distinto(std::string(CONTINUA_ESTABLE)));
    if (cambios.filas() == 0) {
        imprimir("No existen cambios entre estas ejecuciones.");
    } else {
        // The summaries pass their own row count as the last argument, while this list passes a
        // fixed 60.
        rd::imprimir_tabla(
            cambios,
            {"cliente_id_orbel", "estado_cambio_cliente", "anterior_orden_prioridad", "actual_orden_prioridad",
             "anterior_score_orbel", "actual_score_orbel", "delta_score", "anterior_ranking_prioridad_comercial",
             "actual_ranking_prioridad_comercial", "delta_ranking", "anterior_motor_prioridad",
             "actual_motor_prioridad", "anterior_clase_prioridad", "actual_clase_prioridad", "motivo_cambio_cliente"},
            60);
    }
    // Missing ids also weigh here, since duplicados counts the second and later ones as
    // repetitions.
    const bool correcta = v.duplicados_anterior == 0 && v.duplicados_actual == 0 && v.todas_clasificadas;
    imprimir();
    imprimir(std::string("COMPARACIÓN DE CLIENTES CORRECTA: ") + (correcta ? "True" : "False"));
}

}  // namespace core::comparar_clientes_orbel

/*
 * Builds the in-memory model of one stored run by reading the run record and its client rows from
 * SQLite, then deriving the other parts from those two. obtener_dashboard_orbel drives the
 * sequence: run, clients, comparison with the previous run, then the summaries, distributions,
 * filter values and validation. The client table is the shared input, and anexar_cambios has to
 * extend it first, because the summary of changes and the filter values read
 * estado_cambio_cliente. The builders take their tables by const reference and return new values,
 * so they share no mutable state. Cells that do not read as numbers are counted as 0 in sums and
 * skipped in score statistics.
 */
#include "core/servicios/tablero/dashboard_orbel.hpp"

#include <SQLiteCpp/Statement.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

#include "core/servicios/evolucion/comparar_clientes_orbel.hpp"
#include "core/almacen/database.hpp"
#include "core/plataforma/errores.hpp"
#include "core/plataforma/formato.hpp"
#include "core/plataforma/texto.hpp"
#include "core/servicios/reglas/clientes_gestionables.hpp"
#include "core/servicios/tablero/sin_ejecucion.hpp"
#include "core/almacen/lectura_registros.hpp"
#include "core/almacen/sqlite_context.hpp"

namespace core::servicios::dashboard_orbel {

namespace pf = core::plataforma;
namespace lr = core::servicios::lectura_registros;
namespace cc = core::comparar_clientes_orbel;
using pf::TipoColumna;

namespace {

// The inner join on clientes drops a result whose client row is absent, while the left join on
// productos keeps clients without a main product. COALESCE prefers the catalogue name and falls
// back to the one stored with the result. The ORDER BY matters beyond display:
// construir_validacion compares each ranking with its row position. The single parameter is the
// run id.
constexpr const char* SQL_CLIENTES = R"SQL(
SELECT r.resultado_id, r.ejecucion_id, r.cliente_id_orbel,
       c.id_cliente_origen, c.razon_social AS cliente, c.vendedor, c.canal, c.segmento, c.zona, c.estado,
       c.ciudad, c.sucursal_cliente, c.fecha_primera_compra, c.fecha_ultima_compra, c.activo AS cliente_activo,
       r.ranking_prioridad_comercial, r.nivel_prioridad, r.motor_prioridad, r.clase_prioridad, r.orden_prioridad,
       r.score_orbel, r.puntos_impacto, r.puntos_confianza, r.puntos_urgencia, r.puntos_accionabilidad,
       r.motor_ganador_matematico, r.score_ganador_matematico, r.cambio_por_regla_negocio,
       r.diferencia_score_vs_ganador_matematico, r.confianza_prioridad, r.urgencia_prioridad, r.senal_prioridad,
       r.accion_prioridad, r.accion_prioridad_original, r.accion_combinada_proteger_anticipar,
       r.producto_principal_id, COALESCE(p.producto, r.producto_principal) AS producto_principal,
       p.sku_origen AS sku_principal, p.marca AS marca_principal, p.categoria AS categoria_principal,
       p.familia AS familia_producto_principal, r.fecha_objetivo, r.dias_objetivo,
       r.referencia_economica_principal, r.tipo_referencia_economica_principal, r.referencia_economica_disponible,
       r.es_alto_impacto, r.numero_motores, r.motores, r.motores_secundarios, r.senales_secundarias,
       r.scores_por_motor, r.motivo_prioridad, r.score_es_probabilidad, r.referencias_entre_motores_sumadas,
       r.venta_90d, r.venta_90d_impuestos, r.venta_habitual, r.variacion_venta_pct, r.margen_actual,
       r.margen_habitual, r.ultima_compra, r.ciclo_habitual, r.dias_sin_compra, r.dias_atraso, r.regularidad,
       r.estado_cliente, r.sku_activos, r.sku_abandonados, r.sku_volumen_bajo, r.oportunidades_cross_sell,
       r.fecha_proxima_compra, r.valor_compra_habitual
FROM resultado_cliente r
JOIN clientes c ON c.cliente_id_orbel = r.cliente_id_orbel
LEFT JOIN productos p ON p.producto_id_orbel = r.producto_principal_id
WHERE r.ejecucion_id = ? AND CLIENTE_GESTIONABLE(c.razon_social) = 1
ORDER BY r.ranking_prioridad_comercial
)SQL";

// The full set kept from a comparison. anexar_cambios attaches eight of these to the clients; the
// anterior_ and actual_ pairs stay only in the separate table of changes.
const std::vector<std::string> COLUMNAS_CAMBIOS = {
    "cliente_id_orbel",
    "estado_cambio_cliente",
    "delta_score",
    "delta_ranking",
    "delta_referencia_economica",
    "cambio_motor_prioridad",
    "cambio_clase_prioridad",
    "anterior_motor_prioridad",
    "actual_motor_prioridad",
    "anterior_clase_prioridad",
    "actual_clase_prioridad",
    "anterior_orden_prioridad",
    "actual_orden_prioridad",
    "anterior_score_orbel",
    "actual_score_orbel",
    "motivo_cambio_cliente",
};

// Marks statistics that have no scores behind them, so they cannot be mistaken for a real score of
// 0.
const double NaN = std::numeric_limits<double>::quiet_NaN();

// Returns an empty optional when the cell has no numeric reading, which lets each caller decide
// between counting it as 0 and skipping it.
std::optional<double> numero(const Columna& c, std::size_t i) { return cc::numero(c.valor(i)); }

// Sum of a column read as numbers, missing counting 0.
std::int64_t suma_entera(const Tabla& t, const std::string& nombre) {
    double s = 0;
    const Columna& c = t.columna(nombre);
    for (std::size_t i = 0; i < t.filas(); ++i) s += numero(c, i).value_or(0.0);
    // The cast drops any fraction, so the result is exact for 0/1 flags: cells 1, missing, 1 give
    // 2.
    return static_cast<std::int64_t>(s);
}

std::int64_t cuenta_igual(const Tabla& t, const std::string& nombre, double valor) {
    std::int64_t n = 0;
    const Columna& c = t.columna(nombre);
    // Comparing an empty optional with a number is false, so missing cells are not counted, even
    // when valor is 0.
    for (std::size_t i = 0; i < t.filas(); ++i)
        if (numero(c, i) == valor) ++n;
    return n;
}

// A column as reals (numbers and numeric texts; the rest missing).
Columna como_reales(const Columna& c) {
    // Every position starts empty, so a cell without a numeric reading stays missing and the row
    // count is unchanged.
    std::vector<std::optional<double>> v(c.size());
    for (std::size_t i = 0; i < c.size(); ++i) v[i] = numero(c, i);
    return Columna(v);
}

}  // namespace

namespace {

// Why the company has no run: every load whose analysis ended finding no real
// sale, when all its loads did; nothing analysed yet otherwise.
SinEjecucion sin_ejecucion(SQLite::Database& con, std::int64_t empresa_id) {
    // Checked first because preparing a statement against a table that does not exist throws,
    // which would hide the real reason.
    if (!lr::tabla_existe(con, "analisis_cargas")) return SinEjecucion(MotivoSinEjecucion::sin_analisis);
    // An aggregate without GROUP BY always yields one row, so the step result needs no test. Over
    // zero rows SUM is NULL, hence the COALESCE. A load with a NULL state counts in the first
    // column but adds nothing to the second.
    SQLite::Statement s(con,
                        "SELECT COUNT(*), COALESCE(SUM(estado_analisis='SIN_DATOS'),0) FROM analisis_cargas "
                        "WHERE empresa_id=?");
    s.bind(1, static_cast<int64_t>(empresa_id));
    s.executeStep();
    const std::int64_t cargas = s.getColumn(0).getInt64();
    // Without the first condition a company with no loads would match as 0 == 0. With three loads
    // of which two are SIN_DATOS, 3 and 2 differ and the reason stays sin_analisis.
    if (cargas > 0 && s.getColumn(1).getInt64() == cargas)
        return SinEjecucion(MotivoSinEjecucion::cargas_sin_ventas, cargas);
    return SinEjecucion(MotivoSinEjecucion::sin_analisis);
}

}  // namespace

SQLite::Database conectar() {
    return core::sqlite_context::abrir_lector_existente(
        core::database::DB_PATH(), "No existe base de datos: ", core::sqlite_context::ESPERA_LECTOR_PANTALLA_MS,
        /*query_only=*/true);
}

Registro obtener_ejecucion(SQLite::Database& conexion, std::int64_t empresa_id,
                           std::optional<std::int64_t> ejecucion_id) {
    // Both forms filter by company, so a run id that belongs to another company is treated as not
    // found. Without an id, the highest run id of the company is taken.
    SQLite::Statement st(conexion, ejecucion_id
                                       ? "SELECT * FROM ejecuciones_orbel WHERE ejecucion_id = ? AND empresa_id = ?"
                                       : "SELECT * FROM ejecuciones_orbel WHERE empresa_id = ? "
                                         "ORDER BY ejecucion_id DESC LIMIT 1");
    // The parameter order differs between the two queries: the company is the second parameter
    // when a run id is given and the first otherwise. Keep these binds in step with the SQL above.
    if (ejecucion_id) {
        st.bind(1, static_cast<int64_t>(*ejecucion_id));
        st.bind(2, static_cast<int64_t>(empresa_id));
    } else {
        st.bind(1, static_cast<int64_t>(empresa_id));
    }
    // Only a request for the latest run gets the more specific reason; an explicit id that finds
    // nothing says nothing about the state of the company's loads.
    if (!st.executeStep()) {
        if (ejecucion_id) throw pf::ErrorEjecucion("No existe una ejecución Orbel para la empresa solicitada.");
        throw sin_ejecucion(conexion, empresa_id);
    }
    return lr::fila(st);
}

Tabla cargar_clientes_priorizados(SQLite::Database& conexion, std::int64_t ejecucion_id) {
    // Must come before the query: SQLite resolves function names when it prepares a statement, and
    // SQL_CLIENTES calls CLIENTE_GESTIONABLE. The registration belongs to this connection, so it
    // is done here for whichever one is passed in.
    clientes_gestionables::registrar_funcion_sql(conexion);
    return pf::leer_consulta(conexion, SQL_CLIENTES, {Valor{ejecucion_id}},
                             {{"producto_principal", TipoColumna::texto}, {"score_orbel", TipoColumna::real}});
}

Tabla cargar_cambios(const Registro& ejecucion) {
    const auto anterior = pf::entero_desde_valor(ejecucion["ejecucion_anterior_id"]);
    // A previous id that is present but cannot be read as an integer takes the same path as a
    // missing one.
    if (pf::es_nulo(ejecucion["ejecucion_anterior_id"]) || !anterior) {
        // Zero rows, but typed columns, so readers of the table still find its main fields. It has
        // no delta_referencia_economica, which anexar_cambios would select; that works because
        // anexar_cambios returns early on a table without rows.
        Tabla t;
        t.agregar_columna("cliente_id_orbel", Columna(TipoColumna::entero, 0));
        t.agregar_columna("estado_cambio_cliente", Columna(TipoColumna::texto, 0));
        t.agregar_columna("delta_score", Columna(TipoColumna::real, 0));
        t.agregar_columna("delta_ranking", Columna(TipoColumna::real, 0));
        t.agregar_columna("cambio_motor_prioridad", Columna(TipoColumna::booleano, 0));
        t.agregar_columna("cambio_clase_prioridad", Columna(TipoColumna::booleano, 0));
        t.agregar_columna("motivo_cambio_cliente", Columna(TipoColumna::texto, 0));
        return t;
    }
    const auto id = pf::entero_desde_valor(ejecucion["ejecucion_id"]);
    // The comparison is given the two run ids, current first and previous second, and no
    // connection. Its result is then narrowed to the fixed column list.
    auto r = cc::ejecutar_comparacion_clientes(id, *anterior);
    return r.comparacion.seleccionar(COLUMNAS_CAMBIOS);
}

Tabla anexar_cambios(const Tabla& clientes, const Tabla& cambios, bool tiene_historico) {
    const std::size_t n = clientes.filas();
    // With nothing to join, the columns are built directly with n rows each. This path adds four
    // columns, whereas the join below adds seven: delta_referencia_economica,
    // cambio_motor_prioridad and cambio_clase_prioridad exist only after a join, so code that
    // reads them must allow for their absence.
    if (cambios.filas() == 0) {
        Tabla t = clientes.copia();
        // Two situations end here: a previous run exists but the comparison gave no rows, or there
        // is no previous run at all. tiene_historico tells them apart, and only the second gets a
        // fixed reason text below.
        t.agregar_columna("estado_cambio_cliente",
                          Columna(std::vector<std::string>(n, tiene_historico ? SIN_COMPARACION : SIN_HISTORICO)));
        t.agregar_columna("delta_score", Columna(TipoColumna::real, n));
        t.agregar_columna("delta_ranking", Columna(TipoColumna::real, n));
        t.agregar_columna("motivo_cambio_cliente", tiene_historico
                                                       ? Columna(TipoColumna::texto, n)
                                                       : Columna(std::vector<std::string>(n, MOTIVO_SIN_HISTORICO)));
        return t;
    }
    Tabla derecha = cambios.seleccionar({"cliente_id_orbel", "estado_cambio_cliente", "delta_score", "delta_ranking",
                                         "delta_referencia_economica", "cambio_motor_prioridad",
                                         "cambio_clase_prioridad", "motivo_cambio_cliente"});
    Tabla izquierda = clientes.copia();
    // The join key needs one type on both sides. The conversion is applied to the copy, so the
    // caller's table keeps its own type.
    if (izquierda.tipo("cliente_id_orbel") != derecha.tipo("cliente_id_orbel"))
        izquierda.convertir("cliente_id_orbel", derecha.tipo("cliente_id_orbel"));
    pf::OpcionesUnion op;
    // A repeated client on either side would multiply rows and inflate every later count, so the
    // join is made to reject it.
    op.validar = pf::Validacion::uno_a_uno;
    // A left join keeps clients that the comparison does not mention, and leaves out change rows
    // whose client is not in the current table; those remain visible only in cambios.
    Tabla t = pf::unir(izquierda, derecha, {"cliente_id_orbel"}, pf::Union::izquierda, op);
    // Only the state is filled for unmatched clients; their deltas stay missing, so "not compared"
    // is not confused with a change of 0.
    t.rellenar_nulos("estado_cambio_cliente", Valor{std::string(SIN_COMPARACION)});
    return t;
}

ResumenGeneral construir_resumen_general(const Tabla& clientes, const Registro& ejecucion) {
    ResumenGeneral r;
    // An unreadable run id becomes 0, while the previous id stays optional because having none is
    // a normal case.
    r.ejecucion_id = pf::entero_desde_valor(ejecucion["ejecucion_id"]).value_or(0);
    r.ejecucion_anterior_id = pf::entero_desde_valor(ejecucion["ejecucion_anterior_id"]);
    r.fecha_corte = ejecucion["fecha_corte_datos"];
    r.clientes_priorizados = static_cast<std::int64_t>(clientes.filas());
    const Columna& motores = clientes.columna("numero_motores");
    // A missing engine count reads as 0, so the row is not counted; a client needs at least two
    // engines to qualify.
    for (std::size_t i = 0; i < clientes.filas(); ++i)
        if (numero(motores, i).value_or(0) > 1) ++r.clientes_multimotor;
    // Only rows with a score enter the statistics, so the divisor is the number of scores and not
    // of clients: 80, 60 and a missing one average 70.
    std::vector<double> scores;
    const Columna& score = clientes.columna("score_orbel");
    for (std::size_t i = 0; i < clientes.filas(); ++i)
        if (const auto s = numero(score, i)) scores.push_back(*s);
    // The guard is needed because the other branch divides by the number of scores and
    // dereferences max_element, which is invalid on an empty range.
    if (scores.empty()) {
        r.score_promedio = r.score_mediana = r.score_maximo = NaN;
    } else {
        // Compensated summation limits the rounding error that a plain running total gathers over
        // many rows.
        pf::SumaCompensada s;
        for (double x : scores) s.sumar(x);
        r.score_promedio = s.total() / static_cast<double>(scores.size());
        r.score_maximo = *std::max_element(scores.begin(), scores.end());
        r.score_mediana = pf::mediana_de(scores);
    }
    r.prioridad_1 = cuenta_igual(clientes, "orden_prioridad", 1);
    r.prioridad_2 = cuenta_igual(clientes, "orden_prioridad", 2);
    // These three totals equal numbers of clients only as long as the columns hold 0 or 1.
    r.acciones_combinadas = suma_entera(clientes, "accion_combinada_proteger_anticipar");
    r.alto_impacto = suma_entera(clientes, "es_alto_impacto");
    r.con_referencia_economica = suma_entera(clientes, "referencia_economica_disponible");
    return r;
}

ResumenCambios construir_resumen_cambios(const Tabla& clientes) {
    ResumenCambios r;
    const auto estados = clientes.textos("estado_cambio_cliente");
    // Walking the fixed list keeps the order stable and yields an entry even for a state with no
    // clients. A state outside the list is not counted anywhere.
    for (const char* e : ESTADOS_CAMBIO)
        r.emplace_back(e, static_cast<std::int64_t>(estados.igual(std::string(e)).contar()));
    return r;
}

namespace {

// The client table with the score and the summed flags read as numbers.
Tabla base_distribucion(const Tabla& clientes, const std::vector<std::string>& claves,
                        const std::vector<std::string>& sumas) {
    // The id travels with the grouping keys so that the callers can count distinct clients per
    // group. The score and the flags are added separately, after conversion, because median,
    // maximum and sum need numeric columns.
    std::vector<std::string> cols = claves;
    cols.push_back("cliente_id_orbel");
    Tabla t = clientes.seleccionar(cols);
    t.agregar_columna("score_orbel", como_reales(clientes.columna("score_orbel")));
    for (const auto& s : sumas) t.agregar_columna(s, como_reales(clientes.columna(s)));
    return t;
}

}  // namespace

Tabla construir_distribucion_prioridades(const Tabla& clientes) {
    const Tabla t =
        base_distribucion(clientes, {"orden_prioridad", "clase_prioridad", "motor_prioridad"}, {"es_alto_impacto"});
    const auto g = t.agrupar({"orden_prioridad", "clase_prioridad", "motor_prioridad"}, true);
    // Each group is one combination of order, class and engine, so the same order can fill several
    // rows. Distinct ids are counted, so a repeated client adds one to clientes, although its flag
    // would be summed twice.
    Tabla r = g.agregar(
        {pf::contar_distintos("cliente_id_orbel").como("clientes"), pf::mediana("score_orbel").como("score_mediana"),
         pf::maximo("score_orbel").como("score_maximo"), pf::suma("es_alto_impacto").como("alto_impacto")});
    // The flag was summed as a real; it goes back to an integer because it represents a count.
    r.convertir("alto_impacto", TipoColumna::entero);
    r.ordenar({pf::asc("orden_prioridad")});
    return r;
}

Tabla construir_distribucion_motores(const Tabla& clientes) {
    const Tabla t = base_distribucion(clientes, {"motor_prioridad"}, {"accion_combinada_proteger_anticipar"});
    const auto g = t.agrupar({"motor_prioridad"}, true);
    Tabla r =
        g.agregar({pf::contar_distintos("cliente_id_orbel").como("clientes"),
                   pf::mediana("score_orbel").como("score_mediana"), pf::maximo("score_orbel").como("score_maximo"),
                   pf::suma("accion_combinada_proteger_anticipar").como("acciones_combinadas")});
    r.convertir("acciones_combinadas", TipoColumna::entero);
    // Largest engine first; this call sets no order between engines with the same number of
    // clients.
    r.ordenar({pf::desc("clientes")});
    return r;
}

ValidacionDashboard construir_validacion(const Tabla& clientes, const Registro& ejecucion) {
    ValidacionDashboard v;
    // The expected number comes from the run record, while the loaded number is what remains after
    // the joins and the manageable-client filter of the query. The two must describe the same
    // population for the check to pass. An unreadable expected value counts as 0.
    v.esperados_clientes = pf::entero_desde_valor(ejecucion["clientes_con_prioridad"]).value_or(0);
    v.clientes_cargados = static_cast<std::int64_t>(clientes.filas());
    std::set<std::string> vistos;
    const Columna& ids = clientes.columna("cliente_id_orbel");
    const Columna& nombres = clientes.columna("cliente");
    const Columna& score = clientes.columna("score_orbel");
    const Columna& ranking = clientes.columna("ranking_prioridad_comercial");
    for (std::size_t i = 0; i < clientes.filas(); ++i) {
        // insert reports false for an id already seen, so the first appearance is not counted: one
        // id on three rows gives 2 duplicates.
        if (!vistos.insert(pf::texto_valor(ids.valor(i))).second) ++v.duplicados_cliente;
        // Validity is tested before the text is read, and a name made only of blanks counts as
        // missing too.
        if (!nombres.valido(i) || pf::es_blanco(pf::texto_valor(nombres.valor(i)))) ++v.nombres_faltantes;
        if (!score.valido(i)) ++v.score_nulos;
        const auto rk = numero(ranking, i);
        // A missing or fractional ranking is not recorded as a failed check: it throws and ends
        // the whole build. NaN also lands here, since it differs from itself.
        if (!rk || *rk != std::trunc(*rk))
            throw pf::ErrorValor("ranking_prioridad_comercial no es un número entero: " +
                                 pf::texto_valor(ranking.valor(i)));
        // Rankings must run 1, 2, 3 without gaps in row order. With 1, 2, 4 the third row has i =
        // 2, expects 3 and finds 4, so the flag turns false and stays so. A table sorted any other
        // way fails this as well.
        if (static_cast<std::int64_t>(*rk) != static_cast<std::int64_t>(i) + 1) v.ranking_correcto = false;
    }
    v.referencias_sumadas = suma_entera(clientes, "referencias_entre_motores_sumadas");
    v.score_marcado_probabilidad = suma_entera(clientes, "score_es_probabilidad");
    // Both sums must be zero: a single row flagged as adding references between engines, or as
    // presenting its score as a probability, fails the whole result.
    v.servicio_correcto = v.clientes_cargados == v.esperados_clientes && v.duplicados_cliente == 0 &&
                          v.nombres_faltantes == 0 && v.score_nulos == 0 && v.referencias_sumadas == 0 &&
                          v.score_marcado_probabilidad == 0 && v.ranking_correcto;
    return v;
}

std::vector<std::string> valores_filtro(const Columna& serie) {
    std::set<std::string> valores;  // std::string orders UTF-8 by code point
    for (std::size_t i = 0; i < serie.size(); ++i) {
        if (!serie.valido(i)) continue;
        // Trimming comes before the insertion, so "NORTE" and " NORTE " become one entry. Case is
        // left alone, so "Norte" stays a separate value.
        std::string t = pf::recortar(pf::texto_valor(serie.valor(i)));
        if (!t.empty()) valores.insert(std::move(t));
    }
    return {valores.begin(), valores.end()};
}

Filtros construir_filtros(const Tabla& clientes) {
    Filtros f;
    f.vendedores = valores_filtro(clientes.columna("vendedor"));
    f.canales = valores_filtro(clientes.columna("canal"));
    f.segmentos = valores_filtro(clientes.columna("segmento"));
    f.zonas = valores_filtro(clientes.columna("zona"));
    f.estados = valores_filtro(clientes.columna("estado"));
    f.ciudades = valores_filtro(clientes.columna("ciudad"));
    f.motores = valores_filtro(clientes.columna("motor_prioridad"));
    f.clases_prioridad = valores_filtro(clientes.columna("clase_prioridad"));
    // This column is added by anexar_cambios, so the table passed in must already have been
    // through it.
    f.cambios = valores_filtro(clientes.columna("estado_cambio_cliente"));
    // The set removes repeats and sorts numerically: orders 2, 1, 2 become 1, 2. Rows without a
    // numeric order add no entry.
    std::set<std::int64_t> ordenes;
    const Columna& orden = clientes.columna("orden_prioridad");
    for (std::size_t i = 0; i < clientes.filas(); ++i)
        if (const auto o = numero(orden, i)) ordenes.insert(pf::truncar_a_entero(*o));
    f.ordenes_prioridad.assign(ordenes.begin(), ordenes.end());
    return f;
}

ModeloDashboard obtener_dashboard_orbel(std::int64_t empresa_id, std::optional<std::int64_t> ejecucion_id) {
    ModeloDashboard m;
    // The run is read first because its id selects the clients, and both reads share one
    // connection. The lambda stores the run in the model and returns the client table; nothing
    // after it uses this connection.
    Tabla clientes = core::sqlite_context::conexion_cerrada(conectar(), [&](SQLite::Database& con) {
        m.ejecucion = obtener_ejecucion(con, empresa_id, ejecucion_id);
        return cargar_clientes_priorizados(con, pf::entero_desde_valor(m.ejecucion["ejecucion_id"]).value_or(0));
    });
    // Tests only for null, whereas cargar_cambios also requires a readable integer. A previous id
    // that is present but unreadable therefore gives clients marked SIN_COMPARACION, not
    // SIN_HISTORICO.
    const bool tiene_historico = !pf::es_nulo(m.ejecucion["ejecucion_anterior_id"]);
    m.cambios = cargar_cambios(m.ejecucion);
    // From here on the builders use the extended table, not the local one that was loaded.
    m.clientes = anexar_cambios(clientes, m.cambios, tiene_historico);
    m.resumen_general = construir_resumen_general(m.clientes, m.ejecucion);
    m.resumen_cambios = construir_resumen_cambios(m.clientes);
    m.distribucion_prioridades = construir_distribucion_prioridades(m.clientes);
    m.distribucion_motores = construir_distribucion_motores(m.clientes);
    m.filtros = construir_filtros(m.clientes);
    m.validacion = construir_validacion(m.clientes, m.ejecucion);
    return m;
}

}  // namespace core::servicios::dashboard_orbel

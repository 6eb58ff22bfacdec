// The OPERACIÓN model's entry, its load catalogue and the load date range.
#include "core/servicios/resultados/resultados_principal.hpp"

#include <SQLiteCpp/Statement.h>

#include <algorithm>
#include <string>

#include "core/plataforma/errores.hpp"
#include "core/plataforma/fechas.hpp"
#include "core/plataforma/formato.hpp"
#include "core/plataforma/texto.hpp"
#include "core/almacen/lectura_registros.hpp"
#include "core/servicios/reglas/calendario_datos.hpp"
#include "core/servicios/reglas/ciclo_casos_credito.hpp"
#include "core/servicios/reglas/costo_agrupado.hpp"

namespace core::servicios::resultados_principal_v2 {

namespace {

namespace pf = core::plataforma;
namespace lr = core::servicios::lectura_registros;
namespace rp = core::servicios::resultados_periodos;
namespace rv = core::servicios::resultados_v1;
namespace co = core::servicios::cierre_orientativo_v1;

// Kept in alphabetical order because the entry lists the missing tables in this order in its error
// text. `cargas` and `analisis_cargas` are not among them: the load functions below check for
// those two themselves and work without them.
constexpr const char* REQUERIDAS[] = {"clientes",  "ejecuciones_orbel", "oportunidades",
                                      "productos", "seguimiento",       "ventas"};

// Null becomes nothing, so a reader of `EntradaCarga` can tell a column without a value from a
// stored text.
std::optional<std::string> texto_opcional(const Valor& v) {
    if (es_nulo(v)) return std::nullopt;
    return pf::texto_valor(v);
}

// Stands in for `_drivers_negocio_periodo` when the engine's coverage of the period is not
// complete. The dates are filled as far as the period has them, so the screen can still name the
// range. The other figures keep their defaults and must not be read while `disponible` is false.
rp::DriversNegocio drivers_no_disponibles(const rp::Periodo& periodo, const rp::CoberturaPeriodo& cobertura) {
    rp::DriversNegocio d;
    d.disponible = false;
    if (periodo.inicio) d.inicio = pf::texto_iso(*periodo.inicio);
    if (periodo.fin) d.fin = pf::texto_iso(*periodo.fin);
    // The caller passes the worded coverage, so the note here matches the one in
    // `cobertura_periodo`; the fixed sentence covers a coverage that brings no message.
    d.nota = cobertura.mensaje.empty() ? "El periodo no tiene cobertura completa de datos." : cobertura.mensaje;
    return d;
}

}  // namespace

// Built once on the first call and kept for the life of the program, so the reference stays valid;
// the entry copies it into each model. The order here is the order the model carries.
const std::vector<std::pair<std::string, std::string>>& catalogo_periodos() {
    static const std::vector<std::pair<std::string, std::string>> P{{"Mes actual", "MES_ACTUAL"},
                                                                    {"Mes del corte", "MES_CORTE"},
                                                                    {"Mes anterior", "MES_ANTERIOR"},
                                                                    {"Últimos 30 días", "ULTIMOS_30"},
                                                                    {"Trimestre del corte", "TRIMESTRE_CORTE"},
                                                                    {"Año a la fecha", "YTD"},
                                                                    {"Personalizado", "PERSONALIZADO"}};
    return P;
}

// Compares the state after `_norm`. A word that matches none of the cases ends as "RECIBIDA",
// which is how a load without an analysis row, whose state is null, is shown. "ANALIZADA" has a
// second use: `_catalogo_cargas` derives `analizada` from it, so changing that text also changes
// which loads can be compared by default.
std::string estado_visual_carga(const Valor& estado_analisis) {
    const std::string e = rp::_norm(estado_analisis);
    if (e == "COMPLETADO") return "ANALIZADA";
    if (e == "ERROR") return "REQUIERE REINTENTO";
    if (e == "SIN_DATOS") return "SIN DATOS PARA ANALIZAR";
    if (e == "ANALIZANDO" || e == "PROCESANDO" || e == "EN_PROCESO" || e == "PENDIENTE") return "ANALIZANDO";
    return "RECIBIDA";
}

// Reads the newest loads first, an order `elegir_cargas` depends on to take the front entry as the
// current load. The limit also bounds how far back the default comparison and the current load's
// state can be found.
std::vector<EntradaCarga> _catalogo_cargas(SQLite::Database& con, std::int64_t empresa_id, std::int64_t limite) {
    const auto tablas = rp::_tablas(con);
    // A store without the table gives an empty catalogue; the entry then goes on with no current
    // load unless the caller named one.
    if (!tablas.count("cargas")) return {};
    // Both queries return the same column names, so one loop reads either. The LEFT JOIN keeps
    // loads that have no analysis yet, with null analysis columns, and the second query writes
    // those same nulls by hand when the analysis table does not exist.
    const std::string sql = tablas.count("analisis_cargas")
                                ? "SELECT c.carga_id, c.fecha_minima, c.fecha_maxima, "
                                  "a.estado_analisis, a.corte_antes, a.corte_despues, "
                                  "a.fecha_fin FROM cargas c LEFT JOIN analisis_cargas a ON "
                                  "a.empresa_id=c.empresa_id AND "
                                  "a.carga_id=c.carga_id WHERE c.empresa_id=? ORDER BY c.carga_id "
                                  "DESC LIMIT ?"
                                : "SELECT c.carga_id, c.fecha_minima, c.fecha_maxima, NULL AS "
                                  "estado_analisis, NULL AS corte_antes, "
                                  "NULL AS corte_despues, NULL AS fecha_fin FROM cargas c WHERE "
                                  "c.empresa_id=? "
                                  "ORDER BY c.carga_id DESC LIMIT ?";
    SQLite::Statement st(con, sql);
    st.bind(1, static_cast<int64_t>(empresa_id));
    st.bind(2, static_cast<int64_t>(limite));
    std::vector<EntradaCarga> r;
    for (const auto& fila : lr::filas(st)) {
        EntradaCarga e;
        e.carga_id = lr::entero_o_error(fila["carga_id"]);
        e.fecha_minima = texto_opcional(fila["fecha_minima"]);
        e.fecha_maxima = texto_opcional(fila["fecha_maxima"]);
        e.estado_analisis = texto_opcional(fila["estado_analisis"]);
        e.corte_antes = rp::_fecha(fila["corte_antes"]);
        e.corte_despues = rp::_fecha(fila["corte_despues"]);
        e.fecha_fin = texto_opcional(fila["fecha_fin"]);
        e.estado_visual = estado_visual_carga(fila["estado_analisis"]);
        // Only a stored COMPLETADO gets here as true; a load in error, without data or still
        // running is never picked as the default comparison.
        e.analizada = e.estado_visual == "ANALIZADA";
        std::string corte;
        // The label takes the first date that is present, from the cut the analysis left, to the
        // last sale date, to the end of the analysis. An empty text counts as absent and passes
        // the turn to the next column.
        for (const char* campo : {"corte_despues", "fecha_maxima", "fecha_fin"})
            if (presente(fila[campo])) {
                // Ten characters keep the day of a stored timestamp: "2026-03-31 18:20:05" gives
                // "Carga 12 · 2026-03-31". With none of the three dates the label is just "Carga
                // 12".
                corte = rp::_txt(fila[campo]).substr(0, 10);
                break;
            }
        e.etiqueta = "Carga " + std::to_string(e.carga_id) + (corte.empty() ? "" : " · " + corte);
        r.push_back(std::move(e));
    }
    return r;
}

// Tries the sale dates stored with the load first and falls back on the cuts in `analisis`. The
// result holds both dates or neither, so a caller may test either one.
std::pair<std::optional<Fecha>, std::optional<Fecha>> _rango_carga(SQLite::Database& con, std::int64_t empresa_id,
                                                                   std::optional<std::int64_t> carga_id,
                                                                   const Registro& analisis) {
    if (!carga_id) return {};
    if (rp::_tablas(con).count("cargas")) {
        SQLite::Statement st(con,
                             "SELECT fecha_minima, fecha_maxima FROM cargas "
                             "WHERE carga_id=? AND empresa_id=?");
        st.bind(1, static_cast<int64_t>(*carga_id));
        st.bind(2, static_cast<int64_t>(empresa_id));
        if (st.executeStep()) {
            const auto a = rp::_fecha(lr::valor_columna(st.getColumn(0)));
            const auto b = rp::_fecha(lr::valor_columna(st.getColumn(1)));
            // Half a range is not used: if one of the two dates is missing or unreadable, the cuts
            // decide instead. The same happens when the load does not belong to the company, since
            // the query then finds no row.
            if (a && b) return {a, b};
        }
    }
    const auto antes = rp::_fecha(analisis["corte_antes"]);
    const auto despues = rp::_fecha(analisis["corte_despues"]);
    if (!despues) return {};
    // The load's range starts the day after the previous cut: cuts of 2026-03-31 and 2026-04-30
    // give 2026-04-01 to 2026-04-30. Without a previous cut the range is the single day of the new
    // cut.
    return {antes ? *antes + 1 : *despues, despues};
}

// For a catalogue of 12 (analysed), 11 (in error) and 10 (analysed), no arguments give (12, 10).
// Asking to compare 12 with itself also gives 10, because the request is dropped first and then
// replaced by the default. A `carga_id` given by the caller is kept even if the catalogue does not
// hold it.
std::pair<std::optional<std::int64_t>, std::optional<std::int64_t>> elegir_cargas(
    const std::vector<EntradaCarga>& catalogo, std::optional<std::int64_t> carga_id,
    std::optional<std::int64_t> comparar_carga_id) {
    if (!carga_id && !catalogo.empty()) carga_id = catalogo.front().carga_id;
    // Must run after the current load is settled, since it is judged against it, and before the
    // default search, which fills in for a request dropped here.
    comparar_carga_id = comparacion_pedida(carga_id, comparar_carga_id);
    // Tests whether there is a value, not whether it is zero: a 0 asking for no comparison skips
    // the search and is returned as it came.
    if (!comparar_carga_id && carga_id) {
        std::optional<std::int64_t> anterior;
        // Keeps the highest analysed id below the current load, so this search does not rely on
        // the catalogue's order.
        for (const auto& e : catalogo)
            if (e.analizada && e.carga_id < *carga_id && (!anterior || e.carga_id > *anterior)) anterior = e.carga_id;
        comparar_carga_id = anterior;
    }
    return {carga_id, comparar_carga_id};
}

// With current load 12, a request for 10 stays, while 12 or 15 becomes nothing. A request other
// than 0 is also dropped when there is no current load to set it against.
std::optional<std::int64_t> comparacion_pedida(std::optional<std::int64_t> carga_id,
                                               std::optional<std::int64_t> comparar_carga_id) {
    if (!comparar_carga_id || *comparar_carga_id == 0) return comparar_carga_id;
    if (!carga_id || *comparar_carga_id >= *carga_id) return std::nullopt;
    return comparar_carga_id;
}

// Reads nearly everything inside one block that owns the connection, in an order where later steps
// use earlier ones: history, cut, period, loads, management cases, changes, then the summaries
// built on those changes. The monthly goal is computed after the block, from the file path. A
// company without sales still gets a model, with no cut and `sin_ventas` set.
ModeloOperacion analizar_resultados_principal(const OpcionesOperacion& o) {
    ModeloOperacion m;
    const std::filesystem::path ruta = std::filesystem::absolute(rp::_ruta(o.db_path));
    rp::Periodo periodo;
    {
        SQLite::Database con = rp::_conectar(o.db_path);
        const auto tablas = rp::_tablas(con);
        std::string faltan;
        // Collects every missing table before throwing, so one error names them all, as in
        // "clientes, ventas".
        for (const char* t : REQUERIDAS)
            if (!tablas.count(t)) faltan += (faltan.empty() ? "" : ", ") + std::string(t);
        if (!faltan.empty()) throw pf::ErrorEjecucion(PREFIJO_FALTAN_TABLAS + faltan);

        // One pass over the company's lines serves the cut, the loads' totals,
        // the new clients and the reintroduced brands below.
        const auto historial = _leer_historial(con, o.empresa_id);
        // Empty when the company has no sale stored; the steps below take it as an optional or
        // test it first.
        const auto corte = historial.corte;
        if (corte) m.corte = pf::texto_iso(*corte);
        // The screen's opening period is the running month of the data calendar.
        const std::optional<std::string> codigo = o.periodo_codigo && *o.periodo_codigo == rp::PERIODO_EN_CURSO
                                                      ? rp::periodo_en_curso(con, o.empresa_id, corte)
                                                      : o.periodo_codigo;
        periodo = rp::_resolver_periodo(con, o.empresa_id, corte, codigo, o.periodo_inicio, o.periodo_fin);
        m.periodo.codigo = periodo.codigo;
        m.periodo.etiqueta = periodo.etiqueta;
        if (corte) {
            m.periodo.mes = periodo.mes;
            m.periodo.es_mensual = periodo.es_mensual;
        }
        if (periodo.inicio) m.periodo.inicio = pf::texto_iso(*periodo.inicio);
        if (periodo.fin) m.periodo.fin = pf::texto_iso(*periodo.fin);
        // Filled only when the managements run past the sales' end, so an empty value means that
        // both end on `fin`.
        if (periodo.fin && periodo.gestiones_hasta && *periodo.gestiones_hasta > *periodo.fin)
            m.periodo.gestiones_hasta = pf::texto_iso(*periodo.gestiones_hasta);
        if (periodo.gestiones_desde && periodo.inicio && *periodo.gestiones_desde != *periodo.inicio)
            m.periodo.gestiones_desde = pf::texto_iso(*periodo.gestiones_desde);
        if (periodo.inicio && periodo.fin && periodo.ventas_hasta && *periodo.ventas_hasta < *periodo.fin &&
            *periodo.ventas_hasta >= *periodo.inicio)
            m.periodo.ventas_hasta = pf::texto_iso(*periodo.ventas_hasta);
        const auto& inicio = periodo.inicio;
        const auto& fin = periodo.fin;

        m.catalogos.cargas = _catalogo_cargas(con, o.empresa_id);
        std::tie(m.carga_id, m.comparar_carga_id) = elegir_cargas(m.catalogos.cargas, o.carga_id, o.comparar_carga_id);
        m.carga_pedida = o.carga_id;
        // Judged against the resolved load, not the one asked for: with no load named, a requested
        // comparison would otherwise be dropped for lack of a current load.
        m.comparar_pedida = comparacion_pedida(m.carga_id, o.comparar_carga_id);

        // The coverage worded is PANORAMA's (a month cut before its end is
        // partial); the engine's decides what is computed.
        const rp::CoberturaPeriodo motor = rp::_cobertura_periodo(corte, periodo);
        m.cobertura_periodo = rp::cobertura_leida(corte, periodo);
        m.situacion.situacion = rp::_situacion_periodo(con, o.empresa_id, periodo, o.vendedor, &historial.primeras());
        m.situacion.cobertura_datos = m.cobertura_periodo;
        m.situacion.interpretar_cambio = motor.completa;
        // Computed only over a range the engine holds complete; otherwise the result carries the
        // dates and the reason, and no comparison is drawn from partial sales.
        m.drivers_negocio =
            motor.completa ? rp::_drivers_negocio_periodo(con, o.empresa_id, periodo, o.vendedor, &historial.primeras())
                           : drivers_no_disponibles(periodo, m.cobertura_periodo);

        // The period's managements: for the cut's month, those made in it
        // after the cut too (the period question's `gestiones_hasta`).
        const std::optional<Fecha> fin_gestiones = periodo.gestiones_hasta ? periodo.gestiones_hasta : fin;
        const std::optional<Fecha> inicio_gestiones = periodo.gestiones_desde ? periodo.gestiones_desde : inicio;
        const auto bloque = _gestion_modelo(o.empresa_id, inicio_gestiones, fin_gestiones, o.vendedor, o.incidencia,
                                            std::string("TODOS"), o.db_path, corte);
        const auto& casos = bloque.modelo.casos;
        // The person in charge of every load's result, for the period's
        // results and changes: the owner of the episode the load read it in.
        // A result is managed when the client's case was managed before it,
        // in the period or earlier: the cases up to the period's end.
        const ciclo_casos::LectorCasos lector_casos(con, o.empresa_id);
        const ciclo_casos::CreditoPorCarga credito(con, lector_casos);
        // Keeps a pointer to `credito`, which is built on the connection and `lector_casos`. All
        // of them must live as long as this object, which their order of declaration in this block
        // ensures.
        const Responsables responsables(bloque.supervision_actual, bloque.casos_empresa, &credito);

        const bool filtra_incidencia = o.incidencia && *o.incidencia != "TODAS";
        // Without both dates the result keeps its default, unavailable form.
        if (inicio && fin)
            m.resultado_periodo =
                _resultado_comercial_periodo(con, o.empresa_id, *inicio, *fin, bloque.casos_historicos,
                                             filtra_incidencia, &historial, o.vendedor, &responsables);

        // Run with every state, so that its counters and its reading of each case are complete;
        // `mejoro` below depends on that reading, and must therefore come after this call.
        m.cambio_periodo =
            _resultado_cambio_periodo(con, o.empresa_id, inicio, fin, bloque.casos_empresa, o.vendedor, o.incidencia,
                                      std::string("TODOS"), &responsables, fin_gestiones, inicio_gestiones);
        // The management summary counts the impact evaluation's cases of the
        // period, those `resultados impacto` reads for the same days, and a
        // case improved is one OPERACIÓN reads improved: its own result with
        // prior management, the rows listed below.
        const auto mejoro = [&gestionados = m.cambio_periodo.gestionados](const rv::Caso& c) {
            return gestionados.lectura(c) == lectura_gestion::Lectura::mejora;
        };
        // The same `mejoro` is passed to the breakdown by signal and to the evolution below, so
        // the three agree on which cases improved.
        m.gestion = rv::_resumen(casos, mejoro);
        m.resultado_economico = _economia_gestion(m.gestion, _ventas_post_gestion(con, o.empresa_id, casos, fin));
        // Needs the drivers computed above, and goes before the grouping because the groups hold
        // their own copies of the rows: rows enriched later would leave the groups without the
        // client's sale context.
        _enriquecer_detalle_resultados(m.cambio_periodo, &m.drivers_negocio);
        m.cambio_periodo.grupos_detalle = _grupos_detalle_resultados(m.cambio_periodo);
        // A second reading under the state filter, from which only the listed rows are taken. The
        // counters, the groups and the reading by case stay those of the unfiltered run, so
        // choosing a state does not change the totals.
        if (inicio && fin && o.estado_resultado && *o.estado_resultado != "TODOS") {
            auto filtrado = _resultado_cambio_periodo(con, o.empresa_id, inicio, fin, bloque.casos_empresa, o.vendedor,
                                                      o.incidencia, o.estado_resultado, &responsables, fin_gestiones,
                                                      inicio_gestiones);
            _enriquecer_detalle_resultados(filtrado, &m.drivers_negocio);
            m.cambio_periodo.detalle = std::move(filtrado.detalle);
            m.cambio_periodo.detalle_filtrado = true;
            m.cambio_periodo.estado_detalle = *o.estado_resultado;
        }

        // The outlook is read on the calendar the data is on: the clock's on
        // current data; on a past export its cut stands for today. Its age is
        // the clock's days since the cut either way, as DIRECCIÓN counts it, and
        // a past export says it is one rather than grade it fresh.
        const auto calendario = calendario_datos::leer_calendario(con, o.empresa_id);
        const Fecha hoy_datos = calendario.hoy_de_los_datos(corte, lr::hoy());
        m.perspectiva = _perspectiva_proxima(corte, bloque.supervision_actual, bloque.oportunidades_actuales,
                                             o.vendedor, bloque.abiertos_sin_fila, hoy_datos);
        // Margin and price signals are read from the sales' cost: where the
        // sales carry none, that front's zeros stand on nothing.
        if (historial.costos().cobertura() == costo_agrupado::Cobertura::ninguna)
            for (auto& f : m.perspectiva.frentes)
                if (f.codigo == "RIESGO" && f.oportunidades == 0) f.sin_valor = costo_agrupado::RAZON_SIN_COSTO;
        if (m.perspectiva.disponible && corte && calendario.ultima_venta_cargada(lr::hoy()) &&
            !calendario.al_dia(lr::hoy())) {
            // Replaces what the outlook worked out, since there the cut stood for today. A cut of
            // 2024-12-31 read on 2025-03-01 gives 60 days; a clock set before the cut gives 0
            // rather than a negative count.
            m.perspectiva.dias_sin_carga = std::max<std::int64_t>(0, lr::hoy() - *corte);
            m.perspectiva.vigencia = VIGENCIA_EXPORTACION_PASADA;
        }
        m.resultados_carga = _impacto_carga(con, o.empresa_id, m.carga_id, bloque.casos_historicos, &historial);
        // With no comparison found, or with 0 asking for none, `comparacion_carga` keeps its
        // default unavailable form.
        if (m.comparar_carga_id && *m.comparar_carga_id != 0)
            m.comparacion_carga =
                _impacto_carga(con, o.empresa_id, m.comparar_carga_id, bloque.casos_historicos, &historial);
        m.evolucion_cargas = _evolucion_cargas(con, o.empresa_id, LIMITE_EVOLUCION_CARGAS, &historial);

        m.incidencias = rv::_por_incidencia(casos, mejoro);
        m.casos = casos;
        m.evolucion_gestion = rv::_evolucion(casos, mejoro);
        m.catalogos.gestion = bloque.modelo.catalogos;
        // Every seller in charge of a result with prior management in the
        // period is offered too: a load closes the case its sale recovered.
        {
            auto& vendedores = m.catalogos.gestion.vendedores;
            for (auto& v : responsables.con_gestion(_evolucion_periodo(con, o.empresa_id, inicio, fin)))
                if (std::find(vendedores.begin(), vendedores.end(), v) == vendedores.end())
                    vendedores.push_back(std::move(v));
            // Orders by the folded text; names that fold alike keep the order they had.
            std::stable_sort(vendedores.begin(), vendedores.end(),
                             [](const std::string& a, const std::string& b) { return pf::plegar(a) < pf::plegar(b); });
        }

        // The answer for periods that are not a month; the monthly branch after the block
        // overwrites it whole.
        m.objetivo_mensual.disponible = false;
        m.objetivo_mensual.nota = NOTA_META_NO_MENSUAL;
        if (periodo.es_mensual && periodo.mes) {
            // Only marks the form here. The close itself is filled in once the connection is
            // closed, and the type is what triggers that step.
            m.direccion.tipo = "MENSUAL";
            m.direccion.nota = NOTA_DIRECCION_MENSUAL;
        } else if (periodo.codigo == "YTD") {
            // Only the year to date shows the orientative annual close.
            m.direccion =
                Direccion{.tipo = "ANUAL",
                          .cierre_orientativo = co::calcular_cierre_orientativo(
                              con, o.empresa_id, corte ? Valor{pf::texto_iso(*corte)} : Valor{}, &historial.meses()),
                          .nota = NOTA_DIRECCION_ANUAL};
        } else {
            m.direccion = Direccion{.tipo = "PERIODO",
                                    .cierre_orientativo = CierreNoDisponible{NOTA_CIERRE_OTRO_PERIODO},
                                    .nota = std::nullopt};
        }
    }  // the connection closes here, on success and on failure

    // `calcular_cierre_mensual` takes the file path instead of the open connection, so it runs
    // after the block has released its own.
    if (m.direccion.tipo == "MENSUAL") {
        m.objetivo_mensual = co::calcular_cierre_mensual(ruta, o.empresa_id, periodo.mes, o.vendedor);
        // A month with no sale loaded keeps its goal and draws nothing from
        // its sales: no progress, shortfall, rhythm or close.
        if (m.objetivo_mensual.disponible && m.corte && m.cobertura_periodo.sin_datos) {
            auto& c = m.objetivo_mensual;
            // Cleared rather than left at zero, so that a month without loaded sales does not read
            // as one with no progress against its goal.
            c.venta = c.avance_pct = c.faltante = c.excedente = c.ritmo_necesario = c.cierre = std::nullopt;
            c.clientes_nuevos = std::nullopt;
            c.cumplimiento = std::nullopt;
            c.nota = NOTA_META_SIN_VENTAS;
        }
        // Copied after the clearing above, so the goal and the direction show the same figures;
        // copying earlier would leave the uncleared ones in the direction.
        m.direccion.cierre_orientativo = m.objetivo_mensual;
    }
    m.catalogos.periodos = catalogo_periodos();
    // Looks only in the catalogue just read, so a requested load that is older than its limit, or
    // of another company, leaves the state empty.
    for (const auto& e : m.catalogos.cargas)
        if (m.carga_id && e.carga_id == *m.carga_id) {
            m.estado_carga_actual = e;
            break;
        }
    m.filtros_vendedor = o.vendedor;
    m.filtros_incidencia = o.incidencia;
    m.filtros_estado = o.estado_resultado;
    // The other filters go back as they were asked; this one is the code the period resolved to,
    // which can differ from the request.
    m.filtros_periodo = periodo.codigo;
    m.sin_ventas = !m.corte;
    return m;
}

}  // namespace core::servicios::resultados_principal_v2

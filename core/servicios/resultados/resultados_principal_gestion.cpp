// The management block of the model: one historical evaluation of assisted
// management, the period's activity derived from it, what the managed
// clients bought after their first real management, and the economics.
#include <SQLiteCpp/Statement.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <string>

#include "core/plataforma/fechas.hpp"
#include "core/plataforma/formato.hpp"
#include "core/servicios/equipo/equipo_gerencial.hpp"
#include "core/almacen/lectura_registros.hpp"
#include "core/servicios/reglas/ciclo_casos_credito.hpp"
#include "core/servicios/reglas/costo_agrupado.hpp"
#include "core/servicios/resultados/resultados_principal.hpp"

namespace core::servicios::resultados_principal_v2 {

namespace {

namespace pf = core::plataforma;
namespace lr = core::servicios::lectura_registros;
namespace rp = core::servicios::resultados_periodos;
namespace rv = core::servicios::resultados_v1;

// The first real management's day in the sales' calendar: the period it
// belongs to and the sales that follow it.
std::optional<Fecha> fecha_primera_gestion(const rv::Caso& c) { return rp::_fecha(Valor{c.resultado_v2.dia()}); }

}  // namespace

// Both ends count and 90 is the floor: 1 to 31 January is 31 days and gives 90, while 1 January to
// 30 June 2023 gives 181. A missing bound or an inverted period also ends at 90.
std::int64_t dias_resumen_gestion(const std::optional<Fecha>& inicio, const std::optional<Fecha>& fin) {
    std::int64_t dias = 90;
    if (inicio && fin) dias = std::max<std::int64_t>(1, (*fin - *inicio) + 1);
    return std::max<std::int64_t>(90, dias);
}

// Both ends are inside the period and a missing bound leaves that side open. A case without a
// first management day is never inside, not even with both sides open.
bool gestionado_en(const rv::Caso& c, const std::optional<Fecha>& inicio, const std::optional<Fecha>& fin) {
    const auto f = fecha_primera_gestion(c);
    return f && !(inicio && *f < *inicio) && !(fin && *f > *fin);
}

// Keeps the order of the list and copies the handles, not the cases. Each handle is dereferenced,
// so none may be null here.
std::vector<CasoCompartido> actividad_periodo(const std::vector<CasoCompartido>& casos,
                                              const std::optional<Fecha>& inicio, const std::optional<Fecha>& fin) {
    std::vector<CasoCompartido> r;
    for (const auto& c : casos)
        if (gestionado_en(*c, inicio, fin)) r.push_back(c);
    return r;
}

// Evaluates the cases once and derives two views from that result: those first managed in the
// period, and the whole history up to its end. Both start from the same evaluated cases, so a case
// cannot have one verdict in the period and another in the history.
BloqueGestion _gestion_modelo(std::int64_t empresa_id, const std::optional<Fecha>& inicio,
                              const std::optional<Fecha>& fin, const std::optional<std::string>& vendedor,
                              const std::optional<std::string>& incidencia, const std::optional<std::string>& estado,
                              const std::optional<std::filesystem::path>& db_path, std::optional<Fecha> corte_ventas) {
    BloqueGestion b;
    b.dias_resumen = dias_resumen_gestion(inicio, fin);
    // Only the team's opportunities and supervision list: the period's lines of
    // the summary are not part of this model.
    const auto equipo = equipo_gerencial::oportunidades_supervision(empresa_id, db_path);
    const Valor fin_valor = fin ? Valor{pf::texto_iso(*fin)} : Valor{};
    // The start is passed empty on purpose: the evaluation has to see the cases managed before the
    // period, and actividad_periodo cuts the period out afterwards. Seller, signal and state are
    // left open for the same reason; the filters come below.
    const auto evaluacion =
        rv::analizar_resultados(empresa_id, equipo.supervision, std::string("TODOS"), Valor{}, fin_valor, db_path,
                                std::string("TODAS"), std::string("TODOS"), corte_ventas);
    // A reference into evaluacion, which has to live until the last use of the list.
    const auto& historicos = evaluacion.casos;
    // The period's universe is already cut by date, so what filtrar_resultados derives from it
    // speaks of the period's cases only.
    rv::ModeloBase periodo{.universo = actividad_periodo(historicos, inicio, fin),
                           .casos = {},
                           .catalogos = evaluacion.catalogos,
                           .fin_datos = evaluacion.fin_datos,
                           .nota = evaluacion.nota};
    periodo.casos = periodo.universo;
    rv::ModeloBase historico{.universo = historicos,
                             .casos = historicos,
                             .catalogos = evaluacion.catalogos,
                             .fin_datos = evaluacion.fin_datos,
                             .nota = evaluacion.nota};
    b.modelo = rv::filtrar_resultados(std::optional<rv::ModeloBase>(periodo), vendedor, incidencia, estado);
    // The history follows the seller and the signal but not the state, which applies to the
    // period's model alone. casos_empresa below takes no filter at all.
    b.casos_historicos =
        rv::filtrar_resultados(std::optional<rv::ModeloBase>(historico), vendedor, incidencia, std::string("TODOS"))
            .casos;
    b.casos_empresa = historicos;
    b.supervision_actual = equipo.supervision;
    b.oportunidades_actuales = equipo.oportunidades;
    b.abiertos_sin_fila = equipo.abiertos_sin_fila;
    // Counts the list as it was read, before any seller filter.
    b.supervision_total = static_cast<std::int64_t>(equipo.supervision.size());
    return b;
}

// Gives each client the earliest first management among its cases: with cases on 10 March and 2
// February it keeps 2 February. Null handles and cases without a client or a day are passed over,
// so a client in the result always has a date.
PrimerasGestiones _primeras_gestiones_clientes(const std::vector<CasoCompartido>& casos) {
    PrimerasGestiones r;
    for (const auto& c : casos) {
        if (!c) continue;
        const Valor& id = c->fila["cliente_id_orbel"];
        const auto f = fecha_primera_gestion(*c);
        if (lr::no_dado(id) || !f) continue;
        const std::int64_t cliente = lr::entero_o_error(id);
        auto [it, nuevo] = r.try_emplace(cliente, *f);
        if (!nuevo && *f < it->second) it->second = *f;
    }
    return r;
}

// Adds up what each client bought after its own first management, up to the cut. The first day
// itself is excluded, since a sale of that day may have come before the management. A client with
// several cases is one entry in primeras, so its sales are not added twice.
VentasPostGestion _ventas_post_gestion(SQLite::Database& con, std::int64_t empresa_id,
                                       const std::vector<CasoCompartido>& casos, const std::optional<Fecha>& corte) {
    const auto primeras = _primeras_gestiones_clientes(casos);
    if (primeras.empty() || !corte) return {};
    // The query uses one lower bound for all clients, the earliest of their days; the exact test
    // for each client comes in the loop.
    Fecha minima = primeras.begin()->second;
    std::vector<std::int64_t> ids;
    for (const auto& [id, f] : primeras) {
        ids.push_back(id);
        minima = std::min(minima, f);
    }
    VentasPostGestion r{.venta = 0.0, .utilidad = std::nullopt, .clientes = 0, .costos_completos = false};
    double costo = 0.0;
    costo_agrupado::CostoLineas costos;
    std::set<std::int64_t> clientes;
    for (std::size_t desde = 0; desde < ids.size(); desde += LOTE_CLIENTES) {
        const std::size_t hasta = std::min(ids.size(), desde + LOTE_CLIENTES);
        std::string sql =
            "SELECT v.cliente_id_orbel, date(v.fecha) AS fecha, v.venta_neta, "
            "v.costo_total FROM ventas v "
            "JOIN clientes c ON c.cliente_id_orbel=v.cliente_id_orbel WHERE "
            "v.empresa_id=? AND v.cliente_id_orbel IN (";
        for (std::size_t i = desde; i < hasta; ++i) sql += i == desde ? "?" : ",?";
        sql +=
            ") AND date(v.fecha)>date(?) AND date(v.fecha)<=date(?) "
            "AND v.tratamiento_movimiento IN ('VENTA','AJUSTE') AND " +
            rp::_cliente_sql("c");
        SQLite::Statement st(con, sql);
        // A running position, because the number of ids varies by batch. The order must follow the
        // SQL: company, ids, earliest day, cut.
        int p = 1;
        st.bind(p++, static_cast<int64_t>(empresa_id));
        for (std::size_t i = desde; i < hasta; ++i) st.bind(p++, static_cast<int64_t>(ids[i]));
        st.bind(p++, pf::texto_iso(minima));
        st.bind(p++, pf::texto_iso(*corte));
        while (st.executeStep()) {
            const std::int64_t cliente = lr::entero_o_error(lr::valor_columna(st.getColumn(0)));
            const auto f = rp::_fecha(lr::valor_columna(st.getColumn(1)));
            const auto it = primeras.find(cliente);
            // Removes what the shared bound let through. With first managements on 1 February and
            // 1 March, a sale of the second client on 15 February passes the query and is dropped
            // here.
            if (!f || it == primeras.end() || *f <= it->second) continue;
            const double venta = lr::real_o_cero(st.getColumn(2));
            r.venta += venta;
            // Told apart before real_o_cero makes a missing cost 0, since the profit below goes
            // through this count.
            costos.contar(!st.getColumn(3).isNull(), venta);
            costo += lr::real_o_cero(st.getColumn(3));
            clientes.insert(cliente);
        }
    }
    r.utilidad = costos.publicar(r.venta - costo);
    // The set spans the batches and counts a client once, however many sales it has.
    r.clientes = static_cast<std::int64_t>(clientes.size());
    r.costos_completos = costos.completo();
    return r;
}

// From 200 to 250 is 25 %. A missing value or a base of exactly zero gives no percentage, since
// there is nothing to divide by.
std::optional<double> cambio_pct(std::optional<double> base, std::optional<double> actual) {
    if (!base || !actual || *base == 0.0) return std::nullopt;
    if (*base > 0.0) return (*actual / *base - 1.0) * 100.0;
    // A negative base: over its absolute value, so that an improvement reads
    // as a rise (-100 to 50 is +150 %).
    return (*actual - *base) / std::fabs(*base) * 100.0;
}

// Derives each profit as sale times margin, the margin being a fraction: 1000 at 0.25 is 250.
// Without a margin that profit stays empty, and so do the change and its percentage, instead of
// passing for zero.
EconomiaGestion _economia_gestion(const resultados_v1::ResumenImpacto& resumen, const VentasPostGestion& post) {
    EconomiaGestion e;
    e.resumen = resumen;
    if (resumen.margen_inicial) e.utilidad_inicial = resumen.venta_inicial * *resumen.margen_inicial;
    if (resumen.margen_actual) e.utilidad_actual = resumen.venta_actual * *resumen.margen_actual;
    if (e.utilidad_inicial && e.utilidad_actual) e.cambio_utilidad = *e.utilidad_actual - *e.utilidad_inicial;
    e.cambio_utilidad_pct = cambio_pct(e.utilidad_inicial, e.utilidad_actual);
    e.venta_post_gestion = post.venta;
    e.utilidad_post_gestion = post.utilidad;
    e.clientes_post_gestion = post.clientes;
    return e;
}

namespace lg = core::servicios::lectura_gestion;

// The key and the episode together identify a case, so two episodes of one key are separate. The
// "K:" must match the prefix _clave_evolucion gives a row with a key; otherwise the case would not
// find its own results.
std::string ResultadosGestionados::caso(const rv::Caso& c) {
    return lg::identidad("K:" + rp::_txt(c.fila["clave_oportunidad"]), c.episodio);
}

std::string ResultadosGestionados::caso(const Registro& fila, const Responsables& episodios) {
    // A row whose load the credit does not know (a store without the loads'
    // analysis) is its key's first episode's, as an unnumbered case is.
    return lg::identidad(_clave_evolucion(fila), episodios.episodio(fila).value_or(0));
}

// Looks the case up under the identity its rows were noted with and hands over its own
// consolidated result; de_gestion settles the two.
lg::Lectura ResultadosGestionados::lectura(const rv::Caso& c) const {
    return resultados.de_gestion(caso(c), c.resultado_v2.consolidado);
}

// Each reading is listed and there is no default, so a compiler that checks switches can point out
// a new one. Until it is listed, it would read as ESTADO_EVALUACION.
std::string_view ResultadosGestionados::veredicto(const rv::Caso& c) const {
    switch (lectura(c)) {
        case lg::Lectura::mejora: return ESTADO_MEJORA;
        case lg::Lectura::deterioro: return ESTADO_DETERIORO;
        case lg::Lectura::sin_avance: return ESTADO_SIN_AVANCE;
        case lg::Lectura::evaluacion: break;
    }
    return ESTADO_EVALUACION;
}

ResultadosGestionados resultados_gestionados(std::int64_t empresa_id, const std::optional<Fecha>& inicio,
                                             const std::optional<Fecha>& fin,
                                             const std::optional<std::filesystem::path>& db_path) {
    SQLite::Database con = rp::_conectar(db_path);
    // Without a bound, every load's rows.
    const Fecha desde = inicio.value_or(Fecha(1900, 1, 1));
    const Fecha hasta = fin.value_or(Fecha(2999, 12, 31));
    // A case improved by its own episode's results only.
    const ciclo_casos::LectorCasos casos(con, empresa_id);
    // Built on casos, and episodios below takes its address. The order of these declarations keeps
    // each one alive while the next uses it.
    const ciclo_casos::CreditoPorCarga credito(con, casos);
    const Responsables episodios({}, {}, &credito);
    return _resultados_gestionados(_evolucion_periodo(con, empresa_id, desde, hasta), episodios);
}

ResultadosGestionados _resultados_gestionados(const std::vector<Registro>& filas, const Responsables& episodios) {
    ResultadosGestionados r;
    // The row listed for each case: its latest reading, one verdict per case
    // in the period (an improvement that a later load read as a
    // deterioration is that deterioration).
    std::map<std::string, std::pair<std::string, std::size_t>> vigente;
    for (std::size_t i = 0; i < filas.size(); ++i) {
        const Registro& row = filas[i];
        const std::string clase = _clasificar_evolucion(row);
        // An unchanged row is no reading of the case, so it cannot replace an earlier improvement
        // or deterioration.
        if (clase != "MEJORA" && clase != "DETERIORO") continue;
        const bool previa = entero_vacio_cero(row["gestion_previa"]) == 1;
        const bool mejora = clase == "MEJORA";
        const std::string caso = ResultadosGestionados::caso(row, episodios);
        // In time: the load that read it, then the evidence's day.
        std::string carga = std::to_string(entero_vacio_cero(row["carga_id"]));
        // Padded to 19 digits, the most a 64-bit id can have, so that comparing texts gives the
        // order of the numbers. Unpadded, "10" would come before "9".
        carga.insert(0, carga.size() < 19 ? 19 - carga.size() : 0, '0');
        // The load leads and the day only breaks ties within it, as in
        // "0000000000000000012|2024-05-03". The first ten characters drop any time of day.
        std::string orden = carga + "|" + rp::_txt(row["evidencia_fecha"]).substr(0, 10);
        // Only a row that anotar accepts becomes the case's listed row, so the list and the
        // verdicts in resultados move together.
        if (!r.resultados.anotar(caso, previa, mejora ? lg::Cambio::mejora : lg::Cambio::deterioro, orden)) continue;
        vigente[caso] = {std::move(orden), i};
    }
    for (const auto& [clave, fila] : vigente) r.vigentes.push_back(fila.second);
    // The map runs in the order of the case identities; sorting the positions brings back the
    // order of filas. They are indexes into that vector and mean nothing against another one.
    std::sort(r.vigentes.begin(), r.vigentes.end());
    return r;
}

}  // namespace core::servicios::resultados_principal_v2

// The evaluation of one opportunity across a load, and the load run that
// evaluates and stores every opportunity of the run before the load.
#include <SQLiteCpp/Statement.h>
#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <tuple>
#include <set>

#include <nlohmann/json.hpp>

#include "core/almacen/lectura_registros.hpp"
#include "core/plataforma/errores.hpp"
#include "core/plataforma/formato.hpp"
#include "core/plataforma/json.hpp"
#include "core/plataforma/texto.hpp"
#include "core/servicios/evolucion/evolucion_seguimiento_bloques.hpp"
#include "core/servicios/reglas/ciclo_casos.hpp"
#include "core/servicios/reglas/clientes_gestionables.hpp"
#include "core/servicios/reglas/conteo_carga.hpp"
#include "core/servicios/reglas/etiquetas.hpp"
#include "core/servicios/reglas/vocabulario_casos.hpp"
#include "core/almacen/sqlite_context.hpp"

namespace core::servicios::evolucion_seguimiento_v1 {

namespace pf = core::plataforma;
namespace lr = core::servicios::lectura_registros;
using namespace detalle;

namespace {

std::string clave_de(const Registro& o) {
    const Valor& c = o["clave_oportunidad"];
    if (!pf::es_nulo(c)) {
        const std::string t = pf::texto_valor(c);
        if (!t.empty()) return t;
    }
    return "OP-" + pf::texto_valor(o["oportunidad_id"]);
}

std::optional<FilaVenta> primera_de_la_carga(const Filas& filas, std::int64_t carga_id) {
    for (const auto& f : filas)
        if (_i(f.carga_id) == carga_id) return f;
    return std::nullopt;
}

}  // namespace

namespace detalle {

// The day a case counts from: its stored detection day, or the cut of the run
// that detected it when the detection was stored later than that cut (a run
// made days after its last sale dates its cases with its own clock).
Fecha dia_deteccion(const Registro& o, Fecha corte_ejecucion) {
    return dia_deteccion(o["fecha_deteccion"], corte_ejecucion);
}

Fecha dia_deteccion(const Valor& fecha_deteccion, Fecha corte_ejecucion) {
    const std::optional<Fecha> d = _to_date(fecha_deteccion);
    return d && *d <= corte_ejecucion ? *d : corte_ejecucion;
}

Evaluacion _evaluation_for_opportunity(Lector& lector, const Registro& o, std::int64_t carga_id,
                                       std::int64_t ejecucion_antes, Fecha corte_antes, Fecha corte_despues,
                                       const Valor& confirmacion_carga, const DelEpisodio& del_episodio,
                                       std::optional<Fecha> corte_de_su_ejecucion, const EpisodioLeido& episodio) {
    Evaluacion e;
    std::tie(e.incidence, e.incidence_label) = _incidence(o);
    const std::int64_t empresa = _i(o["empresa_id"]);
    const std::int64_t cliente = _i(o["cliente_id_orbel"]);
    const std::int64_t producto = _i(o["producto_id_orbel"]);
    // A case read against an opportunity of an earlier run (an open case the
    // run before does not list) counts from that run's detection, clipped to
    // that run's cut: what its client bought since (the purchases DORVA may
    // have closed it on included) is its reading before this load, as the
    // load before read it.
    const Fecha deteccion = dia_deteccion(o, corte_de_su_ejecucion.value_or(corte_antes));
    const std::string clave = clave_de(o);
    // The habitual level of the run that detected the case: the run before
    // the load, or an earlier one for an open case that run does not list.
    e.habitual = _habitual(lector, o, e.incidence, _i(o["ejecucion_id"], ejecucion_antes), deteccion);
    const Filas filas_carga = lector._ventas_de_carga(empresa, cliente, carga_id, corte_despues);
    e.client_load = _sum_sales(filas_carga);
    Filas objetivo;
    if (producto == 0) objetivo = filas_carga;
    else
        for (const auto& f : filas_carga)
            if (_i(f.producto_id_orbel) == producto) objetivo.push_back(f);
    e.target_load = _sum_sales(objetivo);

    e.state_before = e.state_after = "SIGUE_PENDIENTE";
    e.reason = "Sin evidencia suficiente para resolver la incidencia.";
    bool impactado = e.client_load > 0;
    const std::optional<std::int64_t> filtro = producto ? std::optional<std::int64_t>(producto) : std::nullopt;
    // The purchases the episode reads: from its detection day, the lines its
    // beginning had not seen (`EpisodioLeido::vistas_hasta`).
    const auto del_episodio_leido = [&](Filas filas) {
        if (episodio.vistas_hasta)
            std::erase_if(filas, [&](const FilaVenta& f) { return _i(f.carga_id) <= *episodio.vistas_hasta; });
        return filas;
    };

    if (e.incidence == "PRODUCTO_SIN_RECOMPRA" || e.incidence == "CROSS_SELL") {
        const Filas antes =
            del_episodio_leido(lector._ventas_cliente(empresa, cliente, deteccion, corte_antes, filtro));
        const Filas despues =
            del_episodio_leido(lector._ventas_cliente(empresa, cliente, deteccion, corte_despues, filtro));
        e.value_before = _sum_sales(antes);
        e.value_after = _sum_sales(despues);
        e.evidence = primera_de_la_carga(despues, carga_id);
        if (e.incidence == "CROSS_SELL") {
            e.state_before = e.value_before > 0 ? "RECUPERADO" : "SIGUE_PENDIENTE";
            e.state_after = e.value_after > 0 ? "RECUPERADO" : "SIGUE_PENDIENTE";
            if (e.state_after == "RECUPERADO")
                e.reason = "Se detectó venta real elegible del producto objetivo de cross-sell.";
            else if (e.client_load > 0)
                e.reason = "El cliente compró en la nueva carga, pero no el producto objetivo de cross-sell.";
        } else {
            std::tie(e.state_before, e.ratio_before) = _state_ratio(e.value_before, e.habitual);
            std::tie(e.state_after, e.ratio_after) = _state_ratio(e.value_after, e.habitual);
            if (e.state_after == "RECUPERADO")
                e.reason = "El mismo producto objetivo alcanzó al menos 75% de su nivel habitual.";
            else if (e.state_after == "RECUPERACION_PARCIAL")
                e.reason = "El mismo producto objetivo volvió a venderse, pero aún no alcanza 75% del nivel habitual.";
            else if (e.client_load > 0)
                e.reason = "Hubo venta del cliente en la nueva carga, pero no del producto objetivo.";
        }
        e.metric = "VENTA_PRODUCTO_OBJETIVO";
    } else if (e.incidence == "RECUPERAR_CLIENTE") {
        const Filas antes = del_episodio_leido(lector._ventas_cliente(empresa, cliente, deteccion, corte_antes));
        const Filas despues = del_episodio_leido(lector._ventas_cliente(empresa, cliente, deteccion, corte_despues));
        e.value_before = _sum_sales(antes);
        e.value_after = _sum_sales(despues);
        e.evidence = primera_de_la_carga(despues, carga_id);
        std::tie(e.state_before, e.ratio_before) = _state_ratio(e.value_before, e.habitual);
        std::tie(e.state_after, e.ratio_after) = _state_ratio(e.value_after, e.habitual);
        if (e.state_after == "RECUPERADO")
            e.reason = "La venta real elegible posterior alcanza al menos 75% del nivel habitual observado.";
        else if (e.state_after == "RECUPERACION_PARCIAL")
            e.reason = "El cliente volvió a comprar, pero aún no alcanza 75% de su nivel habitual.";
        e.metric = "RECUPERACION_CLIENTE";
    } else if (e.incidence == "CAIDA_FACTURACION") {
        // The 30 days ending on each cut; of an episode taken up, its own lines alone.
        const auto movil = [&](Fecha corte) {
            if (!episodio.tomada) return lector._rolling_sales(empresa, cliente, corte);
            return _sum_sales(del_episodio_leido(lector._ventas_cliente(empresa, cliente, corte - 29, corte)));
        };
        e.value_before = movil(corte_antes);
        e.value_after = movil(corte_despues);
        std::tie(e.state_before, e.ratio_before) = _state_ratio(e.value_before, e.habitual);
        std::tie(e.state_after, e.ratio_after) = _state_ratio(e.value_after, e.habitual);
        if (!filas_carga.empty()) e.evidence = filas_carga.front();
        if (e.state_after == "RECUPERADO") {
            e.reason = "La facturación móvil de 30 días alcanzó al menos 75% del nivel habitual.";
        } else if (e.value_after > e.value_before) {
            e.state_after = "RECUPERACION_PARCIAL";
            e.reason = "La facturación mejoró con la nueva carga, pero aún no alcanza 75% del nivel habitual.";
        } else {
            e.reason = "La nueva carga no recupera todavía el nivel de facturación esperado.";
        }
        e.metric = "FACTURACION_30D";
    } else if (e.incidence == "MARGEN_NEGATIVO") {
        const auto antes = lector._margin_window(empresa, cliente, producto, corte_antes - 89, corte_antes);
        const auto despues = lector._margin_window(empresa, cliente, producto, corte_despues - 89, corte_despues);
        e.value_before = antes.margen;
        e.value_after = despues.margen;
        e.ratio_before = antes.fraccion;
        e.ratio_after = despues.fraccion;
        if (!objetivo.empty()) e.evidence = objetivo.front();
        else if (despues.ultima) e.evidence = despues.ultima;
        impactado = e.target_load > 0;
        if (despues.margen >= 0 && e.target_load > 0) {
            e.state_after = "RECUPERADO";
            e.reason =
                "La venta posterior del mismo producto/alcance ya no presenta margen negativo en la ventana observada.";
        } else if (e.target_load > 0 && despues.margen > antes.margen) {
            e.state_after = "RECUPERACION_PARCIAL";
            e.reason = "El margen mejoró con la venta posterior, aunque la condición negativa no ha desaparecido.";
        } else {
            e.state_after = "SIGUE_PENDIENTE";
            e.reason = "No existe mejora suficiente del margen en el mismo producto/alcance.";
        }
        e.state_before = antes.margen >= 0 ? "RECUPERADO" : "SIGUE_PENDIENTE";
        e.metric = "MARGEN_90D";
    } else {
        if (!filas_carga.empty()) e.evidence = filas_carga.front();
        e.value_before = 0.0;
        e.value_after = e.client_load;
        e.reason = "La señal '" + e.incidence_label +
                   "' aún no tiene una regla automática de resolución; permanece en seguimiento.";
        e.metric = "SIN_REGLA_AUTOMATICA";
    }

    // A case that stood open, never recovered in its episode, was pending
    // before the load whatever its measure read: a load that reads it
    // recovered now closes it, and none reads a recovery it never had.
    if (e.state_before == "RECUPERADO" && episodio.abierto_sin_recuperacion && episodio.abierto_sin_recuperacion())
        e.state_before = "SIGUE_PENDIENTE";
    const bool cambio = e.state_after != e.state_before;
    e.evolution = _evolution_from_transition(e.state_before, e.state_after, e.value_before, e.value_after, impactado);
    if (e.evolution == "EMPEORO")
        e.reason = "El estado comercial retrocedió de " + etiquetas::estado_comercial_visible(e.state_before) + " a " +
                   etiquetas::estado_comercial_visible(e.state_after) +
                   " al avanzar el corte y reevaluar la evidencia disponible.";
    const std::optional<Fecha> dia_evidencia = e.evidence ? _to_date(e.evidence->fecha) : std::nullopt;
    const std::optional<Fecha> dia_actividad = filas_carga.empty() ? std::nullopt : _to_date(filas_carga.back().fecha);
    std::optional<Fecha> evento = dia_evidencia ? dia_evidencia : dia_actividad;
    if (!evento && (impactado || cambio)) evento = corte_despues;
    const Gestion g = lector._gestion(clave,
                                      {.confirmacion_carga = confirmacion_carga,
                                       .dia_evidencia = evento.value_or(corte_despues),
                                       .carga_id = carga_id},
                                      del_episodio, ejecucion_antes);
    std::optional<Fecha> inicio;
    if (g.registrada && !pf::es_nulo(g.fecha)) inicio = _to_date(g.fecha);
    else inicio = evento ? evento : std::optional<Fecha>(deteccion);
    e.days_observation = inicio ? std::max<std::int64_t>(0, corte_despues - *inicio) : 0;
    e.consolidation = e.days_observation >= 30 ? "CONSOLIDADO_30D" : "EN_OBSERVACION_30D";
    e.management = g.registrada ? 1 : 0;
    e.first_management = g.fecha;
    e.first_management_id = g.seguimiento_id;
    e.attribution = g.registrada ? "POSTERIOR_A_GESTION_REGISTRADA" : "SIN_GESTION_PREVIA";
    if (evento) {
        e.event_date = pf::texto_iso(*evento);
        e.period = pf::clave_mes(*evento);
    }
    if (dia_actividad) e.activity_date = pf::texto_iso(*dia_actividad);
    if (inicio) e.observation_start = pf::texto_iso(*inicio);
    if (e.evidence) e.classification = _venta_clasificacion(*e.evidence).second;
    // A case whose class changed is one the load touched: an untouched case is
    // always SIN_CAMBIO, so that the touched cases and the unchanged ones
    // together are every evaluated case.
    e.impacted = impactado || cambio || e.evolution != "SIN_CAMBIO" ? 1 : 0;
    return e;
}

std::string _snapshot(const Registro& o, const Evaluacion& e) {
    nlohmann::ordered_json j = nlohmann::ordered_json::object();
    j["version"] = VERSION;
    const Valor& sku = o["sku"];
    if (pf::es_nulo(sku)) j["sku"] = nullptr;
    else if (const auto* t = std::get_if<std::string>(&sku)) j["sku"] = *t;
    else j["sku"] = pf::texto_valor(sku);
    j["incidencia"] = e.incidence;
    j["incidencia_etiqueta"] = e.incidence_label;
    j["estado_antes"] = e.state_before;
    j["estado_despues"] = e.state_after;
    j["venta_cliente_carga"] = e.client_load;
    j["venta_objetivo_carga"] = e.target_load;
    j["nivel_habitual"] = e.habitual;
    j["gestion_previa"] = e.management != 0;
    return pf::json_por_defecto(j);
}

}  // namespace detalle

namespace {

void enlazar_opt(SQLite::Statement& s, int i, const std::optional<std::string>& v) { v ? s.bind(i, *v) : s.bind(i); }
void enlazar_opt(SQLite::Statement& s, int i, const std::optional<double>& v) { v ? s.bind(i, *v) : s.bind(i); }

constexpr const char* INSERTAR_FILA =
    "INSERT INTO evolucion_oportunidades (carga_id, clave_oportunidad, cliente_id_orbel, oportunidad_antes_id, "
    "oportunidad_despues_id, incidencia_antes, incidencia_despues, estado_operativo_antes, evolucion_comercial, "
    "metrica_codigo, valor_antes, valor_despues, referencia_habitual, umbral_aplicado, venta_evidencia_id, documento_evidencia, fecha_evidencia, "
    "importe_evidencia, motivo, snapshot_json, fecha_registro, empresa_id, producto_id_orbel, producto, cliente, "
    "familia, detector, estado_evolucion_antes, estado_evolucion_despues, venta_cliente_carga, "
    "venta_objetivo_carga, venta_acumulada_antes, venta_acumulada_despues, ratio_recuperacion_antes, "
    "ratio_recuperacion_despues, gestion_previa, fecha_primera_gestion, resultado_atribuible, impactado_carga, "
    "fecha_evento_resultado, periodo_resultado, fecha_inicio_observacion, estado_consolidacion_30d, "
    "dias_observacion, clasificacion_evidencia, incidencia_etiqueta, fecha_actividad_carga, "
    "seguimiento_primera_gestion_id) VALUES "
    "(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)";

constexpr std::array<const char*, 29> COLUMNAS_CABECERA{"carga_id",
                                                        "estado_analisis",
                                                        "ejecucion_antes_id",
                                                        "ejecucion_despues_id",
                                                        "corte_antes",
                                                        "corte_despues",
                                                        "fecha_inicio",
                                                        "fecha_fin",
                                                        "version_motor_evolucion",
                                                        "oportunidades_afectadas",
                                                        "cubiertas",
                                                        "mejoras_parciales",
                                                        "siguen_pendientes",
                                                        "sin_cambio",
                                                        "nuevas_alertas",
                                                        "mensaje_error",
                                                        "empresa_id",
                                                        "oportunidades_base",
                                                        "casos_con_venta_carga",
                                                        "ventas_sin_gestion",
                                                        "recuperados_con_gestion",
                                                        "recuperados_sin_gestion",
                                                        "parciales_con_gestion",
                                                        "parciales_sin_gestion",
                                                        "fecha_carga",
                                                        "nombre_archivo",
                                                        "nota",
                                                        "clientes_venta_sin_gestion",
                                                        "sin_cambio_impactado"};

std::string sql_cabecera() {
    std::string cols, marcas, act;
    for (const char* c : COLUMNAS_CABECERA) {
        cols += (cols.empty() ? "" : ", ") + std::string(c);
        marcas += marcas.empty() ? "?" : ",?";
        act += (act.empty() ? "" : ", ") + std::string(c) + "=excluded." + c;
    }
    return "INSERT INTO analisis_cargas (" + cols + ") VALUES (" + marcas + ") ON CONFLICT(carga_id) DO UPDATE SET " +
           act;
}

// The case's state in force at the opportunity's run (ciclo_casos), not the
// run's stored row: a person's closure on an earlier run's opportunity holds
// there while the key stays detected with nothing new.
Valor estado_operativo(const ciclo_casos::LectorCasos& casos, const Registro& o) {
    const std::string clave = lr::texto_o_vacio(o["clave_oportunidad"]);
    if (!pf::recortar(clave).empty()) {
        const ciclo_casos::EstadoCaso caso = casos.caso(clave, _i(o["ejecucion_id"]));
        if (caso.con_acciones) return Valor{caso.estado};
    }
    return o["estado"];
}

// The keys of the company that a load before `carga_id` read recovered, each
// with those loads and the run each was read against: the episode that load
// read had its recovery.
std::map<std::string, std::vector<std::pair<std::int64_t, std::int64_t>>> recuperadas_antes(SQLite::Database& con,
                                                                                            std::int64_t empresa_id,
                                                                                            std::int64_t carga_id) {
    std::map<std::string, std::vector<std::pair<std::int64_t, std::int64_t>>> r;
    SQLite::Statement s(
        con,
        "SELECT e.clave_oportunidad, e.carga_id, a.ejecucion_antes_id FROM evolucion_oportunidades e JOIN "
        "analisis_cargas a ON a.carga_id=e.carga_id WHERE e.empresa_id=? AND e.carga_id<? AND "
        "e.evolucion_comercial IN " +
            std::string(vocabulario_casos::SQL_EVOLUCIONES_RECUPERADAS) +
            " AND a.ejecucion_antes_id IS NOT NULL AND e.clave_oportunidad IS NOT NULL");
    s.bind(1, static_cast<int64_t>(empresa_id));
    s.bind(2, static_cast<int64_t>(carga_id));
    while (s.executeStep())
        r[s.getColumn(0).getString()].emplace_back(s.getColumn(1).getInt64(), s.getColumn(2).getInt64());
    return r;
}

void insertar_fila(SQLite::Statement& s, std::int64_t carga_id, std::int64_t empresa_id, const std::string& inicio,
                   const Registro& o, std::optional<std::int64_t> despues, const Valor& operativo,
                   const Evaluacion& e) {
    s.reset();
    s.clearBindings();
    int i = 0;
    s.bind(++i, static_cast<int64_t>(carga_id));
    s.bind(++i, clave_de(o));
    s.bind(++i, static_cast<int64_t>(_i(o["cliente_id_orbel"])));
    s.bind(++i, static_cast<int64_t>(_i(o["oportunidad_id"])));
    despues ? s.bind(++i, static_cast<int64_t>(*despues)) : s.bind(++i);
    s.bind(++i, e.incidence);
    s.bind(++i, e.incidence);
    lr::enlazar(s, ++i, operativo);
    s.bind(++i, e.evolution);
    s.bind(++i, e.metric);
    s.bind(++i, e.value_before);
    s.bind(++i, e.value_after);
    s.bind(++i, e.habitual);
    s.bind(++i, UMBRAL_RECUPERACION);
    if (e.evidence) {
        s.bind(++i, static_cast<int64_t>(e.evidence->venta_id));
        lr::enlazar(s, ++i, e.evidence->documento);
        lr::enlazar(s, ++i, e.evidence->fecha);
        s.bind(++i, _f(e.evidence->venta_neta));
    } else {
        for (int k = 0; k < 4; ++k) s.bind(++i);
    }
    s.bind(++i, e.reason);
    s.bind(++i, _snapshot(o, e));
    s.bind(++i, inicio);
    s.bind(++i, static_cast<int64_t>(empresa_id));
    const std::int64_t producto = _i(o["producto_id_orbel"]);
    producto ? s.bind(++i, static_cast<int64_t>(producto)) : s.bind(++i);
    lr::enlazar(s, ++i, o["producto"]);
    lr::enlazar(s, ++i, o["cliente"]);
    lr::enlazar(s, ++i, o["familia"]);
    lr::enlazar(s, ++i, o["detector"]);
    s.bind(++i, e.state_before);
    s.bind(++i, e.state_after);
    s.bind(++i, e.client_load);
    s.bind(++i, e.target_load);
    s.bind(++i, e.value_before);
    s.bind(++i, e.value_after);
    enlazar_opt(s, ++i, e.ratio_before);
    enlazar_opt(s, ++i, e.ratio_after);
    s.bind(++i, e.management);
    lr::enlazar(s, ++i, e.first_management);
    s.bind(++i, e.attribution);
    s.bind(++i, e.impacted);
    enlazar_opt(s, ++i, e.event_date);
    enlazar_opt(s, ++i, e.period);
    enlazar_opt(s, ++i, e.observation_start);
    s.bind(++i, e.consolidation);
    s.bind(++i, static_cast<int64_t>(e.days_observation));
    enlazar_opt(s, ++i, e.classification);
    s.bind(++i, e.incidence_label);
    enlazar_opt(s, ++i, e.activity_date);
    e.first_management_id ? s.bind(++i, static_cast<int64_t>(e.first_management_id)) : s.bind(++i);
    s.exec();
}

}  // namespace

namespace {

// The earliest day any rule reads for the cases (their stored detection
// dates): the evidence windows start at each detection day, the habitual
// levels look 186 days before it, the margin windows 89 days before each cut.
Fecha primer_dia_leido(const std::vector<Valor>& detecciones, Fecha corte_antes, Fecha corte_despues) {
    Fecha r = std::min(corte_antes, corte_despues) - 89;
    for (const Valor& d : detecciones) r = std::min(r, dia_deteccion(d, corte_antes) - 186);
    return r;
}

// The clients an evaluation preloads in its one pass over the company's lines
// and their detection days (`primer_dia_leido`): the cases' clients, but the
// clients of an open case outside the run before (`fuera`). Such a case was
// detected runs ago and its windows start at that day: its client is read
// whole, on its own, when first asked, and the pass starts where the run's
// cases need it. `casos`: the manageable clients' cases, each with its
// `cliente_id_orbel`, `fecha_deteccion` and `clave_oportunidad`.
struct Precarga {
    std::set<std::int64_t> clientes;
    std::vector<Valor> detecciones;
};
Precarga precarga_de(const std::vector<Registro>& casos, const std::set<std::string>& fuera) {
    std::set<std::int64_t> aparte;
    for (const Registro& o : casos)
        if (fuera.count(lr::texto_o_vacio(o["clave_oportunidad"]))) aparte.insert(_i(o["cliente_id_orbel"]));
    Precarga r;
    for (const Registro& o : casos) {
        const std::int64_t cliente = _i(o["cliente_id_orbel"]);
        if (aparte.count(cliente)) continue;
        r.clientes.insert(cliente);
        r.detecciones.push_back(o["fecha_deteccion"]);
    }
    return r;
}

// The cuts an evaluation of the load compares.
struct Cortes {
    std::optional<Fecha> primera;  // the load's recorded first day
    bool con_antes = false;
    Fecha antes, despues;
};

Cortes cortes_de(SQLite::Database& con, const Registro& carga, const ParEjecuciones& par) {
    Cortes k;
    k.primera = _to_date(carga["fecha_minima"]);
    k.con_antes = par.antes_id && *par.antes_id != 0;
    // The load's last day only where a cut is missing (without a recorded
    // one it is read from the load's lines).
    std::optional<Fecha> ultima;
    const auto ultimo_dia = [&] {
        if (!ultima) ultima = _ultimo_dia_carga(con, carga);
        return *ultima;
    };
    k.antes = par.corte_antes ? *par.corte_antes : (k.primera ? *k.primera : ultimo_dia()) - 1;
    k.despues = par.corte_despues ? *par.corte_despues : ultimo_dia();
    return k;
}

// The cases of the run (columns `columnas` of `oportunidades o`, besides the
// client's company, name and the product's), those whose client is stored;
// `por_id`: the one opportunity of that id instead.
std::string sql_casos(const std::string& columnas, bool por_id = false) {
    return "SELECT " + columnas +
           " FROM oportunidades o JOIN clientes c ON c.cliente_id_orbel=o.cliente_id_orbel "
           "LEFT JOIN productos p ON p.producto_id_orbel=o.producto_id_orbel WHERE " +
           (por_id ? std::string("o.oportunidad_id=?") : std::string("o.ejecucion_id=? ORDER BY o.oportunidad_id"));
}

// Every case the load reads: those of the run before it, then the open cases
// a person holds that it does not list (`ciclo_casos::casos_fuera_de_la_ejecucion`),
// each read against the key's newest opportunity up to that run.
std::vector<Registro> casos_leidos(SQLite::Database& con, const std::string& columnas, std::int64_t ejecucion_antes,
                                   const std::vector<ciclo_casos::CasoFueraDeLaEjecucion>& fuera) {
    SQLite::Statement ops(con, sql_casos(columnas));
    ops.bind(1, static_cast<int64_t>(ejecucion_antes));
    std::vector<Registro> r = lr::filas(ops);
    if (fuera.empty()) return r;
    SQLite::Statement una(con, sql_casos(columnas, true));
    for (const auto& c : fuera) {
        una.reset();
        una.bind(1, static_cast<int64_t>(c.oportunidad_id));
        if (una.executeStep()) r.push_back(lr::fila(una));
    }
    return r;
}

// The cases of the company outside the run before the load, as its reading of the cases tells them.
std::vector<ciclo_casos::CasoFueraDeLaEjecucion> fuera_de(SQLite::Database& con, std::int64_t empresa_id,
                                                          std::int64_t ejecucion_antes, std::int64_t carga_id,
                                                          const ciclo_casos::LectorCasos* leidos) {
    std::optional<ciclo_casos::LectorCasos> propios;
    const auto& casos = ciclo_casos::compartido_o_propio(con, empresa_id, leidos, propios);
    return ciclo_casos::casos_fuera_de_la_ejecucion(con, casos, ejecucion_antes, carga_id);
}

// The schema check and guard of both load entries.
void preparar_esquema(SQLite::Database& con) {
    const auto problemas = validar_esquema_base(con);
    if (!problemas.empty()) throw pf::ErrorEjecucion("Esquema incompatible:\n- " + pf::unir(problemas, "\n- "));
    ensure_schema(con);
}

}  // namespace

ResultadoCarga analizar_carga(const std::filesystem::path& db_path, std::optional<std::int64_t> carga_id,
                              std::optional<std::int64_t> empresa_id) {
    SQLite::Database con =
        sqlite_context::abrir_existente(db_path, "No se encontró la base: ", {.claves_foraneas = true});
    preparar_esquema(con);
    const Registro carga = _latest_load(con, carga_id, empresa_id);
    const ParEjecuciones par = _execution_pair(con, _i(carga["empresa_id"]), _ultimo_dia_carga(con, carga));
    // The first load (its run the company's first) is analysed again as the
    // first-load record: no case of an earlier run to evaluate, its run's keys
    // its new alerts.
    if ((!par.antes_id || *par.antes_id == 0) && !par.despues_id)
        throw pf::ErrorEjecucion("No existe ejecución de oportunidades previa utilizable para esta carga.");
    sqlite_context::Transaccion t(con, sqlite_context::Transaccion::Modo::inmediata);
    ResultadoCarga r = _evaluar_y_guardar(con, carga, par);
    t.confirmar();
    return r;
}

ResultadoCarga evaluar_carga(SQLite::Database& con, std::int64_t carga_id, const ParEjecuciones& par,
                             LineasLeidas* previas, const ciclo_casos::LectorCasos* casos,
                             const EstadosAntes* estados_antes) {
    preparar_esquema(con);
    return _evaluar_y_guardar(con, _latest_load(con, carga_id, std::nullopt), par, previas, casos, estados_antes);
}

namespace detalle {

namespace {

EstadosAntes estados_guardados(SQLite::Database& con, std::int64_t carga_id, const char* columna) {
    EstadosAntes r;
    if (!_table_exists(con, "evolucion_oportunidades") || !_columns(con, "evolucion_oportunidades").count(columna))
        return r;
    SQLite::Statement s(con, std::string("SELECT clave_oportunidad, ") + columna +
                                 " FROM evolucion_oportunidades WHERE carga_id=? AND clave_oportunidad IS NOT NULL");
    s.bind(1, static_cast<int64_t>(carga_id));
    while (s.executeStep()) r.emplace(s.getColumn(0).getString(), lr::valor_columna(s.getColumn(1)));
    return r;
}

}  // namespace

EstadosAntes estados_antes_guardados(SQLite::Database& con, std::int64_t carga_id) {
    return estados_guardados(con, carga_id, "estado_operativo_antes");
}

EstadosAntes estados_despues_guardados(SQLite::Database& con, std::int64_t carga_id) {
    return estados_guardados(con, carga_id, "estado_operativo_despues");
}

Fecha _ultimo_dia_carga(SQLite::Database& con, const Registro& carga) {
    std::optional<Fecha> ultima = _to_date(carga["fecha_maxima"]);
    if (!ultima) {
        SQLite::Statement s(con, "SELECT MAX(date(fecha)) FROM ventas WHERE carga_id=?");
        s.bind(1, static_cast<int64_t>(_i(carga["carga_id"])));
        if (s.executeStep()) ultima = _to_date(lr::valor_columna(s.getColumn(0)));
    }
    return ultima.value_or(lr::hoy());
}

std::optional<PlanLectura> plan_de_lectura(SQLite::Database& con, std::int64_t carga_id, const ParEjecuciones& par,
                                           const ciclo_casos::LectorCasos* casos) {
    const Registro carga = _latest_load(con, carga_id, std::nullopt);
    if (!par.antes_id || *par.antes_id == 0 || !_to_date(carga["fecha_minima"])) return std::nullopt;
    const Cortes k = cortes_de(con, carga, par);
    PlanLectura plan;
    plan.empresa_id = _i(carga["empresa_id"]);
    const auto fuera = fuera_de(con, plan.empresa_id, *par.antes_id, carga_id, casos);
    std::set<std::string> claves_fuera;
    for (const auto& c : fuera) claves_fuera.insert(c.clave);
    auto filas =
        casos_leidos(con, "o.cliente_id_orbel, o.fecha_deteccion, o.clave_oportunidad, c.razon_social AS cliente",
                     *par.antes_id, fuera);
    // The clients the evaluation reads: a walk-in label's cases are none.
    std::erase_if(filas,
                  [](const Registro& f) { return !clientes_gestionables::es_cliente_gestionable(f["cliente"]); });
    Precarga p = precarga_de(filas, claves_fuera);
    if (p.detecciones.empty()) return std::nullopt;
    plan.clientes = std::move(p.clientes);
    plan.desde = std::min(*k.primera, primer_dia_leido(p.detecciones, k.antes, k.despues));
    return plan;
}

ResultadoCarga _evaluar_y_guardar(SQLite::Database& con, const Registro& carga, const ParEjecuciones& par,
                                  LineasLeidas* previas, const ciclo_casos::LectorCasos* leidos,
                                  const EstadosAntes* estados_antes) {
    ResultadoCarga r;
    r.carga_id = _i(carga["carga_id"]);
    r.empresa_id = _i(carga["empresa_id"]);
    const Cortes cortes = cortes_de(con, carga, par);
    const std::optional<Fecha> primera = cortes.primera;
    const bool con_antes = cortes.con_antes;
    const Fecha corte_antes = cortes.antes;
    const Fecha corte_despues = cortes.despues;
    r.ejecucion_antes_id = con_antes ? *par.antes_id : 0;
    r.ejecucion_despues_id = par.despues_id;
    if (con_antes) r.corte_antes = corte_antes;
    r.corte_despues = corte_despues;
    const auto columnas_cargas = _columns(con, "cargas");
    if (columnas_cargas.count("nombre_archivo")) r.nombre_archivo = carga["nombre_archivo"];
    if (columnas_cargas.count("fecha_carga")) r.fecha_carga = carga["fecha_carga"];

    // The fields of a case the rules and its stored row read, not the whole row.
    const bool con_descripcion = _columns(con, "oportunidades").count("descripcion") > 0;
    std::optional<ciclo_casos::LectorCasos> propios;
    const ciclo_casos::LectorCasos& casos = ciclo_casos::compartido_o_propio(con, r.empresa_id, leidos, propios);
    // The cases of the run before the load, and the open cases a person holds
    // that it does not list: those are read too, against their newest
    // opportunity, while they stay open.
    const auto fuera = con_antes
                           ? ciclo_casos::casos_fuera_de_la_ejecucion(con, casos, r.ejecucion_antes_id, r.carga_id)
                           : std::vector<ciclo_casos::CasoFueraDeLaEjecucion>{};
    std::set<std::string> fuera_de_la_ejecucion;
    for (const auto& c : fuera) fuera_de_la_ejecucion.insert(c.clave);
    std::vector<Registro> registros =
        con_antes ? casos_leidos(con,
                                 std::string("o.oportunidad_id, o.ejecucion_id, o.cliente_id_orbel, "
                                             "o.producto_id_orbel, o.familia, o.detector, o.estado, "
                                             "o.importe_referencia, o.fecha_deteccion, o.clave_oportunidad, "
                                             "c.razon_social AS cliente, p.producto AS producto, "
                                             "p.sku_origen AS sku, c.empresa_id AS empresa_id, ") +
                                     (con_descripcion ? "o.descripcion" : "''") + " AS descripcion",
                                 r.ejecucion_antes_id, fuera)
                  : std::vector<Registro>{};

    const EstadosAntes operativos_guardados = estados_antes ? *estados_antes : estados_antes_guardados(con, r.carga_id);
    {
        // Only the rows of the keys evaluated here are replaced: the rows of the
        // keys new to the run after the load (its new alerts) stay as stored.
        SQLite::Statement del(con, "DELETE FROM evolucion_oportunidades WHERE carga_id=? AND clave_oportunidad=?");
        for (const Registro& o : registros) {
            del.reset();
            del.bind(1, static_cast<int64_t>(r.carga_id));
            del.bind(2, clave_de(o));
            del.exec();
        }
    }
    // A walk-in label is no client a seller manages: its opportunities are
    // no case, so the load counts and stores only manageable clients' cases
    // (their rows of an earlier analysis were removed above).
    std::erase_if(registros,
                  [](const Registro& o) { return !clientes_gestionables::es_cliente_gestionable(o["cliente"]); });
    const std::string inicio = pf::ahora_iso_local();
    Lector lector(con);
    const auto calendario = calendario_datos::leer_calendario(con, r.empresa_id);
    lector.fijar_calendario(&calendario);
    // The cases' clients are read in one pass from the first day a rule or the
    // load's own lines need; without a recorded first day, client by client, whole.
    // Every case asks about its stored key: only those keys' follow-up is
    // read, when they are all the run's.
    if (con_antes && fuera.empty() && std::all_of(registros.begin(), registros.end(), [](const Registro& o) {
            return !pf::es_nulo(o["clave_oportunidad"]) && !pf::texto_valor(o["clave_oportunidad"]).empty();
        }))
        lector.limitar_gestiones(r.ejecucion_antes_id);
    // Lines the caller read ahead are taken when they are exactly these.
    // The clients of an open case outside the run before are read whole, each
    // when first asked (`precarga_de`), and let go after their last case.
    std::map<std::int64_t, std::size_t> ultimo_caso_aparte;
    if (Precarga p = precarga_de(registros, fuera_de_la_ejecucion); !p.detecciones.empty() && primera) {
        const Fecha desde = std::min(*primera, primer_dia_leido(p.detecciones, corte_antes, corte_despues));
        if (previas && previas->empresa_id == r.empresa_id && previas->desde == desde &&
            previas->clientes == p.clientes)
            lector.adoptar(std::move(*previas));
        else lector.precargar(r.empresa_id, p.clientes, desde);
        for (std::size_t i = 0; i < registros.size(); ++i)
            if (const std::int64_t c = _i(registros[i]["cliente_id_orbel"]); !p.clientes.count(c))
                ultimo_caso_aparte[c] = i;
    }
    // Their lines lie across the whole table: read through a reader that
    // maps no page and caches few, the analysis holds none of those pages.
    std::optional<SQLite::Database> aparte;
    if (const char* archivo = sqlite3_db_filename(con.getHandle(), "main");
        !ultimo_caso_aparte.empty() && archivo && *archivo) {
        aparte.emplace(sqlite_context::abrir_lector(archivo));
        aparte->exec("PRAGMA mmap_size = 0; PRAGMA cache_size = -2000");
        lector.leer_aparte(*aparte);
    }
    SQLite::Statement ins(con, INSERTAR_FILA);
    // Up to here this analysis wrote no follow-up: the shared reader's
    // movements are the ones the store holds.
    lector.tomar_gestiones(casos);
    // The run after the load's opportunity of each key, which the case's rule
    // reads a worse reading on.
    std::map<std::string, std::int64_t> despues;
    if (con_antes && r.ejecucion_despues_id) {
        SQLite::Statement s(con,
                            "SELECT clave_oportunidad, MIN(oportunidad_id) FROM oportunidades WHERE ejecucion_id=? "
                            "AND clave_oportunidad IS NOT NULL GROUP BY clave_oportunidad");
        s.bind(1, static_cast<int64_t>(*r.ejecucion_despues_id));
        while (s.executeStep()) despues.emplace(s.getColumn(0).getString(), s.getColumn(1).getInt64());
    }
    // A management counts as prior when it was saved before the load was
    // committed (the load it records; an older store's, by the commit time).
    const Valor confirmacion = columnas_cargas.count("fecha_carga") ? carga["fecha_carga"] : Valor{};
    const auto recuperadas = recuperadas_antes(con, r.empresa_id, r.carga_id);
    ciclo_casos::CargasDeCierres cargas_de_cierres(con);
    // The cut of the run each case outside the run before was detected in.
    std::map<std::int64_t, std::optional<Fecha>> cortes_de_ejecuciones;
    const auto corte_de = [&](const Registro& o) -> std::optional<Fecha> {
        const std::int64_t ejecucion = _i(o["ejecucion_id"], r.ejecucion_antes_id);
        if (ejecucion == r.ejecucion_antes_id) return std::nullopt;
        auto [it, nuevo] = cortes_de_ejecuciones.try_emplace(ejecucion);
        if (nuevo)
            if (const auto fila = lr::primera_fila(
                    con, "SELECT fecha_corte_datos FROM ejecuciones_orbel WHERE ejecucion_id=?", {Valor{ejecucion}}))
                it->second = _to_date((*fila)["fecha_corte_datos"]);
        return it->second;
    };
    // The lines each case's episode began with: those of the load whose
    // analysis made the run that detected it (its detection saw them), or,
    // for an episode a person took up after DORVA's closure, those loaded
    // when they did (the closure's own load where the store does not say):
    // the purchases DORVA closed on are the closed episode's recovery, never
    // this one's state.
    std::map<std::int64_t, std::optional<std::int64_t>> cargas_de_ejecuciones;  // by run
    const auto carga_de_la_ejecucion = [&](std::int64_t ejecucion) {
        auto [it, nuevo] = cargas_de_ejecuciones.try_emplace(ejecucion);
        if (nuevo)
            if (const auto fila = lr::primera_fila(
                    con, "SELECT MIN(carga_id) AS carga_id FROM analisis_cargas WHERE ejecucion_despues_id=?",
                    {Valor{ejecucion}}))
                it->second = lr::entero((*fila)["carga_id"]);
        return it->second;
    };
    const auto episodio_leido = [&](const ciclo_casos::Episodio& ep, const Registro& o) {
        EpisodioLeido e;
        e.tomada = ep.inicio == ciclo_casos::Apertura::tomada_tras_cierre;
        if (!e.tomada) e.vistas_hasta = carga_de_la_ejecucion(_i(o["ejecucion_id"], r.ejecucion_antes_id));
        else if (ep.tomada_tras_carga) e.vistas_hasta = ep.tomada_tras_carga;
        else if (ep.tomada_tras_cierre) e.vistas_hasta = cargas_de_cierres.de(*ep.tomada_tras_cierre);
        return e;
    };
    for (std::size_t i_caso = 0; i_caso < registros.size(); ++i_caso) {
        const Registro& o = registros[i_caso];
        const std::string clave = clave_de(o);
        // The case as this load reads it: its episode at the run before the
        // load, from what was there before the load. A management counts
        // within that episode.
        const ciclo_casos::EstadoCaso caso_antes =
            casos.caso_de_la_carga(clave, r.ejecucion_antes_id, r.carga_id, cargas_de_cierres);
        const std::int64_t episodio = caso_antes.episodio.numero;
        // An episode has its recovery once, whoever closed the case: one the
        // system closed with a sale (a person's closure after it included),
        // or one an earlier load read recovered. Asked only of a row read as
        // a recovery, or of an open case whose measure read it recovered.
        const auto ya_recuperado = [&] {
            if (!caso_antes.episodio.cierres_del_sistema.empty()) return true;
            if (const auto it = recuperadas.find(clave); it != recuperadas.end())
                for (const auto& [carga, antes] : it->second)
                    if (casos.caso_de_la_carga(clave, antes, carga, cargas_de_cierres).episodio.numero == episodio)
                        return true;
            return false;
        };
        EpisodioLeido leido = episodio_leido(caso_antes.episodio, o);
        leido.abierto_sin_recuperacion = [&] { return caso_antes.abierto() && !ya_recuperado(); };
        Evaluacion e = _evaluation_for_opportunity(
            lector, o, r.carga_id, r.ejecucion_antes_id, corte_antes, corte_despues, confirmacion,
            [&](std::int64_t seguimiento_id, std::int64_t ejecucion_id) {
                // A person's word on the system's closure is no management of it.
                return casos.episodio_de_accion(clave, seguimiento_id, ejecucion_id) == episodio &&
                       !casos.palabra_sobre_cierre(clave, seguimiento_id);
            },
            corte_de(o), leido);
        // A later sale in the same episode is no new result (the closure this
        // load itself wrote, read by an analysis made again, is not earlier);
        // only a new episode can be recovered again. The row's states say so
        // too: the class it reaches now is the one it held before the load,
        // so that no reader of the two states (OPERACIÓN's changes, the
        // panel's columns) reads a rise.
        if (vocabulario_casos::evolucion_mejora(e.evolution) && ya_recuperado()) {
            e.evolution = "SIN_CAMBIO";
            e.reason = MOTIVO_YA_RECUPERADO;
            e.state_before = e.state_after;
        }
        const auto tras = despues.find(clave);
        // The case is read from the state it holds at the run before the load (ciclo_casos).
        const std::optional<bool> detectada =
            con_antes && r.ejecucion_despues_id ? std::optional<bool>(tras != despues.end()) : std::nullopt;
        switch (ciclo_casos::lectura_de_carga(ciclo_casos::cerrado_por_el_sistema_antes(
                                                  casos, cargas_de_cierres, clave, r.ejecucion_antes_id, r.carga_id),
                                              detectada)) {
            case ciclo_casos::LecturaCarga::cerrado:
                if (e.reason != MOTIVO_YA_RECUPERADO) e.reason = MOTIVO_CASO_CERRADO;
                e.evolution = "SIN_CAMBIO";
                e.state_before = e.state_after = "RECUPERADO";
                break;
            case ciclo_casos::LecturaCarga::fuera_de_la_ejecucion:
                if (e.evolution == "EMPEORO") {
                    e.evolution = e.impacted && e.state_after == "SIGUE_PENDIENTE" ? "SIGUE_PENDIENTE" : "SIN_CAMBIO";
                    e.reason = MOTIVO_FUERA_DE_LA_EJECUCION;
                    e.state_before = e.state_after;
                }
                break;
            case ciclo_casos::LecturaCarga::tal_cual: break;
        }
        const auto guardado = operativos_guardados.find(clave);
        insertar_fila(ins, r.carga_id, r.empresa_id, inicio, o,
                      tras == despues.end() ? std::nullopt : std::optional<std::int64_t>(tras->second),
                      guardado != operativos_guardados.end() ? guardado->second : estado_operativo(casos, o), e);
        DetalleCambio d;
        d.clave = clave_de(o);
        d.cliente = o["cliente"];
        d.cliente_id_orbel = _i(o["cliente_id_orbel"]);
        d.incidencia = e.incidence;
        d.incidencia_etiqueta = e.incidence_label;
        d.estado_antes = e.state_before;
        d.estado_despues = e.state_after;
        d.evolucion = e.evolution;
        d.gestion_previa = e.management != 0;
        d.venta_carga = e.client_load;
        d.venta_objetivo_carga = e.target_load;
        d.motivo = e.reason;
        d.impactado = e.impacted != 0;
        r.detalle.push_back(std::move(d));
        if (const auto it = ultimo_caso_aparte.find(_i(o["cliente_id_orbel"]));
            it != ultimo_caso_aparte.end() && it->second == i_caso)
            lector.olvidar(r.empresa_id, it->first);
    }

    // Evaluated: every case of the run before the load; touched: those the load's sales reached.
    conteo_carga::ConteoCarga conteo;
    for (const auto& d : r.detalle)
        conteo.sumar({.evolucion = d.evolucion,
                      .tocado = d.impactado,
                      .gestion_previa = d.gestion_previa ? 1 : 0,
                      .venta_carga = d.venta_carga,
                      .cliente_id_orbel = d.cliente_id_orbel});
    const std::int64_t con_venta = conteo.con_venta_carga;
    r.oportunidades_base = r.casos_evaluados = conteo.evaluados;
    r.oportunidades_afectadas = conteo.tocados;
    conteo_carga::copiar_evoluciones(r, conteo);
    r.parciales_con_gestion = conteo.parciales_con_gestion;
    r.parciales_sin_gestion = conteo.parciales_sin_gestion;
    r.ventas_sin_gestion = conteo.ventas_sin_gestion;

    // The load's new alerts are its stored rows of the keys new to the run
    // after it, so that the header counts what the load holds.
    {
        SQLite::Statement s(con,
                            "SELECT COUNT(*) FROM evolucion_oportunidades WHERE carga_id=? AND "
                            "evolucion_comercial='NUEVA_ALERTA'");
        s.bind(1, static_cast<int64_t>(r.carga_id));
        if (s.executeStep()) r.nuevas_alertas = s.getColumn(0).getInt64();
    }

    SQLite::Statement cab(con, sql_cabecera());
    int i = 0;
    const auto entero = [&](std::int64_t v) { cab.bind(++i, static_cast<int64_t>(v)); };
    entero(r.carga_id);
    cab.bind(++i, "COMPLETADO");
    con_antes ? cab.bind(++i, static_cast<int64_t>(r.ejecucion_antes_id)) : cab.bind(++i);
    r.ejecucion_despues_id ? cab.bind(++i, static_cast<int64_t>(*r.ejecucion_despues_id)) : cab.bind(++i);
    con_antes ? cab.bind(++i, pf::texto_iso(corte_antes)) : cab.bind(++i);
    cab.bind(++i, pf::texto_iso(corte_despues));
    cab.bind(++i, inicio);
    cab.bind(++i, pf::ahora_iso_local());
    cab.bind(++i, VERSION);
    entero(r.oportunidades_afectadas);
    entero(r.recuperados);
    entero(r.recuperaciones_parciales);
    entero(r.siguen_pendientes);
    entero(r.sin_cambio);
    entero(r.nuevas_alertas);
    cab.bind(++i);
    entero(r.empresa_id);
    entero(r.oportunidades_base);
    entero(con_venta);
    entero(r.ventas_sin_gestion);
    entero(r.recuperados_con_gestion);
    entero(r.recuperados_sin_gestion);
    entero(r.parciales_con_gestion);
    entero(r.parciales_sin_gestion);
    lr::enlazar(cab, ++i, r.fecha_carga);
    lr::enlazar(cab, ++i, r.nombre_archivo);
    cab.bind(++i, NOTA_CARGA);
    entero(r.clientes_venta_sin_gestion);
    entero(r.sin_cambio);
    cab.exec();
    SQLite::Statement det(con,
                          "UPDATE analisis_cargas SET deteriorados=?, casos_con_cambio_comercial=? WHERE carga_id=?");
    det.bind(1, static_cast<int64_t>(r.empeoraron));
    det.bind(2, static_cast<int64_t>(r.casos_con_cambio_comercial));
    det.bind(3, static_cast<int64_t>(r.carga_id));
    det.exec();
    return r;
}

}  // namespace detalle

}  // namespace core::servicios::evolucion_seguimiento_v1

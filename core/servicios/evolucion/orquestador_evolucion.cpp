#include "core/servicios/evolucion/orquestador_evolucion.hpp"

#include <SQLiteCpp/Statement.h>

#include <algorithm>
#include <map>
#include <stdexcept>

#include "core/almacen/bootstrap_bd.hpp"
#include "core/almacen/bootstrap_bd_registro.hpp"
#include "core/entrada/calidad_datos.hpp"
#include "core/almacen/database.hpp"
#include "core/almacen/lineas_carga.hpp"
#include "core/almacen/migrar_evolucion_comercial.hpp"
#include "core/plataforma/errores.hpp"
#include "core/plataforma/formato.hpp"
#include "core/plataforma/json.hpp"
#include "core/plataforma/mensajes_error.hpp"
#include "core/servicios/evolucion/analisis_pendiente.hpp"
#include "core/servicios/evolucion/bonificaciones_seguimiento.hpp"
#include "core/servicios/evolucion/evolucion_seguimiento_bloques.hpp"
#include "core/servicios/reglas/ciclo_casos.hpp"
#include "core/servicios/reglas/clasificacion_comercial_ventas.hpp"
#include "core/servicios/reglas/clientes_gestionables.hpp"
#include "core/servicios/evolucion/estado_cartera.hpp"
#include "core/servicios/evolucion/impacto_carga.hpp"
#include "core/servicios/evolucion/orquestador_evolucion_comparar.hpp"
#include "core/almacen/sqlite_context.hpp"

namespace core::servicios::orquestador_evolucion_v1 {

namespace pf = core::plataforma;
namespace ccv = clasificacion_comercial_ventas_v1;
namespace bso = bonificaciones_seguimiento_v1;
namespace impacto = impacto_carga_v1;
namespace es = evolucion_seguimiento_v1;
using core::persistir_ejecucion_orbel::ResumenPersistencia;
using core::sqlite_context::Transaccion;
using json = nlohmann::ordered_json;

namespace {

constexpr std::int64_t LIMITE_EVALUACION = 1000000;

void _progreso(const Progreso& callback, const std::string& mensaje) {
    if (!callback) return;
    try {
        callback(mensaje);
    } catch (...) {
        // A broken progress receiver never stops an analysis.
    }
}

SQLite::Database _conectar() { return sqlite_context::abrir_analisis(database::DB_PATH()); }

void asegurar_esquema(SQLite::Database& con) { migrar_evolucion_comercial_v1::asegurar_esquema(con); }

struct Ejecucion {
    std::int64_t id = 0;
    std::optional<std::string> corte;  // as stored
};

// The day of a stored cut (its first ten characters); none without one.
std::optional<pf::Fecha> dia_del_corte(const std::optional<std::string>& corte) {
    return corte ? pf::fecha_desde_iso(std::string_view(*corte).substr(0, 10)) : std::nullopt;
}

// The cut of the run after the load, which every later step measures at.
pf::Fecha corte_de_la_ejecucion(std::int64_t ejecucion_id, const std::optional<std::string>& corte) {
    if (const auto dia = dia_del_corte(corte)) return *dia;
    throw pf::ErrorEjecucion("La ejecución " + std::to_string(ejecucion_id) + " no tiene un corte de datos legible (" +
                             corte.value_or("vacío") + ").");
}

std::optional<Ejecucion> leer_ejecucion(SQLite::Statement& s) {
    if (!s.executeStep()) return std::nullopt;
    Ejecucion e{s.getColumn(0).getInt64(), std::nullopt};
    if (!s.getColumn(1).isNull()) e.corte = s.getColumn(1).getString();
    return e;
}

// The company's latest run, or its latest run before `antes_de` when given.
std::optional<Ejecucion> _ultima_ejecucion(SQLite::Database& con, std::int64_t empresa_id,
                                           std::optional<std::int64_t> antes_de = std::nullopt) {
    SQLite::Statement s(con, std::string("SELECT ejecucion_id, fecha_corte_datos FROM ejecuciones_orbel WHERE "
                                         "empresa_id=?") +
                                 (antes_de ? " AND ejecucion_id<?" : "") + " ORDER BY ejecucion_id DESC LIMIT 1");
    s.bind(1, static_cast<int64_t>(empresa_id));
    if (antes_de) s.bind(2, static_cast<int64_t>(*antes_de));
    return leer_ejecucion(s);
}

// The run recorded after the latest earlier load whose analysis completed.
std::optional<Ejecucion> _ejecucion_de_carga_anterior(SQLite::Database& con, std::int64_t empresa_id,
                                                      std::int64_t carga_id) {
    SQLite::Statement s(con,
                        "SELECT e.ejecucion_id, e.fecha_corte_datos FROM analisis_cargas a JOIN ejecuciones_orbel e ON "
                        "e.ejecucion_id=a.ejecucion_despues_id WHERE a.empresa_id=? AND a.carga_id<? AND "
                        "a.estado_analisis='COMPLETADO' ORDER BY a.carga_id DESC LIMIT 1");
    s.bind(1, static_cast<int64_t>(empresa_id));
    s.bind(2, static_cast<int64_t>(carga_id));
    return leer_ejecucion(s);
}

struct AnalisisExistente {
    std::optional<std::int64_t> ejecucion_antes_id;
    std::optional<std::int64_t> ejecucion_despues_id;
    std::optional<std::string> corte_antes;
};

std::optional<AnalisisExistente> _analisis_existente(SQLite::Database& con, std::int64_t carga_id) {
    SQLite::Statement s(
        con, "SELECT ejecucion_antes_id, ejecucion_despues_id, corte_antes FROM analisis_cargas WHERE carga_id=?");
    s.bind(1, static_cast<int64_t>(carga_id));
    if (!s.executeStep()) return std::nullopt;
    AnalisisExistente a;
    if (!s.getColumn(0).isNull()) a.ejecucion_antes_id = s.getColumn(0).getInt64();
    if (!s.getColumn(1).isNull()) a.ejecucion_despues_id = s.getColumn(1).getInt64();
    if (!s.getColumn(2).isNull()) a.corte_antes = s.getColumn(2).getString();
    return a;
}

std::optional<std::string> ultima_venta_real(SQLite::Database& con, std::int64_t empresa_id) {
    return estado_cartera_v1::detalle::ultima_venta_real(con, empresa_id);
}

json detalle_de(SQLite::Database& con, std::int64_t carga_id) {
    SQLite::Statement s(con, "SELECT detalle_json FROM analisis_cargas WHERE carga_id=?");
    s.bind(1, static_cast<int64_t>(carga_id));
    if (!s.executeStep() || s.getColumn(0).isNull()) return json::object();
    const std::string texto = s.getColumn(0).getString();
    json d = pf::leer_json(texto.empty() ? "{}" : texto);
    return d.is_object() ? d : json::object();
}

json entrada(const json& detalle, const char* clave) {
    const auto it = detalle.find(clave);
    return it == detalle.end() || it->is_null() ? json::object() : *it;
}

std::vector<std::string> advertencias_de(const json& diagnostico) {
    if (!diagnostico.is_object() || diagnostico.empty()) return {};
    const auto estado = diagnostico.find("estado");
    if (estado != diagnostico.end() && estado->is_string() && estado->get<std::string>() == "EJECUTA") return {};
    const auto mensaje = diagnostico.find("mensaje");
    return {mensaje != diagnostico.end() && mensaje->is_string() ? mensaje->get<std::string>() : std::string()};
}

json a_json(const ccv::ResumenClasificacion& r) {
    json j;
    j["version"] = r.version;
    j["candidatas"] = r.candidatas;
    j["insertadas"] = r.insertadas;
    j["existentes"] = r.existentes;
    j["regla"] = {
        {"importe_max", r.regla.importe_max}, {"ratio_max", r.regla.ratio_max}, {"costo_min", r.regla.costo_min}};
    return j;
}

json a_json(const bso::ResultadoPreparacion& r) {
    json j;
    j["version"] = r.version;
    j["bonificaciones"] = r.bonificaciones;
    j["evaluaciones_preparadas"] = r.evaluaciones_preparadas;
    return j;
}

json a_json(const bso::ResultadoEvaluacion& r) {
    json j;
    if (r.version) j["version"] = *r.version;
    j["evaluadas"] = r.evaluadas;
    j["con_venta_posterior"] = r.con_venta_posterior;
    return j;
}

json mapa(const std::vector<std::pair<std::string, std::int64_t>>& v) {
    json j = json::object();
    for (const auto& [k, n] : v) j[k] = n;
    return j;
}

template <class T>
json o_nulo(const std::optional<T>& v) {
    return v ? json(*v) : json(nullptr);
}
json o_nulo(const std::optional<pf::Fecha>& v) { return v ? json(pf::texto_iso(*v)) : json(nullptr); }

// The analysis writes only after the store's full check passed (the import
// or the window ran it): when it ends, on success or failure, the store's new
// state is recorded as checked, so that the next import needs no second full
// check of what this program wrote.
struct RegistrarAlTerminar {
    RegistrarAlTerminar() = default;
    RegistrarAlTerminar(const RegistrarAlTerminar&) = delete;
    RegistrarAlTerminar& operator=(const RegistrarAlTerminar&) = delete;
    ~RegistrarAlTerminar() {
        try {
            bootstrap_bd::registrar_escritura_propia();
        } catch (...) {
            // only a check more at the next import
        }
    }
};

// The portfolio stored with a run, at the run's cut. The run read its
// purchase days at that cut: while the lines and the bonus classes they
// depend on are as they were then, they are not read again. The evolution
// schema is already ensured on `con`.
estado_cartera_v1::ResultadoCartera cartera_de_la_ejecucion(SQLite::Database& con, std::int64_t empresa_id,
                                                            pf::Fecha dia, std::int64_t ejecucion_id,
                                                            const estado_cartera_v1::detalle::EventosLeidos* leidos) {
    const std::string corte = pf::texto_iso(dia);
    if (leidos && leidos->corte == corte && leidos->marca == estado_cartera_v1::detalle::marca_eventos(con, empresa_id))
        return estado_cartera_v1::detalle::clasificar_cartera_esquema_asegurado(con, empresa_id, corte, ejecucion_id,
                                                                                true, &leidos->eventos);
    return estado_cartera_v1::clasificar_cartera(con, empresa_id, corte, ejecucion_id, true);
}

// Keeps the evolution ids as they are when the comparison's rows are stored
// and then replaced: the ids those rows would have taken stay used, so that
// the evaluation's rows get the same ids whether or not they were written.
void reservar_ids_comparacion(SQLite::Database& con, std::size_t filas) {
    if (filas == 0) return;
    {
        SQLite::Statement s(con,
                            "SELECT 1 FROM sqlite_master WHERE type='table' AND name='evolucion_oportunidades' AND "
                            "upper(sql) LIKE '%AUTOINCREMENT%'");
        if (!s.executeStep()) return;
    }
    std::int64_t usado = 0;
    bool con_fila = false;
    {
        SQLite::Statement s(con, "SELECT seq FROM sqlite_sequence WHERE name='evolucion_oportunidades'");
        if (s.executeStep()) {
            con_fila = true;
            usado = s.getColumn(0).isNull() ? 0 : s.getColumn(0).getInt64();
        }
    }
    {
        SQLite::Statement s(con, "SELECT MAX(evolucion_id) FROM evolucion_oportunidades");
        if (s.executeStep() && !s.getColumn(0).isNull()) usado = std::max(usado, s.getColumn(0).getInt64());
    }
    SQLite::Statement s(con, con_fila ? "UPDATE sqlite_sequence SET seq=? WHERE name='evolucion_oportunidades'"
                                      : "INSERT INTO sqlite_sequence(name, seq) VALUES('evolucion_oportunidades', ?)");
    s.bind(1, static_cast<int64_t>(usado + static_cast<std::int64_t>(filas)));
    s.exec();
}

// The load's per-opportunity evaluation, the last step of its analysis, in a
// savepoint of phase 3: its rows and header are the load's, so that the load's
// message, the changes panel and the results screen count the same cases. A
// failure undoes only the evaluation: the comparison's rows and header, worked
// out before the closures, stand for the load instead, the lines and the
// analysis stay, and the failure is kept on the header and returned as what it is.
es::detalle::ParEjecuciones par_de(const ResultadoAnalisis& r) {
    return {r.ejecucion_antes_id, r.ejecucion_despues_id, r.corte_antes, r.corte_despues};
}

void evaluar_evolucion(SQLite::Database& con, ResultadoAnalisis& r, const ResultadoComparacion& comparacion,
                       es::detalle::LineasLeidas* lineas, const ciclo_casos::LectorCasos* casos,
                       const es::detalle::EstadosAntes& estados_antes) {
    con.exec("SAVEPOINT evaluacion_carga");
    es::ResultadoCarga e;
    try {
        // The keys new to the run after the load are stored as the comparison
        // reads them (NUEVA_ALERTA), on a first load every key of its run; the
        // evaluation then replaces the rows of the keys of the run before.
        // A walk-in label's new keys are no alert: no case of it is stored
        // or counted, as the evaluation leaves out its other keys.
        const auto mostrador = clientes_gestionables::clientes_no_gestionables(con);
        std::size_t nuevas = 0;
        for (const auto& f : comparacion.filas)
            if (f.evolucion_comercial == "NUEVA_ALERTA") {
                if (!mostrador.count(f.cliente_id)) impacto::registrar(con, f);
                ++nuevas;
            }
        reservar_ids_comparacion(con, comparacion.filas.size() - nuevas);
        e = es::evaluar_carga(con, *r.carga_id, par_de(r), lineas, casos, &estados_antes);
        con.exec("RELEASE evaluacion_carga");
    } catch (const std::exception& error) {
        con.exec("ROLLBACK TO evaluacion_carga");
        con.exec("RELEASE evaluacion_carga");
        r.error_evaluacion = pf::describir(error);
        guardar(con, comparacion);
        const auto resumen =
            impacto::completar(con, *r.carga_id, r.ejecucion_despues_id, pf::texto_iso(*r.corte_despues));
        r.oportunidades_base = comparacion.antes;
        r.oportunidades_afectadas = resumen.oportunidades_afectadas;
        r.cubiertas = resumen.cubiertas;
        r.mejoras_parciales = resumen.mejoras_parciales;
        r.siguen_pendientes = resumen.siguen_pendientes;
        r.sin_cambio = resumen.sin_cambio;
        r.nuevas_alertas = resumen.nuevas_alertas;
        r.distribucion = resumen.distribucion;
        SQLite::Statement s(con, "UPDATE analisis_cargas SET mensaje_error=? WHERE carga_id=?");
        s.bind(1, std::string(MENSAJE_SIN_EVALUACION) + " " + r.error_evaluacion);
        s.bind(2, static_cast<int64_t>(*r.carga_id));
        s.exec();
        return;
    }
    r.oportunidades_base = e.oportunidades_base;
    r.oportunidades_afectadas = e.oportunidades_afectadas;
    r.cubiertas = e.recuperados;
    r.mejoras_parciales = e.recuperaciones_parciales;
    r.empeoraron = e.empeoraron;
    r.siguen_pendientes = e.siguen_pendientes;
    r.sin_cambio = e.sin_cambio;
    r.nuevas_alertas = e.nuevas_alertas;
    std::map<std::string, std::int64_t> por_evolucion;
    for (const auto& d : e.detalle)
        if (d.impactado) ++por_evolucion[d.evolucion];
    r.distribucion.assign(por_evolucion.begin(), por_evolucion.end());
}

// The engines cut at the latest real sale (a current VENTA line with a
// quantity and an amount above zero): without one the analysis cannot run,
// and no retry mends that until other lines arrive.
class SinDatosParaAnalizar : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

std::string motivo_sin_ventas_reales(SQLite::Database& con, std::int64_t empresa_id) {
    SQLite::Statement s(con,
                        "SELECT COUNT(*), COALESCE(SUM(COALESCE(cantidad,0)>0),0) FROM ventas WHERE empresa_id=? AND "
                        "tratamiento_movimiento='VENTA'");
    s.bind(1, static_cast<int64_t>(empresa_id));
    s.executeStep();
    const std::int64_t ventas = s.getColumn(0).getInt64();
    const std::int64_t con_cantidad = s.getColumn(1).getInt64();
    const std::string fin =
        " Los análisis comerciales solo cuentan ventas vigentes con cantidad e importe mayores "
        "que cero: DORVA no reintentará este análisis, y la próxima carga que traiga esas ventas "
        "se analizará como siempre.";
    if (ventas == 0)
        return "No hay ventas que analizar: las líneas guardadas son notas de crédito, devoluciones o ajustes." + fin;
    if (con_cantidad == 0)
        return "No hay ventas que analizar: ninguna venta guardada trae cantidad (el archivo no tiene columna de "
               "cantidad o la trae vacía)." +
               fin;
    return "No hay ventas que analizar: ninguna venta vigente guardada tiene cantidad e importe mayores que cero." +
           fin;
}

// What an earlier analysis of the load stored, which an analysis made again
// keeps: each case's state before and after the load, and whether a later
// load was analysed on top of it (its episodes and follow-ups are theirs).
struct LoGuardado {
    es::detalle::EstadosAntes antes, despues;
    bool cargas_posteriores = false;
};

// Whether a load of the company after `carga_id` has its analysis completed.
bool con_cargas_posteriores(SQLite::Database& con, std::int64_t empresa_id, std::int64_t carga_id) {
    SQLite::Statement s(con,
                        "SELECT 1 FROM analisis_cargas WHERE empresa_id=? AND carga_id>? AND "
                        "estado_analisis='COMPLETADO' LIMIT 1");
    s.bind(1, static_cast<int64_t>(empresa_id));
    s.bind(2, static_cast<int64_t>(carga_id));
    return s.executeStep();
}

// Phases 2 and 3 of a load's analysis; a failure here is recorded as ERROR
// (SIN_DATOS when the stored lines hold no real sale).
ResultadoAnalisis fases_dos_y_tres(std::int64_t empresa_id, std::int64_t carga_id, const Progreso& progreso,
                                   const PersistirEjecucion& persistir, ResultadoAnalisis r,
                                   std::optional<std::int64_t> despues_registrada, const LoGuardado& guardado) {
    const es::detalle::EstadosAntes& estados_antes = guardado.antes;
    const auto ultima_real = sqlite_context::conexion_cerrada(_conectar(), [&](SQLite::Database& con) {
        auto ultima = ultima_venta_real(con, empresa_id);
        if (!despues_registrada && (!ultima || ultima->empty()))
            throw SinDatosParaAnalizar(motivo_sin_ventas_reales(con, empresa_id));
        return ultima;
    });

    std::optional<Ejecucion> despues;
    if (despues_registrada) {
        despues = sqlite_context::conexion_cerrada(_conectar(), [&](SQLite::Database& con) {
            SQLite::Statement s(con,
                                "SELECT ejecucion_id,fecha_corte_datos FROM ejecuciones_orbel WHERE ejecucion_id=? AND "
                                "empresa_id=?");
            s.bind(1, static_cast<int64_t>(*despues_registrada));
            s.bind(2, static_cast<int64_t>(empresa_id));
            return leer_ejecucion(s);
        });
    }
    json diagnostico = json::object();
    std::shared_ptr<const estado_cartera_v1::detalle::EventosLeidos> eventos_compra;
    if (despues) {
        // An earlier attempt (or analysis) stored the load's run: it is used
        // as it is, and said so.
        _progreso(progreso, "Usando la ejecución de motores ya guardada para esta carga (ejecución " +
                                std::to_string(despues->id) + "); no se recalculan los motores…");
        r.ejecucion_despues_id = despues->id;
        r.corte_despues = corte_de_la_ejecucion(despues->id, despues->corte);
    } else {
        _progreso(progreso, "Recalculando motores comerciales…");
        const ResumenPersistencia resumen = persistir(empresa_id, ultima_real);
        r.ejecucion_despues_id = resumen.ejecucion_id;
        r.corte_despues = corte_de_la_ejecucion(resumen.ejecucion_id, resumen.fecha_corte);
        eventos_compra = resumen.eventos_compra;
        if (resumen.diagnostico_margen.is_object() && !resumen.diagnostico_margen.empty())
            diagnostico = resumen.diagnostico_margen;
        // The run and its margin diagnostic are recorded at once, so that a
        // retry after a later failure reuses both.
        sqlite_context::conexion_cerrada(_conectar(), Transaccion::Modo::inmediata, [&](SQLite::Database& con) {
            asegurar_esquema(con);
            impacto::marcar_ejecucion_despues(con, carga_id, *r.ejecucion_despues_id, pf::texto_iso(*r.corte_despues));
            if (!diagnostico.empty()) calidad_datos_v3::actualizar_detalle(con, carga_id, "margen", diagnostico);
        });
    }

    return sqlite_context::conexion_cerrada(_conectar(), Transaccion::Modo::inmediata, [&](SQLite::Database& con) {
        // The schema guard runs once here for every step of the phase.
        asegurar_esquema(con);
        const json detalle = detalle_de(con, carga_id);
        if (diagnostico.empty()) diagnostico = entrada(detalle, "margen");
        r.diagnostico_margen = diagnostico;
        r.advertencias = advertencias_de(diagnostico);
        calidad_datos_v3::actualizar_detalle(con, carga_id, "margen", diagnostico);
        r.calidad_datos = entrada(detalle, "calidad_datos");

        _progreso(progreso, "Comparando oportunidades antes y después…");
        const auto cartera =
            cartera_de_la_ejecucion(con, empresa_id, *r.corte_despues, *r.ejecucion_despues_id, eventos_compra.get());
        r.cartera = cartera.distribucion;
        // The company's cases and every key's follow-up movements, read once
        // for the comparison, the evaluation and the closures. Up to the
        // closures nothing written here changes what the reader read but the
        // evaluation's own rows of this load (the load's earlier rows went
        // when its analysis began), which it reads again before the closures:
        // no follow-up is written before the closures. Only the keys of the
        // two runs, the assigned ones and those a person holds open are asked
        // about, so only those are read: the keys that left the runs closed
        // keep their history unread.
        std::vector<std::int64_t> ejecuciones_de_la_carga;
        if (r.ejecucion_antes_id) ejecuciones_de_la_carga.push_back(*r.ejecucion_antes_id);
        ejecuciones_de_la_carga.push_back(*r.ejecucion_despues_id);
        ciclo_casos::LectorCasos casos(con, empresa_id, ciclo_casos::Lectura::analisis, ejecuciones_de_la_carga);
        auto lineas = detalle::leer_lineas_de_la_carga(con, empresa_id, carga_id, par_de(r), &casos);
        auto comparacion =
            comparar(con, empresa_id, carga_id, r.ejecucion_antes_id, *r.ejecucion_despues_id, r.corte_antes,
                     *r.corte_despues, diagnostico, lineas.ventana ? &*lineas.ventana : nullptr, &casos);
        // Each row keeps the states an earlier analysis of the load stored:
        // what came after it is no part of the load.
        const auto guardado_en = [](const es::detalle::EstadosAntes& estados, const std::optional<std::string>& clave,
                                    std::optional<std::string>& estado) {
            if (const auto it = clave ? estados.find(*clave) : estados.end(); it != estados.end())
                estado =
                    pf::es_nulo(it->second) ? std::nullopt : std::optional<std::string>(pf::texto_valor(it->second));
        };
        for (auto& f : comparacion.filas) {
            guardado_en(estados_antes, f.clave_oportunidad, f.estado_operativo_antes);
            guardado_en(guardado.despues, f.clave_oportunidad, f.estado_operativo_despues);
        }
        lineas.ventana.reset();
        // The evaluation and the closures write thousands of rows in this one
        // transaction: their pages stay in memory until its commit.
        sqlite_context::dimensionar_cache_escritura(con, database::DB_PATH());

        _progreso(progreso, "Guardando impacto y seguimiento de la carga…");
        r.bonificaciones_evaluadas =
            a_json(bso::evaluar_pendientes(con, empresa_id, pf::texto_iso(*r.corte_despues), LIMITE_EVALUACION));
        _progreso(progreso, "Evaluando la evolución comercial de cada oportunidad…");
        evaluar_evolucion(con, r, comparacion, lineas.evaluacion ? &*lineas.evaluacion : nullptr, &casos,
                          estados_antes);
        // The closures follow the load's stored verdict, after it: the keys the
        // evaluation reads as recovered. Without an evaluation no key is closed,
        // since every screen would judge such a closure against no verdict.
        // A load analysed again after a later load's analysis writes no
        // follow-up: its own closures are stored already, and the newest run's
        // episodes and owners belong to the later loads.
        if (!guardado.cargas_posteriores) {
            casos.leer_empeoros_de_la_carga(con, carga_id);
            if (r.error_evaluacion.empty())
                r.cierres_automaticos =
                    _cerrar_recuperadas(con, empresa_id, carga_id, cierres_de_la_evaluacion(con, carga_id, &casos));
            // A case the run opened again starts its new episode with no
            // owner; the closures just written began no episode, so the
            // analysis' one reading of the cases still tells each start.
            ciclo_casos::terminar_responsables_anteriores(con, empresa_id, &casos);
        }
        r.estado = "COMPLETADO";
        return r;
    });
}

}  // namespace

std::string ResultadoAnalisis::resumen_calidad() const { return calidad_datos_v3::resumen_calidad(calidad_datos); }

json ResultadoAnalisis::a_json() const {
    json j;
    j["estado"] = estado;
    j["version"] = version;
    if (estado != "COMPLETADO") {
        if (carga_id) j["carga_id"] = *carga_id;
        j["error"] = error;
        if (carga_pendiente) j["carga_pendiente"] = *carga_pendiente;
        if (!cargas_anteriores.empty()) j["cargas_anteriores_terminadas"] = cargas_anteriores;
        return j;
    }
    if (!carga_id) {
        j["ejecucion_id"] = o_nulo(ejecucion_id);
        j["fecha_corte"] = o_nulo(fecha_corte);
        j["bonificaciones"] = bonificaciones;
        j["cartera"] = mapa(cartera);
        j["bonificaciones_evaluadas"] = bonificaciones_evaluadas;
        j["clientes_historicos_excluidos"] = clientes_historicos_excluidos;
        j["diagnostico_margen"] = diagnostico_margen;
        j["advertencias"] = advertencias;
        return j;
    }
    j["carga_id"] = *carga_id;
    j["ejecucion_antes_id"] = o_nulo(ejecucion_antes_id);
    j["ejecucion_despues_id"] = o_nulo(ejecucion_despues_id);
    j["corte_antes"] = o_nulo(corte_antes);
    j["corte_despues"] = o_nulo(corte_despues);
    j["clasificacion_bonificaciones"] = clasificacion_bonificaciones;
    j["bonificaciones_preparadas"] = bonificaciones_preparadas;
    j["bonificaciones_evaluadas"] = bonificaciones_evaluadas;
    j["cartera"] = mapa(cartera);
    j["cierres_automaticos"] = cierres_automaticos;
    j["oportunidades_afectadas"] = oportunidades_afectadas;
    j["cubiertas"] = cubiertas;
    j["mejoras_parciales"] = mejoras_parciales;
    j["empeoraron"] = empeoraron;
    j["siguen_pendientes"] = siguen_pendientes;
    j["sin_cambio"] = sin_cambio;
    j["nuevas_alertas"] = nuevas_alertas;
    j["distribucion"] = mapa(distribucion);
    j["diagnostico_margen"] = diagnostico_margen;
    j["advertencias"] = advertencias;
    j["calidad_datos"] = calidad_datos;
    if (!error_evaluacion.empty()) j["error_evaluacion"] = error_evaluacion;
    if (!cargas_anteriores.empty()) j["cargas_anteriores_terminadas"] = cargas_anteriores;
    return j;
}

ResultadoAnalisis analizar_carga_post_commit(std::int64_t empresa_id, std::int64_t carga_id, const Progreso& progreso,
                                             const PersistirEjecucion& persistir) {
    // The load's lines are stored: a refusal met from here on says what of
    // the analysis was not saved, never that nothing was.
    const bootstrap_bd::registro::TrasUnaConfirmacion tras_la_carga;
    // One analysis of the store at a time: a load PROCESANDO is this run's while it lasts.
    const analisis_pendiente::TurnoCargas turno(progreso);
    const RegistrarAlTerminar registrar;
    // Every connection of the analysis waits alike for a busy store (ended
    // before the record above is written).
    const sqlite_context::EsperaMinima espera(sqlite_context::ESPERA_ANALISIS_MS);
    // The load's lines are counted within its period once for every step.
    const lineas_carga::MemoriaDias memoria_dias;
    ResultadoAnalisis r;
    r.version = VERSION;
    r.carga_id = carga_id;

    // Phase 1: a failure is raised and rolls the row back to its earlier state.
    _progreso(progreso, "Preparando análisis comercial de la carga…");
    std::optional<std::int64_t> despues_registrada;
    // The run before the load's cut as stored, which the load's row keeps.
    std::optional<std::string> corte_antes;
    // What an earlier analysis of the load stored of each case's states: its
    // rows go now, and the evaluation keeps the states the load read.
    LoGuardado guardado;
    sqlite_context::conexion_cerrada(_conectar(), Transaccion::Modo::inmediata, [&](SQLite::Database& con) {
        asegurar_esquema(con);
        auto existente = _analisis_existente(con, carga_id);
        if (existente) despues_registrada = existente->ejecucion_despues_id;
        // A run before the load is earlier than the load's own run: a header
        // naming that run (or a later one) as the run before holds no run
        // before (a first load compared with itself), and is read again.
        if (existente && existente->ejecucion_antes_id && despues_registrada &&
            *existente->ejecucion_antes_id >= *despues_registrada)
            existente->ejecucion_antes_id.reset();
        if (existente && existente->ejecucion_antes_id) {
            r.ejecucion_antes_id = existente->ejecucion_antes_id;
            corte_antes = existente->corte_antes;
            // An earlier load analysed after this one was marked (it waited
            // while this one was committed) left the run this load follows.
            if (!despues_registrada) {
                if (const auto previa = _ejecucion_de_carga_anterior(con, empresa_id, carga_id);
                    previa && previa->id > *r.ejecucion_antes_id) {
                    r.ejecucion_antes_id = previa->id;
                    corte_antes = previa->corte;
                }
            }
        } else {
            // With a run already recorded for this load, the run before the
            // load is the one before that run, never the run itself.
            if (const auto e = _ultima_ejecucion(con, empresa_id, despues_registrada)) {
                r.ejecucion_antes_id = e->id;
                corte_antes = e->corte;
            }
        }
        r.corte_antes = dia_del_corte(corte_antes);
        guardado.antes = es::detalle::estados_antes_guardados(con, carga_id);
        guardado.despues = es::detalle::estados_despues_guardados(con, carga_id);
        guardado.cargas_posteriores = con_cargas_posteriores(con, empresa_id, carga_id);
        impacto::iniciar(con, carga_id, empresa_id, r.ejecucion_antes_id, corte_antes);
        _progreso(progreso, "Clasificando ventas y posibles bonificaciones…");
        r.clasificacion_bonificaciones = a_json(ccv::clasificar_posibles_bonificaciones(con, empresa_id, carga_id));
        r.bonificaciones_preparadas = a_json(bso::preparar_eventos(con, empresa_id, carga_id));
    });

    try {
        return fases_dos_y_tres(empresa_id, carga_id, progreso, persistir, r, despues_registrada, guardado);
    } catch (const SinDatosParaAnalizar& e) {
        sqlite_context::conexion_cerrada(_conectar(), Transaccion::Modo::inmediata, [&](SQLite::Database& con) {
            asegurar_esquema(con);
            impacto::sin_datos(con, carga_id, e.what());
        });
        ResultadoAnalisis sin;
        sin.estado = ESTADO_SIN_DATOS;
        sin.version = VERSION;
        sin.carga_id = carga_id;
        sin.error = e.what();
        return sin;
    } catch (const std::exception& e) {
        const std::string error = pf::describir(e);
        // The failure is told when it happens: a store still held by another
        // writer (often the failure itself) gets the usual wait for the mark,
        // not the analysis' long one again. Unmarked, the load stays
        // PROCESANDO and is taken up again once nobody holds the turn.
        try {
            SQLite::Database con = _conectar();
            con.setBusyTimeout(sqlite_context::ESPERA_PREDETERMINADA_MS);
            sqlite_context::conexion_cerrada(std::move(con), Transaccion::Modo::inmediata, [&](SQLite::Database& c) {
                asegurar_esquema(c);
                impacto::fallar(c, carga_id, pf::explicar(e));
            });
        } catch (const std::exception&) {
            // the analysis' own error is the answer
        }
        ResultadoAnalisis fallo;
        fallo.estado = "ERROR";
        fallo.version = VERSION;
        fallo.carga_id = carga_id;
        fallo.error = error;
        return fallo;
    }
}

ResultadoAnalisis recalcular_baseline(std::int64_t empresa_id, const Progreso& progreso,
                                      const PersistirEjecucion& persistir) {
    const analisis_pendiente::TurnoCargas turno(progreso);
    const RegistrarAlTerminar registrar;
    const sqlite_context::EsperaMinima espera(sqlite_context::ESPERA_ANALISIS_MS);
    _progreso(progreso, "Actualizando clasificación comercial…");
    ResultadoAnalisis r;
    r.version = VERSION;
    const auto ultima_real =
        sqlite_context::conexion_cerrada(_conectar(), Transaccion::Modo::inmediata, [&](SQLite::Database& con) {
            asegurar_esquema(con);
            r.bonificaciones = ccv::clasificar_posibles_bonificaciones(con, empresa_id).candidatas;
            bso::preparar_eventos(con, empresa_id);
            sqlite_context::confirmar(con);
            return ultima_venta_real(con, empresa_id);
        });

    _progreso(progreso, "Recalculando motores al último corte…");
    const ResumenPersistencia resumen = persistir(empresa_id, ultima_real);
    r.ejecucion_id = resumen.ejecucion_id;
    r.fecha_corte = corte_de_la_ejecucion(resumen.ejecucion_id, resumen.fecha_corte);
    r.clientes_historicos_excluidos = resumen.clientes_historicos_excluidos;
    if (resumen.diagnostico_margen.is_object()) r.diagnostico_margen = resumen.diagnostico_margen;
    r.advertencias = advertencias_de(r.diagnostico_margen);

    _progreso(progreso, "Guardando cartera y evidencia actualizada…");
    sqlite_context::conexion_cerrada(_conectar(), Transaccion::Modo::inmediata, [&](SQLite::Database& con) {
        asegurar_esquema(con);
        r.cartera =
            cartera_de_la_ejecucion(con, empresa_id, *r.fecha_corte, *r.ejecucion_id, resumen.eventos_compra.get())
                .distribucion;
        r.bonificaciones_evaluadas =
            a_json(bso::evaluar_pendientes(con, empresa_id, pf::texto_iso(*r.fecha_corte), LIMITE_EVALUACION));
    });
    r.estado = "COMPLETADO";
    return r;
}

std::int64_t empresa_de_carga(std::int64_t carga_id) {
    SQLite::Database con = sqlite_context::abrir_lector_existente(database::DB_PATH(), "No se encontró la base: ");
    SQLite::Statement s(con, "SELECT empresa_id FROM cargas WHERE carga_id=?");
    s.bind(1, static_cast<int64_t>(carga_id));
    if (!s.executeStep() || s.getColumn(0).isNull())
        throw pf::ErrorValor("No existe la carga " + std::to_string(carga_id) + ".");
    return s.getColumn(0).getInt64();
}

ResultadoAnalisis analizar_carga_post_commit(std::int64_t empresa_id, std::int64_t carga_id, const Progreso& progreso) {
    return analizar_carga_post_commit(empresa_id, carga_id, progreso, persistencia_predeterminada());
}

ResultadoAnalisis recalcular_baseline(std::int64_t empresa_id, const Progreso& progreso) {
    return recalcular_baseline(empresa_id, progreso, persistencia_predeterminada());
}

// ---- loads analysed in order ------------------------------------------------
// The story of a load is told against the run of the load before it: no
// earlier load waiting for its analysis is ever analysed after a later one.

std::string texto_espera(std::int64_t pendiente, const std::string& motivo) {
    std::string causa = motivo;
    while (!causa.empty() && (causa.back() == '.' || causa.back() == ' ')) causa.pop_back();
    return "espera el análisis de la carga " + std::to_string(pendiente) + ", que no terminó" +
           (causa.empty() ? std::string() : " (" + causa + ")");
}

CargasAnteriores terminar_cargas_anteriores(std::optional<std::int64_t> antes_de, const Progreso& progreso,
                                            const PersistirEjecucion& persistir) {
    CargasAnteriores r;
    // The list is read in the turn: no other process finishes or commits a
    // load until these are done.
    const analisis_pendiente::TurnoCargas turno(progreso);
    // A list that cannot be read is no empty list: its error goes up as it is.
    const std::vector<analisis_pendiente::CargaPorAnalizar> cargas =
        analisis_pendiente::leer_cargas_por_analizar(antes_de);
    for (const auto& carga : cargas) {
        if (carga.en_curso) {
            r.pendiente = carga.carga_id;
            r.motivo = "otro proceso de DORVA la está analizando ahora";
            return r;
        }
        const std::string id = std::to_string(carga.carga_id);
        _progreso(progreso, "Terminando el análisis pendiente de la carga " + id + "…");
        ResultadoAnalisis hecho;
        try {
            hecho = analizar_carga_post_commit(carga.empresa_id, carga.carga_id, progreso, persistir);
        } catch (const std::exception& e) {
            hecho.estado = "ERROR";
            hecho.error = pf::describir(e);
        }
        if (hecho.estado == "COMPLETADO") {
            _progreso(progreso, "Análisis pendiente de la carga " + id + " terminado.");
        } else if (hecho.estado == ESTADO_SIN_DATOS) {
            _progreso(progreso, "La carga " + id + " queda sin análisis comercial: " + hecho.error);
        } else {
            r.pendiente = carga.carga_id;
            r.motivo = pf::describir_texto(hecho.error);
            return r;
        }
        r.terminadas.push_back(carga.carga_id);
    }
    return r;
}

CargasAnteriores terminar_antes_de_cargar(const Progreso& progreso) {
    if (analisis_pendiente::leer_cargas_por_analizar().empty()) return {};
    bootstrap_bd::asegurar_base_actual();
    return terminar_cargas_anteriores(std::nullopt, progreso, persistencia_predeterminada());
}

namespace {

// The result of a load that waits for an earlier one still pending.
ResultadoAnalisis espera_de(std::int64_t carga_id, const CargasAnteriores& anteriores) {
    ResultadoAnalisis r;
    r.estado = "PENDIENTE";
    r.version = VERSION;
    r.carga_id = carga_id;
    r.carga_pendiente = anteriores.pendiente;
    r.error = anteriores.motivo;
    return r;
}

}  // namespace

ResultadoAnalisis analizar_tras_cargar(std::int64_t empresa_id, std::int64_t carga_id,
                                       const CargasAnteriores& anteriores, const Progreso& progreso) {
    // Tried once already before the commit: the load waits for it.
    if (anteriores.pendiente) return espera_de(carga_id, anteriores);
    return analizar_en_orden(empresa_id, carga_id, progreso);
}

ResultadoAnalisis analizar_en_orden(std::int64_t empresa_id, std::int64_t carga_id, const Progreso& progreso,
                                    const PersistirEjecucion& persistir) {
    const analisis_pendiente::TurnoCargas turno(progreso);
    CargasAnteriores anteriores = terminar_cargas_anteriores(carga_id, progreso, persistir);
    if (anteriores.pendiente) {
        ResultadoAnalisis r = espera_de(carga_id, anteriores);
        r.cargas_anteriores = std::move(anteriores.terminadas);
        return r;
    }
    ResultadoAnalisis r = analizar_carga_post_commit(empresa_id, carga_id, progreso, persistir);
    r.cargas_anteriores = std::move(anteriores.terminadas);
    return r;
}

ResultadoAnalisis analizar_en_orden(std::int64_t empresa_id, std::int64_t carga_id, const Progreso& progreso) {
    return analizar_en_orden(empresa_id, carga_id, progreso, persistencia_predeterminada());
}

ResultadoAnalisis analizar_si_pendiente(std::int64_t empresa_id, std::int64_t carga_id, const Progreso& progreso,
                                        const PersistirEjecucion& persistir) {
    const analisis_pendiente::TurnoCargas turno(progreso);
    std::optional<std::string> estado;
    {
        SQLite::Database con = sqlite_context::abrir_lector(database::DB_PATH());
        if (con.tableExists("analisis_cargas")) {
            SQLite::Statement s(con, "SELECT estado_analisis FROM analisis_cargas WHERE carga_id=?");
            s.bind(1, static_cast<int64_t>(carga_id));
            if (s.executeStep() && !s.getColumn(0).isNull()) estado = s.getColumn(0).getString();
        }
    }
    if (estado == "COMPLETADO" || estado == ESTADO_SIN_DATOS) {
        ResultadoAnalisis r;
        r.estado = *estado;
        r.version = VERSION;
        r.carga_id = carga_id;
        r.analizada_por_otro = true;
        return r;
    }
    return analizar_en_orden(empresa_id, carga_id, progreso, persistir);
}

ResultadoAnalisis analizar_si_pendiente(std::int64_t empresa_id, std::int64_t carga_id, const Progreso& progreso) {
    return analizar_si_pendiente(empresa_id, carga_id, progreso, persistencia_predeterminada());
}

}  // namespace core::servicios::orquestador_evolucion_v1

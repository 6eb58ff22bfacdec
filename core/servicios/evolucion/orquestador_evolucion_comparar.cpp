/*
 * Compares the opportunities of the engine runs before and after a load, key by key, and turns the
 * keys the stored evaluation reads as recovered into automatic closures. `comparar` builds one row
 * per key without storing anything: a `Comparador` weighs the two opportunities against sales,
 * margin and follow-up actions, reading from a shared window of sales or, where there is none,
 * from single queries. `guardar` stores those rows. `cierres_de_la_evaluacion` then reads back the
 * load's rows in `evolucion_oportunidades`, so they must be in place first, and
 * `_cerrar_recuperadas` writes a closure for each key the load has not closed yet.
 */
#include "core/servicios/evolucion/orquestador_evolucion_comparar.hpp"

#include <SQLiteCpp/Statement.h>

#include <algorithm>
#include <map>
#include <set>

#include "core/almacen/lineas_carga.hpp"
#include "core/plataforma/errores.hpp"
#include "core/plataforma/formato.hpp"
#include "core/plataforma/texto.hpp"
#include "core/servicios/reglas/clasificacion_comercial_ventas.hpp"
#include "core/servicios/evolucion/estado_cartera.hpp"
#include "core/servicios/evolucion/evolucion_comercial.hpp"
#include "core/servicios/evolucion/impacto_carga.hpp"
#include "core/servicios/evolucion/orquestador_evolucion.hpp"
#include "core/servicios/reglas/ciclo_casos.hpp"
#include "core/servicios/reglas/clientes_gestionables.hpp"
#include "core/servicios/reglas/seguimiento_automatico.hpp"
#include "core/servicios/reglas/seguimiento_orbel.hpp"

namespace core::servicios::orquestador_evolucion_v1 {

namespace pf = core::plataforma;
namespace evo = evolucion_comercial_v1;
namespace impacto = impacto_carga_v1;
namespace esd = evolucion_seguimiento_v1::detalle;
using core::plataforma::Fecha;
using evo::detalle::_d;

namespace {

std::optional<std::string> texto_opcional(const SQLite::Column& c) {
    if (c.isNull()) return std::nullopt;
    return c.getString();
}

std::optional<std::int64_t> entero_opcional(const SQLite::Column& c) {
    if (c.isNull()) return std::nullopt;
    return c.getInt64();
}

// A missing text becomes "", so the detector and family tests that use it find nothing in it and
// need no null check of their own.
std::string mayus(const std::optional<std::string>& t) { return t ? pf::mayusculas(*t) : std::string(); }

bool contiene(const std::string& texto, const char* parte) { return texto.find(parte) != std::string::npos; }

// The text must be upper-cased already. Both spellings are tested because detectors may come with
// or without the accent.
bool menciona_caida_facturacion(const std::string& det) {
    return contiene(det, "CAÍDA FACTURACIÓN") || contiene(det, "CAIDA FACTURACION");
}

// The real sale of one client's document on one day (company, client,
// document, day bound in that order): the amount a closure reports.
std::string sql_total_documento() {
    // An aggregate without GROUP BY gives one row even when nothing matches, and COALESCE turns
    // that empty sum into 0. Both sides of the date test pass through date(), so a stored time of
    // day does not matter. The placeholders are bound by position in `evidencia` and in
    // `cierres_de_la_evaluacion`; a change of their order here has to be made in both.
    return "SELECT COALESCE(SUM(v.venta_neta),0) FROM ventas v WHERE v.empresa_id=? AND v.cliente_id_orbel=? AND "
           "v.documento=? AND date(v.fecha)=date(?) AND " +
           clasificacion_comercial_ventas_v1::clausula_venta_real("v");
}

// The newest follow-up action of a key.
struct Accion {
    // Upper-cased; a null stored state is kept as "".
    std::string estado;
    // As stored, so it may carry a time after the day; `fecha_ref` cuts it to ten characters.
    std::optional<std::string> fecha;
};

// The newest action of every key the two compared runs hold, read once, from
// the actions out (CROSS JOIN keeps SQLite's join order): through the keys it
// would walk every run's opportunity of every key of the two runs.
std::map<std::string, Accion> ultimas_acciones(SQLite::Database& con, std::int64_t empresa_id,
                                               std::optional<std::int64_t> ejecucion_antes,
                                               std::int64_t ejecucion_despues) {
    // The inner SELECT only chooses the keys. The actions themselves may hang from an opportunity
    // of any run of the company, so a follow-up noted on an older run still counts for a key that
    // is alive today.
    SQLite::Statement s(con,
                        "SELECT o.clave_oportunidad, s.estado, s.fecha FROM seguimiento s "
                        "CROSS JOIN oportunidades o ON o.oportunidad_id=s.oportunidad_id "
                        "CROSS JOIN ejecuciones_orbel e ON e.ejecucion_id=o.ejecucion_id "
                        "WHERE e.empresa_id=? AND o.clave_oportunidad IN (SELECT k.clave_oportunidad FROM "
                        "oportunidades k WHERE k.ejecucion_id IN (?,?) AND k.clave_oportunidad IS NOT NULL) "
                        "ORDER BY s.seguimiento_id");
    s.bind(1, static_cast<int64_t>(empresa_id));
    // Without a run before the load, 0 stands in its place; `_ops` and `cartera_de` read 0 as no
    // run too.
    s.bind(2, static_cast<int64_t>(ejecucion_antes.value_or(0)));
    s.bind(3, static_cast<int64_t>(ejecucion_despues));
    // Rows arrive by ascending `seguimiento_id` and each one overwrites the last of its key:
    // actions 12 and 40 on one key leave 40. The ORDER BY is therefore what makes the result the
    // newest action.
    std::map<std::string, Accion> r;
    while (s.executeStep())
        r[s.getColumn(0).getString()] = {pf::mayusculas(s.getColumn(1).isNull() ? "" : s.getColumn(1).getString()),
                                         texto_opcional(s.getColumn(2))};
    return r;
}

// Portfolio state of each client in one run. A client with a null state is present with "", which
// differs from a client absent from the map: `comparar` stores the first as an empty text and the
// second as null.
std::map<std::int64_t, std::string> cartera_de(SQLite::Database& con, std::int64_t ejecucion_id) {
    std::map<std::int64_t, std::string> r;
    if (ejecucion_id == 0) return r;
    SQLite::Statement s(con,
                        "SELECT cliente_id_orbel, estado_cartera FROM estado_cartera_ejecucion WHERE ejecucion_id=?");
    s.bind(1, static_cast<int64_t>(ejecucion_id));
    while (s.executeStep())
        if (!s.getColumn(0).isNull())
            r[s.getColumn(0).getInt64()] = s.getColumn(1).isNull() ? "" : s.getColumn(1).getString();
    return r;
}

// The load's real sale lines per client, by date then id (lines whose date
// is no day left out), in one read.
std::map<std::int64_t, std::vector<evolucion_comercial_v1::FilaPrimeraVenta>> ventas_reales_de_la_carga(
    SQLite::Database& con, std::int64_t empresa_id, std::int64_t carga_id) {
    const auto dias = lineas_carga::dias_de_la_carga(con, empresa_id, carga_id);
    SQLite::Statement s(con,
                        "SELECT v.cliente_id_orbel, v.venta_id, date(v.fecha), v.documento, v.venta_neta, "
                        "v.producto_id_orbel FROM ventas v WHERE v.carga_id=? AND v.empresa_id=?" +
                            lineas_carga::clausula_dias(dias, "v") + " AND date(v.fecha) IS NOT NULL AND " +
                            clasificacion_comercial_ventas_v1::clausula_venta_real("v") +
                            " ORDER BY date(v.fecha), v.venta_id");
    // The load's own lines are told first: the other tests run on them only.
    s.bind(1, static_cast<int64_t>(carga_id));
    // The first two placeholders belong to the load and the company, and the days clause sits
    // right after them in the text, so its values are bound from 3 on. A new placeholder placed
    // before that clause would shift them.
    s.bind(2, static_cast<int64_t>(empresa_id));
    lineas_carga::enlazar_dias(s, 3, dias);
    std::map<std::int64_t, std::vector<evolucion_comercial_v1::FilaPrimeraVenta>> r;
    while (s.executeStep()) {
        evolucion_comercial_v1::FilaPrimeraVenta f;
        f.venta_id = s.getColumn(1).getInt64();
        f.fecha = s.getColumn(2).getString();
        f.documento = texto_opcional(s.getColumn(3));
        f.venta_neta = s.getColumn(4).isNull() ? 0.0 : s.getColumn(4).getDouble();
        f.producto_id_orbel = entero_opcional(s.getColumn(5));
        // Appending keeps the date and id order of the query within each client, which
        // `primera_venta_de_la_carga` relies on to stop at its first match.
        r[s.getColumn(0).getInt64()].push_back(std::move(f));
    }
    return r;
}

// The figures behind a classification, copied to the row's metric columns. An empty value means
// that the rule measured nothing there, which is not the same as a measured 0.
struct Medida {
    std::string codigo;
    std::optional<double> antes, despues, habitual, umbral;
};

// The verdict on one key. `evidencia` may be filled without the category being a resolution: a
// sale seen while the alert stays alive is still stored on the row.
struct Clasificacion {
    std::string categoria;
    std::optional<Evidencia> evidencia;
    Medida medida;
    std::string motivo;
};

// Everything one key's classification reads besides its two opportunities.
class Comparador {
public:
    // The load's sales are read and the document total is prepared here, once for all keys; the
    // window of sales waits until a measure needs it. `ventana` and `casos` may be null, and when
    // given they must outlive this object, since only a pointer or a reference to them is kept.
    Comparador(SQLite::Database& con, std::int64_t empresa_id, std::int64_t carga_id,
               std::optional<std::int64_t> ejecucion_antes, std::int64_t ejecucion_despues,
               const std::optional<Fecha>& corte_antes, Fecha corte_despues, const evo::VentanaVentasReales* ventana,
               const ciclo_casos::LectorCasos* casos)
        : con_(con),
          empresa_(empresa_id),
          carga_(carga_id),
          dia_antes_(corte_antes),
          dia_despues_(corte_despues),
          corte_antes_(corte_antes ? std::optional<std::string>(pf::texto_iso(*corte_antes)) : std::nullopt),
          corte_despues_(pf::texto_iso(corte_despues)),
          ejecucion_antes_(ejecucion_antes),
          ejecucion_despues_(ejecucion_despues),
          casos_(ciclo_casos::compartido_o_propio(con, empresa_id, casos, casos_propios_)),
          ventas_carga_(ventas_reales_de_la_carga(con, empresa_id, carga_id)),
          total_documento_(con, sql_total_documento()),
          ventana_pedida_(ventana != nullptr),
          ventana_externa_(ventana) {}

    // The key's newest action. Every key asked is one of the two runs': the
    // shared reader's actions of the key are the ones `ultimas_acciones`
    // reads, but for a blank key (which the reader does not keep) or a value
    // not stored as text, read here as the query reads it.
    std::optional<Accion> accion(const std::string& clave) {
        if (casos_.con_movimientos() && !ciclo_casos::clave_en_blanco(clave)) {
            const auto a = casos_.ultima_accion(clave);
            if (!a) return std::nullopt;
            const auto* estado = std::get_if<std::string>(a->estado);
            const auto* fecha = std::get_if<std::string>(a->fecha);
            // Only a text or a null is taken from the shared reader. For any other stored type the
            // whole action comes from the query below, whose column read converts it to text.
            if ((estado || pf::es_nulo(*a->estado)) && (fecha || pf::es_nulo(*a->fecha)))
                return Accion{mayus(estado ? std::optional<std::string>(*estado) : std::nullopt),
                              fecha ? std::optional<std::string>(*fecha) : std::nullopt};
        }
        if (!acciones_) acciones_ = ultimas_acciones(con_, empresa_, ejecucion_antes_, ejecucion_despues_);
        const auto it = acciones_->find(clave);
        if (it == acciones_->end()) return std::nullopt;
        return it->second;
    }

    // The key's case state at the opportunity's run (ciclo_casos): a closure
    // a later run reopened reads PENDIENTE there.
    std::string operativo(const std::string& clave, const Oportunidad* op) {
        // With an opportunity, the case is read as of that opportunity's run, so the same key can
        // give one state for the run before and another for the run after. Without one there is no
        // run to place it in, and the newest action decides. When no action exists, the
        // opportunity's own stored state is used, and PENDIENTE when that is null or empty.
        if (op) {
            const ciclo_casos::EstadoCaso c = casos_.caso(clave, op->ejecucion_id);
            if (c.con_acciones) return c.estado;
        } else if (const auto a = accion(clave)) {
            return a->estado;
        }
        if (!op || !op->estado || op->estado->empty()) return "PENDIENTE";
        return pf::mayusculas(*op->estado);
    }

    // The day a sale has to be later than to count as evidence: the later of the earlier cut and
    // the key's newest action. With a cut on 31 March and an action on 5 April the answer is 5
    // April, so a sale on 2 April proves nothing. Plain text comparison works because both are
    // "YYYY-MM-DD". With neither date there is no reference, and `evidencia` finds nothing.
    std::optional<std::string> fecha_ref(const std::string& clave) {
        std::optional<std::string> r;
        r = corte_antes_;
        if (const auto a = accion(clave); a && a->fecha) {
            const std::string f = a->fecha->substr(0, 10);
            if (!r || f > *r) r = f;
        }
        return r;
    }

    // Looks for the sale of this load that answers the alert. It finds the first line after the
    // reference day, then reports the amount of the whole document on that day instead of that
    // line's: lines of 100 and 50 on one document give 150.
    std::optional<Evidencia> evidencia(const Oportunidad& op, std::int64_t cliente) {
        const auto ref = fecha_ref(op.clave_oportunidad);
        if (!ref) return std::nullopt;
        std::optional<std::int64_t> producto;
        // Only ANTICIPAR ties the evidence to the product. For other families, or when the
        // opportunity has no product, a sale of whatever product will do.
        if (mayus(op.familia) == "ANTICIPAR") producto = op.producto_id_orbel;
        const evo::FilaPrimeraVenta* fila = primera_venta_de_la_carga(cliente, *ref, producto);
        if (!fila) return std::nullopt;
        Evidencia e;
        e.venta_id = fila->venta_id;
        e.fecha = fila->fecha.substr(0, 10);
        e.producto_id_orbel = fila->producto_id_orbel;
        const bool con_documento = fila->documento && !pf::recortar(*fila->documento).empty();
        const auto* ventana = ventana_ventas();
        // The window is built from the two cuts, so the day of the sale can fall outside it. A
        // total taken from days it does not hold would come out short; the prepared query answers
        // for those.
        if (con_documento && ventana && ventana->cubre(_d(e.fecha), _d(e.fecha))) {
            e.importe = ventana->total_documento(cliente, *fila->documento, e.fecha);
            e.documento = *fila->documento;
        } else if (con_documento) {
            // SQLite refuses new values on a statement that has been stepped and not reset, and
            // this one is left on its row after each use, so the reset has to come before the
            // binds.
            total_documento_.reset();
            total_documento_.bind(1, static_cast<int64_t>(empresa_));
            total_documento_.bind(2, static_cast<int64_t>(cliente));
            total_documento_.bind(3, *fila->documento);
            total_documento_.bind(4, e.fecha);
            total_documento_.executeStep();
            e.importe = total_documento_.getColumn(0).getDouble();
            e.documento = *fila->documento;
        } else {
            // Without a document there is nothing to add up: the line's own amount stands, and its
            // sale id makes a stand-alone reference for the closure text.
            e.importe = fila->venta_neta;
            e.documento = "VENTA_ID_" + std::to_string(fila->venta_id);
        }
        return e;
    }

    // Two roads. An alert about neither billing nor abandoned SKUs is settled by a sale plus the
    // key's absence from the new run. An alert that names either is measured again on both cuts,
    // and a sale alone does not settle it, though it is still attached as evidence.
    Clasificacion recuperar(const Oportunidad& old, const Oportunidad* nuevo, std::int64_t cliente) {
        const std::string det_old = mayus(old.detector);
        const std::string det_new = nuevo ? mayus(nuevo->detector) : std::string();
        Clasificacion c;
        c.evidencia = evidencia(old, cliente);
        const bool facturacion = menciona_caida_facturacion(det_old);
        const bool mix = contiene(det_old, "SKU ABANDONADOS");
        // Four outcomes: sale and key gone, CUBIERTO_RESUELTO; sale but key still there,
        // SIGUE_PENDIENTE; no sale and key still there, SIN_CAMBIO; no sale and key gone,
        // SIGUE_PENDIENTE, because disappearing from the run is no proof of a purchase.
        if (!facturacion && !mix) {
            c.medida = {"RECOMPRA", {}, {}, {}, {}};
            if (c.evidencia && !nuevo) {
                c.categoria = "CUBIERTO_RESUELTO";
                c.motivo = "Venta real elegible posterior a la alerta.";
            } else if (c.evidencia) {
                c.categoria = "SIGUE_PENDIENTE";
                c.motivo = "Hubo venta real, pero RECUPERAR continúa por otra condición del motor.";
            } else {
                c.categoria = nuevo ? "SIN_CAMBIO" : "SIGUE_PENDIENTE";
                c.motivo = "Sin venta real elegible que cierre la incidencia.";
            }
            return c;
        }
        const std::string antes_corte = corte_antes_.value_or("");
        // One verdict per cause named in the detector, one or two in all, joined at the end by
        // `combinar_evoluciones`.
        std::vector<std::optional<std::string>> resultados;
        std::optional<Medida> medida;
        if (facturacion) {
            const auto* v = ventana_ventas();
            // Window and query are two roads to the same figure, here and in the measures below; a
            // change in one has to be matched in the other, or the verdict would depend on whether
            // the window could be built.
            const double habitual = v ? v->nivel_habitual_mensual_6m(cliente, antes_corte)
                                      : evo::nivel_habitual_mensual_6m(con_, empresa_, cliente, antes_corte);
            const double antes = v ? v->ventas_30d_hasta(cliente, antes_corte)
                                   : evo::ventas_30d_hasta(con_, empresa_, cliente, antes_corte);
            const double despues = v ? v->ventas_30d_hasta(cliente, corte_despues_)
                                     : evo::ventas_30d_hasta(con_, empresa_, cliente, corte_despues_);
            std::string r = evo::clasificar_facturacion(despues, antes, habitual);
            // The engine has the last word: when the new detector still names the drop, a
            // CORREGIDO from the figures is lowered to MEJORA_PARCIAL, so a live alert is not
            // reported as corrected. With no new opportunity `det_new` is "" and the verdict
            // stands.
            if (r == evo::CORREGIDO && menciona_caida_facturacion(det_new)) r = std::string(evo::MEJORA_PARCIAL);
            resultados.emplace_back(r);
            medida = Medida{"FACTURACION_30D", antes, despues, habitual, 0.75};
        }
        if (mix) {
            // Counts which of the SKUs the client usually bought before the earlier cut were sold
            // again between the two cuts. With 8 usual SKUs and 5 of them back, `clasificar_mix`
            // receives 5 and 8.
            const auto* v = ventana_ventas();
            const auto habituales = v ? v->sku_habituales_6m(cliente, antes_corte)
                                      : evo::sku_habituales_6m(con_, empresa_, cliente, antes_corte);
            const std::vector<std::optional<std::int64_t>> lista(habituales.begin(), habituales.end());
            const auto recuperados =
                v ? v->sku_recuperados_desde(cliente, lista, antes_corte, corte_despues_)
                  : evo::sku_recuperados_desde(con_, empresa_, cliente, lista, antes_corte, corte_despues_);
            std::string r =
                evo::clasificar_mix(static_cast<double>(recuperados.size()), static_cast<double>(habituales.size()));
            if (r == evo::CORREGIDO && contiene(det_new, "SKU ABANDONADOS")) r = std::string(evo::MEJORA_PARCIAL);
            resultados.emplace_back(r);
            // A row has room for one measure and billing takes it first. The mix figures are
            // stored only when the alert does not mention billing, although the mix verdict counts
            // in both cases. `antes` stays empty, as only the recovered and the usual counts exist
            // here.
            if (!medida)
                medida = Medida{"MIX_SKU",
                                {},
                                static_cast<double>(recuperados.size()),
                                static_cast<double>(habituales.size()),
                                0.75};
        }
        c.categoria = evo::combinar_evoluciones(resultados);
        // The key has left the new run, so a pending verdict is raised to a partial improvement.
        // It goes no further than that, because the figures do not back a full recovery; other
        // categories pass unchanged.
        if (!nuevo && (c.categoria == "SIGUE_PENDIENTE" || c.categoria == "MEJORA_PARCIAL"))
            c.categoria = "MEJORA_PARCIAL";
        c.medida = *medida;
        c.motivo = "Reevaluación de facturación/mix con datos posteriores a la carga.";
        return c;
    }

    // Resolved only when both signs agree: the predicted product was bought after the reference
    // day and the prediction has gone. Each sign alone gives SIN_CAMBIO, the reason text telling a
    // live prediction from one that lapsed. When a sale was found, the row carries it in either
    // case.
    Clasificacion anticipar(const Oportunidad& old, const Oportunidad* nuevo, std::int64_t cliente) {
        Clasificacion c;
        c.medida = {"ANTICIPAR", {}, {}, {}, {}};
        c.evidencia = evidencia(old, cliente);
        if (c.evidencia && !nuevo) {
            c.categoria = "CUBIERTO_RESUELTO";
            c.motivo = "Compra real observada dentro de la evolución de la oportunidad.";
        } else {
            c.categoria = "SIN_CAMBIO";
            c.motivo = nuevo ? "La oportunidad de recompra estimada continúa vigente."
                             : "La predicción dejó de estar vigente sin evidencia suficiente para llamarla resuelta.";
        }
        return c;
    }

    // A negative margin is judged by the 90-day margin at each cut; another detector only by
    // whether the key is still there and whether its text changed.
    Clasificacion proteger(const Oportunidad& old, const Oportunidad* nuevo, std::int64_t cliente) {
        const std::string det_old = mayus(old.detector);
        const std::string det_new = nuevo ? mayus(nuevo->detector) : std::string();
        Clasificacion c;
        if (contiene(det_old, "MARGEN NEGATIVO")) {
            const auto* v = ventana_ventas();
            const auto antes = (v ? v->margen_90d(cliente, corte_antes_.value_or(""))
                                  : evo::margen_90d(con_, empresa_, cliente, corte_antes_.value_or("")))
                                   .margen;
            const auto despues =
                (v ? v->margen_90d(cliente, corte_despues_) : evo::margen_90d(con_, empresa_, cliente, corte_despues_))
                    .margen;
            std::string r = evo::clasificar_margen(antes, despues);
            if (r == evo::CORREGIDO && contiene(det_new, "MARGEN NEGATIVO")) r = std::string(evo::MEJORA_PARCIAL);
            // CORREGIDO is translated to the category the comparison uses for a closed case, two
            // results keep their own name, and whatever else the margin rule answers is read as no
            // change.
            if (r == evo::CORREGIDO) c.categoria = "CUBIERTO_RESUELTO";
            else if (r == evo::MEJORA_PARCIAL || r == evo::SIGUE_PENDIENTE) c.categoria = r;
            else c.categoria = "SIN_CAMBIO";
            // The two zeros are the reference and the threshold stored beside the margins: the
            // line between a negative margin and one that is not.
            c.medida = {"MARGEN_90D", antes, despues, 0.0, 0.0};
            c.motivo = "Margen reevaluado sobre 90 días con bonificaciones excluidas.";
            return c;
        }
        c.medida = {"VIZAZIZO", {}, {}, {}, {}};
        if (!nuevo) {
            c.categoria = "CUBIERTO_RESUELTO";
            c.motivo = "La condición VIZAZIZO dejó de aparecer tras recalcular.";
        } else {
            // A different detector text counts as partial improvement, whatever the difference is.
            // The raw texts are compared, so a change of case alone is enough, and two missing
            // detectors are equal.
            c.categoria =
                old.detector.value_or("None") != nuevo->detector.value_or("None") ? "MEJORA_PARCIAL" : "SIN_CAMBIO";
            c.motivo = "La señal VIZAZIZO continúa vigente.";
        }
        return c;
    }

private:
    // The real sales of every day a measure of the two cuts reads, read once
    // on first need unless the caller read them.
    const evo::VentanaVentasReales* ventana_ventas() {
        // The caller's window wins. Otherwise the first call builds one and later calls reuse its
        // outcome, including a failed one.
        if (ventana_externa_) return ventana_externa_;
        if (ventana_pedida_) return ventana_ ? &*ventana_ : nullptr;
        // Set before the attempt, so that a window that cannot be built is tried once and not
        // again for each key. Null is a normal answer: the measures then run their own queries.
        // Only `ErrorValor` is taken this way; other errors go up to the caller.
        ventana_pedida_ = true;
        if (const auto dias = dias_de_la_ventana(dia_antes_, dia_despues_)) try {
                ventana_.emplace(con_, empresa_, dias->first, dias->second);
            } catch (const pf::ErrorValor&) {
                ventana_.reset();
            }
        return ventana_ ? &*ventana_ : nullptr;
    }

    // The first real sale of the load for the client dated strictly after
    // `ref`, of the product when given: what primera_venta_real_posterior
    // answers for the load, from the load's lines read once.
    const evo::FilaPrimeraVenta* primera_venta_de_la_carga(std::int64_t cliente, const std::string& ref,
                                                           std::optional<std::int64_t> producto) const {
        const auto it = ventas_carga_.find(cliente);
        // The reference must be a real day of exactly ten characters. A longer text would still
        // compare, but wrongly against the bare days of the lines, so it gives no sale at all.
        if (it == ventas_carga_.end() || !pf::fecha_desde_iso(ref) || ref.size() != 10) return nullptr;
        for (const auto& f : it->second)
            if (f.fecha > ref && (!producto || f.producto_id_orbel == producto)) return &f;
        return nullptr;
    }

    SQLite::Database& con_;
    std::int64_t empresa_;
    std::int64_t carga_;
    std::optional<Fecha> dia_antes_;
    Fecha dia_despues_;
    // The two cuts as the queries take them, "YYYY-MM-DD".
    std::optional<std::string> corte_antes_;
    std::string corte_despues_;
    std::optional<std::int64_t> ejecucion_antes_;
    std::int64_t ejecucion_despues_ = 0;
    // Read on the first key the shared reader does not serve.
    std::optional<std::map<std::string, Accion>> acciones_;
    // Must stay declared before `casos_`: members are built in this order, and the call that
    // initialises the reference is handed this optional to use.
    std::optional<ciclo_casos::LectorCasos> casos_propios_;
    const ciclo_casos::LectorCasos& casos_;
    std::map<std::int64_t, std::vector<evo::FilaPrimeraVenta>> ventas_carga_;
    SQLite::Statement total_documento_;
    // True from the start when the caller gave a window, and true after the first attempt to build
    // one.
    bool ventana_pedida_ = false;
    const evo::VentanaVentasReales* ventana_externa_ = nullptr;
    std::optional<evo::VentanaVentasReales> ventana_;
};

// Tells a diagnostic that was given but did not run from one that was not given. An empty object
// or a non-object gives false, and the margin is compared as usual; an object whose `estado` is
// missing, not a text or other than "EJECUTA" gives true, and `comparar` then refuses to read a
// vanished margin alert as resolved.
bool margen_sin_evaluar(const nlohmann::ordered_json& diagnostico) {
    if (!diagnostico.is_object() || diagnostico.empty()) return false;
    const auto it = diagnostico.find("estado");
    return it == diagnostico.end() || !it->is_string() || it->get<std::string>() != "EJECUTA";
}

// An opportunity without a client cannot be measured or stored, so the error ends the whole
// comparison instead of skipping the key.
std::int64_t cliente_de(const Oportunidad& op) {
    if (!op.cliente_id_orbel)
        throw pf::ErrorValor("La oportunidad " + std::to_string(op.oportunidad_id) + " no tiene cliente_id_orbel.");
    return *op.cliente_id_orbel;
}

nlohmann::ordered_json texto_o_nulo(const std::optional<std::string>& t) {
    return t ? nlohmann::ordered_json(*t) : nlohmann::ordered_json(nullptr);
}

}  // namespace

// The single span of days that holds the ranges measured at both cuts. Without an earlier cut
// there is nothing to compare, and an `ErrorValor` while working out the ranges gives the same
// empty answer, which sends the callers to the single queries.
std::optional<std::pair<Fecha, Fecha>> dias_de_la_ventana(const std::optional<Fecha>& corte_antes,
                                                          Fecha corte_despues) {
    if (!corte_antes) return std::nullopt;
    try {
        using V = evo::VentanaVentasReales;
        const std::string a = pf::texto_iso(*corte_antes), d = pf::texto_iso(corte_despues);
        const Fecha ca = *corte_antes, cd = corte_despues;
        // Starts from the day after the earlier cut and moves back to the earliest first day of
        // the six ranges: ranges starting on 10 January, 1 March and 5 April give 10 January.
        Fecha desde = ca + 1;
        // Inside the braces `d` is still the text of the later cut; in the loop body it is the
        // first day of each range.
        for (const auto& [d, _] : {V::dias_habitual_6m(a), V::dias_sku_habituales_6m(a), V::dias_30d_hasta(a),
                                   V::dias_margen_90d(a), V::dias_30d_hasta(d), V::dias_margen_90d(d)})
            desde = std::min(desde, d);
        // The later of the two cuts closes the span, so it holds even when the run after the load
        // has the earlier cut.
        return std::make_pair(desde, std::max(ca, cd));
    } catch (const pf::ErrorValor&) {
        return std::nullopt;
    }
}

namespace detalle {

// The opportunities of one run by key. No run, or run 0, gives an empty map, which makes each key
// of the other run a new alert on a first load. Rows without a key are left out, since they cannot
// be matched between runs, and a repeated key keeps the first row read.
std::map<std::string, Oportunidad> _ops(SQLite::Database& con, std::optional<std::int64_t> ejecucion_id) {
    std::map<std::string, Oportunidad> r;
    if (!ejecucion_id || *ejecucion_id == 0) return r;
    SQLite::Statement s(con,
                        "SELECT o.oportunidad_id, o.ejecucion_id, o.clave_oportunidad, o.cliente_id_orbel, "
                        "o.producto_id_orbel, o.familia, o.detector, o.estado, e.fecha_corte_datos "
                        "FROM oportunidades o JOIN ejecuciones_orbel e ON e.ejecucion_id=o.ejecucion_id "
                        "WHERE o.ejecucion_id=? AND o.clave_oportunidad IS NOT NULL");
    s.bind(1, static_cast<int64_t>(*ejecucion_id));
    while (s.executeStep()) {
        Oportunidad o;
        o.oportunidad_id = s.getColumn(0).getInt64();
        o.ejecucion_id = s.getColumn(1).getInt64();
        o.clave_oportunidad = s.getColumn(2).getString();
        o.cliente_id_orbel = entero_opcional(s.getColumn(3));
        o.producto_id_orbel = entero_opcional(s.getColumn(4));
        o.familia = texto_opcional(s.getColumn(5));
        o.detector = texto_opcional(s.getColumn(6));
        o.estado = texto_opcional(s.getColumn(7));
        o.fecha_corte_datos = texto_opcional(s.getColumn(8));
        // Copied before the call because the opportunity that holds the key is moved into the map
        // by the same call.
        std::string clave = o.clave_oportunidad;
        r.emplace(std::move(clave), std::move(o));
    }
    return r;
}

// The causes named in a detector, in this fixed order. "Margen negativo + SKU abandonados" gives
// MARGEN_NEGATIVO and CAIDA_MIX; a missing detector, or one that names none of them, gives an
// empty list.
std::vector<std::string> _factores(const std::optional<std::string>& detector) {
    const std::string det = mayus(detector);
    std::vector<std::string> r;
    if (menciona_caida_facturacion(det)) r.push_back("CAIDA_FACTURACION");
    if (contiene(det, "MARGEN NEGATIVO")) r.push_back("MARGEN_NEGATIVO");
    if (contiene(det, "SKU ABANDONADOS")) r.push_back("CAIDA_MIX");
    if (contiene(det, "MENOR VOLUMEN")) r.push_back("MENOR_VOLUMEN_SKU");
    return r;
}

std::string comentario_cierre(const std::optional<Evidencia>& e) {
    if (!e)
        return "Cierre automático: la evaluación de la carga confirmó la recuperación sin una venta de la carga "
               "como evidencia. Las bonificaciones no se consideran recompra.";
    return "Cierre automático: venta real elegible registrada en la carga. Fecha: " + e->fecha +
           ". Documento: " + e->documento + ". Importe comercial observado: " + pf::dinero(e->importe) +
           ". Las bonificaciones no se consideran recompra.";
}

// One pass over the sales serves two readers: the evaluator's lines and the comparison's window.
// The extra condition and first day in `uso` extend the evaluator's read, and each row that meets
// the condition is also added to the window. It is only a saving: whatever goes wrong, the answer
// is empty and the readers are left to do their own reads.
LineasDeLaCarga leer_lineas_de_la_carga(SQLite::Database& con, std::int64_t empresa_id, std::int64_t carga_id,
                                        const esd::ParEjecuciones& par, const ciclo_casos::LectorCasos* casos) {
    LineasDeLaCarga r;
    try {
        if (!par.corte_despues) return r;
        const auto dias = dias_de_la_ventana(par.corte_antes, *par.corte_despues);
        if (!dias) return r;
        const auto plan = esd::plan_de_lectura(con, carga_id, par, casos);
        // A plan for another company would fill the window with the wrong sales, so it is treated
        // as no plan.
        if (!plan || plan->empresa_id != empresa_id) return r;
        const std::string desde = pf::texto_iso(dias->first), hasta = pf::texto_iso(dias->second);
        evo::VentanaVentasReales ventana(dias->first, dias->second);
        esd::UsoAdicional uso;
        // The numbers in the condition and those in `enlazar` below are the same two placeholders
        // and have to change together.
        uso.condicion = evo::VentanaVentasReales::condicion("?4", "?5");
        uso.desde = dias->first;
        uso.enlazar = [&](core::SentenciaCruda& s) {
            s.texto(4, desde);
            s.texto(5, hasta);
        };
        // The columns of the evaluator's read: venta_id 0, documento 4,
        // cliente 6, producto 7, venta_neta 9, costo_total 10, date(fecha) 11.
        const auto texto = [](sqlite3_stmt* q, int i) {
            // Pointer first, length second, as SQLite asks. A zero-length value comes back as a
            // null pointer, which is replaced by "" before the string is built.
            const auto* p = static_cast<const char*>(sqlite3_column_blob(q, i));
            return std::string(p ? p : "", static_cast<std::size_t>(sqlite3_column_bytes(q, i)));
        };
        uso.visitar = [&](sqlite3_stmt* q, int columna) {
            // `columna` is where the result of the extra condition arrives. Rows without a 1 there
            // were read for the evaluator alone and must not enter the window, whose totals would
            // otherwise include them.
            if (sqlite3_column_int64(q, columna) != 1) return;
            evo::VentanaVentasReales::Linea l;
            l.venta_id = sqlite3_column_int64(q, 0);
            l.dia = texto(q, 11);
            l.venta_neta = sqlite3_column_double(q, 9);
            // An unknown cost stays unset instead of becoming 0, which would read as a sale made
            // at no cost.
            if (sqlite3_column_type(q, 10) != SQLITE_NULL) l.costo_total = sqlite3_column_double(q, 10);
            l.con_producto = sqlite3_column_type(q, 7) != SQLITE_NULL;
            l.producto_id_orbel = l.con_producto ? sqlite3_column_int64(q, 7) : 0;
            if (sqlite3_column_type(q, 4) != SQLITE_NULL) l.documento = texto(q, 4);
            ventana.agregar(sqlite3_column_int64(q, 6), std::move(l));
        };
        auto lineas = esd::leer_lineas(con, empresa_id, plan->clientes, plan->desde, &uso);
        // Closed once all lines are in and before it is handed over. Both results are set together
        // after this point, so a caller gets the pair or neither.
        ventana.cerrar();
        r.ventana.emplace(std::move(ventana));
        r.evaluacion.emplace(std::move(lineas));
    } catch (const std::exception&) {
        // Drops whatever was half filled, so a failed read cannot pass for a complete one.
        r = {};
    }
    return r;
}

}  // namespace detalle

// Judges the union of the keys of both runs and returns one row for each, in key order, with the
// size of each run. Nothing is written here, so it can run before the caller decides to store.
ResultadoComparacion comparar(SQLite::Database& con, std::int64_t empresa_id, std::int64_t carga_id,
                              std::optional<std::int64_t> ejecucion_antes_id, std::int64_t ejecucion_despues_id,
                              const std::optional<Fecha>& corte_antes, Fecha corte_despues,
                              const nlohmann::ordered_json& diagnostico_margen, const evo::VentanaVentasReales* ventana,
                              const ciclo_casos::LectorCasos* casos) {
    const auto old = detalle::_ops(con, ejecucion_antes_id);
    const auto nuevo = detalle::_ops(con, ejecucion_despues_id);
    const auto cartera = cartera_de(con, ejecucion_despues_id);
    Comparador comp(con, empresa_id, carga_id, ejecucion_antes_id, ejecucion_despues_id, corte_antes, corte_despues,
                    ventana, casos);
    ResultadoComparacion r;
    r.antes = static_cast<std::int64_t>(old.size());
    r.despues = static_cast<std::int64_t>(nuevo.size());

    // The set gives each key once, whether it is in one run or in both, and a stable order from
    // one run of the analysis to the next.
    std::set<std::string> claves;
    for (const auto& [k, _] : old) claves.insert(k);
    for (const auto& [k, _] : nuevo) claves.insert(k);
    for (const std::string& clave : claves) {
        const auto ia = old.find(clave);
        const auto ib = nuevo.find(clave);
        const Oportunidad* a = ia == old.end() ? nullptr : &ia->second;
        const Oportunidad* b = ib == nuevo.end() ? nullptr : &ib->second;
        // The opportunity before the load speaks for the key when there is one; client and family
        // come from it even if the new run changed them.
        const Oportunidad& base = a ? *a : *b;
        const std::int64_t cliente = cliente_de(base);
        const std::string familia = mayus(base.familia);
        const auto ic = cartera.find(cliente);
        const std::optional<std::string> estado_cartera =
            ic == cartera.end() ? std::nullopt : std::optional<std::string>(ic->second);

        Clasificacion c;
        // The order of these cases matters. A key without an earlier opportunity is settled first
        // because the later cases read `a`, and the move to the historical portfolio comes before
        // the families so that their rules cannot count the absence as a resolution.
        if (!a) {
            c = {"NUEVA_ALERTA",
                 {},
                 {"EVOLUCION_PRINCIPAL", {}, {}, {}, {}},
                 "Nueva oportunidad detectada después del recalculo de la carga."};
        } else if (!b && estado_cartera == estado_cartera_v1::HISTORICA_REACTIVACION) {
            // Applies only when the key is gone from the new run. A client in that state whose key
            // is still there goes on to its family's rule.
            c = {"SIGUE_PENDIENTE",
                 {},
                 {"CARTERA", {}, {}, {}, {}},
                 "Sale de la operación diaria y pasa a REACTIVACIÓN HISTÓRICA; no se considera resuelta."};
        } else if (familia == "RECUPERAR") {
            c = comp.recuperar(*a, b, cliente);
        } else if (familia == "ANTICIPAR") {
            c = comp.anticipar(*a, b, cliente);
        } else if (familia == "VIZAZIZO" && contiene(mayus(a->detector), "MARGEN") &&
                   margen_sin_evaluar(diagnostico_margen)) {
            // With the margin not evaluated, the alert may be missing simply because nobody
            // looked. Going on to `proteger` could turn that silence into a resolved case.
            c = {"SIN_CAMBIO",
                 {},
                 {"VIZAZIZO", {}, {}, {}, {}},
                 "Margen sin evaluación en este corte: no acredita recuperación ni resolución."};
        } else if (familia == "VIZAZIZO") {
            c = comp.proteger(*a, b, cliente);
        } else {
            c = {"SIN_CAMBIO",
                 {},
                 {"EVOLUCION_PRINCIPAL", {}, {}, {}, {}},
                 "La oportunidad no tiene regla automática de resolución en V1."};
        }

        impacto::FilaEvolucion f;
        f.carga_id = carga_id;
        f.empresa_id = empresa_id;
        f.cliente_id = cliente;
        f.evolucion_comercial = c.categoria;
        f.clave_oportunidad = clave;
        // At least one of the two ids is set. A new alert has only the second, and a key that left
        // the run only the first.
        if (a) f.oportunidad_antes_id = a->oportunidad_id;
        if (b) f.oportunidad_despues_id = b->oportunidad_id;
        if (a) f.incidencia_antes = a->detector;
        if (b) f.incidencia_despues = b->detector;
        f.factores_antes = detalle::_factores(a ? a->detector : std::nullopt);
        f.factores_despues = detalle::_factores(b ? b->detector : std::nullopt);
        // For a new alert there is no earlier opportunity, so this reads the key's newest action,
        // if there is one from older runs. The same holds for the state after when the key is
        // gone.
        f.estado_operativo_antes = comp.operativo(clave, a);
        f.estado_operativo_despues = comp.operativo(clave, b);
        f.metrica_codigo = c.medida.codigo;
        f.valor_antes = c.medida.antes;
        f.valor_despues = c.medida.despues;
        f.referencia_habitual = c.medida.habitual;
        f.umbral_aplicado = c.medida.umbral;
        if (c.evidencia) {
            f.venta_evidencia_id = c.evidencia->venta_id;
            f.documento_evidencia = c.evidencia->documento;
            f.fecha_evidencia = c.evidencia->fecha;
            f.importe_evidencia = c.evidencia->importe;
        }
        f.motivo = c.motivo;
        // Keeps what the decision saw, since the detector and the portfolio state belong to runs
        // that later loads leave behind. A missing text is stored as null, and the object keeps
        // the order in which its keys are set.
        f.snapshot = nlohmann::ordered_json::object();
        f.snapshot["familia"] = familia;
        f.snapshot["detector_antes"] = texto_o_nulo(a ? a->detector : std::nullopt);
        f.snapshot["detector_despues"] = texto_o_nulo(b ? b->detector : std::nullopt);
        f.snapshot["estado_cartera"] = texto_o_nulo(estado_cartera);
        f.snapshot["version"] = VERSION;
        r.filas.push_back(std::move(f));
    }
    return r;
}

void guardar(SQLite::Database& con, const ResultadoComparacion& comparacion) {
    // A walk-in label's opportunities are no case: the load stores none of them.
    const auto mostrador = clientes_gestionables::clientes_no_gestionables(con);
    // Only the storing skips them: the rows and the counts in `comparacion` still include those
    // clients.
    for (const auto& f : comparacion.filas)
        if (!mostrador.count(f.cliente_id)) impacto::registrar(con, f);
}

ResultadoComparacion comparar_y_guardar(SQLite::Database& con, std::int64_t empresa_id, std::int64_t carga_id,
                                        std::optional<std::int64_t> ejecucion_antes_id,
                                        std::int64_t ejecucion_despues_id, const std::optional<Fecha>& corte_antes,
                                        Fecha corte_despues, const nlohmann::ordered_json& diagnostico_margen) {
    // No shared window or case reader is passed, so the comparison does its own reading. The rows
    // returned are those compared, which can be more than those stored.
    ResultadoComparacion r = comparar(con, empresa_id, carga_id, ejecucion_antes_id, ejecucion_despues_id, corte_antes,
                                      corte_despues, diagnostico_margen);
    guardar(con, r);
    return r;
}

// Reads the closures due from the stored evaluation, not from the comparison: a key qualifies when
// its row says RECUPERADO, the load touched it and it had an opportunity before the load. Nothing
// is written here.
std::vector<Cierre> cierres_de_la_evaluacion(SQLite::Database& con, std::int64_t carga_id,
                                             const ciclo_casos::LectorCasos* leidos) {
    // Each company's cases, read once: a key a person closed is left alone
    // while their closure holds (ciclo_casos).
    std::map<std::int64_t, std::optional<ciclo_casos::LectorCasos>> casos;
    const auto cerrada_por_persona = [&](std::int64_t empresa, const std::string& clave) {
        const ciclo_casos::EstadoCaso c =
            ciclo_casos::compartido_o_propio(con, empresa, leidos, casos[empresa]).caso(clave);
        // A closure made by the system does not stop the key here; whether this load already
        // closed it is tested in `_cerrar_recuperadas`.
        return !c.abierto() && !c.del_sistema;
    };

    SQLite::Statement s(
        con,
        "SELECT e.clave_oportunidad, e.oportunidad_antes_id, e.venta_evidencia_id, "
        "substr(e.fecha_evidencia,1,10), e.documento_evidencia, e.importe_evidencia, "
        "e.cliente_id_orbel, e.empresa_id FROM evolucion_oportunidades e WHERE e.carga_id=? AND e.evolucion_comercial='RECUPERADO' AND "
        "e.impactado_carga=1 AND e.oportunidad_antes_id IS NOT NULL AND e.clave_oportunidad IS NOT "
        "NULL ORDER BY e.clave_oportunidad");
    s.bind(1, static_cast<int64_t>(carga_id));
    SQLite::Statement total(con, sql_total_documento());
    std::vector<Cierre> r;
    while (s.executeStep()) {
        Cierre c;
        c.oportunidad.clave_oportunidad = s.getColumn(0).getString();
        if (cerrada_por_persona(s.getColumn(7).getInt64(), c.oportunidad.clave_oportunidad)) continue;
        c.oportunidad.oportunidad_id = s.getColumn(1).getInt64();
        // A recovery may have no sale behind it. The closure is still made, without evidence, and
        // `comentario_cierre` words it differently.
        if (!s.getColumn(2).isNull()) {
            Evidencia e;
            e.venta_id = s.getColumn(2).getInt64();
            e.fecha = texto_opcional(s.getColumn(3)).value_or("");
            const std::string documento = pf::recortar(texto_opcional(s.getColumn(4)).value_or(""));
            // The stored amount stands only for a sale without a document. With one it is replaced
            // by the document's total for that client and day: a stored 100 on a document that
            // adds up to 150 is reported as 150.
            e.importe = s.getColumn(5).isNull() ? 0.0 : s.getColumn(5).getDouble();
            if (documento.empty()) {
                e.documento = "VENTA_ID_" + std::to_string(e.venta_id);
            } else {
                e.documento = documento;
                total.reset();
                total.bind(1, static_cast<int64_t>(s.getColumn(7).getInt64()));
                total.bind(2, static_cast<int64_t>(s.getColumn(6).getInt64()));
                total.bind(3, documento);
                total.bind(4, e.fecha);
                if (total.executeStep()) e.importe = total.getColumn(0).getDouble();
            }
            c.evidencia = std::move(e);
        }
        r.push_back(std::move(c));
    }
    return r;
}

// Writes one HECHO action per key and returns how many it wrote. Keys this load has already closed
// are passed over, so calling it again for the same load adds nothing.
std::int64_t _cerrar_recuperadas(SQLite::Database& con, std::int64_t /*empresa_id*/, std::int64_t carga_id,
                                 const std::vector<Cierre>& cierres) {
    if (cierres.empty()) return 0;
    // The keys this load already closed automatically, read once (a retry
    // after a failure finds its own earlier closures); each closure written
    // here joins them.
    std::set<std::string> cerradas;
    {
        // The details table may not exist yet, and preparing a query on a missing table fails.
        // Without it there can be no earlier closure to find.
        SQLite::Statement s(con, "SELECT 1 FROM sqlite_master WHERE type='table' AND name='seguimiento_detalles'");
        if (s.executeStep()) {
            SQLite::Statement c(con,
                                "SELECT DISTINCT o.clave_oportunidad FROM seguimiento_detalles d JOIN seguimiento s ON "
                                "s.seguimiento_id=d.seguimiento_id JOIN oportunidades o ON "
                                "o.oportunidad_id=s.oportunidad_id WHERE d.carga_id=? AND d.origen=? AND "
                                "o.clave_oportunidad IS NOT NULL");
            c.bind(1, static_cast<int64_t>(carga_id));
            // Only automatic closures of this load count as done; one made for another load does
            // not stop this one.
            c.bind(2, seguimiento_automatico::ORIGEN_VENTA_IMPORTADA);
            while (c.executeStep()) cerradas.insert(c.getColumn(0).getString());
        }
    }
    namespace so = seguimiento_orbel;
    using pf::Valor;
    std::int64_t escritos = 0;
    so::Registrador registrador(con);
    for (const auto& [op, ev] : cierres) {
        if (cerradas.count(op.clave_oportunidad)) continue;
        so::Gestion g;
        g.comentario = Valor{detalle::comentario_cierre(ev)};
        g.resultado_gestion = Valor{std::string("Resuelta por venta registrada")};
        g.usuario = Valor{std::string(so::USUARIO_AUTOMATICO)};
        g.origen = Valor{std::string(seguimiento_automatico::ORIGEN_VENTA_IMPORTADA)};
        g.carga_id = Valor{static_cast<std::int64_t>(carga_id)};
        // Without evidence the sale fields keep their defaults, so the record does not point to a
        // sale that was not found.
        if (ev) {
            g.venta_id = Valor{static_cast<std::int64_t>(ev->venta_id)};
            g.fecha_venta = Valor{ev->fecha};
            g.documento = Valor{ev->documento};
            g.importe_venta = Valor{ev->importe};
        }
        registrador.registrar(ciclo_casos::decidir_cierre_automatico(op.clave_oportunidad), op.oportunidad_id,
                              Valor{std::string("HECHO")}, g);
        // Guards against the same key coming twice in `cierres`, which would write two closures in
        // one call.
        cerradas.insert(op.clave_oportunidad);
        ++escritos;
    }
    return escritos;
}

}  // namespace core::servicios::orquestador_evolucion_v1

// How the business changed inside the period: results with and without prior
// management, managed cases without progress, their sales context and groups.
#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <unordered_map>

#include "core/plataforma/fechas.hpp"
#include "core/plataforma/formato.hpp"
#include "core/almacen/lectura_registros.hpp"
#include "core/servicios/reglas/calendario_datos.hpp"
#include "core/servicios/reglas/ciclo_casos_credito.hpp"
#include "core/servicios/resultados/resultados_principal.hpp"

namespace core::servicios::resultados_principal_v2 {

namespace {

namespace pf = core::plataforma;
namespace lr = core::servicios::lectura_registros;
namespace rp = core::servicios::resultados_periodos;
namespace rv = core::servicios::resultados_v1;

// One note goes on each row: this one on rows built from a result, the other two on managed cases
// still without one, where SIN_AVANCE takes its own note and the rest take the evaluation one.
constexpr const char* NOTA_MATERIALIZADO = "Resultado comercial observado dentro del periodo seleccionado.";
constexpr const char* NOTA_EVALUACION = "Todavía no existe una ventana suficiente para juzgar el resultado.";
constexpr const char* NOTA_SIN_AVANCE =
    "No existe un resultado materializado dentro del periodo; se conserva la "
    "lectura al último corte.";

// Sort rank of the detail, lowest first: improvements, deteriorations, cases without progress,
// cases in evaluation. An unknown type gets 9 and falls to the end instead of mixing with the
// known ones.
int prioridad(const std::string& tipo) {
    if (tipo == "MEJORA") return 0;
    if (tipo == "DETERIORO") return 1;
    if (tipo == "SIN_AVANCE") return 2;
    if (tipo == "EVALUACION") return 3;
    return 9;
}

// Which kinds the result-state filter lists.
bool lista(const std::string& estado, const std::string& tipo) {
    if (estado == "MEJORA_OBSERVADA") return tipo == "MEJORA";
    if (estado == "DETERIORO_OBSERVADO") return tipo == "DETERIORO";
    if (estado == "SIN_CAMBIO_CLARO") return tipo == "SIN_AVANCE";
    if (estado == "EN_SEGUIMIENTO") return tipo == "EVALUACION";
    // The states above are compared exactly. Any other text, including the empty one left by an
    // absent filter, lists every kind.
    return true;
}

// A template because the managed and unmanaged counters both take these four fields. It overwrites
// them and leaves the row counts alone, so it can run before those are added up.
template <class Contadores>
void poner_dinero(Contadores& c, const DineroFilas& d) {
    c.venta_evidencia = d.venta_evidencia;
    c.utilidad_evidencia = d.utilidad_evidencia;
    c.ventas_evidencia = d.ventas_evidencia;
    c.costos_completos = d.costos_completos;
}

// Turns an empty text into an absent value, so a missing date stays missing in the row instead of
// becoming a blank one.
std::optional<std::string> no_vacio(const std::string& s) {
    return s.empty() ? std::nullopt : std::optional<std::string>(s);
}

}  // namespace

// Builds the map from key to person in charge that `de` falls back on. The credit reading may be
// null; then `episodio` answers nothing and `de` works from the case and this map.
Responsables::Responsables(const std::vector<Registro>& supervision, const std::vector<CasoCompartido>& casos,
                           const ciclo_casos::CreditoPorCarga* credito)
    : credito_(credito) {
    for (const auto& fila : supervision) {
        const std::string clave = rp::_txt(fila["clave_oportunidad"]);
        const std::string responsable = rp::_txt(fila["responsable"]);
        if (!clave.empty() && !responsable.empty()) por_clave_[clave] = responsable;
    }
    // The cases go second so that their person in charge replaces the supervision row's for the
    // same key. Within each list the later entry wins, and a blank name never erases one already
    // stored.
    for (const auto& c : casos) {
        const std::string clave = rp::_txt(c->fila["clave_oportunidad"]);
        if (!clave.empty() && !c->responsable().empty()) por_clave_[clave] = c->responsable();
    }
}

namespace {

// The row's key and load, when it names both.
std::optional<std::pair<std::string, std::int64_t>> clave_y_carga(const Registro& fila) {
    // Both parts are needed to ask the credit reading about a row. A blank key, an absent load or
    // one that is not an integer gives nothing, and the callers then take their own fallback.
    std::string clave = rp::_txt(fila["clave_oportunidad"]);
    const Valor& carga = fila["carga_id"];
    if (clave.empty() || lr::no_dado(carga)) return std::nullopt;
    const auto n = pf::entero_desde_valor(carga);
    if (!n) return std::nullopt;
    return std::make_pair(std::move(clave), *n);
}

}  // namespace

// The episode in which the row's load read its key. It is absent without a credit reading or
// without key and load, and the caller then settles for the key's newest case.
std::optional<std::int64_t> Responsables::episodio(const Registro& fila) const {
    if (!credito_) return std::nullopt;
    const auto k = clave_y_carga(fila);
    return k ? credito_->episodio(k->first, k->second) : std::nullopt;
}

// Tries the credit reading first, then the given case, then the map by key. Once the credit
// reading can be asked, its answer is final even when empty: it does not fall through to the other
// two. The fallback path does not look at prior management, so callers that depend on it test
// `gestion_previa` themselves. An empty text means nobody.
std::string Responsables::de(const Registro& fila, const rv::Caso* caso) const {
    // A load's result with prior management is the seller's of the episode
    // the load read it in (`ciclo_casos::CreditoPorCarga`): the first real
    // manager of that episode, whoever owns or comments on the case since. A
    // result without prior management is nobody's.
    if (credito_)
        if (const auto k = clave_y_carga(fila)) {
            if (entero_vacio_cero(fila["gestion_previa"]) != 1) return {};
            std::optional<ciclo_casos::CreditoPorCarga::GestionNombrada> gestion;
            // The row names its management by id and run together. If either is absent or not an
            // integer, no management is named and the credit reading gets an empty option, not
            // half a pair.
            const auto id = lr::no_dado(fila["_gestion_seguimiento"])
                                ? std::nullopt
                                : pf::entero_desde_valor(fila["_gestion_seguimiento"]);
            const auto run = lr::no_dado(fila["_gestion_ejecucion"])
                                 ? std::nullopt
                                 : pf::entero_desde_valor(fila["_gestion_ejecucion"]);
            if (id && run) gestion = ciclo_casos::CreditoPorCarga::GestionNombrada{*id, *run};
            return credito_->responsable(k->first, k->second, gestion, _clasificar_evolucion(fila) == "DETERIORO");
        }
    if (caso && !caso->responsable().empty()) return caso->responsable();
    const auto it = por_clave_.find(rp::_txt(fila["clave_oportunidad"]));
    return it == por_clave_.end() ? std::string() : it->second;
}

// Names of those credited with at least one of these results with prior management. The set
// removes repeats and leaves the list in alphabetical order by bytes; results credited to nobody
// add no name.
std::vector<std::string> Responsables::con_gestion(const std::vector<Registro>& filas) const {
    std::set<std::string> r;
    for (const auto& fila : filas)
        if (entero_vacio_cero(fila["gestion_previa"]) == 1)
            if (std::string v = de(fila); !v.empty()) r.insert(std::move(v));
    return {r.begin(), r.end()};
}

std::optional<std::string> vendedor_filtrado(const std::optional<std::string>& vendedor) {
    if (!vendedor) return std::nullopt;
    const std::string v = rp::_txt(Valor{*vendedor});
    if (v.empty() || rp::_norm(v) == "TODOS" || rp::_norm(v) == "TODAS") return std::nullopt;
    return v;
}

// Builds the period's rows in two passes: first the results in force, then the managed cases of
// the period that still have none. Both go into one sorted detail, and the counters and the
// breakdown by signal are counted from that detail, so they follow the same filters as the listed
// rows.
CambioPeriodo _resultado_cambio_periodo(SQLite::Database& con, std::int64_t empresa_id,
                                        const std::optional<Fecha>& inicio, const std::optional<Fecha>& fin,
                                        const std::vector<CasoCompartido>& casos_historicos,
                                        const std::optional<std::string>& vendedor,
                                        const std::optional<std::string>& incidencia,
                                        const std::optional<std::string>& estado_resultado,
                                        const Responsables* responsables, const std::optional<Fecha>& fin_gestiones,
                                        const std::optional<Fecha>& inicio_gestiones) {
    CambioPeriodo r;
    // Without both limits there is no period to read: the default value is returned before
    // `disponible` is set and before the database is touched.
    if (!inicio || !fin) return r;
    // The managed cases of the period: first managed from the first to the
    // last day whose managements it counts, as the management block counts them.
    const std::optional<Fecha> gestiones_hasta = fin_gestiones ? fin_gestiones : fin;
    // Each limit falls back on its own. With a period of 1 to 31 March and only a management end
    // of 5 April given, managements count from 1 March to 5 April while results are still read
    // from 1 to 31 March.
    const std::optional<Fecha> gestiones_desde = inicio_gestiones ? inicio_gestiones : inicio;
    // Both the set of managed cases and the pending rows below use this one test, so they agree on
    // which cases belong to the period.
    const auto gestionado_en_periodo = [&](const rv::Caso& c) {
        return gestionado_en(c, gestiones_desde, gestiones_hasta);
    };
    r.disponible = true;
    r.inicio = pf::texto_iso(*inicio);
    r.fin = pf::texto_iso(*fin);
    r.nota = NOTA_CAMBIO;

    // A row reads the case of the episode its load read the key in; else the
    // key's newest episode's.
    std::unordered_map<std::string, const rv::Caso*> por_clave, por_episodio;
    std::unordered_map<std::int64_t, const rv::Caso*> por_id;
    for (const auto& c : casos_historicos) {
        const std::string clave = rp::_txt(c->fila["clave_oportunidad"]);
        if (!clave.empty()) {
            // Key and episode joined, so key K1 in episode 2 is stored as "K1#2". The lookup for
            // each result must build the text the same way.
            por_episodio[clave + "#" + std::to_string(c->episodio)] = c.get();
            auto [it, nueva] = por_clave.try_emplace(clave, c.get());
            // Keeps the highest episode whatever the order of the list: with episodes 1, 3, 2 the
            // entry goes from 1 to 3 and stays there. On equal episodes the later case wins.
            if (!nueva && c->episodio >= it->second->episodio) it->second = c.get();
        }
        const Valor& id = c->fila["oportunidad_id"];
        if (lr::no_dado(id)) continue;
        if (const auto n = pf::entero_desde_valor(id)) por_id[*n] = c.get();
    }
    // Stands in when the caller passes no `Responsables`, built from the cases with no supervision
    // rows. It is declared at function level because the pointer set below is used until the end.
    const Responsables propios(std::vector<Registro>{}, casos_historicos);
    if (!responsables) responsables = &propios;
    const auto calendario = calendario_datos::leer_calendario(con, empresa_id);
    const std::string vend = vendedor_filtrado(vendedor).value_or("");
    const bool filtra_vend = !vend.empty();
    // The signal filter is normalised here and each row's signal is normalised when compared,
    // unlike the seller, who must match exactly. Blank and TODAS switch it off.
    const std::string inc = incidencia ? rp::_norm(*incidencia) : "";
    const bool filtra_inc = !inc.empty() && inc != "TODAS";
    const std::string estado = estado_resultado ? rp::_txt(Valor{*estado_resultado}) : "";

    std::vector<FilaCambio> eventos;
    std::vector<std::pair<const Registro*, bool>> mejoras;  // (row, with prior management)
    // This vector must stay unchanged until the money is read: `vigentes` holds positions in it
    // and `mejoras` holds pointers to its rows.
    const auto filas = _evolucion_periodo(con, empresa_id, inicio, fin);
    // Every result of the company's reading is filed under its case before
    // any filter: a case settled in the company's reading is settled in
    // every filtered one, and each case and origin is one row.
    r.gestionados = _resultados_gestionados(filas, *responsables);
    // The period's managed cases, each under the case its results are filed in.
    std::set<std::string> gestionados_del_periodo;
    for (const auto& c : casos_historicos)
        if (gestionado_en_periodo(*c)) gestionados_del_periodo.insert(ResultadosGestionados::caso(*c));
    // Only the positions in force are walked, not every row of `filas`, so that a result already
    // replaced for its case and origin does not produce a second line.
    for (const std::size_t i : r.gestionados.vigentes) {
        const Registro& row = filas[i];
        const std::string clave = rp::_txt(row["clave_oportunidad"]);
        const Valor id = _row_first(row, {"oportunidad_antes_id", "oportunidad_id", "oportunidad_despues_id"});
        const auto episodio = responsables->episodio(row);
        const rv::Caso* caso = nullptr;
        // Looks for the exact episode, then the key's newest case, and tries the id only when the
        // key finds no case. If nothing matches, `caso` stays null, which is why every later use
        // of it is guarded.
        if (const auto it = episodio ? por_episodio.find(clave + "#" + std::to_string(*episodio)) : por_episodio.end();
            it != por_episodio.end())
            caso = it->second;
        else if (const auto jt = por_clave.find(clave); jt != por_clave.end()) caso = jt->second;
        else if (!lr::no_dado(id))
            if (const auto n = pf::entero_desde_valor(id))
                if (const auto jt = por_id.find(*n); jt != por_id.end()) caso = jt->second;
        const std::string senal = _senal_evolucion(row, caso);
        const std::string responsable = responsables->de(row, caso);
        const bool previa = entero_vacio_cero(row["gestion_previa"]) == 1;
        const std::string clase = _clasificar_evolucion(row);
        // From here on `clase` is one of these two, and the two-way choices below rely on it:
        // whatever is not MEJORA is a deterioration.
        if (clase != "MEJORA" && clase != "DETERIORO") continue;

        FilaCambio f;
        f.origen = previa ? CON_GESTION : SIN_GESTION;
        f.tipo_cambio = clase;
        // The row's own client name and id come first; the case fills in only what the row lacks.
        Valor nombre = _row_first(row, {"_cliente_actual", "cliente"});
        if (lr::no_dado(nombre) && caso) nombre = caso->fila["cliente"];
        f.cliente = rp::_txt(nombre);
        f.cliente_id_orbel = row["cliente_id_orbel"];
        if (!presente(f.cliente_id_orbel) && caso) f.cliente_id_orbel = caso->fila["cliente_id_orbel"];
        f.senal = senal;
        // The dash covers both a result without prior management and one whose manager could not
        // be named.
        f.responsable = previa && !responsable.empty() ? responsable : "—";
        // The first prior management, the movement the load's evaluation
        // stored on the row: its day in the sales' calendar from the same
        // {time, run} that made it prior to the load (a past export's result
        // is dated among its sales), and the day it was recorded.
        if (previa) {
            const Valor& instante = row["_gestion_instante"];
            if (const auto dia = calendario.dia(calendario_datos::movimiento(
                    instante, row["_gestion_ejecucion"], Valor{}, row["_gestion_carga_previa"], row["_gestion_dia"])))
                f.fecha_gestion = pf::texto_iso(*dia);
            // The first ten characters are the day of a timestamp: "2024-03-05 10:20:00" gives
            // "2024-03-05". An empty text becomes an absent date.
            f.fecha_registro_gestion = no_vacio(rp::_txt(instante).substr(0, 10));
        }
        f.fecha_resultado = no_vacio(rp::_txt(row["evidencia_fecha"]).substr(0, 10));
        f.venta_evidencia_id = row["venta_evidencia_id"];
        // The evidence's amount is its sale line's, the one the period's
        // money sums (`_dinero_filas`), so a row and the totals read one
        // amount per case; without a line, the row's own amount. A
        // deterioration read without a sale line has no money: its evidence
        // is the sale that did not come, said in words.
        const bool sin_venta = sin_venta_evidencia(row);
        if (sin_venta) f.evidencia = EVIDENCIA_SIN_VENTA;
        Valor venta = row["evidencia_venta_neta"];
        if (es_nulo(venta))
            venta = presente(row["importe_evidencia"]) ? row["importe_evidencia"] : row["venta_cliente_carga"];
        // Clears whatever the fallbacks above found, such as the client's sale in the load, so
        // such a row shows neither amount nor profit.
        if (sin_venta && clase == "DETERIORO") venta = Valor{};
        const Valor& costo = row["evidencia_costo_total"];
        if (!lr::no_dado(venta)) f.importe_evidencia = real_vacio_cero(venta);
        // Profit needs both figures: a sale of 100 with a cost of 70 gives 30, but with a null
        // cost it stays absent rather than passing the whole sale off as profit.
        if (!es_nulo(venta) && !es_nulo(costo)) f.utilidad_evidencia = real_vacio_cero(venta) - real_vacio_cero(costo);
        f.documento = rp::_txt(row["evidencia_documento"]);
        f.estado = clase == "MEJORA" ? ESTADO_MEJORA : ESTADO_DETERIORO;
        // The matched case's id is preferred to the one read from the row, so the line points to
        // the same case that gave it its signal.
        f.oportunidad_id = caso && presente(caso->fila["oportunidad_id"]) ? caso->fila["oportunidad_id"] : id;
        f.clave_oportunidad = !clave.empty() ? clave : caso ? rp::_txt(caso->fila["clave_oportunidad"]) : "";
        f.nota = NOTA_MATERIALIZADO;

        // The seller and signal filters choose which rows are listed: a
        // seller's changes are a part of the company's. A result with prior
        // management is credited to the seller in charge of its key; one
        // without is nobody's: the sellers' rows and those make up the company's.
        if (filtra_vend && !(previa && responsable == vend)) continue;
        if (filtra_inc && rp::_norm(senal) != inc) continue;
        // A result with prior management of a case managed before the period.
        if (previa && !gestionados_del_periodo.count(ResultadosGestionados::caso(row, *responsables)))
            ++(clase == "MEJORA" ? r.mejoras_de_gestiones_anteriores : r.deterioros_de_gestiones_anteriores);
        // The result-state filter comes after the count of earlier managements, which therefore
        // depends only on the seller and signal filters. The rows listed, and the improvements
        // whose money is summed, do depend on it.
        if (!lista(estado, clase)) continue;
        // Only improvements are kept for the money totals; deteriorations never reach them.
        if (clase == "MEJORA") mejoras.emplace_back(&row, previa);
        eventos.push_back(std::move(f));
    }

    std::vector<FilaCambio> pendientes;
    for (const auto& c : casos_historicos) {
        // The period's managed cases: those whose first management falls in it.
        if (!gestionado_en_periodo(*c)) continue;
        std::string senal = c->senal_principal();
        // The default is set before filtering, so a filter by SIN CLASIFICAR also finds the cases
        // without a signal.
        if (senal.empty()) senal = "SIN CLASIFICAR";
        const std::string responsable = c->responsable();
        if (filtra_vend && responsable != vend) continue;
        if (filtra_inc && rp::_norm(senal) != inc) continue;
        const std::string clave = rp::_txt(c->fila["clave_oportunidad"]);
        const Valor& oid = c->fila["oportunidad_id"];
        // A managed case reads its own episode's result with prior
        // management; without one it is pending, also when the period holds
        // a result of its client bought before the management.
        const auto lectura = r.gestionados.lectura(*c);
        // Added before settled cases are dropped and before the state filter, so these totals
        // cover every reading of the period's managed cases that passes the seller and signal
        // filters.
        r.lecturas.sumar(lectura);
        // Improved and worsened cases are listed by the pass over results; a row here would show
        // them twice.
        if (lectura == lectura_gestion::Lectura::mejora || lectura == lectura_gestion::Lectura::deterioro) continue;
        const std::string tipo(lectura_gestion::codigo(lectura));
        if (!lista(estado, tipo)) continue;
        FilaCambio f;
        f.origen = CON_GESTION;
        f.tipo_cambio = tipo;
        f.cliente = rp::_txt(c->fila["cliente"]);
        f.cliente_id_orbel = c->fila["cliente_id_orbel"];
        f.senal = senal;
        f.responsable = responsable;
        // No result date is set on these rows, so the sort below orders them by this management
        // day.
        f.fecha_gestion = no_vacio(c->resultado_v2.dia());
        f.fecha_registro_gestion = no_vacio(c->resultado_v2.fecha_inicio);
        f.estado = tipo == "SIN_AVANCE" ? ESTADO_SIN_AVANCE : ESTADO_EVALUACION;
        f.oportunidad_id = oid;
        f.clave_oportunidad = clave;
        f.nota = tipo == "SIN_AVANCE" ? NOTA_SIN_AVANCE : NOTA_EVALUACION;
        pendientes.push_back(std::move(f));
    }

    // Splits the improvements that passed the filters by origin, so that money after a management
    // is never added to money that came without one.
    std::vector<Registro> con_gestion, sin_gestion;
    for (const auto& [row, previa] : mejoras) (previa ? con_gestion : sin_gestion).push_back(*row);
    poner_dinero(r.gestion, _dinero_filas(con, con_gestion));
    poner_dinero(r.natural, _dinero_filas(con, sin_gestion));

    r.detalle = std::move(eventos);
    for (auto& p : pendientes) r.detalle.push_back(std::move(p));
    // Sort date: the result's day, or the management's when there is none. Dates are compared as
    // text, so a row with neither sorts ahead of the dated ones of its type.
    const auto fecha_orden = [](const FilaCambio& f) {
        const std::string res = rp::_txt(Valor{f.fecha_resultado.value_or("")});
        return res.empty() ? rp::_txt(Valor{f.fecha_gestion.value_or("")}) : res;
    };
    // Type decides first and date, oldest first, only within a type. The sort is stable, so rows
    // equal in both keep the order in which they were added.
    std::stable_sort(r.detalle.begin(), r.detalle.end(), [&](const FilaCambio& a, const FilaCambio& b) {
        const int pa = prioridad(a.tipo_cambio), pb = prioridad(b.tipo_cambio);
        if (pa != pb) return pa < pb;
        return fecha_orden(a) < fecha_orden(b);
    });

    std::vector<DesgloseSenal> desglose;
    std::map<std::string, std::size_t> indice;
    // Counts the rows once all filters are applied. `poner_dinero` has already filled the money
    // fields of the same two structures, and only the counts change here.
    for (const auto& f : r.detalle) {
        const bool previa = f.origen == CON_GESTION;
        if (previa) {
            if (f.tipo_cambio == "MEJORA") ++r.gestion.mejoraron;
            else if (f.tipo_cambio == "DETERIORO") ++r.gestion.empeoraron;
            else if (f.tipo_cambio == "SIN_AVANCE") ++r.gestion.sin_avance;
            else if (f.tipo_cambio == "EVALUACION") ++r.gestion.en_evaluacion;
        } else if (f.origen == SIN_GESTION) {
            if (f.tipo_cambio == "MEJORA") ++r.natural.mejoraron;
            else if (f.tipo_cambio == "DETERIORO") ++r.natural.empeoraron;
        }
        const std::string senal = f.senal.empty() ? "SIN CLASIFICAR" : f.senal;
        // The map stores positions, not pointers, because the vector may move its items as it
        // grows. With two signals already stored a new one gets position 2, exactly where the next
        // line puts it.
        auto [it, nueva] = indice.try_emplace(senal, desglose.size());
        if (nueva) desglose.push_back(DesgloseSenal{.senal = senal});
        auto& d = desglose[it->second];
        if (previa) {
            if (f.tipo_cambio == "MEJORA") ++d.mejoras_gestion;
            else if (f.tipo_cambio == "DETERIORO") ++d.deterioros_gestion;
            else if (f.tipo_cambio == "SIN_AVANCE") ++d.sin_avance;
            else if (f.tipo_cambio == "EVALUACION") ++d.evaluacion;
        } else if (f.tipo_cambio == "MEJORA") {
            ++d.mejoras_naturales;
        } else if (f.tipo_cambio == "DETERIORO") {
            ++d.deterioros_naturales;
        }
    }
    const auto total = [](const DesgloseSenal& d) {
        return d.mejoras_gestion + d.deterioros_gestion + d.sin_avance + d.evaluacion + d.mejoras_naturales +
               d.deterioros_naturales;
    };
    // Signals with more rows go first: 2 managed improvements and 1 in evaluation make 3 and go
    // ahead of a signal with 2 natural deteriorations. Ties keep the order in which the signals
    // appear in the detail.
    std::stable_sort(desglose.begin(), desglose.end(),
                     [&](const DesgloseSenal& a, const DesgloseSenal& b) { return total(a) > total(b); });
    r.desglose_senal = std::move(desglose);
    return r;
}

// ---- Sales context and groups
// --------------------------------------------------------

CambioPeriodo& _enriquecer_detalle_resultados(CambioPeriodo& cambio,
                                              const resultados_periodos::DriversNegocio* drivers) {
    // Points at the drivers' entries without copying them, which is enough for this call. With
    // null drivers the map is empty and every row ends up without sales figures.
    std::unordered_map<std::string, const rp::DetalleCambioCliente*> mapa;
    if (drivers)
        for (const auto& [id, d] : drivers->por_cliente) mapa.emplace(id, &d);
    const auto fin = rp::_fecha(Valor{cambio.fin.value_or("")});
    for (auto& f : cambio.detalle) {
        f.enriquecida = true;
        const rp::DetalleCambioCliente* ctx = nullptr;
        if (!lr::no_dado(f.cliente_id_orbel))
            if (const auto it = mapa.find(rp::_txt(f.cliente_id_orbel)); it != mapa.end()) ctx = it->second;
        // All the context fields are assigned even when the client is not found, so running this
        // again with other drivers leaves no old figures behind.
        f.venta_cliente_anterior = ctx ? std::optional<double>(ctx->venta_anterior) : std::nullopt;
        f.venta_cliente_actual = ctx ? std::optional<double>(ctx->venta_actual) : std::nullopt;
        f.cambio_venta_cliente = ctx ? std::optional<double>(ctx->cambio) : std::nullopt;
        f.motivo_venta_cliente = ctx ? ctx->motivo : "";
        const auto gestion = rp::_fecha(Valor{f.fecha_gestion.value_or("")});
        // The difference is held at zero because managements may be counted up to a day after the
        // period's end. With an end of 31 March, a management of 25 March gives 6 days and one of
        // 2 April gives 0. Without either date the value is absent.
        f.dias_desde_gestion =
            fin && gestion ? std::optional<std::int64_t>(std::max<std::int64_t>(0, *fin - *gestion)) : std::nullopt;
    }
    return cambio;
}

// Copies each row into at most one group. `_enriquecer_detalle_resultados` must run first on the
// same object, since the order inside the groups comes from the sales change it fills in; without
// it all changes count as 0 and the detail's order remains.
GruposDetalle _grupos_detalle_resultados(const CambioPeriodo& cambio) {
    GruposDetalle g;
    for (const auto& f : cambio.detalle) {
        const bool con = f.origen == CON_GESTION, sin = f.origen == SIN_GESTION;
        if (con && f.tipo_cambio == "MEJORA") g.mejoras_gestion.filas.push_back(f);
        else if (sin && f.tipo_cambio == "MEJORA") g.mejoras_naturales.filas.push_back(f);
        else if (f.tipo_cambio == "DETERIORO") g.deterioros.filas.push_back(f);
        else if (con && (f.tipo_cambio == "EVALUACION" || f.tipo_cambio == "SIN_AVANCE"))
            g.pendientes.filas.push_back(f);
    }
    for (GrupoDetalle* grupo :
         std::initializer_list<GrupoDetalle*>{&g.mejoras_gestion, &g.mejoras_naturales, &g.deterioros, &g.pendientes}) {
        // Orders by the size of the change, not its sign: -500 goes before 300, and a row without
        // sales context counts as 0 and goes last.
        std::stable_sort(grupo->filas.begin(), grupo->filas.end(), [](const FilaCambio& a, const FilaCambio& b) {
            return std::fabs(a.cambio_venta_cliente.value_or(0.0)) > std::fabs(b.cambio_venta_cliente.value_or(0.0));
        });
        grupo->resultados = static_cast<std::int64_t>(grupo->filas.size());
        std::set<std::string> clientes;
        for (const auto& f : grupo->filas) {
            // Clients are told apart by id, and by name only when there is no id, so one client
            // written in two ways under one id counts once. A row with neither still counts as a
            // result: three rows, two with id 12 and one without id or name, give 3 results and 1
            // client.
            std::string clave;
            if (presente(f.cliente_id_orbel)) clave = pf::texto_valor(f.cliente_id_orbel);
            else if (!f.cliente.empty()) clave = f.cliente;
            if (!rp::_txt(Valor{clave}).empty()) clientes.insert(clave);
        }
        grupo->clientes = static_cast<std::int64_t>(clientes.size());
    }
    for (const auto& f : g.deterioros.filas) {
        if (f.origen == CON_GESTION) ++g.deterioros.con_gestion;
        else if (f.origen == SIN_GESTION) ++g.deterioros.sin_gestion;
    }
    // Splits the pending total into its two types; the group admits no others, so the two counts
    // add up to `resultados`.
    for (const auto& f : g.pendientes.filas) {
        if (f.tipo_cambio == "SIN_AVANCE") ++g.pendientes.sin_avance;
        else if (f.tipo_cambio == "EVALUACION") ++g.pendientes.evaluacion;
    }
    return g;
}

}  // namespace core::servicios::resultados_principal_v2

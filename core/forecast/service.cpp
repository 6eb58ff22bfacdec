/*
 * Runs the monthly forecast cycle over two databases: sales are read from the commercial store,
 * while closures, runs and evaluations live in an audit store. confirm_close records a month-end
 * snapshot as a closure and scores earlier runs against it; issue takes the current valid closure,
 * forecasts the month that follows from it and publishes the run; state and review gather what is
 * stored for display. Validity is not remembered: state and issue judge the closures again,
 * comparing stored hashes with fresh snapshots, so a later change in the sales can withdraw a
 * confirmation.
 */
#include "core/forecast/service.hpp"

#include <SQLiteCpp/Statement.h>

#include <algorithm>
#include <optional>
#include <set>

#include <fmt/format.h>

#include "core/almacen/database.hpp"
#include "core/forecast/audit_store.hpp"
#include "core/forecast/client_evidence.hpp"
#include "core/forecast/evaluation.hpp"
#include "core/forecast/historical_backtest.hpp"
#include "core/forecast/kernel_source_sha256.hpp"
#include "core/forecast/pertenencia.hpp"
#include "core/forecast/sales_reader.hpp"
#include "core/forecast/v3_kernel.hpp"
#include "core/forecast/vigencia.hpp"
#include "core/plataforma/errores.hpp"
#include "core/almacen/sqlite_context.hpp"

namespace core::forecast {

using Json = nlohmann::ordered_json;
using plataforma::ErrorValor;
using plataforma::Fecha;

namespace {

const char* const SIN_CIERRE = "Sin cierre mensual confirmado";

// The closure's audit row together with the snapshot read while judging it, so that issue
// forecasts from those rows without reading the store again.
struct CierreValido {
    Json cierre;
    SalesSnapshot snap;
};

// Zero padding makes month keys compare as text in calendar order, which state relies on when it
// looks for stale runs.
std::string clave_de(Fecha f) { return fmt::format("{:04d}-{:02d}", f.anio(), f.mes()); }

}  // namespace

// The digest of this record enters the key that issue builds, so changing any value gives the same
// closure and target a different key.
Json CONFIG() {
    Json c = Json::object();
    c["version"] = "ORBEL_FORECAST_OPERATIVO_1";
    c["v3"] = v3_kernel::VERSION;
    c["total"] = "ULTIMO_MES";
    c["ajustes"] = "EXCLUIDOS";
    c["evidencia_cliente"] = "DESCRIPTIVA";
    c["horizonte"] = "MES_CALENDARIO_1";
    return c;
}

std::string _kernel_code_hash() { return KERNEL_SOURCE_SHA256; }

// Compares whole days. With today 2024-05-10, target 2024-06 is PROSPECTIVO, 2024-04 is
// HISTORICO_DESACTUALIZADO and 2024-05 is EMISION_CON_PERIODO_INICIADO. The first and last day of
// the target month both count as started.
std::string run_class(const std::string& target, Fecha hoy) {
    const Fecha fin = ForecastService::month_end(target);
    const Fecha inicio(fin.anio(), fin.mes(), 1);
    if (inicio.dias > hoy.dias) return "PROSPECTIVO";
    if (fin.dias < hoy.dias) return "HISTORICO_DESACTUALIZADO";
    return "EMISION_CON_PERIODO_INICIADO";
}

// Members are initialised in declaration order, and both database paths derive from root_, so
// root_ must stay declared before them. An empty clock is replaced by the local date.
ForecastService::ForecastService(const std::filesystem::path& project_root, std::int64_t empresa_id, Reloj hoy)
    : root_(std::filesystem::weakly_canonical(std::filesystem::absolute(project_root))),
      sales_db_(core::database::ruta_base_comercial(root_)),
      audit_db_(root_ / "data" / std::string(audit_store::ARCHIVO)),
      empresa_id_(empresa_id),
      hoy_(hoy ? std::move(hoy) : Reloj(plataforma::hoy_local)) {}

Fecha ForecastService::month_end(const std::string& month) {
    const auto guion = month.find('-');
    if (guion == std::string::npos || month.find('-', guion + 1) != std::string::npos)
        throw ErrorValor("Mes no valido: " + month);
    // Reads both parts as integers and checks the month through the kernel's reader.
    (void)v3_kernel::age_months(month, month);
    // std::stoi stops at the first non-digit and would take "03x" as 3; the kernel's reader above
    // has already refused such text.
    const int anio = std::stoi(month.substr(0, guion));
    const int mes = std::stoi(month.substr(guion + 1));
    if (mes < 1 || mes > 12) throw ErrorValor("Mes no valido: " + month);
    // The calendar supplies the length of the month, leap years included: "2024-02" ends on day
    // 29, "2023-02" on day 28.
    const auto ultimo = std::chrono::year_month_day_last(
        std::chrono::year(anio), std::chrono::month_day_last(std::chrono::month(static_cast<unsigned>(mes))));
    return Fecha(anio, static_cast<unsigned>(mes), static_cast<unsigned>(ultimo.day()));
}

namespace {

// The cut-off is the last day of `month`, so the snapshot holds the whole sales history up to
// then, not that month alone.
SalesSnapshot fuente(const ForecastService& s, const std::string& month) {
    return sales_reader::read_snapshot(s.sales_db(), s.empresa_id(),
                                       plataforma::texto_iso(ForecastService::month_end(month)));
}

// The day of a snapshot's latest line ("YYYY-MM-DD..."), empty without lines.
std::string ultima_fila(const SalesSnapshot& snap) {
    // Comparing as text is enough, because the reader admits only ten-character ISO dates.
    std::string mayor;
    for (const auto& f : snap.rows)
        if (f.fecha > mayor) mayor = f.fecha;
    return mayor;
}

// The closures of the audit `c` that belong to the store the service reads,
// judged on one read of that store.
std::vector<pertenencia::Cierre> cierres_de(const ForecastService& s, SQLite::Database& c) {
    // Tested before opening, so a missing store gives the same error text as read_snapshot.
    if (!std::filesystem::is_regular_file(s.sales_db()))
        throw plataforma::ErrorArchivoNoEncontrado("No existe la base comercial: " + s.sales_db().string());
    SQLite::Database base = sqlite_context::abrir_lector(s.sales_db(), audit_store::ESPERA_MS);
    sqlite_context::Transaccion lectura(base);
    auto r = pertenencia::cierres(c, base, s.empresa_id());
    lectura.confirmar();
    return r;
}

// The runs that stand on no closure of `ajenos` (another store's).
std::vector<Json> corridas_propias(SQLite::Database& c, std::int64_t empresa_id, const std::set<std::int64_t>& ajenos) {
    std::vector<Json> r;
    for (auto& run : audit_store::get_runs(c, empresa_id)) {
        // A run whose closure_id is null or not an integer cannot be tied to another store, so it
        // is kept.
        const Json& cierre = run["closure_id"];
        if (!cierre.is_number_integer() || !ajenos.count(cierre.get<std::int64_t>())) r.push_back(std::move(run));
    }
    return r;
}

// The current valid closure of this store among `cierres` (judged by
// pertenencia), by the one rule of vigencia.hpp on fresh snapshots of the
// service's store; `retirada`, when given, receives the confirmation that
// no longer stands (vigencia::Vigencia::retirada).
std::optional<CierreValido> cierre_valido(const ForecastService& s, SQLite::Database& c,
                                          const std::vector<pertenencia::Cierre>& cierres,
                                          std::optional<ConfirmacionRetirada>* retirada = nullptr) {
    // Holds the snapshot of the closure judged last: each call of the lambda replaces it, and it
    // is what goes back with the valid closure.
    std::optional<SalesSnapshot> snap;
    const vigencia::Vigencia v = vigencia::juzgar(cierres, [&](const pertenencia::Cierre& cierre) {
        // Reads the full history up to the closure's month, so each closure judged costs one pass
        // over the sales.
        snap = fuente(s, cierre.month);
        return snap->hash == cierre.snapshot_hash;
    });
    if (retirada) *retirada = v.retirada;
    if (!v.vigente) return std::nullopt;
    // The judgement works on pertenencia's records; the full audit row that callers need is looked
    // up by id, and without one there is no closure.
    for (auto& fila : audit_store::previous_closures(c, s.empresa_id()))
        if (fila.at("id").get<std::int64_t>() == v.vigente->id) return CierreValido{std::move(fila), std::move(*snap)};
    return std::nullopt;
}

}  // namespace

Json ForecastService::state() const {
    SQLite::Database c = audit_store::connect(audit_db_);
    // The clock is read once, so that every date rule in the record uses the same day even around
    // midnight.
    const Fecha hoy = hoy_();
    const std::string mes_hoy = clave_de(hoy);
    Json r = Json::object();
    std::optional<ConfirmacionRetirada> retirada;
    // Judged once and shared: the same list decides the valid closure, which runs and evaluations
    // are shown, and the count for other stores.
    const auto cierres = cierres_de(*this, c);
    const auto ajenos = pertenencia::ajenos(cierres);
    const auto cierre = cierre_valido(*this, c, cierres, &retirada);
    r["cierre"] = cierre ? cierre->cierre : Json(nullptr);
    r["motivo"] = cierre ? "CIERRE_CONFIRMADO" : SIN_CIERRE;
    auto runs = corridas_propias(c, empresa_id_, ajenos);
    // Only the first run carries its predictions and signals; the rest of the list goes without
    // them. This comes before the copies into `run` and `runs`, so both include the details.
    if (!runs.empty()) {
        const std::int64_t run_id = runs.front().at("run_id").get<std::int64_t>();
        runs.front()["predicciones"] = audit_store::get_predictions(c, run_id);
        runs.front()["senales"] = audit_store::get_signals(c, run_id);
    }
    r["run"] = runs.empty() ? Json(nullptr) : runs.front();
    r["runs"] = runs;
    r["evaluaciones"] = evaluation::read_evaluations(c, empresa_id_, &ajenos);
    // Cut at the end of the current month, so sales dated in later months do not count as the
    // latest sale.
    const SalesSnapshot actual = fuente(*this, mes_hoy);
    std::optional<std::string> ultima;
    for (const auto& f : actual.rows)
        if (!ultima || f.fecha > *ultima) ultima = f.fecha;
    if (ultima) {
        r["candidato_cierre"] = candidato_cierre(*ultima, hoy);
    } else {
        r["candidato_cierre"] = nullptr;
    }
    r["ultima_venta"] = ultima ? Json(*ultima) : Json(nullptr);
    // A run is stale once its target month is before the current one: in 2024-05 a target of
    // "2024-04" is stale and "2024-05" is not.
    r["desactualizado"] = !runs.empty() && runs.front().at("target").get<std::string>() < mes_hoy;
    r["leyenda"] = SOURCE_NOTICE;
    r["empresa_id"] = empresa_id_;
    // The folder's confirmations of another store stay in the audit, not applied.
    r["cierres_de_otra_base"] = pertenencia::de_otra_base(cierres);
    // Refines the reason set above, so a confirmed month without any run is told apart from one
    // already forecast.
    if (cierre && runs.empty()) r["motivo"] = "CIERRE_CONFIRMADO_SIN_EMISION";
    // The newest confirmation that later sales withdrew, so that the month
    // offered again says why.
    r["confirmacion_retirada"] =
        retirada ? Json{{"mes", retirada->mes}, {"mes_cambiado", retirada->mes_cambiado}} : Json(nullptr);
    return r;
}

Json ForecastService::review() const {
    Json estado = state();
    Json r = Json::object();
    r["evaluaciones"] = estado.contains("evaluaciones") ? estado["evaluaciones"] : Json::array();
    // Without a valid closure there is no month to test back from, so the record explains what to
    // do instead of failing.
    if (estado["cierre"].is_null()) {
        Json h = Json::object();
        h["disponible"] = false;
        h["motivo"] = "Confirma primero el mes de ventas completo en PRONOSTICO para ver la evaluacion historica.";
        r["historico"] = h;
    } else {
        const std::string mes = estado["cierre"]["month"].get<std::string>();
        r["historico"] = historical_backtest::calcular(fuente(*this, mes), mes);
    }
    return r;
}

namespace {

// What a confirmation of `month` confirms, its latest sale up to the month's
// end being `ultima`: a month without sales says so, whatever else holds.
std::optional<std::string> aviso_de(const std::string& month, const std::string& ultima, bool ventas_completas) {
    // Compares months as text: for "2024-05" with a latest sale on "2024-04-28" the notice is that
    // of a month without sales, even with `ventas_completas` set.
    if (ultima.substr(0, 7) < month) return aviso_mes_sin_ventas(month);
    return aviso_confirmacion(month, ultima, ventas_completas);
}

}  // namespace

Json ForecastService::confirm_close(const std::string& month, bool ventas_completas) const {
    const char* const NO_TERMINADO = "Solo se puede confirmar un mes calendario ya terminado.";
    // The shape is tested first because month_end also accepts "2024-5", which would break later
    // text comparisons. The month must have ended before today: May 2024 is refused on 2024-05-31
    // and accepted on 2024-06-01.
    if (month.size() != 7 || month[4] != '-' || month_end(month).dias >= hoy_().dias) throw ErrorValor(NO_TERMINADO);
    // The store confirmed is named as the snapshot's own read found it.
    pertenencia::Base base;
    const SalesSnapshot snap =
        sales_reader::read_snapshot(sales_db_, empresa_id_, plataforma::texto_iso(month_end(month)),
                                    [&base](SQLite::Database& con) { base = pertenencia::leer_base(con); });
    if (snap.rows.empty()) throw ErrorValor("No hay historial de ventas conocido; no es posible confirmar cobertura.");
    const std::string mayor = ultima_fila(snap);
    const std::string last = mayor.substr(0, 7);
    // Allows just one month without sales after the latest one: with a last sale in 2024-03,
    // 2024-04 can be confirmed and 2024-05 cannot.
    if (last < month && month != v3_kernel::shift_month(last, 1))
        throw ErrorValor("Mes sin registros demasiado alejado del último mes observado: confirma secuencialmente.");
    SQLite::Database c = audit_store::connect(audit_db_);
    std::int64_t cierre_id = 0;
    {
        // The closure and the name of its store are committed together, since later calls use that
        // name to tell whose closure it is.
        sqlite_context::Transaccion t(c);
        cierre_id = audit_store::close_month(c, snap, month);
        pertenencia::nombrar(c, cierre_id, base);
        t.confirmar();
    }
    // Observation and scoring come after the commit, so an error in them leaves the month
    // confirmed.
    const std::int64_t observacion = evaluation::register_observation(c, snap, month, cierre_id);
    // Only this store's runs are scored against its sales.
    const auto ajenos = pertenencia::ajenos(cierres_de(*this, c));
    evaluation::evaluate_closed(c, empresa_id_, month, observacion, &ajenos);
    Json r = Json::object();
    r["mes"] = month;
    r["cierre_id"] = cierre_id;
    r["snapshot_hash"] = snap.hash;
    r["evaluado"] = true;
    if (const auto aviso = aviso_de(month, mayor, ventas_completas)) r["aviso"] = *aviso;
    return r;
}

std::optional<std::string> ForecastService::aviso_confirmar(const std::string& month, bool ventas_completas) const {
    // A text of another shape gets no notice rather than an error, while a well-shaped impossible
    // month such as "2024-13" still throws in month_end.
    if (month.size() != 7 || month[4] != '-') return std::nullopt;
    const SalesSnapshot snap = fuente(*this, month);
    if (snap.rows.empty()) return std::nullopt;
    return aviso_de(month, ultima_fila(snap), ventas_completas);
}

// Works from the valid closure's snapshot to products, forecast and signals, then publishes
// everything under a key derived from the inputs. It throws ErrorValor when no closure is valid or
// there are no sales.
Json ForecastService::issue() const {
    SQLite::Database c = audit_store::connect(audit_db_);
    auto cierre = cierre_valido(*this, c, cierres_de(*this, c));
    if (!cierre) throw ErrorValor("Confirma primero que el mes de ventas esté completo.");
    const std::string target = mes_pronosticado(cierre->cierre.at("month").get<std::string>());
    const auto products = v3_kernel::products_from_rows(cierre->snap.rows);
    if (products.empty()) throw ErrorValor("No hay ventas para pronosticar.");
    const auto computed = v3_kernel::build(products, target);
    const auto signals = client_evidence::get_signals(cierre->snap, target);
    const std::string cls = run_class(target, hoy_());
    const std::string code_hash = _kernel_code_hash();
    const std::string config_hash = sales_reader::digest(CONFIG());
    const std::int64_t closure_id = cierre->cierre.at("id").get<std::int64_t>();
    // The key covers the company, target, sales, closure, configuration and kernel code. The class
    // and today's date stay out, so issuing again on another day gives the same key.
    Json clave = Json::object();
    clave["empresa_id"] = empresa_id_;
    clave["target"] = target;
    clave["snapshot"] = cierre->snap.hash;
    clave["closure"] = closure_id;
    clave["config"] = config_hash;
    clave["code"] = code_hash;
    const std::string key = sales_reader::digest(clave);
    // A run already stored under this key keeps its class: issued in April for May as PROSPECTIVO,
    // it is still reported so when issued again on 10 May.
    std::string clase = cls;
    {
        SQLite::Statement q(c, "SELECT run_id,class FROM forecast_runs WHERE key=?");
        q.bind(1, key);
        if (q.executeStep()) clase = q.getColumn(1).getString();
    }
    const std::int64_t run_id =
        audit_store::publish(c, audit_store::Publicacion{cierre->snap, closure_id, target, clase, v3_kernel::VERSION,
                                                         code_hash, config_hash, computed, signals, key});
    Json r = Json::object();
    r["run_id"] = run_id;
    r["target"] = target;
    r["class"] = clase;
    // Counts every product record, including those with too little history to have a forecast.
    r["sku"] = static_cast<std::int64_t>(computed.productos.size());
    r["alpha"] = computed.alpha ? Json(*computed.alpha) : Json(nullptr);
    r["snapshot_hash"] = cierre->snap.hash;
    return r;
}

}  // namespace core::forecast

// dorva-consola pronostico <estado|revisar|confirmar AAAA-MM|emitir|evaluar|backtest|decision> [empresa_id]:
// the monthly demand forecast of one company, printed as JSON; `decision`
// prints the record of the forecast decision dashboard.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <type_traits>
#include <variant>

#include "consola/subcomandos.hpp"
#include "core/forecast/service.hpp"
#include "core/plataforma/mensajes_error.hpp"
#include "core/plataforma/errores.hpp"
#include "core/plataforma/formato.hpp"
#include "core/plataforma/json.hpp"
#include "core/plataforma/rutas.hpp"
#include "core/servicios/pronostico/confirmacion_mes.hpp"
#include "core/servicios/pronostico/pronostico_decision_detalle.hpp"

namespace {

namespace pd = core::servicios::pronostico_decision_v1;
using Json = nlohmann::ordered_json;

// Keeps the type of the stored value, so a number stays a number in the JSON and an empty value
// becomes null. `if constexpr` is required because `monostate` has no JSON conversion, and the
// explicit return type gives `std::visit` one result type for all alternatives.
Json valor(const core::plataforma::Valor& v) {
    return std::visit(
        [](const auto& x) -> Json {
            if constexpr (std::is_same_v<std::decay_t<decltype(x)>, std::monostate>) return nullptr;
            else return x;
        },
        v);
}
// An absent value becomes null instead of dropping its key, so readers find the same keys in each
// record. Both sides are built as `Json` because the conditional needs a common type.
template <class T>
Json opcional(const std::optional<T>& v) {
    return v ? Json(*v) : Json(nullptr);
}

// Used for the full product list and for the top products, so both have the same keys. The nested
// braces form an object, and the ordered JSON type writes its keys in the order given here.
Json fila_producto(const pd::FilaProducto& f) {
    return {{"producto_id", valor(f.producto_id)},
            {"sku", f.sku},
            {"producto", f.producto},
            {"pronostico_unidades", f.pronostico_unidades},
            {"ultimo_mes_unidades", f.ultimo_mes_unidades},
            {"diferencia_unidades", f.diferencia_unidades},
            {"importe_estimado", opcional(f.importe_estimado)},
            {"comportamiento", f.comportamiento}};
}

// Most fields are variant values and may come out as null; the two normalised figures are
// optionals, and `evidencia_alta` is a plain flag.
Json fila_ventana(const pd::FilaVentana& f) {
    return {{"oportunidad_id", valor(f.oportunidad_id)},
            {"cliente", valor(f.cliente)},
            {"producto", valor(f.producto)},
            {"sku", valor(f.sku)},
            {"fecha_proxima_compra", valor(f.fecha_proxima_compra)},
            {"ultima_compra", valor(f.ultima_compra)},
            {"ciclo_habitual", valor(f.ciclo_habitual)},
            {"regularidad", valor(f.regularidad)},
            {"confianza", valor(f.confianza)},
            {"importe_referencia", valor(f.importe_referencia)},
            {"detector", valor(f.detector)},
            {"familia", valor(f.familia)},
            {"nivel", valor(f.nivel)},
            {"estado", valor(f.estado)},
            {"descripcion", valor(f.descripcion)},
            {"accion_recomendada", valor(f.accion_recomendada)},
            {"confianza_norm", opcional(f.confianza_norm)},
            {"regularidad_norm", opcional(f.regularidad_norm)},
            {"evidencia_alta", f.evidencia_alta}};
}

// The dashboard's record with its keys in the screen's order.
Json modelo_decision(const pd::ModeloPronosticoDecision& m) {
    // Started explicitly as an array, as are the lists below. A default JSON value would be
    // written as null when there is nothing to add, where a reader expects an empty list.
    Json history = Json::array();
    for (const auto& h : m.history)
        history.push_back({{"mes", h.mes},
                           {"real_unidades", opcional(h.real_unidades)},
                           {"real_venta", opcional(h.real_venta)},
                           {"pronostico_unidades", opcional(h.pronostico_unidades)},
                           {"pronostico_venta", opcional(h.pronostico_venta)}});
    Json filas_ventanas = Json::array();
    for (const auto& f : m.clients.filas) filas_ventanas.push_back(fila_ventana(f));
    // Shared by the signals and the weeks, which are both lists of a label with its count.
    const auto conteos = [](const std::vector<pd::Conteo>& v) {
        Json a = Json::array();
        for (const auto& c : v) a.push_back({{"label", c.label}, {"valor", c.valor}});
        return a;
    };
    Json top_clientes = Json::array(), top_productos_cli = Json::array();
    for (const auto& c : m.client_dashboard.top_clientes)
        top_clientes.push_back({{"cliente", c.cliente}, {"valor", c.valor}});
    for (const auto& p : m.client_dashboard.top_productos)
        top_productos_cli.push_back({{"producto", p.producto}, {"relaciones", p.relaciones}});
    // The full list and the top one are copied from separate lists of the model; no sorting or
    // cutting happens here.
    Json filas = Json::array(), top = Json::array(), segmentos = Json::array();
    for (const auto& f : m.products.filas) filas.push_back(fila_producto(f));
    for (const auto& f : m.products.top_productos) top.push_back(fila_producto(f));
    for (const auto& s : m.products.segmentos) segmentos.push_back({{"label", s.label}, {"valor", s.valor}});
    const auto& p = m.products;
    // The lists built above are placed inside their sections, so they must be complete before this
    // point. `previous_month` appears twice on purpose of structure: inside "products" from that
    // section's own field, and at the top level from the model's.
    return {{"target_month", opcional(m.target_month)},
            {"target_label", m.target_label},
            {"data_cutoff", opcional(m.data_cutoff)},
            {"forecast_units", opcional(m.forecast_units)},
            {"forecast_amount", opcional(m.forecast_amount)},
            {"products_with_forecast", m.products_with_forecast},
            {"history", history},
            {"clients",
             {{"filas", filas_ventanas},
              {"clientes", m.clients.clientes},
              {"relaciones", m.clients.relaciones},
              {"alta_confianza", m.clients.alta_confianza},
              {"importe_referencia", m.clients.importe_referencia}}},
            {"client_dashboard",
             {{"top_clientes", top_clientes},
              {"senales", conteos(m.client_dashboard.senales)},
              {"top_productos", top_productos_cli},
              {"semanas", conteos(m.client_dashboard.semanas)},
              {"con_producto", m.client_dashboard.con_producto},
              {"con_fecha_exacta", m.client_dashboard.con_fecha_exacta},
              {"valor_referencia", m.client_dashboard.valor_referencia}}},
            {"products",
             {{"filas", filas},
              {"productos", p.productos},
              {"subtotal_unidades", p.subtotal_unidades},
              {"top10_unidades", p.top10_unidades},
              {"top10_participacion", opcional(p.top10_participacion)},
              {"suben", p.suben},
              {"bajan", p.bajan},
              {"estables", p.estables},
              {"comparables", p.comparables},
              {"top_productos", top},
              {"segmentos", segmentos},
              {"previous_month", opcional(p.previous_month)}}},
            {"story", m.story},
            {"forecast_schema_ok", m.forecast_schema_ok},
            {"forecast_message", opcional(m.forecast_message)},
            {"previous_month", opcional(m.previous_month)},
            {"previous_month_label", m.previous_month_label},
            {"previous_month_units", opcional(m.previous_month_units)},
            {"variation_vs_previous", opcional(m.variation_vs_previous)},
            {"target_actual_units", m.target_actual_units},
            {"progress_vs_forecast", opcional(m.progress_vs_forecast)},
            {"has_target_actuals", m.has_target_actuals},
            {"target_closed", m.target_closed},
            {"progress_text", m.progress_text},
            {"method_note", m.method_note},
            {"cierres_de_otra_base", m.cierres_de_otra_base},
            {"mes_por_confirmar", opcional(m.mes_por_confirmar)},
            {"confirmacion_retirada", opcional(m.confirmacion_retirada)}};
}

// Holds neither the "Uso:" prefix nor a newline, because the same text also serves as the argument
// line in the registration below; the error messages add both themselves.
constexpr const char* USO =
    "pronostico <estado|revisar|confirmar AAAA-MM|emitir|evaluar|backtest|decision> [empresa_id]";

// Checks the number of words and the company, runs one action that leaves its result in `r`, and
// prints that as JSON at the end. Wrong arguments give 2 and a failure during the work gives 1.
int ejecutar(const consola::Argumentos& args) {
    if (args.empty()) {
        std::fprintf(stderr, "Uso: dorva-consola %s\n", USO);
        return 2;
    }
    const std::string& accion = args[0];
    const bool con_mes = accion == "confirmar";
    // Number of words that come before the optional company: the action alone, or the action and
    // its month for `confirmar`. In "confirmar 2024-05 3" it is 2, so the company is `args[2]`; in
    // "estado 3" it is 1, so the company is `args[1]`.
    const std::size_t base = con_mes ? 2 : 1;
    // Accepts exactly `base` words, or one more for the company. "confirmar" without a month has 1
    // word where 2 are needed, and is refused before `args[1]` is read as a month.
    if (args.size() < base || args.size() > base + 1) {
        std::fprintf(stderr, "Uso: dorva-consola %s\n", USO);
        return 2;
    }
    // Stays at 1 when the line names no company.
    std::int64_t empresa_id = 1;
    if (args.size() == base + 1) {
        const auto valor = consola::leer_empresa_id(args[base]);
        if (!valor) return 2;
        empresa_id = *valor;
    }
    const core::forecast::ForecastService servicio(core::plataforma::carpeta_aplicacion(), empresa_id);
    // Filled by the branch that matches the action. The error paths return before the printing
    // step, so stdout gets either a complete document or nothing.
    nlohmann::ordered_json r;
    try {
        // Every action but the dashboard opens the audit store, which is created
        // on first use: without the commercial store there is nothing to audit,
        // and no audit file is left behind.
        if (accion != "decision" && !std::filesystem::is_regular_file(servicio.sales_db()))
            throw core::plataforma::ErrorArchivoNoEncontrado("No existe la base comercial: " +
                                                             servicio.sales_db().string());
        // The chain also decides whether the action exists, so an unknown word is noticed only at
        // its end. `backtest` and `evaluar` have no call of their own: they take one section out
        // of the full review and of the full state.
        if (accion == "estado") r = servicio.state();
        else if (accion == "revisar") r = servicio.review();
        else if (accion == "confirmar") {
            // What is confirmed is said before it is stored, the month's
            // sales judged by the data calendar.
            const bool completas = core::servicios::confirmacion_mes::ventas_completas(
                core::plataforma::carpeta_aplicacion(), empresa_id, args[1]);
            // The notice does not stop the confirmation, which follows in any case. It is flushed
            // at once so that it is seen before the month is stored, and it goes to stderr to keep
            // the JSON on stdout valid.
            if (const auto aviso = servicio.aviso_confirmar(args[1], completas)) {
                std::fprintf(stderr, "Aviso: %s.\n", aviso->c_str());
                std::fflush(stderr);
            }
            // Receives the same `completas` value as the notice, so what was announced and what is
            // stored rest on a single judgement of the month's sales.
            r = servicio.confirm_close(args[1], completas);
        } else if (accion == "emitir") r = servicio.issue();
        else if (accion == "backtest") r = servicio.review()["historico"];
        else if (accion == "decision") r = modelo_decision(pd::analizar_pronostico_decision(empresa_id));
        else if (accion == "evaluar") {
            // The evaluations of this store's own runs, as the state reads them.
            r = servicio.state()["evaluaciones"];
        } else {
            // Reached only after the check of the commercial store. If that store is missing, an
            // unknown action ends with the missing file error and 1, not with this message and 2.
            std::fprintf(stderr, "Acción desconocida: %s\nUso: dorva-consola %s\n", accion.c_str(), USO);
            return 2;
        }
    } catch (const std::exception& e) {
        core::plataforma::avisar_si_dano(e);  // damage met while reading: the record stops vouching
        // The error goes to stderr as readable text, never as JSON, so a reader of stdout must
        // look at the exit code.
        std::fprintf(stderr, "%s\n", core::plataforma::describir(e).c_str());
        return 1;
    }
    // The text is built whole before the first byte is written.
    const std::string texto = core::plataforma::json_por_defecto(r, 2);
    // Written by length and not as a C string, so the output does not depend on a terminating
    // zero.
    std::fwrite(texto.data(), 1, texto.size(), stdout);
    std::fputc('\n', stdout);
    return 0;
}

// Passes `USO` as the argument line, so the general help and this command's own errors show the
// same syntax.
const consola::RegistroSubcomando registro{
    "pronostico", USO,
    "Pronóstico mensual de demanda: estado, cierre de mes, emisión, evaluación, histórico y tablero de decisión.",
    ejecutar};

}  // namespace

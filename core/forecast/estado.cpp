/*
 * Turns the JSON results of the forecast service into typed records and words the month notices
 * shown to the user. ejecutar_operacion builds a service and operar picks the operation by name;
 * estado, confirmar, emitir and revisar each run their JSON counterpart and convert what it
 * returns. The conversion rests on small field readers: most absent fields become a default or
 * none, while a few required ones, and numbers that cannot be read, throw ErrorValor. The
 * remaining functions work on month keys and dates alone.
 */
#include "core/forecast/estado.hpp"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "core/forecast/service.hpp"
#include "core/forecast/v3_kernel.hpp"
#include "core/plataforma/errores.hpp"
#include "core/plataforma/formato.hpp"

namespace core::forecast {

using Json = nlohmann::ordered_json;
using plataforma::ErrorValor;

namespace {

// A missing key, or a record that is not an object, yields one shared null, so reads can be
// chained without checks. The result otherwise points into r, which must outlive it; callers
// therefore hold the service's JSON in a local first.
const Json& campo(const Json& r, const char* nombre) {
    static const Json nulo;
    if (!r.is_object()) return nulo;
    const auto it = r.find(nombre);
    return it == r.end() ? nulo : *it;
}

// Only absence throws. A key present with null passes, and the callers then store an empty text.
const Json& requerido(const Json& r, const char* nombre, const char* registro) {
    if (!r.is_object() || !r.contains(nombre))
        throw ErrorValor(std::string("El registro de ") + registro + " no tiene el campo '" + nombre + "'.");
    return r.at(nombre);
}

// Integers are tested before numbers in general because is_number also holds for them; the other
// order would turn every code into a double. Arrays and objects are kept as their JSON text.
Valor valor(const Json& v) {
    if (v.is_boolean()) return v.get<bool>();
    if (v.is_number_integer()) return v.get<std::int64_t>();
    if (v.is_number()) return v.get<double>();
    if (v.is_string()) return v.get<std::string>();
    if (v.is_null()) return std::monostate{};
    return v.dump();
}

// A number, or numeric text; none for null. Anything else breaks the record.
std::optional<double> real(const Json& v, const char* nombre) {
    if (v.is_null()) return std::nullopt;
    if (v.is_boolean()) return v.get<bool>() ? 1.0 : 0.0;
    if (v.is_number()) return v.get<double>();
    if (v.is_string()) {
        if (auto r = plataforma::real_desde_texto(v.get<std::string>())) return r;
    }
    throw ErrorValor(std::string("El campo '") + nombre + "' no es un número: " + v.dump());
}

// Null stays none, so each caller chooses between an optional field and an empty text. Other kinds
// are rendered as text instead of being refused.
std::optional<std::string> texto(const Json& v) {
    if (v.is_null()) return std::nullopt;
    if (v.is_string()) return v.get<std::string>();
    return plataforma::texto_valor(valor(v));
}

// Fractions are cut toward zero (7.9 gives 7). Text, null and absent fields give 0, so a caller
// that must tell absence from zero has to test the field first.
std::int64_t entero(const Json& v) {
    if (v.is_number_integer()) return v.get<std::int64_t>();
    if (v.is_boolean()) return v.get<bool>() ? 1 : 0;
    if (v.is_number()) return static_cast<std::int64_t>(v.get<double>());
    return 0;
}

// Text counts as true whenever it is not empty, whatever it says; null, arrays and objects count
// as false.
bool verdadero(const Json& v) {
    if (v.is_boolean()) return v.get<bool>();
    if (v.is_number()) return v.get<double>() != 0.0;
    if (v.is_string()) return !v.get<std::string>().empty();
    return false;
}

// Only tipo is required. A null or absent quantity stays none rather than 0, which keeps "no
// forecast" apart from a forecast of zero.
PrediccionPronostico prediccion(const Json& p) {
    PrediccionPronostico r;
    r.tipo = texto(requerido(p, "tipo", "predicción")).value_or("");
    r.entidad = texto(campo(p, "entidad")).value_or("");
    r.sku = valor(campo(p, "sku"));
    r.producto = valor(campo(p, "producto"));
    r.unidades = real(campo(p, "unidades"), "unidades");
    r.baseline = real(campo(p, "baseline"), "baseline");
    r.importe = real(campo(p, "importe"), "importe");
    r.segmento = valor(campo(p, "segmento"));
    return r;
}

// No field is required here, but a cycle, quantity or difference that is present and not numeric
// still throws, and with it the conversion of the whole run.
SenalPronostico senal(const Json& s) {
    SenalPronostico r;
    r.producto_id = valor(campo(s, "producto_id"));
    r.cliente = valor(campo(s, "cliente"));
    r.producto = valor(campo(s, "producto"));
    r.ultima_compra = texto(campo(s, "ultima_compra"));
    r.ciclo_dias = real(campo(s, "ciclo_dias"), "ciclo_dias");
    r.cantidad_habitual = real(campo(s, "cantidad_habitual"), "cantidad_habitual");
    r.dias_vs_ciclo = real(campo(s, "dias_vs_ciclo"), "dias_vs_ciclo");
    r.situacion = texto(campo(s, "situacion")).value_or("");
    return r;
}

// Without con_payloads the record stops at the run's own fields, and predicciones and senales stay
// empty.
CorridaPronostico corrida(const Json& j, bool con_payloads) {
    CorridaPronostico r;
    r.run_id = entero(campo(j, "run_id"));
    r.empresa_id = entero(campo(j, "empresa_id"));
    r.target = texto(requerido(j, "target", "corrida")).value_or("");
    r.issue_at = texto(campo(j, "issue_at"));
    r.snapshot_hash = texto(campo(j, "snapshot_hash")).value_or("");
    // Tested before reading because entero would turn a missing closure into id 0 instead of none.
    if (campo(j, "closure_id").is_number()) r.closure_id = entero(campo(j, "closure_id"));
    r.cls = texto(campo(j, "class"));
    r.version = texto(campo(j, "version")).value_or("");
    r.key = texto(campo(j, "key")).value_or("");
    r.oficial = verdadero(campo(j, "oficial"));
    if (!con_payloads) return r;
    // Predictions are mandatory and must be a list, whereas an absent or null list of signals
    // simply leaves senales empty.
    const Json& pred = requerido(j, "predicciones", "corrida");
    if (!pred.is_array()) throw ErrorValor("Las predicciones de la corrida no son una lista.");
    r.predicciones.reserve(pred.size());
    for (const auto& p : pred) r.predicciones.push_back(prediccion(p));
    const Json& sen = campo(j, "senales");
    if (sen.is_array()) {
        r.senales.reserve(sen.size());
        for (const auto& s : sen) r.senales.push_back(senal(s));
    }
    return r;
}

}  // namespace

namespace detalle {

// Null, an absent key and an empty object all mean no closure, no withdrawal or no run.
// ultimo_mes_completo and meses_sin_ventas are not read from the JSON and keep their defaults
// until the caller fills them.
EstadoPronostico estado_desde_registro(const Json& e) {
    EstadoPronostico r;
    const Json& cierre = campo(e, "cierre");
    if (cierre.is_object() && !cierre.empty()) {
        CierreMes c;
        c.id = entero(campo(cierre, "id"));
        c.empresa_id = entero(campo(cierre, "empresa_id"));
        c.month = texto(requerido(cierre, "month", "cierre")).value_or("");
        c.snapshot_hash = texto(campo(cierre, "snapshot_hash")).value_or("");
        c.confirmed_at = texto(campo(cierre, "confirmed_at")).value_or("");
        c.scope = texto(campo(cierre, "scope")).value_or("");
        r.cierre = std::move(c);
    }
    const Json& retirada = campo(e, "confirmacion_retirada");
    if (retirada.is_object() && !retirada.empty())
        r.confirmacion_retirada = ConfirmacionRetirada{texto(campo(retirada, "mes")).value_or(""),
                                                       texto(campo(retirada, "mes_cambiado")).value_or("")};
    r.candidato_cierre = texto(campo(e, "candidato_cierre"));
    r.ultima_venta = texto(campo(e, "ultima_venta"));
    const Json& run = campo(e, "run");
    if (run.is_object() && !run.empty()) r.run = corrida(run, true);
    // Only the number of runs is kept; the newest one is converted in full from its own field
    // above.
    if (campo(e, "runs").is_array()) r.runs = static_cast<std::int64_t>(campo(e, "runs").size());
    r.motivo = texto(campo(e, "motivo")).value_or("");
    r.desactualizado = verdadero(campo(e, "desactualizado"));
    r.leyenda = texto(campo(e, "leyenda")).value_or("");
    r.cierres_de_otra_base = entero(campo(e, "cierres_de_otra_base"));
    return r;
}

}  // namespace detalle

EstadoPronostico ForecastService::estado() const { return detalle::estado_desde_registro(state()); }

// A refusal thrown by confirm_close propagates before any record is built.
CierreConfirmado ForecastService::confirmar(const std::string& month, bool ventas_completas) const {
    const Json j = confirm_close(month, ventas_completas);
    return CierreConfirmado{texto(campo(j, "mes")).value_or(""), entero(campo(j, "cierre_id")),
                            texto(campo(j, "snapshot_hash")).value_or("")};
}

EmisionRegistrada ForecastService::emitir() const {
    const Json j = issue();
    EmisionRegistrada r;
    r.run_id = entero(campo(j, "run_id"));
    r.target = texto(campo(j, "target")).value_or("");
    r.cls = texto(campo(j, "class")).value_or("");
    r.sku = entero(campo(j, "sku"));
    r.alpha = real(campo(j, "alpha"), "alpha");
    r.snapshot_hash = texto(campo(j, "snapshot_hash")).value_or("");
    return r;
}

RevisionPronostico ForecastService::revisar() const {
    const Json j = review();
    RevisionPronostico r;
    if (campo(j, "evaluaciones").is_array())
        r.evaluaciones = static_cast<std::int64_t>(campo(j, "evaluaciones").size());
    const Json& h = campo(j, "historico");
    // Only an explicit false marks the history as unavailable. When disponible is absent or not a
    // boolean, or historico itself is missing, it counts as available.
    r.historico_disponible = !campo(h, "disponible").is_boolean() || campo(h, "disponible").get<bool>();
    r.motivo = texto(campo(h, "motivo")).value_or("");
    return r;
}

// The returned record settles which alternative the variant holds. arg matters only to "confirm",
// which passes the month alone and leaves ventas_completas at its default.
ResultadoOperacion ForecastService::operar(const std::string& operacion, const std::string& arg) const {
    if (operacion == "state") return estado();
    if (operacion == "review") return revisar();
    if (operacion == "issue") return emitir();
    if (operacion == "confirm") return confirmar(arg);
    throw plataforma::ErrorEjecucion("Operacion desconocida");
}

std::string shift_month(const std::string& month, std::int64_t delta) { return v3_kernel::shift_month(month, delta); }

// The smaller key is the earlier month. With today 2027-05-20, a last sale on 2027-05-15 gives
// "2027-04", and one on 2027-02-10 gives "2027-02". An empty ultima_venta sorts first and gives an
// empty key.
std::string candidato_cierre(const std::string& ultima_venta, plataforma::Fecha hoy) {
    return std::min(ultima_venta.substr(0, 7), v3_kernel::shift_month(plataforma::clave_mes(hoy), -1));
}

std::string mes_pronosticado(const std::string& cierre) { return v3_kernel::shift_month(cierre, 1); }

namespace {

// "Mayo 2027".
std::string nombre_mes(plataforma::Fecha f) {
    static constexpr const char* NOMBRES[] = {"Enero", "Febrero", "Marzo",      "Abril",   "Mayo",      "Junio",
                                              "Julio", "Agosto",  "Septiembre", "Octubre", "Noviembre", "Diciembre"};
    // Months run from 1 to 12 and the table from 0, so month 5 reads index 4, "Mayo".
    return std::string(NOMBRES[f.mes() - 1]) + " " + std::to_string(f.anio());
}

}  // namespace

std::optional<std::string> aviso_confirmacion(const std::string& month, const std::optional<std::string>& ultima_venta,
                                              bool ventas_completas) {
    // The checks run in order: the optional is tested before it is read. A latest sale in any
    // other month gives no warning, so a month followed by later sales passes silently.
    if (ventas_completas || !ultima_venta || ultima_venta->size() < 10 || ultima_venta->substr(0, 7) != month)
        return std::nullopt;
    // Only the first ten characters are parsed, so a time after the date does no harm.
    const auto dia = plataforma::fecha_desde_iso(ultima_venta->substr(0, 10));
    const plataforma::Fecha fin = ForecastService::month_end(month);
    // For "2027-05", a last sale on the 15th falls before the 31st and gets the warning; one on
    // the 31st does not. An unreadable date gives no warning rather than an error.
    if (!dia || *dia >= fin) return std::nullopt;
    return "las ventas de " + nombre_mes(fin) + " llegan al " + plataforma::texto_dmy(*dia);
}

std::string aviso_mes_sin_ventas(const std::string& month) {
    return nombre_mes(ForecastService::month_end(month)) + " no tiene ventas registradas: se confirma con cero ventas";
}

// When both months are equal the sentence says "sus ventas" instead of repeating the month's name.
std::string texto_confirmacion_retirada(const ConfirmacionRetirada& r) {
    // What changed lies in the sales up to the end of `mes_cambiado`: named by
    // its month, never by a day the sales need not reach.
    const std::string cambiaron =
        r.mes_cambiado == r.mes
            ? "sus ventas o las de meses anteriores"
            : "ventas de " + nombre_mes(ForecastService::month_end(r.mes_cambiado)) + " o de meses anteriores";
    return "Se retiró la confirmación de " + nombre_mes(ForecastService::month_end(r.mes)) +
           ": después de confirmarla cambiaron " + cambiaron +
           ". Confírmalo de nuevo cuando sus ventas estén completas.";
}

// This shorter wording leaves mes_cambiado unread and adds where to confirm again, since it
// appears outside that screen.
std::string aviso_confirmacion_retirada(const ConfirmacionRetirada& r) {
    return "Se retiró la confirmación de " + nombre_mes(ForecastService::month_end(r.mes)) +
           ": sus ventas cambiaron después de confirmarla. Confírmalo de nuevo en PRONÓSTICO cuando sus ventas estén "
           "completas.";
}

// The service lives only for this call; the result is returned by value and owns its data.
ResultadoOperacion ejecutar_operacion(const std::filesystem::path& raiz, std::int64_t empresa_id,
                                      const std::string& operacion, const std::string& arg) {
    return ForecastService(raiz, empresa_id).operar(operacion, arg);
}

}  // namespace core::forecast

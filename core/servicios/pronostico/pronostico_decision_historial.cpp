// The frozen forecast history: one emission per target month, read from the
// forecast audit database exactly as it was frozen, whatever layout of the
// audit tables and of the prediction payload wrote it.
#include <SQLiteCpp/Statement.h>

#include <algorithm>
#include <map>
#include <regex>
#include <set>

#include "core/forecast/pertenencia.hpp"
#include "core/plataforma/errores.hpp"
#include "core/plataforma/formato.hpp"
#include "core/plataforma/json.hpp"
#include "core/plataforma/texto.hpp"
#include "core/almacen/lectura_registros.hpp"
#include "core/servicios/pronostico/pronostico_decision_detalle.hpp"
#include "core/almacen/sqlite_context.hpp"

namespace core::servicios::pronostico_decision_v1::detalle {

namespace pf = core::plataforma;
using lectura_registros::texto_o_vacio;
using lectura_registros::valor_columna;

namespace {

// Counts the nodes popped from the stack, that is the root and the containers below it; scalar
// members do not count. When the cap is reached, the search answers null, just as when no key
// matches.
constexpr std::size_t LIMITE_BUSQUEDA = 5000;

bool es_contenedor(const Json& v) { return v.is_object() || v.is_array(); }

// A payload scalar as a value (a nested container never reaches here).
Valor valor_json(const Json& v) {
    if (v.is_boolean()) return Valor{v.get<bool>()};
    // The integer test stands before is_number(), which is also true for integers; the other order
    // would turn a whole number such as 7 into the real 7.0. A JSON null matches no branch and
    // becomes the null value.
    if (v.is_number_integer()) return Valor{v.get<std::int64_t>()};
    if (v.is_number()) return Valor{v.get<double>()};
    if (v.is_string()) return Valor{v.get<std::string>()};
    return Valor{};
}

// A payload that Python would call true: a non-empty container or text, a
// non-zero number, true.
bool no_vacio(const Json& v) {
    // For nlohmann, empty() is false for every string, even "", so text needs its own test beside
    // it.
    if (v.is_object() || v.is_array() || v.is_string())
        return !v.empty() && !(v.is_string() && v.get<std::string>().empty());
    if (v.is_boolean()) return v.get<bool>();
    if (v.is_number()) return v.get<double>() != 0.0;
    return false;
}

// Integral reals and integers compare as one key, as run ids do.
Valor clave_run(const Valor& v) {
    // Lets SQLite's loose typing not split a run: 7 and 7.0 both give the integer 7, while 7.5
    // stays a real. Text is not converted, so "7" and 7 remain two different keys. Both sides of
    // each run comparison below must pass through this function.
    if (const auto* d = std::get_if<double>(&v); d && *d == static_cast<double>(static_cast<std::int64_t>(*d)))
        return Valor{static_cast<std::int64_t>(*d)};
    if (const auto* b = std::get_if<bool>(&v)) return Valor{static_cast<std::int64_t>(*b)};
    return v;
}

// ['a', 'b']: the names sorted by code point, each between single quotes.
std::string listado(const std::set<std::string>& cols) {
    std::string s = "[";
    bool primero = true;
    for (const auto& c : cols) {  // std::set of UTF-8 sorts by code point
        if (!primero) s += ", ";
        primero = false;
        s += "'" + c + "'";
    }
    return s + "]";
}

// An absent column is selected as NULL under the same alias, so the SELECT keeps its nine
// positions and the fixed getColumn indices hold for any layout.
std::string item(const std::string& alias, const std::optional<std::string>& col, const char* nombre) {
    return (col ? alias + "." + sqlite_context::citar_identificador(*col) : std::string("NULL")) + " " + nombre;
}

// The issue time as text; a missing one is the empty text and loses to any other.
std::string texto_emision(const Valor& v) { return pf::es_nulo(v) ? std::string() : pf::texto_valor(v); }

// Decides for tables without a type column whether a row is the company total, from the entity
// alone: null, zero, false, empty text, "0", "EMPRESA" or "EMPRESA:1". The text is compared
// exactly, without trimming or change of case.
bool es_fila_empresa_sin_tipo(const Valor& entidad) {
    if (pf::es_nulo(entidad)) return true;
    if (const auto* i = std::get_if<std::int64_t>(&entidad)) return *i == 0;
    if (const auto* d = std::get_if<double>(&entidad)) return *d == 0.0;
    if (const auto* b = std::get_if<bool>(&entidad)) return !*b;
    // Null, integer, real and bool have been answered above, so text is what remains; a further
    // alternative in Valor would make this get throw.
    const auto& s = std::get<std::string>(entidad);
    return s.empty() || s == "0" || s == "EMPRESA" || s == "EMPRESA:1";
}

}  // namespace

// Turns whatever the payload column holds into JSON that the finders can walk. A bare number 120
// becomes {"value": 120}, and "value" is one of the names _payload_point accepts, so such a row
// still yields its units. Null, blank text and invalid UTF-8 all give an empty object, in which
// nothing is found.
Json _payload_obj(const Valor& valor) {
    if (pf::es_nulo(valor)) return Json::object();
    const auto* texto = std::get_if<std::string>(&valor);
    if (!texto) {
        Json r = Json::object();
        if (const auto* b = std::get_if<bool>(&valor)) r["value"] = *b;
        else if (const auto* i = std::get_if<std::int64_t>(&valor)) r["value"] = *i;
        else r["value"] = std::get<double>(valor);
        return r;
    }
    if (!pf::es_utf8_valido(*texto)) return Json::object();
    const std::string recortado = pf::recortar(*texto);
    if (recortado.empty()) return Json::object();
    try {
        return pf::leer_json(recortado);
    } catch (const std::exception&) {
        // Text that does not parse is kept whole and untrimmed under "value" instead of failing
        // the entire read because of one row.
        Json r = Json::object();
        r["value"] = *texto;
        return r;
    }
}

// Keeps just ASCII letters and digits after lower-casing, so "Forecast_Units" and "forecast-units"
// both become "forecastunits". Accented letters are dropped, not unaccented: "pronóstico" gives
// "pronstico", which is not "pronostico", so a name list needs both spellings.
std::string _key_norm(std::string_view valor) {
    std::string r;
    for (char c : pf::minusculas(valor))
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) r += c;
    return r;
}

// Depth-first search with an explicit stack, so deep nesting costs no recursion. The order of the
// accepted names sets no priority: in {"value": 5, "units": 9} _payload_point gets 5, because that
// key comes first in the payload. A root that is a bare scalar has no key and gives null.
Json _payload_find_scalar(const Json& payload, std::initializer_list<std::string_view> nombres) {
    std::set<std::string> buscadas;
    for (auto n : nombres) buscadas.insert(_key_norm(n));
    std::vector<const Json*> pila{&payload};
    std::size_t examinados = 0;
    while (!pila.empty() && examinados < LIMITE_BUSQUEDA) {
        const Json* v = pila.back();
        pila.pop_back();
        ++examinados;
        if (v->is_object()) {
            // An object's own scalars are tested before its children are visited, so a shallow
            // match beats one nested below it. A matching key that holds null also ends the
            // search, and the caller sees it as not found. A matching key that holds a container
            // does not count, but its content is searched.
            for (auto it = v->begin(); it != v->end(); ++it)
                if (!es_contenedor(*it) && buscadas.count(_key_norm(it.key()))) return *it;
            // The stack takes the last child first: for {"a": {"units": 1}, "b": {"units": 2}} the
            // search enters b before a and returns 2.
            for (const auto& hijo : *v)
                if (es_contenedor(hijo)) pila.push_back(&hijo);
        } else if (v->is_array()) {
            for (const auto& hijo : *v)
                if (es_contenedor(hijo)) pila.push_back(&hijo);
        }
    }
    return nullptr;
}

// Collects distinct key names from all depths, in order of first sight and spelled as stored, up
// to the limit.
std::vector<std::string> _payload_keys(const Json& payload, std::size_t limite) {
    std::vector<std::string> lista;
    std::set<std::string> vistos;
    std::vector<const Json*> pila{&payload};
    while (!pila.empty() && lista.size() < limite) {
        const Json* v = pila.back();
        pila.pop_back();
        if (v->is_object()) {
            for (auto it = v->begin(); it != v->end(); ++it) {
                if (vistos.insert(it.key()).second) {
                    lista.push_back(it.key());
                    // The loop condition is tested between containers, so a wide object needs this
                    // check to stop exactly at the limit.
                    if (lista.size() >= limite) return lista;
                }
                // Stands outside the test for new names: a container under a repeated key can
                // still hold names not seen yet.
                if (es_contenedor(*it)) pila.push_back(&*it);
            }
        } else if (v->is_array()) {
            for (const auto& hijo : *v)
                if (es_contenedor(hijo)) pila.push_back(&hijo);
        }
    }
    return lista;
}

std::optional<double> _payload_point(const Json& payload) {
    return _safe_float(valor_json(_payload_find_scalar(
        payload,
        {"point_forecast", "forecast_units", "unidades_pronosticadas", "unidades", "units", "cantidad_pronosticada",
         "cantidad", "prediction", "forecast", "pronostico", "pronóstico", "estimado", "estimate", "yhat", "value"})));
}

std::optional<double> _payload_amount(const Json& payload) {
    return _safe_float(valor_json(_payload_find_scalar(
        payload,
        {"forecast_amount", "importe_pronosticado", "importe_estimado", "importe", "amount", "estimated_amount",
         "estimated_value", "venta_estimada", "subtotal_estimado", "forecast_value", "value_amount"})));
}

// Two searches rather than one joint list: a behaviour name found at any depth wins over a
// confidence or status name. In one search, a "status" at the top would hide a "segment" nested
// below it.
Valor _payload_segment(const Json& payload) {
    const Json v = _payload_find_scalar(payload, {"segment", "segmento", "comportamiento"});
    if (!v.is_null()) return valor_json(v);
    return valor_json(
        _payload_find_scalar(payload, {"confidence_status", "confidence", "confianza", "status", "estado"}));
}

// Probes the schema, joins runs with predictions, groups the rows into one emission per run and
// then keeps one emission per month. A missing file or an unknown schema returns early with
// schema_ok false and the reason in mensaje.
HistorialPronostico _forecast_history(std::int64_t empresa_id) {
    HistorialPronostico r;
    const auto ruta = FORECAST_DB();
    if (!std::filesystem::is_regular_file(ruta)) {
        r.mensaje = "No existe orbel_forecast_audit.db";
        return r;
    }
    SQLite::Database con = _ro(ruta);  // an open failure reaches the caller
    std::vector<std::string> claves;
    try {
        const auto tabs = _tables(con);
        if (!tabs.count("forecast_runs") || !tabs.count("forecast_predictions")) {
            r.mensaje = "La auditoría no contiene forecast_runs/forecast_predictions";
            return r;
        }
        const auto rc = _cols(con, "forecast_runs");
        const auto pc = _cols(con, "forecast_predictions");
        // The lists cover the accepted spellings of each role. A role without a match stays empty
        // and is either selected as NULL or, when the read depends on it, refused below.
        const auto run_id = _pick(rc, {"run_id", "id"});
        const auto empresa = _pick(rc, {"empresa_id", "empresa", "company_id"});
        const auto target = _pick(
            rc, {"target", "target_month", "periodo_objetivo", "target_start", "target_period", "periodo", "month"});
        const auto emision = _pick(rc, {"issue_at", "issued_at", "fecha_emision", "created_at"});
        const auto ref = _pick(pc, {"run_id"});
        const auto tipo = _pick(pc, {"tipo", "entity_type", "prediction_type", "nivel", "level"});
        const auto entidad = _pick(pc, {"entidad", "producto_id_orbel", "product_id", "entity_id", "entity_key"});
        const auto payload = _pick(pc, {"payload", "data", "json", "prediction_payload"});
        const auto punto = _pick(pc, {"point_forecast", "unidades", "forecast_units", "cantidad_pronosticada",
                                      "prediction", "forecast", "value"});
        const auto importe = _pick(pc, {"amount", "importe", "forecast_amount", "importe_pronosticado",
                                        "estimated_amount", "estimated_value"});
        const auto segmento = _pick(pc, {"segment", "segmento", "confidence_status", "comportamiento"});
        // The run id, its target month and the reference from predictions to runs are the minimum:
        // without them the join or the month cannot be built. The message lists the columns found,
        // so an unknown layout can be recognised from the text.
        if (!run_id || !target || !ref) {
            r.mensaje = "Esquema de auditoría no reconocido: runs=" + listado(rc) + " predictions=" + listado(pc);
            return r;
        }
        if (!payload && !punto) {
            r.mensaje = "forecast_predictions no expone ni valor separado ni payload";
            return r;
        }

        // The order of this list is a contract with the loop below: 0 run, 1 target, 2 issue time,
        // 3 type, 4 entity, 5 payload, 6 units, 7 amount, 8 segment. Being an inner join, it
        // leaves out runs without predictions.
        std::string sql =
            "SELECT " + item("r", run_id, "run_id") + ", " + item("r", target, "target_raw") + ", " +
            item("r", emision, "issued_at") + ", " + item("p", tipo, "entity_type") + ", " +
            item("p", entidad, "product_id") + ", " + item("p", payload, "payload_raw") + ", " +
            item("p", punto, "point_raw") + ", " + item("p", importe, "amount_raw") + ", " +
            item("p", segmento, "segment_raw") + " FROM forecast_runs r JOIN forecast_predictions p ON p." +
            sqlite_context::citar_identificador(*ref) + "=r." + sqlite_context::citar_identificador(*run_id);
        // The placeholder and the bind below share one condition and must change together, since
        // binding an index the statement lacks raises an error. Without a company column, the runs
        // are read unfiltered.
        if (empresa) sql += " WHERE r." + sqlite_context::citar_identificador(*empresa) + "=?";
        SQLite::Statement q(con, sql);
        if (empresa) q.bind(1, static_cast<int64_t>(empresa_id));

        // The runs that stand on another store's confirmation (pertenencia.hpp):
        // the folder's audit keeps them, this store's history does not read them.
        std::set<Valor> ajenas;
        // Needs both the closure column and the commercial database; if either is absent, no run
        // is excluded. Runs whose closure_id is null are kept as well.
        if (rc.count("closure_id") && std::filesystem::is_regular_file(COMMERCIAL_DB())) {
            SQLite::Database base = _ro(COMMERCIAL_DB());
            const auto cierres = forecast::pertenencia::cierres(con, base, empresa_id);
            r.cierres_de_otra_base = forecast::pertenencia::de_otra_base(cierres);
            const auto ajenos = forecast::pertenencia::ajenos(cierres);
            SQLite::Statement qa(
                con, "SELECT " + sqlite_context::citar_identificador(*run_id) + ", closure_id FROM forecast_runs");
            while (qa.executeStep())
                if (!qa.getColumn(1).isNull() && ajenos.count(qa.getColumn(1).getInt64()))
                    ajenas.insert(clave_run(valor_columna(qa.getColumn(0))));
        }

        // Searches inside the text, so "2024-05-01", "2024/5" and "2024-5" all give year 2024 and
        // month 5. Rows whose target holds no such pair are skipped.
        static const std::regex MES_OBJETIVO(R"(([0-9]{4})[-/]([0-9]{1,2}))");
        std::vector<Emision> emisiones;
        std::map<Valor, std::size_t> por_run;
        while (q.executeStep()) {
            if (ajenas.count(clave_run(valor_columna(q.getColumn(0))))) continue;
            const std::string objetivo = pf::recortar(texto_o_vacio(valor_columna(q.getColumn(1))));
            std::smatch m;
            if (!std::regex_search(objetivo, m, MES_OBJETIVO)) continue;
            std::string anio = std::to_string(std::stoi(m[1].str()));
            while (anio.size() < 4) anio.insert(anio.begin(), '0');
            const int numero_mes = std::stoi(m[2].str());
            // The padding makes text order equal calendar order, on which the map by month and the
            // choice of the current emission rest: unpadded, "2024-10" would sort before "2024-5".
            const std::string mes = anio + "-" + (numero_mes < 10 ? "0" : "") + std::to_string(numero_mes);

            const Json carga = payload ? _payload_obj(valor_columna(q.getColumn(5))) : Json(nullptr);
            // Keys are sampled from the first payload that yields some; empty ones are passed over
            // until then.
            if (claves.empty() && no_vacio(carga)) claves = _payload_keys(carga, 40);

            const Valor valor_punto = valor_columna(q.getColumn(6));
            // The source is chosen by the schema, not row by row: once a separate column exists, a
            // null in it means no figure, and the payload is not consulted. The same holds for the
            // amount and the segment.
            const auto unidades = punto ? _safe_float(valor_punto) : _payload_point(carga);
            const auto monto = importe ? _safe_float(valor_columna(q.getColumn(7))) : _payload_amount(carga);
            const Valor seg = segmento ? valor_columna(q.getColumn(8)) : _payload_segment(carga);

            const Valor id = valor_columna(q.getColumn(0));
            // Maps each run to its index in emisiones; when the run is already known, the
            // insertion does nothing and returns the stored index. An index survives the growth of
            // the vector, a pointer would not.
            auto [it, nuevo] = por_run.try_emplace(clave_run(id), emisiones.size());
            if (nuevo) {
                Emision e;
                e.run_id = id;
                e.mes = mes;
                e.issued_at = valor_columna(q.getColumn(2));
                emisiones.push_back(std::move(e));
            }
            // Taken after the push_back above, which may move the elements and leave an earlier
            // reference dangling.
            Emision& e = emisiones[it->second];
            const std::string tipo_texto = pf::mayusculas(pf::recortar(texto_o_vacio(valor_columna(q.getColumn(3)))));
            const Valor ent = valor_columna(q.getColumn(4));
            // With a type column, the type alone decides, and any word outside these four, a blank
            // included, makes the row a product.
            const bool es_empresa = tipo ? (tipo_texto == "EMPRESA" || tipo_texto == "COMPANY" ||
                                            tipo_texto == "TOTAL" || tipo_texto == "BUSINESS")
                                         : es_fila_empresa_sin_tipo(ent);
            if (es_empresa) {
                // The company total comes from its own row and is not summed from the products. If
                // a run has several such rows, the last one read stays.
                e.empresa_units = unidades;
                e.empresa_amount = monto;
            } else {
                e.sku.push_back(FilaPronosticoProducto{ent, unidades, monto, seg});
            }
        }
        r.payload_keys = claves;

        // Run ids named by the publications table, normalised like the keys above so that 7.0
        // there matches run 7. If the table or its run column is absent, the set stays empty.
        std::set<Valor> oficiales;
        if (tabs.count("forecast_publications")) {
            const auto pubc = _cols(con, "forecast_publications");
            const auto pub_run = _pick(pubc, {"run_id", "forecast_run_id", "official_run_id", "selected_run_id"});
            const auto pub_empresa = _pick(pubc, {"empresa_id", "empresa", "company_id"});
            if (pub_run) {
                std::string sp =
                    "SELECT " + sqlite_context::citar_identificador(*pub_run) + " FROM forecast_publications";
                if (pub_empresa) sp += " WHERE " + sqlite_context::citar_identificador(*pub_empresa) + "=?";
                SQLite::Statement qp(con, sp);
                if (pub_empresa) qp.bind(1, static_cast<int64_t>(empresa_id));
                while (qp.executeStep()) oficiales.insert(clave_run(valor_columna(qp.getColumn(0))));
            }
        }
        // Points into emisiones, which must not grow from here on.
        std::vector<const Emision*> candidatas;
        for (const auto& e : emisiones)
            if (oficiales.count(clave_run(e.run_id))) candidatas.push_back(&e);
        // The fallback applies to the history as a whole, not month by month: as soon as one
        // published run is present, months without a published run are left out.
        if (candidatas.empty())
            for (const auto& e : emisiones) candidatas.push_back(&e);

        std::map<std::string, const Emision*> elegida;  // ordered by month text
        for (const Emision* e : candidatas) {
            const std::string texto = texto_emision(e->issued_at);
            auto it = elegida.find(e->mes);
            if (it == elegida.end()) {
                elegida.emplace(e->mes, e);
                continue;
            }
            const std::string texto_previo = texto_emision(it->second->issued_at);
            // Times are compared as text, so "2024-05-02T10:00" beats "2024-05-02T09:00". On equal
            // text, two missing times included, the later candidate wins.
            if (texto >= texto_previo) it->second = e;
        }
        for (const auto& [mes, e] : elegida) r.historial.push_back(*e);
        if (!r.historial.empty()) r.actual = r.historial.back();
        // Tells that the layout was understood, which is also true when no emission could be read.
        r.schema_ok = true;
        if (r.historial.empty()) {
            r.mensaje = "Auditoría reconocida, sin emisiones consultables";
        } else {
            std::int64_t legibles = 0;
            for (const auto& e : r.historial)
                if (e.empresa_units) ++legibles;
            r.mensaje = "OK | " + std::to_string(r.historial.size()) + " emisión(es) | total empresa legible en " +
                        std::to_string(legibles);
        }
    } catch (const std::exception& e) {
        // Discards what was read so far, so a failure halfway never shows a partial history as
        // complete. The error ends here and reaches the caller as text in mensaje.
        r.historial.clear();
        r.actual.reset();
        r.schema_ok = false;
        r.mensaje = "Lectura de auditoría no disponible: " + pf::describir(e);
    }
    return r;
}

}  // namespace core::servicios::pronostico_decision_v1::detalle

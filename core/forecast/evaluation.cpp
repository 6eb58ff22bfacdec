/*
 * Turns a sales snapshot into one month's actual units, scores stored predictions against them and
 * keeps the results in the audit tables. The id returned by register_observation is what score
 * looks up, so the observation has to be stored first; evaluate_closed then runs score for the
 * selected runs of a month, and read_evaluations joins evaluations with their run and observation.
 * Inside score, predictions flow into one accumulator per level, and those accumulators feed both
 * the JSON payload and the metric rows. Both writers insert or ignore and then select the id by
 * its key, so a repeated call returns the id of the row already stored.
 */
#include "core/forecast/evaluation.hpp"

#include <SQLiteCpp/Statement.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <set>

#include "core/forecast/audit_store.hpp"
#include "core/plataforma/errores.hpp"
#include "core/plataforma/json.hpp"
#include "core/almacen/sqlite_context.hpp"

namespace core::forecast::evaluation {

namespace {

// Json here is the ordered variant, which keeps insertion order, so inserting the keys in sorted
// order into a new object is what fixes their order in the text. It recurses through objects and
// arrays; array elements keep their positions, since order carries meaning there.
Json ordenar_claves(const Json& v) {
    if (v.is_object()) {
        std::vector<std::string> claves;
        for (auto it = v.begin(); it != v.end(); ++it) claves.push_back(it.key());
        std::sort(claves.begin(), claves.end());
        Json out = Json::object();
        for (const auto& k : claves) out[k] = ordenar_claves(v.at(k));
        return out;
    }
    if (v.is_array()) {
        Json out = Json::array();
        for (const auto& x : v) out.push_back(ordenar_claves(x));
        return out;
    }
    return v;
}

// Escapes every non-ASCII character as \uXXXX (UTF-16 surrogate pairs above U+FFFF).
std::string escapar_no_ascii(const std::string& s) {
    std::string out;
    out.reserve(s.size());
    static const char* const hex = "0123456789abcdef";
    // Writes one UTF-16 unit as four lowercase hex digits, highest nibble first: 0xF1 becomes 00f1
    // after the prefix.
    auto unidad = [&](unsigned u) {
        out += "\\u";
        for (int k = 3; k >= 0; --k) out += hex[(u >> (4 * k)) & 0xF];
    };
    for (std::size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            out += static_cast<char>(c);
            ++i;
            continue;
        }
        // The lead byte gives the sequence length, and its remaining low bits start the code
        // point. For the bytes C3 B1, n is 2, the lead leaves 0x03, and (0x03 << 6) | 0x31 gives
        // 0xF1.
        const int n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
        unsigned cp = c & (n == 4 ? 0x07 : n == 3 ? 0x0F : 0x1F);
        // The bound on s.size() keeps a sequence cut off at the end of the text from reading past
        // it; the code point is then built from the bytes present.
        for (int k = 1; k < n && i + k < s.size(); ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        if (cp >= 0x10000) {
            // Splits the 20 bits left after the subtraction into two halves of ten. U+1F600
            // becomes 0xF600, giving the pair D83D and DE00.
            cp -= 0x10000;
            unidad(0xD800 + (cp >> 10));
            unidad(0xDC00 + (cp & 0x3FF));
        } else {
            unidad(cp);
        }
        i += static_cast<std::size_t>(n);
    }
    return out;
}

// Percentage, or JSON null when the denominator is zero, so "not measurable" stays distinct from 0
// percent: 20 over 80 gives 25, 20 over 0 gives null.
Json razon(double numerador, double denominador) {
    if (denominador == 0) return nullptr;
    return (100.0 * numerador) / denominador;
}

// Running sums of one level. Ratios are formed only in metricas(), from the totals, so large
// volumes weigh more: errors 10 and 30 on actuals 40 and 60 give 40/100, a wape of 40. mase_n is
// counted apart from n because a prediction without a positive scale adds to the other sums but
// not to the scaled ones.
struct Nivel {
    std::int64_t n = 0, mase_n = 0;
    double error_abs = 0, error_base_abs = 0, den = 0, error_firmado = 0, escalado = 0, escalado_base = 0;

    Json metricas() const {
        Json m = Json::object();
        m["wape"] = razon(error_abs, den);
        m["baseline_wape"] = razon(error_base_abs, den);
        m["sesgo_pct"] = razon(error_firmado, den);
        m["error_abs"] = error_abs;
        m["error_base_abs"] = error_base_abs;
        m["den"] = den;
        m["n"] = n;
        m["error_firmado"] = error_firmado;
        // Share of the baseline's error that the forecast removes: baseline error 50 and forecast
        // error 40 give 20. It turns negative when the forecast errs more than the baseline, and
        // is null when the baseline has no error.
        m["skill_pct"] = razon(error_base_abs - error_abs, error_base_abs);
        m["mase"] = mase_n ? Json(escalado / static_cast<double>(mase_n)) : Json(nullptr);
        m["mase_baseline"] = mase_n ? Json(escalado_base / static_cast<double>(mase_n)) : Json(nullptr);
        m["mase_n"] = mase_n;
        return m;
    }
};

// Keeps a null metric as SQL NULL; calling get<double>() on a JSON null would throw. The
// one-argument bind is the one that binds NULL.
void enlazar_real(SQLite::Statement& q, int i, const Json& v) {
    if (v.is_null()) q.bind(i);
    else q.bind(i, v.get<double>());
}

}  // namespace

// Sorting comes first so that equal content yields the same text whatever order its keys were
// inserted in. Escaping runs on the finished text, which is possible because the structural
// characters of JSON are ASCII.
std::string json_ordenado(const Json& valor) {
    return escapar_no_ascii(plataforma::json_por_defecto(ordenar_claves(valor)));
}

Json actuals(const SalesSnapshot& snapshot, const std::string& target) {
    Json sku = Json::object();
    double total = 0.0;
    for (const auto& f : snapshot.rows) {
        // Dates match on their first seven characters, "YYYY-MM". The length test stops a shorter
        // target from matching a date text that is equally short; with such a target the result is
        // an empty sku object and a total of 0.
        if (f.fecha.compare(0, 7, target) != 0 || target.size() != 7) continue;
        const std::string k = std::to_string(f.producto_id);
        if (!sku.contains(k)) sku[k] = 0.0;
        // Quantities add with their sign, so a product whose lines cancel out stays listed with 0
        // units.
        sku[k] = sku[k].get<double>() + f.cantidad;
        total += f.cantidad;
    }
    Json r = Json::object();
    r["sku"] = std::move(sku);
    r["total"] = total;
    return r;
}

// Stores the month's actuals along with the snapshot they came from, in one transaction that
// commits before the id is read. The actuals are computed first, so the transaction covers only
// the writes.
std::int64_t register_observation(SQLite::Database& c, const SalesSnapshot& snapshot, const std::string& target,
                                  std::int64_t close_id) {
    const Json obs = actuals(snapshot, target);
    {
        sqlite_context::Transaccion t(c);
        audit_store::save_snapshot(c, snapshot);
        SQLite::Statement q(c,
                            "INSERT OR IGNORE INTO forecast_observations "
                            "(empresa_id, month, snapshot_hash, closure_id, created_at, payload) VALUES (?,?,?,?,?,?)");
        q.bind(1, static_cast<int64_t>(snapshot.empresa_id));
        q.bind(2, target);
        q.bind(3, snapshot.hash);
        q.bind(4, static_cast<int64_t>(close_id));
        q.bind(5, sales_reader::utcnow());
        q.bind(6, json_ordenado(obs));
        q.exec();
        t.confirmar();
    }
    // An ignored insert yields no new row id, so the id is looked up by company, month and
    // snapshot hash. In that case the stored row keeps its first closure_id and created_at, and
    // the close_id passed now is not recorded.
    SQLite::Statement s(
        c, "SELECT observation_id FROM forecast_observations WHERE empresa_id=? AND month=? AND snapshot_hash=?");
    s.bind(1, static_cast<int64_t>(snapshot.empresa_id));
    s.bind(2, target);
    s.bind(3, snapshot.hash);
    s.executeStep();
    return s.getColumn(0).getInt64();
}

// Compares a run's predictions with an observation at company and SKU level, then writes the
// evaluation and its metric rows in one transaction. The work before that transaction only reads,
// so an unknown observation throws with nothing written.
std::int64_t score(SQLite::Database& c, std::int64_t run_id, std::int64_t observation_id) {
    Json obs;
    {
        SQLite::Statement q(c, "SELECT payload FROM forecast_observations WHERE observation_id=?");
        q.bind(1, static_cast<int64_t>(observation_id));
        if (!q.executeStep()) throw plataforma::ErrorValor("Observacion inexistente");
        obs = plataforma::leer_json(q.getColumn(0).getString());
    }
    const auto predicciones = audit_store::get_predictions(c, run_id);
    const Json& sku = obs.at("sku");
    const double total = obs.at("total").get<double>();

    Json metricas = Json::object();
    Json detalle = Json::array();
    std::vector<Nivel> niveles;
    // This order fixes the indexes of niveles: 0 is EMPRESA and 1 is SKU. The coverage block and
    // the metric rows below rely on it.
    for (const char* nivel : {"EMPRESA", "SKU"}) {
        Nivel acc;
        const bool empresa = std::string(nivel) == "EMPRESA";
        for (const auto& p : predicciones) {
            // A prediction without units is left out of all the sums and of the detail, rather
            // than being scored as zero.
            if (p.at("tipo") != nivel || !p.contains("unidades") || p.at("unidades").is_null()) continue;
            const std::string entidad = p.at("entidad").get<std::string>();
            // A predicted SKU absent from the observation counts as zero actual units: a forecast
            // of 5 adds 5 to the error and nothing to the denominator.
            const double a = empresa ? total : (sku.contains(entidad) ? sku.at(entidad).get<double>() : 0.0);
            const double f = p.at("unidades").get<double>();
            const double b = p.at("baseline").get<double>();
            acc.den += std::fabs(a);
            acc.error_abs += std::fabs(f - a);
            acc.error_base_abs += std::fabs(b - a);
            acc.error_firmado += f - a;
            acc.n += 1;
            // The scale is a divisor, so a missing, non-numeric or non-positive one excludes the
            // prediction from MASE only.
            if (p.contains("mase_scale") && p.at("mase_scale").is_number() && p.at("mase_scale").get<double>() > 0) {
                const double s = p.at("mase_scale").get<double>();
                acc.escalado += std::fabs(f - a) / s;
                acc.escalado_base += std::fabs(b - a) / s;
                acc.mase_n += 1;
            }
            Json d = Json::object();
            d["nivel"] = nivel;
            d["entidad"] = entidad;
            d["real"] = a;
            d["estimado"] = f;
            d["baseline"] = b;
            d["error_abs"] = std::fabs(f - a);
            detalle.push_back(std::move(d));
        }
        metricas[nivel] = acc.metricas();
        niveles.push_back(acc);
    }

    // SKUs with a usable prediction, under the same conditions as the scoring loop. They split the
    // observed products into units the forecast could cover and products it did not forecast.
    std::set<std::string> elegibles;
    for (const auto& p : predicciones)
        if (p.at("tipo") == "SKU" && p.contains("unidades") && !p.at("unidades").is_null())
            elegibles.insert(p.at("entidad").get<std::string>());
    double modelables = 0.0;
    std::vector<std::string> no_pronosticados;
    for (auto it = sku.begin(); it != sku.end(); ++it) {
        if (elegibles.count(it.key())) modelables += it.value().get<double>();
        else no_pronosticados.push_back(it.key());
    }
    // Ids are sorted as text, so "10" comes before "9".
    std::sort(no_pronosticados.begin(), no_pronosticados.end());
    Json cobertura = Json::object();
    cobertura["sku_observados"] = static_cast<std::int64_t>(sku.size());
    cobertura["sku_estimados"] = niveles[1].n;
    cobertura["unidades_reales_empresa"] = total;
    cobertura["unidades_reales_modelables"] = modelables;
    // Share of the company's units sold in forecast SKUs: 80 of 100 units give 80, and a month
    // whose total is zero gives null.
    cobertura["cobertura_volumen_pct"] = razon(modelables, total);
    cobertura["sku_no_pronosticados"] = no_pronosticados;

    Json payload = Json::object();
    payload["metricas"] = metricas;
    payload["detalle"] = detalle;
    payload["cobertura"] = cobertura;
    payload["observacion"] = obs;
    payload["nota"] = NOTA;

    // One transaction spans the evaluation and its metrics, so they are committed together.
    sqlite_context::Transaccion t(c);
    {
        SQLite::Statement q(c,
                            "INSERT OR IGNORE INTO forecast_evaluations "
                            "(run_id, observation_id, evaluated_at, engine_version, payload) VALUES (?,?,?,?,?)");
        q.bind(1, static_cast<int64_t>(run_id));
        q.bind(2, static_cast<int64_t>(observation_id));
        q.bind(3, sales_reader::utcnow());
        q.bind(4, VERSION);
        q.bind(5, json_ordenado(payload));
        q.exec();
    }
    // The engine version is part of the key, so a new VERSION gets its own evaluation of the same
    // run and observation. When the insert was ignored, this finds the earlier row, and the metric
    // inserts below run against its id.
    SQLite::Statement s(
        c, "SELECT evaluation_id FROM forecast_evaluations WHERE run_id=? AND observation_id=? AND engine_version=?");
    s.bind(1, static_cast<int64_t>(run_id));
    s.bind(2, static_cast<int64_t>(observation_id));
    s.bind(3, VERSION);
    s.executeStep();
    const std::int64_t evaluation_id = s.getColumn(0).getInt64();
    SQLite::Statement m(
        c,
        "INSERT OR IGNORE INTO forecast_metrics (evaluation_id, nivel, metrica, numerator, denominator, value, n) "
        "VALUES (?,?,?,?,?,?,?)");
    // Must list the levels in the order in which niveles was filled.
    const char* nombres[] = {"EMPRESA", "SKU"};
    for (std::size_t k = 0; k < 2; ++k) {
        const Nivel& acc = niveles[k];
        const Json met = metricas[nombres[k]];
        struct Fila {
            const char* metrica;
            Json num, den, valor;
        };
        // The MASE rows carry no numerator or denominator because they are means of per-prediction
        // ratios, not one ratio of two sums. The n column holds the level's count of scored
        // predictions in all six rows.
        const Fila filas[] = {
            {"WAPE", acc.error_abs, acc.den, met["wape"]},
            {"WAPE_BASE", acc.error_base_abs, acc.den, met["baseline_wape"]},
            {"BIAS", acc.error_firmado, acc.den, met["sesgo_pct"]},
            {"MASE", nullptr, nullptr, met["mase"]},
            {"MASE_BASE", nullptr, nullptr, met["mase_baseline"]},
            {"SKILL", acc.error_base_abs - acc.error_abs, acc.error_base_abs, met["skill_pct"]},
        };
        for (const auto& f : filas) {
            m.bind(1, static_cast<int64_t>(evaluation_id));
            m.bind(2, nombres[k]);
            m.bind(3, f.metrica);
            enlazar_real(m, 4, f.num);
            enlazar_real(m, 5, f.den);
            enlazar_real(m, 6, f.valor);
            m.bind(7, static_cast<int64_t>(acc.n));
            m.exec();
            // SQLite refuses new bindings on a statement that has been stepped and not reset, so
            // the shared statement is reset before the next row.
            m.reset();
        }
    }
    t.confirmar();
    return evaluation_id;
}

// The run ids are gathered first, so the read statement is finished before score starts writing on
// the same connection. Each score commits its own transaction: if one throws, the runs scored
// before it keep their evaluations.
void evaluate_closed(SQLite::Database& c, std::int64_t empresa_id, const std::string& target,
                     std::int64_t observation_id, const std::set<std::int64_t>* ajenos) {
    std::vector<std::int64_t> runs;
    {
        SQLite::Statement q(c, "SELECT run_id, closure_id FROM forecast_runs WHERE empresa_id=? AND target=?");
        q.bind(1, static_cast<int64_t>(empresa_id));
        q.bind(2, target);
        while (q.executeStep())
            if (!ajenos || !ajenos->count(q.getColumn(1).getInt64())) runs.push_back(q.getColumn(0).getInt64());
    }
    for (std::int64_t run_id : runs) score(c, run_id, observation_id);
}

std::vector<Json> read_evaluations(SQLite::Database& c, std::int64_t empresa_id, const std::set<std::int64_t>* ajenos) {
    SQLite::Statement q(c,
                        "SELECT e.*, r.target AS target, r.class AS class, r.issue_at AS issue_at, "
                        "r.empresa_id AS empresa_id, r.run_id AS id_run, o.created_at AS observed_at, "
                        "r.closure_id AS cierre_corrida, o.closure_id AS cierre_observacion "
                        "FROM forecast_evaluations e JOIN forecast_runs r ON r.run_id = e.run_id "
                        "JOIN forecast_observations o ON o.observation_id = e.observation_id "
                        "WHERE r.empresa_id=? ORDER BY e.evaluation_id DESC");
    q.bind(1, static_cast<int64_t>(empresa_id));
    std::vector<Json> out;
    while (q.executeStep()) {
        Json r = audit_store::fila(q);
        // Both closure ids are copied and then erased, because they serve only the filter below
        // and are not part of the returned record.
        const Json corrida = r["cierre_corrida"], observacion = r["cierre_observacion"];
        r.erase("cierre_corrida");
        r.erase("cierre_observacion");
        // The lambda dereferences ajenos, so the null test in the condition below has to come
        // first. An id that is not an integer, such as a null closure, never counts as foreign.
        const auto ajeno = [ajenos](const Json& id) {
            return id.is_number_integer() && ajenos->count(id.get<std::int64_t>()) > 0;
        };
        if (ajenos && (ajeno(corrida) || ajeno(observacion))) continue;
        // The parsed payload is added under its own key; the payload text stays in the record as
        // well.
        r["resultado"] = plataforma::leer_json(r.at("payload").get<std::string>());
        out.push_back(std::move(r));
    }
    return out;
}

}  // namespace core::forecast::evaluation

// Signal vocabulary, target product resolution and the closure verdict.
#include "core/servicios/reglas/reglas_resolucion_oportunidades.hpp"

#include <SQLiteCpp/Statement.h>
#include <nlohmann/json.hpp>

#include <algorithm>

#include "core/almacen/database.hpp"
#include "core/plataforma/formato.hpp"
#include "core/plataforma/json.hpp"
#include "core/plataforma/texto.hpp"
#include "core/servicios/reglas/clasificacion_comercial_ventas.hpp"
#include "core/servicios/reglas/vocabulario_casos.hpp"
#include "core/almacen/lectura_registros.hpp"
#include "core/almacen/sqlite_context.hpp"

namespace core::servicios::reglas_resolucion_oportunidades_v18 {

namespace pf = core::plataforma;
namespace lr = core::servicios::lectura_registros;
namespace ccv = core::servicios::clasificacion_comercial_ventas_v1;
using core::sqlite_context::citar_identificador;

std::filesystem::path DB() { return core::database::DB_PATH(); }

// ---- Reads shared by many evaluations ------------------------------------------

Consultas::Consultas(SQLite::Database& c) : con(c) {}
// Defined here and not in the header because the header only forward-declares SQLite::Statement,
// and destroying the unique_ptrs of `sentencias_` needs the complete type.
Consultas::~Consultas() = default;

bool Consultas::existe(const std::string& tabla) {
    if (const auto it = existe_.find(tabla); it != existe_.end()) return it->second;
    // A negative answer is remembered too, so a table created while this object lives stays
    // unknown to it. Use a fresh Consultas after changing the schema.
    return existe_[tabla] = exists(con, tabla);
}

// The reference points into a std::map node and stays valid while other tables are added, so
// callers can hold one column set and ask for another.
const std::set<std::string>& Consultas::columnas(const std::string& tabla) {
    if (const auto it = columnas_.find(tabla); it != columnas_.end()) return it->second;
    // A missing table yields an empty set, which is why callers such as `_last_tracking` can test
    // for a column without first asking whether the table exists.
    std::set<std::string> c = existe(tabla) ? lr::columnas(con, tabla) : std::set<std::string>{};
    return columnas_.emplace(tabla, std::move(c)).first->second;
}

const std::vector<std::string>& Consultas::tablas() {
    // The optional tells "not read yet" from "read and empty", so an empty catalogue is not
    // queried again.
    if (!tablas_) {
        tablas_.emplace();
        SQLite::Statement st(con, "SELECT name FROM sqlite_master WHERE type='table' AND name NOT LIKE 'sqlite_%'");
        while (st.executeStep()) tablas_->push_back(st.getColumn(0).getString());
    }
    return *tablas_;
}

// The key is the exact SQL text. Values therefore travel as bound parameters; writing them into
// the text would prepare and keep one statement per value. The returned statement is shared:
// another call with the same text resets it, so rows have to be read out before then.
SQLite::Statement& Consultas::sentencia(const std::string& sql, const std::vector<Valor>& parametros) {
    auto it = sentencias_.find(sql);
    if (it == sentencias_.end()) it = sentencias_.emplace(sql, std::make_unique<SQLite::Statement>(con, sql)).first;
    SQLite::Statement& st = *it->second;
    // SQLite refuses to bind on a statement that is still stepping, so the reset comes first. A
    // reset keeps the old bindings, hence the separate clearing before the new values are bound.
    st.reset();
    st.clearBindings();
    lr::enlazar_todos(st, parametros);
    return st;
}

std::optional<Registro> Consultas::primera_fila(const std::string& sql, const std::vector<Valor>& parametros) {
    SQLite::Statement& st = sentencia(sql, parametros);
    std::optional<Registro> r;
    // The row is read out before the reset, because SQLite's column data does not outlive it. The
    // reset itself ends the read, which would otherwise stay open on the connection while the
    // statement sits in the cache.
    if (st.executeStep()) r = lr::fila(st);
    st.reset();
    return r;
}

std::vector<Registro> Consultas::filas(const std::string& sql, const std::vector<Valor>& parametros) {
    SQLite::Statement& st = sentencia(sql, parametros);
    auto r = lr::filas(st);
    st.reset();
    return r;
}

// ---- Vocabulary --------------------------------------------------------------

bool presente(const Valor& v) {
    if (pf::es_nulo(v)) return false;
    if (const auto* b = std::get_if<bool>(&v)) return *b;
    if (const auto* i = std::get_if<std::int64_t>(&v)) return *i != 0;
    if (const auto* d = std::get_if<double>(&v)) return *d != 0.0;
    // Text is the one alternative left at this point; std::get throws if the value type ever gains
    // another that is not tested above.
    return !std::get<std::string>(v).empty();
}

bool id_vacio(const Valor& v) {
    if (!presente(v)) return true;
    // The text "0" is present for `presente` but is no id. The number 0 was already caught by the
    // line above.
    if (const auto* s = std::get_if<std::string>(&v)) return *s == "0";
    return false;
}

std::string como_texto(const Valor& v) { return pf::es_nulo(v) ? std::string() : pf::texto_valor(v); }

std::string norm(std::string_view v) { return pf::forma_comparacion(v); }

// Numeric zero and false count as missing here and give "", while the text "0" is present and
// stays "0".
std::string norm(const Valor& v) { return presente(v) ? norm(std::string_view(como_texto(v))) : std::string(); }

bool exists(SQLite::Database& c, const std::string& t) {
    // The name is compared exactly, letter case included, although SQLite itself would accept a
    // table name in any case inside a query.
    SQLite::Statement st(c, "SELECT 1 FROM sqlite_master WHERE type='table' AND name=?");
    st.bind(1, t);
    return st.executeStep();
}

std::set<std::string> cols(SQLite::Database& c, const std::string& t) {
    if (!exists(c, t)) return {};
    return lr::columnas(c, t);
}

bool automatic_user(const Valor& v) { return vocabulario_casos::es_proceso_automatico(v); }

std::string texto_senal(const Registro& opp) {
    std::string t;
    for (const char* k : {"detector", "familia", "clase_prioridad_negocio", "incidencia_etiqueta"}) {
        // Puts a blank before each key except `detector`, the one key starting with 'd'; another
        // key with that initial would be glued to the text before it. Blanks left by missing
        // fields are collapsed by `norm`. Since the fields form one text, a pattern can match
        // across two of them: familia "Recuperar" followed by clase "Cliente" reads "RECUPERAR
        // CLIENTE".
        if (k[0] != 'd') t += ' ';
        if (presente(opp[k])) t += como_texto(opp[k]);
    }
    return norm(std::string_view(t));
}

namespace {

template <std::size_t N>
bool contiene_alguno(const std::string& texto, const std::array<std::string_view, N>& patrones) {
    // Substring search, so a short pattern covers longer signals: "SKU ABANDON" matches "SKU
    // ABANDONADO". The patterns must be stored in the form `norm` produces, as they are compared
    // byte by byte.
    return std::any_of(patrones.begin(), patrones.end(),
                       [&](std::string_view p) { return texto.find(p) != std::string::npos; });
}

template <std::size_t N>
bool es_uno_de(const std::string& v, const std::array<std::string_view, N>& conjunto) {
    // Compares whole values, unlike `contiene_alguno`: "NO RECUPERADO" is not "RECUPERADO".
    return std::find(conjunto.begin(), conjunto.end(), v) != conjunto.end();
}

bool cerrado(const Valor& estado) { return vocabulario_casos::estado_hecho(estado); }

// A JSON scalar as a value (objects and lists as their text).
Valor valor_json(const nlohmann::ordered_json& j) {
    if (j.is_null()) return Valor{};
    if (j.is_boolean()) return Valor{j.get<bool>()};
    // Has to precede the general number test, which is also true for integers and would turn an id
    // such as 42 into the real 42.0.
    if (j.is_number_integer()) return Valor{j.get<std::int64_t>()};
    if (j.is_number()) return Valor{j.get<double>()};
    if (j.is_string()) return Valor{j.get<std::string>()};
    return Valor{j.dump()};
}

Valor campo_json(const nlohmann::ordered_json& o, const char* k) {
    const auto it = o.find(k);
    // An absent key and a JSON null both come back as the null value, so callers need one test for
    // the two.
    return it == o.end() ? Valor{} : valor_json(*it);
}

// The first present value among the keys.
Valor primero_presente(const Registro& r, std::initializer_list<const char*> claves) {
    // Zero and empty text are passed over like null: with sku "" and codigo "A-7" the answer is
    // "A-7".
    for (const char* k : claves)
        if (presente(r[k])) return r[k];
    return Valor{};
}

}  // namespace

bool product_specific(const Registro& opp) { return contiene_alguno(texto_senal(opp), PRODUCT_PATTERNS); }

bool metric_specific(const Registro& opp) { return contiene_alguno(texto_senal(opp), METRIC_PATTERNS); }

bool client_recovery(const Registro& opp) {
    const std::string t = texto_senal(opp);
    // This veto comes before the patterns: "RECUPERAR CLIENTE" together with "PRODUCTO" anywhere
    // in the signal is not a client recovery, so a purchase of some other product cannot close it.
    if (t.find("SKU") != std::string::npos || t.find("PRODUCTO") != std::string::npos) return false;
    if (contiene_alguno(t, CLIENT_RECOVERY_PATTERNS)) return true;
    // The family must be exactly RECUPERAR. The product test is still needed after the veto above,
    // because patterns such as "CROSS-SELL" and "PROXIMA RECOMPRA" contain neither SKU nor
    // PRODUCTO.
    return norm(opp["familia"]) == "RECUPERAR" && !product_specific(opp);
}

// ---- Target product -----------------------------------------------------------

namespace detalle {

Valor a_entero_o_igual(const Valor& v) {
    // An id kept as the text "42" is looked up as the integer 42, while text that does not convert
    // is searched as it stands.
    const auto e = pf::entero_desde_valor(v);
    return e ? Valor{*e} : v;
}

Objetivo _product_meta(SQLite::Database& c, const Valor& pid, const Valor& sku) {
    Consultas q(c);
    return _product_meta(q, pid, sku);
}

// Looks the product up by id, then by code, and remembers the outcome under the arguments as
// given, misses included. `fuente` stays empty in the remembered copy because the same product can
// be reached from different sources; each caller sets it on its own copy.
Objetivo _product_meta(Consultas& q, const Valor& pid, const Valor& sku) {
    const auto clave = std::make_pair(pid, sku);
    if (const auto it = q.productos.find(clave); it != q.productos.end()) return it->second;
    // The fallback answer: when no row is found, the caller still gets back the id and code it
    // passed, with an empty name.
    Objetivo r{pid, presente(sku) ? como_texto(sku) : std::string(), std::string(), std::string()};
    if (!q.existe("productos")) return q.productos[clave] = r;
    const auto& pc = q.columnas("productos");
    std::vector<std::string> kept;
    for (const char* k :
         {"producto_id_orbel", "producto", "descripcion", "sku", "sku_origen", "codigo", "no", "item_no"})
        if (pc.contains(k)) kept.push_back(citar_identificador(k));
    if (kept.empty()) return q.productos[clave] = r;
    const std::string lista = pf::unir(kept, ",");
    std::optional<Registro> fila;
    if (!pf::es_nulo(pid) && pc.contains("producto_id_orbel"))
        fila = q.primera_fila("SELECT " + lista + " FROM productos WHERE producto_id_orbel=? LIMIT 1", {pid});
    // The code is tried when the id was null or matched no row, so an outdated id can still be
    // resolved through its code.
    if (!fila && presente(sku)) {
        // The order is a preference: a match in `sku` ends the search before `codigo` is looked
        // at.
        for (const char* col : {"sku", "sku_origen", "codigo", "no", "item_no"}) {
            if (!pc.contains(col)) continue;
            // Both sides are trimmed and upper-cased, so " ab-1 " finds "AB-1".
            fila = q.primera_fila("SELECT " + lista + " FROM productos WHERE UPPER(TRIM(COALESCE(" +
                                      citar_identificador(col) + ",'')))=UPPER(TRIM(?)) LIMIT 1",
                                  {sku});
            if (fila) break;
        }
    }
    if (!fila) return q.productos[clave] = r;
    const Registro& f = *fila;
    // The id of the row found replaces the one passed in. This is how a candidate with just a code
    // obtains the id that the sales query needs.
    if (presente(f["producto_id_orbel"])) r.producto_id_orbel = f["producto_id_orbel"];
    r.producto = como_texto(primero_presente(f, {"producto", "descripcion"}));
    const Valor codigo = primero_presente(f, {"sku", "sku_origen", "codigo", "no", "item_no"});
    // The code stored in the row wins; the requested one survives when the row has no code in any
    // of its code columns.
    r.sku = presente(codigo) ? como_texto(codigo) : (presente(sku) ? como_texto(sku) : std::string());
    return q.productos[clave] = r;
}

}  // namespace detalle

namespace {

// Id, code and name of a snapshot or linked row.
struct Candidato {
    Valor id;
    Valor codigo;
    Valor nombre;
};

Candidato candidato_de(const Registro& r) {
    // Each field accepts two column names, the plain one first. An empty or zero
    // `producto_id_orbel` gives way to `producto_objetivo_id`.
    return {primero_presente(r, {"producto_id_orbel", "producto_objetivo_id"}),
            primero_presente(r, {"sku", "sku_objetivo"}), primero_presente(r, {"producto", "producto_objetivo"})};
}

// Turns a candidate into a target through `productos` and stamps the source on it.
Objetivo completar(Consultas& q, const Candidato& k, const std::string& fuente) {
    Valor id = k.id;
    // Null and "" both become the null id, so `_product_meta` skips the id lookup and goes
    // straight to the code.
    if (!(pf::es_nulo(id) || (std::holds_alternative<std::string>(id) && std::get<std::string>(id).empty())))
        id = detalle::a_entero_o_igual(id);
    else id = Valor{};
    Objetivo r = detalle::_product_meta(q, id, k.codigo);
    // The name in `productos` takes precedence; the candidate's own name fills the gap when the
    // lookup gave none.
    if (presente(k.nombre) && r.producto.empty()) r.producto = como_texto(k.nombre);
    r.fuente = fuente;
    return r;
}

// Puts a snapshot in the same shape as a table row, so `candidato_de` reads both. Nested objects
// and lists end up as their JSON text.
Registro registro_json(const nlohmann::ordered_json& o) {
    Registro r;
    for (auto it = o.begin(); it != o.end(); ++it) r.poner(it.key(), valor_json(it.value()));
    return r;
}

}  // namespace

Objetivo resolver_objetivo(SQLite::Database& c, const Registro& opp) {
    Consultas q(c);
    return resolver_objetivo(q, opp);
}

Objetivo resolver_objetivo(Consultas& q, const Registro& opp) {
    // 1. The opportunity's own id.
    if (!id_vacio(opp["producto_id_orbel"])) {
        Objetivo r = detalle::_product_meta(q, detalle::a_entero_o_igual(opp["producto_id_orbel"]), Valor{});
        r.fuente = FUENTE_OPORTUNIDAD;
        return r;
    }
    const Valor clave = opp["clave_oportunidad"];
    const Valor oid = opp["oportunidad_id"];
    // 2. The snapshot of the latest evolution row of the key.
    if (presente(clave) && q.existe("evolucion_oportunidades")) {
        const auto& ec = q.columnas("evolucion_oportunidades");
        if (ec.contains("snapshot_json") && ec.contains("clave_oportunidad")) {
            const auto fila = q.primera_fila(
                "SELECT snapshot_json FROM evolucion_oportunidades WHERE clave_oportunidad=? "
                "ORDER BY evolucion_id DESC LIMIT 1",
                {clave});
            if (fila && presente((*fila)["snapshot_json"])) {
                // The completion from `productos` runs inside this try as well, so a failed lookup
                // also moves on to the linked tables.
                try {
                    const auto j = pf::leer_json(como_texto((*fila)["snapshot_json"]));
                    if (j.is_object()) {
                        const Candidato k = candidato_de(registro_json(j));
                        // A snapshot needs an id or a code to count. A name alone is not enough
                        // here, although it is for the linked rows further down.
                        if (!id_vacio(k.id) || presente(k.codigo)) return completar(q, k, FUENTE_SNAPSHOT);
                    }
                } catch (...) {
                    // A snapshot that cannot be read ends this source.
                }
            }
        }
    }
    // 3. Linked rows of other tables, in catalogue order.
    const auto& tablas = q.tablas();
    // These tables are not searched for links. The evolution table was already read in step 2, and
    // `productos` is consulted by `completar`.
    static constexpr std::array<std::string_view, 5> OMITIDAS{"evolucion_oportunidades", "productos", "ventas",
                                                              "oportunidades", "seguimiento"};
    for (const auto& t : tablas) {
        if (std::find(OMITIDAS.begin(), OMITIDAS.end(), t) != OMITIDAS.end()) continue;
        const auto& tc = q.columnas(t);
        std::vector<std::string> productos;
        for (const char* k :
             {"producto_id_orbel", "producto_objetivo_id", "sku", "sku_objetivo", "producto", "producto_objetivo"})
            if (tc.contains(k)) productos.push_back(k);
        // A table takes part if it has at least one product column and at least one column linking
        // it to the opportunity.
        const bool enlaza = tc.contains("oportunidad_id") || tc.contains("clave_oportunidad");
        if (productos.empty() || !enlaza) continue;
        std::vector<std::string> cond;
        std::vector<Valor> params;
        // Conditions and parameters are added in pairs, which keeps each placeholder matched to
        // its value. The id is tested just for null, whereas an empty key is left out.
        if (!pf::es_nulo(oid) && tc.contains("oportunidad_id")) {
            cond.push_back("oportunidad_id=?");
            params.push_back(oid);
        }
        if (presente(clave) && tc.contains("clave_oportunidad")) {
            cond.push_back("clave_oportunidad=?");
            params.push_back(clave);
        }
        // The table can have link columns for which this opportunity holds no value; without this
        // exit the WHERE would be empty.
        if (cond.empty()) continue;
        std::vector<std::string> citadas;
        for (const auto& p : productos) citadas.push_back(citar_identificador(p));
        std::optional<Registro> fila;
        try {
            // Either link is enough, and one row per table is examined. If that row names no
            // product, the search goes on with the next table.
            fila = q.primera_fila("SELECT " + pf::unir(citadas, ",") + " FROM " + citar_identificador(t) + " WHERE " +
                                      pf::unir(cond, " OR ") + " LIMIT 1",
                                  params);
        } catch (const SQLite::Exception&) {
            // A table that cannot be queried is skipped, so it does not stop the search in the
            // remaining ones.
            continue;
        }
        if (!fila) continue;
        const Candidato k = candidato_de(*fila);
        // A name alone is accepted here. A row holding just producto "X" gives a target with a
        // null id and the table's name as source, which `evaluar_cierre_automatico` later treats
        // as not identifiable.
        if (!id_vacio(k.id) || presente(k.codigo) || presente(k.nombre)) return completar(q, k, t);
    }
    return Objetivo{Valor{}, "", "", FUENTE_NO_DISPONIBLE};
}

// ---- Closure verdict ------------------------------------------------------------

std::optional<Registro> latest_evolution(SQLite::Database& c, const Valor& key) {
    Consultas q(c);
    return latest_evolution(q, key);
}

std::optional<Registro> latest_evolution(Consultas& q, const Valor& key) { return latest_evolution(q, key, Valor{}); }

std::optional<Registro> latest_evolution(Consultas& q, const Valor& key, const Valor& carga_id) {
    if (!presente(key) || !q.existe("evolucion_oportunidades")) return std::nullopt;
    const auto& ec = q.columnas("evolucion_oportunidades");
    if (!ec.contains("clave_oportunidad")) return std::nullopt;
    // The load filter applies when a load is given and the column exists; otherwise the newest row
    // of any load answers. When it applies and finds no row, the result is nothing, with no
    // fallback to another load.
    const bool de_la_carga = presente(carga_id) && ec.contains("carga_id");
    const std::string orden = ec.contains("evolucion_id") ? "evolucion_id DESC" : "rowid DESC";
    std::vector<std::string> campos;
    for (const char* k : {"estado_evolucion_despues", "evolucion_comercial", "snapshot_json", "carga_id"})
        if (ec.contains(k)) campos.push_back(k);
    if (campos.empty()) return std::nullopt;
    // The extra condition and the extra parameter depend on the same flag, because the number of
    // placeholders and of bound values must agree.
    auto fila =
        q.primera_fila("SELECT " + pf::unir(campos, ",") + " FROM evolucion_oportunidades WHERE clave_oportunidad=?" +
                           (de_la_carga ? " AND carga_id=?" : "") + " ORDER BY " + orden + " LIMIT 1",
                       de_la_carga ? std::vector<Valor>{key, carga_id} : std::vector<Valor>{key});
    if (!fila) return std::nullopt;
    if (presente((*fila)["snapshot_json"])) {
        try {
            const auto j = pf::leer_json(como_texto((*fila)["snapshot_json"]));
            if (j.is_object()) {
                // The column has priority; the snapshot's value is used when the column is missing
                // or empty.
                if (!presente((*fila)["estado_evolucion_despues"]))
                    fila->poner("estado_evolucion_despues", campo_json(j, "estado_despues"));
            }
        } catch (...) {
            // An unreadable snapshot is ignored.
        }
    }
    return fila;
}

std::optional<Registro> _last_tracking(SQLite::Database& c, const Valor& oid) {
    Consultas q(c);
    return _last_tracking(q, oid);
}

std::optional<Registro> _last_tracking(Consultas& q, const Valor& oid) {
    const auto& sc = q.columnas("seguimiento");
    if (!sc.contains("oportunidad_id")) return std::nullopt;
    std::vector<std::string> campos;
    for (const char* k : {"seguimiento_id", "estado", "fecha", "usuario", "comentario", "resultado_gestion"})
        if (sc.contains(k)) campos.push_back(k);
    if (campos.empty()) return std::nullopt;
    std::string orden = sc.contains("seguimiento_id") ? "seguimiento_id DESC" : "rowid DESC";
    // SQLite's datetime() gives NULL for an empty or unreadable date, and NULLs sort last in
    // descending order, so such rows lose to any dated one. Equal dates are decided by the higher
    // id, or rowid without an id column.
    if (sc.contains("fecha")) orden = "datetime(COALESCE(fecha,'')) DESC, " + orden;
    return q.primera_fila(
        "SELECT " + pf::unir(campos, ",") + " FROM seguimiento WHERE oportunidad_id=? ORDER BY " + orden + " LIMIT 1",
        {oid});
}

namespace {

// The data cut (YYYY-MM-DD) of an engine run; empty when the run, its table
// or its cut is unknown.
std::string corte_de_ejecucion(Consultas& q, const Valor& ejecucion_id) {
    if (!presente(ejecucion_id) || !q.existe("ejecuciones_orbel")) return {};
    if (!q.columnas("ejecuciones_orbel").contains("fecha_corte_datos")) return {};
    if (const auto it = q.cortes.find(ejecucion_id); it != q.cortes.end()) return it->second;
    const auto fila = q.primera_fila(
        "SELECT substr(fecha_corte_datos,1,10) AS corte FROM ejecuciones_orbel WHERE ejecucion_id=?", {ejecucion_id});
    // An unknown run is remembered as the empty text, so evaluating many opportunities of that run
    // asks once.
    return q.cortes[ejecucion_id] = !fila || !presente((*fila)["corte"]) ? std::string() : como_texto((*fila)["corte"]);
}

}  // namespace

std::vector<Registro> _eligible_sales(SQLite::Database& c, const Registro& opp, const Objetivo* target) {
    Consultas q(c);
    return _eligible_sales(q, opp, target);
}

std::vector<Registro> _eligible_sales(Consultas& q, const Registro& opp, const Objetivo* target) {
    try {
        const auto& vc = q.columnas("ventas");
        if (!vc.contains("cliente_id_orbel")) return {};
        std::vector<std::string> cond{"v.cliente_id_orbel=?"};
        // With a null client the comparison is never true in SQL, so no sale is returned.
        std::vector<Valor> params{opp["cliente_id_orbel"]};
        const std::string deteccion = presente(opp["fecha_deteccion"]) ? como_texto(opp["fecha_deteccion"]) : "";
        // Without a sale date column or a detection date no lower bound is set, and sales of any
        // date qualify.
        if (vc.contains("fecha") && !deteccion.empty()) {
            // The detection time is the clock time of the run, and an export
            // is loaded days after its last sale: a sale dated after the
            // data cut of the detecting run was not seen by it either, and is
            // what the post-import analysis closes with. Without that cut,
            // the detection day alone bounds.
            const std::string corte = corte_de_ejecucion(q, opp["ejecucion_id"]);
            if (!corte.empty()) {
                // The earlier of the two bounds decides. With cut 2026-03-01 and detection on
                // 2026-03-05, a sale of 03-03 qualifies through the first half and one of 03-01
                // does not. With the cut at 03-10 instead, a sale of 03-06 qualifies through the
                // second half.
                cond.push_back("(date(v.fecha)>date(?) OR date(v.fecha)>=date(?))");
                params.push_back(Valor{corte});
            } else {
                cond.push_back("date(v.fecha)>=date(?)");
            }
            // Shared by both branches and pushed after the cut, matching the order of the
            // placeholders. The first ten characters drop the clock time, so a sale on the
            // detection day itself counts.
            params.push_back(Valor{deteccion.substr(0, 10)});
        }
        // A real sale as the sales classification defines it; a store of an
        // older generation gets the parts its columns allow.
        const bool con_clases = q.existe("ventas_clasificacion_comercial");
        // The shared clause is used when the classification table and all five columns exist.
        // Otherwise each condition is added on its own, and a missing column simply leaves its
        // condition out.
        if (con_clases && vc.contains("venta_id") && vc.contains("tratamiento_movimiento") && vc.contains("cantidad") &&
            vc.contains("venta_neta") && vc.contains("estado_documento")) {
            cond.push_back(ccv::clausula_venta_real("v"));
        } else {
            if (vc.contains("tratamiento_movimiento"))
                cond.push_back("UPPER(COALESCE(v.tratamiento_movimiento,''))='VENTA'");
            // COALESCE makes a null quantity count as 0, so the sale is rejected.
            if (vc.contains("cantidad")) cond.push_back("COALESCE(v.cantidad,0)>0");
            if (vc.contains("venta_neta")) cond.push_back("COALESCE(v.venta_neta,0)>0");
            if (vc.contains("estado_documento")) cond.push_back(ccv::clausula_documento_vigente("v"));
            // A sale with no classification row passes; it takes an explicit bonus class to
            // exclude it.
            if (con_clases && vc.contains("venta_id"))
                cond.push_back(
                    "NOT EXISTS (SELECT 1 FROM ventas_clasificacion_comercial vcc WHERE "
                    "vcc.venta_id=v.venta_id AND UPPER(vcc.clasificacion) IN "
                    "('POSIBLE_BONIFICACION','BONIFICACION_CONFIRMADA'))");
        }
        // The client rule passes no target, so purchases of any product count. A target without an
        // id would not filter either, which is why the product rule checks the id before calling.
        if (target && !id_vacio(target->producto_id_orbel) && vc.contains("producto_id_orbel")) {
            cond.push_back("v.producto_id_orbel=?");
            params.push_back(target->producto_id_orbel);
        }
        std::vector<std::string> campos;
        // The alias fixes the key under which each value is found in the row; SQLite does not
        // guarantee the bare column name without AS.
        for (const char* k : {"venta_id", "fecha", "documento", "producto_id_orbel", "cantidad", "venta_neta",
                              "tratamiento_movimiento"})
            if (vc.contains(k)) campos.push_back(std::string("v.") + k + " AS " + k);
        // The order matters to the verdict, which reports the first element as the sale that
        // proves the closure. Sales of the same day are ordered by the higher id.
        std::string orden = " ORDER BY date(COALESCE(v.fecha,'')) DESC";
        if (vc.contains("venta_id")) orden += ", v.venta_id DESC";
        return q.filas("SELECT " + pf::unir(campos, ",") + " FROM ventas v WHERE " + pf::unir(cond, " AND ") + orden,
                       params);
    } catch (const std::exception&) {
        return {};
    }
}

namespace {

// The load an automatic closure names in its detail; none without one.
Valor carga_del_cierre(Consultas& q, const Registro& seguimiento) {
    // Null is a valid answer for the caller: `latest_evolution` then takes the newest row of any
    // load.
    if (!presente(seguimiento["seguimiento_id"]) || !q.existe("seguimiento_detalles") ||
        !q.columnas("seguimiento_detalles").contains("carga_id"))
        return Valor{};
    const auto fila = q.primera_fila(
        "SELECT carga_id FROM seguimiento_detalles WHERE seguimiento_id=? AND carga_id IS "
        "NOT NULL ORDER BY rowid DESC LIMIT 1",
        {seguimiento["seguimiento_id"]});
    return fila ? (*fila)["carga_id"] : Valor{};
}

}  // namespace

Veredicto evaluar_cierre_automatico(SQLite::Database& c, const Registro& opp) {
    Consultas q(c);
    return evaluar_cierre_automatico(q, opp);
}

// The checks go from the strongest evidence to the weakest: closed at all, closed by the automatic
// process, specific evaluation of the key, and then the rule of the signal. The first that decides
// returns, so their order is part of the rule.
Veredicto evaluar_cierre_automatico(Consultas& q, const Registro& opp) {
    if (!cerrado(opp["estado"]))
        return {"NO_APLICA", "La oportunidad no está cerrada.", resolver_objetivo(q, opp), std::nullopt, std::nullopt};
    const auto seguimiento = _last_tracking(q, opp["oportunidad_id"]);
    // A closed opportunity with no tracking row counts as manual, and so does one whose newest row
    // has a user other than the automatic process.
    if (!seguimiento || !automatic_user((*seguimiento)["usuario"]))
        return {"MANUAL", "Cierre manual; no se modifica.", resolver_objetivo(q, opp), std::nullopt, std::nullopt};
    // A closure is judged by the evaluation of the load that wrote it, so that
    // a later load's reading of the key neither refutes nor confirms it.
    if (const auto ev = latest_evolution(q, opp["clave_oportunidad"], carga_del_cierre(q, *seguimiento))) {
        const std::string despues = norm((*ev)["estado_evolucion_despues"]);
        if (es_uno_de(despues, CLOSED_EVOLUTION))
            return {"VALID", "La evaluación comercial específica confirmó recuperación.", resolver_objetivo(q, opp),
                    "EVOLUCION_V1_2", std::nullopt};
        // An after-state in neither list, or an empty one, decides nothing and falls through to
        // the signal rules below.
        if (es_uno_de(despues, OPEN_EVOLUTION))
            return {"INVALID", "La evaluación específica terminó en " + despues + ".", resolver_objetivo(q, opp),
                    "EVOLUCION_V1_2", std::nullopt};
    }
    Objetivo objetivo = resolver_objetivo(q, opp);
    // Tested before the product and client rules: a signal with both "MARGEN NEGATIVO" and
    // "CROSS-SELL" is judged as a metric one, and no sale can validate it.
    if (metric_specific(opp))
        return {"INVALID",
                "La incidencia requiere comprobar su métrica específica; una venta genérica no demuestra resolución.",
                std::move(objetivo), "REGLA_METRICA", std::nullopt};
    if (product_specific(opp)) {
        if (id_vacio(objetivo.producto_id_orbel))
            return {"INVALID",
                    "No existe un producto objetivo identificable; una venta genérica no puede cerrar esta "
                    "oportunidad.",
                    std::move(objetivo), "REGLA_SKU", std::nullopt};
        // The sales have to be read before `objetivo` is moved into the verdict, since the query
        // takes its product id from it.
        auto ventas = _eligible_sales(q, opp, &objetivo);
        if (!ventas.empty())
            return {"VALID", "Existe venta elegible del producto objetivo.", std::move(objetivo), "REGLA_SKU",
                    std::move(ventas.front())};
        return {"INVALID", "No existe venta elegible del producto objetivo.", std::move(objetivo), "REGLA_SKU",
                std::nullopt};
    }
    // UNKNOWN is not a refutation: `estado_efectivo` leaves the stored state as it is.
    if (!client_recovery(opp))
        return {"UNKNOWN", "Esta incidencia requiere su métrica específica; no se decide por una venta genérica.",
                std::move(objetivo), "CONSERVADOR", std::nullopt};
    // Reached with signals that name no product, hence the null target.
    auto ventas = _eligible_sales(q, opp, nullptr);
    if (!ventas.empty())
        return {"VALID", "El cliente volvió a comprar; se cumple RECUPERAR CLIENTE.", std::move(objetivo),
                "REGLA_CLIENTE", std::move(ventas.front())};
    return {"INVALID", "El cliente no registra una compra elegible posterior.", std::move(objetivo), "REGLA_CLIENTE",
            std::nullopt};
}

std::pair<std::string, Veredicto> estado_efectivo(SQLite::Database& c, const Registro& opp) {
    Consultas q(c);
    return estado_efectivo(q, opp);
}

std::pair<std::string, Veredicto> estado_efectivo(Consultas& q, const Registro& opp) {
    Veredicto v = evaluar_cierre_automatico(q, opp);
    // INVALID is the one verdict that overrides the stored state. A case stored as closed whose
    // automatic closure is refuted shows PENDIENTE, while MANUAL, VALID, UNKNOWN and NO_APLICA
    // keep what is stored. Nothing is written to the database here.
    std::string estado = v.resultado == "INVALID" ? "PENDIENTE" : como_texto(opp["estado"]);
    if (estado.empty()) estado = "PENDIENTE";
    return {std::move(estado), std::move(v)};
}

}  // namespace core::servicios::reglas_resolucion_oportunidades_v18

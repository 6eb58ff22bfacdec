// Demo lifecycle: table groups, catalogue helpers, canonical JSON, digests,
// provenance state and the import gate.
#include "core/demo/demo_lifecycle.hpp"
#include "core/forecast/audit_store.hpp"

#include <functional>

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <mutex>

#include "core/almacen/bootstrap_bd.hpp"
#include "core/almacen/database.hpp"
#include "core/demo/demo_lifecycle_interno.hpp"
#include "core/plataforma/formato.hpp"
#include "core/plataforma/hash.hpp"
#include "core/plataforma/json.hpp"
#include "core/almacen/sqlite_context.hpp"

namespace core::demo_lifecycle {

using plataforma::ErrorTipo;
using plataforma::ErrorValor;

// sqlite_master lists SQLite's own tables beside the application's, so _tables returns names such
// as sqlite_sequence too; a list to be matched against it has to name them.
const std::vector<std::string> CONSERVAR = {
    "empresas", "mapeos", "config_movimientos", "config_anticipar", "config_crecer", "config_priorizar",
    "config_priorizar_conflictos", "config_proteger", "config_segmentos", "equipo_metas_eventos",
    "equipo_objetivos_eventos", "dorva_demo_estado", "sqlite_sequence",
    // The store's identity, the revision of its lines, the marks of its
    // inserts and the token of what a snapshot of its sales reads:
    // bookkeeping, no user data.
    "ventas_revision", "ventas_marcas", "ventas_lectura",
    // The values drawn by DORVA's commits, by which the store is known.
    "dorva_confirmaciones",
    // SQLite's query-planner statistics (ANALYZE after a large import): no user data.
    "sqlite_stat1", "sqlite_stat4"};

// _inicial reads this list: when there is no load, a single row in one of these tables is enough
// to answer AMBIGUO instead of NUNCA. A table that holds rows in a fresh store must therefore stay
// out of it.
const std::vector<std::string> DERIVADAS = {"analisis_cargas",
                                            "bonificaciones_evaluacion",
                                            "cargas",
                                            "cargas_lineas",
                                            "clientes",
                                            "condiciones_comerciales",
                                            "ejecuciones_orbel",
                                            "equipo_asignaciones",
                                            "estado_cartera_ejecucion",
                                            "evolucion_oportunidades",
                                            "motor_clientes_operativos",
                                            "oportunidades",
                                            "oportunidades_archivadas_reactivacion",
                                            "predicciones_comerciales",
                                            "productos",
                                            "reactivaciones_clientes",
                                            "reconciliacion_cierres_automaticos",
                                            "resultado_cliente",
                                            "seguimiento",
                                            "seguimiento_detalles",
                                            "ventas",
                                            "ventas_clasificacion_comercial"};

// Pairs a table with its own key column. The key names reappear as the first seven entries of
// REFERENCIAS, so inside its root table such a column is the row's own key, not a link to another
// table.
const std::vector<std::pair<std::string, std::string>> RAICES = {
    {"cargas", "carga_id"},           {"clientes", "cliente_id_orbel"},      {"productos", "producto_id_orbel"},
    {"ventas", "venta_id"},           {"ejecuciones_orbel", "ejecucion_id"}, {"oportunidades", "oportunidad_id"},
    {"seguimiento", "seguimiento_id"}};

// Maps a column name, in whatever table it occurs, to the table whose key it holds. Several names
// may lead to one table: ejecucion_antes_id and ejecucion_despues_id both point to
// ejecuciones_orbel.
const std::vector<std::pair<std::string, std::string>> REFERENCIAS = {{"carga_id", "cargas"},
                                                                      {"venta_id", "ventas"},
                                                                      {"cliente_id_orbel", "clientes"},
                                                                      {"producto_id_orbel", "productos"},
                                                                      {"ejecucion_id", "ejecuciones_orbel"},
                                                                      {"oportunidad_id", "oportunidades"},
                                                                      {"seguimiento_id", "seguimiento"},
                                                                      {"ejecucion_antes_id", "ejecuciones_orbel"},
                                                                      {"ejecucion_despues_id", "ejecuciones_orbel"},
                                                                      {"oportunidad_antes_id", "oportunidades"},
                                                                      {"oportunidad_despues_id", "oportunidades"},
                                                                      {"oportunidad_origen_id", "oportunidades"},
                                                                      {"seguimiento_origen_id", "seguimiento"},
                                                                      {"seguimiento_correctivo_id", "seguimiento"},
                                                                      {"bonificacion_venta_id", "ventas"},
                                                                      {"primera_venta_posterior_id", "ventas"},
                                                                      {"venta_evidencia_id", "ventas"}};

// The audit store's own table list, in its order.
const std::vector<std::string> TABLAS_AUDITORIA(forecast::audit_store::TABLES.begin(),
                                                forecast::audit_store::TABLES.end());

// ===========================================================================
// Shared internals
// ===========================================================================
namespace interno {

// Keeps the storage class of the value, not the declared type of the column, so an integer stored
// in a REAL-like expression stays an integer. The order of the alternatives matters elsewhere:
// clase and json_valor switch on index 0 null, 1 integer, 2 real, 3 text, 4 blob.
ValorSql leer_columna(const SQLite::Column& columna) {
    switch (columna.getType()) {
        case SQLITE_INTEGER: return columna.getInt64();
        case SQLITE_FLOAT: return columna.getDouble();
        case SQLITE_TEXT: return columna.getString();
        case SQLITE_BLOB: {
            // SQLite gives a null pointer for a blob of length zero, and std::string must not be
            // built from one, so an empty literal stands in for it.
            const auto* datos = static_cast<const char*>(columna.getBlob());
            return Blob{std::string(datos ? datos : "", static_cast<std::size_t>(columna.getBytes()))};
        }
        default: return std::monostate{};
    }
}

// The inverse of leer_columna; indice counts from 1, as SQLite's parameters do.
void enlazar(SQLite::Statement& sentencia, int indice, const ValorSql& valor) {
    std::visit(
        [&](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::monostate>) {
                // Binding an index without a value stores NULL.
                sentencia.bind(indice);
            } else if constexpr (std::is_same_v<T, Blob>) {
                // The length goes along explicitly, so zero bytes inside the blob do not cut it
                // short.
                sentencia.bind(indice, v.bytes.data(), static_cast<int>(v.bytes.size()));
            } else {
                sentencia.bind(indice, v);
            }
        },
        valor);
}

bool es_nulo(const ValorSql& valor) { return std::holds_alternative<std::monostate>(valor); }

namespace {
// Follows SQLite's order between storage classes: NULL, then numbers, then text, then blobs.
// Integers and reals share a class, which lets 1 and 1.0 compare as equal.
int clase(const ValorSql& v) {
    switch (v.index()) {
        case 0: return 0;
        case 1:
        case 2: return 1;
        case 3: return 2;
        default: return 3;
    }
}

int comparar_numeros(const ValorSql& a, const ValorSql& b) {
    // Two integers are compared as integers, because a conversion to floating point could make
    // large neighbours look equal.
    if (a.index() == 1 && b.index() == 1) {
        const auto x = std::get<std::int64_t>(a), y = std::get<std::int64_t>(b);
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    // Mixed or real: compare exactly where a double cannot hold the integer.
    auto como_long_double = [](const ValorSql& v) -> long double {
        return v.index() == 1 ? static_cast<long double>(std::get<std::int64_t>(v))
                              : static_cast<long double>(std::get<double>(v));
    };
    const long double x = como_long_double(a), y = como_long_double(b);
    return x < y ? -1 : (x > y ? 1 : 0);
}
}  // namespace

// Gives -1, 0 or 1 by class first and by value within a class. Integer 9 against text "10" gives
// -1, since numbers sort before text. Two NULLs give 0, unlike SQL, where NULL = NULL is not true.
int comparar(const ValorSql& a, const ValorSql& b) {
    const int ca = clase(a), cb = clase(b);
    if (ca != cb) return ca < cb ? -1 : 1;
    switch (ca) {
        case 0: return 0;
        case 1: return comparar_numeros(a, b);
        case 2:
            // Text is ordered by its bytes, as SQLite's BINARY collation does, with no regard to
            // language or case.
            return std::get<std::string>(a).compare(std::get<std::string>(b)) < 0
                       ? -1
                       : (std::get<std::string>(a) == std::get<std::string>(b) ? 0 : 1);
        default: {
            const auto& x = std::get<Blob>(a).bytes;
            const auto& y = std::get<Blob>(b).bytes;
            return x < y ? -1 : (x == y ? 0 : 1);
        }
    }
}

// A single string passes through the same writer as whole documents, so its quoting and escaping
// match theirs.
void json_texto(std::string& salida, std::string_view texto) {
    salida += plataforma::json_canonico(nlohmann::ordered_json(std::string(texto)));
}

void json_real(std::string& salida, double valor) {
    // JSON has no form for NaN or infinity. The check comes before the append, so a refusal leaves
    // salida as it was.
    if (!std::isfinite(valor)) throw ErrorValor("Out of range float values are not JSON compliant");
    salida += plataforma::texto_real(valor);
}

std::string a_hex(std::string_view bytes) {
    static const char* hex = "0123456789abcdef";
    std::string salida;
    salida.reserve(bytes.size() * 2);
    for (const char c : bytes) {
        // char may be signed, and a byte above 0x7F would then give a negative index after the
        // shift. As unsigned, 0xA7 splits into 10 and 7 and gives "a7".
        const auto u = static_cast<unsigned char>(c);
        salida += hex[u >> 4];
        salida += hex[u & 0xF];
    }
    return salida;
}

// Appends one database value to salida. blob_como_objeto decides the fate of bytes: when true, the
// two bytes 00 FF become {"blob":"00ff"}; when false they raise ErrorTipo, which is what
// huella_contenido asks for.
void json_valor(std::string& salida, const ValorSql& valor, bool blob_como_objeto) {
    switch (valor.index()) {
        case 0: salida += "null"; break;
        case 1: salida += std::to_string(std::get<std::int64_t>(valor)); break;
        case 2: json_real(salida, std::get<double>(valor)); break;
        case 3: json_texto(salida, std::get<std::string>(valor)); break;
        default:
            if (!blob_como_objeto) throw ErrorTipo("Object of type bytes is not JSON serializable");
            salida += "{\"blob\":";
            json_texto(salida, a_hex(std::get<Blob>(valor).bytes));
            salida += '}';
    }
}

void json_canonico(std::string& salida, const nlohmann::json& valor) {
    if (valor.is_binary()) throw ErrorTipo("Object of type bytes is not JSON serializable");
    // nlohmann::json holds object keys sorted, and the ordered copy takes them over in that order,
    // so the text does not depend on the order in which keys were inserted.
    salida += plataforma::json_canonico(nlohmann::ordered_json(valor));
}

std::filesystem::path ruta_bd() {
    // weakly_canonical accepts a path whose last parts do not exist yet, so this also works before
    // the database has been created.
    return std::filesystem::weakly_canonical(std::filesystem::absolute(database::DB_PATH()));
}

// The audit file is looked for beside the resolved database file: when DB_PATH is a symbolic link,
// the link's target decides the directory.
std::filesystem::path ruta_auditoria() { return ruta_bd().parent_path() / std::string(ARCHIVO_AUDITORIA); }

SQLite::Database abrir_lectura(const std::filesystem::path& ruta, int espera_ms) {
    return sqlite_context::abrir_lector(ruta, espera_ms);
}

bool en_transaccion(SQLite::Database& con) { return sqlite_context::en_transaccion(con); }

}  // namespace interno

using namespace interno;

// ===========================================================================
// Catalogue helpers, identity, digests
// ===========================================================================
namespace detalle {

namespace {
// Held in a function, as is the optional below, so that it is built on first use and does not
// depend on the order in which static objects of different translation units are initialised.
std::mutex& mutex_identidad() {
    static std::mutex m;
    return m;
}
std::optional<IdentidadDemo>& identidad_fijada() {
    static std::optional<IdentidadDemo> identidad;
    return identidad;
}
}  // namespace

const IdentidadDemo& identidad_demo() {
    static const IdentidadDemo constantes{std::string(DEMO_SHA256), std::string(DEMO_CONTENT_SHA256), DEMO_FILAS_VENTAS,
                                          DEMO_FILAS_CLIENTES, DEMO_FILAS_PRODUCTOS};
    std::lock_guard<std::mutex> candado(mutex_identidad());
    // An identity set through fijar_identidad_demo takes precedence over the built-in constants.
    return identidad_fijada() ? *identidad_fijada() : constantes;
}

// Passing an empty optional removes the override, and identidad_demo returns to the constants.
void fijar_identidad_demo(std::optional<IdentidadDemo> identidad) {
    std::lock_guard<std::mutex> candado(mutex_identidad());
    identidad_fijada() = std::move(identidad);
}

// Identifiers cannot be bound as parameters, so names that go into SQL text are quoted here. Inner
// quotes are doubled: a"b becomes "a""b".
std::string _q(std::string_view value) {
    std::string salida = "\"";
    for (const char c : value) {
        if (c == '"') salida += '"';
        salida += c;
    }
    salida += '"';
    return salida;
}

std::vector<std::string> _tables(SQLite::Database& con, std::string_view schema) {
    SQLite::Statement q(con, "SELECT name FROM " + std::string(schema) + ".sqlite_master WHERE type='table'");
    std::vector<std::string> nombres;
    while (q.executeStep()) nombres.push_back(q.getColumn(0).getString());
    // The sorted order is part of the contract: contiene does a binary search over this result.
    std::sort(nombres.begin(), nombres.end());
    nombres.erase(std::unique(nombres.begin(), nombres.end()), nombres.end());
    return nombres;
}

std::vector<std::string> _cols(SQLite::Database& con, const std::string& table, std::string_view schema) {
    SQLite::Statement q(con, "SELECT name FROM pragma_table_info(?, ?) ORDER BY cid");
    q.bind(1, table);
    q.bind(2, std::string(schema));
    std::vector<std::string> columnas;
    while (q.executeStep()) columnas.push_back(q.getColumn(0).getString());
    return columnas;
}

// Preparing the statement throws when the table does not exist, so callers in this namespace first
// look the name up in the result of _tables.
std::int64_t _count(SQLite::Database& con, const std::string& table, std::string_view schema) {
    SQLite::Statement q(con, "SELECT COUNT(*) FROM " + std::string(schema) + "." + _q(table));
    q.executeStep();
    return q.getColumn(0).getInt64();
}

std::string _json(const nlohmann::json& value) {
    std::string salida;
    json_canonico(salida, value);
    return salida;
}

}  // namespace detalle

using namespace detalle;

std::string hash_archivo(const std::filesystem::path& path) { return plataforma::sha256_archivo(path); }

// ===========================================================================
// Provenance state
// ===========================================================================
namespace {

// nombres must be sorted, as _tables returns it; on an unsorted list a name that is present could
// be missed.
bool contiene(const std::vector<std::string>& nombres, const std::string& nombre) {
    return std::binary_search(nombres.begin(), nombres.end(), nombre);
}

// For queries that yield exactly one row, such as the COUNT queries passed here: the result of the
// step is not examined.
std::int64_t entero(SQLite::Database& con, const std::string& sql) {
    SQLite::Statement q(con, sql);
    q.executeStep();
    return q.getColumn(0).getInt64();
}

bool hay_fila(SQLite::Statement& q) { return q.executeStep(); }

// The primary key together with CHECK(id=1) allows one row at most. The list of states is fixed in
// the stored table: IF NOT EXISTS leaves an existing table alone, so a new state added here would
// still be refused by databases created earlier.
const std::string SQL_CREAR_TABLA =
    "CREATE TABLE IF NOT EXISTS dorva_demo_estado ("
    "id INTEGER PRIMARY KEY CHECK(id=1), "
    "estado TEXT NOT NULL CHECK(estado IN ('NUNCA','DEMO_ACTIVA','DEMO_ELIMINADA','REALES','AMBIGUO')), "
    "demo_eliminada INTEGER NOT NULL DEFAULT 0 CHECK(demo_eliminada IN (0,1)), "
    "hash_demo TEXT, "
    "huella_demo TEXT, "
    "carga_demo_id INTEGER, "
    "evidencia TEXT, "
    "fecha_demo TEXT, "
    "fecha_eliminacion TEXT, "
    "respaldo TEXT, "
    "version TEXT NOT NULL)";

}  // namespace

// Proves from the data alone that the store holds the Demo and nothing else in its companies,
// loads, clients, products and sales. The checks run from cheap to costly: presence of tables, row
// counts and load digests come first, and the content digest, which reads the sales in full, runs
// last.
bool detalle::_demo_probada(SQLite::Database& con) {
    const auto& id = identidad_demo();
    const auto tablas = _tables(con);
    for (const char* t : {"empresas", "cargas", "clientes", "productos", "ventas"}) {
        if (!contiene(tablas, t)) return false;
    }
    if (_count(con, "empresas") != 1) return false;
    if (_count(con, "cargas") < 1) return false;
    {
        // The IS NULL tests are needed because NULL<>? gives NULL, which WHERE treats as false: a
        // load without a digest or a state would otherwise pass as a completed Demo load.
        SQLite::Statement q(con,
                            "SELECT 1 FROM cargas WHERE hash_archivo IS NULL OR hash_archivo<>? "
                            "OR estado IS NULL OR estado<>'COMPLETADA' LIMIT 1");
        q.bind(1, id.sha256);
        if (hay_fila(q)) return false;
    }
    // COUNT(DISTINCT) ignores NULL, so loads without any company give 0 and fail, loads of
    // companies 1 and 1 give 1, and loads of 1 and 2 give 2 and fail.
    if (entero(con, "SELECT COUNT(DISTINCT empresa_id) FROM cargas") != 1) return false;
    ValorSql empresa_cargas;
    {
        SQLite::Statement q(con, "SELECT DISTINCT empresa_id FROM cargas WHERE empresa_id IS NOT NULL");
        if (!q.executeStep()) return false;
        empresa_cargas = leer_columna(q.getColumn(0));
    }
    {
        SQLite::Statement q(con, "SELECT empresa_id FROM empresas");
        if (!q.executeStep()) return false;
        // The single company must be the one that owns the loads. comparar judges the stored
        // values themselves, so 1 as an integer differs from "1" as text.
        if (comparar(leer_columna(q.getColumn(0)), empresa_cargas) != 0) return false;
    }
    // The counts must match exactly; one added or deleted row already disproves the Demo, without
    // computing the digest.
    if (_count(con, "ventas") != id.filas_ventas || _count(con, "clientes") != id.filas_clientes ||
        _count(con, "productos") != id.filas_productos) {
        return false;
    }
    if (entero(con, "SELECT COUNT(DISTINCT empresa_id) FROM ventas") != 1) return false;
    {
        SQLite::Statement q(con, "SELECT 1 FROM ventas WHERE empresa_id<>? LIMIT 1");
        enlazar(q, 1, empresa_cargas);
        if (hay_fila(q)) return false;
    }
    return huella_contenido(con) == id.content_sha256;
}

// Infers the state from the contents, without reading dorva_demo_estado. The order decides the
// answer: several companies are AMBIGUO whatever they hold, and the Demo is tested before the
// loads because it has loads of its own.
std::string detalle::_inicial(SQLite::Database& con) {
    const auto tablas = _tables(con);
    if (contiene(tablas, "empresas") && _count(con, "empresas") > 1) return std::string(AMBIGUO);
    if (_demo_probada(con)) return std::string(DEMO_ACTIVA);
    if (contiene(tablas, "cargas") && _count(con, "cargas") >= 1) {
        SQLite::Statement q(con, "SELECT 1 FROM cargas WHERE hash_archivo IS NULL OR hash_archivo<>? LIMIT 1");
        q.bind(1, identidad_demo().sha256);
        // One load that does not carry the Demo's digest is enough for REALES. If they all carry
        // it, the proof above has already failed, so the content was altered or is incomplete and
        // the answer is AMBIGUO.
        return std::string(hay_fila(q) ? REALES : AMBIGUO);
    }
    // Reached when there is no load: rows left in these tables have an origin that cannot be
    // established, and only empty tables lead to NUNCA.
    for (const auto& t : DERIVADAS) {
        if (contiene(tablas, t) && _count(con, t) > 0) return std::string(AMBIGUO);
    }
    return std::string(NUNCA);
}

std::string huella_contenido(SQLite::Database& con) {
    // Row ids, the company and the import date are among the columns left out, so the same sales
    // imported into two stores can give the same digest although those values differ.
    static const std::vector<std::string> fuera = {"venta_id",          "empresa_id",        "carga_id",
                                                   "cliente_id_orbel",  "producto_id_orbel", "huella_registro",
                                                   "ocurrencia_huella", "fecha_importacion"};
    std::vector<std::string> columnas;
    // Columns are taken from the live table, so adding a column to ventas changes the digest, and
    // the Demo's expected value no longer matches, unless the column is also listed in fuera.
    for (auto& c : _cols(con, "ventas")) {
        if (std::find(fuera.begin(), fuera.end(), c) == fuera.end()) columnas.push_back(std::move(c));
    }
    // The canonical text of [columns, rows, clients, products] is fed to the
    // digest piece by piece: the rows are never held at once.
    Sha256 h;
    // The pieces must join into one JSON array. With columns a and b, one sale, one client and one
    // product the digest sees [["a","b"],[[1,2,"C1","N","S1","P"]],[["C1","N"]],[["S1","P"]]]. Any
    // change to a bracket, a comma or the order of the pieces changes the digest of unchanged
    // data.
    std::string trozo = "[[";
    for (std::size_t i = 0; i < columnas.size(); ++i) {
        if (i) trozo += ',';
        json_texto(trozo, columnas[i]);
    }
    trozo += "],[";
    h.actualizar(trozo);

    std::string sql = "SELECT ";
    // The trailing comma is right in each case, because four fixed columns follow. Those bring in
    // the source identifiers and names of client and product in place of the internal ids that
    // were left out.
    for (const auto& c : columnas) sql += "v." + _q(c) + ",";
    sql +=
        "c.id_cliente_origen,c.razon_social,p.sku_origen,p.producto FROM ventas v "
        "JOIN clientes c ON c.cliente_id_orbel=v.cliente_id_orbel "
        "JOIN productos p ON p.producto_id_orbel=v.producto_id_orbel "
        "ORDER BY v.fila_origen,v.venta_id";
    {
        // Rows arrive ordered by source row, with venta_id settling ties; without a fixed order,
        // equal data could give different digests.
        SQLite::Statement q(con, sql);
        const int n = q.getColumnCount();
        bool primera = true;
        std::string fila;
        while (q.executeStep()) {
            fila.clear();
            if (!primera) fila += ',';
            primera = false;
            fila += '[';
            for (int i = 0; i < n; ++i) {
                if (i) fila += ',';
                // A blob or a non-finite real in a sale raises an exception here, and no digest is
                // produced.
                json_valor(fila, leer_columna(q.getColumn(i)), false);
            }
            fila += ']';
            h.actualizar(fila);
        }
    }
    auto pares = [&](const std::string& consulta) {
        SQLite::Statement q(con, consulta);
        std::vector<std::string> textos;
        while (q.executeStep()) {
            std::string par = "[";
            json_valor(par, leer_columna(q.getColumn(0)), false);
            par += ',';
            json_valor(par, leer_columna(q.getColumn(1)), false);
            par += ']';
            textos.push_back(std::move(par));
        }
        // The finished texts are sorted by their bytes, not the rows by SQL, so the order in which
        // clients or products were inserted has no effect. Repeated pairs are kept.
        std::sort(textos.begin(), textos.end());
        std::string salida = "[";
        for (std::size_t i = 0; i < textos.size(); ++i) {
            if (i) salida += ',';
            salida += textos[i];
        }
        salida += ']';
        return salida;
    };
    h.actualizar("],");
    h.actualizar(pares("SELECT id_cliente_origen,razon_social FROM clientes"));
    h.actualizar(",");
    h.actualizar(pares("SELECT sku_origen,producto FROM productos"));
    h.actualizar("]");
    return h.hex();
}

// Can be called repeatedly: it creates the table and the row when they are missing and otherwise
// changes nothing.
void asegurar_estado(SQLite::Database& con) {
    con.exec(SQL_CREAR_TABLA);
    {
        SQLite::Statement q(con, "SELECT 1 FROM dorva_demo_estado WHERE id=1");
        // An existing row is kept as it stands, even if the contents have changed since;
        // estado_demo is the one that checks a stored DEMO_ACTIVA against the data.
        if (q.executeStep()) return;
    }
    // The empty state table created just above does not affect the inference, since _inicial looks
    // at empresas, cargas and the tables of DERIVADAS, and the proof at its own five tables.
    const std::string estado = _inicial(con);
    {
        SQLite::Statement ins(con, "INSERT INTO dorva_demo_estado (id, estado, version) VALUES (1, ?, ?)");
        ins.bind(1, estado);
        ins.bind(2, std::string(VERSION));
        ins.exec();
    }
    // A Demo recognised by its contents gets the evidence that estado_demo later demands: both
    // digests and a load id. The proof has shown that its loads all carry the Demo's digest, so
    // the lowest carga_id can stand for them.
    if (estado == DEMO_ACTIVA) {
        const auto& id = identidad_demo();
        SQLite::Statement upd(con,
                              "UPDATE dorva_demo_estado SET hash_demo=?, huella_demo=?, "
                              "carga_demo_id=(SELECT MIN(carga_id) FROM cargas), evidencia=?, "
                              "fecha_demo=CURRENT_TIMESTAMP WHERE id=1");
        upd.bind(1, id.sha256);
        upd.bind(2, id.content_sha256);
        upd.bind(3, std::string(EVIDENCIA_MIGRACION));
        upd.exec();
    }
}

namespace {
// The store's bootstrap brings the Demo's state to the current schema with
// its own tables, from the start of any program this room is linked into.
[[maybe_unused]] const bool paso_registrado = (core::bootstrap_bd::registrar_paso_estado_demo(&asegurar_estado), true);
}  // namespace

EstadoDemo estado_demo(SQLite::Database& con) {
    const auto tablas = _tables(con);
    // Without the state table the inferred state is reported, but deletion stays barred even for a
    // proven Demo, because no recorded evidence backs it.
    if (!contiene(tablas, std::string(TABLA))) return {_inicial(con), false, false};
    SQLite::Statement q(con,
                        "SELECT estado, demo_eliminada, hash_demo, huella_demo, carga_demo_id "
                        "FROM dorva_demo_estado WHERE id=1");
    if (!q.executeStep()) return {std::string(AMBIGUO), false, false};
    const ValorSql estado_v = leer_columna(q.getColumn(0));
    const ValorSql eliminada_v = leer_columna(q.getColumn(1));
    const ValorSql hash_v = leer_columna(q.getColumn(2));
    const ValorSql huella_v = leer_columna(q.getColumn(3));
    const ValorSql carga_v = leer_columna(q.getColumn(4));
    // The values have been copied out, so the read can end here and does not stay open during the
    // queries that follow on the same connection.
    q.reset();

    // A value that is not text becomes "", which equals none of the states.
    const std::string estado = std::holds_alternative<std::string>(estado_v) ? std::get<std::string>(estado_v) : "";
    const bool eliminada = !es_nulo(eliminada_v) && comparar(eliminada_v, ValorSql{std::int64_t{0}}) != 0;
    const auto& id = identidad_demo();
    auto es_texto = [](const ValorSql& v, const std::string& t) {
        return std::holds_alternative<std::string>(v) && std::get<std::string>(v) == t;
    };

    // Deletion needs the record and the data to agree: the stored state, the deletion mark at 0,
    // both digests, a load id and finally the contents. _demo_probada stands last, so its digest
    // of the sales is computed only when the cheap conditions hold.
    bool probada = estado == DEMO_ACTIVA && !es_nulo(eliminada_v) &&
                   comparar(eliminada_v, ValorSql{std::int64_t{0}}) == 0 && es_texto(hash_v, id.sha256) &&
                   es_texto(huella_v, id.content_sha256) && !es_nulo(carga_v) && _demo_probada(con);
    if (probada) {
        // The deletion plan is built only to learn whether it would be refused, and its result is
        // discarded. DemoProtegida withdraws the permission; other exceptions go on to the caller.
        try {
            (void)_plan_principal(con);
        } catch (const DemoProtegida&) {
            probada = false;
        }
    }
    EstadoDemo r;
    // A stored DEMO_ACTIVA that cannot be proven now is reported as AMBIGUO, which makes
    // comprobar_importacion refuse further imports. The stored row itself is not changed.
    r.estado = (estado == DEMO_ACTIVA && !probada) ? std::string(AMBIGUO) : estado;
    r.puede_eliminar = probada;
    r.demo_eliminada = eliminada;
    return r;
}

// ===========================================================================
// Import gate
// ===========================================================================
namespace {

// Texts 1 to 6 are numbered in the order in which comprobar_importacion tests its rules; text R
// belongs to registrar_importacion.
const char* const TEXTO_REGLA_1 =
    "El estado no coincide con el contenido de la base. No se importó ni eliminó información.";
const char* const TEXTO_REGLA_2 = "No se puede demostrar el origen de los datos. No se importó ni eliminó información.";
const char* const TEXTO_REGLA_3 =
    "La demostración ya fue eliminada de esta base. Ahora puedes cargar los datos de tu empresa.";
const char* const TEXTO_REGLA_4 =
    "No puedes cargar los datos de demostración porque DORVA ya contiene información de tu empresa. "
    "La Demo solo puede utilizarse en una instalación sin datos reales.";
const char* const TEXTO_REGLA_5 =
    "Antes de cargar los datos de tu empresa debes eliminar los datos de demostración desde DATOS.";
const char* const TEXTO_REGLA_6 =
    "Existe información comercial previa en pronósticos. La Demo no se puede mezclar con ese historial.";
const char* const TEXTO_REGLA_R =
    "El archivo es la Demo oficial, pero las columnas o registros importados no coinciden con su contenido "
    "validado. Revisa el mapeo; no se guardó la carga.";

bool auditoria_con_historial() {
    const auto ruta = ruta_auditoria();
    // A missing audit file means no history, and the test comes first because there is nothing to
    // open.
    if (!std::filesystem::exists(ruta)) return false;
    SQLite::Database aud = abrir_lectura(ruta, ESPERA_MS);
    for (const auto& t : _tables(aud)) {
        // SQLite keeps the AUTOINCREMENT counters in sqlite_sequence after the tables themselves
        // are emptied, so its rows are no sign of history.
        if (t == "sqlite_sequence") continue;
        if (_count(aud, t) > 0) return true;
    }
    return false;
}

}  // namespace

// Decides before an import whether the file may enter, and returns whether it is the Demo. What
// passes is the Demo over NUNCA or over a proven DEMO_ACTIVA, and other files over NUNCA, REALES
// or DEMO_ELIMINADA. Nothing is written.
bool comprobar_importacion(SQLite::Database& con, const std::string& digest) {
    const EstadoDemo registro = estado_demo(con);
    const std::string& estado = registro.estado;
    const bool es_demo = digest == identidad_demo().sha256 && !digest.empty();
    // A recorded NUNCA is checked again against the contents, since rows may have arrived after
    // the state was stored. This and the next rule apply to either kind of file, so they come
    // before those that look at es_demo.
    if (estado == NUNCA && _inicial(con) != NUNCA) throw DemoProtegida(TEXTO_REGLA_1);
    if (estado == AMBIGUO) throw DemoProtegida(TEXTO_REGLA_2);
    // Stands before the REALES rule so that a store whose Demo was deleted and which then received
    // real data answers that the Demo was already removed.
    if (es_demo && (registro.demo_eliminada || estado == DEMO_ELIMINADA)) throw DemoProtegida(TEXTO_REGLA_3);
    if (es_demo && estado == REALES) throw DemoProtegida(TEXTO_REGLA_4);
    if (!es_demo && estado == DEMO_ACTIVA) throw DemoProtegida(TEXTO_REGLA_5);
    // Comes last and tests auditoria_con_historial last, because that opens a second database; the
    // file is touched only for a Demo entering an unused store.
    if (es_demo && estado == NUNCA && auditoria_con_historial()) throw DemoProtegida(TEXTO_REGLA_6);
    return es_demo;
}

namespace {

// The gate on a read-only connection of its own; the digest is taken only
// when a database exists to check it against.
void comprobar_con(const std::function<std::string()>& digest, const std::optional<std::filesystem::path>& db_path) {
    const auto ruta = db_path ? std::filesystem::weakly_canonical(std::filesystem::absolute(*db_path)) : ruta_bd();
    // Without a database file there is nothing the import could mix with, so the check passes.
    if (!std::filesystem::is_regular_file(ruta)) return;
    SQLite::Database con = abrir_lectura(ruta, ESPERA_MS);
    (void)comprobar_importacion(con, digest());
}

}  // namespace

void comprobar_archivo(const std::filesystem::path& path, const std::optional<std::filesystem::path>& db_path) {
    // Hashing waits inside the lambda, so a large file is not read when comprobar_con returns
    // early.
    comprobar_con([&] { return hash_archivo(path); }, db_path);
}

void comprobar_digest(const std::string& digest, const std::optional<std::filesystem::path>& db_path) {
    comprobar_con([&] { return digest; }, db_path);
}

// To be called on the import's own connection once its rows are in place: the Demo branch counts
// and digests them through con.
void registrar_importacion(SQLite::Database& con, const std::string& digest, std::int64_t carga_id) {
    asegurar_estado(con);
    const auto& id = identidad_demo();
    if (!digest.empty() && digest == id.sha256) {
        // The digest of the file alone is not enough, since a wrong column mapping can import the
        // right file with the wrong contents. The text says that the load was not saved, which
        // holds only if the caller rolls its transaction back on this exception.
        if (!_demo_probada(con)) throw DemoProtegida(TEXTO_REGLA_R);
        // demo_eliminada=0 in the WHERE keeps a deletion final: once the mark is 1, the statement
        // matches no row and DEMO_ACTIVA is not restored.
        SQLite::Statement upd(con,
                              "UPDATE dorva_demo_estado SET estado='DEMO_ACTIVA', hash_demo=?, huella_demo=?, "
                              "carga_demo_id=?, evidencia=?, fecha_demo=CURRENT_TIMESTAMP "
                              "WHERE id=1 AND demo_eliminada=0");
        upd.bind(1, id.sha256);
        upd.bind(2, id.content_sha256);
        upd.bind(3, carga_id);
        upd.bind(4, std::string(EVIDENCIA_IMPORTACION));
        upd.exec();
        return;
    }
    // Only the state changes. demo_eliminada keeps its value, so after a deletion the Demo is
    // still refused by rule 3 even when the store holds real data.
    con.exec("UPDATE dorva_demo_estado SET estado='REALES' WHERE id=1");
}

}  // namespace core::demo_lifecycle

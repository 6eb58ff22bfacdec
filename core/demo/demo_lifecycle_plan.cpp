// Demo lifecycle: the removal plan of the commercial database and the proof
// that the forecast audit database holds only the Demo's forecast history.
#include <algorithm>
#include <map>
#include <set>

#include "core/demo/demo_lifecycle.hpp"
#include "core/demo/demo_lifecycle_interno.hpp"
#include "core/plataforma/compresion.hpp"
#include "core/plataforma/errores.hpp"
#include "core/plataforma/json.hpp"

namespace core::demo_lifecycle {

using namespace interno;
using namespace detalle;

namespace {

const char* const TEXTO_NO_RECONOCIDAS = "Hay tablas no reconocidas con información. No se eliminó nada.";
const char* const TEXTO_OTRA_PROCEDENCIA = "Se detectó información de otra procedencia. No se eliminó nada.";
const char* const TEXTO_SIN_VINCULO = "Existe información sin vínculo demostrable con la Demo. No se eliminó nada.";
const char* const TEXTO_SIN_ORIGEN = "No se puede demostrar el origen de un registro. No se eliminó nada.";
const char* const TEXTO_RELACION_VACIA = "La relación de borrado está vacía.";

// Binary search, so `ordenados` must be ascending in std::string order. The callers in this file
// pass it the list that _tables returned.
bool contiene(const std::vector<std::string>& ordenados, const std::string& nombre) {
    return std::binary_search(ordenados.begin(), ordenados.end(), nombre);
}

// Linear search, for the constant lists, whose order is not assumed.
bool en_lista(const std::vector<std::string>& lista, const std::string& nombre) {
    return std::find(lista.begin(), lista.end(), nombre) != lista.end();
}

// marcadores(3) gives "?,?,?" and marcadores(0) an empty string.
std::string marcadores(std::size_t n) {
    std::string salida;
    for (std::size_t i = 0; i < n; ++i) {
        if (i) salida += ',';
        salida += '?';
    }
    return salida;
}

// The own key column of `tabla` when it is a root table.
std::string clave_propia(const std::string& tabla) {
    // The empty string returned for a table that is not a root equals no real column name, so the
    // caller then skips none of its reference columns.
    for (const auto& [raiz, clave] : RAICES) {
        if (raiz == tabla) return clave;
    }
    return {};
}

using ConjuntoValores = std::set<ValorSql, Menor>;

// Values of one column over which an IN list is built.
struct ListaColumna {
    // Unquoted name; clausula_por_listas quotes it with _q when it writes the SQL.
    std::string columna;
    std::vector<ValorSql> valores;  // distinct, ascending
};

// Clause "a IN (...) OR b IN (...)" over the given lists, its arguments and
// the bounded statements that delete the same rows.
void clausula_por_listas(const std::vector<ListaColumna>& listas, EntradaPlan& entrada) {
    // `clausula` and `args` describe the whole selection, while `tramos` cuts the same values into
    // pieces of at most TRAMO_MAXIMO. A list of 1,200 values gives one clause with 1,200 marks and
    // three pieces of 500, 500 and 200. A piece covers a single column, so running all of them
    // reaches what the OR of the lists reaches.
    for (const auto& lista : listas) {
        if (!entrada.clausula.empty()) entrada.clausula += " OR ";
        entrada.clausula += _q(lista.columna) + " IN (" + marcadores(lista.valores.size()) + ")";
        // Arguments are appended in the same order as the marks just written; binding is by
        // position, so both must grow together.
        entrada.args.insert(entrada.args.end(), lista.valores.begin(), lista.valores.end());
        for (std::size_t i = 0; i < lista.valores.size(); i += TRAMO_MAXIMO) {
            const std::size_t fin = std::min(lista.valores.size(), i + TRAMO_MAXIMO);
            Tramo t;
            t.clausula = _q(lista.columna) + " IN (" + marcadores(fin - i) + ")";
            t.args.assign(lista.valores.begin() + static_cast<std::ptrdiff_t>(i),
                          lista.valores.begin() + static_cast<std::ptrdiff_t>(fin));
            entrada.tramos.push_back(std::move(t));
        }
    }
}

}  // namespace

// Runs only SELECT statements of its own and either returns a complete plan or throws
// DemoProtegida at the first row it cannot tie to the Demo. Entries come in ascending table name,
// followed by the seller event tables; a table with nothing to remove gets no entry.
PlanPrincipal detalle::_plan_principal(SQLite::Database& con) {
    const auto tablas = _tables(con);

    // 1. Tables outside both groups must be empty.
    for (const auto& t : tablas) {
        // An unknown table is tolerated while it is empty; a single row in it stops the whole
        // plan.
        if (en_lista(CONSERVAR, t) || en_lista(DERIVADAS, t)) continue;
        if (_count(con, t) > 0) throw DemoProtegida(TEXTO_NO_RECONOCIDAS);
    }

    // 2. The Demo's company.
    PlanPrincipal resultado;
    ValorSql empresa;
    {
        // Only the first company is taken. A second one is caught further down, where each row of
        // a derived table with an empresa_id column is compared with this value.
        SQLite::Statement q(con, "SELECT DISTINCT empresa_id FROM cargas");
        if (q.executeStep()) empresa = leer_columna(q.getColumn(0));
    }
    // The result's empresa_id is set only for an integer; the checks and arguments below keep
    // using `empresa` as it was read.
    if (std::holds_alternative<std::int64_t>(empresa)) resultado.empresa_id = std::get<std::int64_t>(empresa);

    // 3. Every key of every root table.
    std::map<std::string, ConjuntoValores> claves;
    for (const auto& [raiz, clave] : RAICES) {
        // A missing root table gets no set in `claves`, and an empty one gets an empty set. In
        // both cases a non-null reference to it fails the link check below.
        if (!contiene(tablas, raiz)) continue;
        SQLite::Statement q(con, "SELECT " + _q(clave) + " FROM " + _q(raiz));
        auto& conjunto = claves[raiz];
        while (q.executeStep()) conjunto.insert(leer_columna(q.getColumn(0)));
    }

    // 4-5. Every row of every derived table must be tied to the Demo.
    std::vector<std::string> derivadas;
    for (const auto& t : DERIVADAS) {
        if (contiene(tablas, t)) derivadas.push_back(t);
    }
    // Fixes the order of the plan by table name, whatever the order of DERIVADAS.
    std::sort(derivadas.begin(), derivadas.end());
    for (const auto& tabla : derivadas) {
        SQLite::Statement q(con, "SELECT * FROM " + _q(tabla));
        const int ncol = q.getColumnCount();
        std::vector<std::string> columnas;
        for (int i = 0; i < ncol; ++i) columnas.emplace_back(q.getColumnName(i));
        int pos_empresa = -1;
        for (int i = 0; i < ncol; ++i) {
            if (columnas[static_cast<std::size_t>(i)] == "empresa_id") pos_empresa = i;
        }
        const std::string propia = clave_propia(tabla);
        // Reference columns of this table in REFERENCIAS order: (position, root table).
        std::vector<std::pair<int, std::string>> refs;
        for (const auto& [columna, raiz] : REFERENCIAS) {
            // A root table's own key is in `claves` by construction, so it would link every row to
            // itself and prove nothing. Only references to other keys count.
            if (columna == propia) continue;
            for (int i = 0; i < ncol; ++i) {
                // The order of REFERENCIAS matters: the first column found becomes refs[0], the
                // key column that drives the deletion clause.
                if (columnas[static_cast<std::size_t>(i)] == columna) refs.emplace_back(i, raiz);
            }
        }

        std::int64_t filas = 0;
        // Values per reference column: the key column over every row; the
        // other links only over the rows whose key column is null, so that
        // those rows are reached too.
        std::vector<ConjuntoValores> valores(refs.size());
        // Rows the clause will reach. In a table without empresa_id, each row that passes the link
        // check has at least one non-null reference and is counted once, so this ends equal to
        // `filas`.
        std::int64_t alcanzadas = 0;
        std::vector<ValorSql> fila(static_cast<std::size_t>(ncol));
        while (q.executeStep()) {
            ++filas;
            for (int i = 0; i < ncol; ++i) fila[static_cast<std::size_t>(i)] = leer_columna(q.getColumn(i));
            bool enlazada = false;
            if (pos_empresa >= 0) {
                const auto& v = fila[static_cast<std::size_t>(pos_empresa)];
                // A null on either side is refused too: a row without a company, or a Demo whose
                // company is unknown, proves nothing.
                if (es_nulo(v) || es_nulo(empresa) || comparar(v, empresa) != 0) {
                    throw DemoProtegida(TEXTO_OTRA_PROCEDENCIA);
                }
                enlazada = true;
            }
            for (const auto& [pos, raiz] : refs) {
                const auto& v = fila[static_cast<std::size_t>(pos)];
                // A null reference neither links nor condemns the row, but a non-null one must
                // exist in its root table, even when empresa_id already matched.
                if (es_nulo(v)) continue;
                const auto it = claves.find(raiz);
                if (it == claves.end() || !it->second.count(v)) throw DemoProtegida(TEXTO_SIN_VINCULO);
                enlazada = true;
            }
            // Reached by a row with no empresa_id column and every reference null, or in a table
            // that has neither kind of column.
            if (!enlazada) throw DemoProtegida(TEXTO_SIN_ORIGEN);

            // Tables with empresa_id are selected by that column alone, so they need no value
            // lists.
            if (pos_empresa >= 0 || refs.empty()) continue;
            const auto& clave = fila[static_cast<std::size_t>(refs[0].first)];
            // With reference columns A and B and rows (5,9), (NULL,9) and (5,NULL), A collects {5}
            // and B collects {9}, the latter only from the second row. The clause is A IN (?) OR B
            // IN (?), and `alcanzadas` is 3: the first row matches both lists but is counted once.
            if (!es_nulo(clave)) {
                valores[0].insert(clave);
                ++alcanzadas;
                continue;
            }
            bool alcanzada = false;
            for (std::size_t r = 1; r < refs.size(); ++r) {
                const auto& v = fila[static_cast<std::size_t>(refs[r].first)];
                if (es_nulo(v)) continue;
                valores[r].insert(v);
                alcanzada = true;
            }
            if (alcanzada) ++alcanzadas;
        }
        if (filas == 0) continue;

        EntradaPlan entrada;
        entrada.tabla = tabla;
        if (pos_empresa >= 0) {
            entrada.clausula = "empresa_id=?";
            entrada.args = {empresa};
            entrada.n = filas;
            entrada.tramos.push_back(Tramo{entrada.clausula, entrada.args});
        } else {
            std::vector<ListaColumna> listas;
            for (std::size_t r = 0; r < refs.size(); ++r) {
                // The list of the key column is empty when it is null in every row; skipping it
                // keeps an empty IN list out of the clause.
                if (valores[r].empty()) continue;
                listas.push_back(ListaColumna{columnas[static_cast<std::size_t>(refs[r].first)],
                                              std::vector<ValorSql>(valores[r].begin(), valores[r].end())});
            }
            // Keeps an entry with an empty clause, which would name no rows, from entering the
            // plan.
            if (listas.empty()) throw DemoProtegida(TEXTO_RELACION_VACIA);
            clausula_por_listas(listas, entrada);
            // Counted over the same clause: every row it reaches.
            entrada.n = alcanzadas;
        }
        resultado.plan.push_back(std::move(entrada));
    }

    // 6. Goal and objective events of the Demo's sellers.
    std::vector<ValorSql> vendedores;
    {
        SQLite::Statement q(con, "SELECT DISTINCT vendedor FROM ventas WHERE vendedor IS NOT NULL");
        while (q.executeStep()) vendedores.push_back(leer_columna(q.getColumn(0)));
    }
    for (const std::string tabla : {"equipo_metas_eventos", "equipo_objetivos_eventos"}) {
        // Without sellers the IN list would be empty, so both event tables are left out of the
        // plan.
        if (!contiene(tablas, tabla) || vendedores.empty()) continue;
        // In this table only the rows whose scope is a seller are selected; rows with another
        // `alcance` are neither counted nor planned.
        const std::string sufijo = tabla == "equipo_objetivos_eventos" ? " AND alcance='VENDEDOR'" : "";
        EntradaPlan entrada;
        entrada.tabla = tabla;
        entrada.clausula = "empresa_id=? AND vendedor IN (" + marcadores(vendedores.size()) + ")" + sufijo;
        entrada.args.push_back(empresa);
        entrada.args.insert(entrada.args.end(), vendedores.begin(), vendedores.end());
        std::int64_t total = 0;
        // With 501 sellers there are two pieces, of 500 and 1. Each is counted with the very
        // clause and arguments stored in its Tramo, so the total comes from the statements' own
        // selection, and no COUNT has to bind the full seller list.
        for (std::size_t i = 0; i < vendedores.size(); i += TRAMO_MAXIMO) {
            const std::size_t fin = std::min(vendedores.size(), i + TRAMO_MAXIMO);
            Tramo t;
            t.clausula = "empresa_id=? AND vendedor IN (" + marcadores(fin - i) + ")" + sufijo;
            // The company comes first because its mark is the first one in the clause; every piece
            // repeats it.
            t.args.push_back(empresa);
            t.args.insert(t.args.end(), vendedores.begin() + static_cast<std::ptrdiff_t>(i),
                          vendedores.begin() + static_cast<std::ptrdiff_t>(fin));
            SQLite::Statement c(con, "SELECT COUNT(*) FROM " + _q(tabla) + " WHERE " + t.clausula);
            // SQLite numbers its parameters from 1, hence k + 1.
            for (std::size_t k = 0; k < t.args.size(); ++k) enlazar(c, static_cast<int>(k + 1), t.args[k]);
            c.executeStep();
            total += c.getColumn(0).getInt64();
            entrada.tramos.push_back(std::move(t));
        }
        if (total <= 0) continue;
        entrada.n = total;
        resultado.plan.push_back(std::move(entrada));
    }
    return resultado;
}

// ===========================================================================
// Forecast audit proof
// ===========================================================================
namespace {

const char* const TEXTO_AUD_NO_RECONOCIDAS = "La auditoría contiene tablas no reconocidas. No se eliminó nada.";
const char* const TEXTO_AUD_PROCEDENCIA = "La auditoría contiene otra procedencia.";
const char* const TEXTO_AUD_SNAPSHOT = "El snapshot de auditoría no se pudo verificar.";
const char* const TEXTO_AUD_NO_COINCIDE = "El snapshot contiene información que no coincide con la Demo.";
const char* const TEXTO_AUD_IDENTIDAD = "La identidad del snapshot no coincide.";
const char* const TEXTO_AUD_EMPRESA = "La auditoría contiene datos de otra empresa.";
const char* const TEXTO_AUD_RELACIONES = "La auditoría tiene relaciones inconsistentes.";

// 8 MiB (8 × 1024 × 1024), the cap on one decompressed snapshot.
constexpr std::size_t LIMITE_SNAPSHOT = 8388608;

// Decompresses a zlib stream with the output capped; nullopt when the stream
// does not end within the cap (or is truncated). Bytes after its end are not
// looked at.
std::optional<std::string> descomprimir(const std::string& comprimido) {
    // Only the zlib output error becomes nullopt, which the caller reports as an unverifiable
    // snapshot; other exceptions pass through.
    try {
        return plataforma::descomprimir_zlib(comprimido, LIMITE_SNAPSHOT, plataforma::RestoTrasFin::ignorar);
    } catch (const plataforma::ErrorSalidaZlib&) {
        return std::nullopt;
    }
}

// Python-like equality of a snapshot JSON value and a stored value.
bool igual(const nlohmann::json& j, const ValorSql& v) {
    // Numbers match by value across types, so JSON 3 equals a stored 3.0 and true equals a stored
    // 1, but the text "3" does not equal the number 3. JSON arrays and objects match nothing.
    if (j.is_null()) return es_nulo(v);
    if (j.is_string())
        return std::holds_alternative<std::string>(v) && j.get_ref<const std::string&>() == std::get<std::string>(v);
    if (j.is_number() || j.is_boolean()) {
        ValorSql numero;
        if (j.is_boolean()) numero = std::int64_t{j.get<bool>() ? 1 : 0};
        else if (j.is_number_float()) numero = j.get<double>();
        else if (j.is_number_unsigned()) {
            const auto u = j.get<std::uint64_t>();
            // Tested before the cast, since a larger value does not fit the signed integer used
            // for the comparison.
            if (u > static_cast<std::uint64_t>(INT64_MAX)) return false;
            numero = static_cast<std::int64_t>(u);
        } else numero = j.get<std::int64_t>();
        if (!(std::holds_alternative<std::int64_t>(v) || std::holds_alternative<double>(v))) return false;
        return comparar(numero, v) == 0;
    }
    return false;
}

// The order is tied to the SELECT in _comprobar_auditoria: key k is compared with column k of the
// stored record, so position 7 is cantidad, 8 venta_neta and 11 cliente, read from razon_social.
// Adding or moving a key means changing both, along with the count of 12 there.
const std::vector<std::string> CLAVES_FILA = {"venta_id",   "empresa_id", "fecha",       "fecha_importacion",
                                              "carga_id",   "cliente_id", "producto_id", "cantidad",
                                              "venta_neta", "sku",        "producto",    "cliente"};

// Amounts stored as text must become numbers, because `igual` does not match a JSON number with a
// text. NULL, reals and blobs come back unchanged; a text in which std::stod finds no number
// raises the error of no_es_numero.
ValorSql como_real(const ValorSql& v) {
    if (std::holds_alternative<std::int64_t>(v)) return static_cast<double>(std::get<std::int64_t>(v));
    if (std::holds_alternative<std::string>(v)) {
        try {
            std::size_t usados = 0;
            const double d = std::stod(std::get<std::string>(v), &usados);
            return d;
        } catch (...) {
            throw plataforma::no_es_numero(std::get<std::string>(v));
        }
    }
    return v;
}

}  // namespace

// Needs one connection that sees the commercial data as `main` and the audit database under
// `schema`, whose name is pasted into the SQL unquoted. A failed proof throws DemoProtegida; a
// malformed snapshot can also raise type, key or parsing errors. Returns the recognised audit
// tables that are present, in TABLAS_AUDITORIA order.
std::vector<std::string> detalle::_comprobar_auditoria(SQLite::Database& con, std::string_view schema,
                                                       std::int64_t eid) {
    const std::string esquema(schema);
    const auto tablas = _tables(con, esquema);

    // 1. Unrecognised tables must be empty.
    for (const auto& t : tablas) {
        // sqlite_sequence is SQLite's own table for AUTOINCREMENT counters, so its rows are not
        // foreign data.
        if (en_lista(TABLAS_AUDITORIA, t) || t == "sqlite_sequence") continue;
        if (_count(con, t, esquema) > 0) throw DemoProtegida(TEXTO_AUD_NO_RECONOCIDAS);
    }

    // 2. Expected sale records of the company, keyed by venta_id.
    std::map<ValorSql, std::vector<ValorSql>, Menor> esperadas;
    {
        // The inner joins drop a sale whose client or product is missing, and the filter drops
        // movements other than VENTA. A snapshot row for such a sale therefore finds no match and
        // is refused.
        SQLite::Statement q(con,
                            "SELECT v.venta_id, v.empresa_id, v.fecha, v.fecha_importacion, v.carga_id, "
                            "v.cliente_id_orbel, v.producto_id_orbel, v.cantidad, v.venta_neta, "
                            "p.sku_origen, p.producto, c.razon_social FROM main.ventas v "
                            "JOIN main.clientes c ON c.cliente_id_orbel=v.cliente_id_orbel "
                            "JOIN main.productos p ON p.producto_id_orbel=v.producto_id_orbel "
                            "WHERE v.empresa_id=? AND v.tratamiento_movimiento='VENTA'");
        q.bind(1, eid);
        while (q.executeStep()) {
            std::vector<ValorSql> registro;
            registro.reserve(12);
            for (int i = 0; i < 12; ++i) registro.push_back(leer_columna(q.getColumn(i)));
            registro[7] = como_real(registro[7]);
            registro[8] = como_real(registro[8]);
            // std::move is only a cast here: the key registro[0] is read before the assignment
            // empties the vector. The map orders by Menor, so an id read as 7 and one read as 7.0
            // are the same key.
            esperadas[registro[0]] = std::move(registro);
        }
    }

    // 3. Every snapshot must be a faithful copy of current Demo sales.
    {
        SQLite::Statement q(con,
                            "SELECT empresa_id,payload,snapshot_hash,row_count FROM " + esquema + ".source_snapshots");
        while (q.executeStep()) {
            const ValorSql empresa = leer_columna(q.getColumn(0));
            // A null company compares as different and is refused as well.
            if (comparar(empresa, ValorSql{eid}) != 0) throw DemoProtegida(TEXTO_AUD_PROCEDENCIA);
            const ValorSql carga = leer_columna(q.getColumn(1));
            std::string comprimido;
            if (std::holds_alternative<Blob>(carga)) comprimido = std::get<Blob>(carga).bytes;
            else if (std::holds_alternative<std::string>(carga)) comprimido = std::get<std::string>(carga);
            else throw plataforma::ErrorTipo("a bytes-like object is required");
            const auto texto = descomprimir(comprimido);
            if (!texto) throw DemoProtegida(TEXTO_AUD_SNAPSHOT);
            const nlohmann::json snapshot = plataforma::leer_json(*texto);
            if (!snapshot.is_object()) throw plataforma::ErrorTipo("El snapshot no es un objeto JSON.");
            // Checked before the lookups below because operator[] on a const JSON object requires
            // the key to exist.
            for (const char* clave : {"rows", "empresa_id", "cutoff"}) {
                if (!snapshot.contains(clave)) throw plataforma::ErrorClave(std::string("'") + clave + "'");
            }
            const auto& filas = snapshot["rows"];
            const ValorSql declaradas = leer_columna(q.getColumn(3));
            // The stored row_count must equal the real number of rows: 3 declared with 2 present
            // is refused, as is a null count.
            if (!filas.is_array() || comparar(ValorSql{static_cast<std::int64_t>(filas.size())}, declaradas) != 0) {
                throw DemoProtegida(TEXTO_AUD_NO_COINCIDE);
            }
            for (const auto& fila : filas) {
                if (!fila.is_object() || !fila.contains("venta_id")) throw plataforma::ErrorClave("'venta_id'");
                const auto& id = fila["venta_id"];
                ValorSql clave;
                if (id.is_number_integer()) clave = id.get<std::int64_t>();
                else if (id.is_number_float()) clave = id.get<double>();
                else if (id.is_string()) clave = id.get<std::string>();
                const auto it = id.is_null() ? esperadas.end() : esperadas.find(clave);
                // Exactly as many fields as CLAVES_FILA, together with the loop below finding each
                // of those keys, means the row has no extra field. The comparison goes one way: a
                // current sale that no snapshot contains is not an error.
                if (it == esperadas.end() || fila.size() != CLAVES_FILA.size()) {
                    throw DemoProtegida(TEXTO_AUD_NO_COINCIDE);
                }
                for (std::size_t k = 0; k < CLAVES_FILA.size(); ++k) {
                    const auto campo = fila.find(CLAVES_FILA[k]);
                    if (campo == fila.end() || !igual(*campo, it->second[k])) {
                        throw DemoProtegida(TEXTO_AUD_NO_COINCIDE);
                    }
                }
            }
            // The hash covers only these three members, so any other member of the snapshot does
            // not affect it. It depends on the exact text that _json writes; a change in that
            // format would make stored hashes stop matching.
            nlohmann::json identidad = nlohmann::json::object();
            identidad["empresa_id"] = snapshot["empresa_id"];
            identidad["cutoff"] = snapshot["cutoff"];
            identidad["rows"] = filas;
            const ValorSql hash_guardado = leer_columna(q.getColumn(2));
            const std::string calculado = sha256_hex(_json(identidad));
            // A hash that is null or stored as another type counts as a mismatch.
            if (!std::holds_alternative<std::string>(hash_guardado) ||
                std::get<std::string>(hash_guardado) != calculado) {
                throw DemoProtegida(TEXTO_AUD_IDENTIDAD);
            }
        }
    }

    // 4. Every record that names a company names the Demo's.
    for (const auto& t : TABLAS_AUDITORIA) {
        if (!contiene(tablas, t)) continue;
        if (!en_lista(_cols(con, t, esquema), "empresa_id")) continue;
        // In SQL a null empresa_id makes `<>` null rather than true, so rows that name no company
        // pass here. One differing row is enough, hence LIMIT 1.
        SQLite::Statement q(con, "SELECT 1 FROM " + esquema + "." + _q(t) + " WHERE empresa_id<>? LIMIT 1");
        q.bind(1, eid);
        if (q.executeStep()) throw DemoProtegida(TEXTO_AUD_EMPRESA);
    }

    // 5. Every record hangs together through its foreign keys.
    {
        SQLite::Statement q(con, "PRAGMA " + esquema + ".foreign_key_check");
        if (q.executeStep()) throw DemoProtegida(TEXTO_AUD_RELACIONES);
    }

    std::vector<std::string> presentes;
    for (const auto& t : TABLAS_AUDITORIA) {
        if (contiene(tablas, t)) presentes.push_back(t);
    }
    return presentes;
}

}  // namespace core::demo_lifecycle

/*
 * Tells real client accounts from walk-in labels by comparing a normalised name with a fixed list
 * of prefixes. Row filtering, the scan of stored clients, the opportunity checks and the SQL
 * function all go through es_cliente_gestionable, so a change to that rule or to the normalisation
 * reaches them together. The SQL function exists on a connection only after registrar_funcion_sql
 * has run on it.
 */
#include "core/servicios/reglas/clientes_gestionables.hpp"

#include <SQLiteCpp/Statement.h>
#include <sqlite3.h>

#include "core/plataforma/errores.hpp"
#include "core/plataforma/texto.hpp"
#include "core/almacen/lectura_registros.hpp"

namespace core::servicios::clientes_gestionables {

namespace pf = core::plataforma;

namespace {

// A separator is only remembered and is written just before the next valid character, which
// collapses runs and leaves no blank at either end: " Público en-general. " becomes "PUBLICO EN
// GENERAL". The loop goes byte by byte, so a letter still outside ASCII after the marks are
// removed acts as a separator.
std::string normalizar_texto_libre(const std::string& texto) {
    const std::string mayus = pf::mayusculas(pf::quitar_marcas(texto));
    std::string r;
    bool separador = false;
    for (const char c : mayus) {
        const bool valido = (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (valido) {
            if (separador && !r.empty()) r += ' ';
            separador = false;
            r += c;
        } else {
            separador = true;
        }
    }
    return r;
}

void funcion_sql(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    Valor v;
    if (argc == 1) {
        switch (sqlite3_value_type(argv[0])) {
            case SQLITE_INTEGER: v = static_cast<std::int64_t>(sqlite3_value_int64(argv[0])); break;
            case SQLITE_FLOAT: v = sqlite3_value_double(argv[0]); break;
            case SQLITE_NULL: break;
            default: {
                // The text is fetched before its byte count, the order SQLite asks for, since
                // fetching may convert the value and change its length. Blobs take this branch
                // too.
                const auto* t = sqlite3_value_text(argv[0]);
                v = std::string(t ? reinterpret_cast<const char*>(t) : "", sqlite3_value_bytes(argv[0]));
            }
        }
    }
    try {
        sqlite3_result_int(ctx, es_cliente_gestionable(v) ? 1 : 0);
    } catch (const std::exception& e) {
        // An exception must not travel through SQLite's C frames, so it is turned into an SQL
        // error of the running statement.
        sqlite3_result_error(ctx, e.what(), -1);
    }
}

}  // namespace

std::string normalizar_nombre_cliente(const Valor& valor) {
    return normalizar_texto_libre(lectura_registros::texto_o_vacio(valor));
}

bool es_cliente_gestionable(const Valor& valor) {
    const std::string nombre = normalizar_nombre_cliente(valor);
    if (nombre.empty()) return true;
    for (const auto prefijo : PREFIJOS_NO_GESTIONABLES) {
        if (nombre == prefijo) return false;
        // Requiring a blank after the prefix keeps whole words: "PUBLICO GENERAL NORTE" is refused
        // while "PUBLICO GENERALISTA" is accepted. The size test comes first, so the character
        // after the prefix exists when it is read.
        if (nombre.size() > prefijo.size() && nombre.compare(0, prefijo.size(), prefijo) == 0 &&
            nombre[prefijo.size()] == ' ')
            return false;
    }
    return true;
}

std::vector<Registro> filtrar_filas_gestionables(const std::vector<Registro>& filas, std::string_view campo) {
    std::vector<Registro> r;
    for (const auto& f : filas)
        if (es_cliente_gestionable(f[campo])) r.push_back(f);
    return r;
}

std::set<std::int64_t> clientes_no_gestionables(SQLite::Database& con) {
    std::set<std::int64_t> r;
    SQLite::Statement s(con, "SELECT cliente_id_orbel, razon_social FROM clientes WHERE cliente_id_orbel IS NOT NULL");
    while (s.executeStep())
        if (!es_cliente_gestionable(lectura_registros::valor_columna(s.getColumn(1))))
            r.insert(s.getColumn(0).getInt64());
    return r;
}

void registrar_funcion_sql(SQLite::Database& con) {
    const int rc =
        sqlite3_create_function_v2(con.getHandle(), "CLIENTE_GESTIONABLE", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC,
                                   nullptr, funcion_sql, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        throw pf::ErrorOperacionalBD(std::string("No se pudo registrar CLIENTE_GESTIONABLE: ") + sqlite3_errstr(rc));
}

bool oportunidad_gestionable(SQLite::Database& con, std::int64_t oportunidad_id) {
    SQLite::Statement s(con,
                        "SELECT c.razon_social FROM oportunidades o JOIN clientes c ON "
                        "c.cliente_id_orbel=o.cliente_id_orbel WHERE o.oportunidad_id=?");
    s.bind(1, static_cast<int64_t>(oportunidad_id));
    // With no row the first half is already true and the column is not read. The inner join also
    // makes an opportunity whose client is not stored count as manageable.
    return !s.executeStep() || es_cliente_gestionable(lectura_registros::valor_columna(s.getColumn(0)));
}

void rechazar_si_no_gestionable(SQLite::Database& con, std::int64_t oportunidad_id) {
    if (!oportunidad_gestionable(con, oportunidad_id)) throw core::plataforma::ErrorValor(MENSAJE_NO_GESTIONABLE);
}

}  // namespace core::servicios::clientes_gestionables

/*
 * Builds the status shown for one company's stored history, and a signature of its stored data
 * that can be compared with an earlier one. Each reader opens its own connection, and only after
 * finding the database file. Sales and loads are queried only once their tables are known to
 * exist, so an absent store or table ends in a notice or an empty result. Column values are
 * carried as Valor, and the count of unsaved lines is derived from them load by load.
 */
#include "core/servicios/datos/estado_datos.hpp"

#include <SQLiteCpp/Column.h>
#include <SQLiteCpp/Statement.h>

#include <filesystem>
#include <optional>
#include <set>

#include "core/almacen/database.hpp"
#include "core/almacen/lectura_registros.hpp"
#include "core/almacen/sqlite_context.hpp"

namespace core::servicios::estado_datos {

namespace {

// The branch follows the type of the value in the current row, not the column's declared type, so
// two rows of one column can give different alternatives. A blob falls through to the string
// branch.
Valor valor_de(const SQLite::Column& c) {
    if (c.isNull()) return std::monostate{};
    if (c.isInteger()) return static_cast<std::int64_t>(c.getInt64());
    if (c.isFloat()) return c.getDouble();
    return c.getString();
}

// Strict on purpose of the type: a real 5.0 or a text "5" gives nullopt, with no conversion.
std::optional<std::int64_t> entero(const Valor& v) {
    if (const auto* i = std::get_if<std::int64_t>(&v)) return *i;
    return std::nullopt;
}

}  // namespace

Valor lineas_sin_guardar(const CargaHistorial& c) {
    const auto* estado = std::get_if<std::string>(&c.estado);
    const auto archivo = entero(c.filas_archivo), importadas = entero(c.filas_importadas),
               excluidas = entero(c.filas_excluidas), duplicadas = entero(c.filas_duplicadas);
    // One count that is NULL or not an integer is enough to make the result missing, since the
    // subtraction needs all four.
    if (!estado || *estado != "COMPLETADA" || !archivo || !importadas || !excluidas || !duplicadas)
        return std::monostate{};
    // Loads stored before the file's lines were recorded keep 0 there.
    if (*archivo == 0 && *importadas + *excluidas + *duplicadas > 0) return std::monostate{};
    // With 100 lines in the file, 90 imported, 4 excluded and 3 duplicates, 3 remain. A result of
    // 0 is a real answer, distinct from missing.
    const std::int64_t resto = *archivo - *importadas - *excluidas - *duplicadas;
    // A file's count below what the load stored is no count of the file.
    if (resto < 0) return std::monostate{};
    return resto;
}

EstadoDatos leer_estado_datos(std::int64_t empresa_id) {
    EstadoDatos r;
    const std::filesystem::path ruta = core::database::DB_PATH();
    std::error_code ec;
    // The error_code overload does not throw: a path that cannot be examined is treated like an
    // absent file.
    if (!std::filesystem::exists(ruta, ec)) {
        r.aviso = "No se encontró una base local. Todavía no hay un histórico que mostrar.";
        return r;
    }
    // Closed when this function ends, whatever happens.
    SQLite::Database con = core::sqlite_context::abrir_lector(ruta, core::sqlite_context::ESPERA_LECTOR_PANTALLA_MS);
    std::set<std::string> tablas;
    {
        SQLite::Statement s(con, "SELECT name FROM sqlite_master WHERE type='table'");
        while (s.executeStep()) tablas.insert(s.getColumn(0).getString());
    }
    // Read before the table checks, so the Demo state is filled in even when sales or loads have
    // no table.
    r.demo = core::demo_lifecycle::estado_demo(con);
    const bool hay_ventas = tablas.count("ventas") > 0;
    const bool hay_cargas = tablas.count("cargas") > 0;
    if (hay_ventas) {
        // The CASE has no ELSE, so lines of other treatments give NULL, which MAX skips, while
        // COUNT(*) still counts them. Without GROUP BY there is one row even for a company with no
        // lines: corte is then missing and movimientos is 0.
        SQLite::Statement s(con,
                            "SELECT MAX(CASE WHEN tratamiento_movimiento='VENTA' THEN date(fecha) END) AS corte, "
                            "COUNT(*) AS movimientos FROM ventas WHERE empresa_id=?");
        s.bind(1, static_cast<int64_t>(empresa_id));
        if (s.executeStep()) {
            r.corte = valor_de(s.getColumn(0));
            r.movimientos = valor_de(s.getColumn(1));
        }
    }
    if (hay_cargas) {
        {
            SQLite::Statement s(con,
                                "SELECT MAX(fecha_carga) AS ultima FROM cargas WHERE empresa_id=? AND "
                                "estado='COMPLETADA'");
            s.bind(1, static_cast<int64_t>(empresa_id));
            if (s.executeStep()) r.ultima_carga = valor_de(s.getColumn(0));
        }
        // A store of an older schema may lack the file's line count: nothing is shown for it.
        bool con_filas_archivo = false;
        {
            SQLite::Statement c(con, "SELECT 1 FROM pragma_table_info('cargas') WHERE name='filas_archivo'");
            con_filas_archivo = c.executeStep();
        }
        // The literal NULL keeps nine result columns in either schema, so index 8 below stays
        // valid.
        SQLite::Statement s(con, std::string("SELECT carga_id, fecha_carga, nombre_archivo, filas_importadas, "
                                             "filas_excluidas, filas_duplicadas, estado, tipo_carga, ") +
                                     (con_filas_archivo ? "filas_archivo" : "NULL") +
                                     " FROM cargas WHERE empresa_id=? ORDER BY carga_id DESC LIMIT 10");
        s.bind(1, static_cast<int64_t>(empresa_id));
        while (s.executeStep()) {
            // Positional initialization: the SELECT's column order must match the field order of
            // CargaHistorial. The last field is a placeholder until the other counts are in place.
            CargaHistorial c{valor_de(s.getColumn(0)), valor_de(s.getColumn(1)), valor_de(s.getColumn(2)),
                             valor_de(s.getColumn(3)), valor_de(s.getColumn(4)), valor_de(s.getColumn(5)),
                             valor_de(s.getColumn(6)), valor_de(s.getColumn(7)), valor_de(s.getColumn(8)),
                             std::monostate{}};
            c.filas_sin_fecha = lineas_sin_guardar(c);
            // Must follow the calculation, which reads filas_archivo. The file's count is shown
            // only together with its remainder: a load that is not COMPLETADA shows neither, even
            // if it stored 100.
            if (std::holds_alternative<std::monostate>(c.filas_sin_fecha)) c.filas_archivo = std::monostate{};
            r.cargas.push_back(std::move(c));
        }
    }
    // Whatever was read from the table that does exist stays in the result beside this notice.
    if (!hay_ventas || !hay_cargas) {
        r.aviso = "El histórico aún no tiene todas las tablas necesarias para mostrar esta información.";
    }
    return r;
}

std::optional<FirmaDatos> leer_firma_datos(std::int64_t empresa_id) {
    const auto ruta = core::database::DB_PATH();
    std::error_code ec;
    if (!std::filesystem::exists(ruta, ec)) return std::nullopt;
    SQLite::Database con = core::sqlite_context::abrir_lector(ruta, core::sqlite_context::ESPERA_LECTOR_PANTALLA_MS);
    if (!con.tableExists("ventas") || !con.tableExists("ejecuciones_orbel")) return std::nullopt;
    // One read transaction: the header and the sales are of the same state.
    const core::sqlite_context::Transaccion lectura(con);
    const auto e = core::servicios::lectura_registros::estado_datos_empresa(con, empresa_id);
    const std::int64_t base_id = con.execAndGet("PRAGMA application_id").getInt64();
    const std::int64_t cambios = con.execAndGet("PRAGMA user_version").getInt64();
    // Also positional: several neighbouring fields are 64-bit integers, so swapping two would
    // still compile. The transaction, declared after the connection, is destroyed before it.
    return FirmaDatos{e.ultima_ejecucion, e.lineas, e.ultima_venta_id, e.ultima_fecha, base_id, cambios,
                      e.huella_lectura};
}

}  // namespace core::servicios::estado_datos

#include "core/servicios/datos/estado_datos.hpp"

#include <SQLiteCpp/Column.h>
#include <SQLiteCpp/Statement.h>

#include <filesystem>
#include <set>

#include "core/almacen/database.hpp"
#include "core/almacen/lectura_registros.hpp"
#include "core/almacen/sqlite_context.hpp"

namespace core::servicios::estado_datos {

namespace {

Valor valor_de(const SQLite::Column& c) {
    if (c.isNull()) return std::monostate{};
    if (c.isInteger()) return static_cast<std::int64_t>(c.getInt64());
    if (c.isFloat()) return c.getDouble();
    return c.getString();
}

}  // namespace

EstadoDatos leer_estado_datos(std::int64_t empresa_id) {
    EstadoDatos r;
    const std::filesystem::path ruta = core::database::DB_PATH();
    std::error_code ec;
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
    r.demo = core::demo_lifecycle::estado_demo(con);
    const bool hay_ventas = tablas.count("ventas") > 0;
    const bool hay_cargas = tablas.count("cargas") > 0;
    if (hay_ventas) {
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
        SQLite::Statement s(con,
                            "SELECT carga_id, fecha_carga, nombre_archivo, filas_importadas, filas_excluidas, "
                            "filas_duplicadas, estado, tipo_carga FROM cargas WHERE empresa_id=? "
                            "ORDER BY carga_id DESC LIMIT 10");
        s.bind(1, static_cast<int64_t>(empresa_id));
        while (s.executeStep()) {
            r.cargas.push_back({valor_de(s.getColumn(0)), valor_de(s.getColumn(1)), valor_de(s.getColumn(2)),
                                valor_de(s.getColumn(3)), valor_de(s.getColumn(4)), valor_de(s.getColumn(5)),
                                valor_de(s.getColumn(6)), valor_de(s.getColumn(7))});
        }
    }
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
    const auto e = core::servicios::lectura_registros::estado_datos_empresa(con, empresa_id);
    return FirmaDatos{e.ultima_ejecucion, e.lineas, e.ultima_venta_id, e.ultima_fecha};
}

}  // namespace core::servicios::estado_datos

/*
 * Pins the generator options of the Demo, writes its workbook from them, and measures a workbook
 * by importing it. The measuring steps have a strict order: the application folder is set first,
 * the database must not exist yet, then inspection, mapping proposal and validation feed the
 * import. Digests and row counts are read through a read-only connection once the import reports
 * completion.
 */
#include "tools/demo_oficial.hpp"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include "core/servicios/importacion/cargador_ui.hpp"
#include "core/almacen/database.hpp"
#include "core/demo/demo_lifecycle.hpp"
#include "core/entrada/lector.hpp"
#include "core/entrada/mapeador.hpp"
#include "core/plataforma/errores.hpp"
#include "core/plataforma/hash.hpp"
#include "core/plataforma/rutas.hpp"
#include "core/almacen/sqlite_context.hpp"
#include "core/entrada/validador.hpp"

namespace tools::demo_oficial {

generador::OpcionesGenerador opciones() {
    generador::OpcionesGenerador o;
    o.tamano = "DEMO";
    o.semilla = 20241231;
    o.fecha_fin = core::plataforma::Fecha{2024, 12, 31};
    // Zero, unlike a negative value, makes escribir_xlsx keep constant_memory off whatever the
    // line count.
    o.memoria_constante = 0;
    return o;
}

void escribir(const std::filesystem::path& ruta) { generador::escribir_xlsx(opciones(), ruta); }

Identidad calcular_identidad(const std::filesystem::path& ruta, const std::filesystem::path& carpeta) {
    std::filesystem::create_directories(carpeta);
    core::plataforma::fijar_carpeta_aplicacion(carpeta);
    // Rows from an earlier import would enter the counts and the fingerprint, so an existing
    // database is refused.
    if (std::filesystem::exists(core::database::DB_PATH())) {
        throw core::plataforma::ErrorValor("La carpeta ya contiene una base comercial: " + carpeta.string());
    }
    const auto info = core::lector::inspeccionar_archivo(ruta);
    const auto propuestas = core::mapeador::proponer_mapeo(info.columnas, &info.muestra);
    const auto validacion = core::validador::preparar_validacion(core::lector::leer_datos(ruta), propuestas);
    const auto resultado = core::cargador_ui::importar_desde_interfaz(ruta, "EMPRESA PRUEBA", propuestas,
                                                                      validacion.clasificado, validacion.lecturas);
    if (resultado.estado != "COMPLETADA") {
        throw core::plataforma::ErrorEjecucion("La Demo no se importó: " + resultado.estado);
    }
    SQLite::Database con = core::sqlite_context::abrir_solo_lectura(core::database::DB_PATH());
    // A bound parameter cannot stand for a table name, so it is joined into the SQL; the calls
    // below pass literals.
    auto contar = [&](const char* tabla) {
        SQLite::Statement q(con, std::string("SELECT COUNT(*) FROM ") + tabla);
        q.executeStep();
        return q.getColumn(0).getInt64();
    };
    Identidad id;
    id.sha256 = core::plataforma::sha256_archivo(ruta);
    id.content_sha256 = core::demo_lifecycle::huella_contenido(con);
    id.filas_ventas = contar("ventas");
    id.filas_clientes = contar("clientes");
    id.filas_productos = contar("productos");
    return id;
}

}  // namespace tools::demo_oficial

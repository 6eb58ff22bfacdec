#pragma once
// Test support for the import commit: small CSV sales files, the interface's
// road from a file to its classified table, and a dump of the whole
// commercial database to prove that a failed import left it as it was.
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "core/servicios/importacion/cargador_ui.hpp"
#include "core/almacen/database.hpp"
#include "core/entrada/lector.hpp"
#include "core/entrada/mapeador.hpp"
#include "core/plataforma/hash.hpp"
#include "core/plataforma/rutas.hpp"
#include "core/entrada/validador.hpp"
#include "core/entrada/lecturas_empresa.hpp"
#include "soporte/entorno.hpp"

namespace pruebas::importacion {

// Headers a sales export uses; all of them have a target field.
inline const std::string CABECERA =
    "Fecha,Documento,Tipo Documento,Estatus,Código Cliente,Nombre Cliente,Vendedor,Código Producto,Descripción,"
    "Cantidad,Venta Neta,Total\n";

// A CSV file with CABECERA and the given lines.
inline std::filesystem::path archivo(const std::string& nombre, const std::vector<std::string>& lineas) {
    const auto ruta = core::plataforma::carpeta_aplicacion() / nombre;
    std::string texto = CABECERA;
    for (const auto& l : lineas) texto += l + "\n";
    escribir_archivo(ruta, texto);
    return ruta;
}

struct Validado {
    core::mapeador::Propuestas propuestas;
    core::plataforma::TablaCeldas clasificado;
    core::calidad_datos_v3::LecturasCarga lecturas;
    std::string hash;
};

// Inspection, proposal and validation as the main window runs them.
inline Validado validar(const std::filesystem::path& ruta) {
    const auto info = core::lector::inspeccionar_archivo(ruta);
    Validado v;
    v.propuestas = core::mapeador::proponer_mapeo(info.columnas, &info.muestra);
    v.hash = core::plataforma::sha256_archivo(ruta);
    // With the company's kept readings, as the window validates.
    core::calidad_datos_v3::Antecedentes antecedentes;
    antecedentes.empresa = core::lecturas_empresa::leer_de_la_base();
    auto validacion = core::validador::preparar_validacion(core::lector::leer_datos(ruta), v.propuestas, &antecedentes);
    v.clasificado = std::move(validacion.clasificado);
    v.lecturas = std::move(validacion.lecturas);
    return v;
}

inline core::cargador_ui::ResultadoImportacion importar(const std::filesystem::path& ruta) {
    const Validado v = validar(ruta);
    return core::cargador_ui::importar_desde_interfaz(ruta, "EMPRESA PRUEBA", v.propuestas, v.clasificado, v.lecturas,
                                                      v.hash);
}

inline SQLite::Database abrir() { return SQLite::Database(core::database::DB_PATH(), SQLite::OPEN_READWRITE, 5000); }

inline std::int64_t contar(const std::string& sql) {
    SQLite::Database con = abrir();
    SQLite::Statement q(con, sql);
    q.executeStep();
    return q.getColumn(0).isNull() ? 0 : q.getColumn(0).getInt64();
}

inline std::string texto(const std::string& sql) {
    SQLite::Database con = abrir();
    SQLite::Statement q(con, sql);
    if (!q.executeStep() || q.getColumn(0).isNull()) return "<null>";
    return q.getColumn(0).getString();
}

// The opportunities of the latest run of named clients (no walk-in sale)
// meeting `condicion` (on `o`, the opportunity), ordered by `orden`, each
// with its client's seller: the cases a test's team works.
inline std::vector<std::pair<std::int64_t, std::string>> casos_con_vendedor(const std::string& condicion,
                                                                            const std::string& orden) {
    SQLite::Database con = abrir();
    SQLite::Statement s(con,
                        "SELECT o.oportunidad_id, c.vendedor FROM oportunidades o JOIN clientes c ON "
                        "c.cliente_id_orbel=o.cliente_id_orbel WHERE o.ejecucion_id=(SELECT MAX(ejecucion_id) FROM "
                        "ejecuciones_orbel) AND c.razon_social NOT LIKE 'CLIENTE%' AND c.razon_social NOT LIKE "
                        "'PUBLICO%' AND (" +
                            condicion + ") ORDER BY " + orden);
    std::vector<std::pair<std::int64_t, std::string>> r;
    while (s.executeStep()) r.emplace_back(s.getColumn(0).getInt64(), s.getColumn(1).getString());
    return r;
}

// Every row of every table, in rowid order, as text.
inline std::string volcado() {
    if (!std::filesystem::exists(core::database::DB_PATH())) return "<sin base>";
    SQLite::Database con = abrir();
    std::vector<std::string> tablas;
    {
        SQLite::Statement q(con, "SELECT name FROM sqlite_master WHERE type='table' ORDER BY name");
        while (q.executeStep()) tablas.push_back(q.getColumn(0).getString());
    }
    std::string salida;
    for (const auto& t : tablas) {
        salida += "# " + t + "\n";
        SQLite::Statement q(con, "SELECT * FROM \"" + t + "\"");
        while (q.executeStep()) {
            for (int i = 0; i < q.getColumnCount(); ++i) {
                salida += q.getColumn(i).isNull() ? "<null>" : q.getColumn(i).getString();
                salida += '|';
            }
            salida += '\n';
        }
    }
    return salida;
}

}  // namespace pruebas::importacion

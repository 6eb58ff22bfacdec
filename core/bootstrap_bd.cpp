#include "core/bootstrap_bd.hpp"

#include <SQLiteCpp/Statement.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <vector>

#include "core/database.hpp"
#include "core/demo_lifecycle.hpp"
#include "core/migrar_evolucion_comercial_v1.hpp"
#include "core/migrar_persistencia_orbel.hpp"
#include "core/plataforma/errores.hpp"
#include "core/sqlite_context.hpp"

namespace core::bootstrap_bd {
namespace {

using esquema::Columna;
using namespace std::string_view_literals;

constexpr std::array EQUIPO_ASIGNACIONES{
    Columna{"asignacion_id", "INTEGER", "PRIMARY KEY AUTOINCREMENT"},
    Columna{"empresa_id", "INTEGER", "NOT NULL"},
    Columna{"clave_oportunidad", "TEXT", "NOT NULL"},
    Columna{"oportunidad_id", "INTEGER", "NOT NULL"},
    Columna{"responsable", "TEXT", ""},
    Columna{"accion", "TEXT", "NOT NULL CHECK (accion IN ('ASIGNAR','RETIRAR'))"},
    Columna{"nota", "TEXT", ""},
    Columna{"fecha_registro", "TEXT", "NOT NULL DEFAULT CURRENT_TIMESTAMP"},
};
constexpr std::array R_EQUIPO_ASIGNACIONES{"FOREIGN KEY (oportunidad_id) REFERENCES oportunidades(oportunidad_id)"sv};
constexpr esquema::Tabla TABLA{"equipo_asignaciones", EQUIPO_ASIGNACIONES, R_EQUIPO_ASIGNACIONES};
constexpr esquema::Indice INDICE{"idx_equipo_asignaciones_clave", "equipo_asignaciones",
                                 "empresa_id, clave_oportunidad, asignacion_id"};

std::atomic<detalle::PasoEstadoDemo> g_paso_estado_demo{&core::demo_lifecycle::asegurar_estado};

bool es_ok(std::string texto) {
    std::transform(texto.begin(), texto.end(), texto.begin(), [](unsigned char c) { return std::tolower(c); });
    return texto == "ok";
}

}  // namespace

const esquema::Tabla& TABLA_EQUIPO_ASIGNACIONES() { return TABLA; }
const esquema::Indice& INDICE_EQUIPO_ASIGNACIONES() { return INDICE; }

namespace detalle {

std::set<std::string> _columnas(SQLite::Database& con, std::string_view tabla) { return esquema::columnas_de(con, tabla); }

bool _requiere_migracion_persistencia(SQLite::Database& con) {
    const auto tablas = esquema::objetos_de_tipo(con, "table");
    for (const auto& t : migrar_persistencia_orbel::COLUMNAS_POR_TABLA) {
        if (!tablas.count(std::string(t.tabla))) return true;
        if (!migrar_persistencia_orbel::validar_columnas(con, t.tabla, t.columnas).empty()) return true;
    }
    return false;
}

void _asegurar_equipo_asignaciones(SQLite::Database& con) {
    con.exec(esquema::sql_crear_tabla(TABLA));
    con.exec(esquema::sql_crear_indice(INDICE));
}

void _verificar_columnas(SQLite::Database& con) {
    std::vector<std::string> partes;
    for (const auto& t : migrar_persistencia_orbel::COLUMNAS_POR_TABLA) {
        const auto faltan = migrar_persistencia_orbel::validar_columnas(con, t.tabla, t.columnas);
        if (!faltan.empty()) partes.push_back(std::string(t.tabla) + ": " + esquema::unir(faltan, ", "));
    }
    if (!partes.empty()) {
        throw plataforma::ErrorEjecucion("Esquema DORVA incompleto después de migrar: " + esquema::unir(partes, "; "));
    }
}

PasoEstadoDemo fijar_paso_estado_demo(PasoEstadoDemo paso) {
    return g_paso_estado_demo.exchange(paso ? paso : &core::demo_lifecycle::asegurar_estado);
}

}  // namespace detalle

ResultadoBootstrap asegurar_base_actual() {
    using sqlite_context::Transaccion;

    database::crear_base_datos();

    bool requiere = false;
    {
        auto a = database::conectar();
        requiere = detalle::_requiere_migracion_persistencia(a);
    }
    if (requiere) migrar_persistencia_orbel::ejecutar_migracion();

    auto b = database::conectar();
    {
        // One write transaction for the evolution schema, the assignments table
        // and the demo state: an error rolls all of it back before B closes.
        Transaccion transaccion(b, Transaccion::Modo::inmediata);
        migrar_evolucion_comercial_v1::asegurar_esquema(b);
        detalle::_asegurar_equipo_asignaciones(b);
        g_paso_estado_demo.load()(b);
        transaccion.confirmar();
    }

    detalle::_verificar_columnas(b);

    ResultadoBootstrap r;
    {
        // The check reads every page and every index entry; on a large history a
        // page cache of 64 MiB (instead of SQLite's 2 MiB) saves most re-reads.
        // It lasts as long as connection B.
        b.exec("PRAGMA cache_size = -65536");
        SQLite::Statement integridad(b, "PRAGMA integrity_check");
        r.integrity_check = integridad.executeStep() ? integridad.getColumn(0).getString() : std::string();
    }
    if (!es_ok(r.integrity_check)) {
        throw plataforma::ErrorEjecucion("SQLite integrity_check: " + r.integrity_check);
    }

    const auto tablas = esquema::objetos_de_tipo(b, "table");
    const auto columnas_oportunidades = detalle::_columnas(b, "oportunidades");
    r.estado = "OK";
    r.version = std::string(VERSION_BOOTSTRAP);
    r.db = database::DB_PATH().string();
    r.migracion_aplicada = requiere;
    r.analisis_cargas = tablas.count("analisis_cargas") > 0;
    r.clave_oportunidad = columnas_oportunidades.count("clave_oportunidad") > 0;
    r.equipo_asignaciones = tablas.count("equipo_asignaciones") > 0;
    return r;
}

}  // namespace core::bootstrap_bd

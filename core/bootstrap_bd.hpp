#pragma once
// Start-up bootstrap: brings the commercial database to the current schema
// and proves it sound. Run before any window, before every analysis and
// before every import commit; idempotent.
#include <SQLiteCpp/Database.h>

#include <set>
#include <string>
#include <string_view>

#include "core/esquema.hpp"

namespace core::bootstrap_bd {

inline constexpr std::string_view VERSION_BOOTSTRAP = "DORVA_BOOTSTRAP_BD_V3_DEMO_TRANSICION";

struct ResultadoBootstrap {
    std::string estado;              // always "OK"
    std::string version;             // VERSION_BOOTSTRAP
    std::string db;                  // DB_PATH as native text
    bool migracion_aplicada = false;
    std::string integrity_check;     // SQLite's answer, as text
    bool analisis_cargas = false;
    bool clave_oportunidad = false;
    bool equipo_asignaciones = false;
};

// Creates what is missing, migrates when needed, ensures the evolution
// schema, equipo_asignaciones and the demo state, commits, then re-checks the
// persistence columns and runs PRAGMA integrity_check. Raises on any failure.
ResultadoBootstrap asegurar_base_actual();

// Declared layout of equipo_asignaciones and its index.
const esquema::Tabla& TABLA_EQUIPO_ASIGNACIONES();
const esquema::Indice& INDICE_EQUIPO_ASIGNACIONES();

namespace detalle {
std::set<std::string> _columnas(SQLite::Database& con, std::string_view tabla);
bool _requiere_migracion_persistencia(SQLite::Database& con);
void _asegurar_equipo_asignaciones(SQLite::Database& con);
// Column re-check of the persistence tables; raises
// "Esquema DORVA incompleto después de migrar: ..." when something is missing.
void _verificar_columnas(SQLite::Database& con);

// The demo-state step (core::demo_lifecycle::asegurar_estado); tests may
// replace it to exercise a failing step. Returns the previous one.
using PasoEstadoDemo = void (*)(SQLite::Database&);
PasoEstadoDemo fijar_paso_estado_demo(PasoEstadoDemo paso);
}  // namespace detalle

}  // namespace core::bootstrap_bd

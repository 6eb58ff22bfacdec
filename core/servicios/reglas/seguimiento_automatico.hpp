#pragma once
// The details of follow-up actions (contact kind, next step, and for actions
// the system records because a sale arrived in a load, that sale) in
// `seguimiento_detalles`; a progress indicator over current follow-up states;
// and the generic closing entry, which only reports that it is disabled.
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/plataforma/registro.hpp"
#include "core/plataforma/valor.hpp"

namespace core::servicios::seguimiento_automatico {

using core::plataforma::Registro;
using core::plataforma::Valor;

inline constexpr const char* VERSION = "SEGUIMIENTO_AUTOMATICO_ESPECIFICO_20261030";
inline constexpr const char* VERSION_DETALLES = "SEGUIMIENTO_RESULTADOS_AUTOMATICOS_V1_1_BONIFICACIONES";
inline constexpr const char* TABLA = "seguimiento_detalles";
inline constexpr const char* ORIGEN_MANUAL = "MANUAL";
inline constexpr const char* ORIGEN_VENTA_IMPORTADA = "VENTA_IMPORTADA";

// Creates the table and its index when missing; commits nothing.
void asegurar_tabla(SQLite::Database& con);

// The eight inputs of one details row.
struct Detalle {
    Valor tipo_contacto;
    Valor siguiente_paso;
    Valor origen = Valor{std::string(ORIGEN_MANUAL)};
    Valor venta_id;
    Valor carga_id;
    Valor fecha_venta;
    Valor documento;
    Valor importe_venta;
};

// Inserts the details row of action `seguimiento_id` (a positive integer).
// ErrorValor "Origen de gestión no válido" / "Identificador de gestión inválido"
// before anything is written. Commits nothing.
void guardar_detalle(SQLite::Database& con, const Valor& seguimiento_id, const Detalle& detalle = {});
// The same on `insertar`, a statement of `sentencia_detalle` on that connection
// (several details with one statement).
void guardar_detalle(SQLite::Statement& insertar, const Valor& seguimiento_id, const Detalle& detalle = {});
// The details table ensured (`asegurar_tabla`) and its insert prepared.
SQLite::Statement sentencia_detalle(SQLite::Database& con);

struct ResumenProgreso {
    std::int64_t auto_ = 0;  // "auto"
    std::int64_t manual = 0;
    std::int64_t pendientes = 0;
    std::int64_t perdidas = 0;
    std::int64_t total = 0;
    Valor avance_pct = Valor{std::int64_t{0}};  // one decimal, or the integer 0 without records
    Valor pendiente_pct = Valor{std::int64_t{0}};
};

// Progress over one record per key (`estado`, `origen`).
ResumenProgreso resumen_progreso(const std::vector<Registro>& actuales);

struct ResultadoCierre {
    std::int64_t evaluadas = 0;
    std::int64_t resueltas = 0;
    std::int64_t sin_cambios = 0;
    std::int64_t omitidas = 0;
    std::string nota;
};

// Closing by imported sales belongs to the post-import analysis: this entry
// reads and writes nothing and says so.
ResultadoCierre cerrar_por_ventas_importadas(SQLite::Database& con, const Valor& empresa_id, const Valor& carga_id);

}  // namespace core::servicios::seguimiento_automatico

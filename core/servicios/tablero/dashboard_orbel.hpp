#pragma once
// The dashboard of one stored engine run: its prioritised manageable clients
// (walk-in labels left out) with each client's change against the previous
// run, a general summary, a summary of changes, distributions by priority and
// by engine, the filter values and a validation; the filter of the client
// table, the detail of one client and the console report.
//
//   auto m = obtener_dashboard_orbel(1);          // the company's latest run
//   auto norte = aplicar_filtros(m.clientes, {.zona = "NORTE"});
//   auto d = obtener_detalle_cliente(1, Valor{std::int64_t{42}});
//
// Only reads: the store is opened read-only and never created.
#include <SQLiteCpp/Database.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/plataforma/registro.hpp"
#include "core/plataforma/tabla.hpp"
#include "core/plataforma/valor.hpp"

namespace core::servicios::dashboard_orbel {

using core::plataforma::Columna;
using core::plataforma::Registro;
using core::plataforma::Tabla;
using core::plataforma::Valor;

inline constexpr const char* VERSION_MODULO = "SERVICIO_DASHBOARD_ORBEL_V1_PUBLICO_NO_GESTIONABLE_20261031";
inline constexpr const char* SIN_HISTORICO = "SIN HISTORICO";
inline constexpr const char* SIN_COMPARACION = "SIN COMPARACION";
inline constexpr const char* MOTIVO_SIN_HISTORICO = "No existe una ejecución anterior para comparar.";
// The seven change states in their fixed order.
inline constexpr const char* ESTADOS_CAMBIO[] = {
    "NUEVA PRIORIDAD", "EMPEORO",       "MEJORO", "CONTINUA ESTABLE", "YA NO APARECE COMO PRIORIDAD",
    SIN_HISTORICO,     SIN_COMPARACION,
};

struct ResumenGeneral {
    std::int64_t ejecucion_id = 0;
    std::optional<std::int64_t> ejecucion_anterior_id;
    Valor fecha_corte;
    std::int64_t clientes_priorizados = 0;
    std::int64_t clientes_multimotor = 0;
    double score_promedio = 0;  // NaN without scores
    double score_mediana = 0;
    double score_maximo = 0;
    std::int64_t prioridad_1 = 0;
    std::int64_t prioridad_2 = 0;
    std::int64_t acciones_combinadas = 0;
    std::int64_t alto_impacto = 0;
    std::int64_t con_referencia_economica = 0;
};

// Each change state with its number of client rows, in the fixed order.
using ResumenCambios = std::vector<std::pair<std::string, std::int64_t>>;

struct Filtros {
    std::vector<std::string> vendedores;
    std::vector<std::string> canales;
    std::vector<std::string> segmentos;
    std::vector<std::string> zonas;
    std::vector<std::string> estados;
    std::vector<std::string> ciudades;
    std::vector<std::string> motores;
    std::vector<std::string> clases_prioridad;
    std::vector<std::string> cambios;
    std::vector<std::int64_t> ordenes_prioridad;
};

struct ValidacionDashboard {
    std::int64_t esperados_clientes = 0;
    std::int64_t clientes_cargados = 0;
    std::int64_t duplicados_cliente = 0;
    std::int64_t nombres_faltantes = 0;
    std::int64_t score_nulos = 0;
    std::int64_t referencias_sumadas = 0;
    std::int64_t score_marcado_probabilidad = 0;
    bool ranking_correcto = true;
    bool servicio_correcto = true;
};

struct ModeloDashboard {
    std::string version = VERSION_MODULO;
    Registro ejecucion;
    ResumenGeneral resumen_general;
    ResumenCambios resumen_cambios;
    Tabla distribucion_prioridades;
    Tabla distribucion_motores;
    Filtros filtros;
    Tabla clientes;
    Tabla cambios;
    ValidacionDashboard validacion;
};

// The dashboard of the company's run (its highest run id when absent).
// No such run: ErrorEjecucion "No existe una ejecución Orbel para la empresa
// solicitada.", as `SinEjecucion` (sin_ejecucion.hpp) with its reason when no
// run was asked for; a missing store: ErrorArchivoNoEncontrado.
ModeloDashboard obtener_dashboard_orbel(std::int64_t empresa_id = 1,
                                        std::optional<std::int64_t> ejecucion_id = std::nullopt);

// The store opened read-only, never created ("No existe base de datos: " + path).
SQLite::Database conectar();
Registro obtener_ejecucion(SQLite::Database& conexion, std::int64_t empresa_id = 1,
                           std::optional<std::int64_t> ejecucion_id = std::nullopt);
// The run's prioritised manageable clients in ranking order (no change columns).
Tabla cargar_clientes_priorizados(SQLite::Database& conexion, std::int64_t ejecucion_id);
// The comparison against the previous run (16 columns), or the empty
// seven-column table when the run has none.
Tabla cargar_cambios(const Registro& ejecucion);
// A copy of the client table with the change columns attached (one-to-one on
// the client; a repeated client is ErrorValor).
Tabla anexar_cambios(const Tabla& clientes, const Tabla& cambios, bool tiene_historico);

ResumenGeneral construir_resumen_general(const Tabla& clientes, const Registro& ejecucion);
ResumenCambios construir_resumen_cambios(const Tabla& clientes);
Tabla construir_distribucion_prioridades(const Tabla& clientes);
Tabla construir_distribucion_motores(const Tabla& clientes);
ValidacionDashboard construir_validacion(const Tabla& clientes, const Registro& ejecucion);
// Distinct trimmed non-empty texts of a column, in code point order.
std::vector<std::string> valores_filtro(const Columna& serie);
Filtros construir_filtros(const Tabla& clientes);

// ---- Filters and client detail

struct CriteriosFiltro {
    std::optional<std::string> vendedor;
    std::optional<std::string> canal;
    std::optional<std::string> segmento;
    std::optional<std::string> zona;
    std::optional<std::string> estado;
    std::optional<std::string> ciudad;
    std::optional<std::string> motor;
    std::optional<std::string> clase_prioridad;
    std::optional<Valor> orden_prioridad;  // an integer or a numeral text
    std::optional<std::string> estado_cambio;
    std::optional<std::string> busqueda;  // literal, case-insensitive, over name, source id and signal
};

// The rows that meet every criterion given, by ranking; the table given is
// not changed. An order that is not an integer: ErrorValor.
Tabla aplicar_filtros(const Tabla& clientes, const CriteriosFiltro& criterios = {});

Tabla cargar_oportunidades_cliente(SQLite::Database& conexion, std::int64_t ejecucion_id,
                                   std::int64_t cliente_id_orbel);
Tabla cargar_historial_cliente(SQLite::Database& conexion, std::int64_t empresa_id, std::int64_t cliente_id_orbel);
Tabla cargar_seguimiento_cliente(SQLite::Database& conexion, std::int64_t ejecucion_id, std::int64_t cliente_id_orbel);

struct DetalleCliente {
    Registro ejecucion;
    Registro cliente;
    Tabla oportunidades;
    Tabla historial;
    Tabla seguimiento;
};

// One prioritised client of a run: ErrorValor "cliente_id_orbel es
// obligatorio." without an id; ErrorEjecucion "El cliente solicitado no tiene
// prioridad en esta ejecución." when it is not among the run's manageable
// prioritised clients.
DetalleCliente obtener_detalle_cliente(std::int64_t empresa_id = 1,
                                       const std::optional<Valor>& cliente_id_orbel = std::nullopt,
                                       std::optional<std::int64_t> ejecucion_id = std::nullopt);

// Console report of a dashboard, with the detail of its first-ranked client.
void mostrar_resultado(const ModeloDashboard& resultado);

}  // namespace core::servicios::dashboard_orbel

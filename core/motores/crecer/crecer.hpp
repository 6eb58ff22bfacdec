#pragma once
// CRECER, base: one company's sales, clients and products with tolerant
// column names, the cut date, and the base of the grow chain at that cut
// (activity window, active clients and products, portfolios and counts).
//
// Every later grow stage starts from the base stage record. On an analysis
// context the record is computed once per context (ctx.memo); the company
// forms keep a small memo of their own (8 records, least recently used
// dropped first) that run persistence empties with limpiar_cache_crecer().
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/config/config_crecer.hpp"
#include "core/motores/comun/contexto_analisis.hpp"
#include "core/plataforma/fechas.hpp"
#include "core/plataforma/tabla.hpp"

namespace SQLite {
class Database;
}

namespace core::motores::crecer {

using core::config_crecer::ConfigCrecer;
using core::plataforma::Fecha;
using core::plataforma::Tabla;

inline constexpr const char* VERSION_MODULO = "CRECER_BASE_FECHA_CORTE_V3";
inline constexpr std::int64_t DIAS_ACTIVIDAD = core::config_crecer::DEFAULT_DIAS_ACTIVIDAD;
inline constexpr std::int64_t TOP_CLIENTES_SIMILARES = core::config_crecer::DEFAULT_MAX_COMPARABLES;
inline constexpr double PENETRACION_MINIMA = core::config_crecer::DEFAULT_PENETRACION_MINIMA;
inline constexpr double AFINIDAD_MINIMA = core::config_crecer::DEFAULT_REFERENCIA_SIMILITUD;

// A requested cut as a caller passes it: a date text ("2023-11-30", with or
// without a time of day, or "30/11/2023") or a date. Absent means the latest
// VENTA day. The memo of the company forms keeps text and date apart.
using CorteSolicitado = std::variant<std::string, Fecha>;
using FechaCorte = std::optional<CorteSolicitado>;

// ---- Loading ------------------------------------------------------------------------

// The grow data record: the company's engine lines (every column, internal
// names, undated rows dropped), its clients (cliente_id_orbel, cliente,
// segmento, vendedor, zona always present, segmento trimmed) and products
// (producto_id_orbel, sku, producto, marca, categoria, familia always present).
struct DatosCrecer {
    Tabla ventas;
    Tabla clientes;
    Tabla productos;
};

// Column names of a table (SQLite's table_info), empty when it does not exist.
// `tabla` is always a fixed name of this module.
std::vector<std::string> obtener_columnas_tabla(SQLite::Database& conexion, const std::string& tabla);

// First candidate present in `columnas` (case-insensitive), as `columnas`
// spells it. None found: ErrorValor "No se encontró ninguna de estas columnas: "
// with the candidates, or nothing when not `obligatoria`.
std::optional<std::string> encontrar_columna(const std::vector<std::string>& columnas,
                                             const std::vector<std::string>& candidatos, bool obligatoria = true);

// The requested cut as a day; absent stays absent. A text that is no date:
// ErrorValor "Fecha de corte inválida: " and the text.
std::optional<Fecha> normalizar_fecha_corte(const FechaCorte& fecha_corte);

// The company's lines and masters read from the commercial store (DB_PATH) in
// one snapshot. ErrorArchivoNoEncontrado "No se encontró la base Orbel en:\n<ruta>"
// without a store; ErrorValor for a missing table, company column or sales.
Contexto cargar_contexto_crecer(std::int64_t empresa_id = 1);
DatosCrecer cargar_datos_crecer(std::int64_t empresa_id = 1);
// The grow data record of a context (copies of its tables, renamed).
DatosCrecer cargar_datos_crecer(const ContextoAnalisis& ctx);

// ---- Base stage ---------------------------------------------------------------------

struct BaseCrecer {
    Fecha fecha_corte;
    Fecha fecha_maxima_disponible;
    Fecha fecha_inicio_actividad;
    std::int64_t dias_actividad = 0;
    // VENTA lines up to the cut with the line columns the engine reads (fecha,
    // ids, tratamiento_movimiento, cantidad and amounts, those present).
    Tabla ventas;
    Tabla ventas_recientes;                       // the lines of `ventas` inside the activity window
    Tabla clientes;                               // active clients, one row each
    Tabla productos;                              // every product, one row each
    std::vector<std::int64_t> clientes_activos;   // ascending
    std::vector<std::int64_t> productos_activos;  // ascending
    Tabla portafolio;                             // cliente_id_orbel, producto_id_orbel
    Tabla portafolio_clientes_activos;            // the same, active clients only
    std::int64_t segmentos = 0;
    std::int64_t clientes_segmento_vacio = 0;
    std::int64_t relaciones_cliente_sku = 0;
    double mediana_productos_cliente = 0.0;
    double promedio_productos_cliente = 0.0;
};

// Base stage record.
struct RegistroCrecer {
    std::int64_t empresa_id = 1;
    ConfigCrecer config;
    Fecha fecha_corte;
    Fecha fecha_maxima_disponible;
    BaseCrecer base;
};

BaseCrecer preparar_base_crecer(const DatosCrecer& datos, std::int64_t dias_actividad,
                                const FechaCorte& fecha_corte = std::nullopt);
// The same on tables that already carry the internal names (no copy of the lines).
BaseCrecer preparar_base_crecer(const Tabla& ventas, const Tabla& clientes, const Tabla& productos,
                                std::int64_t dias_actividad, const FechaCorte& fecha_corte = std::nullopt);

// The base stage at the context's cut, computed once per context.
std::shared_ptr<const RegistroCrecer> ejecutar_crecer(const ContextoAnalisis& ctx);
// The base stage of a company at a requested cut, through the memo.
std::shared_ptr<const RegistroCrecer> ejecutar_crecer(std::int64_t empresa_id = 1,
                                                      const FechaCorte& fecha_corte = std::nullopt);

// Empties the memo of the company forms (run persistence calls it before and
// after every persisted run).
void limpiar_cache_crecer();
// Records the memo holds (tests).
std::size_t entradas_cache_crecer();

// A context on which the chain runs from the memoised base record of
// (empresa_id, fecha_corte): what the later stages' company forms use.
Contexto contexto_cadena_crecer(std::int64_t empresa_id, const FechaCorte& fecha_corte);
// The same at `corte` from a history already in memory (every line of the
// company), with the given configuration: no read of the store and no copy of
// the lines. A cut after the latest VENTA day is refused as the base refuses it.
Contexto contexto_cadena_crecer(const ContextoAnalisis& historia, Fecha corte, const ConfigCrecer& config);

void mostrar_resultados(const RegistroCrecer& resultado);

}  // namespace core::motores::crecer

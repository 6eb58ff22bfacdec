#pragma once
// RECUPERAR, client level: the company's engine lines, the purchase cycle of
// a series of purchase days, the client state at the cut date, the client
// cycle table, the 90-day billing drop and the client run that joins them.
//
// Nothing here writes to the database. Every run works on an analysis
// context (one read of the company's lines and masters) and derives its own
// cut date from the context's lines; within one context a run is computed once
// and shared. The `empresa_id` forms load a context of their own.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "core/motores/comun/contexto_analisis.hpp"
#include "core/plataforma/fechas.hpp"
#include "core/plataforma/tabla.hpp"

namespace core::motores::recuperar {

using core::plataforma::Fecha;
using core::plataforma::Tabla;

// Purchase days a history window must hold before a cycle is computed.
inline constexpr int MIN_COMPRAS_CICLO = 6;
// Purchase days from which a computed cycle has confidence "ALTA".
inline constexpr int COMPRAS_CONFIANZA_ALTA = 6;
// Highest regularity for which a cycle state is predicted (0.5 itself passes).
inline constexpr double REGULARIDAD_MAXIMA = 0.5;
// Length in days of one billing block.
inline constexpr int DIAS_VENTANA = 90;
// Earlier billing blocks that form the usual level.
inline constexpr int PERIODOS_HISTORICOS = 4;

// ---- Purchase cycle ---------------------------------------------------------------

struct CicloInfo {
    std::int64_t compras_ciclo = 0;
    std::string ventana_ciclo;             // "12 MESES", "24 MESES", "HISTÓRICO COMPLETO", "SIN HISTORIAL"
    std::optional<double> ciclo_habitual;  // days
    std::optional<double> regularidad;     // MAD of the gaps / cycle
    std::string confianza_ciclo;           // "ALTA", "PRELIMINAR", "INSUFICIENTE"
};

// Engine lines of the company (columns fecha, cliente_id_orbel, id_cliente_origen,
// razon_social, vendedor, segmento, zona, venta_neta, tratamiento_movimiento,
// estado_cartera_motor). ErrorValor "La empresa no tiene ventas almacenadas."
// when the company has none. Only lines whose client is in the company's
// client master are kept; a missing venta_neta reads as 0.
Tabla cargar_datos(std::int64_t empresa_id = 1);
Tabla cargar_datos(const ContextoAnalisis& ctx);

// Distinct dates in ascending order and the window label: the dates of the
// last 12 calendar months when they are at least MIN_COMPRAS_CICLO, else of
// the last 24, else all of them. Missing dates and repeats are dropped.
std::pair<std::vector<Fecha>, std::string> seleccionar_historial_fechas(std::span<const std::optional<Fecha>> fechas,
                                                                        Fecha fecha_corte);
std::pair<std::vector<Fecha>, std::string> seleccionar_historial_fechas(std::span<const Fecha> fechas,
                                                                        Fecha fecha_corte);

// The purchase cycle of a series of purchase dates (missing, repeats and any
// order allowed) at a cut date.
CicloInfo calcular_ciclo(std::span<const std::optional<Fecha>> fechas, Fecha fecha_corte);
CicloInfo calcular_ciclo(std::span<const Fecha> fechas, Fecha fecha_corte);

struct EstadoCliente {
    std::string estado_cliente;
    std::optional<double> factor_atraso;  // missing for "SIN PATRÓN" and "IRREGULAR"
};

// Client state from the cycle, its regularity and the days without purchase.
EstadoCliente clasificar_estado_cliente(std::optional<double> ciclo, std::optional<double> regularidad,
                                        std::int64_t dias_sin_compra);

// Client cycle table: one row per client with a dated VENTA line, ascending
// cliente_id_orbel, 17 columns.
Tabla analizar_ciclos_clientes(const Tabla& datos, Fecha fecha_corte);

// Whether a client still counts as commercially active: a delay factor below
// 8, or without a factor, 180 days or fewer without purchase.
bool es_cliente_activo(std::optional<double> factor_atraso, std::int64_t dias_sin_compra);
// The same rule on row `fila` of a client cycle table.
bool es_cliente_activo(const Tabla& perfiles, std::size_t fila);

// ---- Billing drop and client run ---------------------------------------------------

struct Periodo {
    Fecha inicio;
    Fecha fin;  // both included
};

struct ResultadoRecuperar {
    Fecha fecha_corte;
    std::int64_t clientes_analizados = 0;
    Tabla resultado_clientes;  // every analysed client, 28 columns
    Tabla recuperar;           // rows of resultado_clientes with aparece_recuperar
};

// The client run: takes as cut the latest line date of any movement kind
// (ErrorValor "No existe una fecha de corte válida." without one), and
// consolidates cycles and billing drops. On a context it is computed once
// (memo "recuperar") and the context's own fecha_corte is not used: the cut
// always comes from the lines (a context from con_corte holds only the lines
// up to its cut). The `empresa_id` form loads a context of its own.
std::shared_ptr<const ResultadoRecuperar> ejecutar_recuperar(const ContextoAnalisis& ctx);
ResultadoRecuperar ejecutar_recuperar(std::int64_t empresa_id = 1);

// PERIODOS_HISTORICOS + 1 blocks of DIAS_VENTANA days ending on the cut, the
// current block first.
std::vector<Periodo> obtener_periodos_90d(Fecha fecha_corte);

// Billing drop table of the active clients: cliente_id_orbel, venta_90d,
// venta_habitual_90d, variacion_venta_pct, brecha_facturacion, nivel_caida.
Tabla analizar_caida_facturacion(const Tabla& datos, const Tabla& perfiles, Fecha fecha_corte);

// The client cycle table joined with the drops, with the alert flags and the
// signal text (28 columns).
Tabla consolidar_recuperar(const Tabla& perfiles, const Tabla& caidas);

// Console report of a client run.
void mostrar_resultados(const ResultadoRecuperar& resultado);

}  // namespace core::motores::recuperar

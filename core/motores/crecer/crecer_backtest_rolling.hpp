#pragma once
// CRECER rolling backtest: the single-cut adoption backtest replayed at cuts
// every few months (month ends kept), only where the whole horizon lies inside
// the history, after an audit of the client segments seen on past sales
// against today's client master. A failing cut is recorded and the run goes
// on; the candidates of all cuts are pooled into global adoption figures.
// The history is read once per run and cut in memory for every replay.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/motores/crecer/crecer_backtest.hpp"

namespace core::motores::crecer_backtest_rolling {

using crecer::FechaCorte;
using crecer_backtest::ResumenAdopcion;
using core::plataforma::Fecha;
using core::plataforma::Tabla;

inline constexpr const char* VERSION_MODULO = "CRECER_BACKTEST_ROLLING_V1";

// Where the runner's progress lines go ("[2/5] Ejecutando corte 2023-02-28...",
// "   ERROR: ..."): the console prints them, an application path passes
// progreso_silencioso().
using Progreso = std::function<void(const std::string&)>;
void progreso_consola(const std::string& linea);
Progreso progreso_silencioso();

// The arguments of the rolling backtest and of the backtests built on it.
// The grow monetisation calls the confidence backtest with
//   {.fecha_inicio = "2022-01-03", .fecha_fin = "2024-06-30",
//    .horizonte_dias = ventana_valor_dias, .paso_meses = 3, .progreso = progreso_silencioso(),
//    .conservar_candidatos_previos = false}.
struct OpcionesBacktest {
    FechaCorte fecha_inicio;  // required (a date or a date text)
    FechaCorte fecha_fin;     // absent: the last cut whose horizon is complete
    std::int64_t horizonte_dias = 90;
    std::int64_t paso_meses = 3;
    bool permitir_diferencias_segmento = false;
    Progreso progreso = progreso_consola;
    // The pooled candidates before the penetration filter are every generated
    // candidate of every cut (millions of rows on a large history); a caller
    // that reads only the adoption figures leaves them out. The per-cut base
    // figures (candidatos_base, adoptados_base, total_base ...) are kept either way.
    bool conservar_candidatos_previos = true;
};

// ---- calendar

// Last day with a VENTA line (movement kind upper-cased and trimmed). ErrorValor
// "No existen movimientos VENTA." without one.
Fecha obtener_fecha_maxima_venta(const Tabla& ventas);
// `meses` calendar months on; a start on its month's last day stays on month ends.
Fecha sumar_meses(Fecha fecha, int meses);
// Cuts from start to end every `paso_meses` months, each from the previous one.
std::vector<Fecha> generar_fechas_corte(const FechaCorte& fecha_inicio, const FechaCorte& fecha_fin,
                                        std::int64_t paso_meses);

struct CortesFactibles {
    std::vector<Fecha> validos;
    Tabla incompletos;  // fecha_corte, fin_requerido, fecha_maxima (no columns when none)
};
CortesFactibles filtrar_cortes_factibles(const std::vector<Fecha>& fechas, Fecha fecha_maxima,
                                         std::int64_t horizonte_dias);

// ---- temporal segment audit

// Sale-time segment column (segmento, grupo_cliente, grupo_cte, grupocte; any case).
std::optional<std::string> encontrar_columna_segmento_ventas(const Tabla& ventas);

struct AuditoriaSegmentos {
    bool auditable = false;
    std::optional<std::string> columna_segmento;
    Tabla resumen;      // fecha_corte, clientes_comparados, diferencias
    Tabla diferencias;  // cliente_id_orbel, _segmento_historico, _segmento_master, diferente, fecha_corte
};
// `ventas` (fecha, tratamiento_movimiento, cliente_id_orbel, the segment column)
// and `clientes` (cliente_id_orbel, segmento) are read, not changed.
AuditoriaSegmentos auditar_segmentos_historicos(const Tabla& ventas, const Tabla& clientes,
                                                const std::vector<Fecha>& fechas_corte);
// ErrorValor "AUDITORÍA TEMPORAL DE SEGMENTOS FALLIDA. ..." when the audit found
// differences that are not allowed.
void aplicar_compuerta_auditoria(const AuditoriaSegmentos& auditoria, bool permitir_diferencias_segmento);

// ---- runner

struct ResumenGlobal : ResumenAdopcion {
    std::int64_t observaciones_candidato = 0;
    std::int64_t pares_cliente_producto_unicos = 0;
};
ResumenGlobal calcular_resumen_global(const Tabla& candidatos);

struct ResultadoRolling {
    std::int64_t empresa_id = 1;
    std::string version = VERSION_MODULO;
    Fecha fecha_inicio;
    Fecha fecha_fin;
    Fecha fecha_maxima;
    Fecha ultimo_corte_factible;
    std::int64_t horizonte_dias = 0;
    std::int64_t paso_meses = 0;
    std::vector<Fecha> fechas_solicitadas;
    std::vector<Fecha> fechas_ejecutadas;
    AuditoriaSegmentos auditoria_segmentos;
    Tabla cortes_incompletos;
    Tabla errores;         // fecha_corte, error (no columns when every cut ran)
    Tabla resumen_cortes;  // one row per cut that ran
    Tabla candidatos;      // pooled, with fecha_corte_backtest
    Tabla candidatos_previos;
    ResumenGlobal resumen_global;
    ResumenGlobal resumen_top1_global;
    std::int64_t total_base = 0;
    std::int64_t adoptados_base = 0;
    double tasa_base_global = 0.0;
    double lift_global = 0.0;
    Tabla soporte_global;
    Tabla evidencia_global;
};

// On a history already in memory (every line of the company).
ResultadoRolling ejecutar_backtest_rolling(const ContextoAnalisis& historia, const OpcionesBacktest& opciones);
// Reads the company's history once.
ResultadoRolling ejecutar_backtest_rolling(std::int64_t empresa_id, const OpcionesBacktest& opciones);

void mostrar_resultados(const ResultadoRolling& resultado);

}  // namespace core::motores::crecer_backtest_rolling

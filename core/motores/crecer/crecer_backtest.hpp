#pragma once
// CRECER single-cut adoption backtest: the cross-sell candidates replayed at a
// past cut on the history up to it, each (client, product) pair marked adopted
// when the client bought the product (a VENTA line) within the following
// horizon of days, with adoption summaries and three comparisons (the
// penetration filter, support groups, evidence medians of adopted and not
// adopted candidates). Nothing is written and nothing kept between calls.
//
//   auto historia = crecer::cargar_contexto_crecer(empresa_id);   // one read
//   auto r = crecer_backtest::ejecutar_crecer_backtest(*historia, std::string("2023-03-31"), 90);
#include <cstdint>
#include <functional>
#include <string>
#include <utility>

#include "core/motores/crecer/crecer_crosssell_calidad.hpp"

namespace core::motores::crecer_backtest {

using crecer::ConfigCrecer;
using crecer::FechaCorte;
using core::plataforma::Fecha;
using core::plataforma::Tabla;

inline constexpr const char* VERSION_MODULO = "CRECER_BACKTEST_ADOPCION_V1";
inline constexpr std::int64_t HORIZONTE_DIAS = 90;

struct ResumenAdopcion {
    std::int64_t candidatos = 0;
    std::int64_t adoptados = 0;
    double tasa_adopcion = 0.0;
    std::int64_t clientes = 0;
    std::int64_t clientes_con_adopcion = 0;
    double tasa_clientes_con_adopcion = 0.0;
    std::int64_t clientes_con_compra_futura = 0;
    std::int64_t candidatos_clientes_con_compra = 0;
    double tasa_adopcion_condicional = 0.0;
};

struct VentanaFutura {
    Tabla ventas_futuras;  // VENTA lines of the window, every column of the lines
    Fecha fecha_corte;
    Fecha fecha_inicio_futuro;
    Fecha fecha_fin_futuro;
    Fecha fecha_maxima;
    std::int64_t horizonte_dias = 0;
};

struct ComparacionPenetracion {
    Tabla tabla;  // grupo, candidatos, adoptados, tasa_adopcion (three rows)
    double lift_penetracion = 0.0;
};

struct ResultadoBacktest {
    std::int64_t empresa_id = 1;
    Fecha fecha_corte;
    Fecha fecha_inicio_futuro;
    Fecha fecha_fin_futuro;
    Fecha fecha_maxima;
    std::int64_t horizonte_dias = 0;
    ConfigCrecer config;
    Tabla ventas_futuras;
    Tabla candidatos_previos;  // before the penetration filter, with the adoption columns
    Tabla candidatos;          // selected, with the quality metrics and the adoption columns
    ResumenAdopcion resumen;
    ResumenAdopcion resumen_top1;
    ComparacionPenetracion comparacion_penetracion;
    Tabla resumen_soporte;
    Tabla comparacion_evidencia;
};

// The window C+1 .. C+H of the history's VENTA lines. ErrorValor for a horizon
// of 0 or less, an absent cut, no VENTA line, or a horizon the data do not cover
// (the six-line "Horizonte futuro incompleto." message).
VentanaFutura preparar_ventas_futuras(const ContextoAnalisis& historia, const FechaCorte& fecha_corte,
                                      std::int64_t horizonte_dias);
VentanaFutura preparar_ventas_futuras(std::int64_t empresa_id, const FechaCorte& fecha_corte,
                                      std::int64_t horizonte_dias);

// ErrorValor "<nombre> contiene N pares cliente-producto duplicados." when a
// (cliente_id_orbel, producto_id_orbel) pair occurs more than once.
void validar_unicidad_candidatos(const Tabla& candidatos, const std::string& nombre);

// cliente_id_orbel, producto_id_orbel, fecha_primera_adopcion, dias_compra_futura,
// cantidad_futura, venta_neta_futura: one row per bought pair.
Tabla resumir_compras_futuras(const Tabla& ventas_futuras);

// A copy of the candidates with the seven adoption columns (an empty table comes
// back as a copy without them).
Tabla evaluar_adopcion(const Tabla& candidatos, const Tabla& ventas_futuras, Fecha fecha_corte);

// Adoption summary of an evaluated table (zeros for an empty one).
ResumenAdopcion calcular_resumen(const Tabla& candidatos);

// ---- comparisons

ComparacionPenetracion comparar_penetracion(const Tabla& candidatos_previos, const Tabla& candidatos_seleccionados);
// "1", "2", "3", "4-5" or "6+".
std::string clasificar(double comparables_producto);
// soporte, candidatos, adoptados, tasa_adopcion: one row per group present.
Tabla resumen_por_soporte(const Tabla& candidatos);
// resultado, candidatos and the medians of the seven evidence measures.
Tabla comparar_evidencia(const Tabla& candidatos);

// ---- the backtest

// The replay at one cut on a history in memory (the company's current grow
// configuration, read once per history).
ResultadoBacktest ejecutar_crecer_backtest(const ContextoAnalisis& historia, const FechaCorte& fecha_corte,
                                           std::int64_t horizonte_dias = HORIZONTE_DIAS);
ResultadoBacktest ejecutar_crecer_backtest(std::int64_t empresa_id, const FechaCorte& fecha_corte,
                                           std::int64_t horizonte_dias = HORIZONTE_DIAS);

void mostrar_resultados(const ResultadoBacktest& resultado);

namespace detalle {
// Hash of a (client, product) pair.
struct HashPar {
    std::size_t operator()(const std::pair<std::int64_t, std::int64_t>& p) const {
        return std::hash<std::int64_t>()(p.first * 1000003 ^ (p.second + 0x9e3779b97f4a7c15LL));
    }
};
// The company's grow configuration, read once per history context.
const ConfigCrecer& config_de(const ContextoAnalisis& historia);
// "," thousands of a whole number.
std::string agrupado(std::int64_t v);
// Value × 100 with `decimales` and "%", right-aligned in `ancho`.
std::string pct(double v, int decimales, std::size_t ancho = 0);
// Value with `decimales`, right-aligned in `ancho`.
std::string dec(double v, int decimales, std::size_t ancho = 0);
// Whole part with "," thousands, right-aligned in `ancho`.
std::string cuenta(double v, std::size_t ancho);
// Text padded on the right to `ancho` code points.
std::string texto(const std::string& v, std::size_t ancho);
// A line of `n` times `c`.
std::string regla(char c, std::size_t n);
// Banner: empty line, rule, title, rule.
void banner(const std::string& titulo, std::size_t ancho);
// Heading: empty line, title, rule of "-".
void encabezado(const std::string& titulo, std::size_t ancho);
// One console line (standard output, UTF-8).
void linea(const std::string& texto = "");
// A table printed whole: header, then every row.
void tabla(const Tabla& t, const std::vector<std::string>& columnas);
// Present values of a numeric column of rows, as reals (entero or real column).
std::vector<double> numeros_presentes(const Tabla& t, const std::string& columna);
// Adoption lines by support group: soporte text(8), candidatos, `a`, adoptados, `b`, rate.
void lineas_soporte_tabla(const Tabla& t, const char* a, const char* b);
}  // namespace detalle

}  // namespace core::motores::crecer_backtest

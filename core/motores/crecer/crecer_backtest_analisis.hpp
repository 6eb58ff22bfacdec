#pragma once
// CRECER backtest analysis: the rolling backtest read in two views, every
// prediction of every cut and the first appearance of each (client, product)
// pair, with the recurrence of pairs across cuts, per-cut stability, and
// adoption by quartile bands of each evidence measure, by support groups and
// by support and similarity together (first appearances only).
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/motores/crecer/crecer_backtest_rolling.hpp"

namespace core::motores::crecer_backtest_analisis {

using crecer_backtest_rolling::OpcionesBacktest;
using crecer_backtest_rolling::ResultadoRolling;
using core::plataforma::Fecha;
using core::plataforma::Tabla;

inline constexpr const char* VERSION_MODULO = "CRECER_BACKTEST_ANALISIS_V1";

// ---- first appearances and views

// One row per (cliente_id_orbel, producto_id_orbel): its earliest cut's row,
// with apariciones_par (rows of the pair) as last column. Sorted by cut,
// client and product. An empty table comes back as a copy.
Tabla construir_primera_aparicion(const Tabla& candidatos);

struct Recurrencia {
    std::int64_t pares_unicos = 0;
    std::int64_t observaciones = 0;
    double apariciones_promedio = 0.0;
    double apariciones_mediana = 0.0;
    double apariciones_p75 = 0.0;
    std::int64_t apariciones_max = 0;
    std::int64_t pares_una_aparicion = 0;
    std::int64_t pares_recurrentes = 0;
};
Recurrencia analizar_recurrencia(const Tabla& candidatos);

struct ResumenVista {
    std::string vista;
    std::int64_t candidatos = 0;
    std::int64_t adoptados = 0;
    double tasa_adopcion = 0.0;
    std::int64_t clientes = 0;
    std::int64_t clientes_con_adopcion = 0;
    double tasa_clientes = 0.0;
    std::int64_t top1_candidatos = 0;
    std::int64_t top1_adoptados = 0;
    double top1_tasa = 0.0;
};
ResumenVista resumir_vista(const Tabla& candidatos, const std::string& nombre);
// The view records as a table (columns in the record's order).
Tabla tabla_vistas(const std::vector<ResumenVista>& vistas);

Tabla analizar_estabilidad_por_corte(const Tabla& candidatos_todos, const Tabla& primera_aparicion);

// ---- evidence bands and support groups

struct Cortes {
    double p25 = 0.0;
    double p50 = 0.0;
    double p75 = 0.0;
};
Cortes calcular_cortes_cuartiles(const Tabla& datos, const std::string& columna);
// "Q1 BAJO", "Q2", "Q3", "Q4 ALTO"; "SIN DATO" for a missing value.
std::string asignar_banda(std::optional<double> valor, const Cortes& cortes);

struct BandaMetrica {
    std::string metrica;
    std::string columna;
    Cortes cortes;
    Tabla tabla;  // banda, candidatos, adoptados, tasa_adopcion, lift_vs_total, minimo, mediana, maximo
};
BandaMetrica analizar_bandas(const Tabla& datos, const std::string& columna, const std::string& nombre_metrica);

// "1-2", "3-5" or "6+" (the backtest's three groups).
std::string clasificar_soporte(double valor);
// The five-group support table of the single-cut backtest.
Tabla analizar_soporte_primera_aparicion(const Tabla& datos);

struct SoporteSimilitud {
    Cortes cortes_similitud;
    Tabla tabla;  // soporte, similitud, candidatos, adoptados, tasa_adopcion, lift_vs_total
};
SoporteSimilitud analizar_soporte_similitud(const Tabla& datos);

// (column, label) of the six evidence measures, in report order.
const std::vector<std::pair<std::string, std::string>>& METRICAS_EVIDENCIA();

// ---- the analysis

struct ResultadoAnalisis {
    std::int64_t empresa_id = 1;
    std::string version = VERSION_MODULO;
    ResultadoRolling rolling;
    Tabla candidatos;
    Tabla primera_aparicion;
    Tabla resumen_vistas;
    Recurrencia recurrencia;
    Tabla estabilidad;
    std::vector<std::pair<std::string, BandaMetrica>> bandas;  // by column, in METRICAS_EVIDENCIA order
    Tabla soporte;
    SoporteSimilitud soporte_similitud;
};

// ErrorValor "La vista de primera aparición contiene pares cliente-producto
// duplicados." when a pair repeats there.
void validar_primera_aparicion(const Tabla& primera_aparicion);

ResultadoAnalisis ejecutar_analisis_backtest(const ContextoAnalisis& historia, const OpcionesBacktest& opciones);
ResultadoAnalisis ejecutar_analisis_backtest(std::int64_t empresa_id, const OpcionesBacktest& opciones);

void mostrar_banda(const BandaMetrica& analisis);
void mostrar_resultados(const ResultadoAnalisis& resultado);

namespace detalle {
// `adoptado` of every row as 0/1 (missing as false).
std::vector<bool> adoptados(const Tabla& t);
// Rows whose fecha_corte_backtest equals `corte`.
std::vector<std::size_t> filas_de_corte(const Tabla& t, Fecha corte);
// Distinct present cut dates of fecha_corte_backtest, ascending.
std::vector<Fecha> cortes_de(const Tabla& t);
// The table with fecha_corte_backtest as dates (a text column is read).
void fechas_de_corte(Tabla& t);
}  // namespace detalle

}  // namespace core::motores::crecer_backtest_analisis

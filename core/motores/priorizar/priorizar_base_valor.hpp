#pragma once
// PRIORIZAR, standard base with grow value: the standard base with each CRECER
// row given the conservative value of its client's main monetised candidate
// as its economic reference (never a forecast, never the expected potential),
// and the base summaries rebuilt on the merged table.
//
//   auto r = ejecutar_priorizar_base_valor(*ctx);   // memo "priorizar_base_valor"
//   r->base, r->fecha_corte   // what the impact step reads
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "core/motores/priorizar/priorizar_base.hpp"
#include "core/motores/priorizar/priorizar_crecer_valor.hpp"

namespace core::motores::priorizar_base_valor {

using core::plataforma::Fecha;
using core::plataforma::Tabla;

inline constexpr const char* VERSION_MODULO = "PRIORIZAR_BASE_VALOR_V1";

// "P25 VALOR 180D COMPRADORES COMPARABLES MISMO SEGMENTO" with the defaults.
std::string tipo_referencia_crecer(double percentil, std::int64_t ventana_dias);
// "P25 DEL VALOR DE LOS PRIMEROS 180 DIAS DE COMPRADORES MADUROS DEL MISMO SEGMENTO + PRODUCTO".
std::string metodo_referencia_crecer(double percentil, std::int64_t ventana_dias);

// The monetisation's client summary under the base's column names
// (`crecer_*`); an empty summary gives the twelve columns without rows.
Tabla preparar_valores_crecer(const Tabla& clientes_valor);

// Row by row: both values read as the same number (159 and 159.0), or both missing.
std::vector<bool> productos_equivalentes(const core::plataforma::Columna& a, const core::plataforma::Columna& b);

// The standard base with the grow value on its CRECER rows; the labels come
// from the configured percentile and window.
Tabla integrar_valores_crecer(const Tabla& base, const Tabla& valores_crecer, const std::string& tipo_referencia,
                              const std::string& metodo);

struct ValidacionBaseValor {
    std::int64_t filas_totales = 0;
    std::int64_t clientes_unicos = 0;
    std::int64_t filas_crecer = 0;
    std::int64_t crecer_con_valor = 0;
    std::int64_t crecer_sin_valor = 0;
    std::int64_t crecer_producto_principal_coincide = 0;
    std::int64_t crecer_producto_principal_no_coincide = 0;
    std::int64_t filas_con_valor = 0;
    std::int64_t filas_sin_valor = 0;
    double valor_total_crecer = 0.0;
    double potencial_esperado_crecer_contexto = 0.0;
};
ValidacionBaseValor construir_validacion(const Tabla& base);

struct ResultadoBaseValor {
    std::int64_t empresa_id = 1;
    std::string version = VERSION_MODULO;
    Fecha fecha_corte;
    Tabla base;
    Tabla resumen_motores;
    Tabla solapamientos;
    Tabla multimotor;
    std::optional<priorizar_base::EstadisticasBase> estadisticas;
    ValidacionBaseValor validacion;
    std::shared_ptr<const priorizar_crecer_valor::ResultadoCrecerValor> crecer_valor;
};

// Raises SinSenalesComerciales (from the base run) before any monetisation.
std::shared_ptr<const ResultadoBaseValor> ejecutar_priorizar_base_valor(const ContextoAnalisis& ctx);
std::shared_ptr<const ResultadoBaseValor> ejecutar_priorizar_base_valor(
    std::int64_t empresa_id = 1, std::optional<Fecha> fecha_corte = std::nullopt);

void mostrar_resultados(const ResultadoBaseValor& resultado);

}  // namespace core::motores::priorizar_base_valor

#pragma once
// VIZAZIZO erosion signal: one row per client whose erosion class is a
// signal, with the dominant document type and the main product behind it,
// an evidence confidence, an action and an explanation. The impact is the
// observed money of the client's negative adjustments.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "core/motores/proteger/proteger_erosion.hpp"

namespace core::motores::proteger {

inline constexpr const char* VERSION_MODULO_EROSION_SENAL = "PROTEGER_EROSION_SENAL_V1";

// Per client with negative adjustments: the document type literal with the
// largest impact (ties to the smallest literal), its impact and lines.
Tabla construir_tipo_dominante(const Tabla& datos, const ColumnasInternas& columnas);
// Per client of the product detail: the product with the largest impact
// (ties to the first row of the detail).
Tabla construir_producto_principal(const Tabla& detalle_producto, const ColumnasInternas& columnas);

// "MEDIA" for an adjustment without current sale, else "ALTA".
std::string calcular_confianza_erosion(bool ajuste_sin_venta_actual);
std::string construir_accion_erosion(const std::string& subtipo_erosion);
std::string construir_explicacion_erosion(const std::string& subtipo_erosion, std::optional<double> ratio_erosion,
                                          double impacto_economico,
                                          const std::optional<std::string>& tipo_ajuste_dominante,
                                          std::optional<double> participacion_tipo_dominante);

// The signalled clients with their 29 columns, most severe class first, then
// the largest impact; a table without columns when there is none.
Tabla construir_senales(const ResultadoErosion& erosion);
// Per (subtipo_erosion, confianza).
Tabla construir_resumen_erosion(const Tabla& senales);
// Per dominant document type, largest impact first.
Tabla construir_resumen_tipo(const Tabla& senales);

struct ResultadoErosionSenal {
    std::int64_t empresa_id = 1;
    std::string version;
    std::shared_ptr<const ResultadoErosion> erosion;  // cut: erosion->ventana.fecha_corte
    Tabla senales;
    Tabla resumen;
    Tabla tipos;
};

std::shared_ptr<const ResultadoErosionSenal> ejecutar_proteger_erosion_senal(const ContextoAnalisis& ctx,
                                                                             const ConfigProteger& config);
std::shared_ptr<const ResultadoErosionSenal> ejecutar_proteger_erosion_senal(
    std::int64_t empresa_id = 1, std::optional<Fecha> fecha_corte = std::nullopt);

// Console report: the signal counts, the summaries by subtype and confidence
// and by dominant document type, and the first 30 signal rows.
void mostrar_resultados(const ResultadoErosionSenal& resultado);

}  // namespace core::motores::proteger

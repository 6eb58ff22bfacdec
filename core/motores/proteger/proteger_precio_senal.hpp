#pragma once
// VIZAZIZO price signal: the client and product pairs whose current price is
// clearly below their peers, with subtype, evidence confidence, recommended
// action, explanation and a reference impact that is never recoverable income.
//
//   auto r = ejecutar_proteger_precio_senal(*ctx, config);
//   r->senales;          // the signal rows
//   r->actual->estado;   // every client and product pair
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "core/motores/proteger/proteger_precio_actual.hpp"

namespace core::motores::proteger {

inline constexpr const char* VERSION_MODULO_PRECIO_SENAL = "PROTEGER_PRECIO_SENAL_V1";

// "ALTA" with sufficient own history and a product+segment reference, "MEDIA"
// with one of them, "BAJA" with neither.
std::string calcular_confianza(bool historial_suficiente, const std::string& fuente_referencia);
// The recommended action of a price class ("" for any other value).
std::string obtener_accion(const std::string& clasificacion);
// The explanation sentence of a signal ("" without a peer ratio or for
// another class).
std::string construir_explicacion(std::optional<double> ratio_actual_peer, const std::string& clasificacion_precio,
                                  std::optional<double> ratio_actual_historial);

// The state rows low against their peers with the nine signal columns
// (motor, senal, subtipo_precio, confianza, accion_recomendada, explicacion,
// impacto_economico_referencia, impacto_es_recuperable, metrica_referencia),
// largest impact first; a table without columns when there is none.
Tabla construir_senales(const Tabla& estado);
// Per (subtipo_precio, confianza): oportunidades, impacto_economico_referencia,
// venta_actual, ratio_peer_mediano, dias_desde_ultima_mediana, clientes_peer_mediana.
Tabla construir_resumen(const Tabla& senales);
// Per confidence "ALTA", "MEDIA", "BAJA" present: oportunidades, impacto,
// ratio_peer_mediano, clientes_peer_mediana.
Tabla resumen_confianza(const Tabla& senales);

struct ResultadoPrecioSenal {
    std::int64_t empresa_id = 1;
    std::string version;
    std::shared_ptr<const ResultadoPrecioActual> actual;  // cut: actual->precio->fecha_corte
    Tabla senales;
    Tabla resumen;
    Tabla confianza;
};

std::shared_ptr<const ResultadoPrecioSenal> ejecutar_proteger_precio_senal(const ContextoAnalisis& ctx,
                                                                           const ConfigProteger& config);
std::shared_ptr<const ResultadoPrecioSenal> ejecutar_proteger_precio_senal(
    std::int64_t empresa_id = 1, std::optional<Fecha> fecha_corte = std::nullopt);

void mostrar_resultados(const ResultadoPrecioSenal& resultado);

}  // namespace core::motores::proteger

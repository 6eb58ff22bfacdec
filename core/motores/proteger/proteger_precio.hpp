#pragma once
// VIZAZIZO price versus peers: the priced sales lines of the reference window
// with their normalised segment, the leave-one-client-out peer reference of
// each line (product and segment, else product), the gap against it, the
// alerts per client and product and the window statistics.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "core/config/config_proteger.hpp"
#include "core/motores/proteger/proteger.hpp"

namespace core::motores::proteger {

using core::config_proteger::ConfigProteger;

inline constexpr const char* VERSION_MODULO_PRECIO = "PROTEGER_PRECIO_PEERS_V2";

// ---- Window and segments -------------------------------------------------------------

// The first candidate that names a column of `datos` (trimmed, case ignored),
// as the table spells it; nullopt when none does.
std::optional<std::string> resolver_columna_opcional(const Tabla& datos, std::span<const std::string> opciones);

// A copy of `datos` with _segmento_precio (the normalised "segmento" text, or
// "SIN SEGMENTO") and _segmento_valido, and the segment column found.
std::pair<Tabla, std::optional<std::string>> preparar_segmento(const Tabla& datos);
// The same on a table the caller no longer needs: its columns are moved, not copied.
std::pair<Tabla, std::optional<std::string>> preparar_segmento(Tabla&& datos);

struct VentanaPrecio {
    Tabla datos;  // base_precio rows of the window with product and client, plus the segment columns
    Fecha fecha_inicio;
    Fecha fecha_corte;
    std::optional<std::string> columna_segmento;
};

// The last `dias_referencia_precio` days up to and including the cut.
VentanaPrecio preparar_ventana_precio(const BasePreparada& base, const ConfigProteger& config);

// ---- Peer references -------------------------------------------------------------------

// One row per product, segment and client of the lines: the median, count,
// distinct clients and distinct dates of the other clients' prices.
Tabla construir_peer_segmento(const Tabla& datos, const ColumnasInternas& columnas);
// The same per product and client, segments ignored.
Tabla construir_peer_producto(const Tabla& datos, const ColumnasInternas& columnas);
// The lines with both peer levels and the chosen reference (precio_referencia,
// fuente_referencia, its counts, referencia_disponible).
Tabla construir_referencias_precio(const Tabla& datos, const ColumnasInternas& columnas, const ConfigProteger& config);

// ---- Gaps, alerts and statistics ----------------------------------------------------

// The lines with ratio_precio_referencia, brecha_precio_pct,
// diferencia_unitaria_referencia, brecha_economica_referencia,
// brecha_precio_revisar and senal_precio.
Tabla calcular_brechas_precio(const Tabla& datos, const ColumnasInternas& columnas, const ConfigProteger& config);
Tabla calcular_brechas_precio(Tabla&& datos, const ColumnasInternas& columnas, const ConfigProteger& config);

// One row per client and product with flagged lines, deepest gaps first; a
// table without columns when no line is flagged.
Tabla consolidar_alertas(const Tabla& datos, const ColumnasInternas& columnas);

struct EstadisticasPrecio {
    std::int64_t filas_ventana = 0;
    std::int64_t clientes_ventana = 0;
    std::int64_t productos_ventana = 0;
    std::int64_t filas_con_referencia = 0;
    std::int64_t filas_sin_referencia = 0;
    std::int64_t referencia_producto_segmento = 0;
    std::int64_t referencia_producto = 0;
    std::int64_t sin_referencia = 0;
    std::optional<double> ratio_p10;
    std::optional<double> ratio_p25;
    std::optional<double> ratio_mediana;
    std::optional<double> ratio_p75;
    std::int64_t lineas_alerta = 0;
    std::int64_t clientes_alerta = 0;
    std::int64_t productos_alerta = 0;
    std::int64_t cliente_producto_alerta = 0;
    double venta_neta_lineas_alerta = 0;
    double brecha_economica_referencia = 0;
    double mediana_clientes_peer_alerta = 0;
    double mediana_dias_peer_alerta = 0;
};

EstadisticasPrecio calcular_estadisticas(const Tabla& datos, const Tabla& alertas, const ColumnasInternas& columnas);

// ---- Price step ------------------------------------------------------------------------

struct ResultadoPrecio {
    std::int64_t empresa_id = 1;
    std::string version;
    ConfigProteger config;
    Fecha fecha_inicio;
    Fecha fecha_corte;
    ColumnasInternas columnas;
    Tabla datos;
    Tabla alertas;
    EstadisticasPrecio estadisticas;
};

// The price step on the context's base with the company's parameters,
// computed once per context and parameters.
std::shared_ptr<const ResultadoPrecio> ejecutar_proteger_precio(const ContextoAnalisis& ctx,
                                                                const ConfigProteger& config);
// Reads the company's parameters (before any sales), loads a context, runs the step.
std::shared_ptr<const ResultadoPrecio> ejecutar_proteger_precio(std::int64_t empresa_id = 1,
                                                                std::optional<Fecha> fecha_corte = std::nullopt);

void mostrar_resultados(const ResultadoPrecio& resultado);

namespace detalle {
// Memo key of a step that depends on the price parameters.
std::string clave_precio(const char* paso, const ConfigProteger& config);
}  // namespace detalle

}  // namespace core::motores::proteger

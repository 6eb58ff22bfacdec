#pragma once
// VIZAZIZO current price: the last operation of every client and product set
// against its peers and against the pair's own earlier prices, classified
// into "EXCEPCION PUNTUAL", "CONDICION HABITUAL BAJA",
// "BRECHA SIN HISTORIAL PROPIO" or "SIN BRECHA ACTUAL", with its summaries.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "core/motores/proteger/proteger_precio.hpp"

namespace core::motores::proteger {

inline constexpr const char* VERSION_MODULO_PRECIO_ACTUAL = "PROTEGER_PRECIO_ACTUAL_V1";

// The prevailing text of a text column over `filas`: missing values dropped
// (empty texts kept, nothing trimmed), the most frequent text, ties to the
// smallest text; "" when nothing is left.
std::string moda_segura(const Tabla& datos, const std::string& columna, std::span<const std::size_t> filas);

// One row per client and product with a dated line (25 columns, ascending
// client then product, missing keys last); a table without columns when none.
Tabla construir_estado_actual(const Tabla& datos, const ColumnasInternas& columnas, Fecha fecha_corte,
                              const ConfigProteger& config);

// One row per price class present, in the order "EXCEPCION PUNTUAL",
// "CONDICION HABITUAL BAJA", "BRECHA SIN HISTORIAL PROPIO", "SIN BRECHA ACTUAL".
Tabla construir_resumen_clasificacion(const Tabla& estado);

// How much own history backs the current gaps (the rows low against peers).
struct HistorialPrecio {
    std::int64_t brechas = 0;
    std::int64_t historial_suficiente = 0;
    std::int64_t historial_insuficiente = 0;
    double mediana_observaciones_historial = 0;
    double mediana_dias_historial = 0;
    double mediana_clientes_peer = 0;
};
// nullopt (the empty record) when no row is low against its peers.
std::optional<HistorialPrecio> construir_resumen_historial(const Tabla& estado);

struct ResultadoPrecioActual {
    std::int64_t empresa_id = 1;
    std::string version;
    std::shared_ptr<const ResultadoPrecio> precio;  // the price step's own record
    Tabla estado;
    Tabla resumen;
    std::optional<HistorialPrecio> historial;
};

std::shared_ptr<const ResultadoPrecioActual> ejecutar_precio_actual(const ContextoAnalisis& ctx,
                                                                    const ConfigProteger& config);
std::shared_ptr<const ResultadoPrecioActual> ejecutar_precio_actual(std::int64_t empresa_id = 1,
                                                                    std::optional<Fecha> fecha_corte = std::nullopt);

// "N/D" for a missing value, else the fraction as a percentage with two
// decimals (0.8534 -> "85.34%").
std::string formato_pct(std::optional<double> valor);

void mostrar_resultados(const ResultadoPrecioActual& resultado);

}  // namespace core::motores::proteger

#pragma once
// RECUPERAR consolidation: one row per client that needs recovery work, with
// its level, one main economic reference, the signals text and an action.
#include <cstdint>
#include <memory>
#include <string_view>
#include <optional>
#include <string>

#include "core/motores/comun/contexto_analisis.hpp"
#include "core/plataforma/fechas.hpp"
#include "core/plataforma/tabla.hpp"

namespace core::motores::recuperar_consolidado {

using core::plataforma::Fecha;
using core::plataforma::Tabla;

struct ResultadoRecuperarConsolidado {
    Fecha fecha_corte;
    std::int64_t clientes_analizados = 0;
    Tabla recuperar;                // one row per retained client
    Tabla detalle_sku_abandonados;  // the product run's tables as delivered
    Tabla detalle_caida_volumen;
};

// What the row rules read of one row of the joined client table. A column the
// table lacks reads as: no value for the texts and amounts, 0 for the counts,
// no for the flags.
struct FilaRecuperar {
    std::optional<std::string> estado_cliente;
    std::optional<std::string> nivel_caida;
    std::optional<std::string> estado_cartera_motor;
    std::optional<double> brecha_facturacion;
    std::optional<double> valor_compra_habitual;
    std::optional<double> valor_sku_abandonados;
    bool alerta_ciclo = false;
    bool alerta_cartera_recuperacion = false;
    bool alerta_sku_abandonado = false;
    std::int64_t sku_abandonados = 0;
    std::int64_t sku_volumen_bajo = 0;
    std::int64_t volumen_critico = 0;
    std::int64_t volumen_fuerte = 0;
};

// Runs the client run and the product run of the company and consolidates
// them. On a context the three runs share one read of the history and one
// client run (memo "recuperar_consolidado"); the `empresa_id` form loads a
// context of its own.
// Start of the memo key of every RECUPERAR step on a context (ContextoAnalisis::soltar).
inline constexpr std::string_view PASOS_RECUPERAR = "recuperar";
std::shared_ptr<const ResultadoRecuperarConsolidado> ejecutar_recuperar_consolidado(const ContextoAnalisis& ctx);
ResultadoRecuperarConsolidado ejecutar_recuperar_consolidado(std::int64_t empresa_id = 1);

// Per client: sku_abandonados, valor_sku_abandonados, principales_sku_abandonados.
Tabla agregar_sku_abandonados(const Tabla& sku_abandonados);
// Per client: sku_volumen_bajo, volumen_critico, volumen_fuerte,
// volumen_significativo, principales_sku_volumen.
Tabla agregar_caida_volumen(const Tabla& caidas_volumen);

// Row rules.
std::string calcular_nivel_recuperar(const FilaRecuperar& fila);
double calcular_brecha_principal(const FilaRecuperar& fila);
std::string construir_senales(const FilaRecuperar& fila);
std::string construir_accion(const FilaRecuperar& fila);

// Row `i` of a joined table as the row rules read it.
FilaRecuperar fila_recuperar(const Tabla& t, std::size_t i);

// Console report of a consolidation.
void mostrar_resultados(const ResultadoRecuperarConsolidado& resultado);

namespace detalle {
// The output table from the client run's table and the product run's two
// tables: summaries joined per client, flags, retained rows, the four derived
// columns and the final order.
Tabla consolidar(const Tabla& resultado_clientes, const Tabla& sku_abandonados, const Tabla& caidas_volumen);
}  // namespace detalle

}  // namespace core::motores::recuperar_consolidado

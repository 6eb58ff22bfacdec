#pragma once
// VIZAZIZO consolidation: the price, margin and erosion signals in one
// detail table with an internal priority (1 to 11, or 99: not the 0-100
// score of the prioritisation), a level and a confidence rank, and one row
// per client with its main problem, its family components and one main
// economic impact. Amounts of different families are never added together.
//
//   auto r = ejecutar_proteger_consolidado(*ctx, config);
//   r->clientes;                        // what the prioritisation reads
//   r->margen.diagnostico_margen.estado;
#include <cstdint>
#include <memory>
#include <string_view>
#include <optional>
#include <string>
#include <tuple>

#include "core/motores/proteger/proteger_erosion_senal.hpp"
#include "core/motores/proteger/proteger_margen_aislado.hpp"
#include "core/motores/proteger/proteger_precio_senal.hpp"

namespace core::motores::proteger {

inline constexpr const char* VERSION_MODULO_CONSOLIDADO = "PROTEGER_CONSOLIDADO_V1";

// ---- Normalisation ---------------------------------------------------------------------

// cliente_id_orbel, producto_id_orbel, producto_contexto, familia, senal,
// subtipo, confianza, tipo_impacto, impacto_economico, impacto_es_observado,
// accion_recomendada, explicacion.
const std::vector<std::string>& COLUMNAS_DETALLE();

// A table with exactly the twelve detail columns and no row.
Tabla detalle_vacio();

Tabla normalizar_precio(const ResultadoPrecioSenal& resultado);
Tabla normalizar_margen(const ResultadoMargenAislado& resultado);
Tabla normalizar_erosion(const ResultadoErosionSenal& resultado);

// The internal priority of a signal (exact texts): negative margin 1, erosion
// 2 to 5, margin deterioration 6 to 8, price 9 to 11, anything else 99.
std::int64_t prioridad_proteger(const std::string& familia, const std::string& senal, const std::string& subtipo);
// "CRITICO", "ALTO" or "MEDIO".
std::string nivel_proteger(const std::string& familia, const std::string& senal, const std::string& subtipo);
// ALTA 3, MEDIA 2, BAJA 1 (trimmed, case ignored), anything else 0.
std::int64_t rank_confianza(const std::optional<std::string>& valor);

// The three families' rows with prioridad_proteger, nivel_proteger and
// _rank_confianza, client by client with the most urgent first; the twelve
// columns alone when there is no signal.
Tabla construir_detalle_unificado(const ResultadoPrecioSenal& precio, const ResultadoMargenAislado& margen,
                                  const ResultadoErosionSenal& erosion);

// ---- Client consolidation --------------------------------------------------------------

struct ComponentesCliente {
    double impacto_precio_referencia = 0;
    double perdida_margen_observada = 0;
    double impacto_margen_referencia = 0;
    double impacto_erosion_observado = 0;
};

// The four family components of the rows `filas` of the detail.
ComponentesCliente calcular_componentes(const Tabla& detalle, std::span<const std::size_t> filas);
// Amount, kind and family of the main impact of a client's rows (its main
// row first).
std::tuple<double, std::string, std::string> obtener_impacto_principal(const Tabla& detalle,
                                                                       std::span<const std::size_t> filas);
// The other "FAMILIA: subtipo" kinds of a client's rows, once each, joined by " | ".
std::string construir_otras_senales(const Tabla& detalle, std::span<const std::size_t> filas);

// One VIZAZIZO row per client (28 columns), by internal priority then main
// impact; a table without columns when the detail is empty.
Tabla consolidar_clientes(const Tabla& detalle);

// ---- Step ------------------------------------------------------------------------------

struct Solapamientos {
    std::int64_t clientes = 0;
    std::int64_t solo_precio = 0;
    std::int64_t solo_margen = 0;
    std::int64_t solo_erosion = 0;
    std::int64_t precio_margen = 0;
    std::int64_t precio_erosion = 0;
    std::int64_t margen_erosion = 0;
    std::int64_t tres_familias = 0;
    std::int64_t una_familia = 0;
    std::int64_t dos_familias = 0;
    std::int64_t tres_familias_total = 0;
};

struct ComponentesGlobales {
    double precio_referencia = 0;
    double margen_observado = 0;
    double margen_referencia = 0;
    double erosion_observada = 0;
    double principal_consolidado = 0;
};

// nullopt (the empty record) for an empty client table.
std::optional<Solapamientos> calcular_solapamientos(const Tabla& clientes);
Tabla construir_resumen_principal(const Tabla& clientes);
std::optional<ComponentesGlobales> componentes_globales(const Tabla& clientes);

struct ResultadoConsolidado {
    std::int64_t empresa_id = 1;
    std::string version;
    std::shared_ptr<const ResultadoPrecioSenal> precio;  // cut: precio->actual->precio->fecha_corte
    ResultadoMargenAislado margen;
    std::shared_ptr<const ResultadoErosionSenal> erosion;
    Tabla detalle_senales;
    Tabla clientes;
    std::optional<Solapamientos> solapamientos;
    Tabla resumen_principal;
    std::optional<ComponentesGlobales> componentes;
};

// Start of the memo key of every VIZAZIZO step on a context (ContextoAnalisis::soltar).
inline constexpr std::string_view PASOS_PROTEGER = "proteger.";

// The three families on one context (margin through the isolated run),
// computed once per context and parameters; every call publishes the margin
// diagnostic to the thread's open capture.
std::shared_ptr<const ResultadoConsolidado> ejecutar_proteger_consolidado(const ContextoAnalisis& ctx,
                                                                          const ConfigProteger& config);
std::shared_ptr<const ResultadoConsolidado> ejecutar_proteger_consolidado(
    std::int64_t empresa_id = 1, std::optional<Fecha> fecha_corte = std::nullopt);

void mostrar_resultados(const ResultadoConsolidado& resultado);

}  // namespace core::motores::proteger

#pragma once
// CRECER, cross-sell candidates: for every eligible client, the products its
// ranked comparables bought inside the activity window and it never bought up
// to the cut, with the comparables that back each one, two consensus shares,
// their similarity and the product's penetration in the client's segment.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/motores/crecer/crecer_calidad.hpp"

namespace core::motores::crecer_crosssell {

using crecer::ConfigCrecer;
using crecer::FechaCorte;
using core::plataforma::Fecha;
using core::plataforma::Tabla;

inline constexpr const char* VERSION_MODULO = "CRECER_CROSSSELL_FECHA_CORTE_V2";

// Client id → its product ids, ascending (a client without rows has no entry).
using MapaPortafolios = std::unordered_map<std::int64_t, std::vector<std::int64_t>>;

struct PortafoliosCrosssell {
    Tabla historico;  // distinct (cliente_id_orbel, producto_id_orbel) up to the cut
    Tabla reciente;   // distinct pairs of the activity window
    MapaPortafolios portafolio_historico;
    MapaPortafolios portafolio_reciente;
};
PortafoliosCrosssell construir_portafolios_crosssell(const crecer::BaseCrecer& base);

// segmento_canonico, producto_id_orbel, compradores_segmento,
// clientes_segmento, penetracion_segmento (usable clients only).
Tabla calcular_penetracion_segmento(const Tabla& clientes, const MapaPortafolios& portafolio_reciente);

struct ProductoMapa {
    std::optional<std::string> sku;
    std::optional<std::string> producto;
};
std::unordered_map<std::int64_t, ProductoMapa> construir_mapa_productos(const crecer::BaseCrecer& base);

struct ClienteMapa {
    std::optional<std::string> cliente;
    std::optional<std::string> segmento_canonico;
    bool elegible_crecer = false;
};
std::unordered_map<std::int64_t, ClienteMapa> construir_mapa_clientes(const Tabla& clientes);

struct ResultadoCandidatos {
    Tabla candidatos_previos;  // columns 1-15, by client, not ranked
    Tabla candidatos;          // reaching the minimum penetration, ranked (ranking_candidato)
};
ResultadoCandidatos generar_candidatos_crosssell(const Tabla& top_calidad, const Tabla& clientes,
                                                 const crecer::BaseCrecer& base, const Tabla& penetracion,
                                                 double penetracion_minima);

struct EstadisticasCrosssell {
    std::int64_t clientes_elegibles = 0;
    std::int64_t candidatos_previos = 0;
    std::int64_t candidatos_filtrados = 0;
    std::int64_t clientes_con_candidatos = 0;
    double mediana_candidatos_cliente = 0.0;
    double consenso_mediana = 0.0;
    double consenso_ponderado_mediana = 0.0;
    double penetracion_mediana = 0.0;
    std::int64_t soporte_1 = 0;
    std::int64_t soporte_2 = 0;
    std::int64_t soporte_3 = 0;
    std::int64_t soporte_4_5 = 0;
    std::int64_t soporte_6_mas = 0;
};
EstadisticasCrosssell calcular_estadisticas(const ResultadoCandidatos& resultado, std::int64_t clientes_elegibles);

struct RegistroCrosssell {
    std::int64_t empresa_id = 1;
    ConfigCrecer config;
    Fecha fecha_corte;
    Fecha fecha_maxima_disponible;
    std::shared_ptr<const Tabla> clientes;
    Tabla penetracion;
    Tabla candidatos_previos;
    Tabla candidatos;
    EstadisticasCrosssell estadisticas;
};

std::shared_ptr<const RegistroCrosssell> ejecutar_crecer_crosssell(const ContextoAnalisis& ctx);
std::shared_ptr<const RegistroCrosssell> ejecutar_crecer_crosssell(std::int64_t empresa_id = 1,
                                                                   const FechaCorte& fecha_corte = std::nullopt);

void mostrar_resultados(const RegistroCrosssell& resultado);

}  // namespace core::motores::crecer_crosssell

#pragma once
// The V3 explanation layer of the sales-team model: every opportunity of the
// latest run gets its family colour, the client's purchase context up to the
// run's cut, seven explanation blocks and its action; at most five open
// opportunities, one per client, become the manager's interventions with a
// decision and its reason. It only reads and returns a new model.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/servicios/equipo/equipo_gerencial.hpp"

namespace core::servicios::equipo_inteligencia_v3 {

using core::plataforma::Registro;
using core::plataforma::Valor;
using equipo_capas::InteligenciaV3;
using equipo_gerencial::ModeloEquipo;

inline constexpr const char* VERSION = "ORBEL_DIRECCION_EXPLICABLE_V3_1";
inline constexpr const char* COLOR_OTRO = "#536170";

// Colour of an engine family ("#536170" for any other).
std::string color_familia(const std::string& familia);

ModeloEquipo preparar_v3(std::int64_t empresa_id, const ModeloEquipo& datos,
                         const std::optional<std::filesystem::path>& db_path = std::nullopt);
ModeloEquipo preparar_v3(equipo_gerencial::LecturaEquipo& lectura, std::int64_t empresa_id, const ModeloEquipo& datos);

// The enriched opportunities (rows and their additions, in input order) and
// the intelligence record.
struct Enriquecidas {
    std::vector<Registro> filas;
    std::vector<equipo_capas::CapaOportunidad> capas;
    InteligenciaV3 inteligencia;
};
Enriquecidas enriquecer_oportunidades(std::int64_t empresa_id, const ModeloEquipo& datos,
                                      const std::optional<std::filesystem::path>& db_path = std::nullopt);
Enriquecidas enriquecer_oportunidades(equipo_gerencial::LecturaEquipo& lectura, std::int64_t empresa_id,
                                      const ModeloEquipo& datos);

namespace detalle {
inline constexpr std::size_t LOTE = 400;
// A real in the general format with six significant digits: 30, 12.5, 1.23457e+06.
std::string _general(double v);
std::string _variacion(double actual, double anterior);
}  // namespace detalle

}  // namespace core::servicios::equipo_inteligencia_v3

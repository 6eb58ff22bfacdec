#pragma once
// The product diagnosis layer of the sales-team model: for every client with
// an opportunity of the latest run, its VENTA sales per product in the two
// 90-day windows ending at the run's cut, the products that fell and rose,
// and short texts and a suggested conversation for each opportunity. It only
// reads, through one read-only connection, and returns a new model.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/servicios/equipo/equipo_gerencial.hpp"

namespace SQLite {
class Database;
}

namespace core::servicios::equipo_diagnostico_v32 {

using equipo_capas::FilaSku;
using equipo_gerencial::ModeloEquipo;
using core::plataforma::Valor;

inline constexpr const char* VERSION = "ORBEL_GERENCIA_DIAGNOSTICO_PRODUCTOS_V3_2";

ModeloEquipo preparar_v32(std::int64_t empresa_id, const ModeloEquipo& datos,
                          const std::optional<std::filesystem::path>& db_path = std::nullopt);
ModeloEquipo preparar_v32(equipo_gerencial::LecturaEquipo& lectura, std::int64_t empresa_id, const ModeloEquipo& datos);

namespace detalle {

inline constexpr std::size_t LOTE_CLIENTES = 350;

std::string _estado_producto(double antes, double ahora);
std::string _frase_periodos(double ant, double hoy);
std::string _recomendacion(const Valor& familia, const std::vector<FilaSku>& bajas, const std::string& motor_accion);
std::string _dinero(const Valor& v);
double _numero(const Valor& v);

// SKU rows per client of the 180 days up to `corte` (ISO); the client ids go
// in batches of `lote`. `consultas` counts the statements run.
std::map<std::int64_t, std::vector<FilaSku>> _filas_sku(SQLite::Database& con, std::int64_t empresa_id,
                                                        const std::vector<std::int64_t>& clientes,
                                                        const std::string& corte, std::size_t lote = LOTE_CLIENTES,
                                                        int* consultas = nullptr);

}  // namespace detalle

}  // namespace core::servicios::equipo_diagnostico_v32

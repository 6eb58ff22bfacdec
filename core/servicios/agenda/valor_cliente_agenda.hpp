#pragma once
// The twelve-month economic context of every client at a cut (paid, adjusted
// sales and profit, months with purchases, lines without cost, bonus lines,
// shares of the company, of each product and category) and the product and
// category of every opportunity of the latest run. Read-only.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/plataforma/valor.hpp"
#include "core/servicios/agenda/historial_agenda.hpp"

namespace SQLite {
class Database;
}

namespace core::servicios::valor_cliente_agenda_v3 {

using core::plataforma::Valor;

inline constexpr const char* VERSION = "TORVANE_VALOR_CLIENTE_AGENDA_V3_1";

struct CuotaProducto {
    std::string producto;
    double venta = 0.0;
    double total_empresa_producto = 0.0;
    std::optional<double> participacion_pct;
};

struct CuotaCategoria {
    double venta = 0.0;
    double total_empresa_categoria = 0.0;
    std::optional<double> participacion_pct;
};

struct EntradaCliente {
    double venta_pagada_12m = 0.0;
    double venta_ajustada_12m = 0.0;
    std::optional<double> costo_ajustado_12m;
    std::optional<double> utilidad_ajustada_12m;
    std::optional<double> participacion_12m_pct;
    std::int64_t meses_compra_12m = 0;
    std::optional<std::string> ultima_compra_pagada;
    std::int64_t lineas_sin_costo_12m = 0;
    std::int64_t lineas_bonificadas_12m = 0;
    std::optional<std::string> periodo_12m;
    std::map<std::int64_t, CuotaProducto> productos;
    std::map<std::string, CuotaCategoria> categorias;
};

struct VinculoOportunidad {
    std::optional<std::int64_t> producto_id_orbel;
    std::optional<std::string> producto;
    std::string categoria;
};

struct ContextoEconomico {
    std::string version = VERSION;
    std::map<std::int64_t, EntradaCliente> clientes;
    std::map<std::int64_t, VinculoOportunidad> oportunidades;
    std::optional<std::string> periodo_12m;
    double total_empresa_12m = 0.0;
    std::vector<std::string> advertencias;
};

// An unreadable cut gives the empty context ("Fecha de corte no valida.")
// without touching the database; missing tables give "Faltan tablas: ...".
ContextoEconomico calcular_contexto_economico(const Valor& empresa_id, const Valor& corte,
                                              const std::optional<std::filesystem::path>& db_path = std::nullopt);
// The same over the company's lines as `historial` gives them (asked for once,
// after the checks above); the masters and the run are read from the store.
ContextoEconomico calcular_contexto_economico(const Valor& empresa_id, const Valor& corte,
                                              const historial_agenda::LecturaHistorial& historial,
                                              const std::optional<std::filesystem::path>& db_path = std::nullopt);

// One sentence about a client's value, or nothing.
std::optional<std::string> presentar_valor_cliente(const EntradaCliente* datos, const Valor& corte);

// The latest day with a VENTA line of the company (the default cut of the
// console reports), or nothing without sales.
std::optional<std::string> ultimo_dia_venta(const Valor& empresa_id);

namespace detalle {
// The line notions the agenda's client services share, over `ventas v`.
inline constexpr const char* SQL_PAGADA =
    "(v.tratamiento_movimiento = 'VENTA' AND COALESCE(v.cantidad, 0) > 0 AND COALESCE(v.venta_neta, 0) > 0)";
inline constexpr const char* SQL_ECONOMICA = "(v.tratamiento_movimiento IN ('VENTA', 'AJUSTE'))";
inline constexpr const char* SQL_SIN_COSTO =
    "(v.tratamiento_movimiento IN ('VENTA', 'AJUSTE') AND v.costo_total IS NULL AND "
    "(ABS(COALESCE(v.venta_neta, 0)) > 0.000001 OR ABS(COALESCE(v.cantidad, 0)) > 0.000001))";
inline constexpr const char* SQL_BONIFICADA =
    "(v.tratamiento_movimiento = 'VENTA' AND COALESCE(v.cantidad, 0) > 0 AND ABS(COALESCE(v.venta_neta, 0)) <= 0.000001)";

// The agenda services' read-only connection: the registry's, or with a path
// that file (ErrorArchivoNoEncontrado "No se encontro la base: " + path),
// 30 s busy timeout and query-only mode.
SQLite::Database conectar(const std::optional<std::filesystem::path>& db_path);
std::optional<std::string> fecha_corte(const Valor& corte);
}  // namespace detalle

}  // namespace core::servicios::valor_cliente_agenda_v3

#pragma once
// The economic evidence of one client at a cut: its last twelve months of
// sales lines grouped per day, document, product, movement and commercial
// class; recency; 90 days against the 90 before; twelve-month totals; and the
// paid sales sold below cost in the last 90 days. Read-only.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/plataforma/valor.hpp"
#include "core/servicios/reglas/costo_agrupado.hpp"

namespace core::servicios::evidencia_agenda_v3 {

using core::plataforma::Valor;

inline constexpr const char* VERSION = "TORVANE_EVIDENCIA_AGENDA_V6_9_MIXTAS";
inline constexpr const char* ADVERTENCIA =
    "Los registros con unidades e importe cero no son ventas pagadas. La utilidad solo se muestra cuando existe "
    "costo en todas las lineas agrupadas.";
static_assert(std::string_view(ADVERTENCIA).ends_with(costo_agrupado::MOTIVO));

struct LineaAgrupada {
    std::string fecha;
    std::string documento;
    std::int64_t producto_id_orbel = 0;
    std::string sku;
    std::string producto;
    std::string categoria;
    std::string movimiento;
    double cantidad = 0.0;
    double importe = 0.0;
    std::optional<double> costo;  // none where its lines lack their cost (costo_agrupado)
    std::int64_t lineas_sin_costo = 0;
    std::int64_t lineas_con_costo = 0;
    std::int64_t lineas_bonificadas = 0;
    std::string clasificacion_comercial;
    std::optional<double> utilidad;  // none where its lines lack their cost
    bool es_venta_pagada = false;
};

struct LineaPerdida {
    std::string fecha;
    std::string documento;
    std::int64_t producto_id_orbel = 0;
    std::string sku;
    std::string producto;
    double cantidad = 0.0;
    double importe = 0.0;
    double costo = 0.0;
    double utilidad = 0.0;
    std::optional<double> margen_pct;
};

struct Recencia {
    std::optional<std::string> ultima_compra_pagada;
    std::optional<std::int64_t> dias_desde_ultima_compra;
};

struct Comparacion90d {
    std::string periodo_anterior;
    std::string periodo_reciente;
    double venta_anterior = 0.0;
    double venta_reciente = 0.0;
    double cambio_absoluto = 0.0;
    std::optional<double> cambio_pct;
};

struct Resumen {
    std::int64_t registros = 0;
    double venta_pagada = 0.0;
    double importe_ajustado = 0.0;
    std::optional<double> costo_observado;  // none where the twelve months' lines lack their cost
    std::int64_t lineas_sin_costo = 0;
    std::int64_t lineas_con_costo = 0;
    // The reason of a missing cost ("" with one): costo_agrupado's words.
    std::string razon_costo() const { return costo_agrupado::CostoLineas{lineas_con_costo, lineas_sin_costo}.razon(); }
    std::int64_t lineas_bonificadas = 0;
};

struct MargenNegativo90d {
    std::string inicio;
    std::string fin;
    std::vector<LineaPerdida> filas;
    std::int64_t facturas_afectadas = 0;
    std::int64_t productos_afectados = 0;
    double venta = 0.0;
    double costo = 0.0;
    double utilidad = 0.0;
    bool bonificaciones_excluidas = false;
};

struct EvidenciaCliente {
    std::string version = VERSION;
    std::int64_t empresa_id = 0;
    std::int64_t cliente_id_orbel = 0;
    std::string inicio;
    std::string fin;
    std::vector<LineaAgrupada> filas;
    bool truncado = false;
    std::int64_t limite = 300;
    Recencia recencia;
    Comparacion90d comparacion_90d;
    Resumen resumen;
    MargenNegativo90d margen_negativo_90d;
    std::string advertencia = ADVERTENCIA;
};

// ErrorValor "La fecha de corte no es valida." for an unreadable cut, before
// the database is touched; `limite` is clamped to 1..1000.
EvidenciaCliente cargar_evidencia_cliente(const Valor& empresa_id, const Valor& cliente_id_orbel,
                                          const Valor& corte = {},
                                          const std::optional<std::filesystem::path>& db_path = std::nullopt,
                                          const Valor& limite = Valor{std::int64_t{300}});

}  // namespace core::servicios::evidencia_agenda_v3

/*
 * Decides from two line counts whether a group's profit, cost or margin may be shown, and words
 * the reason when it may not. Figures and texts all go through `cobertura`, so a withheld figure
 * always has a reason to go with it.
 */
#include "core/servicios/reglas/costo_agrupado.hpp"

#include "core/plataforma/cantidades.hpp"

namespace core::servicios::costo_agrupado {

Cobertura CostoLineas::cobertura() const {
    if (sin_costo == 0) return con_costo == 0 ? Cobertura::sin_lineas : Cobertura::completa;
    return con_costo == 0 ? Cobertura::ninguna : Cobertura::parcial;
}

std::optional<double> CostoLineas::publicar(double valor) const {
    if (!completo()) return std::nullopt;
    return valor;
}

std::optional<double> CostoLineas::margen_pct(double utilidad, double venta) const {
    // Zero sales would divide by zero, even with full cost; a profit of 25 on sales of 200 gives
    // 12.5.
    if (!completo() || venta == 0.0) return std::nullopt;
    return utilidad / venta * 100.0;
}

std::string CostoLineas::razon() const {
    switch (cobertura()) {
        case Cobertura::completa: return {};
        case Cobertura::sin_lineas: return RAZON_SIN_VENTAS;
        case Cobertura::ninguna: return RAZON_SIN_COSTO;
        case Cobertura::parcial: return core::plataforma::cantidad(sin_costo, "línea", "líneas") + " sin costo";
    }
    return {};
}

std::string CostoLineas::aviso() const {
    switch (cobertura()) {
        case Cobertura::completa:
        case Cobertura::sin_lineas: return {};
        case Cobertura::ninguna: return AVISO_SIN_COSTO;
        case Cobertura::parcial: return AVISO_PARCIAL;
    }
    return {};
}

std::string sql_con_costo(const std::string& alias) { return "(" + alias + ".costo_total IS NOT NULL)"; }

// Matches `contar`: a null amount is taken as 0, so a line with neither cost nor amount falls in
// neither count.
std::string sql_sin_costo(const std::string& alias) {
    return "(" + alias + ".costo_total IS NULL AND COALESCE(" + alias + ".venta_neta, 0) <> 0)";
}

}  // namespace core::servicios::costo_agrupado

#pragma once
// Whether the lines grouped under a figure carry their cost. A profit, a
// margin or an observed cost stands only where at least one line of the group
// carries its cost and no line with an amount lacks it: a group whose lines
// hold no cost (a file exported without a cost column) has no profit, never
// its sales as profit nor a cost of $0. Every reader of a profit, a margin or
// an observed cost asks this rule (seller, client and company rows, RESUMEN,
// PANORAMA, AGENDA and the client's evidence), and words its reason from here.
#include <cstdint>
#include <optional>
#include <string>

namespace core::servicios::costo_agrupado {

// The evidence's own sentence: why a profit is not shown.
inline constexpr const char* MOTIVO = "La utilidad solo se muestra cuando existe costo en todas las lineas agrupadas.";
// The notices of a period: some lines lack their cost, or none carries one.
inline constexpr const char* AVISO_PARCIAL =
    "Rentabilidad parcial: faltan costos en algunas operaciones. No se presenta un margen general sin respaldo.";
inline constexpr const char* AVISO_SIN_COSTO =
    "Rentabilidad no disponible: las ventas cargadas no traen costo. No se presenta utilidad ni margen.";
// Short reasons beside a "—".
inline constexpr const char* RAZON_SIN_COSTO = "las ventas no traen costo";
inline constexpr const char* RAZON_SIN_VENTAS = "sin ventas";

// What the lines of a group say of their cost.
enum class Cobertura {
    sin_lineas,  // no line with an amount nor a cost: nothing to draw from
    completa,    // some line carries its cost and none with an amount lacks it
    parcial,     // some lines carry their cost, some with an amount lack it
    ninguna,     // lines with an amount, none carrying its cost
};

// The counts of a group's lines that decide it.
struct CostoLineas {
    std::int64_t con_costo = 0;  // lines carrying their cost
    std::int64_t sin_costo = 0;  // lines with a non-zero amount and no cost

    // One line: its cost is present or not; its net amount (0 when missing).
    void contar(bool costo_presente, double venta_neta) {
        if (costo_presente) ++con_costo;
        else if (venta_neta != 0.0) ++sin_costo;
    }
    CostoLineas& operator+=(const CostoLineas& o) {
        con_costo += o.con_costo;
        sin_costo += o.sin_costo;
        return *this;
    }

    Cobertura cobertura() const;
    bool completo() const { return cobertura() == Cobertura::completa; }
    // `valor` (a profit, a cost) where the group has its cost, else none.
    std::optional<double> publicar(double valor) const;
    // The profit over the sales, in percent, where the group has its cost and some sale.
    std::optional<double> margen_pct(double utilidad, double venta) const;
    // Why the figure is "—" ("" where the group has its cost): "las ventas no
    // traen costo", "3 líneas sin costo" or "sin ventas".
    std::string razon() const;
    // The period's notice ("" where the group has its cost or no line).
    std::string aviso() const;
};

// The counts as SQL expressions over a sales row aliased `alias`, to sum in a
// grouped query: "SUM(CASE WHEN <expr> THEN 1 ELSE 0 END)".
std::string sql_con_costo(const std::string& alias);
std::string sql_sin_costo(const std::string& alias);

}  // namespace core::servicios::costo_agrupado

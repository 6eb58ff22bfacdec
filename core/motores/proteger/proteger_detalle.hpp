#pragma once
// Helpers shared by the VIZAZIZO modules: threshold comparison of computed
// ratios, medians and quantiles of plain vectors, the report rules and the
// column-building shorthands.
#include <array>
#include <compare>
#include <cmath>
#include <mutex>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "core/plataforma/tabla.hpp"
#include "core/plataforma/texto.hpp"

namespace core::motores::proteger::detalle {

// The working sets of a base, copied on first use.
struct ConjuntosBase {
    std::array<std::once_flag, 3> hecho;
    std::array<core::plataforma::Tabla, 3> tablas;
};

inline constexpr double NA = std::numeric_limits<double>::quiet_NaN();

// Computed ratios and differences meet their thresholds within this margin:
// 5.184 / 6.48 is 0.7999999999999999 and sits at 0.80.
inline constexpr double TOLERANCIA_UMBRAL = 1e-9;

// `valor` strictly below `umbral`, a value within the tolerance counting as
// at the threshold. A NaN is never below.
inline bool bajo_umbral(double valor, double umbral) { return valor < umbral - TOLERANCIA_UMBRAL; }

// Median of the values (mean of the two middle ones for an even count);
// nullopt when there is none. Reorders `v`.
inline std::optional<double> mediana(std::vector<double>& v) {
    if (v.empty()) return std::nullopt;
    return core::plataforma::mediana_de(v);
}

// Linear quantile at position (n-1)q of the values, as the table layer's
// quantile aggregate computes it; nullopt when there is none.
std::optional<double> cuantil(const std::vector<double>& v, double q);

// A real column from values where NaN means missing.
inline core::plataforma::Columna reales(std::vector<double> v) { return core::plataforma::Columna(std::move(v)); }

// A line of `n` copies of `c`.
inline std::string regla(std::size_t n, char c = '=') { return std::string(n, c); }

// A report section title between two rule lines, after a blank line.
inline std::string seccion(const std::string& regla, const std::string& titulo) {
    return "\n" + regla + "\n" + titulo + "\n" + regla + "\n";
}

// Sum and median of the present values of a numeric column over the rows of
// a mask (the median is nullopt when there is none).
double suma_columna(const core::plataforma::Tabla& t, const std::string& columna, const core::plataforma::Mascara& m);
std::optional<double> mediana_columna(const core::plataforma::Tabla& t, const std::string& columna,
                                      const core::plataforma::Mascara& m);

// A text padded with blanks to `ancho` columns, on the right or on the left.
using core::plataforma::derecha;
using core::plataforma::izquierda;

// An id key that may be missing; missing sorts after every value.
struct Id {
    bool nulo = true;
    std::int64_t v = 0;
    template <class V>
    static Id de(const V& vista, std::size_t i) {
        return vista.valido(i) ? Id{false, vista[i]} : Id{};
    }
    std::optional<std::int64_t> opcional() const { return nulo ? std::nullopt : std::optional<std::int64_t>(v); }
    auto operator<=>(const Id&) const = default;
};

// The program's money: "$" and the amount with thousands separators and two
// decimals, "-$" below zero.
std::string dinero_informe(double v);

// Writes a report to the standard output.
void escribir(const std::string& texto);

}  // namespace core::motores::proteger::detalle

#pragma once
// Small numeric and console helpers shared by the grow stages.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/plataforma/tabla.hpp"
#include "core/plataforma/texto.hpp"

namespace core::motores::crecer_detalle {

// q-quantile with linear interpolation at q·(n−1) of the values (reordered);
// 0.0 for no values.
inline double cuantil(std::vector<double>& v, double q) {
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    const double h = static_cast<double>(v.size() - 1) * q;
    const auto i = static_cast<std::size_t>(std::floor(h));
    if (i + 1 >= v.size()) return v.back();
    return v[i] + (h - static_cast<double>(i)) * (v[i + 1] - v[i]);
}
inline double cuantil(std::vector<double>&& v, double q) { return cuantil(v, q); }

inline double media(const std::vector<double>& v) {
    if (v.empty()) return 0.0;
    core::plataforma::SumaCompensada s;
    for (double x : v) s.sumar(x);
    return s.total() / static_cast<double>(v.size());
}

// Present values of a numeric column (entero or real) as reals.
inline std::vector<double> valores(const core::plataforma::Tabla& t, const std::string& columna) {
    std::vector<double> r;
    const auto& c = t.columna(columna);
    r.reserve(c.size());
    if (c.tipo() == core::plataforma::TipoColumna::entero) {
        const auto v = t.enteros(columna);
        for (std::size_t i = 0; i < v.size(); ++i)
            if (v.valido(i)) r.push_back(static_cast<double>(v[i]));
    } else {
        const auto v = t.reales(columna);
        for (std::size_t i = 0; i < v.size(); ++i)
            if (v.valido(i)) r.push_back(v[i]);
    }
    return r;
}

// Every cell of a numeric column as a real (missing stays missing); any
// other column type is read through the value conversion.
std::vector<std::optional<double>> numeros(const core::plataforma::Tabla& t, const std::string& columna);

// A text column of `n` rows all holding `texto`: one dictionary entry and a
// code per row, the same column as one built from `n` copies of the text.
inline core::plataforma::Columna textos_iguales(std::size_t n, std::string_view texto) {
    core::plataforma::Columna c(core::plataforma::TipoColumna::texto, n);
    if (n == 0) return c;
    core::plataforma::Textos& t = c.textos_mut();
    std::fill(t.codigos.begin(), t.codigos.end(), t.propio().codigo(texto));
    c.validez_mut().assign(n, 1);
    return c;
}

// A rule of `n` times `c`.
inline std::string linea(char c, std::size_t n) { return std::string(n, c); }

// Console banner of a stage report: rule, title, rule, module version,
// company, cut date and latest available date.
void imprimir_cabecera(const std::string& titulo, std::size_t ancho, const char* version, std::int64_t empresa_id,
                       core::plataforma::Fecha fecha_corte, core::plataforma::Fecha fecha_maxima);

// Best comparables by shared products: 0, 1, 2, 3-4, 5-9, 10 or more.
struct ConteoSoporte {
    std::int64_t s0 = 0, s1 = 0, s2 = 0, s3_4 = 0, s5_9 = 0, s10_mas = 0;
};
inline ConteoSoporte contar_soporte(const std::vector<double>& compartidos) {
    ConteoSoporte c;
    for (double x : compartidos) {
        if (x == 0) ++c.s0;
        else if (x == 1) ++c.s1;
        else if (x == 2) ++c.s2;
        else if (x <= 4) ++c.s3_4;
        else if (x <= 9) ++c.s5_9;
        else ++c.s10_mas;
    }
    return c;
}

// The six support counts into a statistics record with soporte_0 ... soporte_10_mas.
template <class Estadisticas>
void asignar_soporte(Estadisticas& e, const std::vector<double>& compartidos) {
    const ConteoSoporte c = contar_soporte(compartidos);
    e.soporte_0 = c.s0;
    e.soporte_1 = c.s1;
    e.soporte_2 = c.s2;
    e.soporte_3_4 = c.s3_4;
    e.soporte_5_9 = c.s5_9;
    e.soporte_10_mas = c.s10_mas;
}

// The four leading keys of a stage record, copied from the record below it.
template <class Registro, class Origen>
void copiar_cabecera(Registro& r, std::int64_t empresa_id, const Origen& origen) {
    r.empresa_id = empresa_id;
    r.config = origen.config;
    r.fecha_corte = origen.fecha_corte;
    r.fecha_maxima_disponible = origen.fecha_maxima_disponible;
}

// Text left-aligned / right-aligned in `ancho` columns.
using core::plataforma::derecha;
using core::plataforma::izquierda;

}  // namespace core::motores::crecer_detalle

/*
 * Reads cells and works out summary figures over chosen rows of a table. Row indices come from
 * filas_iguales or todas and go as `filas` into distintos and cifras, so they must belong to the
 * same table. Nothing is kept between calls.
 */
#include "core/motores/priorizar_componentes.hpp"

#include <algorithm>
#include <numeric>
#include <set>

#include "core/plataforma/formato.hpp"

namespace core::motores::priorizar_componentes {

using core::plataforma::Columna;

Valor celda(const Tabla& t, const std::string& columna, std::size_t i) {
    if (!t.tiene_columna(columna)) return Valor{};
    return t.columna(columna).valor(i);
}

std::string texto_de(const Valor& v) {
    if (core::plataforma::es_nulo(v)) return "";
    return core::plataforma::texto_valor(v);
}

// Values are compared by their text form, so two present values that print alike count as one.
std::int64_t distintos(const Tabla& t, const std::string& columna, std::span<const std::size_t> filas) {
    const Columna& c = t.columna(columna);
    std::set<std::string> vistos;
    for (std::size_t i : filas)
        if (c.valido(i)) vistos.insert(core::plataforma::texto_valor(c.valor(i)));
    return static_cast<std::int64_t>(vistos.size());
}

// A missing cell does not match, even when `valor` is the empty text.
std::vector<std::size_t> filas_iguales(const Tabla& t, const std::string& columna, const std::string& valor) {
    const auto v = t.textos(columna);
    std::vector<std::size_t> r;
    for (std::size_t i = 0; i < v.size(); ++i)
        if (v.valido(i) && v[i] == valor) r.push_back(i);
    return r;
}

Cifras cifras(const Tabla& t, const std::string& columna, std::span<const std::size_t> filas) {
    const Columna& c = t.columna(columna);
    std::vector<double> v;
    // `*x == *x` is false only for NaN, which is dropped like a missing value: 2, NaN and 4 give a
    // mean of 3.
    for (std::size_t i : filas)
        if (auto x = core::plataforma::real_desde_valor(c.valor(i)); x && *x == *x) v.push_back(*x);
    // Returning here also keeps the mean from dividing by zero.
    if (v.empty()) return {};
    core::plataforma::SumaCompensada suma;
    for (double x : v) suma.sumar(x);
    Cifras r;
    r.media = suma.total() / static_cast<double>(v.size());
    r.minimo = *std::min_element(v.begin(), v.end());
    r.maximo = *std::max_element(v.begin(), v.end());
    r.mediana = core::plataforma::mediana_de(v);
    return r;
}

std::vector<std::size_t> todas(const Tabla& t) {
    std::vector<std::size_t> r(t.filas());
    std::iota(r.begin(), r.end(), std::size_t{0});
    return r;
}

Columna columna_real(const std::vector<std::optional<double>>& v) { return Columna(v); }

}  // namespace core::motores::priorizar_componentes

/*
 * Helpers for reading table cells, computing figures over chosen rows, ordering, and turning
 * results into text or columns. Most of the calculations take a list of row indices instead of a
 * filtered copy, so one table serves many groups: grupos_por_cliente or todas supplies the
 * indices, and cifras, cuantil or distintos reduce them. ResumenGrupos and ColumnasCifras gather
 * one entry per call in parallel vectors, which are written out as columns once the groups are
 * done. Missing and NaN values are left out of the numeric figures.
 */
#include "core/motores/priorizar/priorizar_componentes.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <set>

#include "core/motores/recuperar/recuperar_detalle.hpp"
#include "core/plataforma/formato.hpp"
#include "core/plataforma/json.hpp"

namespace core::motores::priorizar_componentes {

using core::plataforma::Columna;

// An absent column reads as a null cell, so numero can ask for optional columns without checking
// first.
Valor celda(const Tabla& t, const std::string& columna, std::size_t i) {
    if (!t.tiene_columna(columna)) return Valor{};
    return t.columna(columna).valor(i);
}

// A null and an empty text both come out as "", so the result cannot tell them apart.
std::string texto_de(const Valor& v) {
    if (core::plataforma::es_nulo(v)) return "";
    return core::plataforma::texto_valor(v);
}

// Values are told apart by their text and nulls are not counted; a group with only nulls gives 0.
std::int64_t distintos(const Tabla& t, const std::string& columna, std::span<const std::size_t> filas) {
    const Columna& c = t.columna(columna);
    std::set<std::string> vistos;
    for (std::size_t i : filas)
        if (c.valido(i)) vistos.insert(core::plataforma::texto_valor(c.valor(i)));
    return static_cast<std::int64_t>(vistos.size());
}

// A null cell never matches, not even when the text sought is empty. Indices come back in table
// order.
std::vector<std::size_t> filas_iguales(const Tabla& t, const std::string& columna, const std::string& valor) {
    const auto v = t.textos(columna);
    std::vector<std::size_t> r;
    for (std::size_t i = 0; i < v.size(); ++i)
        if (v.valido(i) && v[i] == valor) r.push_back(i);
    return r;
}

// The mean divides by the values actually read, not by the number of rows: 10, 20, 60 and a null
// give mean 30, median 20, minimum 10 and maximum 60. The self-comparison drops NaN, which would
// spoil the sum and the ordering.
Cifras cifras(const Tabla& t, const std::string& columna, std::span<const std::size_t> filas) {
    const Columna& c = t.columna(columna);
    std::vector<double> v;
    for (std::size_t i : filas)
        if (auto x = core::plataforma::real_desde_valor(c.valor(i)); x && *x == *x) v.push_back(*x);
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

// Interpolates linearly between the two nearest sorted values; q must lie between 0 and 1. For 10,
// 20, 40, 80 and q = 0.25 the position is 0.75, so the result is 10 + 0.75 * (20 - 10) = 17.5.
std::optional<double> cuantil(const Tabla& t, const std::string& columna, std::span<const std::size_t> filas,
                              double q) {
    const Columna& c = t.columna(columna);
    std::vector<double> v;
    for (std::size_t i : filas)
        if (auto x = core::plataforma::real_desde_valor(c.valor(i)); x && *x == *x) v.push_back(*x);
    if (v.empty()) return std::nullopt;
    std::sort(v.begin(), v.end());
    const double pos = q * static_cast<double>(v.size() - 1);
    const auto bajo = static_cast<std::size_t>(std::floor(pos));
    // At q = 1 the lower index is already the last one, and the cap keeps the upper index inside
    // the vector.
    const std::size_t alto = std::min(bajo + 1, v.size() - 1);
    const double frac = pos - static_cast<double>(bajo);
    // An exact position returns the value itself; with an infinite neighbour, multiplying by a
    // zero fraction would give NaN.
    return frac == 0.0 ? v[bajo] : v[bajo] + frac * (v[alto] - v[bajo]);
}

std::string texto_registro(const nlohmann::ordered_json& registro, const std::string& sangria) {
    std::string s;
    for (auto it = registro.begin(); it != registro.end(); ++it)
        s += sangria + it.key() + ": " + core::plataforma::texto_legible_json(*it) + "\n";
    return s;
}

// An absent number becomes an explicit JSON null, so the key stays in the record.
nlohmann::ordered_json json_de(const std::optional<double>& v) {
    return v ? nlohmann::ordered_json(*v) : nlohmann::ordered_json(nullptr);
}

std::string texto_tabla(const Tabla& t, const std::vector<std::string>& columnas, std::size_t filas) {
    std::vector<std::string> presentes;
    for (const auto& c : columnas)
        if (t.tiene_columna(c)) presentes.push_back(c);
    // Depends on the columns, not the rows: the text appears when none of the requested columns
    // exists.
    if (presentes.empty()) return "(sin filas)\n";
    return core::motores::recuperar::detalle::texto_tabla(t, presentes, filas);
}

std::string texto_tabla(const Tabla& t) { return texto_tabla(t, t.nombres(), t.filas()); }

Tabla primeras(const Tabla& t, const std::vector<core::plataforma::ClaveOrden>& claves, std::size_t n) {
    auto orden = t.orden(claves);
    // The cap matters because resizing upwards would fill with zeros and repeat row 0.
    orden.resize(std::min(n, orden.size()));
    return t.tomar(orden);
}

// Sorting first puts equal ids side by side, so one comparison with the previous id finds the
// group limits. Ids 7, 3, 7 give a group with row 1 and then one with rows 0 and 2.
std::vector<std::vector<std::size_t>> grupos_por_cliente(const Tabla& t) {
    const auto orden = t.orden({core::plataforma::asc("cliente_id_orbel")});
    const Columna& c = t.columna("cliente_id_orbel");
    std::vector<std::vector<std::size_t>> grupos;
    Valor previo;
    bool hay = false;
    for (std::size_t i : orden) {
        const Valor v = c.valor(i);
        // hay forces a group for the first row even if its id equals the default Valor in previo;
        // without it, back() could be called on an empty list.
        if (!hay || v != previo) grupos.emplace_back();
        grupos.back().push_back(i);
        previo = v;
        hay = true;
    }
    return grupos;
}

std::optional<double> numero(const Tabla& t, const std::string& columna, std::size_t i) {
    const auto x = core::plataforma::real_desde_valor(celda(t, columna, i));
    if (!x || *x != *x) return std::nullopt;
    return x;
}

// Keys are compared as numbers, and rows without one go last in either direction. Rows 4, 9, 2
// with values 5, null, 8 sorted descending become 2, 4, 9. Full ties keep their incoming order.
void ordenar_filas(const Tabla& t, std::vector<std::size_t>& filas,
                   const std::vector<core::plataforma::ClaveOrden>& claves) {
    // Keys are read once, up front, and indexed by position in filas, not by table row; the sort
    // therefore moves positions, which are mapped back to rows at the end.
    std::vector<std::vector<std::optional<double>>> valores(claves.size());
    for (std::size_t j = 0; j < claves.size(); ++j)
        for (std::size_t i : filas) valores[j].push_back(numero(t, claves[j].columna, i));
    std::vector<std::size_t> k(filas.size());
    std::iota(k.begin(), k.end(), std::size_t{0});
    std::stable_sort(k.begin(), k.end(), [&](std::size_t a, std::size_t b) {
        for (std::size_t j = 0; j < claves.size(); ++j) {
            const auto& x = valores[j][a];
            const auto& y = valores[j][b];
            if (x.has_value() != y.has_value()) return x.has_value();
            // Equal values, or both missing, pass the decision to the next key. NaN never gets
            // here because numero turns it into missing, which keeps the ordering consistent.
            if (!x || *x == *y) continue;
            return claves[j].descendente ? *x > *y : *x < *y;
        }
        return false;
    });
    std::vector<std::size_t> r(filas.size());
    for (std::size_t p = 0; p < k.size(); ++p) r[p] = filas[k[p]];
    filas = std::move(r);
}

core::plataforma::Agregado contar_verdaderos(const Tabla& t, const std::string& columna, const std::string& salida) {
    // The reducer keeps this pointer, so the table and its column must outlive the returned
    // Agregado. Nulls and non-boolean cells don't count, and a group without true values gives 0,
    // not null.
    const Columna* c = &t.columna(columna);
    return core::plataforma::reductor<std::int64_t>(salida, [c](std::span<const std::size_t> filas) {
        std::int64_t n = 0;
        for (std::size_t i : filas) {
            const Valor v = c->valor(i);
            if (const bool* b = std::get_if<bool>(&v); b && *b) ++n;
        }
        return std::optional<std::int64_t>(n);
    });
}

// medianas_v_ is sized from the member medianas_, which must therefore be declared before it:
// members are initialised in declaration order.
ResumenGrupos::ResumenGrupos(const Tabla& base, std::string factor, std::string puntos,
                             std::vector<std::string> medianas)
    : base_(base),
      factor_(std::move(factor)),
      puntos_(std::move(puntos)),
      medianas_(std::move(medianas)),
      medianas_v_(medianas_.size()) {}

// The group must not be empty, and its rows should share factor and points, since both are taken
// from the first row. Call order becomes row order in the summary.
void ResumenGrupos::anexar(std::span<const std::size_t> grupo) {
    filas_.push_back(static_cast<std::int64_t>(grupo.size()));
    clientes_.push_back(distintos(base_, "cliente_id_orbel", grupo));
    factor_v_.push_back(base_.reales(factor_).opcional(grupo.front()));
    puntos_v_.push_back(base_.reales(puntos_).opcional(grupo.front()));
    for (std::size_t k = 0; k < medianas_.size(); ++k)
        medianas_v_[k].push_back(cifras(base_, medianas_[k], grupo).mediana);
}

// The names in medianas are output names matched by position to the columns given to the
// constructor, so the list must not be longer than that one.
void ResumenGrupos::agregar_a(Tabla& r, const std::string& factor, const std::string& puntos,
                              const std::vector<std::string>& medianas) const {
    r.agregar_columna("filas", Columna(filas_));
    r.agregar_columna("clientes", Columna(clientes_));
    r.agregar_columna(factor, Columna(factor_v_));
    r.agregar_columna(puntos, Columna(puntos_v_));
    for (std::size_t k = 0; k < medianas.size(); ++k) r.agregar_columna(medianas[k], Columna(medianas_v_[k]));
}

// The four vectors grow together, one entry per group, so that their columns end up the same
// length. Call it in the same order as the rows of the summary they will join.
void ColumnasCifras::anexar(const Cifras& c) {
    mediana.push_back(c.mediana);
    media.push_back(c.media);
    minimo.push_back(c.minimo);
    maximo.push_back(c.maximo);
}

void ColumnasCifras::agregar_a(Tabla& resumen) const {
    resumen.agregar_columna("puntos_mediana", Columna(mediana));
    resumen.agregar_columna("puntos_media", Columna(media));
    resumen.agregar_columna("puntos_min", Columna(minimo));
    resumen.agregar_columna("puntos_max", Columna(maximo));
}

// Lets the functions that take row indices work on the whole table.
std::vector<std::size_t> todas(const Tabla& t) {
    std::vector<std::size_t> r(t.filas());
    std::iota(r.begin(), r.end(), std::size_t{0});
    return r;
}

Columna columna_real(const std::vector<std::optional<double>>& v) { return Columna(v); }

}  // namespace core::motores::priorizar_componentes

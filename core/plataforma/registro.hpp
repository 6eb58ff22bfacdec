#pragma once
// A loose record: field names in insertion order, each with one Valor. The
// services hand rows of queries and merged task records around in this form;
// a field that is not there reads as missing.
#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/plataforma/valor.hpp"

namespace core::plataforma {

class Registro {
public:
    using Campo = std::pair<std::string, Valor>;

    Registro() = default;
    Registro(std::initializer_list<Campo> campos) {
        for (const auto& c : campos) poner(c.first, c.second);
    }

    // The value of `nombre`, or a missing value when the field is absent.
    const Valor& operator[](std::string_view nombre) const {
        static const Valor nulo{};
        const auto it = buscar(nombre);
        return it == campos_.end() ? nulo : it->second;
    }
    bool contiene(std::string_view nombre) const { return buscar(nombre) != campos_.end(); }

    // Overwrites the field in place, or appends it at the end.
    void poner(std::string_view nombre, Valor valor) {
        auto it = std::find_if(campos_.begin(), campos_.end(), [&](const Campo& c) { return c.first == nombre; });
        if (it != campos_.end()) it->second = std::move(valor);
        else campos_.emplace_back(std::string(nombre), std::move(valor));
    }

    // Appends a field the record does not hold yet (a table row's distinct
    // columns): no search over the fields already there.
    void agregar(std::string nombre, Valor valor) { campos_.emplace_back(std::move(nombre), std::move(valor)); }
    void reservar(std::size_t n) { campos_.reserve(n); }

    bool vacio() const { return campos_.empty(); }
    std::size_t size() const { return campos_.size(); }
    auto begin() const { return campos_.begin(); }
    auto end() const { return campos_.end(); }
    bool operator==(const Registro&) const = default;

private:
    std::vector<Campo>::const_iterator buscar(std::string_view nombre) const {
        return std::find_if(campos_.begin(), campos_.end(), [&](const Campo& c) { return c.first == nombre; });
    }
    std::vector<Campo> campos_;
};

}  // namespace core::plataforma

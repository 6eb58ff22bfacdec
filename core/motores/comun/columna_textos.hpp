#pragma once
// A text column appended row by row whose rows repeat a few texts (a client's
// name on each of its rows, a seller, a product's code). The caller keeps one
// slot per distinct text it appends (a `Ranura`, empty at first): the text is
// looked up in the column's dictionary the first time, and from then on only
// its code is copied. The column is the one Columna(std::vector<std::string>,
// validos) builds from the same rows: same codes, in order of first appearance.
//
//   ColumnaTextos nombres;
//   std::vector<ColumnaTextos::Ranura> ranura(clientes);   // one per client
//   for (...) nombres.agregar(nombre[c], ranura[c]);
//   t.agregar_columna("cliente", std::move(nombres).columna());
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/plataforma/tabla.hpp"

namespace core::motores {

class ColumnaTextos {
public:
    // The text's code plus one; 0 until the text is first appended.
    using Ranura = std::uint32_t;

    void reservar(std::size_t filas) {
        t_.codigos.reserve(filas);
        validez_.reserve(filas);
    }
    std::size_t size() const { return t_.codigos.size(); }

    // Appends a row holding `texto`; `ranura` is this text's slot.
    void agregar(std::string_view texto, Ranura& ranura) {
        if (ranura == 0) ranura = t_.propio().codigo(texto) + 1;
        t_.codigos.push_back(ranura - 1);
        validez_.push_back(1);
    }
    // A missing value (nullopt) or `texto` through its slot.
    void agregar_opcional(const std::optional<std::string>& texto, Ranura& ranura) {
        if (texto) agregar(*texto, ranura);
        else agregar_nulo();
    }
    // Appends a row holding a text that lives as long as the program (a
    // literal): the slot is kept here, by the text's address.
    void agregar_literal(const char* texto) {
        for (auto& [direccion, ranura] : literales_)
            if (direccion == texto) return agregar(texto, ranura);
        literales_.emplace_back(texto, 0);
        agregar(texto, literales_.back().second);
    }
    void agregar_nulo() {
        t_.codigos.push_back(0);
        validez_.push_back(0);
    }

    core::plataforma::Columna columna() && {
        core::plataforma::Columna c(core::plataforma::TipoColumna::texto, 0);
        c.textos_mut() = std::move(t_);
        c.validez_mut() = std::move(validez_);
        return c;
    }

private:
    core::plataforma::Textos t_;
    std::vector<std::uint8_t> validez_;
    std::vector<std::pair<const char*, Ranura>> literales_;
};

}  // namespace core::motores

#pragma once
// Internals shared by the table's source files: dense codes for key tuples.
#include <cstdint>
#include <vector>

#include "core/plataforma/tabla.hpp"

namespace core::plataforma::detalle {

constexpr std::uint32_t NULO = 0xFFFFFFFFu;

// Open-addressing map uint64 → uint32 (codes given in insertion order).
class MapaCodigos {
public:
    explicit MapaCodigos(std::size_t esperado = 16);
    // Code of k, assigning the next one when new.
    std::uint32_t codigo(std::uint64_t k);
    // Code of k or NULO when absent.
    std::uint32_t buscar(std::uint64_t k) const;
    std::uint32_t tamano() const { return n_; }

private:
    void crecer();
    std::vector<std::uint64_t> claves_;
    std::vector<std::uint32_t> valores_;  // NULO = empty slot
    std::uint64_t mascara_ = 0;
    std::uint32_t n_ = 0;
};

// Dense codes for the rows of one or two tables on the same key columns. Equal
// tuples get equal codes (codes of `a` first, by first appearance, then new ones
// of `b`). A tuple with a missing value gets NULO unless nulos_como_valor.
struct Codigos {
    std::vector<std::uint32_t> a;
    std::vector<std::uint32_t> b;
    std::uint32_t n = 0;  // number of distinct codes
};
Codigos codificar(const std::vector<const Columna*>& a, const std::vector<const Columna*>& b, bool nulos_como_valor);

// Three-way comparison of two present values of one column (type order, text by bytes).
int comparar_valores(const Columna& c, std::size_t i, std::size_t j);

// Dense codes sorted by value: a code per row such that code order is key order
// with `descendente` per key and missing last. Ties share the code.
std::vector<std::uint32_t> rangos_orden(const std::vector<const Columna*>& cols, const std::vector<bool>& descendente);

// Columns of `t` by name.
std::vector<const Columna*> columnas_de(const Tabla& t, const std::vector<std::string>& nombres);

}  // namespace core::plataforma::detalle

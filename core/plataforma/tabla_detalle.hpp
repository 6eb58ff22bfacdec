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

// Three-way comparison of two present values of one column (text by bytes).
class Comparador {
public:
    explicit Comparador(const Columna& c) : t_(c.tipo()) {
        switch (t_) {
            case TipoColumna::entero: e_ = c.datos<std::int64_t>().data(); break;
            case TipoColumna::real: r_ = c.datos<double>().data(); break;
            case TipoColumna::texto:
                s_ = c.textos().codigos.data();
                dic_ = c.textos().dic.get();
                break;
            case TipoColumna::fecha: f_ = c.datos<Fecha>().data(); break;
            case TipoColumna::booleano: b_ = c.datos<std::uint8_t>().data(); break;
        }
    }
    int operator()(std::size_t i, std::size_t j) const {
        switch (t_) {
            case TipoColumna::entero: return cmp(e_[i], e_[j]);
            case TipoColumna::real: return cmp(r_[i], r_[j]);
            case TipoColumna::texto: {
                if (s_[i] == s_[j]) return 0;
                const int r = (*dic_)[s_[i]].compare((*dic_)[s_[j]]);
                return r < 0 ? -1 : (r > 0 ? 1 : 0);
            }
            case TipoColumna::fecha: return cmp(f_[i].dias, f_[j].dias);
            case TipoColumna::booleano: return cmp(b_[i], b_[j]);
        }
        return 0;
    }

private:
    template <class T>
    static int cmp(const T& x, const T& y) {
        return x < y ? -1 : (y < x ? 1 : 0);
    }
    TipoColumna t_;
    const std::int64_t* e_ = nullptr;
    const double* r_ = nullptr;
    const std::uint32_t* s_ = nullptr;
    const DiccionarioTextos* dic_ = nullptr;
    const Fecha* f_ = nullptr;
    const std::uint8_t* b_ = nullptr;
};

// Dense rank of each row's value (0 = first in the asked direction); ties share
// the rank; missing rows get the largest rank (one past the present ones).
std::vector<std::uint32_t> rangos_orden(const Columna& c, bool descendente);

// Columns of `t` by name.
std::vector<const Columna*> columnas_de(const Tabla& t, const std::vector<std::string>& nombres);

}  // namespace core::plataforma::detalle

#pragma once
// Row order of a table by a few integer keys and then by row, as one sort of
// integers: the rows of each key tuple come out together, in row order.
//
//   // rows by client, then day (then row)
//   const auto orden = orden_por_claves(2, t.filas(), [&](std::size_t c, std::size_t i) {
//       return c == 0 ? clientes[i] : std::int64_t{fechas[i].dias};
//   });
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace core::motores {

// How the keys of each row and the row number pack into one unsigned 64-bit
// integer that sorts as the keys (signed, first key first) and then the row:
// each key takes the bits of its range above the minimum, the row the lowest
// bits. `valor(c, i)` is key c (0 first, up to 3 keys) of row i; rows fewer
// than 2^32. Ids and days of a history fit; when they do not, cabe() is false.
class EmpaqueClaves {
public:
    static constexpr std::size_t MAXIMO_CLAVES = 3;

    template <class Valor>
    EmpaqueClaves(std::size_t claves, std::size_t filas, Valor&& valor)
        : claves_(std::min(claves, MAXIMO_CLAVES)), bits_fila_(bits(filas == 0 ? 0 : filas - 1)) {
        int total = bits_fila_;
        // The last key takes the bits above the row's, the first key the highest.
        for (std::size_t c = claves_; c-- > 0 && total <= 64 && filas > 0;) {
            std::int64_t maximo = valor(c, 0);
            minimo_[c] = maximo;
            for (std::size_t i = 1; i < filas; ++i) {
                const std::int64_t v = valor(c, i);
                minimo_[c] = std::min(minimo_[c], v);
                maximo = std::max(maximo, v);
            }
            desplazamiento_[c] = total;
            total += bits(static_cast<std::uint64_t>(maximo) - static_cast<std::uint64_t>(minimo_[c]));
        }
        cabe_ = total <= 64;
    }

    bool cabe() const { return cabe_; }
    // The row number is the packed integer's lowest bits_fila() bits.
    int bits_fila() const { return bits_fila_; }
    std::uint64_t mascara_fila() const { return (std::uint64_t{1} << bits_fila_) - 1; }

    // Row i's packed integer (only when cabe()).
    template <class Valor>
    std::uint64_t clave(std::size_t i, Valor&& valor) const {
        std::uint64_t k = i;
        for (std::size_t c = 0; c < claves_; ++c)
            if (desplazamiento_[c] < 64)  // a key of one value may start at bit 64
                k |= (static_cast<std::uint64_t>(valor(c, i)) - static_cast<std::uint64_t>(minimo_[c]))
                     << desplazamiento_[c];
        return k;
    }

private:
    static int bits(std::uint64_t rango) {  // bits to write 0..rango
        int b = 0;
        while (b < 64 && (rango >> b) != 0) ++b;
        return b;
    }
    std::size_t claves_;
    int bits_fila_;
    bool cabe_ = false;
    std::int64_t minimo_[MAXIMO_CLAVES] = {};
    int desplazamiento_[MAXIMO_CLAVES] = {};
};

// The rows in that order. Packed integers are sorted when the keys fit;
// otherwise rows are compared key by key. Both give the same order: no two
// rows are equal, since the row breaks every tie.
template <class Valor>
std::vector<std::uint32_t> orden_por_claves(std::size_t claves, std::size_t filas, Valor&& valor) {
    std::vector<std::uint32_t> orden(filas);
    if (filas == 0) return orden;
    claves = std::min(claves, EmpaqueClaves::MAXIMO_CLAVES);
    const EmpaqueClaves empaque(claves, filas, valor);
    if (empaque.cabe()) {
        std::vector<std::uint64_t> llaves(filas);
        for (std::size_t i = 0; i < filas; ++i) llaves[i] = empaque.clave(i, valor);
        std::sort(llaves.begin(), llaves.end());
        const std::uint64_t mascara = empaque.mascara_fila();
        for (std::size_t i = 0; i < filas; ++i) orden[i] = static_cast<std::uint32_t>(llaves[i] & mascara);
        return orden;
    }
    for (std::size_t i = 0; i < filas; ++i) orden[i] = static_cast<std::uint32_t>(i);
    std::sort(orden.begin(), orden.end(), [&](std::uint32_t a, std::uint32_t b) {
        for (std::size_t c = 0; c < claves; ++c) {
            const std::int64_t va = valor(c, a), vb = valor(c, b);
            if (va != vb) return va < vb;
        }
        return a < b;
    });
    return orden;
}

}  // namespace core::motores

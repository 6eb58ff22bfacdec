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

// `valor(c, i)` is key c (0 first, up to 3 keys) of row i. When the ranges of
// the keys and the row numbers fit in 64 bits together (ids and days of a
// history do), each row becomes one packed integer and the sort compares
// integers; otherwise rows are compared key by key. Both give the same order:
// no two rows are equal, since the row breaks every tie. Rows fewer than 2^32.
template <class Valor>
std::vector<std::uint32_t> orden_por_claves(std::size_t claves, std::size_t filas, Valor&& valor) {
    std::vector<std::uint32_t> orden(filas);
    if (filas == 0) return orden;
    const auto bits = [](std::uint64_t rango) {  // bits to write 0..rango
        int b = 0;
        while (b < 64 && (rango >> b) != 0) ++b;
        return b;
    };
    constexpr std::size_t MAXIMO_CLAVES = 3;
    claves = std::min(claves, MAXIMO_CLAVES);
    std::int64_t minimo[MAXIMO_CLAVES] = {};
    int desplazamiento[MAXIMO_CLAVES] = {};
    const int bits_fila = bits(filas - 1);
    int total = bits_fila;
    // The last key takes the bits above the row's, the first key the highest.
    for (std::size_t c = claves; c-- > 0 && total <= 64;) {
        std::int64_t maximo = valor(c, 0);
        minimo[c] = maximo;
        for (std::size_t i = 1; i < filas; ++i) {
            const std::int64_t v = valor(c, i);
            minimo[c] = std::min(minimo[c], v);
            maximo = std::max(maximo, v);
        }
        desplazamiento[c] = total;
        total += bits(static_cast<std::uint64_t>(maximo) - static_cast<std::uint64_t>(minimo[c]));
    }
    if (total <= 64) {
        std::vector<std::uint64_t> llaves(filas);
        for (std::size_t i = 0; i < filas; ++i) {
            std::uint64_t k = i;
            for (std::size_t c = 0; c < claves; ++c)
                if (desplazamiento[c] < 64)  // a key of one value may start at bit 64
                    k |= (static_cast<std::uint64_t>(valor(c, i)) - static_cast<std::uint64_t>(minimo[c]))
                         << desplazamiento[c];
            llaves[i] = k;
        }
        std::sort(llaves.begin(), llaves.end());
        const std::uint64_t mascara = (std::uint64_t{1} << bits_fila) - 1;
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

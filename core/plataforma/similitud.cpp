#include "core/plataforma/similitud.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "core/plataforma/texto.hpp"

namespace core::plataforma {

namespace {

// Length of the longest common subsequence, one row of the table at a time.
std::size_t lcs(std::u32string_view a, std::u32string_view b) {
    if (a.size() < b.size()) std::swap(a, b);
    std::vector<std::size_t> fila(b.size() + 1, 0);
    for (char32_t x : a) {
        std::size_t diagonal = 0;  // row above, previous column
        for (std::size_t j = 0; j < b.size(); ++j) {
            const std::size_t arriba = fila[j + 1];
            fila[j + 1] = x == b[j] ? diagonal + 1 : std::max(arriba, fila[j]);
            diagonal = arriba;
        }
    }
    return fila[b.size()];
}

std::string palabras_ordenadas(std::string_view t) {
    std::vector<std::string> palabras = dividir_espacios(t);
    // UTF-8 byte order is code point order.
    std::sort(palabras.begin(), palabras.end());
    std::string r;
    for (const auto& p : palabras) {
        if (!r.empty()) r += ' ';
        r += p;
    }
    return r;
}

}  // namespace

double ratio(std::u32string_view a, std::u32string_view b) {
    const std::size_t suma = a.size() + b.size();
    if (suma == 0) return 100.0;
    const std::size_t distancia = suma - 2 * lcs(a, b);
    // The same operations, in the same order, as the reference definition, so
    // that results compare exactly against thresholds such as 70.
    const double distancia_normalizada = static_cast<double>(distancia) / static_cast<double>(suma);
    return (1.0 - distancia_normalizada) * 100.0;
}

double ratio(std::string_view a, std::string_view b) { return ratio(a_codigos(a), a_codigos(b)); }

double token_sort_ratio(std::string_view a, std::string_view b) {
    return ratio(palabras_ordenadas(a), palabras_ordenadas(b));
}

}  // namespace core::plataforma

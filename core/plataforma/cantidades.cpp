/*
 * Puts counts into sentences: the numeric and the already written form both leave the choice of
 * phrase to one rule, which compares the value with 1 and -1.
 */
#include "core/plataforma/cantidades.hpp"

#include "core/plataforma/formato.hpp"

#include <cstdlib>

namespace core::plataforma {

std::string segun_cantidad(double n, std::string_view singular, std::string_view plural) {
    return std::string(n == 1.0 || n == -1.0 ? singular : plural);
}

std::string cantidad(std::int64_t n, std::string_view singular, std::string_view plural) {
    return miles_entero(n) + " " + segun_cantidad(static_cast<double>(n), singular, plural);
}

std::string cantidad_escrita(std::string_view numero, std::string_view singular, std::string_view plural) {
    std::string digitos;
    for (const char c : numero)
        if (c != ',') digitos.push_back(c);
    char* fin = nullptr;
    const double n = digitos.empty() ? 0.0 : std::strtod(digitos.c_str(), &fin);
    // The text must be read to its last character: "1,200" becomes 1200, while "1 x" or an empty
    // text counts as 0 and takes the plural.
    const bool leido = !digitos.empty() && fin && *fin == '\0';
    return std::string(numero) + " " + segun_cantidad(leido ? n : 0.0, singular, plural);
}

}  // namespace core::plataforma

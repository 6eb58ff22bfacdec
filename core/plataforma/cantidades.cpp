#include "core/plataforma/cantidades.hpp"

#include "core/plataforma/formato.hpp"

namespace core::plataforma {

std::string segun_cantidad(double n, std::string_view singular, std::string_view plural) {
    return std::string(n == 1.0 || n == -1.0 ? singular : plural);
}

std::string cantidad(std::int64_t n, std::string_view singular, std::string_view plural) {
    return miles_entero(n) + " " + segun_cantidad(static_cast<double>(n), singular, plural);
}

}  // namespace core::plataforma

#pragma once
// Counts written into sentences: one reads in the singular, any other count
// in the plural ("1 cliente", "0 clientes", "3 clientes").
#include <cstdint>
#include <string>
#include <string_view>

namespace core::plataforma {

// The word or phrase that agrees with a count written before it: `singular`
// for one (1 or -1), `plural` for any other count, 0 and fractions included.
// segun_cantidad(1, "cliente", "clientes") is "cliente"; 0 gives "clientes".
std::string segun_cantidad(double n, std::string_view singular, std::string_view plural);

// The count with "," between thousands, a blank and the agreeing phrase:
// cantidad(1, "oportunidad", "oportunidades") is "1 oportunidad",
// cantidad(1200, ...) is "1,200 oportunidades".
std::string cantidad(std::int64_t n, std::string_view singular, std::string_view plural);

// A number already written for the reader ("1", "1,200", "30", "1.0"), a
// blank and the phrase that agrees with what it reads: the singular for
// one, the plural for anything else (a text that is no number included).
// cantidad_escrita("1", "día", "días") is "1 día".
std::string cantidad_escrita(std::string_view numero, std::string_view singular, std::string_view plural);

}  // namespace core::plataforma

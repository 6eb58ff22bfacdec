#pragma once
// A single loosely-typed value, as read from a cell, a JSON document or a
// caller that passes parameters by name: missing, bool, integer, real or text.
#include <cstdint>
#include <string>
#include <variant>

namespace core::plataforma {

using Valor = std::variant<std::monostate, bool, std::int64_t, double, std::string>;

inline bool es_nulo(const Valor& v) { return std::holds_alternative<std::monostate>(v); }

}  // namespace core::plataforma

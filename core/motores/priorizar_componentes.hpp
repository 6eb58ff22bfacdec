#pragma once
// Cell readers and summary figures shared by the PRIORIZAR score components
// (confidence, actionability): loose cells of an engine row, distinct clients,
// and median / mean / minimum / maximum of a numeric column over some rows.
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/plataforma/tabla.hpp"
#include "core/plataforma/valor.hpp"

namespace core::motores::priorizar_componentes {

using core::plataforma::Tabla;
using core::plataforma::Valor;

// The engine names in the order every summary lists them.
inline constexpr const char* MOTORES[] = {"RECUPERAR", "CRECER", "VIZAZIZO", "ANTICIPAR"};

// Cell `i` of column `columna` as a loose value; missing when the table lacks
// the column.
Valor celda(const Tabla& t, const std::string& columna, std::size_t i);

// The text form of a present value (integers as digits, reals as the runtime
// prints them, booleans "True"/"False"); the empty text for a missing value.
std::string texto_de(const Valor& v);

// Distinct present values of `columna` among `filas`. The column is required.
std::int64_t distintos(const Tabla& t, const std::string& columna, std::span<const std::size_t> filas);

// The rows whose text column `columna` equals `valor`, in table order.
std::vector<std::size_t> filas_iguales(const Tabla& t, const std::string& columna, const std::string& valor);

// Figures of a numeric column over some rows, missing and non-numeric values
// skipped; each is missing when no value remains. The column is required.
struct Cifras {
    std::optional<double> mediana, media, minimo, maximo;
};
Cifras cifras(const Tabla& t, const std::string& columna, std::span<const std::size_t> filas);

// All row indices of the table.
std::vector<std::size_t> todas(const Tabla& t);

// A real column from optional values.
core::plataforma::Columna columna_real(const std::vector<std::optional<double>>& v);

}  // namespace core::motores::priorizar_componentes

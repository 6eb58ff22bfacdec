#pragma once
// Strict reading of numbers and dates from sales-file cells: the grammar the
// column proposal and the source-quality diagnosis both judge cells by.
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/plataforma/tabla_celdas.hpp"

namespace core::calidad_datos_v3 {

using core::plataforma::Celda;
using core::plataforma::TablaCeldas;

// The number grammar, matched against a whole text.
inline constexpr std::string_view PATRON = R"(^[+-]?(?:[0-9]+|[0-9]{1,3}(?:,[0-9]{3})+)(?:\.[0-9]+)?$)";
// Money fields: the only ones whose values may carry one "$".
extern const std::set<std::string, std::less<>> MONETARIOS;

enum class Estado { VALIDO, VACIO, INVALIDO };
std::string_view texto(Estado e);

struct Numero {
    std::optional<double> numero;
    Estado estado;
};

// The largest magnitude a line's amount, quantity, cost or price may have:
// beyond it a value is a damaged cell (1e300, a code read as a number), and
// reads as invalid like a text that is no number.
inline constexpr double MAXIMO_PLAUSIBLE = 1e15;

// A finite number no larger than MAXIMO_PLAUSIBLE in magnitude.
bool numero_plausible(double x);

Numero interpretar_numero(const Celda& valor, bool moneda = false);
inline Numero interpretar_numero(std::string_view texto, bool moneda = false) {
    return interpretar_numero(Celda::de_texto(texto), moneda);
}

// "YYYY-MM-DD" or nothing. ISO-looking text is read strictly as ISO 8601;
// other text is read day first ("05/03/2024" is 5 March); date cells stand
// for themselves; numbers and booleans are no dates.
std::optional<std::string> interpretar_fecha(const Celda& valor);
std::optional<core::plataforma::Fecha> interpretar_fecha_dia(const Celda& valor);
inline std::optional<std::string> interpretar_fecha(std::string_view texto) {
    return interpretar_fecha(Celda::de_texto(texto));
}

// interpretar_fecha() over a column, remembering the answer for each
// distinct text (a history holds a few thousand dates over millions of lines).
class LectorFechas {
public:
    const std::optional<std::string>& leer(const Celda& valor);

private:
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
    };
    std::unordered_map<std::string, std::optional<std::string>, Hash, std::equal_to<>> memoria_;
    std::optional<std::string> ultimo_;
};

// A lenient date reading (date cells, numbers, usual date texts in any
// order) used only to judge whether a column looks like dates.
bool parece_fecha(const Celda& valor);

}  // namespace core::calidad_datos_v3

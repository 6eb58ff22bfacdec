#pragma once
// Cell readers and summary figures shared by the PRIORIZAR score components
// (confidence, actionability): loose cells of an engine row, distinct clients,
// and median / mean / minimum / maximum of a numeric column over some rows.
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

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

// One summary row per group of a component's rows: the row count, distinct
// clients, the factor and points of the group's first row (every row of a
// group shares them) and the medians of the earlier components' points.
//   ResumenGrupos g(base, "factor_urgencia", "puntos_urgencia", {"puntos_impacto"});
//   g.anexar(grupo); ...; g.agregar_a(r, "factor_urgencia", "puntos_urgencia", {"impacto_mediana"});
class ResumenGrupos {
public:
    ResumenGrupos(const Tabla& base, std::string factor, std::string puntos, std::vector<std::string> medianas);
    void anexar(std::span<const std::size_t> grupo);
    std::size_t filas() const { return filas_.size(); }
    // Appends filas, clientes, the factor, the points and the medians under the given names.
    void agregar_a(Tabla& resumen, const std::string& factor, const std::string& puntos,
                   const std::vector<std::string>& medianas) const;

private:
    const Tabla& base_;
    std::string factor_, puntos_;
    std::vector<std::string> medianas_;
    std::vector<std::int64_t> filas_, clientes_;
    std::vector<std::optional<double>> factor_v_, puntos_v_;
    std::vector<std::vector<std::optional<double>>> medianas_v_;
};

// The figures of several row sets, one summary row each, appended to a
// summary table as puntos_mediana, puntos_media, puntos_min, puntos_max.
struct ColumnasCifras {
    std::vector<std::optional<double>> mediana, media, minimo, maximo;
    void anexar(const Cifras& c);
    void agregar_a(Tabla& resumen) const;
};

// Quantile at level q of a numeric column over some rows (missing values
// skipped): linear interpolation at position q·(n−1) of the sorted values;
// missing when no value remains.
std::optional<double> cuantil(const Tabla& t, const std::string& columna, std::span<const std::size_t> filas, double q);

// "clave: valor" lines of a report record, each indented by `sangria`, the
// values through texto_legible_json.
std::string texto_registro(const nlohmann::ordered_json& registro, const std::string& sangria = "  ");
// An optional real as JSON (null when missing).
nlohmann::ordered_json json_de(const std::optional<double>& v);

// Console text of the first `filas` rows of the named columns the table has
// (absent names are skipped), and of the whole table.
std::string texto_tabla(const Tabla& t, const std::vector<std::string>& columnas, std::size_t filas);
std::string texto_tabla(const Tabla& t);
// The first `n` rows of `t` in the stable order of `claves`.
Tabla primeras(const Tabla& t, const std::vector<core::plataforma::ClaveOrden>& claves, std::size_t n);

// Rows grouped by `cliente_id_orbel`: groups in ascending id, the rows with a
// missing id as one last group; rows of a group in table order.
std::vector<std::vector<std::size_t>> grupos_por_cliente(const Tabla& t);

// Sorts `filas` stably by numeric keys (missing or non-numeric values last).
void ordenar_filas(const Tabla& t, std::vector<std::size_t>& filas,
                   const std::vector<core::plataforma::ClaveOrden>& claves);

// The value of a numeric cell; missing for missing, non-numeric or NaN.
std::optional<double> numero(const Tabla& t, const std::string& columna, std::size_t i);

// Aggregate: number of rows of the group whose boolean `columna` is true.
core::plataforma::Agregado contar_verdaderos(const Tabla& t, const std::string& columna, const std::string& salida);

// All row indices of the table.
std::vector<std::size_t> todas(const Tabla& t);

// A real column from optional values.
core::plataforma::Columna columna_real(const std::vector<std::optional<double>>& v);

}  // namespace core::motores::priorizar_componentes

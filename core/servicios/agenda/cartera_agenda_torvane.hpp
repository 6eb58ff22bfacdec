#pragma once
// Portfolio facts of every client with a paid purchase up to a cut (last
// purchase, age band, 24-month sales and months, top decile, purchase cycle)
// and the class that keeps a recovery item of the agenda recommended or moves
// it to the historic portfolio, with its reason.
#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/plataforma/registro.hpp"
#include "core/plataforma/valor.hpp"
#include "core/servicios/agenda/historial_agenda.hpp"

namespace core::servicios::cartera_agenda_torvane_v3 {

using core::plataforma::Registro;
using core::plataforma::Valor;

inline constexpr const char* VERSION = "TORVANE_CARTERA_AGENDA_V3_1";
inline constexpr std::array<std::string_view, 6> BANDAS{"0-6 meses",   "6-12 meses", "12-18 meses",
                                                        "18-24 meses", ">24 meses",  "Sin evidencia"};

struct DatosCartera {
    std::optional<std::string> ultima_compra;
    std::optional<std::int64_t> dias;
    std::string banda;
    double venta24 = 0.0;
    std::int64_t meses24 = 0;
    std::string percentil_valor;  // "TOP_10" or "RESTO"
    bool importante = false;
    std::optional<double> ciclo_mediano_dias;
    std::int64_t observaciones_ciclo = 0;
    std::optional<double> umbral_top10_venta24;
};

using CarteraAgenda = std::map<std::int64_t, DatosCartera>;

// The age band of a number of days (fraction dropped); "Sin evidencia" without one.
std::string banda_antiguedad(std::optional<double> dias);

// Only the first ten characters of `corte` count; an unreadable cut gives an
// empty map without touching the database. A purchase is a paid line: VENTA,
// quantity and net sale above 0, by its day date(fecha).
CarteraAgenda calcular_cartera(const Valor& empresa_id, const Valor& corte,
                               const std::optional<std::filesystem::path>& db_path = std::nullopt);
// The same over the company's lines as `historial` gives them.
CarteraAgenda calcular_cartera(const Valor& empresa_id, const Valor& corte,
                               const historial_agenda::LecturaHistorial& historial);

struct ClaseCartera {
    bool historica = false;
    std::string clasificacion;  // "RECOMENDADA", "HISTORICA" or "SIN_VINCULO"
    std::string razon;
    std::string banda;
    std::optional<std::string> preservada_por;
    bool auditable = true;
};

// `gestion`: the management record of the item's opportunity, or none.
ClaseCartera clasificar_cartera(const Registro& fila, const CarteraAgenda& cartera, const Registro* gestion = nullptr);
bool es_historica(const Registro& fila, const CarteraAgenda& cartera, const Registro* gestion = nullptr);
// The earlier rule's verdict (it read the item's own `responsable`), kept for the audit count.
bool es_historica_v2_referencia(const Registro& fila, const CarteraAgenda& cartera);

struct ResumenCartera {
    std::int64_t total = 0;
    std::int64_t recomendadas = 0;
    std::int64_t historicas = 0;
    std::int64_t sin_vinculo = 0;
    std::vector<std::pair<std::string, std::int64_t>> bandas;  // the six BANDAS in order
    // family (ascending) -> class text (first-seen order) -> count
    std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::int64_t>>>> familias;
};

ResumenCartera resumir_cartera(const std::vector<Registro>& registros);

namespace detalle {
bool es_recuperacion(const Registro& fila);
}

}  // namespace core::servicios::cartera_agenda_torvane_v3

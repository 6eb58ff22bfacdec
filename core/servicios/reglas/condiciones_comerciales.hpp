#pragma once
// Known commercial conditions (a negotiated price, an accepted margin) per
// client, optionally per product, and per signal type; and the rule that
// decides whether a stored opportunity is shown as an operational alert.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/plataforma/registro.hpp"
#include "core/plataforma/valor.hpp"

namespace SQLite {
class Database;
}

namespace core::servicios::condiciones_comerciales {

using core::plataforma::Registro;
using core::plataforma::Valor;

inline constexpr const char* VERSION = "CONDICIONES_COMERCIALES_V2_20261102";
inline constexpr std::array<std::string_view, 3> TIPOS_ADMITIDOS{"MARGEN_NEGATIVO", "MARGEN_DETERIORADO", "PRECIO"};

// ---- Registry ----------------------------------------------------------------

// "MARGEN_NEGATIVO", "MARGEN_DETERIORADO", "PRECIO" or "" from the three
// texts joined by a blank and normalised (first keyword found wins).
std::string clasificar_tipo(const Valor& detector = Valor{std::string()}, const Valor& familia = Valor{std::string()},
                            const Valor& descripcion = Valor{std::string()});
// The type of an opportunity record (its detector, familia, descripcion).
std::string tipo_oportunidad(const Registro& op);
bool elegible_para_condicion(const Registro& op);

// Creates the table and its two indexes when missing; commits nothing.
void asegurar_tabla(SQLite::Database& con);

struct ResultadoCondicion {
    std::int64_t condicion_id = 0;
    std::string tipo_senal;
    std::int64_t cliente_id_orbel = 0;
    std::optional<std::int64_t> producto_id_orbel;
    std::string motivo;
    std::optional<std::string> fecha_fin;
    bool permanente = true;
};

// Records the condition of the opportunity's scope, or renews the newest
// active row of that scope. Refusals (ErrorValor) come before the database is
// opened; the look-up and the write run in one immediate transaction.
ResultadoCondicion guardar_condicion(const Valor& empresa_id, const Registro& oportunidad, const Valor& motivo,
                                     const Valor& fecha_fin = {}, const Valor& usuario = {},
                                     const std::optional<std::filesystem::path>& db_path = std::nullopt);

// ---- Operational visibility -------------------------------------------------------
// `empresa_id` null: the opportunity's own company; `fecha_ref` any value whose
// first ten characters are "YYYY-MM-DD", otherwise today.

// The condition in force that covers the opportunity (its twelve columns), or nothing.
std::optional<Registro> condicion_vigente(SQLite::Database& con, const Registro& op, const Valor& empresa_id = {},
                                          const Valor& fecha_ref = {});
// False only for a negative-margin alert without a loss-making sale in the
// 90 days ending at its run's cut.
bool margen_negativo_sustentado(SQLite::Database& con, const Registro& op);
bool oportunidad_operativa_visible(SQLite::Database& con, const Registro& op, const Valor& empresa_id = {},
                                   const Valor& fecha_ref = {});
// condicion_vigente through a read-only connection of its own; nothing when
// no file exists at the path (default: the commercial database).
std::optional<Registro> condicion_vigente_db(const Registro& op, const Valor& empresa_id = {},
                                             const Valor& fecha_ref = {},
                                             const std::optional<std::filesystem::path>& db_path = std::nullopt);
// Copies of the records that no condition covers, in input order.
std::vector<Registro> filtrar_oportunidades(const std::vector<Registro>& filas, const Valor& empresa_id = {},
                                            const Valor& fecha_ref = {}, SQLite::Database* con = nullptr,
                                            const std::optional<std::filesystem::path>& db_path = std::nullopt);

namespace detalle {
std::string norm(const Valor& v);
bool tabla_existe(SQLite::Database& con);
// condicion_vigente on a store known to hold the conditions table.
std::optional<Registro> condicion_vigente_en_tabla(SQLite::Database& con, const Registro& op, const Valor& empresa_id,
                                                   const Valor& fecha_ref);
std::string fecha_ref(const Valor& valor);
std::int64_t empresa_oportunidad(SQLite::Database& con, const Registro& op, const Valor& empresa_id = {});
}  // namespace detalle

}  // namespace core::servicios::condiciones_comerciales

#pragma once
// Which client names are real, manageable accounts: aggregate walk-in labels
// ("PUBLICO EN GENERAL", "CONSUMIDOR FINAL", ...) are not. Pure functions; the
// same rule is offered to SQL as CLIENTE_GESTIONABLE(nombre).
#include <SQLiteCpp/Database.h>

#include <array>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/plataforma/registro.hpp"
#include "core/plataforma/valor.hpp"

namespace core::servicios::clientes_gestionables {

using core::plataforma::Registro;
using core::plataforma::Valor;

inline constexpr std::array<std::string_view, 6> PREFIJOS_NO_GESTIONABLES{
    "PUBLICO EN GENERAL", "PUBLICO GENERAL", "CONSUMIDOR FINAL",
    "CLIENTE MOSTRADOR",  "VENTA MOSTRADOR", "CLIENTE GENERICO",
};

// Upper-case ASCII letters, digits and single blanks: NFKD, marks dropped,
// full upper case, every other run of characters one blank, trimmed.
// Null, "", false and zero give "".
std::string normalizar_nombre_cliente(const Valor& valor);

// False only when the normalised name is one of the aggregate labels or
// starts with one followed by a blank. An empty name is manageable.
bool es_cliente_gestionable(const Valor& valor);

// Copies of the rows whose `campo` passes the rule, in input order.
std::vector<Registro> filtrar_filas_gestionables(const std::vector<Registro>& filas,
                                                 std::string_view campo = "cliente");

// The ids of the stored clients whose name the rule does not manage.
std::set<std::int64_t> clientes_no_gestionables(SQLite::Database& con);

// Registers the deterministic one-argument SQL function CLIENTE_GESTIONABLE
// (1 when the value is manageable, 0 otherwise) on this connection.
void registrar_funcion_sql(SQLite::Database& con);

// A walk-in label is no account a seller manages: no screen lists its cases
// and no count reads them, so a person's assignment or management of one is
// refused on every road (the assignment dialogs, OPORTUNIDADES, AGENDA and
// the console alike) with this message, and nothing is stored.
inline constexpr const char* MENSAJE_NO_GESTIONABLE =
    "Esta oportunidad es de una venta al público o de mostrador, no de un cliente que el equipo gestione: no se "
    "asigna ni se registra su gestión.";
// Raises a value error with MENSAJE_NO_GESTIONABLE when opportunity
// `oportunidad_id` is of a client the rule does not manage; an unknown
// opportunity passes (its writer refuses it with its own words).
void rechazar_si_no_gestionable(SQLite::Database& con, std::int64_t oportunidad_id);
// Whether opportunity `oportunidad_id` is of a client the rule manages; an
// unknown opportunity is.
bool oportunidad_gestionable(SQLite::Database& con, std::int64_t oportunidad_id);

}  // namespace core::servicios::clientes_gestionables

#pragma once
// Which client names are real, manageable accounts: aggregate walk-in labels
// ("PUBLICO EN GENERAL", "CONSUMIDOR FINAL", ...) are not. Pure functions; the
// same rule is offered to SQL as CLIENTE_GESTIONABLE(nombre).
#include <SQLiteCpp/Database.h>

#include <array>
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

// Registers the deterministic one-argument SQL function CLIENTE_GESTIONABLE
// (1 when the value is manageable, 0 otherwise) on this connection.
void registrar_funcion_sql(SQLite::Database& con);

}  // namespace core::servicios::clientes_gestionables

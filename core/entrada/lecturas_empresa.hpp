#pragma once
// The readings a company's files were proved to be written by, kept between
// loads: for each field, the decimal convention or the date order its last
// load proved or the user chose there (and which of the two), so that a
// later file whose column proves nothing is read as the company writes it.
#include <cstdint>
#include <string>

#include "core/entrada/calidad_datos_celdas.hpp"

namespace SQLite {
class Database;
}

namespace core::lecturas_empresa {

// The table that keeps them (one row per company and field).
inline constexpr const char* TABLA = "lecturas_empresa";

// field -> reading, proved or chosen, whether the company groups thousands
// (kept from the last load that showed it) and whether its loads read by
// that reading wrote every amount with its decimals (kept likewise, and
// forgotten when the reading changes); stored by the reading's name
// (calidad_datos_v3::LECTURAS).
using Lecturas = calidad_datos_v3::LecturasEmpresa;

// The company's kept readings; empty without the table. A stored name that
// names no reading is left out.
Lecturas leer(SQLite::Database& con, std::int64_t empresa_id);
// Those of the store's company, read from the store at DB_PATH; empty when
// there is no store, no company, or the store cannot be read (the commit
// refuses such a store on its own).
Lecturas leer_de_la_base();

// Keeps `guardadas` (calidad_datos_v3::LecturasCarga::guardadas) as the
// company's readings, from load `carga_id`, inside the caller's transaction
// (its schema ensured); fields it does not name keep what they had.
void guardar(SQLite::Database& con, std::int64_t empresa_id, std::int64_t carga_id, const Lecturas& guardadas);

}  // namespace core::lecturas_empresa

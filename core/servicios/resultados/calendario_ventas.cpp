/*
 * Opens its own connection for one calendar reading and passes it to the shared results reader;
 * the connection closes when the call returns or throws.
 */
#include "core/servicios/resultados/calendario_ventas.hpp"

#include <SQLiteCpp/Database.h>

#include "core/servicios/resultados/resultados_periodos.hpp"

namespace core::servicios::resultados_v1 {

namespace rp = core::servicios::resultados_periodos;

CalendarioVentas leer_calendario_ventas(std::int64_t empresa_id, const std::optional<std::filesystem::path>& db_path) {
    SQLite::Database con = rp::_conectar(db_path);
    return _calendario_ventas(con, empresa_id);
}

}  // namespace core::servicios::resultados_v1

// The run's client table the agenda is built from: the run record and one row
// per manageable client of `resultado_cliente`, in priority ranking order.
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include "core/plataforma/errores.hpp"
#include "core/servicios/agenda_comercial_orbel.hpp"
#include "core/servicios/clientes_gestionables.hpp"
#include "core/servicios/lectura_registros.hpp"
#include "core/servicios/seguimiento_orbel.hpp"

namespace core::servicios::agenda_comercial_orbel {

namespace pf = core::plataforma;

namespace {

constexpr const char* SIN_EJECUCION = "No existe una ejecución Orbel para la empresa solicitada.";

// The inner join drops results whose client has no row, while the left join keeps those without a
// main product. `IS NULL` yields 0 or 1, so clients without a ranking come last, and the client id
// settles ties to keep the order repeatable.
constexpr const char* SQL_CLIENTES =
    "SELECT rc.*, c.razon_social AS cliente, c.vendedor AS vendedor, p.sku_origen AS sku_principal "
    "FROM resultado_cliente AS rc "
    "JOIN clientes AS c ON c.cliente_id_orbel = rc.cliente_id_orbel "
    "LEFT JOIN productos AS p ON p.producto_id_orbel = rc.producto_principal_id "
    "WHERE rc.ejecucion_id = ? AND CLIENTE_GESTIONABLE(c.razon_social) = 1 "
    "ORDER BY rc.ranking_prioridad_comercial IS NULL, rc.ranking_prioridad_comercial, rc.cliente_id_orbel";

}  // namespace

// A given run must also belong to the company, otherwise it counts as not found and throws; with
// no run given, the highest id is taken.
DashboardOrbel obtener_dashboard_orbel(std::int64_t empresa_id, std::optional<std::int64_t> ejecucion_id) {
    SQLite::Database con = lectura_registros::abrir_ruta_solo_lectura(seguimiento_orbel::obtener_ruta_bd(), 5000,
                                                                      false, "No se encontró la base: ");
    DashboardOrbel d;
    {
        SQLite::Statement st(con, ejecucion_id ? "SELECT * FROM ejecuciones_orbel WHERE empresa_id = ? AND ejecucion_id = ?"
                                               : "SELECT * FROM ejecuciones_orbel WHERE empresa_id = ? "
                                                 "ORDER BY ejecucion_id DESC LIMIT 1");
        st.bind(1, static_cast<int64_t>(empresa_id));
        if (ejecucion_id) st.bind(2, static_cast<int64_t>(*ejecucion_id));
        if (!st.executeStep()) throw pf::ErrorEjecucion(SIN_EJECUCION);
        d.ejecucion = lectura_registros::fila(st);
    }
    // CLIENTE_GESTIONABLE is not an SQLite built-in, so it has to be registered on this same
    // connection before the client query is prepared.
    clientes_gestionables::registrar_funcion_sql(con);
    // The id comes from the row just read, so a requested run and the latest one follow the same
    // path.
    d.clientes = pf::leer_consulta(con, SQL_CLIENTES, {d.ejecucion["ejecucion_id"]});
    return d;
}

}  // namespace core::servicios::agenda_comercial_orbel

/*
 * Runs the forecast's operations and lays the data calendar's verdict on whole months over them. A
 * confirmation receives the verdict beforehand as an argument; another operation runs first, and
 * if it returns a state, that state is completed afterwards. Both readers of the commercial store
 * take its path from the given folder and answer false or an empty list when the file is not
 * there.
 */
#include "core/servicios/pronostico/confirmacion_mes.hpp"

#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include "core/almacen/database.hpp"
#include "core/almacen/sqlite_context.hpp"
#include "core/forecast/service.hpp"
#include "core/plataforma/fechas.hpp"
#include "core/servicios/reglas/calendario_datos.hpp"

namespace core::servicios::confirmacion_mes {

namespace pf = core::plataforma;

bool ventas_completas(const std::filesystem::path& raiz, std::int64_t empresa_id, const std::string& mes) {
    // A month that is not seven characters long or gives no date yields false, not an error.
    const auto inicio = pf::fecha_desde_iso(mes + "-01");
    if (mes.size() != 7 || !inicio) return false;
    const std::filesystem::path db = core::database::ruta_base_comercial(raiz);
    std::error_code ec;
    if (!std::filesystem::is_regular_file(db, ec)) return false;
    const auto calendario = calendario_datos::leer_calendario(empresa_id, db);
    // Today is read once, so the last sale and the month's state are judged against the same day
    // even around midnight.
    const pf::Fecha hoy = pf::hoy_local();
    return calendario.estado_mes(pf::fin_de_mes(*inicio), hoy, calendario.ultima_venta_cargada(hoy)).completo;
}

namespace {

// The months from twelve before `candidato` to the one after it that hold no
// VENTA line of the company: one index seek each.
std::vector<std::string> meses_sin_ventas(const std::filesystem::path& raiz, std::int64_t empresa_id,
                                          const std::string& candidato) {
    std::vector<std::string> r;
    const std::filesystem::path db = core::database::ruta_base_comercial(raiz);
    std::error_code ec;
    if (!std::filesystem::is_regular_file(db, ec)) return r;
    SQLite::Database con = core::sqlite_context::abrir_lector(db);
    SQLite::Statement hay(con,
                          "SELECT 1 FROM ventas WHERE empresa_id=? AND tratamiento_movimiento='VENTA' AND fecha >= ? "
                          "AND fecha < ? LIMIT 1");
    // Fourteen months: for candidate 2024-03, from 2023-03 to 2024-04.
    for (std::int64_t d = -12; d <= 1; ++d) {
        const std::string mes = core::forecast::shift_month(candidato, d);
        // SQLite refuses new bindings on a statement that has been stepped and not reset.
        hay.reset();
        hay.bind(1, static_cast<int64_t>(empresa_id));
        hay.bind(2, mes + "-01");
        // The upper bound is exclusive, so a date with a time on the month's last day still falls
        // inside.
        hay.bind(3, core::forecast::shift_month(mes, 1) + "-01");
        if (!hay.executeStep()) r.push_back(mes);
    }
    return r;
}

}  // namespace

core::forecast::ResultadoOperacion ejecutar_operacion(const std::filesystem::path& raiz, std::int64_t empresa_id,
                                                      const std::string& operacion, const std::string& arg) {
    const core::forecast::ForecastService servicio(raiz, empresa_id);
    if (operacion == "confirm") return servicio.confirmar(arg, ventas_completas(raiz, empresa_id, arg));
    core::forecast::ResultadoOperacion r = servicio.operar(operacion, arg);
    // Other kinds of result pass through untouched. The length test keeps a cut-off date from
    // being read as a month.
    if (auto* estado = std::get_if<core::forecast::EstadoPronostico>(&r);
        estado && estado->ultima_venta && estado->ultima_venta->size() >= 7)
        estado->ultimo_mes_completo = ventas_completas(raiz, empresa_id, estado->ultima_venta->substr(0, 7));
    if (auto* estado = std::get_if<core::forecast::EstadoPronostico>(&r); estado && estado->candidato_cierre)
        estado->meses_sin_ventas = meses_sin_ventas(raiz, empresa_id, *estado->candidato_cierre);
    return r;
}

}  // namespace core::servicios::confirmacion_mes

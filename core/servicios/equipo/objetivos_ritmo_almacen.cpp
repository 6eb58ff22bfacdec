// The objectives screen's operations bound to the application's store.
#include "core/almacen/database.hpp"
#include "core/servicios/equipo/objetivos_ritmo.hpp"

namespace core::servicios::objetivos_ritmo_v1::almacen {

// Forwards the screen's calls to the path-based services, supplying the store's path and, for
// goals and their history, the fixed seller scope; the query gets no date, so the month is read
// against the local day.
ConsultaObjetivos consultar(std::int64_t empresa, const std::string& mes, const std::string& vendedor) {
    return objetivos_ritmo_v1::consultar(core::database::DB_PATH(), empresa, mes, vendedor);
}

// An empty result means no goal changed, since pairs equal to the current value are skipped.
std::vector<std::string> registrar_varias(std::int64_t empresa, const std::string& mes, const std::string& vendedor,
                                          const std::vector<std::pair<std::string, Valor>>& cambios) {
    return objetivos_ritmo_v1::registrar_varias(core::database::DB_PATH(), empresa, mes, VENDEDOR, vendedor, cambios);
}

void retirar(std::int64_t empresa, const std::string& mes, const std::string& vendedor, const std::string& metrica) {
    // The withdrawal is a newer event with no value, so an older sales goal for the same key does
    // not come back into force.
    objetivos_ritmo_v1::registrar(core::database::DB_PATH(), empresa, mes, VENDEDOR, vendedor, metrica, std::nullopt,
                                  true);
}

std::vector<RegistroHistorial> historial(std::int64_t empresa, const std::string& mes, const std::string& vendedor) {
    // A withdrawal comes back with `valor` unset, so test it before formatting.
    return objetivos_ritmo_v1::historial(core::database::DB_PATH(), empresa, mes, VENDEDOR, vendedor);
}

}  // namespace core::servicios::objetivos_ritmo_v1::almacen

#include "core/almacen/lineas_carga.hpp"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include "core/plataforma/fechas.hpp"

namespace core::lineas_carga {

namespace {

thread_local MemoriaDias* memoria_activa = nullptr;

// True when the load's days are at most half of the company's stored days:
// only then does reading them through the date index beat one pass over the
// history (a first load spans all of it). Two index look-ups.
bool periodo_corto(SQLite::Database& con, std::int64_t empresa_id, const DiasCarga& dias) {
    SQLite::Statement s(con, "SELECT MIN(fecha), MAX(fecha) FROM ventas WHERE empresa_id=?");
    s.bind(1, static_cast<int64_t>(empresa_id));
    if (!s.executeStep() || s.getColumn(0).isNull() || s.getColumn(1).isNull()) return false;
    const auto primero = core::plataforma::fecha_desde_iso(s.getColumn(0).getString());
    const auto ultimo = core::plataforma::fecha_desde_iso(s.getColumn(1).getString());
    const auto desde = core::plataforma::fecha_desde_iso(dias.desde);
    const auto hasta = core::plataforma::fecha_desde_iso(dias.hasta);
    if (!primero || !ultimo || !desde || !hasta) return false;
    return 2 * (*hasta - *desde) <= *ultimo - *primero;
}

}  // namespace

std::optional<DiasCarga> dias_de_la_carga(SQLite::Database& con, std::int64_t empresa_id, std::int64_t carga_id) {
    SQLite::Statement carga(con,
                            "SELECT fecha_minima, fecha_maxima, filas_importadas FROM cargas WHERE carga_id=? AND "
                            "empresa_id=?");
    carga.bind(1, static_cast<int64_t>(carga_id));
    carga.bind(2, static_cast<int64_t>(empresa_id));
    if (!carga.executeStep()) return std::nullopt;
    for (int i = 0; i < 3; ++i)
        if (carga.getColumn(i).isNull()) return std::nullopt;
    DiasCarga dias{carga.getColumn(0).getString(), carga.getColumn(1).getString()};
    const std::int64_t insertadas = carga.getColumn(2).getInt64();
    if (!periodo_corto(con, empresa_id, dias)) return std::nullopt;
    // The load's lines can only be fewer than it inserted (none is added to a
    // load later): as many within the period means all of them.
    MemoriaDias* memoria = MemoriaDias::activa();
    const MemoriaDias::Clave clave{empresa_id, carga_id, dias.desde, dias.hasta, insertadas};
    std::optional<bool> completa = memoria ? memoria->buscar(clave) : std::nullopt;
    if (!completa) {
        SQLite::Statement dentro(
            con, "SELECT COUNT(*) FROM ventas WHERE empresa_id=? AND fecha BETWEEN ? AND ? AND carga_id=?");
        dentro.bind(1, static_cast<int64_t>(empresa_id));
        dentro.bind(2, dias.desde);
        dentro.bind(3, dias.hasta);
        dentro.bind(4, static_cast<int64_t>(carga_id));
        completa = dentro.executeStep() && dentro.getColumn(0).getInt64() == insertadas;
        if (memoria) memoria->guardar(clave, *completa);
    }
    if (!*completa) return std::nullopt;
    return dias;
}

MemoriaDias::MemoriaDias() : anterior_(memoria_activa) { memoria_activa = this; }

MemoriaDias::~MemoriaDias() { memoria_activa = anterior_; }

std::optional<bool> MemoriaDias::buscar(const Clave& clave) const {
    const auto it = conteos_.find(clave);
    if (it == conteos_.end()) return std::nullopt;
    return it->second;
}

MemoriaDias* MemoriaDias::activa() { return memoria_activa; }

std::string clausula_dias(const std::optional<DiasCarga>& dias, const std::string& alias) {
    return dias ? " AND " + alias + ".fecha BETWEEN ? AND ?" : std::string();
}

int enlazar_dias(SQLite::Statement& s, int k, const std::optional<DiasCarga>& dias) {
    if (!dias) return k;
    s.bind(k, dias->desde);
    s.bind(k + 1, dias->hasta);
    return k + 2;
}

}  // namespace core::lineas_carga

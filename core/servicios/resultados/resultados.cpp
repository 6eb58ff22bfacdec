// The impact evaluation's connection, the first real management of each
// opportunity key and the clients' sales photos.
#include "core/servicios/resultados/resultados.hpp"

#include <SQLiteCpp/Statement.h>

#include <algorithm>
#include <set>

#include "core/plataforma/formato.hpp"
#include "core/plataforma/texto.hpp"
#include "core/almacen/lectura_registros.hpp"
#include "core/servicios/reglas/calendario_datos.hpp"
#include "core/servicios/reglas/ciclo_casos.hpp"
#include "core/servicios/reglas/gestion_previa.hpp"
#include "core/almacen/sqlite_context.hpp"

namespace core::servicios::resultados_v1 {

namespace pf = core::plataforma;
namespace lr = core::servicios::lectura_registros;

SQLite::Database _conectar(const std::optional<std::filesystem::path>& db_path) {
    return core::sqlite_context::abrir_lector_existente(_ruta(db_path), "No existe base de datos: ", ESPERA_IMPACTO_MS,
                                                        /*query_only=*/true);
}

namespace {

// "?, ?, ..." with `n` placeholders.
std::string marcadores(std::size_t n) {
    // Three give "?,?,?" and zero an empty text. Callers must then bind exactly as many values, in
    // order.
    std::string r;
    for (std::size_t i = 0; i < n; ++i) r += i == 0 ? "?" : ",?";
    return r;
}

}  // namespace

bool _es_gestion_real(const Valor& tipo_contacto, const Valor& estado) {
    // The first two arguments are left empty, so contact type and state are all this call supplies
    // for the decision.
    return gestion_previa::es_gestion(Valor{}, Valor{}, tipo_contacto, estado);
}

std::map<std::string, PrimeraGestionReal> _primera_gestion_real_por_clave(SQLite::Database& con,
                                                                          std::int64_t empresa_id,
                                                                          const std::vector<Valor>& claves) {
    std::map<std::string, PrimeraGestionReal> r;
    // Nothing asked for, nothing read: the return comes before the case reader is built.
    if (claves.empty()) return r;
    const ciclo_casos::LectorCasos casos(con, empresa_id);
    // The set removes repeated keys, and empty texts are dropped, so each key is asked for once.
    std::set<std::string> preparadas;
    for (const auto& c : claves)
        if (std::string t = _txt(c); !t.empty()) preparadas.insert(std::move(t));
    const std::vector<std::string> lista(preparadas.begin(), preparadas.end());
    // The reader hands over one management at a time, and the first one accepted for a key stays.
    // "First" therefore rests on the order in which the reader delivers them. A rejected
    // management leaves the key open for a later one.
    gestiones_reales::leer(
        con, empresa_id, &lista,
        [&](const std::string& clave, std::int64_t ejecucion, std::int64_t, PrimeraGestionReal g) {
            // Only the episode in force's managements: an earlier episode's stay
            // history, and a person's word on the system's closure manages nothing.
            if (r.count(clave) ||
                casos.episodio_de_accion(clave, g.seguimiento_id, ejecucion) != casos.caso(clave).episodio.numero ||
                casos.palabra_sobre_cierre(clave, g.seguimiento_id))
                return;
            r.emplace(clave, std::move(g));
        });
    return r;
}

std::optional<Fecha> _ultima_fecha_venta(SQLite::Database& con, std::int64_t empresa_id) {
    return resultados_periodos::_corte_ventas(con, empresa_id);
}

VentasClientes _ventas_clientes_en_memoria(SQLite::Database& con, std::int64_t empresa_id,
                                           const std::vector<std::optional<std::int64_t>>& cliente_ids,
                                           const std::optional<Fecha>& hasta) {
    VentasClientes r;
    std::set<std::int64_t> unicos;
    for (const auto& id : cliente_ids)
        if (id) unicos.insert(*id);
    // Without a client or without a cut the result is empty and no query runs.
    if (unicos.empty() || !hasta) return r;
    const std::vector<std::int64_t> ids(unicos.begin(), unicos.end());
    const std::string limite = pf::texto_iso(*hasta);
    // The ids go in batches because SQLite limits the bound values of a statement; the last batch
    // takes whatever remains. Ids are unique, so all the rows of a client come from a single
    // batch.
    for (std::size_t desde = 0; desde < ids.size(); desde += LOTE) {
        const std::size_t n = std::min(LOTE, ids.size() - desde);
        // The order by client and day is a condition of _foto_desde_memoria, which stops at the
        // first line past its cut.
        SQLite::Statement st(con,
                             "SELECT cliente_id_orbel, date(fecha) AS fecha, venta_neta, costo_total FROM ventas "
                             "WHERE empresa_id=? AND tratamiento_movimiento='VENTA' AND cliente_id_orbel IN (" +
                                 marcadores(n) + ") AND date(fecha)<=? ORDER BY cliente_id_orbel, date(fecha)");
        int i = 1;
        st.bind(i++, static_cast<int64_t>(empresa_id));
        for (std::size_t k = 0; k < n; ++k) st.bind(i++, static_cast<int64_t>(ids[desde + k]));
        st.bind(i, limite);
        while (st.executeStep()) {
            const auto f = _fecha(lr::valor_columna(st.getColumn(1)));
            if (!f) continue;
            const auto& costo = st.getColumn(3);
            // A NULL sale becomes 0, but a NULL cost stays absent, so that the photo can tell an
            // unknown cost from a cost of zero. Clients without lines get no entry at all.
            r[st.getColumn(0).getInt64()].push_back(
                {*f, st.getColumn(2).isNull() ? 0.0 : st.getColumn(2).getDouble(),
                 costo.isNull() ? std::nullopt : std::optional<double>(costo.getDouble())});
        }
    }
    return r;
}

namespace {

// The photo's derived fields from the window's sums and the last purchase.
FotoComercial completar_foto(Fecha corte, double venta, double costo, std::int64_t n, std::int64_t n_costo,
                             std::optional<Fecha> ultima) {
    FotoComercial foto;
    foto.corte = corte;
    foto.venta_30d = venta;
    foto.costo_30d = costo;
    foto.ultima_compra = ultima;
    // Left empty when there is no last purchase, rather than 0, which would mean a purchase on the
    // day of the cut.
    if (ultima) foto.dias_sin_compra = corte - *ultima;
    // Every line in the window must carry a cost. With three lines and two costs the margin stays
    // empty, since the missing cost would make it look higher than it is.
    foto.costos_completos = n > 0 && n_costo == n;
    if (foto.costos_completos) foto.margen = _margen(venta, costo);
    return foto;
}

}  // namespace

FotoComercial _foto_desde_memoria(const std::vector<FilaVentaCliente>* filas, Fecha corte) {
    // The cut's own day counts, so 29 days back make a window of 30: for November 30 it starts on
    // November 1.
    const Fecha desde = corte - 29;
    double venta = 0.0, costo = 0.0;
    std::int64_t n = 0, n_costo = 0;
    std::optional<Fecha> ultima;
    if (filas) {
        for (const auto& f : *filas) {
            // Relies on the lines being in ascending day order; in any other order this would drop
            // lines that belong to the window.
            if (f.fecha > corte) break;
            // Taken before the window test, so a purchase older than 30 days still gives the last
            // day while adding nothing to the sums.
            ultima = f.fecha;
            if (f.fecha < desde) continue;
            venta += f.venta_neta;
            ++n;
            if (f.costo_total) {
                costo += *f.costo_total;
                ++n_costo;
            }
        }
    }
    return completar_foto(corte, venta, costo, n, n_costo, ultima);
}

std::map<std::int64_t, AgregadoVentasCliente> _ventas_agregadas(SQLite::Database& con, std::int64_t empresa_id,
                                                                const std::vector<std::int64_t>& cliente_ids,
                                                                Fecha desde, Fecha hasta) {
    std::map<std::int64_t, AgregadoVentasCliente> r;
    const std::set<std::int64_t> unicos(cliente_ids.begin(), cliente_ids.end());
    const std::vector<std::int64_t> ids(unicos.begin(), unicos.end());
    // Every client asked for gets an entry, so one without sales in the range reads as zeros
    // instead of being absent.
    for (std::int64_t id : ids) r[id] = {};
    for (std::size_t inicio = 0; inicio < ids.size(); inicio += LOTE_AGREGADOS) {
        const std::size_t n = std::min(LOTE_AGREGADOS, ids.size() - inicio);
        // COUNT(costo_total) skips NULLs while COUNT(*) does not; comparing the two shows whether
        // all the costs are known. SUM over nothing but NULL costs is NULL and is read as 0 below.
        // MAX sees only the range, so it is not the client's last purchase overall.
        SQLite::Statement st(con,
                             "SELECT cliente_id_orbel, SUM(COALESCE(venta_neta,0)), SUM(costo_total), "
                             "MAX(date(fecha)), COUNT(*), COUNT(costo_total) FROM ventas "
                             "WHERE empresa_id=? AND tratamiento_movimiento='VENTA' AND cliente_id_orbel IN (" +
                                 marcadores(n) + ") AND date(fecha) BETWEEN ? AND ? GROUP BY cliente_id_orbel");
        int i = 1;
        st.bind(i++, static_cast<int64_t>(empresa_id));
        for (std::size_t k = 0; k < n; ++k) st.bind(i++, static_cast<int64_t>(ids[inicio + k]));
        st.bind(i++, pf::texto_iso(desde));
        st.bind(i, pf::texto_iso(hasta));
        while (st.executeStep()) {
            AgregadoVentasCliente& a = r[st.getColumn(0).getInt64()];
            a.venta = st.getColumn(1).isNull() ? 0.0 : st.getColumn(1).getDouble();
            a.costo = st.getColumn(2).isNull() ? 0.0 : st.getColumn(2).getDouble();
            a.ultima = _fecha(lr::valor_columna(st.getColumn(3)));
            a.n = st.getColumn(4).getInt64();
            a.n_costo = st.getColumn(5).getInt64();
        }
    }
    return r;
}

std::optional<Fecha> _ultima_compra_hasta(SQLite::Database& con, std::int64_t empresa_id, std::int64_t cliente_id,
                                          Fecha corte) {
    // An aggregate without GROUP BY returns one row even when no line matches, with NULL as its
    // day.
    SQLite::Statement st(con,
                         "SELECT MAX(date(fecha)) FROM ventas WHERE empresa_id=? AND cliente_id_orbel=? "
                         "AND tratamiento_movimiento='VENTA' AND date(fecha)<=?");
    st.bind(1, static_cast<int64_t>(empresa_id));
    st.bind(2, static_cast<int64_t>(cliente_id));
    st.bind(3, pf::texto_iso(corte));
    return st.executeStep() ? _fecha(lr::valor_columna(st.getColumn(0))) : std::nullopt;
}

FotoComercial _foto_cliente(SQLite::Database& con, std::int64_t empresa_id, std::int64_t cliente_id, Fecha corte) {
    // The same 30-day window as _foto_desde_memoria, here summed by SQLite. Both end in
    // completar_foto, so the derived fields follow the same rules.
    const AgregadoVentasCliente a = _ventas_agregadas(con, empresa_id, {cliente_id}, corte - 29, corte)[cliente_id];
    // A second query is needed because the sums above know nothing of purchases before the window.
    return completar_foto(corte, a.venta, a.costo, a.n, a.n_costo,
                          _ultima_compra_hasta(con, empresa_id, cliente_id, corte));
}

std::optional<double> _margen(std::optional<double> venta, std::optional<double> costo) {
    const double v = venta.value_or(0.0);
    const double c = costo.value_or(0.0);
    // Guards the division; an absent sale counts as 0 and has no margin either. A sale of 1000
    // with a cost of 700 gives 0.3, a fraction and not a percentage.
    if (v == 0.0) return std::nullopt;
    return (v - c) / v;
}

}  // namespace core::servicios::resultados_v1

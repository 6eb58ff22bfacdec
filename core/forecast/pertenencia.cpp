/*
 * Judges, for each closure of a company, whether it belongs to the store at hand. The store's id
 * and latest sales mark are read once and compared with the names recorded for the closure; a
 * closure without names is judged by counting the store's sales rows up to the snapshot's cutoff.
 * The resulting list is then reduced to a set of foreign ids or a count of those from another
 * store. The evaluation functions accept such a set to leave those runs out.
 */
#include "core/forecast/pertenencia.hpp"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <initializer_list>
#include <map>
#include <utility>

#include "core/almacen/lectura_registros.hpp"
#include "core/almacen/revision_ventas.hpp"
#include "core/forecast/sales_reader.hpp"

namespace core::forecast::pertenencia {

namespace lr = core::servicios::lectura_registros;

// The mark stays empty when the store has no revision record; the id is then all that identifies
// it.
Base leer_base(SQLite::Database& base) {
    Base b;
    b.id = base.execAndGet("PRAGMA main.application_id").getInt64();
    if (const auto r = revision_ventas::leer(base)) b.marca = r->marca;
    return b;
}

void nombrar(SQLite::Database& auditoria, std::int64_t cierre_id, const Base& b) {
    SQLite::Statement q(auditoria,
                        "INSERT OR IGNORE INTO closure_stores (closure_id, store_id, sales_mark, bound_at) "
                        "VALUES (?,?,?,?)");
    q.bind(1, static_cast<int64_t>(cierre_id));
    q.bind(2, static_cast<int64_t>(b.id));
    q.bind(3, b.marca);
    q.bind(4, sales_reader::utcnow());
    q.exec();
}

// Only reads both databases. Table and column checks come before the queries because preparing a
// statement on a missing table or column throws; without a usable closure table the result is
// empty.
std::vector<Cierre> cierres(SQLite::Database& auditoria, SQLite::Database& base, std::int64_t empresa_id) {
    std::vector<Cierre> r;
    const auto tablas = lr::tablas(auditoria);
    // An audit of another layout holds no closure this reading knows.
    const auto tiene = [&](const char* tabla, std::initializer_list<const char*> columnas) {
        if (!tablas.count(tabla)) return false;
        const auto cs = lr::columnas(auditoria, tabla);
        for (const char* c : columnas)
            if (!cs.count(c)) return false;
        return true;
    };
    if (!tiene("period_closures", {"id", "empresa_id", "month", "snapshot_hash"})) return r;
    // A closure can carry several names, one for each store or mark it was confirmed with, so they
    // are kept as a list per closure.
    std::map<std::int64_t, std::vector<std::pair<std::int64_t, std::string>>> nombres;
    if (tiene("closure_stores", {"closure_id", "store_id", "sales_mark"})) {
        SQLite::Statement q(auditoria, "SELECT closure_id, store_id, sales_mark FROM closure_stores");
        while (q.executeStep())
            nombres[q.getColumn(0).getInt64()].emplace_back(q.getColumn(1).getInt64(), q.getColumn(2).getString());
    }
    const Base esta = leer_base(base);
    const bool con_marcas = lr::tabla_existe(base, "ventas_marcas");
    // A name with an empty mark is accepted on its id alone. Otherwise the store must know the
    // mark, and the table is tested first so that a store without marks answers false instead of
    // being queried.
    const auto sostiene = [&](const std::string& marca) {
        if (marca.empty()) return true;
        return con_marcas && revision_ventas::marca_conocida(base, marca);
    };
    // Without the snapshot table the query returns NULL for cutoff and row count, the same values
    // the LEFT JOIN gives for a missing snapshot, so the loop handles both cases in one branch.
    const bool con_instantaneas = tiene("source_snapshots", {"snapshot_hash", "cutoff", "row_count"});
    SQLite::Statement q(auditoria, con_instantaneas
                                       ? "SELECT c.id, c.month, s.cutoff, s.row_count, c.snapshot_hash FROM "
                                         "period_closures c "
                                         "LEFT JOIN source_snapshots s ON s.snapshot_hash = c.snapshot_hash "
                                         "WHERE c.empresa_id=? ORDER BY c.month DESC, c.id DESC"
                                       : "SELECT id, month, NULL, NULL, snapshot_hash FROM period_closures "
                                         "WHERE empresa_id=? "
                                         "ORDER BY month DESC, id DESC");
    q.bind(1, static_cast<int64_t>(empresa_id));
    const bool con_ventas = lr::tabla_existe(base, "ventas");
    // Row counts by cutoff, so that closures sharing one cutoff count the store's sales only once.
    std::map<std::string, std::int64_t> filas_al_corte;
    while (q.executeStep()) {
        Cierre c;
        c.id = q.getColumn(0).getInt64();
        c.month = q.getColumn(1).getString();
        c.snapshot_hash = q.getColumn(4).getString();
        if (const auto it = nombres.find(c.id); it != nombres.end()) {
            // Starts as another store's and changes if any one name matches. With names (7, "a")
            // and (9, "b"), a store with id 9 owns the closure only if it still holds "b".
            c.de = De::otra_base;
            for (const auto& [id, marca] : it->second)
                if (id == esta.id && sostiene(marca)) c.de = De::esta;
        } else if (q.getColumn(2).isNull() || q.getColumn(3).isNull() || !con_ventas) {
            // With no names and nothing to count against, ownership cannot be shown, so the
            // closure is not applied to the store.
            c.de = De::sin_sostener;
        } else {
            const std::string corte = q.getColumn(2).getString();
            auto it = filas_al_corte.find(corte);
            if (it == filas_al_corte.end())
                it = filas_al_corte.emplace(corte, sales_reader::contar_filas(base, empresa_id, corte)).first;
            // The match must be exact: for a snapshot of 120 rows, a store counting 120 up to the
            // cutoff owns the closure, and one counting 119 or 121 does not.
            c.de = it->second == q.getColumn(3).getInt64() ? De::esta : De::sin_sostener;
        }
        r.push_back(std::move(c));
    }
    return r;
}

// Takes in both verdicts other than esta, so closures that could not be sustained are excluded
// along with those of another store.
std::set<std::int64_t> ajenos(const std::vector<Cierre>& cierres) {
    std::set<std::int64_t> r;
    for (const auto& c : cierres)
        if (c.de != De::esta) r.insert(c.id);
    return r;
}

// Narrower than ajenos: closures marked sin_sostener are not counted, so this number can be
// smaller than the size of that set.
std::int64_t de_otra_base(const std::vector<Cierre>& cierres) {
    std::int64_t n = 0;
    for (const auto& c : cierres) n += c.de == De::otra_base ? 1 : 0;
    return n;
}

}  // namespace core::forecast::pertenencia

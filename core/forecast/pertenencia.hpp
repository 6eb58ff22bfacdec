#pragma once
// Which store a month confirmation of the forecast's audit belongs to. The
// audit file stays in the folder while the store beside it can change: a
// store of another folder accepted with `verificar --aceptar-copia`, an older
// copy put back. A confirmation applies only to the store it confirmed, and
// so do the runs, publications and evaluations that stand on it: the months
// of an accepted store read by what that store holds. Each closure names its
// store in `closure_stores` (audit_store.hpp): by the id its integrity record
// names it by (the store header's application id) and by the latest mark of
// the store's sales inserts when the confirmed snapshot was read
// (core::revision_ventas). A closure belongs to the store at hand when one
// of its names has that store's id and a mark the store still holds: a store
// of another folder has another id; a copy of this one that went on apart,
// or an older one put back, does not hold the mark. A closure that names no
// store (confirmed before closures named theirs) belongs to the store that
// holds as many sales up to its snapshot's cut as the snapshot did. Nothing
// of the audit is removed: the rows of another store stay, not applied.
#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace SQLite {
class Database;
}  // namespace SQLite

namespace core::forecast::pertenencia {

// A store as a closure names it.
struct Base {
    std::int64_t id = 0;  // its header's application id
    std::string marca;    // the latest mark of its sales inserts; empty without one
};

// The store on `base` as the caller's read finds it.
Base leer_base(SQLite::Database& base);

// Names `b` as the store closure `cierre_id` confirmed, within the caller's
// transaction on the audit (a closure confirmed again names each store once).
void nombrar(SQLite::Database& auditoria, std::int64_t cierre_id, const Base& b);

enum class De {
    esta,          // the store at hand
    otra_base,     // another store: another id, or a state the store does not hold
    sin_sostener,  // names no store, and the store does not hold its snapshot's sales
};

struct Cierre {
    std::int64_t id = 0;
    std::string month;          // "YYYY-MM"
    std::string snapshot_hash;  // of the sales it confirmed, frozen when confirmed
    De de = De::esta;
};

// The company's closures, newest month first and the highest id first within
// one month, each judged against the store on `base`; none without the
// audit's closures.
std::vector<Cierre> cierres(SQLite::Database& auditoria, SQLite::Database& base, std::int64_t empresa_id);

// The ids of the closures that do not belong to the store: what stands on
// them (runs, their publications and evaluations) is not the store's. A
// closure the audit does not hold at all is none of them.
std::set<std::int64_t> ajenos(const std::vector<Cierre>& cierres);

// How many of them were confirmed on another store.
std::int64_t de_otra_base(const std::vector<Cierre>& cierres);

}  // namespace core::forecast::pertenencia

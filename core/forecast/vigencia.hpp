#pragma once
// Whether a month confirmation of the forecast's audit still stands: one
// answer, which the forecast service asks for the closure it issues from and
// the confirmation it says was withdrawn, and the data calendar for the month
// it reads closed by the user's confirmation, and so every reader of a
// month's state. A confirmation stands while a fresh snapshot of the sales up
// to its month's last day has the hash frozen when it was confirmed: sales
// that later change that month (a late load with lines dated in it, a line
// changed or removed) withdraw it, and with it every confirmation of a later
// month, whose snapshot holds the changed month too. The confirmations are
// examined newest month first, the highest id first within a month, those of
// another store passed over (pertenencia.hpp); the first that stands is the
// current one and no older one is read.
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "core/forecast/estado.hpp"
#include "core/forecast/pertenencia.hpp"

namespace SQLite {
class Database;
}  // namespace SQLite

namespace core::forecast::vigencia {

struct Vigencia {
    // The newest confirmation of the store that stands: the current closure.
    std::optional<pertenencia::Cierre> vigente;
    // The newest confirmation of the store when it no longer stands, with
    // the oldest month examined whose confirmation no longer stands either:
    // the sales up to that one's end changed. None when the newest stands.
    std::optional<ConfirmacionRetirada> retirada;
};

// The rule over `cierres` (pertenencia::cierres: newest first), `sostiene`
// telling whether a fresh snapshot of a closure's month has its hash.
Vigencia juzgar(const std::vector<pertenencia::Cierre>& cierres,
                const std::function<bool(const pertenencia::Cierre&)>& sostiene);

// The company's confirmations of the audit on `auditoria` judged against the
// store on `base`, whose sales are read in the caller's transaction (or one
// of its own). A verdict is kept only to save a snapshot: under the store's
// state as revision_ventas::huella_lectura reads it (every line and master
// row a snapshot reads, changed by DORVA or by another program), for this
// process and beside the store for the next ones, so that the readers of one
// state hash its snapshot once. A store whose state cannot be read keeps no
// verdict, and a file beside it that cannot be read whole holds none: each
// is drawn again from a fresh snapshot. A snapshot that cannot be read (a
// line no snapshot admits) lets no confirmation stand; the store's damage
// propagates.
Vigencia leer(SQLite::Database& auditoria, SQLite::Database& base, std::int64_t empresa_id);

// Forgets the verdicts this process drew, as a process that starts knows
// none: the next reading asks the file beside the store, or a snapshot.
void olvidar();

}  // namespace core::forecast::vigencia

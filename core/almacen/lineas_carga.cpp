/*
 * Answers questions about a company's lines from the row kept with its newest load, and reads
 * `ventas` when that row no longer matches the store. A load calls `lineas_antes_de_cargar` before
 * writing, notes each line in a `LineasCarga` and ends with `guardar_resumen`, which stamps the
 * row with the store's state. Later reads pass through `resumen_vigente`, which compares that
 * stamp with the present state. Separately, `dias_de_la_carga` decides whether a query over one
 * load may be narrowed to its dates, and `clausula_dias` with `enlazar_dias` adds that condition
 * to the caller's SQL.
 */
#include "core/almacen/lineas_carga.hpp"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <algorithm>

#include "core/almacen/esquema.hpp"
#include "core/almacen/revision_ventas.hpp"
#include "core/almacen/sentencia_cruda.hpp"
#include "core/plataforma/fechas.hpp"

namespace core::lineas_carga {

namespace {

// One pointer per thread, so it needs no lock; it is null while no `MemoriaDias` is open on the
// thread.
thread_local MemoriaDias* memoria_activa = nullptr;

// True when the load's days are at most half of the company's stored days:
// only then does reading them through the date index beat one pass over the
// history (a first load spans all of it). Two index look-ups: one query
// asking both MIN and MAX walks the company's whole index instead.
bool periodo_corto(SQLite::Database& con, std::int64_t empresa_id, const DiasCarga& dias) {
    SQLite::Statement s(con,
                        "SELECT (SELECT MIN(fecha) FROM ventas WHERE empresa_id=?1), "
                        "(SELECT MAX(fecha) FROM ventas WHERE empresa_id=?1)");
    s.bind(1, static_cast<int64_t>(empresa_id));
    // The two subqueries give a row even for a company without lines, so the NULL tests are what
    // catch that case.
    if (!s.executeStep() || s.getColumn(0).isNull() || s.getColumn(1).isNull()) return false;
    const auto primero = core::plataforma::fecha_desde_iso(s.getColumn(0).getString());
    const auto ultimo = core::plataforma::fecha_desde_iso(s.getColumn(1).getString());
    const auto desde = core::plataforma::fecha_desde_iso(dias.desde);
    const auto hasta = core::plataforma::fecha_desde_iso(dias.hasta);
    if (!primero || !ultimo || !desde || !hasta) return false;
    // Doubling the load's span avoids a division: against a history 100 days long, a load spanning
    // 50 passes (100 <= 100) and one spanning 51 does not (102).
    return 2 * (*hasta - *desde) <= *ultimo - *primero;
}

// The company's line count and highest id, counted.
LineasEmpresa contar(SQLite::Database& con, std::int64_t empresa_id) {
    SentenciaCruda s(con, "SELECT COUNT(*), COALESCE(MAX(venta_id), 0) FROM ventas WHERE empresa_id = ?");
    s.entero(1, empresa_id);
    // `fechas_iso` keeps its default of true; a caller that needs the real answer sets it from
    // `recorrer_fechas_iso`.
    LineasEmpresa r;
    if (s.paso()) {
        r.lineas = sqlite3_column_int64(s.q, 0);
        r.ultima = sqlite3_column_int64(s.q, 1);
    }
    return r;
}

// Whether every date of the company is ISO text, read through its date
// index: the smallest and the largest first (a number sorts before every
// text, a blob after), then each distinct text once, one look-up each from
// the one before (a few thousand days of history); dates that are nearly all
// distinct (times of day) are read on in one pass after the first thousands.
bool recorrer_fechas_iso(SQLite::Database& con, std::int64_t empresa_id) {
    SentenciaCruda extremos(con,
                            "SELECT (SELECT MIN(fecha) FROM ventas WHERE empresa_id = ?1), typeof((SELECT MIN(fecha) "
                            "FROM ventas WHERE empresa_id = ?1)), typeof((SELECT MAX(fecha) FROM ventas WHERE "
                            "empresa_id = ?1))");
    extremos.entero(1, empresa_id);
    if (!extremos.paso() || sqlite3_column_type(extremos.q, 0) == SQLITE_NULL) return true;  // no line
    const auto tipo = [&](int i) {
        return std::string_view(reinterpret_cast<const char*>(sqlite3_column_text(extremos.q, i)));
    };
    // Text at both ends means text in between, so the walk below compares dates as text with no
    // further type test.
    if (tipo(1) != "text" || tipo(2) != "text") return false;
    // Copies the text out, because SQLite's pointer is good only until the statement is stepped or
    // reset.
    const auto texto = [](sqlite3_stmt* q) {
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(q, 0));
        return std::string(p ? p : "", p ? static_cast<std::size_t>(sqlite3_column_bytes(q, 0)) : 0);
    };
    std::string dia = texto(extremos.q);
    constexpr int SALTOS = 4096;
    SentenciaCruda siguiente(con, "SELECT MIN(fecha) FROM ventas WHERE empresa_id = ? AND fecha > ?");
    // Each turn checks one distinct date and jumps to the next greater one, so a day with 300
    // lines costs a single look-up.
    for (int n = 0; n < SALTOS; ++n) {
        if (!es_fecha_iso(dia)) return false;
        // SQLite refuses new bindings on a statement that has been stepped and not reset.
        sqlite3_reset(siguiente.q);
        siguiente.entero(1, empresa_id);
        siguiente.texto(2, dia);
        // MIN over no rows still gives one row, holding NULL: there is no later date and every one
        // before it passed.
        if (!siguiente.paso() || sqlite3_column_type(siguiente.q, 0) == SQLITE_NULL) return true;
        dia = texto(siguiente.q);
    }
    // The rest in one pass, equal texts together.
    SentenciaCruda resto(con, "SELECT fecha FROM ventas WHERE empresa_id = ? AND fecha >= ? ORDER BY fecha");
    // `dia` was fetched by the last jump but not yet checked, which is why the query takes dates
    // from it on (>=) and not after it.
    resto.entero(1, empresa_id);
    resto.texto(2, dia);
    std::string anterior;
    bool hay_anterior = false;
    while (resto.paso()) {
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(resto.q, 0));
        const std::string_view t(p ? p : "", p ? static_cast<std::size_t>(sqlite3_column_bytes(resto.q, 0)) : 0);
        // ORDER BY puts equal dates side by side, so remembering one text is enough to check each
        // distinct date once.
        if (hay_anterior && t == anterior) continue;
        if (!es_fecha_iso(t)) return false;
        anterior.assign(t);
        hay_anterior = true;
    }
    return true;
}

// `carga_id` as the key makes a second save for a load replace the first. The two dates may be
// NULL: a load without lines, or with a date not stored as text, has no span.
constexpr const char* SQL_TABLA =
    "CREATE TABLE IF NOT EXISTS cargas_lineas (carga_id INTEGER PRIMARY KEY, empresa_id INTEGER NOT NULL, "
    "estado TEXT NOT NULL, lineas_antes INTEGER NOT NULL, ultima_antes INTEGER NOT NULL, "
    "fechas_iso_antes INTEGER NOT NULL, lineas_carga INTEGER NOT NULL, primera_carga INTEGER NOT NULL, "
    "ultima_carga INTEGER NOT NULL, fecha_desde TEXT, fecha_hasta TEXT, fechas_texto_carga INTEGER NOT NULL, "
    "fechas_iso_carga INTEGER NOT NULL)";

std::optional<std::string> texto_o_nada(sqlite3_stmt* q, int i) {
    // The type is asked before the text because `sqlite3_column_text` would turn a number into
    // text. An empty text is still a value here, not a missing one.
    if (sqlite3_column_type(q, i) != SQLITE_TEXT) return std::nullopt;
    return std::string(reinterpret_cast<const char*>(sqlite3_column_text(q, i)),
                       static_cast<std::size_t>(sqlite3_column_bytes(q, i)));
}

}  // namespace

// Tests the shape only: "2024-01-05 10:30" passes, "2024-1-5" does not, and month and day ranges
// are not looked at. The length must be tested first, since `digitos` indexes without a bounds
// check.
bool es_fecha_iso(std::string_view t) {
    const auto digitos = [&t](std::size_t desde, std::size_t n) {
        for (std::size_t i = desde; i < desde + n; ++i)
            if (t[i] < '0' || t[i] > '9') return false;
        return true;
    };
    return t.size() >= 10 && digitos(0, 4) && t[4] == '-' && digitos(5, 2) && t[7] == '-' && digitos(8, 2);
}

// `primera` and `ultima` are the ids of the first and latest call, not a minimum and maximum, so
// lines have to be noted in rising id order for `lineas_hasta` to rely on them.
void LineasCarga::anotar(std::int64_t venta_id, std::optional<std::string_view> fecha) {
    if (insertadas++ == 0) primera = venta_id;
    ultima = venta_id;
    // One date that is not text ends the span for good: nothing here sets `fechas_texto` back to
    // true.
    if (!fecha) {
        fechas_texto = fechas_iso = false;
        desde.reset();
        hasta.reset();
        return;
    }
    fechas_iso = fechas_iso && es_fecha_iso(*fecha);
    // Without this return a later text date would start a new span that leaves out the line
    // without one.
    if (!fechas_texto) return;
    // The first date sets both ends. After "2024-03-05", "2024-03-02" and "2024-03-09" the span
    // runs from "2024-03-02" to "2024-03-09".
    if (!desde || *fecha < *desde) desde = std::string(*fecha);
    if (!hasta || *fecha > *hasta) hasta = std::string(*fecha);
}

// With 100 lines up to id 140 before and 20 inserted up to id 160, this gives 120 lines and 160. A
// load that inserted nothing leaves both figures as they were.
LineasEmpresa Resumen::despues() const {
    LineasEmpresa d;
    d.lineas = antes.lineas + carga.insertadas;
    d.ultima = carga.insertadas > 0 ? std::max(antes.ultima, carga.ultima) : antes.ultima;
    d.fechas_iso = antes.fechas_iso && carga.fechas_iso;
    return d;
}

void asegurar_tabla(SQLite::Database& con) { con.exec(SQL_TABLA); }

std::optional<Resumen> resumen_vigente(SQLite::Database& con, std::int64_t empresa_id) {
    // A SELECT over a missing table cannot be prepared, so the table is looked for first.
    if (!esquema::tabla_existe(con, "cargas_lineas")) return std::nullopt;
    SentenciaCruda s(con,
                     "SELECT carga_id, estado, lineas_antes, ultima_antes, fechas_iso_antes, lineas_carga, "
                     "primera_carga, ultima_carga, fecha_desde, fecha_hasta, fechas_texto_carga, fechas_iso_carga "
                     "FROM cargas_lineas WHERE empresa_id = ? ORDER BY carga_id DESC LIMIT 1");
    s.entero(1, empresa_id);
    if (!s.paso()) return std::nullopt;
    const auto estado = texto_o_nada(s.q, 1);
    const auto vigente = revision_ventas::huella_lectura(con);
    // The row counts only while its stamp equals the present state; a missing value on either side
    // also means no answer. Only the newest load's row is tried, never an older one.
    if (!estado || !vigente || *estado != *vigente) return std::nullopt;
    Resumen r;
    r.carga_id = sqlite3_column_int64(s.q, 0);
    r.antes.lineas = sqlite3_column_int64(s.q, 2);
    r.antes.ultima = sqlite3_column_int64(s.q, 3);
    r.antes.fechas_iso = sqlite3_column_int64(s.q, 4) != 0;
    r.carga.insertadas = sqlite3_column_int64(s.q, 5);
    r.carga.primera = sqlite3_column_int64(s.q, 6);
    r.carga.ultima = sqlite3_column_int64(s.q, 7);
    r.carga.desde = texto_o_nada(s.q, 8);
    r.carga.hasta = texto_o_nada(s.q, 9);
    r.carga.fechas_texto = sqlite3_column_int64(s.q, 10) != 0;
    r.carga.fechas_iso = sqlite3_column_int64(s.q, 11) != 0;
    return r;
}

LineasEmpresa lineas_antes_de_cargar(SQLite::Database& con, std::int64_t empresa_id) {
    // What stood after the newest load is what stands before this one. This holds only until the
    // new load writes.
    if (const auto r = resumen_vigente(con, empresa_id)) return r->despues();
    {
        // Stops at the first line found. For an empty company the default result has `fechas_iso`
        // true, so after a first load the answer rests on that load's own dates.
        SentenciaCruda s(con, "SELECT 1 FROM ventas WHERE empresa_id = ? LIMIT 1");
        s.entero(1, empresa_id);
        if (!s.paso()) return {};
    }
    LineasEmpresa r = contar(con, empresa_id);
    r.fechas_iso = recorrer_fechas_iso(con, empresa_id);
    return r;
}

void guardar_resumen(SQLite::Database& con, std::int64_t empresa_id, std::int64_t carga_id, const LineasEmpresa& antes,
                     const LineasCarga& carga) {
    // Comes before the state is read: creating the table changes the schema, and the stamp must be
    // taken after such a change.
    asegurar_tabla(con);
    const auto estado = revision_ventas::huella_lectura(con);
    if (!estado) return;  // a store whose state cannot be read keeps nothing
    SentenciaCruda s(con,
                     "INSERT OR REPLACE INTO cargas_lineas (carga_id, empresa_id, estado, lineas_antes, "
                     "ultima_antes, fechas_iso_antes, lineas_carga, primera_carga, ultima_carga, fecha_desde, "
                     "fecha_hasta, fechas_texto_carga, fechas_iso_carga) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
                     "?, ?)");
    s.entero(1, carga_id);
    s.entero(2, empresa_id);
    s.texto(3, *estado);
    s.entero(4, antes.lineas);
    s.entero(5, antes.ultima);
    s.entero(6, antes.fechas_iso ? 1 : 0);
    s.entero(7, carga.insertadas);
    s.entero(8, carga.primera);
    s.entero(9, carga.ultima);
    // A parameter left unbound is NULL in SQLite, so a missing end of the span is stored as NULL
    // and `texto_o_nada` reads it back as nothing.
    if (carga.desde) s.texto(10, *carga.desde);
    if (carga.hasta) s.texto(11, *carga.hasta);
    s.entero(12, carga.fechas_texto ? 1 : 0);
    s.entero(13, carga.fechas_iso ? 1 : 0);
    (void)s.paso();
}

LineasEmpresa cuenta_de_lineas(SQLite::Database& con, std::int64_t empresa_id) {
    if (const auto r = resumen_vigente(con, empresa_id)) {
        LineasEmpresa d = r->despues();
        // Makes this path give the same result as `contar`, which leaves the flag true, so the two
        // can be compared whole.
        d.fechas_iso = true;
        return d;
    }
    return contar(con, empresa_id);
}

bool fechas_iso(SQLite::Database& con, std::int64_t empresa_id) {
    if (const auto r = resumen_vigente(con, empresa_id)) return r->despues().fechas_iso;
    return recorrer_fechas_iso(con, empresa_id);
}

std::int64_t lineas_hasta(SQLite::Database& con, std::int64_t empresa_id, std::int64_t hasta) {
    if (const auto r = resumen_vigente(con, empresa_id)) {
        const LineasEmpresa d = r->despues();
        // Say 100 lines up to id 140 stood before, and the load added 20 with ids 141 to 160.
        // `hasta` 160 gives 120 and 140 gives 100, while 139 or 150 falls inside a group and has
        // to be counted.
        if (hasta >= d.ultima) return d.lineas;
        if (hasta >= r->antes.ultima && (r->carga.insertadas == 0 || hasta < r->carga.primera)) return r->antes.lineas;
    }
    // INDEXED BY makes SQLite use this index or refuse the statement; it does not fall back to
    // another plan.
    SentenciaCruda s(con,
                     "SELECT COUNT(*) FROM ventas INDEXED BY idx_ventas_empresa_fecha "
                     "WHERE empresa_id = ? AND venta_id <= ?");
    s.entero(1, empresa_id);
    s.entero(2, hasta);
    return s.paso() ? sqlite3_column_int64(s.q, 0) : -1;
}

std::optional<DiasCarga> dias_de_la_carga(SQLite::Database& con, std::int64_t empresa_id, std::int64_t carga_id) {
    SQLite::Statement carga(con,
                            "SELECT fecha_minima, fecha_maxima, filas_importadas FROM cargas WHERE carga_id=? AND "
                            "empresa_id=?");
    carga.bind(1, static_cast<int64_t>(carga_id));
    carga.bind(2, static_cast<int64_t>(empresa_id));
    // Also ends here when the load exists but belongs to another company.
    if (!carga.executeStep()) return std::nullopt;
    for (int i = 0; i < 3; ++i)
        if (carga.getColumn(i).isNull()) return std::nullopt;
    DiasCarga dias{carga.getColumn(0).getString(), carga.getColumn(1).getString()};
    const std::int64_t insertadas = carga.getColumn(2).getInt64();
    if (!periodo_corto(con, empresa_id, dias)) return std::nullopt;
    // The load's lines can only be fewer than it inserted (none is added to a
    // load later): as many within the period means all of them.
    MemoriaDias* memoria = MemoriaDias::activa();
    // The period and the inserted count are part of the key, so a load whose `cargas` row changes
    // is counted anew.
    const MemoriaDias::Clave clave{empresa_id, carga_id, dias.desde, dias.hasta, insertadas};
    bool completa = false;
    // Sources are tried from cheapest to dearest: the thread's memory, the kept row, then a count.
    // Only a counted answer is put in the memory.
    if (const auto recordada = memoria ? memoria->buscar(clave) : std::nullopt) {
        completa = *recordada;
    } else if (const auto r = resumen_vigente(con, empresa_id);
               r && r->carga_id == carga_id && r->carga.insertadas > 0 && r->carga.desde && r->carga.hasta &&
               dias.desde <= *r->carga.desde && *r->carga.hasta <= dias.hasta) {
        // The load's row, while the store stands as its commit left it,
        // says where its lines are: all within the period when their span is.
        completa = r->carga.insertadas == insertadas;
    } else {
        SQLite::Statement dentro(
            con, "SELECT COUNT(*) FROM ventas WHERE empresa_id=? AND fecha BETWEEN ? AND ? AND carga_id=?");
        dentro.bind(1, static_cast<int64_t>(empresa_id));
        dentro.bind(2, dias.desde);
        dentro.bind(3, dias.hasta);
        dentro.bind(4, static_cast<int64_t>(carga_id));
        // With 500 lines inserted and 498 found within the period, the result is false and the
        // caller gets no period.
        completa = dentro.executeStep() && dentro.getColumn(0).getInt64() == insertadas;
        if (memoria) memoria->guardar(clave, completa);
    }
    if (!completa) return std::nullopt;
    return dias;
}

// Remembers the memory that was active and takes its place, so memories nest. They must end in
// reverse order on the thread that opened them, as local variables do, because the destructor puts
// the outer one back.
MemoriaDias::MemoriaDias() : anterior_(memoria_activa) { memoria_activa = this; }

MemoriaDias::~MemoriaDias() { memoria_activa = anterior_; }

// Nothing means not counted yet, which differs from a stored false: counted, and the period does
// not hold all the lines.
std::optional<bool> MemoriaDias::buscar(const Clave& clave) const {
    const auto it = conteos_.find(clave);
    if (it == conteos_.end()) return std::nullopt;
    return it->second;
}

MemoriaDias* MemoriaDias::activa() { return memoria_activa; }

// `alias` goes into the SQL text as it is, so it must be the name the caller's query gives to
// `ventas`.
std::string clausula_dias(const std::optional<DiasCarga>& dias, const std::string& alias) {
    return dias ? " AND " + alias + ".fecha BETWEEN ? AND ?" : std::string();
}

// Takes the same `dias` as `clausula_dias`, or placeholders and values would not match. From `k` =
// 3 it binds 3 and 4 and returns 5; without a period it returns 3.
int enlazar_dias(SQLite::Statement& s, int k, const std::optional<DiasCarga>& dias) {
    if (!dias) return k;
    s.bind(k, dias->desde);
    s.bind(k + 1, dias->hasta);
    return k + 2;
}

}  // namespace core::lineas_carga

// The current-data snapshot of follow-up cases and the patching of card rows.
#include "core/servicios/seguimiento/seguimiento_datos_vigentes.hpp"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <regex>
#include <set>
#include <sys/stat.h>

#include "core/almacen/database.hpp"
#include "core/almacen/lectura_registros.hpp"
#include "core/plataforma/formato.hpp"
#include "core/plataforma/texto.hpp"
#include "core/almacen/sqlite_context.hpp"
#include "core/servicios/evolucion/reactivacion_operativa.hpp"
#include "core/servicios/reglas/ciclo_casos.hpp"
#include "core/servicios/reglas/vocabulario_casos.hpp"

namespace core::servicios::seguimiento_datos_vigentes_v18 {

namespace pf = core::plataforma;
namespace rr = reglas_resolucion_oportunidades_v18;
namespace lr = lectura_registros;

// Builds one read-only snapshot of the store, holding the latest row of each opportunity key with
// its state, closure verdict, target product, owner, client restart and follow-up, and uses it to
// refresh data about to be shown. Constructing a snapshot fills indexes by key, by client and by
// older row ids, whose entries are shared rather than copied. A row to patch is first resolved to
// a key and then overwritten from that key's entry; nested data is walked from the leaves up, so
// lists of cards can be sorted by the activity date the patch has added. A card known only by its
// text is matched by score against a cached snapshot, which is rebuilt when the database file or
// its write-ahead log changes.
std::filesystem::path DB() { return core::database::DB_PATH(); }

std::string _norm(const Valor& valor) { return rr::norm(valor); }

namespace {
// Narrower than vacio below: 0 and false count as real values here, so a stored zero is not
// skipped as if the field were missing.
bool vacio_o_nulo(const Valor& v) {
    if (pf::es_nulo(v)) return true;
    if (const auto* s = std::get_if<std::string>(&v)) return s->empty();
    return false;
}
// Empty for the defaults: null, "", 0, false.
bool vacio(const Valor& v) { return !rr::presente(v); }
// Goes through vacio, so a numeric 0 also comes out as an empty text, not as "0".
std::string txt(const Valor& v) { return vacio(v) ? std::string() : rr::como_texto(v); }
bool contiene(const std::string& s, std::string_view p) { return s.find(p) != std::string::npos; }

// Reals are cut toward zero (7.9 gives 7, -7.9 gives -7), while a text must be a whole integer
// once trimmed: " 12 " gives 12 and "12.0" gives none. Callers treat none as "no id".
std::optional<std::int64_t> a_entero(const Valor& v) {
    if (const auto* i = std::get_if<std::int64_t>(&v)) return *i;
    if (const auto* d = std::get_if<double>(&v)) {
        // The limit stays under the 64-bit maximum (about 9.22e18), because converting a real
        // outside the integer's range is undefined behaviour; NaN and infinities are refused for
        // the same reason.
        if (!std::isfinite(*d) || std::fabs(*d) > 9e18) return std::nullopt;
        return static_cast<std::int64_t>(std::trunc(*d));
    }
    if (const auto* s = std::get_if<std::string>(&v)) {
        const std::string t = pf::recortar(*s);
        static const std::regex entero(R"(^[+-]?\d+$)");
        if (!std::regex_match(t, entero)) return std::nullopt;
        return pf::entero_desde_texto(t);
    }
    if (const auto* b = std::get_if<bool>(&v)) return *b ? 1 : 0;
    return std::nullopt;
}

// The integer a stored id equals under SQLite's comparison with a bound
// integer: an integer, or a whole real; none for texts, blobs and nulls.
std::optional<std::int64_t> id_almacenado(const SQLite::Column& c) {
    // Stricter than a_entero on purpose of matching: a real 7.0 is id 7, but 7.5 is no id at all
    // instead of being cut to 7, and the text "7" is not accepted.
    if (c.isInteger()) return c.getInt64();
    if (c.isFloat()) {
        const double d = c.getDouble();
        if (std::isfinite(d) && std::trunc(d) == d && std::fabs(d) < 9e18) return static_cast<std::int64_t>(d);
    }
    return std::nullopt;
}

// The rows of `sql` (its first column the opportunity id, the rest the
// fields) grouped by the opportunity's key, so that a key's follow-up carries
// over to the rows of its later runs; each group in the query's order.
std::map<std::string, std::vector<Registro>> por_clave(SQLite::Database& con, const std::string& sql,
                                                       const std::map<std::int64_t, std::string>& clave_de) {
    std::map<std::string, std::vector<Registro>> r;
    SQLite::Statement s(con, sql);
    std::vector<std::string> nombres;
    // Starts at 1 because column 0 is the grouping id and does not become a field; hence the i - 1
    // when the names are used below.
    for (int i = 1; i < s.getColumnCount(); ++i) nombres.emplace_back(s.getColumnName(i));
    while (s.executeStep()) {
        const auto id = id_almacenado(s.getColumn(0));
        // A row whose id is unusable, or belongs to no known key, is dropped silently: it could
        // not be shown under any case.
        if (!id) continue;
        const auto clave = clave_de.find(*id);
        if (clave == clave_de.end()) continue;
        Registro f;
        for (int i = 1; i < s.getColumnCount(); ++i) f.poner(nombres[i - 1], lr::valor_columna(s.getColumn(i)));
        // Ids of different runs that share a key land in the same group. If ids 10 and 25 both map
        // to key K, their rows interleave in K's group just as the query ordered them.
        r[clave->second].push_back(std::move(f));
    }
    return r;
}

// The client's latest restart as reactivacion_operativa_v1 gives it, for many
// clients of one read: the clients without a stored restart are known from
// one pass, and a store without the table derives each company's purchase
// events once.
class Reactivaciones {
public:
    // Leaves the object in one of three modes: no table (derive restarts from purchases), a known
    // set of clients with stored rows, or, after a failed read, no set at all.
    Reactivaciones(SQLite::Database& con, rr::Consultas& q) : con_(con) {
        if (!q.existe("reactivaciones_clientes")) {
            sin_tabla_ = true;
            return;
        }
        try {
            SQLite::Statement s(con, "SELECT DISTINCT empresa_id, cliente_id_orbel FROM reactivaciones_clientes");
            // Filled locally and moved to the member after the last row. If the read fails
            // halfway, no partial set remains that would make unread clients look as if they had
            // no restart.
            std::set<std::pair<std::int64_t, std::int64_t>> c;
            while (s.executeStep()) {
                const auto e = id_almacenado(s.getColumn(0));
                const auto k = id_almacenado(s.getColumn(1));
                if (e && k) c.emplace(*e, *k);
            }
            con_filas_ = std::move(c);
        } catch (const std::exception&) {
            // Unreadable: every client is asked as the rule asks it.
        }
    }

    // Answers are remembered per company and client, including the answer "none", so a client with
    // several opportunities costs one lookup.
    std::optional<reactivacion_operativa_v1::ReactivacionCliente> ultima(std::int64_t empresa, std::int64_t cliente) {
        namespace ro = reactivacion_operativa_v1;
        const auto clave = std::make_pair(empresa, cliente);
        if (const auto it = hechas_.find(clave); it != hechas_.end()) return it->second;
        std::optional<ro::ReactivacionCliente> r;
        if (sin_tabla_) {
            auto ev = eventos_.find(empresa);
            // The purchase events of the whole company are derived at its first client and kept;
            // later clients of that company just look up their dates.
            if (ev == eventos_.end())
                ev = eventos_.emplace(empresa, ro::eventos_compra_empresa(con_, empresa, std::nullopt)).first;
            const auto it = ev->second.find(cliente);
            // A client without purchase events is passed as an empty list of dates, not skipped,
            // so the detection rule itself decides the outcome.
            auto detectadas = ro::detectar_reactivaciones_fechas(
                cliente, it == ev->second.end() ? std::vector<pf::Fecha>{} : it->second);
            if (!detectadas.empty()) r = std::move(detectadas.back());
        } else if (!con_filas_ || con_filas_->count(clave)) {
            // Reached when the client is in the set or the set is unknown. A client absent from a
            // known set skips the query and keeps the empty result.
            r = ro::ultima_reactivacion_cliente(con_, empresa, cliente);
        }
        return hechas_[clave] = r;
    }

private:
    SQLite::Database& con_;
    bool sin_tabla_ = false;
    // No value means "could not be read", which is different from an empty set: the first asks for
    // each client, the second for none.
    std::optional<std::set<std::pair<std::int64_t, std::int64_t>>> con_filas_;
    // Company, then client, then that client's purchase dates.
    std::map<std::int64_t, std::map<std::int64_t, std::vector<pf::Fecha>>> eventos_;
    std::map<std::pair<std::int64_t, std::int64_t>, std::optional<reactivacion_operativa_v1::ReactivacionCliente>>
        hechas_;
};
}  // namespace

// The order of the names is their priority, and an empty field does not stop the search: with
// "clave_oportunidad" empty and "clave" holding "K1", the result is "K1". Null is returned when no
// name has a value.
Valor _first_existing(const Registro& fila, std::initializer_list<std::string_view> nombres) {
    for (auto n : nombres) {
        if (!fila.contiene(n)) continue;
        const Valor& v = fila[n];
        if (!vacio_o_nulo(v)) return v;
    }
    return Valor{};
}

// Turns day-first dates into year-first text so that comparing texts compares dates: "05/03/2024
// 10:30" becomes "2024-03-05 10:30". Any other text comes back trimmed but unchecked, so the
// result is not proof of a valid date.
std::string _parse_dt(const Valor& valor) {
    if (vacio(valor)) return "";
    const std::string t = pf::recortar(rr::como_texto(valor));
    static const std::regex dmy(R"(^(\d{2})/(\d{2})/(\d{4})(?:\s+([\s\S]*))?$)");
    std::smatch m;
    if (std::regex_match(t, m, dmy)) {
        std::string r = m[3].str() + "-" + m[2].str() + "-" + m[1].str();
        if (m[4].matched && !m[4].str().empty()) r += " " + m[4].str();
        return pf::recortar(r);
    }
    return t;
}

// ---- The snapshot -----------------------------------------------------------------------

Vigentes::Vigentes(std::filesystem::path ruta) : db(std::move(ruta)) { _load(); }

// A missing file, a client table without a known name column or an absent opportunities table ends
// the load early with empty indexes; rows then pass through unpatched. Errors of SQLite are not
// caught here and leave the constructor.
void Vigentes::_load() {
    std::error_code ec;
    if (!std::filesystem::exists(db, ec)) return;
    SQLite::Database con = core::sqlite_context::abrir_solo_lectura(std::filesystem::absolute(db));
    // One read transaction: every query below sees the same data state.
    con.exec("BEGIN");
    rr::Consultas q(con);

    // The columns found decide which of the optional reads below can run, so a store with fewer
    // tables or columns still gives a snapshot with those parts empty.
    const auto cols_clientes = q.columnas("clientes");
    const auto cols_op = q.columnas("oportunidades");
    const auto cols_seg = q.columnas("seguimiento");
    const auto cols_asig = q.columnas("equipo_asignaciones");
    const char* col_nombre = cols_clientes.count("razon_social") ? "razon_social"
                             : cols_clientes.count("cliente")    ? "cliente"
                                                                 : nullptr;
    if (col_nombre == nullptr || cols_op.empty()) return;

    std::map<std::int64_t, std::int64_t> ejecucion_de;  // an opportunity's run
    {
        SQLite::Statement s(con,
                            "SELECT oportunidad_id, clave_oportunidad, ejecucion_id FROM oportunidades "
                            "WHERE clave_oportunidad IS NOT NULL");
        while (s.executeStep()) {
            const auto id = a_entero(lr::valor_columna(s.getColumn(0)));
            if (!id) continue;
            // Covers the rows of all runs, not just the latest of each key, so a card that still
            // carries the id of an earlier run can be led to the current entry.
            old_id_to_key[*id] = s.getColumn(1).getString();
            if (!s.getColumn(2).isNull()) ejecucion_de[*id] = s.getColumn(2).getInt64();
        }
    }

    // The latest row of each key: dated rows first, newest to the second, then the highest id.
    const std::string sql =
        std::string(
            "WITH r AS (SELECT o.*, ROW_NUMBER() OVER (PARTITION BY o.clave_oportunidad ORDER BY "
            "(datetime(o.fecha_deteccion) IS NULL), datetime(o.fecha_deteccion) DESC, o.oportunidad_id DESC) "
            "AS __rn FROM oportunidades o WHERE o.clave_oportunidad IS NOT NULL AND "
            "TRIM(o.clave_oportunidad, ' ' || char(9) || char(10) || char(13)) <> '') "
            "SELECT r.*, c.") +
        col_nombre +
        " AS __cliente, e.empresa_id AS __empresa_id FROM r "
        "JOIN clientes c ON c.cliente_id_orbel = r.cliente_id_orbel "
        "JOIN ejecuciones_orbel e ON e.ejecucion_id = r.ejecucion_id WHERE r.__rn = 1";
    std::vector<Registro> filas;
    {
        SQLite::Statement s(con, sql);
        while (s.executeStep()) {
            Registro r;
            Valor cliente, empresa;
            for (int i = 0; i < s.getColumnCount(); ++i) {
                const std::string n = s.getColumnName(i);
                const Valor v = lr::valor_columna(s.getColumn(i));
                // The rank served the WHERE clause and is not a field of the opportunity.
                if (n == "__rn") continue;
                if (n == "__cliente") cliente = v;
                else if (n == "__empresa_id") empresa = v;
                else r.poner(n, v);
            }
            // Put after the loop so that the joined client name and company stand even if the
            // opportunities table has columns of the same names.
            r.poner("cliente", cliente);
            r.poner("empresa_id", empresa);
            filas.push_back(std::move(r));
        }
    }

    // The follow-up movements of every opportunity, each one's newest first,
    // and its latest assignment, read in one pass each.
    // The follow-up movements and assignments of every key, whichever run's
    // row they were recorded on (each key's newest first), read in one pass each.
    const bool con_movimientos = cols_seg.count("oportunidad_id") > 0;
    std::map<std::string, std::vector<Registro>> movimientos_de;
    if (con_movimientos && !filas.empty()) {
        // The id is selected again under an alias because por_clave removes the first column, and
        // the movement's own row id is needed later to find the run it was recorded on.
        std::string columnas = "seguimiento_id, oportunidad_id AS oportunidad_movimiento";
        for (const char* k : {"fecha", "usuario", "comentario", "estado"})
            if (cols_seg.count(k)) columnas += std::string(", ") + k;
        // Undated movements go last and equal dates are settled by the higher id, so the first
        // element of a group can be taken as its newest movement.
        const std::string orden = cols_seg.count("fecha")
                                      ? "(datetime(fecha) IS NULL), datetime(fecha) DESC, seguimiento_id DESC"
                                      : "seguimiento_id DESC";
        movimientos_de = por_clave(con,
                                   "SELECT oportunidad_id, " + columnas +
                                       " FROM seguimiento WHERE oportunidad_id IS NOT NULL ORDER BY " + orden,
                                   old_id_to_key);
    }
    const bool con_asignaciones = cols_asig.count("oportunidad_id") > 0;
    std::vector<std::string> leer_asignacion;
    for (const char* k : {"fecha_registro", "fecha"})
        if (cols_asig.count(k)) leer_asignacion.emplace_back(k);
    std::map<std::string, std::vector<Registro>> asignaciones_de;
    if (con_asignaciones && !leer_asignacion.empty() && !filas.empty()) {
        // Newest here means last inserted, not latest date; the row id stands in when the table
        // has no id column of its own.
        const std::string orden = cols_asig.count("asignacion_id") ? "asignacion_id DESC" : "rowid DESC";
        asignaciones_de = por_clave(con,
                                    "SELECT oportunidad_id, " + pf::unir(leer_asignacion, ", ") +
                                        " FROM equipo_asignaciones WHERE oportunidad_id IS NOT NULL ORDER BY " + orden,
                                    old_id_to_key);
    }
    // Each company's latest engine run.
    std::map<std::int64_t, std::int64_t> ultima_ejecucion;
    if (q.columnas("ejecuciones_orbel").count("empresa_id")) {
        SQLite::Statement s(con, "SELECT empresa_id, MAX(ejecucion_id) FROM ejecuciones_orbel GROUP BY empresa_id");
        while (s.executeStep())
            if (!s.getColumn(0).isNull() && !s.getColumn(1).isNull())
                ultima_ejecucion[s.getColumn(0).getInt64()] = s.getColumn(1).getInt64();
    }
    Reactivaciones reactivaciones(con, q);
    // Each company's cases, read once.
    std::map<std::int64_t, std::unique_ptr<ciclo_casos::LectorCasos>> casos;
    // Loads the company's reader at its first use and returns a reference into the map. The
    // readers use the open connection, so they must stay inside this function and its read
    // transaction.
    const auto casos_de = [&](std::int64_t empresa) -> const ciclo_casos::LectorCasos& {
        auto& l = casos[empresa];
        if (!l) l = std::make_unique<ciclo_casos::LectorCasos>(con, empresa);
        return *l;
    };
    // Each company's owners in force and the cases withdrawn from theirs,
    // read once: the one answer of who holds a case.
    std::map<std::int64_t, ciclo_casos::DuenosDeCasos> duenos;
    const auto duenos_de = [&](std::int64_t empresa) -> const ciclo_casos::DuenosDeCasos& {
        auto it = duenos.find(empresa);
        // Looks before inserting because the arguments of emplace are evaluated even when the key
        // exists, which would repeat the owners' read for each case.
        if (it == duenos.end())
            it = duenos.emplace(empresa, ciclo_casos::duenos_de_casos(con, casos_de(empresa))).first;
        return it->second;
    };
    const auto dueno_de = [&](std::int64_t empresa, const std::string& clave) -> std::string {
        const auto& d = duenos_de(empresa).en_vigor;
        const auto it = d.find(clave);
        return it == d.end() ? std::string() : it->second;
    };
    // A shared empty list lets the lookup below return a reference for a key without rows; a local
    // or temporary one would dangle.
    static const std::vector<Registro> ninguno;
    auto de = [](const std::map<std::string, std::vector<Registro>>& m,
                 const std::string& clave) -> const std::vector<Registro>& {
        const auto it = m.find(clave);
        return it == m.end() ? ninguno : it->second;
    };
    // The state of the key's latest movement (highest id), as the opportunities panel reads it.
    auto estado_ultimo_movimiento = [](const std::vector<Registro>& movs) {
        // Searches by highest id instead of taking the first element, since the list is ordered by
        // date. With movement 7 dated 1 March and movement 9 dated 20 February, the list starts
        // with 7 but the state comes from 9.
        const Registro* ultimo = nullptr;
        for (const auto& m : movs)
            if (!ultimo ||
                a_entero(m["seguimiento_id"]).value_or(0) > a_entero((*ultimo)["seguimiento_id"]).value_or(0))
                ultimo = &m;
        // If the latest movement has no state, the result is empty and earlier movements are not
        // consulted; the caller then falls back to the opportunity's own state.
        return ultimo && !vacio_o_nulo((*ultimo)["estado"]) ? rr::como_texto((*ultimo)["estado"]) : std::string();
    };

    for (auto& fila : filas) {
        auto e = std::make_shared<EntradaVigente>();
        Registro& c = e->campos;
        // From here the fields live in the shared entry and c refers to them, so each later write
        // is visible through all the indexes; the moved-from row must not be read again.
        c = std::move(fila);
        const std::string clave = rr::como_texto(c["clave_oportunidad"]);

        // A later run's row starts without follow-up: the key's latest movement
        // keeps its state, unless a closure ended that episode and a later run
        // opened a new one (ciclo_casos): then no earlier movement is its state.
        const auto empresa_caso = a_entero(c["empresa_id"]);
        // Without a company id there is no case history to consult, and the default case state is
        // used.
        const ciclo_casos::EstadoCaso caso =
            empresa_caso ? casos_de(*empresa_caso).caso(clave) : ciclo_casos::EstadoCaso{};
        const bool reabierto = caso.reabierto();
        // The order of preference is PENDIENTE for a reopened case, then the latest movement's
        // state, then the row's own, then PENDIENTE again. The result is therefore never empty.
        std::string estado_guardado =
            reabierto ? std::string("PENDIENTE")
                      : (con_movimientos ? estado_ultimo_movimiento(de(movimientos_de, clave)) : "");
        if (estado_guardado.empty())
            estado_guardado = vacio_o_nulo(c["estado"]) ? "PENDIENTE" : rr::como_texto(c["estado"]);
        // Set before the effective state is worked out, because that rule receives this record.
        // The second copy preserves the stored state once "estado" is overwritten below.
        c.poner("estado", Valor{estado_guardado});
        c.poner("estado_original", Valor{estado_guardado});
        auto [efectivo, veredicto] = rr::estado_efectivo(q, c);
        // A case whose owner was withdrawn since its action is being worked by nobody.
        const std::string estado = ciclo_casos::estado_mostrado(
            efectivo, empresa_caso && con_asignaciones && duenos_de(*empresa_caso).retirados.count(clave));
        c.poner("estado", Valor{estado});
        // A verdict that carries no target compares equal to a default one, and the target is then
        // resolved separately. This must come before the verdict is moved into the entry, as it
        // reads from it.
        const rr::Objetivo objetivo =
            veredicto.objetivo == rr::Objetivo{} ? rr::resolver_objetivo(q, c) : veredicto.objetivo;
        e->cierre_info_v17 = std::move(veredicto);
        c.poner("objetivo_producto_id", objetivo.producto_id_orbel);
        c.poner("objetivo_sku", Valor{objetivo.sku});
        c.poner("objetivo_producto", Valor{objetivo.producto});
        c.poner("objetivo_fuente", Valor{objetivo.fuente});

        const auto empresa = a_entero(c["empresa_id"]);
        const auto cliente = a_entero(c["cliente_id_orbel"]);
        // With no company, or no run known for it, the flag keeps its default. A row without a
        // usable run id compares unequal and gives false.
        if (empresa)
            if (const auto it = ultima_ejecucion.find(*empresa); it != ultima_ejecucion.end())
                e->en_ultima_ejecucion = a_entero(c["ejecucion_id"]) == it->second;
        std::optional<reactivacion_operativa_v1::ReactivacionCliente> reac;
        // A missing or zero company is read as company 1; without a client id no restart is looked
        // up.
        if (cliente) reac = reactivaciones.ultima(empresa && *empresa != 0 ? *empresa : 1, *cliente);
        // With no restart the date is an empty text but the days are null, so "unknown" cannot be
        // mistaken for zero days inactive.
        c.poner("fecha_reactivacion", Valor{reac ? reac->fecha_reactivacion : std::string()});
        c.poner("dias_inactivo_reactivacion", reac ? Valor{reac->dias_inactivo} : Valor{});

        std::string ultimo_comentario, ultimo_usuario, ultima_gestion, ultima_humana;
        std::int64_t movimientos = 0, humanas = 0;
        if (con_movimientos) {
            const auto& movs = de(movimientos_de, clave);
            // Counts all of the key's movements, automatic ones and those of earlier episodes
            // included, whereas the human count below is limited to the episode in force.
            movimientos = static_cast<std::int64_t>(movs.size());
            auto tx = [](const Valor& v) { return pf::es_nulo(v) ? std::string() : rr::como_texto(v); };
            auto automatico = [](const Registro& m) { return vocabulario_casos::es_usuario_sistema(m["usuario"]); };
            // A person's movements of the episode in force: an earlier
            // episode's stay history.
            const auto del_episodio = [&](const Registro& m) {
                // A movement is placed in an episode by its own id and the run of the row it was
                // recorded on. When the run, the company or the movement id is unknown it is kept,
                // so incomplete data does not hide a person's work.
                const auto id = a_entero(m["oportunidad_movimiento"]);
                const auto run = id ? ejecucion_de.find(*id) : ejecucion_de.end();
                const auto accion = a_entero(m["seguimiento_id"]);
                if (run == ejecucion_de.end() || !empresa_caso || !accion) return true;
                return casos_de(*empresa_caso).episodio_de_accion(clave, *accion, run->second) == caso.episodio.numero;
            };
            std::vector<const Registro*> humanos;
            // Keeps the newest-first order, so the first pointer is the latest human movement. The
            // pointers refer to the grouped list, which is not modified while they are in use.
            for (const auto& m : movs)
                if (!automatico(m) && del_episodio(m)) humanos.push_back(&m);
            humanas = static_cast<std::int64_t>(humanos.size());
            // For a reopened case the last comment, user and dates stay empty, although the counts
            // are still filled: what was said before the closure does not describe the new
            // episode.
            if (!movs.empty() && !reabierto) {
                ultimo_comentario = tx(movs[0]["comentario"]);
                ultimo_usuario = tx(movs[0]["usuario"]);
                ultima_gestion = tx(movs[0]["fecha"]);
                if (!humanos.empty()) ultima_humana = tx((*humanos[0])["fecha"]);
                // On a case that is not closed, an automatic newest movement gives way to the
                // latest human one with a comment. Given a system row, then a person's row without
                // comment, then one saying "llamar", the third supplies comment, user and date,
                // while the last human activity keeps the second's date. With no such row all
                // three become empty.
                if (!vocabulario_casos::estado_de_cierre(Valor{estado}) && automatico(movs[0])) {
                    const Registro* con_texto = nullptr;
                    for (const auto* h : humanos)
                        if (!pf::recortar(tx((*h)["comentario"])).empty()) {
                            con_texto = h;
                            break;
                        }
                    ultimo_comentario = con_texto ? tx((*con_texto)["comentario"]) : "";
                    ultimo_usuario = con_texto ? tx((*con_texto)["usuario"]) : "";
                    ultima_gestion = con_texto ? tx((*con_texto)["fecha"]) : "";
                }
            }
        }
        c.poner("ultimo_comentario", Valor{ultimo_comentario});
        c.poner("ultimo_usuario", Valor{ultimo_usuario});
        c.poner("ultima_gestion", Valor{ultima_gestion});
        c.poner("ultima_actividad_humana", Valor{ultima_humana});
        c.poner("movimientos_vigentes", Valor{movimientos});
        c.poner("gestiones_reales_vigentes", Valor{humanas});

        // The owner is the case's owner in force (`ciclo_casos`): the newest
        // assignment event when it assigns the episode in force. A withdrawal
        // leaves none, and the last person who wrote a movement (a word on
        // DORVA's closure, a comment) is no owner by it.
        const std::string responsable =
            empresa_caso && con_asignaciones ? dueno_de(*empresa_caso, clave) : std::string();
        // Dates the newest assignment row of the key, taking "fecha_registro" first and "fecha"
        // when that is empty. It is independent of the owner, so it can be filled while nobody
        // holds the case.
        std::string ultima_asignacion;
        if (con_asignaciones && !leer_asignacion.empty())
            if (const auto& asignaciones = de(asignaciones_de, clave); !asignaciones.empty())
                for (const char* k : {"fecha_registro", "fecha"})
                    if (!txt(asignaciones.front()[k]).empty()) {
                        ultima_asignacion = txt(asignaciones.front()[k]);
                        break;
                    }
        c.poner("responsable_vigente", Valor{responsable});
        c.poner("ultima_asignacion", Valor{ultima_asignacion});
        // Year-first text makes the largest text the latest date, and an empty one loses to any
        // date. From "2024-03-05", "05/04/2024" and "2024-01-10 08:00" the result is "2024-04-05".
        // All three must pass through _parse_dt or the comparison would not follow the calendar.
        const std::string fechas[] = {_parse_dt(Valor{ultima_asignacion}), _parse_dt(Valor{ultima_humana}),
                                      _parse_dt(c["fecha_deteccion"])};
        c.poner("fecha_actividad", Valor{*std::max_element(std::begin(fechas), std::end(fechas))});

        // The indexes share this one entry. A row without a usable client id is still reachable by
        // key, but not through its client.
        Entrada entrada = e;
        by_key[clave] = entrada;
        if (cliente) by_client[*cliente].push_back(entrada);
        orden.push_back(entrada);
    }
}

// ---- Key resolution and patching -------------------------------------------------------------

std::optional<std::string> Vigentes::resolve_key(const Registro& row) const {
    // Tries the most specific evidence first: the key, then an opportunity id of any run, then the
    // client. A key unknown to the snapshot does not end the search, it falls through to the id.
    const Valor clave = _first_existing(row, {"clave_oportunidad", "clave", "opportunity_key"});
    if (!vacio_o_nulo(clave)) {
        const std::string k = rr::como_texto(clave);
        if (by_key.count(k)) return k;
    }
    if (const auto id = a_entero(_first_existing(row, {"oportunidad_id", "id_oportunidad", "opportunity_id"}))) {
        // The key found by id may have no entry in the snapshot, for example when its client is
        // missing from the join, so patch_row checks it again.
        if (const auto it = old_id_to_key.find(*id); it != old_id_to_key.end()) return it->second;
    }
    const auto cliente = a_entero(_first_existing(row, {"cliente_id_orbel", "cliente_id", "id_cliente"}));
    if (!cliente) return std::nullopt;
    const auto it = by_client.find(*cliente);
    if (it == by_client.end() || it->second.empty()) return std::nullopt;
    const auto& candidatos = it->second;
    // A client with a single case needs no further evidence: the card's family and detector are
    // not compared.
    if (candidatos.size() == 1) return rr::como_texto((*candidatos[0])["clave_oportunidad"]);

    const std::string familia = _norm(_first_existing(row, {"familia", "familia_oportunidad", "tipo"}));
    const std::string detector =
        _norm(_first_existing(row, {"detector", "senal", "señal", "senal_principal", "incidencia"}));
    // Scores the client's cases by how well they match the card. With the same family and an
    // overlapping detector one case gets 20 + 80 = 100, and another with just the family gets 20,
    // so the first wins. If two cases get 20 each and none more, the tie leaves the row
    // unresolved.
    int mejor = 0, empatados = 0;
    const EntradaVigente* elegido = nullptr;
    for (const auto& c : candidatos) {
        const std::string cf = _norm((*c)["familia"]);
        const std::string cd = _norm((*c)["detector"]);
        int puntos = 0;
        if (!familia.empty() && familia == cf) puntos += 20;
        if (!detector.empty() && (contiene(detector, cd) || contiene(cd, detector))) puntos += 80;
        // These two phrases name the same signal in different words, so the containment test above
        // cannot link them.
        if (contiene(detector, "PRODUCTO SIN RECOMPRA") && contiene(cd, "SKU ABANDONADOS")) puntos += 100;
        if (puntos == 0) continue;
        // A new best score resets the tie count to 1; ties at a lower score are thereby forgotten
        // and do not block the winner.
        if (puntos > mejor) {
            mejor = puntos;
            empatados = 1;
            elegido = c.get();
        } else if (puntos == mejor) {
            ++empatados;
        }
    }
    // No match and a tie both give no key, since an unpatched row is preferred to one showing
    // another case's state and owner.
    if (elegido == nullptr || empatados != 1) return std::nullopt;
    return rr::como_texto((*elegido)["clave_oportunidad"]);
}

// Returns the patched copy with its entry, or the row unchanged with a null entry when no case is
// found. Callers must test the entry to know whether anything was patched.
std::pair<Registro, Entrada> Vigentes::patch_row(const Registro& row) const {
    const auto clave = resolve_key(row);
    if (!clave || clave->empty()) return {row, nullptr};
    const auto it = by_key.find(*clave);
    if (it == by_key.end()) return {row, nullptr};
    const EntradaVigente& e = *it->second;

    Registro copia = row;
    // Writes a field just under the names the row already has, so the patch does not add
    // alternative spellings to a table's columns.
    auto poner_si = [&](std::initializer_list<std::string_view> nombres, const Valor& v) {
        for (auto n : nombres)
            if (copia.contiene(n)) copia.poner(n, v);
    };
    const Valor estado = vacio(e["estado"]) ? Valor{std::string("PENDIENTE")} : e["estado"];
    std::string situacion = pf::recortar(txt(e["ultimo_comentario"]));
    if (situacion.empty()) situacion = "Sin comentario registrado";

    poner_si({"oportunidad_id", "id_oportunidad", "opportunity_id"}, e["oportunidad_id"]);
    poner_si({"clave_oportunidad"}, Valor{*clave});
    bool con_estado = false;
    std::vector<std::string> nombres_estado;
    // The names are gathered first and written afterwards, so the record is not modified while it
    // is being iterated.
    for (const auto& [nombre, valor] : copia) {
        const std::string n = _norm(Valor{nombre});
        if (n == "ESTADO" || n == "ESTADO_ACTUAL" || n == "STATUS" || n == "ESTATUS" || n == "ESTADO ACTUAL")
            nombres_estado.push_back(nombre);
    }
    for (const auto& n : nombres_estado) {
        copia.poner(n, estado);
        con_estado = true;
    }
    // Detector and family keep the row's own value when the snapshot has none. The owner is
    // treated differently: without one in force it becomes "POR ASIGNAR", even over a name already
    // in the row.
    if (!vacio(e["detector"])) poner_si({"detector", "senal", "señal", "senal_principal", "incidencia"}, e["detector"]);
    if (!vacio(e["familia"])) poner_si({"familia", "familia_oportunidad"}, e["familia"]);
    poner_si({"responsable", "asesor", "vendedor", "responsable_actual"},
             vacio(e["responsable_vigente"]) ? Valor{std::string("POR ASIGNAR")} : e["responsable_vigente"]);
    poner_si({"situacion_actual", "situacion", "ultimo_comentario", "comentario_actual"}, Valor{situacion});
    poner_si({"ultima_gestion", "fecha_ultima_gestion", "ultima_fecha_gestion"},
             vacio(e["ultima_gestion"]) ? Valor{} : e["ultima_gestion"]);
    poner_si({"movimientos", "numero_movimientos", "movimientos_registrados"},
             e.campos.contiene("movimientos_vigentes") ? e["movimientos_vigentes"] : Valor{std::int64_t{0}});
    poner_si({"gestiones_reales", "numero_gestiones_reales"},
             e.campos.contiene("gestiones_reales_vigentes") ? e["gestiones_reales_vigentes"] : Valor{std::int64_t{0}});
    // A row with no state column under any of the accepted names gets one, so later readers can
    // rely on finding a state.
    if (!con_estado) copia.poner("estado", estado);

    auto o_vacio = [&](std::string_view campo) { return vacio(e[campo]) ? Valor{std::string()} : e[campo]; };
    // These fields are added whatever columns the row had. The activity date among them is the
    // sort key _transform reads, so renaming it means changing both places.
    copia.poner("__torvane_clave_vigente", Valor{*clave});
    copia.poner("__torvane_fecha_actividad", o_vacio("fecha_actividad"));
    copia.poner("__torvane_estado_vigente", estado);
    copia.poner("__torvane_producto_objetivo", o_vacio("objetivo_producto"));
    copia.poner("__torvane_sku_objetivo", o_vacio("objetivo_sku"));
    copia.poner("__torvane_producto_id_objetivo", e["objetivo_producto_id"]);
    copia.poner("__torvane_fecha_reactivacion", o_vacio("fecha_reactivacion"));
    copia.poner("__torvane_dias_inactivo_reactivacion", e["dias_inactivo_reactivacion"]);
    copia.poner("__torvane_cierre_regla", Valor{e.cierre_info_v17.resultado});

    // When the case is not closed, any text still mentioning an automatic closure is out of date
    // and is replaced by the current situation. This runs last so that it also covers the fields
    // written above.
    if (!vocabulario_casos::estado_de_cierre(estado)) {
        std::vector<std::string> viejos;
        for (const auto& [nombre, valor] : copia)
            if (const auto* s = std::get_if<std::string>(&valor); s && contiene(_norm(valor), "CIERRE AUTOMATICO"))
                viejos.push_back(nombre);
        for (const auto& n : viejos) copia.poner(n, Valor{situacion});
    }
    return {std::move(copia), it->second};
}

// ---- Whole data sets ---------------------------------------------------------------------------

bool _looks_like_card_list(const std::vector<Dato>& lst) {
    // Decides from field names alone whether a list holds cards and may be reordered. At least
    // half the elements must be maps and at least half the maps cards, rounding down but never
    // below one: of 5 elements, 2 maps are enough, and then 1 card among them.
    static const std::set<std::string> identidad{"OPORTUNIDAD_ID", "ID_OPORTUNIDAD", "CLAVE_OPORTUNIDAD"};
    static const std::set<std::string> cliente{"CLIENTE_ID_ORBEL", "CLIENTE", "RAZON_SOCIAL"};
    static const std::set<std::string> estado{"ESTADO", "ESTADO_ACTUAL", "SENAL", "DETECTOR"};
    std::int64_t mapas = 0, tarjetas = 0;
    for (const auto& d : lst) {
        if (d.tipo != Dato::Tipo::mapa) continue;
        ++mapas;
        bool id = false, cli = false, est = false;
        for (const auto& [nombre, valor] : d.campos) {
            const std::string n = _norm(Valor{nombre});
            id = id || identidad.count(n);
            cli = cli || cliente.count(n);
            est = est || estado.count(n);
        }
        // An opportunity id or key is enough alone; a client or a state is too common in other
        // tables and counts just when both appear.
        if (id || (cli && est)) ++tarjetas;
    }
    const auto n = static_cast<std::int64_t>(lst.size());
    if (mapas == 0 || mapas < std::max<std::int64_t>(1, n / 2)) return false;
    return tarjetas >= std::max<std::int64_t>(1, mapas / 2);
}

// Returns a new tree and the counters summed over all its levels, leaving the input untouched.
// Children are transformed before their parent.
std::pair<Dato, Contadores> _transform(const Dato& value, const Vigentes& resolver) {
    Contadores c;
    auto sumar = [&c](const Contadores& o) {
        c.rows += o.rows;
        c.patched += o.patched;
        c.lists_sorted += o.lists_sorted;
    };
    Dato nuevo;
    nuevo.tipo = value.tipo;
    switch (value.tipo) {
        case Dato::Tipo::valor: return {value, c};
        case Dato::Tipo::mapa: {
            // Holds just the plain values of the map: nested maps and lists have been handled by
            // their own call and take no part in resolving or patching this one.
            Registro plano;
            for (const auto& [nombre, hijo] : value.campos) {
                auto [h, ch] = _transform(hijo, resolver);
                sumar(ch);
                // The value must be copied out before the next line moves the node away.
                if (h.tipo == Dato::Tipo::valor) plano.poner(nombre, h.valor);
                nuevo.campos.emplace_back(nombre, std::move(h));
            }
            ++c.rows;
            auto [copia, entrada] = resolver.patch_row(plano);
            if (entrada) {
                ++c.patched;
                // Plain fields take their patched value in place, which preserves the field order;
                // nested ones are left as transformed.
                for (auto& [nombre, h] : nuevo.campos)
                    if (h.tipo == Dato::Tipo::valor) h.valor = copia[nombre];
                for (const auto& [nombre, v] : copia) {
                    // Appends the fields the patch has added. A name already held by a nested
                    // value is not added again, so names are not duplicated.
                    const bool esta = std::any_of(nuevo.campos.begin(), nuevo.campos.end(),
                                                  [&](const auto& p) { return p.first == nombre; });
                    if (!esta) nuevo.campos.emplace_back(nombre, Dato{Dato::Tipo::valor, v, {}, {}});
                }
            }
            return {std::move(nuevo), c};
        }
        case Dato::Tipo::lista:
        case Dato::Tipo::tupla: {
            for (const auto& e : value.elementos) {
                auto [h, ch] = _transform(e, resolver);
                sumar(ch);
                nuevo.elementos.push_back(std::move(h));
            }
            // Tests the transformed elements, because the activity date exists only after
            // patching. Tuples keep their order, as position can carry meaning in them.
            if (value.tipo == Dato::Tipo::lista && _looks_like_card_list(nuevo.elementos)) {
                auto clave = [](const Dato& d) -> std::string {
                    if (d.tipo != Dato::Tipo::mapa) return "";
                    for (const auto& [nombre, h] : d.campos)
                        if (nombre == "__torvane_fecha_actividad")
                            return h.tipo == Dato::Tipo::valor && !vacio_o_nulo(h.valor) ? rr::como_texto(h.valor) : "";
                    return "";
                };
                // Newest activity first. Elements without a date have an empty key and go to the
                // end, and the stable sort keeps equal dates in their incoming order.
                std::stable_sort(nuevo.elementos.begin(), nuevo.elementos.end(),
                                 [&](const Dato& a, const Dato& b) { return clave(a) > clave(b); });
                ++c.lists_sorted;
            }
            return {std::move(nuevo), c};
        }
    }
    return {value, c};
}

std::pair<Dato, Contadores> normalizar_datos_antes_render(const Dato& datos, const std::filesystem::path& db) {
    // Reads a fresh snapshot on each call instead of using the card cache, and the whole tree is
    // patched from that one state of the data.
    const Vigentes resolver(db);
    return _transform(datos, resolver);
}

// ---- Card context -----------------------------------------------------------------------------

namespace {
// The mutex guards the identity and the snapshot, which must change together; the counter is
// atomic because it is read without the lock.
struct CacheContexto {
    std::mutex m;
    std::optional<std::string> identidad;
    // Shared and constant: a caller that took the snapshot can go on reading it after another
    // thread has replaced it here.
    std::shared_ptr<const Vigentes> resolver;
    std::atomic<std::uint64_t> construcciones{0};
};
// Created at first use, which the language makes thread-safe. It holds one snapshot, so
// alternating between two database paths rebuilds it at each change.
CacheContexto& cache() {
    static CacheContexto c;
    return c;
}

// The path and the modification times (ns) of the file and of its write-ahead
// log: a commit in WAL mode leaves the main file's time unchanged.
std::optional<std::string> identidad_de(const std::filesystem::path& db) {
    // Gives the time and size joined by a colon, or "-" when the file cannot be examined.
    // Including the size catches a change that leaves the time equal.
    auto tiempo = [](const std::filesystem::path& p) -> std::string {
        struct stat st {};
        if (::stat(p.c_str(), &st) != 0) return "-";
        return std::to_string(static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec) + ":" +
               std::to_string(static_cast<long long>(st.st_size));
    };
    const std::string principal = tiempo(db);
    // Without the main file there is no identity, while a missing write-ahead log is normal and
    // simply adds "-" to the text.
    if (principal == "-") return std::nullopt;
    return std::filesystem::absolute(db).string() + "|" + principal + "|" + tiempo(db.string() + "-wal");
}
}  // namespace

std::optional<Registro> contexto_tarjeta(const Valor& texto_tarjeta, const std::filesystem::path& db) {
    auto& c = cache();
    std::shared_ptr<const Vigentes> resolver;
    {
        // Held while the snapshot is built, so simultaneous callers wait for one construction
        // instead of each starting their own.
        std::lock_guard<std::mutex> g(c.m);
        // Taken before the build: a commit that arrives during it changes the files, so the next
        // call sees a different identity and rebuilds.
        const auto identidad = identidad_de(db);
        // An absent identity always forces a build, so an empty snapshot of a missing file is not
        // kept once the file appears.
        if (!c.resolver || c.identidad != identidad || !identidad) {
            c.resolver = std::make_shared<const Vigentes>(db);
            c.identidad = identidad;
            ++c.construcciones;
        }
        // Copied under the lock; the scoring below then runs without blocking other callers, and
        // this copy keeps the raw entry pointers valid.
        resolver = c.resolver;
    }
    const std::string texto = _norm(texto_tarjeta);
    struct Puntuada {
        int puntos;
        std::string fecha;
        const EntradaVigente* e;
    };
    std::vector<Puntuada> puntuadas;
    for (const auto& e : resolver->orden) {
        const std::string nombre = _norm((*e)["cliente"]);
        // The client's name must appear in the card text; no other coincidence can make up for its
        // absence.
        if (nombre.empty() || !contiene(texto, nombre)) continue;
        const std::string detector = _norm((*e)["detector"]);
        const std::string familia = _norm((*e)["familia"]);
        // The name's length, capped at 100, favours the more specific client when one name
        // contains another: for a card of "SOL DEL NORTE", that client starts at 513 and "SOL" at
        // 503.
        int p = 500 + static_cast<int>(std::min<std::size_t>(pf::longitud(nombre), 100));
        if (!detector.empty() && contiene(texto, detector)) p += 180;
        // The bonuses add up. For a 13-letter name, a detector with "SKU ABANDONADOS" and a card
        // saying "PRODUCTO SIN RECOMPRA" reach 513 + 220 = 733, ahead of another case of the
        // client that matches by family alone, at 533.
        if (contiene(detector, "SKU ABANDONADOS") && contiene(texto, "PRODUCTO SIN RECOMPRA")) p += 220;
        if (contiene(detector, "CAIDA") && contiene(texto, "CAIDA")) p += 120;
        if (contiene(detector, "MARGEN") && contiene(texto, "MARGEN")) p += 120;
        if (contiene(detector, "PROXIMA") && contiene(texto, "PROXIMA")) p += 100;
        if (!familia.empty() && contiene(texto, familia)) p += 20;
        puntuadas.push_back(
            {p, vacio((*e)["fecha_deteccion"]) ? "" : rr::como_texto((*e)["fecha_deteccion"]), e.get()});
    }
    if (puntuadas.empty()) return std::nullopt;
    // Equal scores go to the later detection date, compared as text, and then to the snapshot's
    // order. Unlike resolve_key, a tie here still yields a case.
    std::stable_sort(puntuadas.begin(), puntuadas.end(), [](const Puntuada& a, const Puntuada& b) {
        return a.puntos != b.puntos ? a.puntos > b.puntos : a.fecha > b.fecha;
    });
    // Returns a copy of the fields, so the caller can change it without touching the cached
    // snapshot.
    return puntuadas.front().e->campos;
}

namespace detalle {
// Counts the snapshots built for card contexts, which shows whether the cache was reused; those of
// normalizar_datos_antes_render are not included.
std::uint64_t construcciones_contexto() { return cache().construcciones.load(); }
}  // namespace detalle

}  // namespace core::servicios::seguimiento_datos_vigentes_v18

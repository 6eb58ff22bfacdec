/*
 * Opens the Orbel database, totals net sales per seller, keeps the append-only log of who owns
 * each opportunity, and builds the supervised rows with the sales seen afterwards. An opportunity
 * is followed across runs by its clave_oportunidad: a write turns the opportunity id into that
 * key, lets ciclo_casos decide what the event is, and appends it inside one immediate transaction.
 * For reading, _supervision takes the keys whose newest event assigns an owner and adds assignment
 * and management days; _ventas_posteriores must run after it, because it counts sales from the day
 * dia_referencia picks out of those fields. SQL functions belong to a connection, so they are
 * registered on each one used here.
 */
#include "core/servicios/equipo/equipo_gerencial.hpp"

#include <SQLiteCpp/Statement.h>
#include <sqlite3.h>

#include <algorithm>
#include <map>
#include <set>
#include <unordered_map>

#include "core/almacen/bootstrap_bd.hpp"
#include "core/almacen/database.hpp"
#include "core/plataforma/errores.hpp"
#include "core/plataforma/texto.hpp"
#include "core/servicios/reglas/calendario_datos.hpp"
#include "core/servicios/reglas/ciclo_casos.hpp"
#include "core/servicios/reglas/gestion_previa.hpp"
#include "core/servicios/reglas/clientes_gestionables.hpp"
#include "core/servicios/reglas/condiciones_comerciales.hpp"
#include "core/almacen/lectura_registros.hpp"
#include "core/almacen/sentencia_cruda.hpp"
#include "core/almacen/dia_sqlite.hpp"
#include "core/servicios/equipo/dias_documentos.hpp"
#include "core/almacen/sqlite_context.hpp"

namespace core::servicios::equipo_gerencial {

namespace fs = std::filesystem;
namespace pf = core::plataforma;
namespace lr = core::servicios::lectura_registros;
namespace sc = core::sqlite_context;

namespace {

// Serves the existence and column checks; the queries below spell the table name out themselves,
// so a rename has to touch both.
constexpr const char* TABLA_ASIGNACIONES = "equipo_asignaciones";
// The error texts in registrar_asignacion repeat these limits as literal numbers and have to
// change with them.
constexpr std::size_t MAX_RESPONSABLE = 90;
constexpr std::size_t MAX_NOTA = 500;

// Strips the space character alone, like SQLite's one-argument TRIM; tabs and line breaks stay. A
// text of nothing but spaces gives an empty string.
std::string recortar_espacios(std::string_view s) {
    const auto a = s.find_first_not_of(' ');
    if (a == std::string_view::npos) return {};
    const auto b = s.find_last_not_of(' ');
    return std::string(s.substr(a, b - a + 1));
}

// SQLite calls this through a C interface that an exception must not cross, so a thrown
// std::exception becomes an SQL error and the running query fails with its message.
void funcion_mostrador(sqlite3_context* ctx, int, sqlite3_value** argv) {
    try {
        if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
            // NULL is answered first because sqlite3_value_text returns a null pointer for it, and
            // building a std::string from that is undefined.
            sqlite3_result_int(ctx, es_nombre_mostrador(Valor{}) ? 1 : 0);
            return;
        }
        // Called once per sale line over a few thousand client names: the
        // answer per name is remembered by the thread (bounded).
        thread_local std::unordered_map<std::string, bool> vistos;
        std::string nombre(reinterpret_cast<const char*>(sqlite3_value_text(argv[0])));
        auto it = vistos.find(nombre);
        if (it == vistos.end()) {
            // The whole map is dropped at the limit, not single entries. The answer depends on the
            // name alone, so forgetting it costs a recomputation and nothing else.
            if (vistos.size() >= 200000) vistos.clear();
            // Worked out before the emplace below, which moves the name away.
            const bool mostrador = es_nombre_mostrador(Valor{nombre});
            it = vistos.emplace(std::move(nombre), mostrador).first;
        }
        sqlite3_result_int(ctx, it->second ? 1 : 0);
    } catch (const std::exception& e) {
        sqlite3_result_error(ctx, e.what(), -1);
    }
}

}  // namespace

// ---- Data access ----------------------------------------------------------

namespace detalle {

// An explicit path wins; without one the application's configured database is used.
fs::path _ruta(const std::optional<fs::path>& db_path) { return db_path ? *db_path : core::database::DB_PATH(); }

// A relative path is resolved against the current directory, and "." and ".." are folded by text
// without looking at the disk, so the file need not exist yet.
fs::path ruta_absoluta(const std::optional<fs::path>& db_path) {
    return fs::absolute(_ruta(db_path)).lexically_normal();
}

// Builds SQL text that turns NULL, empty and all-space sellers into the SIN_VENDEDOR label: '  '
// trims to '', NULLIF makes it NULL, and COALESCE puts the label. The expression is pasted in as
// SQL, so pass a column such as v.vendedor and not a value.
std::string _nombre_vendedor(std::string_view expresion) {
    return "COALESCE(NULLIF(TRIM(" + std::string(expresion) + "), ''), '" + SIN_VENDEDOR + "')";
}

// Registering again on the same connection replaces the function with itself, so repeated calls
// are fine between queries. SQLite answers SQLITE_BUSY when a function is redefined while a
// statement of that connection is still running, so call it before stepping one.
void registrar_funciones(SQLite::Database& con) {
    const int rc =
        sqlite3_create_function_v2(con.getHandle(), "EQUIPO_NOMBRE_MOSTRADOR", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC,
                                   nullptr, funcion_mostrador, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        throw pf::ErrorOperacionalBD(std::string("No se pudo registrar EQUIPO_NOMBRE_MOSTRADOR: ") +
                                     sqlite3_errstr(rc));
    clientes_gestionables::registrar_funcion_sql(con);
}

// Binds the values by position, the first one to parameter 1, so their order must follow the
// numbering of the parameters in the SQL.
std::vector<Registro> _fetch(SQLite::Database& con, const std::string& sql, const std::vector<Valor>& parametros) {
    SQLite::Statement st(con, sql);
    for (std::size_t i = 0; i < parametros.size(); ++i) lr::enlazar(st, static_cast<int>(i + 1), parametros[i]);
    return lr::filas(st);
}

}  // namespace detalle

// The file is checked before opening, so a wrong path fails with the full absolute path in the
// message in both modes. Neither mode creates a database.
SQLite::Database conectar(const std::optional<fs::path>& db_path, bool lectura) {
    const fs::path absoluta = detalle::ruta_absoluta(db_path);
    const std::string mensaje = "No existe base de datos: ";
    std::error_code ec;
    // The error_code form does not throw: a directory, or a path whose status cannot be read, ends
    // in this same error.
    if (!fs::is_regular_file(absoluta, ec)) throw pf::ErrorArchivoNoEncontrado(mensaje + absoluta.string());
    SQLite::Database con =
        lectura ? sc::abrir_solo_lectura(absoluta,
                                         {.espera_ms = ESPERA_EQUIPO_MS, .query_only = false, .parametros_uri = {}})
                : sc::abrir_existente(
                      absoluta, mensaje,
                      {.crear = false, .claves_foraneas = true, .wal = false, .espera_ms = ESPERA_EQUIPO_MS});
    con.exec("PRAGMA foreign_keys = ON");
    detalle::registrar_funciones(con);
    return con;
}

// Borrows the caller's connection, which has to outlive this object.
LecturaEquipo::LecturaEquipo(SQLite::Database& con) : con_(&con) {}
// Keeps just the path; nothing is opened, and a missing file is not noticed, until con() is first
// called.
LecturaEquipo::LecturaEquipo(std::optional<std::filesystem::path> db_path) : ruta_(std::move(db_path)) {}
LecturaEquipo::~LecturaEquipo() = default;

// A borrowed connection is returned as it came, without registering functions on it. Otherwise the
// first call opens one read-only connection and later calls reuse it, so several readings through
// the same object share it. The reference is valid while this object lives.
SQLite::Database& LecturaEquipo::con() {
    if (con_) return *con_;
    if (!propia_) propia_ = std::make_unique<SQLite::Database>(conectar(ruta_, true));
    return *propia_;
}

// Gathers the missing tables before throwing, so one error lists them together, for example
// "ventas, seguimiento". The column check comes afterwards because it needs oportunidades to
// exist.
void validar_esquema(SQLite::Database& con) {
    static constexpr const char* REQUERIDAS[] = {"ventas", "clientes", "oportunidades", "ejecuciones_orbel",
                                                 "seguimiento"};
    std::string faltan;
    for (const char* t : REQUERIDAS)
        if (!lr::tabla_existe(con, t)) faltan += (faltan.empty() ? "" : ", ") + std::string(t);
    if (!faltan.empty()) throw pf::ErrorEjecucion("Faltan tablas del proyecto Orbel: " + faltan);
    if (!lr::columnas(con, "oportunidades").contains("clave_oportunidad"))
        throw pf::ErrorEjecucion("Falta clave_oportunidad; primero debe estar aplicada la migración actual de Orbel.");
}

// Compares by prefix after removing outer spaces and converting to uppercase, so the entries of
// PREFIJOS_MOSTRADOR must be uppercase to match. A name that merely contains a prefix further in
// is not a walk-in one.
bool es_nombre_mostrador(const Valor& razon_social) {
    const std::string nombre = pf::mayusculas(recortar_espacios(lr::texto_o_vacio(razon_social)));
    for (const auto prefijo : PREFIJOS_MOSTRADOR)
        if (nombre.starts_with(prefijo)) return true;
    return false;
}

namespace detalle {

// Gives one row per seller label for the days from inicio to fin, both included. VENTA and AJUSTE
// lines both enter the money totals, while clients, documents and lineas_venta count VENTA lines
// alone, so a seller with adjustments only has an amount and zero documents.
std::vector<FilaVendedor> _ventas_intervalo(SQLite::Database& con, std::int64_t empresa_id, const std::string& inicio,
                                            const std::string& fin) {
    // The connection may have been borrowed through LecturaEquipo and lack
    // EQUIPO_NOMBRE_MOSTRADOR, which the query calls.
    registrar_funciones(con);
    // The bounds on the bare fecha allow an index range, and the date() test then makes the day
    // exact: with fin 2024-03-31, "2024-03-31 18:00" is below "2024-04-01" and stays in. A
    // document is client, day and number: two lines of 7:2024-03-05:F-10 count once, while lines
    // with a blank number fall back to LINEA- plus their venta_id and count one by one. Grouping
    // uses the cleaned label, so "ANA" and " ANA " share a row.
    const std::string sql =
        "SELECT " + _nombre_vendedor("v.vendedor") +
        " AS vendedor, "
        "COALESCE(SUM(v.venta_neta), 0) AS ventas, "
        "COUNT(DISTINCT CASE WHEN v.tratamiento_movimiento = 'VENTA' "
        "  AND EQUIPO_NOMBRE_MOSTRADOR(COALESCE(c.razon_social, '')) = 0 THEN v.cliente_id_orbel END) AS clientes, "
        "COUNT(DISTINCT CASE WHEN v.tratamiento_movimiento = 'VENTA' THEN "
        "  COALESCE(CAST(v.cliente_id_orbel AS TEXT), '') || ':' || COALESCE(date(v.fecha), '') || ':' || "
        "  COALESCE(NULLIF(TRIM(v.documento), ''), 'LINEA-' || v.venta_id) END) AS documentos, "
        "SUM(CASE WHEN " +
        costo_agrupado::sql_sin_costo("v") +
        " THEN 1 ELSE 0 END) AS sin_costo, "
        "COALESCE(SUM(COALESCE(v.venta_neta, 0) - COALESCE(v.costo_total, 0)), 0) AS utilidad_temporal, "
        "SUM(CASE WHEN v.tratamiento_movimiento = 'VENTA' THEN 1 ELSE 0 END) AS lineas_venta, "
        "SUM(CASE WHEN " +
        costo_agrupado::sql_con_costo("v") +
        " THEN 1 ELSE 0 END) AS con_costo "
        "FROM ventas v LEFT JOIN clientes c ON c.cliente_id_orbel = v.cliente_id_orbel "
        "WHERE v.empresa_id = ? AND v.fecha >= ?2 AND v.fecha < date(?3, '+1 day') AND date(v.fecha) BETWEEN ?2 AND ?3 "
        "AND v.tratamiento_movimiento IN ('VENTA', 'AJUSTE') "
        "GROUP BY 1 ORDER BY 1";
    SQLite::Statement st(con, sql);
    // The bare ? is parameter 1; ?2 and ?3 are numbered because each appears more than once and is
    // bound a single time.
    st.bind(1, static_cast<int64_t>(empresa_id));
    st.bind(2, inicio);
    st.bind(3, fin);
    std::vector<FilaVendedor> r;
    while (st.executeStep()) {
        FilaVendedor f;
        f.vendedor = st.getColumn(0).getString();
        f.ventas = lr::real_o_cero(st.getColumn(1));
        f.clientes = lr::entero_o_cero(st.getColumn(2));
        f.documentos = lr::entero_o_cero(st.getColumn(3));
        f.costos.sin_costo = lr::entero_o_cero(st.getColumn(4));
        // con_costo was selected last, hence column 7 out of sequence; a change to the SELECT list
        // has to be followed through these indices.
        f.costos.con_costo = lr::entero_o_cero(st.getColumn(7));
        // A null cost enters as zero, so a line sold for 100 with no cost adds the full 100. Read
        // this figure together with the sin_costo and con_costo counts.
        f.utilidad_temporal = lr::real_o_cero(st.getColumn(5));
        f.lineas_venta = lr::entero_o_cero(st.getColumn(6));
        r.push_back(std::move(f));
    }
    return r;
}

}  // namespace detalle

// ---- Responsible assignments ----------------------------------------------

std::optional<std::string> responsable_del_caso(std::int64_t empresa_id, std::int64_t oportunidad_id,
                                                const std::optional<fs::path>& db_path) {
    // Nothing comes back in three cases: the assignments table is absent, the opportunity has no
    // usable key in this company, or the case has no owner in force.
    SQLite::Database con = conectar(db_path, true);
    if (!lr::tabla_existe(con, TABLA_ASIGNACIONES)) return std::nullopt;
    const std::string clave = detalle::clave_asignacion(con, empresa_id, oportunidad_id).value_or("");
    if (pf::es_blanco(clave)) return std::nullopt;
    return detalle::responsable_vigente(con, empresa_id, clave);
}

bool registrar_asignacion(std::int64_t empresa_id, std::int64_t oportunidad_id,
                          const std::optional<std::string>& responsable, const std::string& nota,
                          const std::optional<fs::path>& db_path, std::optional<std::string>* retirado) {
    // A missing or blank name is not an error: it turns the call into a withdrawal. Names and
    // notes are measured after trimming, so outer blanks do not use up the limit.
    const std::string quien = pf::recortar(responsable.value_or(""));
    if (pf::longitud(quien) > MAX_RESPONSABLE)
        throw pf::ErrorValor("El nombre del responsable no puede superar 90 caracteres.");
    // Compared in uppercase, so "sin vendedor" is refused too. The label stands for having no
    // seller, and storing it would make an unowned case look owned.
    if (pf::mayusculas(quien) == SIN_VENDEDOR)
        throw pf::ErrorValor("La etiqueta SIN VENDEDOR no puede usarse como responsable.");
    const std::string texto_nota = pf::recortar(nota);
    if (pf::longitud(texto_nota) > MAX_NOTA) throw pf::ErrorValor("La nota no puede superar 500 caracteres.");
    const std::string accion = quien.empty() ? "RETIRAR" : "ASIGNAR";

    SQLite::Database con = conectar(db_path, false);
    validar_esquema(con);
    if (!lr::tabla_existe(con, TABLA_ASIGNACIONES))
        throw pf::ErrorEjecucion("La migración gerencial todavía no está instalada.");

    // The write lock is taken before the state is read. With a lock taken only at the write, two
    // callers could both see the same owner in force and both append an event.
    sc::Transaccion tx(con, sc::Transaccion::Modo::inmediata);
    const std::string clave = detalle::clave_asignacion(con, empresa_id, oportunidad_id).value_or("");
    if (pf::es_blanco(clave))
        throw pf::ErrorValor("La oportunidad no existe o no posee clave estable para asignación.");
    // A walk-in case is no one's: it is never assigned, and only an owner a
    // store kept is withdrawn.
    if (accion == "ASIGNAR") clientes_gestionables::rechazar_si_no_gestionable(con, oportunidad_id);
    else detalle::rechazar_retiro_si_no_gestionable(con, empresa_id, clave, oportunidad_id);
    // What the event is, asked first: an assignment repeats the owner in
    // force unless it takes the case up after DORVA's closure or changes its
    // owner (`ciclo_casos::decidir_movimiento`); a withdrawal ends the owner
    // in force (`decidir_retiro`), and repeats the last event when nobody
    // holds the case and that event withdrew its owner already.
    const ciclo_casos::LectorCasos casos(con, empresa_id, clave);
    // The decision carries the key, the new state and the previous owner to the checks and to the
    // write below, so all of them rest on one reading of the case.
    const ciclo_casos::Decision d = accion == "ASIGNAR" ? ciclo_casos::decidir_movimiento(con, casos, clave, "", quien)
                                                        : ciclo_casos::decidir_retiro(con, casos, clave);
    const bool repetida = [&] {
        if (accion == "ASIGNAR") return !d.asigna();
        // Set on withdrawals only, and before the repeat check, so the caller's variable is
        // already written even when the call then throws.
        if (retirado) *retirado = d.responsable_anterior();
        if (d.responsable_anterior()) return false;
        // Reached when a withdrawal finds no owner in force. A last event RETIRAR makes it a
        // repeat; a last event ASIGNAR, whose owner no longer holds the case, does not, and the
        // withdrawal goes on to be recorded.
        const auto previo = detalle::ultimo_evento_asignacion(con, empresa_id, clave);
        return previo && previo->accion == accion;
    }();
    if (repetida) throw pf::ErrorValor("La oportunidad ya tiene ese responsable; no se duplicó la asignación.");
    detalle::anotar_evento_asignacion(con, d, empresa_id, oportunidad_id,
                                      texto_nota.empty() ? std::nullopt : std::optional<std::string>(texto_nota));
    // Every refusal above throws before this point, so true is the only value returned and failure
    // is known by the exception.
    tx.confirmar();
    return true;
}

namespace detalle {

// The join on the run ties the opportunity to the company: another company's id gives nothing, as
// does a null key. A blank key is returned as stored, which is why callers test it with es_blanco.
std::optional<std::string> clave_asignacion(SQLite::Database& con, std::int64_t empresa_id,
                                            std::int64_t oportunidad_id) {
    SQLite::Statement st(con,
                         "SELECT o.clave_oportunidad FROM oportunidades o "
                         "JOIN ejecuciones_orbel e ON e.ejecucion_id = o.ejecucion_id "
                         "WHERE o.oportunidad_id = ? AND e.empresa_id = ?");
    st.bind(1, static_cast<int64_t>(oportunidad_id));
    st.bind(2, static_cast<int64_t>(empresa_id));
    if (!st.executeStep() || st.getColumn(0).isNull()) return std::nullopt;
    return st.getColumn(0).getString();
}

// Lets a withdrawal pass on a client that is not manageable when the key's newest event is still
// ASIGNAR, so an owner stored earlier can be removed. With no event, or with RETIRAR as the last,
// it throws.
void rechazar_retiro_si_no_gestionable(SQLite::Database& con, std::int64_t empresa_id, const std::string& clave,
                                       std::int64_t oportunidad_id) {
    if (clientes_gestionables::oportunidad_gestionable(con, oportunidad_id)) return;
    const auto previo = ultimo_evento_asignacion(con, empresa_id, clave);
    if (!previo || previo->accion != "ASIGNAR") throw pf::ErrorValor(clientes_gestionables::MENSAJE_NO_GESTIONABLE);
}

// Newest means the highest asignacion_id, the order of writing, and not the registered date.
// responsable stays empty when the stored value is null.
std::optional<EventoAsignacion> ultimo_evento_asignacion(SQLite::Database& con, std::int64_t empresa_id,
                                                         const std::string& clave) {
    SQLite::Statement st(con,
                         "SELECT responsable, accion FROM equipo_asignaciones "
                         "WHERE empresa_id = ? AND clave_oportunidad = ? ORDER BY asignacion_id DESC LIMIT 1");
    st.bind(1, static_cast<int64_t>(empresa_id));
    st.bind(2, clave);
    if (!st.executeStep()) return std::nullopt;
    EventoAsignacion e;
    if (!st.getColumn(0).isNull()) e.responsable = st.getColumn(0).getString();
    e.accion = st.getColumn(1).getString();
    return e;
}

// The owner comes from the case's current episode and not from the last event alone, since an
// ASIGNAR can belong to an episode that has already ended.
std::optional<std::string> responsable_vigente(SQLite::Database& con, std::int64_t empresa_id,
                                               const std::string& clave) {
    const ciclo_casos::LectorCasos casos(con, empresa_id, clave);
    return ciclo_casos::responsable_del_episodio(con, casos, clave);
}

void anotar_evento_asignacion(SQLite::Database& con, const ciclo_casos::Decision& decision, std::int64_t empresa_id,
                              std::int64_t oportunidad_id, const std::optional<std::string>& nota) {
    const std::string& clave = decision.clave();
    // An assignment belongs to the episode in force when it is written: it
    // goes on the key's newest opportunity, which a run stored while the
    // screen still showed an older one (a load's analysis) may have added.
    {
        // Moves only to a strictly later run. If the screen sent opportunity 40 of run 7 and run 9
        // stored 55 under the same key, the event goes on 55; another opportunity of run 7 with
        // that key leaves 40 in place. Run it inside the caller's transaction, so no run can be
        // stored between this reading and the write.
        SQLite::Statement ultima(con,
                                 "SELECT o.oportunidad_id FROM oportunidades o JOIN ejecuciones_orbel e ON "
                                 "e.ejecucion_id = o.ejecucion_id WHERE o.clave_oportunidad = ? AND e.empresa_id = ? "
                                 "AND o.ejecucion_id > (SELECT ejecucion_id FROM oportunidades WHERE oportunidad_id "
                                 "= ?) ORDER BY o.ejecucion_id DESC, o.oportunidad_id DESC LIMIT 1");
        ultima.bind(1, clave);
        ultima.bind(2, static_cast<int64_t>(empresa_id));
        ultima.bind(3, static_cast<int64_t>(oportunidad_id));
        if (ultima.executeStep()) oportunidad_id = ultima.getColumn(0).getInt64();
    }
    ciclo_casos::EscritorAsignaciones(con).guardar(decision, empresa_id, oportunidad_id, nota);
}

}  // namespace detalle

// Lists the raw events of a key, withdrawals included, newest first. A database without the table
// has an empty history and raises no error.
std::vector<FilaHistorialAsignacion> historial_asignaciones(std::int64_t empresa_id, const std::string& clave,
                                                            const std::optional<fs::path>& db_path) {
    SQLite::Database con = conectar(db_path, true);
    std::vector<FilaHistorialAsignacion> r;
    if (!lr::tabla_existe(con, TABLA_ASIGNACIONES)) return r;
    SQLite::Statement st(con,
                         "SELECT asignacion_id, fecha_registro, accion, responsable, nota FROM equipo_asignaciones "
                         "WHERE empresa_id = ? AND clave_oportunidad = ? ORDER BY asignacion_id DESC");
    st.bind(1, static_cast<int64_t>(empresa_id));
    st.bind(2, clave);
    while (st.executeStep()) {
        FilaHistorialAsignacion f;
        f.asignacion_id = st.getColumn(0).getInt64();
        f.fecha_registro = st.getColumn(1).getString();
        f.accion = st.getColumn(2).getString();
        if (!st.getColumn(3).isNull()) f.responsable = st.getColumn(3).getString();
        if (!st.getColumn(4).isNull()) f.nota = st.getColumn(4).getString();
        r.push_back(std::move(f));
    }
    return r;
}

// The schema is validated first, so a database lacking the base tables is refused before anything
// is created.
bool migrar_asignaciones(SQLite::Database& con) {
    validar_esquema(con);
    core::bootstrap_bd::detalle::_asegurar_equipo_asignaciones(con);
    return true;
}

// ---- Supervision ----------------------------------------------------------

namespace detalle {

namespace {

// Latest follow-up values of a key over the company's runs, as columns
// estado, proxima_gestion and ultima_gestion of an opportunity alias "o".
constexpr const char* COLUMNAS_SEGUIMIENTO =
    "COALESCE((SELECT s.estado FROM seguimiento s JOIN oportunidades o2 ON o2.oportunidad_id = s.oportunidad_id "
    "  JOIN ejecuciones_orbel e2 ON e2.ejecucion_id = o2.ejecucion_id "
    "  WHERE o2.clave_oportunidad = o.clave_oportunidad AND e2.empresa_id = e.empresa_id "
    "  ORDER BY s.seguimiento_id DESC LIMIT 1), NULLIF(TRIM(o.estado), ''), 'PENDIENTE') AS estado, "
    "(SELECT s.fecha_proxima_gestion FROM seguimiento s JOIN oportunidades o2 ON o2.oportunidad_id = s.oportunidad_id "
    "  JOIN ejecuciones_orbel e2 ON e2.ejecucion_id = o2.ejecucion_id "
    "  WHERE o2.clave_oportunidad = o.clave_oportunidad AND e2.empresa_id = e.empresa_id "
    "  ORDER BY s.seguimiento_id DESC LIMIT 1) AS proxima_gestion, "
    "(SELECT MAX(s.fecha) FROM seguimiento s JOIN oportunidades o2 ON o2.oportunidad_id = s.oportunidad_id "
    "  JOIN ejecuciones_orbel e2 ON e2.ejecucion_id = o2.ejecucion_id "
    "  WHERE o2.clave_oportunidad = o.clave_oportunidad AND e2.empresa_id = e.empresa_id) AS ultima_gestion";

}  // namespace

// The fragment refers to alias e for the company as well as to o, so a query using it must join
// ejecuciones_orbel under that name.
std::string columnas_seguimiento() { return COLUMNAS_SEGUIMIENTO; }

// Works in three steps: reads the open and closed cases, stamps their state on the rows already
// loaded, then adds a row for each case those rows do not cover. Without an ejecucion_id both
// lists stay empty, so every row is marked neither open nor closed and nothing is added.
void _estados_de_caso(SQLite::Database& con, std::int64_t empresa_id, OportunidadesSupervision& r) {
    const ciclo_casos::LectorCasos casos(con, empresa_id);
    std::set<std::string> abiertas, cerradas;
    std::vector<ciclo_casos::CasoAbierto> lista;
    std::vector<ciclo_casos::CasoCerrado> lista_cerrados;
    if (r.ejecucion_id) {
        lista = ciclo_casos::casos_abiertos(con, casos, r.ejecucion_id);
        r.casos_abiertos = static_cast<std::int64_t>(lista.size());
        for (const auto& c : lista) abiertas.insert(c.clave);
        lista_cerrados = ciclo_casos::casos_cerrados(con, casos);
        for (const auto& c : lista_cerrados) cerradas.insert(c.clave);
    }
    for (auto* filas : {&r.oportunidades, &r.supervision})
        for (Registro& f : *filas) {
            const std::string clave = lr::texto_o_vacio(f["clave_oportunidad"]);
            const ciclo_casos::EstadoCaso caso = casos.caso(clave);
            // A case without actions keeps the estado and proxima_gestion its row was loaded with.
            if (caso.con_acciones) {
                f.poner("estado", Valor{caso.estado});
                f.poner("proxima_gestion", caso.fecha_proxima_gestion);
            }
            f.poner("caso_abierto", Valor{abiertas.count(clave) > 0});
            f.poner("caso_cerrado", Valor{cerradas.count(clave) > 0});
            f.poner("cerrado_por_dorva", Valor{ciclo_casos::cerrado_por_el_sistema(caso)});
        }
    // Collected from both row lists, so a case shown in either one is not added again below.
    std::set<std::string> con_fila;
    for (const auto* filas : {&r.oportunidades, &r.supervision})
        for (const Registro& f : *filas) con_fila.insert(lr::texto_o_vacio(f["clave_oportunidad"]));
    // A case of either set that neither list holds: its newest opportunity.
    const auto sin_fila = [&](const std::string& clave, std::int64_t oportunidad_id, bool abierta,
                              std::vector<Registro>& destino) {
        // The key is recorded once its row is added, so a repeated key gives one row. Open cases
        // are passed first, and a key found in both lists would therefore land among the open
        // ones.
        if (con_fila.count(clave)) return;
        auto filas = _fetch(con,
                            "SELECT o.*, c.razon_social AS cliente FROM oportunidades o "
                            "LEFT JOIN clientes c ON c.cliente_id_orbel = o.cliente_id_orbel "
                            "WHERE o.oportunidad_id = ?",
                            {Valor{oportunidad_id}});
        if (filas.empty()) return;
        Registro f = std::move(filas.front());
        const ciclo_casos::EstadoCaso caso = casos.caso(clave);
        f.poner("clave_oportunidad", Valor{clave});
        f.poner("estado", Valor{caso.estado});
        f.poner("proxima_gestion", caso.fecha_proxima_gestion);
        f.poner("caso_abierto", Valor{abierta});
        f.poner("caso_cerrado", Valor{!abierta});
        f.poner("cerrado_por_dorva", Valor{ciclo_casos::cerrado_por_el_sistema(caso)});
        // The dereference is valid because this lambda runs only for entries of the two lists,
        // which are filled only when ejecucion_id has a value.
        f.poner("es_actual", Valor{f["ejecucion_id"] == Valor{*r.ejecucion_id}});
        con_fila.insert(clave);
        destino.push_back(std::move(f));
    };
    for (const auto& c : lista) sin_fila(c.clave, c.oportunidad_id, true, r.abiertos_sin_fila);
    for (const auto& c : lista_cerrados) sin_fila(c.clave, c.oportunidad_id, false, r.cerrados_sin_fila);
}

namespace {

// Each row's latest management (`gestion_previa::es_gestion`) of its key over
// the company's runs: `dia_ultima_gestion`, the day the data's calendar
// places it on, and `ultima_gestion`, its time. DORVA's closures, a person's
// word on one and a bare assignment are no management: a key with none has
// neither, and its later sales count from its assignment.
void dias_ultima_gestion(SQLite::Database& con, std::int64_t empresa_id,
                         const calendario_datos::CalendarioDatos& calendario, std::vector<Registro>& supervision) {
    if (supervision.empty() || !lr::tabla_existe(con, "seguimiento")) return;
    struct Ultima {
        std::optional<pf::Fecha> dia;
        Valor fecha;
    };
    std::unordered_map<std::string, Ultima> ultimas;
    // Seeding the map with the supervised keys lets the scan below skip the follow-ups of every
    // other case, and guarantees the final loop finds an entry for each row.
    for (const auto& f : supervision) ultimas.emplace(lr::texto_o_vacio(f["clave_oportunidad"]), Ultima{});
    const bool detalles = lr::tabla_existe(con, "seguimiento_detalles");
    const auto columnas_detalle = detalles ? lr::columnas(con, "seguimiento_detalles") : std::set<std::string>{};
    const bool con_carga = columnas_detalle.count("carga_id") > 0;
    const auto columna = [&](const char* c) {
        return columnas_detalle.count(c) ? std::string("d.") + c : std::string("NULL");
    };
    const bool orden = calendario_datos::guarda_orden(con, "seguimiento");
    // Absent columns are selected as NULL so the positions stay fixed whatever the schema: 0 key,
    // 1 time, 2 run, 3 load, 4 and 5 the order columns, 6 the id, 7 to 10 what es_gestion reads.
    // Ascending ids are what let the later movement win a tie on the same day.
    SQLite::Statement st(con, "SELECT o.clave_oportunidad, s.fecha, o.ejecucion_id, " +
                                  std::string(con_carga ? "d.carga_id, " : "NULL AS carga_id, ") +
                                  calendario_datos::columnas_orden(orden, "s") + "s.seguimiento_id, s.usuario, " +
                                  columna("origen") + ", " + columna("tipo_contacto") +
                                  ", s.estado FROM seguimiento s "
                                  "JOIN oportunidades o ON o.oportunidad_id = s.oportunidad_id "
                                  "JOIN ejecuciones_orbel e ON e.ejecucion_id = o.ejecucion_id " +
                                  std::string(detalles ? "LEFT JOIN seguimiento_detalles d ON d.seguimiento_id = "
                                                         "s.seguimiento_id "
                                                       : "") +
                                  "WHERE e.empresa_id = ? ORDER BY s.seguimiento_id");
    st.bind(1, static_cast<int64_t>(empresa_id));
    while (st.executeStep()) {
        const auto it = ultimas.find(lr::texto_o_vacio(lr::valor_columna(st.getColumn(0))));
        if (it == ultimas.end()) continue;
        if (!gestion_previa::es_gestion(lr::valor_columna(st.getColumn(7)), lr::valor_columna(st.getColumn(8)),
                                        lr::valor_columna(st.getColumn(9)), lr::valor_columna(st.getColumn(10))))
            continue;
        const Valor fecha = lr::valor_columna(st.getColumn(1));
        // A movement the calendar cannot place on a day is passed over and leaves the previous
        // latest in force.
        const auto dia = calendario.dia(
            calendario_datos::movimiento(fecha, lr::valor_columna(st.getColumn(2)), lr::valor_columna(st.getColumn(3)),
                                         lr::valor_columna(st.getColumn(4)), lr::valor_columna(st.getColumn(5))));
        // The latest day; on the same day the later movement.
        if (dia && (!it->second.dia || *dia >= *it->second.dia)) it->second = {dia, fecha};
    }
    for (auto& f : supervision) {
        const Ultima& u = ultimas[lr::texto_o_vacio(f["clave_oportunidad"])];
        // Also replaces the value columnas_seguimiento loaded, which is the latest of all
        // follow-ups, management or not. With no management it becomes null, and dia_referencia
        // then falls back to the assignment.
        f.poner("ultima_gestion", u.fecha);
        if (u.dia) f.poner("dia_ultima_gestion", Valor{pf::texto_iso(*u.dia)});
    }
}

}  // namespace

// Gives the later of the last management and the assignment, as "AAAA-MM-DD", or nothing when both
// are missing. With dia_ultima_gestion 2024-03-05 and an assignment at "2024-03-08 10:15" the
// result is 2024-03-08.
std::optional<std::string> dia_referencia(const Registro& fila) {
    const auto dia = [&](const char* calendario, const char* reloj) {
        const Valor& v = lr::no_dado(fila[calendario]) ? fila[reloj] : fila[calendario];
        // The calendar's day is preferred and the recorded time is the fallback; ten characters
        // cut a timestamp down to its day.
        return pf::recortar(lr::texto_o_vacio(v)).substr(0, 10);
    };
    // ISO days order correctly as text, and an empty one sorts first, so a single known day wins.
    // std::max returns a reference to a temporary here; r must stay a copy, as a reference would
    // dangle.
    std::string r = std::max(dia("dia_ultima_gestion", "ultima_gestion"), dia("dia_asignacion", "fecha_asignacion"));
    if (r.empty()) return std::nullopt;
    return r;
}

// Returns one row per key whose newest event is ASIGNAR, newest assignment first. The row comes
// from the opportunities passed in when they hold the key (es_actual true), otherwise from the
// latest stored opportunity of the company.
std::vector<Registro> _supervision(SQLite::Database& con, std::int64_t empresa_id,
                                   const std::vector<Registro>& oportunidades,
                                   margen_negativo_ventana::MargenNegativoVentana* ventana) {
    std::vector<Registro> r;
    margen_negativo_ventana::MargenNegativoVentana propia;
    // A caller can pass its own window to share it between calls; otherwise a local one lasts for
    // this call.
    if (!ventana) ventana = &propia;
    if (!lr::tabla_existe(con, TABLA_ASIGNACIONES)) return r;
    std::unordered_map<std::string, const Registro*> por_clave;
    // The map points into the caller's vector, which must not change while this runs.
    for (const auto& op : oportunidades) por_clave[lr::texto_o_vacio(op["clave_oportunidad"])] = &op;  // later wins

    const bool orden_asignaciones = calendario_datos::guarda_orden(con, TABLA_ASIGNACIONES);
    // The MAX subquery looks at all actions while the outer filter asks for ASIGNAR, so a key
    // withdrawn last drops out instead of showing its earlier owner.
    const auto eventos =
        _fetch(con,
               "SELECT a.clave_oportunidad, a.responsable, a.fecha_registro, a.nota, " +
                   calendario_datos::columnas_orden(orden_asignaciones, "a") +
                   "oa.ejecucion_id AS ejecucion_asignacion "
                   "FROM equipo_asignaciones a "
                   "LEFT JOIN oportunidades oa ON oa.oportunidad_id = a.oportunidad_id "
                   "WHERE a.empresa_id = ? AND a.accion = 'ASIGNAR' AND a.asignacion_id = "
                   "  (SELECT MAX(b.asignacion_id) FROM equipo_asignaciones b "
                   "   WHERE b.empresa_id = a.empresa_id AND b.clave_oportunidad = a.clave_oportunidad) "
                   "ORDER BY a.asignacion_id DESC",
               {Valor{empresa_id}});
    const std::string sql_guardada =
        "SELECT o.oportunidad_id, o.cliente_id_orbel, o.producto_id_orbel, o.ejecucion_id, c.razon_social AS cliente, "
        "o.familia, o.detector, o.accion_recomendada, o.descripcion, o.score, o.importe_referencia, " +
        columnas_seguimiento() +
        " FROM oportunidades o JOIN ejecuciones_orbel e ON e.ejecucion_id = o.ejecucion_id "
        "LEFT JOIN clientes c ON c.cliente_id_orbel = o.cliente_id_orbel "
        "WHERE o.clave_oportunidad = ? AND e.empresa_id = ? "
        "ORDER BY o.ejecucion_id DESC, o.oportunidad_id DESC LIMIT 1";
    const auto calendario = calendario_datos::leer_calendario(con, empresa_id);
    for (const auto& ev : eventos) {
        const std::string clave = lr::texto_o_vacio(ev["clave_oportunidad"]);
        Registro fila;
        bool es_actual = false;
        if (auto it = por_clave.find(clave); it != por_clave.end()) {
            // A copy, so the fields added below do not reach the caller's opportunities.
            fila = *it->second;
            es_actual = true;
        } else {
            auto guardada = _fetch(con, sql_guardada, {Valor{clave}, Valor{empresa_id}});
            // An event whose key matches no opportunity of the company has nothing to show and is
            // skipped.
            if (guardada.empty()) continue;
            fila = std::move(guardada.front());
        }
        fila.poner("clave_oportunidad", Valor{clave});
        if (!clientes_gestionables::es_cliente_gestionable(fila["cliente"])) continue;
        if (!ventana->visible(con, fila, Valor{empresa_id})) continue;
        fila.poner("responsable", ev["responsable"]);
        fila.poner("fecha_asignacion", ev["fecha_registro"]);
        fila.poner("nota_asignacion", ev["nota"]);
        fila.poner("es_actual", Valor{es_actual});
        // When the calendar gives no day the field is left out, and dia_referencia uses
        // fecha_asignacion instead.
        if (const auto dia = calendario.dia(calendario_datos::movimiento(
                ev["fecha_registro"], ev["ejecucion_asignacion"], Valor{}, ev[calendario_datos::COLUMNA_CARGA_PREVIA],
                ev[calendario_datos::COLUMNA_DIA])))
            fila.poner("dia_asignacion", Valor{pf::texto_iso(*dia)});
        r.push_back(std::move(fila));
    }
    // Done once the rows are complete, so one scan of the follow-ups serves them all.
    dias_ultima_gestion(con, empresa_id, calendario, r);
    return r;
}

// Adds to each row the net sales of its client after its reference day and up to corte. Sales are
// first totalled per client and day in batches of lote clients, because rows of the same client
// can have different reference days. The result is the statement count given by por_lotes.
int _ventas_posteriores(SQLite::Database& con, std::int64_t empresa_id, std::vector<Registro>& supervisiones,
                        const std::string& corte, std::size_t lote) {
    if (supervisiones.empty()) return 0;
    // A set, so a client with several supervised rows is read once and its sales are not added
    // twice into the daily totals.
    std::set<std::int64_t> ids;
    for (const auto& f : supervisiones)
        if (auto id = lr::entero(f["cliente_id_orbel"])) ids.insert(*id);
    const std::vector<std::int64_t> lista(ids.begin(), ids.end());
    // client -> (day -> net amount): each day's lines added in stored order,
    // as SUM per client and date(fecha) adds them; the day through
    // core::DiaSqlite, the cut compared in C++ when it is a plain day.
    const int hasta = core::DiaSqlite::rapido(corte);
    // A corte that is not a plain ten-character day is left to SQLite's date() comparison, which
    // adds parameter ?2 and moves the client ids one place: three clients bind at 2, 3, 4 here and
    // at 3, 4, 5 there.
    const bool filtro_propio = corte.size() == 10 && hasta >= 0;
    core::DiaSqlite dias(con);
    std::map<std::int64_t, std::map<std::string, double>> diarios;
    const int sentencias =
        equipo_capas::por_lotes(lista, lote, [&](const std::string& marcas, std::size_t desde, std::size_t n) {
            core::SentenciaCruda st(
                con,
                "SELECT v.cliente_id_orbel, v.fecha, COALESCE(v.venta_neta, 0) "
                // The company only filters (the client index serves the read).
                "FROM ventas v WHERE +v.empresa_id = ? AND v.tratamiento_movimiento IN ('VENTA', 'AJUSTE') " +
                    std::string(filtro_propio ? "" : "AND date(v.fecha) <= ?2 ") + "AND v.cliente_id_orbel IN (" +
                    marcas + ") ORDER BY v.cliente_id_orbel, v.venta_id");
            st.entero(1, empresa_id);
            if (!filtro_propio) st.texto(2, corte);
            const int primero = filtro_propio ? 2 : 3;  // the IN list's first parameter
            for (std::size_t i = 0; i < n; ++i) st.entero(static_cast<int>(i) + primero, lista[desde + i]);
            std::int64_t cliente_anterior = 0;
            std::map<std::string, double>* por_dia = nullptr;
            int dia_anterior = -1;
            double* importe = nullptr;
            while (st.paso()) {
                const int dia = dias.numero(st.q, 1);
                // A line whose fecha gives no day is dropped, as a NULL date() would drop it in
                // the SQL comparison.
                if (dia < 0 || (filtro_propio && dia > hasta)) continue;
                const std::int64_t cliente = sqlite3_column_int64(st.q, 0);
                // Relies on the rows arriving grouped by client, so the map is searched once per
                // client. importe is cleared at the change; otherwise a new client whose first
                // line falls on the same day would add to the previous client's total.
                if (!por_dia || cliente != cliente_anterior) {
                    por_dia = &diarios[cliente];
                    cliente_anterior = cliente;
                    importe = nullptr;
                }
                // Lines follow venta_id and not the date, so a day can come back later; the lookup
                // then finds its existing total. Pointers to std::map values stay valid as other
                // days are inserted.
                if (!importe || dia != dia_anterior) {
                    importe = &(*por_dia)[dias_documentos::dia_texto(dia)];
                    dia_anterior = dia;
                }
                *importe += sqlite3_column_double(st.q, 2);
            }
        });
    // upper_bound leaves out the reference day itself. With reference 2024-03-08 and totals of 100
    // on the 8th, 250 on the 10th and -50 on the 12th, the row gets 200. Without a reference day
    // the amount stays 0.
    for (auto& f : supervisiones) {
        const std::string referencia = dia_referencia(f).value_or("");
        double posterior = 0.0;
        if (!referencia.empty()) {
            if (auto id = lr::entero(f["cliente_id_orbel"]); id && diarios.contains(*id))
                for (auto it = diarios[*id].upper_bound(referencia); it != diarios[*id].end(); ++it)
                    posterior += it->second;
        }
        f.poner("fecha_referencia", referencia.empty() ? Valor{} : Valor{referencia});
        f.poner("venta_posterior_observada", Valor{posterior});
        // Tells a zero with later data from a zero because the cut has not passed the reference:
        // with both on 2024-03-08 it is false. The text comparison needs corte in ISO form.
        f.poner("tiene_datos_posteriores", Valor{!referencia.empty() && corte > referencia});
    }
    return sentencias;
}

}  // namespace detalle

}  // namespace core::servicios::equipo_gerencial

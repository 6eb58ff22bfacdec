#include "core/almacen/bootstrap_bd.hpp"

#include <SQLiteCpp/Statement.h>
#include <sqlite3.h>

#include <array>
#include <atomic>
#include <future>
#include <optional>
#include <thread>
#include <vector>

#include "core/almacen/bootstrap_bd_guardia.hpp"
#include "core/almacen/database.hpp"
#include "core/almacen/migrar_evolucion_comercial.hpp"
#include "core/almacen/migrar_indice_ventas.hpp"
#include "core/almacen/migrar_persistencia_orbel.hpp"
#include "core/almacen/sqlite_context.hpp"
#include "core/plataforma/errores.hpp"
#include "core/plataforma/mensajes_error.hpp"

namespace core::bootstrap_bd {
namespace {

using esquema::Columna;
using registro::Periodo;
using namespace std::string_view_literals;

constexpr std::array EQUIPO_ASIGNACIONES{
    Columna{"asignacion_id", "INTEGER", "PRIMARY KEY AUTOINCREMENT"},
    Columna{"empresa_id", "INTEGER", "NOT NULL"},
    Columna{"clave_oportunidad", "TEXT", "NOT NULL"},
    Columna{"oportunidad_id", "INTEGER", "NOT NULL"},
    Columna{"responsable", "TEXT", ""},
    Columna{"accion", "TEXT", "NOT NULL CHECK (accion IN ('ASIGNAR','RETIRAR'))"},
    Columna{"nota", "TEXT", ""},
    Columna{"fecha_registro", "TEXT", "NOT NULL DEFAULT CURRENT_TIMESTAMP"},
    // What orders an assignment among the loads and the day it falls on, recorded when it is saved.
    Columna{"carga_previa_id", "INTEGER", ""},
    Columna{"dia_datos", "TEXT", ""},
    // Its place among the follow-up actions: the newest one saved before it (0 when none), recorded when it is saved.
    Columna{"seguimiento_previo_id", "INTEGER", ""},
};
constexpr std::array R_EQUIPO_ASIGNACIONES{"FOREIGN KEY (oportunidad_id) REFERENCES oportunidades(oportunidad_id)"sv};
constexpr esquema::Tabla TABLA{"equipo_asignaciones", EQUIPO_ASIGNACIONES, R_EQUIPO_ASIGNACIONES};
constexpr esquema::Indice INDICE{"idx_equipo_asignaciones_clave", "equipo_asignaciones",
                                 "empresa_id, clave_oportunidad, asignacion_id"};

void sin_paso(SQLite::Database&) {}

// The Demo's registered step (see registrar_paso_estado_demo).
std::atomic<PasoEsquema> g_paso_estado_demo{&sin_paso};

// True when the store file exists with something in it (a new store has
// nothing to check before its first write).
bool hay_base() {
    std::error_code e;
    const auto bd = database::DB_PATH();
    return std::filesystem::is_regular_file(bd, e) && std::filesystem::file_size(bd, e) > 0 && !e;
}

enum class Comprobacion { completa, rapida };

}  // namespace

const esquema::Tabla& TABLA_EQUIPO_ASIGNACIONES() { return TABLA; }
const esquema::Indice& INDICE_EQUIPO_ASIGNACIONES() { return INDICE; }

namespace detalle {

std::set<std::string> _columnas(SQLite::Database& con, std::string_view tabla) {
    return esquema::columnas_de(con, tabla);
}

bool _requiere_migracion_persistencia(SQLite::Database& con) {
    const auto tablas = esquema::objetos_de_tipo(con, "table");
    for (const auto& t : migrar_persistencia_orbel::COLUMNAS_POR_TABLA) {
        if (!tablas.count(std::string(t.tabla))) return true;
        if (!migrar_persistencia_orbel::validar_columnas(con, t.tabla, t.columnas).empty()) return true;
    }
    return false;
}

void _asegurar_equipo_asignaciones(SQLite::Database& con) {
    con.exec(esquema::sql_crear_tabla(TABLA));
    // A table an earlier version made gets the columns added since, at its end.
    const auto presentes = esquema::columnas_de(con, TABLA.nombre);
    for (const auto& c : TABLA.columnas)
        if (!presentes.count(std::string(c.nombre)))
            con.exec("ALTER TABLE " + std::string(TABLA.nombre) + " ADD COLUMN " + std::string(c.nombre) + " " +
                     std::string(c.tipo));
    con.exec(esquema::sql_crear_indice(INDICE));
}

void _verificar_columnas(SQLite::Database& con) {
    std::vector<std::string> partes;
    for (const auto& t : migrar_persistencia_orbel::COLUMNAS_POR_TABLA) {
        const auto faltan = migrar_persistencia_orbel::validar_columnas(con, t.tabla, t.columnas);
        if (!faltan.empty()) partes.push_back(std::string(t.tabla) + ": " + esquema::unir(faltan, ", "));
    }
    if (!partes.empty()) {
        throw plataforma::ErrorEjecucion("Esquema DORVA incompleto después de migrar: " + esquema::unir(partes, "; "));
    }
}

}  // namespace detalle

namespace {

// The answer's fields, read from the prepared store on `b`.
ResultadoBootstrap resultado(SQLite::Database& b, bool migracion_aplicada) {
    const auto tablas = esquema::objetos_de_tipo(b, "table");
    const auto columnas_oportunidades = detalle::_columnas(b, "oportunidades");
    ResultadoBootstrap r;
    r.estado = "OK";
    r.version = std::string(VERSION_BOOTSTRAP);
    r.db = database::DB_PATH().string();
    r.migracion_aplicada = migracion_aplicada;
    r.analisis_cargas = tablas.count("analisis_cargas") > 0;
    r.clave_oportunidad = columnas_oportunidades.count("clave_oportunidad") > 0;
    r.equipo_asignaciones = tablas.count("equipo_asignaciones") > 0;
    return r;
}

// The window's start over a store whose record vouches for it, when its
// preparation would write nothing: then the window need not wait for the page
// check, which `verificar_integridad` runs on the worker (every writer waits
// for it, and readers of a vouched store read without one anyway); the
// console import's likewise, whose page check runs beside its transaction
// (`asegurar_base_para_confirmar`, with the record's period found here).
// Whether it would write is asked of SQLite itself: every statement of the
// preparation runs in one deferred transaction on one connection, which takes
// the write lock only when a statement is about to change something (a table,
// index or column created, a view replaced, a row of the demo state added;
// a CREATE ... IF NOT EXISTS of something present reads only). When none
// took it, nothing was written; when one did, or anything failed, the
// transaction is rolled back unwritten and the start checks first, as any
// other. The migration of the persistence columns runs on connections of its
// own, so only its read-only probe is asked here: when it is owed, so is the
// check. Nothing when the store is not vouched for, was refused, or was
// already checked in this process (then the usual start costs nothing).
struct SinEscribir {
    ResultadoBootstrap resultado;
    Periodo periodo;  // of the record that vouches for the store
};

// Whether the preparation would write to the store on `b`, asked as above
// and rolled back unwritten; any failure counts as a write.
bool escribiria(SQLite::Database& b) {
    using sqlite_context::Transaccion;
    try {
        Transaccion transaccion(b, Transaccion::Modo::diferida);
        // The key's migration writes the whole table: asked, never run here.
        if (migrar_indice_ventas::requiere(b)) return true;
        database::crear_tablas_base(b);
        bool r = true;
        if (!detalle::_requiere_migracion_persistencia(b)) {
            migrar_evolucion_comercial_v1::asegurar_esquema(b);
            detalle::_asegurar_equipo_asignaciones(b);
            g_paso_estado_demo.load()(b);
            r = sqlite3_txn_state(b.getHandle(), "main") == SQLITE_TXN_WRITE;
        }
        transaccion.deshacer();
        return r;
    } catch (const std::exception&) {
        return true;
    }
}

std::optional<SinEscribir> preparar_sin_escribir() {
    const auto bd = database::DB_PATH();
    const auto periodo = Guardia::una().vigente_sin_comprobar(bd);
    if (!periodo) return std::nullopt;
    const Propio propio;
    auto b = database::conectar();
    // A failure counts as a write: the usual start meets it after its check.
    if (escribiria(b)) return std::nullopt;
    detalle::_verificar_columnas(b);
    return SinEscribir{resultado(b, false), *periodo};
}

ResultadoBootstrap terminar(SQLite::Database& b, bool nueva, Comprobacion comprobacion, std::string integridad,
                            const std::optional<migrar_indice_ventas::Informe>& indice);

ResultadoBootstrap preparar(Comprobacion comprobacion) {
    // "Base de datos creada" is said of a store this call creates only: none
    // stood at the path, or one that holds nothing yet (a store whose first
    // commit a crash cut, beside the record that announced it).
    const bool nueva = !hay_base() || Guardia::una().por_empezar(database::DB_PATH());
    if (comprobacion == Comprobacion::rapida && !nueva) {
        if (auto r = preparar_sin_escribir()) return r->resultado;
    }
    // The bootstrap's own connections: its check is what the gate would ask.
    const Propio propio;
    // Nothing is written to a store this process has not checked: the page
    // check is enough only for a store its record vouches for, or for one the
    // preparation leaves unwritten (the window's start then leaves the full
    // check to its worker); any other gets the full check first.
    std::string integridad;
    if (hay_base()) {
        // A store refused as it stands is refused before a connection of the
        // bootstrap's own reads it (a log cut under its index fails the
        // first read with SQLite's own error, saying nothing of what is lost).
        if (const Veredicto v = Guardia::una().juzgar(database::DB_PATH(), Quien::escritor);
            v.tipo == Veredicto::Tipo::rechazada)
            throw plataforma::ErrorEjecucion(v.rechazo);
        auto con = database::conectar();
        Hasta hasta = comprobacion == Comprobacion::completa ? Hasta::completa : Hasta::rapida;
        if (hasta == Hasta::rapida && !Guardia::una().basta_la_rapida(database::DB_PATH()) && escribiria(con))
            hasta = Hasta::completa;
        const std::string respuesta = Guardia::una().comprobar(con, hasta);
        if (hasta == Hasta::completa) integridad = respuesta;
    }
    // The whole schema in one transaction: the base tables, the persistence
    // columns, the evolution schema, the assignments table and the demo state.
    // A store made already is only read; a second process creating the same
    // store waits for this one's commit and then finds it made; an error
    // rolls all of it back before B closes.
    // A store begun beside a record that names another is announced there
    // first, so it is known as DORVA's own whatever step a crash cuts.
    if (nueva) Guardia::una().anunciar_nueva(database::DB_PATH());
    auto b = database::conectar();
    // A store whose sales table still declares the line's key without its
    // date is migrated first, once, in a transaction of its own.
    std::optional<migrar_indice_ventas::Informe> indice;
    if (!nueva && migrar_indice_ventas::requiere(b)) indice = migrar_indice_ventas::migrar(database::DB_PATH());
    // Once the migration committed, a failure of the rest says the store
    // was updated, and what was left to do.
    std::optional<registro::TrasUnaConfirmacion> tras_la_migracion;
    if (indice) tras_la_migracion.emplace();
    try {
        return terminar(b, nueva, comprobacion, std::move(integridad), indice);
    } catch (const std::exception& e) {
        if (!indice || plataforma::es_perdida(e)) throw;
        throw plataforma::ErrorEjecucion(migrar_indice_ventas::aviso_sin_terminar(*indice, e));
    }
}

// The rest of `preparar` on its connection `b`, after the key's migration
// (`indice`, when it ran).
ResultadoBootstrap terminar(SQLite::Database& b, bool nueva, Comprobacion comprobacion, std::string integridad,
                            const std::optional<migrar_indice_ventas::Informe>& indice) {
    bool requiere = false;
    std::optional<migrar_persistencia_orbel::InformeMigracion> informe;
    sqlite_context::paso_de_esquema(b, [&] {
        informe.reset();
        database::crear_tablas_base(b);
        requiere = detalle::_requiere_migracion_persistencia(b);
        if (requiere) informe = migrar_persistencia_orbel::migrar(b);
        migrar_evolucion_comercial_v1::asegurar_esquema(b);
        detalle::_asegurar_equipo_asignaciones(b);
        g_paso_estado_demo.load()(b);
    });
    if (nueva) {
        Guardia::una().reconocer_nueva(database::DB_PATH());
        database::anunciar_base_datos();
    }
    if (informe) migrar_persistencia_orbel::imprimir_informe(*informe);

    detalle::_verificar_columnas(b);
    if (comprobacion == Comprobacion::completa) integridad = Guardia::una().comprobar(b, Hasta::completa);
    // The fast start reads no whole file before the window unless it had to
    // write to a store nobody vouched for: the full check is otherwise left
    // to `verificar_integridad`, which writers wait for.
    ResultadoBootstrap r = resultado(b, requiere);
    r.integrity_check = integridad;
    if (indice) r.aviso = migrar_indice_ventas::aviso(*indice);
    b = SQLite::Database(":memory:");  // the store's connection closes before the state is recorded
    registrar_escritura_propia();
    return r;
}

}  // namespace

namespace {
std::atomic<AnteCambioAjeno> g_ante_cambio_ajeno{nullptr};
}  // namespace

AnteCambioAjeno registrar_ante_cambio_ajeno(AnteCambioAjeno ante) { return g_ante_cambio_ajeno.exchange(ante); }

namespace detalle {
void ante_cambio_ajeno(const std::filesystem::path& bd) noexcept {
    if (const auto ante = g_ante_cambio_ajeno.load()) {
        try {
            ante(bd);
        } catch (...) {
        }
    }
}
}  // namespace detalle

PasoEsquema registrar_paso_estado_demo(PasoEsquema paso) {
    return g_paso_estado_demo.exchange(paso ? paso : &sin_paso);
}

ResultadoBootstrap asegurar_base_actual() { return preparar(Comprobacion::completa); }

void fijar_aviso_de_actualizacion(std::function<void(const std::string& texto)> oyente) {
    migrar_indice_ventas::fijar_al_empezar(std::move(oyente));
}

ResultadoBootstrap preparar_arranque(std::thread::id ventana) {
    Guardia::una().empezar_arranque(ventana);
    ResultadoBootstrap r = preparar(Comprobacion::rapida);
    // A check is still owed (the page check of a vouched store not passed
    // today, the full check of one nobody vouches for): the worker runs it,
    // and this thread's writes are refused until it answers.
    Guardia::una().dejar_arranque_pendiente(database::DB_PATH());
    return r;
}

ComprobacionEnCurso asegurar_base_para_confirmar() {
    if (hay_base()) {
        if (auto r = preparar_sin_escribir()) {
            // The check reads on a connection of its own, so in the store's
            // write-ahead mode it sees the store as it was before the
            // caller's transaction, whatever that transaction writes
            // meanwhile. Only the caller's thread writes before its answer:
            // every other writer of this process waits for it.
            const auto hilo = std::this_thread::get_id();
            Guardia::una().empezar_en_curso(hilo);
            return ComprobacionEnCurso(std::async(std::launch::async, [hilo] {
                struct Fin {
                    std::thread::id hilo;
                    ~Fin() { Guardia::una().terminar_en_curso(hilo); }
                } fin{hilo};
                const Propio propio;
                if (detalle::antes_de_comprobar_en_curso) detalle::antes_de_comprobar_en_curso();
                auto con = sqlite_context::abrir_lector(database::DB_PATH());
                (void)Guardia::una().comprobar(con, Hasta::completa);
            }));
        }
    }
    (void)asegurar_base_actual();
    return {};
}

ComprobacionEnCurso::ComprobacionEnCurso(std::future<void> respuesta) : respuesta_(std::move(respuesta)) {}

ComprobacionEnCurso::~ComprobacionEnCurso() {
    if (respuesta_.valid()) respuesta_.wait();
}

void ComprobacionEnCurso::exigir(const std::exception& error) {
    exigir();
    if (plataforma::es_dano(error)) Guardia::una().ante_dano();
}

void ComprobacionEnCurso::exigir() {
    if (respuesta_.valid()) {
        try {
            respuesta_.get();
        } catch (...) {
            rechazo_ = std::current_exception();
        }
    }
    if (rechazo_) std::rethrow_exception(rechazo_);
    // The writer's transaction was opened long before its commit (the lines of
    // a whole file): the store must still stand as a DORVA process left it;
    // any other state gets the full check now, read beside the open
    // transaction, and its refusal is raised.
    try {
        Guardia::una().pasar_para_escribir(database::DB_PATH());
    } catch (...) {
        rechazo_ = std::current_exception();
        throw;
    }
}

}  // namespace core::bootstrap_bd

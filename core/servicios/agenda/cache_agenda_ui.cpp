/*
 * Serves the agenda from a JSON copy on disk while nothing it depends on has changed, and
 * recalculates it otherwise. The copy carries an identity made of the cache version, company,
 * current day, database path, a signature of the data and one of the program's files. A read
 * accepts the copy only when that identity equals the one just computed. After a recalculation the
 * identity is computed again, and the result is stored only if both agree. A failure in reading or
 * writing the copy leads to a recalculation or a skipped write, not to an error for the caller.
 */
#include "core/servicios/agenda/cache_agenda_ui.hpp"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Exception.h>
#include <SQLiteCpp/Statement.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <set>
#include <string>
#include <utility>

#include "core/almacen/database.hpp"
#include "core/almacen/revision_ventas.hpp"
#include "core/plataforma/errores.hpp"
#include "core/plataforma/fechas.hpp"
#include "core/plataforma/hash.hpp"
#include "core/plataforma/json.hpp"
#include "core/plataforma/reemplazo.hpp"
#include "core/plataforma/rutas.hpp"
#include "core/plataforma/tabla_json.hpp"
#include "core/plataforma/texto.hpp"
#include "core/almacen/lectura_registros.hpp"
#include "core/almacen/sqlite_context.hpp"

namespace core::servicios::cache_agenda_ui {

namespace pf = core::plataforma;
namespace fs = std::filesystem;
namespace aco = agenda_comercial_orbel;
using detalle::Json;

namespace {

// The data signature waits up to 10 s for a writer.
constexpr int ESPERA_FIRMA_MS = 10000;

std::mutex g_mutex;
std::vector<fs::path> g_archivos_codigo;  // guarded by g_mutex; empty: the executable

// A database or file-system failure while computing the identity makes it missing.
template <class F>
Json o_nulo(F&& f) {
    // Only these four kinds of failure become null, which turns the cache off for the call. Any
    // other exception still reaches the caller.
    try {
        return f();
    } catch (const fs::filesystem_error&) {
    } catch (const SQLite::Exception&) {
    } catch (const pf::ErrorArchivoNoEncontrado&) {
    } catch (const pf::ErrorOperacionalBD&) {
    }
    return nullptr;
}

// Keeps the type of each value, so the integer 1 and the text "1" give different signatures. A
// null stays null instead of becoming an empty text.
Json fila_como_lista(SQLite::Statement& st) {
    Json r = Json::array();
    for (int j = 0; j < st.getColumnCount(); ++j) {
        const SQLite::Column c = st.getColumn(j);
        if (c.isNull()) r.push_back(nullptr);
        else if (c.isInteger()) r.push_back(c.getInt64());
        else if (c.isFloat()) r.push_back(c.getDouble());
        else r.push_back(c.getString());
    }
    return r;
}

// Reads only the first row, which is enough for the aggregate queries used here. A query without
// rows gives an empty list, distinct from a row of nulls. The company is bound only when given, so
// the SQL must have its parameter exactly in that case.
Json consulta(SQLite::Database& con, const char* sql, std::optional<std::int64_t> empresa_id) {
    SQLite::Statement st(con, sql);
    if (empresa_id) st.bind(1, static_cast<int64_t>(*empresa_id));
    if (!st.executeStep()) return Json::array();
    return fila_como_lista(st);
}

// The summary's counters in their stored order.
constexpr std::pair<const char*, std::int64_t aco::ResumenAgenda::*> CONTADORES[] = {
    {"total", &aco::ResumenAgenda::total},
    {"total_antes_seguimiento", &aco::ResumenAgenda::total_antes_seguimiento},
    {"fuera_agenda", &aco::ResumenAgenda::fuera_agenda},
    {"actuar_hoy", &aco::ResumenAgenda::actuar_hoy},
    {"preparar_hoy", &aco::ResumenAgenda::preparar_hoy},
    {"atender_semana", &aco::ResumenAgenda::atender_semana},
    {"reactivar_cartera", &aco::ResumenAgenda::reactivar_cartera},
    {"proxima_gestion", &aco::ResumenAgenda::proxima_gestion},
    {"fuera_hecho", &aco::ResumenAgenda::fuera_hecho},
    {"fuera_pospuesto", &aco::ResumenAgenda::fuera_pospuesto},
    {"fuera_sin_fecha_proxima", &aco::ResumenAgenda::fuera_sin_fecha_proxima},
    {"fuera_perdido", &aco::ResumenAgenda::fuera_perdido},
};

// Writing and reading walk the same table of counters, so a new one is added in a single place. A
// stored copy that lacks it then fails to load and is recalculated.
Json resumen_a_json(const aco::ResumenAgenda& r) {
    Json j = Json::object();
    for (const auto& [clave, miembro] : CONTADORES) j[clave] = r.*miembro;
    return j;
}

// A whole number of a summary member (a whole real is accepted); throws otherwise.
std::int64_t entero_de(const Json& j, const char* clave) {
    const Json& v = j.at(clave);
    if (v.is_number_integer()) return v.get<std::int64_t>();
    if (v.is_number_float()) {
        const double d = v.get<double>();
        // Infinite, NaN or huge reals are refused before the cast, which would be undefined for
        // them.
        if (std::isfinite(d) && std::fabs(d) < 9e18) return static_cast<std::int64_t>(d);
    }
    throw pf::ErrorValor("valor no entero");
}

aco::ResumenAgenda resumen_de_json(const Json& j) {
    aco::ResumenAgenda r;
    for (const auto& [clave, miembro] : CONTADORES) r.*miembro = entero_de(j, clave);
    return r;
}

std::string leer_todo(const fs::path& ruta) {
    std::ifstream f(ruta, std::ios::binary);
    if (!f) throw pf::ErrorValor("no se pudo leer");
    std::string s((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    if (f.bad()) throw pf::ErrorValor("no se pudo leer");
    return s;
}

}  // namespace

fs::path RUTA_PROYECTO() { return fs::weakly_canonical(pf::carpeta_aplicacion()); }
fs::path RUTA_CACHE() { return RUTA_PROYECTO() / "data" / "agenda_ui_cache_v1.json"; }

namespace detalle {

// Summarises the state of the tables that the agenda depends on, in a form that can be compared
// with the stored one. Null means that the state cannot be established, and the agenda is then
// neither read from the copy nor saved to it.
Json _firma_datos(std::int64_t empresa_id) {
    const fs::path bd = core::database::DB_PATH();
    if (!fs::is_regular_file(bd)) return nullptr;
    SQLite::Database con =
        core::sqlite_context::abrir_lector_existente(bd, "No se encontró la base: ", ESPERA_FIRMA_MS);
    const std::set<std::string> tablas = lectura_registros::tablas(con);
    // With one of these tables absent the queries below would fail, so the signature is given up
    // beforehand.
    for (const char* t : {"cargas", "ventas", "oportunidades", "ejecuciones_orbel", "seguimiento"})
        if (!tablas.count(t)) return nullptr;
    Json d = Json::object();
    // SQLite changes this number whenever the schema changes, so an altered table or index also
    // retires the copy.
    d["esquema"] = con.execAndGet("PRAGMA schema_version").getInt64();
    // Count and highest id complement each other. With 5 runs and highest id 9, removing an older
    // one gives 4 and 9, and replacing it with a new one gives 5 and 10; either figure alone would
    // miss one of these cases.
    d["ejecuciones"] = consulta(
        con, "SELECT COUNT(*), COALESCE(MAX(ejecucion_id),0) FROM ejecuciones_orbel WHERE empresa_id=?", empresa_id);
    d["cargas"] = consulta(
        con, "SELECT COUNT(*), COALESCE(MAX(carga_id),0), MAX(fecha_carga) FROM cargas WHERE empresa_id=?", empresa_id);
    // The shared SQL must end in a form that this SELECT can follow, and must define firma with
    // these three columns.
    const std::string firma_ventas =
        std::string(lectura_registros::SQL_FIRMA_VENTAS) + "SELECT lineas, ultima_venta_id, ultima_fecha FROM firma";
    d["ventas"] = consulta(con, firma_ventas.c_str(), empresa_id);
    // What every insert, change or removal of a line or a master row moves,
    // whichever program made it (a sale rewritten from outside keeps the
    // count and the highest id); without it no copy is trusted.
    const std::optional<std::string> lectura = revision_ventas::huella_lectura(con);
    if (!lectura) return nullptr;
    d["lectura"] = *lectura;
    // Covers only the company's latest run. Without any run the subquery is null and matches no
    // row, so the result is 0 and 0 rather than a failure.
    d["oportunidades"] = consulta(con,
                                  "SELECT COUNT(*), COALESCE(MAX(oportunidad_id),0) FROM oportunidades WHERE "
                                  "ejecucion_id=(SELECT MAX(ejecucion_id) FROM ejecuciones_orbel WHERE empresa_id=?)",
                                  empresa_id);
    // Counts the whole table, with no company filter and so no bound value. A follow-up for
    // another company also retires the copy, which costs a recalculation but cannot leave it
    // stale.
    d["seguimientos"] =
        consulta(con, "SELECT COUNT(*), COALESCE(MAX(seguimiento_id),0) FROM seguimiento", std::nullopt);
    // The visibility rule reads the commercial conditions: a condition recorded,
    // renewed or ended without a follow-up row changes the agenda too. The
    // table is created on first use, so its absence is a state of its own.
    d["condiciones"] = tablas.count("condiciones_comerciales")
                           ? consulta(con,
                                      "SELECT COUNT(*), COALESCE(MAX(condicion_id),0), MAX(fecha_registro), "
                                      "COALESCE(SUM(activa),0), MAX(fecha_fin), "
                                      "TOTAL(LENGTH(COALESCE(fecha_fin,'')) + LENGTH(motivo)) "
                                      "FROM condiciones_comerciales WHERE empresa_id=?",
                                      empresa_id)
                           : Json(nullptr);
    return d;
}

// Hashes path, size and modification time, without reading the contents. The order of the list
// matters, as the same files in another order give another hash. A file that cannot be examined
// throws, and obtener_agenda_rapida then works without a cache.
std::string firma_de_archivos(const std::vector<fs::path>& archivos) {
    std::string lineas;
    for (const auto& a : archivos) {
        struct stat st {};
        if (::stat(a.c_str(), &st) != 0)
            throw fs::filesystem_error("stat", a, std::error_code(errno, std::generic_category()));
        // Joins seconds and nanoseconds into one number: 5 s and 20 ns give 5000000020. Two writes
        // within the same second can thus be told apart where the file system records it.
        const long long ns = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
        if (!lineas.empty()) lineas += '\n';
        lineas += a.string() + ":" + std::to_string(static_cast<long long>(st.st_size)) + ":" + std::to_string(ns);
    }
    return pf::sha256_hex(lineas);
}

// Replaces the whole list; passing an empty one goes back to signing the executable.
void fijar_archivos_codigo(std::vector<fs::path> archivos) {
    std::lock_guard<std::mutex> l(g_mutex);
    g_archivos_codigo = std::move(archivos);
}

std::string _firma_codigo() {
    std::vector<fs::path> archivos;
    {
        std::lock_guard<std::mutex> l(g_mutex);
        // Copied under the lock so that the file access and the hashing below run without holding
        // it.
        archivos = g_archivos_codigo;
    }
    // On Linux this link leads to the running program. Resolving it puts the real path in the
    // signature and examines the real file.
    if (archivos.empty()) archivos.push_back(fs::canonical("/proc/self/exe"));
    return firma_de_archivos(archivos);
}

// The data signature comes first because a null there makes the rest pointless. Every field added
// here becomes a condition for reusing a copy, so whatever can change the agenda must be reflected
// in one of them.
Json _identidad(std::int64_t empresa_id) {
    Json datos = _firma_datos(empresa_id);
    if (datos.is_null()) return nullptr;
    Json id = Json::object();
    id["version"] = VERSION_CACHE;
    id["empresa_id"] = empresa_id;
    // Uses the current day, so a copy made yesterday no longer matches today even if no data
    // changed.
    id["fecha_gestion"] = pf::texto_iso(lectura_registros::hoy());
    id["bd"] = fs::canonical(core::database::DB_PATH()).string();
    id["datos"] = std::move(datos);
    id["codigo"] = _firma_codigo();
    return id;
}

Json resultado_a_json(const ResultadoAgenda& r) {
    Json j = Json::object();
    j["version"] = r.version;
    j["version_seguimiento"] = r.version_seguimiento;
    j["empresa_id"] = r.empresa_id;
    j["ejecucion_id"] = r.ejecucion_id;
    j["fecha_corte"] = r.fecha_corte;
    j["fecha_gestion"] = r.fecha_gestion;
    // Each table is stored as a text that itself holds JSON, which is why _leer_cache takes a
    // string and parses it a second time.
    j["agenda"] = pf::tabla_a_json_split(r.agenda);
    j["fuera_agenda"] = pf::tabla_a_json_split(r.fuera_agenda);
    j["resumen"] = resumen_a_json(r.resumen);
    return j;
}

// Returns the copy only if it passes every check, and nothing otherwise. A missing member or a
// wrong type throws inside the try block and ends as no copy, so the caller has a single case to
// handle.
std::optional<ResultadoAgenda> _leer_cache(const Json& identidad) {
    try {
        if (identidad.is_null() || !fs::is_regular_file(RUTA_CACHE())) return std::nullopt;
        const std::string texto = leer_todo(RUTA_CACHE());
        if (!pf::es_utf8_valido(texto)) return std::nullopt;
        const Json doc = pf::leer_json(texto);
        // The presence test must come before the access, because indexing a constant JSON object
        // with an absent key is undefined. The comparison covers the whole identity, so one
        // differing field is enough to reject the copy.
        if (!doc.is_object() || !doc.contains("identidad") || doc["identidad"] != identidad) return std::nullopt;
        if (!doc.contains("resultado") || !doc["resultado"].is_object()) return std::nullopt;
        const Json& res = doc["resultado"];
        if (!res.contains("resumen")) return std::nullopt;
        ResultadoAgenda r;
        r.version = res.at("version").get<std::string>();
        r.version_seguimiento = res.at("version_seguimiento").get<std::string>();
        r.empresa_id = res.at("empresa_id").get<std::int64_t>();
        r.ejecucion_id = res.at("ejecucion_id").get<std::int64_t>();
        // A cut date stored as text is taken as it is; any other JSON value is kept in its written
        // form, so null becomes the text "null".
        r.fecha_corte =
            res.at("fecha_corte").is_string() ? res["fecha_corte"].get<std::string>() : res["fecha_corte"].dump();
        r.fecha_gestion = res.at("fecha_gestion").get<std::string>();
        r.agenda = pf::tabla_desde_json_split(res.at("agenda").get<std::string>(), aco::detalle::tipos_columnas());
        r.fuera_agenda =
            pf::tabla_desde_json_split(res.at("fuera_agenda").get<std::string>(), aco::detalle::tipos_columnas());
        r.resumen = resumen_de_json(res["resumen"]);
        // Checks the tables against their own summary: a total of 12 with 11 rows loaded is
        // rejected and recalculated.
        if (static_cast<std::int64_t>(r.agenda.filas()) != r.resumen.total) return std::nullopt;
        if (static_cast<std::int64_t>(r.fuera_agenda.filas()) != r.resumen.fuera_agenda) return std::nullopt;
        r.origen_cache = true;
        return r;
    } catch (const std::exception&) {
        // Unreadable, malformed or wrongly shaped: no copy.
        return std::nullopt;
    }
}

// Saving is optional: a failure is swallowed here because the caller already has its result. The
// strict mode of dump throws on invalid UTF-8, so such text stops the write instead of being
// stored altered.
void _guardar_cache(const Json& identidad, const ResultadoAgenda& resultado) {
    if (identidad.is_null()) return;
    try {
        const fs::path destino = RUTA_CACHE();
        fs::create_directories(destino.parent_path());
        Json doc = Json::object();
        doc["identidad"] = identidad;
        doc["resultado"] = resultado_a_json(resultado);
        // Replaced whole, or an existing copy stays as it was.
        (void)core::plataforma::reemplazar_archivo(
            destino, doc.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::strict));
    } catch (const std::exception&) {
        // The write is abandoned; an existing copy stays as it was.
    }
}

}  // namespace detalle

// Forcing skips the reading but not the saving, so a forced call also refreshes the copy for later
// ones. Errors from the calculation itself are not caught here and reach the caller.
ResultadoAgenda obtener_agenda_rapida(std::int64_t empresa_id, bool forzar) {
    // Taken before the calculation starts, so that it describes the data from which the
    // calculation begins.
    const Json identidad = o_nulo([&] { return detalle::_identidad(empresa_id); });
    if (!forzar) {
        if (auto copia = detalle::_leer_cache(identidad)) return std::move(*copia);
    }
    ResultadoAgenda r = aco::obtener_agenda_comercial(empresa_id);
    r.origen_cache = false;
    if (!identidad.is_null()) {
        // If a sale is recorded while the agenda is being calculated, the two identities differ
        // and the result is returned but not stored. Without this second look, a result based on
        // the older data could be saved as if it were current.
        const Json despues = o_nulo([&] { return detalle::_identidad(empresa_id); });
        if (despues == identidad) detalle::_guardar_cache(identidad, r);
    }
    return r;
}

}  // namespace core::servicios::cache_agenda_ui

#include "core/almacen/migrar_indice_ventas.hpp"

#include <SQLiteCpp/Statement.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <cstdint>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "core/almacen/database.hpp"
#include "core/almacen/esquema.hpp"
#include "core/almacen/revision_ventas.hpp"
#include "core/almacen/sqlite_context.hpp"
#include "core/plataforma/disco.hpp"
#include "core/plataforma/errores.hpp"
#include "core/plataforma/formato.hpp"
#include "core/plataforma/imprimir.hpp"
#include "core/plataforma/mensajes_error.hpp"

namespace core::migrar_indice_ventas {

namespace detalle {
std::function<void(std::string_view paso)> punto_de_fallo;
}  // namespace detalle

namespace {

std::mutex g_mutex_oyente;
std::function<void(const std::string&)> g_oyente;

using core::plataforma::imprimir;
using core::plataforma::miles_entero;

constexpr const char* NUEVA = "ventas_migrada";
// The copy and the indices built over it keep their pages in memory until the commit.
constexpr int CACHE_KIB = 262144;

void paso(std::string_view nombre) {
    if (detalle::punto_de_fallo) detalle::punto_de_fallo(nombre);
}

// The key as the table declared it, with the comma before it.
const std::regex& clave_antigua() {
    static const std::regex r(
        R"(,\s*(CONSTRAINT\s+("[^"]*"|\w+)\s+)?UNIQUE\s*\(\s*"?empresa_id"?\s*,\s*"?huella_registro"?\s*,\s*"?ocurrencia_huella"?\s*\))",
        std::regex::icase);
    return r;
}

std::int64_t entero(SQLite::Database& con, const std::string& sql) {
    SQLite::Statement s(con, sql);
    return s.executeStep() && !s.getColumn(0).isNull() ? s.getColumn(0).getInt64() : 0;
}

// The bytes of the b-trees named by `sql` (a list of names), by SQLite's own
// count of their pages; nothing when the store cannot tell (no dbstat).
std::optional<std::uintmax_t> bytes_de(SQLite::Database& con, const std::string& nombres) {
    try {
        SQLite::Statement s(con, "SELECT SUM(pgsize) FROM dbstat WHERE aggregate = 1 AND name IN (" + nombres + ")");
        if (s.executeStep() && !s.getColumn(0).isNull()) return static_cast<std::uintmax_t>(s.getColumn(0).getInt64());
    } catch (const std::exception&) {
    }
    return std::nullopt;
}

}  // namespace

namespace detalle {

Estimacion estimar(SQLite::Database& con) {
    const auto pagina = static_cast<std::uintmax_t>(entero(con, "PRAGMA page_size"));
    const auto paginas = static_cast<std::uintmax_t>(entero(con, "PRAGMA page_count"));
    const auto libres = static_cast<std::uintmax_t>(entero(con, "PRAGMA freelist_count"));
    const std::string indices = "SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = 'ventas'";
    const auto tabla = bytes_de(con, "'ventas'");
    const auto claves = bytes_de(con, indices);
    // Without SQLite's count, every page in use stands for the table and
    // again for its indices.
    const std::uintmax_t en_uso = (paginas - std::min(paginas, libres)) * pagina;
    const std::uintmax_t t = tabla.value_or(en_uso);
    const std::uintmax_t i = claves.value_or(en_uso);
    Estimacion e;
    // Every page of the copy and of its indices (the key a date longer) goes
    // to the log, each with its frame's header.
    e.log = (t + i + i / 4) * (pagina + 24) / pagina;
    // Folded, the copy lands past the file's end, less the pages free now;
    // the indices are made in the pages the old table leaves.
    e.crece = t > libres * pagina ? t - libres * pagina : 0;
    return e;
}

std::string mensaje_sin_espacio(std::uintmax_t necesita, std::uintmax_t libre) {
    using plataforma::tamano_legible;
    return "No hay espacio en el disco para actualizar la base de datos a esta versión: necesita unos " +
           tamano_legible(necesita) + " libres en el disco de la carpeta data y quedan " + tamano_legible(libre) +
           "; faltan " + tamano_legible(necesita - std::min(necesita, libre)) +
           ". Libera espacio y vuelve a intentarlo. No se cambió nada: la base de datos sigue como estaba y se puede "
           "consultar.";
}

}  // namespace detalle

bool requiere(SQLite::Database& con) {
    std::vector<std::string> claves;
    {
        SQLite::Statement s(con, "SELECT name FROM pragma_index_list('ventas') WHERE origin = 'u' AND \"unique\" = 1");
        while (s.executeStep()) claves.push_back(s.getColumn(0).getString());
    }
    static const std::vector<std::string> antigua{"empresa_id", "huella_registro", "ocurrencia_huella"};
    for (const auto& nombre : claves) {
        SQLite::Statement s(con, "SELECT name FROM pragma_index_info(?) ORDER BY seqno");
        s.bind(1, nombre);
        std::vector<std::string> columnas;
        while (s.executeStep()) columnas.push_back(s.getColumn(0).isNull() ? "" : s.getColumn(0).getString());
        if (columnas == antigua) return true;
    }
    return false;
}

std::optional<Informe> migrar(const std::filesystem::path& ruta) {
    using sqlite_context::Transaccion;
    const auto inicio = std::chrono::steady_clock::now();
    // Foreign keys off: dropping `ventas` with them on would delete every
    // line first and refuse the tables that refer to them. A second process
    // starting meanwhile waits for this one's commit (as an analysis outwaits
    // an import) and then finds the store migrated.
    auto con = sqlite_context::abrir_lectura_escritura(
        ruta, {.claves_foraneas = false, .wal = true, .espera_ms = sqlite_context::ESPERA_ANALISIS_MS});
    con.exec("PRAGMA cache_size = -" + std::to_string(CACHE_KIB));
    // The old table's pages hold the same lines the new one does: they go to
    // the free list without being overwritten one by one.
    con.exec("PRAGMA secure_delete = FAST");
    Transaccion t(con, Transaccion::Modo::inmediata);
    if (!requiere(con)) return std::nullopt;  // another process migrated it first

    // The room it needs is asked of the disk before anything is written:
    // the log that holds the whole copy until the commit, and what the
    // store grows by when the log is folded into it.
    const detalle::Estimacion estimada = detalle::estimar(con);
    const std::uintmax_t necesita = estimada.log + estimada.crece + estimada.log / 20 + (1u << 20);
    if (const auto libre = plataforma::espacio_libre(ruta.parent_path()); libre && *libre < necesita)
        throw plataforma::ErrorEspacio(detalle::mensaje_sin_espacio(necesita, *libre));

    const std::int64_t lineas = entero(con, "SELECT COUNT(*) FROM ventas");
    const std::string antes =
        "Actualizando la base de datos a esta versión (una sola vez): se reorganiza el índice de las " +
        miles_entero(lineas) + " líneas de venta guardadas; puede tardar unos minutos.";
    imprimir(antes);
    {
        std::function<void(const std::string&)> oyente;
        {
            std::lock_guard<std::mutex> l(g_mutex_oyente);
            oyente = g_oyente;
        }
        if (oyente) oyente(antes);
    }

    std::string tabla;
    {
        SQLite::Statement s(con, "SELECT sql FROM sqlite_master WHERE type = 'table' AND name = 'ventas'");
        if (s.executeStep() && !s.getColumn(0).isNull()) tabla = s.getColumn(0).getString();
    }
    const std::size_t abre = tabla.find('(');
    std::smatch m;
    if (abre == std::string::npos || !std::regex_search(tabla, m, clave_antigua())) {
        throw plataforma::ErrorEjecucion(
            "No se pudo actualizar la base de datos: la tabla de ventas no declara su clave como DORVA la "
            "escribió. No se cambió nada.");
    }
    std::string cuerpo = tabla.substr(0, static_cast<std::size_t>(m.position(0))) +
                         tabla.substr(static_cast<std::size_t>(m.position(0) + m.length(0)));
    cuerpo = cuerpo.substr(abre);

    std::optional<std::int64_t> secuencia;
    {
        SQLite::Statement s(con, "SELECT seq FROM sqlite_sequence WHERE name = 'ventas'");
        if (s.executeStep() && !s.getColumn(0).isNull()) secuencia = s.getColumn(0).getInt64();
    }
    std::vector<std::pair<std::string, std::string>> estadisticas;
    if (esquema::tabla_existe(con, "sqlite_stat1")) {
        SQLite::Statement s(con, "SELECT idx, stat FROM sqlite_stat1 WHERE tbl = 'ventas' AND idx IS NOT NULL");
        while (s.executeStep()) estadisticas.emplace_back(s.getColumn(0).getString(), s.getColumn(1).getString());
    }
    std::vector<std::string> indices;
    {
        SQLite::Statement s(con,
                            "SELECT sql FROM sqlite_master WHERE type = 'index' AND tbl_name = 'ventas' AND sql IS "
                            "NOT NULL AND name <> ? ORDER BY name");
        s.bind(1, std::string(database::INDICE_LINEA.nombre));
        while (s.executeStep()) indices.push_back(s.getColumn(0).getString());
    }

    con.exec(std::string("DROP TABLE IF EXISTS ") + NUEVA);
    con.exec(std::string("CREATE TABLE ") + NUEVA + " " + cuerpo);
    con.exec(std::string("INSERT INTO ") + NUEVA + " SELECT * FROM ventas");
    paso("copiada");
    con.exec("DROP TABLE ventas");
    // The views and the other tables' references name `ventas` and find the
    // new table under that name: the rename leaves their text as it is.
    con.exec("PRAGMA legacy_alter_table = ON");
    con.exec(std::string("ALTER TABLE ") + NUEVA + " RENAME TO ventas");
    con.exec("PRAGMA legacy_alter_table = OFF");
    paso("reemplazada");
    for (const auto& sql : indices) con.exec(sql);
    con.exec(esquema::sql_crear_indice(database::INDICE_LINEA));
    paso("indices");
    // No id a removed line held is handed out again.
    if (secuencia) {
        SQLite::Statement s(con, "UPDATE sqlite_sequence SET seq = MAX(seq, ?) WHERE name = 'ventas'");
        s.bind(1, *secuencia);
        if (s.exec() == 0) {
            SQLite::Statement i(con, "INSERT INTO sqlite_sequence (name, seq) VALUES ('ventas', ?)");
            i.bind(1, *secuencia);
            i.exec();
        }
    }
    // The planner reads the same statistics of the same indices; the key's
    // are those of the date's index with one line per fingerprint and
    // occurrence (read from the new index where the date's index has none).
    if (!estadisticas.empty()) {
        std::optional<std::string> por_fecha;
        for (const auto& [indice, stat] : estadisticas)
            if (indice == "idx_ventas_empresa_fecha" && std::count(stat.begin(), stat.end(), ' ') == 2)
                por_fecha = stat + " 1 1";
        if (por_fecha) estadisticas.emplace_back(std::string(database::INDICE_LINEA.nombre), *por_fecha);
        for (const auto& [indice, stat] : estadisticas) {
            SQLite::Statement s(con,
                                "INSERT INTO sqlite_stat1 (tbl, idx, stat) SELECT 'ventas', ?1, ?2 WHERE EXISTS "
                                "(SELECT 1 FROM sqlite_master WHERE type = 'index' AND tbl_name = 'ventas' AND "
                                "name = ?1)");
            s.bind(1, indice);
            s.bind(2, stat);
            s.exec();
        }
        if (!por_fecha) con.exec("ANALYZE " + sqlite_context::citar_identificador(database::INDICE_LINEA.nombre));
    }
    paso("estadisticas");
    // The triggers went with the old table: made again, with a new revision.
    revision_ventas::asegurar(con);
    if (entero(con, "SELECT COUNT(*) FROM ventas") != lineas || requiere(con)) {
        throw plataforma::ErrorEjecucion(
            "No se pudo actualizar la base de datos: la copia de las líneas de venta no coincide con las "
            "guardadas. No se cambió nada.");
    }
    t.confirmar();
    Informe r;
    r.lineas = lineas;
    r.segundos = std::chrono::duration<double>(std::chrono::steady_clock::now() - inicio).count();
    imprimir(aviso(r));
    return r;
}

std::string aviso_sin_terminar(const Informe& informe, const std::exception& error) {
    return "La base de datos quedó actualizada a esta versión (sus " + miles_entero(informe.lineas) +
           " líneas de venta, ordenadas por fecha en su índice), pero DORVA no pudo terminar de prepararla: " +
           plataforma::explicar_sin_detalle(error);
}

void fijar_al_empezar(std::function<void(const std::string& texto)> oyente) {
    std::lock_guard<std::mutex> l(g_mutex_oyente);
    g_oyente = std::move(oyente);
}

std::string aviso(const Informe& informe) {
    return "Base de datos actualizada: las " + miles_entero(informe.lineas) +
           " líneas de venta quedaron ordenadas por fecha en su índice (" + plataforma::fijo(informe.segundos, 1) +
           " s); ningún dato cambió.";
}

}  // namespace core::migrar_indice_ventas

// The evaluator's schema guard, its value conversions and its two read entries.
#include "core/servicios/evolucion/evolucion_seguimiento_bloques.hpp"

#include <SQLiteCpp/Statement.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>

#include "core/almacen/database.hpp"
#include "core/almacen/lectura_registros.hpp"
#include "core/plataforma/formato.hpp"
#include "core/plataforma/texto.hpp"
#include "core/almacen/sqlite_context.hpp"
#include "core/servicios/reglas/conteo_carga.hpp"

namespace core::servicios::evolucion_seguimiento_v1 {

namespace pf = core::plataforma;
namespace lr = core::servicios::lectura_registros;

namespace {

// Column definitions for ensure_schema to add one by one, since CREATE TABLE IF NOT EXISTS leaves
// a table that is already there untouched. The column name must come first and end at a space,
// because _add_column_if_missing cuts it there. Rows already stored read the DEFAULT, or NULL
// where none is given.
constexpr std::array<const char*, 15> AGREGADAS_ANALISIS{
    "empresa_id INTEGER",
    "oportunidades_base INTEGER DEFAULT 0",
    "casos_con_venta_carga INTEGER DEFAULT 0",
    "ventas_sin_gestion INTEGER DEFAULT 0",
    "recuperados_con_gestion INTEGER DEFAULT 0",
    "recuperados_sin_gestion INTEGER DEFAULT 0",
    "parciales_con_gestion INTEGER DEFAULT 0",
    "parciales_sin_gestion INTEGER DEFAULT 0",
    "fecha_carga TEXT",
    "nombre_archivo TEXT",
    "nota TEXT",
    "clientes_venta_sin_gestion INTEGER DEFAULT 0",
    "sin_cambio_impactado INTEGER DEFAULT 0",
    "deteriorados INTEGER DEFAULT 0",
    "casos_con_cambio_comercial INTEGER DEFAULT 0",
};

// The declared size must match the entries: a larger one would leave null pointers at the end,
// which ensure_schema would turn into strings. ensure_schema also recognises the last entry by its
// name, so renaming that column means changing the check there too.
constexpr std::array<const char*, 27> AGREGADAS_EVOLUCION{
    "empresa_id INTEGER",
    "producto_id_orbel INTEGER",
    "producto TEXT",
    "cliente TEXT",
    "familia TEXT",
    "detector TEXT",
    "estado_evolucion_antes TEXT",
    "estado_evolucion_despues TEXT",
    "venta_cliente_carga REAL DEFAULT 0",
    "venta_objetivo_carga REAL DEFAULT 0",
    "venta_acumulada_antes REAL DEFAULT 0",
    "venta_acumulada_despues REAL DEFAULT 0",
    "ratio_recuperacion_antes REAL",
    "ratio_recuperacion_despues REAL",
    "gestion_previa INTEGER DEFAULT 0",
    "fecha_primera_gestion TEXT",
    "resultado_atribuible TEXT",
    "impactado_carga INTEGER DEFAULT 0",
    "fecha_evento_resultado TEXT",
    "periodo_resultado TEXT",
    "fecha_inicio_observacion TEXT",
    "estado_consolidacion_30d TEXT",
    "dias_observacion INTEGER DEFAULT 0",
    "clasificacion_evidencia TEXT",
    "incidencia_etiqueta TEXT",
    "fecha_actividad_carga TEXT",
    // Which follow-up movement the first prior management is (`fecha_primera_gestion` is its time).
    "seguimiento_primera_gestion_id INTEGER",
};

// carga_id as primary key allows one header row per load. Columns that ensure_schema adds
// afterwards, such as empresa_id, are not in this text.
constexpr const char* CREAR_ANALISIS =
    "CREATE TABLE IF NOT EXISTS analisis_cargas ("
    "carga_id INTEGER PRIMARY KEY, estado_analisis TEXT, ejecucion_antes_id INTEGER, ejecucion_despues_id INTEGER, "
    "corte_antes TEXT, corte_despues TEXT, fecha_inicio TEXT, fecha_fin TEXT, version_motor_evolucion TEXT, "
    "oportunidades_afectadas INTEGER DEFAULT 0, cubiertas INTEGER DEFAULT 0, mejoras_parciales INTEGER DEFAULT 0, "
    "siguen_pendientes INTEGER DEFAULT 0, sin_cambio INTEGER DEFAULT 0, nuevas_alertas INTEGER DEFAULT 0, "
    "mensaje_error TEXT)";

// The key evolucion_id is only a row number; that a load holds one row per clave_oportunidad is
// enforced by the unique index in INDICES.
constexpr const char* CREAR_EVOLUCION =
    "CREATE TABLE IF NOT EXISTS evolucion_oportunidades ("
    "evolucion_id INTEGER PRIMARY KEY AUTOINCREMENT, carga_id INTEGER NOT NULL, clave_oportunidad TEXT NOT NULL, "
    "cliente_id_orbel INTEGER, oportunidad_antes_id INTEGER, oportunidad_despues_id INTEGER, "
    "incidencia_antes TEXT, incidencia_despues TEXT, estado_operativo_antes TEXT, estado_operativo_despues TEXT, "
    "evolucion_comercial TEXT, metrica_codigo TEXT, valor_antes REAL, valor_despues REAL, "
    "referencia_habitual REAL, umbral_aplicado REAL, venta_evidencia_id INTEGER, documento_evidencia TEXT, "
    "fecha_evidencia TEXT, importe_evidencia REAL, motivo TEXT, snapshot_json TEXT, fecha_registro TEXT)";

// Two of these indexes use periodo_resultado and gestion_previa, which come from
// AGREGADAS_EVOLUCION, so they can be created only after those columns are added. The unique one
// makes a second row with the same load and key fail on insert.
constexpr std::array<const char*, 4> INDICES{
    "CREATE UNIQUE INDEX IF NOT EXISTS ux_evolucion_carga_clave ON evolucion_oportunidades(carga_id, "
    "clave_oportunidad)",
    "CREATE INDEX IF NOT EXISTS ix_evolucion_periodo ON evolucion_oportunidades(periodo_resultado)",
    "CREATE INDEX IF NOT EXISTS ix_evolucion_estado ON evolucion_oportunidades(evolucion_comercial)",
    "CREATE INDEX IF NOT EXISTS ix_evolucion_gestion ON evolucion_oportunidades(gestion_previa)",
};

struct TablaRequerida {
    const char* nombre;
    std::vector<const char*> columnas;
};

// Built on the first call and shared afterwards, so callers get a reference that stays valid for
// the life of the program.
const std::vector<TablaRequerida>& requeridas() {
    static const std::vector<TablaRequerida> r{
        {"cargas", {"carga_id", "empresa_id", "fecha_minima", "fecha_maxima"}},
        {"ventas",
         {"venta_id", "empresa_id", "carga_id", "fecha", "documento", "tratamiento_movimiento", "cliente_id_orbel",
          "producto_id_orbel", "cantidad", "venta_neta", "costo_total"}},
        {"clientes", {"cliente_id_orbel", "razon_social"}},
        {"productos", {"producto_id_orbel", "producto", "sku_origen"}},
        {"ejecuciones_orbel", {"ejecucion_id", "empresa_id", "fecha_corte_datos"}},
        {"oportunidades",
         {"oportunidad_id", "ejecucion_id", "clave_oportunidad", "cliente_id_orbel", "producto_id_orbel", "familia",
          "detector", "estado", "fecha_deteccion", "importe_referencia"}},
        {"seguimiento", {"seguimiento_id", "oportunidad_id", "fecha", "usuario"}},
    };
    return r;
}

}  // namespace

// ---- Conversions -----------------------------------------------------------------

namespace detalle {

// Null, text that is no number, infinity and NaN all give `omision`, so sums and ratios fed from
// here stay free of non-finite inputs.
double _f(const Valor& v, double omision) {
    if (pf::es_nulo(v)) return omision;
    const auto r = pf::real_desde_valor(v);
    if (!r || !std::isfinite(*r)) return omision;
    return *r;
}

std::int64_t _i(const Valor& v, std::int64_t omision) {
    const auto r = pf::entero_desde_valor(v);
    return r ? *r : omision;
}

// Decomposition splits an accented letter into its base letter and a mark, and the loop then drops
// each byte outside ASCII: "Razón" becomes "RAZON". A letter with no decomposition, such as "ß",
// disappears altogether.
std::string _norm(std::string_view texto) {
    const std::string d = pf::nfkd(texto);
    std::string ascii;
    ascii.reserve(d.size());
    for (const char c : d)
        if (static_cast<unsigned char>(c) < 0x80) ascii.push_back(c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c);
    // Spaces are collapsed after the drop because a removed character can leave two of them side
    // by side: "A – B" first becomes "A  B", then "A B".
    return pf::recortar(pf::colapsar_espacios(ascii));
}

// Null and empty text normalise to the same empty string, so a comparison cannot tell them apart.
std::string _norm(const Valor& v) {
    if (pf::es_nulo(v)) return "";
    return _norm(std::string_view(pf::texto_valor(v)));
}

std::optional<Fecha> _to_date(const Valor& v) {
    if (pf::es_nulo(v)) return std::nullopt;
    // Trimmed before the cut, since a leading blank would shift the dashes away from positions 4
    // and 7.
    const std::string t = pf::recortar(pf::texto_valor(v));
    if (t.empty()) return std::nullopt;
    const std::string diez = t.substr(0, 10);
    // The length is tested first so that the two index reads stay inside the string. "2024-03-05
    // 10:20" passes as "2024-03-05"; "5/3/2024" has eight characters and gives no date.
    if (diez.size() != 10 || diez[4] != '-' || diez[7] != '-') return std::nullopt;
    return pf::fecha_desde_iso(diez);
}

// Views do not count, and the name is compared case-sensitively, unlike table names in SQLite
// statements.
bool _table_exists(SQLite::Database& con, const std::string& nombre) {
    SQLite::Statement s(con, "SELECT 1 FROM sqlite_master WHERE type='table' AND name=? LIMIT 1");
    s.bind(1, nombre);
    return s.executeStep();
}

std::set<std::string> _columns(SQLite::Database& con, const std::string& tabla) {
    std::set<std::string> r;
    // An empty set therefore means that the table is missing; validar_esquema_base relies on this.
    if (!_table_exists(con, tabla)) return r;
    SQLite::Statement s(con, "PRAGMA table_info(" + sqlite_context::citar_identificador(tabla) + ")");
    while (s.executeStep()) r.insert(s.getColumn(1).getString());
    return r;
}

bool _add_column_if_missing(SQLite::Database& con, const std::string& tabla, const std::string& definicion) {
    // "fecha_carga TEXT" gives "fecha_carga".
    const std::string nombre = definicion.substr(0, definicion.find(' '));
    // SQLite has no IF NOT EXISTS for ADD COLUMN and fails on a duplicate, so this test is what
    // makes repeated calls possible. The result tells the caller whether the column was added just
    // now, which ensure_schema uses to fill it once.
    if (_columns(con, tabla).count(nombre)) return false;
    // The table and the definitions are this module's own constants.
    con.exec("ALTER TABLE " + sqlite_context::citar_identificador(tabla) + " ADD COLUMN " + definicion);
    return true;
}

}  // namespace detalle

using namespace detalle;

// ---- Schema ------------------------------------------------------------------------

void ensure_schema(SQLite::Database& con) {
    // Every step can be repeated, which lets both read entries call this each time they open the
    // base. Tables come first, then their added columns, then the indexes over them.
    con.exec(CREAR_ANALISIS);
    for (const char* d : AGREGADAS_ANALISIS) _add_column_if_missing(con, "analisis_cargas", d);
    con.exec(CREAR_EVOLUCION);
    // Set only when this call adds the column. The fill waits until the loop ends because its
    // expression also reads gestion_previa and fecha_primera_gestion, and it needs both source
    // tables to exist or the statement would not prepare. On a newly created table it runs over no
    // rows.
    bool sin_seguimiento_gestion = false;
    for (const char* d : AGREGADAS_EVOLUCION)
        if (_add_column_if_missing(con, "evolucion_oportunidades", d) &&
            std::string_view(d).starts_with("seguimiento_primera_gestion_id"))
            sin_seguimiento_gestion = true;
    // The rows written before the column was name their movement once.
    if (sin_seguimiento_gestion && _table_exists(con, "seguimiento") && _table_exists(con, "oportunidades"))
        con.exec("UPDATE evolucion_oportunidades SET seguimiento_primera_gestion_id=" +
                 sql_seguimiento_primera_gestion("evolucion_oportunidades"));
    for (const char* i : INDICES) con.exec(i);
}

// Checks without changing anything; an empty result means that each required table and column is
// present. Extra columns are ignored.
std::vector<std::string> validar_esquema_base(SQLite::Database& con) {
    std::vector<std::string> problemas;
    for (const auto& t : requeridas()) {
        const auto cols = _columns(con, t.nombre);
        if (cols.empty()) {
            problemas.push_back(std::string("Falta tabla requerida: ") + t.nombre);
            // One message is enough for a missing table; listing its columns as well would repeat
            // the same problem.
            continue;
        }
        std::vector<std::string> faltan;
        for (const char* c : t.columnas)
            if (!cols.count(c)) faltan.emplace_back(c);
        // Sorting makes the message independent of the declared order: ventas without costo_total
        // and cantidad gives "ventas: faltan columnas cantidad, costo_total".
        std::sort(faltan.begin(), faltan.end());
        if (!faltan.empty()) problemas.push_back(std::string(t.nombre) + ": faltan columnas " + pf::unir(faltan, ", "));
    }
    return problemas;
}

// ---- Read entries ---------------------------------------------------------------------

namespace {

// The evaluator's connection: an existing file, read-write, 5 s busy timeout.
SQLite::Database abrir(const std::filesystem::path& db_path) {
    // The read entries need a writable connection because they run ensure_schema before querying.
    // SQLite sets foreign key enforcement per connection, hence the option here.
    return sqlite_context::abrir_existente(db_path, "No se encontró la base: ", {.claves_foraneas = true});
}

}  // namespace

std::filesystem::path ruta_base() { return core::database::DB_PATH(); }

// Builds a scalar subquery to embed in another statement, with `alias` naming the evolution row;
// the alias enters the SQL as it is, so it must be an identifier chosen by the code. Movements are
// matched through clave_oportunidad, so one recorded on another run's opportunity with the same
// key also qualifies. Equal times resolve to the lowest seguimiento_id. Without prior management,
// or without a match, the result is NULL.
std::string sql_seguimiento_primera_gestion(const std::string& alias) {
    return "(CASE WHEN COALESCE(" + alias +
           ".gestion_previa,0)=1 THEN (SELECT s.seguimiento_id FROM seguimiento s "
           "JOIN oportunidades o ON o.oportunidad_id=s.oportunidad_id WHERE o.clave_oportunidad=" +
           alias + ".clave_oportunidad AND s.fecha=" + alias +
           ".fecha_primera_gestion ORDER BY s.seguimiento_id LIMIT 1) END)";
}

DetalleUltimaCarga detalle_ultima_carga(const std::filesystem::path& db_path, std::optional<std::int64_t> empresa_id) {
    SQLite::Database con = abrir(db_path);
    ensure_schema(con);
    DetalleUltimaCarga r;
    std::string sql = "SELECT * FROM analisis_cargas";
    // An analysis whose empresa_id is NULL matches no company and is found only when no filter is
    // given.
    if (empresa_id) sql += " WHERE empresa_id=?";
    // The latest load is the one with the highest carga_id, whatever its dates say.
    sql += " ORDER BY carga_id DESC LIMIT 1";
    SQLite::Statement cab(con, sql);
    if (empresa_id) cab.bind(1, static_cast<int64_t>(*empresa_id));
    // With no analysis stored the caller receives a result with nothing filled in, not an error.
    if (!cab.executeStep()) return r;
    r.head = lr::fila(cab);
    r.corte_antes = _to_date(r.head["corte_antes"]);
    r.corte_despues = _to_date(r.head["corte_despues"]);
    // The load's evaluated cases: its rows less those of the keys new to the
    // run after it, which no evaluation read (the header counts them apart).
    SQLite::Statement filas(con,
                            "SELECT * FROM evolucion_oportunidades WHERE carga_id=? AND "
                            "COALESCE(evolucion_comercial,'')<>'NUEVA_ALERTA' "
                            "ORDER BY CASE evolucion_comercial WHEN 'RECUPERADO' THEN 1 "
                            "WHEN 'RECUPERACION_PARCIAL' THEN 2 WHEN 'EMPEORO' THEN 3 WHEN 'SIGUE_PENDIENTE' THEN 4 "
                            "ELSE 5 END, cliente");
    // The COALESCE above keeps rows with a NULL evolution, which a bare <> would discard. The
    // header's own id selects the rows, so no second company filter is applied.
    lr::enlazar(filas, 1, r.head["carga_id"]);
    r.rows = lr::filas(filas);
    return r;
}

ResumenPeriodo resumen_periodo(const std::filesystem::path& db_path, const std::string& periodo,
                               std::optional<std::int64_t> empresa_id) {
    // `periodo` must be a month such as "2024-03": it is compared with periodo_resultado and,
    // further down, with the first seven characters of corte_despues.
    SQLite::Database con = abrir(db_path);
    ensure_schema(con);
    std::string sql =
        "SELECT e.evolucion_comercial, e.gestion_previa, e.venta_cliente_carga, e.cliente_id_orbel, "
        "e.estado_consolidacion_30d, e.impactado_carga, e.carga_id FROM evolucion_oportunidades e "
        "WHERE e.periodo_resultado=? AND e.impactado_carga=1";
    if (empresa_id) sql += " AND e.empresa_id=?";
    SQLite::Statement s(con, sql);
    s.bind(1, periodo);
    if (empresa_id) s.bind(2, static_cast<int64_t>(*empresa_id));
    ResumenPeriodo r;
    r.periodo = periodo;
    std::set<std::int64_t> cargas;
    conteo_carga::ConteoCarga conteo;
    while (s.executeStep()) {
        // A set, because a load appears once per impacted case: rows from loads 7, 7 and 9 count
        // as two.
        cargas.insert(_i(lr::valor_columna(s.getColumn(6))));
        // Column numbers follow the SELECT, not the argument order: 5 is impactado_carga and is
        // passed ahead of 1, gestion_previa.
        const auto caso = conteo_carga::caso_de_valores(
            lr::valor_columna(s.getColumn(0)), lr::valor_columna(s.getColumn(5)), lr::valor_columna(s.getColumn(1)),
            lr::valor_columna(s.getColumn(2)), lr::valor_columna(s.getColumn(3)));
        conteo.sumar(caso);
        // An untouched case still has its load counted, but stays out of the two 30-day counters.
        if (!caso.tocado) continue;
        const Valor cons = lr::valor_columna(s.getColumn(4));
        // A NULL state holds no string and falls in neither counter.
        if (const auto* c = std::get_if<std::string>(&cons)) {
            if (*c == "EN_OBSERVACION_30D") ++r.en_observacion_30d;
            if (*c == "CONSOLIDADO_30D") ++r.consolidados_30d;
        }
    }
    r.cargas = static_cast<std::int64_t>(cargas.size());
    // The cases the month's loads evaluated, touched or not, as each load's
    // header counts them: the loads its results come from and those whose
    // cut falls in it, each once, less the keys new to the run after them.
    {
        // Joining both conditions with OR counts a row once even when its load meets both. A load
        // with ten rows, two of them NUEVA_ALERTA, contributes eight, although a single impacted
        // row may be what brought it in. The numbered ?1 lets one bind serve both places.
        std::string evaluadas =
            "SELECT COUNT(*) FROM evolucion_oportunidades e WHERE COALESCE(e.evolucion_comercial,'')<>'NUEVA_ALERTA' "
            "AND (e.carga_id IN (SELECT carga_id FROM evolucion_oportunidades WHERE periodo_resultado=?1 AND "
            "impactado_carga=1) OR e.carga_id IN (SELECT carga_id FROM analisis_cargas WHERE "
            "substr(corte_despues, 1, 7)=?1))";
        if (empresa_id) evaluadas += " AND e.empresa_id=?2";
        SQLite::Statement n(con, evaluadas);
        n.bind(1, periodo);
        if (empresa_id) n.bind(2, static_cast<int64_t>(*empresa_id));
        r.casos_evaluados = n.executeStep() ? n.getColumn(0).getInt64() : 0;
    }
    r.casos_tocados_carga = r.casos_con_evolucion = r.casos_observados = conteo.tocados;
    // Must run before the sum below, which reads category fields of `r` that nothing else here
    // assigns.
    conteo_carga::copiar_evoluciones(r, conteo);
    r.con_gestion_previa = conteo.con_gestion_previa;
    r.sin_gestion_previa = conteo.ventas_sin_gestion;
    // Cross-check of the categories against the touched cases: 4 with commercial change, 3 pending
    // and 2 unchanged make 9, so `cuadra` holds for 9 touched cases and fails for 10. A mismatch
    // is reported through the flag and does not stop the summary.
    r.cuadre_categorias = r.casos_con_cambio_comercial + r.siguen_pendientes + r.sin_cambio;
    r.cuadra = r.cuadre_categorias == r.casos_tocados_carga;
    return r;
}

}  // namespace core::servicios::evolucion_seguimiento_v1

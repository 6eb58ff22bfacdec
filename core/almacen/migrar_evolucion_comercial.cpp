/*
 * Describes a set of SQLite tables, later columns, indices and one view as constant data, and
 * brings an existing database up to that layout. asegurar_esquema walks the tables by name,
 * creating each one, adding its later columns and then building its indices; it leaves the view
 * for last because the view reads two sales tables' worth of results. validar_esquema reads the
 * catalogue back and reports which declared tables and whether the view are there.
 * ejecutar_migracion runs both on a connection it opens itself, while other callers can pass their
 * own to asegurar_esquema. The declarations are the single source for creation, validation and the
 * public accessors, so a layout change starts there.
 */
#include "core/almacen/migrar_evolucion_comercial.hpp"

#include <SQLiteCpp/Statement.h>

#include <algorithm>
#include <array>
#include <stdexcept>

#include "core/almacen/database.hpp"
#include "core/plataforma/errores.hpp"
#include "core/almacen/sqlite_context.hpp"

namespace core::migrar_evolucion_comercial_v1 {
namespace {

using esquema::Columna;
using esquema::Indice;
using esquema::Tabla;
using namespace std::string_view_literals;

// SQLite accepts AUTOINCREMENT only on a column typed exactly INTEGER, so the columns that use
// this must keep that type. It also keeps the id of a deleted row from being handed out again.
constexpr std::string_view AUTO = "PRIMARY KEY AUTOINCREMENT";
constexpr std::string_view NN = "NOT NULL";
// SQLite fills in UTC date and time, such as 2024-03-01 14:05:00, not a bare date. The default
// applies only when an insert leaves the column out; an explicit NULL is stored as NULL. ALTER
// TABLE ADD COLUMN refuses this default, so it cannot be used in AGREGADAS.
constexpr std::string_view HOY = "DEFAULT CURRENT_TIMESTAMP";
constexpr std::string_view REF_CLIENTE = "NOT NULL REFERENCES clientes(cliente_id_orbel)";
// Without NOT NULL a row may carry no run at all, and SQLite skips the foreign key check for a
// NULL.
constexpr std::string_view REF_EJECUCION = "REFERENCES ejecuciones_orbel(ejecucion_id)";
// The element type and the size are spelled out because neither can be deduced from an empty list.
constexpr std::array<std::string_view, 0> SIN_RESTRICCIONES{};

// The sale's id is the primary key, so a sale has at most one classification. A sale with no row
// here is not excluded by the classification filter of ventas_motor.
constexpr std::array VENTAS_CLASIFICACION_COMERCIAL{
    Columna{"venta_id", "INTEGER", "PRIMARY KEY REFERENCES ventas(venta_id)"},
    Columna{"empresa_id", "INTEGER", NN},
    Columna{"carga_id", "INTEGER", "REFERENCES cargas(carga_id)"},
    Columna{"clasificacion", "TEXT", NN},
    Columna{"clasificacion_auto", "TEXT", ""},
    Columna{"confirmacion_usuario", "INTEGER", "DEFAULT 0"},
    Columna{"motivo", "TEXT", ""},
    Columna{"version_regla", "TEXT", ""},
    Columna{"ratio_venta_costo", "REAL", ""},
    Columna{"fecha_clasificacion", "TEXT", HOY},
    Columna{"fecha_confirmacion", "TEXT", ""},
    Columna{"usuario_confirmacion", "TEXT", ""},
};

constexpr std::array ESTADO_CARTERA_EJECUCION{
    Columna{"estado_cartera_id", "INTEGER", AUTO},
    Columna{"ejecucion_id", "INTEGER", REF_EJECUCION},
    Columna{"empresa_id", "INTEGER", NN},
    Columna{"cliente_id_orbel", "INTEGER", REF_CLIENTE},
    Columna{"fecha_corte", "TEXT", NN},
    Columna{"estado_cartera", "TEXT", NN},
    Columna{"motivo_estado", "TEXT", ""},
    Columna{"compras_validas", "INTEGER", "DEFAULT 0"},
    Columna{"ciclo_habitual", "REAL", ""},
    Columna{"confianza_ciclo", "TEXT", ""},
    Columna{"patron_irregular", "INTEGER", "DEFAULT 0"},
    Columna{"dias_sin_compra", "INTEGER", ""},
    Columna{"umbral_riesgo_dias", "REAL", ""},
    Columna{"umbral_historica_dias", "REAL", ""},
    Columna{"fecha_ultima_compra_real", "TEXT", ""},
    Columna{"version_regla", "TEXT", ""},
    Columna{"fecha_calculo", "TEXT", HOY},
};
// One row per client and run. SQLite treats NULLs as distinct in a UNIQUE key, so two rows (3, 7)
// collide but two rows (NULL, 7) are both accepted.
constexpr std::array R_ESTADO_CARTERA{"UNIQUE (ejecucion_id, cliente_id_orbel)"sv};

// Holds one current state per client, with no run id, unlike estado_cartera_ejecucion, which keeps
// a row for each run. The view ventas_motor uses it as the list of clients whose sales count, and
// also needs fecha_inicio_operativa, which is declared in AGREGADAS and not here.
constexpr std::array MOTOR_CLIENTES_OPERATIVOS{
    Columna{"empresa_id", "INTEGER", NN},        Columna{"cliente_id_orbel", "INTEGER", REF_CLIENTE},
    Columna{"fecha_corte", "TEXT", NN},          Columna{"estado_cartera", "TEXT", NN},
    Columna{"fecha_actualizacion", "TEXT", HOY},
};
constexpr std::array R_MOTOR_CLIENTES{"PRIMARY KEY (empresa_id, cliente_id_orbel)"sv};

// ejecucion_base_regla is declared here and again in AGREGADAS: a new table gets it on creation,
// an older one through ALTER TABLE. It is a plain integer with no foreign key, so SQLite does not
// check that the run exists.
constexpr std::array REACTIVACIONES_CLIENTES{
    Columna{"reactivacion_id", "INTEGER", AUTO},
    Columna{"empresa_id", "INTEGER", NN},
    Columna{"cliente_id_orbel", "INTEGER", REF_CLIENTE},
    Columna{"fecha_reactivacion", "TEXT", NN},
    Columna{"fecha_ultima_compra_anterior", "TEXT", ""},
    Columna{"dias_inactivo", "INTEGER", ""},
    Columna{"umbral_historica_dias", "REAL", ""},
    Columna{"ciclo_previo", "REAL", ""},
    Columna{"regularidad_previa", "REAL", ""},
    Columna{"regla_umbral", "TEXT", ""},
    Columna{"version_regla", "TEXT", ""},
    Columna{"ejecucion_base_regla", "INTEGER", ""},
    Columna{"fecha_actualizacion", "TEXT", HOY},
};
// A client may be reactivated several times as long as the dates differ; the same company, client
// and date cannot be stored twice.
constexpr std::array R_REACTIVACIONES{"UNIQUE (empresa_id, cliente_id_orbel, fecha_reactivacion)"sv};

// The opportunity's own id is the primary key, so each opportunity can be archived here only once.
constexpr std::array OPORTUNIDADES_ARCHIVADAS_REACTIVACION{
    Columna{"oportunidad_id", "INTEGER", "PRIMARY KEY REFERENCES oportunidades(oportunidad_id)"},
    Columna{"empresa_id", "INTEGER", NN},
    Columna{"cliente_id_orbel", "INTEGER", REF_CLIENTE},
    Columna{"clave_oportunidad", "TEXT", ""},
    Columna{"fecha_reactivacion", "TEXT", NN},
    Columna{"motivo", "TEXT", NN},
    Columna{"fecha_archivo", "TEXT", HOY},
};

constexpr std::array PREDICCIONES_COMERCIALES{
    Columna{"prediccion_id", "INTEGER", AUTO}, Columna{"ejecucion_id", "INTEGER", REF_EJECUCION},
    Columna{"empresa_id", "INTEGER", NN},      Columna{"cliente_id_orbel", "INTEGER", REF_CLIENTE},
    Columna{"tipo_prediccion", "TEXT", NN},    Columna{"probabilidad", "REAL", ""},
    Columna{"nivel_confianza", "TEXT", ""},    Columna{"aplicable", "INTEGER", "DEFAULT 0"},
    Columna{"motivo_abstencion", "TEXT", ""},  Columna{"version_modelo", "TEXT", ""},
    Columna{"fecha_modelo", "TEXT", HOY},      Columna{"factores_principales_json", "TEXT", ""},
};
// A run may hold several predictions for one client, one for each tipo_prediccion. As in
// estado_cartera_ejecucion, rows with a NULL run do not collide.
constexpr std::array R_PREDICCIONES{"UNIQUE (ejecucion_id, cliente_id_orbel, tipo_prediccion)"sv};

// One row per load, since carga_id is the key; a repeated analysis of a load has to update or
// replace its row. The two run ids may stay NULL, and the counters start at 0 when the insert
// leaves them out.
constexpr std::array ANALISIS_CARGAS{
    Columna{"carga_id", "INTEGER", "PRIMARY KEY REFERENCES cargas(carga_id)"},
    Columna{"empresa_id", "INTEGER", NN},
    Columna{"estado_analisis", "TEXT", "NOT NULL DEFAULT 'PENDIENTE'"},
    Columna{"origen_analisis", "TEXT", "DEFAULT 'AUTOMATICO_CARGA'"},
    Columna{"ejecucion_antes_id", "INTEGER", REF_EJECUCION},
    Columna{"ejecucion_despues_id", "INTEGER", REF_EJECUCION},
    Columna{"corte_antes", "TEXT", ""},
    Columna{"corte_despues", "TEXT", ""},
    Columna{"fecha_inicio", "TEXT", ""},
    Columna{"fecha_fin", "TEXT", ""},
    Columna{"version_motor_evolucion", "TEXT", ""},
    Columna{"movimientos_nuevos", "INTEGER", "DEFAULT 0"},
    Columna{"clientes_con_actividad", "INTEGER", "DEFAULT 0"},
    Columna{"oportunidades_afectadas", "INTEGER", "DEFAULT 0"},
    Columna{"cubiertas", "INTEGER", "DEFAULT 0"},
    Columna{"mejoras_parciales", "INTEGER", "DEFAULT 0"},
    Columna{"siguen_pendientes", "INTEGER", "DEFAULT 0"},
    Columna{"sin_cambio", "INTEGER", "DEFAULT 0"},
    Columna{"nuevas_alertas", "INTEGER", "DEFAULT 0"},
    Columna{"mensaje_error", "TEXT", ""},
};

// The ids of the opportunities before and after carry no foreign key, so a row can outlive the
// opportunities it compares. clave_oportunidad and metrica_codigo may be NULL, which is why
// idx_evolucion_carga_clave_metrica wraps them in COALESCE.
constexpr std::array EVOLUCION_OPORTUNIDADES{
    Columna{"evolucion_id", "INTEGER", AUTO},
    Columna{"carga_id", "INTEGER", "NOT NULL REFERENCES cargas(carga_id)"},
    Columna{"empresa_id", "INTEGER", NN},
    Columna{"clave_oportunidad", "TEXT", ""},
    Columna{"cliente_id_orbel", "INTEGER", REF_CLIENTE},
    Columna{"oportunidad_antes_id", "INTEGER", ""},
    Columna{"oportunidad_despues_id", "INTEGER", ""},
    Columna{"incidencia_antes", "TEXT", ""},
    Columna{"incidencia_despues", "TEXT", ""},
    Columna{"factores_antes_json", "TEXT", ""},
    Columna{"factores_despues_json", "TEXT", ""},
    Columna{"estado_operativo_antes", "TEXT", ""},
    Columna{"estado_operativo_despues", "TEXT", ""},
    Columna{"evolucion_comercial", "TEXT", NN},
    Columna{"metrica_codigo", "TEXT", ""},
    Columna{"valor_antes", "REAL", ""},
    Columna{"valor_despues", "REAL", ""},
    Columna{"referencia_habitual", "REAL", ""},
    Columna{"umbral_aplicado", "REAL", ""},
    Columna{"venta_evidencia_id", "INTEGER", "REFERENCES ventas(venta_id)"},
    Columna{"documento_evidencia", "TEXT", ""},
    Columna{"fecha_evidencia", "TEXT", ""},
    Columna{"importe_evidencia", "REAL", ""},
    Columna{"motivo", "TEXT", ""},
    Columna{"snapshot_json", "TEXT", ""},
    Columna{"fecha_registro", "TEXT", HOY},
};

constexpr std::array BONIFICACIONES_EVALUACION{
    Columna{"bonificacion_venta_id", "INTEGER", "NOT NULL REFERENCES ventas(venta_id)"},
    Columna{"horizonte_dias", "INTEGER", NN},
    Columna{"clasificacion_origen", "TEXT", NN},
    Columna{"fecha_limite", "TEXT", NN},
    Columna{"estado_evaluacion", "TEXT", "NOT NULL DEFAULT 'EN_OBSERVACION'"},
    Columna{"primera_venta_posterior_id", "INTEGER", "REFERENCES ventas(venta_id)"},
    Columna{"fecha_primera_venta", "TEXT", ""},
    Columna{"dias_hasta_venta", "INTEGER", ""},
    Columna{"venta_posterior_acumulada", "REAL", "DEFAULT 0"},
    Columna{"mismo_sku", "INTEGER", "DEFAULT 0"},
    Columna{"misma_familia", "INTEGER", "DEFAULT 0"},
    Columna{"fecha_actualizacion", "TEXT", HOY},
};
// The same sale can be evaluated over several horizons: (12, 30) and (12, 60) live side by side,
// while a second (12, 30) is refused.
constexpr std::array R_BONIFICACIONES{"PRIMARY KEY (bonificacion_venta_id, horizonte_dias)"sv};

// The readings each company's files were proved to be written by
// (core/entrada/lecturas_empresa).
constexpr std::array LECTURAS_EMPRESA{
    Columna{"empresa_id", "INTEGER", NN}, Columna{"campo", "TEXT", NN},           Columna{"lectura", "TEXT", NN},
    Columna{"carga_id", "INTEGER", ""},   Columna{"fecha_registro", "TEXT", HOY},
};
// One reading per company and field; storing another reading for the same field means replacing
// the row.
constexpr std::array R_LECTURAS_EMPRESA{"PRIMARY KEY (empresa_id, campo)"sv};

// tabla() finds its declarations here and validar_esquema checks against this list. A new table
// needs both an entry here and a crear call in asegurar_esquema: with the entry alone,
// ejecutar_migracion reports the table as missing and fails.
constexpr std::array TABLAS{
    Tabla{"ventas_clasificacion_comercial", VENTAS_CLASIFICACION_COMERCIAL, SIN_RESTRICCIONES},
    Tabla{"estado_cartera_ejecucion", ESTADO_CARTERA_EJECUCION, R_ESTADO_CARTERA},
    Tabla{"motor_clientes_operativos", MOTOR_CLIENTES_OPERATIVOS, R_MOTOR_CLIENTES},
    Tabla{"reactivaciones_clientes", REACTIVACIONES_CLIENTES, R_REACTIVACIONES},
    Tabla{"oportunidades_archivadas_reactivacion", OPORTUNIDADES_ARCHIVADAS_REACTIVACION, SIN_RESTRICCIONES},
    Tabla{"predicciones_comerciales", PREDICCIONES_COMERCIALES, R_PREDICCIONES},
    Tabla{"analisis_cargas", ANALISIS_CARGAS, SIN_RESTRICCIONES},
    Tabla{"evolucion_oportunidades", EVOLUCION_OPORTUNIDADES, SIN_RESTRICCIONES},
    Tabla{"bonificaciones_evaluacion", BONIFICACIONES_EVALUACION, R_BONIFICACIONES},
    Tabla{"lecturas_empresa", LECTURAS_EMPRESA, R_LECTURAS_EMPRESA},
};

// Columns that an existing table may lack. ALTER TABLE puts them at the end, so a column such as
// origen_analisis is fourth in a new table but last in an upgraded one; SQL on these tables should
// name its columns and not count on their position. Existing rows read the DEFAULT, or NULL where
// none is given. SQLite refuses to add a NOT NULL column without a non-null default, so new
// entries need one or must allow NULL.
constexpr std::array AGREGADAS{
    ColumnaAgregada{"motor_clientes_operativos", "fecha_inicio_operativa", "TEXT"},
    ColumnaAgregada{"motor_clientes_operativos", "fecha_reactivacion", "TEXT"},
    ColumnaAgregada{"reactivaciones_clientes", "ejecucion_base_regla", "INTEGER"},
    ColumnaAgregada{"analisis_cargas", "origen_analisis", "TEXT DEFAULT 'AUTOMATICO_CARGA'"},
    ColumnaAgregada{"analisis_cargas", "detalle_json", "TEXT"},
    ColumnaAgregada{"analisis_cargas", "movimientos_nuevos", "INTEGER DEFAULT 0"},
    ColumnaAgregada{"analisis_cargas", "clientes_con_actividad", "INTEGER DEFAULT 0"},
    ColumnaAgregada{"lecturas_empresa", "elegida", "INTEGER DEFAULT 0"},
    ColumnaAgregada{"lecturas_empresa", "agrupa_miles", "INTEGER"},
    ColumnaAgregada{"lecturas_empresa", "escribe_decimales", "INTEGER"},
};

// In idx_evolucion_carga_clave_metrica, COALESCE turns NULL into an empty string, so rows lacking
// a key or metric compare as equal instead of as distinct NULLs. A query can use those indexed
// terms only if it writes the same expressions.
constexpr std::array INDICES{
    Indice{"idx_vcc_empresa_clasificacion", "ventas_clasificacion_comercial", "empresa_id, clasificacion"},
    Indice{"idx_vcc_carga", "ventas_clasificacion_comercial", "carga_id"},
    Indice{"idx_estado_cartera_empresa_estado", "estado_cartera_ejecucion", "empresa_id, estado_cartera"},
    Indice{"idx_estado_cartera_cliente", "estado_cartera_ejecucion", "cliente_id_orbel, fecha_corte"},
    Indice{"idx_motor_clientes_estado", "motor_clientes_operativos", "empresa_id, estado_cartera"},
    Indice{"idx_reactivaciones_cliente", "reactivaciones_clientes", "empresa_id, cliente_id_orbel, fecha_reactivacion"},
    Indice{"idx_opp_arch_react_cliente", "oportunidades_archivadas_reactivacion", "empresa_id, cliente_id_orbel"},
    Indice{"idx_analisis_cargas_estado", "analisis_cargas", "empresa_id, estado_analisis"},
    Indice{"idx_evolucion_carga", "evolucion_oportunidades", "carga_id, evolucion_comercial"},
    Indice{"idx_evolucion_clave", "evolucion_oportunidades", "clave_oportunidad, fecha_registro"},
    Indice{"idx_evolucion_cliente", "evolucion_oportunidades", "cliente_id_orbel, fecha_registro"},
    Indice{"idx_evolucion_carga_clave_metrica", "evolucion_oportunidades",
           "carga_id, COALESCE(clave_oportunidad,''), cliente_id_orbel, COALESCE(metrica_codigo,'')", true},
    Indice{"idx_bon_eval_estado", "bonificaciones_evaluacion", "estado_evaluacion, fecha_limite"},
};

// A sale passes if it is not classified as a possible or confirmed bonus and its client is
// operative. A company with no rows in motor_clientes_operativos keeps all its clients; its first
// row switches the filter on. If company 1 lists only client 7, starting 2024-03-01, client 7's
// sale of 2024-02-28 is left out, the one of 2024-03-01 stays, and client 8's sales disappear.
// With a start date set, a sale whose date SQLite cannot parse is left out too. Keep IF NOT EXISTS
// out of this text: SQLite drops it from the stored copy, and asegurar_esquema's comparison would
// never match.
constexpr std::string_view VISTA_VENTAS_MOTOR =
    "CREATE VIEW ventas_motor AS\n"
    "SELECT v.*\n"
    "FROM ventas v\n"
    "WHERE NOT EXISTS (\n"
    "    SELECT 1 FROM ventas_clasificacion_comercial c\n"
    "    WHERE c.venta_id = v.venta_id\n"
    "      AND c.clasificacion IN ('POSIBLE_BONIFICACION','BONIFICACION_CONFIRMADA')\n"
    ")\n"
    "AND (\n"
    "    NOT EXISTS (SELECT 1 FROM motor_clientes_operativos m0 WHERE m0.empresa_id = v.empresa_id)\n"
    "    OR EXISTS (\n"
    "        SELECT 1 FROM motor_clientes_operativos m\n"
    "        WHERE m.empresa_id = v.empresa_id\n"
    "          AND m.cliente_id_orbel = v.cliente_id_orbel\n"
    "          AND (m.fecha_inicio_operativa IS NULL OR date(v.fecha)>=date(m.fecha_inicio_operativa))\n"
    "    )\n"
    ")";

// An unknown name is a programming mistake, so it throws logic_error instead of returning an empty
// result. The reference points into constant static data and stays valid for the whole run.
const Tabla& tabla(std::string_view nombre) {
    for (const auto& t : TABLAS) {
        if (t.nombre == nombre) return t;
    }
    throw std::logic_error("tabla de evolución no declarada");
}

const Indice& indice(std::string_view nombre) {
    for (const auto& i : INDICES) {
        if (i.nombre == nombre) return i;
    }
    throw std::logic_error("índice de evolución no declarado");
}

// Applies the entries of one table in list order and does nothing for a table without entries. The
// table must already exist, so this follows crear.
void agregadas_de(SQLite::Database& con, std::string_view nombre_tabla) {
    for (const auto& c : AGREGADAS) {
        if (c.tabla == nombre_tabla) detalle::_agregar_columna(con, c.tabla, c.nombre, c.definicion);
    }
}

void crear(SQLite::Database& con, std::string_view nombre_tabla) {
    con.exec(esquema::sql_crear_tabla(tabla(nombre_tabla)));
}

void crear_indice(SQLite::Database& con, std::string_view nombre) {
    con.exec(esquema::sql_crear_indice(indice(nombre)));
}

}  // namespace

// These spans view constants with static storage, so callers may keep them without copying.
std::span<const esquema::Tabla> TABLAS_EVOLUCION() { return TABLAS; }
std::span<const ColumnaAgregada> COLUMNAS_AGREGADAS_EVOLUCION() { return AGREGADAS; }
std::span<const esquema::Indice> INDICES_EVOLUCION() { return INDICES; }
std::string_view SQL_VISTA_VENTAS_MOTOR() { return VISTA_VENTAS_MOTOR; }

std::filesystem::path obtener_ruta_bd() { return core::database::DB_PATH(); }

SQLite::Database conectar(const std::filesystem::path& db_path) {
    // weakly_canonical accepts a path whose last parts do not exist, so a missing file gets as far
    // as abrir_existente and its own message. The default path is used as DB_PATH gives it.
    const auto ruta =
        db_path.empty() ? obtener_ruta_bd() : std::filesystem::weakly_canonical(std::filesystem::absolute(db_path));
    // SQLite enforces foreign keys per connection, so the REFERENCES clauses above are checked
    // only on connections that switch them on, as this one does.
    return sqlite_context::abrir_existente(ruta, "No se encontró la base: ", {.claves_foraneas = true, .wal = false});
}

namespace detalle {

std::set<std::string> _columnas(SQLite::Database& con, std::string_view tabla) {
    return esquema::columnas_de(con, tabla);
}

void _agregar_columna(SQLite::Database& con, std::string_view tabla, std::string_view nombre,
                      std::string_view definicion) {
    // SQLite has no IF NOT EXISTS for ADD COLUMN and fails on a duplicate, so the check comes
    // first; this is what lets the migration run again on an upgraded database.
    if (_columnas(con, tabla).count(std::string(nombre))) return;
    // Names are this module's own identifiers, written unquoted as the stored schema has them.
    con.exec("ALTER TABLE " + std::string(tabla) + " ADD COLUMN " + std::string(nombre) + " " +
             std::string(definicion));
}

}  // namespace detalle

// For each table the order is create, add columns, build indices, so that an index can rely on
// columns an older table lacked. The caller decides on the transaction: without one, a failure
// halfway leaves the earlier steps in place, and a later run carries on from there. The view has
// to stay the last step, because the function returns early when it is already current.
void asegurar_esquema(SQLite::Database& con) {
    crear(con, "ventas_clasificacion_comercial");
    crear_indice(con, "idx_vcc_empresa_clasificacion");
    crear_indice(con, "idx_vcc_carga");

    crear(con, "estado_cartera_ejecucion");
    crear_indice(con, "idx_estado_cartera_empresa_estado");
    crear_indice(con, "idx_estado_cartera_cliente");

    crear(con, "motor_clientes_operativos");
    agregadas_de(con, "motor_clientes_operativos");
    crear_indice(con, "idx_motor_clientes_estado");

    crear(con, "reactivaciones_clientes");
    agregadas_de(con, "reactivaciones_clientes");
    crear_indice(con, "idx_reactivaciones_cliente");

    crear(con, "oportunidades_archivadas_reactivacion");
    crear_indice(con, "idx_opp_arch_react_cliente");

    // No separate index here: the UNIQUE constraint already gives the table one that starts with
    // ejecucion_id.
    crear(con, "predicciones_comerciales");

    crear(con, "analisis_cargas");
    agregadas_de(con, "analisis_cargas");
    crear_indice(con, "idx_analisis_cargas_estado");

    crear(con, "evolucion_oportunidades");
    crear_indice(con, "idx_evolucion_carga");
    crear_indice(con, "idx_evolucion_clave");
    crear_indice(con, "idx_evolucion_cliente");
    crear_indice(con, "idx_evolucion_carga_clave_metrica");

    crear(con, "bonificaciones_evaluacion");
    crear_indice(con, "idx_bon_eval_estado");

    crear(con, "lecturas_empresa");
    // Needed on new databases too: elegida, agrupa_miles and escribe_decimales are declared only
    // in AGREGADAS.
    agregadas_de(con, "lecturas_empresa");

    // The view is replaced only when the stored one differs: replacing it
    // changes the schema, which writes a page, makes every open connection
    // prepare its statements again and, outside a larger transaction, syncs
    // the disk.
    {
        // The inner scope finalizes this statement, ending its read of sqlite_master before the
        // view is dropped.
        SQLite::Statement vista(con, "SELECT sql FROM sqlite_master WHERE type='view' AND name='ventas_motor'");
        // The comparison is exact, so even a changed space in VISTA_VENTAS_MOTOR leads to a
        // rebuild. When there is no stored view, executeStep returns false and the code goes on to
        // create it.
        if (vista.executeStep() && !vista.getColumn(0).isNull() && vista.getColumn(0).getString() == VISTA_VENTAS_MOTOR)
            return;
    }
    // IF EXISTS covers the first run, when there is no view to drop.
    con.exec("DROP VIEW IF EXISTS ventas_motor");
    con.exec(std::string(VISTA_VENTAS_MOTOR));
}

// Checks names only: it does not look at columns, indices or the text of the view. It changes
// nothing, so it can be called on its own to inspect a database.
ValidacionEsquema validar_esquema(SQLite::Database& con) {
    const auto presentes = esquema::objetos_de_tipo(con, "table");
    ValidacionEsquema r;
    for (const auto& t : TABLAS) {  // sets are sorted; collect, then sort below
        const std::string nombre(t.nombre);
        (presentes.count(nombre) ? r.tablas : r.faltantes).push_back(nombre);
    }
    std::sort(r.tablas.begin(), r.tablas.end());
    std::sort(r.faltantes.begin(), r.faltantes.end());
    SQLite::Statement vista(con, "SELECT 1 FROM sqlite_master WHERE type='view' AND name='ventas_motor'");
    r.vista_ventas_motor = vista.executeStep();
    // faltantes lists tables only, so a missing view makes correcto false while faltantes stays
    // empty; vista_ventas_motor tells the two cases apart.
    r.correcto = r.faltantes.empty() && r.vista_ventas_motor;
    return r;
}

ResultadoMigracion ejecutar_migracion(const std::filesystem::path& db_path) {
    return sqlite_context::conexion_cerrada(conectar(db_path), [](SQLite::Database& con) {
        asegurar_esquema(con);
        auto v = validar_esquema(con);
        // The check runs inside the callback, so an incomplete schema leaves through an exception
        // and no result is returned.
        if (!v.correcto) {
            throw plataforma::ErrorEjecucion("Migración incompleta: " + esquema::unir(v.faltantes, ", "));
        }
        // faltantes is always empty at this point, because correcto requires it. Moving the
        // vectors out leaves the boolean members of v untouched.
        return ResultadoMigracion{std::string(VERSION_MODULO), v.correcto, std::move(v.faltantes), v.vista_ventas_motor,
                                  std::move(v.tablas)};
    });
}

}  // namespace core::migrar_evolucion_comercial_v1

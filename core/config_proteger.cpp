/*
 * Stores one row of price, margin and erosion thresholds per company and hands it out as a typed
 * ConfigProteger. Every read first makes sure that the table, its columns and the company's row
 * exist, then loads the row and validates it, so even a plain read can write to the database. An
 * update checks the names and the merged result before writing, and both update and reset finish
 * by reading the row back. Each step opens its own connection, and the database file itself has to
 * exist beforehand.
 */
#include "core/config_proteger.hpp"

#include <SQLiteCpp/Statement.h>
#include "core/sqlite_context.hpp"

#include "core/plataforma/errores.hpp"
#include "core/plataforma/formato.hpp"
#include "core/plataforma/imprimir.hpp"

namespace core::config_proteger {

namespace {

using config_comun::entero_de;
using plataforma::fijo;
using config_comun::real_de;
using plataforma::imprimir;
using plataforma::Valor;

// Taken from the defaults, so empresa_id and fecha_actualizacion are not among the names that a
// caller may change.
std::vector<std::string> nombres_parametros() {
    std::vector<std::string> r;
    for (const auto& [clave, valor] : DEFAULTS_PROTEGER()) r.push_back(clave);
    return r;
}

void fallar_si(bool falla, const char* mensaje) {
    if (falla) throw plataforma::ErrorValor(mensaje);
}

// Equal neighbours are allowed, so two levels can share a threshold: 0.05, 0.08, 0.08 passes,
// while 0.05, 0.20, 0.15 fails at alta <= critica. A value that is not a number makes a comparison
// false and is refused too.
bool cadena_de_niveles(double revision, double alta, double critica) {
    return 0 < revision && revision <= alta && alta <= critica && critica <= 1;
}

// Common path for reading and updating. The row is created first if needed, so the query normally
// finds one even for a company never seen before.
Registro leer_registro(std::int64_t empresa_id) {
    asegurar_config_empresa(empresa_id);
    // Declared outside the block because it outlives the connection: the statement and then the
    // database are closed at the closing brace, before validation starts.
    Registro registro;
    {
        auto con = conectar();
        SQLite::Statement consulta(con, "SELECT * FROM config_proteger WHERE empresa_id = ?");
        consulta.bind(1, empresa_id);
        if (!consulta.executeStep())
            throw plataforma::ErrorValor("No fue posible obtener configuración VIZAZIZO para empresa_id " +
                                         std::to_string(empresa_id) + ".");
        registro = config_comun::leer_fila(consulta);
    }
    // Stored rows are checked as well as new values, so a threshold changed directly in the
    // database to something out of range makes the read throw.
    validar_configuracion(registro);
    return registro;
}

// Writes the named values and a fresh date stamp into the company's row.
void escribir_valores(std::int64_t empresa_id, const Cambios& valores) {
    // Names and values are not checked in this function. Callers pass either changes that were
    // already validated or the defaults.
    auto con = conectar();
    config_comun::actualizar_fila(con, "config_proteger", empresa_id, valores, "fecha_actualizacion = ?",
                                  {Valor{config_comun::marca_local_ahora()}});
}

// Takes a fraction and shows it as a percentage: 0.8 with 0 decimals gives 80%, 0.05 with 1
// decimal gives 5.0%.
std::string porcentaje(double fraccion, int decimales) { return fijo(fraccion * 100, decimales) + "%"; }

}  // namespace

const Registro& DEFAULTS_PROTEGER() {
    static const Registro valores = [] {
        Registro r = a_registro(ConfigProteger{});
        // Drops empresa_id at the front and fecha_actualizacion at the back by position, which
        // leaves eleven of the thirteen entries of a_registro.
        return Registro(r.begin() + 1, r.end() - 1);
    }();
    return valores;
}

// Definitions for columns that an existing table may lack. SQLite accepts a NOT NULL column in ADD
// COLUMN only with a default that is not null, hence the DEFAULT clauses. Rows already present
// take these literals, whereas new rows take DEFAULTS_PROTEGER, so a changed default has to be
// changed in both places. empresa_id is absent because SQLite cannot add a primary key column this
// way.
const std::vector<std::pair<std::string, std::string>>& definiciones_columnas() {
    static const std::vector<std::pair<std::string, std::string>> lista{
        {"dias_referencia_precio", "INTEGER NOT NULL DEFAULT 180"},
        {"ratio_precio_revision", "REAL NOT NULL DEFAULT 0.80"},
        {"min_observaciones_precio", "INTEGER NOT NULL DEFAULT 5"},
        {"dias_margen_actual", "INTEGER NOT NULL DEFAULT 90"},
        {"dias_margen_anterior", "INTEGER NOT NULL DEFAULT 90"},
        {"caida_margen_revision", "REAL NOT NULL DEFAULT 0.05"},
        {"caida_margen_alta", "REAL NOT NULL DEFAULT 0.08"},
        {"caida_margen_critica", "REAL NOT NULL DEFAULT 0.15"},
        {"erosion_revision", "REAL NOT NULL DEFAULT 0.03"},
        {"erosion_alta", "REAL NOT NULL DEFAULT 0.05"},
        {"erosion_critica", "REAL NOT NULL DEFAULT 0.10"},
        {"fecha_actualizacion", "TEXT NOT NULL DEFAULT ''"},
    };
    return lista;
}

// The order is relied on twice: DEFAULTS_PROTEGER strips the first and last entries, and
// asegurar_config_empresa binds the rest to its INSERT by position.
Registro a_registro(const ConfigProteger& c) {
    return {{"empresa_id", Valor{c.empresa_id}},
            {"dias_referencia_precio", Valor{c.dias_referencia_precio}},
            {"ratio_precio_revision", Valor{c.ratio_precio_revision}},
            {"min_observaciones_precio", Valor{c.min_observaciones_precio}},
            {"dias_margen_actual", Valor{c.dias_margen_actual}},
            {"dias_margen_anterior", Valor{c.dias_margen_anterior}},
            {"caida_margen_revision", Valor{c.caida_margen_revision}},
            {"caida_margen_alta", Valor{c.caida_margen_alta}},
            {"caida_margen_critica", Valor{c.caida_margen_critica}},
            {"erosion_revision", Valor{c.erosion_revision}},
            {"erosion_alta", Valor{c.erosion_alta}},
            {"erosion_critica", Valor{c.erosion_critica}},
            {"fecha_actualizacion", Valor{c.fecha_actualizacion}}};
}

// Reads by name, which matters because the row comes from SELECT *: a column added later by ALTER
// TABLE sits at the end of the table, whatever its place in the struct.
ConfigProteger desde_registro(const Registro& r) {
    ConfigProteger c;
    c.empresa_id = entero_de(r, "empresa_id");
    c.dias_referencia_precio = entero_de(r, "dias_referencia_precio");
    c.ratio_precio_revision = real_de(r, "ratio_precio_revision");
    c.min_observaciones_precio = entero_de(r, "min_observaciones_precio");
    c.dias_margen_actual = entero_de(r, "dias_margen_actual");
    c.dias_margen_anterior = entero_de(r, "dias_margen_anterior");
    c.caida_margen_revision = real_de(r, "caida_margen_revision");
    c.caida_margen_alta = real_de(r, "caida_margen_alta");
    c.caida_margen_critica = real_de(r, "caida_margen_critica");
    c.erosion_revision = real_de(r, "erosion_revision");
    c.erosion_alta = real_de(r, "erosion_alta");
    c.erosion_critica = real_de(r, "erosion_critica");
    c.fecha_actualizacion = plataforma::texto_valor(config_comun::valor_de(r, "fecha_actualizacion"));
    return c;
}

std::filesystem::path obtener_ruta_base_datos() { return config_comun::ruta_base_comercial(); }

// Opens without the option to create the file, so a missing database is reported with this message
// instead of being replaced by an empty one.
SQLite::Database conectar() {
    return sqlite_context::abrir_existente(
        obtener_ruta_base_datos(), "No existe la base de datos:\n",
        {.crear = false, .claves_foraneas = false, .wal = false, .espera_ms = config_comun::ESPERA_BLOQUEO_MS});
}

// Does nothing when the table is already there, even if it has fewer columns. The columns have no
// defaults here, so an insert into a table made by this statement must supply every value.
void asegurar_tabla_config_proteger() {
    auto con = conectar();
    con.exec(
        "CREATE TABLE IF NOT EXISTS config_proteger ("
        "empresa_id INTEGER PRIMARY KEY, "
        "dias_referencia_precio INTEGER NOT NULL, "
        "ratio_precio_revision REAL NOT NULL, "
        "min_observaciones_precio INTEGER NOT NULL, "
        "dias_margen_actual INTEGER NOT NULL, "
        "dias_margen_anterior INTEGER NOT NULL, "
        "caida_margen_revision REAL NOT NULL, "
        "caida_margen_alta REAL NOT NULL, "
        "caida_margen_critica REAL NOT NULL, "
        "erosion_revision REAL NOT NULL, "
        "erosion_alta REAL NOT NULL, "
        "erosion_critica REAL NOT NULL, "
        "fecha_actualizacion TEXT NOT NULL)");
}

// The table comes first because the column check and ALTER TABLE need it. A later run finds every
// column present and changes nothing.
void asegurar_columnas_config_proteger() {
    asegurar_tabla_config_proteger();
    auto con = conectar();
    const auto presentes = config_comun::columnas_presentes(con, "config_proteger");
    // Column names cannot be bound as parameters, so the statement is joined as text. Both parts
    // come from the fixed list above, not from a caller.
    for (const auto& [columna, definicion] : definiciones_columnas())
        if (!presentes.count(columna)) con.exec("ALTER TABLE config_proteger ADD COLUMN " + columna + " " + definicion);
}

// Throws on the first rule that fails and otherwise returns true, so the order of the checks
// decides which message appears. It needs a complete record, since every parameter is read.
bool validar_configuracion(const Registro& config) {
    fallar_si(entero_de(config, "dias_referencia_precio") <= 0, "dias_referencia_precio debe ser mayor que cero.");
    const double ratio = real_de(config, "ratio_precio_revision");
    // Both ends are excluded: 0.80 passes, 0 and 1 are refused.
    fallar_si(!(0 < ratio && ratio < 1), "ratio_precio_revision debe estar entre 0 y 1.");
    fallar_si(entero_de(config, "min_observaciones_precio") < 1, "min_observaciones_precio debe ser al menos 1.");
    fallar_si(entero_de(config, "dias_margen_actual") <= 0, "dias_margen_actual debe ser mayor que cero.");
    fallar_si(entero_de(config, "dias_margen_anterior") <= 0, "dias_margen_anterior debe ser mayor que cero.");
    fallar_si(!cadena_de_niveles(real_de(config, "caida_margen_revision"), real_de(config, "caida_margen_alta"),
                                 real_de(config, "caida_margen_critica")),
              "Los niveles de caída de margen deben cumplir:\n0 < revision <= alta <= critica <= 1.");
    fallar_si(!cadena_de_niveles(real_de(config, "erosion_revision"), real_de(config, "erosion_alta"),
                                 real_de(config, "erosion_critica")),
              "Los niveles de erosión deben cumplir:\n0 < revision <= alta <= critica <= 1.");
    return true;
}

// Returns true only when this call inserted the row. It returns false when the row was already
// there or when another connection added it in between, because the ignored insert then affects
// zero rows.
bool asegurar_config_empresa(std::int64_t empresa_id) {
    asegurar_columnas_config_proteger();
    auto con = conectar();
    SQLite::Statement existe(con, "SELECT 1 FROM config_proteger WHERE empresa_id = ?");
    existe.bind(1, empresa_id);
    if (existe.executeStep()) return false;
    existe.reset();

    // Values follow the column list of the INSERT: the company, the eleven defaults and the date
    // stamp, thirteen for thirteen placeholders.
    std::vector<Valor> fila{Valor{empresa_id}};
    for (const auto& [clave, valor] : DEFAULTS_PROTEGER()) fila.push_back(valor);
    fila.emplace_back(config_comun::marca_local_ahora());
    // A concurrent first read may have inserted the row since the check.
    return config_comun::ejecutar_en_transaccion(
               con,
               "INSERT OR IGNORE INTO config_proteger (empresa_id, dias_referencia_precio, ratio_precio_revision, "
               "min_observaciones_precio, dias_margen_actual, dias_margen_anterior, "
               "caida_margen_revision, caida_margen_alta, caida_margen_critica, erosion_revision, "
               "erosion_alta, erosion_critica, fecha_actualizacion) "
               "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
               fila) > 0;
}

ConfigProteger obtener_config_proteger(std::int64_t empresa_id) { return desde_registro(leer_registro(empresa_id)); }

// Everything is checked before the first write of a changed value, so refused changes leave the
// stored parameters as they were.
ConfigProteger actualizar_config_proteger(std::int64_t empresa_id, const Cambios& cambios) {
    const Registro actual = leer_registro(empresa_id);

    // Only the eleven parameter names can reach the statement.
    const auto desconocidos = config_comun::nombres_no_aceptados(cambios, nombres_parametros());
    if (!desconocidos.empty()) throw plataforma::ErrorValor("Parámetros desconocidos: " + desconocidos);

    // The changes are judged together with the stored values. With 0.15 stored as
    // caida_margen_critica, raising caida_margen_alta to 0.20 alone is refused, but sending a
    // critica of 0.25 in the same call is accepted.
    validar_configuracion(config_comun::superponer(actual, cambios));
    // No changes means no write, so the date stamp stays as it was.
    if (cambios.empty()) return desde_registro(actual);

    escribir_valores(empresa_id, cambios);
    // Read again so that the result carries the new date stamp and has passed validation as
    // stored.
    return obtener_config_proteger(empresa_id);
}

// Avoids leer_registro before writing, because that would throw on a stored row with invalid
// values. A reset can therefore repair a row that reading and updating refuse.
ConfigProteger restablecer_config_proteger(std::int64_t empresa_id) {
    asegurar_config_empresa(empresa_id);
    escribir_valores(empresa_id, DEFAULTS_PROTEGER());
    return obtener_config_proteger(empresa_id);
}

void mostrar_configuracion(std::int64_t empresa_id) {
    // Loading may create the table and the company's row, so showing the settings of a new company
    // also stores the defaults for it.
    const ConfigProteger c = obtener_config_proteger(empresa_id);
    const std::string banda(90, '=');
    imprimir(banda);
    imprimir("ORBEL COMERCIAL - CONFIGURACIÓN VIZAZIZO");
    imprimir(banda);
    imprimir(std::string("Versión: ") + VERSION_MODULO);
    imprimir("Empresa: " + std::to_string(c.empresa_id));
    imprimir();
    imprimir("PRECIO");
    imprimir("Ventana referencia: " + std::to_string(c.dias_referencia_precio) + " días");
    imprimir("Brecha para revisión: <" + porcentaje(c.ratio_precio_revision, 0) + " de la referencia");
    imprimir("Mínimo observaciones referencia: " + std::to_string(c.min_observaciones_precio));
    imprimir();
    imprimir("MARGEN");
    imprimir("Periodo actual: " + std::to_string(c.dias_margen_actual) + " días");
    imprimir("Periodo anterior: " + std::to_string(c.dias_margen_anterior) + " días");
    // The stored fraction is scaled by 100 and labelled as percentage points, so 0.05 prints as
    // 5.0; porcentaje is not used because it would add a percent sign.
    imprimir("Caída revisión: " + fijo(c.caida_margen_revision * 100, 1) + " puntos porcentuales");
    imprimir("Caída alta: " + fijo(c.caida_margen_alta * 100, 1) + " puntos porcentuales");
    imprimir("Caída crítica: " + fijo(c.caida_margen_critica * 100, 1) + " puntos porcentuales");
    // Fixed text: no stored parameter controls it.
    imprimir("Margen negativo: siempre se revisará independientemente de estos niveles.");
    imprimir();
    imprimir("EROSIÓN POR AJUSTES");
    imprimir("Revisión: " + porcentaje(c.erosion_revision, 1));
    imprimir("Alta: " + porcentaje(c.erosion_alta, 1));
    imprimir("Crítica: " + porcentaje(c.erosion_critica, 1));
    imprimir();
    imprimir("Última actualización: " + c.fecha_actualizacion);
    imprimir();
    imprimir("IMPORTANTE:");
    imprimir("Estos valores son configuración por empresa.");
    imprimir("Los defaults Orbel son puntos de partida, no reglas universales.");
    imprimir(banda);
}

}  // namespace core::config_proteger

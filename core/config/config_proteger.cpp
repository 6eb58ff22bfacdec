/*
 * Keeps one row of price, margin and erosion thresholds per company in a SQLite table. A single
 * field table drives the columns, the defaults, the range checks and the conversion between the
 * struct and a name/value record. A read passes through leer_registro, which creates what is
 * absent (table, columns, row) and then checks the stored values. An update is merged over the
 * stored row and checked as a whole before anything is written, then read back. Each step opens
 * its own connection, so the steps share nothing but the database file.
 */
#include "core/config/config_proteger.hpp"

#include <array>
#include <optional>
#include <span>

#include "core/almacen/sqlite_context.hpp"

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

using Campo = config_comun::Campo<ConfigProteger>;
using config_comun::campo;

const char* const MAYOR_QUE_CERO = " debe ser mayor que cero.";

// The level chains (caida_margen_*, erosion_*) are checked together in validar_configuracion.
const std::array<Campo, 11> CAMPOS{{
    campo("dias_referencia_precio", &ConfigProteger::dias_referencia_precio,
          config_comun::mayor_que(0, MAYOR_QUE_CERO)),
    campo("ratio_precio_revision", &ConfigProteger::ratio_precio_revision,
          config_comun::entre(0, 1, false, " debe estar entre 0 y 1.")),
    campo("min_observaciones_precio", &ConfigProteger::min_observaciones_precio,
          config_comun::al_menos(1, " debe ser al menos 1.")),
    campo("dias_margen_actual", &ConfigProteger::dias_margen_actual, config_comun::mayor_que(0, MAYOR_QUE_CERO)),
    campo("dias_margen_anterior", &ConfigProteger::dias_margen_anterior, config_comun::mayor_que(0, MAYOR_QUE_CERO)),
    campo("caida_margen_revision", &ConfigProteger::caida_margen_revision),
    campo("caida_margen_alta", &ConfigProteger::caida_margen_alta),
    campo("caida_margen_critica", &ConfigProteger::caida_margen_critica),
    campo("erosion_revision", &ConfigProteger::erosion_revision),
    campo("erosion_alta", &ConfigProteger::erosion_alta),
    campo("erosion_critica", &ConfigProteger::erosion_critica),
}};
// A view over CAMPOS, not a copy; both have static lifetime, so the helpers may use it at any
// point after start-up.
const std::span<const Campo> TABLA_CAMPOS(CAMPOS);
const char* const TABLA = "config_proteger";

void fallar_si(bool falla, const char* mensaje) {
    if (falla) throw plataforma::ErrorValor(mensaje);
}

bool cadena_de_niveles(double revision, double alta, double critica) {
    return 0 < revision && revision <= alta && alta <= critica && critica <= 1;
}

// Seeds the row before reading it, so a company seen for the first time gets the defaults instead
// of an error. Reading can therefore write to the store.
Registro leer_registro(std::int64_t empresa_id) {
    asegurar_config_empresa(empresa_id);
    std::optional<Registro> registro;
    {
        // The inner scope closes this connection before the checks below can throw.
        auto con = conectar();
        registro = config_comun::leer_fila_empresa(con, TABLA, "*", empresa_id);
    }
    // Still reachable after the seeding, for instance when another connection deletes the row in
    // between.
    if (!registro)
        throw plataforma::ErrorValor("No fue posible obtener configuración VIZAZIZO para empresa_id " +
                                     std::to_string(empresa_id) + ".");
    // Stored values are checked too, so a row edited by hand into a broken chain makes both
    // obtener_config_proteger and actualizar_config_proteger throw. restablecer_config_proteger
    // writes before it reads and can repair such a row.
    validar_configuracion(*registro);
    return *registro;
}

// Writes the named values and a fresh date stamp into the company's row.
void escribir_valores(std::int64_t empresa_id, const Cambios& valores) {
    // Parameter names are not checked here. Callers pass either the defaults or changes whose
    // names were already compared with TABLA_CAMPOS.
    auto con = conectar();
    config_comun::actualizar_fila(con, TABLA, empresa_id, valores, "fecha_actualizacion = ?",
                                  {Valor{config_comun::marca_local_ahora()}});
}

// Takes a fraction, not a percentage: 0.80 becomes 80 before it is formatted.
std::string porcentaje(double fraccion, int decimales) { return fijo(fraccion * 100, decimales) + "%"; }

}  // namespace

// Built on the first call and kept for the life of the program, so callers may hold the reference.
const Registro& DEFAULTS_PROTEGER() {
    static const Registro valores = config_comun::defectos(TABLA_CAMPOS);
    return valores;
}

const std::vector<std::pair<std::string, std::string>>& definiciones_columnas() {
    static const auto lista = [] {
        auto r = config_comun::columnas_sql(TABLA_CAMPOS, " NOT NULL", true);
        // SQLite refuses to add a NOT NULL column unless it has a non-null default. Rows older
        // than the column then hold this empty text until their next write.
        r.emplace_back("fecha_actualizacion", "TEXT NOT NULL DEFAULT ''");
        return r;
    }();
    return lista;
}

Registro a_registro(const ConfigProteger& c) {
    Registro r{{"empresa_id", Valor{c.empresa_id}}};
    for (auto& par : config_comun::a_registro(TABLA_CAMPOS, c)) r.push_back(std::move(par));
    r.emplace_back("fecha_actualizacion", Valor{c.fecha_actualizacion});
    return r;
}

// The company and the date are fetched by name, so a table whose columns were added later, in
// another order, still loads.
ConfigProteger desde_registro(const Registro& r) {
    ConfigProteger c;
    c.empresa_id = entero_de(r, "empresa_id");
    config_comun::desde_registro(TABLA_CAMPOS, r, c);
    c.fecha_actualizacion = plataforma::texto_valor(config_comun::valor_de(r, "fecha_actualizacion"));
    return c;
}

std::filesystem::path obtener_ruta_base_datos() { return config_comun::ruta_base_comercial(); }

SQLite::Database conectar() {
    return sqlite_context::abrir_existente(
        obtener_ruta_base_datos(), "No existe la base de datos:\n",
        {.crear = false, .claves_foraneas = false, .wal = false, .espera_ms = config_comun::ESPERA_BLOQUEO_MS});
}

void asegurar_tabla_config_proteger() {
    auto columnas = config_comun::columnas_sql(TABLA_CAMPOS, " NOT NULL");
    // No default here, unlike in definiciones_columnas: in a newly created table every insert has
    // to supply the stamp, as asegurar_config_empresa does.
    columnas.emplace_back("fecha_actualizacion", "TEXT NOT NULL");
    auto con = conectar();
    con.exec(config_comun::sql_crear_tabla(TABLA, columnas));
}

void asegurar_columnas_config_proteger() {
    // The table has to exist before columns can be added to it.
    asegurar_tabla_config_proteger();
    auto con = conectar();
    config_comun::agregar_columnas_faltantes(con, TABLA, definiciones_columnas());
}

// Needs a complete record, because each chain reads three values together; partial changes must be
// merged over a full row first. The result is never false: a broken chain is reported by throwing
// ErrorValor.
bool validar_configuracion(const Registro& config) {
    config_comun::comprobar(TABLA_CAMPOS, config);
    fallar_si(!cadena_de_niveles(real_de(config, "caida_margen_revision"), real_de(config, "caida_margen_alta"),
                                 real_de(config, "caida_margen_critica")),
              "Los niveles de caída de margen deben cumplir:\n0 < revision <= alta <= critica <= 1.");
    fallar_si(!cadena_de_niveles(real_de(config, "erosion_revision"), real_de(config, "erosion_alta"),
                                 real_de(config, "erosion_critica")),
              "Los niveles de erosión deben cumplir:\n0 < revision <= alta <= critica <= 1.");
    return true;
}

bool asegurar_config_empresa(std::int64_t empresa_id) {
    asegurar_columnas_config_proteger();
    auto con = conectar();
    // The usual path on every read after the first: the row exists, nothing is inserted and the
    // caller gets false.
    if (config_comun::existe_fila(con, TABLA, empresa_id)) return false;
    Registro fila{{"empresa_id", Valor{empresa_id}}};
    for (const auto& par : DEFAULTS_PROTEGER()) fila.push_back(par);
    fila.emplace_back("fecha_actualizacion", Valor{config_comun::marca_local_ahora()});
    // A concurrent first read may have inserted the row since the check.
    return config_comun::sembrar_fila(con, TABLA, fila);
}

ConfigProteger obtener_config_proteger(std::int64_t empresa_id) { return desde_registro(leer_registro(empresa_id)); }

ConfigProteger actualizar_config_proteger(std::int64_t empresa_id, const Cambios& cambios) {
    // Serves both as the base for the merge and as the result when there is nothing to change.
    const Registro actual = leer_registro(empresa_id);

    // Only the eleven parameter names can reach the statement.
    const auto desconocidos = config_comun::nombres_no_aceptados(cambios, config_comun::nombres(TABLA_CAMPOS));
    if (!desconocidos.empty()) throw plataforma::ErrorValor("Parámetros desconocidos: " + desconocidos);

    // The merged record is checked, not the changes alone. With alta stored as 0.08, sending only
    // caida_margen_revision = 0.09 is refused, while sending it together with caida_margen_alta =
    // 0.10 passes if critica is still 0.15.
    validar_configuracion(config_comun::superponer(actual, cambios));
    // An empty change set leaves the row and its date stamp untouched.
    if (cambios.empty()) return desde_registro(actual);

    escribir_valores(empresa_id, cambios);
    return obtener_config_proteger(empresa_id);
}

ConfigProteger restablecer_config_proteger(std::int64_t empresa_id) {
    // The write below is an update, so the row must exist first. This call does not validate
    // stored values, which lets a reset succeed on a row that a normal read rejects.
    asegurar_config_empresa(empresa_id);
    escribir_valores(empresa_id, DEFAULTS_PROTEGER());
    return obtener_config_proteger(empresa_id);
}

void mostrar_configuracion(std::int64_t empresa_id) {
    // Goes through the normal read, so showing the settings of a new company also creates its row.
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
    // A margin drop is a difference between two margins, hence points and not percent: 0.05 is
    // shown as 5 points.
    imprimir("Caída revisión: " + fijo(c.caida_margen_revision * 100, 1) + " puntos porcentuales");
    imprimir("Caída alta: " + fijo(c.caida_margen_alta * 100, 1) + " puntos porcentuales");
    imprimir("Caída crítica: " + fijo(c.caida_margen_critica * 100, 1) + " puntos porcentuales");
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

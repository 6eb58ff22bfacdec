/*
 * Keeps one row of CRECER parameters per company, with the date of its last change, and reads,
 * checks, updates, resets and prints it. Reads create the table and seed the defaults first, so
 * they work for a new company. A plain read converts the row without applying the range rules;
 * those run on the merged record before an update and on the stored row before printing. The
 * column names are written out in the SQL, the list of changeable names, both converters and the
 * checks, so a new parameter has to be added to each.
 */
#include "core/config_crecer.hpp"

#include <SQLiteCpp/Statement.h>

#include "core/plataforma/errores.hpp"
#include "core/plataforma/formato.hpp"
#include "core/plataforma/imprimir.hpp"

namespace core::config_crecer {

namespace {

using config_comun::entero_de;
using plataforma::fijo;
using config_comun::real_de;
using plataforma::imprimir;
using plataforma::Valor;

// The order is free for reading, since desde_registro looks values up by name, but each name it
// asks for must be listed or the read throws ErrorClave.
const char* const COLUMNAS =
    "empresa_id, dias_actividad, max_comparables, min_comparables, penetracion_minima, ventana_valor_dias, "
    "percentil_valor, referencia_similitud, fecha_actualizacion";

void fallar_si(bool falla, const char* mensaje) {
    if (falla) throw plataforma::ErrorValor(mensaje);
}

// Both ends count as inside. NaN gives false, so the negated uses below refuse it.
bool entre(double v, double minimo, double maximo) { return minimo <= v && v <= maximo; }

Registro leer_registro(std::int64_t empresa_id) {
    // Seeds the row if needed, so the SELECT normally finds one; the error below remains for a row
    // that disappears in between.
    asegurar_config_empresa(empresa_id);
    auto con = config_comun::conectar_almacen();
    SQLite::Statement consulta(con, std::string("SELECT ") + COLUMNAS + " FROM config_crecer WHERE empresa_id = ?");
    consulta.bind(1, empresa_id);
    if (!consulta.executeStep())
        throw plataforma::ErrorValor("No fue posible obtener la configuración CRECER de la empresa " +
                                     std::to_string(empresa_id) + ".");
    return config_comun::leer_fila(consulta);
}

}  // namespace

// Leaves out empresa_id and fecha_actualizacion: an update naming either is refused, as the key
// must not change and the date is set by the update itself.
const std::vector<std::string>& CAMPOS_CONFIGURABLES() {
    static const std::vector<std::string> nombres{"dias_actividad",     "max_comparables", "min_comparables",
                                                  "penetracion_minima", "ventana_valor_dias", "percentil_valor",
                                                  "referencia_similitud"};
    return nombres;
}

Registro a_registro(const ConfigCrecer& c) {
    return {{"empresa_id", Valor{c.empresa_id}},
            {"dias_actividad", Valor{c.dias_actividad}},
            {"max_comparables", Valor{c.max_comparables}},
            {"min_comparables", Valor{c.min_comparables}},
            {"penetracion_minima", Valor{c.penetracion_minima}},
            {"ventana_valor_dias", Valor{c.ventana_valor_dias}},
            {"percentil_valor", Valor{c.percentil_valor}},
            {"referencia_similitud", Valor{c.referencia_similitud}},
            {"fecha_actualizacion", Valor{c.fecha_actualizacion}}};
}

// Numbers go through the checked conversions, which throw and name the parameter when a value does
// not convert. The date is taken as plain text.
ConfigCrecer desde_registro(const Registro& r) {
    ConfigCrecer c;
    c.empresa_id = entero_de(r, "empresa_id");
    c.dias_actividad = entero_de(r, "dias_actividad");
    c.max_comparables = entero_de(r, "max_comparables");
    c.min_comparables = entero_de(r, "min_comparables");
    c.penetracion_minima = real_de(r, "penetracion_minima");
    c.ventana_valor_dias = entero_de(r, "ventana_valor_dias");
    c.percentil_valor = real_de(r, "percentil_valor");
    c.referencia_similitud = real_de(r, "referencia_similitud");
    c.fecha_actualizacion = plataforma::texto_valor(config_comun::valor_de(r, "fecha_actualizacion"));
    return c;
}

void asegurar_tabla_config_crecer() {
    auto con = config_comun::conectar_almacen();
    // The column default dates the seeded rows, because the INSERT below leaves
    // fecha_actualizacion out. CURRENT_TIMESTAMP is UTC in SQLite. An existing table is not
    // altered, so a column added here reaches new tables only.
    con.exec(
        "CREATE TABLE IF NOT EXISTS config_crecer ("
        "empresa_id INTEGER PRIMARY KEY, "
        "dias_actividad INTEGER NOT NULL, "
        "max_comparables INTEGER NOT NULL, "
        "min_comparables INTEGER NOT NULL, "
        "penetracion_minima REAL NOT NULL, "
        "ventana_valor_dias INTEGER NOT NULL, "
        "percentil_valor REAL NOT NULL, "
        "referencia_similitud REAL NOT NULL, "
        "fecha_actualizacion TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP)");
}

void asegurar_config_empresa(std::int64_t empresa_id) {
    asegurar_tabla_config_crecer();
    auto con = config_comun::conectar_almacen();
    // OR IGNORE keeps an existing row with its edited values, which allows this to run before
    // every read. The eight values are bound by position and must keep the order of the column
    // names.
    config_comun::ejecutar_en_transaccion(
        con,
        "INSERT OR IGNORE INTO config_crecer (empresa_id, dias_actividad, max_comparables, "
        "min_comparables, penetracion_minima, ventana_valor_dias, percentil_valor, "
        "referencia_similitud) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
        {Valor{empresa_id}, Valor{DEFAULT_DIAS_ACTIVIDAD}, Valor{DEFAULT_MAX_COMPARABLES},
         Valor{DEFAULT_MIN_COMPARABLES}, Valor{DEFAULT_PENETRACION_MINIMA}, Valor{DEFAULT_VENTANA_VALOR_DIAS},
         Valor{DEFAULT_PERCENTIL_VALOR}, Valor{DEFAULT_REFERENCIA_SIMILITUD}});
}

ConfigCrecer obtener_config_crecer(std::int64_t empresa_id) { return desde_registro(leer_registro(empresa_id)); }

bool validar_configuracion(const Registro& configuracion) {
    // Every value is converted first, in this order; a conversion failure ends the check before any rule.
    const auto dias_actividad = entero_de(configuracion, "dias_actividad");
    const auto max_comparables = entero_de(configuracion, "max_comparables");
    const auto min_comparables = entero_de(configuracion, "min_comparables");
    const auto penetracion_minima = real_de(configuracion, "penetracion_minima");
    const auto ventana_valor_dias = entero_de(configuracion, "ventana_valor_dias");
    const auto percentil_valor = real_de(configuracion, "percentil_valor");
    const auto referencia_similitud = real_de(configuracion, "referencia_similitud");

    fallar_si(dias_actividad <= 0, "dias_actividad debe ser mayor que 0.");
    fallar_si(ventana_valor_dias <= 0, "ventana_valor_dias debe ser mayor que 0.");
    fallar_si(min_comparables < 1, "min_comparables debe ser al menos 1.");
    fallar_si(max_comparables < 1, "max_comparables debe ser al menos 1.");
    // Equal limits pass, so 5 and 5 are accepted, while a minimum of 5 with a maximum of 3 throws.
    fallar_si(min_comparables > max_comparables, "min_comparables no puede ser mayor que max_comparables.");
    // The value is a fraction, not a percentage: 0.05 passes and 5 is refused.
    fallar_si(!entre(penetracion_minima, 0, 1), "penetracion_minima debe estar entre 0 y 1.");
    // Unlike the other two fractions, zero is excluded here: 0 throws and 1 passes. The negated
    // form also refuses NaN.
    fallar_si(!(0 < percentil_valor && percentil_valor <= 1), "percentil_valor debe estar entre 0 y 1.");
    fallar_si(!entre(referencia_similitud, 0, 1), "referencia_similitud debe estar entre 0 y 1.");
    return true;
}

ConfigCrecer actualizar_config_crecer(std::int64_t empresa_id, const Cambios& cambios) {
    // Returns before the UPDATE, so a call without changes does not move the date stamp.
    if (cambios.empty()) return obtener_config_crecer(empresa_id);

    // Names are checked before anything is read or built into SQL.
    const auto no_validos = config_comun::nombres_no_aceptados(cambios, CAMPOS_CONFIGURABLES());
    if (!no_validos.empty()) throw plataforma::ErrorValor("Campos de configuración no válidos: " + no_validos);

    // The changes are checked on top of the whole stored row, so min_comparables = 10 sent alone
    // is refused when the stored maximum is 8. Nothing has been written when this throws.
    validar_configuracion(config_comun::superponer(leer_registro(empresa_id), cambios));

    {
        auto con = config_comun::conectar_almacen();
        // The stamp is an SQL expression without a mark, so no extra value is passed. It has the
        // same form as the column default, which keeps seeded and updated rows comparable.
        config_comun::actualizar_fila(con, "config_crecer", empresa_id, cambios,
                                      "fecha_actualizacion = CURRENT_TIMESTAMP");
    }
    return obtener_config_crecer(empresa_id);
}

ConfigCrecer restablecer_config_crecer(std::int64_t empresa_id) {
    // Only the table has to exist for the DELETE, which could not be prepared without it. The old
    // row is neither read nor checked, so values that break the rules do not prevent a reset.
    asegurar_tabla_config_crecer();
    {
        auto con = config_comun::conectar_almacen();
        config_comun::ejecutar_en_transaccion(con, "DELETE FROM config_crecer WHERE empresa_id = ?", {Valor{empresa_id}});
    }
    // Inserting a new row, rather than overwriting the old one, also renews the date through the
    // column default.
    asegurar_config_empresa(empresa_id);
    return obtener_config_crecer(empresa_id);
}

void mostrar_configuracion(std::int64_t empresa_id) {
    // Works on the raw record so that the rules run before the conversion and before the first
    // printed line; a row that breaks them throws and prints nothing.
    const Registro registro = leer_registro(empresa_id);
    validar_configuracion(registro);
    const ConfigCrecer c = desde_registro(registro);
    const std::string banda(90, '=');
    imprimir(banda);
    imprimir(" ORBEL COMERCIAL - CONFIGURACIÓN CRECER");
    imprimir(banda);
    imprimir("Empresa: " + std::to_string(empresa_id));
    imprimir("Días para considerar actividad: " + std::to_string(c.dias_actividad));
    imprimir("Máximo de comparables: " + std::to_string(c.max_comparables));
    imprimir("Mínimo de comparables: " + std::to_string(c.min_comparables));
    // Fractions are stored and shown as percentages: 0.05 prints as "5.0%". The percentile below
    // is shown without decimals, so 0.25 prints as "25%".
    imprimir("Penetración mínima inicial: " + fijo(c.penetracion_minima * 100, 1) + "%");
    imprimir("Ventana para valor económico: " + std::to_string(c.ventana_valor_dias) + " días");
    imprimir("Percentil conservador de valor: " + fijo(c.percentil_valor * 100, 0) + "%");
    imprimir("Referencia diagnóstica similitud: " + fijo(c.referencia_similitud * 100, 1) + "%");
    imprimir("Nota: estos valores pertenecen exclusivamente a esta empresa.");
}

}  // namespace core::config_crecer

/*
 * Keeps a row of seven CRECER parameters per company and turns it into a ConfigCrecer and back.
 * One field table drives column names, defaults and conversions, while the rules on the values
 * stand in validar_configuracion. Reads go through leer_registro, which seeds the company's row
 * before selecting it, so a plain read can write to the store. An update lays the changes over the
 * stored row, checks the combined record and then writes. A reset deletes the row and lets the
 * seeding put the defaults back.
 */
#include "core/config/config_crecer.hpp"

#include <SQLiteCpp/Database.h>

#include <array>
#include <span>

#include "core/plataforma/errores.hpp"
#include "core/plataforma/formato.hpp"
#include "core/plataforma/imprimir.hpp"

namespace core::config_crecer {

namespace {

using config_comun::entero_de;
using plataforma::fijo;
using plataforma::imprimir;
using plataforma::Valor;

using Campo = config_comun::Campo<ConfigCrecer>;

// The checks of these fields run in their own order (validar_configuracion).
const std::array<Campo, 7> CAMPOS{{
    config_comun::campo("dias_actividad", &ConfigCrecer::dias_actividad),
    config_comun::campo("max_comparables", &ConfigCrecer::max_comparables),
    config_comun::campo("min_comparables", &ConfigCrecer::min_comparables),
    config_comun::campo("penetracion_minima", &ConfigCrecer::penetracion_minima),
    config_comun::campo("ventana_valor_dias", &ConfigCrecer::ventana_valor_dias),
    config_comun::campo("percentil_valor", &ConfigCrecer::percentil_valor),
    config_comun::campo("referencia_similitud", &ConfigCrecer::referencia_similitud),
}};
// A view of CAMPOS, not a copy, so CAMPOS must stay above it. The order of the entries is also the
// order of the parameters in a_registro.
const std::span<const Campo> TABLA_CAMPOS(CAMPOS);
const char* const TABLA = "config_crecer";

// Throws on true: callers pass the condition that breaks the rule, not the one that must hold.
void fallar_si(bool falla, const char* mensaje) {
    if (falla) throw plataforma::ErrorValor(mensaje);
}

// Both ends count as inside. A NaN fails both comparisons and gives false, so the negated calls
// below refuse it.
bool entre(double v, double minimo, double maximo) { return minimo <= v && v <= maximo; }

Registro leer_registro(std::int64_t empresa_id) {
    // Must come before the select, so that a company seen for the first time already has its
    // default row.
    asegurar_config_empresa(empresa_id);
    auto con = config_comun::conectar_almacen();
    auto registro = config_comun::leer_fila_empresa(
        con, TABLA, "empresa_id, " + config_comun::lista_nombres(CAMPOS_CONFIGURABLES()) + ", fecha_actualizacion",
        empresa_id);
    if (!registro)
        throw plataforma::ErrorValor("No fue posible obtener la configuración CRECER de la empresa " +
                                     std::to_string(empresa_id) + ".");
    return *registro;
}

}  // namespace

const std::vector<std::string>& CAMPOS_CONFIGURABLES() {
    static const std::vector<std::string> nombres = config_comun::nombres(TABLA_CAMPOS);
    return nombres;
}

Registro a_registro(const ConfigCrecer& c) {
    // empresa_id, the seven parameters, then the date: nine pairs, in the same order as the select
    // list in leer_registro.
    Registro r{{"empresa_id", Valor{c.empresa_id}}};
    for (auto& par : config_comun::a_registro(TABLA_CAMPOS, c)) r.push_back(std::move(par));
    r.emplace_back("fecha_actualizacion", Valor{c.fecha_actualizacion});
    return r;
}

ConfigCrecer desde_registro(const Registro& r) {
    ConfigCrecer c;
    // empresa_id and fecha_actualizacion are not in the field table. Another column like them
    // needs its own line here, in a_registro and in the select list of leer_registro.
    c.empresa_id = entero_de(r, "empresa_id");
    config_comun::desde_registro(TABLA_CAMPOS, r, c);
    c.fecha_actualizacion = plataforma::texto_valor(config_comun::valor_de(r, "fecha_actualizacion"));
    return c;
}

void asegurar_tabla_config_crecer() {
    auto columnas = config_comun::columnas_sql(TABLA_CAMPOS, " NOT NULL");
    // The seeded row carries no date, so this default fills it in; SQLite gives CURRENT_TIMESTAMP
    // in UTC.
    columnas.emplace_back("fecha_actualizacion", "TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP");
    auto con = config_comun::conectar_almacen();
    con.exec(config_comun::sql_crear_tabla(TABLA, columnas));
}

void asegurar_config_empresa(std::int64_t empresa_id) {
    asegurar_tabla_config_crecer();
    auto con = config_comun::conectar_almacen();
    Registro fila{{"empresa_id", Valor{empresa_id}}};
    for (auto& par : config_comun::defectos(TABLA_CAMPOS)) fila.push_back(std::move(par));
    // Runs before each read, so it has to leave an existing row alone; otherwise a read would put
    // the defaults over the company's own values.
    config_comun::sembrar_fila(con, TABLA, fila);
}

// Returns the stored row without applying the rules of validar_configuracion;
// mostrar_configuracion does apply them.
ConfigCrecer obtener_config_crecer(std::int64_t empresa_id) { return desde_registro(leer_registro(empresa_id)); }

bool validar_configuracion(const Registro& configuracion) {
    // Every value is converted first, in table order; a conversion failure ends the check before any rule.
    ConfigCrecer c;
    config_comun::desde_registro(TABLA_CAMPOS, configuracion, c);

    fallar_si(c.dias_actividad <= 0, "dias_actividad debe ser mayor que 0.");
    fallar_si(c.ventana_valor_dias <= 0, "ventana_valor_dias debe ser mayor que 0.");
    fallar_si(c.min_comparables < 1, "min_comparables debe ser al menos 1.");
    fallar_si(c.max_comparables < 1, "max_comparables debe ser al menos 1.");
    // Equal limits pass: 5 and 5 is accepted, 6 and 5 is not.
    fallar_si(c.min_comparables > c.max_comparables, "min_comparables no puede ser mayor que max_comparables.");
    fallar_si(!entre(c.penetracion_minima, 0, 1), "penetracion_minima debe estar entre 0 y 1.");
    // Unlike the two fractions checked with entre, 0 is refused here while 1 is accepted.
    fallar_si(!(0 < c.percentil_valor && c.percentil_valor <= 1), "percentil_valor debe estar entre 0 y 1.");
    fallar_si(!entre(c.referencia_similitud, 0, 1), "referencia_similitud debe estar entre 0 y 1.");
    return true;
}

ConfigCrecer actualizar_config_crecer(std::int64_t empresa_id, const Cambios& cambios) {
    // With nothing to change, the row is not updated and fecha_actualizacion keeps its value.
    if (cambios.empty()) return obtener_config_crecer(empresa_id);

    // Names are checked before anything is read or built into SQL.
    const auto no_validos = config_comun::nombres_no_aceptados(cambios, CAMPOS_CONFIGURABLES());
    if (!no_validos.empty()) throw plataforma::ErrorValor("Campos de configuración no válidos: " + no_validos);

    // The check needs the merged row because one rule compares two fields: min_comparables = 12
    // alone, over a stored max_comparables of 10, is refused here before the write.
    validar_configuracion(config_comun::superponer(leer_registro(empresa_id), cambios));

    {
        // The block closes this connection before the read below opens its own.
        auto con = config_comun::conectar_almacen();
        config_comun::actualizar_fila(con, TABLA, empresa_id, cambios, "fecha_actualizacion = CURRENT_TIMESTAMP");
    }
    return obtener_config_crecer(empresa_id);
}

ConfigCrecer restablecer_config_crecer(std::int64_t empresa_id) {
    // A company may be reset before its first read, and the delete needs the table to exist.
    asegurar_tabla_config_crecer();
    {
        auto con = config_comun::conectar_almacen();
        config_comun::borrar_fila(con, TABLA, empresa_id);
    }
    asegurar_config_empresa(empresa_id);
    return obtener_config_crecer(empresa_id);
}

void mostrar_configuracion(std::int64_t empresa_id) {
    // Read once and used for both the check and the printout, so the values shown are the ones
    // that passed.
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
    // Fractions are printed as percentages: 0.3 shows as 30.0%, and a percentil_valor of 0.25 as
    // 25%.
    imprimir("Penetración mínima inicial: " + fijo(c.penetracion_minima * 100, 1) + "%");
    imprimir("Ventana para valor económico: " + std::to_string(c.ventana_valor_dias) + " días");
    imprimir("Percentil conservador de valor: " + fijo(c.percentil_valor * 100, 0) + "%");
    imprimir("Referencia diagnóstica similitud: " + fijo(c.referencia_similitud * 100, 1) + "%");
    imprimir("Nota: estos valores pertenecen exclusivamente a esta empresa.");
}

}  // namespace core::config_crecer

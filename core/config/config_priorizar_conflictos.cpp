/*
 * Describes, per company, an impact threshold and the rank of seven business classes, which
 * settles what action goes first when a client has several. The CAMPOS table feeds MODULO for
 * conversions, validar_config for the checks and mostrar_config for the labels. Storage is left to
 * config_versionada, which receives the table name, columns, defaults and callbacks through
 * definicion(). The ranks only make sense as a set, so they are validated together.
 */
#include "core/config/config_priorizar_conflictos.hpp"

#include <array>
#include <set>
#include <span>

#include "core/config/config_versionada.hpp"
#include "core/almacen/sqlite_context.hpp"
#include "core/plataforma/errores.hpp"
#include "core/plataforma/formato.hpp"
#include "core/plataforma/imprimir.hpp"

namespace core::config_priorizar_conflictos {

namespace {

using config_comun::entero_de;
using plataforma::fijo;
using config_comun::real_de;
using plataforma::imprimir;
using plataforma::Valor;

using Campo = config_comun::Campo<ConfigPriorizarConflictos>;
using config_comun::campo;

// The orders carry the business class they place as their report label; they
// are checked together in validar_config.
const std::array<Campo, 8> CAMPOS{{
    campo("umbral_factor_impacto_alto", &ConfigPriorizarConflictos::umbral_factor_impacto_alto,
          config_comun::entre(0, 1, false, " debe estar entre 0 y 1.")),
    campo("orden_perdida_inmediata", &ConfigPriorizarConflictos::orden_perdida_inmediata, {}, "PERDIDA INMEDIATA"),
    campo("orden_deterioro_alto_valor", &ConfigPriorizarConflictos::orden_deterioro_alto_valor, {},
          "DETERIORO ALTO VALOR"),
    campo("orden_compra_proxima", &ConfigPriorizarConflictos::orden_compra_proxima, {}, "COMPRA PROXIMA"),
    campo("orden_deterioro_rentabilidad", &ConfigPriorizarConflictos::orden_deterioro_rentabilidad, {},
          "DETERIORO RENTABILIDAD"),
    campo("orden_recuperar", &ConfigPriorizarConflictos::orden_recuperar, {}, "RECUPERAR CLIENTE"),
    campo("orden_cross_sell", &ConfigPriorizarConflictos::orden_cross_sell, {}, "CROSS-SELL"),
    campo("orden_otro", &ConfigPriorizarConflictos::orden_otro, {}, "OTRA SENAL"),
}};
const std::span<const Campo> TABLA_CAMPOS(CAMPOS);
// Depends on TABLA_CAMPOS and CAMPOS being initialised above it.
const config_versionada::Modulo<ConfigPriorizarConflictos> MODULO{TABLA_CAMPOS};

// Created once, on first use; the columns and defaults are taken from the field table at that
// moment and reused by later calls.
const config_versionada::Definicion& definicion() {
    static const config_versionada::Definicion d{
        "config_priorizar_conflictos",
        obtener_definiciones_columnas(),
        DEFAULTS(),
        VERSION_MODULO,
        "No se pudo obtener la configuración de conflictos de PRIORIZAR.",
        [](const Registro& r) { return validar_config(r); },
        [] { return conectar(); },
    };
    return d;
}

}  // namespace

const Registro& DEFAULTS() {
    static const Registro valores = MODULO.defaults();
    return valores;
}

Registro a_registro(const ConfigPriorizarConflictos& c) { return MODULO.a_registro(c); }

ConfigPriorizarConflictos desde_registro(const Registro& r) { return MODULO.desde_registro(r); }

std::filesystem::path obtener_ruta_bd() { return config_versionada::ruta_bd(); }

SQLite::Database conectar() { return config_versionada::conectar(); }

std::vector<std::pair<std::string, std::string>> obtener_definiciones_columnas() {
    return MODULO.definiciones_columnas();
}

void asegurar_tabla() { config_versionada::asegurar_tabla(definicion()); }

// The threshold is checked first, then that the ranks are positive, then that they differ; the
// first broken rule gives the message.
bool validar_config(const Registro& config) {
    config_comun::comprobar(TABLA_CAMPOS, config, config_comun::TipoSql::real);

    std::vector<std::int64_t> ordenes;
    // Ranks are picked by type, not by name. An integer field added to CAMPOS for another purpose
    // would fall under the positive and no-repeat rules as well.
    for (const auto& o : CAMPOS)
        if (o.tipo() == config_comun::TipoSql::entero) ordenes.push_back(entero_de(config, o.nombre));
    // Runs over the whole list before the search for repeats, so two ranks of 0 are reported as
    // not positive rather than as repeated.
    for (auto orden : ordenes)
        if (orden <= 0) throw plataforma::ErrorValor("Todos los órdenes de prioridad deben ser mayores que cero.");
    // A set drops repeats, so a smaller size means a shared rank: 1, 2, 2, 3, 4, 5, 6 leaves six
    // of seven. Gaps are allowed; 10, 20, 30 and so on pass.
    if (std::set<std::int64_t>(ordenes.begin(), ordenes.end()).size() != ordenes.size())
        throw plataforma::ErrorValor("Los órdenes de prioridad no pueden repetirse.");
    return true;
}

void crear_default_empresa(std::int64_t empresa_id) {
    config_versionada::crear_default_empresa(definicion(), empresa_id);
}

ConfigPriorizarConflictos obtener_config_priorizar_conflictos(std::int64_t empresa_id) {
    return desde_registro(config_versionada::obtener(definicion(), empresa_id));
}

// Ranks may not repeat, so swapping two classes needs both in the same cambios; giving one class
// the other's rank alone would leave a duplicate.
ConfigPriorizarConflictos actualizar_config_priorizar_conflictos(std::int64_t empresa_id, const Cambios& cambios) {
    return desde_registro(config_versionada::actualizar(definicion(), empresa_id, cambios));
}

ConfigPriorizarConflictos restablecer_config_priorizar_conflictos(std::int64_t empresa_id) {
    return desde_registro(config_versionada::restablecer(definicion(), empresa_id));
}

// Prints the struct it receives and neither reads the store nor validates.
void mostrar_config(const ConfigPriorizarConflictos& c) {
    const std::string banda(105, '=');
    imprimir(banda);
    imprimir("ORBEL COMERCIAL - CONFIGURACIÓN DE CONFLICTOS PRIORIZAR");
    imprimir(banda);
    imprimir("Versión: " + c.version_config);
    imprimir("Empresa: " + std::to_string(c.empresa_id));
    imprimir();
    imprimir("Umbral factor impacto alto: " + fijo(c.umbral_factor_impacto_alto, 2));
    // Fixed text about the default threshold; it stays the same when a company sets another value.
    imprimir("Interpretación default: top 25% dentro de su grupo económico comparable.");
    imprimir();
    imprimir("JERARQUÍA COMERCIAL");
    // The threshold has no label and is skipped, which matters because o.entero is read for each
    // labelled field: give labels to integer fields only. Lines follow table order, not rank, so
    // with orden_compra_proxima at 1 the line "1. COMPRA PROXIMA" still comes third.
    for (const auto& o : CAMPOS)
        if (o.etiqueta) imprimir(std::to_string(c.*(o.entero)) + ". " + o.etiqueta);
    imprimir();
    imprimir(
        "NOTA: la jerarquía no modifica el score; solo decide qué acción va primero cuando un cliente tiene "
        "varios motores.");
    imprimir(banda);
}

}  // namespace core::config_priorizar_conflictos

/*
 * Describes the PRIORIZAR weights and factors and hands their storage to config_versionada. CAMPOS
 * ties each column name to its struct member and range check, and MODULO uses that table to
 * convert between records and ConfigPriorizar. definicion() bundles the table name, columns,
 * defaults, version and two callbacks; the read, update and reset functions pass it on and convert
 * the record they get back. validar_config adds the rule that the table cannot express, that the
 * four weights sum to 100.
 */
#include "core/config/config_priorizar.hpp"

#include <array>
#include <cmath>
#include <span>

#include "core/config/config_versionada.hpp"
#include "core/almacen/sqlite_context.hpp"
#include "core/plataforma/errores.hpp"
#include "core/plataforma/formato.hpp"
#include "core/plataforma/imprimir.hpp"

namespace core::config_priorizar {

namespace {

using config_comun::entero_de;
using plataforma::fijo;
using config_comun::real_de;
using plataforma::imprimir;
using plataforma::Valor;

using Campo = config_comun::Campo<ConfigPriorizar>;

// Factors lie in [0, 1]; the weights are checked by their sum and each one
// must be 0 or more, so a negative weight never gives negative points.
const config_comun::Comprobacion FACTOR = config_comun::entre(0, 1, true, " debe estar entre 0 y 1.", true);
// No upper limit is needed here, since weights of 0 or more that sum to 100 cannot pass it.
// Weights of 50, 40, 20 and -10 do sum to 100, and this check is what refuses them.
const config_comun::Comprobacion PESO = {0.0, std::nullopt, true, true, " no puede ser negativo.", true};

// One token gives both the column name and the member, so the two cannot drift apart. Renaming a
// member therefore renames its column too.
#define W(n) config_comun::campo(#n, &ConfigPriorizar::n, PESO)
#define F(n) config_comun::campo(#n, &ConfigPriorizar::n, FACTOR)
const std::array<Campo, 26> CAMPOS{{
    W(peso_impacto),
    W(peso_confianza),
    W(peso_urgencia),
    W(peso_accionabilidad),
    config_comun::campo("impacto_min_muestra_grupo", &ConfigPriorizar::impacto_min_muestra_grupo,
                        config_comun::al_menos(2, " debe ser >= 2.")),
    F(impacto_sin_referencia),
    F(impacto_valor_cero),
    F(confianza_alta),
    F(confianza_media),
    F(confianza_baja),
    F(confianza_preliminar),
    F(confianza_sin_clasificar),
    F(urgencia_critico),
    F(urgencia_alto),
    F(urgencia_medio),
    F(urgencia_bajo),
    F(urgencia_hoy),
    F(urgencia_muy_proxima),
    F(urgencia_proxima),
    F(urgencia_preparar),
    F(urgencia_no_inmediata),
    F(urgencia_sin_clasificar),
    F(accionabilidad_producto_y_accion),
    F(accionabilidad_accion),
    F(accionabilidad_senal),
    F(accionabilidad_minima),
}};
#undef W
#undef F
const std::span<const Campo> TABLA_CAMPOS(CAMPOS);
// Built from TABLA_CAMPOS, which views CAMPOS; the three are initialised in the order written, so
// keep them in it.
const config_versionada::Modulo<ConfigPriorizar> MODULO{TABLA_CAMPOS};

// Built on the first call and shared afterwards. The callbacks let config_versionada reach this
// module's validation and connection.
const config_versionada::Definicion& definicion() {
    static const config_versionada::Definicion d{
        "config_priorizar",
        obtener_definiciones_columnas(),
        DEFAULTS(),
        VERSION_MODULO,
        "No se pudo obtener la configuración de PRIORIZAR.",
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

Registro a_registro(const ConfigPriorizar& c) { return MODULO.a_registro(c); }

ConfigPriorizar desde_registro(const Registro& r) { return MODULO.desde_registro(r); }

std::filesystem::path obtener_ruta_bd() { return config_versionada::ruta_bd(); }

SQLite::Database conectar() { return config_versionada::conectar(); }

std::vector<std::pair<std::string, std::string>> obtener_definiciones_columnas() {
    return MODULO.definiciones_columnas();
}

void asegurar_tabla() { config_versionada::asegurar_tabla(definicion()); }

// The sum is tested before the single ranges, so a record that breaks both rules reports the sum.
// Weights of 50, 30, 20 and 10 fail with a total of 110.0000.
bool validar_config(const Registro& config) {
    double total = 0;
    // Fractional weights added as doubles may miss 100 in the last digits, hence the small
    // tolerance: 33.3, 33.3, 33.3 and 0.1 pass, while a total of 99.99 is refused.
    for (const char* peso : {"peso_impacto", "peso_confianza", "peso_urgencia", "peso_accionabilidad"})
        total += real_de(config, peso);
    // Written so that a sum that is not a number is refused as well.
    if (!(std::fabs(total - 100.0) <= 0.000001))
        throw plataforma::ErrorValor("Los pesos de PRIORIZAR deben sumar 100. Actualmente suman " + fijo(total, 4) +
                                     ".");

    // Two passes by type: first the 25 real fields, then impacto_min_muestra_grupo, the one
    // integer. A field of another type would need its own pass.
    config_comun::comprobar(TABLA_CAMPOS, config, config_comun::TipoSql::real);
    config_comun::comprobar(TABLA_CAMPOS, config, config_comun::TipoSql::entero);
    return true;
}

void crear_default_empresa(std::int64_t empresa_id) {
    config_versionada::crear_default_empresa(definicion(), empresa_id);
}

ConfigPriorizar obtener_config_priorizar(std::int64_t empresa_id) {
    return desde_registro(config_versionada::obtener(definicion(), empresa_id));
}

// Moving weight takes at least two entries in the same cambios. From the defaults, raising
// peso_impacto to 50 alone makes the sum 110; lowering peso_confianza to 20 with it keeps 100.
ConfigPriorizar actualizar_config_priorizar(std::int64_t empresa_id, const Cambios& cambios) {
    return desde_registro(config_versionada::actualizar(definicion(), empresa_id, cambios));
}

ConfigPriorizar restablecer_config_priorizar(std::int64_t empresa_id) {
    return desde_registro(config_versionada::restablecer(definicion(), empresa_id));
}

// Prints the struct as given, without reading or validating it, so the total is worked out here
// and may differ from 100 for a struct filled by hand. The urgency and actionability factors,
// impacto_valor_cero and confianza_sin_clasificar are not shown.
void mostrar_config(const ConfigPriorizar& c) {
    const std::string banda(100, '=');
    const double total = c.peso_impacto + c.peso_confianza + c.peso_urgencia + c.peso_accionabilidad;
    imprimir(banda);
    imprimir("ORBEL COMERCIAL - CONFIGURACIÓN PRIORIZAR");
    imprimir(banda);
    imprimir("Versión: " + c.version_config);
    imprimir("Empresa: " + std::to_string(c.empresa_id));
    imprimir();
    imprimir("PESOS");
    imprimir("Impacto económico: " + fijo(c.peso_impacto, 1));
    imprimir("Confianza: " + fijo(c.peso_confianza, 1));
    imprimir("Urgencia: " + fijo(c.peso_urgencia, 1));
    imprimir("Accionabilidad: " + fijo(c.peso_accionabilidad, 1));
    imprimir("Total: " + fijo(total, 1));
    imprimir();
    imprimir("FACTORES DE CONFIANZA");
    imprimir("ALTA: " + fijo(c.confianza_alta, 2));
    imprimir("MEDIA: " + fijo(c.confianza_media, 2));
    imprimir("BAJA: " + fijo(c.confianza_baja, 2));
    imprimir("PRELIMINAR: " + fijo(c.confianza_preliminar, 2));
    imprimir();
    imprimir("IMPACTO");
    imprimir("Muestra mínima por grupo: " + std::to_string(c.impacto_min_muestra_grupo));
    imprimir("Factor sin referencia económica: " + fijo(c.impacto_sin_referencia, 2));
    imprimir();
    imprimir("NOTA: estos valores son configurables por empresa.");
    imprimir(banda);
}

}  // namespace core::config_priorizar

/*
 * Keeps the scoring parameters of each company as one row of a store and converts between that row
 * and a typed ConfigPriorizar. One table of field names and member pointers drives the conversions
 * both ways and the column list, so those three stay in the same order. Reading, updating and
 * resetting are handed to config_versionada together with a shared definition that carries the
 * columns, defaults, validator and connection opener. What comes back is a generic record, which
 * is turned into the struct before it reaches the caller.
 */
#include "core/config_priorizar.hpp"

#include <array>
#include <cmath>

#include "core/config_versionada.hpp"
#include "core/sqlite_context.hpp"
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

// Links a column name to the member that holds its value, so the conversions can loop instead of
// naming each field.
struct Campo {
    const char* nombre;
    // A null here makes both conversions use impacto_min_muestra_grupo directly, so a second
    // integer parameter could not simply be added with another null.
    double ConfigPriorizar::*real;  // null for the one integer parameter
};

#define P(n) Campo{#n, &ConfigPriorizar::n}
// Order matters: it sets the order of the columns and of the entries in every record built here.
const std::array<Campo, 26> CAMPOS{{
    P(peso_impacto), P(peso_confianza), P(peso_urgencia), P(peso_accionabilidad),
    Campo{"impacto_min_muestra_grupo", nullptr}, P(impacto_sin_referencia), P(impacto_valor_cero),
    P(confianza_alta), P(confianza_media), P(confianza_baja), P(confianza_preliminar), P(confianza_sin_clasificar),
    P(urgencia_critico), P(urgencia_alto), P(urgencia_medio), P(urgencia_bajo), P(urgencia_hoy),
    P(urgencia_muy_proxima), P(urgencia_proxima), P(urgencia_preparar), P(urgencia_no_inmediata),
    P(urgencia_sin_clasificar), P(accionabilidad_producto_y_accion), P(accionabilidad_accion),
    P(accionabilidad_senal), P(accionabilidad_minima),
}};
#undef P

// With a start position of 0, rfind can match only at the very beginning, so the rest of the text
// is not searched.
bool empieza(const std::string& texto, const char* prefijo) { return texto.rfind(prefijo, 0) == 0; }

// Built on the first call and then shared by all the store operations, so the defaults and column
// list are put together once per process.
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

// The defaults are the member initialisers of ConfigPriorizar, taken from a default-built object,
// so they are not repeated here.
const Registro& DEFAULTS() {
    static const Registro valores = [] {
        Registro r = a_registro(ConfigPriorizar{});
        // Cuts by position: 29 entries lose empresa_id and version_config in front and
        // fecha_actualizacion at the end, which leaves the 26 of CAMPOS. Adding another fixed
        // entry to a_registro means changing these offsets.
        return Registro(r.begin() + 2, r.end() - 1);
    }();
    return valores;
}

Registro a_registro(const ConfigPriorizar& c) {
    Registro r{{"empresa_id", Valor{c.empresa_id}}, {"version_config", Valor{c.version_config}}};
    for (const auto& campo : CAMPOS) {
        if (campo.real) r.emplace_back(campo.nombre, Valor{c.*(campo.real)});
        else r.emplace_back(campo.nombre, Valor{c.impacto_min_muestra_grupo});
    }
    r.emplace_back("fecha_actualizacion", Valor{c.fecha_actualizacion});
    return r;
}

// Asks for each value by name, so the order of the entries in the record does not matter here,
// unlike in a_registro.
ConfigPriorizar desde_registro(const Registro& r) {
    ConfigPriorizar c;
    c.empresa_id = entero_de(r, "empresa_id");
    c.version_config = plataforma::texto_valor(config_comun::valor_de(r, "version_config"));
    for (const auto& campo : CAMPOS) {
        if (campo.real) c.*(campo.real) = real_de(r, campo.nombre);
        else c.impacto_min_muestra_grupo = entero_de(r, campo.nombre);
    }
    c.fecha_actualizacion = plataforma::texto_valor(config_comun::valor_de(r, "fecha_actualizacion"));
    return c;
}

std::filesystem::path obtener_ruta_bd() { return config_comun::ruta_base_comercial(); }

SQLite::Database conectar() {
    // The data folder is the store's: it is not created here.
    return sqlite_context::abrir_lectura_escritura(
        obtener_ruta_bd(),
        {.crear = true, .claves_foraneas = false, .wal = false, .espera_ms = config_comun::ESPERA_BLOQUEO_MS});
}

// Lists the columns in the same order as a_registro. As empresa_id is the primary key, a company
// can have one row at most.
std::vector<std::pair<std::string, std::string>> obtener_definiciones_columnas() {
    std::vector<std::pair<std::string, std::string>> r{{"empresa_id", "INTEGER PRIMARY KEY"},
                                                       {"version_config", "TEXT NOT NULL"}};
    for (const auto& campo : CAMPOS) r.emplace_back(campo.nombre, campo.real ? "REAL NOT NULL" : "INTEGER NOT NULL");
    r.emplace_back("fecha_actualizacion", "TEXT NOT NULL");
    return r;
}

void asegurar_tabla() { config_versionada::asegurar_tabla(definicion()); }

// Reports a refusal by throwing ErrorValor and never returns false. The weights are checked first,
// so a record with several bad values reports the sum.
bool validar_config(const Registro& config) {
    double total = 0;
    // The sum is compared with a small tolerance because decimal weights may not add up to exactly
    // 100 in floating point: 99.9999999 passes, 99.99 is refused.
    for (const char* peso : {"peso_impacto", "peso_confianza", "peso_urgencia", "peso_accionabilidad"})
        total += real_de(config, peso);
    // Written so that a sum that is not a number is refused as well.
    if (!(std::fabs(total - 100.0) <= 0.000001))
        throw plataforma::ErrorValor("Los pesos de PRIORIZAR deben sumar 100. Actualmente suman " + fijo(total, 4) + ".");

    // Walks the default names rather than the record's own, so every expected factor is looked up.
    // 21 of the 26 are factors; the four weights and the sample minimum are skipped.
    for (const auto& [clave, defecto] : DEFAULTS()) {
        const bool es_factor = empieza(clave, "confianza_") || empieza(clave, "urgencia_") ||
                               empieza(clave, "accionabilidad_") || clave == "impacto_sin_referencia" ||
                               clave == "impacto_valor_cero";
        if (!es_factor) continue;
        const double valor = real_de(config, clave);
        // Both ends are accepted, and the negated form also refuses a value that is not a number.
        if (!(0.0 <= valor && valor <= 1.0))
            throw plataforma::ErrorValor(clave + " debe estar entre 0 y 1. Valor recibido: " +
                                         plataforma::texto_real(valor));
    }

    if (entero_de(config, "impacto_min_muestra_grupo") < 2)
        throw plataforma::ErrorValor("impacto_min_muestra_grupo debe ser >= 2.");
    return true;
}

void crear_default_empresa(std::int64_t empresa_id) { config_versionada::crear_default_empresa(definicion(), empresa_id); }

ConfigPriorizar obtener_config_priorizar(std::int64_t empresa_id) {
    return desde_registro(config_versionada::obtener(definicion(), empresa_id));
}

// The struct returned is built from the record that config_versionada hands back, not from the
// changes passed in.
ConfigPriorizar actualizar_config_priorizar(std::int64_t empresa_id, const Cambios& cambios) {
    return desde_registro(config_versionada::actualizar(definicion(), empresa_id, cambios));
}

ConfigPriorizar restablecer_config_priorizar(std::int64_t empresa_id) {
    return desde_registro(config_versionada::restablecer(definicion(), empresa_id));
}

// Prints a selection: the urgency and actionability factors, confianza_sin_clasificar and
// impacto_valor_cero are left out.
void mostrar_config(const ConfigPriorizar& c) {
    const std::string banda(100, '=');
    // Added up from the struct as given. Nothing is validated here, so a struct filled by hand can
    // show a total other than 100.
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

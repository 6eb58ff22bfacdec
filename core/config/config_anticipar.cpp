/*
 * Reads, validates, changes, resets and prints one company's row of thresholds in the
 * config_anticipar table. CAMPOS is the single source: column names, types, positivity checks,
 * record order and report lines derive from it through the config_comun templates. A read first
 * makes sure that the table, its columns and the row exist, then loads the row as a Registro,
 * validates it and converts it to the struct. An update lays the changes over that record and
 * validates the result before writing. The database steps open separate connections, so a read or
 * an update is not one transaction.
 */
#include "core/config/config_anticipar.hpp"

#include <SQLiteCpp/Statement.h>
#include "core/almacen/sqlite_context.hpp"

#include <array>
#include <optional>
#include <span>

#include "core/plataforma/errores.hpp"
#include "core/plataforma/formato.hpp"
#include "core/plataforma/imprimir.hpp"

namespace core::config_anticipar {

namespace {

using config_comun::entero_de;
using plataforma::fijo;
using config_comun::real_de;
using plataforma::imprimir;
using plataforma::Valor;

// How a value is shown in the console report.
enum Forma { entero, dias, regularidad, ciclo };

using Campo = config_comun::Campo<ConfigAnticipar>;
// A strict bound: 0 fails and 1 passes. It stands before CAMPOS because namespace-scope objects in
// one file are initialised in order of definition, and the table copies it.
const config_comun::Comprobacion POSITIVO = config_comun::mayor_que(0, " debe ser mayor que 0.");

// The member name doubles as the column name, and the member's type picks the integer or real
// overload of campo. Renaming a member makes existing tables gain a new column holding the
// default, while the stored value stays under the old name.
#define P(n, etiqueta, forma) config_comun::campo(#n, &ConfigAnticipar::n, POSITIVO, etiqueta, forma)

// mostrar_configuracion picks its sections by index, so inserting or moving a row means adjusting
// those ranges. With fewer than 22 rows the array would be filled up with entries whose name is
// null.
const std::array<Campo, 22> CAMPOS{{
    P(dias_ventana_reciente, "Ventana reciente:", Forma::dias),
    P(dias_ventana_ampliada, "Ventana ampliada:", Forma::dias),
    P(min_dias_ventana, "Mínimo días para usar ventana reciente:", Forma::entero),
    P(min_dias_compra_cliente, "Mínimo días de compra:", Forma::entero),
    P(regularidad_max_cliente, "Regularidad máxima MAD/ciclo:", Forma::regularidad),
    P(regularidad_muy_alta, "Muy regular hasta:", Forma::regularidad),
    P(agenda_dias_principal, "Agenda principal:", Forma::dias),
    P(agenda_dias_ampliada, "Agenda ampliada:", Forma::dias),
    P(cliente_conf_alta_min_dias_compra, "ALTA - mínimo días de compra:", Forma::entero),
    P(cliente_conf_alta_ciclo_max_dias, "ALTA - ciclo máximo:", Forma::ciclo),
    P(cliente_conf_media_min_dias_compra, "MEDIA - mínimo días de compra:", Forma::entero),
    P(cliente_conf_media_ciclo_max_dias, "MEDIA - ciclo máximo:", Forma::ciclo),
    P(cliente_conf_media_ciclo_corto_max_dias, "MEDIA - ciclo corto especial máximo:", Forma::ciclo),
    P(min_dias_compra_sku, "Mínimo días de compra SKU:", Forma::entero),
    P(regularidad_max_sku, "Regularidad máxima SKU:", Forma::regularidad),
    P(sku_conf_alta_min_dias_compra, "ALTA - mínimo días de compra SKU:", Forma::entero),
    P(sku_conf_alta_ciclo_max_dias, "ALTA - ciclo máximo:", Forma::ciclo),
    P(sku_conf_media_min_dias_compra, "MEDIA - mínimo días de compra SKU:", Forma::entero),
    P(sku_conf_media_ciclo_max_dias, "MEDIA - ciclo máximo principal:", Forma::ciclo),
    P(sku_conf_media_historial_alto_min_dias_compra, "MEDIA - historial alto mínimo:", Forma::entero),
    P(sku_conf_media_ciclo_medio_max_dias, "MEDIA - ciclo medio máximo:", Forma::ciclo),
    P(sku_conf_media_ciclo_corto_max_dias, "MEDIA - ciclo corto especial máximo:", Forma::ciclo),
}};

#undef P

// The config_comun templates deduce the struct type from a span, which a std::array argument would
// not allow.
const std::span<const Campo> TABLA_CAMPOS(CAMPOS);
const char* const TABLA = "config_anticipar";

// The company's row as stored, validated.
Registro leer_registro(std::int64_t empresa_id) {
    asegurar_config_empresa(empresa_id);
    std::optional<Registro> registro;
    {
        auto con = conectar();
        // Columns are named one by one, so the record follows CAMPOS even where an upgraded table
        // holds them in another order.
        registro = config_comun::leer_fila_empresa(
            con, TABLA, config_comun::lista_nombres(config_comun::nombres(TABLA_CAMPOS)), empresa_id);
    }
    // Seeding and reading use separate connections, so the row can be gone by now if another one
    // deleted it in between.
    if (!registro) throw plataforma::ErrorValor("No se pudo obtener la configuración de ANTICIPAR.");
    validar_configuracion(*registro);
    return *registro;
}

std::vector<std::string> nombres_de_tipo(config_comun::TipoSql tipo) {
    std::vector<std::string> r;
    for (const auto& c : CAMPOS)
        if (c.tipo() == tipo) r.emplace_back(c.nombre);
    return r;
}

void fallar_si(bool falla, const std::string& mensaje) {
    if (falla) throw plataforma::ErrorValor(mensaje);
}

}  // namespace

const Registro& DEFAULTS() {
    // Built on the first call from a default-constructed ConfigAnticipar. A changed member
    // initialiser therefore changes later seed rows, while rows already stored keep their values.
    static const Registro valores = config_comun::defectos(TABLA_CAMPOS);
    return valores;
}

const std::vector<std::pair<std::string, std::string>>& tipos() {
    static const auto lista = config_comun::columnas_sql(TABLA_CAMPOS, "");
    return lista;
}

const std::vector<std::string>& enteros_positivos() {
    static const auto lista = nombres_de_tipo(config_comun::TipoSql::entero);
    return lista;
}

const std::vector<std::string>& reales_positivos() {
    static const auto lista = nombres_de_tipo(config_comun::TipoSql::real);
    return lista;
}

Registro a_registro(const ConfigAnticipar& config) { return config_comun::a_registro(TABLA_CAMPOS, config); }

ConfigAnticipar desde_registro(const Registro& registro) {
    // Each of the 22 keys must be in the record, or valor_de throws; keys outside the table are
    // ignored.
    ConfigAnticipar config;
    config_comun::desde_registro(TABLA_CAMPOS, registro, config);
    return config;
}

std::filesystem::path obtener_ruta_base_datos() { return config_comun::ruta_base_comercial(); }

SQLite::Database conectar() {
    const auto ruta = obtener_ruta_base_datos();
    // SQLite creates a missing file but not a missing folder. A folder that already exists is no
    // error here.
    std::filesystem::create_directories(ruta.parent_path());
    return sqlite_context::abrir_lectura_escritura(
        ruta, {.crear = true, .claves_foraneas = false, .wal = false, .espera_ms = config_comun::ESPERA_BLOQUEO_MS});
}

void asegurar_tabla_config_anticipar() {
    auto con = conectar();
    // NOT NULL needs no default here because the seed row supplies a value for each column. An
    // existing table is left as it is, whatever columns it has.
    con.exec(config_comun::sql_crear_tabla(TABLA, config_comun::columnas_sql(TABLA_CAMPOS, " NOT NULL")));
}

void asegurar_columnas_config_anticipar() {
    asegurar_tabla_config_anticipar();
    auto con = conectar();
    // A column added to an older table takes the parameter's default.
    config_comun::agregar_columnas_faltantes(con, TABLA, config_comun::columnas_sql(TABLA_CAMPOS, "", true));
}

bool validar_configuracion(const Registro& config) {
    // Integers go before reals, so a bad integer field is reported even if a bad real one stands
    // above it in the table. Both passes also prove that the keys exist and convert before the
    // cross-field rules use them.
    config_comun::comprobar(TABLA_CAMPOS, config, config_comun::TipoSql::entero);
    config_comun::comprobar(TABLA_CAMPOS, config, config_comun::TipoSql::real);

    auto e = [&](const char* clave) { return entero_de(config, clave); };
    auto r = [&](const char* clave) { return real_de(config, clave); };
    // The comparisons in these rules are strict, so equal values pass. With the defaults, 730 <
    // 365 is false and the rule holds; raising only the recent window to 800 gives 730 < 800 and
    // throws.
    fallar_si(e("dias_ventana_ampliada") < e("dias_ventana_reciente"),
              "dias_ventana_ampliada no puede ser menor que dias_ventana_reciente.");
    fallar_si(e("agenda_dias_ampliada") < e("agenda_dias_principal"),
              "agenda_dias_ampliada no puede ser menor que agenda_dias_principal.");
    fallar_si(r("regularidad_muy_alta") > r("regularidad_max_cliente"),
              "regularidad_muy_alta no puede ser mayor que regularidad_max_cliente.");
    fallar_si(e("cliente_conf_alta_min_dias_compra") < e("cliente_conf_media_min_dias_compra"),
              "El mínimo histórico Cliente ALTA no puede ser menor que MEDIA.");
    fallar_si(r("cliente_conf_alta_ciclo_max_dias") > r("cliente_conf_media_ciclo_max_dias"),
              "El ciclo máximo Cliente ALTA no puede ser mayor que MEDIA.");
    fallar_si(r("cliente_conf_media_ciclo_corto_max_dias") > r("cliente_conf_media_ciclo_max_dias"),
              "El ciclo corto Cliente MEDIA no puede superar su ciclo máximo.");
    fallar_si(e("sku_conf_alta_min_dias_compra") < e("sku_conf_media_min_dias_compra"),
              "El mínimo histórico SKU ALTA no puede ser menor que MEDIA.");
    fallar_si(e("sku_conf_media_historial_alto_min_dias_compra") < e("sku_conf_media_min_dias_compra"),
              "El historial alto SKU MEDIA no puede ser menor que el mínimo MEDIA.");
    // This rule and the next two order the SKU cycles: ALTA and the short MEDIA cycle stay within
    // the main MEDIA one, which stays within the middle one. The defaults give 14 and 7, then 14,
    // then 30.
    fallar_si(r("sku_conf_alta_ciclo_max_dias") > r("sku_conf_media_ciclo_max_dias"),
              "El ciclo máximo SKU ALTA no puede ser mayor que el ciclo MEDIA principal.");
    fallar_si(r("sku_conf_media_ciclo_max_dias") > r("sku_conf_media_ciclo_medio_max_dias"),
              "El ciclo MEDIA principal SKU no puede superar el ciclo medio ampliado.");
    fallar_si(r("sku_conf_media_ciclo_corto_max_dias") > r("sku_conf_media_ciclo_max_dias"),
              "El ciclo corto SKU MEDIA no puede superar el ciclo MEDIA principal.");
    return true;
}

void asegurar_config_empresa(std::int64_t empresa_id) {
    asegurar_columnas_config_anticipar();
    auto con = conectar();
    // A concurrent first read may insert the row between the check and the
    // insert: the insert then leaves that row in place.
    if (config_comun::existe_fila(con, TABLA, empresa_id)) return;
    Registro fila{{"empresa_id", Valor{empresa_id}}};
    for (const auto& par : DEFAULTS()) fila.push_back(par);
    config_comun::sembrar_fila(con, TABLA, fila);
}

// Validation used the same conversions that desde_registro applies, so the struct holds the very
// numbers that passed.
ConfigAnticipar obtener_config_anticipar(std::int64_t empresa_id) { return desde_registro(leer_registro(empresa_id)); }

ConfigAnticipar actualizar_config_anticipar(std::int64_t empresa_id, const Cambios& cambios) {
    // Without this exit an empty list would build an UPDATE with nothing after SET, which SQLite
    // rejects.
    if (cambios.empty()) return obtener_config_anticipar(empresa_id);

    // Names are checked before anything is read, seeded or built into SQL.
    const auto desconocidos = config_comun::nombres_no_aceptados(cambios, config_comun::nombres(TABLA_CAMPOS));
    if (!desconocidos.empty()) throw plataforma::ErrorValor("Campos desconocidos: " + desconocidos);

    const Registro actual = leer_registro(empresa_id);
    // Some rules compare two fields, so a change is judged together with the stored values it
    // leaves alone. Raising only agenda_dias_principal to 20 against a stored 14 fails here,
    // before the row is touched.
    validar_configuracion(config_comun::superponer(actual, cambios));

    {
        auto con = conectar();
        config_comun::actualizar_fila(con, TABLA, empresa_id, cambios);
    }
    return obtener_config_anticipar(empresa_id);
}

ConfigAnticipar restablecer_config_anticipar(std::int64_t empresa_id) {
    // The DELETE needs the table but only its empresa_id column, so missing parameter columns can
    // wait for the seeding step.
    asegurar_tabla_config_anticipar();
    {
        auto con = conectar();
        // The row must go first: asegurar_config_empresa returns early when it finds one, and the
        // old values would stay.
        config_comun::borrar_fila(con, TABLA, empresa_id);
    }
    asegurar_config_empresa(empresa_id);
    return obtener_config_anticipar(empresa_id);
}

void mostrar_configuracion(std::int64_t empresa_id) {
    // This read seeds a missing row, so even a report can write to the database.
    const ConfigAnticipar config = obtener_config_anticipar(empresa_id);
    const std::string banda(105, '=');
    const std::string regla(75, '-');

    auto linea = [&](const Campo& c) {
        std::string valor;
        // The form also selects the member pointer: entero and dias read the integer one,
        // regularidad and ciclo the real one. A table row whose form does not fit its member's
        // type would go through a null member pointer.
        switch (static_cast<Forma>(c.forma)) {
            case Forma::entero: valor = std::to_string(config.*(c.entero)); break;
            case Forma::dias: valor = std::to_string(config.*(c.entero)) + " días"; break;
            case Forma::regularidad: valor = fijo(config.*(c.real), 2); break;
            case Forma::ciclo: valor = fijo(config.*(c.real), 1) + " días"; break;
        }
        imprimir(std::string(c.etiqueta) + " " + valor);
    };
    // Sections as runs of consecutive parameters: title, first index, count.
    struct Seccion {
        const char* titulo;
        std::size_t desde, cuantos;
    };
    // Each start is the previous start plus its count, and 15 + 7 = 22 reaches the end of CAMPOS.
    // A parameter added at the end stays unprinted until a range is widened.
    const Seccion secciones[] = {
        {"VENTANAS DE CICLO", 0, 3},
        {"PRÓXIMA COMPRA CLIENTE", 3, 3},
        {"AGENDA", 6, 2},
        {"CONFIANZA PRÓXIMA COMPRA CLIENTE", 8, 5},
        {"PRÓXIMA RECOMPRA CLIENTE + SKU", 13, 2},
        {"CONFIANZA PRÓXIMA RECOMPRA CLIENTE + SKU", 15, 7},
    };

    imprimir(banda);
    imprimir("ORBEL COMERCIAL - CONFIGURACIÓN ANTICIPAR");
    imprimir(banda);
    imprimir(std::string("Versión: ") + VERSION_MODULO);
    imprimir("Empresa: " + std::to_string(empresa_id));
    for (const auto& s : secciones) {
        imprimir();
        imprimir(s.titulo);
        imprimir(regla);
        for (std::size_t i = s.desde; i < s.desde + s.cuantos; ++i) linea(CAMPOS[i]);
    }
    imprimir();
    imprimir("NOTA:");
    imprimir("Los parámetros son defaults Orbel configurables por empresa.");
    imprimir("La confianza describe calidad de evidencia y precisión histórica relativa; no es una probabilidad.");
    imprimir(banda);
}

}  // namespace core::config_anticipar

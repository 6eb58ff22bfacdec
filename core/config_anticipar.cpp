/*
 * Keeps one row of ANTICIPAR parameters per company in SQLite, and reads, checks, changes, resets
 * and prints it. One field table drives the columns, the defaults, the conversion between struct
 * and record, and the report. A read creates the table, adds missing columns, seeds the company's
 * row, selects it, validates it and only then converts it to a struct. An update checks the stored
 * row overlaid with the changes before it writes the named columns. The steps open their own short
 * connections and share no mutable state, so each ensures what it needs.
 */
#include "core/config_anticipar.hpp"

#include <SQLiteCpp/Statement.h>
#include "core/sqlite_context.hpp"

#include <array>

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
enum class Forma { entero, dias, regularidad, ciclo };

// The member pointer that is set also picks the SQL type and the conversion: entero gives INTEGER,
// real gives REAL. The forma must agree with it, because the report reads entero and dias through
// the integer pointer and regularidad and ciclo through the real one; a mismatch would go through
// a null member pointer.
struct Campo {
    const char* nombre;
    std::int64_t ConfigAnticipar::*entero;  // one of the two is set
    double ConfigAnticipar::*real;
    const char* etiqueta;
    Forma forma;
};

// The member's own name becomes the column name and the record key, so the three cannot drift
// apart. Renaming a member therefore renames the column: an existing table gains a new column with
// the default, and the stored value stays under the old name.
#define ENTERO(n, etiqueta, forma) Campo{#n, &ConfigAnticipar::n, nullptr, etiqueta, forma}
#define REAL(n, etiqueta, forma) Campo{#n, nullptr, &ConfigAnticipar::n, etiqueta, forma}

// The order is shared by the column list, the default record and the report's sections, which
// address entries by index. A new entry needs a larger array size and an adjusted section. A size
// above the number of entries would still compile and leave an entry with a null name.
const std::array<Campo, 22> CAMPOS{{
    ENTERO(dias_ventana_reciente, "Ventana reciente:", Forma::dias),
    ENTERO(dias_ventana_ampliada, "Ventana ampliada:", Forma::dias),
    ENTERO(min_dias_ventana, "Mínimo días para usar ventana reciente:", Forma::entero),
    ENTERO(min_dias_compra_cliente, "Mínimo días de compra:", Forma::entero),
    REAL(regularidad_max_cliente, "Regularidad máxima MAD/ciclo:", Forma::regularidad),
    REAL(regularidad_muy_alta, "Muy regular hasta:", Forma::regularidad),
    ENTERO(agenda_dias_principal, "Agenda principal:", Forma::dias),
    ENTERO(agenda_dias_ampliada, "Agenda ampliada:", Forma::dias),
    ENTERO(cliente_conf_alta_min_dias_compra, "ALTA - mínimo días de compra:", Forma::entero),
    REAL(cliente_conf_alta_ciclo_max_dias, "ALTA - ciclo máximo:", Forma::ciclo),
    ENTERO(cliente_conf_media_min_dias_compra, "MEDIA - mínimo días de compra:", Forma::entero),
    REAL(cliente_conf_media_ciclo_max_dias, "MEDIA - ciclo máximo:", Forma::ciclo),
    REAL(cliente_conf_media_ciclo_corto_max_dias, "MEDIA - ciclo corto especial máximo:", Forma::ciclo),
    ENTERO(min_dias_compra_sku, "Mínimo días de compra SKU:", Forma::entero),
    REAL(regularidad_max_sku, "Regularidad máxima SKU:", Forma::regularidad),
    ENTERO(sku_conf_alta_min_dias_compra, "ALTA - mínimo días de compra SKU:", Forma::entero),
    REAL(sku_conf_alta_ciclo_max_dias, "ALTA - ciclo máximo:", Forma::ciclo),
    ENTERO(sku_conf_media_min_dias_compra, "MEDIA - mínimo días de compra SKU:", Forma::entero),
    REAL(sku_conf_media_ciclo_max_dias, "MEDIA - ciclo máximo principal:", Forma::ciclo),
    ENTERO(sku_conf_media_historial_alto_min_dias_compra, "MEDIA - historial alto mínimo:", Forma::entero),
    REAL(sku_conf_media_ciclo_medio_max_dias, "MEDIA - ciclo medio máximo:", Forma::ciclo),
    REAL(sku_conf_media_ciclo_corto_max_dias, "MEDIA - ciclo corto especial máximo:", Forma::ciclo),
}};

#undef ENTERO
#undef REAL

// The SQL texts below spell this table name out themselves, so a rename has to change them as
// well.
const char* const TABLA = "config_anticipar";

// These are the names an update may change. The company key is not among them, so an update cannot
// move a row to another company.
std::vector<std::string> nombres_parametros() {
    std::vector<std::string> r;
    for (const auto& c : CAMPOS) r.emplace_back(c.nombre);
    return r;
}

// Joins the names in table order. The seeding INSERT relies on this being the same order as
// DEFAULTS, since its values are bound by position.
std::string lista_columnas() {
    std::string r;
    for (const auto& c : CAMPOS) {
        if (!r.empty()) r += ", ";
        r += c.nombre;
    }
    return r;
}

// The company's row as stored, validated.
Registro leer_registro(std::int64_t empresa_id) {
    // Seeding comes first, so a company that was never configured reads the defaults instead of
    // failing.
    asegurar_config_empresa(empresa_id);
    Registro registro;
    {
        // The block closes the statement and the connection before the checks run.
        auto con = conectar();
        SQLite::Statement consulta(con, "SELECT " + lista_columnas() + " FROM config_anticipar WHERE empresa_id = ?");
        consulta.bind(1, empresa_id);
        // Still possible after the seeding, for example when another connection deletes the row in
        // between.
        if (!consulta.executeStep())
            throw plataforma::ErrorValor("No se pudo obtener la configuración de ANTICIPAR.");
        registro = config_comun::leer_fila(consulta);
    }
    // A stored row that breaks a rule is refused here, so it reaches neither callers nor an update
    // built on it. A reset does not read the old row and can replace such a one.
    validar_configuracion(registro);
    return registro;
}

void fallar_si(bool falla, const std::string& mensaje) {
    if (falla) throw plataforma::ErrorValor(mensaje);
}

}  // namespace

// The member initialisers of ConfigAnticipar are the one source of the defaults; the record is
// built from them once, on first use.
const Registro& DEFAULTS() {
    static const Registro valores = a_registro(ConfigAnticipar{});
    return valores;
}

const std::vector<std::pair<std::string, std::string>>& tipos() {
    static const auto lista = [] {
        std::vector<std::pair<std::string, std::string>> r;
        for (const auto& c : CAMPOS) r.emplace_back(c.nombre, c.entero ? "INTEGER" : "REAL");
        return r;
    }();
    return lista;
}

// Derived from the field table, so a new integer parameter falls under the greater-than-zero check
// without further code.
const std::vector<std::string>& enteros_positivos() {
    static const auto lista = [] {
        std::vector<std::string> r;
        for (const auto& c : CAMPOS)
            if (c.entero) r.emplace_back(c.nombre);
        return r;
    }();
    return lista;
}

const std::vector<std::string>& reales_positivos() {
    static const auto lista = [] {
        std::vector<std::string> r;
        for (const auto& c : CAMPOS)
            if (c.real) r.emplace_back(c.nombre);
        return r;
    }();
    return lista;
}

Registro a_registro(const ConfigAnticipar& config) {
    Registro r;
    r.reserve(CAMPOS.size());
    for (const auto& c : CAMPOS) {
        if (c.entero) r.emplace_back(c.nombre, Valor{config.*(c.entero)});
        else r.emplace_back(c.nombre, Valor{config.*(c.real)});
    }
    return r;
}

// Values are looked up by name, so the record's order and extra entries do not matter. A missing
// name throws ErrorClave; ranges are not checked here.
ConfigAnticipar desde_registro(const Registro& registro) {
    ConfigAnticipar config;
    for (const auto& c : CAMPOS) {
        if (c.entero) config.*(c.entero) = entero_de(registro, c.nombre);
        else config.*(c.real) = real_de(registro, c.nombre);
    }
    return config;
}

std::filesystem::path obtener_ruta_base_datos() { return config_comun::ruta_base_comercial(); }

SQLite::Database conectar() {
    const auto ruta = obtener_ruta_base_datos();
    // SQLite can create a missing database file but not its folder.
    std::filesystem::create_directories(ruta.parent_path());
    return sqlite_context::abrir_lectura_escritura(
        ruta, {.crear = true, .claves_foraneas = false, .wal = false, .espera_ms = config_comun::ESPERA_BLOQUEO_MS});
}

// A new table gets every column with NOT NULL. An existing table is left as it is, whatever its
// columns, which is why the column step follows.
void asegurar_tabla_config_anticipar() {
    std::string sql = "CREATE TABLE IF NOT EXISTS config_anticipar (empresa_id INTEGER PRIMARY KEY";
    for (const auto& c : CAMPOS) sql += std::string(", ") + c.nombre + (c.entero ? " INTEGER" : " REAL") + " NOT NULL";
    sql += ")";
    auto con = conectar();
    con.exec(sql);
}

void asegurar_columnas_config_anticipar() {
    asegurar_tabla_config_anticipar();
    auto con = conectar();
    // Read once before the loop; each field name appears once in the table, so the set need not be
    // refreshed after an addition.
    const auto presentes = config_comun::columnas_presentes(con, TABLA);
    // Each column takes effect on its own: an interrupted upgrade keeps the
    // columns added so far and the next call adds the rest.
    for (const auto& c : CAMPOS) {
        if (presentes.count(c.nombre)) continue;
        // The default is written into the SQL as text because ALTER TABLE takes no bound values
        // there. Existing rows then read it in the new column; without it they would read NULL,
        // which the number conversion refuses.
        const std::string defecto = c.entero ? std::to_string(ConfigAnticipar{}.*(c.entero))
                                             : plataforma::texto_real(ConfigAnticipar{}.*(c.real));
        con.exec(std::string("ALTER TABLE config_anticipar ADD COLUMN ") + c.nombre + (c.entero ? " INTEGER" : " REAL") +
                 " DEFAULT " + defecto);
    }
}

// Returns true or throws, never false. The checks stop at the first failure, so the caller sees
// one message even when several rules are broken. Names that are not parameters are ignored.
bool validar_configuracion(const Registro& config) {
    for (const auto& clave : enteros_positivos())
        fallar_si(entero_de(config, clave) <= 0, clave + " debe ser mayor que 0.");
    // Written as a negated comparison so that NaN, for which every comparison is false, is refused
    // too.
    for (const auto& clave : reales_positivos())
        fallar_si(!(real_de(config, clave) > 0), clave + " debe ser mayor que 0.");

    auto e = [&](const char* clave) { return entero_de(config, clave); };
    auto r = [&](const char* clave) { return real_de(config, clave); };
    // Equal windows pass: 90 and 90 are accepted, while a recent window of 90 with an extended one
    // of 60 throws.
    fallar_si(e("dias_ventana_ampliada") < e("dias_ventana_reciente"),
              "dias_ventana_ampliada no puede ser menor que dias_ventana_reciente.");
    fallar_si(e("agenda_dias_ampliada") < e("agenda_dias_principal"),
              "agenda_dias_ampliada no puede ser menor que agenda_dias_principal.");
    fallar_si(r("regularidad_muy_alta") > r("regularidad_max_cliente"),
              "regularidad_muy_alta no puede ser mayor que regularidad_max_cliente.");
    // ALTA must ask for at least as much history as MEDIA: with MEDIA at 4, an ALTA of 3 throws
    // and 4 passes.
    fallar_si(e("cliente_conf_alta_min_dias_compra") < e("cliente_conf_media_min_dias_compra"),
              "El mínimo histórico Cliente ALTA no puede ser menor que MEDIA.");
    // For cycles the direction turns round, because a shorter limit is the stricter one: ALTA 60
    // with MEDIA 45 throws.
    fallar_si(r("cliente_conf_alta_ciclo_max_dias") > r("cliente_conf_media_ciclo_max_dias"),
              "El ciclo máximo Cliente ALTA no puede ser mayor que MEDIA.");
    fallar_si(r("cliente_conf_media_ciclo_corto_max_dias") > r("cliente_conf_media_ciclo_max_dias"),
              "El ciclo corto Cliente MEDIA no puede superar su ciclo máximo.");
    fallar_si(e("sku_conf_alta_min_dias_compra") < e("sku_conf_media_min_dias_compra"),
              "El mínimo histórico SKU ALTA no puede ser menor que MEDIA.");
    fallar_si(e("sku_conf_media_historial_alto_min_dias_compra") < e("sku_conf_media_min_dias_compra"),
              "El historial alto SKU MEDIA no puede ser menor que el mínimo MEDIA.");
    fallar_si(r("sku_conf_alta_ciclo_max_dias") > r("sku_conf_media_ciclo_max_dias"),
              "El ciclo máximo SKU ALTA no puede ser mayor que el ciclo MEDIA principal.");
    // Together with the neighbouring rules this orders the SKU limits: ALTA and the short cycle up
    // to the main MEDIA limit, and that up to the middle one. Limits of 30, 45 and 60 pass;
    // raising 45 to 70 needs the 60 raised in the same update.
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
    SQLite::Statement existe(con, "SELECT 1 FROM config_anticipar WHERE empresa_id = ?");
    existe.bind(1, empresa_id);
    if (existe.executeStep()) return;
    // The check's statement is released before the same connection opens its write transaction.
    existe.reset();

    // Marks and values grow together: one for the company and one for each of the 22 parameters,
    // 23 in all, in the order of the column list.
    std::string marcas = "?";
    std::vector<Valor> fila{Valor{empresa_id}};
    for (const auto& [clave, valor] : DEFAULTS()) {
        marcas += ", ?";
        fila.push_back(valor);
    }
    config_comun::ejecutar_en_transaccion(
        con, "INSERT OR IGNORE INTO config_anticipar (empresa_id, " + lista_columnas() + ") VALUES (" + marcas + ")",
        fila);
}

ConfigAnticipar obtener_config_anticipar(std::int64_t empresa_id) {
    return desde_registro(leer_registro(empresa_id));
}

ConfigAnticipar actualizar_config_anticipar(std::int64_t empresa_id, const Cambios& cambios) {
    // With no changes the UPDATE would have an empty SET list, which is not valid SQL.
    if (cambios.empty()) return obtener_config_anticipar(empresa_id);

    // Names are checked before anything is read, seeded or built into SQL.
    const auto desconocidos = config_comun::nombres_no_aceptados(cambios, nombres_parametros());
    if (!desconocidos.empty()) throw plataforma::ErrorValor("Campos desconocidos: " + desconocidos);

    // The rules compare parameters with each other, so a partial change is checked inside the
    // complete record: a new recent window alone is measured against the stored extended one.
    const Registro actual = leer_registro(empresa_id);
    validar_configuracion(config_comun::superponer(actual, cambios));

    {
        auto con = conectar();
        config_comun::actualizar_fila(con, TABLA, empresa_id, cambios);
    }
    // Reading again returns the values as the columns stored them, not as the caller passed them.
    return obtener_config_anticipar(empresa_id);
}

// Deletes and seeds in separate transactions. If it stops in between, the company has no row and
// the next read seeds the defaults.
ConfigAnticipar restablecer_config_anticipar(std::int64_t empresa_id) {
    asegurar_tabla_config_anticipar();
    {
        auto con = conectar();
        config_comun::ejecutar_en_transaccion(con, "DELETE FROM config_anticipar WHERE empresa_id = ?",
                                              {Valor{empresa_id}});
    }
    asegurar_config_empresa(empresa_id);
    return obtener_config_anticipar(empresa_id);
}

void mostrar_configuracion(std::int64_t empresa_id) {
    // Read before anything is printed, so a failed read or check leaves no half report.
    const ConfigAnticipar config = obtener_config_anticipar(empresa_id);
    const std::string banda(105, '=');
    const std::string regla(75, '-');

    // Turns one field into a line by its forma: 90 as dias gives "90 días", 0.4 as regularidad
    // gives "0.40" and 45.5 as ciclo gives "45.5 días".
    auto linea = [&](const Campo& c) {
        std::string valor;
        switch (c.forma) {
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
    // Each section starts where the previous one ends, and the counts 3, 3, 2, 5, 2 and 7 add up
    // to the 22 fields. The loop below indexes without a bounds check, so these numbers must
    // follow any change of the field table.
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

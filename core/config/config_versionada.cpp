/*
 * Runs the life cycle of a per-company settings table for whatever module describes itself in a
 * Definicion: table name, columns, defaults, version, validation and connection. Reading brings
 * the table up to date, seeds the row if needed and validates what it finds. Updating builds on
 * that read, and each row written carries the version and a date stamp. Resetting deletes the row
 * and seeds it again.
 */
#include "core/config/config_versionada.hpp"

#include <optional>
#include <variant>

#include "core/almacen/sqlite_context.hpp"

#include "core/plataforma/errores.hpp"
#include "core/plataforma/formato.hpp"

namespace core::config_versionada {

std::filesystem::path ruta_bd() { return config_comun::ruta_base_comercial(); }

SQLite::Database conectar() {
    // The data folder is the store's: it is not created here.
    return sqlite_context::abrir_lectura_escritura(
        ruta_bd(),
        {.crear = true, .claves_foraneas = false, .wal = false, .espera_ms = config_comun::ESPERA_BLOQUEO_MS});
}

namespace {

using plataforma::Valor;

// Removes every occurrence, so "REAL NOT NULL" without " NOT NULL" is "REAL". parte must not be
// empty: an empty text is found at position 0 forever and the loop would not end.
std::string quitar(std::string texto, const std::string& parte) {
    for (auto pos = texto.find(parte); pos != std::string::npos; pos = texto.find(parte))
        texto.erase(pos, parte.size());
    return texto;
}

std::vector<std::string> nombres_parametros(const Definicion& d) {
    std::vector<std::string> r;
    for (const auto& [clave, valor] : d.defaults) r.push_back(clave);
    return r;
}

// The column default of an added column: the parameter's default value, or the
// empty text for the stamps.
std::string defecto_de_columna(const Definicion& d, const std::string& columna, const std::string& tipo) {
    for (const auto& [clave, valor] : d.defaults)
        if (clave == columna && (std::holds_alternative<std::int64_t>(valor) || std::holds_alternative<double>(valor)))
            return config_comun::defecto_sql(valor);
    if (tipo.find("TEXT") != std::string::npos) return "''";
    if (tipo.find("INTEGER") != std::string::npos) return "0";
    return "0.0";
}

}  // namespace

void asegurar_tabla(const Definicion& d) {
    auto con = d.conectar();
    // Groups the creation and all added columns, so an error halfway does not leave a partly
    // extended table.
    sqlite_context::Transaccion transaccion(con);
    // Starts with the key alone and lets the loop add the rest, so new and older tables take the
    // same path.
    con.exec("CREATE TABLE IF NOT EXISTS " + d.tabla + " (empresa_id INTEGER PRIMARY KEY)");
    const auto presentes = config_comun::columnas_presentes(con, d.tabla);
    for (const auto& [columna, tipo] : d.columnas) {
        if (columna == "empresa_id" || presentes.count(columna)) continue;
        // Identifiers cannot be bound as SQL parameters, so they are joined into the text and must
        // come from the Definicion, never from user input.
        con.exec("ALTER TABLE " + d.tabla + " ADD COLUMN " + columna + " " + quitar(tipo, " NOT NULL") + " DEFAULT " +
                 defecto_de_columna(d, columna, tipo));
    }
    transaccion.confirmar();
}

void crear_default_empresa(const Definicion& d, std::int64_t empresa_id) {
    asegurar_tabla(d);
    Registro registro{{"empresa_id", Valor{empresa_id}}, {"version_config", Valor{d.version}}};
    for (const auto& par : d.defaults) registro.push_back(par);
    registro.emplace_back("fecha_actualizacion", Valor{config_comun::marca_local_ahora()});
    // Checks the defaults themselves before they can reach the table.
    d.validar(registro);

    auto con = d.conectar();
    // obtener runs this on every read, so it relies on an existing row being left as it is.
    config_comun::sembrar_fila(con, d.tabla, registro);
}

Registro obtener(const Definicion& d, std::int64_t empresa_id) {
    asegurar_tabla(d);
    crear_default_empresa(d, empresa_id);
    std::optional<Registro> registro;
    {
        auto con = d.conectar();
        registro = config_comun::leer_fila_empresa(con, d.tabla, "*", empresa_id);
    }
    if (!registro) throw plataforma::ErrorEjecucion(d.mensaje_sin_fila);
    // A stored row that breaks the module's rules makes the read throw, and with it any update.
    d.validar(*registro);
    return *registro;
}

Registro actualizar(const Definicion& d, std::int64_t empresa_id, const Cambios& cambios) {
    const Registro actual = obtener(d, empresa_id);

    // Names are checked before any value and before the statement is built.
    const auto no_reconocidos = config_comun::nombres_no_aceptados(cambios, nombres_parametros(d));
    if (!no_reconocidos.empty()) throw plataforma::ErrorValor("Parámetros no reconocidos: " + no_reconocidos);

    // Taken once, so the record that is validated and the row that is written carry the same
    // stamp.
    const std::string fecha = config_comun::marca_local_ahora();
    Registro nuevo = config_comun::superponer(actual, cambios);
    config_comun::poner(nuevo, "version_config", Valor{d.version});
    config_comun::poner(nuevo, "fecha_actualizacion", Valor{fecha});
    // Validates the merged record, so rules that span several parameters see the unchanged ones
    // too.
    d.validar(nuevo);

    {
        auto con = d.conectar();
        config_comun::actualizar_fila(con, d.tabla, empresa_id, cambios, "version_config = ?, fecha_actualizacion = ?",
                                      {Valor{d.version}, Valor{fecha}});
    }
    return obtener(d, empresa_id);
}

Registro restablecer(const Definicion& d, std::int64_t empresa_id) {
    asegurar_tabla(d);
    {
        auto con = d.conectar();
        // No read comes first, so a row that fails validation can still be reset.
        config_comun::borrar_fila(con, d.tabla, empresa_id);
    }
    crear_default_empresa(d, empresa_id);
    return obtener(d, empresa_id);
}

}  // namespace core::config_versionada

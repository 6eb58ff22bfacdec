/*
 * Keeps the parameter row that a company holds in the table named by a Definicion. Reads go
 * through obtener, which brings the table up to the declared columns, seeds a default row when the
 * company has none and validates what it finds. Both actualizar and restablecer finish with a
 * fresh obtener, so a caller receives what the database holds and not what was sent. New and
 * changed records are validated before they are written, and the connections come from the
 * Definicion's conectar.
 */
#include "core/config_versionada.hpp"

#include <SQLiteCpp/Statement.h>
#include "core/sqlite_context.hpp"

#include <variant>

#include "core/plataforma/errores.hpp"
#include "core/plataforma/formato.hpp"

namespace core::config_versionada {

namespace {

using plataforma::Valor;

// The search restarts after each removal: "REAL NOT NULL" without " NOT NULL" gives "REAL". parte
// must not be empty, since find would keep returning 0 and the loop would not end.
std::string quitar(std::string texto, const std::string& parte) {
    for (auto pos = texto.find(parte); pos != std::string::npos; pos = texto.find(parte)) texto.erase(pos, parte.size());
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
    for (const auto& [clave, valor] : d.defaults) {
        if (clave != columna) continue;
        if (auto* i = std::get_if<std::int64_t>(&valor)) return std::to_string(*i);
        if (auto* r = std::get_if<double>(&valor)) return plataforma::texto_real(*r);
    }
    if (tipo.find("TEXT") != std::string::npos) return "''";
    if (tipo.find("INTEGER") != std::string::npos) return "0";
    return "0.0";
}

void ejecutar_escritura(const Definicion& d, const std::string& sql, const std::vector<Valor>& valores) {
    auto con = d.conectar();
    config_comun::ejecutar_en_transaccion(con, sql, valores);
}

}  // namespace

void asegurar_tabla(const Definicion& d) {
    auto con = d.conectar();
    sqlite_context::Transaccion transaccion(con);
    con.exec("CREATE TABLE IF NOT EXISTS " + d.tabla + " (empresa_id INTEGER PRIMARY KEY)");
    const auto presentes = config_comun::columnas_presentes(con, d.tabla);
    for (const auto& [columna, tipo] : d.columnas) {
        // ADD COLUMN fails on a column that already exists, so those present are skipped;
        // empresa_id came with the CREATE above.
        if (columna == "empresa_id" || presentes.count(columna)) continue;
        con.exec("ALTER TABLE " + d.tabla + " ADD COLUMN " + columna + " " + quitar(tipo, " NOT NULL") + " DEFAULT " +
                 defecto_de_columna(d, columna, tipo));
    }
    transaccion.confirmar();
}

void crear_default_empresa(const Definicion& d, std::int64_t empresa_id) {
    asegurar_tabla(d);
    // The INSERT below binds by position, so fila must follow the order of d.columnas: empresa_id,
    // version, the parameters as listed in d.defaults, then the date. Reordering only one of the
    // two lists would store values under the wrong columns.
    std::vector<Valor> fila{Valor{empresa_id}, Valor{d.version}};
    Registro registro{{"empresa_id", fila[0]}, {"version_config", fila[1]}};
    for (const auto& par : d.defaults) {
        fila.push_back(par.second);
        registro.push_back(par);
    }
    fila.emplace_back(config_comun::marca_local_ahora());
    registro.emplace_back("fecha_actualizacion", fila.back());
    d.validar(registro);

    std::string columnas, marcas;
    for (const auto& [columna, tipo] : d.columnas) {
        columnas += (columnas.empty() ? "" : ", ") + columna;
        marcas += marcas.empty() ? "?" : ", ?";
    }
    // OR IGNORE makes seeding repeatable: when empresa_id already has a row, the primary key
    // conflict drops the insert and the edited values stay.
    ejecutar_escritura(d, "INSERT OR IGNORE INTO " + d.tabla + " (" + columnas + ") VALUES (" + marcas + ")", fila);
}

Registro obtener(const Definicion& d, std::int64_t empresa_id) {
    asegurar_tabla(d);
    crear_default_empresa(d, empresa_id);
    Registro registro;
    {
        auto con = d.conectar();
        SQLite::Statement consulta(con, "SELECT * FROM " + d.tabla + " WHERE empresa_id = ?");
        consulta.bind(1, empresa_id);
        if (!consulta.executeStep()) throw plataforma::ErrorEjecucion(d.mensaje_sin_fila);
        registro = config_comun::leer_fila(consulta);
    }
    d.validar(registro);
    return registro;
}

Registro actualizar(const Definicion& d, std::int64_t empresa_id, const Cambios& cambios) {
    const Registro actual = obtener(d, empresa_id);

    // Names are checked before any value and before the statement is built.
    const auto no_reconocidos = config_comun::nombres_no_aceptados(cambios, nombres_parametros(d));
    if (!no_reconocidos.empty()) throw plataforma::ErrorValor("Parámetros no reconocidos: " + no_reconocidos);

    const std::string fecha = config_comun::marca_local_ahora();
    // The changes are laid over the complete current record, so validar can judge rules that span
    // several parameters even when one is being changed.
    Registro nuevo = config_comun::superponer(actual, cambios);
    config_comun::poner(nuevo, "version_config", Valor{d.version});
    config_comun::poner(nuevo, "fecha_actualizacion", Valor{fecha});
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
    // The row has to go first, because the seeding that follows leaves an existing row as it is.
    ejecutar_escritura(d, "DELETE FROM " + d.tabla + " WHERE empresa_id = ?", {Valor{empresa_id}});
    crear_default_empresa(d, empresa_id);
    return obtener(d, empresa_id);
}

}  // namespace core::config_versionada

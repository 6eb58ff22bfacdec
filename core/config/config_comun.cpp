/*
 * Does the untyped work behind the parameter modules: it looks up and converts values in ordered
 * records, builds SQL text from names, and runs it on a connection the caller supplies. Row values
 * travel as bound parameters, while table names, column names and defaults are concatenated into
 * the statement, so names must be known ones before they get here. Updates, seeds and deletes go
 * through ejecutar_en_transaccion; reads and schema changes do not. A missing key surfaces as
 * ErrorClave, a value that does not convert or lies out of bounds as ErrorValor.
 */
#include "core/config/config_comun.hpp"

#include <sqlite3.h>

#include <algorithm>

#include "core/almacen/database.hpp"
#include "core/almacen/sqlite_context.hpp"
#include "core/almacen/esquema.hpp"
#include "core/plataforma/errores.hpp"
#include "core/plataforma/fechas.hpp"
#include "core/plataforma/formato.hpp"

namespace core::config_comun {

// The header repeats this number without including sqlite_context.hpp; the build stops if the two
// drift apart.
static_assert(ESPERA_BLOQUEO_MS == sqlite_context::ESPERA_PREDETERMINADA_MS);

namespace {

using plataforma::entero_desde_valor;
using plataforma::real_desde_valor;

// Quotes set text apart from numbers in a message: the text 12 shows as '12'.
std::string texto_para_mensaje(const Valor& v) {
    if (auto* s = std::get_if<std::string>(&v)) return "'" + *s + "'";
    return plataforma::texto_valor(v);
}

}  // namespace

// A linear search, so the first of two equal names wins. The reference points into the record and
// lasts no longer than it does.
const Valor& valor_de(const Registro& registro, std::string_view clave) {
    for (const auto& [nombre, valor] : registro)
        if (nombre == clave) return valor;
    throw plataforma::ErrorClave("Falta el parámetro " + std::string(clave) + ".");
}

// Replacing in place keeps the order of the record; only a new name goes to the end.
void poner(Registro& registro, const std::string& clave, const Valor& valor) {
    for (auto& [nombre, actual] : registro) {
        if (nombre == clave) {
            actual = valor;
            return;
        }
    }
    registro.emplace_back(clave, valor);
}

// The record is taken by value, so the caller's own stays unchanged. A name repeated in the
// changes ends with its last value.
Registro superponer(Registro registro, const Cambios& cambios) {
    for (const auto& [clave, valor] : cambios) poner(registro, clave, valor);
    return registro;
}

std::int64_t entero_de(const Registro& registro, std::string_view clave) {
    const Valor& v = valor_de(registro, clave);
    // The test is for presence, so a converted 0 is returned rather than refused.
    if (auto r = entero_desde_valor(v)) return *r;
    throw plataforma::ErrorValor(std::string(clave) +
                                 " debe ser un número entero. Valor recibido: " + texto_para_mensaje(v));
}

double real_de(const Registro& registro, std::string_view clave) {
    const Valor& v = valor_de(registro, clave);
    if (auto r = real_desde_valor(v)) return *r;
    throw plataforma::ErrorValor(std::string(clave) + " debe ser un número. Valor recibido: " + texto_para_mensaje(v));
}

std::string nombres_no_aceptados(const Cambios& cambios, const std::vector<std::string>& aceptados) {
    // The set drops repeats and sorts: zeta, alfa, zeta, none of them accepted, give "alfa, zeta".
    std::set<std::string> fuera;
    for (const auto& [nombre, valor] : cambios)
        if (std::find(aceptados.begin(), aceptados.end(), nombre) == aceptados.end()) fuera.insert(nombre);
    std::string texto;
    for (const auto& nombre : fuera) {  // std::set orders UTF-8 bytes, which is code point order
        if (!texto.empty()) texto += ", ";
        texto += nombre;
    }
    return texto;
}

// Parameter positions count from 1, while the columns in leer_valor count from 0.
void ligar(SQLite::Statement& sentencia, int indice, const Valor& valor) {
    if (std::holds_alternative<std::monostate>(valor)) sentencia.bind(indice);
    else if (auto* b = std::get_if<bool>(&valor)) sentencia.bind(indice, static_cast<std::int64_t>(*b ? 1 : 0));
    else if (auto* i = std::get_if<std::int64_t>(&valor)) sentencia.bind(indice, *i);
    else if (auto* d = std::get_if<double>(&valor)) sentencia.bind(indice, *d);
    else sentencia.bind(indice, std::get<std::string>(valor));
}

Valor leer_valor(SQLite::Statement& sentencia, int indice) {
    auto columna = sentencia.getColumn(indice);
    switch (columna.getType()) {
        case SQLITE_INTEGER: return columna.getInt64();
        case SQLITE_FLOAT: return columna.getDouble();
        case SQLITE_NULL: return std::monostate{};
        // Text lands here, and so does a blob, whose bytes come back as a string.
        default: return columna.getString();
    }
}

// Call it only after executeStep has returned true, since column values need a current row.
Registro leer_fila(SQLite::Statement& sentencia) {
    Registro fila;
    const int n = sentencia.getColumnCount();
    fila.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) fila.emplace_back(sentencia.getColumnName(i), leer_valor(sentencia, i));
    return fila;
}

int ejecutar_en_transaccion(SQLite::Database& con, const std::string& sql, const std::vector<Valor>& valores) {
    sqlite_context::Transaccion transaccion(con, sqlite_context::Transaccion::Modo::inmediata);
    SQLite::Statement sentencia(con, sql);
    int indice = 1;
    for (const auto& v : valores) ligar(sentencia, indice++, v);
    const int cambiadas = sentencia.exec();
    transaccion.confirmar();
    return cambiadas;
}

// The row count is dropped, so a company without a row raises no error and nothing changes. At
// least one change or stamp is needed, since an empty SET is a syntax error. With changes a and b
// and the stamp "s = ?", the company's id is bound fourth.
void actualizar_fila(SQLite::Database& con, const std::string& tabla, std::int64_t empresa_id, const Cambios& cambios,
                     const std::string& sellos, const std::vector<Valor>& valores_sellos) {
    std::string asignaciones;
    std::vector<Valor> valores;
    for (const auto& [clave, valor] : cambios) {
        asignaciones += (asignaciones.empty() ? "" : ", ") + clave + " = ?";
        valores.push_back(valor);
    }
    if (!sellos.empty()) asignaciones += (asignaciones.empty() ? "" : ", ") + sellos;
    valores.insert(valores.end(), valores_sellos.begin(), valores_sellos.end());
    valores.emplace_back(empresa_id);
    ejecutar_en_transaccion(con, "UPDATE " + tabla + " SET " + asignaciones + " WHERE empresa_id = ?", valores);
}

std::set<std::string> columnas_presentes(SQLite::Database& con, const std::string& tabla) {
    return esquema::columnas_de(con, tabla);
}

void comprobar_campo(const Registro& registro, const char* nombre, TipoSql tipo, const Comprobacion& k) {
    // Both types are compared as double; whole numbers up to 2^53 convert exactly.
    const double v =
        tipo == TipoSql::entero ? static_cast<double>(entero_de(registro, nombre)) : real_de(registro, nombre);
    // A missing bound passes. With mayor_que(0) the bound is excluded and 0 fails; with
    // al_menos(0) it passes.
    const bool sobre_minimo = !k.minimo || (k.minimo_incluido ? v >= *k.minimo : v > *k.minimo);
    const bool bajo_maximo = !k.maximo || (k.maximo_incluido ? v <= *k.maximo : v < *k.maximo);
    // v == v is false for NaN alone. A bound already refuses NaN, so this term matters for a check
    // without bounds.
    if (sobre_minimo && bajo_maximo && v == v) return;
    // The message follows the name directly, so it brings its own leading space. It must not be
    // null; comprobar skips such fields.
    std::string mensaje = std::string(nombre) + k.mensaje;
    if (k.con_valor) mensaje += " Valor recibido: " + plataforma::texto_real(v);
    throw plataforma::ErrorValor(mensaje);
}

std::string lista_nombres(const std::vector<std::string>& nombres) {
    std::string r;
    for (const auto& n : nombres) r += (r.empty() ? "" : ", ") + n;
    return r;
}

// The result goes into the text of a column definition, where a default cannot be a bound
// parameter.
std::string defecto_sql(const Valor& valor) {
    if (auto* i = std::get_if<std::int64_t>(&valor)) return std::to_string(*i);
    if (auto* d = std::get_if<double>(&valor)) return plataforma::texto_real(*d);
    return plataforma::texto_valor(valor);
}

std::string sql_crear_tabla(const std::string& tabla,
                            const std::vector<std::pair<std::string, std::string>>& columnas) {
    // empresa_id is added here and must not be among the columns. As primary key it allows one row
    // per company, which the INSERT OR IGNORE in sembrar_fila relies on.
    std::string sql = "CREATE TABLE IF NOT EXISTS " + tabla + " (empresa_id INTEGER PRIMARY KEY";
    for (const auto& [nombre, definicion] : columnas) sql += ", " + nombre + " " + definicion;
    return sql + ")";
}

void agregar_columnas_faltantes(SQLite::Database& con, const std::string& tabla,
                                const std::vector<std::pair<std::string, std::string>>& columnas) {
    const auto presentes = columnas_presentes(con, tabla);
    // SQLite refuses to add a NOT NULL column without a non-null default, so definitions that suit
    // sql_crear_tabla may fail here.
    for (const auto& [nombre, definicion] : columnas)
        if (!presentes.count(nombre)) con.exec("ALTER TABLE " + tabla + " ADD COLUMN " + nombre + " " + definicion);
}

bool existe_fila(SQLite::Database& con, const std::string& tabla, std::int64_t empresa_id) {
    SQLite::Statement existe(con, "SELECT 1 FROM " + tabla + " WHERE empresa_id = ?");
    existe.bind(1, empresa_id);
    return existe.executeStep();
}

bool sembrar_fila(SQLite::Database& con, const std::string& tabla, const Registro& fila) {
    std::string columnas, marcas;
    std::vector<Valor> valores;
    for (const auto& [nombre, valor] : fila) {
        columnas += (columnas.empty() ? "" : ", ") + nombre;
        marcas += marcas.empty() ? "?" : ", ?";
        valores.push_back(valor);
    }
    // An ignored insert counts 0 rows. OR IGNORE also skips a row that breaks a NOT NULL
    // constraint, so false alone does not prove that the company has one.
    return ejecutar_en_transaccion(
               con, "INSERT OR IGNORE INTO " + tabla + " (" + columnas + ") VALUES (" + marcas + ")", valores) > 0;
}

std::optional<Registro> leer_fila_empresa(SQLite::Database& con, const std::string& tabla, const std::string& columnas,
                                          std::int64_t empresa_id) {
    SQLite::Statement consulta(con, "SELECT " + columnas + " FROM " + tabla + " WHERE empresa_id = ?");
    consulta.bind(1, empresa_id);
    // A missing row is an ordinary result here; the caller decides whether it is an error.
    if (!consulta.executeStep()) return std::nullopt;
    return leer_fila(consulta);
}

void borrar_fila(SQLite::Database& con, const std::string& tabla, std::int64_t empresa_id) {
    // Deleting an absent row succeeds and changes nothing.
    ejecutar_en_transaccion(con, "DELETE FROM " + tabla + " WHERE empresa_id = ?", {Valor{empresa_id}});
}

std::string marca_local_ahora() { return plataforma::ahora_iso_local(); }

std::filesystem::path ruta_base_comercial() { return database::DB_PATH(); }

SQLite::Database conectar_almacen() { return database::conectar(); }

}  // namespace core::config_comun

/*
 * Turns ordered name and value records into checked numbers and into SQL statements for the
 * parameter modules. The conversions go through one lookup by name, and ligar and leer_valor carry
 * values to and from SQLite. A row update is built as text with marks and handed to the
 * transaction helper, which binds, runs and commits it. The functions keep no state, and the
 * connections passed in stay with the caller.
 */
#include "core/config_comun.hpp"

#include <sqlite3.h>

#include <algorithm>

#include "core/database.hpp"
#include "core/esquema.hpp"
#include "core/plataforma/errores.hpp"
#include "core/plataforma/fechas.hpp"
#include "core/plataforma/formato.hpp"

namespace core::config_comun {

namespace {

using plataforma::entero_desde_valor;
using plataforma::real_desde_valor;

// Quotes texts, so an error message tells the text '12' from the number 12 and shows an empty text
// as ''.
std::string texto_para_mensaje(const Valor& v) {
    if (auto* s = std::get_if<std::string>(&v)) return "'" + *s + "'";
    return plataforma::texto_valor(v);
}

}  // namespace

// Returns a reference into the record, valid only while that record lives and is not modified.
// With repeated names the first one wins.
const Valor& valor_de(const Registro& registro, std::string_view clave) {
    for (const auto& [nombre, valor] : registro)
        if (nombre == clave) return valor;
    throw plataforma::ErrorClave("Falta el parámetro " + std::string(clave) + ".");
}

void poner(Registro& registro, const std::string& clave, const Valor& valor) {
    for (auto& [nombre, actual] : registro) {
        if (nombre == clave) {
            actual = valor;
            return;
        }
    }
    registro.emplace_back(clave, valor);
}

// The by-value parameter is the working copy. Changes apply in order, so when a name comes twice
// the later value stays.
Registro superponer(Registro registro, const Cambios& cambios) {
    for (const auto& [clave, valor] : cambios) poner(registro, clave, valor);
    return registro;
}

std::int64_t entero_de(const Registro& registro, std::string_view clave) {
    const Valor& v = valor_de(registro, clave);
    if (auto r = entero_desde_valor(v)) return *r;
    throw plataforma::ErrorValor(std::string(clave) + " debe ser un número entero. Valor recibido: " +
                                 texto_para_mensaje(v));
}

double real_de(const Registro& registro, std::string_view clave) {
    const Valor& v = valor_de(registro, clave);
    if (auto r = real_desde_valor(v)) return *r;
    throw plataforma::ErrorValor(std::string(clave) + " debe ser un número. Valor recibido: " + texto_para_mensaje(v));
}

std::string nombres_no_aceptados(const Cambios& cambios, const std::vector<std::string>& aceptados) {
    // The set both drops repeats and sorts the names.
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

void ligar(SQLite::Statement& sentencia, int indice, const Valor& valor) {
    // The one-argument bind stores NULL. The last branch takes what is left to be text; std::get
    // would throw for another type.
    if (std::holds_alternative<std::monostate>(valor)) sentencia.bind(indice);
    else if (auto* b = std::get_if<bool>(&valor)) sentencia.bind(indice, static_cast<std::int64_t>(*b ? 1 : 0));
    else if (auto* i = std::get_if<std::int64_t>(&valor)) sentencia.bind(indice, *i);
    else if (auto* d = std::get_if<double>(&valor)) sentencia.bind(indice, *d);
    else sentencia.bind(indice, std::get<std::string>(valor));
}

Valor leer_valor(SQLite::Statement& sentencia, int indice) {
    auto columna = sentencia.getColumn(indice);
    // This is the type of the value in this row, not the declared column type, as SQLite can keep
    // a text in an INTEGER column.
    switch (columna.getType()) {
        case SQLITE_INTEGER: return columna.getInt64();
        case SQLITE_FLOAT: return columna.getDouble();
        case SQLITE_NULL: return std::monostate{};
        default: return columna.getString();
    }
}

Registro leer_fila(SQLite::Statement& sentencia) {
    Registro fila;
    const int n = sentencia.getColumnCount();
    fila.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) fila.emplace_back(sentencia.getColumnName(i), leer_valor(sentencia, i));
    return fila;
}

int ejecutar_en_transaccion(SQLite::Database& con, const std::string& sql, const std::vector<Valor>& valores) {
    // Declared before the statement, so on an error the statement is destroyed first and the
    // rollback comes after it.
    sqlite_context::Transaccion transaccion(con);
    SQLite::Statement sentencia(con, sql);
    // SQLite numbers bound parameters from 1, although result columns count from 0.
    int indice = 1;
    for (const auto& v : valores) ligar(sentencia, indice++, v);
    const int cambiadas = sentencia.exec();
    transaccion.confirmar();
    return cambiadas;
}

void actualizar_fila(SQLite::Database& con, const std::string& tabla, std::int64_t empresa_id, const Cambios& cambios,
                     const std::string& sellos, const std::vector<Valor>& valores_sellos) {
    std::string asignaciones;
    std::vector<Valor> valores;
    for (const auto& [clave, valor] : cambios) {
        // Changes to a and b give "a = ?, b = ?". The names enter the SQL as text; the values are
        // bound.
        asignaciones += (asignaciones.empty() ? "" : ", ") + clave + " = ?";
        valores.push_back(valor);
    }
    if (!sellos.empty()) asignaciones += (asignaciones.empty() ? "" : ", ") + sellos;
    // Values must follow the order of the marks: with two changes and one stamp mark, the company
    // is the fourth parameter.
    valores.insert(valores.end(), valores_sellos.begin(), valores_sellos.end());
    valores.emplace_back(empresa_id);
    ejecutar_en_transaccion(con, "UPDATE " + tabla + " SET " + asignaciones + " WHERE empresa_id = ?", valores);
}

std::set<std::string> columnas_presentes(SQLite::Database& con, const std::string& tabla) {
    return esquema::columnas_de(con, tabla);
}

std::string marca_local_ahora() { return plataforma::ahora_iso_local(); }

std::filesystem::path ruta_base_comercial() { return database::DB_PATH(); }

SQLite::Database conectar_almacen() { return database::conectar(); }

}  // namespace core::config_comun

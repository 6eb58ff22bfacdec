#pragma once
// Pieces shared by the .cpp files of the demo lifecycle module (not a public
// interface).
#include <SQLiteCpp/Column.h>
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/demo/demo_lifecycle.hpp"
#include "core/plataforma/hash.hpp"
#include "core/plataforma/hash.hpp"

namespace core::demo_lifecycle::interno {

// Largest number of values bound in one statement (SQLite refuses more than
// its variable limit; a Demo of real size can exceed it).
inline constexpr std::size_t TRAMO_MAXIMO = 500;

inline constexpr int ESPERA_MS = 5000;
inline constexpr int ESPERA_ELIMINACION_MS = 10000;

ValorSql leer_columna(const SQLite::Column& columna);
void enlazar(SQLite::Statement& sentencia, int indice, const ValorSql& valor);
bool es_nulo(const ValorSql& valor);

// Order of SQLite: NULL, numbers (integers and reals compared by value), texts
// (byte-wise), blobs. Returns <0, 0, >0.
int comparar(const ValorSql& a, const ValorSql& b);
struct Menor {
    bool operator()(const ValorSql& a, const ValorSql& b) const { return comparar(a, b) < 0; }
};

// Canonical JSON writers: compact, keys sorted by code point, non-ASCII kept,
// reals in their shortest round-trip form laid out as "100.0", "1e+16",
// "1e-05", "-0.0"; NaN and infinities refused with a value error.
void json_texto(std::string& salida, std::string_view texto);
void json_real(std::string& salida, double valor);
// A BLOB is refused with a type error, or written as {"blob":"<hex>"} when
// `blob_como_objeto`.
void json_valor(std::string& salida, const ValorSql& valor, bool blob_como_objeto);
void json_canonico(std::string& salida, const nlohmann::json& valor);

using plataforma::Sha256;
using plataforma::sha256_hex;
std::string a_hex(std::string_view bytes);

// The commercial database file and its folder.
std::filesystem::path ruta_bd();
std::filesystem::path ruta_auditoria();

// Read-only connection through the file's percent-encoded "?mode=ro" URI.
SQLite::Database abrir_lectura(const std::filesystem::path& ruta, int espera_ms);

// True when the connection has a transaction open.
bool en_transaccion(SQLite::Database& con);

}  // namespace core::demo_lifecycle::interno

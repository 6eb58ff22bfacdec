#pragma once
// A copy of one company's lines of `ventas` as the analysis reads them into
// columns, kept in a file beside the store (`<store>.lineas`) so that the next
// run reads from SQLite only the lines added since. The file holds what it
// describes (the stamp) and ends in a checksum; it is written to a temporary
// file and renamed over the old one, so a reader finds a whole old file, a
// whole new one, or one it refuses. Anything not whole, of another version or
// describing something else is refused (nullopt): the caller reads the store.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/plataforma/tabla.hpp"

namespace core::motores::lineas_guardadas {

// What the copy describes: the store (its identity, the revision of its
// lines and the mark of its latest insert when the copy was written), the
// company, the highest line id covered and how many of the company's lines
// have an id up to it, and the read's own query text.
struct Sello {
    std::string identidad;
    std::int64_t revision = 0;
    std::string marca;
    std::int64_t empresa_id = 0;
    std::int64_t hasta = 0;
    std::int64_t cuenta = 0;
    std::string forma;
    bool operator==(const Sello&) const = default;
};

// What a writer needs to add a segment after the copy as it stands: the
// copy's random id, its segments, its lines, each column's dictionary size
// (0 for other columns) and its days in code order (code 0: no day).
struct Estado {
    std::uint64_t base = 0;
    std::uint64_t tramos = 0;
    std::size_t filas = 0;
    std::vector<std::size_t> textos;
    std::vector<const std::string*> dias;
};

struct Contenido {
    Sello sello;    // of the last segment read
    Estado estado;  // `dias` left empty: the reader points into its own strings
    core::plataforma::Tabla lineas;
    std::vector<std::string> dias;           // distinct days; code 0 is "no day"
    std::vector<std::uint32_t> codigos_dia;  // per line, into `dias`
    std::vector<std::uint8_t> marcas;        // per line
};

// The whole copy's file; its segments are `<store>.lineas.1`, `.2`, ...
std::filesystem::path ruta(const std::filesystem::path& bd);

// Writes the whole copy of `bd` (its old segments go): `dias[i]` is line i's
// day (nullptr: none). False when it could not be written. `estado`, when
// given, is set for anexar().
bool escribir(const std::filesystem::path& bd, const Sello& sello, const core::plataforma::Tabla& lineas,
              std::span<const std::string* const> dias, std::span<const std::uint8_t> marcas, Estado* estado = nullptr);

// Adds the lines past `estado.filas` (the table holds the copy's lines first,
// its text columns' dictionaries only grown after them) as the next segment,
// each written as the whole copy is: a small file instead of the whole copy
// again. After many segments the copy is written whole. `estado` follows.
bool anexar(const std::filesystem::path& bd, const Sello& sello, const core::plataforma::Tabla& lineas,
            std::span<const std::string* const> dias, std::span<const std::uint8_t> marcas, Estado& estado);

// The copy of `bd` with its segments when it is whole and `aceptar` takes the
// last stamp (asked once every segment is read); nullopt otherwise, never an
// error.
std::optional<Contenido> leer(const std::filesystem::path& bd, const std::function<bool(const Sello&)>& aceptar);

}  // namespace core::motores::lineas_guardadas

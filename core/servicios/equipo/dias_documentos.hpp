#pragma once
// Pieces shared by the team reads that walk a period's sales lines once: the
// day date() gives as a number, and the document a line belongs to (what the
// grouped queries counted as COUNT(DISTINCT ...)).
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

#include "core/almacen/dia_sqlite.hpp"

namespace core::servicios::dias_documentos {

// "YYYY-MM-DD" (what date() gives) as yyyymmdd.
inline int dia_numero(const char* t) { return core::DiaSqlite::numero_de_texto(t); }

// yyyymmdd back as "YYYY-MM-DD".
inline std::string dia_texto(int d) {
    char b[16];
    std::snprintf(b, sizeof b, "%04d-%02d-%02d", d / 10000, d / 100 % 100, d % 100);
    return b;
}

// A document of the period: client, day and document text (or line id).
struct Documento {
    std::int64_t cliente;
    int dia;
    std::string texto;
    bool operator==(const Documento&) const = default;
};

struct HashDocumento {
    std::size_t operator()(const Documento& d) const {
        return std::hash<std::string>()(d.texto) ^ (std::hash<std::int64_t>()(d.cliente) * 31 + d.dia);
    }
};

}  // namespace core::servicios::dias_documentos

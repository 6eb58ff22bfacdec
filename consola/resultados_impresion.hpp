#pragma once
// What the `resultados` subcommand's reports share: their options and how a
// record's field is printed.
#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "core/plataforma/fechas.hpp"
#include "core/plataforma/formato.hpp"
#include "core/plataforma/imprimir.hpp"

namespace consola::resultados {

// "--clave=valor" options of one report.
using Opciones = std::map<std::string, std::string>;

inline void campo(const std::string& nombre, const std::string& valor) {
    core::plataforma::imprimir("  " + nombre + ": " + valor);
}
// Money of the results views: "-$1,234.50", "—" when absent.
inline std::string dinero(std::optional<double> v) { return core::plataforma::dinero(v); }
inline std::string fecha(const std::optional<core::plataforma::Fecha>& f) {
    return f ? core::plataforma::texto_iso(*f) : "—";
}
inline std::string numero(double v) { return core::plataforma::texto_real(v); }

// dorva-consola resultados impacto [empresa_id] [opciones].
int impacto(std::int64_t empresa_id, const Opciones& opciones);

}  // namespace consola::resultados

/*
 * Keeps one standing result per case of a period and turns it into the reading a managed case
 * shows. Results go in through `anotar` in whatever order they come; once they are in, `resultado`
 * and `de_gestion` read the one left standing, and `ConteoLecturas` tallies the readings.
 */
#include "core/servicios/reglas/lectura_gestion.hpp"

namespace core::servicios::lectura_gestion {

std::string_view codigo(Lectura lectura) {
    switch (lectura) {
        case Lectura::mejora: return "MEJORA";
        case Lectura::deterioro: return "DETERIORO";
        case Lectura::sin_avance: return "SIN_AVANCE";
        case Lectura::evaluacion: break;
    }
    return "EVALUACION";
}

std::string identidad(std::string_view base, std::int64_t episodio) {
    return std::string(base) + "#" + std::to_string(episodio);
}

bool ResultadosPeriodo::anotar(const std::string& caso, bool previa, Cambio cambio, const std::string& orden) {
    auto [it, nuevo] = resultados_.try_emplace(caso, Anotado{previa, cambio, orden});
    if (nuevo) return true;
    // Compared as text, so numbers inside `orden` need equal width ("10" sorts before "9"). On a
    // tie the later call replaces the standing result.
    if (orden < it->second.orden) return false;
    it->second = Anotado{previa, cambio, orden};
    return true;
}

std::optional<Cambio> ResultadosPeriodo::resultado(const std::string& caso, bool previa) const {
    const auto it = resultados_.find(caso);
    // Once a later result of the other origin has replaced it, an earlier one is gone: the answer
    // is none, not the older result.
    if (it == resultados_.end() || it->second.previa != previa) return std::nullopt;
    return it->second.cambio;
}

Lectura ResultadosPeriodo::de_gestion(const std::string& caso, bool consolidado) const {
    if (const auto r = resultado(caso, true)) return *r == Cambio::mejora ? Lectura::mejora : Lectura::deterioro;
    return consolidado ? Lectura::sin_avance : Lectura::evaluacion;
}

void ConteoLecturas::sumar(Lectura lectura) {
    switch (lectura) {
        case Lectura::mejora: ++mejora; break;
        case Lectura::deterioro: ++deterioro; break;
        case Lectura::sin_avance: ++sin_avance; break;
        case Lectura::evaluacion: ++evaluacion; break;
    }
}

}  // namespace core::servicios::lectura_gestion

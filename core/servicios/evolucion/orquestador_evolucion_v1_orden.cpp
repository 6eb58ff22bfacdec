// Loads analysed in order: the story of a load is told against the run of the
// load before it, so that no earlier load waiting for its analysis is ever
// analysed after a later one.
#include <string>

#include "core/bootstrap_bd.hpp"
#include "core/plataforma/errores.hpp"
#include "core/plataforma/mensajes_error.hpp"
#include "core/servicios/evolucion/analisis_pendiente.hpp"
#include "core/servicios/evolucion/orquestador_evolucion_v1.hpp"

namespace core::servicios::orquestador_evolucion_v1 {

namespace pf = core::plataforma;

namespace {

void avisar(const Progreso& progreso, const std::string& mensaje) {
    // Calling an empty std::function throws, so an analysis without a receiver leaves here.
    if (!progreso) return;
    try {
        progreso(mensaje);
    } catch (...) {
        // A broken progress receiver never stops an analysis.
    }
}

// Drops the dots and spaces at the end so that the text can stand inside parentheses; a text made
// only of them comes back empty.
std::string sin_punto(std::string texto) {
    while (!texto.empty() && (texto.back() == '.' || texto.back() == ' ')) texto.pop_back();
    return texto;
}

}  // namespace

// For load 7 and the reason "Sin datos." the text ends in "la carga 7, que no terminó (Sin
// datos)"; with an empty reason the parentheses are left out as well.
std::string texto_espera(std::int64_t pendiente, const std::string& motivo) {
    const std::string causa = sin_punto(motivo);
    return "espera el análisis de la carga " + std::to_string(pendiente) + ", que no terminó" +
           (causa.empty() ? std::string() : " (" + causa + ")");
}

// Walks the waiting loads in the order they were read and stops at the first that cannot be
// finished. That one goes to `pendiente` with its reason, and those done before it stay in
// `terminadas`; an empty `pendiente` lets the caller go on.
CargasAnteriores terminar_cargas_anteriores(std::optional<std::int64_t> antes_de, const Progreso& progreso,
                                            const PersistirEjecucion& persistir) {
    CargasAnteriores r;
    std::vector<analisis_pendiente::CargaPorAnalizar> cargas;
    try {
        cargas = analisis_pendiente::leer_cargas_por_analizar(antes_de);
    } catch (const std::exception&) {
        // A store that cannot be read fails the analysis that follows, in its own words.
        return r;
    }
    for (const auto& carga : cargas) {
        // A load in progress elsewhere is not started a second time, and the later ones wait
        // behind it.
        if (carga.en_curso) {
            r.pendiente = carga.carga_id;
            r.motivo = "otro proceso de DORVA la está analizando ahora";
            return r;
        }
        const std::string id = std::to_string(carga.carga_id);
        avisar(progreso, "Terminando el análisis pendiente de la carga " + id + "…");
        ResultadoAnalisis hecho;
        try {
            hecho = analizar_carga_post_commit(carga.empresa_id, carga.carga_id, progreso, persistir);
        } catch (const std::exception& e) {
            // An exception takes the same form as a returned "ERROR" record, so the branches below
            // treat both alike.
            hecho.estado = "ERROR";
            hecho.error = pf::describir(e);
        }
        if (hecho.estado == "COMPLETADO") {
            avisar(progreso, "Análisis pendiente de la carga " + id + " terminado.");
        } else if (hecho.estado == ESTADO_SIN_DATOS) {
            // A load without data does not block the next ones: it joins `terminadas` like a
            // completed one.
            avisar(progreso, "La carga " + id + " queda sin análisis comercial: " + hecho.error);
        } else {
            r.pendiente = carga.carga_id;
            r.motivo = pf::describir_texto(hecho.error);
            return r;
        }
        r.terminadas.push_back(carga.carga_id);
    }
    return r;
}

CargasAnteriores terminar_antes_de_cargar(const Progreso& progreso) {
    try {
        // With nothing waiting, the base is not brought up to date here.
        if (analisis_pendiente::leer_cargas_por_analizar().empty()) return {};
    } catch (const std::exception&) {
        return {};
    }
    // Outside the try: a failure here reaches the caller.
    bootstrap_bd::asegurar_base_actual();
    return terminar_cargas_anteriores(std::nullopt, progreso, persistencia_predeterminada());
}

ResultadoAnalisis analizar_en_orden(std::int64_t empresa_id, std::int64_t carga_id, const Progreso& progreso,
                                    const PersistirEjecucion& persistir) {
    CargasAnteriores anteriores = terminar_cargas_anteriores(carga_id, progreso, persistir);
    // The requested load is left unanalysed. Its record names the load it waits for and carries
    // the reason in `error`, along with the earlier loads that did finish.
    if (anteriores.pendiente) {
        ResultadoAnalisis r;
        r.estado = "PENDIENTE";
        r.version = VERSION;
        r.carga_id = carga_id;
        r.carga_pendiente = anteriores.pendiente;
        r.error = anteriores.motivo;
        r.cargas_anteriores = std::move(anteriores.terminadas);
        return r;
    }
    ResultadoAnalisis r = analizar_carga_post_commit(empresa_id, carga_id, progreso, persistir);
    r.cargas_anteriores = std::move(anteriores.terminadas);
    return r;
}

ResultadoAnalisis analizar_en_orden(std::int64_t empresa_id, std::int64_t carga_id, const Progreso& progreso) {
    return analizar_en_orden(empresa_id, carga_id, progreso, persistencia_predeterminada());
}

}  // namespace core::servicios::orquestador_evolucion_v1

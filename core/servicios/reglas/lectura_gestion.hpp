#pragma once
// What a period reads of each case, written once. OPERACIÓN's changes, its
// management counts, the console's `operacion` and `resultados impacto`'s
// "en OPERACIÓN" all read a case through `ResultadosPeriodo`, so that a case
// is one row and one count wherever it is shown.
//
// A case is an episode of an opportunity key (`ciclo_casos::Episodio::numero`),
// never the key alone: a result of an earlier episode says nothing of the
// one in force. Within a period:
// - a case is counted once, by its latest reading: of the results the loads
//   read on an episode, the latest load's stands (with prior management or
//   without, an improvement or a deterioration), so a case that improved at
//   one load and fell at the next is a deterioration of the period, in
//   every reader;
// - an episode whose first real management falls in the period reads its own
//   result with prior management, else, without one, "sin avance" once its
//   observation window is complete and "aún en evaluación" before it. A
//   result without prior management (the client bought before the
//   management) is a change of the period, never the management's result:
//   the managed case still reads its own.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace core::servicios::lectura_gestion {

// A result a load read on a case.
enum class Cambio { mejora, deterioro };

// What a managed case of the period reads.
enum class Lectura { mejora, deterioro, sin_avance, evaluacion };

// "MEJORA", "DETERIORO", "SIN_AVANCE", "EVALUACION": the change kinds of OPERACIÓN's rows.
std::string_view codigo(Lectura lectura);

// The case of `base` (a key's or a row's own identity) in episode `episodio`.
std::string identidad(std::string_view base, std::int64_t episodio);

class ResultadosPeriodo {
public:
    // A result of case `caso`, with prior management or without (`previa`),
    // at `orden` (a text that sorts the results in time: the load, then the
    // evidence's day). True when it stands for its case: the first one, or
    // one that is not earlier than the one standing.
    bool anotar(const std::string& caso, bool previa, Cambio cambio, const std::string& orden);
    // The result standing for the case when its origin is `previa`; none
    // without one, or when the case's latest reading is of the other origin.
    std::optional<Cambio> resultado(const std::string& caso, bool previa) const;
    // The reading of a managed case: its result with prior management, else
    // its window's (`consolidado`: 30 days or more since its management).
    Lectura de_gestion(const std::string& caso, bool consolidado) const;

private:
    struct Anotado {
        bool previa;
        Cambio cambio;
        std::string orden;
    };
    std::map<std::string, Anotado> resultados_;
};

// The managed cases of a period by their reading: each counts in one part.
struct ConteoLecturas {
    std::int64_t mejora = 0, deterioro = 0, sin_avance = 0, evaluacion = 0;
    void sumar(Lectura lectura);
    std::int64_t total() const { return mejora + deterioro + sin_avance + evaluacion; }
};

}  // namespace core::servicios::lectura_gestion

#pragma once
// The read model of the follow-up board: the whole management log of the
// company's opportunities, and the open tasks (one main task per client from
// the latest run, then the other keys that already have follow-up history).
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/plataforma/registro.hpp"
#include "core/plataforma/valor.hpp"

namespace core::servicios::seguimiento_panel {

using core::plataforma::Registro;
using core::plataforma::Valor;

inline constexpr const char* VERSION = "SEGUIMIENTO_PANEL_GERENCIAL_V1_REACTIVACION_PERF1_PUBLICO_20261031";
inline constexpr const char* VERSION_INTELIGENCIA = "SEGUIMIENTO_INTELIGENCIA_LIGERA_V1";

struct Inteligencia {
    std::vector<std::pair<std::string, Registro>> por_clave;  // key -> copy of its task, in first-seen order
    Valor corte;
    std::string version = VERSION_INTELIGENCIA;
};

// A history row's field: 1 for an action of an episode before the key's
// episode in force (ciclo_casos), which counts as none of its managements.
inline constexpr const char* EPISODIO_ANTERIOR = "episodio_anterior";
// A history row's field: 1 for a person's word on DORVA's closure
// (`ciclo_casos::palabra_sobre_cierre`), which counts as no management
// whatever follow-up kind the row was stored with.
inline constexpr const char* PALABRA_SOBRE_CIERRE = "palabra_sobre_cierre";

struct VistaSeguimiento {
    std::vector<Registro> historial;  // every action of manageable clients, newest first
    std::vector<Registro> actuales;   // main tasks of the latest run, then secondary tasks
    std::string aviso;
    Valor corte;                               // cut of the latest run, or missing
    std::optional<Inteligencia> inteligencia;  // missing when the call ended before the latest run was read
};

// Opens its own read-only connection (10 s busy timeout); never writes.
// Missing data is reported in `aviso`; database errors propagate.
VistaSeguimiento consultar_seguimientos(std::int64_t empresa_id);

}  // namespace core::servicios::seguimiento_panel

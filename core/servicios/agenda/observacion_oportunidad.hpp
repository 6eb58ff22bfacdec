#pragma once
// The one-line key observation of an opportunity row of the team's unified
// panel: what its search looks in and what its reading leads with.
#include <string>

#include "core/servicios/equipo/oportunidades_panel.hpp"

namespace core::servicios::observacion_oportunidad {

// The principal motive of the row's signal hierarchy unless empty or
// "REVISAR OPORTUNIDAD"; else the first non-empty of detector, the executive
// summary's title and the description; else the family; else "SEÑAL COMERCIAL".
std::string observacion_clave(const oportunidades_panel::Fila& op);

}  // namespace core::servicios::observacion_oportunidad

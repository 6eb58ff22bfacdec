#pragma once
// The AGENDA screen as the rest of the program names it.
#include "ui/agenda/pantalla_agenda_v6.hpp"

namespace ui::agenda {
using PantallaAgenda = PantallaAgendaV6;
}  // namespace ui::agenda

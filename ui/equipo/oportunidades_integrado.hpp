#pragma once
// The MI EQUIPO screen that the main window shows, under this module's name:
// the final link `PantallaMiEquipo` (five tabs: PANORAMA, OBJETIVOS,
// DIRECCIÓN, OPORTUNIDADES, SEGUIMIENTO) and the public names of its module.
#include "ui/equipo/oportunidades_integrado_base.hpp"
#include "ui/equipo/capas/capas.hpp"
#include "ui/equipo/oportunidades_integrado_base_resultados.hpp"

namespace ui::equipo::oportunidades_integrado_v1 {

inline constexpr const char* VERSION_WRAPPER = "OPORTUNIDADES_INTEGRAL_ESTABLE_20261030";

using ui::equipo::oportunidades::BaseMiEquipo;
using ui::equipo::oportunidades::DialogoAsignarOportunidad;
using ui::equipo::oportunidades::FAMILIA_COLOR;
using ui::equipo::oportunidades::PanelOportunidadesUnificadas;
using ui::equipo::oportunidades::PantallaMiEquipo;
using ui::equipo::oportunidades::color_estado;
using ui::equipo::oportunidades::etiqueta_estado;
using ui::equipo::oportunidades::panel_es_ancestro;
using ui::equipo::PanelResultadosV1;

}  // namespace ui::equipo::oportunidades_integrado_v1

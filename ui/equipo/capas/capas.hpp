#pragma once
// The links of the MI EQUIPO screen, in the order the chain installs them.
// Each link derives from the one before and its `instalar()` runs the
// inherited step first, then its own installer.
//
//  link                          class                                          file
//   1. root screen               mi_equipo::PantallaMiEquipo                    ui/equipo/mi_equipo.hpp (mi_equipo*.cpp)
//   2. PANORAMA                  panorama_integrado_v1::PantallaMiEquipo        ui/equipo/panorama_integrado.hpp,
//                                                                               capas/panorama_integrado_capa.cpp
//   3. OBJETIVOS                 objetivos_integrado_v1::
//                                  PantallaMiEquipoObjetivosBase                capas/objetivos_integrado_capas.{hpp,cpp}
//   4. DIRECCIÓN V1              objetivos_integrado_v1::
//                                  PantallaMiEquipoDireccionV1Base              capas/objetivos_integrado_capas.{hpp,cpp}
//   5. DIRECCIÓN V2              objetivos_integrado_v1::
//                                  PantallaMiEquipoDireccionV2Base              capas/objetivos_integrado_capas.{hpp,cpp}
//   6. DIRECCIÓN V3, in place    objetivos_integrado_v1::PantallaMiEquipo       capas/objetivos_integrado_capas.{hpp,cpp};
//      of V2                     (its host direccion_v3::AnfitrionMiEquipo)     ui/equipo/direccion_v3_instalacion.{hpp,cpp}
//   7. OPORTUNIDADES             oportunidades::
//                                  PantallaMiEquipoRendimientoBase              capas/oportunidades_integrado_base_enlaces.{hpp,cpp}
//   8. tab-bound painters        oportunidades::PantallaMiEquipoResultadosBase  capas/oportunidades_integrado_base_enlaces.{hpp,cpp}
//   9. RESULTADOS                oportunidades::PantallaMiEquipoSeguimientoBase capas/oportunidades_integrado_base_enlaces.{hpp,cpp}
//  10. SEGUIMIENTO               oportunidades::
//                                  PantallaMiEquipoSinResultadosDuplicadosBase  capas/oportunidades_integrado_base_enlaces.{hpp,cpp}
//  11. five tabs (RESULTADOS     oportunidades::PantallaMiEquipo                capas/oportunidades_integrado_base_enlaces.{hpp,cpp}
//      taken out again)
//
// The main window shows link 11 under the name
// `oportunidades_integrado_v1::PantallaMiEquipo` (ui/equipo/oportunidades_integrado.hpp).
// Every class lives in the namespace ui::equipo::<name above>.
#include "ui/equipo/capas/oportunidades_integrado_base_enlaces.hpp"

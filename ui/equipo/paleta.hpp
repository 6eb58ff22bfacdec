#pragma once
// The colours of the MI EQUIPO screens: each panel's family identity, the
// states of a case, the signals of the direction panels and the colours the
// code hands around. The style sheets keep theirs in their own text.
#include <utility>

namespace ui::equipo::paleta {

inline constexpr const char* BLANCO = "#FFFFFF";

// ---- Families ----
// The root screen's family colours, in their order, and the colour of any other family.
inline constexpr std::pair<const char*, const char*> FAMILIAS_EQUIPO[] = {{"RECUPERAR", "#B54734"},
                                                                          {"CRECER", "#25775F"},
                                                                          {"VIZAZIZO", "#9A671B"},
                                                                          {"ANTICIPAR", "#37649D"},
                                                                          {"PRIORIZAR", "#69529B"}};
inline constexpr const char* OTRA_FAMILIA = "#536170";
// The unified opportunities' family codes and colours, in the legend's order.
inline constexpr std::pair<const char*, const char*> FAMILIAS_OPORTUNIDADES[] = {
    {"VIZAZIZO", "#D84B5C"}, {"RECUPERAR", "#D99A1B"}, {"CRECER", "#2E8B57"}, {"ANTICIPAR", "#3578C9"}};

// ---- Direction panels ----
struct ColorIcono {
    const char* clave;
    const char* color;
    const char* icono;
};
// Colour and icon of every signal key: the five families, then the three gaps.
inline constexpr ColorIcono SENALES_DIRECCION[] = {
    {"RECUPERAR", "#D9534F", "↘"},         {"VIZAZIZO", "#D99614", "⚠"},        {"CRECER", "#2E9B61", "↗"},
    {"ANTICIPAR", "#3978C7", "◷"},         {"PRIORIZAR", "#7651C7", "◎"},       {"SIN RESPONSABLE", "#7A48B5", "♙"},
    {"SIN PRÓXIMA FECHA", "#3D7CD3", "▣"}, {"GESTIÓN VENCIDA", "#C24A62", "◴"},
};
// A signal or intervention whose key has no colour of its own.
inline constexpr const char* SENAL_OTRA = "#7651C7";
// The accent of the direction panels' reading.
inline constexpr const char* MORADO_LECTURA = "#7145B2";

// ---- States of a case ----
// A case state's colours are the table's (`estados_caso::ESTADOS`); these are
// OPORTUNIDADES' own: a case nobody owns yet, and a code outside the table.
struct ColorEstado {
    const char* fondo;
    const char* texto;
};
inline constexpr ColorEstado POR_ASIGNAR{"#F0E7FB", "#7142B5"};
inline constexpr ColorEstado ESTADO_OTRO{"#F1EFF4", "#625A68"};

// ---- Accents ----
// PANORAMA's purple.
inline constexpr const char* MORADO = "#7948B5";
// The results panel's accent.
inline constexpr const char* ACENTO_RESULTADOS = "#6F42B5";

}  // namespace ui::equipo::paleta

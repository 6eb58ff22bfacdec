#pragma once
// The words a screen shows for the codes the store keeps. One function per
// vocabulary, used by every screen and report that shows one of its codes;
// a code that a vocabulary does not know reads with blanks for underscores,
// never as the bare code.
#include <optional>
#include <string>
#include <string_view>

namespace core::servicios::etiquetas {

// A follow-up state (the six stored ones plus POR_ASIGNAR, VENCIDA and
// SECUNDARIA, the three a screen derives): "EN_GESTION" is "EN GESTIÓN",
// "POSPUESTO" "POSPUESTA". Case and surrounding blanks of the code do not matter.
// Without a label for the code, no value.
std::optional<std::string> etiqueta_estado_gestion(std::string_view codigo);
// The label, else the code with blanks for underscores.
std::string estado_gestion_visible(std::string_view codigo);

// A client's portfolio state at a cut: "EN_RIESGO_RECUPERACION" is
// "EN RIESGO · RECUPERACIÓN". Without a label for the code, no value.
std::optional<std::string> etiqueta_estado_cartera(std::string_view codigo);

// A stored opportunity description as a screen shows it: a portfolio state
// code in words, any other text as it is.
std::string descripcion_visible(std::string_view descripcion);

// The metric and the action of a goal event: "CLIENTES_NUEVOS" is
// "Clientes nuevos", "DEFINIR" is "Meta definida".
std::string metrica_meta_visible(std::string_view metrica);
std::string accion_meta_visible(std::string_view accion);

// An assignment event's action: "ASIGNAR" is "Responsable asignado",
// "RETIRAR" is "Responsable retirado".
std::string accion_asignacion_visible(std::string_view accion);

// How far the loaded sales cover a period: "SIN_DATOS" is "sin datos",
// "PARCIAL" is "parcial", "COMPLETA" is "completa".
std::string cobertura_visible(std::string_view estado);

// A case's commercial state in a load's evaluation, in lower-case words for
// a sentence: "RECUPERACION_PARCIAL" is "recuperación parcial",
// "SIGUE_PENDIENTE" "pendiente", "RECUPERADO" "recuperado". Another code
// reads in lower case with blanks for underscores.
std::string estado_comercial_visible(std::string_view codigo);

// Any code with blanks for underscores: "SIN_FECHA" is "SIN FECHA".
std::string sin_guiones(std::string_view codigo);

}  // namespace core::servicios::etiquetas

#pragma once
// What the follow-up cards' evidence bridge needs without Qt: the official
// company and cut of a card (the data cut of the company's latest engine run)
// and the card's context in the shape of an agenda record, so that the
// client evidence dialog chooses its tabs as it does in the agenda.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>

#include "core/plataforma/registro.hpp"
#include "core/servicios/agenda/agenda.hpp"

namespace core::servicios::seguimiento_evidencia_agenda_v18 {

using core::plataforma::Registro;

inline constexpr const char* VERSION_EVIDENCIA_AGENDA = "SEGUIMIENTO_EVIDENCIA_AGENDA_V1_8";

std::filesystem::path DB();

// (company, cut of at most ten characters or none). A set `corte` wins
// without reading the store; a missing store or a company without runs gives
// no cut. Errors reading the store reach the caller.
std::pair<std::int64_t, std::optional<std::string>> _empresa_corte(const Registro& ctx,
                                                                   const std::filesystem::path& db = DB());

// The card context as an agenda record: every key of `ctx`, then
// `producto_id_orbel`, `senal_origen`, `_v6_meta` and `_op`.
agenda::RegistroAgenda contexto_agenda(const Registro& ctx);

}  // namespace core::servicios::seguimiento_evidencia_agenda_v18

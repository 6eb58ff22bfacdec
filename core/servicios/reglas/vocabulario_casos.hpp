#pragma once
// The words a case is read by, written once: whether a stored follow-up
// state closes a case, whether a follow-up user is the program itself, and
// which evolution codes of a load's evaluation read the case recovered.
// Every reader of a case's state or of who moved it (the case rule, prior
// management, the closure audit, the board's current data, RESUMEN) asks
// these functions instead of comparing texts of its own.
#include <string>
#include <string_view>

#include "core/plataforma/valor.hpp"

namespace core::servicios::vocabulario_casos {

using core::plataforma::Valor;

// A stored state read as the rules read it: no accents, upper case, trimmed,
// inner blanks as underscores, the older spellings HECHA and PERDIDA as HECHO
// and PERDIDO; "" for a missing value.
std::string estado_normal(const Valor& estado);

// A state that closes the case: HECHO or PERDIDO, in any spelling
// `estado_normal` reads.
bool estado_de_cierre(const Valor& estado);
// The same of a state already read by `estado_normal`: the table of states
// (`estados_caso::ESTADOS`) says which close the case.
bool cierre_normalizado(std::string_view normal);

// A state that closes the case as done: HECHO (or HECHA).
bool estado_hecho(const Valor& estado);

// What brings a closed case back to the agenda, as the case rule opens a new
// episode (`ciclo_casos`), in a user's words: after a person's closure, a
// later run that detects the key again and whose load reads it worse, or its
// return after a run without it (a key no run detects stays closed); after
// the system's closure, the next run that detects the key, or a person's
// movement (an assignment, a management, a comment); a person's HECHO or
// PERDIDO right after it confirms it and opens nothing.
std::string como_vuelve_un_caso_cerrado();

// The follow-up kind (`seguimiento_detalles.tipo_contacto`) a person's word on
// DORVA's closure is stored with (`ciclo_casos::Movimiento::palabra_sobre_cierre`):
// no management (`gestion_previa::es_gestion`), whatever reader asks.
inline constexpr const char* TIPO_PALABRA_SOBRE_CIERRE = "PALABRA_SOBRE_CIERRE";

// The program's own user: one whose comparison form contains "AUTOM" (the
// automatic user "TORVANE (AUTOMÁTICO)" among others), or is exactly ORBEL or
// TORVANE. It is nobody's adviser, so a
// movement it wrote is never a person's management.
bool es_usuario_sistema(const Valor& usuario);

// The automatic closing process, the one that writes automatic closures under
// "TORVANE (AUTOMÁTICO)": a user of the program (`es_usuario_sistema`) whose
// comparison form contains "AUTOMATIC" and also "ORBEL" or "TORVANE". A bare
// "ORBEL", "TORVANE" or "usuario automático" is the program's but closes
// nothing automatically, so the audit of automatic closures leaves its
// closures alone.
bool es_proceso_automatico(const Valor& usuario);

// The name the screens show for the program's automatic user.
inline constexpr const char* USUARIO_AUTOMATICO_VISIBLE = "DORVA (AUTOMÁTICO)";
// A follow-up user as a screen names it: the automatic user, today's
// "TORVANE (AUTOMÁTICO)" or the earlier "ORBEL (AUTOMÁTICO)" in any case,
// accent or spacing (a name holding "AUTOM" and "ORBEL" or "TORVANE"), as
// `USUARIO_AUTOMATICO_VISIBLE`; any other name trimmed, as stored ("" for none).
std::string usuario_visible(const Valor& usuario);

// The evolution a load's evaluation stored for a case (`evolucion_comercial`)
// that reads it recovered: RECUPERADO, or the comparison's older code
// CUBIERTO_RESUELTO.
bool evolucion_recuperada(std::string_view codigo);
// A partial recovery: RECUPERACION_PARCIAL, or the older MEJORA_PARCIAL.
bool evolucion_parcial(std::string_view codigo);
// Either of them: the load read the case better.
inline bool evolucion_mejora(std::string_view codigo) {
    return evolucion_recuperada(codigo) || evolucion_parcial(codigo);
}
// The recovered codes as an SQL list, for a query that selects them: "('RECUPERADO','CUBIERTO_RESUELTO')".
inline constexpr const char* SQL_EVOLUCIONES_RECUPERADAS = "('RECUPERADO','CUBIERTO_RESUELTO')";

}  // namespace core::servicios::vocabulario_casos

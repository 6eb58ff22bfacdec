#pragma once
// Prior management: which follow-up movements are a person's management of a
// case, and whether one precedes a load's result. Every reader that tells a
// result "with prior management" from one without (the load's evaluation, the
// changes panel through it, the results' cases and the board's marks) asks
// these two functions.
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "core/plataforma/fechas.hpp"
#include "core/plataforma/valor.hpp"
#include "core/servicios/reglas/calendario_datos.hpp"

namespace core::servicios::gestion_previa {

using core::plataforma::Fecha;
using core::plataforma::Valor;

// The states that leave a case being worked (or closed by whoever worked it).
inline constexpr std::array<std::string_view, 5> ESTADOS_DE_GESTION{"EN_GESTION", "POSPUESTO", "SIN_FECHA_PROXIMA",
                                                                    "PERDIDO", "HECHO"};

// A movement the system wrote, not a person: the program's own user
// (`vocabulario_casos::es_usuario_sistema`), or an
// imported sale's or automatic origin ("VENTA_IMPORTADA", "AUTOMATICO",
// "AUTOMATICO_VENTA").
bool es_del_sistema(const Valor& usuario, const Valor& origen);

// A movement a person made that works the case. Never the system's: a user
// that reads "AUTOM..." or is named ORBEL or TORVANE, or an imported sale's or
// automatic origin ("VENTA_IMPORTADA", "AUTOMATICO", "AUTOMATICO_VENTA").
// Never a bare assignment (contact kind "ASIGNACION"). Otherwise a contact of
// any kind, or a movement that leaves the case in one of ESTADOS_DE_GESTION.
// Texts compare without accents, case or surrounding blanks; a state's inner
// blanks read as underscores ("Sin fecha próxima").
bool es_gestion(const Valor& usuario, const Valor& origen, const Valor& tipo_contacto, const Valor& estado);

// What a management must precede to count as prior to a load's result.
struct Referencia {
    // The load's commit time as the store wrote it (`cargas.fecha_carga`,
    // "YYYY-MM-DD HH:MM:SS", the clock the follow-up rows are written with):
    // read only for a movement that does not record its load.
    Valor confirmacion_carga;
    // The day of the result the management would be credited with: read when
    // the load has no readable commit time, and on current data.
    std::optional<Fecha> dia_evidencia;
    // The company's calendar, which says whether the data was current when a
    // movement was recorded; none: the commit alone decides.
    const calendario_datos::CalendarioDatos* calendario = nullptr;
    // The load whose result it is.
    std::optional<std::int64_t> carga_id = {};
};

// A movement is prior to the load when it was saved before the load was
// committed: an export of a past period holds sales dated years before every
// management, so a sale's date in the file never decides. The order is the
// order of events (`calendario_datos::despues_de_la_carga`): a movement that
// records the last load committed when it was saved is prior to every later
// load, in whatever second either fell; the load's analysis, its automatic
// closures and a person's action saved right after the commit are after it.
// A load's own closures are its own by identity (the load they name). A
// movement an older store holds without its load is read from its time
// against the commit time, a movement of the commit's own second after it;
// without a commit time, a movement on or before the evidence day is prior.
// A movement whose time does not read as a date is never left out for it.
// On current data (by `referencia.calendario`, for a movement stored on an
// opportunity of run `m.ejecucion_id`) a movement must also come on or before
// the evidence day: a sale made before a person acted is never theirs.
bool es_previa(const calendario_datos::Movimiento& m, const Referencia& referencia);
// The same for a movement known by its time (and run) alone.
bool es_previa(const Valor& fecha, const Referencia& referencia, std::optional<std::int64_t> ejecucion = std::nullopt);

}  // namespace core::servicios::gestion_previa

#pragma once
// The states a case shows, written once: each visible state's code, its
// label on the board's filter, whether it closes the case, its colours, and
// the bucket of RESUMEN's follow-up strip it falls in; and the strip's five
// buckets, each with the label of its counter and where the counter opens.
// A state is added here and nowhere else: the board (its filter, cards and
// indicators, one counter per state), the strip, whether a stored state
// closes a case (`vocabulario_casos::estado_de_cierre`), the forecast's
// closed opportunities and the colours of OPORTUNIDADES' badges and its
// dialog read these tables instead of listing the states again.
#include <array>
#include <cstddef>
#include <string_view>

namespace core::servicios::estados_caso {

// RESUMEN's follow-up strip, in its order.
enum class Cubeta : std::size_t { pendientes, pospuestos, sin_fecha, hechos, perdidos };
inline constexpr std::size_t N_CUBETAS = 5;

struct EstadoCaso {
    const char* estado;    // the visible state code (`_estado_visible`)
    const char* etiqueta;  // the board's filter entry
    bool cierra;           // HECHO and PERDIDO close the case
    const char* fondo;     // the state's badge
    const char* texto;
    Cubeta cubeta;
};

// PENDIENTE, EN_GESTION, POSPUESTO, VENCIDA, SIN_FECHA_PROXIMA, HECHO,
// PERDIDO, in the board's filter order. A case being worked, pending or
// overdue is due in the agenda (PENDIENTES); a postponement still to come,
// one left without a date and the two closures have a bucket each.
inline constexpr std::array<EstadoCaso, 7> ESTADOS{{
    {"EN_GESTION", "En gestión", false, "#E3EEFF", "#2861B8", Cubeta::pendientes},
    {"POSPUESTO", "Pospuestas", false, "#FCE9DB", "#A45B24", Cubeta::pospuestos},
    {"VENCIDA", "Vencidas", false, "#FBE3E5", "#C8374A", Cubeta::pendientes},
    {"SIN_FECHA_PROXIMA", "Sin fecha próxima", false, "#F0EFF2", "#6C6372", Cubeta::sin_fecha},
    {"PENDIENTE", "Pendientes", false, "#FFF1D8", "#9A6411", Cubeta::pendientes},
    {"HECHO", "Hechas", true, "#E2F5EA", "#23734C", Cubeta::hechos},
    {"PERDIDO", "Perdidas", true, "#F8E3E6", "#A83D4D", Cubeta::perdidos},
}};

// The entry of a visible state code, or null outside the table.
const EstadoCaso* estado(std::string_view codigo);
// Its position in ESTADOS (an entry of the table).
inline std::size_t posicion(const EstadoCaso& e) { return static_cast<std::size_t>(&e - ESTADOS.data()); }

// One counter of the strip. `estado` is the board state its counter opens
// the board in; none (PENDIENTES) opens AGENDA on its open actions, since
// the board lists only the cases in motion and the agenda every open one.
struct CubetaFranja {
    Cubeta cubeta;
    const char* etiqueta;
    const char* estado;
};
inline constexpr std::array<CubetaFranja, N_CUBETAS> FRANJA{{
    {Cubeta::pendientes, "PENDIENTES", nullptr},
    {Cubeta::pospuestos, "POSPUESTOS", "POSPUESTO"},
    {Cubeta::sin_fecha, "SIN FECHA", "SIN_FECHA_PROXIMA"},
    {Cubeta::hechos, "HECHOS", "HECHO"},
    {Cubeta::perdidos, "PERDIDOS", "PERDIDO"},
}};

inline constexpr std::size_t indice(Cubeta c) { return static_cast<std::size_t>(c); }

}  // namespace core::servicios::estados_caso

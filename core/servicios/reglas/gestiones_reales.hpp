#pragma once
// The real managements of a company's cases: every follow-up movement a
// person made that works a case (`gestion_previa::es_gestion`), with the day
// it falls on in the data's calendar, and the first one of each episode of
// each key. Who a management's result is credited to
// (`ciclo_casos::CreditoPorCarga`) and the impact evaluation read them here.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/plataforma/fechas.hpp"

namespace SQLite {
class Database;
}

namespace core::servicios::ciclo_casos {
class LectorCasos;
}

namespace core::servicios::gestiones_reales {

using core::plataforma::Fecha;

// Keys per query when a list of keys is asked.
inline constexpr std::size_t LOTE_CLAVES = 250;

struct GestionReal {
    Fecha fecha;            // the day it was recorded, by the clock
    std::string fecha_iso;  // that day as text
    Fecha dia_datos;        // the day it falls on (`calendario_datos::CalendarioDatos::dia`)
    // The first day of the month whose views list it when it is read
    // (`calendario_datos::CalendarioDatos::mes_de_la_gestion`).
    Fecha mes_datos;
    std::int64_t seguimiento_id = 0;
    std::string responsable_evento;  // the user stored with the movement, trimmed
    std::string estado_inicial;
};

// Every real management of the company's keys (of `claves` when given),
// earliest day first, then the lowest follow-up id, each told to `cada` with
// its key and the run and opportunity it is stored on. Automatic closures of
// imported sales and bare assignments are passed over, and so is a movement
// whose time reads as no date. One query per LOTE_CLAVES keys, or one for all.
using Cada = std::function<void(const std::string& clave, std::int64_t ejecucion_id, std::int64_t oportunidad_id,
                                GestionReal gestion)>;
void leer(SQLite::Database& con, std::int64_t empresa_id, const std::vector<std::string>* claves, const Cada& cada);

// The first real management of each episode of each key of the company,
// whichever run lists the key now: a management belongs to the episode it was
// made in (`ciclo_casos::LectorCasos::episodio_de_accion`), whatever episode follows.
struct GestionDeEpisodio {
    std::string clave;
    std::int64_t episodio = 0;        // `ciclo_casos::Episodio::numero`
    std::int64_t ejecucion_id = 0;    // the run of the opportunity it is stored on
    std::int64_t oportunidad_id = 0;  // that opportunity
    GestionReal gestion;
};
std::vector<GestionDeEpisodio> primeras_por_episodio(SQLite::Database& con, std::int64_t empresa_id,
                                                     const ciclo_casos::LectorCasos& casos);

}  // namespace core::servicios::gestiones_reales

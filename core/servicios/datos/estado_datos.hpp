#pragma once
// The data behind the DATOS screen: the state of the stored sales history
// (cut, stored lines, last completed load, the latest loads) and the Demo's
// provenance state. Read-only.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/demo/demo_lifecycle.hpp"
#include "core/plataforma/valor.hpp"

namespace core::servicios::estado_datos {

using core::plataforma::Valor;

// What every screen says while the company holds no sale yet (no store, or a
// store without sales lines): there is nothing to read, and where to begin.
inline constexpr const char* TEXTO_SIN_VENTAS =
    "Aún no hay ventas cargadas. Para empezar, ve a DATOS y carga el archivo de ventas; cada pantalla mostrará su "
    "análisis en cuanto termine la carga.";

// One load of the history, values as stored.
struct CargaHistorial {
    Valor carga_id;
    Valor fecha_carga;
    Valor nombre_archivo;
    Valor filas_importadas;
    Valor filas_excluidas;
    Valor filas_duplicadas;
    Valor estado;
    Valor tipo_carga;
    // The lines the file held, and those of them not stored because they
    // carry no readable date: the file's lines less the stored, excluded and
    // duplicate ones (missing when the load does not record its file's lines,
    // or the load is not completed).
    Valor filas_archivo;
    Valor filas_sin_fecha;
};

// filas_sin_fecha of a load from its other counts.
Valor lineas_sin_guardar(const CargaHistorial& c);

// What the screen shows of the stored history.
struct EstadoDatos {
    Valor corte;                         // latest date of a VENTA line (year-month-day), missing when none
    Valor movimientos;                   // stored lines of the company, missing when not read
    Valor ultima_carga;                  // latest `fecha_carga` of a completed load
    std::vector<CargaHistorial> cargas;  // up to 10, highest `carga_id` first
    std::string aviso;                   // replaces the status line when not empty
    core::demo_lifecycle::EstadoDemo demo;
};

// Reads the status of company `empresa_id` from the commercial database on a
// screen reader's read-only connection of its own (busy timeout 8 s); never
// writes. Without a database file it opens nothing and returns the notice.
// SQLite errors and errors of the Demo state propagate.
EstadoDatos leer_estado_datos(std::int64_t empresa_id);

// What the company's stored data are now: its latest engine run and its sales
// lines (count, highest id, latest date), the state the result memos key on,
// and which store holds them: its identity and the count of DORVA's commits
// it carries (its header's application id and user version). A new load or
// a new run, from this program or another, changes it; so does any commit of
// DORVA's (a follow-up saved in the console) and an older copy put in the
// store's place and accepted, which may hold the same sales and run but not
// the assignments and follow-ups saved after it.
struct FirmaDatos {
    std::int64_t ultima_ejecucion = 0;
    std::int64_t lineas = 0;
    std::int64_t ultima_venta_id = 0;
    std::string ultima_fecha;
    std::int64_t base_id = 0;
    std::int64_t cambios = 0;
    std::string huella_lectura;  // moved by every write to the sales or their masters, whoever made it
    bool operator==(const FirmaDatos&) const = default;
};

// The signature on a read-only connection of its own; none without a store
// holding sales and runs. SQLite errors propagate.
std::optional<FirmaDatos> leer_firma_datos(std::int64_t empresa_id);

}  // namespace core::servicios::estado_datos

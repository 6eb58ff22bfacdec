#pragma once
// The commercial agenda of a saved engine run: one action per prioritised,
// manageable client for its leading engine family, placed in its tray with
// its timing, texts and amount, joined with the run's opportunity and its
// follow-up state, and split between the agenda and the actions outside it.
// Only reads the store.
//
// The module is split by step: values (agenda_comercial_orbel_valores.cpp),
// timing rules, RECUPERAR context and console report (_momento.cpp), action
// and motive texts (_textos.cpp) and the assembly (agenda_comercial_orbel.cpp),
// which reads the run's client table through the run dashboard service.
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/plataforma/registro.hpp"
#include "core/plataforma/tabla.hpp"
#include "core/plataforma/valor.hpp"

namespace core::servicios::agenda_comercial_orbel {

using core::plataforma::Registro;
using core::plataforma::Tabla;
using core::plataforma::Valor;

inline constexpr const char* VERSION_MODULO = "AGENDA_COMERCIAL_ORBEL_V5";

inline constexpr double FACTOR_ACTIVACION_ALERTA_CICLO = 1.25;
inline constexpr double DIAS_ALERTA_RECUPERAR_HOY = 3;
inline constexpr double DIAS_ALERTA_RECUPERAR_SEMANA = 25;
inline constexpr double DIAS_ANTICIPAR_HOY = 3;
inline constexpr double DIAS_ANTICIPAR_SEMANA = 7;

// ---- One row read by column name ---------------------------------------------------
// A dashboard row: row i of a table, or a loose record. An absent column and a
// missing cell both read as missing.
class Fila {
public:
    Fila(const Tabla& tabla, std::size_t i) : tabla_(&tabla), i_(i) {}
    explicit Fila(const Registro& registro) : registro_(&registro) {}
    Valor operator[](std::string_view nombre) const;

private:
    const Tabla* tabla_ = nullptr;
    std::size_t i_ = 0;
    const Registro* registro_ = nullptr;
};

// ---- Values -------------------------------------------------------------------------
// Trimmed text ("12", "12.5", "12.0" for numbers; "True"/"False"); missing,
// NaN or blank give `defecto`.
std::string texto_seguro(const Valor& valor, std::string_view defecto = "");
// Upper case, canonical decomposition without non-spacing marks, single blanks.
std::string normalizar_texto(const Valor& valor);
// The number of a value (bool 1/0, numbers, decimal texts with "."); missing,
// NaN or unreadable give `defecto`.
std::optional<double> a_float(const Valor& valor, std::optional<double> defecto = std::nullopt);
// a_float truncated toward zero; missing, infinite or unreadable give `defecto`.
std::optional<std::int64_t> a_int(const Valor& valor, std::optional<std::int64_t> defecto = std::nullopt);
// True for a true flag, or for TRUE, YES, 1, SI after normalizar_texto.
bool a_bool(const Valor& valor);
// The first value that is neither missing nor blank text; missing when none.
Valor primer_valor(std::initializer_list<Valor> valores);
// "$1,234.50", "-$1,234.50"; "—" when a_float gives missing.
std::string moneda(const Valor& valor);
// "DD/MM/YYYY" of a date or date-time text; missing when unreadable.
std::optional<std::string> formato_fecha(const Valor& valor);

// ---- Timing rules ---------------------------------------------------------------------
struct Momento {
    std::string nivel_agenda;
    std::string grupo_agenda;
    std::int64_t orden_grupo = 0;
    std::string cuando;
    std::string por_que_ahora;
    double dias_urgencia = 999;
    // RECUPERAR only.
    std::optional<double> dias_atraso;
    std::optional<double> dias_desde_alerta;
    std::optional<std::int64_t> umbral_alerta;
    std::optional<std::string> estado_recuperar;
};

// "1 día", "2.5 días", "12 días", "-1 día"; missing counts as 0.
std::string texto_dias(const Valor& valor);
std::string texto_dias(double valor);
std::vector<std::string> senales_recuperar(const Fila& fila);
std::string unir_senales(const std::vector<std::string>& senales);
Momento clasificar_momento(const Fila& fila);
Momento momento_recuperar(const Fila& fila);
Momento momento_anticipar(const Fila& fila);
Momento momento_proteger(const Fila& fila);
Momento momento_crecer(const Fila& fila);

// The RECUPERAR context of the company: cliente_id_orbel and the engine's cycle
// columns prefixed "rec_", one row per client; empty when the engine cannot run.
// Memoised per company for the store's current state (its latest run and its
// sales): a new run or new sales make the next call run the engine again, and
// a failure is never remembered. The caller owns the returned table.
Tabla cargar_contexto_recuperar(std::int64_t empresa_id);

// ---- Texts --------------------------------------------------------------------------
std::string accion_recuperar(const Fila& fila);
std::string motivo_recuperar(const Fila& fila);
std::string accion_anticipar(const Fila& fila);
std::string motivo_anticipar(const Fila& fila);
std::string accion_crecer(const Fila& fila);
std::string motivo_crecer(const Fila& fila);
std::string accion_proteger(const Fila& fila);
std::string motivo_proteger(const Fila& fila);

// ---- Assembly -------------------------------------------------------------------------
struct MontoAccion {
    std::optional<double> monto;
    std::string tipo_monto;
};

// The tray place of a case being worked whose key the latest run does not
// list (in the PROXIMA GESTION tray, after the run's own trays 1 to 5):
// every reader that orders the agenda by tray lists it after the current cases.
inline constexpr std::int64_t ORDEN_FUERA_DEL_ANALISIS = 6;

struct AccionAgenda {
    std::optional<std::int64_t> cliente_id_orbel;
    std::string cliente;
    std::string responsable;
    std::string grupo_agenda;
    std::string nivel_agenda;
    std::int64_t orden_grupo = 99;
    std::string accion;
    std::string motivo;
    std::string por_que_ahora;
    std::string cuando;
    double dias_urgencia = 999;
    std::optional<double> dias_atraso;
    std::optional<double> dias_desde_alerta;
    std::optional<std::int64_t> umbral_alerta;
    std::optional<std::string> estado_recuperar;
    std::optional<double> monto;
    std::string tipo_monto;
    std::string producto;
    std::string sku;
    double score_orbel = 0;
    std::int64_t ranking_orbel = 999999;
    std::string motor_origen;
    std::string senal_origen;
};

MontoAccion obtener_monto_accion(const Fila& fila);
AccionAgenda construir_accion(const Fila& fila);

struct ResumenAgenda {
    std::int64_t total = 0;
    std::int64_t total_antes_seguimiento = 0;
    std::int64_t fuera_agenda = 0;
    std::int64_t actuar_hoy = 0;
    std::int64_t preparar_hoy = 0;
    std::int64_t atender_semana = 0;
    std::int64_t reactivar_cartera = 0;
    std::int64_t proxima_gestion = 0;
    std::int64_t fuera_hecho = 0;
    std::int64_t fuera_pospuesto = 0;
    std::int64_t fuera_sin_fecha_proxima = 0;
    std::int64_t fuera_perdido = 0;
    bool operator==(const ResumenAgenda&) const = default;
};

struct ResultadoAgenda {
    std::string version = VERSION_MODULO;
    std::string version_seguimiento;
    std::int64_t empresa_id = 1;
    std::int64_t ejecucion_id = 0;
    std::string fecha_corte;
    std::string fecha_gestion;
    Tabla agenda;
    Tabla fuera_agenda;
    ResumenAgenda resumen;
    // Set by the screen cache: true when rebuilt from its file.
    std::optional<bool> origen_cache;
};

// The key of each of the agenda's open actions (`agenda`), one per action,
// in its order: "#" and the opportunity id for a row without a key.
std::vector<std::string> claves_agenda(const ResultadoAgenda& resultado);

// The agenda of the company's run (default: latest) at the management date
// (a "YYYY-MM-DD" text; missing or empty: today).
ResultadoAgenda obtener_agenda_comercial(std::int64_t empresa_id = 1, std::optional<std::int64_t> ejecucion_id = {},
                                         const Valor& fecha_gestion = {});

// Console report: banner, tray counts and the first `limite` actions (of the
// tray `grupo` when given), or "No hay acciones para mostrar.".
void imprimir_agenda(const ResultadoAgenda& resultado, const std::optional<std::string>& grupo = std::nullopt,
                     std::size_t limite = 20);

namespace detalle {
// The column names of the agenda tables, in order (23 action fields, then the
// nine follow-up fields; orden_trabajo is added to the agenda).
const std::vector<std::string>& columnas_accion();
const std::vector<std::string>& columnas_seguimiento();
// The type of every column of the agenda tables, orden_trabajo included.
const std::map<std::string, core::plataforma::TipoColumna>& tipos_columnas();
// Replaces the RECUPERAR engine for the rest of the process (tests); an empty
// function restores the real one. The function returns the engine's
// `recuperar` table or throws.
void fijar_motor_recuperar(std::function<Tabla(std::int64_t empresa_id)> motor);
// Engine runs made by cargar_contexto_recuperar so far.
std::uint64_t ejecuciones_motor_recuperar();
// Forgets every remembered context.
void olvidar_contextos_recuperar();
}  // namespace detalle

}  // namespace core::servicios::agenda_comercial_orbel

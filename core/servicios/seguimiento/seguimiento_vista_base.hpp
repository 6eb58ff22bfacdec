#pragma once
// The follow-up board's judgement of its cases, without a display: the
// display formatters, the case rules (real management, signal hierarchy,
// movement statistics, order), the merge of one read (statistics per key,
// current-data overlay, kept cases, one case per follow-up key, order), the
// indicator counts and attention rules, the filter pass, and the texts of a
// case card, of the reading panel and of the history box. The screen only
// lays these out. Today's date is always an argument.
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <string_view>
#include <utility>
#include <vector>

#include "core/plataforma/fechas.hpp"
#include "core/plataforma/registro.hpp"
#include "core/plataforma/valor.hpp"
#include "core/servicios/reglas/calendario_datos.hpp"
#include "core/servicios/reglas/estados_caso.hpp"
#include "core/servicios/seguimiento/seguimiento_datos_vigentes.hpp"
#include "core/servicios/seguimiento/seguimiento_panel.hpp"

namespace core::servicios::seguimiento_vista_base_v1 {

using core::plataforma::Fecha;
using core::plataforma::Registro;
using core::plataforma::Valor;

inline constexpr const char* VERSION_MODULO = "SEGUIMIENTO_MI_EQUIPO_GERENCIAL_CORRECCION_INTEGRAL_20261030";
inline constexpr const char* SIN_COMENTARIO = "Sin comentario registrado";

// ---- Display formatters -------------------------------------------------------------------

// A date and time of day without zone; the minimum (1 January of year 1,
// midnight) stands for no date.
struct FechaHora {
    Fecha dia{1, 1, 1};
    std::int32_t segundos = 0;  // since midnight
    std::int32_t microsegundos = 0;
    auto operator<=>(const FechaHora&) const = default;
    bool operator==(const FechaHora&) const = default;
    bool es_minima() const { return *this == FechaHora{}; }
};

// Trimmed text of a value; "" for no value; integers as digits.
std::string _txt(const Valor& v);
// "DORVA (AUTOMÁTICO)" for the program's automatic users
// (`vocabulario_casos::usuario_visible`); the trimmed text otherwise.
std::string _usuario_visible(const Valor& v);
// The ISO date of the first ten characters, or none.
std::optional<Fecha> _fecha(const Valor& v);
// dd/mm/yyyy or "—".
std::string _fecha_visible(const Valor& v);
// ISO date-time ("T" or one other separator, optional seconds, fraction and
// offset; "Z" read as +00:00); the offset is dropped, not applied. Then the
// ISO date of the first ten characters at midnight; else the minimum.
FechaHora _fecha_hora(const Valor& v);
// The stored state as the case rule reads it (`vocabulario_casos::estado_normal`:
// an older "Hecha" is HECHO; "PENDIENTE" when empty), or VENCIDA for an open
// case whose next management date is before `hoy`.
std::string _estado_visible(const Registro& fila, Fecha hoy);
// The trimmed comment, or "Sin comentario registrado".
std::string _situacion(const Registro& fila);

// Whether a value counts as set: not missing, "", 0 or false.
bool _puesto(const Valor& v);

// ---- Case rules ---------------------------------------------------------------------------

// A movement that a person made that works the case (`gestion_previa::es_gestion`).
bool _es_gestion_real(const Registro& mov);

struct Jerarquia {
    std::string principal;
    std::vector<std::string> factores;  // at most three
    bool operator==(const Jerarquia&) const = default;
};
// The service's principal motive (the row's detector, description or action
// when it has none) and up to three secondary signals, repetitions dropped.
// `inteligencia` may be null.
Jerarquia _jerarquia(const Registro& fila, const seguimiento_panel::Inteligencia* inteligencia);

struct Estadisticas {
    std::int64_t movimientos = 0;
    std::int64_t gestiones_reales = 0;
    std::optional<Registro> ultima_gestion;
    // The day the latest management falls on among the sales (a past
    // export's follow-ups are recorded years after its sales); none without
    // a sales calendar, and then the recorded day stands alone.
    std::optional<Fecha> dia_ultima_gestion;
    std::optional<Registro> primera_gestion;
    std::optional<std::int64_t> dias_sin_movimiento;
    std::optional<std::int64_t> tiempo_primera_gestion;
    std::int64_t posposiciones = 0;
    bool operator==(const Estadisticas&) const = default;
};
Estadisticas _estadisticas_movimientos(const std::vector<Registro>& movimientos, Fecha hoy);

// (whether the case is no longer in the latest analysis, `es_actual` false:
// those come after the current cases; minus the yyyymmddhhmmss stamp of the
// activity date, or 0 without one; the case-folded client). Smaller comes first.
std::tuple<bool, std::int64_t, std::string> _prioridad_orden(const Registro& fila);
// The number before `patron` (a regular expression) in the upper-cased text.
std::optional<std::int64_t> _numero_detector(const Valor& detector, const std::string& patron);
bool _es_senal_producto(const Registro& fila);
// The twelve keys the agenda's evidence bridge reads.
Registro _contexto_evidencia(const Registro& fila, const Valor& corte, const Valor& empresa_id);

// ---- One read merged into cases -------------------------------------------------------------

// One case of the board: the row (view-model fields, current-data overlay,
// `_seg_principal`) and its secondary signals.
struct Caso {
    Registro fila;
    std::vector<std::string> factores;  // `_seg_factores`
    // Same keys with equal values, in any order.
    bool operator==(const Caso& o) const;
};

struct Fusion {
    std::map<std::string, Estadisticas> stats;  // by trimmed follow-up key
    std::vector<Caso> casos;                    // one per key, in display order
};

// The follow-up key of a row: `clave_seguimiento`, else `clave_oportunidad`
// (the first set as stored), trimmed.
std::string clave_caso(const Registro& fila);
// The statistics of a case (empty when its key has none).
const Estadisticas& estadisticas_de(const std::map<std::string, Estadisticas>& stats, const Registro& fila);

// The day of the sales' calendar a movement falls on (the results' sales
// calendar, `calendario_datos::CalendarioDatos::dia`).
using DiaEnVentas = std::function<std::optional<Fecha>(const calendario_datos::Movimiento& movimiento)>;

// Statistics per key of the history, the current rows laid over with the
// snapshot (null: no overlay), the rows nobody touched dropped, one case per
// follow-up key, ordered by activity. With `dia_en_ventas`, each latest
// management also gets its day among the sales, and with `hoy_en_ventas` (the
// calendar's today: the clock's on current data, the data's cut on a past
// export) its days without movement are counted from that day to it.
Fusion fusionar(const seguimiento_panel::VistaSeguimiento& datos,
                const seguimiento_datos_vigentes_v18::Vigentes* resolver, Fecha hoy,
                const DiaEnVentas& dia_en_ventas = {}, std::optional<Fecha> hoy_en_ventas = std::nullopt);

// One read of the board as it shows it: the company's follow-up view, laid
// over with its cases' current data and merged into cases at `hoy`. The
// board and every count that opens it (RESUMEN's follow-up strip) read it.
struct LecturaTablero {
    seguimiento_panel::VistaSeguimiento datos;
    Fusion fusion;
    Fecha hoy;
};
LecturaTablero leer_tablero(std::int64_t empresa_id, Fecha hoy, const DiaEnVentas& dia_en_ventas = {},
                            std::optional<Fecha> hoy_en_ventas = std::nullopt);

// The advisers of the filter (raw names, ordered by their folded form) and the
// families (upper case, plain order).
std::vector<std::string> asesores(const std::vector<Caso>& casos);
std::vector<std::string> familias(const std::vector<Caso>& casos);
// "RECUPERAR" -> "Recuperar": first letter of each word upper, the rest lower.
std::string titulo_familia(std::string_view texto);

// ---- Indicators and attention ------------------------------------------------------------

bool _es_pendiente_iniciar(const Registro& f, const Estadisticas& s, Fecha hoy);
bool _es_pospuesta_reiterada(const Estadisticas& s);
bool _es_sin_mov_7d(const Registro& f, const Estadisticas& s, Fecha hoy);
bool _cumple_prioridad(const Registro& f, const Estadisticas& s, const std::string& prioridad, Fecha hoy);

struct Indicadores {
    // The cases in each state of the table, in its order: the lists the
    // board's state filter gives.
    std::array<std::int64_t, estados_caso::ESTADOS.size()> por_estado{};
    // The count of visible state `estado`; 0 outside the table.
    std::int64_t de(std::string_view estado) const;
    std::int64_t hoy = 0, sin_movimiento = 0;
    std::int64_t pendientes_iniciar = 0, pospuestas_reiteradas = 0;
    std::int64_t casos = 0, clientes = 0, asesores = 0;
    // "n oportunidades (x abiertas, y cerradas) · c clientes · a asesores":
    // the board's cases, with the open and closed parts it holds named.
    std::string resumen() const;
};
Indicadores calcular_indicadores(const std::vector<Caso>& casos, const std::map<std::string, Estadisticas>& stats,
                                 Fecha hoy);

// ---- Filter pass ----------------------------------------------------------------------------

struct Filtros {
    std::string buscar;
    std::string asesor = "TODOS";
    std::string estado = "TODOS";
    std::string familia = "TODAS";
    std::string prioridad = "TODAS";
};
// Positions in `casos` of the kept cases, in display order.
std::vector<std::size_t> filtrar(const std::vector<Caso>& casos, const std::map<std::string, Estadisticas>& stats,
                                 const Filtros& filtros, Fecha hoy);
// The cases the board lists under the state filter `estado` alone (TODOS: all of them).
std::int64_t casos_con_estado(const Fusion& fusion, const std::string& estado, Fecha hoy);
// The board's cases by visible state, in one pass: for each state of
// `estados_caso::ESTADOS`, the positions in `casos` of the cases the state
// filter lists, in the order of `casos`.
using CasosPorEstado = std::array<std::vector<std::size_t>, estados_caso::ESTADOS.size()>;
CasosPorEstado casos_por_estado(const std::vector<Caso>& casos, Fecha hoy);
// RESUMEN's follow-up strip: each bucket of `estados_caso::FRANJA` with the
// keys of its cases, so a counter is the size of the list its button opens.
// PENDIENTES holds the agenda's open actions (`acciones_agenda`, one key per
// action, the agenda's `total`), as the board lists only the cases in
// motion; the others hold the board's cases whose visible state falls in the
// bucket. A postponement due today is in the agenda and still postponed on
// the board, so it is in both.
struct FranjaSeguimiento {
    std::array<std::vector<std::string>, estados_caso::N_CUBETAS> casos;
    std::int64_t cuenta(estados_caso::Cubeta c) const {
        return static_cast<std::int64_t>(casos[estados_caso::indice(c)].size());
    }
};
FranjaSeguimiento franja_seguimiento(std::vector<std::string> acciones_agenda, const Fusion& fusion, Fecha hoy);
// The board's open cases, the cases in motion whose visible state closes
// nothing: the company's open cases nobody touched are not among them
// (`ciclo_casos::casos_abiertos` counts every open case).
std::int64_t abiertos_en_tablero(const Fusion& fusion, Fecha hoy);
// The open cases whose next management is due on `hoy` (the board's PARA HOY)
// or before it (VENCIDA): the overdue ones first, oldest date first, then
// today's, each date in the board's display order.
std::vector<const Caso*> compromisos_del_dia(const Fusion& fusion, Fecha hoy);

// ---- Texts of a card, the reading panel and the history ----------------------------------------

struct ColorEstado {
    std::string fondo, texto;
};
// The label of a visible state (the code itself outside the table).
std::string etiqueta_estado(const std::string& estado);
ColorEstado color_estado(const std::string& estado);
std::string color_familia(const std::string& familia);

struct TextosTarjeta {
    std::string cliente, tooltip_cliente;
    std::string estado;  // visible state code
    std::string etiqueta_estado;
    ColorEstado color;
    std::string principal, color_principal;
    std::string factores, tooltip_factores;   // the line and its tooltip
    std::string responsable;                  // the responsible's name alone
    std::optional<std::string> reactivacion;  // the badge's text
    std::string situacion;
    bool sin_comentario = false;
    std::optional<std::string> objetivo;  // product line or affected-products line
    bool objetivo_es_producto = false;
    std::string ultima_gestion, dias, gestiones;  // the three counters
};
TextosTarjeta textos_tarjeta(const Caso& caso, const Estadisticas& stats, Fecha hoy);

struct TextosLectura {
    std::string nombre, estado, principal, factores, datos, situacion, metricas;
};
TextosLectura textos_lectura(const Caso& caso, const Estadisticas& stats, Fecha hoy);

// The mark of a movement in the history.
std::string marca_movimiento(const Registro& mov);
struct TextoHistorial {
    std::string titulo, texto;
};
inline constexpr std::size_t MAXIMO_HISTORIAL = 60;
TextoHistorial texto_historial(const Caso& caso, const std::vector<Registro>& historial, Fecha hoy);

}  // namespace core::servicios::seguimiento_vista_base_v1

#pragma once
// The rules of the unified opportunities panel that need no screen: reading
// the row fields, the base and visible states, the universe of rows (the
// latest run plus the still assigned rows of earlier runs, each once, in
// priority order), the row filter, paging, and the panel's small reads of
// the store (archived ids, follow-up summary, history text).
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/plataforma/registro.hpp"
#include "core/plataforma/valor.hpp"
#include "core/servicios/equipo/equipo_capas.hpp"

namespace core::servicios::oportunidades_panel {

using core::plataforma::Registro;
using core::plataforma::Valor;
using Fila = equipo_capas::OportunidadCapas;

inline constexpr std::size_t PASO_VISIBLE = 150;
inline constexpr std::size_t LIMITE_HISTORIAL = 30;
inline constexpr const char* SIN_COMENTARIO = "Sin comentario registrado";

// Trimmed text form; "" for a missing value; reals in their shortest form ("12.0", "nan").
std::string texto(const Valor& v);
// A number read from the value; missing, empty, false and unreadable give 0.0.
double numero(const Valor& v);
// The id as an integer: integer, real truncated, text of a whole number; nothing otherwise.
std::optional<std::int64_t> id_de(const Valor& v);
// The same with 0 for anything unreadable.
std::int64_t id_o_cero(const Valor& v);

// A closing state (HECHO, PERDIDO) as it is, with or without responsible;
// else "POR_ASIGNAR" without responsible, else the upper-cased state or
// "PENDIENTE". A row that says which set its case is in (its "caso_abierto"
// and "caso_cerrado", as `equipo_gerencial` marks them) reads by it: a
// closed case its closing state, an open one as above, and a row of neither
// (a client's secondary detection nobody holds) "SECUNDARIA".
std::string estado_base(const Registro& r);
// Whether the row is an open case its owner holds (the CON_RESPONSABLE set
// `contar_estados` counts): what a person's tally of opportunities counts.
bool abierto_con_responsable(const Registro& r);
// The base state, or "VENCIDA" for an open assigned row whose next date
// (first ten characters) comes strictly before `hoy` (YYYY-MM-DD).
std::string estado_visible(const Registro& r, const std::string& hoy);
// dd/mm/yyyy of the first ten characters read as an ISO date, else "—".
std::string fecha_visible(const Valor& v);
// The trimmed text, or "esta oportunidad" when empty.
std::string texto_seguro(const Valor& v);

inline constexpr int ESPERA_ARCHIVADOS_MS = 5000;
// The ids set aside by a client reactivation (every company). Read-only,
// 5 s busy timeout; empty when the file or table is missing or on any error.
std::set<std::int64_t> ids_archivados_reactivacion(const std::filesystem::path& db_path);
std::set<std::int64_t> ids_archivados_reactivacion();

// Whether the row is of a case that is no longer in the latest analysis: a
// row of an earlier run (`es_actual` false, as the supervision list marks it).
bool fuera_del_analisis(const Registro& r);

// Rows of the latest run and the assigned rows of earlier runs not present in
// it (by id or key), without the archived ids: the latest run's first, then
// the earlier runs' (`fuera_del_analisis`), each part sorted by score
// descending, folded client ascending, id descending (stable).
std::vector<Fila> universo_unificado(const std::vector<Registro>& oportunidades,
                                     const std::vector<equipo_capas::CapaOportunidad>& capas_oportunidades,
                                     const std::vector<Registro>& supervision,
                                     const std::vector<equipo_capas::CapaOportunidad>& capas_supervision,
                                     const std::set<std::int64_t>& archivados);
// The same over rows that carry their layers; `otros` (the cases of the open
// and closed sets neither list holds, `ModeloEquipo::abiertos_sin_fila` and
// `cerrados_sin_fila`) follow the supervision rows, each key once.
std::vector<Fila> universo_unificado(const std::vector<Fila>& oportunidades, const std::vector<Fila>& supervision,
                                     const std::set<std::int64_t>& archivados);
std::vector<Fila> universo_unificado(const std::vector<Fila>& oportunidades, const std::vector<Fila>& supervision,
                                     const std::vector<Fila>& otros, const std::set<std::int64_t>& archivados);

// The panel's row for a case its rows do not hold, from the row another
// screen names it by (SEGUIMIENTO's card of a case DORVA closed, whose key
// the latest run no longer lists and nobody assigned): its opportunity,
// client, family, signal, score and case state as that row carries them,
// no owner unless it names one, and `es_actual` false. None for a row that
// names no opportunity or no key.
std::optional<Fila> fila_de_referencia(const Registro& referencia);

// The filter widgets as they stand: the values meaning all are "TODAS"/"TODOS".
struct FiltrosOportunidades {
    std::string busqueda;
    std::string familia = "TODAS";
    std::string asignacion = "TODAS";  // CON_RESPONSABLE, SIN_RESPONSABLE
    std::string responsable = "TODOS";
    std::string estado = "TODOS";
};
using Observacion = std::function<std::string(const Fila&)>;
// Whether the row passes the filters; the search (trimmed, case-folded, accents
// kept) looks in client, family, key observation and responsible. The
// observation is only asked for when every other test passed.
bool acepta(const Fila& r, const FiltrosOportunidades& f, const std::string& hoy, const Observacion& observacion);

// The shown slice of the filtered rows and its count line.
struct Pagina {
    std::size_t mostradas = 0;
    std::size_t filtradas = 0;
    bool hay_mas = false;
    std::string info;
};
Pagina paginar(std::size_t filtradas, std::size_t limite);

// The counts of the four state cards over every row, each the rows its state
// filter lists (`estado_base`, `estado_visible`). POR_ASIGNAR (open cases
// without an owner) and CON_RESPONSABLE (open cases an owner holds) are the
// open cases, CERRADAS (HECHO or PERDIDO, whoever owns them) the closed ones,
// and with the secondary detections (SECUNDARIA) they add up to the rows;
// VENCIDA (an owned case whose next management is before `hoy`) is a part
// of CON_RESPONSABLE.
struct ConteoEstados {
    std::int64_t por_asignar = 0, con_responsable = 0, vencidas = 0, cerradas = 0, secundarias = 0;
};
ConteoEstados contar_estados(const std::vector<Fila>& filas, const std::string& hoy);
// The line that names what the cards count and what else the table holds:
// "Casos: 292 abiertos (228 por asignar, 64 con responsable) y 86 cerrados;
// la tabla suma 97 detecciones secundarias."
std::string texto_conjuntos(const ConteoEstados& c);
ConteoEstados contar_estados(const std::vector<const Registro*>& filas, const std::string& hoy);

// The follow-up summary of one opportunity. `leido` is false when the read
// failed (the defaults, or the count already set, stay); such a summary is
// not meant to be kept.
struct ResumenSeguimiento {
    std::int64_t movimientos = 0;
    std::string fecha = "—";
    std::string situacion = SIN_COMENTARIO;
    bool leido = false;
};
// Id 0 reads nothing and gives the defaults with `leido` true.
ResumenSeguimiento resumen_seguimiento(std::int64_t oportunidad_id);

// Why the opportunity matters, in one sentence: the executive summary's scope
// or reference, the priority detail or the management reading, else
// "Score N/100 · referencia comercial N,NNN." (whole numbers, halves to even);
// for a case no longer in the latest analysis, after FUERA_DEL_ANALISIS.
inline constexpr const char* FUERA_DEL_ANALISIS =
    "No está en el último análisis: la última carga ya no detecta esta alerta y su lectura es la de su propio "
    "corte.";
std::string por_que_importa(const Fila& op);
// The next step the reading proposes for the row's state.
std::string que_sigue(const Registro& r, const std::string& hoy);

// The label of a state code, or nothing when it has none.
std::optional<std::string> etiqueta_estado(const std::string& codigo);

// The text of the history box: the RESPONSABLES and GESTIONES blocks (30 newest
// each), a failure block in place of a section that could not be read,
// "Todavía no hay historial." when both are empty.
std::string texto_historial(std::int64_t empresa_id, const Registro& r);

}  // namespace core::servicios::oportunidades_panel

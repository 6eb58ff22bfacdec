#pragma once
// Calendar model of the agenda: the value helpers of its forms, the stored
// metadata of the agenda's opportunities (read in batches, read-only), and
// the temporal record that places one item in the calendar or in the list
// of undated priorities.
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/plataforma/fechas.hpp"
#include "core/plataforma/registro.hpp"
#include "core/plataforma/valor.hpp"
#include "core/servicios/agenda/agenda_comercial_orbel.hpp"
#include "core/servicios/agenda/agenda_seguimiento_explicable.hpp"
#include "core/servicios/agenda/agenda_v3_modelo.hpp"

namespace core::servicios::agenda_v6_modelo {

using agenda_comercial_orbel::Fila;
using core::plataforma::Fecha;
using core::plataforma::Registro;
using core::plataforma::Tabla;
using core::plataforma::Valor;

inline constexpr const char* VERSION = "DORVA_AGENDA_V6_CALENDARIO_1";

// ---- Values -------------------------------------------------------------------------
// Trimmed text form; "" for missing and for "nan", "NaN", "NaT", "None".
std::string texto(const Valor& valor);
// The finite number of a value (decimal texts with blanks), or `predeterminado`.
double numero(const Valor& valor, double predeterminado = 0.0);
// The date in the first ten characters of texto(valor): "YYYY-MM-DD",
// "YYYYMMDD" or an ISO week date ("2024-W10-2", "2024W102"); missing otherwise.
std::optional<Fecha> fecha(const Valor& valor);
// "dd/mm/yyyy", or "sin fecha".
std::string fecha_legible(const Valor& valor);
std::string fecha_legible(const std::optional<Fecha>& valor);
// "$1.23M", "-$2.5K", "$1,000.0K", "$12"; "N/D" when not a number.
std::string dinero(const Valor& valor);
// NFKD, marks dropped, upper case, single blanks, trimmed.
std::string normalizar(const Valor& valor);

// ---- Opportunity metadata ---------------------------------------------------------------
// "file:" URI of the resolved path with "?mode=ro", percent-encoded.
std::string _ruta_uri(const std::filesystem::path& ruta);
// The stored metadata of the company's opportunities among `ids` (missing
// values skipped, duplicates dropped), keyed by opportunity id; read-only, in
// batches of 400 identifiers, 20 s busy timeout. An identifier that is not a
// whole number fails before the store is opened; no identifier opens nothing.
std::map<std::int64_t, Registro> _metadatos_oportunidades(const std::vector<Valor>& ids, std::int64_t empresa_id = 1,
                                                          const std::optional<std::filesystem::path>& db_path = {});

// ---- Temporal record ----------------------------------------------------------------------
inline constexpr const char* CONFIANZA_CON_FECHA[] = {"MEDIA", "ALTA"};

struct EstadoTemporal {
    std::string seccion;               // "CALENDARIO" or "SIN_FECHA"
    std::optional<std::string> fecha;  // YYYY-MM-DD for calendar records
    std::string tipo;                  // "VENCIDA", "PROGRAMADA", "ESTIMADA", "ALERTA" or "SIN_FECHA"
    std::string fuente;                // "GESTION" or "DORVA"
    std::string estado;
    std::string confianza;
    bool operator==(const EstadoTemporal&) const = default;
};
// `registro`: the agenda record; `op`: its management record (estado,
// proxima_gestion), empty when none; `meta`: its opportunity metadata.
EstadoTemporal _estado_temporal(const Fila& registro, const Registro& op, const Registro& meta, Fecha fecha_gestion);

// ---- Commercial narrative ---------------------------------------------------------------
// What the narrative reads of an item's management record (`_op`); null members are absent.
struct GestionItem {
    const Registro* op = nullptr;  // detector, producto_asociado_v3
    const agenda_seguimiento_explicable::DiagnosticoProductos* diagnostico = nullptr;
    const agenda_seguimiento_explicable::Ejecutivo* ejecutivo = nullptr;
};

struct Narrativa {
    std::string que_pasa;
    std::string por_que_aqui;
    std::string por_que_importa;
    std::vector<std::string> que_hacer;  // four steps for ANTICIPAR, three otherwise
    bool operator==(const Narrativa&) const = default;
};

std::string _producto(const Fila& registro, const GestionItem& gestion, const Registro& meta);
std::string _sku(const Fila& registro, const Registro& meta);
std::string _tendencia(const GestionItem& gestion);
std::string _impacto_corto(const Fila& registro);
// What happens, why it is here, why it matters and what to do, in business
// language ("Orbel" written "DORVA" in the three texts). `fecha_corte` has no effect.
Narrativa narrativa_comercial(const Fila& registro, const GestionItem& gestion, const Registro& meta,
                              const Valor& fecha_corte = {});
// Short commercial label of the motive; never names a detector or an engine.
std::string motivo_comercial(const Fila& registro, const GestionItem& gestion, const Registro& meta);
// What is due for a calendar item (`temporal` null: none); management day
// `fecha_gestion`, or today when it gives no date.
std::string accion_calendario(const EstadoTemporal* temporal, const Valor& fecha_gestion);

// ---- Calendar model ------------------------------------------------------------------------
struct ResumenAgendaV6 {
    std::int64_t atencion_actual = 0;
    std::int64_t programadas_futuras = 0;
    std::int64_t sin_proxima_fecha = 0;  // open cases a person left without a next date
    std::int64_t universo_v6 = 0;
    std::int64_t con_fecha = 0;
    std::int64_t sin_fecha = 0;
    // Calendar type and its count, in order of first occurrence in the sorted calendar.
    std::vector<std::pair<std::string, std::int64_t>> tipos_calendario;
};

// The agenda laid out as a calendar of dated items and a list of undated
// priorities. Row i of `registros` (the agenda records in their order, then
// the postponed records that come back) has its metadata, temporal record,
// narrative and re-entry flag at position i of the parallel lists;
// `calendario`, `sin_fecha` and the day lists of `por_fecha` hold row indices.
struct ResultadoAgendaV6 {
    std::string version = VERSION;
    Tabla registros;
    std::vector<agenda_seguimiento_explicable::GestionAgenda> operaciones;
    std::vector<Registro> meta;
    std::vector<EstadoTemporal> temporal;
    std::vector<Narrativa> narrativa;
    std::vector<bool> es_programada_futura;
    std::vector<bool> es_sin_proxima_fecha;
    std::vector<std::size_t> calendario;                                      // by date, then by priority
    std::vector<std::size_t> sin_fecha;                                       // by priority
    std::vector<std::pair<std::string, std::vector<std::size_t>>> por_fecha;  // days in universe order
    ResumenAgendaV6 resumen;
};

// `activos`, `fuera`: the prepared agenda and out-of-agenda records. Of the
// latter the open cases come back: a postponed record whose next date lies
// after the management date (`fecha_gestion`; unreadable: today), in the
// calendar, and one a person left without a next date, among the undated
// priorities; so the model holds every open case. Errors of the metadata
// reader reach the caller.
ResultadoAgendaV6 preparar_agenda_v6(const agenda_v3_modelo::RegistrosV3& activos,
                                     const agenda_v3_modelo::RegistrosV3& fuera, std::int64_t empresa_id = 1,
                                     const Valor& fecha_corte = {}, const Valor& fecha_gestion = {},
                                     const std::optional<std::filesystem::path>& db_path = {});

}  // namespace core::servicios::agenda_v6_modelo

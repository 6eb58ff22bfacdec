#pragma once
// What the AGENDA screen and the client evidence dialog show, without Qt:
// the agenda record as the screen holds it (row fields, management record,
// opportunity metadata, calendar state, narrative and the prepared filter
// texts), the value readers and short texts every agenda view writes through,
// the tray labels and colours, the historic client universe, the filter
// texts, the record orders and the reading of a client's grouped invoice
// lines. The staged loading of a whole agenda is agenda_carga.hpp.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/plataforma/registro.hpp"
#include "core/plataforma/valor.hpp"
#include "core/servicios/agenda/agenda_seguimiento_explicable.hpp"
#include "core/servicios/agenda/agenda_v3_modelo.hpp"
#include "core/servicios/agenda/agenda_v6_modelo.hpp"
#include "core/servicios/agenda/evidencia_agenda.hpp"

namespace core::servicios::agenda {

using core::plataforma::Registro;
using core::plataforma::Valor;

inline constexpr const char* VERSION_MODULO = "DORVA_AGENDA_V3_INTEGRAL_1";
inline constexpr const char* VERSION_MODULO_V6 = "DORVA_AGENDA_V6_8_CALENDARIO_DETALLE";

// ---- The agenda record -------------------------------------------------------------
// One agenda record as the screen lists it. Lists hold copies, so a record is
// recognised again by equal content (`gestion` is the management record with
// its explanation layers, shared by the copies and left out of the comparison:
// `op` holds its fields).
struct RegistroAgenda {
    Registro campos;  // the agenda row with the V3 fields (and the historic ones)
    Registro op;      // `_op`: the management record; empty when none
    std::shared_ptr<const agenda_seguimiento_explicable::GestionAgenda> gestion;
    Registro meta;                                             // `_v6_meta`
    std::optional<agenda_v6_modelo::EstadoTemporal> temporal;  // `_v6_temporal`
    std::optional<agenda_v6_modelo::Narrativa> narrativa;      // `_v6_narrativa`
    bool es_programada_futura = false;                         // `_v6_es_programada_futura`
    bool sin_proxima_fecha = false;                            // a person left it without a next date
    bool historica = false;                                    // `_v67_historica`
    std::string familia_origen;                                // `_v67_familia_origen`
    // Filter texts written by _preparar_indices_ui.
    std::string ui_familia, ui_grupo, ui_nivel, ui_motivo, ui_search;

    const Valor& operator[](std::string_view campo) const { return campos[campo]; }
    // The date of `_v6_temporal` ("" when none) and its kind ("" when none).
    std::string fecha_temporal() const;
    std::string tipo_temporal() const;
    bool operator==(const RegistroAgenda& o) const;
};
using Registros = std::vector<RegistroAgenda>;

// The records of prepared agenda rows (campos and management record).
Registros registros_de(const agenda_v3_modelo::RegistrosV3& preparados);
// Each row of a table as a record (its columns in the table's order).
std::vector<Registro> filas_de(const core::plataforma::Tabla& tabla);

// The calendar model as record lists.
struct AgendaV6 {
    std::string version = agenda_v6_modelo::VERSION;
    Registros registros;
    Registros calendario;
    Registros sin_fecha;
    agenda_v6_modelo::ResumenAgendaV6 resumen;
};
AgendaV6 vista_agenda_v6(const agenda_v6_modelo::ResultadoAgendaV6& modelo);

// ---- Values -------------------------------------------------------------------------
// "" for missing and NaN; texts unchanged (not trimmed); integers as digits;
// reals in their shortest form with one decimal at least ("12.0"); "True"/"False".
std::string texto(const Valor& valor);
// The value as a real: numbers as they are, texts read as decimal numbers
// (blanks around allowed, no thousands separators); `predeterminado` for
// missing, NaN and unreadable values.
double _numero(const Valor& valor, double predeterminado = 0.0);
// Set: present and not false, zero, NaN or an empty text.
bool fijado(const Valor& valor);

// ---- Short texts --------------------------------------------------------------------
// "$1.2K", "-$2.50M", "$1,000"; "N/D" for missing, unreadable, NaN and infinite values.
std::string _importe_breve(const Valor& valor);
// "40.0%", "N/D" for missing; unreadable values count as 0.
std::string _porcentaje(const Valor& valor);
// The visible level of a priority or scope code; "Por revisar" when empty.
std::string _prioridad_visible(const Valor& valor);
// Title case: the first letter of each run of letters upper case, the rest lower case.
std::string titulo(std::string_view texto);
// Tray label and its (background, foreground) colours.
std::string _prioridad_operativa_visible(const Valor& valor);
std::pair<std::string, std::string> _color_prioridad_operativa(const Valor& valor);
// The text of a value with & < > " ' as character references.
std::string _html(const Valor& valor);
// A shown text with the product's names as the user knows them.
std::string _marca_visible(const Valor& valor);
std::string _etiqueta_orden_visible(const Valor& clave, const Valor& etiqueta);
// "JUEVES 1 DE MAYO" for an ISO date; the text unchanged when it is not one.
std::string titulo_dia(const std::string& clave);

// ---- Record texts ---------------------------------------------------------------------
std::optional<std::pair<std::string, std::string>> _clave_cliente_universo(const RegistroAgenda& fila);
bool _es_historico_visual(const RegistroAgenda& fila);
std::string motivo_comercial(const RegistroAgenda& fila);
std::string _motivo_agenda_visible(const RegistroAgenda& fila);
std::optional<std::int64_t> _dias_sin_compra_registro(const RegistroAgenda& fila);
// The calendar action text of a dated record.
std::string accion_calendario(const RegistroAgenda& fila, const Valor& fecha_gestion);

// Copies of the records in the order `orden` (any case; empty or unknown: "PRIORIDAD"); stable.
Registros ordenar_registros(const Registros& registros, std::string_view orden = "PRIORIDAD");

// The former clients to reactivate: historic out-of-agenda cases, then the
// clients of the client table without a current case whose days without
// purchase at the cut exceed the largest of the active RECUPERAR cases (365
// when none), one record per client, in priority order. Without a company or
// a readable cut, or when the store cannot be read, the cases alone.
Registros _construir_universo_historico(const Registros& activos, const Registros& fuera,
                                        std::optional<std::int64_t> empresa_id = std::nullopt,
                                        const Valor& fecha_corte = {},
                                        const std::optional<std::filesystem::path>& db_path = std::nullopt);
// The follow-up history of the opportunity's key, newest first, read through
// a read-only connection; ErrorValor when the id is not a whole number. For a
// case opened again, the earlier episode's newest row carries NUEVO_EPISODIO,
// why the episode in force began.
inline constexpr const char* NUEVO_EPISODIO = "nuevo_episodio";
std::vector<Registro> historial_oportunidad(const Valor& oportunidad_id);
// The history as the dialog shows it: four lines per row, a blank line between
// rows, and "Nuevo episodio — <why>" above the earlier episode's rows; "Esta
// oportunidad todavía no tiene gestiones." without rows.
std::string texto_historial(const std::vector<Registro>& filas);

// Writes the filter texts into each record.
void _preparar_indices_ui(Registros& registros);

// Today as YYYY-MM-DD (the date the store's services use as today).
std::string hoy_iso();

// ---- Filtering ------------------------------------------------------------------------
// The screen's filter values: the data of its choosers, the direction signal
// and the search text as typed.
struct FiltrosAgenda {
    std::string cartera;    // "RECOMENDADA" (or empty), "HISTORICA", "TODAS"
    std::string familia;    // "" for all
    std::string bandeja;    // "" for all
    std::string nivel;      // "" for all
    std::string direccion;  // "", "SIN RESPONSABLE", "SIN PRÓXIMA FECHA", "GESTIÓN VENCIDA"
    std::string busqueda;
    std::string orden;  // "" counts as "PRIORIDAD"
};
// Whether a record passes the choosers, the direction signal and the search
// (`hoy`: today as YYYY-MM-DD).
bool _registro_cumple(const RegistroAgenda& fila, const FiltrosAgenda& filtros, const std::string& hoy);

// Records of a list held elsewhere (the loaded result), in some order.
using Vista = std::vector<const RegistroAgenda*>;
// The same records in the order `orden` (as ordenar_registros); stable.
Vista ordenar_vista(Vista registros, std::string_view orden = "PRIORIDAD");

struct SeleccionAgenda {
    Vista calendario;  // in the model's order
    Vista sin_fecha;   // in the chosen order
    // Of the records shown: those that call for action now, the cases
    // postponed to a later day, those a person left without a next date; the
    // three add up to what the calendar and the list show (with the
    // recommended portfolio, every open case once).
    std::int64_t requieren_atencion = 0;
    std::int64_t programadas_futuras = 0;
    std::int64_t sin_proxima_fecha = 0;
    std::int64_t total() const { return requieren_atencion + programadas_futuras + sin_proxima_fecha; }
};
// One filtering pass over the calendar model and the historic universe (null:
// empty); the selections point into them.
SeleccionAgenda filtrar_agenda(const AgendaV6* modelo, const Registros* historicos, const FiltrosAgenda& filtros,
                               const std::string& hoy);

// ---- Invoice lines ----------------------------------------------------------------------
using evidencia_agenda_v3::LineaAgrupada;
std::string _clasificacion_comercial_visible(const LineaAgrupada& fila);
std::string _resumen_factura_mixta(const std::vector<std::string>& clases);
std::vector<std::string> _composiciones_mixtas_producto(const std::vector<LineaAgrupada>& filas);
std::optional<double> _valor_unitario(std::optional<double> total, std::optional<double> cantidad);
// The focus product of an evidence context record: `producto_id_orbel`, or,
// only when that is missing, the one of `_v6_meta`, as a whole number.
std::optional<std::int64_t> producto_foco(const Valor& producto_id, const Valor& producto_id_meta);

}  // namespace core::servicios::agenda

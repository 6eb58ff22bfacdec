#pragma once
// What the superseded AGENDA screen (the tray and decision-panel layout)
// shows, without Qt: the header and its tooltip, the filter tests, the tray
// counts, the cells of the agenda and priority tables, the decision panel's
// texts, the order explanation and portfolio audit documents, the history
// text, the responsible candidates, and the synchronous writes it makes
// through the follow-up registry and the team services.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/plataforma/fechas.hpp"
#include "core/plataforma/registro.hpp"
#include "core/servicios/agenda/agenda.hpp"
#include "core/servicios/agenda/agenda_carga.hpp"

namespace core::servicios::agenda {

// ---- Numbers --------------------------------------------------------------------------
// The %g notation, whatever the process locale: 1, 99999, 999999, 1e+06, 87.5.
std::string numero_general(double v);
// `_numero` of the value (0.0 when missing) with one decimal: "87.5", "0.0".
std::string un_decimal(const Valor& valor);

// ---- Header ----------------------------------------------------------------------------
struct TextosContextoV3 {
    std::string cabecera;  // two lines, a third from an age of 2 days
    std::string tooltip;
    std::int64_t antiguedad = 0;  // days from the cut to `hoy`; 0 when the cut is unreadable
};
TextosContextoV3 textos_contexto_v3(const ResultadoCargaAgenda& resultado, core::plataforma::Fecha hoy);

// ---- Records ---------------------------------------------------------------------------
// `familia_v3` when set, else `motor_origen`, as text (not upper-cased).
std::string familia_v3_registro(const RegistroAgenda& fila);
// The distinct upper-cased families of the records, ascending; empty ones left out.
std::vector<std::string> familias_v3(const Registros& registros);

// The tests of the filter panel, applied before the tray.
struct FiltrosV3 {
    bool activa = true;     // situation "ACTIVA": the portfolio test applies
    std::string cartera;    // "RECOMENDADA", "HISTORICA", "TODAS"
    std::string familia;    // upper case; "" for all
    std::string direccion;  // upper case: "SIN RESPONSABLE", "SIN PRÓXIMA FECHA", "GESTIÓN VENCIDA" or ""
    std::string busqueda;   // as typed
};
// The search text as compared: trimmed and fully case-folded.
std::string busqueda_plegada(const std::string& texto);
// The joined, case-folded searchable texts of a record.
std::string contenido_busqueda_v3(const RegistroAgenda& fila);
// Whether a record passes. `busqueda` must already be folded (busqueda_plegada); `hoy` is YYYY-MM-DD.
bool cumple_base_v3(const RegistroAgenda& fila, const FiltrosV3& filtros, const std::string& busqueda,
                    const std::string& hoy);

// The five tray keys and their button titles, in button order.
inline constexpr std::array<std::pair<const char*, const char*>, 5> BANDEJAS_V3{{
    {"ACTUAR HOY", "ACTUAR HOY"},
    {"PREPARAR HOY", "PREPARAR"},
    {"ATENDER ESTA SEMANA", "ESTA SEMANA"},
    {"REACTIVAR CARTERA", "REACTIVAR"},
    {"PROXIMA GESTION", "PRÓXIMA GESTIÓN"},
}};
// The number of records per tray, in BANDEJAS_V3 order (trimmed grupo_agenda equal to the key).
std::array<std::int64_t, 5> contar_bandejas(const Vista& registros);
// "1,234\nPREPARAR".
std::string texto_boton_bandeja(std::size_t indice, std::int64_t cuenta);
// The counter line under the filters.
std::string texto_contador_v3(const std::string& contexto_direccion, std::int64_t visibles, std::int64_t historicas,
                              std::int64_t en_situacion);

// ---- Tables ----------------------------------------------------------------------------
struct CeldasAgendaV3 {
    std::array<std::string, 7> textos;  // already through _marca_visible
    std::string color;                  // of the motive column
};
CeldasAgendaV3 celdas_agenda_v3(const RegistroAgenda& fila, std::size_t indice);
// The four cells of a priority row (through _marca_visible).
std::array<std::string, 4> celdas_prioridad_v3(const RegistroAgenda& fila, std::size_t indice,
                                               const std::string& explicacion);
// The first five records in priority order with the sentence of each place.
std::vector<std::pair<const RegistroAgenda*, std::string>> prioridades_v3(const Vista& registros);

// ---- Decision panel --------------------------------------------------------------------
// The 1-based place of the record (by the text of its oportunidad_id) in the
// priority order of `base`, and the record just above it; none when absent.
std::pair<std::optional<std::int64_t>, std::optional<RegistroAgenda>> posicion_prioridad_v3(const Vista& base,
                                                                                            const RegistroAgenda& fila);

struct TextosDetalleV3 {
    std::string titulo, meta, que_pasa, por_que_aqui, por_que_importa, que_hacer;
};
// `corte`: the result's cut, none without a result; `orden` / `orden_texto`:
// the order chooser's data and shown text.
TextosDetalleV3 textos_detalle_v3(const RegistroAgenda& fila, const std::optional<std::string>& corte,
                                  const Vista& base, const std::string& orden, const std::string& orden_texto);

// The "Clave completa" line of the order explanation.
std::string clave_completa_v3(const RegistroAgenda& fila);
// The order explanation document (HTML).
std::string documento_orden_v3(const RegistroAgenda& fila, const Vista& base, const std::optional<std::string>& corte);
// The products document (HTML).
std::string documento_productos_v3(const RegistroAgenda& fila, const std::optional<std::string>& corte);
// The portfolio audit document (HTML).
std::string documento_auditoria_cartera(const cartera_agenda_torvane_v3::ResumenCartera& auditoria,
                                        std::int64_t historicas_v2);

// ---- Follow-up and responsible ---------------------------------------------------------
// Five lines per row, a blank line between rows; the empty-history sentence without rows.
std::string texto_historial_v3(const std::vector<core::plataforma::Registro>& filas);
// Names without the empty ones and "SIN VENDEDOR", merged, in code-point order.
std::vector<std::string> candidatos_responsable(const std::vector<std::string>& nombres);

// The values of the registration dialog, named as the registry's parameters.
struct ValoresGestion {
    std::string estado;
    std::optional<std::string> fecha_proxima_gestion;
    std::string resultado_gestion;
    std::string comentario;
    std::string usuario;
    std::optional<std::string> tipo_contacto;
    std::string siguiente_paso;
};
// The opportunity id as a whole number; ErrorValor otherwise.
std::int64_t id_oportunidad(const Valor& oportunidad_id);

// The screen's synchronous store services, replaceable in tests.
struct ServiciosGestionV3 {
    // Records one management in its own transaction; returns the follow-up id.
    std::function<std::int64_t(const Valor& oportunidad_id, const ValoresGestion& valores)> registrar;
    std::function<std::vector<core::plataforma::Registro>(const Valor& oportunidad_id)> historial;
    // The managerial summary's seller names (empty when it has none).
    std::function<std::vector<std::string>(std::int64_t empresa_id)> vendedores;
    std::function<void(std::int64_t empresa_id, std::int64_t oportunidad_id, const std::string& responsable,
                       const std::string& nota)>
        asignar;
    static ServiciosGestionV3 predeterminados();
};

// Opens the commercial store for writing, runs registrar_gestion in one
// transaction (committed, or rolled back on any error) and closes it.
std::int64_t registrar_gestion_agenda(const Valor& oportunidad_id, const ValoresGestion& valores);

}  // namespace core::servicios::agenda

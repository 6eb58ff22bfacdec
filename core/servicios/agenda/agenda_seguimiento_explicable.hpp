#pragma once
// The agenda's explanation layer: the main motive and secondary signals of an
// opportunity (its signal hierarchy) and the HTML helpers every explanation
// block writes its values through. Pure functions over the records they read.
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/plataforma/fechas.hpp"
#include "core/plataforma/registro.hpp"
#include "core/plataforma/valor.hpp"
#include "core/servicios/equipo/equipo_capas.hpp"

namespace core::servicios::agenda_seguimiento_explicable {

using core::plataforma::Fecha;
using core::plataforma::Registro;
using core::plataforma::Valor;

inline constexpr const char* VERSION = "AGENDA_SEGUIMIENTO_JERARQUIA_DE_SENALES_V4_1_IDENTIDAD_20261031";

// ---- Values -------------------------------------------------------------------------
// Present: not missing (NaN counts as missing). Counts: present and not an
// empty text, zero or false.
bool presente(const Valor& v);
bool cuenta(const Valor& v);
// The value's text form, with & < > " ' escaped; missing gives "".
std::string html(const Valor& valor);
// "$1,234,568" (whole units, ties to even, "-$" below zero); "N/D" when
// missing or unreadable, and also for a value that is not a number.
std::string importe(const Valor& valor);
// "31/08/2026" from the first ten characters of an ISO date; "Sin fecha" otherwise.
std::string fec(const Valor& valor);
// One decimal ("87.2"); "N/D" when missing or unreadable.
std::string puntos(const Valor& valor);
// Family colour ("#B54734" ...), "#5E6874" for any other family.
std::string color_familia(const Valor& familia);
// The coloured header of an item.
std::string _cabecera(const Valor& familia, const Valor& corte, const Valor& titulo);
struct Periodos {
    std::pair<Fecha, Fecha> anterior;
    std::pair<Fecha, Fecha> reciente;
};
// Two 90-day windows ending on the cut's day; missing when the cut's first ten
// characters are not an ISO date.
std::optional<Periodos> periodos_comparacion(const Valor& corte);
// "dd/mm/yyyy", or "No disponible".
std::string fecha_legible(const std::optional<Fecha>& fecha);

// The product diagnosis, executive summary and score breakdown of a
// management record are those the team's explanation layers attach to it.
using DiagnosticoProductos = equipo_capas::DiagnosticoProductos;
using Ejecutivo = equipo_capas::ResumenEjecutivo;
using ScoreExplicado = equipo_capas::ScoreExplicado;
using ComponenteScore = equipo_capas::ComponenteScore;

// ---- Management intelligence -------------------------------------------------------------
// The management records of the latest run's opportunities, indexed by their
// key and by their id.
// A management record with what the explanation layers added to it.
struct GestionAgenda {
    Registro registro;
    equipo_capas::CapaOportunidad capa;
};
struct InteligenciaAgenda {
    std::map<std::string, GestionAgenda> por_clave;  // by clave_oportunidad as stored; a later record replaces
    std::map<std::int64_t, GestionAgenda> por_id;    // by whole oportunidad_id (0 and unreadable ids left out)
    std::optional<std::string> corte;                // the latest run's data cut, as stored
    std::optional<std::string> fin_ventas;           // the latest VENTA day
    std::optional<std::int64_t> ejecucion_id;        // the latest run
    std::string version = VERSION;
};
// Indexes the management records, in list order; `capas[i]` belongs to
// `oportunidades[i]` (missing entries count as empty).
InteligenciaAgenda indexar_inteligencia(const std::vector<Registro>& oportunidades,
                                        const std::vector<equipo_capas::CapaOportunidad>& capas,
                                        std::optional<std::string> corte, std::optional<std::string> fin_ventas,
                                        std::optional<std::int64_t> ejecucion_id);
// The sales-team summary of the last 90 days of every seller through its
// three explanation layers, indexed. Its errors reach the caller.
InteligenciaAgenda cargar_inteligencia(std::int64_t empresa_id = 1,
                                       const std::optional<std::filesystem::path>& db_path = std::nullopt);

// ---- Signal hierarchy -------------------------------------------------------------------
struct ReglaJerarquia {
    const char* fragmento;
    const char* titulo;
    const char* explicacion;
};
struct ReglasFamilia {
    const char* familia;
    std::vector<ReglaJerarquia> reglas;
};
// RECUPERAR 8, VIZAZIZO 7, ANTICIPAR 4, CRECER and PRIORIZAR none.
const std::vector<ReglasFamilia>& REGLAS_JERARQUIA_SENALES();

struct JerarquiaSenales {
    std::string principal;
    std::vector<std::string> secundarias;
    std::string original;
    std::string resumen;
    std::string familia;
    bool operator==(const JerarquiaSenales&) const = default;
};

// NFKD, marks dropped, full upper case, trimmed; "" for a value that does not count.
std::string _normalizar_senal(const Valor& valor);
// `op`: the opportunity's management record (familia, detector); `fila`: an
// agenda row (motor_origen, familia, senal_origen, detector).
JerarquiaSenales jerarquia_senales(const Registro& op = {}, const Registro& fila = {});
// The hierarchy as an HTML block. `diagnostico` is the management record's
// product diagnosis, null when it has none.
std::string senales_secundarias_html(const Registro& op = {}, const Registro& fila = {},
                                     const DiagnosticoProductos* diagnostico = nullptr);

// ---- Product comparison -------------------------------------------------------------------
// `op` keys read: fecha_corte_explicacion_v3, producto_asociado_v3.
std::string productos_html(const Registro& op, const DiagnosticoProductos* diagnostico, const Valor& corte = {});
std::string lectura_productos(const DiagnosticoProductos* diagnostico);
std::string calendario_producto(const Valor& corte);
std::string texto_productos_cliente(const Registro& op);

// ---- Why-now -----------------------------------------------------------------------------
// The stored why-now text of an agenda row (`por_que_ahora`) re-read against
// the data cut and the day of consultation (`hoy`; default: today): an
// estimated date it names is described as past, due today or ahead; an
// undated motive of a past cut is marked as belonging to that cut. Plain text.
std::string por_que_ahora_vigente(const Registro& fila, const Valor& corte, std::optional<Fecha> hoy = std::nullopt);

// ---- Item summary ----------------------------------------------------------------------------
// The HTML summary of one agenda item: decision first (header, client, main
// motive, what to do, why now), then its support (purchases, products, who
// attends, next commitment, priority, reference amount) and the period note.
// `op` keys read: familia, responsable, cliente, proxima_gestion, score,
// importe_referencia, producto_asociado_v3 and those of jerarquia_senales;
// an empty `op` means the item has no management record.
std::string resumen_agenda(const Registro& fila, const Registro& op = {}, const Ejecutivo* ejecutivo = nullptr,
                           const DiagnosticoProductos* diagnostico = nullptr, const Valor& corte = {});

// ---- Score and result explanations ----------------------------------------------------------
// The meaning of a component: this layer's text for impacto, confianza,
// urgencia and accionabilidad (by key, then by name, case-folded), else its
// stored meaning, else "No hay explicación adicional guardada.".
std::string explicar_componente(const ComponenteScore& componente);
// Why the opportunity has its priority: total, components, signals, stored
// description and the why-now re-read. `op` keys read: descripcion and those
// of jerarquia_senales; `datos` is its breakdown, null when none was stored.
std::string score_html(const Registro& op, const ScoreExplicado* datos, const Registro& fila = {},
                       const Valor& corte = {});
// The observed 30-day result of a managed case (estado, referencia,
// fin_datos, venta_previa_30d, venta_posterior_30d, explicacion).
std::string resultado_html(const Registro& resultado);

}  // namespace core::servicios::agenda_seguimiento_explicable

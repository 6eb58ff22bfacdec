#pragma once
// ANTICIPAR, client level diagnostic: purchase events (one per client and
// day), the window each client's rhythm is read in, the purchase cycle and its
// regularity, eligibility, the expected next purchase day and the agenda class.
//
// Runs on the analysis context; the `empresa_id` form loads a context and
// calls it. The window, cycle, agenda and seller rules here are shared with
// the client and product diagnostic (anticipar_sku).
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/config/config_anticipar.hpp"
#include "core/motores/comun/columna_textos.hpp"
#include "core/motores/comun/contexto_analisis.hpp"
#include "core/plataforma/fechas.hpp"
#include "core/plataforma/tabla.hpp"

namespace core::motores::anticipar_cliente {

using core::config_anticipar::ConfigAnticipar;
using core::plataforma::Fecha;
using core::plataforma::Tabla;

inline constexpr const char* VERSION_MODULO = "ANTICIPAR_CLIENTE_DIAGNOSTICO_V1";

struct EstadisticasCliente {
    std::int64_t clientes_total = 0;
    std::int64_t elegibles = 0;
    std::int64_t muy_regulares = 0;
    std::int64_t historial_insuficiente = 0;
    std::int64_t irregulares = 0;
    std::int64_t agenda_principal = 0;
    std::int64_t agenda_ampliada = 0;
    std::int64_t vencidas_recuperar = 0;
    std::int64_t fuera_agenda = 0;
    std::optional<double> ciclo_p25;
    std::optional<double> ciclo_mediana;
    std::optional<double> ciclo_p75;
    std::optional<double> regularidad_mediana;
    double valor_agenda_principal = 0.0;
    double valor_agenda_ampliada = 0.0;
    std::int64_t dias_agenda_principal = 0;
    std::int64_t dias_agenda_ampliada = 0;
};

struct ResultadoAnticiparCliente {
    std::int64_t empresa_id = 1;
    std::string version = VERSION_MODULO;
    ConfigAnticipar config;
    Fecha fecha_corte;
    Tabla ventas;    // fecha, cliente_id_orbel, vendedor, venta_neta
    Tabla eventos;   // one row per client and purchase day
    Tabla clientes;  // 26 columns, one row per client
    Tabla ventanas;  // summary per window label
    EstadisticasCliente estadisticas;
};

// The window chosen for a group's purchase events.
struct VentanaElegida {
    Tabla eventos;             // the events inside the window (every input column)
    std::string tipo_ventana;  // "RECIENTE", "AMPLIADA" or "HISTORIAL COMPLETO"
    Fecha inicio_ventana;
};

struct Ciclo {
    std::optional<double> ciclo_dias;
    std::optional<double> mad_dias;
    std::optional<double> regularidad;
    std::int64_t intervalos = 0;
};

// ---- Steps ----------------------------------------------------------------------

// The cut: the given day, or the latest VENTA day of the context's lines
// (ErrorValor "No existen movimientos VENTA para determinar fecha de corte.").
Fecha normalizar_fecha_corte(const ContextoAnalisis& ctx, std::optional<Fecha> fecha_corte = std::nullopt);
// A cut given as text (a date, or a date and time of day):
// ErrorValor "Fecha de corte inválida." when it cannot be read.
Fecha fecha_corte_desde_texto(std::string_view texto);

// VENTA lines (movement kind trimmed and upper-cased) with a date and a client,
// dated on or before the cut. ErrorValor "No existen movimientos VENTA para ANTICIPAR."
Tabla cargar_ventas(const ContextoAnalisis& ctx, Fecha fecha_corte);
Tabla construir_eventos_compra(const Tabla& ventas);

VentanaElegida seleccionar_ventana(const Tabla& eventos_cliente, Fecha fecha_corte, const ConfigAnticipar& config);
Ciclo calcular_ciclo(std::span<const Fecha> fechas);
// (median of the positive event values, their number); (missing, 0) without any.
std::pair<std::optional<double>, std::int64_t> calcular_valor_habitual(const Tabla& eventos_cliente);
std::string clasificar_regularidad(std::optional<double> regularidad, const ConfigAnticipar& config);
std::string clasificar_agenda(bool elegible, std::optional<std::int64_t> dias_hasta_compra,
                              const ConfigAnticipar& config);
// Most frequent non-empty trimmed text; ties to the smallest in code-point order.
std::string moda_segura(std::span<const std::optional<std::string>> serie);

Tabla construir_diagnostico_clientes(const Tabla& eventos, Fecha fecha_corte, const ConfigAnticipar& config);
Tabla construir_resumen_ventanas(const Tabla& clientes);
EstadisticasCliente calcular_estadisticas(const Tabla& clientes, const ConfigAnticipar& config);

// ---- Runs -----------------------------------------------------------------------

// On a context, at its cut (or the latest VENTA day), with the company's
// parameters (read once per context) or the given ones. Memoised per context.
std::shared_ptr<const ResultadoAnticiparCliente> ejecutar_anticipar_cliente(const ContextoAnalisis& ctx);
std::shared_ptr<const ResultadoAnticiparCliente> ejecutar_anticipar_cliente(const ContextoAnalisis& ctx,
                                                                            const ConfigAnticipar& config);
// Loads the company's context and runs on it.
std::shared_ptr<const ResultadoAnticiparCliente> ejecutar_anticipar_cliente(
    std::int64_t empresa_id = 1, std::optional<Fecha> fecha_corte = std::nullopt);

void mostrar_resultados(const ResultadoAnticiparCliente& resultado);

namespace detalle {

// The company's parameters, read once per context.
const ConfigAnticipar& config_de(const ContextoAnalisis& ctx);
// A step run from the company id: the company's context at the cut, then the
// parameters (whose first read creates their table, so never before the store
// is known to exist), then `paso(ctx, config)`.
template <class Paso>
auto en_empresa(std::int64_t empresa_id, std::optional<Fecha> fecha_corte, Paso&& paso) {
    const auto ctx = ContextoAnalisis::cargar(empresa_id, fecha_corte);
    const ConfigAnticipar config = core::config_anticipar::obtener_config_anticipar(empresa_id);
    return paso(*ctx, config);
}

// A memo key of a step run with these parameters.
std::string clave(std::string_view paso, const ConfigAnticipar& config);

// Rows whose movement kind, trimmed and upper-cased, is "VENTA".
core::plataforma::Mascara es_venta(const Tabla& lineas);

// Most frequent text of `textos` (already trimmed, none empty), ties to the
// smallest; reorders `textos`. Empty text when there is none.
std::string moda(std::vector<std::string_view>& textos);

// Purchase events of VENTA lines: one row per key tuple (up to two integer
// columns, present, like the day) and day, sorted by them; each pair (source, output) of `sumas` is
// (up to two) the day's sum of a real column (missing when no line has a value), then
// lineas_evento and vendedor_contexto (the seller of most lines, trimmed,
// ties to the smallest text, empty text when no line names one).
Tabla eventos_por(const Tabla& ventas, const std::vector<std::string>& claves,
                  const std::vector<std::pair<std::string, std::string>>& sumas);

// Row order by up to two integer key columns and then `fecha`, ascending,
// missing last, stable.
std::vector<std::size_t> orden_por(const Tabla& t, const std::vector<std::string>& claves);
// The table in that order, or a table without columns when it already is.
Tabla ordenada_por(const Tabla& t, const std::vector<std::string>& claves);

// Summary of a diagnostic table per window label: the row count (named
// `nombre_cuenta`), eligible rows and the medians of the window days, cycle
// and regularity, by count descending (ties by label). No columns when empty.
Tabla resumen_ventanas(const Tabla& t, const std::string& nombre_cuenta);

// Cell i of a column as the row rules read it: missing when the column is
// absent or the cell is missing; integers and reals read as either.
std::optional<std::string> texto_en(const Tabla& t, const std::string& columna, std::size_t i);
std::optional<std::int64_t> entero_en(const Tabla& t, const std::string& columna, std::size_t i);
std::optional<double> real_en(const Tabla& t, const std::string& columna, std::size_t i);
std::optional<Fecha> fecha_en(const Tabla& t, const std::string& columna, std::size_t i);

// Whether a ratio is at most a limit, with the 1e-9 tolerance of computed ratios.
inline bool a_lo_sumo(double valor, double limite) { return valor <= limite + 1e-9; }

// The diagnostic of one group (a client, or a client and product) from its
// events: distinct purchase days in ascending order with each day's value
// (and validity), at a cut, with the group's prediction minimum and
// regularity maximum.
struct DiagnosticoGrupo {
    const char* tipo_ventana = "";
    Fecha inicio_ventana;
    std::size_t desde = 0;  // first window day in `dias`
    std::int64_t dias_compra_total = 0;
    std::int64_t dias_compra_ventana = 0;
    Ciclo ciclo;
    const char* tipo_regularidad = "";
    bool historial_suficiente = false;
    bool regularidad_valida = false;
    bool elegible = false;
    const char* motivo_no_elegible = "";
    std::optional<std::int64_t> ciclo_redondeado_dias;
    std::optional<Fecha> fecha_esperada;
    std::optional<std::int64_t> dias_hasta;
    std::optional<double> factor_ciclo_actual;
    const char* estado_agenda = "";
    std::optional<double> valor_habitual;
    std::int64_t eventos_valor_habitual = 0;
};
DiagnosticoGrupo diagnosticar_grupo(std::span<const Fecha> dias, std::span<const double> valores,
                                    std::span<const std::uint8_t> valores_validos, Fecha fecha_corte,
                                    const ConfigAnticipar& config, std::int64_t min_dias_compra, double regularidad_max,
                                    std::vector<double>& auxiliar);

// The shared columns of a diagnostic table, one group diagnostic at a time,
// written in two runs: the window to the reason (tipo_ventana ...
// motivo_no_elegible) and the prediction (expected day, days to it, the
// cycle factor, the agenda class, the usual value and its event count).
class ColumnasDiagnostico {
public:
    void agregar(const DiagnosticoGrupo& g);
    void volcar_ventana(Tabla& t);
    void volcar_prediccion(Tabla& t, const std::string& fecha_esperada, const std::string& dias_hasta,
                           const std::string& valor_habitual);

private:
    std::vector<std::int64_t> total_, en_ventana_, intervalos_, eventos_valor_;
    ColumnaTextos tipo_ventana_, tipo_regularidad_, motivo_, agenda_;
    std::vector<Fecha> inicio_;
    std::vector<std::optional<double>> ciclo_, mad_, regularidad_, factor_, valor_;
    std::vector<std::optional<std::int64_t>> redondeado_, dias_hasta_;
    std::vector<std::optional<Fecha>> esperada_;
    std::vector<bool> suficiente_, valida_, elegible_;
};

// Median of the positive present values of a range; nullopt without any.
std::optional<double> mediana_positivos(std::span<const double> valores, std::span<const std::uint8_t> validos,
                                        std::vector<double>& auxiliar, std::int64_t* cuantos = nullptr);

// Quantile at q·(n−1) of the present values (linear interpolation); nullopt when none.
std::optional<double> cuantil_de(std::vector<double> valores, double q);

// Console helpers of the reports: "N/D" or a fraction as a percentage with
// two decimals; "N/D" or fixed decimals.
std::string formato_pct(std::optional<double> valor);
std::string formato_numero(std::optional<double> valor, int decimales = 1);

}  // namespace detalle

}  // namespace core::motores::anticipar_cliente

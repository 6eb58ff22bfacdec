#pragma once
// ANTICIPAR, client next-purchase signal: the clients of the diagnostic whose
// expected purchase falls in the agenda, with horizon, urgency, confidence,
// action and explanation, ordered and summarised.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/motores/anticipar/anticipar_cliente.hpp"

namespace core::motores::anticipar_cliente_senal {

using core::config_anticipar::ConfigAnticipar;
using core::motores::anticipar_cliente::ResultadoAnticiparCliente;
using core::plataforma::Fecha;
using core::plataforma::Tabla;

inline constexpr const char* VERSION_MODULO = "ANTICIPAR_CLIENTE_SENAL_V1";

struct EstadisticasSenalCliente {
    std::int64_t clientes = 0;
    std::int64_t agenda_7 = 0;
    std::int64_t agenda_8_14 = 0;
    std::int64_t alta = 0;
    std::int64_t media = 0;
    std::int64_t baja = 0;
    double valor_habitual_total = 0.0;
    double valor_habitual_alta = 0.0;
    double valor_habitual_media = 0.0;
    double valor_habitual_baja = 0.0;
};

struct ResultadoAnticiparClienteSenal {
    std::int64_t empresa_id = 1;
    std::string version = VERSION_MODULO;
    Fecha fecha_corte;  // the diagnostic's cut
    ConfigAnticipar config;
    std::shared_ptr<const ResultadoAnticiparCliente> diagnostico;
    Tabla senales;                                         // 35 columns; no columns when no client is in the agenda
    Tabla resumen_confianza;                               // no columns when there is no signal
    Tabla resumen_horizonte;                               // no columns when there is no signal
    std::optional<EstadisticasSenalCliente> estadisticas;  // empty without signals
};

// What the row rules read of one diagnostic or signal row.
struct FilaSenalCliente {
    std::optional<std::string> tipo_ventana;
    std::optional<std::string> estado_agenda;
    std::optional<std::string> confianza;
    std::optional<std::int64_t> dias_compra_ventana;
    std::optional<double> ciclo_dias;
    std::optional<double> regularidad;
    std::optional<Fecha> fecha_esperada_compra;
    std::optional<std::int64_t> dias_hasta_compra;
    std::optional<double> valor_habitual_asociado;
};
FilaSenalCliente fila_senal(const Tabla& t, std::size_t i);

// "ALTA", "MEDIA" or "BAJA".
std::string calcular_confianza(const FilaSenalCliente& fila, const ConfigAnticipar& config);
std::string construir_horizonte(const FilaSenalCliente& fila);
std::string construir_urgencia(const FilaSenalCliente& fila);
std::string construir_accion(const FilaSenalCliente& fila);
std::string construir_explicacion(const FilaSenalCliente& fila);

Tabla construir_senales(const ResultadoAnticiparCliente& resultado_cliente, const ConfigAnticipar& config);
Tabla construir_resumen_confianza(const Tabla& senales);
Tabla construir_resumen_horizonte(const Tabla& senales);
std::optional<EstadisticasSenalCliente> calcular_estadisticas(const Tabla& senales);

std::shared_ptr<const ResultadoAnticiparClienteSenal> ejecutar_anticipar_cliente_senal(const ContextoAnalisis& ctx);
std::shared_ptr<const ResultadoAnticiparClienteSenal> ejecutar_anticipar_cliente_senal(const ContextoAnalisis& ctx,
                                                                                       const ConfigAnticipar& config);
std::shared_ptr<const ResultadoAnticiparClienteSenal> ejecutar_anticipar_cliente_senal(
    std::int64_t empresa_id = 1, std::optional<Fecha> fecha_corte = std::nullopt);

void mostrar_resultados(const ResultadoAnticiparClienteSenal& resultado);

namespace detalle {
// Median of the present values of a numeric column (missing when none).
std::optional<double> mediana_columna(const Tabla& t, const std::string& columna);
// Sum of a real column, missing values counting 0.
double suma_columna(const Tabla& t, const std::string& columna);
// Rows whose text column equals `valor`.
std::int64_t contar_igual(const Tabla& t, const std::string& columna, const std::string& valor);
// Rank of a confidence: "ALTA" 1, "MEDIA" 2, "BAJA" 3, any other or missing 99.
std::int64_t orden_confianza(const std::optional<std::string>& confianza);
// Urgency of whole days ahead: "HOY", "MUY PROXIMA" (to 3), "PROXIMA" (to 7), "PREPARAR".
std::string urgencia_de(std::int64_t dias);
// Horizon label of an agenda class.
std::string horizonte_de(const std::optional<std::string>& estado_agenda);
// Rows in the agenda (0 to agenda_dias_ampliada days ahead) of a diagnostic
// table, by the agenda class and day columns named.
core::plataforma::Mascara en_agenda(const Tabla& t, const std::string& columna_dias, std::int64_t agenda_dias_ampliada);
// Sorts signals by agenda, confidence, days ascending and value descending.
void ordenar_senales(Tabla& senales, const std::string& columna_dias, const std::string& columna_valor);

// The evidence limits of a confidence rule: ALTA, MEDIA, an optional MEDIA
// by long history and medium cycle, and MEDIA by short cycle. Minimum days
// compare as whole numbers, maximum cycles as reals, all inclusive; only the
// recent window earns ALTA or MEDIA and a missing cycle is BAJA.
struct ReglasConfianza {
    std::int64_t alta_min_dias;
    double alta_ciclo_max;
    std::int64_t media_min_dias;
    double media_ciclo_max;
    std::optional<std::pair<std::int64_t, double>> media_historial_alto;
    double media_ciclo_corto_max;
};
std::string confianza_de(const std::optional<std::string>& tipo_ventana, std::optional<std::int64_t> dias_compra,
                         std::optional<double> ciclo, const ReglasConfianza& reglas);

// The texts a signal row gets.
struct TextosSenal {
    std::string subtipo, urgencia, confianza, accion, explicacion;
};
// Adds the signal columns to the agenda rows of a diagnostic table, in this
// order: motor, senal, subtipo, urgencia, confianza (in place when the table
// has one), tipo_valor, tipo_cantidad (when given), es_forecast,
// es_impacto_economico, accion_recomendada, explicacion; then sorts them.
void completar_senales(Tabla& t, const std::string& senal, const std::string& tipo_valor,
                       const std::optional<std::string>& tipo_cantidad,
                       const std::function<TextosSenal(std::size_t)>& textos, const std::string& columna_dias,
                       const std::string& columna_valor);

// Counts and value sums of a signal table by agenda class and confidence.
struct ConteoSenales {
    std::int64_t filas = 0, agenda_7 = 0, agenda_8_14 = 0, alta = 0, media = 0, baja = 0;
    double valor_total = 0, valor_alta = 0, valor_media = 0, valor_baja = 0;
};
ConteoSenales contar_senales(const Tabla& senales, const std::string& columna_valor);

// Calls `fila` with each confidence class ALTA, MEDIA, BAJA that has signals
// and the signal rows of that class.
void por_confianza(const Tabla& senales, const std::function<void(const std::string&, const Tabla&)>& fila);
}  // namespace detalle

}  // namespace core::motores::anticipar_cliente_senal

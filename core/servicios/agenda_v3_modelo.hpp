#pragma once
// Presentation model of the agenda: the recommended priority order and the
// four economic orders, the economic risk of a record, the ranking audit of
// the first places and the tray counts. Works on already computed agenda
// tables (one row per record, read by column name); an absent column reads
// as missing. Its money and percentage texts are its own.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/plataforma/tabla.hpp"
#include "core/plataforma/valor.hpp"
#include "core/servicios/agenda_comercial_orbel.hpp"

namespace core::servicios::agenda_v3_modelo {

using agenda_comercial_orbel::Fila;
using core::plataforma::Tabla;
using core::plataforma::Valor;

inline constexpr const char* VERSION = "TORVANE_AGENDA_V3_MODELO_1";

struct Orden {
    const char* clave;
    const char* etiqueta;
};
inline constexpr std::array<Orden, 5> ORDENES_DISPONIBLES{{
    {"PRIORIDAD", "Prioridad recomendada"},
    {"VENTA_12M", "Venta pagada 12 meses"},
    {"UTILIDAD_12M", "Utilidad ajustada 12 meses"},
    {"PARTICIPACION_12M", "Participacion 12 meses"},
    {"RIESGO_ECONOMICO", "Riesgo economico observado"},
}};

// ---- Values -------------------------------------------------------------------------
// Text form, trimmed ("5.0", "1e+16", "True"); missing gives "".
std::string texto(const Valor& valor);
// The finite number of a value, or `predeterminado`.
double numero(const Valor& valor, double predeterminado = 0.0);
// numero truncated toward zero, or `predeterminado`.
std::int64_t entero(const Valor& valor, std::int64_t predeterminado = 0);
// "$1,234", "$-1,234" (whole units, ties to even); "N/D" when missing; "$0" when unreadable.
std::string moneda(const Valor& valor);
// "12.3%"; "N/D" when missing.
std::string porcentaje(const Valor& valor);

// ---- Orders ---------------------------------------------------------------------------
using ClavePrioridad = std::array<double, 6>;
// Tray, −score, urgency, official ranking, −|amount|, opportunity id.
ClavePrioridad clave_prioridad(const Fila& registro);
// (0, −value) for a usable number, (1, 0.0) otherwise.
std::pair<int, double> _clave_descendente(const Valor& valor);
// The row order of the records for `orden` (any case; unknown or empty: "PRIORIDAD"); stable.
std::vector<std::size_t> orden_registros(const Tabla& registros, std::string_view orden = "PRIORIDAD");
// A copy of the records in that order.
Tabla ordenar_registros(const Tabla& registros, std::string_view orden = "PRIORIDAD");
// (amount ≥ 0, source text).
std::pair<double, std::string> calcular_riesgo_economico(const Fila& registro);

// ---- Ranking audit ---------------------------------------------------------------------
struct Componente {
    std::string nombre;
    double valor = 0;
    std::string etiqueta;
};
std::array<Componente, 6> _componentes_prioridad(const Fila& registro);
// `anterior`: the record placed just before, or none.
std::string criterio_desempate(const Fila& registro, const Fila* anterior);
std::string explicar_prioridad(const Fila& registro, std::int64_t posicion, const Fila* anterior = nullptr);

struct FilaAuditoria {
    std::int64_t posicion = 0;
    Valor oportunidad_id;
    Valor cliente;
    Valor grupo_agenda;
    double orden_grupo = 0;
    double score_orbel = 0;
    double dias_urgencia = 0;
    std::int64_t ranking_orbel = 0;
    double monto_referencia_abs = 0;
    ClavePrioridad clave_orden{};
    std::string explicacion;
};
std::vector<FilaAuditoria> auditar_ranking(const Tabla& registros, std::int64_t limite = 5);

// The five trays in order with the records whose trimmed grupo_agenda equals each exactly.
std::vector<std::pair<std::string, std::int64_t>> resumir_bandejas(const Tabla& registros);

}  // namespace core::servicios::agenda_v3_modelo

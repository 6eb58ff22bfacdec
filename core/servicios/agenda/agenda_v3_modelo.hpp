#pragma once
// Presentation model of the agenda: the recommended priority order and the
// four economic orders, the economic risk of a record, the ranking audit of
// the first places and the tray counts. Works on already computed agenda
// tables (one row per record, read by column name); an absent column reads
// as missing. Its money and percentage texts are its own.
#include <array>
#include <map>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/plataforma/tabla.hpp"
#include "core/plataforma/valor.hpp"
#include "core/servicios/agenda/agenda_comercial_orbel.hpp"
#include "core/servicios/agenda/agenda_seguimiento_explicable.hpp"
#include "core/servicios/agenda/cartera_agenda_torvane.hpp"
#include "core/servicios/agenda/valor_cliente_agenda.hpp"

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
// Empty: missing, false, zero or an empty text (a NaN or a text of blanks is not empty).
bool es_vacio(const Valor& valor);
// "$1,234", "-$1,234" (whole units, ties to even); "N/D" when missing; "$0" when unreadable.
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

// ---- Record preparation -------------------------------------------------------------------
using core::plataforma::Registro;
using agenda_seguimiento_explicable::GestionAgenda;
// The management records of the intelligence by opportunity key.
using PorClave = std::map<std::string, GestionAgenda>;

// The agenda records joined with their management record, the client's
// 12-month economics and product link, and the portfolio class, with the
// economic risk and argument. `tabla`: the agenda columns followed by the
// added ones (an existing column keeps its place); `operaciones[i]`: the
// management record (`_op`) of row i, empty when none was found.
struct RegistrosV3 {
    Tabla tabla;
    std::vector<GestionAgenda> operaciones;
};
// The management record of a row: by its clave_oportunidad in `por_clave`,
// else by the text of its oportunidad_id in `por_id`; empty when none.
GestionAgenda _buscar_operacion(const Fila& fila, const PorClave& por_clave,
                                const std::map<std::string, const GestionAgenda*>& por_id);
// One verifiable economic fact about the account.
std::string por_que_importa(const Fila& registro);
// Absent sources (null) count as empty. `responsables`, the case rule's
// owner of each key (`ciclo_casos::responsables_de_episodios`), gives the
// `responsable_gestion` of every record with a key (empty for a key without
// one); without it the management record's `responsable` does.
RegistrosV3 preparar_registros(const Tabla& registros, const PorClave* por_clave,
                               const valor_cliente_agenda_v3::ContextoEconomico* contexto,
                               const cartera_agenda_torvane_v3::CarteraAgenda* cartera,
                               const std::map<std::string, std::string>* responsables = nullptr);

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

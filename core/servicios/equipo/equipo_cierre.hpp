#pragma once
// The closing layer of the sales-team model: each opportunity's stored score
// explained by its four stored component points, an executive summary by
// engine family, and the client's sales in the 30 days before and after the
// latest management or assignment of each supervised case. It only reads and
// returns a new model.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/plataforma/fechas.hpp"
#include "core/servicios/equipo/equipo_gerencial.hpp"

namespace core::servicios::equipo_cierre_v33 {

using core::plataforma::Fecha;
using core::plataforma::Registro;
using core::plataforma::Valor;
using equipo_capas::ResultadoCaso;
using equipo_capas::ResumenEjecutivo;
using equipo_capas::ResumenResultados;
using equipo_capas::ScoreExplicado;
using equipo_gerencial::ModeloEquipo;

inline constexpr const char* VERSION = "ORBEL_GERENCIA_CIERRE_VERIFICABLE_V3_3";

struct NombreComponente {
    const char* clave;
    const char* nombre;
    const char* significado;
    double peso_referencia;  // default maximum of CONFIG_PRIORIZAR_V1
};
inline constexpr NombreComponente NOMBRES[] = {
    {"impacto", "Impacto", "Importancia económica relativa en un grupo comparable; no es dinero garantizado.", 40.0},
    {"confianza", "Confianza", "Calidad de la evidencia utilizada para priorizar; NO es probabilidad de compra.", 30.0},
    {"urgencia", "Urgencia",
     "Necesidad de atención de acuerdo con la clasificación temporal del motor; no fija automáticamente una fecha de "
     "compromiso.",
     20.0},
    {"accionabilidad", "Accionabilidad",
     "Grado en que la señal ofrece una gestión comercial concreta; no significa que la venta se realizará.", 10.0},
};

// The closing layer: explained scores and executive summaries on every
// opportunity, results after management on every supervision row.
ModeloEquipo preparar_v33(std::int64_t empresa_id, const ModeloEquipo& datos,
                          const std::optional<std::filesystem::path>& db_path = std::nullopt);
ModeloEquipo preparar_v33(equipo_gerencial::LecturaEquipo& lectura, std::int64_t empresa_id, const ModeloEquipo& datos);

// The three explanation layers in their order (V3, product diagnosis,
// closing layer), each on the previous one's result.
ModeloEquipo preparar_capas(std::int64_t empresa_id, const ModeloEquipo& datos,
                            const std::optional<std::filesystem::path>& db_path = std::nullopt);

// The team record narrowed to seller `vendedor`'s cases ("TODOS" or empty:
// all of them): the supervision rows whose management is that seller's, the
// seller of the first real management of the case's episode in force
// (`ciclo_casos::CreditoPorCarga::vendedor`), or, for a case nobody managed
// yet, the row's owner. What `equipo cierre <vendedor>` measures.
ModeloEquipo supervision_de_vendedor(std::int64_t empresa_id, ModeloEquipo datos, const std::string& vendedor,
                                     const std::optional<std::filesystem::path>& db_path = std::nullopt);

// The latest run's opportunities with their three layers, each row and its
// `capas_oportunidades` entry as `preparar_capas` gives them on the 90-day
// summary of all sellers (an opportunity's layers read only the run's
// opportunities and their clients' sales, never the period's lines nor the
// supervision list), with `fin`, `ejecucion_id` and `corte_oportunidades`.
// Nothing else of the summary is read: the period's figures, clients and
// months and the supervision list stay empty. One connection, one read
// transaction. Without any VENTA line, the summary's early form.
ModeloEquipo capas_de_oportunidades(std::int64_t empresa_id,
                                    const std::optional<std::filesystem::path>& db_path = std::nullopt);

// ---- Formatters ------------------------------------------------------------------
// "$" and whole units, halves to even, "-$" below zero; ErrorValor when the
// value is not numeric.
std::string dinero(const Valor& v);
// "dd/mm/yyyy" of the first ten characters, "sin fecha" otherwise.
std::string fecha(const Valor& v);
// A real; 0 for missing, empty, false, zero or a value that is not numeric.
double num(const Valor& v);
std::string _texto(const Valor& v);

// Stored component points per opportunity id: component name -> value.
using Componentes = std::map<std::string, std::optional<double>>;

namespace detalle {

inline constexpr std::size_t LOTE_SCORE = 300;
inline constexpr std::size_t LOTE_CLIENTES = 350;

// Reads the component columns that `oportunidades` has, for the company's
// opportunities of the list, in batches of `lote` ids. `consultas` counts the
// SELECTs over the opportunities (nullptr: not counted).
std::map<std::int64_t, Componentes> _claves_score(std::int64_t empresa_id, const std::vector<Registro>& oportunidades,
                                                  const std::optional<std::filesystem::path>& db_path,
                                                  std::size_t lote = LOTE_SCORE, int* consultas = nullptr);
std::map<std::int64_t, Componentes> _claves_score(equipo_gerencial::LecturaEquipo& lectura, std::int64_t empresa_id,
                                                  const std::vector<Registro>& oportunidades,
                                                  std::size_t lote = LOTE_SCORE, int* consultas = nullptr);
ScoreExplicado _puntaje(const Registro& op, const Componentes& desglose);

// The executive summary of one opportunity row with its product diagnosis
// (nullptr when the row has none).
ResumenEjecutivo _resumen_ejecutivo(const Registro& op, const equipo_capas::DiagnosticoProductos* diagnostico);

std::optional<Fecha> _fecha_iso(const Valor& v);
using VentasDiarias = std::map<std::int64_t, std::vector<std::pair<std::optional<Fecha>, double>>>;
ResultadoCaso _caso_resultado(const Registro& r, std::optional<Fecha> ref, std::optional<Fecha> fin,
                              const VentasDiarias& filas, const std::map<std::int64_t, std::int64_t>& multiplicidad);
// The evaluated cases (copies, in order) and the summary. `consultas` counts
// the sales queries run.
std::pair<std::vector<ResultadoCaso>, ResumenResultados> _medir_resultados(
    std::int64_t empresa_id, const std::vector<Registro>& supervisiones, const Valor& ultima_fecha,
    const std::optional<std::filesystem::path>& db_path, std::size_t lote = LOTE_CLIENTES, int* consultas = nullptr);
std::pair<std::vector<ResultadoCaso>, ResumenResultados> _medir_resultados(
    equipo_gerencial::LecturaEquipo& lectura, std::int64_t empresa_id, const std::vector<Registro>& supervisiones,
    const Valor& ultima_fecha, std::size_t lote = LOTE_CLIENTES, int* consultas = nullptr);

}  // namespace detalle

}  // namespace core::servicios::equipo_cierre_v33

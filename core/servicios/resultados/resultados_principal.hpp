#pragma once
// The OPERACIÓN model of a period: where the business stands, what the sales
// team did, how the business changed (with prior management, without it, or
// with no progress yet), what the current and a compared load brought, the
// series of recent loads, the outlook for the 30 days after the cut and the
// monthly objective or orientative close. Everything is read on one
// read-only connection; nothing is written.
//
//   auto m = analizar_resultados_principal({.empresa_id = 1, .periodo_codigo =
//   "YTD"});
//
// Evolution rows of `evolucion_oportunidades` travel as loose records
// (Registro) holding the columns the store has: older stores lack some, and
// an absent column reads as empty everywhere here.

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "core/plataforma/fechas.hpp"
#include "core/plataforma/registro.hpp"
#include "core/plataforma/valor.hpp"
#include "core/servicios/reglas/lectura_gestion.hpp"
#include "core/servicios/resultados/cierre_orientativo.hpp"
#include "core/servicios/resultados/historial_ventas.hpp"
#include "core/servicios/resultados/resultados_periodos.hpp"
#include "core/servicios/resultados/resultados.hpp"

namespace SQLite {
class Database;
}

namespace core::servicios::ciclo_casos {
class CreditoPorCarga;
}

namespace core::servicios::resultados_principal_v2 {

using core::plataforma::es_nulo;
using core::plataforma::Fecha;
using core::plataforma::Registro;
using core::plataforma::Valor;
using resultados_v1::CasoCompartido;

inline constexpr const char* VERSION = "DORVA_RESULTADOS_PRINCIPAL_V2_7_PANORAMA_20261103";
inline constexpr const char* PREFIJO_FALTAN_TABLAS = "Faltan tablas para RESULTADOS principal: ";
inline constexpr const char* NOTA_ATRIBUCION =
    "DORVA aporta detección, priorización y trazabilidad; el equipo aporta la "
    "intervención. RESULTADOS explica si "
    "el negocio mejoró o empeoró y separa lo observado con gestión previa, sin "
    "gestión previa y sin avance. Los "
    "importes de evidencia no se presentan como causalidad exclusiva.";
inline constexpr const char* CON_GESTION = "CON GESTIÓN PREVIA";
inline constexpr const char* SIN_GESTION = "SIN GESTIÓN PREVIA";
// A result read without a sale line: the sale the case needed did not come.
// The states of the changes' rows.
inline constexpr const char* ESTADO_MEJORA = "MEJORA MATERIALIZADA";
inline constexpr const char* ESTADO_DETERIORO = "DETERIORO OBSERVADO";
inline constexpr const char* ESTADO_SIN_AVANCE = "SIN AVANCE";
inline constexpr const char* ESTADO_EVALUACION = "AÚN EN EVALUACIÓN";
inline constexpr const char* EVIDENCIA_SIN_VENTA = "Sin la venta esperada en la carga";
inline constexpr std::int64_t LIMITE_CATALOGO_CARGAS = 18;
inline constexpr std::int64_t LIMITE_EVOLUCION_CARGAS = 8;
// Client ids per post-management sales query; evidence sale ids per read.
inline constexpr std::size_t LOTE_CLIENTES = 250;
inline constexpr std::size_t LOTE_EVIDENCIAS = 400;

// Present: not null, not false, not zero, not an empty text.
bool presente(const Valor& v);
// Integer of a value with null and "" read as 0; anything else that is not
// a whole number raises ErrorValor.
std::int64_t entero_vacio_cero(const Valor& v);
// Real of a value with null and "" read as 0; a non-numeric text raises
// ErrorValor.
double real_vacio_cero(const Valor& v);
// A row of `_evolucion_periodo` whose evidence names no stored sale line (a
// deterioration's evidence is the sale that did not come).
bool sin_venta_evidencia(const Registro& row);

// ---- Loads
// --------------------------------------------------------------------------

struct EntradaCarga {
    std::int64_t carga_id = 0;
    std::optional<std::string> fecha_minima;
    std::optional<std::string> fecha_maxima;
    std::optional<std::string> estado_analisis;
    std::optional<Fecha> corte_antes;  // the cuts of the load's analysis
    std::optional<Fecha> corte_despues;
    std::optional<std::string> fecha_fin;
    std::string estado_visual;
    bool analizada = false;
    std::string etiqueta;
};
// "ANALIZADA", "REQUIERE REINTENTO", "SIN DATOS PARA ANALIZAR", "ANALIZANDO"
// or "RECIBIDA" for a stored state.
std::string estado_visual_carga(const Valor& estado_analisis);
// The company's loads, highest id first, at most `limite`.
std::vector<EntradaCarga> _catalogo_cargas(SQLite::Database& con, std::int64_t empresa_id,
                                           std::int64_t limite = LIMITE_CATALOGO_CARGAS);
// The load's sale dates, or (nothing, nothing).
std::pair<std::optional<Fecha>, std::optional<Fecha>> _rango_carga(SQLite::Database& con, std::int64_t empresa_id,
                                                                   std::optional<std::int64_t> carga_id,
                                                                   const Registro& analisis = {});

// ---- Management block and post-management economics
// -----------------------------

struct BloqueGestion {
    resultados_v1::ModeloResultadosGestion modelo;  // the period's activity, filtered
    std::vector<CasoCompartido> casos_historicos;
    // Every evaluated case of the company, unfiltered: the changes of the
    // period are read over them and narrowed to the seller and signal there.
    std::vector<CasoCompartido> casos_empresa;
    std::vector<Registro> supervision_actual;
    std::vector<Registro> oportunidades_actuales;
    // The open cases neither list above holds (see `OportunidadesSupervision`).
    std::vector<Registro> abiertos_sin_fila;
    std::int64_t supervision_total = 0;
    std::int64_t dias_resumen = 0;  // window asked of the sales-team summary
};
// One historical evaluation up to `fin`; the period's activity and the
// historical view are both derived from it in memory.
BloqueGestion _gestion_modelo(std::int64_t empresa_id, const std::optional<Fecha>& inicio,
                              const std::optional<Fecha>& fin, const std::optional<std::string>& vendedor,
                              const std::optional<std::string>& incidencia, const std::optional<std::string>& estado,
                              const std::optional<std::filesystem::path>& db_path,
                              std::optional<Fecha> corte_ventas = std::nullopt);
// Days asked of the sales-team summary for a period.
std::int64_t dias_resumen_gestion(const std::optional<Fecha>& inicio, const std::optional<Fecha>& fin);
// Whether case `c`'s first real management lies in [inicio, fin] (a missing
// bound is open); a case never managed lies in no period.
bool gestionado_en(const resultados_v1::Caso& c, const std::optional<Fecha>& inicio, const std::optional<Fecha>& fin);
// The cases of `casos` whose first real management lies in [inicio, fin].
std::vector<CasoCompartido> actividad_periodo(const std::vector<CasoCompartido>& casos,
                                              const std::optional<Fecha>& inicio, const std::optional<Fecha>& fin);

using PrimerasGestiones = std::map<std::int64_t, Fecha>;
PrimerasGestiones _primeras_gestiones_clientes(const std::vector<CasoCompartido>& casos);

struct VentasPostGestion {
    double venta = 0.0;
    std::optional<double> utilidad;
    std::int64_t clientes = 0;
    bool costos_completos = false;
};
VentasPostGestion _ventas_post_gestion(SQLite::Database& con, std::int64_t empresa_id,
                                       const std::vector<CasoCompartido>& casos, const std::optional<Fecha>& corte);

struct EconomiaGestion {
    resultados_v1::ResumenImpacto resumen;
    std::optional<double> utilidad_inicial;
    std::optional<double> utilidad_actual;
    std::optional<double> cambio_utilidad;
    std::optional<double> cambio_utilidad_pct;  // over the absolute initial profit
    double venta_post_gestion = 0.0;
    std::optional<double> utilidad_post_gestion;
    std::int64_t clientes_post_gestion = 0;
};
EconomiaGestion _economia_gestion(const resultados_v1::ResumenImpacto& resumen, const VentasPostGestion& post);
// The period's results by case (`lectura_gestion`): each classified row of
// the period (an improvement or a deterioration) read on its case, the
// episode its load read the key in, once per case, by its latest reading.
class Responsables;
struct ResultadosGestionados {
    lectura_gestion::ResultadosPeriodo resultados;
    // The positions, in the rows given, of the latest result of each case:
    // OPERACIÓN lists these, one row per case, so a case that improved and
    // later deteriorated in the period is one deterioration.
    std::vector<std::size_t> vigentes;
    // The case of a managed case, as its rows' results are filed.
    static std::string caso(const resultados_v1::Caso& caso);
    // The case a row's result is filed under.
    static std::string caso(const Registro& fila, const Responsables& episodios);
    // What OPERACIÓN reads of the managed case: its own result with prior
    // management, else its window's.
    lectura_gestion::Lectura lectura(const resultados_v1::Caso& caso) const;
    // That reading in the words of OPERACIÓN's rows: ESTADO_MEJORA,
    // ESTADO_DETERIORO, ESTADO_SIN_AVANCE or ESTADO_EVALUACION. A reading of
    // the loads, never the case's result state (`ResultadoV2::estado`): a
    // report that shows both labels it.
    std::string_view veredicto(const resultados_v1::Caso& caso) const;
};
ResultadosGestionados _resultados_gestionados(const std::vector<Registro>& filas, const Responsables& episodios);
// The results the changes of [inicio, fin] (the whole history without them)
// read with prior management, each case's verdict in OPERACIÓN's words, for
// a reader that evaluated the cases itself (the console's impact report,
// which shows it beside the case's own result state). Opens its own
// connection.
ResultadosGestionados resultados_gestionados(std::int64_t empresa_id, const std::optional<Fecha>& inicio,
                                             const std::optional<Fecha>& fin,
                                             const std::optional<std::filesystem::path>& db_path = std::nullopt);
// 100 × (actual − base) / |base|; nothing without both or with a zero base.
std::optional<double> cambio_pct(std::optional<double> base, std::optional<double> actual);

// ---- Evolution rows and their classification
// -------------------------------------

// Rows of manageable clients whose evidence sale (or, without that column,
// whose registration) is dated in [inicio, fin]; a row without a stored
// evidence sale, by the day its evaluation read the result on
// (`fecha_evento_resultado`), when the row reads a change (a deterioration
// has no sale by its nature). Each row brings the follow-up movement of its
// first prior management (`seguimiento_primera_gestion_id`) as the load's
// evaluation read it: `_gestion_instante` (its stored time),
// `_gestion_ejecucion` (the run of the opportunity it is stored on),
// `_gestion_seguimiento` (its id) and `_gestion_usuario`. Empty without the table.
std::vector<Registro> _evolucion_periodo(SQLite::Database& con, std::int64_t empresa_id,
                                         const std::optional<Fecha>& inicio, const std::optional<Fecha>& fin);
// The first value among `claves` that is neither missing nor "".
Valor _row_first(const Registro& row, std::initializer_list<std::string_view> claves);
std::optional<int> _estado_evolucion_rank(const Valor& valor);
// "MEJORA", "DETERIORO" or "SIN_CAMBIO".
std::string _clasificar_evolucion(const Registro& row);
bool _es_mejora_carga(const Valor& valor);
bool _es_recuperado_carga(const Valor& valor);
bool _es_parcial_carga(const Valor& valor);
std::string _clave_evolucion(const Registro& row);
std::string _senal_evolucion(const Registro& row, const resultados_v1::Caso* caso);
// The seller in charge of each opportunity key: its evaluated case's
// responsible, else the one its latest assignment names (the supervision
// list keeps the keys a load closed). A key without one is unassigned.
// With the credit by load, a load's result is the person's in charge of the
// episode the load read it in (`ciclo_casos::CreditoPorCarga`), never the
// owner of a later episode of the key.
class Responsables {
public:
    Responsables(const std::vector<Registro>& supervision, const std::vector<CasoCompartido>& casos,
                 const ciclo_casos::CreditoPorCarga* credito = nullptr);
    // "" when unassigned.
    std::string de(const Registro& fila_evolucion, const resultados_v1::Caso* caso = nullptr) const;
    // The episode (`ciclo_casos::Episodio::numero`) the row's load read its key
    // in; none without the credit by load or for a load it does not know.
    std::optional<std::int64_t> episodio(const Registro& fila_evolucion) const;
    // The sellers in charge of the rows that hold a prior management.
    std::vector<std::string> con_gestion(const std::vector<Registro>& filas_evolucion) const;

private:
    std::unordered_map<std::string, std::string> por_clave_;
    const ciclo_casos::CreditoPorCarga* credito_ = nullptr;
};
// A seller filter that names one seller ("TODOS", "TODAS" or empty: none).
std::optional<std::string> vendedor_filtrado(const std::optional<std::string>& vendedor);

// ---- Evidence money
// ---------------------------------------------------------------

struct DineroEvidencia {
    double venta = 0.0;
    std::optional<double> utilidad;
    bool costos_completos = false;
    std::int64_t ventas_evidencia = 0;
};
struct DineroFilas {
    double venta_evidencia = 0.0;
    std::optional<double> utilidad_evidencia;
    std::int64_t ventas_evidencia = 0;
    bool costos_completos = false;
};
// Improvements among `rows` whose management flag equals `gestion_previa`.
DineroEvidencia _dinero_evidencia(SQLite::Database& con, const std::vector<Registro>& rows, int gestion_previa);
DineroFilas _dinero_filas(SQLite::Database& con, const std::vector<Registro>& rows);

// ---- Changes in the period
// ---------------------------------------------------------

struct FilaCambio {
    std::string origen;
    std::string tipo_cambio;  // MEJORA, DETERIORO, SIN_AVANCE, EVALUACION
    std::string cliente;
    Valor cliente_id_orbel;
    std::string senal;
    std::string responsable;
    std::optional<std::string> fecha_gestion;           // the first prior management's day in the sales' calendar
    std::optional<std::string> fecha_registro_gestion;  // the day it was recorded, by the clock
    std::optional<std::string> fecha_resultado;
    Valor venta_evidencia_id;
    std::optional<double> importe_evidencia;
    std::optional<double> utilidad_evidencia;
    std::string documento;
    // The evidence said in words when no sale line shows it (EVIDENCIA_SIN_VENTA).
    std::string evidencia;
    std::string estado;
    Valor oportunidad_id;
    std::string clave_oportunidad;
    std::string nota;
    // Added by _enriquecer_detalle_resultados (`enriquecida` says it ran).
    bool enriquecida = false;
    std::optional<double> venta_cliente_anterior;
    std::optional<double> venta_cliente_actual;
    std::optional<double> cambio_venta_cliente;
    std::string motivo_venta_cliente;
    std::optional<std::int64_t> dias_desde_gestion;
};
// The evidence money of the listed improvements follows the counters.
struct ContadoresGestion {
    std::int64_t mejoraron = 0, empeoraron = 0, sin_avance = 0, en_evaluacion = 0;
    double venta_evidencia = 0.0;
    std::optional<double> utilidad_evidencia;
    std::int64_t ventas_evidencia = 0;
    bool costos_completos = false;
};
struct ContadoresNatural {
    std::int64_t mejoraron = 0, empeoraron = 0;
    double venta_evidencia = 0.0;
    std::optional<double> utilidad_evidencia;
    std::int64_t ventas_evidencia = 0;
    bool costos_completos = false;
};
struct DesgloseSenal {
    std::string senal;
    std::int64_t mejoras_gestion = 0, deterioros_gestion = 0, sin_avance = 0, evaluacion = 0;
    std::int64_t mejoras_naturales = 0, deterioros_naturales = 0;
};
struct GrupoDetalle {
    std::int64_t resultados = 0;
    std::int64_t clientes = 0;
    std::vector<FilaCambio> filas;
};
struct GrupoDeterioros : GrupoDetalle {
    std::int64_t con_gestion = 0;
    std::int64_t sin_gestion = 0;
};
struct GrupoPendientes : GrupoDetalle {
    std::int64_t sin_avance = 0;
    std::int64_t evaluacion = 0;
};
struct GruposDetalle {
    GrupoDetalle mejoras_gestion, mejoras_naturales;
    GrupoDeterioros deterioros;
    GrupoPendientes pendientes;
};
inline constexpr const char* NOTA_CAMBIO =
    "Primero se mide si el negocio mejoró o empeoró contra el rango anterior "
    "equivalente. Después se explica qué "
    "resultados ocurrieron con gestión previa, cuáles ocurrieron sin gestión y "
    "qué oportunidades gestionadas siguen "
    "sin avance. La venta de evidencia no se presenta como crecimiento causado "
    "por DORVA.";
// Unavailable (no period dates): only `disponible` false and an empty detail.
struct CambioPeriodo {
    bool disponible = false;
    std::optional<std::string> inicio, fin;
    ContadoresGestion gestion;
    ContadoresNatural natural;
    // The company's results of the period by case, before any filter: what
    // each managed case reads (`ResultadosGestionados::lectura`).
    ResultadosGestionados gestionados;
    // The period's managed cases (those first managed in it, under the
    // seller and signal filters) by their reading, each in one part; and the
    // listed results with prior management of cases managed before the period.
    lectura_gestion::ConteoLecturas lecturas;
    std::int64_t mejoras_de_gestiones_anteriores = 0, deterioros_de_gestiones_anteriores = 0;
    std::vector<FilaCambio> detalle;
    std::vector<DesgloseSenal> desglose_senal;
    std::string nota;
    // Set by the entry.
    GruposDetalle grupos_detalle;
    bool detalle_filtrado = false;
    std::string estado_detalle = "TODOS";
};
// The classified changes of the period over `casos_historicos`, the
// company's cases: the seller and signal filters narrow the listed rows only,
// so a seller's reading is the company's rows whose responsible is the seller.
// The loads' results are those of [inicio, fin]; the period's managed cases
// those first managed from `inicio` to `fin_gestiones` (the period's
// `gestiones_hasta`: for the cut's month its last day, so that a case taken
// after the cut is read, and counted, as the month's), `fin` without one;
// from `inicio_gestiones` when given (the period's `gestiones_desde`).
CambioPeriodo _resultado_cambio_periodo(
    SQLite::Database& con, std::int64_t empresa_id, const std::optional<Fecha>& inicio, const std::optional<Fecha>& fin,
    const std::vector<CasoCompartido>& casos_historicos, const std::optional<std::string>& vendedor,
    const std::optional<std::string>& incidencia, const std::optional<std::string>& estado_resultado,
    const Responsables* responsables = nullptr, const std::optional<Fecha>& fin_gestiones = std::nullopt,
    const std::optional<Fecha>& inicio_gestiones = std::nullopt);
// Adds the client's sale context and the days since management to each row.
CambioPeriodo& _enriquecer_detalle_resultados(CambioPeriodo& cambio,
                                              const resultados_periodos::DriversNegocio* drivers);
GruposDetalle _grupos_detalle_resultados(const CambioPeriodo& cambio);

// ---- New clients, reactivations, reintroduced brands
// --------------------------------

struct Reactivados {
    std::int64_t total = 0, con_gestion_previa = 0, sin_gestion_previa = 0;
};
struct MarcasReintroducidas {
    std::int64_t total = 0, con_gestion_previa = 0;
};
// The company's lines read once (historial_ventas) with the brand column of
// productos. The functions below that take a history read their own when
// none is given.
historial_ventas::Historial _leer_historial(SQLite::Database& con, std::int64_t empresa_id);
std::int64_t _clientes_nuevos_carga(SQLite::Database& con, std::int64_t empresa_id,
                                    std::optional<std::int64_t> carga_id,
                                    const historial_ventas::Historial* historial = nullptr);
Reactivados _reactivados_carga(SQLite::Database& con, std::int64_t empresa_id, const std::optional<Fecha>& inicio,
                               const std::optional<Fecha>& fin, const PrimerasGestiones& primeras);
// "marca", "categoria" or nothing.
std::optional<std::string> _marca_columna(SQLite::Database& con);
MarcasReintroducidas _marcas_reintroducidas_carga(SQLite::Database& con, std::int64_t empresa_id,
                                                  std::optional<std::int64_t> carga_id,
                                                  const PrimerasGestiones& primeras,
                                                  const historial_ventas::Historial* historial = nullptr);
MarcasReintroducidas _marcas_reintroducidas_periodo(SQLite::Database& con, std::int64_t empresa_id,
                                                    const std::optional<Fecha>& inicio, const std::optional<Fecha>& fin,
                                                    const PrimerasGestiones& primeras,
                                                    const historial_ventas::Historial* historial = nullptr);

// ---- Commercial results of the period
// ---------------------------------------------

inline constexpr const char* NOTA_RESULTADO_PERIODO =
    "Resultados ocurridos dentro del periodo seleccionado. Con gestión previa "
    "exige una intervención registrada "
    "antes de la evidencia; sin gestión previa se conserva aparte para no "
    "adjudicar a DORVA resultados que "
    "ocurrieron sin intervención registrada.";
// Unavailable: only `disponible` false.
struct ResultadoPeriodo {
    bool disponible = false;
    std::string inicio, fin;
    std::int64_t filas_evolucion = 0, mejoras = 0, recuperados = 0, parciales = 0;
    std::int64_t recuperados_con_gestion = 0, recuperados_sin_gestion = 0;
    std::int64_t clientes_resultado_con_gestion = 0, clientes_resultado_sin_gestion = 0;
    double venta_asociada_con_gestion = 0.0;
    std::optional<double> utilidad_asociada_con_gestion;
    double venta_asociada_sin_gestion = 0.0;
    std::optional<double> utilidad_asociada_sin_gestion;
    std::int64_t clientes_nuevos = 0, clientes_reactivados = 0, reactivados_con_gestion = 0;
    std::int64_t productos_recuperados = 0, cross_sell_logrados = 0;
    std::int64_t marcas_reintroducidas = 0, marcas_reintroducidas_con_gestion = 0;
    std::string nota;
};
ResultadoPeriodo _resultado_comercial_periodo(SQLite::Database& con, std::int64_t empresa_id, Fecha inicio, Fecha fin,
                                              const std::vector<CasoCompartido>& casos,
                                              bool aplicar_filtro_casos = false,
                                              const historial_ventas::Historial* historial = nullptr,
                                              const std::optional<std::string>& vendedor = std::nullopt,
                                              const Responsables* responsables = nullptr);

// ---- Load results and series
// ------------------------------------------------------

inline constexpr const char* NOTA_SIN_EVOLUCION_CARGA = "Todavía no existe evolución por carga disponible.";
inline constexpr const char* NOTA_CARGA_RECIBIDA =
    "La carga ya fue incorporada, pero su análisis comercial todavía no está "
    "registrado.";
inline constexpr const char* NOTA_CARGA_REINTENTO = "El análisis comercial de esta carga requiere reintento.";
inline constexpr const char* NOTA_CARGA_ANALIZANDO =
    "La carga está guardada y DORVA todavía está recalculando sus cambios "
    "comerciales.";
inline constexpr const char* NOTA_IMPACTO_CARGA =
    "Con gestión previa = existía una intervención comercial registrada antes "
    "de la evidencia. Sin gestión previa = "
    "el cambio ocurrió sin una intervención registrada anterior; se muestra "
    "aparte.";

// Unavailable: `disponible` false with, as the case gives, `carga_id`,
// `estado_visual` and `nota`; the counters are then meaningless.
struct ImpactoCarga {
    bool disponible = false;
    std::optional<std::int64_t> carga_id;
    std::optional<std::string> estado_visual;  // unavailable form only
    std::string estado;
    std::optional<std::string> inicio, fin;
    std::int64_t oportunidades_base = 0, oportunidades_afectadas = 0, cubiertas = 0, mejoras_parciales = 0;
    std::int64_t deterioros = 0, deterioros_con_gestion = 0, deterioros_sin_gestion = 0;
    std::int64_t siguen_pendientes = 0, nuevas_alertas = 0, movimientos_carga = 0;
    double venta_carga = 0.0;
    std::optional<double> utilidad_carga;
    std::int64_t recuperados_con_gestion = 0, recuperados_sin_gestion = 0;
    std::int64_t parciales_con_gestion = 0, parciales_sin_gestion = 0;
    std::int64_t clientes_resultado_con_gestion = 0, clientes_resultado_sin_gestion = 0;
    double venta_asociada_con_gestion = 0.0;
    std::optional<double> utilidad_asociada_con_gestion;
    double venta_asociada_sin_gestion = 0.0;
    std::optional<double> utilidad_asociada_sin_gestion;
    std::int64_t clientes_nuevos = 0, clientes_reactivados = 0, reactivados_con_gestion = 0;
    std::int64_t productos_recuperados = 0, cross_sell_logrados = 0;
    std::int64_t marcas_reintroducidas = 0, marcas_reintroducidas_con_gestion = 0;
    std::int64_t filas_evolucion = 0;
    std::optional<std::string> nota;
};
ImpactoCarga _impacto_carga(SQLite::Database& con, std::int64_t empresa_id, std::optional<std::int64_t> carga_id,
                            const std::vector<CasoCompartido>& casos,
                            const historial_ventas::Historial* historial = nullptr);

struct PuntoEvolucionCarga {
    Registro columnas;  // the stored counters the table has, in their fixed order
    double venta_carga = 0.0;
    std::optional<double> utilidad_carga;
};
std::vector<PuntoEvolucionCarga> _evolucion_cargas(SQLite::Database& con, std::int64_t empresa_id,
                                                   std::int64_t limite = LIMITE_EVOLUCION_CARGAS,
                                                   const historial_ventas::Historial* historial = nullptr);

// ---- Outlook
// ---------------------------------------------------------------------

struct Frente {
    std::string codigo;
    std::string etiqueta;
    std::int64_t oportunidades = 0;
    std::int64_t clientes = 0;
    double valor_referencia = 0.0;
    // Why the front has no figure ("las ventas no traen costo"): the margin
    // and price front holds nothing while the sales carry no cost, which its
    // signals are read from; its zeros would stand on what is not there.
    std::optional<std::string> sin_valor{};
};
inline constexpr const char* NOTA_PERSPECTIVA =
    "Perspectiva basada en oportunidades activas al último corte. Los montos "
    "son referencias económicas históricas "
    "de las oportunidades, no una venta esperada ni asegurada. Sin nueva "
    "carga, la vigencia de esta lectura "
    "disminuye y no puede incorporar ventas posteriores al corte.";
inline constexpr const char* NOTA_PERSPECTIVA_SIN_CORTE = "No existe un corte de ventas para construir perspectiva.";
// The data's freshness on a past export (a history worked long after its
// sales): no grade, whatever the days since its cut.
inline constexpr const char* VIGENCIA_EXPORTACION_PASADA = "EXPORTACIÓN PASADA";
// Without a cut: `disponible` false and `nota` only.
struct Perspectiva {
    bool disponible = false;
    std::string corte, horizonte_fin;
    // The days from the data's cut to today by the clock (DIRECCIÓN counts
    // the same on a past export), graded ALTA, MEDIA or BAJA on current data.
    std::int64_t dias_sin_carga = 0;
    std::string vigencia;
    std::int64_t oportunidades_activas = 0, clientes_activos = 0, gestiones_activas = 0;
    std::int64_t proximas_gestiones_30d = 0, gestiones_vencidas = 0;
    double valor_referencia_total = 0.0;
    std::int64_t oportunidades_con_referencia = 0;
    double valor_gestiones_activas = 0.0;
    std::int64_t oportunidades_gestionadas_activas = 0;
    std::vector<Frente> frentes;
    Frente frente_principal;
    std::int64_t recompras_proximas = 0, cuentas_recuperacion = 0, riesgos_activos = 0, cross_sell_activos = 0;
    std::string nota;
};
// Today comes from lectura_registros::hoy() (fixed by tests). The active
// opportunities are the open cases, one per key: the company's those of
// `oportunidades`, `supervision` and `otros_abiertos` (open cases neither
// holds, nobody assigned), a seller's its supervision rows.
// `hoy` is the day that stands for today in the reading
// (`CalendarioDatos::hoy_de_los_datos`: on a past export the cut, so no day
// passed since the last data); none: the clock's.
Perspectiva _perspectiva_proxima(const std::optional<Fecha>& corte, const std::vector<Registro>& supervision,
                                 const std::vector<Registro>& oportunidades, const std::optional<std::string>& vendedor,
                                 const std::vector<Registro>& otros_abiertos = {},
                                 std::optional<Fecha> hoy = std::nullopt);

// ---- The model
// --------------------------------------------------------------------

struct OpcionesOperacion {
    std::int64_t empresa_id = 1;
    std::optional<std::int64_t> carga_id;
    std::optional<std::int64_t> comparar_carga_id;
    std::optional<std::string> vendedor = std::string("TODOS");
    std::optional<std::string> incidencia = std::string("TODAS");
    std::optional<std::string> estado_resultado = std::string("TODOS");
    std::optional<std::string> periodo_codigo = std::string("MES_CORTE");
    Valor periodo_inicio;
    Valor periodo_fin;
    std::optional<std::filesystem::path> db_path;
};

struct SituacionOperacion {
    std::optional<resultados_periodos::SituacionPeriodo> situacion;  // nothing: the empty record
    resultados_periodos::CoberturaPeriodo cobertura_datos;
    bool interpretar_cambio = false;
};

struct CierreNoDisponible {
    std::string nota;
};
inline constexpr const char* NOTA_META_NO_MENSUAL = "La meta mensual aplica únicamente a periodos mensuales.";
inline constexpr const char* NOTA_META_SIN_VENTAS =
    "Sin ventas cargadas en el mes: no se mide avance, ritmo ni cierre contra la meta.";
inline constexpr const char* NOTA_DIRECCION_MENSUAL =
    "La dirección mensual reutiliza la misma fuente de OBJETIVOS. No es "
    "forecast estadístico.";
inline constexpr const char* NOTA_DIRECCION_ANUAL =
    "Para año a la fecha se conserva el escenario anual orientativo "
    "compartido.";
inline constexpr const char* NOTA_CIERRE_OTRO_PERIODO =
    "El cierre orientativo se muestra para periodos mensuales o año a la "
    "fecha; este rango se analiza como resultado "
    "histórico.";
struct Direccion {
    std::string tipo;  // MENSUAL, ANUAL, PERIODO
    std::variant<cierre_orientativo_v1::CierreMensual, cierre_orientativo_v1::CierreAnual, CierreNoDisponible>
        cierre_orientativo;
    std::optional<std::string> nota;  // none in the PERIODO form
};

struct CatalogosOperacion {
    resultados_v1::Catalogos gestion;  // vendedores, incidencias, estados
    std::vector<EntradaCarga> cargas;
    std::vector<std::pair<std::string, std::string>> periodos;  // (label, code)
};
const std::vector<std::pair<std::string, std::string>>& catalogo_periodos();

struct PeriodoOperacion {
    std::string codigo;
    std::string etiqueta;
    std::optional<std::string> mes;
    std::optional<bool> es_mensual;  // absent without a cut
    std::optional<std::string> inicio, fin;
    // The last day whose managements the period counts, when it is later than `fin`
    // (the cut's month to its last day; a span back from the cut to today on
    // current data): its sales end at `fin`, its managements here.
    std::optional<std::string> gestiones_hasta{};
    // The first day whose managements it counts, when it is not `inicio`
    // (a span back from the cut, its managements the same days back from today).
    std::optional<std::string> gestiones_desde{};
    // The day its loaded sales stop, when that is within it and before
    // `fin` (a month confirmed while its sales stop short).
    std::optional<std::string> ventas_hasta{};
};

struct ModeloOperacion {
    std::string version = VERSION;
    std::optional<std::string> corte;
    PeriodoOperacion periodo;
    SituacionOperacion situacion;
    resultados_periodos::CoberturaPeriodo cobertura_periodo;
    resultados_periodos::DriversNegocio drivers_negocio;
    resultados_v1::ResumenImpacto gestion;
    EconomiaGestion resultado_economico;
    ResultadoPeriodo resultado_periodo;
    CambioPeriodo cambio_periodo;
    Perspectiva perspectiva;
    ImpactoCarga resultados_carga;
    ImpactoCarga comparacion_carga;
    cierre_orientativo_v1::CierreMensual objetivo_mensual;
    Direccion direccion;
    std::vector<resultados_v1::FilaIncidencia> incidencias;
    std::vector<CasoCompartido> casos;
    std::vector<resultados_v1::FilaEvolucion> evolucion_gestion;
    std::vector<PuntoEvolucionCarga> evolucion_cargas;
    CatalogosOperacion catalogos;
    std::optional<std::int64_t> carga_id;
    std::optional<std::int64_t> comparar_carga_id;
    // What the read was asked for, beside what it resolved to: nothing is
    // "the latest load" and "the default comparison", choices that a screen
    // sends back as such so that they follow the loads made after this read.
    std::optional<std::int64_t> carga_pedida;
    std::optional<std::int64_t> comparar_pedida;
    std::optional<EntradaCarga> estado_carga_actual;  // nothing: the empty record
    std::optional<std::string> filtros_vendedor;
    std::optional<std::string> filtros_incidencia;
    std::optional<std::string> filtros_estado;
    std::string filtros_periodo;
    std::string nota_atribucion = NOTA_ATRIBUCION;
    bool sin_ventas = false;  // no sale of the company stored yet: no cut, no period
};

// The pair of loads over the catalogue: the current load (argument, else the
// newest) and the compared one, always earlier than the current: the argument
// when comparacion_pedida keeps it, else the newest analysed load below the
// current, else none. 0 asks for no comparison and is kept.
std::pair<std::optional<std::int64_t>, std::optional<std::int64_t>> elegir_cargas(
    const std::vector<EntradaCarga>& catalogo, std::optional<std::int64_t> carga_id,
    std::optional<std::int64_t> comparar_carga_id);
// The compared load asked for, as far as it can serve against the current
// load `carga_id`: nothing and 0 as given; a load that is not earlier than the
// current (a load is never compared with itself or a later one) counts as
// nothing asked, that is the default choice.
std::optional<std::int64_t> comparacion_pedida(std::optional<std::int64_t> carga_id,
                                               std::optional<std::int64_t> comparar_carga_id);

// Missing file: ErrorArchivoNoEncontrado; missing required tables:
// ErrorEjecucion PREFIJO_FALTAN_TABLAS + sorted names.
ModeloOperacion analizar_resultados_principal(const OpcionesOperacion& opciones = {});

}  // namespace core::servicios::resultados_principal_v2

#pragma once
// Impact of assisted management: for every supervised opportunity on which a
// real management took place, the client's 30-day commercial photo at the
// first real management against the one at the last sales cut, judged by a
// metric chosen from the opportunity's main signal; a summary and breakdowns
// by signal and month; re-filtering in memory without querying again.
//
//   auto base = analizar_resultados(empresa_id, supervision);        // reads once
//   auto vista = filtrar_resultados(base, "Ana", "TODAS", "TODOS"); // no query
//
// An assignment is not a management, nor is the automatic closure recorded
// for an imported sale. Nothing here writes.

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/plataforma/fechas.hpp"
#include "core/plataforma/registro.hpp"
#include "core/plataforma/valor.hpp"
#include "core/servicios/reglas/gestiones_reales.hpp"
#include "core/servicios/resultados/resultados_periodos.hpp"

namespace SQLite {
class Database;
}

namespace core::servicios::resultados_v1 {

using core::plataforma::Fecha;
using core::plataforma::Registro;
using core::plataforma::Valor;

inline constexpr const char* VERSION = "DORVA_RESULTADOS_FINAL_V2_1_PUBLICO_NO_GESTIONABLE_20261031";
inline constexpr std::array<std::string_view, 4> ESTADOS_RESULTADO{"MEJORA_OBSERVADA", "DETERIORO_OBSERVADO",
                                                                   "SIN_CAMBIO_CLARO", "EN_SEGUIMIENTO"};
inline constexpr const char* NOTA_GESTION =
    "Impacto asistido por DORVA: DORVA aporta detección y priorización; el equipo aporta la intervención. La "
    "comparación muestra evolución observada, no causalidad exclusiva.";
inline constexpr const char* FECHA_FILTRADA = "PRIMERA_GESTION_REAL";
inline constexpr int ESPERA_IMPACTO_MS = 20000;
// Keys and client ids go to SQLite in batches of this size.
inline constexpr std::size_t LOTE = 250;

// ---- Connection and value rules --------------------------------------------------

// The evaluation's connection: the existing file read-only through its
// percent-encoded URI, 20 s busy timeout, query_only on, no SQL function.
// A missing file: ErrorArchivoNoEncontrado "No existe base de datos: " + path.
SQLite::Database _conectar(const std::optional<std::filesystem::path>& db_path = std::nullopt);
using resultados_periodos::_columnas;
using resultados_periodos::_fecha;
using resultados_periodos::_norm;
using resultados_periodos::_ruta;
using resultados_periodos::_tablas;
using resultados_periodos::_txt;

// ---- First real management ---------------------------------------------------------

// `gestion_previa::es_gestion` of a movement with no user and no origin:
// ASIGNACION never counts; any other contact kind does; without a kind, a
// state (blanks as underscores) of `gestion_previa::ESTADOS_DE_GESTION`.
bool _es_gestion_real(const Valor& tipo_contacto, const Valor& estado);

// The first real management of a key or an episode (`gestiones_reales`).
using PrimeraGestionReal = gestiones_reales::GestionReal;

// The first real management of each key over every run of the company: the
// earliest day, then the lowest follow-up id. Automatic closures of imported
// sales are passed over. One query per batch of LOTE keys.
std::map<std::string, PrimeraGestionReal> _primera_gestion_real_por_clave(SQLite::Database& con,
                                                                          std::int64_t empresa_id,
                                                                          const std::vector<Valor>& claves);

// The first real management of each episode of each key of the company
// (`gestiones_reales::primeras_por_episodio`).
using GestionDeEpisodio = gestiones_reales::GestionDeEpisodio;

// The day of the company's latest VENTA line.
std::optional<Fecha> _ultima_fecha_venta(SQLite::Database& con, std::int64_t empresa_id);

// ---- Client sales photos -------------------------------------------------------------

struct FilaVentaCliente {
    Fecha fecha;
    double venta_neta = 0.0;
    std::optional<double> costo_total;
};
// Client id -> its VENTA lines up to `hasta`, ascending by day.
using VentasClientes = std::unordered_map<std::int64_t, std::vector<FilaVentaCliente>>;

// One query per batch of LOTE distinct ids; missing ids are skipped. No ids
// or no `hasta`: an empty map without querying.
VentasClientes _ventas_clientes_en_memoria(SQLite::Database& con, std::int64_t empresa_id,
                                           const std::vector<std::optional<std::int64_t>>& cliente_ids,
                                           const std::optional<Fecha>& hasta);

struct FotoComercial {
    Fecha corte;
    double venta_30d = 0.0;
    double costo_30d = 0.0;
    std::optional<double> margen;
    bool costos_completos = false;
    std::optional<Fecha> ultima_compra;
    std::optional<std::int64_t> dias_sin_compra;
};

// The 30 days ending at `corte` (both ends included) of one client's rows
// (null: no rows).
FotoComercial _foto_desde_memoria(const std::vector<FilaVentaCliente>* filas, Fecha corte);

// The per-client road to the same photo (two queries per client; the
// evaluation uses the batch road above).
struct AgregadoVentasCliente {
    double venta = 0.0;
    double costo = 0.0;  // known costs only
    std::optional<Fecha> ultima;
    std::int64_t n = 0;        // lines
    std::int64_t n_costo = 0;  // lines with a known cost
};
inline constexpr std::size_t LOTE_AGREGADOS = 300;
// VENTA lines dated desde..hasta per client, one grouped query per batch of
// LOTE_AGREGADOS ids; a client without lines reads as the zero record.
std::map<std::int64_t, AgregadoVentasCliente> _ventas_agregadas(SQLite::Database& con, std::int64_t empresa_id,
                                                                const std::vector<std::int64_t>& cliente_ids,
                                                                Fecha desde, Fecha hasta);
// The client's latest VENTA day on or before `corte`.
std::optional<Fecha> _ultima_compra_hasta(SQLite::Database& con, std::int64_t empresa_id, std::int64_t cliente_id,
                                          Fecha corte);
FotoComercial _foto_cliente(SQLite::Database& con, std::int64_t empresa_id, std::int64_t cliente_id, Fecha corte);

// (venta - costo) / venta; nothing when the sale is 0 or absent.
std::optional<double> _margen(std::optional<double> venta, std::optional<double> costo);

// ---- Cases ---------------------------------------------------------------------------

struct ResultadoV2 {
    std::string fecha_inicio;  // the first real management's clock day
    std::string dia_gestion;   // its day in the sales' calendar: periods and photos read this one
    // "YYYY-MM": the month whose views list it now (`GestionReal::mes_datos`):
    // its day's, but on a past export the day after a cut that ends its month
    // is the cut's month's until the next month is loaded. Empty: its day's.
    std::string mes_gestion;
    std::int64_t seguimiento_inicio_id = 0;
    std::string fin_datos;
    std::int64_t dias_desde_inicio = 0;
    bool consolidado = false;
    std::string tipo_metrica;
    FotoComercial inicial;
    FotoComercial actual;
    std::optional<double> cambio;
    std::optional<std::string> unidad_cambio;
    std::string direccion;
    std::string estado;
    // The day in the sales' calendar, its clock day when none was set: the
    // period a management belongs to, at every load.
    const std::string& dia() const { return dia_gestion.empty() ? fecha_inicio : dia_gestion; }
    // The month it is listed in: `mes_gestion`, else its day's; empty
    // without a day.
    std::string mes() const;
};

// The supervision row's fields in their order (its `responsable` replaced in
// place), then `senal_principal`; and the evaluation record.
struct Caso {
    Registro fila;
    ResultadoV2 resultado_v2;
    // The episode of its key the management belongs to (`ciclo_casos::Episodio::numero`).
    std::int64_t episodio = 0;
    std::string responsable() const;
    std::string senal_principal() const;
    std::optional<std::int64_t> cliente_id() const;
};
// Cases are shared, never modified, between a base model and every model
// filtered from it.
using CasoCompartido = std::shared_ptr<const Caso>;

// The main motive of an opportunity's signal hierarchy (the agenda's signal
// hierarchy): its `principal` for a supervision row.
using PrincipalSenal = std::function<std::string(const Registro& op)>;

// Copies of the rows of manageable clients, one per trimmed key (the last row
// of a key kept in the first one's place); empty keys dropped.
std::vector<Registro> _filtrar_supervision(const std::vector<Registro>& supervision);
// The principal of `jerarquia` (by default the agenda's signal hierarchy)
// unless empty or REVISAR OPORTUNIDAD (errors of the hierarchy ignored);
// else detector, descripcion, familia; else "SIN CLASIFICAR".
std::string _senal_principal(const Registro& op, const PrincipalSenal& jerarquia = {});
// MARGEN, DIAS_SIN_COMPRA or FACTURACION from the signal's comparison key.
std::string _tipo_metrica(const std::string& senal);
// (change, unit); both absent when the metric cannot be measured.
std::pair<std::optional<double>, std::optional<std::string>> _cambio_caso(const std::string& tipo,
                                                                          const FotoComercial& inicial,
                                                                          const FotoComercial& actual);
std::string _direccion(std::optional<double> cambio);
std::string _estado_resultado(std::optional<double> cambio, bool consolidado);

struct Evaluacion {
    std::vector<CasoCompartido> casos;
    std::optional<Fecha> fin_datos;
};
// One case per episode of a key with a real management whose day lies
// within [inicio, fin], whichever run lists the key now: the supervision
// list's row (manageable, visible) for the episode in force of a key it
// lists; the opportunity the management was stored on, of a manageable
// client, for an earlier episode or a key the list no longer holds; filters on seller, signal
// and result state (sentinels "TODOS", "TODAS", "TODOS", empty or absent).
// Ordered by (first management day, client name) descending, stably.
// `corte_ventas`: the company's latest VENTA day when the caller already
// read it (else read here).
Evaluacion _evaluar(SQLite::Database& con, std::int64_t empresa_id, const std::vector<Registro>& supervision,
                    const Valor& inicio, const Valor& fin, const std::optional<std::string>& vendedor,
                    const std::optional<std::string>& incidencia, const std::optional<std::string>& estado_resultado,
                    const PrincipalSenal& jerarquia = {}, std::optional<Fecha> corte_ventas = std::nullopt);

// ---- Summary and breakdowns -------------------------------------------------------------

struct ResumenImpacto {
    std::int64_t gestiones_reales = 0;
    std::int64_t con_mejora = 0;
    std::int64_t consolidados = 0;
    std::int64_t en_seguimiento = 0;
    std::int64_t clientes_con_impacto = 0;
    std::int64_t clientes_unicos = 0;
    double venta_inicial = 0.0;
    double venta_actual = 0.0;
    double cambio_venta = 0.0;
    std::optional<double> cambio_venta_pct;
    std::optional<double> margen_inicial;
    std::optional<double> margen_actual;
    std::optional<double> cambio_margen_pp;
    std::int64_t clientes_activos_inicial = 0;
    std::int64_t clientes_activos_actual = 0;
};
// Whether a case counts as improved: by default its result's direction is
// MEJORA (the client's metric after the management); OPERACIÓN counts by its
// own reading of the case (`resultados_principal_v2::ResultadosGestionados`).
using Mejoro = std::function<bool(const Caso&)>;
// Counts over cases; money, margin and activity over one representative case
// per client (its earliest first real management).
ResumenImpacto _resumen(const std::vector<CasoCompartido>& casos, const Mejoro& mejoro = {});

struct FilaIncidencia {
    std::string incidencia;
    std::int64_t gestionadas = 0;
    std::int64_t con_mejora = 0;
    std::int64_t sin_cambio_seguimiento = 0;
};
struct FilaEvolucion {
    std::string periodo;  // "YYYY-MM"
    std::int64_t gestionadas = 0;
    std::int64_t con_mejora = 0;
    std::int64_t consolidadas = 0;
};
// By main signal: most cases first, then by case-folded name, stably.
std::vector<FilaIncidencia> _por_incidencia(const std::vector<CasoCompartido>& casos, const Mejoro& mejoro = {});
// By month of first real management (`ResultadoV2::mes`), ascending; months
// without cases absent.
std::vector<FilaEvolucion> _evolucion(const std::vector<CasoCompartido>& casos, const Mejoro& mejoro = {});

// ---- The service --------------------------------------------------------------------------

struct Catalogos {
    std::vector<std::string> vendedores;
    std::vector<std::string> incidencias;
    std::vector<std::string> estados;
};
Catalogos _catalogos(const std::vector<CasoCompartido>& casos);

struct ModeloResultadosGestion {
    std::string version = VERSION;
    std::vector<CasoCompartido> casos;
    std::vector<CasoCompartido> universo;
    ResumenImpacto resumen;
    std::vector<FilaIncidencia> incidencias;
    std::vector<FilaEvolucion> evolucion;
    Catalogos catalogos;
    std::optional<std::string> fin_datos;
    std::string nota = NOTA_GESTION;
    std::string fecha_filtrada = FECHA_FILTRADA;
};

// A base model built by a caller: any of its fields may be missing.
struct ModeloBase {
    std::vector<CasoCompartido> universo;
    std::vector<CasoCompartido> casos;
    std::optional<Catalogos> catalogos;
    std::optional<std::string> fin_datos;
    std::optional<std::string> nota;
};
ModeloBase como_base(const ModeloResultadosGestion& modelo);

// Opens its own connection, evaluates every case, closes it and returns the
// model filtered by seller, signal and result state. Missing tables:
// ErrorEjecucion "Faltan tablas para RESULTADOS: " + names, ascending.
// `corte_ventas` as for _evaluar.
ModeloResultadosGestion analizar_resultados(std::int64_t empresa_id, const std::vector<Registro>& supervision,
                                            const std::optional<std::string>& vendedor = std::string("TODOS"),
                                            const Valor& inicio = {}, const Valor& fin = {},
                                            const std::optional<std::filesystem::path>& db_path = std::nullopt,
                                            const std::optional<std::string>& incidencia = std::string("TODAS"),
                                            const std::optional<std::string>& estado_resultado = std::string("TODOS"),
                                            std::optional<Fecha> corte_ventas = std::nullopt);

// Re-applies the three filters in memory; never touches the database.
ModeloResultadosGestion filtrar_resultados(const std::optional<ModeloBase>& modelo_base,
                                           const std::optional<std::string>& vendedor = std::string("TODOS"),
                                           const std::optional<std::string>& incidencia = std::string("TODAS"),
                                           const std::optional<std::string>& estado_resultado = std::string("TODOS"));
inline ModeloResultadosGestion filtrar_resultados(
    const ModeloResultadosGestion& modelo_base, const std::optional<std::string>& vendedor = std::string("TODOS"),
    const std::optional<std::string>& incidencia = std::string("TODAS"),
    const std::optional<std::string>& estado_resultado = std::string("TODOS")) {
    return filtrar_resultados(std::optional<ModeloBase>(como_base(modelo_base)), vendedor, incidencia,
                              estado_resultado);
}

}  // namespace core::servicios::resultados_v1

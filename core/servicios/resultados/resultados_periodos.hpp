#pragma once
// The results blocks: how the results views read the commercial database
// (one read-only connection per analysis, with CLIENTE_GESTIONABLE), the
// sales cut, the value rules, the period codes with their coverage and
// comparable range, the aggregate and situation of a period, and the change
// of sale split by client category. Nothing here writes.
//
//   auto con = _conectar(db_path);                 // read-only, query_only, 25 s
//   auto corte = _corte_ventas(con, empresa_id);
//   auto periodo = _resolver_periodo(corte, "YTD");
//   auto cobertura = _cobertura_periodo(corte, periodo);
//   auto situacion = _situacion_periodo(con, empresa_id, periodo, vendedor);
//   auto drivers = _drivers_negocio_periodo(con, empresa_id, periodo, vendedor);

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/plataforma/fechas.hpp"
#include "core/plataforma/valor.hpp"
#include "core/servicios/reglas/calendario_datos.hpp"

namespace SQLite {
class Database;
}

namespace core::servicios::resultados_periodos {

using core::plataforma::Fecha;
using core::plataforma::Valor;

// ---- Connection and value rules ------------------------------------------------

inline constexpr int ESPERA_RESULTADOS_MS = 25000;

// `db_path`, or the shared commercial database.
std::filesystem::path _ruta(const std::optional<std::filesystem::path>& db_path = std::nullopt);

// The results connection: the existing file (made absolute) opened read-only
// through its percent-encoded "file:...?mode=ro" URI, 25 s busy timeout,
// CLIENTE_GESTIONABLE registered, query_only on. A missing file:
// ErrorArchivoNoEncontrado "No existe base de datos: " + absolute path; no
// file is created.
SQLite::Database _conectar(const std::optional<std::filesystem::path>& db_path = std::nullopt);

// Tables (not views) of the database, and the columns of one table (empty
// when it does not exist; the name is bound, never spliced).
std::set<std::string> _tablas(SQLite::Database& con);
std::set<std::string> _columnas(SQLite::Database& con, const std::string& tabla);

// "CLIENTE_GESTIONABLE(<alias>.razon_social)=1". `alias` is program text and
// must be a plain identifier: anything else is refused with ErrorValor.
std::string _cliente_sql(std::string_view alias = "c");
// `alias` when it is a plain identifier (program text spliced into SQL);
// ErrorValor "Alias de tabla no válido: ..." otherwise.
std::string _alias_sql(std::string_view alias);

// The day of the company's latest VENTA line, or nothing.
std::optional<Fecha> _corte_ventas(SQLite::Database& con, std::int64_t empresa_id);

// Trimmed text form ("" for missing, 5 -> "5").
std::string _txt(const Valor& v);
// Comparison key: _txt, full upper case, NFD, non-spacing marks dropped
// (" últimos_30" -> "ULTIMOS_30", "mes actual" -> "MES ACTUAL").
std::string _norm(const Valor& v);
std::string _norm(const std::string& v);
inline std::string _norm(const char* v) { return _norm(std::string(v)); }
// The ISO date in the first ten characters of _txt, or nothing. A date value
// (Fecha) is handed back unchanged by the overload.
std::optional<Fecha> _fecha(const Valor& v);
inline std::optional<Fecha> _fecha(Fecha f) { return f; }

// Whether a seller text filters lines: not empty and its key neither TODOS nor TODAS.
bool filtra_vendedor(const std::optional<std::string>& vendedor);

// ---- Periods ---------------------------------------------------------------------

Fecha _inicio_mes(Fecha d);
Fecha _fin_mes(Fecha d);
// `delta` months away, the day clipped to the target month's length.
Fecha _sumar_meses(Fecha d, int delta);

struct Periodo {
    std::string codigo;  // effective code; without a cut, the code as passed
    std::optional<Fecha> inicio;
    std::optional<Fecha> fin;
    std::string etiqueta;            // "Sin periodo" without a cut
    std::optional<std::string> mes;  // "YYYY-MM" when inicio and fin share a month
    bool es_mensual = false;         // MES_CORTE, MES_ANTERIOR, MES_ACTUAL
    // The state of the cut's month as the data calendar reads it, for the
    // cut's month cut before its last day (closed, it runs to that day).
    std::optional<calendario_datos::EstadoMes> estado_mes{};
    // The last day of the period its loaded sales speak for: its end when
    // they are all in (a period on or before the cut, or a closed month whose
    // loads hold its sales), else the data's cut (a closed month confirmed
    // while its sales stop short, a period running past the cut, one after
    // it). None without a cut. Its comparable range ends on this day's
    // counterpart, so that like spans are compared; but a month read closed
    // (`estado_mes`), by its sales or by confirmation, is compared with the
    // whole month before it.
    std::optional<Fecha> ventas_hasta{};
    // The last day whose managements the period counts: its end, and for the
    // cut's month that month's last day, so that the managements made in it
    // after the cut are the month's (on current data, to today while the
    // month runs); read against the calendar, a span
    // counted back from the cut (ULTIMOS_30) reaches the calendar's today
    // (`gestiones_hasta_hoy`), as MES_ACTUAL does, and on current data the
    // year to date reaches today within its year, so that it holds the
    // managements of the running month.
    std::optional<Fecha> gestiones_hasta{};
    // The first day whose managements it counts: its start, but for a span
    // counted back from the cut on current data, whose managements are the
    // span's length of days back from `gestiones_hasta` (the last 30 days of
    // managements are the 30 days to today), and for a span that starts on
    // the day after a past export's cut where that day opens a month: the day
    // after (`gestiones_desde`), the managements that fall on it being the
    // cut's month's. The cut's quarter and year count their managements to
    // the day their cut's month does.
    std::optional<Fecha> gestiones_desde{};
    bool con_dias() const { return inicio && fin; }
    // The last day of the period its loaded sales are read to: its end, or
    // `ventas_hasta` when that comes first. None without an end.
    std::optional<Fecha> ultimo_dia_con_ventas() const {
        if (!fin) return std::nullopt;
        return ventas_hasta ? std::min(*fin, *ventas_hasta) : *fin;
    }
};

// The seven codes (compared through _norm; anything else resolves as
// MES_CORTE). Custom dates are read through _fecha (dates or ISO texts).
// MES_ACTUAL reads today through lectura_registros::hoy().
Periodo _resolver_periodo(const std::optional<Fecha>& corte, const std::optional<std::string>& codigo = "MES_CORTE",
                          const Valor& inicio_personalizado = {}, const Valor& fin_personalizado = {});
// The same, read against the company's data calendar on `con`: the month of
// the cut the calendar reads closed (loaded after its end on current data, or
// confirmed in PRONÓSTICO) is the whole month, whatever day its last sale
// fell on, and its managements count to its last day. Its comparable range is
// the whole month before when its loads hold all its sales; a month
// confirmed while its sales stop short is compared to the cut's day.
Periodo _resolver_periodo(SQLite::Database& con, std::int64_t empresa_id, const std::optional<Fecha>& corte,
                          const std::optional<std::string>& codigo, const Valor& inicio_personalizado = {},
                          const Valor& fin_personalizado = {});
// The same against the company's calendar the caller read.
Periodo _resolver_periodo(const calendario_datos::CalendarioDatos& calendario, const std::optional<Fecha>& corte,
                          const std::optional<std::string>& codigo, const Valor& inicio_personalizado = {},
                          const Valor& fin_personalizado = {});

// The last day whose managements a span of sales counted back from the cut
// counts (the last n days, the whole history; its sales end at `fin`, the
// cut): the day that stands for today (`CalendarioDatos::hoy_de_los_datos`),
// the day MES_ACTUAL ends on. On current data the team's work since the cut
// is the span's; on a past export the span ends the day after its cut, where
// the managements recorded since the last load fall
// (`CalendarioDatos::hoy_de_las_gestiones`). Never before `fin`. Every reader
// of such a span's managements asks this.
Fecha gestiones_hasta_hoy(const calendario_datos::CalendarioDatos& calendario, Fecha fin,
                          const std::optional<Fecha>& corte, Fecha hoy);

// The span a period that reaches the cut belongs to: the cut's month,
// quarter or year.
enum class Tramo { mes, trimestre, anio };
// The last day whose managements such a period counts, its sales ending on
// `fin` (the cut, or the closed month's last day): on current data those
// made to today within its month, quarter or year, as the year to date
// counts them, so that a quarter or a year never holds fewer managements
// than a period inside it; on a past export those of the cut's month, the
// ones made in it after the cut too (and, by `con_las_gestiones_de_hoy`,
// those placed the day after the cut). Every reader of such a period's
// managements asks this.
Fecha gestiones_hasta_del_corte(const calendario_datos::CalendarioDatos& calendario, Tramo tramo, Fecha fin, Fecha hoy);

// The last day whose managements a period ending on `fin` counts, where it
// would count them to `hasta`: on a past export a management recorded after
// the latest load falls on the day after its cut, whatever day of the month
// the cut is, so a period that reaches the data's today (its cut) counts
// them to that day. `hasta` otherwise. Every period reader asks this.
Fecha con_las_gestiones_de_hoy(const calendario_datos::CalendarioDatos& calendario, Fecha hasta, Fecha fin,
                               const std::optional<Fecha>& corte, Fecha hoy);

// The first day whose managements a period starting on `inicio` counts:
// `inicio`, or the day after it where the managements that fall on it are an
// earlier month's (`CalendarioDatos::mes_de_la_gestion`): on a past export
// cut on a month's last day, those recorded since its latest load are the
// cut's month's, and no period of the next month lists them too. Every
// period reader asks this.
Fecha gestiones_desde(const calendario_datos::CalendarioDatos& calendario, Fecha inicio, Fecha hoy);

// The period a screen opens on ("EN_CURSO", resolved by `periodo_en_curso`
// before `_resolver_periodo`): the running month. On current data once the
// cut's month is over that is the clock's month (MES_ACTUAL), where the
// team's managements of today fall; else the cut's month (MES_CORTE).
inline constexpr const char* PERIODO_EN_CURSO = "EN_CURSO";
std::string periodo_en_curso(const calendario_datos::CalendarioDatos& calendario, const std::optional<Fecha>& corte,
                             Fecha hoy);
std::string periodo_en_curso(SQLite::Database& con, std::int64_t empresa_id, const std::optional<Fecha>& corte);

// The seven period codes, in the order the console names them.
inline constexpr const char* CODIGOS_PERIODO[] = {"MES_CORTE",       "MES_ACTUAL", "MES_ANTERIOR", "ULTIMOS_30",
                                                  "TRIMESTRE_CORTE", "YTD",        "PERSONALIZADO"};
// Whether a code (compared through _norm) is one of them: a caller that
// takes a code from a user refuses any other instead of reading MES_CORTE.
bool codigo_periodo_valido(const std::string& codigo);
// "Periodo desconocido: T2. Usa MES_CORTE, MES_ACTUAL, …, PERSONALIZADO."
std::string periodo_desconocido(const std::string& codigo);

struct CoberturaPeriodo {
    // SIN_DATOS, PARCIAL, COMPLETA (its sales reach its end), or CONFIRMADA:
    // a month confirmed complete while its sales stop short, read as closed
    // (`completa` true) and said where its sales stop.
    std::string estado;
    bool completa = false;
    bool parcial = false;
    bool sin_datos = false;
    std::optional<std::string> ultimo_dato;  // the cut, ISO
    std::optional<std::string> inicio;       // absent in the first SIN_DATOS shape
    std::optional<std::string> fin;
    std::optional<std::string> fin_con_datos;  // PARCIAL, COMPLETA and CONFIRMADA only
    std::string mensaje;
};
CoberturaPeriodo _cobertura_periodo(const std::optional<Fecha>& corte, const Periodo& periodo);
// The coverage a reader words: `_cobertura_periodo`, save that a month read
// to a day before its last (the cut's month or the running one, not closed)
// is PARCIAL however fully its days so far are covered: COMPLETA only where
// the period's sales reach its end.
CoberturaPeriodo cobertura_leida(const std::optional<Fecha>& corte, const Periodo& periodo);

// Whether a period's change is measured against a stretch of the period
// before it (the same days, up to its cut): only a period read PARCIAL. A
// period read COMPLETA or CONFIRMADA is compared whole: a month closed, by its
// sales or by the user's confirmation, with the whole month before it.
inline bool comparacion_parcial(const CoberturaPeriodo& c) { return c.parcial; }

// The days a period names: its own span (that of its sales: the coverage
// speaks of it), with the day its sales stop where that comes first ("; ventas
// hasta 2027-03-11"), and its managements' span apart where it differs, each
// date through `fecha`: "2027-01-01 a 2027-03-11; gestiones 2027-01-01 a
// 2027-03-16". Every reader
// that words a period's days words them so, never its managements' end as
// the period's.
std::string texto_dias(const std::optional<std::string>& inicio, const std::optional<std::string>& fin,
                       const std::optional<std::string>& ventas_hasta,
                       const std::optional<std::string>& gestiones_desde,
                       const std::optional<std::string>& gestiones_hasta,
                       const std::function<std::string(const std::string&)>& fecha);

struct RangoComparable {
    std::optional<Fecha> inicio;
    std::optional<Fecha> fin;
};
RangoComparable _periodo_comparable(const Periodo& periodo);

// ---- Aggregate and situation -----------------------------------------------------

// The whole business over a range (walk-in clients included). Without a day
// of the range: the default aggregate (no inicio, fin or ticket).
struct AgregadoPeriodo {
    std::optional<std::string> inicio;
    std::optional<std::string> fin;
    double venta = 0.0;
    double costo = 0.0;
    std::optional<double> utilidad;
    std::optional<double> margen;  // a fraction of venta
    std::int64_t clientes = 0;
    std::int64_t documentos = 0;
    std::optional<double> ticket;
    double unidades = 0.0;
    bool costos_completos = false;
};

// Each client's first day (date()'s text) of a VENTA line, and of a VENTA
// line with a positive sale (NULL as 0), over the company's whole history:
// what the situation and the drivers read when the caller already holds them
// (historial_ventas); without them each reads its own.
struct PrimerasClientes {
    std::unordered_map<std::int64_t, std::string> venta;
    std::unordered_map<std::int64_t, std::string> compra;
};

AgregadoPeriodo _agregado_periodo(SQLite::Database& con, std::int64_t empresa_id, const std::optional<Fecha>& inicio,
                                  const std::optional<Fecha>& fin, const std::optional<std::string>& vendedor);
// New clients as the summary screen counts them (first VENTA line of the
// company in the range, with a line of the seller in the range).
std::int64_t _clientes_nuevos_situacion(SQLite::Database& con, std::int64_t empresa_id,
                                        const std::optional<Fecha>& inicio, const std::optional<Fecha>& fin,
                                        const std::optional<std::string>& vendedor,
                                        const PrimerasClientes* primeras = nullptr);
// New manageable clients: first VENTA line with a positive sale in the range.
std::int64_t _clientes_nuevos_periodo(SQLite::Database& con, std::int64_t empresa_id,
                                      const std::optional<Fecha>& inicio, const std::optional<Fecha>& fin);

struct SituacionPeriodo {
    AgregadoPeriodo agregado;  // the period's eleven figures
    std::int64_t clientes_nuevos = 0;
    double cambio_venta = 0.0;
    std::optional<double> cambio_venta_pct;
    std::optional<double> cambio_margen_pp;
    std::optional<AgregadoPeriodo> anterior;  // empty record: nothing
    std::optional<std::string> periodo_codigo;
    std::optional<std::string> periodo_etiqueta;
};
// Nothing (the empty record) when the period has no days.
std::optional<SituacionPeriodo> _situacion_periodo(SQLite::Database& con, std::int64_t empresa_id,
                                                   const Periodo& periodo, const std::optional<std::string>& vendedor,
                                                   const PrimerasClientes* primeras = nullptr);

// ---- Sale change by client category -----------------------------------------------

struct CategoriaCambioCliente {
    std::string codigo;
    std::string etiqueta;
    std::int64_t clientes = 0;
    double importe = 0.0;
};
// The seven categories in display order: (codigo, etiqueta).
const std::vector<std::pair<std::string, std::string>>& categorias_cambio_cliente();

struct DetalleCambioCliente {
    std::int64_t cliente_id_orbel = 0;
    std::string cliente;
    std::string codigo;
    std::string motivo;
    double venta_anterior = 0.0;
    double venta_actual = 0.0;
    double cambio = 0.0;
};

inline constexpr const char* NOTA_DRIVERS =
    "La variación cuadra con el cambio total del negocio. PUBLICO EN GENERAL y equivalentes se agrupan como venta "
    "no atribuible y no participan en análisis individual de clientes.";
inline constexpr const char* NOTA_DRIVERS_NO_DISPONIBLE = "No existe un rango anterior equivalente para comparar.";

struct DriversNegocio {
    bool disponible = false;
    std::optional<std::string> inicio, fin, comparable_inicio, comparable_fin;
    std::vector<CategoriaCambioCliente> categorias;
    std::vector<DetalleCambioCliente> detalle;                              // the first 40
    std::vector<std::pair<std::string, DetalleCambioCliente>> por_cliente;  // every row, by id text
    double cambio_explicado = 0.0;
    std::optional<CategoriaCambioCliente> principal_negativo;
    std::optional<CategoriaCambioCliente> principal_positivo;
    std::string nota;
};
DriversNegocio _drivers_negocio_periodo(SQLite::Database& con, std::int64_t empresa_id, const Periodo& periodo,
                                        const std::optional<std::string>& vendedor,
                                        const PrimerasClientes* primeras = nullptr);
// The same from each range's net sale by client (ascending id, a NULL
// client as -1): the comparable range's and the period's.
DriversNegocio _drivers_de_ventas(SQLite::Database& con, std::int64_t empresa_id, const Periodo& periodo,
                                  const std::map<std::int64_t, double>& anterior,
                                  const std::map<std::int64_t, double>& actual,
                                  const PrimerasClientes* primeras = nullptr);

}  // namespace core::servicios::resultados_periodos

#pragma once
// The data behind the evidence of one opportunity, read over a read-only
// connection and never written: the opportunity with its company and cut
// date, its readable signal label and evidence type, the client's eligible
// paid sales with windows and totals, purchases and purchase cycles, the
// engines' snapshots and the rebuilt price reference, the client's weight in
// the company, product summaries and the cross-sell support.
//
// Every reader probes the tables and columns it needs first; a missing table,
// column or row gives an empty answer. Store errors reach the caller.
//
// Money in the evidence is written as everywhere ("-$1,234.50" below zero),
// a missing amount "$0.00" and a missing date "N/D".

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/plataforma/fechas.hpp"
#include "core/plataforma/registro.hpp"
#include "core/plataforma/tabla.hpp"
#include "core/plataforma/valor.hpp"

namespace SQLite {
class Database;
}

namespace core::servicios::evidencia_oportunidad_datos {

using core::plataforma::Fecha;
using core::plataforma::Registro;
using core::plataforma::Tabla;
using core::plataforma::Valor;

inline constexpr const char* VERSION_EXPLICACION = "OPORTUNIDADES_EXPLICACION_NARRATIVA_V4_20261102";

// The commercial database the evidence reads by default.
std::filesystem::path DB();

// ---- Store access ----------------------------------------------------------------

// The database read-only through its percent-encoded file URI ("?mode=ro").
SQLite::Database abrir_lectura(const std::filesystem::path& db = DB());

bool _exists(SQLite::Database& c, const std::string& t);
std::set<std::string> _cols(SQLite::Database& c, const std::string& t);
// (SKU column, description column) among the columns of `productos`.
std::pair<std::optional<std::string>, std::optional<std::string>> _product_cols(const std::set<std::string>& pc);

// Every column of the opportunity's row, then `cliente` (the client's name)
// when `clientes` has a name column; nothing when no row has the id.
std::optional<Registro> cargar_oportunidad(std::int64_t oid, const std::filesystem::path& db = DB());
// The company of the opportunity's run; 1 when it cannot be read.
std::int64_t _empresa_opp(SQLite::Database& c, const Registro& opp);
// The run's cut date, else the latest run's, else today.
Fecha _cutoff_for_opp(SQLite::Database& c, const Registro& opp);

// ---- Vocabulary and formats --------------------------------------------------------

// Evidence type codes, and the signal labels that map to each (matched exactly).
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 15> TIPOS_EVIDENCIA{{
    {"MARGEN NEGATIVO", "MARGEN_NEGATIVO"},
    {"MARGEN DETERIORADO", "MARGEN_DETERIORADO"},
    {"BRECHA DE PRECIO", "PRECIO"},
    {"CAÍDA DE FACTURACIÓN", "CAIDA_FACTURACION"},
    {"RECOMPRA VENCIDA", "RECOMPRA_VENCIDA"},
    {"CROSS-SELL", "CROSS_SELL"},
    {"RECOMPRA PRÓXIMA DE PRODUCTO", "RECOMPRA_PROXIMA"},
    {"PRÓXIMA COMPRA DEL CLIENTE", "PROXIMA_COMPRA_CLIENTE"},
    {"PRODUCTO SIN RECOMPRA", "PRODUCTO_SIN_RECOMPRA"},
    {"RECUPERAR CLIENTE", "RECUPERAR_CLIENTE"},
    {"POSIBLE PÉRDIDA DEL CLIENTE", "RECUPERAR_CLIENTE"},
    {"CLIENTE EN SITUACIÓN CRÍTICA", "RECUPERAR_CLIENTE"},
    {"CLIENTE EN RIESGO ALTO", "RECUPERAR_CLIENTE"},
    {"CLIENTE EN RIESGO", "RECUPERAR_CLIENTE"},
    {"MENOR COMPRA DE PRODUCTOS", "RECUPERAR_CLIENTE"},
}};
inline constexpr const char* TIPO_GENERAL = "GENERAL";

// The title of the opportunity's main motive from the signal hierarchy of the
// agenda explanation layer; the caller passes it where that layer is available.
using JerarquiaSenales = std::function<std::string(const Registro& opp)>;

// The readable signal label: the hierarchy's title when usable, else the
// fixed tests over detector, familia, clase_prioridad_negocio, descripcion.
std::string _friendly_signal(const Registro& opp, const JerarquiaSenales& jerarquia = {});
// The code of TIPOS_EVIDENCIA for that label, or "GENERAL".
std::string _tipo(const Registro& opp, const JerarquiaSenales& jerarquia = {});

// A sales-team row of the latest run and, when the product diagnosis was
// attached to it, that diagnosis' list of decreases (`bajas`).
struct FilaInteligencia {
    Registro fila;
    std::optional<std::vector<Registro>> bajas;
};
struct Inteligencia {
    std::map<std::int64_t, FilaInteligencia> por_id;
    std::map<std::string, FilaInteligencia> por_clave;
};
using CargarInteligencia = std::function<Inteligencia(std::int64_t empresa_id)>;

// The opportunity's row of the company's sales-team bundle (by id, else by
// key); empty for another database than DB(), without a loader, or on any failure.
FilaInteligencia _inteligencia_por_clave(const Registro& opp, const std::filesystem::path& db,
                                         const CargarInteligencia& cargar);

double _num(const Valor& v);
bool _finite(const Valor& v);
std::optional<Fecha> _date(const Valor& v);
std::string _fmt_date(const std::optional<Fecha>& d);
std::string _fmt_money(const Valor& v);
std::string _fmt_money_short(const Valor& v);
std::string _pct(const Valor& v);

// ---- Eligible sales -------------------------------------------------------------------

// One eligible paid line; the first twelve values as the store returns them.
struct FilaVentaElegible {
    Valor venta_id;
    Valor fecha;
    Valor documento;
    Valor producto_id_orbel;
    Valor cantidad;
    Valor venta;
    Valor costo;
    Valor tratamiento;
    Valor sku;
    Valor producto;
    Valor cliente;
    Valor clasificacion;
    double margen = 0.0;
    std::optional<double> margen_pct;
    std::optional<double> precio_u;
    std::optional<double> costo_u;
};
using Lineas = std::vector<FilaVentaElegible>;

struct AgregadoVentas {
    double venta = 0.0;
    double costo = 0.0;
    double cantidad = 0.0;
    double margen = 0.0;
    std::optional<double> margen_pct;
    std::optional<double> pu;
    std::optional<double> cu;
};

// The client's paid sales (VENTA, positive quantity and net sale, no bonus
// class, document neither cancelled nor annulled), of the given products when
// any id is present; newest day first, then highest sale id; at most `limit`
// (no cap when `limit` is 0 or less). With `desde`/`hasta`, only the lines
// dated inside those bounds (both included): period totals read every line
// of their period, whatever a display cap would leave out.
Lineas _sales(SQLite::Database& c, const Valor& client_id, const std::vector<Valor>& product_ids = {},
              std::int64_t limit = 500, std::optional<Fecha> desde = std::nullopt,
              std::optional<Fecha> hasta = std::nullopt);
Lineas _window(const Lineas& rows, Fecha start, Fecha end);
Lineas _since(const Lineas& rows, const Valor& start);
Lineas _before(const Lineas& rows, const Valor& start);
AgregadoVentas _agg(const Lineas& rows);
// "Evidencia", "Fecha", "Factura", "Cliente", "SKU", "Producto", "Cantidad",
// "Venta", "Costo", "Margen %".
Registro _common_row(const FilaVentaElegible& r, const std::string& evidencia = "");

// ---- Purchases and cycle -------------------------------------------------------------

struct EventoCompra {
    Fecha fecha;
    std::string documento;
    double venta = 0.0;
    double cantidad = 0.0;
    std::int64_t lineas = 0;
};
struct CicloCompra {
    std::optional<double> ciclo;  // median gap in days
    std::vector<std::int64_t> gaps;
};

// Purchases (lines of one document on one date) of the `days` days ending at
// `cutoff` (every dated line without a cutoff), by date then document.
std::vector<EventoCompra> _purchase_events(const Lineas& rows, std::optional<Fecha> cutoff = std::nullopt,
                                           std::int64_t days = 365);
std::vector<Fecha> _purchase_dates(const Lineas& rows);
CicloCompra _cycle_from_rows(const Lineas& rows);
// The first line of each of the first `n` distinct (date text, document) pairs.
Lineas _representative_purchases(const Lineas& rows, std::int64_t n = 3);

// ---- Engine snapshots and price reference -----------------------------------------------

// The client's RECUPERAR figures of the opportunity's run (`resultado_cliente`).
Registro _snapshot_recuperar(SQLite::Database& c, const Registro& opp);
// The diagnosis decreases with "SIN COMPRA" in their situation, as many as
// the detector's "<n> SKU ABANDON..." states (all when it states none or 0).
std::vector<Registro> _affected_abandoned(const FilaInteligencia* intel, const Valor& detector);

// Runs the price signal engine for a company at a cut and gives its signal rows.
using MotorPrecio = std::function<Tabla(std::int64_t empresa_id, Fecha corte)>;
// The engine of the store (VIZAZIZO price signal over the company's sales up to the cut).
Tabla motor_precio_almacen(std::int64_t empresa_id, Fecha corte);

// The engine's row for the opportunity's client (and product when it has one);
// empty when there is none or anything fails. The engine's rows are kept per
// store, company, cut, latest run and latest load, so a new run or import is
// never answered from an older entry; the memo is guarded for use from any thread.
Registro _price_reference_engine(SQLite::Database& c, const Registro& opp, std::optional<Fecha> cutoff,
                                 const MotorPrecio& motor = motor_precio_almacen);

// ---- Client context and importance ---------------------------------------------------------

struct ContextoCliente12m {
    double venta_12m = 0.0;
    std::optional<std::int64_t> ranking_12m;
    std::int64_t clientes_12m = 0;
    std::optional<double> participacion_12m;
    double venta_empresa_12m = 0.0;
};
// The client's place among the manageable clients by eligible paid sales of
// the 365 days ending at `cutoff`; nothing when the data needed are missing.
std::optional<ContextoCliente12m> _client_context(SQLite::Database& c, const Registro& opp, Fecha cutoff);
std::string _client_importance_phrase(const std::optional<ContextoCliente12m>& ctx);
std::string _importance_text(const std::optional<ContextoCliente12m>& ctx, const std::string& signal,
                             const std::string& extra = "");
// A recent paid line of the client (and product) sold below cost.
bool _negative_evidence_exists(SQLite::Database& c, const Registro& opp);

// ---- Product summaries, cross-sell and upsell ---------------------------------------------------

// One row per product id with lines: "Producto", "SKU", "Última compra",
// "Compras históricas", "Ciclo observado", "Compra esperada aprox.",
// "Días sin compra", "Estado".
std::vector<Registro> _product_summary_rows(SQLite::Database& c, const Valor& client, const std::vector<Valor>& ids,
                                            Fecha cutoff, std::optional<Fecha> opp_cutoff);

struct SoporteCrossSell {
    std::vector<std::string> anchors;
    std::int64_t comparables = 0;
    std::int64_t con_objetivo = 0;
    std::optional<double> ratio;  // percent, 0 to 100
};
// Of the manageable clients that bought one of the client's three largest
// products in the 365 days ending at `cutoff`, how many bought the target.
// Client ids are bound in batches of `lote`.
std::optional<SoporteCrossSell> _cross_sell_support(SQLite::Database& c, const Registro& opp, const Valor& target_pid,
                                                    const Lineas& allrows, Fecha cutoff, std::size_t lote = 500);
inline constexpr std::array<std::string_view, 12> STOP_UPSELL{"CAJA", "G",    "GR",       "ML",  "PIEZAS", "PIEZA",
                                                              "MG",   "PZAS", "UNIDADES", "CON", "UNIDAD", "PZA"};
std::set<std::string> toks(const std::string& nombre);
bool _looks_like_upsell(const std::string& target_name, const std::vector<std::string>& current_names);

}  // namespace core::servicios::evidencia_oportunidad_datos

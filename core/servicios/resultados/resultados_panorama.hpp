#pragma once
// The panorama: the directive reading of one period of one company (and
// optionally one seller) that the PANORAMA view paints. What happened to the
// sale and the margin against the comparable range, how far the data can be
// trusted, where the fall concentrates, how the client base was retained, how
// the profit moved (a bridge of five effects), which products and sellers
// rose or fell, which decisions deserve attention, and the headline and
// stories that put it into words. Read-only: one read-only connection per
// call (closed before the goal is read), nothing kept between calls.
//
//   ParametrosPanorama p;  p.periodo_codigo = "MES_ANTERIOR";
//   ModeloPanorama m = analizar_panorama(p);
//   m.titular[0]   // "Marzo 2025 cayó 20.0%: $1.20 M frente a $1.50 M de Febrero 2025."
//
// The blocks are plain functions over the caller's connection, split by step:
// resultados_panorama.cpp (model, texts of money and periods, seller
// filter, attributable sale, goal), resultados_panorama_lineas.cpp (the
// lines of every range read in one pass, their aggregates),
// resultados_panorama_medidas.cpp (retention, concentration, variation,
// profit bridge) and resultados_panorama_relato.cpp (headline, stories,
// decisions).

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/plataforma/fechas.hpp"
#include "core/plataforma/valor.hpp"
#include "core/servicios/resultados/cierre_orientativo.hpp"
#include "core/servicios/resultados/resultados_periodos.hpp"

namespace SQLite {
class Database;
}

namespace core::servicios::resultados_panorama_v1 {

using core::plataforma::Fecha;
using core::plataforma::Valor;
namespace rp = core::servicios::resultados_periodos;

inline constexpr const char* VERSION = "DORVA_PANORAMA_V1_1_20261103";
// Month names by number; index 0 is empty.
inline constexpr std::array<const char*, 13> MESES{"",        "enero",     "febrero",  "marzo",  "abril",
                                                   "mayo",    "junio",     "julio",    "agosto", "septiembre",
                                                   "octubre", "noviembre", "diciembre"};

inline constexpr const char* NOTA_COSTOS_INCOMPLETOS =
    "No se publica la descomposición porque existen costos incompletos.";
inline constexpr const char* NOTA_SIN_COMPARABLES = "No hay SKUs comparables entre ambos periodos.";
inline constexpr const char* NOTA_PUENTE =
    "Puente de utilidad por SKU. Nuevos/descontinuados se aíslan como portafolio; los efectos suman exactamente el "
    "cambio de utilidad.";
inline constexpr const char* NOTA_UTILIDAD_PENDIENTE =
    "Disponible al completar el periodo y validar costos/cantidades.";
inline constexpr const char* NOTA_RETENCION =
    "Cohorte de clientes identificados con venta neta positiva en los 3 meses base. Nuevos/reactivados y clientes "
    "genéricos quedan fuera.";
inline constexpr const char* NOTA_SIN_COHORTE = "Sin cohorte base suficiente para retención.";

// ---- Small routines: texts, seller filter, catalogue -------------------------------------

// "Marzo 2025" for a whole calendar month, else "01/05/2026–15/05/2026";
// "el periodo seleccionado" when an end is missing or unreadable. Ends are
// dates or texts whose first ten characters are an ISO date.
std::string _etiqueta_periodo(const Valor& inicio, const Valor& fin);
std::string _etiqueta_periodo(const std::optional<Fecha>& inicio, const std::optional<Fecha>& fin);

// Compact money: "$1.20 M", "-$180.0 mil", "$950", "$1,000" (999.6), "$0"
// (-0.4: an amount that reads as none has no sign); missing counts 0. Halves
// go to even on the binary value; the unit is chosen before rounding. Every
// amount PANORAMA shows is written by it.
std::string _money_text(std::optional<double> v);

// Seller clause for a query over `ventas` aliased `alias`: empty for all
// sellers (blank, TODOS, TODAS in any case or accents), else
// " AND TRIM(COALESCE(<alias>.vendedor,''))=?" with the trimmed seller as its
// one parameter. `alias` is program text: a plain identifier or ErrorValor.
struct FiltroVendedor {
    std::string clausula;
    std::vector<std::string> parametros;
};
FiltroVendedor _vend_filter(const std::optional<std::string>& vendedor, std::string_view alias = "v");

// Distinct trimmed sellers of the company, ascending (byte order), blanks
// left out. Any failure gives an empty list.
std::vector<std::string> _catalogo_vendedores(SQLite::Database& con, std::int64_t empresa_id);

// ---- Attributable sale and goal ------------------------------------------------------------

struct VentaAtribuible {
    double venta_total = 0.0;
    double venta_atribuible = 0.0;  // clients with a non-blank, manageable name
    double venta_no_atribuible = 0.0;
    std::optional<double> pct_atribuible;  // absent when the total is 0
};
VentaAtribuible _venta_atribuible(SQLite::Database& con, std::int64_t empresa_id, const std::optional<Fecha>& inicio,
                                  const std::optional<Fecha>& fin,
                                  const std::optional<std::string>& vendedor = std::string("TODOS"));

struct MetaPeriodo {
    bool disponible = false;
    std::optional<double> meta_total;
    std::optional<double> meta_proporcional;
    std::optional<double> avance_total_pct;
    std::optional<double> avance_proporcional_pct;
    std::optional<double> faltante_total;
    std::optional<double> faltante_proporcional;
    std::optional<std::int64_t> dias_periodo;
    std::optional<std::int64_t> dias_mes;
    std::optional<std::string> nota;  // the monthly close's note when it is not available
    // The sale the goal is set against (the month's compliance record's),
    // and the goal holders' sale, that same one, while only some sellers
    // hold a goal (the period's own sale stays the company's).
    std::optional<double> venta_comparada;
    std::optional<double> venta_con_meta;
    // The state of the goal's month (the data calendar's answer, carried by
    // its compliance record): closed, it is judged; over and loaded in part,
    // it reads what was sold so far; else it runs.
    calendario_datos::EstadoMes mes{};
};

// Goal of a monthly period from the monthly close. `consultar` replaces the
// objectives reading (tests); empty: the close's own source, the monthly
// objectives query.
MetaPeriodo _meta_periodo(const std::filesystem::path& ruta_db, std::int64_t empresa_id, const rp::Periodo& periodo,
                          const std::optional<std::string>& vendedor, std::optional<double> venta_actual,
                          const cierre_orientativo_v1::ConsultarObjetivos& consultar = {});

// ---- Retention and concentration ------------------------------------------------------------

struct FilaCohorte {
    std::int64_t cliente_id_orbel = 0;
    std::string cliente;
    double venta_base = 0.0;
    double venta_actual = 0.0;
    double cambio = 0.0;
};

struct Retencion {
    bool disponible = false;
    std::string estado;  // CONFIABLE or PARCIAL
    double grr_pct = 0.0;
    double nrr_pct = 0.0;
    double base_venta = 0.0;
    std::int64_t clientes_base = 0;
    std::int64_t clientes_sin_compra = 0;
    std::string inicio_actual, fin_actual, inicio_base, fin_base;
    std::vector<FilaCohorte> detalle_presion;  // the 12 lowest changes
    std::optional<std::string> nota;           // set by _retencion_3m
};

Retencion _retencion_rango(SQLite::Database& con, std::int64_t empresa_id, const std::optional<Fecha>& base_ini,
                           const std::optional<Fecha>& base_fin, const std::optional<Fecha>& act_ini,
                           const std::optional<Fecha>& act_fin,
                           const std::optional<std::string>& vendedor = std::string("TODOS"),
                           const std::string& estado = "CONFIABLE");
Retencion _retencion_3m(SQLite::Database& con, std::int64_t empresa_id, const std::optional<Fecha>& fin_periodo,
                        const std::optional<std::string>& vendedor = std::string("TODOS"), bool parcial = false);

struct Concentracion {
    bool disponible = false;
    double perdida_total_clientes = 0.0;
    std::int64_t clientes_50 = 0;
    double importe_50 = 0.0;
    std::optional<double> pct_50;
    std::vector<rp::DetalleCambioCliente> top;  // max(8, clientes_50) largest falls
};
Concentracion _concentracion_caida(const rp::DriversNegocio& drivers);

// ---- Variation by product and seller ----------------------------------------------------------

struct FilaVariacion {
    std::string nombre;
    double anterior = 0.0;
    double actual = 0.0;
    double cambio = 0.0;
};
struct Variacion {
    std::vector<FilaVariacion> bajas;  // at most 5, largest fall first
    std::vector<FilaVariacion> altas;  // at most 5, largest rise first
};
// `dimension` "producto" or "vendedor"; anything else gives both lists empty.
Variacion _dimension_variacion(SQLite::Database& con, std::int64_t empresa_id, Fecha inicio, Fecha fin, Fecha prev_ini,
                               Fecha prev_fin, const std::optional<std::string>& vendedor,
                               const std::string& dimension);

// ---- Profit bridge ------------------------------------------------------------------------------

struct Efecto {
    std::string codigo;
    std::string etiqueta;
    double importe = 0.0;
};
struct CambioSku {
    std::string producto;
    double cambio_utilidad = 0.0;
};
// Published bridge (`disponible` true, estado CONFIABLE, the five effects in
// order VOLUMEN, MEZCLA, PRECIO, COSTO, PORTAFOLIO) or, with `disponible`
// false, only `nota` saying why not.
struct PuenteUtilidad {
    bool disponible = false;
    std::string estado;
    double utilidad_anterior = 0.0;
    double utilidad_actual = 0.0;
    double cambio_utilidad = 0.0;
    std::vector<Efecto> efectos;
    std::optional<Efecto> efecto_dominante;
    std::vector<CambioSku> productos_presion;  // at most 5, lowest change first
    double residuo = 0.0;
    std::string nota;
};
PuenteUtilidad _descomposicion_utilidad(SQLite::Database& con, std::int64_t empresa_id, Fecha inicio, Fecha fin,
                                        Fecha prev_ini, Fecha prev_fin, const std::optional<std::string>& vendedor);

namespace detalle {
// One product's sums in both ranges, as the bridge query returns them.
struct FilaSku {
    std::string producto;
    double q0 = 0, v0 = 0, c0 = 0;
    std::int64_t f0 = 0;  // lines with a missing cost and a non-zero sale
    double q1 = 0, v1 = 0, c1 = 0;
    std::int64_t f1 = 0;
};
// The bridge over rows in query order.
PuenteUtilidad puente_de_filas(const std::vector<FilaSku>& filas);
}  // namespace detalle

// ---- The shared read of the panorama's ranges ------------------------------------------------

namespace detalle {
// One VENTA or AJUSTE line of the ranges a panorama reads, with its values
// as SQLite's SUM and tests read them (a NULL amount as 0, a text amount as
// the number it begins with).
struct LineaPanorama {
    std::int64_t venta_id = 0;
    std::int64_t cliente = 0;
    std::int64_t producto = 0;
    double venta = 0.0;
    double costo = 0.0;
    double cantidad = 0.0;
    std::int32_t dia = 0;          // YYYYMMDD of date(fecha)
    std::int32_t fecha_rara = -1;  // index of the stored text when it does not begin with its date()
    std::int32_t vendedor = -1;    // index of the stored seller text; -1 NULL
    std::int32_t documento = -1;   // index of the document with its spaces trimmed; -1 NULL or blank
    bool es_venta = false;         // VENTA (else AJUSTE)
    bool costo_nulo = false;
};

// The lines of a company whose day falls in any of the given ranges (with
// the seller filter), read once through the (empresa_id, fecha) index in
// its order, with the names of clients and products. Each part of the
// panorama walks the lines of its own ranges instead of querying them
// again; a line is in [inicio, fin] exactly when the per-range queries
// (text bounds of the index, then the day test) would have read it.
class LineasPanorama {
public:
    static LineasPanorama leer(SQLite::Database& con, std::int64_t empresa_id,
                               std::vector<std::pair<Fecha, Fecha>> rangos, const std::optional<std::string>& vendedor);

    const std::vector<LineaPanorama>& lineas() const { return lineas_; }
    bool en_rango(const LineaPanorama& l, Fecha inicio, Fecha fin) const;
    template <class F>
    void recorrer(Fecha inicio, Fecha fin, F&& f) const {
        for (const auto& l : lineas_)
            if (en_rango(l, inicio, fin)) f(l);
    }
    const std::string& vendedor(std::int32_t i) const { return vendedores_[static_cast<std::size_t>(i)]; }
    const std::string& documento(std::int32_t i) const { return documentos_[static_cast<std::size_t>(i)]; }
    // The stored name, or nothing when the id is not in its table.
    const std::string* cliente(std::int64_t id) const;
    const std::string* producto(std::int64_t id) const;

private:
    std::vector<LineaPanorama> lineas_;
    std::vector<std::string> fechas_raras_;
    std::vector<std::string> vendedores_;
    std::vector<std::string> documentos_;
    std::unordered_map<std::int64_t, std::string> clientes_;
    std::unordered_map<std::int64_t, std::string> productos_;
};

// The cut (rp::_corte_ventas) and the sellers' catalogue
// (_catalogo_vendedores) from one pass over the company's lines instead of
// one each.
struct CorteYVendedores {
    std::optional<Fecha> corte;
    std::vector<std::string> vendedores;
};
CorteYVendedores corte_y_vendedores(SQLite::Database& con, std::int64_t empresa_id);

// The aggregate of a range, as rp::_agregado_periodo reads it.
rp::AgregadoPeriodo agregado(const LineasPanorama& l, const std::optional<Fecha>& inicio,
                             const std::optional<Fecha>& fin);
// Net sale by client (ascending id), as the drivers read each range.
std::map<std::int64_t, double> venta_por_cliente(const LineasPanorama& l, Fecha inicio, Fecha fin);
}  // namespace detalle

// The same parts over the shared read (its seller filter already applied).
VentaAtribuible _venta_atribuible(const detalle::LineasPanorama& l, const std::optional<Fecha>& inicio,
                                  const std::optional<Fecha>& fin);
Retencion _retencion_rango(const detalle::LineasPanorama& l, const std::optional<Fecha>& base_ini,
                           const std::optional<Fecha>& base_fin, const std::optional<Fecha>& act_ini,
                           const std::optional<Fecha>& act_fin, const std::string& estado = "CONFIABLE");
Retencion _retencion_3m(const detalle::LineasPanorama& l, const std::optional<Fecha>& fin_periodo,
                        bool parcial = false);
Variacion _dimension_variacion(const detalle::LineasPanorama& l, Fecha inicio, Fecha fin, Fecha prev_ini,
                               Fecha prev_fin, const std::string& dimension);
PuenteUtilidad _descomposicion_utilidad(const detalle::LineasPanorama& l, Fecha inicio, Fecha fin, Fecha prev_ini,
                                        Fecha prev_fin);

// ---- The model --------------------------------------------------------------------------------

// The period as the model carries it: dates as ISO texts, with the comparable range.
struct PeriodoPanorama {
    std::string codigo;
    std::optional<std::string> inicio;
    std::optional<std::string> fin;
    std::string etiqueta;
    std::optional<std::string> mes;
    std::optional<bool> es_mensual;  // absent without a cut
    std::optional<std::string> anterior_inicio;
    std::optional<std::string> anterior_fin;
    // The last day its loaded sales speak for (rp::Periodo::ventas_hasta);
    // a period that runs past it is named and compared to it.
    std::optional<std::string> ventas_hasta{};
    // Compared with a stretch of the period before (`comparacion_parcial` of
    // its coverage): named to the day its sales reach. A closed month is
    // named and compared whole.
    bool comparacion_parcial = false;
};

struct Confianza {
    std::string estado;  // CONFIABLE or PARCIAL
    std::optional<std::string> ultimo_dato;
    // On current data, the days from `ultimo_dato` to today (the data
    // calendar's); none on a past export.
    std::optional<std::int64_t> dias_desde_corte;
    VentaAtribuible atribuible;
    std::string mensaje;
};

struct SituacionPanorama {
    rp::AgregadoPeriodo agregado;
    std::optional<rp::AgregadoPeriodo> anterior;  // nothing: the empty record
    double cambio_venta = 0.0;
    std::optional<double> cambio_venta_pct;
    std::optional<double> cambio_margen_pp;
};
// The comparison of two aggregates. The percentage divides by the absolute
// previous sale, so a rise over a negative previous sale reads as a rise.
SituacionPanorama comparar_situacion(rp::AgregadoPeriodo actual, std::optional<rp::AgregadoPeriodo> anterior);

struct Dimensiones {
    Variacion productos;
    Variacion vendedores;
};

// A row behind a decision: a client (anterior, actual, cambio) or, for
// RENTABILIDAD, a product (`cambio` its change of profit, no anterior/actual).
struct FilaDecision {
    std::string nombre;
    std::optional<double> anterior;
    std::optional<double> actual;
    double cambio = 0.0;
};
struct Decision {
    std::string tipo;  // CLIENTES, RENTABILIDAD, RETENCION, META
    std::string decision;
    std::string evidencia;
    double valor = 0.0;
    std::vector<FilaDecision> detalle;
    std::string boton;
};

struct Historias {
    std::string ingreso;
    std::string utilidad;
    std::string movimiento;
    std::string decisiones;
};

struct Catalogos {
    std::vector<std::string> vendedores;
    std::vector<std::pair<std::string, std::string>> periodos;  // (label, code)
};
const std::vector<std::pair<std::string, std::string>>& periodos_panorama();

struct ModeloPanorama {
    std::string version = VERSION;
    std::optional<std::string> corte;
    PeriodoPanorama periodo;
    rp::CoberturaPeriodo cobertura;
    Confianza confianza;
    std::array<std::string, 3> titular;
    Historias historias;
    SituacionPanorama situacion;
    MetaPeriodo meta;
    rp::DriversNegocio drivers;
    Concentracion concentracion;
    Retencion retencion;
    Retencion retencion_mensual;
    PuenteUtilidad utilidad;
    Dimensiones dimensiones;
    std::vector<Decision> decisiones;
    Catalogos catalogos;
    bool sin_ventas = false;  // no sale of the company stored yet: no cut, nothing to compare
    // The period starts after the data's cut: it has no sale loaded, so no
    // comparison, ratio or decision is drawn from it, and every card says so.
    bool periodo_sin_ventas = false;
};

inline constexpr const char* TEXTO_PERIODO_SIN_VENTAS = "Sin ventas cargadas en el periodo";

struct ParametrosPanorama {
    std::int64_t empresa_id = 1;
    std::optional<std::string> vendedor = std::string("TODOS");
    std::optional<std::string> periodo_codigo = std::string("MES_CORTE");
    Valor periodo_inicio;
    Valor periodo_fin;
    std::optional<std::filesystem::path> db_path;
    cierre_orientativo_v1::ConsultarObjetivos consultar_objetivos;  // empty: as _meta_periodo
};

// The whole model. A missing database file: ErrorArchivoNoEncontrado "No
// existe base de datos: ..."; a missing table among clientes, productos,
// ventas: ErrorEjecucion "Faltan tablas para PANORAMA: ..." (sorted, ", ").
// Missing data never raises.
ModeloPanorama analizar_panorama(const ParametrosPanorama& p = {});

// ---- Headline, stories, decisions (pure) ------------------------------------------------------

std::array<std::string, 3> _titular(const SituacionPanorama& situacion, const rp::DriversNegocio& drivers,
                                    const MetaPeriodo& meta, const PuenteUtilidad& descomp,
                                    const PeriodoPanorama& periodo, const rp::CoberturaPeriodo& cobertura);

std::vector<Decision> _decisiones(const SituacionPanorama& situacion, const Concentracion& concentracion,
                                  const PuenteUtilidad& utilidad, const Retencion& retencion, const MetaPeriodo& meta);

Historias _historias(const SituacionPanorama& situacion, const rp::DriversNegocio& drivers,
                     const PuenteUtilidad& descomp, const Concentracion& concentracion, const Dimensiones& dimensiones,
                     const std::vector<Decision>& decisiones, const PeriodoPanorama& periodo);

}  // namespace core::servicios::resultados_panorama_v1

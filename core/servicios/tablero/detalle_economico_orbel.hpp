#pragma once
// The economic detail of one VIZAZIZO signal of one client, in money and
// units over the 90 days up to the cut: the margin of the client's strongest
// margin signal, its price against a reference, or the erosion of its
// adjustment lines. The margin and price rows come from the VIZAZIZO engines
// run in process, kept per company, cut and state of the data.
//
//   auto r = obtener_detalle_economico(42, Valor{std::string("MARGEN NEGATIVO")});
//   if (r.detalle) std::get<DetalleMargen>(*r.detalle).perdida_observada;
//
// Only reads: the store is opened read-only and never created.
#include <SQLiteCpp/Database.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/plataforma/fechas.hpp"
#include "core/plataforma/registro.hpp"
#include "core/plataforma/tabla.hpp"
#include "core/plataforma/valor.hpp"

namespace core::servicios::detalle_economico_orbel {

using core::plataforma::Fecha;
using core::plataforma::Registro;
using core::plataforma::Tabla;
using core::plataforma::Valor;

inline constexpr const char* VERSION_MODULO = "DETALLE_ECONOMICO_ORBEL_V2";

// ---- Value functions

// Trimmed and upper-cased text ("" for a missing value); accents stay.
std::string normalizar_texto(const Valor& valor);
// The value as a number ("12.5" converts, "12,5" does not); `defecto` otherwise.
std::optional<double> a_float(const Valor& valor, std::optional<double> defecto = std::nullopt);
// numerador / denominador; nothing when either is missing or |denominador| < 0.000001.
std::optional<double> dividir(std::optional<double> numerador, std::optional<double> denominador);
// "$1,234.50", "-$1,234.50", "—".
std::string formato_moneda(std::optional<double> valor);
// A fraction as "12.34%", "—".
std::string formato_pct(std::optional<double> valor);
// Whole days from the event to the cut (negative when after it).
std::optional<std::int64_t> calcular_dias(Fecha fecha_corte, std::optional<Fecha> fecha_evento);

// ---- Lookups

// The store opened read-only, never created ("No existe base de datos: " + path).
SQLite::Database conectar();
// Lower-case name -> name as `ventas` declares it.
using ColumnasVentas = std::map<std::string, std::string>;
ColumnasVentas obtener_columnas_ventas(SQLite::Database& conexion);
std::optional<std::string> buscar_columna(const ColumnasVentas& columnas, const std::vector<std::string>& candidatos);
// A name as a quoted SQL identifier.
std::string q(const std::string& columna);

// The given cut, or the `fecha_corte_datos` of the company's highest run id
// (ErrorEjecucion "No existe una ejecución Orbel para obtener la fecha de corte.").
Fecha obtener_fecha_corte(SQLite::Database& conexion, std::int64_t empresa_id = 1,
                          std::optional<Fecha> fecha_corte = std::nullopt);

struct ClienteResuelto {
    std::int64_t cliente_id_orbel = 0;
    std::string cliente;
};
// By id, then by exact name, then by partial name (one match, else an error
// listing up to ten candidates, or "No se encontró el cliente: " + text).
ClienteResuelto resolver_cliente(SQLite::Database& conexion, std::int64_t empresa_id, const std::string& cliente);

struct ProductoDetalle {
    std::optional<std::int64_t> producto_id_orbel;
    std::optional<std::string> sku;
    std::optional<std::string> producto;
};
ProductoDetalle obtener_producto(SQLite::Database& conexion, std::optional<std::int64_t> producto_id_orbel);

// ---- Engine rows

// The margin engine's signal rows and the price engine's current-price rows
// of the company at the cut. Kept per company, cut and state of the stored
// data (latest run and sales), so a new import at the same cut is seen.
// Nothing usable: ErrorEjecucion "No fue posible localizar la salida de
// VIZAZIZO Margen." / "... VIZAZIZO Precio." (nothing kept).
std::shared_ptr<const Tabla> cargar_senal_margen(SQLite::Database& conexion, std::int64_t empresa_id,
                                                 Fecha fecha_corte);
std::shared_ptr<const Tabla> cargar_senal_precio(SQLite::Database& conexion, std::int64_t empresa_id,
                                                 Fecha fecha_corte);
// Empties both stores.
void limpiar_caches();

// The client's row (of the product when given) with the largest absolute
// impact, plus `_impacto_orden`; nothing when there is none.
std::optional<Registro> elegir_fila(const Tabla& tabla, std::int64_t cliente_id_orbel,
                                    std::optional<std::int64_t> producto_id_orbel,
                                    const std::vector<std::string>& candidatos_impacto);
std::optional<Registro> elegir_margen_cliente(SQLite::Database& conexion, std::int64_t empresa_id,
                                              std::int64_t cliente_id_orbel, Fecha fecha_corte,
                                              std::optional<std::int64_t> producto_id_orbel = std::nullopt);
std::optional<Registro> elegir_precio_cliente(SQLite::Database& conexion, std::int64_t empresa_id,
                                              std::int64_t cliente_id_orbel, Fecha fecha_corte,
                                              std::optional<std::int64_t> producto_id_orbel = std::nullopt);

// The client's VENTA lines of one product over the 90 days up to the cut.
struct BaseProducto {
    double venta_neta = 0;
    std::optional<Fecha> fecha_ultima_venta_producto;
    std::optional<double> cantidad;     // missing without a quantity column
    std::optional<double> costo_total;  // missing without a cost column
    std::optional<std::int64_t> documentos;
};
BaseProducto obtener_base_producto_90d(SQLite::Database& conexion, std::int64_t empresa_id,
                                       std::int64_t cliente_id_orbel, std::int64_t producto_id_orbel,
                                       Fecha fecha_corte);

// ---- Details

struct DetalleMargen {
    std::string familia = "MARGEN";
    Valor senal;
    Valor subtipo;
    Valor confianza;
    std::int64_t producto_id_orbel = 0;
    std::optional<std::string> sku;
    std::optional<std::string> producto;
    double venta_90d_producto = 0;
    std::optional<double> cantidad_90d;
    std::optional<double> precio_neto_promedio;
    std::optional<double> costo_promedio_unitario;
    std::optional<double> utilidad_por_unidad;
    std::optional<double> costo_total;
    std::optional<double> utilidad_total;
    std::optional<double> margen_pct;
    std::optional<double> margen_pct_anterior;
    std::optional<double> caida_margen_pp;
    Valor driver_principal;
    std::optional<double> perdida_observada;
    std::optional<double> impacto_motor;
    std::optional<std::int64_t> documentos;
    std::optional<Fecha> fecha_ultima_venta_producto;
    std::optional<std::int64_t> dias_desde_ultima_venta_producto;
};

struct DetallePrecio {
    std::string familia = "PRECIO";
    std::string senal;
    Valor subtipo;
    Valor confianza;
    std::int64_t producto_id_orbel = 0;
    std::optional<std::string> sku;
    std::optional<std::string> producto;
    std::optional<double> precio_actual;
    std::optional<double> precio_referencia;
    std::optional<std::string> fuente_referencia;
    std::optional<double> precio_historico_propio;
    std::optional<double> precio_peer;
    std::optional<double> diferencia_por_unidad;
    std::optional<double> diferencia_pct;
    std::optional<double> venta_neta_actual;
    std::optional<double> impacto_referencia;
    Valor clientes_peer;
    std::optional<Fecha> fecha_ultima_venta_producto;
    std::optional<std::int64_t> dias_desde_ultima_venta_producto;
};

struct DetalleErosion {
    std::string familia = "EROSION";
    std::string senal = "EROSION POR AJUSTES";
    double venta_comercial_90d = 0;
    double impacto_ajustes_90d = 0;
    std::optional<double> ratio_erosion;
    std::int64_t lineas_ajuste = 0;
    std::optional<std::int64_t> documentos_ajuste;
    std::optional<std::string> tipo_documental_dominante;
    Tabla desglose_tipos;  // tipo, lineas, impacto; no columns without a type column
    std::optional<Fecha> fecha_ultimo_ajuste;
    std::optional<std::int64_t> dias_desde_ultimo_ajuste;
};

using DetalleEconomico = std::variant<DetalleMargen, DetallePrecio, DetalleErosion>;

struct ResultadoDetalle {
    std::string version = VERSION_MODULO;
    Fecha fecha_corte;
    std::optional<DetalleEconomico> detalle;
};

// The figures of a margin or price row against the client's product base.
DetalleMargen construir_detalle_margen(const Registro& fila, const ProductoDetalle& producto, const BaseProducto& base,
                                       Fecha fecha_corte);
DetallePrecio construir_detalle_precio(const Registro& fila, const ProductoDetalle& producto, const BaseProducto& base,
                                       Fecha fecha_corte);

std::optional<DetalleMargen> detalle_margen(SQLite::Database& conexion, std::int64_t empresa_id,
                                            std::int64_t cliente_id_orbel, Fecha fecha_corte,
                                            std::optional<std::int64_t> producto_id_orbel = std::nullopt);
std::optional<DetallePrecio> detalle_precio(SQLite::Database& conexion, std::int64_t empresa_id,
                                            std::int64_t cliente_id_orbel, Fecha fecha_corte,
                                            std::optional<std::int64_t> producto_id_orbel = std::nullopt);
DetalleErosion detalle_erosion(SQLite::Database& conexion, std::int64_t empresa_id, std::int64_t cliente_id_orbel,
                               Fecha fecha_corte);

// The detail of the family the signal text names ("MARGEN", then "PRECIO",
// then "EROSION", "AJUSTE", "DEVOL" or "BONIF"); none for any other text.
ResultadoDetalle obtener_detalle_economico(std::int64_t cliente_id_orbel, const Valor& senal,
                                           std::int64_t empresa_id = 1, std::optional<Fecha> fecha_corte = std::nullopt,
                                           std::optional<std::int64_t> producto_id_orbel = std::nullopt);

// ---- Console report

// Resolves the client (id or name), asks for the detail at the latest run's
// cut and prints it.
void mostrar(const std::string& cliente, const std::string& senal, std::int64_t empresa_id = 1,
             std::optional<std::int64_t> producto_id_orbel = std::nullopt);
void mostrar_margen(const DetalleMargen& detalle);
void mostrar_precio(const DetallePrecio& detalle);
void mostrar_erosion(const DetalleErosion& detalle);

namespace detalle {
// How many times an engine was run to fill the stores (tests).
std::uint64_t ejecuciones_motor();
}  // namespace detalle

}  // namespace core::servicios::detalle_economico_orbel

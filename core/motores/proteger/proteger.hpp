#pragma once
// VIZAZIZO economic base: one company's VENTA and AJUSTE lines up to a cut
// date with their effective unit price and line margin, the price, margin and
// adjustment working sets and their counts. Every VIZAZIZO step starts here.
//
//   auto ctx = ContextoAnalisis::cargar(empresa_id, corte);
//   auto base = ejecutar_proteger(*ctx);            // computed once per context
//   base->base_precio, base->columnas.cliente, base->fecha_corte ...
//
// The economic base applies no threshold and raises no alert.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/motores/comun/contexto_analisis.hpp"
#include "core/motores/proteger/proteger_detalle.hpp"
#include "core/plataforma/fechas.hpp"
#include "core/plataforma/tabla.hpp"

namespace core::motores::proteger {

using core::plataforma::Columna;
using core::plataforma::Fecha;
using core::plataforma::Tabla;

inline constexpr const char* VERSION_MODULO = "PROTEGER_BASE_ECONOMICA_V1";

// ---- Loading and column resolution -------------------------------------------------

// Internal fields of the line tables mapped to the table's own column names.
// The four required fields always resolve; an optional field without a
// column is nullopt.
struct ColumnasInternas {
    std::string fecha;
    std::string tratamiento;
    std::string cantidad;
    std::string venta_neta;
    std::optional<std::string> venta_con_impuestos;
    std::optional<std::string> impuestos;
    std::optional<std::string> costo_unitario;
    std::optional<std::string> costo_total;
    std::optional<std::string> cliente;
    std::optional<std::string> producto;
    std::optional<std::string> documento;
    std::optional<std::string> linea_documento;

    // The twelve fields as (key, column) in their fixed order.
    std::vector<std::pair<std::string, std::optional<std::string>>> en_orden() const;
    bool operator==(const ColumnasInternas&) const = default;
};

// What the company load returns: the path read and every column of the
// company's `ventas_motor` lines, as stored.
struct CargaProteger {
    std::filesystem::path ruta_bd;
    Tabla ventas;
};

// Path of the commercial database file (DB_PATH).
std::filesystem::path obtener_ruta_base_datos();

// The actual column matching the first candidate; names compare trimmed and
// lower-cased, and of two columns with the same normalised name the later
// one is taken. Without a match: nullopt, or, when `obligatoria`, ErrorValor
// "No se encontró la columna interna necesaria para: <descripcion>." (the
// candidates joined by "/" when `descripcion` is empty).
std::optional<std::string> resolver_columna(std::span<const std::string> columnas,
                                            std::span<const std::string> opciones, bool obligatoria = false,
                                            std::string_view descripcion = {});

// Every column of the company's `ventas_motor` lines. The company column is
// found in PRAGMA table_info(ventas); the id is bound. Errors: missing file
// (ErrorArchivoNoEncontrado "No existe la base de datos:\n<ruta>"), no `ventas`
// columns, no company column, no line ("No existen ventas para empresa_id N.").
CargaProteger cargar_datos_proteger(std::int64_t empresa_id = 1);

// The internal column map of a line table, or the error of the first
// missing required field; at least one of costo_total and costo_unitario
// must resolve.
ColumnasInternas identificar_columnas(const Tabla& ventas);

// A requested cut as a date: nullopt stays nullopt; a "YYYY-MM-DD" text (a
// time of day is dropped) is read, anything else raises
// "fecha_corte no es válida. Usa formato YYYY-MM-DD.".
std::optional<Fecha> normalizar_fecha_corte(const std::optional<std::string>& fecha_corte);

// A column as reals: numbers stay, readable texts are converted, anything
// else is missing. Never raises for bad values.
Columna convertir_numerico(const Columna& serie);

// ---- Economic base --------------------------------------------------------------------

struct EstadisticasBase {
    std::int64_t movimientos = 0;
    std::int64_t ventas = 0;
    std::int64_t ajustes = 0;
    std::int64_t movimientos_descartados_tratamiento = 0;
    std::int64_t filas_precio_valido = 0;
    std::int64_t filas_margen_valido = 0;
    std::int64_t ventas_cantidad_no_positiva = 0;
    std::int64_t ventas_neta_no_positiva = 0;
    std::int64_t ventas_sin_costo = 0;
    std::int64_t ventas_costo_negativo = 0;
    double venta_neta_ventas = 0;
    double venta_neta_ajustes = 0;
    double impacto_neto_economico = 0;
};

// The prepared base. `movimientos` keeps every loaded column but those no step
// of the chain reads (venta_id, estado_documento, vendedor, canal, zona,
// venta_bruta, descuento, precio_unitario), the date column as dates, followed
// by _tratamiento_orbel, es_venta, es_ajuste, _cantidad,
// _venta_neta, _venta_con_impuestos, _impuestos, _costo_unitario, _costo_total,
// cantidad_valida_positiva, venta_neta_valida_positiva, costo_disponible,
// costo_no_negativo, precio_valido, precio_efectivo, margen_valido,
// margen_importe, margen_pct.
//
// The three working sets hold the movement rows where precio_valido,
// margen_valido or es_ajuste hold, with every column, in the same order. Each
// is copied out of `movimientos` on its first use and kept (safe from several
// threads): a step that only needs a few of those rows filters `movimientos`
// itself instead of paying for a copy of the whole history.
struct BasePreparada {
    ColumnasInternas columnas;
    Fecha fecha_minima_disponible;
    Fecha fecha_maxima_disponible;
    Fecha fecha_corte;
    Tabla movimientos;
    EstadisticasBase estadisticas;

    const Tabla& base_precio() const;
    const Tabla& base_margen() const;
    const Tabla& base_ajustes() const;

    std::shared_ptr<detalle::ConjuntosBase> conjuntos =
        std::make_shared<detalle::ConjuntosBase>();  // copies made so far

private:
    const Tabla& conjunto(std::size_t k, const char* bandera) const;
};

// The protect base record: the company, the module version and the store
// read, then the prepared base.
struct ResultadoProteger : BasePreparada {
    std::int64_t empresa_id = 1;
    std::string version;
    std::string ruta_bd;
};

// The base of a loaded line table at a cut (nullopt: the latest dated line
// of any kind). Errors in this order: no dated line, a cut after the latest
// date, no VENTA/AJUSTE line up to the cut.
BasePreparada preparar_base_proteger(const Tabla& ventas, std::optional<Fecha> fecha_corte = std::nullopt);

// The base of the context's lines at the context's cut, computed once per
// context. "No existen ventas para empresa_id N." when the context has no line.
std::shared_ptr<const ResultadoProteger> ejecutar_proteger(const ContextoAnalisis& ctx);

// Loads a context for the company (checking the store and its company
// column first) and runs the base on it.
std::shared_ptr<const ResultadoProteger> ejecutar_proteger(std::int64_t empresa_id = 1,
                                                           std::optional<Fecha> fecha_corte = std::nullopt);

// The analysis context of a VIZAZIZO run: the store must exist (the load's
// file error otherwise), `ventas` must carry a company column, then the
// company's lines and masters are read in one snapshot.
Contexto cargar_contexto_proteger(std::int64_t empresa_id, std::optional<Fecha> fecha_corte);

// Console report of a base.
void mostrar_resultados(const ResultadoProteger& resultado);

}  // namespace core::motores::proteger

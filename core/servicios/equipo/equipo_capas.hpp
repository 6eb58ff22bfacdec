#pragma once
// What the explanation layers add to the sales-team model. Each layer returns
// a copy of the model: the short texts it adds to an opportunity or
// supervision row go into the row itself (a Registro field of the same name,
// such as "tabla_breve_v32"); its structured additions go into the row's
// `CapaOportunidad`, kept at the same position as the row.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/plataforma/registro.hpp"
#include "core/plataforma/valor.hpp"

namespace core::servicios::equipo_capas {

using core::plataforma::Registro;
using core::plataforma::Valor;

// ---- How the layers read values and write texts -------------------------------

// A value as a real: missing, empty text, false and zero give 0; numbers and
// numeric text their value; anything else 0 (numero_o_cero) or ErrorValor
// "No se puede convertir a número: '<texto>'" (numero_estricto).
double numero_o_cero(const Valor& v);
double numero_estricto(const Valor& v);
// "$" and the amount rounded to whole units (halves to even) with "," between
// thousands; a negative amount with its sign before the "$" (-$1,235).
std::string dinero_entero(double v);
// A value's text without surrounding white space; missing, "", false, 0 give "".
std::string texto_limpio(const Valor& v);
// A percentage with an explicit sign and one decimal: "+12.5", "-3.0", "+0.0".
std::string con_signo(double porcentaje);
// The first ten characters of the value's text as "dd/mm/yyyy", or `si_no`.
std::string fecha_dmy(const Valor& v, const std::string& si_no);

// Calls f(marcas, desde, n) for each run of at most `lote` consecutive ids,
// `marcas` holding one "?" per id ("?,?,?") for an IN list. Returns the number
// of runs.
template <class F>
int por_lotes(const std::vector<std::int64_t>& ids, std::size_t lote, F&& f) {
    int lotes = 0;
    for (std::size_t desde = 0; desde < ids.size(); desde += lote, ++lotes) {
        const std::size_t n = std::min(lote, ids.size() - desde);
        std::string marcas;
        for (std::size_t i = 0; i < n; ++i) marcas += i ? ",?" : "?";
        f(marcas, desde, n);
    }
    return lotes;
}

// ---- Product diagnosis (two 90-day windows up to the run's cut) -------------

struct FilaSku {
    std::int64_t producto_id_orbel = 0;
    std::string producto;
    std::string sku;
    double venta_anterior = 0.0;
    double venta_actual = 0.0;
    double variacion_pesos = 0.0;
    double unidades_anteriores = 0.0;
    double unidades_actuales = 0.0;
    double variacion_unidades = 0.0;
    std::string ultima_compra_180;
    std::string situacion;
    std::optional<double> variacion_pct;
};

struct DiagnosticoProductos {
    double venta_anterior = 0.0;
    double venta_actual = 0.0;
    double variacion_neta = 0.0;
    std::optional<double> variacion_pct;
    double reducciones_brutas = 0.0;
    double incrementos_brutos = 0.0;
    std::vector<FilaSku> bajas;
    std::vector<FilaSku> alzas;
    bool sin_descenso = true;
    std::int64_t sku_evaluados = 0;
    std::string resumen;
    std::string tabla_breve;
    std::string lectura;
    std::string regla;
    // The client's own state over its whole VENTA sale in the two windows
    // (the products' rule on its totals): what a remark about the client says.
    std::string situacion_cliente;
};

struct DiagnosticoV32 {
    std::optional<std::string> corte;
    std::int64_t analizadas = 0;
    std::string nota;
};

// ---- Explained score, executive summary, results after management ----------

struct ComponenteScore {
    std::string clave;
    std::string nombre;
    std::optional<double> puntos;
    double maximo_referencia = 0.0;
    std::string significado;
};

struct ScoreExplicado {
    std::vector<ComponenteScore> componentes;
    std::optional<double> puntos_sumados;
    std::optional<double> score;
    std::optional<bool> coincide_aprox;
    std::string nota;
};

struct ResumenEjecutivo {
    std::string titulo;
    std::string situacion;
    std::string productos;
    std::string accion;
    std::string alcance;
    std::string referencia;
    double venta_90 = 0.0;
    double venta_previa_90 = 0.0;
    double cambio_neto = 0.0;
    std::optional<double> concentracion_top3_pct;
};

struct ResultadoCaso {
    std::optional<std::string> referencia;
    std::optional<std::string> fin_datos;
    std::optional<double> venta_previa_30d;
    std::optional<double> venta_posterior_30d;
    std::optional<double> cambio_30d;
    std::optional<double> cambio_pct;
    std::int64_t dias_observados = 0;
    bool cliente_compartido = false;
    std::string estado;
    std::string explicacion;
};

struct ResumenResultados {
    std::int64_t asignaciones = 0;
    std::int64_t evaluables_30d = 0;
    std::int64_t clientes_distintos_evaluables = 0;
    std::int64_t sin_cobertura = 0;
    std::int64_t parciales = 0;
    std::int64_t multiples_asignaciones_mismo_cliente = 0;
    std::optional<std::string> fecha_ultima_venta;
    std::string nota;
};

// ---- Explanation layer V3 ---------------------------------------------------

struct ProductoContexto {
    std::int64_t producto_id_orbel = 0;
    std::string producto;
    std::string sku;
    std::optional<std::string> categoria;
    double importe_180 = 0.0;
    double unidades_180 = 0.0;
    double importe_historico = 0.0;
    double unidades_historicas = 0.0;
    std::string ultima;
    double importe_90 = 0.0;
    double importe_previos_90 = 0.0;

    // Adds one sales line of day `dia` ("YYYY-MM-DD"); the 90- and 180-day
    // windows start on `desde90` and `desde180`.
    void sumar(double importe, double unidades, std::string_view dia, std::string_view desde90,
               std::string_view desde180) {
        importe_historico += importe;
        unidades_historicas += unidades;
        if (dia >= desde180) {
            importe_180 += importe;
            unidades_180 += unidades;
            (dia >= desde90 ? importe_90 : importe_previos_90) += importe;
        }
        if (ultima.empty() || dia > ultima) ultima = dia;
    }
};

// The structured additions of the layers to one row.
struct CapaOportunidad {
    std::vector<ProductoContexto> productos_contexto_v3;
    std::vector<std::pair<std::string, std::string>> explicacion_v3;        // (title, text)
    std::shared_ptr<const DiagnosticoProductos> diagnostico_productos_v32;  // shared by a client's rows
    std::optional<ResumenEjecutivo> ejecutivo_v33;
    std::optional<ScoreExplicado> score_explicado_v33;
    std::optional<ResultadoCaso> resultado_v33;  // supervision rows
};

// An opportunity row with its additions, as listed in `top5`.
struct OportunidadCapas {
    Registro fila;
    CapaOportunidad capa;
};

struct InteligenciaV3 {
    std::vector<OportunidadCapas> top5;
    std::vector<std::pair<std::string, std::int64_t>> familias;  // in order of first appearance
    std::optional<std::string> corte;
    std::string explicacion_cobertura;
};

}  // namespace core::servicios::equipo_capas

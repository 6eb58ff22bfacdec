#pragma once
// RECUPERAR, product level: per client and product, the products a client
// bought on a stable cycle and stopped buying, and the products it now buys in
// clearly smaller volume than in a usual 90-day block.
#include <cstdint>
#include <memory>
#include <unordered_set>
#include <vector>

#include "core/motores/comun/contexto_analisis.hpp"
#include "core/motores/recuperar/recuperar.hpp"
#include "core/plataforma/fechas.hpp"
#include "core/plataforma/tabla.hpp"

namespace core::motores::recuperar_sku {

using core::plataforma::Fecha;
using core::plataforma::Tabla;

// Length of one volume block, in days.
inline constexpr int DIAS_VENTANA = 90;
// Previous blocks the current block is compared with.
inline constexpr int PERIODOS_HISTORICOS = 4;
// A product is active when some client bought it within this many days before the cut.
inline constexpr int DIAS_PRODUCTO_ACTIVO = 180;

struct ResultadoRecuperarSku {
    Fecha fecha_corte;
    Tabla sku_abandonados;
    Tabla caidas_volumen;
};

struct Periodo {
    Fecha inicio;
    Fecha fin;  // both included
};

// Sales lines of the company (fecha, cliente_id_orbel, producto_id_orbel,
// razon_social, sku_origen, producto, cantidad, venta_neta,
// tratamiento_movimiento). ErrorValor "La empresa no tiene información
// suficiente para analizar productos." without any line. Only lines whose
// client and product are in the company's masters are kept; missing
// quantities and amounts read as 0.
Tabla cargar_datos_sku(std::int64_t empresa_id = 1);
Tabla cargar_datos_sku(const ContextoAnalisis& ctx);

// Products with a VENTA line dated on or after the cut minus DIAS_PRODUCTO_ACTIVO days.
std::unordered_set<std::int64_t> obtener_productos_activos(const Tabla& datos, Fecha fecha_corte);

// Client-product pairs bought on a stable cycle and abandoned (13 columns).
Tabla detectar_sku_abandonado(const Tabla& datos, const Tabla& perfiles_cliente, Fecha fecha_corte);

// The five volume blocks, the current block first.
std::vector<Periodo> obtener_periodos(Fecha fecha_corte);

// Client-product pairs whose bought units dropped (9 columns).
Tabla detectar_caida_volumen(const Tabla& datos, const Tabla& perfiles_cliente, Fecha fecha_corte);

// Takes the lines with a known product, the client run of the same context
// for the cut and the client states, then runs both detectors. On a context it
// is computed once (memo "recuperar_sku") and shares the context's client run;
// the `empresa_id` form loads a context of its own.
std::shared_ptr<const ResultadoRecuperarSku> ejecutar_recuperar_sku(const ContextoAnalisis& ctx);
ResultadoRecuperarSku ejecutar_recuperar_sku(std::int64_t empresa_id = 1);

// Console report of a product run.
void mostrar_resultados(const ResultadoRecuperarSku& resultado);

}  // namespace core::motores::recuperar_sku

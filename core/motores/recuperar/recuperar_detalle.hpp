#pragma once
// Helpers shared by the RECUPERAR modules: the fast cycle of already sorted
// purchase days, the client cycle table, the lean lines of a context and the plain
// console table of the reports (medians, compensated sums and missing-value
// filling come from the table layer).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <string>
#include <utility>
#include <vector>

#include "core/motores/comun/contexto_analisis.hpp"
#include "core/motores/recuperar/recuperar.hpp"
#include "core/plataforma/tabla.hpp"

namespace core::motores::recuperar::detalle {

// Purchase cycle of distinct dates in ascending order. `gaps` is scratch space.
CicloInfo ciclo_de_dias(std::span<const core::plataforma::Fecha> dias, core::plataforma::Fecha fecha_corte,
                        std::vector<double>& gaps);

// Purchase days of a group of lines and the summed amount of each day: the
// lines (fecha, amount) are sorted by date keeping their order within a day.
// `lineas` is reordered; `dias` and `totales` are overwritten.
void dias_y_totales(std::vector<std::pair<core::plataforma::Fecha, double>>& lineas,
                    std::vector<core::plataforma::Fecha>& dias, std::vector<double>& totales);

// The client cycle table from the lines of `datos` (fecha, cliente_id_orbel,
// venta_neta) whose `es_venta` is set. The attribute columns come from
// `atributos`: `datos` itself (each client's last-dated VENTA line) or a client
// master keyed by cliente_id_orbel. `fila_atributos` receives each client's
// last-dated VENTA line.
core::plataforma::Tabla ciclos_clientes(const core::plataforma::Tabla& datos, const core::plataforma::Mascara& es_venta,
                                        core::plataforma::Fecha fecha_corte, const core::plataforma::Tabla& atributos,
                                        std::vector<std::size_t>& fila_atributos);

// What the RECUPERAR runs compute on, derived once per context from its lines
// and masters (memoised as "recuperar/lineas"): the lines whose client is in
// the client master, in line order, with fecha, cliente_id_orbel, venta_neta
// and, when the lines carry them, producto_id_orbel and cantidad (missing
// amounts and quantities as 0), and es_venta (1 where the movement kind is
// exactly "VENTA", else 0, missing included). `con_producto` marks the rows
// whose product is in the product master (the product run keeps those).
struct LineasRecuperar {
    core::plataforma::Tabla lineas;
    core::plataforma::Mascara con_producto;
    bool todas_con_producto = true;
};
std::shared_ptr<const LineasRecuperar> lineas_recuperar(const ContextoAnalisis& ctx);

// Rows of the context's lines whose client is in the client master, in order.
std::vector<std::size_t> filas_con_cliente(const ContextoAnalisis& ctx);

// How many client runs were computed in this process (tests, bench).
std::uint64_t ejecuciones_clientes();

// A table of `filas` rows as aligned console text, the columns given in
// order: reals with two decimals (never "-0.00"), missing cells and NaN as "—".
std::string texto_tabla(const core::plataforma::Tabla& t, const std::vector<std::string>& columnas, std::size_t filas);

// The same text printed through imprimir(), without a blank line after it.
void imprimir_tabla(const core::plataforma::Tabla& t, const std::vector<std::string>& columnas, std::size_t filas);

// Value counts of a text column ("valor: n" lines, most frequent first).
std::string texto_conteos(const core::plataforma::Tabla& t, const std::string& columna, const std::string& sangria);

}  // namespace core::motores::recuperar::detalle

// Narratives of the client's next purchase and of products that stopped
// being bought.
#include <algorithm>
#include <cmath>
#include <set>

#include "core/plataforma/cantidades.hpp"
#include "core/plataforma/errores.hpp"
#include "core/plataforma/formato.hpp"
#include "core/plataforma/texto.hpp"
#include "core/servicios/evidencia/evidencia_oportunidad.hpp"

namespace core::servicios::evidencia_oportunidad_v18::detalle {

namespace pf = core::plataforma;
namespace rr = core::servicios::reglas_resolucion_oportunidades_v18;

namespace {

// A cycle in whole days, halves to even.
std::int32_t dias_ciclo(double ciclo) { return static_cast<std::int32_t>(std::nearbyint(ciclo)); }

}  // namespace

// ---- Next purchase of the client -----------------------------------------------------------

void narrativa_proxima_compra(Entradas& e) {
    // The table and the key lines follow whatever order `allrows` already has; only the table is
    // capped, at 120 lines, while dates and cycle below are taken from the whole list.
    e.hist = primeras(e.allrows, 120);
    e.principal = ev::_representative_purchases(e.allrows, 3);
    const std::vector<Fecha> dates = ev::_purchase_dates(e.allrows);
    const std::optional<Fecha> last = dates.empty() ? std::nullopt : std::optional<Fecha>(dates.back());
    const auto cycle = ev::_cycle_from_rows(e.allrows).ciclo;
    // A cycle of 0 is treated like a missing one, so no text says "cada 0 días" and no date is
    // projected from it.
    const bool con_ciclo = cycle && *cycle != 0.0;
    // The engine's date counts only when the snapshot holds a value that `_date` can read. An
    // absent or malformed one becomes empty, and the comparison then falls back to the observed
    // rhythm.
    const std::optional<Fecha> target_date =
        rr::presente(e.snap["fecha_proxima_compra"]) ? ev::_date(e.snap["fecha_proxima_compra"]) : std::nullopt;
    e.titulo_lectura = "POR QUÉ SE ESPERA UNA COMPRA PRÓXIMA";
    // The sentence about the rhythm needs both a cycle and a last purchase. The other one is used
    // when either is missing, and with no readable purchase date `_fmt_date` writes "N/D" in it.
    e.resumen = con_ciclo && last
                    ? "Este cliente suele volver a comprar aproximadamente cada " +
                          pf::cantidad_escrita(f0(*cycle), "día", "días") +
                          " según el historial visible. Su última compra fue el " + ev::_fmt_date(last) + "."
                    : "El motor registró una ventana probable de nueva compra del cliente. La última "
                      "compra visible fue el " +
                          ev::_fmt_date(last) + ".";
    // Three levels of certainty: the engine's stored date, else a date projected from the visible
    // cycle and labelled as orientative, else a plain statement that the data does not allow a
    // date.
    if (target_date) {
        // Counted to the data's cut, and said so: on current data it is read days later.
        const std::int32_t delta = *target_date - e.cutoff;
        // The sign of `delta` picks the wording: a target of 15/03 with a cut of 10/03 gives 5 and
        // reads as after the cut, a target of 08/03 gives -2 and is negated to read as overdue by
        // 2.
        e.comparacion = "Fecha estimada por el motor: " + ev::_fmt_date(target_date) + " · " +
                        (delta == 0  ? std::string("al corte")
                         : delta > 0 ? pf::cantidad(delta, "día", "días") + " después del corte"
                                     : "vencida " + pf::cantidad(-delta, "día", "días") + " antes del corte") +
                        ".";
    } else if (con_ciclo && last) {
        // The cycle is rounded before it is added: with a last purchase on 01/03, a median of 30.5
        // days rounds to the even 30 and projects 31/03.
        e.comparacion = "Por el ritmo histórico visible, una fecha orientativa sería " +
                        ev::_fmt_date(*last + dias_ciclo(*cycle)) +
                        ". Esta reconstrucción es explicativa y no sustituye la fecha oficial del motor.";
    } else {
        e.comparacion =
            "La oportunidad no conserva suficientes datos para reconstruir de forma fiable el cálculo exacto "
            "de la fecha.";
    }
    const std::string imp = ev::_client_importance_phrase(e.ctx);
    e.historia = o_bien(texto(e.opp["cliente"]), "El cliente") + " mantiene un patrón de compra recurrente";
    // The interval clause is added on its own, so without a cycle the sentence still closes
    // correctly with the last purchase and, when known, the engine's window.
    if (con_ciclo)
        e.historia += ", con un intervalo mediano visible cercano a " + pf::cantidad_escrita(f0(*cycle), "día", "días");
    e.historia += ". Su última compra fue el " + ev::_fmt_date(last);
    if (target_date) e.historia += " y DORVA ubica la siguiente ventana alrededor del " + ev::_fmt_date(target_date);
    e.historia += ". ";
    if (!imp.empty()) e.historia += imp + ". ";
    e.historia +=
        "La oportunidad consiste en anticipar el contacto general con el cliente sin asumir qué SKU comprará.";
    e.nota =
        "Esta señal es general del cliente: los productos del histórico son contexto de su actividad y no implican "
        "un SKU objetivo único.";
    // The two dates can be compared only when the engine's date and both parts of the projection
    // exist. This is the one place where a disagreement between them is told to the reader.
    if (target_date && con_ciclo && last) {
        const Fecha visible = *last + dias_ciclo(*cycle);
        // Differences of up to two days are taken as agreement. If the projection is 31/03, an
        // engine date of 02/04 adds nothing, while 03/04 adds the explanation; the engine's date
        // stays the official one either way.
        if (std::abs(*target_date - visible) > 2)
            e.nota += " El intervalo mediano visible sugeriría " + ev::_fmt_date(visible) +
                      ", mientras la fecha oficial guardada por el motor es " + ev::_fmt_date(target_date) +
                      "; se conserva la fecha del motor y la mediana se muestra solo como contexto explicativo.";
    }
    e.por_que_importa = ev::_importance_text(
        e.ctx, e.signal,
        "El valor está en anticipar el contacto antes de que el ciclo se venza, sin fingir que se conoce un producto "
        "específico");
}

// ---- Products without repurchase ----------------------------------------------------------

void narrativa_producto_sin_recompra(Entradas& e) {
    const std::vector<Registro> affected = ev::_affected_abandoned(&e.intel, e.opp["detector"]);
    // The opportunity's own product replaces the diagnosis list.
    std::vector<const Valor*> crudos;
    // `crudos` points into `e.pid` and `affected` instead of copying, so neither may change before
    // the loop below has read the ids. Diagnosis rows with a blank id are left out here but still
    // belong to `affected`.
    if (!e.sin_producto) crudos.push_back(&e.pid);
    else
        for (const Registro& a : affected)
            if (!rr::id_vacio(a["producto_id_orbel"])) crudos.push_back(&a["producto_id_orbel"]);
    std::vector<Valor> ids;
    std::set<std::int64_t> vistos;
    for (const Valor* v : crudos) {
        // A real id is truncated toward zero, so 7.4 becomes 7; other values go through the
        // integer reader. One that cannot be read stops the narrative with an error instead of
        // silently dropping a product.
        const std::optional<std::int64_t> id =
            std::holds_alternative<double>(*v)
                ? std::optional<std::int64_t>(static_cast<std::int64_t>(std::trunc(std::get<double>(*v))))
                : pf::entero_desde_valor(*v);
        if (!id) throw pf::ErrorValor("Identificador de producto no válido: " + rr::como_texto(*v));
        // Ids keep the order of their first appearance and repeated ones are dropped after
        // conversion, so 7 and 7.4 count as one product in the texts and in the query.
        if (vistos.insert(*id).second) ids.emplace_back(std::in_place_type<std::int64_t>, *id);
    }
    // The check for empty ids is essential: `_sales` takes an empty product list as no product
    // filter and would return the client's purchases of everything. The cap of 900 lines applies
    // before the lines prior to the reactivation are removed.
    const ev::Lineas affected_sales =
        ids.empty() ? ev::Lineas{} : ev::_since(ev::_sales(*e.c, Valor{e.client}, ids, 900), e.fecha_reactivacion);
    e.hist = primeras(affected_sales, 150);
    e.principal.clear();
    // `_sales` delivers the newest lines first, so the first match for a product is its latest
    // purchase. At most five products get a key line; one without a line is skipped and does not
    // use up a place.
    for (const Valor& id : ids) {
        const auto it = std::find_if(affected_sales.begin(), affected_sales.end(), [&](const auto& f) {
            return pf::entero_desde_valor(f.producto_id_orbel) == std::get<std::int64_t>(id);
        });
        if (it != affected_sales.end()) e.principal.push_back(*it);
        if (e.principal.size() == 5) break;
    }
    // The summary is asked for the full list of ids, so products beyond the five key lines can
    // still appear in the detail table.
    e.detalle_filas = ev::_product_summary_rows(*e.c, Valor{e.client}, ids, e.cutoff, e.cutoff);
    e.detalle_titulo = "PRODUCTOS QUE DEJARON DE APARECER EN SU PATRÓN";
    e.detalle_columnas = {
        "Producto",        "SKU",   "Última compra", "Compras históricas", "Ciclo observado", "Compra esperada aprox.",
        "Días sin compra", "Estado"};
    // When no diagnosis row has a usable id, the count comes from the rows themselves: three such
    // rows still give "3" in the texts although the history and key lines stay empty.
    const std::size_t n = !ids.empty() ? ids.size() : affected.size();
    e.obj =
        n ? core::plataforma::cantidad(n, "producto sin recompra", "productos sin recompra") : "Productos sin recompra";
    e.titulo_lectura = "QUÉ PRODUCTOS DEJARON DE COMPRARSE";
    // The products and the verbs that agree with how many they are.
    const std::string cuantos = pf::cantidad_escrita(n ? std::to_string(n) : std::string("varios"),
                                                     "producto que antes formaba", "productos que antes formaban");
    const std::string dejaron = pf::segun_cantidad(static_cast<double>(n), "dejó", "dejaron");
    e.resumen = "El cliente sigue teniendo historial comercial, pero DORVA detectó " + cuantos +
                " parte de sus compras y " + dejaron + " de aparecer dentro del patrón observado.";
    const Registro* longest = nullptr;
    // The comparison is strict, so the first row wins a tie. A row without a whole number of days
    // has key -1 and is chosen only if no other row has one.
    for (const Registro& f : e.detalle_filas)
        if (!longest || _days_order_key(f) > _days_order_key(*longest)) longest = &f;
    // `longest` is null only when the detail table has no rows; the text then explains that the
    // signal is an aggregate instead of naming a product.
    e.comparacion = longest ? "El caso más atrasado visible es " + texto((*longest)["Producto"]) + ": última compra " +
                                  texto((*longest)["Última compra"]) + " y " +
                                  pf::cantidad_escrita(texto((*longest)["Días sin compra"]), "día", "días") +
                                  " sin volver a aparecer."
                            : "La señal es agregada por productos; no existe un único SKU que explique todo el caso.";
    e.por_que_importa = ev::_importance_text(
        e.ctx, e.signal,
        "El riesgo no es solo perder una compra: es perder parte del mix que históricamente aportaba a la cuenta");
    const std::string imp = ev::_client_importance_phrase(e.ctx);
    e.historia = o_bien(texto(e.opp["cliente"]), "El cliente") +
                 " sigue teniendo actividad comercial, pero DORVA detectó " + cuantos + " parte de su compra y " +
                 dejaron + " de reaparecer. ";
    if (longest)
        e.historia += "El caso más atrasado visible es " + texto((*longest)["Producto"]) + ", con " +
                      pf::cantidad_escrita(texto((*longest)["Días sin compra"]), "día", "días") +
                      " sin volver a comprarse. ";
    // The importance phrase can be empty, and its full stop is added only together with it.
    if (!imp.empty()) e.historia += imp + ". ";
    e.historia +=
        "A diferencia de RECOMPRA VENCIDA, aquí el problema está en productos concretos: el cliente puede "
        "seguir comprando otras cosas.";
    e.nota =
        "Cada producto se evalúa por separado. La recompra de uno no debe cerrar los demás productos pendientes. "
        "Diferencia frente a RECOMPRA VENCIDA: esta señal identifica productos específicos que dejaron de "
        "aparecer; RECOMPRA VENCIDA evalúa el ritmo general de la cuenta.";
}

}  // namespace core::servicios::evidencia_oportunidad_v18::detalle

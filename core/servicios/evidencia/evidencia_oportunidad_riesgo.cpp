// Narratives of a client to recover and of an overdue repurchase of the
// client's general rhythm, read against the recovery engine's snapshot.
#include <algorithm>
#include <cmath>

#include "core/plataforma/cantidades.hpp"
#include "core/plataforma/formato.hpp"
#include "core/plataforma/texto.hpp"
#include "core/servicios/evidencia/evidencia_oportunidad.hpp"

namespace core::servicios::evidencia_oportunidad_v18::detalle {

namespace pf = core::plataforma;
namespace rr = core::servicios::reglas_resolucion_oportunidades_v18;

namespace {

// Empty means null or a text of no characters. A numeric zero is not empty, so a recorded 0 days
// without purchase is kept as a real figure and is not replaced by a fallback.
bool vacio(const Valor& v) {
    if (pf::es_nulo(v)) return true;
    const auto* s = std::get_if<std::string>(&v);
    return s && s->empty();
}

// The snapshot's last purchase, else the newest line's date.
std::optional<Fecha> ultima_compra(const Entradas& e) {
    // Once the snapshot holds something, the result of _date is final, and the rows are not tried
    // even if that yields no date.
    if (!vacio(e.snap["ultima_compra"])) return ev::_date(e.snap["ultima_compra"]);
    // Using the first row relies on allrows being ordered from newest to oldest.
    if (!e.allrows.empty()) return ev::_date(e.allrows.front().fecha);
    return std::nullopt;
}

// The snapshot's days without purchase, else counted from the last purchase.
Valor dias_sin_compra(const Entradas& e, const std::optional<Fecha>& last) {
    // When both the recorded days and the last date are missing, the empty value itself is
    // returned, so callers must test it with vacio before printing. When last is set, the result
    // is never empty.
    const Valor& d = e.snap["dias_sin_compra"];
    if (vacio(d) && last) return Valor{static_cast<std::int64_t>(e.cutoff - *last)};
    return d;
}

// Truncates towards zero, so 45.9 days reads "45". A partial day does not count as a day without
// purchase.
std::string entero(const Valor& v) { return std::to_string(static_cast<std::int64_t>(std::trunc(ev::_num(v)))); }

}  // namespace

// ---- Client recovery -------------------------------------------------------------------

void narrativa_recuperar_cliente(Entradas& e) {
    // A recovery case concerns the whole account, so both the history and the five main purchases
    // are drawn from allrows and not from a single product.
    e.hist = primeras(e.allrows, 120);
    e.principal = ev::_representative_purchases(e.allrows, 5);
    const auto last = ultima_compra(e);
    const Valor days = dias_sin_compra(e, last);
    const Valor& ciclo = e.snap["ciclo_habitual"];
    e.titulo_lectura = "POR QUÉ DORVA LO CLASIFICA COMO " + e.signal;
    // The recorded cycle is used only together with a last date. That also guarantees that days
    // has a value, which is why this branch prints it without a test while the other one falls
    // back to "N/D".
    if (!vacio(ciclo) && last) {
        const double ciclo_n = ev::_num(ciclo);
        const std::string dias_n = entero(days);
        e.resumen = "La última compra fue el " + ev::_fmt_date(last) + " y al corte lleva " +
                    pf::cantidad_escrita(dias_n, "día", "días") +
                    " sin actividad. Su ciclo habitual registrado es de aproximadamente " +
                    pf::cantidad_escrita(f0(ciclo_n), "día", "días");
        // The check prevents a division by zero and a meaningless negative multiple. The days are
        // truncated so that the multiple agrees with the whole days printed before it: 95.8 days
        // over a cycle of 38 is 95 / 38, or 2.5 cycles.
        if (ciclo_n > 0.0)
            e.resumen += ", por lo que ya lleva " + f1(std::trunc(ev::_num(days)) / ciclo_n) +
                         " veces su ciclo normal sin volver a comprar";
        e.resumen += ".";
    } else {
        e.resumen = "La última compra fue el " + ev::_fmt_date(last) + " y al corte lleva " +
                    pf::cantidad_escrita((vacio(days) ? std::string("N/D") : entero(days)), "día", "días") +
                    " sin actividad. La clasificación proviene del deterioro registrado por el motor para esta "
                    "cuenta.";
    }
    // One recorded amount is enough to show the comparison, with the missing one marked as such.
    // The general sentence is used only when both are absent.
    const Valor& habitual = e.snap["venta_habitual"];
    const Valor& venta90 = e.snap["venta_90d"];
    // An amount the engine did not record reads "N/D", not as a zero sale.
    const auto importe = [](const Valor& v) { return vacio(v) ? std::string("N/D") : ev::_fmt_money(v); };
    e.comparacion =
        !vacio(habitual) || !vacio(venta90)
            ? "Venta habitual de referencia: " + importe(habitual) + " · venta de 90 días: " + importe(venta90) + "."
            : "La evidencia inferior muestra cómo era su actividad antes de que aumentaran los días sin "
              "compra.";
    e.por_que_importa = ev::_importance_text(
        e.ctx, e.signal,
        "La prioridad aumenta cuando la pérdida de actividad afecta una cuenta con peso histórico o una frecuencia que "
        "antes era recurrente");
    // This cycle, computed from the visible rows, is only a fallback for the story. The cycle
    // recorded by the engine wins whenever there is one.
    const auto cyc_obs = ev::_cycle_from_rows(e.allrows).ciclo;
    const std::string imp = ev::_client_importance_phrase(e.ctx);
    // The missing day count is worded as "varios" here because it sits inside a running sentence,
    // whereas the summary uses "N/D".
    e.historia = o_bien(texto(e.opp["cliente"]), "El cliente") +
                 " todavía no está perdido, pero su actividad se está debilitando. La última compra fue el " +
                 ev::_fmt_date(last) + " y al corte lleva " +
                 pf::cantidad_escrita((vacio(days) ? std::string("varios") : entero(days)), "día", "días") +
                 " sin volver a comprar. ";
    // The two sources are worded differently: the first is stated as the engine's record, the
    // second as what the visible history shows. Only the first supports saying that the client is
    // drifting from its normal behaviour.
    if (!vacio(ciclo))
        e.historia += "El motor registra un ciclo habitual cercano a " +
                      pf::cantidad_escrita(f0(ev::_num(ciclo)), "día", "días") +
                      ", por lo que la inactividad ya se está alejando de su comportamiento normal. ";
    else if (cyc_obs && *cyc_obs != 0.0)
        e.historia += "El historial visible muestra un intervalo mediano cercano a " +
                      pf::cantidad_escrita(f0(*cyc_obs), "día", "días") + ". ";
    if (!imp.empty()) e.historia += imp + ". ";
    e.historia +=
        "La señal busca intervenir antes de que la pérdida de actividad termine convirtiéndose en una cuenta "
        "inactiva; no afirma que el cliente ya esté perdido.";
    // The note is written only for a client with a reactivation date. Otherwise e.nota keeps
    // whatever it held before the call.
    if (!vacio(e.fecha_reactivacion)) {
        e.nota =
            "El cliente inició una nueva etapa operativa el " + dia_mes_anio(texto(e.fecha_reactivacion)) +
            "; el riesgo actual se evalúa desde esa reactivación y el historial anterior queda solo como contexto.";
    }
}

// ---- Overdue repurchase ------------------------------------------------------------------

void narrativa_recompra_vencida(Entradas& e) {
    // This alert is about the rhythm of the whole account, so it reads allrows even though only
    // three purchases are picked as main evidence.
    e.hist = primeras(e.allrows, 120);
    e.principal = ev::_representative_purchases(e.allrows, 3);
    const auto last = ultima_compra(e);
    const Valor dias = dias_sin_compra(e, last);
    // Computed even when dias may be empty, but used directly only in branches that require last,
    // where dias is known to hold a value. The other branches must use dias_o_varios.
    const std::string dias_enteros = entero(dias);
    const std::string dias_o_varios = vacio(dias) ? std::string("varios") : dias_enteros;
    const Valor& ciclo = e.snap["ciclo_habitual"];
    // Stays unset when the snapshot has no cycle, which keeps "not recorded" apart from a number.
    // Later conditions treat a recorded zero like a missing cycle.
    std::optional<double> ciclo_num;
    if (!vacio(ciclo)) ciclo_num = pf::real_desde_valor(ciclo);
    e.titulo_lectura = "POR QUÉ LA RECOMPRA ESTÁ VENCIDA";
    const auto cyc_obs = ev::_cycle_from_rows(e.allrows).ciclo;
    if (ciclo_num && *ciclo_num != 0.0 && last) {
        // A repurchase counts as overdue at 1.25 times the cycle, rounded up to whole days. A
        // cycle of 30 gives 37.5, so 38 days. After 50 days without purchase the delay is 12,
        // while after 35 it would be -3 and is shown as 0.
        const auto umbral = static_cast<std::int64_t>(std::ceil(*ciclo_num * 1.25));
        const Fecha venc = *last + static_cast<std::int32_t>(umbral);
        const std::int64_t atraso = std::max<std::int64_t>(std::stoll(dias_enteros) - umbral, 0);
        e.resumen = "El cliente suele volver a comprar aproximadamente cada " +
                    pf::cantidad_escrita(f0(*ciclo_num), "día", "días") + ". Su última compra fue el " +
                    ev::_fmt_date(last) + "; el umbral operativo de recompra se alcanzó alrededor del " +
                    ev::_fmt_date(venc) + " y al corte acumula " + pf::cantidad(atraso, "día", "días") + " de atraso.";
        e.comparacion = "Última compra: " + ev::_fmt_date(last) +
                        " · ciclo habitual: " + pf::cantidad_escrita(f1(*ciclo_num), "día", "días") +
                        " · umbral de vencimiento: " + pf::cantidad(umbral, "día", "días") +
                        " · días sin compra: " + dias_enteros + ".";
    } else {
        // Reached when the cycle is missing or zero, or when there is no last date. No due date
        // can be derived then, so the text leans on the engine's own classification.
        e.resumen = "Al corte, el cliente lleva " + pf::cantidad_escrita(dias_o_varios, "día", "días") +
                    " sin comprar desde " + ev::_fmt_date(last) +
                    " y el motor registró que su ciclo general de compra ya estaba vencido.";
        // The observed cycle is offered only as a hint from the visible history. No threshold or
        // delay is calculated from it.
        e.comparacion = cyc_obs && *cyc_obs != 0.0
                            ? "El histórico visible sugiere un intervalo mediano de " +
                                  pf::cantidad_escrita(f0(*cyc_obs), "día", "días") + "."
                            : "No hay suficiente historial visible para reconstruir con precisión el ciclo matemático "
                              "del motor.";
    }
    // The year's purchases from every line of those dates, not only the loaded ones.
    const auto events12 = ev::_purchase_events(e.lineas_periodo(e.cutoff - 364, e.cutoff, false), e.cutoff, 365);
    // Counting both end days, cutoff - 364 to cutoff spans the 365 days passed as the length. The
    // two must change together. The amounts are copied into their own vector so that the sorting
    // below leaves the events in their order.
    double total12 = 0.0;
    std::vector<double> importes;
    for (const auto& ev_ : events12) {
        total12 += ev_.venta;
        importes.push_back(ev_.venta);
    }
    // The median keeps one unusually large order from distorting the typical amount. Sorted
    // amounts of 100, 200 and 600 give 200; adding 300 makes the count even and gives (200 + 300)
    // / 2 = 250. With no events it stays at 0.
    double med_event = 0.0;
    if (!importes.empty()) {
        std::sort(importes.begin(), importes.end());
        const std::size_t m = importes.size() / 2;
        med_event = importes.size() % 2 ? importes[m] : (importes[m - 1] + importes[m]) / 2.0;
    }
    // Unlike the summary, the story may use the observed cycle when the engine recorded none or
    // zero, so it can mention an interval even when resumen could not.
    const std::optional<double> ciclo_story = ciclo_num && *ciclo_num != 0.0 ? ciclo_num : cyc_obs;
    const std::string imp = ev::_client_importance_phrase(e.ctx);
    e.historia = o_bien(texto(e.opp["cliente"]), "El cliente");
    // With no purchases in the year, the sentence only says that a history exists and quotes
    // neither a count nor a total.
    if (!events12.empty())
        e.historia += " realizó " + std::to_string(events12.size()) + " compra" + (events12.size() == 1 ? "" : "s") +
                      " en los últimos 12 meses por " + ev::_fmt_money_short(Valor{total12}) + " en total";
    else e.historia += " tiene historial de compras";
    // A median of zero or less is left out, since it would not describe a typical purchase amount.
    if (!events12.empty() && med_event > 0.0)
        e.historia += ", con un importe mediano de " + ev::_fmt_money_short(Valor{med_event}) + " por evento";
    e.historia += ". ";
    // Requires last, which is what allows dias_enteros to be printed here without the "varios"
    // fallback.
    if (ciclo_story && *ciclo_story != 0.0 && last)
        e.historia += "Su intervalo habitual visible ronda " + pf::cantidad_escrita(f0(*ciclo_story), "día", "días") +
                      "; la última compra fue el " + ev::_fmt_date(last) + " y al corte llevaba " +
                      pf::cantidad_escrita(dias_enteros, "día", "días") + " sin volver a comprar. ";
    else
        e.historia += "Su última compra fue el " + ev::_fmt_date(last) + " y al corte llevaba " +
                      pf::cantidad_escrita(dias_o_varios, "día", "días") + " sin actividad. ";
    if (!imp.empty()) e.historia += imp + ". ";
    e.historia += "La alerta se refiere al ciclo general del cliente, no a que un SKU específico esté vencido.";
    // Written unconditionally, because the rows shown cover many products and could be misread as
    // a list of individually overdue ones.
    e.nota =
        "Esta señal evalúa el ciclo general del cliente, no un SKU único. Los distintos productos mostrados explican "
        "su actividad histórica; no significa que todos estén vencidos individualmente. Diferencia frente a "
        "PRODUCTO SIN RECOMPRA: aquí se venció el ritmo general de la cuenta; en PRODUCTO SIN RECOMPRA se señalan "
        "productos concretos que dejaron de aparecer.";
    e.por_que_importa = ev::_importance_text(
        e.ctx, e.signal,
        "Romper el ritmo habitual de compra puede anticipar pérdida de actividad de una cuenta que antes era "
        "recurrente");
}

}  // namespace core::servicios::evidencia_oportunidad_v18::detalle

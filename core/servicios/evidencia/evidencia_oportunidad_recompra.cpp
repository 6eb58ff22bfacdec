// Narratives of a cross-sell proposal and of a product's coming repurchase.
#include <regex>

#include "core/plataforma/cantidades.hpp"
#include "core/plataforma/errores.hpp"
#include "core/plataforma/formato.hpp"
#include "core/plataforma/texto.hpp"
#include "core/servicios/evidencia/evidencia_oportunidad.hpp"

namespace core::servicios::evidencia_oportunidad_v18::detalle {

namespace pf = core::plataforma;
namespace rr = core::servicios::reglas_resolucion_oportunidades_v18;

// ---- Cross-sell --------------------------------------------------------------------------

void narrativa_cross_sell(Entradas& e) {
    // The whole account history feeds this narrative, unlike the repurchase one below, which reads
    // e.rows. The history table is capped at 120 entries and the main evidence at 8.
    e.hist = primeras(e.allrows, 120);
    e.principal = ev::_representative_purchases(e.allrows, 8);
    // The proposed product's own name wins, then the opportunity's object, then a generic label,
    // so the sentences below can name something even when both are missing.
    const std::string target_name = !e.target.producto.empty() ? e.target.producto : o_bien(e.obj, "producto objetivo");
    const auto support = ev::_cross_sell_support(*e.c, e.opp, e.pid, e.allrows, e.cutoff);
    std::vector<std::string> current_names;
    // Collects up to eight distinct product names in row order. The target itself is left out,
    // otherwise it would be offered as context for its own proposal and would weigh in the upsell
    // test. Both ids are turned to text before comparing.
    const std::string pid_txt = rr::como_texto(e.pid);
    for (const auto& f : e.allrows) {
        const std::string nombre = texto(f.producto);
        if (nombre.empty() || rr::como_texto(f.producto_id_orbel) == pid_txt) continue;
        // The linear search is enough because the list stops at eight names. Repeated purchases of
        // one product add its name once.
        if (std::find(current_names.begin(), current_names.end(), nombre) == current_names.end())
            current_names.push_back(nombre);
        if (current_names.size() == 8) break;
    }
    // The upsell test compares the target with the names just collected, so it has to run after
    // the loop. Its result takes precedence over the support figures in both resumen and historia.
    const bool upsell = ev::_looks_like_upsell(target_name, current_names);
    e.clasificacion_lectura = upsell ? "AMPLIACIÓN DE PRESENTACIÓN / VOLUMEN" : "VENTA CRUZADA";
    e.titulo_lectura = "POR QUÉ ESTE PRODUCTO PUEDE TENER SENTIDO";
    // Figures are quoted only with a support result, at least one comparable client and a computed
    // ratio. The branches below dereference support and its ratio relying on this flag alone, so
    // none of the three checks can be dropped.
    const bool cuantificado = support && support->comparables != 0 && support->ratio;
    if (upsell)
        e.resumen = "La recomendación de " + target_name +
                    " se parece más a una ampliación de presentación o volumen que a una venta cruzada pura, porque el "
                    "cliente ya compra una referencia muy cercana de la misma línea.";
    else if (cuantificado)
        e.resumen = "DORVA propone " + target_name + ". Entre " + std::to_string(support->comparables) +
                    " clientes que compraron al menos uno de los productos principales de esta cuenta, " +
                    std::to_string(support->con_objetivo) + " también compraron el producto objetivo (" +
                    f1(*support->ratio) + "%).";
    else
        e.resumen =
            "DORVA propone " + target_name +
            ", pero la evidencia disponible no permite cuantificar una relación fuerte con clientes comparables. "
            "La recomendación debe leerse como una oportunidad a validar, no como una compra probable.";
    // The products that the support figures were computed on are preferred as context. Without
    // them the first three names of the account stand in, and std::min keeps the range inside the
    // vector: with two names it takes two, with none it yields an empty list.
    std::vector<std::string> anchors =
        support && !support->anchors.empty()
            ? support->anchors
            : std::vector<std::string>(current_names.begin(),
                                       current_names.begin() + std::min<std::ptrdiff_t>(3, current_names.size()));
    // An empty anchor list gets its own sentence, since the joined form would otherwise end in a
    // colon with nothing after it.
    e.comparacion = !anchors.empty()
                        ? "Productos del cliente que se usaron como contexto: " + pf::unir(anchors, "; ") + "."
                        : "No hay suficientes productos previos para explicar una afinidad concreta.";
    e.por_que_importa = ev::_importance_text(
        e.ctx, e.signal,
        "La oportunidad puede ampliar el ticket de una cuenta existente, pero solo tiene valor si la relación entre lo "
        "que ya compra y el producto sugerido es defendible");
    const std::string imp = ev::_client_importance_phrase(e.ctx);
    e.historia = o_bien(texto(e.opp["cliente"]), "El cliente") +
                 " ya compra productos que DORVA usa como contexto para proponer " + target_name + ". ";
    // Follows the same three-way choice as resumen, so that the long story and the summary cannot
    // contradict each other about the kind of proposal.
    if (upsell) {
        e.historia += "La relación parece más una ampliación de presentación o volumen que una venta cruzada pura. ";
    } else if (cuantificado) {
        // The ratio is a percentage, not a fraction. The dereference relies on cuantificado having
        // been true to get here.
        const double ratio = *support->ratio;
        e.historia += "De " +
                      core::plataforma::cantidad(support->comparables, "cliente comparable", "clientes comparables") +
                      ", " + std::to_string(support->con_objetivo) + " también compraron el producto objetivo (" +
                      f1(ratio) + "%). ";
        // The 1e-9 tolerance keeps a ratio that rounding left a hair under a limit in the upper
        // band. So 60 reads as strong, 35 up to just below 60 as moderate, and 34.9 as limited.
        if (ratio >= 60.0 - 1e-9)
            e.historia += "La asociación es fuerte y respalda una conversación comercial concreta. ";
        else if (ratio >= 35.0 - 1e-9)
            e.historia +=
                "La asociación es moderada: puede ser útil, pero conviene validar que la relación con el mix "
                "actual tenga sentido. ";
        else
            e.historia +=
                "La asociación es limitada; esta sugerencia debería tomarse como hipótesis a validar, no como "
                "una prioridad automática. ";
    } else {
        e.historia +=
            "La evidencia comparable es limitada, por lo que la recomendación necesita validación comercial. ";
    }
    // Each earlier fragment ends with a space, so the phrase can be appended directly. It comes
    // without a full stop, which is added here.
    if (!imp.empty()) e.historia += imp + ".";
    e.nota =
        "Solo la compra del producto objetivo resuelve esta oportunidad; comprar otros artículos no debe cerrarla.";
}

// ---- Coming repurchase of a product ---------------------------------------------------------

std::optional<std::int64_t> dias_ventana_motor(const std::string& accion) {
    // Case and accents folded first, so "PRÓXIMOS 12 DÍAS" and "proximos 12 dias" read alike.
    const std::string plegado = pf::quitar_marcas(pf::minusculas(accion));
    // The pattern is written in lowercase without accents because it runs on the folded text.
    // Being static, it is compiled once. It may match anywhere in the action, and it needs the
    // plural words, so a singular "proximo 1 dia" yields no window.
    static const std::regex patron(R"(pr[o]ximos\s+(\d+)\s+d[i]as)");
    std::smatch m;
    if (!std::regex_search(plegado, m, patron)) return std::nullopt;
    // Works on a copy, because the error message below still quotes the digits as they were
    // written in the action.
    std::string digitos = m[1].str();
    // Drops leading zeros but keeps the last digit: "007" becomes "7" and "000" becomes "0".
    // Without this, padding would count towards the length limit that follows.
    digitos.erase(0, std::min(digitos.find_first_not_of('0'), digitos.size() - 1));
    // Nine significant digits are at most 999999999, which std::stoll converts without overflow. A
    // longer number is reported as a value error here instead of failing inside the conversion.
    if (digitos.size() > 9)
        throw pf::ErrorValor("La ventana de recompra excede el rango de fechas: " +
                             pf::cantidad_escrita(m[1].str(), "día", "días"));
    return std::stoll(digitos);
}

// Combines two independent sources: the cycle observed in the product's own rows and the window
// that the engine wrote into the recommended action. Either may be missing, and the texts adapt.
// It throws ErrorValor when the window cannot be expressed as a date, at which point e already
// holds hist and principal but none of the texts.
void narrativa_recompra_proxima(Entradas& e) {
    e.hist = primeras(e.rows, 100);
    const std::vector<Fecha> dates = ev::_purchase_dates(e.rows);
    // Taking the back element as the latest purchase depends on _purchase_dates returning its
    // dates in ascending order.
    const std::optional<Fecha> last = dates.empty() ? std::nullopt : std::optional<Fecha>(dates.back());
    const auto cycle = ev::_cycle_from_rows(e.rows).ciclo;
    // This is already text, so that a product without dated purchases can show "N/D" in the same
    // place as a number.
    const std::string days_elapsed = last ? std::to_string(e.cutoff - *last) : std::string("N/D");
    e.principal = ev::_representative_purchases(e.rows, 3);
    const auto dias_motor = dias_ventana_motor(texto(e.opp["accion_recomendada"]));
    std::optional<Fecha> referencia;
    if (dias_motor) {
        // The sum is done in 64 bits and checked against the last day of year 9999 before it is
        // narrowed to the 32-bit day count of Fecha. A cut on 20 March with a 12-day window gives
        // 1 April.
        const std::int64_t fin = static_cast<std::int64_t>(e.cutoff.dias) + *dias_motor;
        if (fin > Fecha(9999, 12, 31).dias)
            throw pf::ErrorValor("La ventana de recompra excede el rango de fechas: " +
                                 pf::cantidad(*dias_motor, "día", "días"));
        referencia = Fecha(static_cast<std::int32_t>(fin));
    }
    e.titulo_lectura = "POR QUÉ SE ESPERA ESTA RECOMPRA";
    const std::string n_fechas = std::to_string(dates.size());
    // The cycle sentence needs both a non-zero cycle and a last date. A zero cycle would read as a
    // repurchase every 0 days, so it is handled as no cycle.
    if (cycle && *cycle != 0.0 && last)
        e.resumen = o_bien(e.obj, "El producto señalado") + " se ha comprado en " + n_fechas +
                    " fechas y su intervalo mediano observado es de aproximadamente " +
                    pf::cantidad_escrita(f0(*cycle), "día", "días") + ". La última compra fue el " +
                    ev::_fmt_date(last) + ".";
    else
        e.resumen = o_bien(e.obj, "El producto señalado") +
                    " está dentro de la ventana de recompra guardada por el motor, aunque el historial visible no "
                    "permite estimar un ciclo estable por sí solo.";
    // Counted to the data's cut, and said so: on current data it is read days later.
    std::vector<std::string> pieces{"Días transcurridos desde la última compra al corte: " + days_elapsed};
    // Tests whether a window exists, not whether it is non-zero. A window of 0 days is valid and
    // is worded as due at the cut.
    if (dias_motor) {
        pieces.push_back(*dias_motor == 0
                             ? std::string("Ventana estimada: al corte")
                             : "Ventana estimada: " + pf::cantidad(*dias_motor, "día", "días") + " después del corte");
        // referencia holds a value whenever dias_motor does, since both were set under the same
        // condition.
        pieces.push_back("Fecha límite orientativa: " + ev::_fmt_date(referencia));
    }
    e.comparacion = pf::unir(pieces, " · ") + ".";
    // Left empty when there are no dates, so that no recurrence count of zero is stated.
    e.recurrencia = dates.empty() ? "" : "Histórico del producto: " + n_fechas + " fechas de compra.";
    e.por_que_importa = ev::_importance_text(
        e.ctx, e.signal,
        "El valor de la señal está en contactar cerca del momento en que ese producto suele reaparecer, no en esperar a "
        "que la recompra ya esté vencida");
    const std::string imp = ev::_client_importance_phrase(e.ctx);
    e.historia = o_bien(texto(e.opp["cliente"]), "El cliente") + " ha comprado " +
                 o_bien(e.obj, "el producto señalado") + " en " + n_fechas + " fechas distintas";
    // Only the cycle is checked here, since this clause does not mention the last purchase. The
    // sentence stays open on purpose: the optional clauses are chained on, and the full stops are
    // added by the later steps.
    if (cycle && *cycle != 0.0)
        e.historia +=
            " y normalmente vuelve a comprarlo alrededor de cada " + pf::cantidad_escrita(f0(*cycle), "día", "días");
    e.historia += ". La última compra fue el " + ev::_fmt_date(last);
    if (dias_motor)
        e.historia += " y la ventana registrada por DORVA está a " + pf::cantidad(*dias_motor, "día", "días");
    e.historia += ".";
    if (!imp.empty())
        e.historia += " " + imp +
                      ". La oportunidad está en anticiparse al momento habitual de recompra, no en esperar a que el "
                      "producto ya esté vencido.";
    e.nota =
        "Las 2–3 compras superiores explican la ventana; el histórico inferior conserva el producto completo sin "
        "convertir cada factura en una señal distinta.";
}

}  // namespace core::servicios::evidencia_oportunidad_v18::detalle

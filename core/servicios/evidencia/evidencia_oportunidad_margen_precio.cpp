// Narratives of margin deterioration and of a price gap against the engine's
// peer reference.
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

// Guard for the ratios below: a value must be known and other than zero before it is used as a
// divisor. Zero is refused for the recent side too, so a change to zero is not reported as a fall
// of 100%.
bool no_cero(const std::optional<double>& v) { return v && *v != 0.0; }

// Thresholds on computed changes compare with a tolerance of 1e-9.
constexpr double TOL = 1e-9;

// "el precio unitario se mantuvo prácticamente estable" or "... subió 3.2%".
std::string frase_cambio(const std::string& que, double ch) {
    // Less than one percent either way reads as stable: 0.6 is stable, -3.2 gives "bajó 3.2%". The
    // tolerance lets a change of exactly 1% that was computed as 0.9999999999 still be reported as
    // a change.
    if (std::fabs(ch) < 1.0 - TOL) return "el " + que + " se mantuvo prácticamente estable";
    return "el " + que + " " + (ch > 0.0 ? "subió" : "bajó") + " " + f1(std::fabs(ch)) + "%";
}

// Leaves e.causa untouched when either period lacks a usable unit cost. From 10.00 to 11.00 the
// change is 100 * (11 / 10 - 1), which reads as "subió 10.0%".
void causa_costo_unitario(Entradas& e) {
    if (!no_cero(e.ap.cu) || !no_cero(e.ar.cu)) return;
    const double cc = 100.0 * (*e.ar.cu / *e.ap.cu - 1.0);
    e.causa = std::fabs(cc) < 1.0 - TOL ? "El costo unitario se mantuvo prácticamente estable."
                                        : std::string("El costo unitario también ") + (cc > 0.0 ? "subió" : "bajó") +
                                              " " + f1(std::fabs(cc)) + "%.";
}

}  // namespace

// ---- Margin deterioration ------------------------------------------------------------

void narrativa_margen_deteriorado(Entradas& e) {
    ev::Lineas orden = e.recent;
    // Lowest margin first. Rows with no margin get the key 999 and sink below ordinary
    // percentages, and the stable sort keeps the order of e.recent among equals.
    std::stable_sort(orden.begin(), orden.end(),
                     [](const auto& a, const auto& b) { return _pct_order_key(a) < _pct_order_key(b); });
    // The cut must follow the sort, so that the twelve rows kept are the ones with the lowest
    // margins and not just the first loaded.
    if (orden.size() > 12) orden.resize(12);
    e.principal = orden;
    const auto ant = e.ap.margen_pct;
    const auto act = e.ar.margen_pct;
    const bool conocidos = ant && act;
    e.titulo_lectura = "QUÉ CAMBIÓ EN EL MARGEN";
    // The reduction is a difference in points and not a relative change: from 25.0% to 18.5% it is
    // 6.5 points.
    e.resumen = conocidos ? "El margen agregado de " + o_bien(e.obj, "este alcance") + " pasó de " + f1(*ant) +
                                "% en el periodo anterior a " + f1(*act) + "% en el reciente, una reducción de " +
                                f1(*ant - *act) + " puntos porcentuales."
                          : "El margen reciente de " + o_bien(e.obj, "este alcance") +
                                " es menor, pero falta una base completa para cuantificar ambos periodos.";
    std::vector<std::string> parts;
    // Both changes stay at zero when their unit values are unknown, so in the cases below an
    // unknown side counts as unchanged.
    double pr = 0.0, cost = 0.0;
    if (no_cero(e.ap.pu) && no_cero(e.ar.pu)) {
        pr = 100.0 * (*e.ar.pu / *e.ap.pu - 1.0);
        parts.push_back(frase_cambio("precio unitario", pr));
    }
    if (no_cero(e.ap.cu) && no_cero(e.ar.cu)) {
        cost = 100.0 * (*e.ar.cu / *e.ap.cu - 1.0);
        parts.push_back(frase_cambio("costo unitario", cost));
    }
    e.comparacion = texto_periodos(e);
    if (!parts.empty()) {
        e.causa = capitalizar(pf::unir(parts, "; ")) + ".";
        // A move counts only beyond 1% in its direction. Cost +8 with price +0.5 blames the cost;
        // price -4 with cost +0.5 blames the price; cost +8 with price -4 names both. When neither
        // passes its limit no sentence is added and the cause just lists the two changes.
        if (cost > 1.0 + TOL && pr >= -1.0 - TOL)
            e.causa += " El deterioro se concentra principalmente en el aumento del costo.";
        else if (pr < -1.0 - TOL && cost <= 1.0 + TOL)
            e.causa += " El deterioro se concentra principalmente en la reducción del precio de venta.";
        else if (cost > 1.0 + TOL && pr < -1.0 - TOL)
            e.causa += " La caída combina menor precio de venta y mayor costo.";
    }
    // Counted over all the recent operations, not over the twelve in the table, and against the
    // aggregate margin of the previous period. Rows without a margin are not counted, and with no
    // previous margin the count stays at zero.
    std::int64_t low = 0;
    if (ant)
        for (const auto& f : e.recent)
            if (f.margen_pct && *f.margen_pct < *ant) ++low;
    if (ant)
        e.recurrencia = std::to_string(low) +
                        " operaciones recientes quedaron por debajo del margen agregado del periodo anterior.";
    // The story quotes both margins, so it is written only when both are known. It also copies
    // e.causa, which is why the cause has to be finished before this point.
    if (conocidos) {
        const std::string imp = ev::_client_importance_phrase(e.ctx);
        e.historia = o_bien(texto(e.opp["cliente"]), "El cliente") + " sigue comprando " +
                     o_bien(e.obj, "el producto señalado") +
                     ", pero su rentabilidad cambió: el margen agregado pasó de " + f1(*ant) + "% a " + f1(*act) +
                     "%. ";
        if (!e.causa.empty()) e.historia += e.causa + " ";
        // None or one low operation reads as an isolated case, three or more as a repeated one.
        // Exactly two gets neither sentence, since it is too many for the first and too few for
        // the second.
        if (low <= 1)
            e.historia +=
                "Con la evidencia actual conviene hablar de una operación reciente desfavorable, no de una "
                "tendencia sostenida. ";
        else if (low >= 3)
            e.historia += "El deterioro aparece en " + std::to_string(low) +
                          " operaciones recientes, por lo que merece revisar la condición antes de repetirla. ";
        if (!imp.empty()) e.historia += imp + ".";
    }
    // The limit here is two and not three: with two low operations the text already speaks of
    // reduced profitability, although the story above adds no sentence about repetition.
    e.por_que_importa = ev::_importance_text(
        e.ctx, e.signal,
        low >= 2 ? "La reducción del margen disminuye la rentabilidad aunque la venta continúe"
                 : "La operación reciente muestra menor rentabilidad y conviene confirmar si el cambio es puntual o se "
                   "repetirá");
}

// ---- Price gap -----------------------------------------------------------------------

void narrativa_precio(Entradas& e) {
    // Without recent purchases the table falls back on all the rows, so the reader still sees what
    // the client bought.
    e.principal = ev::_representative_purchases(e.recent.empty() ? e.rows : e.recent, 8);
    e.titulo_lectura = "CONTRA QUÉ PRECIO SE ESTÁ COMPARANDO";
    const Registro ref = ev::_price_reference_engine(*e.c, e.opp, e.cutoff, e.fuentes.motor_precio);
    // These references point into ref, so ref has to stay alive and unchanged until the end of the
    // function.
    const Valor& actual = ref["precio_actual"];
    const Valor& peer = ref["precio_peer"];
    const Valor& propio = ref["precio_historico_propio"];
    // The number of peer clients is preferred; the number of observations is used only when that
    // is not present.
    const Valor peers = rr::presente(ref["clientes_peer"]) ? ref["clientes_peer"] : ref["observaciones_peer"];
    const std::string fuente = pf::recortar(texto(ref["fuente_referencia"]));
    const std::string subtipo = pf::recortar(texto(ref["subtipo_precio"]));

    // The peer price is the divisor of the gap, so it must be finite and above zero. Anything else
    // goes to the branch that works without a peer reference.
    if (ev::_finite(actual) && ev::_finite(peer) && ev::_num(peer) > 0.0) {
        // The gap is measured on the peer price: 90 against a reference of 100 gives 100 * (1 - 90
        // / 100), that is 10% below it.
        const double gap = 100.0 * (1.0 - ev::_num(actual) / ev::_num(peer));
        const std::string fuente_txt = rr::norm(Valor{fuente}).find("SEGMENTO") != std::string::npos
                                           ? "clientes comparables del mismo producto y segmento"
                                           : "clientes comparables del mismo producto";
        // A count that is not finite becomes zero. Zero then removes the bracketed count from the
        // summary and puts "otros" in the story in place of a number.
        const std::int64_t n_peer = ev::_finite(peers) ? static_cast<std::int64_t>(std::trunc(ev::_num(peers))) : 0;
        e.resumen =
            "El precio actual de " + o_bien(e.obj, "este producto") + " es " + ev::_fmt_money(actual) +
            " por unidad. La referencia del motor es " + ev::_fmt_money(peer) + " por unidad, construida con " +
            fuente_txt +
            (n_peer ? " (" + core::plataforma::cantidad(n_peer, "cliente comparable", "clientes comparables") + ")"
                    : "") +
            ". El precio observado está " + f1(gap) + "% por debajo de esa referencia.";
        std::vector<std::string> parts{"Precio observado: " + ev::_fmt_money(actual),
                                       "Referencia peer: " + ev::_fmt_money(peer), "Brecha: " + f1(gap) + "%"};
        parts.push_back(ev::_finite(propio) ? "Historial propio anterior: " + ev::_fmt_money(propio)
                                            : "Historial propio: todavía insuficiente");
        if (!fuente.empty()) {
            std::string f;
            // Puts spaces round each plus sign for reading: "A+B" becomes "A + B".
            for (char ch : fuente) f += ch == '+' ? std::string(" + ") : std::string(1, ch);
            parts.push_back("Fuente: " + f);
        }
        e.comparacion = pf::unir(parts, " · ") + ".";
        e.historia = o_bien(texto(e.opp["cliente"]), "El cliente") + " compró " +
                     o_bien(e.obj, "el producto señalado") + " a " + ev::_fmt_money(actual) +
                     " por unidad, mientras la referencia de " + (n_peer ? std::to_string(n_peer) : "otros") +
                     " clientes comparables es " + ev::_fmt_money(peer) + ". La diferencia es de " + f1(gap) +
                     "% hacia abajo. ";
        if (e.ar.margen_pct)
            e.historia += "La operación conserva un margen agregado reciente de " + f1(*e.ar.margen_pct) +
                          "%, por lo que la señal no afirma por sí sola que exista una pérdida. ";
        e.historia +=
            "Lo que DORVA pide revisar es si ese precio menor corresponde a una condición comercial "
            "autorizada o a una erosión no intencional.";
        // Assigned only when there is a subtype, so a reading set earlier is not replaced by an
        // empty text.
        if (!subtipo.empty()) e.clasificacion_lectura = subtipo;
    } else {
        // With no peer reference, the client's own unit price in both periods is the next best
        // comparison, and the text says that the reference could not be recovered.
        if (no_cero(e.ap.pu) && no_cero(e.ar.pu)) {
            const double ch = 100.0 * (*e.ar.pu / *e.ap.pu - 1.0);
            e.resumen = "El precio unitario de " + o_bien(e.obj, "este alcance") + " pasó de " +
                        ev::_fmt_money(Valor{*e.ap.pu}) + " a " + ev::_fmt_money(Valor{*e.ar.pu}) + " (" +
                        f1_signo(ch) + "%).";
            e.comparacion = "No fue posible recuperar la referencia peer original; se muestra el historial propio de " +
                            pf::texto_dmy(e.prev_start) + "–" + pf::texto_dmy(e.prev_end) + " frente a " +
                            pf::texto_dmy(e.recent_start) + "–" + pf::texto_dmy(e.cutoff) + ".";
        } else {
            e.resumen = "DORVA conserva una señal de brecha de precio en " + o_bien(e.obj, "este alcance") +
                        ", pero no pudo reconstruir de forma segura la referencia que la originó.";
            e.comparacion =
                "Sin una referencia defendible, esta oportunidad debe tratarse como evidencia incompleta y "
                "no como un precio incorrecto confirmado.";
            // Raised only when the peer reference and the client's own price history both fail. A
            // case that can still show its own history keeps the flag as it was.
            e.alerta_sin_evidencia = true;
        }
        // Shared by both fallback cases: a comparison with the client's own history does not
        // confirm a gap against peers either.
        e.historia =
            "La señal de precio necesita una referencia comprobable. Si no puede reconstruirse, DORVA no debe "
            "presentar la diferencia como un problema confirmado.";
    }
    // Runs after either branch, since the unit cost of the two periods does not depend on the peer
    // reference.
    causa_costo_unitario(e);
    e.por_que_importa = ev::_importance_text(e.ctx, e.signal,
                                             "Una brecha de precio puede ser una condición autorizada o una erosión "
                                             "real; la diferencia está en el contexto comercial");
}

}  // namespace core::servicios::evidencia_oportunidad_v18::detalle

// Narratives of the evidence document: loss-making sales and billing drops,
// with the sort keys their tables use.
#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

#include "core/plataforma/formato.hpp"
#include "core/plataforma/texto.hpp"
#include "core/servicios/evidencia/evidencia_oportunidad.hpp"
#include "core/servicios/reglas/vocabulario_casos.hpp"

namespace core::servicios::evidencia_oportunidad_v18::detalle {

namespace pf = core::plataforma;
namespace rr = core::servicios::reglas_resolucion_oportunidades_v18;

// ---- Sort keys ------------------------------------------------------------------------

double _loss_order_key(const ev::FilaVentaElegible& f) { return f.margen; }

// A missing margin takes 999, far above ordinary percentages, so an ascending sort leaves those
// rows at the end instead of showing them as the worst.
double _pct_order_key(const ev::FilaVentaElegible& f) { return f.margen_pct.value_or(999.0); }

// A value that is not an integer, null included, gives -1, which ranks below a real count of zero
// days.
std::int64_t _days_order_key(const Registro& fila) {
    const Valor& v = fila["Días sin compra"];
    if (const auto* e = std::get_if<std::int64_t>(&v)) return *e;
    return -1;
}

// Recovers the number from the text of the detail cell: "45.3%" gives 45.3 and "N/D" gives 0. The
// key therefore has the same rounding as the table the reader sees.
double _drop_share_key(const Registro& fila) {
    const std::string s = texto(fila["% de la caída"]);
    if (s == "N/D") return 0.0;
    std::string sin;
    for (char ch : s)
        if (ch != '%') sin += ch;
    const auto r = pf::real_desde_valor(Valor{sin});
    // Text that is neither N/D nor a number stops the narrative with an error instead of being
    // ranked as zero. The cells built in narrativa_caida_facturacion hold one of the two accepted
    // forms.
    if (!r) throw pf::ErrorValor("Participación de caída no legible: " + s);
    return *r;
}

// A date that cannot be read becomes the earliest possible one, so the line goes last when the
// newest come first.
Fecha _line_date_key(const ev::FilaVentaElegible& f) {
    return ev::_date(f.fecha).value_or(Fecha(std::numeric_limits<std::int32_t>::min()));
}

namespace {

std::string fecha_de(const Valor& v) { return ev::_fmt_date(ev::_date(v)); }

}  // namespace

// ---- Loss-making sales --------------------------------------------------------------------

void narrativa_margen_negativo(Entradas& e) {
    // Loss lines of the recent period. A margin of exactly -0.005 is left out as rounding residue,
    // while -0.01 is in. This list decides between the two narratives: a demonstrated loss, or an
    // old alert that current data no longer confirm.
    ev::Lineas neg;
    for (const auto& f : e.recent)
        if (_loss_order_key(f) < -0.005 - 1e-9) neg.push_back(f);  // half a cent, with the ratio tolerance
    ev::Lineas orden = neg;
    // Ascending margin puts the largest loss first, and the cut to fifteen comes after it. The cut
    // affects just the table: the count and totals in the text use the whole of neg.
    std::stable_sort(orden.begin(), orden.end(),
                     [](const auto& a, const auto& b) { return _loss_order_key(a) < _loss_order_key(b); });
    if (orden.size() > 15) orden.resize(15);
    e.principal = orden;
    e.titulo_lectura = neg.empty() ? "LA EVIDENCIA VIGENTE NO CONFIRMA LA ALERTA" : "DÓNDE SE ESTÁ PERDIENDO DINERO";
    const std::string cliente = texto(e.opp["cliente"]);

    if (!neg.empty()) {
        const ev::AgregadoVentas a = ev::_agg(neg);
        // The aggregate margin is negative here, and the text needs a positive amount: -120
        // becomes 120. The cap at zero keeps a positive aggregate from being quoted as a loss.
        const double perdida = std::fabs(std::min(a.margen, 0.0));
        // Points into neg, so neg must not grow or be reordered while worst is in use; the table
        // sorts its own copy. The strict comparison keeps the first of several equal losses.
        const ev::FilaVentaElegible* worst = &neg.front();
        for (const auto& f : neg)
            if (_loss_order_key(f) < _loss_order_key(*worst)) worst = &f;
        // Unit loss as the distance between price and cost: a price of 80 and a cost of 95 give
        // 15. The worst line is chosen by its total margin, so another line may lose more per
        // unit.
        const std::string por_unidad =
            ev::_fmt_money(Valor{std::fabs(ev::_num(worst->precio_u ? Valor{*worst->precio_u} : Valor{}) -
                                           ev::_num(worst->costo_u ? Valor{*worst->costo_u} : Valor{}))});
        // Turns an unknown unit price or cost into a null value, so the money formatter gets a
        // null and not an invented zero.
        const auto opc = [](const std::optional<double>& v) { return v ? Valor{*v} : Valor{}; };
        e.resumen = "Se localizaron " + std::to_string(neg.size()) + (neg.size() == 1 ? " operación" : " operaciones") +
                    " con margen negativo en " + o_bien(e.obj, "el alcance señalado") +
                    " dentro del periodo reciente. En conjunto venden " + ev::_fmt_money(Valor{a.venta}) +
                    ", cuestan " + ev::_fmt_money(Valor{a.costo}) + " y dejan una pérdida observada de " +
                    ev::_fmt_money(Valor{perdida}) + ".";
        e.comparacion = "La operación más desfavorable es " + o_bien(texto(worst->documento), "sin folio") + " del " +
                        fecha_de(worst->fecha) + ": precio por unidad " + ev::_fmt_money(opc(worst->precio_u)) +
                        ", costo por unidad " + ev::_fmt_money(opc(worst->costo_u)) + " y pérdida por unidad " +
                        por_unidad + ".";
        e.causa =
            "La pérdida se demuestra porque el costo registrado supera el importe vendido en las operaciones "
            "señaladas.";
        const std::string imp = ev::_client_importance_phrase(e.ctx);
        e.historia = o_bien(cliente, "El cliente") + " tiene una pérdida real en " +
                     o_bien(e.obj, "el producto señalado") + ": en el periodo reciente vendió " +
                     ev::_fmt_money_short(Valor{a.venta}) + " con un costo de " + ev::_fmt_money_short(Valor{a.costo}) +
                     ", dejando " + ev::_fmt_money_short(Valor{perdida}) +
                     " de pérdida. La operación más desfavorable pierde " + por_unidad + " por unidad.";
        if (!imp.empty())
            e.historia += " " + imp +
                          ". Antes de tratarlo como error, conviene confirmar si existe una condición comercial "
                          "autorizada que explique el resultado.";
        e.por_que_importa = ev::_importance_text(
            e.ctx, e.signal, "La pérdida observada en estas operaciones es " + ev::_fmt_money(Valor{perdida}));
        // Leaves before the alert below is set; the rest of the function applies only when no
        // recent line passed the loss limit.
        return;
    }

    // With no loss in the recent period the case is kept as history, and this flag marks the
    // explanation as lacking current evidence.
    e.alerta_sin_evidencia = true;
    // A closed case is named by the state it was closed with.
    const bool hecho = vocabulario_casos::estado_hecho(e.opp["estado"]);
    // The done state is excluded first, so at most one of the two flags is true and the closing
    // sentence can choose its word from hecho alone.
    const bool perdido = !hecho && vocabulario_casos::estado_de_cierre(e.opp["estado"]);
    e.resumen =
        "Esta oportunidad pertenece al histórico, pero el periodo que originó la lectura actual no contiene una "
        "operación elegible con costo mayor que venta. La pérdida antigua puede conservarse para auditoría, "
        "pero no debe interpretarse como un problema vigente.";
    // The sample is capped by what exists: with three recent operations the text says "0 de las
    // últimas 3". The zero can be written as a literal because neg is empty at this point; with no
    // operations at all another sentence is used.
    const std::size_t ultimas = std::min<std::size_t>(5, e.recent.size());
    e.comparacion = ultimas ? "0 de las últimas " + std::to_string(ultimas) +
                                  " operaciones del periodo reciente tienen margen negativo."
                            : "No hay operaciones negativas elegibles en el periodo reciente de esta oportunidad.";
    e.nota =
        "El score histórico se conserva para auditoría; una alerta operativa de MARGEN NEGATIVO requiere pérdida "
        "dentro del periodo vigente.";
    e.historia = o_bien(cliente, "Este cliente") +
                 " conserva una oportunidad histórica de margen negativo, pero la evidencia del periodo vigente ya no "
                 "confirma una pérdida. ";
    if (hecho || perdido)
        e.historia += std::string("El caso además está cerrado como ") + (hecho ? "HECHO" : "PERDIDO") +
                      ", por lo que debe leerse solo como antecedente.";
    else e.historia += "No debe priorizarse como alerta activa mientras no exista una nueva operación negativa.";
}

// ---- Billing drop ------------------------------------------------------------------------

void narrativa_caida_facturacion(Entradas& e) {
    // Totals over every line of each period, not only the loaded ones.
    const ev::Lineas recent_all = e.lineas_periodo(e.recent_start, e.cutoff, false);
    // Loaded with the same flag as the recent lines, so that both totals are taken on equal terms
    // and their difference means something.
    const ev::Lineas prev_all = e.lineas_periodo(e.prev_start, e.prev_end, false);
    const double reciente = ev::_agg(recent_all).venta;
    const double anterior = ev::_agg(prev_all).venta;
    // A rise is held at zero: 1000 to 700 is a drop of 300, while 700 to 1000 is a drop of 0.
    // Later shares and sentences test this value to know whether there is a fall to explain.
    const double drop = std::max(anterior - reciente, 0.0);
    e.hist = primeras(e.allrows, 120);

    e.titulo_lectura = "CÓMO CAMBIÓ LA FACTURACIÓN";
    // Covers a previous total above zero with no fall. It must come before the next branch, which
    // tests only the previous total and would describe a rise as "0 menos".
    if (anterior > 0.0 && !(drop > 0.0)) {
        // Billing that rose or held between the two periods is no drop to quantify.
        e.resumen = "La facturación del cliente pasó de " + ev::_fmt_money(Valor{anterior}) +
                    " en el periodo anterior a " + ev::_fmt_money(Valor{reciente}) + " en el reciente. " +
                    (reciente > anterior ? "Son " + ev::_fmt_money(Valor{reciente - anterior}) +
                                               " más: en estos periodos no hay caída de facturación."
                                         : std::string("En estos periodos no hay caída de facturación."));
    } else if (anterior > 0.0) {
        e.resumen = "La facturación del cliente pasó de " + ev::_fmt_money(Valor{anterior}) +
                    " en el periodo anterior a " + ev::_fmt_money(Valor{reciente}) + " en el reciente. Son " +
                    ev::_fmt_money(Valor{drop}) + " menos";
        // Dividing is possible because this branch requires a previous total above zero. From 1000
        // to 700 the change is -30, printed without its sign as "una caída de 30.0%".
        if (const double change = (reciente / anterior - 1.0) * 100.0; change < 0.0)
            e.resumen += ", una caída de " + f1(std::fabs(change)) + "%";
        e.resumen += ".";
    } else {
        e.resumen =
            "No existe una base anterior suficiente para cuantificar la caída de facturación de forma comparable.";
    }
    e.titulo_comparacion = "PERIODOS Y PRODUCTOS QUE EXPLICAN LA CAÍDA";
    e.comparacion = texto_periodos(e);

    // A missing list is treated as empty: the detail table then has no rows, and the purchases
    // below are not filtered by product.
    const std::vector<Registro> bajas = e.intel.bajas.value_or(std::vector<Registro>{});
    std::vector<Registro> detail;
    for (const Registro& b : bajas) {
        // The drop of one product, held at zero, so products that grew or stayed level are skipped
        // by the next line.
        const double d = std::max(ev::_num(b["venta_anterior"]) - ev::_num(b["venta_actual"]), 0.0);
        if (!(d > 0.0)) continue;
        // Cells are stored as finished text. The share divides by the client's net drop, so it can
        // pass 100%: a product that lost 400 while others gained 100 shows 133.3% of a net drop of
        // 300. With no net drop it is N/D.
        detail.push_back(Registro{
            {"Producto", Valor{o_bien(texto(b["producto"]), "Producto")}},
            {"Antes", Valor{ev::_fmt_money(b["venta_anterior"])}},
            {"Reciente", Valor{ev::_fmt_money(b["venta_actual"])}},
            {"Caída", Valor{ev::_fmt_money(Valor{d})}},
            {"% de la caída", Valor{drop != 0.0 ? f1(100.0 * d / drop) + "%" : std::string("N/D")}},
        });
    }
    // Largest share first, compared as rounded in the cell. Products with equal shares keep the
    // order of bajas, and so does the whole list when each share is N/D, since those all rank as
    // zero.
    std::stable_sort(detail.begin(), detail.end(),
                     [](const Registro& a, const Registro& b) { return _drop_share_key(a) > _drop_share_key(b); });
    e.detalle_titulo = "PRODUCTOS QUE MÁS EXPLICAN LA CAÍDA";
    e.detalle_columnas = {"Producto", "Antes", "Reciente", "Caída", "% de la caída"};
    // Takes ten rows or as many as there are; without the limit the end iterator would run past a
    // shorter list.
    e.detalle_filas.assign(detail.begin(),
                           detail.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(10, detail.size())));

    // Identifiers of the first five entries of bajas, in the order received and not in the order
    // of the sorted detail. Entries without an identifier are skipped, so the set can end up
    // smaller than five or empty.
    std::set<std::string> ids;
    for (std::size_t i = 0; i < bajas.size() && i < 5; ++i)
        if (!rr::id_vacio(bajas[i]["producto_id_orbel"])) ids.insert(rr::como_texto(bajas[i]["producto_id_orbel"]));
    ev::Lineas source;
    // Gathers the lines of both periods that belong to the chosen products. With no identifiers
    // the filter is off and every line passes, which keeps the evidence table from being emptied
    // for lack of product data.
    for (const ev::Lineas* l : {&prev_all, &recent_all})
        for (const auto& f : *l)
            if (ids.empty() ||
                (!rr::id_vacio(f.producto_id_orbel) && ids.contains(rr::como_texto(f.producto_id_orbel))))
                source.push_back(f);
    // Newest first, with undated lines at the end. The two periods were joined one after the
    // other, so the choice of representative purchases needs this common order.
    std::stable_sort(source.begin(), source.end(),
                     [](const auto& a, const auto& b) { return _line_date_key(a) > _line_date_key(b); });
    e.principal = ev::_representative_purchases(source, 8);

    // After the sort, the front row is the product with the largest share, and its cells are
    // already formatted for direct use in the sentence.
    if (!detail.empty()) {
        const Registro& top = detail.front();
        e.nota = "La mayor contribución visible proviene de " + texto(top["Producto"]) + ": " + texto(top["Antes"]) +
                 " antes y " + texto(top["Reciente"]) + " recientemente; explica " + texto(top["% de la caída"]) +
                 " de la disminución calculada.";
    }
    e.por_que_importa = ev::_importance_text(
        e.ctx, e.signal,
        "La disminución reciente equivale a " + ev::_fmt_money(Valor{drop}) + " frente al periodo comparable");

    // The largest share and the sum of the rows shown, ten at most. Both are in percent and stay
    // at zero when there are no details, and they decide which closing sentence is written.
    double top1 = 0.0, top10 = 0.0;
    if (!detail.empty()) {
        top1 = _drop_share_key(detail.front());
        for (const Registro& f : e.detalle_filas) top10 += _drop_share_key(f);
    }
    const std::string imp = ev::_client_importance_phrase(e.ctx);
    // Three situations come out of these flags: a measured fall, a comparable base with no fall,
    // and no previous base, where both are false.
    const bool cayo = anterior > 0.0 && drop > 0.0;
    const bool sin_caida = anterior > 0.0 && !cayo;
    // The importance phrase wins when there is one. Without it, a case with no fall opens with
    // nothing, because the general sentence would claim a drop that the two periods do not show.
    e.historia = !imp.empty() ? imp + ". "
                 : sin_caida  ? std::string()
                              : o_bien(texto(e.opp["cliente"]), "El cliente") + " muestra una caída relevante. ";
    // Quotes what remains and not what was lost: 700 of 1000 reads as 70.0% of the earlier level.
    // The wording says "hoy" only when the cut-off is current; otherwise it names the cut-off
    // date.
    if (cayo)
        e.historia += "En dos periodos comparables, su facturación cayó de " + ev::_fmt_money_short(Valor{anterior}) +
                      " a " + ev::_fmt_money_short(Valor{reciente}) +
                      (e.corte_vigente ? std::string(": hoy está comprando alrededor del ")
                                       : ": al corte del " + pf::texto_dmy(e.cutoff) + " compraba alrededor del ") +
                      f1(100.0 * reciente / anterior) + "% del nivel anterior. ";
    else if (anterior > 0.0)
        e.historia += "En dos periodos comparables, su facturación " +
                      std::string(reciente > anterior ? "subió" : "se mantuvo") + " de " +
                      ev::_fmt_money_short(Valor{anterior}) + " a " + ev::_fmt_money_short(Valor{reciente}) +
                      ": la caída que originó el caso no se observa en estos periodos. ";
    if (!detail.empty()) {
        const std::string p = texto(detail.front()["Producto"]);
        const std::string s = texto(detail.front()["% de la caída"]);
        // Tested before the sum because the sum includes it: a first share of 72 also makes the
        // total pass 70. A first share of 40 in a total of 85 reads as several lines, and 20 in a
        // total of 50 reaches the last sentence, where the fall is widely scattered.
        if (top1 >= 70.0)
            e.historia += "La caída está muy concentrada: " + p + " explica por sí solo " + s +
                          " de la disminución. Esto apunta primero a revisar qué ocurrió con ese producto.";
        else if (top10 >= 70.0)
            e.historia += "La caída se reparte entre varias líneas: " + p + " es la principal con " + s +
                          ", y los productos principales explican cerca de " + f1(top10) +
                          "% de la disminución. Esto sugiere una contracción amplia de la cuenta, no únicamente la "
                          "pérdida de un SKU.";
        else
            e.historia += p + " explica " + s +
                          " de la disminución, pero el resto está distribuido entre muchas líneas. Esto sugiere una "
                          "contracción amplia del negocio del cliente.";
    }
}

}  // namespace core::servicios::evidencia_oportunidad_v18::detalle

// Product comparison reading of an opportunity: which of the client's products
// fell or rose between the two 90-day windows ending at the cut. Descriptive
// only: nothing is recomputed or summed as lost money.
#include <cmath>
#include <string>

#include "core/plataforma/formato.hpp"
#include "core/servicios/agenda/agenda_seguimiento_explicable.hpp"

namespace core::servicios::agenda_seguimiento_explicable {

namespace pf = core::plataforma;

namespace {

// Caps the rows of each group table. The closing note in grupo spells the 12 out inside its
// sentence, so the two have to change together. A group of 12 products prints no note; one of 13
// prints 12 rows and "Se muestran 12 de 13".
constexpr std::size_t FILAS_MAXIMAS = 12;

using equipo_capas::FilaSku;

// These two overloads wrap plain fields as Valor, the type that html and importe are given
// throughout this code.
Valor v(const std::string& s) { return Valor{s}; }
Valor v(double d) { return Valor{d}; }

// The code stands in for a product without a name. html is applied here, so the result goes into
// the markup as it is and must not go through html a second time.
std::string nombre_producto(const FilaSku& p) { return !p.producto.empty() ? html(v(p.producto)) : html(v(p.sku)); }

// Takes the first n rows in the order they arrive and sorts nothing, so which products get named
// depends on the order of the list received. With n = 3 and five rows it gives "A, B, C"; an empty
// list gives an empty string.
std::string nombres(const std::vector<FilaSku>& filas, std::size_t n) {
    std::string r;
    for (std::size_t i = 0; i < filas.size() && i < n; ++i) r += (i ? ", " : "") + nombre_producto(filas[i]);
    return r;
}

std::string rango(const std::pair<Fecha, Fecha>& r) {
    return fecha_legible(r.first) + " al " + fecha_legible(r.second);
}

// Appends one complete section to s. The two titles go in as raw markup because productos_html
// builds them with line breaks and small tags; name and color are raw too, so all four must come
// from the code's own text and not from stored data.
void grupo(std::string& s, const char* nombre, const char* color, const std::vector<FilaSku>& filas,
           const std::string& titulo_anterior, const std::string& titulo_reciente) {
    // The std::string wrapper is needed: the literal and color are both character pointers, which
    // cannot be added to each other.
    s += std::string("\n<h3 style=\"color:") + color + "\">" + nombre + "</h3>";
    // The heading is already written at this point, so an empty group still shows up with a
    // sentence under it instead of a table without rows.
    if (filas.empty()) {
        s += "\n<p>No se detectaron productos de este grupo en los periodos comparados.</p>";
        return;
    }
    s += "\n<table width=\"100%\" cellspacing=\"0\" cellpadding=\"5\" border=\"0\"><tr bgcolor=\"#E9E6DE\"><th "
         "align=\"left\">Producto / código</th><th>" +
         titulo_anterior + "</th><th>" + titulo_reciente +
         "</th><th>Cambio en ventas</th><th>Unidades antes → después</th></tr>";
    // Prints the rows in the order received up to the cap. The change column is the stored
    // variacion_pesos, not a subtraction of the two sales columns beside it.
    for (std::size_t i = 0; i < filas.size() && i < FILAS_MAXIMAS; ++i) {
        const auto& f = filas[i];
        s += "\n<tr><td>" + html(v(f.producto)) + "<br/><small>" + html(v(f.sku)) +
             "</small></td><td align=\"right\">" + html(v(importe(v(f.venta_anterior)))) + "</td><td align=\"right\">" +
             html(v(importe(v(f.venta_actual)))) + "</td><td align=\"right\">" +
             html(v(importe(v(f.variacion_pesos)))) + "</td><td align=\"right\">" + html(v(f.unidades_anteriores)) +
             " → " + html(v(f.unidades_actuales)) + "</td></tr>";
    }
    s += "\n</table>";
    // Tells the reader the total only when rows were left out.
    if (filas.size() > FILAS_MAXIMAS)
        s += "\n<p>Se muestran 12 de " + std::to_string(filas.size()) + " productos de esta categoría.</p>";
}

}  // namespace

// Returns markup with bold labels, so callers insert it without html. A cut that
// periodos_comparacion cannot turn into two periods gives a general sentence with no dates, which
// keeps the surrounding text readable.
std::string calendario_producto(const Valor& corte) {
    const auto p = periodos_comparacion(corte);
    if (!p) return "Dos periodos consecutivos de 90 días anteriores o iguales al último corte comercial.";
    return "<b>Periodo anterior:</b> " + rango(p->anterior) + " (90 días) · <b>Periodo reciente:</b> " +
           rango(p->reciente) + " (90 días).";
}

// Separates an opportunity tied to one product from one that came out of the client's purchases as
// a whole. In the second case the text warns that the listed products are context and not a
// forecast for each article.
std::string texto_productos_cliente(const Registro& op) {
    if (!cuenta(op["producto_asociado_v3"]))
        return "Orbel identificó esta oportunidad al analizar las compras del cliente en conjunto. Los productos que "
               "aparecen abajo ayudan a ver qué compró más, qué compró menos y qué dejó de comprar. No significa que "
               "Orbel haya previsto una venta de cada artículo.";
    return "Orbel vinculó esta oportunidad con un producto concreto: " + html(op["producto_asociado_v3"]) +
           ". Revise su comportamiento y confirme la necesidad con el cliente.";
}

// Builds a short paragraph in a fixed order: direction of the total, largest falls, rises, closing
// advice. A null diagnosis gives a single sentence instead. The product names inside have already
// been through html, so the whole text is inserted as it is.
std::string lectura_productos(const DiagnosticoProductos* d) {
    if (d == nullptr) return "Todavía no hay una comparación por producto disponible para esta oportunidad.";
    std::vector<std::string> frases;
    const double dif = d->venta_actual - d->venta_anterior;
    // Differences of up to half a cent count as equal, so rounding residue is not told as a rise
    // or a fall. Sales going from 1000 to 750 give dif = -250 and read "bajaron" with the amount
    // 250, the sign being carried by the verb. When the totals are equal, two totals near zero
    // read as no purchases at all.
    if (dif < -0.005)
        frases.push_back("Las compras del cliente bajaron " + importe(Valor{std::fabs(dif)}) +
                         " entre ambos periodos.");
    else if (dif > 0.005)
        frases.push_back("Las compras del cliente subieron " + importe(Valor{dif}) + " entre ambos periodos.");
    else if (std::fabs(d->venta_actual) < 0.005 && std::fabs(d->venta_anterior) < 0.005)
        frases.emplace_back("El cliente no registró compras en ninguno de los dos periodos.");
    else frases.emplace_back("Las compras totales del cliente se mantuvieron prácticamente iguales.");
    if (!d->bajas.empty()) frases.push_back("Los principales descensos están en: " + nombres(d->bajas, 3) + ".");
    if (!d->alzas.empty()) frases.push_back("También crecieron: " + nombres(d->alzas, 2) + ".");
    // Needs both lists empty; with only one of them filled, that one has already contributed its
    // sentence above.
    if (d->bajas.empty() && d->alzas.empty())
        frases.emplace_back("No hay diferencias por producto registradas en estos dos periodos.");
    frases.emplace_back("Confirme con el cliente los motivos antes de proponer una reposición.");
    // The separator depends on r being empty, so there is no space before the first sentence or
    // after the last.
    std::string r;
    for (const auto& f : frases) r += (r.empty() ? "" : " ") + f;
    return r;
}

// Joins the full product section: periods, quick reading, totals, the two group tables and the
// notes on how to read them. Without a diagnosis it returns one sentence and none of the headings.
std::string productos_html(const Registro& op, const DiagnosticoProductos* d, const Valor& corte) {
    if (d == nullptr) return "<p>No hay diagnóstico comparable por producto en el corte consultado.</p>";
    // The cut passed in wins over the one stored with the opportunity. The chosen value feeds both
    // the column titles and the calendar sentence, so the two show the same periods.
    const Valor usado = cuenta(corte) ? corte : op["fecha_corte_explicacion_v3"];
    const auto p = periodos_comparacion(usado);
    // Titles carry the date range only if the periods could be worked out; otherwise they fall
    // back to general wording, in step with calendario_producto.
    const std::string anterior =
        p ? "Anterior<br/><small>" + rango(p->anterior) + "</small>" : "Periodo anterior (90 días)";
    const std::string reciente =
        p ? "Reciente<br/><small>" + rango(p->reciente) + "</small>" : "Periodo reciente (90 días)";
    std::string s = "<h2>Qué productos cambiaron sus ventas</h2>";
    s += "\n<p>" + calendario_producto(usado) + "</p>";
    s += "\n<p><b>Lectura rápida:</b> " + lectura_productos(d) + "</p>";
    // The difference printed here is the stored variacion_neta, while lectura_productos subtracts
    // the two totals itself to choose its sentence.
    s += "\n<p><b>Ventas del cliente:</b> Antes " + html(v(importe(v(d->venta_anterior)))) + " · Después " +
         html(v(importe(v(d->venta_actual)))) + " · Diferencia " + html(v(importe(v(d->variacion_neta)))) + ".</p>";
    s += "\n<p style=\"color:#66717A\">Las caídas de algunos artículos pueden quedar parcialmente compensadas por "
         "aumentos en otros. No deben sumarse como dinero perdido.</p>";
    grupo(s, "PRODUCTOS QUE BAJARON", "#B54734", d->bajas, anterior, reciente);
    grupo(s, "PRODUCTOS QUE AUMENTARON", "#25775F", d->alzas, anterior, reciente);
    s += "\n<h3>Cómo interpretar los productos</h3><p>" + texto_productos_cliente(op) + "</p>";
    s +=
        "\n<p style=\"color:#66717A\">Las diferencias corresponden a las ventas registradas hasta el corte. No sabemos "
        "aún por qué cambiaron ni garantizan próximas compras.</p>";
    return s;
}

}  // namespace core::servicios::agenda_seguimiento_explicable

/*
 * Shows the monthly sales forecast, its products and the clients' repurchase cycles, and lets the
 * user confirm a month and ask for a calculation. Requests go out through the controller; a
 * "state" answer reaches `on_result()` and then `show_state()`, which copies it and refills
 * everything, while a finished "issue" or "confirm" asks for the state again. Table rows are
 * matched by index to `_visible_products` and `_shown_signals`, so each list must change together
 * with its table. The functions before the class turn record values into Spanish text and HTML and
 * touch no widget of the screen.
 */
#include "ui/pronostico/pronostico.hpp"

#include <QComboBox>
#include <QDateTime>
#include <QHBoxLayout>
#include <QFontMetrics>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMessageBox>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTextEdit>
#include <QTimeZone>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <exception>

#include <fmt/format.h>

#include "core/plataforma/cantidades.hpp"
#include "core/plataforma/errores.hpp"
#include "core/plataforma/formato.hpp"
#include "core/plataforma/texto.hpp"
#include "ui/kit/avisos.hpp"
#include "ui/kit/estilo.hpp"
#include "ui/kit/dialogos.hpp"
#include "ui/kit/modelo_tabla.hpp"
#include "ui/kit/titulos_tabla.hpp"
#include "ui/kit/texto_qt.hpp"
#include "ui/pronostico/paleta.hpp"

namespace ui::pronostico {

namespace fmto = core::plataforma;
using core::forecast::shift_month;

namespace {

using ui::kit::q;

// Indexed by month minus one. Every name starts with a plain lower-case ASCII letter, which
// `mes_legible()` relies on to capitalise it.
const char* const MESES[] = {"enero", "febrero", "marzo",      "abril",   "mayo",      "junio",
                             "julio", "agosto",  "septiembre", "octubre", "noviembre", "diciembre"};
const char* const MESES_CORTOS[] = {"ENE", "FEB", "MAR", "ABR", "MAY", "JUN", "JUL", "AGO", "SEP", "OCT", "NOV", "DIC"};

// Null and empty text count as absent; a numeric zero does not.
bool vacio(const Valor& v) {
    return fmto::es_nulo(v) || (std::holds_alternative<std::string>(v) && std::get<std::string>(v).empty());
}

// Year and month of a key "YYYY-MM" (blanks around each part allowed).
std::optional<std::pair<std::int64_t, int>> leer_mes(const std::string& mes) {
    const auto guion = mes.find('-');
    // Exactly one hyphen is accepted: "2024-05" splits into 2024 and 5, while a full date such as
    // "2024-05-01" has two and gives none.
    if (guion == std::string::npos || mes.find('-', guion + 1) != std::string::npos) return std::nullopt;
    const auto anio = fmto::entero_desde_texto(std::string_view(mes).substr(0, guion));
    const auto m = fmto::entero_desde_texto(std::string_view(mes).substr(guion + 1));
    // Callers index the month name tables with the result minus one, so a month outside 1 to 12
    // must stop here.
    if (!anio || !m || *m < 1 || *m > 12) return std::nullopt;
    return std::make_pair(*anio, static_cast<int>(*m));
}

// Empty text is refused, and only ASCII digits pass, which is what `numero()` needs.
bool digitos(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Expects text already checked by `digitos()`. It has no overflow check: callers pass four digits
// at most.
int numero(std::string_view s) {
    int n = 0;
    for (char c : s) n = n * 10 + (c - '0');
    return n;
}

// The first `n` characters (code points) of a UTF-8 text.
std::string prefijo(const std::string& s, std::size_t n) {
    // Cutting by bytes could split an accented letter in two and leave invalid UTF-8.
    const auto cod = fmto::a_codigos(s);
    if (cod.size() <= n) return s;
    return fmto::desde_codigos(std::u32string_view(cod).substr(0, n));
}

std::string quitar_negritas(std::string s) {
    for (const char* marca : {"<b>", "</b>"}) {
        // The search resumes at the place of the erased tag, since the text after it has moved
        // there: "<b>a</b>" becomes "a".
        for (auto p = s.find(marca); p != std::string::npos; p = s.find(marca, p))
            s.erase(p, std::string(marca).size());
    }
    return s;
}

// Stops the update when a record lacks a number the text needs, instead of showing a zero. The
// exception rises to `on_result()` or to the guarded slots, which write it in the status line.
double requerido(const std::optional<double>& v, const char* campo) {
    if (!v) throw fmto::ErrorValor(std::string("El registro no tiene un valor numérico en '") + campo + "'.");
    return *v;
}

std::string entero_par(double v) { return fmto::fijo(fmto::redondear_entero(v), 0); }

// Header texts stay empty-safe: a failing step leaves widgets untouched.
void fijar_encabezados(QTableView* t, const QStringList& h) { ui::kit::modelo_de(t)->fijar_titulos(h); }

}  // namespace

// Built once, before any screen exists. The names after `#` are object names given by `label()`,
// `tile()` and the constructor, so renaming one there silently loses its style here. The leading
// dot in `.QTableView` limits that rule to the exact class and leaves subclasses out.
const std::string ESTILO = [] {
    namespace c = paleta::pantalla;
    // Turns the first literal into a `std::string`, so that the chain of `+` joins text; two plain
    // literals cannot be added.
    const auto s = [](const char* t) { return std::string(t); };
    return s("\n"
             "QWidget#forecastRoot {background:") +
           c::PAPER + ";color:" + c::INK + ";font-family:'Segoe UI', " + ui::FAMILIA_FUENTE + ";}\n" +
           "QLabel#micro {font-size:10px;font-weight:700;color:" + c::MICRO + ";letter-spacing:1px;}\n" +
           "QLabel#h1 {font-size:25px;font-weight:800;color:" + c::INK + ";}\n" +
           "QLabel#desc {font-size:12px;color:" + c::DESC + ";}\n" +
           "QLabel#retirada {font-size:12px;font-weight:700;color:" + c::RETIRADA + ";}\n" +
           "QLabel#number {font-size:24px;font-weight:750;color:" + c::NUMBER + ";}\n" +
           "QFrame#tile {background:" + c::TILE + ";border:1px solid " + c::TILE_BORDER + ";border-radius:11px;}\n" +
           "QFrame#hint {background:" + c::HINT + ";border:1px solid " + c::HINT_BORDER + ";border-radius:8px;}\n" +
           "QPushButton {background:" + c::BUTTON + ";color:" + c::BUTTON_TEXT +
           ";border:0;border-radius:7px;padding:9px 13px;font-weight:700;}\n" +
           "QPushButton:hover {background:" + c::BUTTON_HOVER + ";}\n" +
           "QPushButton:disabled {background:" + c::BUTTON_DISABLED + ";}\n" +
           "QComboBox {padding:7px;border:1px solid " + c::COMBO_BORDER + ";border-radius:6px;background:white;}\n" +
           ".QTableView {background:white;alternate-background-color:" + c::TABLE_ALTERNATE +
           ";color:" + c::TABLE_TEXT + ";border:1px solid " + c::TABLE_BORDER + ";}\n" +
           "QHeaderView::section {background:" + c::HEADER +
           ";border:0;padding:7px;font-weight:700;color:" + c::HEADER_TEXT + ";}\n" +
           "QTabWidget::pane {border:0;} QTabBar::tab {padding:12px 22px;color:" + c::TAB_TEXT +
           ";font-weight:700;}\n" + "QTabBar::tab:selected {border-bottom:3px solid " + c::TAB_SELECTED_RULE +
           ";color:" + c::TAB_SELECTED_TEXT + ";}\n" + "QTextEdit {background:" + c::NOTE + ";border:1px solid " +
           c::NOTE_BORDER + ";border-radius:7px;color:" + c::NOTE_TEXT + ";}\n";
}();

// ---- formats ---------------------------------------------------------------------------

std::string fecha_legible(const Valor& valor) {
    // Any text that does not fit the expected form is returned as it came, so an odd record stays
    // readable instead of raising an error. With an offset the moment moves to the machine's local
    // time: "2024-05-03T14:07:09Z" reads "03/05/2024 09:07" in a zone five hours behind UTC.
    // Without one, the written time is kept.
    if (vacio(valor)) return "No disponible";
    const std::string texto = fmto::texto_valor(valor);
    const std::string_view s = texto;
    // Date: YYYY-MM-DD.
    if (s.size() < 10 || !digitos(s.substr(0, 4)) || s[4] != '-' || !digitos(s.substr(5, 2)) || s[7] != '-' ||
        !digitos(s.substr(8, 2)))
        return texto;
    const QDate fecha(numero(s.substr(0, 4)), numero(s.substr(5, 2)), numero(s.substr(8, 2)));
    // Digits alone are not enough: "2024-02-30" passes the pattern above but is no calendar day.
    if (!fecha.isValid()) return texto;
    QTime hora(0, 0);
    std::optional<int> desfase;
    std::size_t i = 10;
    // A bare date skips this block and shows midnight: "2024-05-03" gives "03/05/2024 00:00".
    if (i < s.size()) {
        if (s[i] != 'T' && s[i] != ' ') return texto;
        ++i;
        // HH:MM[:SS[.f+]]
        if (s.size() < i + 5 || !digitos(s.substr(i, 2)) || s[i + 2] != ':' || !digitos(s.substr(i + 3, 2)))
            return texto;
        int h = numero(s.substr(i, 2)), m = numero(s.substr(i + 3, 2)), seg = 0;
        i += 5;
        // Seconds are optional. Their fraction is checked and skipped, because the result stops at
        // minutes; a point or comma with no digit after it makes the whole text unreadable.
        if (i < s.size() && s[i] == ':') {
            if (s.size() < i + 3 || !digitos(s.substr(i + 1, 2))) return texto;
            seg = numero(s.substr(i + 1, 2));
            i += 3;
            if (i < s.size() && (s[i] == '.' || s[i] == ',')) {
                std::size_t j = i + 1;
                while (j < s.size() && s[j] >= '0' && s[j] <= '9') ++j;
                if (j == i + 1) return texto;
                i = j;
            }
        }
        hora = QTime(h, m, seg);
        if (!hora.isValid()) return texto;
        // What remains must be exactly "Z" or a signed HH:MM that ends the text; anything trailing
        // returns the original.
        if (i < s.size()) {
            if (s[i] == 'Z' && i + 1 == s.size()) {
                desfase = 0;
            } else if ((s[i] == '+' || s[i] == '-') && s.size() == i + 6 && digitos(s.substr(i + 1, 2)) &&
                       s[i + 3] == ':' && digitos(s.substr(i + 4, 2))) {
                const int hh = numero(s.substr(i + 1, 2)), mm = numero(s.substr(i + 4, 2));
                if (hh > 23 || mm > 59) return texto;
                // The sign covers hours and minutes together: "-05:30" gives -(5 * 3600 + 30 * 60)
                // = -19800 seconds.
                desfase = (s[i] == '-' ? -1 : 1) * (hh * 3600 + mm * 60);
            } else {
                return texto;
            }
        }
    }
    QDateTime momento;
    // `desfase` tells an offset of zero from no offset: "Z" holds 0 and is converted, while an
    // empty optional leaves the time as local.
    if (desfase) {
        momento = QDateTime(fecha, hora, QTimeZone(*desfase)).toLocalTime();
    } else {
        momento = QDateTime(fecha, hora);
    }
    if (!momento.isValid()) return texto;
    const QDate d = momento.date();
    const QTime t = momento.time();
    return fmt::format("{:02d}/{:02d}/{:04d} {:02d}:{:02d}", d.day(), d.month(), d.year(), t.hour(), t.minute());
}

std::string fecha_corta(const Valor& valor) {
    // Unlike `fecha_legible()`, this reads only the day as written and applies no time zone, so a
    // time near midnight cannot move it to another date.
    if (vacio(valor)) return "No disponible";
    const std::string texto = fmto::texto_valor(valor);
    // Ten characters hold a full date and drop the time after it. With a one-digit month and day,
    // "2024-5-3T10:00" is cut to "2024-5-3T1", whose day part is not a number, so the original
    // text comes back.
    const std::string p = prefijo(texto, 10);
    const std::string_view s = p;
    if (s.size() < 8 || !digitos(s.substr(0, 4)) || s[4] != '-') return texto;
    // The search starts after the first hyphen, at position 4, to find the one that separates
    // month and day.
    const auto guion = s.find('-', 5);
    if (guion == std::string_view::npos) return texto;
    const auto mes = s.substr(5, guion - 5), dia = s.substr(guion + 1);
    // One or two digits are enough for each part: "2024-5-3" gives "03/05/2024".
    if (mes.empty() || mes.size() > 2 || !digitos(mes) || dia.empty() || dia.size() > 2 || !digitos(dia)) return texto;
    const QDate d(numero(s.substr(0, 4)), numero(mes), numero(dia));
    if (!d.isValid()) return texto;
    return fmt::format("{:02d}/{:02d}/{:04d}", d.day(), d.month(), d.year());
}

std::string mes_legible(const std::optional<std::string>& mes) {
    // No month shows a dash, and a key that cannot be read shows as it is; "2024-05" gives "Mayo
    // 2024".
    if (!mes || mes->empty()) return "—";
    const auto l = leer_mes(*mes);
    if (!l) return *mes;
    std::string nombre = MESES[l->second - 1];
    // ASCII arithmetic on the first letter, on a copy of the table's name: 'm' - 'a' + 'A' is 'M'.
    nombre[0] = static_cast<char>(nombre[0] - 'a' + 'A');
    return nombre + " " + std::to_string(l->first);
}

std::string mes_corto(const std::optional<std::string>& mes) {
    // Same fallbacks as `mes_legible()`, in the short form used by the column titles: "2024-05"
    // gives "MAY 2024".
    if (!mes || mes->empty()) return "—";
    const auto l = leer_mes(*mes);
    if (!l) return *mes;
    return std::string(MESES_CORTOS[l->second - 1]) + " " + std::to_string(l->first);
}

std::string comportamiento(const Valor& tipo) {
    if (const auto* s = std::get_if<std::string>(&tipo)) {
        if (*s == "REGULAR") return "Ventas regulares";
        if (*s == "VOLATIL") return "Ventas variables";
        if (*s == "INTERMITENTE") return "Compras esporádicas";
        if (*s == "SIN_VALIDACION") return "Historial insuficiente";
    }
    // A code outside the four known ones is still made readable: "ALTA_ROTACION" becomes "Alta
    // rotacion". The split into first letter and rest works on code points, so an accented initial
    // stays whole.
    std::string t = fmto::texto_valor(tipo);
    std::replace(t.begin(), t.end(), '_', ' ');
    const auto cod = fmto::a_codigos(t);
    if (cod.empty()) return t;
    const std::string primero = fmto::desde_codigos(std::u32string_view(cod).substr(0, 1));
    const std::string resto = fmto::desde_codigos(std::u32string_view(cod).substr(1));
    return fmto::mayusculas(primero) + fmto::minusculas(resto);
}

// Puts a signal's product id in the text form in which `product_detail()` and `filter_signals()`
// compare it with the selected one.
std::string texto_id(const Valor& id) { return fmto::texto_valor(id); }

// ---- texts ---------------------------------------------------------------------------------

namespace {

// Whether month `mes` holds no sale, as the state read it.
bool sin_ventas(const EstadoPronostico& e, const std::string& mes) {
    return std::find(e.meses_sin_ventas.begin(), e.meses_sin_ventas.end(), mes) != e.meses_sin_ventas.end();
}

}  // namespace

std::vector<std::string> meses_confirmables(const std::string& candidato, Fecha hoy) {
    // The last month that has ended by `hoy`. Keys are zero-padded "YYYY-MM", so comparing them as
    // text follows the calendar.
    const std::string ultimo = shift_month(fmt::format("{:04d}-{:02d}", hoy.anio(), hoy.mes()), -1);
    // The candidate goes first, because the screen preselects the first entry. For candidate
    // "2024-05" on 10 July 2024 the list is "2024-05", then "2024-06", which has ended, then
    // "2024-04" back to "2023-06". On 10 June 2024 "2024-06" would be left out.
    std::vector<std::string> r{candidato};
    const std::string siguiente = shift_month(candidato, 1);
    if (siguiente <= ultimo) r.push_back(siguiente);
    for (int d = 1; d <= 11; ++d) r.push_back(shift_month(candidato, -d));
    return r;
}

std::string pregunta_confirmacion(const std::string& mes, const std::optional<std::string>& candidato,
                                  const std::optional<std::string>& ultima_venta, bool ventas_completas,
                                  bool sin_ventas) {
    const std::string c = candidato && !candidato->empty() ? *candidato : "9999-99";
    std::string t;
    // Two independent signs of an empty month: it lies beyond the candidate, or the state lists it
    // without sales. Either one is enough for the zero-sales warning.
    if (mes > c || sin_ventas)
        t += "ATENCIÓN: ese mes no tiene ventas registradas. Solo confirma si comprobaste que realmente hubo CERO "
             "ventas.\n\n";
    // A month whose sales stop before its last day says how far they reach.
    if (const auto aviso = core::forecast::aviso_confirmacion(mes, ultima_venta, ventas_completas))
        t += "ATENCIÓN: " + *aviso + ". Solo confirma si comprobaste que no hubo más ventas en el mes.\n\n";
    t += "¿Ya cargaste y revisaste TODAS las ventas de " + mes_legible(mes) + "?\n\n";
    t += "Esta confirmación indica que el mes está completo. No modifica las ventas.\n";
    t += "Si después llegan ventas atrasadas, DORVA registrará una revisión sin borrar el pronóstico anterior.";
    return t;
}

std::vector<const PrediccionPronostico*> productos_listados(const std::vector<PrediccionPronostico>& productos) {
    // The pointers refer to elements of `productos`, so the result is valid only while that vector
    // lives and is not resized. Products with no amount, or with one of zero or less, are left
    // out.
    std::vector<const PrediccionPronostico*> r;
    for (const auto& p : productos)
        if (p.importe && *p.importe > 0) r.push_back(&p);
    // Largest amount first, ties by SKU text: B with 500, A with 500 and C with 900 come out as C,
    // A, B. The filter above guarantees that both amounts exist when they are dereferenced.
    std::stable_sort(r.begin(), r.end(), [](const PrediccionPronostico* a, const PrediccionPronostico* b) {
        if (*a->importe != *b->importe) return *a->importe > *b->importe;
        return fmto::texto_valor(a->sku) < fmto::texto_valor(b->sku);
    });
    return r;
}

std::string explicar_producto(const PrediccionPronostico& p, const CorridaPronostico& run, std::size_t relacionadas) {
    // The text compares the target month with the one before it: for target "2024-05" the
    // reference sales are those of "2024-04".
    const std::string objetivo = mes_legible(run.target);
    const std::string referencia = mes_legible(shift_month(run.target, -1));
    const bool retro = run.cls && *run.cls == "HISTORICO_DESACTUALIZADO";
    // Record texts are escaped before they join the HTML; otherwise a name with "<" or "&" would
    // be read as markup.
    std::string h = "<h3 style=\"margin-bottom:3px\">" + escapar_html(fmto::texto_valor(p.producto)) + "</h3>";
    h += "<p><b>SKU:</b> " + escapar_html(fmto::texto_valor(p.sku)) + "</p>";
    h += std::string("<p style=\"color:") + paleta::pantalla::EXPLANATION_MONTHS + "\"><b>Mes calculado:</b> " +
         objetivo + "<br><b>Ventas de referencia:</b> " + referencia + "</p>";
    // A missing quantity is not a forecast of zero, so this branch says so and leaves out every
    // comparison.
    if (!p.unidades) {
        h +=
            "<p><b>Sin cantidad proyectable para " + objetivo +
            ".</b> El historial anterior a ese mes no alcanza para hacer el cálculo. Esto no significa que se esperen cero "
            "unidades.</p>";
    } else {
        const double estimado = *p.unidades;
        // Needed only when there is an estimate to compare; a product with units but no baseline
        // throws here.
        const double ref = requerido(p.baseline, "baseline");
        h += "<p>DORVA <b>" + std::string(retro ? "calculó retrospectivamente" : "proyectó") + " " +
             fmto::miles(estimado, 1) + " unidades para " + objetivo + "</b>.</p><p>En " + referencia +
             " se vendieron <b>" + fmto::miles(ref, 1) + " unidades</b>.</p>";
        const double cambio = estimado - ref;
        const std::string sube =
            "<p><b>¿Por qué supera al mes anterior?</b> El cálculo considera varios meses de ventas del producto, no "
            "solamente el último mes. Su estimación histórica resultó mayor.</p>";
        const std::string baja =
            "<p><b>¿Por qué está por debajo?</b> El cálculo suaviza los cambios entre meses: una venta alta reciente no "
            "siempre se mantiene en el nivel histórico estimado.</p>";
        // Printed without a sign, since the words "más" and "menos" carry the direction.
        const std::string dif = fmto::miles(std::fabs(cambio), 1);
        // Quantities are shown with one decimal, so a gap under 0.05 would print as 0.0: 10.04
        // against 10.00 is described as practically equal.
        if (std::fabs(cambio) < 0.05) {
            h += "<p><b>Comparación:</b> la estimación es prácticamente igual a las ventas del mes de referencia.</p>";
        } else if (cambio > 0) {
            // The percentage divides by the reference, so it appears only when that is above zero.
            // With 120 estimated and 100 sold, 20 / 100 * 100 gives 20 and the plus sign is added
            // here; with 20 against 0 only the units are given.
            h += ref > 0 ? "<p><b>Diferencia:</b> " + dif + " unidades más que en " + referencia + " (" +
                               (cambio / ref * 100 >= 0 ? "+" : "") + fmto::miles(cambio / ref * 100, 1) + "%).</p>"
                         : "<p><b>Diferencia:</b> " + dif + " unidades más que en " + referencia +
                               ", cuando no hubo ventas.</p>";
            h += sube;
        } else if (cambio < 0) {
            // A negative percentage gets no prefix, because the number carries its own minus: 80
            // against 100 gives -20.
            h += ref > 0 ? "<p><b>Diferencia:</b> " + dif + " unidades menos que en " + referencia + " (" +
                               (cambio / ref * 100 >= 0 ? "+" : "") + fmto::miles(cambio / ref * 100, 1) + "%).</p>"
                         : "<p><b>Diferencia:</b> " + dif + " unidades menos que en " + referencia + ".</p>";
            h += baja;
        }
        // A segment that is not text leaves this empty and falls to the last branch, where
        // `comportamiento()` words it.
        const std::string seg =
            std::holds_alternative<std::string>(p.segmento) ? std::get<std::string>(p.segmento) : "";
        if (seg == "VOLATIL" && std::holds_alternative<std::string>(p.segmento))
            h += "<p><b>Lectura comercial:</b> las cantidades de este producto han variado bastante entre meses.</p>";
        else if (seg == "INTERMITENTE")
            h += "<p><b>Lectura comercial:</b> las compras de este producto han sido esporádicas.</p>";
        else if (seg == "REGULAR")
            h +=
                "<p><b>Lectura comercial:</b> sus ventas históricas han tenido un comportamiento relativamente regular.</p>";
        else h += "<p><b>Comportamiento:</b> " + escapar_html(comportamiento(p.segmento)) + ".</p>";
        // The amount is optional even when units exist; without it the line is omitted.
        if (p.importe)
            h += "<p><b>Importe calculado para " + objetivo + ":</b> " + fmto::dinero(*p.importe) +
                 ", usando el precio histórico disponible.</p>";
    }
    h += "<p><b>Clientes con compras recurrentes de este producto:</b> " + std::to_string(relacionadas) +
         ". Consulta sus ciclos y cantidades habituales en «Clientes y recompras».</p>";
    if (retro) {
        // An absent issue date becomes a null value, which `fecha_legible()` shows as "No
        // disponible".
        const Valor emision = run.issue_at ? Valor(*run.issue_at) : Valor(std::monostate{});
        h += std::string("<p style=\"color:") + paleta::pantalla::EXPLANATION_FOOT +
             ";font-size:10pt\"><b>Fecha del cálculo:</b> " + escapar_html(fecha_legible(emision)) +
             ". Se realizó después del periodo mostrado.</p>";
    }
    h += std::string("<p style=\"color:") + paleta::pantalla::EXPLANATION_FOOT +
         ";font-size:10pt\">Método por producto: V3, basado en ventas de meses anteriores.</p>";
    return h;
}

std::string explicar_cliente(const SenalPronostico& s, const CorridaPronostico* run) {
    // The cycle and the usual quantity are needed in both outcomes below, so a signal without
    // either throws before any text is built.
    const std::string intervalo = entero_par(requerido(s.ciclo_dias, "ciclo_dias"));
    const std::string cantidad = fmto::miles(requerido(s.cantidad_habitual, "cantidad_habitual"), 1);
    // The closing date is the month before the run's target. Without a run the optional is empty
    // and `mes_legible()` gives a dash.
    const std::string corte =
        mes_legible(run ? std::optional<std::string>(shift_month(run->target, -1)) : std::nullopt);
    const Valor ultima = s.ultima_compra ? Valor(*s.ultima_compra) : Valor(std::monostate{});
    const std::string inicio = "<b>Última compra:</b> " + escapar_html(fecha_corta(ultima)) +
                               ". <b>Compra habitual:</b> cada " + fmto::cantidad_escrita(intervalo, "día", "días") +
                               ", aproximadamente " + cantidad + " unidades. Al cierre de " + corte;
    std::string m;
    if (s.situacion == "CICLO_SUPERADO") {
        // Required only for an exceeded cycle. The lower bound of zero keeps a negative
        // difference, such as -3, from reading as "-3 days more".
        const double dias = std::max(0.0, fmto::redondear_entero(requerido(s.dias_vs_ciclo, "dias_vs_ciclo")));
        m = inicio + " llevaba <b>" + fmto::cantidad_escrita(fmto::fijo(dias, 0), "día", "días") +
            " más</b> que su ciclo habitual sin comprar. Lectura comercial: revisar si sigue interesado en el producto "
            "o si cambió su ritmo de compra.";
    } else {
        m = inicio +
            " aún estaba dentro de su intervalo habitual de recompra. Lectura comercial: dar seguimiento según su ritmo "
            "histórico.";
    }
    // Removes the bold tags written above. Tags inside record dates were already escaped, so they
    // are untouched, and the result still holds HTML entities: its label has to read it as rich
    // text.
    return quitar_negritas(m);
}

// ---- widget makers -----------------------------------------------------------------------------

QLabel* label(const QString& text, const QString& style) {
    // Created without a parent; the layout that receives it assigns one. `style` becomes the
    // object name, which is how `ESTILO` picks its font and colour.
    auto* l = new QLabel(text);
    l->setObjectName(style);
    l->setWordWrap(true);
    return l;
}

std::tuple<QFrame*, QLabel*, QLabel*> tile(const QString& name, const QString& number, const QString& helptext) {
    // The title label stays inside the tile; only the frame, the number and the note are returned,
    // because those are what the screen keeps. The layout makes the frame the parent of all three
    // labels.
    auto* frame = new QFrame;
    frame->setObjectName("tile");
    auto* box = new QVBoxLayout(frame);
    box->setContentsMargins(16, 11, 16, 11);
    box->setSpacing(4);
    box->addWidget(label(name, "micro"));
    auto* value = label(number, "number");
    box->addWidget(value);
    auto* extra = label(helptext);
    box->addWidget(extra);
    return {frame, value, extra};
}

QTableView* table(const QStringList& headers) {
    auto* t = ui::kit::vista_textos(headers);
    t->verticalHeader()->setVisible(false);
    t->verticalHeader()->setDefaultSectionSize(34);
    t->setAlternatingRowColors(true);
    // The detail handlers read the row of the current index, so a click anywhere in a row must
    // select that row and only one.
    t->setSelectionBehavior(QAbstractItemView::SelectRows);
    t->setSelectionMode(QAbstractItemView::SingleSelection);
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The screen stretches the second column instead, and a stretched last one would compete with
    // it for the space.
    t->horizontalHeader()->setStretchLastSection(false);
    t->setMinimumHeight(190);
    return t;
}

void fill(QTableView* grid, const std::vector<std::vector<Valor>>& rows) {
    // Painting stops while the rows change. The guard's destructor turns it on again on every way
    // out, exceptions included; otherwise the table would stay frozen.
    grid->setUpdatesEnabled(false);
    struct Reactivar {
        QTableView* g;
        ~Reactivar() { g->setUpdatesEnabled(true); }
    } reactivar{grid};
    std::vector<ui::kit::FilaTextos> filas;
    filas.reserve(rows.size());
    for (const auto& fila : rows) {
        ui::kit::FilaTextos celdas;
        celdas.reserve(fila.size());
        for (const Valor& v : fila) {
            // Only values that are still numbers get the numeric alignment; quantities the caller
            // has already formatted arrive as text and keep the default.
            const bool numero = std::holds_alternative<std::int64_t>(v) || std::holds_alternative<double>(v);
            celdas.push_back(
                {q(fmto::texto_valor(v)), {}, numero ? QVariant::fromValue(ui::kit::ALINEAR_NUMERO) : QVariant()});
        }
        filas.push_back(std::move(celdas));
    }
    ui::kit::fijar_textos(*ui::kit::modelo_de(grid), std::move(filas));
    // Widths follow the new contents on each fill, so callers that set their own widths must do it
    // afterwards.
    grid->resizeColumnsToContents();
}

// ---- the screen -----------------------------------------------------------------------------------

PantallaPronostico::PantallaPronostico(ControladorPronosticoBase* controller_, QWidget* parent)
    : QWidget(parent), controller(controller_) {
    // The dialogs and the clock are held as functions, so `fijar_dialogos()` and `fijar_reloj()`
    // can replace them. The defaults are set before anything can call them.
    aviso_ = [](QWidget* padre, const QString& titulo, const QString& texto) {
        ui::kit::aviso(padre, QMessageBox::Warning, titulo, texto);
    };
    pregunta_ = ui::kit::pregunta;
    hoy_ = core::plataforma::hoy_local;
    setObjectName("forecastRoot");
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(22, 12, 22, 12);
    root->setSpacing(7);

    heading = label("¿CUÁNTO PODRÍAMOS VENDER?", "h1");
    subtitle = label("Una estimación para el mes siguiente al último mes completo de ventas.");
    status = label("Consultando las ventas disponibles...");
    refresh = new QPushButton("ACTUALIZAR");
    close_month = new QComboBox;
    close_month->setMinimumWidth(140);
    confirm = new QPushButton("CONFIRMAR MES COMPLETO");
    issue = new QPushButton("CALCULAR PRONÓSTICO");

    auto* fila1 = new QHBoxLayout;
    auto* texto = new QVBoxLayout;
    texto->addWidget(label("INTELIGENCIA COMERCIAL   /   SOLO VENTAS", "micro"));
    texto->addWidget(heading);
    texto->addWidget(subtitle);
    fila1->addLayout(texto, 1);
    auto* precision = new QPushButton("CONSULTAR PRECISIÓN →");
    fila1->addWidget(precision);
    root->addLayout(fila1);

    auto* hint = new QFrame;
    hint->setObjectName("hint");
    auto* hl = new QVBoxLayout(hint);
    hl->setContentsMargins(12, 7, 12, 7);
    hl->addWidget(label(QString::fromUtf8(core::forecast::SOURCE_NOTICE)));
    root->addWidget(hint);

    auto* fila3 = new QHBoxLayout;
    fila3->addWidget(status, 1);
    fila3->addWidget(refresh);
    root->addLayout(fila3);

    auto* fila4 = new QHBoxLayout;
    fila4->addWidget(label("MES A CONFIRMAR:"));
    fila4->addWidget(close_month);
    fila4->addWidget(confirm);
    fila4->addStretch();
    fila4->addWidget(issue);
    root->addLayout(fila4);
    // Hidden until `show_state()` finds a withdrawn confirmation, so it takes no room in the
    // layout.
    retirada = label("", "retirada");
    retirada->setVisible(false);
    root->addWidget(retirada);

    auto* fila5 = new QHBoxLayout;
    std::tie(total_card, total_value, total_note) =
        tile("TOTAL EMPRESA · UNIDADES", "—", "Referencia: ventas del último mes completo.");
    std::tie(skus_card, skus_value, skus_note) =
        tile("PRODUCTOS CON CÁLCULO", "—", "Con historial suficiente para calcular.");
    std::tie(cut_card, cut_value, cut_note) = tile("MES CALCULADO", "—", "Mes siguiente al último cierre confirmado.");
    fila5->addWidget(total_card, 1);
    fila5->addWidget(skus_card, 1);
    fila5->addWidget(cut_card, 1);
    root->addLayout(fila5);

    meta = label("Sin pronóstico registrado. Confirma un mes cerrado para comenzar.");
    root->addWidget(meta);
    tabs = new QTabWidget;
    root->addWidget(tabs, 1);

    auto* pagina1 = new QWidget;
    auto* p1 = new QVBoxLayout(pagina1);
    p1->setContentsMargins(5, 4, 5, 4);
    p1->setSpacing(5);
    p1->addWidget(
        label("Compara la cantidad calculada para el mes indicado con las ventas reales del mes de referencia."));
    product_table =
        table({"SKU", "PRODUCTO", "ESTIMADO (UDS.)", "VENDIDO MES ANTERIOR", "VENTAS ESTIMADAS ($)", "COMPORTAMIENTO"});
    product_table->setMinimumWidth(650);
    detail = new QTextEdit;
    detail->setReadOnly(true);
    detail->setMinimumWidth(260);
    detail->setHtml(
        "<b>Selecciona un producto</b><p>Aquí verás una explicación de su estimación y qué significa para tu "
        "trabajo comercial.</p>");
    auto* split = new QSplitter(Qt::Horizontal);
    split->addWidget(product_table);
    split->addWidget(detail);
    // Neither pane can be dragged shut; each stops at its minimum width, 650 for the table and 260
    // for the explanation.
    split->setChildrenCollapsible(false);
    split->setStretchFactor(0, 7);
    split->setStretchFactor(1, 3);
    // The starting split only; later resizing shares the extra width 7 to 3 by the stretch
    // factors.
    split->setSizes({1060, 420});
    p1->addWidget(split, 1);
    tabs->addTab(pagina1, "VENTAS POR PRODUCTO");

    auto* pagina2 = new QWidget;
    auto* p2 = new QVBoxLayout(pagina2);
    p2->setContentsMargins(5, 4, 5, 4);
    p2->setSpacing(6);
    client_intro = label("Relaciones de compra observadas hasta el último mes utilizado para este cálculo.");
    p2->addWidget(client_intro);
    auto* filtro = new QHBoxLayout;
    filtro->addWidget(label("VER CLIENTES DE:"));
    client_filter = new QComboBox;
    // The order matters: `product_detail()` and `filter_signals()` treat index 1 as "selected
    // product only". The items are added before the signal is connected, so no filtering runs
    // during construction.
    client_filter->addItem("Todos los productos");
    client_filter->addItem("Producto seleccionado en Ventas por producto");
    filtro->addWidget(client_filter);
    filtro->addStretch();
    p2->addLayout(filtro);
    signal_table =
        table({"CLIENTE", "PRODUCTO", "ÚLTIMA COMPRA", "COMPRA CADA (DÍAS)", "CANTIDAD HABITUAL", "SITUACIÓN"});
    p2->addWidget(signal_table, 1);
    client_explanation =
        label("Selecciona un cliente para entender su ciclo de compra al cierre de los datos utilizados.");
    p2->addWidget(client_explanation);
    tabs->addTab(pagina2, "CLIENTES Y RECOMPRAS");

    // Labels that show record texts (or their unreadable fallbacks) are plain text;
    // the client explanation carries escaped text and is read as rich text.
    for (QLabel* l :
         {status, heading, subtitle, meta, total_value, total_note, skus_value, cut_value, cut_note, client_intro})
        l->setTextFormat(Qt::PlainText);
    client_explanation->setTextFormat(Qt::RichText);

    // Every handler runs in a slot: nothing may escape it.
    const auto guardado = [this](auto&& f) {
        // The closure keeps its own copy of `f`, since it outlives this constructor. It takes no
        // arguments, so Qt drops those of the signal and one wrapper serves clicks, index changes
        // and selections alike.
        return [this, f] {
            try {
                f();
            } catch (const std::exception& e) {
                status->setText(q("No pudimos mostrar el pronóstico: " + fmto::describir(e)));
            }
        };
    };
    connect(precision, &QPushButton::clicked, this, [this] { emit abrir_precision(); });
    connect(refresh, &QPushButton::clicked, this, guardado([this] { cargar(); }));
    connect(confirm, &QPushButton::clicked, this, guardado([this] { confirmar(); }));
    // Busy, the buttons stay off (the refresh button tells).
    connect(close_month, &QComboBox::currentIndexChanged, this, [this](int) {
        if (refresh->isEnabled()) aplicar_reglas_estado();
    });
    connect(issue, &QPushButton::clicked, this, guardado([this] {
                if (controller) controller->request("issue");
            }));
    // This connection belongs to the current selection model, which `setModel()` would replace.
    // `fill()` writes into the model already in place, so the connection lasts.
    connect(product_table->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            guardado([this] { product_detail(); }));
    connect(client_filter, qOverload<int>(&QComboBox::currentIndexChanged), this,
            guardado([this] { filter_signals(); }));
    connect(signal_table->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            guardado([this] { client_detail(); }));

    setStyleSheet(q(ESTILO));
    // Without a controller the screen is still built and shows its initial texts; the actions that
    // need one check for null.
    if (controller) {
        connect(controller, &ControladorPronosticoBase::listo, this, &PantallaPronostico::on_result);
        connect(controller, &ControladorPronosticoBase::error, this, &PantallaPronostico::on_error);
        connect(controller, &ControladorPronosticoBase::ocupado, this, &PantallaPronostico::on_busy);
    }
}

void PantallaPronostico::fijar_dialogos(Aviso aviso, Pregunta pregunta) {
    // An empty function leaves the previous one in place, so both members can be called without a
    // check.
    if (aviso) aviso_ = std::move(aviso);
    if (pregunta) pregunta_ = std::move(pregunta);
}

void PantallaPronostico::fijar_reloj(Reloj hoy) {
    if (hoy) hoy_ = std::move(hoy);
}

void PantallaPronostico::cargar() {
    // Only asks: the answer comes later through `on_result()`, or `on_error()` if it fails.
    if (controller) controller->request("state");
}

void PantallaPronostico::on_busy(bool is_busy) {
    // This button's enabled state is also the busy flag read by the month selector's handler, so
    // it has to change on both paths.
    refresh->setEnabled(!is_busy);
    if (is_busy) {
        confirm->setEnabled(false);
        issue->setEnabled(false);
    } else {
        // The end of the work does not enable the buttons by itself; the last state received
        // decides which of them apply.
        aplicar_reglas_estado();
    }
}

void PantallaPronostico::aplicar_reglas_estado() {
    // Once a month is confirmed, only a later month is offered to confirm,
    // and the button asks for the month chosen.
    const std::string elegido = close_month->currentData().toString().toStdString();
    // With "2024-05" confirmed, choosing "2024-05" gives false and "2024-06" gives true. An empty
    // selector yields empty text and also gives false.
    const bool posterior = !elegido.empty() && (!state.cierre || elegido > state.cierre->month);
    confirm->setEnabled(state.candidato_cierre && !state.candidato_cierre->empty() && posterior);
    // A calculation needs at least one confirmed month.
    issue->setEnabled(state.cierre.has_value());
}

void PantallaPronostico::on_error(const QString& op, const QString& message) {
    // The controller reports failures of every operation through one signal; those outside these
    // three, such as "review", show no message here.
    if (op != "state" && op != "confirm" && op != "issue") return;
    status->setText("No pudimos consultar el pronóstico: " + message);
    aviso_(this, "PRONÓSTICO", message);
}

void PantallaPronostico::on_result(const QString& op, const ui::ResultadoPronostico& data) {
    try {
        if (op == "state") {
            // A null result leaves the screen as it was.
            if (!data) return;
            if (const auto* e = std::get_if<EstadoPronostico>(data.get())) show_state(*e);
        } else if (op == "issue" || op == "confirm") {
            // Recording changes the closing month or the run, so the state is read again instead
            // of being patched here. `ForecastController` still holds the finished job at this
            // point and queues the request.
            cargar();
        }
    } catch (const std::exception& e) {
        // A state that breaks the record's contract stops the update here.
        status->setText(q("No pudimos mostrar el pronóstico: " + fmto::describir(e)));
    }
}

void PantallaPronostico::confirmar() {
    if (!controller) return;
    const QString m = close_month->currentData().toString();
    if (m.isEmpty()) return;
    const std::string mes = m.toStdString();
    // The completeness flag speaks of the month of the last sale, so it counts only if that is the
    // month chosen: "2024-05-18" cut to seven characters must equal "2024-05". For any other month
    // the question gets false.
    const bool completo = state.ultima_venta && state.ultima_venta->substr(0, 7) == mes && state.ultimo_mes_completo;
    const std::string texto =
        pregunta_confirmacion(mes, state.candidato_cierre, state.ultima_venta, completo, sin_ventas(state, mes));
    // Nothing is sent unless the user accepts. The month travels as its "YYYY-MM" key, not as the
    // text shown.
    if (pregunta_(this, "CONFIRMAR MES COMPLETO", q(texto))) controller->request("confirm", m);
}

void PantallaPronostico::show_state(const EstadoPronostico& data) {
    // Copied first, because the button rules and later clicks read these members rather than
    // `data`.
    state = data;
    run = data.run;
    const bool hay_cierre = data.cierre.has_value();
    std::string linea = hay_cierre ? "Ventas completas hasta " + mes_legible(data.cierre->month)
                                   : std::string("Mes de ventas pendiente de confirmar");
    if (data.ultima_venta && !data.ultima_venta->empty()) {
        linea += "  ·  Última venta registrada: " + fecha_corta(Valor(*data.ultima_venta));
        // The month the data stop in, when the data calendar does not read
        // its sales whole and it is not confirmed, is loaded in part.
        const std::string mes = data.ultima_venta->substr(0, 7);
        if ((!hay_cierre || data.cierre->month < mes) &&
            core::forecast::aviso_confirmacion(mes, data.ultima_venta, data.ultimo_mes_completo))
            linea += " (" + mes_legible(mes) + " cargado en parte)";
    }
    const bool hay_candidato = data.candidato_cierre && !data.candidato_cierre->empty();
    // The month the data offer to confirm was confirmed already (before the
    // rest of its sales loaded, perhaps): it says so, and nothing is offered
    // to confirm until a later month's sales load.
    const bool ya_confirmado = hay_candidato && hay_cierre && *data.candidato_cierre <= data.cierre->month;
    if (ya_confirmado) linea += "  ·  " + mes_legible(*data.candidato_cierre) + " ya está confirmado";
    if (data.cierres_de_otra_base > 0) linea += std::string("  ·  ") + core::forecast::AVISO_CIERRES_DE_OTRA_BASE + ".";
    status->setText(q(linea));
    // A confirmation later sales withdrew says so beside the month asked again.
    retirada->setText(data.confirmacion_retirada
                          ? q(core::forecast::texto_confirmacion_retirada(*data.confirmacion_retirada))
                          : QString());
    retirada->setVisible(data.confirmacion_retirada.has_value());

    // Emptying and refilling the selector would fire its handler on a half-built list. Signals
    // stay blocked until this method returns, which is why the button rules are called explicitly
    // below.
    const QSignalBlocker bloqueo(close_month);
    close_month->clear();
    if (hay_candidato && !ya_confirmado) {
        const std::string& c = *data.candidato_cierre;
        for (const auto& m : meses_confirmables(c, hoy_())) {
            // Drops months up to the confirmed one: with "2024-03" confirmed and candidate
            // "2024-05", "2024-04" stays and "2024-03" goes.
            if (hay_cierre && m <= data.cierre->month) continue;
            std::string texto_item = mes_legible(m);
            if (m > c || sin_ventas(data, m)) texto_item += " · SIN VENTAS REGISTRADAS";
            // The readable name is what the user sees; the key goes in the item's data, where
            // `confirmar()` and `aplicar_reglas_estado()` read it.
            close_month->addItem(q(texto_item), q(m));
        }
        // The first entry is the candidate itself: it is later than the confirmed month in this
        // branch, so the filter above cannot have removed it.
        close_month->setCurrentIndex(0);
    }
    aplicar_reglas_estado();

    if (!run) {
        heading->setText("¿CUÁNTO PODRÍAMOS VENDER?");
        subtitle->setText("Una estimación para el mes siguiente al último mes completo de ventas.");
        total_value->setText("—");
        skus_value->setText("—");
        cut_value->setText("—");
        meta->setText("Aún no hay un pronóstico guardado. Confirma las ventas del mes y pulsa CALCULAR PRONÓSTICO.");
        // Lists and selection are emptied before the tables, since filling may trigger the
        // selection handlers; `product_detail()` returns at once when there is no run.
        products.clear();
        _visible_products.clear();
        signals_.clear();
        selected_pid.reset();
        fill(product_table, {});
        fill(signal_table, {});
        detail->clear();
        client_intro->setText("Relaciones de compra observadas hasta el último mes utilizado para este cálculo.");
        client_explanation->setText("Selecciona un cliente para entender su ciclo de compra.");
        return;
    }

    const CorridaPronostico& r = *run;
    const PrediccionPronostico* empresa = nullptr;
    std::vector<PrediccionPronostico> nuevos;
    for (const auto& p : r.predicciones) {
        // Points into the predictions of `run`, not into `nuevos`, so it stays valid when `nuevos`
        // is moved below. If there are several company rows, the first one counts.
        if (p.tipo == "EMPRESA" && !empresa) empresa = &p;
        if (p.tipo == "SKU") nuevos.push_back(p);
    }
    std::size_t elegibles = 0;
    for (const auto& p : nuevos)
        if (p.unidades) ++elegibles;
    const std::string T = r.target;
    const std::string B = shift_month(T, -1);
    const std::string TN = mes_legible(T), BN = mes_legible(B);
    const std::string ISSUED = fecha_legible(r.issue_at ? Valor(*r.issue_at) : Valor(std::monostate{}));
    const bool retro = r.cls && *r.cls == "HISTORICO_DESACTUALIZADO";
    products = std::move(nuevos);
    signals_ = r.senales;

    if (retro) {
        heading->setText(q("¿QUÉ ESTIMÓ DORVA PARA " + mes_corto(T) + "?"));
        subtitle->setText(q("Estimación retrospectiva para " + TN + ", calculada el " + ISSUED +
                            " con ventas fechadas hasta " + BN + ". No se emitió antes del mes analizado."));
    } else {
        heading->setText("¿CUÁNTO PODRÍAMOS VENDER?");
        subtitle->setText(
            q("Pronóstico para " + TN + ", con ventas utilizadas hasta " + BN + ". Fecha de emisión: " + ISSUED + "."));
    }
    // A run without a company row, or with one that has no quantity, shows a dash rather than
    // zero.
    total_value->setText(q(empresa && empresa->unidades ? fmto::miles(*empresa->unidades, 1) : std::string("—")));
    total_note->setText(q("Unidades: se repite lo vendido en " + BN + " como referencia empresarial."));
    // Counts every product of the run, including those the table leaves out for lack of a positive
    // amount, so the second figure can exceed the number of rows.
    skus_value->setText(q(std::to_string(elegibles) + " de " + std::to_string(products.size())));
    cut_value->setText(q(TN));
    cut_note->setText(q("Base: " + BN + (retro ? " · Estimación retrospectiva" : " · Pronóstico registrado")));
    meta->setText(q("Corte de las ventas: " + BN + "  ·  Fecha del cálculo: " + ISSUED + "  ·  " +
                    (r.oficial ? "Cálculo guardado" : "Revisión de datos") +
                    "  ·  El total del negocio se calcula por separado; no se suma al desglose por productos."));
    fijar_encabezados(product_table, {"SKU", "PRODUCTO", q("PRONÓSTICO " + mes_corto(T) + " (UDS.)"),
                                      q("VENDIDO " + mes_corto(B) + " (UDS.)"), q("IMPORTE " + mes_corto(T) + " ($)"),
                                      "COMPORTAMIENTO"});
    fijar_encabezados(signal_table, {"CLIENTE", "PRODUCTO", "ÚLTIMA COMPRA REGISTRADA", "DÍAS HABITUALES ENTRE COMPRAS",
                                     "UNIDADES POR COMPRA", q("SITUACIÓN AL " + mes_corto(B))});
    client_intro->setText(
        q("Compras y ciclos observados hasta " + BN + ". La situación se evalúa a esa fecha, no al día de hoy."));

    std::vector<PrediccionPronostico> visibles;
    std::vector<std::vector<Valor>> filas;
    // Rows and products are collected in the same pass, so row n of the table is element n of
    // `_visible_products`; `product_detail()` depends on that.
    for (const PrediccionPronostico* p : productos_listados(products)) {
        filas.push_back({p->sku, p->producto,
                         p->unidades ? fmto::miles(*p->unidades, 1) : std::string("Sin historial suficiente"),
                         fmto::miles(requerido(p->baseline, "baseline"), 1), fmto::dinero(*p->importe),
                         comportamiento(p->segmento)});
        visibles.push_back(*p);
    }
    // Replaced only after every row was built: a missing baseline throws inside the loop and
    // leaves the earlier rows and list matching each other.
    _visible_products = std::move(visibles);
    {
        // Replacing rows can change the selection, and `product_detail()` must not run halfway
        // through it.
        const QSignalBlocker b(product_table->selectionModel());
        fill(product_table, filas);
    }
    // The stretched name column keeps a readable width in a narrow window (the table scrolls).
    product_table->horizontalHeader()->setMinimumSectionSize(140);
    // Column 1 is the product name. The minimum set just above applies to all the columns of this
    // header, not to this one alone.
    product_table->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    // Every other column as wide as its cells and its title on two lines:
    // no title is cut, and the long month titles leave room for the rest.
    ui::kit::titulos_en_dos_lineas(product_table);
    {
        const auto* modelo = product_table->model();
        const QFontMetrics medida(product_table->font());
        for (int c = 0; c < modelo->columnCount(); ++c) {
            if (c == 1) continue;
            // Starts from the title's width and grows to the longest cell plus 16 pixels: a title
            // of 90 and a cell of 120 give 136, which the header then raises to its minimum of
            // 140.
            int ancho = ui::kit::ancho_titulo_en_dos_lineas(product_table, c);
            for (int f = 0; f < modelo->rowCount(); ++f)
                ancho = std::max(ancho, medida.horizontalAdvance(modelo->index(f, c).data().toString()) + 16);
            product_table->horizontalHeader()->resizeSection(c, ancho);
        }
    }
    detail->setHtml("<b>Selecciona un producto</b><p>Te explicaremos la estimación en lenguaje comercial.</p>");
    // The new rows have no chosen product. With no selection, `filter_signals()` lists every
    // client even if the filter asks for one product.
    selected_pid.reset();
    filter_signals();
}

void PantallaPronostico::product_detail() {
    const int fila = product_table->currentIndex().row();
    // The row is -1 when nothing is current, and the list may be shorter than the table expected,
    // so both ends are checked before indexing.
    if (fila < 0 || static_cast<std::size_t>(fila) >= _visible_products.size() || !run) return;
    const PrediccionPronostico p = _visible_products[static_cast<std::size_t>(fila)];
    // Remembered apart from the table's selection, because the filter on the other tab uses it
    // later.
    selected_pid = p.entidad;
    std::size_t relacionadas = 0;
    for (const auto& s : signals_)
        if (texto_id(s.producto_id) == *selected_pid) ++relacionadas;
    detail->setHtml(q(explicar_producto(p, *run, relacionadas)));
    // The client table is refilled only when it follows the selected product; otherwise its own
    // selection would be lost for nothing.
    if (client_filter->currentIndex() == 1) filter_signals();
}

void PantallaPronostico::filter_signals() {
    std::vector<SenalPronostico> mostradas;
    // Both conditions are needed: the product filter with no product selected shows all the
    // signals.
    if (client_filter->currentIndex() == 1 && selected_pid) {
        for (const auto& s : signals_)
            if (texto_id(s.producto_id) == *selected_pid) mostradas.push_back(s);
    } else {
        mostradas = signals_;
    }
    std::vector<std::vector<Valor>> filas;
    filas.reserve(mostradas.size());
    for (const auto& s : mostradas) {
        filas.push_back({fmto::texto_valor(s.cliente), fmto::texto_valor(s.producto),
                         fecha_corta(s.ultima_compra ? Valor(*s.ultima_compra) : Valor(std::monostate{})),
                         fmto::fijo(requerido(s.ciclo_dias, "ciclo_dias"), 0),
                         fmto::miles(requerido(s.cantidad_habitual, "cantidad_habitual"), 1),
                         std::string(s.situacion == "CICLO_SUPERADO" ? "Ciclo superado" : "Dentro de su ciclo")});
    }
    // Set after all the rows are built and in their order, so that `client_detail()` finds the
    // signal by row number. A signal without cycle or quantity throws earlier and leaves the old
    // list.
    _shown_signals = std::move(mostradas);
    {
        const QSignalBlocker b(signal_table->selectionModel());
        fill(signal_table, filas);
    }
    // Counted from `filas`, since `mostradas` was moved just above. The text also replaces the
    // explanation of a client whose row may be gone.
    client_explanation->setText(
        q(std::to_string(filas.size()) +
          " relaciones con compras repetidas. Selecciona un cliente para ver cuándo compró y cómo se "
          "compara con su ciclo histórico."));
    signal_table->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
}

void PantallaPronostico::client_detail() {
    const int fila = signal_table->currentIndex().row();
    if (fila < 0 || static_cast<std::size_t>(fila) >= _shown_signals.size()) return;
    // Without a run a null pointer is passed, and the explanation shows a dash for the closing
    // month.
    client_explanation->setText(
        q(explicar_cliente(_shown_signals[static_cast<std::size_t>(fila)], run ? &*run : nullptr)));
}

void avisar_confirmaciones(ControladorPronosticoBase* controller, ui::kit::AvisosDatos* avisos) {
    if (!controller || !avisos) return;
    // `avisos` is the connection's context, so Qt drops the connection when either object is
    // destroyed and the captured pointer is not used afterwards. No screen takes part: the notice
    // goes out even if none is listening to the controller.
    QObject::connect(controller, &ControladorPronosticoBase::listo, avisos,
                     [avisos](const QString& op, const ui::ResultadoPronostico&) {
                         // `listo` carries results and failures travel by `error`, so with
                         // `ForecastController` this follows a confirmation that ended without an
                         // error.
                         if (op == "confirm") emit avisos->mes_confirmado();
                     });
}

}  // namespace ui::pronostico

/*
 * Computes and paints the results panel: how managed opportunities changed between their first
 * management and the latest figures. Free functions turn values, dates and cases into Spanish
 * texts, three widgets paint the charts, and PanelResultadosV1 assembles them. A load runs in two
 * stages: the services analyse a date range into a base model, then filter that base by seller,
 * incidence and state into the shown model. The cards, charts, reading, detail table and Excel
 * export draw on that filtered model, so they agree with each other. Two remembered keys skip work
 * whose inputs have not changed, and refilling the choosers must stay silent or it would start
 * another load. The services are replaceable functions, which keeps file, dialog and calendar
 * access out of the panel's own code.
 */
#include "ui/equipo/oportunidades_integrado_base_resultados.hpp"
#include "ui/kit/lectura.hpp"

#include <QDate>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMessageBox>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <cmath>

#include "core/plataforma/cantidades.hpp"
#include "core/plataforma/errores.hpp"
#include "core/plataforma/formato.hpp"
#include "core/plataforma/texto.hpp"
#include "core/plataforma/xlsx_escritura.hpp"
#include "core/servicios/reglas/calendario_datos.hpp"
#include "ui/kit/estilo.hpp"
#include "ui/kit/grafico/geometria.hpp"
#include "ui/kit/modelo_tabla.hpp"
#include "ui/kit/dialogos.hpp"
#include "ui/kit/texto_qt.hpp"

namespace ui::equipo::resultados_v1 {

namespace fmt = core::plataforma;

namespace {

using ui::kit::q;
std::string s(const QString& t) { return t.toStdString(); }

// A number of a value: numbers as they are, numeric texts read; nothing for
// an absent value, an empty or unreadable text and non-finite numbers.
std::optional<double> numero(const Valor& v) {
    if (fmt::es_nulo(v)) return std::nullopt;
    const auto n = fmt::real_desde_valor(v);
    // A NaN or an infinity counts as no number, so the formatters below show a dash or a zero
    // instead of a meaningless figure.
    if (!n || !std::isfinite(*n)) return std::nullopt;
    return n;
}

// A modal message box whose text is never read as rich text: it may carry
// names from the data.
void caja(QWidget* padre, QMessageBox::Icon icono, const QString& titulo, const QString& texto) {
    ui::kit::aviso(padre, icono, titulo, texto);
}

// The plus is added here for values above zero; a negative number brings its own minus and zero
// stays bare. With the suffix "%", 12.3 becomes "+12.3%".
std::string con_signo(double n, const char* sufijo) { return (n > 0 ? "+" : "") + fmt::fijo(n, 1) + sufijo; }

QFont fuente(int puntos, QFont::Weight peso = QFont::Normal) {
    QFont f;
    // The families are tried in order, so a system without the first one falls through to the next
    // and the charts keep a similar look.
    f.setFamilies({QStringLiteral("Segoe UI"), QStringLiteral("Open Sans"), QStringLiteral("DejaVu Sans")});
    f.setPointSize(puntos);
    f.setWeight(peso);
    return f;
}

// Turns an ISO year, week and weekday into a date by stepping from the Monday of week 1. The
// result can fall in the neighbouring calendar year: week 1, day 1 of 2026 is 29 December 2025.
// Nothing comes back for a week or day that does not exist.
std::optional<Fecha> fecha_semana(int anio, int semana, int dia) {
    if (semana < 1 || semana > 53 || dia < 1 || dia > 7) return std::nullopt;
    // 4 January belongs to week 1 in the ISO calendar whatever weekday it is, which makes it the
    // anchor for finding that week's Monday.
    const Fecha cuatro_ene(anio, 1, 4);
    const int dow = static_cast<int>(std::chrono::weekday(std::chrono::sys_days(std::chrono::days(cuatro_ene.dias)))
                                         .iso_encoding());  // 1..7, Monday 1
    // For 2026, 4 January is a Sunday, so dow is 7 and the Monday lies six days earlier, on 29
    // December 2025.
    const Fecha lunes = cuatro_ene - (dow - 1);
    const Fecha f = lunes + ((semana - 1) * 7 + (dia - 1));
    if (semana == 53) {
        // Week 53 exists only when the year's last ISO week is 53.
        const Fecha cuatro_sig(anio + 1, 1, 4);
        const int dow2 = static_cast<int>(
            std::chrono::weekday(std::chrono::sys_days(std::chrono::days(cuatro_sig.dias))).iso_encoding());
        // A date on or after the Monday of the next year's week 1 already belongs to that year.
        // Week 53 of 2025 would start on 29 December 2025, which is that very Monday, so it is
        // refused; week 53 of 2026 starts on 28 December, before 4 January 2027, and is kept.
        if (f >= cuatro_sig - (dow2 - 1)) return std::nullopt;
    }
    return f;
}

// Tells whether n ASCII digits stand at a position. A range that runs past the end gives false, so
// callers may ask about a position without checking the length first.
bool digitos(const std::string& t, std::size_t desde, std::size_t n) {
    if (desde + n > t.size()) return false;
    for (std::size_t i = desde; i < desde + n; ++i)
        if (t[i] < '0' || t[i] > '9') return false;
    return true;
}
// std::stoi throws on text that is not a number, so callers confirm the range with digitos first.
// They read at most four digits, which cannot overflow an int.
int num(const std::string& t, std::size_t desde, std::size_t n) { return std::stoi(t.substr(desde, n)); }

// Reads a calendar or week date, with or without hyphens, and yields nothing for other shapes.
// Length alone does not decide: ten characters may be a calendar or a week date, and eight may be
// a compact date, a week without its day or a compact week with one, so the position of the W and
// of the hyphens settles it.
std::optional<Fecha> fecha_iso_ampliada(const std::string& t) {
    if (t.size() == 10 && digitos(t, 0, 4) && t[4] == '-' && digitos(t, 5, 2) && t[7] == '-' && digitos(t, 8, 2))
        return fmt::fecha_desde_iso(t);
    // The compact form is rewritten with hyphens so that one parser judges both: "20260305" is
    // passed on as "2026-03-05".
    if (t.size() == 8 && digitos(t, 0, 8))
        return fmt::fecha_desde_iso(t.substr(0, 4) + "-" + t.substr(4, 2) + "-" + t.substr(6, 2));
    // Week dates: YYYY-Www-D, YYYY-Www, YYYYWwwD, YYYYWww.
    if (digitos(t, 0, 4)) {
        const int anio = num(t, 0, 4);
        if (t.size() == 10 && t[4] == '-' && t[5] == 'W' && digitos(t, 6, 2) && t[8] == '-' && digitos(t, 9, 1))
            return fecha_semana(anio, num(t, 6, 2), num(t, 9, 1));
        // Without a weekday the date is the Monday of the week, here and in the seven character
        // form below.
        if (t.size() == 8 && t[4] == '-' && t[5] == 'W' && digitos(t, 6, 2)) return fecha_semana(anio, num(t, 6, 2), 1);
        // One test covers the two digits of the week and the one of the day, since they are
        // adjacent in this form: "2026W011" is week 01, day 1.
        if (t.size() == 8 && t[4] == 'W' && digitos(t, 5, 3)) return fecha_semana(anio, num(t, 5, 2), num(t, 7, 1));
        if (t.size() == 7 && t[4] == 'W' && digitos(t, 5, 2)) return fecha_semana(anio, num(t, 5, 2), 1);
    }
    return std::nullopt;
}

// The first `n` characters (code points) of a UTF-8 text.
std::string primeros(const std::string& t, std::size_t n) {
    // i counts bytes and cuenta counts characters, so the cut never splits an accented letter. The
    // first two characters of "año" take three bytes, one for the a and two for the ñ.
    std::size_t i = 0, cuenta = 0;
    while (i < t.size() && cuenta < n) {
        const auto c = static_cast<unsigned char>(t[i]);
        // The high bits of the lead byte give the length of the sequence. A byte that cannot start
        // one counts as a single character, so malformed text still moves the loop forward.
        const std::size_t largo = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
        // A sequence cut short at the end of the text would otherwise push i past its size.
        i = std::min(t.size(), i + largo);
        ++cuenta;
    }
    return t.substr(0, i);
}

}  // namespace

// ---- Texts ------------------------------------------------------------------------------------

std::string _dinero_resultado_v1(const Valor& v) { return fmt::dinero(numero(v).value_or(0.0), 0); }

// The short form for chart labels, where a full amount would not fit above a bar: one decimal for
// millions, none for thousands. As in the full form, a missing value reads as zero and not as a
// dash.
std::string _dinero_grafico_resultado(const Valor& v) {
    return fmt::dinero_corto(numero(v).value_or(0.0), {.decimales_millones = 1, .decimales_miles = 0});
}

// Takes a value that is already a percentage, so 12.3 is shown as 12.3 %. A missing one gives a
// dash, which keeps "unknown" apart from "no change".
std::string _pct_resultado_v1(const Valor& v) {
    const auto n = numero(v);
    return n ? con_signo(*n, "%") : "—";
}

// For differences between two percentages: the value is already in percentage points and is not
// scaled.
std::string _pp_resultado_v2(const Valor& v) {
    const auto n = numero(v);
    return n ? con_signo(*n, " pp") : "—";
}

// Takes a fraction, unlike the percentage text above, and multiplies it by 100: 0.253 becomes
// "+25.3%". Passing an already scaled margin would show it a hundred times too large.
std::string _margen_texto(const Valor& v) {
    const auto n = numero(v);
    return n ? con_signo(*n * 100.0, "%") : "—";
}

// A null becomes an empty text and blanks at the ends are cut, so callers can test for empty
// without a separate null check.
std::string texto(const Valor& v) { return fmt::es_nulo(v) ? std::string() : fmt::recortar(fmt::texto_valor(v)); }

// Only the first ten characters are parsed, which drops the time from a stamp such as
// "2026-03-05T10:20:00". Text that is empty or not a date shows a dash.
std::string fecha_visible(const Valor& v) {
    const auto f = fecha_iso_ampliada(primeros(texto(v), 10));
    return f ? fmt::texto_dmy(*f) : "—";
}

// Turns a period code into its first and last day; a pair of empty optionals means no limit on
// either side. The function depends only on its arguments, and the panel's method of the same name
// feeds it the state of the widgets.
std::pair<std::optional<Fecha>, std::optional<Fecha>> _rango_periodo(const std::string& codigo_,
                                                                     const HoyDeGestiones& hoy_, Fecha desde,
                                                                     Fecha hasta) {
    const std::string codigo = codigo_.empty() ? "90" : codigo_;
    const Fecha hoy = hoy_.dia;
    // The month may differ from the one the day falls in, so the month, quarter and year codes
    // take their start from it while their end stays on the day. Without a month of its own, the
    // day's month is used.
    const Fecha mes = hoy_.mes.value_or(hoy);
    if (codigo == "TODO") return {};
    if (codigo == "MES") return {Fecha(mes.anio(), mes.mes(), 1), hoy};
    // Integer division finds the quarter's first month: for August, (8 - 1) / 3 is 2, times 3 plus
    // 1 gives 7, so the range starts on 1 July.
    if (codigo == "TRIM") return {Fecha(mes.anio(), ((mes.mes() - 1) / 3) * 3 + 1, 1), hoy};
    if (codigo == "ANIO") return {Fecha(mes.anio(), 1, 1), hoy};
    // The two dates may have been picked in reverse order; ordering them here keeps a swapped pair
    // from selecting an empty range.
    if (codigo == "CUSTOM") return {std::min(desde, hasta), std::max(desde, hasta)};
    const auto n = fmt::entero_desde_texto(codigo);
    // A code that is not a number sets no limits, as does a count beyond a million either way. The
    // bound also keeps the narrowing to 32 bits below from losing digits.
    if (!n || *n > 1'000'000 || *n < -1'000'000) return {};
    // The last day counts as one of the n, hence the minus one: "90" starts 89 days before today
    // and "1" covers today alone.
    return {hoy - static_cast<std::int32_t>(*n - 1), hoy};
}

// Writes one side of a case, the starting snapshot or the current one. The 30 day sales appear in
// each form; a margin or inactivity metric puts its own figure in front, and a metric of another
// type shows the sales alone.
std::string _valor_caso(const rv1::ResultadoV2& d, bool actual) {
    const auto& foto = actual ? d.actual : d.inicial;
    const std::string venta = _dinero_resultado_v1(Valor{foto.venta_30d});
    if (d.tipo_metrica == "MARGEN") {
        // The optional margin goes on as a null value when absent, so the text shows a dash where
        // dereferencing it would be undefined behaviour.
        return "Margen " + _margen_texto(foto.margen ? Valor{*foto.margen} : Valor{}) + " · " + venta;
    }
    if (d.tipo_metrica == "DIAS_SIN_COMPRA") {
        return fmt::cantidad_escrita(foto.dias_sin_compra ? std::to_string(*foto.dias_sin_compra) : std::string("—"),
                                     "día", "días") +
               " sin compra · " + venta;
    }
    return venta;
}

// The unit decides the wording: points for PP, days for DIAS and a percentage for the rest,
// including a change that carries no unit. A case with no change value is told as not comparable,
// which differs from a change of zero.
std::string _cambio_caso_texto(const rv1::ResultadoV2& d) {
    if (!d.cambio) return "Sin datos comparables";
    const double c = *d.cambio;
    const std::string u = d.unidad_cambio.value_or("");
    if (u == "PP") return _pp_resultado_v2(Valor{c});
    if (u == "DIAS") {
        // Zero is answered apart because the wording below would call it an improvement.
        if (c == 0) return "0 días";
        return (c > 0 ? "+" : "") +
               fmt::cantidad_escrita(std::to_string(static_cast<long long>(std::trunc(c))), "día", "días") +
               " de mejora";
    }
    return _pct_resultado_v1(Valor{c});
}

// A code without a label is returned as it stands, so a state added elsewhere still shows
// something readable. An empty one gives a dash.
std::string etiqueta_estado(const std::string& codigo) {
    if (codigo.empty()) return "—";
    if (codigo == "MEJORA_OBSERVADA") return "MEJORA OBSERVADA";
    if (codigo == "DETERIORO_OBSERVADO") return "DETERIORO OBSERVADO";
    if (codigo == "SIN_CAMBIO_CLARO") return "SIN CAMBIO CLARO";
    if (codigo == "EN_SEGUIMIENTO") return "EN SEGUIMIENTO";
    return codigo;
}

// States without a colour of their own, the one of no clear change among them, share the grey at
// the end. The pointers are string literals, so callers may keep them without copying.
const char* color_estado(const std::string& codigo) {
    if (codigo == "MEJORA_OBSERVADA") return "#188A52";
    if (codigo == "DETERIORO_OBSERVADO") return "#C74858";
    if (codigo == "EN_SEGUIMIENTO") return "#A16C14";
    return "#6E6575";
}

std::string conteo(std::int64_t n) { return fmt::miles_entero(n); }

// Reads the same summary as the indicator cards, so the line in the header and the cards below
// cannot disagree after a repaint.
std::string texto_resumen_superior(const rv1::ResumenImpacto& r) {
    return conteo(r.gestiones_reales) + " " +
           fmt::segun_cantidad(r.gestiones_reales, "gestión real", "gestiones reales") + " · " + conteo(r.con_mejora) +
           " con cambio favorable · " + conteo(r.consolidados) + " consolidadas · " + conteo(r.en_seguimiento) +
           " aún en seguimiento";
}

// Builds the rich text of the executive reading. The sentence about the greatest activity names
// the first two incidences as they come, so it is true only if the model lists the busiest ones
// first.
std::string lectura_html(const rv1::ModeloResultadosGestion& m) {
    const auto& r = m.resumen;
    std::vector<std::string> nombres;
    for (std::size_t i = 0; i < m.incidencias.size() && i < 2; ++i) nombres.push_back(m.incidencias[i].incidencia);
    std::string top = fmt::unir(nombres, ", ");
    // With no incidences the joined text is empty, and the dash keeps the sentence from ending in
    // an empty bold element.
    if (top.empty()) top = "—";
    // The indentation affects only the HTML source; rich text collapses these blanks when it is
    // shown.
    const std::string ind(10, ' ');
    return "<div style=\"font-size:11px;color:#33243F;line-height:1.45;\">\n" + ind +
           "<div style=\"color:#6F42B5;font-weight:900;font-size:12px;margin-bottom:8px;\">Impacto asistido</div>\n" +
           ind + "<div style=\"margin:7px 0;\"><b>▣ DORVA detectó " + conteo(r.gestiones_reales) +
           " oportunidades con gestión real.</b></div>\n" + ind + "<div style=\"margin:7px 0;color:#187A49;\"><b>▥ " +
           conteo(r.con_mejora) + " muestran una mejor situación actual respecto al inicio.</b></div>\n" + ind +
           "<div style=\"margin:7px 0;\">◉ La mayor actividad se concentra en <b>" + escapar_html(top) +
           "</b>.</div>\n" + ind + "<div style=\"margin:7px 0;\">◷ <b>" + conteo(r.en_seguimiento) +
           "</b> casos todavía no completan 30 días desde la primera gestión real.</div>\n" + ind +
           "<div style=\"margin-top:10px;color:#776A82;\">DORVA aporta detección y priorización; el equipo aporta la "
           "intervención. El cambio mostrado es observado, no causalidad exclusiva.</div>\n" +
           std::string(8, ' ') + "</div>";
}

// Builds the body of the dialog that VER opens. Joined by line breaks, the empty entries of the
// list become blank lines between its blocks, so they are part of the layout.
std::string texto_caso(const rv1::Caso& caso) {
    const auto& d = caso.resultado_v2;
    const std::string responsable = fmt::recortar(caso.responsable());
    const std::vector<std::string> lineas{
        texto(caso.fila["cliente"]),
        "",
        "Señal principal: " + fmt::recortar(caso.senal_principal()),
        "Responsable: " + (responsable.empty() ? std::string("—") : responsable),
        "Inicio de gestión: " + fecha_visible(Valor{d.fecha_inicio}),
        "",
        "Valor inicial: " + _valor_caso(d, false),
        "Valor actual: " + _valor_caso(d, true),
        "Cambio observado: " + _cambio_caso_texto(d),
        "Estado: " + etiqueta_estado(d.estado),
        "",
        "Impacto asistido por DORVA: evolución observada desde la primera gestión real; no implica causalidad "
        "exclusiva."};
    return fmt::unir(lineas, "\n");
}

// Lays out the workbook as plain texts with the headings as row zero, which is what escribir_libro
// expects. A column added here needs its heading in the same position.
std::vector<std::vector<std::string>> filas_libro(const std::vector<rv1::CasoCompartido>& casos) {
    std::vector<std::vector<std::string>> filas{{"Cliente", "Señal principal", "Responsable", "Inicio gestión",
                                                 "Valor inicial", "Valor actual", "Cambio observado",
                                                 "Estado resultado"}};
    for (const auto& c : casos) {
        const auto& d = c->resultado_v2;
        // The state goes out as its raw code, trimmed, whereas the table on screen shows its
        // label. The other columns use the same formatters as the table.
        filas.push_back({texto(c->fila["cliente"]), fmt::recortar(c->senal_principal()),
                         fmt::recortar(c->responsable()), fecha_visible(Valor{d.fecha_inicio}), _valor_caso(d, false),
                         _valor_caso(d, true), _cambio_caso_texto(d), fmt::recortar(d.estado)});
    }
    return filas;
}

// ---- Card and charts ---------------------------------------------------------------------------

TarjetaResultadoV1::TarjetaResultadoV1(const QString& titulo_, const QString& nota_, const QString& icono,
                                       const QString& acento, QWidget* parent)
    : QFrame(parent) {
    // The name ties the frame to the QFrame#resKpi rule of the panel's style sheet; without it the
    // card loses its background and border.
    setObjectName(QStringLiteral("resKpi"));
    setFixedHeight(78);
    auto* lay = new QHBoxLayout(this);
    lay->setContentsMargins(12, 8, 12, 8);
    lay->setSpacing(9);
    auto* ic = new QLabel(icono);
    ic->setAlignment(Qt::AlignCenter);
    ic->setFixedSize(38, 38);
    // The accent is pasted into the style sheet as it is, so it has to be a colour that the style
    // sheet syntax understands.
    ic->setStyleSheet(QStringLiteral("background:#F4EEFA;color:") + acento +
                      QStringLiteral(";border:none;border-radius:10px;font-size:19px;font-weight:900;"));
    auto* col = new QVBoxLayout();
    col->setSpacing(0);
    titulo = new QLabel(q(fmt::mayusculas(s(titulo_))));
    titulo->setStyleSheet(QStringLiteral("color:") + acento +
                          QStringLiteral(";font-size:10px;font-weight:900;border:none;"));
    // The dash stands until the panel's first paint writes a count through this public label.
    valor = new QLabel(QStringLiteral("—"));
    valor->setStyleSheet(QStringLiteral("color:#21132F;font-size:20px;font-weight:900;border:none;"));
    nota = new QLabel(nota_);
    nota->setWordWrap(false);
    nota->setStyleSheet(QStringLiteral("color:#7B7086;font-size:9px;border:none;"));
    for (auto* l : {titulo, valor, nota}) {
        // A QLabel guesses by default whether its text is rich; fixing plain text makes it show
        // characters such as "<" literally.
        l->setTextFormat(Qt::PlainText);
        col->addWidget(l);
    }
    lay->addWidget(ic);
    lay->addLayout(col, 1);
}

GraficoInicialActual::GraficoInicialActual(QWidget* parent) : QWidget(parent) { setMinimumHeight(200); }

// Keeps its own copy, so the chart can repaint at any later time without the caller's summary.
// update() only queues the painting, so several changes in a row cost one repaint.
void GraficoInicialActual::setDatos(const rv1::ResumenImpacto& resumen) {
    datos = resumen;
    update();
}

// Draws three groups of two bars, the start beside the present. Money, margin and client counts
// have no common unit, so each group is scaled to its own larger value: heights compare within a
// group and not between groups.
void GraficoInicialActual::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double w = std::max(1, width()), h = std::max(1, height());
    const double left = 48, top = 18, right = 14;
    // The 36 pixels under the base line hold the group names and the legend. The floor of 40 keeps
    // the bars drawable in a very low widget.
    const double base = h - 36, alto = std::max(40.0, base - top), gw = (w - left - right) / 3;
    p.setPen(QPen(QColor("#EDE5F3"), 1));
    for (int i = 0; i < 5; ++i) {
        const int y = static_cast<int>(top + alto * i / 4);
        p.drawLine(QPointF(left, y), QPointF(w - right, y));
    }
    const double vi = datos.venta_inicial, va = datos.venta_actual;
    // The 1.0 in the list prevents a division by zero when both amounts are zero, and the client
    // count below has the same guard.
    const double maxi = std::max({vi, va, 1.0});
    const auto mi = datos.margen_inicial, ma = datos.margen_actual;
    // Margins are fractions, so their floor is 0.01 and not 1: with a floor of 1, a margin of 0.25
    // would fill only a quarter of the bar height.
    double mx = 0.01;
    if (mi) mx = std::max(mx, std::fabs(*mi));
    if (ma) mx = std::max(mx, std::fabs(*ma));
    const double ci = static_cast<double>(datos.clientes_activos_inicial);
    const double ca = static_cast<double>(datos.clientes_activos_actual);
    const double den = std::max({ci, ca, 1.0});
    struct Grupo {
        const char* nombre;
        double ri, ra;
        QString ti, ta;
    };
    // A missing margin travels as a null value, so its label reads as a dash although its bar is
    // drawn at the minimum height.
    const auto margen = [](const std::optional<double>& m) { return m ? Valor{*m} : Valor{}; };
    const auto entero = [](double v) { return q(fmt::miles_entero(static_cast<std::int64_t>(std::trunc(v)))); };
    // Negative sales are clamped to an empty bar, while margins use their absolute size; in both
    // cases the label keeps the real figure with its sign. Sales of 50 and 100 give the ratios 0.5
    // and 1.
    const Grupo grupos[] = {{"Facturación 30d", std::max(0.0, vi) / maxi, std::max(0.0, va) / maxi,
                             q(_dinero_grafico_resultado(Valor{vi})), q(_dinero_grafico_resultado(Valor{va}))},
                            {"Margen promedio", mi ? std::fabs(*mi) / mx : 0.0, ma ? std::fabs(*ma) / mx : 0.0,
                             q(_margen_texto(margen(mi))), q(_margen_texto(margen(ma)))},
                            {"Clientes activos", ci / den, ca / den, entero(ci), entero(ca)}};
    for (int gi = 0; gi < 3; ++gi) {
        const auto& g = grupos[gi];
        // Bars reach at most 68 % of the plot height, which leaves room above the tallest one for
        // its value label.
        const double cx = left + gw * (gi + 0.5), bw = std::min(38.0, gw * 0.18), maxbar = alto * 0.68;
        const struct {
            double dx, ratio;
            const char* color;
            // The offsets place the pair around the centre of the group with a gap of 8 pixels:
            // the first bar ends 4 before it and the second starts 4 after.
            QString texto;
        } barras[] = {{-bw - 4, g.ri, "#CDB6EA", g.ti}, {4, g.ra, "#7E43C4", g.ta}};
        for (const auto& b : barras) {
            // A zero would give no bar at all, so the height has a floor of 3 pixels. With alto at
            // 200, maxbar is 136 and a ratio of 0.5 gives a bar of 68.
            const double bh = std::max(3.0, maxbar * b.ratio), x = cx + b.dx, y = base - bh;
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(b.color));
            p.drawRoundedRect(QRectF(x, y, bw, bh), 4, 4);
            p.setPen(QColor("#29193A"));
            p.setFont(fuente(8, QFont::DemiBold));
            p.drawText(QRectF(x - 22, y - 19, bw + 44, 17), Qt::AlignCenter, b.texto);
        }
        p.setPen(QColor("#62556D"));
        p.setFont(fuente(8));
        // Just under the bars, so that the legend along the bottom edge stays clear of it.
        p.drawText(QRectF(left + gw * gi, base + 3, gw, 15), Qt::AlignCenter, QString::fromUtf8(g.nombre));
    }
    p.setPen(Qt::NoPen);
    p.setBrush(QColor("#CDB6EA"));
    p.drawEllipse(QRectF(left, h - 14, 8, 8));
    p.setPen(QColor("#62556D"));
    p.drawText(QPointF(left + 13, h - 7), QStringLiteral("Inicio de gestión"));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor("#7E43C4"));
    p.drawEllipse(QRectF(left + 120, h - 14, 8, 8));
    p.setPen(QColor("#62556D"));
    p.drawText(QPointF(left + 133, h - 7), QStringLiteral("Situación actual"));
}

GraficoIncidencias::GraficoIncidencias(QWidget* parent) : QWidget(parent) { setMinimumHeight(190); }

// Keeps the first five rows in the order received, so the caller's order decides which incidences
// are seen. Taking the smaller of five and the size keeps the end iterator inside a shorter list.
void GraficoIncidencias::setDatos(const std::vector<rv1::FilaIncidencia>& f) {
    filas.assign(f.begin(), f.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(5, f.size())));
    update();
}

// Draws a row per incidence with its name, a bar of managed cases and over it the bar of improved
// ones, followed by both counts. The bars share one scale, so their lengths can be compared across
// rows.
void GraficoIncidencias::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double w = width(), h = height();
    const int n = static_cast<int>(filas.size());
    // An empty list leaves nothing to lay out, so a message takes the place of the axes and the
    // legend.
    if (n == 0) {
        p.setPen(QColor("#7B7086"));
        p.drawText(rect(), Qt::AlignCenter, QStringLiteral("Sin gestiones para el filtro actual"));
        return;
    }
    // Rows share the height left after the top margin and the legend: 190 pixels and five rows
    // give (190 - 42) / 5 = 29.6 each. Below 28 they stop shrinking.
    const double top = 18, rh = std::max(28.0, (h - 42) / std::max(1, n));
    // Names take about a third of the width up to 160 pixels, and 112 on the right are kept for
    // the counts. At a width of 500 the bars run from 168 to 388, which is 220 pixels.
    const double labelw = std::min(160.0, 0.34 * w), barleft = labelw + 8, barright = w - 112;
    const double bw = std::max(50.0, barright - barleft);
    // Starting from 1 avoids dividing by zero when no row has managed cases.
    std::int64_t maxi = 1;
    for (const auto& f : filas) maxi = std::max(maxi, f.gestionadas);
    p.setFont(fuente(8));
    for (int i = 0; i < n; ++i) {
        const auto& f = filas[static_cast<std::size_t>(i)];
        const double y = top + i * rh;
        p.setPen(QColor("#42314F"));
        p.drawText(QRectF(0, y, labelw - 5, rh), Qt::AlignVCenter, q(fmt::recortar(f.incidencia)).left(28));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor("#A77AD7"));
        // The length is proportional to the largest row: 12 cases out of a maximum of 20 on a 220
        // pixel track measure 132.
        p.drawRoundedRect(QRectF(barleft, y + 8, static_cast<double>(f.gestionadas) * bw / static_cast<double>(maxi),
                                 std::max(8.0, rh - 16)),
                          4, 4);
        // Painted after the managed bar and from the same left edge, so it covers the first part
        // of it and the purple that remains shows the cases without improvement. Reversing the
        // order would hide the green.
        if (f.con_mejora != 0) {
            p.setBrush(QColor("#65C18C"));
            p.drawRoundedRect(QRectF(barleft, y + 8, static_cast<double>(f.con_mejora) * bw / static_cast<double>(maxi),
                                     std::max(8.0, rh - 16)),
                              4, 4);
        }
        p.setPen(QColor("#5C4C68"));
        p.drawText(QRectF(barright + 6, y, 100, rh), Qt::AlignVCenter,
                   QString::fromStdString(std::to_string(f.gestionadas) + " gest. · " + std::to_string(f.con_mejora) +
                                          " mejora"));
    }
    p.setPen(Qt::NoPen);
    p.setBrush(QColor("#A77AD7"));
    p.drawEllipse(QRectF(8, h - 13, 8, 8));
    p.setPen(QColor("#6B5C75"));
    p.drawText(QPointF(21, h - 6), QStringLiteral("Gestionadas"));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor("#65C18C"));
    p.drawEllipse(QRectF(100, h - 13, 8, 8));
    p.setPen(QColor("#6B5C75"));
    p.drawText(QPointF(113, h - 6), QStringLiteral("Con mejora"));
}

// Turns "2026-03" into "Mar 2026" for the axis. Text without exactly one hyphen, or with a month
// that is not a number, comes back trimmed but otherwise unchanged.
std::string etiqueta_mes(const std::string& periodo_) {
    // The empty first entry lets the month number index the table directly, without subtracting
    // one.
    static const std::array<const char*, 13> MESES{"",    "Ene", "Feb", "Mar", "Abr", "May", "Jun",
                                                   "Jul", "Ago", "Sep", "Oct", "Nov", "Dic"};
    const std::string periodo = fmt::recortar(periodo_);
    const auto guion = periodo.find('-');
    if (guion == std::string::npos || periodo.find('-', guion + 1) != std::string::npos) return periodo;
    const std::string anio = periodo.substr(0, guion), mes = periodo.substr(guion + 1);
    const auto n = fmt::entero_desde_texto(mes);
    if (!n) return periodo;
    // The range check comes before the lookup because the table ends at 12; a month such as 13
    // keeps its own digits and gives "13 2026".
    return (*n >= 1 && *n <= 12 ? std::string(MESES[static_cast<std::size_t>(*n)]) : mes) + " " + anio;
}

GraficoEvolucion::GraficoEvolucion(QWidget* parent) : QWidget(parent) { setMinimumHeight(120); }

void GraficoEvolucion::setDatos(const std::vector<rv1::FilaEvolucion>& f) {
    filas = f;
    update();
}

// Draws three counters per month as lines on one shared scale, so their heights compare directly.
// The right margin of 120 pixels belongs to the legend.
void GraficoEvolucion::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double w = width(), h = height();
    const std::size_t n = filas.size();
    if (n == 0) {
        p.setPen(QColor("#7B7086"));
        p.drawText(rect(), Qt::AlignCenter, QStringLiteral("Todavía no hay meses de gestión comparables"));
        return;
    }
    std::int64_t maxi = 1;
    // The maximum runs over the three counters and not just the managed ones, so no line can leave
    // the plot; the initial 1 keeps the scale from having zero length.
    for (const auto& f : filas) maxi = std::max({maxi, f.gestionadas, f.con_mejora, f.consolidadas});
    p.setPen(QPen(QColor("#ECE4F2"), 1));
    for (int i = 0; i < 4; ++i) {
        // The grid covers the same span as the vertical scale, from 15 down to h - 28. At a height
        // of 120 the lines fall at 15, 40, 66 and 92, so the lowest marks zero and the highest the
        // maximum.
        const int y = static_cast<int>(15 + (h - 43) * i / 3);
        p.drawLine(QPointF(38, y), QPointF(w - 120, y));
    }
    // x at a fraction of the plot's width (one month sits in the middle), y from zero at the bottom to the largest count.
    const ui::kit::grafico::Escala x{0.0, 1.0, 38, w - 120};
    // The pixel range is given from bottom to top because Qt's y grows downwards, while larger
    // counts must appear higher.
    const ui::kit::grafico::Escala y{0.0, static_cast<double>(maxi), h - 28, 15};
    const auto x_de = [&](std::size_t i) {
        // A single month would divide by n - 1 = 0, so it takes the middle of the plot. With three
        // months the fractions are 0, 0.5 and 1.
        return x(n > 1 ? static_cast<double>(i) / static_cast<double>(n - 1) : 0.5);
    };
    const auto y_de = [&](std::int64_t v) { return y(static_cast<double>(v)); };
    const struct {
        // A pointer to member lets one loop draw the three counters. The same table feeds the
        // legend, so a series added here gets its line, its dots and its legend entry together.
        std::int64_t rv1::FilaEvolucion::*campo;
        const char* color;
        const char* leyenda;
    } series[] = {{&rv1::FilaEvolucion::gestionadas, "#7E43C4", "Gestionadas"},
                  {&rv1::FilaEvolucion::con_mejora, "#59B981", "Con mejora observada"},
                  {&rv1::FilaEvolucion::consolidadas, "#D85B6A", "Consolidado"}};
    for (const auto& serie : series) {
        std::vector<QPointF> puntos;
        for (std::size_t i = 0; i < n; ++i) puntos.emplace_back(x_de(i), y_de(filas[i].*serie.campo));
        p.setPen(QPen(QColor(serie.color), 2));
        // Starting at the second point leaves a single month as a lone dot. The lines go first so
        // that the white filled dots, drawn with the same pen, cover the joints.
        for (std::size_t i = 1; i < n; ++i) p.drawLine(puntos[i - 1], puntos[i]);
        p.setBrush(QColor(paleta::BLANCO));
        for (const auto& pt : puntos) p.drawEllipse(pt, 3, 3);
    }
    p.setFont(fuente(8));
    p.setPen(QColor("#6B5C75"));
    // Each label is a 76 pixel box centred on its month, 38 to either side, which lines it up with
    // the dot above.
    for (std::size_t i = 0; i < n; ++i)
        p.drawText(QRectF(x_de(i) - 38, h - 23, 76, 18), Qt::AlignCenter, q(etiqueta_mes(filas[i].periodo)));
    double ly = 18;
    for (const auto& serie : series) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(serie.color));
        p.drawEllipse(QRectF(w - 112, ly, 8, 8));
        p.setPen(QColor("#64566F"));
        p.drawText(QPointF(w - 98, ly + 8), QString::fromUtf8(serie.leyenda));
        ly += 22;
    }
}

// ---- Services --------------------------------------------------------------------------------------

ServiciosPanelResultados ServiciosPanelResultados::predeterminadas() {
    // Fills the services with their working implementations. They are plain functions the panel
    // receives at construction, so others can take their place without touching the panel.
    ServiciosPanelResultados sv;
    sv.analizar = [](std::int64_t empresa_id, const std::vector<Registro>& supervision, const std::optional<Fecha>& ini,
                     const std::optional<Fecha>& fin) {
        // Only the dates limit this analysis; the seller, incidence and state are asked for as
        // "all". Those choices are applied later by filtrar, so changing one of them needs no new
        // analysis.
        return rv1::analizar_resultados(
            empresa_id, supervision, std::string("TODOS"), ini ? Valor{fmt::texto_iso(*ini)} : Valor{},
            fin ? Valor{fmt::texto_iso(*fin)} : Valor{}, std::nullopt, std::string("TODAS"), std::string("TODOS"));
    };
    sv.filtrar = [](const rv1::ModeloResultadosGestion& base, const std::string& ven, const std::string& inc,
                    const std::string& est) { return rv1::filtrar_resultados(base, ven, inc, est); };
    // The periods end on the day a management recorded today falls on: on a
    // past export, the day after the data's cut; their month is the one
    // whose views list it (that cut's, where the day opens the next).
    sv.hoy = []() -> HoyDeGestiones {
        try {
            const auto g = core::servicios::calendario_datos::gestiones_de_hoy(1);
            return {g.dia, g.mes};
        } catch (const std::exception&) {
            // An unreadable store is told by the analysis itself.
            return fmt::hoy_local();
        }
    };
    sv.informacion = [](QWidget* padre, const QString& t, const QString& x) {
        caja(padre, QMessageBox::Information, t, x);
    };
    sv.critico = [](QWidget* padre, const QString& t, const QString& x) { caja(padre, QMessageBox::Critical, t, x); };
    sv.ruta_excel = [](QWidget* padre) {
        // A cancelled dialog gives an empty path, which the export takes as the signal to stop
        // without a message.
        return QFileDialog::getSaveFileName(padre, QStringLiteral("Descargar resultados"),
                                            QStringLiteral("DORVA_RESULTADOS.xlsx"), QStringLiteral("Excel (*.xlsx)"));
    };
    sv.escribir_libro = [](const std::string& ruta, const std::vector<std::vector<std::string>>& filas) {
        namespace xe = core::plataforma::xlsx_escritura;
        xe::Hoja hoja;
        hoja.nombre = "Resultados";
        // The first row becomes the headings and the loop below starts at the second, matching the
        // layout of filas_libro. The check keeps front() from being called on an empty list.
        if (!filas.empty()) hoja.encabezados = filas.front();
        for (std::size_t i = 1; i < filas.size(); ++i) {
            std::vector<Valor> fila;
            for (const auto& celda : filas[i]) fila.emplace_back(celda);  // texts only, amounts and dates included
            hoja.filas.push_back(std::move(fila));
        }
        xe::escribir_libro(std::filesystem::path(ruta), {hoja});
    };
    return sv;
}

// ---- The panel ---------------------------------------------------------------------------------------

namespace {
// Together with fecha below this converts between Qt's dates and the core's, so that QDate stays
// inside the widgets and Fecha is used for the calculations.
QDate qdate(Fecha f) { return QDate(f.anio(), static_cast<int>(f.mes()), static_cast<int>(f.dia())); }
Fecha fecha(const QDate& d) {
    return Fecha(d.year(), static_cast<unsigned>(d.month()), static_cast<unsigned>(d.day()));
}

// Creates a label without a parent; the layout it is added to hands it to the owning widget, so a
// caller has to place it. The object name, when given, selects its rule in the panel's style
// sheet.
QLabel* etiqueta(const QString& t, const char* objeto = nullptr, const QString& estilo = {}) {
    auto* l = new QLabel(t);
    l->setTextFormat(Qt::PlainText);
    if (objeto) l->setObjectName(QString::fromLatin1(objeto));
    if (!estilo.isEmpty()) l->setStyleSheet(estilo);
    return l;
}
}  // namespace

// Builds the widgets but loads no data: the figures keep their dashes until
// cargar_desde_controlador is called. The controller may be null, in which case the loads use
// company 1, generation 0 and no supervision rows.
PanelResultadosV1::PanelResultadosV1(AnfitrionResultados* ctl, QWidget* parent, ServiciosPanelResultados srvs)
    : QWidget(parent), controlador(ctl), servicios(std::move(srvs)) {
    _construir_estilo();

    auto* marco = new QVBoxLayout(this);
    marco->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    // The content follows the width of the viewport, so the panel scrolls vertically only.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* contenido = new QWidget();
    auto* root = new QVBoxLayout(contenido);
    root->setContentsMargins(10, 7, 10, 10);
    root->setSpacing(7);
    scroll->setWidget(contenido);
    marco->addWidget(scroll);

    _construir_encabezado(root);
    // This section connects the choosers to the load, which needs the table model and the reading
    // that later sections create. No section after it may therefore change a chooser's value while
    // building.
    _construir_filtros(root);
    _construir_resumen(root);
    _construir_indicadores(root);
    _construir_analisis(root);
    _construir_detalle(root);
}

void PanelResultadosV1::_construir_estilo() {
    // The "#res" selectors match the object names set while building, so both must be renamed
    // together. The leading dot in ".QTableView" limits a rule to that exact class and leaves its
    // subclasses alone.
    setStyleSheet(
        QStringLiteral("QWidget{font-family:'Segoe UI', ") + QString::fromLatin1(ui::FAMILIA_FUENTE) +
        QStringLiteral(
            ";}\n"
            "QFrame#resCard,QFrame#resKpi{background:#FFFFFF;border:1px solid #E4D8EE;border-radius:10px;}\n"
            "QFrame#resHero{background:#FFFFFF;border:1px solid #DDCFE9;border-radius:11px;}\n"
            "QFrame#resHeroIni{background:#FAF7FD;border:1px solid #EEE6F4;border-radius:9px;}\n"
            "QFrame#resHeroCambio{background:#F1FBF5;border:1px solid #D7F0E0;border-radius:9px;}\n"
            "QLabel#resTitulo{font-size:20px;font-weight:900;color:#241630;border:none;}\n"
            "QLabel#resSub{font-size:10px;color:#766A82;border:none;}\n"
            "QLabel#resSeccion{font-size:12px;font-weight:900;color:#5F31A5;border:none;}\n"
            "QLabel#resValor{font-size:20px;font-weight:900;color:#241630;border:none;}\n"
            "QComboBox{background:#FFFFFF;border:1px solid #D9CDE5;border-radius:6px;padding:6px 9px;min-height:24px;}\n"
            // The list's current entry: else it takes the box's white under white text.
            "QComboBox::item{background:#FFFFFF;color:#241630;}QComboBox::item:selected{background:#EFE6F8;color:#241630;}\n"
            "QPushButton#resActualizar{background:#7C43BE;color:white;border:none;border-radius:6px;font-weight:900;"
            "padding:7px 15px;}\n"
            "QPushButton#resSec{background:#FFFFFF;color:#6F42B5;border:1px solid #D7C5E6;border-radius:6px;"
            "font-weight:800;padding:5px 10px;}\n"
            "QPushButton#resActualizar:disabled{background:#C9B6E0;color:#F6F2FA;}\n"
            "QPushButton#resSec:disabled{background:#F7F5F9;color:#B2A7BD;border-color:#EAE3F0;}\n"
            "QHeaderView::section{background:#F3EDF8;color:#59367D;padding:5px;border:none;font-weight:800;"
            "font-size:9px;}\n"
            ".QTableView{background:#FFFFFF;alternate-background-color:#FCFAFD;gridline-color:#EEE7F3;border:none;}\n"
            ".QTableView::item{padding:3px;font-size:9px;}\n"
            "QTextBrowser{background:#FFFFFF;border:none;}\n"
            "QScrollArea{border:none;background:transparent;}\n"
            "QScrollBar:vertical{background:#F5F1F8;width:8px;margin:1px;}\n"
            "QScrollBar::handle:vertical{background:#B99CD1;min-height:30px;border-radius:4px;}\n"
            "QScrollBar::add-line:vertical,QScrollBar::sub-line:vertical{height:0px;}"));
}

// Header.
void PanelResultadosV1::_construir_encabezado(QVBoxLayout* root) {
    auto* cab = new QHBoxLayout();
    auto* tit = new QVBoxLayout();
    tit->setSpacing(0);
    tit->addWidget(etiqueta(QStringLiteral("RESULTADOS"), "resTitulo"));
    tit->addWidget(etiqueta(QStringLiteral("Cómo evolucionaron las oportunidades después de que el equipo actuó sobre "
                                           "señales detectadas por DORVA."),
                            "resSub"));
    cab->addLayout(tit, 1);
    resumen_superior = etiqueta(QStringLiteral("—"), nullptr,
                                QStringLiteral("font-size:9px;color:#5F3D7A;font-weight:700;border:none;"));
    cab->addWidget(resumen_superior);
    // The click is connected in the filter section, along with the other controls that start a
    // load.
    btn_actualizar = new QPushButton(QStringLiteral("ACTUALIZAR"));
    btn_actualizar->setObjectName(QStringLiteral("resActualizar"));
    cab->addWidget(btn_actualizar);
    root->addLayout(cab);
}

// Filters.
void PanelResultadosV1::_construir_filtros(QVBoxLayout* root) {
    auto* filtros = new QHBoxLayout();
    filtros->setSpacing(7);
    periodo = new QComboBox();
    // The second text is stored as the item's data, and it is the code that _rango_periodo
    // interprets; the visible wording can change without affecting the range.
    const std::pair<const char*, const char*> periodos[] = {
        {"Mes actual", "MES"},       {"Últimos 30 días", "30"},    {"Últimos 60 días", "60"},
        {"Últimos 90 días", "90"},   {"Trimestre actual", "TRIM"}, {"Año actual", "ANIO"},
        {"Personalizado", "CUSTOM"}, {"Todo el historial", "TODO"}};
    for (const auto& [t, c] : periodos) periodo->addItem(QString::fromUtf8(t), QString::fromUtf8(c));
    // The default is chosen before the signals are connected, so it does not start a load on a
    // panel that is still half built.
    periodo->setCurrentIndex(periodo->findData(QStringLiteral("90")));
    periodo->setToolTip(
        QStringLiteral("Filtra por la fecha de la primera gestión real. No filtra ventas ni fecha de detección."));
    vendedor = new QComboBox();
    vendedor->addItem(QStringLiteral("Todos los vendedores"), QStringLiteral("TODOS"));
    incidencia = new QComboBox();
    incidencia->addItem(QStringLiteral("Todas las incidencias"), QStringLiteral("TODAS"));
    estado_res = new QComboBox();
    // The codes must equal the state codes of the results, since the chosen one is passed to the
    // filter as it is.
    const std::pair<const char*, const char*> estados[] = {{"Todos los estados de resultado", "TODOS"},
                                                           {"Mejora observada", "MEJORA_OBSERVADA"},
                                                           {"Deterioro observado", "DETERIORO_OBSERVADO"},
                                                           {"Sin cambio claro", "SIN_CAMBIO_CLARO"},
                                                           {"Aún en seguimiento", "EN_SEGUIMIENTO"}};
    for (const auto& [t, c] : estados) estado_res->addItem(QString::fromUtf8(t), QString::fromUtf8(c));
    auto* leyenda = new QFrame();
    auto* ley = new QHBoxLayout(leyenda);
    ley->setContentsMargins(5, 0, 0, 0);
    ley->setSpacing(4);
    ley->addWidget(etiqueta(QStringLiteral("▣"), nullptr, QStringLiteral("color:#7C43BE;font-size:16px;border:none;")));
    auto* ley_texto = etiqueta(QStringLiteral("Período de primera gestión real"), nullptr,
                               QStringLiteral("color:#6D5D78;font-size:9px;border:none;"));
    ley_texto->setToolTip(QStringLiteral("Esta fecha decide qué oportunidades entran a RESULTADOS."));
    ley->addWidget(ley_texto);
    filtros->addWidget(leyenda);
    for (auto* c : {periodo, vendedor, incidencia, estado_res}) filtros->addWidget(c, 1);
    const Fecha hoy = servicios.hoy().dia;
    // Today minus 89 days through today makes 90 days, so switching to the custom period starts
    // from the same span as the default "90".
    desde_personalizado = new QDateEdit(qdate(hoy - 89));
    hasta_personalizado = new QDateEdit(qdate(hoy));
    desde_personalizado->setToolTip(QStringLiteral("Primera gestión real desde esta fecha"));
    hasta_personalizado->setToolTip(QStringLiteral("Primera gestión real hasta esta fecha"));
    for (auto* d : {desde_personalizado, hasta_personalizado}) {
        d->setCalendarPopup(true);
        d->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
        // The date editors stay hidden until the custom period is chosen;
        // _cambio_periodo_resultados shows them.
        d->hide();
        filtros->addWidget(d);
    }
    root->addLayout(filtros);
    root->addWidget(
        etiqueta(QStringLiteral("Fecha filtrada: primera gestión real · No filtra ventas ni fecha de detección."),
                 nullptr, QStringLiteral("color:#84748F;font-size:8px;border:none;padding-left:4px;")));

    // The button passes true, which recalculates even when no filter or data generation has
    // changed. The choosers pass false and can be answered from what is already calculated.
    connect(btn_actualizar, &QPushButton::clicked, this, [this] { cargar_desde_controlador(true); });
    connect(periodo, &QComboBox::currentIndexChanged, this, [this] { _cambio_periodo_resultados(); });
    for (auto* c : {vendedor, incidencia, estado_res})
        connect(c, &QComboBox::currentIndexChanged, this, [this] { cargar_desde_controlador(false); });
    for (auto* d : {desde_personalizado, hasta_personalizado})
        connect(d, &QDateEdit::dateChanged, this, [this] {
            // Outside the custom period the two dates do not enter the range, so a change in them
            // has nothing to reload.
            if (periodo->currentData().toString() == QStringLiteral("CUSTOM")) cargar_desde_controlador(false);
        });
}

// Summary frame.
void PanelResultadosV1::_construir_resumen(QVBoxLayout* root) {
    auto* hero = new QFrame();
    hero->setObjectName(QStringLiteral("resHero"));
    auto* hl = new QVBoxLayout(hero);
    hl->setContentsMargins(12, 9, 12, 10);
    hl->setSpacing(7);
    auto* fila_t = new QHBoxLayout();
    auto* icono = etiqueta(QStringLiteral("▥"), nullptr,
                           QStringLiteral("background:#F2EAF9;color:#7C43BE;border-radius:10px;font-size:20px;"
                                          "font-weight:900;"));
    icono->setFixedSize(38, 38);
    icono->setAlignment(Qt::AlignCenter);
    fila_t->addWidget(icono);
    auto* col_t = new QVBoxLayout();
    col_t->setSpacing(0);
    col_t->addWidget(etiqueta(QStringLiteral("IMPACTO ASISTIDO POR DORVA"), "resSeccion"));
    auto* sub_t =
        etiqueta(QStringLiteral("DORVA detectó. El equipo actuó. Ahora medimos cómo cambió la situación desde "
                                "el inicio de la gestión hasta hoy."),
                 "resSub");
    sub_t->setWordWrap(true);
    col_t->addWidget(sub_t);
    fila_t->addLayout(col_t, 1);
    hl->addLayout(fila_t);
    auto* bloques = new QHBoxLayout();
    bloques->setSpacing(9);
    // Each block returns its frame and its two value labels; the labels are kept as members
    // because _pintar writes the figures into them later.
    std::tie(hero_ini, h_ini_venta, h_ini_margen) = _hero_bloque(
        QStringLiteral("SITUACIÓN AL INICIAR GESTIÓN"),
        QStringLiteral("Fotografía comercial al momento de la primera gestión real."), QStringLiteral("▣"), false);
    std::tie(hero_act, h_act_venta, h_act_margen) =
        _hero_bloque(QStringLiteral("SITUACIÓN ACTUAL"),
                     QStringLiteral("Situación comercial de las mismas oportunidades en el último corte."),
                     QStringLiteral("▥"), false);
    std::tie(hero_cam, h_cam_venta, h_cam_margen) =
        _hero_bloque(QStringLiteral("CAMBIO OBSERVADO"),
                     QStringLiteral("Diferencia entre la situación actual y la inicial."), QStringLiteral("↗"), true);
    for (auto* b : {hero_ini, hero_act, hero_cam}) bloques->addWidget(b, 1);
    hl->addLayout(bloques);
    root->addWidget(hero);
}

// Indicator cards.
void PanelResultadosV1::_construir_indicadores(QVBoxLayout* root) {
    auto* kpis = new QHBoxLayout();
    kpis->setSpacing(7);
    // Titles and notes are fixed here, and only the value label of these cards changes, in
    // _pintar.
    k_gest = new TarjetaResultadoV1(QStringLiteral("Gestiones reales"), QStringLiteral("Intervenciones válidas"),
                                    QStringLiteral("▣"));
    k_mej = new TarjetaResultadoV1(QStringLiteral("Con mejora observada"), QStringLiteral("Cambio favorable vs inicio"),
                                   QStringLiteral("▥"), QStringLiteral("#188A52"));
    k_cons = new TarjetaResultadoV1(QStringLiteral("Resultado consolidado"), QStringLiteral("Con ventana suficiente"),
                                    QStringLiteral("▤"));
    k_seg = new TarjetaResultadoV1(QStringLiteral("Aún en seguimiento"), QStringLiteral("Todavía evolucionando"),
                                   QStringLiteral("◷"));
    k_imp = new TarjetaResultadoV1(QStringLiteral("Clientes con impacto"), QStringLiteral("Impacto asistido observado"),
                                   QStringLiteral("◉"));
    for (auto* k : {k_gest, k_mej, k_cons, k_seg, k_imp}) kpis->addWidget(k, 1);
    root->addLayout(kpis);
}

// Analysis grid.
void PanelResultadosV1::_construir_analisis(QVBoxLayout* root) {
    auto* grid = new QGridLayout();
    grid->setSpacing(8);
    graf_ini = new GraficoInicialActual();
    graf_inc = new GraficoIncidencias();
    graf_evo = new GraficoEvolucion();
    lectura = new QTextBrowser();
    lectura->setMinimumHeight(205);
    auto* c1 = _card(QStringLiteral("INICIAL VS ACTUAL"));
    c1->layout()->addWidget(graf_ini);
    auto* c2 = _card(QStringLiteral("RESULTADO POR INCIDENCIA"));
    c2->layout()->addWidget(graf_inc);
    auto* c3 = _card(QStringLiteral("LECTURA EJECUTIVA"));
    c3->layout()->addWidget(lectura);
    auto* c4 = _card(QStringLiteral("EVOLUCIÓN DESDE LA GESTIÓN"));
    c4->layout()->addWidget(graf_evo);
    grid->addWidget(c1, 0, 0);
    grid->addWidget(c2, 0, 1);
    // The reading spans both rows of the third column, and the evolution chart below spans the
    // first two columns, so the four cards fill the grid without a gap.
    grid->addWidget(c3, 0, 2, 2, 1);
    grid->addWidget(c4, 1, 0, 1, 2);
    // The stretches are relative shares; as they add up to 100 they can be read as percentages of
    // the spare width.
    grid->setColumnStretch(0, 42);
    grid->setColumnStretch(1, 34);
    grid->setColumnStretch(2, 24);
    root->addLayout(grid);
}

// Detail.
void PanelResultadosV1::_construir_detalle(QVBoxLayout* root) {
    auto* det = _card(QStringLiteral("DETALLE DE RESULTADOS"));
    auto* herramientas = new QHBoxLayout();
    herramientas->addStretch(1);
    btn_excel = new QPushButton(QStringLiteral("⇩  DESCARGAR EXCEL"));
    btn_excel->setObjectName(QStringLiteral("resSec"));
    herramientas->addWidget(btn_excel);
    // The cast depends on _card creating a QVBoxLayout; another layout type there would make this
    // line undefined behaviour.
    static_cast<QVBoxLayout*>(det->layout())->addLayout(herramientas);
    tabla_detalle = new QTableView;
    // The table is the parent of its model, so both are destroyed together.
    modelo_detalle = new ui::kit::ModeloTabla(tabla_detalle);
    {
        const QStringList titulos = {"Cliente",          "Señal principal",  "Responsable",
                                     "Inicio gestión",   "Valor inicial",    "Valor actual",
                                     "Cambio observado", "Estado resultado", "Ver"};
        std::vector<ui::kit::ColumnaTabla> columnas;
        for (int c = 0; c < titulos.size(); ++c) {
            ui::kit::ColumnaTabla col;
            col.titulo = titulos[c];
            // The last column holds each row's VER button.
            col.texto = [this, c](int i) {
                // The functions read _filas_detalle by row number whenever the view asks, so the
                // vector must hold as many rows as the model reports. The ninth column has no text
                // of its own, and the test keeps it from indexing past the eight stored ones.
                return c < 8 ? _filas_detalle[static_cast<std::size_t>(i)].textos[c] : QString();
            };
            // Only the state column gets a colour function, which returns the colour computed from
            // the state code when the row was built.
            if (c == 7)
                col.color = [this](int i) { return QVariant(_filas_detalle[static_cast<std::size_t>(i)].color); };
            columnas.push_back(std::move(col));
        }
        // The model starts with the columns and no rows; _pintar_detalle fills them later.
        modelo_detalle->fijar(0, std::move(columnas));
    }
    tabla_detalle->setModel(modelo_detalle);
    _config_tabla(tabla_detalle);
    auto* hh = tabla_detalle->horizontalHeader();
    // The client and signal columns share the spare width because their texts vary most, the next
    // six fit their content, and the button column stays at a fixed 72 pixels.
    hh->setSectionResizeMode(0, QHeaderView::Stretch);
    hh->setSectionResizeMode(1, QHeaderView::Stretch);
    for (int c = 2; c <= 7; ++c) hh->setSectionResizeMode(c, QHeaderView::ResizeToContents);
    hh->setSectionResizeMode(8, QHeaderView::Fixed);
    tabla_detalle->setColumnWidth(8, 72);
    tabla_detalle->setMinimumHeight(170);
    det->layout()->addWidget(tabla_detalle);
    root->addWidget(det);
    connect(btn_excel, &QPushButton::clicked, this, [this] { _exportar_excel(); });
}

// Returns a titled frame without a parent. The caller appends the content to its layout, under the
// title, and then places the frame.
QFrame* PanelResultadosV1::_card(const QString& titulo) {
    auto* f = new QFrame();
    f->setObjectName(QStringLiteral("resCard"));
    auto* lay = new QVBoxLayout(f);
    lay->setContentsMargins(10, 7, 10, 7);
    lay->setSpacing(3);
    lay->addWidget(etiqueta(titulo, "resSeccion"));
    return f;
}

// Builds one block of the summary and returns its frame with the sales and margin labels, in that
// order. The flag for the change block affects only names, captions and colours, so the three
// blocks keep one structure.
std::tuple<QFrame*, QLabel*, QLabel*> PanelResultadosV1::_hero_bloque(const QString& titulo, const QString& sub,
                                                                      const QString& icono, bool cambio) {
    auto* f = new QFrame();
    f->setObjectName(cambio ? QStringLiteral("resHeroCambio") : QStringLiteral("resHeroIni"));
    auto* lay = new QVBoxLayout(f);
    lay->setContentsMargins(12, 8, 12, 8);
    lay->setSpacing(4);
    auto* arriba = new QHBoxLayout();
    auto* ic =
        etiqueta(icono, nullptr,
                 QString::fromUtf8(cambio ? "background:#E4F7EA;color:#168B51;" : "background:#F0E7FA;color:#7C43BE;") +
                     QStringLiteral("border-radius:9px;font-size:19px;font-weight:900;"));
    ic->setFixedSize(35, 35);
    ic->setAlignment(Qt::AlignCenter);
    arriba->addWidget(ic);
    auto* col = new QVBoxLayout();
    col->setSpacing(0);
    col->addWidget(etiqueta(titulo, nullptr,
                            QString::fromUtf8(cambio ? "color:#188A52;" : "color:#6632B0;") +
                                QStringLiteral("font-size:11px;font-weight:900;border:none;")));
    auto* sl = etiqueta(sub, "resSub");
    sl->setWordWrap(true);
    col->addWidget(sl);
    arriba->addLayout(col, 1);
    lay->addLayout(arriba);
    auto* valores = new QHBoxLayout();
    QLabel* venta = etiqueta(QStringLiteral("—"), "resValor");
    QLabel* margen = etiqueta(QStringLiteral("—"), "resValor");
    const QString cap1 = cambio ? QStringLiteral("Facturación") : QStringLiteral("Facturación últimos 30 días");
    const QString cap2 = cambio ? QStringLiteral("Margen") : QStringLiteral("Margen promedio");
    // Pairing caption and label here keeps the sales and margin columns identical in build; the
    // pairs hold pointers, so the loop works on the labels that are returned.
    for (auto [cap, val] : {std::pair{cap1, venta}, std::pair{cap2, margen}}) {
        auto* c = new QVBoxLayout();
        c->addWidget(etiqueta(cap, "resSub"));
        c->addWidget(val);
        if (cambio) val->setStyleSheet(QStringLiteral("font-size:20px;font-weight:900;color:#138A4D;border:none;"));
        valores->addLayout(c, 1);
    }
    lay->addLayout(valores);
    return {f, venta, margen};
}

void PanelResultadosV1::_config_tabla(QTableView* tabla) {
    tabla->verticalHeader()->setVisible(false);
    tabla->setAlternatingRowColors(true);
    tabla->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tabla->setSelectionBehavior(QAbstractItemView::SelectRows);
    tabla->setSelectionMode(QAbstractItemView::SingleSelection);
}

// Runs when a period is chosen. The date editors are shown or hidden first, and the load then
// reads the new range from the widgets.
void PanelResultadosV1::_cambio_periodo_resultados() {
    const bool personalizado = periodo->currentData().toString() == QStringLiteral("CUSTOM");
    desde_personalizado->setVisible(personalizado);
    hasta_personalizado->setVisible(personalizado);
    cargar_desde_controlador(false);
}

// Remembers the service's day so that repeated loads do not ask for it again. It is read anew when
// the data generation changes or the local date moves on, for instance past midnight. The returned
// reference points into the remembered value, which a later call may replace.
const HoyDeGestiones& PanelResultadosV1::_hoy() const {
    const std::uint64_t generacion = controlador ? controlador->generacion_datos() : 0;
    const Fecha reloj = fmt::hoy_local();
    if (!_hoy_leido || _hoy_leido->generacion != generacion || _hoy_leido->reloj != reloj)
        _hoy_leido = HoyLeido{generacion, reloj, servicios.hoy()};
    return _hoy_leido->hoy;
}

// Collects the chooser, the day and both custom dates and leaves the calculation to the free
// function; the dates are passed even when the period ignores them.
std::pair<std::optional<Fecha>, std::optional<Fecha>> PanelResultadosV1::_rango_periodo() const {
    return resultados_v1::_rango_periodo(s(periodo->currentData().toString()), _hoy(),
                                         fecha(desde_personalizado->date()), fecha(hasta_personalizado->date()));
}

void PanelResultadosV1::_llenar_combo(QComboBox* combo, const QString& primero, const std::vector<std::string>& items,
                                      const QString& data_actual) {
    // Clearing and refilling a combo changes its current index, and the signal would call
    // cargar_desde_controlador again from inside itself. The blocker silences the combo until this
    // function returns.
    const QSignalBlocker bloqueo(combo);
    combo->clear();
    combo->addItem(primero,
                   primero.startsWith(QStringLiteral("Todos")) ? QStringLiteral("TODOS") : QStringLiteral("TODAS"));
    for (const auto& i : items) combo->addItem(q(i), q(i));
    // The choice is looked up by its data and not by position, since the refilled list may have
    // another order. When it is gone, findData gives -1 and the first item is taken.
    const int idx = combo->findData(data_actual);
    combo->setCurrentIndex(idx >= 0 ? idx : 0);
}

// Loads in two stages with a key for each. The base key holds the generation and the dates and
// guards the costly analysis; the full key adds the three choices and guards the filtering and the
// repaint. Forcing skips both checks.
void PanelResultadosV1::cargar_desde_controlador(bool forzar) {
    const std::uint64_t generacion = controlador ? controlador->generacion_datos() : 0;
    const auto [ini, fin] = _rango_periodo();
    // An item without data would give an empty filter, so the neutral code replaces it.
    const auto dato = [](QComboBox* c, const char* defecto) {
        const QString d = c->currentData().toString();
        return d.isEmpty() ? std::string(defecto) : s(d);
    };
    std::string ven = dato(vendedor, "TODOS"), inc = dato(incidencia, "TODAS");
    const std::string est = dato(estado_res, "TODOS");
    const ClaveBase clave_base{generacion, ini, fin};
    try {
        // Changing only the seller, incidence or state leaves this condition false, and the base
        // already calculated is filtered again.
        if (forzar || clave_base != _ultima_clave_base || !_modelo_base) {
            _modelo_base =
                servicios.analizar(controlador ? controlador->empresa_id() : 1,
                                   controlador ? controlador->supervision() : std::vector<Registro>{}, ini, fin);
            // Written after the analysis has returned, so the key describes a base that was really
            // calculated.
            _ultima_clave_base = clave_base;
        }
        const Clave clave{clave_base, ven, inc, est};
        // With the same data, dates and choices the screen already shows the answer, so the call
        // ends without touching the widgets.
        if (!forzar && _ultima_clave && clave == *_ultima_clave) return;
        _ultima_clave = clave;
        modelo = servicios.filtrar(*_modelo_base, ven, inc, est);
        // The lists come from the base model, so choosing one seller does not remove the others
        // from the chooser; the filtered catalogue serves only when both base lists are empty. The
        // reference may point into modelo and must not be read after modelo is replaced below.
        const auto& cats = !_modelo_base->catalogos.vendedores.empty() || !_modelo_base->catalogos.incidencias.empty()
                               ? _modelo_base->catalogos
                               : modelo.catalogos;
        _llenar_combo(vendedor, QStringLiteral("Todos los vendedores"), cats.vendedores, q(ven));
        _llenar_combo(incidencia, QStringLiteral("Todas las incidencias"), cats.incidencias, q(inc));
        // A choice the catalogue no longer lists fell back to "all": the
        // figures follow what the combos now show.
        const std::string ven2 = dato(vendedor, "TODOS"), inc2 = dato(incidencia, "TODAS");
        // An example is a seller chosen over a long period who has no case in a shorter one: the
        // combo falls back to all sellers, and the filter has to run again with that choice.
        if (ven2 != ven || inc2 != inc) {
            ven = ven2;
            inc = inc2;
            // The stored key takes the corrected choices, so the next call with the same combos is
            // recognised as unchanged.
            _ultima_clave = Clave{clave_base, ven, inc, est};
            modelo = servicios.filtrar(*_modelo_base, ven, inc, est);
        }
    } catch (const std::exception& e) {
        // Nothing of a failed calculation is served: no cases to view or export.
        modelo = rv1::ModeloResultadosGestion{};
        casos.clear();
        // Clearing the stored rows inside the refill to zero keeps the vector and the model's row
        // count in step.
        modelo_detalle->rellenar(0, [this] { _filas_detalle.clear(); });
        // Shown as plain text because an error message may contain characters that HTML would
        // interpret.
        lectura->setPlainText(QStringLiteral("No se pudo calcular RESULTADOS:\n") + ui::kit::explicar_error(e));
        return;
    }
    // From here the table, its VER buttons and the export work on the same list of cases.
    casos = modelo.casos;
    _pintar();
}

// Writes the whole filtered model to the widgets and calculates nothing itself. It must run after
// modelo and casos are both set, because the detail table reads casos.
void PanelResultadosV1::_pintar() {
    const auto& r = modelo.resumen;
    resumen_superior->setText(q(texto_resumen_superior(r)));
    // Keeps an absent figure as null, so the formatters show a dash where a zero would look like a
    // measured result.
    const auto opc = [](const std::optional<double>& v) { return v ? Valor{*v} : Valor{}; };
    h_ini_venta->setText(q(_dinero_resultado_v1(Valor{r.venta_inicial})));
    h_act_venta->setText(q(_dinero_resultado_v1(Valor{r.venta_actual})));
    h_ini_margen->setText(q(_margen_texto(opc(r.margen_inicial))));
    h_act_margen->setText(q(_margen_texto(opc(r.margen_actual))));
    h_cam_venta->setText(
        q(_dinero_resultado_v1(Valor{r.cambio_venta}) + " · " + _pct_resultado_v1(opc(r.cambio_venta_pct))));
    h_cam_margen->setText(q(_pp_resultado_v2(opc(r.cambio_margen_pp))));
    k_gest->valor->setText(q(conteo(r.gestiones_reales)));
    k_mej->valor->setText(q(conteo(r.con_mejora)));
    k_cons->valor->setText(q(conteo(r.consolidados)));
    k_seg->valor->setText(q(conteo(r.en_seguimiento)));
    k_imp->valor->setText(q(conteo(r.clientes_con_impacto)));
    graf_ini->setDatos(r);
    graf_inc->setDatos(modelo.incidencias);
    graf_evo->setDatos(modelo.evolucion);
    _pintar_lectura();
    _pintar_detalle();
}

// The text is interpreted as HTML, which is why lectura_html escapes the names it inserts.
void PanelResultadosV1::_pintar_lectura() { lectura->setHtml(q(lectura_html(modelo))); }

void PanelResultadosV1::_pintar_detalle() {
    // The new row count and the function that rebuilds the rows are handed over together, so that
    // the view does not read a count that disagrees with the vector.
    modelo_detalle->rellenar(static_cast<int>(casos.size()), [this] {
        _filas_detalle.clear();
        for (const auto& caso : casos) {
            const auto& d = caso->resultado_v2;
            // Keeps the client's text without trimming, unlike the dialog and the workbook, which
            // go through texto.
            const auto crudo = [](const Valor& v) { return fmt::es_nulo(v) ? std::string() : fmt::texto_valor(v); };
            const std::string valores[8] = {
                crudo(caso->fila["cliente"]), caso->senal_principal(),
                caso->responsable(),          fecha_visible(Valor{d.fecha_inicio}),
                _valor_caso(d, false),        _valor_caso(d, true),
                _cambio_caso_texto(d),        d.estado.empty() ? std::string() : etiqueta_estado(d.estado)};
            FilaDetalle f;
            // The colour is looked up with the raw code; the translated label would match none of
            // the codes and come out grey.
            f.color = QColor(QString::fromLatin1(color_estado(d.estado)));
            // Exactly eight texts are stored per row, one for each column before the button, and
            // an empty one shows a dash so that a blank cell is not mistaken for a fault.
            for (const auto& v : valores) f.textos.push_back(v.empty() ? QStringLiteral("—") : q(v));
            _filas_detalle.push_back(std::move(f));
        }
    });
    for (int i = 0; i < static_cast<int>(casos.size()); ++i) {
        // The case is captured by value in the button's function, since the loop's own variable no
        // longer exists when the click arrives.
        const auto caso = casos[static_cast<std::size_t>(i)];
        auto* ver = new QPushButton(QStringLiteral("VER"));
        ver->setObjectName(QStringLiteral("resSec"));
        ver->setMinimumWidth(58);
        ver->setMaximumWidth(64);
        connect(ver, &QPushButton::clicked, this, [this, caso] { _ver_caso(*caso); });
        // Done after the refill because the index must belong to an existing row. The view takes
        // ownership of the button and deletes it when another replaces it or the row goes.
        tabla_detalle->setIndexWidget(modelo_detalle->index(i, 8), ver);
    }
    // Heights are fitted last, once the texts are in place, so that they are measured on the final
    // content.
    tabla_detalle->resizeRowsToContents();
}

void PanelResultadosV1::_ver_caso(const rv1::Caso& r) {
    servicios.informacion(this, QStringLiteral("Resultado de la oportunidad"), q(texto_caso(r)));
}

// Writes the cases of the current filter, the same ones the table lists, to a workbook. It ends
// early when there is nothing to export, when the file dialog is cancelled and when writing fails.
void PanelResultadosV1::_exportar_excel() {
    if (casos.empty()) {
        servicios.informacion(this, QStringLiteral("RESULTADOS"),
                              QStringLiteral("No hay resultados para exportar con el filtro actual."));
        return;
    }
    QString ruta = servicios.ruta_excel(this);
    if (ruta.isEmpty()) return;
    // The comparison ignores case, so "datos.XLSX" is kept while "datos" becomes "datos.xlsx".
    if (!ruta.toLower().endsWith(QStringLiteral(".xlsx"))) ruta += QStringLiteral(".xlsx");
    try {
        servicios.escribir_libro(s(ruta), filas_libro(casos));
    } catch (const std::exception& e) {
        servicios.critico(this, QStringLiteral("RESULTADOS"),
                          QStringLiteral("No se pudo generar el Excel:\n") + ui::kit::explicar_error(e));
        // Returning here keeps the success message below from following the error.
        return;
    }
    servicios.informacion(this, QStringLiteral("RESULTADOS"), QStringLiteral("Archivo generado correctamente."));
}

}  // namespace ui::equipo::resultados_v1

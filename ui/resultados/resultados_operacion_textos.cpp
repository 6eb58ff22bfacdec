/*
 * Builds the text and Qt style sheets of a results screen: loosely typed values become display
 * strings, and counts become Spanish sentences. The small readers over Valor (emptiness, number,
 * integer, text) feed the underscore formatters, and the three narrative functions join those
 * formatters' output into prose. Dates flow through a chain in which the exact wording matters:
 * the range text produced by one function is recognised by its literal content in the next. The
 * incidence ranking is computed separately and handed to the two narratives that quote it. The
 * functions keep no state between calls.
 */
#include "ui/resultados/resultados_operacion_textos.hpp"

#include <algorithm>
#include <cmath>

#include "core/plataforma/cantidades.hpp"
#include "core/plataforma/errores.hpp"
#include "core/plataforma/formato.hpp"
#include "core/plataforma/texto.hpp"
#include "ui/kit/estilo.hpp"

namespace ui::resultados::resultados_operacion_v1 {

namespace fmt = core::plataforma;

// Segoe UI is quoted because the name contains a space. The constant is appended as it stands, so
// it has to be valid CSS family syntax already, with its own quotes where needed.
std::string familia_css() { return std::string("'Segoe UI', ") + ui::FAMILIA_FUENTE; }

// Gives the same preference order as familia_css, but as bare names: quotes are dropped and
// surrounding blanks trimmed. Names are not compared, so one that is also in the constant would
// appear twice.
std::vector<std::string> familias() {
    std::vector<std::string> r{"Segoe UI"};
    std::string actual;
    // The extra comma closes the last name; without it the text after the final comma would stay
    // in `actual` and never be pushed.
    for (char c : std::string(ui::FAMILIA_FUENTE) + ",") {
        if (c == ',') {
            const std::string limpio = fmt::recortar(actual);
            // Skips the blank pieces that two commas in a row or a trailing comma produce.
            if (!limpio.empty()) r.push_back(limpio);
            actual.clear();
        } else if (c != '\'' && c != '"') {
            actual += c;
        }
    }
    return r;
}

// The res2 selectors match widgets by object name, so renaming one here or on the widget silently
// drops its style. The first rule reaches every QWidget under the sheet, which is why cards,
// combos and tables set their own background again. The leading dot in .QTableView limits those
// rules to that exact class, leaving subclasses such as QTableWidget out.
std::string hoja_estilo() {
    // Copies into std::string so that + concatenates; two plain character pointers could not be
    // added.
    const std::string p = PAPER, l = LINE, i = INK, pd = PURPLE_DARK, m = MUTED, pu = PURPLE;
    return "QWidget{background:" + p + ";font-family:" + familia_css() +
           ";}"
           "QFrame#res2Card{background:#FFFFFF;border:1px solid " +
           l +
           ";border-radius:11px;}"
           "QLabel#res2Title{color:" +
           i +
           ";font-size:22px;font-weight:900;border:none;}"
           "QLabel#res2Section{color:" +
           pd +
           ";font-size:12px;font-weight:900;border:none;}"
           "QLabel#res2Sub{color:" +
           m +
           ";font-size:9px;border:none;}"
           "QComboBox{background:#FFFFFF;border:1px solid #D9CDE5;border-radius:6px;padding:6px 8px;"
           "min-height:23px;}"
           // The list's current entry: else it takes the box's white under white text.
           "QComboBox::item{background:#FFFFFF;color:#241630;}QComboBox::item:selected{background:#EFE6F8;color:#241630;}"
           "QPushButton#res2Primary{background:" +
           pu +
           ";color:white;border:none;border-radius:7px;font-weight:900;padding:7px 15px;}"
           "QPushButton#res2Secondary{background:#FFFFFF;color:" +
           pd +
           ";border:1px solid #D8C7E8;border-radius:6px;font-weight:800;padding:5px 10px;}"
           "QPushButton#res2Primary:disabled{background:#C9B6E0;color:#F6F2FA;}"
           "QPushButton#res2Secondary:disabled{background:#F7F5F9;color:#B2A7BD;border-color:#EAE3F0;}"
           "QHeaderView::section{background:#F3EDF8;color:#59367D;padding:5px;border:none;font-weight:800;"
           "font-size:9px;}"
           ".QTableView{background:#FFFFFF;alternate-background-color:#FCFAFD;gridline-color:#EEE7F3;"
           "border:none;}"
           ".QTableView::item{padding:3px;font-size:9px;}"
           "QScrollArea{border:none;background:transparent;}"
           "QScrollBar:vertical{background:#F5F1F8;width:9px;margin:1px;}"
           "QScrollBar::handle:vertical{background:#B99CD1;min-height:34px;border-radius:4px;}"
           "QScrollBar::add-line:vertical,QScrollBar::sub-line:vertical{height:0px;}";
}

// Covers the calendar's inner widgets one kind at a time: navigation buttons, month menu, year
// spin box and day grid. Each gets its own text and background colour, so none depends on what it
// would inherit. Disabled grid entries are greyed by the last rule.
std::string hoja_calendario() {
    const std::string i = INK, ps = PURPLE_SOFT, pu = PURPLE;
    return "QCalendarWidget QWidget{background:#FFFFFF;color:" + i +
           ";}"
           "QCalendarWidget QToolButton{background:#FFFFFF;color:" +
           i +
           ";border:none;padding:5px;font-weight:700;}"
           "QCalendarWidget QToolButton:hover{background:" +
           ps +
           ";}"
           "QCalendarWidget QMenu{background:#FFFFFF;color:" +
           i +
           ";}"
           "QCalendarWidget QSpinBox{background:#FFFFFF;color:" +
           i + ";selection-background-color:" + pu +
           ";}"
           "QCalendarWidget QAbstractItemView{background:#FFFFFF;color:" +
           i + ";selection-background-color:" + pu +
           ";selection-color:#FFFFFF;alternate-background-color:#FFFFFF;}"
           "QCalendarWidget QAbstractItemView:disabled{color:#B8AFBE;}";
}

// ---- Values ----------------------------------------------------------------------------

bool vacio(const Valor& v) {
    // Zero, false and the empty string count as empty just like a missing value, so callers that
    // must show a real zero test for monostate instead. The last line relies on string being the
    // one alternative left: std::get throws for another type, so a new alternative in Valor needs
    // its own test here.
    if (std::holds_alternative<std::monostate>(v)) return true;
    if (const auto* b = std::get_if<bool>(&v)) return !*b;
    if (const auto* i = std::get_if<std::int64_t>(&v)) return *i == 0;
    if (const auto* d = std::get_if<double>(&v)) return *d == 0.0;
    return std::get<std::string>(v).empty();
}

// An empty optional means the value does not read as a number. _money and _color_change turn that
// into a neutral result, while numero_o_error turns it into an exception.
std::optional<double> numero(const Valor& v) { return fmt::real_desde_valor(v); }

std::string texto(const Valor& v) {
    if (std::holds_alternative<std::monostate>(v)) return "";
    return fmt::texto_valor(v);
}

// Because it goes through vacio, a numeric 0 or a false is shown as a dash, not as "0".
std::string celda(const Valor& v) { return vacio(v) ? "—" : texto(v); }

std::optional<std::int64_t> entero(const Valor& v) {
    if (std::holds_alternative<std::monostate>(v)) return std::nullopt;
    return fmt::entero_desde_valor(v);
}

// Never reports a failure: missing, empty and unreadable values all give 0, so the result cannot
// tell them from a true zero.
std::int64_t entero_o_cero(const Valor& v) {
    if (vacio(v)) return 0;
    return entero(v).value_or(0);
}

// Counts UTF-8 characters, not bytes, so an accented letter is never cut in half. For "año" and n
// = 2 it returns the three bytes of "añ".
std::string primeros(const std::string& s, std::size_t n) {
    std::size_t i = 0, cuenta = 0;
    while (i < s.size() && cuenta < n) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        // The lead byte gives the length: 0xC3, which starts "ñ", shifted right by 5 is 0x6, so 2
        // bytes. A stray continuation or invalid byte advances by 1, which keeps the loop moving.
        std::size_t largo = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
        // The clamp covers a sequence truncated at the end of the string, where the lead byte
        // promises more bytes than remain.
        i = std::min(s.size(), i + largo);
        ++cuenta;
    }
    return s.substr(0, i);
}

std::string minusculas(const std::string& s) { return fmt::minusculas(s); }

namespace {

// For formatters that must not hide bad data: the exception carries the offending text. Callers
// deal with monostate before calling.
double numero_o_error(const Valor& v) {
    const auto n = numero(v);
    if (!n) throw fmt::no_es_numero(texto(v));
    return *n;
}

}  // namespace

// ---- Formatters ---------------------------------------------------------------------------

std::string _money(const Valor& v, int decimals) {
    // Only a missing or unreadable value becomes a dash; a zero goes on to be formatted as an
    // amount.
    if (std::holds_alternative<std::monostate>(v)) return "—";
    const auto n = numero(v);
    if (!n) return "—";
    return fmt::dinero(*n, decimals);
}

std::string _money_short(const Valor& v) {
    if (std::holds_alternative<std::monostate>(v)) return "—";
    // Empty text and false are taken as 0.0 without conversion. Other text that is not a number
    // throws, unlike in _money.
    return fmt::dinero_corto(vacio(v) ? 0.0 : numero_o_error(v));
}

std::string _pct(const Valor& v, std::string_view suffix) {
    if (std::holds_alternative<std::monostate>(v)) return "—";
    const double n = numero_o_error(v);
    // The value is already in percent units and is not scaled. Only positives get a sign added
    // here, so 12.5 starts with "+" and 0 has none.
    return std::string(n > 0 ? "+" : "") + fmt::fijo(n, 1) + std::string(suffix);
}

std::string _margin(const Valor& v) {
    if (std::holds_alternative<std::monostate>(v)) return "—";
    // Takes a fraction, not a percentage: 0.25 is scaled to 25 before formatting. Passing a value
    // meant for _pct would come out a hundred times too large.
    return fmt::fijo(numero_o_error(v) * 100.0, 1) + "%";
}

// Missing and unreadable values print "0", never a dash, so the result can always be placed inside
// a sentence.
std::string _int(const Valor& v) {
    if (vacio(v)) return "0";
    const auto n = entero(v);
    return n ? fmt::miles_entero(*n) : "0";
}

std::string _count(const Valor& v, std::string_view singular, std::string_view plural) {
    // Falls back to 0 in the same cases as _int, so the phrase agrees with the number that is
    // printed.
    const auto n = vacio(v) ? std::nullopt : entero(v);
    return _int(v) + " " + fmt::segun_cantidad(n ? static_cast<double>(*n) : 0.0, singular, plural);
}

std::string _date(const Valor& v) {
    if (vacio(v)) return "—";
    // Ten characters cover the date part of an ISO timestamp: "2024-03-05T10:00" becomes
    // "2024-03-05", then "05/03/2024". Text that does not split into exactly three pieces is
    // returned as cut, without reordering.
    const std::string s = primeros(texto(v), 10);
    // Starts with one empty piece so that back() is valid for the first character.
    std::vector<std::string> piezas{""};
    for (char c : s) {
        if (c == '-') piezas.emplace_back();
        else piezas.back() += c;
    }
    if (piezas.size() == 3) return piezas[2] + "/" + piezas[1] + "/" + piezas[0];
    return s;
}

// _en_rango and the narratives read this result by its content: "Sin fechas" marks a range without
// dates and the en dash marks two ends. Changing either literal here means changing it there too.
std::string _range_text(const Valor& inicio, const Valor& fin) {
    const std::string a = _date(inicio), b = _date(fin);
    if (a == "—" && b == "—") return "Sin fechas";
    if (a == b) return a;
    return a + "–" + b;
}

std::string _en_rango(const std::string& rango) {
    if (rango == "Sin fechas") return "En el periodo";
    // Looks for the en dash that joins two dates. The slashes inside a date do not match, so a
    // single day reads "El 05/03/2024".
    if (rango.find("–") == std::string::npos) return "El " + rango;
    return "Entre " + rango;
}

// Zero and values that are not numbers both take the neutral colour.
std::string _color_change(const Valor& v, std::string_view neutral) {
    const auto n = numero(v);
    if (!n) return std::string(neutral);
    if (*n > 0) return GREEN;
    if (*n < 0) return RED;
    return std::string(neutral);
}

// ---- Incidence ranking ----------------------------------------------------------------------

RankingIncidencias ranking_incidencias(const std::vector<FilaIncidencia>& incidencias) {
    RankingIncidencias r;
    r.incs = incidencias;
    // Busiest incidences first; the stable sort keeps the input order among equal counts. The loop
    // below depends on this order both for the focus rows and for breaking ties.
    std::stable_sort(r.incs.begin(), r.incs.end(),
                     [](const FilaIncidencia& a, const FilaIncidencia& b) { return a.gestionadas > b.gestionadas; });
    double mejor = -1.0;
    for (const auto& fila : r.incs) {
        // The focus is the first two rows with activity, so it may hold one row or none.
        if (fila.gestionadas > 0 && r.foco.size() < 2) r.foco.push_back(fila);
        if (fila.gestionadas > 0 && fila.con_mejora > 0) {
            const double share =
                static_cast<double>(fila.con_mejora) / static_cast<double>(std::max<std::int64_t>(1, fila.gestionadas));
            // The strict comparison keeps the earlier row on a tie: 4 of 10 and 2 of 5 both give
            // 0.4, and the row with 10 stays. Rows without improvement never get here, so `best`
            // may remain unset.
            if (share > mejor) {
                mejor = share;
                r.best = fila;
            }
        }
    }
    return r;
}

namespace {

// A count as plain digits (the story's own counts are not grouped) and the
// phrase that agrees with it.
std::string digitos(std::int64_t n, std::string_view singular, std::string_view plural) {
    return fmt::cantidad_escrita(std::to_string(n), singular, plural);
}

// `cierre` finishes the phrase after the improvement count, which lets both narratives share this
// line with different endings. That count gets no singular or plural of its own.
std::string linea_foco(const FilaIncidencia& f, const char* cierre) {
    return f.incidencia + ": " + digitos(f.gestionadas, "gestión", "gestiones") + ", " + std::to_string(f.con_mejora) +
           cierre;
}

// Returns an empty string when there are no focus rows; historia_gestion uses that to leave out
// its sentence.
std::string unir_foco(const RankingIncidencias& r, const char* cierre) {
    std::string s;
    for (const auto& f : r.foco) {
        if (!s.empty()) s += "; ";
        s += linea_foco(f, cierre);
    }
    return s;
}

}  // namespace

// Expects `actual_range` in the form _range_text gives and a ranking from ranking_incidencias.
// With no managements it returns a single sentence and ignores the ranking; otherwise the focus
// and best-share sentences are added only when there is data for them.
std::string historia_gestion(const ResumenImpacto& g, const std::string& actual_range,
                             const RankingIncidencias& ranking) {
    if (g.gestiones_reales <= 0)
        return (actual_range == "Sin fechas" ? std::string("En el periodo") : "En " + actual_range) +
               " no hay gestiones reales iniciadas con el filtro actual.";
    std::string s = _en_rango(actual_range) + ", el equipo inició " +
                    digitos(g.gestiones_reales, "gestión real", "gestiones reales") + ". " +
                    digitos(g.con_mejora, "muestra mejora observable", "muestran mejora observable") + " y " +
                    digitos(g.en_seguimiento, "continúa en seguimiento", "continúan en seguimiento") + ".";
    const std::string foco_txt = unir_foco(ranking, " con mejora");
    if (!foco_txt.empty()) s += " El esfuerzo se concentra en " + foco_txt + ".";
    if (ranking.best)
        s += " La mayor proporción de mejora observada está en " + ranking.best->incidencia + ": " +
             std::to_string(ranking.best->con_mejora) + " de " + std::to_string(ranking.best->gestionadas) + ".";
    return s;
}

// Bulleted counterpart of historia_gestion. Its opening counts go through _count, which groups
// thousands, while the ranking counts stay plain digits. `corte` is used only in the text for a
// period without managements.
std::string lectura_gestion(const ResumenImpacto& g, const std::string& actual_range, const Valor& corte,
                            const RankingIncidencias& ranking) {
    if (g.gestiones_reales <= 0)
        return "• En " + actual_range +
               " no hay gestiones reales iniciadas con el filtro actual.\n\n• El último dato de ventas disponible es " +
               _date(corte) +
               ".\n\n• Puedes cambiar el periodo o vendedor para revisar dónde se concentró la actividad.";
    // The verb is chosen from the same count that _count prints next, so "se inició" goes with 1
    // and "se iniciaron" with larger counts.
    std::string s = "• " + _en_rango(actual_range) + " " +
                    fmt::segun_cantidad(g.gestiones_reales, "se inició ", "se iniciaron ") +
                    _count(V(g.gestiones_reales), "gestión real", "gestiones reales") + "; " +
                    _count(V(g.con_mejora), "muestra mejora observable", "muestran mejora observable") + " y " +
                    _count(V(g.en_seguimiento), "sigue en seguimiento", "siguen en seguimiento") + ".\n\n";
    if (!ranking.foco.empty())
        s += "• El esfuerzo se concentra en " + unir_foco(ranking, " con mejora observada") + ".\n\n";
    if (ranking.best)
        s += "• La mayor proporción de mejora observada está en " + ranking.best->incidencia + ": " +
             std::to_string(ranking.best->con_mejora) + " de " + digitos(ranking.best->gestionadas, "caso", "casos") +
             ".\n\n";
    // Added whatever the ranking holds, so the note on causality closes every reading that has
    // managements.
    s += "• " +
         _count(V(g.consolidados), "caso ya cuenta con ventana suficiente", "casos ya cuentan con ventana suficiente") +
         " para una evaluación consolidada. Esto describe actividad y "
         "respuesta observada; no atribuye causalidad exclusiva.";
    return s;
}

// ---- Operation-only summary -----------------------------------------------------------------

std::string resumen_operacion(const ModeloOperacion& m) {
    const auto& cp = m.cambio_periodo;
    // Without a classified period the model carries no inner counts: they
    // read as missing, that is "0".
    const Valor mejoraron = cp.disponible ? V(cp.gestion.mejoraron) : Valor{};
    // The empty Valor then passes through _count or _int, which print it as 0, so the sentences
    // below need no separate branch for an unclassified period.
    const Valor empeoraron = cp.disponible ? V(cp.gestion.empeoraron) : Valor{};
    const Valor sin_avance = cp.disponible ? V(cp.gestion.sin_avance) : Valor{};
    const Valor en_evaluacion = cp.disponible ? V(cp.gestion.en_evaluacion) : Valor{};
    const Valor naturales = cp.disponible ? V(cp.natural.mejoraron) : Valor{};
    const Valor deterioros_naturales = cp.disponible ? V(cp.natural.empeoraron) : Valor{};
    // Its managements are counted to `gestiones_hasta` when that is later.
    std::string s = _en_rango(_range_text(V(m.periodo.gestiones_desde ? m.periodo.gestiones_desde : m.periodo.inicio),
                                          V(m.periodo.gestiones_hasta ? m.periodo.gestiones_hasta : m.periodo.fin))) +
                    ", el equipo inició " + _count(V(m.gestion.gestiones_reales), "gestión real", "gestiones reales") +
                    ". Dentro de oportunidades monitoreadas se observan " + _count(mejoraron, "mejora", "mejoras") +
                    " con gestión previa, " + _count(empeoraron, "deterioro", "deterioros") + ", " + _int(sin_avance) +
                    " sin avance y " + _int(en_evaluacion) + " aún en evaluación. ";
    // Each management of the period is in one of those parts; a result of a
    // case managed before the period is said apart.
    const std::int64_t anteriores = cp.mejoras_de_gestiones_anteriores + cp.deterioros_de_gestiones_anteriores;
    // The verb agrees with the sum of both counts, not with either one: 1 improvement and 0
    // deteriorations take "viene", 2 and 1 take "vienen". With a sum of zero the sentence is left
    // out.
    if (cp.disponible && anteriores > 0)
        s += "De esos resultados, " + _count(V(cp.mejoras_de_gestiones_anteriores), "mejora", "mejoras") + " y " +
             _count(V(cp.deterioros_de_gestiones_anteriores), "deterioro", "deterioros") +
             fmt::segun_cantidad(anteriores, " viene de una gestión anterior al periodo. ",
                                 " vienen de gestiones anteriores al periodo. ");
    s += "Sin gestión previa registrada: " + _count(naturales, "mejora", "mejoras") + " y " +
         _count(deterioros_naturales, "deterioro", "deterioros") + ". ";
    // Without a forecast the sentence is omitted, not written with a zero, since a 0 here would
    // claim that no opportunity is active.
    if (m.perspectiva.disponible)
        s += fmt::segun_cantidad(m.perspectiva.oportunidades_activas, "Queda ", "Quedan ") +
             _count(V(m.perspectiva.oportunidades_activas), "oportunidad activa", "oportunidades activas") +
             " para seguimiento.";
    return s;
}

}  // namespace ui::resultados::resultados_operacion_v1

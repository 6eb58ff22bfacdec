/*
 * Turns figures into display text and chart sizes into rectangles, with no widget involved. The
 * text functions take a `Valor`, which the two `valor` overloads make from an optional, and answer
 * "—" for an absent one. Each geometry function works from its arguments alone and returns plain
 * coordinates for the given size, so nothing is shared between calls. An empty list gives empty
 * geometry, and a goal bar that cannot be drawn gives none.
 */
#include "ui/resultados/resultados_panorama_formato.hpp"

#include <algorithm>
#include <cmath>

#include "core/plataforma/errores.hpp"
#include "core/plataforma/formato.hpp"
#include "core/servicios/resultados/resultados_panorama.hpp"

namespace ui::resultados::panorama {

namespace fmt = core::plataforma;

Valor valor(const std::optional<std::string>& v) { return v ? Valor{*v} : Valor{}; }
Valor valor(const std::optional<double>& v) { return v ? Valor{*v} : Valor{}; }

namespace {

// The first `n` characters (code points) of a UTF-8 text.
std::string primeros(const std::string& s, std::size_t n) {
    // The lead byte tells how many bytes the character takes (0xC3 starts two, 0xE2 three), so in
    // well-formed text the cut never falls inside a character. A stray continuation byte counts as
    // one character, which keeps the loop advancing, and `min` holds the index at the end when the
    // last character is incomplete.
    std::size_t i = 0, cuenta = 0;
    while (i < s.size() && cuenta < n) {
        const auto c = static_cast<unsigned char>(s[i]);
        std::size_t largo = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
        i = std::min(s.size(), i + largo);
        ++cuenta;
    }
    return s.substr(0, i);
}

std::vector<std::string> partir(const std::string& s, char sep) {
    std::vector<std::string> partes;
    std::string actual;
    for (char c : s) {
        if (c == sep) {
            partes.push_back(actual);
            actual.clear();
        } else {
            actual.push_back(c);
        }
    }
    // The last part is added even when empty, so k separators give k + 1 parts: "2026-1-3" gives
    // three and "" gives one.
    partes.push_back(actual);
    return partes;
}

// A number of a present value; a text that is no number throws.
double numero(const Valor& v) {
    const auto n = fmt::real_desde_valor(v);
    if (!n) throw fmt::no_es_numero(fmt::texto_valor(v));
    return *n;
}

}  // namespace

std::string _money(const Valor& v) {
    if (fmt::es_nulo(v)) return "—";
    // Unlike `_pct` and `_margin`, which throw through `numero`, a text that is no number, an
    // infinity or a NaN ends as "—" here.
    const auto n = fmt::real_desde_valor(v);
    if (!n || !std::isfinite(*n)) return "—";
    return core::servicios::resultados_panorama_v1::_money_text(*n);
}

std::string _pct(const Valor& v) {
    if (fmt::es_nulo(v)) return "—";
    const double n = numero(v);
    return (n > 0 ? "+" : "") + fmt::fijo(n, 1) + "%";
}

std::string _margin(const Valor& v) {
    if (fmt::es_nulo(v)) return "—";
    return fmt::fijo(numero(v) * 100.0, 1) + "%";
}

std::string _date(const Valor& v) {
    // A number equal to its type's zero counts as empty too, besides an absent value and an empty
    // text.
    const bool vacio = std::visit(
        [](const auto& x) {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, std::monostate>) return true;
            else if constexpr (std::is_same_v<T, std::string>) return x.empty();
            else return x == T{};
        },
        v);
    if (vacio) return "—";
    const std::string s = primeros(fmt::texto_valor(v), 10);
    const auto partes = partir(s, '-');
    if (partes.size() != 3) return s;
    return partes[2] + "/" + partes[1] + "/" + partes[0];
}

std::string _range(const Valor& a, const Valor& b) { return _date(a) + "\u2013" + _date(b); }

// ---- Waterfall ------------------------------------------------------------------------

GeometriaCascada geometria_cascada(const std::vector<double>& valores, double w, double h) {
    GeometriaCascada g;
    const std::size_t n = valores.size();
    if (n == 0) return g;
    const double left = 18, right = 18, top = 28, bottom = 54;
    g.slot = (w - left - right) / static_cast<double>(n);
    g.bw = std::min(76.0, 0.6 * g.slot);
    const double plot_h = h - top - bottom;

    // First pass: collect the levels the bars reach, so that the scale is known before anything is
    // placed. With {100, 20, -30, 0} the levels are 100, 120, 90 and, the last item being 0, the
    // running 90 again.
    const double first = valores.front();
    double running = first;
    std::vector<double> niveles{first};
    for (std::size_t i = 1; i + 1 < n; ++i) {
        running += valores[i];
        niveles.push_back(running);
    }
    const double final_ = valores.back() != 0.0 ? valores.back() : running;
    niveles.push_back(final_);
    // Both limits start at 0, so the zero line lies within the plot even when all levels share a
    // sign. The span of at least 1 avoids dividing by zero when every level is 0.
    double lo = 0, hi = 0;
    for (double l : niveles) {
        lo = std::min(lo, l);
        hi = std::max(hi, l);
    }
    const double span = std::max(1.0, hi - lo);
    const auto y_of = [&](double v) { return top + (hi - v) / span * plot_h; };
    g.linea_cero = static_cast<int>(y_of(0));

    // The running level starts over, because the second pass replays the changes to place each bar
    // between its level before and after.
    running = first;
    double prev_right = 0, prev_level = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double val = valores[i];
        const double cx = left + g.slot * (static_cast<double>(i) + 0.5);
        double y1, y2, shown, nivel;
        const bool extremo = i == 0 || i == n - 1;
        if (i == 0) {
            y1 = y_of(0);
            y2 = y_of(val);
            shown = val;
            nivel = val;
        } else if (i == n - 1) {
            shown = val != 0.0 ? val : running;
            y1 = y_of(0);
            y2 = y_of(shown);
            nivel = shown;
        } else {
            const double antes = running, despues = running + val;
            y1 = y_of(antes);
            y2 = y_of(despues);
            shown = val;
            nivel = despues;
        }
        if (i > 0) {
            g.conectores.push_back(
                {static_cast<int>(prev_right), static_cast<int>(y_of(prev_level)), static_cast<int>(cx - g.bw / 2)});
        }
        BarraCascada b;
        const double y = std::min(y1, y2);
        // At least 3 high, so that a change of 0 still shows, in green.
        b.barra = {cx - g.bw / 2, y, g.bw, std::max(3.0, std::fabs(y2 - y1))};
        b.color = extremo ? ColorBarra::morado : shown >= 0 ? ColorBarra::verde : ColorBarra::rojo;
        b.mostrado = shown;
        b.texto_importe = {cx - g.slot / 2, std::max(0.0, y - 24), g.slot, 20};
        b.texto_etiqueta = {cx - g.slot / 2, h - bottom + 8, g.slot, 42};
        g.barras.push_back(b);
        if (!extremo) running = nivel;
        prev_right = cx + g.bw / 2;
        prev_level = nivel;
    }
    return g;
}

// ---- Effect bars ------------------------------------------------------------------------

std::vector<FilaEfectoGeom> geometria_efectos(const std::vector<double>& importes, double w, double h) {
    std::vector<FilaEfectoGeom> filas;
    const std::size_t n = importes.size();
    if (n == 0) return filas;
    const double top = 12, labelw = 90, valuew = 110;
    const double rh = std::max(34.0, (h - 22) / static_cast<double>(n));
    const double bw = std::max(80.0, w - labelw - valuew - 25);
    // Starting the maximum at 1 avoids dividing by zero when all amounts are 0. For w 425 the
    // longest bar takes 200, so amounts 50 and -100 get lengths 100 and 200; the sign is not kept
    // in the geometry.
    double mx = 1.0;
    for (double v : importes) mx = std::max(mx, std::fabs(v));
    for (std::size_t i = 0; i < n; ++i) {
        const double y = top + static_cast<double>(i) * rh;
        const double largo = bw * std::fabs(importes[i]) / mx;
        filas.push_back(
            {{0, y, labelw, rh}, {labelw, y + 9, largo, std::max(10.0, rh - 18)}, {labelw + bw + 8, y, valuew, rh}});
    }
    return filas;
}

// ---- Goal bar ------------------------------------------------------------------------------

std::optional<GeometriaMeta> geometria_meta(const std::optional<double>& actual, const std::optional<double>& meta,
                                            double w) {
    if (!meta || *meta == 0.0 || !actual) return std::nullopt;
    const double a = *actual, g = *meta;
    GeometriaMeta r;
    r.pct = 100.0 * a / g;
    const double ww = w - 8;
    // The larger of goal and sale spans the track. With w 208, goal 100 and sale 150, the fill
    // takes all 200 and the marker falls at 137; with sale 50 the fill is 100 and the marker
    // stands at the end, 204.
    const double maxv = std::max({g, a, 1.0});
    const double actual_w = ww * std::min(a / maxv, 1.0);
    r.pista = {4, 46, ww, 18};
    r.relleno = {4, 46, std::max(2.0, actual_w), 18};
    r.alcanzada = a >= g;
    r.marca_x = static_cast<int>(4 + ww * g / maxv);
    return r;
}

}  // namespace ui::resultados::panorama

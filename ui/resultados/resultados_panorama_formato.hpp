#pragma once
// The PANORAMA view's own texts and chart geometry, free of widgets so that
// they can be checked against worked figures: the short money form ("$1.2
// mil", "-$2.50 M"), signed percentages, margins, day/month/year dates and
// ranges, and the positions of the waterfall, the effect bars and the goal
// bar for a given size.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/plataforma/valor.hpp"

namespace ui::resultados::panorama {

using core::plataforma::Valor;

// A present text or an absent value.
Valor valor(const std::optional<std::string>& v);
// A present number or an absent value.
Valor valor(const std::optional<double>& v);

// Short money: millions with two decimals and " M", thousands with one
// decimal and " mil", else whole units with "," grouping; "-" before "$" for
// a negative amount; the unit is chosen on the unrounded value; halves go to
// even. Absent, or a text that is not one number, gives "—".
std::string _money(const Valor& v);
// A value in percent units, signed: "+12.4%", "0.0%", "-5.0%"; absent "—".
// A present value that is no number throws ErrorValor.
std::string _pct(const Valor& v);
// A fraction as a percentage without sign: 0.25 -> "25.0%"; absent "—".
std::string _margin(const Valor& v);
// The first ten characters of a date text as day/month/year ("2026-1-3" ->
// "3/1/2026"); a text that is not three parts joined by "-" comes back as
// those ten characters; an empty value "—".
std::string _date(const Valor& v);
// Two dates joined by an en dash without blanks.
std::string _range(const Valor& a, const Valor& b);

// ---- Waterfall ------------------------------------------------------------------------

struct Rect {
    double x = 0, y = 0, w = 0, h = 0;
};

enum class ColorBarra { morado, verde, rojo };

struct BarraCascada {
    Rect barra;
    ColorBarra color = ColorBarra::morado;
    double mostrado = 0.0;  // the amount written above the bar
    Rect texto_importe;
    Rect texto_etiqueta;
};
struct Conector {
    int x1 = 0, y = 0, x2 = 0;
};
struct GeometriaCascada {
    double slot = 0, bw = 0;
    std::vector<BarraCascada> barras;
    std::vector<Conector> conectores;
    int linea_cero = 0;  // y of the zero line, from x 18 to w - 18
};
// Items are (label, amount): the comparison total first, then the changes by
// category, the period's total last (0 there: the running level instead).
GeometriaCascada geometria_cascada(const std::vector<double>& valores, double w, double h);

// ---- Effect bars ------------------------------------------------------------------------

struct FilaEfectoGeom {
    Rect etiqueta;
    Rect barra;
    Rect importe;
};
std::vector<FilaEfectoGeom> geometria_efectos(const std::vector<double>& importes, double w, double h);

// ---- Goal bar ------------------------------------------------------------------------------

struct GeometriaMeta {
    double pct = 0;  // share of the goal reached
    Rect pista;
    Rect relleno;
    bool alcanzada = false;  // sale at or above the goal: green fill
    int marca_x = 0;         // goal marker, from y 40 to 70
};
// Nothing when there is no goal to draw (goal absent or 0, sale absent).
std::optional<GeometriaMeta> geometria_meta(const std::optional<double>& actual, const std::optional<double>& meta,
                                            double w);

}  // namespace ui::resultados::panorama

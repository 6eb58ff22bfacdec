/*
 * Turns one read of a month's sales goals into sentences, bars and table rows, and runs the panel
 * that shows them and lets the user assign, withdraw and look up goals per seller. The free
 * functions at the top derive texts and orderings from a `Consulta` without touching a widget.
 * `cargar` requests a read through `ranura_`; its result reaches `pintar`, which stores it in
 * `datos`, copies the headline texts to the labels and refills the table, and the reading panel
 * follows last. `datos` is the source for later sorting, filtering and selection, while `_celdas`
 * holds the texts the table model shows, row for row. Saving or withdrawing a goal goes through
 * `servicios` and ends in another `cargar`, so new figures come from the store and not from what
 * was typed.
 */
#include "ui/equipo/objetivos_integrado.hpp"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <exception>

#include "core/plataforma/cantidades.hpp"
#include "core/servicios/reglas/etiquetas.hpp"
#include "core/plataforma/formato.hpp"
#include "core/plataforma/texto.hpp"
#include "core/servicios/reglas/calendario_datos.hpp"
#include "ui/kit/titulos_tabla.hpp"
#include "ui/kit/recorte.hpp"
#include "ui/kit/columnas.hpp"
#include "ui/kit/lectura.hpp"
#include "ui/kit/modelo_tabla.hpp"
#include "ui/kit/rueda.hpp"
#include "ui/kit/texto_qt.hpp"
#include "ui/kit/dialogos.hpp"

namespace ui::equipo::objetivos_integrado_v1 {

namespace pf = core::plataforma;
namespace cd = core::servicios::calendario_datos;
using ui::kit::q;

namespace {

QString entero(std::int64_t n) { return q(std::to_string(n)); }
// What is said of a month by its phase: `sin_terminar` before it is over
// (not begun or running), `terminado` over while its loads hold only part of
// it, `cerrado` closed.
QString segun_fase(const cd::EstadoMes& mes, const QString& sin_terminar, const QString& terminado,
                   const QString& cerrado) {
    // There is no default label, so the return after the switch also serves a phase value outside
    // these four: it reads as a month not over yet. The three texts are ordinary arguments, so
    // callers build all of them before one is chosen.
    switch (mes.fase) {
        case cd::FaseMes::sin_empezar:
        case cd::FaseMes::en_curso: return sin_terminar;
        case cd::FaseMes::terminado_en_parte: return terminado;
        case cd::FaseMes::cerrado: return cerrado;
    }
    return sin_terminar;
}
// The whole part of a goal count (goals are validated finite and at most 10^12).
std::int64_t parte_entera(double v) { return std::isfinite(v) ? static_cast<std::int64_t>(std::trunc(v)) : 0; }
// The day the month's data reach: its latest sale, also once it is over.
QString texto_corte(const Consulta& d) {
    // A missing cut-off and an empty one read the same, so callers can join the result to a
    // sentence without testing it first.
    return d.corte && !d.corte->empty() ? q(*d.corte) : QStringLiteral("sin ventas del mes");
}
QString pct1(double v) { return q(pf::porcentaje(v, 1)); }

}  // namespace

// ---- Values -----------------------------------------------------------------------------

QString dinero(std::optional<double> v) { return q(pf::dinero(v, 0, "Sin meta")); }

// Scales an amount to thousandths of `escala`, the unit of the bars' 0 to 1000 range: 500 on a
// scale of 2000 gives 250. A negative amount is drawn as an empty bar. `escala` must be above
// zero, which `barras` ensures.
int posicion_barra(double monto, double escala) {
    return static_cast<int>(pf::redondear_entero(1000.0 * std::max(0.0, monto) / escala));
}

// Positions of the goal bar and the sale bar, in that order, on one shared scale. Without a goal
// there is nothing to compare against, so both stay at zero even when something was sold.
std::pair<int, int> barras(std::optional<double> meta, double venta) {
    if (!meta) return {0, 0};
    // The larger amount fills its bar and the other is drawn in proportion: a goal of 1000 with a
    // sale of 1500 gives about 667 and 1000. The 1.0 keeps the divisor above zero when both
    // amounts are zero or the sale is negative.
    const double escala = std::max({*meta, venta, 1.0});
    return {posicion_barra(*meta, escala), posicion_barra(venta, escala)};
}

// Fits a percentage to a bar running from 0 to 100. It cuts rather than rounds, so 99.9 gives 99
// and the bar fills at a true 100; 250 also gives 100. NaN is caught first because clamping would
// let it through, and converting it to int is undefined.
int valor_indicador(double pct) {
    if (std::isnan(pct)) return 0;
    const double t = std::trunc(pct);
    return static_cast<int>(std::clamp(t, 0.0, 100.0));
}

// Month key such as "2024-03". With the year first and the month padded to two digits, the order
// of the texts is the order of the months.
QString clave_mes(const QDate& d) { return d.toString(QStringLiteral("yyyy-MM")); }

// The 21 month keys from 18 months back to two ahead, oldest first. For a day in March 2024 the
// list runs from "2022-09" to "2024-05", with the current month at index 18.
std::vector<QString> lista_meses(const QDate& hoy) {
    const QDate primero(hoy.year(), hoy.month(), 1);
    std::vector<QString> meses;
    for (int k = -18; k <= 2; ++k) meses.push_back(clave_mes(primero.addMonths(k)));
    return meses;
}

// Counts sellers in two ways that the texts must not mix: goals among those who sold (`con_meta`
// of `con_ventas`) and goals among everyone listed (`con_meta_total` of `listados`). Take A with a
// sale and a goal, B with a sale and no goal, and C with a goal and no sale: that gives 1 of 2 and
// 2 of 3.
Cobertura cobertura(const Consulta& d) {
    Cobertura c;
    for (const auto& f : d.vendedores) {
        // Either kind of goal counts, and it is its presence that is tested, so a goal registered
        // as zero counts too.
        const bool con_meta = f.meta || f.meta_altas;
        if (f.venta > 0) {
            ++c.con_ventas;
            if (con_meta) ++c.con_meta;
        }
        // Every seller the table lists, whether it sold or not.
        ++c.listados;
        if (con_meta) ++c.con_meta_total;
    }
    return c;
}

// Looks the seller up by exact name, so case and accents matter. The pointer leads into
// `d.vendedores` and is good only while that list stays untouched; in the panel, the next `pintar`
// replaces it. Null when the name is not listed.
const Ficha* fila_de(const Consulta& d, const std::string& nombre) {
    for (const auto& f : d.vendedores)
        if (f.vendedor == nombre) return &f;
    return nullptr;
}

namespace {
// A month that is over, as the store holds it, met or not: the sale the goal
// is measured by, said as theirs while only some of the sellers hold a goal,
// above or under it; a month over but not closed "terminó".
QString cierre_del_mes(const obj::Cumplimiento& c) {
    // Over with no sale loaded (confirmed so, perhaps), nothing is drawn
    // from sales it does not hold.
    if (c.sin_veredicto() && c.mes.sin_ventas())
        return QStringLiteral("El mes no tiene ventas registradas: la meta no se juzga.");
    // Over and loaded in part, a goal not reached yet is not judged: what was
    // sold so far, and how far its sales reach (`con_carga`).
    if (c.sin_veredicto())
        return (c.parcial ? "Los vendedores con meta llevan " + dinero(c.venta) + " de venta, " +
                                pct1(c.avance_pct.value_or(0.0)) + " de la suma de sus metas"
                          : "El mes lleva " + dinero(c.venta) + " de venta, " + pct1(c.avance_pct.value_or(0.0)) +
                                " de la meta") +
               QStringLiteral(": mes terminado con datos parciales.");
    // The subject decides the number of the verb: the goal holders take the plural, the month the
    // singular. The "cerr-" verbs are kept for the closed phase; the first text repeats the second
    // because `segun_fase` needs one for each group of phases.
    const QString verbo =
        c.parcial
            ? segun_fase(c.mes, QStringLiteral("terminaron"), QStringLiteral("terminaron"), QStringLiteral("cerraron"))
            : segun_fase(c.mes, QStringLiteral("terminó"), QStringLiteral("terminó"), QStringLiteral("cerró"));
    // The side of the goal is told in words, so the amount on the next line is the one that
    // belongs to that side. Both choices must follow the same `alcanzada`, or the sentence would
    // pair an excess with "por debajo".
    const QString lado = c.alcanzada ? " por encima de " : " por debajo de ";
    const QString cuanto = dinero(c.alcanzada ? c.excedente : c.faltante);
    if (c.parcial)
        return "Los vendedores con meta " + verbo + " el mes con " + dinero(c.venta) + " de venta, " + cuanto + lado +
               "la suma de sus metas.";
    // With an excess of 200 in a closed month, this reads as the month having closed with its
    // sale, 200 "por encima de" the goal.
    return "El mes " + verbo + " con " + dinero(c.venta) + " de venta, " + cuanto + lado + "la meta.";
}
// A sentence on a month that is over, with how far its sales were loaded
// when they stop before its last day: "… de la meta (ventas cargadas hasta
// el 15/05/2027)."
QString con_carga(QString frase, const obj::Cumplimiento& c) {
    // Nothing is added when the sales are not partial, and nothing either when the month holds no
    // sale, as there is then no loaded stretch to tell.
    if (!c.mes.ventas_en_parte() || c.mes.sin_ventas()) return frase;
    // The full stop moves behind the parenthesis, so the sentence ends in one stop and not two. A
    // sentence that came without one gains it.
    if (frase.endsWith('.')) frase.chop(1);
    return frase + " (" + q(core::servicios::calendario_datos::texto_ventas_hasta(c.mes.ventas_hasta)) + ").";
}
// The gap at the month's close: the registered sale's for a closed month,
// the extrapolated one's otherwise (the service gives both); none for a
// month over and loaded in part whose goal is not reached yet.
std::optional<double> brecha_al_cierre(const Ficha& f) { return f.ritmo.brecha; }
// The line of that gap; a month over and loaded in part names no gap at a
// close its sales do not reach.
QString linea_brecha(const obj::Cumplimiento& c, const QString& brecha) {
    // Without a verdict the `brecha` text handed in is dropped, so callers may format the gap
    // first and leave the decision to this function.
    if (c.sin_veredicto())
        return "Faltante / excedente: sin juzgar (" +
               q(core::servicios::calendario_datos::texto_ventas_hasta(c.mes.ventas_hasta)) + ")";
    return "Faltante / excedente al cierre: " + brecha;
}
// A month in progress: its orientative close, the goal holders' while only
// some of the sellers hold a goal.
QString linea_cierre(const Ficha& f) {
    // A projection that is missing is said as such here; passing it on to `dinero` would print
    // "Sin meta", which would speak of the goal instead.
    return (f.meta_parcial ? QStringLiteral("Cierre orientativo con meta: ") : QStringLiteral("Cierre orientativo: ")) +
           (f.ritmo.proyeccion ? dinero(f.ritmo.proyeccion) : QStringLiteral("No disponible"));
}
// What was sold: the company's sale for the team, with its goal holders'
// ("venta con meta") beside it while only some sellers hold a goal; a
// closed month's sale is said as such. A month with no sale loaded
// (`sin_ventas`) has none: "—".
QString linea_venta(const obj::Cumplimiento& c, bool sin_ventas = false) {
    QString t = segun_fase(c.mes, QStringLiteral("Venta del mes: "), QStringLiteral("Venta del mes terminado: "),
                           QStringLiteral("Venta del mes cerrado: "));
    // Leaves before either amount is added, so a month with nothing loaded shows no zero that
    // could be taken for a measured sale.
    if (sin_ventas) return t + QStringLiteral("—");
    // `venta_total` is the whole company's sale, while `venta` is the one set against the goal.
    // They are shown side by side when `parcial` is set, as the percentages elsewhere rest on the
    // second.
    t += dinero(c.venta_total);
    if (c.parcial) t += " · venta con meta " + dinero(c.venta);
    return t;
}
}  // namespace

// Returns two texts: the reading of the current selection, and the line on the team's goals. For
// the first, the order of the branches carries the meaning: no goal comes first since the other
// texts speak of one, a month that is over comes before any talk of pace, and the projection is
// consulted last.
std::pair<QString, QString> lectura_objetivos(const Consulta& d) {
    const Ficha& f = d.foco;
    const obj::Cumplimiento c = obj::cumplimiento(f);
    const auto meta = c.meta;
    QString sel;
    if (!meta) {
        sel = QStringLiteral("Sin meta de ventas para esta selección: registra una para calcular su cumplimiento.");
    } else if (c.mes.terminado()) {
        // This branch covers met and missed goals alike, so the sentences below on reached goals
        // and on pace are about months still running or not yet begun.
        sel = con_carga(cierre_del_mes(c), c);
    } else if (c.alcanzada) {
        sel = "Meta de ventas superada por " + dinero(c.excedente) + " al " + texto_corte(d) + ".";
        // A sale of ten times the goal or more suggests a mistyped amount. With a goal of 1000 the
        // hint appears at 10000 and not at 9999. The test for a goal above zero matters because
        // ten times zero is zero, which any sale would satisfy.
        if (*meta > 0 && c.venta >= 10 * *meta)
            sel +=
                QStringLiteral(" La meta registrada es muy inferior a las ventas reales; confirma importe y alcance.");
    } else if (!c.brecha_proyectada) {
        // The projected gap is optional and has to be ruled out here, because the next branch
        // dereferences it.
        sel = "Faltan " + dinero(c.faltante) +
              QStringLiteral(" para la meta; el cierre orientativo aún no está disponible.");
    } else if (!c.proyeccion_alcanza()) {
        // The projected gap is negative when the pace falls short, so the sign is turned: a gap of
        // -300 reads as 300 missing.
        sel = "Al ritmo actual faltarían " + dinero(-*c.brecha_proyectada) + " al cierre del mes.";
    } else {
        // The pace reaches the goal although the sale so far does not, so the amount told is what
        // is still missing today and not the projected excess.
        sel = "La venta real está a " + dinero(c.faltante) + " de la meta; el ritmo actual permitiría alcanzarla.";
    }
    if (f.meta_altas) {
        // Both sides are compared as whole clients. With 3 new clients against a goal of 5 the
        // text says 2 are missing; with 7 it says 2 additional; with exactly 5 it takes the second
        // form and says 0 additional.
        const std::int64_t n = f.nuevos, m = parte_entera(*f.meta_altas);
        if (n < m)
            sel += " Clientes nuevos: " + entero(n) + " de " + entero(m) + " previstos (faltan " + entero(m - n) + ").";
        else
            sel += " Clientes nuevos: " + entero(n) + " de " + entero(m) + " previstos (" + entero(n - m) +
                   " adicionales).";
    }
    const Cobertura cob = cobertura(d);
    // The coverage here is among sellers who sold, so a goal holder without sales is not in either
    // number. The noun agrees with the sellers counted and the verb with the goal holders: "1 de 4
    // vendedores con ventas tiene".
    QString equipo = "META TOTAL DEL EQUIPO: " + dinero(d.empresa.meta) + " · " + entero(cob.con_meta) + " de " +
                     q(pf::cantidad(cob.con_ventas, "vendedor con ventas", "vendedores con ventas") +
                       pf::segun_cantidad(static_cast<double>(cob.con_meta), " tiene", " tienen")) +
                     " meta individual.";
    if (f.vendedor.empty() || f.vendedor == obj::TODOS) {
        if (d.empresa.meta) equipo += QStringLiteral(" Total calculado como suma de metas individuales vigentes.");
    } else {
        equipo += " Selección: " + q(f.vendedor) + " · meta individual: " + dinero(meta) + ".";
    }
    return {sel, equipo};
}

// Derives every headline text of the panel in one pass, so that `pintar` merely copies them to
// labels. The closing title, the pace figure and the notice each walk their own chain of cases; a
// new state of the month has to be placed in all of them, or they will contradict each other on
// screen.
Titulares titulares(const Consulta& d) {
    Titulares t;
    const Ficha& f = d.foco;
    const obj::Cumplimiento c = obj::cumplimiento(f);
    const auto meta = c.meta;
    const QString cortado = texto_corte(d);

    // A month that is over (closed, or left behind by the clock) is read
    // from what the store holds, met or not; only the month in progress is
    // extrapolated.
    const bool terminado = c.mes.terminado();
    // Over and loaded in part, a goal is not judged, even once passed.
    if (!meta) t.cierre = QStringLiteral("SIN META MENSUAL REGISTRADA");
    else if (c.sin_veredicto() && c.mes.sin_ventas()) t.cierre = QStringLiteral("MES SIN VENTAS REGISTRADAS");
    else if (c.sin_veredicto()) t.cierre = QStringLiteral("MES TERMINADO / DATOS PARCIALES");
    else if (c.alcanzada) t.cierre = QStringLiteral("META MENSUAL SUPERADA");
    else if (terminado) t.cierre = QStringLiteral("EL MES CERRÓ SIN ALCANZAR LA META");
    else if (!c.brecha_proyectada) t.cierre = QStringLiteral("AÚN NO PODEMOS ESTIMAR EL CIERRE");
    else if (c.proyeccion_alcanza()) t.cierre = QStringLiteral("AL RITMO ACTUAL PODRÍAMOS CUMPLIR");
    else t.cierre = QStringLiteral("AL RITMO ACTUAL NO ALCANZARÍAMOS LA META");

    // The month's sale is the company's for the team, its goal holders'
    // beside it; the team's close is that of the sellers whose goals it sums.
    t.cifra_cierre = terminado      ? linea_venta(c, !d.tiene_ventas)
                     : c.proyeccion ? linea_cierre(f)
                                    : QStringLiteral("Sin estimación de cierre");
    // A month in progress read on current data says how old its data is.
    const QString edad = !terminado && d.dias_desde_corte && *d.dias_desde_corte > 0
                             ? q(core::servicios::calendario_datos::texto_antiguedad(d.dias_desde_corte))
                             : QString();
    // Empty unless the sales stop short of the month's end. It starts with a semicolon because it
    // is inserted after "Mes terminado" or the closed-month text, both of which go on with a
    // colon.
    const QString carga = c.mes.ventas_en_parte()
                              ? q("; " + core::servicios::calendario_datos::texto_ventas_hasta(c.mes.ventas_hasta))
                              : QString();
    // A confirmation withdrawn says where to confirm the month again.
    const std::string retirada = core::servicios::calendario_datos::texto_retirada(c.mes);
    // Joins the cut-off date, the age of the data, the phrase for the phase and, if there is one,
    // the note on a withdrawn confirmation. `edad` and `carga` do not depend on the phase chosen
    // here: each was left empty above when it does not apply.
    t.corte = "Corte " + cortado + edad +
              segun_fase(c.mes, QStringLiteral(" · Extrapolación del ritmo; no utiliza PRONÓSTICO de DORVA."),
                         " · Mes terminado" + carga + QStringLiteral(": se muestra la venta registrada."),
                         " · " + q(core::servicios::calendario_datos::texto_mes_cerrado(c.mes)) + carga +
                             QStringLiteral(": se muestra la venta registrada.")) +
              (retirada.empty() ? QString() : " " + q(retirada));

    // The pace indicator has its own reading of the month: without a goal there is no pace to ask
    // for, after the month there is nothing left to sell, and a goal already reached needs nothing
    // more per day.
    if (!meta) {
        t.ritmo_valor = QStringLiteral("Sin meta");
        t.ritmo_nota = QStringLiteral("Define una meta de ventas para medir el ritmo necesario.");
    } else if (terminado) {
        // Nothing is left to sell in a month that is over, met or not.
        t.ritmo_valor = segun_fase(c.mes, QStringLiteral("Mes terminado"), QStringLiteral("Mes terminado"),
                                   QStringLiteral("Mes cerrado"));
        const QString cuanto = dinero(c.alcanzada ? c.excedente : c.faltante);
        // The cases without a verdict come first, so that "quedó por debajo" is not said of a
        // month whose sales are still incomplete. A missing percentage is shown as zero.
        t.ritmo_nota = c.sin_veredicto() && c.mes.sin_ventas()
                           ? QStringLiteral("Sin ventas registradas del mes: la meta no se juzga.")
                       : c.sin_veredicto() ? "Lleva " + pct1(c.avance_pct.value_or(0.0)) +
                                                 QStringLiteral(" de la meta con datos parciales.")
                       : c.parcial ? "Los vendedores con meta quedaron " + cuanto +
                                         (c.alcanzada ? " por encima" : " por debajo") + " de la suma de sus metas."
                                   : "Quedó " + cuanto + (c.alcanzada ? " por encima" : " por debajo") + " de la meta.";
    } else if (c.alcanzada) {
        t.ritmo_valor = QStringLiteral("$0/día");
        t.ritmo_nota = QStringLiteral("Meta mensual ya alcanzada · excedente real ") + dinero(c.excedente);
    } else {
        // The required pace can be missing even though a goal exists; the note below still tells
        // the amount that is lacking.
        t.ritmo_valor = f.ritmo.ritmo_necesario ? dinero(f.ritmo.ritmo_necesario) + QStringLiteral("/día")
                                                : QStringLiteral("No disponible");
        t.ritmo_nota = "Faltan " + dinero(c.faltante) + " para cumplir la meta.";
    }

    const std::int64_t n = f.nuevos;
    if (f.meta_altas) {
        const std::int64_t m = parte_entera(*f.meta_altas);
        // Shows the raw pair, so an overshoot stays visible as "7 / 5" although the note beneath
        // only says that the goal is met.
        t.nuevos_valor = entero(n) + " / " + entero(m);
        // Held at zero so that passing the goal counts as met: 7 of 5 would otherwise give -2
        // missing clients.
        const std::int64_t faltan = std::max<std::int64_t>(0, m - n);
        t.nuevos_nota = faltan == 0 ? QStringLiteral("Meta de clientes nuevos cumplida.")
                                    : q(pf::segun_cantidad(static_cast<double>(faltan), "Falta ", "Faltan ") +
                                        pf::cantidad(faltan, "cliente", "clientes") + " para la meta.");
        // The percentage uses the goal as stored, not its whole part. A goal of zero is passed
        // over because it cannot divide, and `nuevos_pct` is then not written. With 3 of 5 the
        // result is 60.
        if (*f.meta_altas != 0) t.nuevos_pct = 100.0 * static_cast<double>(n) / *f.meta_altas;
    } else {
        // Without a goal the count stands alone, and no percentage is set for the indicator's bar.
        t.nuevos_valor = entero(n);
        t.nuevos_nota = QStringLiteral("Sin meta opcional de clientes nuevos.");
    }

    // The sentence for the notice is chosen first, and the coverage of the goals is appended to it
    // afterwards whatever the case was.
    QString frase;
    if (!meta) {
        frase = QStringLiteral("No hay meta de ventas para la selección; no es posible evaluar su cumplimiento.");
    } else if (terminado) {
        frase = con_carga(cierre_del_mes(c), c);
        // A suspiciously low goal is pointed out for a finished month too, but only once it is
        // reached; the tenfold threshold is the same as in `lectura_objetivos`.
        if (c.alcanzada && *meta > 0 && c.venta >= 10 * *meta)
            frase +=
                QStringLiteral(" La meta es inusualmente baja frente a las ventas: revisa si su importe es correcto.");
    } else if (c.alcanzada && *meta > 0) {
        // A goal of zero does not enter here even if it counts as reached: an excess over nothing
        // would say little, so the projection branches below take it.
        frase = "La venta del mes ya supera la meta por " + dinero(c.excedente) + ".";
        if (c.venta >= 10 * *meta)
            frase +=
                QStringLiteral(" La meta es inusualmente baja frente a las ventas: revisa si su importe es correcto.");
    } else if (c.proyeccion_alcanza()) {
        frase = "Al ritmo actual, el cierre podría superar la meta por " + dinero(c.brecha_proyectada) + ".";
    } else if (c.brecha_proyectada) {
        // The gap exists and the pace does not reach the goal, so the negative figure is turned to
        // read as a plain shortfall, -300 as 300.
        frase = "Al ritmo actual, el cierre quedaría por debajo de la meta por " + dinero(-*c.brecha_proyectada) + ".";
    } else {
        frase = "Faltan " + dinero(c.faltante) +
                QStringLiteral(" para la meta; todavía no hay datos suficientes para estimar el cierre.");
    }
    const Cobertura cob = cobertura(d);
    // Three outcomes: nobody who sold has a goal, with its own wording for a single seller; some
    // have one; or nobody sold, and then nothing is added. In the last case `con_meta` is zero as
    // well, because it counts within `con_ventas`.
    if (cob.con_meta == 0 && cob.con_ventas > 0)
        frase += cob.con_ventas == 1 ? QStringLiteral(" El vendedor con ventas no tiene meta individual registrada.")
                                     : " Ninguno de los " + entero(cob.con_ventas) +
                                           " vendedores con ventas tiene meta individual registrada.";
    else if (cob.con_meta > 0)
        frase += " " + entero(cob.con_meta) + " de " +
                 q(pf::cantidad(cob.con_ventas, "vendedor con ventas", "vendedores con ventas") +
                   pf::segun_cantidad(static_cast<double>(cob.con_meta), " tiene", " tienen")) +
                 " meta individual.";
    t.aviso = QStringLiteral("LECTURA COMERCIAL · ") + frase;
    // This line and the table's title count over the sellers listed, with or without sales, so
    // their numbers can differ from those in the notice, which counts among sellers with sales.
    t.alcances = "Meta total del equipo: " + dinero(d.empresa.meta) + " · suma de metas individuales · " +
                 entero(cob.con_meta_total) + " de " + q(pf::cantidad(cob.listados, "vendedor", "vendedores")) +
                 " con meta.";
    t.titulo_tabla =
        "VENDEDORES · " + entero(cob.con_meta_total) + " de " + entero(cob.listados) + " con meta individual";
    t.regla = "Datos al " + cortado + " · " + q(d.aviso_altas) +
              QStringLiteral(" Escenario basado solo en ritmo de ventas, no en el modelo estadístico de DORVA.");
    return t;
}

namespace {

// The sort value of a column: none for a missing figure.
std::optional<double> valor_columna(const Ficha& f, int columna) {
    // The numbers are the table's column positions and must stay in step with the order in
    // `celdas` and with the titles in `_construir`. Column 0, the name, has no figure and falls to
    // the default; `filas_ordenadas` sorts it separately.
    switch (columna) {
        case 1: return f.venta;
        case 2: return f.meta;
        case 3: return f.ritmo.proyeccion;
        case 4: return f.ritmo.brecha;
        // The count of new clients has no missing state, so sorting by this column leaves no row
        // aside.
        case 5: return static_cast<double>(f.nuevos);
        case 6: return f.meta_altas;
        case 7: return f.ritmo.ritmo_necesario;
        default: return std::nullopt;
    }
}

}  // namespace

// Filters and sorts the sellers for the table without copying them: the pointers lead into
// `d.vendedores`, so `d` must outlive the result. Rows lacking the sorted figure go last in both
// directions. By goal, with A at 100, B without and C at 300, the order is A, C, B ascending and
// C, A, B descending.
std::vector<const Ficha*> filas_ordenadas(const Consulta& d, const std::string& filtro, int columna, bool ascendente) {
    std::vector<const Ficha*> con, sin;
    for (const auto& f : d.vendedores) {
        const bool tiene = f.meta || f.meta_altas;
        // Each filter names what it drops; any other filter text drops nothing. A goal for new
        // clients alone is enough to count as having a goal.
        if (filtro == FILTRO_CON_META && !tiene) continue;
        if (filtro == FILTRO_SIN_META && tiene) continue;
        // Splitting the rows here is what allows the comparison further down to dereference the
        // figures without a test.
        if (columna == 0 || valor_columna(f, columna)) con.push_back(&f);
        else sin.push_back(&f);
    }
    if (columna == 0) {
        // The folded names are worked out once per row and sorted along with their pointers,
        // instead of being folded again in each comparison.
        std::vector<std::pair<std::string, const Ficha*>> claves;
        for (const auto* f : con) claves.emplace_back(pf::plegar(f->vendedor), f);
        std::stable_sort(claves.begin(), claves.end(), [ascendente](const auto& a, const auto& b) {
            // Descending order swaps the operands instead of negating the result. Negation would
            // call equal names "less" than each other, which breaks the ordering a standard sort
            // requires; swapping also keeps ties in their incoming order.
            return ascendente ? a.first < b.first : b.first < a.first;
        });
        for (std::size_t i = 0; i < claves.size(); ++i) con[i] = claves[i].second;
    } else {
        std::stable_sort(con.begin(), con.end(), [columna, ascendente](const Ficha* a, const Ficha* b) {
            const double x = *valor_columna(*a, columna), y = *valor_columna(*b, columna);
            return ascendente ? x < y : y < x;
        });
    }
    // Appended after the sort, so the rows without a figure keep the order in which the query
    // listed them.
    con.insert(con.end(), sin.begin(), sin.end());
    return con;
}

// The texts of one table row, in the order of the titles set in `_construir`; the model reads them
// by position, so adding or moving a column means changing both, along with `valor_columna`.
QStringList celdas(const Ficha& f, bool sin_ventas) {
    // `dinero` prints "Sin meta" for a missing amount, which suits the goal column but would
    // mislead in the projection, gap and pace columns, so those get a dash.
    const auto o_guion = [](std::optional<double> v) { return v ? dinero(v) : QStringLiteral("—"); };
    return {q(f.vendedor),
            sin_ventas ? QStringLiteral("—") : dinero(f.venta),
            dinero(f.meta),
            o_guion(f.ritmo.proyeccion),
            o_guion(f.ritmo.brecha),
            entero(f.nuevos),
            f.meta_altas ? entero(parte_entera(*f.meta_altas)) : QStringLiteral("Sin meta"),
            o_guion(f.ritmo.ritmo_necesario)};
}

// ---- Services and dialogs -------------------------------------------------------------

ServiciosObjetivos ServiciosObjetivos::predeterminados() {
    // Binds the four operations to the store's own functions. They are held as replaceable
    // members, and the panel's constructor takes from here whatever its caller left empty.
    ServiciosObjetivos s;
    s.consultar = obj::almacen::consultar;
    s.registrar_varias = obj::almacen::registrar_varias;
    s.retirar = obj::almacen::retirar;
    s.historial = obj::almacen::historial;
    return s;
}

DialogosObjetivos DialogosObjetivos::predeterminados() {
    DialogosObjetivos d;
    d.aviso = ui::kit::aviso;
    d.pregunta = ui::kit::pregunta;
    d.elegir = [](QWidget* padre, const QString& titulo, const QString& etiqueta,
                  const QStringList& opciones) -> std::optional<QString> {
        // The list is not editable and starts at its first entry, so the answer is one of the
        // options. `ok` is what tells a cancelled dialog from a choice, as the returned text alone
        // does not.
        bool ok = false;
        const QString r = QInputDialog::getItem(padre, titulo, etiqueta, opciones, 0, false, &ok);
        if (!ok) return std::nullopt;
        return r;
    };
    // Runs the dialog modally and reduces its result to accepted or not. Event processing goes on
    // meanwhile, so the panel's data may change before this returns.
    d.ejecutar = [](QDialog* dialogo) { return dialogo->exec() == QDialog::Accepted; };
    return d;
}

// ---- Widgets ------------------------------------------------------------------------------

BarrasComparativas::BarrasComparativas() {
    setObjectName("objCard");
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(14, 9, 14, 9);
    l->setSpacing(4);
    auto* cab = new QLabel(QStringLiteral("VENTAS VS META · MES SELECCIONADO"));
    cab->setObjectName("objLabel");
    l->addWidget(cab);
    // The order of this list fixes the indices: in `nombres`, `barras` and `etiquetas`, 0 is the
    // goal and 1 the sale, and `actualizar` relies on it. The second text is the object name by
    // which the panel's style sheet gives each bar its colour.
    const std::pair<const char*, const char*> filas[] = {{"META MENSUAL", "objBarraMeta"},
                                                         {"VENTA REAL", "objBarraReal"}};
    for (const auto& [nombre, objeto] : filas) {
        auto* h = new QHBoxLayout;
        auto* n = new QLabel(QString::fromUtf8(nombre));
        n->setMinimumWidth(122);
        nombres.push_back(n);
        auto* b = new QProgressBar;
        // Thousandths, the unit `posicion_barra` returns; changing one without the other would
        // draw the bars out of scale.
        b->setRange(0, 1000);
        b->setValue(0);
        b->setTextVisible(false);
        b->setObjectName(objeto);
        auto* v = new QLabel(QStringLiteral("—"));
        v->setTextFormat(Qt::PlainText);
        h->addWidget(n);
        h->addWidget(b, 1);
        h->addWidget(v);
        l->addLayout(h);
        etiquetas.push_back(v);
        barras.push_back(b);
    }
    nota = new QLabel;
    nota->setWordWrap(true);
    l->addWidget(nota);
}

void BarrasComparativas::actualizar(const obj::Cumplimiento& c, bool sin_ventas) {
    // The qualified name is needed because the member `barras`, the list of widgets, hides the
    // free function. The bar uses `c.venta`, the sale measured against the goal, so both bars
    // speak of the same sellers.
    const auto [bm, bv] = objetivos_integrado_v1::barras(c.meta, c.venta);
    barras[0]->setValue(bm);
    // With no sale loaded, the bar stays empty whatever the computed position, in line with the
    // dash beside it.
    barras[1]->setValue(sin_ventas ? 0 : bv);
    etiquetas[0]->setText(c.meta ? dinero(c.meta) : QStringLiteral("Sin meta"));
    etiquetas[1]->setText(sin_ventas ? QStringLiteral("—") : dinero(c.venta));
    nombres[1]->setText(c.parcial ? QStringLiteral("VENTA CON META") : QStringLiteral("VENTA REAL"));
    // The month without sales is told before the missing goal, as there is then nothing to compare
    // whether or not a goal exists. For a partial goal, the note adds the team's sale, which the
    // bar does not show.
    nota->setText(sin_ventas  ? QStringLiteral("Sin ventas cargadas en el mes: no hay venta que comparar con la meta.")
                  : !c.meta   ? QStringLiteral("Define una meta mensual para comparar con las ventas reales.")
                  : c.parcial ? "Venta de los vendedores con meta contra la suma de sus metas; venta del equipo " +
                                    dinero(c.venta_total) + "."
                              : QStringLiteral("Comparación de la venta del mes seleccionado contra la meta mensual "
                                               "vigente."));
}

// The bar keeps Qt's default range of 0 to 100, to which `valor_indicador` fits the percentages.
// The labels and the bar are created without a parent and become children of this widget when the
// layout takes them.
Indicador::Indicador(const QString& t) {
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(6, 2, 6, 2);
    l->setSpacing(2);
    titulo = new QLabel(q(pf::mayusculas(ui::kit::s(t))));
    titulo->setObjectName("objLabel");
    numero = new QLabel(QStringLiteral("—"));
    numero->setObjectName("objValor");
    numero->setTextFormat(Qt::PlainText);
    nota = new QLabel;
    nota->setWordWrap(true);
    nota->setTextFormat(Qt::PlainText);
    barra = new QProgressBar;
    barra->setTextVisible(false);
    barra->setMaximumHeight(5);
    l->addWidget(titulo);
    l->addWidget(numero);
    l->addWidget(nota);
    l->addWidget(barra);
}

// Without a percentage the bar is hidden rather than set to zero, so that "no goal" does not look
// like "no progress". The bar's earlier value remains underneath and is overwritten when a
// percentage comes again.
void Indicador::mostrar(const QString& valor, const QString& n, std::optional<double> pct) {
    numero->setText(valor);
    nota->setText(n);
    barra->setVisible(pct.has_value());
    if (pct) barra->setValue(valor_indicador(*pct));
}

PanelLecturaComercial::PanelLecturaComercial(QWidget* parent) : QFrame(parent) {
    setObjectName("objLectura");
    setMinimumWidth(360);
    setMaximumWidth(470);
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(14, 12, 14, 12);
    l->setSpacing(8);
    // Builds the labels as plain text, so seller names and other data are shown literally instead
    // of being read as rich text. A null object name leaves the label without one.
    const auto etiqueta = [&](const QString& texto, const char* nombre_objeto, bool envolver) {
        auto* e = new QLabel(texto);
        if (nombre_objeto) e->setObjectName(nombre_objeto);
        e->setWordWrap(envolver);
        e->setTextFormat(Qt::PlainText);
        return e;
    };
    titulo = etiqueta(QStringLiteral("LECTURA DEL EQUIPO"), "objLabel", false);
    nombre = etiqueta(QStringLiteral("Todos los vendedores"), "objLecturaTitulo", true);
    metricas = etiqueta(QString(), "objLecturaMetricas", true);
    auto* regla = new QFrame;
    regla->setFrameShape(QFrame::HLine);
    regla->setStyleSheet(QStringLiteral("color:#E5DAEF"));
    lectura = etiqueta(QString(), "objLecturaTexto", true);
    foco = etiqueta(QString(), "objLecturaFoco", true);
    l->addWidget(titulo);
    l->addWidget(nombre);
    l->addWidget(metricas);
    l->addWidget(regla);
    l->addWidget(lectura);
    l->addWidget(foco);
    l->addStretch(1);
}

// Puts a plus before an amount above zero, so an excess stands out from a shortfall; zero gets no
// sign, and a negative amount is left to `dinero`. A missing gap becomes a dash instead of the
// "Sin meta" that `dinero` would print.
QString PanelLecturaComercial::_signo_dinero(std::optional<double> v) {
    if (!v) return QStringLiteral("—");
    return (*v > 0 ? QStringLiteral("+") : QString()) + dinero(v);
}

// Fills the panel for the whole team. The figures come from `d.foco`, while the two sellers
// singled out at the bottom are searched for in the individual rows.
void PanelLecturaComercial::mostrar_equipo(const Consulta& d) {
    const Ficha& f = d.foco;
    const obj::Cumplimiento cumple = obj::cumplimiento(f);
    const Cobertura c = cobertura(d);
    // The gaps compare sellers that sold against their sales goal.
    std::vector<const Ficha*> con_meta;
    for (const auto& r : d.vendedores)
        if (r.venta > 0 && r.meta) con_meta.push_back(&r);
    const auto meta = cumple.meta;
    const std::optional<double> brecha = brecha_al_cierre(f);
    const Ficha* peor = nullptr;
    const Ficha* mejor = nullptr;
    // One pass finds the deepest shortfall and the largest excess. Gaps of -200, -500, 0 and 300
    // give -500 as `peor` and 300 as `mejor`. A gap of exactly zero counts on the excess side, and
    // on a tie the seller listed first stays.
    for (const auto* r : con_meta) {
        const auto b = brecha_al_cierre(*r);
        // Sellers without a gap are skipped here, which is also why `*brecha_al_cierre` can be
        // dereferenced for `peor` and `mejor` from this point on.
        if (!b) continue;
        if (*b < 0 && (!peor || *b < *brecha_al_cierre(*peor))) peor = r;
        if (*b >= 0 && (!mejor || *b > *brecha_al_cierre(*mejor))) mejor = r;
    }
    titulo->setText(QStringLiteral("LECTURA DEL EQUIPO"));
    nombre->setText(QStringLiteral("Todos los vendedores"));
    QStringList m;
    // A month with no sale loaded has no compliance to read: "—".
    m << "Cumplimiento actual: " + (cumple.meta && (cumple.mes_sin_ventas || !d.tiene_ventas) ? QStringLiteral("—")
                                    : cumple.avance_pct                                       ? pct1(*cumple.avance_pct)
                                                        : QStringLiteral("Sin meta total"));
    // The same count as the table's heading, then that of the sellers with sales.
    m << "Cobertura de metas: " + entero(c.con_meta_total) + " de " +
             q(pf::cantidad(c.listados, "vendedor", "vendedores")) + " · " + entero(c.con_meta) + " de " +
             entero(c.con_ventas) + " con ventas";
    m << linea_venta(cumple, !d.tiene_ventas);
    // A month that is over has its registered sale and needs no projected close.
    if (!cumple.mes.terminado()) m << linea_cierre(f);
    // The sign is added before the call; `linea_brecha` discards the figure when the month cannot
    // be judged yet.
    m << linea_brecha(cumple, _signo_dinero(brecha));
    m << (f.meta_altas ? "Clientes nuevos: " + entero(f.nuevos) + " de " + entero(parte_entera(*f.meta_altas))
                       : "Clientes nuevos: " + entero(f.nuevos) + " · sin meta total");
    metricas->setText(m.join('\n'));
    // Checked in the order no goal, no verdict, month over, no projection, projection. Asking for
    // a verdict before asking whether the month is over keeps a partly loaded month from being
    // reported as falling short.
    if (!meta)
        lectura->setText(
            QStringLiteral("No hay metas individuales suficientes para evaluar el cumplimiento total del equipo."));
    else if (cumple.sin_veredicto()) lectura->setText(con_carga(cierre_del_mes(cumple), cumple));
    else if (cumple.mes.terminado())
        lectura->setText(con_carga(
            (cumple.parcial
                 ? segun_fase(cumple.mes, QStringLiteral("Los vendedores con meta terminaron el mes "),
                              QStringLiteral("Los vendedores con meta terminaron el mes "),
                              QStringLiteral("Los vendedores con meta cerraron el mes "))
                 : segun_fase(cumple.mes, QStringLiteral("El equipo terminó el mes "),
                              QStringLiteral("El equipo terminó el mes "), QStringLiteral("El equipo cerró el mes "))) +
                dinero(cumple.alcanzada ? cumple.excedente : cumple.faltante) +
                (cumple.alcanzada ? QStringLiteral(" por encima") : QStringLiteral(" por debajo")) +
                QStringLiteral(" de la suma de metas individuales."),
            cumple));
    else if (!cumple.brecha_proyectada)
        lectura->setText(QStringLiteral(
            "Existe meta total, pero el corte todavía no permite estimar con fiabilidad el cierre del mes."));
    else
        lectura->setText((cumple.parcial ? QStringLiteral("Al ritmo observado, los vendedores con meta cerrarían ")
                                         : QStringLiteral("Al ritmo observado, el equipo cerraría ")) +
                         dinero(std::fabs(*cumple.brecha_proyectada)) +
                         (cumple.proyeccion_alcanza() ? QStringLiteral(" por encima") : QStringLiteral(" por debajo")) +
                         QStringLiteral(" de la suma de metas individuales."));
    QStringList focos;
    if (peor) {
        // The label already says that this is a shortfall, so the negative gap is shown as a
        // positive amount. The daily pace follows when there is one.
        QString linea = "Mayor brecha: " + q(peor->vendedor) + " · " + dinero(std::fabs(*brecha_al_cierre(*peor)));
        if (peor->ritmo.ritmo_necesario) linea += " · requiere " + dinero(peor->ritmo.ritmo_necesario) + "/día";
        focos << linea;
    }
    if (mejor) focos << "Mayor excedente: " + q(mejor->vendedor) + " · " + dinero(brecha_al_cierre(*mejor));
    // `con_meta` is counted within `con_ventas`, so the difference is the number of sellers who
    // sold and have no goal of either kind. With 5 who sold and 3 of them holding goals, the line
    // speaks of 2.
    if (c.con_meta < c.con_ventas)
        focos << "Sin meta individual: " +
                     q(pf::cantidad(c.con_ventas - c.con_meta, "vendedor con ventas", "vendedores con ventas"));
    // No shortfall, no excess and no seller lacking a goal leaves the list empty; the heading is
    // then followed by a sentence instead of nothing.
    foco->setText(focos.isEmpty() ? QStringLiteral("FOCOS\nSin diferencias evaluables todavía.")
                                  : "FOCOS\n" + focos.join('\n'));
}

// Fills the same labels as `mostrar_equipo`, for one seller. `sin_ventas` concerns the whole month
// and not this seller: it turns the sale into a dash, whereas a seller without sales in a loaded
// month shows a zero amount.
void PanelLecturaComercial::mostrar_vendedor(const Ficha& r, bool sin_ventas) {
    const QString n = r.vendedor.empty() ? QStringLiteral("Vendedor") : q(r.vendedor);
    const obj::Cumplimiento c = obj::cumplimiento(r);
    const auto meta = c.meta;
    const auto ritmo = r.ritmo.ritmo_necesario;
    titulo->setText(QStringLiteral("LECTURA DEL VENDEDOR"));
    nombre->setText(n);
    QStringList m;
    m << linea_venta(c, sin_ventas);
    m << "Meta mensual: " + dinero(meta);
    // A goal with no sales loaded gets a dash, since zero percent would be a judgement on data
    // that is not there. "No evaluable" is left for a percentage that cannot be given.
    m << "Cumplimiento actual: " + (c.meta && (c.mes_sin_ventas || sin_ventas) ? QStringLiteral("—")
                                    : c.avance_pct                             ? pct1(*c.avance_pct)
                                                                               : QStringLiteral("No evaluable"));
    if (!c.mes.terminado()) m << linea_cierre(r);
    m << linea_brecha(c, _signo_dinero(brecha_al_cierre(r)));
    m << (r.meta_altas ? "Clientes nuevos: " + entero(r.nuevos) + " de " + entero(parte_entera(*r.meta_altas))
                       : "Clientes nuevos: " + entero(r.nuevos) + " · sin meta");
    metricas->setText(m.join('\n'));
    // Each branch writes both the reading and the focus, so no text of the seller shown before is
    // left behind. The order matters: the later branches need a goal, and the last two need a
    // projection.
    if (!meta) {
        lectura->setText(c.venta > 0 ? QStringLiteral("Este vendedor tiene ventas en el mes, pero no una meta mensual "
                                                      "registrada; no es posible medir su cumplimiento.")
                                     : QStringLiteral("Este vendedor no tiene ventas en el mes ni una meta mensual "
                                                      "registrada; no es posible medir su cumplimiento."));
        foco->setText(QStringLiteral("FOCO\nAsignar una meta mensual para habilitar brecha y ritmo requerido."));
    } else if (c.sin_veredicto()) {
        lectura->setText(con_carga(cierre_del_mes(c), c));
        foco->setText(QStringLiteral("FOCO\nMes terminado / datos parciales: se juzga con el mes completo."));
    } else if (c.mes.terminado()) {
        // A month that is over reads the same whether it met its goal or not.
        lectura->setText(con_carga(cierre_del_mes(c), c));
        foco->setText("FOCO\n" +
                      segun_fase(c.mes, QStringLiteral("Mes terminado"), QStringLiteral("Mes terminado"),
                                 QStringLiteral("Mes cerrado")) +
                      ": quedó " + dinero(c.alcanzada ? c.excedente : c.faltante) +
                      (c.alcanzada ? " por encima" : " por debajo") + " de la meta.");
    } else if (c.alcanzada) {
        // This branch is reached while the month is not over, so the excess is of real sales up to
        // now and not a projected one.
        lectura->setText(QStringLiteral("La meta mensual ya está cumplida con un excedente real de ") +
                         dinero(c.excedente) + ".");
        // With the sales goal met, attention moves to the optional one: a goal of 5 and 3 new
        // clients gives "faltan 2". The zero used when there is no goal is a filler, as the test
        // below asks again whether the goal exists.
        const std::int64_t mn = r.meta_altas ? parte_entera(*r.meta_altas) : 0;
        if (r.meta_altas && r.nuevos < mn)
            foco->setText(q(
                "FOCO\nVenta cumplida; " + pf::segun_cantidad(static_cast<double>(mn - r.nuevos), "falta ", "faltan ") +
                pf::cantidad(mn - r.nuevos, "cliente nuevo", "clientes nuevos") + " para la meta opcional."));
        else foco->setText(QStringLiteral("FOCO\nMeta de venta cumplida; no existe brecha de venta por cerrar."));
    } else if (!c.brecha_proyectada) {
        lectura->setText(QStringLiteral(
            "La venta del mes todavía está por debajo de la meta y no hay una estimación de cierre disponible."));
        // Without a projection, the focus falls back on what is missing from real sales, a figure
        // that needs no estimate.
        foco->setText("FOCO\nFaltan " + dinero(c.faltante) + " de venta real para alcanzar la meta.");
    } else if (c.proyeccion_alcanza()) {
        // Two different amounts appear in this branch: the reading gives the projected excess at
        // the close, the focus gives what is still to be sold today to reach the goal.
        lectura->setText("Al ritmo observado, el vendedor podría cerrar " + dinero(c.brecha_proyectada) +
                         QStringLiteral(" por encima de su meta."));
        foco->setText(
            "FOCO\nMantener el ritmo observado; venta real pendiente para llegar a meta: " + dinero(c.faltante) + ".");
    } else {
        lectura->setText("Al ritmo observado, el vendedor cerraría " + dinero(-*c.brecha_proyectada) +
                         QStringLiteral(" por debajo de su meta."));
        // Here the projection stays below the goal, so the gap is negative and is shown without
        // its sign. The required pace is added only when it is known.
        QString t = "FOCO\nBrecha proyectada: " + dinero(std::fabs(*c.brecha_proyectada));
        if (ritmo) t += " · ritmo requerido: " + dinero(ritmo) + QStringLiteral("/día");
        foco->setText(t);
    }
}

// Form for one seller's two goals, filled with those in force. Both fields start disabled behind
// unticked boxes, so opening the dialog and accepting it changes nothing by itself.
Dialogo::Dialogo(const QString& mes, const QString& nombre, std::optional<double> ventas,
                 std::optional<double> n_clientes, QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(QStringLiteral("Definir metas mensuales"));
    setMinimumWidth(450);
    auto* l = new QVBoxLayout(this);
    cabecera = new QLabel(nombre + QStringLiteral(" · ") + mes);
    cabecera->setTextFormat(Qt::PlainText);
    cabecera->setStyleSheet(QStringLiteral("font-weight:bold;"));
    l->addWidget(cabecera);
    auto* ayuda = new QLabel(QStringLiteral("Activa únicamente las metas a registrar. Clientes nuevos es opcional."));
    ayuda->setWordWrap(true);
    l->addWidget(ayuda);
    auto* form = new QFormLayout;
    c_venta = new QCheckBox(QStringLiteral("Actualizar venta mensual"));
    venta = new QDoubleSpinBox;
    // The lower limit keeps a zero goal from being entered; taking a goal away goes through
    // `quitar`. The upper limit is the same 10^12 that goals are validated to.
    venta->setRange(0.01, 1e12);
    venta->setDecimals(2);
    venta->setPrefix(QStringLiteral("$ "));
    venta->setGroupSeparatorShown(true);
    // With no goal, or a goal of zero, the field starts at 1000. A stored goal outside the range
    // would be brought to its nearest limit by the spin box.
    venta->setValue(ventas && *ventas != 0 ? *ventas : 1000.0);
    venta->setEnabled(false);
    c_clientes = new QCheckBox(QStringLiteral("Actualizar clientes nuevos"));
    clientes = new QSpinBox;
    clientes->setRange(1, 999999);
    // The goal is cut and clamped while still a double, because converting a value too large for
    // int is undefined. 12.7 gives 12, 5000000 gives 999999, and a missing or zero goal gives 1.
    clientes->setValue(
        n_clientes && *n_clientes != 0 ? static_cast<int>(std::clamp(std::trunc(*n_clientes), 1.0, 999999.0)) : 1);
    clientes->setEnabled(false);
    // The tick box is the switch for its field, and `cambios` later reads the box, not whether the
    // field was edited.
    connect(c_venta, &QCheckBox::toggled, venta, &QWidget::setEnabled);
    connect(c_clientes, &QCheckBox::toggled, clientes, &QWidget::setEnabled);
    ui::rueda_solo_con_foco(venta);
    ui::rueda_solo_con_foco(clientes);
    form->addRow(c_venta, venta);
    form->addRow(c_clientes, clientes);
    l->addLayout(form);
    auto* botones = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    botones->button(QDialogButtonBox::Ok)->setText(QStringLiteral("GUARDAR METAS"));
    botones->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Cancelar"));
    // Accepting does not check that a box is ticked; the caller finds the list from `cambios`
    // empty and says so.
    connect(botones, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(botones, &QDialogButtonBox::rejected, this, &QDialog::reject);
    l->addWidget(botones);
}

// The goals to register, one entry per ticked box and none for the other, so an unticked goal is
// left out of the save even though its field holds a value. Sales travel as a decimal number and
// new clients as a 64-bit integer. The fields must still exist, so call it before the dialog is
// destroyed.
std::vector<std::pair<std::string, pf::Valor>> Dialogo::cambios() const {
    std::vector<std::pair<std::string, pf::Valor>> c;
    if (c_venta->isChecked()) c.emplace_back(obj::VENTAS, pf::Valor{venta->value()});
    if (c_clientes->isChecked()) c.emplace_back(obj::CLIENTES_NUEVOS, pf::Valor{std::int64_t{clientes->value()}});
    return c;
}

// ---- Panel ------------------------------------------------------------------------------

PanelObjetivos::PanelObjetivos(std::int64_t e, std::function<Filtros()> f, QWidget* parent, ServiciosObjetivos s,
                               std::function<void()> sincronizar, std::function<void(const QString&)> seleccionar)
    : QWidget(parent),
      empresa(e),
      filtros(std::move(f)),
      servicios(std::move(s)),
      dialogos(DialogosObjetivos::predeterminados()),
      _sincronizar_vendedores_cb(std::move(sincronizar)),
      _seleccionar_vendedor_cb(std::move(seleccionar)) {
    // Each service is filled in on its own, so a caller may replace one operation and keep the
    // store's functions for the rest.
    const auto pred = ServiciosObjetivos::predeterminados();
    if (!servicios.consultar) servicios.consultar = pred.consultar;
    if (!servicios.registrar_varias) servicios.registrar_varias = pred.registrar_varias;
    if (!servicios.retirar) servicios.retirar = pred.retirar;
    if (!servicios.historial) servicios.historial = pred.historial;
    // The widgets must exist before the read slot is set up, because both of its result callbacks
    // write to them.
    _construir();
    ranura_ = new ui::kit::RanuraLectura(this);
    // Three parts: the first prepares a read, the second receives its result and the third its
    // error message. The panel owns the slot through Qt's parent relation, and the destructor
    // waits on it.
    ranura_->configurar<Consulta>(
        [this]() -> std::function<Consulta()> {
            // Filters are read when the read starts, so a folded reload sees them as they are then.
            const Filtros fl = filtros ? filtros() : Filtros{clave_mes(ui::kit::hoy_qt()).toStdString(), obj::TODOS};
            // The read carries copies of the service, the company and the filters and does not
            // capture the panel, so it works on fixed values even if the filters change while it
            // runs.
            return [consultar = servicios.consultar, e = empresa, fl] { return consultar(e, fl.first, fl.second); };
        },
        [this](Consulta&& d) { pintar(d); }, [this](const QString& m) { _mostrar_error(m); });
}

PanelObjetivos::~PanelObjetivos() {
    // A running read must end before its thread object goes away with the panel.
    ranura_->esperar();
}

bool PanelObjetivos::lector_activo() const { return ranura_->activa(); }

// Asks for a read and does not deliver one: `datos` still holds the earlier figures on return, and
// the new ones come in through `pintar`, or `_mostrar_error` if the read fails.
void PanelObjetivos::cargar() { ranura_->solicitar(); }

// Creates the widgets once; later reads only change their contents. Signals are connected at the
// end, after the filter has its entries and the table its model, so building the panel does not
// trigger its own handlers.
void PanelObjetivos::_construir() {
    auto* raiz = new QVBoxLayout(this);
    raiz->setContentsMargins(0, 0, 0, 0);
    raiz->setSpacing(0);
    desplazamiento = new QScrollArea;
    desplazamiento->setWidgetResizable(true);
    desplazamiento->setFrameShape(QFrame::NoFrame);
    desplazamiento->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    raiz->addWidget(desplazamiento);
    auto* contenido = new QWidget;
    auto* l = new QVBoxLayout(contenido);
    l->setContentsMargins(3, 3, 3, 3);
    l->setSpacing(5);

    auto* principal = new QFrame;
    principal->setObjectName("objPrincipal");
    auto* pl = new QHBoxLayout(principal);
    pl->setContentsMargins(12, 8, 12, 8);
    pl->setSpacing(12);
    auto* izq = new QVBoxLayout;
    izq->setSpacing(1);
    auto* pregunta = new QLabel(QStringLiteral("¿VAMOS A CUMPLIR LA META?"));
    pregunta->setObjectName("objLabel");
    cierre = new QLabel(QStringLiteral("Consultando…"));
    cierre->setObjectName("objCierre");
    cierre->setWordWrap(true);
    cifra_cierre = new QLabel(QStringLiteral("—"));
    cifra_cierre->setObjectName("objValor");
    corte = new QLabel(QStringLiteral("Cálculo de ritmo comercial, no pronóstico estadístico."));
    corte->setWordWrap(true);
    corte->setStyleSheet(QStringLiteral("color:#786A89;font-size:10px;"));
    for (auto* e : {pregunta, cierre, cifra_cierre, corte}) {
        e->setTextFormat(Qt::PlainText);
        izq->addWidget(e);
    }
    pl->addLayout(izq, 4);
    grafico_ventas = new BarrasComparativas;
    grafico_ventas->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    pl->addWidget(grafico_ventas, 5);
    l->addWidget(principal);

    auto* indicadores = new QFrame;
    indicadores->setObjectName("objCard");
    auto* il = new QHBoxLayout(indicadores);
    il->setContentsMargins(10, 5, 10, 5);
    il->setSpacing(12);
    faltante = new Indicador(QStringLiteral("Ritmo requerido para la meta"));
    auto* separador = new QFrame;
    separador->setFrameShape(QFrame::VLine);
    separador->setStyleSheet(QStringLiteral("color:#E5DAEF"));
    nuevos = new Indicador(QStringLiteral("Clientes nuevos · meta opcional"));
    il->addWidget(faltante, 1);
    il->addWidget(separador);
    il->addWidget(nuevos, 1);
    l->addWidget(indicadores);

    aviso = new QLabel(QStringLiteral("Análisis comercial · pendiente de carga"));
    aviso->setObjectName("objAviso");
    aviso->setWordWrap(true);
    aviso->setTextFormat(Qt::PlainText);
    l->addWidget(aviso);
    alcances = new QLabel;
    alcances->setTextFormat(Qt::PlainText);
    alcances->hide();
    l->addWidget(alcances);

    auto* inferior = new QHBoxLayout;
    inferior->setSpacing(8);
    auto* lado = new QWidget;
    auto* ll = new QVBoxLayout(lado);
    ll->setContentsMargins(0, 0, 0, 0);
    ll->setSpacing(5);
    auto* acciones = new QHBoxLayout;
    acciones->setSpacing(7);
    titulo_tabla = new QLabel(QStringLiteral("CUMPLIMIENTO POR VENDEDOR"));
    titulo_tabla->setObjectName("objLabel");
    titulo_tabla->setWordWrap(true);  // lets the action row fit beside the reading at 1120 px
    // The title takes the row's spare room, so it wraps only when the row is really short of it.
    acciones->addWidget(titulo_tabla, 1);
    acciones->addWidget(new QLabel(QStringLiteral("Ver")));
    filtro_metas = new QComboBox;
    filtro_metas->setFixedWidth(140);
    ui::rueda_solo_con_foco(filtro_metas);
    filtro_metas->addItem(QStringLiteral("Todos"), QString::fromLatin1(FILTRO_TODOS));
    filtro_metas->addItem(QStringLiteral("Solo con meta"), QString::fromLatin1(FILTRO_CON_META));
    filtro_metas->addItem(QStringLiteral("Solo sin meta"), QString::fromLatin1(FILTRO_SIN_META));
    acciones->addWidget(filtro_metas);
    asignar_meta = new QPushButton(QStringLiteral("ASIGNAR META"));
    asignar_meta->setObjectName("objPrincipalBoton");
    asignar_meta->setToolTip(
        QStringLiteral("Selecciona un vendedor en la tabla y registra o modifica su meta mensual"));
    retirar = new QPushButton(QStringLiteral("RETIRAR META"));
    hist = new QPushButton(QStringLiteral("HISTORIAL"));
    acciones->addWidget(asignar_meta);
    acciones->addWidget(retirar);
    acciones->addWidget(hist);
    ll->addLayout(acciones);

    tabla = new QTableView;
    modelo_tabla = new ui::kit::ModeloTabla(tabla);
    {
        // These titles, the texts of `celdas` and the numbers in `valor_columna` describe the same
        // eight columns and must keep the same order.
        const QStringList titulos = {QStringLiteral("Vendedor"),
                                     QStringLiteral("Venta del mes"),
                                     QStringLiteral("Meta mensual"),
                                     QStringLiteral("Cierre orientativo"),
                                     QStringLiteral("Faltante / excedente"),
                                     QStringLiteral("Clientes nuevos"),
                                     QStringLiteral("Meta nuevos"),
                                     QStringLiteral("Ritmo diario requerido")};
        std::vector<ui::kit::ColumnaTabla> columnas;
        for (int c = 0; c < titulos.size(); ++c) {
            ui::kit::ColumnaTabla col;
            col.titulo = titulos[c];
            // The model asks for a text when it needs one, and it is looked up in `_celdas`
            // without a bounds check. The model's row count must therefore match `_celdas`, which
            // is why `_pintar_filas` changes both within one `rellenar`.
            col.texto = [this, c](int i) { return _celdas[static_cast<std::size_t>(i)][c]; };
            col.alineacion = c > 0 ? ui::kit::ALINEAR_NUMERO : ui::kit::ALINEAR_TEXTO;
            columnas.push_back(std::move(col));
        }
        // Starts with the columns and no rows, in agreement with `_celdas` while nothing has been
        // read.
        modelo_tabla->fijar(0, std::move(columnas));
    }
    // The selection model comes into being with this call, so the selection handler further down
    // has to be connected after it.
    tabla->setModel(modelo_tabla);
    auto* cab = tabla->horizontalHeader();
    cab->setSectionResizeMode(0, QHeaderView::Interactive);
    tabla->setColumnWidth(0, 140);
    // The seven figures share the width left by the seller, each at least as
    // wide as its title wrapped on two lines.
    for (int c = 1; c < 8; ++c) cab->setSectionResizeMode(c, QHeaderView::Stretch);
    ui::kit::titulos_enteros(tabla, {{1, 70}, {2, 70}, {3, 70}, {4, 70}, {5, 70}, {6, 70}, {7, 70}});
    ui::kit::emergente_si_recortado(tabla);
    // A click on a title goes to `_ordenar_columna`, which rebuilds the rows. Qt's own sorting
    // stays off below, as it would not know of the rule that rows without a figure go last.
    cab->setSectionsClickable(true);
    connect(cab, &QHeaderView::sectionClicked, this, [this](int c) { _ordenar_columna(c); });
    tabla->verticalHeader()->hide();
    tabla->setAlternatingRowColors(true);
    tabla->setSelectionBehavior(QAbstractItemView::SelectRows);
    tabla->setSelectionMode(QAbstractItemView::SingleSelection);
    tabla->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tabla->setSortingEnabled(false);
    tabla->setMinimumHeight(315);
    ll->addWidget(tabla, 1);
    inferior->addWidget(lado, 7);
    lectura_panel = new PanelLecturaComercial(this);
    inferior->addWidget(lectura_panel, 3);
    l->addLayout(inferior, 1);

    regla = new QLabel(
        QStringLiteral("Escenario orientativo: utiliza solo ventas observadas; no emplea PRONÓSTICO de DORVA."));
    regla->setWordWrap(true);
    regla->setTextFormat(Qt::PlainText);
    regla->setStyleSheet(QStringLiteral("color:#786A89;font-size:10px;"));
    l->addWidget(regla);
    desplazamiento->setWidget(contenido);

    // The rules match by object name, including names set inside `BarrasComparativas`, `Indicador`
    // and `PanelLecturaComercial`. Renaming an object there drops its style without any error.
    setStyleSheet(QStringLiteral(
        "QFrame#objCard, QFrame#objPrincipal{background:#fff;border:1px solid #E5DAEF;border-radius:8px;}"
        "QLabel#objLabel{color:#7145AA;font-weight:bold;font-size:11px;border:none;}"
        "QLabel#objValor{font-size:18px;font-weight:bold;color:#21172D;border:none;}"
        "QLabel#objCierre{font-size:16px;font-weight:bold;color:#241632;border:none;}"
        "QLabel#objAviso{background:#F2EBFB;color:#543876;border:1px solid #E6DAF0;padding:7px;border-radius:6px;}"
        "QProgressBar{border:0;background:#EDE6F4;min-height:7px;max-height:7px;}"
        "QProgressBar::chunk{background:#7F4DBC;}"
        "QProgressBar#objBarraMeta::chunk{background:#BAB4C8;}"
        "QProgressBar#objBarraReal::chunk{background:#7F4DBC;}"
        "QPushButton#objPrincipalBoton{background:#7948B5;color:white;font-weight:bold;padding:8px 10px;"
        "border-radius:6px;}"
        "QPushButton#objPrincipalBoton:disabled{background:#C9B6E0;color:#F6F2FA;}"
        "QHeaderView::section{background:#EFE8F6;color:#543675;border:0;padding:8px;font-weight:bold;}"
        "QFrame#objLectura{background:#FBF8FE;border:1px solid #E5DAEF;border-radius:8px;}"
        "QLabel#objLecturaTitulo{font-size:16px;font-weight:bold;color:#241632;border:none;}"
        "QLabel#objLecturaMetricas{font-size:11px;color:#3F334E;border:none;line-height:1.25;}"
        "QLabel#objLecturaTexto{font-size:11px;color:#3F334E;border:none;}"
        "QLabel#objLecturaFoco{background:#F2EBFB;color:#543876;padding:8px;border-radius:6px;font-size:11px;"
        "border:none;}"));

    connect(asignar_meta, &QPushButton::clicked, this, [this] { asignar_meta_seleccionada(); });
    connect(retirar, &QPushButton::clicked, this, [this] { quitar(); });
    connect(hist, &QPushButton::clicked, this, [this] { ver_historial(); });
    connect(tabla, &QTableView::doubleClicked, this, [this](const QModelIndex& i) { _elegir(i.row(), i.column()); });
    ui::kit::al_cambiar_seleccion(tabla, this, [this] { _actualizar_lectura(); });
    // Connected after the entries were added, because the first `addItem` changes the current
    // index and would otherwise mark the filter as chosen by the user.
    connect(filtro_metas, &QComboBox::currentIndexChanged, this, [this] { _filtro_cambiado(); });
}

void PanelObjetivos::_mostrar_error(const QString& e) {
    // A failure keeps the figures, unless the store is refused as not the one shown.
    if (ui::kit::es_rechazo_de_la_base(e)) _vaciar();
    aviso->setText(QStringLiteral("Error al consultar objetivos: ") + e);
    aviso->show();
}

// Nothing of an earlier read stays shown: the store it came from is gone.
void PanelObjetivos::_vaciar() {
    // Must come before `_pintar_filas`, which then finds no data and empties the table. Until
    // another read succeeds, assigning, withdrawing and the history return at once.
    datos.reset();
    const QString nada = QStringLiteral("—");
    for (QLabel* l : {cierre, cifra_cierre, corte}) l->setText(nada);
    for (QLabel* l : {alcances, regla}) l->clear();
    grafico_ventas->actualizar(obj::Cumplimiento{});
    faltante->mostrar(nada, QString());
    nuevos->mostrar(nada, QString());
    _pintar_filas();
}

// Takes in a finished read and repaints from it. The table is refilled last, since it depends on
// both the stored data and the filter position settled here.
void PanelObjetivos::pintar(const Consulta& d) {
    // `sin_ventas` on the query means there is no history at all, unlike `tiene_ventas`, which is
    // about the month shown. Only the notice changes in this case; `datos` is not replaced.
    if (d.sin_ventas) {
        aviso->setText(QStringLiteral("No hay historial para analizar objetivos."));
        return;
    }
    // Stored before the callback runs, so whatever the callback asks of the panel is answered from
    // the new read. The assignment also ends the life of any `Ficha` pointer taken from the
    // previous one.
    datos = d;
    if (_sincronizar_vendedores_cb) _sincronizar_vendedores_cb();
    const Titulares t = titulares(*datos);
    cierre->setText(t.cierre);
    cifra_cierre->setText(t.cifra_cierre);
    corte->setText(t.corte);
    grafico_ventas->actualizar(obj::cumplimiento(datos->foco), !datos->tiene_ventas);
    faltante->mostrar(t.ritmo_valor, t.ritmo_nota);
    nuevos->mostrar(t.nuevos_valor, t.nuevos_nota, t.nuevos_pct);
    if (!_filtro_manual) {
        const QSignalBlocker bloqueo(filtro_metas);
        filtro_metas->setCurrentIndex(0);
    }
    aviso->setText(t.aviso);
    alcances->setText(t.alcances);
    titulo_tabla->setText(t.titulo_tabla);
    regla->setText(t.regla);
    _pintar_filas();
}

// From the first change on, `pintar` leaves the filter where it is. That is noted even when there
// is no data yet to redraw.
void PanelObjetivos::_filtro_cambiado() {
    _filtro_manual = true;
    if (datos) _pintar_filas();
}

// A double click selects the row and nothing more; the column is ignored. The bounds test covers
// an index that belongs to no row.
void PanelObjetivos::_elegir(int row, int) {
    if (row >= 0 && row < modelo_tabla->rowCount()) tabla->selectRow(row);
}

// The seller of the current row, or of the selected row if there is no current one. The name is
// read from the texts on display and not from `datos`, so it matches what the user sees even after
// sorting and filtering. None when neither gives a row.
std::optional<std::string> PanelObjetivos::_vendedor_seleccionado_tabla() const {
    int fila = tabla->currentIndex().row();
    if (fila < 0) {
        const auto sel = tabla->selectionModel()->selectedRows();
        fila = sel.isEmpty() ? -1 : sel.first().row();
    }
    // The row is also checked against `_celdas`, as an index beyond the texts held would read
    // outside the list.
    if (fila < 0 || fila >= static_cast<int>(_celdas.size())) return std::nullopt;
    return _celdas[static_cast<std::size_t>(fila)][0].trimmed().toStdString();
}

void PanelObjetivos::_pintar_filas() {
    const std::string filtro = filtro_metas->currentData().toString().toStdString();
    // The pointers lead into `*datos`, which stays unchanged until this function is done with
    // them. Without data the list is empty, and the same code then clears the table.
    const auto filas =
        datos ? filas_ordenadas(*datos, filtro, _columna_orden, _ascendente) : std::vector<const Ficha*>{};
    // Has to be read before the refill: afterwards the same row number may belong to another
    // seller. The selection is carried over by name, so it follows the seller to a new position.
    const auto previo = _vendedor_seleccionado_tabla();
    {
        // Refilling and reselecting would emit selection changes halfway, when rows and data do
        // not match yet. With the signals held back, the reading panel is refreshed once, by the
        // call at the end.
        const QSignalBlocker bloqueo(tabla);
        const QSignalBlocker bloqueo_sel(tabla->selectionModel());
        tabla->setUpdatesEnabled(false);
        int elegida = -1;
        // The texts are replaced inside the model's own refill, so its row count and `_celdas`
        // change together. With the seller selected before now in row 4, `elegida` becomes 4; if
        // the filter hides that seller it stays -1.
        modelo_tabla->rellenar(static_cast<int>(filas.size()), [&] {
            _celdas.clear();
            for (int i = 0; i < static_cast<int>(filas.size()); ++i) {
                _celdas.push_back(celdas(*filas[i], !datos->tiene_ventas));
                if (previo && filas[i]->vendedor == *previo) elegida = i;
            }
        });
        if (elegida >= 0) {
            tabla->selectRow(elegida);
        } else {
            // A hidden seller leaves no current row behind that would name another seller.
            tabla->clearSelection();
            tabla->selectionModel()->clearCurrentIndex();
        }
        // Painting was suspended during the refill, so the user sees the finished table and not an
        // intermediate state.
        tabla->setUpdatesEnabled(true);
    }
    // Called by hand because the signal that normally does it was blocked, and needed even with
    // the same row selected, as that seller's figures may be new.
    _actualizar_lectura();
}

// The same title again turns the direction; another title starts with names from A and figures
// from the largest. A first click on "Meta mensual" puts the highest goal on top, a second the
// lowest, and sellers without a goal stay at the bottom both times.
void PanelObjetivos::_ordenar_columna(int columna) {
    if (columna == _columna_orden) {
        _ascendente = !_ascendente;
    } else {
        _columna_orden = columna;
        _ascendente = columna == 0;
    }
    if (datos) _pintar_filas();
}

// Chooses whom the reading panel speaks of: the seller in the panel's filters first, then the one
// selected in the table, and the team if there is neither.
void PanelObjetivos::_actualizar_lectura() {
    if (!datos || !lectura_panel) return;
    const std::string foco = datos->foco.vendedor.empty() ? std::string(obj::TODOS) : datos->foco.vendedor;
    const Ficha* fila = nullptr;
    // A seller in focus who is not among the rows leaves `fila` null, so the table's selection
    // gets its turn.
    if (foco != obj::TODOS) fila = fila_de(*datos, foco);
    if (!fila)
        if (const auto sel = _vendedor_seleccionado_tabla()) fila = fila_de(*datos, *sel);
    if (fila) lectura_panel->mostrar_vendedor(*fila, !datos->tiene_ventas);
    else lectura_panel->mostrar_equipo(*datos);
}

// Here the selected row wins over the seller in focus, the reverse of `_target`, which serves
// withdrawal and history. With neither, the user is asked to select a row.
void PanelObjetivos::asignar_meta_seleccionada() {
    if (!datos) return;
    auto nombre = _vendedor_seleccionado_tabla();
    if (!nombre) {
        const std::string foco = datos->foco.vendedor;
        if (!foco.empty() && foco != obj::TODOS) nombre = foco;
    }
    if (!nombre) {
        dialogos.aviso(this, QMessageBox::Information, QStringLiteral("Selecciona un vendedor"),
                       QStringLiteral("Selecciona una fila de la tabla y después pulsa ASIGNAR META."));
        return;
    }
    _guardar_meta_individual(*nombre);
}

// Opens on the goals in force for that seller, and returns null when there is no data or the
// seller is not listed. The dialog has the panel as parent but is handed over to the caller, who
// may delete it earlier; Qt then takes it off the panel's children.
Dialogo* PanelObjetivos::_construir_dialogo(const std::string& nombre) {
    if (!datos) return nullptr;
    const Ficha* fila = fila_de(*datos, nombre);
    if (!fila) return nullptr;
    return new Dialogo(q(datos->mes), "VENDEDOR: " + q(nombre), fila->meta, fila->meta_altas, this);
}

void PanelObjetivos::_guardar_meta_individual(const std::string& nombre) {
    if (!datos) return;
    // Rules out the case in which `_construir_dialogo` returns null, since the loop below uses the
    // dialog without testing it.
    if (!fila_de(*datos, nombre)) {
        dialogos.aviso(this, QMessageBox::Warning, QStringLiteral("Vendedor no encontrado"),
                       QStringLiteral("Actualiza la tabla e intenta nuevamente."));
        return;
    }
    // Copied because `datos` can be replaced by a read that ends while the dialog is open; the
    // goal is saved for the month the dialog named.
    const std::string mes = datos->mes;
    std::unique_ptr<Dialogo> dialogo(_construir_dialogo(nombre));
    std::vector<std::string> aplicados;
    // A save refused for now opens the dialog again, with what was typed.
    for (;;) {
        // Cancelling leaves at once, with no save and no reload. This holds for a reopened dialog
        // as well.
        if (!dialogos.ejecutar(dialogo.get())) return;
        const auto cambios = dialogo->cambios();
        // Accepting with nothing ticked ends the operation with a notice; the dialog is not shown
        // again.
        if (cambios.empty()) {
            dialogos.aviso(this, QMessageBox::Information, QStringLiteral("Sin cambios"),
                           QStringLiteral("Marca la meta de ventas y/o de clientes nuevos que deseas registrar."));
            return;
        }
        try {
            // The loop is left for the code below only from here, after a save that did not throw.
            // The result lists the metrics that changed, so an empty one means that the values
            // were already registered.
            aplicados = servicios.registrar_varias(empresa, mes, nombre, cambios);
            break;
        } catch (const std::exception& e) {
            dialogos.aviso(this, QMessageBox::Critical, QStringLiteral("No se pudo guardar la meta individual"),
                           ui::kit::explicar_error(e));
            // Other errors end the operation, as trying again would not help. The early return
            // also skips the reload, so the table stays as it was.
            if (!ui::kit::guardado_por_reintentar(e)) return;
        }
    }
    // The dialog is gone before the notices appear; nothing below needs its fields.
    dialogo.reset();
    if (aplicados.empty()) {
        dialogos.aviso(this, QMessageBox::Information, QStringLiteral("Sin cambios"),
                       QStringLiteral("Ese vendedor ya tiene registrados los valores seleccionados."));
    } else {
        // The fields saved, in words.
        QStringList codigos;
        for (const auto& c : aplicados)
            codigos << (c == obj::VENTAS            ? QStringLiteral("venta mensual")
                        : c == obj::CLIENTES_NUEVOS ? QStringLiteral("clientes nuevos")
                                                    : q(c));
        // Told before the notice, which waits for the user, so whoever listens does not depend on
        // the box being closed. It is not called when nothing changed.
        if (meta_guardada) meta_guardada();
        dialogos.aviso(this, QMessageBox::Information, QStringLiteral("Meta individual guardada"),
                       "Meta individual guardada para " + q(nombre) + " · " + q(mes) + ".\n" +
                           QStringLiteral("La meta general de la empresa no cambió.\n") +
                           "Campos: " + codigos.join(QStringLiteral(", ")));
    }
    _filtro_manual = true;
    filtro_metas->setCurrentIndex(0);
    cargar();
}

// The pair of scope and seller name for withdrawal and history. A seller fixed by the filters
// comes before the table's selection; none means that the user has to select a row first.
std::optional<std::pair<std::string, std::string>> PanelObjetivos::_target() const {
    if (!datos) return std::nullopt;
    const std::string foco = datos->foco.vendedor;
    if (!foco.empty() && foco != obj::TODOS) return std::make_pair(std::string(obj::VENDEDOR), foco);
    if (const auto sel = _vendedor_seleccionado_tabla()) return std::make_pair(std::string(obj::VENDEDOR), *sel);
    return std::nullopt;
}

void PanelObjetivos::quitar() {
    if (!datos) return;
    const auto objetivo = _target();
    if (!objetivo) {
        dialogos.aviso(this, QMessageBox::Information, QStringLiteral("Selecciona un vendedor"),
                       QStringLiteral("Selecciona una fila antes de retirar una meta."));
        return;
    }
    // May be null when the seller in focus is not among the rows. No option is offered then, and
    // the user is told that there are no goals.
    const Ficha* fila = fila_de(*datos, objetivo->second);
    // Each goal in force, named and with its figure; the choice maps back to its metric.
    QStringList opciones;
    std::vector<std::string> metricas;
    // Adds to both lists at once, so position i in `opciones` and position i in `metricas` are the
    // same goal. Goals not in force are not offered.
    const auto ofrecer = [&](const char* metrica, const std::string& valor) {
        opciones << q(core::servicios::etiquetas::metrica_meta_visible(metrica) + " · meta " + valor);
        metricas.emplace_back(metrica);
    };
    if (fila && fila->meta) ofrecer(obj::VENTAS, pf::dinero(*fila->meta));
    if (fila && fila->meta_altas) ofrecer(obj::CLIENTES_NUEVOS, pf::numero(*fila->meta_altas, 0, true));
    if (opciones.isEmpty()) {
        dialogos.aviso(this, QMessageBox::Information, QStringLiteral("Sin metas"),
                       QStringLiteral("No hay metas registradas para esta selección."));
        return;
    }
    const auto elegida =
        dialogos.elegir(this, QStringLiteral("Retirar meta"),
                        "Meta de " + q(objetivo->second) + " en " + q(datos->mes) + " que se retira:", opciones);
    // An answer outside the options ends here, like a cancellation. Without that test `indexOf`
    // would give -1, and the next line would index `metricas` with it.
    if (!elegida || !opciones.contains(*elegida)) return;
    const std::string metrica = metricas[static_cast<std::size_t>(opciones.indexOf(*elegida))];
    if (!dialogos.pregunta(this, QStringLiteral("Confirmación"),
                           QStringLiteral("¿Retirar esta meta? Se conservará el historial.")))
        return;
    const std::string mes = datos->mes;
    try {
        servicios.retirar(empresa, mes, objetivo->second, metrica);
        // Inside the try, after the withdrawal, so it is not called when the store refuses.
        if (meta_guardada) meta_guardada();
    } catch (const std::exception& e) {
        dialogos.aviso(this, QMessageBox::Critical, QStringLiteral("No se retiró"), ui::kit::explicar_error(e));
    }
    // Runs after a failure too: the goal may have changed in the meantime, and the table should
    // show what the store holds now.
    cargar();
}

// Asks the store directly instead of through `ranura_`, so the call returns with the events or
// throws. The panel's own figures are not touched.
void PanelObjetivos::ver_historial() {
    if (!datos) return;
    const auto objetivo = _target();
    if (!objetivo) {
        dialogos.aviso(this, QMessageBox::Information, QStringLiteral("Selecciona un vendedor"),
                       QStringLiteral("Selecciona una fila para consultar su historial de metas."));
        return;
    }
    std::vector<obj::RegistroHistorial> eventos;
    try {
        eventos = servicios.historial(empresa, datos->mes, objetivo->second);
    } catch (const std::exception& e) {
        dialogos.aviso(this, QMessageBox::Critical, QStringLiteral("Error al consultar"), ui::kit::explicar_error(e));
        return;
    }
    const QString titular = QStringLiteral("VENDEDOR · ") + q(objetivo->second);
    QString texto;
    if (eventos.empty()) {
        texto = "Sin cambios registrados para " + titular + ".";
    } else {
        QStringList lineas;
        // The empty text gives a blank line between the heading and the events.
        lineas << "Mes: " + q(datos->mes) + " · Alcance: " + titular << QString();
        for (const auto& ev : eventos) {
            // A withdrawal carries no value: its action says it all.
            QString valor;
            // The metric decides the form: sales as money, new clients as a whole count. Of a
            // count stored as 12.0 the text shows 12.
            if (ev.valor && ev.metrica == obj::VENTAS) valor = " · " + dinero(ev.valor);
            else if (ev.valor) valor = " · " + entero(parte_entera(*ev.valor));
            lineas << q(ev.fecha) + " · " + q(core::servicios::etiquetas::metrica_meta_visible(ev.metrica)) + " · " +
                          q(core::servicios::etiquetas::accion_meta_visible(ev.accion)) + valor;
        }
        // Limits the message box to 12000 characters. The cut falls at the end, so the events the
        // store returned last are the ones that may be missing.
        texto = lineas.join('\n').left(12000);
    }
    dialogos.aviso(this, QMessageBox::Information, QStringLiteral("Historial de metas · ") + titular, texto);
}

}  // namespace ui::equipo::objetivos_integrado_v1

// The painting of the operation model into the view, and the operation-only
// form of the view. The pass reads nothing but `modelo` and writes nothing but
// widgets; it keeps two readings apart: the change of the whole business
// (stated only with complete coverage) and what was observed inside monitored
// opportunities, never presented as caused by the system.
#include <QComboBox>
#include <QLabel>
#include <QTableView>

#include <cmath>
#include <map>
#include <variant>

#include "core/servicios/reglas/calendario_datos.hpp"
#include "core/servicios/reglas/etiquetas.hpp"
#include "core/plataforma/cantidades.hpp"
#include "core/plataforma/formato.hpp"
#include "ui/kit/modelo_tabla.hpp"
#include "ui/resultados/resultados_operacion.hpp"

namespace ui::resultados {

using namespace resultados_operacion_v1;
namespace rp2 = core::servicios::resultados_principal_v2;
namespace rper = core::servicios::resultados_periodos;
namespace cier = core::servicios::cierre_orientativo_v1;
namespace fmt = core::plataforma;

namespace {

// The text goes through QString::fromStdString, which reads UTF-8, so the accents and signs of the
// Spanish literals survive. The label is dereferenced without a check, so it must already exist
// when a painter calls this.
void T(QLabel* l, const std::string& s) { l->setText(QString::fromStdString(s)); }

// "A, else B": B when A counts as empty.
std::string o(const Valor& a, const std::string& b) { return vacio(a) ? b : texto(a); }

// The current period's figures, all held as Valor so that a missing figure stays distinct from a
// zero. valores_pintura fills the struct by position, and because the fields share one type,
// inserting or reordering one here shifts the figures silently; change both places together.
struct Situacion {
    Valor venta, utilidad, margen, ticket, clientes, clientes_nuevos, unidades, documentos, costos_completos,
        cambio_venta, cambio_venta_pct;
};
// The comparison period, also filled by position. When the model carries no previous period every
// field stays missing, and the range text built from inicio and fin then has no dates to show.
struct Anterior {
    Valor inicio, fin, venta, utilidad, margen;
};
// One coverage record chosen from the two that the model offers. `presente` tells "no coverage
// stated" from "stated and incomplete", which matters because `completa` is false by default in
// both cases and is consulted just when `presente` is true.
struct Cobertura {
    bool presente = false;
    std::string estado, mensaje;
    bool completa = false;
};
// The counts of a classified period; all missing when it was not classified.
struct Conteos {
    // The initialisers in valores_pintura follow this order. The natural side passes empty values
    // for sin_avance and en_evaluacion to keep the two evidence fields in their places.
    Valor mejoraron, empeoraron, sin_avance, en_evaluacion, venta_evidencia, ventas_evidencia;
};
// A front of the thirty-day outlook in displayable form. A default-built one, with all figures
// missing and no sin_valor, is what _paint_cargas uses for a front that the model does not list.
struct FrenteV {
    Valor etiqueta, oportunidades, clientes, valor_referencia;
    std::optional<std::string> sin_valor;  // why it has no figure
};
// sin_valor is carried over untouched, since its presence is what later makes the card show a dash
// and the reason in place of the counts and the amount.
FrenteV frente_v(const rp2::Frente& f) {
    return {V(f.etiqueta), V(f.oportunidades), V(f.clientes), V(f.valor_referencia), f.sin_valor};
}
// A flat form of the three alternatives that the model's cierre_orientativo can hold, so that
// _paint_meta need not look into the variant. Fields that an alternative does not supply stay
// missing.
struct Cierre {
    bool disponible = false;
    // `real` comes from the annual alternative alone; venta, meta, avance_pct, faltante and
    // ritmo_necesario come from the monthly one alone. cierre is shared by both, and nota by all
    // three.
    Valor venta, meta, cierre, avance_pct, faltante, ritmo_necesario, real, nota;
    // The month's compliance record: the sale compared (the goal holders'
    // while only some sellers hold a goal), closed or running.
    std::optional<core::servicios::objetivos_ritmo_v1::Cumplimiento> cumple;
};
// Tries the monthly alternative, then the annual one, and takes what is left as the unavailable
// one. A further alternative added to the variant would reach the last branch, where std::get
// throws std::bad_variant_access, so it needs its own branch here.
Cierre cierre_de(const rp2::Direccion& d) {
    Cierre c;
    if (const auto* m = std::get_if<cier::CierreMensual>(&d.cierre_orientativo)) {
        // Filled by position in the order of Cierre. The bare Valor{} keeps the place of `real`,
        // which a monthly record lacks; without it the note would land in `real`.
        c = {m->disponible,  V(m->venta),           V(m->meta), V(m->cierre), V(m->avance_pct),
             V(m->faltante), V(m->ritmo_necesario), Valor{},    V(m->nota),   m->cumplimiento};
    } else if (const auto* a = std::get_if<cier::CierreAnual>(&d.cierre_orientativo)) {
        // The goal fields and `cumple` are left unset, so an annual record never offers a meta or
        // a compliance record to _paint_meta.
        c.disponible = a->disponible;
        c.real = V(a->real);
        c.cierre = V(a->cierre);
        c.nota = V(a->nota);
    } else {
        // `disponible` keeps its false default here; the note is the one thing that this
        // alternative contributes, and it ends up in the goal card's text.
        c.nota = V(std::get<rp2::CierreNoDisponible>(d.cierre_orientativo).nota);
    }
    return c;
}

// Leaves the colour of the cell at its default. Used for names, plain figures and for changes that
// must not be judged because the sales are incomplete.
ui::kit::CeldaTexto celda_item(const std::string& texto_celda) { return {QString::fromStdString(texto_celda)}; }

// A text cell coloured by the sign of a change.
ui::kit::CeldaTexto celda_cambio(const std::string& texto_celda, const Valor& cambio) {
    // The text and the value that decides the colour are separate arguments, because the text is
    // already formatted, for instance as money or points, and its sign is not read back from it.
    return {QString::fromStdString(texto_celda), QColor(QString::fromStdString(_color_change(cambio)))};
}

}  // namespace

// What the sections of the painting share, computed once from the model.
struct PantallaResultadosOperacionBase::ValoresPintura {
    // Painters take this struct by const reference, so all the sections of one pass speak of the
    // same ranges, coverage and change.
    Situacion s;
    Anterior prev;
    Cierre d;
    Cobertura cob;
    // Comes from the coverage's `completa` flag, while cobertura_estado below comes from its state
    // text. Sections test one or the other: the flag decides whether the change may be
    // interpreted, and the text tells "no sales at all" from "partly loaded".
    bool cobertura_completa = true;
    std::string cobertura_estado, actual_range, prev_range, periodo_txt, alcance_txt, cobertura_txt;
    std::string rango_gestiones;  // the range whose managements are counted
    Valor corte;
    double delta = 0.0;  // the change of the sale, 0 when missing
    Valor pct;
    RankingIncidencias ranking;
    Conteos cg, cn;  // managed and natural counts of a classified period
    // True when the driver exists and its amount is not zero. The painters dereference
    // principal_negativo and principal_positivo behind these flags alone, so the flags must keep
    // implying that the value is there.
    bool hay_neg = false, hay_pos = false;
    std::string px_nota, vigencia;
};

namespace {

using ValoresPintura = PantallaResultadosOperacionBase::ValoresPintura;

// Derives the shared values from the model without touching a widget. The order inside matters:
// the previous period is filled before its range text is built, and the coverage is chosen before
// its state, its flag and its status suffix are derived.
ValoresPintura valores_pintura(const ModeloOperacion& m) {
    ValoresPintura vp;
    // Without a situation, `s` and `prev` keep their missing values, and the rest of the function
    // still runs on them.
    if (const auto& sp = m.situacion.situacion) {
        const auto& a = sp->agregado;
        // Positional, in the order of Situacion. clientes_nuevos and the two changes come from the
        // situation itself, the other figures from its aggregate.
        vp.s = {V(a.venta),          V(a.utilidad),          V(a.margen),
                V(a.ticket),         V(a.clientes),          V(sp->clientes_nuevos),
                V(a.unidades),       V(a.documentos),        V(a.costos_completos),
                V(sp->cambio_venta), V(sp->cambio_venta_pct)};
        if (sp->anterior)
            vp.prev = {V(sp->anterior->inicio), V(sp->anterior->fin), V(sp->anterior->venta), V(sp->anterior->utilidad),
                       V(sp->anterior->margen)};
    }
    const auto& per = m.periodo;
    vp.d = cierre_de(m.direccion);
    // The first record with a state wins: the period's own coverage goes before the one attached
    // to the situation. If both states are empty, `cob` stays marked as not present.
    for (const auto* c : {&m.cobertura_periodo, &m.situacion.cobertura_datos}) {
        if (!c->estado.empty()) {
            vp.cob = {true, c->estado, c->mensaje, c->completa};
            break;
        }
    }
    // A model that states no coverage is treated as complete, and the next line gives it the
    // matching state "COMPLETA". With a record whose state is "PARCIAL" and whose flag is false,
    // this gives false and the state text stays "PARCIAL".
    vp.cobertura_completa = vp.cob.presente ? vp.cob.completa : true;
    vp.cobertura_estado = vp.cob.estado.empty() ? "COMPLETA" : vp.cob.estado;
    vp.actual_range = _range_text(V(per.inicio), V(per.fin));
    vp.prev_range = _range_text(vp.prev.inicio, vp.prev.fin);
    // The period's own days (its sales', which its coverage speaks of), its
    // managements' days apart.
    vp.periodo_txt = rper::texto_dias(per.inicio, per.fin, per.ventas_hasta, per.gestiones_desde, per.gestiones_hasta,
                                      [](const std::string& d) { return _date(V(d)); });
    // One management bound is enough to build this range, and the missing one is borrowed from the
    // period. With gestiones_hasta alone, for example, the range runs from per.inicio to
    // gestiones_hasta. With neither bound, the managements are counted over the period's own
    // range.
    vp.rango_gestiones = per.gestiones_hasta || per.gestiones_desde
                             ? _range_text(V(per.gestiones_desde ? per.gestiones_desde : per.inicio),
                                           V(per.gestiones_hasta ? per.gestiones_hasta : per.fin))
                             : vp.actual_range;
    const std::string alcance = o(V(m.filtros_vendedor), "TODOS");
    vp.alcance_txt = alcance == "TODOS" ? "Toda la empresa" : alcance;
    // Starts with its own separator, so that the status line can append it blindly: complete
    // coverage adds nothing, not even a trailing dot.
    vp.cobertura_txt = vp.cobertura_estado == "COMPLETA"
                           ? ""
                           : " · Cobertura " + core::servicios::etiquetas::cobertura_visible(vp.cobertura_estado);
    vp.corte = V(m.corte);
    // The fallback to 0 is applied twice: first for a missing change, then for a value from which
    // `numero` obtains no number. Painters can therefore compare `delta` with zero without looking
    // at a Valor again.
    vp.delta = vacio(vp.s.cambio_venta) ? 0.0 : numero(vp.s.cambio_venta).value_or(0.0);
    vp.pct = vp.s.cambio_venta_pct;
    vp.ranking = ranking_incidencias(m.incidencias);
    // When the period was not classified, both sets of counts stay missing instead of becoming
    // zeros, so that "not counted" is not passed on as "counted none".
    if (const auto& cp = m.cambio_periodo; cp.disponible) {
        vp.cg = {V(cp.gestion.mejoraron),     V(cp.gestion.empeoraron),      V(cp.gestion.sin_avance),
                 V(cp.gestion.en_evaluacion), V(cp.gestion.venta_evidencia), V(cp.gestion.ventas_evidencia)};
        // The natural side has no "no progress" or "in evaluation" counts. The two empty values
        // hold their positions, so that the evidence figures do not slide into them.
        vp.cn = {V(cp.natural.mejoraron),       V(cp.natural.empeoraron),      Valor{}, Valor{},
                 V(cp.natural.venta_evidencia), V(cp.natural.ventas_evidencia)};
    }
    const auto& drivers = m.drivers_negocio;
    // A driver with a zero amount is treated like an absent one, because a sentence saying that it
    // took away or added nothing would explain nothing. The pointer-like test goes first, so the
    // amount is read just when there is one.
    vp.hay_neg = drivers.principal_negativo && drivers.principal_negativo->importe != 0;
    vp.hay_pos = drivers.principal_positivo && drivers.principal_positivo->importe != 0;
    const auto& px = m.perspectiva;
    // Ready to print when the outlook is not available; the chapter card and the outlook section
    // both fall back to this text, so they give the same reason.
    vp.px_nota = px.nota.empty() ? "Sin perspectiva disponible." : px.nota;
    vp.vigencia = px.vigencia.empty() ? "—" : px.vigencia;
    return vp;
}

}  // namespace

// Computes the shared values once and hands them to the sections. _paint_cambio sets the column
// titles of the four detail tables before _paint_resultados fills their rows. The detail pass
// comes last and takes none of the shared values. Widgets outlive a pass, so each section has to
// write its "no data" form as well, or the figures of an earlier selection would remain.
void PantallaResultadosOperacionBase::_paint() {
    const ValoresPintura vp = valores_pintura(modelo);
    _paint_estado(vp);
    _paint_capitulos(vp);
    _paint_lectura(vp);
    _paint_cambio(vp);
    _paint_motores(vp);
    _paint_resultados(vp);
    _paint_cargas(vp);
    _paint_meta(vp);
    _paint_detail();
}

// Status line and the first two chapter cards.
void PantallaResultadosOperacionBase::_paint_estado(const ValoresPintura& vp) {
    const auto& s = vp.s;
    const auto& g = modelo.gestion;
    const auto& obj = modelo.objetivo_mensual;
    const auto& cobertura_estado = vp.cobertura_estado;
    const auto& actual_range = vp.actual_range;
    const auto& prev_range = vp.prev_range;
    const auto& periodo_txt = vp.periodo_txt;
    const auto& alcance_txt = vp.alcance_txt;
    const auto& cobertura_txt = vp.cobertura_txt;
    const auto& corte = vp.corte;
    const auto& delta = vp.delta;
    const auto& pct = vp.pct;
    const auto& ranking = vp.ranking;
    T(status,
      "Periodo: " + periodo_txt + " · Alcance: " + alcance_txt + " · Último dato: " + _date(corte) + cobertura_txt);
    // Begins with a space and stays empty without a goal, so it can be added to a finished
    // sentence. The partial and complete stories append it; the one without sales leaves it out,
    // as there is no sale to set against the goal.
    std::string meta_txt;
    if (obj.disponible && obj.meta)
        meta_txt =
            " La meta mensual es " + _money_short(V(obj.meta)) + " y el avance actual es " + _pct(V(obj.avance_pct)) +
            (obj.venta_con_meta() ? " (venta con meta " + _money_short(V(obj.venta_con_meta())) + ")" : "") + ".";
    // Three cases: no sales loaded, partly loaded, and everything else. Only the last one compares
    // with the previous range; the first shows no figure and names the last date with data.
    if (cobertura_estado == "SIN_DATOS") {
        // The labels may still hold the figures of the range painted before, so they are
        // overwritten and not just skipped.
        for (auto* l : {now_sales, now_margin, now_clients}) l->setText("—");
        T(ch_now->story, "Seleccionaste " + actual_range + ", pero el último dato de ventas disponible es " +
                             _date(corte) +
                             ". Puedes consultar este rango y revisar actividad comercial, pero todavía no hay ventas "
                             "cargadas para evaluar el negocio.");
    } else {
        T(now_sales, _money_short(s.venta));
        T(now_margin, _margin(s.margen));
        T(now_clients, _int(s.clientes));
        // The cards above still show what is loaded. The story gives the sale and the last loaded
        // date but uses no verb of improvement or decline, because part of a range cannot be
        // judged against a whole one.
        if (cobertura_estado == "PARCIAL") {
            T(ch_now->story,
              "El rango seleccionado es " + actual_range + ", pero las ventas sólo están cargadas hasta " +
                  _date(corte) + ". Con lo cargado se observan " + _money_short(s.venta) +
                  "; la comparación no se interpreta como cierre porque el periodo está incompleto." + meta_txt);
        } else {
            // The verb carries the direction, so the amount is printed without its sign. A delta
            // of -1500 gives "empeoró" with the amount of 1500, and a delta of 0 gives "se
            // mantuvo" with "$0".
            const std::string verbo = delta > 0 ? "mejoró" : delta < 0 ? "empeoró" : "se mantuvo";
            const std::string monto = delta != 0 ? _money_short(V(std::fabs(delta))) : "$0";
            T(ch_now->story, _en_rango(actual_range) + ", el negocio registra " + _money_short(s.venta) +
                                 ". Frente a " + prev_range + ", la venta " + verbo + " " + monto + " (" + _pct(pct) +
                                 ")." + meta_txt);
        }
    }
    // Managements are counted from the team's activity and not from sales, so these cards are
    // painted whatever the sales coverage is.
    T(do_mgmt, _int(V(g.gestiones_reales)));
    T(do_follow, _int(V(g.en_seguimiento)));
    T(do_better, _int(V(g.con_mejora)));
    // Receives the managements' own range and not the period's, since the two can cover different
    // days.
    T(ch_do->story, historia_gestion(g, vp.rango_gestiones, ranking));
}

// Result and outlook chapter cards.
void PantallaResultadosOperacionBase::_paint_capitulos(const ValoresPintura& vp) {
    const auto& neg = modelo.drivers_negocio.principal_negativo;
    const auto& pos = modelo.drivers_negocio.principal_positivo;
    const auto& px = modelo.perspectiva;
    const auto& cob = vp.cob;
    const auto& cobertura_completa = vp.cobertura_completa;
    const auto& actual_range = vp.actual_range;
    const auto& prev_range = vp.prev_range;
    const auto& delta = vp.delta;
    const auto& pct = vp.pct;
    const auto& cg = vp.cg;
    const auto& cn = vp.cn;
    const auto& hay_neg = vp.hay_neg;
    const auto& hay_pos = vp.hay_pos;
    const auto& px_nota = vp.px_nota;
    const auto& vigencia = vp.vigencia;
    // Complete coverage is the condition for interpreting the business as a whole. The counts
    // inside monitored opportunities appear in both branches: res_profit takes the improvements
    // after management and res_react those without it.
    if (cobertura_completa) {
        // The signed change goes on the card, where no verb gives the direction; the sentences
        // below use the absolute amount.
        T(res_sales, _money_short(V(delta)));
        T(res_profit, _int(cg.mejoraron));
        T(res_react, _int(cn.mejoraron));
        std::string lectura;
        if (delta > 0)
            lectura = "El negocio mejoró " + _money_short(V(delta)) + " (" + _pct(pct) + ") entre " + actual_range +
                      " frente a " + prev_range + ".";
        else if (delta < 0)
            lectura = "El negocio empeoró " + _money_short(V(std::fabs(delta))) + " (" + _pct(pct) + ") entre " +
                      actual_range + " frente a " + prev_range + ".";
        else lectura = "El negocio se mantuvo sin variación neta entre " + actual_range + " y " + prev_range + ".";
        // Holds at most two fragments, the main pressure and then the main compensation, each
        // without a final stop so that they can be joined into one sentence.
        std::vector<std::string> causa;
        // The code selects a full wording; a code not listed here falls back to its label in lower
        // case. The amount is absolute because "restando" and "restó" already say that it was
        // lost. Both the noun and the verbs are chosen by the number of clients, so one client
        // reads in the singular throughout.
        if (hay_neg) {
            const std::string ncli = _int(V(neg->clientes)), imp = _money_short(V(std::fabs(neg->importe)));
            if (neg->codigo == "DEJARON_COMPRAR")
                causa.push_back(
                    ncli + " " +
                    fmt::segun_cantidad(neg->clientes, "cliente que sí compró", "clientes que sí compraron") + " en " +
                    prev_range + " " + fmt::segun_cantidad(neg->clientes, "no compró", "no compraron") + " en " +
                    actual_range + ", restando " + imp);
            else if (neg->codigo == "COMPRARON_MENOS")
                causa.push_back(ncli + " " +
                                fmt::segun_cantidad(neg->clientes, "cliente compró menos y restó",
                                                    "clientes compraron menos y restaron") +
                                " " + imp);
            else causa.push_back(minusculas(neg->etiqueta) + " restó " + imp);
        }
        // Same scheme for the compensation, with one more known code for new clients. The amount
        // is used with its own sign, since this driver is the one that adds to the sale.
        if (hay_pos) {
            const std::string ncli = _int(V(pos->clientes)), imp = _money_short(V(pos->importe));
            if (pos->codigo == "VOLVIERON")
                causa.push_back(ncli + " " +
                                fmt::segun_cantidad(pos->clientes, "cliente con historial regresó",
                                                    "clientes con historial regresaron") +
                                " después de no comprar en " + prev_range + ", aportando " + imp);
            else if (pos->codigo == "COMPRARON_MAS")
                causa.push_back(ncli + " " +
                                fmt::segun_cantidad(pos->clientes, "cliente aumentó sus compras y compensó",
                                                    "clientes aumentaron sus compras y compensaron") +
                                " " + imp);
            else if (pos->codigo == "CLIENTES_NUEVOS")
                causa.push_back(
                    ncli + " " +
                    fmt::segun_cantidad(pos->clientes, "cliente nuevo aportó", "clientes nuevos aportaron") + " " +
                    imp);
            else causa.push_back(minusculas(pos->etiqueta) + " compensó " + imp);
        }
        // Joins the fragments after the opening sentence: the first is preceded by a space and the
        // second by "; ". Two causes give " A; B." and none gives an empty string, so the opening
        // sentence never gains a stray stop.
        std::string causa_txt;
        for (std::size_t i = 0; i < causa.size(); ++i) causa_txt += (i ? "; " : " ") + causa[i];
        if (!causa.empty()) causa_txt += ".";
        T(ch_result->story, lectura + causa_txt + " Dentro de oportunidades monitoreadas: " +
                                _count(cg.mejoraron, "mejora", "mejoras") + " con gestión, " + _int(cg.en_evaluacion) +
                                " en evaluación y " + _count(cn.mejoraron, "mejora", "mejoras") + " sin gestión.");
    } else {
        // The change of the business is blanked, but the counts stay, because they speak of
        // opportunities and not of the total sale. The text says so, after the coverage's own
        // message or a general sentence when that message is empty.
        res_sales->setText("—");
        T(res_profit, _int(cg.mejoraron));
        T(res_react, _int(cn.mejoraron));
        T(ch_result->story, (cob.mensaje.empty() ? "El periodo no tiene cobertura completa de ventas." : cob.mensaje) +
                                " Dentro de las oportunidades se observan " +
                                _count(cg.mejoraron, "mejora", "mejoras") + " con gestión y " + _int(cn.mejoraron) +
                                " sin gestión, pero no se interpreta el cambio total del negocio hasta contar con "
                                "ventas completas del rango.");
    }
    // The outlook has its own availability and does not depend on the coverage of the selected
    // range, so this card can be filled while the result card above shows a dash.
    if (px.disponible) {
        T(future_close, _money_short(V(px.valor_referencia_total)));
        T(future_real, _int(V(px.oportunidades_activas)));
        T(future_pending, _int(V(px.clientes_activos)));
        const auto& fp = px.frente_principal;
        std::string principal;
        // Zero opportunities mean that no front leads, and the sentence is dropped. It brings its
        // own leading space, so the surrounding text reads the same with or without it.
        if (fp.oportunidades != 0)
            principal = " La mayor concentración está en " + minusculas(fp.etiqueta) + ": " +
                        _money_short(V(fp.valor_referencia)) + " en " +
                        _count(V(fp.oportunidades), "oportunidad", "oportunidades") + " y " +
                        _count(V(fp.clientes), "cliente", "clientes") + ".";
        T(ch_future->story,
          "Desde el corte " + _date(V(px.corte)) + ", hay " + _money_short(V(px.valor_referencia_total)) +
              " de referencia económica asociada a " +
              _count(V(px.oportunidades_activas), "oportunidad", "oportunidades") + " y " +
              _count(V(px.clientes_activos), "cliente", "clientes") + "." + principal + " " +
              _count(V(px.gestiones_activas), "gestión activa concentra", "gestiones activas concentran") + " " +
              _money_short(V(px.valor_gestiones_activas)) +
              " de referencia. Vigencia de datos: " + minusculas(vigencia) + ". No es forecast de venta.");
    } else {
        // Clears all three figures together; the note then explains why there is no outlook.
        for (auto* l : {future_close, future_real, future_pending}) l->setText("—");
        T(ch_future->story, px_nota);
    }
}

// Executive reading and situation cards.
void PantallaResultadosOperacionBase::_paint_lectura(const ValoresPintura& vp) {
    const auto& s = vp.s;
    const auto& g = modelo.gestion;
    const auto& neg = modelo.drivers_negocio.principal_negativo;
    const auto& pos = modelo.drivers_negocio.principal_positivo;
    const auto& obj = modelo.objetivo_mensual;
    const auto& cobertura_estado = vp.cobertura_estado;
    const auto& actual_range = vp.actual_range;
    const auto& prev_range = vp.prev_range;
    const auto& corte = vp.corte;
    const auto& delta = vp.delta;
    const auto& pct = vp.pct;
    const auto& cg = vp.cg;
    const auto& cn = vp.cn;
    const auto& hay_neg = vp.hay_neg;
    const auto& hay_pos = vp.hay_pos;
    // The base view shows this text. In the operation-only view,
    // PantallaResultadosOperacion::_paint replaces it right after the base pass.
    std::string exec_txt;
    // Without sales the reading refuses any verdict on the business but still reports the
    // managements started, which do not depend on a load of sales.
    if (cobertura_estado == "SIN_DATOS") {
        exec_txt = "Seleccionaste " + actual_range + ". El último dato de ventas cargado es " + _date(corte) +
                   "; por eso todavía no se puede afirmar si el negocio mejoró o empeoró en este rango. La actividad "
                   "comercial sí puede consultarse: " +
                   _count(V(g.gestiones_reales), "gestión iniciada", "gestiones iniciadas") + " con el filtro actual.";
    } else if (cobertura_estado == "PARCIAL") {
        // States what is loaded and reports the opportunity counts, and names the previous range
        // just to say that the comparison is partial. The deteriorations and the drivers are left
        // to the complete case.
        exec_txt = "El rango seleccionado es " + actual_range + ", pero las ventas sólo están cargadas hasta " +
                   _date(corte) + ". Con lo disponible hay " + _money_short(s.venta) +
                   " de venta. La comparación con " + prev_range +
                   " es parcial y no debe interpretarse como cierre. En oportunidades: " +
                   _count(cg.mejoraron, "mejora", "mejoras") + " con gestión, " + _int(cg.en_evaluacion) +
                   " en evaluación y " + _count(cn.mejoraron, "mejora", "mejoras") + " sin gestión.";
    } else {
        exec_txt = _en_rango(actual_range) + ", el negocio registra " + _money_short(s.venta) + ". ";
        // Each sentence appended from here on ends in ". " so that optional ones can follow or be
        // left out without further punctuation. The sign picks the verb, and the amount after
        // "Empeoró" is therefore absolute.
        if (delta > 0)
            exec_txt += "Mejoró " + _money_short(V(delta)) + " (" + _pct(pct) + ") frente a " + prev_range + ". ";
        else if (delta < 0)
            exec_txt +=
                "Empeoró " + _money_short(V(std::fabs(delta))) + " (" + _pct(pct) + ") frente a " + prev_range + ". ";
        else exec_txt += "Se mantuvo sin cambio neto frente a " + prev_range + ". ";
        // Two codes have a sentence for the pressure. The reading is a summary; the driver
        // section, painted by _paint_motores, words the other codes through their label.
        if (hay_neg) {
            const std::string monto = _money_short(V(std::fabs(neg->importe)));
            if (neg->codigo == "DEJARON_COMPRAR")
                exec_txt += "La mayor presión fue que " +
                            _count(V(neg->clientes), "cliente que compró", "clientes que compraron") + " en " +
                            prev_range + " " + fmt::segun_cantidad(neg->clientes, "no compró", "no compraron") +
                            " en " + actual_range + ", restando " + monto + ". ";
            else if (neg->codigo == "COMPRARON_MENOS")
                exec_txt += "La mayor presión fue que " +
                            _count(V(neg->clientes), "cliente compró menos", "clientes compraron menos") +
                            ", restando " + monto + ". ";
        }
        // Unlike the pressure above, a compensation with another code, such as new clients, still
        // gets a sentence built from its label.
        if (hay_pos) {
            const std::string monto = _money_short(V(pos->importe));
            if (pos->codigo == "VOLVIERON")
                exec_txt += "La principal compensación vino de " +
                            _count(V(pos->clientes), "cliente que regresó", "clientes que regresaron") +
                            ", aportando " + monto + ". ";
            else if (pos->codigo == "COMPRARON_MAS")
                exec_txt += "La principal compensación vino de " +
                            _count(V(pos->clientes), "cliente que compró", "clientes que compraron") +
                            " más, aportando " + monto + ". ";
            else exec_txt += "La principal compensación fue " + minusculas(pos->etiqueta) + ", por " + monto + ". ";
        }
        exec_txt +=
            "Dentro de oportunidades monitoreadas, después de gestión: " + _count(cg.mejoraron, "mejora", "mejoras") +
            ", " + _count(cg.empeoraron, "deterioro", "deterioros") + " y " + _int(cg.en_evaluacion) +
            " en evaluación; sin gestión previa: " + _count(cn.mejoraron, "mejora", "mejoras") + " y " +
            _count(cn.empeoraron, "deterioro", "deterioros") + ". Abajo se muestran las evidencias frías.";
    }
    T(executive, exec_txt);
    {
        // A goal that does not apply to the range is passed on as missing, so its card cannot show
        // the amount of a goal that is not being measured.
        const Valor meta = obj.disponible ? V(obj.meta) : Valor{};
        const bool sin_datos = cobertura_estado == "SIN_DATOS";
        // The six values line up by position with `notes` and with sit_cards. Without sales the
        // five figures drawn from them are blanked, while the goal is kept because it exists
        // before anything is sold.
        const std::vector<Valor> vals =
            sin_datos ? std::vector<Valor>{Valor{}, Valor{}, Valor{}, Valor{}, Valor{}, meta}
                      : std::vector<Valor>{s.venta, s.utilidad, s.ticket, s.clientes_nuevos, s.unidades, meta};
        std::string meta_note = "No aplica al rango seleccionado";
        if (obj.disponible) {
            // The order of the tests is the rule. No goal comes first, then no sales to measure; a
            // finished month with partial data is caught before the general finished case, because
            // it can be called neither met nor missed. What remains is a running month, or one
            // without a compliance record, which says how much is missing.
            meta_note =
                !obj.meta   ? "Sin meta mensual registrada"
                : sin_datos ? "Sin ventas cargadas en el mes: sin avance que medir"
                : obj.cumplimiento && obj.cumplimiento->sin_veredicto()
                    ? _pct(V(obj.avance_pct)) + " de avance · mes terminado con datos parciales"
                : obj.cumplimiento && obj.cumplimiento->mes.terminado()
                    ? _pct(V(obj.avance_pct)) + " de avance · " +
                          (obj.cumplimiento->alcanzada ? "superó la meta por " + _money_short(V(obj.excedente))
                                                       : "quedó " + _money_short(V(obj.faltante)) + " por debajo")
                    : _pct(V(obj.avance_pct)) + " de avance · faltan " + _money_short(V(obj.faltante));
            // Added when a separate sale of the goal holders exists, so that the percentage is not
            // read against the company's total shown on the first card.
            if (obj.meta && obj.venta_con_meta())
                meta_note += " · venta con meta " + _money_short(V(obj.venta_con_meta()));
        }
        // The comparison with the previous range appears just when coverage is neither absent nor
        // partial; in those two cases the note gives the last date loaded.
        const std::string venta_note = sin_datos ? "Sin ventas cargadas; último dato " + _date(corte)
                                       : cobertura_estado == "PARCIAL" ? "Cobertura parcial hasta " + _date(corte)
                                                                       : _pct(s.cambio_venta_pct) + " vs " + prev_range;
        // Same order as the values above: sale, profit, ticket, new clients, units and goal.
        // Adding a card means extending both lists and the limit of the loop below.
        const std::vector<std::string> notes{
            venta_note,
            vacio(s.costos_completos) ? "Rentabilidad parcial o sin datos suficientes" : "Costos completos",
            _count(s.documentos, "documento", "documentos"),
            "Primera compra histórica dentro del rango",
            "Unidades en líneas de venta",
            meta_note};
        // Bounded by the cards that exist and by the six entries of the lists, so neither side is
        // read past its end.
        for (std::size_t i = 0; i < sit_cards.size() && i < 6; ++i) {
            // Positions 3 and 4 are new clients and units, which are counts; the others are
            // amounts of money. If the lists are reordered, these two numbers must follow.
            const bool entero_fmt = i == 3 || i == 4;
            T(sit_cards[i]->value, entero_fmt ? _int(vals[i]) : _money_short(vals[i]));
            T(sit_cards[i]->note, notes[i]);
        }
    }
}

// Team activity and business change table.
void PantallaResultadosOperacionBase::_paint_cambio(const ValoresPintura& vp) {
    const auto& m = modelo;
    const auto& s = vp.s;
    const auto& prev = vp.prev;
    const auto& g = modelo.gestion;
    const auto& cobertura_completa = vp.cobertura_completa;
    const auto& cobertura_estado = vp.cobertura_estado;
    const auto& actual_range = vp.actual_range;
    const auto& prev_range = vp.prev_range;
    const auto& corte = vp.corte;
    const auto& delta = vp.delta;
    const auto& pct = vp.pct;
    const auto& ranking = vp.ranking;
    // The chart gets the address of a field of the model, not of a local copy, so what it points
    // to does not end with this method.
    chart_inc->setData(&m.incidencias);
    T(work_text, lectura_gestion(g, vp.rango_gestiones, corte, ranking));
    const Valor util_prev = prev.utilidad, util_now = s.utilidad;
    // Needs both periods: with one missing, the change is missing too, not the whole of the other
    // figure. The test against monostate also protects the dereferences of `numero`, which rely on
    // a present value being numeric.
    const Valor util_delta =
        (!std::holds_alternative<std::monostate>(util_prev) && !std::holds_alternative<std::monostate>(util_now))
            ? V(*numero(util_now) - *numero(util_prev))
            : Valor{};
    const Valor marg_prev = prev.margen, marg_now = s.margen;
    // Margins are fractions, and their difference is shown in percentage points: from 0.25 to 0.28
    // the result is (0.28 - 0.25) * 100 = 3, printed later with " pp". It is a difference of two
    // rates, not a relative change.
    const Valor marg_delta =
        (!std::holds_alternative<std::monostate>(marg_prev) && !std::holds_alternative<std::monostate>(marg_now))
            ? V((*numero(marg_now) - *numero(marg_prev)) * 100.0)
            : Valor{};
    // A range without dates names the column by its period.
    const QString pr = QString::fromStdString(prev_range == "Sin fechas" ? "período anterior" : prev_range),
                  ar = QString::fromStdString(actual_range == "Sin fechas" ? "período actual" : actual_range);
    // Column titles carry the ranges, so they are set again in each pass; otherwise a table would
    // show new figures under the dates of the previous selection.
    ui::kit::modelo_de(change_table)->fijar_titulos({"Indicador", pr, ar, "Cambio"});
    ui::kit::modelo_de(driver_table)->fijar_titulos({"Cliente", "Motivo", pr, ar, "Cambio"});
    for (auto* t : {detail_managed_table, detail_natural_table, detail_down_table, detail_pending_table})
        ui::kit::modelo_de(t)->fijar_titulos({"Cliente", "Señal", "Responsable", "Gestión", "Venta " + pr,
                                              "Venta " + ar, "Cambio venta cliente", "Estado / evidencia"});
    {
        // One line of the change table: its name, the previous value, the current value and the
        // change, still unformatted because the format depends on the line.
        struct Fila {
            std::string lab;
            Valor a, b, c;
        };
        const std::vector<Fila> rows{{"Facturación", prev.venta, s.venta, s.cambio_venta},
                                     {"Utilidad bruta", util_prev, util_now, util_delta},
                                     {"Margen", marg_prev, marg_now, marg_delta}};
        std::vector<ui::kit::FilaTextos> celdas;
        for (const auto& r : rows) {
            const bool margen = r.lab == "Margen";
            const auto f = [&](const Valor& v) { return margen ? _margin(v) : _money(v); };
            std::vector<std::string> vals2;
            // The previous period is shown in all three cases, since its figures do not depend on
            // the new load. The current one is replaced by a text or marked as partial, and the
            // change becomes a dash, because subtracting a whole period from part of one would
            // look like a fall.
            if (cobertura_estado == "SIN_DATOS") vals2 = {r.lab, f(r.a), "Sin datos cargados", "—"};
            else if (cobertura_estado == "PARCIAL") vals2 = {r.lab, f(r.a), f(r.b) + " · parcial", "—"};
            else vals2 = {r.lab, f(r.a), f(r.b), margen ? _pct(r.c, " pp") : _money(r.c)};
            // The change is coloured just with complete coverage. Otherwise r.c may still hold a
            // number, and its colour would pass a verdict that the dash next to it withholds.
            celdas.push_back({celda_item(vals2[0]), celda_item(vals2[1]), celda_item(vals2[2]),
                              cobertura_completa ? celda_cambio(vals2[3], r.c) : celda_item(vals2[3])});
        }
        ui::kit::fijar_textos(*ui::kit::modelo_de(change_table), std::move(celdas));
    }
    // The headline follows the same three states as the table. With comparable periods the sign of
    // the change picks the wording, and a change of zero has its own text, because movements of
    // individual clients may still cancel out.
    if (cobertura_estado == "SIN_DATOS")
        T(change_story, "No evaluamos mejora o deterioro para " + actual_range +
                            ": el último dato de ventas cargado es " + _date(corte) +
                            ". Seleccionar el mes corriente está permitido, pero la lectura económica quedará "
                            "pendiente hasta la próxima carga.");
    else if (cobertura_estado == "PARCIAL")
        T(change_story, actual_range + " todavía no está completamente cargado: los datos llegan hasta " +
                            _date(corte) + ". Por eso no comparamos este rango como cierre contra " + prev_range + ".");
    else if (delta > 0)
        T(change_story, "MEJORAMOS: entre " + actual_range + " vendimos " + _money_short(V(delta)) + " más que entre " +
                            prev_range + " (" + _pct(pct) +
                            "). Ahora explicamos qué clientes produjeron esa diferencia.");
    else if (delta < 0)
        T(change_story, "EMPEORAMOS: entre " + actual_range + " vendimos " + _money_short(V(std::fabs(delta))) +
                            " menos que entre " + prev_range + " (" + _pct(pct) +
                            "). Abajo explicamos qué clientes presionaron la venta y cuáles compensaron parte de la "
                            "caída.");
    else
        T(change_story,
          "La venta total de " + actual_range + " no cambió frente a " + prev_range +
              "; aun así puede haber clientes que mejoraron y otros que empeoraron y se compensaron entre "
              "sí.");
}

// Drivers of the sales change.
void PantallaResultadosOperacionBase::_paint_motores(const ValoresPintura& vp) {
    const auto& drivers = modelo.drivers_negocio;
    const auto& neg = modelo.drivers_negocio.principal_negativo;
    const auto& pos = modelo.drivers_negocio.principal_positivo;
    const auto& cob = vp.cob;
    const auto& actual_range = vp.actual_range;
    const auto& prev_range = vp.prev_range;
    const auto& corte = vp.corte;
    const auto& delta = vp.delta;
    const auto& hay_neg = vp.hay_neg;
    const auto& hay_pos = vp.hay_pos;
    // Indexed by code so that the cards can be filled in a fixed order whatever the order of the
    // model. If a code appears twice, the later entry replaces the earlier one.
    std::map<std::string, rper::CategoriaCambioCliente> cats;
    for (const auto& c : drivers.categorias) cats.insert_or_assign(c.codigo, c);
    // The position in this list decides which card receives each category, so it must keep the
    // order in which driver_metrics was built.
    const std::vector<std::string> orden_drv{"DEJARON_COMPRAR", "COMPRARON_MENOS", "COMPRARON_MAS", "CLIENTES_NUEVOS",
                                             "VOLVIERON"};
    if (!drivers.disponible) {
        // Value and note are both rewritten, so neither an amount nor a number of clients from a
        // comparable range survives here.
        for (auto* mt : driver_metrics) {
            mt->value->setText("—");
            mt->note->setText("Pendiente de datos completos");
        }
        // The most specific reason wins: the coverage's message, then the note of the drivers,
        // then a general sentence. The order of the tests gives that priority.
        T(driver_story, !cob.mensaje.empty()    ? cob.mensaje
                        : !drivers.nota.empty() ? drivers.nota
                                                : "El rango seleccionado no tiene cobertura completa de ventas.");
        // An empty list leaves the table without rows, in agreement with the cards above.
        ui::kit::fijar_textos(*ui::kit::modelo_de(driver_table), {});
        T(driver_note, "Último dato de ventas disponible: " + _date(corte) +
                           ". Cuando se incorpore una nueva carga, DORVA podrá explicar qué clientes movieron la venta "
                           "en este rango.");
    } else {
        // Stops at the shorter of the two lists, so an additional card or code is left alone
        // instead of being read out of range.
        for (std::size_t i = 0; i < driver_metrics.size() && i < orden_drv.size(); ++i) {
            const auto it = cats.find(orden_drv[i]);
            // A category absent from the model is painted as an amount of 0 and "sin impacto",
            // with its number of clients missing. The sign of the amount gives the word: below
            // zero is pressure, above zero compensation.
            const double imp = it == cats.end() ? 0.0 : it->second.importe;
            const Valor clientes = it == cats.end() ? Valor{} : V(it->second.clientes);
            T(driver_metrics[i]->value, _money_short(V(imp)));
            T(driver_metrics[i]->note, _count(clientes, "cliente", "clientes") + " · " +
                                           (imp < 0   ? "presión"
                                            : imp > 0 ? "compensación"
                                                      : "sin impacto"));
        }
        // Full sentences, unlike the fragments of the result card, because here they are joined
        // with a space and not with a semicolon.
        std::vector<std::string> partes;
        // The amount is made absolute for "restó". For an unlisted code the driver's label opens
        // the sentence, or a general subject when the label is empty.
        if (hay_neg) {
            const std::string ncli = _int(V(neg->clientes)), imp = _money_short(V(std::fabs(neg->importe)));
            if (neg->codigo == "DEJARON_COMPRAR")
                partes.push_back(ncli + " " +
                                 fmt::segun_cantidad(neg->clientes, "cliente compró", "clientes compraron") + " en " +
                                 prev_range + " pero no en " + actual_range + "; eso restó " + imp + ".");
            else if (neg->codigo == "COMPRARON_MENOS")
                partes.push_back(
                    ncli + " " +
                    fmt::segun_cantidad(neg->clientes, "cliente compró menos", "clientes compraron menos") + " en " +
                    actual_range + "; eso restó " + imp + ".");
            else
                partes.push_back((neg->etiqueta.empty() ? "La principal presión" : neg->etiqueta) + " restó " + imp +
                                 ".");
        }
        // The verbs agree with the number of clients as well as the nouns do: one client "aportó",
        // several "aportaron". For an unlisted code the label is the subject, so the verb stays in
        // the singular.
        if (hay_pos) {
            const std::string ncli = _int(V(pos->clientes)), imp = _money_short(V(pos->importe));
            if (pos->codigo == "VOLVIERON")
                partes.push_back(ncli + " " +
                                 fmt::segun_cantidad(pos->clientes, "cliente con historial regresó",
                                                     "clientes con historial regresaron") +
                                 " en " + actual_range + " después de no comprar en " + prev_range + "; " +
                                 fmt::segun_cantidad(pos->clientes, "aportó", "aportaron") + " " + imp + ".");
            else if (pos->codigo == "COMPRARON_MAS")
                partes.push_back(
                    ncli + " " +
                    fmt::segun_cantidad(pos->clientes, "cliente aumentó su compra", "clientes aumentaron su compra") +
                    " en " + actual_range + "; " + fmt::segun_cantidad(pos->clientes, "compensó", "compensaron") + " " +
                    imp + ".");
            else if (pos->codigo == "CLIENTES_NUEVOS")
                partes.push_back(ncli + " " +
                                 fmt::segun_cantidad(pos->clientes, "cliente hizo su primera compra histórica",
                                                     "clientes hicieron su primera compra histórica") +
                                 " en " + actual_range + "; " +
                                 fmt::segun_cantidad(pos->clientes, "aportó", "aportaron") + " " + imp + ".");
            else
                partes.push_back((pos->etiqueta.empty() ? "La principal compensación" : pos->etiqueta) + " aportó " +
                                 imp + ".");
        }
        // Reached when neither driver has an amount. It keeps the story from being empty and says
        // that the movements offset one another.
        if (partes.empty())
            partes.push_back("No hay un comportamiento dominante entre " + prev_range + " y " + actual_range +
                             "; varios movimientos se compensan.");
        std::string story;
        for (std::size_t i = 0; i < partes.size(); ++i) story += (i ? " " : "") + partes[i];
        T(driver_story, story);
        // The table shows at most the first eight clients, in the order in which the model lists
        // them: 3 entries give 3 rows and 20 give 8. The template argument is explicit because the
        // literal 8 is an int and size() is not.
        const std::size_t n = std::min<std::size_t>(8, drivers.detalle.size());
        std::vector<ui::kit::FilaTextos> celdas;
        for (std::size_t i = 0; i < n; ++i) {
            const auto& r = drivers.detalle[i];
            celdas.push_back({celda_item(r.cliente.empty() ? "—" : r.cliente),
                              celda_item(r.motivo.empty() ? "—" : r.motivo), celda_item(_money(V(r.venta_anterior))),
                              celda_item(_money(V(r.venta_actual))), celda_cambio(_money(V(r.cambio)), V(r.cambio))});
        }
        ui::kit::fijar_textos(*ui::kit::modelo_de(driver_table), std::move(celdas));
        // What the categories add up to, less the change of the total sale. If they explain -900
        // and the sale changed by -1000, the difference shown is 100; zero means that the
        // categories account for all of it.
        const double cuadre = drivers.cambio_explicado - delta;
        T(driver_note, "Estas categorías explican el cambio de venta cliente por cliente entre " + prev_range + " y " +
                           actual_range + ". Cuadre contra la variación total: " + _money(V(cuadre)) +
                           ". No implica causalidad de DORVA.");
    }
}

// Management outcomes, result details and evidence.
void PantallaResultadosOperacionBase::_paint_resultados(const ValoresPintura& vp) {
    const auto& rp = modelo.resultado_periodo;
    const auto& cp = modelo.cambio_periodo;
    const auto& cobertura_completa = vp.cobertura_completa;
    const auto& actual_range = vp.actual_range;
    const auto& prev_range = vp.prev_range;
    const auto& delta = vp.delta;
    const auto& cg = vp.cg;
    const auto& cn = vp.cn;
    // These six counts come from the classified period and are passed on as missing when there was
    // none. The natural side has two cards and not four, as it has no counts for "no progress" or
    // "in evaluation".
    T(managed_up->value, _int(cg.mejoraron));
    T(managed_down->value, _int(cg.empeoraron));
    T(managed_no->value, _int(cg.sin_avance));
    T(managed_eval->value, _int(cg.en_evaluacion));
    T(natural_up->value, _int(cn.mejoraron));
    T(natural_down->value, _int(cn.empeoraron));
    // A period with no sale loaded has nothing to compare: it says so, as
    // its headline does, and names no comparable period.
    const bool sin_ventas = vp.cobertura_estado == "SIN_DATOS";
    std::string base_story;
    // Tested before the coverage flag, so a range without sales takes this wording whatever the
    // flag says, and no amount is compared with nothing.
    if (sin_ventas) {
        base_story =
            "No se interpreta el cambio total del negocio: " + actual_range + " todavía no tiene ventas cargadas. ";
    } else if (cobertura_completa) {
        // This sentence is about the whole company; the text that follows it is about monitored
        // opportunities. They are kept as separate statements so that a fall in one is not read as
        // a contradiction of the other.
        if (delta > 0)
            base_story = "El negocio total mejoró " + _money_short(V(delta)) + " entre " + actual_range + " y " +
                         prev_range + ". ";
        else if (delta < 0)
            base_story = "El negocio total empeoró " + _money_short(V(std::fabs(delta))) + " entre " + actual_range +
                         " y " + prev_range + ". ";
        else
            base_story =
                "El negocio total se mantuvo sin variación neta entre " + actual_range + " y " + prev_range + ". ";
    } else {
        base_story = "No se interpreta el cambio total del negocio para " + actual_range +
                     " porque las ventas no están completamente cargadas. ";
    }
    T(origin_story,
      base_story +
          "La lectura de abajo es diferente: sólo habla de oportunidades monitoreadas. En ellas se "
          "materializaron " +
          _count(cg.mejoraron, "mejora", "mejoras") + " después de gestión y " +
          _count(cg.empeoraron, "deterioro", "deterioros") + " después de gestión; " +
          _count(cg.sin_avance, "gestión no muestra", "gestiones no muestran") + " avance y " + _int(cg.en_evaluacion) +
          " todavía son demasiado recientes para juzgar. Sin gestión previa se observaron " +
          _count(cn.mejoraron, "mejora", "mejoras") + " y " + _count(cn.empeoraron, "deterioro", "deterioros") +
          ". Por eso una caída del negocio puede coexistir con cero oportunidades "
          "deterioradas: la presión general también puede venir de clientes fuera de esas "
          "oportunidades.");
    // Appears when the detail rows are filtered by state, since the totals would otherwise not
    // seem to match the rows below them.
    const std::string filtro_txt =
        cp.detalle_filtrado ? " La tabla inferior está filtrada por estado; estos totales permanecen completos." : "";
    T(origin_note, (sin_ventas ? "El negocio total de " + actual_range + " no se compara sin ventas cargadas"
                               : "El negocio total se compara entre " + actual_range + " y " + prev_range) +
                       "; esta capa sólo clasifica resultados dentro de oportunidades monitoreadas. La venta de "
                       "evidencia no se presenta como crecimiento causado por DORVA." +
                       filtro_txt);
    // Groups exist only in a classified period.
    const auto& gd = cp.grupos_detalle;
    // Read by `gv` and by the table calls below, so the stories and the rows of the four groups
    // appear or disappear together.
    const bool hay_grupos = cp.disponible;
    // Turns a count of an unclassified period into a missing value. The plain integers cannot say
    // "not counted" by themselves, and the zero that they would hold could be taken for a result.
    const auto gv = [&](std::int64_t v) { return hay_grupos ? V(v) : Valor{}; };
    // The management before the result is told only of results that had one.
    T(detail_managed_story,
      _count(gv(gd.mejoras_gestion.resultados), "resultado favorable", "resultados favorables") + " en " +
          _count(gv(gd.mejoras_gestion.clientes), "cliente", "clientes") +
          (entero_o_cero(gv(gd.mejoras_gestion.resultados)) > 0 ? ". Hubo una gestión registrada antes del resultado."
                                                                : " con gestión previa registrada en el periodo."));
    T(detail_natural_story,
      _count(gv(gd.mejoras_naturales.resultados), "resultado favorable", "resultados favorables") + " en " +
          _count(gv(gd.mejoras_naturales.clientes), "cliente", "clientes") +
          " sin gestión previa registrada. Mejoran el negocio, pero no se atribuyen a "
          "la gestión.");
    // The special text needs three things: no deterioration in the opportunities, complete
    // coverage and a fall of the business. With 0 results and a delta of -5000 it explains how
    // both can be true; with a delta of +100 the ordinary counts are enough.
    if (entero_o_cero(gv(gd.deterioros.resultados)) == 0 && cobertura_completa && delta < 0)
        T(detail_down_story,
          "0 oportunidades monitoreadas muestran deterioro materializado. Esto NO contradice que "
          "el negocio haya caído " +
              _money_short(V(std::fabs(delta))) +
              ": esa caída se explica arriba por clientes que dejaron de comprar o compraron menos, "
              "aunque no necesariamente fueran oportunidades gestionadas.");
    else
        T(detail_down_story,
          _count(gv(gd.deterioros.resultados), "deterioro materializado", "deterioros materializados") + " en " +
              _count(gv(gd.deterioros.clientes), "cliente", "clientes") +
              " dentro de oportunidades monitoreadas: " + _int(gv(gd.deterioros.con_gestion)) +
              " con gestión previa y " + _int(gv(gd.deterioros.sin_gestion)) + " sin gestión previa.");
    // Pending cases are split in two: those whose window was long enough and show no progress, and
    // those still too recent to judge. Adding them into one figure would hide that difference.
    T(detail_pending_story, _count(gv(gd.pendientes.resultados), "caso gestionado", "casos gestionados") +
                                " aún sin resultado materializado: " + _int(gv(gd.pendientes.sin_avance)) +
                                " sin avance con ventana suficiente y " + _int(gv(gd.pendientes.evaluacion)) +
                                " todavía en evaluación.");
    // The rows are passed by address from the model, and a null pointer stands for an unclassified
    // period. The last argument is true for the pending table alone.
    _fill_result_detail(detail_managed_table, hay_grupos ? &gd.mejoras_gestion.filas : nullptr, false);
    _fill_result_detail(detail_natural_table, hay_grupos ? &gd.mejoras_naturales.filas : nullptr, false);
    _fill_result_detail(detail_down_table, hay_grupos ? &gd.deterioros.filas : nullptr, false);
    _fill_result_detail(detail_pending_table, hay_grupos ? &gd.pendientes.filas : nullptr, true);
    // Evidence is the sale behind the improvements and is kept apart for the managed and the
    // natural side. It is not the change of the business, which is why the note below says so in
    // words.
    T(evidence_managed->value, _money_short(cg.venta_evidencia));
    T(evidence_natural->value, _money_short(cn.venta_evidencia));
    T(evidence_managed->note,
      _count(cg.ventas_evidencia, "venta de evidencia deduplicada", "ventas de evidencia deduplicadas"));
    T(evidence_natural->note,
      _count(cn.ventas_evidencia, "venta de evidencia deduplicada", "ventas de evidencia deduplicadas"));
    T(evidence_note,
      "Estos importes muestran ventas concretas que sirven como evidencia de una mejora. No equivalen "
      "al cambio neto de facturación ni se atribuyen como venta generada por DORVA.");
    {
        // The order of this list is the order of the cards in commercial_metrics; the loop pairs
        // them by position and stops at the shorter one.
        const std::vector<std::int64_t> cvals{rp.clientes_nuevos, rp.clientes_reactivados, rp.productos_recuperados,
                                              rp.marcas_reintroducidas, rp.cross_sell_logrados};
        for (std::size_t i = 0; i < commercial_metrics.size() && i < cvals.size(); ++i)
            T(commercial_metrics[i]->value, _int(V(cvals[i])));
        // Indices 1 and 3 are written directly below, so at least four cards are required before
        // touching them.
        if (commercial_metrics.size() >= 4) {
            // The part without management is obtained by subtraction and held at zero: 10
            // reactivated clients with 4 managed give 6, while 3 with 5 give 0 instead of -2.
            T(commercial_metrics[1]->note,
              _int(V(rp.reactivados_con_gestion)) + " con gestión previa · " +
                  _int(V(std::max<std::int64_t>(0, rp.clientes_reactivados - rp.reactivados_con_gestion))) +
                  " sin gestión");
            T(commercial_metrics[3]->note, _int(V(rp.marcas_reintroducidas_con_gestion)) + " con gestión previa");
        }
    }
}

// Load comparison and thirty-day outlook.
void PantallaResultadosOperacionBase::_paint_cargas(const ValoresPintura& vp) {
    const auto& m = modelo;
    const auto& rc = modelo.resultados_carga;
    const auto& px = modelo.perspectiva;
    const auto& px_nota = vp.px_nota;
    const auto& vigencia = vp.vigencia;
    if (!rc.disponible) {
        // Takes the first state text available: that of the current load, then that of the result,
        // then "PENDIENTE". The chosen text also decides whether a future comparison is announced
        // below.
        const std::string est = m.estado_carga_actual && !m.estado_carga_actual->estado_visual.empty()
                                    ? m.estado_carga_actual->estado_visual
                                    : o(V(rc.estado_visual), "PENDIENTE");
        std::string txt = "Carga " + o(V(m.carga_id), "—") + " · " + est + ". " +
                          o(V(rc.nota), "La carga todavía no tiene análisis comercial completo.");
        // A load without data to analyse will never finish: nothing is promised.
        if (!vacio(V(m.comparar_carga_id)) && est != "SIN DATOS PARA ANALIZAR")
            txt += " Cuando termine, se comparará contra la Carga " + texto(V(m.comparar_carga_id)) + ".";
        T(load_compare_text, txt);
    } else {
        // Prefers the load actually used in the comparison; when that is not available, it falls
        // back to the one requested for comparison. If both are missing, the closing sentence is
        // left out.
        const Valor prev_id = m.comparacion_carga.disponible ? V(m.comparacion_carga.carga_id) : V(m.comparar_carga_id);
        // The three recovery figures are related: the recovered cases are first given as a total
        // and then split by whether a management came before. Each count goes with its own
        // singular and plural, as the verb changes with it.
        std::string txt =
            "Carga " + o(V(rc.carga_id), "—") + " incorporó " +
            _count(V(rc.movimientos_carga), "movimiento", "movimientos") + " y " + _money_short(V(rc.venta_carga)) +
            " de venta al histórico. Con esa nueva información DORVA evaluó " +
            _count(V(rc.oportunidades_base), "caso", "casos") + ", " +
            _count(V(rc.oportunidades_afectadas), "tocado por la carga", "tocados por la carga") + ": " +
            _count(V(rc.cubiertas), "quedó recuperado", "quedaron recuperados") + ", " +
            _count(V(rc.mejoras_parciales), "mejoró parcialmente", "mejoraron parcialmente") + ", " +
            _count(V(rc.deterioros), "empeoró", "empeoraron") + " y " +
            _count(V(rc.siguen_pendientes), "sigue pendiente", "siguen pendientes") + ". De las recuperaciones, " +
            _count(V(rc.recuperados_con_gestion), "tenía gestión previa", "tenían gestión previa") + " y " +
            _count(V(rc.recuperados_sin_gestion), "ocurrió sin gestión previa", "ocurrieron sin gestión previa") +
            ". La carga generó " + _count(V(rc.nuevas_alertas), "alerta nueva", "alertas nuevas") + ". ";
        if (!vacio(prev_id))
            txt += "La Carga " + texto(prev_id) +
                   " se conserva como referencia anterior; no restamos sus reactivaciones porque no representan la "
                   "misma ventana incremental.";
        T(load_compare_text, txt);
    }
    // Runs whether or not the current load has results, because the chart shows the history of
    // loads. As with the incidence chart, the pointer leads into the model and not to a temporary.
    chart_loads->setData(&m.evolucion_cargas);
    if (px.disponible) {
        // Lets the three cards ask for their front by code. A repeated code keeps its last entry;
        // the table below walks the original list, so it shows the fronts in the model's order.
        std::map<std::string, FrenteV> frentes;
        for (const auto& f : px.frentes) frentes.insert_or_assign(f.codigo, frente_v(f));
        // An absent front gives an empty FrenteV and not an error. It has no sin_valor, so its
        // card is painted through the normal path with missing figures.
        const auto frente = [&](const char* codigo) {
            const auto it = frentes.find(codigo);
            return it == frentes.end() ? FrenteV{} : it->second;
        };
        const FrenteV reb = frente("RECOMPRA"), rec = frente("RECUPERAR"), risk = frente("RIESGO");
        T(next_active->value, _money_short(V(px.valor_referencia_total)));
        T(next_active->note, _count(V(px.oportunidades_activas), "oportunidad", "oportunidades") + " · " +
                                 _count(V(px.clientes_activos), "cliente", "clientes"));
        // One loop paints the three cards so that they share the same treatment of a front without
        // a figure. The structured bindings refer to a temporary list that lives until the loop
        // ends.
        for (const auto& [mt, f] :
             std::vector<std::pair<Metric*, FrenteV>>{{next_rebuy, reb}, {next_recover, rec}, {next_risk, risk}}) {
            // A front whose signals stand on a cost the sales lack has no figure.
            if (f.sin_valor) {
                // Both labels are written before moving on, so neither keeps the amount or the
                // counts of an earlier outlook.
                mt->value->setText(QStringLiteral("—"));
                T(mt->note, "Sin lectura: " + *f.sin_valor);
                continue;
            }
            T(mt->value, _money_short(f.valor_referencia));
            T(mt->note, _count(f.oportunidades, "oportunidad", "oportunidades") + " · " +
                            _count(f.clientes, "cliente", "clientes"));
        }
        T(next_actions->value, _int(V(px.gestiones_activas)));
        T(next_actions->note, _money_short(V(px.valor_gestiones_activas)) + " de referencia · " +
                                  _count(V(px.gestiones_vencidas), "vencida", "vencidas"));
        T(next_fresh->value, vigencia);
        T(next_fresh->note, _count(V(px.dias_sin_carga), "día", "días") + " desde el último dato real");
        const auto& fp = px.frente_principal;
        std::string story = "Con datos al " + _date(V(px.corte)) + ", los próximos 30 días concentran " +
                            _money_short(V(px.valor_referencia_total)) + " de valor económico histórico asociado a " +
                            _count(V(px.oportunidades_activas), "oportunidad", "oportunidades") + " y " +
                            _count(V(px.clientes_activos), "cliente", "clientes") + ". ";
        // Same rule as in the chapter card: a leading front with no opportunities is not
        // mentioned. Here the sentence ends in a space, because more text always follows.
        if (fp.oportunidades != 0)
            story += "El frente con mayor exposición es " + minusculas(fp.etiqueta) + ": " +
                     _money_short(V(fp.valor_referencia)) + " en " +
                     _count(V(fp.oportunidades), "oportunidad", "oportunidades") + " y " +
                     _count(V(fp.clientes), "cliente", "clientes") + ". ";
        story += "Actualmente hay " +
                 _count(V(px.gestiones_activas), "gestión activa relacionada", "gestiones activas relacionadas") +
                 " con " + _money_short(V(px.valor_gestiones_activas)) +
                 " de referencia. La vigencia de los datos es " + minusculas(vigencia) +
                 ". Estos montos indican valor en juego/exposición, no una venta pronosticada.";
        T(future_story, story);
        std::vector<ui::kit::FilaTextos> celdas;
        // A front without a figure shows its reason in the amount column and dashes in the counts,
        // in line with its card. Both branches name FilaTextos because the conditional operator
        // cannot deduce a common type from bare braces.
        for (const auto& r : px.frentes)
            celdas.push_back(
                r.sin_valor ? ui::kit::FilaTextos{celda_item(r.etiqueta.empty() ? "—" : r.etiqueta), celda_item("—"),
                                                  celda_item("—"), celda_item("— (" + *r.sin_valor + ")")}
                            : ui::kit::FilaTextos{celda_item(r.etiqueta.empty() ? "—" : r.etiqueta),
                                                  celda_item(_int(V(r.oportunidades))), celda_item(_int(V(r.clientes))),
                                                  celda_item(_money(V(r.valor_referencia)))});
        ui::kit::fijar_textos(*ui::kit::modelo_de(future_table), std::move(celdas));
        T(future_note, px.nota + " Próximas gestiones con fecha dentro del horizonte: " +
                           _int(V(px.proximas_gestiones_30d)) + "; vencidas: " + _int(V(px.gestiones_vencidas)) + ".");
    } else {
        // Only the values are dashed here; the notes under them are put back to their initial
        // texts by the call that follows.
        for (auto* mt : {next_active, next_rebuy, next_recover, next_risk, next_actions, next_fresh})
            mt->value->setText("—");
        // Counts of an earlier outlook must not stay under "—".
        _reset_next_notes();
        T(future_story, px_nota);
        ui::kit::fijar_textos(*ui::kit::modelo_de(future_table), {});
        T(future_note, px_nota);
    }
}

// Monthly goal card.
void PantallaResultadosOperacionBase::_paint_meta(const ValoresPintura& vp) {
    const auto& m = modelo;
    const auto& d = vp.d;
    // The full goal layout needs an available record and a monthly period. Any other available
    // record takes the shorter branch with the real figure and its close, and an unavailable one
    // ends in dashes with the reason.
    if (!vacio(V(d.disponible)) && m.direccion.tipo == "MENSUAL") {
        const bool con_meta = !std::holds_alternative<std::monostate>(d.meta);
        // The goal is set against the sale of its compliance record, named
        // "venta con meta" beside the company's while only some sellers hold one.
        const auto& c = d.cumple;
        // True means that there is a goal, a compliance record, and that the record covers just
        // part of the sellers. Code guarded by it may therefore dereference `c` without testing it
        // again.
        const bool parcial = con_meta && c && c->parcial;
        // A month that is over (closed, or past by the clock) has no rhythm.
        const bool cerrado = c && c->mes.terminado();
        // With a goal and a record, progress uses the sale of the record; otherwise the company's
        // sale. If the company sold 100 and the goal holders 60 against a goal of 80, the card
        // reads 60 / 80 and the note names the total of 100.
        const Valor comparada = con_meta && c ? V(c->venta) : d.venta;
        T(goal_progress->value,
          con_meta ? _money_short(comparada) + " / " + _money_short(d.meta) : _money_short(d.venta));
        goal_progress->note->setText(
            parcial ? QString::fromStdString("Venta con meta · venta total " + _money_short(d.venta))
                    : QStringLiteral("Misma fuente que OBJETIVOS / RESUMEN"));
        // A month with no sale loaded shows its goal and nothing drawn from its sales.
        if (vp.cobertura_estado == "SIN_DATOS") {
            // Overwrites the value and the note just written, so this block has to stay after
            // them. The goal is kept, since it does not depend on sales, and the early return
            // prevents the progress and rhythm sentences below from being built.
            T(goal_progress->value, con_meta ? "— / " + _money_short(d.meta) : std::string("—"));
            goal_progress->note->setText(QStringLiteral("Sin ventas cargadas en el mes"));
            goal_close->value->setText(QStringLiteral("Sin estimación"));
            T(goal_note, con_meta ? texto(d.nota) : "No existe meta mensual registrada para medir cumplimiento.");
            return;
        }
        // A month over words its phase; a running one its close.
        const auto mes_terminado = [&] {
            // Called just when `cerrado` is true, which implies that `c` holds a record. The
            // switch names each phase and has no default, so compilers that check enumerations can
            // point out a new one. Of the four, only `cerrado` is worded as closed; the others say
            // that the month ended.
            switch (c->mes.fase) {
                case core::servicios::calendario_datos::FaseMes::sin_empezar:
                case core::servicios::calendario_datos::FaseMes::en_curso:
                case core::servicios::calendario_datos::FaseMes::terminado_en_parte:
                    return std::string("Mes terminado");
                case core::servicios::calendario_datos::FaseMes::cerrado: return std::string("Mes cerrado");
            }
            // Needed for a value outside the listed phases, as the function must return a text on
            // every path.
            return std::string("Mes terminado");
        };
        // A month that is over shows its phase even if an estimate exists, because an estimate of
        // something finished would mislead. A running month shows its estimate, marked "con meta"
        // when it concerns the goal holders alone.
        T(goal_close->value, cerrado ? mes_terminado()
                             : std::holds_alternative<std::monostate>(d.cierre)
                                 ? std::string("Sin estimación")
                                 : _money_short(d.cierre) + (parcial ? " con meta" : ""));
        std::string nota;
        if (!con_meta) {
            nota = "No existe meta mensual registrada para medir cumplimiento.";
        } else {
            // Explains the two sales before the percentage, so that the reader knows which one the
            // progress refers to. `parcial` guarantees that the record is there.
            if (parcial)
                nota = "Venta con meta " + core::plataforma::dinero(c->venta) + " de una venta total de " +
                       core::plataforma::dinero(c->venta_total) + ". ";
            nota += "Avance " + _pct(d.avance_pct) + "; ";
            // A month over says what it fell short by, and how far its sales
            // were loaded when they stop before its end; a running one what it lacks.
            if (cerrado) {
                // No verdict goes first: partial data cannot support "met" or "fell short". After
                // that the record's `alcanzada` decides between the excess and the shortfall. When
                // sales stop before the end of the month, the date they reach is added in
                // brackets.
                nota += (c->sin_veredicto() ? std::string("mes terminado con datos parciales")
                         : c->alcanzada     ? "superó la meta por " + _money_short(V(c->excedente))
                                            : "quedó " + _money_short(d.faltante) + " por debajo de la meta") +
                        (c->mes.ventas_en_parte()
                             ? " (" + core::servicios::calendario_datos::texto_ventas_hasta(c->mes.ventas_hasta) + ")"
                             : std::string()) +
                        ". ";
            } else {
                // A daily rhythm makes sense just while days remain, so this wording belongs to
                // the running month, or to one without a compliance record.
                nota += "faltan " + _money_short(d.faltante) + ". Ritmo requerido: " + _money_short(d.ritmo_necesario) +
                        "/día. ";
            }
            // A confirmation withdrawn says where to confirm the month again.
            if (c)
                if (const std::string retirada = core::servicios::calendario_datos::texto_retirada(c->mes);
                    !retirada.empty())
                    nota += retirada + " ";
            // The model's own note closes the text. The optional parts before it end in a space,
            // so it can follow whichever of them were written.
            nota += texto(d.nota);
        }
        T(goal_note, nota);
    } else if (d.disponible) {
        // An available record that is not monthly: the real figure takes the place of "sale /
        // goal", and no progress or rhythm is given because such a record has no goal fields.
        goal_progress->note->setText(QStringLiteral("Misma fuente que OBJETIVOS / RESUMEN"));
        T(goal_progress->value, _money_short(d.real));
        T(goal_close->value, _money_short(d.cierre));
        T(goal_note, o(d.nota, "Escenario orientativo compartido."));
    } else {
        // The note is reset too, since the monthly branch may have left "Venta con meta" or the
        // text about missing sales in it.
        goal_progress->note->setText(QStringLiteral("Misma fuente que OBJETIVOS / RESUMEN"));
        goal_progress->value->setText("—");
        goal_close->value->setText("Sin estimación");
        T(goal_note, o(d.nota, "El rango seleccionado no utiliza un cierre orientativo."));
    }
}

// Puts back the initial note of each outlook card from the stored pairs. _paint_cargas calls it
// when there is no outlook, because the notes it writes otherwise contain counts.
void PantallaResultadosOperacionBase::_reset_next_notes() {
    for (const auto& [mt, nota] : notas_next_) mt->note->setText(nota);
}

// ---- Operation-only view ------------------------------------------------------------------------

PantallaResultadosOperacion::PantallaResultadosOperacion(std::int64_t empresa_id, QWidget* parent,
                                                         FuenteOperacion fuente)
    : PantallaResultadosOperacionBase(empresa_id, parent, std::move(fuente)) {
    // By now the base constructor has finished, so the widgets that this call looks up, hides and
    // renames are those of a complete base view.
    _aplicar_modo_operacion();
}

// Finds a card by the exact text of one of its labels, searching all descendants, and returns the
// first match or null. The titles thus act as identifiers: if one is reworded where it is built,
// the caller finds nothing and leaves that card visible.
Card* PantallaResultadosOperacion::_find_card(const QString& title) const {
    for (auto* card : findChildren<Card*>()) {
        for (auto* l : card->findChildren<QLabel*>())
            if (l->text() == title) return card;
    }
    return nullptr;
}

// Returns the direct parent of the first label that starts with the prefix, so the heading must be
// placed straight in its section frame. An additional container around the label would be returned
// in place of the section.
QWidget* PantallaResultadosOperacion::_find_section_frame(const QString& prefix) const {
    for (auto* l : findChildren<QLabel*>())
        if (l->text().startsWith(prefix)) return l->parentWidget();
    return nullptr;
}

// Turns the complete view into the operation one by hiding and renaming, not by building another.
// All searches by "01 /" and "03 /" come before the renumbering, which changes those very
// prefixes. It is meant to run once: a second run would find already shifted numbers and shift
// them again.
void PantallaResultadosOperacion::_aplicar_modo_operacion() {
    for (auto* l : findChildren<QLabel*>()) {
        // The object name is tested as well as the text, so another label that happens to say
        // "RESULTADOS" keeps its words.
        if (l->text() == "RESULTADOS" && l->objectName() == "res2Title") l->setText("OPERACIÓN");
        else if (l->text().startsWith("Dónde estamos, qué hicimos"))
            l->setText("Qué está trabajando el equipo, qué cambió dentro de las oportunidades y qué sigue pendiente.");
    }
    for (auto* c : {ch_now, ch_result})
        if (c) c->hide();
    if (auto* f = _find_section_frame("01 /")) f->hide();
    // Hidden, not removed: the base painting still writes to these cards in each pass, so they
    // have to go on existing.
    for (auto* mt : sit_cards) mt->hide();
    for (const char* titulo : {"¿MEJORAMOS O EMPEORAMOS?", "¿POR QUÉ CAMBIÓ LA VENTA?"})
        if (auto* c = _find_card(QString::fromUtf8(titulo))) c->hide();
    // Relies on the order of the frame's labels, heading first and explanation second; both sizes
    // are checked before indexing. The new heading still begins with "03 /" on purpose, because
    // the renumbering below turns it into "02 /".
    if (auto* f = _find_section_frame("03 /")) {
        const auto labels = f->findChildren<QLabel*>();
        if (!labels.isEmpty()) labels[0]->setText("03 / RESULTADO DE LA GESTIÓN");
        if (labels.size() >= 2)
            labels[1]->setText(
                "Qué ocurrió dentro de las oportunidades monitoreadas: mejora, deterioro, sin avance o todavía en "
                "evaluación.");
    }
    // Closes the gap left by the hidden first section: each remaining number goes down by one.
    const std::vector<std::pair<QString, QString>> renumerar{
        {"02 /", "01 /"}, {"03 /", "02 /"}, {"04 /", "03 /"}, {"05 /", "04 /"}};
    for (auto* l : findChildren<QLabel*>()) {
        // The comparison uses this copy of the original text, so a label is shifted one step at
        // most: "04 / X" becomes "03 / X" and is not taken on to "02 /" in the same pass.
        const QString t = l->text();
        for (const auto& [viejo, nuevo] : renumerar) {
            if (t.startsWith(viejo)) {
                // Replaces just the prefix; mid() keeps what follows it, including the space
                // before the title.
                l->setText(nuevo + t.mid(viejo.size()));
                break;
            }
        }
    }
}

// The base pass must come first because it writes its own reading into `executive`. In the
// opposite order, the operation summary would be overwritten.
void PantallaResultadosOperacion::_paint() {
    PantallaResultadosOperacionBase::_paint();
    executive->setText(QString::fromStdString(resumen_operacion(modelo)));
}

}  // namespace ui::resultados

// The panorama in words: the three headline lines, the decision cards and
// the four stories. Pure functions of the blocks already computed.
#include <algorithm>
#include <cmath>
#include <map>

#include "core/plataforma/cantidades.hpp"
#include "core/plataforma/formato.hpp"
#include "core/plataforma/texto.hpp"
#include "core/servicios/resultados/resultados_panorama.hpp"

namespace core::servicios::resultados_panorama_v1 {

namespace pf = core::plataforma;

namespace {

// An absent date turns into a default-constructed Valor, so the label helpers can hand optional
// dates to _etiqueta_periodo without testing each one.
Valor v(const std::optional<std::string>& t) { return t ? Valor{*t} : Valor{}; }

// Whether the period, compared in part, runs past the day its loaded sales
// reach (it holds some).
bool corre_tras_el_corte(const PeriodoPanorama& p) {
    // The dates are strings and compare as text, so this matches calendar order as long as they
    // are written year first with padded fields. For a period from 2024-03-01 to 2024-03-31, a
    // ventas_hasta of 2024-03-18 gives true. 2024-02-28 gives false because no loaded sale falls
    // inside the period, and 2024-03-31 gives false because nothing is left to run.
    return p.comparacion_parcial && p.ventas_hasta && p.fin && *p.ventas_hasta < *p.fin && p.inicio &&
           *p.ventas_hasta >= *p.inicio;
}

// The period as far as its loaded sales speak for it: one that runs past
// the data's cut is named to the cut, as it is compared.
std::string etiqueta_actual(const PeriodoPanorama& p) {
    return _etiqueta_periodo(v(p.inicio), v(corre_tras_el_corte(p) ? p.ventas_hasta : p.fin));
}
std::string etiqueta_anterior(const PeriodoPanorama& p) {
    return _etiqueta_periodo(v(p.anterior_inicio), v(p.anterior_fin));
}

// First character upper case; `resto_minusculas` also lowers the others.
std::string capitalizar(const std::string& t, bool resto_minusculas) {
    // Works on code points rather than bytes: an accented first letter takes two bytes in UTF-8,
    // and cutting after one byte would break it. Empty text returns at once, before the first
    // character is taken.
    const std::u32string c = pf::a_codigos(t);
    if (c.empty()) return t;
    const std::string primera = pf::mayusculas(pf::desde_codigos(c.substr(0, 1)));
    const std::string resto = pf::desde_codigos(c.substr(1));
    return primera + (resto_minusculas ? pf::minusculas(resto) : resto);
}

// Driver categories that move the sale, without the sale not attributable to a client.
std::vector<rp::CategoriaCambioCliente> categorias_por_codigo(const rp::DriversNegocio& d) {
    // Yields one entry per codigo. A later entry with a repeated code replaces the earlier one
    // whole but keeps its position, so first appearance sets the order, and that order later
    // settles ties in the stable sorts of historia_ingreso. NO_ATRIBUIBLE passes through here like
    // other codes; historia_ingreso skips it.
    std::vector<rp::CategoriaCambioCliente> r;
    for (const auto& c : d.categorias) {
        auto it = std::find_if(r.begin(), r.end(), [&](const auto& x) { return x.codigo == c.codigo; });
        if (it != r.end()) *it = c;
        else r.push_back(c);
    }
    return r;
}

}  // namespace

// ---- Headline ----------------------------------------------------------------------------------

std::array<std::string, 3> _titular(const SituacionPanorama& situacion, const rp::DriversNegocio& drivers,
                                    const MetaPeriodo& meta, const PuenteUtilidad& descomp,
                                    const PeriodoPanorama& periodo, const rp::CoberturaPeriodo& cobertura) {
    const std::string actual = etiqueta_actual(periodo);
    const std::string previo = etiqueta_anterior(periodo);
    // With no sales loaded the function leaves here, before it reads a change, a driver or the
    // goal. All three lines are still filled, since the return type has a fixed size of three.
    if (cobertura.estado == "SIN_DATOS") {
        // A missing date and an empty one both print as a dash, so the sentence never ends in a
        // blank.
        const std::string ultimo =
            cobertura.ultimo_dato && !cobertura.ultimo_dato->empty() ? *cobertura.ultimo_dato : "—";
        return {actual + " todavía no tiene ventas cargadas.", "El último dato disponible es " + ultimo + ".",
                "No se publica una conclusión del negocio hasta contar con datos del rango."};
    }
    const double delta = situacion.cambio_venta;
    const std::optional<double> pct = situacion.cambio_venta_pct;
    // The verb comes from the sign of the amount, not of the percentage, so it can be chosen even
    // when the percentage is absent. It also carries the direction, which is why the percentage is
    // printed below as an absolute value: a pct of -4.2 reads "cayó 4.2%".
    const std::string sentido = delta > 0 ? "creció" : (delta < 0 ? "cayó" : "se mantuvo");
    const double venta_previa = situacion.anterior ? situacion.anterior->venta : 0.0;
    std::array<std::string, 3> r;
    // A change from nothing has no percentage.
    const std::string cuanto = pct ? " " + pf::fijo(std::fabs(*pct), 1) + "%" : "";
    // A period read to a day before its end is compared to that day of the
    // one before, and says so, as OPERACIÓN does; a closed month is compared whole.
    const bool parcial = periodo.comparacion_parcial;
    // The sentence is built in a fixed order: period, verb, optional percentage, both sales, then
    // the endings. The note on the missing base comes before the partial-comparison note, which
    // also supplies the final full stop, so both can appear together.
    r[0] = actual + " " + sentido + cuanto + ": " + _money_text(situacion.agregado.venta) + " frente a " +
           _money_text(venta_previa) + " de " + previo +
           (pct ? "" : "; no hay una base comparable para expresarlo en porcentaje") +
           (parcial ? "; comparación parcial." : ".");

    // These phrases cover the two codes worded specially as pressure on the sale. Another negative
    // category falls back to its own label in lower case.
    static const std::map<std::string, std::string> frases{
        {"DEJARON_COMPRAR", "clientes que dejaron de comprar"},
        {"COMPRARON_MENOS", "clientes existentes que redujeron su compra"},
    };
    const rp::CategoriaCambioCliente* peor = nullptr;
    // Finds the most negative category with a strict comparison, so the first one wins a tie:
    // among -300, -500 and -500, the second is kept. The pointer refers into drivers.categorias
    // and is valid because that vector is a const reference which outlives the call. It stays null
    // when no attributable category is negative.
    for (const auto& c : drivers.categorias)
        if (c.importe < 0 && c.codigo != "NO_ATRIBUIBLE" && (!peor || c.importe < peor->importe)) peor = &c;
    if (peor) {
        const auto f = frases.find(peor->codigo);
        const std::string causa = f != frases.end()        ? f->second
                                  : peor->etiqueta.empty() ? "la principal presión"
                                                           : pf::minusculas(peor->etiqueta);
        r[1] = "La principal presión negativa vino de " + causa + ": " + _money_text(peor->importe) + ".";
    } else if (descomp.disponible && descomp.efecto_dominante) {
        // Reached when no client category pulls the sale down. The dominant profit effect may have
        // either sign, so the wording speaks of movement and not of pressure.
        r[1] = "El mayor movimiento de utilidad vino de " + pf::minusculas(descomp.efecto_dominante->etiqueta) + ": " +
               _money_text(descomp.efecto_dominante->importe) + ".";
    } else {
        r[1] = "No hay una presión dominante claramente identificada en el periodo.";
    }

    if (meta.disponible && meta.avance_total_pct) {
        // A percentage of the total goal in which 100 means exactly met; the excess shown further
        // down is therefore av - 100, so 104.5 reads as 4.5% above.
        const double av = *meta.avance_total_pct;
        // A closed month says what it fell short by; one still running, what
        // it lacks; one over and loaded in part, what it sold so far, with no
        // verdict on its goal, even once passed.
        const std::string faltante = _money_text(meta.faltante_total);
        // Both flags stay false for a month not yet started or still running, which selects the
        // present-tense wording below. The switch names its phases with no default, so a compiler
        // can warn if the enumeration gains one.
        bool cerrado = false, en_parte = false;
        switch (meta.mes.fase) {
            case calendario_datos::FaseMes::sin_empezar:
            case calendario_datos::FaseMes::en_curso: break;
            case calendario_datos::FaseMes::terminado_en_parte: en_parte = true; break;
            case calendario_datos::FaseMes::cerrado: cerrado = true; break;
        }
        const std::string hasta = calendario_datos::texto_ventas_hasta(meta.mes.ventas_hasta);
        // The order of these branches matters. The partly loaded month goes first so that it gets
        // no verdict on the goal. Next come the two contrasts, a fall with the goal met and growth
        // with the goal missed, and the plain sentences take what remains. For a pct of -3, an av
        // of 104.5 gives the "Aunque cayó" line, while an av of 92 in a closed month gives the
        // plain "quedó ... por debajo".
        if (en_parte)
            r[2] = std::string(pct && *pct > 0 ? "Aunque creció frente a " + previo + ", " : "") + actual + " lleva " +
                   pf::fijo(av, 1) + "% de la meta total: mes terminado con datos parciales (" + hasta + ").";
        else if (pct && *pct < 0 && av >= 100)
            r[2] = "Aunque cayó frente a " + previo + ", " + actual + (cerrado ? " cerró " : " va ") +
                   pf::fijo(av - 100, 1) + "% arriba de la meta total.";
        else if (pct && *pct > 0 && av < 100)
            r[2] = "Aunque creció frente a " + previo +
                   (cerrado ? ", quedó " + faltante + " por debajo de la meta."
                            : ", todavía faltan " + faltante + " para la meta.");
        else if (av >= 100) r[2] = actual + " superó la meta total por " + pf::fijo(av - 100, 1) + "%.";
        else if (cerrado) r[2] = actual + " quedó " + faltante + " por debajo de la meta total.";
        else r[2] = "A " + actual + " le faltan " + faltante + " para la meta total.";
        // The goal is set against its holders' sale: the line names it.
        if (meta.venta_con_meta) r[2] += " Venta con meta " + _money_text(meta.venta_con_meta) + ".";
        // Appended last, after whichever goal sentence was chosen, and left out when the calendar
        // helper returns empty text, so no stray space is added.
        if (const std::string retirada = calendario_datos::texto_retirada(meta.mes); !retirada.empty())
            r[2] += " " + retirada;
    } else {
        r[2] = "La prioridad es atender los focos de mayor impacto económico que aparecen al final de Panorama.";
    }
    return r;
}

// ---- Decisions ------------------------------------------------------------------------------------

namespace {

// The profitability card while the margin falls: its advice follows the sign
// of the profit change and of the dominant effect (a loss to contain, or a
// gain that hides the falling margin).
std::pair<std::string, std::string> consejo_rentabilidad(const Efecto& e, double cambio_utilidad, double cambio_pp) {
    // Four cases from two signs, tested in order, each relying on the ones before it having
    // returned. With an effect of -800 and a profit change of +200, the first test fails on the
    // profit and the second matches, giving the "Contener" title.
    const std::string efecto = pf::minusculas(e.etiqueta);
    // Unchanged profit counts with the losses here, so the next branch can say that profit rose
    // without testing it.
    if (e.importe < 0 && cambio_utilidad <= 0)
        return {"Proteger la utilidad donde más se está erosionando",
                "El efecto dominante es " + efecto + " por " + _money_text(e.importe) + "."};
    if (e.importe < 0)
        return {"Contener el efecto que resta utilidad", "La utilidad subió " + _money_text(cambio_utilidad) +
                                                             ", pero el efecto dominante, " + efecto + ", restó " +
                                                             _money_text(std::fabs(e.importe)) + "."};
    // From here on the effect is not negative, so its amount is printed as a sum added.
    if (cambio_utilidad < 0)
        return {"Proteger la utilidad donde más se está erosionando",
                "La utilidad cayó " + _money_text(std::fabs(cambio_utilidad)) + " aunque el efecto dominante, " +
                    efecto + ", sumó " + _money_text(e.importe) + "."};
    // Neither the effect nor the profit change is negative here, so the reason for the card is the
    // margin itself, and this is the one text that quotes the fall in percentage points.
    return {"Revisar el margen aunque la utilidad no cae",
            (cambio_utilidad > 0 ? "La utilidad subió " + _money_text(cambio_utilidad) : "La utilidad se mantuvo") +
                " y el efecto dominante, " + efecto + ", sumó " + _money_text(e.importe) + ", pero el margen bajó " +
                pf::fijo(std::fabs(cambio_pp), 1) + " pp."};
}

}  // namespace

// Gathers candidate cards from independent checks, each guarded by its block's availability, then
// ranks them by valor, the money at stake. A card added here needs a valor on that same money
// scale, or its rank means nothing against the others.
std::vector<Decision> _decisiones(const SituacionPanorama& situacion, const Concentracion& concentracion,
                                  const PuenteUtilidad& utilidad, const Retencion& retencion, const MetaPeriodo& meta) {
    std::vector<Decision> candidatas;
    if (concentracion.disponible && concentracion.clientes_50 > 0) {
        const std::int64_t n = concentracion.clientes_50;
        Decision d{"CLIENTES",
                   "Revisar " + std::to_string(n) + " " +
                       pf::segun_cantidad(n, "cuenta que concentra", "cuentas que concentran") +
                       " la mitad de la caída",
                   pf::segun_cantidad(n, "Concentra ", "Concentran ") + _money_text(concentracion.importe_50) +
                       " de presión de clientes.",
                   concentracion.importe_50,
                   {},
                   n == 1 ? "VER CUENTA" : "VER " + std::to_string(n) + " CUENTAS"};
        // Lists at most the n accounts announced in the title, or fewer if top is shorter: with n
        // at 3 and ten rows in top, three are copied. The index is cast because n is signed and
        // size() is not.
        for (std::size_t i = 0; i < concentracion.top.size() && static_cast<std::int64_t>(i) < n; ++i) {
            const auto& f = concentracion.top[i];
            d.detalle.push_back({f.cliente, f.venta_anterior, f.venta_actual, f.cambio});
        }
        candidatas.push_back(std::move(d));
    }
    // The trigger is the margin in percentage points, not the profit, so the card can appear while
    // profit grows. consejo_rentabilidad is called with that in mind and words each combination.
    if (utilidad.disponible && situacion.cambio_margen_pp && *situacion.cambio_margen_pp < 0) {
        const Efecto e = utilidad.efecto_dominante.value_or(Efecto{});
        const auto [titulo, texto] = consejo_rentabilidad(e, utilidad.cambio_utilidad, *situacion.cambio_margen_pp);
        // Ranked by the size of the effect whatever its sign: -500 and +500 weigh the same.
        Decision d{"RENTABILIDAD", titulo, texto, std::fabs(e.importe), {}, "VER PRODUCTOS"};
        // At most eight products. The two sale columns stay empty because these rows carry a
        // change in profit, not a pair of sales.
        for (std::size_t i = 0; i < utilidad.productos_presion.size() && i < 8; ++i)
            d.detalle.push_back({utilidad.productos_presion[i].producto, std::nullopt, std::nullopt,
                                 utilidad.productos_presion[i].cambio_utilidad});
        candidatas.push_back(std::move(d));
    }
    // The limit is strict: a gross retention of exactly 70.0 raises no card, and 69.9 does.
    if (retencion.disponible && retencion.grr_pct < 70.0) {
        // The card's valor is the part of the base that was not retained. A base of 1,000,000 at
        // 65% gives 1,000,000 * (1 - 0.65) = 350,000, which puts it on the same money scale as the
        // other cards.
        Decision d{"RETENCION",
                   "Revisar la cartera base con pérdida de ingreso",
                   "La retención bruta de 3 meses es " + pf::fijo(retencion.grr_pct, 1) + "% sobre " +
                       _money_text(retencion.base_venta) + " de base.",
                   retencion.base_venta * (1.0 - retencion.grr_pct / 100.0),
                   {},
                   "VER CARTERA"};
        for (std::size_t i = 0; i < retencion.detalle_presion.size() && i < 8; ++i) {
            const auto& f = retencion.detalle_presion[i];
            d.detalle.push_back({f.cliente, f.venta_base, f.venta_actual, f.cambio});
        }
        candidatas.push_back(std::move(d));
    }
    // Tests that the shortfall exists before reading it, and drops zero or negative values, which
    // mean that the proportional goal is met. The amount itself becomes the card's valor.
    if (meta.disponible && meta.faltante_proporcional && *meta.faltante_proporcional > 0) {
        candidatas.push_back({"META",
                              "Cerrar la brecha contra la meta proporcional del periodo",
                              "Faltan " + _money_text(meta.faltante_proporcional) + " contra la meta proporcional.",
                              *meta.faltante_proporcional,
                              {},
                              "VER META"});
    }
    // Largest amount first. The sort is stable, so equal amounts keep the order in which they were
    // added above: clients, profitability, retention, goal.
    std::stable_sort(candidatas.begin(), candidatas.end(),
                     [](const Decision& a, const Decision& b) { return a.valor > b.valor; });
    std::vector<Decision> r;
    std::map<std::string, int> por_tipo;
    for (auto& d : candidatas) {
        // Indexing the map creates a count of zero for a type not seen yet. The limits of two per
        // type and five in total apply after the sort, so the cards with the larger valor are the
        // ones kept.
        if (por_tipo[d.tipo] >= 2) continue;
        ++por_tipo[d.tipo];
        r.push_back(std::move(d));
        if (r.size() == 5) break;
    }
    return r;
}

// ---- Stories ----------------------------------------------------------------------------------------

namespace {

// An amount names a cause only when it reads as one at the precision shown:
// a residue that rounds to $0 is no cause.
bool se_lee(double importe) { return _money_text(std::fabs(importe)) != _money_text(0.0); }

// Takes one entry per category code, splits them into falls and rises, and names up to two of each
// with their amounts. Falls of -900, -400 and -100 give a sentence with the first two; the third
// goes unmentioned.
std::string historia_ingreso(const SituacionPanorama& situacion, const rp::DriversNegocio& drivers,
                             const PeriodoPanorama& periodo) {
    // Wider than the map in the headline, because this story also names the categories that add to
    // the sale.
    static const std::map<std::string, std::string> frases{
        {"DEJARON_COMPRAR", "clientes que dejaron de comprar"},
        {"COMPRARON_MENOS", "clientes existentes que redujeron su compra"},
        {"COMPRARON_MAS", "clientes que aumentaron su compra"},
        {"VOLVIERON", "clientes que regresaron"},
        {"CLIENTES_NUEVOS", "clientes nuevos"},
    };
    auto frase = [&](const rp::CategoriaCambioCliente& c) {
        const auto f = frases.find(c.codigo);
        return f != frases.end() ? f->second : pf::minusculas(c.etiqueta);
    };
    const double cambio = situacion.cambio_venta;
    std::vector<rp::CategoriaCambioCliente> bajan, suben;
    for (const auto& c : categorias_por_codigo(drivers)) {
        // The readability test also discards an exact zero, so the split below needs just one sign
        // check: whatever is not negative is a real rise.
        if (c.codigo == "NO_ATRIBUIBLE" || !se_lee(c.importe)) continue;
        if (c.importe < 0) bajan.push_back(c);
        else suben.push_back(c);
    }
    // Ascending order puts the deepest fall first, while the rises below sort descending. In both
    // lists the first two entries are then the largest by size.
    std::stable_sort(bajan.begin(), bajan.end(), [](const auto& a, const auto& b) { return a.importe < b.importe; });
    std::stable_sort(suben.begin(), suben.end(), [](const auto& a, const auto& b) { return a.importe > b.importe; });
    std::string causa, comp;
    for (std::size_t i = 0; i < bajan.size() && i < 2; ++i)
        causa += (i ? " y " : "") + frase(bajan[i]) + " (" + _money_text(bajan[i].importe) + ")";
    for (std::size_t i = 0; i < suben.size() && i < 2; ++i)
        comp += (i ? " y " : "") + frase(suben[i]) + " (+" + _money_text(std::fabs(suben[i].importe)) + ")";
    std::string r =
        etiqueta_actual(periodo) + " terminó " + _money_text(std::fabs(cambio)) + " " +
        (cambio < 0 ? "abajo" : "arriba") + " de " + etiqueta_anterior(periodo) + ". " +
        (causa.empty() ? "No hubo una presión individual dominante." : "La mayor presión vino de " + causa + ".");
    // The same rises are told in two ways: as an offset that fell short when the sale dropped,
    // otherwise as the support of the growth. With no readable rise, the story ends at the
    // previous sentence.
    if (!comp.empty())
        r += cambio < 0
                 ? " La compensación principal vino de " + comp + ", pero no alcanzó para recuperar el nivel anterior."
                 : " El crecimiento se apoyó principalmente en " + comp + ".";
    return r;
}

std::string historia_utilidad(const PuenteUtilidad& descomp) {
    // Without a usable bridge no effect is read: the block's own note is shown, or a general
    // sentence when that note is empty.
    if (!descomp.disponible)
        return descomp.nota.empty() ? "La utilidad se mostrará cuando el puente pueda validarse con confianza."
                                    : descomp.nota;
    // The volume effect reads as what it is: more volume when it adds profit.
    // The portfolio's changes are a plural subject: their verb agrees.
    const auto verbo = [](const Efecto& e, const char* singular, const char* plural) {
        return std::string(e.codigo == "PORTAFOLIO" ? plural : singular);
    };
    // Turns an effect code into the words used mid-sentence. The zero case of VOLUMEN does not
    // arise, because se_lee filters the effects before they get here. An unlisted code appears as
    // itself in lower case.
    auto frase = [](const Efecto& e) -> std::string {
        if (e.codigo == "VOLUMEN") return e.importe > 0 ? "mayor volumen" : "menor volumen";
        if (e.codigo == "MEZCLA") return "mezcla de productos";
        if (e.codigo == "PRECIO") return "precio";
        if (e.codigo == "COSTO") return "costo";
        if (e.codigo == "PORTAFOLIO") return "cambios de portafolio";
        return pf::minusculas(e.codigo);
    };
    // Keeps one effect per code. Unlike categorias_por_codigo, a repeat updates just the amount,
    // and the other fields stay as they were in the first entry.
    std::vector<Efecto> efectos;
    for (const auto& e : descomp.efectos) {
        auto it = std::find_if(efectos.begin(), efectos.end(), [&](const Efecto& x) { return x.codigo == e.codigo; });
        if (it != efectos.end()) it->importe = e.importe;
        else efectos.push_back(e);
    }
    std::vector<Efecto> neg, pos;
    for (const auto& e : efectos) {
        if (!se_lee(e.importe)) continue;
        if (e.importe < 0) neg.push_back(e);
        else pos.push_back(e);
    }
    std::stable_sort(neg.begin(), neg.end(), [](const Efecto& a, const Efecto& b) { return a.importe < b.importe; });
    std::stable_sort(pos.begin(), pos.end(), [](const Efecto& a, const Efecto& b) { return a.importe > b.importe; });
    const double cu = descomp.cambio_utilidad;
    // The list is tested as well as the sign because neg[0] is read straight away. For a change of
    // -400 made of volume -500, price -200 and cost +300, the story names "menor volumen" and
    // "precio" as the pressure, then says that "Costo compensó" part of it with +300.
    if (cu < 0 && !neg.empty()) {
        std::string r = "La utilidad cayó " + _money_text(std::fabs(cu)) + ". La mayor presión vino de " +
                        frase(neg[0]) + " (" + _money_text(neg[0].importe) + ")";
        if (neg.size() > 1) r += " y " + frase(neg[1]) + " (" + _money_text(neg[1].importe) + ")";
        // Just the largest offset is mentioned. It opens a new sentence, hence the capital letter,
        // and the verb is chosen from its code so that PORTAFOLIO gets the plural.
        if (!pos.empty())
            r += ". " + capitalizar(frase(pos[0]), true) + " " + verbo(pos[0], "compensó", "compensaron") +
                 " parte del deterioro (+" + _money_text(pos[0].importe) + ")";
        return r + ".";
    }
    if (cu > 0 && !pos.empty()) {
        std::string r = "La utilidad mejoró " + _money_text(cu) + ". El principal aporte vino de " + frase(pos[0]) +
                        " (+" + _money_text(pos[0].importe) + ")";
        if (pos.size() > 1) r += " y " + frase(pos[1]) + " (+" + _money_text(pos[1].importe) + ")";
        // Mirror of the falling case. The verb already says that the effect subtracts, so the
        // amount is printed without its sign.
        if (!neg.empty())
            r += ". " + capitalizar(frase(neg[0]), true) + " " + verbo(neg[0], "restó", "restaron") + " " +
                 _money_text(std::fabs(neg[0].importe));
        return r + ".";
    }
    return "La utilidad se mantuvo prácticamente sin cambio; el puente de efectos cuadra con el resultado observado.";
}

// Collects up to three independent fragments, for clients, products and sellers, each written
// without a capital or a full stop. Punctuation is added once at the join, so a missing block
// leaves no gap in the text.
std::string historia_movimiento(const Concentracion& concentracion, const Dimensiones& dimensiones) {
    std::vector<std::string> piezas;
    if (concentracion.disponible) {
        const std::int64_t nc = concentracion.clientes_50;
        piezas.push_back(std::to_string(nc) + " " + (nc == 1 ? "cuenta concentra" : "cuentas concentran") +
                         " cerca de la mitad de la presión (" + _money_text(concentracion.importe_50) + ")");
    }
    // Takes the front entry as the greatest fall, so the list must arrive ordered with the deepest
    // fall first; the sellers below depend on the same order. The emptiness test must come first,
    // as front() on an empty vector is undefined.
    if (!dimensiones.productos.bajas.empty()) {
        const auto& f = dimensiones.productos.bajas.front();
        piezas.push_back("el producto con mayor caída es " + f.nombre + " (" + _money_text(f.cambio) + ")");
    }
    if (!dimensiones.vendedores.bajas.empty()) {
        const auto& f = dimensiones.vendedores.bajas.front();
        piezas.push_back("la mayor variación negativa por vendedor está en " + f.nombre + " (" + _money_text(f.cambio) +
                         ")");
    }
    if (piezas.empty()) return "No hay una concentración relevante identificada en clientes, productos o vendedores.";
    std::string r;
    // Passes false so that the remaining letters keep their case: product and seller names inside
    // a fragment would otherwise be lowered.
    for (std::size_t i = 0; i < piezas.size(); ++i) r += (i ? ". " : "") + capitalizar(piezas[i], false);
    return r + ".";
}

// Spanish agreement changes in several places between one decision and many: the noun, the verb,
// the imperative and the pronoun. All of them hang on the same n, so they must be edited together.
std::string historia_decisiones(std::size_t n) {
    if (n == 0) return "No hay una decisión económica prioritaria identificada con los datos del periodo.";
    const bool una = n == 1;
    return "Hay " + pf::cantidad(static_cast<std::int64_t>(n), "decisión", "decisiones") + " que " +
           (una ? "requiere" : "requieren") + " atención. " + (una ? "Ábrela" : "Ábrelas") +
           " para ver las cuentas o productos concretos que " + (una ? "la" : "las") +
           " explican antes de pasar a la ejecución.";
}

}  // namespace

// The decisions must already have been built, as by _decisiones, because the last story counts
// them. Passing the same final list that is displayed keeps that count equal to the cards on
// screen. The four results fill Historias by position, so their order here must follow its fields.
Historias _historias(const SituacionPanorama& situacion, const rp::DriversNegocio& drivers,
                     const PuenteUtilidad& descomp, const Concentracion& concentracion, const Dimensiones& dimensiones,
                     const std::vector<Decision>& decisiones, const PeriodoPanorama& periodo) {
    return {historia_ingreso(situacion, drivers, periodo), historia_utilidad(descomp),
            historia_movimiento(concentracion, dimensiones), historia_decisiones(decisiones.size())};
}

}  // namespace core::servicios::resultados_panorama_v1

// VIZAZIZO margin validation (unit values, kind of negative margin,
// direction, recurrence, support and their summaries) and margin signal
// (price and cost effects, driver, confidence, action, explanation).
#include <array>
#include <cmath>
#include <map>
#include <unordered_set>

#include "core/motores/proteger/proteger_detalle.hpp"
#include "core/motores/proteger/proteger_margen.hpp"
#include "core/motores/proteger/proteger_precio_actual.hpp"
#include "core/motores/recuperar/recuperar_detalle.hpp"
#include "core/plataforma/formato.hpp"

namespace core::motores::proteger {

using core::plataforma::Mascara;
using detalle::Id;

namespace {

using Opt = std::optional<double>;

// A missing operand or a divisor that is zero, negative or NaN gives nullopt; writing the test as
// !(b > 0) is what also catches NaN. Rows with net returned quantity therefore get no unit price
// or unit cost, and everything derived from those stays missing too.
Opt division(Opt a, Opt b) {
    if (!a || !b || !(*b > 0)) return std::nullopt;
    return *a / *b;
}

// Bridges the optionals used while computing and the plain double vectors from which the columns
// are built, with detalle::NA marking a missing value.
double a_real(Opt v) { return v.value_or(detalle::NA); }

// One summary row per label of `orden` that has rows in `conjunto`: the
// count and one sum or median per measure (output name -> source, is a sum).
Tabla resumen_por_etiqueta(const Tabla& datos, const Mascara& conjunto, const std::string& columna_etiqueta,
                           const std::vector<const char*>& orden, const std::string& nombre_etiqueta,
                           const std::vector<std::pair<std::string, std::pair<std::string, bool>>>& medidas) {
    // The empty result has no columns at all, so callers must test filas() before asking for one.
    if (conjunto.contar() == 0) return Tabla();
    const auto etiqueta = datos.textos(columna_etiqueta);
    std::vector<std::string> et;
    std::vector<std::int64_t> n;
    std::vector<std::vector<double>> valores(medidas.size());
    for (const char* e : orden) {
        // Rows come out in the order of `orden`, not by size. A row whose label is not listed is
        // left out without notice, so a new label has to be added to the caller's list as well.
        const Mascara m = conjunto && etiqueta.igual(std::string(e));
        if (m.contar() == 0) continue;
        et.emplace_back(e);
        n.push_back(static_cast<std::int64_t>(m.contar()));
        for (std::size_t k = 0; k < medidas.size(); ++k) {
            const auto& [fuente, es_suma] = medidas[k].second;
            // A median may have no value to work on and then becomes NA, while a sum is stored as
            // it comes.
            valores[k].push_back(es_suma ? detalle::suma_columna(datos, fuente, m)
                                         : detalle::mediana_columna(datos, fuente, m).value_or(detalle::NA));
        }
    }
    // Reached when rows were selected but none of them carries a listed label.
    if (et.empty()) return Tabla();
    Tabla t;
    // Each vector is moved into its column and must not be read afterwards. The columns stay
    // aligned because et, n and every entry of valores received one value per accepted label.
    t.agregar_columna(nombre_etiqueta, Columna(std::move(et)));
    t.agregar_columna("oportunidades", Columna(std::move(n)));
    for (std::size_t k = 0; k < medidas.size(); ++k)
        t.agregar_columna(medidas[k].first, detalle::reales(std::move(valores[k])));
    return t;
}

}  // namespace

// ---------------------------------------------------------------- validation

std::string clasificar_negativo(bool negativo, bool tiene_anterior, Opt margen_anterior) {
    // The order of the tests matters: history is checked before the previous margin is looked at.
    // A previous margin of exactly 0, or a previous period whose margin is missing, counts as
    // NEGATIVO NUEVO, because persistence needs a previous margin strictly below zero.
    if (!negativo) return "";
    if (!tiene_anterior) return "NEGATIVO SIN HISTORIAL";
    if (margen_anterior && *margen_anterior < 0) return "NEGATIVO PERSISTENTE";
    return "NEGATIVO NUEVO";
}

// Both arguments are relative changes, so -0.10 is a 10 % fall. Only adverse moves strictly beyond
// the tolerance count: a rising price or a falling cost ends in SIN MOVIMIENTO ADVERSO, as does a
// move equal to the tolerance. One missing change is enough for SIN COMPARACION.
std::string clasificar_direccion(Opt precio, Opt costo) {
    if (!precio || !costo) return "SIN COMPARACION";
    const bool baja = *precio < -TOLERANCIA_TECNICA;
    const bool sube = *costo > TOLERANCIA_TECNICA;
    if (baja && sube) return "PRECIO BAJA + COSTO SUBE";
    if (baja) return "PRECIO BAJA";
    if (sube) return "COSTO SUBE";
    return "SIN MOVIMIENTO ADVERSO";
}

// Fractions are cut, not rounded: 2.9 days falls in 2 DIAS, and 0 days shares the bucket 1 DIA.
// The value must be finite, since converting NaN to an integer is undefined. The labels are
// matched as text by the support summary, so both places must change together.
std::string bucket_soporte_dias(Opt dias) {
    if (!dias) return "SIN ANTERIOR";
    const auto d = static_cast<std::int64_t>(std::trunc(*dias));
    if (d <= 1) return "1 DIA";
    if (d == 2) return "2 DIAS";
    if (d <= 4) return "3-4 DIAS";
    return "5+ DIAS";
}

// Adds columns to the comparison without adding, dropping or reordering rows. The first loop works
// on the period totals of each row; the second part goes back to the single lines of the current
// window, because totals cannot show how often a pair sold below cost. The client and product
// columns must have been resolved, as both are dereferenced unchecked.
Tabla construir_datos_validacion(const ResultadoMargen& margen) {
    // The input is const and other steps can read the same comparison, so the new columns go to a
    // copy.
    Tabla t = margen.comparativo.copia();
    const std::size_t n = t.filas();
    const std::string& cli = *margen.columnas.cliente;
    const std::string& prod = *margen.columnas.producto;
    // Unit values and their changes.
    const auto cant_act = t.reales("cantidad_actual");
    const auto venta_act = t.reales("venta_neta_actual");
    const auto costo_act = t.reales("costo_total_actual");
    const auto cant_ant = t.reales("cantidad_anterior");
    const auto venta_ant = t.reales("venta_neta_anterior");
    const auto costo_ant = t.reales("costo_total_anterior");
    const auto negativo = t.booleanos("margen_negativo_actual");
    const auto tiene = t.booleanos("tiene_periodo_anterior");
    const auto pct_ant = t.reales("margen_pct_anterior");
    // The day and line counts are taken as untyped columns and read through `entero` below, which
    // turns an invalid cell into nullopt instead of a number.
    const auto dias_act = t.columna("dias_actual");
    const auto dias_ant = t.columna("dias_anterior");
    const auto lineas_act = t.columna("lineas_actual");
    std::vector<double> pu_act(n), cu_act(n), pu_ant(n), cu_ant(n), var_p(n), var_c(n), soporte(n, detalle::NA);
    std::vector<std::string> tipo(n), direccion(n), bucket(n);
    // Despite its name it yields a real number, so the shares computed further down are real
    // divisions.
    auto entero = [](const Columna& c, std::size_t i) -> Opt {
        if (!c.valido(i)) return std::nullopt;
        return core::plataforma::real_desde_valor(c.valor(i));
    };
    for (std::size_t i = 0; i < n; ++i) {
        // Worked example: 900 of sales and 800 of cost over 10 units now, against 1000 and 750
        // over 10 units before, give unit prices 90 and 100 and unit costs 80 and 75.
        const Opt pa = division(venta_act.opcional(i), cant_act.opcional(i));
        const Opt ca = division(costo_act.opcional(i), cant_act.opcional(i));
        const Opt pp = division(venta_ant.opcional(i), cant_ant.opcional(i));
        const Opt cp = division(costo_ant.opcional(i), cant_ant.opcional(i));
        pu_act[i] = a_real(pa);
        cu_act[i] = a_real(ca);
        pu_ant[i] = a_real(pp);
        cu_ant[i] = a_real(cp);
        // With prices 90 and 100 the change is 90 / 100 - 1 = -0.10; with costs 80 and 75 it is
        // about +0.067. The previous value must be positive, so a previous cost of zero leaves the
        // cost change missing rather than infinite.
        const Opt vp = pa && pp && *pp > 0 ? Opt(*pa / *pp - 1) : std::nullopt;
        const Opt vc = ca && cp && *cp > 0 ? Opt(*ca / *cp - 1) : std::nullopt;
        var_p[i] = a_real(vp);
        var_c[i] = a_real(vc);
        tipo[i] = clasificar_negativo(negativo[i], tiene[i], pct_ant.opcional(i));
        // Takes the optionals, not the stored doubles, so that a missing change is recognised as
        // SIN COMPARACION.
        direccion[i] = clasificar_direccion(vp, vc);
        const Opt da = entero(dias_act, i), dp = entero(dias_ant, i);
        Opt s;
        // A comparison is only as well supported as its weaker window: 6 days now against 2 days
        // before gives 2. Without a previous period, or with either count missing, the support
        // stays empty and the bucket becomes SIN ANTERIOR.
        if (tiene[i] && da && dp) s = std::min(*da, *dp);
        soporte[i] = a_real(s);
        bucket[i] = bucket_soporte_dias(s);
    }
    t.agregar_columna("precio_unitario_actual_calc", detalle::reales(std::move(pu_act)));
    t.agregar_columna("costo_unitario_actual_calc", detalle::reales(std::move(cu_act)));
    t.agregar_columna("precio_unitario_anterior_calc", detalle::reales(std::move(pu_ant)));
    t.agregar_columna("costo_unitario_anterior_calc", detalle::reales(std::move(cu_ant)));
    t.agregar_columna("variacion_precio_unitario_pct", detalle::reales(std::move(var_p)));
    t.agregar_columna("variacion_costo_unitario_pct", detalle::reales(std::move(var_c)));
    t.agregar_columna("tipo_negativo", Columna(std::move(tipo)));
    t.agregar_columna("direccion_cambio", Columna(std::move(direccion)));

    // Recurrence of negative lines in the current window.
    const Tabla& lineas = margen.periodos.actual;
    // Lines and comparison rows are joined by client and product, so both sides must read these
    // columns as integers and build their keys with the same Id::de.
    const auto lc = lineas.enteros(cli);
    const auto lp = lineas.enteros(prod);
    const auto lf = lineas.fechas(margen.columnas.fecha);
    const auto li = lineas.reales("margen_importe");
    // What is gathered per pair. The set holds day numbers, so three negative lines on one day
    // count as three lines but one day. The compensated sum limits the rounding error when many
    // small amounts are added.
    struct Neg {
        std::int64_t lineas = 0;
        std::unordered_set<std::int32_t> dias;
        core::plataforma::SumaCompensada perdida;
    };
    std::map<std::pair<Id, Id>, Neg> por_par;
    for (std::size_t i = 0; i < lineas.filas(); ++i) {
        // Lines with a missing or zero margin are not negative lines, and a pair without any
        // negative line gets no entry in the map.
        if (!(li.valido(i) && li[i] < 0)) continue;
        Neg& g = por_par[{Id::de(lc, i), Id::de(lp, i)}];
        ++g.lineas;
        // A negative line without a date still counts as a line and in the loss, but cannot be
        // assigned to a day.
        if (lf.valido(i)) g.dias.insert(lf[i].dias);
        // The loss is kept as a positive amount and is not offset by profitable lines: margins of
        // -30, +50 and -20 give a loss of 50 although the pair breaks even. It can therefore be
        // above zero for a pair whose total margin is not negative.
        g.perdida.sumar(-li[i]);
    }
    const auto tc = t.enteros(cli);
    const auto tp = t.enteros(prod);
    std::vector<std::int64_t> l_neg(n, 0), d_neg(n, 0);
    std::vector<double> perdida(n, 0.0), prop_l(n, 0.0), prop_d(n, 0.0);
    for (std::size_t i = 0; i < n; ++i) {
        // A pair that is not found keeps the zeros set above, meaning that no negative line was
        // seen, not that the value is unknown.
        auto it = por_par.find({Id::de(tc, i), Id::de(tp, i)});
        if (it != por_par.end()) {
            l_neg[i] = it->second.lineas;
            d_neg[i] = static_cast<std::int64_t>(it->second.dias.size());
            perdida[i] = it->second.perdida.total();
        }
        const Opt la = entero(lineas_act, i), da = entero(dias_act, i);
        // The share is taken over the pair's lines in the current window: 2 negative lines out of
        // 8 give 0.25. A missing or zero denominator leaves the share at 0 instead of dividing.
        if (la && *la > 0) prop_l[i] = static_cast<double>(l_neg[i]) / *la;
        if (da && *da > 0) prop_d[i] = static_cast<double>(d_neg[i]) / *da;
    }
    t.agregar_columna("lineas_negativas_actual", Columna(std::move(l_neg)));
    t.agregar_columna("dias_negativos_actual", Columna(std::move(d_neg)));
    // These three columns hold a number in every row and are built directly, whereas the support
    // below may be NA and goes through detalle::reales.
    t.agregar_columna("perdida_lineas_negativas", Columna(std::move(perdida)));
    t.agregar_columna("proporcion_lineas_negativas", Columna(std::move(prop_l)));
    t.agregar_columna("proporcion_dias_negativos", Columna(std::move(prop_d)));
    t.agregar_columna("dias_soporte_comparativo", detalle::reales(std::move(soporte)));
    t.agregar_columna("bucket_soporte", Columna(std::move(bucket)));
    return t;
}

std::shared_ptr<const ResultadoValidacionMargen> ejecutar_validacion_margen(const ContextoAnalisis& ctx,
                                                                            const ConfigProteger& config) {
    // The result is memoised in the context under a key made from the step name and the
    // configuration. The signal step asks for this validation through the same function, so both
    // share one result for the same context and configuration.
    return ctx.memo<ResultadoValidacionMargen>(detalle::clave_margen("proteger.margen_validacion", config), [&] {
        ResultadoValidacionMargen r;
        r.empresa_id = ctx.empresa_id();
        r.version = VERSION_MODULO_MARGEN_VALIDACION;
        // Must come before the validation data, which is built from it. The pointer is also kept
        // in the result because the reports read the periods and the resolved column names through
        // it.
        r.margen = ejecutar_proteger_margen(ctx, config);
        r.datos = construir_datos_validacion(*r.margen);
        const Tabla& d = r.datos;
        const Mascara negativo = d.booleanos("margen_negativo_actual").igual(true);
        const Mascara deterioro = d.booleanos("deterioro_margen").igual(true);
        const Mascara senal = d.booleanos("senal_margen").igual(true);
        const Mascara tiene = d.booleanos("tiene_periodo_anterior").igual(true);
        // In each measure, true asks for a sum and false for a median. The three labels are the
        // only ones clasificar_negativo gives a negative row, so this table covers all the
        // negatives.
        r.negativos = resumen_por_etiqueta(
            d, negativo, "tipo_negativo", {"NEGATIVO NUEVO", "NEGATIVO PERSISTENTE", "NEGATIVO SIN HISTORIAL"}, "tipo",
            {{"venta_actual", {"venta_neta_actual", true}},
             {"perdida_actual", {"perdida_margen_negativo_actual", true}},
             {"margen_actual_mediano", {"margen_pct_actual", false}},
             {"margen_anterior_mediano", {"margen_pct_anterior", false}},
             {"dias_actual_mediana", {"dias_actual", false}},
             {"proporcion_dias_negativos_mediana", {"proporcion_dias_negativos", false}},
             {"proporcion_lineas_negativas_mediana", {"proporcion_lineas_negativas", false}}});
        // Negative pairs are taken out because they are summarised above, which keeps a pair from
        // being counted in both tables. SIN ANTERIOR is not among the labels, so a row without
        // comparable support would not appear here.
        r.soporte = resumen_por_etiqueta(d, deterioro && !negativo, "bucket_soporte",
                                         {"1 DIA", "2 DIAS", "3-4 DIAS", "5+ DIAS"}, "soporte",
                                         {{"caida_mediana_pp", {"caida_margen_pp", false}},
                                          {"impacto_referencia", {"impacto_deterioro_referencia", true}},
                                          {"venta_actual", {"venta_neta_actual", true}},
                                          {"margen_actual_mediano", {"margen_pct_actual", false}}});
        // Limited to signals with a previous period. SIN COMPARACION can still occur among them,
        // for example when the quantity of one period is zero and no unit price exists.
        r.direccion = resumen_por_etiqueta(
            d, senal && tiene, "direccion_cambio",
            {"PRECIO BAJA + COSTO SUBE", "PRECIO BAJA", "COSTO SUBE", "SIN MOVIMIENTO ADVERSO", "SIN COMPARACION"},
            "direccion",
            {{"caida_margen_mediana", {"caida_margen_pp", false}},
             {"variacion_precio_mediana", {"variacion_precio_unitario_pct", false}},
             {"variacion_costo_mediana", {"variacion_costo_unitario_pct", false}},
             {"impacto_referencia", {"impacto_deterioro_referencia", true}},
             {"perdida_negativa", {"perdida_margen_negativo_actual", true}}});
        // Without signals `general` stays empty instead of holding nine zeros, and the report
        // relies on that to print its message.
        if (senal.contar() > 0) {
            const auto dias_act = d.columna("dias_actual");
            const auto soporte = d.reales("dias_soporte_comparativo");
            const auto prop_d = d.reales("proporcion_dias_negativos");
            const auto prop_l = d.reales("proporcion_lineas_negativas");
            // The position in this array ties each counter to its name in `claves` below. A new
            // counter needs the same index in both, and the two sizes and the final loop bound
            // have to grow with it.
            std::int64_t c[9] = {};
            for (std::size_t i = 0; i < d.filas(); ++i) {
                if (!senal[i]) continue;
                const Opt da =
                    dias_act.valido(i) ? core::plataforma::real_desde_valor(dias_act.valor(i)) : std::nullopt;
                const bool neg = negativo[i];
                // A negative margin takes precedence over a deterioration, so a signal is counted
                // as one or the other and c[1] + c[2] cannot exceed c[0].
                const bool det = deterioro[i] && !neg;
                ++c[0];
                c[1] += neg;
                c[2] += det;
                c[3] += da && *da <= 1;
                // An unknown number of days does not count as one day. c[4] is the negative part
                // of this counter, not a separate group.
                c[4] += neg && da && *da <= 1;
                c[5] += det && soporte.valido(i) && soporte[i] <= 1;
                // Only the two ends of the support scale are counted, up to 1 day and from 5 days;
                // deteriorations with support between them appear in neither, so c[5] and c[6]
                // need not add up to c[2].
                c[6] += det && soporte.valido(i) && soporte[i] >= 5;
                // A share of 1 means that the pair had a negative line on each of its current
                // days. That does not mean each line was negative, which is what c[8] tests.
                c[7] += neg && prop_d.valido(i) && prop_d[i] >= 1;
                c[8] += neg && prop_l.valido(i) && prop_l[i] >= 1;
            }
            const char* claves[9] = {"alertas",
                                     "negativos",
                                     "deterioros_positivos",
                                     "alertas_1_dia_actual",
                                     "negativos_1_dia",
                                     "deterioros_soporte_1_dia",
                                     "deterioros_soporte_5_mas",
                                     "negativos_todos_dias",
                                     "negativos_todas_lineas"};
            for (int k = 0; k < 9; ++k) r.general.emplace_back(claves[k], c[k]);
        }
        return r;
    });
}

std::shared_ptr<const ResultadoValidacionMargen> ejecutar_validacion_margen(std::int64_t empresa_id,
                                                                            std::optional<Fecha> fecha_corte) {
    // The context is a temporary that lives until the call below returns; the caller keeps the
    // result alive through the shared pointer alone.
    const ConfigProteger config = core::config_proteger::obtener_config_proteger(empresa_id);
    return ejecutar_validacion_margen(*cargar_contexto_proteger(empresa_id, fecha_corte), config);
}

void mostrar_resultados(const ResultadoValidacionMargen& r) {
    using core::plataforma::miles;
    using core::plataforma::miles_entero;
    using detalle::derecha;
    using detalle::izquierda;
    const std::string regla = detalle::regla(135);
    // Reads the cell as an optional because the columns shown this way are medians, which can be
    // missing.
    auto pct = [](const Tabla& t, const char* columna, std::size_t i) {
        return derecha(formato_pct(t.reales(columna).opcional(i)), 8);
    };
    // Reads the cell without a validity test, so it is meant for the summed columns; a median
    // passed here could be NA.
    auto monto = [](const Tabla& t, const char* columna, std::size_t i) {
        return derecha(core::plataforma::dinero(t.reales(columna)[i]), 13);
    };
    auto pares = [](const Tabla& t, std::size_t i) { return derecha(miles_entero(t.enteros("oportunidades")[i]), 4); };
    const PeriodosMargen& p = r.margen->periodos;
    std::string s = "\n" + regla + "\n ORBEL COMERCIAL - VIZAZIZO / VALIDACIÓN DE MARGEN\n" + regla + "\n\n";
    s += "Versión: " + r.version + "\n";
    s += "Periodo actual: " + core::plataforma::texto_iso(p.inicio_actual) + " a " +
         core::plataforma::texto_iso(p.fin_actual) + "\n";

    s += detalle::seccion(regla, " ESTABILIDAD GENERAL");
    if (r.general.empty()) s += "Sin alertas de margen.\n";
    for (const auto& [clave, n] : r.general) s += clave + ": " + miles_entero(n) + "\n";

    s += detalle::seccion(regla, " TIPOS DE MARGEN NEGATIVO");
    const Tabla& neg = r.negativos;
    // An empty summary has no columns. The loop below does no work in that case, which is what
    // keeps the column lookups from running.
    if (neg.filas() == 0) s += "Sin márgenes negativos.\n";
    for (std::size_t i = 0; i < neg.filas(); ++i)
        s += izquierda(neg.textos("tipo")[i], 24) + " " + pares(neg, i) + " pares   venta " +
             monto(neg, "venta_actual", i) + "   pérdida " + monto(neg, "perdida_actual", i) + "   margen actual " +
             pct(neg, "margen_actual_mediano", i) + "   margen anterior " + pct(neg, "margen_anterior_mediano", i) +
             "   días negativos " + pct(neg, "proporcion_dias_negativos_mediana", i) + "   líneas negativas " +
             pct(neg, "proporcion_lineas_negativas_mediana", i) + "\n";

    s += detalle::seccion(regla, " DETERIORO POSITIVO SEGÚN SOPORTE");
    const Tabla& sop = r.soporte;
    if (sop.filas() == 0) s += "Sin deterioros positivos.\n";
    for (std::size_t i = 0; i < sop.filas(); ++i)
        s += izquierda(sop.textos("soporte")[i], 10) + " " + pares(sop, i) + " pares   caída mediana " +
             pct(sop, "caida_mediana_pp", i) + "   impacto referencia " + monto(sop, "impacto_referencia", i) +
             "   venta " + monto(sop, "venta_actual", i) + "   margen actual " + pct(sop, "margen_actual_mediano", i) +
             "\n";

    s += detalle::seccion(regla, " DIRECCIÓN DEL CAMBIO");
    const Tabla& dir = r.direccion;
    if (dir.filas() == 0) s += "Sin comparación.\n";
    for (std::size_t i = 0; i < dir.filas(); ++i)
        s += izquierda(dir.textos("direccion")[i], 26) + " " + pares(dir, i) + " pares   caída mediana " +
             pct(dir, "caida_margen_mediana", i) + "   precio " + pct(dir, "variacion_precio_mediana", i) +
             "   costo " + pct(dir, "variacion_costo_mediana", i) + "   impacto referencia " +
             monto(dir, "impacto_referencia", i) + "   pérdida " + monto(dir, "perdida_negativa", i) + "\n";

    using core::motores::recuperar::detalle::texto_tabla;
    const Tabla& d = r.datos;
    const std::string& cli = *r.margen->columnas.cliente;
    const std::string& prod = *r.margen->columnas.producto;
    const Mascara negativo = d.booleanos("margen_negativo_actual").igual(true);
    // Narrower than the selection behind the support table, since senal_margen is required as
    // well; the two need not show the same number of pairs.
    const Mascara deterioro =
        d.booleanos("senal_margen").igual(true) && d.booleanos("deterioro_margen").igual(true) && !negativo;
    // Filtering gives a separate table, so sorting it leaves r.datos in its order. The sort has to
    // happen before the listing is cut at 25 rows, otherwise the largest amounts could be missing.
    auto top = [&](const Mascara& m, const char* clave) {
        Tabla t = d.filtrar(m);
        t.ordenar({core::plataforma::desc(clave)});
        return t;
    };
    s += detalle::seccion(regla, " TOP 25 MÁRGENES NEGATIVOS");
    s += negativo.contar() == 0
             ? "Sin márgenes negativos.\n"
             : texto_tabla(
                   top(negativo, "perdida_margen_negativo_actual"),
                   {cli, prod, "tipo_negativo", "venta_neta_actual", "margen_pct_anterior", "margen_pct_actual",
                    "perdida_margen_negativo_actual", "lineas_negativas_actual", "dias_negativos_actual",
                    "proporcion_lineas_negativas", "proporcion_dias_negativos", "direccion_cambio", "bucket_soporte"},
                   25);
    s += detalle::seccion(regla, " TOP 25 DETERIOROS CON MARGEN POSITIVO");
    s += deterioro.contar() == 0
             ? "Sin deterioros positivos.\n"
             : texto_tabla(
                   top(deterioro, "impacto_deterioro_referencia"),
                   {cli, prod, "clasificacion_margen", "margen_pct_anterior", "margen_pct_actual", "caida_margen_pp",
                    "variacion_precio_unitario_pct", "variacion_costo_unitario_pct", "direccion_cambio",
                    "dias_soporte_comparativo", "bucket_soporte", "impacto_deterioro_referencia"},
                   25);
    s += "\nNOTA:\nLos buckets de soporte son diagnósticos; todavía no son reglas de confianza.\n"
         "La dirección precio/costo describe el cambio observado y no prueba causalidad.\n\n";
    // The report is written in one piece at the end, so an exception while building it leaves no
    // half-printed text.
    detalle::escribir(s);
}

// ---------------------------------------------------------------- signal

ContribucionesMargen calcular_contribuciones(Opt precio_actual, Opt precio_anterior, Opt costo_actual,
                                             Opt costo_anterior, Opt margen_actual, Opt margen_anterior) {
    // Splits the change of the margin into a price part and a cost part. The driver is set first
    // so that each early return yields a complete answer: SIN COMPARACION with the effects left
    // unset, which later become NA in the table.
    ContribucionesMargen c;
    c.driver_principal = "SIN COMPARACION";
    if (!precio_actual || !precio_anterior || !costo_actual || !costo_anterior || !margen_actual || !margen_anterior)
        return c;
    // The margin is taken over the price, so it has no meaning for a price of zero or less. Costs
    // are not restricted: a cost of zero is accepted here.
    if (*precio_actual <= 0 || *precio_anterior <= 0) return c;
    // The margin that today's price would give with the previous cost. With prices 100 then 90 and
    // costs 75 then 80 it is 1 - 75 / 90 = 0.167, between the previous margin 0.25 and the current
    // 0.111.
    const double contrafactual = 1 - *costo_anterior / *precio_actual;
    // Price moves first and cost second, so the two effects add up exactly to the change of the
    // margin when the margins match the unit values. In the example, -0.083 for price and -0.056
    // for cost make -0.139, which is 0.111 - 0.25. Swapping the order would give a different
    // split.
    const double efecto_precio = contrafactual - *margen_anterior;
    const double efecto_costo = *margen_actual - contrafactual;
    // The sign is turned so that a deterioration is positive, and an improvement counts as 0. If
    // price rises from 100 to 110 while cost goes from 75 to 90, the price effect is +0.068 and
    // gives 0, the cost effect is -0.136 and gives 0.136, and the driver is COSTO.
    const double dp = std::max(-efecto_precio, 0.0);
    const double dc = std::max(-efecto_costo, 0.0);
    c.efecto_precio_pp = efecto_precio;
    c.efecto_costo_pp = efecto_costo;
    c.deterioro_precio_pp = dp;
    c.deterioro_costo_pp = dc;
    // Two zeros have to be caught first, since they are also equal and would pass as MIXTO. The
    // comparison after it allows a tiny gap, absolute plus relative to the cost part: 0.05 and
    // 0.05000001 are MIXTO, while 0.083 and 0.056 give PRECIO.
    if (dp <= 0 && dc <= 0) c.driver_principal = "SIN DETERIORO IDENTIFICABLE";
    else if (std::fabs(dp - dc) <= 1e-09 + 1e-06 * std::fabs(dc)) c.driver_principal = "MIXTO";
    else if (dp > dc) c.driver_principal = "PRECIO";
    else c.driver_principal = "COSTO";
    return c;
}

// A negative margin is observed in the current window itself and needs no comparison, so its
// confidence does not depend on the support. For a deterioration, missing support or up to 1 day
// is BAJA, 2 to 4 days MEDIA and 5 or more ALTA.
std::string calcular_confianza_margen(bool negativo, Opt soporte) {
    if (negativo) return "ALTA";
    if (!soporte || *soporte <= 1) return "BAJA";
    if (*soporte < 5) return "MEDIA";
    return "ALTA";
}

// The subtype decides first and the driver only refines the text. The labels are compared as plain
// strings, so renaming one where it is produced would silently send the signal to a more general
// recommendation.
std::string construir_accion_margen(const std::string& subtipo, const std::string& driver) {
    if (subtipo == "NEGATIVO NUEVO") {
        // rfind with position 0 tests for a prefix, so a longer label that begins with PRECIO
        // would match too; the tests for deteriorations further down require the exact label.
        if (driver.rfind("PRECIO", 0) == 0)
            return "Revisar de inmediato el precio aplicado; el margen pasó de positivo a negativo.";
        if (driver.rfind("COSTO", 0) == 0)
            return "Revisar de inmediato el costo y su traslado al precio; el margen pasó a negativo.";
        return "Revisar precio y costo antes de repetir la operación: el margen pasó a negativo.";
    }
    // For this subtype and the next the driver is ignored.
    if (subtipo == "NEGATIVO PERSISTENTE")
        return "Corregir la rentabilidad estructural de esta relación Cliente+Producto; continúa vendiéndose con "
               "margen negativo.";
    if (subtipo == "NEGATIVO SIN HISTORIAL")
        return "Validar costo y condición comercial antes de repetir la venta; existe pérdida observada pero no hay "
               "periodo anterior comparable.";
    // From here on the signal is not one of the three negative subtypes, whatever its
    // classification is called.
    if (driver == "PRECIO")
        return "Revisar la reducción de precio o descuento: es el principal componente del deterioro.";
    if (driver == "COSTO") return "Revisar el incremento de costo y su traslado al precio de venta.";
    if (driver == "MIXTO")
        return "Revisar conjuntamente precio y costo; ambos contribuyeron de forma similar al deterioro.";
    // Receives the drivers SIN COMPARACION and SIN DETERIORO IDENTIFICABLE, for which neither
    // price nor cost can be named.
    return "Revisar la composición económica de la venta; el margen cayó frente al periodo anterior.";
}

std::string construir_explicacion_margen(const std::string& subtipo, Opt actual, Opt anterior, Opt caida) {
    // A missing margin is printed as nan% instead of failing, so an explanation can be built for
    // each signal.
    auto pct = [](Opt v) { return core::plataforma::porcentaje_de_fraccion(v, 1, "nan%"); };
    if (subtipo == "NEGATIVO NUEVO")
        return "El margen actual es " + pct(actual) + "; en el periodo anterior era " + pct(anterior) + ".";
    if (subtipo == "NEGATIVO PERSISTENTE")
        return "El margen continúa negativo en " + pct(actual) + "; también era negativo en el periodo anterior.";
    if (subtipo == "NEGATIVO SIN HISTORIAL")
        return "El margen actual es " + pct(actual) + " y no existe periodo anterior comparable.";
    // The default for any other subtype, an empty one included, so it must only be reached by
    // deteriorations.
    return "El margen bajó " + pct(caida) + " puntos porcentuales: de " + pct(anterior) + " a " + pct(actual) + ".";
}

// Keeps the rows marked as signals and completes them with effects, driver, confidence, impact and
// texts. The columns of the validation data remain, because the summaries and the report read
// several of them from this table.
Tabla construir_senales_margen(const Tabla& datos) {
    if (datos.filas() == 0) return Tabla();
    // The columns below are read from the filtered table, so index i means the same row in the
    // inputs and in the new vectors. Reading them from `datos` would misalign them.
    Tabla t = datos.filtrar(datos.booleanos("senal_margen").igual(true));
    const std::size_t n = t.filas();
    if (n == 0) return Tabla();
    const auto pa = t.reales("precio_unitario_actual_calc");
    const auto pp = t.reales("precio_unitario_anterior_calc");
    const auto ca = t.reales("costo_unitario_actual_calc");
    const auto cp = t.reales("costo_unitario_anterior_calc");
    const auto ma = t.reales("margen_pct_actual");
    const auto mp = t.reales("margen_pct_anterior");
    const auto caida = t.reales("caida_margen_pp");
    const auto soporte = t.reales("dias_soporte_comparativo");
    const auto negativo = t.booleanos("margen_negativo_actual");
    const auto tipo = t.textos("tipo_negativo");
    const auto clase = t.textos("clasificacion_margen");
    const auto perdida = t.reales("perdida_margen_negativo_actual");
    const auto impacto_ref = t.reales("impacto_deterioro_referencia");
    std::vector<double> ep(n), ec(n), dp(n), dc(n), impacto(n);
    std::vector<std::string> driver(n), senal(n), subtipo(n), confianza(n), tipo_impacto(n), accion(n), expl(n);
    std::vector<bool> observada(n);
    for (std::size_t i = 0; i < n; ++i) {
        // A signal without a previous period still passes through here: its missing values lead to
        // SIN COMPARACION and NA effects, and the row is kept.
        const ContribucionesMargen c = calcular_contribuciones(pa.opcional(i), pp.opcional(i), ca.opcional(i),
                                                               cp.opcional(i), ma.opcional(i), mp.opcional(i));
        ep[i] = a_real(c.efecto_precio_pp);
        ec[i] = a_real(c.efecto_costo_pp);
        dp[i] = a_real(c.deterioro_precio_pp);
        dc[i] = a_real(c.deterioro_costo_pp);
        driver[i] = c.driver_principal;
        const bool neg = negativo[i];
        senal[i] = neg ? "MARGEN NEGATIVO" : "MARGEN DETERIORADO";
        // The subtype comes from a different column for each kind of signal, and an invalid cell
        // becomes an empty text. It must be set before the action and the explanation, which both
        // choose their wording by it.
        subtipo[i] = neg ? (tipo.valido(i) ? tipo[i] : "") : (clase.valido(i) ? clase[i] : "");
        confianza[i] = calcular_confianza_margen(neg, soporte.opcional(i));
        tipo_impacto[i] = neg ? "PERDIDA OBSERVADA" : "IMPACTO ECONOMICO DE REFERENCIA";
        // One column holds two different measures: the observed loss for a negative margin and a
        // reference amount for a deterioration. They should not be added together, which is why
        // tipo_impacto and the flag below travel with each row.
        impacto[i] = a_real(neg ? perdida.opcional(i) : impacto_ref.opcional(i));
        observada[i] = neg;
        accion[i] = construir_accion_margen(subtipo[i], driver[i]);
        expl[i] = construir_explicacion_margen(subtipo[i], ma.opcional(i), mp.opcional(i), caida.opcional(i));
    }
    t.agregar_columna("efecto_precio_pp", detalle::reales(std::move(ep)));
    t.agregar_columna("efecto_costo_pp", detalle::reales(std::move(ec)));
    t.agregar_columna("deterioro_precio_pp", detalle::reales(std::move(dp)));
    t.agregar_columna("deterioro_costo_pp", detalle::reales(std::move(dc)));
    t.agregar_columna("driver_principal", Columna(std::move(driver)));
    t.agregar_columna("motor", Columna(std::vector<std::string>(n, "VIZAZIZO")));
    t.agregar_columna("senal", Columna(std::move(senal)));
    t.agregar_columna("subtipo_margen", Columna(std::move(subtipo)));
    t.agregar_columna("confianza", Columna(std::move(confianza)));
    t.agregar_columna("tipo_impacto", Columna(std::move(tipo_impacto)));
    t.agregar_columna("impacto_economico", detalle::reales(std::move(impacto)));
    t.agregar_columna("impacto_es_perdida_observada", Columna(observada));
    t.agregar_columna("accion_recomendada", Columna(std::move(accion)));
    t.agregar_columna("explicacion", Columna(std::move(expl)));
    // Observed losses come first, since true sorts before false in descending order, and each
    // group then runs from the largest impact down. A loss of 40 thus stands before a reference
    // impact of 900. The report takes its first 30 rows in this order.
    t.ordenar({core::plataforma::desc("impacto_es_perdida_observada"), core::plataforma::desc("impacto_economico")});
    return t;
}

// Needs the columns added by construir_senales_margen. Because `senal` is one of the grouping
// keys, no row of the summary adds observed losses to reference impacts.
Tabla construir_resumen_senal_margen(const Tabla& senales) {
    if (senales.filas() == 0) return Tabla();
    namespace p = core::plataforma;
    return senales.agrupar({"senal", "subtipo_margen", "confianza"}, true)
        .agregar({p::tamano().como("oportunidades"), p::suma("venta_neta_actual").como("venta_actual"),
                  p::mediana("margen_pct_actual").como("margen_actual_mediano"),
                  p::mediana("margen_pct_anterior").como("margen_anterior_mediano"),
                  p::mediana("caida_margen_pp").como("caida_mediana_pp"),
                  p::suma("impacto_economico").como("impacto_economico"),
                  p::mediana("dias_soporte_comparativo").como("soporte_dias_mediano")});
}

Tabla construir_resumen_driver(const Tabla& senales) {
    if (senales.filas() == 0) return Tabla();
    // Drivers are summarised for deteriorations only; with the negative margins left in,
    // impacto_economico would mix losses with reference amounts. The result may be empty even when
    // there are signals, hence the second check.
    const Tabla d = senales.filtrar(senales.booleanos("margen_negativo_actual").igual(false));
    if (d.filas() == 0) return Tabla();
    namespace p = core::plataforma;
    Tabla t = d.agrupar({"driver_principal"}, true)
                  .agregar({p::tamano().como("oportunidades"), p::suma("impacto_economico").como("impacto_economico"),
                            p::mediana("deterioro_precio_pp").como("deterioro_precio_mediano"),
                            p::mediana("deterioro_costo_pp").como("deterioro_costo_mediano")});
    // The most frequent driver comes first, regardless of its economic impact.
    t.ordenar({p::desc("oportunidades")});
    return t;
}

std::shared_ptr<const ResultadoMargenSenal> ejecutar_proteger_margen_senal(const ContextoAnalisis& ctx,
                                                                           const ConfigProteger& config) {
    // Stored under its own key, apart from the validation it builds on, so asking for the
    // validation first and the signal later does not repeat the validation.
    return ctx.memo<ResultadoMargenSenal>(detalle::clave_margen("proteger.margen_senal", config), [&] {
        ResultadoMargenSenal r;
        r.empresa_id = ctx.empresa_id();
        r.version = VERSION_MODULO_MARGEN_SENAL;
        r.validacion = ejecutar_validacion_margen(ctx, config);
        // The order is fixed: both summaries read columns that exist only after this call, such as
        // impacto_economico and driver_principal.
        r.senales = construir_senales_margen(r.validacion->datos);
        r.resumen = construir_resumen_senal_margen(r.senales);
        r.drivers = construir_resumen_driver(r.senales);
        return r;
    });
}

std::shared_ptr<const ResultadoMargenSenal> ejecutar_proteger_margen_senal(std::int64_t empresa_id,
                                                                           std::optional<Fecha> fecha_corte) {
    // The configuration is read for the same company as the context, since the step itself does
    // not check that the two belong together.
    const ConfigProteger config = core::config_proteger::obtener_config_proteger(empresa_id);
    return ejecutar_proteger_margen_senal(*cargar_contexto_proteger(empresa_id, fecha_corte), config);
}

// ---------------------------------------------------------------- console report

void mostrar_resultados(const ResultadoMargenSenal& r) {
    using core::plataforma::miles_entero;
    const std::string regla = detalle::regla(135);
    const Tabla& sen = r.senales;
    // The column names are reached through the chain of results kept by the earlier steps, so
    // `validacion` and its `margen` must both be set.
    const ColumnasInternas& columnas = r.validacion->margen->columnas;
    std::string s = "\n" + regla + "\n ORBEL COMERCIAL - VIZAZIZO / SEÑAL DE MARGEN\n" + regla + "\n\n";
    s += std::string("Versión: ") + VERSION_MODULO_MARGEN_SENAL + "\n";
    s += "Fecha de corte: " + core::plataforma::texto_iso(r.validacion->margen->periodos.fecha_corte) + "\n\n";
    s += "Margen negativo = pérdida económica observada.\n"
         "Margen deteriorado = impacto económico de referencia contra el periodo anterior.\n"
         "Confianza = calidad de evidencia, no probabilidad.\n";
    s += detalle::seccion(regla, " RESUMEN GENERAL");
    s += "Señales de margen: " + miles_entero(static_cast<std::int64_t>(sen.filas())) + "\n";
    // An empty signal table has no columns, so the flag and the impact may only be read inside
    // this check.
    if (sen.filas() > 0) {
        // Splits the signals by the flag so that the two totals are printed apart; together the
        // two counts equal the number of signals.
        const Mascara neg = sen.booleanos("impacto_es_perdida_observada").igual(true);
        s += "Margen negativo: " + miles_entero(static_cast<std::int64_t>(neg.contar())) + "   pérdida observada " +
             detalle::dinero_informe(detalle::suma_columna(sen, "impacto_economico", neg)) + "\n";
        s += "Margen deteriorado: " + miles_entero(static_cast<std::int64_t>((!neg).contar())) +
             "   impacto de referencia " +
             detalle::dinero_informe(detalle::suma_columna(sen, "impacto_economico", !neg)) + "\n";
    }
    using core::motores::recuperar::detalle::texto_tabla;
    s += detalle::seccion(regla, " SEÑAL, SUBTIPO Y CONFIANZA");
    // The row count is passed as the limit, so the summary is printed in full, unlike the list of
    // signals below.
    s += r.resumen.filas() == 0 ? "Sin señales.\n" : texto_tabla(r.resumen, r.resumen.nombres(), r.resumen.filas());
    s += detalle::seccion(regla, " DRIVER DEL DETERIORO");
    s += r.drivers.filas() == 0 ? "Sin deterioros comparables.\n"
                                : texto_tabla(r.drivers, r.drivers.nombres(), r.drivers.filas());
    if (sen.filas() > 0) {
        s += detalle::seccion(regla, " TOP 30 SEÑALES DE MARGEN");
        // No sorting happens here: the list is cut at 30 rows and relies on the order left by
        // construir_senales_margen. With 30 or more negative margins, no deterioration appears in
        // it.
        s += texto_tabla(sen,
                         {*columnas.cliente, *columnas.producto, "senal", "subtipo_margen", "confianza",
                          "margen_pct_anterior", "margen_pct_actual", "caida_margen_pp", "driver_principal",
                          "dias_soporte_comparativo", "impacto_economico"},
                         30);
    }
    s += "\n";
    detalle::escribir(s);
}

}  // namespace core::motores::proteger

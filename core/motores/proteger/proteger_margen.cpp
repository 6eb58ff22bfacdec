// VIZAZIZO margin diagnostic: the two windows, the per-pair aggregates, the
// comparison with its classes and impacts, the summary and the statistics.
#include "core/motores/proteger/proteger_margen.hpp"

#include <array>

#include "core/motores/proteger/proteger_detalle.hpp"
#include "core/plataforma/errores.hpp"
#include "core/plataforma/formato.hpp"

namespace core::motores::proteger {

using core::plataforma::ErrorValor;
using core::plataforma::Mascara;

namespace {

// Turns the prepared movements into a margin diagnosis for each client and product sold in the
// current window. Two adjacent windows are cut from the base, each is aggregated per pair, the
// previous one is joined onto the current one, and every joined row gets its drop, class and
// impacts. The summary and the statistics then read only that comparison table. The steps share
// data through column names ending in "actual" or "anterior", so a renamed column must change
// wherever it is read. These labels must equal those returned by clasificar_margen, because the
// summary selects its rows by them.
constexpr std::array<const char*, 4> CLASES_MARGEN{"MARGEN NEGATIVO", "DETERIORO CRITICO", "DETERIORO ALTO",
                                                   "MARGEN DETERIORADO"};

std::optional<double> mediana_de(const Tabla& t, const char* columna, const Mascara& m) {
    return detalle::mediana_columna(t, columna, m);
}

}  // namespace

namespace detalle {
// The key carries the step name and the five settings the margin calculation reads here. A new
// setting that changes the result must be added, or two configurations would share one stored
// result.
std::string clave_margen(const char* paso, const ConfigProteger& c) {
    using core::plataforma::texto_real;
    // The separators keep neighbouring numbers apart: without them 30 and 15 days would give the
    // same text as 301 and 5.
    return std::string(paso) + "|" + std::to_string(c.dias_margen_actual) + "|" +
           std::to_string(c.dias_margen_anterior) + "|" + texto_real(c.caida_margen_revision) + "|" +
           texto_real(c.caida_margen_alta) + "|" + texto_real(c.caida_margen_critica);
}
}  // namespace detalle

// The two column checks come first because later steps dereference the client and product names
// without testing them again.
PeriodosMargen preparar_periodos_margen(const BasePreparada& base, const ConfigProteger& config) {
    const ColumnasInternas& c = base.columnas;
    if (!c.cliente) throw ErrorValor("VIZAZIZO MARGEN necesita cliente_id_orbel.");
    if (!c.producto) throw ErrorValor("VIZAZIZO MARGEN necesita producto_id_orbel.");
    PeriodosMargen p;
    p.fecha_corte = base.fecha_corte;
    p.fin_actual = p.fecha_corte;
    // Both ends of a window are included, hence the minus one. With 30 days each and a cut on day
    // 100, the current window is days 71 to 100 and the previous one days 41 to 70.
    p.inicio_actual = p.fecha_corte - static_cast<std::int32_t>(config.dias_margen_actual - 1);
    p.fin_anterior = p.inicio_actual - 1;
    p.inicio_anterior = p.fin_anterior - static_cast<std::int32_t>(config.dias_margen_anterior - 1);
    // The margin rows of both windows, read from the movements so that the
    // whole history is not copied for two windows.
    const Tabla& mov = base.movimientos;
    const auto fecha = mov.fechas(c.fecha);
    const auto valido = mov.booleanos("margen_valido");
    // Only the presence of the ids matters here; a row lacking either one cannot belong to a pair
    // and is left out of both windows.
    const auto& cliente = mov.columna(*c.cliente).validez();
    const auto& producto = mov.columna(*c.producto).validez();
    Mascara actual(mov.filas()), anterior(mov.filas());
    for (std::size_t i = 0; i < mov.filas(); ++i) {
        if (!(valido.valido(i) && valido[i]) || !fecha.valido(i) || !cliente[i] || !producto[i]) continue;
        const Fecha d = fecha[i];
        // The previous window ends the day before this one starts, so a row enters at most one
        // mask. Rows after the cut, or older than both windows, enter neither.
        actual.fijar(i, p.inicio_actual <= d && d <= p.fecha_corte);
        anterior.fijar(i, p.inicio_anterior <= d && d <= p.fin_anterior);
    }
    p.actual = mov.filtrar(actual);
    p.anterior = mov.filtrar(anterior);
    // Only the current window is mandatory. An empty previous one is accepted and leaves every
    // pair without history.
    if (p.actual.filas() == 0) throw ErrorValor("No existen ventas con margen válido en el periodo actual.");
    return p;
}

// The margin percentage comes from the summed money, not from averaging line margins. Sales of 100
// at 10% and 900 at 30% give 280 / 1000 = 28%, where a plain average would say 20%.
Tabla agregar_periodo(const Tabla& datos, const ColumnasInternas& columnas, const std::string& prefijo) {
    namespace p = core::plataforma;
    const std::string& cli = *columnas.cliente;
    const std::string& prod = *columnas.producto;
    Tabla t;
    // An empty period still needs the key columns and all the measures, since the join and the
    // reads after it look them up by name.
    if (datos.filas() == 0) {
        t.agregar_columna(cli, Columna(std::vector<std::int64_t>{}));
        t.agregar_columna(prod, Columna(std::vector<std::int64_t>{}));
        for (const char* m :
             {"lineas_", "dias_", "cantidad_", "venta_neta_", "costo_total_", "margen_importe_", "margen_pct_"})
            t.agregar_columna(m + prefijo, Columna(std::vector<double>{}));
        return t;
    }
    t = datos.agrupar({cli, prod}, true)
            .agregar(
                {p::tamano().como("lineas_" + prefijo), p::contar_distintos(columnas.fecha).como("dias_" + prefijo),
                 p::suma("_cantidad").como("cantidad_" + prefijo), p::suma("_venta_neta").como("venta_neta_" + prefijo),
                 p::suma("_costo_total").como("costo_total_" + prefijo)});
    const auto venta = t.reales("venta_neta_" + prefijo);
    const auto costo = t.reales("costo_total_" + prefijo);
    std::vector<double> importe(t.filas(), detalle::NA), pct(t.filas(), detalle::NA);
    for (std::size_t i = 0; i < t.filas(); ++i) {
        // A missing sale or cost total leaves both the amount and the percentage missing, so an
        // unknown cost is not taken as zero.
        if (!venta.valido(i) || !costo.valido(i)) continue;
        importe[i] = venta[i] - costo[i];
        // Without a positive sale there is no percentage, but the amount stays: a sale of 0 with a
        // cost of 20 gives -20 and is still classed as a negative margin.
        if (venta[i] > 0) pct[i] = importe[i] / venta[i];
    }
    t.agregar_columna("margen_importe_" + prefijo, detalle::reales(std::move(importe)));
    t.agregar_columna("margen_pct_" + prefijo, detalle::reales(std::move(pct)));
    return t;
}

// The first match wins, so a negative margin hides any drop, and the thresholds are tried from the
// most severe down. With thresholds of 0.05, 0.10 and 0.15, a drop of 0.12 misses the critical one
// and returns "DETERIORO ALTO".
std::string clasificar_margen(bool negativo, bool anterior, std::optional<double> caida, const ConfigProteger& c) {
    if (negativo) return "MARGEN NEGATIVO";
    if (anterior && caida) {
        if (!detalle::bajo_umbral(*caida, c.caida_margen_critica)) return "DETERIORO CRITICO";
        if (!detalle::bajo_umbral(*caida, c.caida_margen_alta)) return "DETERIORO ALTO";
        if (!detalle::bajo_umbral(*caida, c.caida_margen_revision)) return "MARGEN DETERIORADO";
    }
    return "SIN SEÑAL";
}

// The left join keeps exactly the pairs of the current window; a pair sold only in the previous
// one gets no row.
Tabla construir_comparativo_margen(const PeriodosMargen& periodos, const ColumnasInternas& columnas,
                                   const ConfigProteger& config) {
    core::plataforma::OpcionesUnion opciones;
    Tabla t = core::plataforma::unir(
        agregar_periodo(periodos.actual, columnas, "actual"), agregar_periodo(periodos.anterior, columnas, "anterior"),
        {*columnas.cliente, *columnas.producto}, core::plataforma::Union::izquierda, opciones);
    // Pairs without a match, or an empty previous period, can leave these counts as reals, so they
    // are brought back to integers.
    for (const char* c : {"lineas_anterior", "dias_anterior"})
        if (t.tipo(c) != core::plataforma::TipoColumna::entero) t.convertir(c, core::plataforma::TipoColumna::entero);
    const std::size_t n = t.filas();
    const auto venta_act = t.reales("venta_neta_actual");
    const auto importe_act = t.reales("margen_importe_actual");
    const auto pct_act = t.reales("margen_pct_actual");
    const auto venta_ant = t.reales("venta_neta_anterior");
    const auto pct_ant = t.reales("margen_pct_anterior");
    std::vector<bool> tiene(n), negativo(n), deterioro(n), senal(n);
    std::vector<double> caida(n, detalle::NA), impacto(n, 0.0), perdida(n, 0.0), variacion(n, detalle::NA);
    std::vector<std::string> clase(n);
    for (std::size_t i = 0; i < n; ++i) {
        // History requires a positive previous sale, not merely previous rows. A pair whose sales
        // and returns cancelled out counts as having none, which also protects the division by the
        // previous sale below.
        tiene[i] = venta_ant.valido(i) && venta_ant[i] > 0 && pct_ant.valido(i);
        std::optional<double> c;
        // A positive value is a loss of margin: from 0.30 to 0.22 gives 0.08. An improvement gives
        // a negative value.
        if (tiene[i] && pct_act.valido(i)) c = pct_ant[i] - pct_act[i];
        if (c) caida[i] = *c;
        negativo[i] = importe_act.valido(i) && importe_act[i] < 0;
        // This flag does not depend on the class. A pair going from 0.10 to -0.05 is both negative
        // and deteriorated, so the two counts in the statistics can overlap.
        deterioro[i] = tiene[i] && c && !detalle::bajo_umbral(*c, config.caida_margen_revision);
        clase[i] = clasificar_margen(negativo[i], tiene[i], c, config);
        senal[i] = clase[i] != "SIN SEÑAL";
        // The impact is the margin lost on today's sale: a drop of 0.08 on 1000 gives 80. Any
        // positive drop gets one, even below the thresholds, so totals must be filtered by the
        // signal.
        if (tiene[i] && c && *c > 0 && venta_act.valido(i)) impacto[i] = *c * venta_act[i];
        // The loss is stored as a positive amount. It can overlap the impact: a fall from 0.10 to
        // -0.05 on a sale of 1000 has an impact of 150 and a loss of 50, so the two must not be
        // added.
        if (negativo[i]) perdida[i] = -importe_act[i];
        if (tiene[i] && venta_act.valido(i)) variacion[i] = venta_act[i] / venta_ant[i] - 1;
    }
    t.agregar_columna("tiene_periodo_anterior", Columna(tiene));
    t.agregar_columna("caida_margen_pp", detalle::reales(std::move(caida)));
    t.agregar_columna("margen_negativo_actual", Columna(negativo));
    t.agregar_columna("deterioro_margen", Columna(deterioro));
    t.agregar_columna("clasificacion_margen", Columna(std::move(clase)));
    t.agregar_columna("senal_margen", Columna(senal));
    t.agregar_columna("impacto_deterioro_referencia", Columna(std::move(impacto)));
    t.agregar_columna("perdida_margen_negativo_actual", Columna(std::move(perdida)));
    t.agregar_columna("variacion_venta_pct", detalle::reales(std::move(variacion)));
    return t;
}

// Money is summed and margins, drops, lines and days are given as medians, so one extreme pair
// does not dominate a class.
Tabla construir_resumen_margen(const Tabla& comparativo) {
    const auto senal = comparativo.booleanos("senal_margen");
    const auto clase = comparativo.textos("clasificacion_margen");
    std::vector<std::string> etiqueta;
    std::vector<std::int64_t> oportunidades;
    std::vector<double> venta, m_act, m_ant, caida, impacto, perdida, lineas, dias;
    for (const char* c : CLASES_MARGEN) {
        const Mascara m = senal.igual(true) && clase.igual(std::string(c));
        // A class without pairs gets no row, which keeps the vectors the same length and the array
        // order intact.
        if (m.contar() == 0) continue;
        etiqueta.emplace_back(c);
        oportunidades.push_back(static_cast<std::int64_t>(m.contar()));
        venta.push_back(detalle::suma_columna(comparativo, "venta_neta_actual", m));
        m_act.push_back(mediana_de(comparativo, "margen_pct_actual", m).value_or(detalle::NA));
        // The median is missing when no pair of the class has a previous margin, as can happen
        // with negative margins that lack history.
        m_ant.push_back(mediana_de(comparativo, "margen_pct_anterior", m).value_or(detalle::NA));
        caida.push_back(mediana_de(comparativo, "caida_margen_pp", m).value_or(detalle::NA));
        impacto.push_back(detalle::suma_columna(comparativo, "impacto_deterioro_referencia", m));
        perdida.push_back(detalle::suma_columna(comparativo, "perdida_margen_negativo_actual", m));
        lineas.push_back(mediana_de(comparativo, "lineas_actual", m).value_or(detalle::NA));
        dias.push_back(mediana_de(comparativo, "dias_actual", m).value_or(detalle::NA));
    }
    // Without signals the table has no columns at all, so a reader must check for that before
    // asking for one.
    if (etiqueta.empty()) return Tabla();
    Tabla t;
    t.agregar_columna("clasificacion", Columna(std::move(etiqueta)));
    t.agregar_columna("oportunidades", Columna(std::move(oportunidades)));
    t.agregar_columna("venta_actual", Columna(std::move(venta)));
    t.agregar_columna("margen_actual_mediano", detalle::reales(std::move(m_act)));
    t.agregar_columna("margen_anterior_mediano", detalle::reales(std::move(m_ant)));
    t.agregar_columna("caida_mediana_pp", detalle::reales(std::move(caida)));
    t.agregar_columna("impacto_deterioro_referencia", Columna(std::move(impacto)));
    t.agregar_columna("perdida_margen_negativo", Columna(std::move(perdida)));
    t.agregar_columna("lineas_actual_mediana", detalle::reales(std::move(lineas)));
    t.agregar_columna("dias_actual_mediana", detalle::reales(std::move(dias)));
    return t;
}

EstadisticasMargen calcular_estadisticas_margen(const Tabla& comparativo) {
    EstadisticasMargen e;
    const std::size_t n = comparativo.filas();
    const Mascara todas(n, true);
    const Mascara con_ant = comparativo.booleanos("tiene_periodo_anterior").igual(true);
    const Mascara senal = comparativo.booleanos("senal_margen").igual(true);
    e.pares_actuales = static_cast<std::int64_t>(n);
    e.con_periodo_anterior = static_cast<std::int64_t>(con_ant.contar());
    // Obtained by subtraction, so it also includes pairs with previous rows but no positive
    // previous sale.
    e.sin_periodo_anterior = e.pares_actuales - e.con_periodo_anterior;
    e.alertas = static_cast<std::int64_t>(senal.contar());
    e.margen_negativo = static_cast<std::int64_t>(comparativo.booleanos("margen_negativo_actual").igual(true).contar());
    e.deterioro = static_cast<std::int64_t>(comparativo.booleanos("deterioro_margen").igual(true).contar());
    e.margen_actual_mediana = mediana_de(comparativo, "margen_pct_actual", todas);
    // The previous margin is taken only over pairs with history, while the current one covers all
    // pairs; the two medians may describe different sets.
    e.margen_anterior_mediana = mediana_de(comparativo, "margen_pct_anterior", con_ant);
    // Improvements enter as negative drops, so the quantiles describe every comparable pair and
    // the median can be below zero.
    std::vector<double> caidas;
    const auto caida = comparativo.reales("caida_margen_pp");
    for (std::size_t i = 0; i < n; ++i)
        if (con_ant[i] && caida.valido(i)) caidas.push_back(caida[i]);
    e.caida_pp_p25 = detalle::cuantil(caidas, 0.25);
    e.caida_pp_mediana = detalle::cuantil(caidas, 0.5);
    e.caida_pp_p75 = detalle::cuantil(caidas, 0.75);
    e.venta_actual_total = detalle::suma_columna(comparativo, "venta_neta_actual", todas);
    e.venta_actual_alertas = detalle::suma_columna(comparativo, "venta_neta_actual", senal);
    // Restricted to the signalled pairs: small drops under the review threshold have an impact in
    // their row but do not count here.
    e.impacto_deterioro_referencia = detalle::suma_columna(comparativo, "impacto_deterioro_referencia", senal);
    e.perdida_margen_negativo = detalle::suma_columna(comparativo, "perdida_margen_negativo_actual", senal);
    // These three medians fall back to 0, so a zero can mean that there was nothing to measure,
    // unlike the optional medians above.
    e.lineas_actual_alerta_mediana = mediana_de(comparativo, "lineas_actual", senal).value_or(0.0);
    e.dias_actual_alerta_mediana = mediana_de(comparativo, "dias_actual", senal).value_or(0.0);
    e.lineas_anterior_alerta_mediana = mediana_de(comparativo, "lineas_anterior", senal).value_or(0.0);
    return e;
}

// The base is requested with the context alone and does not depend on the margin settings; those
// enter through the key and the steps below. The order matters, since the comparison needs the
// windows and both closing steps need the comparison.
std::shared_ptr<const ResultadoMargen> ejecutar_proteger_margen(const ContextoAnalisis& ctx,
                                                                const ConfigProteger& config) {
    return ctx.memo<ResultadoMargen>(detalle::clave_margen("proteger.margen", config), [&] {
        const auto base = ejecutar_proteger(ctx);
        ResultadoMargen r;
        r.empresa_id = ctx.empresa_id();
        r.version = VERSION_MODULO_MARGEN;
        r.config = config;
        r.columnas = base->columnas;
        r.periodos = preparar_periodos_margen(*base, config);
        r.comparativo = construir_comparativo_margen(r.periodos, r.columnas, config);
        r.resumen = construir_resumen_margen(r.comparativo);
        r.estadisticas = calcular_estadisticas_margen(r.comparativo);
        return r;
    });
}

// Loads the configuration and the context of the company, then delegates to the overload above.
// The temporary context lasts until that call has returned.
std::shared_ptr<const ResultadoMargen> ejecutar_proteger_margen(std::int64_t empresa_id,
                                                                std::optional<Fecha> fecha_corte) {
    const ConfigProteger config = core::config_proteger::obtener_config_proteger(empresa_id);
    return ejecutar_proteger_margen(*cargar_contexto_proteger(empresa_id, fecha_corte), config);
}

}  // namespace core::motores::proteger

/*
 * Runs the CRECER backtest once per cut date over a stepped range and merges the per-cut tables
 * into global figures. The runner takes the latest VENTA date as the limit of the data, builds the
 * calendar, keeps the cuts whose full horizon fits before that limit, and audits customer segments
 * before it computes a cut. The audit and its gate must come first, because a segment taken from
 * today's master could carry future knowledge into a past cut. Each cut then adds its candidates
 * and one summary row, or an error row while the loop goes on. Global rates are computed from the
 * pooled counts, and the console printer only formats the finished result.
 */
#include "core/motores/crecer/crecer_backtest_rolling.hpp"

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <map>
#include <numeric>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "core/config/config_segmentos.hpp"
#include "core/motores/crecer/crecer_detalle.hpp"
#include "core/motores/recuperar/recuperar_detalle.hpp"
#include "core/plataforma/errores.hpp"
#include "core/plataforma/formato.hpp"
#include "core/plataforma/texto.hpp"
#include "core/plataforma/mensajes_error.hpp"

namespace core::motores::crecer_backtest_rolling {

using core::plataforma::Columna;
using core::plataforma::ErrorValor;
using core::plataforma::Mascara;
using core::plataforma::TipoColumna;
using core::plataforma::texto_iso;

namespace {

// Yields the treatment in upper case without surrounding blanks, so " venta " compares equal to
// "VENTA". A missing value becomes the empty string and so can't match. The exact spelling returns
// early, which spares the two conversions on rows that are already clean.
std::string normalizar_tratamiento(const core::plataforma::VistaTextos& t, std::size_t i) {
    if (!t.valido(i)) return {};
    if (t[i] == "VENTA") return t[i];
    return core::plataforma::recortar(core::plataforma::mayusculas(t[i]));
}

// The `fecha` column as dates (a text column is read; unreadable is missing).
Columna fechas_de(const Tabla& t) {
    // Both branches return a column of their own, so callers can keep references into its data for
    // as long as they hold the returned object.
    const auto& c = t.columna("fecha");
    if (c.tipo() == TipoColumna::fecha) return c.filtrar(Mascara(c.size(), true));
    return c.convertida(TipoColumna::fecha);
}

}  // namespace

// The flush makes each line appear at once, even when standard output is buffered and the next cut
// takes long.
void progreso_consola(const std::string& linea) {
    std::cout << linea << '\n';
    std::cout.flush();
}

// A callable that does nothing. The runner falls back on it so that it can call its progress
// function without testing it each time.
Progreso progreso_silencioso() {
    return [](const std::string&) {};
}

// ---------------------------------------------------------------- calendar

Fecha obtener_fecha_maxima_venta(const Tabla& ventas) {
    // Stays empty until a dated VENTA row is seen, which separates "no sales" from any real date.
    // An empty table skips the column lookups and ends in the same error.
    std::optional<Fecha> maxima;
    if (ventas.filas() > 0) {
        const Columna fechas = fechas_de(ventas);
        const auto& datos = fechas.datos<Fecha>();
        const auto t = ventas.textos("tratamiento_movimiento");
        for (std::size_t i = 0; i < ventas.filas(); ++i) {
            // Rows with an unreadable date or another treatment don't count. A later return or
            // adjustment therefore can't push the limit of the data beyond the last real sale.
            if (!fechas.valido(i) || normalizar_tratamiento(t, i) != "VENTA") continue;
            if (!maxima || datos[i] > *maxima) maxima = datos[i];
        }
    }
    if (!maxima) throw ErrorValor("No existen movimientos VENTA.");
    return *maxima;
}

// The calendar's one definition of a month step, delegated to the platform's month-end arithmetic.
Fecha sumar_meses(Fecha fecha, int meses) { return core::plataforma::sumar_meses_fin_de_mes(fecha, meses); }

// Lists the cuts from start to end in strictly ascending order, both ends included when the steps
// land on them. Each step is taken from the previous cut, not from the start date. A start equal
// to the end gives exactly one cut.
std::vector<Fecha> generar_fechas_corte(const FechaCorte& fecha_inicio, const FechaCorte& fecha_fin,
                                        std::int64_t paso_meses) {
    if (paso_meses <= 0) throw ErrorValor("paso_meses debe ser mayor que cero.");
    // Both ends are normalised before they are tested, so an absent date is reported by name
    // before the order check reads the values.
    const auto inicio = crecer::normalizar_fecha_corte(fecha_inicio);
    const auto fin = crecer::normalizar_fecha_corte(fecha_fin);
    if (!inicio) throw ErrorValor("Debes indicar fecha_inicio.");
    if (!fin) throw ErrorValor("Debes indicar fecha_fin.");
    if (*inicio > *fin) throw ErrorValor("fecha_inicio no puede ser posterior a fecha_fin.");
    std::vector<Fecha> r;
    Fecha actual = *inicio;
    while (actual <= *fin) {
        r.push_back(actual);
        // The step is capped at 120000 months before the cast, because a large 64-bit value would
        // not fit in an int.
        const Fecha siguiente =
            crecer_backtest_rolling::sumar_meses(actual, static_cast<int>(std::min<std::int64_t>(paso_meses, 120000)));
        // The loop ends only if the date moves forward. Without this check, a step that returned
        // the same or an earlier date would fill the vector endlessly.
        if (!(siguiente > actual)) throw ErrorValor("No fue posible avanzar la secuencia de fechas.");
        actual = siguiente;
    }
    return r;
}

// Splits the cuts by whether their whole future window is covered by data. With the last sale on
// day 200 and a horizon of 90, a cut on day 110 needs day 200 and is valid, while day 111 needs
// day 201 and is incomplete. Counting adoptions in a shortened window would understate them. The
// input order is kept.
CortesFactibles filtrar_cortes_factibles(const std::vector<Fecha>& fechas, Fecha fecha_maxima,
                                         std::int64_t horizonte_dias) {
    CortesFactibles r;
    std::vector<Fecha> corte, fin, maxima;
    for (const Fecha f : fechas) {
        const Fecha requerido = f + static_cast<std::int32_t>(horizonte_dias);
        if (requerido <= fecha_maxima) {
            r.validos.push_back(f);
        } else {
            corte.push_back(f);
            fin.push_back(requerido);
            maxima.push_back(fecha_maxima);
        }
    }
    // With nothing incomplete the table keeps no columns at all, so readers should test filas()
    // before asking for a column.
    if (!corte.empty()) {
        r.incompletos.agregar_columna("fecha_corte", Columna(corte));
        r.incompletos.agregar_columna("fin_requerido", Columna(fin));
        r.incompletos.agregar_columna("fecha_maxima", Columna(maxima));
    }
    return r;
}

// ---------------------------------------------------------------- segment audit

std::optional<std::string> encontrar_columna_segmento_ventas(const Tabla& ventas) {
    // Names are matched in lower case, but the map keeps the original spelling, which is what the
    // caller needs to fetch the column.
    std::unordered_map<std::string, std::string> mapa;
    for (const auto& n : ventas.nombres()) mapa[core::plataforma::minusculas(n)] = n;  // the later column wins
    // The order of this list is the priority: a table with both "segmento" and "grupo_cliente"
    // uses "segmento".
    for (const char* c : {"segmento", "grupo_cliente", "grupo_cte", "grupocte"})
        if (auto it = mapa.find(c); it != mapa.end()) return it->second;
    return std::nullopt;
}

// Compares, for each cut, the segment a client showed in its latest sale up to that date with the
// segment in the current master. Without a segment column in the sales it returns early with no
// tables filled, and the gate lets the run continue. Otherwise the summary has one row per cut, in
// the order the caller gave.
AuditoriaSegmentos auditar_segmentos_historicos(const Tabla& ventas, const Tabla& clientes,
                                                const std::vector<Fecha>& fechas_corte) {
    AuditoriaSegmentos r;
    r.columna_segmento = encontrar_columna_segmento_ventas(ventas);
    if (!r.columna_segmento) return r;
    r.auditable = true;

    // Master segments: first row of each client, normalised; empty ones are not compared.
    std::unordered_map<std::int64_t, std::string> maestra;
    {
        const auto id = clientes.enteros("cliente_id_orbel");
        const auto seg = clientes.textos("segmento");
        for (std::size_t i = 0; i < clientes.filas(); ++i) {
            // A client's first row decides even when its segment is missing. It is stored as
            // normalised empty text, and later rows for the same client don't replace it.
            if (!id.valido(i) || maestra.count(id[i])) continue;
            maestra.emplace(id[i], core::config_segmentos::normalizar_segmento(
                                       std::string_view(seg.valido(i) ? seg[i] : std::string())));
        }
    }

    // Dated VENTA rows with a sale-time segment, in date order (ties keep row order).
    const Columna fechas = fechas_de(ventas);
    const auto& fd = fechas.datos<Fecha>();
    const auto trat = ventas.textos("tratamiento_movimiento");
    const auto cli = ventas.enteros("cliente_id_orbel");
    // The segment is brought to text whatever its stored type, so a numeric group code can be
    // compared too. This object must outlive the reference taken from it below.
    const Columna seg_col = ventas.columna(*r.columna_segmento).tipo() == TipoColumna::texto
                                ? ventas.columna(*r.columna_segmento).filtrar(Mascara(ventas.filas(), true))
                                : ventas.columna(*r.columna_segmento).convertida(TipoColumna::texto);
    const auto& seg_datos = seg_col.textos();
    std::vector<std::size_t> filas;
    // Indexed by sales row number, not by position in filas, so a row index is enough to reach its
    // date, client and segment.
    std::vector<std::string> historico(ventas.filas());
    for (std::size_t i = 0; i < ventas.filas(); ++i) {
        if (!fechas.valido(i) || normalizar_tratamiento(trat, i) != "VENTA" || !cli.valido(i)) continue;
        historico[i] = core::config_segmentos::normalizar_segmento(
            std::string_view(seg_col.valido(i) ? seg_datos[i] : std::string()));
        // A sale without a segment is left out entirely, so it doesn't erase the segment known
        // from the client's earlier sale.
        if (historico[i].empty()) continue;
        filas.push_back(i);
    }
    // Stability matters for sales on the same day: the later row is read last and becomes the
    // client's latest segment.
    std::stable_sort(filas.begin(), filas.end(), [&](std::size_t a, std::size_t b) { return fd[a] < fd[b]; });

    // Cuts in date order, each client's latest segment carried forward.
    std::vector<std::size_t> orden(fechas_corte.size());
    // Cuts are visited through sorted indices while results are stored under the original index.
    // The caller's dates need not be sorted, and the output still lines up with them.
    std::iota(orden.begin(), orden.end(), 0);
    std::stable_sort(orden.begin(), orden.end(),
                     [&](std::size_t a, std::size_t b) { return fechas_corte[a] < fechas_corte[b]; });
    struct Diferencia {
        std::int64_t cliente;
        std::string historico, master;
    };
    std::vector<std::int64_t> comparados(fechas_corte.size(), 0);
    std::vector<std::vector<Diferencia>> difs(fechas_corte.size());
    std::map<std::int64_t, std::size_t> ultimo;  // client → row of its latest sale
    // Never moves back, so each sale is read once over all cuts; this works because sales and cuts
    // are both in date order. For a client with segment A on day 10 and B on day 40, a cut on day
    // 30 compares A and a cut on day 60 compares B.
    std::size_t k = 0;
    for (const std::size_t c : orden) {
        // Sales on the cut day itself count as already observable.
        while (k < filas.size() && fd[filas[k]] <= fechas_corte[c]) {
            ultimo[cli[filas[k]]] = filas[k];
            ++k;
        }
        // Clients in the order of their latest sale (the order a sorted de-duplication gives).
        std::vector<std::pair<std::size_t, std::int64_t>> en_orden;
        for (const auto& [id, fila] : ultimo) en_orden.emplace_back(fila, id);
        // The map is ordered by client id, so it has to be sorted again by sale date and then by
        // row. Each client has its own row, so there are no ties left and the examples shown in
        // the error come out in the same order each time.
        std::sort(en_orden.begin(), en_orden.end(), [&](const auto& a, const auto& b) {
            if (fd[a.first] != fd[b.first]) return fd[a.first] < fd[b.first];
            return a.first < b.first;
        });
        for (const auto& [fila, id] : en_orden) {
            const auto it = maestra.find(id);
            // Clients absent from the master, or with an empty segment there, can't be judged.
            // They are skipped before the counter, so clientes_comparados is the proper
            // denominator for diferencias.
            if (it == maestra.end() || it->second.empty()) continue;
            ++comparados[c];
            if (historico[fila] != it->second) difs[c].push_back({id, historico[fila], it->second});
        }
    }

    std::vector<std::int64_t> n_dif;
    std::vector<std::int64_t> d_cli;
    std::vector<std::string> d_hist, d_master;
    std::vector<Fecha> d_corte;
    for (std::size_t c = 0; c < fechas_corte.size(); ++c) {
        // Pushed for every cut, also those with zero differences, to keep this column as long as
        // fechas_corte. A client that differs at three cuts gives three detail rows.
        n_dif.push_back(static_cast<std::int64_t>(difs[c].size()));
        for (const auto& d : difs[c]) {
            d_cli.push_back(d.cliente);
            d_hist.push_back(d.historico);
            d_master.push_back(d.master);
            d_corte.push_back(fechas_corte[c]);
        }
    }
    r.resumen.agregar_columna("fecha_corte", Columna(fechas_corte));
    r.resumen.agregar_columna("clientes_comparados", Columna(comparados));
    r.resumen.agregar_columna("diferencias", Columna(n_dif));
    // Without differences the table stays empty, and the gate reads its row count to let the run
    // pass.
    if (!d_cli.empty()) {
        r.diferencias.agregar_columna("cliente_id_orbel", Columna(d_cli));
        r.diferencias.agregar_columna("_segmento_historico", Columna(d_hist));
        r.diferencias.agregar_columna("_segmento_master", Columna(d_master));
        r.diferencias.agregar_columna("diferente", Columna(std::vector<bool>(d_cli.size(), true)));
        r.diferencias.agregar_columna("fecha_corte", Columna(d_corte));
    }
    return r;
}

void aplicar_compuerta_auditoria(const AuditoriaSegmentos& a, bool permitir_diferencias_segmento) {
    // The run passes when the audit was impossible, when it found nothing, or when the caller
    // accepts differences explicitly. One differing row is otherwise enough to stop it.
    if (!a.auditable || a.diferencias.filas() == 0 || permitir_diferencias_segmento) return;
    std::string ejemplos = recuperar::detalle::texto_tabla(
        a.diferencias, {"fecha_corte", "cliente_id_orbel", "_segmento_historico", "_segmento_master"},
        std::min<std::size_t>(10, a.diferencias.filas()));
    while (!ejemplos.empty() && ejemplos.back() == '\n') ejemplos.pop_back();
    // Thrown before the loop over cuts begins, so no partial result exists. The message gives the
    // total number of differing rows but at most ten examples.
    throw ErrorValor(
        "AUDITORÍA TEMPORAL DE SEGMENTOS FALLIDA.\n\n"
        "Se detectaron clientes cuyo segmento observable en la fecha histórica no coincide con el segmento de la "
        "maestra actual.\n\n"
        "Esto puede introducir información futura en el backtesting.\n\n"
        "Registros con diferencia: " +
        core::plataforma::miles_entero(static_cast<std::int64_t>(a.diferencias.filas())) + "\n\nPrimeros ejemplos:\n" +
        ejemplos + "\n\nNo se ejecutaron los backtests.");
}

// ---------------------------------------------------------------- runner

ResumenGlobal calcular_resumen_global(const Tabla& candidatos) {
    ResumenGlobal r;
    // Assigns only the inherited adoption part, leaving the two global counters at their defaults.
    // An empty table returns with those defaults.
    static_cast<ResumenAdopcion&>(r) = crecer_backtest::calcular_resumen(candidatos);
    if (candidatos.filas() == 0) return r;
    r.observaciones_candidato = static_cast<std::int64_t>(candidatos.filas());
    const auto c = candidatos.enteros("cliente_id_orbel");
    const auto p = candidatos.enteros("producto_id_orbel");
    // Counts distinct client-product pairs. The same pair proposed at four cuts is four
    // observations but one pair. A missing id is kept as its own value instead of being read as a
    // number.
    std::set<std::pair<std::optional<std::int64_t>, std::optional<std::int64_t>>> pares;
    for (std::size_t i = 0; i < candidatos.filas(); ++i) pares.insert({c.opcional(i), p.opcional(i)});
    r.pares_cliente_producto_unicos = static_cast<std::int64_t>(pares.size());
    return r;
}

// Order matters here: the limit date gives the default end, the end gives the calendar, and only
// feasible cuts are audited and run. Invalid options, no sales, no feasible cut, a failed audit or
// no successful cut end in an exception. A single failing cut normally doesn't.
ResultadoRolling ejecutar_backtest_rolling(const ContextoAnalisis& historia, const OpcionesBacktest& o) {
    if (o.horizonte_dias <= 0) throw ErrorValor("horizonte_dias debe ser mayor que cero.");
    if (historia.lineas().filas() == 0)
        throw ErrorValor("No existen ventas para empresa_id=" + std::to_string(historia.empresa_id()));
    const Progreso progreso = o.progreso ? o.progreso : progreso_silencioso();

    ResultadoRolling r;
    r.empresa_id = historia.empresa_id();
    r.horizonte_dias = o.horizonte_dias;
    r.paso_meses = o.paso_meses;
    r.fecha_maxima = obtener_fecha_maxima_venta(historia.lineas());
    // The same rule as the feasibility filter, solved for the cut: the last date whose window
    // still ends on or before the latest sale.
    r.ultimo_corte_factible = r.fecha_maxima - static_cast<std::int32_t>(o.horizonte_dias);
    // Without an explicit end the calendar stops at the last feasible cut, so incomplete cuts can
    // appear only when the caller asks for a later end.
    const FechaCorte fin =
        o.fecha_fin ? FechaCorte{*crecer::normalizar_fecha_corte(o.fecha_fin)} : FechaCorte{r.ultimo_corte_factible};
    r.fechas_solicitadas = generar_fechas_corte(o.fecha_inicio, fin, o.paso_meses);
    CortesFactibles factibles = filtrar_cortes_factibles(r.fechas_solicitadas, r.fecha_maxima, o.horizonte_dias);
    if (factibles.validos.empty()) throw ErrorValor("No existe ningún corte con horizonte futuro completo.");
    // Holds the feasible cuts that will be attempted. One that fails in the loop stays listed here
    // and also appears in errores.
    r.fechas_ejecutadas = factibles.validos;
    r.cortes_incompletos = std::move(factibles.incompletos);
    // The first and last elements are the earliest and latest cuts because the calendar is
    // ascending and the filter keeps its order.
    r.fecha_inicio = r.fechas_ejecutadas.front();
    r.fecha_fin = r.fechas_ejecutadas.back();
    r.auditoria_segmentos = auditar_segmentos_historicos(historia.lineas(), historia.clientes(), r.fechas_ejecutadas);
    aplicar_compuerta_auditoria(r.auditoria_segmentos, o.permitir_diferencias_segmento);

    std::vector<Tabla> seleccionados, previos;
    std::vector<Fecha> err_fecha;
    std::vector<std::string> err_texto;
    // Parallel vectors, one entry per completed cut, which become the columns of resumen_cortes. A
    // new figure needs its push beside the others, or its column will differ in length.
    std::vector<Fecha> c_fecha, c_fin;
    std::vector<std::int64_t> c_base, c_adop_base, c_cand, c_adop, c_cli, c_cli_adop, c_t1, c_t1_adop;
    std::vector<double> c_tasa_base, c_tasa, c_tasa_cli, c_t1_tasa, c_lift;
    const std::size_t total = r.fechas_ejecutadas.size();
    for (std::size_t k = 0; k < total; ++k) {
        const Fecha corte = r.fechas_ejecutadas[k];
        progreso("[" + std::to_string(k + 1) + "/" + std::to_string(total) + "] Ejecutando corte " + texto_iso(corte) +
                 "...");
        try {
            crecer_backtest::ResultadoBacktest b =
                crecer_backtest::ejecutar_crecer_backtest(historia, FechaCorte{corte}, o.horizonte_dias);
            // Stamps each row with its cut before the tables are joined; afterwards this column is
            // what tells the same client and product apart between dates.
            b.candidatos.agregar_columna("fecha_corte_backtest",
                                         Columna(std::vector<Fecha>(b.candidatos.filas(), corte)));
            b.candidatos_previos.agregar_columna("fecha_corte_backtest",
                                                 Columna(std::vector<Fecha>(b.candidatos_previos.filas(), corte)));
            // The table is moved out, so b.candidatos must not be read after this. The figures
            // used below come from other members of b.
            seleccionados.push_back(std::move(b.candidatos));
            // The earlier universe is kept only on request; its totals are taken from the
            // penetration comparison either way.
            if (o.conservar_candidatos_previos) previos.push_back(std::move(b.candidatos_previos));

            // The baseline is the row for the candidates before the penetration filter, found by
            // its exact label. If no row matches, the three values stay at zero.
            std::int64_t base = 0, adop_base = 0;
            double tasa_base = 0.0;
            const Tabla& pen = b.comparacion_penetracion.tabla;
            for (std::size_t i = 0; i < pen.filas(); ++i) {
                if (pen.textos("grupo")[i] != "ANTES DE PENETRACIÓN") continue;
                base = pen.enteros("candidatos")[i];
                adop_base = pen.enteros("adoptados")[i];
                tasa_base = pen.reales("tasa_adopcion")[i];
                break;
            }
            c_fecha.push_back(corte);
            c_fin.push_back(b.fecha_fin_futuro);
            c_base.push_back(base);
            c_adop_base.push_back(adop_base);
            c_tasa_base.push_back(tasa_base);
            c_cand.push_back(b.resumen.candidatos);
            c_adop.push_back(b.resumen.adoptados);
            c_tasa.push_back(b.resumen.tasa_adopcion);
            c_cli.push_back(b.resumen.clientes);
            c_cli_adop.push_back(b.resumen.clientes_con_adopcion);
            c_tasa_cli.push_back(b.resumen.tasa_clientes_con_adopcion);
            c_t1.push_back(b.resumen_top1.candidatos);
            c_t1_adop.push_back(b.resumen_top1.adoptados);
            c_t1_tasa.push_back(b.resumen_top1.tasa_adopcion);
            c_lift.push_back(b.comparacion_penetracion.lift_penetracion);
        } catch (const std::exception& e) {
            // A damaged store is no failed cut: it ends the whole backtest.
            if (core::plataforma::es_dano(e)) throw;
            // Other exceptions cost only this cut: its date and message are kept and the loop
            // moves on to the next.
            err_fecha.push_back(corte);
            err_texto.emplace_back(e.what());
            progreso(std::string("   ERROR: ") + e.what());
        }
    }
    // Partial success is accepted, but with no table at all there is nothing to join or summarise.
    if (seleccionados.empty()) throw ErrorValor("Ningún corte pudo ejecutarse correctamente.");

    r.candidatos = core::plataforma::concatenar(std::move(seleccionados));
    if (!previos.empty()) r.candidatos_previos = core::plataforma::concatenar(std::move(previos));
    Tabla& rc = r.resumen_cortes;
    rc.agregar_columna("fecha_corte", Columna(c_fecha));
    rc.agregar_columna("fecha_fin", Columna(c_fin));
    rc.agregar_columna("candidatos_base", Columna(c_base));
    rc.agregar_columna("adoptados_base", Columna(c_adop_base));
    rc.agregar_columna("tasa_base", Columna(c_tasa_base));
    rc.agregar_columna("candidatos", Columna(c_cand));
    rc.agregar_columna("adoptados", Columna(c_adop));
    rc.agregar_columna("tasa_adopcion", Columna(c_tasa));
    rc.agregar_columna("clientes", Columna(c_cli));
    rc.agregar_columna("clientes_con_adopcion", Columna(c_cli_adop));
    rc.agregar_columna("tasa_clientes_adopcion", Columna(c_tasa_cli));
    rc.agregar_columna("top1_candidatos", Columna(c_t1));
    rc.agregar_columna("top1_adoptados", Columna(c_t1_adop));
    rc.agregar_columna("top1_tasa", Columna(c_t1_tasa));
    rc.agregar_columna("lift_penetracion", Columna(c_lift));
    if (!err_fecha.empty()) {
        r.errores.agregar_columna("fecha_corte", Columna(err_fecha));
        r.errores.agregar_columna("error", Columna(err_texto));
    }

    r.resumen_global = calcular_resumen_global(r.candidatos);
    // The TOP 1 summary needs the ranking column; without it, or without candidates, the default
    // summary remains.
    if (r.candidatos.filas() > 0 && r.candidatos.tiene_columna("ranking_candidato"))
        r.resumen_top1_global =
            calcular_resumen_global(r.candidatos.filtrar(r.candidatos.enteros("ranking_candidato").igual(1)));
    // The typed zero makes the sum run in 64 bits; a plain 0 would accumulate in int.
    r.total_base = std::accumulate(c_base.begin(), c_base.end(), std::int64_t{0});
    r.adoptados_base = std::accumulate(c_adop_base.begin(), c_adop_base.end(), std::int64_t{0});
    // A pooled rate, so large cuts weigh more. Cuts with 5 of 100 and 30 of 900 give 35/1000 =
    // 3.5%, whereas averaging the two rates would give about 4.2%.
    r.tasa_base_global =
        r.total_base > 0 ? static_cast<double>(r.adoptados_base) / static_cast<double>(r.total_base) : 0.0;
    // How many times better the selected candidates do than the baseline: 7% against 3.5% is 2.0.
    // A zero baseline reports 0, which means "not computable" and not "no effect".
    r.lift_global = r.tasa_base_global > 0 ? r.resumen_global.tasa_adopcion / r.tasa_base_global : 0.0;
    r.soporte_global = crecer_backtest::resumen_por_soporte(r.candidatos);
    r.evidencia_global = crecer_backtest::comparar_evidencia(r.candidatos);
    return r;
}

ResultadoRolling ejecutar_backtest_rolling(std::int64_t empresa_id, const OpcionesBacktest& opciones) {
    // Checked here as well so that a bad horizon fails before the context is loaded; the other
    // overload repeats it for callers that bring their own context.
    if (opciones.horizonte_dias <= 0) throw ErrorValor("horizonte_dias debe ser mayor que cero.");
    return ejecutar_backtest_rolling(*crecer::cargar_contexto_crecer(empresa_id), opciones);
}

// ---------------------------------------------------------------- console

void mostrar_resultados(const ResultadoRolling& r) {
    using namespace crecer_backtest::detalle;
    // Prints a finished result without recomputing anything.
    banner(" ORBEL COMERCIAL - CRECER / BACKTEST TEMPORAL RODANTE", 118);
    linea();
    linea(std::string("Versión módulo: ") + VERSION_MODULO);
    linea();
    linea("Empresa: " + std::to_string(r.empresa_id));
    linea("Horizonte: " + std::to_string(r.horizonte_dias) + " días");
    linea("Paso entre cortes: " + std::to_string(r.paso_meses) + " meses");
    linea("Periodo de cortes ejecutados: " + texto_iso(r.fecha_inicio) + " a " + texto_iso(r.fecha_fin));
    linea("Última fecha disponible: " + texto_iso(r.fecha_maxima));
    linea("Último corte factible para este horizonte: " + texto_iso(r.ultimo_corte_factible));
    linea("Cortes ejecutados: " + std::to_string(r.fechas_ejecutadas.size()));

    encabezado("AUDITORÍA TEMPORAL DE SEGMENTOS", 80);
    // When the sales had no segment column, the report says that the client master was used, so
    // the reader knows the segments were not checked over time.
    if (r.auditoria_segmentos.auditable) {
        linea("Columna histórica detectada: " + r.auditoria_segmentos.columna_segmento.value_or(""));
        linea("Diferencias detectadas: " +
              agrupado(static_cast<std::int64_t>(r.auditoria_segmentos.diferencias.filas())));
    } else {
        linea("No fue posible auditar segmento histórico porque no existe el campo en ventas.");
        linea("El backtest utilizó la maestra de clientes.");
    }

    encabezado("RESULTADO POR FECHA DE CORTE", 118);
    // One line per completed cut; failed cuts are listed in their own section near the end.
    const Tabla& c = r.resumen_cortes;
    for (std::size_t i = 0; i < c.filas(); ++i)
        linea(texto_iso(c.fechas("fecha_corte")[i]) + "   " +
              cuenta(static_cast<double>(c.enteros("candidatos")[i]), 6) + " candidatos   " +
              cuenta(static_cast<double>(c.enteros("adoptados")[i]), 4) + " adoptados   " +
              pct(c.reales("tasa_adopcion")[i], 2, 7) + "   base " + pct(c.reales("tasa_base")[i], 2, 7) + "   lift " +
              dec(c.reales("lift_penetracion")[i], 2, 5) + "x   TOP1 " + pct(c.reales("top1_tasa")[i], 2, 7));

    encabezado("RESULTADO GLOBAL - OBSERVACIONES CANDIDATO/FECHA", 80);
    const ResumenGlobal& g = r.resumen_global;
    linea("Observaciones seleccionadas: " + agrupado(g.observaciones_candidato));
    linea("Pares cliente-producto únicos: " + agrupado(g.pares_cliente_producto_unicos));
    linea("Adopciones observadas: " + agrupado(g.adoptados));
    linea("Tasa adopción global: " + pct(g.tasa_adopcion, 2));
    linea();
    linea("Clientes observados: " + agrupado(g.clientes));
    linea("Clientes con adopción: " + agrupado(g.clientes_con_adopcion));
    linea("Tasa clientes con adopción: " + pct(g.tasa_clientes_con_adopcion, 2));

    encabezado("CONCENTRACIÓN DE SEÑAL", 80);
    linea("Universo previo acumulado: " + agrupado(r.total_base));
    linea("Adopciones universo previo: " + agrupado(r.adoptados_base));
    linea("Tasa base global: " + pct(r.tasa_base_global, 2));
    linea("Tasa seleccionados: " + pct(g.tasa_adopcion, 2));
    linea("Lift global: " + dec(r.lift_global, 2) + "x");

    encabezado("TOP 1 GLOBAL", 80);
    linea("Observaciones TOP1: " + agrupado(r.resumen_top1_global.observaciones_candidato));
    linea("Adopciones TOP1: " + agrupado(r.resumen_top1_global.adoptados));
    linea("Tasa TOP1: " + pct(r.resumen_top1_global.tasa_adopcion, 2));

    encabezado("ADOPCIÓN GLOBAL SEGÚN NÚMERO DE COMPARABLES", 80);
    lineas_soporte_tabla(r.soporte_global, " observaciones   ", " adopciones   ");

    // The evidence and error sections are printed only when they have rows, which also avoids
    // asking an empty table for columns it lacks.
    if (r.evidencia_global.filas() > 0) {
        encabezado("MEDIANAS GLOBALES DE EVIDENCIA", 118);
        tabla(r.evidencia_global,
              {"resultado", "candidatos", "consenso_comparables", "consenso_ponderado", "similitud_media_soporte",
               "factor_calidad_soporte", "penetracion_segmento", "penetracion_wilson_95", "comparables_producto"});
    }
    if (r.errores.filas() > 0) {
        encabezado("CORTES CON ERROR", 80);
        tabla(r.errores, r.errores.nombres());
    }
    linea();
    std::cout.flush();
}

}  // namespace core::motores::crecer_backtest_rolling

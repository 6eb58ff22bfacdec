/*
 * Measures whether the adoption seen in groups of first appearances holds from one cut to the next
 * or rests on a single cut or segment. preparar_estratos labels each row with a support group, two
 * quartile bands and a segment, and the later functions group by those label columns. Detail
 * tables per cut are built first, then condensed into one stability row per group, while the
 * segment tables read the labelled rows directly. A list of column names, dims, picks the grouping
 * and has to be the same for the detail, its summary and its printout.
 */
#include "core/motores/crecer/crecer_backtest_estabilidad.hpp"

#include <algorithm>
#include <iostream>
#include <map>
#include <numeric>
#include <set>
#include <span>
#include <utility>

#include "core/motores/crecer/crecer_detalle.hpp"
#include "core/plataforma/texto.hpp"

namespace core::motores::crecer_backtest_estabilidad {

using core::plataforma::Columna;
using core::plataforma::Fecha;
using core::plataforma::TipoColumna;
using core::plataforma::texto_iso;
namespace analisis = crecer_backtest_analisis;

namespace {

// Summarises the rows named in filas, which are positions in ad, so both must come from the same
// table. With 3 of 12 adopted and a reference of 0.2, the rate is 0.25 and the lift 1.25.
ResumenMuestra muestra(const std::vector<bool>& ad, std::span<const std::size_t> filas,
                       std::optional<double> referencia) {
    ResumenMuestra r;
    // Leaves before the rate is divided and before the interval is asked for a sample of size
    // zero.
    if (filas.empty()) return r;
    r.candidatos = static_cast<std::int64_t>(filas.size());
    for (auto i : filas) r.adoptados += ad[i];
    r.tasa_adopcion = static_cast<double>(r.adoptados) / static_cast<double>(r.candidatos);
    const auto w = intervalo_wilson(r.adoptados, r.candidatos);
    r.wilson_inferior = w.inferior;
    r.wilson_superior = w.superior;
    // A missing reference and a reference of zero both give lift 0, so a zero lift does not by
    // itself mean that nothing was adopted.
    r.lift = referencia && *referencia > 0 ? r.tasa_adopcion / *referencia : 0.0;
    return r;
}

// Takes row positions like muestra does, so a base rate and a group rate can be computed from the
// same flags.
double tasa_de(const std::vector<bool>& ad, std::span<const std::size_t> filas) {
    if (filas.empty()) return 0.0;
    std::int64_t n = 0;
    for (auto i : filas) n += ad[i];
    return static_cast<double>(n) / static_cast<double>(filas.size());
}

// Lists the positions 0 to n-1, so a whole table can pass through the same functions as a group.
std::vector<std::size_t> todas(std::size_t n) {
    std::vector<std::size_t> v(n);
    std::iota(v.begin(), v.end(), 0);
    return v;
}

// The six sample columns of a list of summaries.
struct ColumnasMuestra {
    // The vectors grow together in agregar, one entry per output row. Columns that a caller adds
    // next to them need the same number of entries in the same order.
    std::vector<std::int64_t> cand, adop;
    std::vector<double> tasa, winf, wsup, lift;
    void agregar(const ResumenMuestra& m) {
        cand.push_back(m.candidatos);
        adop.push_back(m.adoptados);
        tasa.push_back(m.tasa_adopcion);
        winf.push_back(m.wilson_inferior);
        wsup.push_back(m.wilson_superior);
        lift.push_back(m.lift);
    }
    // Appends the columns at the current end of the table, so the place of this call among the
    // caller's own agregar_columna calls decides the column order.
    void volcar(Tabla& t) {
        t.agregar_columna("candidatos", Columna(cand));
        t.agregar_columna("adoptados", Columna(adop));
        t.agregar_columna("tasa_adopcion", Columna(tasa));
        t.agregar_columna("wilson_inferior", Columna(winf));
        t.agregar_columna("wilson_superior", Columna(wsup));
        t.agregar_columna("lift", Columna(lift));
    }
};

// Values of the stratum columns of group k's key row.
using Valores = std::vector<std::vector<std::optional<std::string>>>;
// The outer index of v is the dimension and the inner one the output row, so v must already hold
// one vector per entry of dims. A missing key is kept as an empty optional and not turned into
// text.
void agregar_claves(Valores& v, const Tabla& claves, std::size_t k, const std::vector<std::string>& dims) {
    for (std::size_t d = 0; d < dims.size(); ++d) v[d].push_back(claves.textos(dims[d]).opcional(k));
}

}  // namespace

// ---------------------------------------------------------------- strata

Estratos preparar_estratos(const Tabla& primera) {
    // Works on a copy, so the first appearances held by the analysis result keep their original
    // columns.
    Estratos r;
    r.datos = primera.copia();
    // An empty table comes back without the four label columns. The functions below return early
    // on an empty table and so do not look for them.
    if (primera.filas() == 0) return r;
    Tabla& t = r.datos;
    analisis::detalle::fechas_de_corte(t);
    const auto soporte = crecer_detalle::numeros(t, "comparables_producto");
    const auto similitud = crecer_detalle::numeros(t, "similitud_media_soporte");
    const auto consenso = crecer_detalle::numeros(t, "consenso_ponderado");
    // The quartiles are taken over all cuts at once. A band then means the same range of values in
    // each period, which is what makes its rates comparable from cut to cut.
    r.cortes_similitud = analisis::calcular_cortes_cuartiles(t, "similitud_media_soporte");
    r.cortes_consenso = analisis::calcular_cortes_cuartiles(t, "consenso_ponderado");
    std::vector<std::string> grupo, bs, bc, seg;
    const auto s = t.textos("segmento_canonico");
    for (std::size_t i = 0; i < t.filas(); ++i) {
        // Same rule as in analizar_soporte_similitud, where a row without support also goes to
        // "6+", so the two reports group rows alike.
        grupo.push_back(soporte[i] ? analisis::clasificar_soporte(*soporte[i]) : "6+");
        bs.push_back(analisis::asignar_banda(similitud[i], r.cortes_similitud));
        bc.push_back(analisis::asignar_banda(consenso[i], r.cortes_consenso));
        // A segment that is missing, or empty after recortar, becomes "SIN SEGMENTO". Such rows
        // form a visible group of their own instead of a blank one.
        std::string x = s.valido(i) ? core::plataforma::recortar(s[i]) : std::string();
        seg.push_back(x.empty() ? "SIN SEGMENTO" : x);
    }
    t.agregar_columna("grupo_soporte", Columna(grupo));
    t.agregar_columna("banda_similitud", Columna(bs));
    t.agregar_columna("banda_consenso", Columna(bc));
    t.agregar_columna("segmento_estabilidad", Columna(seg));
    return r;
}

// Treats the whole table as one sample. An empty table leads to the early return in muestra.
ResumenMuestra resumir_muestra(const Tabla& datos, std::optional<double> tasa_referencia) {
    return muestra(analisis::detalle::adoptados(datos), todas(datos.filas()), tasa_referencia);
}

// Gives one row per cut and group found in that cut. In a cut with 4 of 20 rows adopted the base
// is 0.2, so a group with 2 of 5 adopted has rate 0.4 and lift 2. A group absent from a cut gets
// no row, and rows without a cut date are left out.
Tabla construir_detalle_por_corte(const Tabla& datos, const std::vector<std::string>& dims) {
    if (datos.filas() == 0) return Tabla{};
    std::vector<Fecha> f;
    std::vector<double> base;
    ColumnasMuestra cm;
    Valores valores(dims.size());
    for (const Fecha corte : analisis::detalle::cortes_de(datos)) {
        const Tabla sub = datos.tomar(analisis::detalle::filas_de_corte(datos, corte));
        if (sub.filas() == 0) continue;
        // Read from sub and not from datos, because the positions in g.filas(k) refer to the table
        // that was grouped. Flags of the full table would pair groups with the wrong rows.
        const auto ad = analisis::detalle::adoptados(sub);
        // The reference is the rate of this cut alone, so a generally good or bad period does not
        // show up as lift of the group.
        const double tasa_base = tasa_de(ad, todas(sub.filas()));
        const auto g = sub.agrupar(dims, true);
        const Tabla claves = g.claves();
        for (std::size_t k = 0; k < g.grupos(); ++k) {
            f.push_back(corte);
            base.push_back(tasa_base);
            cm.agregar(muestra(ad, g.filas(k), tasa_base));
            agregar_claves(valores, claves, k, dims);
        }
    }
    // Without a dated row the result is a table with no columns, the same as for an empty input.
    if (f.empty()) return Tabla{};
    Tabla t;
    t.agregar_columna("fecha_corte", Columna(f));
    t.agregar_columna("tasa_base_corte", Columna(base));
    cm.volcar(t);
    // The columns keep the names in dims, because resumir_estabilidad_temporal groups this table
    // again by those names.
    for (std::size_t d = 0; d < dims.size(); ++d) t.agregar_columna(dims[d], Columna(valores[d]));
    return t;
}

// Condenses the detail rows of a group over its cuts. With 2 of 10 adopted in one cut and 6 of 20
// in another, the pooled rate is 8 / 30 = 0.267, the second cut is the largest contributor, and
// the concentration is 6 / 8 = 0.75.
Tabla resumir_estabilidad_temporal(const Tabla& detalle, const std::vector<std::string>& dims) {
    if (detalle.filas() == 0) return Tabla{};
    const auto g = detalle.agrupar(dims, true);
    const Tabla claves = g.claves();
    const auto cand = detalle.enteros("candidatos");
    const auto adop = detalle.enteros("adoptados");
    const auto tasa = detalle.reales("tasa_adopcion");
    const auto base = detalle.reales("tasa_base_corte");
    const auto fecha = detalle.fechas("fecha_corte");
    Valores valores(dims.size());
    std::vector<std::int64_t> c, a, presentes, con_adop, superan, max_un;
    std::vector<double> t, winf, wsup, tmin, tmed, tmax, conc;
    std::vector<std::optional<Fecha>> mayor;
    for (std::size_t k = 0; k < g.grupos(); ++k) {
        agregar_claves(valores, claves, k, dims);
        std::int64_t sc = 0, sa = 0, ca = 0, sb = 0, maximo = 0;
        std::optional<Fecha> corte_max;
        std::vector<double> tasas;
        for (auto i : g.filas(k)) {
            sc += cand[i];
            sa += adop[i];
            ca += adop[i] > 0;
            // The comparison is strict, so matching the base does not count. A group that makes up
            // a whole cut has the same rate as its base and cannot exceed it there.
            sb += tasa[i] > base[i];
            tasas.push_back(tasa[i]);
            // maximo starts at zero, so a cut without adoptions is not chosen. On a tie the cut
            // met first stays, because a later one needs a strictly larger number.
            if (adop[i] > maximo) {
                maximo = adop[i];
                corte_max = fecha[i];
            }
        }
        c.push_back(sc);
        a.push_back(sa);
        // Divides the summed counts instead of averaging the rates of the cuts, so a cut with few
        // rows does not weigh as much as a large one.
        t.push_back(sc > 0 ? static_cast<double>(sa) / static_cast<double>(sc) : 0.0);
        const auto w = intervalo_wilson(sa, sc);
        winf.push_back(w.inferior);
        wsup.push_back(w.superior);
        // The detail has one row per cut and group, so the size of the group is the number of cuts
        // in which it appeared.
        presentes.push_back(static_cast<std::int64_t>(g.filas(k).size()));
        con_adop.push_back(ca);
        superan.push_back(sb);
        // A group is formed from existing rows, so tasas has at least one entry and the iterator
        // can be dereferenced.
        tmin.push_back(*std::min_element(tasas.begin(), tasas.end()));
        tmax.push_back(*std::max_element(tasas.begin(), tasas.end()));
        tmed.push_back(core::plataforma::mediana_de(tasas));
        max_un.push_back(sa > 0 ? maximo : 0);
        conc.push_back(sa > 0 ? static_cast<double>(maximo) / static_cast<double>(sa) : 0.0);
        // Without adoptions no cut contributed most, and the date stays missing.
        // mostrar_estabilidad prints a dash for it.
        mayor.push_back(sa > 0 ? corte_max : std::nullopt);
    }
    Tabla r;
    for (std::size_t d = 0; d < dims.size(); ++d) r.agregar_columna(dims[d], Columna(valores[d]));
    r.agregar_columna("candidatos", Columna(c));
    r.agregar_columna("adoptados", Columna(a));
    r.agregar_columna("tasa_adopcion", Columna(t));
    r.agregar_columna("wilson_inferior", Columna(winf));
    r.agregar_columna("wilson_superior", Columna(wsup));
    r.agregar_columna("cortes_presentes", Columna(presentes));
    r.agregar_columna("cortes_con_adopcion", Columna(con_adop));
    r.agregar_columna("cortes_superan_base", Columna(superan));
    r.agregar_columna("tasa_min", Columna(tmin));
    r.agregar_columna("tasa_mediana", Columna(tmed));
    r.agregar_columna("tasa_max", Columna(tmax));
    r.agregar_columna("max_adopciones_un_corte", Columna(max_un));
    r.agregar_columna("concentracion_adopciones_corte", Columna(conc));
    r.agregar_columna("corte_mayor_aporte", Columna(mayor));
    return r;
}

// ---------------------------------------------------------------- segments

Tabla resumir_por_segmento(const Tabla& datos) {
    if (datos.filas() == 0) return Tabla{};
    const auto ad = analisis::detalle::adoptados(datos);
    // Adoptions over all segments, the denominator of participacion_adopciones.
    const auto total = std::count(ad.begin(), ad.end(), true);
    const auto g = datos.agrupar({"segmento_estabilidad"}, true);
    const Tabla claves = g.claves();
    std::vector<std::size_t> orden(g.grupos());
    std::vector<ResumenMuestra> m;
    // No reference is passed, so the lift column of this table is 0 in each row. The share of
    // adoptions is the comparative figure here.
    for (std::size_t k = 0; k < g.grupos(); ++k) m.push_back(muestra(ad, g.filas(k), std::nullopt));
    std::iota(orden.begin(), orden.end(), 0);
    // Sorts positions and not the summaries themselves, so one position still leads to both the
    // summary in m and the key in claves. More adoptions come first, then more candidates, and
    // full ties keep the order of the groups.
    std::stable_sort(orden.begin(), orden.end(), [&](std::size_t x, std::size_t y) {
        if (m[x].adoptados != m[y].adoptados) return m[x].adoptados > m[y].adoptados;
        return m[x].candidatos > m[y].candidatos;
    });
    std::vector<std::optional<std::string>> seg;
    std::vector<double> part;
    ColumnasMuestra cm;
    for (auto k : orden) {
        seg.push_back(claves.textos("segmento_estabilidad").opcional(k));
        cm.agregar(m[k]);
        // A segment with 5 of 20 adoptions gets 0.25. If nothing was adopted, the share is 0
        // instead of a division by zero.
        part.push_back(total > 0 ? static_cast<double>(m[k].adoptados) / static_cast<double>(total) : 0.0);
    }
    Tabla t;
    t.agregar_columna("segmento", Columna(seg));
    cm.volcar(t);
    t.agregar_columna("participacion_adopciones", Columna(part));
    return t;
}

// Shows how far the adoptions of each group depend on a single segment, as the share that its
// leading segment contributes. A value of 1 means that all of them came from one segment.
Tabla analizar_concentracion_segmento(const Tabla& datos, const std::vector<std::string>& dims) {
    if (datos.filas() == 0) return Tabla{};
    const auto ad = analisis::detalle::adoptados(datos);
    const auto seg = datos.textos("segmento_estabilidad");
    const auto g = datos.agrupar(dims, true);
    const Tabla claves = g.claves();
    Valores valores(dims.size());
    std::vector<std::int64_t> c, a, presentes, mayor_adop;
    std::vector<double> t, winf, wsup, conc;
    std::vector<std::string> mayor;
    for (std::size_t k = 0; k < g.grupos(); ++k) {
        agregar_claves(valores, claves, k, dims);
        std::map<std::string, std::pair<std::int64_t, std::int64_t>> por_segmento;  // rows, adopted
        std::int64_t n = 0, adoptados = 0;
        for (auto i : g.filas(k)) {
            // The map creates a segment with zero counts on first use. A missing segment is
            // gathered under an empty name.
            auto& p = por_segmento[seg.valido(i) ? seg[i] : std::string()];
            ++p.first;
            p.second += ad[i];
            ++n;
            adoptados += ad[i];
        }
        std::string top;
        std::int64_t top_adop = 0;
        // Without adoptions there is no leading segment, so the name stays empty and its count
        // zero.
        if (adoptados > 0) {
            std::int64_t top_filas = -1;
            top_adop = -1;
            // Picks the most adoptions, then the most rows. With A at 3 of 10, B at 3 of 14 and C
            // at 1 of 30, B leads with a concentration of 3 / 7. If both numbers tie, the name
            // that sorts first wins, because the map is walked in key order.
            for (const auto& [s, p] : por_segmento)
                if (p.second > top_adop || (p.second == top_adop && p.first > top_filas)) {
                    top = s;
                    top_adop = p.second;
                    top_filas = p.first;
                }
        }
        const auto w = intervalo_wilson(adoptados, n);
        c.push_back(n);
        a.push_back(adoptados);
        t.push_back(n > 0 ? static_cast<double>(adoptados) / static_cast<double>(n) : 0.0);
        winf.push_back(w.inferior);
        wsup.push_back(w.superior);
        // Counts the segments with at least one row in the group, whether or not they had
        // adoptions.
        presentes.push_back(static_cast<std::int64_t>(por_segmento.size()));
        mayor.push_back(top);
        mayor_adop.push_back(top_adop);
        conc.push_back(adoptados > 0 ? static_cast<double>(top_adop) / static_cast<double>(adoptados) : 0.0);
    }
    Tabla r;
    for (std::size_t d = 0; d < dims.size(); ++d) r.agregar_columna(dims[d], Columna(valores[d]));
    r.agregar_columna("candidatos", Columna(c));
    r.agregar_columna("adoptados", Columna(a));
    r.agregar_columna("tasa_adopcion", Columna(t));
    r.agregar_columna("wilson_inferior", Columna(winf));
    r.agregar_columna("wilson_superior", Columna(wsup));
    r.agregar_columna("segmentos_presentes", Columna(presentes));
    r.agregar_columna("segmento_mayor_aporte", Columna(mayor));
    r.agregar_columna("adopciones_mayor_segmento", Columna(mayor_adop));
    r.agregar_columna("concentracion_adopciones_segmento", Columna(conc));
    return r;
}

// Splits the support and similarity groups further by segment, pooled over all cuts. The rows are
// sorted because mostrar_resultados prints only the first 30.
Tabla detalle_combo_segmento(const Tabla& datos) {
    if (datos.filas() == 0) return Tabla{};
    const std::vector<std::string> dims{"grupo_soporte", "banda_similitud", "segmento_estabilidad"};
    const auto ad = analisis::detalle::adoptados(datos);
    // The reference is the rate of all rows, unlike the per-cut base in
    // construir_detalle_por_corte, so lifts from the two tables are not on the same scale.
    const double global = tasa_de(ad, todas(datos.filas()));
    const auto g = datos.agrupar(dims, true);
    const Tabla claves = g.claves();
    std::vector<ResumenMuestra> m;
    for (std::size_t k = 0; k < g.grupos(); ++k) m.push_back(muestra(ad, g.filas(k), global));
    std::vector<std::size_t> orden(g.grupos());
    std::iota(orden.begin(), orden.end(), 0);
    // Same order as in resumir_por_segmento: adoptions, then candidates, with ties left in group
    // order.
    std::stable_sort(orden.begin(), orden.end(), [&](std::size_t x, std::size_t y) {
        if (m[x].adoptados != m[y].adoptados) return m[x].adoptados > m[y].adoptados;
        return m[x].candidatos > m[y].candidatos;
    });
    Valores valores(3);
    ColumnasMuestra cm;
    for (auto k : orden) {
        agregar_claves(valores, claves, k, dims);
        cm.agregar(m[k]);
    }
    Tabla t;
    // The indexes follow the order of dims above, so the two have to change together. The segment
    // column gets a shorter name here, and the printout looks for that one.
    t.agregar_columna("grupo_soporte", Columna(valores[0]));
    t.agregar_columna("banda_similitud", Columna(valores[1]));
    t.agregar_columna("segmento", Columna(valores[2]));
    cm.volcar(t);
    return t;
}

// ---------------------------------------------------------------- the backtest

ResultadoEstabilidad ejecutar_estabilidad_backtest(const ContextoAnalisis& historia, const OpcionesBacktest& opciones) {
    ResultadoEstabilidad r;
    r.empresa_id = historia.empresa_id();
    // Has to run first, since the strata are cut from the first appearances it leaves in
    // r.analisis.
    r.analisis = analisis::ejecutar_analisis_backtest(historia, opciones);
    Estratos e = preparar_estratos(r.analisis.primera_aparicion);
    // Only the table is moved out of e. The two sets of cuts are separate members and can still be
    // read afterwards.
    r.datos = std::move(e.datos);
    r.cortes_similitud = e.cortes_similitud;
    r.cortes_consenso = e.cortes_consenso;
    // mostrar_resultados repeats these lists to find the label columns, so a change here has to be
    // made there as well.
    const std::vector<std::string> soporte{"grupo_soporte"}, consenso{"banda_consenso"},
        combo{"grupo_soporte", "banda_similitud"};
    // Each detail table must exist before its summary, which reads nothing but the detail and is
    // given the same dims.
    r.soporte_corte = construir_detalle_por_corte(r.datos, soporte);
    r.soporte_estabilidad = resumir_estabilidad_temporal(r.soporte_corte, soporte);
    r.consenso_corte = construir_detalle_por_corte(r.datos, consenso);
    r.consenso_estabilidad = resumir_estabilidad_temporal(r.consenso_corte, consenso);
    r.combo_corte = construir_detalle_por_corte(r.datos, combo);
    r.combo_estabilidad = resumir_estabilidad_temporal(r.combo_corte, combo);
    r.segmentos = resumir_por_segmento(r.datos);
    r.combo_concentracion_segmento = analizar_concentracion_segmento(r.datos, combo);
    r.consenso_concentracion_segmento = analizar_concentracion_segmento(r.datos, consenso);
    r.soporte_concentracion_segmento = analizar_concentracion_segmento(r.datos, soporte);
    r.combo_segmento = detalle_combo_segmento(r.datos);
    return r;
}

ResultadoEstabilidad ejecutar_estabilidad_backtest(std::int64_t empresa_id, const OpcionesBacktest& opciones) {
    // Rejects a bad horizon before the context of the company is loaded.
    if (opciones.horizonte_dias <= 0) throw core::plataforma::ErrorValor("horizonte_dias debe ser mayor que cero.");
    return ejecutar_estabilidad_backtest(*crecer::cargar_contexto_crecer(empresa_id), opciones);
}

// ---------------------------------------------------------------- console

namespace {

using namespace crecer_backtest::detalle;

// Joins the labels of one row in the order of dims, for example "6+ / Q4 ALTO". A missing label is
// written as "None", so the number of parts stays the same.
std::string etiqueta(const Tabla& t, const std::vector<std::string>& dims, std::size_t i) {
    std::string r;
    for (std::size_t d = 0; d < dims.size(); ++d) {
        if (d) r += " / ";
        const auto v = t.textos(dims[d]);
        r += v.valido(i) ? v[i] : std::string("None");
    }
    return r;
}

// Needs the two Wilson columns, which volcar, resumir_estabilidad_temporal and
// analizar_concentracion_segmento write under the same names. That lets one function serve the
// different tables.
std::string wilson_de(const Tabla& t, std::size_t i) {
    return "   Wilson " + pct(t.reales("wilson_inferior")[i], 2, 6) + "-" + pct(t.reales("wilson_superior")[i], 2, 6);
}

// The widths are parameters because pooled tables hold larger counts than tables per cut. The rate
// keeps a fixed width, so it lines up within a listing.
std::string cuentas(const Tabla& t, std::size_t i, std::size_t ancho_c, std::size_t ancho_a) {
    return cuenta(static_cast<double>(t.enteros("candidatos")[i]), ancho_c) + " cand.   " +
           cuenta(static_cast<double>(t.enteros("adoptados")[i]), ancho_a) + " adop.   " +
           pct(t.reales("tasa_adopcion")[i], 2, 7);
}

void titulo_doble(const std::string& titulo) {
    linea();
    linea(regla('=', 135));
    linea(titulo);
    linea(regla('=', 135));
}

void titulo_simple(const std::string& titulo) {
    linea();
    linea(titulo);
    linea(regla('-', 135));
}

}  // namespace

// The fractions are relative to the cuts in which the group appeared and not to all cuts run. A
// group seen in 4 cuts with adoptions in 3 prints 3/4, even if the backtest ran 10.
void mostrar_estabilidad(const Tabla& t, const std::vector<std::string>& dims) {
    for (std::size_t i = 0; i < t.filas(); ++i) {
        const auto presentes = std::to_string(t.enteros("cortes_presentes")[i]);
        const auto mayor = t.fechas("corte_mayor_aporte");
        linea(texto(etiqueta(t, dims, i), 22) + "   " + cuentas(t, i, 6, 4) + wilson_de(t, i) + "   cortes adop. " +
              std::to_string(t.enteros("cortes_con_adopcion")[i]) + "/" + presentes + "   supera base " +
              std::to_string(t.enteros("cortes_superan_base")[i]) + "/" + presentes + "   concentración corte " +
              pct(t.reales("concentracion_adopciones_corte")[i], 1, 6) + "   máx " +
              (mayor.valido(i) ? texto_iso(mayor[i]) : std::string("-")));
    }
}

// Prints the rows in table order, which is by ascending cut as construir_detalle_por_corte leaves
// them. The lift shown is against the base of that same cut.
void mostrar_detalle_corte(const Tabla& t, const std::vector<std::string>& dims) {
    for (std::size_t i = 0; i < t.filas(); ++i)
        linea(texto_iso(t.fechas("fecha_corte")[i]) + "   " + texto(etiqueta(t, dims, i), 22) + "   " +
              cuentas(t, i, 5, 3) + wilson_de(t, i) + "   lift " + dec(t.reales("lift")[i], 2, 5) + "x");
}

void mostrar_resultados(const ResultadoEstabilidad& r) {
    const auto& rolling = r.analisis.rolling;
    // The global rate is computed again from the stored rows, since the result does not carry it.
    // With no rows it prints as zero.
    const auto ad = analisis::detalle::adoptados(r.datos);
    const double global = tasa_de(ad, todas(r.datos.filas()));
    linea();
    linea(regla('=', 135));
    linea(" ORBEL COMERCIAL - CRECER / ESTABILIDAD DE EVIDENCIA");
    linea(regla('=', 135));
    linea();
    linea(std::string("Versión módulo: ") + VERSION_MODULO);
    linea();
    linea("Empresa: " + std::to_string(r.empresa_id));
    linea("Horizonte: " + std::to_string(rolling.horizonte_dias) + " días");
    linea("Cortes analizados: " + std::to_string(rolling.fechas_ejecutadas.size()));
    linea("Periodo: " + texto_iso(rolling.fecha_inicio) + " a " + texto_iso(rolling.fecha_fin));
    linea("Primera aparición analizada: " + agrupado(static_cast<std::int64_t>(r.datos.filas())) + " oportunidades");
    linea("Tasa global primera aparición: " + pct(global, 2));

    linea();
    linea("CORTES DESCRIPTIVOS UTILIZADOS EN TODOS LOS PERIODOS");
    linea(regla('-', 100));
    linea("Similitud media soporte: P25=" + dec(r.cortes_similitud.p25, 3) +
          "   P50=" + dec(r.cortes_similitud.p50, 3) + "   P75=" + dec(r.cortes_similitud.p75, 3));
    linea("Consenso ponderado: P25=" + dec(r.cortes_consenso.p25, 3) + "   P50=" + dec(r.cortes_consenso.p50, 3) +
          "   P75=" + dec(r.cortes_consenso.p75, 3));

    // Must list the same columns in the same order as ejecutar_estabilidad_backtest, because
    // etiqueta looks each one up by name in the tables.
    const std::vector<std::string> soporte{"grupo_soporte"}, consenso{"banda_consenso"},
        combo{"grupo_soporte", "banda_similitud"};
    titulo_doble(" SOPORTE - ESTABILIDAD GLOBAL ENTRE CORTES");
    mostrar_estabilidad(r.soporte_estabilidad, soporte);
    titulo_simple("SOPORTE - DETALLE POR CORTE");
    mostrar_detalle_corte(r.soporte_corte, soporte);
    titulo_doble(" CONSENSO PONDERADO - ESTABILIDAD ENTRE CORTES");
    mostrar_estabilidad(r.consenso_estabilidad, consenso);
    titulo_simple("CONSENSO PONDERADO - DETALLE POR CORTE");
    mostrar_detalle_corte(r.consenso_corte, consenso);
    titulo_doble(" SOPORTE + SIMILITUD - ESTABILIDAD ENTRE CORTES");
    mostrar_estabilidad(r.combo_estabilidad, combo);
    titulo_simple("SOPORTE + SIMILITUD - DETALLE POR CORTE");
    mostrar_detalle_corte(r.combo_corte, combo);

    titulo_doble(" DESEMPEÑO GENERAL POR SEGMENTO");
    const Tabla& s = r.segmentos;
    for (std::size_t i = 0; i < s.filas(); ++i)
        linea(texto(s.textos("segmento")[i], 30) + "   " + cuentas(s, i, 5, 3) + wilson_de(s, i) +
              "   participación adopciones " + pct(s.reales("participacion_adopciones")[i], 1, 6));

    titulo_doble(" SOPORTE + SIMILITUD - CONCENTRACIÓN POR SEGMENTO");
    // For a group without adoptions the leading segment prints as blank padding and its
    // concentration as zero.
    const Tabla& c = r.combo_concentracion_segmento;
    for (std::size_t i = 0; i < c.filas(); ++i)
        linea(texto(c.textos("grupo_soporte")[i], 4) + " / " + texto(c.textos("banda_similitud")[i], 10) + "   " +
              cuentas(c, i, 5, 3) + wilson_de(c, i) + "   segmentos " +
              crecer_detalle::derecha(std::to_string(c.enteros("segmentos_presentes")[i]), 2) +
              "   mayor aporte: " + texto(c.textos("segmento_mayor_aporte")[i], 25) + "   " +
              pct(c.reales("concentracion_adopciones_segmento")[i], 1, 6));

    const Tabla& k = r.combo_segmento;
    // Keeps the heading from appearing above an empty list.
    if (k.filas() > 0) {
        titulo_simple("TOP 30 COMBINACIONES SEGMENTO / SOPORTE / SIMILITUD POR ADOPCIONES");
        // The rows are already sorted by adoptions, so taking the first ones gives the top of the
        // list. The minimum keeps the loop inside a table with fewer than 30 rows.
        for (std::size_t i = 0; i < std::min<std::size_t>(30, k.filas()); ++i)
            linea(texto(k.textos("segmento")[i], 28) + "   " + texto(k.textos("grupo_soporte")[i], 4) + "   " +
                  texto(k.textos("banda_similitud")[i], 10) + "   " + cuentas(k, i, 5, 3) + wilson_de(k, i));
    }
    linea();
    std::cout.flush();
}

}  // namespace core::motores::crecer_backtest_estabilidad

/*
 * Turns the candidates of a rolling backtest into small summary tables and prints them as a
 * console report. ejecutar_analisis_backtest runs the backtest, reduces its rows to one per client
 * and product, checks that reduction, and derives the remaining tables from the full set, the
 * reduced set or both. The band and support functions share quartile cuts and label strings, so
 * the labels they assign must match the lists their tables are built from. mostrar_resultados
 * looks up finished columns by name, so a renamed column has to change where it is built and where
 * it is printed.
 */
#include "core/motores/crecer/crecer_backtest_analisis.hpp"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <map>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "core/motores/crecer/crecer_detalle.hpp"
#include "core/plataforma/errores.hpp"

namespace core::motores::crecer_backtest_analisis {

using core::plataforma::Columna;
using core::plataforma::ErrorValor;
using core::plataforma::Mascara;
using core::plataforma::TipoColumna;
using core::plataforma::texto_iso;

namespace detalle {

// Gives one flag per row in row order, so callers can index it with the table's row numbers. A
// missing flag counts as not adopted, which keeps that row in the denominator of a rate.
std::vector<bool> adoptados(const Tabla& t) {
    std::vector<bool> r(t.filas(), false);
    // Returning before the column is read lets an empty table without an adoptado column pass.
    if (t.filas() == 0) return r;
    const auto a = t.booleanos("adoptado");
    for (std::size_t i = 0; i < t.filas(); ++i) r[i] = a.valido(i) && a[i];
    return r;
}

// Converts in place and does nothing when the column already holds dates, so it can be called
// again on the same table. cortes_de and filas_de_corte read the column as dates and rely on this
// step for a table that arrived with text.
void fechas_de_corte(Tabla& t) {
    if (t.tipo("fecha_corte_backtest") != TipoColumna::fecha) t.convertir("fecha_corte_backtest", TipoColumna::fecha);
}

std::vector<Fecha> cortes_de(const Tabla& t) {
    // The set removes repeated dates and sorts them in one step: rows dated March, January, March
    // give January, March.
    std::set<Fecha> s;
    if (t.filas() == 0) return {};
    const auto f = t.fechas("fecha_corte_backtest");
    for (std::size_t i = 0; i < f.size(); ++i)
        if (f.valido(i)) s.insert(f[i]);
    return {s.begin(), s.end()};
}

// Row numbers come out in ascending order. A row without a cut date belongs to no cut, just as
// cortes_de skips it, so it is absent from per-cut figures while still counting in whole-table
// ones.
std::vector<std::size_t> filas_de_corte(const Tabla& t, Fecha corte) {
    std::vector<std::size_t> r;
    if (t.filas() == 0) return r;
    const auto f = t.fechas("fecha_corte_backtest");
    for (std::size_t i = 0; i < f.size(); ++i)
        if (f.valido(i) && f[i] == corte) r.push_back(i);
    return r;
}

}  // namespace detalle

namespace {

using Par = std::pair<std::int64_t, std::int64_t>;
using crecer_backtest::detalle::HashPar;

// Rows of each pair with both ids present.
std::unordered_map<Par, std::int64_t, HashPar> contar_pares(const Tabla& t) {
    // operator[] starts a new pair at zero before the increment, so a stored count is at least 1.
    // analizar_recurrencia depends on that.
    std::unordered_map<Par, std::int64_t, HashPar> r;
    const auto c = t.enteros("cliente_id_orbel");
    const auto p = t.enteros("producto_id_orbel");
    for (std::size_t i = 0; i < t.filas(); ++i)
        if (c.valido(i) && p.valido(i)) ++r[{c[i], p[i]}];
    return r;
}

// A base of zero gives 0 instead of a division, so a table without adoptions shows lift 0 rather
// than NaN.
double cociente(double a, double b) { return b > 0 ? a / b : 0.0; }

// Share of true flags over all rows, used as the base of the lifts in analizar_bandas and
// analizar_soporte_similitud. An empty vector gives 0.
double tasa_de(const std::vector<bool>& ad) {
    std::int64_t n = 0;
    for (bool b : ad) n += b;
    return ad.empty() ? 0.0 : static_cast<double>(n) / static_cast<double>(ad.size());
}

// Spelling and order both matter. analizar_bandas compares these strings with the result of
// asignar_banda, and analizar_soporte_similitud takes the first four by index, so "SIN DATO" has
// to stay last.
const std::vector<std::string>& BANDAS() {
    static const std::vector<std::string> b{"Q1 BAJO", "Q2", "Q3", "Q4 ALTO", "SIN DATO"};
    return b;
}
// Must hold the same strings that clasificar_soporte returns. A group missing here would drop its
// rows from the support and similarity table without an error.
const std::vector<std::string>& GRUPOS_SOPORTE() {
    static const std::vector<std::string> g{"1-2", "3-5", "6+"};
    return g;
}

}  // namespace

// ---------------------------------------------------------------- first appearances

Tabla construir_primera_aparicion(const Tabla& candidatos) {
    // This copy has no apariciones_par column, so a caller that reads that column has to check for
    // rows first.
    if (candidatos.filas() == 0) return candidatos.copia();
    // Cut dates are read as dates; a table that already holds them is not copied.
    Tabla convertida;
    if (candidatos.tipo("fecha_corte_backtest") != TipoColumna::fecha) {
        convertida = candidatos.copia();
        detalle::fechas_de_corte(convertida);
    }
    // convertida has columns only if the branch above filled it, so the column count tells which
    // table to use.
    const Tabla& t = convertida.columnas() > 0 ? convertida : candidatos;
    // Counted on the full table, before rows are dropped. The reduced table holds one row per pair
    // and would give 1 for each.
    const auto cuentas = contar_pares(t);
    // The cut date leads the sort, which makes the first row met for a pair its earliest one. With
    // pair (7, 20) in January, March and April, the January row is kept and later gets
    // apariciones_par 3.
    const auto orden = t.orden({core::plataforma::asc("fecha_corte_backtest"),
                                core::plataforma::asc("cliente_id_orbel"), core::plataforma::asc("producto_id_orbel")});
    // The first row of each pair in that order (a missing id equals a missing id).
    const auto c = t.enteros("cliente_id_orbel");
    const auto p = t.enteros("producto_id_orbel");
    // insert reports whether the key is new, so only the first row of a pair passes. INT64_MIN
    // fills in for a missing id in the key, which makes two missing ids equal and keeps (missing,
    // 20) apart from (7, 20).
    std::unordered_set<Par, HashPar> vistos;
    std::vector<std::size_t> filas;
    for (const std::size_t i : orden)
        if (vistos.insert({c.valido(i) ? c[i] : INT64_MIN, p.valido(i) ? p[i] : INT64_MIN}).second) filas.push_back(i);
    Tabla r = t.tomar(filas);
    const auto rc = r.enteros("cliente_id_orbel");
    const auto rp = r.enteros("producto_id_orbel");
    // Rows with a missing id were left out of contar_pares and keep this starting value of 1. For
    // the others at() finds its key, because each row was taken from the table that was counted.
    std::vector<std::int64_t> apariciones(r.filas(), 1);
    for (std::size_t i = 0; i < r.filas(); ++i)
        if (rc.valido(i) && rp.valido(i)) apariciones[i] = cuentas.at({rc[i], rp[i]});
    r.agregar_columna("apariciones_par", Columna(apariciones));
    return r;
}

// Works on the number of rows per pair. Counts of 1, 1 and 4 give 3 unique pairs, 2 seen once, 1
// recurrent, a maximum of 4 and a mean of 2.
Recurrencia analizar_recurrencia(const Tabla& candidatos) {
    Recurrencia r;
    if (candidatos.filas() == 0) return r;
    std::vector<double> n;
    for (const auto& [par, k] : contar_pares(candidatos)) {
        n.push_back(static_cast<double>(k));
        // The comparison adds 0 or 1. Since a count is at least 1, each pair lands in exactly one
        // of the two counters, and together they equal pares_unicos.
        r.pares_una_aparicion += k == 1;
        r.pares_recurrentes += k > 1;
        r.apariciones_max = std::max(r.apariciones_max, k);
    }
    r.pares_unicos = static_cast<std::int64_t>(n.size());
    // Counts all rows, also those without one of the ids, so it can be larger than the sum of the
    // per-pair counts.
    r.observaciones = static_cast<std::int64_t>(candidatos.filas());
    r.apariciones_promedio = crecer_detalle::media(n);
    r.apariciones_mediana = crecer_detalle::cuantil(n, 0.5);
    r.apariciones_p75 = crecer_detalle::cuantil(n, 0.75);
    return r;
}

// Calls calcular_resumen once over all rows and once over the rows ranked 1, so the general and
// the top-1 figures share the same definitions.
ResumenVista resumir_vista(const Tabla& candidatos, const std::string& nombre) {
    ResumenVista v;
    v.vista = nombre;
    const auto todo = crecer_backtest::calcular_resumen(candidatos);
    v.candidatos = todo.candidatos;
    v.adoptados = todo.adoptados;
    v.tasa_adopcion = todo.tasa_adopcion;
    v.clientes = todo.clientes;
    v.clientes_con_adopcion = todo.clientes_con_adopcion;
    v.tasa_clientes = todo.tasa_clientes_con_adopcion;
    // Without rows or without a ranking column the top-1 fields keep their zeros, so a zero there
    // can also mean that there was no ranking to read.
    if (candidatos.filas() > 0 && candidatos.tiene_columna("ranking_candidato")) {
        const auto top =
            crecer_backtest::calcular_resumen(candidatos.filtrar(candidatos.enteros("ranking_candidato").igual(1)));
        v.top1_candidatos = top.candidatos;
        v.top1_adoptados = top.adoptados;
        v.top1_tasa = top.tasa_adopcion;
    }
    return v;
}

// Each record pushes one value to every vector, which keeps the columns equally long. A new field
// needs its vector, its push and its column together.
Tabla tabla_vistas(const std::vector<ResumenVista>& vistas) {
    std::vector<std::string> nombre;
    std::vector<std::int64_t> cand, adop, cli, cli_adop, t1, t1_adop;
    std::vector<double> tasa, tasa_cli, t1_tasa;
    for (const auto& v : vistas) {
        nombre.push_back(v.vista);
        cand.push_back(v.candidatos);
        adop.push_back(v.adoptados);
        tasa.push_back(v.tasa_adopcion);
        cli.push_back(v.clientes);
        cli_adop.push_back(v.clientes_con_adopcion);
        tasa_cli.push_back(v.tasa_clientes);
        t1.push_back(v.top1_candidatos);
        t1_adop.push_back(v.top1_adoptados);
        t1_tasa.push_back(v.top1_tasa);
    }
    Tabla t;
    t.agregar_columna("vista", Columna(nombre));
    t.agregar_columna("candidatos", Columna(cand));
    t.agregar_columna("adoptados", Columna(adop));
    t.agregar_columna("tasa_adopcion", Columna(tasa));
    t.agregar_columna("clientes", Columna(cli));
    t.agregar_columna("clientes_con_adopcion", Columna(cli_adop));
    t.agregar_columna("tasa_clientes", Columna(tasa_cli));
    t.agregar_columna("top1_candidatos", Columna(t1));
    t.agregar_columna("top1_adoptados", Columna(t1_adop));
    t.agregar_columna("top1_tasa", Columna(t1_tasa));
    return t;
}

// Sets the full candidates beside the first appearances, cut by cut. If a cut has 40 rows, of
// which 10 are first appearances and 3 of those were adopted, the row shows 40 operational
// observations, 10 first appearances and a first-appearance rate of 0.3.
Tabla analizar_estabilidad_por_corte(const Tabla& todos_in, const Tabla& primera_in) {
    if (todos_in.filas() == 0) return Tabla{};
    // The date conversion works in place, so both inputs are copied first and the caller's tables
    // stay as they were.
    Tabla todos = todos_in.copia();
    detalle::fechas_de_corte(todos);
    Tabla primera = primera_in.copia();
    // An empty table can skip the conversion, because filas_de_corte returns before reading its
    // date column.
    if (primera.filas() > 0) detalle::fechas_de_corte(primera);
    const auto cortes = detalle::cortes_de(todos);
    // Reached when there are rows but none of them has a cut date.
    if (cortes.empty()) return Tabla{};
    std::vector<Fecha> f;
    std::vector<std::int64_t> obs, adop_op, prim, adop_prim, t1, t1_adop;
    std::vector<double> tasa_op, tasa_prim, t1_tasa;
    // The full table sets the list of cuts. A cut whose pairs had all appeared earlier still gets
    // its row, built from an empty selection of first appearances.
    for (const Fecha corte : cortes) {
        const auto filas_t = detalle::filas_de_corte(todos, corte);
        const auto filas_p = detalle::filas_de_corte(primera, corte);
        const auto op = crecer_backtest::calcular_resumen(todos.tomar(filas_t));
        Tabla p = primera.tomar(filas_p);
        const auto pr = crecer_backtest::calcular_resumen(p);
        // Stays default-built when the cut brought no first appearance, so the ranking column is
        // read only where there are rows.
        crecer_backtest::ResumenAdopcion top;
        if (p.filas() > 0) top = crecer_backtest::calcular_resumen(p.filtrar(p.enteros("ranking_candidato").igual(1)));
        f.push_back(corte);
        obs.push_back(op.candidatos);
        adop_op.push_back(op.adoptados);
        tasa_op.push_back(op.tasa_adopcion);
        prim.push_back(pr.candidatos);
        adop_prim.push_back(pr.adoptados);
        tasa_prim.push_back(pr.tasa_adopcion);
        t1.push_back(top.candidatos);
        t1_adop.push_back(top.adoptados);
        t1_tasa.push_back(top.tasa_adopcion);
    }
    Tabla t;
    t.agregar_columna("fecha_corte", Columna(f));
    t.agregar_columna("obs_operativas", Columna(obs));
    t.agregar_columna("adoptados_operativos", Columna(adop_op));
    t.agregar_columna("tasa_operativa", Columna(tasa_op));
    t.agregar_columna("primeras_apariciones", Columna(prim));
    t.agregar_columna("adoptados_primera", Columna(adop_prim));
    t.agregar_columna("tasa_primera", Columna(tasa_prim));
    t.agregar_columna("top1_primera", Columna(t1));
    t.agregar_columna("top1_adoptados", Columna(t1_adop));
    t.agregar_columna("top1_tasa", Columna(t1_tasa));
    return t;
}

// ---------------------------------------------------------------- bands and support

Cortes calcular_cortes_cuartiles(const Tabla& datos, const std::string& columna) {
    // NaN is dropped together with missing values, since it has no place in an ordering and would
    // upset the quantiles.
    std::vector<double> v;
    for (const auto& x : crecer_detalle::numeros(datos, columna))
        if (x && !std::isnan(*x)) v.push_back(*x);
    // All three cuts are zero here. They misplace nothing, because a column without usable values
    // sends each row to "SIN DATO" before a cut is compared.
    if (v.empty()) return {};
    return {crecer_detalle::cuantil(v, 0.25), crecer_detalle::cuantil(v, 0.5), crecer_detalle::cuantil(v, 0.75)};
}

// Each cut is an inclusive upper limit, so the tests must run from the lowest up. With cuts 0.2,
// 0.4 and 0.6, the value 0.4 is "Q2" and 0.41 is "Q3". When two cuts coincide, the band between
// them stays empty.
std::string asignar_banda(std::optional<double> valor, const Cortes& c) {
    if (!valor || std::isnan(*valor)) return "SIN DATO";
    if (*valor <= c.p25) return "Q1 BAJO";
    if (*valor <= c.p50) return "Q2";
    if (*valor <= c.p75) return "Q3";
    return "Q4 ALTO";
}

std::string clasificar_soporte(double valor) {
    if (valor <= 2) return "1-2";
    if (valor <= 5) return "3-5";
    return "6+";
}

// Splits the rows by the quartiles of one column and measures adoption in each band. If 2 of 10
// rows are adopted overall and a band holds 4 rows with 2 adopted, its rate is 0.5 and its lift is
// 0.5 / 0.2 = 2.5.
BandaMetrica analizar_bandas(const Tabla& datos, const std::string& columna, const std::string& nombre_metrica) {
    BandaMetrica r;
    r.metrica = nombre_metrica;
    r.columna = columna;
    std::vector<std::string> banda;
    std::vector<std::int64_t> cand, adop;
    std::vector<double> tasa, lift, minimo, med, maximo;
    if (datos.filas() > 0) {
        r.cortes = calcular_cortes_cuartiles(datos, columna);
        const auto valores = crecer_detalle::numeros(datos, columna);
        const auto ad = detalle::adoptados(datos);
        // The base covers all rows, including those in "SIN DATO", so the lifts of the bands
        // compare against one common rate.
        const double total = tasa_de(ad);
        for (const auto& b : BANDAS()) {
            std::int64_t n = 0, a = 0;
            std::vector<double> v;
            for (std::size_t i = 0; i < datos.filas(); ++i) {
                // The table is scanned once per band, which yields the output in the order of
                // BANDAS without a sort.
                if (asignar_banda(valores[i], r.cortes) != b) continue;
                ++n;
                a += ad[i];
                if (valores[i] && !std::isnan(*valores[i])) v.push_back(*valores[i]);
            }
            // A band without rows is left out, so the table can have fewer rows than BANDAS has
            // labels. This also protects the division below.
            if (n == 0) continue;
            banda.push_back(b);
            cand.push_back(n);
            adop.push_back(a);
            const double t = static_cast<double>(a) / static_cast<double>(n);
            tasa.push_back(t);
            lift.push_back(cociente(t, total));
            // v is empty only for "SIN DATO", because the other bands require a usable value. The
            // 0.0 shown there is a filler and not a measured value.
            minimo.push_back(v.empty() ? 0.0 : *std::min_element(v.begin(), v.end()));
            maximo.push_back(v.empty() ? 0.0 : *std::max_element(v.begin(), v.end()));
            med.push_back(v.empty() ? 0.0 : core::plataforma::mediana_de(v));
        }
    }
    // The columns are added outside the row check, so an empty input still yields a table with its
    // full set of columns.
    r.tabla.agregar_columna("banda", Columna(banda));
    r.tabla.agregar_columna("candidatos", Columna(cand));
    r.tabla.agregar_columna("adoptados", Columna(adop));
    r.tabla.agregar_columna("tasa_adopcion", Columna(tasa));
    r.tabla.agregar_columna("lift_vs_total", Columna(lift));
    r.tabla.agregar_columna("minimo", Columna(minimo));
    r.tabla.agregar_columna("mediana", Columna(med));
    r.tabla.agregar_columna("maximo", Columna(maximo));
    return r;
}

Tabla analizar_soporte_primera_aparicion(const Tabla& datos) { return crecer_backtest::resumen_por_soporte(datos); }

// Crosses the support groups with the similarity bands, using quartiles taken from the same rows.
// A combination without rows produces no line.
SoporteSimilitud analizar_soporte_similitud(const Tabla& datos) {
    SoporteSimilitud r;
    std::vector<std::string> sop, sim;
    std::vector<std::int64_t> cand, adop;
    std::vector<double> tasa, lift;
    if (datos.filas() > 0) {
        r.cortes_similitud = calcular_cortes_cuartiles(datos, "similitud_media_soporte");
        const auto similitud = crecer_detalle::numeros(datos, "similitud_media_soporte");
        const auto soporte = crecer_detalle::numeros(datos, "comparables_producto");
        const auto ad = detalle::adoptados(datos);
        const double total = tasa_de(ad);
        std::vector<std::string> banda(datos.filas()), grupo(datos.filas());
        for (std::size_t i = 0; i < datos.filas(); ++i) {
            banda[i] = asignar_banda(similitud[i], r.cortes_similitud);
            // A row without support goes to "6+". A NaN ends there too, since both comparisons in
            // clasificar_soporte fail for it.
            grupo[i] = soporte[i] ? clasificar_soporte(*soporte[i]) : "6+";
        }
        // The bound of 4 leaves out "SIN DATO", so rows without similarity appear in no
        // combination although they still count in total. The candidates of this table can
        // therefore add up to less than the rows of datos.
        for (const auto& g : GRUPOS_SOPORTE())
            for (std::size_t b = 0; b < 4; ++b) {
                std::int64_t n = 0, a = 0;
                for (std::size_t i = 0; i < datos.filas(); ++i)
                    if (grupo[i] == g && banda[i] == BANDAS()[b]) {
                        ++n;
                        a += ad[i];
                    }
                if (n == 0) continue;
                sop.push_back(g);
                sim.push_back(BANDAS()[b]);
                cand.push_back(n);
                adop.push_back(a);
                const double t = static_cast<double>(a) / static_cast<double>(n);
                tasa.push_back(t);
                lift.push_back(cociente(t, total));
            }
    }
    r.tabla.agregar_columna("soporte", Columna(sop));
    r.tabla.agregar_columna("similitud", Columna(sim));
    r.tabla.agregar_columna("candidatos", Columna(cand));
    r.tabla.agregar_columna("adoptados", Columna(adop));
    r.tabla.agregar_columna("tasa_adopcion", Columna(tasa));
    r.tabla.agregar_columna("lift_vs_total", Columna(lift));
    return r;
}

// The first text must be a column of the first-appearance table, and the second is only a heading.
// Both ejecutar_analisis_backtest and mostrar_resultados walk this list, so a new entry is
// computed and printed without further changes.
const std::vector<std::pair<std::string, std::string>>& METRICAS_EVIDENCIA() {
    static const std::vector<std::pair<std::string, std::string>> m{
        {"similitud_media_soporte", "SIMILITUD MEDIA SOPORTE"},
        {"consenso_ponderado", "CONSENSO PONDERADO"},
        {"consenso_comparables", "CONSENSO SIMPLE"},
        {"factor_calidad_soporte", "FACTOR CALIDAD SOPORTE"},
        {"penetracion_segmento", "PENETRACIÓN SEGMENTO"},
        {"penetracion_wilson_95", "WILSON 95%"}};
    return m;
}

// ---------------------------------------------------------------- the analysis

void validar_primera_aparicion(const Tabla& primera) {
    if (primera.filas() == 0) return;
    // Two empty optionals compare equal, so rows that lack the same ids count as duplicates.
    // construir_primera_aparicion treats missing ids the same way, and its output passes this
    // check.
    std::set<std::pair<std::optional<std::int64_t>, std::optional<std::int64_t>>> vistos;
    const auto c = primera.enteros("cliente_id_orbel");
    const auto p = primera.enteros("producto_id_orbel");
    for (std::size_t i = 0; i < primera.filas(); ++i)
        if (!vistos.insert({c.opcional(i), p.opcional(i)}).second)
            throw ErrorValor("La vista de primera aparición contiene pares cliente-producto duplicados.");
}

// The steps depend on each other: the candidates come from the rolling result, the first
// appearances from the candidates, and the check runs before a table is derived from them.
ResultadoAnalisis ejecutar_analisis_backtest(const ContextoAnalisis& historia, const OpcionesBacktest& opciones) {
    ResultadoAnalisis r;
    r.empresa_id = historia.empresa_id();
    r.rolling = crecer_backtest_rolling::ejecutar_backtest_rolling(historia, opciones);
    r.candidatos = r.rolling.candidatos.copia();
    r.primera_aparicion = construir_primera_aparicion(r.candidatos);
    validar_primera_aparicion(r.primera_aparicion);
    r.resumen_vistas = tabla_vistas({resumir_vista(r.candidatos, "TODAS LAS PREDICCIONES"),
                                     resumir_vista(r.primera_aparicion, "PRIMERA APARICIÓN")});
    r.recurrencia = analizar_recurrencia(r.candidatos);
    r.estabilidad = analizar_estabilidad_por_corte(r.candidatos, r.primera_aparicion);
    // Bands and support tables read first appearances only, so a pair that recurs over many cuts
    // weighs as much as one seen once.
    for (const auto& [columna, nombre] : METRICAS_EVIDENCIA())
        r.bandas.emplace_back(columna, analizar_bandas(r.primera_aparicion, columna, nombre));
    r.soporte = analizar_soporte_primera_aparicion(r.primera_aparicion);
    r.soporte_similitud = analizar_soporte_similitud(r.primera_aparicion);
    return r;
}

ResultadoAnalisis ejecutar_analisis_backtest(std::int64_t empresa_id, const OpcionesBacktest& opciones) {
    // Checked before the context is loaded, so a bad horizon fails at once. The overload that
    // takes a context hands its options straight to the rolling backtest.
    if (opciones.horizonte_dias <= 0) throw ErrorValor("horizonte_dias debe ser mayor que cero.");
    return ejecutar_analisis_backtest(*crecer::cargar_contexto_crecer(empresa_id), opciones);
}

// ---------------------------------------------------------------- console

void mostrar_banda(const BandaMetrica& a) {
    using namespace crecer_backtest::detalle;
    linea();
    linea(a.metrica);
    linea(regla('-', 95));
    linea("Cortes descriptivos: P25=" + dec(a.cortes.p25, 3) + "   P50=" + dec(a.cortes.p50, 3) +
          "   P75=" + dec(a.cortes.p75, 3));
    // Expects the column names set by analizar_bandas. minimo and maximo stay in the table but are
    // not printed.
    const Tabla& t = a.tabla;
    for (std::size_t i = 0; i < t.filas(); ++i)
        linea(texto(t.textos("banda")[i], 12) + cuenta(static_cast<double>(t.enteros("candidatos")[i]), 7) +
              " candidatos   " + cuenta(static_cast<double>(t.enteros("adoptados")[i]), 5) + " adoptados   " +
              pct(t.reales("tasa_adopcion")[i], 2, 7) + "   lift " + dec(t.reales("lift_vs_total")[i], 2, 5) +
              "x   mediana " + dec(t.reales("mediana")[i], 3));
}

void mostrar_resultados(const ResultadoAnalisis& r) {
    using namespace crecer_backtest::detalle;
    banner(" ORBEL COMERCIAL - CRECER / ANÁLISIS DEL BACKTEST", 120);
    linea();
    linea(std::string("Versión módulo: ") + VERSION_MODULO);
    linea();
    linea("Empresa: " + std::to_string(r.empresa_id));
    linea("Horizonte: " + std::to_string(r.rolling.horizonte_dias) + " días");
    linea("Cortes ejecutados: " + std::to_string(r.rolling.fechas_ejecutadas.size()));
    linea("Periodo: " + texto_iso(r.rolling.fecha_inicio) + " a " + texto_iso(r.rolling.fecha_fin));

    encabezado("RECURRENCIA DE OPORTUNIDADES", 80);
    const Recurrencia& q = r.recurrencia;
    linea("Observaciones candidato-fecha: " + agrupado(q.observaciones));
    linea("Pares cliente-producto únicos: " + agrupado(q.pares_unicos));
    linea("Apariciones promedio por par: " + dec(q.apariciones_promedio, 2));
    linea("Mediana apariciones: " + dec(q.apariciones_mediana, 1));
    linea("Percentil 75 apariciones: " + dec(q.apariciones_p75, 1));
    linea("Máximo de apariciones: " + agrupado(q.apariciones_max));
    linea("Pares vistos una sola vez: " + agrupado(q.pares_una_aparicion));
    linea("Pares recurrentes: " + agrupado(q.pares_recurrentes));

    encabezado("TODAS LAS PREDICCIONES VS PRIMERA APARICIÓN", 120);
    const Tabla& v = r.resumen_vistas;
    // The rows come in the order in which ejecutar_analisis_backtest listed the views, all
    // predictions first.
    for (std::size_t i = 0; i < v.filas(); ++i)
        linea(texto(v.textos("vista")[i], 25) + cuenta(static_cast<double>(v.enteros("candidatos")[i]), 7) +
              " candidatos   " + cuenta(static_cast<double>(v.enteros("adoptados")[i]), 5) + " adoptados   " +
              pct(v.reales("tasa_adopcion")[i], 2, 7) + "   TOP1 " + pct(v.reales("top1_tasa")[i], 2, 7));

    encabezado("ESTABILIDAD POR FECHA - PRIMERA APARICIÓN", 120);
    const Tabla& e = r.estabilidad;
    for (std::size_t i = 0; i < e.filas(); ++i)
        linea(texto_iso(e.fechas("fecha_corte")[i]) + "   operativo " + pct(e.reales("tasa_operativa")[i], 2, 7) +
              "   primeras " + cuenta(static_cast<double>(e.enteros("primeras_apariciones")[i]), 5) + "   adoptadas " +
              cuenta(static_cast<double>(e.enteros("adoptados_primera")[i]), 4) + "   tasa primera " +
              pct(e.reales("tasa_primera")[i], 2, 7) + "   TOP1 primera " + pct(e.reales("top1_tasa")[i], 2, 7));

    encabezado("ADOPCIÓN POR SOPORTE - PRIMERA APARICIÓN", 80);
    const Tabla& s = r.soporte;
    for (std::size_t i = 0; i < s.filas(); ++i)
        linea(texto(s.textos("soporte")[i], 8) + cuenta(static_cast<double>(s.enteros("candidatos")[i]), 7) +
              " candidatos   " + cuenta(static_cast<double>(s.enteros("adoptados")[i]), 5) + " adoptados   " +
              pct(s.reales("tasa_adopcion")[i], 2, 7));

    banner(" BANDAS DE EVIDENCIA - PRIMERA APARICIÓN", 120);
    // The outer loop fixes the print order and the inner one finds the band by column name. A band
    // whose column is not in METRICAS_EVIDENCIA is skipped without notice.
    for (const auto& [columna, nombre] : METRICAS_EVIDENCIA())
        for (const auto& [c, banda] : r.bandas)
            if (c == columna) mostrar_banda(banda);

    banner(" SOPORTE + SIMILITUD MEDIA", 120);
    const Cortes& k = r.soporte_similitud.cortes_similitud;
    linea("Cuartiles de similitud: P25=" + dec(k.p25, 3) + "   P50=" + dec(k.p50, 3) + "   P75=" + dec(k.p75, 3));
    linea();
    const Tabla& x = r.soporte_similitud.tabla;
    for (std::size_t i = 0; i < x.filas(); ++i)
        linea("Soporte " + texto(x.textos("soporte")[i], 4) + "   " + texto(x.textos("similitud")[i], 10) + "   " +
              cuenta(static_cast<double>(x.enteros("candidatos")[i]), 6) + " candidatos   " +
              cuenta(static_cast<double>(x.enteros("adoptados")[i]), 4) + " adoptados   " +
              pct(x.reales("tasa_adopcion")[i], 2, 7) + "   lift " + dec(x.reales("lift_vs_total")[i], 2, 5) + "x");
    linea();
    std::cout.flush();
}

}  // namespace core::motores::crecer_backtest_analisis

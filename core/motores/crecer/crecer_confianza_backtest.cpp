/*
 * Checks over past cut dates whether the BAJA, MEDIA and ALTA confidence classes order the
 * candidates by how often they were adopted. The candidates of the rolling backtest are classified
 * one cut at a time, then reduced to a first-appearance table, and the rates are computed from
 * that reduced table. The class summary feeds the monotonicity check, both for the whole period
 * and for each cut, while two further tables split the classes by segment. A final step condenses
 * these tables into a few flags and counts, and the console report prints the finished result
 * without computing new rates. The steps pass plain tables to one another, so the column names
 * written by one are the contract of the next.
 */
#include "core/motores/crecer/crecer_confianza_backtest.hpp"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <map>
#include <numeric>
#include <set>
#include <utility>

#include "core/motores/crecer/crecer_confianza.hpp"
#include "core/motores/crecer/crecer_detalle.hpp"
#include "core/motores/comun/wilson.hpp"
#include "core/plataforma/errores.hpp"

namespace core::motores::crecer_confianza_backtest {

using core::plataforma::Columna;
using core::plataforma::TipoColumna;
using core::plataforma::texto_iso;
namespace analisis = crecer_backtest_analisis;

namespace {

// Share of true flags, for example 3 adopted of 12 gives 0.25. An empty list gives 0.0 instead of
// dividing by zero, and callers that use the rate as a divisor test it for being above zero.
double tasa_de(const std::vector<bool>& ad) {
    std::int64_t n = 0;
    for (bool b : ad) n += b;
    return ad.empty() ? 0.0 : static_cast<double>(n) / static_cast<double>(ad.size());
}

// Segment key: a present text sorts before the missing segment.
using ClaveSegmento = std::pair<bool, std::string>;  // (missing, text)
// The flag is part of the key, so a missing segment and a present but empty text form two groups.
// Since false sorts before true, the missing group comes after every text in an ordered map.
ClaveSegmento clave_segmento(const Tabla& t, std::size_t i) {
    const auto s = t.textos("segmento_canonico");
    return s.valido(i) ? ClaveSegmento{false, s[i]} : ClaveSegmento{true, {}};
}

// A missing class becomes an empty text here, which alone can't be told from a present empty one.
// That is why callers also ask the column view whether the row is valid.
std::vector<std::string> clases(const Tabla& t) {
    std::vector<std::string> r(t.filas());
    const auto c = t.textos("confianza_crecer");
    for (std::size_t i = 0; i < t.filas(); ++i)
        if (c.valido(i)) r[i] = c[i];
    return r;
}

// Both counters grow from the same rows, so adoptados can't exceed candidatos and the rate stays
// between 0 and 1.
struct Cuenta {
    std::int64_t candidatos = 0;
    std::int64_t adoptados = 0;
};

}  // namespace

// ---------------------------------------------------------------- classes per cut

ConfianzaPorCorte aplicar_confianza_por_corte(const Tabla& candidatos, const ConfigCrecer& config) {
    // Classifies each cut separately and joins the results, keeping one row of thresholds per cut.
    // Empty input comes back as a copy, with a parameter table that has no columns.
    ConfianzaPorCorte r;
    if (candidatos.filas() == 0) {
        r.candidatos = candidatos.copia();
        return r;
    }
    // Cut dates are read as dates; a table that already holds them is not copied.
    Tabla convertida;
    // The conversion writes into the table it is given, so it runs on a copy and the caller's
    // table keeps its own column type.
    if (candidatos.tipo("fecha_corte_backtest") != TipoColumna::fecha) {
        convertida = candidatos.copia();
        analisis::detalle::fechas_de_corte(convertida);
    }
    // An unused convertida has no columns, which marks that the input could be read directly. Both
    // branches are existing tables, so t is only a reference and nothing is copied here.
    const Tabla& t = convertida.columnas() > 0 ? convertida : candidatos;
    std::vector<Tabla> clasificados;
    std::vector<Fecha> f;
    std::vector<std::int64_t> n, bajo, alto;
    std::vector<double> c25, c50, s25, s50;
    for (const Fecha corte : analisis::detalle::cortes_de(t)) {
        const auto filas = analisis::detalle::filas_de_corte(t, corte);
        if (filas.empty()) continue;
        // The thresholds are quartiles of the rows passed in. Handing over a single cut keeps
        // candidates of other dates from shifting them, so the same support or consensus can earn
        // a different class in another cut.
        auto conf = crecer_confianza::agregar_confianza_crecer(t.tomar(filas), config);
        f.push_back(corte);
        // The row count has to be read before conf.candidatos is moved away at the end of the loop
        // body.
        n.push_back(static_cast<std::int64_t>(conf.candidatos.filas()));
        bajo.push_back(conf.parametros.soporte_bajo_max);
        alto.push_back(conf.parametros.soporte_alto_min);
        c25.push_back(conf.parametros.consenso_p25);
        c50.push_back(conf.parametros.consenso_p50);
        s25.push_back(conf.parametros.similitud_p25);
        s50.push_back(conf.parametros.similitud_p50);
        clasificados.push_back(std::move(conf.candidatos));
    }
    // With no classified cut the result keeps its default empty table, and concatenar isn't called
    // with an empty list. Rows stay grouped by cut, in the order the cuts were visited.
    if (!clasificados.empty()) r.candidatos = core::plataforma::concatenar(std::move(clasificados));
    if (!f.empty()) {
        Tabla& p = r.parametros_por_corte;
        p.agregar_columna("fecha_corte", Columna(f));
        p.agregar_columna("candidatos", Columna(n));
        p.agregar_columna("soporte_bajo_max", Columna(bajo));
        p.agregar_columna("soporte_alto_min", Columna(alto));
        p.agregar_columna("consenso_p25", Columna(c25));
        p.agregar_columna("consenso_p50", Columna(c50));
        p.agregar_columna("similitud_p25", Columna(s25));
        p.agregar_columna("similitud_p50", Columna(s50));
    }
    return r;
}

// One row per class found in datos, in the order of ORDEN_CONFIANZA, with its adoption rate,
// Wilson interval and lift. Lift divides the class rate by the reference: 6 adopted of 20 is 0.30,
// and against a reference of 0.20 the lift is 1.5.
Tabla resumir_confianza(const Tabla& datos, std::optional<double> tasa_referencia) {
    std::vector<std::string> clase;
    std::vector<std::int64_t> cand, adop;
    std::vector<double> tasa, winf, wsup, lift;
    if (datos.filas() > 0) {
        const auto ad = analisis::detalle::adoptados(datos);
        // Without a given reference, the rate of all rows in datos is used. Rows with no class
        // count in that rate although they appear in no row of the summary.
        const double referencia = tasa_referencia.value_or(tasa_de(ad));
        const auto c = clases(datos);
        const auto presente = datos.textos("confianza_crecer");
        for (const auto& k : ORDEN_CONFIANZA) {
            Cuenta q;
            for (std::size_t i = 0; i < datos.filas(); ++i)
                if (presente.valido(i) && c[i] == k) {
                    ++q.candidatos;
                    q.adoptados += ad[i];
                }
            // A class without candidates gets no row. This avoids a division by zero and lets
            // evaluar_monotonicidad tell an absent class from one whose rate is 0.
            if (q.candidatos == 0) continue;
            const double t = static_cast<double>(q.adoptados) / static_cast<double>(q.candidatos);
            const auto w = wilson::intervalo_wilson(q.adoptados, q.candidatos);
            clase.push_back(k);
            cand.push_back(q.candidatos);
            adop.push_back(q.adoptados);
            tasa.push_back(t);
            winf.push_back(w.inferior);
            wsup.push_back(w.superior);
            // If nothing was adopted in the reference, the lift is reported as 0.0 rather than
            // infinite or NaN.
            lift.push_back(referencia > 0 ? t / referencia : 0.0);
        }
    }
    // The columns are added even when there are no rows, so readers of the summary can ask for
    // them by name without testing for emptiness.
    Tabla r;
    r.agregar_columna("confianza_crecer", Columna(clase));
    r.agregar_columna("candidatos", Columna(cand));
    r.agregar_columna("adoptados", Columna(adop));
    r.agregar_columna("tasa_adopcion", Columna(tasa));
    r.agregar_columna("wilson_inferior", Columna(winf));
    r.agregar_columna("wilson_superior", Columna(wsup));
    r.agregar_columna("lift", Columna(lift));
    return r;
}

// Looks up the three class rates by name, so the row order of the summary doesn't matter. The
// comparisons are strict: rates of 0.10, 0.15 and 0.15 pass BAJA < MEDIA but fail MEDIA < ALTA,
// and so fail the strict ordering too.
Monotonia evaluar_monotonicidad(const Tabla& resumen) {
    std::map<std::string, double> tasa;
    if (resumen.filas() > 0) {
        const auto c = resumen.textos("confianza_crecer");
        const auto t = resumen.reales("tasa_adopcion");
        for (std::size_t i = 0; i < resumen.filas(); ++i)
            if (c.valido(i)) tasa[c[i]] = t[i];  // a later row wins
    }
    // An absent class yields no value instead of a zero rate, which would otherwise look like a
    // real result and could satisfy a comparison.
    const auto de = [&](const char* k) -> std::optional<double> {
        const auto it = tasa.find(k);
        return it == tasa.end() ? std::nullopt : std::optional<double>(it->second);
    };
    Monotonia m;
    m.tasa_baja = de("BAJA");
    m.tasa_media = de("MEDIA");
    m.tasa_alta = de("ALTA");
    // Presence is tested before the values are dereferenced, so a missing class makes the
    // comparison false. A false flag can therefore mean a wrong order or a lack of data;
    // tiene_tres_niveles separates the two.
    m.baja_menor_media = m.tasa_baja && m.tasa_media && *m.tasa_baja < *m.tasa_media;
    m.media_menor_alta = m.tasa_media && m.tasa_alta && *m.tasa_media < *m.tasa_alta;
    m.monotonia_estricta = m.baja_menor_media && m.media_menor_alta;
    m.tiene_tres_niveles = m.tasa_baja && m.tasa_media && m.tasa_alta;
    return m;
}

// Repeats the class summary and the monotonicity check inside each cut. It returns a detail table
// with one row per cut and class, and a monotonicity table with one row per cut. With no rows or
// no cuts both tables stay without columns.
AnalisisPorCorte analizar_por_corte(const Tabla& datos) {
    AnalisisPorCorte r;
    if (datos.filas() == 0) return r;
    std::vector<Tabla> detalle;
    std::vector<Fecha> f;
    std::vector<double> base;
    std::vector<std::optional<double>> baja, media, alta;
    std::vector<bool> bm, ma, estricta, supera;
    for (const Fecha corte : analisis::detalle::cortes_de(datos)) {
        const Tabla filas = datos.tomar(analisis::detalle::filas_de_corte(datos, corte));
        if (filas.filas() == 0) continue;
        // The base covers all rows of this cut and is passed on as the reference, so the lift in
        // the detail table compares a class with its own cut and not with the whole period.
        const double tasa_base = tasa_de(analisis::detalle::adoptados(filas));
        Tabla resumen = resumir_confianza(filas, tasa_base);
        const Monotonia m = evaluar_monotonicidad(resumen);
        std::optional<double> tasa_alta;
        const auto c = resumen.textos("confianza_crecer");
        for (std::size_t i = 0; i < resumen.filas(); ++i)
            if (c[i] == "ALTA") {
                tasa_alta = resumen.reales("tasa_adopcion")[i];
                break;
            }
        // The cut date and its base rate are repeated on each class row and placed first, so the
        // rows can still be told apart once the cuts are joined.
        Tabla d;
        d.agregar_columna("fecha_corte", Columna(std::vector<Fecha>(resumen.filas(), corte)));
        d.agregar_columna("tasa_base_corte", Columna(std::vector<double>(resumen.filas(), tasa_base)));
        // The mask is true for every row, so filtering drops nothing and simply yields a column
        // that can be added to the new table.
        for (const auto& n : resumen.nombres())
            d.agregar_columna(n, resumen.columna(n).filtrar(core::plataforma::Mascara(resumen.filas(), true)));
        detalle.push_back(std::move(d));
        f.push_back(corte);
        base.push_back(tasa_base);
        // Rates stay optional here, so a class absent from the cut becomes a missing cell in the
        // column and the console can show it as such.
        baja.push_back(m.tasa_baja);
        media.push_back(m.tasa_media);
        alta.push_back(tasa_alta);
        bm.push_back(m.baja_menor_media);
        ma.push_back(m.media_menor_alta);
        estricta.push_back(m.monotonia_estricta);
        // A cut without ALTA candidates counts as not beating the base, and so does an ALTA rate
        // exactly equal to it.
        supera.push_back(tasa_alta && *tasa_alta > tasa_base);
    }
    if (f.empty()) return r;
    r.detalle = core::plataforma::concatenar(std::move(detalle));
    Tabla& m = r.monotonicidad;
    m.agregar_columna("fecha_corte", Columna(f));
    m.agregar_columna("tasa_base", Columna(base));
    m.agregar_columna("tasa_baja", Columna(baja));
    m.agregar_columna("tasa_media", Columna(media));
    m.agregar_columna("tasa_alta", Columna(alta));
    m.agregar_columna("baja_menor_media", Columna(bm));
    m.agregar_columna("media_menor_alta", Columna(ma));
    m.agregar_columna("monotonia_estricta", Columna(estricta));
    m.agregar_columna("alta_supera_base", Columna(supera));
    return r;
}

// ---------------------------------------------------------------- segments and validation

Tabla analizar_concentracion_segmento(const Tabla& datos) {
    // For each class, finds the segment that contributes most adoptions and its share of the class
    // total. With 10 adoptions in ALTA, 6 of them in one segment, the concentration is 0.6. A high
    // share warns that the rate of the class rests largely on one segment.
    std::vector<std::string> clase;
    std::vector<std::int64_t> cand, adop, presentes, adop_principal;
    std::vector<double> tasa, winf, wsup, conc;
    std::vector<std::optional<std::string>> principal;
    if (datos.filas() > 0) {
        const auto ad = analisis::detalle::adoptados(datos);
        const auto c = clases(datos);
        const auto presente = datos.textos("confianza_crecer");
        for (const auto& k : ORDEN_CONFIANZA) {
            std::map<ClaveSegmento, Cuenta> grupos;  // ascending, missing last
            Cuenta total;
            for (std::size_t i = 0; i < datos.filas(); ++i) {
                if (!presente.valido(i) || c[i] != k) continue;
                // Indexing the map creates a zeroed count on first sight of a segment, so groups
                // need no separate setup. Segments with candidates but no adoptions are kept and
                // still count as present.
                Cuenta& g = grupos[clave_segmento(datos, i)];
                ++g.candidatos;
                g.adoptados += ad[i];
                ++total.candidatos;
                total.adoptados += ad[i];
            }
            if (total.candidatos == 0) continue;
            std::set<std::string> distintos;
            // Only the text part of the key is collected. Missing segments therefore add one to
            // the count through their empty text, and share that entry with a present empty text.
            for (const auto& [clave, g] : grupos) distintos.insert(clave.second);
            // An empty text stands for a class without adoptions, where no segment can lead. A
            // missing value is different: it means the leading group is the one whose segment is
            // missing.
            std::optional<std::string> seg = std::string();
            std::int64_t mejor = 0;
            double concentracion = 0.0;
            if (total.adoptados > 0) {
                // The pointed type matches the map's own element type, const key included, so the
                // address taken in the loop is that of the stored element. It stays valid because
                // the map isn't changed afterwards.
                const std::pair<const ClaveSegmento, Cuenta>* top = nullptr;
                // More adoptions win, and equal adoptions are decided by more candidates. On a
                // full tie the earlier key stays, so the result is the alphabetically first
                // segment and doesn't depend on row order. At least one group exists, as classes
                // without candidates were skipped above.
                for (const auto& g : grupos)
                    if (!top || g.second.adoptados > top->second.adoptados ||
                        (g.second.adoptados == top->second.adoptados && g.second.candidatos > top->second.candidatos))
                        top = &g;
                seg = top->first.first ? std::nullopt : std::optional<std::string>(top->first.second);
                mejor = top->second.adoptados;
                concentracion = static_cast<double>(mejor) / static_cast<double>(total.adoptados);
            }
            const auto w = wilson::intervalo_wilson(total.adoptados, total.candidatos);
            clase.push_back(k);
            cand.push_back(total.candidatos);
            adop.push_back(total.adoptados);
            tasa.push_back(static_cast<double>(total.adoptados) / static_cast<double>(total.candidatos));
            winf.push_back(w.inferior);
            wsup.push_back(w.superior);
            presentes.push_back(static_cast<std::int64_t>(distintos.size()));
            principal.push_back(seg);
            adop_principal.push_back(mejor);
            conc.push_back(concentracion);
        }
    }
    Tabla r;
    r.agregar_columna("confianza_crecer", Columna(clase));
    r.agregar_columna("candidatos", Columna(cand));
    r.agregar_columna("adoptados", Columna(adop));
    r.agregar_columna("tasa_adopcion", Columna(tasa));
    r.agregar_columna("wilson_inferior", Columna(winf));
    r.agregar_columna("wilson_superior", Columna(wsup));
    r.agregar_columna("segmentos_presentes", Columna(presentes));
    r.agregar_columna("segmento_principal", Columna(principal));
    r.agregar_columna("adopciones_segmento_principal", Columna(adop_principal));
    r.agregar_columna("concentracion_segmento", Columna(conc));
    return r;
}

// Counts every (class, segment) pair, including those with a missing class or segment, so the
// candidates in the result add up to the rows of datos. Lift is measured against the rate of all
// rows. Unlike the class summaries, empty input returns a table without columns.
Tabla detalle_confianza_segmento(const Tabla& datos) {
    if (datos.filas() == 0) return Tabla{};
    const auto ad = analisis::detalle::adoptados(datos);
    const double global = tasa_de(ad);
    const auto cl = datos.textos("confianza_crecer");
    // (class, segment) combinations in ascending order, missing values last.
    std::map<std::pair<ClaveSegmento, ClaveSegmento>, Cuenta> grupos;
    for (std::size_t i = 0; i < datos.filas(); ++i) {
        const ClaveSegmento k = cl.valido(i) ? ClaveSegmento{false, cl[i]} : ClaveSegmento{true, {}};
        Cuenta& g = grupos[{k, clave_segmento(datos, i)}];
        ++g.candidatos;
        g.adoptados += ad[i];
    }
    struct Fila {
        ClaveSegmento clase, segmento;
        Cuenta cuenta;
        int rango;
    };
    std::vector<Fila> filas;
    for (const auto& [clave, g] : grupos) {
        // Classes are ranked by strength because their alphabetical order would put BAJA between
        // ALTA and MEDIA. A missing or unknown class keeps 4 and sorts last.
        int rango = 4;
        if (!clave.first.first) {
            if (clave.first.second == "ALTA") rango = 1;
            else if (clave.first.second == "MEDIA") rango = 2;
            else if (clave.first.second == "BAJA") rango = 3;
        }
        filas.push_back({clave.first, clave.second, g, rango});
    }
    // Inside a class, more adoptions come first, then more candidates. The stable sort leaves full
    // ties in the ascending order of the map, which keeps the output repeatable.
    std::stable_sort(filas.begin(), filas.end(), [](const Fila& a, const Fila& b) {
        if (a.rango != b.rango) return a.rango < b.rango;
        if (a.cuenta.adoptados != b.cuenta.adoptados) return a.cuenta.adoptados > b.cuenta.adoptados;
        return a.cuenta.candidatos > b.cuenta.candidatos;
    });
    std::vector<std::optional<std::string>> clase, segmento;
    std::vector<std::int64_t> cand, adop;
    std::vector<double> tasa, winf, wsup, lift;
    for (const auto& f : filas) {
        clase.push_back(f.clase.first ? std::nullopt : std::optional<std::string>(f.clase.second));
        segmento.push_back(f.segmento.first ? std::nullopt : std::optional<std::string>(f.segmento.second));
        cand.push_back(f.cuenta.candidatos);
        adop.push_back(f.cuenta.adoptados);
        // A group exists only if a row created it, so the divisor is at least 1.
        const double t = static_cast<double>(f.cuenta.adoptados) / static_cast<double>(f.cuenta.candidatos);
        tasa.push_back(t);
        const auto w = wilson::intervalo_wilson(f.cuenta.adoptados, f.cuenta.candidatos);
        winf.push_back(w.inferior);
        wsup.push_back(w.superior);
        lift.push_back(global > 0 ? t / global : 0.0);
    }
    Tabla r;
    r.agregar_columna("confianza_crecer", Columna(clase));
    r.agregar_columna("segmento", Columna(segmento));
    r.agregar_columna("candidatos", Columna(cand));
    r.agregar_columna("adoptados", Columna(adop));
    r.agregar_columna("tasa_adopcion", Columna(tasa));
    r.agregar_columna("wilson_inferior", Columna(winf));
    r.agregar_columna("wilson_superior", Columna(wsup));
    r.agregar_columna("lift", Columna(lift));
    return r;
}

// Condenses the earlier tables into flags and counts without reading candidates again. It expects
// resumir_confianza's summary, the monotonicity table of analizar_por_corte and the output of
// analizar_concentracion_segmento.
Validacion construir_validacion_final(const Tabla& resumen_global, const Tabla& monotonia_cortes,
                                      const Tabla& concentracion_segmento) {
    const Monotonia m = evaluar_monotonicidad(resumen_global);
    Validacion v;
    v.monotonia_global = m.monotonia_estricta;
    v.baja_menor_media_global = m.baja_menor_media;
    v.media_menor_alta_global = m.media_menor_alta;
    // Cuts lacking a class remain in this total. With 8 cuts, 2 of them without ALTA, MEDIA < ALTA
    // can hold in at most 6 of 8.
    v.cortes_totales = static_cast<std::int64_t>(monotonia_cortes.filas());
    const auto contar = [&](const char* columna) {
        std::int64_t n = 0;
        const auto b = monotonia_cortes.booleanos(columna);
        // A missing flag counts as not fulfilled, the same as false.
        for (std::size_t i = 0; i < b.size(); ++i) n += b.valido(i) && b[i];
        return n;
    };
    // Without cuts the monotonicity table has no columns, so the flags are read by name only when
    // there are rows.
    if (v.cortes_totales > 0) {
        v.cortes_monotonia_estricta = contar("monotonia_estricta");
        v.cortes_baja_menor_media = contar("baja_menor_media");
        v.cortes_media_menor_alta = contar("media_menor_alta");
        v.cortes_alta_supera_base = contar("alta_supera_base");
    }
    if (concentracion_segmento.filas() > 0) {
        const auto c = concentracion_segmento.textos("confianza_crecer");
        // If ALTA has no row, the concentration keeps no value, and the console then omits both
        // ALTA segment lines.
        for (std::size_t i = 0; i < concentracion_segmento.filas(); ++i)
            if (c.valido(i) && c[i] == "ALTA") {
                v.concentracion_segmento_alta = concentracion_segmento.reales("concentracion_segmento")[i];
                v.segmentos_presentes_alta = concentracion_segmento.enteros("segmentos_presentes")[i];
                break;
            }
    }
    return v;
}

// Runs the whole chain on a loaded context. The order matters, since each step reads fields of r
// filled by earlier ones.
ResultadoConfianzaBacktest ejecutar_backtest_confianza(const ContextoAnalisis& historia, const OpcionesBacktest& o) {
    ResultadoConfianzaBacktest r;
    r.empresa_id = historia.empresa_id();
    r.rolling = crecer_backtest_rolling::ejecutar_backtest_rolling(historia, o);
    r.config = crecer_backtest::detalle::config_de(historia);
    // Classes are assigned on the full candidate list, before it is reduced to first appearances.
    // The thresholds thus reflect all candidates of a cut, and not only those appearing for the
    // first time.
    ConfianzaPorCorte clasificados = aplicar_confianza_por_corte(r.rolling.candidatos, r.config);
    r.candidatos_todos = std::move(clasificados.candidatos);
    r.parametros_por_corte = std::move(clasificados.parametros_por_corte);
    r.primera_aparicion = analisis::construir_primera_aparicion(r.candidatos_todos);
    // The check comes before any rate is taken from the table, because every later summary is
    // built on it.
    analisis::validar_primera_aparicion(r.primera_aparicion);
    r.tasa_global = tasa_de(analisis::detalle::adoptados(r.primera_aparicion));
    // The global rate is passed explicitly, so the lifts refer to the same figure that is stored
    // and printed as the global rate.
    r.resumen_global = resumir_confianza(r.primera_aparicion, r.tasa_global);
    r.monotonia_global = evaluar_monotonicidad(r.resumen_global);
    AnalisisPorCorte por_corte = analizar_por_corte(r.primera_aparicion);
    r.detalle_por_corte = std::move(por_corte.detalle);
    r.monotonia_por_corte = std::move(por_corte.monotonicidad);
    r.concentracion_segmento = analizar_concentracion_segmento(r.primera_aparicion);
    r.detalle_segmento = detalle_confianza_segmento(r.primera_aparicion);
    r.validacion = construir_validacion_final(r.resumen_global, r.monotonia_por_corte, r.concentracion_segmento);
    return r;
}

// The horizon is checked before the context is loaded, so a value of 0 or less fails without that
// work. The loaded context is held by a temporary that lives until the inner call has returned.
ResultadoConfianzaBacktest ejecutar_backtest_confianza(std::int64_t empresa_id, const OpcionesBacktest& opciones) {
    if (opciones.horizonte_dias <= 0) throw core::plataforma::ErrorValor("horizonte_dias debe ser mayor que cero.");
    return ejecutar_backtest_confianza(*crecer::cargar_contexto_crecer(empresa_id), opciones);
}

// ---------------------------------------------------------------- console

namespace {

std::string si_no(bool v) { return v ? "SI" : "NO"; }

// A class rate of the per-cut lines: "   N/D" when missing.
std::string formatear(std::optional<double> valor) {
    // NaN is treated like an absent rate, so both take the same fixed-width text and the columns
    // stay aligned.
    if (!valor || std::isnan(*valor)) return "   N/D";
    return crecer_backtest::detalle::pct(*valor, 2, 6);
}

// Turns a missing text into "None", which keeps a missing segment distinct from the blank shown
// for a class without adoptions.
std::string texto_o_vacio(const core::plataforma::VistaTextos& v, std::size_t i) {
    return v.valido(i) ? v[i] : std::string("None");
}

}  // namespace

// Prints the sections in a fixed order, reading the stored tables by column name. Empty tables
// simply print no rows, since the loops run up to the row count.
void mostrar_resultados(const ResultadoConfianzaBacktest& r) {
    using namespace crecer_backtest::detalle;
    // Counts may be held in an integer or a real column, so the type is checked first and both are
    // handed to the formatter as double.
    const auto n = [](const Tabla& t, const char* c, std::size_t i) {
        return t.tipo(c) == TipoColumna::entero ? static_cast<double>(t.enteros(c)[i]) : t.reales(c)[i];
    };
    banner(" ORBEL COMERCIAL - CRECER / BACKTEST DE CONFIANZA", 125);
    linea();
    linea(std::string("Versión módulo: ") + VERSION_MODULO);
    linea();
    linea("Empresa: " + std::to_string(r.empresa_id));
    linea("Horizonte: " + std::to_string(r.rolling.horizonte_dias) + " días");
    linea("Cortes analizados: " + std::to_string(r.rolling.fechas_ejecutadas.size()));
    linea("Periodo: " + texto_iso(r.rolling.fecha_inicio) + " a " + texto_iso(r.rolling.fecha_fin));
    linea("Primera aparición: " + agrupado(static_cast<std::int64_t>(r.primera_aparicion.filas())) + " oportunidades");
    linea("Tasa global: " + pct(r.tasa_global, 2));

    encabezado("PARÁMETROS DE CONFIANZA UTILIZADOS EN CADA CORTE", 125);
    const Tabla& p = r.parametros_por_corte;
    for (std::size_t i = 0; i < p.filas(); ++i)
        linea(texto_iso(p.fechas("fecha_corte")[i]) + "   " + cuenta(n(p, "candidatos", i), 5) +
              " candidatos   soporte bajo <= " + std::to_string(p.enteros("soporte_bajo_max")[i]) +
              "   alto >= " + std::to_string(p.enteros("soporte_alto_min")[i]) + "   consenso P25 " +
              pct(p.reales("consenso_p25")[i], 1, 6) + "   similitud P25 " + pct(p.reales("similitud_p25")[i], 1, 6));

    banner(" RESULTADO GLOBAL POR CONFIANZA - PRIMERA APARICIÓN", 125);
    const Tabla& g = r.resumen_global;
    for (std::size_t i = 0; i < g.filas(); ++i)
        linea(texto(g.textos("confianza_crecer")[i], 8) + cuenta(n(g, "candidatos", i), 6) + " candidatos   " +
              cuenta(n(g, "adoptados", i), 4) + " adoptados   " + pct(g.reales("tasa_adopcion")[i], 2, 7) +
              "   Wilson " + pct(g.reales("wilson_inferior")[i], 2, 6) + "-" +
              pct(g.reales("wilson_superior")[i], 2, 6) + "   lift " + dec(g.reales("lift")[i], 2, 5) + "x");

    encabezado("MONOTONICIDAD GLOBAL", 90);
    linea("BAJA < MEDIA: " + si_no(r.monotonia_global.baja_menor_media));
    linea("MEDIA < ALTA: " + si_no(r.monotonia_global.media_menor_alta));
    linea("BAJA < MEDIA < ALTA: " + si_no(r.monotonia_global.monotonia_estricta));

    banner(" MONOTONICIDAD POR FECHA DE CORTE", 125);
    const Tabla& m = r.monotonia_por_corte;
    for (std::size_t i = 0; i < m.filas(); ++i)
        linea(
            texto_iso(m.fechas("fecha_corte")[i]) + "   base " + pct(m.reales("tasa_base")[i], 2, 6) + "   BAJA " +
            formatear(m.reales("tasa_baja").opcional(i)) + "   MEDIA " + formatear(m.reales("tasa_media").opcional(i)) +
            "   ALTA " + formatear(m.reales("tasa_alta").opcional(i)) + "   monotónica " +
            si_no(m.booleanos("monotonia_estricta")[i]) + "   ALTA>base " + si_no(m.booleanos("alta_supera_base")[i]));

    encabezado("DETALLE DE CONFIANZA POR CORTE", 125);
    const Tabla& d = r.detalle_por_corte;
    for (std::size_t i = 0; i < d.filas(); ++i)
        linea(texto_iso(d.fechas("fecha_corte")[i]) + "   " + texto(d.textos("confianza_crecer")[i], 8) + "   " +
              cuenta(n(d, "candidatos", i), 5) + " cand.   " + cuenta(n(d, "adoptados", i), 3) + " adop.   " +
              pct(d.reales("tasa_adopcion")[i], 2, 7) + "   Wilson " + pct(d.reales("wilson_inferior")[i], 2, 6) + "-" +
              pct(d.reales("wilson_superior")[i], 2, 6) + "   lift " + dec(d.reales("lift")[i], 2, 5) + "x");

    banner(" CONCENTRACIÓN DE ADOPCIONES POR SEGMENTO", 125);
    const Tabla& c = r.concentracion_segmento;
    for (std::size_t i = 0; i < c.filas(); ++i)
        linea(texto(c.textos("confianza_crecer")[i], 8) + cuenta(n(c, "candidatos", i), 6) + " cand.   " +
              cuenta(n(c, "adoptados", i), 4) + " adop.   " + pct(c.reales("tasa_adopcion")[i], 2, 7) +
              "   segmentos " + crecer_detalle::derecha(std::to_string(c.enteros("segmentos_presentes")[i]), 2) +
              "   mayor aporte " + texto(texto_o_vacio(c.textos("segmento_principal"), i), 26) + "   " +
              pct(c.reales("concentracion_segmento")[i], 1, 6));

    const Tabla& s = r.detalle_segmento;
    if (s.filas() > 0) {
        encabezado("TOP 30 CONFIANZA × SEGMENTO", 125);
        // The table is already sorted by class strength and adoptions, so the limit of 30 keeps
        // the ALTA rows first and cuts from the end. With 25 ALTA groups, only 5 rows remain for
        // the other classes.
        for (std::size_t i = 0; i < std::min<std::size_t>(30, s.filas()); ++i)
            linea(texto(texto_o_vacio(s.textos("confianza_crecer"), i), 8) + "   " +
                  texto(texto_o_vacio(s.textos("segmento"), i), 28) + "   " + cuenta(n(s, "candidatos", i), 5) +
                  " cand.   " + cuenta(n(s, "adoptados", i), 3) + " adop.   " +
                  pct(s.reales("tasa_adopcion")[i], 2, 7) + "   Wilson " + pct(s.reales("wilson_inferior")[i], 2, 6) +
                  "-" + pct(s.reales("wilson_superior")[i], 2, 6));
    }

    banner(" RESUMEN DE VALIDACIÓN", 125);
    const Validacion& v = r.validacion;
    // Shared suffix for the per-cut counts, so 5 of 8 cuts prints as "5/8".
    const std::string total = "/" + std::to_string(v.cortes_totales);
    linea("Monotonicidad global BAJA < MEDIA < ALTA: " + si_no(v.monotonia_global));
    linea("Cortes con BAJA < MEDIA: " + std::to_string(v.cortes_baja_menor_media) + total);
    linea("Cortes con MEDIA < ALTA: " + std::to_string(v.cortes_media_menor_alta) + total);
    linea("Cortes con monotonicidad estricta: " + std::to_string(v.cortes_monotonia_estricta) + total);
    linea("Cortes donde ALTA supera tasa base: " + std::to_string(v.cortes_alta_supera_base) + total);
    if (v.concentracion_segmento_alta) {
        linea("Concentración de adopciones ALTA en su principal segmento: " + pct(*v.concentracion_segmento_alta, 1));
        linea("Segmentos presentes en ALTA: " + std::to_string(v.segmentos_presentes_alta));
    }
    linea();
    linea("IMPORTANTE:");
    linea("Este módulo valida fuerza de evidencia. Confianza CRECER NO es probabilidad de compra.");
    linea();
    std::cout.flush();
}

}  // namespace core::motores::crecer_confianza_backtest

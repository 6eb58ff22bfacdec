/*
 * Replays the cross-sell chain at a past cut and measures which candidate pairs turned into sales
 * afterwards. Dated sale lines are extracted once per history and memoised in it; a window after
 * the cut is sliced from them, reduced to one row per bought pair and left-joined to the
 * candidates. That join yields the adoption columns the summaries and comparisons read, so
 * candidates go through evaluar_adopcion before calcular_resumen, resumen_por_soporte,
 * comparar_evidencia or comparar_penetracion. The company-id overloads load a history and delegate
 * to the in-memory ones. The console half at the end formats a finished result and computes no
 * rates of its own.
 */
#include "core/motores/crecer/crecer_backtest.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <optional>
#include <set>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/config/config_crecer.hpp"
#include "core/motores/crecer/crecer_detalle.hpp"
#include "core/motores/recuperar/recuperar_detalle.hpp"
#include "core/plataforma/errores.hpp"
#include "core/plataforma/formato.hpp"
#include "core/plataforma/texto.hpp"

namespace core::motores::crecer_backtest {

using core::plataforma::Columna;
using core::plataforma::ErrorValor;
using core::plataforma::Mascara;
using core::plataforma::TipoColumna;
using core::plataforma::texto_iso;

namespace {

using Par = std::pair<std::int64_t, std::int64_t>;
using detalle::HashPar;

// The exact comparison comes first so that text already in canonical form skips the uppercase and
// trim work; " venta " takes the second path and also matches.
bool es_venta(const std::string& s) {
    if (s == "VENTA") return true;
    return core::plataforma::recortar(core::plataforma::mayusculas(s)) == "VENTA";
}

// The history's dated VENTA lines, every column, movement kind written "VENTA".
struct VentasHistoria {
    Tabla ventas;
    // Latest date among the sale lines alone: a later line of another movement kind does not
    // extend it. Empty means that no dated sale was found, which preparar_ventas_futuras turns
    // into an error.
    std::optional<Fecha> fecha_maxima;
};

// The scan runs inside the history's memo, so cuts replayed on the same history share one filtered
// table. The result is a const reference to that shared value; callers filter it into new tables
// instead of changing it.
const VentasHistoria& ventas_de(const ContextoAnalisis& historia) {
    return *historia.memo<VentasHistoria>("crecer_backtest.ventas", [&] {
        VentasHistoria r;
        const Tabla& l = historia.lineas();
        // Without lines or a date column the result keeps an empty table and no maximum date, so
        // the absence is reported by the caller and not here.
        if (l.filas() == 0 || !l.tiene_columna("fecha")) return r;
        const auto f = l.fechas("fecha");
        const auto t = l.textos("tratamiento_movimiento");
        Mascara m(l.filas());
        for (std::size_t i = 0; i < l.filas(); ++i) {
            // A line needs a valid date and a sale movement; a null movement is read as empty
            // text, which does not match.
            if (!f.valido(i) || !es_venta(t.valido(i) ? t[i] : std::string())) continue;
            m.fijar(i, true);
            if (!r.fecha_maxima || f[i] > *r.fecha_maxima) r.fecha_maxima = f[i];
        }
        r.ventas = l.filtrar(m);
        // Lines accepted by es_venta may differ in case or spacing, so the column is rewritten
        // with one spelling for whatever reads the table later.
        r.ventas.agregar_columna("tratamiento_movimiento", crecer_detalle::textos_iguales(r.ventas.filas(), "VENTA"));
        return r;
    });
}

// Division that yields 0 when the denominator is zero or negative, so rates over an empty group
// and a lift over a zero base come out as 0 instead of NaN or infinity.
double cociente(double a, double b) { return b > 0 ? a / b : 0.0; }

}  // namespace

// ---------------------------------------------------------------- future window

VentanaFutura preparar_ventas_futuras(const ContextoAnalisis& historia, const FechaCorte& fecha_corte,
                                      std::int64_t horizonte_dias) {
    // Arguments are checked before ventas_de is called, so a bad horizon or an absent cut costs no
    // scan of the history.
    if (horizonte_dias <= 0) throw ErrorValor("horizonte_dias debe ser mayor que cero.");
    const auto corte = crecer::normalizar_fecha_corte(fecha_corte);
    if (!corte) throw ErrorValor("El backtesting requiere una fecha_corte histórica.");
    const VentasHistoria& vh = ventas_de(historia);
    if (!vh.fecha_maxima) throw ErrorValor("No existen movimientos VENTA para realizar el backtest.");

    VentanaFutura r;
    r.fecha_corte = *corte;
    r.fecha_maxima = *vh.fecha_maxima;
    r.horizonte_dias = horizonte_dias;
    // The cut day belongs to the past, so the window starts the day after and includes both ends.
    // With cut 2023-03-31 and horizon 90 it runs from 2023-04-01 to 2023-06-29, exactly 90 days.
    r.fecha_inicio_futuro = *corte + 1;
    r.fecha_fin_futuro = *corte + static_cast<std::int32_t>(horizonte_dias);
    // The whole window has to lie within the dates covered by sales: a truncated one would count
    // late purchases as not adopted and lower the rates. An end equal to the last sale date is
    // accepted.
    if (r.fecha_fin_futuro > r.fecha_maxima)
        throw ErrorValor("Horizonte futuro incompleto.\nFecha corte: " + texto_iso(*corte) +
                         "\nHorizonte solicitado: " + std::to_string(horizonte_dias) + " días\nFin requerido: " +
                         texto_iso(r.fecha_fin_futuro) + "\nÚltima fecha disponible: " + texto_iso(r.fecha_maxima) +
                         "\nSeguimiento disponible: " + std::to_string(r.fecha_maxima - *corte) + " días");
    const auto f = vh.ventas.fechas("fecha");
    // Both bounds are inclusive, and the filter builds a new table, leaving the memoised sales as
    // they were. The window may still hold no sales, which the later steps accept.
    r.ventas_futuras = vh.ventas.filtrar(f.mayor_igual(r.fecha_inicio_futuro) && f.menor_igual(r.fecha_fin_futuro));
    return r;
}

VentanaFutura preparar_ventas_futuras(std::int64_t empresa_id, const FechaCorte& fecha_corte,
                                      std::int64_t horizonte_dias) {
    // The same checks as in the in-memory overload, repeated here so that invalid arguments fail
    // before the history is loaded.
    if (horizonte_dias <= 0) throw ErrorValor("horizonte_dias debe ser mayor que cero.");
    if (!crecer::normalizar_fecha_corte(fecha_corte))
        throw ErrorValor("El backtesting requiere una fecha_corte histórica.");
    // The loaded history is a temporary that lives until the call finishes; the result returned by
    // value does not refer to it.
    return preparar_ventas_futuras(*crecer::cargar_contexto_crecer(empresa_id), fecha_corte, horizonte_dias);
}

// ---------------------------------------------------------------- adoption

void validar_unicidad_candidatos(const Tabla& candidatos, const std::string& nombre) {
    // Returning first also means that an empty table needs no key columns.
    if (candidatos.filas() == 0) return;
    const auto c = candidatos.enteros("cliente_id_orbel");
    const auto p = candidatos.enteros("producto_id_orbel");
    // The pairs sorted in one flat vector (a backtest validates every cut's
    // candidates, hundreds of thousands of pairs each): the pairs seen more
    // than once are the runs longer than one.
    std::vector<Par> pares(candidatos.filas());
    // Null ids are stored as INT64_MIN so they can be sorted and compared: two rows with a null
    // client and the same product count as a duplicate pair.
    for (std::size_t i = 0; i < pares.size(); ++i)
        pares[i] = {c.valido(i) ? c[i] : INT64_MIN, p.valido(i) ? p[i] : INT64_MIN};
    std::sort(pares.begin(), pares.end());
    std::int64_t duplicados = 0;
    // Counts a repeated pair once, at the second element of its run, whatever the run's length.
    // For A A A B B C it adds one at index 1 and one at index 4, giving 2. The i == 1 test comes
    // before the access to i - 2 and keeps that index in range.
    for (std::size_t i = 1; i < pares.size(); ++i)
        if (pares[i] == pares[i - 1] && (i == 1 || pares[i - 1] != pares[i - 2])) ++duplicados;
    if (duplicados > 0)
        throw ErrorValor(nombre + " contiene " + detalle::agrupado(duplicados) + " pares cliente-producto duplicados.");
}

// Collapses the window's sale lines to one row per client and product. That uniqueness is what
// lets evaluar_adopcion join the result without multiplying candidate rows.
Tabla resumir_compras_futuras(const Tabla& ventas_futuras) {
    const std::vector<std::string> columnas{"cliente_id_orbel",   "producto_id_orbel", "fecha_primera_adopcion",
                                            "dias_compra_futura", "cantidad_futura",   "venta_neta_futura"};
    // An empty window still gives typed columns with the usual names, so the join in
    // evaluar_adopcion finds its keys and fecha_primera_adopcion can be read afterwards, null for
    // each candidate.
    if (ventas_futuras.filas() == 0) {
        Tabla t;
        t.agregar_columna(columnas[0], Columna(TipoColumna::entero, 0));
        t.agregar_columna(columnas[1], Columna(TipoColumna::entero, 0));
        t.agregar_columna(columnas[2], Columna(TipoColumna::fecha, 0));
        t.agregar_columna(columnas[3], Columna(TipoColumna::entero, 0));
        t.agregar_columna(columnas[4], Columna(TipoColumna::real, 0));
        t.agregar_columna(columnas[5], Columna(TipoColumna::real, 0));
        return t;
    }
    // The earliest date is the adoption date, and distinct dates count buying days, not lines:
    // three lines on two dates give dias_compra_futura = 2.
    std::vector<core::plataforma::Agregado> ag{core::plataforma::minimo("fecha").como("fecha_primera_adopcion"),
                                               core::plataforma::contar_distintos("fecha").como("dias_compra_futura")};
    const bool hay_cantidad = ventas_futuras.tiene_columna("cantidad");
    const bool hay_venta = ventas_futuras.tiene_columna("venta_neta");
    if (hay_cantidad) ag.push_back(core::plataforma::suma("cantidad").como("cantidad_futura"));
    if (hay_venta) ag.push_back(core::plataforma::suma("venta_neta").como("venta_neta_futura"));
    Tabla t = ventas_futuras.agrupar({"cliente_id_orbel", "producto_id_orbel"}).agregar(ag);
    // When the source has no quantity or net sale column, the total is filled with 0.0 so the
    // output keeps its shape; a zero here can therefore mean that the measure was absent.
    if (!hay_cantidad) t.agregar_columna("cantidad_futura", Columna(std::vector<double>(t.filas(), 0.0)));
    if (!hay_venta) t.agregar_columna("venta_neta_futura", Columna(std::vector<double>(t.filas(), 0.0)));
    // The sums and the day count are brought to the same types as in the empty-window table, so
    // callers see one schema whether or not there were sales.
    for (const char* c : {"cantidad_futura", "venta_neta_futura"})
        if (t.tipo(c) != TipoColumna::real) t.convertir(c, TipoColumna::real);
    if (t.tipo("dias_compra_futura") != TipoColumna::entero) t.convertir("dias_compra_futura", TipoColumna::entero);
    return t.seleccionar(columnas);
}

// Marks each candidate pair by a left join with the window's purchases: a pair with a first
// purchase date is adopted, one without stays in the table as not adopted. Rows are never dropped,
// because the rates need the failures in their denominator.
Tabla evaluar_adopcion(const Tabla& candidatos, const Tabla& ventas_futuras, Fecha fecha_corte) {
    // The copy has no adoption columns. The summaries cope because they test for zero rows before
    // reading adoptado, a check to keep in any new consumer.
    if (candidatos.filas() == 0) return candidatos.copia();
    // A repeated candidate pair would match the same purchase twice and inflate both candidates
    // and adoptions, so it is rejected before the join.
    validar_unicidad_candidatos(candidatos, "Candidatos");
    Tabla compras = resumir_compras_futuras(ventas_futuras);
    Tabla r = core::plataforma::unir(candidatos, compras, {"cliente_id_orbel", "producto_id_orbel"},
                                     core::plataforma::Union::izquierda);
    const auto primera = r.fechas("fecha_primera_adopcion");
    std::vector<bool> adoptado(r.filas());
    std::vector<std::optional<std::int64_t>> dias(r.filas());
    // A null joined date means that the pair was not bought in the window, which leaves dias null
    // too. As the window opens the day after the cut, a sale on its first day gives 1 and one on
    // its last day gives the horizon.
    for (std::size_t i = 0; i < r.filas(); ++i) {
        adoptado[i] = primera.valido(i);
        if (adoptado[i]) dias[i] = primera[i] - fecha_corte;
    }
    // Collects the clients with a sale of any product in the window, not just of a candidate. This
    // separates clients who came back but ignored the suggestion from those who bought nothing.
    std::unordered_set<std::int64_t> compradores;
    if (ventas_futuras.filas() > 0) {
        const auto c = ventas_futuras.enteros("cliente_id_orbel");
        for (std::size_t i = 0; i < c.size(); ++i)
            if (c.valido(i)) compradores.insert(c[i]);
    }
    const auto cli = r.enteros("cliente_id_orbel");
    std::vector<bool> compro(r.filas());
    for (std::size_t i = 0; i < r.filas(); ++i) compro[i] = cli.valido(i) && compradores.count(cli[i]) > 0;
    r.agregar_columna("adoptado", Columna(adoptado));
    r.agregar_columna("dias_hasta_adopcion", Columna(dias));
    r.agregar_columna("cliente_compro_en_horizonte", Columna(compro));
    return r;
}

// Computes rates per candidate row and per distinct client. With 10 candidates, 2 adopted and 5
// belonging to clients who bought something, tasa_adopcion is 0.2 and tasa_adopcion_condicional is
// 0.4. The table must already carry the adoption columns unless it is empty.
ResumenAdopcion calcular_resumen(const Tabla& t) {
    ResumenAdopcion r;
    if (t.filas() == 0) return r;
    const auto cli = t.enteros("cliente_id_orbel");
    const auto ad = t.booleanos("adoptado");
    const auto compro = t.booleanos("cliente_compro_en_horizonte");
    std::unordered_set<std::int64_t> clientes, con_adopcion, con_compra;
    for (std::size_t i = 0; i < t.filas(); ++i) {
        const bool a = ad.valido(i) && ad[i];
        const bool c = compro.valido(i) && compro[i];
        // Row counters are updated before the null-client test, so a row without a client still
        // counts as a candidate but enters none of the client sets. Null flags count as false.
        r.adoptados += a;
        r.candidatos_clientes_con_compra += c;
        if (!cli.valido(i)) continue;
        clientes.insert(cli[i]);
        if (a) con_adopcion.insert(cli[i]);
        if (c) con_compra.insert(cli[i]);
    }
    r.candidatos = static_cast<std::int64_t>(t.filas());
    r.tasa_adopcion = cociente(static_cast<double>(r.adoptados), static_cast<double>(r.candidatos));
    r.clientes = static_cast<std::int64_t>(clientes.size());
    r.clientes_con_adopcion = static_cast<std::int64_t>(con_adopcion.size());
    r.tasa_clientes_con_adopcion =
        cociente(static_cast<double>(r.clientes_con_adopcion), static_cast<double>(r.clientes));
    r.clientes_con_compra_futura = static_cast<std::int64_t>(con_compra.size());
    r.tasa_adopcion_condicional =
        cociente(static_cast<double>(r.adoptados), static_cast<double>(r.candidatos_clientes_con_compra));
    return r;
}

// ---------------------------------------------------------------- comparisons

ComparacionPenetracion comparar_penetracion(const Tabla& previos, const Tabla& seleccionados) {
    const std::vector<std::string> claves{"cliente_id_orbel", "producto_id_orbel"};
    for (const auto& [t, nombre] : {std::pair<const Tabla*, const char*>{&previos, "Candidatos previos"},
                                    std::pair<const Tabla*, const char*>{&seleccionados, "Candidatos seleccionados"}}) {
        // Empty tables are exempt from the key check because they may have no columns at all. For
        // the others the missing names are gathered first, so one error lists them together.
        if (t->filas() == 0) continue;
        std::string faltan;
        for (const auto& c : claves)
            if (!t->tiene_columna(c)) faltan += (faltan.empty() ? "'" : ", '") + c + "'";
        if (!faltan.empty()) throw ErrorValor(std::string(nombre) + ": faltan claves obligatorias [" + faltan + "]");
    }
    // Selected pairs are meant to be a subset of the previous ones, so selected rows with nothing
    // before them signal mismatched inputs.
    if (previos.filas() == 0 && seleccionados.filas() > 0)
        throw ErrorValor("Existen candidatos seleccionados sin candidatos previos.");
    Tabla no_seleccionados;
    if (previos.filas() > 0) {
        // With nothing selected, an all-false mask stands in for the lookup, and its negation puts
        // every previous pair in the dropped group.
        Mascara dentro = seleccionados.filas() > 0 ? core::plataforma::existe_en(previos, seleccionados, claves)
                                                   : Mascara(previos.filas(), false);
        no_seleccionados = previos.filtrar(!dentro);
    }
    const ResumenAdopcion antes = calcular_resumen(previos);
    const ResumenAdopcion sel = calcular_resumen(seleccionados);
    const ResumenAdopcion no = calcular_resumen(no_seleccionados);
    ComparacionPenetracion r;
    r.tabla.agregar_columna(
        "grupo", Columna(std::vector<std::string>{"ANTES DE PENETRACIÓN", "SELECCIONADOS", "NO SELECCIONADOS"}));
    r.tabla.agregar_columna("candidatos",
                            Columna(std::vector<std::int64_t>{antes.candidatos, sel.candidatos, no.candidatos}));
    r.tabla.agregar_columna("adoptados",
                            Columna(std::vector<std::int64_t>{antes.adoptados, sel.adoptados, no.adoptados}));
    r.tabla.agregar_columna("tasa_adopcion",
                            Columna(std::vector<double>{antes.tasa_adopcion, sel.tasa_adopcion, no.tasa_adopcion}));
    // A value above 1 means that the kept pairs were adopted more often than the full set: 0.30
    // against 0.20 gives 1.5. If no previous candidate was adopted the lift is 0, not infinite.
    r.lift_penetracion = cociente(sel.tasa_adopcion, antes.tasa_adopcion);
    return r;
}

// The tests depend on their order: 2 and 3 have returned before v <= 5 is reached, leaving 4 and 5
// for "4-5". A count of 0 falls in "1", and NaN fails every comparison and ends in "6+".
std::string clasificar(double v) {
    if (v <= 1) return "1";
    if (v == 2) return "2";
    if (v == 3) return "3";
    if (v <= 5) return "4-5";
    return "6+";
}

Tabla resumen_por_soporte(const Tabla& candidatos) {
    // These labels must match the strings returned by clasificar, since the position found here
    // indexes the counters; a label missing from the list would index past their end. The list
    // also fixes the order of the output rows.
    static const std::vector<std::string> grupos{"1", "2", "3", "4-5", "6+"};
    std::vector<std::int64_t> n(grupos.size()), a(grupos.size());
    if (candidatos.filas() > 0) {
        const auto soporte = crecer_detalle::numeros(candidatos, "comparables_producto");
        const auto ad = candidatos.booleanos("adoptado");
        for (std::size_t i = 0; i < candidatos.filas(); ++i) {
            // A missing count compares like NaN: it is none of 1, 2, 3 or <= 5.
            const std::string g = soporte[i] ? clasificar(*soporte[i]) : "6+";
            const auto k = static_cast<std::size_t>(std::find(grupos.begin(), grupos.end(), g) - grupos.begin());
            ++n[k];
            a[k] += ad.valido(i) && ad[i];
        }
    }
    std::vector<std::string> s;
    std::vector<std::int64_t> cn, ca;
    std::vector<double> tasa;
    for (std::size_t k = 0; k < grupos.size(); ++k) {
        // Groups without candidates are left out, which also keeps the division below from having
        // a zero denominator.
        if (n[k] == 0) continue;
        s.push_back(grupos[k]);
        cn.push_back(n[k]);
        ca.push_back(a[k]);
        tasa.push_back(static_cast<double>(a[k]) / static_cast<double>(n[k]));
    }
    Tabla t;
    t.agregar_columna("soporte", Columna(s));
    t.agregar_columna("candidatos", Columna(cn));
    t.agregar_columna("adoptados", Columna(ca));
    t.agregar_columna("tasa_adopcion", Columna(tasa));
    return t;
}

// Sets the median evidence of adopted pairs beside that of the rest, to show whether stronger
// evidence went with adoption. Medians are taken measure by measure over the values present, so
// one row's gap in a measure does not remove its other values.
Tabla comparar_evidencia(const Tabla& candidatos) {
    if (candidatos.filas() == 0) return Tabla{};
    static const std::vector<std::string> medidas{
        "consenso_comparables", "consenso_ponderado",    "similitud_media_soporte", "factor_calidad_soporte",
        "penetracion_segmento", "penetracion_wilson_95", "comparables_producto"};
    const auto ad = candidatos.booleanos("adoptado");
    std::vector<std::vector<std::optional<double>>> valores;
    // Columns are read once here and indexed by row for both outcomes, instead of being extracted
    // again for each group.
    for (const auto& m : medidas) valores.push_back(crecer_detalle::numeros(candidatos, m));
    std::vector<std::string> resultado;
    std::vector<std::int64_t> cuenta;
    std::vector<std::vector<std::optional<double>>> medianas(medidas.size());
    for (const bool estado : {true, false}) {
        std::vector<std::size_t> filas;
        // Rows whose adoptado is null belong to neither outcome.
        for (std::size_t i = 0; i < candidatos.filas(); ++i)
            if (ad.valido(i) && static_cast<bool>(ad[i]) == estado) filas.push_back(i);
        // An outcome without rows adds nothing to resultado, cuenta or the medians, so these
        // columns keep equal lengths; the table then has one row instead of two.
        if (filas.empty()) continue;
        resultado.push_back(estado ? "ADOPTADOS" : "NO ADOPTADOS");
        cuenta.push_back(static_cast<std::int64_t>(filas.size()));
        for (std::size_t m = 0; m < medidas.size(); ++m) {
            std::vector<double> v;
            for (auto i : filas)
                if (valores[m][i]) v.push_back(*valores[m][i]);
            // A measure with no value in this group gets a null median, not 0, which would read as
            // real evidence. The push happens either way to keep the column aligned with its row.
            medianas[m].push_back(v.empty() ? std::nullopt : std::optional<double>(core::plataforma::mediana_de(v)));
        }
    }
    Tabla t;
    t.agregar_columna("resultado", Columna(resultado));
    t.agregar_columna("candidatos", Columna(cuenta));
    for (std::size_t m = 0; m < medidas.size(); ++m) t.agregar_columna(medidas[m], Columna(medianas[m]));
    return t;
}

// ---------------------------------------------------------------- the backtest

ResultadoBacktest ejecutar_crecer_backtest(const ContextoAnalisis& historia, const FechaCorte& fecha_corte,
                                           std::int64_t horizonte_dias) {
    const auto corte = crecer::normalizar_fecha_corte(fecha_corte);
    if (!corte) throw ErrorValor("Debes indicar fecha_corte.");
    // A reference into the history's memo, so a series of cuts on one history uses the same
    // configuration.
    const ConfigCrecer& config = detalle::config_de(historia);
    // The candidate chain at the cut, from the history in memory.
    const Contexto ctx = crecer::contexto_cadena_crecer(historia, *corte, config);
    const auto cs = crecer_crosssell::ejecutar_crecer_crosssell(*ctx);
    // Checked here, before evaluar_adopcion repeats the test under a generic name, so the error
    // says which of the two tables holds the duplicates. With both duplicates and a short horizon,
    // the duplicate error is the one raised.
    validar_unicidad_candidatos(cs->candidatos_previos, "Candidatos previos");
    validar_unicidad_candidatos(cs->candidatos, "Candidatos seleccionados");
    Tabla seleccionados = crecer_crosssell_calidad::calcular_metricas_calidad(cs->candidatos);
    VentanaFutura ventana = preparar_ventas_futuras(historia, *corte, horizonte_dias);

    ResultadoBacktest r;
    r.empresa_id = historia.empresa_id();
    r.fecha_corte = ventana.fecha_corte;
    r.fecha_inicio_futuro = ventana.fecha_inicio_futuro;
    r.fecha_fin_futuro = ventana.fecha_fin_futuro;
    r.fecha_maxima = ventana.fecha_maxima;
    r.horizonte_dias = horizonte_dias;
    r.config = cs->config;
    // Both tables are judged against the same window and cut; otherwise the lift between them
    // would compare different periods.
    r.candidatos_previos = evaluar_adopcion(cs->candidatos_previos, ventana.ventas_futuras, *corte);
    r.candidatos = evaluar_adopcion(seleccionados, ventana.ventas_futuras, *corte);
    // The window's sales are moved, not copied, so this has to stay after both evaluations, which
    // still read them.
    r.ventas_futuras = std::move(ventana.ventas_futuras);
    r.resumen = calcular_resumen(r.candidatos);
    r.comparacion_penetracion = comparar_penetracion(r.candidatos_previos, r.candidatos);
    r.resumen_soporte = resumen_por_soporte(r.candidatos);
    r.comparacion_evidencia = comparar_evidencia(r.candidatos);
    // The top-1 summary covers candidates ranked first. Without rows or without the ranking column
    // it keeps its zero defaults.
    if (r.candidatos.filas() > 0 && r.candidatos.tiene_columna("ranking_candidato"))
        r.resumen_top1 = calcular_resumen(r.candidatos.filtrar(r.candidatos.enteros("ranking_candidato").igual(1)));
    return r;
}

ResultadoBacktest ejecutar_crecer_backtest(std::int64_t empresa_id, const FechaCorte& fecha_corte,
                                           std::int64_t horizonte_dias) {
    // An absent cut is refused before the load; the horizon is checked later, by
    // preparar_ventas_futuras.
    if (!crecer::normalizar_fecha_corte(fecha_corte)) throw ErrorValor("Debes indicar fecha_corte.");
    return ejecutar_crecer_backtest(*crecer::cargar_contexto_crecer(empresa_id), fecha_corte, horizonte_dias);
}

// ---------------------------------------------------------------- console

namespace detalle {

const ConfigCrecer& config_de(const ContextoAnalisis& historia) {
    return *historia.memo<ConfigCrecer>(
        "crecer_backtest.config", [&] { return core::config_crecer::obtener_config_crecer(historia.empresa_id()); });
}

std::string agrupado(std::int64_t v) { return core::plataforma::miles_entero(v); }

// The percent sign is added before padding, so ancho includes it: 0.1234 with two decimals and
// width 8 gives "  12.34%".
std::string pct(double v, int decimales, std::size_t ancho) {
    return crecer_detalle::derecha(core::plataforma::fijo(v * 100.0, decimales) + "%", ancho);
}

std::string dec(double v, int decimales, std::size_t ancho) {
    return crecer_detalle::derecha(core::plataforma::fijo(v, decimales), ancho);
}

// Decimals are cut off, not rounded: 1234.9 prints as "1,234". Counts arrive as double because the
// table readers return reals.
std::string cuenta(double v, std::size_t ancho) {
    return crecer_detalle::derecha(core::plataforma::miles_entero(core::plataforma::truncar_a_entero(v)), ancho);
}

std::string texto(const std::string& v, std::size_t ancho) { return crecer_detalle::izquierda(v, ancho); }

std::string regla(char c, std::size_t n) { return std::string(n, c); }

void linea(const std::string& t) { std::cout << t << '\n'; }

void banner(const std::string& titulo, std::size_t ancho) {
    linea();
    linea(regla('=', ancho));
    linea(titulo);
    linea(regla('=', ancho));
}

void encabezado(const std::string& titulo, std::size_t ancho) {
    linea();
    linea(titulo);
    linea(regla('-', ancho));
}

// Trailing newlines are stripped because linea adds its own; otherwise blank lines would follow
// the table.
void tabla(const Tabla& t, const std::vector<std::string>& columnas) {
    std::string s = recuperar::detalle::texto_tabla(t, columnas, t.filas());
    while (!s.empty() && s.back() == '\n') s.pop_back();
    linea(s);
}

// Nulls are skipped, so positions in the result do not correspond to row numbers of the table.
std::vector<double> numeros_presentes(const Tabla& t, const std::string& columna) {
    return crecer_detalle::valores(t, columna);
}

}  // namespace detalle

namespace {

// Expects a table shaped like that of resumen_por_soporte, whose counts are never null: value()
// throws on a missing one. The texts a and b go between the columns, so callers choose the wording
// while widths stay fixed.
void lineas_soporte(const Tabla& t, const char* a, const char* b) {
    using namespace detalle;
    const auto s = t.textos("soporte");
    const auto n = crecer_detalle::numeros(t, "candidatos");
    const auto ad = crecer_detalle::numeros(t, "adoptados");
    const auto tasa = t.reales("tasa_adopcion");
    for (std::size_t i = 0; i < t.filas(); ++i)
        linea(texto(s[i], 8) + cuenta(n[i].value(), 8) + a + cuenta(ad[i].value(), 6) + b + pct(tasa[i], 2, 8));
}

}  // namespace

namespace detalle {
// The adoption lines by support group (shared with the rolling report).
void lineas_soporte_tabla(const Tabla& t, const char* a, const char* b) { lineas_soporte(t, a, b); }
}  // namespace detalle

// Prints a finished result section by section. It changes nothing in r, and an empty backtest
// still prints its headings with zero counts and rates.
void mostrar_resultados(const ResultadoBacktest& r) {
    using namespace detalle;
    banner(" ORBEL COMERCIAL - CRECER / BACKTEST DE ADOPCIÓN", 110);
    linea();
    linea(std::string("Versión módulo: ") + VERSION_MODULO);
    linea();
    linea("Empresa: " + std::to_string(r.empresa_id));
    linea("Fecha de corte: " + texto_iso(r.fecha_corte));
    linea("Horizonte evaluado: " + std::to_string(r.horizonte_dias) + " días");
    linea("Ventana futura: " + texto_iso(r.fecha_inicio_futuro) + " a " + texto_iso(r.fecha_fin_futuro));
    linea("Última fecha disponible: " + texto_iso(r.fecha_maxima));

    encabezado("RESULTADO DE LOS CANDIDATOS SELECCIONADOS", 75);
    linea("Candidatos: " + agrupado(r.resumen.candidatos));
    linea("Adoptados: " + agrupado(r.resumen.adoptados));
    linea("Tasa de adopción: " + pct(r.resumen.tasa_adopcion, 2));
    linea();
    linea("Clientes con candidatos: " + agrupado(r.resumen.clientes));
    linea("Clientes que adoptaron al menos uno: " + agrupado(r.resumen.clientes_con_adopcion));
    linea("Tasa de clientes con adopción: " + pct(r.resumen.tasa_clientes_con_adopcion, 2));
    linea();
    linea("Clientes que realizaron alguna compra futura: " + agrupado(r.resumen.clientes_con_compra_futura));
    linea("Tasa de adopción entre candidatos de clientes que sí volvieron a comprar: " +
          pct(r.resumen.tasa_adopcion_condicional, 2));

    encabezado("PRODUCTO TOP 1 POR CLIENTE", 75);
    linea("Candidatos TOP 1: " + agrupado(r.resumen_top1.candidatos));
    linea("TOP 1 adoptados: " + agrupado(r.resumen_top1.adoptados));
    linea("Tasa adopción TOP 1: " + pct(r.resumen_top1.tasa_adopcion, 2));

    encabezado("EFECTO DEL FILTRO DE PENETRACIÓN", 75);
    const Tabla& pen = r.comparacion_penetracion.tabla;
    for (std::size_t i = 0; i < pen.filas(); ++i)
        linea(texto(pen.textos("grupo")[i], 25) + cuenta(static_cast<double>(pen.enteros("candidatos")[i]), 8) +
              " candidatos   " + cuenta(static_cast<double>(pen.enteros("adoptados")[i]), 6) + " adoptados   " +
              pct(pen.reales("tasa_adopcion")[i], 2, 8));
    linea();
    linea("Lift seleccionados vs candidatos previos: " + dec(r.comparacion_penetracion.lift_penetracion, 2) + "x");

    encabezado("ADOPCIÓN SEGÚN NÚMERO DE COMPARABLES", 75);
    lineas_soporte(r.resumen_soporte, " candidatos   ", " adoptados   ");

    static const std::vector<std::string> evidencia{"resultado",
                                                    "candidatos",
                                                    "consenso_comparables",
                                                    "consenso_ponderado",
                                                    "similitud_media_soporte",
                                                    "factor_calidad_soporte",
                                                    "penetracion_segmento",
                                                    "penetracion_wilson_95",
                                                    "comparables_producto"};
    // This table has no columns when there were no candidates, so the section is skipped instead
    // of asking for names that do not exist.
    if (r.comparacion_evidencia.filas() > 0) {
        encabezado("MEDIANAS DE EVIDENCIA", 110);
        tabla(r.comparacion_evidencia, evidencia);
    }

    const Tabla& c = r.candidatos;
    // Evaluated empty candidates have no adoptado column, so both conditions are tested before
    // filtering on it.
    if (c.filas() > 0 && c.tiene_columna("adoptado")) {
        Tabla aciertos = c.filtrar(c.booleanos("adoptado").igual(true));
        if (aciertos.filas() > 0) {
            // Fastest adoptions come first, with ties on days settled by the better ranking. The
            // sort works on the filtered table, so the row order in r.candidatos is unaffected.
            aciertos.ordenar(
                {core::plataforma::asc("dias_hasta_adopcion"), core::plataforma::asc("ranking_candidato")});
            encabezado("PRIMEROS 20 ACIERTOS OBSERVADOS", 110);
            tabla(aciertos.cabeza(20),
                  {"cliente", "segmento_canonico", "sku", "producto", "ranking_candidato", "fecha_primera_adopcion",
                   "dias_hasta_adopcion", "comparables_producto", "consenso_ponderado", "penetracion_segmento"});
        }
    }
    linea();
    // linea writes '\n' without flushing, so the report is pushed out once, at its end.
    std::cout.flush();
}

}  // namespace core::motores::crecer_backtest

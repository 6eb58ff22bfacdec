/*
 * Puts a money value on the CRECER candidates, taken from what comparable buyers of the same
 * segment spent after first buying the product. Sales lines and client segments become one value
 * per buyer and product, those values become quantiles per segment and product, and a backtest
 * supplies adoption rates per confidence class. Both meet in monetizar_candidatos, whose table
 * feeds the client summary, the confidence summary and the statistics. calcular_valor runs these
 * steps in that order and the context memoises its result. The table builders share no state: they
 * are tied together by column names, so renaming a column in one means changing its readers too.
 */
#include "core/motores/priorizar/priorizar_crecer_valor.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <unordered_map>

#include "core/motores/crecer/crecer_confianza.hpp"
#include "core/motores/crecer/crecer_crosssell.hpp"
#include "core/motores/comun/columna_textos.hpp"
#include "core/motores/comun/modo_operativo.hpp"
#include "core/motores/comun/orden_claves.hpp"
#include "core/motores/priorizar/priorizar_base.hpp"
#include "core/motores/recuperar/recuperar_detalle.hpp"
#include "core/plataforma/formato.hpp"
#include "core/plataforma/imprimir.hpp"
#include "core/plataforma/texto.hpp"

namespace core::motores::priorizar_crecer_valor {

using core::motores::priorizar_base::bool_seguro;
using core::motores::priorizar_base::celda;
using core::motores::priorizar_base::numero_seguro;
using core::plataforma::Columna;
using core::plataforma::TipoColumna;
using core::plataforma::Valor;

// A lower number ranks better. Null and unknown texts share 99 and so come after BAJA; the
// comparison is exact, so "alta" in lower case also gets 99.
int ORDEN_CONFIANZA(const std::optional<std::string>& confianza) {
    if (!confianza) return 99;
    if (*confianza == "ALTA") return 1;
    if (*confianza == "MEDIA") return 2;
    if (*confianza == "BAJA") return 3;
    return 99;
}

// Rounding to 6 decimals removes binary residue before the number becomes text: 0.07 * 100 is
// 7.000000000000001 in doubles and goes back to 7.
std::string texto_percentil(double percentil) {
    return core::plataforma::texto_codigo(core::plataforma::redondear(percentil * 100.0, 6));
}

// The label is built from the percentile and window actually used. Column names such as
// valor_p25_180d stay the same whatever the configuration says, so this text is where a reader
// finds the real parameters.
std::string tipo_valor_crecer(double percentil, std::int64_t ventana_dias) {
    return "P" + texto_percentil(percentil) + " VALOR PRIMEROS " + std::to_string(ventana_dias) +
           "D COMPRADORES COMPARABLES MISMO SEGMENTO";
}

// ---------------------------------------------------------------- benchmark

Tabla cargar_ventas(const ContextoAnalisis& ctx, Fecha fecha_corte) {
    // Keeps a line only when all five fields are present, it is a VENTA, it is dated on or before
    // the cut (the cut day itself counts) and its amount is positive. Line order is preserved,
    // which the later sums rely on.
    const Tabla& l = ctx.lineas();
    const std::size_t n = l.filas();
    std::vector<Fecha> fecha;
    std::vector<std::int64_t> cliente, producto;
    std::vector<double> venta;
    // With no lines the source columns are not read at all, yet the result still gets its four
    // typed columns with zero rows, so callers can test filas() or read them by name.
    if (n > 0) {
        const auto f = l.fechas("fecha");
        const auto t = l.textos("tratamiento_movimiento");
        const auto c = l.enteros("cliente_id_orbel");
        const auto p = l.enteros("producto_id_orbel");
        const auto v = l.reales("venta_neta");
        // Nearly every line is kept: room for all of them once, instead of
        // regrowing four columns as a million lines are walked.
        fecha.reserve(n);
        cliente.reserve(n);
        producto.reserve(n);
        venta.reserve(n);
        for (std::size_t i = 0; i < n; ++i) {
            if (!f.valido(i) || !c.valido(i) || !p.valido(i) || !v.valido(i) || !t.valido(i)) continue;
            // Writing !(v > 0) instead of v <= 0 also drops NaN, which fails every comparison and
            // would otherwise reach the sums.
            if (t[i] != "VENTA" || fecha_corte < f[i] || !(v[i] > 0)) continue;
            fecha.push_back(f[i]);
            cliente.push_back(c[i]);
            producto.push_back(p[i]);
            venta.push_back(v[i]);
        }
    }
    Tabla r;
    r.agregar_columna("fecha", Columna(std::move(fecha)));
    r.agregar_columna("cliente_id_orbel", Columna(std::move(cliente)));
    r.agregar_columna("producto_id_orbel", Columna(std::move(producto)));
    r.agregar_columna("venta_neta", Columna(std::move(venta)));
    return r;
}

// Gives at most one segment per client: the first row with a usable id and a segment that is not
// blank after trimming. Its output has no nulls, and construir_valor_por_comprador reads it
// without checking for them.
Tabla construir_segmentos_clientes(const Tabla& clientes) {
    const auto& ids = clientes.columna("cliente_id_orbel");
    const auto& seg = clientes.columna("segmento_canonico");
    std::vector<std::int64_t> id;
    std::vector<std::string> segmento;
    std::set<std::int64_t> vistos;
    for (std::size_t i = 0; i < clientes.filas(); ++i) {
        if (!ids.valido(i) || !seg.valido(i)) continue;
        const auto c = core::plataforma::entero_desde_valor(ids.valor(i));
        if (!c) continue;
        std::string s = core::plataforma::recortar(core::plataforma::texto_valor(seg.valor(i)));
        // The blank test must come before the insert, because the insert marks the client as seen.
        // With rows (7, ""), (7, "A"), (7, "B") the first is skipped without marking 7, the second
        // is kept and the third is dropped, so client 7 gets "A".
        if (s.empty() || !vistos.insert(*c).second) continue;
        id.push_back(*c);
        segmento.push_back(std::move(s));
    }
    Tabla r;
    r.agregar_columna("cliente_id_orbel", Columna(std::move(id)));
    r.agregar_columna("segmento_canonico", Columna(std::move(segmento)));
    return r;
}

// Returns one row per client and product whose first purchase is old enough for the whole window
// to have passed. Clients without a segment are left out. When nothing qualifies the table has no
// columns either, so callers check filas() before reading any column.
Tabla construir_valor_por_comprador(const Tabla& ventas, const Tabla& segmentos, Fecha fecha_corte,
                                    std::int64_t horizonte_dias) {
    std::unordered_map<std::int64_t, std::string> segmento;
    {
        const auto c = segmentos.enteros("cliente_id_orbel");
        const auto s = segmentos.textos("segmento_canonico");
        for (std::size_t i = 0; i < segmentos.filas(); ++i) segmento.emplace(c[i], s[i]);
    }
    if (ventas.filas() == 0 || segmento.empty()) return {};
    const auto f = ventas.fechas("fecha");
    const auto c = ventas.enteros("cliente_id_orbel");
    const auto p = ventas.enteros("producto_id_orbel");
    const auto v = ventas.reales("venta_neta");
    // Each (client, product) pair's first purchase and the value bought in
    // its window, summed in line order; the rows come out ordered by client,
    // then product (the segment is one per client). The lines sorted once by
    // pair (then line) make each pair one run, in line order.
    const std::size_t n = ventas.filas();
    const auto orden = orden_por_claves(2, n, [&](std::size_t k, std::size_t i) { return k == 0 ? c[i] : p[i]; });
    // The last first-purchase date whose window is complete at the cut, both days included. With a
    // cut on 30 June and a horizon of 30 days it is 1 June, whose window runs from 1 to 30 June. A
    // later buyer would have had fewer days to spend and would pull the benchmark down.
    const Fecha limite = fecha_corte - static_cast<int>(horizonte_dias - 1);
    std::vector<std::int64_t> cli, prod;
    ColumnaTextos seg;
    std::vector<Fecha> fecha;
    std::vector<double> valor;
    // The segment of the runs' client (looked up once per client; null: none).
    const std::string* segmento_cliente = nullptr;
    ColumnaTextos::Ranura ranura_seg = 0;
    for (std::size_t k = 0; k < n;) {
        const std::size_t i0 = orden[k];
        std::size_t j = k + 1;
        while (j < n && c[orden[j]] == c[i0] && p[orden[j]] == p[i0]) ++j;
        const std::size_t ini = k;
        // k moves to the next run before any of the skips below, so each continue still advances
        // the loop; ini keeps the start of the current run.
        k = j;
        // True on the first run of each client, since the sort puts all runs of a client together.
        // It looks at the previous sorted row, not at the previous output row, so it also works
        // when earlier runs were skipped. The slot is reset here so that it never carries over
        // from one client's segment to another's.
        if (ini == 0 || c[orden[ini - 1]] != c[i0]) {
            const auto it = segmento.find(c[i0]);
            segmento_cliente = it == segmento.end() ? nullptr : &it->second;
            ranura_seg = 0;
        }
        if (segmento_cliente == nullptr) continue;
        Fecha primera = f[i0];
        // Inside a run the lines are in line order, not date order, so the earliest date needs a
        // full pass before the window can be applied.
        for (std::size_t x = ini + 1; x < j; ++x) primera = std::min(primera, f[orden[x]]);
        if (limite < primera) continue;
        // Compensated summation limits the rounding error that plain addition of many amounts
        // would build up.
        core::plataforma::SumaCompensada suma;
        bool con_valor = false;
        for (std::size_t x = ini; x < j; ++x) {
            const std::size_t i = orden[x];
            const auto dias = static_cast<std::int64_t>(f[i] - primera);
            // The window is half open: a horizon of 180 keeps days 0 to 179 counted from the first
            // purchase. With a horizon of at least 1 the first purchase always falls inside, so
            // con_valor is then always true by the end of the run.
            if (dias < 0 || dias >= horizonte_dias) continue;
            suma.sumar(v[i]);
            con_valor = true;
        }
        if (!con_valor) continue;
        cli.push_back(c[i0]);
        seg.agregar(*segmento_cliente, ranura_seg);
        prod.push_back(p[i0]);
        fecha.push_back(primera);
        valor.push_back(suma.total());
    }
    if (cli.empty()) return {};
    Tabla r;
    r.agregar_columna("cliente_id_orbel", Columna(std::move(cli)));
    r.agregar_columna("segmento_canonico", std::move(seg).columna());
    r.agregar_columna("producto_id_orbel", Columna(std::move(prod)));
    r.agregar_columna("fecha_primera_adopcion", Columna(std::move(fecha)));
    r.agregar_columna("valor_adopcion_180d", Columna(std::move(valor)));
    return r;
}

namespace {

// Linear interpolation between the two nearest sorted values. For 10, 20, 30, 40 and q = 0.25 the
// position is 3 * 0.25 = 0.75, so the result is 10 + (20 - 10) * 0.75 = 17.5. The input must be
// sorted and not empty, since size() - 1 would wrap around on an empty vector, and q must lie
// between 0 and 1. A single value, or q = 1, returns the last element.
double cuantil_lineal(const std::vector<double>& ordenados, double q) {
    const double pos = static_cast<double>(ordenados.size() - 1) * q;
    const auto i = static_cast<std::size_t>(std::floor(pos));
    if (i + 1 >= ordenados.size()) return ordenados.back();
    return ordenados[i] + (ordenados[i + 1] - ordenados[i]) * (pos - static_cast<double>(i));
}

}  // namespace

// Groups buyer values by segment and product and gives one row per group, ordered by segment and
// then product because the groups live in a std::map. A group below min_compradores is still
// listed with its quantiles, only marked as not monetizable.
Tabla construir_benchmark_valor(const Tabla& valor_compradores, double percentil, std::int64_t min_compradores) {
    std::map<std::pair<std::string, std::int64_t>, std::vector<double>> grupos;
    // An empty input may have no columns, so they are read only when there are rows.
    if (valor_compradores.filas() > 0) {
        const auto s = valor_compradores.textos("segmento_canonico");
        const auto p = valor_compradores.enteros("producto_id_orbel");
        const auto& v = valor_compradores.columna("valor_adopcion_180d");
        for (std::size_t i = 0; i < valor_compradores.filas(); ++i) {
            const auto x = numero_seguro(v.valor(i));
            // Rows with a null key or no numeric value are not counted, so they do not help a
            // group reach the minimum either. A group comes into being with its first value, so
            // the quantiles below never see an empty vector.
            if (s.valido(i) && p.valido(i) && x) grupos[{s[i], p[i]}].push_back(*x);
        }
    }
    std::vector<std::string> seg;
    std::vector<std::int64_t> prod, n;
    std::vector<double> p25, med, p75;
    std::vector<bool> monetizable;
    for (auto& [clave, valores] : grupos) {
        std::sort(valores.begin(), valores.end());
        seg.push_back(clave.first);
        prod.push_back(clave.second);
        n.push_back(static_cast<std::int64_t>(valores.size()));
        // This quantile follows the configured percentile even though its column is called
        // valor_p25_180d; the next two are fixed at 0.5 and 0.75.
        p25.push_back(cuantil_lineal(valores, percentil));
        med.push_back(cuantil_lineal(valores, 0.5));
        p75.push_back(cuantil_lineal(valores, 0.75));
        monetizable.push_back(static_cast<std::int64_t>(valores.size()) >= min_compradores);
    }
    Tabla r;
    r.agregar_columna("segmento_canonico", Columna(std::move(seg)));
    r.agregar_columna("producto_id_orbel", Columna(std::move(prod)));
    r.agregar_columna("compradores_maduros_valor", Columna(std::move(n)));
    r.agregar_columna("valor_p25_180d", Columna(std::move(p25)));
    r.agregar_columna("valor_mediana_180d", Columna(std::move(med)));
    r.agregar_columna("valor_p75_180d", Columna(std::move(p75)));
    r.agregar_columna("valor_monetizable", Columna(monetizable));
    return r;
}

// ---------------------------------------------------------------- monetisation

Tabla construir_probabilidades(const Tabla& resumen_global) {
    // An empty summary still yields the typed columns, because monetizar_candidatos joins on
    // confianza_crecer whether or not a backtest ran.
    if (resumen_global.filas() == 0) {
        Tabla r;
        r.agregar_columna("confianza_crecer", Columna(TipoColumna::texto, 0));
        r.agregar_columna("candidatos", Columna(TipoColumna::entero, 0));
        r.agregar_columna("adoptados", Columna(TipoColumna::entero, 0));
        for (const char* c :
             {"probabilidad_observada_180d", "probabilidad_conservadora_180d", "probabilidad_superior_180d", "lift"})
            r.agregar_columna(c, Columna(TipoColumna::real, 0));
        return r;
    }
    // Takes only the columns that are present, then gives the backtest names the ones used here:
    // the adoption rate becomes the observed probability, and the lower and upper Wilson bounds
    // the conservative and superior ones.
    std::vector<std::string> columnas;
    for (const char* c :
         {"confianza_crecer", "candidatos", "adoptados", "tasa_adopcion", "wilson_inferior", "wilson_superior", "lift"})
        if (resumen_global.tiene_columna(c)) columnas.emplace_back(c);
    Tabla r = resumen_global.seleccionar(columnas);
    for (const auto& [de, a] :
         std::vector<std::pair<std::string, std::string>>{{"tasa_adopcion", "probabilidad_observada_180d"},
                                                          {"wilson_inferior", "probabilidad_conservadora_180d"},
                                                          {"wilson_superior", "probabilidad_superior_180d"}})
        if (r.tiene_columna(de)) r.renombrar({{de, a}});
    return r;
}

namespace {

struct ColumnaEsquema {
    const char* nombre;
    TipoColumna tipo;
};
// Names and types added to a candidate table with no rows, so that readers find the columns by
// name. A column added in the populated path of monetizar_candidatos belongs here too.
constexpr ColumnaEsquema ESQUEMA_CANDIDATOS[] = {
    {"cliente_id_orbel", TipoColumna::entero},
    {"producto_id_orbel", TipoColumna::entero},
    {"segmento_canonico", TipoColumna::texto},
    {"confianza_crecer", TipoColumna::texto},
    {"compradores_maduros_valor", TipoColumna::entero},
    {"valor_p25_180d", TipoColumna::real},
    {"valor_mediana_180d", TipoColumna::real},
    {"valor_p75_180d", TipoColumna::real},
    {"valor_monetizable", TipoColumna::booleano},
    {"probabilidad_observada_180d", TipoColumna::real},
    {"probabilidad_conservadora_180d", TipoColumna::real},
    {"probabilidad_superior_180d", TipoColumna::real},
    {"valor_conservador_180d", TipoColumna::real},
    {"potencial_esperado_conservador_180d", TipoColumna::real},
    {"tipo_valor_crecer", TipoColumna::texto},
    {"usar_valor_en_impacto", TipoColumna::booleano},
    {"usar_potencial_esperado_en_impacto", TipoColumna::booleano},
};

std::optional<double> real_en(const Tabla& t, const std::string& c, std::size_t i) {
    return numero_seguro(celda(t, c, i));
}

}  // namespace

// Attaches the benchmark by segment and product and the probabilities by confidence class, then
// derives the value and the expected potential. Left joins keep candidates that match neither. The
// benchmark has one row per segment and product, so a candidate finds at most one match there.
Tabla monetizar_candidatos(const Tabla& candidatos, const Tabla& benchmark, const Tabla& probabilidades,
                           const std::string& tipo_valor) {
    if (candidatos.filas() == 0) {
        Tabla r = candidatos.copia();
        for (const auto& c : ESQUEMA_CANDIDATOS)
            if (!r.tiene_columna(c.nombre)) r.agregar_columna(c.nombre, Columna(c.tipo, 0));
        return r;
    }
    // Checked before the joins so that a missing key column raises an error naming it. A table
    // without rows has already returned above and is exempt.
    for (const char* c : {"cliente_id_orbel", "producto_id_orbel", "segmento_canonico", "confianza_crecer"})
        if (!candidatos.tiene_columna(c))
            throw core::plataforma::ErrorValor(
                std::string("CRECER produjo candidatos con datos sin columna obligatoria: ") + c);
    Tabla t = core::plataforma::unir(candidatos, benchmark, {"segmento_canonico", "producto_id_orbel"},
                                     core::plataforma::Union::izquierda);
    t = core::plataforma::unir(t, probabilidades, {"confianza_crecer"}, core::plataforma::Union::izquierda);
    const std::size_t n = t.filas();
    std::vector<std::int64_t> compradores(n, 0);
    std::vector<bool> monetizable(n, false);
    std::vector<std::optional<double>> conservador(n), potencial(n);
    for (std::size_t i = 0; i < n; ++i) {
        const auto c = numero_seguro(celda(t, "compradores_maduros_valor", i));
        // A candidate without a benchmark keeps 0 buyers. The finite test protects the conversion,
        // since infinity and NaN have no integer value.
        if (c && std::isfinite(*c)) compradores[i] = core::plataforma::truncar_a_entero(*c);
        monetizable[i] = bool_seguro(celda(t, "valor_monetizable", i));
        // The value is filled only where the benchmark has enough buyers; otherwise it stays null
        // while the joined quantiles remain visible in their own columns.
        if (monetizable[i]) conservador[i] = real_en(t, "valor_p25_180d", i);
        const auto prob = real_en(t, "probabilidad_conservadora_180d", i);
        // A value of 1200 with a conservative probability of 0.25 gives a potential of 300. If
        // either is missing the potential stays null, not 0, so that unknown is not read as
        // worthless.
        if (conservador[i] && prob) potencial[i] = *conservador[i] * *prob;
    }
    t.agregar_columna("compradores_maduros_valor", Columna(std::move(compradores)));
    t.agregar_columna("valor_monetizable", Columna(monetizable));
    t.agregar_columna("valor_conservador_180d", Columna(conservador));
    t.agregar_columna("potencial_esperado_conservador_180d", Columna(potencial));
    t.agregar_columna("tipo_valor_crecer", Columna(std::vector<std::string>(n, tipo_valor)));
    // Whether the value may count as impact follows the monetizable flag row by row, while the
    // expected potential is marked false on all rows: it is context only.
    t.agregar_columna("usar_valor_en_impacto", Columna(monetizable));
    t.agregar_columna("usar_potencial_esperado_en_impacto", Columna(std::vector<bool>(n, false)));
    return t;
}

// Ranks a client's candidates by confidence and returns a position within grupo, not within the
// full candidate table; the caller has to map it back.
std::size_t seleccionar_principal(const Tabla& grupo) {
    std::vector<std::int64_t> rango(grupo.filas());
    for (std::size_t i = 0; i < grupo.filas(); ++i) {
        const Valor v = celda(grupo, "confianza_crecer", i);
        rango[i] = ORDEN_CONFIANZA(core::plataforma::es_nulo(v) ? std::nullopt
                                                                : std::optional(core::plataforma::texto_valor(v)));
    }
    return core::motores::priorizar_base::detalle::primero_por_rango(grupo, std::move(rango), false);
}

// One row per client, made of the fields of its principal candidate plus counts and sums over all
// its candidates. Without candidates the result has no columns.
Tabla construir_resumen_clientes(const Tabla& candidatos) {
    if (candidatos.filas() == 0) return {};
    const auto grupos = candidatos.agrupar({"cliente_id_orbel"}, true);
    const std::size_t g = grupos.grupos();
    std::vector<std::size_t> principal(g);
    std::vector<std::int64_t> oportunidades(g), monetizadas(g);
    std::vector<bool> disponible(g);
    std::vector<double> suma_valor(g), suma_potencial(g);
    const auto& prod = candidatos.columna("producto_id_orbel");
    const auto mon = candidatos.booleanos("valor_monetizable");
    for (std::size_t k = 0; k < g; ++k) {
        const auto filas = grupos.filas(k);
        // The group is copied into its own table to be ranked, so the returned position goes
        // through filas to become a row of candidatos.
        principal[k] = filas[seleccionar_principal(candidatos.tomar(filas))];
        std::set<std::string> todos, con_valor;
        core::plataforma::SumaCompensada sv, sp;
        for (std::size_t i : filas) {
            if (!prod.valido(i)) continue;
            // Products are counted as distinct ids, so a product listed twice is one opportunity.
            // Rows without a product id are not counted.
            const std::string clave = core::plataforma::texto_valor(prod.valor(i));
            todos.insert(clave);
            if (!mon.valido(i) || !mon[i]) continue;
            con_valor.insert(clave);
        }
        // A separate pass, because the sums also take monetizable rows without a product id, which
        // the loop above skips. The sums work per row, not per product, and a missing amount adds
        // 0.
        for (std::size_t i : filas) {
            if (!mon.valido(i) || !mon[i]) continue;
            sv.sumar(real_en(candidatos, "valor_conservador_180d", i).value_or(0.0));
            sp.sumar(real_en(candidatos, "potencial_esperado_conservador_180d", i).value_or(0.0));
        }
        oportunidades[k] = static_cast<std::int64_t>(todos.size());
        monetizadas[k] = static_cast<std::int64_t>(con_valor.size());
        // Speaks of the principal candidate alone. The principal is ranked by confidence, so a
        // client can have monetised opportunities and still show false here.
        disponible[k] = mon.valido(principal[k]) && mon[principal[k]];
        suma_valor[k] = sv.total();
        suma_potencial[k] = sp.total();
    }
    // Reads a column at each client's principal row. If the column does not exist it returns one
    // of the requested type with g entries, which keeps the layout of the summary fixed.
    const auto tomar = [&](const char* c, TipoColumna tipo) {
        if (!candidatos.tiene_columna(c)) return Columna(tipo, g);
        return candidatos.columna(c).tomar(principal);
    };
    Tabla r;
    r.agregar_columna("cliente_id_orbel", tomar("cliente_id_orbel", TipoColumna::entero));
    r.agregar_columna("cliente", tomar("cliente", TipoColumna::texto));
    r.agregar_columna("segmento_canonico", tomar("segmento_canonico", TipoColumna::texto));
    r.agregar_columna("producto_principal_id", tomar("producto_id_orbel", TipoColumna::entero));
    r.agregar_columna("producto_principal", tomar("producto", TipoColumna::texto));
    r.agregar_columna("confianza_principal", tomar("confianza_crecer", TipoColumna::texto));
    r.agregar_columna("oportunidades_crecer", Columna(std::move(oportunidades)));
    r.agregar_columna("oportunidades_monetizadas", Columna(std::move(monetizadas)));
    r.agregar_columna("valor_principal_disponible", Columna(disponible));
    r.agregar_columna("valor_conservador_180d_principal", tomar("valor_conservador_180d", TipoColumna::real));
    r.agregar_columna("probabilidad_observada_180d_principal", tomar("probabilidad_observada_180d", TipoColumna::real));
    r.agregar_columna("probabilidad_conservadora_180d_principal",
                      tomar("probabilidad_conservadora_180d", TipoColumna::real));
    r.agregar_columna("potencial_esperado_conservador_principal",
                      tomar("potencial_esperado_conservador_180d", TipoColumna::real));
    r.agregar_columna("suma_valor_conservador_contexto", Columna(std::move(suma_valor)));
    r.agregar_columna("suma_potencial_esperado_contexto", Columna(std::move(suma_potencial)));
    return r;
}

// One row per confidence class that has candidates, in the order ALTA, MEDIA, BAJA. Candidates
// with another class or none appear in no row, so the counts can add up to less than the total.
Tabla construir_resumen_confianza(const Tabla& candidatos) {
    if (candidatos.filas() == 0) return {};
    const auto conf = candidatos.textos("confianza_crecer");
    const auto mon = candidatos.booleanos("valor_monetizable");
    std::vector<std::string> clase;
    std::vector<std::int64_t> n_cand, n_cli, n_mon;
    std::vector<double> cobertura;
    std::vector<std::optional<double>> p_obs, p_cons, v_med, pot_med;
    for (const char* c : {"ALTA", "MEDIA", "BAJA"}) {
        std::int64_t n = 0, m = 0;
        std::set<std::string> clientes;
        std::optional<double> obs, cons;
        std::vector<double> valores, potenciales;
        for (std::size_t i = 0; i < candidatos.filas(); ++i) {
            if (!conf.valido(i) || conf[i] != c) continue;
            ++n;
            const Valor id = celda(candidatos, "cliente_id_orbel", i);
            if (!core::plataforma::es_nulo(id)) clientes.insert(core::plataforma::texto_valor(id));
            // The probabilities were joined by class, so the rows of one class carry the same
            // figure and the first one present is enough.
            if (!obs) obs = real_en(candidatos, "probabilidad_observada_180d", i);
            if (!cons) cons = real_en(candidatos, "probabilidad_conservadora_180d", i);
            // From here on only monetizable rows count, so both medians describe those and not the
            // whole class.
            if (!mon.valido(i) || !mon[i]) continue;
            ++m;
            if (const auto v = real_en(candidatos, "valor_conservador_180d", i)) valores.push_back(*v);
            if (const auto p = real_en(candidatos, "potencial_esperado_conservador_180d", i)) potenciales.push_back(*p);
        }
        if (n == 0) continue;
        clase.emplace_back(c);
        n_cand.push_back(n);
        n_cli.push_back(static_cast<std::int64_t>(clientes.size()));
        n_mon.push_back(m);
        // n is at least 1 here because empty classes were skipped. With 3 monetised out of 12
        // candidates the coverage is 0.25.
        cobertura.push_back(static_cast<double>(m) / static_cast<double>(n));
        p_obs.push_back(obs);
        p_cons.push_back(cons);
        // No values gives null instead of asking for the median of an empty list.
        v_med.push_back(valores.empty() ? std::nullopt : std::optional(core::plataforma::mediana_de(valores)));
        pot_med.push_back(potenciales.empty() ? std::nullopt
                                              : std::optional(core::plataforma::mediana_de(potenciales)));
    }
    Tabla r;
    r.agregar_columna("confianza", Columna(std::move(clase)));
    r.agregar_columna("candidatos", Columna(std::move(n_cand)));
    r.agregar_columna("clientes", Columna(std::move(n_cli)));
    r.agregar_columna("monetizados", Columna(std::move(n_mon)));
    r.agregar_columna("cobertura_monetizacion", Columna(std::move(cobertura)));
    r.agregar_columna("probabilidad_observada_180d", Columna(p_obs));
    r.agregar_columna("probabilidad_conservadora_180d", Columna(p_cons));
    r.agregar_columna("valor_p25_mediano", Columna(v_med));
    r.agregar_columna("potencial_esperado_mediano", Columna(pot_med));
    return r;
}

std::optional<EstadisticasValor> calcular_estadisticas(const Tabla& candidatos, const Tabla& clientes,
                                                       const Tabla& valor_compradores, const Tabla& benchmark) {
    // No candidates means no statistics. This also keeps the coverage division below away from
    // zero, and mostrar_resultados leaves out the block.
    if (candidatos.filas() == 0) return std::nullopt;
    EstadisticasValor e;
    e.candidatos = static_cast<std::int64_t>(candidatos.filas());
    std::set<std::string> ids;
    for (std::size_t i = 0; i < candidatos.filas(); ++i) {
        const Valor id = celda(candidatos, "cliente_id_orbel", i);
        if (!core::plataforma::es_nulo(id)) ids.insert(core::plataforma::texto_valor(id));
        e.candidatos_monetizados += bool_seguro(celda(candidatos, "valor_monetizable", i)) ? 1 : 0;
    }
    e.clientes = static_cast<std::int64_t>(ids.size());
    e.cobertura_candidatos = static_cast<double>(e.candidatos_monetizados) / static_cast<double>(e.candidatos);
    for (std::size_t i = 0; i < clientes.filas(); ++i) {
        // The comparison adds 0 or 1 to the counter; a missing count is taken as 0.
        e.clientes_con_alguna_monetizacion +=
            numero_seguro(celda(clientes, "oportunidades_monetizadas", i)).value_or(0) > 0;
        e.clientes_principal_monetizado += bool_seguro(celda(clientes, "valor_principal_disponible", i));
    }
    // The buyer table may have no columns when it is empty. Clients are counted once however many
    // products they bought.
    if (valor_compradores.filas() > 0) {
        std::set<std::int64_t> compradores;
        const auto c = valor_compradores.enteros("cliente_id_orbel");
        for (std::size_t i = 0; i < c.size(); ++i)
            if (c.valido(i)) compradores.insert(c[i]);
        e.compradores_maduros = static_cast<std::int64_t>(compradores.size());
    }
    e.benchmarks_segmento_producto = static_cast<std::int64_t>(benchmark.filas());
    for (std::size_t i = 0; i < benchmark.filas(); ++i)
        e.benchmarks_monetizables += bool_seguro(celda(benchmark, "valor_monetizable", i));
    return e;
}

// ---------------------------------------------------------------- step

namespace {

// Runs the whole chain. The confidence step comes first because its cut date and configuration
// govern the sales loaded, the window, the benchmark and the backtest; the cut is taken from that
// result, not from the context.
ResultadoCrecerValor calcular_valor(const ContextoAnalisis& ctx) {
    const auto confianza = core::motores::crecer_confianza::ejecutar_crecer_confianza(ctx);
    ResultadoCrecerValor r;
    r.empresa_id = ctx.empresa_id();
    r.fecha_corte = confianza->fecha_corte;
    r.config = confianza->config;
    r.horizonte_valor_dias = r.config.ventana_valor_dias;
    r.percentil_valor = r.config.percentil_valor;
    r.min_compradores = r.config.min_comparables;
    // A horizon of 0 would leave the half-open purchase window without a single day, so it is
    // rejected before the costly steps.
    if (r.horizonte_valor_dias < 1) throw core::plataforma::ErrorValor("ventana_valor_dias debe ser mayor que cero.");

    const auto crosssell = core::motores::crecer_crosssell::ejecutar_crecer_crosssell(ctx);
    const Tabla segmentos = construir_segmentos_clientes(*crosssell->clientes);
    const Tabla ventas = cargar_ventas(ctx, r.fecha_corte);
    r.valor_compradores = construir_valor_por_comprador(ventas, segmentos, r.fecha_corte, r.horizonte_valor_dias);
    r.benchmark = construir_benchmark_valor(r.valor_compradores, r.percentil_valor, r.min_compradores);

    // Adoption probabilities: the grow confidence backtest over the history
    // up to the cut, from the first purchase, with the value window.
    r.probabilidades = construir_probabilidades(Tabla{});
    // The probabilities already hold the empty typed table at this point, so when the backtest is
    // left out the joins still work: candidates keep their value and only the potential stays
    // null. The note records which path was taken.
    if (core::motores::modo_operativo::activo()) {
        r.nota_backtest = "Backtest omitido en modo operativo.";
    } else if (ventas.filas() == 0) {
        r.nota_backtest = "Backtest sin resultado: no hay compras hasta el corte.";
    } else {
        namespace bt = core::motores::crecer_confianza_backtest;
        bt::OpcionesBacktest o;
        const auto fechas = ventas.fechas("fecha");
        // The branch above has ruled out an empty sales table, so min_element has a date to point
        // to. The sales are not sorted by date, hence the search.
        o.fecha_inicio = *std::min_element(fechas.begin(), fechas.end());
        o.fecha_fin = r.fecha_corte;
        // Same window as the value, so that probability and amount refer to the same number of
        // days when they are multiplied.
        o.horizonte_dias = r.horizonte_valor_dias;
        o.paso_meses = PASO_MESES_BACKTEST;
        o.progreso = core::motores::crecer_backtest_rolling::progreso_silencioso();
        o.conservar_candidatos_previos = false;
        try {
            const auto historia = ctx.con_corte(r.fecha_corte);
            const auto backtest = bt::ejecutar_backtest_confianza(*historia, o);
            r.probabilidades = construir_probabilidades(backtest.resumen_global);
            r.backtest_monotonia = backtest.monotonia_global;
            r.backtest_validacion = backtest.validacion;
            // Set only once the results have been copied, so it does not become true when the
            // backtest fails.
            r.backtest_ejecutado = true;
            r.nota_backtest = "Backtest de confianza ejecutado.";
        } catch (const core::plataforma::ErrorValor& e) {
            // Only ErrorValor is turned into a note, and the run goes on with no probabilities;
            // other exceptions leave calcular_valor.
            r.nota_backtest = std::string("Backtest sin resultado: ") + e.what();
        }
    }

    // The steps from here to the statistics each read the table of the one before, so their order
    // is fixed.
    r.candidatos = monetizar_candidatos(confianza->candidatos, r.benchmark, r.probabilidades,
                                        tipo_valor_crecer(r.percentil_valor, r.horizonte_valor_dias));
    r.clientes = construir_resumen_clientes(r.candidatos);
    r.resumen_confianza = construir_resumen_confianza(r.candidatos);
    r.estadisticas = calcular_estadisticas(r.candidatos, r.clientes, r.valor_compradores, r.benchmark);
    return r;
}

}  // namespace

// Memoised under this key, so other steps that ask with the same context share one result and the
// backtest is not repeated. The result is const because it is shared.
std::shared_ptr<const ResultadoCrecerValor> ejecutar_priorizar_crecer_valor(const ContextoAnalisis& ctx) {
    return ctx.memo<ResultadoCrecerValor>("priorizar_crecer_valor", [&] { return calcular_valor(ctx); });
}

// For callers that have no context: loads one for the company and optional cut, then takes the
// same memoised path.
std::shared_ptr<const ResultadoCrecerValor> ejecutar_priorizar_crecer_valor(std::int64_t empresa_id,
                                                                            std::optional<Fecha> fecha_corte) {
    const auto ctx = ContextoAnalisis::cargar(empresa_id, fecha_corte);
    return ejecutar_priorizar_crecer_valor(*ctx);
}

// ---------------------------------------------------------------- console

std::string pct(std::optional<double> fraccion) {
    // Takes a fraction, not a percentage: 0.1234 prints as 12.34%. A missing figure prints as N/D,
    // which keeps it apart from a real 0.00%.
    if (!fraccion) return "N/D";
    return core::plataforma::fijo(*fraccion * 100.0, 2) + "%";
}

// Builds the whole report in one string and prints it once at the end. Sections without data are
// left out.
void mostrar_resultados(const ResultadoCrecerValor& r) {
    namespace d = core::motores::recuperar::detalle;
    std::string s = "PRIORIZAR - VALOR CRECER\nVersión: " + r.version + "\nEmpresa: " + std::to_string(r.empresa_id) +
                    "\nFecha de corte: " + core::plataforma::texto_iso(r.fecha_corte) + "\n";
    s += "Ventana de valor: " + std::to_string(r.horizonte_valor_dias) +
         " días · Percentil: " + texto_percentil(r.percentil_valor) +
         " · Mínimo de compradores: " + std::to_string(r.min_compradores) + "\n";
    s += "Principio: el valor es el " + tipo_valor_crecer(r.percentil_valor, r.horizonte_valor_dias) +
         "; el potencial esperado es contexto y NO se usa como impacto.\n";
    s += r.nota_backtest + "\n";
    if (r.estadisticas) {
        const auto& e = *r.estadisticas;
        s += "Candidatos: " + std::to_string(e.candidatos) +
             " · monetizados: " + std::to_string(e.candidatos_monetizados) + " (" + pct(e.cobertura_candidatos) + ")\n";
        s += "Clientes: " + std::to_string(e.clientes) +
             " · con alguna monetización: " + std::to_string(e.clientes_con_alguna_monetizacion) +
             " · principal monetizado: " + std::to_string(e.clientes_principal_monetizado) + "\n";
        s += "Compradores maduros: " + std::to_string(e.compradores_maduros) +
             " · benchmarks: " + std::to_string(e.benchmarks_segmento_producto) + " (monetizables " +
             std::to_string(e.benchmarks_monetizables) + ")\n";
    }
    // Present only when the backtest returned a result, so the line is missing in operational mode
    // or after a failed backtest.
    if (r.backtest_monotonia) {
        const auto& m = *r.backtest_monotonia;
        s += "Monotonía BAJA < MEDIA < ALTA: " + std::string(m.monotonia_estricta ? "SÍ" : "NO") + " (BAJA " +
             pct(m.tasa_baja) + ", MEDIA " + pct(m.tasa_media) + ", ALTA " + pct(m.tasa_alta) + ")\n";
    }
    if (r.probabilidades.filas() > 0)
        s += "\nProbabilidades del backtest:\n" +
             d::texto_tabla(r.probabilidades, r.probabilidades.nombres(), r.probabilidades.filas());
    // Tests columns, not rows, because construir_resumen_confianza returns a table without columns
    // when there are no candidates. The probabilities above are tested by rows, as their empty
    // form does have columns.
    if (r.resumen_confianza.columnas() > 0)
        s += "\nResumen por confianza:\n" +
             d::texto_tabla(r.resumen_confianza, r.resumen_confianza.nombres(), r.resumen_confianza.filas());
    if (r.clientes.filas() > 0) {
        // The result is const and shared through the memo, so the sort works on a copy. Equal
        // values are ordered by client id, which keeps the listing repeatable.
        Tabla top = r.clientes.copia();
        top.ordenar(
            {core::plataforma::desc("valor_conservador_180d_principal"), core::plataforma::asc("cliente_id_orbel")});
        s += "\nClientes con mayor valor conservador (40):\n" +
             d::texto_tabla(top,
                            {"cliente_id_orbel", "cliente", "producto_principal_id", "confianza_principal",
                             "oportunidades_crecer", "oportunidades_monetizadas", "valor_conservador_180d_principal"},
                            std::min<std::size_t>(40, top.filas()));
    }
    core::plataforma::imprimir(s);
}

}  // namespace core::motores::priorizar_crecer_valor

// The panorama's measures: cohort retention, concentration of the client
// fall, variation by product and seller, and the profit bridge.
#include <SQLiteCpp/Statement.h>
#include <sqlite3.h>

#include <algorithm>
#include <map>
#include <cmath>

#include "core/plataforma/formato.hpp"
#include "core/plataforma/texto.hpp"
#include "core/servicios/reglas/clientes_gestionables.hpp"
#include "core/servicios/resultados/resultados_panorama.hpp"

namespace core::servicios::resultados_panorama_v1 {

namespace pf = core::plataforma;
namespace cg = core::servicios::clientes_gestionables;

namespace {

// Slack for rounding in two comparisons: reaching half of the fall, and the residue allowed in the
// profit bridge.
constexpr double TOLERANCIA = 1e-9;

// SQLite's TRIM(x): spaces only, both ends.
std::string recortar_espacios(const std::string& t) {
    // A text of spaces only must leave before the subtraction below, which needs real positions.
    // For " ANA " the first letter is at 1 and the last at 3, so 3 characters are kept.
    const auto a = t.find_first_not_of(' ');
    if (a == std::string::npos) return {};
    return t.substr(a, t.find_last_not_of(' ') - a + 1);
}

double real(const SQLite::Column& c) { return c.isNull() ? 0.0 : c.getDouble(); }
std::int64_t entero(const SQLite::Column& c) { return c.isNull() ? 0 : c.getInt64(); }
std::string texto(const SQLite::Column& c) { return c.isNull() ? std::string() : c.getString(); }

// Binds, from `i` on: company, the range as ISO texts (twice: the index
// bounds, then the day test), the seller parameters.
int enlazar_rango(SQLite::Statement& st, int i, std::int64_t empresa_id, Fecha ini, Fecha fin,
                  const FiltroVendedor& f) {
    // The order must follow the placeholders of RANGO_LINEAS. The second text is the day after the
    // end because that bound is compared with a strict less-than, so a stored time on the last day
    // is still read.
    st.bind(i++, static_cast<int64_t>(empresa_id));
    st.bind(i++, pf::texto_iso(ini));
    st.bind(i++, pf::texto_iso(fin + 1));
    st.bind(i++, pf::texto_iso(ini));
    st.bind(i++, pf::texto_iso(fin));
    for (const auto& p : f.parametros) st.bind(i++, p);
    // The next free position lets a statement with two ranges chain its calls: without seller
    // parameters the first range takes 1 to 5 and the second starts at 6.
    return i;
}

// The period's lines. Dates are stored as ISO text ("YYYY-MM-DD", maybe with
// a time after it), so the text bounds [ini, fin + 1 day) hold every line
// whose day is in the period: they let the (empresa_id, fecha) index read
// only the period instead of the whole history, and the day test that
// follows decides as before.
// A grouping key as SQLite orders it in a union: NULL, then numbers, then
// text by bytes (a blob as its bytes after text).
struct ClaveRango {
    int clase = 0;  // 0 NULL, 1 number, 2 text, 3 blob
    double numero = 0.0;
    std::int64_t entero = 0;
    bool es_entero = false;
    std::string texto;
    bool operator<(const ClaveRango& o) const {
        if (clase != o.clase) return clase < o.clase;
        if (clase == 1) {
            // Two integers are compared as integers because doubles would merge large ids:
            // 9007199254740992 and 9007199254740993 become the same double, and a map would then
            // hold one key for both.
            if (es_entero && o.es_entero) return entero < o.entero;
            // An integer against a float is compared as doubles, so 5 and 5.0 are the same key.
            const double a = es_entero ? static_cast<double>(entero) : numero;
            const double b = o.es_entero ? static_cast<double>(o.entero) : o.numero;
            return a < b;
        }
        return texto < o.texto;
    }
};

// The key of a grouped row; nothing for NULL or '' unless `con_vacias`.
std::optional<ClaveRango> clave_rango(const SQLite::Column& c, bool con_vacias = false) {
    // As it starts, the key is of class 0, which is what a NULL returns when con_vacias is set.
    ClaveRango k;
    switch (c.getType()) {
        case SQLITE_NULL:
            if (!con_vacias) return std::nullopt;
            return k;
        case SQLITE_INTEGER:
            k.clase = 1;
            k.es_entero = true;
            k.entero = c.getInt64();
            return k;
        case SQLITE_FLOAT:
            k.clase = 1;
            k.numero = c.getDouble();
            return k;
        default:
            k.clase = c.getType() == SQLITE_TEXT ? 2 : 3;
            k.texto.assign(static_cast<const char*>(c.getBlob()), static_cast<std::size_t>(c.getBytes()));
            // An empty text is dropped here, but an empty blob stays a key of its own.
            if (k.texto.empty() && k.clase == 2 && !con_vacias) return std::nullopt;
            return k;
    }
}

// The keys of both ranges, ascending, once each.
template <class Mapa>
std::vector<ClaveRango> claves_de(const Mapa& a, const Mapa& b) {
    // Merges two maps already sorted by ClaveRango's operator<, without a further sort or search:
    // keys {1, 3} and {2, 3} give 1, 2, 3. An empty map on either side yields the keys of the
    // other.
    std::vector<ClaveRango> r;
    r.reserve(a.size() + b.size());
    auto i = a.begin();
    auto j = b.begin();
    while (i != a.end() || j != b.end()) {
        if (j == b.end() || (i != a.end() && i->first < j->first)) {
            r.push_back((i++)->first);
        } else if (i == a.end() || j->first < i->first) {
            r.push_back((j++)->first);
        } else {
            // Neither key is smaller, so both ranges hold it. It is listed once and both iterators
            // advance; moving just one would list it again on the next turn.
            r.push_back(i->first);
            ++i;
            ++j;
        }
    }
    return r;
}

// One cohort client as the retention query returns it: id, stored name
// ('' without one), sale in the base range (above 0) and in the current one.
struct FilaBase {
    std::int64_t cliente_id_orbel;
    std::string nombre;
    double v0, v1;
};

// Common end of both retention paths, the SQL one and the one over the shared read, so the two
// differ only in how they gather the rows. The rows are expected to have a base sale above 0
// already.
Retencion retencion_de_filas(const std::vector<FilaBase>& base_filas, Fecha base_ini, Fecha base_fin, Fecha act_ini,
                             Fecha act_fin, const std::string& estado) {
    Retencion r;
    double base = 0.0, bruta = 0.0, neta = 0.0;
    std::vector<FilaCohorte> filas;
    for (const FilaBase& b : base_filas) {
        const std::string nombre = pf::recortar(b.nombre);
        // A client without a usable name, or one that is not manageable, leaves the cohort
        // altogether: it counts neither in the base nor in the number of clients.
        if (nombre.empty() || !cg::es_cliente_gestionable(Valor{nombre})) continue;
        FilaCohorte f;
        f.cliente_id_orbel = b.cliente_id_orbel;
        f.cliente = nombre;
        f.venta_base = b.v0;
        f.venta_actual = b.v1;
        f.cambio = f.venta_actual - f.venta_base;
        base += f.venta_base;
        // Gross retention caps each client at its base sale, net retention does not. With clients
        // going from 100 to 150 and from 100 to 40, gross is (100 + 40) / 200 = 70% and net is 190
        // / 200 = 95%.
        bruta += std::min(f.venta_base, f.venta_actual);
        neta += f.venta_actual;
        ++r.clientes_base;
        // A current sale below zero, left by adjustments, counts as no purchase too.
        if (f.venta_actual <= 0.0) ++r.clientes_sin_compra;
        filas.push_back(std::move(f));
    }
    // No client passed the filters, so there is nothing to divide by. A fresh result is returned,
    // which leaves disponible for the caller to choose the note.
    if (base == 0.0) return Retencion{};
    // Ascending change puts the largest falls first, and ties keep the order of the rows. The cut
    // to 12 comes after the sums, so the percentages cover the whole cohort. Growing clients can
    // appear in the list when fewer than 12 fell.
    std::stable_sort(filas.begin(), filas.end(),
                     [](const FilaCohorte& a, const FilaCohorte& b) { return a.cambio < b.cambio; });
    if (filas.size() > 12) filas.resize(12);
    r.disponible = true;
    r.estado = estado;
    r.grr_pct = 100.0 * bruta / base;
    r.nrr_pct = 100.0 * neta / base;
    r.base_venta = base;
    r.inicio_actual = pf::texto_iso(act_ini);
    r.fin_actual = pf::texto_iso(act_fin);
    r.inicio_base = pf::texto_iso(base_ini);
    r.fin_base = pf::texto_iso(base_fin);
    r.detalle_presion = std::move(filas);
    return r;
}

// The variation of a dimension from each range's (name, sale) by key.
using PorClave = std::map<ClaveRango, std::pair<std::optional<std::string>, double>>;
// p0 is the earlier range and p1 the current one; swapping them would turn falls into rises.
Variacion variacion_de(const PorClave& p0, const PorClave& p1) {
    Variacion r;
    for (const auto& k : claves_de(p0, p1)) {
        const auto a = p0.find(k), b = p1.find(k);
        std::optional<std::string> nombre;
        // The current range's name wins, then the earlier one's, and "SIN NOMBRE" stands when
        // neither has any.
        if (b != p1.end()) nombre = b->second.first;
        if (!nombre && a != p0.end()) nombre = a->second.first;
        // A key absent from a range counts as 0 there: a product first sold now for 80 is a rise
        // of 80, and one no longer sold is a fall of its whole earlier sale. A change of exactly 0
        // goes into neither list.
        FilaVariacion fila{nombre.value_or("SIN NOMBRE"), a == p0.end() ? 0.0 : a->second.second,
                           b == p1.end() ? 0.0 : b->second.second, 0.0};
        fila.cambio = fila.actual - fila.anterior;
        if (fila.cambio < 0) r.bajas.push_back(std::move(fila));
        else if (fila.cambio > 0) r.altas.push_back(std::move(fila));
    }
    // The rows arrive by ascending key, and the stable sort keeps that order among equal changes,
    // so the five that survive the cut do not vary between runs.
    std::stable_sort(r.bajas.begin(), r.bajas.end(), [](const auto& a, const auto& b) { return a.cambio < b.cambio; });
    std::stable_sort(r.altas.begin(), r.altas.end(), [](const auto& a, const auto& b) { return a.cambio > b.cambio; });
    if (r.bajas.size() > 5) r.bajas.resize(5);
    if (r.altas.size() > 5) r.altas.resize(5);
    return r;
}

// One product's sums in a range, as the bridge reads them.
struct Sumas {
    std::string producto;
    double q = 0.0, venta = 0.0, costo = 0.0;
    // Lines with a sale other than 0 and no stored cost. One of them is enough to stop the bridge.
    std::int64_t faltantes = 0;
};
PuenteUtilidad puente_de(const std::map<ClaveRango, Sumas>& p0, const std::map<ClaveRango, Sumas>& p1) {
    std::vector<detalle::FilaSku> filas;
    for (const auto& k : claves_de(p0, p1)) {
        const auto a = p0.find(k), b = p1.find(k);
        // Stands for the range in which the product is absent, giving zeros and no missing costs.
        // It lives for this turn of the loop only, which is enough because the row is built before
        // the turn ends.
        const Sumas vacia;
        const Sumas& x = a == p0.end() ? vacia : a->second;
        const Sumas& y = b == p1.end() ? vacia : b->second;
        // The fields go in by position: name, then the earlier range's quantity, sale, cost and
        // missing costs, then the same four for the current range.
        filas.push_back({b != p1.end() ? y.producto : x.producto, x.q, x.venta, x.costo, x.faltantes, y.q, y.venta,
                         y.costo, y.faltantes});
    }
    return detalle::puente_de_filas(filas);
}

// Builds the key that clave_rango gives for an INTEGER column, so the shared read sorts and
// matches products as the SQL path does.
ClaveRango clave_entera(std::int64_t v) {
    ClaveRango k;
    k.clase = 1;
    k.es_entero = true;
    k.entero = v;
    return k;
}

// Holds five placeholders, filled by enlazar_rango, and expects the sales table under the alias v.
// The seller clause is appended after it, so its parameters follow these five.
constexpr const char* RANGO_LINEAS =
    " WHERE v.empresa_id=? AND v.fecha>=? AND v.fecha<? AND date(v.fecha) BETWEEN date(?) AND date(?)"
    " AND v.tratamiento_movimiento IN ('VENTA','AJUSTE')";

}  // namespace

// ---- Retention ---------------------------------------------------------------------------

Retencion _retencion_rango(SQLite::Database& con, std::int64_t empresa_id, const std::optional<Fecha>& base_ini,
                           const std::optional<Fecha>& base_fin, const std::optional<Fecha>& act_ini,
                           const std::optional<Fecha>& act_fin, const std::optional<std::string>& vendedor,
                           const std::string& estado) {
    Retencion r;
    if (!base_ini || !base_fin || !act_ini || !act_fin) return r;
    // The seller clause appears in both subqueries, so its parameters are bound twice, once for
    // each range.
    const FiltroVendedor fb = _vend_filter(vendedor);
    const FiltroVendedor fa = _vend_filter(vendedor);
    // The cohort is fixed by the base range: the LEFT JOIN keeps a client who bought nothing
    // since, with a current sale of 0, while a client who appears only in the current range is not
    // returned. v0>0 also leaves out clients whose base sale was cancelled by adjustments.
    SQLite::Statement st(con, std::string("WITH p AS (") +
                                  "SELECT v.cliente_id_orbel, COALESCE(MAX(c.razon_social),'') cliente, "
                                  "COALESCE(SUM(COALESCE(v.venta_neta,0)),0) v0 "
                                  "FROM ventas v LEFT JOIN clientes c ON c.cliente_id_orbel=v.cliente_id_orbel" +
                                  RANGO_LINEAS + fb.clausula + " GROUP BY v.cliente_id_orbel" + "), a AS (" +
                                  "SELECT v.cliente_id_orbel, COALESCE(SUM(COALESCE(v.venta_neta,0)),0) v1 "
                                  "FROM ventas v" +
                                  RANGO_LINEAS + fa.clausula + " GROUP BY v.cliente_id_orbel" + ") " +
                                  "SELECT p.cliente_id_orbel,p.cliente,p.v0,COALESCE(a.v1,0) v1 "
                                  "FROM p LEFT JOIN a ON a.cliente_id_orbel=p.cliente_id_orbel WHERE p.v0>0");
    // The base range is bound first because its subquery comes first in the text; the second call
    // goes on from the position returned.
    const int i = enlazar_rango(st, 1, empresa_id, *base_ini, *base_fin, fb);
    enlazar_rango(st, i, empresa_id, *act_ini, *act_fin, fa);
    std::vector<FilaBase> filas;
    while (st.executeStep())
        filas.push_back(
            {entero(st.getColumn(0)), texto(st.getColumn(1)), real(st.getColumn(2)), real(st.getColumn(3))});
    return retencion_de_filas(filas, *base_ini, *base_fin, *act_ini, *act_fin, estado);
}

Retencion _retencion_3m(SQLite::Database& con, std::int64_t empresa_id, const std::optional<Fecha>& fin_periodo,
                        const std::optional<std::string>& vendedor, bool parcial) {
    if (!fin_periodo) return {};
    // The windows are the current three months and the three before them. An end of 2024-05-20
    // gives a current window from 2024-03-01 and a base from 2023-12-01 to 2024-02-29. The base
    // always has whole months, while the current window stops at the given end.
    const Fecha act_ini = rp::_inicio_mes(rp::_sumar_meses(*fin_periodo, -2));
    const Fecha base_fin = act_ini - 1;
    const Fecha base_ini = rp::_inicio_mes(rp::_sumar_meses(base_fin, -2));
    Retencion r = _retencion_rango(con, empresa_id, base_ini, base_fin, act_ini, *fin_periodo, vendedor,
                                   parcial ? "PARCIAL" : "CONFIABLE");
    // Chosen after the call because an empty cohort comes back as a fresh result, which would lose
    // a note set earlier.
    r.nota = r.disponible ? NOTA_RETENCION : NOTA_SIN_COHORTE;
    return r;
}

// ---- Concentration of the fall ---------------------------------------------------------------

Concentracion _concentracion_caida(const rp::DriversNegocio& drivers) {
    Concentracion r;
    std::vector<rp::DetalleCambioCliente> caidas;
    // A change between -0.005 and 0, both included, is not taken as a fall, so it affects neither
    // the total nor disponible.
    for (const auto& f : drivers.detalle)
        if (f.cambio < -0.005) caidas.push_back(f);
    std::stable_sort(caidas.begin(), caidas.end(), [](const auto& a, const auto& b) { return a.cambio < b.cambio; });
    for (const auto& f : caidas) r.perdida_total_clientes += std::fabs(f.cambio);
    for (const auto& f : caidas) {
        // Tested before adding, so the client that crosses the half is still counted and the next
        // one is not. Falls of 60, 30 and 10 stop after one client with pct_50 at 60. The largest
        // falls must come first for this to be the smallest such group.
        if (r.perdida_total_clientes != 0.0 && r.importe_50 / r.perdida_total_clientes >= 0.5 - TOLERANCIA) break;
        r.importe_50 += std::fabs(f.cambio);
        ++r.clientes_50;
    }
    r.disponible = !caidas.empty();
    if (r.perdida_total_clientes != 0.0) r.pct_50 = 100.0 * r.importe_50 / r.perdida_total_clientes;
    // Shows at least 8 clients, or more when half of the fall needs more, but never beyond the
    // falls there are: 3 falls give 3 rows, and 20 falls with 11 in the half give 11.
    const std::size_t n = std::min(caidas.size(), static_cast<std::size_t>(std::max<std::int64_t>(8, r.clientes_50)));
    r.top.assign(caidas.begin(), caidas.begin() + static_cast<std::ptrdiff_t>(n));
    return r;
}

// ---- Variation by product and seller ------------------------------------------------------------

Variacion _dimension_variacion(SQLite::Database& con, std::int64_t empresa_id, Fecha inicio, Fecha fin, Fecha prev_ini,
                               Fecha prev_fin, const std::optional<std::string>& vendedor,
                               const std::string& dimension) {
    // These pieces are joined into the SQL text, so they come from the literals below and never
    // from the argument itself. An unknown dimension returns an empty result before any query is
    // made.
    std::string clave, etiqueta, union_productos;
    if (dimension == "producto") {
        clave = "v.producto_id_orbel";
        etiqueta = "MAX(p.producto)";
        union_productos = " LEFT JOIN productos p ON p.producto_id_orbel=v.producto_id_orbel";
    } else if (dimension == "vendedor") {
        // A NULL seller becomes '' and shares a group with the blank ones; clave_rango then drops
        // that group, so sales without a seller are not in this variation.
        clave = "TRIM(COALESCE(v.vendedor,''))";
        etiqueta = "TRIM(COALESCE(MAX(v.vendedor),'SIN VENDEDOR'))";
    } else {
        return {};
    }
    const FiltroVendedor f = _vend_filter(vendedor);
    const std::string rango = "SELECT " + clave + " k, " + etiqueta +
                              " nombre, SUM(COALESCE(v.venta_neta,0)) venta FROM ventas v" + union_productos +
                              RANGO_LINEAS + f.clausula + " GROUP BY " + clave;
    // Each range grouped through the date index, then the keys of both walked
    // in ascending order (a product's id, or a seller's text by bytes, as the
    // union of both ranges listed them); joined in SQL, one range was scanned
    // whole for each key.
    const auto leer = [&](Fecha a, Fecha b) {
        std::map<ClaveRango, std::pair<std::optional<std::string>, double>> m;
        SQLite::Statement st(con, rango);
        enlazar_rango(st, 1, empresa_id, a, b, f);
        while (st.executeStep()) {
            const auto k = clave_rango(st.getColumn(0));
            if (!k) continue;  // NULL or ''
            // A missing name stays empty instead of becoming a text, so variacion_de can still
            // take the name from the other range.
            m[*k] = {st.getColumn(1).isNull() ? std::nullopt : std::optional<std::string>(st.getColumn(1).getString()),
                     real(st.getColumn(2))};
        }
        return m;
    };
    const auto p0 = leer(prev_ini, prev_fin);
    const auto p1 = leer(inicio, fin);
    return variacion_de(p0, p1);
}

// ---- Profit bridge -------------------------------------------------------------------------------

namespace detalle {

// Splits the change in profit into volume, mix, price, cost and portfolio. It publishes all of
// them or none: without rows, with a missing cost, without common products or with too large a
// residue, it returns early with just a note.
PuenteUtilidad puente_de_filas(const std::vector<FilaSku>& filas) {
    PuenteUtilidad r;
    // No line in either range: nothing to compare (no cost is missing).
    if (filas.empty()) {
        r.nota = NOTA_SIN_COMPARABLES;
        return r;
    }
    // One product with a missing cost in either range stops the whole bridge, since its profit
    // would be overstated and the error would spread into the effects.
    for (const auto& f : filas)
        if (f.f0 > 0 || f.f1 > 0) {
            r.nota = NOTA_COSTOS_INCOMPLETOS;
            return r;
        }
    std::vector<const FilaSku*> comunes;
    double q0t = 0.0, q1t = 0.0, u0c = 0.0, portafolio = 0.0, u0 = 0.0, u1 = 0.0;
    for (const auto& f : filas) {
        // These totals take in all products, even one with no positive quantity in either range.
        // Such a product enters no effect, so its change in profit ends up in the residue tested
        // below.
        u0 += f.v0 - f.c0;
        u1 += f.v1 - f.c1;
        // A positive quantity in both ranges is what makes unit prices and costs comparable, and
        // it keeps the divisions below away from zero.
        if (f.q0 > 0 && f.q1 > 0) {
            comunes.push_back(&f);
            q0t += f.q0;
            q1t += f.q1;
            u0c += f.v0 - f.c0;
        } else if (f.q1 > 0) {
            // A product that enters adds its whole current profit to the portfolio effect, and one
            // that leaves takes away its whole earlier profit.
            portafolio += f.v1 - f.c1;
        } else if (f.q0 > 0) {
            portafolio -= f.v0 - f.c0;
        }
    }
    if (comunes.empty()) {
        r.nota = NOTA_SIN_COMPARABLES;
        return r;
    }
    // Extra units at the average earlier profit per unit. Take A going from 10 units, 100 sold and
    // 60 cost to 12, 132 and 84, and B from 10, 200 and 100 to 18, 360 and 198. Units go from 20
    // to 30 and the earlier profit is 140, so volume is 10 * 7 = 70.
    const double volumen = (q1t - q0t) * (u0c / q0t);
    double mezcla = 0.0, precio = 0.0, costo = 0.0;
    std::vector<CambioSku> productos;
    for (const FilaSku* f : comunes) {
        const double p0u = f->v0 / f->q0, p1u = f->v1 / f->q1;
        const double c0u = f->c0 / f->q0, c1u = f->c1 / f->q1;
        const double m0 = p0u - c0u;
        const double s0 = f->q0 / q0t;
        // Units above or below what the earlier share would give, at the earlier unit margin. With
        // the same figures each share is one half of 30, that is 15, so A gives (12 - 15) * 4 =
        // -12 and B (18 - 15) * 10 = 30: a mix of 18.
        mezcla += (f->q1 - q1t * s0) * m0;
        precio += f->q1 * (p1u - p0u);
        // The minus sign makes a higher unit cost lower the profit. In the example both unit costs
        // rise by 1, giving -12 and -18, while A's price rise of 1 gives 12.
        costo += (-f->q1) * (c1u - c0u);
        productos.push_back({f->producto, (f->v1 - f->c1) - (f->v0 - f->c0)});
    }
    const double cambio = u1 - u0;
    // For common products the four effects add up to the change exactly: 70 + 18 + 12 - 30 = 70,
    // and profit went from 140 to 210. What is left is rounding, plus products that fitted no
    // effect.
    const double residuo = cambio - (volumen + mezcla + precio + costo + portafolio);
    // Allows 1 unit of money or a hundred-thousandth of the change, whichever is larger: a change
    // of 50,000 allows 1, and one of 2,000,000 allows 20.
    if (std::fabs(residuo) > std::max(1.0, std::fabs(cambio) * 0.00001) + TOLERANCIA) {
        r.nota = "No se publica: el puente no cuadró (residuo " + pf::fijo(residuo, 2) + ").";
        return r;
    }
    // Worst change in profit first, among common products only; those that entered or left are
    // seen just in the portfolio effect.
    std::stable_sort(productos.begin(), productos.end(),
                     [](const CambioSku& a, const CambioSku& b) { return a.cambio_utilidad < b.cambio_utilidad; });
    if (productos.size() > 5) productos.resize(5);
    r.disponible = true;
    r.estado = "CONFIABLE";
    r.utilidad_anterior = u0;
    r.utilidad_actual = u1;
    r.cambio_utilidad = cambio;
    r.efectos = {{"VOLUMEN", "Volumen", volumen},
                 {"MEZCLA", "Mezcla", mezcla},
                 {"PRECIO", "Precio", precio},
                 {"COSTO", "Costo", costo},
                 {"PORTAFOLIO", "Portafolio", portafolio}};
    // Compared by size without sign, so a large negative effect can dominate. The comparison is
    // strict, so on a tie the earlier effect in the list stays. The pointer goes into r.efectos,
    // which must not change until it has been read.
    const Efecto* dominante = &r.efectos.front();
    for (const auto& e : r.efectos)
        if (std::fabs(e.importe) > std::fabs(dominante->importe)) dominante = &e;
    r.efecto_dominante = *dominante;
    r.productos_presion = std::move(productos);
    r.residuo = residuo;
    r.nota = NOTA_PUENTE;
    return r;
}

}  // namespace detalle

PuenteUtilidad _descomposicion_utilidad(SQLite::Database& con, std::int64_t empresa_id, Fecha inicio, Fecha fin,
                                        Fecha prev_ini, Fecha prev_fin, const std::optional<std::string>& vendedor) {
    const FiltroVendedor f0 = _vend_filter(vendedor, "v");
    const FiltroVendedor f1 = _vend_filter(vendedor, "v");
    // A NULL cost adds 0 to the cost, and faltantes counts it when the line has a sale other than
    // 0. A line with neither cost nor sale does not block the bridge.
    auto rango = [](const FiltroVendedor& f) {
        return std::string(
                   "SELECT v.producto_id_orbel pid, COALESCE(MAX(p.producto),'SIN NOMBRE') producto, "
                   "SUM(COALESCE(v.cantidad,0)) q, SUM(COALESCE(v.venta_neta,0)) venta, "
                   "SUM(COALESCE(v.costo_total,0)) costo, "
                   "SUM(CASE WHEN v.costo_total IS NULL AND ABS(COALESCE(v.venta_neta,0))>0 THEN 1 ELSE 0 END) "
                   "faltantes FROM ventas v LEFT JOIN productos p ON p.producto_id_orbel=v.producto_id_orbel") +
               RANGO_LINEAS + f.clausula + " GROUP BY v.producto_id_orbel";
    };
    // Each range by product through the date index, then the products of
    // both walked by ascending id, as the union of both ranges listed them
    // (a NULL id first, matched to NULL); joined in SQL, one range was
    // scanned whole for each product.
    const auto leer = [&](Fecha a, Fecha b, const FiltroVendedor& f) {
        std::map<ClaveRango, Sumas> m;
        SQLite::Statement st(con, rango(f));
        enlazar_rango(st, 1, empresa_id, a, b, f);
        // With con_vacias set, clave_rango always returns a key, so value() cannot throw. Lines
        // without a product thus form a row of their own here, whereas the variation by product
        // leaves them out.
        while (st.executeStep())
            m[clave_rango(st.getColumn(0), true).value()] = {texto(st.getColumn(1)), real(st.getColumn(2)),
                                                             real(st.getColumn(3)), real(st.getColumn(4)),
                                                             entero(st.getColumn(5))};
        return m;
    };
    const auto p0 = leer(prev_ini, prev_fin, f0);
    const auto p1 = leer(inicio, fin, f1);
    return puente_de(p0, p1);
}

// ---- The same parts over the shared read ----------------------------------------------------------

VentaAtribuible _venta_atribuible(const detalle::LineasPanorama& l, const std::optional<Fecha>& inicio,
                                  const std::optional<Fecha>& fin) {
    VentaAtribuible r;
    if (!inicio || !fin) return r;
    // Clients by ascending id, as the grouped query returned them.
    const std::map<std::int64_t, double> ventas = detalle::venta_por_cliente(l, *inicio, *fin);
    for (const auto& [cid, venta] : ventas) {
        const std::string* nombre = l.cliente(cid);
        r.venta_total += venta;
        // Each client counts in the total, but only a named and manageable one counts as
        // attributable. With 1000 sold and 850 of it attributable, 150 is not and the percentage
        // is 85.
        if (nombre && !pf::recortar(*nombre).empty() && cg::es_cliente_gestionable(Valor{*nombre}))
            r.venta_atribuible += venta;
    }
    r.venta_no_atribuible = r.venta_total - r.venta_atribuible;
    if (r.venta_total != 0.0) r.pct_atribuible = 100.0 * r.venta_atribuible / r.venta_total;
    return r;
}

Retencion _retencion_rango(const detalle::LineasPanorama& l, const std::optional<Fecha>& base_ini,
                           const std::optional<Fecha>& base_fin, const std::optional<Fecha>& act_ini,
                           const std::optional<Fecha>& act_fin, const std::string& estado) {
    if (!base_ini || !base_fin || !act_ini || !act_fin) return {};
    // Both sums come from lines already in memory, so the two ranges must be among those given to
    // leer.
    const std::map<std::int64_t, double> v0 = detalle::venta_por_cliente(l, *base_ini, *base_fin);
    const std::map<std::int64_t, double> v1 = detalle::venta_por_cliente(l, *act_ini, *act_fin);
    std::vector<FilaBase> filas;
    for (const auto& [cid, venta] : v0) {
        // Same condition as p.v0>0 in the SQL path: a base sale of 0 or less keeps the client out
        // of the cohort.
        if (!(venta > 0)) continue;
        const std::string* nombre = l.cliente(cid);
        const auto it = v1.find(cid);
        // An unknown name goes in as '' and is filtered out later by retencion_de_filas; a client
        // absent from the current range gets 0, as the LEFT JOIN would give.
        filas.push_back({cid, nombre ? *nombre : std::string(), venta, it == v1.end() ? 0.0 : it->second});
    }
    return retencion_de_filas(filas, *base_ini, *base_fin, *act_ini, *act_fin, estado);
}

Retencion _retencion_3m(const detalle::LineasPanorama& l, const std::optional<Fecha>& fin_periodo, bool parcial) {
    if (!fin_periodo) return {};
    // Same windows as the SQL version. They reach back well before the period: for an end of
    // 2024-05-20, the shared read must already hold lines from 2023-12-01.
    const Fecha act_ini = rp::_inicio_mes(rp::_sumar_meses(*fin_periodo, -2));
    const Fecha base_fin = act_ini - 1;
    const Fecha base_ini = rp::_inicio_mes(rp::_sumar_meses(base_fin, -2));
    Retencion r = _retencion_rango(l, base_ini, base_fin, act_ini, *fin_periodo, parcial ? "PARCIAL" : "CONFIABLE");
    r.nota = r.disponible ? NOTA_RETENCION : NOTA_SIN_COHORTE;
    return r;
}

Variacion _dimension_variacion(const detalle::LineasPanorama& l, Fecha inicio, Fecha fin, Fecha prev_ini,
                               Fecha prev_fin, const std::string& dimension) {
    const bool producto = dimension == "producto";
    if (!producto && dimension != "vendedor") return {};
    const auto leer = [&](Fecha a, Fecha b) {
        PorClave m;
        if (producto) {
            l.recorrer(a, b, [&](const detalle::LineaPanorama& x) {
                // The name is looked up once, on the product's first line in the range. One
                // without a name stays empty, so the other range or "SIN NOMBRE" can fill it in.
                auto [it, nueva] = m.try_emplace(clave_entera(x.producto));
                if (nueva) {
                    const std::string* nombre = l.producto(x.producto);
                    if (nombre) it->second.first = *nombre;
                }
                it->second.second += x.venta;
            });
            return m;
        }
        // By the trimmed seller ('' left out), named by the greatest stored text, trimmed.
        std::map<std::string, std::pair<const std::string*, double>> por_vendedor;
        l.recorrer(a, b, [&](const detalle::LineaPanorama& x) {
            // A negative index marks a line without a seller. It is left out, as is a seller of
            // spaces only, which matches what the SQL path drops.
            if (x.vendedor < 0) return;
            const std::string& v = l.vendedor(x.vendedor);
            const std::string clave = recortar_espacios(v);
            if (clave.empty()) return;
            auto& e = por_vendedor[clave];
            // The address of the text held by l is kept, not a copy. This needs l.vendedor to
            // return a reference to stored text and l to stay unchanged until the names are read
            // below.
            if (!e.first || *e.first < v) e.first = &v;
            e.second += x.venta;
        });
        for (const auto& [clave, e] : por_vendedor) {
            // Class 2 is text, so these keys sort by bytes, as the seller keys of the SQL path do.
            ClaveRango k;
            k.clase = 2;
            k.texto = clave;
            m[k] = {recortar_espacios(*e.first), e.second};
        }
        return m;
    };
    return variacion_de(leer(prev_ini, prev_fin), leer(inicio, fin));
}

PuenteUtilidad _descomposicion_utilidad(const detalle::LineasPanorama& l, Fecha inicio, Fecha fin, Fecha prev_ini,
                                        Fecha prev_fin) {
    const auto leer = [&](Fecha a, Fecha b) {
        std::map<ClaveRango, Sumas> m;
        l.recorrer(a, b, [&](const detalle::LineaPanorama& x) {
            auto [it, nueva] = m.try_emplace(clave_entera(x.producto));
            Sumas& s = it->second;
            if (nueva) {
                const std::string* nombre = l.producto(x.producto);
                // The name is settled here rather than left empty, because Sumas has no way to say
                // that it is missing; the SQL path does the same with COALESCE.
                s.producto = nombre ? *nombre : std::string("SIN NOMBRE");
            }
            s.q += x.cantidad;
            s.venta += x.venta;
            s.costo += x.costo;
            // Same test as the CASE in the SQL path: x.costo is already 0 for a NULL cost, so
            // costo_nulo is what reveals the gap.
            if (x.costo_nulo && std::fabs(x.venta) > 0) ++s.faltantes;
        });
        return m;
    };
    // The earlier range goes first, since puente_de measures the change from its first argument to
    // its second.
    return puente_de(leer(prev_ini, prev_fin), leer(inicio, fin));
}

}  // namespace core::servicios::resultados_panorama_v1

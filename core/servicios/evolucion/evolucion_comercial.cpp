/*
 * Measures how a client's real sales move around an alert or a cut date and turns the measures
 * into state labels. The free query functions run one SQL statement for one client, while
 * VentanaVentasReales reads a company's lines for a range of days once and answers the same
 * questions from memory. Both paths share the real-sale clause, the six-month median and the
 * margin rule, but each spells out its own date limits, so a change to one has to be made in the
 * other. A window must cover the days a question needs, otherwise the question throws. The
 * classifiers at the end work on plain values and touch no database.
 */
#include "core/servicios/evolucion/evolucion_comercial.hpp"

#include <SQLiteCpp/Statement.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>

#include "core/plataforma/errores.hpp"
#include "core/almacen/sentencia_cruda.hpp"
#include "core/servicios/reglas/clasificacion_comercial_ventas.hpp"
#include "core/servicios/reglas/costo_agrupado.hpp"

namespace core::servicios::evolucion_comercial_v1 {

namespace pf = core::plataforma;

namespace {

// Slack for the ratio comparisons, so a value that reaches a limit on paper but lands a hair short
// in floating point still counts as reaching it.
constexpr double TOLERANCIA = 1e-9;

std::string iso(Fecha f) { return pf::texto_iso(f); }

// The client's real-sale lines of the company; `extra` follows with its own AND.
std::string desde_ventas_reales(const std::string& columnas, const std::string& extra) {
    // Company and client take the first two placeholders, so those in `extra` are numbered from 3;
    // a placeholder inside `columnas` would shift them all. Both arguments become SQL text as they
    // are, which is why callers pass values through bind.
    return "SELECT " + columnas + " FROM ventas v WHERE v.empresa_id=? AND v.cliente_id_orbel=? AND " +
           clasificacion_comercial_ventas_v1::clausula_venta_real("v") + " " + extra;
}

void enlazar_cliente(SQLite::Statement& s, std::int64_t empresa_id, std::int64_t cliente_id) {
    s.bind(1, static_cast<int64_t>(empresa_id));
    s.bind(2, static_cast<int64_t>(cliente_id));
}

// Both end days count. SUM over no rows still yields one row holding NULL, which is turned into
// 0.0.
double suma_ventana(SQLite::Database& con, std::int64_t empresa_id, std::int64_t cliente_id, Fecha desde, Fecha hasta) {
    SQLite::Statement s(con, desde_ventas_reales("SUM(v.venta_neta)", "AND date(v.fecha) BETWEEN ? AND ?"));
    enlazar_cliente(s, empresa_id, cliente_id);
    s.bind(3, iso(desde));
    s.bind(4, iso(hasta));
    if (!s.executeStep() || s.getColumn(0).isNull()) return 0.0;
    return s.getColumn(0).getDouble();
}

// Cuts a timestamp down to its date part. Shorter text comes back whole, so a caller that needs a
// full date has to check the length itself.
std::string diez(const std::string& t) { return t.substr(0, 10); }

// The median of the six monthly totals from `inicio` (a month without sales counts 0).
double mediana_6_meses(Fecha inicio, const std::map<std::string, double>& por_mes) {
    // The map is keyed by month in the form clave_mes gives, and a key in another form would
    // silently count as a month without sales. With totals 0, 0, 100, 200, 300 and 400 the two
    // middle values give (100 + 200) / 2 = 150.
    std::array<double, 6> valores{};
    for (int i = 0; i < 6; ++i) {
        const auto it = por_mes.find(pf::clave_mes(pf::sumar_meses(inicio, i)));
        valores[i] = it == por_mes.end() ? 0.0 : it->second;
    }
    std::sort(valores.begin(), valores.end());
    return (valores[2] + valores[3]) / 2.0;
}

// The profit and margin of a client's real sales where every line carries its
// cost (costo_agrupado's rule; real sales all carry an amount), with a sale.
void completar_margen(MargenPeriodo& m, std::int64_t con_costo) {
    const costo_agrupado::CostoLineas costos{con_costo, m.lineas_sin_costo};
    // With a cost missing on some line, sale minus cost would overstate the profit, so utilidad
    // and margen are left unset. The test on the sale also keeps the division below away from
    // zero. A sale of 200 with cost 150 gives a profit of 50 and a margin of 0.25.
    if (!costos.completo() || !(m.venta > 0)) return;
    m.utilidad = m.venta - m.costo;
    m.margen = *m.utilidad / m.venta;
}

}  // namespace

namespace detalle {

Fecha _d(const std::string& valor) {
    // Text after the tenth character is ignored, so "2024-05-10 08:30" reads as 10 May 2024. Empty
    // text, an unreadable date and text shorter than ten characters all throw, and the message
    // quotes the whole value received.
    const auto f = valor.empty() ? std::nullopt : pf::fecha_desde_iso(diez(valor));
    if (!f || diez(valor).size() != 10) throw pf::ErrorValor("Fecha no válida: '" + valor + "'");
    return *f;
}

}  // namespace detalle

using detalle::_d;

// Takes the median of six calendar months ending the day before the alert, so the alert day does
// not affect its own baseline. For an alert on 2024-07-15 the days run from 2024-02-01 to
// 2024-07-14, and July enters as a partial month. An alert on 2024-07-01 gives six full months,
// January to June.
double nivel_habitual_mensual_6m(SQLite::Database& con, std::int64_t empresa_id, std::int64_t cliente_id,
                                 const std::string& fecha_alerta) {
    const Fecha f = _d(fecha_alerta) - 1;
    const Fecha inicio = pf::sumar_meses(Fecha(f.anio(), f.mes(), 1), -5);
    std::map<std::string, double> por_mes;
    {
        // GROUP BY 1 groups on the month text, the first seven characters of the date, which is
        // the key mediana_6_meses looks up. Months without sales return no row and are filled in
        // there.
        SQLite::Statement s(con, desde_ventas_reales("substr(date(v.fecha),1,7), SUM(v.venta_neta)",
                                                     "AND date(v.fecha) BETWEEN ? AND ? GROUP BY 1"));
        enlazar_cliente(s, empresa_id, cliente_id);
        s.bind(3, iso(inicio));
        s.bind(4, iso(f));
        while (s.executeStep())
            if (!s.getColumn(0).isNull())
                por_mes[s.getColumn(0).getString()] = s.getColumn(1).isNull() ? 0.0 : s.getColumn(1).getDouble();
    }
    return mediana_6_meses(inicio, por_mes);
}

double ventas_30d_hasta(SQLite::Database& con, std::int64_t empresa_id, std::int64_t cliente_id,
                        const std::string& corte) {
    const Fecha c = _d(corte);
    // The cut day is the thirtieth day of the window, hence 29 and not 30.
    return suma_ventana(con, empresa_id, cliente_id, c - 29, c);
}

double ventas_30d_desde(SQLite::Database& con, std::int64_t empresa_id, std::int64_t cliente_id,
                        const std::string& fecha_inicio, const std::optional<std::string>& corte) {
    const Fecha inicio = _d(fecha_inicio);
    Fecha fin = inicio + 29;
    // A cut can shorten the thirty days but not extend them. From 2024-03-01 the window ends on
    // 2024-03-30, or on 2024-03-10 when that is the cut. A cut before the start leaves no days and
    // gives 0.0 without a query.
    if (corte && !corte->empty()) fin = std::min(fin, _d(*corte));
    if (fin < inicio) return 0.0;
    return suma_ventana(con, empresa_id, cliente_id, inicio, fin);
}

MargenPeriodo margen_90d(SQLite::Database& con, std::int64_t empresa_id, std::int64_t cliente_id,
                         const std::string& corte) {
    const Fecha c = _d(corte);
    // SUM skips NULL costs, so the cost total alone cannot show that some are missing. The last
    // two columns count the lines without and with a cost, and completar_margen decides from them
    // whether a margin can be given.
    SQLite::Statement s(con, desde_ventas_reales("SUM(v.venta_neta), SUM(v.costo_total), "
                                                 "SUM(CASE WHEN v.costo_total IS NULL THEN 1 ELSE 0 END), "
                                                 "COUNT(v.costo_total)",
                                                 "AND date(v.fecha) BETWEEN ? AND ?"));
    enlazar_cliente(s, empresa_id, cliente_id);
    s.bind(3, iso(c - 89));
    s.bind(4, iso(c));
    MargenPeriodo m;
    std::int64_t con_costo = 0;
    if (s.executeStep()) {
        m.venta = s.getColumn(0).isNull() ? 0.0 : s.getColumn(0).getDouble();
        m.costo = s.getColumn(1).isNull() ? 0.0 : s.getColumn(1).getDouble();
        // Over no rows this SUM is NULL, while the COUNT in the next column is 0 and needs no null
        // check.
        m.lineas_sin_costo = s.getColumn(2).isNull() ? 0 : s.getColumn(2).getInt64();
        con_costo = s.getColumn(3).getInt64();
    }
    completar_margen(m, con_costo);
    return m;
}

std::set<std::int64_t> sku_habituales_6m(SQLite::Database& con, std::int64_t empresa_id, std::int64_t cliente_id,
                                         const std::string& fecha_alerta) {
    const Fecha f = _d(fecha_alerta) - 1;
    // A product is habitual when it was bought on at least three different days of the 183 that
    // end the day before the alert. Several lines on one day count as one day.
    SQLite::Statement s(con,
                        desde_ventas_reales("v.producto_id_orbel",
                                            "AND v.producto_id_orbel IS NOT NULL AND date(v.fecha) BETWEEN ? AND ? "
                                            "GROUP BY v.producto_id_orbel HAVING COUNT(DISTINCT date(v.fecha))>=3"));
    enlazar_cliente(s, empresa_id, cliente_id);
    s.bind(3, iso(f - 182));
    s.bind(4, iso(f));
    std::set<std::int64_t> r;
    while (s.executeStep()) r.insert(s.getColumn(0).getInt64());
    return r;
}

std::set<std::int64_t> sku_recuperados_desde(SQLite::Database& con, std::int64_t empresa_id, std::int64_t cliente_id,
                                             const std::vector<std::optional<std::int64_t>>& habituales,
                                             const std::string& fecha_inicio, const std::string& corte) {
    // The set drops repeated and absent ids. The placeholders and the values bound to them are
    // both produced from it, so their numbers agree.
    std::set<std::int64_t> claves;
    for (const auto& h : habituales)
        if (h) claves.insert(*h);
    std::set<std::int64_t> r;
    // Without habitual products there is nothing to recover, and the query is not run.
    if (claves.empty()) return r;
    std::string marcas;
    for (std::size_t i = 0; i < claves.size(); ++i) marcas += i ? ",?" : "?";
    // The client's own lines are few; the product index would visit every
    // client's lines of each product (+ keeps the planner off it).
    SQLite::Statement s(con, desde_ventas_reales("DISTINCT v.producto_id_orbel",
                                                 "AND date(v.fecha)>? AND date(v.fecha)<=? "
                                                 "AND +v.producto_id_orbel IN (" +
                                                     marcas + ")"));
    enlazar_cliente(s, empresa_id, cliente_id);
    // The start day itself is excluded and the cut day included. Both dates go in as plain text
    // without passing through _d, so the comparison relies on them being in YYYY-MM-DD form.
    s.bind(3, diez(fecha_inicio));
    s.bind(4, diez(corte));
    int i = 5;
    for (const std::int64_t c : claves) s.bind(i++, static_cast<int64_t>(c));
    while (s.executeStep()) r.insert(s.getColumn(0).getInt64());
    return r;
}

// The two plain comparisons on v.fecha give SQLite a range it can serve from an index, which a
// test on date(v.fecha) alone does not offer on an ordinary column index. The upper limit is the
// next day, so a sale at 18:00 on the last day stays in. BETWEEN then makes the exact test by day.
// Each parameter name appears more than once, so callers should pass numbered placeholders.
std::string VentanaVentasReales::condicion(const std::string& p_desde, const std::string& p_hasta) {
    return "v.fecha>=" + p_desde + " AND v.fecha<date(" + p_hasta + ",'+1 day') AND date(v.fecha) BETWEEN " + p_desde +
           " AND " + p_hasta + " AND " + clasificacion_comercial_ventas_v1::clausula_venta_real("v");
}

VentanaVentasReales::VentanaVentasReales(SQLite::Database& con, std::int64_t empresa_id, Fecha desde, Fecha hasta)
    : desde_(desde), hasta_(hasta) {
    // A reversed range reads nothing and leaves the window without lines.
    if (hasta < desde) return;
    core::SentenciaCruda s(con,
                           "SELECT v.cliente_id_orbel, v.venta_id, date(v.fecha), v.venta_neta, v.costo_total, "
                           "v.producto_id_orbel, v.documento FROM ventas v WHERE v.empresa_id=?1 AND " +
                               condicion("?2", "?3"));
    // Numbered placeholders are bound once, however often condicion repeats them.
    s.entero(1, empresa_id);
    s.texto(2, iso(desde));
    s.texto(3, iso(hasta));
    // SQLite's text pointer does not outlive the next step, so the bytes are copied. The column
    // must not be NULL: the day cannot be, since BETWEEN would have dropped the row, and the
    // document is checked before the call.
    const auto texto = [&](int i) {
        const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(s.q, i));
        return std::string(t, static_cast<std::size_t>(sqlite3_column_bytes(s.q, i)));
    };
    while (s.paso()) {
        Linea l;
        l.venta_id = sqlite3_column_int64(s.q, 1);
        l.dia = texto(2);
        // A NULL amount reads as 0.0, which adds nothing to a total, as with SUM in the queries.
        l.venta_neta = sqlite3_column_double(s.q, 3);
        // A NULL cost stays empty instead of becoming 0, because margen_90d has to tell an unknown
        // cost from a cost of zero.
        if (sqlite3_column_type(s.q, 4) != SQLITE_NULL) l.costo_total = sqlite3_column_double(s.q, 4);
        l.con_producto = sqlite3_column_type(s.q, 5) != SQLITE_NULL;
        l.producto_id_orbel = l.con_producto ? sqlite3_column_int64(s.q, 5) : 0;
        if (sqlite3_column_type(s.q, 6) != SQLITE_NULL) l.documento = texto(6);
        agregar(sqlite3_column_int64(s.q, 0), std::move(l));
    }
    cerrar();
}

// Has to run after the last line is added. Floating-point totals depend on the order of their
// terms, so a fixed order keeps them repeatable.
void VentanaVentasReales::cerrar() {
    // The index gives date order; the client index the per-client queries
    // use gives id order within a client.
    for (auto& [_, v] : por_cliente_)
        std::sort(v.begin(), v.end(), [](const Linea& a, const Linea& b) { return a.venta_id < b.venta_id; });
}

// A null pointer means the client has no lines in the window; callers treat it as no sales and not
// as an error. The pointer refers to the window's own storage and must not outlive it.
const std::vector<VentanaVentasReales::Linea>* VentanaVentasReales::lineas(std::int64_t cliente_id) const {
    const auto it = por_cliente_.find(cliente_id);
    return it == por_cliente_.end() ? nullptr : &it->second;
}

// Without this check, a question about days that were not read would return a total that is too
// low but looks valid.
void VentanaVentasReales::exigir(Fecha desde, Fecha hasta) const {
    if (!cubre(desde, hasta))
        throw pf::ErrorEjecucion("Ventana de ventas " + iso(desde_) + ".." + iso(hasta_) + " sin los días " +
                                 iso(desde) + ".." + iso(hasta) + ".");
}

// These are the days the free nivel_habitual_mensual_6m reads, and the two must stay in step. The
// range can be asked for without a window, so a caller can size one before building it.
std::pair<Fecha, Fecha> VentanaVentasReales::dias_habitual_6m(const std::string& fecha_alerta) {
    const Fecha f = _d(fecha_alerta) - 1;
    return {pf::sumar_meses(Fecha(f.anio(), f.mes(), 1), -5), f};
}

// Gives 183 days counting both ends, the same span as the free sku_habituales_6m.
std::pair<Fecha, Fecha> VentanaVentasReales::dias_sku_habituales_6m(const std::string& fecha_alerta) {
    const Fecha f = _d(fecha_alerta) - 1;
    return {f - 182, f};
}

std::pair<Fecha, Fecha> VentanaVentasReales::dias_30d_hasta(const std::string& corte) {
    const Fecha c = _d(corte);
    return {c - 29, c};
}

// Gives 90 days with the cut day included, matching the free margen_90d.
std::pair<Fecha, Fecha> VentanaVentasReales::dias_margen_90d(const std::string& corte) {
    const Fecha c = _d(corte);
    return {c - 89, c};
}

double VentanaVentasReales::nivel_habitual_mensual_6m(std::int64_t cliente_id, const std::string& fecha_alerta) const {
    const auto [inicio, f] = dias_habitual_6m(fecha_alerta);
    exigir(inicio, f);
    // ISO dates sort as text in calendar order, so comparing strings here is the same as comparing
    // days and no line has to be parsed.
    const std::string a = iso(inicio), b = iso(f);
    std::map<std::string, double> por_mes;
    if (const auto* v = lineas(cliente_id))
        for (const Linea& l : *v)
            if (l.dia >= a && l.dia <= b) por_mes[l.dia.substr(0, 7)] += l.venta_neta;
    return mediana_6_meses(inicio, por_mes);
}

// A client without lines gives 0.0, the same answer as the query version, but days outside the
// window throw.
double VentanaVentasReales::ventas_30d_hasta(std::int64_t cliente_id, const std::string& corte) const {
    const auto [desde, hasta] = dias_30d_hasta(corte);
    exigir(desde, hasta);
    const std::string a = iso(desde), b = iso(hasta);
    double suma = 0.0;
    if (const auto* v = lineas(cliente_id))
        for (const Linea& l : *v)
            if (l.dia >= a && l.dia <= b) suma += l.venta_neta;
    return suma;
}

// Gathers in one pass what the query version gets from its four aggregates. A line without cost
// still adds to the sale, and its presence in the count is what stops completar_margen from giving
// a margin.
MargenPeriodo VentanaVentasReales::margen_90d(std::int64_t cliente_id, const std::string& corte) const {
    const auto [desde, hasta] = dias_margen_90d(corte);
    exigir(desde, hasta);
    const std::string a = iso(desde), b = iso(hasta);
    MargenPeriodo m;
    std::int64_t con_costo = 0;
    if (const auto* v = lineas(cliente_id))
        for (const Linea& l : *v) {
            if (l.dia < a || l.dia > b) continue;
            m.venta += l.venta_neta;
            if (l.costo_total) {
                m.costo += *l.costo_total;
                ++con_costo;
            } else {
                ++m.lineas_sin_costo;
            }
        }
    completar_margen(m, con_costo);
    return m;
}

std::set<std::int64_t> VentanaVentasReales::sku_habituales_6m(std::int64_t cliente_id,
                                                              const std::string& fecha_alerta) const {
    const auto [desde, hasta] = dias_sku_habituales_6m(fecha_alerta);
    exigir(desde, hasta);
    const std::string a = iso(desde), b = iso(hasta);
    // A set of days for each product plays the part of COUNT(DISTINCT). Three lines on 2 May and
    // one on 9 May make two days, so that product does not qualify.
    std::map<std::int64_t, std::set<std::string>> dias;
    if (const auto* v = lineas(cliente_id))
        for (const Linea& l : *v)
            if (l.con_producto && l.dia >= a && l.dia <= b) dias[l.producto_id_orbel].insert(l.dia);
    std::set<std::int64_t> r;
    for (const auto& [p, d] : dias)
        if (d.size() >= 3) r.insert(p);
    return r;
}

std::set<std::int64_t> VentanaVentasReales::sku_recuperados_desde(
    std::int64_t cliente_id, const std::vector<std::optional<std::int64_t>>& habituales,
    const std::string& fecha_inicio, const std::string& corte) const {
    // Both dates are read before the early return, so an invalid one throws even when there are no
    // habitual products.
    const Fecha inicio = _d(fecha_inicio), fin = _d(corte);
    std::set<std::int64_t> claves;
    for (const auto& h : habituales)
        if (h) claves.insert(*h);
    std::set<std::int64_t> r;
    if (claves.empty()) return r;
    // The start day is excluded, so coverage is needed only from the day after it: a start on 1
    // May with a cut on 10 May needs 2 to 10 May. When the start is not before the cut no line can
    // match, and the result is empty without asking for coverage.
    if (inicio < fin) exigir(inicio + 1, fin);
    const std::string a = diez(fecha_inicio), b = diez(corte);
    if (const auto* v = lineas(cliente_id))
        for (const Linea& l : *v)
            if (l.con_producto && l.dia > a && l.dia <= b && claves.count(l.producto_id_orbel))
                r.insert(l.producto_id_orbel);
    return r;
}

// Adds up one client's lines that carry this document on this day. A line without a document does
// not match, whatever text is asked for.
double VentanaVentasReales::total_documento(std::int64_t cliente_id, const std::string& documento,
                                            const std::string& dia) const {
    const Fecha d = _d(dia);
    exigir(d, d);
    const std::string t = iso(d);
    double suma = 0.0;
    if (const auto* v = lineas(cliente_id))
        for (const Linea& l : *v)
            if (l.dia == t && l.documento && *l.documento == documento) suma += l.venta_neta;
    return suma;
}

std::optional<FilaPrimeraVenta> primera_venta_real_posterior(SQLite::Database& con, std::int64_t empresa_id,
                                                             std::int64_t cliente_id, const std::string& fecha_ref,
                                                             std::optional<std::int64_t> carga_id,
                                                             std::optional<std::int64_t> producto_id) {
    // A sale on the reference day itself does not count. Among sales on the first later day, the
    // lowest venta_id wins, which keeps the answer stable.
    std::string extra = "AND date(v.fecha)>date(?)";
    if (carga_id) extra += " AND v.carga_id=?";
    if (producto_id) extra += " AND v.producto_id_orbel=?";
    extra += " ORDER BY date(v.fecha), v.venta_id LIMIT 1";
    SQLite::Statement s(
        con, desde_ventas_reales("v.venta_id, date(v.fecha), v.documento, v.venta_neta, v.producto_id_orbel", extra));
    enlazar_cliente(s, empresa_id, cliente_id);
    // The running index must follow the order in which the optional filters were appended: the
    // product is placeholder 5 when a load is given and 4 when it is not.
    int i = 3;
    s.bind(i++, diez(fecha_ref));
    if (carga_id) s.bind(i++, static_cast<int64_t>(*carga_id));
    if (producto_id) s.bind(i++, static_cast<int64_t>(*producto_id));
    if (!s.executeStep()) return std::nullopt;
    FilaPrimeraVenta f;
    f.venta_id = s.getColumn(0).getInt64();
    f.fecha = s.getColumn(1).getString();
    if (!s.getColumn(2).isNull()) f.documento = s.getColumn(2).getString();
    f.venta_neta = s.getColumn(3).isNull() ? 0.0 : s.getColumn(3).getDouble();
    if (!s.getColumn(4).isNull()) f.producto_id_orbel = s.getColumn(4).getInt64();
    return f;
}

// Compares with the usual level first and with the earlier amount second. With a usual level of
// 1000, 750 is CORREGIDO. An amount of 600 is MEJORA_PARCIAL if it was 500 before, and
// SIGUE_PENDIENTE if it was 650 or is unknown. A missing, zero or negative usual level gives
// SIN_REFERENCIA, which also avoids dividing by zero.
std::string clasificar_facturacion(double actual, std::optional<double> antes, std::optional<double> habitual) {
    if (!habitual || *habitual <= 0) return std::string(SIN_REFERENCIA);
    if (actual / *habitual >= 0.75 - TOLERANCIA) return std::string(CORREGIDO);
    if (antes && actual > *antes) return std::string(MEJORA_PARCIAL);
    return std::string(SIGUE_PENDIENTE);
}

// Three of four habitual products reach the 0.75 limit and give CORREGIDO, while one of four is
// already MEJORA_PARCIAL because any recovery counts.
std::string clasificar_mix(double recuperados, double habituales) {
    if (habituales <= 0) return std::string(SIN_REFERENCIA);
    if (recuperados / habituales >= 0.75 - TOLERANCIA) return std::string(CORREGIDO);
    if (recuperados > 0) return std::string(MEJORA_PARCIAL);
    return std::string(SIGUE_PENDIENTE);
}

std::string clasificar_margen(std::optional<double> margen_antes, std::optional<double> margen_actual) {
    if (!margen_actual) return std::string(SIN_EVIDENCIA);
    if (*margen_actual >= -TOLERANCIA) return std::string(CORREGIDO);
    if (margen_antes && *margen_actual > *margen_antes) return std::string(MEJORA_PARCIAL);
    return std::string(SIGUE_PENDIENTE);
}

std::string clasificar_recuperacion(double valor_30d, std::optional<double> habitual) {
    if (!habitual || *habitual <= 0) return std::string(SIN_REFERENCIA);
    // Both limits belong to the expected band. With a usual level of 500, amounts from 400 to 600
    // are inside it, and 390, a ratio of 0.78, falls below.
    const double ratio = valor_30d / *habitual;
    if (ratio < 0.8 - TOLERANCIA) return "POR_DEBAJO_DE_LO_ESPERADO";
    if (ratio <= 1.2 + TOLERANCIA) return "DENTRO_DE_LO_ESPERADO";
    return "POR_ENCIMA_DE_LO_ESPERADO";
}

std::string combinar_evoluciones(const std::vector<std::optional<std::string>>& estados) {
    std::vector<std::string> votos;
    // Absent, empty and SIN_REFERENCIA entries do not vote, so they cannot hold back a resolved
    // result. SIN_EVIDENCIA does vote: next to a CORREGIDO it lowers the outcome to
    // MEJORA_PARCIAL, and alone it ends in SIN_CAMBIO.
    for (const auto& e : estados)
        if (e && !e->empty() && *e != SIN_REFERENCIA) votos.push_back(*e);
    auto alguno = [&](std::string_view c) { return std::find(votos.begin(), votos.end(), c) != votos.end(); };
    if (votos.empty()) return "SIN_CAMBIO";
    if (std::all_of(votos.begin(), votos.end(), [](const std::string& v) { return v == CORREGIDO; }))
        return "CUBIERTO_RESUELTO";
    if (alguno(CORREGIDO) || alguno(MEJORA_PARCIAL)) return "MEJORA_PARCIAL";
    if (alguno(SIGUE_PENDIENTE)) return "SIGUE_PENDIENTE";
    return "SIN_CAMBIO";
}

// Picks one main factor and lists the others that are present, in the fixed order mix, margin,
// billing. A negative margin comes first only when it is severe; otherwise a billing drop goes
// ahead of it.
ResultadoIncidencia incidencia_principal(bool caida_facturacion, bool margen_negativo,
                                         std::optional<double> perdida_bruta, double venta_90d, bool caida_mix) {
    std::vector<std::string> factores;
    if (caida_mix) factores.push_back("CAIDA_MIX");
    if (margen_negativo) factores.push_back("MARGEN_NEGATIVO");
    if (caida_facturacion) factores.push_back("CAIDA_FACTURACION");
    auto sin = [&](const std::string& p) {
        ResultadoIncidencia r{p, {}};
        for (const auto& f : factores)
            if (f != p) r.otras.push_back(f);
        return r;
    };
    // Severe means a loss of at least a tenth of the 90-day sale. A loss of 120 on 1000 is 0.12
    // and outranks a billing drop, while 50 on 1000 does not. The sign of the loss is ignored, a
    // missing loss counts as 0, and the sale is tested first to avoid dividing by zero.
    const bool severo =
        margen_negativo && venta_90d > 0 && std::fabs(perdida_bruta.value_or(0.0)) / venta_90d >= 0.1 - TOLERANCIA;
    if (severo) return sin("MARGEN_NEGATIVO");
    if (caida_facturacion) return sin("CAIDA_FACTURACION");
    if (margen_negativo) return sin("MARGEN_NEGATIVO");
    // The other two factors are ruled out by this point, so the list of others is empty.
    if (caida_mix) return {"CAIDA_MIX", {}};
    return {};
}

}  // namespace core::servicios::evolucion_comercial_v1

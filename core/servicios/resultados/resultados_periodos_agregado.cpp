// The aggregate and situation of a period, and the change of sale split by
// client category. Every figure is one grouped query on the caller's results
// connection.
#include <SQLiteCpp/Statement.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <string>

#include "core/plataforma/formato.hpp"
#include "core/plataforma/texto.hpp"
#include "core/servicios/reglas/clientes_gestionables.hpp"
#include "core/servicios/reglas/costo_agrupado.hpp"
#include "core/almacen/lectura_registros.hpp"
#include "core/servicios/resultados/resultados_periodos.hpp"

namespace core::servicios::resultados_periodos {

namespace pf = core::plataforma;
namespace lr = core::servicios::lectura_registros;

namespace {

// Its placeholder has to be the last one of the query, because enlazar_rango binds the seller
// after the five range values. The text is tied to the alias v; the queries on vp spell out the
// same condition themselves.
constexpr const char* FILTRO_VENDEDOR = " AND TRIM(COALESCE(v.vendedor,''))=?";

// SUM gives NULL when it has no rows or only nulls to add, and that reads as zero here.
double real_nulo_cero(const SQLite::Column& c) { return c.isNull() ? 0.0 : c.getDouble(); }

// The lines of a period of `alias`: its company, then the day range. Dates
// are stored as ISO text ("YYYY-MM-DD", maybe with a time after it), so the
// text bounds [inicio, fin + 1 day) hold every line whose day is in the
// range: they let the (empresa_id, fecha) index read only the period instead
// of the whole history, and the day test that follows decides as before.
std::string rango_lineas(const char* alias) {
    const std::string a(alias);
    // Leaves five placeholders, in the order enlazar_rango fills them. The alias goes straight
    // into the SQL text, so callers pass a fixed literal.
    return a + ".empresa_id=? AND " + a + ".fecha>=? AND " + a + ".fecha<? AND date(" + a + ".fecha) BETWEEN ? AND ?";
}

// Binds what `rango_lineas` asks (company, the text bounds, first and last
// day) and, when the filter applies, the seller.
int enlazar_rango(SQLite::Statement& st, int i, std::int64_t empresa_id, Fecha inicio, Fecha fin,
                  const std::optional<std::string>& vendedor) {
    st.bind(i++, static_cast<int64_t>(empresa_id));
    st.bind(i++, pf::texto_iso(inicio));
    // The upper bound is exclusive and one day later, so that times on the last day stay in: with
    // fin 2024-03-31 the bound is "2024-04-01", and "2024-03-31 18:20" sorts below it.
    st.bind(i++, pf::texto_iso(fin + 1));
    st.bind(i++, pf::texto_iso(inicio));
    st.bind(i++, pf::texto_iso(fin));
    // The callers add the seller condition under this same test. If the two ever disagreed, the
    // statement would have a placeholder without a value or a value without a placeholder. The
    // seller is trimmed here because the SQL trims the column too.
    if (filtra_vendedor(vendedor)) st.bind(i++, pf::recortar(*vendedor));
    return i;
}

}  // namespace

// Sale and cost add both VENTA and AJUSTE lines, while clients, documents and units count VENTA
// alone. If either date is missing the result is returned as constructed, without touching the
// database.
AgregadoPeriodo _agregado_periodo(SQLite::Database& con, std::int64_t empresa_id, const std::optional<Fecha>& inicio,
                                  const std::optional<Fecha>& fin, const std::optional<std::string>& vendedor) {
    AgregadoPeriodo r;
    if (!inicio || !fin) return r;
    // The columns are read by position further down, so their order matters: con_costo comes last,
    // as column 6. A document is client, day and trimmed number, so lines of client 7 on one day
    // numbered "F-10" and "F-10 " are one document. A blank number falls back to venta_id, which
    // stops unnumbered lines from merging into one. A line without a client makes the whole key
    // NULL, and COUNT(DISTINCT) leaves it out.
    std::string sql =
        "SELECT COALESCE(SUM(COALESCE(v.venta_neta,0)),0) AS venta, "
        "COALESCE(SUM(COALESCE(v.costo_total,0)),0) AS costo, "
        "SUM(CASE WHEN " +
        costo_agrupado::sql_sin_costo("v") +
        " THEN 1 ELSE 0 END) AS sin_costo, "
        "COUNT(DISTINCT CASE WHEN v.tratamiento_movimiento='VENTA' THEN v.cliente_id_orbel END) AS clientes, "
        "COUNT(DISTINCT CASE WHEN v.tratamiento_movimiento='VENTA' THEN CAST(v.cliente_id_orbel AS TEXT)||':'||"
        "date(v.fecha)||':'||COALESCE(NULLIF(TRIM(v.documento),''),CAST(v.venta_id AS TEXT)) END) AS documentos, "
        "COALESCE(SUM(CASE WHEN v.tratamiento_movimiento='VENTA' THEN COALESCE(v.cantidad,0) ELSE 0 END),0) "
        "AS unidades, SUM(CASE WHEN " +
        costo_agrupado::sql_con_costo("v") +
        " THEN 1 ELSE 0 END) AS con_costo "
        "FROM ventas v WHERE " +
        rango_lineas("v") + " AND v.tratamiento_movimiento IN ('VENTA','AJUSTE')";
    if (filtra_vendedor(vendedor)) sql += FILTRO_VENDEDOR;
    SQLite::Statement st(con, sql);
    enlazar_rango(st, 1, empresa_id, *inicio, *fin, vendedor);
    // An aggregate without GROUP BY gives exactly one row even when the period has no lines, so
    // there is always a row to read.
    st.executeStep();
    r.inicio = pf::texto_iso(*inicio);
    r.fin = pf::texto_iso(*fin);
    r.venta = real_nulo_cero(st.getColumn(0));
    r.costo = real_nulo_cero(st.getColumn(1));
    costo_agrupado::CostoLineas costos;
    // These two sums have no COALESCE in the SQL, so a period without lines yields NULL and is
    // taken as zero lines.
    costos.sin_costo = st.getColumn(2).isNull() ? 0 : st.getColumn(2).getInt64();
    costos.con_costo = st.getColumn(6).isNull() ? 0 : st.getColumn(6).getInt64();
    r.costos_completos = costos.completo();
    // The counts of lines with and without cost go through publicar, which may leave the profit
    // empty; the margin then stays empty as well. The margin is a fraction: a sale of 200 with a
    // published profit of 50 gives 0.25.
    r.utilidad = costos.publicar(r.venta - r.costo);
    if (r.utilidad && r.venta != 0.0) r.margen = *r.utilidad / r.venta;
    r.clientes = st.getColumn(3).getInt64();
    r.documentos = st.getColumn(4).getInt64();
    // The numerator includes adjustments but the divisor counts only VENTA documents: 900 of sales
    // with an adjustment of -100 over 4 documents gives 200.
    if (r.documentos != 0) r.ticket = r.venta / static_cast<double>(r.documentos);
    r.unidades = real_nulo_cero(st.getColumn(5));
    return r;
}

// Counts clients whose first VENTA day falls in the range and who have a line in it, for the
// chosen seller when there is one. The first day is taken across all sellers, so a client first
// served by another seller in the range still counts here if this seller also has a line. With
// primeras the first days come from memory; otherwise SQL works them out. Both ways agree only if
// primeras->venta holds the same first days as the query's WITH clause.
std::int64_t _clientes_nuevos_situacion(SQLite::Database& con, std::int64_t empresa_id,
                                        const std::optional<Fecha>& inicio, const std::optional<Fecha>& fin,
                                        const std::optional<std::string>& vendedor, const PrimerasClientes* primeras) {
    if (!inicio || !fin) return 0;
    if (primeras) {
        // The range's clients through the date index, against the first days held.
        std::string sql = "SELECT DISTINCT vp.cliente_id_orbel FROM ventas vp WHERE " + rango_lineas("vp") +
                          " AND vp.tratamiento_movimiento IN ('VENTA','AJUSTE')";
        if (filtra_vendedor(vendedor)) sql += " AND TRIM(COALESCE(vp.vendedor,''))=?";
        SQLite::Statement st(con, sql);
        enlazar_rango(st, 1, empresa_id, *inicio, *fin, vendedor);
        // ISO days sort as text in calendar order, so plain string comparison is enough. The held
        // values must be bare days: "2024-03-31 10:00" would sort after a hasta of "2024-03-31"
        // and drop out.
        const std::string desde = pf::texto_iso(*inicio), hasta = pf::texto_iso(*fin);
        std::int64_t n = 0;
        // DISTINCT returns a client once however many lines it has, so each match adds one.
        while (st.executeStep()) {
            if (st.getColumn(0).isNull()) continue;
            const auto it = primeras->venta.find(st.getColumn(0).getInt64());
            if (it != primeras->venta.end() && it->second >= desde && it->second <= hasta) ++n;
        }
        return n;
    }
    // The first day is found over the company's whole history before the range is tested. Lines
    // without a client form a NULL group that the equality inside EXISTS never matches, which has
    // the same effect as skipping nulls in the branch above.
    std::string sql =
        "WITH primeras AS (SELECT cliente_id_orbel, MIN(date(fecha)) AS primera FROM ventas "
        "WHERE empresa_id=? AND tratamiento_movimiento='VENTA' GROUP BY cliente_id_orbel) "
        "SELECT COUNT(*) FROM primeras p WHERE p.primera BETWEEN ? AND ? AND EXISTS ("
        "SELECT 1 FROM ventas vp WHERE vp.cliente_id_orbel=p.cliente_id_orbel AND " +
        rango_lineas("vp") + " AND vp.tratamiento_movimiento IN ('VENTA','AJUSTE')";
    if (filtra_vendedor(vendedor)) sql += " AND TRIM(COALESCE(vp.vendedor,''))=?";
    sql += ")";
    SQLite::Statement st(con, sql);
    st.bind(1, static_cast<int64_t>(empresa_id));
    st.bind(2, pf::texto_iso(*inicio));
    st.bind(3, pf::texto_iso(*fin));
    // Positions 1 to 3 belong to the WITH clause and the BETWEEN, so the range inside EXISTS
    // starts at 4 and the company is bound a second time.
    enlazar_rango(st, 4, empresa_id, *inicio, *fin, vendedor);
    return st.executeStep() ? st.getColumn(0).getInt64() : 0;
}

// Stricter than _clientes_nuevos_situacion: the first day counts only lines with a positive sale,
// the client must exist in clientes and pass _cliente_sql, and no seller applies. The two counts
// can therefore differ for the same range.
std::int64_t _clientes_nuevos_periodo(SQLite::Database& con, std::int64_t empresa_id,
                                      const std::optional<Fecha>& inicio, const std::optional<Fecha>& fin) {
    if (!inicio || !fin) return 0;
    // The range is tested outside the grouping on purpose. Inside the WHERE, an old client who
    // bought again in the range would show its first day there and pass for new.
    SQLite::Statement st(con,
                         "SELECT COUNT(*) FROM (SELECT v.cliente_id_orbel, MIN(date(v.fecha)) AS primera "
                         "FROM ventas v JOIN clientes c ON c.cliente_id_orbel=v.cliente_id_orbel "
                         "WHERE v.empresa_id=? AND v.tratamiento_movimiento='VENTA' "
                         "AND COALESCE(v.venta_neta,0)>0 AND " +
                             _cliente_sql("c") + " GROUP BY v.cliente_id_orbel) WHERE primera BETWEEN ? AND ?");
    st.bind(1, static_cast<int64_t>(empresa_id));
    st.bind(2, pf::texto_iso(*inicio));
    st.bind(3, pf::texto_iso(*fin));
    return st.executeStep() ? st.getColumn(0).getInt64() : 0;
}

// Gives nothing only when the period has no days. Without a comparable range anterior stays empty,
// the change in sale equals the whole current sale, and the percentage and margin change are left
// unset.
std::optional<SituacionPeriodo> _situacion_periodo(SQLite::Database& con, std::int64_t empresa_id,
                                                   const Periodo& periodo, const std::optional<std::string>& vendedor,
                                                   const PrimerasClientes* primeras) {
    if (!periodo.con_dias()) return std::nullopt;
    const RangoComparable comp = _periodo_comparable(periodo);
    SituacionPeriodo s;
    s.agregado = _agregado_periodo(con, empresa_id, periodo.inicio, periodo.fin, vendedor);
    if (comp.inicio && comp.fin) s.anterior = _agregado_periodo(con, empresa_id, comp.inicio, comp.fin, vendedor);
    s.clientes_nuevos = _clientes_nuevos_situacion(con, empresa_id, periodo.inicio, periodo.fin, vendedor, primeras);
    const double va = s.agregado.venta;
    const double vp = s.anterior ? s.anterior->venta : 0.0;
    s.cambio_venta = va - vp;
    // A percentage, not a fraction: 120 against 100 gives 20. A previous sale of zero has no
    // ratio, so the field stays empty.
    if (vp != 0.0) s.cambio_venta_pct = (va / vp - 1.0) * 100.0;
    // Percentage points, and only when both margins exist: 0.25 against 0.22 gives 3.
    if (s.agregado.margen && s.anterior && s.anterior->margen)
        s.cambio_margen_pp = (*s.agregado.margen - *s.anterior->margen) * 100.0;
    s.periodo_codigo = periodo.codigo;
    s.periodo_etiqueta = periodo.etiqueta;
    return s;
}

// ---- Sale change by client category -----------------------------------------------

const std::vector<std::pair<std::string, std::string>>& categorias_cambio_cliente() {
    // The order here is the order of r.categorias and also settles ties for the main categories.
    // Each code that _drivers_de_ventas assigns must appear in this list, since its lookup expects
    // to find it.
    static const std::vector<std::pair<std::string, std::string>> categorias{
        {"DEJARON_COMPRAR", "Dejaron de comprar"},
        {"COMPRARON_MENOS", "Compraron menos"},
        {"COMPRARON_MAS", "Compraron más"},
        {"CLIENTES_NUEVOS", "Clientes nuevos"},
        {"VOLVIERON", "Clientes que regresaron"},
        {"NO_ATRIBUIBLE", "Venta no atribuible a cliente"},
        {"OTROS", "Otros movimientos"},
    };
    return categorias;
}

// Reads the sale by client of the comparable range and of the period, then leaves the
// classification to _drivers_de_ventas.
DriversNegocio _drivers_negocio_periodo(SQLite::Database& con, std::int64_t empresa_id, const Periodo& periodo,
                                        const std::optional<std::string>& vendedor, const PrimerasClientes* primeras) {
    DriversNegocio r;
    const RangoComparable comp = _periodo_comparable(periodo);
    if (!periodo.con_dias() || !comp.inicio || !comp.fin) {
        r.nota = NOTA_DRIVERS_NO_DISPONIBLE;
        return r;
    }
    const bool filtro = filtra_vendedor(vendedor);
    // Lines without a client are gathered under id -1, which _drivers_de_ventas treats as sale
    // with no client. One text serves both ranges; only the bound days change.
    const std::string rango =
        "SELECT COALESCE(v.cliente_id_orbel,-1) AS cid, SUM(COALESCE(v.venta_neta,0)) AS venta FROM ventas v "
        "WHERE " +
        rango_lineas("v") + " AND v.tratamiento_movimiento IN ('VENTA','AJUSTE')" +
        std::string(filtro ? FILTRO_VENDEDOR : "") + " GROUP BY COALESCE(v.cliente_id_orbel,-1)";
    // Each range's sale by client through the date index; the clients of
    // either range are then walked by ascending id, each range looked up by
    // key (joined in SQL, one range was scanned whole for each client).
    const auto venta_por_cliente = [&](Fecha desde, Fecha hasta) {
        std::map<std::int64_t, double> m;
        SQLite::Statement st(con, rango);
        enlazar_rango(st, 1, empresa_id, desde, hasta, vendedor);
        while (st.executeStep()) m[st.getColumn(0).getInt64()] = real_nulo_cero(st.getColumn(1));
        return m;
    };
    // The earlier range goes first. Swapping the maps would turn lost clients into new or
    // returning ones.
    return _drivers_de_ventas(con, empresa_id, periodo, venta_por_cliente(*comp.inicio, *comp.fin),
                              venta_por_cliente(*periodo.inicio, *periodo.fin), primeras);
}

// Works from sales already summed by client, with -1 as the key for no client, and checks the
// ranges itself because it can be called with maps built elsewhere. Each client with a real change
// falls into exactly one category.
DriversNegocio _drivers_de_ventas(SQLite::Database& con, std::int64_t empresa_id, const Periodo& periodo,
                                  const std::map<std::int64_t, double>& anterior,
                                  const std::map<std::int64_t, double>& actual, const PrimerasClientes* primeras) {
    DriversNegocio r;
    const RangoComparable comp = _periodo_comparable(periodo);
    if (!periodo.con_dias() || !comp.inicio || !comp.fin) {
        r.nota = NOTA_DRIVERS_NO_DISPONIBLE;
        return r;
    }
    // The union of both maps, so a client present in only one range is still visited, and one
    // present in both is visited once.
    std::set<std::int64_t> ids;
    for (const auto& [cid, venta] : anterior) ids.insert(cid);
    for (const auto& [cid, venta] : actual) ids.insert(cid);
    // Each client's first purchase: from the caller when it holds them, else
    // asked through the client index for the clients whose category needs it
    // (no sale before, a sale now): the few new or returning ones.
    SQLite::Statement primera_compra(
        con,
        "SELECT MIN(date(v.fecha)) FROM ventas v WHERE v.cliente_id_orbel=? AND v.empresa_id=? "
        "AND v.tratamiento_movimiento='VENTA' AND COALESCE(v.venta_neta,0)>0");
    // An empty result means no first purchase is known, and the caller then classes the client as
    // returning rather than new. The seller plays no part: new means new to the company.
    const auto primera_de = [&](std::int64_t cid) -> std::optional<Fecha> {
        if (primeras) {
            const auto it = primeras->compra.find(cid);
            if (it == primeras->compra.end()) return std::nullopt;
            return _fecha(Valor{it->second});
        }
        // SQLite refuses new values on a statement that has been stepped and not reset, so the
        // reset comes before the binds.
        primera_compra.reset();
        primera_compra.bind(1, static_cast<int64_t>(cid));
        primera_compra.bind(2, static_cast<int64_t>(empresa_id));
        if (!primera_compra.executeStep() || primera_compra.getColumn(0).isNull()) return std::nullopt;
        return _fecha(Valor{primera_compra.getColumn(0).getString()});
    };
    SQLite::Statement nombre_cliente(
        con,
        "SELECT COALESCE((SELECT MAX(c.razon_social) FROM clientes c WHERE c.cliente_id_orbel=?1), "
        "'CLIENTE '||?1)");

    const auto& cats = categorias_cambio_cliente();
    // All categories are present from the start, with zeros if nothing falls in them. Nothing is
    // added to the vector afterwards, so the references that categoria returns stay valid.
    for (const auto& [codigo, etiqueta] : cats) r.categorias.push_back({codigo, etiqueta, 0, 0.0});
    auto categoria = [&](const std::string& codigo) -> CategoriaCambioCliente& {
        return *std::find_if(r.categorias.begin(), r.categorias.end(),
                             [&](const CategoriaCambioCliente& c) { return c.codigo == codigo; });
    };
    const auto venta_de = [](const std::map<std::int64_t, double>& m, std::int64_t cid) {
        const auto it = m.find(cid);
        return it == m.end() ? 0.0 : it->second;
    };
    std::vector<DetalleCambioCliente> detalle;
    for (const std::int64_t cid : ids) {
        const double a = venta_de(anterior, cid);
        const double b = venta_de(actual, cid);
        const double delta = b - a;
        // Differences under half a hundredth are taken as rounding noise. They are also left out
        // of cambio_explicado, which can differ slightly from the plain difference of the totals.
        if (std::fabs(delta) < 0.005) continue;
        std::string nombre = "SIN CLIENTE IDENTIFICADO";
        if (cid != -1) {
            nombre_cliente.reset();
            nombre_cliente.bind(1, static_cast<int64_t>(cid));
            // The query always yields one row: a client without a name in clientes comes back as,
            // for example, "CLIENTE 57".
            nombre_cliente.executeStep();
            nombre = _txt(lr::valor_columna(nombre_cliente.getColumn(0)));
        }
        // Whether a client is attributable depends on its name as well as its id, so the name must
        // be resolved first.
        const bool atribuible = cid != -1 && clientes_gestionables::es_cliente_gestionable(Valor{nombre});
        std::string codigo;
        // The first match wins, so the order matters. With a before and b now: 100 and -20 is
        // DEJARON_COMPRAR, 100 and 60 is COMPRARON_MENOS, 0 and 50 is new or returning, and -10
        // and 0 ends in OTROS.
        if (!atribuible) codigo = "NO_ATRIBUIBLE";
        else if (a > 0 && b <= 0) codigo = "DEJARON_COMPRAR";
        else if (a > 0 && b > 0 && delta < 0) codigo = "COMPRARON_MENOS";
        else if (a > 0 && b > 0 && delta > 0) codigo = "COMPRARON_MAS";
        else if (a <= 0 && b > 0 && atribuible && [&] {
                     // Being inside the condition, the lookup runs only for attributable clients
                     // with no sale before and one now. A first purchase on or after the period's
                     // first day makes the client new; one from two years earlier makes it
                     // VOLVIERON.
                     const std::optional<Fecha> primera = primera_de(cid);
                     return primera && *primera >= *periodo.inicio;
                 }())
            codigo = "CLIENTES_NUEVOS";
        else if (a <= 0 && b > 0) codigo = "VOLVIERON";
        else codigo = "OTROS";
        CategoriaCambioCliente& cat = categoria(codigo);
        // Sale that cannot be attributed adds its amount to the category but no client and no
        // detail row, so the detail need not add up to cambio_explicado.
        if (atribuible) cat.clientes += 1;
        cat.importe += delta;
        if (atribuible) detalle.push_back({cid, nombre, codigo, cat.etiqueta, a, b, delta});
    }
    for (const auto& c : r.categorias) {
        r.cambio_explicado += c.importe;
        // Strict comparison keeps the earlier category on a tie, and changes within half a
        // hundredth of zero are never the main one.
        if (c.importe < -0.005 && (!r.principal_negativo || c.importe < r.principal_negativo->importe))
            r.principal_negativo = c;
        if (c.importe > 0.005 && (!r.principal_positivo || c.importe > r.principal_positivo->importe))
            r.principal_positivo = c;
    }
    // Sorted by size regardless of sign, so -80 comes before 50. The stable sort keeps equal sizes
    // in ascending client id, which makes the cut below repeatable.
    std::stable_sort(detalle.begin(), detalle.end(), [](const DetalleCambioCliente& x, const DetalleCambioCliente& y) {
        return std::fabs(x.cambio) > std::fabs(y.cambio);
    });
    // Must run before the cut to 40, so that por_cliente holds every detailed client while detalle
    // keeps only the largest changes.
    for (const auto& d : detalle) r.por_cliente.emplace_back(std::to_string(d.cliente_id_orbel), d);
    if (detalle.size() > 40) detalle.resize(40);
    r.detalle = std::move(detalle);
    r.disponible = true;
    r.inicio = pf::texto_iso(*periodo.inicio);
    r.fin = pf::texto_iso(*periodo.fin);
    r.comparable_inicio = pf::texto_iso(*comp.inicio);
    r.comparable_fin = pf::texto_iso(*comp.fin);
    r.nota = NOTA_DRIVERS;
    return r;
}

}  // namespace core::servicios::resultados_periodos

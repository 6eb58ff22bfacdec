// Store access, vocabulary and formats, and the eligible sales of the evidence.
#include "core/servicios/evidencia/evidencia_oportunidad_datos.hpp"

#include <SQLiteCpp/Statement.h>

#include <cmath>
#include <regex>

#include "core/almacen/esquema.hpp"
#include "core/almacen/database.hpp"
#include "core/plataforma/errores.hpp"
#include "core/plataforma/formato.hpp"
#include "core/plataforma/texto.hpp"
#include "core/servicios/reglas/clasificacion_comercial_ventas.hpp"
#include "core/almacen/lectura_registros.hpp"
#include "core/servicios/reglas/reglas_resolucion_oportunidades.hpp"
#include "core/almacen/sqlite_context.hpp"

namespace core::servicios::evidencia_oportunidad_datos {

namespace fs = std::filesystem;
namespace pf = core::plataforma;
namespace lr = core::servicios::lectura_registros;
namespace rr = core::servicios::reglas_resolucion_oportunidades_v18;
namespace sc = core::sqlite_context;

fs::path DB() { return core::database::DB_PATH(); }

// ---- Store access ----------------------------------------------------------------

SQLite::Database abrir_lectura(const fs::path& db) { return sc::abrir_lector(fs::absolute(db)); }

bool _exists(SQLite::Database& c, const std::string& t) { return rr::exists(c, t); }

std::set<std::string> _cols(SQLite::Database& c, const std::string& t) { return rr::cols(c, t); }

namespace {

// The result is empty when the client table offers neither column. Callers then drop both the join
// and the name from their queries.
std::optional<std::string> columna_nombre_cliente(const std::set<std::string>& cc) {
    return core::esquema::primera_columna(cc, {"razon_social", "cliente"}, false);
}

}  // namespace

// SKU column first, description column second. Either can be empty on its own, and `_sales` then
// selects an empty text in its place.
std::pair<std::optional<std::string>, std::optional<std::string>> _product_cols(const std::set<std::string>& pc) {
    return {core::esquema::primera_columna(pc, {"sku", "sku_origen", "codigo", "no", "item_no"}, false),
            core::esquema::primera_columna(pc, {"producto", "descripcion", "nombre"}, false)};
}

std::optional<Registro> cargar_oportunidad(std::int64_t oid, const fs::path& db) {
    SQLite::Database c = abrir_lectura(db);
    // The name column depends on the store's schema, so it is looked up before the query is
    // written. Without one, the row simply has no `cliente` field from this join.
    const auto nombre = columna_nombre_cliente(_cols(c, "clientes"));
    std::string sql = "SELECT o.*";
    if (nombre) sql += ",cl." + sc::citar_identificador(*nombre) + " cliente";
    sql += " FROM oportunidades o";
    // A left join keeps the opportunity even when its client has no row in `clientes`; an inner
    // join would make it look as if the id did not exist.
    if (nombre) sql += " LEFT JOIN clientes cl ON cl.cliente_id_orbel=o.cliente_id_orbel";
    sql += " WHERE o.oportunidad_id=?";
    return lr::primera_fila(c, sql, {Valor{oid}});
}

std::int64_t _empresa_opp(SQLite::Database& c, const Registro& opp) {
    // Company 1 is the default when there is no run table, the opportunity names no run, or its
    // run is not found.
    if (!_exists(c, "ejecuciones_orbel") || pf::es_nulo(opp["ejecucion_id"])) return 1;
    const auto fila =
        lr::primera_fila(c, "SELECT empresa_id FROM ejecuciones_orbel WHERE ejecucion_id=?", {opp["ejecucion_id"]});
    return fila ? lr::entero_o_error((*fila)["empresa_id"]) : 1;
}

// The cut is searched from the most specific source to the most general: the opportunity's own
// run, the latest run, and finally today's date.
Fecha _cutoff_for_opp(SQLite::Database& c, const Registro& opp) {
    if (_exists(c, "ejecuciones_orbel")) {
        if (!pf::es_nulo(opp["ejecucion_id"])) {
            const auto fila = lr::primera_fila(
                c, "SELECT fecha_corte_datos FROM ejecuciones_orbel WHERE ejecucion_id=?", {opp["ejecucion_id"]});
            if (fila)
                if (const auto d = _date((*fila)["fecha_corte_datos"])) return *d;
        }
        // Also reached when the own run exists but its date is unreadable. Latest means the
        // highest `ejecucion_id`, not the newest date, and only that one run is tried: if its date
        // is unreadable too, the result is today.
        const auto fila = lr::primera_fila(
            c, "SELECT fecha_corte_datos FROM ejecuciones_orbel ORDER BY ejecucion_id DESC LIMIT 1", {});
        if (fila)
            if (const auto d = _date((*fila)["fecha_corte_datos"])) return *d;
    }
    return lr::hoy();
}

// ---- Vocabulary -----------------------------------------------------------------------

std::string _friendly_signal(const Registro& opp, const JerarquiaSenales& jerarquia) {
    std::string principal;
    if (jerarquia) {
        // The hierarchy is a supplied function and its failure must not block the document, so an
        // exception counts as no answer and the label is worked out from the row's own fields.
        try {
            principal = pf::recortar(jerarquia(opp));
        } catch (...) {
            principal.clear();
        }
    }
    if (!principal.empty()) {
        const std::string n = rr::norm(std::string_view(principal));
        // This generic label says nothing about the signal, so it is passed over in favour of the
        // keyword search. The normalised text serves for comparison only; a specific label is
        // returned as the hierarchy wrote it.
        if (n != "REVISAR OPORTUNIDAD") {
            // Both price wordings collapse into one label because `_tipo` matches labels exactly.
            if (n.find("BRECHA DE PRECIO") != std::string::npos || n.find("PRECIO POR REVISAR") != std::string::npos)
                return "BRECHA DE PRECIO";
            return principal;
        }
    }
    // The four fields are searched as one text, so two keywords may come from different fields:
    // "CAIDA" in the detector and "FACTUR" in the description together make a billing drop.
    std::vector<std::string> partes;
    for (const char* k : {"detector", "familia", "clase_prioridad_negocio", "descripcion"})
        partes.push_back(rr::presente(opp[k]) ? rr::como_texto(opp[k]) : std::string());
    const std::string t = rr::norm(std::string_view(pf::unir(partes, " ")));
    const auto tiene = [&](std::string_view p) { return t.find(p) != std::string::npos; };
    // The order decides when several patterns fit: a text with both "MARGEN NEGATIVO" and "CROSS"
    // is a negative margin. The patterns are unaccented because they are matched against
    // normalised text, while the returned labels carry their accents.
    if (tiene("MARGEN NEGATIVO")) return "MARGEN NEGATIVO";
    if (tiene("MARGEN DETERIORADO")) return "MARGEN DETERIORADO";
    if (tiene("BRECHA DE PRECIO") || tiene("PRECIO POR REVISAR")) return "BRECHA DE PRECIO";
    if (tiene("RECOMPRA VENCIDA")) return "RECOMPRA VENCIDA";
    if (tiene("CAIDA") && tiene("FACTUR")) return "CAÍDA DE FACTURACIÓN";
    if (tiene("CROSS")) return "CROSS-SELL";
    if (tiene("RECOMPRA") && tiene("PROXIMA")) return "RECOMPRA PRÓXIMA DE PRODUCTO";
    if (tiene("SKU ABANDON") || tiene("PRODUCTO SIN RECOMPRA")) return "PRODUCTO SIN RECOMPRA";
    // Here the whole family must equal the word; containing it is not enough.
    if (rr::norm(opp["familia"]) == "RECUPERAR") return "RECUPERAR CLIENTE";
    // Last resort: the detector's own text, else the family's. Such a label may have no entry in
    // the type table and then leads to the general type.
    for (const char* k : {"detector", "familia"})
        if (rr::presente(opp[k])) return pf::recortar(rr::como_texto(opp[k]));
    return "OPORTUNIDAD";
}

std::string _tipo(const Registro& opp, const JerarquiaSenales& jerarquia) {
    const std::string etiqueta = _friendly_signal(opp, jerarquia);
    // The match is exact, accents included, so changing a label in `_friendly_signal` without its
    // entry in `TIPOS_EVIDENCIA` would quietly send that signal to the general narrative.
    for (const auto& [e, tipo] : TIPOS_EVIDENCIA)
        if (e == etiqueta) return std::string(tipo);
    return TIPO_GENERAL;
}

FilaInteligencia _inteligencia_por_clave(const Registro& opp, const fs::path& db, const CargarInteligencia& cargar) {
    // The intelligence is optional context: whatever fails in here ends in an empty row, which the
    // caller cannot tell apart from an opportunity with no match.
    try {
        if (!cargar) return {};
        std::error_code ec1, ec2;
        // Both paths are brought to canonical form so that two spellings of one file compare
        // equal. The loader receives a company but no path, so it is called only when the
        // requested store is the program's default one.
        const auto a = fs::weakly_canonical(fs::absolute(db), ec1);
        const auto b = fs::weakly_canonical(fs::absolute(DB()), ec2);
        if (ec1 || ec2 || a != b) return {};
        const auto empresa = pf::entero_desde_valor(opp["empresa_id"]).value_or(0);
        // A company that is missing, unreadable or 0 is loaded as company 1, the same default as
        // in `_empresa_opp`.
        const Inteligencia bundle = cargar(empresa ? empresa : 1);
        const auto oid = pf::entero_desde_valor(opp["oportunidad_id"]).value_or(0);
        // The id is the preferred key. An entry found by id but with an empty row does not count,
        // and the search goes on with the opportunity's key text.
        if (oid != 0)
            if (const auto it = bundle.por_id.find(oid); it != bundle.por_id.end() && !it->second.fila.vacio())
                return it->second;
        if (const auto it = bundle.por_clave.find(rr::como_texto(opp["clave_oportunidad"]));
            it != bundle.por_clave.end())
            return it->second;
    } catch (...) {
    }
    return {};
}

// ---- Readers and formatters ---------------------------------------------------------------

double _num(const Valor& v) { return pf::real_desde_valor(v).value_or(0.0); }

// Separates a missing value from a real 0, which `_num` cannot do because it turns unreadable
// values into 0. The cost handling below depends on this difference.
bool _finite(const Valor& v) {
    const auto r = pf::real_desde_valor(v);
    return r && std::isfinite(*r);
}

// Reads only the first ten characters, so "2024-03-05 10:20" is accepted as 05/03/2024. "2024-3-5"
// is accepted too, but with a time after it the cut leaves "2024-3-5 1", which does not match and
// gives nothing.
std::optional<Fecha> _date(const Valor& v) {
    if (pf::es_nulo(v)) return std::nullopt;
    const std::string texto = rr::como_texto(v);
    const std::u32string cod = pf::a_codigos(texto);
    // The cut is made over code points, not bytes, so it cannot split a multibyte character.
    const std::string diez = pf::desde_codigos(cod.substr(0, 10));
    static const std::regex forma(R"(^(\d{4})-(\d{1,2})-(\d{1,2})$)");
    std::smatch m;
    if (!std::regex_match(diez, m, forma)) return std::nullopt;
    const int anio = std::stoi(m[1]);
    const auto mes = static_cast<unsigned>(std::stoi(m[2]));
    const auto dia = static_cast<unsigned>(std::stoi(m[3]));
    const std::chrono::year_month_day ymd{std::chrono::year(anio), std::chrono::month(mes), std::chrono::day(dia)};
    // The pattern checks only the shape: "2023-02-30" passes it and is rejected here, before a
    // `Fecha` is built from an impossible day.
    if (!ymd.ok()) return std::nullopt;
    return Fecha(anio, mes, dia);
}

std::string _fmt_date(const std::optional<Fecha>& d) { return d ? pf::texto_dmy(*d) : "N/D"; }

// A missing amount is printed as zero, so a caller that must show "N/D" has to test the value
// first.
std::string _fmt_money(const Valor& v) { return pf::dinero(_num(v), 2); }

std::string _fmt_money_short(const Valor& v) { return pf::dinero_corto(_num(v), {.decimales_unidades = 2}); }

std::string _pct(const Valor& v) { return pf::miles(_num(v), 1) + "%"; }

// ---- Eligible sales -------------------------------------------------------------------

namespace {

// A line without a cost has no margin: its margin and unit cost stay
// missing ("N/D"), never a margin of 100 %.
void derivados(FilaVentaElegible& f) {
    // A line of 4 units sold for 200 with a cost of 150 gets a margin of 50, or 25 %, a unit price
    // of 50 and a unit cost of 37.5. A zero sale or quantity leaves the ratios that would divide
    // by it unset.
    const double q = _num(f.cantidad), s = _num(f.venta), k = _num(f.costo);
    const bool con_costo = _finite(f.costo);
    f.margen = s - k;
    if (s != 0.0 && con_costo) f.margen_pct = 100.0 * (s - k) / s;
    if (q != 0.0) {
        f.precio_u = s / q;
        if (con_costo) f.costo_u = k / q;
    }
}

}  // namespace

// The query is assembled from the columns this store really has, and its lines come newest first.
// The date bounds are inclusive, and a limit of 0 or less reads without a cap.
Lineas _sales(SQLite::Database& c, const Valor& client_id, const std::vector<Valor>& product_ids, std::int64_t limit,
              std::optional<Fecha> desde, std::optional<Fecha> hasta) {
    const auto vc = _cols(c, "ventas");
    const auto pc = _cols(c, "productos");
    const auto cc = _cols(c, "clientes");
    // Without a client column the sales cannot be tied to anyone, so the answer is an empty list,
    // not everybody's sales.
    if (!vc.contains("cliente_id_orbel")) return {};
    const auto [col_sku, col_nombre] = _product_cols(pc);
    const auto col_cliente = columna_nombre_cliente(cc);
    const bool con_clases = _exists(c, "ventas_clasificacion_comercial");
    const bool une_productos = !pc.empty() && pc.contains("producto_id_orbel") && vc.contains("producto_id_orbel");
    // A missing column is replaced by a literal under the same alias. The result therefore has the
    // same twelve columns on every schema, which the positional reading below needs.
    const auto de = [&](const char* col, const std::string& expr, const char* otro) {
        return vc.contains(col) ? expr : std::string(otro);
    };
    // The order of these entries is a contract with `campos` in the reading loop: adding, removing
    // or moving one requires the same change there and in its count of 12.
    const std::vector<std::string> sel{
        de("venta_id", "v.venta_id", "v.rowid") + " AS venta_id",
        de("fecha", "v.fecha", "NULL") + " AS fecha",
        de("documento", "v.documento", "''") + " AS documento",
        de("producto_id_orbel", "v.producto_id_orbel", "NULL") + " AS producto_id_orbel",
        de("cantidad", "v.cantidad", "0") + " AS cantidad",
        de("venta_neta", "v.venta_neta", "0") + " AS venta",
        de("costo_total", "v.costo_total", "0") + " AS costo",
        de("tratamiento_movimiento", "v.tratamiento_movimiento", "''") + " AS tratamiento",
        (une_productos && col_sku ? "p." + sc::citar_identificador(*col_sku) : std::string("''")) + " AS sku",
        (une_productos && col_nombre ? "p." + sc::citar_identificador(*col_nombre) : std::string("''")) +
            " AS producto",
        (col_cliente ? "cl." + sc::citar_identificador(*col_cliente) : std::string("''")) + " AS cliente",
        std::string(con_clases ? "COALESCE(ccx.clasificacion,'VENTA_NORMAL')" : "'VENTA_NORMAL'") + " AS clasificacion",
    };
    std::vector<std::string> uniones;
    // The joins are left joins so that a sale without a product, client or classification row is
    // still evidence. A sale without a classification counts as VENTA_NORMAL.
    if (une_productos) uniones.push_back("LEFT JOIN productos p ON p.producto_id_orbel=v.producto_id_orbel");
    if (col_cliente) uniones.push_back("LEFT JOIN clientes cl ON cl.cliente_id_orbel=v.cliente_id_orbel");
    if (con_clases) uniones.push_back("LEFT JOIN ventas_clasificacion_comercial ccx ON ccx.venta_id=v.venta_id");
    // Placeholders are bound by position, so `params` must grow in the order the marks appear in
    // the SQL: client, products, start, end, limit.
    std::vector<std::string> cond{"v.cliente_id_orbel=?"};
    std::vector<Valor> params{client_id};
    // Each filter applies only if its column exists. Together they keep sale movements with
    // positive quantity and amount, which leaves returns and zero lines out of the evidence.
    if (vc.contains("tratamiento_movimiento")) cond.push_back("UPPER(COALESCE(v.tratamiento_movimiento,''))='VENTA'");
    if (vc.contains("cantidad")) cond.push_back("COALESCE(v.cantidad,0)>0");
    if (vc.contains("venta_neta")) cond.push_back("COALESCE(v.venta_neta,0)>0");
    // Cancelled and annulled documents are no paid sale.
    if (vc.contains("estado_documento"))
        cond.push_back(core::servicios::clasificacion_comercial_ventas_v1::clausula_documento_vigente("v"));
    // Possible and confirmed bonus lines are excluded, since they would distort the prices and
    // margins derived from ordinary sales.
    if (con_clases)
        cond.push_back(
            "UPPER(COALESCE(ccx.clasificacion,'VENTA_NORMAL')) NOT IN "
            "('POSIBLE_BONIFICACION','BONIFICACION_CONFIRMADA')");
    std::vector<Valor> ids;
    for (const Valor& p : product_ids) {
        // Blank ids are skipped, but an id that is present and unreadable is an error: ignoring it
        // would change which products the caller asked for.
        if (rr::id_vacio(p)) continue;
        const auto e = pf::entero_desde_valor(p);
        if (!e) throw pf::ErrorValor("Identificador de producto no válido: " + rr::como_texto(p));
        ids.push_back(Valor{*e});
    }
    // With no usable id left there is no product filter and every product of the client is
    // returned. Callers that mean "none" must not call this with an empty list.
    if (!ids.empty() && vc.contains("producto_id_orbel")) {
        std::string marcas;
        // One mark per id: three ids give "?,?,?". Only marks enter the SQL text; the values are
        // bound.
        for (std::size_t i = 0; i < ids.size(); ++i) marcas += i ? ",?" : "?";
        cond.push_back("v.producto_id_orbel IN (" + marcas + ")");
        params.insert(params.end(), ids.begin(), ids.end());
    }
    if (desde || hasta) {
        // A period cannot be checked without a date column, so nothing is returned instead of
        // lines from outside it.
        if (!vc.contains("fecha")) return {};
        // Texts SQLite cannot read as a date are kept here and judged by the
        // same lenient reading as every other window (`_window`).
        std::string rango = "date(v.fecha) IS NULL OR (1=1";
        if (desde) {
            rango += " AND date(v.fecha)>=?";
            params.push_back(Valor{pf::texto_iso(*desde)});
        }
        if (hasta) {
            rango += " AND date(v.fecha)<=?";
            params.push_back(Valor{pf::texto_iso(*hasta)});
        }
        // The outer parentheses matter: AND binds tighter than OR, so without them the OR would
        // escape the client condition and let in other clients' sales.
        cond.push_back("(" + rango + "))");
    }
    // The limit is the last mark in the statement, so its value has to be added after all the
    // others.
    if (limit > 0) params.push_back(Valor{limit});
    // Newest first, with the id as tie-break so that lines of one day have a stable order. Dates
    // SQLite cannot read sort last, and therefore a limit cuts them and the oldest lines first.
    const std::string sql = "SELECT " + pf::unir(sel, ",") + " FROM ventas v " + pf::unir(uniones, " ") + " WHERE " +
                            pf::unir(cond, " AND ") + " ORDER BY date(COALESCE(v.fecha,'')) DESC, " +
                            de("venta_id", "v.venta_id", "v.rowid") + " DESC" + (limit > 0 ? " LIMIT ?" : "");
    SQLite::Statement st(c, sql);
    lr::enlazar_todos(st, params);
    Lineas r;
    while (st.executeStep()) {
        FilaVentaElegible f;
        // The pointers refer to this iteration's `f`, so the array is rebuilt for each line.
        Valor* campos[] = {&f.venta_id, &f.fecha,    &f.documento, &f.producto_id_orbel,
                           &f.cantidad, &f.venta,    &f.costo,     &f.tratamiento,
                           &f.sku,      &f.producto, &f.cliente,   &f.clasificacion};
        for (int j = 0; j < 12; ++j) *campos[j] = lr::valor_columna(st.getColumn(j));
        // The derived figures need quantity, sale and cost already filled, so this comes after the
        // copy and before the line is moved away.
        derivados(f);
        r.push_back(std::move(f));
    }
    return r;
}

// Both ends are included, the order of the lines is kept, and a line whose date cannot be read
// belongs to no window.
Lineas _window(const Lineas& rows, Fecha start, Fecha end) {
    Lineas r;
    for (const auto& f : rows)
        if (const auto d = _date(f.fecha); d && *d >= start && *d <= end) r.push_back(f);
    return r;
}

Lineas _since(const Lineas& rows, const Valor& start) {
    const auto s = _date(start);
    // No readable start means no restriction, so a client without a reactivation keeps all the
    // lines. Once there is a start, undated lines are dropped.
    if (!s) return rows;
    Lineas r;
    for (const auto& f : rows)
        if (const auto d = _date(f.fecha); d && *d >= *s) r.push_back(f);
    return r;
}

Lineas _before(const Lineas& rows, const Valor& start) {
    const auto s = _date(start);
    // The opposite default to `_since`: without a start nothing is earlier. With a start of 10/03,
    // a line of 10/03 goes to `_since` and one of 09/03 comes here, so no line falls in both.
    if (!s) return {};
    Lineas r;
    for (const auto& f : rows)
        if (const auto d = _date(f.fecha); d && *d < *s) r.push_back(f);
    return r;
}

// Example: 2 units sold for 100 at a cost of 60, plus 1 unit sold for 50 without a cost. Sales are
// 150 and the unit price 50 over all 3 units, but the margin is 40, or 40 %, and the unit cost 30,
// from the first line alone.
AgregadoVentas _agg(const Lineas& rows) {
    AgregadoVentas a;
    // The margin and the unit cost are those of the lines with a cost: a
    // line without one adds its sale and quantity, never a margin of 100 %.
    double venta_con_costo = 0.0, cantidad_con_costo = 0.0;
    bool alguna_con_costo = false;
    for (const auto& f : rows) {
        a.venta += _num(f.venta);
        a.costo += _num(f.costo);
        a.cantidad += _num(f.cantidad);
        if (_finite(f.costo)) {
            alguna_con_costo = true;
            venta_con_costo += _num(f.venta);
            cantidad_con_costo += _num(f.cantidad);
        }
    }
    a.margen = venta_con_costo - a.costo;
    // The ratios are set only when their divisor is not zero, so an empty list leaves them at
    // their defaults while the sums stay at 0.
    if (alguna_con_costo && venta_con_costo != 0.0)
        a.margen_pct = 100.0 * (venta_con_costo - a.costo) / venta_con_costo;
    if (a.cantidad != 0.0) a.pu = a.venta / a.cantidad;
    if (alguna_con_costo && cantidad_con_costo != 0.0) a.cu = a.costo / cantidad_con_costo;
    return a;
}

Registro _common_row(const FilaVentaElegible& r, const std::string& evidencia) {
    // Replaces absent texts so that the table cell has something to show; a value that is present
    // passes through unchanged.
    const auto o_texto = [](const Valor& v, const char* vacio) {
        return rr::presente(v) ? v : Valor{std::string(vacio)};
    };
    Registro f;
    f.poner("Evidencia", Valor{evidencia});
    f.poner("Fecha", o_texto(r.fecha, ""));
    f.poner("Factura", o_texto(r.documento, ""));
    f.poner("Cliente", o_texto(r.cliente, ""));
    f.poner("SKU", o_texto(r.sku, "SIN SKU"));
    f.poner("Producto", o_texto(r.producto, "Producto sin descripción"));
    f.poner("Cantidad", Valor{_num(r.cantidad)});
    f.poner("Venta", Valor{_num(r.venta)});
    // Quantity and sale fall back to 0, but an unknown cost or margin stays null, so that the
    // table does not present it as a cost of zero. The unit columns are not filled here.
    f.poner("Costo", _finite(r.costo) ? Valor{_num(r.costo)} : Valor{});
    f.poner("Margen %", r.margen_pct ? Valor{*r.margen_pct} : Valor{});
    return f;
}

}  // namespace core::servicios::evidencia_oportunidad_datos

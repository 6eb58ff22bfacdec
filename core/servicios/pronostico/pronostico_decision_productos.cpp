// The product view of the decision dashboard: the product catalogue, the
// units each product sold in the month before the target month, and the
// ranked product forecasts of the current frozen emission.
#include <SQLiteCpp/Statement.h>

#include <algorithm>

#include "core/plataforma/formato.hpp"
#include "core/plataforma/texto.hpp"
#include "core/almacen/lectura_registros.hpp"
#include "core/servicios/pronostico/pronostico_decision_detalle.hpp"
#include "core/almacen/sqlite_context.hpp"

namespace core::servicios::pronostico_decision_v1::detalle {

namespace pf = core::plataforma;
using lectura_registros::texto_o_vacio;
using lectura_registros::valor_columna;

namespace {

// Gives a missing column as NULL under the expected alias, so the three positions read by the
// catalogue loop stay fixed.
std::string columna_o_nulo(const std::optional<std::string>& col, const char* alias) {
    return (col ? sqlite_context::citar_identificador(*col) : std::string("NULL")) + " " + alias;
}

// The behaviour family of a product row, from its lower-cased behaviour text.
std::string familia(const std::string& comportamiento) {
    const std::string t = pf::minusculas(comportamiento);
    const auto tiene = [&](const char* s) { return t.find(s) != std::string::npos; };
    // The first test that matches decides, so their order is part of the rule: "Variable sin
    // tendencia" is "Ventas variables", although it also contains "sin".
    if (tiene("regular") || tiene("estable")) return "Ventas regulares";
    if (tiene("variable")) return "Ventas variables";
    if (tiene("espor") || tiene("intermit")) return "Compras esporádicas";
    // The "sin" test also catches "Sin clasificación", the text _product_dashboard gives to rows
    // without a segment, so these count under "Poca historia" and not under "Otros".
    if (tiene("insuf") || tiene("sin")) return "Poca historia";
    return "Otros";
}

// A missing value becomes 0.0; any other non-zero number passes unchanged, negatives included, so
// -3 stays -3.
double positivo_o_cero(const std::optional<double>& v) { return v && *v != 0.0 ? *v : 0.0; }

}  // namespace

// Indexes each product under up to three texts that share one map, so a forecast entity can be
// looked up by id or by code. Without the table or an id column the catalogue is empty, and the
// dashboard falls back to names built from the id.
CatalogoProductos _product_catalog(SQLite::Database& con) {
    CatalogoProductos catalogo;
    if (!_tables(con).count("productos")) return catalogo;
    const auto pc = _cols(con, "productos");
    const auto id = _pick(pc, {"producto_id_orbel", "producto_id", "id"});
    if (!id) return catalogo;
    const auto nombre = _pick(pc, {"producto", "descripcion", "nombre", "product_name"});
    const auto codigo = _pick(pc, {"sku_origen", "sku", "codigo", "no", "clave"});
    SQLite::Statement q(con, "SELECT " + columna_o_nulo(id, "pid") + ", " + columna_o_nulo(nombre, "nombre") + ", " +
                                 columna_o_nulo(codigo, "sku") + " FROM productos");
    while (q.executeStep()) {
        const Valor pid = valor_columna(q.getColumn(0));
        const std::string clave = pf::texto_valor(pid);
        RegistroCatalogo reg;
        reg.producto_id = pid;
        reg.producto = pf::recortar(texto_o_vacio(valor_columna(q.getColumn(1))));
        if (reg.producto.empty()) reg.producto = "Producto " + clave;
        reg.sku = pf::recortar(texto_o_vacio(valor_columna(q.getColumn(2))));
        // Plain assignment: when two rows produce the same key, the one read later holds it.
        catalogo[clave] = reg;
        if (!reg.sku.empty()) {
            catalogo[reg.sku] = reg;
            catalogo[pf::mayusculas(reg.sku)] = reg;
        }
    }
    return catalogo;
}

// Sums the units per product for the previous and the target month. The previous month is worked
// out before the early returns, so the caller gets it even when there are no sales to read.
ActualesProducto _product_actuals(std::int64_t empresa_id, const std::optional<std::string>& target_month) {
    ActualesProducto r;
    r.previous_month = _previous_month(target_month);
    const auto ruta = COMMERCIAL_DB();
    if (!std::filesystem::is_regular_file(ruta) || !target_month || target_month->empty()) return r;
    SQLite::Database con = _ro(ruta);
    if (!_tables(con).count("ventas")) return r;
    const auto vc = _cols(con, "ventas");
    const auto producto = _pick(vc, {"producto_id_orbel", "producto_id", "product_id"});
    if (!producto || !vc.count("fecha") || !vc.count("cantidad")) return r;
    // Grouping by the id as text joins an id stored as 12 with one stored as "12" and gives the
    // text keys that the dashboard looks up.
    const std::string col = sqlite_context::citar_identificador(*producto);
    // The condition has to bring exactly one placeholder, for the company, because the month is
    // bound as the second. date() gives NULL for a date it cannot read, so such lines match no
    // month.
    SQLite::Statement q(con, "SELECT CAST(" + col +
                                 " AS TEXT) producto_id, SUM(COALESCE(cantidad,0)) unidades FROM ventas "
                                 "WHERE " +
                                 _ventas_condition(vc) + " AND substr(date(fecha),1,7)=? GROUP BY CAST(" + col +
                                 " AS TEXT)");
    const auto leer = [&](const std::string& mes, std::map<std::string, double>& destino) {
        // The statement runs once per month, and SQLite refuses new bindings on a statement that
        // has been stepped and not reset.
        q.reset();
        q.bind(1, static_cast<int64_t>(empresa_id));
        q.bind(2, mes);
        while (q.executeStep())
            destino[texto_o_vacio(valor_columna(q.getColumn(0)))] =
                positivo_o_cero(_safe_float(valor_columna(q.getColumn(1))));
    };
    if (r.previous_month && !r.previous_month->empty()) leer(*r.previous_month, r.by_product);
    leer(*target_month, r.target_by_product);
    return r;
}

// Names each frozen product through the catalogue, sets its forecast against the previous month's
// sales, ranks the rows and then derives totals, movements and families from that ranking. With no
// current emission the lists stay empty and the counts zero, but the previous month is still
// filled.
TableroProductos _product_dashboard(std::int64_t empresa_id, const Emision* current,
                                    const std::optional<std::string>& target_month) {
    TableroProductos t;
    const ActualesProducto actuales = _product_actuals(empresa_id, target_month);
    t.previous_month = actuales.previous_month;
    CatalogoProductos catalogo;
    if (std::filesystem::is_regular_file(COMMERCIAL_DB())) {
        SQLite::Database con = _ro(COMMERCIAL_DB());
        catalogo = _product_catalog(con);
    }
    if (current) {
        for (const auto& f : current->sku) {
            if (!f.unidades) continue;  // no readable point: not listed
            const std::string bruto = pf::recortar(texto_o_vacio(f.producto_id));
            // Lookup texts from the strictest to the loosest: as frozen, upper-cased, then the
            // trailing digits. "SKU:123" has its digits from position 4, so "123" is tried last
            // and can match an id.
            std::vector<std::string> candidatas{bruto, pf::mayusculas(bruto)};
            std::size_t i = bruto.size();
            while (i > 0 && bruto[i - 1] >= '0' && bruto[i - 1] <= '9') --i;
            if (i < bruto.size()) candidatas.push_back(bruto.substr(i));
            const RegistroCatalogo* reg = nullptr;
            for (const auto& c : candidatas)
                if (auto it = catalogo.find(c); it != catalogo.end()) {
                    reg = &it->second;
                    break;
                }
            // The catalogue's id, not the frozen text, is what the sales are keyed by; a product
            // frozen as "SKU:123" finds its units under "123".
            const std::string resuelto = reg ? pf::texto_valor(reg->producto_id) : bruto;
            FilaProducto fila;
            fila.producto_id = f.producto_id;
            fila.sku = reg && !reg->sku.empty() ? reg->sku : !resuelto.empty() ? "ID-" + resuelto : "";
            fila.producto = reg && !reg->producto.empty() ? reg->producto
                            : !resuelto.empty()           ? "Producto " + resuelto
                                                          : "Producto sin identificar";
            fila.pronostico_unidades = positivo_o_cero(f.unidades);
            const auto previo = actuales.by_product.find(resuelto);
            // No sales in the previous month count as 0 units, so a forecast of 40 then shows a
            // difference of +40.
            fila.ultimo_mes_unidades = previo == actuales.by_product.end() ? 0.0 : previo->second;
            fila.diferencia_unidades = fila.pronostico_unidades - fila.ultimo_mes_unidades;
            fila.importe_estimado = f.importe;
            fila.comportamiento = pf::recortar(texto_o_vacio(f.segmento));
            if (fila.comportamiento.empty()) fila.comportamiento = "Sin clasificación";
            t.filas.push_back(std::move(fila));
        }
    }
    // Must precede the loop below, which takes the first ten positions as the top ten. Equal
    // forecasts keep their frozen order.
    std::stable_sort(t.filas.begin(), t.filas.end(), [](const FilaProducto& a, const FilaProducto& b) {
        return a.pronostico_unidades > b.pronostico_unidades;
    });
    t.productos = static_cast<std::int64_t>(t.filas.size());
    std::vector<EntradaFamilia> familias;
    for (std::size_t i = 0; i < t.filas.size(); ++i) {
        const auto& f = t.filas[i];
        t.subtotal_unidades += f.pronostico_unidades;
        if (i < 10) {
            t.top10_unidades += f.pronostico_unidades;
            t.top_productos.push_back(f);
        }
        // Rows with neither sales nor forecast above zero are left out of the comparison.
        // Differences within 0.01 count as no movement: 10.005 against 10 neither rises nor falls.
        if (f.ultimo_mes_unidades > 0 || f.pronostico_unidades > 0) {
            ++t.comparables;
            if (f.diferencia_unidades > 0.01) ++t.suben;
            else if (f.diferencia_unidades < -0.01) ++t.bajan;
        }
        const std::string etiqueta = familia(f.comportamiento);
        auto it = std::find_if(familias.begin(), familias.end(),
                               [&](const EntradaFamilia& e) { return e.label == etiqueta; });
        if (it == familias.end()) familias.push_back({etiqueta, f.pronostico_unidades});
        else it->valor += f.pronostico_unidades;
    }
    // A fraction, not a percentage: 80 of 100 units gives 0.8. It stays missing when the subtotal
    // is not positive, which also avoids a division by zero.
    if (t.subtotal_unidades > 0) t.top10_participacion = t.top10_unidades / t.subtotal_unidades;
    // The remainder of the comparison: 12 comparable rows with 5 up and 4 down leave 3 stable.
    t.estables = std::max<std::int64_t>(0, t.comparables - t.suben - t.bajan);
    std::stable_sort(familias.begin(), familias.end(),
                     [](const EntradaFamilia& a, const EntradaFamilia& b) { return a.valor > b.valor; });
    // Families whose sum is not positive are dropped; the rest are moved out in descending order,
    // so familias is spent afterwards.
    for (auto& e : familias)
        if (e.valor > 0) t.segmentos.push_back(std::move(e));
    return t;
}

}  // namespace core::servicios::pronostico_decision_v1::detalle

// The margin, price and adjustment-erosion details, the entry that picks one
// by the signal text, and the console report.
#include <SQLiteCpp/Statement.h>

#include <cmath>

#include "core/motores/recuperar/recuperar_detalle.hpp"
#include "core/plataforma/errores.hpp"
#include "core/plataforma/formato.hpp"
#include "core/plataforma/imprimir.hpp"
#include "core/servicios/tablero/detalle_economico_orbel.hpp"
#include "core/almacen/lectura_registros.hpp"
#include "core/almacen/sqlite_context.hpp"

namespace core::servicios::detalle_economico_orbel {

namespace pf = core::plataforma;
namespace lr = core::servicios::lectura_registros;

namespace {

// The first of `claves` that the row has and that reads as a number.
std::optional<double> primer_numero(const Registro& fila, std::initializer_list<const char*> claves) {
    // The list order is the priority. A key that is absent or does not read as a number falls
    // through to the next one. The test is on the optional, not on its value, so a stored 0 counts
    // as found and ends the search.
    for (const char* k : claves)
        if (fila.contiene(k))
            if (const auto x = a_float(fila[k])) return x;
    return std::nullopt;
}

// A row's text when it is a non-empty value.
std::optional<std::string> texto_no_vacio(const Valor& v) {
    // Null is settled before the conversion, so whatever text stands for a null is not taken for a
    // real value.
    if (pf::es_nulo(v)) return std::nullopt;
    std::string t = pf::texto_valor(v);
    if (t.empty()) return std::nullopt;
    return t;
}

// The builders and the functions that fetch their inputs both take the id from here, so the record
// and the lookups speak of the same product.
std::int64_t producto_de(const Registro& fila) { return lr::entero_o_error(fila["producto_id_orbel"]); }

}  // namespace

// Merges the engine's row with the product's 90-day base. The base's figures come first and the
// engine's fill in where the base has none. With sale 1000, cost 1200 and 10 units: profit -200,
// margin -0.2, unit price 100, unit cost 120, unit profit -20, observed loss 200.
DetalleMargen construir_detalle_margen(const Registro& fila, const ProductoDetalle& producto, const BaseProducto& base,
                                       Fecha fecha_corte) {
    DetalleMargen d;
    d.senal = fila["senal"];
    d.subtipo = fila["subtipo_margen"];
    d.confianza = fila["confianza"];
    d.producto_id_orbel = producto_de(fila);
    d.sku = producto.sku;
    d.producto = producto.producto;
    d.fecha_ultima_venta_producto = base.fecha_ultima_venta_producto;
    d.dias_desde_ultima_venta_producto = calcular_dias(fecha_corte, base.fecha_ultima_venta_producto);

    const double venta = base.venta_neta;
    const std::optional<double> unidades = base.cantidad;
    std::optional<double> costo = base.costo_total;
    const auto margen_motor = a_float(fila["margen_pct_actual"]);
    // Without a cost in the base, it is worked back from the engine's margin, a fraction of the
    // sale: sale 1000 and margin 0.25 give 1000 * (1 - 0.25) = 750. The base's sale stands in when
    // the row has no current one.
    if (!costo && margen_motor) {
        const double venta_motor = a_float(fila["venta_neta_actual"], venta).value_or(venta);
        costo = venta_motor * (1.0 - *margen_motor);
    }
    // Both stay empty while the cost is unknown, so a missing cost is not shown as a zero profit.
    std::optional<double> utilidad, margen;
    if (costo) {
        utilidad = venta - *costo;
        margen = dividir(utilidad, venta);
    }
    // Units at or near zero would make the averages blow up, so they stay empty. The absolute
    // value lets net returns through: sale -100 over -2 units still gives a price of 50.
    if (unidades && std::fabs(*unidades) > 0.000001) {
        d.precio_neto_promedio = venta / *unidades;
        if (costo) {
            d.costo_promedio_unitario = *costo / *unidades;
            d.utilidad_por_unidad = *d.precio_neto_promedio - *d.costo_promedio_unitario;
        }
    }
    // Also the fallback for the observed loss below, so it has to be set before that.
    d.impacto_motor =
        primer_numero(fila, {"impacto_economico", "perdida_margen_negativo_actual", "impacto_deterioro_referencia"});
    d.venta_90d_producto = venta;
    d.cantidad_90d = unidades;
    d.costo_total = costo;
    d.utilidad_total = utilidad;
    // The margin worked out here wins; the engine's serves when there is no cost or the division
    // gave nothing.
    d.margen_pct = margen ? margen : margen_motor;
    d.margen_pct_anterior = a_float(fila["margen_pct_anterior"]);
    d.caida_margen_pp = a_float(fila["caida_margen_pp"]);
    d.driver_principal = fila["driver_principal"];
    // A loss is kept as a positive amount and a profit as zero: profit -200 gives 200, profit 150
    // gives 0. With no profit known, the engine's impact is taken as it comes.
    d.perdida_observada = utilidad ? std::optional<double>(std::max(-*utilidad, 0.0)) : d.impacto_motor;
    d.documentos = base.documentos;
    return d;
}

// Here the prices and the impact come from the engine's row; the base supplies just the product's
// last sale date, from which the days are counted.
DetallePrecio construir_detalle_precio(const Registro& fila, const ProductoDetalle& producto, const BaseProducto& base,
                                       Fecha fecha_corte) {
    DetallePrecio d;
    // The signal gets a default text when the row's is null or empty; the subtype and confidence
    // are passed on as they are, and the report skips them when null.
    d.senal = texto_no_vacio(fila["senal"]).value_or("BRECHA DE PRECIO A REVISAR");
    d.subtipo = fila["subtipo_precio"];
    d.confianza = fila["confianza"];
    d.producto_id_orbel = producto_de(fila);
    d.sku = producto.sku;
    d.producto = producto.producto;
    d.precio_actual = a_float(fila["precio_actual"]);
    d.precio_peer = a_float(fila["precio_peer"]);
    d.precio_historico_propio = a_float(fila["precio_historico_propio"]);
    std::optional<std::string> etiqueta;
    // Comparable clients win over the product's own history. The label is set in the same branch
    // as the reference, so the two cannot disagree; with neither price, both stay empty.
    if (d.precio_peer) {
        d.precio_referencia = d.precio_peer;
        etiqueta = "Clientes comparables";
    } else if (d.precio_historico_propio) {
        d.precio_referencia = d.precio_historico_propio;
        etiqueta = "Histórico propio";
    }
    // The row's own description of the source comes first, and the label chosen above fills in
    // when it is null or empty.
    d.fuente_referencia = texto_no_vacio(fila["fuente_referencia"]);
    if (!d.fuente_referencia) d.fuente_referencia = etiqueta;
    // The two differences have opposite signs: reference 100 and current 90 give 10 per unit, but
    // 90 / 100 - 1 = -0.10 as a fraction. Code that shows them together must turn one round, as
    // mostrar_precio does.
    if (d.precio_referencia && d.precio_actual) {
        d.diferencia_por_unidad = *d.precio_referencia - *d.precio_actual;
        if (const auto r = dividir(d.precio_actual, d.precio_referencia)) d.diferencia_pct = *r - 1.0;
    }
    d.venta_neta_actual = a_float(fila["venta_neta_actual"]);
    // The order differs from the margin's list: here the impact against the reference comes first
    // and the general impact last.
    d.impacto_referencia =
        primer_numero(fila, {"impacto_economico_referencia", "brecha_economica_actual", "impacto_economico"});
    d.clientes_peer = fila["clientes_peer"];
    d.fecha_ultima_venta_producto = base.fecha_ultima_venta_producto;
    d.dias_desde_ultima_venta_producto = calcular_dias(fecha_corte, base.fecha_ultima_venta_producto);
    return d;
}

// The row is chosen first, because the caller may give no product: the id for the product and base
// lookups is then read from the row. No row means no detail, which the caller passes on as an
// empty result.
std::optional<DetalleMargen> detalle_margen(SQLite::Database& conexion, std::int64_t empresa_id,
                                            std::int64_t cliente_id_orbel, Fecha fecha_corte,
                                            std::optional<std::int64_t> producto_id_orbel) {
    const auto fila = elegir_margen_cliente(conexion, empresa_id, cliente_id_orbel, fecha_corte, producto_id_orbel);
    if (!fila) return std::nullopt;
    const std::int64_t producto = producto_de(*fila);
    return construir_detalle_margen(
        *fila, obtener_producto(conexion, producto),
        obtener_base_producto_90d(conexion, empresa_id, cliente_id_orbel, producto, fecha_corte), fecha_corte);
}

// Follows the same path as detalle_margen, with the price row deciding the product.
std::optional<DetallePrecio> detalle_precio(SQLite::Database& conexion, std::int64_t empresa_id,
                                            std::int64_t cliente_id_orbel, Fecha fecha_corte,
                                            std::optional<std::int64_t> producto_id_orbel) {
    const auto fila = elegir_precio_cliente(conexion, empresa_id, cliente_id_orbel, fecha_corte, producto_id_orbel);
    if (!fila) return std::nullopt;
    const std::int64_t producto = producto_de(*fila);
    return construir_detalle_precio(
        *fila, obtener_producto(conexion, producto),
        obtener_base_producto_90d(conexion, empresa_id, cliente_id_orbel, producto, fecha_corte), fecha_corte);
}

// Unlike the margin and price details, this one covers the client as a whole and returns a record
// even with no movements, so the report shows zeros instead of saying nothing was found.
DetalleErosion detalle_erosion(SQLite::Database& conexion, std::int64_t empresa_id, std::int64_t cliente_id_orbel,
                               Fecha fecha_corte) {
    const auto columnas = obtener_columnas_ventas(conexion);
    const auto neta = buscar_columna(columnas, {"venta_neta"});
    // The net sale column is the one the sums cannot do without. Without a document column the
    // document count stays empty, and without a type column the breakdown is skipped.
    if (!neta) throw pf::ErrorEjecucion("La tabla ventas no contiene venta_neta.");
    const auto tipo = buscar_columna(columnas, {"tipo_documento", "tipo_movimiento", "movimiento", "mov", "tipo"});
    const auto documento = buscar_columna(columnas, {"documento", "documento_origen", "folio"});
    const std::string n = q(*neta);
    // The filter stops at the treatment, which each query adds as a literal before the date
    // window. The placeholders thus keep one order (company, client, first day, last day), and one
    // parameter list serves all the queries.
    const std::string filtro =
        " FROM ventas WHERE empresa_id = ? AND cliente_id_orbel = ? AND tratamiento_movimiento = ";
    const std::string ventana = " AND date(fecha) BETWEEN ? AND ?";
    // BETWEEN includes both ends, so going back 89 days and counting the cut-off day makes 90
    // days.
    const std::vector<Valor> parametros = {Valor{empresa_id}, Valor{cliente_id_orbel},
                                           Valor{pf::texto_iso(fecha_corte - 89)}, Valor{pf::texto_iso(fecha_corte)}};
    auto preparar = [&](const std::string& sql) {
        auto st = std::make_unique<SQLite::Statement>(conexion, sql);
        // SQLite numbers its placeholders from 1, hence the shift. The list must stay in the order
        // in which the filter and the window write their question marks.
        for (std::size_t i = 0; i < parametros.size(); ++i) lr::enlazar(*st, static_cast<int>(i + 1), parametros[i]);
        return st;
    };
    DetalleErosion d;
    {
        // Just positive sale lines add up; negative ones count as 0. An aggregate without GROUP BY
        // yields one row even when nothing matches, so the step's answer needs no check, and
        // COALESCE turns the empty sum into 0.
        auto st = preparar("SELECT COALESCE(SUM(CASE WHEN " + n + " > 0 THEN " + n + " ELSE 0 END), 0)" + filtro +
                           "'VENTA'" + ventana);
        st->executeStep();
        d.venta_comercial_90d = a_float(lr::valor_columna(st->getColumn(0)), 0.0).value_or(0.0);
    }
    // Adds the size of the negative lines and ignores positive ones: -30, +10 and -20 give 50. The
    // total and the breakdown share this expression, so they measure impact alike.
    const std::string impacto = "COALESCE(SUM(CASE WHEN " + n + " < 0 THEN ABS(" + n + ") ELSE 0 END), 0)";
    {
        // NULL takes the place of the document count when that column is missing, so the impact
        // stays at position 3. COUNT(*) includes positive adjustments too, so there can be lines
        // with an impact of zero.
        auto st = preparar("SELECT COUNT(*), MAX(date(fecha)), " +
                           (documento ? "COUNT(DISTINCT " + q(*documento) + ")" : std::string("NULL")) + ", " +
                           impacto + filtro + "'AJUSTE'" + ventana);
        st->executeStep();
        d.lineas_ajuste = st->getColumn(0).getInt64();
        // MAX over no rows is NULL; the date then stays empty and, through it, the days since the
        // last adjustment have nothing to count from.
        if (!st->getColumn(1).isNull()) d.fecha_ultimo_ajuste = pf::fecha_desde_iso(st->getColumn(1).getString());
        if (!st->getColumn(2).isNull()) d.documentos_ajuste = st->getColumn(2).getInt64();
        d.impacto_ajustes_90d = a_float(lr::valor_columna(st->getColumn(3)), 0.0).value_or(0.0);
    }
    // Impact 50 over sales of 1000 gives 0.05.
    d.ratio_erosion = dividir(d.impacto_ajustes_90d, d.venta_comercial_90d);
    d.dias_desde_ultimo_ajuste = calcular_dias(fecha_corte, d.fecha_ultimo_ajuste);
    if (tipo) {
        // Rows with a null type form their own group, shown as SIN TIPO. The descending order
        // matters: the dominant type is read below from the first row.
        const std::string sql = "SELECT COALESCE(CAST(" + q(*tipo) +
                                " AS TEXT), 'SIN TIPO') AS tipo, COUNT(*) AS lineas, " + impacto + " AS impacto" +
                                filtro + "'AJUSTE'" + ventana + " GROUP BY " + q(*tipo) + " ORDER BY impacto DESC";
        Tabla t = pf::leer_consulta(conexion, sql, parametros,
                                    {{"tipo", pf::TipoColumna::texto}, {"impacto", pf::TipoColumna::real}});
        // Types whose lines hold no negative amount are dropped. The filter can leave no rows, so
        // the count is checked before row 0 is read.
        d.desglose_tipos = t.filtrar(t.reales("impacto").mayor(0.0));
        if (d.desglose_tipos.filas() > 0) d.tipo_documental_dominante = d.desglose_tipos.textos("tipo")[0];
    }
    return d;
}

// Picks the detail by the first keyword found in the normalised signal, so a text with both MARGEN
// and PRECIO gets the margin. The keywords are capitals without accents and rely on that
// normalisation; DEVOL and BONIF are stems that match longer words. An unknown signal, or no row
// for a margin or price, leaves the detail empty.
ResultadoDetalle obtener_detalle_economico(std::int64_t cliente_id_orbel, const Valor& senal, std::int64_t empresa_id,
                                           std::optional<Fecha> fecha_corte,
                                           std::optional<std::int64_t> producto_id_orbel) {
    return core::sqlite_context::conexion_cerrada(conectar(), [&](SQLite::Database& con) {
        ResultadoDetalle r;
        // Resolved once, before any branch, so that the detail and the printed report share one
        // cut-off date, which is set even when no detail is found.
        r.fecha_corte = obtener_fecha_corte(con, empresa_id, fecha_corte);
        const std::string texto = normalizar_texto(senal);
        auto contiene = [&](const char* s) { return texto.find(s) != std::string::npos; };
        if (contiene("MARGEN")) {
            if (auto d = detalle_margen(con, empresa_id, cliente_id_orbel, r.fecha_corte, producto_id_orbel))
                r.detalle = std::move(*d);
        } else if (contiene("PRECIO")) {
            if (auto d = detalle_precio(con, empresa_id, cliente_id_orbel, r.fecha_corte, producto_id_orbel))
                r.detalle = std::move(*d);
        } else if (contiene("EROSION") || contiene("AJUSTE") || contiene("DEVOL") || contiene("BONIF")) {
            r.detalle = detalle_erosion(con, empresa_id, cliente_id_orbel, r.fecha_corte);
        }
        return r;
    });
}

// ---- Console report

namespace {

const std::string REGLA(100, '-');

// A value the record could not work out reads "—".
std::string plano(const Valor& v) { return pf::es_nulo(v) ? "—" : pf::texto_valor(v); }
template <class T>
std::string plano(const std::optional<T>& v) {
    // The branches must be if constexpr: std::to_string has no overload for a string, so the last
    // one would not compile for text if it were not discarded.
    if (!v) return "—";
    if constexpr (std::is_same_v<T, double>) return pf::texto_real(*v);
    else if constexpr (std::is_same_v<T, std::string>) return *v;
    else return std::to_string(*v);
}
std::string marca_tiempo(const std::optional<Fecha>& f) { return f ? pf::texto_iso(*f) : "—"; }

void linea(const char* etiqueta, const std::string& valor) { pf::imprimir(std::string(etiqueta) + " " + valor); }

// A price row of a pair that raised no signal carries no subtype or
// confidence: the report leaves those lines out instead of printing a blank.
void linea_si_hay(const char* etiqueta, const Valor& valor) {
    if (!pf::es_nulo(valor)) linea(etiqueta, plano(valor));
}

void cabecera(const char* titulo) {
    pf::imprimir();
    pf::imprimir(titulo);
    pf::imprimir(REGLA);
}

}  // namespace

// Lays out the record without computing anything. Some fields it carries, such as the total cost,
// the previous margin and the engine's impact, are not printed.
void mostrar_margen(const DetalleMargen& d) {
    cabecera("DETALLE DE RENTABILIDAD");
    linea("Producto:", plano(d.producto));
    linea("SKU:", plano(d.sku));
    linea("Señal:", plano(d.senal));
    linea("Subtipo:", plano(d.subtipo));
    linea("Confianza:", plano(d.confianza));
    pf::imprimir();
    linea("Venta 90d producto:", formato_moneda(d.venta_90d_producto));
    linea("Unidades 90d:", plano(d.cantidad_90d));
    linea("Precio neto promedio/unidad:", formato_moneda(d.precio_neto_promedio));
    linea("Costo promedio/unidad:", formato_moneda(d.costo_promedio_unitario));
    linea("Utilidad por unidad:", formato_moneda(d.utilidad_por_unidad));
    linea("Margen actual:", formato_pct(d.margen_pct));
    linea("Utilidad total:", formato_moneda(d.utilidad_total));
    linea("Pérdida observada:", formato_moneda(d.perdida_observada));
    linea("Driver principal:", plano(d.driver_principal));
    pf::imprimir();
    linea("Última venta del producto:", marca_tiempo(d.fecha_ultima_venta_producto));
    linea("Días desde última venta del producto:", plano(d.dias_desde_ultima_venta_producto));
}

void mostrar_precio(const DetallePrecio& d) {
    cabecera("DETALLE DE PRECIO");
    linea("Producto:", plano(d.producto));
    linea("SKU:", plano(d.sku));
    linea_si_hay("Subtipo:", d.subtipo);
    linea_si_hay("Confianza:", d.confianza);
    pf::imprimir();
    linea("Precio actual:", formato_moneda(d.precio_actual));
    linea("Precio de referencia:", formato_moneda(d.precio_referencia));
    linea("Referencia:", plano(d.fuente_referencia));
    linea("Precio histórico propio:", formato_moneda(d.precio_historico_propio));
    // Both differences read as the current price against the reference, so
    // that they carry one sign: the record keeps the unit's the other way.
    const auto por_unidad =
        d.diferencia_por_unidad ? std::optional<double>(0.0 - *d.diferencia_por_unidad) : std::nullopt;
    // With reference 100 and current 90 this prints -10 beside -10 %. Subtracting from 0.0 rather
    // than negating keeps an equal price at plain zero, where a unary minus would give -0.0.
    linea("Diferencia por unidad (actual − referencia):", formato_moneda(por_unidad));
    linea("Diferencia porcentual (actual / referencia − 1):", formato_pct(d.diferencia_pct));
    linea("Impacto de referencia:", formato_moneda(d.impacto_referencia));
    pf::imprimir();
    linea("Última venta del producto:", marca_tiempo(d.fecha_ultima_venta_producto));
    linea("Días desde última venta del producto:", plano(d.dias_desde_ultima_venta_producto));
}

// Prints the totals first and then, if there is one, the breakdown by type.
void mostrar_erosion(const DetalleErosion& d) {
    cabecera("DETALLE DE AJUSTES");
    linea("Venta comercial 90d:", formato_moneda(d.venta_comercial_90d));
    linea("Impacto total de ajustes:", formato_moneda(d.impacto_ajustes_90d));
    linea("Ajustes / venta:", formato_pct(d.ratio_erosion));
    linea("Líneas de ajuste:", std::to_string(d.lineas_ajuste));
    linea("Documentos de ajuste:", plano(d.documentos_ajuste));
    linea("Tipo dominante:", plano(d.tipo_documental_dominante));
    pf::imprimir();
    linea("Último ajuste:", marca_tiempo(d.fecha_ultimo_ajuste));
    linea("Días desde último ajuste:", plano(d.dias_desde_ultimo_ajuste));
    // The breakdown has no rows when the sales table lacks a type column or no type has a negative
    // amount; the totals above are then the whole report.
    if (d.desglose_tipos.filas() == 0 || !d.desglose_tipos.tiene_columna("impacto")) return;
    // A printed copy: impacts as money; the record keeps its numbers.
    Tabla t = d.desglose_tipos.seleccionar({"tipo", "lineas"});
    // Read from the record and not from the copy, which leaves this column out. Both keep the same
    // row order, so index i is the same type in each.
    const auto impacto = d.desglose_tipos.reales("impacto");
    std::vector<std::string> textos(t.filas());
    for (std::size_t i = 0; i < t.filas(); ++i) textos[i] = pf::dinero(impacto[i]);
    t.agregar_columna("impacto", pf::Columna(std::move(textos)));
    pf::imprimir();
    pf::imprimir("DESGLOSE DE AJUSTES");
    pf::imprimir(REGLA);
    core::motores::recuperar::detalle::imprimir_tabla(t, t.nombres(), t.filas());
}

// Resolves the client on one connection, then gets the detail, which opens its own. Both reads
// come before any printing, so an error in either leaves no half-written report.
void mostrar(const std::string& cliente, const std::string& senal, std::int64_t empresa_id,
             std::optional<std::int64_t> producto_id_orbel) {
    const ClienteResuelto c = core::sqlite_context::conexion_cerrada(
        conectar(), [&](SQLite::Database& con) { return resolver_cliente(con, empresa_id, cliente); });
    // No cut-off date is given here, so obtener_fecha_corte settles it and the heading prints the
    // one it chose.
    const ResultadoDetalle r =
        obtener_detalle_economico(c.cliente_id_orbel, Valor{senal}, empresa_id, std::nullopt, producto_id_orbel);
    const std::string regla(100, '=');
    pf::imprimir();
    pf::imprimir(regla);
    pf::imprimir(" ORBEL COMERCIAL - DETALLE ECONÓMICO");
    pf::imprimir(regla);
    pf::imprimir(std::string("Versión: ") + VERSION_MODULO);
    pf::imprimir("Fecha corte: " + pf::texto_iso(r.fecha_corte));
    pf::imprimir("Cliente: " + c.cliente);
    pf::imprimir("Cliente ID: " + std::to_string(c.cliente_id_orbel));
    pf::imprimir("Señal solicitada: " + senal);
    // Tested after the heading, so a signal without detail still shows the client and cut-off date
    // it was asked for.
    if (!r.detalle) {
        pf::imprimir();
        pf::imprimir("No se encontró detalle económico para esta señal.");
        return;
    }
    std::visit(
        [](const auto& d) {
            using T = std::decay_t<decltype(d)>;
            // T has had its const and reference removed; otherwise these comparisons would not
            // match. The last branch takes whatever is left, so a new kind of detail needs its own
            // branch before it.
            if constexpr (std::is_same_v<T, DetalleMargen>) mostrar_margen(d);
            else if constexpr (std::is_same_v<T, DetallePrecio>) mostrar_precio(d);
            else mostrar_erosion(d);
        },
        *r.detalle);
    pf::imprimir();
}

}  // namespace core::servicios::detalle_economico_orbel

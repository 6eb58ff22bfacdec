// VIZAZIZO erosion diagnostic: window, client summary, product detail,
// document types, class summary, statistics, the step and its report.
#include "core/motores/proteger/proteger_erosion.hpp"

#include <array>
#include <map>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "core/motores/proteger/proteger_detalle.hpp"
#include "core/motores/proteger/proteger_precio_actual.hpp"
#include "core/motores/recuperar/recuperar_detalle.hpp"
#include "core/plataforma/errores.hpp"
#include "core/plataforma/formato.hpp"
#include "core/plataforma/texto.hpp"

namespace core::motores::proteger {

using core::plataforma::ErrorValor;
using core::plataforma::Mascara;
using detalle::Id;

namespace {

// Every signal class that clasificar can return, in the order the class summary lists them. That
// summary loops over this array, so a class returned by clasificar but absent here would never get
// a row.
constexpr std::array<const char*, 4> CLASES_SENAL{EROSION_CRITICA, EROSION_ALTA, EROSION_A_REVISAR,
                                                  AJUSTE_SIN_VENTA_ACTUAL};

// Tests the thresholds from the highest down and returns at the first one reached, so it relies on
// critica >= alta >= revision. With thresholds 0.05, 0.10 and 0.20, an impact of 100 on a sale of
// 1000 gives 0.10: below 0.20, not below 0.10, hence EROSION_ALTA.
std::string clasificar(double venta, double impacto, double revision, double alta, double critica) {
    // Has to come before the next guard, which would return SIN_SENAL for the same client. Without
    // a sale there is no ratio, but the adjustment is still a signal.
    if (impacto > 0 && venta <= 0) return AJUSTE_SIN_VENTA_ACTUAL;
    // Keeps the division below away from a zero sale. What stops here has no positive impact
    // either, so there is nothing to signal.
    if (!(venta > 0)) return SIN_SENAL;
    const double ratio = impacto / venta;
    // bajo_umbral works with a tolerance, so a ratio that rounding leaves a hair under the
    // threshold still reaches it. A plain >= would drop such a client one class.
    if (!detalle::bajo_umbral(ratio, critica)) return EROSION_CRITICA;
    if (!detalle::bajo_umbral(ratio, alta)) return EROSION_ALTA;
    if (!detalle::bajo_umbral(ratio, revision)) return EROSION_A_REVISAR;
    return SIN_SENAL;
}

}  // namespace

namespace detalle {

// Joins the step name and the four configuration values this diagnostic depends on. Two
// configurations that differ only in other fields share one key, so a new field that changes the
// result must be added here or a stored result would be returned for the wrong parameters.
std::string clave_erosion(const char* paso, const ConfigProteger& c) {
    using core::plataforma::texto_real;
    // The separator keeps neighbouring values apart: without it, 1 followed by 23 and 12 followed
    // by 3 would give the same text.
    return std::string(paso) + "|" + std::to_string(c.dias_margen_actual) + "|" + texto_real(c.erosion_revision) + "|" +
           texto_real(c.erosion_alta) + "|" + texto_real(c.erosion_critica);
}

std::string dinero_informe(double v) { return core::plataforma::dinero(v); }

}  // namespace detalle

// Cuts the base to the window and adds the six derived columns that the summaries below read
// instead of the raw amounts, so it must run before them. It also rejects a base without client or
// product column, which is why the later functions dereference both names without checking.
VentanaErosion preparar_ventana_erosion(const BasePreparada& base, const ConfigProteger& config,
                                        std::optional<std::int64_t> dias_erosion_actual) {
    const ColumnasInternas& c = base.columnas;
    if (!c.cliente) throw ErrorValor("VIZAZIZO EROSIÓN necesita cliente_id_orbel.");
    if (!c.producto) throw ErrorValor("VIZAZIZO EROSIÓN necesita producto_id_orbel.");
    VentanaErosion v;
    v.fecha_corte = base.fecha_corte;
    // The explicit argument wins over the configuration. It is not part of clave_erosion, so a
    // memoised caller that passed it would need a wider key.
    v.dias = dias_erosion_actual.value_or(config.dias_margen_actual);
    // Both ends belong to the window, hence the minus one: 30 days with a cut on the 30th start on
    // the 1st.
    v.fecha_inicio = v.fecha_corte - static_cast<std::int32_t>(v.dias - 1);
    const Tabla& mov = base.movimientos;
    const auto fecha = mov.fechas(c.fecha);
    Mascara dentro(mov.filas());
    // A movement without a date stays out, and so does one dated after the cut.
    for (std::size_t i = 0; i < mov.filas(); ++i)
        dentro.fijar(i, fecha.valido(i) && v.fecha_inicio <= fecha[i] && fecha[i] <= v.fecha_corte);
    v.datos = mov.filtrar(dentro);
    const std::size_t n = v.datos.filas();
    // An empty window is an error here and not a diagnostic full of zeros, so the steps that
    // follow have at least one row.
    if (n == 0) throw ErrorValor("No existen movimientos económicos en la ventana de erosión.");

    const auto es_venta = v.datos.booleanos("es_venta");
    const auto es_ajuste = v.datos.booleanos("es_ajuste");
    const auto neta = v.datos.reales("_venta_neta");
    const auto cantidad = v.datos.reales("_cantidad");
    // The sign of the net amount keeps a sale in the denominator and a negative adjustment from
    // being the same row. A row with a missing or zero amount gets none of the three flags, and
    // neither does a sale with a negative amount.
    std::vector<bool> es_den(n), es_neg(n), es_pos(n);
    // Rows that do not qualify keep 0, so these columns have no missing values and can be summed
    // without a filter.
    std::vector<double> den(n, 0.0), neg(n, 0.0), cant(n, 0.0);
    for (std::size_t i = 0; i < n; ++i) {
        const bool hay = neta.valido(i);
        // A missing flag counts as false: the row stays in the window but enters no amount.
        const bool venta = es_venta.valido(i) && es_venta[i];
        const bool ajuste = es_ajuste.valido(i) && es_ajuste[i];
        es_den[i] = venta && hay && neta[i] > 0;
        es_neg[i] = ajuste && hay && neta[i] < 0;
        es_pos[i] = ajuste && hay && neta[i] > 0;
        if (es_den[i]) den[i] = neta[i];
        if (es_neg[i]) {
            // The impact is stored as a positive figure: a net amount of -120 becomes 120, so
            // ratios and descending sorts work on magnitudes.
            neg[i] = -neta[i];
            // A missing quantity counts as 0 units, while the line and its amount still count.
            cant[i] = cantidad.valido(i) ? std::fabs(cantidad[i]) : 0.0;
        }
    }
    v.datos.agregar_columna("_es_venta_denominador", Columna(es_den));
    v.datos.agregar_columna("_venta_denominador", Columna(std::move(den)));
    v.datos.agregar_columna("_es_ajuste_negativo", Columna(es_neg));
    v.datos.agregar_columna("_ajuste_negativo_abs", Columna(std::move(neg)));
    v.datos.agregar_columna("_es_ajuste_positivo", Columna(es_pos));
    v.datos.agregar_columna("_cantidad_ajustada_abs", Columna(std::move(cant)));
    return v;
}

// Accumulates in a single pass, then derives ratio, class and signal for each client. A client
// with movements but neither sales nor negative adjustments still gets a row, with zeros, no ratio
// and SIN_SENAL. Sales of 600 and 400 with adjustments of -50 and -30 give a sale of 1000, an
// impact of 80 and a ratio of 0.08.
Tabla construir_resumen_cliente(const Tabla& datos, const ColumnasInternas& columnas, const ConfigProteger& config) {
    const std::string& cli = *columnas.cliente;
    const auto cliente = datos.enteros(cli);
    const auto producto = datos.enteros(*columnas.producto);
    const auto fecha = datos.fechas(columnas.fecha);
    // The document column is optional. Without it the summary keeps documentos_ajuste, with every
    // value missing, so the set of columns does not change.
    const bool hay_documento = columnas.documento && datos.tiene_columna(*columnas.documento);
    const auto es_den = datos.booleanos("_es_venta_denominador");
    const auto es_neg = datos.booleanos("_es_ajuste_negativo");
    const auto den = datos.reales("_venta_denominador");
    const auto neg = datos.reales("_ajuste_negativo_abs");
    std::vector<std::string> documento_texto;
    std::vector<bool> documento_valido;
    if (hay_documento) {
        // The document is turned into text whatever the column's type, so one kind of set can
        // count the distinct ones.
        const Columna& d = datos.columna(*columnas.documento);
        documento_texto.resize(datos.filas());
        documento_valido.resize(datos.filas());
        for (std::size_t i = 0; i < datos.filas(); ++i) {
            documento_valido[i] = d.valido(i);
            if (d.valido(i)) documento_texto[i] = core::plataforma::texto_valor(d.valor(i));
        }
    }

    // Running totals of one client. The sets hold distinct days, products and documents, whose
    // sizes become the counts; the compensated sums limit the rounding error of adding many
    // amounts.
    struct Acumulado {
        core::plataforma::SumaCompensada venta, impacto;
        std::int64_t lineas_venta = 0, lineas_ajuste = 0;
        std::unordered_set<std::int32_t> dias_venta, dias_ajuste;
        std::unordered_set<std::int64_t> productos;
        std::unordered_set<std::string> documentos;
    };
    // Maps a client to its position in ids and acc, which must grow together. Clients come out in
    // order of first appearance, since the map is never iterated.
    std::unordered_map<std::int64_t, std::size_t> indice;
    std::vector<std::int64_t> ids;
    std::vector<Acumulado> acc;
    for (std::size_t i = 0; i < datos.filas(); ++i) {
        // Movements without a client have no row to go to. They still count in the window totals
        // of calcular_estadisticas_erosion, so those can exceed the sum of this table.
        if (!cliente.valido(i)) continue;
        // ids.size() is the position a new client will take; emplace ignores it when the client is
        // already there.
        auto [it, nuevo] = indice.emplace(cliente[i], ids.size());
        if (nuevo) {
            ids.push_back(cliente[i]);
            acc.emplace_back();
        }
        // The reference is taken after the possible emplace_back, which may move the elements of
        // acc.
        Acumulado& a = acc[it->second];
        if (es_den[i]) {
            a.venta.sumar(den[i]);
            ++a.lineas_venta;
            if (fecha.valido(i)) a.dias_venta.insert(fecha[i].dias);
        }
        // Products and documents are counted on negative adjustments only, and a missing one adds
        // nothing to its count while the line and its amount still do.
        if (es_neg[i]) {
            a.impacto.sumar(neg[i]);
            ++a.lineas_ajuste;
            if (fecha.valido(i)) a.dias_ajuste.insert(fecha[i].dias);
            if (producto.valido(i)) a.productos.insert(producto[i]);
            if (hay_documento && documento_valido[i]) a.documentos.insert(documento_texto[i]);
        }
    }
    const std::size_t n = ids.size();
    std::vector<double> venta(n), impacto(n), ratio(n, detalle::NA);
    std::vector<std::int64_t> lineas_venta(n), dias_venta(n), lineas_aj(n), dias_aj(n), productos(n);
    std::vector<std::optional<std::int64_t>> documentos(n);
    std::vector<bool> sin_venta(n), senal(n);
    std::vector<std::string> clase(n);
    for (std::size_t k = 0; k < n; ++k) {
        const Acumulado& a = acc[k];
        venta[k] = a.venta.total();
        impacto[k] = a.impacto.total();
        lineas_venta[k] = a.lineas_venta;
        dias_venta[k] = static_cast<std::int64_t>(a.dias_venta.size());
        lineas_aj[k] = a.lineas_ajuste;
        dias_aj[k] = static_cast<std::int64_t>(a.dias_ajuste.size());
        productos[k] = static_cast<std::int64_t>(a.productos.size());
        // Missing means there is no document column or the client has no negative adjustment. A 0
        // means it has adjustments, but none of them carries a document.
        if (hay_documento && a.lineas_ajuste > 0) documentos[k] = static_cast<std::int64_t>(a.documentos.size());
        // Without a positive sale the ratio keeps its NaN, which the real column treats as
        // missing, and so stays out of medians and quartiles.
        if (venta[k] > 0) ratio[k] = impacto[k] / venta[k];
        // The same condition as the first test of clasificar, so this flag and the class
        // AJUSTE_SIN_VENTA_ACTUAL go together. Change both or neither.
        sin_venta[k] = impacto[k] > 0 && venta[k] <= 0;
        clase[k] =
            clasificar(venta[k], impacto[k], config.erosion_revision, config.erosion_alta, config.erosion_critica);
        senal[k] = clase[k] != SIN_SENAL;
    }
    Tabla t;
    t.agregar_columna(cli, Columna(std::move(ids)));
    t.agregar_columna("venta_comercial", Columna(std::move(venta)));
    t.agregar_columna("lineas_venta", Columna(std::move(lineas_venta)));
    t.agregar_columna("dias_venta", Columna(std::move(dias_venta)));
    t.agregar_columna("impacto_ajustes_negativos", Columna(std::move(impacto)));
    t.agregar_columna("lineas_ajuste_negativo", Columna(std::move(lineas_aj)));
    t.agregar_columna("dias_ajuste_negativo", Columna(std::move(dias_aj)));
    t.agregar_columna("productos_ajustados", Columna(std::move(productos)));
    t.agregar_columna("documentos_ajuste", Columna(documentos));
    t.agregar_columna("ratio_erosion", detalle::reales(std::move(ratio)));
    t.agregar_columna("ajuste_sin_venta_actual", Columna(sin_venta));
    t.agregar_columna("clasificacion_erosion", Columna(std::move(clase)));
    t.agregar_columna("senal_erosion", Columna(senal));
    return t;
}

// Explains each client's impact by product. Negative adjustments decide which pairs exist, sales
// are then attached to those pairs, and the client's totals are copied from the summary. A product
// that was sold but never adjusted does not appear.
Tabla construir_detalle_producto(const Tabla& datos, const ColumnasInternas& columnas, const Tabla& resumen_cliente) {
    const auto es_neg = datos.booleanos("_es_ajuste_negativo");
    // The result then has no columns at all, so callers must check filas() before reading one by
    // name.
    if (es_neg.igual(true).contar() == 0) return Tabla();
    const std::string& cli = *columnas.cliente;
    const std::string& prod = *columnas.producto;
    const auto cliente = datos.enteros(cli);
    const auto producto = datos.enteros(prod);
    const auto fecha = datos.fechas(columnas.fecha);
    const auto es_den = datos.booleanos("_es_venta_denominador");
    const auto den = datos.reales("_venta_denominador");
    const auto neg = datos.reales("_ajuste_negativo_abs");
    const auto cant = datos.reales("_cantidad_ajustada_abs");
    // con_venta tells a pair with sale lines from one without, which a venta total of 0 alone does
    // not explain to the reader of dias_venta.
    struct Par {
        core::plataforma::SumaCompensada impacto, cantidad, venta;
        std::int64_t lineas = 0;
        std::unordered_set<std::int32_t> dias_ajuste, dias_venta;
        bool con_venta = false;
    };
    std::map<std::pair<Id, Id>, Par> pares;  // client then product ascending, missing last
    for (std::size_t i = 0; i < datos.filas(); ++i) {
        if (!es_neg[i]) continue;
        // A missing client or product is part of the key, so adjustments without a product gather
        // in a row of their own and their amount is not lost.
        Par& p = pares[{Id::de(cliente, i), Id::de(producto, i)}];
        p.impacto.sumar(neg[i]);
        p.cantidad.sumar(cant[i]);
        ++p.lineas;
        if (fecha.valido(i)) p.dias_ajuste.insert(fecha[i].dias);
    }
    // Looks at the whole window, not at one pair; it decides below between 0 and missing sale
    // days.
    const bool hay_ventas = es_den.igual(true).contar() > 0;
    // Needs a second pass: a sale may come before the first adjustment of its pair, and in a
    // single pass it would find no pair and be lost.
    for (std::size_t i = 0; hay_ventas && i < datos.filas(); ++i) {
        if (!es_den[i]) continue;
        // find, not operator[], so that a sale never creates a pair.
        auto it = pares.find({Id::de(cliente, i), Id::de(producto, i)});
        if (it == pares.end()) continue;
        it->second.venta.sumar(den[i]);
        it->second.con_venta = true;
        if (fecha.valido(i)) it->second.dias_venta.insert(fecha[i].dias);
    }
    // The client's totals from the summary.
    std::unordered_map<std::int64_t, std::size_t> fila_cliente;
    // Client totals are looked up by id and not by position, because the summary is in order of
    // appearance and the pairs are in key order.
    const auto rc = resumen_cliente.enteros(cli);
    for (std::size_t k = 0; k < resumen_cliente.filas(); ++k)
        if (rc.valido(k)) fila_cliente.emplace(rc[k], k);
    const auto rc_impacto = resumen_cliente.reales("impacto_ajustes_negativos");
    const auto rc_clase = resumen_cliente.textos("clasificacion_erosion");
    const auto rc_ratio = resumen_cliente.reales("ratio_erosion");

    const std::size_t n = pares.size();
    std::vector<std::optional<std::int64_t>> c(n), p(n), dias_venta(n);
    std::vector<std::int64_t> lineas(n), dias(n);
    std::vector<double> impacto(n), cantidad(n), venta(n), ratio(n, detalle::NA), total(n, detalle::NA),
        ratio_cliente(n, detalle::NA), participacion(n, detalle::NA);
    std::vector<std::optional<std::string>> clase(n);
    std::size_t k = 0;
    for (const auto& [clave, par] : pares) {
        c[k] = clave.first.opcional();
        p[k] = clave.second.opcional();
        impacto[k] = par.impacto.total();
        cantidad[k] = par.cantidad.total();
        lineas[k] = par.lineas;
        dias[k] = static_cast<std::int64_t>(par.dias_ajuste.size());
        venta[k] = par.venta.total();
        // The days are 0 when the window has no sale at all, and missing when it has sales but
        // none for this pair. venta_actual_producto is 0 in both cases.
        if (!hay_ventas) dias_venta[k] = 0;
        else if (par.con_venta) dias_venta[k] = static_cast<std::int64_t>(par.dias_venta.size());
        if (venta[k] > 0) ratio[k] = impacto[k] / venta[k];
        // A pair without a client has no summary row, so its total, class, client ratio and share
        // stay missing.
        if (c[k]) {
            if (auto it = fila_cliente.find(*c[k]); it != fila_cliente.end()) {
                const std::size_t f = it->second;
                if (rc_impacto.valido(f)) total[k] = rc_impacto[f];
                if (rc_clase.valido(f)) clase[k] = rc_clase[f];
                if (rc_ratio.valido(f)) ratio_cliente[k] = rc_ratio[f];
                // The share of the client's impact that this product explains: 60 out of 80 is
                // 0.75. A NaN total fails the comparison and leaves the share missing.
                if (total[k] > 0) participacion[k] = impacto[k] / total[k];
            }
        }
        ++k;
    }
    Tabla t;
    t.agregar_columna(cli, Columna(c));
    t.agregar_columna(prod, Columna(p));
    t.agregar_columna("impacto_ajuste_producto", Columna(std::move(impacto)));
    t.agregar_columna("cantidad_ajustada_abs", Columna(std::move(cantidad)));
    t.agregar_columna("lineas_ajuste_producto", Columna(std::move(lineas)));
    t.agregar_columna("dias_ajuste_producto", Columna(std::move(dias)));
    t.agregar_columna("venta_actual_producto", Columna(std::move(venta)));
    t.agregar_columna("dias_venta_producto", Columna(dias_venta));
    t.agregar_columna("ratio_erosion_producto", detalle::reales(std::move(ratio)));
    t.agregar_columna("impacto_ajustes_negativos", detalle::reales(std::move(total)));
    t.agregar_columna("clasificacion_erosion", Columna(clase));
    t.agregar_columna("ratio_erosion", detalle::reales(std::move(ratio_cliente)));
    t.agregar_columna("participacion_impacto_cliente", detalle::reales(std::move(participacion)));
    // Replaces the key order of the map. On equal impact the larger share goes first: 60 out of a
    // client's 80 (0.75) comes before 60 out of another's 200 (0.30).
    t.ordenar(
        {core::plataforma::desc("impacto_ajuste_producto"), core::plataforma::desc("participacion_impacto_cliente")});
    return t;
}

// Returns one text per row of datos, in the same order, so the caller can index it by row. It
// separates a table without the column (NO DISPONIBLE) from a row whose value is missing or blank
// (VACÍO).
std::vector<std::string> literales_tipo_documento(const Tabla& datos) {
    static const std::vector<std::string> candidatos{"tipo_documento"};
    const auto columna = resolver_columna_opcional(datos, candidatos);
    std::vector<std::string> l(datos.filas(), "NO DISPONIBLE");
    if (!columna) return l;
    const Columna& c = datos.columna(*columna);
    for (std::size_t i = 0; i < datos.filas(); ++i) {
        const std::string s = c.valido(i) ? core::plataforma::recortar(core::plataforma::texto_valor(c.valor(i))) : "";
        l[i] = s.empty() ? "VACÍO" : s;
    }
    return l;
}

// Groups the negative adjustments by the document type as written, without merging different
// spellings. Rows without a client take part, unlike in the client summary.
Tabla construir_resumen_tipo_ajuste(const Tabla& datos) {
    const Tabla neg = datos.filtrar(datos.booleanos("_es_ajuste_negativo").igual(true));
    if (neg.filas() == 0) return Tabla();
    // Must be computed on the filtered table: texts taken from datos would not line up with the
    // rows of neg.
    const std::vector<std::string> literal = literales_tipo_documento(neg);
    const auto abs = neg.reales("_ajuste_negativo_abs");
    std::map<std::string, std::pair<std::int64_t, core::plataforma::SumaCompensada>> grupos;
    for (std::size_t i = 0; i < neg.filas(); ++i) {
        auto& g = grupos[literal[i]];
        ++g.first;
        g.second.sumar(abs[i]);
    }
    std::vector<std::string> l;
    std::vector<std::int64_t> lineas;
    std::vector<double> impacto;
    for (const auto& [k, g] : grupos) {
        l.push_back(k);
        lineas.push_back(g.first);
        impacto.push_back(g.second.total());
    }
    Tabla t;
    t.agregar_columna("_tipo_ajuste_literal", Columna(std::move(l)));
    t.agregar_columna("lineas", Columna(std::move(lineas)));
    t.agregar_columna("impacto", Columna(std::move(impacto)));
    t.ordenar({core::plataforma::desc("impacto")});
    return t;
}

// Builds one row per class present, in the order of CLASES_SENAL and not by size. Classes without
// clients are skipped, and with no signal the table has no columns.
Tabla construir_resumen_clasificacion_erosion(const Tabla& resumen_cliente) {
    if (resumen_cliente.filas() == 0) return Tabla();
    const auto senal = resumen_cliente.booleanos("senal_erosion");
    const auto clase = resumen_cliente.textos("clasificacion_erosion");
    std::vector<std::string> etiqueta;
    std::vector<std::int64_t> clientes;
    std::vector<double> venta, impacto, ratio, dias, productos;
    for (const char* c : CLASES_SENAL) {
        const Mascara m = senal.igual(true) && clase.igual(std::string(c));
        if (m.contar() == 0) continue;
        etiqueta.emplace_back(c);
        clientes.push_back(static_cast<std::int64_t>(m.contar()));
        venta.push_back(detalle::suma_columna(resumen_cliente, "venta_comercial", m));
        impacto.push_back(detalle::suma_columna(resumen_cliente, "impacto_ajustes_negativos", m));
        // For AJUSTE_SIN_VENTA_ACTUAL no client has a ratio, so the median is nullopt and goes
        // into the column as missing.
        ratio.push_back(detalle::mediana_columna(resumen_cliente, "ratio_erosion", m).value_or(detalle::NA));
        dias.push_back(detalle::mediana_columna(resumen_cliente, "dias_ajuste_negativo", m).value_or(detalle::NA));
        productos.push_back(detalle::mediana_columna(resumen_cliente, "productos_ajustados", m).value_or(detalle::NA));
    }
    if (etiqueta.empty()) return Tabla();
    Tabla t;
    t.agregar_columna("clasificacion", Columna(std::move(etiqueta)));
    t.agregar_columna("clientes", Columna(std::move(clientes)));
    t.agregar_columna("venta_comercial", Columna(std::move(venta)));
    t.agregar_columna("impacto_ajustes", Columna(std::move(impacto)));
    t.agregar_columna("ratio_mediano", detalle::reales(std::move(ratio)));
    t.agregar_columna("dias_ajuste_mediana", detalle::reales(std::move(dias)));
    t.agregar_columna("productos_mediana", detalle::reales(std::move(productos)));
    return t;
}

// Takes the line figures from the window and the client figures from the summary, so both tables
// must come from the same run. Movements without a client are only in the first group.
EstadisticasErosion calcular_estadisticas_erosion(const Tabla& datos, const Tabla& resumen_cliente) {
    EstadisticasErosion e;
    const Mascara venta = datos.booleanos("_es_venta_denominador").igual(true);
    const Mascara neg = datos.booleanos("_es_ajuste_negativo").igual(true);
    e.movimientos_ventana = static_cast<std::int64_t>(datos.filas());
    e.lineas_venta = static_cast<std::int64_t>(venta.contar());
    e.lineas_ajuste_negativo = static_cast<std::int64_t>(neg.contar());
    e.lineas_ajuste_positivo = static_cast<std::int64_t>(datos.booleanos("_es_ajuste_positivo").igual(true).contar());
    e.venta_comercial = detalle::suma_columna(datos, "_venta_denominador", venta);
    e.impacto_ajustes_negativos = detalle::suma_columna(datos, "_ajuste_negativo_abs", neg);
    // Without sales the global ratio stays unset, which differs from an erosion of 0.
    if (e.lineas_venta > 0 && e.venta_comercial > 0)
        e.ratio_erosion_global = e.impacto_ajustes_negativos / e.venta_comercial;
    e.clientes_ventana = static_cast<std::int64_t>(resumen_cliente.filas());
    const auto impacto = resumen_cliente.reales("impacto_ajustes_negativos");
    const auto ratio = resumen_cliente.reales("ratio_erosion");
    const auto sin_venta = resumen_cliente.booleanos("ajuste_sin_venta_actual");
    const auto senal = resumen_cliente.booleanos("senal_erosion");
    std::vector<double> ratios;
    core::plataforma::SumaCompensada impacto_senal;
    for (std::size_t k = 0; k < resumen_cliente.filas(); ++k) {
        // Only clients with a negative adjustment enter the ratios. Counting the zeros of the
        // others would pull the quartiles down and hide how strong the erosion is where it occurs.
        if (impacto.valido(k) && impacto[k] > 0) {
            ++e.clientes_con_ajuste_negativo;
            // A client with an adjustment has either a ratio or no current sale, so the two
            // counters split clientes_con_ajuste_negativo between them.
            if (ratio.valido(k)) {
                ++e.clientes_con_ratio;
                ratios.push_back(ratio[k]);
            }
            if (sin_venta[k]) ++e.clientes_sin_venta_actual;
        }
        if (senal[k]) {
            ++e.clientes_senal;
            impacto_senal.sumar(impacto[k]);
        }
    }
    // The quartiles interpolate at position (n-1)q. Ratios 0.02, 0.04, 0.10 and 0.30 give P25 at
    // position 0.75, which is 0.035, a median of 0.07 and P75 of 0.15. With no ratios the three
    // are nullopt.
    e.ratio_p25 = detalle::cuantil(ratios, 0.25);
    e.ratio_mediana = detalle::cuantil(ratios, 0.5);
    e.ratio_p75 = detalle::cuantil(ratios, 0.75);
    e.impacto_clientes_senal = impacto_senal.total();
    return e;
}

// Runs the steps in dependency order: the window adds the columns the rest read, and the client
// summary feeds the product detail, the class summary and the statistics.
std::shared_ptr<const ResultadoErosion> ejecutar_proteger_erosion(const ContextoAnalisis& ctx,
                                                                  const ConfigProteger& config) {
    // The step name begins with PASOS_PROTEGER, the common start of the memo keys of these steps;
    // another prefix would leave this result outside that group.
    return ctx.memo<ResultadoErosion>(detalle::clave_erosion("proteger.erosion", config), [&] {
        const auto base = ejecutar_proteger(ctx);
        ResultadoErosion r;
        r.empresa_id = ctx.empresa_id();
        r.version = VERSION_MODULO_EROSION;
        r.config = config;
        r.columnas = base->columnas;
        // Passes no explicit number of days, so the window length comes from the configuration and
        // is covered by the key.
        r.ventana = preparar_ventana_erosion(*base, config);
        r.resumen_cliente = construir_resumen_cliente(r.ventana.datos, r.columnas, config);
        r.detalle_producto = construir_detalle_producto(r.ventana.datos, r.columnas, r.resumen_cliente);
        r.tipos_ajuste = construir_resumen_tipo_ajuste(r.ventana.datos);
        r.resumen_clasificacion = construir_resumen_clasificacion_erosion(r.resumen_cliente);
        r.estadisticas = calcular_estadisticas_erosion(r.ventana.datos, r.resumen_cliente);
        return r;
    });
}

// Loads the company's configuration and context, then goes through the overload above, so both
// entries compute the result in the same way.
std::shared_ptr<const ResultadoErosion> ejecutar_proteger_erosion(std::int64_t empresa_id,
                                                                  std::optional<Fecha> fecha_corte) {
    const ConfigProteger config = core::config_proteger::obtener_config_proteger(empresa_id);
    return ejecutar_proteger_erosion(*cargar_contexto_proteger(empresa_id, fecha_corte), config);
}

// ---------------------------------------------------------------- console report

void mostrar_resultados(const ResultadoErosion& r) {
    using core::plataforma::fijo;
    using core::plataforma::miles;
    using core::plataforma::miles_entero;
    using detalle::derecha;
    using detalle::dinero_informe;
    using detalle::izquierda;
    const std::string regla = detalle::regla(135);
    auto umbral = [](double v) { return core::plataforma::porcentaje_de_fraccion(v, 1); };
    const EstadisticasErosion& e = r.estadisticas;
    // The whole report is gathered in one string and written by a single call at the end, so an
    // exception halfway prints nothing.
    std::string s = "\n" + regla + "\n ORBEL COMERCIAL - VIZAZIZO / DIAGNÓSTICO DE EROSIÓN\n" + regla + "\n\n";
    s += std::string("Versión: ") + VERSION_MODULO_EROSION + "\n";
    s += "Ventana: " + core::plataforma::texto_iso(r.ventana.fecha_inicio) + " a " +
         core::plataforma::texto_iso(r.ventana.fecha_corte) + " (" + std::to_string(r.ventana.dias) + " días)\n";
    s += "\nLa señal principal se calcula a nivel CLIENTE.\n"
         "El detalle Cliente+Producto se conserva para explicar qué origina la erosión.\n";

    s += detalle::seccion(regla, " CONFIGURACIÓN");
    s += "Revisión: " + umbral(r.config.erosion_revision) + "\n";
    s += "Alta: " + umbral(r.config.erosion_alta) + "\n";
    s += "Crítica: " + umbral(r.config.erosion_critica) + "\n";

    s += detalle::seccion(regla, " UNIVERSO");
    s += "Movimientos económicos: " + miles_entero(e.movimientos_ventana) + "\n";
    s += "Líneas VENTA positivas: " + miles_entero(e.lineas_venta) + "\n";
    s += "Líneas AJUSTE negativas: " + miles_entero(e.lineas_ajuste_negativo) + "\n";
    s += "Líneas AJUSTE positivas: " + miles_entero(e.lineas_ajuste_positivo) + "\n";
    s += "Clientes en ventana: " + miles_entero(e.clientes_ventana) + "\n";
    s += "Clientes con ajuste negativo: " + miles_entero(e.clientes_con_ajuste_negativo) + "\n";
    s += "Clientes con ratio calculable: " + miles_entero(e.clientes_con_ratio) + "\n";
    s += "Clientes con ajuste pero sin venta actual: " + miles_entero(e.clientes_sin_venta_actual) + "\n";

    s += detalle::seccion(regla, " IMPACTO ECONÓMICO");
    s += "Venta comercial positiva: " + dinero_informe(e.venta_comercial) + "\n";
    s += "Impacto observado de ajustes negativos: " + dinero_informe(e.impacto_ajustes_negativos) + "\n";
    s += "Erosión global ajustes / ventas: " + formato_pct(e.ratio_erosion_global) + "\n";
    s += "Impacto observado en clientes señalados: " + dinero_informe(e.impacto_clientes_senal) + "\n";

    s += detalle::seccion(regla, " DISTRIBUCIÓN DEL RATIO DE EROSIÓN");
    s += "P25: " + formato_pct(e.ratio_p25) + "\n";
    s += "Mediana: " + formato_pct(e.ratio_mediana) + "\n";
    s += "P75: " + formato_pct(e.ratio_p75) + "\n";

    s += detalle::seccion(regla, " CLASIFICACIÓN DIAGNÓSTICA");
    s += "Clientes señalados: " + miles_entero(e.clientes_senal) + "\n";
    const Tabla& rc = r.resumen_clasificacion;
    if (rc.filas() == 0) s += "Sin señales.\n";
    // Columns are read by name only inside the loop, because an empty summary has none.
    for (std::size_t i = 0; i < rc.filas(); ++i)
        s += izquierda(rc.textos("clasificacion")[i], 28) + " " + derecha(miles_entero(rc.enteros("clientes")[i]), 4) +
             " clientes   ratio mediano " + derecha(formato_pct(rc.reales("ratio_mediano").opcional(i)), 8) +
             "   impacto " + derecha(core::plataforma::dinero(rc.reales("impacto_ajustes")[i]), 13) +
             "   días ajuste med. " + derecha(fijo(rc.reales("dias_ajuste_mediana")[i], 1), 5) + "\n";

    s += detalle::seccion(regla, " TIPOS DOCUMENTALES DE AJUSTE NEGATIVO");
    const Tabla& ta = r.tipos_ajuste;
    if (ta.filas() == 0) s += "Sin ajustes negativos.\n";
    // At most 20 types are shown. They are the ones with the largest impact, since the table
    // arrives sorted that way.
    for (std::size_t i = 0; i < std::min<std::size_t>(ta.filas(), 20); ++i)
        s += izquierda(ta.textos("_tipo_ajuste_literal")[i], 40) + " " +
             derecha(miles_entero(ta.enteros("lineas")[i]), 6) + " líneas   impacto " +
             derecha(core::plataforma::dinero(ta.reales("impacto")[i]), 13) + "\n";

    const std::string& cli = *r.columnas.cliente;
    const Tabla& resumen = r.resumen_cliente;
    // filtrar gives a separate table, so it can be sorted here while the shared const result keeps
    // its order.
    Tabla senalados = resumen.filtrar(resumen.booleanos("senal_erosion").igual(true));
    if (senalados.filas() > 0) {
        // Sorting has to precede the cut to 30 rows, or the list would show the first clients to
        // appear in the data and not the largest impacts.
        senalados.ordenar(
            {core::plataforma::desc("impacto_ajustes_negativos"), core::plataforma::desc("ratio_erosion")});
        s += detalle::seccion(regla, " TOP 30 CLIENTES CON EROSIÓN");
        s += core::motores::recuperar::detalle::texto_tabla(
            senalados,
            {cli, "clasificacion_erosion", "venta_comercial", "impacto_ajustes_negativos", "ratio_erosion",
             "lineas_ajuste_negativo", "dias_ajuste_negativo", "productos_ajustados", "documentos_ajuste"},
            30);
    }
    // Needs no sort, as construir_detalle_producto already left the largest impacts first. It
    // includes pairs of clients whose class is SIN_SENAL, so it can appear when the client list
    // above does not.
    if (r.detalle_producto.filas() > 0) {
        s += detalle::seccion(regla, " TOP 30 CLIENTE + PRODUCTO QUE EXPLICAN AJUSTES");
        s += core::motores::recuperar::detalle::texto_tabla(
            r.detalle_producto,
            {cli, *r.columnas.producto, "clasificacion_erosion", "impacto_ajuste_producto",
             "participacion_impacto_cliente", "venta_actual_producto", "ratio_erosion_producto",
             "cantidad_ajustada_abs", "lineas_ajuste_producto", "dias_ajuste_producto"},
            30);
    }
    s += "\nIMPORTANTE:\nEl impacto de ajustes negativos es una pérdida/reducción económica OBSERVADA.\n"
         "El ratio por producto es diagnóstico; la clasificación principal está a nivel cliente.\n\n";
    detalle::escribir(s);
}

}  // namespace core::motores::proteger

// VIZAZIZO price versus peers: the reference window and its segments, the
// price gaps, the alerts and statistics, the step and its console report.
#include "core/motores/proteger/proteger_precio.hpp"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "core/motores/proteger/proteger_detalle.hpp"
#include "core/plataforma/errores.hpp"
#include "core/plataforma/formato.hpp"
#include "core/plataforma/texto.hpp"

namespace core::motores::proteger {

using core::plataforma::ErrorValor;
using core::plataforma::Mascara;
using core::plataforma::TipoColumna;
using detalle::NA;

namespace {

// Finds sales lines priced well under what other clients pay. The window step keeps the valid
// priced movements of the last days before the cut and adds a normalised segment; the peer
// reference is then joined to each line, the gap step turns price and reference into ratios and a
// review flag, and the alerts group the flagged lines per client and product. The statistics come
// last because they read both the flagged lines and the alert table. The whole chain runs inside
// the context's memo, so later callers with the same price parameters share one result, which the
// console report only reads.
const std::string SIN_SEGMENTO = "SIN SEGMENTO";
const std::string SENAL_PRECIO = "BRECHA DE PRECIO A REVISAR";

// Upper-cased, single blanks, no blanks around "/" and "-".
std::string normalizar_segmento(std::string_view valor) {
    // Trimming, upper-casing and collapsing come first, so the loop below meets at most one blank
    // on each side of a separator.
    const std::string colapsado =
        core::plataforma::colapsar_espacios(core::plataforma::mayusculas(core::plataforma::recortar(valor)));
    std::string r;
    r.reserve(colapsado.size());
    for (std::size_t i = 0; i < colapsado.size(); ++i) {
        const char c = colapsado[i];
        // Blanks already copied before the separator are popped from the result, and those after
        // it are skipped by advancing i. "norte / sur" arrives as "NORTE / SUR": at "/" the result
        // "NORTE " loses its blank, and "SUR" follows directly, giving "NORTE/SUR", the same
        // segment as "Norte/Sur".
        if (c == '/' || c == '-') {
            while (!r.empty() && r.back() == ' ') r.pop_back();
            r += c;
            while (i + 1 < colapsado.size() && colapsado[i + 1] == ' ') ++i;
        } else {
            r += c;
        }
    }
    return r;
}

// The row check comes before the column is dereferenced, so a table without rows gives 0 even if
// it has no such column. With rows present, columna must hold a name.
std::int64_t distintos(const Tabla& t, const std::optional<std::string>& columna) {
    if (t.filas() == 0) return 0;
    return static_cast<std::int64_t>(core::plataforma::valores_unicos(t, *columna).size());
}

// Collects the values that are present, in row order. A null filtro keeps every valid row;
// otherwise the mask must cover the same rows as the view.
std::vector<double> presentes(const core::plataforma::VistaReales& v, const Mascara* filtro = nullptr) {
    std::vector<double> r;
    for (std::size_t i = 0; i < v.size(); ++i)
        if (v.valido(i) && (!filtro || (*filtro)[i])) r.push_back(v[i]);
    return r;
}

// Widens the integer counts to double so that they can go through the same median helper as the
// real columns.
std::vector<double> como_reales(const core::plataforma::VistaEnteros& v, const Mascara& filtro) {
    std::vector<double> r;
    for (std::size_t i = 0; i < v.size(); ++i)
        if (v.valido(i) && filtro[i]) r.push_back(static_cast<double>(v[i]));
    return r;
}

}  // namespace

// ---------------------------------------------------------------- window and segments

std::optional<std::string> resolver_columna_opcional(const Tabla& datos, std::span<const std::string> opciones) {
    const std::vector<std::string> nombres = datos.nombres();
    return resolver_columna(nombres, opciones);
}

std::pair<Tabla, std::optional<std::string>> preparar_segmento(const Tabla& datos) {
    // The copy is a temporary, so this call binds to the && overload below and does not recurse.
    return preparar_segmento(datos.copia());
}

std::pair<Tabla, std::optional<std::string>> preparar_segmento(Tabla&& datos) {
    static const std::vector<std::string> candidatos{"segmento"};
    // The name is resolved before the table is moved from; it is returned as its own string and
    // stays usable afterwards.
    const auto columna = resolver_columna_opcional(datos, candidatos);
    Tabla t = std::move(datos);
    const std::size_t n = t.filas();
    // Rows start out as having no segment, and the loop overwrites just those with a usable text.
    // A table without a segment column therefore still gets both columns.
    std::vector<std::string> segmento(n, SIN_SEGMENTO);
    std::vector<bool> valido(n, false);
    if (columna) {
        const Columna& c = t.columna(*columna);
        // A segment stored as another type, such as a numeric code, is converted to text once. A
        // text column is read in place, and the empty Columna is then a placeholder.
        const Columna convertida = c.tipo() == TipoColumna::texto ? Columna() : c.convertida(TipoColumna::texto);
        const Columna& texto = c.tipo() == TipoColumna::texto ? c : convertida;
        const auto& v = texto.textos();
        // Segments repeat over many lines, so each distinct raw text is normalised once and looked
        // up afterwards.
        std::unordered_map<std::string, std::string> cache;
        for (std::size_t i = 0; i < n; ++i) {
            if (!texto.valido(i)) continue;  // missing reads as the empty text
            auto it = cache.find(v[i]);
            if (it == cache.end()) it = cache.emplace(v[i], normalizar_segmento(v[i])).first;
            // A text made up of blanks normalises to nothing and is treated like a missing one.
            if (it->second.empty()) continue;
            segmento[i] = it->second;
            valido[i] = true;
        }
    }
    // The references into t ended with the block above, so adding columns here cannot disturb
    // them.
    t.agregar_columna("_segmento_precio", Columna(std::move(segmento)));
    // The flag is needed beside the text: a source value "sin segmento" normalises to the same
    // words as the default, and only the flag tells the two apart.
    t.agregar_columna("_segmento_valido", Columna(valido));
    return {std::move(t), columna};
}

VentanaPrecio preparar_ventana_precio(const BasePreparada& base, const ConfigProteger& config) {
    const ColumnasInternas& col = base.columnas;
    VentanaPrecio v;
    v.fecha_corte = base.fecha_corte;
    // Both ends belong to the window, hence the minus one: with 30 reference days the start is the
    // cut minus 29, which covers exactly 30 dates.
    v.fecha_inicio = base.fecha_corte - static_cast<std::int32_t>(config.dias_referencia_precio - 1);
    // Both columns are checked before they are dereferenced below. Later steps group by them and
    // rely on this check.
    if (!col.producto) throw ErrorValor("VIZAZIZO PRECIO necesita producto_id_orbel.");
    if (!col.cliente) throw ErrorValor("VIZAZIZO PRECIO necesita cliente_id_orbel.");
    // The priced rows (those of base_precio, in its order) of the window, from
    // the movements directly: the window is a small part of the history.
    const Tabla& p = base.movimientos;
    const auto precio_valido = p.booleanos("precio_valido");
    const auto fechas = p.fechas(col.fecha);
    const Columna& producto = p.columna(*col.producto);
    const Columna& cliente = p.columna(*col.cliente);
    // The date's validity is tested before its value is compared. Both limits are written as
    // negated "less than", so sales on the first day and on the cut itself are kept.
    Mascara m(p.filas());
    for (std::size_t i = 0; i < p.filas(); ++i)
        m.fijar(i, precio_valido[i] && fechas.valido(i) && !(fechas[i] < v.fecha_inicio) &&
                       !(v.fecha_corte < fechas[i]) && producto.valido(i) && cliente.valido(i));
    // An empty window is an error and not an empty result, so the steps after this one start from
    // at least one line.
    if (m.contar() == 0) throw ErrorValor("No existen ventas válidas dentro de la ventana de referencia.");
    // The filtered table is a temporary, so its columns are moved into the result.
    auto [datos, segmento] = preparar_segmento(p.filtrar(m));
    v.datos = std::move(datos);
    v.columna_segmento = std::move(segmento);
    return v;
}

// ---------------------------------------------------------------- gaps

Tabla calcular_brechas_precio(const Tabla& datos, const ColumnasInternas& columnas, const ConfigProteger& config) {
    // As with the segments, the temporary copy selects the && overload.
    return calcular_brechas_precio(datos.copia(), columnas, config);
}

// Expects the lines as construir_referencias_precio leaves them, with precio_referencia and
// referencia_disponible already filled in.
Tabla calcular_brechas_precio(Tabla&& datos, const ColumnasInternas&, const ConfigProteger& config) {
    const double umbral = config.ratio_precio_revision;
    const auto precio = datos.reales("precio_efectivo");
    const auto referencia = datos.reales("precio_referencia");
    const auto disponible = datos.booleanos("referencia_disponible");
    const auto cantidad = datos.reales("_cantidad");
    const std::size_t n = datos.filas();
    // Lines without a reference keep these defaults: missing figures, no flag and an empty signal
    // text.
    std::vector<double> ratio(n, NA), brecha_pct(n, NA), diferencia(n, NA), economica(n, NA);
    std::vector<bool> revisar(n);
    std::vector<std::string> senal(n);
    for (std::size_t i = 0; i < n; ++i) {
        if (!disponible[i]) continue;
        // A missing price becomes NaN and carries through ratio, percentage and amounts, so no gap
        // is invented for it. A missing quantity spoils only the economic gap.
        const double p = precio.valido(i) ? precio[i] : NA;
        const double q = cantidad.valido(i) ? cantidad[i] : NA;
        // With price 80, reference 100 and quantity 5, the ratio is 0.8, the gap 0.2, the unit
        // difference 20 and the economic gap 100. A price above the reference gives a ratio over 1
        // and negative gaps.
        ratio[i] = p / referencia[i];
        brecha_pct[i] = 1 - ratio[i];
        diferencia[i] = referencia[i] - p;
        economica[i] = diferencia[i] * q;
        revisar[i] = detalle::bajo_umbral(ratio[i], umbral);
        if (revisar[i]) senal[i] = SENAL_PRECIO;
    }
    // The views above read from datos, so the move has to wait until the loop is done.
    Tabla t = std::move(datos);
    t.agregar_columna("ratio_precio_referencia", detalle::reales(std::move(ratio)));
    t.agregar_columna("brecha_precio_pct", detalle::reales(std::move(brecha_pct)));
    t.agregar_columna("diferencia_unitaria_referencia", detalle::reales(std::move(diferencia)));
    t.agregar_columna("brecha_economica_referencia", detalle::reales(std::move(economica)));
    t.agregar_columna("brecha_precio_revisar", Columna(revisar));
    t.agregar_columna("senal_precio", Columna(std::move(senal)));
    return t;
}

// ---------------------------------------------------------------- alerts and statistics

Tabla consolidar_alertas(const Tabla& datos, const ColumnasInternas& columnas) {
    namespace p = core::plataforma;
    // The aggregates below see flagged lines only: venta_neta_revisar is the net sale of those
    // lines, not all the pair bought in the window.
    const Tabla marcadas = datos.filtrar(datos.booleanos("brecha_precio_revisar").igual(1));
    if (marcadas.filas() == 0) return Tabla();
    const std::string& f = columnas.fecha;
    // Client and product are dereferenced without a check here; preparar_ventana_precio has
    // already refused a base that lacks either.
    Tabla t = marcadas.agrupar({*columnas.cliente, *columnas.producto}, true)
                  .agregar({p::tamano().como("lineas_alerta"), p::contar_distintos(f).como("fechas_distintas"),
                            p::minimo(f).como("primera_fecha_alerta"), p::maximo(f).como("ultima_fecha_alerta"),
                            p::mediana("precio_efectivo").como("precio_efectivo_mediano"),
                            p::mediana("precio_referencia").como("precio_referencia_mediano"),
                            p::minimo("ratio_precio_referencia").como("ratio_minimo"),
                            p::mediana("ratio_precio_referencia").como("ratio_mediano"),
                            p::mediana("clientes_referencia").como("clientes_referencia_mediana"),
                            p::mediana("dias_referencia").como("dias_referencia_mediana"),
                            p::suma("_venta_neta").como("venta_neta_revisar"),
                            p::suma("brecha_economica_referencia").como("brecha_economica_referencia")});
    // The lowest ratio is the deepest gap. Pairs with equal ratios are ordered by the larger net
    // sale.
    t.ordenar({p::asc("ratio_minimo"), p::desc("venta_neta_revisar")});
    return t;
}

// alertas must come from the same datos, since its row count is taken as the number of flagged
// pairs.
EstadisticasPrecio calcular_estadisticas(const Tabla& datos, const Tabla& alertas, const ColumnasInternas& columnas) {
    EstadisticasPrecio e;
    const std::size_t n = datos.filas();
    const Mascara con_ref = datos.booleanos("referencia_disponible").igual(1);
    const Mascara marcada = datos.booleanos("brecha_precio_revisar").igual(1);
    const auto fuente = datos.textos("fuente_referencia");
    e.filas_ventana = static_cast<std::int64_t>(n);
    e.clientes_ventana = distintos(datos, columnas.cliente);
    e.productos_ventana = distintos(datos, columnas.producto);
    e.filas_con_referencia = static_cast<std::int64_t>(con_ref.contar());
    // Taken as the difference, so the lines with and without a reference always add up to the
    // window.
    e.filas_sin_referencia = e.filas_ventana - e.filas_con_referencia;
    // These counts compare the source text exactly, so the three labels must stay equal to those
    // written into fuente_referencia.
    e.referencia_producto_segmento = static_cast<std::int64_t>(fuente.igual("PRODUCTO+SEGMENTO").contar());
    e.referencia_producto = static_cast<std::int64_t>(fuente.igual("PRODUCTO").contar());
    e.sin_referencia = static_cast<std::int64_t>(fuente.igual("SIN REFERENCIA").contar());

    // The quantiles describe only lines that have a reference and a ratio. They are optional, and
    // the report prints a placeholder for an absent one.
    const std::vector<double> ratios = presentes(datos.reales("ratio_precio_referencia"), &con_ref);
    e.ratio_p10 = detalle::cuantil(ratios, 0.10);
    e.ratio_p25 = detalle::cuantil(ratios, 0.25);
    e.ratio_mediana = detalle::cuantil(ratios, 0.50);
    e.ratio_p75 = detalle::cuantil(ratios, 0.75);

    const Tabla marcadas = datos.filtrar(marcada);
    e.lineas_alerta = static_cast<std::int64_t>(marcadas.filas());
    e.clientes_alerta = distintos(marcadas, columnas.cliente);
    e.productos_alerta = distintos(marcadas, columnas.producto);
    e.cliente_producto_alerta = static_cast<std::int64_t>(alertas.filas());
    // Compensated sums keep the rounding error small when many amounts of different size are
    // added.
    core::plataforma::SumaCompensada venta, brecha;
    for (const double v : presentes(datos.reales("_venta_neta"), &marcada)) venta.sumar(v);
    for (const double v : presentes(datos.reales("brecha_economica_referencia"), &marcada)) brecha.sumar(v);
    e.venta_neta_lineas_alerta = venta.total();
    e.brecha_economica_referencia = brecha.total();
    std::vector<double> clientes = como_reales(datos.enteros("clientes_referencia"), marcada);
    std::vector<double> dias = como_reales(datos.enteros("dias_referencia"), marcada);
    // The medians fall back to 0 when there is no value, as happens when no line is flagged, so
    // the report still has a number to print.
    e.mediana_clientes_peer_alerta = detalle::mediana(clientes).value_or(0.0);
    e.mediana_dias_peer_alerta = detalle::mediana(dias).value_or(0.0);
    return e;
}

// ---------------------------------------------------------------- step

namespace detalle {
// The key holds the parameters that change the price results: 90 days and a minimum of 5 give a
// key starting "proteger.precio|90|" and ending "|5". A new parameter that affects these steps has
// to be added here, or two configurations would share one stored result.
std::string clave_precio(const char* paso, const ConfigProteger& c) {
    return std::string(paso) + "|" + std::to_string(c.dias_referencia_precio) + "|" +
           core::plataforma::texto_real(c.ratio_precio_revision) + "|" + std::to_string(c.min_observaciones_precio);
}
}  // namespace detalle

std::shared_ptr<const ResultadoPrecio> ejecutar_proteger_precio(const ContextoAnalisis& ctx,
                                                                const ConfigProteger& config) {
    // The key names neither company nor cut date, because the memo belongs to a context and those
    // are fixed there.
    return ctx.memo<ResultadoPrecio>(detalle::clave_precio("proteger.precio", config), [&] {
        const auto base = ejecutar_proteger(ctx);
        VentanaPrecio ventana = preparar_ventana_precio(*base, config);
        ResultadoPrecio r;
        r.empresa_id = ctx.empresa_id();
        r.version = VERSION_MODULO_PRECIO;
        r.config = config;
        r.fecha_inicio = ventana.fecha_inicio;
        r.fecha_corte = ventana.fecha_corte;
        r.columnas = base->columnas;
        // The referenced lines are a temporary, so the gap columns are added to them without a
        // copy.
        r.datos = calcular_brechas_precio(construir_referencias_precio(ventana.datos, base->columnas, config),
                                          base->columnas, config);
        // Reads r.datos, so it has to follow the gap step, which adds the review flag.
        r.alertas = consolidar_alertas(r.datos, r.columnas);
        r.estadisticas = calcular_estadisticas(r.datos, r.alertas, r.columnas);
        return r;
    });
}

std::shared_ptr<const ResultadoPrecio> ejecutar_proteger_precio(std::int64_t empresa_id,
                                                                std::optional<Fecha> fecha_corte) {
    const ConfigProteger config = core::config_proteger::obtener_config_proteger(empresa_id);
    // The loaded context is a temporary that lasts until the end of this statement; the shared
    // pointer keeps the result alive beyond it.
    return ejecutar_proteger_precio(*cargar_contexto_proteger(empresa_id, fecha_corte), config);
}

// ---------------------------------------------------------------- console report

void mostrar_resultados(const ResultadoPrecio& r) {
    using core::plataforma::fijo;
    using core::plataforma::miles;
    using core::plataforma::miles_entero;
    using core::plataforma::porcentaje_de_fraccion;
    const auto& e = r.estadisticas;
    const std::string regla = detalle::regla(105);
    const std::string seccion = detalle::regla(70, '-');
    auto titulo = [&](const char* t) { return std::string("\n") + t + "\n" + seccion + "\n"; };
    // An absent quantile prints as "nan%".
    auto pct = [](std::optional<double> v) { return porcentaje_de_fraccion(v, 1, "nan%"); };
    // The report is gathered in one string and written once at the end.
    std::string s = "\n" + regla + "\n ORBEL COMERCIAL - VIZAZIZO / PRECIO PEERS\n" + regla + "\n\n";
    s += "Versión: " + r.version + "\n";
    s += "Ventana: " + core::plataforma::texto_iso(r.fecha_inicio) + " a " +
         core::plataforma::texto_iso(r.fecha_corte) + "\n\n";
    s += "REFERENCIA:\nSe excluyen todas las operaciones del cliente evaluado antes de calcular su referencia.\n\n";
    s += "Umbral diagnóstico: " + porcentaje_de_fraccion(r.config.ratio_precio_revision, 0) + "\n";
    s += "Mínimo observaciones peer: " + miles_entero(r.config.min_observaciones_precio) + "\n";
    s += titulo("UNIVERSO");
    s += "Filas: " + miles_entero(e.filas_ventana) + "\n";
    s += "Clientes: " + miles_entero(e.clientes_ventana) + "\n";
    s += "Productos: " + miles_entero(e.productos_ventana) + "\n";
    s += titulo("COBERTURA");
    s += "Con referencia peer: " + miles_entero(e.filas_con_referencia) + "\n";
    s += "Sin referencia: " + miles_entero(e.filas_sin_referencia) + "\n";
    s += "Producto + Segmento: " + miles_entero(e.referencia_producto_segmento) + "\n";
    s += "Fallback Producto: " + miles_entero(e.referencia_producto) + "\n";
    s += titulo("DISTRIBUCIÓN PRECIO / PEERS");
    s += "P10: " + pct(e.ratio_p10) + "\n";
    s += "P25: " + pct(e.ratio_p25) + "\n";
    s += "Mediana: " + pct(e.ratio_mediana) + "\n";
    s += "P75: " + pct(e.ratio_p75) + "\n";
    s += titulo("DIAGNÓSTICO");
    // From here the counts cover flagged lines only, unlike the same labels under UNIVERSO.
    s += "Líneas marcadas: " + miles_entero(e.lineas_alerta) + "\n";
    s += "Clientes: " + miles_entero(e.clientes_alerta) + "\n";
    s += "Productos: " + miles_entero(e.productos_alerta) + "\n";
    s += "Cliente + Producto: " + miles_entero(e.cliente_producto_alerta) + "\n";
    s += "Mediana otros clientes que respaldan las alertas: " + fijo(e.mediana_clientes_peer_alerta, 1) + "\n";
    s += "Mediana días peer que respaldan las alertas: " + fijo(e.mediana_dias_peer_alerta, 1) + "\n";
    s += "Venta neta líneas marcadas: " + core::plataforma::dinero(e.venta_neta_lineas_alerta) + "\n";
    s += "Brecha económica de referencia: " + core::plataforma::dinero(e.brecha_economica_referencia) + "\n";
    s += "\nLa brecha económica sigue siendo una referencia diagnóstica, no ingreso recuperable.\n\n";
    detalle::escribir(s);
}

}  // namespace core::motores::proteger

// RECUPERAR, product level: abandoned products and product volume drops per
// client and product.
#include "core/motores/recuperar/recuperar_sku.hpp"

#include <cstdio>
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/motores/recuperar/recuperar_detalle.hpp"
#include "core/plataforma/errores.hpp"

namespace core::motores::recuperar_sku {

using core::plataforma::Columna;
using core::plataforma::Mascara;
using core::plataforma::TipoColumna;
namespace rec = core::motores::recuperar;

namespace {

// Movement kind a line must carry to count as a sale in the paths that read
// tratamiento_movimiento; the context run reads the ready-made es_venta flag instead.
const std::string VENTA = "VENTA";

// Where the name columns of a detector's rows come from: the rows of the
// sales frame, or the client and product masters keyed by id.
struct FuenteNombres {
    // When set, names are read straight from rows of this table and the two masters are ignored.
    // When null, both masters must be set, because claves_y_nombres dereferences them without a
    // check.
    const Tabla* lineas = nullptr;
    const Tabla* clientes = nullptr;
    const Tabla* productos = nullptr;
};

// Returns one master row per entry of `ids`, in the same order, so the result can be used directly
// to pick name cells. A repeated id in the master resolves to its first row, since emplace does
// not overwrite. An id the master lacks becomes NINGUNA instead of an error, unlike
// filas_en_maestro, which throws.
std::vector<std::size_t> filas_por_id(const Tabla& maestro, const std::string& clave,
                                      const std::vector<std::int64_t>& ids) {
    const auto v = maestro.enteros(clave);
    std::unordered_map<std::int64_t, std::size_t> fila_de;
    fila_de.reserve(maestro.filas());
    for (std::size_t i = 0; i < maestro.filas(); ++i) fila_de.emplace(v[i], i);
    std::vector<std::size_t> r;
    r.reserve(ids.size());
    for (const std::int64_t id : ids) {
        const auto it = fila_de.find(id);
        r.push_back(it == fila_de.end() ? Columna::NINGUNA : it->second);
    }
    return r;
}

// cliente_id_orbel, cliente, producto_id_orbel, sku, producto.
Tabla claves_y_nombres(std::vector<std::int64_t> clientes, std::vector<std::int64_t> productos,
                       const std::vector<std::size_t>& filas, const FuenteNombres& fuente) {
    Tabla t;
    std::vector<std::size_t> fc = filas, fp = filas;
    const Tabla* tc = fuente.lineas;
    const Tabla* tp = fuente.lineas;
    // The id lookups have to run here, before `clientes` and `productos` are moved into their
    // columns below; afterwards the vectors would no longer hold the ids.
    if (!fuente.lineas) {
        fc = filas_por_id(*fuente.clientes, "cliente_id_orbel", clientes);
        fp = filas_por_id(*fuente.productos, "producto_id_orbel", productos);
        tc = fuente.clientes;
        tp = fuente.productos;
    }
    t.agregar_columna("cliente_id_orbel", Columna(std::move(clientes)));
    t.agregar_columna("cliente", tc->columna("razon_social").tomar(fc));
    t.agregar_columna("producto_id_orbel", Columna(std::move(productos)));
    t.agregar_columna("sku", tp->columna("sku_origen").tomar(fp));
    t.agregar_columna("producto", tp->columna("producto").tomar(fp));
    return t;
}

// What the detectors need of a client's state.
enum class Estado : std::uint8_t { otro, critico, perdido };

// Indexes the client run's states by client id. A missing state or another text becomes `otro`,
// while a client without a row is absent from the map. The detectors rely on that difference: both
// skip absent clients, and each decides for itself which states to drop.
std::unordered_map<std::int64_t, Estado> estados_de(const Tabla& perfiles) {
    const auto ids = perfiles.enteros("cliente_id_orbel");
    const auto estado = perfiles.textos("estado_cliente");
    std::unordered_map<std::int64_t, Estado> r;
    r.reserve(perfiles.filas());
    for (std::size_t i = 0; i < perfiles.filas(); ++i) {
        Estado e = Estado::otro;
        // The match is on the exact text, accent and capitals included, so a change in how the
        // client run spells its states would silently turn these clients into `otro`.
        if (estado.valido(i) && estado[i] == "CRÍTICO") e = Estado::critico;
        else if (estado.valido(i) && estado[i] == "PERDIDO PROBABLE") e = Estado::perdido;
        r.emplace(ids[i], e);
    }
    return r;
}

}  // namespace

namespace {

// Shared by cargar_datos_sku and calcular_recuperar_sku, so both ways of reaching the lines report
// the same error.
const char* const SIN_LINEAS = "La empresa no tiene información suficiente para analizar productos.";

// Each id's row in a master keyed by `clave` (every id must be there).
std::vector<std::size_t> filas_en_maestro(const Tabla& maestro, const std::string& clave, const Tabla& lineas,
                                          std::span<const std::size_t> filas) {
    const auto v = maestro.enteros(clave);
    std::unordered_map<std::int64_t, std::size_t> fila_de;
    fila_de.reserve(maestro.filas());
    for (std::size_t i = 0; i < maestro.filas(); ++i) fila_de.emplace(v[i], i);
    const auto ids = lineas.enteros(clave);
    std::vector<std::size_t> r;
    r.reserve(filas.size());
    // `at` throws std::out_of_range for an id the master lacks, so callers must pass only rows
    // already checked against that master.
    for (const std::size_t i : filas) r.push_back(fila_de.at(ids[i]));
    return r;
}

}  // namespace

Tabla cargar_datos_sku(const ContextoAnalisis& ctx) {
    const Tabla& lineas = ctx.lineas();
    std::vector<std::size_t> filas;
    {
        const auto datos = rec::detalle::lineas_recuperar(ctx);
        const std::vector<std::size_t> con_cliente = rec::detalle::filas_con_cliente(ctx);
        // The con_producto mask is indexed by position among the lines with a known client, not by
        // row of ctx.lineas(). Entry k of the mask and entry k of con_cliente describe the same
        // line, and con_cliente[k] translates it back to the full table.
        for (std::size_t k = 0; k < con_cliente.size(); ++k)
            if (datos->con_producto[k]) filas.push_back(con_cliente[k]);
    }
    if (filas.empty()) throw core::plataforma::ErrorValor(SIN_LINEAS);
    // Both row lists run parallel to `filas`, so the attribute columns taken from the masters line
    // up with the columns taken from the lines.
    const auto cliente = filas_en_maestro(ctx.clientes(), "cliente_id_orbel", lineas, filas);
    const auto producto = filas_en_maestro(ctx.productos(), "producto_id_orbel", lineas, filas);
    Tabla datos;
    for (const char* c : {"fecha", "cliente_id_orbel", "producto_id_orbel"})
        datos.agregar_columna(c, lineas.columna(c).tomar(filas));
    datos.agregar_columna("razon_social", ctx.clientes().columna("razon_social").tomar(cliente));
    datos.agregar_columna("sku_origen", ctx.productos().columna("sku_origen").tomar(producto));
    datos.agregar_columna("producto", ctx.productos().columna("producto").tomar(producto));
    for (const char* c : {"cantidad", "venta_neta", "tratamiento_movimiento"})
        datos.agregar_columna(c, lineas.columna(c).tomar(filas));
    datos.rellenar_nulos("cantidad", core::plataforma::Valor{0.0});
    datos.rellenar_nulos("venta_neta", core::plataforma::Valor{0.0});
    return datos;
}

// The temporary context lives until the end of the full expression, so it is still there while the
// table is being built.
Tabla cargar_datos_sku(std::int64_t empresa_id) { return cargar_datos_sku(*ContextoAnalisis::cargar(empresa_id)); }

namespace {

// Products sold to at least one client of the company since the limit, whoever bought them. The
// detectors use this to leave out products that nobody buys any more, where a stop says nothing
// about the single client. The limit day itself counts: with a cut of 30 June 2024, sales from 2
// January 2024 on make a product active.
std::unordered_set<std::int64_t> activos_de(const Tabla& datos, const Mascara& es_venta, Fecha fecha_corte) {
    const Fecha limite = fecha_corte - DIAS_PRODUCTO_ACTIVO;
    const auto fechas = datos.fechas("fecha");
    const auto productos = datos.enteros("producto_id_orbel");
    std::unordered_set<std::int64_t> activos;
    for (std::size_t i = 0; i < datos.filas(); ++i)
        if (es_venta[i] && fechas.valido(i) && !(fechas[i] < limite) && productos.valido(i))
            activos.insert(productos[i]);
    return activos;
}

Mascara ventas_de(const Tabla& datos) { return datos.textos("tratamiento_movimiento").igual(VENTA); }

}  // namespace

std::unordered_set<std::int64_t> obtener_productos_activos(const Tabla& datos, Fecha fecha_corte) {
    return activos_de(datos, ventas_de(datos), fecha_corte);
}

namespace {

// `grupos`: the lines of `datos` by client and product (shared by the two
// product analyses of one run).
Tabla abandonos(const Tabla& datos, const core::plataforma::Agrupacion& grupos, const Mascara& venta,
                const Tabla& perfiles_cliente, Fecha fecha_corte, const FuenteNombres& nombres) {
    const auto estados = estados_de(perfiles_cliente);
    const auto activos = activos_de(datos, venta, fecha_corte);
    const auto fechas = datos.fechas("fecha");
    const auto ventas = datos.reales("venta_neta");
    const auto clientes = datos.enteros("cliente_id_orbel");
    const auto productos = datos.enteros("producto_id_orbel");

    std::vector<std::int64_t> cliente_id, producto_id, dias_sin_compra, compras;
    std::vector<Fecha> ultima_compra;
    std::vector<double> ciclo_sku, regularidad, factor, valor;
    std::vector<std::string> confianza;
    std::vector<std::size_t> fila_nombres;

    std::vector<std::pair<Fecha, double>> lineas;
    std::vector<Fecha> dias;
    std::vector<double> totales, gaps;
    // Each group is one client-product pair, so its first row is enough to read both ids. The
    // tests on client state and active product come first because they avoid collecting and
    // sorting lines for pairs that would be dropped anyway.
    for (std::size_t g = 0; g < grupos.grupos(); ++g) {
        const auto filas = grupos.filas(g);
        const std::int64_t cid = clientes[filas.front()];
        const std::int64_t pid = productos[filas.front()];
        const auto e = estados.find(cid);
        // Only clients in state `otro` go on: critical and probably lost clients are left out
        // here, as are those without a profile. The volume detector is looser and keeps the
        // critical ones.
        if (e == estados.end() || e->second != Estado::otro) continue;
        if (!activos.contains(pid)) continue;

        lineas.clear();
        std::size_t primera = Columna::NINGUNA;
        for (const std::size_t i : filas) {
            if (!venta[i]) continue;
            // Remembers the first sale row even when it has no date; it only serves to pick the
            // name cells when names come from the lines.
            if (primera == Columna::NINGUNA) primera = i;
            if (fechas.valido(i)) lineas.emplace_back(fechas[i], ventas.valido(i) ? ventas[i] : 0.0);
        }
        // Without a dated sale there is no last purchase day, and dias.back() further down needs
        // at least one.
        if (lineas.empty()) continue;
        // Merges the lines into distinct ascending days with one total per day. ciclo_de_dias
        // requires exactly that order, so this call must come first.
        rec::detalle::dias_y_totales(lineas, dias, totales);

        const rec::CicloInfo ciclo = rec::detalle::ciclo_de_dias(dias, fecha_corte, gaps);
        if (ciclo.confianza_ciclo != "ALTA") continue;
        // Both optionals are dereferenced below, so a cycle lacking either value has to leave
        // here.
        if (!ciclo.ciclo_habitual || !ciclo.regularidad) continue;
        if (*ciclo.regularidad > rec::REGULARIDAD_MAXIMA) continue;
        const std::int32_t sin_compra = fecha_corte - dias.back();
        const double c = *ciclo.ciclo_habitual;
        // Written as a negation so that NaN is rejected along with zero and negative cycles,
        // before `c` is used as a divisor.
        if (!(c > 0)) continue;
        const double f = static_cast<double>(sin_compra) / c;
        // The silence must last at least eight usual cycles. With a 10-day cycle, 80 days give 8.0
        // and stay, while 79 give 7.9 and are dropped.
        if (f < 8) continue;
        // For cycles of a week or less, eight cycles pass quickly, so a floor of 60 days applies
        // too. A 5-day cycle with 40 days of silence reaches factor 8 but is still dropped.
        if (c <= 7 && sin_compra < 60) continue;

        // From here the pair is accepted. All the result vectors grow together, with no `continue`
        // in between, which keeps the output columns equal in length and aligned by row.
        cliente_id.push_back(cid);
        producto_id.push_back(pid);
        ultima_compra.push_back(dias.back());
        dias_sin_compra.push_back(sin_compra);
        ciclo_sku.push_back(c);
        regularidad.push_back(*ciclo.regularidad);
        factor.push_back(f);
        compras.push_back(ciclo.compras_ciclo);
        confianza.push_back(ciclo.confianza_ciclo);
        // The usual value is the median of the day totals, so one exceptional order barely moves
        // it: days of 100, 120 and 900 give 120.
        valor.push_back(core::plataforma::mediana_de(totales));
        fila_nombres.push_back(primera);
    }

    Tabla t = claves_y_nombres(std::move(cliente_id), std::move(producto_id), fila_nombres, nombres);
    t.agregar_columna("ultima_compra_sku", Columna(std::move(ultima_compra)));
    t.agregar_columna("dias_sin_compra_sku", Columna(std::move(dias_sin_compra)));
    t.agregar_columna("ciclo_sku", Columna(std::move(ciclo_sku)));
    t.agregar_columna("regularidad_sku", Columna(std::move(regularidad)));
    t.agregar_columna("factor_sku", Columna(std::move(factor)));
    t.agregar_columna("compras_sku", Columna(std::move(compras)));
    t.agregar_columna("confianza_sku", Columna(std::move(confianza)));
    t.agregar_columna("valor_habitual_sku", Columna(std::move(valor)));
    return t;
}

}  // namespace

Tabla detectar_sku_abandonado(const Tabla& datos, const Tabla& perfiles_cliente, Fecha fecha_corte) {
    const auto grupos = datos.agrupar({"cliente_id_orbel", "producto_id_orbel"});
    return abandonos(datos, grupos, ventas_de(datos), perfiles_cliente, fecha_corte, {.lineas = &datos});
}

// Builds consecutive blocks that neither overlap nor leave gaps. Block 0 covers the cut and the 89
// days before it, block 1 covers 90 to 179 days before, and block 4 ends the series at 360 to 449
// days before. The oldest block is last, and caidas reads its start through back().
std::vector<Periodo> obtener_periodos(Fecha fecha_corte) {
    std::vector<Periodo> r;
    for (int k = 0; k <= PERIODOS_HISTORICOS; ++k) {
        const Fecha fin = fecha_corte - k * DIAS_VENTANA;
        r.push_back({fin - (DIAS_VENTANA - 1), fin});
    }
    return r;
}

namespace {

Tabla caidas(const Tabla& datos, const core::plataforma::Agrupacion& grupos, const Mascara& venta,
             const Tabla& perfiles_cliente, Fecha fecha_corte, const FuenteNombres& nombres) {
    const auto estados = estados_de(perfiles_cliente);
    const auto activos = activos_de(datos, venta, fecha_corte);
    const auto periodos = obtener_periodos(fecha_corte);
    const Fecha inicio_total = periodos.back().inicio;
    const auto fechas = datos.fechas("fecha");
    const auto cantidades = datos.reales("cantidad");
    const auto clientes = datos.enteros("cliente_id_orbel");
    const auto productos = datos.enteros("producto_id_orbel");

    std::vector<std::int64_t> cliente_id, producto_id;
    std::vector<double> cantidad_90d, habitual, variacion;
    std::vector<std::string> nivel;
    std::vector<std::size_t> fila_nombres;
    std::vector<double> previos;
    for (std::size_t g = 0; g < grupos.grupos(); ++g) {
        const auto filas = grupos.filas(g);
        const std::int64_t cid = clientes[filas.front()];
        const std::int64_t pid = productos[filas.front()];
        const auto e = estados.find(cid);
        // Critical clients stay in this analysis; only probably lost ones and those without a
        // profile are skipped.
        if (e == estados.end() || e->second == Estado::perdido) continue;
        if (!activos.contains(pid)) continue;

        // Block k holds the lines dated k*90 to k*90+89 days before the cut.
        core::plataforma::SumaCompensada bloques[PERIODOS_HISTORICOS + 1];
        std::size_t primera = Columna::NINGUNA;
        for (const std::size_t i : filas) {
            if (!venta[i]) continue;
            if (primera == Columna::NINGUNA) primera = i;
            if (!fechas.valido(i) || fechas[i] < inicio_total || fecha_corte < fechas[i]) continue;
            bloques[(fecha_corte - fechas[i]) / DIAS_VENTANA].sumar(cantidades.valido(i) ? cantidades[i] : 0.0);
        }
        const double actual = bloques[0].total();
        // A pair with no positive volume in the current block is not reported as a drop; this
        // detector covers only products still being bought.
        if (!(actual > 0)) continue;
        previos.clear();
        int positivos = 0;
        for (int k = 1; k <= PERIODOS_HISTORICOS; ++k) {
            previos.push_back(bloques[k].total());
            if (previos.back() > 0) ++positivos;
        }
        // At least two of the four earlier blocks need positive volume, so a single past purchase
        // does not pass as a habit.
        if (positivos < 2) continue;
        // Blocks without purchases take part as zeros and lower the reference: 100, 80, 0 and 0
        // give a median of 40, not 90.
        const double usual = core::plataforma::mediana_de(previos);
        // Two positive blocks do not guarantee a positive median, since the other totals may be
        // negative: 10, 10, -20 and -20 give -5. The test also protects the division that follows.
        if (!(usual > 0)) continue;
        // Relative change against the usual block: 25 units against a usual 100 give -0.75, and 80
        // give -0.20, which the next test drops as too small.
        const double var = actual / usual - 1;
        if (var > -0.30) continue;

        cliente_id.push_back(cid);
        producto_id.push_back(pid);
        cantidad_90d.push_back(actual);
        habitual.push_back(usual);
        variacion.push_back(var);
        // Tested from the deepest drop upwards, so the order matters: -0.75 is CRÍTICA, -0.55 is
        // FUERTE and -0.35 falls through to SIGNIFICATIVA.
        nivel.push_back(var <= -0.70 ? "CRÍTICA" : var <= -0.50 ? "FUERTE" : "SIGNIFICATIVA");
        fila_nombres.push_back(primera);
    }

    Tabla t = claves_y_nombres(std::move(cliente_id), std::move(producto_id), fila_nombres, nombres);
    t.agregar_columna("cantidad_90d", Columna(std::move(cantidad_90d)));
    t.agregar_columna("cantidad_habitual_90d", Columna(std::move(habitual)));
    t.agregar_columna("variacion_volumen_pct", Columna(std::move(variacion)));
    t.agregar_columna("nivel_volumen", Columna(std::move(nivel)));
    return t;
}

}  // namespace

Tabla detectar_caida_volumen(const Tabla& datos, const Tabla& perfiles_cliente, Fecha fecha_corte) {
    const auto grupos = datos.agrupar({"cliente_id_orbel", "producto_id_orbel"});
    return caidas(datos, grupos, ventas_de(datos), perfiles_cliente, fecha_corte, {.lineas = &datos});
}

namespace {

ResultadoRecuperarSku calcular_recuperar_sku(const ContextoAnalisis& ctx) {
    const auto datos = rec::detalle::lineas_recuperar(ctx);
    // The lines whose product is in the master; usually all of them.
    Tabla filtradas;
    // Points at the shared memoised lines and switches to the filtered copy only when some line
    // has an unknown product. `filtradas` is declared outside the `if` because the pointer may
    // refer to it until the function ends.
    const Tabla* lineas = &datos->lineas;
    if (!datos->todas_con_producto) {
        filtradas = datos->lineas.filtrar(datos->con_producto);
        lineas = &filtradas;
    }
    // Checked before the client run is requested, so a company without product lines fails with
    // this message and without that work.
    if (lineas->filas() == 0) throw core::plataforma::ErrorValor(SIN_LINEAS);
    const auto clientes = rec::ejecutar_recuperar(ctx);
    const Mascara venta = lineas->booleanos("es_venta").igual(1);
    // The lean lines carry no name columns, so the null first member sends claves_y_nombres to the
    // masters.
    const FuenteNombres nombres{nullptr, &ctx.clientes(), &ctx.productos()};
    ResultadoRecuperarSku r;
    // The cut is taken from the client run, so client states, active products and volume blocks
    // all refer to the same day.
    r.fecha_corte = clientes->fecha_corte;
    // Grouped once and passed to both detectors. The groups hold row numbers of `*lineas`, so they
    // must be used with that same table and with the `venta` mask built from it.
    const auto grupos = lineas->agrupar({"cliente_id_orbel", "producto_id_orbel"});
    r.sku_abandonados = abandonos(*lineas, grupos, venta, clientes->resultado_clientes, r.fecha_corte, nombres);
    r.caidas_volumen = caidas(*lineas, grupos, venta, clientes->resultado_clientes, r.fecha_corte, nombres);
    return r;
}

}  // namespace

std::shared_ptr<const ResultadoRecuperarSku> ejecutar_recuperar_sku(const ContextoAnalisis& ctx) {
    // The key starts with "recuperar", the prefix PASOS_RECUPERAR declares for the steps of this
    // engine; a new name should keep it.
    return ctx.memo<ResultadoRecuperarSku>("recuperar_sku", [&] { return calcular_recuperar_sku(ctx); });
}

ResultadoRecuperarSku ejecutar_recuperar_sku(std::int64_t empresa_id) {
    // Calculates directly instead of going through the memo, because the context is discarded as
    // soon as the result is returned.
    return calcular_recuperar_sku(*ContextoAnalisis::cargar(empresa_id));
}

namespace {

std::size_t clientes_distintos(const Tabla& t) {
    if (t.filas() == 0) return 0;
    return core::plataforma::valores_unicos(t, "cliente_id_orbel").size();
}

}  // namespace

void mostrar_resultados(const ResultadoRecuperarSku& resultado) {
    const std::string linea(100, '=');
    std::string s;
    s += linea + "\nORBEL COMERCIAL - RECUPERAR / PRODUCTOS\n" + linea + "\n";
    s += "Fecha de corte: " + core::plataforma::texto_iso(resultado.fecha_corte) + "\n\n";
    s += "SKU abandonados: " + std::to_string(resultado.sku_abandonados.filas()) + "\n";
    s += "Clientes con SKU abandonado: " + std::to_string(clientes_distintos(resultado.sku_abandonados)) + "\n\n";
    s += "CONFIANZA SKU ABANDONADO\n" + rec::detalle::texto_conteos(resultado.sku_abandonados, "confianza_sku", "  ");
    s += "\nCaídas de volumen: " + std::to_string(resultado.caidas_volumen.filas()) + "\n";
    s += "Clientes con caída de volumen: " + std::to_string(clientes_distintos(resultado.caidas_volumen)) + "\n\n";
    s += "NIVELES CAÍDA DE VOLUMEN\n" + rec::detalle::texto_conteos(resultado.caidas_volumen, "nivel_volumen", "  ");
    // The whole report is assembled first and written in one call. fputs prints the text
    // literally, so a percent sign in the data is not taken as a format.
    std::fputs(s.c_str(), stdout);
    std::fflush(stdout);
}

}  // namespace core::motores::recuperar_sku

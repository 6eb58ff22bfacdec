// CRECER, base: loading with tolerant column names, the cut date, the base
// stage and the memo of its company form.
#include "core/motores/crecer/crecer.hpp"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <algorithm>
#include <filesystem>
#include <list>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

#include "core/almacen/esquema.hpp"
#include "core/almacen/memo_estado_datos.hpp"
#include "core/almacen/database.hpp"
#include "core/motores/comun/orden_claves.hpp"
#include "core/motores/crecer/crecer_detalle.hpp"
#include "core/plataforma/errores.hpp"
#include "core/plataforma/formato.hpp"
#include "core/plataforma/imprimir.hpp"
#include "core/plataforma/texto.hpp"
#include "core/almacen/sqlite_context.hpp"

namespace core::motores::crecer_detalle {

using core::plataforma::TipoColumna;

// Gives one optional per row, so positions still match the table and a null stays empty instead of
// becoming 0. Integers are widened to double, which is exact only up to 2^53; a column of another
// type is converted value by value.
std::vector<std::optional<double>> numeros(const core::plataforma::Tabla& t, const std::string& columna) {
    const auto& c = t.columna(columna);
    std::vector<std::optional<double>> r(t.filas());
    if (c.tipo() == TipoColumna::real) {
        const auto v = t.reales(columna);
        for (std::size_t i = 0; i < r.size(); ++i)
            if (v.valido(i)) r[i] = v[i];
    } else if (c.tipo() == TipoColumna::entero) {
        const auto v = t.enteros(columna);
        for (std::size_t i = 0; i < r.size(); ++i)
            if (v.valido(i)) r[i] = static_cast<double>(v[i]);
    } else {
        for (std::size_t i = 0; i < r.size(); ++i) r[i] = core::plataforma::real_desde_valor(c.valor(i));
    }
    return r;
}

void imprimir_cabecera(const std::string& titulo, std::size_t ancho, const char* version, std::int64_t empresa_id,
                       core::plataforma::Fecha fecha_corte, core::plataforma::Fecha fecha_maxima) {
    using core::plataforma::imprimir;
    imprimir();
    imprimir(linea('=', ancho));
    imprimir(titulo);
    imprimir(linea('=', ancho));
    imprimir(std::string("Versión módulo: ") + version);
    imprimir("Empresa: " + std::to_string(empresa_id));
    imprimir("Fecha de corte: " + core::plataforma::texto_iso(fecha_corte));
    imprimir("Última fecha disponible: " + core::plataforma::texto_iso(fecha_maxima));
}

}  // namespace core::motores::crecer_detalle

namespace core::motores::crecer {

using core::plataforma::Columna;
using core::plataforma::ErrorValor;
using core::plataforma::Mascara;
using core::plataforma::TipoColumna;

namespace {

const std::vector<std::string> EMPRESA{"empresa_id", "id_empresa"};
const std::vector<std::string> FECHA{"fecha", "fecha_venta", "fecha_documento"};
const std::vector<std::string> CLIENTE_ID{"cliente_id_orbel", "cliente_id", "id_cliente"};
const std::vector<std::string> PRODUCTO_ID{"producto_id_orbel", "producto_id", "id_producto"};
const std::vector<std::string> TRATAMIENTO{"tratamiento_movimiento", "tratamiento", "tipo_movimiento_orbel"};

// `interno` is the name the rest of the engine reads; `candidatos` are the spellings accepted for
// it in a loaded table.
struct Opcional {
    const char* interno;
    std::vector<std::string> candidatos;
};
// Resolved with `crear` false: a missing amount column stays absent rather than becoming empty
// text, and preparar_base_crecer() copies just the ones it finds.
const std::vector<Opcional> VENTAS_OPCIONALES{{"cantidad", {"cantidad"}},
                                              {"venta_neta", {"venta_neta", "importe"}},
                                              {"venta_con_impuestos", {"venta_con_impuestos", "total"}},
                                              {"costo_total", {"costo_total", "costo"}}};
const std::vector<Opcional> CLIENTES_OPCIONALES{{"cliente", {"cliente", "razon_social", "nombre_cliente", "nombre"}},
                                                {"segmento", {"segmento", "grupo_cliente", "grupo_cte"}},
                                                {"vendedor", {"vendedor", "nombre_vendedor"}},
                                                {"zona", {"zona"}}};
const std::vector<Opcional> PRODUCTOS_OPCIONALES{{"sku", {"sku", "codigo", "articulo"}},
                                                 {"producto", {"producto", "descripcion", "nombre_producto", "nombre"}},
                                                 {"marca", {"marca"}},
                                                 {"categoria", {"categoria"}},
                                                 {"familia", {"familia"}}};

// Renames the column found for `interno` (when it is not already so named).
void renombrar_a(Tabla& t, const std::string& encontrada, const std::string& interno) {
    // Without this return the next line would drop the very column that was found, leaving nothing
    // to rename.
    if (encontrada == interno) return;
    if (t.tiene_columna(interno)) t.eliminar_columnas({interno});  // an exact-name column loses to the match
    t.renombrar({{encontrada, interno}});
}

// The dereference relies on the two-argument encontrar_columna() treating the column as required,
// so that a missing one throws instead of coming back empty.
void resolver(Tabla& t, const std::vector<std::string>& candidatos, const std::string& interno) {
    renombrar_a(t, *encontrar_columna(t.nombres(), candidatos), interno);
}

// Optional columns: found ones renamed, then the missing ones created empty.
void resolver_opcionales(Tabla& t, const std::vector<Opcional>& opcionales, bool crear) {
    // The names are read again on each turn because renombrar_a() may have renamed or removed a
    // column for an earlier entry.
    for (const auto& o : opcionales)
        if (auto c = encontrar_columna(t.nombres(), o.candidatos, false)) renombrar_a(t, *c, o.interno);
    if (!crear) return;
    // This runs after all the renames, so a column is created just when no accepted spelling was
    // present. The filler has one text per row, which lets later steps read the column without
    // testing for it.
    for (const auto& o : opcionales)
        if (!t.tiene_columna(o.interno))
            t.agregar_columna(o.interno, Columna(std::vector<std::string>(t.filas(), std::string())));
}

// Clients of the grow data record: key, the four named columns, segment as
// trimmed text (missing → "").
Tabla preparar_clientes(const Tabla& origen) {
    // The renames and additions below work on a copy, because the context's own table is shared
    // with its other readers and must keep its columns.
    Tabla t = origen.copia();
    resolver(t, CLIENTE_ID, "cliente_id_orbel");
    resolver_opcionales(t, CLIENTES_OPCIONALES, true);
    // A store may hold segment codes as numbers; the column has to be text before textos() can
    // read it below.
    if (t.tipo("segmento") != TipoColumna::texto) t.convertir("segmento", TipoColumna::texto);
    const auto seg = t.textos("segmento");
    // Every element starts blank and just the valid rows are overwritten, so a null segment ends
    // as blank text. preparar_base_crecer() then counts that client among those with an empty
    // segment.
    std::vector<std::string> recortados(seg.size());
    for (std::size_t i = 0; i < seg.size(); ++i)
        if (seg.valido(i)) recortados[i] = core::plataforma::recortar(seg[i]);
    t.agregar_columna("segmento", Columna(std::move(recortados)));
    return t;
}

Tabla preparar_productos(const Tabla& origen) {
    Tabla t = origen.copia();
    resolver(t, PRODUCTO_ID, "producto_id_orbel");
    resolver_opcionales(t, PRODUCTOS_OPCIONALES, true);
    return t;
}

// The exact comparison settles the usual spelling without building new strings; otherwise a text
// such as " venta " is upper-cased and trimmed before it is compared.
bool es_venta(const std::string& s) {
    if (s == "VENTA") return true;
    return core::plataforma::recortar(core::plataforma::mayusculas(s)) == "VENTA";
}

// Nulls are skipped and the ids come out ascending without repeats: 7, null, 5, 7 gives 5, 7. The
// order matters as much as the uniqueness, since contiene() searches these lists by halves.
std::vector<std::int64_t> distintos(const core::plataforma::VistaEnteros& v) {
    std::vector<std::int64_t> r;
    r.reserve(v.size());
    for (std::size_t i = 0; i < v.size(); ++i)
        if (v.valido(i)) r.push_back(v[i]);
    std::sort(r.begin(), r.end());
    r.erase(std::unique(r.begin(), r.end()), r.end());
    return r;
}

// `ordenados` must be ascending, as distintos() leaves it; on an unsorted list the binary search
// could miss an id that is there.
bool contiene(const std::vector<std::int64_t>& ordenados, std::int64_t x) {
    return std::binary_search(ordenados.begin(), ordenados.end(), x);
}

// Base stage record of a context.
RegistroCrecer calcular_registro(const ContextoAnalisis& ctx, const FechaCorte& corte, ConfigCrecer config) {
    if (ctx.lineas().filas() == 0)
        throw ErrorValor("No existen ventas para empresa_id=" + std::to_string(ctx.empresa_id()));
    RegistroCrecer r;
    r.empresa_id = ctx.empresa_id();
    // Copied out first, so that the call below does not read from `config` after it has been moved
    // into the record.
    const std::int64_t dias = config.dias_actividad;
    r.config = std::move(config);
    // Clients and products are normalised here but the lines go in as they are, so the context's
    // lines must already carry the internal column names. cargar_datos_crecer() is the route that
    // renames them.
    r.base = preparar_base_crecer(ctx.lineas(), preparar_clientes(ctx.clientes()), preparar_productos(ctx.productos()),
                                  dias, corte);
    r.fecha_corte = r.base.fecha_corte;
    r.fecha_maxima_disponible = r.base.fecha_maxima_disponible;
    return r;
}

// What a context memoises for the base stage: the shared record itself, so a
// record from the company memo can be handed to a fresh context.
struct BaseCompartida {
    std::shared_ptr<const RegistroCrecer> registro;
};
// ejecutar_crecer() on a context looks the record up under this key, and both forms of
// contexto_cadena_crecer() plant theirs under it; the key and the stored type must stay the same
// in all three.
const std::string CLAVE_BASE = "crecer";

// ---- memo of the company forms

// The requested cut, this memo's own key part beside the company and the
// state of its stored data.
struct ClaveMemo {
    // Part of the comparison, so an absent cut never equals a date whose `dias` is 0.
    int tipo;  // 0 absent, 1 text, 2 date
    std::string texto;
    std::int32_t dias;
    bool operator==(const ClaveMemo&) const = default;
};

// The text is kept as given, not parsed. "2024-03-01" and the date object for that day therefore
// make two entries holding equal results: a repeated calculation at worst, never a wrong match. An
// invalid text is also accepted here and rejected later, by normalizar_fecha_corte().
ClaveMemo clave_de(const FechaCorte& corte) {
    if (!corte) return {0, {}, 0};
    if (const auto* t = std::get_if<std::string>(&*corte)) return {1, *t, 0};
    return {2, {}, std::get<Fecha>(*corte).dias};
}

constexpr std::size_t CAPACIDAD_MEMO = 8;

using MemoBase = core::servicios::lectura_registros::MemoEstadoDatos<ClaveMemo, RegistroCrecer>;

MemoBase& memo_base() {
    static MemoBase m(CAPACIDAD_MEMO);
    return m;
}

// The state of the company's stored data, or nothing without a readable store
// (then nothing is remembered and the load reports the store's fault).
std::optional<core::servicios::lectura_registros::EstadoDatosEmpresa> estado_datos(std::int64_t empresa_id) {
    try {
        SQLite::Database con =
            core::sqlite_context::abrir_existente(core::database::DB_PATH(), "No se encontró la base Orbel en:\n");
        return core::servicios::lectura_registros::estado_datos_empresa(con, empresa_id);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace

// ---------------------------------------------------------------- loading

std::vector<std::string> obtener_columnas_tabla(SQLite::Database& conexion, const std::string& tabla) {
    std::vector<std::string> r;
    SQLite::Statement st(conexion, "SELECT name FROM pragma_table_info(?) ORDER BY cid");
    st.bind(1, tabla);
    while (st.executeStep()) r.push_back(st.getColumn(0).getString());
    return r;
}

std::optional<std::string> encontrar_columna(const std::vector<std::string>& columnas,
                                             const std::vector<std::string>& candidatos, bool obligatoria) {
    // An empty result leaves here only for an optional column; a required one that was not found
    // falls through to the error, which lists every accepted name.
    if (auto c = core::esquema::primera_columna(columnas, candidatos, true); c || !obligatoria) return c;
    std::string lista;
    for (const auto& c : candidatos) lista += (lista.empty() ? "" : ", ") + c;
    throw ErrorValor("No se encontró ninguna de estas columnas: " + lista);
}

// An absent cut stays absent, and the caller then falls back to the latest sale. Text is tried as
// ISO first and as day-month-year second; text that fits neither is an error, so a mistyped date
// is never taken for "no date". The message quotes the text before trimming.
std::optional<Fecha> normalizar_fecha_corte(const FechaCorte& fecha_corte) {
    if (!fecha_corte) return std::nullopt;
    if (const auto* f = std::get_if<Fecha>(&*fecha_corte)) return *f;
    const std::string& texto = std::get<std::string>(*fecha_corte);
    const std::string_view limpio = core::plataforma::recortar_vista(texto);
    if (auto f = core::plataforma::fecha_desde_iso(limpio)) return f;
    if (auto f = core::plataforma::fecha_desde_dmy(limpio)) return f;
    throw ErrorValor("Fecha de corte inválida: " + texto);
}

Contexto cargar_contexto_crecer(std::int64_t empresa_id) {
    Contexto ctx;
    {
        // Read-write handle that never creates the file (a read-only open of a
        // WAL store without its shared-memory file can fail); nothing is written.
        SQLite::Database con =
            core::sqlite_context::abrir_existente(core::database::DB_PATH(), "No se encontró la base Orbel en:\n");
        // The column checks and the load share this transaction, so an import that commits in
        // between cannot make them see different stores.
        core::sqlite_context::Transaccion lectura(con);  // one snapshot
        const auto ventas = obtener_columnas_tabla(con, "ventas");
        const auto clientes = obtener_columnas_tabla(con, "clientes");
        const auto productos = obtener_columnas_tabla(con, "productos");
        if (ventas.empty()) throw ErrorValor("La tabla 'ventas' no existe o no tiene columnas.");
        if (clientes.empty()) throw ErrorValor("La tabla 'clientes' no existe o no tiene columnas.");
        if (productos.empty()) throw ErrorValor("La tabla 'productos' no existe o no tiene columnas.");
        // Called for the exception alone: each table needs a company column, and the name found is
        // not used here.
        encontrar_columna(ventas, EMPRESA);
        encontrar_columna(clientes, EMPRESA);
        encontrar_columna(productos, EMPRESA);
        ctx = ContextoAnalisis::cargar(con, empresa_id);
        lectura.confirmar();
    }
    // Checked outside the block, when the transaction has ended and the connection is already
    // closed; the context must not depend on either.
    if (ctx->lineas().filas() == 0) throw ErrorValor("No existen ventas para empresa_id=" + std::to_string(empresa_id));
    return ctx;
}

DatosCrecer cargar_datos_crecer(const ContextoAnalisis& ctx) {
    if (ctx.lineas().filas() == 0)
        throw ErrorValor("No existen ventas para empresa_id=" + std::to_string(ctx.empresa_id()));
    DatosCrecer d;
    const Tabla& lineas = ctx.lineas();
    const auto columnas = lineas.nombres();
    const std::string fecha = *encontrar_columna(columnas, FECHA);
    // These three results are dropped on purpose: a missing column is reported before any row is
    // filtered or copied.
    encontrar_columna(columnas, CLIENTE_ID);
    encontrar_columna(columnas, PRODUCTO_ID);
    encontrar_columna(columnas, TRATAMIENTO);
    // Lines without a date are left out. When the column was not loaded as dates at all, the
    // all-false mask leaves no lines, rather than asking fechas() for a column of another type.
    d.ventas = lineas.filtrar(lineas.columna(fecha).tipo() == TipoColumna::fecha ? lineas.fechas(fecha).validos()
                                                                                 : Mascara(lineas.filas(), false));
    resolver(d.ventas, FECHA, "fecha");
    resolver(d.ventas, CLIENTE_ID, "cliente_id_orbel");
    resolver(d.ventas, PRODUCTO_ID, "producto_id_orbel");
    resolver(d.ventas, TRATAMIENTO, "tratamiento_movimiento");
    resolver_opcionales(d.ventas, VENTAS_OPCIONALES, false);
    d.clientes = preparar_clientes(ctx.clientes());
    d.productos = preparar_productos(ctx.productos());
    return d;
}

DatosCrecer cargar_datos_crecer(std::int64_t empresa_id) {
    return cargar_datos_crecer(*cargar_contexto_crecer(empresa_id));
}

// ---------------------------------------------------------------- base stage

BaseCrecer preparar_base_crecer(const DatosCrecer& datos, std::int64_t dias_actividad, const FechaCorte& fecha_corte) {
    return preparar_base_crecer(datos.ventas, datos.clientes, datos.productos, dias_actividad, fecha_corte);
}

// Expects tables that already use the internal column names. It marks the dated VENTA lines, fixes
// the cut from them, keeps the lines up to the cut and slices the activity window out of those.
// The active clients and products come from the window, while the client–product portfolio comes
// from the whole history up to the cut. Each stage reads the result of the one before, so the
// order matters.
BaseCrecer preparar_base_crecer(const Tabla& ventas_cargadas, const Tabla& clientes, const Tabla& productos,
                                std::int64_t dias_actividad, const FechaCorte& fecha_corte) {
    const std::size_t n = ventas_cargadas.filas();
    const auto fechas = ventas_cargadas.fechas("fecha");
    std::size_t fechadas = 0;
    // Counted apart from the VENTA test below, so that having no dated lines and having dated
    // lines without a sale give different errors.
    for (std::size_t i = 0; i < n; ++i) fechadas += fechas.valido(i);
    if (fechadas == 0) throw ErrorValor("No existen ventas para preparar CRECER.");

    const auto trat = ventas_cargadas.textos("tratamiento_movimiento");
    Mascara venta(n);
    bool hay_venta = false;
    // Starts at the lowest day so that the first sale replaces it; the `hay_venta` check below
    // keeps this starting value from being used as a date.
    Fecha maxima(INT32_MIN);
    // Whether each text of the treatment column reads as VENTA, decided once per text.
    std::vector<std::int8_t> venta_de_codigo(trat.diccionario().size(), -1);
    for (std::size_t i = 0; i < n; ++i) {
        if (!fechas.valido(i) || !trat.valido(i)) continue;
        // A reference, so the verdict is written back for the text's code: -1 undecided, 0 no, 1
        // yes. A thousand lines sharing the text "Venta" call es_venta() once.
        std::int8_t& es = venta_de_codigo[trat.codigo(i)];
        if (es < 0) es = es_venta(trat[i]) ? 1 : 0;
        if (es == 0) continue;
        venta.fijar(i, true);
        hay_venta = true;
        // Only VENTA lines get this far, so a later line of another treatment does not move the
        // latest available date.
        maxima = std::max(maxima, fechas[i]);
    }
    if (!hay_venta) throw ErrorValor("No existen movimientos internos VENTA para ejecutar CRECER.");

    BaseCrecer b;
    b.fecha_maxima_disponible = maxima;
    const std::optional<Fecha> pedido = normalizar_fecha_corte(fecha_corte);
    // A cut on the day of the last sale is accepted; one day later is rejected, because the window
    // would end in days without data.
    if (pedido && *pedido > maxima)
        throw ErrorValor("La fecha de corte solicitada (" + core::plataforma::texto_iso(*pedido) +
                         ") es posterior a la última venta disponible (" + core::plataforma::texto_iso(maxima) + ").");
    b.fecha_corte = pedido.value_or(maxima);

    Mascara hasta_corte = venta && fechas.menor_igual(b.fecha_corte);
    // Reached when the requested cut precedes the first sale: with sales from 10 to 20 March, a
    // cut on 5 March passes the check above but leaves no lines.
    if (hasta_corte.contar() == 0)
        throw ErrorValor("No existen movimientos VENTA hasta " + core::plataforma::texto_iso(b.fecha_corte) + ".");
    if (dias_actividad <= 0) throw ErrorValor("dias_actividad debe ser mayor que cero.");
    b.dias_actividad = dias_actividad;
    // Both ends of the window count, hence the minus one: 30 days ending on 30 June start on 1
    // June (30 June less 29 days).
    b.fecha_inicio_actividad = b.fecha_corte - static_cast<std::int32_t>(dias_actividad - 1);

    // The base keeps the line columns the grow engine reads; the context (or
    // the grow data record) keeps every column of the lines.
    std::vector<std::string> columnas;
    for (const char* c : {"fecha", "cliente_id_orbel", "producto_id_orbel", "tratamiento_movimiento", "cantidad",
                          "venta_neta", "venta_con_impuestos", "costo_total"})
        if (ventas_cargadas.tiene_columna(c)) columnas.emplace_back(c);
    {
        std::vector<std::size_t> filas;
        filas.reserve(hasta_corte.contar());
        for (std::size_t i = 0; i < n; ++i)
            if (hasta_corte[i]) filas.push_back(i);
        b.ventas = ventas_cargadas.tomar(filas, columnas);
    }
    // Every line kept has passed es_venta(), so variants such as " venta " can be replaced by the
    // one spelling without changing any line's meaning.
    b.ventas.agregar_columna("tratamiento_movimiento", crecer_detalle::textos_iguales(b.ventas.filas(), "VENTA"));
    // A lower bound is enough, since `b.ventas` already stops at the cut.
    b.ventas_recientes = b.ventas.filtrar(b.ventas.fechas("fecha").mayor_igual(b.fecha_inicio_actividad));
    b.clientes_activos = distintos(b.ventas_recientes.enteros("cliente_id_orbel"));
    b.productos_activos = distintos(b.ventas_recientes.enteros("producto_id_orbel"));

    {
        const auto ids = clientes.enteros("cliente_id_orbel");
        Mascara activo(clientes.filas());
        for (std::size_t i = 0; i < ids.size(); ++i)
            activo.fijar(i, ids.valido(i) && contiene(b.clientes_activos, ids[i]));
        // Filtered before repeats are dropped, leaving one row per active client. A client with
        // recent sales but no row in the clients table stays in `clientes_activos` and is missing
        // here, so the two sizes may differ.
        b.clientes = clientes.filtrar(activo).sin_duplicados({"cliente_id_orbel"});
    }
    // Products are not limited to the active ones, unlike clients.
    b.productos = productos.sin_duplicados({"producto_id_orbel"});

    // Distinct client–product pairs, first occurrence kept in place.
    {
        const auto c = b.ventas.enteros("cliente_id_orbel");
        const auto p = b.ventas.enteros("producto_id_orbel");
        // The rows with both ids sorted by pair (then row): each pair's first
        // row starts its run.
        std::vector<std::uint32_t> validas;
        validas.reserve(c.size());
        for (std::size_t i = 0; i < c.size(); ++i)
            if (c.valido(i) && p.valido(i)) validas.push_back(static_cast<std::uint32_t>(i));
        const auto orden = orden_por_claves(
            2, validas.size(), [&](std::size_t k, std::size_t x) { return k == 0 ? c[validas[x]] : p[validas[x]]; });
        std::vector<std::uint8_t> primera(c.size(), 0);
        for (std::size_t k = 0; k < orden.size(); ++k) {
            const std::size_t i = validas[orden[k]];
            if (k == 0) {
                primera[i] = 1;
                continue;
            }
            const std::size_t anterior = validas[orden[k - 1]];
            primera[i] = c[i] != c[anterior] || p[i] != p[anterior];
        }
        std::vector<std::int64_t> pc, pp;
        std::vector<std::int64_t> ac, ap;
        // Walks the lines in table order, not in sorted order, so the portfolio keeps the order of
        // first appearance: (7,3), (5,1), (5,2) in the example above.
        for (std::size_t i = 0; i < c.size(); ++i) {
            if (!primera[i]) continue;
            pc.push_back(c[i]);
            pp.push_back(p[i]);
            // The client must be active but the pair may be older than the window: a product
            // bought once long before still counts for a client who bought anything recently.
            if (contiene(b.clientes_activos, c[i])) {
                ac.push_back(c[i]);
                ap.push_back(p[i]);
            }
        }
        b.portafolio.agregar_columna("cliente_id_orbel", Columna(std::move(pc)));
        b.portafolio.agregar_columna("producto_id_orbel", Columna(std::move(pp)));
        // Copied rather than moved, because `ac` is still needed below for the counts per client
        // and the number of relations.
        b.portafolio_clientes_activos.agregar_columna("cliente_id_orbel", Columna(ac));
        b.portafolio_clientes_activos.agregar_columna("producto_id_orbel", Columna(ap));
        // Pairs are distinct, so a client's rows count its distinct products.
        std::unordered_map<std::int64_t, std::int64_t> por_cliente;
        for (auto id : ac) ++por_cliente[id];
        std::vector<double> cuentas;
        cuentas.reserve(por_cliente.size());
        for (const auto& [id, k] : por_cliente) cuentas.push_back(static_cast<double>(k));
        // Without any pair of an active client the mean and the median keep their initial values.
        // With client 7 holding one product and client 5 two, the counts are 1 and 2 and the mean
        // is 1.5.
        if (!cuentas.empty()) {
            b.promedio_productos_cliente = crecer_detalle::media(cuentas);
            b.mediana_productos_cliente = core::plataforma::mediana_de(cuentas);
        }
        b.relaciones_cliente_sku = static_cast<std::int64_t>(ac.size());
    }

    {
        const auto seg = b.clientes.textos("segmento");
        std::unordered_set<std::string> vistos;
        for (std::size_t i = 0; i < seg.size(); ++i) {
            // Blank text is a distinct value here too: clients with segments A, A and blank give
            // `segmentos` 2 and `clientes_segmento_vacio` 1.
            if (seg.valido(i)) vistos.insert(seg[i]);
            if (!seg.valido(i) || core::plataforma::es_blanco(seg[i])) ++b.clientes_segmento_vacio;
        }
        b.segmentos = static_cast<std::int64_t>(vistos.size());
    }
    return b;
}

// The parameters and the cut are read inside the callback, so a context that already holds a base
// record, such as one from contexto_cadena_crecer(), returns it without consulting either.
std::shared_ptr<const RegistroCrecer> ejecutar_crecer(const ContextoAnalisis& ctx) {
    return ctx
        .memo<BaseCompartida>(CLAVE_BASE,
                              [&] {
                                  ConfigCrecer config = core::config_crecer::obtener_config_crecer(ctx.empresa_id());
                                  FechaCorte corte;
                                  if (ctx.fecha_corte()) corte = *ctx.fecha_corte();
                                  return BaseCompartida{std::make_shared<const RegistroCrecer>(
                                      calcular_registro(ctx, corte, std::move(config)))};
                              })
        ->registro;
}

std::shared_ptr<const RegistroCrecer> ejecutar_crecer(std::int64_t empresa_id, const FechaCorte& fecha_corte) {
    const ClaveMemo clave = clave_de(fecha_corte);
    MemoBase& memo = memo_base();
    // Taken before the load, and the order matters: if the store changes in between, the newer
    // data is filed under the older state, and a lookup with the new state calculates again. Read
    // afterwards, the state could label old data as current.
    const auto estado = estado_datos(empresa_id);
    if (estado)
        if (auto registro = memo.buscar(empresa_id, *estado, clave)) return registro;
    // The store first: the parameters' first read creates their table.
    const Contexto ctx = cargar_contexto_crecer(empresa_id);
    ConfigCrecer config = core::config_crecer::obtener_config_crecer(empresa_id);
    auto registro = std::make_shared<const RegistroCrecer>(calcular_registro(*ctx, fecha_corte, std::move(config)));
    // `registro` is moved into the memo, so the pointer to return is the one guardar() hands back.
    // Without a state the record is returned but not remembered.
    return estado ? memo.guardar(empresa_id, *estado, clave, std::move(registro)) : registro;
}

void limpiar_cache_crecer() { memo_base().limpiar(); }

std::size_t entradas_cache_crecer() { return memo_base().entradas(); }

Contexto contexto_cadena_crecer(std::int64_t empresa_id, const FechaCorte& fecha_corte) {
    auto registro = ejecutar_crecer(empresa_id, fecha_corte);
    // The tables are empty because the steps that follow take the base from the record. The date
    // passed is the record's resolved cut, as the requested one may be absent.
    auto ctx = ContextoAnalisis::desde_tablas(empresa_id, Tabla{}, Tabla{}, Tabla{}, registro->fecha_corte);
    // Must happen before the context is handed out: with nothing planted, ejecutar_crecer() on it
    // would try to calculate from zero lines and throw.
    ctx->memo<BaseCompartida>(CLAVE_BASE, [&] { return BaseCompartida{registro}; });
    return ctx;
}

// ---------------------------------------------------------------- console

void mostrar_resultados(const RegistroCrecer& r) {
    using core::plataforma::imprimir;
    using core::plataforma::miles_entero;
    const auto& b = r.base;
    crecer_detalle::imprimir_cabecera(" ORBEL COMERCIAL - CRECER / BASE COMERCIAL", 90, VERSION_MODULO, r.empresa_id,
                                      r.fecha_corte, r.fecha_maxima_disponible);
    imprimir("Ventana de actividad: " + core::plataforma::texto_iso(b.fecha_inicio_actividad) + " a " +
             core::plataforma::texto_iso(b.fecha_corte));
    imprimir("Días de actividad configurados: " + std::to_string(r.config.dias_actividad));
    imprimir("Clientes activos: " + miles_entero(static_cast<std::int64_t>(b.clientes_activos.size())));
    imprimir("Productos activos: " + miles_entero(static_cast<std::int64_t>(b.productos_activos.size())));
    imprimir("Segmentos: " + miles_entero(b.segmentos));
    imprimir("Clientes con segmento vacío: " + miles_entero(b.clientes_segmento_vacio));
    imprimir("Relaciones cliente-SKU: " + miles_entero(b.relaciones_cliente_sku));
    imprimir("Mediana de productos por cliente: " + core::plataforma::fijo(b.mediana_productos_cliente, 1));
    imprimir("Promedio de productos por cliente: " + core::plataforma::fijo(b.promedio_productos_cliente, 1));
}

// Calculates from a history already in memory, with the caller's parameters, and bypasses the
// company memo: that memo's key has no place for a different configuration. Repeated calls with
// the same cut therefore calculate again.
Contexto contexto_cadena_crecer(const ContextoAnalisis& historia, Fecha corte, const ConfigCrecer& config) {
    auto registro = std::make_shared<const RegistroCrecer>(calcular_registro(historia, FechaCorte{corte}, config));
    auto ctx = ContextoAnalisis::desde_tablas(historia.empresa_id(), Tabla{}, Tabla{}, Tabla{}, corte);
    ctx->memo<BaseCompartida>(CLAVE_BASE, [&] { return BaseCompartida{registro}; });
    return ctx;
}

}  // namespace core::motores::crecer

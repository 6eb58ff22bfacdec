// VIZAZIZO economic base: loading, column resolution, the movement table, the
// working sets and their statistics, and the base's console report.
#include "core/motores/proteger/proteger.hpp"

#include <SQLiteCpp/Database.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>
#include <unordered_map>

#include "core/almacen/esquema.hpp"
#include "core/almacen/database.hpp"
#include "core/motores/proteger/proteger_detalle.hpp"
#include "core/plataforma/errores.hpp"
#include "core/plataforma/formato.hpp"
#include "core/plataforma/texto.hpp"
#include "core/almacen/sqlite_context.hpp"

namespace core::motores::proteger {

using core::plataforma::ErrorValor;
using core::plataforma::Mascara;
using core::plataforma::TipoColumna;
using core::plataforma::Valor;
using detalle::NA;

namespace {

const std::string MENSAJE_SIN_BASE = "No existe la base de datos:\n";

// Takes the options as a vector so that callers can write a braced list, which the std::span
// parameter of resolver_columna does not accept in C++20.
std::optional<std::string> resolver(const std::vector<std::string>& columnas, std::vector<std::string> opciones,
                                    bool obligatoria = false, std::string_view descripcion = {}) {
    return resolver_columna(columnas, opciones, obligatoria, descripcion);
}

// The company column of `ventas`, from the table's own column list.
std::string columna_empresa(SQLite::Database& con) {
    const Tabla info =
        core::plataforma::leer_consulta(con, "PRAGMA table_info(ventas)", {}, {{"name", TipoColumna::texto}});
    if (info.filas() == 0) throw ErrorValor("No existe la tabla ventas o no contiene columnas.");
    const auto nombres = info.textos("name");
    const std::vector<std::string> columnas(nombres.begin(), nombres.end());
    // The dereference relies on the `true`: a required column is either found or reported by an
    // exception, so an empty optional cannot arrive here.
    return *resolver(columnas, {"empresa_id"}, true, "empresa_id");
}

SQLite::Database abrir_base() {
    return core::sqlite_context::abrir_existente(obtener_ruta_base_datos(), MENSAJE_SIN_BASE);
}

// Shared by the direct loader and the context path, so both report a company without sales with
// the same text.
[[noreturn]] void sin_ventas(std::int64_t empresa_id) {
    throw ErrorValor("No existen ventas para empresa_id " + std::to_string(empresa_id) + ".");
}

// The date column as dates: dates stay, texts are read leniently (unreadable
// is missing), any other type reads as missing.
Columna como_fechas(const Columna& c) {
    if (c.tipo() == TipoColumna::fecha) return c;
    if (c.tipo() == TipoColumna::texto) return c.convertida(TipoColumna::fecha);
    // The all-missing column keeps the row count, so row indices still match;
    // preparar_base_proteger then stops because it finds no valid date.
    return Columna(TipoColumna::fecha, c.size());
}

// Kind of each row's treatment, trimmed and upper-cased (missing reads as ""):
// VENTA, AJUSTE or any other. Each distinct text is looked at once.
enum Clase : std::uint8_t { OTRO, VENTA, AJUSTE };
std::vector<std::uint8_t> clases_tratamiento(const Columna& c) {
    // `convertida` is filled only when the column is not text already. `texto` refers to one or
    // the other, which spares a copy of a text column, and `convertida` must stay alive as long as
    // `texto` is used.
    const Columna convertida = c.tipo() == TipoColumna::texto ? Columna() : c.convertida(TipoColumna::texto);
    const Columna& texto = c.tipo() == TipoColumna::texto ? c : convertida;
    const core::plataforma::Textos& t = texto.textos();
    // One class per dictionary entry, indexed by text code. With 100,000 rows and three distinct
    // texts, trimming and upper-casing run three times, and the row loop below only looks codes
    // up.
    std::vector<std::uint8_t> por_codigo(t.dic->size(), OTRO);
    for (std::uint32_t k = 0; k < por_codigo.size(); ++k) {
        const std::string n = core::plataforma::mayusculas(core::plataforma::recortar((*t.dic)[k]));
        por_codigo[k] = n == "VENTA" ? VENTA : n == "AJUSTE" ? AJUSTE : OTRO;
    }
    std::vector<std::uint8_t> r(t.size(), OTRO);
    // A missing row stays OTRO without its code being read, so preparar_base_proteger later drops
    // it together with the other treatments.
    for (std::size_t i = 0; i < r.size(); ++i)
        if (texto.valido(i)) r[i] = por_codigo[t.codigos[i]];
    return r;
}

// A numeric mapped column of `t`, or all missing when the field has no column.
std::vector<double> numeros(const Tabla& t, const std::optional<std::string>& columna) {
    // NaN stands for a missing number in these plain vectors. It passes through arithmetic and
    // makes comparisons false, and the derived columns in preparar_base_proteger depend on both.
    std::vector<double> r(t.filas(), NA);
    if (!columna) return r;
    const Columna& origen = t.columna(*columna);
    const Columna convertida = origen.tipo() == TipoColumna::real ? Columna() : convertir_numerico(origen);
    const Columna& c = origen.tipo() == TipoColumna::real ? origen : convertida;
    const auto& d = c.datos<double>();
    for (std::size_t i = 0; i < r.size(); ++i)
        if (c.valido(i)) r[i] = d[i];
    return r;
}

// Reads the derived columns by name, so it can run only after preparar_base_proteger has added
// them all. `m` already holds nothing but VENTA and AJUSTE rows; `descartados` brings in the count
// of rows that were left out.
EstadisticasBase estadisticas_de(const Tabla& m, std::int64_t descartados) {
    EstadisticasBase e;
    const auto venta = m.booleanos("es_venta");
    const auto ajuste = m.booleanos("es_ajuste");
    const auto cantidad = m.reales("_cantidad");
    const auto neta = m.reales("_venta_neta");
    const auto costo = m.reales("_costo_total");
    const auto precio = m.booleanos("precio_valido");
    const auto margen = m.booleanos("margen_valido");
    core::plataforma::SumaCompensada s_ventas, s_ajustes, s_total;
    e.movimientos = static_cast<std::int64_t>(m.filas());
    e.movimientos_descartados_tratamiento = descartados;
    for (std::size_t i = 0; i < m.filas(); ++i) {
        // A missing net amount adds 0, so one incomplete row cannot turn the totals into NaN. The
        // row is still counted as a movement.
        const double n = neta.valido(i) ? neta[i] : 0.0;
        s_total.sumar(n);
        e.filas_precio_valido += precio[i];
        e.filas_margen_valido += margen[i];
        if (ajuste[i]) {
            ++e.ajustes;
            s_ajustes.sumar(n);
        }
        // From here on only sales are looked at; the quantity, net and cost counters leave
        // adjustments out.
        if (!venta[i]) continue;
        ++e.ventas;
        s_ventas.sumar(n);
        // The negated form puts missing, zero and negative values in the same counter. The checks
        // are independent: a sale with quantity 0, net 50 and cost -10 counts here and also under
        // negative cost.
        if (!(cantidad.valido(i) && cantidad[i] > 0)) ++e.ventas_cantidad_no_positiva;
        if (!(neta.valido(i) && neta[i] > 0)) ++e.ventas_neta_no_positiva;
        // Missing and negative cost exclude each other, so a sale adds to at most one of these two
        // counters. A cost of exactly 0 adds to neither.
        if (!costo.valido(i)) ++e.ventas_sin_costo;
        else if (costo[i] < 0) ++e.ventas_costo_negativo;
    }
    e.venta_neta_ventas = s_ventas.total();
    e.venta_neta_ajustes = s_ajustes.total();
    e.impacto_neto_economico = s_total.total();
    return e;
}

}  // namespace

// ---------------------------------------------------------------- loading

std::vector<std::pair<std::string, std::optional<std::string>>> ColumnasInternas::en_orden() const {
    // The console report prints the pairs in this order. Optional fields may be empty, which means
    // that the sales table has no such column.
    return {{"fecha", fecha},
            {"tratamiento", tratamiento},
            {"cantidad", cantidad},
            {"venta_neta", venta_neta},
            {"venta_con_impuestos", venta_con_impuestos},
            {"impuestos", impuestos},
            {"costo_unitario", costo_unitario},
            {"costo_total", costo_total},
            {"cliente", cliente},
            {"producto", producto},
            {"documento", documento},
            {"linea_documento", linea_documento}};
}

std::filesystem::path obtener_ruta_base_datos() { return core::database::DB_PATH(); }

std::optional<std::string> resolver_columna(std::span<const std::string> columnas,
                                            std::span<const std::string> opciones, bool obligatoria,
                                            std::string_view descripcion) {
    // An optional field with no match returns empty; only a required one goes on to build the
    // error. Without a description the message lists the options themselves, so "a" and "b" read
    // as "a/b".
    if (auto c = core::esquema::primera_columna(columnas, opciones, true); c || !obligatoria) return c;
    std::string que(descripcion);
    if (que.empty())
        for (std::size_t i = 0; i < opciones.size(); ++i) que += (i ? "/" : "") + opciones[i];
    throw ErrorValor("No se encontró la columna interna necesaria para: " + que + ".");
}

CargaProteger cargar_datos_proteger(std::int64_t empresa_id) {
    CargaProteger r;
    r.ruta_bd = obtener_ruta_base_datos();
    SQLite::Database con = abrir_base();
    // The company column is looked up in `ventas`, but the rows are read from `ventas_motor`,
    // which must therefore expose that column under the same name.
    const std::string empresa = columna_empresa(con);
    // SQL parameters can carry values but not identifiers, so the column name is quoted into the
    // text while the company id is bound to the `?`.
    r.ventas = core::plataforma::leer_consulta(
        con, "SELECT * FROM ventas_motor WHERE " + core::sqlite_context::citar_identificador(empresa) + " = ?",
        {Valor{empresa_id}});
    if (r.ventas.filas() == 0) sin_ventas(empresa_id);
    return r;
}

// Maps each field the engine uses to an actual column name. Fecha, tratamiento, cantidad and
// venta_neta throw when absent; the others stay empty, and numeros later turns an empty numeric
// field into missing values.
ColumnasInternas identificar_columnas(const Tabla& ventas) {
    const std::vector<std::string> c = ventas.nombres();
    ColumnasInternas m;
    m.fecha = *resolver(c, {"fecha"}, true, "fecha");
    m.tratamiento = *resolver(
        c, {"tratamiento_movimiento", "tratamiento", "tratamiento_orbel", "tipo_tratamiento", "movimiento_orbel"}, true,
        "tratamiento interno Orbel");
    m.cantidad = *resolver(c, {"cantidad"}, true, "cantidad");
    m.venta_neta = *resolver(c, {"venta_neta", "importe_neto"}, true, "venta_neta");
    m.venta_con_impuestos = resolver(c, {"venta_con_impuestos", "total"});
    m.impuestos = resolver(c, {"impuestos"});
    m.costo_unitario = resolver(c, {"costo_unitario"});
    m.costo_total = resolver(c, {"costo_total", "costo"});
    m.cliente = resolver(c, {"cliente_id_orbel", "cliente_id", "cliente"});
    m.producto = resolver(c, {"producto_id_orbel", "producto_id", "sku", "producto"});
    m.documento = resolver(c, {"documento"});
    m.linea_documento = resolver(c, {"linea_documento", "linea"});
    // Either cost column is enough, because a missing total can be worked out as unit cost times
    // quantity. With neither, no row could have a margin, so the run stops here.
    if (!m.costo_total && !m.costo_unitario)
        throw ErrorValor("VIZAZIZO necesita al menos una de estas columnas internas: costo_total o costo_unitario.");
    return m;
}

// No text means no requested cut, and preparar_base_proteger then takes the latest date available.
// Text that is present but unreadable throws, so a mistyped date is not silently replaced by that
// default.
std::optional<Fecha> normalizar_fecha_corte(const std::optional<std::string>& fecha_corte) {
    if (!fecha_corte) return std::nullopt;
    const auto f = core::plataforma::fecha_desde_iso(core::plataforma::recortar(*fecha_corte));
    if (!f) throw ErrorValor("fecha_corte no es válida. Usa formato YYYY-MM-DD.");
    return f;
}

Columna convertir_numerico(const Columna& serie) {
    // Dates have no numeric reading and leave the switch towards an all-missing real column of the
    // same length. Callers can thus rely on getting a real column with one entry per row.
    switch (serie.tipo()) {
        case TipoColumna::real: return serie;
        case TipoColumna::entero:
        case TipoColumna::texto:
        case TipoColumna::booleano: return serie.convertida(TipoColumna::real);
        case TipoColumna::fecha: break;
    }
    return Columna(TipoColumna::real, serie.size());
}

// ---------------------------------------------------------------- base

BasePreparada preparar_base_proteger(const Tabla& ventas, std::optional<Fecha> fecha_corte) {
    // Each step needs the one before it: the dates settle the cut, cut and treatment settle the
    // mask, and the mask settles `n`. Vectors built after that are indexed by kept row, 0 to n-1,
    // and no longer by row of `ventas`.
    BasePreparada b;
    b.columnas = identificar_columnas(ventas);
    const ColumnasInternas& col = b.columnas;

    const Columna& fecha_origen = ventas.columna(col.fecha);
    const bool convertir_fecha = fecha_origen.tipo() != TipoColumna::fecha;
    // Must live until the end of the function: `fechas` refers into it, and its kept rows are
    // added to the result further down.
    const Columna fecha_convertida = convertir_fecha ? como_fechas(fecha_origen) : Columna();
    const Columna& fechas_col = convertir_fecha ? fecha_convertida : fecha_origen;
    const auto& fechas = fechas_col.datos<Fecha>();
    std::optional<Fecha> minima, maxima;
    for (std::size_t i = 0; i < fechas.size(); ++i) {
        if (!fechas_col.valido(i)) continue;
        if (!minima || fechas[i] < *minima) minima = fechas[i];
        if (!maxima || *maxima < fechas[i]) maxima = fechas[i];
    }
    // Both limits are set by the same first valid date, so checking `maxima` also covers the
    // dereference of `minima` below.
    if (!maxima) throw ErrorValor("No existen movimientos con fecha válida.");
    b.fecha_minima_disponible = *minima;
    b.fecha_maxima_disponible = *maxima;
    b.fecha_corte = fecha_corte.value_or(*maxima);
    // Only a cut later than the data is refused here. A cut before the first date passes, keeps no
    // rows, and ends in the error for `n == 0`.
    if (*maxima < b.fecha_corte)
        throw ErrorValor("La fecha de corte solicitada es posterior a la última fecha disponible.\nFecha solicitada: " +
                         core::plataforma::texto_iso(b.fecha_corte) +
                         "\nÚltima disponible: " + core::plataforma::texto_iso(*maxima));

    // Dated rows up to the cut, then VENTA and AJUSTE only.
    const std::vector<std::uint8_t> clase = clases_tratamiento(ventas.columna(col.tratamiento));
    Mascara mantener(ventas.filas());
    std::int64_t hasta_corte = 0;
    for (std::size_t i = 0; i < fechas.size(); ++i) {
        // Rows without a date or after the cut stay unset in the mask and are not counted as
        // discarded. With 10 dated rows up to the cut, 7 VENTA, 2 AJUSTE and 1 other,
        // `hasta_corte` is 10, `n` is 9 and the discarded count is 1.
        if (!fechas_col.valido(i) || b.fecha_corte < fechas[i]) continue;
        ++hasta_corte;
        mantener.fijar(i, clase[i] != OTRO);
    }
    const std::size_t n = mantener.contar();
    if (n == 0) throw ErrorValor("No existen movimientos internos VENTA/AJUSTE hasta la fecha de corte.");

    // The kept rows of the columns the chain reads: the lines' other columns
    // (those below) would be copied over the whole history for nothing.
    static const std::set<std::string> NO_LEIDAS{"venta_id", "estado_documento", "vendedor",  "canal",
                                                 "zona",     "venta_bruta",      "descuento", "precio_unitario"};
    Tabla m;
    for (std::size_t j = 0; j < ventas.columnas(); ++j)
        if (!NO_LEIDAS.contains(ventas.nombre(j)))
            m.agregar_columna(ventas.nombre(j), ventas.columna(j).filtrar(mantener));
    // The converted dates go in under the source column's own name, filtered with the same mask so
    // that they line up with the other columns.
    if (convertir_fecha) m.agregar_columna(col.fecha, fecha_convertida.filtrar(mantener));

    // The kept rows' treatment as its text (codes given in order of first
    // appearance) and as two flags.
    std::vector<bool> es_venta(n), es_ajuste(n);
    Columna tratamiento(TipoColumna::texto, n);
    {
        core::plataforma::Textos& textos = tratamiento.textos_mut();
        std::uint32_t codigo[2] = {0, 0};  // AJUSTE, VENTA; 0 until seen ("" is code 0)
        // `i` walks the rows of `ventas` and `k` the kept rows; `k` advances only when a row is
        // written.
        for (std::size_t i = 0, k = 0; i < clase.size(); ++i) {
            if (!mantener[i]) continue;
            // The mask has already excluded OTRO, so a kept row that is not VENTA must be AJUSTE.
            // The flag doubles as the index into `codigo`: 0 for AJUSTE, 1 for VENTA.
            const bool venta = clase[i] == VENTA;
            es_venta[k] = venta;
            es_ajuste[k] = !venta;
            if (codigo[venta] == 0) codigo[venta] = textos.propio().codigo(venta ? "VENTA" : "AJUSTE");
            textos.codigos[k++] = codigo[venta];
        }
        // Writing codes does not mark rows as present, so validity is set here for all `n` rows.
        tratamiento.validez_mut().assign(n, 1);
    }
    // Read from `m`, not from `ventas`, so that every vector has `n` entries in step with the
    // treatment flags.
    std::vector<double> cantidad = numeros(m, col.cantidad);
    std::vector<double> neta = numeros(m, col.venta_neta);
    std::vector<double> bruta = numeros(m, col.venta_con_impuestos);
    std::vector<double> impuestos = numeros(m, col.impuestos);
    // Applies only when there is no tax column at all: 121 with tax and 100 net give 21. A blank
    // cell in an existing tax column stays missing.
    if (!col.impuestos)
        for (std::size_t i = 0; i < n; ++i) impuestos[i] = bruta[i] - neta[i];  // NaN when either is missing
    std::vector<double> costo_unitario = numeros(m, col.costo_unitario);
    std::vector<double> costo_total = numeros(m, col.costo_total);
    // A stored total wins, and only missing ones are derived: unit cost 4 and quantity 3 give 12.
    // If either factor is missing, the product is NaN and the cost stays missing.
    for (std::size_t i = 0; i < n; ++i)
        if (std::isnan(costo_total[i])) costo_total[i] = costo_unitario[i] * cantidad[i];

    std::vector<bool> cantidad_pos(n), neta_pos(n), costo_disp(n), costo_no_neg(n), precio_valido(n), margen_valido(n);
    std::vector<double> precio(n, NA), margen_importe(n, NA), margen_pct(n, NA);
    for (std::size_t i = 0; i < n; ++i) {
        cantidad_pos[i] = cantidad[i] > 0;  // NaN compares false
        neta_pos[i] = neta[i] > 0;
        costo_disp[i] = !std::isnan(costo_total[i]);
        // False for a missing cost too, so this flag alone covers both availability and sign in
        // the margin condition.
        costo_no_neg[i] = costo_total[i] >= 0;
        // Requiring a positive quantity keeps the division below away from zero, and the sale flag
        // keeps adjustments out of prices.
        precio_valido[i] = es_venta[i] && cantidad_pos[i] && neta_pos[i];
        if (precio_valido[i]) precio[i] = neta[i] / cantidad[i];
        // Quantity plays no part here. A sale with quantity 0, net 50 and stored cost 30 has no
        // price but does have a margin of 20.
        margen_valido[i] = es_venta[i] && neta_pos[i] && costo_no_neg[i];
        if (margen_valido[i]) {
            margen_importe[i] = neta[i] - costo_total[i];
            // A fraction of net sales, not a percentage: net 200 and cost 150 give 0.25. Cost
            // above net gives a negative margin that still counts as valid.
            margen_pct[i] = (neta[i] - costo_total[i]) / neta[i];
        }
    }

    m.agregar_columna("_tratamiento_orbel", std::move(tratamiento));
    m.agregar_columna("es_venta", Columna(es_venta));
    m.agregar_columna("es_ajuste", Columna(es_ajuste));
    // The vectors are moved into the table from here on and must not be read afterwards; later
    // code has to use the columns.
    m.agregar_columna("_cantidad", detalle::reales(std::move(cantidad)));
    m.agregar_columna("_venta_neta", detalle::reales(std::move(neta)));
    m.agregar_columna("_venta_con_impuestos", detalle::reales(std::move(bruta)));
    m.agregar_columna("_impuestos", detalle::reales(std::move(impuestos)));
    m.agregar_columna("_costo_unitario", detalle::reales(std::move(costo_unitario)));
    m.agregar_columna("_costo_total", detalle::reales(std::move(costo_total)));
    m.agregar_columna("cantidad_valida_positiva", Columna(cantidad_pos));
    m.agregar_columna("venta_neta_valida_positiva", Columna(neta_pos));
    m.agregar_columna("costo_disponible", Columna(costo_disp));
    m.agregar_columna("costo_no_negativo", Columna(costo_no_neg));
    m.agregar_columna("precio_valido", Columna(precio_valido));
    m.agregar_columna("precio_efectivo", detalle::reales(std::move(precio)));
    m.agregar_columna("margen_valido", Columna(margen_valido));
    m.agregar_columna("margen_importe", detalle::reales(std::move(margen_importe)));
    m.agregar_columna("margen_pct", detalle::reales(std::move(margen_pct)));

    // Has to come before `m` is moved away on the next line, and after all derived columns are in
    // place.
    b.estadisticas = estadisticas_de(m, hasta_corte - static_cast<std::int64_t>(n));
    b.movimientos = std::move(m);
    return b;
}

const Tabla& BasePreparada::conjunto(std::size_t k, const char* bandera) const {
    // Each working set is filtered on first use and then reused; std::call_once lets concurrent
    // readers wait for a single build. If the filter throws, the slot stays unbuilt and the next
    // call tries again. `movimientos` must not change after the first use, since a stored set is
    // not refreshed.
    std::call_once(conjuntos->hecho[k],
                   [&] { conjuntos->tablas[k] = movimientos.filtrar(movimientos.booleanos(bandera).igual(1)); });
    return conjuntos->tablas[k];
}

// Each slot number belongs to one flag. Reusing a number with another flag would return whichever
// table was built first.
const Tabla& BasePreparada::base_precio() const { return conjunto(0, "precio_valido"); }
const Tabla& BasePreparada::base_margen() const { return conjunto(1, "margen_valido"); }
const Tabla& BasePreparada::base_ajustes() const { return conjunto(2, "es_ajuste"); }

std::shared_ptr<const ResultadoProteger> ejecutar_proteger(const ContextoAnalisis& ctx) {
    // The result is kept in the context under this key, so other engines working on the same
    // context share one prepared base.
    return ctx.memo<ResultadoProteger>("proteger.base", [&] {
        // Checked first so that a company without sales gets its own message instead of an error
        // about columns or dates.
        if (ctx.lineas().filas() == 0) sin_ventas(ctx.empresa_id());
        ResultadoProteger r;
        // Assigns only the inherited BasePreparada part of `r`; the identifying fields are filled
        // in separately below.
        static_cast<BasePreparada&>(r) = preparar_base_proteger(ctx.lineas(), ctx.fecha_corte());
        r.empresa_id = ctx.empresa_id();
        r.version = VERSION_MODULO;
        r.ruta_bd = ctx.ruta_bd().string();
        return r;
    });
}

Contexto cargar_contexto_proteger(std::int64_t empresa_id, std::optional<Fecha> fecha_corte) {
    SQLite::Database con = abrir_base();
    core::sqlite_context::Transaccion lectura(con);  // one snapshot for the check and the reads
    // Called for its exceptions only, the name being discarded: a missing `ventas` table or
    // company column is reported before the context is loaded.
    columna_empresa(con);
    auto ctx = ContextoAnalisis::cargar(con, empresa_id, fecha_corte);
    lectura.confirmar();
    return ctx;
}

std::shared_ptr<const ResultadoProteger> ejecutar_proteger(std::int64_t empresa_id, std::optional<Fecha> fecha_corte) {
    // Loads a context on every call, so nothing memoised carries over to the next one. To share
    // the base between engines, load the context once and use the overload above.
    return ejecutar_proteger(*cargar_contexto_proteger(empresa_id, fecha_corte));
}

// ---------------------------------------------------------------- console report

void mostrar_resultados(const ResultadoProteger& r) {
    using core::plataforma::miles;
    using core::plataforma::miles_entero;
    using core::plataforma::texto_iso;
    const auto& e = r.estadisticas;
    const std::string regla = detalle::regla(110);
    const std::string seccion = detalle::regla(70, '-');
    auto titulo = [&](const char* t) { return std::string("\n") + t + "\n" + seccion + "\n"; };
    std::string s = "\n" + regla + "\n ORBEL COMERCIAL - VIZAZIZO / BASE ECONÓMICA\n" + regla + "\n\n";
    s += "Versión módulo: " + r.version + "\n";
    s += "Empresa: " + std::to_string(r.empresa_id) + "\n";
    s += "Base SQLite: " + r.ruta_bd + "\n";
    s += "Periodo disponible: " + texto_iso(r.fecha_minima_disponible) + " a " + texto_iso(r.fecha_maxima_disponible) +
         "\n";
    s += "Fecha de corte: " + texto_iso(r.fecha_corte) + "\n";
    s += titulo("COLUMNAS INTERNAS RESUELTAS");
    // Optional fields that found no column are printed as "None", which shows the reader which
    // inputs were absent.
    for (const auto& [clave, columna] : r.columnas.en_orden()) {
        s += detalle::izquierda(clave, 24) + ": " + columna.value_or("None") + "\n";
    }
    s += titulo("MOVIMIENTOS ECONÓMICOS");
    s += "Movimientos VENTA + AJUSTE: " + miles_entero(e.movimientos) + "\n";
    s += "VENTA: " + miles_entero(e.ventas) + "\n";
    s += "AJUSTE: " + miles_entero(e.ajustes) + "\n";
    // Covers only dated rows up to the cut; undated and later rows do not appear in this figure.
    s += "Otros tratamientos descartados: " + miles_entero(e.movimientos_descartados_tratamiento) + "\n";
    s += titulo("BASE ECONÓMICA");
    s += "Venta neta VENTA: " + core::plataforma::dinero(e.venta_neta_ventas) + "\n";
    s += "Impacto neto AJUSTES: " + core::plataforma::dinero(e.venta_neta_ajustes) + "\n";
    s += "Impacto neto económico total: " + core::plataforma::dinero(e.impacto_neto_economico) + "\n";
    s += titulo("BASE PARA PRECIO");
    s += "Filas de venta con precio efectivo válido: " + miles_entero(e.filas_precio_valido) + "\n";
    s += "Ventas con cantidad no positiva/inválida: " + miles_entero(e.ventas_cantidad_no_positiva) + "\n";
    s += "Ventas con venta neta no positiva/inválida: " + miles_entero(e.ventas_neta_no_positiva) + "\n";
    s += titulo("BASE PARA MARGEN");
    s += "Filas con margen utilizable: " + miles_entero(e.filas_margen_valido) + "\n";
    s += "Ventas sin costo: " + miles_entero(e.ventas_sin_costo) + "\n";
    s += "Ventas con costo negativo: " + miles_entero(e.ventas_costo_negativo) + "\n";
    s += titulo("BASE PARA EROSIÓN");
    s += "Movimientos AJUSTE disponibles: " + miles_entero(e.ajustes) + "\n";
    s += "\nVIZAZIZO base validada.\nTodavía no se aplicaron umbrales ni se generaron alertas.\n\n";
    // The whole report is assembled in `s` and written in one go, so an exception while formatting
    // leaves no partial report on the console.
    detalle::escribir(s);
}

// ---------------------------------------------------------------- shared helpers

namespace detalle {

// Puts the list in a one-column table and groups it without keys, so all values form a single
// group and row 0 holds the answer. This way a loose list follows the same quantile rule as
// grouped tables.
std::optional<double> cuantil(const std::vector<double>& v, double q) {
    if (v.empty()) return std::nullopt;
    Tabla t;
    t.agregar_columna("x", Columna(std::vector<double>(v)));
    const auto grupos = t.agrupar({}, true);
    const Columna c = grupos.calcular(core::plataforma::cuantil("x", q));
    return c.valido(0) ? std::optional<double>(c.datos<double>()[0]) : std::nullopt;
}

namespace {
// Collects the present values of the rows set in `m`, which must have one entry per table row. The
// result is shorter than the table, so its positions are no longer row indices.
std::vector<double> valores(const Tabla& t, const std::string& columna, const Mascara& m) {
    const Columna& origen = t.columna(columna);
    const Columna c = origen.tipo() == TipoColumna::real ? origen : origen.convertida(TipoColumna::real);
    const auto& d = c.datos<double>();
    std::vector<double> r;
    for (std::size_t i = 0; i < t.filas(); ++i)
        if (m[i] && c.valido(i)) r.push_back(d[i]);
    return r;
}
}  // namespace

double suma_columna(const Tabla& t, const std::string& columna, const Mascara& m) {
    core::plataforma::SumaCompensada s;
    for (const double x : valores(t, columna, m)) s.sumar(x);
    return s.total();
}

std::optional<double> mediana_columna(const Tabla& t, const std::string& columna, const Mascara& m) {
    // A list owned by this call, so any reordering done while finding the median does not reach
    // the table.
    std::vector<double> v = valores(t, columna, m);
    return mediana(v);
}

void escribir(const std::string& texto) {
    std::fputs(texto.c_str(), stdout);
    // Flushing makes the text appear at once even when stdout is buffered, for example when
    // redirected to a file.
    std::fflush(stdout);
}

}  // namespace detalle

}  // namespace core::motores::proteger

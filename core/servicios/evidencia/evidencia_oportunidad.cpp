// The evidence builder: set-up of the inputs, dispatch to the narrative of the
// evidence type, and the common end that turns the slots into the document.
#include "core/servicios/evidencia/evidencia_oportunidad.hpp"

#include <SQLiteCpp/Database.h>

#include <cmath>
#include <cstdio>
#include <set>
#include <tuple>

#include "core/almacen/lectura_registros.hpp"
#include "core/plataforma/errores.hpp"
#include "core/plataforma/formato.hpp"
#include "core/plataforma/texto.hpp"
#include "core/servicios/agenda/agenda_seguimiento_explicable.hpp"
#include "core/servicios/reglas/condiciones_comerciales.hpp"

namespace core::servicios::evidencia_oportunidad_v18 {

namespace fs = std::filesystem;
namespace pf = core::plataforma;
namespace rr = core::servicios::reglas_resolucion_oportunidades_v18;
namespace ro = core::servicios::reactivacion_operativa_v1;
namespace ag = core::servicios::agenda_seguimiento_explicable;

// construir uses this to decide which types start with the product's own lines as their history.
bool muestra_unitarios(const std::string& tipo) {
    return tipo == "MARGEN_NEGATIVO" || tipo == "MARGEN_DETERIORADO" || tipo == "PRECIO";
}

// Packs the lookups as callables, so that construir can be run with other sources through its
// longer overload. Nothing is loaded here; each lookup does its work when called.
Fuentes fuentes_almacen() {
    Fuentes f;
    f.jerarquia = [](const Registro& opp) { return ag::jerarquia_senales(opp).principal; };
    f.inteligencia = [](std::int64_t empresa_id) {
        const ag::InteligenciaAgenda bundle = ag::cargar_inteligencia(empresa_id);
        const auto convertir = [](const ag::GestionAgenda& g) {
            ev::FilaInteligencia fi;
            fi.fila = g.registro;
            // Without a diagnosis bajas keeps its default; with one it is assigned even when the
            // list of drops is empty.
            if (const auto& d = g.capa.diagnostico_productos_v32) {
                std::vector<Registro> bajas;
                for (const auto& b : d->bajas)
                    bajas.push_back(Registro{{"producto", Valor{b.producto}},
                                             {"producto_id_orbel", Valor{b.producto_id_orbel}},
                                             {"sku", Valor{b.sku}},
                                             {"situacion", Valor{b.situacion}},
                                             {"venta_anterior", Valor{b.venta_anterior}},
                                             {"venta_actual", Valor{b.venta_actual}}});
                fi.bajas = std::move(bajas);
            }
            return fi;
        };
        ev::Inteligencia r;
        // The entries by id and by key are converted separately, so the result holds its own rows
        // and does not depend on bundle after the return.
        for (const auto& [id, g] : bundle.por_id) r.por_id.emplace(id, convertir(g));
        for (const auto& [clave, g] : bundle.por_clave) r.por_clave.emplace(clave, convertir(g));
        return r;
    };
    f.motor_precio = ev::motor_precio_almacen;
    return f;
}

namespace detalle {

std::string f0(double v) { return pf::fijo(v, 0); }
std::string f1(double v) { return pf::fijo(v, 1); }
// Puts a plus sign before values that are not negative, zero included: 3.5 becomes "+3.5". NaN is
// returned without a sign.
std::string f1_signo(double v) {
    const std::string s = pf::fijo(v, 1);
    return (s.empty() || s[0] == '-' || std::isnan(v)) ? s : "+" + s;
}

// The first UTF-8 byte tells how many bytes the first character takes, so an initial "ñ" (two
// bytes) is raised whole instead of being split. The min below keeps a string cut inside a
// character within its bounds.
std::string capitalizar(const std::string& s) {
    if (s.empty()) return s;
    std::size_t n = 1;
    const auto b = static_cast<unsigned char>(s[0]);
    if (b >= 0xF0) n = 4;
    else if (b >= 0xE0) n = 3;
    else if (b >= 0xC0) n = 2;
    n = std::min(n, s.size());
    return pf::mayusculas(s.substr(0, n)) + pf::minusculas(s.substr(n));
}

std::string texto(const Valor& v) { return rr::presente(v) ? rr::como_texto(v) : std::string(); }

std::string o_bien(const std::string& s, const std::string& alternativa) { return s.empty() ? alternativa : s; }

// Keeps the order of the list and returns all of it when it has fewer than n lines.
ev::Lineas primeras(const ev::Lineas& l, std::size_t n) {
    return ev::Lineas(l.begin(), l.begin() + static_cast<std::ptrdiff_t>(std::min(n, l.size())));
}

std::string texto_periodos(const Entradas& e) {
    return "Periodo anterior: " + pf::texto_dmy(e.prev_start) + " a " + pf::texto_dmy(e.prev_end) +
           " · periodo reciente: " + pf::texto_dmy(e.recent_start) + " a " + pf::texto_dmy(e.cutoff) + ".";
}

// Cuts by position without checking the date: "2024-05-09" gives "09/05/2024" and a time after the
// day is ignored. A part beyond the end comes out empty, so "2024-05" gives "/05/2024".
std::string dia_mes_anio(const std::string& f) {
    const auto trozo = [&](std::size_t desde, std::size_t n) {
        return desde < f.size() ? f.substr(desde, n) : std::string();
    };
    return trozo(8, 2) + "/" + trozo(5, 2) + "/" + trozo(0, 4);
}

// Needs c, client, pid, sin_producto and fecha_reactivacion already set. Asking for product lines
// when there is no product gives an empty list, rather than a query on a blank id.
ev::Lineas Entradas::lineas_periodo(Fecha desde, Fecha hasta, bool del_producto) const {
    if (del_producto && sin_producto) return {};
    const std::vector<Valor> ids = del_producto ? std::vector<Valor>{pid} : std::vector<Valor>{};
    const ev::Lineas leidas = ev::_sales(*c, Valor{client}, ids, 0, desde, hasta);
    // The cut at the reactivation comes after the date window, so a period that ended before the
    // reactivation comes back empty even if the client bought in it.
    return ev::_since(ev::_window(leidas, desde, hasta), fecha_reactivacion);
}

// ---- Fallback -----------------------------------------------------------------------

void narrativa_general(Entradas& e) {
    // Falls back to the client's lines of all products when the opportunity has no product or that
    // product has no lines left after the reactivation cut.
    const ev::Lineas& fuente = e.rows.empty() ? e.allrows : e.rows;
    e.principal = ev::_representative_purchases(fuente, 8);
    e.hist = primeras(fuente, 120);
    const std::string accion = texto(e.opp["accion_recomendada"]);
    const std::string descripcion = texto(e.opp["descripcion"]);
    // The recommended action wins over the description, and the fixed sentence ensures that
    // resumen, and with it historia, is not empty.
    e.resumen = !accion.empty()        ? accion
                : !descripcion.empty() ? descripcion
                                       : "Revisar la evidencia de la oportunidad.";
    e.comparacion =
        "DORVA conserva la evidencia disponible, pero esta señal todavía no tiene una narrativa específica validada.";
    e.historia = e.resumen;
}

// ---- Common end ---------------------------------------------------------------------

namespace {

using ClaveCompra = std::tuple<std::string, std::string, std::string, std::string>;

// Blank ids become empty text, so two lines that both lack a field compare equal on it.
std::string clave_texto(const Valor& v) { return rr::id_vacio(v) ? std::string() : rr::como_texto(v); }

// Identifies a sale line by four fields together; for a line without venta_id, the date, document
// and product still tell it apart.
ClaveCompra clave_compra(const ev::FilaVentaElegible& f) {
    return {clave_texto(f.venta_id), clave_texto(f.fecha), clave_texto(f.documento), clave_texto(f.producto_id_orbel)};
}

Valor opcional(const std::optional<double>& v) { return v ? Valor{*v} : Valor{}; }

void unitarios(const ev::FilaVentaElegible& f, Registro& fila) {
    fila.poner("P.U.", opcional(f.precio_u));
    fila.poner("C.U.", opcional(f.costo_u));
    // The margin needs both figures. With a price of 10 and a cost of 7 it is 3; with either one
    // missing the cell is null, so an unknown cost does not show the full price as margin.
    fila.poner("Margen/U", f.precio_u && f.costo_u ? Valor{*f.precio_u - *f.costo_u} : Valor{});
}

std::string nota_condicion(const Registro& cond) {
    const std::string fin = pf::recortar(texto(cond["fecha_fin"]));
    const std::string vigencia = fin.empty() ? "sin fecha de término" : "hasta " + dia_mes_anio(fin);
    return "Condición comercial conocida (" + vigencia + "): " + texto(cond["motivo"]) +
           ". Esta nota contextualiza la señal; no modifica ventas, costos ni márgenes.";
}

}  // namespace

// Works on e itself: it fills an empty historia and extends nota. It must run once per set of
// inputs, as a second call would append the commercial condition again.
ExplicacionOportunidad ensamblar(Entradas& e) {
    if (e.historia.empty())
        e.historia = !e.resumen.empty()       ? e.resumen
                     : !e.comparacion.empty() ? e.comparacion
                                              : "Revisar la evidencia disponible de esta oportunidad.";
    // The trim removes the leading space left when there was no earlier note.
    if (e.condicion && !e.condicion->vacio()) e.nota = pf::recortar(e.nota + " " + nota_condicion(*e.condicion));

    ExplicacionOportunidad x;
    x.oportunidad = e.opp;
    x.tipo = e.tipo;
    x.titulo = e.signal;
    x.familia = texto(e.opp["familia"]);
    x.objeto = e.obj;
    x.historia = e.historia;
    x.titulo_lectura = e.titulo_lectura;
    x.resumen = e.resumen;
    x.titulo_comparacion = e.titulo_comparacion;
    x.comparacion = e.comparacion;
    x.por_que_importa = e.por_que_importa;
    x.causa_observable = e.causa;
    x.recurrencia = e.recurrencia;
    x.nota = e.nota;

    // Keys of the lines shown as main evidence, collected first so that the history below can
    // leave them out. Repeats within the history itself are not removed.
    std::set<ClaveCompra> claves_principal;
    for (std::size_t i = 0; i < e.principal.size(); ++i) {
        // The first line alone carries the label, so the order set by the narrative decides which
        // purchase is marked.
        Registro fila = ev::_common_row(e.principal[i], i == 0 ? "EVIDENCIA PRINCIPAL" : "");
        unitarios(e.principal[i], fila);
        x.principal.push_back(std::move(fila));
        claves_principal.insert(clave_compra(e.principal[i]));
    }
    for (const auto& f : e.hist) {
        if (claves_principal.contains(clave_compra(f))) continue;
        Registro fila = ev::_common_row(f, "");
        unitarios(f, fila);
        x.historico.push_back(std::move(fila));
    }
    x.reactivacion = e.reactivacion;
    // These rows come from before the reactivation and get the common columns without the unit
    // figures.
    for (const auto& f : e.pre_context) x.historico_pre_reactivacion.push_back(ev::_common_row(f, ""));
    x.periodo_anterior = pf::texto_dmy(e.prev_start) + " a " + pf::texto_dmy(e.prev_end);
    x.periodo_reciente = pf::texto_dmy(e.recent_start) + " a " + pf::texto_dmy(e.cutoff);
    x.corte = pf::texto_iso(e.cutoff);
    x.contexto_cliente = e.ctx;
    if (e.condicion && !e.condicion->vacio()) x.condicion_comercial = e.condicion;
    x.detalle_titulo = e.detalle_titulo;
    x.detalle_columnas = e.detalle_columnas;
    x.detalle_filas = e.detalle_filas;
    x.alerta_sin_evidencia = e.alerta_sin_evidencia;
    x.clasificacion_lectura = e.clasificacion_lectura;
    return x;
}

}  // namespace detalle

// ---- Entry ------------------------------------------------------------------------------

std::optional<ExplicacionOportunidad> construir(std::int64_t oid, const fs::path& db) {
    return construir(oid, db, fuentes_almacen());
}

// Fills Entradas step by step, runs one narrative on it and lets ensamblar build the result. The
// order matters, since later steps read what earlier ones stored. No result when the opportunity
// does not exist; ErrorValor when its client id is not a valid integer.
std::optional<ExplicacionOportunidad> construir(std::int64_t oid, const fs::path& db, const Fuentes& fuentes) {
    SQLite::Database c = ev::abrir_lectura(db);
    auto opp = ev::cargar_oportunidad(oid, db);
    if (!opp || opp->vacio()) return std::nullopt;

    detalle::Entradas e;
    // Points to the local connection, which lineas_periodo reads through, so e must not outlive
    // this call.
    e.c = &c;
    e.db = db;
    e.fuentes = fuentes;
    e.opp = std::move(*opp);
    const std::int64_t empresa = ev::_empresa_opp(c, e.opp);
    // The record goes on to the later helpers and into the final document, so the resolved company
    // is written into it here.
    e.opp.poner("empresa_id", Valor{empresa});
    e.target = rr::resolver_objetivo(c, e.opp);
    e.pid = e.target.producto_id_orbel;
    e.sin_producto = rr::id_vacio(e.pid);
    e.signal = ev::_friendly_signal(e.opp, fuentes.jerarquia);
    // A signal that is not in the table keeps the general type and ends in narrativa_general.
    e.tipo = ev::TIPO_GENERAL;
    for (const auto& [etiqueta, tipo] : ev::TIPOS_EVIDENCIA)
        if (etiqueta == e.signal) e.tipo = std::string(tipo);
    const auto cliente = pf::entero_desde_valor(e.opp["cliente_id_orbel"]);
    if (!cliente)
        throw pf::ErrorValor("La oportunidad no tiene un cliente válido: " + detalle::texto(e.opp["cliente_id_orbel"]));
    e.client = *cliente;
    e.cutoff = ev::_cutoff_for_opp(c, e.opp);
    // Compares the opportunity's run with the company's latest one. When the table, the run id or
    // the latest run is absent, corte_vigente keeps its default.
    if (ev::_exists(c, "ejecuciones_orbel") && !pf::es_nulo(e.opp["ejecucion_id"]))
        if (const auto ultima = core::servicios::lectura_registros::primera_fila(
                c, "SELECT MAX(ejecucion_id) AS id FROM ejecuciones_orbel WHERE empresa_id=?", {Valor{empresa}});
            ultima && !pf::es_nulo((*ultima)["id"]))
            e.corte_vigente = pf::entero_desde_valor((*ultima)["id"]) == pf::entero_desde_valor(e.opp["ejecucion_id"]);
    // Both ends count, so 89 gives 90 days. For a cutoff of 30 March 2024 the recent period starts
    // on 1 January, and the previous one runs from 3 October to 31 December 2023.
    e.recent_start = e.cutoff - 89;
    e.prev_end = e.recent_start - 1;
    e.prev_start = e.prev_end - 89;

    const std::string corte_iso = pf::texto_iso(e.cutoff);
    e.reactivacion = ro::ultima_reactivacion_cliente(c, empresa, e.client, corte_iso);
    // Has to be set before any line is read below, because the cuts and lineas_periodo use it to
    // separate the purchases before and after the client came back.
    if (e.reactivacion) e.fecha_reactivacion = Valor{e.reactivacion->fecha_reactivacion};

    // The full lists are kept next to the cut ones because pre_context is taken from what the cut
    // leaves out.
    e.allrows_full = ev::_sales(c, Valor{e.client}, {}, 1200);
    if (!e.sin_producto) e.rows_full = ev::_sales(c, Valor{e.client}, {e.pid}, 600);
    e.allrows = ev::_since(e.allrows_full, e.fecha_reactivacion);
    e.rows = ev::_since(e.rows_full, e.fecha_reactivacion);
    // Prefers the product's earlier lines and uses the client's when the product has none at all,
    // limited to 80.
    e.pre_context =
        detalle::primeras(ev::_before(e.rows_full.empty() ? e.allrows_full : e.rows_full, e.fecha_reactivacion), 80);
    // The periods read every line of their dates: a busy client's line caps
    // would otherwise cut the older period short.
    e.recent = e.lineas_periodo(e.recent_start, e.cutoff, true);
    e.prev = e.lineas_periodo(e.prev_start, e.prev_end, true);
    e.ar = ev::_agg(e.recent);
    e.ap = ev::_agg(e.prev);
    e.intel = ev::_inteligencia_por_clave(e.opp, db, fuentes.inteligencia);
    e.ctx = ev::_client_context(c, e.opp, e.cutoff);
    e.snap = ev::_snapshot_recuperar(c, e.opp);
    e.condicion =
        core::servicios::condiciones_comerciales::condicion_vigente(c, e.opp, Valor{empresa}, Valor{corte_iso});

    // A product without name or SKU is shown by its id in both places: id 42 gives "Producto 42 ·
    // código 42".
    if (!e.sin_producto) {
        const std::string pid_txt = rr::como_texto(e.pid);
        e.obj = detalle::o_bien(e.target.producto, "Producto " + pid_txt);
        e.obj += !e.target.sku.empty() ? " · SKU " + e.target.sku : " · código " + pid_txt;
    }
    // Three purchase dates give at least two intervals for the product, so the client-level signal
    // is narrowed to a product one. The dates come from rows, so those before a reactivation do
    // not count. Type and signal change together because the signal becomes the title, and this
    // must precede the dispatch.
    if (e.tipo == "PROXIMA_COMPRA_CLIENTE" && !e.sin_producto && ev::_purchase_dates(e.rows).size() >= 3) {
        e.tipo = "RECOMPRA_PROXIMA";
        e.signal = "RECOMPRA PRÓXIMA DE PRODUCTO";
    }
    // Set before the dispatch so that the narrative finds it in place; product lines, at most 100.
    if (muestra_unitarios(e.tipo)) e.hist = detalle::primeras(e.rows, 100);

    // Exactly one narrative runs, after all the inputs are in place. A new type needs a branch
    // here, or it falls through to the general text.
    if (e.tipo == "MARGEN_NEGATIVO") detalle::narrativa_margen_negativo(e);
    else if (e.tipo == "MARGEN_DETERIORADO") detalle::narrativa_margen_deteriorado(e);
    else if (e.tipo == "PRECIO") detalle::narrativa_precio(e);
    else if (e.tipo == "RECOMPRA_PROXIMA") detalle::narrativa_recompra_proxima(e);
    else if (e.tipo == "PRODUCTO_SIN_RECOMPRA") detalle::narrativa_producto_sin_recompra(e);
    else if (e.tipo == "RECOMPRA_VENCIDA") detalle::narrativa_recompra_vencida(e);
    else if (e.tipo == "CAIDA_FACTURACION") detalle::narrativa_caida_facturacion(e);
    else if (e.tipo == "RECUPERAR_CLIENTE") detalle::narrativa_recuperar_cliente(e);
    else if (e.tipo == "CROSS_SELL") detalle::narrativa_cross_sell(e);
    else if (e.tipo == "PROXIMA_COMPRA_CLIENTE") detalle::narrativa_proxima_compra(e);
    else detalle::narrativa_general(e);
    return detalle::ensamblar(e);
}

}  // namespace core::servicios::evidencia_oportunidad_v18

// VIZAZIZO current price: the state of every client and product's last
// operation, its class and own-history summaries, the step and its report.
#include "core/motores/proteger/proteger_precio_actual.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>

#include "core/motores/proteger/proteger_detalle.hpp"
#include "core/motores/recuperar/recuperar_detalle.hpp"
#include "core/plataforma/formato.hpp"

namespace core::motores::proteger {

using core::plataforma::Mascara;
using core::plataforma::SumaCompensada;
using core::plataforma::TipoColumna;
using detalle::NA;

namespace {

// Judges the latest price of each client and product pair against its peers and against the pair's
// own earlier prices. The state step splits a pair's lines into those of its last date and those
// before it, derives both ratios and picks one of these four classes. The class summary and the
// history summary are then built from that state table alone, so the state must come first. The
// step reuses the memoised price result, whose lines already carry the peer references, and is
// itself memoised; the report reads the finished tables.
constexpr std::array<const char*, 4> CLASES{"EXCEPCION PUNTUAL", "CONDICION HABITUAL BAJA",
                                            "BRECHA SIN HISTORIAL PROPIO", "SIN BRECHA ACTUAL"};

// The 25 state columns being built, one entry per pair.
struct Filas {
    // Row of datos that supplies the pair's client and product; it is not an output column itself.
    // The vectors here run in parallel, so a pair must push one entry into each of them, or the
    // columns would differ in length.
    std::vector<std::size_t> representante;
    std::vector<Fecha> ultima_fecha;
    std::vector<std::int64_t> dias_desde, lineas_actual, obs_historial, dias_historial;
    std::vector<double> cantidad, venta, precio_actual, precio_peer, obs_peer, clientes_peer, dias_peer,
        precio_historico, ratio_peer, ratio_historial, ratio_historial_peer, brecha_unitaria, brecha_economica;
    std::vector<std::string> fuente, clase;
    std::vector<bool> suficiente, bajo_peer, bajo_historial;
};

// Gives NaN when there is no median. The buffer is passed as modifiable, so callers should not
// count on its order afterwards.
double mediana_o_nan(std::vector<double>& v) { return detalle::mediana(v).value_or(NA); }

}  // namespace

// The most frequent text among the given rows, with missing ones ignored; empty when none of the
// rows has a text.
std::string moda_segura(const Tabla& datos, const std::string& columna, std::span<const std::size_t> filas) {
    const auto v = datos.textos(columna);
    std::map<std::string, std::size_t> conteo;  // texts in ascending order
    for (const std::size_t i : filas)
        if (v.valido(i)) ++conteo[v[i]];
    // Points at a key inside the map, which is not changed after the count, so no text is copied
    // until the return.
    const std::string* mejor = nullptr;
    std::size_t veces = 0;
    // Only a strictly higher count replaces the best one, so a tie goes to the first text in
    // ascending order: with two "PRODUCTO" and two "PRODUCTO+SEGMENTO" the result is "PRODUCTO".
    for (const auto& [texto, n] : conteo)
        if (n > veces) {
            mejor = &texto;
            veces = n;
        }
    return mejor ? *mejor : std::string();
}

Tabla construir_estado_actual(const Tabla& datos, const ColumnasInternas& columnas, Fecha fecha_corte,
                              const ConfigProteger& config) {
    const double umbral = config.ratio_precio_revision;
    const std::int64_t minimo = config.min_observaciones_precio;
    // value() throws when a column name is absent, so the function stops before any grouping.
    const std::string& cliente = columnas.cliente.value();
    const std::string& producto = columnas.producto.value();
    const auto fechas = datos.fechas(columnas.fecha);
    const auto cantidad = datos.reales("_cantidad");
    const auto venta = datos.reales("_venta_neta");
    const auto precio = datos.reales("precio_efectivo");
    const auto disponible = datos.booleanos("referencia_disponible");
    const auto referencia = datos.reales("precio_referencia");
    const auto clientes_ref = datos.enteros("clientes_referencia");
    const auto dias_ref = datos.enteros("dias_referencia");
    const auto obs_ref = datos.enteros("observaciones_referencia");

    const auto grupos = datos.agrupar({cliente, producto}, true);
    Filas f;
    // The work buffers live outside the loop to reuse their memory, so each pair has to clear them
    // before filling them.
    std::vector<std::size_t> actual, con_ref;
    std::vector<double> buf, buf2, buf3, buf4;
    std::vector<Fecha> dias_previos;
    for (std::size_t g = 0; g < grupos.grupos(); ++g) {
        const auto filas = grupos.filas(g);
        // The last date must be known before the lines can be split, hence a first pass over the
        // group and a second one below.
        std::optional<Fecha> ultima;
        for (const std::size_t i : filas)
            if (fechas.valido(i) && (!ultima || *ultima < fechas[i])) ultima = fechas[i];
        // A pair whose lines have no valid date has no last operation and gets no row.
        if (!ultima) continue;

        actual.clear();
        con_ref.clear();
        dias_previos.clear();
        SumaCompensada q, v;
        // historicos is another name for buf. It must stay untouched until the own-history median
        // is taken, which is why the steps in between use buf2 to buf4.
        std::vector<double>& historicos = buf;
        historicos.clear();
        for (const std::size_t i : filas) {
            if (!fechas.valido(i)) continue;
            // All lines of the last date together form the current operation, so none of them
            // enters the pair's own history.
            if (fechas[i] == *ultima) {
                actual.push_back(i);
                // A missing quantity or sale adds 0 to its total and does not turn the whole total
                // into NaN.
                q.sumar(cantidad.valido(i) ? cantidad[i] : 0.0);
                v.sumar(venta.valido(i) ? venta[i] : 0.0);
                if (disponible[i]) con_ref.push_back(i);
            } else {
                // The day is noted even when its price is missing, so the count of days and the
                // count of observations are independent.
                dias_previos.push_back(fechas[i]);
                if (precio.valido(i)) historicos.push_back(precio[i]);
            }
        }
        const double cant = q.total(), neta = v.total();
        double p_actual = NA;
        // The current price is weighted by quantity. Two lines of 2 units for 20 and 8 units for
        // 40 give 60 / 10 = 6, whereas the plain mean of their unit prices, 10 and 5, would be
        // 7.5.
        if (cant > 0) {
            p_actual = neta / cant;
        } else {
            // Without a positive total quantity the quotient has no meaning as a price, so the
            // median of the day's line prices stands in; it is NaN if none has one.
            buf2.clear();
            for (const std::size_t i : actual)
                if (precio.valido(i)) buf2.push_back(precio[i]);
            p_actual = mediana_o_nan(buf2);
        }

        // Without a reference the peer price is missing but the counts are 0, as zero peers is a
        // true count while a price of zero would not be.
        double p_peer = NA, o_peer = 0, c_peer = 0, d_peer = 0;
        std::string fuente = "SIN REFERENCIA";
        if (!con_ref.empty()) {
            // Each figure takes its own median over the last day's lines that have a reference, so
            // the four medians need not come from the same line.
            buf2.clear();
            buf3.clear();
            buf4.clear();
            std::vector<double> obs;
            for (const std::size_t i : con_ref) {
                if (referencia.valido(i)) buf2.push_back(referencia[i]);
                if (clientes_ref.valido(i)) buf3.push_back(static_cast<double>(clientes_ref[i]));
                if (dias_ref.valido(i)) buf4.push_back(static_cast<double>(dias_ref[i]));
                if (obs_ref.valido(i)) obs.push_back(static_cast<double>(obs_ref[i]));
            }
            p_peer = mediana_o_nan(buf2);
            c_peer = mediana_o_nan(buf3);
            d_peer = mediana_o_nan(buf4);
            o_peer = mediana_o_nan(obs);
            // The lines of the day may have used different reference levels; the most frequent one
            // is reported.
            fuente = moda_segura(datos, "fuente_referencia", con_ref);
        }

        const auto obs_hist = static_cast<std::int64_t>(historicos.size());
        // unique removes only neighbouring repeats, so the days are sorted first: days 3, 1, 3
        // become 1, 3, 3 and count as 2.
        std::sort(dias_previos.begin(), dias_previos.end());
        const auto dias_hist =
            static_cast<std::int64_t>(std::unique(dias_previos.begin(), dias_previos.end()) - dias_previos.begin());
        const double p_hist = mediana_o_nan(historicos);
        // Sufficiency is counted in priced lines, not in days, and reaching the minimum exactly is
        // enough.
        const bool suficiente = obs_hist >= minimo;

        // A comparison with NaN is false, so this one test covers a missing peer price as well as
        // a zero or negative one.
        const double r_peer = p_peer > 0 ? p_actual / p_peer : NA;
        const double r_hist = p_hist > 0 ? p_actual / p_hist : NA;
        // Compares the pair's usual price with the peers' price, and is filled in only when the
        // history is long enough to be called usual.
        const double r_hist_peer = suficiente && p_peer > 0 && !std::isnan(p_hist) ? p_hist / p_peer : NA;
        const bool bajo_peer = detalle::bajo_umbral(r_peer, umbral);
        // The ratio to the own history is stored even for a short history, but it can raise this
        // flag only when the history is sufficient.
        const bool bajo_hist = suficiente && detalle::bajo_umbral(r_hist, umbral);
        // The tests run from general to specific and pick by position, so the order of CLASES
        // matters. With threshold 0.8, current price 70 and peer price 100, the peer ratio is 0.7;
        // a sufficient history at 100 also gives 0.7 and selects CLASES[0], while one at 72 gives
        // about 0.97 and selects CLASES[1].
        const char* clase = !bajo_peer ? CLASES[3] : !suficiente ? CLASES[2] : bajo_hist ? CLASES[0] : CLASES[1];
        // Pairs that are not under their peers keep a gap of 0, so summing the column over a table
        // adds up only real gaps.
        double b_unit = 0.0, b_econ = 0.0;
        if (bajo_peer && !std::isnan(p_peer)) {
            // With peer price 100, current price 70 and 4 units, the unit gap is 30 and the
            // economic gap 120.
            b_unit = p_peer - p_actual;
            b_econ = b_unit * cant;
        }

        // Any row of the group would do, since client and product are the same throughout it.
        f.representante.push_back(filas.front());
        f.ultima_fecha.push_back(*ultima);
        // Days between the last sale and the cut: 0 for a sale on the cut date itself.
        f.dias_desde.push_back(fecha_corte - *ultima);
        f.lineas_actual.push_back(static_cast<std::int64_t>(actual.size()));
        f.cantidad.push_back(cant);
        f.venta.push_back(neta);
        f.precio_actual.push_back(p_actual);
        f.precio_peer.push_back(p_peer);
        f.fuente.push_back(std::move(fuente));
        f.obs_peer.push_back(o_peer);
        f.clientes_peer.push_back(c_peer);
        f.dias_peer.push_back(d_peer);
        f.precio_historico.push_back(p_hist);
        f.obs_historial.push_back(obs_hist);
        f.dias_historial.push_back(dias_hist);
        f.suficiente.push_back(suficiente);
        f.ratio_peer.push_back(r_peer);
        f.ratio_historial.push_back(r_hist);
        f.ratio_historial_peer.push_back(r_hist_peer);
        f.bajo_peer.push_back(bajo_peer);
        f.bajo_historial.push_back(bajo_hist);
        f.clase.push_back(clase);
        f.brecha_unitaria.push_back(b_unit);
        f.brecha_economica.push_back(b_econ);
    }
    // The result then has no columns at all, so users of the state must check filas() before they
    // read one by name.
    if (f.representante.empty()) return Tabla();

    using detalle::reales;
    // The rows are taken in the order of representante, which is the order in which the other
    // vectors were filled, so the columns added below line up with their pair.
    Tabla t = datos.tomar(f.representante, {cliente, producto});
    t.agregar_columna("ultima_fecha", Columna(std::move(f.ultima_fecha)));
    t.agregar_columna("dias_desde_ultima_venta", Columna(std::move(f.dias_desde)));
    t.agregar_columna("lineas_fecha_actual", Columna(std::move(f.lineas_actual)));
    t.agregar_columna("cantidad_actual", reales(std::move(f.cantidad)));
    t.agregar_columna("venta_neta_actual", reales(std::move(f.venta)));
    t.agregar_columna("precio_actual", reales(std::move(f.precio_actual)));
    t.agregar_columna("precio_peer", reales(std::move(f.precio_peer)));
    t.agregar_columna("fuente_referencia", Columna(std::move(f.fuente)));
    t.agregar_columna("observaciones_peer", reales(std::move(f.obs_peer)));
    t.agregar_columna("clientes_peer", reales(std::move(f.clientes_peer)));
    t.agregar_columna("dias_peer", reales(std::move(f.dias_peer)));
    t.agregar_columna("precio_historico_propio", reales(std::move(f.precio_historico)));
    t.agregar_columna("observaciones_historial_propio", Columna(std::move(f.obs_historial)));
    t.agregar_columna("dias_historial_propio", Columna(std::move(f.dias_historial)));
    t.agregar_columna("historial_suficiente", Columna(f.suficiente));
    t.agregar_columna("ratio_actual_peer", reales(std::move(f.ratio_peer)));
    t.agregar_columna("ratio_actual_historial", reales(std::move(f.ratio_historial)));
    t.agregar_columna("ratio_historial_peer", reales(std::move(f.ratio_historial_peer)));
    t.agregar_columna("bajo_vs_peer", Columna(f.bajo_peer));
    t.agregar_columna("bajo_vs_historial", Columna(f.bajo_historial));
    t.agregar_columna("clasificacion_precio", Columna(std::move(f.clase)));
    t.agregar_columna("brecha_unitaria_peer", reales(std::move(f.brecha_unitaria)));
    t.agregar_columna("brecha_economica_actual", reales(std::move(f.brecha_economica)));
    return t;
}

// ---------------------------------------------------------------- summaries

Tabla construir_resumen_clasificacion(const Tabla& estado) {
    // An empty state has no columns, so it must be caught before the class column is read.
    if (estado.filas() == 0) return Tabla();
    using detalle::mediana_columna;
    using detalle::suma_columna;
    const auto clase = estado.textos("clasificacion_precio");
    std::vector<std::string> nombre;
    std::vector<std::int64_t> pares;
    std::vector<double> venta, brecha, dias, clientes;
    std::vector<std::optional<double>> ratio_peer, ratio_hist;
    // Walking the fixed list sets the order of the rows, and a class without pairs gets no row.
    for (const char* c : CLASES) {
        const Mascara m = clase.igual(std::string(c));
        const std::size_t n = m.contar();
        if (n == 0) continue;
        nombre.emplace_back(c);
        pares.push_back(static_cast<std::int64_t>(n));
        venta.push_back(suma_columna(estado, "venta_neta_actual", m));
        brecha.push_back(suma_columna(estado, "brecha_economica_actual", m));
        // The two ratio medians stay optional, because a class may have no ratio at all: pairs
        // without earlier sales have none against their own history. The report shows these as
        // "N/D".
        ratio_peer.push_back(mediana_columna(estado, "ratio_actual_peer", m));
        ratio_hist.push_back(mediana_columna(estado, "ratio_actual_historial", m));
        dias.push_back(mediana_columna(estado, "dias_desde_ultima_venta", m).value_or(NA));
        clientes.push_back(mediana_columna(estado, "clientes_peer", m).value_or(NA));
    }
    Tabla t;
    t.agregar_columna("clasificacion", Columna(std::move(nombre)));
    t.agregar_columna("pares", Columna(std::move(pares)));
    t.agregar_columna("venta_actual", detalle::reales(std::move(venta)));
    t.agregar_columna("brecha_actual", detalle::reales(std::move(brecha)));
    t.agregar_columna("ratio_peer_mediano", Columna(ratio_peer));
    t.agregar_columna("ratio_historial_mediano", Columna(ratio_hist));
    t.agregar_columna("dias_desde_ultima_mediana", detalle::reales(std::move(dias)));
    t.agregar_columna("clientes_peer_mediana", detalle::reales(std::move(clientes)));
    return t;
}

// Describes how well the current gaps are backed, so it looks only at pairs under their peers and
// has no value when there are none.
std::optional<HistorialPrecio> construir_resumen_historial(const Tabla& estado) {
    if (estado.filas() == 0) return std::nullopt;
    const Mascara brechas = estado.booleanos("bajo_vs_peer").igual(1);
    if (brechas.contar() == 0) return std::nullopt;
    HistorialPrecio h;
    h.brechas = static_cast<std::int64_t>(brechas.contar());
    // The && joins the two masks row by row, counting the pairs that are both under their peers
    // and have enough history.
    h.historial_suficiente =
        static_cast<std::int64_t>((brechas && estado.booleanos("historial_suficiente").igual(1)).contar());
    // The remainder, so the two history counts always add up to the number of gaps.
    h.historial_insuficiente = h.brechas - h.historial_suficiente;
    h.mediana_observaciones_historial =
        detalle::mediana_columna(estado, "observaciones_historial_propio", brechas).value_or(NA);
    h.mediana_dias_historial = detalle::mediana_columna(estado, "dias_historial_propio", brechas).value_or(NA);
    h.mediana_clientes_peer = detalle::mediana_columna(estado, "clientes_peer", brechas).value_or(NA);
    return h;
}

// ---------------------------------------------------------------- step

std::shared_ptr<const ResultadoPrecioActual> ejecutar_precio_actual(const ContextoAnalisis& ctx,
                                                                    const ConfigProteger& config) {
    // The step name in the key keeps this result apart from the price result stored for the same
    // parameters.
    return ctx.memo<ResultadoPrecioActual>(detalle::clave_precio("proteger.precio_actual", config), [&] {
        ResultadoPrecioActual r;
        r.empresa_id = ctx.empresa_id();
        r.version = VERSION_MODULO_PRECIO_ACTUAL;
        // This call goes through the memo too, so the price step is not repeated if it has already
        // run on this context. The shared pointer keeps its tables available to the report.
        r.precio = ejecutar_proteger_precio(ctx, config);
        // The state uses the parameters stored with the price result, so threshold and minimum are
        // those the peer references were built with.
        r.estado =
            construir_estado_actual(r.precio->datos, r.precio->columnas, r.precio->fecha_corte, r.precio->config);
        r.resumen = construir_resumen_clasificacion(r.estado);
        r.historial = construir_resumen_historial(r.estado);
        return r;
    });
}

std::shared_ptr<const ResultadoPrecioActual> ejecutar_precio_actual(std::int64_t empresa_id,
                                                                    std::optional<Fecha> fecha_corte) {
    const ConfigProteger config = core::config_proteger::obtener_config_proteger(empresa_id);
    // The result is held by its own shared pointer and outlives the context, which is released
    // when this statement ends.
    return ejecutar_precio_actual(*cargar_contexto_proteger(empresa_id, fecha_corte), config);
}

std::string formato_pct(std::optional<double> valor) {
    return core::plataforma::porcentaje_de_fraccion(valor, 2, "N/D");
}

// ---------------------------------------------------------------- console report

namespace {

// Turns a missing cell into an empty optional, which formato_pct prints as "N/D".
std::optional<double> real_en(const Tabla& t, const std::string& columna, std::size_t i) {
    return t.reales(columna).opcional(i);
}

// The rows of class `clase`, largest current gap first, as a console table.
std::string tabla_clase(const ResultadoPrecioActual& r, const char* clase, bool con_ratio_historial_peer) {
    const Tabla& e = r.estado;
    // The filter yields a separate table, so sorting it below leaves the state in its own order.
    Tabla filas = e.filtrar(e.textos("clasificacion_precio").igual(std::string(clase)));
    filas.ordenar({core::plataforma::desc("brecha_economica_actual")});
    std::vector<std::string> columnas{*r.precio->columnas.cliente,
                                      *r.precio->columnas.producto,
                                      "ultima_fecha",
                                      "dias_desde_ultima_venta",
                                      "precio_actual",
                                      "precio_historico_propio",
                                      "precio_peer",
                                      "ratio_actual_historial",
                                      "ratio_actual_peer"};
    // The ratio of history to peers is shown on request; the report asks for it where the low
    // price is the pair's usual one.
    if (con_ratio_historial_peer) columnas.push_back("ratio_historial_peer");
    for (const char* c : {"observaciones_historial_propio", "clientes_peer", "fuente_referencia", "venta_neta_actual",
                          "brecha_economica_actual"})
        columnas.emplace_back(c);
    // The limit of 25 goes with the "TOP 25" in the section headings, so the two should be changed
    // together.
    return core::motores::recuperar::detalle::texto_tabla(filas, columnas, 25);
}

}  // namespace

void mostrar_resultados(const ResultadoPrecioActual& r) {
    using core::plataforma::fijo;
    using core::plataforma::miles;
    using core::plataforma::miles_entero;
    using detalle::derecha;
    using detalle::izquierda;
    const std::string regla = detalle::regla(130);
    const Tabla& e = r.estado;
    std::string s = "\n" + regla + "\n ORBEL COMERCIAL - VIZAZIZO / PRECIO ACTUAL\n" + regla + "\n\n";
    s += std::string("Versión: ") + VERSION_MODULO_PRECIO_ACTUAL + "\n";
    s += "Ventana de referencia: " + core::plataforma::texto_iso(r.precio->fecha_inicio) + " a " +
         core::plataforma::texto_iso(r.precio->fecha_corte) + "\n\n";
    s += "METODOLOGÍA:\nSe evalúa únicamente el último precio de cada Cliente+Producto.\n"
         "El precio actual se compara contra peers y contra el historial propio ANTERIOR.\n"
         "La operación actual no participa en su historial propio de referencia.\n";

    s += detalle::seccion(regla, " UNIVERSO ACTUAL");
    s += "Pares Cliente+Producto evaluados: " + miles_entero(static_cast<std::int64_t>(e.filas())) + "\n";
    // The columns are read only when the state has rows, because an empty state has none to read.
    if (e.filas() > 0) {
        auto cuenta = [](const Mascara& m) { return miles_entero(static_cast<std::int64_t>(m.contar())); };
        // Counts the pairs that have a ratio, which needs a usable peer price and a current price.
        s += "Con referencia peer: " + cuenta(e.reales("ratio_actual_peer").validos()) + "\n";
        s += "Con historial propio suficiente: " + cuenta(e.booleanos("historial_suficiente").igual(1)) + "\n";
        s += "Con brecha actual vs peers: " + cuenta(e.booleanos("bajo_vs_peer").igual(1)) + "\n";
    }

    s += detalle::seccion(regla, " CLASIFICACIÓN DEL PRECIO ACTUAL");
    const Tabla& res = r.resumen;
    if (res.filas() == 0) s += "Sin resultados.\n";
    // One line per class present, in the order of the summary; the fixed widths keep the figures
    // aligned under each other.
    for (std::size_t i = 0; i < res.filas(); ++i) {
        s += izquierda(res.textos("clasificacion")[i], 30) + " " + derecha(miles_entero(res.enteros("pares")[i]), 5) +
             " pares   ratio peer " + derecha(formato_pct(real_en(res, "ratio_peer_mediano", i)), 8) +
             "   ratio historial " + derecha(formato_pct(real_en(res, "ratio_historial_mediano", i)), 8) +
             "   días última med. " + derecha(fijo(res.reales("dias_desde_ultima_mediana")[i], 1), 6) +
             "   brecha actual " + derecha(core::plataforma::dinero(res.reales("brecha_actual")[i]), 13) + "\n";
    }

    s += detalle::seccion(regla, " RESPALDO DE LAS BRECHAS ACTUALES");
    // Without current gaps there is no history summary, and the section consists of its heading
    // alone.
    if (r.historial) {
        const auto& h = *r.historial;
        s += "Brechas actuales: " + miles_entero(h.brechas) + "\n";
        s += "Con historial propio suficiente: " + miles_entero(h.historial_suficiente) + "\n";
        s += "Sin historial propio suficiente: " + miles_entero(h.historial_insuficiente) + "\n";
        s += "Mediana observaciones historial propio: " + fijo(h.mediana_observaciones_historial, 1) + "\n";
        s += "Mediana días históricos propios: " + fijo(h.mediana_dias_historial, 1) + "\n";
        s += "Mediana clientes peer: " + fijo(h.mediana_clientes_peer, 1) + "\n";
    }
    // The row check must stand first: the && stops there for an empty state, before the class
    // column is looked up. The section is left out when no pair has this class.
    if (e.filas() > 0 && e.textos("clasificacion_precio").igual(std::string(CLASES[0])).contar() > 0) {
        s += detalle::seccion(regla, " TOP 25 EXCEPCIONES PUNTUALES ACTUALES");
        s += tabla_clase(r, CLASES[0], false);
    }
    // The same test for the habitually low prices, whose table also shows the ratio of history to
    // peers.
    if (e.filas() > 0 && e.textos("clasificacion_precio").igual(std::string(CLASES[1])).contar() > 0) {
        s += detalle::seccion(regla, " TOP 25 CONDICIONES HABITUALES BAJAS");
        s += tabla_clase(r, CLASES[1], true);
    }
    s += "\nNOTA:\nEstas categorías siguen siendo diagnósticas. Todavía no son la señal final congelada.\n\n";
    detalle::escribir(s);
}

}  // namespace core::motores::proteger

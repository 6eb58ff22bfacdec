// VIZAZIZO price signal: signal rows, their summaries, the step and its report.
#include "core/motores/proteger/proteger_precio_senal.hpp"

#include <array>

#include "core/motores/proteger/proteger_detalle.hpp"
#include "core/motores/recuperar/recuperar_detalle.hpp"
#include "core/plataforma/formato.hpp"

namespace core::motores::proteger {

using core::plataforma::Mascara;

namespace {

// Fixes the row order of resumen_confianza and must hold the same texts that calcular_confianza
// returns; a level absent from this list would drop out of that summary.
constexpr std::array<const char*, 3> CONFIANZAS{"ALTA", "MEDIA", "BAJA"};

}  // namespace

// Two independent pieces of evidence, enough own history and a segment-level peer reference: both
// give "ALTA", one gives "MEDIA", none gives "BAJA". So a product-level reference with enough
// history is "MEDIA".
std::string calcular_confianza(bool historial_suficiente, const std::string& fuente_referencia) {
    const bool segmentada = fuente_referencia == "PRODUCTO+SEGMENTO";
    if (historial_suficiente && segmentada) return "ALTA";
    if (historial_suficiente || segmentada) return "MEDIA";
    return "BAJA";
}

// Matches the class by its exact text. Any other value, "SIN BRECHA ACTUAL" and the empty text
// included, gives an empty action.
std::string obtener_accion(const std::string& clasificacion) {
    if (clasificacion == "EXCEPCION PUNTUAL")
        return "Revisar el precio de la última venta antes de repetir esa condición.";
    if (clasificacion == "CONDICION HABITUAL BAJA")
        return "Validar si existe acuerdo o condición comercial especial y revisar su margen.";
    if (clasificacion == "BRECHA SIN HISTORIAL PROPIO")
        return "Confirmar la condición comercial del precio; todavía no existe historial propio suficiente.";
    return "";
}

// Without a peer ratio there is no gap to describe, so the text is empty whatever the class; an
// unlisted class also gives an empty text.
std::string construir_explicacion(std::optional<double> ratio_actual_peer, const std::string& clasificacion_precio,
                                  std::optional<double> ratio_actual_historial) {
    if (!ratio_actual_peer) return "";
    auto pct = [](std::optional<double> v) { return core::plataforma::porcentaje_de_fraccion(v, 1, "nan%"); };
    // The ratio is turned into a distance below peers: 0.85 becomes 0.15, worded as 15 percent
    // below.
    const std::string g = pct(1 - *ratio_actual_peer);
    // Here the own-history ratio is shown as it is, not as a drop: 0.80 reads as 80 percent of the
    // habitual price. The two percentages in this sentence therefore run in opposite directions.
    if (clasificacion_precio == "EXCEPCION PUNTUAL")
        return "El precio actual está " + g + " debajo de peers y también cayó frente a su propio historial (" +
               pct(ratio_actual_historial) + " del precio habitual).";
    if (clasificacion_precio == "CONDICION HABITUAL BAJA")
        return "El precio actual está " + g +
               " debajo de peers, pero es consistente con el precio habitual de este cliente.";
    if (clasificacion_precio == "BRECHA SIN HISTORIAL PROPIO")
        return "El precio actual está " + g +
               " debajo de peers, pero aún no existe suficiente historial propio para clasificar la condición.";
    return "";
}

// Keeps the rows low against peers and adds to each the confidence, action, explanation and impact
// columns. With no such rows it returns a table without columns, so users of the result must test
// filas() before naming a column.
Tabla construir_senales(const Tabla& estado) {
    if (estado.filas() == 0) return Tabla();
    Tabla t = estado.filtrar(estado.booleanos("bajo_vs_peer").igual(1));
    // Taken after the filter: every vector added below must have this length, not that of
    // `estado`.
    const std::size_t n = t.filas();
    if (n == 0) return Tabla();
    const auto clase = t.textos("clasificacion_precio");
    const auto suficiente = t.booleanos("historial_suficiente");
    const auto fuente = t.textos("fuente_referencia");
    const auto ratio_peer = t.reales("ratio_actual_peer");
    const auto ratio_hist = t.reales("ratio_actual_historial");
    std::vector<std::string> confianza(n), accion(n), explicacion(n);
    for (std::size_t i = 0; i < n; ++i) {
        // A missing class becomes "", which yields an empty action and explanation instead of
        // reading an invalid entry.
        const std::string c = clase.valido(i) ? clase[i] : "";
        // A missing source is passed as "", which counts as not segmented, so confidence then
        // rests on own history alone: "MEDIA" or "BAJA".
        confianza[i] = calcular_confianza(suficiente[i], fuente.valido(i) ? fuente[i] : "");
        accion[i] = obtener_accion(c);
        explicacion[i] = construir_explicacion(ratio_peer.opcional(i), c, ratio_hist.opcional(i));
    }
    t.agregar_columna("motor", Columna(std::vector<std::string>(n, "VIZAZIZO")));
    t.agregar_columna("senal", Columna(std::vector<std::string>(n, "BRECHA DE PRECIO A REVISAR")));
    // Repeats the class under the name that construir_resumen and the report group and print by;
    // the original column stays in the table.
    t.agregar_columna("subtipo_precio", t.columna("clasificacion_precio"));
    t.agregar_columna("confianza", Columna(std::move(confianza)));
    t.agregar_columna("accion_recomendada", Columna(std::move(accion)));
    t.agregar_columna("explicacion", Columna(std::move(explicacion)));
    // The impact is the current economic gap under another name, with no further calculation.
    t.agregar_columna("impacto_economico_referencia", t.columna("brecha_economica_actual"));
    // False on every row, in line with the report's notice that the impact is a reference against
    // peers and not recoverable income.
    t.agregar_columna("impacto_es_recuperable", Columna(std::vector<bool>(n, false)));
    t.agregar_columna("metrica_referencia", Columna(std::vector<std::string>(n, "Precio actual vs mediana de peers")));
    // Largest impact first; equal impacts go by the lowest peer ratio, the price furthest below
    // peers. The top 30 of the report depends on this order, since it does not sort again.
    t.ordenar({core::plataforma::desc("impacto_economico_referencia"), core::plataforma::asc("ratio_actual_peer")});
    return t;
}

// One row per combination of subtype and confidence that occurs: counts and amounts are summed,
// while ratios, days and peers are summarised by their median so that a few extreme rows weigh
// little.
Tabla construir_resumen(const Tabla& senales) {
    if (senales.filas() == 0) return Tabla();
    namespace p = core::plataforma;
    return senales.agrupar({"subtipo_precio", "confianza"}, true)
        .agregar({p::tamano().como("oportunidades"),
                  p::suma("impacto_economico_referencia").como("impacto_economico_referencia"),
                  p::suma("venta_neta_actual").como("venta_actual"),
                  p::mediana("ratio_actual_peer").como("ratio_peer_mediano"),
                  p::mediana("dias_desde_ultima_venta").como("dias_desde_ultima_mediana"),
                  p::mediana("clientes_peer").como("clientes_peer_mediana")});
}

// Summarises by confidence alone, in the order of CONFIANZAS, using one mask per level to restrict
// each sum and median.
Tabla resumen_confianza(const Tabla& senales) {
    if (senales.filas() == 0) return Tabla();
    const auto confianza = senales.textos("confianza");
    std::vector<std::string> clase;
    std::vector<std::int64_t> oportunidades;
    std::vector<double> impacto, ratio, clientes;
    for (const char* c : CONFIANZAS) {
        const Mascara m = confianza.igual(std::string(c));
        // Levels without signals get no row: 5 "ALTA", 0 "MEDIA" and 2 "BAJA" give two rows. All
        // vectors are filled after this test, so they stay the same length.
        if (m.contar() == 0) continue;
        clase.emplace_back(c);
        oportunidades.push_back(static_cast<std::int64_t>(m.contar()));
        impacto.push_back(detalle::suma_columna(senales, "impacto_economico_referencia", m));
        // A level whose rows yield no median stores NaN, keeping its count and impact in the
        // table.
        ratio.push_back(detalle::mediana_columna(senales, "ratio_actual_peer", m).value_or(detalle::NA));
        clientes.push_back(detalle::mediana_columna(senales, "clientes_peer", m).value_or(detalle::NA));
    }
    Tabla t;
    t.agregar_columna("confianza", Columna(std::move(clase)));
    t.agregar_columna("oportunidades", Columna(std::move(oportunidades)));
    t.agregar_columna("impacto", detalle::reales(std::move(impacto)));
    t.agregar_columna("ratio_peer_mediano", detalle::reales(std::move(ratio)));
    t.agregar_columna("clientes_peer_mediana", detalle::reales(std::move(clientes)));
    return t;
}

// Runs the step inside the context's memo, under a key built from the step name and the
// configuration, because the signals depend on both the context and `config`.
std::shared_ptr<const ResultadoPrecioSenal> ejecutar_proteger_precio_senal(const ContextoAnalisis& ctx,
                                                                           const ConfigProteger& config) {
    return ctx.memo<ResultadoPrecioSenal>(detalle::clave_precio("proteger.precio_senal", config), [&] {
        ResultadoPrecioSenal r;
        r.empresa_id = ctx.empresa_id();
        r.version = VERSION_MODULO_PRECIO_SENAL;
        // Must come first: the signals read its `estado`, and both summaries read the signals. The
        // pointer is kept in the result so that the report can reach the cut-off date and the
        // column names.
        r.actual = ejecutar_precio_actual(ctx, config);
        r.senales = construir_senales(r.actual->estado);
        r.resumen = construir_resumen(r.senales);
        r.confianza = resumen_confianza(r.senales);
        return r;
    });
}

// Loads the company's configuration and context, then delegates to the overload above. The context
// is held by a temporary that lives until that call ends; the result is returned through its own
// shared pointer.
std::shared_ptr<const ResultadoPrecioSenal> ejecutar_proteger_precio_senal(std::int64_t empresa_id,
                                                                           std::optional<Fecha> fecha_corte) {
    const ConfigProteger config = core::config_proteger::obtener_config_proteger(empresa_id);
    return ejecutar_proteger_precio_senal(*cargar_contexto_proteger(empresa_id, fecha_corte), config);
}

// ---------------------------------------------------------------- console report

void mostrar_resultados(const ResultadoPrecioSenal& r) {
    using core::plataforma::fijo;
    using core::plataforma::miles;
    using core::plataforma::miles_entero;
    using detalle::derecha;
    using detalle::izquierda;
    // The whole report is gathered in `s` and written once at the end; `regla` is captured by
    // reference in `seccion`, so it has to outlive it.
    const std::string regla = detalle::regla(130);
    auto seccion = [&](const char* t) { return regla + "\n" + t + "\n" + regla + "\n"; };
    const Tabla& sen = r.senales;
    // Client and product column names vary with the data, so they come from the price step's
    // record; they are dereferenced only where signals exist.
    const auto& columnas = r.actual->precio->columnas;
    std::string s = "\n" + regla + "\n ORBEL COMERCIAL - VIZAZIZO / SEÑAL FINAL DE PRECIO\n" + regla + "\n\n";
    s += std::string("Versión: ") + VERSION_MODULO_PRECIO_SENAL + "\n";
    s += "Fecha de corte: " + core::plataforma::texto_iso(r.actual->precio->fecha_corte) + "\n\n";
    s += "Señal:\nBRECHA DE PRECIO A REVISAR\n\n";
    s += "IMPORTANTE:\nLa confianza representa calidad de evidencia, no probabilidad de error.\n"
         "El impacto económico es una referencia contra peers, no ingreso recuperable.\n\n";

    s += seccion(" RESUMEN GENERAL");
    s += "Oportunidades actuales: " + miles_entero(static_cast<std::int64_t>(sen.filas())) + "\n";
    // An empty signal table has no columns, so the distinct counts and the impact sum cannot be
    // asked of it; only the zero count is printed.
    if (sen.filas() > 0) {
        const auto distintos = [&](const std::string& c) {
            return miles_entero(static_cast<std::int64_t>(core::plataforma::valores_unicos(sen, c).size()));
        };
        // suma_columna works on a mask, so an all-true one gives the total over every signal.
        const Mascara todas(sen.filas(), true);
        s += "Clientes involucrados: " + distintos(*columnas.cliente) + "\n";
        s += "Productos involucrados: " + distintos(*columnas.producto) + "\n";
        s += "Impacto económico de referencia: " +
             core::plataforma::dinero(detalle::suma_columna(sen, "impacto_economico_referencia", todas)) + "\n";
    }
    s += "\n";

    s += seccion(" TIPO DE SEÑAL");
    const Tabla& res = r.resumen;
    // The notice replaces the rows: with an empty summary the loop below does not run, and its
    // column lookups are never reached.
    if (res.filas() == 0) s += "Sin oportunidades.\n";
    // The ratio is passed as an optional so that formato_pct can print "N/D" when the group has no
    // median. Fixed widths keep the columns aligned.
    for (std::size_t i = 0; i < res.filas(); ++i)
        s += izquierda(res.textos("subtipo_precio")[i], 30) + " " + izquierda(res.textos("confianza")[i], 6) + "   " +
             derecha(miles_entero(res.enteros("oportunidades")[i]), 4) + " oportunidades   ratio peer " +
             derecha(formato_pct(res.reales("ratio_peer_mediano").opcional(i)), 8) + "   impacto " +
             derecha(core::plataforma::dinero(res.reales("impacto_economico_referencia")[i]), 13) + "\n";
    s += "\n";

    s += seccion(" CONFIANZA DE EVIDENCIA");
    const Tabla& conf = r.confianza;
    if (conf.filas() == 0) s += "Sin resultados.\n";
    for (std::size_t i = 0; i < conf.filas(); ++i)
        s += izquierda(conf.textos("confianza")[i], 6) + "   " +
             derecha(miles_entero(conf.enteros("oportunidades")[i]), 4) + " oportunidades   ratio peer " +
             derecha(formato_pct(conf.reales("ratio_peer_mediano").opcional(i)), 8) + "   mediana peers " +
             derecha(fijo(conf.reales("clientes_peer_mediana")[i], 1), 5) + "   impacto " +
             derecha(core::plataforma::dinero(conf.reales("impacto")[i]), 13) + "\n";

    // Guarded like the general summary, because the table below names columns that exist only when
    // there are signals.
    if (sen.filas() > 0) {
        s += "\n" + seccion(" TOP 30 OPORTUNIDADES DE PRECIO");
        // Passes the signals in the order construir_senales left them, so the rows shown are those
        // with the largest impact.
        s += core::motores::recuperar::detalle::texto_tabla(
            sen,
            {*columnas.cliente, *columnas.producto, "ultima_fecha", "dias_desde_ultima_venta", "subtipo_precio",
             "confianza", "precio_actual", "precio_historico_propio", "precio_peer", "ratio_actual_peer",
             "ratio_actual_historial", "clientes_peer", "fuente_referencia", "venta_neta_actual",
             "impacto_economico_referencia"},
            30);
    }
    s += "\n";
    detalle::escribir(s);
}

}  // namespace core::motores::proteger

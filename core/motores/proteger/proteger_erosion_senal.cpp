// VIZAZIZO erosion signal rows, their summaries and the step.
#include "core/motores/proteger/proteger_erosion_senal.hpp"

#include <limits>
#include <map>
#include <unordered_map>

#include "core/motores/proteger/proteger_detalle.hpp"
#include "core/motores/proteger/proteger_precio_actual.hpp"
#include "core/motores/recuperar/recuperar_detalle.hpp"
#include "core/plataforma/formato.hpp"
#include "core/plataforma/texto.hpp"

namespace core::motores::proteger {

using detalle::Id;

namespace {

// Sort rank of a class, used by construir_senales so its rows come out by severity and not
// alphabetically. Text outside the four signalled classes, including the empty string used for a
// missing class, gets 99 and lands last.
int orden_subtipo(const std::string& s) {
    if (s == EROSION_CRITICA) return 1;
    if (s == EROSION_ALTA) return 2;
    if (s == EROSION_A_REVISAR) return 3;
    if (s == AJUSTE_SIN_VENTA_ACTUAL) return 4;
    return 99;
}

}  // namespace

// Gives one row per client that has negative adjustments, in two passes: add up impact and lines
// per client and document literal, then keep the literal with the largest total. For a client with
// literal A at 60 + 40 and literal B at 150, the row says B, 150 and 1 line. The client column
// must be present, since it is dereferenced unchecked.
Tabla construir_tipo_dominante(const Tabla& datos, const ColumnasInternas& columnas) {
    const std::string& cli = *columnas.cliente;
    const Tabla neg = datos.filtrar(datos.booleanos("_es_ajuste_negativo").igual(true));
    // Taken from the filtered table, not from datos, so that literal[i] belongs to the same row as
    // cliente and abs.
    const std::vector<std::string> literal = literales_tipo_documento(neg);
    const auto cliente = neg.enteros(cli);
    const auto abs = neg.reales("_ajuste_negativo_abs");
    // The ordered map is needed: it places all the literals of a client next to each other, and
    // the loop that picks the winner compares only with the last client written. An unordered
    // container could give a client several rows.
    std::map<std::pair<Id, std::string>, std::pair<core::plataforma::SumaCompensada, std::int64_t>> grupos;
    for (std::size_t i = 0; i < neg.filas(); ++i) {
        auto& g = grupos[{Id::de(cliente, i), literal[i]}];
        g.first.sumar(abs[i]);
        ++g.second;
    }
    std::vector<std::optional<std::int64_t>> c;
    std::vector<std::string> tipo;
    std::vector<double> impacto;
    std::vector<std::int64_t> lineas;
    for (const auto& [clave, g] : grupos) {  // ascending client, then literal: the first of equal impacts stays
        const double v = g.first.total();
        // Same client as the last row written, so this literal competes with the current winner
        // instead of opening a row. Two empty ids compare equal, so movements without a client
        // also share one row.
        if (!c.empty() && c.back() == clave.first.opcional()) {
            if (v > impacto.back()) {
                // Literal, impact and line count are replaced together, because the three columns
                // must describe the same document type.
                tipo.back() = clave.second;
                impacto.back() = v;
                lineas.back() = g.second;
            }
            continue;
        }
        c.push_back(clave.first.opcional());
        tipo.push_back(clave.second);
        impacto.push_back(v);
        lineas.push_back(g.second);
    }
    Tabla t;
    // The key keeps the name of the client column in the data, which is the name construir_senales
    // joins on.
    t.agregar_columna(cli, Columna(c));
    t.agregar_columna("tipo_ajuste_dominante", Columna(std::move(tipo)));
    t.agregar_columna("impacto_tipo_dominante", Columna(std::move(impacto)));
    t.agregar_columna("lineas_tipo_dominante", Columna(std::move(lineas)));
    return t;
}

// Picks for each client the product row with the largest impact, by remembering the row index of
// the best one so far and copying its values at the end. It does not rely on the order of
// detalle_producto, except to settle ties.
Tabla construir_producto_principal(const Tabla& detalle_producto, const ColumnasInternas& columnas) {
    const std::string& cli = *columnas.cliente;
    const std::string& prod = *columnas.producto;
    std::vector<std::optional<std::int64_t>> c, p;
    std::vector<std::optional<double>> impacto, participacion;
    // The detail table has no columns when the window has no negative adjustments, so reading them
    // must wait for this check. The result still gets its four named columns, with no rows, and
    // the join on the client keeps working.
    if (detalle_producto.filas() > 0) {
        const auto cliente = detalle_producto.enteros(cli);
        const auto producto = detalle_producto.enteros(prod);
        const auto imp = detalle_producto.reales("impacto_ajuste_producto");
        const auto part = detalle_producto.reales("participacion_impacto_cliente");
        std::map<Id, std::size_t> mejor;
        for (std::size_t i = 0; i < detalle_producto.filas(); ++i) {
            // emplace inserts only for a client not seen yet; otherwise it returns the entry
            // already there, whose second is the row index of the current best.
            auto [it, nuevo] = mejor.emplace(Id::de(cliente, i), i);
            constexpr double menos = -std::numeric_limits<double>::infinity();
            // A missing impact counts as minus infinity, so a row with a figure beats it. The
            // strict comparison leaves the earlier row in place on a tie: impacts missing, 40, 40
            // select the second row.
            if (!nuevo && imp.opcional(i).value_or(menos) > imp.opcional(it->second).value_or(menos)) it->second = i;
        }
        for (const auto& [id, i] : mejor) {
            c.push_back(id.opcional());
            p.push_back(producto.opcional(i));
            impacto.push_back(imp.opcional(i));
            participacion.push_back(part.opcional(i));
        }
    }
    Tabla t;
    t.agregar_columna(cli, Columna(c));
    t.agregar_columna("producto_principal_erosion", Columna(p));
    t.agregar_columna("impacto_producto_principal", Columna(impacto));
    t.agregar_columna("participacion_producto_principal", Columna(participacion));
    return t;
}

// The grade depends only on whether there were sales to compare with: an adjustment without a
// current sale has no ratio to support it and drops to MEDIA.
std::string calcular_confianza_erosion(bool ajuste_sin_venta_actual) {
    return ajuste_sin_venta_actual ? "MEDIA" : "ALTA";
}

// Fixed advice per class. A class that carries no signal, or an empty one, yields an empty text
// rather than a default recommendation.
std::string construir_accion_erosion(const std::string& s) {
    if (s == EROSION_CRITICA)
        return "Revisar de inmediato los ajustes que están reduciendo de forma material la venta del cliente y "
               "corregir la causa antes de repetirla.";
    if (s == EROSION_ALTA)
        return "Analizar los ajustes del cliente y su origen; la erosión representa una parte relevante de su venta "
               "reciente.";
    if (s == EROSION_A_REVISAR)
        return "Validar el motivo y recurrencia de los ajustes; la erosión ya supera el nivel de revisión.";
    if (s == AJUSTE_SIN_VENTA_ACTUAL)
        return "Revisar el ajuste y ubicar la venta o periodo que lo originó; no existe venta actual suficiente para "
               "calcular un ratio comparable.";
    return "";
}

// Builds one sentence on the size of the erosion and, when a document type is known, a second on
// that type. The ratio is read only outside the class without current sales, where a percentage of
// sales would have no base.
std::string construir_explicacion_erosion(const std::string& subtipo, std::optional<double> ratio, double impacto,
                                          const std::optional<std::string>& tipo, std::optional<double> participacion) {
    using core::plataforma::miles;
    auto pct = [](std::optional<double> v) { return core::plataforma::porcentaje_de_fraccion(v, 1, "nan%"); };
    std::string s;
    if (subtipo == AJUSTE_SIN_VENTA_ACTUAL)
        s = "Se observaron " + core::plataforma::dinero(impacto) +
            " en ajustes negativos, pero el cliente no tuvo venta comercial positiva en la ventana.";
    else
        s = "Los ajustes negativos equivalen a " + pct(ratio) +
            " de la venta comercial reciente del cliente, con un impacto observado de " +
            core::plataforma::dinero(impacto) + ".";
    // Trimming serves only to detect a blank literal; the text itself is quoted as it came. With a
    // type but no share, the sentence closes after the type.
    if (tipo && !core::plataforma::recortar(*tipo).empty()) {
        s += " El tipo documental con mayor impacto es '" + *tipo + "'";
        s += participacion ? " y representa " + pct(participacion) + " del ajuste del cliente." : ".";
    }
    return s;
}

// Turns the signalled clients of the diagnostic into finished rows: filter, join the dominant
// document type, derive its share, join the main product, then write the texts and sort. When
// nothing is signalled it returns a table without columns, so callers check filas() before naming
// one.
Tabla construir_senales(const ResultadoErosion& erosion) {
    const Tabla& resumen = erosion.resumen_cliente;
    if (resumen.filas() == 0) return Tabla();
    const Tabla filas = resumen.filtrar(resumen.booleanos("senal_erosion").igual(true));
    if (filas.filas() == 0) return Tabla();
    const std::string& cli = *erosion.columnas.cliente;
    core::plataforma::OpcionesUnion sin_sufijos;
    // A left join, so a signalled client stays even if no document type is found for it. The right
    // side has one row per client and cannot multiply rows.
    Tabla t = core::plataforma::unir(filas, construir_tipo_dominante(erosion.ventana.datos, erosion.columnas), {cli},
                                     core::plataforma::Union::izquierda, sin_sufijos);
    // Also sizes the vectors built after the second join. That holds only while
    // construir_producto_principal returns at most one row per client.
    const std::size_t n = t.filas();
    {
        const auto imp_tipo = t.reales("impacto_tipo_dominante");
        const auto total = t.reales("impacto_ajustes_negativos");
        // Shares start as NA and stay so when the total is missing or not positive, which also
        // avoids dividing by zero. With 150 from the dominant type out of 200 in total, the share
        // is 0.75.
        std::vector<double> part(n, detalle::NA);
        for (std::size_t i = 0; i < n; ++i)
            if (total.valido(i) && total[i] > 0 && imp_tipo.valido(i)) part[i] = imp_tipo[i] / total[i];
        t.agregar_columna("participacion_tipo_dominante", detalle::reales(std::move(part)));
    }
    t = core::plataforma::unir(t, construir_producto_principal(erosion.detalle_producto, erosion.columnas), {cli},
                               core::plataforma::Union::izquierda, sin_sufijos);
    // These columns are read after the second join because that join replaces t; anything read
    // from the earlier table would not describe the new one.
    const auto clase = t.textos("clasificacion_erosion");
    const auto sin_venta = t.booleanos("ajuste_sin_venta_actual");
    const auto ratio = t.reales("ratio_erosion");
    const auto impacto = t.reales("impacto_ajustes_negativos");
    const auto tipo = t.textos("tipo_ajuste_dominante");
    const auto part = t.reales("participacion_tipo_dominante");
    std::vector<std::string> confianza(n), accion(n), explicacion(n);
    std::vector<std::int64_t> orden(n);
    for (std::size_t i = 0; i < n; ++i) {
        // A missing class becomes an empty string, which gives an empty action, rank 99 and the
        // ratio form of the explanation.
        const std::string c = clase.valido(i) ? clase[i] : "";
        confianza[i] = calcular_confianza_erosion(sin_venta.valido(i) && sin_venta[i]);
        accion[i] = construir_accion_erosion(c);
        // A missing impact is written as 0, while a missing ratio or share is passed on as empty
        // so that the text can tell it from a real zero.
        explicacion[i] = construir_explicacion_erosion(
            c, ratio.opcional(i), impacto.opcional(i).value_or(0.0),
            tipo.valido(i) ? std::optional<std::string>(tipo[i]) : std::nullopt, part.opcional(i));
        orden[i] = orden_subtipo(c);
    }
    t.agregar_columna("motor", Columna(std::vector<std::string>(n, "VIZAZIZO")));
    t.agregar_columna("senal", Columna(std::vector<std::string>(n, "EROSION POR AJUSTES")));
    // The class and the impact are repeated under the names that the summaries and the report
    // read, while the diagnostic's own columns stay in place.
    t.agregar_columna("subtipo_erosion", t.columna("clasificacion_erosion"));
    t.agregar_columna("confianza", Columna(std::move(confianza)));
    t.agregar_columna("tipo_impacto", Columna(std::vector<std::string>(n, "IMPACTO ECONOMICO OBSERVADO")));
    t.agregar_columna("impacto_economico", t.columna("impacto_ajustes_negativos"));
    t.agregar_columna("impacto_es_observado", Columna(std::vector<bool>(n, true)));
    t.agregar_columna("accion_recomendada", Columna(std::move(accion)));
    t.agregar_columna("explicacion", Columna(std::move(explicacion)));
    t.agregar_columna("_orden_subtipo", Columna(std::move(orden)));
    // Class outranks money: a critical client with an impact of 50 comes before a high one with
    // 900. Impact only orders clients within the same class.
    t.ordenar({core::plataforma::asc("_orden_subtipo"), core::plataforma::desc("impacto_economico")});
    t.eliminar_columnas({"_orden_subtipo"});
    return t;
}

// Amounts are added up, but ratio, days, documents and products use the median, so one extreme
// client does not set the figure for its group.
Tabla construir_resumen_erosion(const Tabla& senales) {
    if (senales.filas() == 0) return Tabla();
    namespace p = core::plataforma;
    return senales.agrupar({"subtipo_erosion", "confianza"}, true)
        .agregar({p::tamano().como("oportunidades"), p::suma("venta_comercial").como("venta_comercial"),
                  p::suma("impacto_economico").como("impacto_economico"),
                  p::mediana("ratio_erosion").como("ratio_erosion_mediano"),
                  p::mediana("dias_ajuste_negativo").como("dias_ajuste_mediana"),
                  p::mediana("documentos_ajuste").como("documentos_ajuste_mediana"),
                  p::mediana("productos_ajustados").como("productos_ajustados_mediana")});
}

// The two amounts differ in scope: impacto_clientes adds the whole adjustment of each client,
// impacto_tipo_dominante only the part due to the dominant type. A client with 200 in total and
// 150 from its dominant type adds 200 and 150.
Tabla construir_resumen_tipo(const Tabla& senales) {
    if (senales.filas() == 0) return Tabla();
    namespace p = core::plataforma;
    Tabla t = senales.agrupar({"tipo_ajuste_dominante"}, true)
                  .agregar({p::tamano().como("clientes"), p::suma("impacto_economico").como("impacto_clientes"),
                            p::suma("impacto_tipo_dominante").como("impacto_tipo_dominante")});
    t.ordenar({p::desc("impacto_clientes")});
    return t;
}

std::shared_ptr<const ResultadoErosionSenal> ejecutar_proteger_erosion_senal(const ContextoAnalisis& ctx,
                                                                             const ConfigProteger& config) {
    // The step name in the key keeps this result apart from others that depend on the same erosion
    // parameters.
    return ctx.memo<ResultadoErosionSenal>(detalle::clave_erosion("proteger.erosion_senal", config), [&] {
        ResultadoErosionSenal r;
        r.empresa_id = ctx.empresa_id();
        r.version = VERSION_MODULO_EROSION_SENAL;
        // Order matters from here: the rows need the diagnostic, and both summaries need the rows.
        // The shared pointer stays in the result, so the report can still read the cut and the
        // client column.
        r.erosion = ejecutar_proteger_erosion(ctx, config);
        r.senales = construir_senales(*r.erosion);
        r.resumen = construir_resumen_erosion(r.senales);
        r.tipos = construir_resumen_tipo(r.senales);
        return r;
    });
}

std::shared_ptr<const ResultadoErosionSenal> ejecutar_proteger_erosion_senal(std::int64_t empresa_id,
                                                                             std::optional<Fecha> fecha_corte) {
    const ConfigProteger config = core::config_proteger::obtener_config_proteger(empresa_id);
    // The context is a temporary that lives until the end of this full expression, which covers
    // the whole calculation.
    return ejecutar_proteger_erosion_senal(*cargar_contexto_proteger(empresa_id, fecha_corte), config);
}

void mostrar_resultados(const ResultadoErosionSenal& r) {
    using core::plataforma::miles;
    using core::plataforma::miles_entero;
    using detalle::derecha;
    using detalle::izquierda;
    const std::string regla = detalle::regla(140);
    const Tabla& sen = r.senales;
    const auto filas = static_cast<std::int64_t>(sen.filas());
    std::string s = "\n" + regla + "\n ORBEL COMERCIAL - VIZAZIZO / SEÑAL DE EROSIÓN\n" + regla + "\n\n";
    s += "Versión: " + r.version + "\n";
    s += "Fecha de corte: " + core::plataforma::texto_iso(r.erosion->ventana.fecha_corte) + "\n\n";
    s += "Señal:\nEROSION POR AJUSTES\n\n";
    s += "IMPORTANTE:\nEl impacto económico corresponde a ajustes negativos OBSERVADOS.\n"
         "La confianza representa calidad de evidencia, no probabilidad de error.\n";

    s += detalle::seccion(regla, " RESUMEN GENERAL");
    s += "Clientes señalados: " + miles_entero(filas) + "\n";
    // Without signals the table has no columns, so only the client count above can be printed.
    if (filas > 0) {
        const core::plataforma::Mascara todas(sen.filas(), true);
        s += "Impacto económico observado: " +
             detalle::dinero_informe(detalle::suma_columna(sen, "impacto_economico", todas)) + "\n";
        const auto ratio = sen.reales("ratio_erosion");
        std::int64_t con_ratio = 0;
        // The comparison of a value with itself fails only for NaN, so a ratio counts when it is
        // both present and a number.
        for (std::size_t i = 0; i < sen.filas(); ++i) con_ratio += ratio.valido(i) && ratio[i] == ratio[i];
        s += "Con ratio de erosión calculable: " + miles_entero(con_ratio) + "\n";
        s += "Sin venta actual para ratio: " +
             miles_entero(static_cast<std::int64_t>(sen.booleanos("ajuste_sin_venta_actual").igual(true).contar())) +
             "\n";
    }

    s += detalle::seccion(regla, " TIPO DE SEÑAL Y CONFIANZA");
    const Tabla& res = r.resumen;
    if (res.filas() == 0) s += "Sin señales.\n";
    // The outer loop sets the order of the report whatever the order of the summary table, and the
    // inner one prints each confidence level found for that class.
    for (const char* subtipo : {EROSION_CRITICA, EROSION_ALTA, EROSION_A_REVISAR, AJUSTE_SIN_VENTA_ACTUAL}) {
        for (std::size_t i = 0; i < res.filas(); ++i) {
            if (res.textos("subtipo_erosion")[i] != subtipo) continue;
            s += izquierda(subtipo, 28) + " " + izquierda(res.textos("confianza")[i], 6) + "   " +
                 derecha(miles_entero(res.enteros("oportunidades")[i]), 4) + " clientes   ratio " +
                 derecha(formato_pct(res.reales("ratio_erosion_mediano").opcional(i)), 8) + "   impacto " +
                 derecha(core::plataforma::dinero(res.reales("impacto_economico")[i]), 13) + "\n";
        }
    }

    s += detalle::seccion(regla, " TIPO DOCUMENTAL DOMINANTE");
    const Tabla& tipos = r.tipos;
    if (tipos.filas() == 0) s += "Sin información.\n";
    for (std::size_t i = 0; i < tipos.filas(); ++i) {
        const auto literal = tipos.textos("tipo_ajuste_dominante");
        s += izquierda(literal.valido(i) ? literal[i] : "—", 40) + " " +
             derecha(miles_entero(tipos.enteros("clientes")[i]), 4) + " clientes   impacto clientes " +
             derecha(core::plataforma::dinero(tipos.reales("impacto_clientes")[i]), 13) + "\n";
    }

    // Same condition as in the general summary: the columns listed here exist only when there are
    // signals. Rows appear in the order construir_senales left them, by class and then by impact.
    if (filas > 0) {
        s += detalle::seccion(regla, " TOP CLIENTES CON EROSIÓN");
        s += core::motores::recuperar::detalle::texto_tabla(
            sen,
            {*r.erosion->columnas.cliente, "subtipo_erosion", "confianza", "venta_comercial", "impacto_economico",
             "ratio_erosion", "dias_ajuste_negativo", "documentos_ajuste", "productos_ajustados",
             "tipo_ajuste_dominante", "participacion_tipo_dominante", "producto_principal_erosion",
             "participacion_producto_principal"},
            30);
    }
    s += "\nNOTA:\nEl tipo documental dominante se muestra como contexto literal de la empresa y no como "
         "interpretación universal de Orbel.\n\n";
    // The report is built as one string and handed over in a single call, so nothing is written if
    // an earlier section throws.
    detalle::escribir(s);
}

}  // namespace core::motores::proteger

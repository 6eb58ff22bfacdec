// ANTICIPAR, client next-purchase signal.
#include "core/motores/anticipar/anticipar_cliente_senal.hpp"

#include <cstdio>
#include <functional>
#include <limits>
#include <vector>

#include "core/plataforma/formato.hpp"

namespace core::motores::anticipar_cliente_senal {

using core::plataforma::Columna;
using core::plataforma::Mascara;
using core::plataforma::TipoColumna;

namespace {

// Turns a client diagnostic into an ordered list of expected purchases, with labels, action and
// explanation on the row. construir_senales filters through en_agenda, reads a row into a
// FilaSenalCliente, derives its texts and lets completar_senales add the columns and sort. The
// summaries and statistics are computed from that finished table, so they need its subtipo and
// confianza columns. The detalle helpers receive column names as arguments, so a table with other
// day and value columns can use them. An empty agenda travels as a table without columns, which is
// why the table functions test filas() before naming a column.
const std::string AGENDA_PRINCIPAL = "AGENDA PRINCIPAL";
// Both labels are compared letter for letter with the estado_agenda column.
// anticipar_consolidado.cpp spells the same two labels as literals in its counts, so a change here
// has to be made there too.
const std::string AGENDA_AMPLIADA = "AGENDA AMPLIADA";

}  // namespace

// ---------------------------------------------------------------- shared rules

namespace detalle {

std::optional<double> mediana_columna(const Tabla& t, const std::string& columna) {
    // The conversion to real lets integer columns such as dias_compra_ventana go through the same
    // median as real ones.
    const Columna c = t.columna(columna).convertida(TipoColumna::real);
    std::vector<double> v;
    for (std::size_t i = 0; i < c.size(); ++i)
        if (c.valido(i)) v.push_back(c.datos<double>()[i]);
    // A column with rows but no present value ends here, so mediana_de is not called with an empty
    // vector and the caller gets a missing median instead of a false 0.
    if (v.empty()) return std::nullopt;
    return core::plataforma::mediana_de(v);
}

double suma_columna(const Tabla& t, const std::string& columna) {
    const auto v = t.reales(columna);
    // Compensated summation keeps the rounding error of long columns of amounts small, so totals
    // depend less on row order than with a plain running sum.
    core::plataforma::SumaCompensada s;
    for (std::size_t i = 0; i < v.size(); ++i)
        if (v.valido(i)) s.sumar(v[i]);
    return s.total();
}

std::int64_t contar_igual(const Tabla& t, const std::string& columna, const std::string& valor) {
    return static_cast<std::int64_t>(t.textos(columna).igual(valor).contar());
}

// The rank exists because alphabetical order would put BAJA before MEDIA. The match is exact, so
// "alta" in lower case ranks 99 and sorts after BAJA.
std::int64_t orden_confianza(const std::optional<std::string>& confianza) {
    if (!confianza) return 99;
    if (*confianza == "ALTA") return 1;
    if (*confianza == "MEDIA") return 2;
    if (*confianza == "BAJA") return 3;
    return 99;
}

// The limits are inclusive and tested from nearest to farthest: 3 gives MUY PROXIMA, 4 and 7 give
// PROXIMA, 8 gives PREPARAR. Negative days are expected to have been removed by en_agenda, since
// the second test would take them as well.
std::string urgencia_de(std::int64_t dias) {
    if (dias == 0) return "HOY";
    if (dias <= 3) return "MUY PROXIMA";
    if (dias <= 7) return "PROXIMA";
    return "PREPARAR";
}

std::string horizonte_de(const std::optional<std::string>& estado_agenda) {
    // An empty optional never equals a string, so a missing class gets the later label, as does
    // any text other than AGENDA PRINCIPAL. Rows that came through en_agenda hold one of the two
    // known classes.
    return estado_agenda == AGENDA_PRINCIPAL ? "PROXIMOS 7 DIAS" : "DIAS 8-14";
}

Mascara en_agenda(const Tabla& t, const std::string& columna_dias, std::int64_t agenda_dias_ampliada) {
    const auto agenda = t.textos("estado_agenda");
    const Columna dias = t.columna(columna_dias).convertida(TipoColumna::real);
    // A row must pass two independent tests, the class label and the day range, so a label alone
    // does not bring in a row whose days are missing or out of range.
    Mascara m(t.filas());
    for (std::size_t i = 0; i < t.filas(); ++i) {
        const bool clase = agenda.valido(i) && (agenda[i] == AGENDA_PRINCIPAL || agenda[i] == AGENDA_AMPLIADA);
        // The slot is read before its validity is known; the value only counts in the next
        // statement, where valido is tested ahead of the comparisons.
        const double d = dias.datos<double>()[i];
        // Both ends are inclusive. With agenda_dias_ampliada at 14, days 0 and 14 stay in, while
        // -1 and 15 are left out.
        m.fijar(i, clase && dias.valido(i) && d >= 0 && d <= static_cast<double>(agenda_dias_ampliada));
    }
    return m;
}

void ordenar_senales(Tabla& senales, const std::string& columna_dias, const std::string& columna_valor) {
    const auto agenda = senales.textos("estado_agenda");
    const auto confianza = senales.textos("confianza");
    // Numeric ranks stand in for the labels during the sort, because alphabetically AGENDA
    // AMPLIADA would come before AGENDA PRINCIPAL. Unknown or missing labels take 99 and go after
    // the known ones.
    std::vector<std::int64_t> orden_agenda(senales.filas()), orden_conf(senales.filas());
    for (std::size_t i = 0; i < senales.filas(); ++i) {
        const auto a = agenda.opcional(i);
        orden_agenda[i] = a == AGENDA_PRINCIPAL ? 1 : a == AGENDA_AMPLIADA ? 2 : 99;
        orden_conf[i] = orden_confianza(confianza.opcional(i));
    }
    senales.agregar_columna("_orden_agenda", Columna(std::move(orden_agenda)));
    senales.agregar_columna("_orden_confianza", Columna(std::move(orden_conf)));
    // Keys apply in this order: a BAJA row of the main agenda still precedes an ALTA row of the
    // extended one, and value decides only between rows equal in agenda, confidence and days.
    senales.ordenar({core::plataforma::asc("_orden_agenda"), core::plataforma::asc("_orden_confianza"),
                     core::plataforma::asc(columna_dias), core::plataforma::desc(columna_valor)});
    // The rank columns are scaffolding for the sort and must not reach the stored signal table.
    senales.eliminar_columnas({"_orden_agenda", "_orden_confianza"});
}

std::string confianza_de(const std::optional<std::string>& tipo_ventana, std::optional<std::int64_t> dias_compra,
                         std::optional<double> ciclo, const ReglasConfianza& r) {
    // This guard must stay ahead of the cycle limits below, which dereference ciclo.
    if (!ciclo) return "BAJA";
    // A missing window also differs from "RECIENTE", so it returns here too.
    if (tipo_ventana != "RECIENTE") return "BAJA";
    // A missing count of purchase days fails whatever the minimum, even a minimum of 0.
    const auto al_menos = [&](std::int64_t minimo) { return dias_compra && *dias_compra >= minimo; };
    // The strongest rule goes first, because a row that meets it may meet the MEDIA limits as
    // well. Suppose ALTA asks for 6 days and a cycle up to 30: 8 days with a cycle of 30 gives
    // ALTA, while 5 days falls through to the MEDIA rules.
    if (al_menos(r.alta_min_dias) && *ciclo <= r.alta_ciclo_max) return "ALTA";
    if (al_menos(r.media_min_dias) && *ciclo <= r.media_ciclo_max) return "MEDIA";
    // This rule is skipped when the caller supplies no pair of limits, as calcular_confianza does
    // for clients.
    if (r.media_historial_alto && al_menos(r.media_historial_alto->first) && *ciclo <= r.media_historial_alto->second)
        return "MEDIA";
    // No minimum history applies here: a short enough cycle earns MEDIA even when the count of
    // purchase days is missing.
    if (*ciclo <= r.media_ciclo_corto_max) return "MEDIA";
    return "BAJA";
}

void completar_senales(Tabla& t, const std::string& senal, const std::string& tipo_valor,
                       const std::optional<std::string>& tipo_cantidad,
                       const std::function<TextosSenal(std::size_t)>& textos, const std::string& columna_dias,
                       const std::string& columna_valor) {
    const std::size_t n = t.filas();
    // The texts are gathered for the whole table before any column is added. The callback may read
    // the same table, as the one in construir_senales does, so adding confianza earlier would
    // change what later rows see.
    std::vector<std::string> subtipo(n), urgencia(n), confianza(n), accion(n), explicacion(n);
    for (std::size_t i = 0; i < n; ++i) {
        TextosSenal x = textos(i);
        subtipo[i] = std::move(x.subtipo);
        urgencia[i] = std::move(x.urgencia);
        confianza[i] = std::move(x.confianza);
        accion[i] = std::move(x.accion);
        explicacion[i] = std::move(x.explicacion);
    }
    t.agregar_columna("motor", Columna(std::vector<std::string>(n, "ANTICIPAR")));
    t.agregar_columna("senal", Columna(std::vector<std::string>(n, senal)));
    t.agregar_columna("subtipo", Columna(std::move(subtipo)));
    t.agregar_columna("urgencia", Columna(std::move(urgencia)));
    t.agregar_columna("confianza", Columna(std::move(confianza)));
    t.agregar_columna("tipo_valor", Columna(std::vector<std::string>(n, tipo_valor)));
    // The column is left out entirely when no quantity type is given, so client signals do not
    // carry it.
    if (tipo_cantidad) t.agregar_columna("tipo_cantidad", Columna(std::vector<std::string>(n, *tipo_cantidad)));
    t.agregar_columna("es_forecast", Columna(std::vector<bool>(n, false)));
    t.agregar_columna("es_impacto_economico", Columna(std::vector<bool>(n, false)));
    t.agregar_columna("accion_recomendada", Columna(std::move(accion)));
    t.agregar_columna("explicacion", Columna(std::move(explicacion)));
    // Sorting comes last because it reads the confianza column added above. The row numbers passed
    // to textos refer to the order before this call.
    ordenar_senales(t, columna_dias, columna_valor);
}

ConteoSenales contar_senales(const Tabla& senales, const std::string& columna_valor) {
    ConteoSenales e;
    const auto agenda = senales.textos("estado_agenda");
    const auto confianza = senales.textos("confianza");
    const auto valor = senales.reales(columna_valor);
    core::plataforma::SumaCompensada total, alta, media, baja;
    for (std::size_t i = 0; i < senales.filas(); ++i) {
        // A missing value adds 0 to the sums, but its row is still counted in its agenda and
        // confidence classes.
        const double v = valor.valido(i) ? valor[i] : 0.0;
        total.sumar(v);
        if (agenda.opcional(i) == AGENDA_PRINCIPAL) ++e.agenda_7;
        if (agenda.opcional(i) == AGENDA_AMPLIADA) ++e.agenda_8_14;
        const auto c = confianza.opcional(i);
        // The comma operator keeps the count and the sum under the same if; splitting it into two
        // statements without braces would add v for rows of other classes. A row with an unknown
        // confidence enters the total but none of the three class sums.
        if (c == "ALTA") ++e.alta, alta.sumar(v);
        if (c == "MEDIA") ++e.media, media.sumar(v);
        if (c == "BAJA") ++e.baja, baja.sumar(v);
    }
    e.filas = static_cast<std::int64_t>(senales.filas());
    e.valor_total = total.total();
    e.valor_alta = alta.total();
    e.valor_media = media.total();
    e.valor_baja = baja.total();
    return e;
}

void por_confianza(const Tabla& senales, const std::function<void(const std::string&, const Tabla&)>& fila) {
    // The fixed order of this list becomes the row order of the summary built from it, and classes
    // without rows produce no call.
    for (const std::string c : {"ALTA", "MEDIA", "BAJA"}) {
        const Tabla g = senales.filtrar(senales.textos("confianza").igual(c));
        if (g.filas() > 0) fila(c, g);
    }
}

}  // namespace detalle

// ---------------------------------------------------------------- row rules

FilaSenalCliente fila_senal(const Tabla& t, std::size_t i) {
    using namespace core::motores::anticipar_cliente::detalle;
    // The same reader serves a diagnostic row and a finished signal row. For a diagnostic row,
    // confianza is provisional and construir_senales replaces it.
    FilaSenalCliente f;
    f.tipo_ventana = texto_en(t, "tipo_ventana", i);
    f.estado_agenda = texto_en(t, "estado_agenda", i);
    f.confianza = texto_en(t, "confianza", i);
    f.dias_compra_ventana = entero_en(t, "dias_compra_ventana", i);
    f.ciclo_dias = real_en(t, "ciclo_dias", i);
    f.regularidad = real_en(t, "regularidad", i);
    f.fecha_esperada_compra = fecha_en(t, "fecha_esperada_compra", i);
    f.dias_hasta_compra = entero_en(t, "dias_hasta_compra", i);
    f.valor_habitual_asociado = real_en(t, "valor_habitual_asociado", i);
    return f;
}

std::string calcular_confianza(const FilaSenalCliente& fila, const ConfigAnticipar& config) {
    // The limits are passed by position, so their order has to follow the fields of
    // ReglasConfianza. The nullopt switches off the long-history rule.
    return detalle::confianza_de(fila.tipo_ventana, fila.dias_compra_ventana, fila.ciclo_dias,
                                 {config.cliente_conf_alta_min_dias_compra, config.cliente_conf_alta_ciclo_max_dias,
                                  config.cliente_conf_media_min_dias_compra, config.cliente_conf_media_ciclo_max_dias,
                                  std::nullopt, config.cliente_conf_media_ciclo_corto_max_dias});
}

std::string construir_horizonte(const FilaSenalCliente& fila) { return detalle::horizonte_de(fila.estado_agenda); }

std::string construir_urgencia(const FilaSenalCliente& fila) {
    // A missing day count would read as 0 and give HOY; en_agenda removes such rows before
    // construir_senales gets here.
    return detalle::urgencia_de(fila.dias_hasta_compra.value_or(0));
}

std::string construir_accion(const FilaSenalCliente& fila) {
    const std::int64_t d = fila.dias_hasta_compra.value_or(0);
    const std::string dias = std::to_string(d);
    // The wording depends on the confidence already stored in the row, so calcular_confianza has
    // to run first. A value other than ALTA or MEDIA, or a missing one, gets the cautious final
    // text of its day band.
    const auto& c = fila.confianza;
    // A purchase due on the cut's day is said in the data's words: the text
    // is stored with the run and read on later days, never "today".
    if (d == 0) {
        if (c == "ALTA")
            return "Contactar al cliente; su ciclo histórico sitúa la recompra alrededor del día del corte con "
                   "evidencia alta.";
        if (c == "MEDIA")
            return "Contactar o validar necesidad de compra; la fecha del corte coincide con su ciclo estimado, con "
                   "evidencia media.";
        return "Revisar al cliente como oportunidad potencial (su recompra se estimó para el día del corte), pero "
               "validar comercialmente antes de asumir que realizará una compra.";
    }
    // The 7 is the same boundary at which urgencia_de passes from PROXIMA to PREPARAR. Day 7 still
    // names its number of days, day 8 moves to the texts for the 8 to 14 day window.
    if (d <= 7) {
        if (c == "ALTA")
            return "Programar contacto comercial dentro de los próximos " + dias +
                   " días; existe evidencia alta de recurrencia.";
        if (c == "MEDIA")
            return "Dar seguimiento dentro de los próximos " + dias + " días y confirmar intención de compra.";
        return "Usar la fecha estimada de los próximos " + dias +
               " días como recordatorio comercial; la evidencia histórica es limitada.";
    }
    if (c == "ALTA")
        return "Preparar el contacto comercial para la próxima semana; el patrón histórico tiene evidencia alta.";
    if (c == "MEDIA")
        return "Programar seguimiento para la ventana de 8 a 14 días y validar la necesidad antes del contacto.";
    return "Mantener como recordatorio de 8 a 14 días y validar manualmente antes de priorizar el contacto.";
}

std::string construir_explicacion(const FilaSenalCliente& fila) {
    using core::plataforma::fijo;
    // Missing figures are written as visible markers (nan, nan%, NaT) so the sentence keeps its
    // shape. The days ahead are the exception and fall back to 0.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    std::string s = "Con base en " + (fila.dias_compra_ventana ? std::to_string(*fila.dias_compra_ventana) : "nan") +
                    " días históricos de compra, el cliente presenta un ciclo mediano de " +
                    fijo(fila.ciclo_dias.value_or(nan), 1) + " días y regularidad MAD/ciclo de " +
                    core::plataforma::porcentaje_de_fraccion(fila.regularidad, 1, "nan%") +
                    ". La siguiente compra se estima alrededor del " +
                    (fila.fecha_esperada_compra ? core::plataforma::texto_iso(*fila.fecha_esperada_compra) : "NaT") +
                    ", dentro de " + std::to_string(fila.dias_hasta_compra.value_or(0)) + " días.";
    // The value sentence is dropped when there is no value, so no amount is shown for a client
    // without one.
    if (fila.valor_habitual_asociado)
        s += " Su valor habitual asociado es " + core::plataforma::dinero(*fila.valor_habitual_asociado) + ".";
    return s;
}

// ---------------------------------------------------------------- tables

Tabla construir_senales(const ResultadoAnticiparCliente& resultado_cliente, const ConfigAnticipar& config) {
    const Tabla& clientes = resultado_cliente.clientes;
    if (clientes.filas() == 0) return {};
    // filtrar gives a separate table, so the columns added below do not touch the diagnostic,
    // which is held as const and shared.
    Tabla t = clientes.filtrar(detalle::en_agenda(clientes, "dias_hasta_compra", config.agenda_dias_ampliada));
    if (t.filas() == 0) return {};
    detalle::completar_senales(
        t, "PROXIMA COMPRA CLIENTE", "VALOR HABITUAL ASOCIADO", std::nullopt,
        [&](std::size_t i) {
            // The callback reads t while completar_senales is working on it, which holds because
            // that function finishes its calls before it changes the table.
            FilaSenalCliente f = fila_senal(t, i);
            detalle::TextosSenal x;
            x.subtipo = construir_horizonte(f);
            x.urgencia = construir_urgencia(f);
            x.confianza = calcular_confianza(f, config);
            // construir_accion chooses its text by f.confianza. Without this assignment it would
            // use what the diagnostic row held, and the action could contradict the confidence
            // shown beside it.
            f.confianza = x.confianza;
            x.accion = construir_accion(f);
            x.explicacion = construir_explicacion(f);
            return x;
        },
        "dias_hasta_compra", "valor_habitual_asociado");
    return t;
}

Tabla construir_resumen_confianza(const Tabla& senales) {
    if (senales.filas() == 0) return {};
    // These vectors grow in step, one entry per class with signals, so the same index means the
    // same class in each of the columns built below.
    std::vector<std::string> clase;
    std::vector<std::int64_t> clientes, agenda_7, agenda_8_14;
    std::vector<double> valor;
    std::vector<std::optional<double>> ciclo, regularidad, historial;
    detalle::por_confianza(senales, [&](const std::string& c, const Tabla& g) {
        clase.push_back(c);
        clientes.push_back(static_cast<std::int64_t>(g.filas()));
        agenda_7.push_back(detalle::contar_igual(g, "estado_agenda", AGENDA_PRINCIPAL));
        agenda_8_14.push_back(detalle::contar_igual(g, "estado_agenda", AGENDA_AMPLIADA));
        valor.push_back(detalle::suma_columna(g, "valor_habitual_asociado"));
        // The medians stay optional: a class whose rows all lack the figure gets a missing cell,
        // whereas the sum above would give 0.
        ciclo.push_back(detalle::mediana_columna(g, "ciclo_dias"));
        regularidad.push_back(detalle::mediana_columna(g, "regularidad"));
        historial.push_back(detalle::mediana_columna(g, "dias_compra_ventana"));
    });
    Tabla t;
    t.agregar_columna("confianza", Columna(std::move(clase)));
    t.agregar_columna("clientes", Columna(std::move(clientes)));
    t.agregar_columna("agenda_7", Columna(std::move(agenda_7)));
    t.agregar_columna("agenda_8_14", Columna(std::move(agenda_8_14)));
    t.agregar_columna("valor_habitual_asociado", Columna(std::move(valor)));
    t.agregar_columna("ciclo_mediano", Columna(ciclo));
    t.agregar_columna("regularidad_mediana", Columna(regularidad));
    t.agregar_columna("historial_mediano", Columna(historial));
    return t;
}

Tabla construir_resumen_horizonte(const Tabla& senales) {
    if (senales.filas() == 0) return {};
    const auto valor = senales.reales("valor_habitual_asociado");
    // The reducer receives row positions of the full signal table and uses them to index valor,
    // which must therefore come from the same unsorted and unfiltered senales. A group without
    // values sums to 0 instead of being missing.
    std::function<std::optional<double>(std::span<const std::size_t>)> suma =
        [&](std::span<const std::size_t> filas) -> std::optional<double> {
        core::plataforma::SumaCompensada s;
        for (const std::size_t i : filas)
            if (valor.valido(i)) s.sumar(valor[i]);
        return s.total();
    };
    return senales.agrupar({"subtipo", "confianza"}, true)
        .agregar({core::plataforma::tamano().como("clientes"),
                  core::plataforma::reductor<double>("valor_habitual_asociado", suma),
                  core::plataforma::mediana("dias_hasta_compra").como("dias_hasta_mediana")});
}

std::optional<EstadisticasSenalCliente> calcular_estadisticas(const Tabla& senales) {
    if (senales.filas() == 0) return std::nullopt;
    const auto c = detalle::contar_senales(senales, "valor_habitual_asociado");
    // Initialised by position: the order must follow the declaration of EstadisticasSenalCliente.
    // Neighbouring fields share a type, so swapping two would compile and silently exchange
    // figures.
    return EstadisticasSenalCliente{c.filas, c.agenda_7,    c.agenda_8_14, c.alta,        c.media,
                                    c.baja,  c.valor_total, c.valor_alta,  c.valor_media, c.valor_baja};
}

// ---------------------------------------------------------------- runs

std::shared_ptr<const ResultadoAnticiparClienteSenal> ejecutar_anticipar_cliente_senal(const ContextoAnalisis& ctx,
                                                                                       const ConfigAnticipar& config) {
    namespace ac = core::motores::anticipar_cliente;
    // The key is built from the module name and the config, the two things besides the context
    // that determine this result. An additional input to the calculation would have to enter the
    // key as well.
    return ctx.memo<ResultadoAnticiparClienteSenal>(ac::detalle::clave("anticipar_cliente_senal", config), [&] {
        ResultadoAnticiparClienteSenal r;
        r.empresa_id = ctx.empresa_id();
        r.config = config;
        // The diagnostic runs with the same context and config, and the result keeps a shared
        // pointer to it, so it lives at least as long as the signals drawn from it. The summaries
        // and statistics below need r.senales filled first.
        r.diagnostico = ac::ejecutar_anticipar_cliente(ctx, config);
        r.fecha_corte = r.diagnostico->fecha_corte;
        r.senales = construir_senales(*r.diagnostico, config);
        r.resumen_confianza = construir_resumen_confianza(r.senales);
        r.resumen_horizonte = construir_resumen_horizonte(r.senales);
        r.estadisticas = calcular_estadisticas(r.senales);
        return r;
    });
}

std::shared_ptr<const ResultadoAnticiparClienteSenal> ejecutar_anticipar_cliente_senal(const ContextoAnalisis& ctx) {
    const ConfigAnticipar& config = core::motores::anticipar_cliente::detalle::config_de(ctx);
    return ejecutar_anticipar_cliente_senal(ctx, config);
}

std::shared_ptr<const ResultadoAnticiparClienteSenal> ejecutar_anticipar_cliente_senal(
    std::int64_t empresa_id, std::optional<Fecha> fecha_corte) {
    return core::motores::anticipar_cliente::detalle::en_empresa(
        empresa_id, fecha_corte,
        [](const ContextoAnalisis& ctx, const auto& config) { return ejecutar_anticipar_cliente_senal(ctx, config); });
}

// ---------------------------------------------------------------- console report

void mostrar_resultados(const ResultadoAnticiparClienteSenal& r) {
    using core::motores::anticipar_cliente::detalle::formato_numero;
    using core::motores::anticipar_cliente::detalle::formato_pct;
    const std::string linea(145, '=');
    std::string s;
    s += linea + "\nORBEL COMERCIAL - ANTICIPAR / SEÑAL PRÓXIMA COMPRA CLIENTE\n" + linea + "\n";
    s += "Versión: " + r.version + "\nFecha de corte: " + core::plataforma::texto_iso(r.fecha_corte) + "\n";
    s += "Notas: solo clientes con compra estimada entre hoy y los próximos días de agenda; las predicciones "
         "vencidas corresponden a RECUPERAR.\nLa confianza describe calidad de evidencia; no es una probabilidad. "
         "El valor habitual es una referencia, no un forecast.\n\n";
    if (!r.estadisticas) {
        s += "Sin señales.\n";
    } else {
        const auto& e = *r.estadisticas;
        s += "Señales: " + std::to_string(e.clientes) + " | agenda 7: " + std::to_string(e.agenda_7) +
             " | agenda 8-14: " + std::to_string(e.agenda_8_14) + "\n";
        s += "ALTA: " + std::to_string(e.alta) + " | MEDIA: " + std::to_string(e.media) +
             " | BAJA: " + std::to_string(e.baja) + "\n";
        s += "Valor habitual total: " + core::plataforma::dinero(e.valor_habitual_total) + "\n\n";
        const Tabla& rc = r.resumen_confianza;
        for (std::size_t i = 0; i < rc.filas(); ++i)
            s += "  " + rc.textos("confianza")[i] + ": " + std::to_string(rc.enteros("clientes")[i]) +
                 " clientes, ciclo mediano " + formato_numero(rc.reales("ciclo_mediano").opcional(i)) +
                 ", regularidad mediana " + formato_pct(rc.reales("regularidad_mediana").opcional(i)) + "\n";
        s += "\n";
        const Tabla& t = r.senales;
        // The listing stops at 79 rows. The table is already in priority order, so the rows left
        // out are the last in that order.
        for (std::size_t i = 0; i < std::min<std::size_t>(79, t.filas()); ++i)
            s += "  " + std::to_string(t.enteros("cliente_id_orbel")[i]) + "  " + t.textos("subtipo")[i] + "  " +
                 t.textos("urgencia")[i] + "  " + t.textos("confianza")[i] + "  " +
                 core::plataforma::texto_iso(t.fechas("fecha_esperada_compra")[i]) + "  " +
                 std::to_string(t.enteros("dias_hasta_compra")[i]) + " días  ciclo " +
                 formato_numero(t.reales("ciclo_dias").opcional(i)) + "  " +
                 core::plataforma::dinero(t.reales("valor_habitual_asociado").opcional(i), "N/D") + "  " +
                 t.textos("vendedor_contexto")[i] + "\n";
    }
    // The report goes out in one write, and through fputs because the text contains data and
    // percentages that a printf format would interpret.
    std::fputs(s.c_str(), stdout);
    std::fflush(stdout);
}

}  // namespace core::motores::anticipar_cliente_senal

// ANTICIPAR, client and product repurchase signal.
#include "core/motores/anticipar/anticipar_sku_senal.hpp"

#include <cstdio>
#include <functional>
#include <limits>
#include <set>
#include <vector>

#include "core/motores/anticipar/anticipar_cliente_senal.hpp"
#include "core/plataforma/cantidades.hpp"
#include "core/plataforma/formato.hpp"

namespace core::motores::anticipar_sku_senal {

using core::plataforma::Columna;
using core::plataforma::TipoColumna;
namespace acs = core::motores::anticipar_cliente_senal;
namespace ac = core::motores::anticipar_cliente;

namespace {

// These labels are compared with the estado_agenda column text for text. If the diagnostic's
// wording and these constants drift apart, the comparison raises no error: the agenda_7,
// agenda_8_14, skus_0_7 and skus_8_14 counts just drop to zero.
const std::string AGENDA_PRINCIPAL = "AGENDA PRINCIPAL";
const std::string AGENDA_AMPLIADA = "AGENDA AMPLIADA";

// Counts the different ids in an integer column by passing them through a set. Null cells are
// skipped, so a missing id is not counted as one more client or product: 5, 5, null, 8 gives 2.
std::int64_t distintos(const Tabla& t, const std::string& columna) {
    const auto v = t.enteros(columna);
    std::set<std::int64_t> s;
    for (std::size_t i = 0; i < v.size(); ++i)
        if (v.valido(i)) s.insert(v[i]);
    return static_cast<std::int64_t>(s.size());
}

}  // namespace

// ---------------------------------------------------------------- row rules

FilaSenalSku fila_senal(const Tabla& t, std::size_t i) {
    using namespace ac::detalle;
    // Copies one table row into a plain struct so that the text rules below work without knowing
    // about tables. Cells that can be null stay optional here, and each rule decides what a
    // missing value means. The confidence is whatever the table holds at this point;
    // construir_senales replaces it before any text uses it.
    FilaSenalSku f;
    f.producto_id_orbel = entero_en(t, "producto_id_orbel", i);
    f.tipo_ventana = texto_en(t, "tipo_ventana", i);
    f.estado_agenda = texto_en(t, "estado_agenda", i);
    f.confianza = texto_en(t, "confianza", i);
    f.dias_compra_ventana = entero_en(t, "dias_compra_ventana", i);
    f.ciclo_dias = real_en(t, "ciclo_dias", i);
    f.regularidad = real_en(t, "regularidad", i);
    f.fecha_esperada_recompra = fecha_en(t, "fecha_esperada_recompra", i);
    f.dias_hasta_recompra = entero_en(t, "dias_hasta_recompra", i);
    f.valor_habitual_asociado_sku = real_en(t, "valor_habitual_asociado_sku", i);
    f.cantidad_habitual_asociada = real_en(t, "cantidad_habitual_asociada", i);
    return f;
}

// Applies the client signal's confidence rule with the limits set for pairs. Only the window type,
// the purchase days and the cycle go in: regularity and the row's own confianza have no influence.
// The limits are passed by position, so their order must follow the shared rule's parameter
// struct. The inner pair joins a minimum of purchase days with the cycle limit that goes with it.
std::string calcular_confianza_sku(const FilaSenalSku& fila, const ConfigAnticipar& config) {
    return acs::detalle::confianza_de(fila.tipo_ventana, fila.dias_compra_ventana, fila.ciclo_dias,
                                      {config.sku_conf_alta_min_dias_compra, config.sku_conf_alta_ciclo_max_dias,
                                       config.sku_conf_media_min_dias_compra, config.sku_conf_media_ciclo_max_dias,
                                       std::make_pair(config.sku_conf_media_historial_alto_min_dias_compra,
                                                      config.sku_conf_media_ciclo_medio_max_dias),
                                       config.sku_conf_media_ciclo_corto_max_dias});
}

// Depends on the agenda state alone, so it can be called before the confidence is known. The
// result ends up in the subtipo column.
std::string construir_horizonte(const FilaSenalSku& fila) { return acs::detalle::horizonte_de(fila.estado_agenda); }

// A missing day count is read as 0, so such a row gets the urgency of a repurchase due on the
// cut's day.
std::string construir_urgencia(const FilaSenalSku& fila) {
    return acs::detalle::urgencia_de(fila.dias_hasta_recompra.value_or(0));
}

// Chooses one of nine sentences from two axes: days left (0, up to 7, beyond 7) and confidence
// (ALTA, MEDIA, anything else). The row's confianza must already hold the final class, because an
// empty or unknown one falls silently into the low evidence wording. For product 42 with 5 days
// left and MEDIA, the text asks to confirm the need for product 42 within the next 5 days.
std::string construir_accion(const FilaSenalSku& fila) {
    const std::int64_t d = fila.dias_hasta_recompra.value_or(0);
    // A row without a product id still yields a readable sentence, with None in place of the
    // number.
    const std::string p = fila.producto_id_orbel ? std::to_string(*fila.producto_id_orbel) : "None";
    const std::string dias = std::to_string(d);
    const auto& c = fila.confianza;
    std::string s;
    // A repurchase due on the cut's day is said in the data's words: the
    // text is stored with the run and read on later days, never "today".
    if (d == 0) {
        if (c == "ALTA")
            s = "Contactar y revisar la recompra del producto " + p +
                ", estimada para el día del corte; el patrón histórico del Cliente+SKU tiene evidencia alta.";
        else if (c == "MEDIA")
            s = "Validar la necesidad del producto " + p +
                "; la fecha del corte coincide con el ciclo estimado, con evidencia media.";
        else
            s = "Usar el producto " + p +
                " como recordatorio comercial (su recompra se estimó para el día del corte), pero confirmar "
                "necesidad antes de asumir una recompra.";
    } else if (d <= 7) {
        // Reached with 1 to 7 days left. A negative count would also land here and be printed as
        // it is, so callers must pass rows already limited to the agenda, as construir_senales
        // does.
        if (c == "ALTA")
            s = "Programar seguimiento del producto " + p + " dentro de los próximos " + dias +
                " días; existe evidencia alta de recompra recurrente.";
        else if (c == "MEDIA")
            s = "Confirmar necesidad del producto " + p + " dentro de los próximos " + dias +
                " días y usar la cantidad habitual solo como referencia.";
        else
            s = "Mantener el producto " + p + " como recordatorio para los próximos " + dias +
                " días; validar la necesidad con el cliente antes de priorizarlo.";
    } else {
        // The span of 8 to 14 days is literal text in this branch and the real day count is not
        // printed, so the wording does not follow a change of agenda_dias_ampliada.
        if (c == "ALTA")
            s = "Preparar para la próxima semana el seguimiento del producto " + p +
                "; el patrón Cliente+SKU presenta evidencia alta.";
        else if (c == "MEDIA")
            s = "Programar revisión del producto " + p +
                " para la ventana de 8 a 14 días y confirmar necesidad antes del contacto.";
        else
            s = "Mantener el producto " + p +
                " como recordatorio de 8 a 14 días; la evidencia histórica es baja y requiere validación comercial.";
    }
    // Added after whichever sentence was chosen, and left out when the quantity is unknown, so
    // that no zero or placeholder is shown as a usual quantity.
    if (fila.cantidad_habitual_asociada)
        s += " La cantidad habitual asociada es " + core::plataforma::miles(*fila.cantidad_habitual_asociada, 1) +
             " unidades.";
    return s;
}

// Sets out the evidence behind the signal: purchase days, cycle, regularity and expected date.
// Unlike construir_accion, it does not look at the confidence, so it could be built before that is
// assigned.
std::string construir_explicacion(const FilaSenalSku& fila) {
    // Stands in for a missing cycle so the sentence can still be formatted. The other gaps get
    // markers of their own: None for the product, nan for the purchase days, nan% for the
    // regularity and NaT for the date. A missing day count prints as 0.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    std::string s =
        "El Cliente+SKU " + (fila.producto_id_orbel ? std::to_string(*fila.producto_id_orbel) : "None") +
        " cuenta con " + (fila.dias_compra_ventana ? std::to_string(*fila.dias_compra_ventana) : "nan") +
        " días históricos de compra en la ventana utilizada, ciclo mediano de " +
        core::plataforma::fijo(fila.ciclo_dias.value_or(nan), 1) + " días y regularidad MAD/ciclo de " +
        core::plataforma::porcentaje_de_fraccion(fila.regularidad, 1, "nan%") +
        ". La siguiente recompra se estima alrededor del " +
        (fila.fecha_esperada_recompra ? core::plataforma::texto_iso(*fila.fecha_esperada_recompra) : "NaT") +
        ", dentro de " + std::to_string(fila.dias_hasta_recompra.value_or(0)) + " días.";
    // Quantity and value are tested separately, so a pair with only one of them gets only that
    // sentence.
    if (fila.cantidad_habitual_asociada)
        s += " Cantidad habitual asociada: " + core::plataforma::miles(*fila.cantidad_habitual_asociada, 1) + ".";
    if (fila.valor_habitual_asociado_sku)
        s += " Valor habitual asociado al SKU: " + core::plataforma::dinero(*fila.valor_habitual_asociado_sku) + ".";
    return s;
}

// ---------------------------------------------------------------- tables

Tabla construir_senales(const ResultadoAnticiparSku& diagnostico, const ConfigAnticipar& config) {
    const Tabla& pares = diagnostico.pares;
    // An empty diagnostic gives a table without columns. The functions that take the signals
    // therefore test filas() before they name a column, and a new one must do the same.
    if (pares.filas() == 0) return {};
    // Filtering yields a separate table, so the columns added below do not touch the diagnostic,
    // which is shared and const. The upper limit comes from the configuration, not from the 14
    // days named in the texts.
    Tabla t = pares.filtrar(acs::detalle::en_agenda(pares, "dias_hasta_recompra", config.agenda_dias_ampliada));
    if (t.filas() == 0) return {};
    // The shared helper calls the lambda with a row index and takes back the texts for that row.
    // The lambda reads from t itself, so the index must refer to the filtered table and not to
    // pares.
    acs::detalle::completar_senales(
        t, "PROXIMA RECOMPRA CLIENTE + SKU", "VALOR HABITUAL ASOCIADO SKU", "CANTIDAD HABITUAL ASOCIADA",
        [&](std::size_t i) {
            FilaSenalSku f = fila_senal(t, i);
            acs::detalle::TextosSenal x;
            x.subtipo = construir_horizonte(f);
            x.urgencia = construir_urgencia(f);
            x.confianza = calcular_confianza_sku(f, config);
            // This has to come before construir_accion, which picks its wording from f.confianza.
            // Without it the action would follow the value read from the table and could
            // contradict the confidence stored beside it.
            f.confianza = x.confianza;
            x.accion = construir_accion(f);
            x.explicacion = construir_explicacion(f);
            return x;
        },
        "dias_hasta_recompra", "valor_habitual_asociado_sku");
    return t;
}

// Summarises the signals with one row per confidence class. Needs the confianza column that
// construir_senales fills in.
Tabla construir_resumen_confianza(const Tabla& senales) {
    if (senales.filas() == 0) return {};
    using acs::detalle::contar_igual;
    using acs::detalle::mediana_columna;
    std::vector<std::string> clase;
    std::vector<std::int64_t> pares, clientes, productos, agenda_7, agenda_8_14;
    std::vector<double> valor;
    // Optional values let a class whose cells are all null keep a null median, rather than a 0
    // that would read as a real cycle or regularity.
    std::vector<std::optional<double>> historial, ciclo, regularidad;
    // Each call must push exactly one value into every vector, since the vectors become columns
    // side by side and position is what ties a value to its class.
    acs::detalle::por_confianza(senales, [&](const std::string& c, const Tabla& g) {
        clase.push_back(c);
        pares.push_back(static_cast<std::int64_t>(g.filas()));
        // Distinct within the class only. A client with one ALTA pair and one BAJA pair counts in
        // both rows, so this column can add up to more than the number of clients; the same goes
        // for products.
        clientes.push_back(distintos(g, "cliente_id_orbel"));
        productos.push_back(distintos(g, "producto_id_orbel"));
        agenda_7.push_back(contar_igual(g, "estado_agenda", AGENDA_PRINCIPAL));
        agenda_8_14.push_back(contar_igual(g, "estado_agenda", AGENDA_AMPLIADA));
        valor.push_back(acs::detalle::suma_columna(g, "valor_habitual_asociado_sku"));
        historial.push_back(mediana_columna(g, "dias_compra_ventana"));
        ciclo.push_back(mediana_columna(g, "ciclo_dias"));
        regularidad.push_back(mediana_columna(g, "regularidad"));
    });
    Tabla t;
    t.agregar_columna("confianza", Columna(std::move(clase)));
    t.agregar_columna("pares", Columna(std::move(pares)));
    t.agregar_columna("clientes", Columna(std::move(clientes)));
    t.agregar_columna("productos", Columna(std::move(productos)));
    t.agregar_columna("agenda_7", Columna(std::move(agenda_7)));
    t.agregar_columna("agenda_8_14", Columna(std::move(agenda_8_14)));
    t.agregar_columna("valor_habitual", Columna(std::move(valor)));
    t.agregar_columna("historial_mediano", Columna(historial));
    t.agregar_columna("ciclo_mediano", Columna(ciclo));
    t.agregar_columna("regularidad_mediana", Columna(regularidad));
    return t;
}

// Rolls the pairs up to one row per client, in the order in which clients deserve attention.
Tabla construir_resumen_clientes(const Tabla& senales) {
    if (senales.filas() == 0) return {};
    // These views cover the whole signal table and the reducers below hold references to them, so
    // they must stay alive until the aggregation has run.
    const auto confianza = senales.textos("confianza");
    const auto agenda = senales.textos("estado_agenda");
    const auto valor = senales.reales("valor_habitual_asociado_sku");
    using Cuenta = std::function<std::optional<std::int64_t>(std::span<const std::size_t>)>;
    // Builds a reducer that counts a group's rows with a given label. The view is captured by
    // reference, but the label by value, because the parameter is gone by the time the reducer
    // runs.
    auto contar = [](const core::plataforma::VistaTextos& v, std::string clase) {
        return Cuenta([&v, clase](std::span<const std::size_t> filas) -> std::optional<std::int64_t> {
            std::int64_t n = 0;
            // The indices are rows of the full table, not positions within the group. A null cell
            // compares unequal to the label and adds 0.
            for (const std::size_t i : filas) n += v.opcional(i) == clase;
            return n;
        });
    };
    std::function<std::optional<double>(std::span<const std::size_t>)> suma =
        [&](std::span<const std::size_t> filas) -> std::optional<double> {
        // Compensated addition limits the rounding error that builds up over many amounts. Pairs
        // without a usual value are skipped, so one unknown amount does not spoil the client's
        // total.
        core::plataforma::SumaCompensada s;
        for (const std::size_t i : filas)
            if (valor.valido(i)) s.sumar(valor[i]);
        return s.total();
    };
    Tabla r = senales.agrupar({"cliente_id_orbel"}, true)
                  .agregar({core::plataforma::contar_distintos("producto_id_orbel").como("skus_agenda"),
                            core::plataforma::reductor<std::int64_t>("skus_alta", contar(confianza, "ALTA")),
                            core::plataforma::reductor<std::int64_t>("skus_media", contar(confianza, "MEDIA")),
                            core::plataforma::reductor<std::int64_t>("skus_baja", contar(confianza, "BAJA")),
                            core::plataforma::reductor<std::int64_t>("skus_0_7", contar(agenda, AGENDA_PRINCIPAL)),
                            core::plataforma::reductor<std::int64_t>("skus_8_14", contar(agenda, AGENDA_AMPLIADA)),
                            core::plataforma::minimo("fecha_esperada_recompra").como("proxima_fecha"),
                            core::plataforma::reductor<double>("valor_habitual_skus", suma)});
    // Strong evidence outranks volume: a client with 2 ALTA and no MEDIA comes before one with 1
    // ALTA and 5 MEDIA. The value only settles ties in the three counts. The console list depends
    // on this order, because it prints the first rows.
    r.ordenar({core::plataforma::desc("skus_alta"), core::plataforma::desc("skus_media"),
               core::plataforma::desc("skus_agenda"), core::plataforma::desc("valor_habitual_skus")});
    return r;
}

// Returns nothing, rather than a set of zeros, when there are no signals; the report uses that to
// choose its short form.
std::optional<EstadisticasSenalSku> calcular_estadisticas(const Tabla& senales) {
    if (senales.filas() == 0) return std::nullopt;
    const auto c = acs::detalle::contar_senales(senales, "valor_habitual_asociado_sku");
    // Filled by position, so the order must match the struct's declaration. The client and product
    // counts have the same type, and swapping them would compile.
    return EstadisticasSenalSku{c.filas,
                                distintos(senales, "cliente_id_orbel"),
                                distintos(senales, "producto_id_orbel"),
                                c.agenda_7,
                                c.agenda_8_14,
                                c.alta,
                                c.media,
                                c.baja,
                                c.valor_total,
                                c.valor_alta,
                                c.valor_media,
                                c.valor_baja};
}

// ---------------------------------------------------------------- runs

std::shared_ptr<const ResultadoAnticiparSkuSenal> ejecutar_anticipar_sku_senal(const ContextoAnalisis& ctx,
                                                                               const ConfigAnticipar& config) {
    // The result is kept in the context under a key that includes the configuration, so two
    // configurations on one context do not share a result. Anything else that came to affect the
    // result would have to enter the key too.
    return ctx.memo<ResultadoAnticiparSkuSenal>(ac::detalle::clave("anticipar_sku_senal", config), [&] {
        ResultadoAnticiparSkuSenal r;
        r.empresa_id = ctx.empresa_id();
        r.config = config;
        // Uses the same context and configuration as the signal, so both agree on the cut and the
        // limits. The result keeps the pointer, which lets a reader go from a signal back to its
        // diagnostic.
        r.diagnostico = core::motores::anticipar_sku::ejecutar_anticipar_sku(ctx, config);
        r.fecha_corte = r.diagnostico->fecha_corte;
        // Must run before the three steps below, which all read r.senales and its confianza
        // column. With no signals, each of them returns its own empty form.
        r.senales = construir_senales(*r.diagnostico, config);
        r.resumen_confianza = construir_resumen_confianza(r.senales);
        r.resumen_clientes = construir_resumen_clientes(r.senales);
        r.estadisticas = calcular_estadisticas(r.senales);
        return r;
    });
}

std::shared_ptr<const ResultadoAnticiparSkuSenal> ejecutar_anticipar_sku_senal(const ContextoAnalisis& ctx) {
    // Takes the configuration from the context and then joins the explicit form, so both calls
    // reach the same stored result when the configuration is the same.
    const ConfigAnticipar& config = ac::detalle::config_de(ctx);
    return ejecutar_anticipar_sku_senal(ctx, config);
}

std::shared_ptr<const ResultadoAnticiparSkuSenal> ejecutar_anticipar_sku_senal(std::int64_t empresa_id,
                                                                               std::optional<Fecha> fecha_corte) {
    // The helper supplies the context and the configuration for the company and the cut, and the
    // lambda hands both to the main form.
    return ac::detalle::en_empresa(empresa_id, fecha_corte, [](const ContextoAnalisis& ctx, const auto& config) {
        return ejecutar_anticipar_sku_senal(ctx, config);
    });
}

// ---------------------------------------------------------------- console report

void mostrar_resultados(const ResultadoAnticiparSkuSenal& r) {
    using ac::detalle::formato_numero;
    using ac::detalle::formato_pct;
    const std::string linea(155, '=');
    std::string s;
    s += linea + "\n ORBEL COMERCIAL - ANTICIPAR / SEÑAL PRÓXIMA RECOMPRA CLIENTE + SKU\n" + linea + "\n";
    s += "Versión: " + r.version + "\nFecha de corte: " + core::plataforma::texto_iso(r.fecha_corte) + "\n";
    s += "Notas: solo pares con recompra estimada desde hoy hasta los próximos 14 días; las predicciones vencidas "
         "corresponden a RECUPERAR.\nCantidad y valor habituales son referencias históricas, no forecast; el valor "
         "Cliente+SKU no se suma con Próxima Compra Cliente.\nLa confianza describe calidad de evidencia; no es una "
         "probabilidad.\n\n";
    if (!r.estadisticas) {
        s += "Sin señales.\n";
    } else {
        const auto& e = *r.estadisticas;
        s += "Señales: " + core::plataforma::cantidad(e.pares, "par", "pares") + " | " +
             core::plataforma::cantidad(e.clientes, "cliente", "clientes") + " | " +
             core::plataforma::cantidad(e.productos, "producto", "productos") +
             " | agenda 7: " + std::to_string(e.agenda_7) + " | agenda 8-14: " + std::to_string(e.agenda_8_14) + "\n";
        s += "Valor habitual total: " + core::plataforma::dinero(e.valor_total) + "\n\n";
        const Tabla& rc = r.resumen_confianza;
        // The medians are read as optional because a class can have none; the pair count is always
        // filled.
        for (std::size_t i = 0; i < rc.filas(); ++i)
            s += "  " + rc.textos("confianza")[i] + ": " + std::to_string(rc.enteros("pares")[i]) +
                 " pares, ciclo mediano " + formato_numero(rc.reales("ciclo_mediano").opcional(i)) +
                 ", regularidad mediana " + formato_pct(rc.reales("regularidad_mediana").opcional(i)) + "\n";
        const Tabla& cl = r.resumen_clientes;
        s += "\nClientes:\n";
        // Only the first 30 clients are printed, and min keeps the loop inside a shorter table.
        // The totals above still cover all the signals.
        for (std::size_t i = 0; i < std::min<std::size_t>(30, cl.filas()); ++i)
            s += "  " + ac::detalle::formato_numero(ac::detalle::real_en(cl, "cliente_id_orbel", i), 0) + "  " +
                 std::to_string(cl.enteros("skus_agenda")[i]) + " SKU  ALTA " +
                 std::to_string(cl.enteros("skus_alta")[i]) + "  MEDIA " + std::to_string(cl.enteros("skus_media")[i]) +
                 "  " + core::plataforma::dinero(cl.reales("valor_habitual_skus")[i]) + "\n";
        const Tabla& t = r.senales;
        s += "\nSeñales:\n";
        // Stops at 100 rows. A single pair may lack a usual value, so it is read as optional and
        // shown as N/D, while the client sums above always hold a number.
        for (std::size_t i = 0; i < std::min<std::size_t>(100, t.filas()); ++i)
            s += "  " + std::to_string(t.enteros("cliente_id_orbel")[i]) + "  " +
                 std::to_string(t.enteros("producto_id_orbel")[i]) + "  " + t.textos("subtipo")[i] + "  " +
                 t.textos("urgencia")[i] + "  " + t.textos("confianza")[i] + "  " +
                 std::to_string(t.enteros("dias_hasta_recompra")[i]) + " días  " +
                 core::plataforma::dinero(t.reales("valor_habitual_asociado_sku").opcional(i), "N/D") + "\n";
    }
    // The report goes out in one write, and as plain text: fputs does not interpret the percent
    // signs that the regularity figures bring in, as printf would with this string as its format.
    std::fputs(s.c_str(), stdout);
    std::fflush(stdout);
}

}  // namespace core::motores::anticipar_sku_senal

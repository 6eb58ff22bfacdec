// ANTICIPAR, client and product repurchase diagnostic.
#include "core/motores/anticipar/anticipar_sku.hpp"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <set>
#include <unordered_map>

#include "core/plataforma/cantidades.hpp"
#include "core/plataforma/errores.hpp"
#include "core/plataforma/formato.hpp"

namespace core::motores::anticipar_sku {

using core::plataforma::Columna;
using core::plataforma::ErrorValor;
using core::plataforma::Mascara;
using core::plataforma::TipoColumna;
namespace ac = core::motores::anticipar_cliente;

namespace {

// The two agenda states are compared as whole strings with the estado_agenda column, so they must
// match the text in that column exactly. With any difference, the filters and counters below would
// find no agenda pairs and raise no error.
const std::string AGENDA_PRINCIPAL = "AGENDA PRINCIPAL";
const std::string AGENDA_AMPLIADA = "AGENDA AMPLIADA";

// Validity is tested before the text is read, so a null state counts as outside the agenda. So do
// other states, such as VENCIDA / RECUPERAR.
bool es_agenda(const core::plataforma::VistaTextos& agenda, std::size_t i) {
    return agenda.valido(i) && (agenda[i] == AGENDA_PRINCIPAL || agenda[i] == AGENDA_AMPLIADA);
}

// Latest day per value of an integer key column.
std::unordered_map<std::int64_t, Fecha> ultima_por(const Tabla& eventos, const std::string& clave) {
    std::unordered_map<std::int64_t, Fecha> r;
    const auto ids = eventos.enteros(clave);
    const auto fechas = eventos.fechas("fecha");
    for (std::size_t i = 0; i < eventos.filas(); ++i) {
        // Rows with a null id or a null date are passed over, so an id whose dates are all null
        // gets no entry in the map. Callers that use at() depend on this.
        if (!ids.valido(i) || !fechas.valido(i)) continue;
        // emplace inserts just when the id is new; otherwise it returns the existing entry, which
        // the next line raises if this day is later. For one id with days 3, 9 and 5, the entry
        // starts at 3, moves to 9 and stays there. The input needs no particular order.
        auto [it, nuevo] = r.emplace(ids[i], fechas[i]);
        if (!nuevo && it->second < fechas[i]) it->second = fechas[i];
    }
    return r;
}

Tabla tabla_ultima(const std::unordered_map<std::int64_t, Fecha>& m, const std::string& clave,
                   const std::string& columna) {
    // An unordered_map has no fixed iteration order, so the pairs are copied and sorted to give
    // the same table on each run. Ids are unique map keys, so the id alone decides the order.
    std::vector<std::pair<std::int64_t, Fecha>> v(m.begin(), m.end());
    std::sort(v.begin(), v.end());
    std::vector<std::int64_t> ids;
    std::vector<Fecha> fechas;
    for (const auto& [id, f] : v) {
        ids.push_back(id);
        fechas.push_back(f);
    }
    Tabla t;
    t.agregar_columna(clave, Columna(std::move(ids)));
    t.agregar_columna(columna, Columna(std::move(fechas)));
    return t;
}

}  // namespace

// ---------------------------------------------------------------- single-pair rules

ContextoActividad construir_contexto_actividad(const Tabla& eventos, Fecha fecha_corte, const ConfigAnticipar& config) {
    ContextoActividad c;
    // The window counts both its first day and the cut day, hence the minus one. With a window of
    // 30 days and a cut on 30 June, the start is 30 - 29, that is 1 June.
    c.fecha_inicio_actividad = fecha_corte - static_cast<std::int32_t>(config.dias_ventana_reciente - 1);
    c.ultima_cliente =
        tabla_ultima(ultima_por(eventos, "cliente_id_orbel"), "cliente_id_orbel", "ultima_fecha_cliente_empresa");
    c.ultima_producto =
        tabla_ultima(ultima_por(eventos, "producto_id_orbel"), "producto_id_orbel", "ultima_fecha_producto_empresa");
    return c;
}

std::pair<std::optional<double>, std::int64_t> calcular_valor_habitual(const Tabla& eventos) {
    return ac::calcular_valor_habitual(eventos);
}

std::optional<double> calcular_cantidad_habitual(const Tabla& eventos) {
    // An empty table returns no value before any column is looked up, so a table without columns
    // is accepted here.
    if (eventos.filas() == 0) return std::nullopt;
    // Converting to real lets datos<double>() read the column even if the quantities are stored as
    // another numeric type. Nulls travel separately, through the validity vector.
    const Columna c = eventos.columna("cantidad_evento").convertida(TipoColumna::real);
    std::vector<double> auxiliar;
    return ac::detalle::mediana_positivos(c.datos<double>(), c.validez(), auxiliar);
}

std::string clasificar_regularidad_sku(std::optional<double> regularidad, const ConfigAnticipar& config) {
    // The shared classifier reads its limit from regularidad_max_cliente, so the pair limit is
    // placed in that field of a local copy. The caller's configuration stays unchanged, and both
    // families go through the same classification code.
    ConfigAnticipar c = config;
    c.regularidad_max_cliente = config.regularidad_max_sku;
    return ac::clasificar_regularidad(regularidad, c);
}

// ---------------------------------------------------------------- steps

Tabla cargar_ventas_sku(const ContextoAnalisis& ctx, Fecha fecha_corte) {
    const Tabla& lineas = ctx.lineas();
    std::vector<std::size_t> filas;
    if (lineas.filas() > 0) {
        const Mascara venta = ac::detalle::es_venta(lineas);
        const auto fechas = lineas.fechas("fecha");
        const auto clientes = lineas.enteros("cliente_id_orbel");
        const auto productos = lineas.enteros("producto_id_orbel");
        // A line enters only if it is a sale with a known day, client and product, dated no later
        // than the cut. Writing the test as !(fecha_corte < day) keeps sales made on the cut day
        // itself.
        for (std::size_t i = 0; i < lineas.filas(); ++i)
            if (venta[i] && fechas.valido(i) && clientes.valido(i) && productos.valido(i) && !(fecha_corte < fechas[i]))
                filas.push_back(i);
    }
    // This covers both a context without lines and one where the filter drops them all. The run
    // ends here with an exception, so the empty-table branches of the later steps matter just when
    // those functions are called directly.
    if (filas.empty()) throw ErrorValor("No existen movimientos VENTA para ANTICIPAR Cliente+SKU.");
    return lineas.tomar(filas,
                        {"fecha", "cliente_id_orbel", "producto_id_orbel", "vendedor", "cantidad", "venta_neta"});
}

Tabla construir_eventos_sku(const Tabla& ventas) {
    // The pair forms the grouping key, and the inner lists map each source column to its name in
    // the events. construir_diagnostico_sku reads valor_evento and cantidad_evento by these names,
    // so a rename has to be made in both places.
    return ac::detalle::eventos_por(ventas, {"cliente_id_orbel", "producto_id_orbel"},
                                    {{"venta_neta", "valor_evento"}, {"cantidad", "cantidad_evento"}});
}

Tabla construir_diagnostico_sku(const Tabla& eventos, Fecha fecha_corte, const ConfigAnticipar& config) {
    std::vector<std::int64_t> cliente, producto, desde_ultima;
    std::vector<std::string> vendedor;
    std::vector<Fecha> ultima, ultima_cliente, ultima_producto;
    std::vector<std::optional<double>> cantidad;
    std::vector<bool> cliente_activo, producto_activo;
    ac::detalle::ColumnasDiagnostico columnas;
    if (eventos.filas() > 0) {
        // The loop below finds groups by comparing neighbouring rows, so the rows of one pair must
        // be adjacent, with their days ascending. A result without columns means the events are
        // used as they stand. ordenados is a reference, so copia has to live as long as it does.
        const Tabla copia = ac::detalle::ordenada_por(eventos, {"cliente_id_orbel", "producto_id_orbel"});
        const Tabla& ordenados = copia.columnas() > 0 ? copia : eventos;
        const auto ids_c = ordenados.enteros("cliente_id_orbel");
        const auto ids_p = ordenados.enteros("producto_id_orbel");
        const auto vendedores = ordenados.textos("vendedor_contexto");
        // Both converted columns are held in locals because the spans built in the loop point into
        // their storage.
        const Columna valores = ordenados.columna("valor_evento").convertida(TipoColumna::real);
        const Columna cantidades = ordenados.columna("cantidad_evento").convertida(TipoColumna::real);
        const std::vector<Fecha>& dias = ordenados.columna("fecha").datos<Fecha>();
        // These maps cover all events of the client or of the product, not just those of one pair.
        // A pair bought long ago can therefore still belong to a client who bought something else
        // recently.
        const auto por_cliente = ultima_por(ordenados, "cliente_id_orbel");
        const auto por_producto = ultima_por(ordenados, "producto_id_orbel");
        const Fecha inicio_actividad = fecha_corte - static_cast<std::int32_t>(config.dias_ventana_reciente - 1);
        std::vector<double> auxiliar;
        // There is no increment here: k is the first row of a pair, j ends one past its last row,
        // and k = j at the bottom moves to the next pair. Each pass pushes one entry to every
        // vector, which keeps the columns the same length.
        for (std::size_t k = 0; k < ordenados.filas();) {
            std::size_t j = k;
            while (j < ordenados.filas() && ids_c[j] == ids_c[k] && ids_p[j] == ids_p[k]) ++j;
            const std::size_t n = j - k;
            const std::span<const Fecha> d(dias.data() + k, n);
            // The grouped diagnosis takes its limits as arguments, and here it gets the pair
            // limits for minimum purchase days and regularity. The three spans cover the same n
            // rows, so position 0 in each is row k of the table.
            const auto g = ac::detalle::diagnosticar_grupo(
                d, std::span<const double>(valores.datos<double>().data() + k, n),
                std::span<const std::uint8_t>(valores.validez().data() + k, n), fecha_corte, config,
                config.min_dias_compra_sku, config.regularidad_max_sku, auxiliar);
            // g.desde is an offset inside the group, so k is added to get a table row. With k =
            // 10, j = 16 and an offset of 2, the quantity median below uses rows 12 to 15.
            const std::size_t desde = k + g.desde;
            // at() throws if an id has no entry. The ids come from the same rows as the maps, and
            // cargar_ventas_sku has already dropped lines with a null id or date.
            const Fecha uc = por_cliente.at(ids_c[k]);
            const Fecha up = por_producto.at(ids_p[k]);
            cliente.push_back(ids_c[k]);
            producto.push_back(ids_p[k]);
            // One event per pair and day: the seller of the latest day is that event's.
            vendedor.push_back(vendedores.valido(j - 1) ? vendedores[j - 1] : std::string());
            ultima.push_back(d.back());
            // With ascending days, the last element of the span is the latest purchase. A purchase
            // on the cut day gives 0.
            desde_ultima.push_back(fecha_corte - d.back());
            columnas.agregar(g);
            // The quantity median starts at the same offset as the window chosen by the diagnosis,
            // so older events left out there do not affect it either.
            cantidad.push_back(ac::detalle::mediana_positivos(
                std::span<const double>(cantidades.datos<double>().data() + desde, j - desde),
                std::span<const std::uint8_t>(cantidades.validez().data() + desde, j - desde), auxiliar));
            ultima_cliente.push_back(uc);
            ultima_producto.push_back(up);
            // The first day of the window still counts as active, since only an earlier date fails
            // the test. In the 30-day example, a last purchase on 1 June is active and one on 31
            // May is not.
            cliente_activo.push_back(!(uc < inicio_actividad));
            producto_activo.push_back(!(up < inicio_actividad));
            k = j;
        }
    }
    // Columns are added even when there were no events, so callers get a table with the expected
    // names and zero rows. The statistics, the agenda summary and the report look these columns up
    // by name.
    Tabla t;
    t.agregar_columna("cliente_id_orbel", Columna(std::move(cliente)));
    t.agregar_columna("producto_id_orbel", Columna(std::move(producto)));
    t.agregar_columna("vendedor_contexto", Columna(std::move(vendedor)));
    t.agregar_columna("ultima_fecha_compra_sku", Columna(std::move(ultima)));
    t.agregar_columna("dias_desde_ultima_compra_sku", Columna(std::move(desde_ultima)));
    columnas.volcar_ventana(t);
    columnas.volcar_prediccion(t, "fecha_esperada_recompra", "dias_hasta_recompra", "valor_habitual_asociado_sku");
    t.agregar_columna("cantidad_habitual_asociada", Columna(cantidad));
    t.agregar_columna("ultima_fecha_cliente_empresa", Columna(std::move(ultima_cliente)));
    t.agregar_columna("ultima_fecha_producto_empresa", Columna(std::move(ultima_producto)));
    t.agregar_columna("cliente_activo_reciente", Columna(cliente_activo));
    t.agregar_columna("producto_activo_reciente", Columna(producto_activo));
    return t;
}

// The second argument names the count column, which mostrar_resultados reads back as "pares".
Tabla construir_resumen_ventanas(const Tabla& pares) { return ac::detalle::resumen_ventanas(pares, "pares"); }

Tabla construir_resumen_clientes_agenda(const Tabla& pares) {
    if (pares.filas() == 0) return {};
    const auto agenda = pares.textos("estado_agenda");
    Mascara m(pares.filas());
    for (std::size_t i = 0; i < pares.filas(); ++i) m.fijar(i, es_agenda(agenda, i));
    const Tabla t = pares.filtrar(m);
    // With no agenda pair the result has no columns at all, so readers must check filas() before
    // asking for one.
    if (t.filas() == 0) return {};
    const auto a = t.textos("estado_agenda");
    const auto valor = t.reales("valor_habitual_asociado_sku");
    // The returned function receives row positions of the filtered table t, which is why it reads
    // the view taken from t and not the one over pares. clase is captured by value because the
    // parameter is gone when the reducer runs, while the view stays alive until the aggregation
    // ends.
    auto contar = [&](const std::string& clase) {
        return std::function<std::optional<std::int64_t>(std::span<const std::size_t>)>(
            [&a, clase](std::span<const std::size_t> filas) -> std::optional<std::int64_t> {
                std::int64_t n = 0;
                for (const std::size_t i : filas) n += a.opcional(i) == clase;
                return n;
            });
    };
    // Null values are skipped instead of making the total null. A client whose pairs all lack a
    // value still gets a total, built from no terms.
    std::function<std::optional<double>(std::span<const std::size_t>)> suma =
        [&](std::span<const std::size_t> filas) -> std::optional<double> {
        core::plataforma::SumaCompensada s;
        for (const std::size_t i : filas)
            if (valor.valido(i)) s.sumar(valor[i]);
        return s.total();
    };
    // The input holds one row per pair, and the filter leaves just the two agenda states, so the
    // two window counts add up to skus_agenda. A client with two pairs in the first window and one
    // in the second gets 3, 2 and 1. proxima_fecha is the earliest of the three dates.
    Tabla r = t.agrupar({"cliente_id_orbel"})
                  .agregar({core::plataforma::contar_distintos("producto_id_orbel").como("skus_agenda"),
                            core::plataforma::reductor<std::int64_t>("skus_0_7", contar(AGENDA_PRINCIPAL)),
                            core::plataforma::reductor<std::int64_t>("skus_8_14", contar(AGENDA_AMPLIADA)),
                            core::plataforma::reductor<double>("valor_habitual_skus", suma),
                            core::plataforma::minimo("fecha_esperada_recompra").como("proxima_fecha")});
    // The client id settles ties, which makes the order repeatable. It also decides which clients
    // appear in the report, since that prints just the first rows.
    r.ordenar({core::plataforma::desc("skus_agenda"), core::plataforma::desc("valor_habitual_skus"),
               core::plataforma::asc("cliente_id_orbel")});
    return r;
}

EstadisticasSku calcular_estadisticas(const Tabla& pares, const ConfigAnticipar& config) {
    EstadisticasSku e;
    e.dias_actividad_contexto = config.dias_ventana_reciente;
    e.pares_total = static_cast<std::int64_t>(pares.filas());
    // An empty table leaves the counters at their defaults, but the activity window length has
    // already been set. It also avoids looking up columns that may not exist.
    if (pares.filas() == 0) return e;
    const auto cliente = pares.enteros("cliente_id_orbel");
    const auto producto = pares.enteros("producto_id_orbel");
    const auto elegible = pares.booleanos("elegible_prediccion");
    const auto motivo = pares.textos("motivo_no_elegible");
    const auto agenda = pares.textos("estado_agenda");
    const auto valor = pares.reales("valor_habitual_asociado_sku");
    const auto ciclo = pares.reales("ciclo_dias");
    const auto regularidad = pares.reales("regularidad");
    const auto cliente_activo = pares.booleanos("cliente_activo_reciente");
    const auto producto_activo = pares.booleanos("producto_activo_reciente");
    std::set<std::int64_t> clientes, productos, clientes_agenda, productos_agenda;
    std::map<std::int64_t, std::set<std::int64_t>> skus_de;
    std::vector<double> ciclos, regularidades;
    core::plataforma::SumaCompensada v7, v14;
    for (std::size_t i = 0; i < pares.filas(); ++i) {
        if (cliente.valido(i)) clientes.insert(cliente[i]);
        if (producto.valido(i)) productos.insert(producto[i]);
        // The two reasons are counted before the eligibility test because they describe pairs that
        // the test would skip. Moving them below it would lose those pairs from the counts.
        if (motivo.opcional(i) == "HISTORIAL INSUFICIENTE") ++e.historial_insuficiente;
        if (motivo.opcional(i) == "IRREGULAR") ++e.irregulares;
        // A null flag is treated as not eligible. From here on the counters refer to eligible
        // pairs only.
        if (!(elegible.valido(i) && elegible[i])) continue;
        ++e.elegibles;
        const auto a = agenda.opcional(i);
        if (a == "VENCIDA / RECUPERAR") ++e.vencidas_recuperar;
        if (a == "FUERA DE AGENDA") ++e.fuera_agenda;
        // Overdue and out-of-agenda pairs have been counted by now and stop here, so the sums,
        // sets and medians below describe agenda pairs alone.
        if (!es_agenda(agenda, i)) continue;
        // A pair without a usual value adds 0 to the money total but still counts as an agenda
        // pair.
        const double v = valor.valido(i) ? valor[i] : 0.0;
        // The comma operator keeps the counter and its sum in a single statement, so both belong
        // to the same branch. The else can only be the second window, because es_agenda has
        // already ruled out other states.
        if (a == AGENDA_PRINCIPAL) ++e.agenda_7, v7.sumar(v);
        else ++e.agenda_8_14, v14.sumar(v);
        ++e.agenda_pares;
        if (cliente.valido(i)) clientes_agenda.insert(cliente[i]);
        if (producto.valido(i)) productos_agenda.insert(producto[i]);
        if (cliente.valido(i) && producto.valido(i)) skus_de[cliente[i]].insert(producto[i]);
        // A null activity flag counts as not active. These two counters are a control: the pair
        // stays in the agenda totals, and one pair can add to both.
        if (!(cliente_activo.valido(i) && cliente_activo[i])) ++e.agenda_cliente_no_activo;
        if (!(producto_activo.valido(i) && producto_activo[i])) ++e.agenda_producto_no_activo;
        if (ciclo.valido(i)) ciclos.push_back(ciclo[i]);
        if (regularidad.valido(i)) regularidades.push_back(regularidad[i]);
    }
    e.clientes_total = static_cast<std::int64_t>(clientes.size());
    e.productos_total = static_cast<std::int64_t>(productos.size());
    e.agenda_clientes = static_cast<std::int64_t>(clientes_agenda.size());
    e.agenda_productos = static_cast<std::int64_t>(productos_agenda.size());
    std::vector<double> por_cliente;
    // The sets hold distinct products, so a repeated pair would not raise a client's count.
    // Clients with 1, 2 and 5 agenda products give a median of 2 and a maximum of 5. Clients with
    // no agenda pair are absent and do not pull the median down.
    for (const auto& [c, s] : skus_de) {
        por_cliente.push_back(static_cast<double>(s.size()));
        e.skus_por_cliente_max = std::max<std::int64_t>(e.skus_por_cliente_max, static_cast<std::int64_t>(s.size()));
    }
    e.skus_por_cliente_mediana = ac::detalle::cuantil_de(por_cliente, 0.5);
    e.skus_por_cliente_p75 = ac::detalle::cuantil_de(por_cliente, 0.75);
    e.valor_agenda_7 = v7.total();
    e.valor_agenda_8_14 = v14.total();
    e.ciclo_mediano_agenda = ac::detalle::cuantil_de(ciclos, 0.5);
    e.regularidad_mediana_agenda = ac::detalle::cuantil_de(regularidades, 0.5);
    return e;
}

// ---------------------------------------------------------------- runs

std::shared_ptr<const ResultadoAnticiparSku> ejecutar_anticipar_sku(const ContextoAnalisis& ctx,
                                                                    const ConfigAnticipar& config) {
    // The result is stored in the context under a key made from the step name and the
    // configuration. The name has to keep the "anticipar_" prefix, which is how the ANTICIPAR
    // steps of a context are recognised when they are released.
    return ctx.memo<ResultadoAnticiparSku>(ac::detalle::clave("anticipar_sku", config), [&] {
        ResultadoAnticiparSku r;
        r.empresa_id = ctx.empresa_id();
        r.config = config;
        // The cut is normalised first because the sales filter and the diagnosis must use the same
        // day. The steps then run in dependency order, each reading tables stored in r by an
        // earlier one.
        r.fecha_corte = ac::normalizar_fecha_corte(ctx, ctx.fecha_corte());
        r.ventas = cargar_ventas_sku(ctx, r.fecha_corte);
        r.eventos = construir_eventos_sku(r.ventas);
        r.pares = construir_diagnostico_sku(r.eventos, r.fecha_corte, config);
        r.ventanas = construir_resumen_ventanas(r.pares);
        r.clientes_agenda = construir_resumen_clientes_agenda(r.pares);
        r.estadisticas = calcular_estadisticas(r.pares, config);
        return r;
    });
}

std::shared_ptr<const ResultadoAnticiparSku> ejecutar_anticipar_sku(const ContextoAnalisis& ctx) {
    // Without an explicit configuration, the one tied to the context is used, and the call goes
    // through the same memoised overload.
    const ConfigAnticipar& config = ac::detalle::config_de(ctx);
    return ejecutar_anticipar_sku(ctx, config);
}

std::shared_ptr<const ResultadoAnticiparSku> ejecutar_anticipar_sku(std::int64_t empresa_id,
                                                                    std::optional<Fecha> fecha_corte) {
    // The helper supplies the context and configuration for the company, and the lambda passes
    // them to the memoised overload, so the three entry points share one calculation.
    return ac::detalle::en_empresa(empresa_id, fecha_corte, [](const ContextoAnalisis& ctx, const auto& config) {
        return ejecutar_anticipar_sku(ctx, config);
    });
}

// ---------------------------------------------------------------- console report

void mostrar_resultados(const ResultadoAnticiparSku& r) {
    using ac::detalle::formato_numero;
    using ac::detalle::formato_pct;
    const std::string linea(150, '=');
    const auto& e = r.estadisticas;
    std::string s;
    s += linea + "\n ORBEL COMERCIAL - ANTICIPAR / PRÓXIMA RECOMPRA CLIENTE + SKU\n" + linea + "\n";
    s += "Versión: " + r.version + "\nFecha de corte: " + core::plataforma::texto_iso(r.fecha_corte) + "\n\n";
    s += "VENTA only; un evento es Cliente + SKU + Fecha.\nCiclo = mediana de intervalos.\n"
         "Regularidad = MAD / ciclo.\nTodavía NO se asigna confianza final.\n\n";
    s += "Pares: " + std::to_string(e.pares_total) + " | clientes: " + std::to_string(e.clientes_total) +
         " | productos: " + std::to_string(e.productos_total) + " | elegibles: " + std::to_string(e.elegibles) +
         " | historial insuficiente: " + std::to_string(e.historial_insuficiente) +
         " | irregulares: " + std::to_string(e.irregulares) + "\n\nVentanas:\n";
    const Tabla& v = r.ventanas;
    for (std::size_t i = 0; i < v.filas(); ++i)
        s += "  " + v.textos("tipo_ventana")[i] + ": " + std::to_string(v.enteros("pares")[i]) + " pares, " +
             std::to_string(v.enteros("elegibles")[i]) + " elegibles, ciclo mediano " +
             formato_numero(v.reales("ciclo_mediano").opcional(i)) + ", regularidad mediana " +
             formato_pct(v.reales("regularidad_mediana").opcional(i)) + "\n";
    s += "\nAgenda: " + std::to_string(e.agenda_pares) + " pares (" + std::to_string(e.agenda_7) + " en 0-7, " +
         std::to_string(e.agenda_8_14) + " en 8-14) de " +
         core::plataforma::cantidad(e.agenda_clientes, "cliente", "clientes") + " y " +
         std::to_string(e.agenda_productos) +
         " productos\nVencidas / recuperar: " + std::to_string(e.vencidas_recuperar) +
         " | fuera de agenda: " + std::to_string(e.fuera_agenda) + "\n";
    s += "Control de actividad: cliente no activo " + std::to_string(e.agenda_cliente_no_activo) +
         " | producto no activo " + std::to_string(e.agenda_producto_no_activo) + "\n";
    s += "Valor habitual agenda 0-7: " + core::plataforma::dinero(e.valor_agenda_7) +
         " | 8-14: " + core::plataforma::dinero(e.valor_agenda_8_14) + "\n";
    s += "NO sumar este valor con Próxima Compra Cliente. Ambos pueden representar la misma compra futura.\n";
    const Tabla& ca = r.clientes_agenda;
    // An empty agenda table has no columns, so this check protects the lookups below. The list of
    // nearest pairs sits inside it too, since without agenda clients there are no agenda pairs to
    // list.
    if (ca.filas() > 0) {
        s += "\nClientes en agenda:\n";
        for (std::size_t i = 0; i < std::min<std::size_t>(25, ca.filas()); ++i)
            s += "  " + std::to_string(ca.enteros("cliente_id_orbel")[i]) + "  " +
                 std::to_string(ca.enteros("skus_agenda")[i]) + " SKU  " +
                 core::plataforma::dinero(ca.reales("valor_habitual_skus")[i]) + "  " +
                 core::plataforma::texto_iso(ca.fechas("proxima_fecha")[i]) + "\n";
        const Tabla& p = r.pares;
        const auto agenda = p.textos("estado_agenda");
        std::vector<std::size_t> filas;
        for (std::size_t i = 0; i < p.filas(); ++i)
            if (es_agenda(agenda, i)) filas.push_back(i);
        const auto dias = p.enteros("dias_hasta_recompra");
        const auto valor = p.reales("valor_habitual_asociado_sku");
        // Fewer days come first, then pairs with a value before those without, then the higher
        // value. For (3 days, null), (3, 200) and (1, 50) the order is (1, 50), (3, 200), (3,
        // null). Two nulls compare as equal, which keeps the ordering valid, and the stable sort
        // leaves ties in table order.
        std::stable_sort(filas.begin(), filas.end(), [&](std::size_t a, std::size_t b) {
            if (dias[a] != dias[b]) return dias[a] < dias[b];
            if (valor.valido(a) != valor.valido(b)) return valor.valido(a);
            return valor.valido(a) && valor[a] > valor[b];
        });
        s += "\nPares más próximos:\n";
        for (std::size_t k = 0; k < std::min<std::size_t>(50, filas.size()); ++k) {
            const std::size_t i = filas[k];
            s += "  " + std::to_string(p.enteros("cliente_id_orbel")[i]) + "  " +
                 std::to_string(p.enteros("producto_id_orbel")[i]) + "  " + agenda[i] + "  " + std::to_string(dias[i]) +
                 " días  ciclo " + formato_numero(p.reales("ciclo_dias").opcional(i)) + "  " +
                 core::plataforma::dinero(valor.opcional(i), "N/D") + "\n";
        }
    }
    s += "\nEsta corrida es diagnóstica. Antes de crear la señal final se hará backtest temporal específico "
         "Cliente+SKU.\n";
    // fputs writes the text as it is, so a percent sign in the report is not taken as a format
    // directive, as it would be if the text were passed to printf as its format. The flush sends
    // the report out before control returns.
    std::fputs(s.c_str(), stdout);
    std::fflush(stdout);
}

}  // namespace core::motores::anticipar_sku

// RECUPERAR, client level: engine lines, purchase cycles and states, the
// client cycle table, 90-day billing drops and the client run.
#include "core/motores/recuperar/recuperar.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "core/motores/recuperar/recuperar_detalle.hpp"
#include "core/plataforma/errores.hpp"
#include "core/plataforma/formato.hpp"
#include "core/plataforma/imprimir.hpp"
#include "core/plataforma/texto.hpp"

namespace core::motores::recuperar {

using core::plataforma::Columna;
using core::plataforma::ErrorValor;
using core::plataforma::Mascara;
using core::plataforma::TipoColumna;

namespace {

// Lines with exactly this treatment count as purchases and feed the cycle, the last purchase and
// the usual purchase value. The billing drop does not filter on it: there, lines of other
// treatments add their net amount too.
const std::string VENTA = "VENTA";

// Attribute columns of the client cycle table and the line columns they come from.
const std::vector<std::pair<std::string, std::string>> ATRIBUTOS{{"id_cliente_origen", "id_cliente"},
                                                                 {"razon_social", "cliente"},
                                                                 {"vendedor", "vendedor"},
                                                                 {"segmento", "segmento"},
                                                                 {"zona", "zona"}};
// SIN_PATRON and IRREGULAR are client states that come without a delay factor, while INSUFICIENTE
// is a value of confianza_ciclo, not a state.
const std::string SIN_PATRON = "SIN PATRÓN";
const std::string IRREGULAR = "IRREGULAR";
const std::string INSUFICIENTE = "INSUFICIENTE";

// Cycle alert states and portfolio recovery states.
bool es_estado_alerta(std::string_view e) {
    // These texts must match, accents included, what clasificar_estado_cliente returns. "EN
    // CICLO", "SIN PATRÓN" and "IRREGULAR" raise no cycle alert.
    return e == "RECOMPRA VENCIDA" || e == "EN RIESGO" || e == "RIESGO ALTO" || e == "CRÍTICO" ||
           e == "PERDIDO PROBABLE";
}
bool es_estado_recuperacion_cartera(std::string_view e) {
    // Compared with estado_cartera_motor from the client master, whose values are written with
    // underscores, unlike the cycle states above.
    return e == "EN_RIESGO_RECUPERACION" || e == "CANDIDATO_RECUPERAR_PATRON_IRREGULAR";
}

// Result for a history that yields no cycle. It sets neither ciclo_habitual nor regularidad, but
// keeps the purchase count and window label so the client table still shows what was examined.
CicloInfo insuficiente(std::int64_t compras, std::string ventana) {
    CicloInfo r;
    r.compras_ciclo = compras;
    r.ventana_ciclo = std::move(ventana);
    r.confianza_ciclo = INSUFICIENTE;
    return r;
}

// First index of `dias` (ascending) on or after `limite`.
std::size_t desde(std::span<const Fecha> dias, Fecha limite) {
    // The binary search needs ascending dates. When all dates are before the limit it returns
    // dias.size(), so the callers' "size minus offset" count becomes 0.
    return static_cast<std::size_t>(std::lower_bound(dias.begin(), dias.end(), limite) - dias.begin());
}

// Window of sorted distinct dates: offset of its first date and its label.
std::pair<std::size_t, const char*> ventana_de(std::span<const Fecha> dias, Fecha fecha_corte) {
    // Tries the shortest window first and widens it until it holds MIN_COMPRAS_CICLO dates. A
    // client one date short in the last 12 months, with one more purchase 18 months ago, gets "24
    // MESES". The windows have no upper bound, so dates after fecha_corte would be counted as
    // well.
    if (dias.empty()) return {0, "SIN HISTORIAL"};
    const std::size_t d12 = desde(dias, core::plataforma::meses_atras(fecha_corte, 12));
    if (dias.size() - d12 >= static_cast<std::size_t>(MIN_COMPRAS_CICLO)) return {d12, "12 MESES"};
    const std::size_t d24 = desde(dias, core::plataforma::meses_atras(fecha_corte, 24));
    if (dias.size() - d24 >= static_cast<std::size_t>(MIN_COMPRAS_CICLO)) return {d24, "24 MESES"};
    // The full history is returned even when it is still below the minimum, so the caller must
    // check the size again, as ciclo_de_dias does.
    return {0, "HISTÓRICO COMPLETO"};
}

// Several lines on one day count as one purchase. The sort has to come first, because std::unique
// removes only neighbouring duplicates.
std::vector<Fecha> distintas_ordenadas(std::vector<Fecha> v) {
    std::sort(v.begin(), v.end());
    v.erase(std::unique(v.begin(), v.end()), v.end());
    return v;
}

// Drops the missing dates, so the overloads on optional dates can hand plain dates to the main
// versions.
std::vector<Fecha> presentes(std::span<const std::optional<Fecha>> fechas) {
    std::vector<Fecha> v;
    v.reserve(fechas.size());
    for (const auto& f : fechas)
        if (f) v.push_back(*f);
    return v;
}

}  // namespace

// ---------------------------------------------------------------- load

Tabla cargar_datos(const ContextoAnalisis& ctx) {
    // Row numbers within ctx.lineas(), not a copy of the lines. `maestro` below is built in the
    // same order, so entry k of both describes the same output row.
    const std::vector<std::size_t> filas = detalle::filas_con_cliente(ctx);
    if (filas.empty()) throw ErrorValor("La empresa no tiene ventas almacenadas.");
    const Tabla& lineas = ctx.lineas();
    const Tabla& clientes = ctx.clientes();
    // Each kept line's row in the client master.
    std::vector<std::size_t> maestro;
    {
        const auto ids = clientes.enteros("cliente_id_orbel");
        std::unordered_map<std::int64_t, std::size_t> fila_de;
        fila_de.reserve(clientes.filas());
        // emplace does not overwrite, so if a client id were repeated in the master its first row
        // would supply the attributes.
        for (std::size_t i = 0; i < clientes.filas(); ++i) fila_de.emplace(ids[i], i);
        const auto cliente = lineas.enteros("cliente_id_orbel");
        maestro.reserve(filas.size());
        // filas_con_cliente kept only lines whose id appears in this same master, which is why
        // at() finds a row here.
        for (const std::size_t i : filas) maestro.push_back(fila_de.at(cliente[i]));
    }
    Tabla datos;
    datos.agregar_columna("fecha", lineas.columna("fecha").tomar(filas));
    datos.agregar_columna("cliente_id_orbel", lineas.columna("cliente_id_orbel").tomar(filas));
    for (const char* c : {"id_cliente_origen", "razon_social", "vendedor", "segmento", "zona"})
        datos.agregar_columna(c, clientes.columna(c).tomar(maestro));
    datos.agregar_columna("venta_neta", lineas.columna("venta_neta").tomar(filas));
    datos.agregar_columna("tratamiento_movimiento", lineas.columna("tratamiento_movimiento").tomar(filas));
    datos.agregar_columna("estado_cartera_motor", clientes.columna("estado_cartera_motor").tomar(maestro));
    // A missing amount becomes 0 while the line itself stays, so its date still counts as a
    // purchase day.
    datos.rellenar_nulos("venta_neta", core::plataforma::Valor{0.0});
    return datos;
}

Tabla cargar_datos(std::int64_t empresa_id) { return cargar_datos(*ContextoAnalisis::cargar(empresa_id)); }

// ---------------------------------------------------------------- cycle

std::pair<std::vector<Fecha>, std::string> seleccionar_historial_fechas(std::span<const Fecha> fechas,
                                                                        Fecha fecha_corte) {
    std::vector<Fecha> dias = distintas_ordenadas(std::vector<Fecha>(fechas.begin(), fechas.end()));
    const auto [inicio, etiqueta] = ventana_de(dias, fecha_corte);
    // Offsets from ventana_de refer to the sorted, distinct list, so the cut has to be made on
    // `dias` and not on the caller's span.
    dias.erase(dias.begin(), dias.begin() + static_cast<long>(inicio));
    return {std::move(dias), etiqueta};
}

std::pair<std::vector<Fecha>, std::string> seleccionar_historial_fechas(std::span<const std::optional<Fecha>> fechas,
                                                                        Fecha fecha_corte) {
    const std::vector<Fecha> v = presentes(fechas);
    return seleccionar_historial_fechas(std::span<const Fecha>(v), fecha_corte);
}

// Accepts dates in any order and with repeats; sorting and removing duplicates here meets the
// precondition of ciclo_de_dias. The client table skips this step because dias_y_totales already
// delivers such dates.
CicloInfo calcular_ciclo(std::span<const Fecha> fechas, Fecha fecha_corte) {
    const std::vector<Fecha> dias = distintas_ordenadas(std::vector<Fecha>(fechas.begin(), fechas.end()));
    std::vector<double> gaps;
    return detalle::ciclo_de_dias(dias, fecha_corte, gaps);
}

CicloInfo calcular_ciclo(std::span<const std::optional<Fecha>> fechas, Fecha fecha_corte) {
    const std::vector<Fecha> v = presentes(fechas);
    return calcular_ciclo(std::span<const Fecha>(v), fecha_corte);
}

// Turns the days without purchase into a multiple of the usual cycle. With a cycle of 30 days, 50
// days without purchase give 1.67, "EN RIESGO". A cycle that is present must be above 0, which
// ciclo_de_dias ensures by reporting other histories as insufficient.
EstadoCliente clasificar_estado_cliente(std::optional<double> ciclo, std::optional<double> regularidad,
                                        std::int64_t dias_sin_compra) {
    if (!ciclo || !regularidad) return {SIN_PATRON, std::nullopt};
    // An irregular client gets no factor, so es_cliente_activo falls back to its rule in days.
    if (*regularidad > REGULARIDAD_MAXIMA) return {IRREGULAR, std::nullopt};
    const double factor = static_cast<double>(dias_sin_compra) / *ciclo;
    const char* estado;
    // The first matching limit wins, so the order must stay ascending, and a value on a limit
    // belongs to the next state: 25 days on a 20-day cycle is 1.25, "RECOMPRA VENCIDA". For short
    // cycles, 57 days on a 7-day cycle is 8.14 but still "CRÍTICO"; from 60 days on it is "PERDIDO
    // PROBABLE".
    if (factor < 1.25) estado = "EN CICLO";
    else if (factor < 1.5) estado = "RECOMPRA VENCIDA";
    else if (factor < 2.5) estado = "EN RIESGO";
    else if (factor < 4) estado = "RIESGO ALTO";
    else if (factor < 8) estado = "CRÍTICO";
    else if (*ciclo <= 7 && dias_sin_compra < 60) estado = "CRÍTICO";  // weekly buyers wait 60 days
    else estado = "PERDIDO PROBABLE";
    return {estado, factor};
}

Tabla analizar_ciclos_clientes(const Tabla& datos, Fecha fecha_corte) {
    const Mascara es_venta = datos.textos("tratamiento_movimiento").igual(VENTA);
    std::vector<std::size_t> ultima;
    // Passing `datos` as the attribute table too makes ciclos_clientes read the attributes from
    // each client's last purchase line instead of looking up a master. The row numbers returned in
    // `ultima` are not needed here.
    return detalle::ciclos_clientes(datos, es_venta, fecha_corte, datos, ultima);
}

namespace detalle {

// Produces one row per client with at least one dated purchase. On return, fila_atributos holds,
// in the order of the result rows, the row of `datos` with that client's last purchase, whichever
// table supplied the attributes.
Tabla ciclos_clientes(const Tabla& datos, const Mascara& es_venta, Fecha fecha_corte, const Tabla& atributos,
                      std::vector<std::size_t>& fila_atributos) {
    const auto fechas = datos.fechas("fecha");
    const auto ventas = datos.reales("venta_neta");
    const auto ids = datos.enteros("cliente_id_orbel");
    // A sale without a date cannot be placed in a cycle, so it counts neither as a purchase nor in
    // the usual value.
    const Mascara compra = es_venta && fechas.validos();
    const auto grupos = datos.agrupar({"cliente_id_orbel"});

    // These vectors become the columns of the result and run in parallel. Each kept client must
    // push exactly one value to all of them, or rows would mix clients.
    std::vector<std::int64_t> cliente_id, dias_sin_compra, compras_ciclo;
    std::vector<Fecha> ultima_compra;
    std::vector<std::string> ventana_ciclo, confianza_ciclo, estado_cliente;
    std::vector<std::optional<double>> ciclo_habitual, regularidad, factor_atraso;
    std::vector<double> valor_compra_habitual;
    fila_atributos.clear();

    // Working buffers shared by all clients to avoid new allocations. `lineas` is cleared per
    // client here; the other three are cleared by the helpers that fill them.
    std::vector<std::pair<Fecha, double>> lineas;
    std::vector<Fecha> dias;
    std::vector<double> totales, gaps;
    for (std::size_t g = 0; g < grupos.grupos(); ++g) {
        lineas.clear();
        std::size_t ultima = Columna::NINGUNA;
        for (const std::size_t i : grupos.filas(g)) {
            if (!compra[i]) continue;
            lineas.emplace_back(fechas[i], ventas.valido(i) ? ventas[i] : 0.0);
            // The negated comparison means "same date or later", so among lines of the same last
            // day the one that comes last in the group supplies the attributes.
            if (ultima == Columna::NINGUNA || !(fechas[i] < fechas[ultima])) ultima = i;
        }
        // Clients with no dated purchase get no profile, which also keeps them out of the billing
        // drop analysis.
        if (lineas.empty()) continue;
        // Must run before the cycle is computed: it leaves `dias` ascending and distinct, as
        // ciclo_de_dias requires, and makes dias.back() the last purchase. `lineas` is not empty
        // here, so back() is valid.
        dias_y_totales(lineas, dias, totales);

        const CicloInfo ciclo = ciclo_de_dias(dias, fecha_corte, gaps);
        // Measured from the last purchase in the full history. It would be negative for a purchase
        // after the cut; the client run avoids that by taking the latest line date as the cut.
        const std::int64_t sin_compra = fecha_corte - dias.back();
        EstadoCliente estado = clasificar_estado_cliente(ciclo.ciclo_habitual, ciclo.regularidad, sin_compra);

        cliente_id.push_back(ids[ultima]);
        ultima_compra.push_back(dias.back());
        dias_sin_compra.push_back(sin_compra);
        compras_ciclo.push_back(ciclo.compras_ciclo);
        ventana_ciclo.push_back(ciclo.ventana_ciclo);
        ciclo_habitual.push_back(ciclo.ciclo_habitual);
        regularidad.push_back(ciclo.regularidad);
        confianza_ciclo.push_back(ciclo.confianza_ciclo);
        factor_atraso.push_back(estado.factor_atraso);
        estado_cliente.push_back(std::move(estado.estado_cliente));
        // Median of the daily totals over the whole history, not just the cycle window. Daily
        // totals of 100, 120 and 900 give 120, so one exceptional purchase does not shift the
        // usual value.
        valor_compra_habitual.push_back(core::plataforma::mediana_de(totales));
        fila_atributos.push_back(ultima);
    }

    // The attributes of a client are read from its last-dated VENTA line, or,
    // when `atributos` is another table (the client master), from its row there.
    std::vector<std::size_t> filas_fuente;
    // Compares addresses, not contents: an equal copy of `datos` would take the lookup branch.
    if (&atributos == &datos) {
        filas_fuente = fila_atributos;
    } else {
        const auto maestro = atributos.enteros("cliente_id_orbel");
        std::unordered_map<std::int64_t, std::size_t> fila_de;
        fila_de.reserve(atributos.filas());
        for (std::size_t i = 0; i < atributos.filas(); ++i) fila_de.emplace(maestro[i], i);
        filas_fuente.reserve(cliente_id.size());
        for (const std::int64_t id : cliente_id) {
            const auto it = fila_de.find(id);
            // A client absent from the master keeps its place with NINGUNA, so filas_fuente stays
            // aligned with cliente_id.
            filas_fuente.push_back(it == fila_de.end() ? Columna::NINGUNA : it->second);
        }
    }

    Tabla t;
    t.agregar_columna("cliente_id_orbel", Columna(std::move(cliente_id)));
    // The attribute table must carry the source names, and the result uses the new ones:
    // "razon_social" becomes "cliente", for example.
    for (const auto& [origen, destino] : ATRIBUTOS)
        t.agregar_columna(destino, atributos.columna(origen).tomar(filas_fuente));
    t.agregar_columna("ultima_compra", Columna(std::move(ultima_compra)));
    t.agregar_columna("dias_sin_compra", Columna(std::move(dias_sin_compra)));
    t.agregar_columna("compras_ciclo", Columna(std::move(compras_ciclo)));
    t.agregar_columna("ventana_ciclo", Columna(std::move(ventana_ciclo)));
    t.agregar_columna("ciclo_habitual", Columna(ciclo_habitual));
    t.agregar_columna("regularidad", Columna(regularidad));
    t.agregar_columna("confianza_ciclo", Columna(std::move(confianza_ciclo)));
    t.agregar_columna("factor_atraso", Columna(factor_atraso));
    t.agregar_columna("estado_cliente", Columna(std::move(estado_cliente)));
    // Carried along for consolidar_recuperar, which derives the portfolio recovery alert from it.
    t.agregar_columna("estado_cartera_motor", atributos.columna("estado_cartera_motor").tomar(filas_fuente));
    t.agregar_columna("valor_compra_habitual", Columna(std::move(valor_compra_habitual)));
    return t;
}

namespace {

// Counts client calculations that got past the check for empty lines. A result served from the
// context's memo does not raise it. Relaxed ordering is enough because the counter protects no
// other data.
std::atomic<std::uint64_t> g_ejecuciones_clientes{0};

std::unordered_set<std::int64_t> ids_de(const Tabla& maestro, const std::string& clave) {
    std::unordered_set<std::int64_t> r;
    // Without the key column the set is empty, so no line can match it. Null ids are left out as
    // well.
    if (!maestro.tiene_columna(clave)) return r;
    const auto ids = maestro.enteros(clave);
    r.reserve(maestro.filas());
    for (std::size_t i = 0; i < maestro.filas(); ++i)
        if (ids.valido(i)) r.insert(ids[i]);
    return r;
}

}  // namespace

std::vector<std::size_t> filas_con_cliente(const ContextoAnalisis& ctx) {
    const Tabla& lineas = ctx.lineas();
    std::vector<std::size_t> filas;
    // Returns before asking for a column, so an empty line table does not need to have any.
    if (lineas.filas() == 0) return filas;
    const auto conocidos = ids_de(ctx.clientes(), "cliente_id_orbel");
    const auto cliente = lineas.enteros("cliente_id_orbel");
    filas.reserve(lineas.filas());
    // Keeps lines whose client id is present and known in the master. The row numbers come out
    // ascending, so the original line order is preserved in all tables taken from them.
    for (std::size_t i = 0; i < lineas.filas(); ++i)
        if (cliente.valido(i) && conocidos.contains(cliente[i])) filas.push_back(i);
    return filas;
}

// Line table common to the client and product runs, kept in the context's memo under its own key,
// separate from the "recuperar" key of the finished result.
std::shared_ptr<const LineasRecuperar> lineas_recuperar(const ContextoAnalisis& ctx) {
    return ctx.memo<LineasRecuperar>("recuperar/lineas", [&] {
        const std::vector<std::size_t> filas = filas_con_cliente(ctx);
        const Tabla& origen = ctx.lineas();
        LineasRecuperar r;
        for (const char* c : {"fecha", "cliente_id_orbel", "venta_neta"})
            r.lineas.agregar_columna(c, origen.columna(c).tomar(filas));
        for (const char* c : {"producto_id_orbel", "cantidad"})  // the product run's columns
            if (origen.tiene_columna(c)) r.lineas.agregar_columna(c, origen.columna(c).tomar(filas));
        // Indexed by position in `filas`, while the treatment is read from the original row
        // filas[k]. A missing treatment counts as not a sale.
        std::vector<bool> es_venta(filas.size());
        {
            const auto tratamiento = origen.textos("tratamiento_movimiento");
            for (std::size_t k = 0; k < filas.size(); ++k)
                es_venta[k] = tratamiento.valido(filas[k]) && tratamiento[filas[k]] == VENTA;
        }
        // Stored as a flag so that the client run can rebuild its purchase mask without comparing
        // texts again.
        r.lineas.agregar_columna("es_venta", Columna(es_venta));
        r.lineas.rellenar_nulos("venta_neta", core::plataforma::Valor{0.0});
        // Starts all false and stays so when there is no product column; otherwise it marks the
        // lines whose product is in the product master.
        r.con_producto = Mascara(filas.size(), false);
        if (r.lineas.tiene_columna("producto_id_orbel")) {
            const auto conocidos = ids_de(ctx.productos(), "producto_id_orbel");
            const auto producto = r.lineas.enteros("producto_id_orbel");
            for (std::size_t k = 0; k < filas.size(); ++k)
                r.con_producto.fijar(k, producto.valido(k) && conocidos.contains(producto[k]));
        }
        if (r.lineas.tiene_columna("cantidad")) r.lineas.rellenar_nulos("cantidad", core::plataforma::Valor{0.0});
        // Also true when no line was kept, since both sides are then 0.
        r.todas_con_producto = r.con_producto.contar() == filas.size();
        return r;
    });
}

std::uint64_t ejecuciones_clientes() { return g_ejecuciones_clientes.load(std::memory_order_relaxed); }

}  // namespace detalle

bool es_cliente_activo(std::optional<double> factor_atraso, std::int64_t dias_sin_compra) {
    // Uses the same limit of 8 as the classification, but without the exception for short cycles:
    // a 7-day buyer at 57 days has factor 8.14 and is not active here, although its state is still
    // "CRÍTICO".
    if (factor_atraso) return *factor_atraso < 8;
    // Clients without a usable cycle are judged by days alone; day 180 still counts as active.
    return dias_sin_compra <= 180;
}

bool es_cliente_activo(const Tabla& perfiles, std::size_t fila) {
    const auto factor = perfiles.reales("factor_atraso");
    const auto dias = perfiles.enteros("dias_sin_compra");
    return es_cliente_activo(factor.opcional(fila), dias[fila]);
}

// ---------------------------------------------------------------- billing drop

std::vector<Periodo> obtener_periodos_90d(Fecha fecha_corte) {
    // Both ends of a period are included, and each period ends the day before the next newer one
    // begins. The newest comes first: k = 0 ends on the cut and, with 90-day windows, k = 1 runs
    // from 179 to 90 days before it. The billing drop relies on the oldest being last.
    std::vector<Periodo> r;
    for (int k = 0; k <= PERIODOS_HISTORICOS; ++k) {
        const Fecha fin = fecha_corte - k * DIAS_VENTANA;
        r.push_back({fin - (DIAS_VENTANA - 1), fin});
    }
    return r;
}

// Compares the latest block of each active client with the median of its earlier blocks. If that
// median is 1000 and the latest block is 400, the change is -0.6, the gap 600 and the level
// "FUERTE". Clients with a drop under 30 % get no row, so the result is usually shorter than
// `perfiles`.
Tabla analizar_caida_facturacion(const Tabla& datos, const Tabla& perfiles, Fecha fecha_corte) {
    const auto periodos = obtener_periodos_90d(fecha_corte);
    const Fecha inicio_total = periodos.back().inicio;

    const auto perfil_ids = perfiles.enteros("cliente_id_orbel");
    const auto perfil_factor = perfiles.reales("factor_atraso");
    const auto perfil_dias = perfiles.enteros("dias_sin_compra");
    std::unordered_map<std::int64_t, std::size_t> perfil_de;
    perfil_de.reserve(perfiles.filas());
    for (std::size_t i = 0; i < perfiles.filas(); ++i) perfil_de.emplace(perfil_ids[i], i);

    const auto fechas = datos.fechas("fecha");
    const auto ventas = datos.reales("venta_neta");
    const auto ids = datos.enteros("cliente_id_orbel");
    const auto grupos = datos.agrupar({"cliente_id_orbel"});

    std::vector<std::int64_t> cliente_id;
    std::vector<double> venta_90d, habitual, variacion, brecha;
    std::vector<std::string> nivel;
    for (std::size_t g = 0; g < grupos.grupos(); ++g) {
        const auto filas = grupos.filas(g);
        // All lines of a group share the client id, so the first one identifies it. Clients
        // without a profile had no dated purchase and are skipped.
        const auto p = perfil_de.find(ids[filas.front()]);
        if (p == perfil_de.end()) continue;
        // Leaves out clients that have stopped buying for long enough to be inactive; their fall
        // to zero is not reported as a billing drop.
        if (!es_cliente_activo(perfil_factor.opcional(p->second), perfil_dias[p->second])) continue;

        // Block k holds the lines dated k*90 to k*90+89 days before the cut.
        core::plataforma::SumaCompensada bloques[PERIODOS_HISTORICOS + 1];
        for (const std::size_t i : filas) {
            // This check also protects the array access below: a date after the cut or before the
            // oldest period would give a block number outside `bloques`.
            if (!fechas.valido(i) || fechas[i] < inicio_total || fecha_corte < fechas[i]) continue;
            // Integer division assigns the block: 89 days before the cut gives block 0 and 90 days
            // gives block 1, matching obtener_periodos_90d.
            const int k = (fecha_corte - fechas[i]) / DIAS_VENTANA;
            bloques[k].sumar(ventas.valido(i) ? ventas[i] : 0.0);
        }
        const double actual = bloques[0].total();
        std::vector<double> historicos;
        int positivos = 0;
        for (int k = 1; k <= PERIODOS_HISTORICOS; ++k) {
            historicos.push_back(bloques[k].total());
            if (historicos.back() > 0) ++positivos;
        }
        // One block with positive billing is not enough to speak of a usual level, so at least two
        // of the earlier blocks must be above zero.
        if (positivos < 2) continue;
        const double usual = core::plataforma::mediana_de(historicos);
        // Protects the division below. Written as a negation, it also skips a median that is not a
        // number.
        if (!(usual > 0)) continue;
        const double var = actual / usual - 1;
        if (!(var <= -0.3)) continue;

        cliente_id.push_back(p->first);
        venta_90d.push_back(actual);
        habitual.push_back(usual);
        variacion.push_back(var);
        // A negative latest block widens the gap beyond the usual billing: 1000 usual and -200 now
        // give a change of -1.2 and a gap of 1200.
        brecha.push_back(std::max(usual - actual, 0.0));
        // The strictest limit is tested first; -0.6 fails the first test and meets the second.
        // Anything left is at -0.3 or lower because of the check above.
        nivel.push_back(var <= -0.7 ? "CRÍTICA" : var <= -0.5 ? "FUERTE" : "SIGNIFICATIVA");
    }
    Tabla t;
    t.agregar_columna("cliente_id_orbel", Columna(std::move(cliente_id)));
    t.agregar_columna("venta_90d", Columna(std::move(venta_90d)));
    t.agregar_columna("venta_habitual_90d", Columna(std::move(habitual)));
    t.agregar_columna("variacion_venta_pct", Columna(std::move(variacion)));
    t.agregar_columna("brecha_facturacion", Columna(std::move(brecha)));
    t.agregar_columna("nivel_caida", Columna(std::move(nivel)));
    return t;
}

// ---------------------------------------------------------------- consolidation

Tabla consolidar_recuperar(const Tabla& perfiles, const Tabla& caidas) {
    Tabla t;
    // Both branches must leave the same drop columns, because the code below and the report read
    // them by name. The left join keeps clients without a drop, and `caidas` has at most one row
    // per client, so no client is duplicated.
    if (caidas.filas() > 0) {
        t = core::plataforma::unir(perfiles,
                                   caidas.seleccionar({"cliente_id_orbel", "venta_90d", "venta_habitual_90d",
                                                       "variacion_venta_pct", "brecha_facturacion", "nivel_caida"}),
                                   {"cliente_id_orbel"}, core::plataforma::Union::izquierda);
    } else {
        // With no drops at all, the columns are added entirely null with the types the join would
        // give, so nivel.valido(i) is false for every client.
        t = perfiles.copia();
        const std::size_t n = t.filas();
        for (const char* c : {"venta_90d", "venta_habitual_90d", "variacion_venta_pct", "brecha_facturacion"})
            t.agregar_columna(c, Columna(TipoColumna::real, n));
        t.agregar_columna("nivel_caida", Columna(TipoColumna::texto, n));
    }

    const std::size_t n = t.filas();
    const auto estado = t.textos("estado_cliente");
    const auto cartera = t.textos("estado_cartera_motor");
    const auto nivel = t.textos("nivel_caida");
    std::vector<bool> modelo(n), de_cartera(n), ciclo(n), facturacion(n), aparece(n);
    std::vector<std::string> senales(n);
    for (std::size_t i = 0; i < n; ++i) {
        modelo[i] = estado.valido(i) && es_estado_alerta(estado[i]);
        de_cartera[i] = cartera.valido(i) && es_estado_recuperacion_cartera(cartera[i]);
        ciclo[i] = modelo[i] || de_cartera[i];
        // The presence of a level is what marks a billing drop, so nivel_caida must stay null for
        // clients without one.
        facturacion[i] = nivel.valido(i);
        aparece[i] = ciclo[i] || facturacion[i];

        // Signal text: the cycle state, or else the portfolio recovery reason,
        // then the billing drop.
        std::string& s = senales[i];
        // The cycle state takes precedence when both cycle alerts apply; the portfolio reason is
        // then visible only in alerta_cartera_recuperacion.
        if (modelo[i]) s = estado[i];
        else if (de_cartera[i])
            s = cartera[i] == "CANDIDATO_RECUPERAR_PATRON_IRREGULAR" ? "RECUPERACIÓN · PATRÓN IRREGULAR"
                                                                     : "RECUPERACIÓN · HISTORIAL INSUFICIENTE";
        // Appends to an existing reason or stands alone: "EN RIESGO + CAÍDA DE FACTURACIÓN" or
        // just "CAÍDA DE FACTURACIÓN". A client with no alert keeps an empty text.
        if (facturacion[i]) s += s.empty() ? "CAÍDA DE FACTURACIÓN" : " + CAÍDA DE FACTURACIÓN";
    }
    t.agregar_columna("alerta_ciclo_modelo", Columna(modelo));
    t.agregar_columna("alerta_cartera_recuperacion", Columna(de_cartera));
    t.agregar_columna("alerta_ciclo", Columna(ciclo));
    t.agregar_columna("alerta_facturacion", Columna(facturacion));
    t.agregar_columna("aparece_recuperar", Columna(aparece));
    t.agregar_columna("senales", Columna(std::move(senales)));
    return t;
}

// ---------------------------------------------------------------- run

namespace {

ResultadoRecuperar calcular_recuperar(const ContextoAnalisis& ctx) {
    const auto datos = detalle::lineas_recuperar(ctx);
    const Tabla& lineas = datos->lineas;
    if (lineas.filas() == 0) throw ErrorValor("La empresa no tiene ventas almacenadas.");
    detalle::g_ejecuciones_clientes.fetch_add(1, std::memory_order_relaxed);

    const auto fechas = lineas.fechas("fecha");
    // The cut is the latest date among the kept lines, sales or not, rather than today's date. An
    // old data set is therefore judged as of its own last day.
    std::optional<Fecha> corte;
    for (std::size_t i = 0; i < fechas.size(); ++i)
        if (fechas.valido(i) && (!corte || *corte < fechas[i])) corte = fechas[i];
    if (!corte) throw ErrorValor("No existe una fecha de corte válida.");

    const Mascara es_venta = lineas.booleanos("es_venta").igual(1);
    std::vector<std::size_t> ultima;
    // The client master is a different table from the lines, so the attributes come from it and
    // not from the last purchase. The profiles must exist before the drop analysis, which uses
    // them to tell active clients.
    Tabla perfiles = detalle::ciclos_clientes(lineas, es_venta, *corte, ctx.clientes(), ultima);
    const Tabla caidas = analizar_caida_facturacion(lineas, perfiles, *corte);

    ResultadoRecuperar r;
    r.fecha_corte = *corte;
    r.clientes_analizados = static_cast<std::int64_t>(perfiles.filas());
    r.resultado_clientes = consolidar_recuperar(perfiles, caidas);
    // Subset of resultado_clientes with at least one alert; the full table keeps the other clients
    // for the counts by state.
    r.recuperar = r.resultado_clientes.filtrar(r.resultado_clientes.booleanos("aparece_recuperar").igual(1));
    return r;
}

}  // namespace

std::shared_ptr<const ResultadoRecuperar> ejecutar_recuperar(const ContextoAnalisis& ctx) {
    return ctx.memo<ResultadoRecuperar>("recuperar", [&] { return calcular_recuperar(ctx); });
}

// Loads its own context and returns the result by value, so repeated calls repeat the whole
// calculation.
ResultadoRecuperar ejecutar_recuperar(std::int64_t empresa_id) {
    return calcular_recuperar(*ContextoAnalisis::cargar(empresa_id));
}

// ---------------------------------------------------------------- console report

void mostrar_resultados(const ResultadoRecuperar& resultado) {
    const std::string linea(100, '=');
    std::string s;
    s += linea + "\nORBEL COMERCIAL - MOTOR RECUPERAR V1 / CLIENTES\n" + linea + "\n";
    s += "Fecha de corte: " + core::plataforma::texto_iso(resultado.fecha_corte) + "\n";
    s += "Clientes analizados: " + std::to_string(resultado.clientes_analizados) + "\n";
    s += "Clientes RECUPERAR: " + std::to_string(resultado.recuperar.filas()) + "\n\n";
    s += "Clientes por estado:\n" + detalle::texto_conteos(resultado.resultado_clientes, "estado_cliente", "  ");
    s += "\nNiveles de caída de facturación:\n";
    const Tabla& rc = resultado.resultado_clientes;
    // The filas() test comes first so that the column is not examined for an empty result.
    if (rc.filas() == 0 || rc.columna("nivel_caida").contar_validos() == 0) s += "  Sin alertas de facturación.\n";
    else s += detalle::texto_conteos(rc, "nivel_caida", "  ");

    if (resultado.recuperar.filas() > 0) {
        // The result is const and its row order belongs to the caller, so sorting is done on a
        // copy.
        Tabla alertas = resultado.recuperar.copia();
        // Builds a separate sort key in which a missing gap is 0. brecha_facturacion itself keeps
        // its nulls and is printed as "—", so clients without a billing drop are not shown with a
        // false zero.
        Tabla orden;
        orden.agregar_columna("brecha_orden", alertas.columna("brecha_facturacion"));
        orden.rellenar_nulos("brecha_orden", core::plataforma::Valor{0.0});
        alertas.agregar_columna("brecha_orden", std::move(orden.columna_mut("brecha_orden")));
        // Largest gap first; clients with equal gaps, such as all those without a drop, are
        // ordered by days without purchase, longest first.
        alertas.ordenar({core::plataforma::desc("brecha_orden"), core::plataforma::desc("dias_sin_compra")});
        s += "\nPrincipales alertas:\n";
        s += detalle::texto_tabla(alertas,
                                  {"cliente", "estado_cliente", "dias_sin_compra", "ciclo_habitual", "regularidad",
                                   "variacion_venta_pct", "brecha_facturacion", "senales"},
                                  20);
    }
    std::fputs(s.c_str(), stdout);
    std::fflush(stdout);
}

// ---------------------------------------------------------------- shared helpers

namespace detalle {

// Expects ascending, distinct dates; `gaps` is a buffer whose old contents are discarded. The
// cycle is the median gap and the regularity is the median deviation from it, relative to the
// cycle. Gaps of 28, 30, 35, 30 and 26 days give a cycle of 30, deviations 2, 0, 5, 0 and 4 with
// median 2, and a regularity of 0.067. Lower means steadier.
CicloInfo ciclo_de_dias(std::span<const Fecha> dias, Fecha fecha_corte, std::vector<double>& gaps) {
    const auto [inicio, etiqueta] = ventana_de(dias, fecha_corte);
    const auto ventana = dias.subspan(inicio);
    const auto compras = static_cast<std::int64_t>(ventana.size());
    // Even the widest window may be too short, so the minimum is checked here and not in
    // ventana_de.
    if (compras < MIN_COMPRAS_CICLO) return insuficiente(compras, etiqueta);

    gaps.clear();
    for (std::size_t i = 1; i < ventana.size(); ++i) {
        const std::int32_t d = ventana[i] - ventana[i - 1];
        if (d > 0) gaps.push_back(static_cast<double>(d));
    }
    if (gaps.empty()) return insuficiente(compras, etiqueta);
    const double ciclo = core::plataforma::mediana_de(gaps);
    if (!(ciclo > 0)) return insuficiente(compras, etiqueta);
    // Overwrites the gaps with their deviations, so the cycle has to be computed before this loop.
    for (double& g : gaps) g = std::fabs(g - ciclo);
    const double mad = core::plataforma::mediana_de(gaps);

    CicloInfo r;
    r.compras_ciclo = compras;
    r.ventana_ciclo = etiqueta;
    r.ciclo_habitual = ciclo;
    r.regularidad = mad / ciclo;
    r.confianza_ciclo = compras >= COMPRAS_CONFIANZA_ALTA ? "ALTA" : "PRELIMINAR";
    return r;
}

// Reorders the caller's `lineas` and replaces the contents of both outputs, which end up with one
// entry per day. Lines of (5 March, 100), (3 March, 50) and (5 March, -20) give days 3 and 5 March
// with totals 50 and 80.
void dias_y_totales(std::vector<std::pair<Fecha, double>>& lineas, std::vector<Fecha>& dias,
                    std::vector<double>& totales) {
    // Stable, so amounts of the same day are added in their original order and the floating-point
    // total is reproducible.
    std::stable_sort(lineas.begin(), lineas.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    dias.clear();
    totales.clear();
    std::size_t i = 0;
    while (i < lineas.size()) {
        core::plataforma::SumaCompensada suma;
        const Fecha f = lineas[i].first;
        // Advances the same index as the outer loop. The first step always matches, since f was
        // read from that line, so the outer loop always makes progress.
        for (; i < lineas.size() && lineas[i].first == f; ++i) suma.sumar(lineas[i].second);
        dias.push_back(f);
        totales.push_back(suma.total());
    }
}

namespace {

std::string texto_celda(const Columna& c, std::size_t i) {
    // Must precede the switch, so that a null is shown as a dash and not as whatever value the
    // storage holds.
    if (!c.valido(i)) return "—";
    switch (c.tipo()) {
        case TipoColumna::entero: return std::to_string(c.datos<std::int64_t>()[i]);
        case TipoColumna::real: return core::plataforma::numero(c.datos<double>()[i], 2);
        case TipoColumna::texto: return c.textos()[i];
        case TipoColumna::fecha: return core::plataforma::texto_iso(c.datos<Fecha>()[i]);
        case TipoColumna::booleano: return c.datos<std::uint8_t>()[i] ? "True" : "False";
    }
    return "";
}

}  // namespace

std::string texto_tabla(const Tabla& t, const std::vector<std::string>& columnas, std::size_t filas) {
    // Widths below are measured on the header and these n rows alone, so a long value in a row
    // that is not printed does not widen the column.
    const std::size_t n = std::min(filas, t.filas());
    std::vector<std::vector<std::string>> celdas(columnas.size());
    std::vector<std::size_t> ancho(columnas.size());
    std::vector<bool> derecha(columnas.size());
    for (std::size_t j = 0; j < columnas.size(); ++j) {
        const Columna& c = t.columna(columnas[j]);
        derecha[j] = c.tipo() == TipoColumna::entero || c.tipo() == TipoColumna::real;
        ancho[j] = core::plataforma::longitud(columnas[j]);
        for (std::size_t i = 0; i < n; ++i) {
            celdas[j].push_back(texto_celda(c, i));
            ancho[j] = std::max(ancho[j], core::plataforma::longitud(celdas[j].back()));
        }
    }
    auto poner = [&](std::string& s, const std::string& x, std::size_t j) {
        // The width is the maximum over the texts printed in this column, measured with the same
        // function, so this unsigned subtraction cannot wrap around.
        const std::string relleno(ancho[j] - core::plataforma::longitud(x), ' ');
        s += j ? "  " : "";
        if (derecha[j]) s += relleno + x;
        else s += j + 1 < columnas.size() ? x + relleno : x;  // no trailing blanks
    };
    std::string s;
    for (std::size_t j = 0; j < columnas.size(); ++j) poner(s, columnas[j], j);
    s += "\n";
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = 0; j < columnas.size(); ++j) poner(s, celdas[j][i], j);
        s += "\n";
    }
    return s;
}

void imprimir_tabla(const Tabla& t, const std::vector<std::string>& columnas, std::size_t filas) {
    std::string s = texto_tabla(t, columnas, filas);
    // texto_tabla ends its last row with a line break, which is removed before the text goes to
    // imprimir.
    if (!s.empty() && s.back() == '\n') s.pop_back();
    core::plataforma::imprimir(s);
}

std::string texto_conteos(const Tabla& t, const std::string& columna, const std::string& sangria) {
    // Returns before reading the column, so an empty table does not need to contain it.
    if (t.filas() == 0) return "";
    const Tabla conteos = core::plataforma::contar_valores(t, {columna});
    const auto valores = conteos.textos(columna);
    const auto n = conteos.enteros("conteo");
    std::string s;
    for (std::size_t i = 0; i < conteos.filas(); ++i) s += sangria + valores[i] + ": " + std::to_string(n[i]) + "\n";
    return s;
}

}  // namespace detalle

}  // namespace core::motores::recuperar

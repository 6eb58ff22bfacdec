// Agenda timing: the tray, the "when" label, the why-now sentence and the
// urgency of an action, one rule per engine family; the RECUPERAR context the
// RECUPERAR rule reads; and the console report of an agenda.
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <atomic>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <variant>
#include <string>
#include <utility>

#include "core/almacen/memo_estado_datos.hpp"
#include "core/motores/recuperar/recuperar.hpp"
#include "core/plataforma/formato.hpp"
#include "core/plataforma/imprimir.hpp"
#include "core/servicios/agenda/agenda_comercial_orbel.hpp"
#include "core/almacen/lectura_registros.hpp"
#include "core/almacen/sqlite_context.hpp"
#include "core/servicios/reglas/seguimiento_orbel.hpp"

namespace core::servicios::agenda_comercial_orbel {

namespace pf = core::plataforma;

namespace {

// One tray as a fixed set of constants, so an action's group, order, level and "when" label cannot
// drift apart between the rules that use it.
struct Bandeja {
    const char* grupo;
    std::int64_t orden;
    const char* nivel;
    const char* cuando;
};

// The orders run from 1 to 5 across the trays, and ORDEN_FUERA_DEL_ANALISIS takes 6 right after
// them, so a new tray must not reuse that place.
constexpr Bandeja ACTUAR_HOY{"ACTUAR HOY", 1, "HOY", "Hoy"};
// Shares its level and "when" label with ACTUAR_HOY; only the group name and the order tell the
// two trays apart.
constexpr Bandeja PREPARAR_HOY{"PREPARAR HOY", 2, "HOY", "Hoy"};
constexpr Bandeja ATENDER_SEMANA{"ATENDER ESTA SEMANA", 3, "ATENDER_ESTA_SEMANA", "Esta semana"};
constexpr Bandeja REACTIVAR{"REACTIVAR CARTERA", 4, "REACTIVAR_CARTERA", "Plan de reactivación"};
constexpr Bandeja PROXIMA{"PROXIMA GESTION", 5, "PROXIMA_GESTION", "Próxima gestión"};

// Fills the fields common to every engine family and leaves the four RECUPERAR optionals empty;
// momento_recuperar sets those itself afterwards.
Momento momento(const Bandeja& b, std::string por_que, double dias) {
    Momento m;
    m.nivel_agenda = b.nivel;
    m.grupo_agenda = b.grupo;
    m.orden_grupo = b.orden;
    m.cuando = b.cuando;
    m.por_que_ahora = std::move(por_que);
    m.dias_urgencia = dias;
    return m;
}

std::string D(double v) { return texto_dias(v); }
// An empty optional goes through the Valor overload and so reads "0 días" instead of being
// dereferenced.
std::string D(const std::optional<double>& v) { return v ? texto_dias(*v) : texto_dias(Valor{}); }

}  // namespace

std::string texto_dias(double valor) {
    // Rounding comes before the whole-number and singular tests, so the text agrees with the
    // figure shown: 0.96 becomes 1.0 and reads "1 día", 2.04 reads "2 días". Infinite and NaN
    // values skip the rounding.
    double d = std::isfinite(valor) ? pf::redondear(valor, 1) : valor;
    std::string t;
    // The bound of 9e15 keeps the cast to a 64-bit integer exact and within range; larger or
    // fractional values are written as reals.
    if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 9e15) t = std::to_string(static_cast<std::int64_t>(d));
    else t = pf::texto_real(d);
    return t + (std::fabs(d) == 1.0 ? " día" : " días");
}

// The dereference holds because a_float gets a default of 0.0, which it returns for missing or
// unreadable input, so it never comes back empty here.
std::string texto_dias(const Valor& valor) { return texto_dias(*a_float(valor, 0.0)); }

// The order of the tests is the order in which unir_senales names the signals in the sentence; an
// absent column reads as missing.
std::vector<std::string> senales_recuperar(const Fila& fila) {
    std::vector<std::string> s;
    if (a_bool(fila["rec_alerta_ciclo"])) s.emplace_back("retraso de recompra");
    if (a_bool(fila["rec_alerta_facturacion"])) s.emplace_back("caída de facturación");
    if (a_bool(fila["rec_alerta_sku_abandonado"])) s.emplace_back("productos abandonados");
    if (a_bool(fila["rec_alerta_volumen"])) s.emplace_back("caída de volumen");
    return s;
}

// Joins in Spanish style: one signal stands alone, two give "a y b", three give "a, b y c". With
// no signal a generic phrase keeps the sentence around it complete.
std::string unir_senales(const std::vector<std::string>& senales) {
    if (senales.empty()) return "deterioro comercial";
    if (senales.size() == 1) return senales[0];
    std::string r;
    for (std::size_t i = 0; i + 1 < senales.size(); ++i) r += (i ? ", " : "") + senales[i];
    return r + " y " + senales.back();
}

// The family name is normalised first, so case, accents and stray blanks do not matter. A missing
// or unknown family still gets a valid place, in PROXIMA with urgency 999, so every row ends in
// some tray.
Momento clasificar_momento(const Fila& fila) {
    const std::string motor = normalizar_texto(fila["motor_prioridad"]);
    if (motor == "RECUPERAR") return momento_recuperar(fila);
    if (motor == "ANTICIPAR") return momento_anticipar(fila);
    if (motor == "VIZAZIZO") return momento_proteger(fila);
    if (motor == "CRECER") return momento_crecer(fila);
    return momento(PROXIMA, "La cuenta requiere seguimiento comercial.", 999);
}

// Places the client by the days since its repurchase alert when the cycle alert is on, and by the
// days beyond its cycle when only the other signals are. A row with no "rec_" columns reads them
// all as missing and ends in the last branch.
Momento momento_recuperar(const Fila& fila) {
    const auto dias_sin_compra = a_float(fila["rec_dias_sin_compra"]);
    const auto ciclo = a_float(fila["rec_ciclo_habitual"]);
    const auto ultima_compra = formato_fecha(fila["rec_ultima_compra"]);
    const std::string estado = texto_seguro(fila["rec_estado_cliente"]);
    const bool alerta_ciclo = a_bool(fila["rec_alerta_ciclo"]);
    const bool deterioro = a_bool(fila["rec_alerta_facturacion"]) || a_bool(fila["rec_alerta_sku_abandonado"]) ||
                           a_bool(fila["rec_alerta_volumen"]);

    std::optional<double> atraso, desde_alerta;
    std::optional<std::int64_t> umbral;
    // A zero, negative or missing cycle leaves all three figures empty, and the branches below
    // then fail on their optional checks before any dereference.
    if (ciclo && *ciclo > 0 && dias_sin_compra) {
        atraso = *dias_sin_compra - *ciclo;
        // Rounded up to whole days: a cycle of 30 gives 30 * 1.25 = 37.5, so 38. With 40 days
        // without a purchase, atraso is 10 and desde_alerta is 2.
        umbral = static_cast<std::int64_t>(std::ceil(*ciclo * FACTOR_ACTIVACION_ALERTA_CICLO));
        desde_alerta = *dias_sin_compra - static_cast<double>(*umbral);
    }
    // Every day count below is the data's, to its cut, and says so ("al
    // corte"): on current data the text is read days after that cut.
    const std::string B =
        " Su ciclo habitual es de " + D(ciclo) + " y lleva " + D(dias_sin_compra) + " sin comprar al corte.";
    const std::string C = ultima_compra ? " Última compra: " + *ultima_compra + "." : "";
    const std::string S = unir_senales(senales_recuperar(fila));

    Momento m;
    std::optional<double> dias_desde_alerta = desde_alerta;
    // Both limits are inclusive. With the threshold of 38 above, 38 to 41 days without a purchase
    // land here, 42 to 63 in the weekly tray and 64 or more in reactivation.
    if (alerta_ciclo && desde_alerta && *desde_alerta >= 0 && *desde_alerta <= DIAS_ALERTA_RECUPERAR_HOY) {
        const std::string inicio = *desde_alerta == 0
                                       ? "Orbel activó la alerta de recompra al corte."
                                       : "Orbel activó la alerta de recompra " + D(*desde_alerta) + " antes del corte.";
        m = momento(ACTUAR_HOY, inicio + B + C, *desde_alerta);
    } else if (alerta_ciclo && desde_alerta && *desde_alerta > DIAS_ALERTA_RECUPERAR_HOY &&
               *desde_alerta <= DIAS_ALERTA_RECUPERAR_SEMANA) {
        m = momento(ATENDER_SEMANA,
                    "La alerta de recompra está activa desde " + D(*desde_alerta) + " antes del corte." + B + C +
                        " Conviene atenderla esta semana antes de que la cuenta se enfríe más.",
                    *desde_alerta);
    } else if (alerta_ciclo && desde_alerta && *desde_alerta > DIAS_ALERTA_RECUPERAR_SEMANA) {
        m = momento(REACTIVAR,
                    "La alerta de recompra llevaba activa " + D(*desde_alerta) + " al corte. La cuenta presenta " + S +
                        "." + C + " Ya debe trabajarse como una reactivación de cartera y no como una urgencia nueva.",
                    *desde_alerta);
    } else if (!alerta_ciclo && deterioro && atraso && *atraso <= DIAS_ALERTA_RECUPERAR_SEMANA) {
        // Without a cycle alert the days beyond the cycle decide. They may be zero or negative: a
        // cycle of 30 and 20 days without a purchase give -10, which selects the "still within its
        // cycle" wording and is also passed on as the urgency.
        m = momento(ATENDER_SEMANA,
                    "La cuenta presenta " + S + ". " +
                        (*atraso > 0 ? "Además lleva " + D(*atraso) + " por encima de su ciclo habitual al corte. "
                                     : std::string("Todavía está dentro o muy cerca de su ciclo habitual. ")) +
                        "Conviene atenderla esta semana antes de que el deterioro avance.",
                    *atraso);
        // No cycle alert is active here, so a count of days since it would mislead; the threshold
        // and the days beyond the cycle are still reported.
        dias_desde_alerta.reset();
    } else if (!alerta_ciclo && deterioro && atraso && *atraso > DIAS_ALERTA_RECUPERAR_SEMANA) {
        m = momento(REACTIVAR,
                    "La cuenta presenta " + S + " y lleva " + D(*atraso) +
                        " por encima de su ciclo habitual al corte." + C +
                        " Ya corresponde trabajarla como reactivación de cartera.",
                    *atraso);
        dias_desde_alerta.reset();
    } else {
        // Reached when the cycle or the days are missing, when no signal is on, or when the alert
        // flag is set but the computed threshold has not been reached.
        m = momento(PROXIMA,
                    "Orbel detectó una oportunidad de recuperación, pero no existe una referencia temporal suficiente "
                    "para convertirla en una tarea inmediata.",
                    999);
    }
    // Set after the branches because each of them assigns a whole new Momento, which would wipe
    // these fields. They are filled for the PROXIMA outcome too, and estado_recuperar always holds
    // a text, empty when the state is missing.
    m.dias_atraso = atraso;
    m.dias_desde_alerta = dias_desde_alerta;
    m.umbral_alerta = umbral;
    m.estado_recuperar = estado;
    return m;
}

// Days are counted to the data's cut, never to the clock's today: on current
// data the text is read days after the cut it was counted to.
Momento momento_anticipar(const Fila& fila) {
    // Days from the cut to the expected purchase: positive means still ahead, zero or less means
    // due or overdue.
    const auto dias = a_float(fila["dias_objetivo"]);
    // fecha_proxima_compra wins over fecha_objetivo; the date only enriches the sentence and never
    // moves the action to another tray.
    const auto fecha = formato_fecha(primer_valor({fila["fecha_proxima_compra"], fila["fecha_objetivo"]}));
    const std::string F = fecha ? " Fecha estimada: " + *fecha + "." : "";
    if (!dias)
        return momento(PROXIMA,
                       "La cuenta se aproxima a una recompra, pero no existe una fecha suficientemente precisa.", 999);
    // A due or overdue purchase gets urgency 0 however late it is. At -0.3 the delay is under half
    // a day and the text says it falls on the cut; at -4 it says "4 días".
    if (*dias <= 0) {
        const double atraso = std::fabs(*dias);
        const std::string t =
            atraso < 0.5 ? std::string("Su recompra habitual corresponde al corte.")
                         : "Su fecha habitual de recompra ya se había superado por " + D(atraso) + " al corte.";
        return momento(PREPARAR_HOY, t + F, 0);
    }
    const std::string estimada = "Su próxima compra habitual se estima " + D(*dias) + " después del corte." + F;
    // The limits are inclusive and tested in ascending order: 2.5 days goes to PREPARAR_HOY, 5 to
    // the weekly tray and 12 to PROXIMA, which keeps 12 as its urgency rather than 999.
    if (*dias <= DIAS_ANTICIPAR_HOY) return momento(PREPARAR_HOY, estimada, *dias);
    if (*dias <= DIAS_ANTICIPAR_SEMANA) return momento(ATENDER_SEMANA, estimada, *dias);
    return momento(PROXIMA, "La próxima compra se aproxima, pero al corte faltaban aproximadamente " + D(*dias) + ".",
                   *dias);
}

// Timing only counts when the row combines protecting with anticipating and has a day count.
// Otherwise, or when the purchase is more than 7 days away, the action falls to the PROXIMA return
// at the end with urgency 999.
Momento momento_proteger(const Fila& fila) {
    const auto d = a_float(fila["dias_objetivo"]);
    if (a_bool(fila["accion_combinada_proteger_anticipar"]) && d) {
        if (*d <= DIAS_ANTICIPAR_HOY) {
            const std::string t =
                *d <= 0 ? std::string(
                              "La cuenta ya está entrando en su momento habitual de compra. "
                              "Conviene corregir la condición antes de la siguiente operación.")
                        : "La próxima compra se estima " + D(*d) +
                              " después del corte. Conviene corregir la condición antes del siguiente pedido.";
            // Overdue counts are clamped, so a purchase 4 days late gives urgency 0, not -4.
            return momento(ACTUAR_HOY, t, std::max(*d, 0.0));
        }
        if (*d <= DIAS_ANTICIPAR_SEMANA)
            return momento(ATENDER_SEMANA,
                           "La próxima compra se estima " + D(*d) +
                               " después del corte. La condición debe corregirse antes de esa operación.",
                           *d);
    }
    return momento(
        PROXIMA,
        "La señal requiere revisión, pero no existe evidencia temporal suficiente para considerarla inmediata.", 999);
}

// Takes the row only to match the signature of the other rules; the outcome is the same for every
// client.
Momento momento_crecer(const Fila&) {
    return momento(PROXIMA,
                   "Es una oportunidad de crecimiento, pero no requiere desplazar acciones comerciales más urgentes.",
                   999);
}

// ---- RECUPERAR context ------------------------------------------------------------------

namespace {

using Motor = std::function<Tabla(std::int64_t)>;

// Guards g_motor alone; the run counter is atomic and needs no lock.
std::mutex g_mutex;
Motor g_motor;  // guarded by g_mutex; empty: the engine itself
std::atomic<std::uint64_t> g_ejecuciones{0};

// The context by company and the store's state it was computed on (one per company).
lectura_registros::MemoEstadoDatos<std::monostate, Tabla> g_memo{16};

// The client run of RECUPERAR reads four line columns; on a long history
// the context holds only those (the masters whole), which is the same input
// for it at a fraction of the read.
Tabla motor_real(std::int64_t empresa_id) {
    const auto ctx = core::motores::ContextoAnalisis::cargar_columnas(
        empresa_id, {"fecha", "tratamiento_movimiento", "cliente_id_orbel", "venta_neta"});
    // Copied out so the returned table does not depend on the lifetime of the engine's result or
    // of the context.
    return core::motores::recuperar::ejecutar_recuperar(*ctx)->recuperar.copia();
}

// The latest run and the sales signature of the company: the context follows
// the sales the engine reads, and the run the agenda pairs it with.
lectura_registros::EstadoDatosEmpresa estado_almacen(std::int64_t empresa_id) {
    // Opens its own connection on each call; an exception from here is caught by
    // cargar_contexto_recuperar, which then works without the memo.
    SQLite::Database con = core::sqlite_context::abrir_lector_existente(seguimiento_orbel::obtener_ruta_bd(),
                                                                        "No se encontró la base: ", 5000);
    return lectura_registros::estado_datos_empresa(con, empresa_id);
}

// Engine column names, without the "rec_" prefix that cargar_contexto_recuperar adds. A name the
// engine's table lacks is skipped, and Fila later reads it as missing.
const char* const COLUMNAS_CONTEXTO[] = {"ultima_compra",   "dias_sin_compra",  "ciclo_habitual",
                                         "regularidad",     "factor_atraso",    "estado_cliente",
                                         "nivel_recuperar", "brecha_principal", "accion_recomendada",
                                         "senales_finales", "alerta_ciclo",     "alerta_facturacion"};

}  // namespace

// Looks up the memo by company and store state, runs the engine on a miss, then reduces its table
// to the prefixed context columns and remembers that.
Tabla cargar_contexto_recuperar(std::int64_t empresa_id) {
    std::optional<lectura_registros::EstadoDatosEmpresa> estado;
    try {
        // The state is read before the engine runs. If sales arrive during the run, the result is
        // stored under the older state and the next call misses it and computes again; reading it
        // afterwards could label old figures as current.
        estado = estado_almacen(empresa_id);
    } catch (const std::exception&) {
        // No readable store: the engine cannot run either; nothing is remembered.
    }
    // Hands out a copy, so a caller that changes its table cannot alter the remembered one.
    if (estado)
        if (const auto tabla = g_memo.buscar(empresa_id, *estado, {})) return tabla->copia();
    Motor motor;
    {
        // The lock covers only the copy of the function. The engine runs outside it, so a long run
        // does not block fijar_motor_recuperar, and a replacement does not disturb a run already
        // started.
        std::lock_guard<std::mutex> l(g_mutex);
        motor = g_motor ? g_motor : Motor(motor_real);
    }
    Tabla rec;
    try {
        // Counted before the call, so a run that throws is included; an answer from the memo is
        // not.
        ++g_ejecuciones;
        rec = motor(empresa_id);
    } catch (const std::exception&) {
        return Tabla{};  // a passing failure is not remembered: the next build tries again
    }
    // Gives the gap the column name the context list expects when the engine used the other one.
    // The all-true mask selects every row, and an existing brecha_principal is left alone.
    if (rec.tiene_columna("brecha_facturacion") && !rec.tiene_columna("brecha_principal"))
        rec.agregar_columna("brecha_principal",
                            rec.columna("brecha_facturacion").filtrar(pf::Mascara(rec.filas(), true)));
    Tabla ctx;
    if (rec.filas() > 0 || rec.columnas() > 0) {
        // Rows without a client id could not be joined to the agenda, so this throws to the
        // caller: it sits outside the try above and is not turned into an empty context. A table
        // with columns but no rows passes and yields an empty context.
        if (rec.filas() > 0 && !rec.tiene_columna("cliente_id_orbel")) throw pf::ErrorClave("cliente_id_orbel");
        if (rec.tiene_columna("cliente_id_orbel")) {
            // The client id keeps its plain name because it is the join key; only the engine
            // columns are prefixed.
            std::vector<std::string> cols{"cliente_id_orbel"};
            std::vector<std::pair<std::string, std::string>> nombres;
            for (const char* c : COLUMNAS_CONTEXTO)
                if (rec.tiene_columna(c)) {
                    cols.emplace_back(c);
                    nombres.emplace_back(c, std::string("rec_") + c);
                }
            ctx = rec.seleccionar(cols);
            ctx.renombrar(nombres);
            // One row per client, so pairing the context with the client table cannot multiply
            // that client's actions.
            ctx = ctx.sin_duplicados({"cliente_id_orbel"});
        }
    }
    // Stores a separate copy, since ctx itself goes to the caller. An empty context from a
    // successful run is remembered too, unlike one from a failed run.
    if (estado) g_memo.guardar(empresa_id, *estado, {}, std::make_shared<const Tabla>(ctx.copia()));
    return ctx;
}

namespace detalle {
// Does not touch the memo: a context already remembered for the same store state is still served
// after the swap, so call olvidar_contextos_recuperar as well when the new engine must be used.
void fijar_motor_recuperar(std::function<Tabla(std::int64_t)> motor) {
    std::lock_guard<std::mutex> l(g_mutex);
    g_motor = std::move(motor);
}
std::uint64_t ejecuciones_motor_recuperar() { return g_ejecuciones.load(); }
void olvidar_contextos_recuperar() { g_memo.limpiar(); }
}  // namespace detalle

// ---- Console report ------------------------------------------------------------------------

void imprimir_agenda(const ResultadoAgenda& resultado, const std::optional<std::string>& grupo, std::size_t limite) {
    // The counts come from the summary of the whole agenda, so neither the tray filter nor the
    // limit changes them.
    const auto& r = resultado.resumen;
    pf::imprimir(std::string(80, '='));
    pf::imprimir("AGENDA COMERCIAL " + resultado.version + " | ejecución " + std::to_string(resultado.ejecucion_id) +
                 " | corte " + resultado.fecha_corte);
    pf::imprimir("ACTUAR HOY: " + std::to_string(r.actuar_hoy) + " | PREPARAR HOY: " + std::to_string(r.preparar_hoy) +
                 " | ATENDER ESTA SEMANA: " + std::to_string(r.atender_semana) + " | REACTIVAR CARTERA: " +
                 std::to_string(r.reactivar_cartera) + " | PROXIMA GESTION: " + std::to_string(r.proxima_gestion));
    pf::imprimir(std::string(80, '='));
    const Tabla& a = resultado.agenda;
    std::string filtro;
    if (grupo) {
        std::string g = *grupo;
        // Underscores become blanks before normalising, so "actuar_hoy" matches the tray "ACTUAR
        // HOY".
        for (char& c : g)
            if (c == '_') c = ' ';
        filtro = normalizar_texto(Valor{g});
    }
    std::size_t mostradas = 0;
    for (std::size_t i = 0; i < a.filas() && mostradas < limite; ++i) {
        const Fila f(a, i);
        // Skipped rows do not use up the limit, and the printed number counts the actions shown,
        // not their position in the agenda.
        if (grupo && normalizar_texto(f["grupo_agenda"]) != filtro) continue;
        ++mostradas;
        pf::imprimir(std::to_string(mostradas) + ". [" + texto_seguro(f["grupo_agenda"]) + "] score " +
                     pf::numero(pf::real_desde_valor(f["score_orbel"]).value_or(0.0), 1) + " | " +
                     texto_seguro(f["cliente"]) + " | " + texto_seguro(f["responsable"]));
        pf::imprimir("   Acción: " + texto_seguro(f["accion"]));
        pf::imprimir("   Motivo: " + texto_seguro(f["motivo"]));
        pf::imprimir("   Por qué ahora: " + texto_seguro(f["por_que_ahora"]));
        pf::imprimir("   Monto: " + moneda(f["monto"]) + " (" + texto_seguro(f["tipo_monto"]) + ")");
        const std::string producto = texto_seguro(f["producto"]);
        if (!producto.empty()) pf::imprimir("   Producto: " + producto);
        pf::imprimir("   Cuándo: " + texto_seguro(f["cuando"]));
    }
    // Also printed when the filter matches no tray or the limit is 0, even if the agenda has
    // actions.
    if (mostradas == 0) pf::imprimir("No hay acciones para mostrar.");
}

}  // namespace core::servicios::agenda_comercial_orbel

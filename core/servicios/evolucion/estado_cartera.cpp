/*
 * Sorts the clients of a company into portfolio states by comparing the days since their last real
 * purchase with their own buying rhythm. Purchase days are gathered per client as sorted, distinct
 * lists; a window of recent days is chosen from them, the usual cycle and its regularity are
 * measured, and evaluar_cliente turns that into thresholds, a state and a reason. The portfolio
 * functions do this for all clients of a company in one transaction and can store the rows under a
 * run. The public functions make sure the schema exists first; the variant named esquema_asegurado
 * leaves that to its caller.
 */
#include "core/servicios/evolucion/estado_cartera.hpp"

#include <SQLiteCpp/Statement.h>

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "core/almacen/lineas_carga.hpp"
#include "core/almacen/migrar_evolucion_comercial.hpp"
#include "core/motores/comun/contexto_analisis.hpp"
#include "core/plataforma/cantidades.hpp"
#include "core/plataforma/errores.hpp"
#include "core/plataforma/formato.hpp"
#include "core/plataforma/tabla.hpp"
#include "core/almacen/dia_sqlite.hpp"
#include "core/servicios/reglas/clasificacion_comercial_ventas.hpp"
#include "core/almacen/sqlite_context.hpp"

namespace core::servicios::estado_cartera_v1 {

namespace {

using core::plataforma::fijo;
using core::plataforma::texto_iso;
using core::sqlite_context::Transaccion;

// Regularities are ratios: they sit on a bound when they differ from it by rounding only.
constexpr double TOLERANCIA = 1e-9;
// Upper bound for the best confidence, used only with the 12-month window. A cycle of 30 days with
// a typical deviation of 9 has ratio 0.30 and passes; a deviation of 12 gives 0.40 and does not.
constexpr double REGULARIDAD_ALTA = 0.35;

std::string entero_texto(std::int64_t v) { return std::to_string(v); }

// Saving the same run again updates the row of each client rather than adding another, because run
// and client together form the conflict key. Rows of clients that are no longer in the list are
// left as they were. It opens no transaction of its own and relies on the caller's.
void guardar_estados(SQLite::Database& con, std::int64_t empresa_id, std::int64_t ejecucion_id,
                     const std::string& corte, const std::vector<EstadoCartera>& filas) {
    SQLite::Statement s(
        con,
        "INSERT INTO estado_cartera_ejecucion (ejecucion_id, empresa_id, cliente_id_orbel, fecha_corte, "
        "estado_cartera, motivo_estado, compras_validas, ciclo_habitual, confianza_ciclo, patron_irregular, "
        "dias_sin_compra, umbral_riesgo_dias, umbral_historica_dias, fecha_ultima_compra_real, version_regla) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) "
        "ON CONFLICT(ejecucion_id, cliente_id_orbel) DO UPDATE SET fecha_corte=excluded.fecha_corte, "
        "estado_cartera=excluded.estado_cartera, motivo_estado=excluded.motivo_estado, "
        "compras_validas=excluded.compras_validas, ciclo_habitual=excluded.ciclo_habitual, "
        "confianza_ciclo=excluded.confianza_ciclo, patron_irregular=excluded.patron_irregular, "
        "dias_sin_compra=excluded.dias_sin_compra, umbral_riesgo_dias=excluded.umbral_riesgo_dias, "
        "umbral_historica_dias=excluded.umbral_historica_dias, "
        "fecha_ultima_compra_real=excluded.fecha_ultima_compra_real, version_regla=excluded.version_regla");
    for (const EstadoCartera& f : filas) {
        // SQLite refuses new bindings on a statement that has been run and not reset. The reset
        // keeps the old bindings, so all 15 parameters are bound again on each pass to keep one
        // client's data out of the next row.
        s.reset();
        s.bind(1, static_cast<int64_t>(ejecucion_id));
        s.bind(2, static_cast<int64_t>(empresa_id));
        s.bind(3, static_cast<int64_t>(f.cliente_id_orbel));
        s.bind(4, corte);
        s.bind(5, f.estado_cartera);
        s.bind(6, f.motivo_estado);
        s.bind(7, static_cast<int64_t>(f.compras_validas));
        // The cycle, the days without purchase and the last purchase date stay unset for a client
        // with no history, so these three go through enlazar instead of a plain bind.
        sqlite_context::enlazar(s, 8, f.ciclo_habitual);
        s.bind(9, f.confianza_ciclo);
        s.bind(10, f.patron_irregular);
        sqlite_context::enlazar(s, 11, f.dias_sin_compra);
        s.bind(12, f.umbral_riesgo_dias);
        s.bind(13, f.umbral_historica_dias);
        sqlite_context::enlazar(s, 14, f.fecha_ultima_compra_real);
        s.bind(15, std::string(VERSION));
        s.exec();
    }
}

}  // namespace

namespace detalle {

// Only the first ten characters count: "2024-05-31 10:00:00" gives that day, while "2024-5-1" is
// too short and raises an error. A missing value is not an error here and comes back empty, so
// each caller decides what it means.
std::optional<Fecha> _fecha(const std::optional<std::string>& valor) {
    if (!valor) return std::nullopt;
    const std::string diez = valor->substr(0, 10);
    auto f = diez.size() == 10 ? core::plataforma::fecha_desde_iso(diez) : std::nullopt;
    if (!f) throw core::plataforma::ErrorValor("Fecha inválida: '" + *valor + "'");
    return f;
}

// Median of the distances to a centre, which a single odd interval barely moves. For 28, 30 and 35
// around 30 the distances are 2, 0 and 5, so the result is 2.
std::optional<double> _mad(std::span<const double> valores, double centro) {
    if (valores.empty()) return std::nullopt;
    std::vector<double> desvios;
    desvios.reserve(valores.size());
    for (double v : valores) desvios.push_back(std::fabs(v - centro));
    return core::plataforma::mediana_de(desvios);
}

// Takes the shortest of the 12-month, 24-month and full-history windows that holds enough purchase
// days. The dates must be in ascending order for the binary search, and none may be later than the
// cut, because everything from the found position to the end is counted. A purchase exactly 365
// days before the cut is still inside. The full history is the last resort and may hold fewer days
// than the minimum.
Ventana elegir_ventana(std::span<const Fecha> fechas, Fecha corte) {
    const auto desde = [&](std::int32_t dias) {
        return static_cast<std::size_t>(std::lower_bound(fechas.begin(), fechas.end(), corte - dias) - fechas.begin());
    };
    const std::size_t doce = desde(365);
    if (fechas.size() - doce >= MIN_COMPRAS_CICLO) return {doce, "12_MESES"};
    const std::size_t veinticuatro = desde(730);
    if (fechas.size() - veinticuatro >= MIN_COMPRAS_CICLO) return {veinticuatro, "24_MESES"};
    return {0, "HISTORICO"};
}

std::pair<std::vector<Fecha>, std::string> _seleccionar_ventana(std::span<const Fecha> fechas, Fecha corte) {
    const Ventana v = elegir_ventana(fechas, corte);
    return {std::vector<Fecha>(fechas.begin() + static_cast<std::ptrdiff_t>(v.inicio), fechas.end()), v.etiqueta};
}

// The cycle is the median gap between consecutive purchase days, and the regularity is the typical
// deviation divided by that cycle. Purchases on days 0, 30, 58 and 93 give gaps of 30, 28 and 35,
// a cycle of 30, a deviation of 2 and a regularity of about 0.07. With too few days the cycle
// stays empty, which callers must read as "not measurable".
Ciclo medir_ciclo(std::span<const Fecha> fechas, Fecha corte) {
    const Ventana v = elegir_ventana(fechas, corte);
    Ciclo c;
    c.ventana = v.etiqueta;
    const auto ventana = fechas.subspan(v.inicio);
    // Counts the purchase days inside the window, not its length in calendar days.
    c.dias_ventana = ventana.size();
    if (ventana.size() < MIN_COMPRAS_CICLO) return c;
    std::vector<double> intervalos;
    for (std::size_t i = 1; i < ventana.size(); ++i) {
        // Repeated days would give gaps of zero and pull the median down. Lists of distinct days
        // have none, but the function also accepts others; if no positive gap is left there is no
        // cycle.
        const std::int32_t d = ventana[i] - ventana[i - 1];
        if (d > 0) intervalos.push_back(static_cast<double>(d));
    }
    if (intervalos.empty()) return c;
    std::vector<double> copia = intervalos;
    const double ciclo = core::plataforma::mediana_de(copia);
    c.ciclo = ciclo;
    const double dispersion = _mad(intervalos, ciclo).value_or(0.0);
    if (ciclo > 0) c.regularidad = dispersion / ciclo;
    // The margin keeps a ratio that exceeds the bound by rounding alone from being called
    // irregular.
    c.patron_irregular = c.regularidad && *c.regularidad > REGULARIDAD_MAXIMA + TOLERANCIA;
    return c;
}

// Multiplies the cycle and keeps the result between the two limits, so very short cycles do not
// expire within days and very long ones still expire. The upper limit is applied last.
double umbral_historico_ciclo(double ciclo) {
    return std::min(std::max(FACTOR_HISTORICA * ciclo, HISTORICA_MIN_DIAS), HISTORICA_MAX_DIAS);
}

namespace {

// date() of the cut (nullopt: no cut; an invalid cut gives no day at all).
std::optional<std::optional<std::string>> dia_del_corte(SQLite::Database& con,
                                                        const std::optional<std::string>& corte) {
    // An outer value holding an empty inner one means "no cut, accept every day". Returning
    // nullopt here would mean an invalid cut instead, and the callers would answer with no events
    // at all.
    if (!corte) return std::optional<std::string>();
    SQLite::Statement d(con, "SELECT date(?)");
    d.bind(1, corte->substr(0, 10));
    if (!d.executeStep() || d.getColumn(0).isNull()) return std::nullopt;
    return std::optional<std::string>(d.getColumn(0).getString());
}

// Purchase days gathered line by line into distinct sorted days per client.
class DiasPorCliente {
public:
    // The line's day (date()'s text) when it is on or before the cut.
    void agregar(std::int64_t cliente, const std::string& dia, const std::optional<std::string>& dia_corte) {
        // Both texts come from SQLite's date() in the form YYYY-MM-DD, where alphabetical order is
        // date order, so no conversion is needed to discard a line.
        if (dia_corte && dia > *dia_corte) return;
        const auto f = core::plataforma::fecha_desde_iso(dia);
        if (!f) return;
        // Lines of one client often come together, so the last list is remembered to save a
        // lookup. The pointer stays valid when the map grows, since unordered_map does not move
        // its elements. The null check covers the first line, whose client id could equal the
        // initial value of previo_.
        if (!dias_ || cliente != previo_) {
            dias_ = &por_cliente_[cliente];
            previo_ = cliente;
        }
        dias_->push_back(*f);
    }
    // Sorting has to come before unique, which removes only neighbouring repetitions: days 5, 3, 5
    // become 3, 5. The lists are moved out, so the object is spent after this call.
    EventosPorCliente cerrar() {
        EventosPorCliente r;
        for (auto& [cliente, v] : por_cliente_) {
            std::sort(v.begin(), v.end());
            v.erase(std::unique(v.begin(), v.end()), v.end());
            v.shrink_to_fit();
            r.emplace(cliente, std::move(v));
        }
        return r;
    }

private:
    std::unordered_map<std::int64_t, std::vector<Fecha>> por_cliente_;
    std::int64_t previo_ = 0;
    std::vector<Fecha>* dias_ = nullptr;
};

}  // namespace

// Returns ascending, distinct days for clients with at least one real sale up to the cut. Clients
// without one are absent from the map, not present with an empty list.
std::map<std::int64_t, std::vector<Fecha>> eventos_compra_por_cliente(SQLite::Database& con, std::int64_t empresa_id,
                                                                      const std::optional<std::string>& corte) {
    // Every line is read in the table's order (not through the client index's
    // order: one random read per line). Each stored date's day is asked of
    // SQLite once (DiaSqlite), and the cut and the grouping into distinct days
    // per client are done here instead of by a sort of every line.
    const auto dia_corte = dia_del_corte(con, corte);
    if (!dia_corte) return {};  // no day is on or before an invalid cut
    const std::string sql =
        "SELECT v.cliente_id_orbel, v.fecha FROM ventas v NOT INDEXED WHERE v.empresa_id=? "
        "AND v.cliente_id_orbel IS NOT NULL AND " +
        clasificacion_comercial_ventas_v1::clausula_venta_real("v");
    SentenciaCruda s(con, sql);
    s.entero(1, empresa_id);
    DiaSqlite dias_sqlite(con);
    DiasPorCliente dias;
    while (s.paso()) {
        const auto& dia = dias_sqlite.de(s.q, 1);
        // Lines whose stored date yields no day are skipped, as they can be placed neither before
        // nor after the cut.
        if (dia) dias.agregar(sqlite3_column_int64(s.q, 0), *dia, *dia_corte);
    }
    return dias.cerrar();
}

// Builds the same kind of map from lines already in memory, through the same collector, so the
// cut, the order and the removal of repeated days follow the same rules as the database read.
// Lines that are not marked, or that lack a day or a client, do not count.
EventosPorCliente eventos_compra_de_lineas(SQLite::Database& con, const core::motores::LineasSinFiltrar& lineas,
                                           const std::optional<std::string>& corte) {
    const auto dia_corte = dia_del_corte(con, corte);
    if (!dia_corte) return {};
    DiasPorCliente dias;
    for (std::size_t i = 0; i < lineas.filas(); ++i) {
        if (!lineas.marcada(i)) continue;
        const std::string* dia = lineas.dia(i);
        if (!dia) continue;
        if (const auto cliente = lineas.cliente(i)) dias.agregar(*cliente, *dia, *dia_corte);
    }
    return dias.cerrar();
}

// Expects the days in ascending order and none after the cut, since the last element is taken as
// the latest purchase. A client with a reliable cycle is judged by thresholds derived from it; the
// others get fixed limits. Example with the 1.25 factor named in the reason: a cycle of 30 days
// puts the risk threshold at 37.5, so 40 days without buying is already at risk, provided the
// historical limit is higher.
EstadoCartera evaluar_cliente(std::int64_t cliente_id, std::span<const Fecha> eventos, Fecha corte) {
    EstadoCartera r;
    r.cliente_id_orbel = cliente_id;
    r.version = std::string(VERSION);
    r.compras_validas = static_cast<std::int64_t>(eventos.size());
    // Without purchases there is no last date and no day count, so those fields stay unset, and
    // the thresholds filled in are the ones of the simple rule.
    if (eventos.empty()) {
        r.estado_cartera = std::string(SIN_HISTORIAL);
        r.motivo_estado = "Sin compra real elegible.";
        r.confianza_ciclo = "INSUFICIENTE";
        r.umbral_riesgo_dias = RIESGO_SIN_CICLO_DIAS;
        r.umbral_historica_dias = HISTORICA_MAX_DIAS;
        r.ventana_ciclo = "HISTORICO";
        return r;
    }
    const Ciclo c = medir_ciclo(eventos, corte);
    r.ventana_ciclo = c.ventana;
    r.ciclo_habitual = c.ciclo;
    r.regularidad = c.regularidad;
    r.patron_irregular = c.patron_irregular ? 1 : 0;
    // The order of the checks sets the precedence: no cycle, then irregular pattern, then the
    // window. An irregular client gets BAJA even with plenty of purchases in the last 12 months,
    // and a cycle that needed the full history is also BAJA.
    if (!c.ciclo) r.confianza_ciclo = "INSUFICIENTE";
    else if (c.patron_irregular) r.confianza_ciclo = "BAJA";
    else if (c.ventana == "12_MESES")
        r.confianza_ciclo = c.regularidad && *c.regularidad <= REGULARIDAD_ALTA + TOLERANCIA ? "ALTA" : "MEDIA";
    else if (c.ventana == "24_MESES") r.confianza_ciclo = "MEDIA";
    else r.confianza_ciclo = "BAJA";
    // A low-confidence cycle is still reported in ciclo_habitual but sets no threshold.
    const bool usable = c.ciclo && (r.confianza_ciclo == "MEDIA" || r.confianza_ciclo == "ALTA") && !c.patron_irregular;

    const Fecha ultima = eventos.back();
    r.fecha_ultima_compra_real = texto_iso(ultima);
    const std::int64_t dias = corte - ultima;
    r.dias_sin_compra = dias;
    const auto d = static_cast<double>(dias);

    if (usable) {
        r.umbral_riesgo_dias = FACTOR_RIESGO * *c.ciclo;
        r.umbral_historica_dias = umbral_historico_ciclo(*c.ciclo);
        // The historical test comes first because its limit is capped and can fall below the risk
        // threshold. With the 1.25 and 365 that the reasons name, a cycle of 300 days has a risk
        // threshold of 375, above the cap. Reaching the historical limit is enough, whereas the
        // risk threshold must be exceeded.
        if (d >= r.umbral_historica_dias) {
            r.estado_cartera = std::string(HISTORICA_REACTIVACION);
            r.motivo_estado = core::plataforma::cantidad_escrita(entero_texto(dias), "día", "días") +
                              " sin compra >= límite histórico " + fijo(r.umbral_historica_dias, 0) + ".";
        } else if (d > r.umbral_riesgo_dias) {
            r.estado_cartera = std::string(EN_RIESGO_RECUPERACION);
            r.motivo_estado = core::plataforma::cantidad_escrita(entero_texto(dias), "día", "días") +
                              " sin compra > 1.25× ciclo (" + fijo(r.umbral_riesgo_dias, 0) + ").";
        } else {
            r.estado_cartera = std::string(ACTIVA_OPERATIVA);
            r.motivo_estado = core::plataforma::cantidad_escrita(entero_texto(dias), "día", "días") +
                              " sin compra dentro de tolerancia del ciclo.";
        }
        return r;
    }
    // Reached without a cycle, with an irregular pattern or with low confidence. Here both limits
    // are inclusive, and the irregular pattern changes the name of the state and its reason, not
    // the day on which it applies.
    r.umbral_riesgo_dias = RIESGO_SIN_CICLO_DIAS;
    r.umbral_historica_dias = HISTORICA_MAX_DIAS;
    if (d >= HISTORICA_MAX_DIAS) {
        r.estado_cartera = std::string(HISTORICA_REACTIVACION);
        r.motivo_estado = core::plataforma::cantidad_escrita(entero_texto(dias), "día", "días") +
                          " sin compra; alcanza límite absoluto de 365.";
    } else if (d >= RIESGO_SIN_CICLO_DIAS) {
        if (c.patron_irregular) {
            r.estado_cartera = std::string(CANDIDATO_RECUPERAR_PATRON_IRREGULAR);
            r.motivo_estado = "Patrón irregular; se aplica regla simple 60/365.";
        } else {
            r.estado_cartera = std::string(EN_RIESGO_RECUPERACION);
            r.motivo_estado = "Historial insuficiente; se aplica regla simple 60/365.";
        }
    } else if (c.patron_irregular) {
        r.estado_cartera = std::string(ACTIVO_PATRON_IRREGULAR);
        r.motivo_estado = "Patrón irregular; menos de 60 días.";
    } else {
        r.estado_cartera = std::string(ACTIVA_OPERATIVA);
        r.motivo_estado = "Historial insuficiente; menos de 60 días.";
    }
    return r;
}

}  // namespace detalle

// Reads the days of one client, with DISTINCT and ORDER BY giving the sorted list without
// repetitions that evaluar_cliente needs. The schema step may write, so it shares an immediate
// transaction with the read.
std::vector<Fecha> eventos_compra(SQLite::Database& con, std::int64_t empresa_id, std::int64_t cliente_id,
                                  const std::string& corte) {
    return sqlite_context::paso_atomico(con, Transaccion::Modo::inmediata, [&] {
        migrar_evolucion_comercial_v1::asegurar_esquema(con);
        SQLite::Statement s(con,
                            "SELECT DISTINCT date(v.fecha) AS fecha FROM ventas v WHERE v.empresa_id=? "
                            "AND v.cliente_id_orbel=? AND date(v.fecha) IS NOT NULL AND date(v.fecha)<=date(?) AND " +
                                clasificacion_comercial_ventas_v1::clausula_venta_real("v") + " ORDER BY 1");
        s.bind(1, static_cast<int64_t>(empresa_id));
        s.bind(2, static_cast<int64_t>(cliente_id));
        s.bind(3, corte.substr(0, 10));
        std::vector<Fecha> r;
        while (s.executeStep()) {
            if (auto f = core::plataforma::fecha_desde_iso(s.getColumn(0).getString())) r.push_back(*f);
        }
        return r;
    });
}

EstadoCartera clasificar_cliente(SQLite::Database& con, std::int64_t empresa_id, std::int64_t cliente_id,
                                 const std::optional<std::string>& corte) {
    const auto fecha_corte = detalle::_fecha(corte);
    // A cut is compulsory here, unlike in clasificar_cartera, which falls back to the latest real
    // sale. A malformed cut has already raised its own error inside _fecha, so this covers just
    // the missing one.
    if (!fecha_corte) throw core::plataforma::ErrorValor("Corte inválido");
    const auto eventos = eventos_compra(con, empresa_id, cliente_id, texto_iso(*fecha_corte));
    return detalle::evaluar_cliente(cliente_id, eventos, *fecha_corte);
}

// Adds the schema step and leaves the work to the variant below, which enters paso_atomico again
// on the same connection. Keeping both inside one outer step makes schema and results succeed or
// fail together.
ResultadoCartera clasificar_cartera(SQLite::Database& con, std::int64_t empresa_id, std::optional<std::string> corte,
                                    std::optional<std::int64_t> ejecucion_id, bool guardar) {
    return sqlite_context::paso_atomico(con, Transaccion::Modo::inmediata, [&] {
        migrar_evolucion_comercial_v1::asegurar_esquema(con);
        return detalle::clasificar_cartera_esquema_asegurado(con, empresa_id, std::move(corte), ejecucion_id, guardar);
    });
}

namespace detalle {

// Condenses the data behind the purchase events into four numbers that can be compared with an
// earlier mark. The sum of ids helps where the count cannot: replacing excluded sale 20 by 25 next
// to sale 10 leaves the count at 2 but moves the sum from 30 to 35. The exclusions are not
// filtered by company, so changes in another company alter the mark too.
MarcaEventos marca_eventos(SQLite::Database& con, std::int64_t empresa_id) {
    MarcaEventos m;
    const auto lineas = lineas_carga::cuenta_de_lineas(con, empresa_id);
    m.lineas = lineas.lineas;
    m.ultima_linea = lineas.ultima;
    // SUM over no rows is NULL, hence the COALESCE to 0. An aggregate without grouping returns
    // exactly one row, so the step below needs no test for an empty result.
    SQLite::Statement s(con,
                        "SELECT COUNT(*), COALESCE(SUM(venta_id),0) FROM ventas_clasificacion_comercial "
                        "WHERE clasificacion IN ('" +
                            std::string(clasificacion_comercial_ventas_v1::CLASE_POSIBLE) + "','" +
                            std::string(clasificacion_comercial_ventas_v1::CLASE_CONFIRMADA) + "')");
    s.executeStep();
    m.excluidas = s.getColumn(0).getInt64();
    m.suma_excluidas = s.getColumn(1).getInt64();
    return m;
}

std::optional<std::string> ultima_venta_real(SQLite::Database& con, std::int64_t empresa_id) {
    // When every date of the company is ISO text (as the import stores them),
    // the text order is the date order: the company's date index is walked
    // from the newest line to the first real sale instead of reading every
    // line. Any other stored form takes the whole read.
    const bool solo_iso = lineas_carga::fechas_iso(con, empresa_id);
    SQLite::Statement s(con, solo_iso ? "SELECT date(v.fecha) FROM ventas v WHERE v.empresa_id=? AND date(v.fecha) IS "
                                        "NOT NULL AND " +
                                            clasificacion_comercial_ventas_v1::clausula_venta_real("v") +
                                            " ORDER BY v.fecha DESC LIMIT 1"
                                      : "SELECT MAX(date(v.fecha)) FROM ventas v WHERE v.empresa_id=? AND " +
                                            clasificacion_comercial_ventas_v1::clausula_venta_real("v"));
    s.bind(1, static_cast<int64_t>(empresa_id));
    // Without real sales the two queries answer differently: the ordered one returns no row, MAX
    // returns one row holding NULL. Both cases end as an empty result.
    if (s.executeStep() && !s.getColumn(0).isNull()) return s.getColumn(0).getString();
    return std::nullopt;
}

// Classifies every client registered in the company, including those who have not bought. Events
// handed in by the caller are used as they are, so they must belong to this company and end at
// this cut: a purchase five days after it would give -5 days without buying and look active.
ResultadoCartera clasificar_cartera_esquema_asegurado(SQLite::Database& con, std::int64_t empresa_id,
                                                      std::optional<std::string> corte,
                                                      std::optional<std::int64_t> ejecucion_id, bool guardar,
                                                      const EventosPorCliente* eventos) {
    return sqlite_context::paso_atomico(con, Transaccion::Modo::inmediata, [&] {
        ResultadoCartera r;
        r.version = std::string(VERSION);
        if (!corte) corte = ultima_venta_real(con, empresa_id);
        // A company without real sales and without a given cut has no date to measure from, so the
        // result carries the version and no rows.
        if (!corte || corte->empty()) return r;
        const Fecha fecha_corte = *detalle::_fecha(corte);
        const std::string texto_corte = corte->substr(0, 10);

        std::vector<std::int64_t> clientes;
        {
            SQLite::Statement s(con,
                                "SELECT cliente_id_orbel FROM clientes WHERE empresa_id=? ORDER BY cliente_id_orbel");
            s.bind(1, static_cast<int64_t>(empresa_id));
            while (s.executeStep()) clientes.push_back(s.getColumn(0).getInt64());
        }
        // Declared outside the condition because eventos may point to it for the whole loop below.
        EventosPorCliente leidos;
        if (!eventos) {
            leidos = detalle::eventos_compra_por_cliente(con, empresa_id, texto_iso(fecha_corte));
            eventos = &leidos;
        }
        // One shared empty list stands for clients without events. As both branches of the choice
        // below are existing vectors, no list of days is copied per client.
        static const std::vector<Fecha> ninguno;
        for (std::int64_t cliente : clientes) {
            const auto it = eventos->find(cliente);
            r.filas.push_back(
                detalle::evaluar_cliente(cliente, it == eventos->end() ? ninguno : it->second, fecha_corte));
            const std::string& estado = r.filas.back().estado_cartera;
            // The distribution keeps the order in which states first appear: active, at risk,
            // active gives (active, 2), (at risk, 1). The states are few, so a linear search is
            // enough.
            auto d = std::find_if(r.distribucion.begin(), r.distribucion.end(),
                                  [&](const auto& p) { return p.first == estado; });
            if (d == r.distribucion.end()) r.distribucion.emplace_back(estado, 1);
            else ++d->second;
        }
        r.clientes = static_cast<std::int64_t>(r.filas.size());
        r.corte = texto_corte;
        // Storing needs both the flag and a run id; with either missing the classification is only
        // returned. It happens inside the same transaction as the reads, so a failure halfway
        // leaves no partial set of rows.
        if (guardar && ejecucion_id) guardar_estados(con, empresa_id, *ejecucion_id, texto_corte, r.filas);
        return r;
    });
}

}  // namespace detalle

}  // namespace core::servicios::estado_cartera_v1

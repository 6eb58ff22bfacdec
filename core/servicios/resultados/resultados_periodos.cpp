// The results connection, value rules and periods.
#include "core/servicios/resultados/resultados_periodos.hpp"

#include <SQLiteCpp/Statement.h>

#include <cctype>
#include <string>

#include "core/almacen/database.hpp"
#include "core/plataforma/errores.hpp"
#include "core/plataforma/formato.hpp"
#include "core/plataforma/texto.hpp"
#include "core/servicios/reglas/calendario_datos.hpp"
#include "core/servicios/reglas/clientes_gestionables.hpp"
#include "core/almacen/lectura_registros.hpp"
#include "core/almacen/sqlite_context.hpp"

namespace core::servicios::resultados_periodos {

namespace pf = core::plataforma;
namespace lr = core::servicios::lectura_registros;

std::filesystem::path _ruta(const std::optional<std::filesystem::path>& db_path) {
    return db_path ? *db_path : core::database::DB_PATH();
}

// Any statement holding the text of `_cliente_sql` needs a connection opened here, or one with the
// function registered the same way: SQLite refuses to prepare SQL that names an unknown function.
SQLite::Database _conectar(const std::optional<std::filesystem::path>& db_path) {
    SQLite::Database con =
        core::sqlite_context::abrir_lector_existente(_ruta(db_path), "No existe base de datos: ", ESPERA_RESULTADOS_MS);
    clientes_gestionables::registrar_funcion_sql(con);
    // Set on top of the read-only open, so that a statement that would change data fails on this
    // connection.
    con.exec("PRAGMA query_only=ON");
    return con;
}

std::set<std::string> _tablas(SQLite::Database& con) { return lr::tablas(con); }

std::set<std::string> _columnas(SQLite::Database& con, const std::string& tabla) { return lr::columnas(con, tabla); }

// SQL identifiers cannot be bound as parameters, so the alias is checked character by character
// before it is spliced in. Only ASCII letters, digits and underscore pass, and the first may not
// be a digit: "c" and "v2" are returned as they came; "", "2v" and "c.x" throw.
std::string _alias_sql(std::string_view alias) {
    // `front()` is read only after the empty test, and the cast to unsigned char keeps `isdigit`
    // defined for bytes above 127.
    const bool valido = !alias.empty() && !std::isdigit(static_cast<unsigned char>(alias.front())) &&
                        alias.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_") ==
                            std::string_view::npos;
    if (!valido) throw pf::ErrorValor("Alias de tabla no válido: " + std::string(alias));
    return std::string(alias);
}

std::string _cliente_sql(std::string_view alias) {
    return "CLIENTE_GESTIONABLE(" + _alias_sql(alias) + ".razon_social)=1";
}

std::optional<Fecha> _corte_ventas(SQLite::Database& con, std::int64_t empresa_id) {
    SQLite::Statement st(con,
                         "SELECT MAX(date(fecha)) FROM ventas WHERE empresa_id=? AND tratamiento_movimiento='VENTA'");
    st.bind(1, static_cast<int64_t>(empresa_id));
    if (!st.executeStep()) return std::nullopt;
    // MAX without GROUP BY gives one row even when no line matches. Its value is then NULL, which
    // `_fecha` turns into nothing, so a company with no sales has no cut rather than an error.
    return _fecha(lr::valor_columna(st.getColumn(0)));
}

std::string _txt(const Valor& v) { return pf::es_nulo(v) ? std::string() : pf::recortar(pf::texto_valor(v)); }

std::string _norm(const std::string& v) { return pf::quitar_marcas_mn(pf::mayusculas(pf::recortar(v))); }

std::string _norm(const Valor& v) { return pf::quitar_marcas_mn(pf::mayusculas(_txt(v))); }

std::optional<Fecha> _fecha(const Valor& v) {
    const std::string t = _txt(v);
    if (t.empty()) return std::nullopt;
    return lr::fecha_inicial(Valor{t});
}

bool filtra_vendedor(const std::optional<std::string>& vendedor) {
    if (!vendedor) return false;
    const std::string vend = pf::recortar(*vendedor);
    if (vend.empty()) return false;
    const std::string clave = _norm(vend);
    // The key is compared, not the text, so " todas " filters nothing just as "TODAS" does.
    return clave != "TODOS" && clave != "TODAS";
}

// ---- Periods ---------------------------------------------------------------------

Fecha _inicio_mes(Fecha d) { return Fecha(d.anio(), d.mes(), 1); }

Fecha _fin_mes(Fecha d) { return pf::fin_de_mes(d); }

// Counts months on one running index, year * 12 + (month - 1), so that a step across a year needs
// no special case. 2027-01-31 plus 1 gives 24325, that is year 2027 and remainder 1, February; the
// day 31 is then clipped to 28.
Fecha _sumar_meses(Fecha d, int delta) {
    const long indice = static_cast<long>(d.anio()) * 12 + (static_cast<long>(d.mes()) - 1) + delta;
    long anio = indice / 12;
    long resto = indice % 12;
    // C++ division truncates towards zero, so a negative index leaves a negative remainder. Index
    // -1 gives year 0 and remainder -1, set right here to remainder 11 (December) of year -1.
    if (resto < 0) {
        resto += 12;
        anio -= 1;
    }
    // The target month is built on its first day, which every month has, to learn its length
    // before the wanted day is placed in it.
    const Fecha primero(static_cast<int>(anio), static_cast<unsigned>(resto + 1), 1);
    const unsigned ultimo = _fin_mes(primero).dia();
    return Fecha(primero.anio(), primero.mes(), std::min(d.dia(), ultimo));
}

namespace {

// A period ending on the cut whose managements reach the end of the cut's month.
bool cuenta_el_mes_del_corte(const Periodo& p) {
    // The days are tested too because a period without a cut keeps the code it was passed, which
    // may be one of these three while its dates are empty.
    return p.con_dias() && (p.codigo == "MES_CORTE" || p.codigo == "TRIMESTRE_CORTE" || p.codigo == "YTD");
}

}  // namespace

// Resolves the period from the cut and the clock alone, with no calendar. The other two overloads
// start from this result and may then move its end, its sales day and its managements' days.
Periodo _resolver_periodo(const std::optional<Fecha>& corte, const std::optional<std::string>& codigo,
                          const Valor& inicio_personalizado, const Valor& fin_personalizado) {
    Periodo p;
    // Without a cut no code gets days, not even MES_ACTUAL or a custom span with both dates given.
    // Callers must ask `con_dias()` before they read `inicio` or `fin`.
    if (!corte) {
        p.codigo = codigo.value_or("");
        p.etiqueta = "Sin periodo";
        return p;
    }
    const std::string cod = _norm(codigo && !codigo->empty() ? *codigo : std::string("MES_CORTE"));
    const Fecha c = *corte;
    if (cod == "MES_ACTUAL") {
        const Fecha hoy = lr::hoy();
        p = {cod, _inicio_mes(hoy), hoy, "Mes actual " + pf::clave_mes(hoy), {}, false};
    } else if (cod == "MES_ANTERIOR") {
        // The month before the cut's, not before the clock's. Starting from the first of the month
        // keeps the day clipping out of it: a cut on 2027-03-31 gives 2027-02-01 to 2027-02-28.
        const Fecha m = _sumar_meses(_inicio_mes(c), -1);
        p = {cod, m, _fin_mes(m), pf::clave_mes(m), {}, false};
    } else if (cod == "ULTIMOS_30") {
        // Both ends count, hence 29 and not 30: a cut on 2027-03-11 starts on 2027-02-10, which
        // makes 19 days of February and 11 of March.
        p = {cod, c - 29, c, "Últimos 30 días", {}, false};
    } else if (cod == "TRIMESTRE_CORTE") {
        // Integer division groups the months by three: May gives (5 - 1) / 3 + 1 = 2, and the
        // quarter starts in month (2 - 1) * 3 + 1 = 4.
        const unsigned q = (c.mes() - 1) / 3 + 1;
        p = {cod,  Fecha(c.anio(), (q - 1) * 3 + 1, 1), c, "T" + std::to_string(q) + " " + std::to_string(c.anio()), {},
             false};
    } else if (cod == "YTD") {
        p = {cod, Fecha(c.anio(), 1, 1), c, "Año a la fecha " + std::to_string(c.anio()), {}, false};
    } else if (cod == "PERSONALIZADO") {
        // A start that is missing or cannot be read becomes the first of the cut's month, and such
        // an end becomes the cut.
        Fecha ini = _fecha(inicio_personalizado).value_or(_inicio_mes(c));
        const Fecha fin = _fecha(fin_personalizado).value_or(c);
        // A start after the end is pulled back to it, leaving a span of one day: 2027-03-20 to
        // 2027-03-05 reads 2027-03-05 alone. The same happens when only an end before the cut's
        // month is given.
        if (ini > fin) ini = fin;
        p = {cod, ini, fin, pf::texto_iso(ini) + " a " + pf::texto_iso(fin), {}, false};
    } else {
        // An unknown code lands here and is replaced by MES_CORTE, so `codigo` tells what was
        // resolved and not what was asked.
        p = {"MES_CORTE", _inicio_mes(c), c, pf::clave_mes(c), {}, false};
    }
    // Each branch above has set both dates, so they can be read without a test. The month is
    // filled by the dates and not by the code: a YTD cut in January has one too.
    if (p.inicio->anio() == p.fin->anio() && p.inicio->mes() == p.fin->mes()) p.mes = pf::clave_mes(*p.inicio);
    p.es_mensual = p.codigo == "MES_CORTE" || p.codigo == "MES_ANTERIOR" || p.codigo == "MES_ACTUAL";
    // For a period that starts after the cut this day falls before `inicio`. `_periodo_comparable`
    // relies on that to see that no sale is loaded for it.
    p.ventas_hasta = std::min(*p.fin, c);
    // The cut's month, and the quarter and year that hold it, count the
    // managements of that whole month, those made in it after the cut too.
    p.gestiones_hasta = cuenta_el_mes_del_corte(p) ? _fin_mes(c) : *p.fin;
    p.gestiones_desde = p.inicio;
    return p;
}

namespace {

// The cut's month, cut before its last day: the one period the calendar may
// read whole.
bool corta_su_mes(const Periodo& p) { return p.codigo == "MES_CORTE" && p.con_dias() && *p.fin < _fin_mes(*p.inicio); }

// A span counted back from the cut: its managements reach the calendar's today.
bool cuenta_desde_el_corte(const Periodo& p) { return p.codigo == "ULTIMOS_30" && p.con_dias(); }

// "Mes actual" on a past export: the month of the data's cut, whose calendar
// stands in for the clock, to the cut (as DIRECCIÓN reads it).
bool mes_actual_de_otro_calendario(const Periodo& p) { return p.codigo == "MES_ACTUAL" && p.con_dias(); }

// Adjusts a resolved period to the data calendar, by kind. The running month and the span counted
// back from the cut are settled and returned early; the cut's month may first be closed, and goes
// on to have its managements' end worked out from the end it was left with.
Periodo al_calendario(Periodo p, const calendario_datos::CalendarioDatos& calendario,
                      const std::optional<Fecha>& corte) {
    if (mes_actual_de_otro_calendario(p) && corte) {
        // `p.fin` is still the clock's day here, as the first resolution set it. When the calendar
        // answers with another day, every field derived from that day is rebuilt together, or the
        // label and month would name one month and the dates another.
        const Fecha hoy = calendario.hoy_de_los_datos(corte, *p.fin);
        if (hoy != *p.fin) {
            p.inicio = _inicio_mes(hoy);
            p.fin = hoy;
            p.etiqueta = "Mes actual " + pf::clave_mes(hoy);
            p.mes = pf::clave_mes(hoy);
            p.ventas_hasta = std::min(hoy, *corte);
            p.gestiones_hasta = hoy;
            p.gestiones_desde = p.inicio;
        }
        return p;
    }
    if (cuenta_desde_el_corte(p)) {
        // Its managements are as many days as its sales, back from the
        // calendar's today.
        const Fecha hasta = gestiones_hasta_hoy(calendario, *p.fin, corte, lr::hoy());
        // Moves the start by as many days as the end moved, so the length holds. With sales from
        // 2027-02-10 to 2027-03-11 and managements to 2027-03-16, the shift is 5 and they start on
        // 2027-02-15: 30 days both ways. `inicio` and `fin` stay on the sales.
        p.gestiones_desde = *p.inicio + (hasta - *p.fin);
        p.gestiones_hasta = hasta;
        return p;
    }
    if (corta_su_mes(p)) {
        const Fecha fin_mes = _fin_mes(*p.inicio);
        const calendario_datos::EstadoMes estado = calendario.estado_mes(fin_mes, lr::hoy(), corte);
        // Kept whatever the phase: `_cobertura_periodo`, `cobertura_leida` and
        // `_periodo_comparable` read it later to word the coverage and to choose the comparison.
        p.estado_mes = estado;
        switch (estado.fase) {
            case calendario_datos::FaseMes::sin_empezar:
            case calendario_datos::FaseMes::en_curso:
            case calendario_datos::FaseMes::terminado_en_parte: break;
            case calendario_datos::FaseMes::cerrado:
                // Closing moves the end to the month's last day, but the sales day follows only
                // when the loads are complete. With a cut on 2027-03-29 the period ends on
                // 2027-03-31, and `ventas_hasta` is the 31st if complete and the 29th if not.
                p.fin = fin_mes;
                if (estado.completo) p.ventas_hasta = fin_mes;
                break;
        }
    }
    const Fecha hoy = lr::hoy();
    if (cuenta_el_mes_del_corte(p)) {
        p.gestiones_hasta = gestiones_hasta_del_corte(calendario,
                                                      p.codigo == "YTD"               ? Tramo::anio
                                                      : p.codigo == "TRIMESTRE_CORTE" ? Tramo::trimestre
                                                                                      : Tramo::mes,
                                                      *p.fin, hoy);
    } else if (calendario.al_dia(hoy) && p.gestiones_hasta && *p.gestiones_hasta > hoy) {
        // On current data a management is dated the day it was recorded: no
        // day past today is named.
        p.gestiones_hasta = std::max(*p.fin, hoy);
    }
    return p;
}

// A custom span that reaches the cut or lies past it: its managements are
// read against the calendar as every period's (`con_las_gestiones_de_hoy`,
// `gestiones_desde`).
bool personalizado_al_corte(const Periodo& p, const std::optional<Fecha>& corte) {
    return p.codigo == "PERSONALIZADO" && p.con_dias() && corte && *p.fin >= *corte;
}

// The last two steps need the end that `al_calendario` leaves: whether a period reaches the cut is
// judged on its final `fin`. A period without days passes through, as each step tests its dates
// first.
Periodo al_cierre(Periodo p, const calendario_datos::CalendarioDatos& calendario, const std::optional<Fecha>& corte) {
    p = al_calendario(std::move(p), calendario, corte);
    const Fecha hoy = lr::hoy();
    if (p.fin && p.gestiones_hasta)
        p.gestiones_hasta = con_las_gestiones_de_hoy(calendario, *p.gestiones_hasta, *p.fin, corte, hoy);
    if (p.gestiones_desde) p.gestiones_desde = gestiones_desde(calendario, *p.gestiones_desde, hoy);
    return p;
}

}  // namespace

Periodo _resolver_periodo(SQLite::Database& con, std::int64_t empresa_id, const std::optional<Fecha>& corte,
                          const std::optional<std::string>& codigo, const Valor& inicio_personalizado,
                          const Valor& fin_personalizado) {
    // The tests run on the period before any adjustment. What returns without reading the calendar
    // is a period with no cut, MES_ANTERIOR, and a custom span that ends before the cut.
    Periodo p = _resolver_periodo(corte, codigo, inicio_personalizado, fin_personalizado);
    // The calendar is read only where it can change the period.
    if (!corta_su_mes(p) && !mes_actual_de_otro_calendario(p) && !cuenta_desde_el_corte(p) &&
        !cuenta_el_mes_del_corte(p) && !personalizado_al_corte(p, corte))
        return p;
    return al_cierre(std::move(p),
                     calendario_datos::leer_calendario(con, empresa_id, calendario_datos::ruta_auditoria(con)), corte);
}

Periodo _resolver_periodo(const calendario_datos::CalendarioDatos& calendario, const std::optional<Fecha>& corte,
                          const std::optional<std::string>& codigo, const Valor& inicio_personalizado,
                          const Valor& fin_personalizado) {
    return al_cierre(_resolver_periodo(corte, codigo, inicio_personalizado, fin_personalizado), calendario, corte);
}

Fecha gestiones_hasta_hoy(const calendario_datos::CalendarioDatos& calendario, Fecha fin,
                          const std::optional<Fecha>& corte, Fecha hoy) {
    // The day after a past export's cut is already counted in here, though `al_cierre` asks for it
    // again. `al_calendario` shifts the start of the managements by this result, so an end raised
    // only later would stretch the span; asked twice, the maximum does not change.
    return con_las_gestiones_de_hoy(calendario, std::max(fin, calendario.hoy_de_los_datos(corte, hoy)), fin, corte,
                                    hoy);
}

Fecha gestiones_hasta_del_corte(const calendario_datos::CalendarioDatos& calendario, Tramo tramo, Fecha fin,
                                Fecha hoy) {
    // On a past export those of the cut's month, after its cut too.
    if (!calendario.al_dia(hoy)) return _fin_mes(fin);
    // On current data a management is dated the day it was recorded: those
    // made to today within the span, and no day past today.
    const Fecha ultimo = tramo == Tramo::anio        ? Fecha(fin.anio(), 12, 31)
                         : tramo == Tramo::trimestre ? _fin_mes(Fecha(fin.anio(), (fin.mes() - 1) / 3 * 3 + 3, 1))
                                                     : _fin_mes(fin);
    // Today caps the span's last day, and `fin` is the floor. With a cut on 2027-03-11 and today
    // 2027-04-05, the year gives 2027-04-05, while the month stops at its own end, 2027-03-31.
    return std::max(fin, std::min(ultimo, hoy));
}

Fecha con_las_gestiones_de_hoy(const calendario_datos::CalendarioDatos& calendario, Fecha hasta, Fecha fin,
                               const std::optional<Fecha>& corte, Fecha hoy) {
    // A store that records no load is read on its own calendar alone.
    if (!corte || fin < *corte || calendario.al_dia(hoy) || !calendario.ultima_venta_cargada(hoy)) return hasta;
    // The maximum can only lengthen: a `hasta` already past that day, such as the end of the cut's
    // month, stays.
    return std::max(hasta, calendario.hoy_de_las_gestiones(hoy));
}

Fecha gestiones_desde(const calendario_datos::CalendarioDatos& calendario, Fecha inicio, Fecha hoy) {
    // Only the first day can move, and by one day. For a start on 2027-04-01 whose managements the
    // calendar places in March, the month found is before 2027-04-01 and the count starts on
    // 2027-04-02.
    return calendario.mes_de_la_gestion(inicio, hoy) < _inicio_mes(inicio) ? inicio + 1 : inicio;
}

std::string periodo_en_curso(const calendario_datos::CalendarioDatos& calendario, const std::optional<Fecha>& corte,
                             Fecha hoy) {
    // All three conditions are needed: with no cut, on a past export, or while the cut's month
    // still runs, the cut's month is the one to open on.
    if (corte && calendario.al_dia(hoy) && calendario.estado_mes(_fin_mes(*corte), hoy, corte).terminado())
        return "MES_ACTUAL";
    return "MES_CORTE";
}

std::string periodo_en_curso(SQLite::Database& con, std::int64_t empresa_id, const std::optional<Fecha>& corte) {
    // Answered before the calendar is read, since without a cut the result is the same whatever it
    // holds.
    if (!corte) return "MES_CORTE";
    return periodo_en_curso(calendario_datos::leer_calendario(con, empresa_id, calendario_datos::ruta_auditoria(con)),
                            corte, lr::hoy());
}

bool codigo_periodo_valido(const std::string& codigo) {
    const std::string c = _norm(codigo);
    for (const char* k : CODIGOS_PERIODO)
        if (c == k) return true;
    return false;
}

std::string periodo_desconocido(const std::string& codigo) {
    std::string lista;
    for (const char* k : CODIGOS_PERIODO) lista += (lista.empty() ? "" : ", ") + std::string(k);
    return "Periodo desconocido: " + codigo + ". Usa " + lista + ".";
}

CoberturaPeriodo _cobertura_periodo(const std::optional<Fecha>& corte, const Periodo& periodo) {
    CoberturaPeriodo r;
    // Sets the text and the three flags together so that they cannot disagree. CONFIRMADA matches
    // none of them and leaves all three false, which is why its branch sets `completa` itself.
    auto estado = [&r](const char* e) {
        r.estado = e;
        r.completa = r.estado == "COMPLETA";
        r.parcial = r.estado == "PARCIAL";
        r.sin_datos = r.estado == "SIN_DATOS";
    };
    if (corte) r.ultimo_dato = pf::texto_iso(*corte);
    if (!corte || !periodo.con_dias()) {
        estado("SIN_DATOS");
        r.mensaje = "No hay datos suficientes para evaluar el periodo solicitado.";
        return r;
    }
    const std::string c = pf::texto_iso(*corte);
    r.inicio = pf::texto_iso(*periodo.inicio);
    r.fin = pf::texto_iso(*periodo.fin);
    // Tested before the partial case, which such a period would also meet, as its end lies past
    // the cut too. It would then name a last day with data that falls before its own start.
    if (*periodo.inicio > *corte) {
        estado("SIN_DATOS");
        r.mensaje = "El periodo solicitado inicia después del último dato cargado (" + c +
                    "). Puedes consultarlo, pero todavía no hay ventas cargadas para evaluar si el negocio mejoró o "
                    "empeoró.";
    } else if (periodo.estado_mes && periodo.estado_mes->confirmado_en_parte()) {
        // Confirmed complete while its sales stop short: read as closed, and
        // said where its sales stop.
        estado("CONFIRMADA");
        r.completa = true;
        r.fin_con_datos = c;
        r.mensaje = "El mes fue confirmado completo en PRONÓSTICO: sus ventas cargadas llegan hasta " + c +
                    " y se lee como cerrado.";
    } else if (*periodo.fin > *corte && !(periodo.ventas_hasta && *periodo.ventas_hasta >= *periodo.fin)) {
        // Reached only when the sales stop before the end. A month closed with all its sales
        // loaded has `ventas_hasta` on its last day, so it counts as COMPLETA although that day is
        // past the cut.
        estado("PARCIAL");
        r.fin_con_datos = c;
        r.mensaje = "El periodo solicitado llega hasta " + *r.fin + ", pero las ventas están cargadas sólo hasta " + c +
                    ". La lectura comercial es parcial y no debe interpretarse como cierre del periodo.";
    } else {
        estado("COMPLETA");
        r.fin_con_datos = r.fin;
        r.mensaje = "El periodo consultado está completamente cubierto por los datos cargados.";
    }
    return r;
}

CoberturaPeriodo cobertura_leida(const std::optional<Fecha>& corte, const Periodo& periodo) {
    CoberturaPeriodo r = _cobertura_periodo(corte, periodo);
    // The base coverage measures only up to `fin`, and MES_CORTE ends on the cut itself, so it
    // would read COMPLETA on any day of the month. A cut on 2027-03-11 is PARCIAL here because the
    // month ends on the 31st; a month read closed already ends on its last day and is left alone.
    const bool mes_incompleto = periodo.es_mensual && periodo.con_dias() &&
                                (periodo.codigo == "MES_CORTE" || periodo.codigo == "MES_ACTUAL") &&
                                *periodo.fin < _fin_mes(*periodo.inicio);
    if (mes_incompleto && r.estado == "COMPLETA") {
        r.estado = "PARCIAL";
        r.completa = false;
        r.parcial = true;
        r.fin_con_datos = r.ultimo_dato;
        r.mensaje = "Mes incompleto: datos disponibles hasta " + pf::texto_iso(*periodo.fin) +
                    ". La comparación usa el mismo tramo calendario del mes anterior.";
    }
    // A month a withdrawn confirmation no longer closes says so, and where
    // to confirm it again.
    if (r.parcial && periodo.estado_mes)
        if (const std::string retirada = calendario_datos::texto_retirada(*periodo.estado_mes); !retirada.empty())
            r.mensaje += " " + retirada;
    return r;
}

std::string texto_dias(const std::optional<std::string>& inicio, const std::optional<std::string>& fin,
                       const std::optional<std::string>& ventas_hasta,
                       const std::optional<std::string>& gestiones_desde,
                       const std::optional<std::string>& gestiones_hasta,
                       const std::function<std::string(const std::string&)>& fecha) {
    // A missing day is written as a dash and `fecha` is not called for it.
    const auto f = [&fecha](const std::optional<std::string>& d) { return d ? fecha(*d) : std::string("—"); };
    std::string r = f(inicio) + " a " + f(fin);
    // ISO texts compare as their days.
    if (ventas_hasta && fin && inicio && *ventas_hasta < *fin && *ventas_hasta >= *inicio)
        r += "; ventas hasta " + f(ventas_hasta);
    // A missing managements' day takes the period's own, so that it does not count as a difference
    // and adds no text of its own.
    const auto& desde = gestiones_desde ? gestiones_desde : inicio;
    const auto& hasta = gestiones_hasta ? gestiones_hasta : fin;
    if (desde != inicio || hasta != fin) r += "; gestiones " + f(desde) + " a " + f(hasta);
    return r;
}

RangoComparable _periodo_comparable(const Periodo& periodo) {
    if (!periodo.con_dias()) return {};
    const Fecha ini = *periodo.inicio;
    // Like against like: a period whose sales stop before its end (it runs
    // past the data's cut) is compared to the cut's counterpart, and one
    // with no sale loaded yet with nothing.
    if (periodo.ventas_hasta && *periodo.ventas_hasta < ini) return {};
    // With both dates present this day has a value, and the test above has made sure it is not
    // before the start.
    const Fecha fin = *periodo.ultimo_dia_con_ventas();
    // A month read closed, by its sales or by the user's confirmation, is
    // compared whole, whatever day its last sale fell on.
    const bool entero =
        (fin == _fin_mes(ini) && ini.dia() == 1) || (periodo.estado_mes && periodo.estado_mes->cerrado());
    const std::string& cod = periodo.codigo;
    if (cod == "MES_CORTE" || cod == "MES_ACTUAL" || cod == "MES_ANTERIOR") {
        const Fecha r = _inicio_mes(_sumar_meses(ini, -1));
        // A whole month is compared with the whole month before it.
        if (cod == "MES_ANTERIOR" || entero) return {r, _fin_mes(r)};
        // The same days of the month before, clipped to its length: 1 to 11 March against 1 to 11
        // February, and 1 to 30 March 2027 against 1 to 28 February.
        return {r, Fecha(r.anio(), r.mes(), std::min(fin.dia(), _fin_mes(r).dia()))};
    }
    if (cod == "YTD") {
        // Built on the first of the month because the same day may not exist a year earlier: a
        // year to date ending on 2028-02-29 is compared up to 2027-02-28.
        const Fecha mes_fin(fin.anio() - 1, fin.mes(), 1);
        return {Fecha(ini.anio() - 1, 1, 1),
                Fecha(mes_fin.anio(), mes_fin.mes(), std::min(fin.dia(), _fin_mes(mes_fin).dia()))};
    }
    // Every other code, the cut's quarter included, is compared with as many days just before its
    // start, whatever months they fall in. From 2027-02-10 to 2027-03-11 are 30 days, so the range
    // is 2027-01-11 to 2027-02-09.
    const std::int32_t dias = (fin - ini) + 1;
    const Fecha fin_comp = ini - 1;
    return {fin_comp - (dias - 1), fin_comp};
}

}  // namespace core::servicios::resultados_periodos

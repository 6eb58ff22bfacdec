/*
 * Stores monthly sales goals per seller as events and builds the direction analysis of the team.
 * definir_meta and retirar_meta share _registrar, which validates, checks the goal in force and
 * inserts inside one write transaction; migrar_metas must have created the table by then.
 * historial_metas reads the events back from both goal tables. analisis_direccion works on one
 * reading: it takes each seller's monthly compliance from the objectives service, sorts the
 * model's open cases into unowned, overdue and undated, and derives goal rows, alerts, priorities
 * and summary from those same lists.
 */
#include "core/servicios/reglas/calendario_datos.hpp"
#include "core/servicios/equipo/equipo_direccion.hpp"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <regex>
#include <set>

#include "core/plataforma/errores.hpp"
#include "core/plataforma/formato.hpp"
#include "core/plataforma/texto.hpp"
#include "core/almacen/lectura_registros.hpp"
#include "core/servicios/equipo/objetivos_ritmo.hpp"
#include "core/almacen/sentencia_cruda.hpp"
#include "core/almacen/sqlite_context.hpp"
#include "core/servicios/reglas/vocabulario_casos.hpp"

namespace core::servicios::equipo_direccion_v2 {

namespace pf = core::plataforma;
namespace lr = core::servicios::lectura_registros;
namespace sc = core::sqlite_context;
namespace obj = core::servicios::objetivos_ritmo_v1;
namespace eg = core::servicios::equipo_gerencial;
using pf::Registro;

namespace {

// SELECT DISTINCT TRIM(vendedor) FROM ventas WHERE empresa_id = ? AND
// TRIM(COALESCE(vendedor, '')) <> '': every line's stored seller, trimmed by
// SQLite once per distinct stored value (a few dozen over a million lines).
std::set<std::string> vendedores_historicos(SQLite::Database& con, std::int64_t empresa_id) {
    // The table in stored order: every line of the company is read anyway.
    core::SentenciaCruda st(con, "SELECT vendedor FROM ventas WHERE +empresa_id = ?1");
    st.entero(1, empresa_id);
    // SQLite itself does the trimming, so the names match those that other queries obtain with
    // TRIM. The second column tells whether anything is left, which drops sellers made only of
    // spaces.
    core::SentenciaCruda recorte(con, "SELECT TRIM(?1), TRIM(COALESCE(?1, '')) <> ''");
    std::set<std::string> r;
    // The transparent comparator allows a lookup by string_view, so a repeated text needs no
    // temporary string.
    std::set<std::string, std::less<>> vistos;  // stored texts already trimmed
    // Trims one stored value and keeps it if not empty. The reset comes first because SQLite
    // refuses to bind a statement that has been stepped and not reset.
    const auto anotar = [&](sqlite3_value* v) {
        sqlite3_reset(recorte.q);
        if (const int rc = sqlite3_bind_value(recorte.q, 1, v); rc != SQLITE_OK)
            throw SQLite::Exception(recorte.db, rc);
        if (recorte.paso() && sqlite3_column_int(recorte.q, 1) != 0) {
            const auto* t = static_cast<const char*>(sqlite3_column_blob(recorte.q, 0));
            r.emplace(t ? t : "", static_cast<std::size_t>(sqlite3_column_bytes(recorte.q, 0)));
        }
    };
    std::string anterior;
    bool hay_anterior = false;
    while (st.paso()) {
        const int tipo = sqlite3_column_type(st.q, 0);
        if (tipo == SQLITE_NULL) continue;  // COALESCE gives '', never kept
        // Numbers and blobs skip the text cache and go to TRIM as they are; the result set removes
        // their duplicates.
        if (tipo != SQLITE_TEXT) {
            anotar(sqlite3_column_value(st.q, 0));
            continue;
        }
        // This view points into the statement's row buffer and ends with the next step, which is
        // why anterior and vistos keep copies.
        const std::string_view texto(reinterpret_cast<const char*>(sqlite3_column_text(st.q, 0)),
                                     static_cast<std::size_t>(sqlite3_column_bytes(st.q, 0)));
        // Runs of the same seller stop here without a set lookup. For the stored values "X", "X",
        // " X", "X" the trim runs twice, for "X" and " X", and one seller results.
        if (hay_anterior && texto == anterior) continue;
        anterior.assign(texto);
        hay_anterior = true;
        if (vistos.find(texto) != vistos.end()) continue;
        vistos.emplace(texto);
        anotar(sqlite3_column_value(st.q, 0));
    }
    return r;
}

constexpr std::size_t MAX_VENDEDOR = 90;
constexpr std::size_t MAX_NOTA = 500;
// Applies separately to the unassigned and the overdue cases, so the priorities can reach 50 rows.
constexpr int MAX_PRIORIDADES = 25;

// A value that gives no number counts as 0, so a case without score sorts below those with a
// positive one.
double numero(const Valor& v) { return pf::real_desde_valor(v).value_or(0.0); }

Valor copia(const Registro& r, const char* campo) { return r[campo]; }

}  // namespace

// ---- Monthly seller goals ----------------------------------------------------

bool migrar_metas(SQLite::Database& con) {
    // Goals are kept as events: changing or withdrawing one adds a row and leaves the earlier rows
    // as history. IF NOT EXISTS lets the migration run again on a database that already has the
    // table.
    con.exec(
        "CREATE TABLE IF NOT EXISTS equipo_metas_eventos ("
        "evento_id INTEGER PRIMARY KEY AUTOINCREMENT, "
        "empresa_id INTEGER NOT NULL, "
        "vendedor TEXT NOT NULL, "
        "mes TEXT NOT NULL, "
        "accion TEXT NOT NULL CHECK(accion IN ('DEFINIR','RETIRAR')), "
        "meta REAL, "
        "nota TEXT, "
        "fecha_registro TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP, "
        "CHECK ((accion='DEFINIR' AND meta>0) OR (accion='RETIRAR' AND meta IS NULL)))");
    // The column order serves a lookup by company, month and seller and then yields the events in
    // id order, as historial_metas asks for them.
    con.exec(
        "CREATE INDEX IF NOT EXISTS idx_equipo_metas_emp_mes ON equipo_metas_eventos "
        "(empresa_id, mes, vendedor, evento_id)");
    return true;
}

// Returns the month unchanged or raises. "2024-07" passes; "2024-7", "2024-13" and a missing value
// do not.
std::string _mes(const std::optional<std::string>& mes) {
    static const std::regex patron(R"(^\d{4}-(0[1-9]|1[0-2])$)");
    if (!mes || !std::regex_match(*mes, patron)) throw pf::ErrorValor("El mes debe tener formato AAAA-MM.");
    return *mes;
}

// Gives the first and last day as ISO texts: "2024-02" becomes 2024-02-01 and 2024-02-29. It reads
// fixed positions without checking them, so the month must already have the AAAA-MM form.
std::pair<std::string, std::string> _primero_y_ultimo(const std::string& mes) {
    const Fecha ini(std::stoi(mes.substr(0, 4)), static_cast<unsigned>(std::stoi(mes.substr(5, 2))), 1);
    return {pf::texto_iso(ini), pf::texto_iso(pf::fin_de_mes(ini))};
}

// One path for defining and withdrawing. The arguments are checked before the database is opened,
// so invalid input takes no write lock. Problems are reported by exceptions; the return value is
// true whenever the function returns.
bool _registrar(std::int64_t empresa_id, const std::optional<std::string>& vendedor_dado,
                const std::optional<std::string>& mes_dado, const Valor& meta_dada, const std::string& accion,
                const std::string& nota_dada, const std::optional<std::filesystem::path>& db_path) {
    const std::string vendedor = pf::recortar(vendedor_dado.value_or(""));
    const std::string mes = _mes(mes_dado);
    const std::string nota = pf::recortar(nota_dada);
    if (vendedor.empty() || vendedor == eg::SIN_VENDEDOR || pf::longitud(vendedor) > MAX_VENDEDOR)
        throw pf::ErrorValor("Debe elegirse un vendedor identificado (máximo 90 caracteres).");
    if (pf::longitud(nota) > MAX_NOTA) throw pf::ErrorValor("La nota no puede superar 500 caracteres.");
    // From here on an empty meta means withdrawal; the later checks and the insert branch on it
    // rather than on accion.
    std::optional<double> meta;
    if (accion == "DEFINIR") {
        const auto v = pf::real_desde_valor(meta_dada);
        if (!v) throw pf::ErrorValor("La meta debe ser numérica.");
        // The finiteness test is needed for NaN, which would pass both range comparisons. The test
        // after rounding covers amounts such as 0.004, positive but stored as 0.00.
        if (!std::isfinite(*v) || *v <= 0.0 || *v > 1e12)
            throw pf::ErrorValor("La meta debe ser positiva, finita y menor a 1 billón.");
        meta = pf::redondear(*v, 2);
        if (*meta <= 0.0) throw pf::ErrorValor("La meta debe superar 0.00.");
    }

    SQLite::Database con = eg::conectar(db_path, false);
    // The immediate mode takes the write lock before the checks, so no other writer can change the
    // goal between reading it and inserting the event. An exception before confirmar leaves
    // nothing stored.
    sc::Transaccion tx(con, sc::Transaccion::Modo::inmediata);
    {
        // The stored seller is trimmed like the argument, so a name saved with surrounding spaces
        // is still recognised.
        SQLite::Statement st(con, "SELECT 1 FROM ventas WHERE empresa_id=? AND TRIM(COALESCE(vendedor,''))=? LIMIT 1");
        st.bind(1, static_cast<int64_t>(empresa_id));
        st.bind(2, vendedor);
        if (!st.executeStep())
            throw pf::ErrorValor("El vendedor no aparece en las ventas de esta empresa; no se guardó la meta.");
    }
    if (!lr::tabla_existe(con, "equipo_metas_eventos"))
        throw pf::ErrorEjecucion("Instalación V2 incompleta: no existe la tabla de metas.");
    // The goal in force as the objectives service sees it (both goal tables).
    const auto actual = obj::meta_vigente(obj::metas(con, empresa_id, mes), obj::VENDEDOR, vendedor, obj::VENTAS);
    // Goals have two decimals, so a difference under half a cent is the same goal: 1000.00 over
    // 1000.00 is refused, 1000.01 is accepted. Withdrawing needs a goal in force, which also stops
    // a second withdrawal in a row.
    if (meta && actual && std::fabs(*actual - *meta) < 0.005)
        throw pf::ErrorValor("Ese vendedor ya tiene esa meta; no se guardó un duplicado.");
    if (!meta && !actual) throw pf::ErrorValor("El vendedor no tiene una meta activa para ese mes.");

    if (obj::detalle::hay_eventos(con, empresa_id, mes, obj::VENDEDOR, vendedor, obj::VENTAS)) {
        // The newer table decides this goal: an event in the older one would not count.
        obj::detalle::insertar_evento(con, empresa_id, obj::VENDEDOR, vendedor, mes, obj::VENTAS, meta);
    } else {
        SQLite::Statement ins(con,
                              "INSERT INTO equipo_metas_eventos(empresa_id,vendedor,mes,accion,meta,nota) "
                              "VALUES (?,?,?,?,?,?)");
        ins.bind(1, static_cast<int64_t>(empresa_id));
        ins.bind(2, vendedor);
        ins.bind(3, mes);
        ins.bind(4, accion);
        // A bind without a value stores NULL: a withdrawal carries no amount, and an empty note is
        // kept as NULL rather than as an empty text.
        meta ? ins.bind(5, *meta) : ins.bind(5);
        nota.empty() ? ins.bind(6) : ins.bind(6, nota);
        ins.exec();
    }
    tx.confirmar();
    return true;
}

bool definir_meta(std::int64_t empresa_id, const std::optional<std::string>& vendedor,
                  const std::optional<std::string>& mes, const Valor& meta, const std::string& nota,
                  const std::optional<std::filesystem::path>& db_path) {
    return _registrar(empresa_id, vendedor, mes, meta, "DEFINIR", nota, db_path);
}

bool retirar_meta(std::int64_t empresa_id, const std::optional<std::string>& vendedor,
                  const std::optional<std::string>& mes, const std::string& nota,
                  const std::optional<std::filesystem::path>& db_path) {
    return _registrar(empresa_id, vendedor, mes, Valor{}, "RETIRAR", nota, db_path);
}

std::vector<EventoMeta> historial_metas(std::int64_t empresa_id, const std::string& vendedor, const std::string& mes,
                                        const std::optional<std::filesystem::path>& db_path) {
    SQLite::Database con = eg::conectar(db_path, true);
    _mes(mes);
    std::vector<EventoMeta> r;
    // Both queries return date, action and amount in that order. Only the second has a fourth
    // column, so con_nota must be false for the first or the read would go past its columns.
    const auto leer = [&](const std::string& sql, bool con_nota) {
        SQLite::Statement st(con, sql);
        st.bind(1, static_cast<int64_t>(empresa_id));
        st.bind(2, vendedor);
        st.bind(3, mes);
        while (st.executeStep()) {
            EventoMeta e{st.getColumn(0).getString(), st.getColumn(1).getString(), std::nullopt, std::nullopt};
            if (!st.getColumn(2).isNull()) e.meta = st.getColumn(2).getDouble();
            if (con_nota && !st.getColumn(3).isNull()) e.nota = st.getColumn(3).getString();
            r.push_back(std::move(e));
        }
    };
    // The sales goals of the objectives tab are the same goals: merged in, newest first.
    if (lr::tabla_existe(con, "equipo_objetivos_eventos"))
        leer(
            "SELECT fecha, accion, valor FROM equipo_objetivos_eventos WHERE empresa_id=? AND vendedor=? "
            "AND mes=? AND alcance='VENDEDOR' AND metrica='VENTAS' ORDER BY id DESC",
            false);
    leer(
        "SELECT fecha_registro, accion, meta, nota FROM equipo_metas_eventos WHERE empresa_id=? AND vendedor=? "
        "AND mes=? ORDER BY evento_id DESC",
        true);
    // The dates are compared as text, newest first. Being stable, the sort leaves events with the
    // same timestamp in reading order: the objectives table first, and within a table the higher
    // id first.
    std::stable_sort(r.begin(), r.end(),
                     [](const EventoMeta& a, const EventoMeta& b) { return a.fecha_registro > b.fecha_registro; });
    return r;
}

// ---- Direction analysis --------------------------------------------------------

std::vector<SenalCasos> senales_de_casos(const std::vector<const Registro*>& casos, const std::string& hoy) {
    // Fixes the order of the result: the families in this sequence, then the three follow-up
    // signals. A case whose family is not listed here joins no family group but can still raise a
    // follow-up signal.
    static constexpr const char* FAMILIAS[] = {"VIZAZIZO", "RECUPERAR", "CRECER", "ANTICIPAR", "PRIORIZAR"};
    std::vector<SenalCasos> r;
    for (const char* familia : FAMILIAS) r.push_back({familia, {}});
    SenalCasos sin_responsable{"SIN RESPONSABLE", {}}, sin_fecha{"SIN PRÓXIMA FECHA", {}},
        vencida{"GESTIÓN VENCIDA", {}};
    for (std::size_t i = 0; i < casos.size(); ++i) {
        // The result stores positions in casos, not the rows, so they hold only while the caller
        // keeps that list in the same order.
        const Registro& c = *casos[i];
        const auto campo = [&c](const char* nombre) { return pf::recortar(lr::texto_o_vacio(c[nombre])); };
        const std::string familia = pf::mayusculas(campo("familia"));
        for (auto& s : r)
            if (s.clave == familia) s.casos.push_back(i);
        if (campo("responsable").empty()) {
            sin_responsable.casos.push_back(i);
            // A case without owner is reported as such and not also as undated or overdue, so it
            // falls in at most one of the three follow-up groups.
            continue;
        }
        // Only the date part is compared: with today at 2024-05-10, "2024-05-10 09:00" is not
        // overdue and "2024-05-09" is. ISO dates sort correctly as text.
        const std::string proxima = campo("proxima_gestion").substr(0, 10);
        if (proxima.empty()) sin_fecha.casos.push_back(i);
        else if (proxima < hoy) vencida.casos.push_back(i);
    }
    // The three groups are appended before empty ones are removed, so callers receive only signals
    // with at least one case.
    for (auto* s : {&sin_responsable, &sin_fecha, &vencida}) r.push_back(std::move(*s));
    std::erase_if(r, [](const SenalCasos& s) { return s.casos.empty(); });
    return r;
}

// For standalone calls: opens its own reading and passes it to the overload below, which does the
// work.
AnalisisDireccion analisis_direccion(std::int64_t empresa_id, const ModeloEquipo& datos,
                                     const std::optional<std::string>& mes_objetivo,
                                     const std::optional<std::filesystem::path>& db_path,
                                     std::optional<Fecha> hoy_dado) {
    eg::LecturaEquipo lectura(db_path);
    return analisis_direccion(lectura, empresa_id, datos, mes_objetivo, hoy_dado);
}

AnalisisDireccion analisis_direccion(eg::LecturaEquipo& lectura, std::int64_t empresa_id, const ModeloEquipo& datos,
                                     const std::optional<std::string>& mes_objetivo, std::optional<Fecha> hoy_dado) {
    AnalisisDireccion r;
    // The data's cut, whatever day the period ends on.
    const std::string corte = datos.ultima_venta ? *datos.ultima_venta : datos.fin.value_or("");
    // Without any sale date there is no month to judge, so the result carries only the notice and
    // its defaults.
    if (corte.empty()) {
        r.aviso = AVISO_SIN_VENTAS_DIRECCION;
        return r;
    }
    // AUTO or no value means the month of the cut: "2024-05-17" gives "2024-05". A month named by
    // the caller is validated and raises if malformed.
    const std::string mes = (!mes_objetivo || *mes_objetivo == "AUTO") ? corte.substr(0, 7) : _mes(mes_objetivo);
    const std::string primero = _primero_y_ultimo(mes).first;
    // One date serves the whole analysis: compliance, overdue cases and the age of the data.
    const Fecha hoy = hoy_dado ? *hoy_dado : lr::hoy();
    const std::string hoy_iso = pf::texto_iso(hoy);

    // Each seller's compliance is the monthly objectives' record, on this
    // reading's snapshot: the same sale, goal, progress and gap OBJETIVOS reads.
    std::set<std::string> vendedores;
    obj::CumplimientoMes cumple;
    {
        SQLite::Database& con = lectura.con();
        vendedores = vendedores_historicos(con, empresa_id);
        cumple = obj::cumplimiento_mes(con, empresa_id, mes, hoy);
    }
    std::int64_t metas_registradas = 0;
    // A seller with a goal for the month but no line in the sales history is added here, otherwise
    // the goal would have no row.
    for (const auto& [quien, c] : cumple.vendedores)
        if (c.meta) {
            vendedores.insert(quien);
            ++metas_registradas;
        }

    // The time part is dropped before the comparison below. With a cut of 2024-05-17, June starts
    // after it and counts as a month without data, while May does not.
    const std::string dia_corte = corte.substr(0, 10);
    r.mes_objetivo = mes;
    r.fecha_corte_ventas = corte;
    // The month's state is the data calendar's, carried by the team's record.
    r.mes_sin_datos = primero > dia_corte;
    r.equipo = cumple.equipo;

    for (const auto& quien : vendedores) {  // std::set: byte (code point) order
        const obj::Cumplimiento c = cumple.de(quien);
        FilaMeta f;
        f.vendedor = quien;
        f.meta = c.meta;
        // In a month without data the sale stays empty instead of showing a zero that would read
        // as no sales; progress and gap stay empty too.
        if (!r.mes_sin_datos) f.venta = c.venta;
        if (c.avance_pct && *c.meta > 0.0 && !r.mes_sin_datos) {
            f.avance = pf::redondear(*c.avance_pct, 1);
            f.brecha = c.brecha_meta();
        }
        // A goal is judged, met or short, only in a complete month: a month
        // that is over is never "en curso", and loaded only in part it has no
        // verdict, even once its sale passed the goal.
        if (!f.meta) f.estado = "SIN META";
        else if (r.mes_sin_datos) f.estado = "SIN DATOS DEL MES";
        else {
            // These labels are also the keys contar searches for further down, so a changed text
            // has to be changed there as well. The goal's outcome is consulted only in the closed
            // phase.
            switch (c.mes.fase) {
                case calendario_datos::FaseMes::sin_empezar:
                case calendario_datos::FaseMes::en_curso: f.estado = "EN CURSO / DATOS PARCIALES"; break;
                case calendario_datos::FaseMes::terminado_en_parte: f.estado = "MES TERMINADO / DATOS PARCIALES"; break;
                case calendario_datos::FaseMes::cerrado: f.estado = c.alcanzada ? "CUMPLIDA" : "POR DEBAJO"; break;
            }
        }
        r.metas.push_back(std::move(f));
    }

    // The unowned are the open cases without owner (`posiciones_casos_abiertos`,
    // one per case), the count the window's DIRECCIÓN and AGENDA show: an
    // opportunity row whose case is closed is none, whatever its stored state.
    std::vector<const Registro*> sin_asignar, vencidas, sin_proxima;
    // The lists hold pointers into the model's rows, which stay valid because datos is not
    // modified here. A case's row may sit in any of three lists, and p.lista says which one p.fila
    // indexes.
    for (const auto& p : eg::posiciones_casos_abiertos(datos)) {
        using L = eg::PosicionCaso::Lista;
        const Registro& op = p.lista == L::oportunidades ? datos.oportunidades[p.fila]
                             : p.lista == L::supervision ? datos.supervision[p.fila]
                                                         : datos.abiertos_sin_fila[p.fila];
        if (lr::texto_o_vacio(op["responsable"]).empty()) sin_asignar.push_back(&op);
    }
    // Highest score first, then the larger reference amount; full ties keep their order. The order
    // decides what is shown, since the priorities take only the first 25.
    std::stable_sort(sin_asignar.begin(), sin_asignar.end(), [](const Registro* a, const Registro* b) {
        const double sa = numero((*a)["score"]), sb = numero((*b)["score"]);
        if (sa != sb) return sa > sb;
        return numero((*a)["importe_referencia"]) > numero((*b)["importe_referencia"]);
    });
    // The owned ones are the open cases an owner holds, one per case, as
    // MI EQUIPO's "Gestiones abiertas" and OPORTUNIDADES count them.
    for (const Registro* s : eg::casos_con_responsable(datos)) {
        // An owned case lands in one list at most: undated if the field is blank, overdue if its
        // date is before today, neither if it is due today or later.
        const std::string prox = pf::recortar(lr::texto_o_vacio((*s)["proxima_gestion"]));
        if (prox.empty()) sin_proxima.push_back(s);
        else if (prox.substr(0, 10) < hoy_iso) vencidas.push_back(s);
    }

    // The age of the data: the clock's days since the opportunities' cut
    // (the latest run's), as OPERACIÓN and RESUMEN count the days since the
    // data's cut; on a past export the same count says it is one.
    std::optional<std::int64_t> antiguedad;
    bool exportacion_pasada = false;
    // A cut of 2024-05-01 read on 2024-06-05 gives 35 days, above the 30 that trigger the alert.
    // Without a usable cut antiguedad stays empty, no age alert is raised and the calendar is not
    // read.
    if (datos.corte_oportunidades)
        if (const auto f = pf::fecha_desde_iso(datos.corte_oportunidades->substr(0, 10));
            f && datos.corte_oportunidades->size() >= 10) {
            antiguedad = hoy - *f;
            const auto calendario = calendario_datos::leer_calendario(lectura.con(), empresa_id);
            // A store that records no load by today has no calendar to tell a past export by.
            exportacion_pasada = calendario.ultima_venta_cargada(hoy) && !calendario.al_dia(hoy);
        }

    const auto contar = [&](const char* estado) {
        return static_cast<std::int64_t>(
            std::count_if(r.metas.begin(), r.metas.end(), [&](const FilaMeta& f) { return f.estado == estado; }));
    };
    const std::int64_t por_debajo = contar("POR DEBAJO");
    const std::int64_t sin_meta = contar("SIN META");
    const auto n = [](const auto& v) { return static_cast<std::int64_t>(v.size()); };
    // The alerts count the full lists, before the cap on the priorities: 40 unassigned cases give
    // an alert of 40 and 25 priority rows.
    if (!sin_asignar.empty())
        r.alertas.push_back({"SIN RESPONSABLE", n(sin_asignar),
                             "Oportunidades activas del último corte sin responsable designado.",
                             "Revisar OPORTUNIDADES y asignar responsables."});
    if (!vencidas.empty())
        r.alertas.push_back({"GESTIÓN VENCIDA", n(vencidas), "Responsabilidades con próxima gestión anterior a hoy.",
                             "Consultar SUPERVISIÓN y seguimiento."});
    if (!sin_proxima.empty())
        r.alertas.push_back({"SIN PRÓXIMA FECHA", n(sin_proxima),
                             "Responsabilidades activas sin fecha de siguiente gestión.",
                             "Revisar el seguimiento; puede ser intencional."});
    // por_debajo counts sellers judged short, which happens only in a closed month; the team's
    // month must agree that a shortfall may be judged.
    if (r.equipo.mes.juzga_faltante() && por_debajo > 0)
        r.alertas.push_back({"META NO ALCANZADA", por_debajo,
                             "Vendedores con meta registrada y ventas inferiores en un mes completo.",
                             "Revisar OBJETIVOS; no atribuir incumplimiento sin contexto."});
    if (sin_meta > 0)
        r.alertas.push_back({"SIN META REGISTRADA", sin_meta,
                             "Vendedores históricos sin objetivo cargado para el mes seleccionado.",
                             "Definir las metas que correspondan en OBJETIVOS."});
    // On a past export the days since its cut (OPERACIÓN's count) say it is
    // a past export: a history worked after its sales, not a stale run.
    if (antiguedad && *antiguedad > 30)
        r.alertas.push_back(
            exportacion_pasada
                ? Alerta{"EXPORTACIÓN PASADA", *antiguedad,
                         "Días desde el corte de las ventas cargadas: el historial se trabaja después de sus "
                         "ventas y se lee en su propio calendario.",
                         "Cargar datos recientes para una lectura al día."}
                : Alerta{"CORTE ANTIGUO", *antiguedad,
                         "Días desde la última ejecución comercial. No significa que las alertas sigan "
                         "vigentes.",
                         "Considerar nueva ejecución oficial tras actualizar los datos."});

    // Unassigned cases come before overdue ones in the result. The fields are copied into it, so
    // the priorities do not depend on the model's rows afterwards.
    for (std::size_t i = 0; i < sin_asignar.size() && i < MAX_PRIORIDADES; ++i) {
        const Registro& o = *sin_asignar[i];
        r.prioridades.push_back({"ASIGNAR", copia(o, "cliente"), Valor{std::string("SIN ASIGNAR")}, copia(o, "familia"),
                                 copia(o, "accion_recomendada"), copia(o, "score"), copia(o, "importe_referencia"),
                                 copia(o, "oportunidad_id")});
    }
    // Overdue cases keep the order in which casos_con_responsable delivered them; no sort by score
    // is applied here.
    for (std::size_t i = 0; i < vencidas.size() && i < MAX_PRIORIDADES; ++i) {
        const Registro& s = *vencidas[i];
        r.prioridades.push_back({"REVISAR VENCIMIENTO", copia(s, "cliente"), copia(s, "responsable"),
                                 copia(s, "familia"),
                                 Valor{"Próxima gestión vencida: " + pf::texto_valor(s["proxima_gestion"])},
                                 copia(s, "score"), copia(s, "importe_referencia"), copia(s, "oportunidad_id")});
    }

    // Newest month first and without repeats. The chosen month is included even if the model has
    // no data for it: 2024-06 with 2024-04 and 2024-05 gives 2024-06, 2024-05, 2024-04.
    std::set<std::string, std::greater<>> meses{mes};
    for (const auto& m : datos.meses)
        if (!m.mes.empty()) meses.insert(m.mes);
    r.meses.assign(meses.begin(), meses.end());

    // Filled by position, so the order must match the field order of the summary type; a swap of
    // two counts would still compile.
    r.resumen = {n(sin_asignar), n(vencidas), n(sin_proxima), metas_registradas, n(r.metas), por_debajo, antiguedad};
    return r;
}

}  // namespace core::servicios::equipo_direccion_v2

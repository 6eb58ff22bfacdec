#include "core/servicios/reglas/calendario_datos.hpp"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <sqlite3.h>

#include <algorithm>
#include <set>
#include <system_error>

#include "core/almacen/database.hpp"
#include "core/almacen/lectura_registros.hpp"
#include "core/almacen/sqlite_context.hpp"
#include "core/forecast/audit_store.hpp"
#include "core/forecast/vigencia.hpp"
#include "core/plataforma/cantidades.hpp"
#include "core/plataforma/formato.hpp"
#include "core/plataforma/texto.hpp"

namespace core::servicios::calendario_datos {

namespace pf = core::plataforma;
namespace lr = core::servicios::lectura_registros;

namespace {

std::optional<Fecha> dia_de(const Valor& v) { return dia_del_reloj(v); }

// "YYYY-MM-DD HH:MM:SS" of a stored time ("T" or a blank between day and
// time, a bare day at midnight, fractions and zones dropped); none when its
// first ten characters are no day.
std::optional<std::string> instante_normal(const Valor& v) {
    if (pf::es_nulo(v)) return std::nullopt;
    std::string t = pf::recortar(pf::texto_valor(v));
    if (t.size() < 10 || !pf::fecha_desde_iso(t.substr(0, 10))) return std::nullopt;
    std::string hora = t.size() > 11 ? t.substr(11, 8) : std::string();
    const bool hora_valida =
        hora.size() == 8 && hora[2] == ':' && hora[5] == ':' &&
        std::all_of(hora.begin(), hora.end(), [](char c) { return c == ':' || (c >= '0' && c <= '9'); });
    return t.substr(0, 10) + " " + (hora_valida ? hora : std::string("00:00:00"));
}

std::optional<std::int64_t> id_de(const Valor& v) { return pf::es_nulo(v) ? std::nullopt : pf::entero_desde_valor(v); }

}  // namespace

bool guarda_orden(SQLite::Database& con, const char* tabla) {
    const auto columnas = lr::columnas(con, tabla);
    return columnas.count(COLUMNA_CARGA_PREVIA) && columnas.count(COLUMNA_DIA);
}

std::string columnas_orden(bool con_orden, std::string_view alias) {
    if (!con_orden) return std::string("NULL AS ") + COLUMNA_CARGA_PREVIA + ", NULL AS " + COLUMNA_DIA + ", ";
    const std::string a(alias);
    return a + "." + COLUMNA_CARGA_PREVIA + ", " + a + "." + COLUMNA_DIA + ", ";
}

std::optional<Fecha> dia_del_reloj(const Valor& v) {
    if (pf::es_nulo(v)) return std::nullopt;
    const std::string t = pf::recortar(pf::texto_valor(v));
    return t.size() < 10 ? std::nullopt : pf::fecha_desde_iso(t.substr(0, 10));
}

Movimiento movimiento(const Valor& instante, const Valor& ejecucion_id, const Valor& carga_id,
                      const Valor& carga_previa_id, const Valor& dia) {
    return {instante, id_de(ejecucion_id), id_de(carga_id), id_de(carga_previa_id), dia_del_reloj(dia)};
}

Movimiento movimiento_de_historial(const core::plataforma::Registro& fila) {
    return movimiento(fila["fecha"], fila["ejecucion_movimiento"], fila["carga_id"], fila["carga_previa_id"],
                      fila["dia_datos"]);
}

std::optional<bool> despues_de_la_carga(const Movimiento& m, std::optional<std::int64_t> carga_id,
                                        const Valor& confirmacion) {
    if (m.carga_previa_id && carga_id) return *m.carga_previa_id >= *carga_id;
    const auto movimiento = instante_normal(m.instante);
    const auto confirmada = instante_normal(confirmacion);
    if (!movimiento || !confirmada) return std::nullopt;
    return *movimiento >= *confirmada;
}

bool datos_al_dia(std::optional<Fecha> ultima_venta, Fecha dia) {
    return ultima_venta && dia - *ultima_venta <= DIAS_VIGENCIA;
}

std::optional<Fecha> CalendarioDatos::vista(const Movimiento& m) const {
    std::optional<Fecha> r;
    for (const auto& c : cargas) {
        if (!c.ultima_venta) continue;
        const bool antes =
            m.carga_id ? c.carga_id <= *m.carga_id : despues_de_la_carga(m, c.carga_id, c.confirmacion).value_or(false);
        if (antes && (!r || *c.ultima_venta > *r)) r = c.ultima_venta;
    }
    if (m.ejecucion_id)
        if (const auto it = cortes.find(*m.ejecucion_id); it != cortes.end() && (!r || it->second > *r)) r = it->second;
    return r;
}

std::optional<Fecha> CalendarioDatos::dia(const Movimiento& m) const {
    if (m.dia_guardado) return m.dia_guardado;
    const auto reloj = dia_de(m.instante);
    if (!reloj) return std::nullopt;
    const auto v = vista(m);
    if (!v || datos_al_dia(v, *reloj)) return reloj;
    return std::min(*reloj, *v + 1);
}

bool CalendarioDatos::al_dia_en(const Movimiento& m) const {
    const auto reloj = dia_de(m.instante);
    return reloj && datos_al_dia(vista(m), *reloj);
}

std::optional<Fecha> CalendarioDatos::vista(const Valor& instante, std::optional<std::int64_t> ejecucion_id,
                                            std::optional<std::int64_t> carga_id) const {
    return vista(Movimiento{instante, ejecucion_id, carga_id});
}

std::optional<Fecha> CalendarioDatos::dia(const Valor& instante, std::optional<std::int64_t> ejecucion_id,
                                          std::optional<std::int64_t> carga_id) const {
    return dia(Movimiento{instante, ejecucion_id, carga_id});
}

bool CalendarioDatos::al_dia_en(const Valor& instante, std::optional<std::int64_t> ejecucion_id,
                                std::optional<std::int64_t> carga_id) const {
    return al_dia_en(Movimiento{instante, ejecucion_id, carga_id});
}

struct Sellador::Estado {
    explicit Estado(SQLite::Database& c)
        : con(c), empresa(c, "SELECT empresa_id FROM ejecuciones_orbel WHERE ejecucion_id = ?") {}
    SQLite::Database& con;
    SQLite::Statement empresa;
    std::map<std::int64_t, std::optional<std::int64_t>> empresa_de;  // run -> company
    struct Leido {
        CalendarioDatos calendario;
        std::int64_t hasta = 0;              // it holds every load of the company up to this one
        std::set<std::int64_t> ejecuciones;  // the runs asked about since it was read
    };
    std::map<std::int64_t, Leido> calendarios;         // company -> calendar
    std::map<std::string, SQLite::Statement> guardar;  // by table
};

Sellador::Sellador(SQLite::Database& con) : e_(std::make_unique<Estado>(con)) {}
Sellador::~Sellador() = default;

std::optional<Fecha> Sellador::dia(const Movimiento& m) {
    if (!m.ejecucion_id) return CalendarioDatos{}.dia(m);
    auto [e, nueva] = e_->empresa_de.try_emplace(*m.ejecucion_id);
    if (nueva) {
        e_->empresa.reset();
        e_->empresa.bind(1, static_cast<int64_t>(*m.ejecucion_id));
        if (e_->empresa.executeStep() && !e_->empresa.getColumn(0).isNull())
            e->second = e_->empresa.getColumn(0).getInt64();
        e_->empresa.reset();
    }
    if (!e->second) return CalendarioDatos{}.dia(m);
    const std::int64_t hasta = std::max(m.carga_id.value_or(0), m.carga_previa_id.value_or(0));
    auto [l, sin_leer] = e_->calendarios.try_emplace(*e->second);
    Estado::Leido& leido = l->second;
    if (sin_leer || hasta > leido.hasta || !leido.ejecuciones.count(*m.ejecucion_id)) {
        // Read within the action's transaction: every load up to the one it
        // names, and the run it is stored on, are there. A run stored since
        // (a recalculation without a load) is read again once.
        if (sin_leer || hasta > leido.hasta || !leido.calendario.cortes.count(*m.ejecucion_id)) {
            leido.calendario = leer_calendario(e_->con, *e->second);
            leido.ejecuciones.clear();
        }
        leido.hasta = std::max(leido.hasta, hasta);
        leido.ejecuciones.insert(*m.ejecucion_id);
    }
    return leido.calendario.dia(m);
}

namespace {

// The loads committed on or before `hoy`, in commit order, each with the
// latest sale loaded up to it and whether the data was current at it.
struct CargaJuzgada {
    std::optional<Fecha> confirmada;    // its commit day (none: unreadable)
    std::optional<Fecha> ultima_venta;  // of it and the loads before it
    bool al_dia = false;
};

template <class F>
void juzgar_cargas(const std::vector<CargaConfirmada>& cargas, Fecha hoy, F&& f) {
    std::optional<Fecha> vista;
    for (const auto& c : cargas) {
        const auto confirmada = dia_de(c.confirmacion);
        if (confirmada && *confirmada > hoy) continue;
        if (c.ultima_venta && (!vista || *c.ultima_venta > *vista)) vista = c.ultima_venta;
        f(CargaJuzgada{confirmada, vista, confirmada && datos_al_dia(vista, *confirmada)});
    }
}

}  // namespace

std::optional<Fecha> CalendarioDatos::ultima_venta_cargada(Fecha hoy) const {
    std::optional<Fecha> r;
    juzgar_cargas(cargas, hoy, [&](const CargaJuzgada& c) { r = c.ultima_venta; });
    return r;
}

bool CalendarioDatos::al_dia(Fecha hoy) const {
    bool r = false;
    juzgar_cargas(cargas, hoy, [&](const CargaJuzgada& c) { r = c.al_dia; });
    return r;
}

Fecha CalendarioDatos::hoy_de_los_datos(std::optional<Fecha> corte, Fecha hoy) const {
    return corte && !al_dia(hoy) ? *corte : hoy;
}

Fecha CalendarioDatos::hoy_de_las_gestiones(Fecha hoy) const {
    if (al_dia(hoy)) return hoy;
    // Recorded at the day's last second: after every load committed that day.
    return dia(Valor{pf::texto_iso(hoy) + " 23:59:59"}).value_or(hoy);
}

Fecha CalendarioDatos::mes_de_la_gestion(Fecha dia, Fecha hoy) const {
    const Fecha propio(dia.anio(), dia.mes(), 1);
    if (al_dia(hoy)) return propio;
    const auto ultima = ultima_venta_cargada(hoy);
    if (!ultima || dia != hoy_de_las_gestiones(hoy)) return propio;
    return Fecha(ultima->anio(), ultima->mes(), 1);
}

std::optional<std::int64_t> CalendarioDatos::dias_desde_corte(std::optional<Fecha> corte, Fecha hoy) const {
    if (!corte || !al_dia(hoy)) return std::nullopt;
    return std::max<std::int64_t>(0, hoy - *corte);
}

std::string texto_antiguedad(std::optional<std::int64_t> dias) {
    if (!dias) return {};
    return *dias == 0 ? " (de hoy)" : " (hace " + pf::cantidad(*dias, "día", "días") + ")";
}

std::string texto_ventas_hasta(std::optional<Fecha> ventas_hasta) {
    return ventas_hasta ? "ventas cargadas hasta el " + pf::texto_dmy(*ventas_hasta)
                        : std::string("sin ventas cargadas");
}

std::string texto_mes_cerrado(const EstadoMes& e) {
    return e.confirmado_en_parte() ? "Mes cerrado (confirmado en PRONÓSTICO)" : "Mes cerrado";
}

std::string texto_retirada(const EstadoMes& e) {
    return e.retirada ? core::forecast::aviso_confirmacion_retirada(*e.retirada) : std::string();
}

namespace {

// The gap between one sale day and the next that 19 in 20 of `huecos` do not
// exceed (the nearest-rank 95th percentile: ceil(0.95 n), counted from 1);
// none where they are too few to hold it: of fewer than HUECOS_MINIMOS gaps
// that rank is their largest, a guess that must close no month.
std::optional<int> hueco_habitual(std::vector<int> huecos) {
    if (huecos.size() < HUECOS_MINIMOS) return std::nullopt;
    std::sort(huecos.begin(), huecos.end());
    const std::size_t rango = (huecos.size() * 95 + 99) / 100;
    return huecos[rango - 1];
}

}  // namespace

int CalendarioDatos::hueco_usual(Fecha hasta, std::optional<int> dia_semana) const {
    const auto desde = std::lower_bound(dias_venta.begin(), dias_venta.end(), hasta - (DIAS_RITMO - 1));
    const auto tope = std::upper_bound(dias_venta.begin(), dias_venta.end(), hasta);
    std::vector<int> huecos, del_dia;
    for (auto it = desde; it != tope && std::next(it) != tope; ++it) {
        huecos.push_back(*std::next(it) - *it);
        if (dia_semana && pf::dia_semana_iso(*it) == *dia_semana) del_dia.push_back(huecos.back());
    }
    // The gaps after a sale on that weekday, where they are enough to hold
    // the percentile; else those after any sale; 1 (no gap allowed: the
    // sales must reach the month's last day) where those are too few too.
    if (dia_semana)
        if (const auto h = hueco_habitual(std::move(del_dia))) return *h;
    return hueco_habitual(std::move(huecos)).value_or(1);
}

bool CalendarioDatos::llega_al_fin(std::optional<Fecha> ultima, Fecha fin) const {
    if (!ultima) return false;
    if (*ultima >= fin) return true;
    // Stopped inside the month: the days from its last sale to the day after
    // the month's end are no more than the company's usual gap after a sale
    // on that weekday, so that no day it usually sells on is missing.
    return *ultima >= Fecha(fin.anio(), fin.mes(), 1) &&
           (fin + 1) - *ultima <= hueco_usual(*ultima, pf::dia_semana_iso(*ultima));
}

EstadoMes CalendarioDatos::estado_mes(Fecha fin, Fecha hoy, std::optional<Fecha> corte) const {
    EstadoMes e;
    const Fecha ini(fin.anio(), fin.mes(), 1);
    // Each load closes what it held when it was committed: on current data
    // the months over by then, on a past export those its cut reached.
    bool al_dia_ultima = false;
    juzgar_cargas(cargas, hoy, [&](const CargaJuzgada& c) {
        if (c.al_dia ? *c.confirmada > fin && llega_al_fin(c.ultima_venta, fin)
                     : c.ultima_venta && *c.ultima_venta >= fin)
            e.completo = true;
        al_dia_ultima = c.al_dia;
    });
    // A past export, or a store that records no load, reads its own cut.
    if (!al_dia_ultima && corte && *corte >= fin) e.completo = true;
    const bool confirmado = mes_confirmado && pf::clave_mes(fin) <= *mes_confirmado;
    const bool terminado = e.completo || confirmado || (al_dia_ultima && hoy > fin);
    // Sales that reach the month's last day are all its sales.
    if (corte && *corte >= fin && terminado) e.completo = true;
    // Today of the calendar: the clock's on current data (and on a store with
    // no data yet), the data's cut on a past export.
    const Fecha dia_actual = al_dia_ultima || !corte ? hoy : *corte;
    if (e.completo || confirmado) e.fase = FaseMes::cerrado;
    else if (terminado) e.fase = FaseMes::terminado_en_parte;
    else if (dia_actual >= ini && dia_actual <= fin) e.fase = FaseMes::en_curso;
    else e.fase = FaseMes::sin_empezar;
    if (e.ventas_en_parte() && corte && *corte >= ini) e.ventas_hasta = std::min(*corte, fin);
    // Not closed where a confirmation that later sales withdrew had closed
    // it (over and loaded in part, or on a past export the running month of
    // its cut): it says so, and where to confirm it again.
    if (!e.cerrado() && confirmacion_retirada && pf::clave_mes(fin) <= confirmacion_retirada->mes)
        e.retirada = confirmacion_retirada;
    return e;
}

void Sellador::guardar_dia(const char* tabla, const char* columna_id, std::int64_t id, const Movimiento& m) {
    const auto d = dia(m);
    auto it = e_->guardar.find(tabla);
    if (it == e_->guardar.end())
        it = e_->guardar
                 .try_emplace(
                     tabla, e_->con,
                     std::string("UPDATE ") + tabla + " SET " + COLUMNA_DIA + " = ? WHERE " + columna_id + " = ?")
                 .first;
    SQLite::Statement& st = it->second;
    st.reset();
    d ? st.bind(1, pf::texto_iso(*d)) : st.bind(1);
    st.bind(2, static_cast<int64_t>(id));
    st.exec();
}

std::filesystem::path ruta_auditoria(const std::filesystem::path& db) {
    return db.parent_path() / std::string(core::forecast::audit_store::ARCHIVO);
}

std::filesystem::path ruta_auditoria(SQLite::Database& con) {
    // The file SQLite opened, whatever URI named it.
    const char* archivo = sqlite3_db_filename(con.getHandle(), "main");
    return ruta_auditoria(std::filesystem::path(archivo ? archivo : ""));
}

namespace {

// The company's sale days of the DIAS_RITMO days up to its latest sale, one
// index seek per day on (empresa_id, fecha): never a pass over its history.
void leer_dias_venta(SQLite::Database& con, std::int64_t empresa_id, std::vector<Fecha>& dias) {
    SQLite::Statement ultima(con,
                             "SELECT MAX(fecha) FROM ventas WHERE empresa_id=? AND tratamiento_movimiento='VENTA'");
    ultima.bind(1, static_cast<int64_t>(empresa_id));
    if (!ultima.executeStep()) return;
    const auto hasta = dia_de(lr::valor_columna(ultima.getColumn(0)));
    if (!hasta) return;
    SQLite::Statement siguiente(con,
                                "SELECT MIN(fecha) FROM ventas WHERE empresa_id=? AND "
                                "tratamiento_movimiento='VENTA' AND fecha >= ?");
    for (Fecha desde = *hasta - (DIAS_RITMO - 1); desde <= *hasta;) {
        siguiente.reset();
        siguiente.bind(1, static_cast<int64_t>(empresa_id));
        siguiente.bind(2, pf::texto_iso(desde));
        if (!siguiente.executeStep()) break;
        const auto dia = dia_de(lr::valor_columna(siguiente.getColumn(0)));
        if (!dia || *dia < desde) break;
        dias.push_back(*dia);
        desde = *dia + 1;
    }
}

}  // namespace

CalendarioDatos leer_calendario(SQLite::Database& con, std::int64_t empresa_id,
                                const std::optional<std::filesystem::path>& auditoria) {
    CalendarioDatos r;
    const auto tablas = lr::tablas(con);
    if (tablas.count("cargas")) {
        const auto columnas = lr::columnas(con, "cargas");
        if (columnas.count("fecha_carga") && columnas.count("fecha_maxima")) {
            SQLite::Statement st(con,
                                 "SELECT carga_id, fecha_carga, fecha_maxima FROM cargas WHERE empresa_id=? "
                                 "ORDER BY carga_id");
            st.bind(1, static_cast<int64_t>(empresa_id));
            while (st.executeStep())
                r.cargas.push_back({lr::valor_columna(st.getColumn(1)), dia_de(lr::valor_columna(st.getColumn(2))),
                                    st.getColumn(0).getInt64()});
        }
    }
    if (tablas.count("ejecuciones_orbel")) {
        SQLite::Statement st(con, "SELECT ejecucion_id, fecha_corte_datos FROM ejecuciones_orbel WHERE empresa_id=?");
        st.bind(1, static_cast<int64_t>(empresa_id));
        while (st.executeStep())
            if (const auto corte = dia_de(lr::valor_columna(st.getColumn(1))))
                r.cortes.emplace(st.getColumn(0).getInt64(), *corte);
    }
    if (tablas.count("ventas")) leer_dias_venta(con, empresa_id, r.dias_venta);
    if (auditoria && std::filesystem::is_regular_file(*auditoria)) {
        SQLite::Database a = core::sqlite_context::abrir_lector(*auditoria);
        // The confirmations of the store on `con` that stand, by the
        // forecast's own rule: another store's stay unapplied, and one its
        // month's sales changed since is withdrawn.
        const auto v = core::forecast::vigencia::leer(a, con, empresa_id);
        if (v.vigente) r.mes_confirmado = v.vigente->month;
        r.confirmacion_retirada = v.retirada;
    }
    return r;
}

CalendarioDatos leer_calendario(std::int64_t empresa_id, const std::optional<std::filesystem::path>& db_path,
                                Confirmaciones confirmaciones) {
    const std::filesystem::path db = db_path ? *db_path : core::database::DB_PATH();
    SQLite::Database con = core::sqlite_context::abrir_lector_existente(db, "No existe base de datos: ");
    return leer_calendario(
        con, empresa_id, confirmaciones == Confirmaciones::se_leen ? std::optional(ruta_auditoria(db)) : std::nullopt);
}

GestionesDeHoy gestiones_de_hoy(std::int64_t empresa_id, const std::optional<std::filesystem::path>& db_path) {
    const Fecha hoy = pf::hoy_local();
    const std::filesystem::path db = db_path ? *db_path : core::database::DB_PATH();
    std::error_code ec;
    if (!std::filesystem::is_regular_file(db, ec)) return {hoy, Fecha(hoy.anio(), hoy.mes(), 1)};
    const CalendarioDatos calendario = leer_calendario(empresa_id, db, Confirmaciones::no_se_leen);
    const Fecha dia = calendario.hoy_de_las_gestiones(hoy);
    return {dia, calendario.mes_de_la_gestion(dia, hoy)};
}

}  // namespace core::servicios::calendario_datos

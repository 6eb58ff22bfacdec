#include "core/servicios/reglas/calendario_datos.hpp"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <sqlite3.h>

#include <algorithm>

#include "core/almacen/database.hpp"
#include "core/almacen/lectura_registros.hpp"
#include "core/almacen/sqlite_context.hpp"
#include "core/forecast/audit_store.hpp"
#include "core/plataforma/cantidades.hpp"
#include "core/plataforma/formato.hpp"
#include "core/plataforma/texto.hpp"
#include "core/servicios/reglas/gestion_previa.hpp"

namespace core::servicios::calendario_datos {

namespace pf = core::plataforma;
namespace lr = core::servicios::lectura_registros;

namespace {

// The day of a stored time ("YYYY-MM-DD" first); none when it reads no date.
std::optional<Fecha> dia_de(const Valor& v) {
    if (pf::es_nulo(v)) return std::nullopt;
    const std::string t = pf::recortar(pf::texto_valor(v));
    return t.size() < 10 ? std::nullopt : pf::fecha_desde_iso(t.substr(0, 10));
}

}  // namespace

bool datos_al_dia(std::optional<Fecha> ultima_venta, Fecha dia) {
    return ultima_venta && dia - *ultima_venta <= DIAS_VIGENCIA;
}

std::optional<Fecha> CalendarioDatos::vista(const Valor& instante, std::optional<std::int64_t> ejecucion_id,
                                            std::optional<std::int64_t> carga_id) const {
    std::optional<Fecha> r;
    for (const auto& c : cargas) {
        if (!c.ultima_venta) continue;
        const bool antes =
            carga_id ? c.carga_id <= *carga_id : !gestion_previa::es_previa(instante, {c.confirmacion, std::nullopt});
        if (antes && (!r || *c.ultima_venta > *r)) r = c.ultima_venta;
    }
    if (ejecucion_id)
        if (const auto it = cortes.find(*ejecucion_id); it != cortes.end() && (!r || it->second > *r)) r = it->second;
    return r;
}

std::optional<Fecha> CalendarioDatos::dia(const Valor& instante, std::optional<std::int64_t> ejecucion_id,
                                          std::optional<std::int64_t> carga_id) const {
    const auto reloj = dia_de(instante);
    if (!reloj) return std::nullopt;
    const auto v = vista(instante, ejecucion_id, carga_id);
    if (!v || datos_al_dia(v, *reloj)) return reloj;
    return std::min(*reloj, *v + 1);
}

bool CalendarioDatos::al_dia_en(const Valor& instante, std::optional<std::int64_t> ejecucion_id,
                                std::optional<std::int64_t> carga_id) const {
    const auto reloj = dia_de(instante);
    return reloj && datos_al_dia(vista(instante, ejecucion_id, carga_id), *reloj);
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

EstadoMes CalendarioDatos::estado_mes(Fecha fin, Fecha hoy, std::optional<Fecha> corte) const {
    EstadoMes e;
    const Fecha ini(fin.anio(), fin.mes(), 1);
    // Each load closes what it held when it was committed: on current data
    // the months over by then, on a past export those its cut reached.
    bool al_dia_ultima = false;
    juzgar_cargas(cargas, hoy, [&](const CargaJuzgada& c) {
        if (c.al_dia ? *c.confirmada > fin : c.ultima_venta && *c.ultima_venta >= fin) e.completo = true;
        al_dia_ultima = c.al_dia;
    });
    // A past export, or a store that records no load, reads its own cut.
    if (!al_dia_ultima && corte && *corte >= fin) e.completo = true;
    e.cerrado = e.completo || (mes_confirmado && pf::clave_mes(fin) <= *mes_confirmado);
    e.terminado = e.cerrado || (al_dia_ultima && hoy > fin);
    // Today of the calendar: the clock's on current data (and on a store with
    // no data yet), the data's cut on a past export.
    const Fecha dia_actual = al_dia_ultima || !corte ? hoy : *corte;
    e.en_curso = !e.terminado && dia_actual >= ini && dia_actual <= fin;
    // Sales that reach the month's last day are all its sales.
    if (corte && *corte >= fin && e.terminado) e.completo = true;
    if (e.parcial() && corte && *corte >= ini) e.ventas_hasta = std::min(*corte, fin);
    return e;
}

std::filesystem::path ruta_auditoria(const std::filesystem::path& db) {
    return db.parent_path() / std::string(core::forecast::audit_store::ARCHIVO);
}

std::filesystem::path ruta_auditoria(SQLite::Database& con) {
    // The file SQLite opened, whatever URI named it.
    const char* archivo = sqlite3_db_filename(con.getHandle(), "main");
    return ruta_auditoria(std::filesystem::path(archivo ? archivo : ""));
}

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
    if (auditoria && std::filesystem::is_regular_file(*auditoria)) {
        SQLite::Database a = core::sqlite_context::abrir_lector(*auditoria);
        if (lr::tabla_existe(a, "period_closures")) {
            SQLite::Statement st(a, "SELECT MAX(month) FROM period_closures WHERE empresa_id=?");
            st.bind(1, static_cast<int64_t>(empresa_id));
            if (st.executeStep() && !st.getColumn(0).isNull()) r.mes_confirmado = st.getColumn(0).getString();
        }
    }
    return r;
}

CalendarioDatos leer_calendario(std::int64_t empresa_id, const std::optional<std::filesystem::path>& db_path) {
    const std::filesystem::path db = db_path ? *db_path : core::database::DB_PATH();
    SQLite::Database con = core::sqlite_context::abrir_lector_existente(db, "No existe base de datos: ");
    return leer_calendario(con, empresa_id, ruta_auditoria(db));
}

}  // namespace core::servicios::calendario_datos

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

std::optional<Fecha> CalendarioDatos::ultima_venta_cargada(Fecha hoy) const {
    std::optional<Fecha> r;
    for (const auto& c : cargas) {
        const auto confirmada = dia_de(c.confirmacion);
        if (!c.ultima_venta || (confirmada && *confirmada > hoy)) continue;
        if (!r || *c.ultima_venta > *r) r = c.ultima_venta;
    }
    return r;
}

bool CalendarioDatos::al_dia(Fecha hoy) const { return datos_al_dia(ultima_venta_cargada(hoy), hoy); }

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

bool CalendarioDatos::mes_cerrado(Fecha fin, Fecha hoy, std::optional<Fecha> corte) const {
    if (mes_confirmado && pf::clave_mes(fin) <= *mes_confirmado) return true;
    if (!al_dia(hoy)) return corte && *corte >= fin;
    if (hoy <= fin) return false;
    return std::any_of(cargas.begin(), cargas.end(), [&](const CargaConfirmada& c) {
        const auto confirmada = dia_de(c.confirmacion);
        return confirmada && *confirmada > fin && *confirmada <= hoy;
    });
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

/*
 * Stores the details of follow-up actions, one row per action, and turns a list of current states
 * into progress counts and percentages. Both ways of saving check the origin and the id first and
 * then run the same insert: one prepares it for a single row, the other reuses the caller's
 * statement. Preparing that insert also creates the table and its index if needed. The closing
 * entry does no work and returns a fixed note.
 */
#include "core/servicios/reglas/seguimiento_automatico.hpp"

#include <SQLiteCpp/Statement.h>

#include "core/plataforma/errores.hpp"
#include "core/plataforma/formato.hpp"
#include "core/plataforma/texto.hpp"
#include "core/almacen/lectura_registros.hpp"

namespace core::servicios::seguimiento_automatico {

namespace pf = core::plataforma;
namespace lr = core::servicios::lectura_registros;

void asegurar_tabla(SQLite::Database& con) {
    // The action's id is the primary key, so a second details row for the same action makes the
    // insert fail.
    con.exec(
        "CREATE TABLE IF NOT EXISTS seguimiento_detalles ("
        "seguimiento_id INTEGER PRIMARY KEY, "
        "tipo_contacto TEXT, "
        "siguiente_paso TEXT, "
        "origen TEXT NOT NULL DEFAULT 'MANUAL', "
        "venta_id INTEGER, "
        "carga_id INTEGER, "
        "fecha_venta TEXT, "
        "documento TEXT, "
        "importe_venta REAL, "
        "FOREIGN KEY (seguimiento_id) REFERENCES seguimiento(seguimiento_id), "
        "FOREIGN KEY (venta_id) REFERENCES ventas(venta_id))");
    con.exec("CREATE INDEX IF NOT EXISTS idx_seg_detalles_carga ON seguimiento_detalles (carga_id, origen)");
}

namespace {

// The origin and the id of a details row, refused before anything is written.
std::pair<const std::string*, std::int64_t> validar_detalle(const Valor& seguimiento_id, const Detalle& d) {
    // The returned pointer refers to the string inside d, so d must outlive its use; both callers
    // hold d until the row is written.
    const auto* origen = std::get_if<std::string>(&d.origen);
    if (!origen || (*origen != ORIGEN_MANUAL && *origen != ORIGEN_VENTA_IMPORTADA))
        throw pf::ErrorValor("Origen de gestión no válido");
    const auto* id = std::get_if<std::int64_t>(&seguimiento_id);
    if (!id || *id < 1) throw pf::ErrorValor("Identificador de gestión inválido");
    return {origen, *id};
}

void escribir_detalle(SQLite::Statement& st, const std::string& origen, std::int64_t id, const Detalle& d) {
    // A reused statement may still hold the previous row's values, so it is reset and emptied
    // first.
    st.reset();
    st.clearBindings();
    st.bind(1, static_cast<int64_t>(id));
    const auto recortado = [&](int i, const Valor& v) {
        const std::string t = pf::recortar(lr::texto_o_vacio(v));
        // Blank text is stored as null: " llamada " becomes "llamada" and "   " becomes NULL.
        t.empty() ? st.bind(i) : st.bind(i, t);
    };
    recortado(2, d.tipo_contacto);
    recortado(3, d.siguiente_paso);
    st.bind(4, origen);
    lr::enlazar(st, 5, d.venta_id);
    lr::enlazar(st, 6, d.carga_id);
    lr::enlazar(st, 7, d.fecha_venta);
    lr::enlazar(st, 8, d.documento);
    lr::enlazar(st, 9, d.importe_venta);
    st.exec();
}

}  // namespace

SQLite::Statement sentencia_detalle(SQLite::Database& con) {
    // SQLite resolves table names while preparing, so the table has to exist before the insert is
    // built.
    asegurar_tabla(con);
    return SQLite::Statement(
        con,
        "INSERT INTO seguimiento_detalles (seguimiento_id, tipo_contacto, siguiente_paso, origen, "
        "venta_id, carga_id, fecha_venta, documento, importe_venta) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");
}

void guardar_detalle(SQLite::Database& con, const Valor& seguimiento_id, const Detalle& d) {
    const auto [origen, id] = validar_detalle(seguimiento_id, d);
    SQLite::Statement st = sentencia_detalle(con);
    escribir_detalle(st, *origen, id, d);
}

void guardar_detalle(SQLite::Statement& insertar, const Valor& seguimiento_id, const Detalle& d) {
    const auto [origen, id] = validar_detalle(seguimiento_id, d);
    escribir_detalle(insertar, *origen, id, d);
}

ResumenProgreso resumen_progreso(const std::vector<Registro>& actuales) {
    ResumenProgreso r;
    for (const auto& a : actuales) {
        std::string estado = lr::texto_o_vacio(a["estado"]);
        // An empty state counts as PENDIENTE, and so does any state other than HECHO or PERDIDO in
        // the branches below.
        estado = pf::mayusculas(estado.empty() ? "PENDIENTE" : estado);
        const auto* origen = std::get_if<std::string>(&a["origen"]);
        if (estado == "HECHO") (origen && *origen == ORIGEN_VENTA_IMPORTADA ? r.auto_ : r.manual) += 1;
        else if (estado == "PERDIDO") r.perdidas += 1;
        else r.pendientes += 1;
    }
    r.total = r.auto_ + r.manual + r.pendientes + r.perdidas;
    if (r.total > 0) {
        const double total = static_cast<double>(r.total);
        // Lost records count in the total but in neither percentage. One automatic, one pending
        // and one lost give 33.3 and 33.3.
        r.avance_pct = pf::redondear(static_cast<double>(r.auto_ + r.manual) * 100.0 / total, 1);
        r.pendiente_pct = pf::redondear(static_cast<double>(r.pendientes) * 100.0 / total, 1);
    }
    return r;
}

ResultadoCierre cerrar_por_ventas_importadas(SQLite::Database&, const Valor&, const Valor&) {
    return ResultadoCierre{0, 0, 0, 0, "Cierre genérico desactivado; usar orquestador_evolucion_v1."};
}

}  // namespace core::servicios::seguimiento_automatico

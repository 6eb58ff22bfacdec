/*
 * Records the analysis of an imported load in two tables: one header row per load in
 * analisis_cargas and its results in evolucion_oportunidades, linked by carga_id. A run starts
 * with iniciar, which clears the load's earlier results, then adds rows with registrar and ends
 * with completar, or with fallar or sin_datos when there is no result. iniciar must come first,
 * because the later steps only update the header and change nothing if it does not exist. The
 * functions share no state in memory, and no BEGIN or COMMIT is issued here, so grouping the steps
 * into a transaction is up to the caller.
 */
#include "core/servicios/evolucion/impacto_carga.hpp"

#include <SQLiteCpp/Statement.h>

#include <algorithm>

#include "core/almacen/lineas_carga.hpp"
#include "core/almacen/migrar_evolucion_comercial.hpp"
#include "core/plataforma/errores.hpp"
#include "core/plataforma/fechas.hpp"
#include "core/plataforma/json.hpp"
#include "core/plataforma/texto.hpp"
#include "core/almacen/sqlite_context.hpp"
#include "core/servicios/reglas/vocabulario_casos.hpp"

namespace core::servicios::impacto_carga_v1 {

namespace pf = core::plataforma;
using core::sqlite_context::enlazar;

namespace {

// Counted in code points, not bytes; terminar_sin_analisis applies it.
constexpr std::size_t LARGO_MENSAJE = 2000;

// Called by iniciar, marcar_ejecucion_despues and resumen, and by completar through resumen.
// registrar, fallar and sin_datos do not call it, so they count on the tables being ready already.
void guardia(SQLite::Database& con) { migrar_evolucion_comercial_v1::asegurar_esquema(con); }

std::string lista_json(const std::vector<std::string>& v) {
    // Starting from an explicit array makes an empty list serialise as an empty array; a
    // default-constructed value would be null.
    nlohmann::ordered_json j = nlohmann::ordered_json::array();
    for (const auto& s : v) j.push_back(s);
    return pf::json_por_defecto(j);
}

}  // namespace

// Can be repeated for the same load: the activity counts are taken afresh, the old evolution rows
// are removed and the header goes back to PROCESANDO with its counters at 0.
void iniciar(SQLite::Database& con, std::int64_t carga_id, std::int64_t empresa_id,
             std::optional<std::int64_t> ejecucion_antes_id, std::optional<std::string> corte_antes,
             const std::string& origen_analisis) {
    guardia(con);
    const std::string ahora = pf::ahora_iso_local();
    std::int64_t movimientos = 0, clientes = 0;
    {
        // The same days build the clause and fill its placeholders, so both calls must receive
        // this one value. Their numbering starts at 3 because the load and the company take 1 and
        // 2. The enclosing block finalises the reading statement before the delete runs.
        const auto dias = lineas_carga::dias_de_la_carga(con, empresa_id, carga_id);
        SQLite::Statement s(con,
                            "SELECT COUNT(*),COUNT(DISTINCT cliente_id_orbel) FROM ventas v WHERE v.carga_id=? AND "
                            "v.empresa_id=?" +
                                lineas_carga::clausula_dias(dias, "v"));
        s.bind(1, static_cast<int64_t>(carga_id));
        s.bind(2, static_cast<int64_t>(empresa_id));
        lineas_carga::enlazar_dias(s, 3, dias);
        if (s.executeStep()) {
            movimientos = s.getColumn(0).isNull() ? 0 : s.getColumn(0).getInt64();
            // COUNT(DISTINCT) ignores NULL, so lines without a client count as movements but not
            // as clients.
            clientes = s.getColumn(1).isNull() ? 0 : s.getColumn(1).getInt64();
        }
    }
    {
        // registrar only inserts, so results left from an earlier run would otherwise be counted
        // together with the new ones.
        SQLite::Statement s(con, "DELETE FROM evolucion_oportunidades WHERE carga_id=?");
        s.bind(1, static_cast<int64_t>(carga_id));
        s.exec();
    }
    // The upsert changes an existing header in place. Columns missing from the SET list keep their
    // value, among them ejecucion_despues_id and corte_despues, which marcar_ejecucion_despues and
    // completar write later. Clearing fecha_fin and mensaje_error keeps the end of an earlier run
    // from showing on one still in progress.
    SQLite::Statement s(con,
                        "INSERT INTO analisis_cargas (carga_id, empresa_id, estado_analisis, origen_analisis, "
                        "ejecucion_antes_id, corte_antes, fecha_inicio, version_motor_evolucion, movimientos_nuevos, "
                        "clientes_con_actividad) VALUES (?, ?, 'PROCESANDO', ?, ?, ?, ?, ?, ?, ?) "
                        "ON CONFLICT(carga_id) DO UPDATE SET estado_analisis='PROCESANDO', "
                        "origen_analisis=excluded.origen_analisis, ejecucion_antes_id=excluded.ejecucion_antes_id, "
                        "corte_antes=excluded.corte_antes, fecha_inicio=excluded.fecha_inicio, fecha_fin=NULL, "
                        "version_motor_evolucion=excluded.version_motor_evolucion, "
                        "movimientos_nuevos=excluded.movimientos_nuevos, "
                        "clientes_con_actividad=excluded.clientes_con_actividad, mensaje_error=NULL, "
                        "oportunidades_afectadas=0, cubiertas=0, mejoras_parciales=0, siguen_pendientes=0, "
                        "sin_cambio=0, nuevas_alertas=0");
    s.bind(1, static_cast<int64_t>(carga_id));
    s.bind(2, static_cast<int64_t>(empresa_id));
    s.bind(3, origen_analisis);
    enlazar(s, 4, ejecucion_antes_id);
    enlazar(s, 5, corte_antes);
    s.bind(6, ahora);
    s.bind(7, VERSION);
    s.bind(8, static_cast<int64_t>(movimientos));
    s.bind(9, static_cast<int64_t>(clientes));
    s.exec();
}

// Notes the run made after the load while the analysis is still open; the state is left as it was.
void marcar_ejecucion_despues(SQLite::Database& con, std::int64_t carga_id, std::int64_t ejecucion_despues_id,
                              const std::string& corte_despues) {
    guardia(con);
    SQLite::Statement s(con, "UPDATE analisis_cargas SET ejecucion_despues_id=?, corte_despues=? WHERE carga_id=?");
    s.bind(1, static_cast<int64_t>(ejecucion_despues_id));
    // Keeps only the day: "2024-05-31T08:00:00" is stored as "2024-05-31". A shorter text is
    // stored whole.
    s.bind(2, corte_despues.substr(0, 10));
    s.bind(3, static_cast<int64_t>(carga_id));
    s.exec();
}

// Adds one row per call and does not look for an existing one for the same key. The header's
// counters do not move here; completar works them out from the rows.
void registrar(SQLite::Database& con, const FilaEvolucion& f) {
    // Checked before anything is written, because resumen later groups and classifies by this
    // word.
    if (std::find(ESTADOS.begin(), ESTADOS.end(), f.evolucion_comercial) == ESTADOS.end())
        throw pf::ErrorValor("Evolución comercial no válida");
    // The bind numbers below follow this column list, 25 in all. A column added in the middle
    // shifts every number after it, as well as the count of placeholders.
    SQLite::Statement s(
        con,
        "INSERT INTO evolucion_oportunidades (carga_id, empresa_id, clave_oportunidad, cliente_id_orbel, "
        "oportunidad_antes_id, oportunidad_despues_id, incidencia_antes, incidencia_despues, "
        "factores_antes_json, factores_despues_json, estado_operativo_antes, estado_operativo_despues, "
        "evolucion_comercial, metrica_codigo, valor_antes, valor_despues, referencia_habitual, "
        "umbral_aplicado, venta_evidencia_id, documento_evidencia, fecha_evidencia, importe_evidencia, "
        "motivo, snapshot_json, fecha_registro) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
    s.bind(1, static_cast<int64_t>(f.carga_id));
    s.bind(2, static_cast<int64_t>(f.empresa_id));
    enlazar(s, 3, f.clave_oportunidad);
    s.bind(4, static_cast<int64_t>(f.cliente_id));
    enlazar(s, 5, f.oportunidad_antes_id);
    enlazar(s, 6, f.oportunidad_despues_id);
    enlazar(s, 7, f.incidencia_antes);
    enlazar(s, 8, f.incidencia_despues);
    s.bind(9, lista_json(f.factores_antes));
    s.bind(10, lista_json(f.factores_despues));
    enlazar(s, 11, f.estado_operativo_antes);
    enlazar(s, 12, f.estado_operativo_despues);
    s.bind(13, f.evolucion_comercial);
    enlazar(s, 14, f.metrica_codigo);
    enlazar(s, 15, f.valor_antes);
    enlazar(s, 16, f.valor_despues);
    enlazar(s, 17, f.referencia_habitual);
    enlazar(s, 18, f.umbral_aplicado);
    enlazar(s, 19, f.venta_evidencia_id);
    enlazar(s, 20, f.documento_evidencia);
    enlazar(s, 21, f.fecha_evidencia);
    enlazar(s, 22, f.importe_evidencia);
    enlazar(s, 23, f.motivo);
    // A null snapshot would serialise as the text null, so null and empty ones are both stored as
    // an empty object.
    const bool vacio = f.snapshot.is_null() || f.snapshot.empty();
    s.bind(24, vacio ? std::string("{}") : pf::json_por_defecto(f.snapshot));
    // The local time as the load's evaluated rows write it ("T" between day
    // and time), not the column's UTC default: one form within a load.
    s.bind(25, pf::ahora_iso_local());
    s.exec();
}

// Counts from the stored rows, so it can be called at any moment and shows what has been
// registered so far. The ordering in the query keeps distribucion in the same sequence from one
// call to the next.
ResumenEvolucionCarga resumen(SQLite::Database& con, std::int64_t carga_id) {
    guardia(con);
    ResumenEvolucionCarga r;
    r.carga_id = carga_id;
    SQLite::Statement s(con,
                        "SELECT evolucion_comercial, COUNT(*) FROM evolucion_oportunidades WHERE carga_id=? "
                        "GROUP BY evolucion_comercial ORDER BY evolucion_comercial");
    s.bind(1, static_cast<int64_t>(carga_id));
    while (s.executeStep()) {
        const std::string e = s.getColumn(0).getString();
        const std::int64_t n = s.getColumn(1).getInt64();
        r.distribucion.emplace_back(e, n);
        // Every row enters the total, whatever its word, even SIN_CAMBIO: 4 rows SIGUE_PENDIENTE
        // and 6 SIN_CAMBIO give 10 here. A word that matches no branch below shows only in this
        // total and in distribucion.
        r.oportunidades_afectadas += n;
        // The first two counters add up because several words may belong to the same group. The
        // others can be assigned directly, since GROUP BY returns each word once.
        if (vocabulario_casos::evolucion_recuperada(e)) r.cubiertas += n;
        else if (vocabulario_casos::evolucion_parcial(e)) r.mejoras_parciales += n;
        else if (e == "SIGUE_PENDIENTE") r.siguen_pendientes = n;
        else if (e == "SIN_CAMBIO") r.sin_cambio = n;
        else if (e == "NUEVA_ALERTA") r.nuevas_alertas = n;
    }
    return r;
}

// Call it after the last registrar: the counters are taken from the table at this point, and rows
// added later would not be in the header. It returns the same figures it stores.
ResumenEvolucionCarga completar(SQLite::Database& con, std::int64_t carga_id,
                                std::optional<std::int64_t> ejecucion_despues_id,
                                std::optional<std::string> corte_despues) {
    ResumenEvolucionCarga r = resumen(con, carga_id);
    // The later run and its cut are written again from the arguments, replacing what
    // marcar_ejecucion_despues stored, so the caller has to pass them here too.
    SQLite::Statement s(con,
                        "UPDATE analisis_cargas SET estado_analisis='COMPLETADO', ejecucion_despues_id=?, "
                        "corte_despues=?, fecha_fin=?, oportunidades_afectadas=?, cubiertas=?, mejoras_parciales=?, "
                        "siguen_pendientes=?, sin_cambio=?, nuevas_alertas=?, mensaje_error=NULL WHERE carga_id=?");
    enlazar(s, 1, ejecucion_despues_id);
    enlazar(s, 2, corte_despues);
    s.bind(3, pf::ahora_iso_local());
    s.bind(4, static_cast<int64_t>(r.oportunidades_afectadas));
    s.bind(5, static_cast<int64_t>(r.cubiertas));
    s.bind(6, static_cast<int64_t>(r.mejoras_parciales));
    s.bind(7, static_cast<int64_t>(r.siguen_pendientes));
    s.bind(8, static_cast<int64_t>(r.sin_cambio));
    s.bind(9, static_cast<int64_t>(r.nuevas_alertas));
    s.bind(10, static_cast<int64_t>(carga_id));
    s.exec();
    return r;
}

namespace {

// Common ending for fallar and sin_datos. It sets the state, the end time and the message, and
// leaves the counters and any rows already registered untouched.
void terminar_sin_analisis(SQLite::Database& con, std::int64_t carga_id, const char* estado,
                           const std::string& mensaje) {
    std::u32string codigos = pf::a_codigos(mensaje);
    // Cutting by code points keeps a character of several bytes, such as "ñ", from being split.
    // The size check matters as well, since resize would pad a shorter message with null
    // characters.
    if (codigos.size() > LARGO_MENSAJE) codigos.resize(LARGO_MENSAJE);
    SQLite::Statement s(con,
                        "UPDATE analisis_cargas SET estado_analisis=?, fecha_fin=?, mensaje_error=? WHERE carga_id=?");
    s.bind(1, estado);
    s.bind(2, pf::ahora_iso_local());
    s.bind(3, pf::desde_codigos(codigos));
    s.bind(4, static_cast<int64_t>(carga_id));
    s.exec();
}

}  // namespace

// Needs the header to be present when it runs. If the caller rolled back the transaction in which
// iniciar first inserted it, the update finds no row and the error is not recorded.
void fallar(SQLite::Database& con, std::int64_t carga_id, const std::string& error) {
    terminar_sin_analisis(con, carga_id, "ERROR", error);
}

// The reason goes into mensaje_error even though nothing failed, so a reader must look at
// estado_analisis to tell the two endings apart.
void sin_datos(SQLite::Database& con, std::int64_t carga_id, const std::string& motivo) {
    terminar_sin_analisis(con, carga_id, "SIN_DATOS", motivo);
}

}  // namespace core::servicios::impacto_carga_v1

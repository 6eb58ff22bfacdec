#include "core/servicios/seguimiento/seguimiento_panel.hpp"

#include <SQLiteCpp/Statement.h>

#include <algorithm>
#include <set>
#include <unordered_map>

#include "core/almacen/database.hpp"
#include "core/plataforma/formato.hpp"
#include "core/plataforma/texto.hpp"
#include "core/servicios/reglas/calendario_datos.hpp"
#include "core/servicios/reglas/ciclo_casos.hpp"
#include "core/servicios/reglas/vocabulario_casos.hpp"
#include "core/servicios/reglas/clientes_gestionables.hpp"
#include "core/servicios/reglas/condiciones_comerciales.hpp"
#include "core/servicios/reglas/margen_negativo_ventana.hpp"
#include "core/almacen/lectura_registros.hpp"
#include "core/almacen/sqlite_context.hpp"

namespace core::servicios::seguimiento_panel {

namespace pf = core::plataforma;
namespace lr = core::servicios::lectura_registros;
using clientes_gestionables::es_cliente_gestionable;

namespace {

constexpr int ESPERA_MS = 10000;

std::string clave_de(const Registro& r) {
    const Valor& clave = r["clave_oportunidad"];
    if (!lr::no_dado(clave)) return pf::texto_valor(clave);
    return "OP:" + pf::texto_valor(r["oportunidad_id"]);
}

std::int64_t id_o_cero(const Valor& v) {
    if (lr::no_dado(v)) return 0;
    return lr::entero(v).value_or(0);
}

std::string consulta_historial(bool con_detalles, bool con_orden) {
    std::string sql =
        "SELECT s.seguimiento_id, s.oportunidad_id, s.estado, s.fecha, s.comentario, s.importe_recuperado, "
        "s.usuario, s.fecha_proxima_gestion, s.resultado_gestion, o.clave_oportunidad, o.accion_recomendada, "
        "o.descripcion, o.detector, o.familia, o.producto_id_orbel, o.cliente_id_orbel, c.razon_social AS cliente, "
        "o.ejecucion_id AS ejecucion_movimiento, ";
    // Each movement's order among the loads and its day, as it recorded them.
    sql += calendario_datos::columnas_orden(con_orden, "s");
    sql += con_detalles ? "d.origen, d.tipo_contacto, d.siguiente_paso, d.documento, d.fecha_venta, d.importe_venta, "
                          "d.carga_id "
                        : "'MANUAL' AS origen, NULL AS tipo_contacto, NULL AS siguiente_paso, NULL AS documento, "
                          "NULL AS fecha_venta, NULL AS importe_venta, NULL AS carga_id ";
    sql +=
        "FROM seguimiento s "
        "JOIN oportunidades o ON o.oportunidad_id = s.oportunidad_id "
        "JOIN ejecuciones_orbel e ON e.ejecucion_id = o.ejecucion_id "
        "JOIN clientes c ON c.cliente_id_orbel = o.cliente_id_orbel ";
    if (con_detalles) sql += "LEFT JOIN seguimiento_detalles d ON d.seguimiento_id = s.seguimiento_id ";
    sql += "WHERE e.empresa_id = ? ORDER BY s.seguimiento_id DESC";
    return sql;
}

void poner_inteligencia(VistaSeguimiento& r) {
    Inteligencia intel;
    intel.corte = r.corte;
    for (const auto& tarea : r.actuales) {
        Valor v = tarea["clave_seguimiento"];
        if (lr::no_dado(v)) v = tarea["clave_oportunidad"];
        const std::string clave = pf::recortar(lr::no_dado(v) ? std::string() : pf::texto_valor(v));
        if (clave.empty()) continue;
        auto it = std::find_if(intel.por_clave.begin(), intel.por_clave.end(),
                               [&](const auto& p) { return p.first == clave; });
        if (it != intel.por_clave.end()) it->second = tarea;
        else intel.por_clave.emplace_back(clave, tarea);
    }
    r.inteligencia = std::move(intel);
}

}  // namespace

VistaSeguimiento consultar_seguimientos(std::int64_t empresa_id) {
    VistaSeguimiento r;
    const auto ruta = core::database::DB_PATH();
    if (!std::filesystem::exists(ruta)) {
        r.aviso = "No existe la base de datos local.";
        return r;
    }
    SQLite::Database con =
        core::sqlite_context::abrir_lector_existente(ruta, "No existe la base de datos local: ", ESPERA_MS);
    const auto tablas = lr::tablas(con);
    for (const char* t : {"oportunidades", "clientes", "seguimiento", "ejecuciones_orbel"}) {
        if (!tablas.count(t)) {
            r.aviso = "Aún no hay ejecuciones Orbel para mostrar tareas.";
            return r;
        }
    }
    const Valor empresa{empresa_id};

    std::set<std::int64_t> archivadas;
    if (tablas.count("oportunidades_archivadas_reactivacion")) {
        SQLite::Statement st(con,
                             "SELECT oportunidad_id FROM oportunidades_archivadas_reactivacion WHERE empresa_id = ?");
        st.bind(1, static_cast<int64_t>(empresa_id));
        while (st.executeStep())
            if (!st.getColumn(0).isNull()) archivadas.insert(st.getColumn(0).getInt64());
    }

    // The log stays whole: an action remains history even when its
    // opportunity is no longer shown as an operational alert today.
    // Each key's case: a new episode after a closure shows none of the earlier
    // episode's actions as its state and counts none of its managements (they
    // stay in the history).
    const ciclo_casos::LectorCasos casos(con, empresa_id);
    SQLite::Statement hist(con, consulta_historial(tablas.count("seguimiento_detalles") > 0,
                                                   calendario_datos::guarda_orden(con, "seguimiento")));
    hist.bind(1, static_cast<int64_t>(empresa_id));
    std::vector<std::pair<std::string, std::size_t>> ultimas;  // key -> index in historial, newest first
    std::unordered_map<std::string, std::size_t> ultima_de;
    std::unordered_map<std::string, std::int64_t> en_vigor;  // each key's episode in force
    while (hist.executeStep()) {
        Registro fila = lr::fila(hist);
        if (!es_cliente_gestionable(fila["cliente"])) continue;
        const std::string nombre = lr::no_dado(fila["cliente"]) ? "" : pf::recortar(pf::texto_valor(fila["cliente"]));
        fila.poner("cliente", Valor{nombre.empty() ? std::string("Cliente sin nombre") : nombre});
        const std::string clave = clave_de(fila);
        fila.poner("clave_seguimiento", Valor{clave});
        const auto run = lr::entero(fila["ejecucion_movimiento"]);
        const auto accion = lr::entero(fila["seguimiento_id"]);
        auto episodio = en_vigor.find(clave);
        if (episodio == en_vigor.end()) episodio = en_vigor.emplace(clave, casos.caso(clave).episodio.numero).first;
        const bool anterior = run && accion && casos.episodio_de_accion(clave, *accion, *run) < episodio->second;
        fila.poner(EPISODIO_ANTERIOR, Valor{std::int64_t{anterior ? 1 : 0}});
        const bool palabra =
            accion && vocabulario_casos::estado_de_cierre(fila["estado"]) && casos.palabra_sobre_cierre(clave, *accion);
        fila.poner(PALABRA_SOBRE_CIERRE, Valor{std::int64_t{palabra ? 1 : 0}});
        if (ultima_de.emplace(clave, r.historial.size()).second) ultimas.emplace_back(clave, r.historial.size());
        r.historial.push_back(std::move(fila));
    }

    SQLite::Statement ult(con,
                          "SELECT ejecucion_id, fecha_corte_datos FROM ejecuciones_orbel WHERE empresa_id = ? "
                          "ORDER BY ejecucion_id DESC LIMIT 1");
    ult.bind(1, static_cast<int64_t>(empresa_id));
    if (!ult.executeStep()) {
        for (const auto& [clave, i] : ultimas) r.actuales.push_back(r.historial[i]);
        return r;
    }
    const std::int64_t ejecucion_id = ult.getColumn(0).getInt64();
    r.corte = lr::valor_columna(ult.getColumn(1));

    SQLite::Statement prin(con,
                           "SELECT o.*, c.razon_social AS cliente FROM oportunidades o "
                           "JOIN clientes c ON c.cliente_id_orbel = o.cliente_id_orbel "
                           "WHERE o.ejecucion_id = ? AND o.es_prioridad_principal = 1 "
                           "ORDER BY COALESCE(o.score, 0) DESC, o.oportunidad_id DESC");
    prin.bind(1, static_cast<int64_t>(ejecucion_id));
    // The open cases a person is working that the run does not list, as the
    // rule counts them: visible under the conditions at their newest
    // opportunity's run, not at a row of the log.
    std::set<std::string> en_gestion;
    std::vector<ciclo_casos::CasoAbierto> sin_historial;  // held by an owner alone
    // The owners in force and the withdrawals after the action in force, in one reading.
    const ciclo_casos::DuenosDeCasos duenos = ciclo_casos::duenos_de_casos(con, casos);
    for (auto& c : ciclo_casos::casos_abiertos(con, casos, ejecucion_id, &duenos.en_vigor))
        if (!c.principal) {
            en_gestion.insert(c.clave);
            if (!ultima_de.count(c.clave)) sin_historial.push_back(std::move(c));
        }
    std::set<std::string> vistas;
    // The negative-margin rule reads each 90-day window once for every row.
    margen_negativo_ventana::MargenNegativoVentana ventana;
    while (prin.executeStep()) {
        Registro op = lr::fila(prin);
        if (!es_cliente_gestionable(op["cliente"])) continue;
        if (!ventana.visible(con, op, empresa, r.corte)) continue;
        if (archivadas.count(id_o_cero(op["oportunidad_id"]))) continue;
        const std::string clave = clave_de(op);
        vistas.insert(clave);
        Registro tarea = op;
        const ciclo_casos::EstadoCaso caso = casos.caso(clave, ejecucion_id);
        if (auto it = ultima_de.find(clave);
            it != ultima_de.end() && (!caso.con_acciones || caso.episodio.accion_vigente)) {
            for (const auto& [campo, valor] : r.historial[it->second]) tarea.poner(campo, valor);
            for (const char* campo : {"oportunidad_id", "cliente", "familia", "detector", "descripcion",
                                      "accion_recomendada", "producto_id_orbel", "cliente_id_orbel"})
                tarea.poner(campo, op[campo]);
        } else {
            tarea.poner("seguimiento_id", Valor{});
            tarea.poner("estado", Valor{std::string("PENDIENTE")});
            for (const char* campo : {"fecha", "comentario", "usuario", "fecha_proxima_gestion", "resultado_gestion",
                                      "tipo_contacto", "siguiente_paso", "origen", "fecha_venta", "importe_venta"})
                tarea.poner(campo, Valor{});
        }
        tarea.poner("clave_seguimiento", Valor{clave});
        r.actuales.push_back(std::move(tarea));
    }

    // The keys with follow-up that the run does not list: a closed case as
    // history, and a case a person is working (the open cases the run lacks).
    for (const auto& [clave, i] : ultimas) {
        if (vistas.count(clave)) continue;
        const Registro& fila = r.historial[i];
        if (const auto caso = casos.caso(clave, ejecucion_id); caso.con_acciones && caso.abierto()) {
            if (en_gestion.count(clave)) r.actuales.push_back(fila);
            continue;
        }
        if (!es_cliente_gestionable(fila["cliente"])) continue;
        if (archivadas.count(id_o_cero(fila["oportunidad_id"]))) continue;
        // A closed case's signal is judged at its own run's cut, as every
        // reader of the closed cases judges it, never at today's window.
        Registro senal = fila;
        senal.poner("ejecucion_id", fila["ejecucion_movimiento"]);
        if (!ventana.visible(con, senal, empresa, r.corte)) continue;
        r.actuales.push_back(fila);
    }
    // An open case whose owner holds it with no action yet (an assignment
    // alone) that the run does not list: a task from its newest opportunity,
    // pending, as the run's own untouched cases.
    if (!sin_historial.empty()) {
        SQLite::Statement op(con,
                             "SELECT o.*, c.razon_social AS cliente FROM oportunidades o "
                             "JOIN clientes c ON c.cliente_id_orbel = o.cliente_id_orbel WHERE o.oportunidad_id = ?");
        for (const auto& c : sin_historial) {
            op.reset();
            op.bind(1, static_cast<int64_t>(c.oportunidad_id));
            if (!op.executeStep()) continue;
            Registro tarea = lr::fila(op);
            tarea.poner("seguimiento_id", Valor{});
            tarea.poner("estado", Valor{std::string("PENDIENTE")});
            for (const char* campo : {"fecha", "comentario", "usuario", "fecha_proxima_gestion", "resultado_gestion",
                                      "tipo_contacto", "siguiente_paso", "origen", "fecha_venta", "importe_venta"})
                tarea.poner(campo, Valor{});
            tarea.poner("clave_oportunidad", Valor{c.clave});
            tarea.poner("clave_seguimiento", Valor{c.clave});
            r.actuales.push_back(std::move(tarea));
        }
    }
    // A case whose owner was withdrawn since its action waits for someone,
    // as the board and every count of cases being worked read it.
    if (const auto& retirados = duenos.retirados; !retirados.empty())
        for (auto& tarea : r.actuales) {
            const std::string estado = pf::mayusculas(lr::texto_o_vacio(tarea["estado"]));
            const std::string mostrado = ciclo_casos::estado_mostrado(
                estado, retirados.count(lr::texto_o_vacio(tarea["clave_seguimiento"])) > 0);
            if (mostrado != estado) tarea.poner("estado", Valor{mostrado});
        }
    poner_inteligencia(r);
    return r;
}

}  // namespace core::servicios::seguimiento_panel

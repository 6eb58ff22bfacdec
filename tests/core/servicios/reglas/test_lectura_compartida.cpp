// A load's analysis reads the company's cases and every key's follow-up once
// (`ciclo_casos::Lectura::analisis`) and serves the comparison, the evaluation
// and the closures from that one reading. A past export loaded month by month
// through the real import and analysis, with a person's managements between
// the loads: after each load, that reading is the one each pass makes on its
// own, and what the analysis stored is what its passes give with readings of
// their own.
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "core/almacen/database.hpp"
#include "core/servicios/gestion_prueba.hpp"
#include "core/entrada/importador_soporte.hpp"
#include "core/plataforma/formato.hpp"
#include "core/servicios/evolucion/evolucion_seguimiento_bloques.hpp"
#include "core/servicios/evolucion/orquestador_evolucion.hpp"
#include "core/servicios/evolucion/orquestador_evolucion_comparar.hpp"
#include "core/servicios/historial_generado.hpp"
#include "core/servicios/historial_por_meses.hpp"
#include "soporte/reloj.hpp"
#include "core/servicios/reglas/ciclo_casos.hpp"
#include "core/servicios/reglas/gestion_previa.hpp"
#include "core/servicios/reglas/seguimiento_orbel.hpp"

namespace {

namespace orq = core::servicios::orquestador_evolucion_v1;
namespace es = core::servicios::evolucion_seguimiento_v1;
namespace cc = core::servicios::ciclo_casos;
namespace so = core::servicios::seguimiento_orbel;
namespace pf = core::plataforma;
using namespace pruebas::importacion;

// Null prints as its own mark, so a null and an empty text never compare equal in the checks
// below.
std::string txt(const pf::Valor& v) { return pf::es_nulo(v) ? std::string("∅") : pf::texto_valor(v); }

// The load's evaluated rows as the analysis stores them, without their times;
// for the keys of `cerradas` without the state before, which their closure
// wrote on the opportunity itself.
std::vector<std::string> filas_evaluadas(SQLite::Database& con, std::int64_t carga,
                                         const std::set<std::string>& cerradas) {
    // The order makes two calls comparable position by position: a key may have several rows in
    // one load, so the evolution and the later opportunity's id break ties.
    SQLite::Statement s(con,
                        "SELECT clave_oportunidad, evolucion_comercial, estado_operativo_antes, "
                        "estado_operativo_despues, gestion_previa, fecha_primera_gestion, resultado_atribuible, "
                        "dias_observacion, estado_consolidacion_30d, oportunidad_despues_id FROM "
                        "evolucion_oportunidades WHERE carga_id=? ORDER BY clave_oportunidad, evolucion_comercial, "
                        "oportunidad_despues_id");
    s.bind(1, static_cast<int64_t>(carga));
    std::vector<std::string> r;
    while (s.executeStep()) {
        std::string f;
        // Column 2 is `estado_operativo_antes`. For a key in `cerradas` it prints as null whatever
        // it holds, so the same set has to be passed to both calls whose rows are compared.
        const bool cerrada = cerradas.count(s.getColumn(0).getString()) > 0;
        for (int i = 0; i < s.getColumnCount(); ++i)
            f += (s.getColumn(i).isNull() || (i == 2 && cerrada) ? std::string("∅") : s.getColumn(i).getString()) + "|";
        r.push_back(f);
    }
    return r;
}

// Each key's newest action of the company, as the comparison's own query reads it.
std::map<std::string, std::pair<std::string, std::string>> ultimas(SQLite::Database& con) {
    // Rows come in ascending `seguimiento_id` and each one overwrites its key in the map, so the
    // action with the highest id is what remains. The id decides and not the date: an action saved
    // later but dated earlier still wins. Opportunities without a key are left out, as they could
    // not be matched to a case.
    SQLite::Statement s(con,
                        "SELECT o.clave_oportunidad, s.estado, s.fecha FROM seguimiento s JOIN oportunidades o ON "
                        "o.oportunidad_id=s.oportunidad_id JOIN ejecuciones_orbel e ON e.ejecucion_id=o.ejecucion_id "
                        "WHERE e.empresa_id=1 AND o.clave_oportunidad IS NOT NULL ORDER BY s.seguimiento_id");
    std::map<std::string, std::pair<std::string, std::string>> r;
    while (s.executeStep()) r[s.getColumn(0).getString()] = {s.getColumn(1).getString(), s.getColumn(2).getString()};
    return r;
}

// Each turn imports one month and analyses it, checks the readings against each other on the
// resulting database, and ends by recording managements that only the next load's analysis can
// find. The order inside a turn matters: the checks compare with what the analysis has just
// stored, so nothing may be written to the follow-up before they are done.
TEST(UnaLecturaPorAnalisis, CadaPasoLeeLoQueLeeriaSolo) {
    const auto carpeta = pruebas::nueva_carpeta_aplicacion("lectura_compartida");
    const auto generado = pruebas::escribir_historial(carpeta, 11, 5000, 70, 50, 3, 16, pf::Fecha(2006, 4, 30));
    const auto partes = pruebas::partir_por_meses(generado, {"01/2006", "02/2006", "03/2006", "04/2006"});

    // These totals run over all the loads and are checked at the end. Most checks sit in loops or
    // under conditions, and without the totals they would pass on data that never reached them.
    std::int64_t con_gestion = 0, movimientos = 0, gestiones = 0, cerradas_por_el_sistema = 0, comparadas = 0,
                 fuera_de_la_carga = 0;
    // Each load a minute after the cases worked before it.
    pruebas::RelojFijo reloj(pf::Fecha(2026, 12, 1), 9);
    for (std::size_t n = 0; n < partes.size(); ++n) {
        SCOPED_TRACE("carga " + std::to_string(n + 1));
        // Loads take the even minutes and managements the odd ones: load 1 at 10:00, its
        // managements at 10:01, load 2 at 10:02, and so on. No action shares its minute with a
        // load, so which came first is never in doubt.
        pruebas::fijar_hoy(pf::Fecha(2026, 12, 1), 10, static_cast<int>(2 * n));
        const auto carga = importar(partes[n]).carga_id;
        const auto r = orq::analizar_carga_post_commit(1, carga);
        // This stops the test instead of just noting the failure, because the run and cut dates of
        // `r` are dereferenced further down without another check.
        ASSERT_EQ(r.estado, "COMPLETADO") << r.error;
        ASSERT_TRUE(r.error_evaluacion.empty()) << r.error_evaluacion;
        cerradas_por_el_sistema += r.cierres_automaticos;
        // Opened after the import and the analysis, and anew for each load, so the readers below
        // start from what both have committed.
        SQLite::Database con = abrir();

        // The shared reading holds every case as a reading of the cases alone.
        const cc::LectorCasos compartida(con, 1, cc::Lectura::analisis);
        // Built without a reading mode, this reader is the reference for the keys, the open cases
        // and their states. The movements and the newest actions are checked against separate
        // queries instead.
        const cc::LectorCasos sola(con, 1);
        ASSERT_TRUE(compartida.con_movimientos());
        // The loops below walk the keys of `sola` and look them up in `compartida`, so a
        // difference in the sets ends the test here.
        ASSERT_EQ(compartida.claves(), sola.claves());
        EXPECT_EQ(compartida.en_gestion_abierta(), sola.en_gestion_abierta());
        // The load's own reading (the keys of its two runs, the assigned ones
        // and those a person holds open) reads each of those keys as the
        // company's whole reading does, and refuses the other keys that left
        // the runs.
        std::vector<std::int64_t> de_la_carga;
        // The earlier run is optional and is added only when the analysis had one. With it the
        // bounded reading covers two runs, otherwise one.
        if (r.ejecucion_antes_id) de_la_carga.push_back(*r.ejecucion_antes_id);
        de_la_carga.push_back(*r.ejecucion_despues_id);
        const cc::LectorCasos acotada(con, 1, cc::Lectura::analisis, de_la_carga);
        std::set<std::string> en_la_carga;
        {
            // The assignments table may not exist yet. Naming a missing table would make SQLite
            // reject the whole statement, so the union is added only once the table is there.
            const bool asignaciones = contar("SELECT COUNT(*) FROM sqlite_master WHERE name='equipo_asignaciones'") > 0;
            SQLite::Statement q(con, std::string("SELECT clave_oportunidad FROM oportunidades WHERE ejecucion_id IN "
                                                 "(?, ?) AND clave_oportunidad IS NOT NULL") +
                                         (asignaciones ? " UNION SELECT clave_oportunidad FROM equipo_asignaciones "
                                                         "WHERE empresa_id = 1 AND clave_oportunidad IS NOT NULL"
                                                       : ""));
            // Without an earlier run, 0 fills the first place, so the same two-parameter query
            // serves both situations.
            q.bind(1, static_cast<int64_t>(r.ejecucion_antes_id.value_or(0)));
            q.bind(2, static_cast<int64_t>(*r.ejecucion_despues_id));
            while (q.executeStep()) en_la_carga.insert(q.getColumn(0).getString());
            // The open cases come from `sola`, since the bounded reader refuses to list them.
            // Omitting them here would make the loop over the remaining keys expect a throw for a
            // case the bounded reading does hold.
            for (const std::string& clave : sola.en_gestion_abierta()) en_la_carga.insert(clave);
        }
        for (const std::string& clave : en_la_carga) {
            // A case is read as seen from a run, so each key is asked about under the newer run
            // and under the earlier one, with 0 standing in when there is none.
            for (const std::int64_t run : {*r.ejecucion_despues_id, r.ejecucion_antes_id.value_or(0)}) {
                const cc::EstadoCaso a = acotada.caso(clave, run), b = compartida.caso(clave, run);
                // `std::tie` compares all ten fields in one expectation. A new field of the case
                // or its episode is not covered until it is added to both lists, in the same
                // position.
                EXPECT_EQ(std::tie(a.estado, a.con_acciones, a.episodio.numero, a.episodio.desde, a.episodio.inicio,
                                   a.episodio.abierto, a.episodio.accion_vigente, a.episodio.reabierto_en,
                                   a.episodio.cierres_del_sistema, a.del_sistema),
                          std::tie(b.estado, b.con_acciones, b.episodio.numero, b.episodio.desde, b.episodio.inicio,
                                   b.episodio.abierto, b.episodio.accion_vigente, b.episodio.reabierto_en,
                                   b.episodio.cierres_del_sistema, b.del_sistema))
                    << clave << " en " << run;
            }
            // A key may be in the runs without any action. Both readings must then agree that
            // there is none, and only when there is one are the state and date behind the
            // optionals read.
            const auto ua = acotada.ultima_accion(clave), ub = compartida.ultima_accion(clave);
            ASSERT_EQ(ua.has_value(), ub.has_value()) << clave;
            if (ua) EXPECT_EQ(std::tie(*ua->estado, *ua->fecha), std::tie(*ub->estado, *ub->fecha)) << clave;
            // A null pointer means the key has no movements. Both must be null or neither, which
            // is asserted first so that neither `size()` call goes through a null pointer.
            const auto *ma = acotada.movimientos(clave), *mb = compartida.movimientos(clave);
            ASSERT_EQ(ma != nullptr, mb != nullptr) << clave;
            if (!ma) continue;
            ASSERT_EQ(ma->size(), mb->size()) << clave;
            for (std::size_t i = 0; i < ma->size(); ++i)
                EXPECT_EQ(std::tie((*ma)[i].seguimiento_id, (*ma)[i].ejecucion_id, (*ma)[i].gestion, (*ma)[i].fecha,
                                   (*ma)[i].carga_previa_id),
                          std::tie((*mb)[i].seguimiento_id, (*mb)[i].ejecucion_id, (*mb)[i].gestion, (*mb)[i].fecha,
                                   (*mb)[i].carga_previa_id))
                    << clave << " " << i;
        }
        // The other side of the bound: a key of the company outside the load's set must throw, not
        // come back as an empty case that a caller could take for one nobody worked.
        for (const std::string& clave : sola.claves())
            if (!en_la_carga.count(clave)) {
                EXPECT_THROW(acotada.caso(clave), std::out_of_range) << clave;
                ++fuera_de_la_carga;
            }
        // Listing the open cases is a question about the whole company. A reader holding part of
        // the keys has to throw here, as a partial list would look complete.
        EXPECT_THROW(acotada.en_gestion_abierta(), std::logic_error);
        const auto newest = ultimas(con);
        for (const std::string& clave : sola.claves()) {
            for (const std::int64_t run : {*r.ejecucion_despues_id, r.ejecucion_antes_id.value_or(0)}) {
                const cc::EstadoCaso a = compartida.caso(clave, run), b = sola.caso(clave, run);
                EXPECT_EQ(
                    std::tie(a.estado, a.episodio.desde, a.episodio.abierto, a.episodio.accion_vigente, a.del_sistema),
                    std::tie(b.estado, b.episodio.desde, b.episodio.abierto, b.episodio.accion_vigente, b.del_sistema))
                    << clave << " en " << run;
            }
            // Every key of `sola` is expected to have a newest action. It is compared with the
            // separate query, and `at` throws if that query does not know the key.
            const auto u = compartida.ultima_accion(clave);
            ASSERT_TRUE(u) << clave;
            EXPECT_EQ(txt(*u->estado), newest.at(clave).first) << clave;
            EXPECT_EQ(txt(*u->fecha), newest.at(clave).second) << clave;
        }

        // Its movements are the evaluation's own read of them, in its order.
        const auto propios = es::detalle::_movimientos_gestion(con, std::nullopt);
        std::size_t con_movimientos = 0;
        // This loop goes from the evaluation's keys to the shared reading; the one after it goes
        // from the company's keys back to the evaluation's map. Together they catch a key missing
        // on either side.
        for (const auto& [clave, ms] : propios) {
            const auto* leidos = compartida.movimientos(clave);
            ASSERT_NE(leidos, nullptr) << clave;
            ASSERT_EQ(leidos->size(), ms.size()) << clave;
            ++con_movimientos;
            for (std::size_t i = 0; i < ms.size(); ++i) {
                const auto& m = ms[i];
                const auto& l = (*leidos)[i];
                EXPECT_EQ(txt(l.fecha), txt(m.fecha)) << clave << " " << i;
                EXPECT_EQ(l.ejecucion_id, m.ejecucion_id) << clave << " " << i;
                // The shared reading keeps just the verdict on whether a movement is a management.
                // It is worked out again here from the user, origin, contact type and state of the
                // evaluation's own read.
                const bool gestion =
                    core::servicios::gestion_previa::es_gestion(m.usuario, m.origen, m.tipo_contacto, m.estado);
                EXPECT_EQ(l.gestion, gestion) << clave << " " << i;
                ++movimientos;
                gestiones += gestion;
            }
        }
        for (const std::string& clave : sola.claves()) EXPECT_TRUE(propios.count(clave)) << clave;
        EXPECT_EQ(con_movimientos, propios.size());

        // A comparison needs two runs, so a load without an earlier one skips this block and goes
        // on to record managements.
        if (r.ejecucion_antes_id) {
            // The comparison with the shared reading is the one with its own reads.
            const auto c1 = orq::comparar(con, 1, carga, r.ejecucion_antes_id, *r.ejecucion_despues_id, r.corte_antes,
                                          *r.corte_despues);
            // The same call with the shared reading as its last argument; the two before it are
            // passed empty only to reach that place. Rows are then matched by position, so their
            // order has to agree too.
            const auto c2 = orq::comparar(con, 1, carga, r.ejecucion_antes_id, *r.ejecucion_despues_id, r.corte_antes,
                                          *r.corte_despues, {}, nullptr, &compartida);
            ASSERT_EQ(c1.filas.size(), c2.filas.size());
            for (std::size_t i = 0; i < c1.filas.size(); ++i) {
                const auto &a = c1.filas[i], &b = c2.filas[i];
                EXPECT_EQ(std::tie(a.clave_oportunidad, a.evolucion_comercial, a.estado_operativo_antes,
                                   a.estado_operativo_despues, a.venta_evidencia_id, a.fecha_evidencia),
                          std::tie(b.clave_oportunidad, b.evolucion_comercial, b.estado_operativo_antes,
                                   b.estado_operativo_despues, b.venta_evidencia_id, b.fecha_evidencia))
                    << a.clave_oportunidad.value_or("");
                ++comparadas;
            }

            // What the analysis stored is the evaluation made again with
            // readings of its own on the follow-up it read: without the
            // closures written after it (the load's own, told by their load).
            const std::string c = std::to_string(carga);
            // Follow-up details carrying this load's id mark the keys it closed. The set is
            // gathered before the deletion below, which removes the very rows it is read from.
            std::set<std::string> cerradas;
            {
                SQLite::Statement q(con,
                                    "SELECT o.clave_oportunidad FROM seguimiento_detalles d JOIN seguimiento s ON "
                                    "s.seguimiento_id=d.seguimiento_id JOIN oportunidades o ON "
                                    "o.oportunidad_id=s.oportunidad_id WHERE d.carga_id=?");
                q.bind(1, static_cast<int64_t>(carga));
                while (q.executeStep()) cerradas.insert(q.getColumn(0).getString());
            }
            // Taken before the evaluation is repeated, because both results are read from the same
            // table under the same load id.
            const auto guardadas = filas_evaluadas(con, carga, cerradas);
            con_gestion +=
                contar("SELECT COUNT(*) FROM evolucion_oportunidades WHERE gestion_previa=1 AND carga_id=" + c);
            // All that follows up to the rollback is a trial. The closures and the stored rows
            // come back afterwards, so the next load finds the history as the analysis left it.
            con.exec("BEGIN");
            // The follow-up rows go first, since the subquery finds them through their details.
            // With the details deleted first it would match nothing and the closures would stay.
            con.exec(
                "DELETE FROM seguimiento WHERE seguimiento_id IN (SELECT seguimiento_id FROM "
                "seguimiento_detalles WHERE carga_id=" +
                c + ")");
            con.exec("DELETE FROM seguimiento_detalles WHERE carga_id=" + c);
            es::evaluar_carga(con, carga,
                              {r.ejecucion_antes_id, r.ejecucion_despues_id, r.corte_antes, r.corte_despues});
            // Read inside the transaction, as the rollback undoes the rows just evaluated.
            const auto de_nuevo = filas_evaluadas(con, carga, cerradas);
            con.exec("ROLLBACK");
            // A difference in size is reported without stopping, and the loop runs to the shorter
            // list so it never indexes past the end of the other.
            EXPECT_EQ(guardadas.size(), de_nuevo.size());
            for (std::size_t i = 0; i < std::min(guardadas.size(), de_nuevo.size()); ++i)
                EXPECT_EQ(guardadas[i], de_nuevo[i]);
        }

        // A person works cases between the loads: assigned and called after
        // the first, a visit on half of them after the second, closed before
        // the last.
        SQLite::Statement s(con,
                            "SELECT o.oportunidad_id FROM oportunidades o WHERE o.familia='RECUPERAR' AND "
                            "o.ejecucion_id=? ORDER BY o.oportunidad_id");
        s.bind(1, static_cast<int64_t>(*r.ejecucion_despues_id));
        // The ids are collected before anything is recorded, so the query is finished and reset
        // when the writes begin on the same connection.
        std::vector<std::int64_t> ids;
        while (s.executeStep()) ids.push_back(s.getColumn(0).getInt64());
        s.reset();
        ASSERT_FALSE(ids.empty());
        pruebas::fijar_hoy(pf::Fecha(2026, 12, 1), 10, static_cast<int>(2 * n + 1));
        for (std::size_t i = 0; i < ids.size(); ++i) {
            so::Gestion g;
            g.usuario = pf::Valor{std::string("ANA")};
            // `n` counts loads from 0 and there are four parts. After load 1 every case is worked:
            // positions 0, 3, 6 get an assignment and the rest a call. After load 2 the odd
            // positions get a visit. After load 3, where `n + 2` is 4, positions 0, 4, 8 are
            // closed. After load 4 nothing is recorded, as no load would read it. Positions refer
            // to the list of the current run, so one position need not be the same case in two
            // loads.
            if (n == 0) {
                g.tipo_contacto = pf::Valor{std::string(i % 3 ? "LLAMADA" : "ASIGNACION")};
                pruebas::registrar_gestion(con, ids[i], pf::Valor{std::string("EN_GESTION")}, g);
            } else if (n == 1 && i % 2) {
                g.tipo_contacto = pf::Valor{std::string("VISITA")};
                pruebas::registrar_gestion(con, ids[i], pf::Valor{std::string("SIN_FECHA_PROXIMA")}, g);
            } else if (n + 2 == partes.size() && i % 4 == 0) {
                pruebas::registrar_gestion(con, ids[i], pf::Valor{std::string("HECHO")}, g);
            }
        }
    }
    // The loads had managements, the system's closures and comparisons to read.
    EXPECT_GT(con_gestion, 0);
    EXPECT_GT(gestiones, 0);
    // Strictly greater, so at least one movement was not a management and the flag was compared
    // with both of its values.
    EXPECT_GT(movimientos, gestiones);
    EXPECT_GT(cerradas_por_el_sistema, 0);
    EXPECT_GT(comparadas, 0);
    // At least one key fell outside a load's bounds, so the refusal was really exercised.
    EXPECT_GT(fuera_de_la_carga, 0);
}

}  // namespace

// A past export loaded month by month through the real import and analysis:
// a base and four monthly loads. After the first load every RECUPERAR case is
// given to its client's seller and worked; before the last load a person closes
// every open RECUPERAR case as HECHO. Load by load, an episode owns its owner,
// its managements and its credit: a case the analysis opens again after an
// automatic closure has no owner and no prior management on any reader, and a
// person's closure that the last load reads worse is open again.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "core/almacen/database.hpp"
#include "core/plataforma/formato.hpp"
#include "core/entrada/importador_soporte.hpp"
#include "core/servicios/agenda/agenda.hpp"
#include "core/servicios/agenda/agenda_comercial_orbel.hpp"
#include "core/servicios/equipo/equipo_gerencial.hpp"
#include "core/servicios/equipo/oportunidades_panel.hpp"
#include "core/servicios/equipo/oportunidades_unificadas.hpp"
#include "core/servicios/evolucion/orquestador_evolucion.hpp"
#include "core/servicios/historial_generado.hpp"
#include "core/servicios/historial_por_meses.hpp"
#include "core/servicios/reglas/ciclo_casos.hpp"
#include "core/servicios/reglas/seguimiento_orbel.hpp"
#include "core/servicios/seguimiento/seguimiento_datos_vigentes.hpp"

namespace {

namespace orq = core::servicios::orquestador_evolucion_v1;
namespace cc = core::servicios::ciclo_casos;
namespace so = core::servicios::seguimiento_orbel;
namespace pf = core::plataforma;
using namespace pruebas::importacion;

constexpr const char* COORDINADORA = "COORDINACIÓN COMERCIAL";

std::string txt(const pf::Valor& v) { return pf::es_nulo(v) ? std::string() : pf::texto_valor(v); }

// Each key's owner as MI EQUIPO OPORTUNIDADES, the board's cards and AGENDA read it.
struct Duenos {
    std::map<std::string, std::string> oportunidades, tablero;
    std::map<std::string, std::string> agenda;  // key -> its row's responsable
    std::multiset<std::int64_t> clientes_agenda;
};

Duenos leer_duenos() {
    Duenos d;
    {
        SQLite::Database con = abrir();
        for (const auto& f : core::servicios::equipo_gerencial::oportunidades_supervision(con, 1).supervision)
            if (!txt(f["responsable"]).empty()) d.oportunidades[txt(f["clave_oportunidad"])] = txt(f["responsable"]);
    }
    const core::servicios::seguimiento_datos_vigentes_v18::Vigentes vigentes(core::database::DB_PATH());
    for (const auto& [clave, e] : vigentes.by_key) d.tablero[clave] = txt((*e)["responsable_vigente"]);
    const auto agenda = core::servicios::agenda_comercial_orbel::obtener_agenda_comercial(1).agenda;
    for (std::size_t i = 0; i < agenda.filas(); ++i) {
        d.agenda[txt(agenda.columna("clave_oportunidad").valor(i))] = txt(agenda.columna("responsable").valor(i));
        d.clientes_agenda.insert(pf::entero_desde_valor(agenda.columna("cliente_id_orbel").valor(i)).value_or(0));
    }
    return d;
}

TEST(EpisodiosCargaACarga, UnEpisodioNuevoEsDeNadieYUnCierreDePersonaSeReabreAlEmpeorar) {
    const auto carpeta = pruebas::nueva_carpeta_aplicacion("episodios_cargas");
    const auto generado = pruebas::escribir_historial(carpeta, 11, 5000, 70, 50, 3, 16, pf::Fecha(2006, 4, 30));
    const auto partes = pruebas::partir_por_meses(generado, {"01/2006", "02/2006", "03/2006", "04/2006"});

    std::int64_t reabiertos_con_dueno = 0, reabiertos_gestionados = 0, empeorados_reabiertos = 0;
    std::int64_t trabajados_de_un_cliente_listado = 0, trabajados_bajo_su_dueno = 0;
    std::map<std::string, std::int64_t> asignada_en;  // key -> the run of its assignment's opportunity
    std::set<std::string> cerradas_por_persona;
    for (std::size_t n = 0; n < partes.size(); ++n) {
        SCOPED_TRACE("carga " + std::to_string(n + 1));
        if (n + 1 == partes.size()) {
            // A person's HECHO on every open RECUPERAR case before the last load.
            SQLite::Database con = abrir();
            const cc::LectorCasos casos(con, 1);
            SQLite::Statement s(con,
                                "SELECT o.oportunidad_id, o.clave_oportunidad, c.vendedor FROM oportunidades o "
                                "JOIN clientes c ON c.cliente_id_orbel=o.cliente_id_orbel WHERE o.familia='RECUPERAR' "
                                "AND o.ejecucion_id=(SELECT MAX(ejecucion_id) FROM ejecuciones_orbel)");
            std::vector<std::pair<std::int64_t, std::string>> abiertas;
            while (s.executeStep())
                if (casos.caso(s.getColumn(1).getString()).abierto())
                    abiertas.emplace_back(s.getColumn(0).getInt64(), s.getColumn(1).getString());
            for (const auto& [id, clave] : abiertas) {
                so::Gestion g;
                g.usuario = pf::Valor{std::string("ANA")};
                so::registrar_gestion(con, id, pf::Valor{std::string("HECHO")}, g);
                cerradas_por_persona.insert(clave);
            }
            ASSERT_FALSE(cerradas_por_persona.empty());
        }
        const auto carga = importar(partes[n]).carga_id;
        const auto r = orq::analizar_carga_post_commit(1, carga);
        ASSERT_EQ(r.estado, "COMPLETADO") << r.error;
        ASSERT_TRUE(r.error_evaluacion.empty()) << r.error_evaluacion;
        const std::string c = std::to_string(carga);
        const std::int64_t despues = *r.ejecucion_despues_id;

        // Every evaluated key the run after the load holds names that run's opportunity.
        EXPECT_EQ(
            contar("SELECT COUNT(*) FROM evolucion_oportunidades e WHERE e.carga_id=" + c +
                   " AND e.evolucion_comercial<>'NUEVA_ALERTA' AND (e.oportunidad_despues_id IS NULL) <> "
                   "(NOT EXISTS (SELECT 1 FROM oportunidades o WHERE o.ejecucion_id=" +
                   std::to_string(despues) +
                   " AND o.clave_oportunidad=e.clave_oportunidad AND o.oportunidad_id=e.oportunidad_despues_id))"),
            0);

        if (n == 0) {
            // Every RECUPERAR case to its client's seller, worked.
            SQLite::Database con = abrir();
            SQLite::Statement s(con,
                                "SELECT o.oportunidad_id, o.clave_oportunidad, c.vendedor FROM oportunidades o "
                                "JOIN clientes c ON c.cliente_id_orbel=o.cliente_id_orbel WHERE o.familia='RECUPERAR' "
                                "AND o.ejecucion_id=? AND TRIM(COALESCE(c.vendedor,''))<>''");
            s.bind(1, static_cast<int64_t>(despues));
            std::vector<std::tuple<std::int64_t, std::string, std::string>> casos;
            while (s.executeStep())
                casos.emplace_back(s.getColumn(0).getInt64(), s.getColumn(1).getString(), s.getColumn(2).getString());
            ASSERT_FALSE(casos.empty());
            for (const auto& [id, clave, vendedor] : casos) {
                // Every other case to someone who sells to nobody, so that an owner reads apart from a seller.
                core::servicios::oportunidades_unificadas::guardar_asignacion_y_estado(
                    1, id, id % 2 ? std::string(COORDINADORA) : vendedor, "EN_GESTION", "Llamada al cliente");
                asignada_en[clave] = despues;
            }
            continue;
        }

        // The episode in force of every assigned key, and what each reader shows of it.
        SQLite::Database con = abrir();
        const cc::LectorCasos casos(con, 1);
        const Duenos d = leer_duenos();
        for (const auto& [clave, run] : asignada_en) {
            const cc::EstadoCaso caso = casos.caso(clave);
            if (caso.episodio.propio(run)) continue;
            // A later episode: nobody's, with the earlier owner in its history.
            ++reabiertos_con_dueno;
            EXPECT_FALSE(cc::responsable_del_episodio(con, casos, clave)) << clave;
            EXPECT_FALSE(d.oportunidades.count(clave)) << clave;
            // The board names whoever acted in this episode (a closure's author), else nobody.
            if (d.tablero.count(clave) && !caso.episodio.accion_vigente) EXPECT_EQ(d.tablero.at(clave), "") << clave;
            EXPECT_EQ(contar("SELECT COUNT(*) FROM equipo_asignaciones WHERE clave_oportunidad='" + clave +
                             "' AND accion='ASIGNAR'"),
                      1)
                << clave;
            // Its history says why it opened again.
            const pf::Registro fila{
                {"clave_oportunidad", pf::Valor{clave}},
                {"oportunidad_id", pf::Valor{contar("SELECT MAX(oportunidad_id) FROM oportunidades WHERE "
                                                    "clave_oportunidad='" +
                                                    clave + "'")}}};
            const std::string motivo = cc::motivo_apertura(caso.episodio.inicio);
            EXPECT_NE(core::servicios::oportunidades_panel::texto_historial(1, fila).find("Nuevo episodio · " + motivo),
                      std::string::npos)
                << clave;
            namespace ag = core::servicios::agenda;
            EXPECT_NE(ag::texto_historial(ag::historial_oportunidad(fila["oportunidad_id"]))
                          .find("Nuevo episodio — " + motivo),
                      std::string::npos)
                << clave;
            // Its evaluation by a later load credits no earlier management.
            if (caso.episodio.desde < despues &&
                contar("SELECT COUNT(*) FROM seguimiento s JOIN oportunidades o ON o.oportunidad_id=s.oportunidad_id "
                       "WHERE o.clave_oportunidad='" +
                       clave + "' AND o.ejecucion_id>=" + std::to_string(caso.episodio.desde)) == 0) {
                ++reabiertos_gestionados;
                EXPECT_EQ(contar("SELECT COALESCE(MAX(gestion_previa),0) FROM evolucion_oportunidades WHERE carga_id=" +
                                 c + " AND clave_oportunidad='" + clave + "'"),
                          0)
                    << clave;
            }
        }
        // AGENDA lists a client once, a worked case the run lacks under its owner.
        for (const std::int64_t cliente : d.clientes_agenda) EXPECT_EQ(d.clientes_agenda.count(cliente), 1u) << cliente;
        std::set<std::int64_t> principales;
        const auto abiertos = cc::casos_abiertos(con, casos);
        for (const auto& a : abiertos)
            if (a.principal) principales.insert(a.cliente_id_orbel);
        for (const auto& a : abiertos) {
            if (a.principal) continue;
            if (principales.count(a.cliente_id_orbel)) {
                ++trabajados_de_un_cliente_listado;
                continue;
            }
            const auto dueno = cc::responsable_del_episodio(con, casos, a.clave);
            if (!dueno || !d.agenda.count(a.clave)) continue;
            ++trabajados_bajo_su_dueno;
            EXPECT_EQ(d.agenda.at(a.clave), *dueno) << a.clave;
        }

        if (n + 1 == partes.size()) {
            // A person's closure the last load reads worse, on a key its run holds, is open again.
            SQLite::Statement s(con,
                                "SELECT clave_oportunidad FROM evolucion_oportunidades WHERE carga_id=? AND "
                                "evolucion_comercial='EMPEORO' AND oportunidad_despues_id IS NOT NULL");
            s.bind(1, static_cast<int64_t>(carga));
            while (s.executeStep()) {
                const std::string clave = s.getColumn(0).getString();
                if (!cerradas_por_persona.count(clave)) continue;
                ++empeorados_reabiertos;
                const cc::EstadoCaso caso = casos.caso(clave);
                EXPECT_TRUE(caso.abierto()) << clave;
                EXPECT_EQ(caso.episodio.inicio, cc::Apertura::empeora_tras_cierre) << clave;
                EXPECT_EQ(caso.estado, "PENDIENTE") << clave;
            }
        }
    }
    // The history shows each of the faults' cases.
    EXPECT_GT(reabiertos_con_dueno, 0);
    EXPECT_GT(reabiertos_gestionados, 0);
    EXPECT_GT(empeorados_reabiertos, 0);
    EXPECT_GT(trabajados_de_un_cliente_listado, 0);
    EXPECT_GT(trabajados_bajo_su_dueno, 0);
}

}  // namespace

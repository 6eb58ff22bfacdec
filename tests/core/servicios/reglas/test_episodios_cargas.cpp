// A past export loaded month by month through the real import and analysis:
// a base and four monthly loads. After the first load every RECUPERAR case is
// given to its client's seller and worked; before the last load a person closes
// every open RECUPERAR case as HECHO. Load by load, an episode owns its owner,
// its managements and its credit: a case the analysis opens again after an
// automatic closure has no owner and no prior management on any reader, and a
// person's closure that the last load reads worse is open again. OPERACIÓN
// credits each result to the owner of the episode it happened in.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "soporte/reloj.hpp"
#include "core/servicios/gestion_prueba.hpp"
#include "core/almacen/database.hpp"
#include "core/plataforma/formato.hpp"
#include "core/entrada/importador_soporte.hpp"
#include "core/servicios/agenda/agenda.hpp"
#include "core/servicios/agenda/agenda_carga.hpp"
#include "core/servicios/agenda/agenda_comercial_orbel.hpp"
#include "core/servicios/equipo/equipo_gerencial.hpp"
#include "core/servicios/equipo/oportunidades_panel.hpp"
#include "core/servicios/equipo/oportunidades_unificadas.hpp"
#include "core/servicios/evolucion/evolucion_seguimiento.hpp"
#include "core/servicios/evolucion/orquestador_evolucion.hpp"
#include "core/servicios/historial_generado.hpp"
#include "core/servicios/historial_por_meses.hpp"
#include "core/servicios/reglas/ciclo_casos.hpp"
#include "core/servicios/reglas/clientes_gestionables.hpp"
#include "core/servicios/reglas/seguimiento_orbel.hpp"
#include "core/servicios/resultados/resultados_principal.hpp"
#include "core/servicios/resumen/resumen.hpp"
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
    std::multiset<std::string> claves_agenda;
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
        d.claves_agenda.insert(txt(agenda.columna("clave_oportunidad").valor(i)));
    }
    return d;
}

namespace op = core::servicios::resultados_principal_v2;

// OPERACIÓN over every period of the history: a result with prior management
// is credited to whoever owned its key's episode when its load was read
// (`duenos[carga][clave]`, read just before each load), else to whoever worked
// that episode, never to a later episode's owner; the sellers' results plus
// the unmanaged ones make up the company's. Returns the results credited to
// an episode before the key's current one.
std::int64_t revisar_credito(const std::map<std::int64_t, std::map<std::string, std::string>>& duenos,
                             std::int64_t ultima_carga, const std::set<std::string>& cerradas_por_persona) {
    std::int64_t de_episodio_anterior = 0;
    const std::vector<std::pair<std::string, std::string>> meses{{"2006-01-01", "2006-01-31"},
                                                                 {"2006-02-01", "2006-02-28"},
                                                                 {"2006-03-01", "2006-03-31"},
                                                                 {"2006-04-01", "2006-04-30"},
                                                                 {"2005-01-01", "2006-04-30"}};
    SQLite::Database con = abrir();
    const cc::LectorCasos casos(con, 1);
    for (const auto& [inicio, fin] : meses) {
        SCOPED_TRACE(inicio + " a " + fin);
        op::OpcionesOperacion o;
        o.periodo_codigo = "PERSONALIZADO";
        o.periodo_inicio = pf::Valor{inicio};
        o.periodo_fin = pf::Valor{fin};
        const auto empresa = op::analizar_resultados_principal(o);
        std::set<std::string> acreditados;
        for (const auto& f : empresa.cambio_periodo.detalle) {
            if (f.origen != op::CON_GESTION || (f.tipo_cambio != "MEJORA" && f.tipo_cambio != "DETERIORO")) continue;
            const std::int64_t carga = contar("SELECT carga_id FROM evolucion_oportunidades WHERE clave_oportunidad='" +
                                              f.clave_oportunidad + "' AND venta_evidencia_id IS " +
                                              (pf::es_nulo(f.venta_evidencia_id) ? "NULL" : txt(f.venta_evidencia_id)) +
                                              " AND gestion_previa=1 ORDER BY carga_id LIMIT 1");
            EXPECT_GT(carga, 0) << f.clave_oportunidad;
            std::string esperado;
            if (const auto it = duenos.find(carga); it != duenos.end() && it->second.count(f.clave_oportunidad))
                esperado = it->second.at(f.clave_oportunidad);
            else if (carga == ultima_carga && cerradas_por_persona.count(f.clave_oportunidad))
                esperado = "ANA";  // nobody owned the episode: the person who closed it worked it
            EXPECT_EQ(f.responsable, esperado) << f.clave_oportunidad << " carga " << carga;
            acreditados.insert(f.responsable);
            SQLite::Statement a(con, "SELECT ejecucion_antes_id FROM analisis_cargas WHERE carga_id=?");
            a.bind(1, static_cast<int64_t>(carga));
            if (!a.executeStep()) {
                ADD_FAILURE() << "carga sin análisis " << carga;
                continue;
            }
            if (casos.caso(f.clave_oportunidad, a.getColumn(0).getInt64()).episodio.desde !=
                casos.caso(f.clave_oportunidad).episodio.desde)
                ++de_episodio_anterior;
        }
        // Every person credited can be chosen, and the sellers' results plus
        // the unmanaged ones are the company's.
        const auto& vendedores = empresa.catalogos.gestion.vendedores;
        for (const auto& v : acreditados)
            EXPECT_NE(std::find(vendedores.begin(), vendedores.end(), v), vendedores.end()) << v;
        std::int64_t recuperados = 0, mejoraron = 0, empeoraron = 0;
        for (const auto& v : vendedores) {
            o.vendedor = v;
            const auto m = op::analizar_resultados_principal(o);
            recuperados += m.resultado_periodo.recuperados_con_gestion;
            EXPECT_EQ(m.resultado_periodo.recuperados_sin_gestion, 0) << v;
            mejoraron += m.cambio_periodo.gestion.mejoraron;
            empeoraron += m.cambio_periodo.gestion.empeoraron;
            for (const auto& f : m.cambio_periodo.detalle)
                if (f.tipo_cambio == "MEJORA" || f.tipo_cambio == "DETERIORO") EXPECT_EQ(f.responsable, v);
        }
        const auto& rp = empresa.resultado_periodo;
        EXPECT_EQ(recuperados + rp.recuperados_sin_gestion, rp.recuperados);
        EXPECT_EQ(recuperados, rp.recuperados_con_gestion);
        EXPECT_EQ(mejoraron, empresa.cambio_periodo.gestion.mejoraron);
        EXPECT_EQ(empeoraron, empresa.cambio_periodo.gestion.empeoraron);
    }
    return de_episodio_anterior;
}

TEST(EpisodiosCargaACarga, UnEpisodioNuevoEsDeNadieYUnCierreDePersonaSeReabreAlEmpeorar) {
    const auto carpeta = pruebas::nueva_carpeta_aplicacion("episodios_cargas");
    const auto generado = pruebas::escribir_historial(carpeta, 11, 5000, 70, 50, 3, 16, pf::Fecha(2006, 4, 30));
    const auto partes = pruebas::partir_por_meses(generado, {"01/2006", "02/2006", "03/2006", "04/2006"});

    std::int64_t reabiertos_con_dueno = 0, reabiertos_gestionados = 0, empeorados_reabiertos = 0;
    std::int64_t trabajados_de_un_cliente_listado = 0, trabajados_bajo_su_dueno = 0;
    std::int64_t trabajados_con_dueno_en_pantalla = 0;
    std::map<std::string, std::int64_t> asignada_en;  // key -> the run of its assignment's opportunity
    std::set<std::string> cerradas_por_persona;
    std::map<std::int64_t, std::map<std::string, std::string>> duenos_por_carga;
    std::int64_t ultima_carga = 0;
    // The person's work before a load, the load and the work after it, a minute apart each.
    pruebas::RelojFijo reloj(pf::Fecha(2026, 12, 1), 9);
    for (std::size_t n = 0; n < partes.size(); ++n) {
        SCOPED_TRACE("carga " + std::to_string(n + 1));
        pruebas::fijar_hoy(pf::Fecha(2026, 12, 1), 10, static_cast<int>(3 * n));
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
                pruebas::registrar_gestion(con, id, pf::Valor{std::string("HECHO")}, g);
                cerradas_por_persona.insert(clave);
            }
            ASSERT_FALSE(cerradas_por_persona.empty());
        }
        // Each key's owner just before the load, the owner its results are credited to.
        std::map<std::string, std::string> duenos_antes;
        if (n > 0) {
            SQLite::Database con = abrir();
            const cc::LectorCasos casos(con, 1);
            for (const auto& [clave, run] : asignada_en)
                if (const auto d = cc::responsable_del_episodio(con, casos, clave)) duenos_antes[clave] = *d;
        }
        pruebas::fijar_hoy(pf::Fecha(2026, 12, 1), 10, static_cast<int>(3 * n + 1));
        const auto carga = importar(partes[n]).carga_id;
        duenos_por_carga[carga] = std::move(duenos_antes);
        ultima_carga = carga;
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

        pruebas::fijar_hoy(pf::Fecha(2026, 12, 1), 10, static_cast<int>(3 * n + 2));
        if (n == 0) {
            // Every RECUPERAR case of a client the team manages to its client's seller, worked.
            SQLite::Database con = abrir();
            SQLite::Statement s(con,
                                "SELECT o.oportunidad_id, o.clave_oportunidad, c.vendedor, c.razon_social FROM "
                                "oportunidades o JOIN clientes c ON c.cliente_id_orbel=o.cliente_id_orbel WHERE "
                                "o.familia='RECUPERAR' AND o.ejecucion_id=? AND TRIM(COALESCE(c.vendedor,''))<>''");
            s.bind(1, static_cast<int64_t>(despues));
            std::vector<std::tuple<std::int64_t, std::string, std::string>> casos;
            while (s.executeStep())
                if (core::servicios::clientes_gestionables::es_cliente_gestionable(
                        pf::Valor{s.getColumn(3).getString()}))
                    casos.emplace_back(s.getColumn(0).getInt64(), s.getColumn(1).getString(),
                                       s.getColumn(2).getString());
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
            const std::int64_t asignacion =
                contar("SELECT MAX(asignacion_id) FROM equipo_asignaciones WHERE clave_oportunidad='" + clave +
                       "' AND "
                       "accion='ASIGNAR'");
            if (casos.episodio_de_asignacion(clave, asignacion, run) == caso.episodio.numero) continue;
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
        // AGENDA lists a case once, and every worked case the run lacks under
        // its owner, also one of a client the run lists with another case.
        for (const std::string& clave : d.claves_agenda) EXPECT_EQ(d.claves_agenda.count(clave), 1u) << clave;
        std::set<std::int64_t> principales;
        const auto abiertos = cc::casos_abiertos(con, casos);
        for (const auto& a : abiertos)
            if (a.principal) principales.insert(a.cliente_id_orbel);
        // AGENDA's rows are the clients of the open cases, the team's count says both.
        std::set<std::int64_t> clientes_abiertos;
        for (const auto& a : abiertos) clientes_abiertos.insert(a.cliente_id_orbel);
        EXPECT_EQ(std::set<std::int64_t>(d.clientes_agenda.begin(), d.clientes_agenda.end()), clientes_abiertos);
        const auto pulso = core::servicios::resumen::abiertos(1);
        EXPECT_EQ(pulso.casos, static_cast<std::int64_t>(abiertos.size()));
        EXPECT_EQ(pulso.clientes, static_cast<std::int64_t>(clientes_abiertos.size()));
        for (const auto& a : abiertos) {
            if (a.principal) continue;
            const auto dueno = cc::responsable_del_episodio(con, casos, a.clave);
            if (!dueno || !d.agenda.count(a.clave)) continue;
            ++(principales.count(a.cliente_id_orbel) ? trabajados_de_un_cliente_listado : trabajados_bajo_su_dueno);
            EXPECT_EQ(d.agenda.at(a.clave), *dueno) << a.clave;
        }
        // Every key's owner read at once is the rule's, and the AGENDA screen's
        // records name it (a worked case the run lacks included).
        const auto duenos = cc::responsables_de_episodios(con, casos);
        for (const auto& [clave, run] : asignada_en) {
            const auto it = duenos.find(clave);
            EXPECT_EQ(it == duenos.end() ? std::nullopt : std::optional<std::string>(it->second),
                      cc::responsable_del_episodio(con, casos, clave))
                << clave;
        }
        {
            namespace ag = core::servicios::agenda;
            const auto pantalla = ag::cargar_agenda(
                1, true, ag::ServiciosCarga::predeterminados(), [](const std::string&) {}, [] {});
            const auto& t = pantalla->registros_v3.tabla;
            for (std::size_t i = 0; i < t.filas(); ++i) {
                const std::string clave = txt(t.columna("clave_oportunidad").valor(i));
                const auto it = duenos.find(clave);
                EXPECT_EQ(txt(t.columna("responsable_gestion").valor(i)), it == duenos.end() ? "" : it->second)
                    << clave;
                if (it != duenos.end() &&
                    !principales.count(pf::entero_desde_valor(t.columna("cliente_id_orbel").valor(i)).value_or(0)))
                    ++trabajados_con_dueno_en_pantalla;
            }
        }

        if (n + 1 == partes.size()) {
            // A case this load opened again, assigned from a screen that still
            // shows the run before the load (a save made during the analysis):
            // the owner is the new episode's, and the next load keeps it.
            SQLite::Statement s(con,
                                "SELECT a.oportunidad_id, a.clave_oportunidad FROM oportunidades a JOIN oportunidades "
                                "b ON b.clave_oportunidad=a.clave_oportunidad AND b.ejecucion_id=? WHERE "
                                "a.ejecucion_id=? ORDER BY a.oportunidad_id");
            s.bind(1, static_cast<int64_t>(despues));
            s.bind(2, static_cast<int64_t>(*r.ejecucion_antes_id));
            std::optional<std::pair<std::int64_t, std::string>> reabierta;
            while (s.executeStep() && !reabierta)
                if (casos.caso(s.getColumn(1).getString()).episodio.desde == despues)
                    reabierta.emplace(s.getColumn(0).getInt64(), s.getColumn(1).getString());
            s.reset();
            ASSERT_TRUE(reabierta);
            core::servicios::equipo_gerencial::registrar_asignacion(1, reabierta->first, std::string("BETO"),
                                                                    "Asignada durante el análisis");
            const cc::LectorCasos despues_de_guardar(con, 1);
            EXPECT_EQ(cc::responsable_del_episodio(con, despues_de_guardar, reabierta->second),
                      std::optional<std::string>("BETO"));
            EXPECT_EQ(cc::terminar_responsables_anteriores(con, 1), 0);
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
    // A result belongs to the episode it happened in.
    EXPECT_GT(revisar_credito(duenos_por_carga, ultima_carga, cerradas_por_persona), 0);
    // The history shows each of the faults' cases.
    EXPECT_GT(reabiertos_con_dueno, 0);
    EXPECT_GT(reabiertos_gestionados, 0);
    EXPECT_GT(empeorados_reabiertos, 0);
    EXPECT_GT(trabajados_de_un_cliente_listado, 0);
    EXPECT_GT(trabajados_bajo_su_dueno, 0);
    EXPECT_GT(trabajados_con_dueno_en_pantalla, 0);
}

// A person's HECHO on every case the system closed with a sale, at every
// load of a past export: a recovery counts once per episode, whoever closed
// the case. A later sale in the same episode reads "already recovered", and
// only a new episode can be recovered again.
TEST(EpisodiosCargaACarga, UnaRecuperacionCuentaUnaVezPorEpisodio) {
    const auto carpeta = pruebas::nueva_carpeta_aplicacion("recuperacion_una_vez");
    const auto generado = pruebas::escribir_historial(carpeta, 11, 5000, 70, 50, 3, 16, pf::Fecha(2006, 4, 30));
    const auto partes = pruebas::partir_por_meses(generado, {"01/2006", "02/2006", "03/2006", "04/2006"});
    pruebas::RelojFijo reloj(pf::Fecha(2026, 12, 1), 9);
    std::vector<std::int64_t> cargas;
    for (std::size_t n = 0; n < partes.size(); ++n) {
        SCOPED_TRACE("carga " + std::to_string(n + 1));
        pruebas::fijar_hoy(pf::Fecha(2026, 12, 1), 10, static_cast<int>(2 * n));
        cargas.push_back(importar(partes[n]).carga_id);
        const auto r = orq::analizar_carga_post_commit(1, cargas.back());
        ASSERT_EQ(r.estado, "COMPLETADO") << r.error;
        if (n == 0) continue;  // a first load closes nothing
        // The seller confirms each closure the load's sales wrote.
        pruebas::fijar_hoy(pf::Fecha(2026, 12, 1), 10, static_cast<int>(2 * n + 1));
        SQLite::Database con = abrir();
        SQLite::Statement s(con,
                            "SELECT s.oportunidad_id FROM seguimiento s JOIN seguimiento_detalles d ON "
                            "d.seguimiento_id=s.seguimiento_id WHERE d.carga_id=?");
        s.bind(1, static_cast<int64_t>(cargas.back()));
        std::vector<std::int64_t> cerradas;
        while (s.executeStep()) cerradas.push_back(s.getColumn(0).getInt64());
        for (const std::int64_t id : cerradas) {
            so::Gestion g;
            g.usuario = pf::Valor{std::string("ANA")};
            g.comentario = pf::Valor{std::string("Pedido confirmado con el cliente")};
            pruebas::registrar_gestion(con, id, pf::Valor{std::string("HECHO")}, g);
        }
    }

    // Each row that reads a recovery, in load order, with the episode in
    // force at the run its load read.
    SQLite::Database con = abrir();
    const cc::LectorCasos casos(con, 1);
    SQLite::Statement s(con,
                        "SELECT e.clave_oportunidad, a.ejecucion_antes_id, e.evolucion_comercial, e.motivo, "
                        "e.venta_cliente_carga FROM evolucion_oportunidades e JOIN analisis_cargas a ON "
                        "a.carga_id=e.carga_id WHERE a.ejecucion_antes_id IS NOT NULL ORDER BY e.carga_id");
    std::set<std::pair<std::string, std::int64_t>> recuperados;  // (key, episode) with a recovery read
    std::int64_t ya_recuperados_con_venta = 0;
    while (s.executeStep()) {
        const std::string clave = s.getColumn(0).getString();
        const std::int64_t episodio = casos.caso(clave, s.getColumn(1).getInt64()).episodio.desde;
        const std::string evolucion = s.getColumn(2).getString();
        if (evolucion == "RECUPERADO" || evolucion == "RECUPERACION_PARCIAL") {
            EXPECT_FALSE(recuperados.count({clave, episodio})) << clave << " recuperada otra vez en su episodio";
            if (evolucion == "RECUPERADO") recuperados.insert({clave, episodio});
        }
        if (s.getColumn(3).getString() == core::servicios::evolucion_seguimiento_v1::MOTIVO_YA_RECUPERADO &&
            s.getColumn(4).getDouble() > 0)
            ++ya_recuperados_con_venta;
    }
    EXPECT_FALSE(recuperados.empty());
    // The case the rule is for: another sale after the confirmed closure.
    EXPECT_GT(ya_recuperados_con_venta, 0);
}

}  // namespace

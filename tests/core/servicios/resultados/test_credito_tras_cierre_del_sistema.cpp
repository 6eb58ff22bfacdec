// A case DORVA closed and a person took up since is an episode of its own: a
// history loaded month by month through the real import and evaluation, two
// sellers working open RECUPERAR cases after every load. After a load, cases
// its sales closed (and its run still lists) are taken up in one of five ways
// (a comment, an assignment to its owner, a reassignment with a management,
// its owner taking it up again with one, a person's HECHO), each leaving the
// owner it names, and the next month's file gives each client one of three
// outcomes (a purchase that recovers it, a small purchase, none). The next
// load reads each against its sales, never as the closed episode, and
// credits it to whoever managed first in the new episode: the evaluation's
// rows, AGENDA's state, OPORTUNIDADES, OPERACIÓN's rows, the verdict
// `resultados impacto` shows and `equipo cierre <vendedor>`. A person's HECHO
// after the closure is a word on it: the next load reads the case closed, the
// episode keeps its recovery and its manager. At every load, no case stands open on
// AGENDA in the episode the load read closed. Once on a past export and once
// on current data under a set clock.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "core/entrada/importador_soporte.hpp"
#include "core/servicios/gestion_prueba.hpp"
#include "core/plataforma/errores.hpp"
#include "core/plataforma/fechas.hpp"
#include "core/plataforma/formato.hpp"
#include "core/servicios/equipo/equipo_cierre.hpp"
#include "core/servicios/equipo/equipo_gerencial.hpp"
#include "core/servicios/equipo/oportunidades_panel.hpp"
#include "core/servicios/equipo/oportunidades_unificadas.hpp"
#include "core/servicios/evolucion/evolucion_seguimiento.hpp"
#include "core/servicios/evolucion/orquestador_evolucion.hpp"
#include "core/servicios/historial_generado.hpp"
#include "core/servicios/desenlaces_prueba.hpp"
#include "core/servicios/historial_por_meses.hpp"
#include "core/servicios/reglas/ciclo_casos.hpp"
#include "core/servicios/reglas/ciclo_casos_credito.hpp"
#include "core/servicios/reglas/clientes_gestionables.hpp"
#include "core/servicios/reglas/seguimiento_orbel.hpp"
#include "core/servicios/reglas/vocabulario_casos.hpp"
#include "core/servicios/resultados/resultados.hpp"
#include "core/servicios/resultados/resultados_principal.hpp"
#include "soporte/reloj.hpp"

namespace {

namespace orq = core::servicios::orquestador_evolucion_v1;
namespace es = core::servicios::evolucion_seguimiento_v1;
namespace op = core::servicios::resultados_principal_v2;
namespace rv = core::servicios::resultados_v1;
namespace cc = core::servicios::ciclo_casos;
namespace eg = core::servicios::equipo_gerencial;
namespace ci = core::servicios::equipo_cierre_v33;
namespace ou = core::servicios::oportunidades_unificadas;
namespace opn = core::servicios::oportunidades_panel;
namespace so = core::servicios::seguimiento_orbel;
namespace pf = core::plataforma;
using pf::Fecha;
using namespace pruebas::importacion;
using namespace pruebas::casos;

enum class Acto { comentario, asignacion, reasignacion, retomada, hecho };
const char* nombre(Acto a) {
    switch (a) {
        case Acto::comentario: return "comentario";
        case Acto::asignacion: return "asignación";
        case Acto::reasignacion: return "reasignación";
        case Acto::retomada: return "retomada por su responsable";
        case Acto::hecho: return "HECHO de una persona";
    }
    return "";
}

// A case the system closed and a person took up after.
struct Tomado {
    std::string clave, codigo_cliente;
    Acto acto = Acto::comentario;
    Desenlace desenlace = Desenlace::cae;
    std::int64_t carga = 0;            // the load whose sales closed it
    std::int64_t gestion_cerrada = 0;  // the closed episode's first management
    std::string primero;               // its seller
    std::int64_t acto_id = 0;          // the follow-up action of the act (0: an assignment alone)
    std::string quien;                 // who took it up
    std::int64_t episodio = 0;         // the episode the act belongs to
};

class CreditoTrasCierreDelSistema : public ::testing::TestWithParam<bool> {};

TEST_P(CreditoTrasCierreDelSistema, UnCasoRetomadoTrasElCierreEsUnEpisodioNuevo) {
    const bool al_dia = GetParam();
    const HistoriaPorMeses h(
        pruebas::nueva_carpeta_aplicacion(al_dia ? "cierre_sistema_al_dia" : "cierre_sistema_pasada"), al_dia);
    const auto& historia = h.historia;
    const auto& meses = h.meses;
    const auto& partes = h.partes;
    const auto ahora = [&](std::size_t n, int paso) { h.ahora(n, paso); };
    pruebas::RelojFijo reloj(h.primer_dia(), 9);

    // Each act with each outcome, once.
    std::vector<std::pair<Acto, Desenlace>> pendientes;
    for (const Acto a : {Acto::comentario, Acto::asignacion, Acto::reasignacion, Acto::retomada, Acto::hecho})
        for (const Desenlace d : {Desenlace::recupera, Desenlace::parcial, Desenlace::cae})
            pendientes.emplace_back(a, d);
    std::vector<Tomado> tomados;
    std::int64_t leidos_cerrados = 0;
    for (std::size_t n = 0; n < partes.size(); ++n) {
        SCOPED_TRACE("carga " + std::to_string(n + 1));
        ahora(n, 0);
        const std::int64_t carga = importar(partes[n]).carga_id;
        const auto r = orq::analizar_carga_post_commit(1, carga);
        ASSERT_EQ(r.estado, "COMPLETADO") << r.error;
        SQLite::Database con = abrir();
        {
            // What AGENDA shows open is what the next load reads: no case it
            // reads closed stands open there in that episode.
            const cc::LectorCasos casos(con, 1);
            so::LectorEstados agenda(con);
            SQLite::Statement s(con,
                                "SELECT clave_oportunidad FROM evolucion_oportunidades WHERE carga_id=? AND motivo=?");
            s.bind(1, static_cast<int64_t>(carga));
            s.bind(2, es::MOTIVO_CASO_CERRADO);
            while (s.executeStep()) {
                const std::string clave = s.getColumn(0).getString();
                ++leidos_cerrados;
                const bool abierto = !core::servicios::vocabulario_casos::estado_de_cierre(
                    agenda.consultar(oportunidad_mas_reciente(clave)).estado);
                if (abierto) EXPECT_GT(casos.caso(clave).episodio.desde, *r.ejecucion_antes_id) << clave;
            }
        }
        // The cases taken up after the load before: read against this load's
        // sales. OPORTUNIDADES' base state of each key, as the panel reads its rows.
        const cc::LectorCasos casos_tras(con, 1);
        std::map<std::string, std::string> base;
        {
            const auto os = eg::oportunidades_supervision(con, 1);
            for (const auto& fila : opn::universo_unificado(os.oportunidades, {}, os.supervision, {}, {}))
                base[opn::texto(fila.fila["clave_oportunidad"])] = opn::estado_base(fila.fila);
        }
        for (const Tomado& t : tomados) {
            if (t.carga + 1 != carga) continue;
            SCOPED_TRACE(t.clave + ": " + nombre(t.acto) + ", " + nombre(t.desenlace));
            const FilaCarga f = fila_de(carga, t.clave);
            ASSERT_TRUE(f.existe);
            EXPECT_EQ(f.venta > 0, t.desenlace != Desenlace::cae);
            const bool persona = t.acto == Acto::hecho;
            if (persona) {
                // A word on the closure: the load reads the case DORVA closed,
                // its recovery counted, its manager the first.
                EXPECT_TRUE(f.motivo == es::MOTIVO_CASO_CERRADO || f.motivo == es::MOTIVO_YA_RECUPERADO) << f.motivo;
                EXPECT_EQ(f.evolucion, "SIN_CAMBIO");
                if (f.gestion_previa) EXPECT_EQ(f.primera_gestion, t.gestion_cerrada);
            } else {
                EXPECT_NE(f.motivo, es::MOTIVO_CASO_CERRADO);
                EXPECT_NE(f.primera_gestion, t.gestion_cerrada);
                EXPECT_EQ(f.gestion_previa, t.acto_id ? 1 : 0);
                if (t.acto_id) EXPECT_EQ(f.primera_gestion, t.acto_id);
                EXPECT_NE(f.motivo, es::MOTIVO_YA_RECUPERADO);
                if (f.antes == "SIGUE_PENDIENTE") {
                    if (t.desenlace == Desenlace::recupera) EXPECT_EQ(f.evolucion, "RECUPERADO");
                    if (t.desenlace == Desenlace::parcial)
                        EXPECT_TRUE(core::servicios::vocabulario_casos::evolucion_mejora(f.evolucion)) << f.evolucion;
                }
            }
            // Closed by the sale that resolves it, and so on AGENDA and
            // OPORTUNIDADES; open otherwise, or once the run after the load
            // began its next episode (a person's closure read worse).
            const bool cerrado_por_la_venta = !persona && f.evolucion == "RECUPERADO";
            EXPECT_EQ(cierres_automaticos(carga, t.clave), cerrado_por_la_venta ? 1 : 0);
            const bool cerrado =
                (persona || cerrado_por_la_venta) && casos_tras.caso(t.clave).episodio.numero == t.episodio;
            const std::int64_t id = oportunidad_mas_reciente(t.clave);
            const std::string estado = pf::texto_valor(so::consultar_estado(con, id).estado);
            EXPECT_EQ(core::servicios::vocabulario_casos::estado_de_cierre(pf::Valor{estado}), cerrado) << estado;
            if (const auto it = base.find(t.clave); it != base.end())
                EXPECT_EQ(it->second == "HECHO", cerrado) << it->second;
        }
        if (n + 1 == partes.size()) break;

        // The cases this load's sales closed in an episode ANA or BETO owned and worked,
        // that the run after the load still lists: each taken up one way, its
        // client given one outcome next month.
        ahora(n, 1);
        if (contar("SELECT COUNT(*) FROM sqlite_master WHERE name='seguimiento_detalles'") > 0) {
            std::vector<Tomado> nuevos;
            {
                const cc::LectorCasos casos(con, 1);
                const cc::CreditoPorCarga credito(con, casos);
                SQLite::Statement s(
                    con,
                    "SELECT DISTINCT o.clave_oportunidad, c.id_cliente_origen, c.razon_social FROM seguimiento s "
                    "JOIN seguimiento_detalles d ON d.seguimiento_id=s.seguimiento_id JOIN oportunidades o ON "
                    "o.oportunidad_id=s.oportunidad_id JOIN clientes c ON c.cliente_id_orbel=o.cliente_id_orbel "
                    "WHERE d.carga_id=? AND d.origen='VENTA_IMPORTADA' AND EXISTS (SELECT 1 FROM oportunidades p "
                    "WHERE p.clave_oportunidad=o.clave_oportunidad AND p.ejecucion_id=? AND p.familia='RECUPERAR' "
                    "AND p.producto_id_orbel IS NULL) ORDER BY o.clave_oportunidad");
                s.bind(1, static_cast<int64_t>(carga));
                s.bind(2, static_cast<int64_t>(*r.ejecucion_despues_id));
                while (s.executeStep() && !pendientes.empty()) {
                    Tomado t;
                    t.clave = s.getColumn(0).getString();
                    t.codigo_cliente = s.getColumn(1).getString();
                    if (!core::servicios::clientes_gestionables::es_cliente_gestionable(
                            pf::Valor{s.getColumn(2).getString()}))
                        continue;
                    const auto caso = casos.caso(t.clave);
                    if (!cc::cerrado_por_el_sistema(caso)) continue;
                    // An episode its owner managed first.
                    const auto* g = credito.primera_gestion(t.clave, caso.episodio.numero);
                    if (!g) continue;
                    t.gestion_cerrada = g->gestion.seguimiento_id;
                    t.primero = credito.vendedor(t.clave, caso.episodio.numero);
                    if (cc::responsable_del_episodio(con, casos, t.clave) != std::optional<std::string>(t.primero))
                        continue;
                    t.carga = carga;
                    std::tie(t.acto, t.desenlace) = pendientes.front();
                    pendientes.erase(pendientes.begin());
                    nuevos.push_back(t);
                }
            }
            for (Tomado& t : nuevos) {
                const std::int64_t id = oportunidad_mas_reciente(t.clave);
                so::Gestion g;
                switch (t.acto) {
                    case Acto::comentario:
                    case Acto::hecho:
                        t.quien = "CARLOS";
                        g.usuario = pf::Valor{t.quien};
                        g.comentario = pf::Valor{
                            std::string(t.acto == Acto::hecho ? "Pedido confirmado" : "El cliente pide otra visita")};
                        t.acto_id = pruebas::registrar_gestion(
                            con, id, pf::Valor{std::string(t.acto == Acto::hecho ? "HECHO" : "EN_GESTION")}, g);
                        if (t.acto == Acto::hecho) t.acto_id = 0;
                        break;
                    case Acto::asignacion:
                        // MI EQUIPO's assignment to the closed episode's own
                        // owner: it begins the next episode, so it is no
                        // repetition; the same assignment again is one.
                        t.quien = t.primero;
                        ASSERT_TRUE(eg::registrar_asignacion(1, id, t.quien));
                        EXPECT_THROW(eg::registrar_asignacion(1, id, t.quien), pf::ErrorValor);
                        break;
                    case Acto::reasignacion:
                    case Acto::retomada:
                        t.quien = t.acto == Acto::retomada ? t.primero : t.primero == "ANA" ? "BETO" : "ANA";
                        t.acto_id =
                            ou::guardar_asignacion_y_estado(1, id, t.quien, "EN_GESTION", "Lo sigo yo").seguimiento_id;
                        break;
                }
                const cc::LectorCasos casos(con, 1);
                t.episodio = casos.caso(t.clave).episodio.numero;
                // The owner the act leaves: none after a comment (a new episode
                // starts without one), the one it names, the closed episode's
                // after a person's HECHO.
                const std::string dueno = t.acto == Acto::comentario ? std::string() : t.quien;
                EXPECT_EQ(cc::responsable_del_episodio(con, casos, t.clave).value_or(""),
                          t.acto == Acto::hecho ? t.primero : dueno)
                    << t.clave << ": " << nombre(t.acto);
                dar_desenlace(partes[n + 1], historia, t.codigo_cliente, t.desenlace, meses[n]);
                tomados.push_back(t);
            }
        }

        // ANA and BETO take open RECUPERAR cases nobody works.
        ahora(n, 2);
        std::set<std::string> ya;
        for (const Tomado& t : tomados) ya.insert(t.clave);
        const cc::LectorCasos casos(con, 1);
        SQLite::Statement s(con,
                            "SELECT o.oportunidad_id, o.clave_oportunidad, c.razon_social FROM oportunidades o JOIN "
                            "clientes c ON c.cliente_id_orbel=o.cliente_id_orbel WHERE o.familia='RECUPERAR' AND "
                            "o.ejecucion_id=? ORDER BY o.oportunidad_id");
        s.bind(1, static_cast<int64_t>(*r.ejecucion_despues_id));
        std::vector<std::int64_t> libres;
        while (s.executeStep() && libres.size() < 60) {
            const std::string clave = s.getColumn(1).getString();
            const auto caso = casos.caso(clave);
            if (ya.count(clave) || !caso.abierto() || caso.episodio.accion_vigente) continue;
            if (!core::servicios::clientes_gestionables::es_cliente_gestionable(pf::Valor{s.getColumn(2).getString()}))
                continue;
            libres.push_back(s.getColumn(0).getInt64());
        }
        s.reset();
        for (std::size_t i = 0; i < libres.size(); ++i)
            ou::guardar_asignacion_y_estado(1, libres[i], i % 2 ? "BETO" : "ANA", "EN_GESTION", "Llamada al cliente");
    }
    EXPECT_TRUE(pendientes.empty()) << pendientes.size() << " casos de la tabla sin probar";
    EXPECT_GT(leidos_cerrados, 0);

    // The credit of each taken-up case's result, on every reader.
    SQLite::Database con = abrir();
    const cc::LectorCasos casos(con, 1);
    // OPERACIÓN of the month whose sales the next load brought (the outcome's month).
    std::map<std::string, op::ModeloOperacion> por_mes;
    const auto operacion_del_mes = [&](const std::string& mes) -> const op::ModeloOperacion& {
        auto it = por_mes.find(mes);
        if (it == por_mes.end()) {
            const Fecha primero(std::stoi(mes.substr(3)), std::stoi(mes.substr(0, 2)), 1);
            it = por_mes.emplace(mes, operacion(primero, pf::fin_de_mes(primero))).first;
        }
        return it->second;
    };
    const auto impacto = rv::analizar_resultados(1, eg::oportunidades_supervision(1).supervision);
    const auto lecturas = op::resultados_gestionados(1, std::nullopt, std::nullopt);
    const auto modelo = eg::resumen_gerencial(1, 90);
    std::map<std::string, std::set<std::string>> en_cierre;  // seller -> keys `equipo cierre` lists
    for (const char* v : {"ANA", "BETO", "CARLOS"})
        for (const auto& f : ci::supervision_de_vendedor(1, modelo, v).supervision)
            en_cierre[v].insert(rv::_txt(f["clave_oportunidad"]));
    std::int64_t acreditados = 0;
    for (const Tomado& t : tomados) {
        SCOPED_TRACE(t.clave + ": " + nombre(t.acto) + ", " + nombre(t.desenlace));
        const FilaCarga f = fila_de(t.carga + 1, t.clave);
        const bool mejora = core::servicios::vocabulario_casos::evolucion_mejora(f.evolucion);
        // Whose the new episode's result is: the person whose management came
        // first in it; nobody's without one; the closed episode's manager's
        // after a person's HECHO (no new result there).
        const std::string esperado = t.acto == Acto::hecho ? t.primero : t.acto_id ? t.quien : std::string();
        // OPERACIÓN: the key's improvement rows in the outcome's month.
        std::set<std::string> en_operacion;
        for (const auto& c : operacion_del_mes(meses[t.carga - 1]).cambio_periodo.detalle)
            if (c.clave_oportunidad == t.clave && c.tipo_cambio == "MEJORA")
                en_operacion.insert(c.origen == op::CON_GESTION ? c.responsable : std::string("sin gestión"));
        if (mejora && t.acto != Acto::hecho) {
            EXPECT_EQ(en_operacion, std::set<std::string>{esperado.empty() ? "sin gestión" : esperado});
            acreditados += !esperado.empty();
        }
        if (t.acto == Acto::hecho) EXPECT_FALSE(en_operacion.count(t.quien));
        // `resultados impacto`: the case of the new episode is its manager's, with the load's verdict.
        for (const auto& c : impacto.casos) {
            if (rv::_txt(c->fila["clave_oportunidad"]) != t.clave || c->episodio != t.episodio) continue;
            EXPECT_EQ(c->responsable(), esperado);
            if (mejora && t.acto != Acto::hecho && casos.caso(t.clave).episodio.numero == t.episodio)
                EXPECT_EQ(lecturas.veredicto(*c), op::ESTADO_MEJORA);
        }
        // `equipo cierre <vendedor>`: a case whose episode in force is the new
        // one is its manager's alone (its owner's, where nobody managed it).
        if (casos.caso(t.clave).episodio.numero == t.episodio && t.acto != Acto::hecho) {
            for (const auto& [v, claves] : en_cierre)
                EXPECT_EQ(claves.count(t.clave) > 0, v == (esperado.empty() ? t.quien : esperado)) << v;
        }
    }
    EXPECT_GT(acreditados, 0);
}

INSTANTIATE_TEST_SUITE_P(Historias, CreditoTrasCierreDelSistema, ::testing::Values(false, true),
                         [](const auto& i) { return i.param ? std::string("DatosAlDia") : "ExportacionPasada"; });

}  // namespace

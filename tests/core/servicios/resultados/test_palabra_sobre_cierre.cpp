// A person's word on DORVA's closure manages nothing, whatever path records
// it, and no episode is recovered twice. A history loaded month by month
// through the real import and evaluation; after each load, on cases DORVA
// closed at that load, the team records what users record, through the
// console's `oportunidad asignar` under the same clock: its seller's HECHO,
// PERDIDO or EN_GESTION, another seller's HECHO, or another seller's HECHO
// and then its own. Each case of the table gets an outcome next month (a
// purchase that recovers it, a small one, none); past the table, a few more
// cases each load get a random act. The next load's reading is checked on the
// store's rows and on every reader of managements (OPERACIÓN's month and
// year, `resultados impacto`'s cases and verdicts, `equipo cierre`), and
// after every load: no episode recovered twice (a recovery of a case DORVA
// closed at an earlier load only after a person took it up, and only against
// what the client bought after that closure), no word an assignment or a
// management, every reader's open count the one set of open cases and every
// closed count the one set of closed ones.
// Once on a past export and once on current data under a set clock.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "core/consola/consola_proceso.hpp"
#include "core/entrada/importador_soporte.hpp"
#include "core/plataforma/fechas.hpp"
#include "core/servicios/agenda/agenda_comercial_orbel.hpp"
#include "core/servicios/desenlaces_prueba.hpp"
#include "core/servicios/equipo/equipo_cierre.hpp"
#include "core/servicios/equipo/equipo_gerencial.hpp"
#include "core/servicios/evolucion/orquestador_evolucion.hpp"
#include "core/servicios/reglas/ciclo_casos.hpp"
#include "core/servicios/reglas/ciclo_casos_credito.hpp"
#include "core/servicios/reglas/clientes_gestionables.hpp"
#include "core/servicios/reglas/estados_caso.hpp"
#include "core/servicios/reglas/vocabulario_casos.hpp"
#include "core/servicios/resultados/resultados.hpp"
#include "core/servicios/resultados/resultados_principal.hpp"
#include "core/servicios/seguimiento/seguimiento_vista_base.hpp"
#include "soporte/reloj.hpp"

namespace {

namespace orq = core::servicios::orquestador_evolucion_v1;
namespace op = core::servicios::resultados_principal_v2;
namespace rv = core::servicios::resultados_v1;
namespace cc = core::servicios::ciclo_casos;
namespace eg = core::servicios::equipo_gerencial;
namespace ci = core::servicios::equipo_cierre_v33;
namespace aco = core::servicios::agenda_comercial_orbel;
namespace vc = core::servicios::vocabulario_casos;
namespace sv = core::servicios::seguimiento_vista_base_v1;
namespace ec = core::servicios::estados_caso;
namespace pf = core::plataforma;
using pf::Fecha;
using pruebas::consola_proceso::consola;
using pruebas::consola_proceso::Salida;
using namespace pruebas::importacion;
using namespace pruebas::casos;

enum class Acto { hecho, perdido, retomado, otro_hecho, dos_hechos };
const char* nombre(Acto a) {
    switch (a) {
        case Acto::hecho: return "HECHO de su vendedor";
        case Acto::perdido: return "PERDIDO de su vendedor";
        case Acto::retomado: return "EN_GESTION de su vendedor";
        case Acto::otro_hecho: return "HECHO de otro vendedor";
        case Acto::dos_hechos: return "HECHO de otro vendedor y luego del suyo";
    }
    return "";
}
bool es_palabra(Acto a) { return a != Acto::retomado; }

struct Caso {
    Acto acto = Acto::hecho;
    bool listada = false;  // the run the closing load made lists its key again
    Desenlace desenlace = Desenlace::cae;
    std::string clave, codigo_cliente;
    std::size_t carga = 0;               // the load (index) that closed it
    std::int64_t episodio = 0;           // the closed episode
    std::vector<std::string> quienes;    // who recorded the acts
    std::vector<std::int64_t> palabras;  // the words' follow-up ids
    std::int64_t asignaciones = 0;       // the key's ASIGNAR events before the acts
    std::optional<std::string> dueno;    // the owner in force before the acts
    std::int64_t leida_contra = 0;       // the opportunity the closing load read it against
    std::string texto() const {
        return clave + ": " + nombre(acto) + (listada ? ", listada" : ", no listada") + ", " + nombre(desenlace);
    }
};

std::int64_t asignaciones_de(const std::string& clave) {
    return contar("SELECT COUNT(*) FROM equipo_asignaciones WHERE accion='ASIGNAR' AND clave_oportunidad='" + clave +
                  "'");
}

bool con_detalles() { return contar("SELECT COUNT(*) FROM sqlite_master WHERE name='seguimiento_detalles'") > 0; }

// No load reads as recovered an opportunity DORVA closed at an earlier load,
// unless a person took the case up after that closure with an open movement,
// and then by what the client bought after the closing load; and a load that
// reads an opportunity the load before read too starts from what that load
// read (a client's purchases are no new result twice).
void ningun_episodio_recuperado_dos_veces(SQLite::Database& con, std::int64_t carga) {
    if (!con_detalles()) return;  // no follow-up yet: nothing DORVA closed
    SQLite::Statement s(
        con,
        "SELECT e.clave_oportunidad, e.evolucion_comercial, (SELECT MAX(s.seguimiento_id) FROM seguimiento s JOIN "
        "seguimiento_detalles d ON d.seguimiento_id=s.seguimiento_id WHERE s.oportunidad_id=e.oportunidad_antes_id "
        "AND d.origen='VENTA_IMPORTADA' AND d.carga_id<e.carga_id), e.valor_antes, (SELECT p.valor_despues FROM "
        "evolucion_oportunidades p WHERE p.carga_id=(SELECT MAX(carga_id) FROM cargas WHERE carga_id<e.carga_id) AND "
        "p.oportunidad_antes_id=e.oportunidad_antes_id AND p.metrica_codigo=e.metrica_codigo), "
        "COALESCE(e.metrica_codigo,''), COALESCE(e.valor_despues,0), (SELECT COALESCE(SUM(v.venta_neta),0) FROM "
        "ventas v WHERE v.cliente_id_orbel=e.cliente_id_orbel AND date(v.fecha)>(SELECT date(k.fecha_maxima) FROM "
        "cargas k JOIN seguimiento_detalles d ON d.carga_id=k.carga_id JOIN seguimiento s ON "
        "s.seguimiento_id=d.seguimiento_id WHERE s.oportunidad_id=e.oportunidad_antes_id AND "
        "d.origen='VENTA_IMPORTADA' AND d.carga_id<e.carga_id ORDER BY s.seguimiento_id DESC LIMIT 1) AND "
        "date(v.fecha)<=(SELECT date(fecha_maxima) FROM cargas WHERE carga_id=e.carga_id)) FROM "
        "evolucion_oportunidades e WHERE e.carga_id=? AND e.oportunidad_antes_id IS NOT NULL");
    s.bind(1, static_cast<int64_t>(carga));
    while (s.executeStep()) {
        const std::string clave = s.getColumn(0).getString();
        SCOPED_TRACE(clave);
        if (!s.getColumn(4).isNull() && !s.getColumn(3).isNull())
            EXPECT_NEAR(s.getColumn(3).getDouble(), s.getColumn(4).getDouble(), 0.01)
                << "lo que la carga anterior leyó";
        if (s.getColumn(2).isNull() || !vc::evolucion_mejora(s.getColumn(1).getString())) continue;
        // Recovered only by what the client bought after the closing load.
        if (s.getColumn(5).getString() == "RECUPERACION_CLIENTE")
            EXPECT_LE(s.getColumn(6).getDouble(), s.getColumn(7).getDouble() + 0.01) << "lo comprado antes del cierre";
        EXPECT_GT(contar("SELECT COUNT(*) FROM seguimiento s JOIN oportunidades o ON o.oportunidad_id=s.oportunidad_id "
                         "WHERE o.clave_oportunidad='" +
                         clave + "' AND s.seguimiento_id>" + std::to_string(s.getColumn(2).getInt64()) +
                         " AND UPPER(COALESCE(s.usuario,'')) NOT LIKE '%AUTOM%' AND UPPER(TRIM(s.estado)) NOT IN "
                         "('HECHO','PERDIDO')"),
                  0)
            << "recuperada otra vez sin que una persona la retomara";
    }
}

// Every reader's count of open cases is the size of the one set.
void un_conjunto_de_abiertos(SQLite::Database& con) {
    const cc::LectorCasos casos(con, 1);
    const auto abiertos = cc::casos_abiertos(con, casos);
    std::set<std::string> claves;
    for (const auto& c : abiertos) claves.insert(c.clave);
    EXPECT_EQ(eg::oportunidades_supervision(1).casos_abiertos, static_cast<std::int64_t>(abiertos.size()));
    EXPECT_EQ(eg::posiciones_casos_abiertos(eg::resumen_gerencial(1, 90)).size(), abiertos.size());
    EXPECT_EQ(cc::contar_abiertos(con, 1), static_cast<std::int64_t>(abiertos.size()));
    // AGENDA lists every open case.
    const auto agenda = aco::claves_agenda(aco::obtener_agenda_comercial(1));
    const std::set<std::string> en_agenda(agenda.begin(), agenda.end());
    for (const auto& k : claves) EXPECT_TRUE(en_agenda.count(k)) << k << " abierta y fuera de AGENDA";
    // One set of closed cases: the strip's HECHOS and PERDIDOS and
    // SEGUIMIENTO's counters are its size; no case is open and closed at once.
    const auto cerrados = cc::casos_cerrados(con, casos);
    std::int64_t hechos = 0;
    for (const auto& k : cerrados) {
        EXPECT_FALSE(claves.count(k.clave)) << k.clave;
        hechos += k.estado == "HECHO";
    }
    const auto tablero = sv::leer_tablero(1, pf::hoy_local());
    const auto franja = sv::franja_seguimiento({}, tablero.fusion, tablero.hoy);
    EXPECT_EQ(franja.cuenta(ec::Cubeta::hechos), hechos);
    EXPECT_EQ(franja.cuenta(ec::Cubeta::perdidos), static_cast<std::int64_t>(cerrados.size()) - hechos);
    const auto indicadores = sv::calcular_indicadores(tablero.fusion.casos, tablero.fusion.stats, tablero.hoy);
    EXPECT_EQ(indicadores.de("HECHO") + indicadores.de("PERDIDO"), static_cast<std::int64_t>(cerrados.size()));
}

class PalabraSobreElCierre : public ::testing::TestWithParam<bool> {};

TEST_P(PalabraSobreElCierre, NoGestionaNadaYNingunEpisodioSeRecuperaDosVeces) {
    const bool al_dia = GetParam();
    const HistoriaPorMeses h(pruebas::nueva_carpeta_aplicacion(al_dia ? "palabra_al_dia" : "palabra_pasada"), al_dia);
    pruebas::RelojFijo reloj(h.primer_dia(), 9);
    ASSERT_EQ(h.partes.size(), 6u);

    std::vector<std::tuple<Acto, bool, Desenlace>> pendientes;
    for (const Acto a : {Acto::hecho, Acto::perdido, Acto::retomado, Acto::otro_hecho, Acto::dos_hechos})
        for (const bool listada : {false, true})
            for (const Desenlace d : {Desenlace::recupera, Desenlace::parcial, Desenlace::cae})
                pendientes.emplace_back(a, listada, d);
    std::vector<Caso> tabla;
    std::mt19937 azar(al_dia ? 1492 : 149);
    std::set<std::string> clientes_usados;
    std::int64_t palabras_leidas = 0;
    for (std::size_t n = 0; n < h.partes.size(); ++n) {
        SCOPED_TRACE("carga " + std::to_string(n + 1));
        h.ahora(n, 0);
        const std::int64_t carga = importar(h.partes[n]).carga_id;
        const auto r = orq::analizar_carga_post_commit(1, carga);
        ASSERT_EQ(r.estado, "COMPLETADO") << r.error;
        SQLite::Database con = abrir();
        ningun_episodio_recuperado_dos_veces(con, carga);
        un_conjunto_de_abiertos(con);
        if (n > 0) {
            // OPERACIÓN's headline is the size of the list under it: each case once, in the month and the year.
            const Fecha mes(std::stoi(h.meses[n - 1].substr(3)), std::stoi(h.meses[n - 1].substr(0, 2)), 1);
            for (const Fecha desde : {mes, Fecha(mes.anio(), 1, 1)}) {
                const auto m = operacion(desde, pf::fin_de_mes(mes));
                std::int64_t listadas = 0;
                for (const auto& fc : m.cambio_periodo.detalle) listadas += fc.tipo_cambio == "MEJORA";
                EXPECT_EQ(m.resultado_periodo.mejoras, listadas) << pf::texto_iso(desde);
                EXPECT_EQ(m.resultado_periodo.recuperados + m.resultado_periodo.parciales, m.resultado_periodo.mejoras);
            }
        }

        std::vector<const Caso*> leidos;
        for (const Caso& c : tabla)
            if (c.carga + 1 == n) leidos.push_back(&c);
        if (!leidos.empty()) {
            const cc::LectorCasos casos(con, 1);
            const cc::CreditoPorCarga credito(con, casos);
            const Fecha mes(std::stoi(h.meses[n - 1].substr(3)), std::stoi(h.meses[n - 1].substr(0, 2)), 1);
            const auto del_mes = operacion(mes, pf::fin_de_mes(mes));
            const auto del_anio = operacion(Fecha(mes.anio(), 1, 1), pf::fin_de_mes(mes));
            const auto impacto = rv::analizar_resultados(1, eg::oportunidades_supervision(1).supervision);
            const auto lecturas = op::resultados_gestionados(1, std::nullopt, std::nullopt);
            const auto modelo = eg::resumen_gerencial(1, 90);
            for (const Caso* c : leidos) {
                SCOPED_TRACE(c->texto());
                const FilaCarga f = fila_de(carga, c->clave);
                const bool mejora = f.existe && vc::evolucion_mejora(f.evolucion);
                if (es_palabra(c->acto)) {
                    // The closed episode stays closed: nobody holds it open,
                    // nothing reads it recovered again.
                    ++palabras_leidas;
                    EXPECT_FALSE(mejora) << f.evolucion;
                    EXPECT_EQ(asignaciones_de(c->clave), c->asignaciones);
                    EXPECT_EQ(cc::responsable_del_episodio(con, casos, c->clave), c->dueno);
                    // No reader counts the word as a management.
                    for (std::int64_t e = c->episodio; e <= casos.caso(c->clave).episodio.numero; ++e)
                        if (const auto* g = credito.primera_gestion(c->clave, e))
                            for (const std::int64_t p : c->palabras) EXPECT_NE(g->gestion.seguimiento_id, p);
                    for (const auto* m : {&del_mes, &del_anio})
                        for (const auto& fc : m->cambio_periodo.detalle)
                            if (fc.clave_oportunidad == c->clave)
                                EXPECT_NE(fc.origen, op::CON_GESTION) << fc.tipo_cambio << " " << fc.responsable;
                    for (const auto& caso : impacto.casos)
                        if (rv::_txt(caso->fila["clave_oportunidad"]) == c->clave)
                            EXPECT_LT(caso->episodio, c->episodio) << lecturas.veredicto(*caso);
                    for (const auto& quien : c->quienes)
                        for (const auto& fila : ci::supervision_de_vendedor(1, modelo, quien).supervision)
                            EXPECT_NE(rv::_txt(fila["clave_oportunidad"]), c->clave) << quien;
                } else {
                    // Taken up: read at the next load. Against the opportunity
                    // the closing load read, from what that load read: a client
                    // who keeps buying, or stops, is no second recovery of the
                    // lapse DORVA closed on; against the one the run after the
                    // closure detected, from its cut (the property above).
                    ASSERT_TRUE(f.existe);
                    EXPECT_EQ(f.gestion_previa, 1);
                    const std::int64_t contra =
                        contar("SELECT COALESCE(oportunidad_antes_id,0) FROM evolucion_oportunidades WHERE carga_id=" +
                               std::to_string(carga) + " AND clave_oportunidad='" + c->clave + "'");
                    EXPECT_EQ(contra == c->leida_contra, !c->listada);
                    if (contra == c->leida_contra) EXPECT_FALSE(mejora) << f.evolucion;
                    if (c->desenlace == Desenlace::cae) EXPECT_FALSE(mejora) << f.evolucion;
                    EXPECT_EQ(credito.responsable(c->clave, carga), c->quienes.front());
                }
            }
        }
        if (n + 1 == h.partes.size()) break;

        // Cases DORVA closed at this load that nobody managed: one act each,
        // recorded through the console under the same clock.
        h.ahora(n, 1);
        const std::string reloj_consola = h.reloj(n, 1);
        std::set<std::string> en_la_ejecucion;  // the keys of the run the load made
        {
            SQLite::Statement s(con,
                                "SELECT clave_oportunidad FROM oportunidades WHERE ejecucion_id=? AND "
                                "clave_oportunidad IS NOT NULL");
            s.bind(1, static_cast<int64_t>(*r.ejecucion_despues_id));
            while (s.executeStep()) en_la_ejecucion.insert(s.getColumn(0).getString());
        }
        std::vector<std::string> vendedores;
        {
            SQLite::Statement s(con,
                                "SELECT DISTINCT vendedor FROM clientes WHERE COALESCE(vendedor,'')<>'' ORDER BY 1");
            while (s.executeStep()) vendedores.push_back(s.getColumn(0).getString());
        }
        ASSERT_GE(vendedores.size(), 2u);
        std::vector<std::tuple<std::string, std::string, std::string>> cerrados;  // key, client's code, seller
        if (con_detalles()) {
            SQLite::Statement s(
                con,
                "SELECT DISTINCT o.clave_oportunidad, c.id_cliente_origen, COALESCE(c.vendedor,''), "
                "c.razon_social FROM seguimiento s JOIN seguimiento_detalles d ON "
                "d.seguimiento_id=s.seguimiento_id JOIN oportunidades o ON o.oportunidad_id=s.oportunidad_id JOIN "
                "clientes c ON c.cliente_id_orbel=o.cliente_id_orbel WHERE d.carga_id=? AND "
                "d.origen='VENTA_IMPORTADA' AND o.familia='RECUPERAR' ORDER BY o.clave_oportunidad");
            s.bind(1, static_cast<int64_t>(carga));
            while (s.executeStep())
                if (!s.getColumn(2).getString().empty() &&
                    core::servicios::clientes_gestionables::es_cliente_gestionable(
                        pf::Valor{s.getColumn(3).getString()}))
                    cerrados.emplace_back(s.getColumn(0).getString(), s.getColumn(1).getString(),
                                          s.getColumn(2).getString());
        }
        // Past the table, random acts on the others (the month as it comes),
        // a few per load: the properties above hold for them too.
        std::size_t al_azar = 0;
        for (const auto& [clave, codigo, vendedor] : cerrados) {
            if (al_azar >= 8) break;
            if (clientes_usados.count(codigo)) continue;
            const cc::LectorCasos casos(con, 1, clave);
            const cc::EstadoCaso caso = casos.caso(clave);
            if (!cc::cerrado_por_el_sistema(caso)) continue;
            {
                const cc::CreditoPorCarga credito(con, casos);
                if (credito.primera_gestion(clave, caso.episodio.numero)) continue;
            }
            const bool listada = en_la_ejecucion.count(clave) > 0;
            const auto it = std::find_if(pendientes.begin(), pendientes.end(),
                                         [&](const auto& p) { return std::get<1>(p) == listada; });
            Acto acto = static_cast<Acto>(azar() % 5);
            Desenlace desenlace = Desenlace::nada;
            if (it != pendientes.end()) {
                acto = std::get<0>(*it);
                desenlace = std::get<2>(*it);
                pendientes.erase(it);
            } else {
                ++al_azar;
            }
            clientes_usados.insert(codigo);
            Caso c;
            c.acto = acto;
            c.listada = listada;
            c.desenlace = desenlace;
            c.leida_contra = contar(
                "SELECT COALESCE(oportunidad_antes_id,0) FROM evolucion_oportunidades WHERE "
                "carga_id=" +
                std::to_string(carga) + " AND clave_oportunidad='" + clave + "'");
            c.clave = clave;
            c.codigo_cliente = codigo;
            c.carga = n;
            c.episodio = caso.episodio.numero;
            c.asignaciones = asignaciones_de(clave);
            c.dueno = cc::responsable_del_episodio(con, casos, clave);
            const std::string otro = vendedor == vendedores[0] ? vendedores[1] : vendedores[0];
            std::vector<std::pair<std::string, std::string>> actos;  // (who, state)
            switch (acto) {
                case Acto::hecho: actos = {{vendedor, "HECHO"}}; break;
                case Acto::perdido: actos = {{vendedor, "PERDIDO"}}; break;
                case Acto::retomado: actos = {{vendedor, "EN_GESTION"}}; break;
                case Acto::otro_hecho: actos = {{otro, "HECHO"}}; break;
                case Acto::dos_hechos: actos = {{otro, "HECHO"}, {vendedor, "HECHO"}}; break;
            }
            SCOPED_TRACE(c.texto());
            for (const auto& [quien, estado] : actos) {
                const Salida s =
                    consola({"oportunidad", "asignar", "1", std::to_string(oportunidad_mas_reciente(clave)), quien,
                             estado, "Confirmado con el cliente"},
                            {}, false, reloj_consola);
                ASSERT_EQ(s.estado, 0) << s.texto;
                const bool palabra = es_palabra(acto);
                EXPECT_NE(s.texto.find(std::string("cambio_responsable: ") + (palabra ? "no" : "sí")),
                          std::string::npos)
                    << s.texto;
                const auto i = s.texto.find("seguimiento_id: ");
                ASSERT_NE(i, std::string::npos) << s.texto;
                const std::int64_t id = std::stoll(s.texto.substr(i + 16));
                c.quienes.push_back(quien);
                if (palabra) c.palabras.push_back(id);
                const cc::LectorCasos ahora(con, 1, clave);
                EXPECT_EQ(ahora.palabra_sobre_cierre(clave, id), palabra);
                EXPECT_EQ(cc::cerrado_por_el_sistema(ahora.caso(clave)), palabra);
            }
            if (es_palabra(acto)) {
                // A word writes no assignment and changes no owner.
                EXPECT_EQ(asignaciones_de(clave), c.asignaciones);
                const cc::LectorCasos ahora(con, 1, clave);
                EXPECT_EQ(cc::responsable_del_episodio(con, ahora, clave), c.dueno);
            }
            dar_desenlace(h.partes[n + 1], h.historia, codigo, desenlace, h.meses[n]);
            tabla.push_back(std::move(c));
        }
    }
    for (const auto& [a, listada, d] : pendientes)
        ADD_FAILURE() << "sin caso: " << nombre(a) << (listada ? ", listada, " : ", no listada, ") << nombre(d);
    EXPECT_GT(palabras_leidas, 0);
}

INSTANTIATE_TEST_SUITE_P(Historias, PalabraSobreElCierre, ::testing::Values(false, true),
                         [](const auto& i) { return i.param ? std::string("DatosAlDia") : "ExportacionPasada"; });

}  // namespace

// An open case is read at every load while it stays open, whatever runs list
// its key, and a person's HECHO right after DORVA's closure is a word on it. A
// history loaded month by month through the real import and evaluation, two
// sellers working open RECUPERAR cases after every load. After each load,
// cases are chosen for one table: an act (an open case left as it stands, a
// case DORVA closed that a seller takes up with a comment, one DORVA closed
// that a seller confirms with HECHO, an open case reassigned to the other
// seller) × whether the run after the load still lists its key × its client's
// outcome next month (a purchase that recovers it, a small purchase, none, the
// month as it comes). The next load's reading is checked on every reader: the
// stored verdict and its closure, OPERACIÓN's month and year, the verdict
// `resultados impacto` shows, `equipo cierre <vendedor>` and AGENDA's order.
// After every load, every case a screen shows open was read by that load.
// Once on a past export and once on current data under a set clock.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "core/entrada/importador_soporte.hpp"
#include "core/servicios/gestion_prueba.hpp"
#include "core/plataforma/fechas.hpp"
#include "core/servicios/agenda/agenda_comercial_orbel.hpp"
#include "core/servicios/desenlaces_prueba.hpp"
#include "core/servicios/equipo/equipo_cierre.hpp"
#include "core/servicios/equipo/equipo_gerencial.hpp"
#include "core/servicios/equipo/oportunidades_panel.hpp"
#include "core/servicios/equipo/oportunidades_unificadas.hpp"
#include "core/servicios/evolucion/evolucion_seguimiento.hpp"
#include "core/servicios/evolucion/orquestador_evolucion.hpp"
#include "core/servicios/historial_generado.hpp"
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
namespace aco = core::servicios::agenda_comercial_orbel;
namespace so = core::servicios::seguimiento_orbel;
namespace vc = core::servicios::vocabulario_casos;
namespace pf = core::plataforma;
using pf::Fecha;
using namespace pruebas::importacion;
using namespace pruebas::casos;

enum class Acto { abierto, retomado, hecho, reasignado };
const char* nombre(Acto a) {
    switch (a) {
        case Acto::abierto: return "caso abierto";
        case Acto::retomado: return "retomado tras el cierre de DORVA";
        case Acto::hecho: return "HECHO de una persona tras el cierre de DORVA";
        case Acto::reasignado: return "reasignado";
    }
    return "";
}

// One row of the table: a case, what was done to it after load `carga`, and
// who its next result belongs to.
struct Caso {
    Acto acto = Acto::abierto;
    bool listada = false;  // the run after load `carga` lists its key
    Desenlace desenlace = Desenlace::nada;
    std::string clave, codigo_cliente;
    std::size_t carga = 0;             // the load (index) after which it was chosen
    std::int64_t primera_gestion = 0;  // its episode's first management (0: none)
    std::string vendedor;              // that management's seller: whose the next result is
    std::int64_t episodio = 0;         // the episode the next load reads
    std::string texto() const {
        return clave + ": " + nombre(acto) + (listada ? ", listada" : ", no listada") + ", " + nombre(desenlace);
    }
};

// A case the team took up: by whom and with which action.
struct Trabajado {
    std::string vendedor;
    std::int64_t accion = 0;
    std::int64_t episodio = 0;
};

std::set<std::string> claves_de_la_ejecucion(SQLite::Database& con, std::int64_t ejecucion) {
    std::set<std::string> r;
    SQLite::Statement s(con,
                        "SELECT clave_oportunidad FROM oportunidades WHERE ejecucion_id=? AND "
                        "clave_oportunidad IS NOT NULL");
    s.bind(1, static_cast<int64_t>(ejecucion));
    while (s.executeStep()) r.insert(s.getColumn(0).getString());
    return r;
}

std::set<std::string> leidas_por_la_carga(SQLite::Database& con, std::int64_t carga) {
    std::set<std::string> r;
    SQLite::Statement s(con, "SELECT clave_oportunidad FROM evolucion_oportunidades WHERE carga_id=?");
    s.bind(1, static_cast<int64_t>(carga));
    while (s.executeStep()) r.insert(s.getColumn(0).getString());
    return r;
}

// The client's code of a key's newest opportunity, when its client is manageable.
std::optional<std::string> cliente_gestionable(SQLite::Database& con, const std::string& clave) {
    SQLite::Statement s(con,
                        "SELECT c.id_cliente_origen, c.razon_social FROM oportunidades o JOIN clientes c ON "
                        "c.cliente_id_orbel=o.cliente_id_orbel WHERE o.clave_oportunidad=? ORDER BY o.ejecucion_id "
                        "DESC LIMIT 1");
    s.bind(1, clave);
    if (!s.executeStep() ||
        !core::servicios::clientes_gestionables::es_cliente_gestionable(pf::Valor{s.getColumn(1).getString()}))
        return std::nullopt;
    return s.getColumn(0).getString();
}

// After a load, what every screen shows open: the one count of open cases
// (AGENDA, OPORTUNIDADES' cards, MI EQUIPO), OPORTUNIDADES' open rows and
// AGENDA's actions. Each of them was read by the load.
void cada_caso_abierto_fue_leido(SQLite::Database& con, std::int64_t carga) {
    const std::set<std::string> leidas = leidas_por_la_carga(con, carga);
    std::map<std::string, std::string> abiertos;  // key -> where it shows open
    const cc::LectorCasos casos(con, 1);
    for (const auto& c : cc::casos_abiertos(con, casos)) abiertos.emplace(c.clave, "casos abiertos");
    const auto os = eg::oportunidades_supervision(con, 1);
    for (const auto& f : opn::universo_unificado(os.oportunidades, {}, os.supervision, {}, {}))
        if (const std::string clave = opn::texto(f.fila["clave_oportunidad"]);
            !clave.empty() && !vc::estado_de_cierre(pf::Valor{opn::estado_base(f.fila)}) &&
            core::servicios::clientes_gestionables::es_cliente_gestionable(f.fila["cliente"]))
            abiertos.emplace(clave, "OPORTUNIDADES");
    for (const auto& clave : aco::claves_agenda(aco::obtener_agenda_comercial(1))) abiertos.emplace(clave, "AGENDA");
    ASSERT_FALSE(abiertos.empty());
    for (const auto& [clave, donde] : abiertos) EXPECT_TRUE(leidas.count(clave)) << clave << " abierta en " << donde;
}

class CasoAbiertoEnCadaCarga : public ::testing::TestWithParam<bool> {};

TEST_P(CasoAbiertoEnCadaCarga, SeLeeEnCadaCargaYCadaLectorLeeSuVeredicto) {
    const bool al_dia = GetParam();
    const HistoriaPorMeses h(pruebas::nueva_carpeta_aplicacion(al_dia ? "caso_abierto_al_dia" : "caso_abierto_pasada"),
                             al_dia);
    const auto& historia = h.historia;
    const auto& meses = h.meses;
    const auto& partes = h.partes;
    const auto ahora = [&](std::size_t n, int paso) { h.ahora(n, paso); };
    pruebas::RelojFijo reloj(h.primer_dia(), 9);
    ASSERT_EQ(partes.size(), 6u);  // the history before, then five months: six loads

    std::vector<std::tuple<Acto, bool, Desenlace>> pendientes;
    for (const Acto a : {Acto::abierto, Acto::retomado, Acto::hecho, Acto::reasignado})
        for (const bool listada : {true, false})
            for (const Desenlace d : {Desenlace::recupera, Desenlace::parcial, Desenlace::cae, Desenlace::nada})
                pendientes.emplace_back(a, listada, d);
    std::vector<Caso> tabla;
    std::map<std::string, Trabajado> trabajados;
    std::set<std::string> usadas, clientes_usados;
    std::int64_t leidas_fuera = 0, con_mejora = 0;
    for (std::size_t n = 0; n < partes.size(); ++n) {
        SCOPED_TRACE("carga " + std::to_string(n + 1));
        ahora(n, 0);
        const std::int64_t carga = importar(partes[n]).carga_id;
        const auto r = orq::analizar_carga_post_commit(1, carga);
        ASSERT_EQ(r.estado, "COMPLETADO") << r.error;
        ASSERT_TRUE(r.error_evaluacion.empty()) << r.error_evaluacion;
        SQLite::Database con = abrir();
        cada_caso_abierto_fue_leido(con, carga);
        const std::set<std::string> en_la_ejecucion = claves_de_la_ejecucion(con, *r.ejecucion_despues_id);

        // The table's cases chosen after the load before: this load's reading.
        std::vector<const Caso*> leidos;
        for (const Caso& c : tabla)
            if (c.carga + 1 == n) leidos.push_back(&c);
        if (!leidos.empty()) {
            const cc::LectorCasos casos(con, 1);
            const cc::CreditoPorCarga credito(con, casos);
            // The readers as they stand after the load.
            const Fecha mes(std::stoi(meses[n - 1].substr(3)), std::stoi(meses[n - 1].substr(0, 2)), 1);
            const auto del_mes = operacion(mes, pf::fin_de_mes(mes));
            const auto del_anio = operacion(Fecha(mes.anio(), 1, 1), pf::fin_de_mes(mes));
            const auto impacto = rv::analizar_resultados(1, eg::oportunidades_supervision(1).supervision);
            const auto lecturas = op::resultados_gestionados(1, std::nullopt, std::nullopt);
            const auto modelo = eg::resumen_gerencial(1, 90);
            std::map<std::string, std::set<std::string>> en_cierre;  // seller -> keys `equipo cierre` lists
            for (const char* v : {"ANA", "BETO", "CARLOS"})
                for (const auto& f : ci::supervision_de_vendedor(1, modelo, v).supervision)
                    en_cierre[v].insert(rv::_txt(f["clave_oportunidad"]));
            // AGENDA's order: the latest analysis' cases, then the others.
            const auto agenda = aco::claves_agenda(aco::obtener_agenda_comercial(1));
            bool fuera_visto = false;
            for (const auto& clave : agenda) {
                const bool fuera = !en_la_ejecucion.count(clave);
                EXPECT_FALSE(fuera_visto && !fuera) << clave << " listada después de un caso fuera del análisis";
                fuera_visto = fuera_visto || fuera;
            }
            const std::set<std::string> en_agenda(agenda.begin(), agenda.end());

            for (const Caso* c : leidos) {
                SCOPED_TRACE(c->texto());
                const FilaCarga f = fila_de(carga, c->clave);
                const bool despues = en_la_ejecucion.count(c->clave) > 0;
                const bool mejora = vc::evolucion_mejora(f.evolucion);
                if (c->acto == Acto::hecho) {
                    // A word on DORVA's closure: the load reads the case closed
                    // while its run lists it, and nothing once the key left the runs.
                    if (!c->listada) {
                        // Unless the run after detects it anew: a new alert.
                        EXPECT_TRUE(!f.existe || f.evolucion == "NUEVA_ALERTA") << f.evolucion;
                    } else {
                        ASSERT_TRUE(f.existe);
                        EXPECT_EQ(f.evolucion, "SIN_CAMBIO");
                        EXPECT_TRUE(f.motivo == es::MOTIVO_CASO_CERRADO || f.motivo == es::MOTIVO_YA_RECUPERADO)
                            << f.motivo;
                        if (f.gestion_previa) EXPECT_EQ(f.primera_gestion, c->primera_gestion);
                    }
                    EXPECT_EQ(cierres_automaticos(carga, c->clave), 0);
                    // Closed still, unless the run after the load detected it anew.
                    const cc::EstadoCaso ahora_caso = casos.caso(c->clave);
                    EXPECT_EQ(ahora_caso.abierto(), ahora_caso.episodio.numero > c->episodio);
                } else {
                    // In a person's hands: read whatever runs list it, against
                    // this load's sales, credited to its episode's first manager.
                    ASSERT_TRUE(f.existe);
                    leidas_fuera += !c->listada;
                    if (c->desenlace == Desenlace::cae) EXPECT_EQ(f.venta, 0.0);
                    if (c->desenlace == Desenlace::recupera || c->desenlace == Desenlace::parcial)
                        EXPECT_GT(f.venta, 0.0);
                    // Against a habitual level: without one a purchase is never a whole recovery.
                    if (f.antes == "SIGUE_PENDIENTE" && f.habitual > 0 && c->desenlace == Desenlace::recupera)
                        EXPECT_EQ(f.evolucion, "RECUPERADO");
                    if (f.antes == "SIGUE_PENDIENTE" && c->desenlace == Desenlace::parcial) EXPECT_TRUE(mejora);
                    if (c->desenlace == Desenlace::cae) EXPECT_FALSE(mejora) << f.evolucion;
                    // A fall of a case the run after lacks is no deterioration.
                    if (!despues) EXPECT_NE(f.evolucion, "EMPEORO");
                    EXPECT_EQ(f.gestion_previa, 1);
                    EXPECT_EQ(f.primera_gestion, c->primera_gestion);
                    EXPECT_EQ(credito.responsable(c->clave, carga), c->vendedor);
                    // Closed by the sale that recovers it; open otherwise.
                    const bool recuperado = f.evolucion == "RECUPERADO";
                    EXPECT_EQ(cierres_automaticos(carga, c->clave), recuperado ? 1 : 0);
                    const cc::EstadoCaso ahora_caso = casos.caso(c->clave);
                    if (ahora_caso.episodio.numero == c->episodio) {
                        EXPECT_EQ(ahora_caso.abierto(), !recuperado);
                        // Open and no longer in the latest analysis: on AGENDA after the current cases.
                        if (!recuperado && !despues) EXPECT_TRUE(en_agenda.count(c->clave));
                    }
                    con_mejora += mejora;
                }
                // OPERACIÓN: one row per case in the month and in the year, its
                // latest reading, credited to its episode's first manager.
                const std::int64_t episodios = casos.caso(c->clave).episodio.numero + 1;
                const std::string tipo = mejora ? "MEJORA" : f.evolucion == "EMPEORO" ? "DETERIORO" : "";
                for (const auto* m : {&del_mes, &del_anio}) {
                    SCOPED_TRACE(m == &del_mes ? "OPERACIÓN del mes" : "OPERACIÓN del año");
                    std::vector<const op::FilaCambio*> filas, de_la_carga;
                    for (const auto& fc : m->cambio_periodo.detalle)
                        if (fc.clave_oportunidad == c->clave &&
                            (fc.tipo_cambio == "MEJORA" || fc.tipo_cambio == "DETERIORO")) {
                            filas.push_back(&fc);
                            if (fc.fecha_resultado.value_or("") == f.fecha_resultado) de_la_carga.push_back(&fc);
                        }
                    EXPECT_LE(static_cast<std::int64_t>(filas.size()), episodios);
                    if (c->acto == Acto::hecho) {
                        for (const auto* fc : filas) EXPECT_NE(fc->responsable, "CARLOS");
                        continue;
                    }
                    if (tipo.empty()) {
                        EXPECT_TRUE(de_la_carga.empty());
                        continue;
                    }
                    ASSERT_EQ(de_la_carga.size(), 1u);
                    EXPECT_EQ(de_la_carga[0]->tipo_cambio, tipo);
                    EXPECT_EQ(de_la_carga[0]->origen, op::CON_GESTION);
                    EXPECT_EQ(de_la_carga[0]->responsable, c->vendedor);
                }
                // `resultados impacto`: the verdict of the case the load read is the load's.
                const auto episodio = credito.episodio(c->clave, carga);
                for (const auto& caso : impacto.casos) {
                    if (rv::_txt(caso->fila["clave_oportunidad"]) != c->clave || !episodio ||
                        caso->episodio != *episodio || c->acto == Acto::hecho)
                        continue;
                    EXPECT_EQ(caso->responsable(), c->vendedor);
                    if (mejora) EXPECT_EQ(lecturas.veredicto(*caso), op::ESTADO_MEJORA);
                    if (f.evolucion == "EMPEORO") EXPECT_EQ(lecturas.veredicto(*caso), op::ESTADO_DETERIORO);
                }
                // `equipo cierre <vendedor>`: the case is its first manager's alone.
                if (c->acto != Acto::hecho && casos.caso(c->clave).episodio.numero == c->episodio) {
                    for (const auto& [v, claves] : en_cierre)
                        if (claves.count(c->clave)) EXPECT_EQ(v, c->vendedor);
                    if (c->acto != Acto::retomado) EXPECT_TRUE(en_cierre[c->vendedor].count(c->clave));
                }
            }
        }
        if (n + 1 == partes.size()) break;

        // The table's cases of this load, each given one outcome next month.
        ahora(n, 1);
        {
            const cc::LectorCasos casos(con, 1);
            const cc::CreditoPorCarga credito(con, casos);
            std::vector<std::pair<Caso, std::int64_t>> elegidos;  // and the opportunity to act on
            const auto elegir = [&](Acto acto, const std::string& clave, std::int64_t primera,
                                    const std::string& vendedor) {
                const bool listada = en_la_ejecucion.count(clave) > 0;
                for (auto it = pendientes.begin(); it != pendientes.end(); ++it) {
                    if (std::get<0>(*it) != acto || std::get<1>(*it) != listada) continue;
                    const auto codigo = cliente_gestionable(con, clave);
                    if (!codigo || clientes_usados.count(*codigo) || usadas.count(clave)) return;
                    Caso c;
                    c.acto = acto;
                    c.listada = listada;
                    c.desenlace = std::get<2>(*it);
                    c.clave = clave;
                    c.codigo_cliente = *codigo;
                    c.carga = n;
                    c.primera_gestion = primera;
                    c.vendedor = vendedor;
                    pendientes.erase(it);
                    usadas.insert(clave);
                    clientes_usados.insert(*codigo);
                    elegidos.emplace_back(c, oportunidad_mas_reciente(clave));
                    return;
                }
            };
            // Open cases the team took up before this load, left open by it.
            for (const auto& [clave, t] : trabajados) {
                if (usadas.count(clave)) continue;
                const cc::EstadoCaso caso = casos.caso(clave);
                if (!caso.abierto() || caso.episodio.numero != t.episodio || caso.del_sistema) continue;
                elegir(Acto::abierto, clave, t.accion, t.vendedor);
                if (!usadas.count(clave)) elegir(Acto::reasignado, clave, t.accion, t.vendedor);
            }
            // Cases this load's sales closed (none before the store's first follow-up).
            if (contar("SELECT COUNT(*) FROM sqlite_master WHERE name='seguimiento_detalles'") > 0) {
                SQLite::Statement s(
                    con,
                    "SELECT DISTINCT o.clave_oportunidad FROM seguimiento s JOIN seguimiento_detalles d ON "
                    "d.seguimiento_id=s.seguimiento_id JOIN oportunidades o ON "
                    "o.oportunidad_id=s.oportunidad_id WHERE d.carga_id=? AND d.origen='VENTA_IMPORTADA' "
                    "AND o.familia='RECUPERAR' ORDER BY o.clave_oportunidad");
                s.bind(1, static_cast<int64_t>(carga));
                while (s.executeStep()) {
                    const std::string clave = s.getColumn(0).getString();
                    const cc::EstadoCaso caso = casos.caso(clave);
                    if (usadas.count(clave) || !cc::cerrado_por_el_sistema(caso)) continue;
                    elegir(Acto::retomado, clave, 0, "CARLOS");
                    const auto* g = credito.primera_gestion(clave, caso.episodio.numero);
                    if (!usadas.count(clave))
                        elegir(Acto::hecho, clave, g ? g->gestion.seguimiento_id : 0,
                               credito.vendedor(clave, caso.episodio.numero));
                }
            }
            for (auto& [c, id] : elegidos) {
                so::Gestion g;
                switch (c.acto) {
                    case Acto::abierto: break;
                    case Acto::retomado:
                    case Acto::hecho:
                        g.usuario = pf::Valor{std::string("CARLOS")};
                        g.comentario = pf::Valor{
                            std::string(c.acto == Acto::hecho ? "Venta confirmada" : "El cliente pide otra visita")};
                        {
                            const std::int64_t accion = pruebas::registrar_gestion(
                                con, id, pf::Valor{std::string(c.acto == Acto::hecho ? "HECHO" : "EN_GESTION")}, g);
                            if (c.acto == Acto::retomado) c.primera_gestion = accion;
                        }
                        break;
                    case Acto::reasignado:
                        ou::guardar_asignacion_y_estado(1, id, c.vendedor == "ANA" ? "BETO" : "ANA", "EN_GESTION",
                                                        "Lo sigo yo");
                        break;
                }
                c.episodio = cc::LectorCasos(con, 1).caso(c.clave).episodio.numero;
                dar_desenlace(partes[n + 1], historia, c.codigo_cliente, c.desenlace, meses[n]);
                tabla.push_back(c);
            }
        }

        // ANA and BETO take open RECUPERAR cases nobody works.
        ahora(n, 2);
        const cc::LectorCasos casos(con, 1);
        SQLite::Statement s(con,
                            "SELECT o.oportunidad_id, o.clave_oportunidad FROM oportunidades o WHERE "
                            "o.familia='RECUPERAR' AND o.ejecucion_id=? ORDER BY o.oportunidad_id");
        s.bind(1, static_cast<int64_t>(*r.ejecucion_despues_id));
        std::vector<std::pair<std::int64_t, std::string>> libres;
        while (s.executeStep() && libres.size() < 60) {
            const std::string clave = s.getColumn(1).getString();
            const auto caso = casos.caso(clave);
            if (usadas.count(clave) || !caso.abierto() || caso.episodio.accion_vigente) continue;
            if (!cliente_gestionable(con, clave)) continue;
            libres.emplace_back(s.getColumn(0).getInt64(), clave);
        }
        s.reset();
        for (std::size_t i = 0; i < libres.size(); ++i) {
            const std::string vendedor = i % 2 ? "BETO" : "ANA";
            const auto guardado =
                ou::guardar_asignacion_y_estado(1, libres[i].first, vendedor, "EN_GESTION", "Llamada al cliente");
            trabajados[libres[i].second] = {
                vendedor, guardado.seguimiento_id,
                cc::LectorCasos(con, 1, libres[i].second).caso(libres[i].second).episodio.numero};
        }
    }
    for (const auto& [a, listada, d] : pendientes)
        ADD_FAILURE() << "sin caso: " << nombre(a) << (listada ? ", listada, " : ", no listada, ") << nombre(d);
    EXPECT_GT(leidas_fuera, 0);
    EXPECT_GT(con_mejora, 0);
}

INSTANTIATE_TEST_SUITE_P(Historias, CasoAbiertoEnCadaCarga, ::testing::Values(false, true),
                         [](const auto& i) { return i.param ? std::string("DatosAlDia") : "ExportacionPasada"; });

}  // namespace

// What a screen shows open is what the load reads: a case a person holds is
// never read by a load as recovered while it stands open. A load that reads a
// held case recovered closes it by that sale, credited to its episode's first
// manager; one that does not close it reads it as the open case it is,
// pending, against what its client bought since the episode began (for a
// case taken up after DORVA's closure, since the take-up, never the closed
// episode's purchases). A generated history loaded month by month through the
// console (`importar`), the team working its cases through the console
// (`oportunidad asignar`, `oportunidad retirar`, `equipo retirar`) and AGENDA's
// action. Two tests:
// - a table of (the kind of held case) × (its client buys at the next load,
//   partly, not at all, or only at the load after), read on the load's stored
//   rows, on `evolucion ultima` and on the open and closed sets every screen
//   lists; the readers that show the case's owner or count it add their
//   columns to the same rows (where `comprobar_lectura` is called);
// - a property over a random story of loads, take-ups, reassignments,
//   withdrawals and words on DORVA's closures (DORVA_AZAR_SEMILLA and
//   DORVA_AZAR_HISTORIAS for a wider run): after every load, every case held
//   before it was read by it, and no case left open is read recovered.
// Once on a past export and once on current data under a set clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/almacen/lectura_registros.hpp"
#include "core/consola/consola_proceso.hpp"
#include "core/entrada/importador_soporte.hpp"
#include "core/plataforma/fechas.hpp"
#include "core/servicios/agenda/agenda.hpp"
#include "core/servicios/agenda/agenda_carga.hpp"
#include "core/servicios/agenda/agenda_v3_pantalla.hpp"
#include "core/servicios/desenlaces_prueba.hpp"
#include "core/servicios/equipo/equipo_gerencial.hpp"
#include "core/servicios/equipo/oportunidades_panel.hpp"
#include "core/servicios/evolucion/evolucion_seguimiento_bloques.hpp"
#include "core/servicios/reglas/ciclo_casos.hpp"
#include "core/servicios/reglas/ciclo_casos_credito.hpp"
#include "core/servicios/reglas/clientes_gestionables.hpp"
#include "core/servicios/resumen/resumen.hpp"
#include "core/servicios/seguimiento/seguimiento_vista_base.hpp"
#include "soporte/reloj.hpp"

namespace {

namespace cc = core::servicios::ciclo_casos;
namespace es = core::servicios::evolucion_seguimiento_v1;
namespace lr = core::servicios::lectura_registros;
namespace av3 = core::servicios::agenda;
namespace pf = core::plataforma;
namespace eg = core::servicios::equipo_gerencial;
namespace opp = core::servicios::oportunidades_panel;
namespace sv = core::servicios::seguimiento_vista_base_v1;
using pruebas::consola_proceso::consola;
using pruebas::consola_proceso::Salida;
using namespace pruebas::importacion;
using namespace pruebas::casos;

// ---- The story's steps, through the console ---------------------------------------

// Loads part `n` of the history through the console under its clock; the load's id.
std::int64_t cargar(const HistoriaPorMeses& h, std::size_t n) {
    h.ahora(n, 0);
    const Salida s = consola({"importar", h.partes[n].string(), "EMPRESA"}, {}, false, h.reloj(n, 0));
    EXPECT_EQ(s.estado, 0) << s.texto;
    return contar("SELECT COALESCE(MAX(carga_id),0) FROM cargas");
}

void correr(const std::vector<std::string>& args, const std::string& reloj) {
    const Salida s = consola(args, {}, false, reloj);
    EXPECT_EQ(s.estado, 0) << s.texto;
}

// `oportunidad asignar`; a postponement to 20 days after the clock's day.
void asignar(std::int64_t oportunidad, const std::string& quien, const std::string& estado, const std::string& reloj) {
    std::vector<std::string> a{"oportunidad",           "asignar", "1", std::to_string(oportunidad), quien, estado,
                               "Seguimiento del equipo"};
    if (estado == "POSPUESTO") a.push_back(pf::texto_iso(*pf::fecha_desde_iso(reloj.substr(0, 10)) + 20));
    correr(a, reloj);
}

// A case as the team can work it: its key's newest opportunity, its client's code and seller.
struct Candidato {
    std::string clave, codigo, vendedor;
    std::int64_t oportunidad = 0;
    bool listada = true;  // the latest run lists its key: the next load reads it
};

// The cases of the latest run nobody touched yet, of manageable clients with
// a seller; with `cliente`, only those the evaluation reads by the client's
// purchases (RECUPERAR_CLIENTE), so that an outcome written into the next
// month reads as the table says.
std::vector<Candidato> sin_tocar(SQLite::Database& con, bool cliente) {
    std::vector<Candidato> r;
    SQLite::Statement s(con,
                        "SELECT o.*, c.id_cliente_origen AS codigo, COALESCE(c.vendedor,'') AS vendedor_cliente, "
                        "c.razon_social AS cliente FROM oportunidades o JOIN clientes c ON "
                        "c.cliente_id_orbel=o.cliente_id_orbel WHERE o.ejecucion_id=(SELECT MAX(ejecucion_id) FROM "
                        "ejecuciones_orbel) AND o.familia='RECUPERAR' AND o.es_prioridad_principal=1 AND NOT EXISTS "
                        "(SELECT 1 FROM seguimiento x JOIN oportunidades y ON y.oportunidad_id=x.oportunidad_id WHERE "
                        "y.clave_oportunidad=o.clave_oportunidad) AND NOT EXISTS (SELECT 1 FROM equipo_asignaciones a "
                        "WHERE a.clave_oportunidad=o.clave_oportunidad) ORDER BY o.oportunidad_id");
    while (s.executeStep()) {
        const pf::Registro o = lr::fila(s);
        if (lr::texto_o_vacio(o["vendedor_cliente"]).empty() ||
            !core::servicios::clientes_gestionables::es_cliente_gestionable(o["cliente"]))
            continue;
        if (cliente && es::detalle::_incidence(o).first != "RECUPERAR_CLIENTE") continue;
        r.push_back({lr::texto_o_vacio(o["clave_oportunidad"]), lr::texto_o_vacio(o["codigo"]),
                     lr::texto_o_vacio(o["vendedor_cliente"]), lr::entero(o["oportunidad_id"]).value_or(0)});
    }
    return r;
}

// The RECUPERAR cases DORVA closed at load `carga` that nobody spoke on since.
std::vector<Candidato> cerrados_por_dorva(SQLite::Database& con, std::int64_t carga, bool cliente) {
    std::vector<Candidato> r;
    if (!con_detalles()) return r;  // nothing closed yet
    SQLite::Statement s(con,
                        "SELECT o.*, c.id_cliente_origen AS codigo, COALESCE(c.vendedor,'') AS vendedor_cliente, "
                        "c.razon_social AS cliente FROM seguimiento x JOIN seguimiento_detalles d ON "
                        "d.seguimiento_id=x.seguimiento_id JOIN oportunidades o ON o.oportunidad_id=x.oportunidad_id "
                        "JOIN clientes c ON c.cliente_id_orbel=o.cliente_id_orbel WHERE d.carga_id=? AND "
                        "d.origen='VENTA_IMPORTADA' AND o.familia='RECUPERAR' ORDER BY o.clave_oportunidad");
    s.bind(1, static_cast<int64_t>(carga));
    while (s.executeStep()) {
        const pf::Registro o = lr::fila(s);
        const std::string clave = lr::texto_o_vacio(o["clave_oportunidad"]);
        if (lr::texto_o_vacio(o["vendedor_cliente"]).empty() ||
            !core::servicios::clientes_gestionables::es_cliente_gestionable(o["cliente"]))
            continue;
        if (cliente && es::detalle::_incidence(o).first != "RECUPERAR_CLIENTE") continue;
        const cc::LectorCasos casos(con, 1, clave);
        if (!cc::cerrado_por_el_sistema(casos.caso(clave)) || casos.caso(clave).estado != "HECHO" ||
            !casos.caso(clave).del_sistema)
            continue;
        r.push_back({clave, lr::texto_o_vacio(o["codigo"]), lr::texto_o_vacio(o["vendedor_cliente"]),
                     oportunidad_mas_reciente(clave),
                     contar("SELECT COUNT(*) FROM oportunidades WHERE clave_oportunidad='" + clave +
                            "' AND ejecucion_id=(SELECT MAX(ejecucion_id) FROM ejecuciones_orbel)") > 0});
    }
    return r;
}

std::vector<std::string> vendedores(SQLite::Database& con) {
    std::vector<std::string> r;
    SQLite::Statement s(con, "SELECT DISTINCT vendedor FROM clientes WHERE COALESCE(vendedor,'')<>'' ORDER BY 1");
    while (s.executeStep()) r.push_back(s.getColumn(0).getString());
    return r;
}

// ---- What a load read ----------------------------------------------------------------

// `evolucion ultima`'s line of a key: "antes -> despues | evolución | gestión g"; empty without one.
std::string en_evolucion_ultima(const std::string& salida, const std::string& clave) {
    std::istringstream lineas(salida);
    std::string l;
    while (std::getline(lineas, l)) {
        const auto i = l.find(clave + " | ");
        if (i == std::string::npos || l.find_first_not_of(' ') != i) continue;
        std::vector<std::string> partes;
        std::size_t desde = i;
        for (std::size_t j; (j = l.find(" | ", desde)) != std::string::npos; desde = j + 3)
            partes.push_back(l.substr(desde, j - desde));
        partes.push_back(l.substr(desde));
        if (partes.size() < 6) return l;
        return partes[3] + " | " + partes[4] + " | " + partes[5];
    }
    return {};
}

// The episode the load read the case in, and whether it stands open now in that episode.
struct Episodios {
    std::int64_t leido = 0;
    bool abierto_en_el_leido = false;
};
Episodios episodios(SQLite::Database& con, const cc::LectorCasos& casos, std::int64_t carga, const std::string& clave,
                    std::int64_t ejecucion_antes) {
    cc::CargasDeCierres cargas(con);
    Episodios r;
    r.leido = casos.caso_de_la_carga(clave, ejecucion_antes, carga, cargas).episodio.numero;
    const cc::EstadoCaso ahora = casos.caso(clave);
    r.abierto_en_el_leido = ahora.abierto() && ahora.episodio.numero == r.leido;
    return r;
}

std::set<std::string> abiertos(SQLite::Database& con, const cc::LectorCasos& casos) {
    std::set<std::string> r;
    for (const auto& c : cc::casos_abiertos(con, casos)) r.insert(c.clave);
    return r;
}

// The cases a person holds open before a load, as every screen lists them:
// open, with a person's action in force or an owner in force.
std::set<std::string> en_manos(SQLite::Database& con) {
    const cc::LectorCasos casos(con, 1);
    std::set<std::string> suyos;
    for (const auto& k : casos.en_gestion_abierta()) suyos.insert(k);
    for (const auto& [k, quien] : cc::responsables_de_episodios(con, casos)) suyos.insert(k);
    std::set<std::string> r;
    for (const auto& k : abiertos(con, casos))
        if (suyos.count(k)) r.insert(k);
    return r;
}

// After load `carga`: every case held before it was read by it; no case a
// person holds open (their action in force) reads recovered; every row read
// recovered, before the load or after it, is of an episode that stands
// closed now (this load closed it, or it was closed before it), so that no
// screen lists open a case the load read recovered; and a row that reads a
// rise to RECUPERADO is a closure this load wrote.
void ningun_caso_abierto_leido_recuperado(SQLite::Database& con, std::int64_t carga,
                                          const std::set<std::string>& en_manos_antes) {
    for (const auto& clave : en_manos_antes) EXPECT_TRUE(fila_de(carga, clave).existe) << clave << " sin leer";
    const cc::LectorCasos casos(con, 1);
    std::set<std::string> de_una_persona;
    for (const auto& k : casos.en_gestion_abierta()) de_una_persona.insert(k);
    SQLite::Statement s(con,
                        "SELECT e.clave_oportunidad, COALESCE(e.estado_evolucion_antes,''), "
                        "COALESCE(e.estado_evolucion_despues,''), e.evolucion_comercial, a.ejecucion_antes_id FROM "
                        "evolucion_oportunidades e JOIN analisis_cargas a ON a.carga_id=e.carga_id WHERE e.carga_id=? "
                        "AND e.oportunidad_antes_id IS NOT NULL AND (e.estado_evolucion_antes='RECUPERADO' OR "
                        "e.estado_evolucion_despues='RECUPERADO')");
    s.bind(1, static_cast<int64_t>(carga));
    std::int64_t leidas = 0;
    while (s.executeStep()) {
        const std::string clave = s.getColumn(0).getString();
        SCOPED_TRACE(clave + ": " + s.getColumn(1).getString() + " -> " + s.getColumn(2).getString() + " | " +
                     s.getColumn(3).getString());
        ++leidas;
        if (s.getColumn(2).getString() == "RECUPERADO") EXPECT_FALSE(de_una_persona.count(clave)) << "en manos";
        EXPECT_FALSE(episodios(con, casos, carga, clave, s.getColumn(4).getInt64()).abierto_en_el_leido)
            << "abierta en el episodio que la carga leyó recuperado";
        if (s.getColumn(3).getString() == "RECUPERADO")
            EXPECT_EQ(con_detalles() ? cierres_automaticos(carga, clave) : 0, 1);
    }
    EXPECT_GT(leidas, 0) << "ninguna lectura recuperada que comprobar";
}

// ---- The table ---------------------------------------------------------------------------

enum class Tenencia { desde_deteccion, retomado, reasignado, retirado, palabra };
const char* nombre(Tenencia t) {
    switch (t) {
        case Tenencia::desde_deteccion: return "en gestión desde su detección";
        case Tenencia::retomado: return "retomado tras el cierre de DORVA";
        case Tenencia::reasignado: return "reasignado a otro vendedor";
        case Tenencia::retirado: return "en gestión y retirado su responsable";
        case Tenencia::palabra: return "HECHO de su vendedor sobre el cierre de DORVA";
    }
    return "";
}
enum class Compra { siguiente, parcial, ninguna, despues };
const char* nombre(Compra c) {
    switch (c) {
        case Compra::siguiente: return "compra que recupera en la carga siguiente";
        case Compra::parcial: return "compra parcial";
        case Compra::ninguna: return "sin compra";
        case Compra::despues: return "sin compra y luego compra que recupera";
    }
    return "";
}

struct Fila {
    Tenencia tenencia = Tenencia::desde_deteccion;
    Compra compra = Compra::siguiente;
    std::string clave;
    std::size_t carga = 0;      // the load (index) after which it was worked
    std::string primero;        // who managed it first in its episode: whose its result is
    std::int64_t episodio = 0;  // its episode after the acts
    std::int64_t carga_id = 0;  // the store's id of load `carga`
    std::string codigo;         // its client's code
    // Its owner in force after the acts: the seller who took it up or was
    // given it, none after a withdrawal or for a word on DORVA's closure.
    std::string responsable{};
    std::string texto() const { return clave + ": " + nombre(tenencia) + ", " + nombre(compra); }
};

// What the load after the acts (`despues` of them) reads of a row, and every
// reader that lists the case open or closed.
void comprobar_lectura(SQLite::Database& con, const Fila& f, std::int64_t carga, std::size_t despues,
                       const std::string& ultima) {
    SCOPED_TRACE(f.texto() + ", carga " + std::to_string(despues) + " tras los actos");
    const FilaCarga l = fila_de(carga, f.clave);
    ASSERT_TRUE(l.existe);
    const cc::LectorCasos casos(con, 1);
    const Episodios ep = episodios(con, casos, carga, f.clave, l.ejecucion_antes);
    const bool en_abiertos = abiertos(con, casos).count(f.clave) > 0;
    const std::string linea = en_evolucion_ultima(ultima, f.clave);
    const std::int64_t cierres = con_detalles() ? cierres_automaticos(carga, f.clave) : 0;
    if (f.tenencia == Tenencia::palabra) {
        // A client who stopped buying is detected again: a new episode, with
        // no owner, which the load after reads as any open case.
        if (despues == 2) {
            EXPECT_GT(ep.leido, f.episodio);
            EXPECT_NE(l.antes, "RECUPERADO");
            EXPECT_EQ(cierres, l.evolucion == "RECUPERADO" ? 1 : 0);
            return;
        }
        // DORVA's closure stands with the word on it: the load reads it
        // closed, recovers nothing again and writes no closure.
        EXPECT_EQ(l.evolucion, "SIN_CAMBIO");
        EXPECT_EQ(cierres, 0);
        EXPECT_FALSE(ep.abierto_en_el_leido);
        EXPECT_EQ(linea, "RECUPERADO -> RECUPERADO | SIN_CAMBIO | gestión 0");
        return;
    }
    // A held case: read as the open case it is, pending before the load,
    // against what its client bought since the episode began (the lines
    // loaded after the acts: never what its detection or a closed episode
    // read). A reading of RECUPERADO closes it by that sale, credited to the
    // episode's first manager; any other leaves it open, listed.
    EXPECT_EQ(l.antes, "SIGUE_PENDIENTE");
    EXPECT_NEAR(l.valor_antes, 0.0, 0.01) << "lo comprado antes de empezar el episodio";
    EXPECT_EQ(l.gestion_previa, 1);
    const double venta = static_cast<double>(contar(
                             "SELECT CAST(ROUND(COALESCE(SUM(v.venta_neta),0)*100) AS INTEGER) FROM ventas v JOIN "
                             "clientes c ON c.cliente_id_orbel=v.cliente_id_orbel WHERE c.id_cliente_origen='" +
                             f.codigo + "' AND v.carga_id>" + std::to_string(f.carga_id))) /
                         100;
    EXPECT_NEAR(l.valor_despues, venta, 0.01) << "lo comprado desde que empezó el episodio";
    const bool compra =
        f.compra == Compra::siguiente || f.compra == Compra::parcial || (f.compra == Compra::despues && despues == 2);
    EXPECT_EQ(venta > 0, compra);
    if (l.despues == "RECUPERADO") {
        EXPECT_EQ(l.evolucion, "RECUPERADO");
        EXPECT_EQ(cierres, 1);
        EXPECT_FALSE(ep.abierto_en_el_leido);
        const cc::CreditoPorCarga credito(con, casos);
        EXPECT_EQ(credito.responsable(f.clave, carga), f.primero);
        EXPECT_EQ(linea, "SIGUE_PENDIENTE -> RECUPERADO | RECUPERADO | gestión 1");
        return;
    }
    EXPECT_EQ(l.despues, compra ? "RECUPERACION_PARCIAL" : "SIGUE_PENDIENTE");
    EXPECT_EQ(l.evolucion, compra ? "RECUPERACION_PARCIAL" : "SIN_CAMBIO");
    EXPECT_EQ(cierres, 0);
    EXPECT_TRUE(ep.abierto_en_el_leido);
    EXPECT_TRUE(en_abiertos);
    EXPECT_EQ(linea, "SIGUE_PENDIENTE -> " + l.despues + " | " + l.evolucion + " | gestión 1");
}

// ---- The readers that show a held case's owner or count it ------------------------------

// Every reader, read once after a load through the entries the window and the
// console take: SEGUIMIENTO's board and `seguimiento tablero`, MI EQUIPO's
// model and OPORTUNIDADES' rows over it, AGENDA's records, RESUMEN.
struct Lectores {
    std::set<std::string> abiertos;
    std::map<std::string, const sv::Caso*> tablero;  // by key
    sv::LecturaTablero lectura;
    std::string consola_tablero;
    eg::ModeloEquipo modelo;
    std::map<std::string, std::string> en_equipo;  // MI EQUIPO's open cases with an owner, by key
    std::map<std::string, opp::Fila> panel;        // OPORTUNIDADES' rows, by key
    std::map<std::string, std::string> agenda;     // AGENDA's owner of each record, by key
    core::servicios::resumen::ResumenComercial resumen;
};
Lectores leer_lectores(SQLite::Database& con, const std::string& reloj) {
    Lectores l;
    {
        const cc::LectorCasos casos(con, 1);
        l.abiertos = abiertos(con, casos);
    }
    l.lectura = sv::leer_tablero(1, pf::hoy_local());
    for (const auto& c : l.lectura.fusion.casos) l.tablero[sv::clave_caso(c.fila)] = &c;
    const Salida s = consola({"seguimiento", "tablero"}, {}, false, reloj);
    EXPECT_EQ(s.estado, 0) << s.texto;
    l.consola_tablero = s.texto;
    l.modelo = eg::resumen_gerencial(1, 90);
    for (const auto* f : eg::casos_con_responsable(l.modelo))
        l.en_equipo[lr::texto_o_vacio((*f)["clave_oportunidad"])] =
            pf::recortar(lr::texto_o_vacio((*f)["responsable"]));
    std::vector<opp::Fila> filas[3];
    for (const auto& f : l.modelo.oportunidades) filas[0].push_back({f, {}});
    for (const auto& f : l.modelo.supervision) filas[1].push_back({f, {}});
    for (const auto* v : {&l.modelo.abiertos_sin_fila, &l.modelo.cerrados_sin_fila})
        for (const auto& f : *v) filas[2].push_back({f, {}});
    for (auto& f : opp::universo_unificado(filas[0], filas[1], filas[2], opp::ids_archivados_reactivacion()))
        l.panel.emplace(lr::texto_o_vacio(f.fila["clave_oportunidad"]), std::move(f));
    const auto carga = av3::cargar_agenda(
        1, true, av3::ServiciosCarga::predeterminados(), [](const std::string&) {}, [] {});
    if (carga->agenda_v6) {
        const auto sel = av3::filtrar_agenda(&*carga->agenda_v6, nullptr, {}, pf::texto_iso(pf::hoy_local()));
        for (const auto* v : {&sel.calendario, &sel.sin_fecha})
            for (const auto* r : *v)
                l.agenda[lr::texto_o_vacio((*r)["clave_oportunidad"])] = lr::texto_o_vacio((*r)["responsable_gestion"]);
    }
    l.resumen = core::servicios::resumen::leer_resumen(std::int64_t{0});
    return l;
}

// A held case on every reader after the load that read it: each names its
// owner in force and no one else (a withdrawal leaves none and the case
// waits for someone, a word on DORVA's closure makes nobody its owner), and
// counts it where the one answer puts it.
void comprobar_lectores(const Fila& f, const Lectores& l) {
    SCOPED_TRACE(f.texto() + " (responsable en vigor: " + (f.responsable.empty() ? "nadie" : f.responsable) + ")");
    const bool abierta = l.abiertos.count(f.clave) > 0;
    // SEGUIMIENTO, whose cards are the cases in motion (every open one held;
    // a closed case the run no longer lists stays history): its card's
    // "Responsable" and whether it is being worked.
    const auto t = l.tablero.find(f.clave);
    if (abierta) ASSERT_NE(t, l.tablero.end()) << "SEGUIMIENTO";
    if (t != l.tablero.end()) {
        EXPECT_EQ(sv::_txt(t->second->fila["usuario"]), f.responsable) << "SEGUIMIENTO: Responsable";
        const std::string estado = sv::_estado_visible(t->second->fila, l.lectura.hoy);
        if (abierta) EXPECT_EQ(estado, f.responsable.empty() ? "PENDIENTE" : "EN_GESTION") << "SEGUIMIENTO";
        // `seguimiento tablero`: the same owner on the case's line.
        const auto desde = l.consola_tablero.find("\ncasos: ");
        std::istringstream lineas(
            l.consola_tablero.substr(desde, l.consola_tablero.find("\nestadisticas: ", desde) - desde));
        std::string linea, del_caso;
        while (std::getline(lineas, linea))
            if (linea.find("| clave_seguimiento=" + f.clave + " |") != std::string::npos) del_caso = linea;
        ASSERT_FALSE(del_caso.empty()) << "seguimiento tablero";
        EXPECT_NE(del_caso.find("| usuario=" + f.responsable + " |"), std::string::npos) << del_caso;
    }
    // MI EQUIPO and OPORTUNIDADES: an open case is its owner's, or waits for one.
    const auto e = l.en_equipo.find(f.clave);
    if (abierta && !f.responsable.empty()) {
        ASSERT_NE(e, l.en_equipo.end()) << "MI EQUIPO";
        EXPECT_EQ(e->second, f.responsable) << "MI EQUIPO";
    } else {
        EXPECT_EQ(e, l.en_equipo.end()) << "MI EQUIPO: " << (e == l.en_equipo.end() ? "" : e->second);
    }
    const auto p = l.panel.find(f.clave);
    ASSERT_NE(p, l.panel.end()) << "OPORTUNIDADES";
    EXPECT_EQ(pf::recortar(lr::texto_o_vacio(p->second.fila["responsable"])), f.responsable) << "OPORTUNIDADES";
    if (abierta) EXPECT_EQ(opp::abierto_con_responsable(p->second.fila), !f.responsable.empty()) << "OPORTUNIDADES";
    if (abierta && f.responsable.empty()) EXPECT_EQ(opp::estado_base(p->second.fila), "POR_ASIGNAR");
    if (!abierta) EXPECT_FALSE(opp::abierto_con_responsable(p->second.fila)) << "OPORTUNIDADES: cerrada";
    // AGENDA: an open case's record names its owner, or none.
    if (abierta) {
        const auto a = l.agenda.find(f.clave);
        ASSERT_NE(a, l.agenda.end()) << "AGENDA";
        EXPECT_EQ(a->second, f.responsable) << "AGENDA";
    }
}

// What every reader counts over the whole store after a load: RESUMEN's tasks
// are MI EQUIPO's open cases with an owner, person by person; its period's
// managements and attended clients are the team's own (`es_gestion`), DORVA's
// closures and the words on them counted apart; `seguimiento tablero` names
// DORVA, never the stored automatic user.
struct Hechos {
    std::int64_t gestiones = 0, palabras = 0;
    std::set<std::string> clientes;
};
void comprobar_cuentas(const Lectores& l, const Hechos& hechos) {
    std::map<std::string, std::int64_t> por_persona;
    for (const auto& [clave, quien] : l.en_equipo) ++por_persona[quien];
    std::map<std::string, std::int64_t> tareas;
    ASSERT_TRUE(l.resumen.equipo && l.resumen.actividad);
    for (const auto& r : l.resumen.equipo->responsables) tareas[r.nombre] = r.asignadas;
    EXPECT_EQ(tareas, por_persona) << "RESUMEN: tareas por responsable";
    EXPECT_EQ(l.resumen.actividad->asignaciones_actuales, static_cast<std::int64_t>(l.en_equipo.size()))
        << "RESUMEN: Oportunidades asignadas (actual)";
    const auto& a = *l.resumen.actividad;
    EXPECT_EQ(a.gestiones, hechos.gestiones) << "RESUMEN: GESTIONES DEL PERÍODO";
    EXPECT_EQ(a.clientes_atendidos, static_cast<std::int64_t>(hechos.clientes.size())) << "RESUMEN: CLIENTES ATENDIDOS";
    EXPECT_EQ(a.palabras, hechos.palabras) << "RESUMEN: palabras sobre los cierres de DORVA";
    EXPECT_EQ(a.automaticas, contar("SELECT COUNT(*) FROM seguimiento WHERE usuario LIKE 'TORVANE%'"))
        << "RESUMEN: cierres de DORVA";
    EXPECT_EQ(l.consola_tablero.find("TORVANE"), std::string::npos) << "seguimiento tablero";
    EXPECT_NE(l.consola_tablero.find("DORVA (AUTOMÁTICO)"), std::string::npos) << "seguimiento tablero";
}

class CasoEnManosPorCarga : public ::testing::TestWithParam<bool> {};

TEST_P(CasoEnManosPorCarga, CadaCargaLoLeeComoElCasoAbiertoQueEs) {
    const bool al_dia = GetParam();
    const HistoriaPorMeses h(pruebas::nueva_carpeta_aplicacion(al_dia ? "en_manos_al_dia" : "en_manos_pasada"), al_dia);
    pruebas::RelojFijo reloj(h.primer_dia(), 9);
    std::vector<std::pair<Tenencia, Compra>> pendientes;
    for (const Tenencia t :
         {Tenencia::desde_deteccion, Tenencia::retomado, Tenencia::reasignado, Tenencia::retirado, Tenencia::palabra})
        for (const Compra c : {Compra::siguiente, Compra::parcial, Compra::ninguna, Compra::despues})
            pendientes.emplace_back(t, c);
    std::vector<Fila> tabla;
    std::set<std::string> clientes_usados;
    std::int64_t lecturas[3] = {0, 0, 0};  // the held rows read recovered, partly, pending
    Hechos hechos;                         // the team's managements and words, as the acts made them
    std::int64_t cierres_confirmados = 0;  // `equipo cierre` read on a case its seller confirmed
    for (std::size_t n = 0; n < h.partes.size(); ++n) {
        SCOPED_TRACE("carga " + std::to_string(n + 1));
        const std::int64_t carga = cargar(h, n);
        SQLite::Database con = abrir();
        const Salida ultima = consola({"evolucion", "ultima"}, {}, false, h.reloj(n, 0));
        ASSERT_EQ(ultima.estado, 0) << ultima.texto;
        std::optional<Lectores> lectores;
        std::vector<const Fila*> confirmar;  // closed by its sale: its seller confirms it
        for (const Fila& f : tabla)
            for (const std::size_t d : {std::size_t{1}, std::size_t{2}})
                if (f.carga + d == n && (d == 1 || f.compra == Compra::despues)) {
                    // The load's reading, then the readers that show the
                    // case's owner or count it (SEGUIMIENTO, `seguimiento
                    // tablero`, MI EQUIPO, OPORTUNIDADES, AGENDA; RESUMEN
                    // over the whole store below).
                    comprobar_lectura(con, f, carga, d, ultima.texto);
                    if (!lectores) lectores = leer_lectores(con, h.reloj(n, 0));
                    comprobar_lectores(f, *lectores);
                    if (f.tenencia != Tenencia::palabra) {
                        const std::string despues = fila_de(carga, f.clave).despues;
                        ++lecturas[despues == "RECUPERADO" ? 0 : despues == "RECUPERACION_PARCIAL" ? 1 : 2];
                        if (despues == "RECUPERADO" && !f.responsable.empty() && f.compra == Compra::siguiente)
                            confirmar.push_back(&f);
                    }
                }
        if (lectores) comprobar_cuentas(*lectores, hechos);
        // A case its owner held, closed by DORVA when its client bought in the
        // month after her take-up, then confirmed by her (HECHO): a word,
        // which writes no assignment and is no management, so `equipo cierre`
        // still dates her management from her take-up, and the purchases
        // that closed the case come in the 30 days after it.
        if (!confirmar.empty()) {
            h.ahora(n, 1);
            for (const Fila* f : confirmar) {
                asignar(oportunidad_mas_reciente(f->clave), f->responsable, "HECHO", h.reloj(n, 1));
                ++hechos.palabras;
            }
            const Salida cierre = consola({"equipo", "cierre"}, {}, false, h.reloj(n, 1));
            ASSERT_EQ(cierre.estado, 0) << cierre.texto;

            for (const Fila* f : confirmar) {
                std::istringstream lineas(cierre.texto);
                std::string linea;
                while (std::getline(lineas, linea)) {
                    if (linea.rfind("  " + f->clave + " | ", 0) != 0 || linea.find("| previa ") == std::string::npos)
                        continue;
                    SCOPED_TRACE(f->texto() + ": " + linea);
                    ++cierres_confirmados;
                    EXPECT_EQ(linea.find("SIN_DATOS_POSTERIORES"), std::string::npos);
                    EXPECT_EQ(linea.find("| posterior $0.00"), std::string::npos);
                }
            }
        }
        // From the second load on (the first run's habitual levels are
        // those of a history read whole), every outcome read within two loads.
        if (n == 0 || n + 2 >= h.partes.size()) continue;

        // The team's acts after the load, under its clock.
        h.ahora(n, 1);
        const std::string r = h.reloj(n, 1);
        const auto quienes = vendedores(con);
        ASSERT_GE(quienes.size(), 2u);
        auto libres = sin_tocar(con, true);
        auto cerrados = cerrados_por_dorva(con, carga, true);
        for (auto it = pendientes.begin(); it != pendientes.end();) {
            const bool de_dorva = it->first == Tenencia::retomado || it->first == Tenencia::palabra;
            auto& fuente = de_dorva ? cerrados : libres;
            // A word on a closure the latest run lists again: the next load reads it.
            const auto c = std::find_if(fuente.begin(), fuente.end(), [&](const Candidato& x) {
                return !clientes_usados.count(x.codigo) && (it->first != Tenencia::palabra || x.listada);
            });
            if (c == fuente.end()) {
                ++it;
                continue;
            }
            clientes_usados.insert(c->codigo);
            Fila f{it->first, it->second, c->clave, n, c->vendedor, 0, carga, c->codigo};
            const std::string otro = c->vendedor == quienes[0] ? quienes[1] : quienes[0];
            // Each take-up and reassignment is a management of the team; a word is none.
            const auto gestiona = [&](const std::string& quien) {
                asignar(c->oportunidad, quien, "EN_GESTION", r);
                ++hechos.gestiones;
                hechos.clientes.insert(c->codigo);
            };
            switch (f.tenencia) {
                case Tenencia::desde_deteccion:
                case Tenencia::retomado:
                    gestiona(c->vendedor);
                    f.responsable = c->vendedor;
                    break;
                case Tenencia::reasignado:
                    gestiona(c->vendedor);
                    gestiona(otro);
                    f.responsable = otro;
                    break;
                case Tenencia::retirado:
                    gestiona(c->vendedor);
                    correr(
                        tabla.size() % 2
                            ? std::vector<std::string>{"equipo", "retirar", std::to_string(c->oportunidad)}
                            : std::vector<std::string>{"oportunidad", "retirar", "1", std::to_string(c->oportunidad)},
                        r);
                    break;
                case Tenencia::palabra:
                    asignar(c->oportunidad, c->vendedor, "HECHO", r);
                    ++hechos.palabras;
                    break;
            }
            const Desenlace siguiente = f.compra == Compra::siguiente ? Desenlace::recupera
                                        : f.compra == Compra::parcial ? Desenlace::parcial
                                                                      : Desenlace::cae;
            dar_desenlace(h.partes[n + 1], h.historia, c->codigo, siguiente, h.meses[n]);
            if (f.compra == Compra::despues)
                dar_desenlace(h.partes[n + 2], h.historia, c->codigo, Desenlace::recupera, h.meses[n + 1]);
            else if (f.compra != Compra::siguiente)
                dar_desenlace(h.partes[n + 2], h.historia, c->codigo, Desenlace::cae, h.meses[n + 1]);
            {
                const cc::LectorCasos casos(con, 1, f.clave);
                f.episodio = casos.caso(f.clave).episodio.numero;
            }
            tabla.push_back(std::move(f));
            fuente.erase(c);
            it = pendientes.erase(it);
        }
    }
    for (const auto& [t, c] : pendientes) ADD_FAILURE() << "sin caso: " << nombre(t) << ", " << nombre(c);
    // Each reading of the table is met: closed by a sale, open and partly recovered, pending.
    for (const std::int64_t k : lecturas) EXPECT_GT(k, 0);
    EXPECT_GT(cierres_confirmados, 0) << "ningún caso confirmado leído por equipo cierre";
}

INSTANTIATE_TEST_SUITE_P(Historias, CasoEnManosPorCarga, ::testing::Values(false, true),
                         [](const auto& i) { return i.param ? std::string("DatosAlDia") : "ExportacionPasada"; });

// ---- The property ------------------------------------------------------------------------

// One random act of the team on a case between loads, through the console or
// AGENDA's action, and an outcome for its client in the next month.
void acto_al_azar(std::mt19937& azar, const HistoriaPorMeses& h, std::size_t n, const Candidato& c, bool de_dorva,
                  const std::vector<std::string>& quienes, const std::string& r) {
    const std::string otro = c.vendedor == quienes[0] ? quienes[1] : quienes[0];
    const std::string id = std::to_string(c.oportunidad);
    switch (azar() % (de_dorva ? 4 : 6)) {
        case 0: asignar(c.oportunidad, c.vendedor, "EN_GESTION", r); break;
        case 1: asignar(c.oportunidad, de_dorva ? c.vendedor : otro, de_dorva ? "HECHO" : "POSPUESTO", r); break;
        case 2:
            asignar(c.oportunidad, de_dorva ? otro : c.vendedor, de_dorva ? "PERDIDO" : "SIN_FECHA_PROXIMA", r);
            break;
        case 3:
            asignar(c.oportunidad, c.vendedor, "EN_GESTION", r);
            asignar(c.oportunidad, otro, "EN_GESTION", r);
            break;
        case 4:
            asignar(c.oportunidad, c.vendedor, "EN_GESTION", r);
            correr(azar() % 2 ? std::vector<std::string>{"equipo", "retirar", id}
                              : std::vector<std::string>{"oportunidad", "retirar", "1", id},
                   r);
            break;
        default: {
            // AGENDA's action, as its dialog records it.
            const pf::Fecha hoy = *pf::fecha_desde_iso(r.substr(0, 10));
            pruebas::fijar_hoy(hoy, std::stoi(r.substr(11, 2)), std::stoi(r.substr(14, 2)));
            av3::ValoresGestion v;
            v.estado = "EN_GESTION";
            v.usuario = c.vendedor;
            v.comentario = "Llamada desde AGENDA";
            av3::registrar_gestion_agenda(pf::Valor{c.oportunidad}, v);
            break;
        }
    }
    static constexpr Desenlace DESENLACES[] = {Desenlace::recupera, Desenlace::parcial, Desenlace::cae,
                                               Desenlace::nada};
    dar_desenlace(h.partes[n + 1], h.historia, c.codigo, DESENLACES[azar() % 4], h.meses[n]);
}

TEST(CasosEnManosAlAzar, NingunCasoAbiertoSeLeeRecuperadoYCadaCasoEnManosSeLee) {
    // A wider run: DORVA_AZAR_SEMILLA and DORVA_AZAR_HISTORIAS (stories, past
    // exports and current data in turn).
    const char* semilla = std::getenv("DORVA_AZAR_SEMILLA");
    const char* historias = std::getenv("DORVA_AZAR_HISTORIAS");
    std::mt19937 azar(semilla ? static_cast<unsigned>(std::stoul(semilla)) : 156U);
    const int cuantas = historias ? std::stoi(historias) : 2;
    for (int k = 0; k < cuantas; ++k) {
        const bool al_dia = k % 2 == 1;
        SCOPED_TRACE("historia " + std::to_string(k) + (al_dia ? " (datos al día)" : " (exportación pasada)"));
        const HistoriaPorMeses h(pruebas::nueva_carpeta_aplicacion("al_azar"), al_dia);
        pruebas::RelojFijo reloj(h.primer_dia(), 9);
        std::set<std::string> clientes_usados;
        std::set<std::string> antes;
        for (std::size_t n = 0; n < h.partes.size(); ++n) {
            SCOPED_TRACE("carga " + std::to_string(n + 1));
            const std::int64_t carga = cargar(h, n);
            SQLite::Database con = abrir();
            if (n > 0) ningun_caso_abierto_leido_recuperado(con, carga, antes);
            if (n + 1 == h.partes.size()) break;
            h.ahora(n, 1);
            const std::string r = h.reloj(n, 1);
            const auto quienes = vendedores(con);
            ASSERT_GE(quienes.size(), 2u);
            std::vector<std::pair<Candidato, bool>> objetivos;
            for (auto& c : sin_tocar(con, false)) objetivos.emplace_back(std::move(c), false);
            for (auto& c : cerrados_por_dorva(con, carga, false)) objetivos.emplace_back(std::move(c), true);
            std::shuffle(objetivos.begin(), objetivos.end(), azar);
            std::size_t hechos = 0;
            for (const auto& [c, de_dorva] : objetivos) {
                if (hechos >= 14) break;
                if (!clientes_usados.insert(c.codigo).second) continue;
                ++hechos;
                acto_al_azar(azar, h, n, c, de_dorva, quienes, r);
            }
            // A few withdrawals of cases held since an earlier load.
            const auto tenidos = en_manos(con);
            std::vector<std::string> claves(tenidos.begin(), tenidos.end());
            std::shuffle(claves.begin(), claves.end(), azar);
            for (std::size_t i = 0; i < claves.size() && i < 3; ++i)
                correr({"oportunidad", "retirar", "1", std::to_string(oportunidad_mas_reciente(claves[i]))}, r);
            antes = en_manos(con);
            EXPECT_FALSE(antes.empty());
        }
    }
}

}  // namespace

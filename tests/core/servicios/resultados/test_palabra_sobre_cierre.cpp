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
#include <algorithm>
#include <array>
#include <cctype>
#include <random>
#include <sstream>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "core/consola/consola_proceso.hpp"
#include "core/entrada/importador_soporte.hpp"
#include "core/plataforma/fechas.hpp"
#include "core/servicios/agenda/agenda.hpp"
#include "core/servicios/agenda/agenda_carga.hpp"
#include "core/servicios/agenda/agenda_comercial_orbel.hpp"
#include "core/servicios/agenda/agenda_v3_pantalla.hpp"
#include "core/servicios/desenlaces_prueba.hpp"
#include "core/servicios/equipo/equipo_cierre.hpp"
#include "core/servicios/equipo/equipo_direccion.hpp"
#include "core/servicios/equipo/equipo_gerencial.hpp"
#include "core/servicios/equipo/oportunidades_panel.hpp"
#include "core/servicios/equipo/panorama_integrado.hpp"
#include "core/servicios/evolucion/orquestador_evolucion.hpp"
#include "core/servicios/reglas/ciclo_casos.hpp"
#include "core/servicios/reglas/ciclo_casos_credito.hpp"
#include "core/servicios/reglas/clientes_gestionables.hpp"
#include "core/servicios/reglas/estados_caso.hpp"
#include "core/servicios/reglas/vocabulario_casos.hpp"
#include "core/servicios/resultados/resultados.hpp"
#include "core/servicios/resultados/resultados_principal.hpp"
#include "core/servicios/resumen/resumen.hpp"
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
namespace ed = core::servicios::equipo_direccion_v2;
namespace opp = core::servicios::oportunidades_panel;
namespace pi = core::servicios::panorama_integrado_v1;
namespace ag = core::servicios::agenda;
namespace av3 = core::servicios::agenda;
namespace ec = core::servicios::estados_caso;
namespace pf = core::plataforma;
using pf::Fecha;
using pf::Registro;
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

// No load reads as recovered an opportunity DORVA closed at an earlier load,
// unless a person took the case up after that closure with an open movement,
// and then by what the client bought after the closing load; and a load that
// reads an opportunity the load before read too, in the same episode, starts
// from what that load read (a client's purchases are no new result twice), on
// every measure with a rule (one without reads no result at all). An episode
// a person took up between the two loads starts from nothing: what the
// client bought before is the closed episode's (the margin's windows, which
// read no purchases of their own, excepted).
void ningun_episodio_recuperado_dos_veces(SQLite::Database& con, std::int64_t carga) {
    if (!con_detalles()) return;  // no follow-up yet: nothing DORVA closed
    const cc::LectorCasos casos(con, 1);
    cc::CargasDeCierres cargas(con);
    const auto antes_de = [&](std::int64_t k) {
        return contar("SELECT COALESCE(ejecucion_antes_id,0) FROM analisis_cargas WHERE carga_id=" + std::to_string(k));
    };
    const std::int64_t previa =
        contar("SELECT COALESCE(MAX(carga_id),0) FROM cargas WHERE carga_id<" + std::to_string(carga));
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
        "evolucion_oportunidades e WHERE e.carga_id=? AND e.oportunidad_antes_id IS NOT NULL AND "
        "COALESCE(e.metrica_codigo,'')<>'SIN_REGLA_AUTOMATICA'");
    s.bind(1, static_cast<int64_t>(carga));
    while (s.executeStep()) {
        const std::string clave = s.getColumn(0).getString();
        SCOPED_TRACE(clave);
        if (!s.getColumn(4).isNull() && !s.getColumn(3).isNull()) {
            const cc::Episodio ahora = casos.caso_de_la_carga(clave, antes_de(carga), carga, cargas).episodio;
            const std::int64_t leido = casos.caso_de_la_carga(clave, antes_de(previa), previa, cargas).episodio.numero;
            if (ahora.numero == leido)
                EXPECT_NEAR(s.getColumn(3).getDouble(), s.getColumn(4).getDouble(), 0.01)
                    << "lo que la carga anterior leyó";
            else if (ahora.inicio == cc::Apertura::tomada_tras_cierre && s.getColumn(5).getString() != "MARGEN_90D")
                EXPECT_NEAR(s.getColumn(3).getDouble(), 0.0, 0.01) << "lo comprado antes de retomarla";
        }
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

// The one set of open cases and the one set of closed ones, as the rule
// gives them, with what every reader splits them by.
struct Conjuntos {
    std::set<std::string> abiertos, sin_dueno, con_dueno, hechos, perdidos;
    std::map<std::string, std::string> estado;  // an open case's state in force
    std::int64_t cerrados() const { return static_cast<std::int64_t>(hechos.size() + perdidos.size()); }
    std::int64_t n() const { return static_cast<std::int64_t>(abiertos.size()); }
};
Conjuntos conjuntos(SQLite::Database& con) {
    Conjuntos r;
    const cc::LectorCasos casos(con, 1);
    const auto duenos = cc::responsables_de_episodios(con, casos);
    for (const auto& c : cc::casos_abiertos(con, casos)) {
        EXPECT_TRUE(r.abiertos.insert(c.clave).second) << c.clave << " dos veces entre los abiertos";
        (duenos.count(c.clave) ? r.con_dueno : r.sin_dueno).insert(c.clave);
        r.estado[c.clave] = casos.caso(c.clave).estado;
    }
    for (const auto& k : cc::casos_cerrados(con, casos)) {
        EXPECT_FALSE(r.abiertos.count(k.clave)) << k.clave << " abierto y cerrado";
        (k.estado == "HECHO" ? r.hechos : r.perdidos).insert(k.clave);
    }
    return r;
}

// The whole number a console line writes after `marca` (the first such line).
std::optional<std::int64_t> numero_tras(const std::string& texto, const std::string& marca) {
    const auto i = texto.find(marca);
    if (i == std::string::npos) return std::nullopt;
    std::size_t j = i + marca.size();
    std::string d;
    while (j < texto.size() && (std::isdigit(static_cast<unsigned char>(texto[j])) || texto[j] == ',')) {
        if (texto[j] != ',') d += texto[j];
        ++j;
    }
    if (d.empty()) return std::nullopt;
    return std::stoll(d);
}

std::set<std::string> claves_de(const std::vector<std::string>& v) { return {v.begin(), v.end()}; }

// Every reader that shows a count of open or closed cases, through the
// entries the console and the window take, counts the one set (or a part
// of it it names, whose parts add up to it); a label two screens share is
// one number.
void cada_lector_cuenta_un_conjunto(const std::string& reloj_consola) {
    SQLite::Database con = abrir();
    const Conjuntos k = conjuntos(con);
    const auto n = [](const auto& v) { return static_cast<std::int64_t>(v.size()); };
    const std::string hoy = pf::texto_iso(pf::hoy_local());

    // MI EQUIPO's model: PANORAMA's and DIRECCIÓN's open cases, one row each.
    const auto modelo = eg::resumen_gerencial(1, 90);
    {
        std::set<std::string> vistas;
        for (const auto& p : eg::posiciones_casos_abiertos(modelo)) {
            using L = eg::PosicionCaso::Lista;
            const auto& f = p.lista == L::oportunidades ? modelo.oportunidades[p.fila]
                            : p.lista == L::supervision ? modelo.supervision[p.fila]
                                                        : modelo.abiertos_sin_fila[p.fila];
            vistas.insert(rv::_txt(f["clave_oportunidad"]));
        }
        EXPECT_EQ(vistas, k.abiertos) << "MI EQUIPO";
    }
    EXPECT_EQ(eg::oportunidades_supervision(1).casos_abiertos, k.n()) << "OPERACIÓN y resultados";
    EXPECT_EQ(cc::contar_abiertos(con, 1), k.n());
    EXPECT_EQ(pi::consultar(1, 90, "TODOS").oportunidades, k.n()) << "PANORAMA: OPORTUNIDADES ACTIVAS";
    EXPECT_EQ(core::servicios::resumen::abiertos(1).casos, k.n()) << "el pulso";
    const auto casos_equipo = eg::contar_casos(modelo, hoy);
    EXPECT_EQ(casos_equipo.sin_responsable, n(k.sin_dueno)) << "DIRECCIÓN: SIN RESPONSABLE";
    EXPECT_EQ(casos_equipo.con_responsable, n(k.con_dueno)) << "MI EQUIPO: GESTIONES ABIERTAS";
    EXPECT_EQ(casos_equipo.cerrados, k.cerrados()) << "MI EQUIPO: cerrados";
    std::map<std::string, std::int64_t> alertas;
    for (const auto& a : ed::analisis_direccion(1, modelo).alertas) alertas[a.tipo] = a.cantidad;
    EXPECT_EQ(alertas["SIN RESPONSABLE"], n(k.sin_dueno)) << "DIRECCIÓN";
    EXPECT_EQ(alertas["GESTIÓN VENCIDA"], casos_equipo.vencidas) << "DIRECCIÓN";
    EXPECT_EQ(alertas["SIN PRÓXIMA FECHA"], casos_equipo.sin_proxima_fecha) << "DIRECCIÓN";

    // OPORTUNIDADES: its cards over its rows, as the panel builds them; each
    // card the size of the list its state filter gives.
    {
        std::vector<opp::Fila> filas[3];
        for (const auto& f : modelo.oportunidades) filas[0].push_back({f, {}});
        for (const auto& f : modelo.supervision) filas[1].push_back({f, {}});
        for (const auto* l : {&modelo.abiertos_sin_fila, &modelo.cerrados_sin_fila})
            for (const auto& f : *l) filas[2].push_back({f, {}});
        const auto panel = opp::universo_unificado(filas[0], filas[1], filas[2], opp::ids_archivados_reactivacion());
        const auto c = opp::contar_estados(panel, hoy);
        // What is neither an open case nor a closed one is a secondary
        // detection of the latest run, and the table names it so.
        for (const auto& r : panel)
            if (opp::estado_base(r.fila) == "SECUNDARIA") {
                const std::string clave = rv::_txt(r.fila["clave_oportunidad"]);
                EXPECT_FALSE(k.abiertos.count(clave) || k.hechos.count(clave) || k.perdidos.count(clave)) << clave;
                const std::string id = std::to_string(opp::id_o_cero(r.fila["oportunidad_id"]));
                EXPECT_EQ(contar("SELECT COUNT(*) FROM oportunidades WHERE oportunidad_id=" + id +
                                 " AND COALESCE(es_prioridad_principal,0)=0 AND ejecucion_id=(SELECT MAX(ejecucion_id) "
                                 "FROM ejecuciones_orbel)"),
                          1)
                    << clave;
            }
        EXPECT_EQ(c.por_asignar, n(k.sin_dueno)) << "OPORTUNIDADES: POR ASIGNAR";
        EXPECT_EQ(c.con_responsable, n(k.con_dueno)) << "OPORTUNIDADES: CON RESPONSABLE";
        EXPECT_EQ(c.cerradas, k.cerrados()) << "OPORTUNIDADES: CERRADAS";
        EXPECT_EQ(c.vencidas, casos_equipo.vencidas) << "OPORTUNIDADES: VENCIDAS";
        const auto listadas = [&](const char* estado) {
            opp::FiltrosOportunidades f;
            f.estado = estado;
            return std::count_if(panel.begin(), panel.end(),
                                 [&](const opp::Fila& r) { return opp::acepta(r, f, hoy, nullptr); });
        };
        EXPECT_EQ(listadas("POR_ASIGNAR"), c.por_asignar);
        EXPECT_EQ(listadas("VENCIDA"), c.vencidas);
        EXPECT_EQ(listadas("HECHO") + listadas("PERDIDO"), c.cerradas);
    }

    // RESUMEN's strip and SEGUIMIENTO's board: the strip's open buckets are
    // the open set, its HECHOS and PERDIDOS the closed one, and a label the
    // board shares is its number.
    const auto agenda = aco::obtener_agenda_comercial(1);
    const auto tablero = sv::leer_tablero(1, pf::hoy_local());
    const auto franja = sv::franja_seguimiento(aco::claves_agenda(agenda), tablero.fusion, tablero.hoy);
    std::int64_t en_gestion_tablero = 0;
    {
        std::set<std::string> abiertos_franja;
        std::int64_t en_franja = 0;
        for (const auto cubeta : {ec::Cubeta::pendientes, ec::Cubeta::pospuestos, ec::Cubeta::sin_fecha}) {
            const auto& v = franja.casos[ec::indice(cubeta)];
            abiertos_franja.insert(v.begin(), v.end());
            en_franja += n(v);
        }
        EXPECT_EQ(abiertos_franja, k.abiertos) << "RESUMEN: la franja";
        EXPECT_EQ(en_franja, k.n()) << "RESUMEN: la franja cuenta un caso en dos cubetas";
        EXPECT_EQ(claves_de(franja.casos[ec::indice(ec::Cubeta::hechos)]), k.hechos) << "RESUMEN: HECHOS";
        EXPECT_EQ(claves_de(franja.casos[ec::indice(ec::Cubeta::perdidos)]), k.perdidos) << "RESUMEN: PERDIDOS";
        const auto ind = sv::calcular_indicadores(tablero.fusion.casos, tablero.fusion.stats, tablero.hoy);
        EXPECT_EQ(ind.de("HECHO") + ind.de("PERDIDO"), k.cerrados()) << "SEGUIMIENTO";
        EXPECT_EQ(ind.de("POSPUESTO"), franja.cuenta(ec::Cubeta::pospuestos)) << "POSPUESTAS / POSPUESTOS";
        EXPECT_EQ(ind.de("SIN_FECHA_PROXIMA"), franja.cuenta(ec::Cubeta::sin_fecha)) << "SIN FECHA";
        EXPECT_EQ(ind.de("VENCIDA"), casos_equipo.vencidas) << "SEGUIMIENTO: VENCIDAS";
        en_gestion_tablero = ind.de("EN_GESTION");
    }

    // AGENDA: its calendar and its undated list hold every open case once.
    {
        const auto carga = ag::cargar_agenda(
            1, true, ag::ServiciosCarga::predeterminados(), [](const std::string&) {}, [] {});
        ASSERT_TRUE(carga->agenda_v6);
        const auto sel = ag::filtrar_agenda(&*carga->agenda_v6, nullptr, {}, hoy);
        std::set<std::string> en_agenda;
        for (const auto* v : {&sel.calendario, &sel.sin_fecha})
            for (const auto* r : *v)
                EXPECT_TRUE(en_agenda.insert(rv::_txt((*r)["clave_oportunidad"])).second)
                    << rv::_txt((*r)["clave_oportunidad"]) << " dos veces en AGENDA";
        EXPECT_EQ(en_agenda, k.abiertos) << "AGENDA";
        EXPECT_EQ(sel.requieren_atencion + sel.programadas_futuras + sel.sin_proxima_fecha, k.n()) << "AGENDA";
        EXPECT_EQ(sel.sin_proxima_fecha, franja.cuenta(ec::Cubeta::sin_fecha)) << "AGENDA: sin próxima fecha";
    }

    // The console's readers.
    {
        const Salida s = consola({"resumen"}, {}, false, reloj_consola);
        ASSERT_EQ(s.estado, 0) << s.texto;
        EXPECT_EQ(numero_tras(s.texto, "| abiertas "), k.n()) << "resumen";
        std::map<std::string, std::int64_t> estados;
        std::istringstream lineas(s.texto.substr(s.texto.find("Actividad: tareas")));
        std::string l;
        std::getline(lineas, l);
        while (std::getline(lineas, l) && l.rfind("  ", 0) == 0) {
            const auto barra = l.find(" | ");
            if (barra != std::string::npos) estados[l.substr(2, barra - 2)] = std::stoll(l.substr(barra + 3));
        }
        std::int64_t abiertas = 0;
        for (const auto& [e, c] : estados)
            if (e != "HECHO" && e != "PERDIDO") abiertas += c;
        EXPECT_EQ(abiertas, k.n()) << "resumen: los estados abiertos";
        EXPECT_EQ(estados["HECHO"], n(k.hechos)) << "resumen";
        EXPECT_EQ(estados["PERDIDO"], n(k.perdidos)) << "resumen";
        // A state the strip or the board counts too is its number.
        EXPECT_EQ(estados["POSPUESTO"], franja.cuenta(ec::Cubeta::pospuestos)) << "resumen: POSPUESTO";
        EXPECT_EQ(estados["SIN_FECHA_PROXIMA"], franja.cuenta(ec::Cubeta::sin_fecha)) << "resumen: SIN FECHA";
        EXPECT_EQ(estados["EN_GESTION"], en_gestion_tablero) << "resumen: EN GESTIÓN";
    }
    {
        const Salida s = consola({"equipo", "oportunidades"}, {}, false, reloj_consola);
        ASSERT_EQ(s.estado, 0) << s.texto;
        std::int64_t fuera = 0;
        for (const auto& p : eg::posiciones_casos_abiertos(modelo))
            fuera += p.lista != eg::PosicionCaso::Lista::oportunidades;
        // The headline names its parts: the open cases (those the run does not list among them).
        EXPECT_EQ(numero_tras(s.texto, "oportunidades: "), k.n()) << "equipo oportunidades";
        EXPECT_EQ(numero_tras(s.texto, "casos abiertos (").value_or(0), fuera) << "equipo oportunidades";
    }
    {
        const Salida s = consola({"agenda", "--forzar"}, {}, false, reloj_consola);
        ASSERT_EQ(s.estado, 0) << s.texto;
        EXPECT_EQ(numero_tras(s.texto, "casos abiertos "), k.n()) << "agenda";
    }
    {
        const Salida s = consola({"operacion"}, {}, false, reloj_consola);
        ASSERT_EQ(s.estado, 0) << s.texto;
        EXPECT_EQ(numero_tras(s.texto, "activas: "), k.n()) << "operacion";
    }
    {
        const Salida s = consola({"seguimiento", "tablero"}, {}, false, reloj_consola);
        ASSERT_EQ(s.estado, 0) << s.texto;
        EXPECT_EQ(numero_tras(s.texto, "tareas: "), k.n()) << "seguimiento tablero";
        EXPECT_EQ(numero_tras(s.texto, " casos abiertos y "), k.cerrados()) << "seguimiento tablero";
    }
    {
        const Salida s = consola({"equipo", "direccion"}, {}, false, reloj_consola);
        ASSERT_EQ(s.estado, 0) << s.texto;
        EXPECT_EQ(numero_tras(s.texto, "ALERTA SIN RESPONSABLE (").value_or(0), n(k.sin_dueno)) << "equipo direccion";
        EXPECT_EQ(numero_tras(s.texto, "Casos abiertos: "), k.n()) << "equipo direccion";
    }
}

// Past the words, the team works the open cases as a team does: a few of
// them and of the run's secondary detections each load get a random act
// through the console or AGENDA's action (a seller's state, a postponement
// to a later day or an earlier one, no next date, an assignment alone, a
// withdrawal by either path), leaving the clients of the table alone.
void actos_sobre_abiertos(std::mt19937& azar, const std::string& reloj, const std::vector<std::string>& vendedores,
                          std::set<std::string>& clientes_usados) {
    SQLite::Database con = abrir();
    struct Objetivo {
        std::int64_t id;
        std::string codigo, vendedor;
        bool secundaria;
    };
    std::vector<Objetivo> objetivos;
    {
        const cc::LectorCasos casos(con, 1);
        std::set<std::string> con_acciones;
        for (const auto& c : casos.claves()) con_acciones.insert(c);
        SQLite::Statement s(
            con,
            "SELECT o.oportunidad_id, o.clave_oportunidad, c.id_cliente_origen, COALESCE(c.vendedor,''), "
            "c.razon_social, COALESCE(o.es_prioridad_principal,0) FROM oportunidades o JOIN clientes c "
            "ON c.cliente_id_orbel=o.cliente_id_orbel WHERE o.ejecucion_id=(SELECT MAX(ejecucion_id) "
            "FROM ejecuciones_orbel) AND o.clave_oportunidad IS NOT NULL ORDER BY o.oportunidad_id");
        std::set<std::string> abiertas;
        for (const auto& c : cc::casos_abiertos(con, casos)) abiertas.insert(c.clave);
        while (s.executeStep()) {
            const std::string clave = s.getColumn(1).getString();
            const bool secundaria = s.getColumn(5).getInt64() == 0 && !con_acciones.count(clave);
            if (!secundaria && !abiertas.count(clave)) continue;
            if (s.getColumn(3).getString().empty() ||
                !core::servicios::clientes_gestionables::es_cliente_gestionable(pf::Valor{s.getColumn(4).getString()}))
                continue;
            objetivos.push_back(
                {s.getColumn(0).getInt64(), s.getColumn(2).getString(), s.getColumn(3).getString(), secundaria});
        }
    }
    std::shuffle(objetivos.begin(), objetivos.end(), azar);
    const pf::Fecha hoy = *pf::fecha_desde_iso(reloj.substr(0, 10));
    std::size_t hechos = 0;
    for (const auto& o : objetivos) {
        if (hechos >= 10) break;
        if (clientes_usados.count(o.codigo)) continue;
        clientes_usados.insert(o.codigo);
        ++hechos;
        const std::string id = std::to_string(o.id);
        const std::string otro = o.vendedor == vendedores[0] ? vendedores[1] : vendedores[0];
        const auto asignar = [&](const std::string& quien, const std::string& estado,
                                 std::optional<pf::Fecha> fecha = std::nullopt) {
            std::vector<std::string> a{"oportunidad", "asignar", "1", id, quien, estado, "Seguimiento del equipo"};
            if (fecha) a.push_back(pf::texto_iso(*fecha));
            const Salida s = consola(a, {}, false, reloj);
            EXPECT_EQ(s.estado, 0) << s.texto;
        };
        const auto correr = [&](const std::vector<std::string>& a) {
            const Salida s = consola(a, {}, false, reloj);
            EXPECT_EQ(s.estado, 0) << s.texto;
        };
        const unsigned acto = o.secundaria ? std::array<unsigned, 3>{0, 3, 7}[azar() % 3] : azar() % 10;
        SCOPED_TRACE("acto " + std::to_string(acto) + " sobre " + id);
        switch (acto) {
            case 0: asignar(o.vendedor, "EN_GESTION"); break;
            case 1: asignar(otro, "POSPUESTO", hoy + 20); break;
            case 2: asignar(o.vendedor, "POSPUESTO", hoy - 3); break;
            case 3: asignar(o.vendedor, "SIN_FECHA_PROXIMA"); break;
            case 4: asignar(o.vendedor, "PENDIENTE"); break;
            case 5: asignar(o.vendedor, "HECHO"); break;
            case 6: asignar(otro, "PERDIDO"); break;
            case 7: correr({"equipo", "asignar", id, o.vendedor}); break;
            case 8:
                asignar(o.vendedor, "EN_GESTION");
                correr(azar() % 2 ? std::vector<std::string>{"equipo", "retirar", id}
                                  : std::vector<std::string>{"oportunidad", "retirar", "1", id});
                break;
            default: {
                // AGENDA's action, as its dialog records it: a state with no assignment.
                pruebas::fijar_hoy(hoy, std::stoi(reloj.substr(11, 2)), std::stoi(reloj.substr(14, 2)));
                av3::ValoresGestion v;
                v.estado = "EN_GESTION";
                v.usuario = o.vendedor;
                v.comentario = "Llamada desde AGENDA";
                av3::registrar_gestion_agenda(pf::Valor{o.id}, v);
            }
        }
    }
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
        cada_lector_cuenta_un_conjunto(h.reloj(n, 0));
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
                    // Taken up: a new episode, read at the next load against
                    // what the client bought since the take-up, never by the
                    // closed episode's state (the property above): a purchase
                    // that recovers it closes it by that sale, credited to
                    // whoever took it up; a small one reads it better and
                    // leaves it open; none leaves it pending. Whatever the
                    // load reads recovered it closes.
                    ASSERT_TRUE(f.existe);
                    // Managed before the load's result, unless the month as it
                    // came brought a sale before the take-up (no prior management).
                    if (c->desenlace != Desenlace::nada) EXPECT_EQ(f.gestion_previa, 1);
                    const std::string donde = " FROM evolucion_oportunidades WHERE carga_id=" + std::to_string(carga) +
                                              " AND clave_oportunidad='" + c->clave + "'";
                    const std::int64_t contra = contar("SELECT COALESCE(oportunidad_antes_id,0)" + donde);
                    EXPECT_EQ(contra == c->leida_contra, !c->listada);
                    EXPECT_NE(f.antes, "RECUPERADO");
                    EXPECT_EQ(cierres_automaticos(carga, c->clave) > 0, f.evolucion == "RECUPERADO") << f.evolucion;
                    if (contar("SELECT COUNT(*)" + donde + " AND metrica_codigo='RECUPERACION_CLIENTE'")) {
                        if (c->desenlace == Desenlace::recupera) EXPECT_EQ(f.evolucion, "RECUPERADO");
                        if (c->desenlace == Desenlace::parcial) EXPECT_TRUE(mejora) << f.evolucion;
                    }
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
        // The screens are read between loads too, after the team's work and
        // the maintenance passes a user runs over DORVA's closures: a word
        // on a closure stands through them (the case stays closed, no row of
        // the program's goes on it).
        actos_sobre_abiertos(azar, reloj_consola, vendedores, clientes_usados);
        {
            std::map<std::string, std::int64_t> filas;
            const auto filas_de = [](const std::string& clave) {
                return contar(
                    "SELECT COUNT(*) FROM seguimiento s JOIN oportunidades o ON o.oportunidad_id=s.oportunidad_id "
                    "WHERE o.clave_oportunidad='" +
                    clave + "'");
            };
            for (const Caso& c : tabla)
                if (c.carga == n && es_palabra(c.acto)) filas[c.clave] = filas_de(c.clave);
            for (const char* pasada : {"corregir", "historico"}) {
                const Salida s = consola({"oportunidad", "auditar", pasada}, {}, false, reloj_consola);
                ASSERT_EQ(s.estado, 0) << s.texto;
            }
            for (const Caso& c : tabla) {
                if (!filas.count(c.clave)) continue;
                SCOPED_TRACE(c.texto() + " tras las pasadas");
                EXPECT_EQ(filas_de(c.clave), filas[c.clave]);
                const cc::LectorCasos ahora(con, 1, c.clave);
                EXPECT_TRUE(cc::cerrado_por_el_sistema(ahora.caso(c.clave)));
                EXPECT_TRUE(ahora.palabra_sobre_cierre(c.clave, c.palabras.back()));
            }
        }
        cada_lector_cuenta_un_conjunto(reloj_consola);
    }
    for (const auto& [a, listada, d] : pendientes)
        ADD_FAILURE() << "sin caso: " << nombre(a) << (listada ? ", listada, " : ", no listada, ") << nombre(d);
    EXPECT_GT(palabras_leidas, 0);
}

INSTANTIATE_TEST_SUITE_P(Historias, PalabraSobreElCierre, ::testing::Values(false, true),
                         [](const auto& i) { return i.param ? std::string("DatosAlDia") : "ExportacionPasada"; });

}  // namespace

// A case DORVA closed stays closed for credit: a history loaded month by
// month through the real import and evaluation; after every load two sellers
// take open RECUPERAR cases, and a third one comments on every case the
// load's sales closed in an episode they worked (the comment leaves the case
// open on the screens). No later load of that episode reads it worse, and no
// reader credits anyone with a worsening of it: the evaluation's rows,
// OPERACIÓN's rows and its seller filter, the verdict MI EQUIPO and
// `resultados impacto` show, and `equipo cierre <vendedor>`. Once on a past
// export and once on current data under a set clock.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/entrada/importador_soporte.hpp"
#include "core/plataforma/fechas.hpp"
#include "core/servicios/equipo/equipo_cierre.hpp"
#include "core/servicios/equipo/equipo_gerencial.hpp"
#include "core/servicios/equipo/oportunidades_unificadas.hpp"
#include "core/servicios/evolucion/evolucion_seguimiento.hpp"
#include "core/servicios/evolucion/orquestador_evolucion.hpp"
#include "core/servicios/historial_generado.hpp"
#include "core/servicios/historial_por_meses.hpp"
#include "core/servicios/reglas/ciclo_casos.hpp"
#include "core/servicios/reglas/ciclo_casos_credito.hpp"
#include "core/servicios/reglas/clientes_gestionables.hpp"
#include "core/servicios/reglas/seguimiento_orbel.hpp"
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
namespace so = core::servicios::seguimiento_orbel;
namespace pf = core::plataforma;
using pf::Fecha;
using namespace pruebas::importacion;

Fecha primero_del_mes(Fecha f) { return Fecha(f.anio(), f.mes(), 1); }

const char* const VENDEDORES[] = {"ANA", "BETO", "CARLOS"};

op::ModeloOperacion operacion(Fecha inicio, Fecha fin, const std::string& vendedor = "TODOS") {
    op::OpcionesOperacion o;
    o.periodo_codigo = "PERSONALIZADO";
    o.periodo_inicio = pf::Valor{pf::texto_iso(inicio)};
    o.periodo_fin = pf::Valor{pf::texto_iso(fin)};
    o.vendedor = vendedor;
    return op::analizar_resultados_principal(o);
}

// A key commented after the system's closure: the episode (its first run) and the closing load.
struct Comentado {
    std::int64_t episodio = 0, carga = 0;
};
using Comentados = std::map<std::string, Comentado>;

class CreditoTrasCierreDelSistema : public ::testing::TestWithParam<bool> {};

TEST_P(CreditoTrasCierreDelSistema, NadieGanaElDeterioroDeUnCasoCerrado) {
    const bool al_dia = GetParam();
    const auto carpeta = pruebas::nueva_carpeta_aplicacion(al_dia ? "cierre_sistema_al_dia" : "cierre_sistema_pasada");
    const Fecha fin = al_dia ? Fecha(2027, 2, 28) : Fecha(2024, 12, 31);
    const auto historia = pruebas::escribir_historial(carpeta, 11, 20000, 300, 500, 8, 24, fin);
    std::vector<std::string> meses;
    std::vector<Fecha> dias_de_carga;
    for (int k = 4; k >= 0; --k) {
        const Fecha primero = primero_del_mes(pf::sumar_meses(fin, -k));
        meses.push_back(pf::texto_dmy(primero).substr(3));
        dias_de_carga.push_back(pf::sumar_meses(primero, 1) + 2);
    }
    const auto partes = pruebas::partir_por_meses(historia, meses);
    dias_de_carga.insert(dias_de_carga.begin(), dias_de_carga.front() - 30);
    const auto ahora = [&](std::size_t n, int paso) {
        if (al_dia) pruebas::fijar_hoy(dias_de_carga[n] + 4 * paso, 9 + paso);
        else pruebas::fijar_hoy(Fecha(2026, 12, 1), 10, static_cast<int>(3 * n + paso));
    };
    pruebas::RelojFijo reloj(al_dia ? dias_de_carga.front() : Fecha(2026, 12, 1), 9);

    Comentados comentados;
    for (std::size_t n = 0; n < partes.size(); ++n) {
        SCOPED_TRACE("carga " + std::to_string(n + 1));
        ahora(n, 0);
        const std::int64_t carga = importar(partes[n]).carga_id;
        const auto r = orq::analizar_carga_post_commit(1, carga);
        ASSERT_EQ(r.estado, "COMPLETADO") << r.error;
        if (n + 1 == partes.size()) break;
        SQLite::Database con = abrir();
        // The third seller comments on each case this load's sales closed
        // in an episode the others worked.
        ahora(n, 1);
        if (contar("SELECT COUNT(*) FROM sqlite_master WHERE name='seguimiento_detalles'") > 0) {
            const cc::LectorCasos casos(con, 1);
            const cc::CreditoPorCarga credito(con, casos);
            SQLite::Statement s(con,
                                "SELECT s.oportunidad_id, o.clave_oportunidad FROM seguimiento s JOIN "
                                "seguimiento_detalles d ON d.seguimiento_id=s.seguimiento_id JOIN oportunidades o ON "
                                "o.oportunidad_id=s.oportunidad_id WHERE d.carga_id=? AND s.estado='HECHO'");
            s.bind(1, static_cast<int64_t>(carga));
            std::vector<std::pair<std::int64_t, std::string>> cerradas;
            while (s.executeStep()) cerradas.emplace_back(s.getColumn(0).getInt64(), s.getColumn(1).getString());
            for (const auto& [id, clave] : cerradas) {
                const auto caso = casos.caso(clave);
                if (!cc::cerrado_por_el_sistema(caso) || credito.vendedor(clave, caso.episodio.desde).empty()) continue;
                so::Gestion g;
                g.usuario = pf::Valor{std::string("CARLOS")};
                g.comentario = pf::Valor{std::string("El cliente pide otra visita")};
                so::registrar_gestion(con, id, pf::Valor{std::string("EN_GESTION")}, g);
                comentados[clave] = {caso.episodio.desde, carga};
            }
        }
        // ANA and BETO take the open RECUPERAR cases nobody works.
        ahora(n, 2);
        const cc::LectorCasos casos(con, 1);
        SQLite::Statement s(con,
                            "SELECT o.oportunidad_id, o.clave_oportunidad, c.razon_social FROM oportunidades o JOIN "
                            "clientes c ON c.cliente_id_orbel=o.cliente_id_orbel WHERE o.familia='RECUPERAR' AND "
                            "o.ejecucion_id=? ORDER BY o.oportunidad_id");
        s.bind(1, static_cast<int64_t>(*r.ejecucion_despues_id));
        std::vector<std::pair<std::int64_t, std::string>> libres;
        while (s.executeStep() && libres.size() < 60) {
            const std::string clave = s.getColumn(1).getString();
            const auto caso = casos.caso(clave);
            if (!caso.abierto() || caso.episodio.accion_vigente) continue;
            if (!core::servicios::clientes_gestionables::es_cliente_gestionable(pf::Valor{s.getColumn(2).getString()}))
                continue;
            libres.emplace_back(s.getColumn(0).getInt64(), clave);
        }
        s.reset();
        for (std::size_t i = 0; i < libres.size(); ++i)
            ou::guardar_asignacion_y_estado(1, libres[i].first, i % 2 ? "BETO" : "ANA", "EN_GESTION",
                                            "Llamada al cliente");
    }
    ASSERT_FALSE(comentados.empty());

    // The evaluation: a later load of the commented episode reads no change
    // of it, also where its client's measure fell (the worsening the comment
    // used to open).
    SQLite::Database con = abrir();
    const cc::LectorCasos casos(con, 1);
    std::int64_t caidas = 0;
    std::set<std::string> previos;  // worsened with prior management before their closure
    {
        SQLite::Statement s(
            con,
            "SELECT e.clave_oportunidad, a.ejecucion_antes_id, e.evolucion_comercial, e.motivo, "
            "e.valor_despues < e.valor_antes, e.carga_id FROM evolucion_oportunidades e JOIN analisis_cargas a "
            "ON a.carga_id=e.carga_id WHERE a.ejecucion_antes_id IS NOT NULL");
        while (s.executeStep()) {
            const auto it = comentados.find(s.getColumn(0).getString());
            if (it == comentados.end()) continue;
            const std::int64_t antes = s.getColumn(1).getInt64();
            if (s.getColumn(5).getInt64() <= it->second.carga) {
                if (s.getColumn(2).getString() == "EMPEORO") previos.insert(it->first);
                continue;
            }
            if (casos.caso(it->first, antes).episodio.desde != it->second.episodio) continue;
            EXPECT_NE(s.getColumn(2).getString(), "EMPEORO") << it->first;
            caidas += s.getColumn(4).getInt() == 1 && s.getColumn(3).getString() == es::MOTIVO_CASO_CERRADO;
        }
    }
    EXPECT_GT(caidas, 0);

    const Fecha desde = primero_del_mes(pf::sumar_meses(fin, -5));
    const Fecha hasta = dias_de_carga.back();
    const auto del_episodio = [&](const std::string& clave) {
        const auto it = comentados.find(clave);
        return it != comentados.end() && casos.caso(clave).episodio.desde == it->second.episodio;
    };
    // Each reader names the commented episodes whose worsening it credits to
    // someone: on every reader, only those read worse before their closure.
    const auto deterioros = [&](const op::ModeloOperacion& m) {
        std::set<std::string> r;
        for (const auto& f : m.cambio_periodo.detalle)
            if (f.tipo_cambio == "DETERIORO" && f.responsable != "—" && del_episodio(f.clave_oportunidad))
                r.insert(f.clave_oportunidad);
        return r;
    };
    const auto impacto = rv::analizar_resultados(1, eg::oportunidades_supervision(1).supervision);
    const auto lecturas = op::resultados_gestionados(1, std::nullopt, std::nullopt);
    const auto modelo = eg::resumen_gerencial(1, 90);
    const std::vector<std::pair<std::string, std::function<std::set<std::string>()>>> lectores = {
        {"OPERACIÓN", [&] { return deterioros(operacion(desde, hasta)); }},
        {"OPERACIÓN por vendedor",
         [&] {
             std::set<std::string> r;
             for (const char* v : VENDEDORES) {
                 const auto m = operacion(desde, hasta, v);
                 for (const auto& d : deterioros(m)) r.insert(d);
                 // Its "empeoraron" counts its own rows.
                 std::int64_t suyos = 0;
                 for (const auto& f : m.cambio_periodo.detalle)
                     suyos += f.origen == op::CON_GESTION && f.tipo_cambio == "DETERIORO";
                 EXPECT_EQ(m.cambio_periodo.gestion.empeoraron, suyos) << v;
             }
             return r;
         }},
        {"MI EQUIPO y resultados impacto",
         [&] {
             std::set<std::string> r;
             for (const auto& c : impacto.casos) {
                 const std::string clave = rv::_txt(c->fila["clave_oportunidad"]);
                 if (del_episodio(clave) && c->episodio == comentados.at(clave).episodio &&
                     lecturas.veredicto(*c) == op::ESTADO_DETERIORO)
                     r.insert(clave);
             }
             return r;
         }},
        {"equipo cierre CARLOS",
         [&] {
             // The commenter never gains the case: it stays its episode's first manager's.
             std::set<std::string> r;
             for (const auto& f : ci::supervision_de_vendedor(1, modelo, "CARLOS").supervision)
                 if (del_episodio(rv::_txt(f["clave_oportunidad"]))) r.insert(rv::_txt(f["clave_oportunidad"]));
             return r;
         }},
    };
    for (const auto& [nombre, lector] : lectores) {
        const auto leidos = lector();
        for (const auto& clave : leidos)
            EXPECT_TRUE(previos.count(clave) && nombre != "equipo cierre CARLOS") << nombre << ": " << clave;
    }
}

INSTANTIATE_TEST_SUITE_P(Historias, CreditoTrasCierreDelSistema, ::testing::Values(false, true),
                         [](const auto& i) { return i.param ? std::string("DatosAlDia") : "ExportacionPasada"; });

}  // namespace

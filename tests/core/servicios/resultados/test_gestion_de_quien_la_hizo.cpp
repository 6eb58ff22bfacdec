// A management is its maker's and falls on its day in the data's calendar,
// at every later load and on every reader: a history loaded month by month
// through the real import and evaluation, worked between the loads by two
// sellers, a third one commenting later on cases of a past month. At every
// step each past month keeps its managements and their seller split (the
// impact evaluation and OPERACIÓN), `equipo cierre` dates each case as the
// impact evaluation does, and a period counts each case once, by the change
// its latest month lists.
// Once on a past export, once on current data under a set clock.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "core/entrada/importador_soporte.hpp"
#include "core/servicios/gestion_prueba.hpp"
#include "core/plataforma/errores.hpp"
#include "core/plataforma/fechas.hpp"
#include "core/servicios/equipo/equipo_cierre.hpp"
#include "core/servicios/equipo/equipo_gerencial.hpp"
#include "core/servicios/equipo/oportunidades_unificadas.hpp"
#include "core/servicios/evolucion/orquestador_evolucion.hpp"
#include "core/servicios/historial_generado.hpp"
#include "core/servicios/historial_por_meses.hpp"
#include "core/servicios/reglas/ciclo_casos.hpp"
#include "core/servicios/reglas/clientes_gestionables.hpp"
#include "core/servicios/reglas/seguimiento_orbel.hpp"
#include "core/servicios/resultados/resultados.hpp"
#include "core/servicios/resultados/resultados_principal.hpp"
#include "core/servicios/resumen/resumen.hpp"
#include "soporte/reloj.hpp"

namespace {

namespace orq = core::servicios::orquestador_evolucion_v1;
namespace op = core::servicios::resultados_principal_v2;
namespace rv = core::servicios::resultados_v1;
namespace cc = core::servicios::ciclo_casos;
namespace eg = core::servicios::equipo_gerencial;
namespace ci = core::servicios::equipo_cierre_v33;
namespace ou = core::servicios::oportunidades_unificadas;
namespace pf = core::plataforma;
using pf::Fecha;
using namespace pruebas::importacion;

Fecha primero_de_mes(Fecha f) { return Fecha(f.anio(), f.mes(), 1); }

// Month ("YYYY-MM") -> seller -> managements, as the impact evaluation reads
// the company's cases: each case on its management's day, under its seller.
using Reparto = std::map<std::string, std::map<std::string, std::int64_t>>;

Reparto reparto() {
    Reparto r;
    const auto m = rv::analizar_resultados(1, eg::oportunidades_supervision(1).supervision);
    for (const auto& c : m.casos) ++r[c->resultado_v2.dia().substr(0, 7)][c->responsable()];
    return r;
}

// The open RECUPERAR cases of the newest run of clients the team manages
// that nobody worked in their episode in force: up to `n`.
std::vector<std::int64_t> casos_por_trabajar(std::size_t n) {
    SQLite::Database con = abrir();
    const cc::LectorCasos casos(con, 1);
    SQLite::Statement s(con,
                        "SELECT o.oportunidad_id, o.clave_oportunidad, c.razon_social FROM oportunidades o "
                        "JOIN clientes c ON c.cliente_id_orbel=o.cliente_id_orbel WHERE o.familia='RECUPERAR' AND "
                        "o.ejecucion_id=(SELECT MAX(ejecucion_id) FROM ejecuciones_orbel) ORDER BY o.oportunidad_id");
    std::vector<std::int64_t> r;
    while (s.executeStep() && r.size() < n) {
        const auto caso = casos.caso(s.getColumn(1).getString());
        if (!caso.abierto() || caso.episodio.accion_vigente) continue;
        if (!core::servicios::clientes_gestionables::es_cliente_gestionable(pf::Valor{s.getColumn(2).getString()}))
            continue;
        r.push_back(s.getColumn(0).getInt64());
    }
    return r;
}

// `equipo cierre` over the team record against the impact evaluation: a
// case worked once (one follow-up, its assignment in the same save) is
// dated by both on the same day of the data's calendar (on a past export
// never after the day that follows the data's cut); the cases managed
// before the latest load have sales after them.
void revisar_cierre(bool pasada, bool con_cargas_posteriores) {
    const auto modelo = eg::resumen_gerencial(1, 90);
    const auto capas = ci::preparar_capas(1, modelo);
    ASSERT_TRUE(capas.resultados_v33);
    const auto impacto = rv::analizar_resultados(1, modelo.supervision);
    std::map<std::string, std::string> dia_impacto;
    for (const auto& c : impacto.casos) dia_impacto[rv::_txt(c->fila["clave_oportunidad"])] = c->resultado_v2.dia();
    std::set<std::string> una_gestion;
    {
        SQLite::Database con = abrir();
        SQLite::Statement s(con,
                            "SELECT o.clave_oportunidad FROM seguimiento s JOIN oportunidades o ON "
                            "o.oportunidad_id=s.oportunidad_id GROUP BY o.clave_oportunidad HAVING COUNT(*)=1");
        while (s.executeStep()) una_gestion.insert(s.getColumn(0).getString());
    }
    const Fecha fin = *pf::fecha_desde_iso(*capas.resultados_v33->fecha_ultima_venta);
    std::int64_t comparados = 0, con_ventas_despues = 0;
    ASSERT_EQ(capas.supervision.size(), capas.capas_supervision.size());
    for (std::size_t i = 0; i < capas.supervision.size(); ++i) {
        const std::string clave = rv::_txt(capas.supervision[i]["clave_oportunidad"]);
        const auto& r = *capas.capas_supervision[i].resultado_v33;
        SCOPED_TRACE(clave);
        ASSERT_TRUE(r.referencia);
        if (pasada) EXPECT_LE(*pf::fecha_desde_iso(*r.referencia), fin + 1);
        if (r.estado == "EVALUABLE_30D" || r.estado == "VENTANA_INCOMPLETA") ++con_ventas_despues;
        if (!una_gestion.count(clave) || !dia_impacto.count(clave)) continue;
        EXPECT_EQ(*r.referencia, dia_impacto[clave]);
        ++comparados;
    }
    EXPECT_GT(comparados, 0);
    if (con_cargas_posteriores) EXPECT_GT(con_ventas_despues, 0);
}

// OPERACIÓN's rows of a period: origin and kind -> keys.
std::map<std::string, std::set<std::string>> cambios(Fecha inicio, Fecha fin) {
    op::OpcionesOperacion o;
    o.periodo_codigo = "PERSONALIZADO";
    o.periodo_inicio = pf::Valor{pf::texto_iso(inicio)};
    o.periodo_fin = pf::Valor{pf::texto_iso(fin)};
    std::map<std::string, std::set<std::string>> r;
    const auto m = op::analizar_resultados_principal(o);
    for (const auto& f : m.cambio_periodo.detalle)
        if (f.tipo_cambio == "MEJORA" || f.tipo_cambio == "DETERIORO")
            r[f.origen + "|" + f.tipo_cambio].insert(f.clave_oportunidad);
    return r;
}

struct Historia {
    const char* nombre;
    Fecha fin;    // the history's last day
    bool al_dia;  // current data: the clock just after each month
    int cargas;
};

void recorrer(const Historia& h) {
    const auto carpeta = pruebas::nueva_carpeta_aplicacion(h.nombre);
    const auto generado = pruebas::escribir_historial(carpeta, 11, 5000, 70, 50, 3, 18, h.fin);
    std::vector<Fecha> meses;
    for (int k = h.cargas - 1; k >= 0; --k) meses.push_back(primero_de_mes(pf::sumar_meses(h.fin, -k)));
    std::vector<std::string> nombres;
    for (const auto& m : meses) nombres.push_back(pf::texto_dmy(m).substr(3));
    const auto partes = pruebas::partir_por_meses(generado, nombres);
    // On current data each month is loaded on the 3rd of the next and worked
    // on its 10th; a past export is worked in December 2026.
    const auto momento = [&](std::size_t n, int dia) {
        return h.al_dia ? primero_de_mes(n == 0 ? meses[0] : pf::sumar_meses(meses[n - 1], 1)) + (dia - 1)
                        : Fecha(2026, 12, 1) + static_cast<int>(n);
    };
    pruebas::RelojFijo reloj(momento(0, 3), 9);

    std::map<std::int64_t, std::string> hechas;    // the first work's cases -> the seller who managed them
    std::string primer_mes;                        // the month the first work falls in
    std::map<std::string, std::int64_t> esperado;  // that month's split before the third seller
    std::int64_t tomados = 0;                      // cases of that month the third seller took, still listed
    Reparto antes;
    for (std::size_t n = 0; n < partes.size(); ++n) {
        SCOPED_TRACE("carga " + std::to_string(n + 1));
        pruebas::fijar_hoy(momento(n, 3), 9);
        const auto carga = importar(partes[n]).carga_id;
        const auto r = orq::analizar_carga_post_commit(1, carga);
        ASSERT_EQ(r.estado, "COMPLETADO") << r.error;
        // A walk-in label's new keys are no alert: neither stored nor counted.
        EXPECT_EQ(contar("SELECT COUNT(*) FROM evolucion_oportunidades e JOIN clientes c ON "
                         "c.cliente_id_orbel=e.cliente_id_orbel WHERE c.razon_social IN ('PUBLICO GENERAL', "
                         "'VENTA MOSTRADOR')"),
                  0);
        EXPECT_EQ(r.nuevas_alertas, contar("SELECT COUNT(*) FROM evolucion_oportunidades WHERE carga_id=" +
                                           std::to_string(carga) + " AND evolucion_comercial='NUEVA_ALERTA'"));
        // One form of time within the load's rows.
        EXPECT_EQ(contar("SELECT COUNT(*) FROM evolucion_oportunidades WHERE carga_id=" + std::to_string(carga) +
                         " AND fecha_registro NOT LIKE '____-__-__T__:__:__'"),
                  0);

        // A load moves no month's managements nor their sellers.
        pruebas::fijar_hoy(momento(n, 3), 9, 30);
        const Reparto tras_la_carga = reparto();
        EXPECT_EQ(tras_la_carga, antes);
        if (n > 0) revisar_cierre(!h.al_dia, n > 1);

        // The month after the load: two sellers take cases; from the third
        // load on, a third seller takes over the first work's cases still
        // open in their episode and listed (through OPORTUNIDADES, with a
        // comment), and comments on the others through the follow-up alone
        // (on one DORVA closed since, that begins an episode of his own).
        pruebas::fijar_hoy(momento(n, 10), 10);
        const bool tercero = n >= 2 && tomados == 0;
        if (tercero) {
            esperado = antes.at(primer_mes);
            SQLite::Database con = abrir();
            const cc::LectorCasos casos(con, 1);
            for (const auto& [id, vendedor] : hechas) {
                const std::string clave =
                    texto("SELECT clave_oportunidad FROM oportunidades WHERE oportunidad_id=" + std::to_string(id));
                const bool listado = contar("SELECT COUNT(*) FROM oportunidades WHERE clave_oportunidad='" + clave +
                                            "' AND ejecucion_id=(SELECT MAX(ejecucion_id) FROM ejecuciones_orbel)") > 0;
                const auto caso = casos.caso(clave);
                if (listado && caso.abierto() && caso.episodio.numero == 0) {
                    ou::guardar_asignacion_y_estado(1, id, "CARLOS", "EN_GESTION", "Comentario de CARLOS");
                    ++tomados;
                } else {
                    core::servicios::seguimiento_orbel::Gestion g;
                    g.usuario = pf::Valor{std::string("CARLOS")};
                    g.comentario = pf::Valor{std::string("El cliente pide otra visita")};
                    pruebas::registrar_gestion(con, id, pf::Valor{std::string("EN_GESTION")}, g);
                }
            }
        }
        const auto nuevas = casos_por_trabajar(4);
        for (std::size_t k = 0; k < nuevas.size(); ++k) {
            const std::string vendedor = k % 2 == 0 ? "ANA" : "BETO";
            ou::guardar_asignacion_y_estado(1, nuevas[k], vendedor, "EN_GESTION", "Llamada al cliente");
            if (n == 0) hechas[nuevas[k]] = vendedor;
        }
        // The work changes only the month its managements fall in.
        const std::string mes_del_trabajo = texto("SELECT substr(MAX(dia_datos), 1, 7) FROM seguimiento");
        if (n == 0) primer_mes = mes_del_trabajo;
        if (tercero) ASSERT_NE(mes_del_trabajo, primer_mes);
        const Reparto tras_el_trabajo = reparto();
        for (const auto& [mes, vendedores] : tras_la_carga)
            if (mes != mes_del_trabajo) {
                const auto it = tras_el_trabajo.find(mes);
                EXPECT_TRUE(it != tras_el_trabajo.end() && it->second == vendedores) << mes;
            }
        antes = tras_el_trabajo;
    }
    ASSERT_GT(tomados, 0);

    // The first month's managements are still their makers', in the impact
    // evaluation and in OPERACIÓN's seller filter alike.
    pruebas::fijar_hoy(momento(partes.size() - 1, 11), 11);
    EXPECT_EQ(reparto().at(primer_mes), esperado);
    const Fecha mes1 = *pf::fecha_desde_iso(primer_mes + "-01");
    for (const auto& [vendedor, n] : esperado) {
        op::OpcionesOperacion o;
        o.periodo_codigo = "PERSONALIZADO";
        o.periodo_inicio = pf::Valor{pf::texto_iso(mes1)};
        o.periodo_fin = pf::Valor{pf::texto_iso(pf::fin_de_mes(mes1))};
        o.vendedor = vendedor;
        EXPECT_EQ(op::analizar_resultados_principal(o).gestion.gestiones_reales, n) << vendedor;
    }

    // A period counts each case once, by its latest reading: the change its
    // latest month lists; a case that improved in one month and deteriorated
    // in a later one is the period's deterioration alone. (A key of one
    // episode is one case; each episode of another is a case of its own.)
    const auto todo = cambios(meses.front(), pf::fin_de_mes(meses.back()));
    std::set<std::string> de_un_episodio;
    {
        SQLite::Database con = abrir();
        const cc::LectorCasos casos(con, 1);
        SQLite::Statement s(con, "SELECT DISTINCT clave_oportunidad FROM evolucion_oportunidades");
        while (s.executeStep())
            if (casos.caso(s.getColumn(0).getString()).episodio.numero == 0)
                de_un_episodio.insert(s.getColumn(0).getString());
    }
    std::int64_t mejora_y_luego_deterioro = 0;
    std::map<std::string, std::string> ultima;  // key -> the change of its latest month
    for (const auto& m : meses)
        for (const auto& [tipo, claves] : cambios(m, pf::fin_de_mes(m)))
            for (const auto& c : claves) {
                if (!de_un_episodio.count(c)) continue;
                if (const auto it = ultima.find(c);
                    it != ultima.end() && it->second.ends_with("|MEJORA") && tipo.ends_with("|DETERIORO"))
                    ++mejora_y_luego_deterioro;
                ultima[c] = tipo;
            }
    std::map<std::string, std::string> en_el_periodo;
    for (const auto& [tipo, claves] : todo)
        for (const auto& c : claves)
            if (de_un_episodio.count(c))
                EXPECT_TRUE(en_el_periodo.emplace(c, tipo).second) << c << " leída dos veces en el periodo";
    EXPECT_EQ(en_el_periodo, ultima);
    EXPECT_GT(mejora_y_luego_deterioro, 0);

    // A walk-in label's assignment an older store kept is no assignment of
    // RESUMEN's period.
    const auto resumen = core::servicios::resumen::leer_resumen(std::string("mes"));
    ASSERT_TRUE(resumen.actividad);
    {
        SQLite::Database con = abrir();
        con.exec(
            "INSERT INTO equipo_asignaciones (empresa_id, clave_oportunidad, oportunidad_id, responsable, accion) "
            "SELECT 1, o.clave_oportunidad, o.oportunidad_id, 'ANA', 'ASIGNAR' FROM oportunidades o JOIN clientes c "
            "ON c.cliente_id_orbel=o.cliente_id_orbel WHERE c.razon_social IN ('PUBLICO GENERAL', 'VENTA MOSTRADOR') "
            "ORDER BY o.oportunidad_id DESC LIMIT 1");
        ASSERT_EQ(con.getChanges(), 1);
    }
    EXPECT_EQ(core::servicios::resumen::leer_resumen(std::string("mes")).actividad->asignaciones_periodo,
              resumen.actividad->asignaciones_periodo);
}

TEST(GestionDeQuienLaHizo, ExportacionPasada) { recorrer({"gestion_de_quien_pasada", Fecha(2006, 4, 20), false, 10}); }

TEST(GestionDeQuienLaHizo, DatosAlDia) { recorrer({"gestion_de_quien_al_dia", Fecha(2026, 11, 20), true, 5}); }

}  // namespace

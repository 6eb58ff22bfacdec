// A load reads each case from the state it holds, through the real import,
// analysis and follow-up writer over a base and six monthly loads, with a
// person closing half of the open RECUPERAR cases after every load. A case the
// system closed is closed: the next load reads no change of it (its client's
// new lapse is the new episode the run after opens). A case the run after the
// load lacks left the run: it is never read worse, so no seller is credited
// with a deterioration of a case no screen lists. Once on a past export and
// once on current data under a set clock.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "core/entrada/importador_soporte.hpp"
#include "core/servicios/gestion_prueba.hpp"
#include "core/plataforma/fechas.hpp"
#include "core/servicios/evolucion/evolucion_seguimiento.hpp"
#include "core/servicios/evolucion/orquestador_evolucion.hpp"
#include "core/servicios/historial_generado.hpp"
#include "core/servicios/historial_por_meses.hpp"
#include "core/servicios/reglas/seguimiento_orbel.hpp"
#include "core/servicios/resultados/resultados_principal.hpp"
#include "soporte/reloj.hpp"

namespace {

namespace orq = core::servicios::orquestador_evolucion_v1;
namespace es = core::servicios::evolucion_seguimiento_v1;
namespace op = core::servicios::resultados_principal_v2;
namespace so = core::servicios::seguimiento_orbel;
namespace pf = core::plataforma;
using pf::Fecha;
using namespace pruebas::importacion;

Fecha primero_del_mes(Fecha f) { return Fecha(f.anio(), f.mes(), 1); }

std::set<std::string> claves(const std::string& sql) {
    SQLite::Database con = abrir();
    SQLite::Statement s(con, sql);
    std::set<std::string> r;
    while (s.executeStep()) r.insert(s.getColumn(0).getString());
    return r;
}

class LecturaDeLosCasos : public ::testing::TestWithParam<bool> {};

TEST_P(LecturaDeLosCasos, DesdeElEstadoQueTienen) {
    const bool al_dia = GetParam();
    const auto carpeta = pruebas::nueva_carpeta_aplicacion(al_dia ? "lectura_al_dia" : "lectura_pasada");
    // The last six months come one load each, on the 3rd of the month after.
    const Fecha fin = al_dia ? Fecha(2027, 2, 28) : Fecha(2024, 12, 31);
    const auto historia = pruebas::escribir_historial(carpeta, 11, 20000, 300, 500, 8, 24, fin);
    std::vector<std::string> meses;
    std::vector<Fecha> dias_de_carga;
    for (int k = 5; k >= 0; --k) {
        const Fecha primero = primero_del_mes(pf::sumar_meses(fin, -k));
        meses.push_back(pf::texto_dmy(primero).substr(3));
        dias_de_carga.push_back(pf::sumar_meses(primero, 1) + 2);
    }
    const auto partes = pruebas::partir_por_meses(historia, meses);
    dias_de_carga.insert(dias_de_carga.begin(), dias_de_carga.front() - 30);
    pruebas::RelojFijo reloj(al_dia ? dias_de_carga.front() : Fecha(2026, 12, 1), 9);

    std::int64_t cerrados_releidos = 0, caidas_de_cerrados = 0, fuera_de_la_ejecucion = 0;
    std::set<std::string> cerradas_por_persona;
    for (std::size_t n = 0; n < partes.size(); ++n) {
        SCOPED_TRACE("carga " + std::to_string(n + 1));
        if (al_dia) pruebas::fijar_hoy(dias_de_carga[n], 9);
        else pruebas::fijar_hoy(Fecha(2026, 12, 1), 10, static_cast<int>(2 * n));
        // The keys the system closed on the newest run's opportunity: no run detected them since.
        const auto cerradas_por_el_sistema =
            n == 0 ? std::set<std::string>{}
                   : claves(
                         "SELECT o.clave_oportunidad FROM seguimiento x JOIN oportunidades o ON "
                         "o.oportunidad_id=x.oportunidad_id WHERE x.estado='HECHO' AND x.usuario='" +
                         std::string(so::USUARIO_AUTOMATICO) +
                         "' AND o.ejecucion_id=(SELECT MAX(ejecucion_id) FROM ejecuciones_orbel) AND "
                         "x.seguimiento_id=(SELECT MAX(y.seguimiento_id) FROM seguimiento y JOIN oportunidades q "
                         "ON q.oportunidad_id=y.oportunidad_id WHERE q.clave_oportunidad=o.clave_oportunidad)");
        const std::int64_t carga = importar(partes[n]).carga_id;
        const auto r = orq::analizar_carga_post_commit(1, carga);
        ASSERT_EQ(r.estado, "COMPLETADO") << r.error;
        ASSERT_TRUE(r.error_evaluacion.empty()) << r.error_evaluacion;

        SQLite::Database con = abrir();
        SQLite::Statement s(
            con,
            "SELECT clave_oportunidad, evolucion_comercial, estado_evolucion_antes, "
            "estado_evolucion_despues, oportunidad_despues_id IS NULL, valor_despues < valor_antes, "
            "motivo FROM evolucion_oportunidades WHERE carga_id=? AND evolucion_comercial<>'NUEVA_ALERTA'");
        s.bind(1, static_cast<int64_t>(carga));
        while (s.executeStep()) {
            const std::string clave = s.getColumn(0).getString(), evolucion = s.getColumn(1).getString();
            if (cerradas_por_el_sistema.count(clave)) {
                ++cerrados_releidos;
                EXPECT_EQ(evolucion, "SIN_CAMBIO") << clave;
                EXPECT_EQ(s.getColumn(2).getString(), "RECUPERADO") << clave;
                EXPECT_EQ(s.getColumn(3).getString(), "RECUPERADO") << clave;
                if (s.getColumn(5).getInt() == 1 && s.getColumn(6).getString() == es::MOTIVO_CASO_CERRADO)
                    ++caidas_de_cerrados;
            } else if (s.getColumn(4).getInt() == 1) {
                EXPECT_NE(evolucion, "EMPEORO") << clave;
                if (s.getColumn(6).getString() != es::MOTIVO_FUERA_DE_LA_EJECUCION) continue;
                // A fall no reader reads from its states either.
                ++fuera_de_la_ejecucion;
                EXPECT_EQ(s.getColumn(2).getString(), s.getColumn(3).getString()) << clave;
            }
        }
        if (n + 1 == partes.size()) break;
        // A person closes every other open RECUPERAR case of the new run.
        if (al_dia) pruebas::fijar_hoy(dias_de_carga[n] + 5, 11);
        else pruebas::fijar_hoy(Fecha(2026, 12, 1), 10, static_cast<int>(2 * n + 1));
        SQLite::Statement a(con,
                            "SELECT oportunidad_id, clave_oportunidad FROM oportunidades WHERE familia='RECUPERAR' AND "
                            "ejecucion_id=? AND oportunidad_id % 2 = 0 AND estado NOT IN ('HECHO','PERDIDO')");
        a.bind(1, static_cast<int64_t>(*r.ejecucion_despues_id));
        std::vector<std::pair<std::int64_t, std::string>> abiertas;
        while (a.executeStep()) abiertas.emplace_back(a.getColumn(0).getInt64(), a.getColumn(1).getString());
        a.reset();
        for (const auto& [id, clave] : abiertas) {
            so::Gestion g;
            g.usuario = pf::Valor{std::string("ANA")};
            pruebas::registrar_gestion(con, id, pf::Valor{std::string("HECHO")}, g);
            cerradas_por_persona.insert(clave);
        }
    }
    // OPERACIÓN credits no seller with a deterioration of a closed case the run lacks.
    const auto fuera = claves("SELECT DISTINCT clave_oportunidad FROM evolucion_oportunidades WHERE motivo='" +
                              std::string(es::MOTIVO_FUERA_DE_LA_EJECUCION) + "'");
    op::OpcionesOperacion o;
    o.periodo_codigo = "PERSONALIZADO";
    o.periodo_inicio = pf::Valor{pf::texto_iso(primero_del_mes(pf::sumar_meses(fin, -5)))};
    o.periodo_fin = pf::Valor{pf::texto_iso(dias_de_carga.back())};
    std::size_t cerradas_fuera = 0;
    for (const auto& clave : fuera) cerradas_fuera += cerradas_por_persona.count(clave);
    for (const auto& f : op::analizar_resultados_principal(o).cambio_periodo.detalle)
        if (f.tipo_cambio == "DETERIORO") EXPECT_FALSE(fuera.count(f.clave_oportunidad)) << f.clave_oportunidad;
    // The history holds each fault's case: closed cases read again, one
    // whose measure fell, cases the run lacks read worse, of a person's closure too.
    EXPECT_GT(cerrados_releidos, 0);
    EXPECT_GT(caidas_de_cerrados, 0);
    EXPECT_GT(fuera_de_la_ejecucion, 0);
    EXPECT_GT(cerradas_fuera, 0u);
}

INSTANTIATE_TEST_SUITE_P(Datos, LecturaDeLosCasos, ::testing::Values(false, true),
                         [](const auto& i) { return i.param ? "AlDia" : "Pasados"; });

}  // namespace

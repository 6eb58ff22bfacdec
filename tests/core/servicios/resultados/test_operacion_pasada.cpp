// OPERACIÓN on a history exported years after its sales: January loaded,
// recovery cases of clients who buy in February assigned to their sellers,
// then February loaded. The managements, recorded by the clock between the two
// loads, fall on February in the sales' calendar: every period that holds them
// credits each recovery to the seller in charge, and the sellers' results plus
// those nobody managed make up the company's. RESUMEN's team block and the
// console's impact report count and date the same managements.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>

#include "core/entrada/importador_soporte.hpp"
#include "core/servicios/equipo/oportunidades_unificadas.hpp"
#include "core/servicios/evolucion/orquestador_evolucion.hpp"
#include "core/servicios/equipo/equipo_gerencial.hpp"
#include "core/servicios/resultados/resultados.hpp"
#include "core/servicios/resultados/resultados_principal.hpp"
#include "core/servicios/resumen/resumen.hpp"
#include "core/servicios/historial_generado.hpp"
#include "core/servicios/historial_por_meses.hpp"
#include "soporte/reloj.hpp"

namespace {

namespace orq = core::servicios::orquestador_evolucion_v1;
namespace op = core::servicios::resultados_principal_v2;
namespace ou = core::servicios::oportunidades_unificadas;
namespace rv = core::servicios::resultados_v1;
namespace pf = core::plataforma;
using namespace pruebas::importacion;

struct Asignado {
    std::int64_t oportunidad_id;
    std::string vendedor;
};

TEST(OperacionPasada, CadaVendedorRecibeSusResultadosEnCadaPeriodo) {
    const auto carpeta = pruebas::nueva_carpeta_aplicacion("operacion_pasada");
    const auto generado =
        pruebas::escribir_historial(carpeta, 7, 4000, 50, 40, 2, 14, core::plataforma::Fecha(2005, 2, 28));
    const auto [enero, febrero] = pruebas::partir(generado, "02/2005");

    // January's load a minute before the follow-ups, February's after them,
    // as a day between them would leave the clock.
    pruebas::RelojFijo reloj(core::plataforma::Fecha(2026, 12, 1), 10, 0, 0);
    const auto primera = importar(enero);
    ASSERT_EQ(orq::analizar_carga_post_commit(1, primera.carga_id).estado, "COMPLETADO");
    // Every RECUPERAR case of a client who buys in February, given to the
    // client's own seller and worked.
    std::set<std::string> compran_en_febrero;
    {
        std::ifstream in(febrero);
        std::string l;
        std::getline(in, l);
        while (std::getline(in, l)) {
            std::size_t p = 0;
            for (int campo = 0; campo < 6; ++campo) p = l.find(',', p) + 1;
            compran_en_febrero.insert(l.substr(p, l.find(',', p) - p));
        }
    }
    std::vector<Asignado> asignados;
    {
        SQLite::Database con = abrir();
        SQLite::Statement st(con,
                             "SELECT o.oportunidad_id, c.vendedor, c.id_cliente_origen FROM oportunidades o "
                             "JOIN clientes c ON c.cliente_id_orbel=o.cliente_id_orbel WHERE o.familia='RECUPERAR' "
                             "AND o.ejecucion_id=(SELECT MAX(ejecucion_id) FROM ejecuciones_orbel) AND "
                             "c.razon_social NOT LIKE 'PUBLICO%' AND c.razon_social NOT LIKE 'CLIENTE%' "
                             "ORDER BY o.oportunidad_id");
        while (st.executeStep())
            if (compran_en_febrero.count(st.getColumn(2).getString()))
                asignados.push_back({st.getColumn(0).getInt64(), st.getColumn(1).getString()});
    }
    ASSERT_FALSE(asignados.empty());
    std::set<std::string> vendedores;
    pruebas::fijar_hoy(core::plataforma::Fecha(2026, 12, 1), 10, 1, 0);
    for (const auto& a : asignados) {
        ou::guardar_asignacion_y_estado(1, a.oportunidad_id, a.vendedor, "EN_GESTION", "Llamada al cliente");
        vendedores.insert(a.vendedor);
    }
    ASSERT_EQ(vendedores.size(), 2u);
    pruebas::fijar_hoy(core::plataforma::Fecha(2026, 12, 1), 10, 2, 0);
    const auto segunda = importar(febrero);
    ASSERT_EQ(orq::analizar_carga_post_commit(1, segunda.carga_id).estado, "COMPLETADO");

    // RESUMEN's month is the data's: February holds every management and
    // assignment made between the two loads.
    {
        const auto r = core::servicios::resumen::leer_resumen(std::string("mes"));
        EXPECT_EQ(r.inicio, "2005-02-01");
        EXPECT_EQ(r.fin, "2005-02-28");
        ASSERT_TRUE(r.actividad);
        EXPECT_GE(r.actividad->gestiones.value_or(0), static_cast<std::int64_t>(asignados.size()));
        EXPECT_GE(r.actividad->clientes_atendidos.value_or(0), 1);
        EXPECT_EQ(r.actividad->asignaciones_periodo, static_cast<std::int64_t>(asignados.size()));
    }

    bool hubo_recuperados = false;
    std::int64_t mejoras_del_anio = -1;
    for (const char* periodo : {"MES_CORTE", "YTD", "TRIMESTRE_CORTE", "ULTIMOS_30", "MES_ANTERIOR"}) {
        SCOPED_TRACE(periodo);
        const auto empresa = op::analizar_resultados_principal({.periodo_codigo = std::string(periodo)});
        const auto& rp = empresa.resultado_periodo;
        const auto& cp = empresa.cambio_periodo;
        ASSERT_TRUE(rp.disponible);
        // The management summary counts the impact report's cases of the same
        // days, each improved when OPERACIÓN reads it so ("en OPERACIÓN").
        const auto del_periodo = rv::analizar_resultados(
            1, core::servicios::equipo_gerencial::oportunidades_supervision(1).supervision, std::string("TODOS"),
            pf::Valor{empresa.periodo.inicio.value_or("")}, pf::Valor{empresa.periodo.fin.value_or("")});
        const auto en_operacion = op::resultados_gestionados(1, pf::fecha_desde_iso(*empresa.periodo.inicio),
                                                             pf::fecha_desde_iso(*empresa.periodo.fin));
        std::int64_t leidos_mejora = 0;
        for (const auto& c : del_periodo.casos)
            leidos_mejora += en_operacion.lectura(*c) == core::servicios::lectura_gestion::Lectura::mejora;
        EXPECT_EQ(empresa.gestion.gestiones_reales, del_periodo.resumen.gestiones_reales);
        EXPECT_EQ(empresa.gestion.con_mejora, leidos_mejora);
        EXPECT_EQ(empresa.gestion.con_mejora, cp.lecturas.mejora);
        EXPECT_EQ(empresa.gestion.en_seguimiento, del_periodo.resumen.en_seguimiento);
        EXPECT_EQ(empresa.gestion.consolidados + empresa.gestion.en_seguimiento, empresa.gestion.gestiones_reales);
        std::int64_t mejoras_por_senal = 0;
        for (const auto& f : empresa.incidencias) mejoras_por_senal += f.con_mejora;
        EXPECT_EQ(mejoras_por_senal, empresa.gestion.con_mejora);
        if (empresa.gestion.gestiones_reales > 0) {
            // The seller choice is offered wherever the period holds managed cases.
            for (const auto& v : vendedores)
                EXPECT_NE(std::find(empresa.catalogos.gestion.vendedores.begin(),
                                    empresa.catalogos.gestion.vendedores.end(), v),
                          empresa.catalogos.gestion.vendedores.end())
                    << v;
        }
        // A result with prior management names its seller and its management.
        for (const auto& f : cp.detalle) {
            if (f.origen != op::CON_GESTION || f.tipo_cambio != "MEJORA") continue;
            EXPECT_TRUE(vendedores.count(f.responsable)) << f.cliente << " | " << f.responsable;
            // Its management falls among the sales, before the result; the
            // day it was recorded by the clock goes beside it.
            ASSERT_TRUE(f.fecha_gestion && f.fecha_resultado) << f.cliente;
            EXPECT_EQ(f.fecha_gestion->substr(0, 7), "2005-02") << f.cliente;
            EXPECT_LE(*f.fecha_gestion, *f.fecha_resultado) << f.cliente;
            ASSERT_TRUE(f.fecha_registro_gestion) << f.cliente;
            EXPECT_GT(*f.fecha_registro_gestion, "2005-12-31") << f.cliente;
        }
        if (std::string(periodo) == "YTD") mejoras_del_anio = empresa.gestion.con_mejora;
        std::int64_t recuperados = 0, mejoraron = 0, en_evaluacion = 0, gestiones = 0;
        for (const auto& v : vendedores) {
            const auto m = op::analizar_resultados_principal({.vendedor = v, .periodo_codigo = std::string(periodo)});
            recuperados += m.resultado_periodo.recuperados_con_gestion;
            EXPECT_EQ(m.resultado_periodo.recuperados_sin_gestion, 0);  // nobody's results are no seller's
            mejoraron += m.cambio_periodo.gestion.mejoraron;
            en_evaluacion += m.cambio_periodo.gestion.en_evaluacion;
            gestiones += m.gestion.gestiones_reales;
        }
        EXPECT_EQ(recuperados, rp.recuperados_con_gestion);
        EXPECT_EQ(mejoraron, cp.gestion.mejoraron);
        EXPECT_EQ(en_evaluacion, cp.gestion.en_evaluacion);
        EXPECT_EQ(gestiones, empresa.gestion.gestiones_reales);
        // February's recoveries of the managed clients are the sellers'.
        if (std::string(periodo) == "MES_CORTE") hubo_recuperados = rp.recuperados_con_gestion > 0;
        // January holds no management: every case was worked after its sales.
        if (std::string(periodo) == "MES_ANTERIOR") {
            EXPECT_EQ(empresa.gestion.gestiones_reales, 0);
            EXPECT_EQ(rp.recuperados_con_gestion, 0);
        }
    }
    EXPECT_TRUE(hubo_recuperados);

    // The console's impact report: each case dated among the sales, counted
    // by its own result, and by OPERACIÓN's reading the count its year shows.
    const auto equipo = core::servicios::equipo_gerencial::oportunidades_supervision(1);
    const auto impacto = rv::analizar_resultados(1, equipo.supervision);
    const auto en_operacion = op::resultados_gestionados(1, std::nullopt, std::nullopt);
    std::int64_t con_mejora = 0, leidos_mejora = 0;
    for (const auto& c : impacto.casos) {
        con_mejora += c->resultado_v2.direccion == "MEJORA" ? 1 : 0;
        leidos_mejora += en_operacion.lectura(*c) == core::servicios::lectura_gestion::Lectura::mejora;
        EXPECT_EQ(c->resultado_v2.dia().substr(0, 7), "2005-02") << c->resultado_v2.fecha_inicio;
    }
    EXPECT_EQ(leidos_mejora, mejoras_del_anio);
    EXPECT_EQ(con_mejora, impacto.resumen.con_mejora);
    std::int64_t por_senal = 0;
    for (const auto& f : impacto.incidencias) por_senal += f.con_mejora;
    EXPECT_EQ(por_senal, impacto.resumen.con_mejora);
}

}  // namespace

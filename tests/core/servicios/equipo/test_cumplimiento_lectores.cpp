// Every reader that sets a month's sale against its goal reads one
// compliance: OBJETIVOS, RESUMEN's monthly close, PANORAMA, OPERACIÓN and
// DIRECCIÓN (and the console commands that print their records). A history
// analysed through the real import, once as a past export and once as
// current data under a set clock, with sales goals for no seller, one, two
// and every seller, in a closed month and in the month cut on its 5th day:
// each reader gives the goal holders' sale against the sum of their goals
// (the company's only when every seller holds one), the same percentage and
// shortfall, and the same closed or running state.
#include <gtest/gtest.h>

#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "core/entrada/importador_soporte.hpp"
#include "core/servicios/equipo/equipo_direccion.hpp"
#include "core/servicios/equipo/objetivos_ritmo.hpp"
#include "core/servicios/evolucion/orquestador_evolucion.hpp"
#include "core/servicios/historial_generado.hpp"
#include "core/servicios/resultados/cierre_orientativo.hpp"
#include "core/servicios/resultados/resultados_panorama.hpp"
#include "core/servicios/resultados/resultados_principal.hpp"
#include "core/servicios/resumen/resumen.hpp"
#include "soporte/reloj.hpp"
#include "core/plataforma/formato.hpp"

namespace {

namespace obj = core::servicios::objetivos_ritmo_v1;
namespace co = core::servicios::cierre_orientativo_v1;
namespace ed = core::servicios::equipo_direccion_v2;
namespace eg = core::servicios::equipo_gerencial;
namespace pan = core::servicios::resultados_panorama_v1;
namespace op = core::servicios::resultados_principal_v2;
namespace orq = core::servicios::orquestador_evolucion_v1;
using core::plataforma::Valor;
using namespace pruebas::importacion;

// The month's net sale (VENTA and AJUSTE lines) of the given sellers, read
// straight from the store, to the cent.
double venta_de(const std::string& mes, const std::vector<std::string>& vendedores) {
    SQLite::Database con = abrir();
    double total = 0.0;
    for (const auto& v : vendedores) {
        SQLite::Statement s(
            con,
            "SELECT COALESCE(SUM(venta_neta),0) FROM ventas WHERE empresa_id=1 AND "
            "tratamiento_movimiento IN ('VENTA','AJUSTE') AND substr(fecha,1,7)=? AND TRIM(vendedor)=?");
        s.bind(1, mes);
        s.bind(2, v);
        s.executeStep();
        total += s.getColumn(0).getDouble();
    }
    return total;
}

// What one reader says of the month: its percentage and its shortfall
// against the goal, none without a goal.
struct Lectura {
    std::string lector;
    std::optional<double> avance;
    std::optional<double> faltante;
};

// The history of one calendar, loaded through the real import and analysis:
// three sellers, its latest sale on the 5th of its last month.
struct Calendario {
    const char* nombre;
    int anio;
    bool reloj_fijado;  // current data: the clock set to the cut's day
};

void PrintTo(const Calendario& c, std::ostream* os) { *os << c.nombre; }

class CumplimientoLectores : public ::testing::TestWithParam<Calendario> {
protected:
    void TearDown() override { pruebas::fijar_hoy(std::nullopt); }
};

TEST_P(CumplimientoLectores, CadaLectorDaElMismoAvanceYBrecha) {
    const Calendario cal = GetParam();
    const std::string mayo = std::to_string(cal.anio) + "-05", junio = std::to_string(cal.anio) + "-06";
    const core::plataforma::Fecha corte(cal.anio, 6, 5);
    if (cal.reloj_fijado) pruebas::fijar_hoy(corte);
    const auto carpeta = pruebas::nueva_carpeta_aplicacion("cumplimiento_lectores");
    const auto generado = pruebas::escribir_historial(carpeta, 11, 4000, 45, 30, 3, 6, corte);
    const auto carga = importar(generado);
    ASSERT_EQ(orq::analizar_carga_post_commit(1, carga.carga_id).estado, "COMPLETADO");
    ASSERT_EQ(texto("SELECT MAX(date(fecha)) FROM ventas"), core::plataforma::texto_iso(corte));

    std::vector<std::string> vendedores;
    {
        SQLite::Database con = abrir();
        SQLite::Statement s(con, "SELECT DISTINCT TRIM(vendedor) FROM ventas WHERE TRIM(vendedor) <> '' ORDER BY 1");
        while (s.executeStep()) vendedores.push_back(s.getColumn(0).getString());
    }
    ASSERT_EQ(vendedores.size(), 3u);
    ASSERT_EQ(texto("SELECT COUNT(*) FROM ventas WHERE TRIM(COALESCE(vendedor,''))=''"), "0");

    // The two months: May closed by the data's cut, June cut on its 5th (on
    // current data, the clock's month too).
    struct Mes {
        std::string mes;
        std::string periodo;  // the results views' period that is that month
        bool cerrado;
    };
    std::vector<Mes> meses{{mayo, "MES_ANTERIOR", true}, {junio, "MES_CORTE", false}};
    if (cal.reloj_fijado) meses.push_back({junio, "MES_ACTUAL", false});
    // Goals of 60 % of each holder's own May sale (in June, of the same
    // amount): every reader that set the company's sale against a partial
    // goal would read well above the holders' percentage.
    std::map<std::string, double> metas;
    for (const auto& v : vendedores) metas[v] = core::plataforma::redondear(0.6 * venta_de(mayo, {v}), 2);

    const std::vector<std::vector<std::string>> escenarios{
        {}, {vendedores[0]}, {vendedores[0], vendedores[1]}, vendedores};
    std::set<std::string> con_meta;
    for (const auto& titulares : escenarios) {
        for (const auto& v : titulares)
            if (con_meta.insert(v).second)
                for (const std::string& mes : {mayo, junio})
                    obj::registrar(core::database::DB_PATH(), 1, mes, obj::VENDEDOR, v, obj::VENTAS, Valor{metas[v]});
        const bool parcial = !titulares.empty() && titulares.size() < vendedores.size();
        double suma_metas = 0.0;
        for (const auto& v : titulares) suma_metas += metas[v];

        for (const Mes& m : meses) {
            SCOPED_TRACE(m.mes + " " + m.periodo + " con " + std::to_string(titulares.size()) + " metas");
            const double venta_titulares = venta_de(m.mes, titulares);

            const auto objetivos = obj::consultar(core::database::DB_PATH(), 1, m.mes);
            const obj::Cumplimiento c = obj::cumplimiento(objetivos.empresa);
            EXPECT_EQ(c.mes.cerrado(), m.cerrado);
            EXPECT_EQ(c.parcial, parcial);
            EXPECT_NEAR(c.venta_total, venta_de(m.mes, vendedores), 0.01);
            if (titulares.empty()) {
                EXPECT_FALSE(c.meta || c.avance_pct || c.diferencia);
            } else {
                // The sale compared is the goal holders', whatever the others sold.
                EXPECT_NEAR(c.venta, venta_titulares, 0.01);
                EXPECT_NEAR(*c.meta, suma_metas, 0.01);
                EXPECT_NEAR(*c.avance_pct, 100.0 * venta_titulares / suma_metas, 1e-6);
                EXPECT_NEAR(*c.diferencia, venta_titulares - suma_metas, 0.01);
            }

            std::vector<Lectura> lecturas;
            const auto cierre = co::calcular_cierre_mensual(core::database::DB_PATH(), 1, m.mes);
            ASSERT_TRUE(cierre.disponible) << cierre.nota;
            EXPECT_EQ(cierre.venta_con_meta().has_value(), parcial);
            ASSERT_TRUE(cierre.cumplimiento);
            EXPECT_EQ(cierre.cumplimiento->mes.cerrado(), m.cerrado);
            lecturas.push_back({"cierre mensual", cierre.avance_pct, cierre.faltante});
            EXPECT_EQ(cierre.excedente.has_value(), c.excedente.has_value());
            if (cierre.excedente) EXPECT_NEAR(*cierre.excedente, *c.excedente, 0.005);

            pan::ParametrosPanorama pp;
            pp.periodo_codigo = m.periodo;
            const auto panorama = pan::analizar_panorama(pp);
            ASSERT_TRUE(panorama.meta.disponible) << panorama.meta.nota.value_or("");
            EXPECT_EQ(panorama.meta.venta_con_meta.has_value(), parcial);
            EXPECT_EQ(panorama.meta.mes.cerrado(), m.cerrado);
            lecturas.push_back({"panorama", panorama.meta.avance_total_pct, panorama.meta.faltante_total});

            const auto operacion = op::analizar_resultados_principal({.periodo_codigo = m.periodo});
            ASSERT_TRUE(operacion.objetivo_mensual.disponible) << operacion.objetivo_mensual.nota;
            lecturas.push_back(
                {"operacion", operacion.objetivo_mensual.avance_pct, operacion.objetivo_mensual.faltante});

            eg::ModeloEquipo equipo;
            equipo.fin = core::plataforma::texto_iso(corte);
            const auto direccion = ed::analisis_direccion(1, equipo, m.mes);
            EXPECT_EQ(direccion.equipo.mes.cerrado(), m.cerrado);
            lecturas.push_back({"direccion", direccion.equipo.avance_pct, direccion.equipo.faltante});
            // DIRECCIÓN's gap is the goal minus the sale.
            EXPECT_EQ(direccion.equipo.brecha_meta().has_value(), c.diferencia.has_value());
            if (c.diferencia) EXPECT_NEAR(*direccion.equipo.brecha_meta(), -*c.diferencia, 0.005);
            // Each seller's row is the seller's own record of OBJETIVOS, with
            // DIRECCIÓN's sign of the gap (goal minus sale).
            ASSERT_EQ(direccion.metas.size(), vendedores.size());
            for (const auto& fila : direccion.metas) {
                SCOPED_TRACE(fila.vendedor);
                const obj::Ficha* propia = nullptr;
                for (const auto& f : objetivos.vendedores)
                    if (f.vendedor == fila.vendedor) propia = &f;
                ASSERT_NE(propia, nullptr);
                const obj::Cumplimiento s = obj::cumplimiento(*propia);
                EXPECT_EQ(fila.venta, s.venta);
                EXPECT_EQ(fila.meta, s.meta);
                EXPECT_EQ(fila.brecha, s.brecha_meta());
                EXPECT_EQ(fila.avance, s.avance_pct
                                           ? std::optional<double>(core::plataforma::redondear(*s.avance_pct, 1))
                                           : std::nullopt);
                const char* estado = !s.meta       ? "SIN META"
                                     : !m.cerrado  ? "EN CURSO / DATOS PARCIALES"
                                     : s.alcanzada ? "CUMPLIDA"
                                                   : "POR DEBAJO";
                EXPECT_EQ(fila.estado, estado);
            }

            if (m.periodo == "MES_CORTE") {  // RESUMEN's close is the cut's month
                const auto resumen = core::servicios::resumen::leer_resumen(std::string("mes"));
                ASSERT_TRUE(resumen.escenario && resumen.escenario->disponible);
                EXPECT_EQ(resumen.escenario->mes, m.mes);
                lecturas.push_back({"resumen", resumen.escenario->avance_pct, resumen.escenario->faltante});
            }

            for (const auto& l : lecturas) {
                SCOPED_TRACE(l.lector);
                EXPECT_EQ(l.avance.has_value(), c.avance_pct.has_value());
                EXPECT_EQ(l.faltante.has_value(), c.faltante.has_value());
                if (l.avance && c.avance_pct) EXPECT_NEAR(*l.avance, *c.avance_pct, 1e-9);
                if (l.faltante && c.faltante) EXPECT_NEAR(*l.faltante, *c.faltante, 0.005);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Calendarios, CumplimientoLectores,
                         ::testing::Values(Calendario{"exportacion_pasada", 1996, false},
                                           Calendario{"datos_al_dia", 2026, true}),
                         [](const ::testing::TestParamInfo<Calendario>& i) { return std::string(i.param.nombre); });

}  // namespace

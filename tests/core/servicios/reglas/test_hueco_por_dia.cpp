// A month loaded after its end is whole only where no day the company
// usually sells on is missing after its last sale: the usual gap is read
// after a sale on that weekday. A table of sellers and last sales, and a
// weekday seller's July read through the real import with the program's
// clock set: to Wednesday the 29th it is over and loaded in part, to
// Friday the 31st closed, and a May ending on a Sunday closes on its Friday.
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/almacen/database.hpp"
#include "core/entrada/importador_soporte.hpp"
#include "core/plataforma/fechas.hpp"
#include "core/servicios/equipo/equipo_direccion.hpp"
#include "core/servicios/equipo/equipo_gerencial.hpp"
#include "core/servicios/equipo/objetivos_ritmo.hpp"
#include "core/servicios/reglas/calendario_datos.hpp"
#include "core/servicios/resultados/cierre_orientativo.hpp"
#include "core/servicios/resultados/resultados_panorama.hpp"
#include "core/servicios/resultados/resultados_principal.hpp"
#include "soporte/reloj.hpp"

namespace {

namespace cd = core::servicios::calendario_datos;
namespace obj = core::servicios::objetivos_ritmo_v1;
namespace pf = core::plataforma;
using pf::Fecha;

// The sale days of the 150 days up to `hasta` on the ISO weekdays `dias`,
// but for `festivos`.
std::vector<Fecha> dias_de_venta(Fecha hasta, const std::set<int>& dias, const std::set<Fecha>& festivos = {}) {
    std::vector<Fecha> r;
    for (Fecha d = hasta - 150; d <= hasta; d = d + 1)
        if (dias.count(pf::dia_semana_iso(d)) && !festivos.count(d)) r.push_back(d);
    return r;
}

TEST(HuecoPorDia, UnMesTerminaDondeNoFaltaNingunDiaDeVentaHabitual) {
    const std::set<int> laborables{1, 2, 3, 4, 5}, diario{1, 2, 3, 4, 5, 6, 7}, alternos{1, 3, 5};
    // July 2026 ends on Friday the 31st, January 2027 on Sunday the 31st,
    // April 2026 on Thursday the 30th, September 2026 on Wednesday the 30th.
    const Fecha julio(2026, 7, 31), enero(2027, 1, 31), septiembre(2026, 9, 30);
    const struct {
        const char* caso;
        std::set<int> dias;
        std::set<Fecha> festivos;
        Fecha ultima, fin;
        int hueco;  // after a sale on the last sale's weekday
        bool llega;
    } casos[] = {
        {"laborables, miércoles antes de un viernes", laborables, {}, Fecha(2026, 7, 29), julio, 1, false},
        {"laborables, jueves antes de un viernes", laborables, {}, Fecha(2026, 7, 30), julio, 1, false},
        {"laborables, hasta su viernes", laborables, {}, julio, julio, 3, true},
        {"laborables, viernes antes de un domingo", laborables, {}, Fecha(2027, 1, 29), enero, 3, true},
        {"laborables, jueves antes de un domingo", laborables, {}, Fecha(2027, 1, 28), enero, 1, false},
        // A holiday after one Wednesday is no usual gap.
        {"laborables con un festivo", laborables, {Fecha(2026, 4, 2)}, Fecha(2026, 7, 29), julio, 1, false},
        {"diario, sábado antes de un domingo", diario, {}, Fecha(2027, 1, 30), enero, 1, false},
        // Monday, Wednesday and Friday: Thursday is no sale day.
        {"alternos, miércoles antes de un jueves", alternos, {}, Fecha(2026, 4, 29), Fecha(2026, 4, 30), 2, true},
        {"alternos, lunes antes de un miércoles", alternos, {}, Fecha(2026, 9, 28), septiembre, 2, false},
        // Stopped in the month before: never its sales.
        {"laborables, el mes anterior", laborables, {}, Fecha(2026, 6, 30), julio, 1, false},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.caso);
        cd::CalendarioDatos calendario;
        calendario.dias_venta = dias_de_venta(c.ultima, c.dias, c.festivos);
        EXPECT_EQ(calendario.hueco_usual(c.ultima, pf::dia_semana_iso(c.ultima)), c.hueco);
        EXPECT_EQ(calendario.llega_al_fin(c.ultima, c.fin), c.llega);
    }
    // Too few sales on that weekday: the gaps after any sale tell.
    cd::CalendarioDatos pocos;
    pocos.dias_venta = dias_de_venta(Fecha(2026, 7, 29), laborables);
    pocos.dias_venta.push_back(Fecha(2026, 8, 1));  // one Saturday
    EXPECT_EQ(pocos.hueco_usual(Fecha(2026, 8, 1), 6), 3);
    EXPECT_EQ(pocos.hueco_usual(Fecha(2026, 8, 1)), 3);
}

// ---- Through the real import -------------------------------------------------

// Sales of two clients on every weekday from `desde` to `hasta`.
std::vector<std::string> laborables_hasta(Fecha desde, Fecha hasta) {
    std::vector<std::string> r;
    int documento = 0;
    for (Fecha d = desde; d <= hasta; d = d + 1) {
        if (pf::dia_semana_iso(d) > 5) continue;
        for (const char* cliente : {"C1", "C2"})
            r.push_back(pf::texto_iso(d) + ",F-" + std::to_string(++documento) + ",Factura,Vigente," + cliente +
                        ",Cliente " + cliente + ",ANA,A1,Café,2,1000,1160");
    }
    return r;
}

// A weekday seller's month loaded after its end, with a goal its sales do
// not reach: closed only where its sales reach its last weekday. Loaded in
// part, it is over with no verdict on every reader; closed, judged.
TEST(HuecoPorDia, UnMesDeLunesAViernesCargadoTrasSuFin) {
    const struct {
        const char* caso;
        Fecha hasta, carga;
        bool cerrado;
    } casos[] = {
        {"julio hasta el miércoles 29", Fecha(2026, 7, 29), Fecha(2026, 8, 3), false},
        {"julio hasta el viernes 31", Fecha(2026, 7, 31), Fecha(2026, 8, 3), true},
        {"mayo hasta el viernes 29, acaba en domingo", Fecha(2026, 5, 29), Fecha(2026, 6, 3), true},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.caso);
        pruebas::nueva_carpeta_aplicacion("hueco_por_dia");
        pruebas::RelojFijo reloj(c.carga, 9);
        const Fecha ini(c.hasta.anio(), c.hasta.mes(), 1);
        const std::string mes = pf::clave_mes(ini);
        ASSERT_GT(
            pruebas::importacion::importar(
                pruebas::importacion::archivo("historial.csv", laborables_hasta(pf::sumar_meses(ini, -3), c.hasta)))
                .carga_id,
            0);
        const auto db = core::database::DB_PATH();
        obj::registrar(db, 1, mes, obj::VENDEDOR, std::string("ANA"), obj::VENTAS, pf::Valor{10000000.0});

        const auto consulta = obj::consultar(db, 1, mes);
        const cd::EstadoMes& e = consulta.empresa.ritmo.mes;
        EXPECT_EQ(e.cerrado(), c.cerrado);
        EXPECT_TRUE(e.terminado());
        EXPECT_EQ(e.completo, c.cerrado);
        EXPECT_EQ(e.ventas_hasta, c.cerrado ? std::nullopt : std::optional<Fecha>(c.hasta));
        EXPECT_FALSE(consulta.mes_actual);
        const std::string motivo = consulta.empresa.ritmo.motivo.value_or("");
        EXPECT_EQ(motivo.rfind("Mes cerrado", 0) == 0, c.cerrado) << motivo;

        // OBJETIVOS, the monthly close and DIRECCIÓN judge a shortfall only
        // on the closed month.
        const std::string objetivos = obj::texto_cumplimiento(obj::cumplimiento(consulta.empresa));
        const auto cierre = core::servicios::cierre_orientativo_v1::calcular_cierre_mensual(db, 1, mes);
        ASSERT_TRUE(cierre.cumplimiento);
        const std::string cierre_mensual = obj::texto_cumplimiento(*cierre.cumplimiento);
        for (const std::string& texto : {objetivos, cierre_mensual}) {
            SCOPED_TRACE(texto);
            EXPECT_EQ(texto.find("por debajo de la meta") != std::string::npos, c.cerrado);
            EXPECT_EQ(texto.find("mes cerrado") != std::string::npos, c.cerrado);
        }
        core::servicios::equipo_gerencial::ModeloEquipo datos;
        datos.fin = consulta.ultima;
        const auto d = core::servicios::equipo_direccion_v2::analisis_direccion(1, datos, mes);
        std::string fila;
        for (const auto& f : d.metas)
            if (f.vendedor == "ANA") fila = f.estado;
        EXPECT_EQ(fila, c.cerrado ? "POR DEBAJO" : "MES TERMINADO / DATOS PARCIALES");
        bool alerta = false;
        for (const auto& a : d.alertas) alerta = alerta || a.tipo == "META NO ALCANZADA";
        EXPECT_EQ(alerta, c.cerrado);

        // OPERACIÓN and PANORAMA on the cut's month: COMPLETA only closed.
        const auto o = core::servicios::resultados_principal_v2::analizar_resultados_principal(
            {.periodo_codigo = std::string("MES_CORTE")});
        core::servicios::resultados_panorama_v1::ParametrosPanorama pp;
        pp.periodo_codigo = "MES_CORTE";
        const auto p = core::servicios::resultados_panorama_v1::analizar_panorama(pp);
        const std::string cobertura = c.cerrado ? "COMPLETA" : "PARCIAL";
        EXPECT_EQ(o.cobertura_periodo.estado, cobertura);
        EXPECT_EQ(p.cobertura.estado, cobertura);
    }
}

}  // namespace

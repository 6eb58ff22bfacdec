// A month loaded after its end is whole only where no day the company
// usually sells on is missing after its last sale: the usual gap is read
// after a sale on that weekday, from a sample that holds its percentile. A
// table of sellers and last sales, and months read through the real import
// with the program's clock set.
#include <gtest/gtest.h>

#include <functional>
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

// The sale days of the `dias_atras` days before `hasta` and `hasta` itself
// on the ISO weekdays `dias`, but for `festivos`.
std::vector<Fecha> dias_de_venta(Fecha hasta, const std::set<int>& dias, const std::set<Fecha>& festivos = {},
                                 int dias_atras = cd::DIAS_RITMO - 1) {
    std::vector<Fecha> r;
    for (Fecha d = hasta - dias_atras; d <= hasta; d = d + 1)
        if (dias.count(pf::dia_semana_iso(d)) && !festivos.count(d)) r.push_back(d);
    return r;
}

// The usual gap is read only from a sample that holds its percentile (20
// gaps or more for the 95th): after the last sale's weekday where there are
// that many, else after any sale, else no gap is allowed and only a sale on
// the month's last day closes it.
TEST(HuecoPorDia, UnMesTerminaDondeNoFaltaNingunDiaDeVentaHabitual) {
    const std::set<int> laborables{1, 2, 3, 4, 5}, diario{1, 2, 3, 4, 5, 6, 7}, alternos{1, 3, 5}, lunes{1},
        lunes_a_sabado{1, 2, 3, 4, 5, 6};
    // July 2026 ends on Friday the 31st, January 2027 on Sunday the 31st,
    // April 2026 on Thursday the 30th, September 2026 on Wednesday the 30th,
    // November 2026 on Monday the 30th.
    const Fecha julio(2026, 7, 31), enero(2027, 1, 31), septiembre(2026, 9, 30), noviembre(2026, 11, 30);
    // Every other Thursday not sold, and a holiday after one that was: 11
    // gaps after a Thursday in the 180 days, the largest 19 days.
    std::set<Fecha> jueves_alternos;
    for (Fecha d = Fecha(2026, 5, 7); d < Fecha(2026, 11, 12); d = d + 14) jueves_alternos.insert(d);
    for (Fecha d = Fecha(2026, 8, 7); d <= Fecha(2026, 8, 24); d = d + 1) jueves_alternos.insert(d);
    const struct {
        const char* caso;
        std::set<int> dias;
        std::set<Fecha> festivos;
        Fecha ultima, fin;
        int hueco;  // after a sale on the last sale's weekday
        bool llega;
        int dias_atras = cd::DIAS_RITMO - 1;
    } casos[] = {
        // Enough gaps after the weekday: a weekday seller's Wednesday and
        // Thursday are followed by a sale day, its Friday by a weekend.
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
        // Too few gaps after the weekday (10 Wednesdays): those after any
        // sale tell, a weekend's among them.
        {"diez semanas, pocos miércoles", laborables, {}, Fecha(2026, 7, 29), julio, 3, true, 69},
        // 11 gaps after a Thursday, one of them a holiday's 19 days: no
        // percentile of them, and the gaps after any sale leave 18 days of
        // November missing.
        {"jueves alternos y unas vacaciones", lunes_a_sabado, jueves_alternos, Fecha(2026, 11, 12), noviembre, 2,
         false},
        // Too few gaps of any day (a sale every Monday for 14 weeks): only a
        // sale on the month's last day closes it.
        {"semanal, pocos huecos", lunes, {}, Fecha(2026, 7, 27), julio, 1, false, 97},
        {"semanal, hasta su último día", lunes, {}, noviembre, noviembre, 1, true, 97},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.caso);
        cd::CalendarioDatos calendario;
        calendario.dias_venta = dias_de_venta(c.ultima, c.dias, c.festivos, c.dias_atras);
        EXPECT_EQ(calendario.hueco_usual(c.ultima, pf::dia_semana_iso(c.ultima)), c.hueco);
        EXPECT_EQ(calendario.llega_al_fin(c.ultima, c.fin), c.llega);
    }
    // No sale on that weekday: the gaps after any sale tell.
    cd::CalendarioDatos pocos;
    pocos.dias_venta = dias_de_venta(Fecha(2026, 7, 29), laborables);
    pocos.dias_venta.push_back(Fecha(2026, 8, 1));  // one Saturday
    EXPECT_EQ(pocos.hueco_usual(Fecha(2026, 8, 1), 6), 3);
    EXPECT_EQ(pocos.hueco_usual(Fecha(2026, 8, 1)), 3);
}

// ---- Through the real import -------------------------------------------------

// Sales of two clients on every day from `desde` to `hasta` that `vende`.
std::vector<std::string> ventas_hasta(Fecha desde, Fecha hasta, const std::function<bool(Fecha)>& vende) {
    std::vector<std::string> r;
    int documento = 0;
    for (Fecha d = desde; d <= hasta; d = d + 1) {
        if (!vende(d)) continue;
        for (const char* cliente : {"C1", "C2"})
            r.push_back(pf::texto_iso(d) + ",F-" + std::to_string(++documento) + ",Factura,Vigente," + cliente +
                        ",Cliente " + cliente + ",ANA,A1,Café,2,1000,1160");
    }
    return r;
}
bool laborable(Fecha d) { return pf::dia_semana_iso(d) <= 5; }
// Monday to Saturday, but every other Thursday and a holiday from Friday
// August 7th to Monday August 24th, 2026.
bool sin_jueves_alternos(Fecha d) {
    if (pf::dia_semana_iso(d) == 7 || (d >= Fecha(2026, 8, 7) && d <= Fecha(2026, 8, 24))) return false;
    return pf::dia_semana_iso(d) != 4 || (d - Fecha(2026, 5, 7)) % 14 != 0;
}

// A month loaded after its end, with a goal its sales do not reach: closed
// only where its sales reach its last sale day as the seller's usual gaps
// tell. Loaded in part, it is over with no verdict on every reader; closed,
// judged. A weekday seller's month sold to Wednesday the 29th is in part, to
// Friday the 31st closed, and a month ending on a Sunday closes on its
// Friday; a seller with few gaps after a Thursday, one of them a holiday's 19
// days, has November sold to Thursday the 12th in part.
TEST(HuecoPorDia, UnMesCargadoTrasSuFin) {
    const struct {
        const char* caso;
        Fecha hasta, carga;
        bool cerrado;
        bool (*vende)(Fecha) = laborable;
    } casos[] = {
        {"julio hasta el miércoles 29", Fecha(2026, 7, 29), Fecha(2026, 8, 3), false},
        {"julio hasta el viernes 31", Fecha(2026, 7, 31), Fecha(2026, 8, 3), true},
        {"mayo hasta el viernes 29, acaba en domingo", Fecha(2026, 5, 29), Fecha(2026, 6, 3), true},
        {"noviembre hasta el jueves 12, pocos jueves", Fecha(2026, 11, 12), Fecha(2026, 12, 2), false,
         sin_jueves_alternos},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.caso);
        pruebas::nueva_carpeta_aplicacion("hueco_por_dia");
        pruebas::RelojFijo reloj(c.carga, 9);
        const Fecha ini(c.hasta.anio(), c.hasta.mes(), 1);
        const std::string mes = pf::clave_mes(ini);
        ASSERT_GT(pruebas::importacion::importar(
                      pruebas::importacion::archivo("historial.csv",
                                                    ventas_hasta(pf::sumar_meses(ini, -7), c.hasta, c.vende)))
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
        // One cut: the day the month's sales reach, the reading's and its close's.
        EXPECT_EQ(consulta.corte, pf::texto_iso(c.hasta));
        EXPECT_EQ(cierre.corte, consulta.corte);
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

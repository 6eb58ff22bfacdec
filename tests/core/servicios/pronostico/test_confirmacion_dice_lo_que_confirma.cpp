// A month's confirmation in PRONÓSTICO says what it confirms, through the
// real import and the forecast service with the program's clock set: a month
// that holds no sale is told before it is stored, and once confirmed shows no
// shortfall drawn from sales it does not hold; a confirmation that later
// sales withdraw is told, with the sales that withdrew it, until the month is
// confirmed again.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <variant>
#include <vector>

#include "core/almacen/database.hpp"
#include "core/entrada/importador_soporte.hpp"
#include "core/forecast/service.hpp"
#include "core/plataforma/fechas.hpp"
#include "core/plataforma/rutas.hpp"
#include "core/servicios/equipo/objetivos_ritmo.hpp"
#include "core/servicios/pronostico/confirmacion_mes.hpp"
#include "core/servicios/resultados/cierre_orientativo.hpp"
#include "soporte/reloj.hpp"

namespace {

namespace obj = core::servicios::objetivos_ritmo_v1;
namespace pf = core::plataforma;
using pf::Fecha;

// A load, committed on `carga` at 9:00, of two clients' sales on every
// weekday from `desde` to `hasta`, documents numbered from `primero`.
void cargar(Fecha carga, Fecha desde, Fecha hasta, int primero) {
    pruebas::fijar_hoy(carga, 9);
    std::vector<std::string> lineas;
    int documento = primero;
    for (Fecha d = desde; d <= hasta; d = d + 1) {
        if (pf::dia_semana_iso(d) > 5) continue;
        for (const char* cliente : {"C1", "C2"})
            lineas.push_back(pf::texto_iso(d) + ",F-" + std::to_string(++documento) + ",Factura,Vigente," + cliente +
                             ",Cliente " + cliente + ",ANA,A1,Café,2,1000,1160");
    }
    const auto archivo = pruebas::importacion::archivo("carga_" + pf::texto_iso(carga) + ".csv", lineas);
    ASSERT_GT(pruebas::importacion::importar(archivo).carga_id, 0);
}

core::forecast::EstadoPronostico estado() {
    auto r = core::servicios::confirmacion_mes::ejecutar_operacion(pf::carpeta_aplicacion(), 1, "state");
    return std::get<core::forecast::EstadoPronostico>(r);
}

TEST(ConfirmacionDiceLoQueConfirma, UnMesSinVentasLoDiceYNoJuzgaSuMeta) {
    pruebas::nueva_carpeta_aplicacion("confirmar_sin_ventas");
    cargar(Fecha(2026, 10, 2), Fecha(2026, 7, 1), Fecha(2026, 9, 30), 0);
    const auto db = core::database::DB_PATH();
    obj::registrar(db, 1, "2026-10", obj::VENDEDOR, std::string("ANA"), obj::VENTAS, pf::Valor{185000.0});
    pruebas::RelojFijo reloj(Fecha(2026, 11, 3));
    // The window offers September, October after it, and the months before:
    // those without a sale are named so.
    const auto ofrecidos = estado();
    EXPECT_EQ(ofrecidos.candidato_cierre, "2026-09");
    const auto& vacios = ofrecidos.meses_sin_ventas;
    for (const char* m : {"2026-10", "2026-06", "2025-09"})
        EXPECT_NE(std::find(vacios.begin(), vacios.end(), m), vacios.end()) << m;
    for (const char* m : {"2026-09", "2026-07"})
        EXPECT_EQ(std::find(vacios.begin(), vacios.end(), m), vacios.end()) << m;
    const core::forecast::ForecastService pronostico(pf::carpeta_aplicacion());
    const std::string aviso = "Octubre 2026 no tiene ventas registradas: se confirma con cero ventas";
    EXPECT_EQ(pronostico.aviso_confirmar("2026-10"), aviso);
    EXPECT_EQ(pronostico.aviso_confirmar("2026-10", true), aviso);
    // A month with sales to its last day is confirmed without a word.
    EXPECT_FALSE(pronostico.aviso_confirmar("2026-09"));
    EXPECT_EQ(pronostico.confirm_close("2026-10").value("aviso", ""), aviso);
    const auto confirmado = estado();
    ASSERT_TRUE(confirmado.cierre);
    EXPECT_EQ(confirmado.cierre->month, "2026-10");

    // Closed by its confirmation with no sale: no shortfall, no gap, on
    // OBJETIVOS and the monthly close.
    const auto consulta = obj::consultar(db, 1, "2026-10");
    const auto c = obj::cumplimiento(consulta.empresa);
    EXPECT_TRUE(c.mes.cerrado());
    EXPECT_TRUE(c.mes.sin_ventas());
    EXPECT_FALSE(c.por_debajo());
    EXPECT_TRUE(c.sin_veredicto());
    EXPECT_FALSE(c.faltante || c.diferencia || c.avance_pct);
    const auto cierre = core::servicios::cierre_orientativo_v1::calcular_cierre_mensual(db, 1, "2026-10");
    ASSERT_TRUE(cierre.cumplimiento);
    EXPECT_FALSE(cierre.faltante);
    for (const std::string& texto : {obj::texto_cumplimiento(c), obj::texto_cumplimiento(*cierre.cumplimiento)}) {
        SCOPED_TRACE(texto);
        EXPECT_EQ(texto.find("por debajo"), std::string::npos);
        EXPECT_EQ(texto.find("brecha"), std::string::npos);
        EXPECT_NE(texto.find("mes cerrado · sin ventas cargadas · meta sin juzgar"), std::string::npos);
    }
}

TEST(ConfirmacionDiceLoQueConfirma, UnaConfirmacionRetiradaPorVentasPosterioresLoDice) {
    pruebas::nueva_carpeta_aplicacion("confirmacion_retirada");
    cargar(Fecha(2026, 8, 3), Fecha(2026, 5, 1), Fecha(2026, 7, 31), 0);
    cargar(Fecha(2026, 8, 17), Fecha(2026, 8, 1), Fecha(2026, 8, 14), 10000);
    {
        pruebas::RelojFijo reloj(Fecha(2026, 9, 1));
        const core::forecast::ForecastService pronostico(pf::carpeta_aplicacion());
        (void)pronostico.confirm_close("2026-07");
        (void)pronostico.confirm_close("2026-08");
        const auto e = estado();
        ASSERT_TRUE(e.cierre);
        EXPECT_EQ(e.cierre->month, "2026-08");
        EXPECT_FALSE(e.confirmacion_retirada);
    }
    // The rest of August loads: its confirmation is withdrawn, July's holds.
    cargar(Fecha(2026, 9, 2), Fecha(2026, 8, 17), Fecha(2026, 8, 31), 20000);
    pruebas::RelojFijo reloj(Fecha(2026, 9, 2), 12);
    auto e = estado();
    ASSERT_TRUE(e.cierre);
    EXPECT_EQ(e.cierre->month, "2026-07");
    ASSERT_TRUE(e.confirmacion_retirada);
    EXPECT_EQ(e.confirmacion_retirada->mes, "2026-08");
    EXPECT_EQ(e.confirmacion_retirada->mes_cambiado, "2026-08");
    EXPECT_EQ(core::forecast::texto_confirmacion_retirada(*e.confirmacion_retirada),
              "Se retiró la confirmación de Agosto 2026: después de confirmarla cambiaron sus ventas o las de meses "
              "anteriores. Confírmalo de nuevo cuando sus ventas estén completas.");
    // The console's state names it too.
    const core::forecast::ForecastService pronostico(pf::carpeta_aplicacion());
    EXPECT_EQ(pronostico.state()["confirmacion_retirada"]["mes"], "2026-08");

    // A late July sale withdraws both: the newest is told, with the month
    // whose sales changed.
    cargar(Fecha(2026, 9, 3), Fecha(2026, 7, 15), Fecha(2026, 7, 15), 30000);
    pruebas::fijar_hoy(Fecha(2026, 9, 3), 12);
    e = estado();
    EXPECT_FALSE(e.cierre);
    ASSERT_TRUE(e.confirmacion_retirada);
    EXPECT_EQ(e.confirmacion_retirada->mes, "2026-08");
    EXPECT_EQ(e.confirmacion_retirada->mes_cambiado, "2026-07");
    EXPECT_NE(core::forecast::texto_confirmacion_retirada(*e.confirmacion_retirada)
                  .find("cambiaron ventas de Julio 2026 o de meses anteriores. "),
              std::string::npos);

    // Confirmed again, nothing is withdrawn.
    (void)pronostico.confirm_close("2026-08");
    e = estado();
    ASSERT_TRUE(e.cierre);
    EXPECT_EQ(e.cierre->month, "2026-08");
    EXPECT_FALSE(e.confirmacion_retirada);
}

}  // namespace

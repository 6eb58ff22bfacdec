// The clock and the data's calendar: the day a movement falls on and the
// state of a month, on current data and on a past export, and a month's state
// read through the real import by OBJETIVOS, RESUMEN's monthly close and
// DIRECCIÓN with the program's clock set, a confirmation in PRONÓSTICO
// included.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/almacen/database.hpp"
#include "core/entrada/importador_soporte.hpp"
#include "core/forecast/service.hpp"
#include "core/plataforma/fechas.hpp"
#include "core/plataforma/rutas.hpp"
#include "core/servicios/equipo/equipo_direccion.hpp"
#include "core/servicios/equipo/objetivos_ritmo.hpp"
#include "core/servicios/reglas/calendario_datos.hpp"
#include "core/servicios/reglas/gestion_previa.hpp"
#include "core/servicios/resultados/cierre_orientativo.hpp"
#include "core/servicios/resultados/resultados_panorama.hpp"
#include "core/servicios/resultados/resultados_principal.hpp"
#include "core/servicios/resumen/resumen.hpp"
#include "soporte/reloj.hpp"

namespace {

namespace cd = core::servicios::calendario_datos;
namespace gp = core::servicios::gestion_previa;
namespace obj = core::servicios::objetivos_ritmo_v1;
namespace pf = core::plataforma;
using pf::Fecha;
using pf::Valor;

Valor t(const char* s) { return Valor{std::string(s)}; }

// Two loads of current data (November, then December's first half) and
// two of a past export (January and February 2005, committed minutes apart).
const cd::CalendarioDatos AL_DIA{
    {{t("2026-12-03 09:00:00"), Fecha(2026, 11, 30), 1}, {t("2026-12-16 09:00:00"), Fecha(2026, 12, 15), 2}},
    {{7, Fecha(2026, 11, 30)}},
    std::nullopt};
const cd::CalendarioDatos PASADO{
    {{t("2026-12-03 09:00:00"), Fecha(2005, 1, 31), 1}, {t("2026-12-03 09:05:00"), Fecha(2005, 2, 28), 2}},
    {{7, Fecha(2005, 1, 31)}, {8, Fecha(2005, 2, 28)}},
    std::nullopt};

// On current data a movement falls on the day it was recorded; on a past
// export, on the day after the latest sale loaded before it (strictly
// before: the commit's own second is after the commit), a load's own closure
// after that load by identity, and one stored on a run's opportunity after
// that run's cut.
TEST(CalendarioDatos, ElDiaDeUnMovimiento) {
    const struct {
        const cd::CalendarioDatos* calendario;
        const char* instante;
        std::optional<std::int64_t> ejecucion, carga;
        std::optional<Fecha> dia;
        bool al_dia;
    } casos[] = {
        {&AL_DIA, "2026-12-10 10:00:00", std::nullopt, std::nullopt, Fecha(2026, 12, 10), true},
        {&AL_DIA, "2026-12-29 10:00:00", 7, std::nullopt, Fecha(2026, 12, 29), true},
        {&AL_DIA, "2026-12-16 09:00:00", std::nullopt, 2, Fecha(2026, 12, 16), true},
        {&PASADO, "2026-12-03 09:02:00", std::nullopt, std::nullopt, Fecha(2005, 2, 1), false},
        {&PASADO, "2026-12-03 09:05:00", std::nullopt, std::nullopt, Fecha(2005, 3, 1), false},
        {&PASADO, "2026-12-03 09:05:00", std::nullopt, 1, Fecha(2005, 2, 1), false},
        {&PASADO, "2026-12-03 09:00:00", 8, std::nullopt, Fecha(2005, 3, 1), false},
        {&PASADO, "2026-12-01 08:00:00", std::nullopt, std::nullopt, Fecha(2026, 12, 1), false},
        {&PASADO, "ayer", std::nullopt, std::nullopt, std::nullopt, false},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(std::string(c.instante) + (c.carga ? " de su carga" : ""));
        EXPECT_EQ(c.calendario->dia(t(c.instante), c.ejecucion, c.carga), c.dia);
        EXPECT_EQ(c.calendario->al_dia_en(t(c.instante), c.ejecucion, c.carga), c.al_dia);
    }
    // Current while the latest sale loaded lies at most 180 days before the day.
    EXPECT_TRUE(cd::datos_al_dia(Fecha(2026, 6, 1), Fecha(2026, 6, 1) + 180));
    EXPECT_FALSE(cd::datos_al_dia(Fecha(2026, 6, 1), Fecha(2026, 6, 1) + 181));
    EXPECT_FALSE(cd::datos_al_dia(std::nullopt, Fecha(2026, 6, 1)));
}

// On current data a management is prior to a load's result only when it came
// on or before the result's day as well as before the commit; on a past
// export the commit alone decides.
TEST(CalendarioDatos, UnaVentaAnteriorALaGestionNoEsSuya) {
    const struct {
        const cd::CalendarioDatos* calendario;
        const char* gestion;
        Fecha evidencia;
        bool previa;
    } casos[] = {
        {&AL_DIA, "2026-12-05 10:00:00", Fecha(2026, 12, 10), true},
        {&AL_DIA, "2026-12-10 18:00:00", Fecha(2026, 12, 10), true},
        {&AL_DIA, "2026-12-11 10:00:00", Fecha(2026, 12, 10), false},
        {&PASADO, "2026-12-03 09:02:00", Fecha(2005, 2, 10), true},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.gestion);
        EXPECT_EQ(gp::es_previa(t(c.gestion), {t("2026-12-16 09:00:00"), c.evidencia, c.calendario}), c.previa);
    }
}

// A month ending on the 31st: on current data closed once today is past it and
// a load committed after it holds its sales, or once it (or a later month)
// was confirmed; on a past export when the data's cut reached its end.
TEST(CalendarioDatos, ElEstadoDelMes) {
    const auto con = [](std::vector<const char*> confirmaciones, std::optional<std::string> confirmado) {
        cd::CalendarioDatos c;
        std::int64_t id = 0;
        for (const char* confirmacion : confirmaciones)
            c.cargas.push_back({t(confirmacion), Fecha(2026, 12, 29), ++id});
        c.mes_confirmado = std::move(confirmado);
        return c;
    };
    const Fecha fin(2026, 12, 31);
    const struct {
        cd::CalendarioDatos calendario;
        Fecha hoy;
        std::optional<Fecha> corte;
        bool cerrado;
    } casos[] = {
        {con({"2026-12-30 12:00:00"}, std::nullopt), Fecha(2026, 12, 31), Fecha(2026, 12, 29), false},
        {con({"2026-12-30 12:00:00"}, std::nullopt), Fecha(2027, 1, 3), Fecha(2026, 12, 29), false},
        {con({"2026-12-30 12:00:00", "2027-01-03 09:00:00"}, std::nullopt), Fecha(2027, 1, 3), Fecha(2026, 12, 29),
         true},
        {con({"2026-12-30 12:00:00", "2027-01-03 09:00:00"}, std::nullopt), Fecha(2027, 1, 2), Fecha(2026, 12, 29),
         false},
        {con({"2026-12-30 12:00:00"}, std::string("2026-12")), Fecha(2027, 1, 4), Fecha(2026, 12, 29), true},
        {con({"2026-12-30 12:00:00"}, std::string("2027-01")), Fecha(2027, 2, 4), Fecha(2026, 12, 29), true},
        {con({"2026-12-30 12:00:00"}, std::string("2026-11")), Fecha(2027, 1, 4), Fecha(2026, 12, 29), false},
        // Years later: a past export, read on its own calendar.
        {con({"2026-12-30 12:00:00"}, std::nullopt), Fecha(2030, 6, 1), Fecha(2026, 12, 29), false},
        {con({"2026-12-30 12:00:00"}, std::nullopt), Fecha(2030, 6, 1), Fecha(2026, 12, 31), true},
        // No load recorded: the data's cut decides.
        {con({}, std::nullopt), Fecha(2027, 1, 3), Fecha(2026, 12, 31), true},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(pf::texto_iso(c.hoy) + " " + c.calendario.mes_confirmado.value_or("-") + " " +
                     std::to_string(c.calendario.cargas.size()));
        EXPECT_EQ(c.calendario.mes_cerrado(fin, c.hoy, c.corte), c.cerrado);
    }
}

// ---- Through the real import -------------------------------------------------

// Sales of two clients on every weekday from October to `hasta`, each a
// line of `importe`.
std::vector<std::string> lineas_hasta(Fecha desde, Fecha hasta, int& documento) {
    std::vector<std::string> r;
    for (Fecha d = desde; d <= hasta; d = d + 1) {
        if (pf::dia_semana_iso(d) > 5) continue;
        for (const char* cliente : {"C1", "C2"})
            r.push_back(pf::texto_iso(d) + ",F-" + std::to_string(++documento) + ",Factura,Vigente," + cliente +
                        ",Cliente " + cliente + ",ANA,A1,Café,2,1000,1160");
    }
    return r;
}

struct LecturaMes {
    bool cerrado = false;
    std::optional<std::string> motivo;
    bool ritmo_necesario = false;
    bool direccion_completo = false;
    // PANORAMA on the month of the cut: its coverage, and its goal prorated
    // to the period's days.
    std::string panorama_cobertura;
    std::optional<double> panorama_meta_proporcional, panorama_meta;
    std::optional<std::int64_t> panorama_dias_desde_corte;
    // The month of the cut as OPERACIÓN and PANORAMA read it: the period's
    // last day and that of the range it is compared with.
    std::optional<std::string> operacion_fin, operacion_anterior_fin, panorama_fin, panorama_anterior_fin;
};

LecturaMes leer_diciembre() {
    const auto db = core::database::DB_PATH();
    const auto c = obj::consultar(db, 1, "2026-12");
    const auto cierre = core::servicios::cierre_orientativo_v1::calcular_cierre_mensual(db, 1, "2026-12");
    core::servicios::equipo_gerencial::ModeloEquipo datos;
    datos.fin = c.ultima;
    const auto d = core::servicios::equipo_direccion_v2::analisis_direccion(1, datos, std::string("2026-12"));
    const auto p = core::servicios::resultados_panorama_v1::analizar_panorama();
    const auto o = core::servicios::resultados_principal_v2::analizar_resultados_principal({});
    std::optional<std::string> operacion_anterior_fin;
    if (o.situacion.situacion && o.situacion.situacion->anterior)
        operacion_anterior_fin = o.situacion.situacion->anterior->fin;
    return {c.empresa.ritmo.mes_cerrado,
            c.empresa.ritmo.motivo,
            cierre.ritmo_necesario.has_value(),
            d.mes_completo,
            p.cobertura.estado,
            p.meta.meta_proporcional,
            p.meta.meta_total,
            p.confianza.dias_desde_corte,
            o.periodo.fin,
            operacion_anterior_fin,
            p.periodo.fin,
            p.periodo.anterior_fin};
}

// The month of the cut read whole (closed) or to its cut on the 29th.
void periodo_leido(const LecturaMes& m, bool cerrado) {
    const std::string fin = cerrado ? "2026-12-31" : "2026-12-29";
    const std::string anterior = cerrado ? "2026-11-30" : "2026-11-29";
    EXPECT_EQ(m.operacion_fin, fin);
    EXPECT_EQ(m.panorama_fin, fin);
    EXPECT_EQ(m.operacion_anterior_fin, anterior);
    EXPECT_EQ(m.panorama_anterior_fin, anterior);
}

// December's last sale falls on the 29th. Loaded on the 30th, the month runs
// on past its end until a load committed after it holds its sales or the
// user confirms it in PRONÓSTICO; loaded on January 3rd, it is closed that
// day. Read years later, the same store is a past export: its cut never
// reached the month's end.
TEST(CalendarioDatos, UnMesTerminadoSeCierraConSuCargaOSuConfirmacion) {
    const std::string cerrado = "Mes cerrado; solo se muestra lo observado.";
    {
        pruebas::nueva_carpeta_aplicacion("mes_confirmado");
        pruebas::RelojFijo reloj(Fecha(2026, 12, 30), 12);
        int documento = 0;
        ASSERT_GT(pruebas::importacion::importar(
                      pruebas::importacion::archivo("historial.csv",
                                                    lineas_hasta(Fecha(2026, 10, 1), Fecha(2026, 12, 29), documento)))
                      .carga_id,
                  0);
        obj::registrar(core::database::DB_PATH(), 1, "2026-12", obj::VENDEDOR, std::string("ANA"), obj::VENTAS,
                       Valor{100000.0});
        for (const Fecha hoy : {Fecha(2026, 12, 31), Fecha(2027, 1, 3)}) {
            SCOPED_TRACE(pf::texto_iso(hoy));
            pruebas::fijar_hoy(hoy);
            const auto m = leer_diciembre();
            EXPECT_FALSE(m.cerrado);
            EXPECT_NE(m.motivo.value_or(""), cerrado);
            EXPECT_TRUE(m.ritmo_necesario);
            EXPECT_FALSE(m.direccion_completo);
            // PANORAMA reads the month cut on the 29th as incomplete, its goal prorated.
            EXPECT_EQ(m.panorama_cobertura, "PARCIAL");
            ASSERT_TRUE(m.panorama_meta_proporcional);
            EXPECT_NEAR(*m.panorama_meta_proporcional, 100000.0 * 29 / 31, 0.01);
            // OBJETIVOS and RESUMEN, reading the running month, say how old its data is.
            EXPECT_EQ(obj::consultar(core::database::DB_PATH(), 1, "2026-12").dias_desde_corte,
                      hoy - Fecha(2026, 12, 29));
            EXPECT_EQ(core::servicios::resumen::leer_resumen(std::string("mes")).dias_desde_corte,
                      hoy - Fecha(2026, 12, 29));
            EXPECT_EQ(m.panorama_dias_desde_corte, hoy - Fecha(2026, 12, 29));
            periodo_leido(m, false);
        }
        pruebas::fijar_hoy(Fecha(2027, 1, 4));
        (void)core::forecast::ForecastService(pf::carpeta_aplicacion()).confirmar("2026-12");
        const auto m = leer_diciembre();
        EXPECT_TRUE(m.cerrado);
        EXPECT_EQ(m.motivo, cerrado);
        EXPECT_FALSE(m.ritmo_necesario);
        EXPECT_TRUE(m.direccion_completo);
        // PANORAMA too: all the month's sales are in, against the whole goal.
        EXPECT_EQ(m.panorama_cobertura, "COMPLETA");
        EXPECT_EQ(m.panorama_meta_proporcional, m.panorama_meta);
        // OPERACIÓN and PANORAMA read the whole month against the whole month before.
        periodo_leido(m, true);

        // Years later the same store reads on its own calendar: the cut
        // never reached December's end, but the user's word stands.
        pruebas::fijar_hoy(Fecha(2030, 6, 1));
        EXPECT_TRUE(leer_diciembre().cerrado);
        EXPECT_FALSE(core::servicios::resumen::leer_resumen(std::string("mes")).dias_desde_corte);
        EXPECT_FALSE(obj::consultar(core::database::DB_PATH(), 1, "2026-12").dias_desde_corte);
        EXPECT_FALSE(leer_diciembre().panorama_dias_desde_corte);
    }
    {
        pruebas::nueva_carpeta_aplicacion("mes_cargado");
        pruebas::RelojFijo reloj(Fecha(2026, 12, 16), 12);
        int documento = 0;
        pruebas::importacion::importar(pruebas::importacion::archivo(
            "historial.csv", lineas_hasta(Fecha(2026, 10, 1), Fecha(2026, 12, 15), documento)));
        pruebas::fijar_hoy(Fecha(2027, 1, 3), 9);
        pruebas::importacion::importar(pruebas::importacion::archivo(
            "diciembre.csv", lineas_hasta(Fecha(2026, 12, 16), Fecha(2026, 12, 29), documento)));
        pruebas::fijar_hoy(Fecha(2027, 1, 3), 12);
        const auto m = leer_diciembre();
        EXPECT_TRUE(m.cerrado);
        EXPECT_EQ(m.motivo, cerrado);
        EXPECT_TRUE(m.direccion_completo);
        EXPECT_EQ(m.panorama_cobertura, "COMPLETA");
        periodo_leido(m, true);
        // The same store years later: a past export whose cut stops on the 29th.
        pruebas::fijar_hoy(Fecha(2030, 6, 1));
        const auto pasado = leer_diciembre();
        EXPECT_FALSE(pasado.cerrado);
        EXPECT_FALSE(pasado.direccion_completo);
        EXPECT_EQ(pasado.panorama_cobertura, "PARCIAL");
        periodo_leido(pasado, false);
    }
}

}  // namespace

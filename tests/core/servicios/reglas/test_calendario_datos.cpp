// The clock and the data's calendar: the day a movement falls on and the
// state of a month, on current data and on a past export, and a month's state
// read through the real import by OBJETIVOS, RESUMEN's monthly close and
// DIRECCIÓN with the program's clock set, a confirmation in PRONÓSTICO
// included.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "core/almacen/database.hpp"
#include "core/entrada/importador_soporte.hpp"
#include "core/forecast/service.hpp"
#include "core/plataforma/fechas.hpp"
#include "core/plataforma/rutas.hpp"
#include "core/servicios/equipo/equipo_direccion.hpp"
#include "core/servicios/equipo/equipo_gerencial.hpp"
#include "core/servicios/equipo/panorama_integrado.hpp"
#include "core/servicios/equipo/objetivos_ritmo.hpp"
#include "core/servicios/reglas/calendario_datos.hpp"
#include "core/servicios/reglas/gestion_previa.hpp"
#include "core/servicios/resultados/cierre_orientativo.hpp"
#include "core/servicios/resultados/resultados_panorama.hpp"
#include "core/servicios/resultados/resultados_principal.hpp"
#include "core/servicios/pronostico/confirmacion_mes.hpp"
#include "core/servicios/pronostico/pronostico_decision.hpp"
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
    // An action that recorded the last load committed when it was saved is
    // placed by it, not by its second: saved in load 2's commit second but
    // before that commit, it falls after load 1 alone; one that names load 2
    // is after it though its time reads earlier. A stored day is read as stored.
    const auto guardada = [](const char* instante, std::int64_t previa, const char* dia = nullptr) {
        return cd::movimiento(t(instante), Valor{}, Valor{}, Valor{previa}, dia ? t(dia) : Valor{});
    };
    EXPECT_EQ(PASADO.dia(guardada("2026-12-03 09:05:00", 1)), Fecha(2005, 2, 1));
    EXPECT_EQ(PASADO.dia(guardada("2026-12-03 09:04:00", 2)), Fecha(2005, 3, 1));
    EXPECT_EQ(PASADO.dia(guardada("2026-12-03 09:05:00", 2, "2005-02-20")), Fecha(2005, 2, 20));
    EXPECT_EQ(cd::despues_de_la_carga(guardada("2026-12-03 09:05:00", 1), 2, t("2026-12-03 09:05:00")), false);
    EXPECT_EQ(cd::despues_de_la_carga(guardada("2026-12-03 09:05:00", 2), 2, t("2026-12-03 09:05:00")), true);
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

// A month ending on the 31st, its loads' latest sale on the 29th. On current
// data (judged at each load) it is closed once a load committed after its
// last day holds its sales, over once the clock left it, and it stays so
// however old the data grows; on a past export its cut closes it; a month
// confirmed in PRONÓSTICO (it or a later one) is closed, its sales whole only
// when the loads hold them. A month over whose sales stop short says how far.
// A company that sells on Mondays and Tuesdays closes a month stopped on a
// Tuesday two days short of its end; one that sells every weekday (or every
// day) does not, nor a month stopped halfway through.
std::vector<Fecha> dias_de_venta(Fecha hasta, bool diario = false, bool lunes_y_martes = false) {
    std::vector<Fecha> r;
    // The days the usual gap is read on: enough of each weekday to hold it.
    for (Fecha d = hasta - (cd::DIAS_RITMO - 1); d <= hasta; d = d + 1)
        if (diario || pf::dia_semana_iso(d) <= (lunes_y_martes ? 2 : 5)) r.push_back(d);
    return r;
}

TEST(CalendarioDatos, ElEstadoDelMes) {
    const auto con = [](std::vector<const char*> confirmaciones, std::optional<std::string> confirmado,
                        Fecha ultima = Fecha(2026, 12, 29), bool diario = false, bool lunes_y_martes = false) {
        cd::CalendarioDatos c;
        std::int64_t id = 0;
        for (const char* confirmacion : confirmaciones) c.cargas.push_back({t(confirmacion), ultima, ++id});
        c.mes_confirmado = std::move(confirmado);
        c.dias_venta = dias_de_venta(ultima, diario, lunes_y_martes);
        return c;
    };
    const Fecha fin(2026, 12, 31), dia29(2026, 12, 29);
    const auto una = con({"2026-12-30 12:00:00"}, std::nullopt);
    // December's last sale falls on Tuesday the 29th: for a company that
    // sells on Mondays and Tuesdays no sale day is missing after it.
    const auto dos = con({"2026-12-30 12:00:00", "2027-01-03 09:00:00"}, std::nullopt, dia29, false, true);
    const struct {
        const char* caso;
        cd::CalendarioDatos calendario;
        Fecha hoy;
        std::optional<Fecha> corte;
        bool cerrado, terminado, en_curso, completo;
        std::optional<Fecha> ventas_hasta;
    } casos[] = {
        {"corriendo", una, Fecha(2026, 12, 31), dia29, false, false, true, false, std::nullopt},
        {"terminado sin su carga", una, Fecha(2027, 1, 3), dia29, false, true, false, false, dia29},
        {"cerrado por su carga", dos, Fecha(2027, 1, 3), dia29, true, true, false, true, std::nullopt},
        {"antes de esa carga", dos, Fecha(2027, 1, 2), dia29, false, true, false, false, dia29},
        {"confirmado a medias", con({"2026-12-30 12:00:00"}, "2026-12"), Fecha(2027, 1, 4), dia29, true, true, false,
         false, dia29},
        {"confirmado un mes después", con({"2026-12-30 12:00:00"}, "2027-01"), Fecha(2027, 2, 4), dia29, true, true,
         false, false, dia29},
        {"confirmado el anterior", con({"2026-12-30 12:00:00"}, "2026-11"), Fecha(2027, 1, 4), dia29, false, true,
         false, false, dia29},
        // Years later the data is still the current data it was at its load:
        // nothing reopens, nothing closes without a load.
        {"terminado, años después", una, Fecha(2030, 6, 1), dia29, false, true, false, false, dia29},
        {"cerrado, años después", dos, Fecha(2030, 6, 1), dia29, true, true, false, true, std::nullopt},
        // Sales that reach its last day are all its sales: closed.
        {"con ventas hasta su fin", una, Fecha(2027, 1, 3), fin, true, true, false, true, std::nullopt},
        // Loaded after its end, half of it: over and loaded in part, however
        // late the load came. A company that sells every day misses two days.
        {"la mitad cargada tarde",
         con({"2026-12-30 12:00:00", "2027-01-03 09:00:00"}, std::nullopt, Fecha(2026, 12, 15)), Fecha(2027, 1, 3),
         Fecha(2026, 12, 15), false, true, false, false, Fecha(2026, 12, 15)},
        {"venta diaria, dos días sin cargar",
         con({"2026-12-30 12:00:00", "2027-01-03 09:00:00"}, std::nullopt, dia29, true), Fecha(2027, 1, 3), dia29,
         false, true, false, false, dia29},
        // A company that sells every weekday misses its Wednesday and Thursday.
        {"de lunes a viernes, miércoles y jueves sin cargar",
         con({"2026-12-30 12:00:00", "2027-01-03 09:00:00"}, std::nullopt), Fecha(2027, 1, 3), dia29, false, true,
         false, false, dia29},
        // A past export: its cut is its today.
        {"exportación, un mes tras su corte", con({"2026-12-03 09:00:00"}, std::nullopt, Fecha(2005, 12, 20)),
         Fecha(2026, 12, 10), Fecha(2005, 12, 20), false, false, false, false, std::nullopt},
        {"sin cargas registradas", con({}, std::nullopt), Fecha(2027, 1, 3), fin, true, true, false, true,
         std::nullopt},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.caso);
        const cd::EstadoMes e = c.calendario.estado_mes(fin, c.hoy, c.corte);
        EXPECT_EQ(e.cerrado(), c.cerrado);
        EXPECT_EQ(c.calendario.mes_cerrado(fin, c.hoy, c.corte), c.cerrado);
        EXPECT_EQ(e.terminado(), c.terminado);
        EXPECT_EQ(e.en_curso(), c.en_curso);
        EXPECT_EQ(e.completo, c.completo);
        EXPECT_EQ(e.ventas_hasta, c.ventas_hasta);
        EXPECT_EQ(e.ventas_en_parte(), c.terminado && !c.completo);
    }
    // How far apart the company's sale days usually lie: a weekend, a day,
    // and nothing told by too few days.
    EXPECT_EQ(una.hueco_usual(dia29), 3);
    EXPECT_EQ(con({}, std::nullopt, dia29, true).hueco_usual(dia29), 1);
    cd::CalendarioDatos pocos;
    pocos.dias_venta = {Fecha(2026, 12, 1), Fecha(2026, 12, 8), Fecha(2026, 12, 15)};
    EXPECT_EQ(pocos.hueco_usual(Fecha(2026, 12, 15)), 1);
    // January 2027 ends on a Sunday: sales to Friday the 29th hold it; to
    // Thursday the 28th, a weekday is missing.
    EXPECT_TRUE(una.llega_al_fin(Fecha(2027, 1, 29), Fecha(2027, 1, 31)));
    EXPECT_FALSE(una.llega_al_fin(Fecha(2027, 1, 28), Fecha(2027, 1, 31)));
    EXPECT_TRUE(una.llega_al_fin(Fecha(2027, 2, 1), Fecha(2027, 1, 31)));
    EXPECT_FALSE(una.llega_al_fin(Fecha(2026, 12, 31), Fecha(2027, 1, 31)));
    // The running month of a past export is the month of its cut.
    const auto exportacion = con({"2026-12-03 09:00:00"}, std::nullopt, Fecha(2005, 12, 20));
    EXPECT_TRUE(exportacion.estado_mes(Fecha(2005, 12, 31), Fecha(2026, 12, 10), Fecha(2005, 12, 20)).en_curso());
    EXPECT_FALSE(exportacion.al_dia(Fecha(2026, 12, 10)));
    // Data current at its load stays current: its age is told, never read as a past export.
    EXPECT_TRUE(una.al_dia(Fecha(2030, 6, 1)));
    EXPECT_EQ(una.dias_desde_corte(dia29, Fecha(2027, 6, 27)), 180);
    EXPECT_EQ(una.dias_desde_corte(dia29, Fecha(2027, 6, 28)), 181);
    EXPECT_EQ(cd::texto_ventas_hasta(Fecha(2027, 5, 15)), "ventas cargadas hasta el 15/05/2027");
    EXPECT_EQ(cd::texto_ventas_hasta(std::nullopt), "sin ventas cargadas");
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

// One sale of client C1 on `dia` (any weekday) for `importe`.
std::string linea_del_dia(Fecha dia, int& documento, int importe = 1000) {
    return pf::texto_iso(dia) + ",F-" + std::to_string(++documento) + ",Factura,Vigente,C1,Cliente C1,ANA,A1,Café,2," +
           std::to_string(importe) + "," + std::to_string(importe);
}

// The net sale of VENTA and AJUSTE lines from `desde` to `hasta`.
double venta_entre(Fecha desde, Fecha hasta) {
    SQLite::Database con = pruebas::importacion::abrir();
    SQLite::Statement s(con,
                        "SELECT COALESCE(SUM(venta_neta),0) FROM ventas WHERE empresa_id=1 AND "
                        "tratamiento_movimiento IN ('VENTA','AJUSTE') AND date(fecha) BETWEEN ? AND ?");
    s.bind(1, pf::texto_iso(desde));
    s.bind(2, pf::texto_iso(hasta));
    s.executeStep();
    return s.getColumn(0).getDouble();
}

struct LecturaMes {
    bool cerrado = false, terminado = false, mes_actual = false;
    std::optional<std::string> motivo;
    bool ritmo_necesario = false, proyeccion = false;
    std::string cumplimiento;  // the console's line of the month's compliance
    bool direccion_completo = false;
    std::string direccion_estado;  // ANA's row
    // PANORAMA on the month of the cut: its coverage, and its goal prorated
    // to the period's days.
    std::string panorama_cobertura;
    std::optional<double> panorama_meta_proporcional, panorama_meta;
    std::optional<std::int64_t> panorama_dias_desde_corte;
    std::string panorama_titular;
    // The month of the cut as OPERACIÓN and PANORAMA read it: the period's
    // last day and that of the range it is compared with.
    std::optional<std::string> operacion_fin, operacion_anterior_fin, panorama_fin, panorama_anterior_fin;
    std::string operacion_cobertura;
};

// A month read by OBJETIVOS, RESUMEN's close, DIRECCIÓN, and, as the month of
// the cut, by PANORAMA and OPERACIÓN.
LecturaMes leer_mes(const std::string& mes) {
    const auto db = core::database::DB_PATH();
    const auto c = obj::consultar(db, 1, mes);
    const auto cierre = core::servicios::cierre_orientativo_v1::calcular_cierre_mensual(db, 1, mes);
    core::servicios::equipo_gerencial::ModeloEquipo datos;
    datos.fin = c.ultima;
    const auto d = core::servicios::equipo_direccion_v2::analisis_direccion(1, datos, mes);
    const auto p = core::servicios::resultados_panorama_v1::analizar_panorama();
    const auto o = core::servicios::resultados_principal_v2::analizar_resultados_principal({});
    LecturaMes m;
    m.cerrado = c.empresa.ritmo.mes.cerrado();
    m.terminado = c.empresa.ritmo.mes.terminado();
    m.mes_actual = c.mes_actual;
    m.motivo = c.empresa.ritmo.motivo;
    m.ritmo_necesario = cierre.ritmo_necesario.has_value();
    m.proyeccion = cierre.cierre.has_value() || c.empresa.ritmo.proyeccion.has_value();
    if (cierre.cumplimiento) m.cumplimiento = obj::texto_cumplimiento(*cierre.cumplimiento);
    m.direccion_completo = d.equipo.mes.cerrado();
    for (const auto& f : d.metas)
        if (f.vendedor == "ANA") m.direccion_estado = f.estado;
    m.panorama_cobertura = p.cobertura.estado;
    m.panorama_meta_proporcional = p.meta.meta_proporcional;
    m.panorama_meta = p.meta.meta_total;
    m.panorama_dias_desde_corte = p.confianza.dias_desde_corte;
    m.panorama_titular = p.titular[0];
    m.operacion_fin = o.periodo.fin;
    if (o.situacion.situacion && o.situacion.situacion->anterior)
        m.operacion_anterior_fin = o.situacion.situacion->anterior->fin;
    m.operacion_cobertura = o.cobertura_periodo.estado;
    m.panorama_fin = p.periodo.fin;
    m.panorama_anterior_fin = p.periodo.anterior_fin;
    return m;
}

// The month of the cut as OPERACIÓN and PANORAMA read it: to `fin`, against
// the month before to `anterior`.
void periodo_leido(const LecturaMes& m, const std::string& fin, const std::string& anterior) {
    EXPECT_EQ(m.operacion_fin, fin);
    EXPECT_EQ(m.panorama_fin, fin);
    EXPECT_EQ(m.operacion_anterior_fin, anterior);
    EXPECT_EQ(m.panorama_anterior_fin, anterior);
}

// A load of the weekday sales from `desde` to `hasta` (and `sueltas`), committed now.
void importar_lineas(const char* nombre, Fecha desde, Fecha hasta, int& documento,
                     const std::vector<std::string>& sueltas = {}) {
    auto lineas = lineas_hasta(desde, hasta, documento);
    lineas.insert(lineas.end(), sueltas.begin(), sueltas.end());
    ASSERT_GT(pruebas::importacion::importar(pruebas::importacion::archivo(nombre, lineas)).carga_id, 0);
}

// December's last sale falls on the 29th. Loaded on the 30th, the month runs
// to its last day; from January 1st it is over (no rhythm, no projection,
// its sales said loaded to the 29th) until a load committed after it holds
// its sales or the user confirms it in PRONÓSTICO. Confirmed so, it is closed,
// says so, and is compared with the whole of November. Loaded to its last day
// on January 3rd, it is closed that day and whole (to the 29th, its Wednesday
// and Thursday would be missing). Read years later, nothing of either
// store changed: its data was current when it was loaded.
TEST(CalendarioDatos, UnMesTerminadoSeCierraConSuCargaOSuConfirmacion) {
    const std::string cerrado = "Mes cerrado; solo se muestra lo observado.";
    {
        pruebas::nueva_carpeta_aplicacion("mes_confirmado");
        pruebas::RelojFijo reloj(Fecha(2026, 12, 30), 12);
        int documento = 0;
        importar_lineas("historial.csv", Fecha(2026, 10, 1), Fecha(2026, 12, 29), documento);
        obj::registrar(core::database::DB_PATH(), 1, "2026-12", obj::VENDEDOR, std::string("ANA"), obj::VENTAS,
                       Valor{100000.0});
        for (const Fecha hoy : {Fecha(2026, 12, 31), Fecha(2027, 1, 3)}) {
            SCOPED_TRACE(pf::texto_iso(hoy));
            pruebas::fijar_hoy(hoy);
            const bool terminado = hoy > Fecha(2026, 12, 31);
            const auto m = leer_mes("2026-12");
            EXPECT_FALSE(m.cerrado);
            EXPECT_EQ(m.terminado, terminado);
            EXPECT_EQ(m.mes_actual, !terminado);
            // Over, it is never extrapolated, and says how far it was loaded.
            EXPECT_EQ(m.ritmo_necesario, !terminado);
            if (terminado) {
                EXPECT_FALSE(m.proyeccion);
                EXPECT_EQ(m.motivo, "Mes terminado; ventas cargadas hasta el 29/12/2026.");
                EXPECT_NE(m.cumplimiento.find("mes terminado · ventas cargadas hasta el 29/12/2026"), std::string::npos)
                    << m.cumplimiento;
                EXPECT_EQ(m.direccion_estado, "MES TERMINADO / DATOS PARCIALES");
            } else {
                EXPECT_NE(m.cumplimiento.find("mes en curso"), std::string::npos) << m.cumplimiento;
                EXPECT_EQ(m.direccion_estado, "EN CURSO / DATOS PARCIALES");
            }
            EXPECT_FALSE(m.direccion_completo);
            // PANORAMA reads the month cut on the 29th as incomplete, its goal prorated.
            EXPECT_EQ(m.panorama_cobertura, "PARCIAL");
            ASSERT_TRUE(m.panorama_meta_proporcional);
            EXPECT_NEAR(*m.panorama_meta_proporcional, 100000.0 * 29 / 31, 0.01);
            // RESUMEN, OBJETIVOS and PANORAMA say how old the data is.
            EXPECT_EQ(obj::consultar(core::database::DB_PATH(), 1, "2026-12").dias_desde_corte,
                      hoy - Fecha(2026, 12, 29));
            EXPECT_EQ(core::servicios::resumen::leer_resumen(std::string("mes")).dias_desde_corte,
                      hoy - Fecha(2026, 12, 29));
            EXPECT_EQ(m.panorama_dias_desde_corte, hoy - Fecha(2026, 12, 29));
            periodo_leido(m, "2026-12-29", "2026-11-29");
        }
        // The clock's month is the running one, though it holds no sale yet.
        EXPECT_TRUE(obj::consultar(core::database::DB_PATH(), 1, "2027-01").mes_actual);

        // Confirmed while its sales stop on the 29th: closed, and compared
        // with the whole of November.
        pruebas::fijar_hoy(Fecha(2027, 1, 4));
        const core::forecast::ForecastService pronostico(pf::carpeta_aplicacion());
        EXPECT_EQ(pronostico.aviso_confirmar("2026-12"), "las ventas de Diciembre 2026 llegan al 29/12/2026");
        EXPECT_EQ(pronostico.confirm_close("2026-12").value("aviso", ""),
                  "las ventas de Diciembre 2026 llegan al 29/12/2026");
        for (const Fecha hoy : {Fecha(2027, 1, 4), Fecha(2030, 6, 1)}) {
            SCOPED_TRACE(pf::texto_iso(hoy));
            pruebas::fijar_hoy(hoy);
            const auto m = leer_mes("2026-12");
            EXPECT_TRUE(m.cerrado);
            EXPECT_EQ(m.motivo, "Mes cerrado (confirmado en PRONÓSTICO); ventas cargadas hasta el 29/12/2026.");
            EXPECT_FALSE(m.ritmo_necesario);
            EXPECT_TRUE(m.direccion_completo);
            EXPECT_EQ(m.direccion_estado, "POR DEBAJO");
            // Closed by its confirmation: never read as partial, judged on its whole goal.
            EXPECT_EQ(m.panorama_cobertura, "CONFIRMADA");
            EXPECT_EQ(m.operacion_cobertura, "CONFIRMADA");
            EXPECT_EQ(m.panorama_titular.find("comparación parcial"), std::string::npos) << m.panorama_titular;
            ASSERT_TRUE(m.panorama_meta_proporcional);
            EXPECT_NEAR(*m.panorama_meta_proporcional, 100000.0, 0.01);
            periodo_leido(m, "2026-12-31", "2026-11-30");
        }
        // Still current data years later: its age is told.
        EXPECT_EQ(core::servicios::resumen::leer_resumen(std::string("mes")).dias_desde_corte,
                  Fecha(2030, 6, 1) - Fecha(2026, 12, 29));
    }
    {
        pruebas::nueva_carpeta_aplicacion("mes_cargado");
        pruebas::RelojFijo reloj(Fecha(2026, 12, 16), 12);
        int documento = 0;
        importar_lineas("historial.csv", Fecha(2026, 10, 1), Fecha(2026, 12, 15), documento);
        pruebas::fijar_hoy(Fecha(2027, 1, 3), 9);
        importar_lineas("diciembre.csv", Fecha(2026, 12, 16), Fecha(2026, 12, 31), documento);
        // Closed by its load, whole, and so it stays years later.
        for (const Fecha hoy : {Fecha(2027, 1, 3), Fecha(2030, 6, 1)}) {
            SCOPED_TRACE(pf::texto_iso(hoy));
            pruebas::fijar_hoy(hoy, 12);
            const auto m = leer_mes("2026-12");
            EXPECT_TRUE(m.cerrado);
            EXPECT_EQ(m.motivo, cerrado);
            EXPECT_TRUE(m.direccion_completo);
            EXPECT_EQ(m.panorama_cobertura, "COMPLETA");
            EXPECT_EQ(m.operacion_cobertura, "COMPLETA");
            EXPECT_EQ(m.panorama_titular.find("comparación parcial"), std::string::npos) << m.panorama_titular;
            periodo_leido(m, "2026-12-31", "2026-11-30");
        }
    }
}

// One load of the weekday sales from `desde` to `hasta`, committed on
// `carga` at 9:00, with one more sale on `suelta` (any weekday) when given.
struct CargaMensual {
    Fecha carga, desde, hasta;
    std::optional<Fecha> suelta{};
    int importe_suelta = 1000;
};
void cargar_meses(const std::vector<CargaMensual>& cargas) {
    int documento = 0;
    for (const auto& c : cargas) {
        pruebas::fijar_hoy(c.carga, 9);
        std::vector<std::string> sueltas;
        if (c.suelta) sueltas.push_back(linea_del_dia(*c.suelta, documento, c.importe_suelta));
        importar_lineas(("carga_" + pf::texto_iso(c.carga) + ".csv").c_str(), c.desde, c.hasta, documento, sueltas);
    }
}

// Four monthly loads of current data, each on the 3rd of the month after;
// November's sales stop on the 24th but for one on its last day, and a sale
// falls on Saturday, October 31st. Nothing is loaded after December 3rd: November stays closed, met and
// whole however old its data grows (past 180 days), compared with the whole
// of October, the 31st included.
TEST(CalendarioDatos, UnMesCerradoNoSeReabreAlEnvejecerSusDatos) {
    pruebas::nueva_carpeta_aplicacion("mes_envejecido");
    cargar_meses({{Fecha(2026, 9, 3), Fecha(2026, 8, 1), Fecha(2026, 8, 31)},
                  {Fecha(2026, 10, 3), Fecha(2026, 9, 1), Fecha(2026, 9, 30)},
                  {Fecha(2026, 11, 3), Fecha(2026, 10, 1), Fecha(2026, 10, 31), Fecha(2026, 10, 31), 3407},
                  {Fecha(2026, 12, 3), Fecha(2026, 11, 1), Fecha(2026, 11, 24), Fecha(2026, 11, 30)}});
    obj::registrar(core::database::DB_PATH(), 1, "2026-11", obj::VENDEDOR, std::string("ANA"), obj::VENTAS,
                   Valor{1000.0});
    const double octubre = venta_entre(Fecha(2026, 10, 1), Fecha(2026, 10, 31));
    ASSERT_GT(octubre - venta_entre(Fecha(2026, 10, 1), Fecha(2026, 10, 30)), 3406.0);
    for (const Fecha hoy : {Fecha(2026, 12, 10), Fecha(2027, 5, 1), Fecha(2027, 5, 30), Fecha(2027, 6, 15)}) {
        SCOPED_TRACE(pf::texto_iso(hoy));
        pruebas::RelojFijo reloj(hoy);
        const auto m = leer_mes("2026-11");
        EXPECT_TRUE(m.cerrado);
        EXPECT_FALSE(m.mes_actual);
        EXPECT_EQ(m.motivo, "Mes cerrado; solo se muestra lo observado.");
        EXPECT_FALSE(m.ritmo_necesario);
        EXPECT_FALSE(m.proyeccion);
        EXPECT_NE(m.cumplimiento.find("mes cerrado · meta cumplida"), std::string::npos) << m.cumplimiento;
        EXPECT_TRUE(m.direccion_completo);
        EXPECT_EQ(m.direccion_estado, "CUMPLIDA");
        EXPECT_EQ(m.operacion_cobertura, "COMPLETA");
        EXPECT_EQ(m.panorama_cobertura, "COMPLETA");
        periodo_leido(m, "2026-11-30", "2026-10-31");
        const auto o = core::servicios::resultados_principal_v2::analizar_resultados_principal({});
        ASSERT_TRUE(o.situacion.situacion && o.situacion.situacion->anterior);
        EXPECT_EQ(o.situacion.situacion->anterior->inicio, "2026-10-01");
        EXPECT_NEAR(o.situacion.situacion->anterior->venta, octubre, 0.005);
        // The clock's month is the running one, with no sale yet; the data's age is told.
        EXPECT_TRUE(obj::consultar(core::database::DB_PATH(), 1, pf::clave_mes(hoy)).mes_actual);
        EXPECT_EQ(m.panorama_dias_desde_corte, hoy - Fecha(2026, 11, 30));
    }
    // Its sales reach its last day: PRONÓSTICO neither calls it loaded in
    // part nor warns of a half month when it is confirmed.
    namespace cm = core::servicios::confirmacion_mes;
    pruebas::RelojFijo reloj(Fecha(2026, 12, 10));
    EXPECT_TRUE(cm::ventas_completas(pf::carpeta_aplicacion(), 1, "2026-11"));
    const auto estado = cm::ejecutar_operacion(pf::carpeta_aplicacion(), 1, "state");
    ASSERT_TRUE(std::holds_alternative<core::forecast::EstadoPronostico>(estado));
    const auto& e = std::get<core::forecast::EstadoPronostico>(estado);
    EXPECT_EQ(e.ultima_venta, "2026-11-30");
    EXPECT_TRUE(e.ultimo_mes_completo);
    const core::forecast::ForecastService pronostico(pf::carpeta_aplicacion());
    EXPECT_FALSE(pronostico.aviso_confirmar("2026-11", true));
    EXPECT_FALSE(pronostico.confirm_close("2026-11", true).contains("aviso"));
}

// May loaded to its 15th on the 16th after three monthly loads, nothing
// loaded afterwards. While May runs it is extrapolated; once it is over it
// is never the running month: no rhythm, no projection, its sales said loaded
// to the 15th, compared to the 15th. PRONÓSTICO names the month its next
// emission forecasts and draws May as part of a month. Confirmed on June 1st,
// the confirmation says how far May's sales reach, OBJETIVOS says it was
// confirmed, and every reader compares the closed month with the whole of
// April, never calling the comparison partial.
TEST(CalendarioDatos, UnMesCargadoHastaSuQuinceYLeidoDespues) {
    pruebas::nueva_carpeta_aplicacion("mes_a_medias");
    cargar_meses({{Fecha(2027, 3, 3), Fecha(2027, 1, 1), Fecha(2027, 2, 28)},
                  {Fecha(2027, 4, 3), Fecha(2027, 3, 1), Fecha(2027, 3, 31)},
                  {Fecha(2027, 5, 3), Fecha(2027, 4, 1), Fecha(2027, 4, 30)},
                  {Fecha(2027, 5, 16), Fecha(2027, 5, 1), Fecha(2027, 5, 14), Fecha(2027, 5, 15)}});
    obj::registrar(core::database::DB_PATH(), 1, "2027-05", obj::VENDEDOR, std::string("ANA"), obj::VENTAS,
                   Valor{100000.0});
    namespace pd = core::servicios::pronostico_decision_v1;
    {
        pruebas::RelojFijo reloj(Fecha(2027, 5, 20));
        const auto m = leer_mes("2027-05");
        EXPECT_TRUE(m.mes_actual);
        EXPECT_FALSE(m.terminado);
        EXPECT_TRUE(m.ritmo_necesario);
        EXPECT_NE(m.cumplimiento.find("mes en curso"), std::string::npos) << m.cumplimiento;
        // The next emission forecasts the month after April, the month to
        // confirm; May, loaded to the 15th, is drawn as part of a month.
        const auto d = pd::analizar_pronostico_decision(1);
        EXPECT_EQ(d.target_month, "2027-05");
        bool mayo = false;
        for (const auto& f : d.history)
            if (f.mes == "2027-05") {
                mayo = true;
                EXPECT_EQ(f.real_hasta, "2027-05-15");
            } else {
                EXPECT_FALSE(f.real_hasta) << f.mes;
            }
        EXPECT_TRUE(mayo);
    }
    for (const Fecha hoy : {Fecha(2027, 6, 1), Fecha(2027, 6, 30)}) {
        SCOPED_TRACE(pf::texto_iso(hoy));
        pruebas::RelojFijo reloj(hoy);
        const auto m = leer_mes("2027-05");
        EXPECT_FALSE(m.cerrado);
        EXPECT_TRUE(m.terminado);
        EXPECT_FALSE(m.mes_actual);
        EXPECT_FALSE(m.ritmo_necesario);
        EXPECT_FALSE(m.proyeccion);
        EXPECT_EQ(m.motivo, "Mes terminado; ventas cargadas hasta el 15/05/2027.");
        // Over and loaded in part: what was sold to the 15th, no verdict.
        EXPECT_NE(m.cumplimiento.find("mes terminado · ventas cargadas hasta el 15/05/2027 · datos parciales"),
                  std::string::npos)
            << m.cumplimiento;
        EXPECT_EQ(m.cumplimiento.find("por debajo"), std::string::npos) << m.cumplimiento;
        EXPECT_EQ(m.direccion_estado, "MES TERMINADO / DATOS PARCIALES");
        periodo_leido(m, "2027-05-15", "2027-04-15");
        EXPECT_TRUE(obj::consultar(core::database::DB_PATH(), 1, "2027-06").mes_actual);
    }

    pruebas::RelojFijo reloj(Fecha(2027, 6, 1));
    const core::forecast::ForecastService pronostico(pf::carpeta_aplicacion());
    EXPECT_FALSE(core::servicios::confirmacion_mes::ventas_completas(pf::carpeta_aplicacion(), 1, "2027-05"));
    EXPECT_EQ(pronostico.aviso_confirmar("2027-05"), "las ventas de Mayo 2027 llegan al 15/05/2027");
    EXPECT_FALSE(pronostico.aviso_confirmar("2027-04"));
    (void)pronostico.confirm_close("2027-05");
    const auto m = leer_mes("2027-05");
    EXPECT_TRUE(m.cerrado);
    EXPECT_EQ(m.motivo, "Mes cerrado (confirmado en PRONÓSTICO); ventas cargadas hasta el 15/05/2027.");
    EXPECT_EQ(m.direccion_estado, "POR DEBAJO");
    // The whole month, closed by its confirmation, against the whole of April.
    EXPECT_EQ(m.operacion_cobertura, "CONFIRMADA");
    EXPECT_EQ(m.panorama_cobertura, "CONFIRMADA");
    periodo_leido(m, "2027-05-31", "2027-04-30");
    const auto p = core::servicios::resultados_panorama_v1::analizar_panorama();
    EXPECT_EQ(p.confianza.estado, "CONFIABLE");
    EXPECT_EQ(p.titular[0].rfind("Mayo 2027 ", 0), 0u) << p.titular[0];
    EXPECT_NE(p.titular[0].find(" de Abril 2027."), std::string::npos) << p.titular[0];
    EXPECT_EQ(p.titular[0].find("comparación parcial"), std::string::npos) << p.titular[0];
    ASSERT_TRUE(p.situacion.anterior);
    EXPECT_NEAR(p.situacion.anterior->venta, venta_entre(Fecha(2027, 4, 1), Fecha(2027, 4, 30)), 0.005);
    // The emission forecasts the month after the one confirmed, as the screen named it.
    EXPECT_EQ(pd::analizar_pronostico_decision(1).target_month, "2027-06");
    EXPECT_EQ(pronostico.emitir().target, "2027-06");
}

// June's sales loaded to the 5th, read on the 16th: the running month is
// compared to the cut's day of the month before, and PANORAMA's headline says
// the comparison is partial. Read in July with no July sale loaded, the
// period draws no comparison, ratio or decision.
TEST(CalendarioDatos, UnMesEnCursoLeidoOnceDiasTrasElCorte) {
    pruebas::nueva_carpeta_aplicacion("mes_en_curso");
    cargar_meses({{Fecha(2027, 4, 3), Fecha(2027, 1, 1), Fecha(2027, 3, 31)},
                  {Fecha(2027, 5, 3), Fecha(2027, 4, 1), Fecha(2027, 4, 30)},
                  {Fecha(2027, 6, 3), Fecha(2027, 5, 1), Fecha(2027, 5, 31)},
                  {Fecha(2027, 6, 6), Fecha(2027, 6, 1), Fecha(2027, 6, 4), Fecha(2027, 6, 5)}});
    namespace pan = core::servicios::resultados_panorama_v1;
    namespace op = core::servicios::resultados_principal_v2;
    {
        pruebas::RelojFijo reloj(Fecha(2027, 6, 16));
        pan::ParametrosPanorama pp;
        pp.periodo_codigo = "MES_ACTUAL";
        const auto p = pan::analizar_panorama(pp);
        EXPECT_EQ(p.periodo.inicio, "2027-06-01");
        EXPECT_EQ(p.periodo.fin, "2027-06-16");
        EXPECT_EQ(p.periodo.anterior_inicio, "2027-05-01");
        EXPECT_EQ(p.periodo.anterior_fin, "2027-05-05");
        EXPECT_EQ(p.titular[0].rfind("01/06/2027\u201305/06/2027 ", 0), 0u) << p.titular[0];
        EXPECT_NE(p.titular[0].find(" de 01/05/2027\u201305/05/2027; comparación parcial."), std::string::npos)
            << p.titular[0];
        ASSERT_TRUE(p.situacion.anterior);
        EXPECT_NEAR(p.situacion.anterior->venta, venta_entre(Fecha(2027, 5, 1), Fecha(2027, 5, 5)), 0.005);
        const auto o = op::analizar_resultados_principal({.periodo_codigo = std::string("MES_ACTUAL")});
        EXPECT_EQ(o.cobertura_periodo.estado, "PARCIAL");
        ASSERT_TRUE(o.situacion.situacion && o.situacion.situacion->anterior);
        EXPECT_EQ(o.situacion.situacion->anterior->fin, "2027-05-05");
        // MI EQUIPO's "Mes actual", its cards and its PANORAMA, compares the
        // same days: June to the 16th, its sales to the 5th, against May to the 5th.
        namespace eg = core::servicios::equipo_gerencial;
        const auto tarjetas = eg::resumen_gerencial(1, eg::DIAS_MES_ACTUAL);
        EXPECT_EQ(tarjetas.fin, "2027-06-16");
        EXPECT_EQ(tarjetas.periodo_anterior_fin, "2027-05-05");
        const auto equipo = core::servicios::panorama_integrado_v1::consultar(1, -1, "TODOS");
        ASSERT_TRUE(equipo.previo);
        EXPECT_NEAR(*equipo.previo, venta_entre(Fecha(2027, 5, 1), Fecha(2027, 5, 5)), 0.005);
    }
    {
        pruebas::RelojFijo reloj(Fecha(2027, 7, 4));
        pan::ParametrosPanorama pp;
        pp.periodo_codigo = "MES_ACTUAL";
        const auto p = pan::analizar_panorama(pp);
        EXPECT_EQ(p.cobertura.estado, "SIN_DATOS");
        EXPECT_TRUE(p.periodo_sin_ventas);
        EXPECT_FALSE(p.situacion.cambio_venta_pct);
        EXPECT_FALSE(p.situacion.anterior);
        EXPECT_FALSE(p.periodo.anterior_inicio);
        EXPECT_FALSE(p.retencion.disponible);
        EXPECT_FALSE(p.retencion_mensual.disponible);
        EXPECT_TRUE(p.decisiones.empty());
        EXPECT_NE(p.historias.ingreso.find("todavía no tiene ventas cargadas"), std::string::npos)
            << p.historias.ingreso;
        EXPECT_EQ(p.historias.ingreso.find("terminó"), std::string::npos) << p.historias.ingreso;
        // Nor does MI EQUIPO's: no "-100.0% vs. período anterior".
        namespace eg = core::servicios::equipo_gerencial;
        EXPECT_FALSE(eg::resumen_gerencial(1, eg::DIAS_MES_ACTUAL).periodo_anterior_inicio);
        EXPECT_FALSE(core::servicios::panorama_integrado_v1::consultar(1, -1, "TODOS").previo);
    }
}

// ---- One month's state through every reader ----------------------------------

// What the readers of a month say of its state: OBJETIVOS, the monthly close
// (RESUMEN's and OPERACIÓN's goal card), DIRECCIÓN (MI EQUIPO's goals),
// RESULTADOS · PANORAMA and OPERACIÓN on the cut's month, RESUMEN's card
// when it shows that month, and MI EQUIPO · PANORAMA's "Mes actual".
struct EstadoLeido {
    std::vector<std::pair<std::string, cd::EstadoMes>> estados;  // reader, state
    std::vector<std::pair<std::string, std::string>> textos;     // reader, wording
    bool mes_actual = false;                                     // OBJETIVOS extrapolates it
    std::string fila_ana;                                        // DIRECCIÓN's row
    // PANORAMA's and OPERACIÓN's coverage of the cut's month: reader, state, message.
    std::vector<std::tuple<std::string, std::string, std::string>> coberturas;
};

EstadoLeido leer_estado(const std::string& mes, bool del_corte) {
    namespace pan = core::servicios::resultados_panorama_v1;
    namespace op = core::servicios::resultados_principal_v2;
    const auto db = core::database::DB_PATH();
    EstadoLeido r;
    const auto c = obj::consultar(db, 1, mes);
    r.mes_actual = c.mes_actual;
    r.estados.push_back({"OBJETIVOS", c.empresa.ritmo.mes});
    r.textos.push_back({"OBJETIVOS", obj::texto_cumplimiento(obj::cumplimiento(c.empresa))});
    const auto cierre = core::servicios::cierre_orientativo_v1::calcular_cierre_mensual(db, 1, mes);
    if (cierre.cumplimiento) {
        r.estados.push_back({"cierre mensual", cierre.cumplimiento->mes});
        r.textos.push_back({"resultados cierre-mensual", obj::texto_cumplimiento(*cierre.cumplimiento)});
    }
    core::servicios::equipo_gerencial::ModeloEquipo datos;
    datos.fin = c.ultima;
    const auto d = core::servicios::equipo_direccion_v2::analisis_direccion(1, datos, mes);
    r.estados.push_back({"DIRECCIÓN", d.equipo.mes});
    r.textos.push_back({"DIRECCIÓN", obj::texto_cumplimiento(d.equipo, obj::Brecha::direccion)});
    for (const auto& f : d.metas)
        if (f.vendedor == "ANA") r.fila_ana = f.estado;
    for (const auto& a : d.alertas) r.textos.push_back({"DIRECCIÓN alerta", a.tipo});
    if (!del_corte) return r;
    pan::ParametrosPanorama pp;
    pp.periodo_codigo = "MES_CORTE";
    const auto p = pan::analizar_panorama(pp);
    r.estados.push_back({"PANORAMA", p.meta.mes});
    r.textos.push_back({"PANORAMA", p.titular[2]});
    r.coberturas.emplace_back("PANORAMA", p.cobertura.estado, p.cobertura.mensaje);
    const auto o = op::analizar_resultados_principal({.periodo_codigo = std::string("MES_CORTE")});
    r.coberturas.emplace_back("OPERACIÓN", o.cobertura_periodo.estado, o.cobertura_periodo.mensaje);
    if (o.objetivo_mensual.cumplimiento) {
        r.estados.push_back({"OPERACIÓN", o.objetivo_mensual.cumplimiento->mes});
        r.textos.push_back({"operacion", obj::texto_cumplimiento(*o.objetivo_mensual.cumplimiento)});
    }
    const auto resumen = core::servicios::resumen::leer_resumen(std::string("mes"));
    if (resumen.escenario && resumen.escenario->mes == mes && resumen.escenario->cumplimiento) {
        r.estados.push_back({"RESUMEN", resumen.escenario->cumplimiento->mes});
        r.textos.push_back({"RESUMEN", obj::texto_cumplimiento(*resumen.escenario->cumplimiento)});
    }
    return r;
}

// MI EQUIPO's "Mes actual" (its cards and its PANORAMA): the month of the
// calendar's today (the clock's on current data, the cut's on a past export),
// compared with the same days of the month before up to the cut, and with
// nothing while it holds no sale.
void mes_actual_de_mi_equipo(Fecha hoy_datos, Fecha corte) {
    namespace eg = core::servicios::equipo_gerencial;
    namespace pi = core::servicios::panorama_integrado_v1;
    const Fecha ini(hoy_datos.anio(), hoy_datos.mes(), 1);
    const auto panorama = pi::consultar(1, -1, "TODOS");
    const auto tarjetas = eg::resumen_gerencial(1, eg::DIAS_MES_ACTUAL);
    EXPECT_EQ(panorama.fecha_inicio, pf::texto_iso(ini));
    EXPECT_EQ(panorama.fecha_corte, pf::texto_iso(hoy_datos));
    EXPECT_EQ(tarjetas.inicio, pf::texto_iso(ini));
    if (corte < ini) {
        EXPECT_FALSE(panorama.previo);
        EXPECT_FALSE(tarjetas.periodo_anterior_inicio);
        return;
    }
    const Fecha previo = pf::sumar_meses(ini, -1);
    const Fecha previo_fin = std::min(previo + (std::min(corte, hoy_datos) - ini), pf::fin_de_mes(previo));
    EXPECT_EQ(tarjetas.periodo_anterior_fin, pf::texto_iso(previo_fin));
    ASSERT_TRUE(panorama.previo);
    EXPECT_NEAR(*panorama.previo, venta_entre(previo, previo_fin), 0.005);
}

// April loaded to its 15th with a goal its first three weeks do not reach
// and the whole month passes, read as it runs, once it is over (current data
// only: on a past export the cut closes each month it passes), after a load
// made after its end that brings its sales only to the 22nd, confirmed so,
// and after the rest of April loads. Every reader carries the one state: a
// shortfall is read only on a closed month, a month over and loaded in part
// (however late its load came) says how far its sales reach and gives no
// verdict, and the month the user confirmed is closed and judged, its
// coverage saying where its sales stop, never that the reading is partial.
// COMPLETA only once its sales reach its end. A month not begun is running
// nowhere; the running month with nothing loaded shows its goal and no figure.
TEST(CalendarioDatos, ElEstadoDelMesEsUnoEnTodosSusLectores) {
    for (const bool al_dia : {true, false}) {
        SCOPED_TRACE(al_dia ? "datos al día" : "exportación pasada");
        pruebas::nueva_carpeta_aplicacion(al_dia ? "estado_al_dia" : "estado_pasado");
        const int anio = al_dia ? 2027 : 2005;
        const Fecha abril(anio, 4, 1), quince(anio, 4, 15), veintidos(anio, 4, 22), fin_abril(anio, 4, 30);
        const std::string mes = pf::clave_mes(abril), mayo = pf::clave_mes(Fecha(anio, 5, 1));
        // Past export: loaded in December 2026, its data ending in 2005.
        const auto dia = [&](Fecha actual, Fecha pasado) { return al_dia ? actual : pasado; };
        cargar_meses({{dia(Fecha(2027, 3, 3), Fecha(2026, 12, 1)), Fecha(anio, 1, 1), Fecha(anio, 2, 28)},
                      {dia(Fecha(2027, 4, 3), Fecha(2026, 12, 1)), Fecha(anio, 3, 1), Fecha(anio, 3, 31)},
                      {dia(Fecha(2027, 4, 16), Fecha(2026, 12, 2)), abril, quince}});
        const double al_quince = venta_entre(abril, quince);
        ASSERT_GT(al_quince, 0.0);
        obj::registrar(core::database::DB_PATH(), 1, mes, obj::VENDEDOR, std::string("ANA"), obj::VENTAS,
                       Valor{al_quince + 15000.0});
        obj::registrar(core::database::DB_PATH(), 1, mayo, obj::VENDEDOR, std::string("ANA"), obj::VENTAS,
                       Valor{50000.0});

        enum class Accion { nada, media_carga_tarde, confirmar, cargar_resto };
        struct Paso {
            const char* caso;
            Fecha hoy;
            Accion accion;
            cd::FaseMes fase;
            bool completo;
            std::optional<Fecha> ventas_hasta;
            Fecha corte;
            const char* fila;  // DIRECCIÓN's row of ANA
        };
        const auto en_curso = cd::FaseMes::en_curso, en_parte = cd::FaseMes::terminado_en_parte,
                   cerrado = cd::FaseMes::cerrado;
        std::vector<Paso> pasos{{"en curso", dia(Fecha(2027, 4, 20), Fecha(2026, 12, 3)), Accion::nada, en_curso, false,
                                 std::nullopt, quince, "EN CURSO / DATOS PARCIALES"}};
        if (al_dia) {
            pasos.push_back({"terminado, cargado en parte", Fecha(2027, 5, 1), Accion::nada, en_parte, false, quince,
                             quince, "MES TERMINADO / DATOS PARCIALES"});
            pasos.push_back({"la mitad cargada tarde", Fecha(2027, 5, 3), Accion::media_carga_tarde, en_parte, false,
                             veintidos, veintidos, "MES TERMINADO / DATOS PARCIALES"});
        } else {
            // A past export's cut is its today: April to the 22nd still runs.
            pasos.push_back({"la mitad cargada tarde", Fecha(2026, 12, 4), Accion::media_carga_tarde, en_curso, false,
                             std::nullopt, veintidos, "EN CURSO / DATOS PARCIALES"});
        }
        pasos.push_back({"confirmado a medias", dia(Fecha(2027, 5, 4), Fecha(2026, 12, 5)), Accion::confirmar, cerrado,
                         false, veintidos, veintidos, "POR DEBAJO"});
        pasos.push_back({"cargado entero", dia(Fecha(2027, 5, 5), Fecha(2026, 12, 6)), Accion::cargar_resto, cerrado,
                         true, std::nullopt, fin_abril, "CUMPLIDA"});
        for (const Paso& paso : pasos) {
            SCOPED_TRACE(paso.caso);
            if (paso.accion == Accion::confirmar) {
                pruebas::RelojFijo reloj(paso.hoy);
                const core::forecast::ForecastService pronostico(pf::carpeta_aplicacion());
                (void)pronostico.confirm_close(mes);
            }
            if (paso.accion == Accion::media_carga_tarde) {
                int documento = 100000;
                pruebas::fijar_hoy(paso.hoy, 9);
                importar_lineas("tarde.csv", quince + 1, veintidos, documento);
            }
            if (paso.accion == Accion::cargar_resto) {
                int documento = 200000;
                pruebas::fijar_hoy(paso.hoy, 9);
                // With a sale on its last day (a Saturday in 2005): a past
                // export's cut closes the month once it reaches that day.
                importar_lineas("resto.csv", veintidos + 1, fin_abril, documento,
                                {linea_del_dia(fin_abril, documento)});
            }
            pruebas::RelojFijo reloj(paso.hoy);
            const EstadoLeido l = leer_estado(mes, true);
            // RESUMEN counts where its card shows April.
            EXPECT_GE(l.estados.size(), 5u);
            for (const auto& [lector, e] : l.estados) {
                SCOPED_TRACE(lector);
                EXPECT_EQ(e.fase, paso.fase);
                EXPECT_EQ(e.completo, paso.completo);
                EXPECT_EQ(e.ventas_hasta, paso.ventas_hasta);
            }
            EXPECT_EQ(l.mes_actual, paso.fase == cd::FaseMes::en_curso);
            EXPECT_EQ(l.fila_ana, paso.fila);
            // A shortfall only on a closed month; over and loaded in part, what
            // was sold so far; closed with its sales whole, the goal met.
            const bool juzgado = std::string(paso.fila) == "POR DEBAJO";
            for (const auto& [lector, texto] : l.textos) {
                SCOPED_TRACE(lector + ": " + texto);
                EXPECT_EQ(texto.find("por debajo") != std::string::npos || texto == "META NO ALCANZADA", juzgado);
                EXPECT_EQ(texto.find("no alcanz"), std::string::npos);
                if (paso.fase == cd::FaseMes::terminado_en_parte && lector != "DIRECCIÓN alerta") {
                    const std::string hasta = cd::texto_ventas_hasta(paso.ventas_hasta);
                    EXPECT_NE(texto.find(lector == "PANORAMA" ? "datos parciales (" + hasta + ")" : hasta),
                              std::string::npos);
                }
                if (paso.completo && lector != "DIRECCIÓN alerta" && lector != "PANORAMA")
                    EXPECT_NE(texto.find("meta cumplida"), std::string::npos);
            }
            // COMPLETA only where the sales reach the month's end; confirmed
            // short of it, closed and said so, never a partial reading.
            const std::string cobertura = paso.fase != cd::FaseMes::cerrado ? "PARCIAL"
                                          : paso.completo                   ? "COMPLETA"
                                                                            : "CONFIRMADA";
            ASSERT_EQ(l.coberturas.size(), 2u);
            for (const auto& [lector, estado, mensaje] : l.coberturas) {
                SCOPED_TRACE(lector + ": " + mensaje);
                EXPECT_EQ(estado, cobertura);
                if (paso.fase == cd::FaseMes::cerrado)
                    EXPECT_EQ(mensaje.find("no debe interpretarse como cierre"), std::string::npos);
                if (cobertura == "CONFIRMADA")
                    EXPECT_NE(mensaje.find("confirmado completo en PRONÓSTICO: sus ventas cargadas llegan hasta " +
                                           pf::texto_iso(veintidos)),
                              std::string::npos);
            }
            // The month after is not begun: nobody runs it. Running with
            // nothing loaded, OPERACIÓN shows its goal and no figure drawn
            // from its sales.
            const bool mayo_en_curso = al_dia && paso.hoy.mes() == 5;
            const EstadoLeido siguiente = leer_estado(mayo, false);
            for (const auto& [lector, e] : siguiente.estados) {
                SCOPED_TRACE(lector + " de " + mayo);
                EXPECT_EQ(e.fase, mayo_en_curso ? cd::FaseMes::en_curso : cd::FaseMes::sin_empezar);
            }
            if (mayo_en_curso) {
                namespace op = core::servicios::resultados_principal_v2;
                const auto o = op::analizar_resultados_principal({.periodo_codigo = std::string("MES_ACTUAL")});
                EXPECT_EQ(o.cobertura_periodo.estado, "SIN_DATOS");
                const auto& objetivo = o.objetivo_mensual;
                EXPECT_EQ(objetivo.meta, 50000.0);
                EXPECT_FALSE(objetivo.cumplimiento || objetivo.avance_pct || objetivo.faltante ||
                             objetivo.ritmo_necesario || objetivo.cierre || objetivo.venta);
            }
            mes_actual_de_mi_equipo(al_dia ? paso.hoy : paso.corte, paso.corte);
        }
    }
}

}  // namespace

// A month confirmed in PRONÓSTICO while its sales stop short, then loaded
// further: the later sales withdraw the confirmation, and it then closes and
// judges nothing on any reader of the month, each of which says it was
// withdrawn and where to confirm it again; confirmed again, the month is
// closed and judged once more, and loaded whole it is closed by its sales.
// Through the real import, the real confirmation and every reader of the
// month, with the program's clock set: one table of readers and steps, on
// current data and on a past export.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/almacen/database.hpp"
#include "core/entrada/importador_soporte.hpp"
#include "core/forecast/estado.hpp"
#include "core/plataforma/fechas.hpp"
#include "core/plataforma/rutas.hpp"
#include "core/servicios/equipo/equipo_direccion.hpp"
#include "core/servicios/equipo/equipo_gerencial.hpp"
#include "core/servicios/equipo/objetivos_ritmo.hpp"
#include "core/servicios/pronostico/confirmacion_mes.hpp"
#include "core/servicios/pronostico/pronostico_decision.hpp"
#include "core/servicios/reglas/calendario_datos.hpp"
#include "core/servicios/resultados/cierre_orientativo.hpp"
#include "core/servicios/resultados/resultados_panorama.hpp"
#include "core/servicios/resultados/resultados_principal.hpp"
#include "core/servicios/resumen/resumen.hpp"
#include "soporte/reloj.hpp"

namespace {

namespace cd = core::servicios::calendario_datos;
namespace cm = core::servicios::confirmacion_mes;
namespace obj = core::servicios::objetivos_ritmo_v1;
namespace pf = core::plataforma;
using pf::Fecha;

// The withdrawal of November's confirmation, as PRONÓSTICO and the other
// screens say it.
std::string retirada_pronostico(const std::string& anio) {
    return "Se retiró la confirmación de Noviembre " + anio +
           ": después de confirmarla cambiaron las ventas fechadas hasta el 30/11/" + anio +
           " (se cargaron ventas de ese mes). Confírmalo de nuevo cuando sus ventas estén completas.";
}
std::string retirada(const std::string& anio) {
    return "Se retiró la confirmación de Noviembre " + anio +
           ": sus ventas cambiaron después de confirmarla. Confírmalo de nuevo en PRONÓSTICO cuando sus ventas estén "
           "completas.";
}

// Every weekday from `desde` to `hasta`: a sale of 1000 by ANA to C1 and one
// of 1000 by BETO to C2.
void cargar(const char* nombre, Fecha desde, Fecha hasta, int& documento) {
    std::vector<std::string> lineas;
    for (Fecha d = desde; d <= hasta; d = d + 1) {
        if (pf::dia_semana_iso(d) > 5) continue;
        for (const char* l : {",C1,Cliente C1,ANA,A1,Café,2,1000,1160", ",C2,Cliente C2,BETO,B1,Té,2,1000,1160"})
            lineas.push_back(pf::texto_iso(d) + ",F-" + std::to_string(++documento) + ",Factura,Vigente" + l);
    }
    ASSERT_GT(pruebas::importacion::importar(pruebas::importacion::archivo(nombre, lineas)).carga_id, 0);
}

void confirmar(const std::string& mes) {
    const auto r = cm::ejecutar_operacion(pf::carpeta_aplicacion(), 1, "confirm", mes);
    ASSERT_TRUE(std::holds_alternative<core::forecast::CierreConfirmado>(r));
}

// A goal's verdict as its readers draw it.
std::string veredicto(const obj::Cumplimiento& c) {
    return c.por_debajo() ? "por debajo" : c.alcanzada ? "cumplida" : "sin veredicto";
}
std::string fase(const cd::EstadoMes& e) {
    switch (e.fase) {
        case cd::FaseMes::sin_empezar: return "sin empezar";
        case cd::FaseMes::en_curso: return "en curso";
        case cd::FaseMes::terminado_en_parte: return "terminado";
        case cd::FaseMes::cerrado: return e.completo ? "cerrado" : "confirmado";
    }
    return "?";
}
// " · retirada" where a text says the confirmation of November of `anio`
// was withdrawn and where to confirm it again.
std::string dice_retirada(const std::string& texto, const std::string& anio) {
    return texto.find(retirada(anio)) != std::string::npos ? " · retirada" : "";
}

struct Lector {
    const char* nombre;
    std::function<std::string()> leer;
    // Confirmed to the 9th, withdrawn by the load to the 16th, confirmed
    // again, loaded whole.
    std::array<std::string, 4> lee;
};

// On current data (2026) and on a past export (the same days of 2020), loaded
// and read in December 2026. Withdrawn, November reads as its sales alone
// read it: over and loaded in part on current data, the running month of
// its cut on a past export; loaded whole, closed by its sales.
TEST(ConfirmacionRetirada, UnaConfirmacionRetiradaNoCierraNiJuzgaElMesEnNingunLector) {
    for (const bool al_dia : {true, false}) {
        SCOPED_TRACE(al_dia ? "al día" : "exportación pasada");
        const int y = al_dia ? 2026 : 2020;  // November 1st falls on a Sunday in both
        const std::string A = std::to_string(y), MES = A + "-11";
        const std::string retirado = al_dia ? "terminado" : "en curso";
        pruebas::nueva_carpeta_aplicacion(al_dia ? "retirada_al_dia" : "retirada_pasada");
        const auto db = core::database::DB_PATH();
        int documento = 0;
        pruebas::fijar_hoy(Fecha(2026, 11, 3), 9);
        cargar("historial.csv", Fecha(y, 4, 1), Fecha(y, 10, 31), documento);
        pruebas::fijar_hoy(Fecha(2026, 12, 2), 9);
        cargar("noviembre_1.csv", Fecha(y, 11, 1), Fecha(y, 11, 9), documento);
        // ANA's goal is met only by the whole month (21 weekdays of 1000),
        // BETO's by its first 9 weekdays, the team's by the whole month.
        obj::registrar(db, 1, MES, obj::VENDEDOR, std::string("ANA"), obj::VENTAS, pf::Valor{15000.0});
        obj::registrar(db, 1, MES, obj::VENDEDOR, std::string("BETO"), obj::VENTAS, pf::Valor{9000.0});

        const auto mes_confirmado = [](const std::optional<std::string>& mes,
                                       const std::optional<core::forecast::ConfirmacionRetirada>& r) {
            return mes.value_or("—") + (r ? " · retirada " + r->mes : "");
        };
        const std::vector<Lector> lectores{
            {"calendario",
             [&] {
                 const auto c = cd::leer_calendario(1);
                 return mes_confirmado(c.mes_confirmado, c.confirmacion_retirada);
             },
             {MES, "— · retirada " + MES, MES, "— · retirada " + MES}},
            {"pronostico estado",
             [&] {
                 const auto r = cm::ejecutar_operacion(pf::carpeta_aplicacion(), 1, "state");
                 const auto& e = std::get<core::forecast::EstadoPronostico>(r);
                 return mes_confirmado(e.cierre ? std::optional(e.cierre->month) : std::nullopt,
                                       e.confirmacion_retirada);
             },
             {MES, "— · retirada " + MES, MES, "— · retirada " + MES}},
            // Loaded whole, November closes by its sales; the forecast still
            // needs it confirmed again.
            {"PRONÓSTICO tablero",
             [] {
                 const auto m = core::servicios::pronostico_decision_v1::analizar_pronostico_decision(1);
                 return m.target_label + " · " + m.mes_por_confirmar.value_or("—") +
                        (m.confirmacion_retirada ? " · " + *m.confirmacion_retirada : "");
             },
             {"Diciembre " + A + " · —", "Diciembre " + A + " · Noviembre " + A + " · " + retirada_pronostico(A),
              "Diciembre " + A + " · —", "Diciembre " + A + " · Noviembre " + A + " · " + retirada_pronostico(A)}},
            {"OBJETIVOS",
             [&] {
                 const auto c = obj::consultar(db, 1, MES, std::string("ANA"));
                 return fase(c.foco.ritmo.mes) + " · " + veredicto(obj::cumplimiento(c.foco)) + " · corte " +
                        c.corte.value_or("—") + dice_retirada(c.foco.ritmo.motivo.value_or(""), A);
             },
             {"confirmado · por debajo · corte " + MES + "-09",
              retirado + " · sin veredicto · corte " + MES + "-16 · retirada",
              "confirmado · por debajo · corte " + MES + "-16", "cerrado · cumplida · corte " + MES + "-30"}},
            {"cierre mensual",
             [&] {
                 const auto r = core::servicios::cierre_orientativo_v1::calcular_cierre_mensual(db, 1, MES, "ANA");
                 return fase(r.cumplimiento->mes) + " · " + veredicto(*r.cumplimiento) + " · corte " +
                        r.corte.value_or("—") + dice_retirada(obj::texto_cumplimiento(*r.cumplimiento), A);
             },
             {"confirmado · por debajo · corte " + MES + "-09",
              retirado + " · sin veredicto · corte " + MES + "-16 · retirada",
              "confirmado · por debajo · corte " + MES + "-16", "cerrado · cumplida · corte " + MES + "-30"}},
            {"DIRECCIÓN",
             [&] {
                 core::servicios::equipo_gerencial::ModeloEquipo datos;
                 datos.fin = obj::consultar(db, 1, MES).ultima;
                 const auto d = core::servicios::equipo_direccion_v2::analisis_direccion(1, datos, MES);
                 std::string r = fase(d.equipo.mes);
                 for (const auto& f : d.metas) r += " · " + f.vendedor + " " + f.estado;
                 for (const auto& a : d.alertas)
                     if (a.tipo == "META NO ALCANZADA") r += " · alerta " + std::to_string(a.cantidad);
                 return r + dice_retirada(obj::texto_cumplimiento(d.equipo, obj::Brecha::direccion), A);
             },
             {"confirmado · ANA POR DEBAJO · BETO POR DEBAJO · alerta 2",
              retirado +
                  (al_dia ? " · ANA MES TERMINADO / DATOS PARCIALES · BETO CUMPLIDA"
                          : " · ANA EN CURSO / DATOS PARCIALES · BETO EN CURSO / DATOS PARCIALES") +
                  " · retirada",
              "confirmado · ANA POR DEBAJO · BETO CUMPLIDA · alerta 1", "cerrado · ANA CUMPLIDA · BETO CUMPLIDA"}},
            {"OPERACIÓN",
             [&] {
                 const auto o = core::servicios::resultados_principal_v2::analizar_resultados_principal(
                     {.periodo_codigo = std::string("MES_CORTE")});
                 return o.cobertura_periodo.estado + dice_retirada(o.cobertura_periodo.mensaje, A);
             },
             {"CONFIRMADA", "PARCIAL · retirada", "CONFIRMADA", "COMPLETA"}},
            {"PANORAMA",
             [&] {
                 const auto p = core::servicios::resultados_panorama_v1::analizar_panorama({});
                 return p.cobertura.estado + dice_retirada(p.cobertura.mensaje, A) + dice_retirada(p.titular[2], A);
             },
             {"CONFIRMADA", "PARCIAL · retirada · retirada", "CONFIRMADA", "COMPLETA"}},
            {"RESUMEN",
             [] {
                 const auto r = core::servicios::resumen::leer_resumen(std::string("mes"));
                 return r.escenario->mes.value_or("—") + " · " + fase(r.escenario->cumplimiento->mes) + " · " +
                        veredicto(*r.escenario->cumplimiento);
             },
             {MES + " · confirmado · por debajo", MES + " · " + retirado + " · sin veredicto",
              MES + " · confirmado · por debajo", MES + " · cerrado · cumplida"}},
        };
        // Each step: on its day at `hora` a load of November's days from
        // `desde` to `hasta`, or a confirmation; then every reader an hour later.
        const struct {
            const char* paso;
            Fecha dia;
            int hora;
            std::optional<Fecha> desde{}, hasta{};
        } pasos[] = {
            {"confirmado", Fecha(2026, 12, 2), 10},
            {"retirado", Fecha(2026, 12, 3), 9, Fecha(y, 11, 10), Fecha(y, 11, 16)},
            {"confirmado de nuevo", Fecha(2026, 12, 3), 11},
            {"cargado entero", Fecha(2026, 12, 4), 9, Fecha(y, 11, 17), Fecha(y, 11, 30)},
        };
        for (std::size_t i = 0; i < std::size(pasos); ++i) {
            const auto& p = pasos[i];
            SCOPED_TRACE(p.paso);
            pruebas::fijar_hoy(p.dia, p.hora);
            if (p.desde) cargar((std::string(p.paso) + ".csv").c_str(), *p.desde, *p.hasta, documento);
            else confirmar(MES);
            pruebas::fijar_hoy(p.dia, p.hora + 1);
            for (const auto& l : lectores) {
                SCOPED_TRACE(l.nombre);
                EXPECT_EQ(l.leer(), l.lee[i]);
            }
        }
    }
    pruebas::fijar_hoy(std::nullopt);
}

}  // namespace

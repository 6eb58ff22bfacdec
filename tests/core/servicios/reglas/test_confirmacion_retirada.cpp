// A month confirmed in PRONÓSTICO while its sales stop short, then loaded
// further: the later sales withdraw the confirmation, and it then closes and
// judges nothing on any reader of the month, each of which says it was
// withdrawn and where to confirm it again; confirmed again, the month is
// closed and judged once more, and loaded whole it is closed by its sales.
// Through the real import, the real confirmation and every reader of the
// month, with the program's clock set.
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

const std::string MES = "2026-11";
const std::string PRONOSTICO_RETIRADA =
    "Se retiró la confirmación de Noviembre 2026: después de confirmarla cambiaron las ventas fechadas hasta el "
    "30/11/2026 (se cargaron ventas de ese mes). Confírmalo de nuevo cuando sus ventas estén completas.";
const std::string RETIRADA =
    "Se retiró la confirmación de Noviembre 2026: sus ventas cambiaron después de confirmarla. Confírmalo de nuevo en "
    "PRONÓSTICO cuando sus ventas estén completas.";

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

void confirmar() {
    const auto r = cm::ejecutar_operacion(pf::carpeta_aplicacion(), 1, "confirm", MES);
    ASSERT_TRUE(std::holds_alternative<core::forecast::CierreConfirmado>(r));
}

// A goal's verdict as its readers draw it.
std::string veredicto(const obj::Cumplimiento& c) {
    return c.por_debajo() ? "por debajo" : c.alcanzada ? "cumplida" : c.sin_veredicto() ? "sin veredicto" : "?";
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
// " · retirada" where a text says the confirmation was withdrawn and where to confirm it again.
std::string dice_retirada(const std::string& texto) {
    return texto.find(RETIRADA) != std::string::npos ? " · retirada" : "";
}

struct Lector {
    const char* nombre;
    std::function<std::string()> leer;
    // Confirmed to the 9th, withdrawn by the load to the 16th, confirmed
    // again, loaded whole.
    std::array<std::string, 4> lee;
};

TEST(ConfirmacionRetirada, UnaConfirmacionRetiradaNoCierraNiJuzgaElMesEnNingunLector) {
    pruebas::nueva_carpeta_aplicacion("confirmacion_retirada");
    const auto db = core::database::DB_PATH();
    int documento = 0;
    pruebas::fijar_hoy(Fecha(2026, 11, 3), 9);
    cargar("historial.csv", Fecha(2026, 4, 1), Fecha(2026, 10, 31), documento);
    pruebas::fijar_hoy(Fecha(2026, 12, 2), 9);
    cargar("noviembre_1.csv", Fecha(2026, 11, 1), Fecha(2026, 11, 9), documento);
    // ANA's goal is met only by the whole month (21 weekdays of 1000),
    // BETO's by its first 9 weekdays, the team's by the whole month.
    obj::registrar(db, 1, MES, obj::VENDEDOR, std::string("ANA"), obj::VENTAS, pf::Valor{15000.0});
    obj::registrar(db, 1, MES, obj::VENDEDOR, std::string("BETO"), obj::VENTAS, pf::Valor{9000.0});

    const std::vector<Lector> lectores{
        {"calendario",
         [] {
             const auto c = cd::leer_calendario(1);
             return c.mes_confirmado.value_or("—") +
                    (c.confirmacion_retirada ? " · retirada " + c.confirmacion_retirada->mes : "");
         },
         {"2026-11", "— · retirada 2026-11", "2026-11", "— · retirada 2026-11"}},
        {"pronostico estado",
         [] {
             const auto r = cm::ejecutar_operacion(pf::carpeta_aplicacion(), 1, "state");
             const auto& e = std::get<core::forecast::EstadoPronostico>(r);
             return (e.cierre ? e.cierre->month : std::string("—")) +
                    (e.confirmacion_retirada ? " · retirada " + e.confirmacion_retirada->mes : "");
         },
         {"2026-11", "— · retirada 2026-11", "2026-11", "— · retirada 2026-11"}},
        {"PRONÓSTICO tablero",
         [] {
             const auto m = core::servicios::pronostico_decision_v1::analizar_pronostico_decision(1);
             return m.target_label + " · " + m.mes_por_confirmar.value_or("—") +
                    (m.confirmacion_retirada ? " · " + *m.confirmacion_retirada : "");
         },
         // Loaded whole, November closes by its sales; the forecast still
         // needs it confirmed again.
         {"Diciembre 2026 · —", "Diciembre 2026 · Noviembre 2026 · " + PRONOSTICO_RETIRADA, "Diciembre 2026 · —",
          "Diciembre 2026 · Noviembre 2026 · " + PRONOSTICO_RETIRADA}},
        {"OBJETIVOS",
         [&db] {
             const auto c = obj::consultar(db, 1, MES, std::string("ANA"));
             return fase(c.foco.ritmo.mes) + " · " + veredicto(obj::cumplimiento(c.foco)) + " · corte " +
                    c.corte.value_or("—") + dice_retirada(c.foco.ritmo.motivo.value_or(""));
         },
         {"confirmado · por debajo · corte 2026-11-09", "terminado · sin veredicto · corte 2026-11-16 · retirada",
          "confirmado · por debajo · corte 2026-11-16", "cerrado · cumplida · corte 2026-11-30"}},
        {"cierre mensual",
         [&db] {
             const auto r = core::servicios::cierre_orientativo_v1::calcular_cierre_mensual(db, 1, MES, "ANA");
             return fase(r.cumplimiento->mes) + " · " + veredicto(*r.cumplimiento) + " · corte " +
                    r.corte.value_or("—") + dice_retirada(obj::texto_cumplimiento(*r.cumplimiento));
         },
         {"confirmado · por debajo · corte 2026-11-09", "terminado · sin veredicto · corte 2026-11-16 · retirada",
          "confirmado · por debajo · corte 2026-11-16", "cerrado · cumplida · corte 2026-11-30"}},
        {"DIRECCIÓN",
         [&db] {
             core::servicios::equipo_gerencial::ModeloEquipo datos;
             datos.fin = obj::consultar(db, 1, MES).ultima;
             const auto d = core::servicios::equipo_direccion_v2::analisis_direccion(1, datos, MES);
             std::string r = fase(d.equipo.mes);
             for (const auto& f : d.metas) r += " · " + f.vendedor + " " + f.estado;
             for (const auto& a : d.alertas)
                 if (a.tipo == "META NO ALCANZADA") r += " · alerta " + std::to_string(a.cantidad);
             return r + dice_retirada(obj::texto_cumplimiento(d.equipo, obj::Brecha::direccion));
         },
         {"confirmado · ANA POR DEBAJO · BETO POR DEBAJO · alerta 2",
          "terminado · ANA MES TERMINADO / DATOS PARCIALES · BETO CUMPLIDA · retirada",
          "confirmado · ANA POR DEBAJO · BETO CUMPLIDA · alerta 1", "cerrado · ANA CUMPLIDA · BETO CUMPLIDA"}},
        {"OPERACIÓN",
         [] {
             const auto o = core::servicios::resultados_principal_v2::analizar_resultados_principal(
                 {.periodo_codigo = std::string("MES_CORTE")});
             return o.cobertura_periodo.estado + dice_retirada(o.cobertura_periodo.mensaje);
         },
         {"CONFIRMADA", "PARCIAL · retirada", "CONFIRMADA", "COMPLETA"}},
        {"PANORAMA",
         [] {
             const auto p = core::servicios::resultados_panorama_v1::analizar_panorama({});
             return p.cobertura.estado + dice_retirada(p.cobertura.mensaje) + dice_retirada(p.titular[2]);
         },
         {"CONFIRMADA", "PARCIAL · retirada · retirada", "CONFIRMADA", "COMPLETA"}},
        {"RESUMEN",
         [] {
             const auto r = core::servicios::resumen::leer_resumen(std::string("mes"));
             const auto& c = r.escenario->cumplimiento;
             return r.escenario->mes.value_or("—") + " · " + fase(c->mes) + " · " +
                    (c->por_debajo() ? "por debajo"
                     : c->alcanzada  ? "cumplida"
                                     : "sin veredicto");
         },
         {"2026-11 · confirmado · por debajo", "2026-11 · terminado · sin veredicto",
          "2026-11 · confirmado · por debajo", "2026-11 · cerrado · cumplida"}},
    };
    // Each step: on its day at `hora` a load of November's days from `desde`
    // to `hasta`, or a confirmation; then every reader an hour later.
    const struct {
        const char* paso;
        Fecha dia;
        int hora;
        std::optional<Fecha> desde{}, hasta{};
    } pasos[] = {
        {"confirmado", Fecha(2026, 12, 2), 10},
        {"retirado", Fecha(2026, 12, 3), 9, Fecha(2026, 11, 10), Fecha(2026, 11, 16)},
        {"confirmado de nuevo", Fecha(2026, 12, 3), 11},
        {"cargado entero", Fecha(2026, 12, 4), 9, Fecha(2026, 11, 17), Fecha(2026, 11, 30)},
    };
    for (std::size_t i = 0; i < std::size(pasos); ++i) {
        const auto& p = pasos[i];
        SCOPED_TRACE(p.paso);
        pruebas::fijar_hoy(p.dia, p.hora);
        if (p.desde) cargar((std::string(p.paso) + ".csv").c_str(), *p.desde, *p.hasta, documento);
        else confirmar();
        pruebas::fijar_hoy(p.dia, p.hora + 1);
        for (const auto& l : lectores) {
            SCOPED_TRACE(l.nombre);
            EXPECT_EQ(l.leer(), l.lee[i]);
        }
    }
    pruebas::fijar_hoy(std::nullopt);
}

}  // namespace

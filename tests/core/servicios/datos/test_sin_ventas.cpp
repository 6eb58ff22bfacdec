// A store without a sale: every screen's service says so with its flag, and
// the stories it writes are the one shared notice. One sale ends it.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "core/base_comercial_prueba.hpp"
#include "core/servicios/datos/estado_datos.hpp"
#include "core/servicios/equipo/equipo_gerencial.hpp"
#include "core/servicios/pronostico/pronostico_decision.hpp"
#include "core/servicios/resultados/resultados_panorama.hpp"
#include "core/servicios/resultados/resultados_principal.hpp"
#include "core/servicios/resumen/resumen.hpp"

namespace {

namespace rs = core::servicios::resumen;
using core::servicios::estado_datos::TEXTO_SIN_VENTAS;

// The common shape to which each service's own model is reduced, so that one loop can check them
// all. An empty text means there is no story to compare.
struct Lectura {
    bool sin_ventas = false;
    std::string texto;  // the service's story, where it writes one
};

// Holds a function and not a result, because the same case is read twice, before and after the
// first sale.
struct Caso {
    const char* servicio;
    std::function<Lectura()> leer;
};

// Stands in for the summary's other sources: no follow-ups, a closure that just carries the month
// it was asked for, and a fixed current month. The result then depends on the sales in the store
// and not on the day the test runs.
rs::Fuentes fuentes_quietas() {
    rs::Fuentes f;
    f.seguimientos = [](std::int64_t) { return core::servicios::seguimiento_panel::VistaSeguimiento{}; };
    f.cierre = [](const std::filesystem::path&, std::int64_t, const std::string& mes, const std::string&) {
        rs::CierreMensual c;
        c.mes = mes;
        return c;
    };
    f.mes_actual = [] { return std::string("2024-03"); };
    return f;
}

const Caso CASOS[] = {
    {"resumen",
     [] {
         return Lectura{rs::leer_resumen(std::int64_t{90}, {}, fuentes_quietas()).sin_ventas, ""};
     }},
    {"panorama",
     [] {
         const auto m = core::servicios::resultados_panorama_v1::analizar_panorama();
         // The first element of the headline is the text compared with the shared notice.
         return Lectura{m.sin_ventas, m.titular[0]};
     }},
    {"operacion",
     [] {
         return Lectura{core::servicios::resultados_principal_v2::analizar_resultados_principal().sin_ventas, ""};
     }},
    {"pronostico",
     [] {
         const auto m = core::servicios::pronostico_decision_v1::analizar_pronostico_decision(1);
         return Lectura{m.sin_ventas, m.story};
     }},
    {"equipo",
     [] {
         // This service reports the opposite flag, whether there are sales, so it is negated to
         // match the others.
         return Lectura{!core::servicios::equipo_gerencial::resumen_gerencial(1, 90).con_ventas, ""};
     }},
};

TEST(SinVentas, CadaServicioLoDiceHastaLaPrimeraVenta) {
    pruebas::servicios::BaseComercial base;
    for (const auto& c : CASOS) {
        const Lectura l = c.leer();
        // The service's name goes into the message because the loop carries on after a failure,
        // and one run can report several services.
        EXPECT_TRUE(l.sin_ventas) << c.servicio;
        if (!l.texto.empty()) EXPECT_EQ(l.texto, TEXTO_SIN_VENTAS) << c.servicio;
    }
    const auto carga = base.carga("ventas.csv", "COMPLETADA", "2024-03-11 09:00:00", 1);
    // A single line of type VENTA is enough to turn every flag, with no need for a full history.
    // It belongs to a completed load, which is why the load is created first.
    base.venta(carga, "2024-03-10", "VENTA");
    base.con.exec("UPDATE ventas SET cantidad = 2");  // the forecast reads lines with units
    // The same readings are repeated in the same process, so a service that kept its earlier
    // answer would fail here.
    for (const auto& c : CASOS) {
        const Lectura l = c.leer();
        EXPECT_FALSE(l.sin_ventas) << c.servicio;
        EXPECT_NE(l.texto, TEXTO_SIN_VENTAS) << c.servicio;
    }
}

}  // namespace

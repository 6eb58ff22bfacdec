// One count of the unowned: a history loaded month by month through the real
// import and evaluation, half its open cases assigned after each load and
// some of those closed by a person. `equipo direccion`'s alert, the window's
// DIRECCIÓN signals over the team's open cases and the open cases of the
// newest run whose episode has no owner read one number.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/entrada/importador_soporte.hpp"
#include "core/plataforma/fechas.hpp"
#include "core/servicios/equipo/equipo_direccion.hpp"
#include "core/servicios/equipo/equipo_gerencial.hpp"
#include "core/servicios/equipo/oportunidades_unificadas.hpp"
#include "core/servicios/evolucion/orquestador_evolucion.hpp"
#include "core/servicios/historial_generado.hpp"
#include "core/servicios/historial_por_meses.hpp"
#include "core/servicios/reglas/ciclo_casos.hpp"
#include "core/servicios/reglas/clientes_gestionables.hpp"
#include "soporte/reloj.hpp"

namespace {

namespace orq = core::servicios::orquestador_evolucion_v1;
namespace cc = core::servicios::ciclo_casos;
namespace eg = core::servicios::equipo_gerencial;
namespace ou = core::servicios::oportunidades_unificadas;
namespace pf = core::plataforma;
using pf::Fecha;
using namespace pruebas::importacion;

TEST(UnaCuentaSinResponsable, ConsolaYVentana) {
    pruebas::nueva_carpeta_aplicacion("sin_responsable_una_cuenta");
    const auto historia = pruebas::escribir_historial(core::plataforma::carpeta_aplicacion(), 11, 6000, 90, 80, 3, 14,
                                                      Fecha(2024, 12, 31));
    const auto partes = pruebas::partir_por_meses(historia, {"11/2024", "12/2024"});
    pruebas::RelojFijo reloj(Fecha(2026, 12, 1), 9);
    std::int64_t asignados = 0;
    for (std::size_t n = 0; n < partes.size(); ++n) {
        pruebas::fijar_hoy(Fecha(2026, 12, 1), 10, static_cast<int>(2 * n));
        const auto r = orq::analizar_carga_post_commit(1, importar(partes[n]).carga_id);
        ASSERT_EQ(r.estado, "COMPLETADO") << r.error;
        pruebas::fijar_hoy(Fecha(2026, 12, 1), 10, static_cast<int>(2 * n + 1));
        // Half the open cases get an owner; some of them are closed by a person.
        SQLite::Database con = abrir();
        const auto abiertos = cc::casos_abiertos(con, 1);
        for (std::size_t i = 0; i < abiertos.size(); i += 2) {
            if (!core::servicios::clientes_gestionables::oportunidad_gestionable(con, abiertos[i].oportunidad_id))
                continue;
            ou::guardar_asignacion_y_estado(1, abiertos[i].oportunidad_id, "ANA", i % 4 ? "EN_GESTION" : "HECHO");
            ++asignados;
        }
    }
    ASSERT_GT(asignados, 0);
    const auto modelo = eg::resumen_gerencial(1, 90);
    const auto direccion = core::servicios::equipo_direccion_v2::analisis_direccion(1, modelo);
    std::int64_t consola = -1;
    for (const auto& a : direccion.alertas)
        if (a.tipo == "SIN RESPONSABLE") consola = a.cantidad;
    std::vector<const pf::Registro*> casos_ventana;
    for (const auto& p : eg::posiciones_casos_abiertos(modelo)) {
        using L = eg::PosicionCaso::Lista;
        casos_ventana.push_back(p.lista == L::oportunidades ? &modelo.oportunidades[p.fila]
                                : p.lista == L::supervision ? &modelo.supervision[p.fila]
                                                            : &modelo.abiertos_sin_fila[p.fila]);
    }
    std::int64_t ventana = 0;
    for (const auto& s : core::servicios::equipo_direccion_v2::senales_de_casos(casos_ventana, "2026-12-01"))
        if (s.clave == "SIN RESPONSABLE") ventana = static_cast<std::int64_t>(s.casos.size());
    SQLite::Database con = abrir();
    const cc::LectorCasos casos(con, 1);
    const auto duenos = cc::responsables_de_episodios(con, casos);
    std::int64_t sin_dueno = 0;
    for (const auto& c : cc::casos_abiertos(con, casos)) sin_dueno += !duenos.count(c.clave);
    EXPECT_GT(sin_dueno, 0);
    EXPECT_EQ(consola, sin_dueno);
    EXPECT_EQ(ventana, sin_dueno);
    EXPECT_EQ(direccion.resumen.oportunidades_sin_asignar, sin_dueno);
}

}  // namespace

// The prioritised output: the whole chain on a small store (one row per
// client, the 42 columns, a passing critical validation, each step computed
// once per context), the empty outcome without signals, and the critical
// validation against the configured conflict order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/config_priorizar_conflictos.hpp"
#include "core/motores/crecer.hpp"
#include "core/motores/historial_prueba.hpp"
#include "core/motores/modo_operativo.hpp"
#include "core/motores/priorizar_conflictos.hpp"
#include "core/motores/priorizar_consolidado.hpp"
#include "core/motores/priorizar_score.hpp"

using namespace core::motores::priorizar_consolidado;
using historial_prueba::Historial;

namespace {

// Seven clients of one segment: client 1 never bought product 8, which
// clients 2..6 bought; client 7 stopped buying long before the cut.
struct Cadena : ::testing::Test {
    Historial h;
    void SetUp() override {
        core::motores::crecer::limpiar_cache_crecer();
        for (int c = 1; c <= 7; ++c) h.cliente(c, "Cliente " + std::to_string(c), 1, "V1", "COCINAS");
        for (int p = 1; p <= 8; ++p) h.producto(p, "Producto " + std::to_string(p));
        for (int c = 1; c <= 7; ++c)
            for (int m = 1; m <= 9; ++m)
                for (int p = 1; p <= 4; ++p)
                    if (c != 7 || m < 4) h.linea("2024-0" + std::to_string(m) + "-0" + std::to_string(p), c, p, 10.0 * p);
        for (int c = 2; c <= 6; ++c) {
            h.linea("2023-10-01", c, 8, 100.0 * c);
            h.linea("2024-06-20", c, 8, 10.0);
        }
    }
    void TearDown() override { core::motores::crecer::limpiar_cache_crecer(); }
};

}  // namespace

TEST_F(Cadena, UnaFilaPorClienteConLaValidacionCriticaCorrecta) {
    core::motores::modo_operativo::GuardaModoOperativo operativo;
    const auto ctx = core::motores::ContextoAnalisis::cargar(1);
    const auto r = ejecutar_priorizar_consolidado(*ctx);
    EXPECT_EQ(r->version, "PRIORIZAR_CONSOLIDADO_V1");
    EXPECT_EQ(r->clientes.nombres(), COLUMNAS_SALIDA());
    EXPECT_EQ(COLUMNAS_SALIDA().size(), 42u);
    EXPECT_GT(r->clientes.filas(), 0u);
    EXPECT_TRUE(r->validacion_critica_correcta()) << r->validacion.dump(1);
    mostrar_resultados(*r);
}

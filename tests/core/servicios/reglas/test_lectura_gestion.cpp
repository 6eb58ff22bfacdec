// What a period reads of a case: one result per case and origin, and a
// managed case read by its own episode's result with prior management.
#include <gtest/gtest.h>

#include "core/servicios/reglas/lectura_gestion.hpp"

namespace {

namespace lg = core::servicios::lectura_gestion;
using lg::Cambio;
using lg::Lectura;

TEST(LecturaGestion, UnResultadoPorCasoYOrigen) {
    struct Anotacion {
        bool previa;
        Cambio cambio;
        const char* orden;
        bool vale;  // stands for its case and origin
    };
    // One case, in the order the loads read its results.
    const Anotacion anotaciones[] = {
        {true, Cambio::deterioro, "2026-03-05|1", true},
        {true, Cambio::mejora, "2026-03-01|1", true},      // an improvement reads first, whatever its day
        {true, Cambio::deterioro, "2026-03-20|2", false},  // a deterioration never replaces it
        {true, Cambio::mejora, "2026-03-02|1", true},      // a later improvement stands
        {true, Cambio::mejora, "2026-03-01|1", false},     // an earlier one does not
        {false, Cambio::deterioro, "2026-03-01|1", true},  // the other origin stands apart
    };
    lg::ResultadosPeriodo r;
    const std::string caso = lg::identidad("K:7::RECUPERAR", 3);
    for (const auto& a : anotaciones) {
        SCOPED_TRACE(a.orden);
        EXPECT_EQ(r.anotar(caso, a.previa, a.cambio, a.orden), a.vale);
    }
    EXPECT_EQ(r.resultado(caso, true), Cambio::mejora);
    EXPECT_EQ(r.resultado(caso, false), Cambio::deterioro);
    // An episode is its own case: the key's earlier episode holds nothing of it.
    EXPECT_FALSE(r.resultado(lg::identidad("K:7::RECUPERAR", 5), true));
}

TEST(LecturaGestion, UnCasoGestionadoLeeSuPropioResultado) {
    lg::ResultadosPeriodo r;
    const std::string mejorado = lg::identidad("K:1", 0), empeorado = lg::identidad("K:2", 0),
                      natural = lg::identidad("K:3", 0), otro_episodio = lg::identidad("K:4", 1);
    r.anotar(mejorado, true, Cambio::mejora, "a");
    r.anotar(empeorado, true, Cambio::deterioro, "a");
    r.anotar(natural, false, Cambio::mejora, "a");  // the client bought before the management
    r.anotar(lg::identidad("K:4", 0), true, Cambio::mejora, "a");
    struct Caso {
        std::string caso;
        bool consolidado;
        Lectura lectura;
    };
    const Caso casos[] = {
        {mejorado, false, Lectura::mejora},          {empeorado, true, Lectura::deterioro},
        {natural, false, Lectura::evaluacion},       {natural, true, Lectura::sin_avance},
        {otro_episodio, false, Lectura::evaluacion},
    };
    lg::ConteoLecturas conteo;
    for (const auto& c : casos) {
        SCOPED_TRACE(c.caso);
        EXPECT_EQ(r.de_gestion(c.caso, c.consolidado), c.lectura);
        conteo.sumar(c.lectura);
    }
    EXPECT_EQ(conteo.total(), 5);
    EXPECT_EQ(conteo.evaluacion, 2);
    EXPECT_EQ(lg::codigo(Lectura::sin_avance), "SIN_AVANCE");
    EXPECT_EQ(lg::codigo(Lectura::evaluacion), "EVALUACION");
}

}  // namespace

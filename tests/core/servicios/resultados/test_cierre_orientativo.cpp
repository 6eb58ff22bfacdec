// Monthly close over an objectives reading, and the annual orientative close.
#include <gtest/gtest.h>

#include <string>

#include "core/almacen/database.hpp"
#include "core/plataforma/errores.hpp"
#include "core/plataforma/fechas.hpp"
#include "core/servicios/resultados/cierre_orientativo.hpp"
#include "core/servicios/resultados/resultados_periodos.hpp"
#include "core/servicios/seguimiento_prueba.hpp"

namespace {

namespace co = core::servicios::cierre_orientativo_v1;
namespace rp = core::servicios::resultados_periodos;
namespace pf = core::plataforma;
using pf::Valor;
using pruebas::seguimiento::Almacen;

// A reading that records its arguments and answers what the test set.
struct Lectura {
    int llamadas = 0;
    std::string mes, vendedor;
    co::ConsultaObjetivos respuesta;
    // The returned function captures `this`, so the Lectura must outlive it. Arguments are
    // recorded before the throw for "2025-13", and `respuesta` is copied at call time, so a test
    // may change it between calls.
    co::ConsultarObjetivos fuente() {
        return [this](const std::string&, std::int64_t, const std::string& m, const std::string& v) {
            ++llamadas;
            mes = m;
            vendedor = v;
            if (m == "2025-13") throw pf::ErrorValor("Mes invalido: AAAA-MM");
            return respuesta;
        };
    }
};

TEST(CierreMensual, CasosNoDisponibles) {
    Lectura l;
    const std::filesystem::path ruta = "orbel.db";
    // An absent month and an empty one are the same case: the result carries no month at all, not
    // an empty text.
    for (const std::optional<std::string>& mes : {std::optional<std::string>{}, std::optional<std::string>{""}}) {
        const auto r = co::calcular_cierre_mensual(ruta, 1, mes, "TODOS", l.fuente());
        EXPECT_FALSE(r.disponible);
        EXPECT_FALSE(r.mes);
        EXPECT_EQ(r.nota, "Cierre mensual no disponible: falta el mes de análisis.");
        EXPECT_EQ(r.version, co::VERSION);
    }
    // The missing month is settled before the reading is asked; neither call above reached it.
    EXPECT_EQ(l.llamadas, 0);

    // An error thrown by the reading does not escape: its message ends the note, and the month
    // asked for is kept.
    auto r = co::calcular_cierre_mensual(ruta, 1, "2025-13", "TODOS", l.fuente());
    EXPECT_FALSE(r.disponible);
    EXPECT_EQ(r.mes.value_or(""), "2025-13");
    EXPECT_EQ(r.nota, "Cierre mensual no disponible: Mes invalido: AAAA-MM");

    l.respuesta.sin_ventas = true;
    r = co::calcular_cierre_mensual(ruta, 1, "AUTO", "", l.fuente());
    EXPECT_FALSE(r.disponible);
    EXPECT_EQ(r.mes.value_or(""), "AUTO");
    EXPECT_EQ(r.nota, "No hay ventas para construir la lectura mensual de OBJETIVOS.");
    EXPECT_EQ(l.vendedor, "TODOS");

    // None given: the objectives service reads the store, whose absence is the note.
    r = co::calcular_cierre_mensual(ruta, 1, "2025-06");
    EXPECT_FALSE(r.disponible);
    // `rfind(prefix, 0) == 0` means "starts with"; the rest of the note is left free and printed
    // on failure.
    EXPECT_EQ(r.nota.rfind("Cierre mensual no disponible: No existe base de datos", 0), 0u) << r.nota;

    // With the default reading emptied, the source cannot be loaded.
    const co::ConsultarObjetivos guardada = co::fuente_objetivos();
    co::fuente_objetivos() = {};
    r = co::calcular_cierre_mensual(ruta, 1, "2025-06");
    // The default reading is shared by the whole process, so it is put back before the checks for
    // the tests that follow.
    co::fuente_objetivos() = guardada;
    EXPECT_FALSE(r.disponible);
    EXPECT_EQ(r.nota.rfind("Cierre mensual no disponible: no se pudo cargar la fuente de OBJETIVOS: ", 0), 0u);
}

TEST(CierreMensual, CierreCalculado) {
    Lectura l;
    // Against a goal of 100, a sale of 125 gives 125 %, nothing missing and 25 over. A goal of 0
    // has no percentage, since nothing can be divided by it, but the whole 30 counts as surplus.
    // With no goal, all three stay absent rather than zero.
    const struct {
        std::optional<double> venta, meta;
        std::optional<double> avance, faltante, excedente;
    } casos[] = {
        {125.0, 100.0, 125.0, 0.0, 25.0},
        {40.0, 100.0, 40.0, 60.0, 0.0},
        {30.0, 0.0, std::nullopt, 0.0, 30.0},
        {30.0, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& c : casos) {
        // Starts from a blank answer so that no field of the previous case carries over.
        l.respuesta = {};
        l.respuesta.mes = "2025-06";
        l.respuesta.corte = "2025-06-20";
        l.respuesta.foco = co::FocoObjetivos{.vendedor = "Ana",
                                             .venta = c.venta,
                                             .meta = c.meta,
                                             .nuevos = 3,
                                             .meta_altas = 5.0,
                                             .proyeccion = 150.0,
                                             .ritmo_necesario = 7.5};
        const auto r = co::calcular_cierre_mensual("orbel.db", 1, "2025-06", "Ana", l.fuente());
        ASSERT_TRUE(r.disponible);
        EXPECT_EQ(r.meta, c.meta);
        EXPECT_EQ(r.avance_pct, c.avance);
        EXPECT_EQ(r.faltante, c.faltante);
        EXPECT_EQ(r.excedente, c.excedente);
        // The monthly close is the focus's `proyeccion`, unchanged by sale or goal.
        EXPECT_EQ(r.cierre, 150.0);
        EXPECT_EQ(r.clientes_nuevos, 3);
        EXPECT_EQ(r.corte.value_or(""), "2025-06-20");
        EXPECT_EQ(r.tipo.value_or(""), "RITMO_MENSUAL_OBJETIVOS");
        EXPECT_EQ(r.nota, co::NOTA_MENSUAL);
    }
    // A reading without focus: sale 0, new clients 0, the requested seller.
    l.respuesta = {};
    const auto r = co::calcular_cierre_mensual("orbel.db", 1, "2025-05", "Beto", l.fuente());
    ASSERT_TRUE(r.disponible);
    EXPECT_EQ(r.venta, 0.0);
    EXPECT_EQ(r.clientes_nuevos, 0);
    EXPECT_EQ(r.vendedor.value_or(""), "Beto");
    EXPECT_EQ(r.mes.value_or(""), "2025-05");
    // These optionals are tested for presence, not value: a goal of 0.0 would fail here too.
    EXPECT_FALSE(r.meta || r.avance_pct || r.cierre);
}

// Monthly totals of whole years: each month gets one VENTA line.
struct Historia : ::testing::Test {
    Almacen a;
    // Each month sells `base + m` on its 15th, so every month differs and a mean taken from the
    // wrong one shows: `anio(2022, 100)` gives July 107. Both month limits are included.
    void anio(int y, double base, int desde_mes = 1, int hasta_mes = 12) {
        for (int m = desde_mes; m <= hasta_mes; ++m)
            a.linea({.fecha = pf::texto_iso(pf::Fecha(y, static_cast<unsigned>(m), 15)), .venta_neta = base + m});
    }
    // With the default empty Valor, the cut is the latest VENTA day in the store.
    co::CierreAnual cierre(const Valor& corte = {}) {
        auto con = rp::_conectar();
        return co::calcular_cierre_orientativo(con, 1, corte);
    }
};

TEST_F(Historia, EscenarioConTresAniosDeReferencia) {
    anio(2021, 5000);  // complete but outside the three-year window
    anio(2022, 100);
    anio(2023, 120);
    anio(2024, 110);
    anio(2025, 1000, 1, 6);
    // Moves the latest sale from June 15 to the month's end, without which the cut would allow no
    // scenario. Its 1.0 is the last term of the real total below.
    a.linea({.fecha = "2025-06-30", .venta_neta = 1.0});
    // Lowers March 2022 from 103 to 53; the July mean does not see it, only the last check does.
    a.linea({.fecha = "2022-03-01", .tratamiento = "AJUSTE", .venta_neta = -50.0});
    const auto r = cierre();
    ASSERT_TRUE(r.disponible);
    EXPECT_EQ(r.corte.value_or(""), "2025-06-30");
    EXPECT_EQ(*r.anios_referencia, (std::vector<int>{2022, 2023, 2024}));
    // The estimate covers the month after the cut up to December; the size is asserted first
    // because the next lines index into it.
    ASSERT_EQ(r.futuro.size(), 6u);
    EXPECT_EQ(r.futuro[0].mes, "2025-07");
    EXPECT_DOUBLE_EQ(r.futuro[0].venta, 117.0);  // (107 + 127 + 117) / 3
    double estimado = 0.0;
    for (const auto& m : r.futuro) estimado += m.venta;
    EXPECT_DOUBLE_EQ(*r.estimado, estimado);
    // January to June add 6 x 1000 plus 1 + 2 + ... + 6 = 21.
    EXPECT_DOUBLE_EQ(*r.real, 6000.0 + 21.0 + 1.0);
    EXPECT_DOUBLE_EQ(*r.cierre, *r.real + estimado);
    EXPECT_EQ(r.nota,
              "Escenario orientativo basado en el promedio de los mismos meses de 2022, 2023, 2024. No considera "
              "cambios futuros ni es un pronóstico validado.");
    // A cut given earlier than the data: real counts January to March only.
    const auto marzo = cierre(Valor{std::string("2025-03-31 18:00:00")});
    ASSERT_TRUE(marzo.disponible);
    EXPECT_DOUBLE_EQ(*marzo.real, 3000.0 + 6.0);
    EXPECT_EQ(marzo.futuro.size(), 9u);
    // April is the first month estimated: 100 + 4, 120 + 4 and 110 + 4.
    EXPECT_DOUBLE_EQ(marzo.futuro[0].venta, (104.0 + 124.0 + 114.0) / 3);
    // The AJUSTE of -50 in March 2022 enters that month's mean.
    EXPECT_DOUBLE_EQ(cierre(Valor{std::string("2025-02-28")}).futuro[0].venta, (53.0 + 123.0 + 113.0) / 3);
}

TEST_F(Historia, ReglasDelEscenario) {
    anio(2024, 10);
    // Without December, 2022 is not a complete year, which leaves 2024 as the only reference.
    anio(2022, 10, 1, 11);
    // A cut needs to be a month's end and leave months to estimate: June 29 fails the first,
    // December 31 the second. November 30 leaves one month, February 28 ten. No sales in 2025 are
    // needed.
    const struct {
        const char* corte;
        bool disponible;
        std::size_t futuros;
    } casos[] = {
        {"2025-06-30", true, 6},  {"2025-06-29", false, 0}, {"2025-11-30", true, 1},
        {"2025-12-31", false, 0}, {"2025-02-28", true, 10},
    };
    for (const auto& c : casos) {
        const auto r = cierre(Valor{std::string(c.corte)});
        SCOPED_TRACE(c.corte);
        EXPECT_EQ(r.disponible, c.disponible);
        EXPECT_EQ(r.futuro.size(), c.futuros);
        // The reference years are given even when the scenario is refused.
        EXPECT_EQ(*r.anios_referencia, std::vector<int>{2024});
        if (!c.disponible) EXPECT_EQ(r.nota, co::NOTA_ANUAL_SIN_REGLAS);
    }
    // With a single reference year the mean is its own December: 10 + 12.
    EXPECT_DOUBLE_EQ(cierre(Valor{std::string("2025-11-30")}).futuro[0].venta, 22.0);
    // Leap-year month end; a text that is no date falls back to the latest VENTA day (2024-12-15).
    EXPECT_TRUE(pf::es_fin_de_mes(pf::Fecha(2024, 2, 29)));
    EXPECT_FALSE(pf::es_fin_de_mes(pf::Fecha(2024, 2, 28)));
    const auto r = cierre(Valor{std::string("ayer")});
    EXPECT_EQ(r.corte.value_or(""), "2024-12-15");
    EXPECT_TRUE(r.anios_referencia->empty());  // 2022 is incomplete, 2021 and 2023 empty
}

TEST_F(Historia, SinCorteOSinAniosCompletos) {
    // An AJUSTE sets no cut, so a store holding nothing else has none.
    a.linea({.fecha = "2025-01-10", .tratamiento = "AJUSTE"});
    auto r = cierre();
    EXPECT_FALSE(r.disponible);
    // Without a cut the reference years are absent; with a cut but no complete year, as below, the
    // list is present and empty.
    EXPECT_FALSE(r.corte || r.anios_referencia);
    EXPECT_EQ(r.nota, co::NOTA_ANUAL_SIN_CORTE);
    // A complete year, but for a cut in 2025 the window is 2022 to 2024.
    anio(2021, 10);
    r = cierre(Valor{std::string("2025-06-30")});
    EXPECT_FALSE(r.disponible);
    EXPECT_TRUE(r.anios_referencia->empty());
}

}  // namespace

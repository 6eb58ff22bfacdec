/*
 * Checks how consultar_equipo drives its steps: their order, the model each one receives, what a
 * failure stops, and whether they share one view of the data. Two tests use the recording steps of
 * Traza, so order and inputs compare as plain strings. The snapshot test keeps the default steps
 * but wraps the first to slip in a write mid-load, and the last test calls the overload that takes
 * a database path.
 */
#include <gtest/gtest.h>

#include <SQLiteCpp/Statement.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/almacen/database.hpp"
#include "core/plataforma/errores.hpp"
#include "core/servicios/equipo/equipo_consulta.hpp"
#include "core/servicios/equipo_prueba.hpp"

namespace {

namespace eq = core::servicios::equipo_consulta;
namespace eg = core::servicios::equipo_gerencial;
using core::plataforma::Fecha;
using pruebas::equipo::Equipo;
using pruebas::seguimiento::error_de;

// Steps that note their calls (and what they were given) and return small models.
struct Traza {
    std::vector<std::string> llamadas;
    // The returned steps capture this, so the Traza must outlive them. When falla names one of the
    // three layers, that layer throws instead of returning a model.
    eq::Pasos pasos(const std::string& falla = "") {
        eq::Pasos p;
        p.resumen = [this, falla](eg::LecturaEquipo&, std::int64_t, std::int64_t dias,
                                  const std::optional<std::string>& v) {
            llamadas.push_back("resumen " + std::to_string(dias) + " " + v.value_or("(nada)"));
            eg::ModeloEquipo m;
            m.aviso = "resumen " + v.value_or("(nada)");
            return m;
        };
        // Notes the layer's name before it can throw, then returns a copy of the model with the
        // name appended: "resumen ANA" leaves v3 as "resumen ANA v3". Both strings are captured by
        // value because the step outlives this call.
        const auto capa = [this, falla](const std::string& nombre) {
            return [this, falla, nombre](eg::LecturaEquipo&, std::int64_t, const eg::ModeloEquipo& m) {
                llamadas.push_back(nombre);
                if (nombre == falla) throw core::plataforma::ErrorValor("falla en " + nombre);
                eg::ModeloEquipo r = m;
                r.aviso += " " + nombre;
                return r;
            };
        };
        p.v3 = capa("v3");
        p.v32 = capa("v32");
        p.v33 = capa("v33");
        p.direccion = [this](eg::LecturaEquipo&, std::int64_t, const eg::ModeloEquipo& m,
                             const std::optional<std::string>& mes, std::optional<Fecha>) {
            llamadas.push_back("direccion " + mes.value_or("(nada)") + " sobre [" + m.aviso + "]");
            return eq::AnalisisDireccion{};
        };
        return p;
    }
};

TEST(EquipoConsulta, OrdenDePasosYResumenDelEquipoParaUnVendedor) {
    Equipo a;
    struct Caso {
        std::optional<std::string> vendedor;
        std::vector<std::string> esperado;
    };
    const std::vector<Caso> casos{
        {"TODOS", {"resumen 30 TODOS", "v3", "v32", "v33", "direccion 2024-05 sobre [resumen TODOS v3 v32 v33]"}},
        {std::nullopt,
         {"resumen 30 (nada)", "v3", "v32", "v33", "direccion 2024-05 sobre [resumen (nada) v3 v32 v33]"}},
        {"ANA", {"resumen 30 ANA", "direccion 2024-05 sobre [resumen ANA]", "v3", "v32", "v33"}},
    };
    for (const auto& c : casos) {
        Traza r;
        const auto d = eq::consultar_equipo({.dias = 30, .vendedor = c.vendedor, .mes_objetivo = "2024-05"}, r.pasos());
        EXPECT_EQ(r.llamadas, c.esperado) << c.vendedor.value_or("(nada)");
        EXPECT_EQ(d.modelo.aviso, "resumen " + c.vendedor.value_or("(nada)") + " v3 v32 v33");
    }
}

TEST(EquipoConsulta, UnErrorEnUnaCapaDetieneLaCarga) {
    Equipo a;
    Traza r;
    EXPECT_EQ(error_de([&] { eq::consultar_equipo({}, r.pasos("v33")); }), "falla en v33");
    EXPECT_EQ(r.llamadas, (std::vector<std::string>{"resumen 90 TODOS", "v3", "v32", "v33"}));
}

// An import committed while a load runs is not seen by the load's later steps.
TEST(EquipoConsulta, TodosLosPasosLeenLaMismaInstantanea) {
    Equipo a;
    a.venta("2024-05-10", "ANA", 100.0);
    auto pasos = eq::Pasos::predeterminados();
    const auto resumen = pasos.resumen;
    int escrituras = 0;
    // The real summary reads first and the sale is written afterwards, so the change lands between
    // two steps of one load. The counter keeps it to a single write.
    pasos.resumen = [&](eg::LecturaEquipo& l, std::int64_t e, std::int64_t d, const std::optional<std::string>& v) {
        auto m = resumen(l, e, d, v);
        if (escrituras++ == 0) a.venta("2024-05-20", "NUEVO", 500.0);  // commits on its own connection
        return m;
    };
    const auto d = eq::consultar_equipo({.vendedor = "ANA", .hoy = Fecha(2024, 6, 1)}, pasos);
    const auto vendedores = [](const eq::AnalisisDireccion& x) {
        std::vector<std::string> r;
        for (const auto& f : x.metas) r.push_back(f.vendedor);
        return r;
    };
    EXPECT_EQ(vendedores(d.direccion), std::vector<std::string>{"ANA"});
    EXPECT_EQ(d.direccion.fecha_corte_ventas, "2024-05-10");
    ASSERT_EQ(d.modelo.vendedores.size(), 1u);
    EXPECT_DOUBLE_EQ(d.modelo.vendedores[0].ventas, 100.0);

    // The write did commit: the next load sees it.
    const auto despues = eq::consultar_equipo({.vendedor = "ANA", .hoy = Fecha(2024, 6, 1)});
    // NUEVO appears although the request is for ANA: the seller filter does not narrow the goal
    // rows.
    EXPECT_EQ(vendedores(despues.direccion), (std::vector<std::string>{"ANA", "NUEVO"}));
    EXPECT_EQ(despues.direccion.fecha_corte_ventas, "2024-05-20");
}

TEST(EquipoConsulta, SinBaseElErrorDelResumen) {
    Equipo a;
    const auto ruta = core::database::DATA_DIR() / "no.db";
    EXPECT_EQ(error_de([&] { eq::consultar_equipo({}, ruta); }), "No existe base de datos: " + ruta.string());
}

}  // namespace

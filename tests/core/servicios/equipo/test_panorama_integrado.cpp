#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/almacen/database.hpp"
#include "core/plataforma/fechas.hpp"
#include "core/servicios/equipo/panorama_integrado.hpp"
#include "core/servicios/equipo_prueba.hpp"

namespace {

namespace pi = core::servicios::panorama_integrado_v1;
namespace fs = std::filesystem;
using core::plataforma::Fecha;
using core::plataforma::texto_iso;
using pruebas::equipo::Equipo;
using pruebas::seguimiento::error_de;

TEST(PanoramaVentana, LimitesPorPeriodo) {
    struct Caso {
        int dias;
        Fecha ultima, hoy;
        const char *inicio, *fin, *previo_inicio, *previo_fin;
    };
    const Fecha primera(2023, 1, 5);
    const Caso casos[] = {
        {30, Fecha(2024, 3, 31), Fecha(2025, 1, 1), "2024-03-02", "2024-03-31", "2024-02-01", "2024-03-01"},
        {90, Fecha(2024, 3, 31), Fecha(2025, 1, 1), "2024-01-02", "2024-03-31", "2023-10-04", "2024-01-01"},
        // Month to date ends today, not at the latest sale; it is compared
        // with the same days of the month before up to the latest sale,
        // capped at that month's end, and with nothing while it holds no sale.
        {-1, Fecha(2024, 3, 5), Fecha(2024, 3, 15), "2024-03-01", "2024-03-15", "2024-02-01", "2024-02-05"},
        {-1, Fecha(2024, 3, 31), Fecha(2024, 3, 31), "2024-03-01", "2024-03-31", "2024-02-01", "2024-02-29"},
        {-1, Fecha(2024, 2, 1), Fecha(2024, 3, 15), "2024-03-01", "2024-03-15", nullptr, nullptr},
        {-1, Fecha(2024, 2, 1), Fecha(2024, 1, 1), "2024-01-01", "2024-01-01", "2023-12-01", "2023-12-01"},
        {0, Fecha(2024, 3, 31), Fecha(2025, 1, 1), "2023-01-05", "2024-03-31", nullptr, nullptr},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.dias);
        const auto w = pi::ventana_periodo(c.dias, c.ultima, primera, c.hoy);
        EXPECT_EQ(texto_iso(w.inicio), c.inicio);
        EXPECT_EQ(texto_iso(w.fin), c.fin);
        if (c.previo_inicio) {
            ASSERT_TRUE(w.previo_inicio && w.previo_fin);
            EXPECT_EQ(texto_iso(*w.previo_inicio), c.previo_inicio);
            EXPECT_EQ(texto_iso(*w.previo_fin), c.previo_fin);
        } else {
            EXPECT_FALSE(w.previo_inicio);
        }
    }
}

// A small history: documents, a line without cost, an adjustment, lines
// without seller, an unreadable date and an older sale.
struct Historia : Equipo {
    Historia() {
        cliente(2, "CLIENTE DOS");
        cliente(3, "CLIENTE TRES");
        venta("2024-03-31", " Ana ", 100, 60, 1, "F1");
        venta("2024-03-31 10:00:00", "Ana", 50, 20, 1, " F1 ");   // same client, day and document
        venta("2024-03-20", std::nullopt, 200, std::nullopt, 2);  // no cost, no document
        venta("2024-03-20", "  ", 10, 5, 2);                      // another document of its own
        venta("2024-03-10", "Ana", -30, 0, 3, {}, "AJUSTE");
        venta("2024-02-15", "Ana", 400, 100, 1, "F0");
        venta("no es fecha", "Ana", 999, 0, 1, "FX");
        venta("2023-01-05", "Ana", 7, 7, 1, "F-1");
    }
    pi::DatosPanorama q(int dias, const std::string& v = "TODOS", std::optional<Fecha> hoy = Fecha(2025, 1, 1)) {
        return pi::consultar(1, dias, v, hoy);
    }
};

TEST(PanoramaConsulta, TotalesDocumentosYRankings) {
    Historia h;
    const auto d = h.q(30);
    ASSERT_FALSE(d.vacio);
    EXPECT_DOUBLE_EQ(d.ventas, 330.0);
    EXPECT_FALSE(d.utilidad);  // one line lacks its cost
    EXPECT_EQ(d.documentos, 3);
    EXPECT_EQ(d.clientes, 2);  // the adjustment's client bought nothing
    ASSERT_TRUE(d.previo);
    EXPECT_DOUBLE_EQ(*d.previo, 400.0);
    EXPECT_EQ(d.fecha_inicio, "2024-03-02");
    EXPECT_EQ(d.fecha_corte, "2024-03-31");
    EXPECT_EQ(d.fecha_ultima_venta, "2024-03-31");
    ASSERT_EQ(d.meses.size(), 1u);
    EXPECT_EQ(d.meses[0].mes, "2024-03");
    EXPECT_DOUBLE_EQ(*d.meses[0].venta, 330.0);

    ASSERT_EQ(d.vendedores.size(), 2u);
    EXPECT_EQ(d.vendedores[0].vendedor, "SIN VENDEDOR IDENTIFICADO");
    EXPECT_DOUBLE_EQ(d.vendedores[0].ventas, 210.0);
    EXPECT_FALSE(d.vendedores[0].utilidad);  // one of its lines lacks its cost: no profit
    EXPECT_EQ(d.vendedores[0].costos.sin_costo, 1);
    EXPECT_EQ(d.vendedores[0].costos.razon(), "1 línea sin costo");
    EXPECT_EQ(d.vendedores[1].vendedor, "Ana");
    EXPECT_DOUBLE_EQ(d.vendedores[1].ventas, 120.0);
    EXPECT_DOUBLE_EQ(d.vendedores[1].utilidad.value_or(-1), 40.0);
    EXPECT_EQ(d.vendedores[1].clientes, 1);

    ASSERT_EQ(d.clientes_top.size(), 3u);
    EXPECT_EQ(d.clientes_top[0].cliente, "CLIENTE DOS");
    EXPECT_EQ(d.clientes_top[0].ultima, "2024-03-20");
    EXPECT_EQ(d.clientes_top[1].cliente, "CLIENTE UNO");
    EXPECT_EQ(d.clientes_top[2].cliente, "CLIENTE TRES");
    EXPECT_FALSE(d.clientes_top[2].ultima);  // adjustments only
}

TEST(PanoramaConsulta, FiltroDeVendedorHistoricoYMesSinVentas) {
    Historia h;
    const auto ana = h.q(30, "Ana");
    EXPECT_DOUBLE_EQ(ana.ventas, 120.0);
    ASSERT_TRUE(ana.utilidad);
    EXPECT_DOUBLE_EQ(*ana.utilidad, 40.0);
    ASSERT_EQ(ana.vendedores.size(), 1u);
    // The seller text is bound, never spliced into the SQL.
    EXPECT_DOUBLE_EQ(h.q(30, "x' OR '1'='1").ventas, 0.0);
    EXPECT_DOUBLE_EQ(h.q(30, "SIN VENDEDOR IDENTIFICADO").ventas, 210.0);
    EXPECT_DOUBLE_EQ(h.q(30, "").ventas, 330.0);  // empty means every seller

    const auto todo = h.q(0);
    EXPECT_EQ(todo.fecha_inicio, "2023-01-05");
    EXPECT_FALSE(todo.previo);
    ASSERT_EQ(todo.meses.size(), 3u);
    EXPECT_EQ(todo.meses[0].mes, "2023-01");
    EXPECT_DOUBLE_EQ(todo.ventas, 737.0);  // the unreadable date takes part in nothing

    // A store that records no load is read on its own calendar: "Mes actual"
    // is the month of its cut, to the cut, as DIRECCIÓN reads it, compared
    // with the same days of the month before.
    const auto mes = h.q(-1, "TODOS", Fecha(2024, 4, 10));
    EXPECT_EQ(mes.fecha_inicio, "2024-03-01");
    EXPECT_EQ(mes.fecha_corte, "2024-03-31");
    EXPECT_EQ(mes.fecha_ultima_venta, "2024-03-31");
    EXPECT_DOUBLE_EQ(mes.ventas, h.q(31, "TODOS").ventas);
    ASSERT_TRUE(mes.previo);
}

// The active count is the run's open cases, as every screen counts them: a
// person's closure on an older run's opportunity holds while the key stays
// detected, a closure on a secondary opportunity leaves the account active,
// and a walk-in counter client is no account to work.
TEST(PanoramaConsulta, OportunidadesActivasDeLaUltimaEjecucion) {
    Historia h;
    EXPECT_EQ(h.q(30).oportunidades, 0);
    h.cliente(4, "PUBLICO EN GENERAL");
    const auto vieja = h.ejecucion("2024-02-29");
    const auto op_vieja = h.oportunidad({.ejecucion = vieja, .cliente = 1});
    const auto nueva = h.ejecucion("2024-03-31");
    h.oportunidad({.ejecucion = nueva, .cliente = 1});
    const auto op2 = h.oportunidad({.ejecucion = nueva, .cliente = 2});
    const auto op2_segunda = h.oportunidad({.ejecucion = nueva, .cliente = 2, .familia = "CRECER", .principal = false});
    h.oportunidad({.ejecucion = nueva, .cliente = 3});
    for (std::int64_t c : {1, 2, 3, 4})
        h.con.exec("INSERT INTO resultado_cliente (ejecucion_id, cliente_id_orbel) VALUES (" + std::to_string(nueva) +
                   ", " + std::to_string(c) + ")");
    auto seguir = [&](std::int64_t op, const char* estado, const char* fecha) {
        h.con.exec("INSERT INTO seguimiento (oportunidad_id, estado, fecha) VALUES (" + std::to_string(op) + ", '" +
                   estado + "', '" + fecha + "')");
    };
    seguir(op_vieja, "HECHO", "2024-03-01 09:00:00");
    seguir(op2, "PERDIDO", "2024-03-02 09:00:00");
    seguir(op2, "EN_GESTION", "2024-03-05 09:00:00");  // reopened
    seguir(op2_segunda, "HECHO", "2024-03-06 09:00:00");

    for (const char* v : {"TODOS", "Ana"}) {
        const auto d = h.q(30, v);
        EXPECT_EQ(d.oportunidades_detectadas, 4);
        EXPECT_EQ(d.cuentas_priorizadas, 4);
        EXPECT_EQ(d.oportunidades, 2);  // clients 2 and 3
    }
    seguir(op2, "HECHO", "2024-03-07 09:00:00");
    EXPECT_EQ(h.q(30).oportunidades, 1);
}

TEST(PanoramaConsulta, VacioYArchivoFaltante) {
    Equipo a;
    a.venta("2024-03-31", "Ana", 100, 50, 1, "F1", "AJUSTE");
    const auto d = pi::consultar(1, 30, "TODOS");
    EXPECT_TRUE(d.vacio);
    EXPECT_TRUE(d.fecha_corte.empty() && d.meses.empty());
    const fs::path falta = core::database::DATA_DIR() / "no_hay.db";
    EXPECT_EQ(error_de([&] { pi::consultar(1, 30, "TODOS", std::nullopt, falta); }),
              "No existe SQLite: " + falta.string());
    EXPECT_FALSE(fs::exists(falta));
}

}  // namespace

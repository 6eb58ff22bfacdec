#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/almacen/database.hpp"
#include "core/motores/anticipar/anticipar_cliente.hpp"
#include "core/motores/comun/contexto_analisis.hpp"
#include "core/motores/crecer/crecer.hpp"
#include "core/motores/comun/historial_prueba.hpp"
#include "core/motores/recuperar/recuperar.hpp"
#include "core/plataforma/errores.hpp"
#include "core/plataforma/tabla_json.hpp"
#include "core/servicios/evolucion/estado_cartera.hpp"
#include "core/servicios/reglas/clasificacion_comercial_ventas.hpp"
#include "soporte/entorno.hpp"

using core::motores::ContextoAnalisis;
using core::plataforma::Fecha;
using core::plataforma::fecha_desde_iso;
using historial_prueba::Historial;
namespace ec = core::servicios::estado_cartera_v1;

namespace {

Fecha f(const char* iso) { return *fecha_desde_iso(iso); }

TEST(ContextoAnalisis, UnaLecturaConLasLineasDeLaEmpresaYSusMaestros) {
    Historial h;
    h.cliente(1, "Uno");
    h.cliente(2, "Dos");
    h.cliente(3, "Otra empresa", 2);
    h.producto(10, "P10");
    h.producto(11, "P11", std::nullopt, 2);
    h.estado_cartera(1, "ACTIVO");
    h.estado_cartera(2, "EN_RIESGO_RECUPERACION");
    h.linea("2024-01-05", 1, 10, 100.0);
    h.linea("2024-02-05", 2, 10, 50.0, 2, "DEVOLUCION");
    h.linea("2024-03-05", 3, 11, 70.0, 1, "VENTA", 2);

    const auto antes = ContextoAnalisis::lecturas_historial();
    const auto ctx = ContextoAnalisis::cargar(1);
    EXPECT_EQ(ContextoAnalisis::lecturas_historial(), antes + 1);
    EXPECT_EQ(ctx->empresa_id(), 1);
    EXPECT_FALSE(ctx->fecha_corte().has_value());
    ASSERT_EQ(ctx->lineas().filas(), 2u);
    EXPECT_EQ(ctx->lineas().tipo("fecha"), core::plataforma::TipoColumna::fecha);
    for (const auto& c : core::motores::COLUMNAS_LINEAS())
        EXPECT_TRUE(ctx->lineas().tiene_columna(c.nombre)) << c.nombre;
    ASSERT_EQ(ctx->clientes().filas(), 2u);
    EXPECT_EQ(ctx->clientes().textos("estado_cartera_motor").opcional(1), "EN_RIESGO_RECUPERACION");
    EXPECT_EQ(ctx->clientes().textos("estado_cartera_motor").opcional(0), "ACTIVO");
    EXPECT_EQ(ctx->productos().filas(), 1u);

    // A cut context derives from memory: no new read, later lines dropped.
    const auto pasado = ctx->con_corte(f("2024-01-31"));
    EXPECT_EQ(ContextoAnalisis::lecturas_historial(), antes + 1);
    EXPECT_EQ(pasado->lineas().filas(), 1u);
    EXPECT_EQ(pasado->fecha_corte(), f("2024-01-31"));
}

// A context with some line columns: only those, the masters whole, and the
// RECUPERAR client run over it (what the agenda reads) equal to the full one.
TEST(ContextoAnalisis, LecturaDeAlgunasColumnasParaUnPaso) {
    Historial h;
    for (std::int64_t c = 1; c <= 4; ++c) h.cliente(c, "C" + std::to_string(c));
    h.producto(10, "P10");
    h.estado_cartera(2, "EN_RIESGO_RECUPERACION");
    Fecha d = f("2023-01-02");
    for (int i = 0; i < 40; ++i, d = d + 9) {
        h.linea(d, 1, 10, 100.0 + i);
        if (i % 3 == 0 && d < f("2023-09-01")) h.linea(d, 2, 10, 80.0);
        if (i % 2 == 0) h.linea(d, 3, 10, i < 30 ? 300.0 : 40.0, 1, i % 4 ? "VENTA" : "AJUSTE");
        if (i % 11 == 0) h.linea(d, 4, 10, 20.0);
    }
    const std::vector<std::string> columnas{"venta_neta", "fecha", "cliente_id_orbel", "tratamiento_movimiento"};
    const auto parcial = ContextoAnalisis::cargar_columnas(1, columnas);
    const auto completo = ContextoAnalisis::cargar(1);
    EXPECT_EQ(parcial->lineas().nombres(),
              (std::vector<std::string>{"fecha", "tratamiento_movimiento", "cliente_id_orbel", "venta_neta"}));
    EXPECT_EQ(parcial->lineas().filas(), completo->lineas().filas());
    EXPECT_EQ(core::plataforma::tabla_a_json_split(parcial->clientes()),
              core::plataforma::tabla_a_json_split(completo->clientes()));
    const auto r1 = core::motores::recuperar::ejecutar_recuperar(*parcial);
    const auto r2 = core::motores::recuperar::ejecutar_recuperar(*completo);
    EXPECT_GT(r2->recuperar.filas(), 0u);
    EXPECT_EQ(core::plataforma::tabla_a_json_split(r1->resultado_clientes),
              core::plataforma::tabla_a_json_split(r2->resultado_clientes));
    EXPECT_THROW(ContextoAnalisis::cargar_columnas(1, {"fecha", "no_existe"}), core::plataforma::ErrorClave);
}

// A history whose `ventas_motor` rows test every branch of the view's rule:
// bonus classes (one of another company), clients outside the operational
// base, a start day, a start that is no date and one with a time, unusual
// stored dates (compared as SQLite's date() compares them), cancelled and
// non-sale lines, and a second company without a base.
void historial_de_la_vista(Historial& h) {
    for (std::int64_t c = 1; c <= 5; ++c) h.cliente(c, "C" + std::to_string(c));
    h.cliente(6, "Otra", 2);
    h.producto(10, "P10");
    h.producto(11, "P11", std::nullopt, 2);
    for (const char* fecha : {"2024-01-05", "2024-02-01 08:30:00", "2024-02-30", "05/02/2024", "2460350.5",
                              "2024-03-10T10:00", "2023-12-31"})
        for (std::int64_t c = 1; c <= 5; ++c) h.linea(fecha, c, 10, 10.0 * static_cast<double>(c));
    h.linea("2024-01-05", 6, 11, 5.0, 1, "VENTA", 2);
    h.linea("2024-01-06", 6, 11, 6.0, 1, "VENTA", 2);
    h.linea("2024-01-07", 1, 10, 9.0, 1, "DEVOLUCION");
    h.linea("2024-01-08", 4, 10, 0.0, 0);
    h.con().exec("UPDATE ventas SET estado_documento=' anulada ' WHERE venta_id=3");
    h.con().exec("UPDATE ventas SET zona=X'5A39' WHERE venta_id=2");  // a binary text, read as its bytes
    for (std::int64_t c = 1; c <= 3; ++c) h.estado_cartera(c, "ACTIVA_OPERATIVA");
    h.estado_cartera(5, "ACTIVA_OPERATIVA");
    h.con().exec("UPDATE motor_clientes_operativos SET fecha_inicio_operativa='2024-02-01' WHERE cliente_id_orbel=2");
    h.con().exec("UPDATE motor_clientes_operativos SET fecha_inicio_operativa='sin fecha' WHERE cliente_id_orbel=3");
    h.con().exec(
        "UPDATE motor_clientes_operativos SET fecha_inicio_operativa='2024-02-29 23:00' WHERE cliente_id_orbel=5");
    h.con().exec(
        "INSERT INTO ventas_clasificacion_comercial (venta_id, empresa_id, clasificacion) VALUES "
        "(1, 1, 'POSIBLE_BONIFICACION'), (7, 1, 'BONIFICACION_CONFIRMADA'), (12, 1, 'VENTA_REAL'), "
        "(36, 2, 'POSIBLE_BONIFICACION')");
}

// The view's rows read through SQL, as the engines' columns.
core::plataforma::Tabla lineas_por_vista(Historial& h, std::int64_t empresa) {
    std::string sql = "SELECT ";
    std::map<std::string, core::plataforma::TipoColumna> tipos;
    for (const auto& c : core::motores::COLUMNAS_LINEAS()) {
        sql += std::string(tipos.empty() ? "" : ", ") + "v." + c.nombre;
        tipos.emplace(c.nombre, c.tipo);
    }
    return core::plataforma::leer_consulta(h.con(), sql + " FROM ventas_motor v WHERE v.empresa_id = ?",
                                           {core::plataforma::Valor{empresa}}, tipos);
}

// Same values, and each text column's dictionary as a read of only those rows builds it.
void misma_tabla(const core::plataforma::Tabla& a, const core::plataforma::Tabla& b, const std::string& caso) {
    EXPECT_EQ(core::plataforma::tabla_a_json_split(a), core::plataforma::tabla_a_json_split(b)) << caso;
    for (const auto& n : b.nombres()) {
        if (b.tipo(n) != core::plataforma::TipoColumna::texto) continue;
        const auto& da = *a.columna(n).textos().dic;
        const auto& db = *b.columna(n).textos().dic;
        ASSERT_EQ(da.size(), db.size()) << caso << " " << n;
        for (std::uint32_t k = 0; k < db.size(); ++k) EXPECT_EQ(da[k], db[k]) << caso << " " << n;
    }
}

// The lines are the rows of the `ventas_motor` view, in its order, though they
// are told without it, whether read through the filter or read whole once and
// filtered in memory after the base is known; the base may change between the
// pass and the filter (as a run writes it there).
TEST(ContextoAnalisis, LasLineasSonLasDeLaVistaDeMotores) {
    Historial h;
    historial_de_la_vista(h);
    struct Caso {
        const char* nombre;
        const char* cambio;  // applied between the one-pass read and its filter
    };
    const std::vector<Caso> casos{
        {"base leída", ""},
        {"otra base",
         "DELETE FROM motor_clientes_operativos WHERE cliente_id_orbel IN (1, 5); "
         "UPDATE motor_clientes_operativos SET fecha_inicio_operativa=NULL WHERE cliente_id_orbel=3; "
         "INSERT INTO motor_clientes_operativos (empresa_id, cliente_id_orbel, fecha_corte, "
         "estado_cartera, fecha_inicio_operativa) VALUES (1, 4, '2024-03-31', 'ACTIVA_OPERATIVA', "
         "'2024-01-06')"},
        {"sin base", "DELETE FROM motor_clientes_operativos"},
    };
    // The purchase days from the lines read once are the days their own query reads.
    for (const std::optional<std::string>& corte :
         {std::optional<std::string>(), std::optional<std::string>("2024-02-01"),
          std::optional<std::string>("2024-02-30 10:00"), std::optional<std::string>("no es fecha")})
        for (std::int64_t empresa : {1, 2}) {
            const auto leidas = core::motores::LineasSinFiltrar::leer(
                h.con(), empresa,
                core::servicios::clasificacion_comercial_ventas_v1::clausula_venta_real_sin_bonificacion());
            ASSERT_TRUE(leidas.has_value());
            const auto esperados = ec::detalle::eventos_compra_por_cliente(h.con(), empresa, corte);
            EXPECT_EQ(ec::detalle::eventos_compra_de_lineas(h.con(), *leidas, corte), esperados)
                << corte.value_or("sin corte") << ", empresa " << empresa;
            if (!corte && empresa == 1) EXPECT_EQ(esperados.size(), 5u);  // the fixture reaches every branch
        }
    for (const Caso& c : casos) {
        std::map<std::int64_t, std::optional<core::motores::LineasSinFiltrar>> leidas;
        for (std::int64_t empresa : {1, 2})
            leidas[empresa] = core::motores::LineasSinFiltrar::leer(h.con(), empresa, "1");
        if (*c.cambio) h.con().exec(c.cambio);
        for (std::int64_t empresa : {1, 2}) {
            const std::string caso = std::string(c.nombre) + ", empresa " + std::to_string(empresa);
            const auto vista = lineas_por_vista(h, empresa);
            misma_tabla(ContextoAnalisis::cargar(empresa)->lineas(), vista, caso);
            ASSERT_TRUE(leidas[empresa].has_value()) << caso;
            const auto ctx = leidas[empresa]->contexto(h.con(), f("2024-03-31"));
            misma_tabla(ctx->lineas(), vista, caso);
            EXPECT_EQ(ctx->empresa_id(), empresa);
            EXPECT_EQ(ctx->fecha_corte(), f("2024-03-31"));
            EXPECT_EQ(core::plataforma::tabla_a_json_split(ctx->clientes()),
                      core::plataforma::tabla_a_json_split(ContextoAnalisis::cargar(empresa)->clientes()))
                << caso;
            EXPECT_EQ(leidas[empresa]->filas(), 0u) << caso;  // the lines moved into the context
        }
        if (c.nombre == casos.front().nombre) {
            // Lines kept: client 1 all but its bonus; client 2 from its start (a
            // bonus and an unreadable date out); client 5 from 2024-02-29 (the
            // julian day is 2024-02-04).
            EXPECT_EQ(ContextoAnalisis::cargar(1)->lineas().filas(), 7u + 3u + 2u);
            EXPECT_EQ(ContextoAnalisis::cargar(2)->lineas().filas(), 1u);
        }
    }
}

// Values of a storage class that the typed columns read differently depending
// on which rows come before them: the one-pass read declines (the caller reads
// as usual), and so does a store whose view is another one.
TEST(ContextoAnalisis, LaLecturaUnicaDeclinaAnteValoresQueNoLeeIgual) {
    const std::vector<std::pair<const char*, const char*>> casos{
        {"cliente en texto", "PRAGMA foreign_keys=OFF; UPDATE ventas SET cliente_id_orbel='x' WHERE venta_id=2"},
        {"real en columna entera", "PRAGMA foreign_keys=OFF; UPDATE ventas SET carga_id=1.5 WHERE venta_id=2"},
        {"binario en columna entera",
         "PRAGMA foreign_keys=OFF; UPDATE ventas SET producto_id_orbel=X'01' WHERE venta_id=2"},
        {"otra vista", "DROP VIEW ventas_motor; CREATE VIEW ventas_motor AS SELECT * FROM ventas"},
    };
    for (const auto& [nombre, cambio] : casos) {
        Historial h;
        h.cliente(1, "C1");
        h.producto(10, "P10");
        h.linea("2024-01-05", 1, 10, 10.0);
        h.linea("2024-01-06", 1, 10, 20.0);
        EXPECT_TRUE(core::motores::LineasSinFiltrar::leer(h.con(), 1, "1").has_value()) << nombre;
        h.con().exec(cambio);
        EXPECT_FALSE(core::motores::LineasSinFiltrar::leer(h.con(), 1, "1").has_value()) << nombre;
    }
    // Reals parse any class one by one and texts take a binary value as its
    // bytes: a text amount or a binary text is no reason to decline.
    Historial h;
    h.cliente(1, "C1");
    h.producto(10, "P10");
    h.linea("2024-01-05", 1, 10, 10.0);
    h.linea("2024-01-06", 1, 10, 10.0);
    h.con().exec("UPDATE ventas SET venta_neta='12.5' WHERE venta_id=1");
    h.con().exec("UPDATE ventas SET vendedor=X'41', fecha=X'32' WHERE venta_id=2");
    const auto leidas = core::motores::LineasSinFiltrar::leer(h.con(), 1, "v.venta_neta > 12");
    ASSERT_TRUE(leidas.has_value());
    EXPECT_TRUE(leidas->marcada(0));
    EXPECT_EQ(*leidas->dia(0), "2024-01-05");
    EXPECT_EQ(leidas->cliente(0), 1);
    EXPECT_FALSE(leidas->marcada(1));
}

TEST(ContextoAnalisis, ElMemoCalculaUnaVezPorClaveYNoGuardaLosFallos) {
    const auto ctx = ContextoAnalisis::desde_tablas(1, {}, {}, {});
    int calculos = 0;
    auto a = ctx->memo<int>("paso", [&] { return ++calculos; });
    auto b = ctx->memo<int>("paso", [&] { return ++calculos; });
    EXPECT_EQ(a.get(), b.get());
    EXPECT_EQ(calculos, 1);
    // The same key with another type is another step.
    auto c = ctx->memo<double>("paso", [&] { return 2.5; });
    EXPECT_EQ(*c, 2.5);
    // Nested steps reach the memo from inside a step.
    auto d = ctx->memo<int>("arriba", [&] { return *ctx->memo<int>("paso", [&] { return -1; }) + 10; });
    EXPECT_EQ(*d, 11);
    EXPECT_THROW(ctx->memo<int>("falla", []() -> int { throw std::runtime_error("x"); }), std::runtime_error);
    EXPECT_EQ(*ctx->memo<int>("falla", [] { return 7; }), 7);
    EXPECT_EQ(ctx->pasos_memorizados(), 4u);
}

TEST(ContextoAnalisis, DosHilosCompartenUnSoloCalculo) {
    const auto ctx = ContextoAnalisis::desde_tablas(1, {}, {}, {});
    std::atomic<int> calculos{0};
    auto paso = [&] {
        for (int i = 0; i < 200; ++i) ctx->memo<int>("paso", [&] { return ++calculos; });
    };
    std::thread t1(paso), t2(paso);
    t1.join();
    t2.join();
    EXPECT_EQ(calculos.load(), 1);
}

// A chain's steps let go by the start of their key: a holder keeps its value,
// a late reader gets the step computed again, other steps stay; letting go
// from inside a step (as a run over the engines does) neither blocks nor
// touches the step being computed.
TEST(ContextoAnalisis, SoltarDejaLosPasosDeUnaCadenaYUnLectorTardioLosRecalcula) {
    const auto ctx = ContextoAnalisis::desde_tablas(1, {}, {}, {});
    std::map<std::string, int> calculos;
    const auto paso = [&](const std::string& clave) {
        return ctx->memo<std::vector<int>>(clave, [&] {
            ++calculos[clave];
            return std::vector<int>(1000, static_cast<int>(clave.size()));
        });
    };
    const auto sku = paso("motor.sku");
    paso("motor.cliente");
    paso("motores");
    paso("otro.sku");
    std::size_t soltados = 0;
    const auto arriba = ctx->memo<int>("arriba", [&] {
        soltados = ctx->soltar("motor.");
        return 1;
    });
    EXPECT_EQ(soltados, 2u);
    EXPECT_EQ(ctx->memo<int>("arriba", [] { return 3; }).get(), arriba.get());  // not let go by its own call
    EXPECT_EQ(*sku, std::vector<int>(1000, 9));                                 // the holder's value is intact
    EXPECT_EQ(*paso("motor.sku"), *sku);                                        // late reader: computed again
    EXPECT_NE(paso("motor.sku").get(), sku.get());
    paso("motores");
    paso("otro.sku");
    EXPECT_EQ(calculos,
              (std::map<std::string, int>{{"motor.sku", 2}, {"motor.cliente", 1}, {"motores", 1}, {"otro.sku", 1}}));
    EXPECT_EQ(ctx->soltar("nada"), 0u);
    EXPECT_EQ(ctx->soltar("motor.cliente"), 0u);  // already let go: nothing held
}

// The engines only read: in a folder without a store they refuse in Spanish and
// leave neither a data folder nor an empty store behind (the parameters' first
// read would create one before the sales were looked for).
TEST(ContextoAnalisis, SinBaseLosMotoresFallanSinCrearNada) {
    const std::vector<std::pair<const char*, std::function<void()>>> casos{
        {"contexto", [] { ContextoAnalisis::cargar(1); }},
        {"recuperar", [] { core::motores::recuperar::ejecutar_recuperar(1); }},
        {"anticipar", [] { core::motores::anticipar_cliente::ejecutar_anticipar_cliente(1); }},
        {"crecer", [] { core::motores::crecer::ejecutar_crecer(1); }},
    };
    for (const auto& [nombre, llamada] : casos) {
        const auto carpeta = pruebas::nueva_carpeta_aplicacion(std::string("sin_base_") + nombre);
        try {
            llamada();
            ADD_FAILURE() << nombre << ": no falló";
        } catch (const core::plataforma::ErrorArchivoNoEncontrado& e) {
            EXPECT_NE(std::string(e.what()).find(core::database::DB_PATH().string()), std::string::npos) << nombre;
        }
        EXPECT_FALSE(std::filesystem::exists(core::database::DB_PATH())) << nombre;
    }
}

}  // namespace

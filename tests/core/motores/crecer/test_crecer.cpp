// The grow chain from the store: loading, the base stage and its errors, the
// memo of the company forms, an empty active base and the whole chain.
#include <gtest/gtest.h>

#include <SQLiteCpp/SQLiteCpp.h>

#include <functional>
#include <string>
#include <vector>

#include "core/config/config_crecer.hpp"
#include "core/config/config_segmentos.hpp"
#include "core/motores/crecer/crecer_confianza.hpp"
#include "core/motores/crecer/crecer_segmentos.hpp"
#include "core/motores/comun/historial_prueba.hpp"
#include "core/plataforma/errores.hpp"

using namespace core::motores;
using core::plataforma::ErrorValor;
using core::plataforma::Fecha;
using core::plataforma::Tabla;
using historial_prueba::Historial;

namespace {

// A store with seven clients of one segment, products 1..8 and sales up to
// 2024-06-30. Client 1 never buys product 8, which clients 2..6 buy recently;
// client 7 bought product 8 only long before the window.
struct CadenaPrueba : ::testing::Test {
    Historial h;
    void SetUp() override {
        crecer::limpiar_cache_crecer();
        for (int c = 1; c <= 7; ++c) h.cliente(c, "Cliente " + std::to_string(c), 1, "V1", " cocinas ");
        for (int p = 1; p <= 8; ++p) h.producto(p, "Producto " + std::to_string(p));
        for (int c = 1; c <= 7; ++c)
            for (int p = 1; p <= 4; ++p) h.linea("2024-06-0" + std::to_string(p), c, p, 10.0);
        for (int c = 2; c <= 6; ++c) h.linea("2024-06-20", c, 8, 10.0);
        h.linea("2022-01-05", 7, 8, 10.0);
        h.linea("2024-06-30 18:30:00", 1, 5, 10.0, 1, " venta ");
        h.linea("2024-06-30", 1, 6, 10.0, 1, "AJUSTE");
        // The engine's parameters, as a load's analysis leaves them: their
        // table made by a first run is a change of the store's schema.
        core::config_crecer::asegurar_config_empresa(1);
    }
    void TearDown() override { crecer::limpiar_cache_crecer(); }
};

std::string error_de(const std::function<void()>& f) {
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

}  // namespace

TEST(CrecerCarga, ColumnasToleradasYFechaDeCorte) {
    const std::vector<std::string> cols{"ID", "Fecha_Venta", "FECHA", "cliente_id"};
    EXPECT_EQ(*crecer::encontrar_columna(cols, {"fecha", "fecha_venta"}), "FECHA");
    EXPECT_EQ(crecer::encontrar_columna(cols, {"zona"}, false), std::nullopt);
    EXPECT_EQ(error_de([&] {
                  crecer::encontrar_columna(cols, {"producto_id_orbel", "producto_id", "id_producto"});
              }),
              "No se encontró ninguna de estas columnas: producto_id_orbel, producto_id, id_producto");

    EXPECT_EQ(crecer::normalizar_fecha_corte(std::nullopt), std::nullopt);
    EXPECT_EQ(*crecer::normalizar_fecha_corte(std::string("2023-11-30 17:45")), Fecha(2023, 11, 30));
    EXPECT_EQ(*crecer::normalizar_fecha_corte(Fecha(2023, 11, 30)), Fecha(2023, 11, 30));
    EXPECT_EQ(error_de([] { crecer::normalizar_fecha_corte(std::string("ayer")); }), "Fecha de corte inválida: ayer");

    pruebas::nueva_carpeta_aplicacion("crecer_sin_base");
    EXPECT_EQ(error_de([] { crecer::cargar_datos_crecer(1); }),
              "No se encontró la base Orbel en:\n" + core::database::DB_PATH().string());
}

TEST_F(CadenaPrueba, CargaDeLaTiendaConNombresInternos) {
    const auto d = crecer::cargar_datos_crecer(1);
    EXPECT_EQ(d.ventas.filas(), 7u * 4 + 5 + 1 + 2);
    EXPECT_EQ(d.clientes.textos("cliente")[0], "Cliente 1");  // from razon_social
    EXPECT_EQ(d.clientes.textos("segmento")[0], "cocinas");   // trimmed
    EXPECT_EQ(d.productos.textos("sku")[0], "");              // sku_origen is not an accepted name
    EXPECT_EQ(error_de([] { crecer::cargar_datos_crecer(2); }), "No existen ventas para empresa_id=2");
}

TEST_F(CadenaPrueba, BaseCortaAntesDeLaVentanaYCuentaSoloVentas) {
    const auto r = crecer::ejecutar_crecer(1);
    const auto& b = r->base;
    EXPECT_EQ(r->fecha_corte, Fecha(2024, 6, 30));
    EXPECT_EQ(b.fecha_maxima_disponible, Fecha(2024, 6, 30));
    EXPECT_EQ(b.fecha_inicio_actividad, Fecha(2024, 6, 30) - 179);
    EXPECT_EQ(b.ventas.filas(), 7u * 4 + 5 + 1 + 1);  // the " venta " line counts, AJUSTE does not
    EXPECT_EQ(b.ventas_recientes.filas(), 7u * 4 + 5 + 1);
    EXPECT_EQ(b.clientes_activos, (std::vector<std::int64_t>{1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(b.productos_activos, (std::vector<std::int64_t>{1, 2, 3, 4, 5, 8}));
    EXPECT_EQ(b.productos.filas(), 8u);  // products that never sold stay
    // Product 8 of client 7 was bought before the window and still counts.
    EXPECT_EQ(b.relaciones_cliente_sku, 7 * 4 + 5 + 1 + 1);
    EXPECT_DOUBLE_EQ(b.mediana_productos_cliente, 5.0);
    EXPECT_EQ(b.segmentos, 1);

    // A cut of a past day drops everything after it.
    const auto p = crecer::ejecutar_crecer(1, std::string("2024-06-02"));
    EXPECT_EQ(p->base.ventas.filas(), 7u * 2 + 1);
    EXPECT_EQ(p->fecha_maxima_disponible, Fecha(2024, 6, 30));
}

TEST_F(CadenaPrueba, ErroresDeLaBaseEnSuOrden) {
    EXPECT_EQ(error_de([] { crecer::ejecutar_crecer(1, std::string("2024-07-01")); }),
              "La fecha de corte solicitada (2024-07-01) es posterior a la última venta disponible (2024-06-30).");
    EXPECT_EQ(error_de([] { crecer::ejecutar_crecer(1, std::string("2021-12-31")); }),
              "No existen movimientos VENTA hasta 2021-12-31.");
    EXPECT_EQ(error_de([] { crecer::ejecutar_crecer(1, std::string("31-12")); }), "Fecha de corte inválida: 31-12");
    h.con().exec("UPDATE config_crecer SET dias_actividad = 0 WHERE empresa_id = 1");
    EXPECT_EQ(error_de([] { crecer::ejecutar_crecer(1); }), "dias_actividad debe ser mayor que cero.");
    EXPECT_EQ(crecer::entradas_cache_crecer(), 0u);  // failures are not remembered

    h.linea("2024-01-01", 1, 1, 5.0, 1, "AJUSTE", 2);
    EXPECT_EQ(error_de([] { crecer::ejecutar_crecer(2); }),
              "No existen movimientos internos VENTA para ejecutar CRECER.");
}

TEST_F(CadenaPrueba, MemoPorArgumentosTalComoLlegan) {
    const auto lecturas = ContextoAnalisis::lecturas_historial();
    const auto a = crecer::ejecutar_crecer(1);
    const auto b = crecer::ejecutar_crecer(1);
    EXPECT_EQ(a.get(), b.get());
    EXPECT_EQ(ContextoAnalisis::lecturas_historial(), lecturas + 1);
    // The same day as text and as a date are two entries.
    crecer::ejecutar_crecer(1, std::string("2024-06-30"));
    crecer::ejecutar_crecer(1, Fecha(2024, 6, 30));
    EXPECT_EQ(crecer::entradas_cache_crecer(), 3u);
    for (int d = 1; d <= 9; ++d) crecer::ejecutar_crecer(1, Fecha(2024, 6, d));
    EXPECT_EQ(crecer::entradas_cache_crecer(), 8u);
    crecer::limpiar_cache_crecer();
    EXPECT_EQ(crecer::entradas_cache_crecer(), 0u);
    EXPECT_NE(crecer::ejecutar_crecer(1).get(), a.get());
}

TEST_F(CadenaPrueba, BaseSinClientesActivosNoFalla) {
    // 2023-06-30: the window of 180 days holds no sale.
    const auto s = crecer_segmentos::ejecutar_crecer_segmentos(1, std::string("2023-06-30"));
    EXPECT_EQ(s->clientes_totales, 0);
    EXPECT_EQ(s->segmentos_elegibles, 0);
    EXPECT_EQ(s->clientes.filas(), 0u);
    EXPECT_TRUE(s->clientes.tiene_columna("elegible_crecer"));
    EXPECT_EQ(s->resumen_segmentos.nombres(),
              (std::vector<std::string>{"segmento_canonico", "clientes", "clientes_utilizables",
                                        "comparables_por_cliente", "regla_crecer"}));
    const auto c = crecer_confianza::ejecutar_crecer_confianza(1, std::string("2023-06-30"));
    EXPECT_EQ(c->candidatos.filas(), 0u);
    EXPECT_EQ(c->estadisticas.columnas(), 7u);
}

TEST_F(CadenaPrueba, CadenaCompletaDesdeLaEmpresaYDesdeElContexto) {
    const auto r = crecer_confianza::ejecutar_crecer_confianza(1);
    // The segment was registered trimmed and canonical.
    const auto config = core::config_segmentos::obtener_config_segmentos(1);
    ASSERT_EQ(config.filas(), 1u);
    EXPECT_EQ(config.textos("segmento_canonico")[0], "COCINAS");

    const Tabla& c = r->candidatos;
    EXPECT_EQ(c.columnas(), 34u);
    EXPECT_EQ(c.nombre(33), "ranking_confianza_crecer");
    // Client 1 gets product 8 from its five comparables that bought it in the
    // window; client 7 bought it before the window and does not.
    const auto cli = c.enteros("cliente_id_orbel");
    const auto prod = c.enteros("producto_id_orbel");
    bool uno_ocho = false;
    for (std::size_t i = 0; i < c.filas(); ++i) {
        EXPECT_FALSE(cli[i] == 7 && prod[i] == 8);
        EXPECT_FALSE(prod[i] == 6);  // only an AJUSTE line
        if (cli[i] == 1 && prod[i] == 8) {
            uno_ocho = true;
            EXPECT_EQ(c.enteros("comparables_producto")[i], 5);
            EXPECT_EQ(c.enteros("compradores_segmento")[i], 5);
            EXPECT_EQ(c.enteros("clientes_segmento")[i], 7);
        }
    }
    EXPECT_TRUE(uno_ocho);

    // The same chain on an analysis context gives the same candidates.
    const auto ctx = ContextoAnalisis::cargar(1);
    const auto rc = crecer_confianza::ejecutar_crecer_confianza(*ctx);
    EXPECT_TRUE(historial_prueba::tablas_iguales(rc->candidatos, c));
    // And the base was computed once on it.
    EXPECT_EQ(crecer::ejecutar_crecer(*ctx).get(), crecer::ejecutar_crecer(*ctx).get());
}

// Standard base with grow value: the merge of the CRECER values, the tolerant
// product comparison, the validation counts and the whole chain on a store.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/motores/crecer/crecer.hpp"
#include "core/motores/comun/historial_prueba.hpp"
#include "core/motores/comun/modo_operativo.hpp"
#include "core/motores/priorizar/priorizar_base_valor.hpp"

using namespace core::motores::priorizar_base_valor;
using core::motores::ContextoAnalisis;
using core::plataforma::Columna;
using core::plataforma::TipoColumna;
using historial_prueba::Historial;

namespace {

using OD = std::optional<double>;
using OI = std::optional<std::int64_t>;

// Base rows: client 1 CRECER (product 159) and RECUPERAR, client 2 CRECER
// (product 160), client 3 CRECER without a main product.
Tabla base() {
    Tabla t;
    t.agregar_columna("cliente_id_orbel", Columna(std::vector<std::int64_t>{1, 1, 2, 3}));
    t.agregar_columna("motor", Columna(std::vector<std::string>{"CRECER", "RECUPERAR", "CRECER", "CRECER"}));
    t.agregar_columna("producto_principal_id", Columna(std::vector<OI>{159, std::nullopt, 160, std::nullopt}));
    t.agregar_columna("referencia_economica", Columna(std::vector<OD>{std::nullopt, 80.0, std::nullopt, std::nullopt}));
    t.agregar_columna(
        "tipo_referencia_economica",
        Columna(std::vector<std::string>{"PENDIENTE", "IMPACTO ECONOMICO DE REFERENCIA", "PENDIENTE", "PENDIENTE"}));
    t.agregar_columna("referencia_economica_disponible", Columna(std::vector<bool>{false, true, false, false}));
    return t;
}

// Monetisation summary: client 1's main product 159.0 monetised at 1200.5;
// client 2's main product missing and not monetised. Client 3 has no row.
Tabla clientes_valor() {
    Tabla c;
    c.agregar_columna("cliente_id_orbel", Columna(std::vector<std::int64_t>{1, 2}));
    c.agregar_columna("producto_principal_id", Columna(std::vector<OD>{159.0, std::nullopt}));
    c.agregar_columna("valor_principal_disponible", Columna(std::vector<bool>{true, false}));
    c.agregar_columna("valor_conservador_180d_principal", Columna(std::vector<OD>{1200.5, 99.0}));
    c.agregar_columna("potencial_esperado_conservador_principal", Columna(std::vector<OD>{300.0, std::nullopt}));
    return c;
}

}  // namespace

TEST(PriorizarBaseValor, IntegraElValorEnLasFilasCrecer) {
    EXPECT_EQ(tipo_referencia_crecer(0.25, 180), "P25 VALOR 180D COMPRADORES COMPARABLES MISMO SEGMENTO");
    EXPECT_EQ(metodo_referencia_crecer(0.25, 180),
              "P25 DEL VALOR DE LOS PRIMEROS 180 DIAS DE COMPRADORES MADUROS DEL MISMO SEGMENTO + PRODUCTO");
    EXPECT_EQ(metodo_referencia_crecer(0.3, 90),
              "P30 DEL VALOR DE LOS PRIMEROS 90 DIAS DE COMPRADORES MADUROS DEL MISMO SEGMENTO + PRODUCTO");

    const Tabla valores = preparar_valores_crecer(clientes_valor());
    EXPECT_EQ(valores.nombres(),
              (std::vector<std::string>{"cliente_id_orbel", "crecer_producto_principal_id_valor",
                                        "crecer_valor_principal_disponible", "crecer_valor_conservador_180d",
                                        "crecer_potencial_esperado_conservador_180d"}));
    const Tabla r = integrar_valores_crecer(base(), valores, "TIPO", "METODO");
    ASSERT_EQ(r.filas(), 4u);
    // Order by client, then engine; the RECUPERAR row is unchanged.
    EXPECT_EQ(r.textos("motor")[1], "RECUPERAR");
    EXPECT_EQ(r.reales("referencia_economica")[1], 80.0);
    EXPECT_EQ(r.textos("tipo_referencia_economica")[1], "IMPACTO ECONOMICO DE REFERENCIA");
    EXPECT_FALSE(r.columna("metodo_referencia_crecer").valido(1));
    // Client 1: 159 and 159.0 are one product; the value becomes the reference.
    EXPECT_TRUE(r.booleanos("crecer_producto_principal_coincide")[0]);
    EXPECT_EQ(r.reales("referencia_economica")[0], 1200.5);
    EXPECT_TRUE(r.booleanos("referencia_economica_disponible")[0]);
    EXPECT_EQ(r.textos("tipo_referencia_economica")[0], "TIPO");
    EXPECT_FALSE(r.booleanos("referencia_economica_es_forecast")[0]);
    // Client 2: not monetised: no reference even with a value; 160 vs missing differ.
    EXPECT_FALSE(r.columna("referencia_economica").valido(2));
    EXPECT_FALSE(r.booleanos("referencia_economica_disponible")[2]);
    EXPECT_FALSE(r.booleanos("crecer_producto_principal_coincide")[2]);
    // Client 3: no monetisation row, both products missing: kept and coinciding.
    EXPECT_EQ(r.enteros("cliente_id_orbel")[3], 3);
    EXPECT_TRUE(r.booleanos("crecer_producto_principal_coincide")[3]);
    EXPECT_EQ(r.textos("tipo_referencia_economica")[3], "TIPO");
    EXPECT_EQ(r.textos("metodo_referencia_crecer")[3], "METODO");

    const auto v = construir_validacion(r);
    EXPECT_EQ(v.filas_totales, 4);
    EXPECT_EQ(v.clientes_unicos, 3);
    EXPECT_EQ(v.filas_crecer, 3);
    EXPECT_EQ(v.crecer_con_valor, 1);
    EXPECT_EQ(v.crecer_sin_valor, 2);
    EXPECT_EQ(v.crecer_producto_principal_coincide, 2);
    EXPECT_EQ(v.crecer_producto_principal_no_coincide, 1);
    EXPECT_EQ(v.filas_con_valor, 2);
    EXPECT_EQ(v.valor_total_crecer, 1200.5);
    EXPECT_EQ(v.potencial_esperado_crecer_contexto, 300.0);

    // An empty monetisation leaves every CRECER row without a value.
    const Tabla sin = integrar_valores_crecer(base(), preparar_valores_crecer(Tabla{}), "TIPO", "METODO");
    EXPECT_EQ(construir_validacion(sin).crecer_con_valor, 0);
    EXPECT_TRUE(sin.tiene_columna("crecer_suma_potencial_contexto"));

    // A base without CRECER rows still gets the added columns, all missing.
    const Tabla todo = base();
    const Tabla solo_rec = integrar_valores_crecer(todo.filtrar(todo.textos("motor").igual(std::string("RECUPERAR"))),
                                                   valores, "TIPO", "METODO");
    ASSERT_EQ(solo_rec.filas(), 1u);
    for (const char* c :
         {"crecer_valor_conservador_180d", "crecer_producto_principal_coincide", "metodo_referencia_crecer"}) {
        ASSERT_TRUE(solo_rec.tiene_columna(c)) << c;
        EXPECT_FALSE(solo_rec.columna(c).valido(0)) << c;
    }
    EXPECT_EQ(construir_validacion(solo_rec).filas_crecer, 0);
}

namespace {

// The grow store of the engine tests: seven clients of one segment, client 1
// never bought product 8, which clients 2..6 bought, with mature first purchases.
struct CadenaValor : ::testing::Test {
    Historial h;
    void SetUp() override {
        core::motores::crecer::limpiar_cache_crecer();
        for (int c = 1; c <= 7; ++c) h.cliente(c, "Cliente " + std::to_string(c), 1, "V1", " cocinas ");
        for (int p = 1; p <= 8; ++p) h.producto(p, "Producto " + std::to_string(p));
        for (int c = 1; c <= 7; ++c)
            for (int p = 1; p <= 4; ++p) h.linea("2024-06-0" + std::to_string(p), c, p, 10.0);
        for (int c = 2; c <= 6; ++c) {
            h.linea("2023-10-01", c, 8, 100.0 * c);
            h.linea("2024-06-20", c, 8, 10.0);
        }
    }
    void TearDown() override { core::motores::crecer::limpiar_cache_crecer(); }
};

}  // namespace

TEST_F(CadenaValor, CadenaCompletaEnModoOperativo) {
    core::motores::modo_operativo::GuardaModoOperativo operativo;
    const auto ctx = ContextoAnalisis::cargar(1);
    const auto r = ejecutar_priorizar_base_valor(*ctx);
    EXPECT_EQ(r->version, "PRIORIZAR_BASE_VALOR_V1");
    EXPECT_EQ(r->crecer_valor->probabilidades.filas(), 0u);
    // Five mature buyers of product 8 in segment COCINAS: (200..600) p25 300.
    const Tabla& b = r->crecer_valor->benchmark;
    bool ocho = false;
    for (std::size_t i = 0; i < b.filas(); ++i)
        if (b.enteros("producto_id_orbel")[i] == 8) {
            ocho = true;
            EXPECT_EQ(b.enteros("compradores_maduros_valor")[i], 5);
            EXPECT_DOUBLE_EQ(b.reales("valor_p25_180d")[i], 300.0);
            EXPECT_TRUE(b.booleanos("valor_monetizable")[i]);
        }
    EXPECT_TRUE(ocho);
    // Client 1's CRECER row carries that value as its reference.
    const Tabla& base = r->base;
    bool fila = false;
    for (std::size_t i = 0; i < base.filas(); ++i)
        if (base.enteros("cliente_id_orbel")[i] == 1 && base.textos("motor")[i] == "CRECER") {
            fila = true;
            EXPECT_EQ(base.enteros("producto_principal_id")[i], 8);
            EXPECT_DOUBLE_EQ(base.reales("referencia_economica")[i], 300.0);
            EXPECT_TRUE(base.booleanos("crecer_producto_principal_coincide")[i]);
        }
    EXPECT_TRUE(fila);
    // The steps below were computed once on the context and are shared.
    EXPECT_EQ(ejecutar_priorizar_base_valor(*ctx).get(), r.get());
    EXPECT_EQ(core::motores::priorizar_crecer_valor::ejecutar_priorizar_crecer_valor(*ctx).get(),
              r->crecer_valor.get());
}

TEST_F(CadenaValor, FueraDeModoOperativoUnBacktestSinCortesNoDetieneLaCadena) {
    core::motores::modo_operativo::GuardaModoOperativo fuera(false);
    // A month of history: no past cut has a complete 180-day window.
    Historial corta;
    for (int c = 1; c <= 7; ++c) corta.cliente(c, "Cliente " + std::to_string(c), 1, "V1", "S");
    for (int p = 1; p <= 8; ++p) corta.producto(p, "Producto " + std::to_string(p));
    for (int c = 1; c <= 7; ++c)
        for (int p = 1; p <= 4; ++p) corta.linea("2024-06-0" + std::to_string(p), c, p, 10.0);
    for (int c = 2; c <= 6; ++c) corta.linea("2024-06-20", c, 8, 10.0);
    const auto ctx = ContextoAnalisis::cargar(1);
    const auto r = ejecutar_priorizar_base_valor(*ctx);
    const auto& v = *r->crecer_valor;
    EXPECT_FALSE(v.backtest_ejecutado);
    EXPECT_EQ(v.nota_backtest, "Backtest sin resultado: No existe ningún corte con horizonte futuro completo.");
    EXPECT_EQ(v.probabilidades.filas(), 0u);
    EXPECT_FALSE(v.backtest_monotonia);
    EXPECT_GT(r->validacion.filas_crecer, 0);
}

// Standard prioritisation base: converters, the four normalisers, stacking
// with client completion, the summaries, and the run over the engines.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/motores/anticipar/anticipar_consolidado.hpp"
#include "core/motores/crecer/crecer.hpp"
#include "core/motores/comun/historial_prueba.hpp"
#include "core/motores/priorizar/priorizar_base.hpp"
#include "core/motores/recuperar/recuperar_consolidado.hpp"
#include "core/plataforma/tabla_json.hpp"

using namespace core::motores::priorizar_base;
using core::motores::ContextoAnalisis;
using core::plataforma::Columna;
using core::plataforma::Fecha;
using core::plataforma::TipoColumna;
using historial_prueba::Historial;

namespace {

using OT = std::optional<std::string>;
using OD = std::optional<double>;

// Returns the cell as an optional so that a missing cell (nullopt) and an empty text ("") compare
// as different results. The validity check comes first, so a missing cell's value is not read.
std::optional<std::string> texto(const Tabla& t, const std::string& c, std::size_t i) {
    const auto v = t.textos(c);
    return v.valido(i) ? std::optional(v[i]) : std::nullopt;
}

// A standard row of one engine with the client columns given.
struct Fila {
    std::int64_t id;
    std::string motor;
    // nullopt becomes a missing cell, while "" becomes a present but empty text. The zone checks
    // depend on that difference.
    OT cliente, vendedor, zona;
    OD referencia;
    // Feeds both numero_oportunidades and numero_senales. Rows that stop at an earlier field get 1
    // here and a missing reference.
    std::int64_t oportunidades = 1;
};

// Turns the rows into parallel column vectors and builds one engine table from them, with one cell
// per row in every column so that the lengths agree.
Tabla filas(const std::vector<Fila>& f) {
    std::vector<std::int64_t> id, op;
    std::vector<std::string> motor;
    std::vector<OT> cliente, vendedor, zona;
    std::vector<OD> ref;
    std::vector<bool> disp;
    for (const auto& x : f) {
        id.push_back(x.id);
        motor.push_back(x.motor);
        cliente.push_back(x.cliente);
        vendedor.push_back(x.vendedor);
        zona.push_back(x.zona);
        ref.push_back(x.referencia);
        // Availability follows presence, not size: a reference of 0.0 is available, and nullopt is
        // not. Client 3's RECUPERAR row with 0.0 is therefore flagged true.
        disp.push_back(x.referencia.has_value());
        op.push_back(x.oportunidades);
    }
    Tabla t;
    t.agregar_columna("cliente_id_orbel", Columna(id));
    t.agregar_columna("motor", Columna(motor));
    t.agregar_columna("cliente", Columna(cliente));
    t.agregar_columna("vendedor", Columna(vendedor));
    // A text column with as many cells as there are rows, all of them missing, because no case
    // here sets a segment.
    t.agregar_columna("segmento", Columna(TipoColumna::texto, f.size()));
    t.agregar_columna("zona", Columna(zona));
    t.agregar_columna("referencia_economica", Columna(ref));
    t.agregar_columna("referencia_economica_disponible", Columna(disp));
    t.agregar_columna("numero_oportunidades", Columna(op));
    t.agregar_columna("numero_senales", Columna(op));
    return t;
}

}  // namespace

TEST(PriorizarBase, ConvertidoresSeguros) {
    // The three converters accept an empty value without throwing: the text becomes "", the number
    // nullopt and the flag false.
    EXPECT_EQ(texto_seguro({}), "");
    EXPECT_EQ(texto_seguro(Valor{std::string("  ab ")}), "ab");
    EXPECT_EQ(texto_seguro(Valor{std::int64_t{159}}), "159");
    // Text that does not parse gives nullopt instead of an exception, while surrounding spaces are
    // tolerated, so " 2.5 " still reads as 2.5.
    EXPECT_EQ(numero_seguro(Valor{std::string("abc")}), std::nullopt);
    EXPECT_EQ(numero_seguro(Valor{std::string(" 2.5 ")}), 2.5);
    EXPECT_EQ(numero_seguro(Valor{true}), 1.0);
    EXPECT_EQ(numero_seguro({}), std::nullopt);
    EXPECT_FALSE(bool_seguro({}));
    // The flag does not interpret words: a text is true when it is not empty, so even "NO" counts
    // as true. Numbers are true when they differ from zero, negatives included.
    EXPECT_TRUE(bool_seguro(Valor{std::string("NO")}));
    EXPECT_FALSE(bool_seguro(Valor{std::string("")}));
    EXPECT_TRUE(bool_seguro(Valor{-2.0}));
    EXPECT_FALSE(bool_seguro(Valor{std::int64_t{0}}));
}

TEST(PriorizarBase, ApiladoCompletaClientesPorPrecedenciaYOrdena) {
    // Client 1: RECUPERAR has name and zone, no seller; CRECER another name;
    // ANTICIPAR the seller. Client 2: VIZAZIZO only with an empty zone while
    // other clients do have zones. Client 3: RECUPERAR and CRECER with names.
    const Tabla rec = filas(
        {{1, "RECUPERAR", "Uno R", std::nullopt, "Z1", 100.0, 2}, {3, "RECUPERAR", "Tres R", "V3", "Z3", 0.0, 0}});
    const Tabla cre = filas({{1, "CRECER", "Uno C", std::nullopt, std::nullopt, std::nullopt, 3},
                             {3, "CRECER", "Tres C", std::nullopt, std::nullopt, std::nullopt, 1}});
    const Tabla viz = filas({{2, "VIZAZIZO", std::nullopt, std::nullopt, "", 50.0, 1},
                             {1, "VIZAZIZO", std::nullopt, std::nullopt, std::nullopt, 7.5, 1}});
    Tabla ant = filas({{1, "ANTICIPAR", std::nullopt, "V-ant", std::nullopt, std::nullopt, 1}});
    // A context column of one engine only, a missing count and a missing flag.
    ant.agregar_columna("anticipar_origen_fecha", Columna(std::vector<std::string>{"SKU"}));
    // filas() already made this column with the value 1, so adding it again has to replace it. The
    // missing cell must later come out as 0, not 1.
    ant.agregar_columna("numero_senales", Columna(TipoColumna::entero, 1));
    ant.agregar_columna("referencia_economica_disponible", Columna(TipoColumna::booleano, 1));

    // The arguments go in the order RECUPERAR, CRECER, VIZAZIZO, ANTICIPAR. The result does not
    // keep that order, since the rows are sorted after stacking.
    const Tabla base = construir_base_estandar(rec, cre, viz, ant);
    // The tables bring 2 + 2 + 2 + 1 rows and stacking merges none of them. The assertion is fatal
    // because the loop below indexes seven rows.
    ASSERT_EQ(base.filas(), 7u);
    // Sorted by client id, then by engine name alphabetically. The row numbers used in the checks
    // below come from this list: for example, row 0 is client 1 in ANTICIPAR and row 4 is client 2
    // in VIZAZIZO.
    const std::vector<std::pair<std::int64_t, std::string>> orden{{1, "ANTICIPAR"}, {1, "CRECER"},   {1, "RECUPERAR"},
                                                                  {1, "VIZAZIZO"},  {2, "VIZAZIZO"}, {3, "CRECER"},
                                                                  {3, "RECUPERAR"}};
    for (std::size_t i = 0; i < orden.size(); ++i) {
        EXPECT_EQ(base.enteros("cliente_id_orbel")[i], orden[i].first);
        EXPECT_EQ(base.textos("motor")[i], orden[i].second);
    }
    // Names: RECUPERAR wins over CRECER as source, own non-blank names stay.
    EXPECT_EQ(texto(base, "cliente", 0), "Uno R");  // ANTICIPAR completed
    EXPECT_EQ(texto(base, "cliente", 1), "Uno C");  // CRECER keeps its own
    EXPECT_EQ(texto(base, "cliente", 3), "Uno R");  // VIZAZIZO completed
    EXPECT_EQ(texto(base, "cliente", 4), std::nullopt);
    // The seller comes from ANTICIPAR to every row of client 1.
    EXPECT_EQ(texto(base, "vendedor", 2), "V-ant");
    EXPECT_EQ(texto(base, "vendedor", 3), "V-ant");
    // An empty zone without any source becomes missing; client 1's zone spreads.
    EXPECT_EQ(texto(base, "zona", 4), std::nullopt);
    EXPECT_EQ(texto(base, "zona", 0), "Z1");
    // Types fixed: flags never missing, counts 0 when missing.
    EXPECT_EQ(base.tipo("referencia_economica_disponible"), TipoColumna::booleano);
    // The missing flag of the ANTICIPAR row must become a real false, so both validity and value
    // are checked.
    EXPECT_EQ(base.booleanos("referencia_economica_disponible").valido(0), true);
    EXPECT_FALSE(base.booleanos("referencia_economica_disponible")[0]);
    EXPECT_EQ(base.tipo("numero_senales"), TipoColumna::entero);
    EXPECT_EQ(base.enteros("numero_senales")[0], 0);
    // A column that just one engine brings is appended after the standard ones.
    EXPECT_EQ(base.nombres().back(), "anticipar_origen_fecha");

    // One row per engine present in the base, in an order that is not alphabetical: RECUPERAR
    // comes first and VIZAZIZO third.
    const Tabla motores = construir_resumen_motores(base);
    ASSERT_EQ(motores.filas(), 4u);
    EXPECT_EQ(motores.textos("motor")[0], "RECUPERAR");
    // Client 1's 100.0 and client 3's 0.0 both count as references, so the count is 2 although the
    // sum stays at 100.0.
    EXPECT_EQ(motores.enteros("con_referencia_economica")[0], 2);
    EXPECT_EQ(motores.reales("suma_referencias")[0], 100.0);
    EXPECT_EQ(motores.textos("motor")[2], "VIZAZIZO");
    EXPECT_EQ(motores.enteros("clientes")[2], 2);

    // Groups clients by the exact set of engines that report them, with the names joined
    // alphabetically. Clients 1, 2 and 3 each have a different set, which gives three rows.
    const Tabla sol = construir_solapamientos(base);
    ASSERT_EQ(sol.filas(), 3u);
    EXPECT_EQ(sol.textos("combinacion")[0], "ANTICIPAR + CRECER + RECUPERAR + VIZAZIZO");
    EXPECT_EQ(sol.textos("combinacion")[1], "CRECER + RECUPERAR");
    EXPECT_EQ(sol.textos("combinacion")[2], "VIZAZIZO");

    // Keeps clients reported by at least two engines. Client 2 appears in VIZAZIZO alone and drops
    // out, leaving clients 1 and 3.
    const Tabla multi = construir_clientes_multimotor(base);
    ASSERT_EQ(multi.filas(), 2u);
    EXPECT_EQ(multi.enteros("cliente_id_orbel")[0], 1);
    EXPECT_EQ(multi.enteros("numero_motores")[0], 4);
    EXPECT_EQ(texto(multi, "cliente", 0), "Uno R");   // first in base order: the completed ANTICIPAR row
    EXPECT_EQ(texto(multi, "cliente", 1), "Tres C");  // CRECER comes before RECUPERAR
    // 100.0 from RECUPERAR plus 7.5 from VIZAZIZO. The missing references of CRECER and ANTICIPAR
    // add nothing and do not make the sum missing.
    EXPECT_EQ(multi.reales("suma_referencias_sin_deduplicar")[0], 107.5);
    // Client 3 has a 0.0 from RECUPERAR, which counts as available, and a missing reference from
    // CRECER.
    EXPECT_EQ(multi.enteros("referencias_disponibles")[1], 1);

    // The result is optional, so it is asserted before being dereferenced. Client 2 has one
    // engine, client 3 two and client 1 four, which accounts for the three unique clients.
    const auto e = calcular_estadisticas(base);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->clientes_unicos, 3);
    EXPECT_EQ(e->clientes_un_motor, 1);
    EXPECT_EQ(e->clientes_dos_motores, 1);
    EXPECT_EQ(e->clientes_cuatro_motores, 1);
    // The rows with a value hold 100.0, 0.0, 50.0 and 7.5. The two CRECER rows and the ANTICIPAR
    // row have none, and 4 + 3 gives the seven rows of the base.
    EXPECT_EQ(e->filas_con_valor, 4);
    EXPECT_EQ(e->filas_sin_valor, 3);
}

TEST(PriorizarBase, BaseVaciaYCamposSinFuenteAlguna) {
    const Tabla vacia;
    const Tabla b = construir_base_estandar(vacia, vacia, vacia, vacia);
    // Four empty tables give a table without columns, not a standard layout with zero rows. The
    // engine summary passes that emptiness on, and the statistics return nullopt.
    EXPECT_EQ(b.columnas(), 0u);
    EXPECT_EQ(construir_resumen_motores(b).columnas(), 0u);
    EXPECT_FALSE(calcular_estadisticas(b));
    // No row of the base has a zone: empty texts stay empty texts.
    const Tabla solo =
        construir_base_estandar(vacia, vacia, filas({{5, "VIZAZIZO", std::nullopt, std::nullopt, ""}}), vacia);
    // The counterpart of client 2 in the previous test: there another client had a zone and the
    // empty text became missing, here nobody has one and it stays "".
    EXPECT_EQ(texto(solo, "zona", 0), "");
    EXPECT_EQ(construir_clientes_multimotor(solo).filas(), 0u);
}

TEST(PriorizarBase, NormalizarRecuperar) {
    Tabla t;
    // The ids arrive as reals on purpose, and the normalised column must still be of integer type.
    t.agregar_columna("cliente_id_orbel", Columna(std::vector<double>{7.0, 8.0}));
    t.agregar_columna("nivel_recuperar", Columna(std::vector<std::string>{"CRÍTICO", "MEDIO"}));
    // The first cell is blank, so the detail falls back to estado_cliente and gives "EN RIESGO".
    // The second has its own text, "CARTERA", which takes precedence over "PERDIDO PROBABLE".
    t.agregar_columna("estado_cartera_motor", Columna(std::vector<OT>{"", "CARTERA"}));
    t.agregar_columna("estado_cliente", Columna(std::vector<std::string>{"EN RIESGO", "PERDIDO PROBABLE"}));
    // Becomes the economic reference: 0.0 is kept and flagged as available, while the missing gap
    // is flagged as unavailable.
    t.agregar_columna("brecha_principal", Columna(std::vector<OD>{0.0, std::nullopt}));
    t.agregar_columna("alerta_ciclo", Columna(std::vector<std::optional<bool>>{true, std::nullopt}));
    t.agregar_columna("alerta_volumen", Columna(std::vector<double>{2.0, 0.0}));
    t.agregar_columna("dias_sin_compra", Columna(std::vector<std::int64_t>{40, 90}));
    const Tabla r = normalizar_recuperar(t);
    // 22 standard columns plus the 11 engine columns listed below. The name comparison also fixes
    // their order, so a new column has to be added in the same place here.
    ASSERT_EQ(r.columnas(), 33u);
    EXPECT_EQ(r.nombres(), [] {
        auto c = COLUMNAS_ESTANDAR();
        for (const char* x : {"recuperar_dias_sin_compra", "recuperar_ciclo", "recuperar_regularidad",
                              "recuperar_factor_atraso", "recuperar_sku_abandonados", "recuperar_sku_volumen_bajo",
                              "recuperar_venta_90d", "recuperar_venta_habitual_90d", "recuperar_variacion_venta_pct",
                              "recuperar_ultima_compra", "recuperar_estado_cliente"})
            c.emplace_back(x);
        return c;
    }());
    EXPECT_EQ(r.tipo("cliente_id_orbel"), TipoColumna::entero);
    EXPECT_EQ(r.textos("nivel_fuente")[0], "CRÍTICO");
    EXPECT_EQ(r.textos("urgencia_fuente")[0], "CRÍTICO");
    EXPECT_EQ(r.enteros("numero_oportunidades")[0], 2);  // a missing flag counts false, 2.0 true
    EXPECT_EQ(r.enteros("numero_senales")[1], 0);
    EXPECT_EQ(r.textos("detalle_fuente")[0], "EN RIESGO");
    EXPECT_EQ(r.textos("detalle_fuente")[1], "CARTERA");
    EXPECT_EQ(r.textos("recuperar_estado_cliente")[1], "PERDIDO PROBABLE");
    // The source table has no such column, yet the result keeps the date type with missing cells,
    // so the layout does not depend on what the engine delivered.
    EXPECT_EQ(r.tipo("recuperar_ultima_compra"), TipoColumna::fecha);
    EXPECT_EQ(r.columna("recuperar_venta_90d").contar_validos(), 0u);  // absent in the engine table: missing
    EXPECT_EQ(r.reales("referencia_economica")[0], 0.0);
    EXPECT_TRUE(r.booleanos("referencia_economica_disponible")[0]);
    EXPECT_FALSE(r.booleanos("referencia_economica_disponible")[1]);
    EXPECT_EQ(r.reales("dias_objetivo")[1], 90.0);
    EXPECT_FALSE(r.columna("cliente").valido(0));  // absent column
    // An empty table is returned as empty, without an error over the absent id column.
    EXPECT_EQ(normalizar_recuperar(Tabla{}).columnas(), 0u);
}

TEST(PriorizarBase, NormalizarAnticipar) {
    Tabla t;
    t.agregar_columna("cliente_id_orbel", Columna(std::vector<std::int64_t>{1, 2, 3}));
    t.agregar_columna("tipo_cobertura", Columna(std::vector<OT>{"CLIENTE + SKU", "SOLO SKU", std::nullopt}));
    t.agregar_columna("tiene_senal_cliente", Columna(std::vector<bool>{true, false, false}));
    t.agregar_columna("skus_agenda", Columna(std::vector<std::int64_t>{2, 1, 0}));
    // A negative number means the date has already passed. 7.01 lies just beyond the last day
    // limit, so row 1 is PREPARAR and not PROXIMA.
    t.agregar_columna("dias_mas_proximo", Columna(std::vector<OD>{-4.0, 7.01, std::nullopt}));
    t.agregar_columna("valor_referencia_principal", Columna(std::vector<OD>{0.0, 12.0, std::nullopt}));
    t.agregar_columna("confianza_cliente", Columna(std::vector<OT>{"ALTA", std::nullopt, std::nullopt}));
    t.agregar_columna("confianza_sku_principal", Columna(std::vector<OT>{"BAJA", "MEDIA", std::nullopt}));
    t.agregar_columna("origen_fecha_mas_proxima", Columna(std::vector<OT>{"SKU", "CLIENTE", ""}));
    t.agregar_columna("accion_cliente", Columna(std::vector<OT>{"Llamar", std::nullopt, std::nullopt}));
    t.agregar_columna("accion_sku_principal", Columna(std::vector<OT>{" ", "Ofrecer", std::nullopt}));
    const Tabla r = normalizar_anticipar(t);
    ASSERT_EQ(r.columnas(), 30u);
    // Two agenda SKUs plus one client signal make 3. Row 1 has one SKU and no client signal, so it
    // stays at 1.
    EXPECT_EQ(r.enteros("numero_oportunidades")[0], 3);
    EXPECT_EQ(r.enteros("numero_senales")[1], 1);
    // Row 0 has a client signal with confidence ALTA, which is preferred to the SKU's BAJA. Row 1
    // has neither, so the SKU's MEDIA is used, and the type column records which source was taken.
    EXPECT_EQ(r.textos("tipo_confianza_fuente")[0], "CONFIANZA CLIENTE");
    EXPECT_EQ(texto(r, "confianza_fuente", 0), "ALTA");
    EXPECT_EQ(r.textos("tipo_confianza_fuente")[1], "CONFIANZA SKU");
    EXPECT_EQ(texto(r, "confianza_fuente", 1), "MEDIA");
    EXPECT_EQ(r.textos("senal_principal")[0], "PROXIMA COMPRA CLIENTE + RECOMPRA SKU");
    EXPECT_EQ(r.textos("senal_principal")[1], "PROXIMA RECOMPRA CLIENTE + SKU");
    // Row 2 has neither a coverage type nor a client signal and still gets the same text as row 1,
    // so the main signal is never left blank in these cases.
    EXPECT_EQ(r.textos("senal_principal")[2], "PROXIMA RECOMPRA CLIENTE + SKU");
    EXPECT_EQ(r.textos("nivel_fuente")[2], "");
    // Origin SKU with a blank SKU action gives the client action; origin
    // CLIENTE without a client action gives the SKU action; neither: missing.
    EXPECT_EQ(texto(r, "accion_recomendada", 0), "Llamar");
    EXPECT_EQ(texto(r, "accion_recomendada", 1), "Ofrecer");
    EXPECT_EQ(texto(r, "accion_recomendada", 2), std::nullopt);
    EXPECT_EQ(r.textos("urgencia_fuente")[0], "HOY");
    EXPECT_EQ(r.textos("urgencia_fuente")[1], "PREPARAR");
    EXPECT_EQ(r.textos("urgencia_fuente")[2], "");
    // A principal value of 0.0 counts as available, and the missing one of row 2 does not.
    EXPECT_TRUE(r.booleanos("referencia_economica_disponible")[0]);
    EXPECT_FALSE(r.booleanos("referencia_economica_disponible")[2]);
    EXPECT_EQ(r.enteros("anticipar_skus_alta")[0], 0);  // absent column counts 0

    // The upper limits are inclusive: up to 0 is HOY, up to 3 MUY PROXIMA, up to 7 PROXIMA, and
    // beyond that PREPARAR. Fractions are not rounded, so 3.5 is already PROXIMA. Without days
    // there is no urgency, just an empty text.
    const std::vector<std::pair<OD, std::string>> casos{{-4.0, "HOY"},        {0.0, "HOY"},      {0.5, "MUY PROXIMA"},
                                                        {3.0, "MUY PROXIMA"}, {3.5, "PROXIMA"},  {7.0, "PROXIMA"},
                                                        {7.01, "PREPARAR"},   {std::nullopt, ""}};
    for (const auto& [dias, esperado] : casos) EXPECT_EQ(urgencia_anticipar(dias), esperado);

    // A missing agenda count cannot be an integer.
    Tabla mala;
    mala.agregar_columna("cliente_id_orbel", Columna(std::vector<std::int64_t>{1}));
    // Unlike an absent column that counts as 0, this one exists with a missing cell, and the
    // normaliser must throw instead of inventing a count.
    mala.agregar_columna("skus_agenda", Columna(TipoColumna::entero, 1));
    EXPECT_THROW(normalizar_anticipar(mala), core::plataforma::ErrorValor);
}

TEST(PriorizarBase, NormalizarCrecerPrincipalYExpansion) {
    // Checks both ends of the bands: 0 and 1, 2 and 3, 4 and 5, and then 6, where MUY ALTA begins.
    for (const auto& [n, nivel] : std::vector<std::pair<std::int64_t, std::string>>{{0, "PUNTUAL"},
                                                                                    {1, "PUNTUAL"},
                                                                                    {2, "MODERADA"},
                                                                                    {3, "MODERADA"},
                                                                                    {4, "ALTA"},
                                                                                    {5, "ALTA"},
                                                                                    {6, "MUY ALTA"}})
        EXPECT_EQ(nivel_expansion_crecer(n), nivel);

    // Client 1: a MEDIA candidate ranked 1 and two ALTA ranked 3 and 2.
    // Client 2: PRELIMINAR, an unlisted class and BAJA. Client 3: all products missing.
    Tabla c;
    c.agregar_columna("cliente_id_orbel", Columna(std::vector<std::int64_t>{1, 1, 1, 2, 2, 2, 3}));
    c.agregar_columna("producto_id_orbel",
                      Columna(std::vector<std::optional<std::int64_t>>{10, 11, 12, 20, 21, 22, std::nullopt}));
    c.agregar_columna("confianza_crecer",
                      Columna(std::vector<OT>{"MEDIA", "ALTA", "ALTA", "PRELIMINAR", "OTRA", "BAJA", std::nullopt}));
    // The ranking decides only inside a confidence class. For client 1 the ranks are 1 (MEDIA), 3
    // (ALTA) and 2 (ALTA), so product 12 wins although product 10 has the better rank.
    c.agregar_columna("ranking_confianza_crecer", Columna(std::vector<std::int64_t>{1, 3, 2, 1, 2, 3, 1}));
    c.agregar_columna("producto", Columna(std::vector<OT>{"A", "B", "  Cafe  ", "D", "E", "", "G"}));
    c.agregar_columna("penetracion_segmento", Columna(std::vector<double>{0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7}));
    const Tabla r = normalizar_crecer(c);
    // Seven candidates collapse to one row per client. Client 3 keeps its row even though its
    // product is missing.
    ASSERT_EQ(r.filas(), 3u);
    ASSERT_EQ(r.columnas(), 30u);
    EXPECT_EQ(r.enteros("producto_principal_id")[0], 12);
    // The product column keeps the name as it came, spaces included, while the action sentence
    // below uses the trimmed name.
    EXPECT_EQ(r.textos("producto_principal")[0], "  Cafe  ");
    EXPECT_EQ(r.textos("accion_recomendada")[0], "Revisar oportunidad de cross-sell del producto Cafe.");
    // Three opportunities fall in the 2 to 3 band.
    EXPECT_EQ(r.textos("nivel_fuente")[0], "MODERADA");
    EXPECT_EQ(r.enteros("crecer_oportunidades_alta")[0], 2);
    EXPECT_EQ(r.enteros("crecer_oportunidades_media")[0], 1);
    EXPECT_EQ(r.reales("crecer_penetracion_principal")[0], 0.3);  // fallback to the plain share
    EXPECT_EQ(r.reales("crecer_ranking_principal")[0], 2.0);
    // BAJA before PRELIMINAR before an unlisted class, whatever the rankings.
    EXPECT_EQ(r.enteros("producto_principal_id")[1], 22);
    // The chosen product, 22, has an empty name, so the action uses a general sentence instead of
    // leaving a gap where the name would go.
    EXPECT_EQ(r.textos("accion_recomendada")[1], "Revisar la recomendación principal de cross-sell.");
    EXPECT_EQ(r.enteros("crecer_oportunidades_baja")[1], 1);
    // PRELIMINAR and the unlisted class are not folded into the higher classes, so both counters
    // stay at zero for client 2.
    EXPECT_EQ(r.enteros("crecer_oportunidades_alta")[1] + r.enteros("crecer_oportunidades_media")[1], 0);
    // A candidate without a product id is not counted as an opportunity, which leaves 0 and
    // therefore the lowest level.
    EXPECT_EQ(r.enteros("numero_oportunidades")[2], 0);
    EXPECT_EQ(r.textos("nivel_fuente")[2], "PUNTUAL");
    EXPECT_EQ(r.textos("tipo_referencia_economica")[0], "PENDIENTE MONETIZACION CONSERVADORA CRECER");
    // CRECER carries no economic reference yet, as its reference type says, so the flag must be
    // false.
    EXPECT_FALSE(r.booleanos("referencia_economica_disponible")[0]);

    // Drops the confidence and ranking columns on which the choice of the main product rests. The
    // call must throw, whereas the absent penetration column above had a fallback.
    Tabla sin_conf = c.seleccionar({"cliente_id_orbel", "producto_id_orbel"});
    EXPECT_THROW(normalizar_crecer(sin_conf), core::plataforma::ErrorClave);
}

TEST(PriorizarBase, NormalizarProteger) {
    Tabla t;
    t.agregar_columna("cliente_id_orbel", Columna(std::vector<std::int64_t>{4, 5}));
    t.agregar_columna("nivel_proteger", Columna(std::vector<std::string>{"CRITICO", "MEDIO"}));
    t.agregar_columna("impacto_principal", Columna(std::vector<OD>{0.0, std::nullopt}));
    t.agregar_columna("tipo_impacto_principal", Columna(std::vector<std::string>{"A", "PERDIDA ECONOMICA OBSERVADA"}));
    // The column is real so that it can hold a missing cell. 159.0 has to come back as the integer
    // product id 159.
    t.agregar_columna("producto_contexto_principal", Columna(std::vector<OD>{159.0, std::nullopt}));
    t.agregar_columna("tiene_margen", Columna(std::vector<std::optional<bool>>{true, std::nullopt}));
    const Tabla r = normalizar_proteger(t);
    ASSERT_EQ(r.columnas(), 29u);
    EXPECT_EQ(r.textos("nivel_fuente")[0], "CRITICO");
    EXPECT_EQ(r.textos("urgencia_fuente")[0], "CRITICO");
    EXPECT_TRUE(r.booleanos("referencia_economica_disponible")[0]);
    EXPECT_FALSE(r.booleanos("referencia_economica_disponible")[1]);
    // Without a signal count each row stands for one opportunity, so the default is 1 and not 0.
    EXPECT_EQ(r.enteros("numero_oportunidades")[1], 1);  // no numero_senales column
    EXPECT_EQ(r.enteros("producto_principal_id")[0], 159);
    EXPECT_TRUE(r.booleanos("proteger_tiene_margen")[0]);
    // A missing cell gives false, and so does the wholly absent price column checked next. Both
    // flags are plain yes or no afterwards.
    EXPECT_FALSE(r.booleanos("proteger_tiene_margen")[1]);
    EXPECT_FALSE(r.booleanos("proteger_tiene_precio")[0]);
    // Alone in a base, nothing completes its client columns.
    const Tabla vacia;
    const Tabla b = construir_base_estandar(vacia, vacia, r, vacia);
    EXPECT_FALSE(b.columna("cliente").valido(0));
    EXPECT_EQ(construir_resumen_motores(b).filas(), 1u);
    // Clients 4 and 5 are each reported by the same single engine. The optional can be
    // dereferenced directly because the base has rows.
    EXPECT_EQ(calcular_estadisticas(b)->clientes_un_motor, 2);
}

// ---------------------------------------------------------------- run

namespace {

// Fixture for the tests that run the engines on a written history. gtest builds a new object for
// each test, so the history starts anew, but the CRECER cache lives outside the fixture. It is
// cleared before and after, so that results of one history do not reach another test.
struct CorridaBase : ::testing::Test {
    Historial h;
    void SetUp() override { core::motores::crecer::limpiar_cache_crecer(); }
    void TearDown() override { core::motores::crecer::limpiar_cache_crecer(); }
};

}  // namespace

TEST_F(CorridaBase, RecuperarAnalizaAlCorteDeLaPriorizacion) {
    // Client 1 bought every 10 days for a year, stopped 60 days before
    // 2024-03-31 and came back in April; client 2 keeps buying throughout.
    h.cliente(1, "Uno");
    h.cliente(2, "Dos");
    h.producto(1, "P1");
    const Fecha corte(2024, 3, 31);
    for (Fecha f = corte - 425; f <= corte - 60; f = f + 10) h.linea(f, 1, 1, 100.0);
    for (Fecha f = corte - 425; f <= Fecha(2024, 6, 30); f = f + 10) h.linea(f, 2, 1, 100.0);
    // These two sales lie after the cut. An analysis that read them would see client 1 as active
    // again, so they tell a run at the cut from a run over the whole history.
    h.linea(Fecha(2024, 4, 10), 1, 1, 100.0);
    h.linea(Fecha(2024, 4, 20), 1, 1, 100.0);

    const auto ctx = ContextoAnalisis::cargar(1, corte);
    const auto r = ejecutar_priorizar_base(*ctx);
    EXPECT_EQ(r->fecha_corte, corte);
    ASSERT_GT(r->recuperar.filas(), 0u);
    const auto ids = r->recuperar.enteros("cliente_id_orbel");
    // Records that client 1 was found. Without it the loop would pass silently if the table held
    // other clients only.
    bool uno = false;
    for (std::size_t i = 0; i < ids.size(); ++i)
        if (ids[i] == 1) {
            uno = true;
            EXPECT_EQ(r->recuperar.reales("dias_objetivo")[i], 60.0);  // from the cut, not from later sales
        }
    EXPECT_TRUE(uno);
    // One run per context: the score layer reuses it.
    EXPECT_EQ(ejecutar_priorizar_base(*ctx).get(), r.get());
}

// The run lets the engines' steps go once it has their tables: a later reader
// on the same context gets them computed again, equal to a fresh context's.
TEST_F(CorridaBase, LosPasosSoltadosSeRecalculanIgualesParaUnLectorTardio) {
    namespace ac = core::motores::anticipar_consolidado;
    namespace rc = core::motores::recuperar_consolidado;
    h.cliente(1, "Uno");
    h.cliente(2, "Dos");
    h.producto(1, "P1");
    h.producto(2, "P2");
    const Fecha corte(2024, 3, 31);
    for (Fecha f = corte - 425; f <= corte - 60; f = f + 10) h.linea(f, 1, 1, 100.0);
    // The step of 7 days is odd, so the parity of the day number flips each time and the purchases
    // alternate between products 1 and 2, each bought every 14 days.
    for (Fecha f = corte - 425; f < corte; f = f + 7) h.linea(f, 2, 1 + (f.dias % 2), 50.0);
    h.linea(corte, 2, 1, 50.0);  // nothing after the cut: the engines run on the context itself

    const auto ctx = ContextoAnalisis::cargar(1, corte);
    const auto r = ejecutar_priorizar_base(*ctx);
    ASSERT_GT(r->recuperar.filas(), 0u);
    ASSERT_GT(r->anticipar.filas(), 0u);
    // Must be read after the base run and before the late readers below, since the final
    // comparison measures what those readers add to the context.
    const std::size_t tras_base = ctx->pasos_memorizados();
    // A second context on the same data and cut. It shares no memorised steps with the first, so
    // it serves as the reference result.
    const auto fresco = ContextoAnalisis::cargar(1, corte);
    // Serialising the whole table lets one comparison cover its columns, rows and values.
    const auto json = [](const Tabla& t) { return core::plataforma::tabla_a_json_split(t); };
    EXPECT_EQ(json(ac::ejecutar_anticipar_consolidado(*ctx)->consolidado),
              json(ac::ejecutar_anticipar_consolidado(*fresco)->consolidado));
    EXPECT_EQ(json(rc::ejecutar_recuperar_consolidado(*ctx)->recuperar),
              json(rc::ejecutar_recuperar_consolidado(*fresco)->recuperar));
    EXPECT_GT(ctx->pasos_memorizados(), tras_base);  // computed again, not kept
    // The tables kept in the base must equal the normalised output of a fresh engine run, so
    // releasing the steps has not altered them.
    EXPECT_EQ(json(r->recuperar), json(normalizar_recuperar(rc::ejecutar_recuperar_consolidado(*fresco)->recuperar)));
    EXPECT_EQ(json(r->anticipar), json(normalizar_anticipar(ac::ejecutar_anticipar_consolidado(*fresco)->consolidado)));
    EXPECT_EQ(ejecutar_priorizar_base(*ctx).get(), r.get());  // the base itself stays
}

TEST_F(CorridaBase, SinSenalesComercialesLlevaElCorte) {
    // One client buying one product now and then: no engine reports it.
    h.cliente(1, "Uno");
    h.producto(1, "P1");
    h.linea("2024-06-01", 1, 1, 10.0);
    h.linea("2024-06-30", 1, 1, 10.0);
    try {
        // Called without a date, so the cut has to be derived. The exception must carry
        // 2024-06-30, which is the day of the last sale.
        ejecutar_priorizar_base(1);
        // Makes the test fail when nothing is thrown; otherwise the try block would end normally
        // and the checks in the handler would be skipped.
        FAIL() << "sin excepción";
    } catch (const SinSenalesComerciales& e) {
        EXPECT_STREQ(e.what(), "Sin señales comerciales en el corte");
        EXPECT_STREQ(e.tipo(), "SinSenalesComerciales");
        EXPECT_EQ(e.fecha_corte, Fecha(2024, 6, 30));
    }
}

// Clients only VIZAZIZO or ANTICIPAR report carry no name: the master's.
TEST(PriorizarBase, NombreDelMaestroParaClientesSinNombreDeMotor) {
    // Client 1 has an engine name in one of two rows, clients 2, 3 and 5 have none, and client 4
    // has a name made of spaces, which must count as no name.
    const Tabla base = construir_base_estandar(
        filas({{1, "RECUPERAR", "Ana (motor)"}}), Tabla(),
        filas({{1, "VIZAZIZO", std::nullopt}, {2, "VIZAZIZO", std::nullopt}, {4, "VIZAZIZO", "  "}}),
        filas({{3, "ANTICIPAR", std::nullopt}, {5, "ANTICIPAR", std::nullopt}}));
    Tabla maestro;
    maestro.agregar_columna("cliente_id_orbel", Columna(std::vector<std::int64_t>{1, 2, 3, 4, 5}));
    maestro.agregar_columna("razon_social", Columna(std::vector<std::optional<std::string>>{
                                                "Ana (maestro)", "Bodega Sur", "Café Luna", "Don Pepe", std::nullopt}));
    // Runs after stacking, which has already spread "Ana (motor)" to client 1's VIZAZIZO row. The
    // master therefore fills only what the engines left blank, and "Ana (maestro)" is not used.
    const Tabla t = completar_nombres_maestro(base, maestro);
    // Fatal on purpose: the loop below is bounded by the table, and more than six rows would read
    // past the end of the expected array.
    ASSERT_EQ(t.filas(), 6u);
    const std::pair<std::int64_t, std::optional<std::string>> esperados[] = {
        {1, "Ana (motor)"}, {1, "Ana (motor)"}, {2, "Bodega Sur"}, {3, "Café Luna"},
        {4, "Don Pepe"},    {5, std::nullopt}};  // the engine's name wins; no name anywhere stays missing
    for (std::size_t i = 0; i < t.filas(); ++i) {
        EXPECT_EQ(t.enteros("cliente_id_orbel")[i], esperados[i].first);
        EXPECT_EQ(texto(t, "cliente", i), esperados[i].second) << i;
    }
}

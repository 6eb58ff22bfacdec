// VIZAZIZO consolidation: priorities and levels, confidence ranks, the main
// problem and the main impact of a client (never a sum across families), the
// company summaries, the whole step on a context and its console report.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/motores/proteger/proteger_consolidado.hpp"
#include "core/motores/proteger/proteger_prueba.hpp"

namespace {

using core::plataforma::Columna;
using namespace core::motores::proteger;
using proteger_prueba::config;
using proteger_prueba::Lineas;

TEST(ProtegerConsolidado, PrioridadYNivelDeCadaSenal) {
    // The last row takes the fallback: its signal "X" and lowercase subtype match no rule, so it
    // gets priority 99 and level MEDIO instead of an error.
    struct Caso {
        const char *familia, *senal, *subtipo;
        std::int64_t prioridad;
        const char* nivel;
    };
    // The level cannot be derived from the priority number. Priority 4 is MEDIO, 5 is ALTO and 6
    // is CRITICO again, so the two functions need separate expectations and must be changed
    // together when a subtype is added.
    const Caso casos[] = {
        {"MARGEN", "MARGEN NEGATIVO", "NEGATIVO PERSISTENTE", 1, "CRITICO"},
        {"EROSION", "EROSION POR AJUSTES", "EROSION CRITICA", 2, "CRITICO"},
        {"EROSION", "EROSION POR AJUSTES", "EROSION ALTA", 3, "ALTO"},
        {"EROSION", "EROSION POR AJUSTES", "EROSION A REVISAR", 4, "MEDIO"},
        {"EROSION", "EROSION POR AJUSTES", "AJUSTE SIN VENTA ACTUAL", 5, "ALTO"},
        {"MARGEN", "MARGEN DETERIORADO", "DETERIORO CRITICO", 6, "CRITICO"},
        {"MARGEN", "MARGEN DETERIORADO", "DETERIORO ALTO", 7, "ALTO"},
        {"MARGEN", "MARGEN DETERIORADO", "MARGEN DETERIORADO", 8, "MEDIO"},
        {"PRECIO", "BRECHA DE PRECIO A REVISAR", "EXCEPCION PUNTUAL", 9, "ALTO"},
        {"PRECIO", "BRECHA DE PRECIO A REVISAR", "CONDICION HABITUAL BAJA", 10, "MEDIO"},
        {"PRECIO", "BRECHA DE PRECIO A REVISAR", "BRECHA SIN HISTORIAL PROPIO", 11, "MEDIO"},
        {"PRECIO", "X", "erosion critica", 99, "MEDIO"},
    };
    for (const Caso& c : casos) {
        EXPECT_EQ(prioridad_proteger(c.familia, c.senal, c.subtipo), c.prioridad) << c.subtipo;
        EXPECT_EQ(nivel_proteger(c.familia, c.senal, c.subtipo), c.nivel) << c.subtipo;
    }
    // The rank ignores surrounding blanks and case, so " media " gives 2. Unknown text and a
    // missing value both give 0, which sorts below a real BAJA at 1.
    EXPECT_EQ(rank_confianza(std::string(" media ")), 2);
    EXPECT_EQ(rank_confianza(std::string("ALTA")), 3);
    EXPECT_EQ(rank_confianza(std::string("BAJA")), 1);
    EXPECT_EQ(rank_confianza(std::string("otra")), 0);
    EXPECT_EQ(rank_confianza(std::nullopt), 0);
}

// A unified detail built by hand: (client, family, signal, subtype, confidence, amount, context product).
struct Fila {
    // An empty client is a legal key: consolidation gives such signals a row of their own. An
    // empty context product stands for a signal that belongs to the client as a whole.
    std::optional<std::int64_t> cliente;
    const char *familia, *senal, *subtipo, *confianza;
    double impacto;
    std::optional<std::int64_t> contexto;
};

// Turns the rows into columns, keeping their order. Priority, level and confidence rank come from
// the production functions, not from literals, so a changed rule reaches the consolidation tests
// without editing the fixture.
Tabla detalle(const std::vector<Fila>& filas) {
    std::vector<std::optional<std::int64_t>> cli, ctx;
    std::vector<std::string> fam, sen, sub, conf, tipo, nivel;
    std::vector<double> imp;
    std::vector<std::int64_t> prio, rank;
    for (const Fila& f : filas) {
        cli.push_back(f.cliente);
        ctx.push_back(f.contexto);
        fam.emplace_back(f.familia);
        sen.emplace_back(f.senal);
        sub.emplace_back(f.subtipo);
        conf.emplace_back(f.confianza);
        // Wrapping the signal in std::string makes this a comparison of text; two const char
        // pointers would be compared by address. Of the signals used here, MARGEN NEGATIVO alone
        // is an observed loss.
        tipo.emplace_back(std::string(f.senal) == "MARGEN NEGATIVO" ? "PERDIDA OBSERVADA"
                                                                    : "IMPACTO ECONOMICO DE REFERENCIA");
        imp.push_back(f.impacto);
        prio.push_back(prioridad_proteger(f.familia, f.senal, f.subtipo));
        nivel.push_back(nivel_proteger(f.familia, f.senal, f.subtipo));
        rank.push_back(rank_confianza(std::string(f.confianza)));
    }
    const std::size_t n = filas.size();
    Tabla t;
    t.agregar_columna("cliente_id_orbel", Columna(cli));
    // The vector ctx is passed as an lvalue because the next column needs it too; moving it here
    // would leave the context column empty and out of step with the row count.
    t.agregar_columna("producto_id_orbel", Columna(ctx));
    t.agregar_columna("producto_contexto", Columna(ctx));
    t.agregar_columna("familia", Columna(std::move(fam)));
    t.agregar_columna("senal", Columna(std::move(sen)));
    t.agregar_columna("subtipo", Columna(std::move(sub)));
    t.agregar_columna("confianza", Columna(std::move(conf)));
    t.agregar_columna("tipo_impacto", Columna(std::move(tipo)));
    t.agregar_columna("impacto_economico", Columna(std::move(imp)));
    // The flag stays false even on loss rows, so the expectations below cannot come from it; they
    // rest on family, signal, priority and amount.
    t.agregar_columna("impacto_es_observado", Columna(std::vector<bool>(n, false)));
    t.agregar_columna("accion_recomendada", Columna(std::vector<std::string>(n, "a")));
    t.agregar_columna("explicacion", Columna(std::vector<std::string>(n, "e")));
    t.agregar_columna("prioridad_proteger", Columna(std::move(prio)));
    t.agregar_columna("nivel_proteger", Columna(std::move(nivel)));
    t.agregar_columna("_rank_confianza", Columna(std::move(rank)));
    return t;
}

TEST(ProtegerConsolidado, ProblemaEImpactoPrincipalDeCadaCliente) {
    // The rows set priority against amount. Client 1 has a 1000 price gap at priority 9 and a 400
    // erosion at priority 3; client 3 has a zero loss at priority 1 beside price amounts of 100
    // and 300.
    const Tabla d = detalle({
        {1, "PRECIO", "BRECHA DE PRECIO A REVISAR", "EXCEPCION PUNTUAL", "ALTA", 1000, 10},
        {1, "EROSION", "EROSION POR AJUSTES", "EROSION ALTA", "ALTA", 400, std::nullopt},
        {2, "MARGEN", "MARGEN NEGATIVO", "NEGATIVO NUEVO", "ALTA", 500, 20},
        {2, "EROSION", "EROSION POR AJUSTES", "EROSION CRITICA", "ALTA", 500, 20},
        {3, "PRECIO", "BRECHA DE PRECIO A REVISAR", "EXCEPCION PUNTUAL", "MEDIA", 100, 30},
        {3, "PRECIO", "BRECHA DE PRECIO A REVISAR", "EXCEPCION PUNTUAL", "MEDIA", 300, 31},
        {3, "MARGEN", "MARGEN NEGATIVO", "NEGATIVO NUEVO", "ALTA", 0, 30},
        {4, "MARGEN", "MARGEN NEGATIVO", "NEGATIVO SIN HISTORIAL", "ALTA", 0, 40},
        {std::nullopt, "PRECIO", "BRECHA DE PRECIO A REVISAR", "CONDICION HABITUAL BAJA", "BAJA", 5, 50},
    });
    const Tabla c = consolidar_clientes(d);
    ASSERT_EQ(c.filas(), 5u);
    EXPECT_EQ(c.nombres().size(), 28u);
    // By internal priority, then main impact: 2 (loss 500) and 3 (400) and 4 (0) at priority 1, 1 at 3, missing at 10.
    const std::vector<std::optional<std::int64_t>> orden{2, 3, 4, 1, std::nullopt};
    for (std::size_t i = 0; i < c.filas(); ++i) EXPECT_EQ(c.enteros("cliente_id_orbel").opcional(i), orden[i]);
    // Reads by row position, so the checks below depend on the order verified just above: row 0 is
    // client 2, row 1 client 3, row 2 client 4 and row 3 client 1.
    auto fila = [&](std::size_t i, const char* col) { return c.textos(col)[i]; };
    // Client 2: negative-margin loss and erosion both 500: the margin wins the tie.
    EXPECT_EQ(fila(0, "familia_impacto_principal"), "MARGEN");
    // The consolidated label is not the text of the detail row, which says PERDIDA OBSERVADA. That
    // detail text comes back for client 4, whose main impact is 0.
    EXPECT_EQ(fila(0, "tipo_impacto_principal"), "PERDIDA ECONOMICA OBSERVADA");
    // Distinct products are counted, not rows: both signals of client 2 point to product 20, which
    // gives 1.
    EXPECT_EQ(c.enteros("productos_contexto")[0], 1);
    // Client 3: price 100 + 300 within one family; otras_senales names the price kind once.
    EXPECT_DOUBLE_EQ(c.reales("impacto_principal")[1], 400);
    EXPECT_EQ(fila(1, "familia_impacto_principal"), "PRECIO");
    EXPECT_EQ(fila(1, "otras_senales"), "PRECIO: EXCEPCION PUNTUAL");
    // Families are listed alphabetically, whatever the input order: client 3's price rows come
    // before its margin row in the detail, yet MARGEN is named first.
    EXPECT_EQ(fila(1, "familias_activas"), "MARGEN, PRECIO");
    // This counts detail rows, so the two price signals give 2 even though otras_senales names
    // their shared kind once.
    EXPECT_EQ(c.enteros("senales_precio")[1], 2);
    // Client 4: every amount 0: the main row's own kind.
    EXPECT_EQ(fila(2, "tipo_impacto_principal"), "PERDIDA OBSERVADA");
    // Client 1: main problem EROSION, main impact the 1,000 of PRECIO, never 1,400.
    EXPECT_EQ(fila(3, "familia_principal"), "EROSION");
    EXPECT_EQ(fila(3, "nivel_proteger"), "ALTO");
    EXPECT_DOUBLE_EQ(c.reales("impacto_principal")[3], 1000);
    EXPECT_EQ(fila(3, "familia_impacto_principal"), "PRECIO");
    EXPECT_EQ(fila(3, "familias_activas"), "EROSION, PRECIO");
    EXPECT_EQ(c.enteros("numero_familias")[3], 2);
    // The main product follows the main problem, not the main impact. Client 1's erosion row has
    // no product, so the cell is missing although the larger price row carries product 10.
    EXPECT_FALSE(c.enteros("producto_contexto_principal").valido(3));

    // Clients 1, 2 and 3 each supply one of the three family pairs, client 4 is margin alone and
    // the missing client is price alone. The total of 5 therefore includes the missing client.
    const auto s = calcular_solapamientos(c);
    EXPECT_EQ(s->clientes, 5);
    EXPECT_EQ(s->precio_erosion, 1);
    EXPECT_EQ(s->margen_erosion, 1);
    EXPECT_EQ(s->precio_margen, 1);
    EXPECT_EQ(s->solo_margen, 1);
    EXPECT_EQ(s->dos_familias, 3);
    const auto g = componentes_globales(c);
    // One main amount per client gives 1905. The erosion amounts of clients 1 and 2 (400 and 500)
    // stay out, because adding them would count a client twice.
    EXPECT_DOUBLE_EQ(g->principal_consolidado, 500 + 400 + 0 + 1000 + 5);
    // The family total is independent of each client's main problem: 1000 from client 1, 400 from
    // client 3 and 5 from the missing client.
    EXPECT_DOUBLE_EQ(g->precio_referencia, 1405);
    EXPECT_EQ(construir_resumen_principal(c).filas(), 4u);  // clients 2 and 3 share their main problem
    // An input without columns is accepted: consolidation returns a table without columns, and the
    // overlaps come back as an empty optional, not as zero counts.
    EXPECT_EQ(consolidar_clientes(Tabla()).columnas(), 0u);
    EXPECT_FALSE(calcular_solapamientos(Tabla()).has_value());
}

TEST(ProtegerConsolidado, SinSenalesDetalleConSusDoceColumnas) {
    // Three default results carry no signal tables at all, yet the detail must still have its full
    // header in the fixed order, so that later steps can look columns up by name.
    const Tabla d =
        construir_detalle_unificado(ResultadoPrecioSenal{}, ResultadoMargenAislado{}, ResultadoErosionSenal{});
    EXPECT_EQ(d.nombres(), COLUMNAS_DETALLE());
    EXPECT_EQ(d.filas(), 0u);
}

// Client 1: a price far below its peers, an eroded sale and a margin drop;
// client 2: a negative margin only.
Lineas tres_familias() {
    // The peers are clients 12 to 17, kept apart from clients 1 and 2 by the offset. They buy
    // product 10 at 100, against which client 1's sale at 50 stands out.
    Lineas l;
    for (int c = 2; c <= 7; ++c)
        for (const char* d : {"2025-05-01", "2025-05-15", "2025-06-01"}) l.venta_costo(d, c + 10, 10, 100, 60);
    l.venta_costo("2025-02-01", 1, 10, 100, 70);
    // Against the February sale the margin falls from 30/100 = 0.30 to 10/50 = 0.20. This date is
    // also the latest one, which sets the cut to 2025-06-30.
    l.venta_costo("2025-06-30", 1, 10, 50, 40);
    // The ratio is 30/50 = 0.60, because the February sale lies outside the erosion window. That
    // is far above the critical level.
    l.ajuste("2025-06-20", 1, 10, -30, "NC");
    l.venta_costo("2025-02-01", 2, 20, 100, 80);
    // The margin goes from 0.20 to (100 - 130) / 100 = -0.30, a loss of 30.
    l.venta_costo("2025-06-01", 2, 20, 100, 130);
    return l;
}

TEST(ProtegerConsolidado, PasoCompletoSobreUnContextoEInforme) {
    const auto ctx = tres_familias().contexto();
    const auto r = ejecutar_proteger_consolidado(*ctx, config(3));
    EXPECT_EQ(r->margen.diagnostico_margen.estado, "EJECUTA");
    {
        // A capture opened later on the same context still receives the margin diagnostic.
        CapturaMargen captura;
        // The second call builds its configuration anew and must still return the first result.
        // The diagnostic therefore has to be published on a reused result too, not just while the
        // margin is being computed.
        EXPECT_EQ(ejecutar_proteger_consolidado(*ctx, config(3)), r);
        EXPECT_EQ((*captura.datos())["estado"], "EJECUTA");
    }
    const Tabla& c = r->clientes;
    ASSERT_GE(c.filas(), 2u);
    EXPECT_EQ(c.enteros("cliente_id_orbel")[0], 2);  // the negative margin first
    EXPECT_EQ(c.textos("nivel_proteger")[0], "CRITICO");
    // Starts at the row count as a "not found" mark, so the assertion below stops the test before
    // a missing client 1 could be used as an index.
    std::size_t uno = c.filas();
    for (std::size_t i = 0; i < c.filas(); ++i)
        if (c.enteros("cliente_id_orbel")[i] == 1) uno = i;
    ASSERT_LT(uno, c.filas());
    EXPECT_TRUE(c.booleanos("tiene_precio")[uno]);
    EXPECT_TRUE(c.booleanos("tiene_margen")[uno]);
    EXPECT_TRUE(c.booleanos("tiene_erosion")[uno]);
    EXPECT_EQ(r->solapamientos->tres_familias, 1);
    // Client 1's rows in the detail: one per family, each mapped onto the common shape.
    const Tabla& d = r->detalle_senales;
    for (std::size_t i = 0; i < d.filas(); ++i) {
        if (d.enteros("cliente_id_orbel")[i] != 1) continue;
        const std::string familia = d.textos("familia")[i];
        // Of client 1's three signals, erosion alone is money already seen in adjustments; the
        // price gap and the margin drop are amounts of reference.
        EXPECT_EQ(d.booleanos("impacto_es_observado")[i], familia == "EROSION") << familia;
        if (familia == "PRECIO") EXPECT_EQ(d.textos("tipo_impacto")[i], "IMPACTO ECONOMICO DE REFERENCIA");
        if (familia == "EROSION") {
            // Erosion is classified per client, so the product key is missing, while the context
            // column still names the product behind the adjustment.
            EXPECT_FALSE(d.enteros("producto_id_orbel").valido(i));
            EXPECT_EQ(d.enteros("producto_contexto")[i], 10);
            EXPECT_EQ(d.textos("nivel_proteger")[i], "CRITICO");
        }
    }
    EXPECT_EQ(c.textos("familias_activas")[uno], "EROSION, MARGEN, PRECIO");

    testing::internal::CaptureStdout();
    mostrar_resultados(*r);
    const std::string s = testing::internal::GetCapturedStdout();
    // Both clients are CRITICO for different reasons: client 2 by its negative margin, client 1 by
    // its critical erosion, whose priority 2 outranks its margin and price signals.
    for (const char* linea : {"Fecha de corte: 2025-06-30\n", "Clientes únicos con alguna señal: 2\n",
                              "Clientes CRITICO: 2\n", "Las tres familias: 1\n", " TOP 40 CLIENTES VIZAZIZO\n",
                              "Impacto principal consolidado (una referencia por cliente): $"})
        EXPECT_NE(s.find(linea), std::string::npos) << linea;
}

}  // namespace

/*
 * Pins how the client run and the product run are merged into a single recovery list with a level,
 * a main gap, signals and a recommended action for each client. The row rules are tested first on
 * hand-filled FilaRecuperar values, then the per-client summaries of product rows, then the merge
 * on small tables, and last whole runs on a store. The summaries are joined to the client table,
 * the rules work on each joined row, and only clients with some alert are kept and sorted. The
 * final tests share one ContextoAnalisis between runs, where finished steps are stored and reused.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/motores/comun/contexto_analisis.hpp"
#include "core/motores/comun/historial_prueba.hpp"
#include "core/motores/recuperar/recuperar.hpp"
#include "core/motores/recuperar/recuperar_consolidado.hpp"
#include "core/motores/recuperar/recuperar_detalle.hpp"
#include "core/motores/recuperar/recuperar_sku.hpp"

using namespace core::motores::recuperar_consolidado;
using core::plataforma::Columna;
using core::plataforma::TipoColumna;
using historial_prueba::fechas_con_gaps;
using historial_prueba::Historial;

namespace {

// Every other field keeps its default, so a case shows the effect of the state plus whatever it
// sets itself.
FilaRecuperar con_estado(const char* estado) {
    FilaRecuperar f;
    f.estado_cliente = estado;
    return f;
}

// A client-run table with the columns the consolidation reads.
struct ClienteRun {
    std::int64_t id;
    std::string estado;
    std::optional<std::string> nivel_caida;
    std::optional<double> brecha;
    std::int64_t dias;
    bool aparece;
    // Any value here raises the portfolio alert in tabla_clientes, whatever the text, so a client
    // that is merely active must be left empty.
    std::optional<std::string> cartera = std::nullopt;
    double valor_compra = 0;
};

// Turns the list of clients into columns, one position per client. The two alert columns are
// derived from the state and the portfolio text, but aparece is copied as given, so each case must
// set it in line with the rest of its row.
Tabla tabla_clientes(const std::vector<ClienteRun>& filas) {
    std::vector<std::int64_t> id, dias;
    std::vector<std::string> estado;
    std::vector<std::optional<std::string>> nivel, cartera;
    std::vector<std::optional<double>> brecha;
    std::vector<double> valor;
    std::vector<bool> aparece, ciclo, alerta_cartera;
    for (const auto& f : filas) {
        id.push_back(f.id);
        estado.push_back(f.estado);
        nivel.push_back(f.nivel_caida);
        brecha.push_back(f.brecha);
        dias.push_back(f.dias);
        aparece.push_back(f.aparece);
        cartera.push_back(f.cartera);
        valor.push_back(f.valor_compra);
        alerta_cartera.push_back(f.cartera.has_value());
        // Mirrors the client run: the cycle alert comes from the portfolio or from a state outside
        // the normal ones. A client EN CICLO with a portfolio state therefore has the alert, which
        // later lets its usual purchase value count as a gap.
        ciclo.push_back(f.cartera.has_value() || (f.estado != "EN CICLO" && f.estado != "SIN PATRÓN"));
    }
    Tabla t;
    t.agregar_columna("cliente_id_orbel", Columna(id));
    t.agregar_columna("dias_sin_compra", Columna(dias));
    t.agregar_columna("estado_cliente", Columna(estado));
    t.agregar_columna("estado_cartera_motor", Columna(cartera));
    t.agregar_columna("valor_compra_habitual", Columna(valor));
    t.agregar_columna("brecha_facturacion", Columna(brecha));
    t.agregar_columna("nivel_caida", Columna(nivel));
    t.agregar_columna("alerta_cartera_recuperacion", Columna(alerta_cartera));
    t.agregar_columna("alerta_ciclo", Columna(ciclo));
    t.agregar_columna("aparece_recuperar", Columna(aparece));
    return t;
}

// Product-run tables with the columns the summaries read.
Tabla tabla_abandonos(const std::vector<std::int64_t>& cliente, const std::vector<std::int64_t>& producto,
                      const std::vector<std::optional<std::string>>& nombre,
                      const std::vector<std::optional<double>>& valor) {
    // One row is one product that one client dropped, so a client repeats as often as it has
    // products. Name and value may be missing, which the summary has to cope with.
    Tabla t;
    t.agregar_columna("cliente_id_orbel", Columna(cliente));
    t.agregar_columna("producto_id_orbel", Columna(producto));
    t.agregar_columna("producto", Columna(nombre));
    t.agregar_columna("valor_habitual_sku", Columna(valor));
    return t;
}

Tabla tabla_volumen(const std::vector<std::int64_t>& cliente, const std::vector<std::int64_t>& producto,
                    const std::vector<std::string>& nombre, const std::vector<std::optional<double>>& variacion,
                    const std::vector<std::string>& nivel) {
    // Here the name is required and the variation may be missing. The variation is a fraction, so
    // -0.6 is a fall of 60%, and the level is given separately rather than computed from it.
    Tabla t;
    t.agregar_columna("cliente_id_orbel", Columna(cliente));
    t.agregar_columna("producto_id_orbel", Columna(producto));
    t.agregar_columna("producto", Columna(nombre));
    t.agregar_columna("variacion_volumen_pct", Columna(variacion));
    t.agregar_columna("nivel_volumen", Columna(nivel));
    return t;
}

}  // namespace

// ---------------------------------------------------------------- row rules

TEST(RecuperarConsolidado, NivelPorReglas) {
    // The strongest rule that applies decides. A lost or critical state, or a critical billing
    // drop, gives CRÍTICO even for a client in cycle. ALTO needs one of these: a high or plain
    // risk state, a strong billing drop, one critical volume drop, two strong ones or three
    // abandoned products. Everything else is MEDIO, including a row with nothing set, so there is
    // no empty level.
    struct Caso {
        const char* nombre;
        FilaRecuperar fila;
        const char* nivel;
    };
    auto fila = [](const char* estado, std::optional<std::string> caida, std::int64_t abandonos, std::int64_t critico,
                   std::int64_t fuerte) {
        FilaRecuperar f = con_estado(estado);
        f.nivel_caida = std::move(caida);
        f.sku_abandonados = abandonos;
        f.volumen_critico = critico;
        f.volumen_fuerte = fuerte;
        // Keeps the total in step with its parts, as the summary would give it for products at
        // these two levels.
        f.sku_volumen_bajo = critico + fuerte;
        return f;
    };
    // The portfolio alert alone puts a client on the list without raising its level.
    FilaRecuperar cartera = con_estado("EN CICLO");
    cartera.alerta_cartera_recuperacion = true;
    cartera.estado_cartera_motor = "EN_RIESGO_RECUPERACION";
    const Caso casos[] = {
        {"perdido", fila("PERDIDO PROBABLE", std::nullopt, 0, 0, 0), "CRÍTICO"},
        {"crítico", fila("CRÍTICO", std::nullopt, 0, 0, 0), "CRÍTICO"},
        {"caída crítica en ciclo", fila("EN CICLO", "CRÍTICA", 0, 0, 0), "CRÍTICO"},
        {"riesgo alto", fila("RIESGO ALTO", std::nullopt, 0, 0, 0), "ALTO"},
        {"en riesgo", fila("EN RIESGO", "SIGNIFICATIVA", 0, 0, 0), "ALTO"},
        {"caída fuerte", fila("EN CICLO", "FUERTE", 0, 0, 0), "ALTO"},
        {"caída significativa", fila("EN CICLO", "SIGNIFICATIVA", 0, 0, 0), "MEDIO"},
        {"un volumen crítico", fila("EN CICLO", std::nullopt, 0, 1, 0), "ALTO"},
        {"un volumen fuerte", fila("EN CICLO", std::nullopt, 0, 0, 1), "MEDIO"},
        {"dos volúmenes fuertes", fila("EN CICLO", std::nullopt, 0, 0, 2), "ALTO"},
        {"tres abandonos", fila("EN CICLO", std::nullopt, 3, 0, 0), "ALTO"},
        {"dos abandonos", fila("EN CICLO", std::nullopt, 2, 0, 0), "MEDIO"},
        {"recompra vencida", fila("RECOMPRA VENCIDA", std::nullopt, 0, 0, 0), "MEDIO"},
        {"solo cartera", cartera, "MEDIO"},
        {"sin nada", FilaRecuperar{}, "MEDIO"},
    };
    for (const auto& c : casos) EXPECT_EQ(calcular_nivel_recuperar(c.fila), c.nivel) << c.nombre;

    // Five products with lower volume, none of them critical or strong, stay at MEDIO: the total
    // on its own does not raise the level, however many products it counts.
    FilaRecuperar volumen_significativo = con_estado("EN CICLO");
    volumen_significativo.sku_volumen_bajo = 5;
    EXPECT_EQ(calcular_nivel_recuperar(volumen_significativo), "MEDIO");
}

TEST(RecuperarConsolidado, BrechaPrincipalEsElMayorCandidato) {
    FilaRecuperar f;
    // Three candidates compete and the largest wins; they are not added up. The billing gap counts
    // whenever it is present, the usual purchase value only with the cycle alert and the abandoned
    // value only with its own alert. Each step below takes away the current winner, so the result
    // falls from 1500 to 1000, then 800, then 0.
    f.brecha_facturacion = 1000;
    f.valor_compra_habitual = 1500;
    f.valor_sku_abandonados = 800;
    f.alerta_ciclo = true;
    f.alerta_sku_abandonado = true;
    EXPECT_EQ(calcular_brecha_principal(f), 1500.0);
    f.alerta_ciclo = false;
    EXPECT_EQ(calcular_brecha_principal(f), 1000.0);
    f.brecha_facturacion = std::nullopt;
    EXPECT_EQ(calcular_brecha_principal(f), 800.0);
    f.alerta_sku_abandonado = false;
    EXPECT_EQ(calcular_brecha_principal(f), 0.0);
    // Negative candidates must not come through: with -20 and -5 the gap stays at 0, which is the
    // floor and also the value for a client without candidates.
    f.brecha_facturacion = -20;
    f.alerta_ciclo = true;
    f.valor_compra_habitual = -5;
    EXPECT_EQ(calcular_brecha_principal(f), 0.0);
}

TEST(RecuperarConsolidado, SenalesYAcciones) {
    // Signals are gathered in a fixed order, joined by a middle dot: state or portfolio text,
    // billing drop, abandoned products, lower volume. The action is a single sentence, chosen by
    // the first reason that applies, so a row can show four signals and still recommend one thing.
    struct Caso {
        FilaRecuperar fila;
        std::string senales, accion;
    };
    std::vector<Caso> casos;
    {
        FilaRecuperar f = con_estado("EN CICLO");
        f.sku_abandonados = 3;
        f.alerta_sku_abandonado = true;
        casos.push_back({f, "3 SKU ABANDONADOS", "Revisar 3 productos que el cliente dejó de comprar."});
    }
    {
        // All four kinds of signal at once. EN RIESGO has no action of its own, so the billing
        // drop decides it ahead of the product reasons. The two product texts appear although no
        // product alert is set, since they depend on the counts.
        FilaRecuperar f = con_estado("EN RIESGO");
        f.nivel_caida = "SIGNIFICATIVA";
        f.brecha_facturacion = 10;
        f.sku_abandonados = 2;
        f.sku_volumen_bajo = 1;
        casos.push_back({f, "EN RIESGO · CAÍDA FACTURACIÓN · 2 SKU ABANDONADOS · 1 SKU CON MENOR VOLUMEN",
                         "Revisar la caída reciente de facturación y recuperar el nivel habitual de compra."});
    }
    {
        // IRREGULAR is not printed as a state; the portfolio text takes its place. The action,
        // however, comes from the 12 products with lower volume, which go before the portfolio
        // reason.
        FilaRecuperar f = con_estado("IRREGULAR");
        f.alerta_cartera_recuperacion = true;
        f.estado_cartera_motor = "CANDIDATO_RECUPERAR_PATRON_IRREGULAR";
        f.sku_volumen_bajo = 12;
        casos.push_back({f, "RECUPERACIÓN · PATRÓN IRREGULAR · 12 SKU CON MENOR VOLUMEN",
                         "Revisar 12 productos cuyo volumen de compra disminuyó."});
    }
    {
        // With no other reason left, the portfolio alert supplies both the signal and the action.
        FilaRecuperar f = con_estado("SIN PATRÓN");
        f.alerta_cartera_recuperacion = true;
        f.estado_cartera_motor = "EN_RIESGO_RECUPERACION";
        casos.push_back({f, "RECUPERACIÓN · HISTORIAL INSUFICIENTE",
                         "Contactar para revisar la recompra. El cliente superó el umbral operativo de recuperación."});
    }
    {
        // The lost state hides the portfolio text and decides the action. The gap of 100 adds no
        // billing signal, because that text depends on the drop level, which is missing here.
        FilaRecuperar f = con_estado("PERDIDO PROBABLE");
        f.brecha_facturacion = 100;
        f.alerta_cartera_recuperacion = true;
        f.estado_cartera_motor = "EN_RIESGO_RECUPERACION";
        casos.push_back({f, "PERDIDO PROBABLE",
                         "Contactar para reactivar la relación comercial y entender por qué dejó de comprar."});
    }
    {
        // Both the state and the billing drop are critical. The state goes first in the signals
        // and also wins the action.
        FilaRecuperar f = con_estado("CRÍTICO");
        f.nivel_caida = "CRÍTICA";
        casos.push_back({f, "CRÍTICO · CAÍDA FACTURACIÓN",
                         "Contactar de inmediato. El cliente está muy por encima de su ciclo habitual de recompra."});
    }
    // A high risk state is shown as a signal but gets only the general follow-up, the same
    // sentence as a client with no reason at all.
    casos.push_back({con_estado("RIESGO ALTO"), "RIESGO ALTO", "Dar seguimiento comercial al cliente."});
    casos.push_back({con_estado("EN CICLO"), "", "Dar seguimiento comercial al cliente."});
    for (const auto& c : casos) {
        EXPECT_EQ(construir_senales(c.fila), c.senales);
        EXPECT_EQ(construir_accion(c.fila), c.accion);
    }
}

TEST(RecuperarConsolidado, FilaConColumnasAusentes) {
    Tabla t;
    t.agregar_columna("cliente_id_orbel", Columna(std::vector<std::int64_t>{1}));
    // Two kinds of absence are tested: a column that is not in the table, and one that is there
    // with a missing cell. Both must end in the default of the field, so a count reads as 0 and
    // the rules can run on the row without further checks.
    t.agregar_columna("sku_abandonados", Columna(std::vector<std::optional<std::int64_t>>{std::nullopt}));
    const FilaRecuperar f = fila_recuperar(t, 0);
    EXPECT_FALSE(f.estado_cliente);
    EXPECT_FALSE(f.brecha_facturacion);
    EXPECT_FALSE(f.alerta_ciclo);
    EXPECT_EQ(f.sku_abandonados, 0);
    EXPECT_EQ(calcular_nivel_recuperar(f), "MEDIO");
    EXPECT_EQ(construir_senales(f), "");
}

// ---------------------------------------------------------------- summaries

TEST(RecuperarConsolidado, ResumenDeAbandonos) {
    // Products are ranked by value within each client, and up to three names are listed. Client 5
    // has four products: the sum 50 + 400 + 400 + 300 = 1150 covers all of them, while the
    // cheapest is left out of the names. The two at 400 are tied, and their order is pinned so
    // that the text is stable between runs.
    const Tabla t = agregar_sku_abandonados(tabla_abandonos(
        {5, 5, 5, 5, 8, 8, 9, 9}, {1, 2, 3, 4, 1, 2, 1, 1},
        {"Cincuenta", "Cuatrocientos A", "Cuatrocientos B", "Trescientos", "  ", "Otro", std::nullopt, "Bien"},
        {50, 400, 400, 300, 500, 100, std::nullopt, std::nullopt}));
    EXPECT_EQ(t.nombres(), (std::vector<std::string>{"cliente_id_orbel", "sku_abandonados", "valor_sku_abandonados",
                                                     "principales_sku_abandonados"}));
    ASSERT_EQ(t.filas(), 3u);
    EXPECT_EQ(t.enteros("sku_abandonados")[0], 4);
    EXPECT_EQ(t.reales("valor_sku_abandonados")[0], 1150.0);
    EXPECT_EQ(t.textos("principales_sku_abandonados")[0], "Cuatrocientos A | Cuatrocientos B | Trescientos");
    // A blank name among the first three is skipped.
    EXPECT_EQ(t.textos("principales_sku_abandonados")[1], "Otro");
    // Client 9: one product twice, no values: count 1, value 0.
    EXPECT_EQ(t.enteros("sku_abandonados")[2], 1);
    // A sum over nothing but missing values must be a real 0, not a missing cell, so that the
    // total can be used in the gap without a check.
    ASSERT_TRUE(t.reales("valor_sku_abandonados").valido(2));
    EXPECT_EQ(t.reales("valor_sku_abandonados")[2], 0.0);
    EXPECT_EQ(t.textos("principales_sku_abandonados")[2], "Bien");

    // A product run without results may hand over a table with no columns at all. The summary must
    // still return its own columns, since the join that follows reads them by name.
    const Tabla vacio = agregar_sku_abandonados(Tabla{});
    EXPECT_EQ(vacio.filas(), 0u);
    EXPECT_EQ(vacio.nombres(), t.nombres());
}

TEST(RecuperarConsolidado, ResumenDeCaidasDeVolumen) {
    // The level counts need not add up to the total: the row with level OTRO is one of the five
    // products but belongs to none of the three groups. The names are ranked by the deepest fall,
    // so -0.9 comes first, the two at -0.6 follow, and the row without a variation does not get
    // ahead of them.
    const Tabla t = agregar_caida_volumen(tabla_volumen(
        {3, 3, 3, 3, 3}, {1, 2, 3, 4, 5}, {"Leve", "Fuerte", "Crítica", "Sin dato", "Otra fuerte"},
        {-0.35, -0.6, -0.9, std::nullopt, -0.6}, {"SIGNIFICATIVA", "FUERTE", "CRÍTICA", "OTRO", "FUERTE"}));
    EXPECT_EQ(t.nombres(),
              (std::vector<std::string>{"cliente_id_orbel", "sku_volumen_bajo", "volumen_critico", "volumen_fuerte",
                                        "volumen_significativo", "principales_sku_volumen"}));
    ASSERT_EQ(t.filas(), 1u);
    EXPECT_EQ(t.enteros("sku_volumen_bajo")[0], 5);
    EXPECT_EQ(t.enteros("volumen_critico")[0], 1);
    EXPECT_EQ(t.enteros("volumen_fuerte")[0], 2);
    EXPECT_EQ(t.enteros("volumen_significativo")[0], 1);
    EXPECT_EQ(t.textos("principales_sku_volumen")[0], "Crítica | Fuerte | Otra fuerte");
    EXPECT_EQ(agregar_caida_volumen(Tabla{}).nombres(), t.nombres());
}

// ---------------------------------------------------------------- consolidation

TEST(RecuperarConsolidado, RetencionOrdenYColumnas) {
    // A client is kept if the client run flagged it or if a product alert exists. Clients 1 and 6
    // are not flagged and enter only through their products, while client 3 has neither and is
    // dropped.
    const Tabla clientes = tabla_clientes({
        {1, "EN CICLO", std::nullopt, std::nullopt, 5, false},  // three abandoned products
        {2, "CRÍTICO", std::nullopt, std::nullopt, 40, true},
        {3, "EN CICLO", std::nullopt, std::nullopt, 3, false},  // nothing: left out
        {4, "CRÍTICO", std::nullopt, std::nullopt, 90, true},   // same gap as 2, more days
        {5, "EN CICLO", "SIGNIFICATIVA", 5000.0, 10, true},     // big gap but MEDIO
        {6, "EN CICLO", std::nullopt, std::nullopt, 1, false},  // one strong volume drop
        {7, "EN CICLO", std::nullopt, std::nullopt, 2, true, "EN_RIESGO_RECUPERACION", 300},
    });
    // Clients 99 and 98, the latter in the volume table, are not in the client table. The join
    // starts from the clients, so their product rows must not create new ones.
    const Tabla abandonos = tabla_abandonos({1, 1, 1, 99}, {1, 2, 3, 1}, {"A", "B", "C", "Z"}, {10, 20, 30, 40});
    const Tabla volumen = tabla_volumen({6, 98}, {1, 1}, {"V", "W"}, {-0.6, -0.9}, {"FUERTE", "CRÍTICA"});
    const Tabla r = detalle::consolidar(clientes, abandonos, volumen);

    // The client columns stay first and in their own order, followed by eight summary columns and
    // seven computed ones.
    auto esperadas = clientes.nombres();
    for (const char* c : {"sku_abandonados", "valor_sku_abandonados", "principales_sku_abandonados", "sku_volumen_bajo",
                          "volumen_critico", "volumen_fuerte", "volumen_significativo", "principales_sku_volumen",
                          "alerta_sku_abandonado", "alerta_volumen", "aparece_recuperar_final", "brecha_principal",
                          "senales_finales", "nivel_recuperar", "accion_recomendada"})
        esperadas.push_back(c);
    EXPECT_EQ(r.nombres(), esperadas);

    // CRÍTICO (4 before 2 by days), then ALTO (1), then MEDIO by gap: 5 (5000), 7 (300), 6 (0).
    std::vector<std::int64_t> ids;
    for (std::size_t i = 0; i < r.filas(); ++i) ids.push_back(r.enteros("cliente_id_orbel")[i]);
    // The level is compared first, so the 5000 of client 5 does not lift it above client 1 with
    // 60. Within a level the larger gap goes first, and equal gaps are settled by more days
    // without purchase: clients 4 and 2 both have a gap of 0, with 90 and 40 days.
    EXPECT_EQ(ids, (std::vector<std::int64_t>{4, 2, 1, 5, 7, 6}));

    const auto nivel = r.textos("nivel_recuperar");
    const auto senales = r.textos("senales_finales");
    const auto accion = r.textos("accion_recomendada");
    EXPECT_EQ(nivel[2], "ALTO");
    EXPECT_EQ(senales[2], "3 SKU ABANDONADOS");
    EXPECT_EQ(accion[2], "Revisar 3 productos que el cliente dejó de comprar.");
    // 10 + 20 + 30 from the three abandoned products; client 1 has no other candidate for the gap.
    EXPECT_EQ(r.reales("brecha_principal")[2], 60.0);
    EXPECT_EQ(r.textos("principales_sku_abandonados")[2], "C | B | A");
    EXPECT_EQ(nivel[3], "MEDIO");
    EXPECT_EQ(senales[3], "CAÍDA FACTURACIÓN");
    EXPECT_EQ(r.reales("brecha_principal")[3], 5000.0);
    EXPECT_EQ(r.reales("brecha_principal")[4], 300.0);  // usual purchase value with the portfolio cycle alert
    EXPECT_EQ(senales[4], "RECUPERACIÓN · HISTORIAL INSUFICIENTE");
    EXPECT_EQ(nivel[5], "MEDIO");
    EXPECT_EQ(senales[5], "1 SKU CON MENOR VOLUMEN");
    EXPECT_EQ(r.textos("principales_sku_volumen")[5], "V");

    // Counts never missing; names missing without products.
    for (const char* c :
         {"sku_abandonados", "sku_volumen_bajo", "volumen_critico", "volumen_fuerte", "volumen_significativo"}) {
        // After the join, clients without products would have missing cells. The counts are filled
        // with 0 and must remain integers, while the names stay missing because there is no text
        // to show.
        EXPECT_EQ(r.tipo(c), TipoColumna::entero) << c;
        EXPECT_EQ(r.columna(c).contar_validos(), r.filas()) << c;
    }
    EXPECT_EQ(r.columna("valor_sku_abandonados").contar_validos(), r.filas());
    EXPECT_EQ(r.columna("principales_sku_abandonados").contar_validos(), 1u);
    // This flag is what the rows are kept by, so it is true in every row of the result.
    EXPECT_EQ(r.booleanos("aparece_recuperar_final").igual(1).contar(), r.filas());
    EXPECT_TRUE(r.booleanos("alerta_volumen")[5]);
    EXPECT_FALSE(r.booleanos("alerta_volumen")[2]);

    // No product signals at all: exactly the flagged clients, zeros, missing names.
    const Tabla s = detalle::consolidar(clientes, Tabla{}, Tabla{});
    EXPECT_EQ(s.nombres(), esperadas);
    // Without products only the clients flagged by the client run remain: 2, 4, 5 and 7.
    EXPECT_EQ(s.filas(), 4u);
    EXPECT_EQ(s.columna("principales_sku_volumen").contar_validos(), 0u);
    EXPECT_EQ(s.enteros("sku_abandonados")[0], 0);

    // Nobody retained: all columns, no rows.
    const Tabla ninguno =
        detalle::consolidar(tabla_clientes({{3, "EN CICLO", std::nullopt, std::nullopt, 3, false}}), Tabla{}, Tabla{});
    // The computed columns must exist with the right type even when no row is left to compute them
    // from.
    EXPECT_EQ(ninguno.filas(), 0u);
    EXPECT_EQ(ninguno.nombres(), esperadas);
    EXPECT_EQ(ninguno.tipo("brecha_principal"), TipoColumna::real);
    EXPECT_EQ(ninguno.tipo("nivel_recuperar"), TipoColumna::texto);
}

TEST(RecuperarConsolidado, EjecucionSobreElAlmacen) {
    const Fecha corte(2024, 12, 31);
    Historial h;
    h.cliente(1, "Abandona tres");
    h.cliente(2, "Perdido");
    h.cliente(3, "Al día");
    for (int p = 1; p <= 5; ++p) h.producto(p, "Producto " + std::to_string(p), "S" + std::to_string(p));
    // Client 1 keeps buying product 4 every 10 days and dropped products 1..3 (every 30 days).
    for (const Fecha f : fechas_con_gaps(corte, 0, {10, 10, 10, 10, 10, 10, 10})) h.linea(f, 1, 4, 100);
    for (int p = 1; p <= 3; ++p)
        for (const Fecha f : fechas_con_gaps(corte, 240, {30, 30, 30, 30, 30})) h.linea(f, 1, p, 100.0 * p);
    // Client 3 keeps products 1..4 active, buying all of them on the cut date.
    for (int p = 1; p <= 4; ++p) h.linea(corte, 3, p, 10);
    // Client 2: every 10 days, stopped 200 days before the cut.
    for (const Fecha f : fechas_con_gaps(corte, 200, {10, 10, 10, 10, 10, 10})) h.linea(f, 2, 5, 70);

    // Client 1 is in cycle overall and has no billing drop either: the past blocks total 0, 600,
    // 1800 and 1200, so the usual amount is 900 against 800 now, a fall of about 11%. Its only
    // reason to be listed is the three products, which is what this history is built to isolate.
    const ResultadoRecuperarConsolidado r = ejecutar_recuperar_consolidado(1);
    EXPECT_EQ(r.fecha_corte, corte);
    EXPECT_EQ(r.clientes_analizados, 3);
    // All three rows belong to client 1. Product 5, which client 2 also stopped buying, is not
    // reported as abandoned; that client is covered by its lost state.
    EXPECT_EQ(r.detalle_sku_abandonados.filas(), 3u);
    EXPECT_EQ(r.detalle_caida_volumen.filas(), 0u);
    ASSERT_EQ(r.recuperar.filas(), 2u);
    EXPECT_EQ(r.recuperar.enteros("cliente_id_orbel")[0], 2);
    EXPECT_EQ(r.recuperar.textos("nivel_recuperar")[0], "CRÍTICO");
    EXPECT_EQ(r.recuperar.textos("senales_finales")[0], "PERDIDO PROBABLE");
    // Its usual purchase value, which counts because of the cycle alert. It stopped 200 days ago
    // on a cycle of 10, so the factor is 20.
    EXPECT_EQ(r.recuperar.reales("brecha_principal")[0], 70.0);
    EXPECT_EQ(r.recuperar.enteros("cliente_id_orbel")[1], 1);
    EXPECT_EQ(r.recuperar.textos("nivel_recuperar")[1], "ALTO");
    EXPECT_EQ(r.recuperar.textos("senales_finales")[1], "3 SKU ABANDONADOS");
    // The usual values 100, 200 and 300 of the three products added together. It exceeds the 70 of
    // client 2, yet client 1 comes second because the level is compared before the gap.
    EXPECT_EQ(r.recuperar.reales("brecha_principal")[1], 600.0);
    EXPECT_EQ(r.recuperar.textos("principales_sku_abandonados")[1], "Producto 3 | Producto 2 | Producto 1");
    // The 28 columns of the client run plus the 15 that the consolidation adds.
    EXPECT_EQ(r.recuperar.nombres().size(), 28u + 15u);
}

TEST(RecuperarConsolidado, SoloAjustesDaResultadoVacio) {
    Historial h;
    h.cliente(1, "Uno");
    h.producto(1, "P");
    h.linea("2024-05-01", 1, 1, 10, 1, "AJUSTE");
    // Adjustments give a cut but no purchases. Both runs then have nothing to report, and the
    // consolidation must still return its full set of columns with no rows.
    const ResultadoRecuperarConsolidado r = ejecutar_recuperar_consolidado(1);
    EXPECT_EQ(r.fecha_corte, Fecha(2024, 5, 1));
    EXPECT_EQ(r.clientes_analizados, 0);
    EXPECT_EQ(r.recuperar.filas(), 0u);
    EXPECT_EQ(r.recuperar.nombres().size(), 28u + 15u);
    EXPECT_EQ(r.detalle_sku_abandonados.filas(), 0u);
    EXPECT_EQ(r.detalle_caida_volumen.filas(), 0u);
}

// ---------------------------------------------------------------- runs on one context

using core::motores::ContextoAnalisis;
namespace rec = core::motores::recuperar;
namespace sku = core::motores::recuperar_sku;

TEST(RecuperarConsolidado, SobreUnContextoLeeUnaVezYCalculaLosClientesUnaVez) {
    const Fecha corte(2024, 12, 31);
    Historial h;
    h.cliente(1, "Abandona");
    h.cliente(2, "Perdido");
    for (int p = 1; p <= 2; ++p) h.producto(p, "Producto " + std::to_string(p));
    for (const Fecha f : fechas_con_gaps(corte, 0, {10, 10, 10, 10, 10, 10, 10})) h.linea(f, 1, 2, 100);
    for (const Fecha f : fechas_con_gaps(corte, 240, {30, 30, 30, 30, 30})) h.linea(f, 1, 1, 100);
    h.linea(corte, 2, 1, 10);
    for (const Fecha f : fechas_con_gaps(corte, 200, {10, 10, 10, 10, 10, 10})) h.linea(f, 2, 2, 70);

    // The counters are shared by the whole process and other tests raise them too, so only the
    // difference from these starting values means anything.
    const auto lecturas = ContextoAnalisis::lecturas_historial();
    const auto clientes = rec::detalle::ejecuciones_clientes();
    const auto ctx = ContextoAnalisis::cargar(1);
    const auto r = ejecutar_recuperar_consolidado(*ctx);
    // One read of the store and one client run serve the whole consolidation. If the product run
    // loaded its own lines or repeated the client analysis, these counts would rise by more than
    // one.
    EXPECT_EQ(ContextoAnalisis::lecturas_historial(), lecturas + 1);
    EXPECT_EQ(rec::detalle::ejecuciones_clientes(), clientes + 1);
    // The lean lines, the client run, the product run and the consolidation.
    EXPECT_EQ(ctx->pasos_memorizados(), 4u);
    // Asking again for any of the runs reuses what the consolidation computed.
    EXPECT_EQ(sku::ejecutar_recuperar_sku(*ctx)->sku_abandonados.filas(), r->detalle_sku_abandonados.filas());
    EXPECT_EQ(rec::ejecutar_recuperar(*ctx)->fecha_corte, corte);
    // The same address, not just equal content: the stored result is handed out again instead of
    // being computed a second time.
    EXPECT_EQ(ejecutar_recuperar_consolidado(*ctx).get(), r.get());
    EXPECT_EQ(rec::detalle::ejecuciones_clientes(), clientes + 1);

    // The company form gives the same result on a context of its own.
    const ResultadoRecuperarConsolidado propio = ejecutar_recuperar_consolidado(1);
    // The form that takes a company builds its own context, so it costs one more read and shares
    // nothing with ctx.
    EXPECT_EQ(ContextoAnalisis::lecturas_historial(), lecturas + 2);
    EXPECT_EQ(propio.fecha_corte, r->fecha_corte);
    EXPECT_EQ(propio.clientes_analizados, r->clientes_analizados);
    // Stops here if the list is not filled, since two empty tables would also compare as equal.
    ASSERT_EQ(r->recuperar.filas(), 2u);
    EXPECT_TRUE(historial_prueba::tablas_iguales(propio.recuperar, r->recuperar));
    EXPECT_TRUE(historial_prueba::tablas_iguales(propio.detalle_sku_abandonados, r->detalle_sku_abandonados));

    // A past cut derived in memory: the runs take its latest line as their cut.
    const auto pasado = ctx->con_corte(corte - 100);
    EXPECT_EQ(ejecutar_recuperar_consolidado(*pasado)->fecha_corte, corte - 200);
    EXPECT_EQ(ContextoAnalisis::lecturas_historial(), lecturas + 2);
}

TEST(RecuperarConsolidado, LineasSinMaestroComoEnLaLecturaDelAlmacen) {
    // A line whose client is not in the master counts nowhere; a line whose
    // product is not in the master counts for the client run only.
    const Fecha corte(2024, 6, 30);
    Historial h;
    h.cliente(1, "Uno");
    h.producto(1, "P");
    for (const Fecha f : fechas_con_gaps(corte - 10, 0, {10, 10, 10, 10, 10, 10})) h.linea(f, 1, 1, 50);
    // Foreign keys are lifted only while the two orphan lines go in, since the store would
    // otherwise refuse them, and are restored before anything is read.
    h.con().exec("PRAGMA foreign_keys = OFF");
    h.linea(corte, 1, 99, 50);      // unknown product: sets the client run's cut
    h.linea(corte + 5, 98, 1, 50);  // unknown client: ignored
    h.con().exec("PRAGMA foreign_keys = ON");

    const auto ctx = ContextoAnalisis::cargar(1);
    // Eight lines are the seven regular sales plus the one with the unknown product. The product
    // run loads one fewer because it needs the product as well, and neither load includes the line
    // of client 98.
    EXPECT_EQ(rec::cargar_datos(*ctx).filas(), 8u);
    EXPECT_EQ(sku::cargar_datos_sku(*ctx).filas(), 7u);
    const auto clientes = rec::ejecutar_recuperar(*ctx);
    EXPECT_EQ(clientes->fecha_corte, corte);
    // The sale of the unknown product falls on a day of its own, so it adds an eighth purchase day
    // to the seven regular ones.
    EXPECT_EQ(clientes->resultado_clientes.enteros("compras_ciclo")[0], 8);
    // The last line the product run can use is ten days earlier, yet it reports the cut of the
    // client run. Both have to measure from the same day for their results to be merged.
    EXPECT_EQ(sku::ejecutar_recuperar_sku(*ctx)->fecha_corte, corte);
    // The form that takes a company must drop and keep the same lines as the shared context, so
    // orphan lines cannot make the two ways of running disagree.
    EXPECT_TRUE(
        historial_prueba::tablas_iguales(rec::ejecutar_recuperar(1).resultado_clientes, clientes->resultado_clientes));
}

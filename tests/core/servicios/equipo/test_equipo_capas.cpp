/*
 * Builds small sales histories in a test database and checks the layers that enrich a team model
 * one after another: V3 explanations, V3.2 product diagnosis, and V3.3 score, executive summary
 * and results after management. The preparing functions return a new model and leave their input
 * as it was, so the tests can run several of them from one hand-made model. The later layers find
 * their material through the row's client, opportunity id or key, and the fixtures include rows
 * that match nothing. Amounts sit on the first and last days of the date windows and just outside
 * them, so a shift of one day changes an expected sum. Tests that need a fixed today set the clock
 * and put it back themselves.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "soporte/reloj.hpp"
#include "core/almacen/database.hpp"
#include "core/plataforma/errores.hpp"
#include "core/servicios/equipo/equipo_cierre.hpp"
#include "core/servicios/equipo/equipo_diagnostico.hpp"
#include "core/servicios/equipo/equipo_inteligencia.hpp"
#include "core/almacen/lectura_registros.hpp"
#include "core/plataforma/formato.hpp"
#include "core/servicios/equipo_prueba.hpp"

namespace {

namespace dg = core::servicios::equipo_diagnostico_v32;
namespace ci = core::servicios::equipo_cierre_v33;
namespace ec = core::servicios::equipo_capas;
namespace eg = core::servicios::equipo_gerencial;
using core::plataforma::Fecha;
using core::plataforma::Registro;
using core::plataforma::Valor;
using pruebas::equipo::Equipo;
using pruebas::seguimiento::error_de;
using pruebas::seguimiento::n;
using pruebas::seguimiento::t;

const std::string MENOS = "-";  // a negative amount reads "-$", as pf::dinero writes it

// The smallest opportunity row the diagnosis can work with. The client name is the same whatever
// the client id, so nothing here may tell clients apart by name. Pass an empty Valor as the action
// for an opportunity that has none.
Registro op(std::int64_t id, std::int64_t cliente, const std::string& familia, const std::string& clave,
            const Valor& accion = t("Llamar")) {
    return {{"oportunidad_id", n(id)},   {"cliente_id_orbel", n(cliente)}, {"clave_oportunidad", Valor{clave}},
            {"familia", Valor{familia}}, {"accion_recomendada", accion},   {"cliente", t("CLIENTE UNO")}};
}

// ---- Product diagnosis ----------------------------------------------------------

TEST(EquipoDiagnostico, EstadosFrasesYDinero) {
    // Each entry is previous amount, recent amount, expected state. The comparison has no
    // tolerance: 100 against 100.000001 is already a rise. A recent amount of exactly zero has its
    // own state, while a negative one (100 to -5) is an ordinary fall. A previous amount below
    // zero, or zero on both sides, gives no comparison.
    const std::vector<std::tuple<double, double, std::string>> estados{
        {100, 0, "SIN COMPRA EN ÚLTIMOS 90 DÍAS"},
        {100, 100, "SIN CAMBIO DE IMPORTE"},
        {0, 50, "VENTA SOLO EN PERIODO RECIENTE"},
        {100, 100.000001, "MAYOR FACTURACIÓN"},
        {-10, 5, "NO COMPARABLE"},
        {0, 0, "NO COMPARABLE"},
        {100, -5, "MENOR FACTURACIÓN"},
    };
    for (const auto& [a, b, e] : estados) EXPECT_EQ(dg::detalle::_estado_producto(a, b), e) << a << " " << b;
    // The percentage is 800 / 1000 - 1 = -20.0 %, and the amount in brackets is recent minus
    // previous, 800 - 1000 = -200.
    EXPECT_EQ(dg::detalle::_frase_periodos(1000, 800),
              "En los 90 días recientes el cliente facturó $800, frente a $1,000 en los 90 días anteriores: -20.0% (" +
                  MENOS + "$200).");
    // With no change the percentage still carries its plus sign, but the amount has none.
    EXPECT_EQ(dg::detalle::_frase_periodos(500, 500),
              "En los 90 días recientes el cliente facturó $500, frente a $500 en los 90 días anteriores: +0.0% ($0).");
    // With nothing in the previous window there is no divisor, so the sentence names the recent
    // amount and says that no percentage is given.
    EXPECT_EQ(
        dg::detalle::_frase_periodos(0, 250),
        "En los 90 días recientes facturó $250 y en los 90 días anteriores no constan ventas VENTA; no se calcula "
        "variación porcentual.");
    EXPECT_EQ(dg::detalle::_frase_periodos(0, 0),
              "No se registraron movimientos VENTA en ninguno de los dos periodos de 90 días.");
    // Whole amounts are rounded with ties going to the even number: 1234567.5 becomes 1,234,568
    // and the text 2.5 becomes 2. A null amount reads as zero, and numeric text is converted
    // before it is formatted.
    EXPECT_EQ(dg::detalle::_dinero(Valor{1234567.5}), "$1,234,568");
    EXPECT_EQ(dg::detalle::_dinero(Valor{}), "$0");
    EXPECT_EQ(dg::detalle::_dinero(Valor{std::int64_t{-1234}}), "-$1,234");
    EXPECT_EQ(dg::detalle::_dinero(t("2.5")), "$2");

    // An empty SKU must come out in words in the question below, not as empty brackets.
    const std::vector<ec::FilaSku> bajas{
        {.producto_id_orbel = 1, .producto = "Tornillo", .sku = "", .venta_anterior = 300, .venta_actual = 100}};
    const std::string pregunta =
        "Preguntar por el cambio en Tornillo (SKU no informado): pasó de $300 a $100 entre los periodos comparados. "
        "Confirmar consumo, existencias, precio, proveedor y próxima necesidad, sin asumir la causa.";
    // The family is matched whatever its case, and an empty official action adds no closing
    // sentence.
    EXPECT_EQ(dg::detalle::_recomendacion(t("recuperar"), bajas, ""),
              "Recuperación: revisar primero los SKU con mayores descensos y proponer una nueva gestión solo si el "
              "cliente confirma necesidad. " +
                  pregunta);
    // Without falling SKUs the recovery wording and the product question both give way to a
    // general text, even for the recovery family. The official action is appended as it was given:
    // its leading blank is why two spaces follow the colon.
    EXPECT_EQ(dg::detalle::_recomendacion(t(" RECUPERAR"), {}, " Llamar"),
              "Revisar la situación comercial con el cliente. No se identificaron SKU con descenso de facturación "
              "entre estos periodos. Revisar el patrón comercial y la señal original antes de contactar. Acción "
              "oficial del motor:  Llamar");
}

// Sales of client 1 spread over four products around the two 90-day windows, plus a client 2 that
// buys nothing. The sums the tests rely on are 300 + 200 + 50 = 550 in the previous window and 100
// + 40 + 70 = 210 in the recent one.
struct Diagnostico : Equipo {
    Diagnostico() {
        producto(2, "Tornillo", std::nullopt, " T-2 ");
        producto(3, "Tuerca");
        producto(4, "Arandela");
        cliente(2, "CLIENTE DOS");
        // Cut 2025-06-30: previous window 2025-01-02..2025-04-01, recent 2025-04-02..2025-06-30.
        venta("2025-04-01", "ANA", 300.0, 0.0, 1, {}, "VENTA", 3.0, 1);
        // First day of the recent window; the sale of 300 one day earlier is the last of the
        // previous window. Moving either date swaps the product's amounts between windows.
        venta("2025-04-02", "ANA", 100.0, 0.0, 1, {}, "VENTA", 1.0, 1);
        venta("2025-01-01", "ANA", 1000.0, 0.0, 1, {}, "VENTA", 1.0, 1);   // before the windows
        venta("2025-07-01", "ANA", 1000.0, 0.0, 1, {}, "VENTA", 1.0, 1);   // after the cut
        venta("2025-06-30", "ANA", 1000.0, 0.0, 1, {}, "AJUSTE", 1.0, 1);  // not VENTA
        // Product 2 falls from 200 to 0, the same drop of 200 as product 1 (300 to 100). The tie
        // is deliberate input for the ordering check.
        venta("2025-02-01", "ANA", 200.0, 0.0, 1, {}, "VENTA", 2.0, 2);
        venta("2025-02-01", "ANA", 50.0, 0.0, 1, {}, "VENTA", 1.0, 3);
        venta("2025-06-30", "ANA", 40.0, 0.0, 1, {}, "VENTA", 1.0, 3);
        // A product sold in the recent window alone, with no units stored: its amount must count
        // all the same, and it is the one rise of the set.
        venta("2025-06-30", "ANA", 70.0, 0.0, 1, {}, "VENTA", std::nullopt, 4);
    }
    // Opportunities 10 and 11 share client 1, and 12 belongs to client 2, which has no sales. The
    // second supervision row and the second top row match no opportunity, so they exercise the
    // fallback for unmatched rows. The sales end is one day after the cut, which shows which of
    // the two dates a layer counts from.
    eg::ModeloEquipo modelo() {
        eg::ModeloEquipo m;
        m.fin = "2025-07-01";
        // The cut carries a time of day; the layers must reduce it to its date, as the expected
        // corte of the diagnosis shows.
        m.corte_oportunidades = "2025-06-30 00:00:00";
        m.oportunidades = {op(10, 1, "RECUPERAR", "1::RECUPERAR"), op(11, 1, "CRECER", "1::CRECER", Valor{}),
                           op(12, 2, "ANTICIPAR", "2::ANTICIPAR")};
        m.supervision = {op(10, 1, "RECUPERAR", "1::RECUPERAR"), op(5, 1, "RECUPERAR", "1::VIEJA")};
        m.inteligencia_v3 = ec::InteligenciaV3{};
        m.inteligencia_v3->top5 = {{op(12, 2, "ANTICIPAR", "2::ANTICIPAR"), {}}, {op(99, 9, "X", "9::X"), {}}};
        m.inteligencia_v3->corte = "2025-06-30";
        return m;
    }
};

TEST(EquipoDiagnostico, DosVentanasPorCliente) {
    Diagnostico a;
    const auto entrada = a.modelo();
    const auto m = dg::preparar_v32(1, entrada);
    EXPECT_EQ(entrada.oportunidades[0].contiene("tabla_breve_v32"), false);  // input untouched
    ASSERT_EQ(m.capas_oportunidades.size(), 3u);
    const auto& d = *m.capas_oportunidades[0].diagnostico_productos_v32;
    // Compares addresses, not contents: both opportunities of client 1 point to the same diagnosis
    // object, so a change made through one would show in the other.
    EXPECT_EQ(m.capas_oportunidades[1].diagnostico_productos_v32.get(), &d);  // one per client
    EXPECT_EQ(d.venta_anterior, 550.0);
    EXPECT_EQ(d.venta_actual, 210.0);
    EXPECT_EQ(d.variacion_neta, -340.0);
    // Gross drops and rises are added per product before netting: 200 + 200 + 10 = 410 down and 70
    // up, and 70 - 410 gives the net -340. The count of four includes the product that rose.
    EXPECT_EQ(d.reducciones_brutas, 410.0);
    EXPECT_EQ(d.incrementos_brutos, 70.0);
    EXPECT_EQ(d.sku_evaluados, 4);
    ASSERT_EQ(d.bajas.size(), 3u);
    EXPECT_EQ(d.bajas[0].producto, "PRODUCTO UNO");  // equal drop, larger previous sum first
    EXPECT_EQ(d.bajas[0].unidades_anteriores, 3.0);
    EXPECT_EQ(d.bajas[1].sku, "T-2");
    EXPECT_EQ(d.bajas[1].situacion, "SIN COMPRA EN ÚLTIMOS 90 DÍAS");
    // The client itself bought $210 in the last 90 days: one product left
    // unbought is no client without purchases.
    EXPECT_EQ(d.situacion_cliente, "MENOR FACTURACIÓN");
    EXPECT_EQ(d.bajas[1].ultima_compra_180, "2025-02-01");
    ASSERT_EQ(d.alzas.size(), 1u);
    EXPECT_EQ(d.alzas[0].situacion, "VENTA SOLO EN PERIODO RECIENTE");
    // Sold from nothing, so there is no base for a percentage; the field stays empty instead of
    // holding zero or infinity.
    EXPECT_FALSE(d.alzas[0].variacion_pct.has_value());
    // The summary counts the three falling SKUs but names just the two largest drops, and the
    // short table text below keeps the first alone.
    EXPECT_EQ(d.resumen, "3 SKU con menor facturación. Mayores descensos: PRODUCTO UNO (" + MENOS +
                             "$200), Tornillo (" + MENOS + "$200).");
    EXPECT_EQ(d.tabla_breve, "PRODUCTO UNO  " + MENOS + "$200");
    // 210 / 550 - 1 = -61.8 %, over the client's whole sales and not only the falling products.
    EXPECT_EQ(d.lectura,
              "En los 90 días recientes el cliente facturó $210, frente a $550 en los 90 días anteriores: "
              "-61.8% (" +
                  MENOS + "$340).");
    EXPECT_EQ(m.oportunidades[0]["conclusion_corta_v32"], Valor{d.lectura + " " + d.resumen});
    // The official action closes the text of the first row. The second row has a null action, so
    // its text must stop at the question.
    EXPECT_EQ(std::get<std::string>(m.oportunidades[0]["recomendacion_v32"])
                  .ends_with("sin asumir la causa. Acción oficial del motor: Llamar"),
              true);
    EXPECT_TRUE(std::get<std::string>(m.oportunidades[1]["recomendacion_v32"]).ends_with("sin asumir la causa."));

    // A client without sales in the windows still gets a diagnosis object, so callers can
    // dereference it; its state and texts say that there was nothing to compare.
    const auto& vacio = *m.capas_oportunidades[2].diagnostico_productos_v32;
    EXPECT_TRUE(vacio.sin_descenso);
    EXPECT_EQ(vacio.sku_evaluados, 0);
    EXPECT_EQ(vacio.tabla_breve, "SIN VENTAS EN LAS VENTANAS");
    EXPECT_EQ(vacio.situacion_cliente, "NO COMPARABLE");
    EXPECT_EQ(vacio.resumen, "Sin ventas VENTA durante las dos ventanas de 90 días.");

    // Supervision rows repeat the texts of their opportunity. A row whose opportunity is not in
    // this model gets fixed texts instead, so the keys exist on both kinds of row.
    EXPECT_EQ(m.supervision[0]["tabla_breve_v32"], Valor{d.tabla_breve});
    EXPECT_EQ(m.supervision[1]["tabla_breve_v32"], t("SIN DIAGNÓSTICO DEL CORTE"));
    EXPECT_EQ(m.supervision[1]["conclusion_corta_v32"], t("No corresponde al último corte comercial."));
    ASSERT_EQ(m.inteligencia_v3->top5.size(), 2u);
    EXPECT_EQ(m.inteligencia_v3->top5[0].fila["tabla_breve_v32"], t("SIN VENTAS EN LAS VENTANAS"));
    // Unlike a supervision row, a top row without a matching opportunity is left as it is and gets
    // no substitute text.
    EXPECT_FALSE(m.inteligencia_v3->top5[1].fila.contiene("tabla_breve_v32"));
    EXPECT_EQ(m.diagnostico_v32->corte, "2025-06-30");
    EXPECT_EQ(m.diagnostico_v32->analizadas, 2);

    // Early exit: no cut; the database is not opened.
    auto sin = a.modelo();
    sin.corte_oportunidades.reset();
    const auto temprano = dg::preparar_v32(1, sin, core::database::DATA_DIR() / "no.db");
    EXPECT_EQ(temprano.diagnostico_v32->nota, "No hay oportunidades o corte para analizar.");
    EXPECT_TRUE(temprano.capas_oportunidades.empty());
    // The early exit adds no keys at all, not even the fixed texts for unmatched rows, so readers
    // must allow for their absence.
    EXPECT_FALSE(temprano.supervision[0].contiene("tabla_breve_v32"));

    // 351 client ids have to be split in two queries, which holds while a batch takes between 176
    // and 350 ids. Client 1 must keep its four product rows after the batches are joined.
    int consultas = 0;
    std::vector<std::int64_t> ids;
    for (std::int64_t i = 1; i <= 351; ++i) ids.push_back(i);
    const auto filas = dg::detalle::_filas_sku(a.con, 1, ids, "2025-06-30", dg::detalle::LOTE_CLIENTES, &consultas);
    EXPECT_EQ(consultas, 2);
    EXPECT_EQ(filas.at(1).size(), 4u);
}

// A team model as text: the rows and every layer of each, numbers to the last bit.
std::string texto_modelo(const eg::ModeloEquipo& m) {
    // A missing value is written as ~ so that it cannot pass for zero or empty text. The text
    // covers the opportunities and their layers with the cut, the sales end and the run;
    // supervision, the top list and the sellers are not written, so two models that differ there
    // compare equal.
    std::string r = m.aviso + "|" + m.corte_oportunidades.value_or("~") + "|" + m.fin.value_or("~") + "|" +
                    (m.ejecucion_id ? std::to_string(*m.ejecucion_id) : "~") + "\n";
    // Writes the full value of a number instead of a rounded one, so a different order of adding
    // shows up as a different text. The slash keeps neighbouring numbers apart.
    const auto g = [&](std::optional<double> v) { r += (v ? core::plataforma::texto_real(*v) : "~") + "/"; };
    for (const auto& o : m.oportunidades) {
        for (const auto& [k, v] : o) r += k + "=" + core::plataforma::texto_valor(v) + ";";
        r += "\n";
    }
    for (const auto& c : m.capas_oportunidades) {
        for (const auto& p : c.productos_contexto_v3) {
            r += std::to_string(p.producto_id_orbel) + p.producto + p.sku + p.categoria.value_or("~") + p.ultima;
            for (double v : {p.importe_180, p.unidades_180, p.importe_historico, p.unidades_historicas, p.importe_90,
                             p.importe_previos_90})
                g(v);
        }
        for (const auto& [titulo, frase] : c.explicacion_v3) r += titulo + ":" + frase + ";";
        // Layers that have not been prepared are skipped, which lets the same function describe a
        // model at different stages of the chain.
        if (const auto& d = c.diagnostico_productos_v32) {
            r += d->resumen + d->tabla_breve + d->lectura + d->regla;
            for (const auto* lista : {&d->bajas, &d->alzas})
                for (const auto& f : *lista) {
                    r += std::to_string(f.producto_id_orbel) + f.producto + f.sku + f.ultima_compra_180 + f.situacion;
                    for (double v : {f.venta_anterior, f.venta_actual, f.unidades_anteriores, f.unidades_actuales})
                        g(v);
                }
        }
        if (const auto& e = c.ejecutivo_v33) {
            r += e->titulo + e->situacion + e->productos + e->accion + e->alcance + e->referencia;
            for (double v : {e->venta_90, e->venta_previa_90, e->cambio_neto}) g(v);
            g(e->concentracion_top3_pct);
        }
        if (const auto& s = c.score_explicado_v33) {
            for (const auto& k : s.value().componentes) {
                r += k.clave + k.nombre;
                g(k.puntos);
            }
            g(s->puntos_sumados);
            g(s->score);
            r += s->nota + (s->coincide_aprox ? (*s->coincide_aprox ? "1" : "0") : "~");
        }
        r += "\n";
    }
    return r;
}

// The V3 and V3.2 layers read in one pass over the table give the model they
// give reading client by client, to the last digit: boundary days of both
// windows (with a time of day), the day after the cut, adjustments, missing
// amounts, a product of another company; a stored text amount makes the
// load read client by client.
TEST(EquipoCapas, UnaPasadaIgualQueClientePorCliente) {
    Diagnostico a;
    // Three sales of one product on the first day of the previous window. Their amounts cannot be
    // held exactly in binary, so the sum depends on the order in which they are added.
    a.venta("2025-01-02", "ANA", 0.1, 0.0, 2, {}, "VENTA", 0.7, 2);
    a.venta("2025-01-02", "ANA", 0.2, 0.0, 2, {}, "VENTA", 0.1, 2);
    a.venta("2025-01-02", "ANA", 0.3, 0.0, 2, {}, "VENTA", 0.2, 2);
    // Last day of the recent window, but with a time. Compared as plain text with 2025-06-30 it
    // would sort after the cut and be lost, so both ways of reading have to compare by day.
    a.venta("2025-06-30 18:00:00", "ANA", 0.3, 0.0, 2, {}, "VENTA", 0.3, 3);
    a.venta("2025-04-02 08:00:00", "ANA", std::nullopt, 0.0, 2, {}, "VENTA", std::nullopt, 4);
    a.venta("2025-07-01 00:00:00", "ANA", 5.0, 0.0, 2, {}, "VENTA", 1.0, 4);
    // A sale that points to a product owned by another company: both ways of reading must treat it
    // alike.
    a.con.exec("INSERT INTO empresas (empresa_id, nombre) VALUES (2, 'OTRA')");
    a.con.exec("INSERT INTO productos (producto_id_orbel, empresa_id, producto) VALUES (9, 2, 'AJENO')");
    a.venta("2025-05-05", "ANA", 9.0, 0.0, 2, {}, "VENTA", 1.0, 9);

    const auto texto = texto_modelo;
    // Runs V3 and then V3.2 over one shared reader, built anew for each call so that nothing read
    // by one mode can serve the other. The flag tells afterwards whether the single pass really
    // supplied the data; without it, equal texts could just mean that both runs had read client by
    // client.
    const auto leer = [&](bool pasada, bool* usada) {
        eg::LecturaEquipo l(a.con);
        l.pasada_permitida = pasada;
        const auto m = dg::preparar_v32(l, 1, core::servicios::equipo_inteligencia_v3::preparar_v3(l, 1, a.modelo()));
        *usada = l.compartido && l.compartido->datos;
        return texto(m);
    };
    bool usada = false;
    const std::string por_cliente = leer(false, &usada);
    EXPECT_FALSE(usada);
    // 0.1 + 0.2 + 0.3 added in stored order (0.6 in the opposite one).
    EXPECT_NE(por_cliente.find("0.6000000000000001"), std::string::npos);
    EXPECT_EQ(leer(true, &usada), por_cliente);
    EXPECT_TRUE(usada);

    // With a comma the amount is not a number to SQLite and stays stored as text. The pass is
    // permitted here but must step aside, which the unset flag confirms, and the model must still
    // equal the one read client by client.
    a.con.exec("UPDATE ventas SET venta_neta = '12,5' WHERE venta_id = 1");
    const std::string con_texto = leer(false, &usada);
    EXPECT_EQ(leer(true, &usada), con_texto);
    EXPECT_FALSE(usada);
}

// ---- Explained score ---------------------------------------------------------------

TEST(EquipoCierre, PuntajeExplicado) {
    struct Caso {
        std::vector<std::optional<double>> puntos;
        Valor score;
        std::optional<double> suma;
        std::optional<bool> coincide;
    };
    // The sum and the score agree when they lie close together: 83.7 against 84 passes, while 72.5
    // against 73.5, a whole point apart, does not. The sum is not capped at 100, so 104.2 stays as
    // it is. One missing component leaves neither sum nor verdict, whereas a component of 0.0
    // counts as a value. Without a score there is a sum but no verdict.
    const std::vector<Caso> casos{
        {{35.2, 21.0, 20.0, 7.5}, Valor{84.0}, 83.7, true},
        {{40.0, 30.0, 20.0, 14.2}, Valor{100.0}, 104.2, false},
        {{40.0, 20.0, 10.0, 2.5}, Valor{73.5}, 72.5, false},
        {{40.0, 20.0, 10.0, std::nullopt}, Valor{70.0}, std::nullopt, std::nullopt},
        {{40.0, 20.0, 10.0, 0.0}, Valor{}, 70.0, std::nullopt},
    };
    for (const auto& c : casos) {
        ci::Componentes d;
        // The components are keyed by the names in NOMBRES, and the result must list them in that
        // same order, as the check on the fourth one shows.
        for (std::size_t i = 0; i < 4; ++i) d[ci::NOMBRES[i].clave] = c.puntos[i];
        const auto s = ci::detalle::_puntaje(Registro{{"score", c.score}}, d);
        ASSERT_EQ(s.componentes.size(), 4u);
        if (c.suma) EXPECT_NEAR(*s.puntos_sumados, *c.suma, 1e-9);
        else EXPECT_FALSE(s.puntos_sumados.has_value());
        EXPECT_EQ(s.coincide_aprox, c.coincide);
        EXPECT_EQ(s.componentes[3].puntos, c.puntos[3]);
    }
    // Nothing known still gives the component list with names and reference maximums, so a view
    // can lay out the rows; the points and the score stay empty.
    const auto vacio = ci::detalle::_puntaje(Registro{}, {});
    EXPECT_EQ(vacio.componentes[2].clave, "urgencia");
    EXPECT_EQ(vacio.componentes[2].maximo_referencia, 20.0);
    EXPECT_FALSE(vacio.componentes[0].puntos.has_value());
    EXPECT_FALSE(vacio.score.has_value());
}

TEST(EquipoCierre, ComponentesGuardados) {
    Equipo a;
    const auto ej = a.ejecucion("2024-05-31");
    const auto id = a.oportunidad({.ejecucion = ej});
    a.con.exec("UPDATE oportunidades SET impacto = 35.2, confianza = 21, urgencia = 20, accionabilidad = NULL");
    // The same id appears twice and must be asked for once: 302 rows hold 301 distinct ids. The
    // 300 ids from 1000 on are not stored, so the result has a single entry.
    std::vector<Registro> ops{{{"oportunidad_id", n(id)}}, {{"oportunidad_id", n(id)}}};
    for (std::int64_t i = 1000; i < 1300; ++i) ops.push_back({{"oportunidad_id", n(i)}});
    int consultas = 0;
    auto mapa = ci::detalle::_claves_score(1, ops, std::nullopt, ci::detalle::LOTE_SCORE, &consultas);
    EXPECT_EQ(consultas, 2);  // 301 distinct ids
    ASSERT_EQ(mapa.size(), 1u);
    EXPECT_EQ(mapa.at(id).at("impacto"), 35.2);
    // A stored NULL leaves the key present with an empty value. Further down, where the column
    // itself is gone, the key is absent; the other components must still be read then.
    EXPECT_FALSE(mapa.at(id).at("accionabilidad").has_value());
    EXPECT_TRUE(ci::detalle::_claves_score(2, ops, std::nullopt).empty());  // another company's run
    EXPECT_TRUE(ci::detalle::_claves_score(1, {}, core::database::DATA_DIR() / "no.db").empty());

    a.con.exec("ALTER TABLE oportunidades DROP COLUMN accionabilidad");
    mapa = ci::detalle::_claves_score(1, ops, std::nullopt);
    EXPECT_FALSE(mapa.at(id).contains("accionabilidad"));
    EXPECT_EQ(mapa.at(id).at("urgencia"), 20.0);
}

// ---- Executive summary -----------------------------------------------------------

TEST(EquipoCierre, FormateadoresYResumenEjecutivo) {
    // Ties go to the even number, so 2.5 gives 2 and 3.5 gives 4.
    EXPECT_EQ(ci::dinero(Valor{2.5}), "$2");
    EXPECT_EQ(ci::dinero(Valor{3.5}), "$4");
    EXPECT_EQ(ci::dinero(Valor{-1234.56}), "-$1,235");
    EXPECT_EQ(ci::dinero(Valor{false}), "$0");
    // Two ways with text that is no number: the money formatter throws, while num further down
    // turns it into 0.0. Swapping one for the other would hide or raise errors.
    EXPECT_THROW(ci::dinero(t("abc")), core::plataforma::ErrorValor);
    // A numeric zero counts as no text at all, so it reads as empty and not as "0".
    EXPECT_EQ(ci::_texto(Valor{std::int64_t{0}}), "");
    EXPECT_EQ(ci::_texto(t("  a b ")), "a b");
    EXPECT_EQ(ci::num(t("abc")), 0.0);
    EXPECT_EQ(ci::num(t("12.5")), 12.5);
    EXPECT_EQ(ci::fecha(t("2026-03-05 14:10:00")), "05/03/2026");
    EXPECT_EQ(ci::fecha(Valor{}), "sin fecha");

    struct Caso {
        double antes, ahora;
        std::string situacion;
    };
    // The sign follows the exact difference, not the rounded one: 500 to 500.3 is 0.06 %, shown as
    // +0.1 %, and its 0.3 rounds to $0 but keeps the plus. An exact zero difference has no sign.
    const std::vector<Caso> casos{
        {1000, 850,
         "ACME pasó de $1,000 a $850 entre los dos periodos de 90 días (-15.0%; diferencia " + MENOS + "$150)."},
        {400, 0, "ACME pasó de $400 a $0 entre los dos periodos de 90 días (-100.0%; diferencia " + MENOS + "$400)."},
        {500, 500, "ACME pasó de $500 a $500 entre los dos periodos de 90 días (+0.0%; diferencia $0)."},
        {500, 500.3, "ACME pasó de $500 a $500 entre los dos periodos de 90 días (+0.1%; diferencia +$0)."},
        {0, 1200,
         "ACME tiene $1,200 de ventas recientes y ninguna en los 90 días anteriores; no se calcula porcentaje."},
        {0, 0, "ACME no registra movimientos VENTA en los dos periodos comparados."},
    };
    // Just the two window sums are filled in, so the net change asserted here has to come from
    // them and not from the net figure the diagnosis can carry. The blanks round the client name
    // must go.
    for (const auto& c : casos) {
        ec::DiagnosticoProductos d;
        d.venta_anterior = c.antes;
        d.venta_actual = c.ahora;
        const auto r = ci::detalle::_resumen_ejecutivo(Registro{{"cliente", t(" ACME ")}}, &d);
        EXPECT_EQ(r.situacion, c.situacion);
        EXPECT_EQ(r.cambio_neto, c.ahora - c.antes);
    }

    // The share of the three largest drops is taken from the gross total: (600 + 300 + 100) / 1250
    // = 80 %. The four listed drops add up to only 1050, so dividing by the sum of the list would
    // give another figure.
    ec::DiagnosticoProductos d;
    d.reducciones_brutas = 1250;
    d.bajas = {{.producto = "A", .variacion_pesos = -600},
               {.producto = "B", .variacion_pesos = -300},
               {.producto = "C", .variacion_pesos = -100},
               {.producto = "D", .variacion_pesos = -50}};
    d.alzas = {{.producto = "E", .variacion_pesos = 10},
               {.producto = "F", .variacion_pesos = 5},
               {.producto = "G", .variacion_pesos = 1},
               {.producto = "H", .variacion_pesos = 1}};
    // A reference amount of 0.0 is a known amount and is printed as $0; the rows below that lack
    // the key get the sentence that no reference was calculated. With no client name the text
    // starts with a generic subject.
    const Registro base{{"familia", t("PRIORIZAR")}, {"importe_referencia", Valor{0.0}}};
    const auto r = ci::detalle::_resumen_ejecutivo(base, &d);
    EXPECT_EQ(r.titulo, "Resolver la oportunidad prioritaria");
    EXPECT_EQ(r.productos, "Mayores descensos por SKU: A, B, C. Estos tres concentran 80.0% de los descensos brutos.");
    EXPECT_EQ(r.concentracion_top3_pct, 80.0);
    EXPECT_EQ(r.situacion, "Este cliente no registra movimientos VENTA en los dos periodos comparados.");
    EXPECT_EQ(r.referencia, "Referencia orientativa del motor: $0; no representa ingreso recuperable comprobado.");
    EXPECT_TRUE(r.accion.starts_with("Atender la señal original"));
    // Fewer SKUs down than three: the sentence counts the ones it names.
    for (const auto& [bajas, frase] : std::vector<std::pair<std::size_t, std::string>>{
             {2, "Mayores descensos por SKU: A, B. Estos dos concentran 72.0% de los descensos brutos."},
             {1, "Mayores descensos por SKU: A. Este concentra 48.0% de los descensos brutos."}}) {
        // Works on a copy, so the full list remains for the checks that follow. Two drops give 900
        // / 1250 = 72 % and one gives 600 / 1250 = 48 %.
        ec::DiagnosticoProductos pocas = d;
        pocas.bajas.resize(bajas);
        EXPECT_EQ(ci::detalle::_resumen_ejecutivo(base, &pocas).productos, frase);
    }

    // A gross total of zero cannot be a divisor, so the share is dropped and the names remain. The
    // expected text keeps the blank after the full stop.
    d.reducciones_brutas = 0;
    EXPECT_EQ(ci::detalle::_resumen_ejecutivo(base, &d).productos, "Mayores descensos por SKU: A, B, C. ");
    // The growth family reads the rises instead of the drops, naming the first three of four, even
    // though drops are present in the same diagnosis.
    const auto crecer = ci::detalle::_resumen_ejecutivo(Registro{{"familia", t(" crecer ")}}, &d);
    EXPECT_EQ(crecer.titulo, "Explorar expansión de compras existentes");
    EXPECT_EQ(crecer.productos,
              "SKU con aumentos observados: E, F, G. Son evidencia del comportamiento, no una "
              "recomendación de compra adicional confirmada.");
    EXPECT_EQ(crecer.referencia, "Sin referencia económica calculada.");
    // For this family the linked product decides the text: neither the drops nor the rises of the
    // diagnosis are named.
    const auto anticipar = ci::detalle::_resumen_ejecutivo(
        Registro{{"familia", t("ANTICIPAR")}, {"producto_asociado_v3", t("Tuerca (T-9)")}}, &d);
    EXPECT_EQ(anticipar.productos,
              "El motor relacionó la oportunidad con Tuerca (T-9). La comparación histórica no confirma una fecha "
              "futura.");
    EXPECT_EQ(anticipar.alcance, "El motor vinculó específicamente Tuerca (T-9).");
    // A null diagnosis is accepted: the amounts become zero and the share stays empty. A reference
    // that is not a number is not tolerated and throws.
    const auto sin = ci::detalle::_resumen_ejecutivo(Registro{}, nullptr);
    EXPECT_FALSE(sin.concentracion_top3_pct.has_value());
    EXPECT_EQ(sin.venta_90, 0.0);
    EXPECT_THROW(ci::detalle::_resumen_ejecutivo(Registro{{"importe_referencia", t("x")}}, nullptr),
                 core::plataforma::ErrorValor);
}

// ---- Results after management ------------------------------------------------------

Registro caso(std::int64_t cliente, const Valor& gestion, const Valor& asignacion) {
    // Arguments are client, last follow-up and assignment date. The follow-up is the reference
    // date when there is one, and the assignment date stands in for it otherwise; with neither,
    // the case has no date to measure from.
    return {{"cliente_id_orbel", n(cliente)}, {"ultima_gestion", gestion}, {"fecha_asignacion", asignacion}};
}

TEST(EquipoCierre, ResultadosTrasLaGestion) {
    Equipo a;
    a.cliente(2, "DOS");
    // Reference 2024-03-06 (follow-up after the assignment of 03-01).
    a.venta("2024-03-06", "ANA", 100.0);   // reference day: previous window
    // The previous window is 30 days with the reference day as its last, 2024-02-06 to 2024-03-06,
    // counting 29 February. It adds up to 100 + 10 = 110.
    a.venta("2024-02-06", "ANA", 10.0);    // 29 days before: counts
    a.venta("2024-02-05", "ANA", 1000.0);  // 30 days before: out
    // The later window starts the day after the reference and ends here. It adds up to 25 - 5 =
    // 20, because the adjustment of 7 is not a VENTA line.
    a.venta("2024-04-05", "ANA", 25.0);    // 30 days after: counts
    a.venta("2024-04-06", "ANA", 5000.0);  // 31 days after: out
    a.venta("2024-03-20", "ANA", -5.0);    // negative VENTA lowers the sum
    a.venta("2024-03-10", "ANA", 7.0, 0.0, 1, {}, "AJUSTE");

    // One case for each state: a full window, 13 days from 2 April to the sales end of 15 April,
    // no date at all, and a reference that falls on the sales end itself, with no later day to
    // look at.
    const std::vector<Registro> casos{
        caso(1, t("2024-03-06 09:00:00"), t("2024-03-01 10:00:00")),
        caso(1, Valor{}, t("2024-04-02 10:00:00")),
        caso(2, Valor{}, Valor{}),
        caso(2, t("2024-04-15"), Valor{}),
    };
    // The sales end is handed in and not looked up: the last sale stored is of 6 April, yet the
    // days observed are counted up to 15 April.
    auto [r, s] = ci::detalle::_medir_resultados(1, casos, t("2024-04-15"), std::nullopt);
    ASSERT_EQ(r.size(), 4u);
    EXPECT_EQ(r[0].estado, "EVALUABLE_30D");
    EXPECT_EQ(r[0].referencia, "2024-03-06");
    EXPECT_EQ(r[0].dias_observados, 30);
    EXPECT_EQ(r[0].venta_previa_30d, 110.0);
    EXPECT_EQ(r[0].venta_posterior_30d, 20.0);
    EXPECT_EQ(r[0].cambio_30d, -90.0);
    EXPECT_NEAR(*r[0].cambio_pct, (20.0 / 110.0 - 1) * 100, 1e-9);
    EXPECT_TRUE(r[0].cliente_compartido);
    EXPECT_EQ(r[1].estado, "VENTANA_INCOMPLETA");
    EXPECT_EQ(r[1].dias_observados, 13);
    EXPECT_EQ(r[1].explicacion,
              "Solo 13 de 30 días posteriores disponibles. La cifra es provisional y no se compara "
              "como rendimiento definitivo.");
    // Both April sales count, 25 + 5000, because the second case starts from 2 April. The sum is
    // reported, but an incomplete window gets no change figure.
    EXPECT_EQ(r[1].venta_posterior_30d, 5025.0);  // up to the last sales date
    EXPECT_FALSE(r[1].cambio_30d.has_value());
    EXPECT_EQ(r[2].estado, "SIN_FECHA");
    EXPECT_EQ(r[2].fin_datos, "2024-04-15");
    EXPECT_EQ(r[3].estado, "SIN_DATOS_POSTERIORES");
    // With no later day the previous sum is left empty as well, which is not the same as a sum of
    // zero.
    EXPECT_FALSE(r[3].venta_previa_30d.has_value());
    EXPECT_EQ(s.asignaciones, 4);
    EXPECT_EQ(s.evaluables_30d, 1);
    EXPECT_EQ(s.clientes_distintos_evaluables, 1);
    // The third and fourth cases both lack a measurement, yet this count is 1. The three state
    // counts therefore add up to 3 for 4 assignments and cannot be used to derive the total.
    EXPECT_EQ(s.sin_cobertura, 1);
    EXPECT_EQ(s.parciales, 1);
    EXPECT_EQ(s.multiples_asignaciones_mismo_cliente, 2);
    EXPECT_EQ(s.fecha_ultima_venta, "2024-04-15");

    // 29 days after: partial; no last sales date or no cases: the database is not opened.
    auto [p, _] = ci::detalle::_medir_resultados(1, {caso(2, t("2024-03-06"), Valor{})}, t("2024-04-04"), std::nullopt);
    // From 6 March to 4 April is 29 days, one short of a full window. Client 2 has no sales, and
    // since its window could be read, the previous sum is 0.0 and not empty.
    EXPECT_EQ(p[0].estado, "VENTANA_INCOMPLETA");
    EXPECT_EQ(p[0].venta_previa_30d, 0.0);
    const auto no_db = core::database::DATA_DIR() / "no.db";
    auto [sin_fin, s2] = ci::detalle::_medir_resultados(1, casos, Valor{}, no_db);
    EXPECT_EQ(sin_fin[0].estado, "SIN_DATOS_POSTERIORES");
    EXPECT_FALSE(s2.fecha_ultima_venta.has_value());
    EXPECT_EQ(ci::detalle::_medir_resultados(1, {}, t("2024-04-15"), no_db).second.asignaciones, 0);

    std::vector<Registro> muchos;
    // As many clients as it takes to need a second query; the first client's sums must not change
    // when the results are read in batches.
    for (std::int64_t i = 1; i <= 351; ++i) muchos.push_back(caso(i, t("2024-03-06"), Valor{}));
    int consultas = 0;
    auto [m, _2] = ci::detalle::_medir_resultados(1, muchos, t("2024-04-15"), std::nullopt, ci::detalle::LOTE_CLIENTES,
                                                  &consultas);
    EXPECT_EQ(consultas, 2);
    EXPECT_EQ(m[0].venta_previa_30d, 110.0);
}

// ---- Closing layer assembly ----------------------------------------------------------

TEST(EquipoCierre, CapaCompleta) {
    Diagnostico a;
    // The score components are read from the stored opportunity, so one has to exist. They add up
    // to 40 + 20 + 10 + 5 = 75, equal to the score.
    const auto ej = a.ejecucion("2025-06-30");
    const auto id = a.oportunidad({.ejecucion = ej, .cliente = 1});
    a.con.exec(
        "UPDATE oportunidades SET impacto = 40, confianza = 20, urgencia = 10, accionabilidad = 5, "
        "score = 75");
    auto m = a.modelo();
    // Puts the stored id on the first row so that its components can be found. The second row
    // keeps an id that is not stored, and its sum must come out empty.
    m.oportunidades[0].poner("oportunidad_id", n(id));
    m.oportunidades[0].poner("score", Valor{75.0});
    // The days after are counted to the model's sales end, 2025-07-01: exactly 30 from 1 June, so
    // the case can be evaluated. Counted to the cut of 30 June there would be 29 and the state
    // would change. The other assignment, of 20 June, has 11 days.
    m.supervision[0].poner("fecha_asignacion", t("2025-06-01 10:00:00"));
    m.supervision[1].poner("fecha_asignacion", t("2025-06-20 10:00:00"));
    const auto v32 = dg::preparar_v32(1, m);
    const auto v33 = ci::preparar_v33(1, v32);
    // The whole chain: the V3 layer adds its keys and the later layers keep them.
    const auto todo = ci::preparar_capas(1, m);
    EXPECT_EQ(todo.oportunidades[0]["tipo_producto_v3"], t("CARTERA / CLIENTE"));
    EXPECT_EQ(todo.capas_oportunidades[0].explicacion_v3.size(), 7u);
    EXPECT_EQ(todo.oportunidades[0]["tabla_breve_v32"], v33.oportunidades[0]["tabla_breve_v32"]);
    EXPECT_TRUE(todo.capas_oportunidades[0].ejecutivo_v33.has_value());

    EXPECT_FALSE(v32.capas_oportunidades[0].ejecutivo_v33.has_value());  // input untouched
    const auto& capa = v33.capas_oportunidades[0];
    ASSERT_TRUE(capa.score_explicado_v33 && capa.ejecutivo_v33);
    EXPECT_EQ(capa.score_explicado_v33->puntos_sumados, 75.0);
    EXPECT_EQ(capa.score_explicado_v33->coincide_aprox, true);
    // The explained score is present even for a row without stored components; what is empty is
    // its sum.
    EXPECT_FALSE(v33.capas_oportunidades[1].score_explicado_v33->puntos_sumados.has_value());
    EXPECT_EQ(capa.ejecutivo_v33->productos.substr(0, 27), "Mayores descensos por SKU: ");
    EXPECT_EQ(v33.capas_supervision[0].ejecutivo_v33->titulo, capa.ejecutivo_v33->titulo);
    // A supervision row with no matching opportunity has no executive summary to repeat, but its
    // result is still measured, because that needs just the client and the dates of the row
    // itself.
    EXPECT_FALSE(v33.capas_supervision[1].ejecutivo_v33.has_value());
    EXPECT_EQ(v33.capas_supervision[0].resultado_v33->estado, "EVALUABLE_30D");
    EXPECT_EQ(v33.capas_supervision[1].resultado_v33->estado, "VENTANA_INCOMPLETA");
    EXPECT_EQ(v33.resultados_v33->asignaciones, 2);
    EXPECT_TRUE(v33.inteligencia_v3->top5[0].capa.ejecutivo_v33.has_value());
    EXPECT_FALSE(v33.inteligencia_v3->top5[1].capa.ejecutivo_v33.has_value());
    EXPECT_EQ(v33.vendedores.size(), m.vendedores.size());

    // An empty model: nothing read, an empty top list and a zero summary.
    const auto vacio = ci::preparar_v33(1, eg::ModeloEquipo{}, core::database::DATA_DIR() / "no.db");
    // The intelligence and results records are created even for an empty model, so readers can
    // dereference them without asking first.
    EXPECT_TRUE(vacio.inteligencia_v3->top5.empty());
    EXPECT_EQ(vacio.resultados_v33->asignaciones, 0);
    EXPECT_FALSE(vacio.resultados_v33->fecha_ultima_venta.has_value());
}

}  // namespace

// ---- Explanation layer V3 ------------------------------------------------------------

namespace {

namespace iv = core::servicios::equipo_inteligencia_v3;
namespace lr = core::servicios::lectura_registros;

TEST(EquipoInteligencia, NumerosYVariacion) {
    // Numbers keep six significant digits with trailing zeros removed, as %g prints them. The
    // exponent form starts below 0.0001 and once rounding reaches a million, so 999999.5 turns
    // into 1e+06.
    const std::vector<std::pair<double, std::string>> casos{
        {30.0, "30"},       {12.5, "12.5"},     {20.5, "20.5"},      {1234567, "1.23457e+06"},
        {0.0001, "0.0001"}, {0.00001, "1e-05"}, {999999.5, "1e+06"}, {-2.25, "-2.25"},
        {0.0, "0"}};
    for (const auto& [v, e] : casos) EXPECT_EQ(iv::detalle::_general(v), e) << v;
    // The recent amount comes first here and the previous one second, the reverse of the diagnosis
    // functions above: 1500 against 1000 is +50 %.
    EXPECT_EQ(iv::detalle::_variacion(1500, 1000), "Variación de facturación: +50.0% respecto a los 90 días previos.");
    EXPECT_EQ(iv::detalle::_variacion(1500, 2000), "Variación de facturación: -25.0% respecto a los 90 días previos.");
    EXPECT_EQ(iv::detalle::_variacion(500, 0), "Sin base comparable de ventas en los 90 días anteriores.");
    // A family without a colour of its own gets this neutral one instead of an error.
    EXPECT_EQ(iv::color_familia("OTRA"), "#536170");
}

// Client 1 has sales on both edges of each window, counted from F, while clients 2 and 3 have
// none. Up to F the recent window adds 100 + 10 + 50 = 160 and the previous one 30 + 20 = 50. The
// four members hold the ids of the stored opportunities, which the model rows must carry for their
// product and components to be found.
struct Inteligencia : Equipo {
    std::int64_t a = 0, b = 0, c = 0, d = 0;
    Inteligencia() {
        producto(2, "Tornillo", std::nullopt, " T-2 ");
        cliente(2, "DOS");
        cliente(3, "TRES");
        // Cut F = 2025-06-30.
        venta("2025-06-30", "ANA", 100.0, 0.0, 1, {}, "VENTA", 1.0, 1);
        venta("2025-06-30", "ANA", 10.0, 0.0, 1, {}, "VENTA", 1.0, 2);    // same day: one day
        venta("2025-04-02", "ANA", 50.0, 0.0, 1, {}, "VENTA", 1.0, 1);    // F - 89
        venta("2025-04-01", "ANA", 30.0, 0.0, 1, {}, "VENTA", 1.0, 2);    // F - 90
        venta("2025-01-02", "ANA", 20.0, 0.0, 1, {}, "VENTA", 1.0, 2);    // F - 179
        // Outside the 180 days but still part of the product's history: Tornillo has 60 in the
        // windows and 1060 in all.
        venta("2025-01-01", "ANA", 1000.0, 0.0, 1, {}, "VENTA", 1.0, 2);  // F - 180: history only
        venta("2025-07-01", "ANA", 5000.0, 0.0, 1, {}, "VENTA", 1.0, 1);  // after the cut: not read
        const auto ej = ejecucion("2025-06-30");
        a = oportunidad({.ejecucion = ej, .cliente = 1, .detector = "CICLO", .descripcion = "CICLO"});
        b = oportunidad({.ejecucion = ej, .cliente = 1, .producto = 2, .familia = "CRECER"});
        c = oportunidad({.ejecucion = ej, .cliente = 2, .familia = "ANTICIPAR"});
        d = oportunidad({.ejecucion = ej, .cliente = 3, .familia = "VIZAZIZO"});
        // Stores components for the first opportunity, the one whose score explanation is checked
        // in full.
        SQLite::Statement s(con,
                            "UPDATE oportunidades SET impacto = 30, confianza = 20.5, urgencia = 15, "
                            "accionabilidad = 10 WHERE oportunidad_id = ?");
        s.bind(1, static_cast<int64_t>(a));
        s.exec();
    }
    // A model row written by hand, so that a test can choose state, score and dates without going
    // through the summary. The key is the client, two colons and the family; supervision rows are
    // matched by it. The empty action makes the layer fall back on its default advice.
    Registro fila(std::int64_t id, std::int64_t cliente, const std::string& familia, const Valor& score,
                  const Valor& importe, const std::string& estado, const Valor& responsable, const Valor& proxima,
                  const std::string& detector = "CICLO", const std::string& descripcion = "CICLO") {
        return {{"oportunidad_id", n(id)},
                {"cliente_id_orbel", n(cliente)},
                {"clave_oportunidad", Valor{std::to_string(cliente) + "::" + familia}},
                {"familia", Valor{familia}},
                {"detector", Valor{detector}},
                {"descripcion", Valor{descripcion}},
                {"accion_recomendada", t("")},
                {"score", score},
                {"importe_referencia", importe},
                {"estado", Valor{estado}},
                {"responsable", responsable},
                {"proxima_gestion", proxima}};
    }
};

// The opportunities' layers read without the rest of the summary (what the
// agenda takes) are those of the whole summary through the three layers: the
// rows, every layer of each, the cut, the sales end and the run; with an
// assignment (a supervision row the light read leaves out) and without sales.
TEST(EquipoCierre, CapasDeOportunidadesComoElResumenCompleto) {
    const auto texto = texto_modelo;
    {
        Inteligencia x;
        // The clock is set before the first summary and held until the last one has been read, so
        // the complete and the light reading work with the same today.
        pruebas::fijar_hoy(Fecha(2025, 7, 10));
        const auto antes = ci::preparar_capas(1, eg::resumen_gerencial(1, 90, std::string(eg::TODOS)));
        EXPECT_EQ(texto(ci::capas_de_oportunidades(1)), texto(antes));
        ASSERT_TRUE(eg::registrar_asignacion(1, x.a, std::string("ANA")));
        const auto completo = ci::preparar_capas(1, eg::resumen_gerencial(1, 90, std::string(eg::TODOS)));
        const auto ligero = ci::capas_de_oportunidades(1);
        pruebas::fijar_hoy(std::nullopt);
        ASSERT_EQ(completo.oportunidades.size(), 4u);
        EXPECT_EQ(completo.supervision.size(), 1u);
        // The light reading has no supervision rows although the complete one has one. The text
        // comparison below does not write them, so this difference does not make it fail.
        EXPECT_TRUE(ligero.supervision.empty());
        EXPECT_TRUE(ligero.capas_oportunidades[0].ejecutivo_v33.has_value());
        EXPECT_EQ(texto(ligero), texto(completo));
    }
    {
        // Without sales the light reading must give the same notice as the complete summary and
        // not a different empty model.
        Equipo sin_ventas;
        const auto completo = ci::preparar_capas(1, eg::resumen_gerencial(1, 90, std::string(eg::TODOS)));
        const auto ligero = ci::capas_de_oportunidades(1);
        EXPECT_FALSE(ligero.con_ventas);
        EXPECT_EQ(ligero.aviso, eg::AVISO_SIN_VENTAS);
        EXPECT_EQ(texto(ligero), texto(completo));
    }
}

TEST(EquipoInteligencia, ExplicacionesYTop5) {
    Inteligencia x;
    pruebas::fijar_hoy(Fecha(2025, 7, 10));
    eg::ModeloEquipo m;
    m.corte_oportunidades = "2025-06-30 00:00:00";
    // The four rows cover the ways into the top list and out of it: a commitment dated one day
    // before today, an unassigned row of the same client with the highest score, an unassigned row
    // of another client with neither score nor state, and a closed one whose family is in lower
    // case.
    m.oportunidades = {
        x.fila(x.a, 1, "RECUPERAR", Valor{87.5}, Valor{}, "EN_GESTION", t("ANA"), t("2025-07-09")),
        x.fila(x.b, 1, "CRECER", Valor{99.0}, Valor{1234.4}, "PENDIENTE", Valor{}, Valor{}, "CRUCE", "Cruce"),
        x.fila(x.c, 2, "ANTICIPAR", Valor{}, Valor{0.0}, "", Valor{}, Valor{}),
        x.fila(x.d, 3, "vizazizo", Valor{90.0}, Valor{}, "hecho", Valor{}, Valor{}),
    };
    m.supervision = {Registro{{"clave_oportunidad", t("1::CRECER")}}, Registro{{"clave_oportunidad", t("9::X")}}};
    const auto r = iv::preparar_v3(1, m);
    pruebas::fijar_hoy(std::nullopt);

    ASSERT_EQ(r.oportunidades.size(), 4u);
    const auto& oa = r.oportunidades[0];
    const auto& ca = r.capas_oportunidades[0];
    EXPECT_EQ(oa["tipo_producto_v3"], t("CARTERA / CLIENTE"));
    EXPECT_EQ(oa["producto_asociado_v3"], Valor{});
    // Tornillo comes second with 60 in the 180 days against 150, although its full history of 1060
    // is the larger.
    EXPECT_EQ(oa["resumen_productos_v3"], t("CONTEXTO: PRODUCTO UNO, Tornillo"));
    EXPECT_EQ(oa["color_familia"], t("#B54734"));
    EXPECT_EQ(oa["fecha_corte_explicacion_v3"], t("2025-06-30"));
    // 160 / 50 - 1 = +220 %. The two sales on 30 June count as one day, which leaves four days
    // with purchases.
    EXPECT_EQ(oa["evidencia_v3"],
              t("Última compra histórica hasta el corte: 30/06/2025. Ventas de 90 días: $160; 90 días anteriores: $50. "
                "Variación de facturación: +220.0% respecto a los 90 días previos. Días con compras en 180 días: 4."));
    EXPECT_EQ(oa["detalle_prioridad_v3"], t("Score 88/100. CICLO. Señal de cliente, no de SKU."));
    EXPECT_EQ(oa["accion_v3"], t("Revisar historial y contactar al cliente si corresponde."));
    ASSERT_EQ(ca.productos_contexto_v3.size(), 2u);
    EXPECT_EQ(ca.productos_contexto_v3[1].importe_180, 60.0);
    EXPECT_EQ(ca.productos_contexto_v3[1].importe_historico, 1060.0);
    EXPECT_EQ(ca.productos_contexto_v3[1].importe_previos_90, 50.0);
    EXPECT_EQ(ca.productos_contexto_v3[0].ultima, "2025-06-30");
    ASSERT_EQ(ca.explicacion_v3.size(), 7u);
    // The stored description merely repeats the detector, so it is not presented as a motive. In
    // the second row "Cruce" differs from "CRUCE" in case alone and is still given as one.
    EXPECT_EQ(ca.explicacion_v3[1].second,
              "Señal registrada por el motor: CICLO. El motor no almacenó un motivo más "
              "detallado; no se puede reconstruir con certeza.");
    EXPECT_EQ(ca.explicacion_v3[4].second,
              "Score oficial de la ejecución: 88/100. Componentes almacenados (impacto: 30, confianza: 20.5, "
              "urgencia: 15, accionabilidad: 10). No se recalculó el score ni se inventaron ponderaciones.");
    EXPECT_EQ(ca.explicacion_v3[6].second, "No hay referencia económica registrada.");

    const auto& ob = r.oportunidades[1];
    EXPECT_EQ(ob["tipo_producto_v3"], t("PRODUCTO ESPECÍFICO"));
    // This label keeps the blanks stored round the SKU, while the explanation sentence checked
    // next trims them.
    EXPECT_EQ(ob["producto_asociado_v3"], t("Tornillo ( T-2 )"));
    EXPECT_EQ(r.capas_oportunidades[1].explicacion_v3[3].second,
              "Producto asociado a esta oportunidad en el motor: Tornillo (T-2).");
    EXPECT_EQ(r.capas_oportunidades[1].explicacion_v3[1].second,
              "Señal registrada por el motor: CRUCE. Motivo guardado: Cruce.");
    EXPECT_EQ(r.capas_oportunidades[1].explicacion_v3[6].second,
              "Referencia del motor: $1,234. Es una referencia orientativa, no una venta garantizada ni un valor por "
              "producto.");
    EXPECT_EQ(ob["detalle_prioridad_v3"], t("Score 99/100. CRUCE. Producto: Tornillo."));

    const auto& oc = r.oportunidades[2];
    EXPECT_EQ(oc["tipo_producto_v3"], t("SIN PRODUCTO IDENTIFICADO"));
    EXPECT_EQ(oc["resumen_productos_v3"], t("SIN HISTORIAL RECIENTE"));
    EXPECT_EQ(oc["evidencia_v3"],
              t("Última compra histórica hasta el corte: no registrada. Ventas de 90 días: $0; 90 días anteriores: $0. "
                "Sin venta registrada en ambos periodos de 90 días. Días con compras en 180 días: 0."));
    EXPECT_TRUE(std::get<std::string>(oc["detalle_prioridad_v3"]).starts_with("Score sin score disponible."));
    // An amount of 0.0 is quoted as a reference of $0; the null amount of the first row says that
    // none is recorded.
    EXPECT_TRUE(r.capas_oportunidades[2].explicacion_v3[6].second.starts_with("Referencia del motor: $0."));
    EXPECT_EQ(r.oportunidades[3]["color_familia"], t("#9A671B"));

    // Overdue first, then unassigned; one per client; closed ones never enter.
    const auto& top = r.inteligencia_v3->top5;
    // Two entries from four rows: the second row scores 99 but shares its client with the overdue
    // one, which already holds that client's place, and the fourth is closed.
    ASSERT_EQ(top.size(), 2u);
    EXPECT_EQ(top[0].fila["oportunidad_id"], n(x.a));
    EXPECT_EQ(top[0].fila["decision_gerencial_v3"], t("GESTIÓN VENCIDA"));
    EXPECT_EQ(top[0].fila["motivo_gerencial_v3"],
              t("Compromiso fechado para 09/07/2025; requiere revisión del responsable."));
    EXPECT_EQ(top[1].fila["decision_gerencial_v3"], t("ASIGNAR RESPONSABLE"));
    // The decision is written on the opportunities that entered the list, so a row left out does
    // not have the key at all.
    EXPECT_FALSE(r.oportunidades[1].contiene("decision_gerencial_v3"));
    EXPECT_EQ(r.oportunidades[0]["decision_gerencial_v3"], t("GESTIÓN VENCIDA"));
    EXPECT_EQ(r.inteligencia_v3->familias.size(), 4u);
    // The family name is put in upper case before grouping; the row itself had it in lower case.
    EXPECT_EQ(r.inteligencia_v3->familias[3].first, "VIZAZIZO");

    // These supervision rows hold nothing but the key, so the key alone is enough to bring over
    // the opportunity's texts and its seven explanations.
    EXPECT_EQ(r.supervision[0]["resumen_productos_v3"], t("ESPECÍFICO: Tornillo"));
    EXPECT_EQ(r.capas_supervision[0].explicacion_v3.size(), 7u);
    EXPECT_EQ(r.supervision[1]["resumen_productos_v3"], t("SIN CONTEXTO"));
    EXPECT_TRUE(r.capas_supervision[1].explicacion_v3.empty());
    EXPECT_FALSE(m.oportunidades[0].contiene("color_familia"));  // input untouched

    // No cut: empty list and the empty intelligence record, without opening the store.
    m.corte_oportunidades.reset();
    const auto vacio = iv::preparar_v3(1, m, core::database::DATA_DIR() / "no.db");
    // Without a cut the opportunities handed in are dropped from the result. The supervision rows
    // stay, and even the one that matched before now says it has no context.
    EXPECT_TRUE(vacio.oportunidades.empty());
    EXPECT_EQ(vacio.inteligencia_v3->explicacion_cobertura, "No hay ejecución Orbel con oportunidades.");
    EXPECT_EQ(vacio.supervision[0]["resumen_productos_v3"], t("SIN CONTEXTO"));
}

}  // namespace

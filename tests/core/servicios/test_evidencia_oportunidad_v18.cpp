// The evidence document of an opportunity: set-up, fallback, common end and
// the narratives, on a small store with one opportunity per case.
#include <gtest/gtest.h>

#include <string>

#include "core/plataforma/fechas.hpp"
#include "core/servicios/condiciones_comerciales.hpp"
#include "core/servicios/evidencia_oportunidad_v18.hpp"
#include "core/servicios/seguimiento_prueba.hpp"

namespace {

namespace eo = core::servicios::evidencia_oportunidad_v18;
namespace ev = core::servicios::evidencia_oportunidad_datos;
using core::plataforma::Registro;
using core::plataforma::Valor;
using pruebas::seguimiento::Almacen;
using pruebas::seguimiento::Linea;
using pruebas::seguimiento::n;
using pruebas::seguimiento::t;

bool contiene(const std::string& texto, const std::string& parte) { return texto.find(parte) != std::string::npos; }

// A store cut on 2026-03-31 (recent period from 2026-01-01, previous from
// 2025-10-03 to 2025-12-31), client 1 "CLIENTE UNO", product 1.
struct DocumentoEvidencia : ::testing::Test {
    // Members initialise in declaration order, so the store must stay above ej, whose initialiser
    // calls a.ejecucion.
    Almacen a;
    std::int64_t ej = a.ejecucion("2026-03-31");
    // Stands in for the diagnosis source. It stays empty unless a test fills por_id, which has to
    // happen before construir is called.
    ev::Inteligencia inteligencia;
    eo::Fuentes fuentes() {
        eo::Fuentes f;
        // The lambda holds the fixture's address and copies inteligencia when it runs, so entries
        // added after fuentes() returns are still seen. It ignores its argument, and it must not
        // outlive the fixture.
        f.inteligencia = [this](std::int64_t) { return inteligencia; };
        return f;
    }
    std::optional<eo::ExplicacionOportunidad> construir(std::int64_t oid) {
        return eo::construir(oid, ev::DB(), fuentes());
    }
    // The sale and cost are totals for the line, not unit prices: 80 against 110 with a quantity
    // of 2 reads in the document as $40.00 and $55.00 per unit. The document name is copied into a
    // std::string, so a temporary's c_str() may be passed.
    std::int64_t vender(const char* fecha, double venta, double costo, const char* doc, std::int64_t producto = 1,
                        double cantidad = 1.0, std::int64_t cliente = 1) {
        return a.linea({.cliente = cliente, .producto = producto, .fecha = fecha, .cantidad = cantidad,
                        .venta_neta = venta, .costo_total = costo, .documento = std::string(doc)});
    }
};

// An unknown id gives an empty optional rather than an exception, which is why the other tests
// assert the result before they dereference it.
TEST_F(DocumentoEvidencia, IdDesconocidoNoDaDocumento) { EXPECT_FALSE(construir(4242)); }

TEST_F(DocumentoEvidencia, SenalSinNarrativaPropiaUsaLaLecturaGeneralYElFinComun) {
    // Twelve lines on A and three on B make 15, so the sizes expected below, 2 and 13, together
    // account for every line sold.
    for (int i = 0; i < 12; ++i) vender("2026-03-10", 10, 5, "A");
    for (int i = 0; i < 3; ++i) vender("2026-02-10", 10, 5, "B");
    const auto oid = a.oportunidad({.ejecucion = ej, .familia = "CRECER", .detector = "SEÑAL NUEVA"});
    const auto x = construir(oid);
    ASSERT_TRUE(x);
    EXPECT_EQ(x->tipo, "GENERAL");
    EXPECT_EQ(x->titulo, "SEÑAL NUEVA");
    EXPECT_EQ(x->resumen, "Llamar");
    EXPECT_EQ(x->historia, "Llamar");
    EXPECT_EQ(x->comparacion,
              "DORVA conserva la evidencia disponible, pero esta señal todavía no tiene una narrativa específica "
              "validada.");
    EXPECT_EQ(x->titulo_lectura, "LECTURA DORVA");
    EXPECT_FALSE(x->alerta_sin_evidencia);
    // One main line per invoice; the history keeps the other 13 lines.
    ASSERT_EQ(x->principal.size(), 2u);
    // The heading goes on the first main row; the second has empty text in that column, so the
    // label is not repeated down the table.
    EXPECT_EQ(x->principal[0]["Evidencia"], t("EVIDENCIA PRINCIPAL"));
    EXPECT_EQ(x->principal[1]["Evidencia"], t(""));
    EXPECT_EQ(x->principal[1]["Factura"], t("B"));
    EXPECT_EQ(x->historico.size(), 13u);
    // The two windows have equal length and touch without overlapping: 31 + 28 + 31 = 90 days up
    // to the cut, and 29 + 30 + 31 = 90 days before them.
    EXPECT_EQ(x->periodo_reciente, "01/01/2026 a 31/03/2026");
    EXPECT_EQ(x->periodo_anterior, "03/10/2025 a 31/12/2025");
    EXPECT_EQ(x->corte, "2026-03-31");
    EXPECT_TRUE(x->historico_pre_reactivacion.empty());
    EXPECT_FALSE(x->condicion_comercial);
}

TEST_F(DocumentoEvidencia, MargenNegativoConfirmadoNombraLaPeorOperacion) {
    a.producto(7, "Aceite 1L", std::nullopt, std::string("A-100"));
    vender("2026-03-20", 90, 100, "F1", 7, 2);     // -10
    vender("2026-03-10", 80, 110, "F2", 7, 2);     // -30, worst
    // Without a tolerance for tiny differences this line would count as a third loss and change
    // the totals in the summary.
    vender("2026-03-05", 100, 100.005, "F3", 7);   // -0.005: not a loss
    vender("2026-02-01", 100, 60, "F4", 7);
    vender("2025-11-01", 100, 150, "F5", 7);       // previous period: outside the recent losses
    const auto oid = a.oportunidad({.ejecucion = ej, .producto = 7, .familia = "VIZAZIZO",
                                    .detector = "MARGEN NEGATIVO"});
    const auto x = construir(oid);
    ASSERT_TRUE(x);
    EXPECT_EQ(x->tipo, "MARGEN_NEGATIVO");
    EXPECT_EQ(x->objeto, "Aceite 1L · SKU A-100");
    EXPECT_EQ(x->titulo_lectura, "DÓNDE SE ESTÁ PERDIENDO DINERO");
    // F1 and F2 alone add up to these figures: 90 + 80 = 170 sold, 100 + 110 = 210 cost, and 210 -
    // 170 = 40 lost.
    EXPECT_EQ(x->resumen,
              "Se localizaron 2 operaciones con margen negativo en Aceite 1L · SKU A-100 dentro del periodo reciente. "
              "En conjunto venden $170.00, cuestan $210.00 y dejan una pérdida observada de $40.00.");
    EXPECT_EQ(x->comparacion,
              "La operación más desfavorable es F2 del 10/03/2026: precio por unidad $40.00, costo por unidad $55.00 y "
              "pérdida por unidad $15.00.");
    EXPECT_TRUE(contiene(x->historia, "CLIENTE UNO tiene una pérdida real en Aceite 1L · SKU A-100"));
    ASSERT_EQ(x->principal.size(), 2u);
    // F1 is the newer sale, so finding F2 first shows that the main lines are ordered by loss and
    // not by date.
    EXPECT_EQ(x->principal[0]["Factura"], t("F2"));
    // The margin is per unit: (80 - 110) / 2 = -15, which a double holds exactly, so plain
    // equality works.
    EXPECT_EQ(x->principal[0]["Margen/U"], Valor{-15.0});
    // The history holds the product's other lines, not the main ones.
    EXPECT_EQ(x->historico.size(), 3u);
    for (const auto& fila : x->historico) EXPECT_NE(fila["Factura"], t("F2"));
    EXPECT_FALSE(x->alerta_sin_evidencia);
}

TEST_F(DocumentoEvidencia, MargenNegativoSinPerdidaVigenteNombraElEstadoDeCierre) {
    vender("2026-03-20", 100, 60, "F1");
    // This sale loses 50 but falls in the previous period, so it cannot confirm the alert. F1,
    // with a margin of 40, is the one recent operation.
    vender("2025-11-01", 100, 150, "F0");
    struct Caso {
        const char* estado;
        const char* frase;
    };
    // The stored state is matched whatever its case, and "Hecha" is shown as HECHO. A state that
    // is still open gets the sentence about priority instead of the one about closure.
    const Caso casos[] = {
        {"perdido", "El caso además está cerrado como PERDIDO, por lo que debe leerse solo como antecedente."},
        {"Hecha", "El caso además está cerrado como HECHO, por lo que debe leerse solo como antecedente."},
        {"PENDIENTE", "No debe priorizarse como alerta activa mientras no exista una nueva operación negativa."},
    };
    for (const auto& c : casos) {
        // The three opportunities share every other field given here, so the state doubles as a
        // distinct key for each.
        const auto oid = a.oportunidad({.ejecucion = ej, .producto = 1, .familia = "VIZAZIZO",
                                        .detector = "MARGEN NEGATIVO", .clave = std::string(c.estado)});
        SQLite::Statement s(a.con, "UPDATE oportunidades SET estado=? WHERE oportunidad_id=?");
        s.bind(1, c.estado);
        s.bind(2, static_cast<int64_t>(oid));
        // With no explicit transaction open the update commits by itself, so the new state is in
        // place before construir reads the opportunity.
        s.exec();
        const auto x = construir(oid);
        ASSERT_TRUE(x);
        EXPECT_TRUE(x->alerta_sin_evidencia);
        EXPECT_EQ(x->titulo_lectura, "LA EVIDENCIA VIGENTE NO CONFIRMA LA ALERTA");
        EXPECT_EQ(x->comparacion, "0 de las últimas 1 operaciones del periodo reciente tienen margen negativo.");
        EXPECT_TRUE(contiene(x->historia, c.frase)) << c.estado << ": " << x->historia;
        EXPECT_TRUE(x->principal.empty());
        EXPECT_TRUE(x->causa_observable.empty());
    }
}

TEST_F(DocumentoEvidencia, NotaDeCondicionComercialSeAnade) {
    vender("2026-03-20", 100, 60, "F1");
    const auto oid = a.oportunidad({.ejecucion = ej, .producto = 1, .familia = "VIZAZIZO",
                                    .detector = "MARGEN NEGATIVO"});
    const auto opp = ev::cargar_oportunidad(oid);
    ASSERT_TRUE(opp);
    // The condition is saved against the loaded opportunity and before the document is built. The
    // expected note keeps its usual text and adds the condition at the end, with the date turned
    // from 2026-12-31 into 31/12/2026.
    core::servicios::condiciones_comerciales::guardar_condicion(n(1), *opp, t("Precio pactado"), t("2026-12-31"));
    const auto x = construir(oid);
    ASSERT_TRUE(x);
    EXPECT_TRUE(x->condicion_comercial);
    EXPECT_EQ(x->nota,
              "El score histórico se conserva para auditoría; una alerta operativa de MARGEN NEGATIVO requiere pérdida "
              "dentro del periodo vigente. Condición comercial conocida (hasta 31/12/2026): Precio pactado. Esta nota "
              "contextualiza la señal; no modifica ventas, costos ni márgenes.");
}

// A busy client: 1,300 small recent lines push every previous-period line out
// of the 1,200 newest; the totals still read the whole previous period.
TEST_F(DocumentoEvidencia, CaidaDeFacturacionCuentaElPeriodoAnteriorCompleto) {
    a.producto(2, "Harina");
    a.producto(3, "Azúcar");
    // One transaction spares a commit for each of the 1,350 inserts. It has to be closed before
    // construir, which is not handed a.con, needs to see the rows.
    a.con.exec("BEGIN");
    for (int i = 0; i < 1300; ++i) vender("2026-03-15", 1.0, 0.5, ("R" + std::to_string(i)).c_str(), 2);
    for (int i = 0; i < 50; ++i) vender("2025-11-15", 100.0, 50, ("P" + std::to_string(i)).c_str(), 3);
    a.con.exec("COMMIT");
    const auto oid = a.oportunidad({.ejecucion = ej, .familia = "RECUPERAR", .detector = "CAIDA DE FACTURACION"});
    ev::FilaInteligencia fi;
    fi.fila = Registro{{"oportunidad_id", n(oid)}};
    // These figures deliberately differ from the store's sales, which shows where each number
    // comes from: the products' drops from here, the client's totals from the store. Harina does
    // not fall, so it gets no detail row.
    fi.bajas = std::vector<Registro>{
        Registro{{"producto", t("Azúcar")}, {"producto_id_orbel", n(3)}, {"venta_anterior", Valor{5000.0}},
                 {"venta_actual", Valor{1000.0}}},
        Registro{{"producto", t("Harina")}, {"producto_id_orbel", n(2)}, {"venta_anterior", Valor{100.0}},
                 {"venta_actual", Valor{100.0}}},
    };
    // The entry is keyed by the opportunity's id, so the opportunity has to be created first.
    inteligencia.por_id[oid] = fi;
    const auto x = construir(oid);
    ASSERT_TRUE(x);
    EXPECT_EQ(x->tipo, "CAIDA_FACTURACION");
    // The store gives 50 x 100 = 5,000 before and 1,300 x 1 = 1,300 now; the difference is 3,700,
    // and 3,700 / 5,000 = 74.0%.
    EXPECT_EQ(x->resumen,
              "La facturación del cliente pasó de $5,000.00 en el periodo anterior a $1,300.00 en el reciente. Son "
              "$3,700.00 menos, una caída de 74.0%.");
    EXPECT_EQ(x->comparacion, "Periodo anterior: 03/10/2025 a 31/12/2025 · periodo reciente: 01/01/2026 a 31/03/2026.");
    ASSERT_EQ(x->detalle_filas.size(), 1u);
    // A share can exceed 100% because it divides by the client's net drop: Azúcar fell by 5,000 -
    // 1,000 = 4,000, and 4,000 / 3,700 = 108.1%.
    EXPECT_EQ(x->detalle_filas[0]["% de la caída"], t("108.1%"));
    EXPECT_TRUE(contiene(x->historia, "su facturación cayó de $5.0 mil a $1.3 mil: hoy está comprando alrededor del "
                                      "26.0% del nivel anterior. "));
    EXPECT_TRUE(contiene(x->historia, "La caída está muy concentrada: Azúcar explica por sí solo 108.1%"));
    EXPECT_EQ(x->nota, "La mayor contribución visible proviene de Azúcar: $5,000.00 antes y $1,000.00 recientemente; "
                       "explica 108.1% de la disminución calculada.");
    // The main lines come from the diagnosis' products, newest purchase first.
    ASSERT_EQ(x->principal.size(), 8u);
    // The 120 newest lines, less the eight already shown as main evidence.
    EXPECT_EQ(x->historico.size(), 112u);
}

TEST_F(DocumentoEvidencia, CaidaDeFacturacionQueSubeLoDice) {
    vender("2025-11-15", 600, 300, "P");
    vender("2026-02-15", 1000, 500, "R");
    const auto oid = a.oportunidad({.ejecucion = ej, .familia = "RECUPERAR", .detector = "CAIDA DE FACTURACION"});
    const auto x = construir(oid);
    ASSERT_TRUE(x);
    // The drop stops at zero when sales rise, so 600 to 1,000 reads as $0.00 less, not as a
    // negative amount, and no percentage follows.
    EXPECT_EQ(x->resumen, "La facturación del cliente pasó de $600.00 en el periodo anterior a $1,000.00 en el reciente. "
                          "Son $0.00 menos.");
    // The history does tell the rise: 1,000 / 600 = 166.7%. Its amounts switch to "mil" at 1,000,
    // while 600 is written in full.
    EXPECT_TRUE(contiene(x->historia, "su facturación subió de $600.00 a $1.0 mil: hoy está comprando alrededor del "
                                      "166.7% del nivel anterior. "));
    EXPECT_TRUE(x->detalle_filas.empty());
}

TEST(DocumentoEvidenciaCeldas, FormatosDeLasTablas) {
    EXPECT_EQ(eo::_money(Valor{}), "$0.00");
    EXPECT_EQ(eo::_money(t("")), "$0.00");
    EXPECT_EQ(eo::_money(Valor{-1234.5}), "$-1,234.50");
    EXPECT_EQ(eo::_money(t("1234.5")), "$1,234.50");
    // Numeric text is formatted as money, but text that does not parse as a number, here because
    // of its decimal comma, comes back unchanged.
    EXPECT_EQ(eo::_money(t("12,5")), "12,5");
    // What an empty value shows depends on the column: N/D for a cost, 0.00 for a quantity, a dash
    // for a client.
    EXPECT_EQ(eo::_cell(Valor{}, "Costo"), "N/D");
    EXPECT_EQ(eo::_cell(Valor{}, "Cantidad"), "0.00");
    EXPECT_EQ(eo::_cell(Valor{1234.5}, "Cantidad"), "1,234.50");
    EXPECT_EQ(eo::_cell(Valor{}, "Cliente"), "—");
    EXPECT_EQ(eo::_cell(Valor{12.345}, "Margen %"), "12.3%");
    EXPECT_EQ(eo::_cell(Valor{1234.56}, "Margen %"), "1,234.6%");
    EXPECT_EQ(eo::_cell(t(""), "Margen %"), "");
    // A zero is a value and not a gap, so it must not turn into the dash.
    EXPECT_EQ(eo::_cell(Valor{std::int64_t{0}}, "Factura"), "0");
    // Unlike _cell, this format adds no thousands separator, and a whole double keeps its ".0".
    EXPECT_EQ(eo::celda_detalle(Valor{1234.5}), "1234.5");
    EXPECT_EQ(eo::celda_detalle(Valor{3.0}), "3.0");
    // 2.25 and 2.5 are exact in binary, so both are true ties and go to the even digit; rounding
    // half up would give +2.3 and 3.
    EXPECT_EQ(eo::detalle::f1_signo(2.25), "+2.2");
    EXPECT_EQ(eo::detalle::f0(2.5), "2");
    // É takes two bytes in UTF-8, so the first letter has to be handled as a whole character while
    // the rest is lowered.
    EXPECT_EQ(eo::detalle::capitalizar("ÉSTE ES"), "Éste es");
}

}  // namespace

// The evidence document of an opportunity: set-up, fallback, common end and
// the narratives, on a small store with one opportunity per case.
#include <gtest/gtest.h>

#include <string>

#include "core/plataforma/fechas.hpp"
#include "core/servicios/reglas/condiciones_comerciales.hpp"
#include "core/servicios/evidencia/evidencia_oportunidad.hpp"
#include "core/almacen/lectura_registros.hpp"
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

// Matches bytes, so case and accents must agree with the document's text.
bool contiene(const std::string& texto, const std::string& parte) { return texto.find(parte) != std::string::npos; }

// A store cut on 2026-03-31 (recent period from 2026-01-01, previous from
// 2025-10-03 to 2025-12-31), client 1 "CLIENTE UNO", product 1.
struct DocumentoEvidencia : ::testing::Test {
    // Has to be declared before ej, whose initializer already inserts a run through it.
    Almacen a;
    std::int64_t ej = a.ejecucion("2026-03-31");
    // The diagnosis handed to the document. It is empty unless a test fills por_id with the
    // opportunity's id.
    ev::Inteligencia inteligencia;
    eo::Fuentes fuentes() {
        eo::Fuentes f;
        // Captures the fixture and copies inteligencia when called, so a test may fill it after
        // the sources are made but before the document is built. The returned Fuentes must not
        // outlive the fixture.
        f.inteligencia = [this](std::int64_t) { return inteligencia; };
        return f;
    }
    // The document is built from ev::DB(), not from a.con, so the tests that open a transaction
    // commit it before calling this.
    std::optional<eo::ExplicacionOportunidad> construir(std::int64_t oid) {
        return eo::construir(oid, ev::DB(), fuentes());
    }
    // The recovery engine's figures of the client in the run.
    void instantanea(const std::vector<std::pair<std::string, Valor>>& campos, std::int64_t cliente = 1) {
        // Column names and marks grow in the same loop, so both lists keep the order of campos.
        // Names are joined into the SQL and must be real columns; values are bound.
        std::string cols = "ejecucion_id, cliente_id_orbel", marcas = "?, ?";
        for (const auto& [c, v] : campos) {
            cols += ", " + c;
            marcas += ", ?";
        }
        SQLite::Statement s(a.con, "INSERT INTO resultado_cliente (" + cols + ") VALUES (" + marcas + ")");
        s.bind(1, static_cast<int64_t>(ej));
        s.bind(2, static_cast<int64_t>(cliente));
        // Places 1 and 2 belong to the run and the client. Four fields therefore make six marks,
        // and their values take places 3 to 6.
        int i = 3;
        for (const auto& [c, v] : campos) core::servicios::lectura_registros::enlazar(s, i++, v);
        s.exec();
    }
    // The totals are of the whole line, not per unit: a sale of 80 with quantity 2 has a unit
    // price of 40.
    std::int64_t vender(const char* fecha, double venta, double costo, const char* doc, std::int64_t producto = 1,
                        double cantidad = 1.0, std::int64_t cliente = 1) {
        // The document number is copied into a std::string, so a c_str() of a temporary may be
        // passed, but a null pointer may not.
        return a.linea({.cliente = cliente,
                        .producto = producto,
                        .fecha = fecha,
                        .cantidad = cantidad,
                        .venta_neta = venta,
                        .costo_total = costo,
                        .documento = std::string(doc)});
    }
};

// An unknown id yields an empty optional, not an exception or a blank document.
TEST_F(DocumentoEvidencia, IdDesconocidoNoDaDocumento) { EXPECT_FALSE(construir(4242)); }

// A detector that no narrative handles still gives a full document: type GENERAL, the detector as
// title, and the same main lines, history and periods as the others.
TEST_F(DocumentoEvidencia, SenalSinNarrativaPropiaUsaLaLecturaGeneralYElFinComun) {
    // Fifteen lines on only two invoices, so a main table picked per line and one picked per
    // invoice give different sizes.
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
    EXPECT_EQ(x->principal[0]["Evidencia"], t("EVIDENCIA PRINCIPAL"));
    // Only the first main row carries the label; the following ones leave the cell empty, not
    // null.
    EXPECT_EQ(x->principal[1]["Evidencia"], t(""));
    EXPECT_EQ(x->principal[1]["Factura"], t("B"));
    EXPECT_EQ(x->historico.size(), 13u);
    // Both periods span 90 days with their ends included: 31 + 28 + 31 days up to the cut, and 29
    // + 30 + 31 days before them.
    EXPECT_EQ(x->periodo_reciente, "01/01/2026 a 31/03/2026");
    EXPECT_EQ(x->periodo_anterior, "03/10/2025 a 31/12/2025");
    // The cut keeps its ISO form, while the periods are already written day first.
    EXPECT_EQ(x->corte, "2026-03-31");
    EXPECT_TRUE(x->historico_pre_reactivacion.empty());
    EXPECT_FALSE(x->condicion_comercial);
}

TEST_F(DocumentoEvidencia, MargenNegativoConfirmadoNombraLaPeorOperacion) {
    // With a SKU the product is named "Aceite 1L · SKU A-100"; product 1, which has none, reads
    // "PRODUCTO UNO · código 1" in other tests.
    a.producto(7, "Aceite 1L", std::nullopt, std::string("A-100"));
    // The first two lines sell two units each, so total and unit figures differ and a mix-up
    // between them would show in the texts.
    vender("2026-03-20", 90, 100, "F1", 7, 2);    // -10
    vender("2026-03-10", 80, 110, "F2", 7, 2);    // -30, worst
    vender("2026-03-05", 100, 100.005, "F3", 7);  // -0.005: not a loss
    // Floating point puts this difference just beyond half a cent, so a bare comparison with
    // -0.005 would count it as a third loss.
    vender("2026-03-04", 10, 10.005, "F6", 7);    // -0.005 computed as -0.0050000000000008: not a loss either
    vender("2026-02-01", 100, 60, "F4", 7);
    vender("2025-11-01", 100, 150, "F5", 7);  // previous period: outside the recent losses
    const auto oid =
        a.oportunidad({.ejecucion = ej, .producto = 7, .familia = "VIZAZIZO", .detector = "MARGEN NEGATIVO"});
    const auto x = construir(oid);
    ASSERT_TRUE(x);
    EXPECT_EQ(x->tipo, "MARGEN_NEGATIVO");
    EXPECT_EQ(x->objeto, "Aceite 1L · SKU A-100");
    EXPECT_EQ(x->titulo_lectura, "DÓNDE SE ESTÁ PERDIENDO DINERO");
    // Only F1 and F2 count: 90 + 80 = 170 sold, 100 + 110 = 210 in cost, 40 lost.
    EXPECT_EQ(x->resumen,
              "Se localizaron 2 operaciones con margen negativo en Aceite 1L · SKU A-100 dentro del periodo reciente. "
              "En conjunto venden $170.00, cuestan $210.00 y dejan una pérdida observada de $40.00.");
    // Per unit, F2 sells at 80 / 2 = 40 and costs 110 / 2 = 55. It is the worst both in total, -30
    // against -10, and per unit, -15 against -5.
    EXPECT_EQ(x->comparacion,
              "La operación más desfavorable es F2 del 10/03/2026: precio por unidad $40.00, costo por unidad $55.00 y "
              "pérdida por unidad $15.00.");
    EXPECT_TRUE(contiene(x->historia, "CLIENTE UNO tiene una pérdida real en Aceite 1L · SKU A-100"));
    ASSERT_EQ(x->principal.size(), 2u);
    // The worst loss leads even though F1 is the newer sale.
    EXPECT_EQ(x->principal[0]["Factura"], t("F2"));
    EXPECT_EQ(x->principal[0]["Margen/U"], Valor{-15.0});
    // The history holds the product's other lines, not the main ones.
    EXPECT_EQ(x->historico.size(), 4u);
    // Six lines less the two main ones leave F3, F6, F4 and F5. The previous period's loss is thus
    // still shown, but only as history.
    for (const auto& fila : x->historico) EXPECT_NE(fila["Factura"], t("F2"));
    EXPECT_FALSE(x->alerta_sin_evidencia);
}

// The only loss lies in the previous period, so the alert is not confirmed and the text depends on
// whether the case is closed.
TEST_F(DocumentoEvidencia, MargenNegativoSinPerdidaVigenteNombraElEstadoDeCierre) {
    // The one recent operation earns 40; the loss of 50 in November is too old to confirm
    // anything.
    vender("2026-03-20", 100, 60, "F1");
    vender("2025-11-01", 100, 150, "F0");
    struct Caso {
        const char* estado;
        const char* frase;
    };
    // Closing states are recognised in other spellings: "perdido" is told as PERDIDO and "Hecha"
    // as HECHO. An open state gets the advice not to prioritise the case.
    const Caso casos[] = {
        {"perdido", "El caso además está cerrado como PERDIDO, por lo que debe leerse solo como antecedente."},
        {"Hecha", "El caso además está cerrado como HECHO, por lo que debe leerse solo como antecedente."},
        {"PENDIENTE", "No debe priorizarse como alerta activa mientras no exista una nueva operación negativa."},
    };
    for (const auto& c : casos) {
        // Each pass adds another opportunity for the same run and product, with the state's text
        // as its own key.
        const auto oid = a.oportunidad({.ejecucion = ej,
                                        .producto = 1,
                                        .familia = "VIZAZIZO",
                                        .detector = "MARGEN NEGATIVO",
                                        .clave = std::string(c.estado)});
        // Written straight into the row, so the document meets the raw spelling and has to
        // normalise it itself.
        SQLite::Statement s(a.con, "UPDATE oportunidades SET estado=? WHERE oportunidad_id=?");
        s.bind(1, c.estado);
        s.bind(2, static_cast<int64_t>(oid));
        s.exec();
        const auto x = construir(oid);
        ASSERT_TRUE(x);
        EXPECT_TRUE(x->alerta_sin_evidencia);
        EXPECT_EQ(x->titulo_lectura, "LA EVIDENCIA VIGENTE NO CONFIRMA LA ALERTA");
        // The count covers recent operations only, hence one operation and no loss; F0 is not
        // among them.
        EXPECT_EQ(x->comparacion, "0 de las últimas 1 operaciones del periodo reciente tienen margen negativo.");
        EXPECT_TRUE(contiene(x->historia, c.frase)) << c.estado << ": " << x->historia;
        // Without a confirmed loss there is neither main evidence nor a cause, so F0 must not
        // appear here as proof.
        EXPECT_TRUE(x->principal.empty());
        EXPECT_TRUE(x->causa_observable.empty());
    }
}

TEST_F(DocumentoEvidencia, NotaDeCondicionComercialSeAnade) {
    vender("2026-03-20", 100, 60, "F1");
    const auto oid =
        a.oportunidad({.ejecucion = ej, .producto = 1, .familia = "VIZAZIZO", .detector = "MARGEN NEGATIVO"});
    // The condition is saved from the opportunity as the evidence module loads it, so the row must
    // exist first.
    const auto opp = ev::cargar_oportunidad(oid);
    ASSERT_TRUE(opp);
    // Saved before the document is built, which is when the condition is looked up.
    core::servicios::condiciones_comerciales::guardar_condicion(n(1), *opp, t("Precio pactado"), t("2026-12-31"));
    const auto x = construir(oid);
    ASSERT_TRUE(x);
    EXPECT_TRUE(x->condicion_comercial);
    // The usual note of the negative margin comes first and the condition is appended, with its
    // ISO end date turned to day first.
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
    // One transaction for all 1,350 inserts; otherwise SQLite would commit each one separately and
    // slow the test.
    a.con.exec("BEGIN");
    // The recent lines add up to 1,300 x 1.00 = 1,300 and the previous ones to 50 x 100.00 =
    // 5,000. Every recent line is newer, so the 1,200 newest hold none of the previous period.
    for (int i = 0; i < 1300; ++i) vender("2026-03-15", 1.0, 0.5, ("R" + std::to_string(i)).c_str(), 2);
    for (int i = 0; i < 50; ++i) vender("2025-11-15", 100.0, 50, ("P" + std::to_string(i)).c_str(), 3);
    a.con.exec("COMMIT");
    const auto oid = a.oportunidad({.ejecucion = ej, .familia = "RECUPERAR", .detector = "CAIDA DE FACTURACION"});
    ev::FilaInteligencia fi;
    // The diagnosis gives one product that falls by 4,000 and one that stays level at 100.
    fi.fila = Registro{{"oportunidad_id", n(oid)}};
    fi.bajas = std::vector<Registro>{
        Registro{{"producto", t("Azúcar")},
                 {"producto_id_orbel", n(3)},
                 {"venta_anterior", Valor{5000.0}},
                 {"venta_actual", Valor{1000.0}}},
        Registro{{"producto", t("Harina")},
                 {"producto_id_orbel", n(2)},
                 {"venta_anterior", Valor{100.0}},
                 {"venta_actual", Valor{100.0}}},
    };
    // Keyed by the same id as the row inside; it must be in place before construir asks for the
    // diagnosis.
    inteligencia.por_id[oid] = fi;
    const auto x = construir(oid);
    ASSERT_TRUE(x);
    EXPECT_EQ(x->tipo, "CAIDA_FACTURACION");
    // 5,000 - 1,300 = 3,700 less, and 3,700 / 5,000 = 74.0%. Totals taken from the loaded lines
    // alone would find nothing sold before.
    EXPECT_EQ(x->resumen,
              "La facturación del cliente pasó de $5,000.00 en el periodo anterior a $1,300.00 en el reciente. Son "
              "$3,700.00 menos, una caída de 74.0%.");
    EXPECT_EQ(x->comparacion, "Periodo anterior: 03/10/2025 a 31/12/2025 · periodo reciente: 01/01/2026 a 31/03/2026.");
    // Harina did not fall, so only Azúcar gets a row. Its share is 4,000 / 3,700 = 108.1%: a share
    // may pass 100% because sales of other products offset part of its fall.
    ASSERT_EQ(x->detalle_filas.size(), 1u);
    EXPECT_EQ(x->detalle_filas[0]["% de la caída"], t("108.1%"));
    // 1,300 / 5,000 = 26.0%. The narrative shortens amounts to thousands, unlike the summary,
    // which prints them to the cent.
    EXPECT_TRUE(contiene(x->historia,
                         "su facturación cayó de $5.0 mil a $1.3 mil: hoy está comprando alrededor del "
                         "26.0% del nivel anterior. "));
    // A single product that explains this much is told as a concentrated fall; the next test
    // covers the spread one.
    EXPECT_TRUE(contiene(x->historia, "La caída está muy concentrada: Azúcar explica por sí solo 108.1%"));
    EXPECT_EQ(x->nota,
              "La mayor contribución visible proviene de Azúcar: $5,000.00 antes y $1,000.00 recientemente; "
              "explica 108.1% de la disminución calculada.");
    // The main lines come from the diagnosis' products, newest purchase first.
    ASSERT_EQ(x->principal.size(), 8u);
    // The 120 newest lines, less the eight already shown as main evidence.
    EXPECT_EQ(x->historico.size(), 112u);
}

TEST_F(DocumentoEvidencia, CaidaDeFacturacionOrdenaProductosPorParticipacion) {
    // The client falls from 1,000 to 600, so each product's share is measured against 400.
    vender("2025-11-15", 1000, 500, "P");
    vender("2026-02-15", 600, 300, "R");
    const auto oid = a.oportunidad({.ejecucion = ej, .familia = "RECUPERAR", .detector = "CAIDA DE FACTURACION"});
    // These rows carry no product id, so the shares have to come from the name and the two
    // amounts.
    const auto baja = [](const char* p, double antes, double ahora) {
        return Registro{{"producto", t(p)}, {"venta_anterior", Valor{antes}}, {"venta_actual", Valor{ahora}}};
    };
    ev::FilaInteligencia fi;
    fi.fila = Registro{{"oportunidad_id", n(oid)}};
    // The falls are 50, 240, 50 and 60, while E grows by 10. Over 400 they give A 12.5%, B 60.0%,
    // C 12.5% and D 15.0%.
    fi.bajas = std::vector<Registro>{baja("A", 100, 50), baja("B", 300, 60), baja("C", 50, 0), baja("D", 60, 0),
                                     baja("E", 10, 20)};
    inteligencia.por_id[oid] = fi;
    const auto x = construir(oid);
    ASSERT_TRUE(x);
    EXPECT_EQ(x->resumen,
              "La facturación del cliente pasó de $1,000.00 en el periodo anterior a $600.00 en el reciente. "
              "Son $400.00 menos, una caída de 40.0%.");
    std::vector<std::string> orden;
    for (const auto& f : x->detalle_filas)
        orden.push_back(std::get<std::string>(f["Producto"]) + " " + std::get<std::string>(f["% de la caída"]));
    // Ordered by share, largest first, with E left out because it did not fall. A and C tie and
    // keep the order they were given in.
    EXPECT_EQ(orden, (std::vector<std::string>{"B 60.0%", "D 15.0%", "A 12.5%", "C 12.5%"}));
    // The client keeps 600 / 1,000 = 60.0% of its level. B's 60.0% still reads as a fall spread
    // over several lines, and the four shares add up to 100.0%.
    EXPECT_TRUE(contiene(x->historia,
                         "hoy está comprando alrededor del 60.0% del nivel anterior. La caída se reparte "
                         "entre varias líneas: B es la principal con 60.0%, y los productos principales "
                         "explican cerca de 100.0% de la disminución."));
    // Once a later run no longer lists the case, its figures are its own cut's, never today's.
    a.ejecucion("2026-04-30");
    // Same opportunity and same sales; only the newer run changes the wording from "hoy" to the
    // date of the case's own cut.
    const auto antigua = construir(oid);
    ASSERT_TRUE(antigua);
    EXPECT_TRUE(contiene(antigua->historia,
                         "$600.00: al corte del 31/03/2026 compraba alrededor del 60.0% del nivel "
                         "anterior."))
        << antigua->historia;
    // Searches the whole narrative, so no other sentence may speak of today either.
    EXPECT_FALSE(contiene(antigua->historia, "hoy")) << antigua->historia;
}

// When billing rises, the document must say so instead of printing a negative fall.
TEST_F(DocumentoEvidencia, CaidaDeFacturacionQueSubeLoDice) {
    vender("2025-11-5", 600, 300, "P");  // a date without zero padding still counts in its period
    vender("2026-02-15", 1000, 500, "R");
    const auto oid = a.oportunidad({.ejecucion = ej, .familia = "RECUPERAR", .detector = "CAIDA DE FACTURACION"});
    const auto x = construir(oid);
    ASSERT_TRUE(x);
    // 1,000 - 600 = 400 more: the amount is shown without sign, the wording turns to "más" and no
    // percentage is given.
    EXPECT_EQ(x->resumen,
              "La facturación del cliente pasó de $600.00 en el periodo anterior a $1,000.00 en el reciente. "
              "Son $400.00 más: en estos periodos no hay caída de facturación.");
    EXPECT_TRUE(contiene(x->historia,
                         "su facturación subió de $600.00 a $1.0 mil: la caída que originó el caso no se observa en "
                         "estos periodos. "));
    EXPECT_FALSE(contiene(x->historia, "muestra una caída relevante"));
    // The test supplies no diagnosis, so there are no products to list.
    EXPECT_TRUE(x->detalle_filas.empty());
}

// Tells a fall in margin apart by its two parts, unit price and unit cost, and compares the totals
// of both periods.
TEST_F(DocumentoEvidencia, MargenDeterioradoExplicaPrecioYCosto) {
    vender("2025-11-10", 100, 60, "P1", 1, 10);  // 40%, unit price 10, cost 6
    vender("2026-02-10", 100, 80, "R1", 1, 10);  // 20%, unit cost 8
    vender("2026-03-10", 100, 75, "R2", 1, 10);  // 25%
    const auto oid =
        a.oportunidad({.ejecucion = ej, .producto = 1, .familia = "VIZAZIZO", .detector = "MARGEN DETERIORADO"});
    const auto x = construir(oid);
    ASSERT_TRUE(x);
    EXPECT_EQ(x->tipo, "MARGEN_DETERIORADO");
    // Before: (100 - 60) / 100 = 40.0%. Recent: 200 sold less 155 in cost leaves 45 / 200 = 22.5%.
    // The difference is given in points, 17.5, not as a percentage of the old margin.
    EXPECT_EQ(x->resumen,
              "El margen agregado de PRODUCTO UNO · código 1 pasó de 40.0% en el periodo anterior a 22.5% en "
              "el reciente, una reducción de 17.5 puntos porcentuales.");
    // The price is 10 in both periods. The cost goes from 6 to 155 / 20 = 7.75, which is 29.2%
    // more, so the cost is named as the cause.
    EXPECT_EQ(x->causa_observable,
              "El precio unitario se mantuvo prácticamente estable; el costo unitario subió 29.2%. El "
              "deterioro se concentra principalmente en el aumento del costo.");
    // Both recent margins, 20% and 25%, are compared with the earlier aggregate of 40%, not with
    // the recent one.
    EXPECT_EQ(x->recurrencia, "2 operaciones recientes quedaron por debajo del margen agregado del periodo anterior.");
    ASSERT_EQ(x->principal.size(), 2u);
    // R1 leads with the lower margin although R2 is newer.
    EXPECT_EQ(x->principal[0]["Factura"], t("R1"));  // lowest margin first
    EXPECT_EQ(x->principal[0]["Margen %"], Valor{20.0});
}

// The same opportunity is told twice: against the engine's peer reference, and then from the
// client's own prices when there is none.
TEST_F(DocumentoEvidencia, BrechaDePrecioConReferenciaYSinElla) {
    vender("2025-11-10", 100, 50, "P1", 1, 10);
    vender("2026-02-10", 90, 50, "R1", 1, 10);
    const auto oid =
        a.oportunidad({.ejecucion = ej, .producto = 1, .familia = "VIZAZIZO", .detector = "BRECHA DE PRECIO"});
    auto f = fuentes();
    // Stands in for the price engine with a one-row table for client 1 and product 1, so the
    // reference does not depend on peers' sales in the store.
    f.motor_precio = [](std::int64_t, core::plataforma::Fecha) {
        core::plataforma::Tabla tabla;
        tabla.agregar_columna("cliente_id_orbel", core::plataforma::Columna(std::vector<std::int64_t>{1}));
        tabla.agregar_columna("producto_id_orbel", core::plataforma::Columna(std::vector<std::int64_t>{1}));
        // Agrees with the recent sale, 90 / 10 = 9.00 per unit.
        tabla.agregar_columna("precio_actual", core::plataforma::Columna(std::vector<double>{9.0}));
        tabla.agregar_columna("precio_peer", core::plataforma::Columna(std::vector<double>{12.0}));
        tabla.agregar_columna("clientes_peer", core::plataforma::Columna(std::vector<std::int64_t>{6}));
        // The source arrives as a code; the document spells it out in the summary and prints it
        // with spaces in the comparison.
        tabla.agregar_columna("fuente_referencia",
                              core::plataforma::Columna(std::vector<std::string>{"PRODUCTO+SEGMENTO"}));
        tabla.agregar_columna("subtipo_precio",
                              core::plataforma::Columna(std::vector<std::string>{"PRECIO BAJO PEER"}));
        return tabla;
    };
    const auto x = eo::construir(oid, ev::DB(), f);
    ASSERT_TRUE(x);
    EXPECT_EQ(x->tipo, "PRECIO");
    // The gap is measured against the reference: (12 - 9) / 12 = 25.0%. Measured against the
    // current price it would be 33.3%.
    EXPECT_EQ(x->resumen,
              "El precio actual de PRODUCTO UNO · código 1 es $9.00 por unidad. La referencia del motor es "
              "$12.00 por unidad, construida con clientes comparables del mismo producto y segmento (6 "
              "clientes comparables). El precio observado está 25.0% por debajo de esa referencia.");
    EXPECT_EQ(x->comparacion,
              "Precio observado: $9.00 · Referencia peer: $12.00 · Brecha: 25.0% · Historial propio: "
              "todavía insuficiente · Fuente: PRODUCTO + SEGMENTO.");
    EXPECT_EQ(x->clasificacion_lectura, "PRECIO BAJO PEER");
    // The unit cost is 50 / 10 = 5 in both periods, so only the price moved.
    EXPECT_EQ(x->causa_observable, "El costo unitario se mantuvo prácticamente estable.");

    // A later run makes the engine run again; this time it has no row for the client.
    a.ejecucion("2026-03-31");
    // An empty table, without even the columns, must be taken as no reference and not as an error.
    f.motor_precio = [](std::int64_t, core::plataforma::Fecha) { return core::plataforma::Tabla{}; };
    const auto y = eo::construir(oid, ev::DB(), f);
    ASSERT_TRUE(y);
    // Falls back on the client's own sales: 100 / 10 = 10.00 before and 90 / 10 = 9.00 now, a
    // change of -10.0%.
    EXPECT_EQ(y->resumen, "El precio unitario de PRODUCTO UNO · código 1 pasó de $10.00 a $9.00 (-10.0%).");
    EXPECT_EQ(y->comparacion,
              "No fue posible recuperar la referencia peer original; se muestra el historial propio de "
              "03/10/2025–31/12/2025 frente a 01/01/2026–31/03/2026.");
    // Losing the peer reference does not by itself mark the case as lacking evidence.
    EXPECT_FALSE(y->alerta_sin_evidencia);
}

// Reads the number of days from the recommended action's free text; nothing is returned when the
// phrase is not there.
TEST_F(DocumentoEvidencia, VentanaDelMotorEnLaAccionRecomendada) {
    struct Caso {
        const char* accion;
        std::optional<std::int64_t> dias;
    };
    // Letter case and accents do not matter, but the number must be in digits and followed by the
    // plural, so "1 día" gives nothing. The first match wins, 3 over 9, and leading zeros are
    // dropped, 007 being 7.
    const Caso casos[] = {
        {"Contactar en los PRÓXIMOS 7 DÍAS", 7},
        {"próximos 7 días", 7},
        {"proximos 7 dias", 7},
        {"próximos siete días", std::nullopt},
        {"próximos 1 día", std::nullopt},
        {"próximos 3 días y próximos 9 días", 3},
        {"próximos 007 días", 7},
        {"", std::nullopt},
    };
    for (const auto& c : casos) EXPECT_EQ(eo::detalle::dias_ventana_motor(c.accion), c.dias) << c.accion;
}

TEST_F(DocumentoEvidencia, RecompraProximaYProximaCompraConElEjemploDeFechas) {
    // Two runs share this cut; the opportunities below belong to the second one, ej24, and not to
    // the fixture's run of 2026.
    a.ejecucion("2024-04-20");
    const std::int64_t ej24 = a.ejecucion("2024-04-20");
    // The gaps are 30, 33 and 29 days, 2024 being a leap year, so the median is 30.
    for (const char* fecha : {"2024-01-05", "2024-02-04", "2024-03-08", "2024-04-06"}) vender(fecha, 100, 50, "F");
    // A next-purchase opportunity whose product was bought on four days is told as a product repurchase.
    const auto oid = a.oportunidad(
        {.ejecucion = ej24, .producto = 1, .familia = "ANTICIPAR", .detector = "PROXIMA COMPRA DEL CLIENTE"});
    // The 12 days in this text are where the estimated window of the comparison comes from.
    a.con.exec("UPDATE oportunidades SET accion_recomendada='Llamar en los PRÓXIMOS 12 DÍAS' WHERE oportunidad_id=" +
               std::to_string(oid));
    auto f = fuentes();
    // The hierarchy always answers next purchase, so the change to a product repurchase below is
    // the builder's own decision.
    f.jerarquia = [](const Registro&) { return std::string("PRÓXIMA COMPRA DEL CLIENTE"); };
    const auto x = eo::construir(oid, ev::DB(), f);
    ASSERT_TRUE(x);
    EXPECT_EQ(x->tipo, "RECOMPRA_PROXIMA");
    EXPECT_EQ(x->titulo, "RECOMPRA PRÓXIMA DE PRODUCTO");
    EXPECT_EQ(x->resumen,
              "PRODUCTO UNO · código 1 se ha comprado en 4 fechas y su intervalo mediano observado es de "
              "aproximadamente 30 días. La última compra fue el 06/04/2024.");
    // From 6 April to the cut on 20 April there are 14 days; 12 days after the cut is 2 May. The
    // window counts from the cut, not from the last purchase.
    EXPECT_EQ(x->comparacion,
              "Días transcurridos desde la última compra al corte: 14 · Ventana estimada: 12 días después del "
              "corte · Fecha límite orientativa: 02/05/2024.");
    EXPECT_EQ(x->recurrencia, "Histórico del producto: 4 fechas de compra.");
    // Four lines were sold and three are main evidence. They share document F but not the day, so
    // they are not merged into one.
    EXPECT_EQ(x->principal.size(), 3u);

    // Without a product it stays the client's next purchase, with the engine's date.
    const auto cli = a.oportunidad({.ejecucion = ej24,
                                    .familia = "ANTICIPAR",
                                    .detector = "PROXIMA COMPRA DEL CLIENTE",
                                    .clave = std::string("cli")});
    {
        // Inserted by hand because instantanea writes to the fixture's run ej, while this
        // opportunity belongs to ej24. The block also finalizes the statement before the document
        // is built.
        SQLite::Statement s(a.con,
                            "INSERT INTO resultado_cliente (ejecucion_id, cliente_id_orbel, fecha_proxima_compra) "
                            "VALUES (?, 1, '2024-05-10')");
        s.bind(1, static_cast<int64_t>(ej24));
        s.exec();
    }
    const auto y = eo::construir(cli, ev::DB(), f);
    ASSERT_TRUE(y);
    EXPECT_EQ(y->tipo, "PROXIMA_COMPRA_CLIENTE");
    // The engine's stored date rules: from 20 April to 10 May there are 20 days.
    EXPECT_EQ(y->comparacion, "Fecha estimada por el motor: 10/05/2024 · 20 días después del corte.");
    // The median of 30 days after the purchase of 6 April would give 6 May. The note shows both
    // dates when they differ, so the reader knows which one is official.
    EXPECT_TRUE(contiene(y->nota,
                         " El intervalo mediano visible sugeriría 06/05/2024, mientras la fecha oficial guardada "
                         "por el motor es 10/05/2024;"));
}

// A missing figure in the snapshot must read as N/D, never as a sale of zero.
TEST_F(DocumentoEvidencia, RecuperarClienteSinVentaHabitualConocidaDiceND) {
    vender("2026-01-05", 100, 50, "F");
    // The usual sale is left out on purpose. The 85 days match the sale above: 26 in January, 28
    // in February and 31 in March.
    instantanea({{"ciclo_habitual", Valor{30.0}},
                 {"dias_sin_compra", n(85)},
                 {"ultima_compra", t("2026-01-05")},
                 {"venta_90d", Valor{100.0}}});
    const auto oid = a.oportunidad({.ejecucion = ej, .familia = "RECUPERAR", .detector = "CICLO"});
    const auto x = construir(oid);
    ASSERT_TRUE(x);
    EXPECT_EQ(x->tipo, "RECUPERAR_CLIENTE");
    EXPECT_EQ(x->titulo_lectura, "POR QUÉ DORVA LO CLASIFICA COMO RECUPERAR CLIENTE");
    // 85 / 30 = 2.83, printed as 2.8 times the usual cycle.
    EXPECT_EQ(x->resumen,
              "La última compra fue el 05/01/2026 y al corte lleva 85 días sin actividad. Su ciclo habitual "
              "registrado es de aproximadamente 30 días, por lo que ya lleva 2.8 veces su ciclo normal sin "
              "volver a comprar.");
    EXPECT_EQ(x->comparacion, "Venta habitual de referencia: N/D · venta de 90 días: $100.00.");
}

// A busy client: the year's purchases count every line of the year, not only
// the 1,200 newest.
TEST_F(DocumentoEvidencia, RecompraVencidaCuentaLasComprasDelAnoCompleto) {
    a.con.exec("BEGIN");
    // Same day and same document, so these lines are one purchase of 1,250.00. They alone fill the
    // 1,200 newest lines.
    for (int i = 0; i < 1250; ++i) vender("2026-01-10", 1.0, 0.5, "R");  // one purchase, 1,250 lines
    vender("2025-06-10", 500.0, 200.0, "V");                             // outside the loaded lines
    a.con.exec("COMMIT");
    // The 80 days run from 10 January to the cut on 31 March.
    instantanea({{"ciclo_habitual", Valor{30.0}}, {"dias_sin_compra", n(80)}, {"ultima_compra", t("2026-01-10")}});
    const auto oid = a.oportunidad({.ejecucion = ej, .familia = "RECUPERAR", .detector = "RECOMPRA VENCIDA"});
    const auto x = construir(oid);
    ASSERT_TRUE(x);
    EXPECT_EQ(x->tipo, "RECOMPRA_VENCIDA");
    // The threshold is 38 days, not the cycle of 30: 10 January plus 38 days is 17 February, and
    // 80 - 38 = 42 days late.
    EXPECT_EQ(x->resumen,
              "El cliente suele volver a comprar aproximadamente cada 30 días. Su última compra fue el "
              "10/01/2026; el umbral operativo de recompra se alcanzó alrededor del 17/02/2026 y al corte "
              "acumula 42 días de atraso.");
    EXPECT_EQ(x->comparacion,
              "Última compra: 10/01/2026 · ciclo habitual: 30.0 días · umbral de vencimiento: 38 días · "
              "días sin compra: 80.");
    // The two purchases are 1,250 and 500: 1,750 in total, shown as $1.8 mil, with a median of
    // 875. Counting only the loaded lines would give one purchase of 1,200.
    EXPECT_TRUE(contiene(x->historia,
                         "CLIENTE UNO realizó 2 compras en los últimos 12 meses por $1.8 mil en total, con "
                         "un importe mediano de $875.00 por evento. "))
        << x->historia;
}

TEST_F(DocumentoEvidencia, CrossSellYProductosSinRecompra) {
    a.producto(2, "Harina");
    a.producto(3, "Azúcar");
    // The client buys Harina but has not bought Azúcar, the product the opportunity proposes.
    vender("2026-03-01", 100, 50, "F", 2);
    const auto cross = a.oportunidad({.ejecucion = ej, .producto = 3, .familia = "CRECER", .detector = "CROSS-SELL"});
    const auto x = construir(cross);
    ASSERT_TRUE(x);
    EXPECT_EQ(x->tipo, "CROSS_SELL");
    EXPECT_EQ(x->clasificacion_lectura, "VENTA CRUZADA");
    EXPECT_TRUE(contiene(x->resumen, "DORVA propone Azúcar."));
    EXPECT_EQ(x->nota,
              "Solo la compra del producto objetivo resuelve esta oportunidad; comprar otros artículos no debe "
              "cerrarla.");

    // Sold only now, so that the cross-sell document above was built while the client had no
    // purchase of its target.
    vender("2025-08-01", 100, 50, "G", 3);
    vender("2025-09-01", 100, 50, "H", 3);
    // The detector carries the count in its text; with one product the object and the summary must
    // come out in the singular.
    const auto sin = a.oportunidad(
        {.ejecucion = ej, .familia = "RECUPERAR", .detector = "1 SKU ABANDONADOS", .clave = std::string("sin")});
    ev::FilaInteligencia fi;
    fi.fila = Registro{{"oportunidad_id", n(sin)}};
    // This diagnosis gives only the product and its situation, without amounts, so the last date
    // has to come from the sales.
    fi.bajas = std::vector<Registro>{
        Registro{{"producto", t("Azúcar")}, {"producto_id_orbel", n(3)}, {"situacion", t("SIN COMPRA RECIENTE")}}};
    inteligencia.por_id[sin] = fi;
    const auto y = construir(sin);
    ASSERT_TRUE(y);
    EXPECT_EQ(y->tipo, "PRODUCTO_SIN_RECOMPRA");
    EXPECT_EQ(y->objeto, "1 producto sin recompra");
    EXPECT_TRUE(contiene(y->resumen,
                         "DORVA detectó 1 producto que antes formaba parte de sus compras y dejó de "
                         "aparecer"));
    ASSERT_EQ(y->detalle_filas.size(), 1u);
    // From 1 September 2025 to the cut on 31 March 2026 there are 211 days.
    EXPECT_EQ(y->comparacion,
              "El caso más atrasado visible es Azúcar: última compra 01/09/2025 y 211 días sin volver a "
              "aparecer.");
    ASSERT_EQ(y->principal.size(), 1u);
    // The product is represented by its last purchase, H; the August one, G, is not main evidence.
    EXPECT_EQ(y->principal[0]["Factura"], t("H"));
}

TEST_F(DocumentoEvidencia, ReactivacionSeparaElHistorialAnterior) {
    // Four monthly purchases followed by a silence of more than 21 months, which makes the
    // purchase of January 2026 a restart.
    for (const char* fecha : {"2024-01-01", "2024-02-01", "2024-03-01", "2024-04-01"}) vender(fecha, 100, 50, "A");
    vender("2026-01-10", 100, 50, "B");
    vender("2026-02-10", 100, 50, "C");
    // The restart has to be stored before the document is built, with the same cut as the run.
    core::servicios::reactivacion_operativa_v1::persistir_reactivaciones(a.con, 1, std::string("2026-03-31"));
    const auto oid = a.oportunidad({.ejecucion = ej, .familia = "RECUPERAR", .detector = "CICLO"});
    const auto x = construir(oid);
    ASSERT_TRUE(x);
    ASSERT_TRUE(x->reactivacion);
    EXPECT_EQ(x->reactivacion->fecha_reactivacion, "2026-01-10");
    // The four lines of 2024 move to a table of their own, so they neither count as recent
    // evidence nor get lost.
    ASSERT_EQ(x->historico_pre_reactivacion.size(), 4u);
    // Ten columns, fewer than the thirteen of the main table printed in the console test.
    EXPECT_EQ(x->historico_pre_reactivacion[0].size(), 10u);
    // Newest first: the last purchase before the silence opens the table.
    EXPECT_EQ(x->historico_pre_reactivacion[0]["Fecha"], t("2024-04-01"));
    EXPECT_EQ(x->tipo, "RECUPERAR_CLIENTE");
    // Only the lines since the restart are evidence of the current stage.
    EXPECT_EQ(x->principal.size(), 2u);
    EXPECT_EQ(x->nota,
              "El cliente inició una nueva etapa operativa el 10/01/2026; el riesgo actual se evalúa desde esa "
              "reactivación y el historial anterior queda solo como contexto.");
}

// Checks the plain text form: heading, data line, reading, cause and tables, in the format the
// console prints.
TEST_F(DocumentoEvidencia, TextoDelDocumentoParaLaConsola) {
    vender("2026-03-20", 90, 100, "F1", 1, 2);
    const auto oid =
        a.oportunidad({.ejecucion = ej, .producto = 1, .familia = "VIZAZIZO", .detector = "MARGEN NEGATIVO"});
    const auto x = construir(oid);
    ASSERT_TRUE(x);
    const std::string texto = eo::texto_documento(*x);
    // The first line joins client, title and score out of 100, and the document's parts follow
    // below it.
    EXPECT_EQ(texto.substr(0, texto.find('\n')), "CLIENTE UNO · MARGEN NEGATIVO · 50/100");
    EXPECT_TRUE(
        contiene(texto, "Familia: VIZAZIZO   ·   Corte: 2026-03-31   ·   Periodo reciente: 01/01/2026 a 31/03/2026"));
    // With one operation the noun is singular, while the sentence keeps its plural verb.
    EXPECT_TRUE(contiene(texto, "DÓNDE SE ESTÁ PERDIENDO DINERO\nSe localizaron 1 operación con margen negativo"));
    EXPECT_TRUE(contiene(texto, "CAUSA OBSERVABLE\nLa pérdida se demuestra"));
    // The margin is -10 / 90 = -11.1% of the sale. With two units the price is 45, the cost 50 and
    // the loss 5 each. A product without SKU prints SIN SKU.
    EXPECT_TRUE(contiene(texto,
                         "== EVIDENCIA CLAVE · operaciones que ayudan a comprobar la lectura\n"
                         "Evidencia | Fecha | Factura | Cliente | SKU | Producto | Cantidad | Venta | Costo | "
                         "Margen % | P.U. | C.U. | Margen/U\n"
                         "EVIDENCIA PRINCIPAL | 2026-03-20 | F1 | CLIENTE UNO | SIN SKU | PRODUCTO UNO | 2.00 | "
                         "$90.00 | $100.00 | -11.1% | $45.00 | $50.00 | -$5.00\n"));
    // The only sale is already main evidence, so the history is empty and a sentence takes the
    // place of its table.
    EXPECT_TRUE(contiene(texto, "No hay histórico transaccional suficiente para este alcance."));
}

TEST(DocumentoEvidenciaCeldas, FormatosDeLasTablas) {
    // Null and empty text both count as zero money. Text that reads as a number is formatted, and
    // "12,5", which does not, comes back as it was.
    EXPECT_EQ(eo::_money(Valor{}), "$0.00");
    EXPECT_EQ(eo::_money(t("")), "$0.00");
    // The minus sign goes before the currency sign.
    EXPECT_EQ(eo::_money(Valor{-1234.5}), "-$1,234.50");
    EXPECT_EQ(eo::_money(t("1234.5")), "$1,234.50");
    EXPECT_EQ(eo::_money(t("12,5")), "12,5");
    // The column's name decides how a cell is shown, null included: an unknown cost is N/D, a
    // quantity 0.00 and a text column a dash.
    EXPECT_EQ(eo::_cell(Valor{}, "Costo"), "N/D");
    EXPECT_EQ(eo::_cell(Valor{}, "Cantidad"), "0.00");
    EXPECT_EQ(eo::_cell(Valor{1234.5}, "Cantidad"), "1,234.50");
    EXPECT_EQ(eo::_cell(Valor{}, "Cliente"), "—");
    EXPECT_EQ(eo::_cell(Valor{12.345}, "Margen %"), "12.3%");
    EXPECT_EQ(eo::_cell(Valor{1234.56}, "Margen %"), "1,234.6%");
    // Empty text stays empty in a percentage column; it is not turned into 0.0%.
    EXPECT_EQ(eo::_cell(t(""), "Margen %"), "");
    // An integer zero is a value, so it must not be shown as the dash of a missing one.
    EXPECT_EQ(eo::_cell(Valor{std::int64_t{0}}, "Factura"), "0");
    // Detail cells keep the number as it is, without thousands separators, and a whole double
    // still shows its ".0".
    EXPECT_EQ(eo::celda_detalle(Valor{1234.5}), "1234.5");
    EXPECT_EQ(eo::celda_detalle(Valor{3.0}), "3.0");
    // Ties go to the even digit: 2.25 is exact in binary and gives 2.2, not 2.3. The plus sign is
    // written for positive numbers.
    EXPECT_EQ(eo::detalle::f1_signo(2.25), "+2.2");
    // The same tie rule without decimals: 2.5 gives 2, not 3.
    EXPECT_EQ(eo::detalle::f0(2.5), "2");
    // Only the first letter stays upper case. It takes two bytes in UTF-8, so working byte by byte
    // would not handle it or the É that follows.
    EXPECT_EQ(eo::detalle::capitalizar("ÉSTE ES"), "Éste es");
}

}  // namespace

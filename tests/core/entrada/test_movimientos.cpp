/*
 * Checks how a sales line is classified as sale, adjustment, exclusion or review, from single
 * cells up to a whole table and its printed summary. Text is normalized first, the type and status
 * rules then give a treatment and a reason, and the table pass goes further by looking at quantity
 * and net sale on lines that would count as sales. The helper table supplies the four input
 * columns, and classification appends four result columns to a copy.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "core/entrada/movimientos.hpp"
#include "core/plataforma/errores.hpp"
#include "core/almacen/almacen_prueba.hpp"

using namespace core::movimientos;
using core::plataforma::Celda;
using core::plataforma::ColumnaCeldas;
using core::plataforma::TablaCeldas;

namespace {

// An empty optional becomes a null cell, which the rules treat differently from a zero: a null
// amount leaves an invoice as a sale, a zero does not.
struct Linea {
    std::optional<std::string> tipo, estado;
    std::optional<double> cantidad, venta;
};

TablaCeldas tabla(const std::vector<Linea>& lineas) {
    ColumnaCeldas tipo("tipo_documento"), estado("estado_documento"), cantidad("cantidad"), venta("venta_neta");
    for (const auto& l : lineas) {
        // Each column gets one cell per line, null or not, so index i means the same line in all
        // four columns.
        l.tipo ? tipo.agregar_texto(*l.tipo) : tipo.agregar_nulo();
        l.estado ? estado.agregar_texto(*l.estado) : estado.agregar_nulo();
        l.cantidad ? cantidad.agregar_real(*l.cantidad) : cantidad.agregar_nulo();
        l.venta ? venta.agregar_real(*l.venta) : venta.agregar_nulo();
    }
    TablaCeldas t;
    // The row count comes from the input list, so an empty list still gives a table with four
    // columns and zero rows.
    t.fijar_filas(lineas.size());
    t.agregar_columna(std::move(tipo));
    t.agregar_columna(std::move(estado));
    t.agregar_columna(std::move(cantidad));
    t.agregar_columna(std::move(venta));
    return t;
}

}  // namespace

// Normalizing trims the ends, upper-cases and drops accents, and "ß" becomes "SS". Null and NaN
// both become empty text, while an integer becomes its digits.
TEST(Movimientos, NormalizarValor) {
    EXPECT_EQ(normalizar_valor(" Devolución "), "DEVOLUCION");
    EXPECT_EQ(normalizar_valor("ñandú"), "NANDU");
    // Inner blanks are kept as they are. That is why the same text with two spaces ends as REVISAR
    // in the rules below instead of matching the credit note.
    EXPECT_EQ(normalizar_valor("Nota  de crédito"), "NOTA  DE CREDITO");
    EXPECT_EQ(normalizar_valor("straße"), "STRASSE");
    EXPECT_EQ(normalizar_valor(Celda::nula()), "");
    EXPECT_EQ(normalizar_valor(Celda::de_real(std::nan(""))), "");
    EXPECT_EQ(normalizar_valor(Celda::de_entero(101)), "101");
}

TEST(Movimientos, TablaDeReglas) {
    struct Caso {
        std::optional<std::string> tipo, estado;
        std::string tratamiento, motivo;
    };
    const std::optional<std::string> nada;
    // The rows pin the order of the rules. A cancellation in either the type or the status wins
    // over the rest, even with a null type; sample, return and bonus words win over "Factura", so
    // "Devolución de factura" is an adjustment. "Anulada" does not count as a cancellation, and an
    // unknown or null type goes to review.
    const std::vector<Caso> casos = {
        {"Factura", "Cancelada", "EXCLUIR", "Documento cancelado"},
        {"Factura cancelada", "Vigente", "EXCLUIR", "Documento cancelado"},
        {"Nota de crédito", "CANCELADO", "EXCLUIR", "Documento cancelado"},
        {"Factura", "Anulada", "VENTA", "Factura comercial"},
        {"Factura de muestra", nada, "EXCLUIR", "Muestra comercial"},
        {"Devolución de factura", nada, "AJUSTE", "Devolución"},
        {"Factura con bonificación", nada, "AJUSTE", "Bonificación"},
        {" devolución ", nada, "AJUSTE", "Devolución"},
        {"DEVOLUC.", nada, "AJUSTE", "Devolución"},
        {"Nota crédito", nada, "AJUSTE", "Nota de crédito"},
        {"NC-0012", nada, "AJUSTE", "Nota de crédito"},
        {"ncr", nada, "AJUSTE", "Nota de crédito"},
        {"Nota  de crédito", nada, "REVISAR", "Movimiento no reconocido"},
        {nada, nada, "REVISAR", "Movimiento no reconocido"},
        {nada, "cancelado", "EXCLUIR", "Documento cancelado"},
        {"Remisión", "Vigente", "REVISAR", "Movimiento no reconocido"},
    };
    for (const auto& c : casos) {
        const Celda t = c.tipo ? Celda::de_texto(*c.tipo) : Celda::nula();
        const Celda e = c.estado ? Celda::de_texto(*c.estado) : Celda::nula();
        const auto r = clasificar_movimiento(t, e);
        EXPECT_EQ(r.tratamiento, c.tratamiento) << c.tipo.value_or("<nulo>") << " / " << c.estado.value_or("<nulo>");
        EXPECT_EQ(r.motivo, c.motivo) << c.tipo.value_or("<nulo>");
        // Both flags follow from the treatment: sales and adjustments count towards the sales
        // amount, but a purchase event comes from a sale alone.
        const bool suma = r.tratamiento == "VENTA" || r.tratamiento == "AJUSTE";
        EXPECT_EQ(r.afecta_venta, suma ? 1 : 0);
        EXPECT_EQ(r.genera_evento_compra, r.tratamiento == "VENTA" ? 1 : 0);
    }
    // A numeric type is read as the text "101", which matches no rule, so it goes to review
    // instead of failing.
    EXPECT_EQ(clasificar_movimiento(Celda::de_entero(101), Celda::nula()).tratamiento, "REVISAR");
}

TEST(Movimientos, AjustesDeLineasDeVentaSinVentaReal) {
    const std::optional<double> nada;
    const std::vector<Linea> lineas = {
        {"FACTURA", "VIGENTE", 5, 0},        // 0
        {"FACTURA", "VIGENTE", 0, 0},        // 1
        {"FACTURA", "VIGENTE", -2, 150},     // 2
        {"FACTURA", "VIGENTE", 0, 80},       // 3
        {"FACTURA", "VIGENTE", 3, -50},      // 4
        {"FACTURA", "VIGENTE", 0, nada},     // 5
        {"FACTURA", "VIGENTE", nada, 0},     // 6
        {"FACTURA", "VIGENTE", 2, 100},      // 7
        {"DEVOLUCION", "VIGENTE", -1, -30},  // 8
        {"FACTURA", "CANCELADA", 0, 0},      // 9
        {"XYZ", "VIGENTE", 1, 0},            // 10
        {"FACTURA", "VIGENTE", -0.0, -0.0},  // 11
    };
    const auto origen = tabla(lineas);
    TablaCeldas entrada = origen;
    // A marker attribute, looked up in the result below to prove that classification carries
    // attributes over.
    entrada.atributos["calidad_datos_v3"] = {{"version", "x"}};
    const auto r = clasificar_dataframe(entrada);
    const std::vector<std::pair<std::string, std::string>> esperado = {
        {"AJUSTE", "Producto sin cobro (bonificación en especie)"},
        {"AJUSTE", "Sin cantidad ni importe comercial"},
        {"AJUSTE", "Ajuste de unidades sin venta positiva"},
        {"AJUSTE", "Movimiento sin unidades positivas"},
        {"AJUSTE", "Movimiento sin unidades positivas"},
        {"VENTA", "Factura comercial"},
        {"VENTA", "Factura comercial"},
        {"VENTA", "Factura comercial"},
        {"AJUSTE", "Devolución"},
        {"EXCLUIR", "Documento cancelado"},
        {"REVISAR", "Movimiento no reconocido"},
        {"AJUSTE", "Sin cantidad ni importe comercial"},
    };
    // Stops here on a wrong row count, since the loop indexes the result by the expected rows.
    ASSERT_EQ(r.filas(), esperado.size());
    for (std::size_t i = 0; i < esperado.size(); ++i) {
        EXPECT_EQ(r.columna("tratamiento_movimiento").texto(i), esperado[i].first) << i;
        EXPECT_EQ(r.columna("motivo_clasificacion").texto(i), esperado[i].second) << i;
        const bool ajuste = esperado[i].first == "AJUSTE";
        if (ajuste) {
            EXPECT_EQ(r.columna("afecta_venta").entero(i), 1);
            EXPECT_EQ(r.columna("genera_evento_compra").entero(i), 0);
        }
    }
    // the input is untouched and the attributes travel with the copy
    EXPECT_EQ(entrada.num_columnas(), 4u);
    EXPECT_EQ(r.nombres(), (std::vector<std::string>{"tipo_documento", "estado_documento", "cantidad", "venta_neta",
                                                     "tratamiento_movimiento", "afecta_venta", "genera_evento_compra",
                                                     "motivo_clasificacion"}));
    EXPECT_EQ(r.atributos.at("calidad_datos_v3")["version"], "x");
    // classifying again replaces the four columns in place
    EXPECT_EQ(clasificar_dataframe(r).num_columnas(), 8u);
}

TEST(Movimientos, TablaVaciaYColumnasFaltantes) {
    // With no rows the result still has its full shape: 4 input columns plus 4 result columns.
    const auto r = clasificar_dataframe(tabla({}));
    EXPECT_EQ(r.filas(), 0u);
    EXPECT_EQ(r.num_columnas(), 8u);
    TablaCeldas sin_cantidad;
    // Zero rows do not hide a missing column. Both "cantidad" and "venta_neta" are absent, and the
    // error names the former, in single quotes.
    sin_cantidad.fijar_filas(0);
    sin_cantidad.agregar_columna(ColumnaCeldas("tipo_documento"));
    sin_cantidad.agregar_columna(ColumnaCeldas("estado_documento"));
    try {
        clasificar_dataframe(sin_cantidad);
        FAIL() << "sin error";
    } catch (const core::plataforma::ErrorClave& e) {
        EXPECT_STREQ(e.what(), "'cantidad'");
    }
}

TEST(Movimientos, InformeDeClasificacion) {
    const auto r = clasificar_dataframe(
        tabla({{"FACTURA", "VIGENTE", 1, 10}, {"FACTURA", "VIGENTE", 2, 20}, {"RARO", "VIGENTE", 1, 5}}));
    // The capture has to exist before the summary is printed, and its text is read afterwards.
    almacen_prueba::Captura captura;
    mostrar_resumen(r);
    const std::string salida = captura.texto();
    EXPECT_NE(salida.find(" ORBEL COMERCIAL - CLASIFICACIÓN DE MOVIMIENTOS"), std::string::npos);
    // The two treatments stand on consecutive lines, so those with no lines, such as AJUSTE here,
    // are not printed between them.
    EXPECT_NE(salida.find("RESUMEN GENERAL\nVENTA                2 líneas\nREVISAR              1 líneas\n"),
              std::string::npos);
    EXPECT_NE(salida.find("AVISO | Hay 1 líneas con movimientos que requieren revisión."), std::string::npos);
    const auto linea_factura = salida.find("FACTURA");
    ASSERT_NE(linea_factura, std::string::npos);
    EXPECT_LT(linea_factura, salida.find("RARO"));  // most lines first
}

/*
 * Drives the column mapping screen through its widgets and signals, with hand-built proposals and
 * a fixed column list in place of a real file. The tests hand a proposal to a fresh screen, find a
 * field's row with the fila helper, change combo boxes and read the confidence label or the
 * emitted selection. Rows and emitted entries are expected to follow ORDEN_MAPEO, so they are
 * compared by position. The title, the buttons and the frames are looked up by object name, which
 * makes those names part of what is checked.
 */
#include <gtest/gtest.h>

#include <QFrame>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QSignalSpy>

#include <string>
#include <vector>

#include "ui/rueda_prueba.hpp"
#include "ui/importacion/mapeo.hpp"

namespace {

using core::mapeador::Propuestas;
using ui::importacion::mapeo::PantallaMapeo;
using ui::importacion::mapeo::Seleccion;

// A proposal for every target field, none of them placed.
Propuestas propuesta_vacia() {
    // Entries are pushed in ORDEN_MAPEO order, the same order the tests expect of the rows. Each
    // key must be known to campo_orbel, since its result is dereferenced here.
    Propuestas r;
    for (const auto& clave : core::mapeador::ORDEN_MAPEO()) {
        const auto* campo = core::mapeador::campo_orbel(clave);
        r.push_back({clave, campo->nombre, campo->obligatorio, std::nullopt, 0.0, std::nullopt});
    }
    return r;
}

// Edits the entry in place through the pointer that buscar returns, so campo must already be in p.
void proponer(Propuestas& p, const std::string& campo, std::optional<std::string> columna, double confianza) {
    auto* x = core::mapeador::buscar(p, campo);
    x->campo_origen = std::move(columna);
    x->confianza = confianza;
}

// The order matters: entry 0 of a combo box is "No disponible", so column i sits at combo index i
// + 1 and "Cliente" is index 2. No proposal below names "Extra", which leaves it free for a manual
// choice.
const std::vector<std::string> COLUMNAS = {"Fecha", "Cliente", "Nombre", "Importe", "Total", "Extra"};

// Covers each confidence wording at least once, plus a column missing from COLUMNAS and an empty
// column name. Fields not named here, such as vendedor, stay without a column at confidence 0.
Propuestas propuesta_de_prueba() {
    Propuestas p = propuesta_vacia();
    proponer(p, "fecha", "Fecha", 92);
    proponer(p, "id_cliente", "Cliente", 72);
    proponer(p, "razon_social", "Nombre", 60);
    proponer(p, "venta_neta", "Importe", 87.5);         // half to even: 88
    proponer(p, "venta_con_impuestos", "Total", 86.5);  // half to even: 86
    proponer(p, "sku", "No Existe", 90);                // not a column of the file
    proponer(p, "producto", "", 40);
    return p;
}

// The row frame of a field: its label, combo box and confidence label.
struct Fila {
    // The screen owns these widgets, so a Fila is valid only while its PantallaMapeo lives.
    QLabel* nombre;
    QComboBox* combo;
    QLabel* confianza;
};

Fila fila(PantallaMapeo& p, const std::string& campo) {
    for (const auto& [clave, combo] : p.combos) {
        if (clave != campo) continue;
        // The combo's parent is the row frame. Restricting the search to direct children keeps
        // nested labels out, and the positions rely on the name label being a child of the row
        // before the confidence label.
        auto etiquetas = combo->parentWidget()->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly);
        return {etiquetas.at(0), combo, etiquetas.at(1)};
    }
    ADD_FAILURE() << "sin fila " << campo;
    return {nullptr, nullptr, nullptr};
}

TEST(PantallaMapeo, FilasConSuPropuestaYSuConfianza) {
    PantallaMapeo p(COLUMNAS, propuesta_de_prueba());
    ASSERT_EQ(p.combos.size(), core::mapeador::ORDEN_MAPEO().size());
    for (std::size_t i = 0; i < p.combos.size(); ++i) EXPECT_EQ(p.combos[i].first, core::mapeador::ORDEN_MAPEO()[i]);

    struct Caso {
        const char* campo;
        const char* nombre;
        const char* elegido;
        const char* texto;
        const char* objeto;
    };
    // The label and the combo box are judged apart: sku keeps "Alta · 90%" although its column is
    // absent and the combo falls back to "No disponible". An empty column name, as for producto,
    // counts as no proposal and hides its confidence of 40.
    const Caso casos[] = {
        {"fecha", "Fecha *", "Fecha", "Alta · 92%", "confianzaAlta"},
        {"id_cliente", nullptr, "Cliente", "Media · 72%", "confianzaMedia"},
        {"razon_social", "Razón Social / Cliente *", "Nombre", "Revisar · 60%", "confianzaRevisar"},
        {"venta_neta", nullptr, "Importe", "Alta · 88%", "confianzaAlta"},
        {"venta_con_impuestos", nullptr, "Total", "Alta · 86%", "confianzaAlta"},
        {"sku", nullptr, "No disponible", "Alta · 90%", "confianzaAlta"},
        {"producto", nullptr, "No disponible", "No disponible", "confianzaNo"},
        {"vendedor", nullptr, "No disponible", "No disponible", "confianzaNo"},
    };
    for (const Caso& c : casos) {
        const Fila f = fila(p, c.campo);
        if (c.nombre) EXPECT_EQ(f.nombre->text(), QString::fromUtf8(c.nombre)) << c.campo;
        EXPECT_EQ(f.combo->currentText(), QString::fromUtf8(c.elegido)) << c.campo;
        EXPECT_EQ(f.confianza->text(), QString::fromUtf8(c.texto)) << c.campo;
        EXPECT_EQ(f.confianza->objectName(), c.objeto) << c.campo;
    }
    // Optional fields show their name alone.
    const auto* vendedor = core::mapeador::campo_orbel("vendedor");
    ASSERT_FALSE(vendedor->obligatorio);
    EXPECT_EQ(fila(p, "vendedor").nombre->text(), QString::fromStdString(vendedor->nombre));

    // Every combo box lists "No disponible" then every column in file order.
    const QComboBox* combo = fila(p, "marca").combo;
    ASSERT_EQ(combo->count(), static_cast<int>(COLUMNAS.size()) + 1);
    EXPECT_EQ(combo->itemText(0), "No disponible");
    // Null data marks the entry that stands for no column; the others carry the column name as
    // data.
    EXPECT_TRUE(combo->itemData(0).isNull());
    for (std::size_t i = 0; i < COLUMNAS.size(); ++i) {
        EXPECT_EQ(combo->itemText(static_cast<int>(i) + 1).toStdString(), COLUMNAS[i]);
        EXPECT_EQ(combo->itemData(static_cast<int>(i) + 1).toString().toStdString(), COLUMNAS[i]);
    }
}

TEST(PantallaMapeo, CambiosManuales) {
    PantallaMapeo p(COLUMNAS, propuesta_de_prueba());
    const Fila f = fila(p, "fecha");
    // Setting the index from code counts as a manual choice too: the label drops the percentage at
    // once.
    f.combo->setCurrentIndex(f.combo->findText("Extra"));
    EXPECT_EQ(f.confianza->text(), "Confirmado");
    EXPECT_EQ(f.confianza->objectName(), "confianzaConfirmada");
    // Choosing index 0 by hand shows the same state as a field with no proposal, not "Confirmado".
    f.combo->setCurrentIndex(0);
    EXPECT_EQ(f.confianza->text(), "No disponible");
    EXPECT_EQ(f.confianza->objectName(), "confianzaNo");
    // Back to the proposed column: still a manual choice.
    f.combo->setCurrentIndex(f.combo->findText("Fecha"));
    EXPECT_EQ(f.confianza->text(), "Confirmado");
    // Other rows are untouched.
    EXPECT_EQ(fila(p, "id_cliente").confianza->text(), QString::fromUtf8("Media · 72%"));
}

TEST(PantallaMapeo, ContinuarEmiteUnaEntradaPorFilaEnOrden) {
    PantallaMapeo p(COLUMNAS, propuesta_de_prueba());
    // A spy records only what is emitted after it is built, so it has to come before the click.
    QSignalSpy continuar(&p, &PantallaMapeo::continuar_solicitado);
    // The same column for two fields is passed on as it is.
    const Fila f = fila(p, "zona");
    f.combo->setCurrentIndex(f.combo->findText("Cliente"));
    auto* boton = p.findChild<QPushButton*>("botonPrincipal");
    ASSERT_NE(boton, nullptr);
    EXPECT_EQ(boton->text(), "Continuar");
    boton->click();
    ASSERT_EQ(continuar.count(), 1);
    const auto emitido = continuar.at(0).at(0).value<Seleccion>();
    ASSERT_EQ(emitido.size(), core::mapeador::ORDEN_MAPEO().size());
    for (std::size_t i = 0; i < emitido.size(); ++i) EXPECT_EQ(emitido[i].first, core::mapeador::ORDEN_MAPEO()[i]);
    EXPECT_EQ(emitido[0].second, std::optional<std::string>("Fecha"));
    EXPECT_EQ(emitido[1].second, std::optional<std::string>("Cliente"));
    EXPECT_EQ(emitido[3].second, std::nullopt);  // sku: proposed column not in the file
    for (const auto& [campo, columna] : emitido) {
        if (campo == "zona") EXPECT_EQ(columna, std::optional<std::string>("Cliente"));
    }
}

TEST(PantallaMapeo, TodoNoDisponibleYVolverConservaLasElecciones) {
    PantallaMapeo p(COLUMNAS, propuesta_vacia());
    QSignalSpy volver(&p, &PantallaMapeo::volver_solicitado);
    QSignalSpy continuar(&p, &PantallaMapeo::continuar_solicitado);
    const Fila f = fila(p, "cantidad");
    f.combo->setCurrentIndex(2);
    p.findChild<QPushButton*>("botonSecundario")->click();
    EXPECT_EQ(volver.count(), 1);
    EXPECT_EQ(continuar.count(), 0);
    EXPECT_EQ(f.combo->currentText(), "Cliente");

    f.combo->setCurrentIndex(0);
    // Every field is unset by now, required ones such as fecha included, and the signal still goes
    // out: the screen itself does not refuse an empty mapping.
    p.continuar();
    ASSERT_EQ(continuar.count(), 1);
    for (const auto& [campo, columna] : continuar.at(0).at(0).value<Seleccion>()) {
        EXPECT_FALSE(columna.has_value()) << campo;
    }
}

TEST(PantallaMapeo, ArbolYCabecera) {
    PantallaMapeo p(COLUMNAS, propuesta_vacia());
    EXPECT_EQ(p.findChild<QLabel*>("tituloMapeo")->text(), "Mapeo de columnas");
    EXPECT_EQ(p.findChild<QLabel*>("descripcionMapeo")->text(),
              QString::fromUtf8("Orbel propuso automáticamente las columnas. Revisa las asignaciones y corrige solo "
                                "lo necesario."));
    auto* cabecera = p.findChild<QFrame*>("cabeceraMapeo");
    ASSERT_NE(cabecera, nullptr);
    QStringList textos;
    for (auto* l : cabecera->findChildren<QLabel*>()) textos << l->text();
    EXPECT_EQ(textos, (QStringList{"Campo Orbel", "Columna del archivo", "Confianza"}));
    EXPECT_EQ(p.findChildren<QFrame*>("filaMapeo").size(), static_cast<int>(p.combos.size()));
}

// Scrolling the list over a combo box scrolls the list and keeps every
// choice and its confidence; once the user focused a combo the wheel chooses.
TEST(PantallaMapeo, LaRuedaSobreUnaEleccionDesplazaLaLista) {
    PantallaMapeo p(COLUMNAS, propuesta_de_prueba());
    // Short enough that the rows overflow the viewport; the assert on maximum() below confirms it,
    // since without overflow the wheel would have nothing to move.
    p.resize(1000, 420);
    p.show();
    p.activateWindow();
    // A widget reports hasFocus() only in the active window, so the second half of the test needs
    // this wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&p));
    const Seleccion antes = p.seleccion();
    auto* barra = p.findChild<QScrollArea*>()->verticalScrollBar();
    ASSERT_GT(barra->maximum(), 0);

    const Fila f = fila(p, "fecha");
    pruebas::rueda_abajo(f.combo);
    EXPECT_GT(barra->value(), 0);
    EXPECT_EQ(p.seleccion(), antes);
    EXPECT_EQ(f.confianza->text(), QString::fromUtf8("Alta · 92%"));

    const Fila g = fila(p, "id_cliente");
    g.combo->setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(g.combo->hasFocus());
    // Read after the first wheel has already scrolled the list, so the last check proves that the
    // second one moved nothing more.
    const int desplazamiento = barra->value();
    pruebas::rueda_abajo(g.combo);
    // The wheel moves the choice from "Cliente" (index 2) to "Nombre" (index 3), and that counts
    // as manual.
    EXPECT_EQ(g.combo->currentText(), "Nombre");
    EXPECT_EQ(g.confianza->text(), "Confirmado");
    EXPECT_EQ(barra->value(), desplazamiento);
}

}  // namespace

// A field whose proposal had competing columns shows why under its row, and
// the screen says how many such fields there are.
TEST(PantallaMapeo, ColumnasEnCompetenciaSeMuestranAntesDeConfirmar) {
    Propuestas p = propuesta_de_prueba();
    core::mapeador::buscar(p, "venta_neta")->competencia =
        "Venta Neta / Sin Impuestos: se tomó 'Importe' y no 'Total'.";
    PantallaMapeo pantalla(COLUMNAS, p);
    ASSERT_NE(pantalla.aviso_competencia, nullptr);
    EXPECT_TRUE(pantalla.aviso_competencia->text().contains(QString::fromUtf8("1 campo tiene más de una columna")));
    ASSERT_EQ(pantalla.notas_competencia.size(), 1u);
    EXPECT_EQ(pantalla.notas_competencia[0].first, "venta_neta");
    EXPECT_EQ(pantalla.notas_competencia[0].second->text().toStdString(),
              "Venta Neta / Sin Impuestos: se tomó 'Importe' y no 'Total'.");
    // Without competing columns the notice is not created at all: its pointer is null, not an
    // empty label.
    PantallaMapeo sin(COLUMNAS, propuesta_de_prueba());
    EXPECT_EQ(sin.aviso_competencia, nullptr);
}

// The installers that put the changes panel on a built screen, and the
// adjustments of rendered follow-up cards, on small widget trees.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QVariantMap>

#include "ui/seguimiento/ajustes_tarjetas_seguimiento.hpp"
#include "ui/seguimiento/seguimiento_evolucion_integrado.hpp"

namespace {

namespace sg = ui::seguimiento;
namespace es = core::servicios::evolucion_seguimiento_v1;

// Answers every request with an empty detail and ignores the path and the company, so the panel
// can be built without a database.
sg::FuentesPanel vacia() {
    return {[](const std::filesystem::path&, std::optional<std::int64_t>) { return es::DetalleUltimaCarga{}; }};
}

// Outside a running event loop, processEvents leaves deferred deletions pending, so they are sent
// explicitly. Handling them can post more events, hence the three rounds.
void vaciar_eventos() {
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST(InstalarPanel, ScrollGeneralConservaOrdenEstirarYAlineacion) {
    QWidget pantalla;
    auto* raiz = new QVBoxLayout(&pantalla);
    // An unusual spacing, so that finding 7 in the inner layout later shows it was copied and is
    // not a default.
    raiz->setSpacing(7);
    auto* titulo = new QHBoxLayout();
    titulo->addWidget(new QLabel("SEGUIMIENTO"));
    raiz->addLayout(titulo, 0);
    auto* franja = new QLabel("ATENCIÓN GERENCIAL");
    raiz->addWidget(franja, 0);
    // The items cover the kinds that have to survive the move: nested layouts, widgets, one with
    // an alignment, one with a stretch factor and a bare spacer.
    auto* cuerpo = new QHBoxLayout();
    raiz->addLayout(cuerpo, 1);
    auto* estado = new QLabel("estado");
    raiz->addWidget(estado, 0, Qt::AlignRight);
    raiz->addStretch(0);

    QScrollArea* area = sg::habilitar_scroll_general(&pantalla);
    ASSERT_NE(area, nullptr);
    // A second call finds the existing area and returns it; wrapping again would nest one scroll
    // inside another.
    EXPECT_EQ(sg::habilitar_scroll_general(&pantalla), area);
    EXPECT_EQ(raiz->count(), 1);
    EXPECT_EQ(raiz->itemAt(0)->widget(), area);
    EXPECT_EQ(area->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    auto* capa = qobject_cast<QVBoxLayout*>(area->widget()->layout());
    ASSERT_NE(capa, nullptr);
    ASSERT_EQ(capa->count(), 5);
    // The same layout objects are moved, not rebuilt, so pointers the screen holds to them stay
    // valid.
    EXPECT_EQ(capa->itemAt(0)->layout(), titulo);
    EXPECT_EQ(capa->itemAt(1)->widget(), franja);
    EXPECT_EQ(capa->itemAt(2)->layout(), cuerpo);
    EXPECT_EQ(capa->stretch(2), 1);
    EXPECT_EQ(capa->itemAt(3)->widget(), estado);
    EXPECT_EQ(capa->itemAt(3)->alignment(), Qt::AlignRight);
    EXPECT_NE(capa->itemAt(4)->spacerItem(), nullptr);
    EXPECT_EQ(capa->spacing(), 7);
    EXPECT_EQ(capa->contentsMargins(), QMargins(0, 0, 0, 0));

    // The panel goes first in the scrolled content, once.
    auto* panel = sg::integrar_panel(&pantalla, nullptr, vacia());
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(sg::integrar_panel(&pantalla, nullptr, vacia()), panel);
    EXPECT_EQ(capa->itemAt(0)->widget(), panel);
    // Five moved items plus one panel: the repeated call added nothing.
    EXPECT_EQ(capa->count(), 6);
    // The test names no file, so this is the path the panel gets by default.
    EXPECT_EQ(panel->db_path.filename(), "orbel_comercial.db");
    EXPECT_EQ(panel->db_path.parent_path().filename(), "data");
}

TEST(InstalarPanel, SinCapaNadaYSinEnvolverVaALaCapaPropia) {
    QWidget sin_capa;
    // A widget without a layout offers no place to insert anything: both installers return null
    // and must leave no stray children behind.
    EXPECT_EQ(sg::habilitar_scroll_general(&sin_capa), nullptr);
    EXPECT_EQ(sg::integrar_panel(&sin_capa, nullptr, vacia()), nullptr);
    EXPECT_TRUE(sin_capa.findChildren<QWidget*>().isEmpty());

    QWidget pantalla;
    pantalla.setProperty("empresa_id", 3);
    auto* raiz = new QVBoxLayout(&pantalla);
    raiz->addWidget(new QLabel("contenido"));
    auto* panel = sg::integrar_panel(&pantalla, nullptr, vacia());
    ASSERT_NE(panel, nullptr);
    // Without the scroll area the panel goes straight into the screen's own layout, still ahead of
    // the existing content.
    EXPECT_EQ(raiz->itemAt(0)->widget(), panel);
    // The company comes from the property set on the screen before installing; nobody passes it to
    // the panel.
    EXPECT_EQ(panel->empresa_id, 3);
}

TEST(InstalarPanel, EmpresaDesdeLaPantalla) {
    // Each case has at most one usable id. Zero, negative numbers and text that is no number are
    // passed over and the search goes on, while numeric text such as "2" is accepted. In a record
    // both empresa_id and id are tried, so -1 gives way to "7". With nothing usable the result is
    // empty, not zero.
    struct Caso {
        QVariant empresa_id, empresa_id_actual, id_empresa, empresa_actual;
        std::optional<std::int64_t> esperado;
    } casos[] = {
        {0, 3, {}, {}, 3},
        {"2", {}, {}, {}, 2},
        {"x", {}, 5, {}, 5},
        {{}, {}, {}, QVariantMap{{"id", 4}}, 4},
        {{}, {}, {}, QVariantMap{{"empresa_id", -1}, {"id", "7"}}, 7},
        {{}, {}, {}, "no es un registro", std::nullopt},
    };
    for (const auto& c : casos) {
        QWidget w;
        // Setting an invalid QVariant leaves the dynamic property unset, so the empty entries act
        // as properties the screen does not have.
        w.setProperty("empresa_id", c.empresa_id);
        w.setProperty("empresa_id_actual", c.empresa_id_actual);
        w.setProperty("id_empresa", c.id_empresa);
        w.setProperty("empresa_actual", c.empresa_actual);
        EXPECT_EQ(sg::_empresa_id_desde_widget(&w), c.esperado);
    }
}

// A case card as the follow-up board renders one.
QWidget* tarjeta(QWidget* padre, const QString& estado) {
    auto* t = new QWidget(padre);
    auto* capa = new QVBoxLayout(t);
    capa->addWidget(new QLabel("Señal principal: caída", t));
    capa->addWidget(new QLabel("Responsable: ANA", t));
    capa->addWidget(new QLabel(estado, t));
    auto* fila = new QWidget(t);  // the buttons sit one level deeper
    auto* botones = new QHBoxLayout(fila);
    // The uneven blanks in the button's text must not keep the card from being recognised.
    botones->addWidget(new QPushButton("  Abrir   oportunidad ", fila));
    capa->addWidget(fila);
    return t;
}

TEST(AjustesSeguimiento, MarcaDeCasosCerrados) {
    QWidget raiz;
    auto* capa = new QVBoxLayout(&raiz);
    auto* hecha = tarjeta(&raiz, "Estado actual: Hecho");
    auto* perdida = tarjeta(&raiz, "ESTADO - PERDIDO");
    auto* insignia = tarjeta(&raiz, "Perdida");
    // HECHAS is not the state HECHO or HECHA, so a match on the beginning of the word would
    // wrongly close this card.
    auto* abierta = tarjeta(&raiz, "ESTADO: HECHAS");
    // An older stored "Hecha" and a closing state after an open one read as the case rule reads them.
    auto* antigua = tarjeta(&raiz, "Estado actual:   hecha ");
    auto* segunda = tarjeta(&raiz, "Estado: En gestión · Estado actual: Perdida");
    for (auto* t : {hecha, perdida, insignia, abierta, antigua, segunda}) capa->addWidget(t);
    // The card gets a style of its own before it is marked, so the end of the test can check that
    // exactly this text comes back.
    hecha->setStyleSheet("QWidget { color: black; }");
    // Six and not seven: the root holds the same texts through its children but does not count as
    // a card.
    EXPECT_EQ(sg::_tarjetas_caso(&raiz).size(), 6u);
    EXPECT_EQ(sg::marcar_tarjetas_cerradas(&raiz), 5);
    // The stored state is one fixed form: "Hecho" and "hecha" both become HECHA, and "PERDIDO"
    // becomes PERDIDA.
    EXPECT_EQ(antigua->property("torvaneTerminal").toString(), "HECHA");
    EXPECT_EQ(segunda->property("torvaneTerminal").toString(), "PERDIDA");
    EXPECT_EQ(hecha->property("torvaneTerminal").toString(), "HECHA");
    EXPECT_EQ(perdida->property("torvaneTerminal").toString(), "PERDIDA");
    EXPECT_EQ(insignia->property("torvaneTerminal").toString(), "PERDIDA");
    EXPECT_TRUE(abierta->property("torvaneTerminal").toString().isEmpty());
    EXPECT_EQ(hecha->toolTip(), "Caso resuelto/cerrado.");
    EXPECT_TRUE(hecha->styleSheet().contains("#f5fbf7"));

    // Again: the same look and exactly one band per card.
    EXPECT_EQ(sg::marcar_tarjetas_cerradas(&raiz), 5);
    // A band replaced by the second marking may still await deletion, so events are emptied before
    // counting.
    vaciar_eventos();
    EXPECT_EQ(hecha->findChildren<sg::BandaTerminal*>().size(), 1);
    hecha->resize(200, 160);
    auto* banda = hecha->findChild<sg::BandaTerminal*>();
    // Qt holds back resize events for a widget that is not shown, so the band is placed by hand
    // after each resize.
    banda->_reposition();
    // The band is 5 px wide and leaves 7 px free above and below: 160 - 14 = 146.
    EXPECT_EQ(banda->geometry(), QRect(0, 7, 5, 146));
    hecha->resize(200, 30);
    banda->_reposition();
    // A card 30 px high would leave 16 px, so the minimum of 24 applies.
    EXPECT_EQ(banda->height(), 24);

    sg::_limpiar_terminal(hecha);
    vaciar_eventos();
    // The card was marked twice, so the second marking must not have stored the marked style as
    // the original one.
    EXPECT_EQ(hecha->styleSheet(), "QWidget { color: black; }");
    EXPECT_TRUE(hecha->findChildren<sg::BandaTerminal*>().isEmpty());
}

TEST(AjustesSeguimiento, TextosHeredados) {
    QWidget raiz;
    // The match has to put up with lower case, a missing accent and extra blanks here, and with no
    // blank at all in the next label, where the words after the name must stay.
    auto* a = new QLabel("Orbel  (automatico)", &raiz);
    auto* b = new QLabel("ORBEL(AUTOMÁTICO) cerró el caso", &raiz);
    auto* c = new QLabel(
        "como van las oportunidades que ya estan en movimiento. la captura se realiza "
        "exclusivamente en OPORTUNIDADES.",
        &raiz);
    auto* d = new QLabel(
        "Cómo van las oportunidades que ya están en movimiento. La captura se realiza "
        "exclusivamente en OPORTUNIDADES. Y más.",
        &raiz);
    auto* editable = new QPlainTextEdit("ORBEL (AUTOMÁTICO)", &raiz);
    auto* fijo = new QPlainTextEdit("ORBEL (AUTOMÁTICO)", &raiz);
    fijo->setReadOnly(true);
    // The four are a, b, c and the read-only box. The label d is not among them: the long sentence
    // is replaced when it is the whole text, not when more follows.
    EXPECT_EQ(sg::ajustar_textos_heredados(&raiz), 4);
    EXPECT_EQ(a->text(), "DORVA (AUTOMÁTICO)");
    EXPECT_EQ(b->text(), "DORVA (AUTOMÁTICO) cerró el caso");
    EXPECT_EQ(c->text(), "Consulta aquí el avance de los casos. La gestión se actualiza desde OPORTUNIDADES.");
    EXPECT_TRUE(d->text().endsWith("Y más."));
    // An editable box holds what the user typed, so it is left alone; the read-only one counts as
    // display text.
    EXPECT_EQ(editable->toPlainText(), "ORBEL (AUTOMÁTICO)");
    EXPECT_EQ(fijo->toPlainText(), "DORVA (AUTOMÁTICO)");
}

TEST(AjustesSeguimiento, LecturaGerencial) {
    QWidget raiz;
    auto* panel = new QWidget(&raiz);
    panel->resize(400, 400);
    // Labels are placed by hand because the line is chosen by its height in the panel, with no
    // layout to move them.
    const auto en = [panel](const char* texto, int y) {
        auto* l = new QLabel(texto, panel);
        l->move(0, y);
        return l;
    };
    en("LECTURA GERENCIAL", 10);
    en("Factores detectados", 300);
    en("Situación actual", 320);
    auto* misma = en("Línea de la misma altura", 10);
    auto* corta = en("OK", 20);
    auto* lejos = en("Demasiado lejos", 106);
    auto* linea = en("Cliente con caída sostenida", 105);
    // Counting from the heading at 10, the line at 105 is 95 px below and accepted, and the one at
    // 106 is too far. A label at the heading's own height or with a very short text does not
    // qualify either. The accepted line was created last, so the order of creation does not
    // decide.
    EXPECT_EQ(sg::ajustar_lectura_gerencial(&raiz), 1);
    EXPECT_TRUE(linea->font().bold());
    EXPECT_EQ(linea->toolTip(), "Cliente con caída sostenida");
    for (auto* l : {misma, corta, lejos}) EXPECT_FALSE(l->font().bold());
}

}  // namespace

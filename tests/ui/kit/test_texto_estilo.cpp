// Texts for widgets that read mnemonics, and translucent colours in style sheets.
#include <gtest/gtest.h>

#include <QFrame>
#include <QImage>
#include <QKeySequence>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/kit/estilo.hpp"
#include "ui/kit/texto_qt.hpp"

namespace {

TEST(TextoLiteral, CadaAmpersandSeMuestra) {
    const std::vector<std::pair<QString, QString>> casos{
        {"Amica Models & Co.", "Amica Models && Co."},
        {"R&D", "R&&D"},
        {"&&", "&&&&"},
        {"Sin marca", "Sin marca"},
        {"", ""},
    };
    for (const auto& [nombre, esperado] : casos) {
        EXPECT_EQ(ui::kit::texto_literal(nombre), esperado);
        // A button reads no mnemonic from it: the name shows as written.
        QPushButton b(ui::kit::texto_literal(nombre));
        EXPECT_TRUE(QKeySequence::mnemonic(b.text()).isEmpty()) << nombre.toStdString();
    }
    EXPECT_FALSE(QKeySequence::mnemonic(QStringLiteral("R&D")).isEmpty());  // what the doubling prevents
    EXPECT_EQ(ui::kit::texto_literal(std::string_view("Pérez & Hijos")), QStringLiteral("Pérez && Hijos"));
}

// The colour a frame styled with `fondo` paints over a parent of `debajo`.
QColor pintado(const QString& fondo, const QString& debajo) {
    QWidget padre;
    padre.setStyleSheet("QWidget#padre{background:" + debajo + ";}");
    padre.setObjectName("padre");
    padre.setAttribute(Qt::WA_StyledBackground);
    auto* capa = new QVBoxLayout(&padre);
    capa->setContentsMargins(0, 0, 0, 0);
    auto* marco = new QFrame;
    marco->setStyleSheet("QFrame{background:" + fondo + ";border:none;}");
    capa->addWidget(marco);
    padre.resize(40, 40);
    return padre.grab().toImage().pixelColor(20, 20);
}

TEST(ColorTranslucido, AlfaAlFinalSeLeeComoSeEscribio) {
    EXPECT_EQ(ui::color_translucido("#FFFFFFCC"), "#CCFFFFFF");
    EXPECT_EQ(QColor(ui::color_translucido("#FFFFFFCC")), QColor(255, 255, 255, 204));
    EXPECT_EQ(QColor(ui::color_translucido("#C96C1844")), QColor(201, 108, 24, 68));
    for (const QString& otro : {QStringLiteral("#6D35D5"), QStringLiteral("white"), QStringLiteral("#12345"),
                                QStringLiteral("#GGGGGGGG"), QString()})
        EXPECT_EQ(ui::color_translucido(otro), otro);

    // What a style sheet paints: white at 80 % over black is a grey of 204, where the text
    // as written reads as an opaque pale yellow; orange at 27 % over white is a light tint.
    auto cerca = [](const QColor& c, int r, int g, int b) {
        return std::abs(c.red() - r) <= 2 && std::abs(c.green() - g) <= 2 && std::abs(c.blue() - b) <= 2;
    };
    QColor c = pintado(ui::color_translucido("#FFFFFFCC"), "#000000");
    EXPECT_TRUE(cerca(c, 204, 204, 204)) << c.name().toStdString();
    c = pintado("#FFFFFFCC", "#000000");
    EXPECT_TRUE(cerca(c, 255, 255, 204)) << c.name().toStdString();
    c = pintado(ui::color_translucido("#C96C1844"), "#FFFFFF");
    EXPECT_TRUE(cerca(c, 241, 216, 193)) << c.name().toStdString();
}

}  // namespace

// Shared chart geometry against worked numbers, and the PDF document: a
// written file, and a failure that is reported instead of a file.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <filesystem>
#include <fstream>

#include "core/plataforma/errores.hpp"
#include "ui/kit/exportar_pdf.hpp"
#include "ui/kit/grafico/geometria.hpp"

namespace {

using namespace ui::kit::grafico;

TEST(Grafico, EscalaLinealYPuntosDeLinea) {
    // An axis drawn from the bottom up, and a zero-width domain at the middle of its range.
    EXPECT_DOUBLE_EQ((Escala{0, 200, 100, 0})(50), 75.0);
    EXPECT_DOUBLE_EQ((Escala{-10, 10, 0, 40})(-10), 0.0);
    EXPECT_DOUBLE_EQ((Escala{5, 5, 0, 40})(123), 20.0);

    const QRectF area(0, 0, 100, 100);
    const auto l = puntos_linea({0.0, std::nullopt, 10.0}, area);
    ASSERT_EQ(l.size(), 3u);
    ASSERT_TRUE(l[0] && l[2]);
    EXPECT_FALSE(l[1]);  // a missing value breaks the line, its neighbours keep their places
    EXPECT_EQ(*l[0], QPointF(0, 100));
    EXPECT_EQ(*l[2], QPointF(100, 0));

    // A range given by the caller wins over the values' own; one value sits in the middle.
    const auto fijo = puntos_linea({5.0, 15.0}, QRectF(10, 20, 60, 40), -5.0, 15.0);
    EXPECT_EQ(*fijo[0], QPointF(10, 40));
    EXPECT_EQ(*fijo[1], QPointF(70, 20));
    const auto uno = puntos_linea({7.0}, QRectF(10, 20, 60, 40), 0.0, 14.0);
    EXPECT_EQ(*uno[0], QPointF(40, 40));
    EXPECT_TRUE(puntos_linea({std::nullopt, NAN}, area)[0] == std::nullopt);
}

TEST(DocumentoPdf, EscribeElArchivoOFallaConCausa) {
    QTemporaryDir dir;
    const QString ruta = dir.filePath("informe.pdf");
    {
        ui::kit::DocumentoPdf doc(ruta);
        doc.pintor().drawText(QPointF(50, 50), "Página 1");
        doc.nueva_pagina();
        doc.pintor().drawText(QPointF(50, 50), "Página 2");
        doc.terminar();
    }
    std::ifstream f(ruta.toStdString(), std::ios::binary);
    std::string cabeza(5, '\0');
    f.read(cabeza.data(), 5);
    EXPECT_EQ(cabeza, "%PDF-");
    const QString imposible = dir.filePath("no/existe/informe.pdf");
    EXPECT_THROW(
        {
            ui::kit::DocumentoPdf doc(imposible);
            doc.terminar();
        },
        core::plataforma::ErrorEjecucion);
    EXPECT_FALSE(std::filesystem::exists(imposible.toStdString()));
}

}  // namespace

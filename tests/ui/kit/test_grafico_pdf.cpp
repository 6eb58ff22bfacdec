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

TEST(Grafico, MarcasRedondasQueCubrenElRango) {
    struct Caso {
        double lo, hi;
        std::vector<double> esperadas;
    };
    const std::vector<Caso> casos = {
        {0, 100, {0, 20, 40, 60, 80, 100}},
        {0, 9, {0, 2, 4, 6, 8, 10}},
        {-35, 120, {-50, 0, 50, 100, 150}},
        {0, 0, {0, 1}},
        {1234, 1234, {1100, 1150, 1200, 1250, 1300, 1350, 1400}},
    };
    for (const auto& c : casos) {
        const auto m = marcas_eje(c.lo, c.hi, 5);
        ASSERT_EQ(m.size(), c.esperadas.size()) << c.lo << ".." << c.hi;
        for (size_t i = 0; i < m.size(); ++i) EXPECT_DOUBLE_EQ(m[i], c.esperadas[i]) << c.lo << ".." << c.hi;
    }
    EXPECT_TRUE(marcas_eje(0, INFINITY).empty());
}

TEST(Grafico, BarrasConNegativosYFaltantes) {
    const QRectF area(0, 0, 100, 100);
    const auto r = rectangulos_barras({50.0, -50.0, std::nullopt, 100.0}, area, 0.5);
    ASSERT_EQ(r.size(), 4u);
    // Domain -50..100 over 100 px: the zero line at y = 66.67.
    EXPECT_NEAR(r[0].top(), 100.0 - 100.0 * 100.0 / 150.0, 1e-9);
    EXPECT_NEAR(r[0].bottom(), 100.0 - 50.0 * 100.0 / 150.0, 1e-9);
    EXPECT_NEAR(r[1].top(), 100.0 - 50.0 * 100.0 / 150.0, 1e-9);
    EXPECT_NEAR(r[1].bottom(), 100.0, 1e-9);
    EXPECT_DOUBLE_EQ(r[2].height(), 0.0);
    EXPECT_DOUBLE_EQ(r[3].top(), 0.0);
    EXPECT_DOUBLE_EQ(r[0].width(), 12.5);
    EXPECT_DOUBLE_EQ(r[0].left(), 6.25);
    const auto l = puntos_linea({0.0, std::nullopt, 10.0}, area);
    ASSERT_TRUE(l[0] && l[2]);
    EXPECT_FALSE(l[1]);
    EXPECT_EQ(*l[0], QPointF(0, 100));
    EXPECT_EQ(*l[2], QPointF(100, 0));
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

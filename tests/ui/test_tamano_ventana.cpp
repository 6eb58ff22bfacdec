// The main window's size and place for the free area of its screen.
#include <gtest/gtest.h>

#include "app/tamano_ventana.hpp"

namespace {

// Each axis is settled on its own: the preferred 1450 x 900 shrinks to the free area but not below
// 1120 x 730, then is centred.
TEST(TamanoVentana, CabeEnteraOSeAjustaAlAreaLibreSinBajarDelMinimo) {
    struct Caso {
        const char* nombre;
        QRect disponible;
        QRect esperada;
    };
    // On 1920 x 1080 the margins are (1920 - 1450) / 2 = 235 and (1080 - 900) / 2 = 90. A 1024 x
    // 600 area keeps its corner and the window overflows right and down.
    const Caso casos[] = {
        {"pantalla grande: centrada", QRect(0, 0, 1920, 1080), QRect(235, 90, 1450, 900)},
        {"justo del tamaño", QRect(0, 0, 1450, 900), QRect(0, 0, 1450, 900)},
        {"1366 x 768 con panel arriba", QRect(0, 27, 1366, 741), QRect(0, 27, 1366, 741)},
        {"1366 x 850", QRect(0, 0, 1366, 850), QRect(0, 0, 1366, 850)},
        {"ancha pero baja", QRect(0, 0, 1920, 800), QRect(235, 0, 1450, 800)},
        {"estrecha pero alta", QRect(0, 0, 1280, 1024), QRect(0, 62, 1280, 900)},
        {"menor que el mínimo", QRect(0, 0, 1024, 600), QRect(0, 0, 1120, 730)},
        {"segunda pantalla a la derecha", QRect(1920, 0, 1366, 768), QRect(1920, 0, 1366, 768)},
        {"sin pantalla", QRect(), QRect(0, 0, 1450, 900)},
    };
    for (const auto& c : casos) {
        // EXPECT lets the remaining rows run after a mismatch, so the streamed name tells which
        // one failed.
        EXPECT_EQ(app::geometria_ventana(c.disponible), c.esperada) << c.nombre;
    }
}

}  // namespace

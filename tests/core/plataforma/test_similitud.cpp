/*
 * Compares two similarity scores from 0 to 100, one on the text as given and one after sorting its
 * words, against exact expected doubles.
 */
#include <gtest/gtest.h>

#include "core/plataforma/similitud.hpp"

using namespace core::plataforma;

TEST(Similitud, RatiosConocidosSobreCodigosUnicode) {
    struct Caso {
        const char* a;
        const char* b;
        // The values fit 100 * 2 * matches / total length: "cantidad" and "qty" share one t, so
        // 200 / 11 gives 18.18. Length counts code points: "ñandú" and "nandu" give 600 / 10,
        // where bytes would give 600 / 12.
        double ratio;
        // Word order and extra spaces stop mattering here: "  b  a " scores 40 against "a b" as it
        // stands, but 100 once sorted.
        double token_sort;
    };
    // Exact doubles: the operation order decides values such as 18.181818181818176.
    const Caso casos[] = {
        {"this is a test", "this is a test!", 96.55172413793103, 96.55172413793103},
        {"fuzzy wuzzy was a bear", "wuzzy fuzzy was a bear", 90.9090909090909, 100.0},
        {"nombre cliente", "cliente nombre", 50.0, 100.0},
        {"fecha emision", "fecha de emision", 89.65517241379311, 89.65517241379311},
        {"descripcion", "descripción", 90.9090909090909, 90.9090909090909},
        {"ñandú", "nandu", 60.0, 60.0},
        {"importe neto", "importe", 73.6842105263158, 73.6842105263158},
        {"cantidad", "qty", 18.181818181818176, 18.181818181818176},
        {"", "", 100.0, 100.0},
        {"a", "", 0.0, 0.0},
        {"  b  a ", "a b", 40.0, 100.0},
    };
    for (const auto& c : casos) {
        EXPECT_EQ(ratio(c.a, c.b), c.ratio) << c.a << " | " << c.b;
        EXPECT_EQ(ratio(c.b, c.a), c.ratio) << c.b << " | " << c.a;
        EXPECT_EQ(token_sort_ratio(c.a, c.b), c.token_sort) << c.a << " | " << c.b;
    }
}

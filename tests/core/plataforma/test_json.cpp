/*
 * Pins the exact text and the failures of three JSON functions. json_canonico must give sorted
 * keys and compact output, json_por_defecto must keep insertion order with a spaced or indented
 * layout, and leer_json must parse text so that the default writer can give it back. Most checks
 * compare whole strings, so a change in spacing, number format or escaping shows up at once.
 */
#include <gtest/gtest.h>

#include <limits>

#include "core/plataforma/errores.hpp"
#include "core/plataforma/json.hpp"

using namespace core::plataforma;
using Json = nlohmann::ordered_json;

namespace {
// Keys go in as z, a, t, f, so a writer that sorted them would be noticed. The nested null and the
// empty array cover the places where the indented layout changes shape.
Json ejemplo() {
    Json j = Json::object();
    j["z"] = 1;
    j["a"] = Json::object();
    j["a"]["x"] = Json::array({1, Json{{"y", nullptr}}});
    j["a"]["e"] = Json::array();
    j["t"] = true;
    j["f"] = 2.5;
    return j;
}
}  // namespace

TEST(Json, CanonicoOrdenaClavesPorCodigoYEscribeRealesEnFormaCorta) {
    Json j = Json::object();
    j["b"] = 1;
    j["a"] = Json::array({1.0, 1e-05, 1e16, -0.0, "ñ\n\x01\"\\"});
    j["d"] = Json::array();
    j["c"] = Json::object();
    EXPECT_EQ(json_canonico(j), R"({"a":[1.0,1e-05,1e+16,-0.0,"ñ\n\u0001\"\\"],"b":1,"c":{},"d":[]})");

    Json claves = Json::object();
    // The emoji lies above U+FFFF, so code point order puts it last. Order by UTF-16 units would
    // put its surrogate D83D before FFFF.
    for (const char* k : {"😀", "\uffff", "é", "z", "b", "a", "Z"}) claves[k] = 0;
    EXPECT_EQ(json_canonico(claves), R"({"Z":0,"a":0,"b":0,"z":0,"é":0,"￿":0,"😀":0})");

    // Both ends of the 64-bit ranges must print digit by digit; passing through a double would
    // round them. The minimum is written as a subtraction because its magnitude does not fit a
    // signed literal.
    EXPECT_EQ(json_canonico(Json{{"n", -9223372036854775807LL - 1}, {"u", 18446744073709551615ULL}}),
              R"({"n":-9223372036854775808,"u":18446744073709551615})");
}

TEST(Json, CanonicoRechazaNoFinitosYTextoNoUtf8) {
    EXPECT_THROW(json_canonico(Json{{"x", std::numeric_limits<double>::quiet_NaN()}}), ErrorValor);
    EXPECT_THROW(json_canonico(Json::array({std::numeric_limits<double>::infinity()})), ErrorValor);
    EXPECT_THROW(json_canonico(Json("a\xff")), ErrorValor);
    EXPECT_THROW(json_por_defecto(Json("\xed\xa0\x80")), ErrorValor);  // an encoded surrogate
}

TEST(Json, PorDefectoConservaElOrdenYLaDisposicionHabitual) {
    EXPECT_EQ(json_por_defecto(ejemplo()), R"({"z": 1, "a": {"x": [1, {"y": null}], "e": []}, "t": true, "f": 2.5})");
    EXPECT_EQ(json_por_defecto(ejemplo(), 2),
              "{\n"
              "  \"z\": 1,\n"
              "  \"a\": {\n"
              "    \"x\": [\n"
              "      1,\n"
              "      {\n"
              "        \"y\": null\n"
              "      }\n"
              "    ],\n"
              "    \"e\": []\n"
              "  },\n"
              "  \"t\": true,\n"
              "  \"f\": 2.5\n"
              "}");
    // Unlike the canonical writer, this one accepts non-finite numbers, yet leer_json refuses NaN,
    // so such output cannot be read back.
    EXPECT_EQ(
        json_por_defecto(Json::array({std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                                      -std::numeric_limits<double>::infinity()})),
        "[NaN, Infinity, -Infinity]");
    EXPECT_EQ(json_por_defecto(Json("Año\t1")), "\"Año\\t1\"");
}

TEST(Json, LeerConservaElOrdenYRechazaTextoMalFormado) {
    const Json j = leer_json(R"({"z": 1, "a": [1.0, 1E5, "é"], "m": {"q": 1, "b": 2}})");
    EXPECT_EQ(json_por_defecto(j), R"({"z": 1, "a": [1.0, 100000.0, "é"], "m": {"q": 1, "b": 2}})");
    EXPECT_EQ(json_por_defecto(leer_json(json_por_defecto(ejemplo(), 2))), json_por_defecto(ejemplo()));
    // A repeated key keeps its first position but takes the last value.
    EXPECT_EQ(json_por_defecto(leer_json(R"({"a": 1, "b": 2, "a": 3})")), R"({"a": 3, "b": 2})");

    for (const char* malo : {"", "{", "{\"a\": 1,}", "[1] x", "{'a': 1}", "NaN"}) {
        try {
            leer_json(malo);
            ADD_FAILURE() << "aceptó: " << malo;
        } catch (const ErrorValor& e) {
            EXPECT_NE(std::string(e.what()).find("no es un JSON válido"), std::string::npos);
        }
    }
}

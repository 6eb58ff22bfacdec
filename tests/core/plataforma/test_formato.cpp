/*
 * Fixes how numbers, money, percentages and counts are turned into text, and how text and variant
 * values are turned back into numbers. Two families of output are kept apart: exact forms such as
 * texto_real, fijo and miles, which may show "nan" or "-0.00", and forms for a reader such as
 * numero and texto_legible, which replace or drop such marks. Rounding follows one rule across
 * them, half to even on the stored binary value, so several tables repeat the same ties. The
 * screens' short money formats are compared side by side at the end, because they differ in
 * details that are easy to merge by mistake.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "core/motores/recuperar/recuperar_detalle.hpp"
#include "core/plataforma/cantidades.hpp"
#include "core/plataforma/errores.hpp"
#include "core/plataforma/formato.hpp"
#include "core/plataforma/json.hpp"
#include "core/plataforma/tabla.hpp"
#include "core/servicios/agenda/agenda_v6_modelo.hpp"
#include "core/servicios/evidencia/evidencia_oportunidad_datos.hpp"
#include "core/servicios/resultados/resultados_panorama.hpp"

using namespace core::plataforma;

namespace {
constexpr double inf = std::numeric_limits<double>::infinity();
const double nan_ = std::numeric_limits<double>::quiet_NaN();
}  // namespace

TEST(Formato, TextoRealEsLaFormaMasCortaQueReleeElMismoValor) {
    const std::pair<double, const char*> casos[] = {
        {1234.0, "1234.0"},
        {0.1, "0.1"},
        {0.1 + 0.2, "0.30000000000000004"},
        {123.456, "123.456"},
        {1e-05, "1e-05"},
        {0.0001, "0.0001"},
        {-1e-07, "-1e-07"},
        {1e15, "1000000000000000.0"},
        {9999999999999998.0, "9999999999999998.0"},
        {1e16, "1e+16"},
        {1e22, "1e+22"},
        {1e100, "1e+100"},
        {1.5e300, "1.5e+300"},
        {5e-324, "5e-324"},
        {123456789012345678.0, "1.2345678901234568e+17"},
        {0.0, "0.0"},
        {-0.0, "-0.0"},
        {inf, "inf"},
        {-inf, "-inf"},
        {nan_, "nan"},
        {-nan_, "nan"},
    };
    for (const auto& [valor, esperado] : casos) EXPECT_EQ(texto_real(valor), esperado) << esperado;
}

TEST(Formato, TextoValorYTextoCodigo) {
    EXPECT_EQ(texto_valor(Valor{}), "None");
    EXPECT_EQ(texto_valor(Valor{true}), "True");
    EXPECT_EQ(texto_valor(Valor{false}), "False");
    EXPECT_EQ(texto_valor(Valor{std::int64_t{-42}}), "-42");
    EXPECT_EQ(texto_valor(Valor{2.0}), "2.0");
    EXPECT_EQ(texto_valor(Valor{std::string("ñandú")}), "ñandú");

    // A code stored as a real loses its ".0", and negative zero becomes "0". Large whole values
    // are written in full, without the exponent that texto_real would give 1e20.
    EXPECT_EQ(texto_codigo(1234.0), "1234");
    EXPECT_EQ(texto_codigo(-3.0), "-3");
    EXPECT_EQ(texto_codigo(-0.0), "0");
    EXPECT_EQ(texto_codigo(1e20), "100000000000000000000");
    EXPECT_EQ(texto_codigo(12.5), "12.5");
    EXPECT_EQ(texto_codigo(nan_), "nan");
}

// Ties go to the even digit, but just when the stored double is an exact tie: 0.125 is one and
// gives 0.12, and 0.375 gives 0.38. 2.675 is stored slightly below its decimal form and gives
// 2.67, while 94.95 is stored slightly above and gives 95.0. Multiplying by a power of ten and
// then rounding can lose this difference.
TEST(Formato, RedondeaMitadesAlParSobreElValorBinario) {
    struct Caso {
        double valor;
        int decimales;
        double esperado;
    };
    const Caso casos[] = {
        {0.125, 2, 0.12},
        {0.375, 2, 0.38},
        {2.675, 2, 2.67},
        {1.005, 2, 1.0},
        {2.5, 0, 2.0},
        {-2.5, 0, -2.0},
        {0.5, 0, 0.0},
        {1.5, 0, 2.0},
        {7.25, 1, 7.2},
        {6.25, 1, 6.2},
        {86.5, 0, 86.0},
        {94.95, 1, 95.0},
        {1234567.891, 2, 1234567.89},
        {1e300, 2, 1e300},
        {4503599627370497.0, 0, 4503599627370497.0},
    };
    for (const auto& c : casos) EXPECT_EQ(redondear(c.valor, c.decimales), c.esperado) << c.valor;
    // The sign bit is checked directly because -0.0 compares equal to 0.0, so EXPECT_EQ would miss
    // a lost sign.
    EXPECT_TRUE(std::signbit(redondear(-0.001, 2)));
    EXPECT_TRUE(std::isnan(redondear(nan_, 2)));
    EXPECT_EQ(redondear(-inf, 1), -inf);
    EXPECT_THROW(redondear(1.0, -1), ErrorValor);

    // 0.49999999999999994 is the largest double below one half; adding 0.5 and taking the floor
    // would wrongly give 1.
    const std::pair<double, double> enteros[] = {
        {2.5, 2}, {3.5, 4}, {-2.5, -2}, {-3.5, -4}, {0.49999999999999994, 0}, {2.6, 3}, {-2.6, -3}, {1e300, 1e300}};
    for (const auto& [valor, esperado] : enteros) EXPECT_EQ(redondear_entero(valor), esperado) << valor;
    EXPECT_TRUE(std::signbit(redondear_entero(-0.5)));
    EXPECT_TRUE(std::signbit(redondear_entero(-0.3)));
}

// A negative value that rounds to zero keeps its minus sign here, as in "-0.00", unlike in numero.
// Rounding comes before grouping, so 999.995 carries into a new group and reads "1,000.00".
TEST(Formato, DecimalesFijosYSeparadorDeMiles) {
    EXPECT_EQ(fijo(110.0, 4), "110.0000");
    EXPECT_EQ(fijo(2.675, 2), "2.67");
    EXPECT_EQ(fijo(0.125, 2), "0.12");
    EXPECT_EQ(fijo(-0.004, 2), "-0.00");
    EXPECT_EQ(fijo(-nan_, 1), "nan");

    const std::tuple<double, int, const char*> casos[] = {
        {1234567.891, 2, "1,234,567.89"},
        {-1500, 2, "-1,500.00"},
        {-0.004, 2, "-0.00"},
        {0, 2, "0.00"},
        {100, 2, "100.00"},
        {999.995, 2, "1,000.00"},
        {1e21, 2, "1,000,000,000,000,000,000,000.00"},
        {1234567.5, 0, "1,234,568"},
        {2.5, 0, "2"},
        {-1234.56, 0, "-1,235"},
        {-0.4, 0, "-0"},
        {nan_, 2, "nan"},
        {-inf, 2, "-inf"},
    };
    for (const auto& [valor, decimales, esperado] : casos) EXPECT_EQ(miles(valor, decimales), esperado) << esperado;

    EXPECT_EQ(miles_entero(0), "0");
    EXPECT_EQ(miles_entero(999), "999");
    EXPECT_EQ(miles_entero(12345), "12,345");
    EXPECT_EQ(miles_entero(-1234567), "-1,234,567");
    // The smallest 64-bit integer has no positive counterpart, so negating it before taking the
    // digits would overflow.
    EXPECT_EQ(miles_entero(std::numeric_limits<std::int64_t>::min()), "-9,223,372,036,854,775,808");
}

// The singular goes with exactly 1 or -1; zero and fractions such as 0.5 and 1.5 take the plural.
// 1,000,001 guards against choosing by the last digit.
TEST(Formato, UnaCantidadEnSingularLasDemasEnPlural) {
    const struct {
        double n;
        const char* palabra;
    } casos[] = {
        {1, "gestión real"},       {-1, "gestión real"},      {0, "gestiones reales"},        {2, "gestiones reales"},
        {1.5, "gestiones reales"}, {0.5, "gestiones reales"}, {1'000'001, "gestiones reales"}};
    for (const auto& c : casos) EXPECT_EQ(segun_cantidad(c.n, "gestión real", "gestiones reales"), c.palabra) << c.n;
    EXPECT_EQ(cantidad(1, "oportunidad", "oportunidades"), "1 oportunidad");
    EXPECT_EQ(cantidad(0, "oportunidad", "oportunidades"), "0 oportunidades");
    EXPECT_EQ(cantidad(1200, "última carga registrada", "últimas cargas registradas"),
              "1,200 últimas cargas registradas");
    // A number already written agrees with what the reader sees.
    const struct {
        const char* escrito;
        const char* texto;
    } escritos[] = {{"1", "1 día"},          {"1.0", "1.0 día"}, {"-1", "-1 día"},    {"0", "0 días"},
                    {"1,001", "1,001 días"}, {"30", "30 días"},  {"N/D", "N/D días"}, {"", " días"}};
    // The written text is kept as it is and just the noun is chosen: "1.0" and "-1" count as one,
    // while text that is not a number, even an empty one, takes the plural.
    for (const auto& c : escritos) EXPECT_EQ(cantidad_escrita(c.escrito, "día", "días"), c.texto) << c.escrito;
}

TEST(Formato, DineroYPorcentajes) {
    // The minus sign goes before the currency sign. It follows the amount, not the rounded text,
    // so -0.004 gives "-$0.00"; negative zero is not below zero and gives "$0.00". A missing
    // amount gets the fallback text, whereas NaN is treated as a present value.
    EXPECT_EQ(dinero(1234.5), "$1,234.50");
    EXPECT_EQ(dinero(1234567.891), "$1,234,567.89");
    EXPECT_EQ(dinero(-1234.5), "-$1,234.50");
    EXPECT_EQ(dinero(-0.004), "-$0.00");
    EXPECT_EQ(dinero(0.0), "$0.00");
    EXPECT_EQ(dinero(-0.0), "$0.00");
    EXPECT_EQ(dinero(std::nullopt), "—");
    EXPECT_EQ(dinero(std::nullopt, "N/D"), "N/D");

    // Whole units, as the team and the summary write money: the same sign.
    EXPECT_EQ(dinero(1234567.5, 0), "$1,234,568");
    EXPECT_EQ(dinero(2.5, 0), "$2");
    EXPECT_EQ(dinero(-19916.0, 0), "-$19,916");
    EXPECT_EQ(dinero(-1234.56, 0), "-$1,235");
    EXPECT_EQ(dinero(-0.0, 0), "$0");
    EXPECT_EQ(dinero(nan_), "$nan");
    EXPECT_EQ(dinero(std::nullopt, 0, "N/D"), "N/D");

    // porcentaje takes a number already in percent, while porcentaje_de_fraccion multiplies by 100
    // first, so 12.5 and 0.125 both read "12.5%". 12.25 is an exact tie and goes to the even
    // digit, giving "12.2%".
    EXPECT_EQ(porcentaje(12.5), "12.5%");
    EXPECT_EQ(porcentaje(12.25), "12.2%");
    EXPECT_EQ(porcentaje(std::nullopt), "—");
    EXPECT_EQ(porcentaje_de_fraccion(0.125), "12.5%");
    EXPECT_EQ(porcentaje_de_fraccion(0.0567), "5.7%");
    EXPECT_EQ(porcentaje_de_fraccion(0.1538), "15.4%");
    EXPECT_EQ(porcentaje_de_fraccion(0.0005), "0.1%");
    EXPECT_EQ(porcentaje_de_fraccion(0.1234, 2), "12.34%");
    EXPECT_EQ(porcentaje_de_fraccion(std::nullopt, 2, "N/D"), "N/D");
}

// What a user reads of a number: no runtime marks (NaN, -0.00, seventeen digits).
TEST(Formato, NumerosQueLeeUnUsuario) {
    struct Caso {
        std::optional<double> v;
        int decimales;
        bool con_miles;
        const char* texto;
    };
    // The sign is dropped when the rounded text is all zeros: -0.004 gives "0.00", but -0.005,
    // stored slightly beyond the tie, gives "-0.01". NaN reads as missing, while infinity is still
    // written.
    const Caso casos[] = {
        {std::nullopt, 2, false, "—"},
        {nan_, 2, false, "—"},
        {-0.0, 2, false, "0.00"},
        {-0.004, 2, false, "0.00"},
        {-0.004, 2, true, "0.00"},
        {-0.005, 2, false, "-0.01"},
        {-0.4, 0, false, "0"},
        {72.02739726027397, 1, false, "72.0"},
        {76.66666666666666, 2, false, "76.67"},
        {2.675, 2, false, "2.67"},
        {-1234567.891, 2, true, "-1,234,567.89"},
        {inf, 2, false, "inf"},
    };
    for (const Caso& c : casos)
        EXPECT_EQ(numero(c.v, c.decimales, c.con_miles), c.texto) << (c.v ? texto_real(*c.v) : "ausente");
    EXPECT_EQ(numero(std::nullopt, 2, false, "N/D"), "N/D");

    // Values of console records, plain and as JSON.
    const std::pair<Valor, const char*> valores[] = {
        {Valor{}, "—"},
        {Valor{nan_}, "—"},
        {Valor{std::int64_t{7}}, "7"},
        {Valor{-0.001}, "0.00"},
        {Valor{99.42028985507247}, "99.42"},
        {Valor{std::string("None")}, "None"},
        {Valor{true}, "True"},
    };
    for (const auto& [v, texto] : valores) EXPECT_EQ(texto_legible(v), texto) << texto;
    EXPECT_EQ(texto_legible(Valor{}, 2, "N/D"), "N/D");
    const std::pair<nlohmann::ordered_json, const char*> json[] = {
        {nullptr, "—"}, {76.66666666666666, "76.67"}, {-0.0, "0.00"}, {3, "3"}, {"texto", "texto"}, {false, "False"},
    };
    for (const auto& [v, texto] : json) EXPECT_EQ(texto_legible_json(v), texto) << texto;
}

// The console's table printer: every cell through the same formatters.
TEST(Formato, TablaDeConsolaSinMarcasDelRuntime) {
    Tabla t;
    t.agregar_columna("cliente", Columna(std::vector<std::optional<std::string>>{"Ana", std::nullopt, "Luis"}));
    t.agregar_columna("score", Columna(std::vector<double>{72.02739726027397, nan_, -0.001}));
    t.agregar_columna("dias", Columna(std::vector<std::optional<std::int64_t>>{3, std::nullopt, -2}));
    const std::string s = core::motores::recuperar::detalle::texto_tabla(t, {"cliente", "score", "dias"}, 3);
    // Columns are as wide as their longest cell or header, with two spaces between them; text is
    // aligned left and numbers right. The dash takes three bytes in UTF-8 but must count as one
    // character, or the second row would shift.
    EXPECT_EQ(s,
              "cliente  score  dias\n"
              "Ana      72.03     3\n"
              "—            —     —\n"
              "Luis      0.00    -2\n");
}

// Surrounding whitespace is ignored, Unicode spaces included, and a single underscore may stand
// between two digits. Values outside 64 bits give nullopt instead of wrapping, and a decimal such
// as "2.0" is not accepted as an integer.
TEST(Formato, EnteroDesdeTextoAceptaYRechazaComoLaLecturaDeEnteros) {
    const std::pair<const char*, std::optional<std::int64_t>> casos[] = {
        {"42", 42},
        {" -7 ", -7},
        {"+3", 3},
        {"1_000", 1000},
        {"007", 7},
        {"0_7", 7},
        {"\u00a012\u3000", 12},
        {"9223372036854775807", std::numeric_limits<std::int64_t>::max()},
        {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
        {"9223372036854775808", std::nullopt},
        {"2.0", std::nullopt},
        {"abc", std::nullopt},
        {"", std::nullopt},
        {"  ", std::nullopt},
        {"1__0", std::nullopt},
        {"_1", std::nullopt},
        {"1_", std::nullopt},
        {"- 5", std::nullopt},
        {"1e3", std::nullopt},
    };
    for (const auto& [texto, esperado] : casos) EXPECT_EQ(entero_desde_texto(texto), esperado) << '"' << texto << '"';
}

// Values too large for a double become infinity and those too small become zero, so neither is a
// reading failure. The long decimal with e-300 shows that digits and exponent are judged together:
// each part fits alone, but their product does not. Underscores must stand between digits, which
// rules out "1._5" and "1_e5". Hexadecimal and decimal commas are rejected.
TEST(Formato, RealDesdeTextoAceptaYRechazaComoLaLecturaDeReales) {
    const std::pair<const char*, std::optional<double>> casos[] = {
        {"2", 2.0},
        {" 2.5 ", 2.5},
        {"1e5", 100000.0},
        {"1.5e+3", 1500.0},
        {".5", 0.5},
        {"5.", 5.0},
        {"+.5e-3", 0.0005},
        {"1_000.5", 1000.5},
        {"1e1_0", 1e10},
        {"\t0.1\n", 0.1},
        {"inf", inf},
        {"-Infinity", -inf},
        {"1e400", inf},
        {"-1e400", -inf},
        {"1e-400", 0.0},
        {"0.000000000000000000000000000000001e-300", 0.0},
        {"", std::nullopt},
        {"  ", std::nullopt},
        {"abc", std::nullopt},
        {"0x10", std::nullopt},
        {"1,5", std::nullopt},
        {"1e", std::nullopt},
        {".", std::nullopt},
        {"1._5", std::nullopt},
        {"1_e5", std::nullopt},
        {"infinit", std::nullopt},
        {"$5", std::nullopt},
    };
    for (const auto& [texto, esperado] : casos) EXPECT_EQ(real_desde_texto(texto), esperado) << '"' << texto << '"';

    // Negative zero and NaN stay out of the table because equality cannot check them: -0.0 equals
    // 0.0, and NaN differs from itself.
    const auto cero_negativo = real_desde_texto("-0");
    ASSERT_TRUE(cero_negativo);
    EXPECT_TRUE(std::signbit(*cero_negativo));
    for (const char* t : {"nan", "NaN", "-nan"}) {
        const auto r = real_desde_texto(t);
        ASSERT_TRUE(r) << t;
        EXPECT_TRUE(std::isnan(*r)) << t;
    }
}

TEST(Formato, ConversionesDeValoresTruncanHaciaCero) {
    EXPECT_EQ(truncar_a_entero(2.9), 2);
    EXPECT_EQ(truncar_a_entero(-2.9), -2);
    EXPECT_EQ(truncar_a_entero(0.9), 0);
    EXPECT_THROW(truncar_a_entero(nan_), ErrorValor);
    EXPECT_THROW(truncar_a_entero(inf), ErrorValor);
    // 1e19 is finite but above the 64-bit maximum of about 9.22e18, and converting it directly
    // would be undefined behaviour in C++.
    EXPECT_THROW(truncar_a_entero(1e19), ErrorValor);

    // A real is truncated, -7.8 to -7, but a string must already be an integer, so "2.0" gives
    // nullopt. NaN gives nullopt too, where truncar_a_entero throws.
    EXPECT_EQ(entero_desde_valor(Valor{true}), 1);
    EXPECT_EQ(entero_desde_valor(Valor{std::int64_t{5}}), 5);
    EXPECT_EQ(entero_desde_valor(Valor{-7.8}), -7);
    EXPECT_EQ(entero_desde_valor(Valor{std::string(" 12 ")}), 12);
    EXPECT_EQ(entero_desde_valor(Valor{std::string("2.0")}), std::nullopt);
    EXPECT_EQ(entero_desde_valor(Valor{nan_}), std::nullopt);
    EXPECT_EQ(entero_desde_valor(Valor{}), std::nullopt);

    EXPECT_EQ(real_desde_valor(Valor{false}), 0.0);
    EXPECT_EQ(real_desde_valor(Valor{std::int64_t{3}}), 3.0);
    EXPECT_EQ(real_desde_valor(Valor{std::string("2.0")}), 2.0);
    EXPECT_EQ(real_desde_valor(Valor{std::string("abc")}), std::nullopt);
    EXPECT_EQ(real_desde_valor(Valor{}), std::nullopt);
}

// The short money texts of the screens, each a preset of dinero_corto(): the
// results panorama ("-$1.5 mil"), the evidence data ("-$1.5 mil") and the
// agenda ("-$1.5K"), with the cases each was written for.
TEST(Formato, DineroCortoDeCadaPantalla) {
    namespace pan = core::servicios::resultados_panorama_v1;
    namespace ev = core::servicios::evidencia_oportunidad_datos;
    namespace v6 = core::servicios::agenda_v6_modelo;
    using Formateador = std::function<std::string(std::optional<double>)>;
    // The wrappers give the formatters one signature so that a single table can drive them. Two of
    // them take a Valor, so a missing amount is passed as an empty one.
    const Formateador panorama = [](std::optional<double> v) { return pan::_money_text(v); };
    const Formateador evidencia = [](std::optional<double> v) { return ev::_fmt_money_short(v ? Valor{*v} : Valor{}); };
    const Formateador agenda = [](std::optional<double> v) { return v6::dinero(v ? Valor{*v} : Valor{}); };
    // the options no screen above uses: no trailing zeros, a text for missing
    const Formateador sin_ceros = [](std::optional<double> v) {
        // Without trailing zeros the bare decimal point goes too: 10.50 reads "$10.5" and 1.00
        // million reads "$1 M".
        return dinero_corto(v, {.decimales_unidades = 2, .ceros_finales = false, .ausente = "N/D"});
    };
    struct Caso {
        const Formateador* f;
        std::optional<double> v;
        const char* texto;
    };
    // The unit is chosen from the amount before rounding, so 999950 stays in thousands and reads
    // "$1000.0 mil" instead of moving to millions. The agenda groups digits in its scaled amounts
    // ("$1,000.0K") and the other two screens do not. Missing amounts read "$0", "$0.00" and "N/D"
    // in turn, and the agenda alone also treats NaN as missing. Infinity lands in the millions
    // unit.
    const Caso casos[] = {
        {&panorama, std::nullopt, "$0"},
        {&panorama, 0.0, "$0"},
        {&panorama, -0.0, "$0"},
        {&panorama, -0.4, "$0"},  // an amount that reads as none carries no sign on PANORAMA
        {&panorama, 999.5, "$1,000"},
        {&panorama, 12.5, "$12"},
        {&panorama, 1000, "$1.0 mil"},
        {&panorama, 1250, "$1.2 mil"},
        {&panorama, -1500, "-$1.5 mil"},
        {&panorama, 999950, "$1000.0 mil"},
        {&panorama, 2345678, "$2.35 M"},
        {&panorama, 1234567890, "$1234.57 M"},
        {&panorama, nan_, "$nan"},
        {&panorama, -inf, "-$inf M"},
        {&evidencia, std::nullopt, "$0.00"},
        {&evidencia, -0.001, "-$0.00"},
        {&evidencia, 999.5, "$999.50"},
        {&evidencia, 0.125, "$0.12"},
        {&evidencia, -1234.5, "-$1.2 mil"},
        {&evidencia, 999999, "$1000.0 mil"},
        {&evidencia, -2500000, "-$2.50 M"},
        {&evidencia, 1234567890, "$1234.57 M"},
        {&evidencia, 1e6, "$1.00 M"},
        {&evidencia, nan_, "$nan"},
        {&evidencia, inf, "$inf M"},
        {&agenda, std::nullopt, "N/D"},
        {&agenda, nan_, "N/D"},
        {&agenda, -0.0, "$0"},
        {&agenda, 12, "$12"},
        {&agenda, 999.6, "$1,000"},
        {&agenda, -2500, "-$2.5K"},
        {&agenda, 999999, "$1,000.0K"},
        {&agenda, 1234567, "$1.23M"},
        {&agenda, 1234567890, "$1,234.57M"},
        {&agenda, -inf, "-$infM"},
        {&sin_ceros, 1500000, "$1.5 M"},
        {&sin_ceros, 1000000, "$1 M"},
        {&sin_ceros, -2000, "-$2 mil"},
        {&sin_ceros, 10, "$10"},
        {&sin_ceros, 10.5, "$10.5"},
        {&sin_ceros, 1250, "$1.2 mil"},
        {&sin_ceros, std::nullopt, "N/D"},
        {&sin_ceros, nan_, "$nan"},
    };
    for (const Caso& c : casos) {
        // The formatter is identified by its address, since std::function objects cannot be
        // compared with each other; the name makes a failing row traceable.
        const char* quien = c.f == &panorama    ? "panorama"
                            : c.f == &evidencia ? "evidencia"
                            : c.f == &agenda    ? "agenda"
                                                : "sin ceros";
        EXPECT_EQ((*c.f)(c.v), c.texto) << quien << " " << (c.v ? texto_real(*c.v) : "ausente");
    }
}

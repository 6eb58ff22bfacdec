/*
 * Checks how one text or typed cell is read as a number or a date, and how a whole column settles
 * notations that a single cell leaves open. The table tests call the single-cell functions with
 * their default reading. The column tests first derive a reading from the cells together, then
 * pass it back to those same functions cell by cell. An empty optional therefore has two meanings:
 * as a result it is "no value", as a column reading it is "both conventions were proved".
 */
#include <gtest/gtest.h>

#include <cmath>

#include "core/entrada/calidad_datos.hpp"

using namespace core::calidad_datos_v3;
using core::plataforma::Celda;
using core::plataforma::Fecha;
using core::plataforma::FechaHora;

namespace {

struct CasoNumero {
    std::string texto;
    std::optional<double> sin_moneda;  // nothing: not VALIDO
    std::optional<double> con_moneda;
    // Compared only when sin_moneda is empty. A row without a number has to set it, because the
    // default VALIDO would then be expected of a text that gave nothing.
    Estado estado_sin = Estado::VALIDO;
};

// Used in failure messages only. std::to_string prints six decimals, so 22.368 shows as 22.368000,
// and a result without a number shows its state alone.
std::string describir(const Numero& n) {
    return std::string(texto(n.estado)) + (n.numero ? " " + std::to_string(*n.numero) : "");
}

}  // namespace

// Commas are accepted only as exact groups of three: "1,000" is 1000, while "1,23" and "12,3456"
// are refused and not taken as decimals. The first group has at most three digits, so "012,345"
// passes and "0012,345" fails. Parentheses negate, and a sign combined with them is refused, as in
// "(-5)" or "-(5)".
TEST(InterpretarNumero, TablaDeTextos) {
    const auto I = Estado::INVALIDO;
    const std::optional<double> no;
    const std::vector<CasoNumero> casos = {
        {"1,234.50", 1234.5, 1234.5},
        {"1,000,000.25", 1000000.25, 1000000.25},
        {"1.000", 1.0, 1.0},
        {"1,000", 1000.0, 1000.0},
        {"00012", 12.0, 12.0},
        {"012,345", 12345.0, 12345.0},
        {"0012,345", no, no, I},
        {"1,23", no, no, I},
        {"12,3456", no, no, I},
        {"0,5", no, no, I},
        {"1.234,56", no, no, I},
        {"1 234", no, no, I},
        {".5", no, no, I},
        {"5.", no, no, I},
        {"1e3", no, no, I},
        {"+5", 5.0, 5.0},
        {"-5", -5.0, -5.0},
        {"--5", no, no, I},
        {"- 5", no, no, I},
        {"5-", no, no, I},
        {"(12)", -12.0, -12.0},
        {"( 5 )", -5.0, -5.0},
        {"(-5)", no, no, I},
        {"(+5)", no, no, I},
        {"-(5)", no, no, I},
        {"(5", no, no, I},
        {"()", no, no, I},
        {"$5", no, 5.0, I},
        {"$ 5", no, 5.0, I},
        {"$-5", no, -5.0, I},
        {"-$5", no, -5.0, I},
        {"+$5", no, 5.0, I},
        {"-$ 1,000", no, -1000.0, I},
        {"($1,234.50)", no, -1234.5, I},
        {"5$", no, no, I},
        {"$$5", no, no, I},
        {"$", no, no, I},
        {"$(5)", no, no, I},
        {"(+$5)", no, no, I},
        {"- $5", no, no, I},
        {"N/A", no, no, I},
        {"nan", no, no, I},
        {"inf", no, no, I},
        {"-", no, no, I},
        {"\xEF\xBC\x91\xEF\xBC\x92", no, no, I},  // full-width digits
        {std::string(400, '7'), no, no, I},
        {"", no, no, Estado::VACIO},
        {"   ", no, no, Estado::VACIO},
        {"\u00A0 1,5\t", no, no, I},
        {"\u00A0 15\t", 15.0, 15.0},
    };
    for (const auto& c : casos) {
        // The flag allows a currency sign before the number. "$5" is thus INVALIDO in the first
        // reading and 5 in the second.
        const Numero a = interpretar_numero(c.texto, false);
        const Numero b = interpretar_numero(c.texto, true);
        EXPECT_EQ(a.numero, c.sin_moneda) << "'" << c.texto << "' " << describir(a);
        EXPECT_EQ(b.numero, c.con_moneda) << "'" << c.texto << "' $ " << describir(b);
        EXPECT_EQ(a.estado, c.sin_moneda ? Estado::VALIDO : c.estado_sin) << "'" << c.texto << "'";
        // estado_sin describes the reading without currency, so it carries over only where the
        // second reading has no number either. A blank text stays VACIO under both flags.
        if (!c.con_moneda)
            EXPECT_EQ(b.estado, c.estado_sin == Estado::VACIO ? Estado::VACIO : Estado::INVALIDO) << c.texto;
    }
}

TEST(InterpretarNumero, CerosNegativosYValoresTipados) {
    for (const char* t : {"-0", "(0)"}) {
        const Numero n = interpretar_numero(t);
        ASSERT_TRUE(n.numero) << t;
        EXPECT_EQ(*n.numero, 0.0);
        // -0.0 == 0.0 holds, so the comparison above cannot tell whether the sign was kept;
        // signbit can.
        EXPECT_TRUE(std::signbit(*n.numero)) << t;
    }
    EXPECT_EQ(interpretar_numero(Celda::nula()).estado, Estado::VACIO);
    EXPECT_EQ(interpretar_numero(Celda::de_entero(0)).numero, 0.0);
    EXPECT_EQ(interpretar_numero(Celda::de_entero(-3)).numero, -3.0);
    EXPECT_EQ(interpretar_numero(Celda::de_real(1.1)).numero, 1.1);
    // NaN counts as a missing value and infinity as a present but unusable one, which is why their
    // states differ.
    EXPECT_EQ(interpretar_numero(Celda::de_real(std::nan(""))).estado, Estado::VACIO);
    EXPECT_EQ(interpretar_numero(Celda::de_real(INFINITY)).estado, Estado::INVALIDO);
    EXPECT_EQ(interpretar_numero(Celda::de_booleano(true), true).estado, Estado::INVALIDO);
    EXPECT_EQ(interpretar_numero(Celda::de_booleano(false)).estado, Estado::INVALIDO);
    EXPECT_EQ(interpretar_numero(Celda::de_fecha_hora(FechaHora::desde(Fecha(2024, 3, 5)))).estado, Estado::INVALIDO);
}

// The time is checked and then dropped: "T25:00" spoils the whole date. An offset does not move
// the day, so 23:30 at -05:00 stays on the 5th although it is already the 6th in UTC. With slashes
// the day comes first unless that gives no date.
TEST(InterpretarFecha, TablaDeFechas) {
    const std::vector<std::pair<std::string, std::optional<std::string>>> casos = {
        {"2024-03-05", "2024-03-05"},
        {"  2024-03-05  ", "2024-03-05"},
        {"2024-03-05T14:30:00", "2024-03-05"},
        {"2024-03-05 14:30", "2024-03-05"},
        {"2024-03-05T23:30:00-05:00", "2024-03-05"},
        {"2024-03-05T23:30:00.123Z", "2024-03-05"},
        {"2024-02-30", std::nullopt},
        {"2024-03-05 aprox", std::nullopt},
        {"2024-03-05T25:00", std::nullopt},
        {"05/03/2024", "2024-03-05"},
        {"5/3/24", "2024-03-05"},
        {"05-03-2024 18:00", "2024-03-05"},
        {"03/25/2024", "2024-03-25"},  // only the month-first reading is a date
        {"2024/3/5", "2024-03-05"},
        {"5 de marzo de 2024", "2024-03-05"},
        {"05-mar-2024", "2024-03-05"},
        {"March 5, 2024", "2024-03-05"},
        {"20240305", "2024-03-05"},
        {"31/02/2024", std::nullopt},
        {"hola", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
    };
    for (const auto& [t, r] : casos) EXPECT_EQ(interpretar_fecha(t), r) << "'" << t << "'";
    // 18:00 in microseconds is 64,800,000,000, beyond a 32-bit int, so the LL keeps the product in
    // 64 bits.
    EXPECT_EQ(interpretar_fecha(Celda::de_fecha_hora(FechaHora::desde(Fecha(2024, 3, 5), 18LL * 3600 * 1000000))),
              "2024-03-05");
    EXPECT_EQ(interpretar_fecha(Celda::nula()), std::nullopt);
    EXPECT_EQ(interpretar_fecha(Celda::de_real(std::nan(""))), std::nullopt);
    EXPECT_EQ(interpretar_fecha(Celda::de_entero(45356)), std::nullopt);
    // The same integer gives no date two lines above. Looking like a date is a looser test than
    // being read as one, and callers cannot swap the two.
    EXPECT_TRUE(parece_fecha(Celda::de_entero(45356)));
    EXPECT_TRUE(parece_fecha(Celda::de_texto("12/31/2024")));
    EXPECT_FALSE(parece_fecha(Celda::de_texto("2024-13-01")));
}

namespace {

core::plataforma::ColumnaCeldas columna_de(const std::vector<std::string>& celdas) {
    core::plataforma::ColumnaCeldas c("c");
    for (const auto& t : celdas) c.agregar_texto(t);
    return c;
}

}  // namespace

// A column is read by the one convention its own cells prove: "22,368" is
// 22.368 beside "261,96", 22368 beside "1,234.50", and nothing where both
// conventions are proved.
TEST(InterpretarNumero, ConvencionDeLaColumna) {
    const std::optional<double> no;
    struct Caso {
        const char* que;
        std::vector<std::string> celdas;
        std::optional<Lectura> lectura;
        std::vector<std::optional<double>> valores;
        // Counts the cells that both conventions can read with different values. "150" is the same
        // number either way and does not count.
        std::int64_t ambiguas;
    };
    // In "miles con punto" the first and third cells prove the comma, leaving "1.000" and
    // "(22,368)" as the 2 ambiguous ones. In "mezcla" only "22,368" counts, since "12..5" is
    // unreadable under both.
    const std::vector<Caso> casos = {
        {"coma decimal, 2 y 3 decimales",
         {"261,96", "22,368", "150", "0,5"},
         Lectura::coma_decimal,
         {261.96, 22.368, 150.0, 0.5},
         1},
        {"coma decimal, 4 decimales", {"12,3456", "1,000", "-3,5"}, Lectura::coma_decimal, {12.3456, 1.0, -3.5}, 1},
        {"miles con punto",
         {"1.234.567,89", "1.000", "$ 2.500,00", "(22,368)"},
         Lectura::coma_decimal,
         {1234567.89, 1000.0, 2500.0, -22.368},
         2},
        {"punto decimal", {"1,234.50", "22,368", "1.000"}, Lectura::punto_decimal, {1234.5, 22368.0, 1.0}, 2},
        {"sin prueba: la regla estricta", {"22,368", "150"}, Lectura::punto_decimal, {22368.0, 150.0}, 1},
        // No thousands grouping writes a whole part of zeros: "0,750" proves the comma.
        {"parte entera cero", {"0,750", "1,500", "-0,125"}, Lectura::coma_decimal, {0.75, 1.5, -0.125}, 1},
        {"mezcla", {"261,96", "1,234.50", "22,368", "150", "12..5"}, std::nullopt, {261.96, 1234.5, no, 150.0, no}, 1},
    };
    for (const auto& c : casos) {
        // Detection gets the same currency flag as the reading below; "$ 2.500,00" is a number
        // only with it.
        const ConvencionColumna k = detectar_convencion(columna_de(c.celdas), true);
        EXPECT_EQ(k.lectura, c.lectura) << c.que;
        EXPECT_EQ(k.ambiguas.n, c.ambiguas) << c.que;
        // Passing an empty reading differs from leaving the argument out. Left out, "1,23" is
        // refused; passed empty, "261,96" still reads as 261.96 because its form allows one
        // reading, and only "22,368" is left without a value.
        for (std::size_t i = 0; i < c.celdas.size(); ++i)
            EXPECT_EQ(interpretar_numero(c.celdas[i], true, k.lectura).numero, c.valores[i])
                << c.que << ": '" << c.celdas[i] << "'";
    }
}

// A date column whose cells prove an order reads its ambiguous dates in that
// order; one that proves both reads none of them.
TEST(InterpretarFecha, OrdenDeLaColumna) {
    const std::optional<std::string> no;
    struct Caso {
        const char* que;
        std::vector<std::string> celdas;
        std::optional<Lectura> lectura;
        std::vector<std::optional<std::string>> fechas;
        std::int64_t ambiguas;
    };
    // "07/07/16" is the same day in both orders and ISO dates have a fixed one, so neither adds to
    // the ambiguous count. In "contradictoria" that leaves "06/12/2016" as the only cell without a
    // date.
    const std::vector<Caso> casos = {
        {"día primero", {"13/06/2016", "05/03/2016"}, Lectura::dia_primero, {"2016-06-13", "2016-03-05"}, 1},
        {"mes primero",
         {"06/13/2016", "06/12/2016", "2016-01-02", "07/07/16"},
         Lectura::mes_primero,
         {"2016-06-13", "2016-06-12", "2016-01-02", "2016-07-07"},
         1},
        {"sin prueba: día primero", {"05/03/2016", "2016-02-30"}, Lectura::dia_primero, {"2016-03-05", no}, 1},
        {"contradictoria",
         {"13/06/2016", "06/13/2016", "06/12/2016", "07/07/2016", "2016-06-12"},
         std::nullopt,
         {"2016-06-13", "2016-06-13", no, "2016-07-07", "2016-06-12"},
         1},
    };
    for (const auto& c : casos) {
        // The order comes from the whole column before a cell is read: "13/06/2016" has no month
        // 13, which settles "05/03/2016" as 5 March.
        const LecturaColumna k = detectar_orden(columna_de(c.celdas));
        EXPECT_EQ(k.lectura, c.lectura) << c.que;
        EXPECT_EQ(k.ambiguas.n, c.ambiguas) << c.que;
        for (std::size_t i = 0; i < c.celdas.size(); ++i)
            EXPECT_EQ(interpretar_fecha(c.celdas[i], k.lectura), c.fechas[i]) << c.que << ": '" << c.celdas[i] << "'";
    }
}

/*
 * Exercises a typed, column-based table whose rows can be missing in each column. Small tables are
 * built by hand, passed through filtering, sorting, grouping, joining, pivoting, ranking and
 * window functions, and read back as optionals so that values and gaps are compared together. The
 * rules that recur are stable order, missing values last when sorting, results in a fixed row
 * order, and an exception for mismatched types or lengths. Later tests aim at internal paths, such
 * as many groups, widely spread keys and shared text dictionaries, where the answers must stay the
 * same.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "core/plataforma/tabla.hpp"

using namespace core::plataforma;

namespace {

using OE = std::optional<std::int64_t>;
using OR = std::optional<double>;
using OT = std::optional<std::string>;

constexpr auto N = std::nullopt;

// Column values as optionals, for compact comparisons.
std::vector<OE> enteros_de(const Tabla& t, const std::string& c) {
    // The typed view throws if the column has another type, so these helpers check the column type
    // as well as its contents. A missing row comes out as an empty optional.
    auto v = t.enteros(c);
    std::vector<OE> r;
    for (std::size_t i = 0; i < v.size(); ++i) r.push_back(v.opcional(i));
    return r;
}
std::vector<OR> reales_de(const Tabla& t, const std::string& c) {
    auto v = t.reales(c);
    std::vector<OR> r;
    for (std::size_t i = 0; i < v.size(); ++i) r.push_back(v.opcional(i));
    return r;
}
std::vector<OT> textos_de(const Tabla& t, const std::string& c) {
    auto v = t.textos(c);
    std::vector<OT> r;
    for (std::size_t i = 0; i < v.size(); ++i) r.push_back(v.opcional(i));
    return r;
}
// A free-standing column is placed in a throwaway table so that the same reader can be used for
// functions that return a Columna.
std::vector<OR> reales_col(const Columna& c) {
    Tabla t;
    t.agregar_columna("x", c);
    return reales_de(t, "x");
}

// The gaps fall on different rows: row 2 has a client but no amount, row 3 has an amount but
// neither client nor units, and row 6 lacks just the client. This separates a missing key from a
// missing value in the tests below.
Tabla ventas() {
    Tabla t;
    t.agregar_columna("cliente", std::vector<OT>{"B", "A", "B", N, "A", "C", N});
    t.agregar_columna("monto", std::vector<OR>{10.0, 4.0, N, 7.0, 2.0, 5.0, 1.0});
    t.agregar_columna("unidades", std::vector<OE>{1, 2, 3, N, 5, 6, 7});
    return t;
}

}  // namespace

TEST(Tabla, GuardaFaltantesRealesEnCadaTipo) {
    Tabla t;
    // The second argument marks which rows are present, so the 2 stored at row 1 must read as
    // missing.
    t.agregar_columna("n", Columna(std::vector<std::int64_t>{1, 2, 3}, {true, false, true}));
    // NaN in a plain double vector is taken as a missing value, not kept as a number.
    t.agregar_columna("x", std::vector<double>{1.5, NAN, 3.0});
    t.agregar_columna("f", std::vector<std::optional<Fecha>>{Fecha(2024, 2, 29), N, Fecha(1970, 1, 1)});
    t.agregar_columna("b", std::vector<std::optional<bool>>{true, false, N});
    EXPECT_EQ(t.filas(), 3u);
    EXPECT_EQ(t.columnas(), 4u);
    EXPECT_EQ(t.tipo("n"), TipoColumna::entero);
    EXPECT_EQ(enteros_de(t, "n"), (std::vector<OE>{1, N, 3}));
    EXPECT_EQ(reales_de(t, "x"), (std::vector<OR>{1.5, N, 3.0}));
    EXPECT_EQ(t.fechas("f")[0], Fecha(2024, 2, 29));
    EXPECT_FALSE(t.fechas("f").valido(1));
    EXPECT_TRUE(t.booleanos("b")[0]);
    EXPECT_FALSE(t.booleanos("b").valido(2));
    // The untyped access reports a missing row as monostate, and gives a date as its ISO text
    // instead of a Fecha.
    EXPECT_TRUE(std::holds_alternative<std::monostate>(t.columna("n").valor(1)));
    EXPECT_EQ(std::get<std::string>(t.columna("f").valor(0)), "2024-02-29");

    // Reading an integer column as real throws; typed access does no conversion, not even a
    // widening one.
    EXPECT_THROW(t.reales("n"), ErrorTipo);
    EXPECT_THROW(t.enteros("nada"), ErrorClave);
    EXPECT_THROW(t.agregar_columna("corta", std::vector<std::int64_t>{1}), ErrorValor);
    // Replacing a column keeps its place.
    t.agregar_columna("x", std::vector<std::int64_t>{7, 8, 9});
    // Column x was second and real. Its replacement is integer, and it must still be second.
    EXPECT_EQ(t.nombres(), (std::vector<std::string>{"n", "x", "f", "b"}));
    EXPECT_EQ(t.tipo("x"), TipoColumna::entero);
}

TEST(Tabla, MascarasDeComparacionFiltranYCombinan) {
    Tabla t = ventas();
    const auto cli = t.textos("cliente");
    const auto monto = t.reales("monto");
    // Missing rows never satisfy a comparison, except "distinto".
    EXPECT_EQ(cli.igual("B").contar(), 2u);
    // Two of the seven rows are "B"; the other five include the two rows with no client.
    EXPECT_EQ(cli.distinto("B").contar(), 5u);
    // Strictly greater than 4 leaves 10, 7 and 5. The 4.0 itself and the missing amount are out.
    EXPECT_EQ(monto.mayor(4).contar(), 3u);
    EXPECT_EQ(monto.nulos().contar(), 1u);
    // Rows 0 and 2 come from the first part. Amounts up to 2.0 add rows 4 and 6, but row 6 has no
    // client, so the negated mask removes it and rows 0, 2 and 4 remain.
    Tabla f = t.filtrar(cli.igual("B") || (monto.menor_igual(2.0) && !cli.nulos()));
    EXPECT_EQ(textos_de(f, "cliente"), (std::vector<OT>{"B", "B", "A"}));
    EXPECT_EQ(enteros_de(f, "unidades"), (std::vector<OE>{1, 3, 5}));
    EXPECT_EQ(t.filtrar(t.enteros("unidades").en(std::vector<int>{3, 7})).filas(), 2u);
    // Long lists take the sorted path; the answer must not change.
    std::vector<std::string> muchos{"x1", "x2", "x3", "x4", "x5", "x6", "x7", "x8", "C", "A"};
    EXPECT_EQ(cli.en(muchos).datos(), (std::vector<std::uint8_t>{0, 1, 0, 0, 1, 1, 0}));
    std::vector<std::string> pocos{"C", "A"};
    EXPECT_EQ(cli.en(pocos).datos(), cli.en(muchos).datos());
    EXPECT_EQ(t.filtrar(std::vector<bool>{true, false, false, false, false, false, true}).filas(), 2u);
    // A mask has to have as many entries as the table has rows, and two masks being combined must
    // have equal length; otherwise they throw instead of cutting to the shorter one.
    EXPECT_THROW((void)t.filtrar(Mascara(3)), ErrorValor);
    EXPECT_THROW(cli.igual("B") && Mascara(2), ErrorValor);
}

TEST(Tabla, SeleccionaRenombraEliminaYCopiaExplicitamente) {
    Tabla t = ventas();
    Tabla s = t.seleccionar({"unidades", "cliente"});
    EXPECT_EQ(s.nombres(), (std::vector<std::string>{"unidades", "cliente"}));
    s.renombrar({{"unidades", "u"}});
    EXPECT_TRUE(s.tiene_columna("u"));
    EXPECT_FALSE(s.tiene_columna("unidades"));
    // Renaming onto a name that is already in use is refused, as it would leave two columns with
    // the same name.
    EXPECT_THROW(s.renombrar({{"u", "cliente"}}), ErrorValor);
    s.eliminar_columnas({"cliente"});
    EXPECT_EQ(s.columnas(), 1u);
    EXPECT_EQ(t.cabeza(2).filas(), 2u);
    EXPECT_EQ(t.cabeza(100).filas(), 7u);
    // NINGUNA stands for no source row and produces a row of missing values. Indices 6, none and 0
    // therefore read units 7, missing and 1.
    const std::vector<std::size_t> idx{6, Columna::NINGUNA, 0};
    Tabla tm = t.tomar(idx);
    EXPECT_EQ(enteros_de(tm, "unidades"), (std::vector<OE>{7, N, 1}));
    Tabla c = t.copia();
    // Writing through the copy must not reach the table it was made from, whose first value is
    // still 1.
    c.columna_mut("unidades").fijar<std::int64_t>(0, 99);
    EXPECT_EQ(t.enteros("unidades")[0], 1);

    // The calls chain on the same table, and an integer filler is accepted by the real column,
    // where it becomes 0.0.
    c.rellenar_nulos("unidades", std::int64_t{0}).rellenar_nulos("monto", std::int64_t{0});
    c.rellenar_nulos("cliente", std::string("SIN CLIENTE"));
    EXPECT_EQ(enteros_de(c, "unidades"), (std::vector<OE>{99, 2, 3, 0, 5, 6, 7}));
    EXPECT_EQ(reales_de(c, "monto")[2], OR(0.0));
    EXPECT_EQ(textos_de(c, "cliente")[3], OT("SIN CLIENTE"));
    // The gaps in this column were filled above, so the type of the filler is checked even when
    // there is nothing left to fill. A fraction is not rounded into an integer column.
    EXPECT_THROW(c.rellenar_nulos("unidades", 0.5), ErrorTipo);
}

TEST(Tabla, OrdenEstableMultiClaveConFaltantesAlFinal) {
    Tabla t;
    t.agregar_columna("k", std::vector<OT>{"b", N, "a", "b", "a", N, "á"});
    t.agregar_columna("v", std::vector<OR>{1.0, 2.0, N, 1.0, 3.0, 0.5, 1.0});
    t.agregar_columna("id", std::vector<std::int64_t>{0, 1, 2, 3, 4, 5, 6});

    struct Caso {
        std::vector<ClaveOrden> claves;
        std::vector<std::int64_t> ids;
    };
    // Trace of the last case, k descending then v ascending: "á" gives row 6, the two "b" rows tie
    // at 1.0 and stay as 0, 3, then "a" gives row 4 before row 2, whose v is missing. The rows
    // without k come last, 5 with 0.5 before 1 with 2.0.
    const std::vector<Caso> casos = {
        // Text by UTF-8 bytes ("á" after ASCII), ties in input order, missing last.
        {{asc("k")}, {2, 4, 0, 3, 6, 1, 5}},
        // Descending is stable too (not a reversed ascending) and keeps missing last.
        {{desc("k")}, {6, 0, 3, 2, 4, 1, 5}},
        {{desc("v")}, {4, 1, 0, 3, 6, 5, 2}},
        {{asc("k"), desc("v")}, {4, 2, 0, 3, 6, 1, 5}},
        {{desc("k"), asc("v")}, {6, 0, 3, 4, 2, 5, 1}},
    };
    for (const auto& c : casos) {
        // Sorting works in place, so each case starts from a fresh copy; otherwise ties would keep
        // the order left by the previous case.
        auto o = t.copia();
        o.ordenar(c.claves);
        std::vector<std::int64_t> ids(o.enteros("id").begin(), o.enteros("id").end());
        EXPECT_EQ(ids, c.ids) << c.claves[0].columna;
    }
}

TEST(Tabla, AgrupaConSumaCompensadaYClavesFaltantes) {
    Tabla t = ventas();
    // Default: rows with a missing key are dropped; groups sorted by key.
    Tabla g = t.agrupar({"cliente"})
                  .agregar({suma("monto"), contar("monto").como("n_monto"), tamano(), suma("unidades").como("u"),
                            media("monto").como("media")});
    EXPECT_EQ(textos_de(g, "cliente"), (std::vector<OT>{"A", "B", "C"}));
    EXPECT_EQ(reales_de(g, "monto"), (std::vector<OR>{6.0, 10.0, 5.0}));
    // Counting a column counts its present values, while tamano counts rows. Client B has two rows
    // but one amount, so the results are 1 and 2, and its mean is 10 / 1.
    EXPECT_EQ(enteros_de(g, "n_monto"), (std::vector<OE>{2, 1, 1}));
    EXPECT_EQ(enteros_de(g, "tamano"), (std::vector<OE>{2, 2, 1}));
    EXPECT_EQ(enteros_de(g, "u"), (std::vector<OE>{7, 4, 6}));
    EXPECT_EQ(reales_de(g, "media"), (std::vector<OR>{3.0, 10.0, 5.0}));

    // Missing key kept as its own group, placed last.
    Tabla gn = t.agrupar({"cliente"}, true).agregar({suma("monto"), tamano()});
    EXPECT_EQ(textos_de(gn, "cliente"), (std::vector<OT>{"A", "B", "C", N}));
    // The last group gathers rows 3 and 6, whose amounts 7 and 1 give 8.
    EXPECT_EQ(reales_de(gn, "monto"), (std::vector<OR>{6.0, 10.0, 5.0, 8.0}));

    // Compensated sum: a naive sum loses the 1.
    Tabla s;
    s.agregar_columna("k", std::vector<std::int64_t>{1, 1, 1, 2});
    // Doubles near 1e16 are 2 apart, so 1e16 + 1 rounds back to 1e16 and a plain running sum would
    // end at 0.
    s.agregar_columna("x", std::vector<OR>{1e16, 1.0, -1e16, N});
    // Key 2 has no present value. Its sum is 0.0 by default, and becomes missing once at least one
    // valid value is required.
    Tabla gs = s.agrupar({"k"}).agregar({suma("x"), suma("x").min_validos(1).como("x1")});
    EXPECT_EQ(reales_de(gs, "x"), (std::vector<OR>{1.0, 0.0}));
    EXPECT_EQ(reales_de(gs, "x1"), (std::vector<OR>{1.0, N}));
    EXPECT_THROW(t.agrupar({"cliente"}).agregar({suma("cliente").como("s")}), ErrorTipo);
}

TEST(Tabla, AgrupaPorVariasClavesDeTiposDistintos) {
    Tabla t;
    t.agregar_columna("f", std::vector<std::optional<Fecha>>{Fecha(2024, 1, 2), Fecha(2024, 1, 1), Fecha(2024, 1, 2), N,
                                                             Fecha(2024, 1, 1)});
    t.agregar_columna("p", std::vector<OE>{5, 5, 3, 5, N});
    t.agregar_columna("x", std::vector<double>{1, 2, 3, 4, 5});
    Tabla g = t.agrupar({"f", "p"}, true).agregar({suma("x")});
    ASSERT_EQ(g.filas(), 5u);
    EXPECT_EQ(g.fechas("f")[0], Fecha(2024, 1, 1));
    // Groups are ordered by date first and p second, with gaps last at each level: 1 January has 5
    // then missing, 2 January has 3 then 5, and the row without a date closes the list.
    EXPECT_EQ(enteros_de(g, "p"), (std::vector<OE>{5, N, 3, 5, 5}));
    EXPECT_EQ(reales_de(g, "x"), (std::vector<OR>{2.0, 5.0, 3.0, 1.0, 4.0}));
    EXPECT_FALSE(g.fechas("f").valido(4));
    // Without the flag, a gap in either key drops the row. Rows 3 and 4 go, and the three left
    // have distinct keys.
    EXPECT_EQ(t.agrupar({"f", "p"}).grupos(), 3u);
}

TEST(Tabla, AgregadosDeOrdenYPosicion) {
    Tabla t;
    t.agregar_columna("k", std::vector<std::string>{"a", "a", "a", "a", "b", "b", "c"});
    t.agregar_columna("x", std::vector<OR>{4.0, 1.0, 3.0, 2.0, N, 7.0, N});
    t.agregar_columna("s", std::vector<OT>{"z", N, "m", "m", "q", N, N});
    Tabla g = t.agrupar({"k"}).agregar({
        mediana("x"),
        cuantil("x", 0.25).como("p25"),
        cuantil("x", 0.9).como("p90"),
        minimo("x").como("min"),
        maximo("s").como("max_s"),
        primero("s").como("pri"),
        ultimo("x").como("ult"),
        contar_distintos("s").como("nd"),
        desviacion("x").como("sd"),
    });
    EXPECT_EQ(reales_de(g, "x"), (std::vector<OR>{2.5, 7.0, N}));  // even count: mean of the middle two
    // The quantile interpolates between sorted values 1, 2, 3, 4 at position q * (n - 1). For 0.25
    // that is 0.75, giving 1.75; for 0.9 it is 2.7, giving 3.7.
    EXPECT_DOUBLE_EQ(*reales_de(g, "p25")[0], 1.75);
    EXPECT_DOUBLE_EQ(*reales_de(g, "p90")[0], 3.7);
    EXPECT_EQ(reales_de(g, "p25")[1], OR(7.0));
    EXPECT_EQ(reales_de(g, "min"), (std::vector<OR>{1.0, 7.0, N}));
    EXPECT_EQ(textos_de(g, "max_s"), (std::vector<OT>{"z", "q", N}));
    EXPECT_EQ(textos_de(g, "pri"), (std::vector<OT>{"z", "q", N}));  // first present value
    // The last value means the last present one: group b ends in 7.0, and group c has none, so it
    // stays missing.
    EXPECT_EQ(reales_de(g, "ult"), (std::vector<OR>{2.0, 7.0, N}));
    // A group with no present text has 0 distinct values, not a missing count.
    EXPECT_EQ(enteros_de(g, "nd"), (std::vector<OE>{2, 1, 0}));
    // This is the sample deviation: around the mean 2.5 the squares add up to 5, divided by n - 1
    // = 3. With a single value that divisor would be 0, so the result is missing.
    EXPECT_NEAR(*reales_de(g, "sd")[0], std::sqrt(5.0 / 3.0), 1e-15);
    EXPECT_EQ(reales_de(g, "sd")[1], std::nullopt);
}

TEST(Tabla, ReductorPropioYTransformar) {
    Tabla t = ventas();
    const auto monto = t.reales("monto");
    // The reducer receives row numbers of the original table, which is why it can index monto
    // directly. It captures the view by reference, so monto has to stay alive until agregar has
    // run.
    Agregado rango_monto = reductor<double>("rango", [&](std::span<const std::size_t> filas) -> std::optional<double> {
        std::optional<double> lo, hi;
        for (auto i : filas)
            if (monto.valido(i)) {
                lo = lo ? std::min(*lo, monto[i]) : monto[i];
                hi = hi ? std::max(*hi, monto[i]) : monto[i];
            }
        // A group with no present amount returns an empty optional, which becomes a missing cell.
        // A single amount gives a range of 0, as for clients B and C.
        if (!lo) return std::nullopt;
        return *hi - *lo;
    });
    Agregado etiqueta = reductor<std::string>("etiqueta", [](std::span<const std::size_t> filas) {
        return std::optional<std::string>(std::to_string(filas.size()) + " filas");
    });
    Tabla g = t.agrupar({"cliente"}).agregar({rango_monto, etiqueta});
    EXPECT_EQ(reales_de(g, "rango"), (std::vector<OR>{2.0, 0.0, 0.0}));
    EXPECT_EQ(textos_de(g, "etiqueta"), (std::vector<OT>{"2 filas", "2 filas", "1 filas"}));

    Tabla x = t.copia();
    // transformar returns one value per original row instead of one per group, so the column fits
    // back into the table. The A rows hold 2 and 5 and both receive 5; rows without a client
    // receive a missing value.
    x.agregar_columna("max_cliente", t.agrupar({"cliente"}).transformar(maximo("unidades")));
    EXPECT_EQ(enteros_de(x, "max_cliente"), (std::vector<OE>{3, 5, 3, N, 5, 6, N}));
    // Both aggregates would produce a column called tamano, and a repeated output name is an
    // error.
    EXPECT_THROW(t.agrupar({"cliente"}).agregar({tamano(), tamano()}), ErrorValor);
}

TEST(Tabla, UnionIzquierdaConservaOrdenYCasaFaltantes) {
    Tabla izq;
    izq.agregar_columna("k", std::vector<OE>{1, 2, N, 3});
    izq.agregar_columna("v", std::vector<std::string>{"a", "b", "c", "d"});
    Tabla der;
    der.agregar_columna("k", std::vector<OE>{2, 1, 1, N});
    der.agregar_columna("v", std::vector<OR>{20.0, 10.0, 11.0, 99.0});
    der.agregar_columna("w", std::vector<std::int64_t>{2, 1, 1, 0});

    Tabla u = unir(izq, der, {"k"}, Union::izquierda);
    // The key appears once. Other names present on both sides get _x for the left and _y for the
    // right, while w has no clash and keeps its name.
    EXPECT_EQ(u.nombres(), (std::vector<std::string>{"k", "v_x", "v_y", "w"}));
    // Key 1 occurs twice on the right, so the left row is repeated, with matches in right-hand
    // order: 10, then 11. Left rows keep their own order, and key 3 stays although it has no
    // match.
    EXPECT_EQ(enteros_de(u, "k"), (std::vector<OE>{1, 1, 2, N, 3}));
    EXPECT_EQ(textos_de(u, "v_x"), (std::vector<OT>{"a", "a", "b", "c", "d"}));
    // By default a missing key matches a missing key, which is where the 99.0 comes from.
    EXPECT_EQ(reales_de(u, "v_y"), (std::vector<OR>{10.0, 11.0, 20.0, 99.0, N}));
    // An unmatched integer column stays integer with a missing value.
    EXPECT_EQ(enteros_de(u, "w"), (std::vector<OE>{1, 1, 2, 0, N}));

    OpcionesUnion sin_nulos;
    sin_nulos.nulos_coinciden = false;
    Tabla u2 = unir(izq, der, {"k"}, Union::izquierda, sin_nulos);
    EXPECT_EQ(reales_de(u2, "v_y"), (std::vector<OR>{10.0, 11.0, 20.0, N, N}));

    Tabla in = unir(izq, der, {"k"}, Union::interna, sin_nulos);
    // The inner join drops key 3, which has no partner, and also the row with a missing key, since
    // gaps no longer match each other.
    EXPECT_EQ(textos_de(in, "v_x"), (std::vector<OT>{"a", "a", "b"}));

    OpcionesUnion validar;
    // Many-to-one demands unique keys on the right, and key 1 appears there twice, so the join
    // must fail instead of multiplying rows.
    validar.validar = Validacion::muchos_a_uno;
    EXPECT_THROW(unir(izq, der, {"k"}, Union::izquierda, validar), ErrorValor);
    Tabla otro;
    otro.agregar_columna("k", std::vector<std::string>{"1"});
    // Integer 1 and text "1" are not compared or converted; key columns of different types are an
    // error.
    EXPECT_THROW(unir(izq, otro, {"k"}), ErrorTipo);
}

TEST(Tabla, UnionExternaYMuchosAMuchosPorVariasClaves) {
    Tabla a;
    a.agregar_columna("c", std::vector<std::string>{"x", "x", "y", "z"});
    a.agregar_columna("p", std::vector<std::int64_t>{1, 1, 2, 3});
    a.agregar_columna("ia", std::vector<std::int64_t>{0, 1, 2, 3});
    Tabla b;
    b.agregar_columna("c", std::vector<std::string>{"x", "w", "x", "y"});
    b.agregar_columna("p", std::vector<std::int64_t>{1, 9, 1, 3});
    b.agregar_columna("ib", std::vector<std::int64_t>{0, 1, 2, 3});

    Tabla m = unir(a, b, {"c", "p"});
    // Without an explicit kind the join is inner. The pair (x, 1) occurs twice on each side and
    // yields 2 * 2 = 4 rows, while (y, 2) and (y, 3) do not match because both keys have to agree.
    EXPECT_EQ(enteros_de(m, "ia"), (std::vector<OE>{0, 0, 1, 1}));
    EXPECT_EQ(enteros_de(m, "ib"), (std::vector<OE>{0, 2, 0, 2}));

    Tabla e = unir(a, b, {"c", "p"}, Union::externa);
    // The outer join comes out sorted by key, not in left order. Key cells are filled from
    // whichever side has the row, so (w, 9), found on the right alone, still has its key.
    EXPECT_EQ(textos_de(e, "c"), (std::vector<OT>{"w", "x", "x", "x", "x", "y", "y", "z"}));
    EXPECT_EQ(enteros_de(e, "p"), (std::vector<OE>{9, 1, 1, 1, 1, 2, 3, 3}));
    EXPECT_EQ(enteros_de(e, "ia"), (std::vector<OE>{N, 0, 0, 1, 1, 2, N, 3}));
    EXPECT_EQ(enteros_de(e, "ib"), (std::vector<OE>{1, 0, 2, 0, 2, N, 3, N}));

    // This gives one mark per left row, so the double match of (x, 1) does not repeat rows as a
    // join would.
    Mascara en_b = existe_en(a, b, {"c", "p"});
    EXPECT_EQ(en_b.datos(), (std::vector<std::uint8_t>{1, 1, 0, 0}));
}

TEST(Tabla, ConcatenaPorNombreYUnificaEnteroConReal) {
    Tabla a;
    a.agregar_columna("k", std::vector<std::string>{"a"});
    a.agregar_columna("n", std::vector<std::int64_t>{1});
    Tabla b;
    b.agregar_columna("n", std::vector<double>{2.5});
    b.agregar_columna("extra", std::vector<std::int64_t>{7});
    std::vector<Tabla> partes;
    // The tables are moved into the vector, and the vector into concatenar, so a and b must not be
    // read afterwards.
    partes.push_back(std::move(a));
    partes.push_back(std::move(b));
    Tabla c = concatenar(std::move(partes));
    // Columns are matched by name and listed in order of first appearance. Integer and real parts
    // merge as real, and a column that one part lacks is missing for the rows of that part.
    EXPECT_EQ(c.nombres(), (std::vector<std::string>{"k", "n", "extra"}));
    EXPECT_EQ(reales_de(c, "n"), (std::vector<OR>{1.0, 2.5}));
    EXPECT_EQ(textos_de(c, "k"), (std::vector<OT>{"a", N}));
    EXPECT_EQ(enteros_de(c, "extra"), (std::vector<OE>{N, 7}));

    std::vector<Tabla> malas;
    malas.push_back(Tabla());
    malas.back().agregar_columna("n", std::vector<std::string>{"x"});
    malas.push_back(Tabla());
    malas.back().agregar_columna("n", std::vector<std::int64_t>{1});
    // Text and integer have no common type here, unlike integer and real, so the append is
    // refused.
    EXPECT_THROW(concatenar(std::move(malas)), ErrorTipo);
}

TEST(Tabla, TablaDinamicaConRelleno) {
    Tabla t;
    t.agregar_columna("cliente", std::vector<std::string>{"b", "a", "a", "b", "a"});
    t.agregar_columna("mes", std::vector<std::int64_t>{2, 1, 1, 1, 3});
    t.agregar_columna("venta", std::vector<double>{1, 2, 3, 4, 5});
    // Each distinct month becomes a column named after its value, and the clients come out sorted.
    // Client a in month 1 adds 2 + 3 = 5. It has no month 2, so that cell takes the 0.0 filler.
    Tabla p = pivotar(t, "cliente", "mes", "venta", Operacion::suma, 0.0);
    EXPECT_EQ(p.nombres(), (std::vector<std::string>{"cliente", "1", "2", "3"}));
    EXPECT_EQ(reales_de(p, "1"), (std::vector<OR>{5.0, 4.0}));
    EXPECT_EQ(reales_de(p, "2"), (std::vector<OR>{0.0, 1.0}));
    Tabla q = pivotar(t, "cliente", "mes", "venta", Operacion::tamano);
    // With no filler an empty combination stays missing, even for a count, and the counts are read
    // here as reals.
    EXPECT_EQ(reales_de(q, "3"), (std::vector<OR>{1.0, N}));
}

TEST(Tabla, RangosPromedioPorcentualYPorGrupo) {
    Tabla t;
    t.agregar_columna("g", std::vector<std::string>{"a", "a", "a", "a", "a", "b", "b"});
    t.agregar_columna("x", std::vector<OR>{10.0, 20.0, 10.0, 30.0, N, 5.0, 5.0});
    struct Caso {
        OpcionesRango o;
        std::vector<OR> esperado;
    };
    // Builds the options in one line so that the cases below read as a table. An empty group list
    // ranks the whole column together.
    auto op = [](bool asc, MetodoRango m, bool pct, std::vector<std::string> g) {
        OpcionesRango o;
        o.ascendente = asc;
        o.metodo = m;
        o.pct = pct;
        o.grupos = std::move(g);
        return o;
    };
    // Over the whole column the two 5s take ranks 1 and 2, so the two 10s share 3 and 4 and
    // average 3.5. As a fraction within group a, the 10s are 1.5 / 4 = 0.375, because the missing
    // value has no rank and is not in the divisor. The dense method leaves no gap after a tie.
    const std::vector<Caso> casos = {
        {op(true, MetodoRango::promedio, false, {}), {3.5, 5, 3.5, 6, N, 1.5, 1.5}},
        {op(true, MetodoRango::promedio, false, {"g"}), {1.5, 3, 1.5, 4, N, 1.5, 1.5}},
        {op(false, MetodoRango::promedio, false, {"g"}), {3.5, 2, 3.5, 1, N, 1.5, 1.5}},
        {op(true, MetodoRango::promedio, true, {"g"}), {0.375, 0.75, 0.375, 1.0, N, 0.75, 0.75}},
        {op(false, MetodoRango::minimo, false, {"g"}), {3, 2, 3, 1, N, 1, 1}},
        {op(true, MetodoRango::primero, false, {"g"}), {1, 3, 2, 4, N, 1, 2}},
        {op(true, MetodoRango::denso, false, {}), {2, 3, 2, 4, N, 1, 1}},
    };
    for (std::size_t k = 0; k < casos.size(); ++k)
        EXPECT_EQ(reales_col(rango(t, "x", casos[k].o)), casos[k].esperado) << "caso " << k;
}

TEST(Tabla, VentanasSumasAcumuladasYNumeracion) {
    Tabla t;
    t.agregar_columna("g", std::vector<std::string>{"a", "b", "a", "a", "b", "a"});
    t.agregar_columna("x", std::vector<OR>{1.0, 10.0, 2.0, N, 20.0, 4.0});
    t.agregar_columna("n", std::vector<OE>{1, 10, 2, N, 20, 4});
    // The window spans two rows of the same group, counting rows with gaps, and by default needs
    // two present values. In group a, the window 2, missing falls short, and so does missing, 4.
    EXPECT_EQ(reales_col(ventana_movil(t, "x", 2, OperacionVentana::suma, {"g"})),
              (std::vector<OR>{N, N, 3.0, N, 30.0, N}));
    // With a minimum of one value, the same windows average what is present, so the gap row itself
    // gets 2.0.
    EXPECT_EQ(reales_col(ventana_movil(t, "x", 2, OperacionVentana::media, {"g"}, 1)),
              (std::vector<OR>{1.0, 10.0, 1.5, 2.0, 15.0, 4.0}));
    // A gap gives a missing result in its own row but does not reset the total: group a goes 1, 3,
    // missing, 7.
    EXPECT_EQ(reales_col(suma_acumulada(t, "x", {"g"})), (std::vector<OR>{1.0, 10.0, 3.0, N, 30.0, 7.0}));
    Tabla c;
    c.agregar_columna("cs", suma_acumulada(t, "n"));
    // Without groups the total runs down the whole column, and an integer column stays integer.
    EXPECT_EQ(enteros_de(c, "cs"), (std::vector<OE>{1, 11, 13, N, 33, 37}));
    c.agregar_columna("num", numero_en_grupo(t, {"g"}));
    // Numbering starts at 0 in each group and follows row order, whatever the values are.
    EXPECT_EQ(enteros_de(c, "num"), (std::vector<OE>{0, 0, 1, 2, 1, 3}));
}

TEST(Tabla, ConteosUnicosYDuplicados) {
    Tabla t;
    t.agregar_columna("k", std::vector<OT>{"b", "a", "b", N, "a", "c", N, N});
    t.agregar_columna("i", std::vector<std::int64_t>{0, 1, 2, 3, 4, 5, 6, 7});
    // Most frequent first, ties by first appearance.
    Tabla vc = contar_valores(t, {"k"});
    EXPECT_EQ(textos_de(vc, "k"), (std::vector<OT>{"b", "a", "c"}));
    EXPECT_EQ(enteros_de(vc, "conteo"), (std::vector<OE>{2, 2, 1}));
    Tabla vn = contar_valores(t, {"k"}, true);
    // Once missing keys are counted, their three rows outnumber "b" and "a", so the gap comes
    // first by frequency and is not pushed to the end.
    EXPECT_EQ(textos_de(vn, "k"), (std::vector<OT>{N, "b", "a", "c"}));

    Tabla u;
    u.agregar_columna("k", valores_unicos(t, "k"));
    EXPECT_EQ(textos_de(u, "k"), (std::vector<OT>{"b", "a", "c"}));

    Tabla d = t.sin_duplicados({"k"});
    // Here the missing key counts as one more value, so its first row, 3, is kept. Keeping the
    // last occurrence picks other rows but still returns them in input order.
    EXPECT_EQ(enteros_de(d, "i"), (std::vector<OE>{0, 1, 3, 5}));
    Tabla dl = t.sin_duplicados({"k"}, Tabla::Conservar::ultimo);
    EXPECT_EQ(enteros_de(dl, "i"), (std::vector<OE>{2, 4, 5, 7}));
    // With no columns named, whole rows are compared, and the distinct i values make each row
    // unique.
    EXPECT_EQ(t.sin_duplicados().filas(), 8u);
}

TEST(Tabla, ConvierteTextoIsoAFecha) {
    struct Caso {
        const char* texto;
        std::optional<Fecha> fecha;
    };
    // A time after a space or a T is accepted and dropped, but any other trailing text is refused.
    // Month and day need two digits and the date has to exist, so 29 February works for 2024 and
    // not for 2023.
    const std::vector<Caso> casos = {
        {"2024-02-29", Fecha(2024, 2, 29)},
        {"2024-03-01 10:30:00", Fecha(2024, 3, 1)},
        {"2024-03-01T00:00:00", Fecha(2024, 3, 1)},
        {"2023-02-29", N},
        {"2024-13-01", N},
        {"01/02/2024", N},
        {"2024-1-01", N},
        {"2024-01-01x", N},
        {"", N},
    };
    for (const auto& c : casos) EXPECT_EQ(detalle::fecha_de_iso(c.texto), c.fecha) << c.texto;
    EXPECT_EQ(detalle::iso_de_fecha(Fecha(1999, 12, 31)), "1999-12-31");

    Tabla t;
    t.agregar_columna("f", std::vector<OT>{"2024-01-05", "no es fecha", N});
    // Text that is not a date turns into a missing value instead of stopping the conversion. The
    // real-to-integer conversion below is stricter: 2.5 makes it throw.
    t.convertir("f", TipoColumna::fecha);
    EXPECT_EQ(t.fechas("f")[0], Fecha(2024, 1, 5));
    EXPECT_FALSE(t.fechas("f").valido(1));
    EXPECT_FALSE(t.fechas("f").valido(2));

    Tabla r;
    r.agregar_columna("x", std::vector<double>{2.0, 2.5});
    EXPECT_THROW(r.convertir("x", TipoColumna::entero), ErrorValor);
}

TEST(Tabla, MuchosGruposSalenOrdenadosConFaltantesAlFinal) {
    // Enough groups to take the counting-sort path for group order.
    const std::size_t n = 20000;
    std::vector<OT> a(n);
    std::vector<OE> b(n);
    std::vector<double> x(n, 1.0);
    for (std::size_t i = 0; i < n; ++i) {
        // 7919 and 9000 share no factor, so any 9000 consecutive rows visit each k once, in
        // scattered order. The input is therefore far from sorted, and each k occurs two or three
        // times in the 20000 rows.
        const std::size_t k = (i * 7919) % 9000;
        // k % 3000 and k / 3000 together identify k, so nearly all of the 9000 values form their
        // own group. Multiples of 997 and of 13 add gaps in one key or in both.
        if (k % 997 != 0) a[i] = "c" + std::to_string(k % 3000);
        if (k % 13 != 0) b[i] = static_cast<std::int64_t>(k / 3000);
    }
    Tabla t;
    t.agregar_columna("a", a);
    t.agregar_columna("b", b);
    t.agregar_columna("x", x);
    Tabla g = t.agrupar({"a", "b"}, true).agregar({suma("x")});
    // Guards the purpose of the test: with fewer groups the order could be right without the
    // intended path having run.
    ASSERT_GT(g.filas(), 4096u);
    const auto ga = textos_de(g, "a");
    const auto gb = enteros_de(g, "b");
    // (value present first, then value) ascending, strictly increasing.
    auto clave = [&](std::size_t i) {
        // The flag is true for a missing value, and false sorts before true, so gaps compare last.
        // The substitutes "" and 0 are there to let the tuples compare.
        return std::make_tuple(!ga[i].has_value(), ga[i].value_or(""), !gb[i].has_value(), gb[i].value_or(0));
    };
    // Strictly less, not less or equal, also proves that no group was emitted twice.
    for (std::size_t i = 1; i < g.filas(); ++i) ASSERT_LT(clave(i - 1), clave(i)) << i;
    double total = 0;
    for (auto v : reales_de(g, "x")) total += *v;
    // Each x is 1, so the total equals the row count when no row is lost or added to two groups.
    EXPECT_EQ(total, static_cast<double>(n));
}

TEST(Tabla, ClavesDispersasYRealesAgrupanYUnenIgual) {
    // Keys spread far apart (and reals) go through the hash map instead of a direct table.
    Tabla t;
    const std::int64_t grande = 4'000'000'000'000'000LL;
    t.agregar_columna("k", std::vector<OE>{grande, -5, N, grande, -grande, -5});
    t.agregar_columna("r", std::vector<OR>{0.5, -0.0, 0.0, 0.5, N, 1e300});
    t.agregar_columna("x", std::vector<std::int64_t>{1, 2, 3, 4, 5, 6});
    Tabla g = t.agrupar({"k", "r"}, true).agregar({suma("x")});
    // Under key -5 there are two groups, zero and 1e300. Key grande merges rows 0 and 3, both with
    // 0.5, whose x values 1 and 4 give 5.
    EXPECT_EQ(enteros_de(g, "k"), (std::vector<OE>{-grande, -5, -5, grande, N}));
    EXPECT_EQ(reales_de(g, "r"), (std::vector<OR>{N, 0.0, 1e300, 0.5, 0.0}));
    EXPECT_EQ(enteros_de(g, "x"), (std::vector<OE>{5, 2, 6, 5, 3}));

    Tabla d;
    d.agregar_columna("k", std::vector<OE>{-5, grande});
    d.agregar_columna("nombre", std::vector<std::string>{"menos cinco", "grande"});
    Tabla u = unir(t, d, {"k"}, Union::izquierda);
    // The left row without a key finds no partner because the right table has no missing key, even
    // though gaps may match each other by default.
    EXPECT_EQ(textos_de(u, "nombre"), (std::vector<OT>{"grande", "menos cinco", N, "grande", N, "menos cinco"}));
    EXPECT_EQ(t.agrupar({"r"}).grupos(), 3u);  // -0.0 and 0.0 are one key
}

TEST(Tabla, RellenaFechasYBooleanosYAyudasNumericas) {
    Tabla t;
    t.agregar_columna("dia", std::vector<std::optional<Fecha>>{std::nullopt, Fecha(2024, 2, 1)});
    t.agregar_columna("activo", std::vector<std::optional<bool>>{false, std::nullopt});
    // A date column accepts its filler as ISO text, and the present date in row 1 is left as it
    // was.
    t.rellenar_nulos("dia", std::string("2024-01-31")).rellenar_nulos("activo", true);
    EXPECT_EQ(t.fechas("dia")[0], Fecha(2024, 1, 31));
    EXPECT_EQ(t.fechas("dia")[1], Fecha(2024, 2, 1));
    EXPECT_TRUE(t.booleanos("activo").valido(1));
    EXPECT_TRUE(t.booleanos("activo")[1]);
    EXPECT_FALSE(t.booleanos("activo")[0]);
    // Text that is not an ISO date is rejected, although by now the column has no gap left to
    // fill.
    EXPECT_THROW(t.rellenar_nulos("dia", std::string("31/01/2024")), ErrorTipo);

    // The compensated sum keeps the small terms a plain sum loses.
    SumaCompensada s;
    // A plain sum loses the first 1 to rounding, returns to 0 after -1e16 and ends at 1; the
    // compensated one recovers it and gives 2.
    for (double x : {1e16, 1.0, -1e16, 1.0}) s.sumar(x);
    EXPECT_EQ(s.total(), 2.0);
    std::vector<double> impar{5, 1, 3}, par{4, 1, 3, 2};
    // The inputs are unsorted on purpose: the median has to come from order by value, not from the
    // middle positions.
    EXPECT_EQ(mediana_de(impar), 3.0);
    EXPECT_EQ(mediana_de(par), 2.5);
}

// Text columns hold each distinct text once: rows taken share the dictionary,
// and writing into a column whose dictionary is shared never changes the other
// columns that read it.
TEST(Tabla, TextosCompartenDiccionarioYEscribirNoAlteraLasCopias) {
    Tabla t = ventas();
    const Tabla tomada = t.filtrar(t.textos("cliente").validos());
    // This compares the dictionaries by identity, not by content: the filtered table must point to
    // the same one instead of building its own.
    EXPECT_EQ(tomada.columna("cliente").textos().dic, t.columna("cliente").textos().dic);
    EXPECT_EQ(t.columna("cliente").textos().dic->size(), 4u);  // "", A, B, C

    Tabla copia = t.copia();
    // "Z" is not in the shared dictionary, so this write needs a new entry, while the "B" used as
    // filler below already has one. Neither change may show in t or in tomada.
    copia.columna_mut("cliente").fijar<std::string>(0, "Z");
    copia.rellenar_nulos("cliente", std::string("B"));
    EXPECT_EQ(textos_de(copia, "cliente"), (std::vector<OT>{"Z", "A", "B", "B", "A", "C", "B"}));
    EXPECT_EQ(textos_de(t, "cliente"), (std::vector<OT>{"B", "A", "B", N, "A", "C", N}));
    EXPECT_EQ(textos_de(tomada, "cliente"), (std::vector<OT>{"B", "A", "B", "A", "C"}));

    // Groups, joins and appends across two dictionaries match by text.
    Tabla otra;
    otra.agregar_columna("cliente", std::vector<std::string>{"C", "Z", "A"});
    otra.agregar_columna("region", std::vector<std::string>{"sur", "este", "norte"});
    Tabla u = unir(copia, otra, {"cliente"}, Union::izquierda);
    // Each table numbers its texts on its own, so comparing internal codes would pair the wrong
    // rows. "B" has no region on the right and stays missing.
    EXPECT_EQ(textos_de(u, "region"), (std::vector<OT>{"este", "norte", N, N, "norte", "sur", N}));
    std::vector<Tabla> partes;
    partes.push_back(t.copia());
    partes.push_back(otra.copia());
    Tabla juntas = concatenar(std::move(partes));
    EXPECT_EQ(juntas.agrupar({"cliente"}).claves().filas(), 4u);  // A, B, C, Z
    EXPECT_EQ(textos_de(juntas.agrupar({"cliente"}).claves(), "cliente"), (std::vector<OT>{"A", "B", "C", "Z"}));
    // Two rows come from ventas and one from otra, which shows that equal texts from the two
    // sources count as one value after the append.
    EXPECT_EQ(juntas.textos("cliente").igual("A").contar(), 3u);
    EXPECT_EQ(juntas.textos("cliente").en(std::vector<std::string>{"B", "Z"}).contar(), 3u);
    EXPECT_EQ(juntas.textos("cliente").distinto("A").contar(), 7u);  // missing rows count as distinct
}

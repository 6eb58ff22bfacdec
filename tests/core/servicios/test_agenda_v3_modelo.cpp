// Agenda presentation model: value texts, priority and economic orders,
// economic risk, the ranking audit and tray counts.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "core/servicios/agenda_v3_modelo.hpp"

namespace {

namespace v3 = core::servicios::agenda_v3_modelo;
using core::plataforma::Columna;
using core::plataforma::Registro;
using core::plataforma::Tabla;
using core::plataforma::Valor;
using v3::Fila;

Valor t(const char* s) { return Valor{std::string(s)}; }
Valor n(std::int64_t v) { return Valor{v}; }
Valor r(double v) { return Valor{v}; }

// A table of loose text/number cells: every column is real unless a cell is text.
Tabla tabla(const std::vector<std::string>& columnas, const std::vector<std::vector<Valor>>& filas) {
    // Each row needs a cell for every column, since cells are read by position without a check.
    // One text cell turns its whole column into text, so numbers in it are stored as their text
    // form and the model has to parse them back; nulls stay null in both kinds.
    Tabla tb;
    for (std::size_t j = 0; j < columnas.size(); ++j) {
        bool es_texto = false;
        for (const auto& f : filas) es_texto = es_texto || std::holds_alternative<std::string>(f[j]);
        if (es_texto) {
            std::vector<std::optional<std::string>> v;
            for (const auto& f : filas)
                v.push_back(core::plataforma::es_nulo(f[j]) ? std::nullopt
                                                             : std::optional<std::string>(v3::texto(f[j])));
            tb.agregar_columna(columnas[j], Columna(v));
        } else {
            std::vector<std::optional<double>> v;
            for (const auto& f : filas)
                v.push_back(core::plataforma::es_nulo(f[j]) ? std::nullopt : std::optional<double>(v3::numero(f[j])));
            tb.agregar_columna(columnas[j], Columna(v));
        }
    }
    return tb;
}

// Reduces a table to its ids in row order, so an expected ordering can be written as a plain list.
std::vector<double> ids(const Tabla& t) {
    std::vector<double> r;
    for (std::size_t i = 0; i < t.filas(); ++i) r.push_back(v3::numero(t.columna("oportunidad_id").valor(i)));
    return r;
}

// Null and unreadable input differ: a null amount prints as N/D, while text that is not a number
// counts as 0.
TEST(AgendaV3Valores, TextosYNumeros) {
    EXPECT_EQ(v3::moneda(Valor{}), "N/D");
    EXPECT_EQ(v3::moneda(t("abc")), "$0");
    // Halves round to the even neighbour: 2.5 gives 2, 3.5 gives 4 and -1234.5 gives -1,234. The
    // sign follows the currency symbol and survives even when the amount rounds to zero.
    EXPECT_EQ(v3::moneda(r(2.5)), "$2");
    EXPECT_EQ(v3::moneda(r(3.5)), "$4");
    EXPECT_EQ(v3::moneda(r(-1234.5)), "$-1,234");
    EXPECT_EQ(v3::moneda(r(-0.4)), "$-0");
    EXPECT_EQ(v3::porcentaje(Valor{}), "N/D");
    EXPECT_EQ(v3::porcentaje(r(12.345)), "12.3%");
    EXPECT_EQ(v3::porcentaje(r(1234.5)), "1,234.5%");
    EXPECT_EQ(v3::entero(t("abc"), 7), 7);
    // Conversion to an integer cuts toward zero, so -2.7 gives -2 and not -3.
    EXPECT_EQ(v3::entero(r(-2.7)), -2);
    EXPECT_EQ(v3::numero(t(" 87.5 ")), 87.5);
    // A decimal comma and an infinite value both count as unreadable and give the fallback.
    EXPECT_EQ(v3::numero(t("1,5"), 3), 3);
    EXPECT_EQ(v3::numero(r(INFINITY), 4), 4);
    EXPECT_EQ(v3::texto(r(5.0)), "5.0");
    EXPECT_EQ(v3::texto(r(1e16)), "1e+16");
    EXPECT_EQ(v3::texto(Valor{true}), "True");
}

// The priority order compares tray, score from high to low, urgency, ranking, absolute amount from
// high to low, and id. The economic orders sort by their own figure first and use the priority
// order for ties.
TEST(AgendaV3Orden, PrioridadYOrdenesEconomicos) {
    // id, tray, score, urgency, ranking, amount, sales 12m, profit 12m
    const Tabla tb = tabla({"oportunidad_id", "orden_grupo", "score_orbel", "dias_urgencia", "ranking_orbel", "monto",
                           "venta_pagada_12m", "utilidad_ajustada_12m"},
                          {
                              {n(1), Valor{}, n(99), n(0), n(1), n(0), n(900), n(-5)},
                              {n(2), t("2"), t(" 87.5 "), n(3), n(5), n(600), Valor{}, n(0)},
                              {n(3), n(2), t("n/a"), n(3), n(5), n(600), n(0), Valor{}},
                              {n(4), n(2), r(87.5), n(3), n(5), n(-800), t("abc"), n(10)},
                              {n(5), n(2), r(87.5), n(3), n(5), n(600), n(500), n(10)},
                              {n(6), n(1), n(10), n(999), Valor{}, Valor{}, Valor{}, Valor{}},
                          });
    // Row 6 leads with tray 1. In tray 2, row 4 comes first because |-800| exceeds 600, rows 2 and
    // 5 tie down to the id, and row 3 falls behind as its score "n/a" counts as 0. Row 1 has the
    // best score but no tray, which puts it last.
    EXPECT_EQ(ids(v3::ordenar_registros(tb)), (std::vector<double>{6, 4, 2, 5, 3, 1}));
    // A blank or unknown order name falls back to priority instead of failing.
    EXPECT_EQ(ids(v3::ordenar_registros(tb, "   ")), ids(v3::ordenar_registros(tb)));
    EXPECT_EQ(ids(v3::ordenar_registros(tb, "FOO")), ids(v3::ordenar_registros(tb)));
    // A known 0 ranks above a missing figure: 900, 500 and 0 come first, then rows 6, 4 and 2,
    // whose sales are null or unreadable, in priority order. By profit, a loss of 5 likewise stays
    // ahead of the unknown ones.
    EXPECT_EQ(ids(v3::ordenar_registros(tb, " venta_12m ")), (std::vector<double>{1, 5, 3, 6, 4, 2}));
    EXPECT_EQ(ids(v3::ordenar_registros(tb, "UTILIDAD_12M")), (std::vector<double>{4, 5, 2, 1, 6, 3}));
    // No prepared values: the economic order equals the priority order.
    EXPECT_EQ(ids(v3::ordenar_registros(tb, "RIESGO_ECONOMICO")), ids(v3::ordenar_registros(tb)));
    EXPECT_EQ(v3::ordenar_registros(tabla({"oportunidad_id"}, {})).filas(), 0u);

    const Registro vacio;
    const auto k = v3::clave_prioridad(Fila(vacio));
    // Missing fields take large defaults so that incomplete rows sort last; score and amount
    // default to 0.
    EXPECT_EQ(k, (v3::ClavePrioridad{99, 0, 99999, 999999, 0, 999999999}));
    // Score and amount are negated to sort downwards, so their missing value is -0.0. Equality
    // treats it as 0, hence the separate look at the sign bit.
    EXPECT_TRUE(std::signbit(k[1]) && std::signbit(k[4]));
}

// A negative profit is the first measure of risk, taken as a positive amount. Otherwise the
// absolute reference amount is used if the row belongs to VIZAZIZO, whatever the letter case.
TEST(AgendaV3Orden, RiesgoEconomico) {
    const Registro perdida{{"utilidad_ajustada_12m", r(-250.5)}};
    EXPECT_EQ(v3::calcular_riesgo_economico(Fila(perdida)),
              std::make_pair(250.5, std::string("utilidad ajustada negativa de 12 meses")));
    const Registro vizazizo{{"utilidad_ajustada_12m", n(0)}, {"familia_v3", t("vizazizo")}, {"monto", n(-300)}};
    EXPECT_EQ(v3::calcular_riesgo_economico(Fila(vizazizo)),
              std::make_pair(300.0, std::string("referencia economica registrada por VIZAZIZO")));
    // A family present in the row outweighs the source engine, so CRECER hides the 300 that
    // VIZAZIZO would have given. In the next record the amount of 0 leaves nothing to quantify.
    const Registro oculta{{"familia_v3", t("CRECER")}, {"motor_origen", t("VIZAZIZO")}, {"monto", n(-300)}};
    const Registro sin_monto{{"motor_origen", t("VIZAZIZO")}, {"monto", n(0)}};
    for (const Registro* reg : {&oculta, &sin_monto})
        EXPECT_EQ(v3::calcular_riesgo_economico(Fila(*reg)),
                  std::make_pair(0.0, std::string("sin riesgo economico cuantificable con los datos disponibles")));
}

// The rank explanation names the first part of the priority key that differs from the row just
// above. The ids come out as 3, 8, 9, 7, 4 and the blank row, so the table's own order must not
// show through.
TEST(AgendaV3Auditoria, ExplicacionesYBandejas) {
    const Tabla tb = tabla({"oportunidad_id", "grupo_agenda", "orden_grupo", "score_orbel", "dias_urgencia",
                           "ranking_orbel", "monto", "cliente"},
                          {
                              {n(7), t("ACTUAR HOY"), n(1), r(87.5), n(3), n(12), n(600), t("B")},
                              {n(3), t("ACTUAR HOY"), n(1), n(90), n(3), n(12), n(10), t("A")},
                              {n(8), t("ACTUAR HOY"), n(1), r(87.5), n(3), n(12), n(-800), t("C")},
                              {n(9), t("ACTUAR HOY"), n(1), r(87.5), n(3), n(12), n(-800), t("D")},
                              {n(4), t("PROXIMA GESTION"), n(5), n(10), n(999), Valor{}, Valor{}, t("E")},
                              {Valor{}, Valor{}, Valor{}, Valor{}, Valor{}, Valor{}, Valor{}, t("F")},
                          });
    const auto a = v3::auditar_ranking(tb, 10);
    ASSERT_EQ(a.size(), 6u);
    EXPECT_EQ(a[0].explicacion,
              "Puesto 1: ACTUAR HOY; score 90.0; urgencia 3 dias; ranking oficial 12. Encabeza la combinacion de "
              "bandeja, score y urgencia. La venta y la participacion de la cuenta no determinan este puesto.");
    EXPECT_EQ(a[1].explicacion,
              "Puesto 2: ACTUAR HOY; score 87.5; urgencia 3 dias; ranking oficial 12. Se diferencia del puesto "
              "anterior por score: score 87.5. La venta y la participacion de la cuenta no determinan este puesto.");
    EXPECT_EQ(a[1].monto_referencia_abs, 800);
    // Ids 8 and 9 agree on tray, score, urgency, ranking and amount, which leaves only the id to
    // separate them.
    EXPECT_NE(a[2].explicacion.find("Se diferencia del puesto anterior por identificador: id 9."), std::string::npos);
    EXPECT_NE(a[3].explicacion.find("Se diferencia del puesto anterior por importe de referencia: referencia $600."),
              std::string::npos);
    EXPECT_EQ(a[4].explicacion,
              "Puesto 5: PROXIMA GESTION; score 10.0; urgencia sin plazo comparable; ranking oficial 999999. Se "
              "diferencia del puesto anterior por bandeja: proxima gestion. La venta y la participacion de la cuenta "
              "no determinan este puesto.");
    EXPECT_NE(a[5].explicacion.find("Puesto 6: SIN BANDEJA;"), std::string::npos);
    // This index is the row's place in the source table, not its rank. The label shows ID 0 for a
    // missing id, while the sort key uses 999999999 to push the row to the end.
    EXPECT_EQ(v3::_componentes_prioridad(Fila(tb, 5))[0].etiqueta, "Sin bandeja");
    EXPECT_EQ(v3::_componentes_prioridad(Fila(tb, 5))[5].etiqueta, "ID 0");
    EXPECT_EQ(a[5].clave_orden, (v3::ClavePrioridad{99, 0, 99999, 999999, 0, 999999999}));
    // Without a limit five of the six rows are returned, and a negative limit gives an empty list.
    EXPECT_EQ(v3::auditar_ranking(tb).size(), 5u);
    EXPECT_TRUE(v3::auditar_ranking(tb, -1).empty());

    const Registro uno{{"oportunidad_id", n(1)}}, igual{{"oportunidad_id", n(1)}};
    EXPECT_EQ(v3::criterio_desempate(Fila(uno), nullptr), "encabeza la combinacion de bandeja, score y urgencia");
    // The cast makes a temporary row addressable; it lives until the full expression ends, which
    // is long enough for the call. Two rows with equal keys get the stable order text, since no
    // part of the key differs.
    EXPECT_EQ(v3::criterio_desempate(Fila(igual), &static_cast<const Fila&>(Fila(uno))),
              "conserva un orden estable por identificador");

    const Tabla bandejas = tabla({"grupo_agenda"}, {{t("ACTUAR HOY")}, {t(" ACTUAR HOY ")}, {t("actuar hoy")},
                                                    {Valor{}}, {t("PROXIMA GESTION")}});
    // The result has five trays in a fixed order, including those with a count of 0. Names are
    // trimmed but must match in case, so the lower-case row and the null one are not counted: 2 +
    // 1 = 3 of the 5 rows.
    const auto b = v3::resumir_bandejas(bandejas);
    ASSERT_EQ(b.size(), 5u);
    EXPECT_EQ(b[0], std::make_pair(std::string("ACTUAR HOY"), std::int64_t{2}));
    EXPECT_EQ(b[4], std::make_pair(std::string("PROXIMA GESTION"), std::int64_t{1}));
    EXPECT_EQ(b[1].second + b[2].second + b[3].second, 0);
}

}  // namespace

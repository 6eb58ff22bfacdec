// Agenda presentation model: value texts, priority and economic orders,
// economic risk, the ranking audit and tray counts.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "core/servicios/agenda/agenda_v3_modelo.hpp"

namespace {

namespace v3 = core::servicios::agenda_v3_modelo;
using core::plataforma::Columna;
using core::plataforma::Registro;
using core::plataforma::Tabla;
using core::plataforma::Valor;
using v3::Fila;

// These three helpers fix the stored type at the call: n(5) holds a whole number and r(5.0) a
// double. The difference matters because tabla() chooses a column's type from what its cells hold.
Valor s(const char* x) { return Valor{std::string(x)}; }
Valor n(std::int64_t v) { return Valor{v}; }
Valor r(double v) { return Valor{v}; }

// A table of loose cells: a column with a text is texto (texts kept as
// written), one of whole numbers only is entero, else real.
Tabla tabla(const std::vector<std::string>& columnas, const std::vector<std::vector<Valor>>& filas) {
    // Works column by column: one pass over the rows picks the type, a second converts the cells.
    // A row must have at least as many cells as there are columns, since f[j] is read without a
    // bounds check.
    Tabla tb;
    for (std::size_t j = 0; j < columnas.size(); ++j) {
        // With these starting values a column without rows, or with nulls alone, ends up as
        // entero. The empty tables used further down therefore still have a typed oportunidad_id
        // column.
        bool es_texto = false, es_entero = true;
        for (const auto& f : filas) {
            es_texto = es_texto || std::holds_alternative<std::string>(f[j]);
            // A null leaves the type open, while a double or a boolean rules out entero. A column
            // holding 87.5 and 90 becomes real, one holding 12 and null stays entero.
            es_entero = es_entero && (core::plataforma::es_nulo(f[j]) || std::holds_alternative<std::int64_t>(f[j]));
        }
        // One text cell is enough to turn the whole column into text, so this case is tried first.
        // In orden_grupo, s("2") next to n(2) makes the numeric cells pass through v3::texto and
        // become "2", and the code under test then has to read numbers back from text.
        if (es_texto) {
            std::vector<std::optional<std::string>> v;
            for (const auto& f : filas)
                v.push_back(core::plataforma::es_nulo(f[j]) ? std::nullopt
                            : std::holds_alternative<std::string>(f[j])
                                ? std::optional<std::string>(std::get<std::string>(f[j]))
                                : std::optional<std::string>(v3::texto(f[j])));
            tb.agregar_columna(columnas[j], Columna(v));
        } else if (es_entero) {
            std::vector<std::optional<std::int64_t>> v;
            for (const auto& f : filas)
                v.push_back(core::plataforma::es_nulo(f[j])
                                ? std::nullopt
                                : std::optional<std::int64_t>(std::get<std::int64_t>(f[j])));
            tb.agregar_columna(columnas[j], Columna(v));
        } else {
            std::vector<std::optional<double>> v;
            // Whole numbers that share a column with doubles are widened here, so n(90) beside
            // r(87.5) is stored as 90.0.
            for (const auto& f : filas)
                v.push_back(core::plataforma::es_nulo(f[j]) ? std::nullopt : std::optional<double>(v3::numero(f[j])));
            tb.agregar_columna(columnas[j], Columna(v));
        }
    }
    return tb;
}

// Reads the ids in row order, which lets a sorted table be compared with a plain list of numbers.
// The local r hides the helper r() inside this function.
std::vector<double> ids(const Tabla& t) {
    std::vector<double> r;
    for (std::size_t i = 0; i < t.filas(); ++i) r.push_back(v3::numero(t.columna("oportunidad_id").valor(i)));
    return r;
}

TEST(AgendaV3Valores, TextosYNumeros) {
    EXPECT_EQ(v3::moneda(Valor{}), "N/D");
    // Null and unreadable text differ: null has no amount and shows N/D, whereas "abc" is a
    // present value that counts as zero.
    EXPECT_EQ(v3::moneda(s("abc")), "$0");
    // An exact half goes to the even neighbour, so 2.5 gives 2 but 3.5 gives 4. The same rule
    // turns 1234.5 into 1,234 below.
    EXPECT_EQ(v3::moneda(r(2.5)), "$2");
    EXPECT_EQ(v3::moneda(r(3.5)), "$4");
    EXPECT_EQ(v3::moneda(r(-1234.5)), "-$1,234");
    // The sign comes from the value before rounding, so -0.4 keeps its minus although the digits
    // shown are zero.
    EXPECT_EQ(v3::moneda(r(-0.4)), "-$0");
    EXPECT_EQ(v3::porcentaje(Valor{}), "N/D");
    EXPECT_EQ(v3::porcentaje(r(12.345)), "12.3%");
    EXPECT_EQ(v3::porcentaje(r(1234.5)), "1,234.5%");
    // The second argument is the result for a value that cannot be read as a number.
    EXPECT_EQ(v3::entero(s("abc"), 7), 7);
    // Conversion cuts towards zero; rounding down would give -3.
    EXPECT_EQ(v3::entero(r(-2.7)), -2);
    EXPECT_EQ(v3::numero(s(" 87.5 ")), 87.5);
    // A decimal comma makes the whole text unreadable. The default 3 comes back, not the 1 that a
    // parser stopping at the comma would give.
    EXPECT_EQ(v3::numero(s("1,5"), 3), 3);
    // An infinite double is treated like an unreadable value and gives way to the default.
    EXPECT_EQ(v3::numero(r(INFINITY), 4), 4);
    // A double keeps its ".0" when it is whole, switches to an exponent at 1e16, and a boolean is
    // capitalised. These are the forms Python's str produces.
    EXPECT_EQ(v3::texto(r(5.0)), "5.0");
    EXPECT_EQ(v3::texto(r(1e16)), "1e+16");
    EXPECT_EQ(v3::texto(Valor{true}), "True");
}

// The rows disagree on one criterion at a time, so that each step of the comparison decides at
// least one place. Numbers are mixed with text, nulls and unreadable cells to bring in the
// defaults as well.
TEST(AgendaV3Orden, PrioridadYOrdenesEconomicos) {
    // id, tray, score, urgency, ranking, amount, sales 12m, profit 12m
    const Tabla tb = tabla({"oportunidad_id", "orden_grupo", "score_orbel", "dias_urgencia", "ranking_orbel", "monto",
                            "venta_pagada_12m", "utilidad_ajustada_12m"},
                           {
                               {n(1), Valor{}, n(99), n(0), n(1), n(0), n(900), n(-5)},
                               {n(2), s("2"), s(" 87.5 "), n(3), n(5), n(600), Valor{}, n(0)},
                               {n(3), n(2), s("n/a"), n(3), n(5), n(600), n(0), Valor{}},
                               {n(4), n(2), r(87.5), n(3), n(5), n(-800), s("abc"), n(10)},
                               {n(5), n(2), r(87.5), n(3), n(5), n(600), n(500), n(10)},
                               {n(6), n(1), n(10), n(999), Valor{}, Valor{}, Valor{}, Valor{}},
                           });
    // Row 6 leads with tray 1. Rows 2, 4 and 5 tie on tray 2, score 87.5, urgency 3 and ranking 5;
    // row 4 goes first because |-800| beats 600, then id 2 precedes 5. Row 3 follows, its "n/a"
    // score counting as 0, and row 1 is last because a null tray becomes 99 despite its score of
    // 99.
    EXPECT_EQ(ids(v3::ordenar_registros(tb)), (std::vector<double>{6, 4, 2, 5, 3, 1}));
    // A blank or unknown order name falls back to the priority order instead of failing.
    EXPECT_EQ(ids(v3::ordenar_registros(tb, "   ")), ids(v3::ordenar_registros(tb)));
    EXPECT_EQ(ids(v3::ordenar_registros(tb, "FOO")), ids(v3::ordenar_registros(tb)));
    // The order name is trimmed and its case ignored. Sales of 900, 500 and 0 come first in
    // descending order; rows 6, 4 and 2 have no readable figure and follow in priority order. A
    // real 0 thus ranks ahead of "abc".
    EXPECT_EQ(ids(v3::ordenar_registros(tb, " venta_12m ")), (std::vector<double>{1, 5, 3, 6, 4, 2}));
    // Profits run 10, 10, 0, -5. Rows 4 and 5 tie and keep their priority order, and the two
    // nulls, 6 and 3, go after even the negative figure.
    EXPECT_EQ(ids(v3::ordenar_registros(tb, "UTILIDAD_12M")), (std::vector<double>{4, 5, 2, 1, 6, 3}));
    // No prepared values: the economic order equals the priority order.
    EXPECT_EQ(ids(v3::ordenar_registros(tb, "RIESGO_ECONOMICO")), ids(v3::ordenar_registros(tb)));
    EXPECT_EQ(v3::ordenar_registros(tabla({"oportunidad_id"}, {})).filas(), 0u);

    const Registro vacio;
    const auto k = v3::clave_prioridad(Fila(vacio));
    // The defaults for a record with no fields: tray, urgency, ranking and id get large values
    // that sort last, while score and amount count as zero.
    EXPECT_EQ(k, (v3::ClavePrioridad{99, 0, 99999, 999999, 0, 999999999}));
    // Score and absolute amount enter the key negated so that larger ones sort first, which turns
    // a missing one into -0.0. Since -0.0 equals 0, the comparison above cannot see the sign,
    // hence this separate check.
    EXPECT_TRUE(std::signbit(k[1]) && std::signbit(k[4]));
}

TEST(AgendaV3Orden, RiesgoEconomico) {
    const Registro perdida{{"utilidad_ajustada_12m", r(-250.5)}};
    EXPECT_EQ(v3::calcular_riesgo_economico(Fila(perdida)),
              std::make_pair(250.5, std::string("utilidad ajustada negativa de 12 meses")));
    // A profit of exactly 0 is not a loss, so the calculation moves on to the family, matched
    // without regard to case, and takes the absolute amount: -300 gives 300.
    const Registro vizazizo{{"utilidad_ajustada_12m", n(0)}, {"familia_v3", s("vizazizo")}, {"monto", n(-300)}};
    EXPECT_EQ(v3::calcular_riesgo_economico(Fila(vizazizo)),
              std::make_pair(300.0, std::string("referencia económica registrada por VIZAZIZO")));
    // familia_v3 outranks motor_origen: with CRECER in the first, VIZAZIZO in the second no longer
    // makes the amount count as risk.
    const Registro oculta{{"familia_v3", s("CRECER")}, {"motor_origen", s("VIZAZIZO")}, {"monto", n(-300)}};
    const Registro sin_monto{{"motor_origen", s("VIZAZIZO")}, {"monto", n(0)}};
    for (const Registro* reg : {&oculta, &sin_monto})
        EXPECT_EQ(v3::calcular_riesgo_economico(Fila(*reg)),
                  std::make_pair(0.0, std::string("sin riesgo económico cuantificable con los datos disponibles")));
}

TEST(AgendaV3Auditoria, ExplicacionesYBandejas) {
    // The rows are given out of order; the audit sorts them to ids 3, 8, 9, 7, 4 and finally the
    // row without an id. The comments on a[...] below refer to that sorted sequence.
    const Tabla tb = tabla({"oportunidad_id", "grupo_agenda", "orden_grupo", "score_orbel", "dias_urgencia",
                            "ranking_orbel", "monto", "cliente"},
                           {
                               {n(7), s("ACTUAR HOY"), n(1), r(87.5), n(3), n(12), n(600), s("B")},
                               {n(3), s("ACTUAR HOY"), n(1), n(90), n(3), n(12), n(10), s("A")},
                               {n(8), s("ACTUAR HOY"), n(1), r(87.5), n(3), n(12), n(-800), s("C")},
                               {n(9), s("ACTUAR HOY"), n(1), r(87.5), n(3), n(12), n(-800), s("D")},
                               {n(4), s("PROXIMA GESTION"), n(5), n(10), n(999), Valor{}, Valor{}, s("E")},
                               {Valor{}, Valor{}, Valor{}, Valor{}, Valor{}, Valor{}, Valor{}, s("F")},
                           });
    const auto a = v3::auditar_ranking(tb, 10);
    ASSERT_EQ(a.size(), 6u);
    EXPECT_EQ(a[0].explicacion,
              "Puesto 1: ACTUAR HOY; score 90.0; urgencia 3 días; ranking oficial 12. Encabeza la combinación de "
              "bandeja, score y urgencia. La venta y la participación de la cuenta no determinan este puesto.");
    // The tie-break text names the first component that differs from the row just above: 87.5
    // against 90.0 is a difference of score, so the amounts are not mentioned.
    EXPECT_EQ(a[1].explicacion,
              "Puesto 2: ACTUAR HOY; score 87.5; urgencia 3 días; ranking oficial 12. Se diferencia del puesto "
              "anterior por score: score 87.5. La venta y la participación de la cuenta no determinan este puesto.");
    EXPECT_EQ(a[1].monto_referencia_abs, 800);
    // Ids 8 and 9 share tray, score, urgency, ranking and amount, which leaves the id to decide.
    EXPECT_NE(a[2].explicacion.find("Se diferencia del puesto anterior por identificador: id 9."), std::string::npos);
    // Id 7 follows id 9 with 600 against |-800|, so the amount is the first difference.
    EXPECT_NE(a[3].explicacion.find("Se diferencia del puesto anterior por importe de referencia: referencia $600."),
              std::string::npos);
    // The score changes here too, from 87.5 to 10.0, but the tray is compared earlier and is the
    // reason given. An urgency of 999 is worded as having no comparable term, and a missing
    // ranking shows its default 999999.
    EXPECT_EQ(a[4].explicacion,
              "Puesto 5: PRÓXIMA GESTIÓN; score 10.0; urgencia sin plazo comparable; ranking oficial 999999. Se "
              "diferencia del puesto anterior por bandeja: próxima gestión. La venta y la participación de la cuenta "
              "no determinan este puesto.");
    EXPECT_NE(a[5].explicacion.find("Puesto 6: SIN BANDEJA;"), std::string::npos);
    EXPECT_EQ(v3::_componentes_prioridad(Fila(tb, 5))[0].etiqueta, "Sin bandeja");
    // A missing id has two forms: the label shows 0, while the sort key checked next uses
    // 999999999 to put the row last.
    EXPECT_EQ(v3::_componentes_prioridad(Fila(tb, 5))[5].etiqueta, "ID 0");
    EXPECT_EQ(a[5].clave_orden, (v3::ClavePrioridad{99, 0, 99999, 999999, 0, 999999999}));
    // Without a limit the audit returns five of the six rows; a negative limit gives an empty
    // result.
    EXPECT_EQ(v3::auditar_ranking(tb).size(), 5u);
    EXPECT_TRUE(v3::auditar_ranking(tb, -1).empty());

    const Registro uno{{"oportunidad_id", n(1)}}, igual{{"oportunidad_id", n(1)}};
    EXPECT_EQ(v3::criterio_desempate(Fila(uno), nullptr), "encabeza la combinación de bandeja, score y urgencia");
    // With equal keys no component differs, so the text falls back to the stable order. The cast
    // makes it possible to take the address of a temporary Fila, which lives until the full
    // expression holding the call ends.
    EXPECT_EQ(v3::criterio_desempate(Fila(igual), &static_cast<const Fila&>(Fila(uno))),
              "conserva un orden estable por identificador");

    const Tabla bandejas =
        tabla({"grupo_agenda"},
              {{s("ACTUAR HOY")}, {s(" ACTUAR HOY ")}, {s("actuar hoy")}, {Valor{}}, {s("PROXIMA GESTION")}});
    const auto b = v3::resumir_bandejas(bandejas);
    ASSERT_EQ(b.size(), 5u);
    // Tray names are trimmed but compared with their case: " ACTUAR HOY " is counted, whereas
    // "actuar hoy" and the null land in none of the five entries.
    EXPECT_EQ(b[0], std::make_pair(std::string("ACTUAR HOY"), std::int64_t{2}));
    EXPECT_EQ(b[4], std::make_pair(std::string("PROXIMA GESTION"), std::int64_t{1}));
    EXPECT_EQ(b[1].second + b[2].second + b[3].second, 0);
}

TEST(AgendaV3Registros, ArgumentoEconomico) {
    struct Caso {
        Registro r;
        std::string inicio;
    };
    // The cases walk down the order of precedence. A loss leads for VIZAZIZO but not for CRECER;
    // an empty product name voids its 50%; 7.99% of a category gives way to 1% of the company. At
    // 0.5%, sales are quoted instead, and the number of months is added with 6 months but not with
    // 5.
    const std::vector<Caso> casos{
        {{{"familia_v3", s("VIZAZIZO")},
          {"utilidad_ajustada_12m", r(-1500)},
          {"lineas_bonificadas_12m", n(2)},
          {"periodo_12m", s("2025-01-01 a 2025-12-31")}},
         "La cuenta acumuló una utilidad ajustada observada de -$1,500 en 2025-01-01 a 2025-12-31; es un riesgo "
         "económico registrado, no una explicación automática de su prioridad. Incluye 2 líneas con unidades e "
         "importe cero; no se cuentan como venta pagada."},
        {{{"familia_v3", s("CRECER")}, {"utilidad_ajustada_12m", r(-1500)}}, "No hay evidencia económica suficiente"},
        {{{"producto_vinculado", s("Café")}, {"participacion_producto_pct", n(10)}},
         "Aportó 10.0% de las ventas pagadas de Café en toda la empresa durante los 12 meses al corte."},
        {{{"producto_vinculado", s("")},
          {"participacion_producto_pct", n(50)},
          {"participacion_categoria_pct", r(7.99)},
          {"categoria_vinculada", s("Bebidas")},
          {"participacion_12m_pct", n(1)}},
         "Representó 1.0% de las ventas pagadas de la empresa durante"},
        {{{"participacion_12m_pct", r(0.5)}, {"venta_pagada_12m", n(120000)}, {"meses_compra_12m", n(6)}},
         "Registró $120,000 en ventas pagadas y compras en 6 meses distintos durante"},
        {{{"participacion_12m_pct", r(0.5)}, {"venta_pagada_12m", n(120000)}, {"meses_compra_12m", n(5)}},
         "Registró $120,000 en ventas pagadas durante los 12 meses al corte. Su peso relativo"},
        {{{"venta_pagada_12m", n(0)}, {"lineas_sin_costo_12m", n(3)}},
         "No puede calcularse rentabilidad completa: existen 3 líneas sin costo durante"},
        {{}, "No hay evidencia económica suficiente para comparar esta cuenta con otras."},
    };
    // rfind with position 0 tests for a prefix, so a case may list just the start of its sentence.
    // The index and the full text are printed when one fails.
    for (std::size_t i = 0; i < casos.size(); ++i)
        EXPECT_EQ(v3::por_que_importa(Fila(casos[i].r)).rfind(casos[i].inicio, 0), 0u)
            << i << ": " << v3::por_que_importa(Fila(casos[i].r));
    EXPECT_EQ(v3::por_que_importa(Fila(casos[1].r)).find("Incluye"), std::string::npos);
}

TEST(AgendaV3Registros, UneGestionEconomiaYCartera) {
    // The client ids 15, "15" and "x" share a column, so tabla() stores them as text and the
    // lookup of client 15 has to read a number from it.
    const Tabla tb =
        tabla({"cliente_id_orbel", "oportunidad_id", "clave_oportunidad", "motor_origen", "estado_gestion",
               "grupo_agenda", "monto"},
              {
                  {n(15), n(123), s("15::VIZAZIZO"), s("vizazizo"), s("pendiente"), s("PROXIMA GESTION"), n(-300)},
                  {s("15"), n(124), s(""), s("CRECER"), Valor{}, s("PROXIMA GESTION"), Valor{}},
                  {s("x"), n(999), s("nada"), s("RECUPERAR"), s("  "), s("ACTUAR HOY"), Valor{}},
              });
    v3::PorClave por_clave;
    // This record is filed under row 0's key but carries id 124, which belongs to row 1. Matching
    // by key must win for row 0, and row 1, whose key is empty, must get the other record with id
    // 124, the one of its own family.
    por_clave["15::VIZAZIZO"].registro = {
        {"oportunidad_id", n(124)}, {"familia", s("vizazizo")}, {"estado", s("en_gestion")}, {"responsable", s("Ana")}};
    por_clave["otra"].registro = {
        {"oportunidad_id", s("124")}, {"familia", s("crecer")}, {"ultima_gestion", s("2025-03-01")}};
    core::servicios::valor_cliente_agenda_v3::ContextoEconomico ctx;
    ctx.periodo_12m = "P";
    auto& c15 = ctx.clientes[15];
    c15.venta_pagada_12m = 5000;
    c15.utilidad_ajustada_12m = -100;
    c15.productos[7].participacion_pct = 12.5;
    // Links opportunity 124 to product 7, whose share was set on client 15 just above; row 1 needs
    // both entries to get its 12.5%.
    ctx.oportunidades[124] = {7, std::string(" Café "), "Bebidas"};
    const auto res = v3::preparar_registros(tb, &por_clave, &ctx, nullptr);
    // A reference into res, so res has to stay alive while t and celda are in use.
    const Tabla& t = res.tabla;
    ASSERT_EQ(t.filas(), 3u);
    auto celda = [&](const char* c, std::size_t i) { return t.columna(c).valor(i); };
    EXPECT_EQ(res.operaciones[0].registro["responsable"], s("Ana"));  // by key, whatever its id
    EXPECT_EQ(res.operaciones[1].registro["familia"], s("crecer"));   // by the id's text
    EXPECT_TRUE(res.operaciones[2].registro.vacio());
    EXPECT_EQ(celda("familia_v3", 0), s("VIZAZIZO"));
    // The state in the matched record replaces the row's own "pendiente" and is put in upper case.
    // Row 1 has no state in either place and gets PENDIENTE.
    EXPECT_EQ(celda("estado_operativo", 0), s("EN_GESTION"));
    EXPECT_EQ(celda("estado_operativo", 1), s("PENDIENTE"));
    EXPECT_EQ(celda("estado_operativo", 2), s(""));  // blanks are not empty
    EXPECT_EQ(celda("familia_v3", 2), s("RECUPERAR"));
    EXPECT_EQ(celda("ultima_gestion_v3", 1), s("2025-03-01"));
    EXPECT_EQ(celda("venta_pagada_12m", 1), r(5000));
    EXPECT_EQ(celda("producto_vinculado", 1), s("Café"));
    EXPECT_EQ(celda("participacion_producto_pct", 1), r(12.5));
    EXPECT_EQ(celda("participacion_categoria_pct", 1), Valor{});
    // Client "x" matches nobody in the context: its figures stay null rather than 0, while the
    // period, which belongs to the whole context, is still filled in.
    EXPECT_EQ(celda("vinculo_economico_disponible", 2), Valor{false});
    EXPECT_EQ(celda("venta_pagada_12m", 2), Valor{});
    EXPECT_EQ(celda("periodo_12m", 2), s("P"));
    EXPECT_EQ(celda("vinculo_gerencial_disponible", 2), Valor{false});
    // Row 0 has both a loss of 100 and a VIZAZIZO amount of -300; the loss is taken first, so the
    // risk is 100.
    EXPECT_EQ(celda("riesgo_economico", 0), r(100));
    EXPECT_EQ(celda("riesgo_economico_fuente", 0), s("utilidad ajustada negativa de 12 meses"));
    EXPECT_EQ(celda("cartera_clasificacion", 0), s("RECOMENDADA"));
    EXPECT_EQ(celda("cartera_clasificacion", 2), s("SIN_VINCULO"));
    EXPECT_EQ(celda("cartera_auditable", 2), Valor{false});
    EXPECT_EQ(celda("argumento_valor", 1),
              s("Aportó 12.5% de las ventas pagadas de Café en toda la empresa durante P."));
    EXPECT_EQ(t.nombres().back(), "argumento_valor");
    // The three context pointers may be null, and an empty table passes through with zero rows.
    EXPECT_EQ(v3::preparar_registros(tabla({"oportunidad_id"}, {}), nullptr, nullptr, nullptr).tabla.filas(), 0u);
}

}  // namespace

/*
 * Builds small tables by hand, runs the confidence and actionability steps on them and compares
 * the resulting columns with literal values. In both halves a base table goes through the
 * calculation with a configuration, and the summaries and the validation then read the calculated
 * table, not the base. The column readers turn missing cells into marker values, so that a whole
 * column is checked in one comparison. No test keeps state for another; each one builds its own
 * base and starts from a default configuration.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/config/config_priorizar.hpp"
#include "core/motores/priorizar/priorizar_accionabilidad.hpp"
#include "core/motores/priorizar/priorizar_confianza.hpp"
#include "core/plataforma/formato.hpp"
#include "core/plataforma/tabla.hpp"

using core::config_priorizar::ConfigPriorizar;
using core::plataforma::Columna;
using core::plataforma::Tabla;
using core::plataforma::Valor;

namespace {

using I = std::int64_t;
using T = std::optional<std::string>;
using D = std::optional<double>;
// Converts to an empty cell of either optional type, so one name marks missing texts and missing
// numbers alike.
const std::nullopt_t NA = std::nullopt;

// Engine rows of the confidence step: client, engine, class, class kind, impact points.
Tabla base_confianza(const std::vector<I>& cliente, const std::vector<std::string>& motor, const std::vector<T>& clase,
                     const std::vector<T>& tipo, const std::vector<D>& impacto) {
    // The five vectors are parallel: position i of each describes row i, so they must have the
    // same length.
    Tabla t;
    t.agregar_columna("cliente_id_orbel", Columna(std::vector<I>(cliente)));
    t.agregar_columna("motor", Columna(std::vector<std::string>(motor)));
    t.agregar_columna("confianza_fuente", Columna(clase));
    t.agregar_columna("tipo_confianza_fuente", Columna(tipo));
    t.agregar_columna("puntos_impacto", Columna(impacto));
    return t;
}

// A missing cell reads as <NA>, which keeps it apart from an empty text. The confidence test
// depends on that difference: a missing class must come out as "" and not as a missing cell.
std::vector<std::string> textos(const Tabla& t, const std::string& c) {
    std::vector<std::string> r;
    const auto v = t.textos(c);
    for (std::size_t i = 0; i < v.size(); ++i) r.push_back(v.valido(i) ? v[i] : "<NA>");
    return r;
}
// Missing cells read as -999.0, a value no expected column holds as a real number. The vectors are
// compared exactly, without a tolerance, so expected values must be what the calculation yields to
// the last bit.
std::vector<double> reales(const Tabla& t, const std::string& c) {
    std::vector<double> r;
    const auto v = t.reales(c);
    for (std::size_t i = 0; i < v.size(); ++i) r.push_back(v.valido(i) ? v[i] : -999.0);
    return r;
}
// Same marker idea as for the reals: -999 means missing, and would hide a real -999 in the column.
std::vector<I> enteros(const Tabla& t, const std::string& c) {
    std::vector<I> r;
    const auto v = t.enteros(c);
    for (std::size_t i = 0; i < v.size(); ++i) r.push_back(v.valido(i) ? v[i] : -999);
    return r;
}

}  // namespace

namespace conf = core::motores::priorizar_confianza;

// One row for each way a class can arrive: listed, listed with other case or spaces, missing,
// accented and unknown. Client 1 has two rows, so that row and client counts differ.
TEST(PriorizarConfianza, ClasesDanFactorPuntosYMetodo) {
    // Trimmed and upper-cased only: an accented MÉDIA is no listed class.
    Tabla base =
        base_confianza({1, 1, 2, 3, 4, 5, 6, 7},
                       {"RECUPERAR", "ANTICIPAR", "CRECER", "VIZAZIZO", "CRECER", "CRECER", "RECUPERAR", "OTRO"},
                       {"ALTA", "  media ", "Baja", "preliminar", "INSUFICIENTE", NA, "Média", "muy alta"},
                       {"CONFIANZA CICLO", NA, "confianza crecer", "", "CONFIANZA CRECER", "X", NA, NA},
                       {40, 10, 20, 30, NA, 5, 1, 2});
    const Tabla r = conf::calcular_confianza(base, ConfigPriorizar{});

    // The sixth row has no class and is normalised to an empty text, not to a missing cell.
    // Unlisted classes keep their own text, here MÉDIA and MUY ALTA.
    EXPECT_EQ(textos(r, "confianza_normalizada"), (std::vector<std::string>{"ALTA", "MEDIA", "BAJA", "PRELIMINAR",
                                                                            "INSUFICIENTE", "", "MÉDIA", "MUY ALTA"}));
    // A missing or unlisted class falls back to 0.25, the same factor as INSUFICIENTE, so the
    // factor alone does not tell these cases apart.
    EXPECT_EQ(reales(r, "factor_confianza"), (std::vector<double>{1.0, 0.7, 0.4, 0.3, 0.25, 0.25, 0.25, 0.25}));
    // Points are the factor times the weight of 30: MEDIA gives 0.7 * 30 = 21 and the fallback
    // gives 0.25 * 30 = 7.5.
    EXPECT_EQ(reales(r, "puntos_confianza"), (std::vector<double>{30.0, 21.0, 12.0, 9.0, 7.5, 7.5, 7.5, 7.5}));
    EXPECT_EQ(reales(r, "peso_confianza"), std::vector<double>(8, 30.0));
    // The method joins engine, source kind and class, and leaves out a kind that is missing or
    // empty. Without a class the fixed text replaces everything, even though the sixth row has an
    // engine and the kind X.
    EXPECT_EQ(textos(r, "metodo_confianza"),
              (std::vector<std::string>{"RECUPERAR | CONFIANZA CICLO | ALTA", "ANTICIPAR | MEDIA",
                                        "CRECER | CONFIANZA CRECER | BAJA", "VIZAZIZO | PRELIMINAR",
                                        "CRECER | CONFIANZA CRECER | INSUFICIENTE", "SIN CLASIFICACION DE CONFIANZA",
                                        "RECUPERAR | MÉDIA", "OTRO | MUY ALTA"}));
    // The grow probability is added as missing and never used.
    EXPECT_EQ(r.columna("crecer_probabilidad_conservadora_180d").contar_validos(), 0u);
    EXPECT_EQ(r.booleanos("probabilidad_comercial_usada_en_confianza").igual(true).contar(), 0u);
    // The input is left as it was, the rows keep their order.
    EXPECT_EQ(base.columnas(), 5u);
    EXPECT_EQ(enteros(r, "cliente_id_orbel"), (std::vector<I>{1, 1, 2, 3, 4, 5, 6, 7}));

    const auto v = conf::construir_validacion(r, ConfigPriorizar{});
    // Eight rows belong to seven clients. ALTA, MEDIA, BAJA and PRELIMINAR have one row each, and
    // the 3 are the rows outside the listed classes: the missing one, MÉDIA and MUY ALTA. The
    // points run from 7.5 to 30.0.
    conf::ValidacionConfianza esperada{8, 7, 1, 1, 1, 1, 3, 0, 7.5, 30.0, true, false};
    EXPECT_EQ(v, esperada);  // INSUFICIENTE counts in filas only
}

TEST(PriorizarConfianza, ParametrosYRecorteDeFactores) {
    Tabla base = base_confianza({1, 2}, {"CRECER", "CRECER"}, {"MEDIA", "ALTA"}, {NA, NA}, {1, 2});
    // The source kind column is optional: without it the method text is just engine and class.
    base.eliminar_columnas({"tipo_confianza_fuente"});
    // A probability column already in the base must survive with its values and its missing cell;
    // the all-missing column is only added when there is none.
    base.agregar_columna("crecer_probabilidad_conservadora_180d", Columna(std::vector<D>{0.4, NA}));

    ConfigPriorizar c;
    c.confianza_media = 0.5;
    Tabla r = conf::calcular_confianza(base, c);
    // The changed MEDIA factor gives 0.5 * 30 = 15, while ALTA keeps its default.
    EXPECT_EQ(reales(r, "puntos_confianza"), (std::vector<double>{15.0, 30.0}));
    EXPECT_EQ(textos(r, "metodo_confianza"), (std::vector<std::string>{"CRECER | MEDIA", "CRECER | ALTA"}));
    EXPECT_EQ(reales(r, "crecer_probabilidad_conservadora_180d"), (std::vector<double>{0.4, -999.0}));

    // A factor out of range is clipped to 1 before weighing; a zero weight gives 0 points in range.
    c.confianza_alta = 1.3;
    c.peso_confianza = 12.5;
    r = conf::calcular_confianza(base, c);
    EXPECT_EQ(reales(r, "factor_confianza"), (std::vector<double>{0.5, 1.0}));
    // The clipped factor gives 1.0 * 12.5 = 12.5; unclipped, 1.3 would give 16.25, above the
    // weight.
    EXPECT_EQ(reales(r, "puntos_confianza"), (std::vector<double>{6.25, 12.5}));
    c.peso_confianza = 0.0;
    r = conf::calcular_confianza(base, c);
    EXPECT_EQ(reales(r, "puntos_confianza"), (std::vector<double>{0.0, 0.0}));
    EXPECT_TRUE(conf::construir_validacion(r, c).todos_en_rango);
    // Points above the weight of the configuration are reported, not raised.
    c.peso_confianza = -1.0;
    // The table is not recalculated here: r still holds the 0.0 points of the zero weight, and
    // these lie above a limit of -1.
    EXPECT_FALSE(conf::construir_validacion(r, c).todos_en_rango);
}

// The RECUPERAR rows cover a repeated client, missing impacts and three classes that share the
// factor 0.25, so a grouping by factor instead of by class text would show up.
TEST(PriorizarConfianza, ResumenesPorMotorYClase) {
    Tabla base = base_confianza(
        {5, 5, 6, 7, 8, 9, 9, 10},
        {"VIZAZIZO", "RECUPERAR", "RECUPERAR", "RECUPERAR", "RECUPERAR", "RECUPERAR", "RECUPERAR", "OTRO"},
        {"BAJA", "muy alta", NA, "INSUFICIENTE", "alta", "ALTA", "ALTA", "ALTA"}, {NA, NA, NA, NA, NA, NA, NA, NA},
        {7, 1, NA, 3, 10, 20, NA, 99});
    const Tabla r = conf::calcular_confianza(base, ConfigPriorizar{});

    const Tabla k = conf::construir_resumen_motor_confianza(r);
    EXPECT_EQ(k.nombres(), (std::vector<std::string>{"motor", "confianza", "filas", "clientes", "factor_confianza",
                                                     "puntos_confianza", "impacto_mediana"}));
    // Engines in fixed order, listed classes first, the empty class, then other texts; OTRO in no summary.
    EXPECT_EQ(textos(k, "motor"),
              (std::vector<std::string>{"RECUPERAR", "RECUPERAR", "RECUPERAR", "RECUPERAR", "VIZAZIZO"}));
    EXPECT_EQ(textos(k, "confianza"),
              (std::vector<std::string>{"ALTA", "INSUFICIENTE", "SIN CLASIFICAR", "MUY ALTA", "BAJA"}));
    // RECUPERAR with ALTA has three rows from clients 8, 9 and 9, hence 3 rows but 2 clients. The
    // lower-case "alta" joins the group because grouping uses the normalised class.
    EXPECT_EQ(enteros(k, "filas"), (std::vector<I>{3, 1, 1, 1, 1}));
    EXPECT_EQ(enteros(k, "clientes"), (std::vector<I>{2, 1, 1, 1, 1}));
    EXPECT_EQ(reales(k, "puntos_confianza"), (std::vector<double>{30.0, 7.5, 7.5, 7.5, 12.0}));
    // The median skips missing impacts: 10, 20 and a missing one give 15. The group without a
    // class has no impact at all, so its median is missing, not 0.
    EXPECT_EQ(reales(k, "impacto_mediana"), (std::vector<double>{15.0, 3.0, -999.0, 1.0, 7.0}));

    const Tabla m = conf::construir_resumen_motores(r);
    EXPECT_EQ(textos(m, "motor"), (std::vector<std::string>{"RECUPERAR", "VIZAZIZO"}));
    EXPECT_EQ(enteros(m, "filas"), (std::vector<I>{6, 1}));
    EXPECT_EQ(enteros(m, "confianza_alta"), (std::vector<I>{3, 0}));
    EXPECT_EQ(enteros(m, "confianza_baja"), (std::vector<I>{0, 1}));
    EXPECT_EQ(enteros(m, "sin_clasificar"), (std::vector<I>{2, 0}));  // empty and MUY ALTA, not INSUFICIENTE
    // The six RECUPERAR rows have the points 7.5 three times and 30 three times. The median is
    // (7.5 + 30) / 2 = 18.75 and the mean 112.5 / 6 is the same.
    EXPECT_EQ(reales(m, "puntos_mediana"), (std::vector<double>{18.75, 12.0}));
    EXPECT_EQ(reales(m, "puntos_media"), (std::vector<double>{18.75, 12.0}));
    EXPECT_EQ(reales(m, "puntos_min"), (std::vector<double>{7.5, 12.0}));
    EXPECT_EQ(reales(m, "puntos_max"), (std::vector<double>{30.0, 12.0}));

    // No row of the four engines: both summaries are tables without columns.
    Tabla otra = base_confianza({1}, {"OTRO"}, {"ALTA"}, {NA}, {1});
    const Tabla ro = conf::calcular_confianza(otra, ConfigPriorizar{});
    // A reader of a summary must check that it has columns before asking for one by name.
    EXPECT_EQ(conf::construir_resumen_motor_confianza(ro).columnas(), 0u);
    EXPECT_EQ(conf::construir_resumen_motores(ro).columnas(), 0u);
    // Unlike the summaries, the validation does not filter by engine, so the OTRO row is counted.
    EXPECT_EQ(conf::construir_validacion(ro, ConfigPriorizar{}).confianza_alta, 1);
}

namespace acc = core::motores::priorizar_accionabilidad;

namespace {

// Engine rows of the actionability step; the product id as given (integer or text column).
Tabla base_accion(const std::vector<std::string>& motor, const std::vector<T>& accion, Columna producto,
                  const std::vector<T>& senal) {
    const std::size_t n = motor.size();
    Tabla t;
    std::vector<I> clientes;
    // Integer division gives each client two consecutive rows; five rows belong to clients 0, 0,
    // 1, 1, 2. The client counts of the summary test rely on this.
    for (std::size_t i = 0; i < n; ++i) clientes.push_back(static_cast<I>(i / 2));
    t.agregar_columna("cliente_id_orbel", Columna(std::move(clientes)));
    t.agregar_columna("motor", Columna(std::vector<std::string>(motor)));
    t.agregar_columna("accion_recomendada", Columna(accion));
    t.agregar_columna("producto_principal_id", std::move(producto));
    t.agregar_columna("senal_principal", Columna(senal));
    std::vector<double> p(n);
    // The impact equals the row number, so an expected median can be traced back to its rows.
    for (std::size_t i = 0; i < n; ++i) p[i] = static_cast<double>(i);
    t.agregar_columna("puntos_impacto", Columna(std::vector<double>(p)));
    t.agregar_columna("puntos_confianza", Columna(std::vector<double>(n, 21.0)));
    t.agregar_columna("puntos_urgencia", Columna(std::vector<double>(n, 5.0)));
    return t;
}

}  // namespace

TEST(PriorizarAccionabilidad, ReglasDeAccionProductoYSenal) {
    struct Caso {
        Valor valor;
        bool texto, producto;
    };
    // Two rules differ on purpose in this table: blank text fails both, whereas "nan", "None" and
    // "null" in any case still count as text but not as a product. Zero and negative numbers pass
    // both, because only the text of the value matters.
    const Caso casos[] = {
        {Valor{}, false, false},
        {Valor{std::string("")}, false, false},
        {Valor{std::string(" \t ")}, false, false},
        {Valor{std::string("nan")}, true, false},
        {Valor{std::string(" NaN ")}, true, false},
        {Valor{std::string("None")}, true, false},
        {Valor{std::string("null")}, true, false},
        {Valor{I{0}}, true, true},
        {Valor{I{-3}}, true, true},
        {Valor{I{159}}, true, true},
        {Valor{2.5}, true, true},
        {Valor{std::string("SKU-9")}, true, true},
        {Valor{std::string(" 12 ")}, true, true},
    };
    for (const auto& c : casos) {
        EXPECT_EQ(acc::texto_valido(c.valor), c.texto) << core::plataforma::texto_valor(c.valor);
        EXPECT_EQ(acc::producto_valido(c.valor), c.producto) << core::plataforma::texto_valor(c.valor);
    }
}

TEST(PriorizarAccionabilidad, NivelesFactoresPuntosYMetodo) {
    Tabla base = base_accion({"CRECER", "ANTICIPAR", " crecer ", "RECUPERAR", "VIZAZIZO", "CRECER", "ANTICIPAR"},
                             {"Comprar", "Llamar", "   ", NA, "nan", NA, "Revisar"},
                             Columna(std::vector<T>{"0", " NaN ", "55", "55", NA, NA, "none"}),
                             {NA, "S", "señal", NA, NA, "x", NA});
    const Tabla r = acc::calcular_accionabilidad(base, ConfigPriorizar{});
    // The highest level that applies wins. Row 1 has an action but its product " NaN " does not
    // count; row 2 has a product and a blank action, so its signal decides; row 3 has only a
    // product and ends at MINIMA. The action "nan" in row 4 is text, so that row reaches ACCION.
    EXPECT_EQ(textos(r, "nivel_accionabilidad"), (std::vector<std::string>{"PRODUCTO + ACCION", "ACCION", "SENAL",
                                                                           "MINIMA", "ACCION", "SENAL", "ACCION"}));
    EXPECT_EQ(reales(r, "factor_accionabilidad"), (std::vector<double>{1.0, 0.8, 0.6, 0.4, 0.8, 0.6, 0.8}));
    EXPECT_EQ(reales(r, "puntos_accionabilidad"), (std::vector<double>{10.0, 8.0, 6.0, 4.0, 8.0, 6.0, 8.0}));
    // A product without an action adds nothing, but the flag still says it is there.
    EXPECT_EQ(r.booleanos("tiene_producto_concreto")[3], true);
    EXPECT_EQ(r.booleanos("tiene_accion_concreta")[2], false);
    // The engine is trimmed and upper-cased for the method text: " crecer " becomes CRECER.
    EXPECT_EQ(textos(r, "metodo_accionabilidad")[2], "CRECER | SENAL SIN ACCION CONCRETA");
    EXPECT_EQ(textos(r, "metodo_accionabilidad")[0], "CRECER | ACCION CON PRODUCTO CONCRETO");
    EXPECT_EQ(textos(r, "metodo_accionabilidad")[1], "ANTICIPAR | ACCION CONCRETA");
    EXPECT_EQ(textos(r, "metodo_accionabilidad")[3], "RECUPERAR | CONTEXTO MINIMO");
    const auto nombres = r.nombres();
    // The added columns come last and in this order, after the eight of the base.
    EXPECT_EQ(std::vector<std::string>(nombres.end() - 8, nombres.end()),
              (std::vector<std::string>{"tiene_accion_concreta", "tiene_producto_concreto", "tiene_senal",
                                        "nivel_accionabilidad", "factor_accionabilidad", "puntos_accionabilidad",
                                        "peso_accionabilidad", "metodo_accionabilidad"}));
    EXPECT_EQ(base.columnas(), 8u);

    // Integer product ids: 0 and negatives are products by their text.
    Tabla enteras =
        base_accion({"CRECER", "CRECER"}, {"A", "B"}, Columna(std::vector<std::optional<I>>{-3, NA}), {NA, NA});
    EXPECT_EQ(textos(acc::calcular_accionabilidad(enteras, ConfigPriorizar{}), "nivel_accionabilidad"),
              (std::vector<std::string>{"PRODUCTO + ACCION", "ACCION"}));
}

// The four rows reach the four levels in descending order: product with action, action, signal and
// nothing.
TEST(PriorizarAccionabilidad, PesoYFactoresFueraDeRango) {
    Tabla base = base_accion({"CRECER", "CRECER", "CRECER", "CRECER"}, {"a", "a", NA, NA},
                             Columna(std::vector<std::optional<I>>{7, NA, NA, NA}), {NA, NA, "s", NA});
    ConfigPriorizar c;
    c.peso_accionabilidad = 12.5;
    // The default factors 1.0, 0.8, 0.6 and 0.4 times 12.5.
    EXPECT_EQ(reales(acc::calcular_accionabilidad(base, c), "puntos_accionabilidad"),
              (std::vector<double>{12.5, 10.0, 7.5, 5.0}));
    c.accionabilidad_accion = 1.3;
    c.accionabilidad_minima = -0.2;
    // Clipping works at both ends: 1.3 becomes 1.0 and -0.2 becomes 0.0.
    EXPECT_EQ(reales(acc::calcular_accionabilidad(base, c), "factor_accionabilidad"),
              (std::vector<double>{1.0, 1.0, 0.6, 0.0}));
    c.peso_accionabilidad = 0.0;
    const Tabla r = acc::calcular_accionabilidad(base, c);
    EXPECT_EQ(reales(r, "puntos_accionabilidad"), std::vector<double>(4, 0.0));
    EXPECT_TRUE(acc::construir_validacion(r, c).todos_en_rango);
    // The lower-case level is not recognised and gets the lowest factor instead of an error.
    EXPECT_EQ(acc::obtener_factor_accionabilidad("accion", ConfigPriorizar{}), 0.4);  // exact comparison
}

TEST(PriorizarAccionabilidad, ResumenesYValidacion) {
    Tabla base = base_accion({"ANTICIPAR", "CRECER", "CRECER", "OTRO", "RECUPERAR"}, {"a", "b", NA, "c", NA},
                             Columna(std::vector<std::optional<I>>{1, NA, NA, NA, NA}), {NA, NA, NA, NA, "s"});
    const Tabla r = acc::calcular_accionabilidad(base, ConfigPriorizar{});

    const Tabla n = acc::construir_resumen_niveles(r);
    // Levels are listed from highest to lowest factor, not as they appear: in the base the MINIMA
    // row comes before the SENAL row.
    EXPECT_EQ(textos(n, "nivel_accionabilidad"),
              (std::vector<std::string>{"PRODUCTO + ACCION", "ACCION", "SENAL", "MINIMA"}));
    EXPECT_EQ(enteros(n, "filas"), (std::vector<I>{1, 2, 1, 1}));
    EXPECT_EQ(enteros(n, "clientes"), (std::vector<I>{1, 2, 1, 1}));  // clients 0, 0, 1, 1, 2
    EXPECT_EQ(reales(n, "puntos"), (std::vector<double>{10.0, 8.0, 6.0, 4.0}));
    // ACCION holds rows 1 and 3, so its median is 2. Row 3 is OTRO: the level summary keeps
    // engines that the engine summary drops.
    EXPECT_EQ(reales(n, "impacto_mediana"), (std::vector<double>{0.0, 2.0, 4.0, 2.0}));
    EXPECT_EQ(reales(n, "confianza_mediana"), std::vector<double>(4, 21.0));

    const Tabla m = acc::construir_resumen_motores(r);
    // The engine order is fixed and independent of the row order; an engine without rows, here
    // VIZAZIZO, gets no line.
    EXPECT_EQ(textos(m, "motor"), (std::vector<std::string>{"RECUPERAR", "CRECER", "ANTICIPAR"}));
    EXPECT_EQ(enteros(m, "solo_accion"), (std::vector<I>{0, 1, 0}));
    EXPECT_EQ(enteros(m, "minima"), (std::vector<I>{0, 1, 0}));
    // CRECER has one ACCION row and one MINIMA row: (8 + 4) / 2 = 6.
    EXPECT_EQ(reales(m, "puntos_media"), (std::vector<double>{6.0, 6.0, 10.0}));

    const auto v = acc::construir_validacion(r, ConfigPriorizar{});
    acc::ValidacionAccionabilidad esperada{5, 3, 1, 2, 1, 1, 0, 0, 4.0, 10.0, true};
    EXPECT_EQ(v, esperada);  // OTRO counts here

    // An empty base keeps its columns, gains the eight and reports zero counts.
    const Tabla vacia = acc::calcular_accionabilidad(base.filtrar(core::plataforma::Mascara(5)), ConfigPriorizar{});
    // A mask made from a size alone selects no row. The eight base columns plus the eight added
    // ones make 16.
    EXPECT_EQ(vacia.columnas(), 16u);
    EXPECT_EQ(acc::construir_resumen_niveles(vacia).columnas(), 0u);
    EXPECT_EQ(acc::construir_resumen_motores(vacia).columnas(), 0u);
    // With no rows the validation equals a default-constructed one, so minimum and maximum need no
    // row to exist.
    EXPECT_EQ(acc::construir_validacion(vacia, ConfigPriorizar{}), acc::ValidacionAccionabilidad{});
}

/*
 * Checks how the signals of several engines for one client are classified, ordered and merged into
 * one action. Text normalisation comes first, since the classification compares normalised
 * engines, signals and reference kinds. The classification gives each row a class and a business
 * order; the commercial ordering and the combined action then use that order, while the
 * mathematical ordering starts from the score. The ordering and action tests write the business
 * order by hand, so they do not depend on the classification.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/config/config_priorizar_conflictos.hpp"
#include "core/motores/priorizar/priorizar_conflictos.hpp"
#include "core/plataforma/tabla.hpp"

using namespace core::motores::priorizar_conflictos;

namespace {

using I = std::int64_t;
using T = std::optional<std::string>;
using D = std::optional<double>;
const std::nullopt_t NA = std::nullopt;

Valor txt(const char* s) { return Valor{std::string(s)}; }

// Scored rows: engine, signal, reference kind, impact factor.
Tabla filas(const std::vector<T>& motor, const std::vector<T>& senal, const std::vector<T>& tipo,
            const std::vector<D>& factor) {
    Tabla t;
    t.agregar_columna("motor", Columna(motor));
    t.agregar_columna("senal_principal", Columna(senal));
    t.agregar_columna("tipo_referencia_economica", Columna(tipo));
    t.agregar_columna("factor_impacto", Columna(factor));
    return t;
}

// Scored rows of one client for the orderings and the combined action.
Tabla grupo(const std::vector<std::string>& motor, const std::vector<I>& orden, const std::vector<double>& score,
            const std::vector<double>& urgencia, const std::vector<double>& confianza, const std::vector<T>& accion,
            const std::vector<T>& senal) {
    // The engine vector sets the row count; the other vectors must have the same length.
    const std::size_t n = motor.size();
    Tabla t;
    // The id is the row's position in the input, so an ordering can be checked as a list of
    // original positions.
    t.agregar_columna("id", Columna(std::vector<I>([&] {
                          std::vector<I> v(n);
                          for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<I>(i);
                          return v;
                      }())));
    t.agregar_columna("motor", Columna(std::vector<std::string>(motor)));
    t.agregar_columna("orden_prioridad_negocio", Columna(std::vector<I>(orden)));
    t.agregar_columna("score_orbel", Columna(std::vector<double>(score)));
    t.agregar_columna("puntos_urgencia", Columna(std::vector<double>(urgencia)));
    t.agregar_columna("puntos_confianza", Columna(std::vector<double>(confianza)));
    // Impact and actionability points are equal in all rows, so they can never decide an order in
    // these tests.
    t.agregar_columna("puntos_impacto", Columna(std::vector<double>(n, 10.0)));
    t.agregar_columna("puntos_accionabilidad", Columna(std::vector<double>(n, 5.0)));
    t.agregar_columna("accion_recomendada", Columna(accion));
    t.agregar_columna("senal_principal", Columna(senal));
    return t;
}

std::vector<I> ids(const Tabla& t) {
    std::vector<I> r;
    for (I v : t.enteros("id")) r.push_back(v);
    return r;
}

}  // namespace

TEST(PriorizarConflictos, NormalizacionYValoresValidos) {
    EXPECT_EQ(normalizar_texto(txt("  señal \t  próxima ")), "SENAL PROXIMA");
    // Accents and the tilde of Ñ are removed and a no-break space counts as a space. Matching is
    // therefore looser than in the confidence step, where MÉDIA keeps its accent.
    EXPECT_EQ(normalizar_texto(txt("Émisión\u00a0ÑANDÚ")), "EMISION NANDU");
    EXPECT_EQ(normalizar_texto(Valor{}), "");
    EXPECT_EQ(normalizar_texto(Valor{I{159}}), "159");
    // The cell is normalised before the search, so its case and its run of spaces do not matter.
    EXPECT_TRUE(contiene_alguno(txt("posible margen   negativo en SKU"), {"MARGEN NEGATIVO"}));
    EXPECT_FALSE(contiene_alguno(txt("margen negativo"), {"margen negativo"}));  // fragments used as given
    EXPECT_FALSE(contiene_alguno(txt("x"), {}));

    // Words such as "null" and "nan" count as no value here, trimmed and in any case. The streamed
    // flag tells a null cell from a text one when a check fails.
    for (const Valor& v : {Valor{}, txt(""), txt("   "), txt(" null "), txt("Nan"), txt("NONE")})
        EXPECT_FALSE(valor_valido(v)) << core::plataforma::es_nulo(v);
    for (const Valor& v : {txt("0"), Valor{I{0}}, txt("Ana")}) EXPECT_TRUE(valor_valido(v));

    const Columna serie(std::vector<T>{"", NA, "NULL", "  Ana  ", "Luis"});
    // Spaces are ignored when judging a value, but the value comes back untouched, with its
    // spaces.
    EXPECT_EQ(primer_valor_valido(serie), txt("  Ana  "));
    EXPECT_EQ(primer_valor_valido(Columna(std::vector<T>{"nan", NA})), Valor{});
}

TEST(PriorizarConflictos, ClasificacionDeNegocio) {
    struct Caso {
        T motor, senal, tipo;
        D factor;
        const char* clase;
        I orden;
        bool alto;
    };
    // The loss rules go before the impact rule: the sixth case has factor 0.8 and is still PERDIDA
    // INMEDIATA, not DETERIORO ALTO VALOR. The limit 0.75 is inclusive, as 0.75 and 0.7499 show.
    // The high impact flag depends on the factor alone, whatever the engine. A negative margin
    // only matters for VIZAZIZO: the same signal under RECUPERAR stays RECUPERAR CLIENTE.
    const Caso casos[] = {
        {"VIZAZIZO", "MARGEN DETERIORADO", "IMPACTO ECONOMICO DE REFERENCIA", 0.75, "DETERIORO ALTO VALOR", 2, true},
        {"VIZAZIZO", "MARGEN DETERIORADO", NA, 0.7499, "DETERIORO RENTABILIDAD", 4, false},
        {"VIZAZIZO", "MARGEN DETERIORADO", "IMPACTO ECONOMICO DE REFERENCIA", 0.9, "DETERIORO ALTO VALOR", 2, true},
        {"VIZAZIZO", "  márgen   negativo ", NA, 0.0, "PERDIDA INMEDIATA", 1, false},
        {"VIZAZIZO", "Alerta: MARGEN NEGATIVO detectado", NA, NA, "PERDIDA INMEDIATA", 1, false},
        {"VIZAZIZO", NA, "PERDIDA ECONOMICA OBSERVADA", 0.8, "PERDIDA INMEDIATA", 1, true},
        {"VIZAZIZO", NA, "impacto económico observado", 0.1, "PERDIDA INMEDIATA", 1, false},
        {" vizazizo ", NA, NA, NA, "DETERIORO RENTABILIDAD", 4, false},
        {"ANTICIPAR", NA, NA, 0.95, "COMPRA PROXIMA", 3, true},
        {"RECUPERAR", "MARGEN NEGATIVO", NA, 0.2, "RECUPERAR CLIENTE", 5, false},
        {"crecer", NA, NA, 0.0, "CROSS-SELL", 6, false},
        {"", NA, NA, 0.9, "OTRA SENAL", 7, true},
        {NA, NA, NA, NA, "OTRA SENAL", 7, false},
        {"PROTEGER", NA, NA, NA, "OTRA SENAL", 7, false},
    };
    // Turns the cases into columns, so that row i of the table is casos[i] and a failure prints
    // the index of its case.
    std::vector<T> motor, senal, tipo;
    std::vector<D> factor;
    for (const auto& c : casos) {
        motor.push_back(c.motor);
        senal.push_back(c.senal);
        tipo.push_back(c.tipo);
        factor.push_back(c.factor);
    }
    const Tabla base = filas(motor, senal, tipo, factor);
    const Tabla r = preparar_base_clasificada(base, ConfigPriorizarConflictos{});
    ASSERT_EQ(r.filas(), base.filas());
    // The classification returns a new table; the base keeps its four columns.
    EXPECT_EQ(base.columnas(), 4u);
    const auto clase = r.textos("clase_prioridad_negocio");
    const auto orden = r.enteros("orden_prioridad_negocio");
    const auto alto = r.booleanos("es_alto_impacto");
    for (std::size_t i = 0; i < r.filas(); ++i) {
        EXPECT_EQ(clase[i], casos[i].clase) << i;
        EXPECT_EQ(orden[i], casos[i].orden) << i;
        EXPECT_EQ(alto[i], casos[i].alto) << i;
    }
    EXPECT_EQ(r.textos("motivo_clasificacion_negocio")[0],
              "La señal de VIZAZIZO está dentro del grupo de mayor impacto relativo.");

    // A row without any of the columns read is another signal; a text factor counts as 0.
    Tabla vacia;
    vacia.agregar_columna("x", Columna(std::vector<I>{1}));
    vacia.agregar_columna("factor_impacto", Columna(std::vector<std::string>{"alto"}));
    EXPECT_EQ(clasificar_prioridad_negocio(vacia, 0, ConfigPriorizarConflictos{}),
              (ClasificacionNegocio{"OTRA SENAL", 7, false,
                                    "La señal no pertenece a una de las familias comerciales principales."}));

    // Changed orders move only the order, never the class.
    ConfigPriorizarConflictos c;
    c.orden_compra_proxima = 1;
    c.orden_perdida_inmediata = 3;
    const Tabla r2 = preparar_base_clasificada(base, c);
    // Row 8 is the ANTICIPAR case and row 3 the first negative margin.
    EXPECT_EQ(r2.textos("clase_prioridad_negocio")[8], "COMPRA PROXIMA");
    EXPECT_EQ(r2.enteros("orden_prioridad_negocio")[8], 1);
    EXPECT_EQ(r2.enteros("orden_prioridad_negocio")[3], 3);

    const Tabla sin_filas = preparar_base_clasificada(base.filtrar(core::plataforma::Mascara(base.filas())), c);
    EXPECT_EQ(sin_filas.filas(), 0u);
    // Four base columns plus the four of the classification, present even without rows.
    EXPECT_EQ(sin_filas.columnas(), 8u);
}

TEST(PriorizarConflictos, OrdenMatematicoYComercial) {
    // CRECER 80 against a VIZAZIZO profitability row at 40; two full ties; urgency before confidence.
    const Tabla g = grupo({"CRECER", "VIZAZIZO", "RECUPERAR", "RECUPERAR", "ANTICIPAR", "ANTICIPAR"},
                          {6, 4, 5, 5, 3, 3}, {80, 40, 50, 50, 60, 60}, {5, 5, 5, 5, 10, 20}, {1, 1, 3, 3, 30, 1},
                          {NA, NA, NA, NA, NA, NA}, {NA, NA, NA, NA, NA, NA});
    // Score first: 80 leads. Rows 4 and 5 tie at 60 and the urgency 20 beats 10, although row 4
    // has far more confidence. Rows 2 and 3 tie in everything and keep their input order.
    EXPECT_EQ(ids(ordenar_matematicamente(g)), (std::vector<I>{0, 5, 4, 2, 3, 1}));
    // The business order goes first, lowest number ahead: 3, 3, 4, 5, 5, 6. The CRECER row falls
    // to the end despite its score of 80; within one order the same tie-breaks apply.
    EXPECT_EQ(ids(ordenar_comercialmente(g)), (std::vector<I>{5, 4, 1, 2, 3, 0}));
}

TEST(PriorizarConflictos, AccionCombinada) {
    const char* lider =
        "Antes de impulsar la próxima compra, revisar primero la condición comercial o de rentabilidad detectada por "
        "VIZAZIZO.";
    // Two VIZAZIZO rows: the immediate loss (order 1) goes before the higher score.
    Tabla g = grupo({"VIZAZIZO", "ANTICIPAR", "VIZAZIZO"}, {4, 3, 1}, {90, 95, 20}, {1, 1, 1}, {1, 1, 1},
                    {"Subir precio", "Llamar el lunes", "Revisar margen"}, {NA, NA, "MARGEN NEGATIVO"});
    AccionCombinada a = construir_accion_combinada(g, 1);
    // The VIZAZIZO part comes first even though the chosen row is ANTICIPAR with the highest
    // score. Each engine contributes one action, so "Subir precio" is dropped.
    EXPECT_EQ(a, (AccionCombinada{Valor{std::string(lider) + " VIZAZIZO: Revisar margen ANTICIPAR: Llamar el lunes"},
                                  true, txt("Revisar margen"), txt("Llamar el lunes")}));

    // No valid VIZAZIZO action: its signal instead; nothing valid at all: the lead sentence alone.
    g = grupo({"VIZAZIZO", "ANTICIPAR"}, {4, 3}, {40, 60}, {1, 1}, {1, 1}, {" NaN ", "Llamar"},
              {"MARGEN DETERIORADO", NA});
    a = construir_accion_combinada(g, 1);
    EXPECT_EQ(a.accion, Valor{std::string(lider) + " VIZAZIZO: revisar MARGEN DETERIORADO. ANTICIPAR: Llamar"});
    // The invalid action is kept out of the sentence but returned as it was read, spaces included.
    EXPECT_EQ(a.accion_proteger, txt(" NaN "));
    g = grupo({"VIZAZIZO", "ANTICIPAR"}, {4, 3}, {40, 60}, {1, 1}, {1, 1}, {NA, ""}, {"null", NA});
    a = construir_accion_combinada(g, 0);
    // Parts without a valid text are left out of the sentence. The returned actions still tell a
    // missing cell from an empty text.
    EXPECT_EQ(a, (AccionCombinada{txt(lider), true, Valor{}, txt("")}));

    // Without both engines (exact names): the chosen row's action unchanged.
    g = grupo({"VIZAZIZO", "RECUPERAR", "anticipar"}, {4, 5, 3}, {40, 60, 1}, {1, 1, 1}, {1, 1, 1},
              {"Proteger", " Recuperar ", "x"}, {NA, NA, NA});
    // The lower-case "anticipar" does not count as the engine, so nothing is combined and both
    // per-engine actions stay missing.
    EXPECT_EQ(construir_accion_combinada(g, 1), (AccionCombinada{txt(" Recuperar "), false, Valor{}, Valor{}}));
    g = grupo({"CRECER"}, {6}, {40}, {1}, {1}, {NA}, {NA});
    // A chosen row without an action gives the default result: no action and no combination.
    EXPECT_EQ(construir_accion_combinada(g, 0), AccionCombinada{});
}

/*
 * Exercises the per-company segment settings from text clean-up to the printed listing. Spellings
 * are reduced to one normalised key, rows are registered under that key, and later changes set
 * whether a row is used or which canonical name it maps to. The tests write through those calls
 * and check the result by reading the rows back, applying them to a column of values or capturing
 * the listing. Each test that stores anything first asks for a new application folder, so company
 * numbers can be reused between tests.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

#include "core/config_segmentos.hpp"
#include "core/plataforma/errores.hpp"
#include "core/plataforma/imprimir.hpp"
#include "soporte/entorno.hpp"

using namespace core::config_segmentos;
using core::plataforma::ErrorValor;

namespace {

Valor texto(const char* t) { return Valor{std::string(t)}; }

// The key is compared exactly, so pass it already normalised. The result points into `filas` and
// lasts only as long as that vector; null means no row has the key.
const SegmentoConfigurado* buscar(const std::vector<SegmentoConfigurado>& filas, const std::string& normalizado) {
    for (const auto& f : filas)
        if (f.segmento_normalizado == normalizado) return &f;
    return nullptr;
}

}  // namespace

TEST(ConfigSegmentos, NormalizarCorrigeSoloLaEscritura) {
    // Spaces around a slash or hyphen go, while other runs, including tabs and no-break spaces,
    // shrink to one space. Upper-casing covers accents and may lengthen the text, as in ß to SS.
    // Null, NaN and blank text all give the empty key.
    const struct {
        Valor valor;
        std::string esperado;
    } casos[] = {
        {texto(" cocinas "), "COCINAS"},
        {texto("COCINAS"), "COCINAS"},
        {texto("Refacciones"), "REFACCIONES"},
        {texto("Industrial / Minería"), "INDUSTRIAL/MINERÍA"},
        {texto("Hotel  /  Motel"), "HOTEL/MOTEL"},
        {texto("cocinas industriales"), "COCINAS INDUSTRIALES"},
        {texto("auto - partes\t y\u00a0 servicios"), "AUTO-PARTES Y SERVICIOS"},
        {texto("\u00a0straße\n"), "STRASSE"},
        {texto("a / - b"), "A/-B"},
        {texto("   "), ""},
        {Valor{}, ""},
        {Valor{std::numeric_limits<double>::quiet_NaN()}, ""},
        {Valor{std::int64_t{12}}, "12"},
        {Valor{1.5}, "1.5"},
    };
    for (const auto& caso : casos) EXPECT_EQ(normalizar_segmento(caso.valor), caso.esperado);
}

TEST(ConfigSegmentos, RegistroUneEscriturasYNoCambiaFilasExistentes) {
    pruebas::nueva_carpeta_aplicacion();
    // Six values give two new rows: three spellings share the key COCINAS, one is COCINAS
    // INDUSTRIALES, and the null and the blank are skipped.
    EXPECT_EQ(sincronizar_segmentos_empresa(1, {texto(" cocinas "), texto("COCINAS"), texto("COCINAS INDUSTRIALES"),
                                                Valor{}, texto("  "), texto(" cocinas ")}),
              2);
    auto filas = obtener_config_segmentos(1);
    ASSERT_EQ(filas.size(), 2u);
    EXPECT_EQ(filas[0].segmento_normalizado, "COCINAS");
    // The first spelling seen is kept as the origin, trimmed but with its case untouched.
    EXPECT_EQ(filas[0].segmento_origen, "cocinas");
    EXPECT_EQ(filas[0].segmento_canonico, "COCINAS");
    EXPECT_TRUE(filas[0].usar_crecer);
    EXPECT_EQ(filas[1].segmento_normalizado, "COCINAS INDUSTRIALES");

    excluir_segmento(1, "cocinas");
    definir_equivalencia(1, "Cocinas Industriales", "Refacciones");
    // Both keys exist already, so nothing is added, and a repeated synchronisation must not reset
    // the exclusion, the equivalence or the first origin.
    EXPECT_EQ(sincronizar_segmentos_empresa(1, {texto("Cocinas"), texto("cocinas industriales")}), 0);
    filas = obtener_config_segmentos(1);
    EXPECT_FALSE(buscar(filas, "COCINAS")->usar_crecer);
    EXPECT_EQ(buscar(filas, "COCINAS INDUSTRIALES")->segmento_canonico, "REFACCIONES");
    EXPECT_EQ(buscar(filas, "COCINAS")->segmento_origen, "cocinas");

    // Another company is untouched.
    EXPECT_TRUE(obtener_config_segmentos(2).empty());
}

TEST(ConfigSegmentos, CambiosRechazanNombresVaciosSinGuardarNada) {
    pruebas::nueva_carpeta_aplicacion();
    // Caught by hand because the message is checked too; `FAIL()` ends the test if nothing is
    // thrown.
    try {
        actualizar_segmento(1, "  ", true);
        FAIL();
    } catch (const ErrorValor& e) {
        EXPECT_STREQ(e.what(), "El segmento no puede estar vacío.");
    }
    try {
        // The segment itself is valid here, so a row for Nuevo would remain if it were registered
        // before the canonical name was checked.
        actualizar_segmento(1, "Nuevo", false, std::string(" \t"));
        FAIL();
    } catch (const ErrorValor& e) {
        EXPECT_STREQ(e.what(), "El segmento canónico no puede estar vacío.");
    }
    EXPECT_THROW(definir_equivalencia(1, "Nuevo", ""), ErrorValor);
    EXPECT_TRUE(obtener_config_segmentos(1).empty());

    actualizar_segmento(1, " Sin asignar ");  // only registers
    const auto filas = obtener_config_segmentos(1);
    ASSERT_EQ(filas.size(), 1u);
    EXPECT_EQ(filas[0].segmento_origen, "Sin asignar");
    EXPECT_TRUE(filas[0].usar_crecer);
}

TEST(ConfigSegmentos, AplicarSinFilasDejaATodosUsables) {
    pruebas::nueva_carpeta_aplicacion();
    // Blank values register nothing, and with no row for SIN ASIGNAR they stay usable.
    const auto r = aplicar_configuracion_segmentos({Valor{}, texto("  ")}, 3);
    EXPECT_EQ(r.segmento_canonico, (std::vector<std::string>{"", ""}));
    EXPECT_EQ(r.usar_crecer_segmento, (std::vector<bool>{true, true}));
    EXPECT_TRUE(obtener_config_segmentos(3).empty());
}

TEST(ConfigSegmentos, AplicarUsaLaFilaDelPropioSegmentoSinSeguirCadenas) {
    pruebas::nueva_carpeta_aplicacion();
    // A leads to B and B to C, yet A must resolve to B and stay usable although B is excluded:
    // only a value's own row counts.
    definir_equivalencia(2, "A", "B");
    definir_equivalencia(2, "B", "C");
    excluir_segmento(2, "B");
    // This row also governs blank and null values: their normalised and canonical texts stay
    // empty, but they become unusable.
    excluir_segmento(2, "SIN ASIGNAR");
    definir_equivalencia(2, "REFACCIONES AUTOS", "Refacciones");

    const std::vector<Valor> segmento{texto("a"), texto("b "), texto("sin  asignar"), texto("Refacciones autos"),
                                      texto(""), texto("Nuevo"), Valor{}};
    const auto r = aplicar_configuracion_segmentos(segmento, 2);
    EXPECT_EQ(r.segmento_original, segmento);
    EXPECT_EQ(r.segmento_normalizado,
              (std::vector<std::string>{"A", "B", "SIN ASIGNAR", "REFACCIONES AUTOS", "", "NUEVO", ""}));
    EXPECT_EQ(r.segmento_canonico, (std::vector<std::string>{"B", "C", "SIN ASIGNAR", "REFACCIONES", "", "NUEVO", ""}));
    EXPECT_EQ(r.usar_crecer_segmento, (std::vector<bool>{true, false, false, true, false, true, false}));
    // The new segment was registered by the application itself.
    EXPECT_NE(buscar(obtener_config_segmentos(2), "NUEVO"), nullptr);

    incluir_segmento(2, "Sin Asignar");
    EXPECT_TRUE(aplicar_configuracion_segmentos({texto("SIN ASIGNAR")}, 2).usar_crecer_segmento[0]);
}

TEST(ConfigSegmentos, MostrarConfiguracionAlineaLosSegmentos) {
    pruebas::nueva_carpeta_aplicacion();
    const auto ruta = pruebas::carpeta_prueba() / "informe_segmentos.txt";
    std::FILE* f = std::fopen(ruta.c_str(), "w");
    core::plataforma::redirigir_imprimir(f);
    mostrar_configuracion(1);
    definir_equivalencia(1, "Minería", "Industrial");
    excluir_segmento(1, "Hotel");
    mostrar_configuracion(1);
    // The printer must let go of the file before it is closed, and closing flushes the text that
    // is read back below.
    core::plataforma::redirigir_imprimir(nullptr);
    std::fclose(f);
    const std::string banda(90, '=');
    const std::string cabecera = banda + "\n ORBEL COMERCIAL - CONFIGURACIÓN DE SEGMENTOS\n" + banda + "\nEmpresa: 1\n";
    // The action starts after 65 characters: 5 + 60 for HOTEL, 21 + 44 for the mapped row. Í
    // counts as one character though it takes two bytes. HOTEL comes first although it was added
    // last.
    EXPECT_EQ(pruebas::leer_archivo(ruta),
              cabecera + "No existen segmentos configurados.\n" + cabecera + "HOTEL" + std::string(60, ' ') +
                  "EXCLUIR\n" + "MINERÍA -> INDUSTRIAL" + std::string(44, ' ') + "USAR\n");
}

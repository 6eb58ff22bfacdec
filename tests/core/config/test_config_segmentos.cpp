/*
 * Exercises the rules that map customers' free-text segments to a canonical name and decide
 * whether each segment is usable. A written segment is normalised, registered once per company,
 * optionally given an equivalence or excluded, and finally joined to a customer table as added
 * columns. The tests need only a new application folder: the functions prepare their own storage
 * on first use. The small helpers on top build input tables and turn result columns into plain
 * vectors that can be compared whole.
 */
#include <gtest/gtest.h>

#include <SQLiteCpp/SQLiteCpp.h>

#include <cmath>
#include <limits>
#include <optional>
#include <vector>
#include <string>

#include "core/almacen/almacen_prueba.hpp"
#include "core/config/config_segmentos.hpp"
#include "core/almacen/database.hpp"
#include "core/plataforma/errores.hpp"
#include "soporte/entorno.hpp"

using namespace core::config_segmentos;
using core::plataforma::ErrorValor;

namespace {

Valor texto(const char* t) { return Valor{std::string(t)}; }

using core::plataforma::Columna;
using core::plataforma::Tabla;

// Row of the configuration table whose normalised segment is `normalizado`; -1 when absent.
long fila_de(const Tabla& t, const std::string& normalizado) {
    const auto nombres = t.textos("segmento_normalizado");
    for (std::size_t i = 0; i < nombres.size(); ++i)
        if (nombres[i] == normalizado) return static_cast<long>(i);
    return -1;
}

// Copying to plain strings drops the missing mark, so a missing cell compares like an empty one;
// tests that care about the difference ask the column's valido instead.
std::vector<std::string> textos(const Tabla& t, const std::string& columna) {
    const auto v = t.textos(columna);
    return std::vector<std::string>(v.begin(), v.end());
}

std::vector<bool> booleanos(const Tabla& t, const std::string& columna) {
    const auto v = t.booleanos(columna);
    std::vector<bool> r;
    for (std::size_t i = 0; i < v.size(); ++i) r.push_back(v[i]);
    return r;
}

// Ids are the position plus 100, so a row can be traced through the result: position 6 must come
// back as 106. A nullopt makes a missing segment, distinct from an empty text.
Tabla clientes(const std::vector<std::optional<std::string>>& segmentos) {
    std::vector<std::int64_t> ids;
    for (std::size_t i = 0; i < segmentos.size(); ++i) ids.push_back(static_cast<std::int64_t>(i + 100));
    Tabla t;
    t.agregar_columna("cliente_id_orbel", Columna(std::move(ids)));
    t.agregar_columna("segmento", Columna(segmentos));
    return t;
}

}  // namespace

TEST(ConfigSegmentos, NormalizarCorrigeSoloLaEscritura) {
    // Letters go to upper case, with ß becoming SS, and accents stay. Runs of blanks, tabs and
    // no-break spaces shrink to one space, vanish at the ends and vanish around / and -, so "a / -
    // b" gives "A/-B". Null, NaN and blank text all become empty, and numbers are taken as their
    // text.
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
    // Six values give two rows: the three writings of COCINAS share one normalised name, COCINAS
    // INDUSTRIALES is the second, and the null and the blank are skipped.
    EXPECT_EQ(sincronizar_segmentos_empresa(1, {texto(" cocinas "), texto("COCINAS"), texto("COCINAS INDUSTRIALES"),
                                                Valor{}, texto("  "), texto(" cocinas ")}),
              2);
    auto filas = obtener_config_segmentos(1);
    EXPECT_EQ(filas.nombres(),
              (std::vector<std::string>{"config_segmento_id", "empresa_id", "segmento_origen", "segmento_normalizado",
                                        "segmento_canonico", "usar_crecer", "fecha_actualizacion"}));
    ASSERT_EQ(filas.filas(), 2u);
    EXPECT_EQ(textos(filas, "segmento_normalizado"), (std::vector<std::string>{"COCINAS", "COCINAS INDUSTRIALES"}));
    // The origin keeps the first writing found, trimmed but not upper-cased, while the normalised
    // and canonical names are in capitals.
    EXPECT_EQ(filas.textos("segmento_origen")[0], "cocinas");
    EXPECT_EQ(filas.textos("segmento_canonico")[0], "COCINAS");
    EXPECT_EQ(booleanos(filas, "usar_crecer"), (std::vector<bool>{true, true}));
    EXPECT_EQ(filas.enteros("empresa_id")[1], 1);

    // These choices are made before synchronising again, so that a second pass that rewrote
    // existing rows would undo them and fail the checks below.
    excluir_segmento(1, "cocinas");
    definir_equivalencia(1, "Cocinas Industriales", "Refacciones");
    // Nothing new: nothing written, not even the table's id sequence.
    const auto secuencia = [] {
        // A separate connection on each call reads what is committed in the file, not the state of
        // some connection kept open.
        SQLite::Database con(core::database::DB_PATH().string());
        SQLite::Statement q(con, "SELECT seq FROM sqlite_sequence WHERE name = 'config_segmentos'");
        return q.executeStep() ? q.getColumn(0).getInt64() : -1;
    };
    const auto antes = secuencia();
    EXPECT_EQ(sincronizar_segmentos_empresa(1, {texto("Cocinas"), texto("cocinas industriales")}), 0);
    EXPECT_EQ(secuencia(), antes);
    filas = obtener_config_segmentos(1);
    // Ordered by canonical segment: COCINAS, then REFACCIONES.
    EXPECT_EQ(textos(filas, "segmento_canonico"), (std::vector<std::string>{"COCINAS", "REFACCIONES"}));
    EXPECT_EQ(booleanos(filas, "usar_crecer"), (std::vector<bool>{false, true}));
    EXPECT_EQ(filas.textos("segmento_origen")[0], "cocinas");

    // Another company is untouched.
    EXPECT_EQ(obtener_config_segmentos(2).filas(), 0u);
}

TEST(ConfigSegmentos, CambiosRechazanNombresVaciosSinGuardarNada) {
    pruebas::nueva_carpeta_aplicacion();
    try {
        actualizar_segmento(1, "  ", true);
        FAIL();
    } catch (const ErrorValor& e) {
        EXPECT_STREQ(e.what(), "El segmento no puede estar vacío.");
    }
    try {
        // The segment itself is valid here and only the canonical name is blank, so the refusal
        // must come before the row is registered; the zero rows checked below depend on that
        // order.
        actualizar_segmento(1, "Nuevo", false, std::string(" \t"));
        FAIL();
    } catch (const ErrorValor& e) {
        EXPECT_STREQ(e.what(), "El segmento canónico no puede estar vacío.");
    }
    EXPECT_THROW(definir_equivalencia(1, "Nuevo", ""), ErrorValor);
    EXPECT_EQ(obtener_config_segmentos(1).filas(), 0u);

    actualizar_segmento(1, " Sin asignar ");  // only registers
    const auto filas = obtener_config_segmentos(1);
    ASSERT_EQ(filas.filas(), 1u);
    // The name is trimmed but keeps its capitals as written. With no canonical name or flag given,
    // the row takes its own normalised name and is usable.
    EXPECT_EQ(filas.textos("segmento_origen")[0], "Sin asignar");
    EXPECT_EQ(filas.textos("segmento_canonico")[0], "SIN ASIGNAR");
    EXPECT_TRUE(filas.booleanos("usar_crecer")[0]);
}

TEST(ConfigSegmentos, AplicarSinFilasDejaATodosUsables) {
    pruebas::nueva_carpeta_aplicacion();
    // A missing and a blank segment are usable as long as no row says otherwise, and applying does
    // not register them, so the company still has no rows afterwards.
    const auto r = aplicar_configuracion_segmentos(clientes({std::nullopt, "  "}), 3);
    EXPECT_EQ(textos(r, "segmento_canonico"), (std::vector<std::string>{"", ""}));
    EXPECT_EQ(booleanos(r, "usar_crecer_segmento"), (std::vector<bool>{true, true}));
    EXPECT_EQ(obtener_config_segmentos(3).filas(), 0u);
}

TEST(ConfigSegmentos, AplicarUsaLaFilaDelPropioSegmentoSinSeguirCadenas) {
    pruebas::nueva_carpeta_aplicacion();
    // A points to B and B points to C, which would lead from A to C if equivalences were followed
    // more than one step.
    definir_equivalencia(2, "A", "B");
    definir_equivalencia(2, "B", "C");
    // Excluding B changes only its flag; its equivalence to C stays.
    excluir_segmento(2, "B");
    // The SIN ASIGNAR row also governs customers whose segment is empty or missing, so this
    // exclusion reaches more than the literal text.
    excluir_segmento(2, "SIN ASIGNAR");
    definir_equivalencia(2, "REFACCIONES AUTOS", "Refacciones");

    const Tabla entrada = clientes({"a", "b ", "sin  asignar", "Refacciones autos", "", "Nuevo", std::nullopt});
    const auto r = aplicar_configuracion_segmentos(entrada, 2);
    EXPECT_EQ(r.nombres(),
              (std::vector<std::string>{"cliente_id_orbel", "segmento", "segmento_original", "segmento_normalizado",
                                        "segmento_canonico", "usar_crecer_segmento"}));
    EXPECT_EQ(r.enteros("cliente_id_orbel")[6], 106);
    EXPECT_FALSE(r.textos("segmento_original").valido(6));  // a missing segment stays missing
    EXPECT_EQ(r.textos("segmento_original")[1], "b ");
    EXPECT_EQ(textos(r, "segmento_normalizado"),
              (std::vector<std::string>{"A", "B", "SIN ASIGNAR", "REFACCIONES AUTOS", "", "NUEVO", ""}));
    // "a" stops at B, the value in its own row. Empty segments keep an empty canonical name even
    // though the SIN ASIGNAR row decides their flag.
    EXPECT_EQ(textos(r, "segmento_canonico"),
              (std::vector<std::string>{"B", "C", "SIN ASIGNAR", "REFACCIONES", "", "NUEVO", ""}));
    // The first customer stays usable although its canonical B is excluded, because the flag too
    // comes from the row of its own segment. Positions 4 and 6, empty and missing, are false
    // through SIN ASIGNAR.
    EXPECT_EQ(booleanos(r, "usar_crecer_segmento"), (std::vector<bool>{true, false, false, true, false, true, false}));
    // The new segment was registered by the application itself; the caller's table is unchanged.
    EXPECT_GE(fila_de(obtener_config_segmentos(2), "NUEVO"), 0);
    EXPECT_EQ(entrada.nombres(), (std::vector<std::string>{"cliente_id_orbel", "segmento"}));

    // Including the segment again reverses the exclusion on the same row, found by its normalised
    // name despite the different capitals.
    incluir_segmento(2, "Sin Asignar");
    EXPECT_TRUE(aplicar_configuracion_segmentos(clientes({"SIN ASIGNAR"}), 2).booleanos("usar_crecer_segmento")[0]);

    Tabla sin_segmento;
    sin_segmento.agregar_columna("cliente_id_orbel", Columna(std::vector<std::int64_t>{1}));
    try {
        aplicar_configuracion_segmentos(sin_segmento, 2);
        FAIL();
    } catch (const ErrorValor& e) {
        EXPECT_STREQ(e.what(), "La tabla de clientes debe contener la columna 'segmento'.");
    }
}

TEST(ConfigSegmentos, MostrarConfiguracionAlineaLosSegmentos) {
    pruebas::nueva_carpeta_aplicacion();
    almacen_prueba::Captura salida;
    // Printing before anything is configured covers the empty message; the output of both calls is
    // compared as one text.
    mostrar_configuracion(1);
    definir_equivalencia(1, "Minería", "Industrial");
    excluir_segmento(1, "Hotel");
    mostrar_configuracion(1);
    const std::string banda(90, '=');
    const std::string cabecera = banda + "\n ORBEL COMERCIAL - CONFIGURACIÓN DE SEGMENTOS\n" + banda + "\nEmpresa: 1\n";
    // The state starts after 65 characters: HOTEL takes 5 and 60 spaces, "MINERÍA -> INDUSTRIAL"
    // takes 21 and 44. Padding counts characters, not bytes; in UTF-8 the Í takes two bytes and
    // would shift the column by one. The arrow appears only where the canonical name differs from
    // the normalised one, and HOTEL comes first because rows are sorted by canonical name.
    EXPECT_EQ(salida.texto(), cabecera + "No existen segmentos configurados.\n" + cabecera + "HOTEL" +
                                  std::string(60, ' ') + "EXCLUIR\n" + "MINERÍA -> INDUSTRIAL" + std::string(44, ' ') +
                                  "USAR\n");
}

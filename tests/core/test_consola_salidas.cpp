// The console program as a user runs it: what its last line says and which
// status it ends with, on a sound store, a damaged one and bad input.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>
#include <vector>

#include "almacen_prueba.hpp"
#include "core/bootstrap_bd.hpp"
#include "core/importador.hpp"
#include "core/plataforma/errores.hpp"
#include "importador_soporte.hpp"

using namespace pruebas::importacion;

namespace {

struct Salida {
    int estado = -1;
    std::string texto;  // stdout and stderr
    std::string ultima_linea() const {
        const auto fin = texto.find_last_not_of('\n');
        if (fin == std::string::npos) return {};
        const auto corte = texto.rfind('\n', fin);
        const auto inicio = corte == std::string::npos ? 0 : corte + 1;
        return texto.substr(inicio, fin + 1 - inicio);
    }
};

std::string citar(const std::string& s) {
    std::string r = "'";
    for (char c : s) r += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return r + "'";
}

// Runs the console program in this test's application folder.
Salida consola(const std::vector<std::string>& args) {
    std::string orden =
        "DORVA_BASE_DIR=" + citar(core::plataforma::carpeta_aplicacion().string()) + " " + citar(DORVA_CONSOLA);
    for (const auto& a : args) orden += " " + citar(a);
    orden += " 2>&1";
    Salida s;
    std::FILE* p = ::popen(orden.c_str(), "r");
    if (!p) return s;
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) s.texto.append(buf, n);
    const int st = ::pclose(p);
    s.estado = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return s;
}

}  // namespace

// Three outcomes, three statuses: all done (0), nothing stored (1), lines
// stored with their analysis pending (3), each said by the last line.
TEST(ConsolaSalidas, LaImportacionTerminaConElEstadoDeLoGuardado) {
    pruebas::nueva_carpeta_aplicacion();
    // Only credit notes: the lines are stored, the analysis finds no real sale to cut at.
    Salida s = consola(
        {"importar",
         archivo("notas.csv", {"2024-02-05,NC-1,Nota de crédito,Vigente,C1,Ana,V1,A1,Café,-1,-50,-58"}).string(),
         "EMPRESA PRUEBA"});
    EXPECT_EQ(s.estado, 3) << s.texto;
    EXPECT_EQ(s.ultima_linea().rfind("PENDIENTE | Las ventas quedaron guardadas (carga 1)", 0), 0u) << s.texto;
    EXPECT_NE(s.ultima_linea().find("dorva-consola analizar 1"), std::string::npos);

    const auto buena = archivo("enero.csv", {"2024-01-05,F-1,Factura,Vigente,C1,Ana,V1,A1,Café,2,100,116"});
    s = consola({"importar", buena.string(), "EMPRESA PRUEBA"});
    EXPECT_EQ(s.estado, 0) << s.texto;
    EXPECT_EQ(s.ultima_linea(), "OK | SQLite actualizado correctamente.");

    s = consola({"importar", archivo("vacio.csv", {}).string(), "EMPRESA PRUEBA"});
    EXPECT_EQ(s.estado, 1) << s.texto;
    EXPECT_EQ(s.ultima_linea().rfind("ERROR | No se guardó información: El archivo no tiene líneas de venta", 0), 0u)
        << s.texto;
    EXPECT_EQ(contar("SELECT COUNT(*) FROM ventas"), 2);

    // A failure after the commit in this process: pending, never raised as "nothing stored".
    core::importador::detalle::punto_de_fallo = [](std::string_view punto) {
        if (punto == "validar") throw core::plataforma::ErrorValor("disco lleno simulado");
    };
    int estado = -1;
    EXPECT_NO_THROW(
        estado = core::importador::importar_archivo(
            archivo("marzo.csv", {"2024-03-05,F-9,Factura,Vigente,C1,Ana,V1,A1,Café,2,100,116"}), "EMPRESA PRUEBA"));
    core::importador::detalle::punto_de_fallo = nullptr;
    EXPECT_EQ(estado, core::importador::IMPORTACION_ANALISIS_PENDIENTE);
    EXPECT_EQ(contar("SELECT COUNT(*) FROM ventas"), 3);
}

// A damaged store is refused by console writers and readers alike, in Spanish.
TEST(ConsolaSalidas, UnaBaseDanadaSeRechazaAlEscribirYAlLeer) {
    pruebas::nueva_carpeta_aplicacion();
    ASSERT_EQ(consola({"importar",
                       archivo("enero.csv", {"2024-01-05,F-1,Factura,Vigente,C1,Ana,V1,A1,Café,2,100,116"}).string(),
                       "EMPRESA PRUEBA"})
                  .estado,
              0);
    // The sales table's root page becomes garbage; the file keeps its size, inode and time.
    ASSERT_TRUE(
        almacen_prueba::danar_pagina_sin_rastro(contar("SELECT rootpage FROM sqlite_master WHERE name='ventas'")));
    // The next import inserts into the damaged table while the page check
    // runs beside it: it ends with the check's refusal, nothing stored.
    const Salida s = consola(
        {"importar", archivo("febrero.csv", {"2024-02-05,F-2,Factura,Vigente,C1,Ana,V1,A1,Café,2,100,116"}).string(),
         "EMPRESA PRUEBA"});
    EXPECT_EQ(s.estado, core::importador::IMPORTACION_SIN_GUARDAR) << s.texto;
    EXPECT_EQ(s.ultima_linea().rfind("ERROR | No se guardó información: La base de datos local está dañada", 0), 0u)
        << s.texto;
    EXPECT_NE(s.ultima_linea().find("Detalle técnico: SQLite quick_check: "), std::string::npos) << s.texto;
    EXPECT_EQ(contar("SELECT COUNT(*) FROM cargas"), 1);
    for (const std::vector<std::string>& orden :
         {std::vector<std::string>{"recalcular"}, std::vector<std::string>{"analizar", "1"},
          std::vector<std::string>{"resumen"}}) {
        SCOPED_TRACE(orden.front());
        const Salida s = consola(orden);
        EXPECT_EQ(s.estado, 1) << s.texto;
        EXPECT_EQ(s.ultima_linea().rfind("Base de datos dañada: La base de datos local está dañada", 0), 0u) << s.texto;
    }
}

// A store its record vouches for, damaged since without a trace in the
// file's state: a reader meets the damage itself and ends as every console
// command does, with status 1 and the Spanish message, never with SQLite's
// own text as a result (a backtest's cut "ERROR: ...", a note of a part).
TEST(ConsolaSalidas, UnLectorQueEncuentraDanoEnUnaBaseAvaladaTerminaEnEspanol) {
    struct Caso {
        std::vector<std::string> orden;
        const char* tabla;  // whose root page is damaged
    };
    std::vector<std::string> lineas;
    for (int mes = 0; mes < 24; ++mes)
        for (int c = 1; c <= 3; ++c)
            lineas.push_back(std::to_string(2023 + mes / 12) + "-" + (mes % 12 < 9 ? "0" : "") +
                             std::to_string(mes % 12 + 1) + "-0" + std::to_string(c) + ",F-" + std::to_string(mes) +
                             "-" + std::to_string(c) + ",Factura,Vigente,C" + std::to_string(c) + ",Cliente " +
                             std::to_string(c) + ",V1,A" + std::to_string((mes + c) % 3 + 1) + ",Prod,1,100,116");
    for (const Caso& caso : std::vector<Caso>{{{"crecer-backtest", "rolling"}, "config_crecer"},
                                              {{"resumen"}, "ventas"}}) {
        SCOPED_TRACE(caso.orden.front());
        pruebas::nueva_carpeta_aplicacion();
        ASSERT_EQ(consola({"importar", archivo("historia.csv", lineas).string(), "EMPRESA PRUEBA"}).estado, 0);
        ASSERT_TRUE(almacen_prueba::danar_pagina_sin_rastro(
            contar(std::string("SELECT rootpage FROM sqlite_master WHERE name='") + caso.tabla + "'")));
        const Salida s = consola(caso.orden);
        EXPECT_EQ(s.estado, 1) << s.texto;
        EXPECT_EQ(s.ultima_linea().rfind("Base de datos dañada: La base de datos local está dañada", 0), 0u) << s.texto;
        EXPECT_EQ(s.texto.find("ERROR: database"), std::string::npos) << s.texto;
    }
}

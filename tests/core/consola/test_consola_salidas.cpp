// The console program as a user runs it: what its last line says and which
// status it ends with, on a sound store, a damaged one and bad input.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>
#include <set>
#include <sstream>
#include <regex>
#include <string>
#include <vector>

#include "core/consola/consola_proceso.hpp"
#include "core/servicios/gestion_prueba.hpp"
#include "core/plataforma/fechas.hpp"
#include "core/plataforma/formato.hpp"
#include "core/almacen/almacen_prueba.hpp"
#include "core/almacen/bootstrap_bd.hpp"
#include "core/entrada/importador.hpp"
#include "core/plataforma/errores.hpp"
#include "core/servicios/evolucion/analisis_pendiente.hpp"
#include "core/servicios/importacion/importador_consola.hpp"
#include "core/entrada/validador.hpp"
#include "core/entrada/importador_soporte.hpp"
#include "core/servicios/historial_generado.hpp"
#include "core/servicios/historial_por_meses.hpp"
#include "core/servicios/reglas/clientes_gestionables.hpp"
#include "core/servicios/reglas/seguimiento_orbel.hpp"

using namespace pruebas::importacion;
using pruebas::consola_proceso::citar;
using pruebas::consola_proceso::consola;
using pruebas::consola_proceso::Salida;
using pruebas::consola_proceso::terminar;
namespace fs = std::filesystem;

namespace {

// One load of one line through the console, into the test's new store.
void importar_enero() {
    ASSERT_EQ(consola({"importar",
                       archivo("enero.csv", {"2024-01-05,F-1,Factura,Vigente,C1,Ana,V1,A1,Café,2,100,116"}).string(),
                       "EMPRESA PRUEBA"})
                  .estado,
              0);
}

}  // namespace

// Three outcomes, three statuses: all done (0), nothing stored (1), lines
// stored with their analysis pending (3, see the loads' order below), each
// said by the last line.
TEST(ConsolaSalidas, LaImportacionTerminaConElEstadoDeLoGuardado) {
    pruebas::nueva_carpeta_aplicacion();
    const auto buena = archivo("enero.csv", {"2024-01-05,F-1,Factura,Vigente,C1,Ana,V1,A1,Café,2,100,116"});
    Salida s = consola({"importar", buena.string(), "EMPRESA PRUEBA"});
    EXPECT_EQ(s.estado, 0) << s.texto;
    EXPECT_EQ(s.ultima_linea(), "OK | SQLite actualizado correctamente.");
    EXPECT_NE(s.texto.find("Base de datos creada correctamente.\nRuta: "), std::string::npos) << s.texto;
    s = consola(
        {"importar",
         archivo("notas.csv", {"2024-02-05,NC-1,Nota de crédito,Vigente,C1,Ana,V1,A1,Café,-1,-50,-58"}).string(),
         "EMPRESA PRUEBA"});
    EXPECT_EQ(s.estado, 0) << s.texto;
    // A store made already is not announced as created.
    EXPECT_EQ(s.texto.find("Base de datos creada correctamente."), std::string::npos) << s.texto;

    s = consola({"importar", archivo("vacio.csv", {}).string(), "EMPRESA PRUEBA"});
    EXPECT_EQ(s.estado, 1) << s.texto;
    EXPECT_EQ(s.ultima_linea().rfind("ERROR | No se guardó información: El archivo no tiene líneas de venta", 0), 0u)
        << s.texto;
    EXPECT_EQ(contar("SELECT COUNT(*) FROM ventas"), 2);
    // A file that is no sales export: its cause on the last line, nothing stored.
    const auto carpeta = core::plataforma::carpeta_aplicacion();
    pruebas::escribir_archivo(carpeta / "nulos.csv", std::string("Fecha,Cliente\n2024-01-05,A\0B\n", 28));
    pruebas::escribir_archivo(carpeta / "larga.csv", std::string(100 * 1024, 'a') + "\n1\n");
    for (const auto& [nombre, causa] : std::vector<std::pair<std::string, std::string>>{
             {"nulos.csv", "El archivo contiene bytes nulos: no es un archivo de texto CSV."},
             {"larga.csv", "La primera línea del archivo ocupa 102,401 bytes"}}) {
        s = consola({"importar", (carpeta / nombre).string(), "EMPRESA PRUEBA"});
        EXPECT_EQ(s.estado, 1) << s.texto;
        EXPECT_EQ(s.ultima_linea().rfind("ERROR | No se guardó información: No fue posible leer el archivo CSV. "
                                         "Último error: " +
                                             causa,
                                         0),
                  0u)
            << s.texto;
    }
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

// The console asks nothing: a re-export written otherwise is stored, as with
// its other warnings, and the report says how many lines may be doubled.
TEST(ConsolaSalidas, UnaReexportacionEscritaDeOtraFormaSeGuardaConAviso) {
    pruebas::nueva_carpeta_aplicacion();
    ASSERT_EQ(consola({"importar",
                       archivo("enero.csv", {"2024-01-05,F-1,Factura,Vigente,C1,Ana,V1,A1,Café,2,100,116",
                                             "2024-01-06,F-2,Factura,Vigente,C2,Beto,V1,A1,Café,1,50,58"})
                           .string(),
                       "EMPRESA PRUEBA"})
                  .estado,
              0);
    const Salida s = consola({"importar",
                              archivo("enero_otra.csv", {"2024-01-05,F-1,Factura,Vigente,c1,ANA,V1,A1,CAFÉ,2,100,116",
                                                         "2024-01-06,F-2,Factura,Vigente,C2,Beto,V1,A1,Café,1,50,58"})
                                  .string(),
                              "EMPRESA PRUEBA"});
    EXPECT_EQ(s.estado, 0) << s.texto;
    EXPECT_NE(s.texto.find("\nAVISO | 1 línea del archivo coincide con ventas ya guardadas en fecha, documento, "
                           "cliente, producto e importes y solo cambia cómo están escritos sus nombres o códigos. Se "
                           "guardó como una venta nueva: si el archivo es una nueva exportación de un periodo ya "
                           "cargado, esas ventas quedaron duplicadas.\n"),
              std::string::npos)
        << s.texto;
    EXPECT_EQ(s.ultima_linea(), "OK | SQLite actualizado correctamente.");
    EXPECT_EQ(contar("SELECT COUNT(*) FROM ventas"), 3);
}

namespace {

// December 1 to 12 written month first, five lines a day, then one line
// dated "13/12/2017"; each line is a date, a document and `resto`.
std::vector<std::string> diciembre_con_un_13(const std::string& resto) {
    std::vector<std::string> r;
    for (int k = 0; k < 5; ++k)
        for (int d = 1; d <= 12; ++d)
            r.push_back("12/" + std::string(d < 10 ? "0" : "") + std::to_string(d) + "/2017,D-" +
                        std::to_string(k * 12 + d) + resto);
    r.push_back("13/12/2017,D-99" + resto);
    return r;
}

}  // namespace

// A company's files are read as its loads proved them written: the second
// part of a month-first export, holding only days 1 to 12, follows the first
// part's order; a reading chosen with --leer where nothing proves one is
// kept for the next loads.
TEST(ConsolaSalidas, LasLecturasProbadasSeGuardanConLaEmpresa) {
    pruebas::nueva_carpeta_aplicacion();
    const std::string resto = ",Factura,Vigente,C1,Ana,V1,A1,Café,";
    Salida s = consola(
        {"importar",
         archivo("noviembre.csv", {"11/13/2017,F-1" + resto + "2,100,116", "11/05/2017,F-2" + resto + "2,100,116"})
             .string(),
         "EMPRESA PRUEBA"});
    ASSERT_EQ(s.estado, 0) << s.texto;
    s = consola(
        {"importar",
         archivo("diciembre.csv", {"12/01/2017,F-3" + resto + "2,100,116", "12/05/2017,F-4" + resto + "2,100,116"})
             .string(),
         "EMPRESA PRUEBA"});
    ASSERT_EQ(s.estado, 0) << s.texto;
    EXPECT_NE(s.texto.find("AVISO | Fecha (columna 'Fecha'): ninguna fecha de la columna prueba si escribe primero el "
                           "día o el mes; se leerán con el mes primero, el orden que probó la última carga de la "
                           "empresa; 2 fechas como '12/01/2017' se leerán con el mes primero (2017-12-01), no como "
                           "2017-01-12 (para leerla con el día primero: --leer fecha=dia_primero).\n"),
              std::string::npos)
        << s.texto;
    EXPECT_EQ(texto("SELECT group_concat(fecha, ' ') FROM (SELECT fecha FROM ventas ORDER BY fecha)"),
              "2017-11-05 2017-11-13 2017-12-01 2017-12-05");

    const auto enero = archivo("enero.csv", {"2018-01-05,F-5" + resto + "1,1.706,1979"});
    s = consola({"importar", enero.string(), "EMPRESA PRUEBA", "--leer", "venta_neta=comas"});
    EXPECT_EQ(s.estado, 2) << s.texto;
    s = consola({"importar", enero.string(), "EMPRESA PRUEBA", "--leer", "venta_neta=coma_decimal"});
    ASSERT_EQ(s.estado, 0) << s.texto;
    EXPECT_EQ(texto("SELECT venta_neta FROM ventas WHERE documento='F-5'"), "1706.0");
    // Chosen once, kept: the next file's amounts are read the same way, and
    // it is said as what was chosen, not proved.
    s = consola(
        {"importar", archivo("febrero.csv", {"2018-02-05,F-6" + resto + "1,2.500,2900"}).string(), "EMPRESA PRUEBA"});
    ASSERT_EQ(s.estado, 0) << s.texto;
    EXPECT_NE(s.texto.find("se leerá con coma decimal, la que se eligió en la última carga de la empresa"),
              std::string::npos)
        << s.texto;
    EXPECT_EQ(s.texto.find("probó la última carga"), std::string::npos) << s.texto;
    EXPECT_EQ(texto("SELECT venta_neta FROM ventas WHERE documento='F-6'"), "2500.0");
    // A later load that proves the other reading replaces the kept one.
    s = consola({"importar", archivo("marzo.csv", {"2018-03-05,F-7" + resto + "1,\"1,234.50\",1432.02"}).string(),
                 "EMPRESA PRUEBA"});
    ASSERT_EQ(s.estado, 0) << s.texto;
    EXPECT_EQ(texto("SELECT venta_neta FROM ventas WHERE documento='F-7'"), "1234.5");
    EXPECT_EQ(texto("SELECT lectura FROM lecturas_empresa WHERE campo='venta_neta'"), "punto_decimal");
}

// The file's own cells outweigh what the company's loads proved: a plain
// "1.25" proves the point after a decimal-comma company. A lone day-first
// date among a month-first company's December is a slip, which never
// outweighs the kept order: every line is stored, the lone date read by the
// only order it has and told with its line; a choice nothing needed is not
// kept, and the console offers --leer by name, before the commit.
TEST(ConsolaSalidas, LasPruebasDelArchivoPesanMasQueLasCargasAnteriores) {
    pruebas::nueva_carpeta_aplicacion();
    const std::string resto = ",Factura,Vigente,C1,Ana,V1,A1,Café,";
    Salida s =
        consola({"importar", archivo("noviembre.csv", {"11/13/2017,F-1" + resto + "2,\"261,96\",\"303,87\""}).string(),
                 "EMPRESA PRUEBA"});
    ASSERT_EQ(s.estado, 0) << s.texto;
    const auto diciembre = archivo("diciembre.csv", diciembre_con_un_13(resto + "2,1.25,1.45"));
    s = consola({"importar", diciembre.string(), "EMPRESA PRUEBA"});
    ASSERT_EQ(s.estado, 0) << s.texto;
    const auto aviso = s.texto.find(
        "AVISO | Fecha (columna 'Fecha'): se leerán con el mes primero, el orden que probó la última carga de la "
        "empresa; 55 fechas como '12/01/2017' se leerán con el mes primero (2017-12-01), no como 2017-01-12; 1 fecha "
        "como '13/12/2017' prueba otro orden contra el orden que probó la última carga de la empresa y se leerá con "
        "el único que admite (línea ");
    EXPECT_NE(aviso, std::string::npos) << s.texto;
    EXPECT_LT(aviso, s.texto.find("7. Guardando ventas")) << s.texto;
    EXPECT_EQ(contar("SELECT COUNT(*) FROM ventas WHERE fecha LIKE '2017-12-%'"), 61);
    EXPECT_EQ(contar("SELECT COUNT(*) FROM ventas WHERE fecha = '2017-12-13'"), 1);
    EXPECT_EQ(texto("SELECT printf('%.2f', SUM(venta_neta)) FROM ventas WHERE fecha LIKE '2017-12-%'"), "76.25");
    EXPECT_EQ(texto("SELECT lectura || elegida FROM lecturas_empresa WHERE campo='fecha'"), "mes_primero0");
    EXPECT_EQ(texto("SELECT lectura FROM lecturas_empresa WHERE campo='venta_neta'"), "punto_decimal");

    // Two readings for one field: refused before anything is read.
    const auto enero = archivo("enero.csv", {"2018-01-05,E-1" + resto + "1,10,11.6"});
    s = consola(
        {"importar", enero.string(), "EMPRESA PRUEBA", "--leer", "fecha=mes_primero", "--leer", "fecha=dia_primero"});
    EXPECT_EQ(s.estado, 2) << s.texto;
    EXPECT_NE(s.texto.find("Se eligieron dos lecturas para fecha ('mes_primero' y 'dia_primero')"), std::string::npos)
        << s.texto;

    // A choice for dates that need none is not the company's order.
    pruebas::nueva_carpeta_aplicacion();
    s = consola({"importar", archivo("enero.csv", {"2018-01-05,E-1" + resto + "1,10,11.6"}).string(), "EMPRESA PRUEBA",
                 "--leer", "fecha=mes_primero", "--leer", "fecha=mes_primero"});
    ASSERT_EQ(s.estado, 0) << s.texto;
    EXPECT_EQ(contar("SELECT COUNT(*) FROM lecturas_empresa WHERE campo='fecha'"), 0);
    // A date nothing decides waits for the choice, the default order offered
    // first; the console stores nothing until it is given, and keeps it.
    const auto febrero = archivo("febrero.csv", {"05/02/2018,E-2" + resto + "1,10,11.6"});
    s = consola({"importar", febrero.string(), "EMPRESA PRUEBA"});
    EXPECT_EQ(s.estado, 1) << s.texto;
    const auto oferta = s.texto.find(
        "AVISO | Fecha (columna 'Fecha'): ninguna fecha de la columna prueba si escribe primero el día o el mes y 1 "
        "fecha como '05/02/2018' admite los dos órdenes (2018-02-05 o 2018-05-02); nada en las cargas anteriores dice "
        "el orden. Se sugiere el día primero: es el orden por omisión. Con el día primero: 1 fecha, del 2018-02-05 al "
        "2018-02-05. Con el mes primero: 1 fecha, del 2018-05-02 al 2018-05-02. Nada se guardará hasta elegir una: "
        "--leer fecha=dia_primero o --leer fecha=mes_primero.");
    EXPECT_NE(oferta, std::string::npos) << s.texto;
    EXPECT_LT(oferta, s.texto.find("ERROR | No se guardó información")) << s.texto;
    EXPECT_EQ(contar("SELECT COUNT(*) FROM ventas WHERE documento='E-2'"), 0);
    s = consola({"importar", febrero.string(), "EMPRESA PRUEBA", "--leer", "fecha=mes_primero"});
    ASSERT_EQ(s.estado, 0) << s.texto;
    EXPECT_EQ(texto("SELECT fecha FROM ventas WHERE documento='E-2'"), "2018-05-02");
    EXPECT_EQ(texto("SELECT lectura FROM lecturas_empresa WHERE campo='fecha'"), "mes_primero");
}

// The console cannot ask: a first load of December 1 to 12 written month
// first with one "13/12/2017" is no day-first file, and nothing is stored
// until the order is chosen, the notices saying what would be read; the same
// file with --leer stores its dates as meant, the contrary date read by the
// only order it has, and the company keeps the order.
TEST(ConsolaSalidas, UnaColumnaPorElegirNoGuardaNadaHastaElegirla) {
    pruebas::nueva_carpeta_aplicacion();
    const std::string resto = ",Factura,Vigente,C1,Ana,V1,A1,Café,2,\"261,96\",\"303,87\"";
    const auto ruta = archivo("diciembre.csv", diciembre_con_un_13(resto));
    // Inspecting it stores nothing either: its notices say what would be read.
    Salida s = consola({"inspeccionar", ruta.string()});
    EXPECT_NE(s.texto.find("(61 valores como '261,96') y se leería con coma decimal."), std::string::npos) << s.texto;
    EXPECT_NE(s.texto.find("AVISO | La columna 'Fecha' admite dos lecturas"), std::string::npos) << s.texto;
    s = consola({"importar", ruta.string(), "EMPRESA PRUEBA"});
    EXPECT_EQ(s.estado, 1) << s.texto;
    EXPECT_NE(s.texto.find("AVISO | Fecha (columna 'Fecha'): solo 1 fecha como '13/12/2017' prueba el día primero, "
                           "contra 55 fechas que admiten los dos órdenes"),
              std::string::npos)
        << s.texto;
    EXPECT_NE(
        s.texto.find(
            "No se sugiere ningún orden: tan pocas pruebas no pesan contra tantas fechas que admiten "
            "los dos órdenes. Con el día primero: 61 fechas, del 2017-01-12 al 2017-12-13, 50 fechas en "
            "meses que sus pruebas no muestran. Con el mes primero: 61 fechas, del 2017-12-01 al 2017-12-13, en un solo mes; 1 fecha como '13/12/2017' "
            "se lee con el día primero, el único orden que admite."),
        std::string::npos)
        << s.texto;
    EXPECT_NE(s.texto.find("(61 valores como '261,96') y se leería con coma decimal."), std::string::npos) << s.texto;
    EXPECT_EQ(s.texto.find("se leyó"), std::string::npos) << s.texto;
    EXPECT_EQ(s.texto.find("se leerá"), std::string::npos) << s.texto;
    EXPECT_EQ(s.ultima_linea(),
              "ERROR | No se guardó información: la columna 'Fecha' admite dos lecturas y nada en el archivo ni en "
              "las cargas anteriores decide cuál (ver los avisos): elígela al importar con --leer fecha=dia_primero "
              "o --leer fecha=mes_primero.");
    EXPECT_EQ(contar("SELECT COUNT(*) FROM ventas"), 0);
    EXPECT_EQ(contar("SELECT COUNT(*) FROM cargas"), 0);

    s = consola({"importar", ruta.string(), "EMPRESA PRUEBA", "--leer", "fecha=mes_primero"});
    ASSERT_EQ(s.estado, 0) << s.texto;
    EXPECT_EQ(s.ultima_linea(), "OK | SQLite actualizado correctamente.");
    EXPECT_NE(s.texto.find("(61 valores como '261,96') y se leerá con coma decimal."), std::string::npos) << s.texto;
    EXPECT_EQ(contar("SELECT COUNT(*) FROM ventas WHERE fecha BETWEEN '2017-12-01' AND '2017-12-12'"), 60);
    EXPECT_EQ(contar("SELECT COUNT(*) FROM ventas WHERE fecha='2017-12-13'"), 1);
    EXPECT_EQ(contar("SELECT COUNT(*) FROM ventas"), 61);
    EXPECT_EQ(texto("SELECT lectura FROM lecturas_empresa WHERE campo='fecha'"), "mes_primero");
}

// A refused choice leaves the file weighed without it: the error line names
// the columns that still wait too, with their --leer values, and its notices
// say what would be read, so that one re-run with the named values stores
// the file.
TEST(ConsolaSalidas, UnaEleccionRechazadaNombraTambienLasColumnasQueEsperan) {
    pruebas::nueva_carpeta_aplicacion();
    const std::string resto = ",Factura,Vigente,C1,Ana,V1,A1,Café,2,\"261,96\",\"303,87\"";
    const auto ruta = archivo("diciembre.csv", diciembre_con_un_13(resto));
    Salida s = consola({"importar", ruta.string(), "EMPRESA PRUEBA", "--leer", "venta_neta=punto_decimal"});
    EXPECT_EQ(s.estado, 1) << s.texto;
    EXPECT_EQ(s.ultima_linea(),
              "ERROR | No se guardó información: Venta Neta / Sin Impuestos (columna 'Venta Neta'): no se puede leer "
              "con punto decimal, la lectura elegida: 61 valores como '261,96' prueban la coma decimal. Además, la "
              "columna 'Fecha' admite dos lecturas y nada en el archivo ni en las cargas anteriores decide cuál (ver "
              "los avisos): elígela al importar con --leer fecha=dia_primero o --leer fecha=mes_primero.");
    EXPECT_NE(s.texto.find("AVISO | Fecha (columna 'Fecha'): solo 1 fecha como '13/12/2017' prueba el día primero"),
              std::string::npos)
        << s.texto;
    EXPECT_NE(s.texto.find("(61 valores como '261,96') y se leería con coma decimal."), std::string::npos) << s.texto;
    EXPECT_EQ(contar("SELECT COUNT(*) FROM ventas"), 0);

    s = consola({"importar", ruta.string(), "EMPRESA PRUEBA", "--leer", "fecha=mes_primero"});
    ASSERT_EQ(s.estado, 0) << s.texto;
    EXPECT_EQ(contar("SELECT COUNT(*) FROM ventas"), 61);
    EXPECT_EQ(contar("SELECT COUNT(*) FROM ventas WHERE venta_neta = 261.96"), 61);
}

// What --leer may name: a reading of the table for a field the file maps,
// and one its column's proofs do not contradict. Anything else is refused
// with the reason, nothing stored.
TEST(ConsolaSalidas, UnaLecturaElegidaQueNoSePuedeAplicarSeRechaza) {
    pruebas::nueva_carpeta_aplicacion();
    const std::string resto = ",Factura,Vigente,C1,Ana,V1,A1,Café,2,";
    const auto ruta =
        archivo("enero.csv", {"2018-01-05,E-1" + resto + "261.96,303.87", "2018-01-06,E-2" + resto + "35.29,40.94",
                              "2018-01-07,E-3" + resto + "100.50,116.58"});
    struct Caso {
        const char* leer;
        int estado;
        const char* linea;
    };
    const Caso casos[] = {
        {"venta_bruta=punto_decimal", 1,
         "ERROR | No se guardó información: --leer venta_bruta=punto_decimal: el archivo no tiene una columna asignada "
         "a Venta Bruta, así que no hay nada que leer con esa lectura; quita esa opción o asigna la columna."},
        {"venta_neta=coma_decimal", 1,
         "ERROR | No se guardó información: Venta Neta / Sin Impuestos (columna 'Venta Neta'): no se puede leer con "
         "coma decimal, la lectura elegida: 3 valores como '261.96' prueban el punto decimal."},
        {"venta_neta=mes_primero", 2, "Uso: dorva-consola importar <archivo> <empresa> [--leer campo=lectura ...]"},
        {"fecha=por_linea", 2, "Uso: dorva-consola importar <archivo> <empresa> [--leer campo=lectura ...]"},
        {"venta_neta=por_linea", 1,
         "ERROR | No se guardó información: Venta Neta / Sin Impuestos (columna 'Venta Neta'): no se puede leer por "
         "línea: ninguna columna del archivo tiene a la vez valores que prueban el punto decimal y valores que "
         "prueban la coma decimal, así que ninguna línea prueba en sus otras columnas un sistema distinto del "
         "resto."},
    };
    for (const Caso& c : casos) {
        const Salida s = consola({"importar", ruta.string(), "EMPRESA PRUEBA", "--leer", c.leer});
        EXPECT_EQ(s.estado, c.estado) << c.leer << "\n" << s.texto;
        EXPECT_EQ(s.ultima_linea(), c.linea) << c.leer;
        if (c.estado == 2)
            EXPECT_NE(s.texto.find("con punto_decimal o coma_decimal (o por_linea, cada valor como prueba su línea) "
                                   "para un campo numérico (venta_neta, costo_total, ...) y dia_primero o mes_primero "
                                   "para fecha."),
                      std::string::npos)
                << s.texto;
    }
    EXPECT_EQ(contar("SELECT COUNT(*) FROM ventas"), 0);
}

// A damaged store is refused by console writers and readers alike, in Spanish.
TEST(ConsolaSalidas, UnaBaseDanadaSeRechazaAlEscribirYAlLeer) {
    pruebas::nueva_carpeta_aplicacion();
    ASSERT_NO_FATAL_FAILURE(importar_enero());
    // The sales table's root page becomes garbage; the file keeps its size, inode and time.
    ASSERT_TRUE(
        almacen_prueba::danar_pagina_sin_rastro(contar("SELECT rootpage FROM sqlite_master WHERE name='ventas'")));
    // The next import, the same day as the last page check, inserts into the
    // damaged table: the damage it meets brings the page check forward, and
    // the import ends with the check's refusal, nothing stored.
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

// A store changed outside DORVA with the file's modification time put back
// (one date of an index of the sales, as a tool that restores times leaves
// it) is seen by every console command, writer or reader: each checks the
// store in full first and ends with status 1 and the Spanish message, and
// nothing is stored. A sound store whose times were put back is checked once
// and written.
TEST(ConsolaSalidas, UnCambioAjenoConElTiempoDevueltoLoVeCadaOrden) {
    const auto firma = [] {
        return std::to_string(contar("SELECT COUNT(*) FROM ventas_clasificacion_comercial")) + "/" +
               std::to_string(contar("SELECT COUNT(*) FROM equipo_asignaciones")) + "/" +
               std::to_string(contar("SELECT COUNT(*) FROM ejecuciones_orbel")) + "/" +
               std::to_string(contar("SELECT COUNT(*) FROM cargas"));
    };
    const auto febrero = archivo("febrero.csv", {"2024-02-05,F-2,Factura,Vigente,C1,Ana,V1,A1,Café,2,100,116"});
    for (const std::vector<std::string>& orden :
         {std::vector<std::string>{"bonificaciones", "confirmar", "1", "bonificacion"},
          std::vector<std::string>{"bonificaciones", "clasificar"}, std::vector<std::string>{"persistir"},
          std::vector<std::string>{"equipo", "asignar", "1", "ANA"}, std::vector<std::string>{"resumen", "0"},
          std::vector<std::string>{"importar", febrero.string(), "EMPRESA PRUEBA"}}) {
        SCOPED_TRACE(orden.front() + (orden.size() > 1 ? " " + orden[1] : ""));
        pruebas::nueva_carpeta_aplicacion();
        ASSERT_NO_FATAL_FAILURE(importar_enero());
        ASSERT_EQ(consola({"verificar"}).estado, 0);
        const std::string antes = firma();
        ASSERT_TRUE(almacen_prueba::cambiar_en_indice(core::database::DB_PATH(), "idx_ventas_empresa_fecha",
                                                      "2024-01-05", "2023-01-05"));
        const Salida s = consola(orden);
        EXPECT_EQ(s.estado, 1) << s.texto;
        EXPECT_NE(s.ultima_linea().find("La base de datos local está dañada"), std::string::npos) << s.texto;
        EXPECT_NE(s.texto.find("SQLite integrity_check: "), std::string::npos) << s.texto;
        EXPECT_EQ(s.texto.find("Periodo:"), std::string::npos) << s.texto;  // no figure of the summary
        EXPECT_EQ(firma(), antes);
    }
    // The file's times put back without a change of its content: checked once, then written.
    pruebas::nueva_carpeta_aplicacion();
    ASSERT_NO_FATAL_FAILURE(importar_enero());
    const auto ruta = core::database::DB_PATH();
    struct stat st {};
    ASSERT_EQ(::stat(ruta.c_str(), &st), 0);
    const struct timespec tiempos[2] = {st.st_atim, st.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, ruta.c_str(), tiempos, 0), 0);
    const Salida s = consola({"bonificaciones", "confirmar", "1", "bonificacion"});
    EXPECT_EQ(s.estado, 0) << s.texto;
    EXPECT_EQ(contar("SELECT COUNT(*) FROM ventas_clasificacion_comercial"), 1);
}

namespace {

std::int64_t de_carga(const char* columna, int carga) {
    return contar(std::string("SELECT ") + columna + " FROM analisis_cargas WHERE carga_id=" + std::to_string(carga));
}

std::string estado_de(int carga) {
    return texto("SELECT estado_analisis FROM analisis_cargas WHERE carga_id=" + std::to_string(carga));
}

}  // namespace

// Each load's analysis follows the run of the load before it: an earlier load
// still waiting is finished first and named; one that cannot be finished now
// leaves the new load stored and waiting (status 3), and both are analysed in
// order afterwards.
TEST(ConsolaSalidas, LasCargasSeAnalizanEnOrden) {
    pruebas::nueva_carpeta_aplicacion();
    auto linea = [](const std::string& fecha, const std::string& doc) {
        return fecha + "," + doc + ",Factura,Vigente,C1,Ana,V1,A1,Café,2,100,116";
    };
    ASSERT_EQ(
        consola({"importar", archivo("enero.csv", {linea("2024-01-05", "F-1")}).string(), "EMPRESA PRUEBA"}).estado, 0);
    // Committed through the window's road, whose analysis never ran (a closed window).
    ASSERT_EQ(importar(archivo("febrero.csv", {linea("2024-02-05", "F-2")})).carga_id, 2);
    ASSERT_EQ(estado_de(2), "PENDIENTE");

    Salida s = consola({"importar", archivo("marzo.csv", {linea("2024-03-05", "F-3")}).string(), "EMPRESA PRUEBA"});
    EXPECT_EQ(s.estado, 0) << s.texto;
    const auto terminada = s.texto.find("Análisis pendiente de la carga 2 terminado.");
    EXPECT_NE(s.texto.find("Terminando el análisis pendiente de la carga 2"), std::string::npos) << s.texto;
    ASSERT_NE(terminada, std::string::npos) << s.texto;
    EXPECT_LT(terminada, s.texto.find("7. Guardando ventas")) << "finished before the new lines arrived";
    EXPECT_EQ(estado_de(2), "COMPLETADO");
    EXPECT_EQ(texto("SELECT corte_despues FROM analisis_cargas WHERE carga_id=2"), "2024-02-05");
    EXPECT_EQ(de_carga("ejecucion_antes_id", 3), de_carga("ejecucion_despues_id", 2));
    EXPECT_EQ(de_carga("ejecucion_antes_id", 2), de_carga("ejecucion_despues_id", 1));

    // Load 4 left PROCESANDO by an analysis cut short (nobody holds the turn):
    // the next import finishes it before its own lines arrive.
    ASSERT_EQ(importar(archivo("abril.csv", {linea("2024-04-05", "F-4")})).carga_id, 4);
    abrir().exec("UPDATE analisis_cargas SET estado_analisis='PROCESANDO' WHERE carga_id=4");
    s = consola({"importar", archivo("mayo.csv", {linea("2024-05-05", "F-5")}).string(), "EMPRESA PRUEBA"});
    EXPECT_EQ(s.estado, 0) << s.texto;
    ASSERT_NE(s.texto.find("Análisis pendiente de la carga 4 terminado."), std::string::npos) << s.texto;
    EXPECT_LT(s.texto.find("Análisis pendiente de la carga 4 terminado."), s.texto.find("7. Guardando ventas"));
    EXPECT_EQ(estado_de(4), "COMPLETADO");
    EXPECT_EQ(estado_de(5), "COMPLETADO");
    EXPECT_EQ(de_carga("ejecucion_antes_id", 4), de_carga("ejecucion_despues_id", 3));
    EXPECT_EQ(de_carga("ejecucion_antes_id", 5), de_carga("ejecucion_despues_id", 4));

    // Analysed again: the stored run is reused, and said so.
    const std::int64_t corridas = contar("SELECT COUNT(*) FROM ejecuciones_orbel");
    s = consola({"analizar", "5"});
    EXPECT_EQ(s.estado, 0) << s.texto;
    EXPECT_EQ(s.texto.find("Recalculando motores comerciales"), std::string::npos) << s.texto;
    EXPECT_NE(s.texto.find("Usando la ejecución de motores ya guardada para esta carga"), std::string::npos) << s.texto;
    EXPECT_EQ(contar("SELECT COUNT(*) FROM ejecuciones_orbel"), corridas);
}

// The follow-up board's reports print every value as a person reads it: an
// amount with its two decimals, whole numbers as digits, dates as stored and
// a dash for nothing, never a typed value ("t:", "i:", "r:", "∅").
TEST(ConsolaSalidas, LosInformesDelTableroMuestranValoresLegibles) {
    const auto carpeta = pruebas::nueva_carpeta_aplicacion();
    const auto generado =
        pruebas::escribir_historial(carpeta, 5, 1500, 30, 20, 2, 8, core::plataforma::Fecha(2005, 5, 31));
    const auto partes = pruebas::partir_por_meses(generado, {"05/2005"});
    for (const auto& parte : partes) ASSERT_EQ(consola({"importar", parte.string(), "EMPRESA PRUEBA"}).estado, 0);
    {
        SQLite::Database con = abrir();
        const std::int64_t oportunidad = contar(
            "SELECT MIN(oportunidad_id) FROM oportunidades WHERE es_prioridad_principal=1 AND ejecucion_id=(SELECT "
            "MAX(ejecucion_id) FROM ejecuciones_orbel)");
        ASSERT_GT(oportunidad, 0);
        core::servicios::seguimiento_orbel::Gestion g;
        g.usuario = core::plataforma::Valor{std::string("ANA")};
        g.comentario = core::plataforma::Valor{std::string("Llamada")};
        pruebas::registrar_gestion(con, oportunidad, core::plataforma::Valor{std::string("EN_GESTION")}, g);
    }
    const std::regex importe(R"(importe_referencia=-?[0-9]+\.[0-9]{2}( |$))"), id(R"(seguimiento_id=[0-9]+ )");
    for (const char* informe : {"tablero", "vigentes"}) {
        SCOPED_TRACE(informe);
        const Salida s = consola({"seguimiento", informe});
        ASSERT_EQ(s.estado, 0) << s.texto;
        for (const char* crudo : {"=t:", "=i:", "=r:", "=b:", ": t:", "∅"})
            EXPECT_EQ(s.texto.find(crudo), std::string::npos) << crudo << "\n" << s.texto.substr(0, 2000);
        EXPECT_TRUE(std::regex_search(s.texto, importe)) << s.texto.substr(0, 2000);
    }
    const Salida tablero = consola({"seguimiento", "tablero"});
    EXPECT_TRUE(std::regex_search(tablero.texto, id)) << tablero.texto.substr(0, 2000);
    EXPECT_NE(tablero.texto.find("\ncorte: 2005-05-31\n"), std::string::npos);
    EXPECT_NE(tablero.texto.find("importe_recuperado=—"), std::string::npos);
}

namespace {

// The lines of a report's section, from its title to the next title.
std::vector<std::string> seccion(const std::string& texto, const std::string& titulo) {
    std::vector<std::string> r;
    const auto inicio = texto.find("\n" + titulo + "\n");
    if (inicio == std::string::npos) return r;
    std::size_t p = inicio + titulo.size() + 2;
    while (p < texto.size() && texto.compare(p, 4, "    ") == 0) {
        const auto fin = texto.find('\n', p);
        r.push_back(texto.substr(p + 4, fin - p - 4));
        p = fin == std::string::npos ? texto.size() : fin + 1;
    }
    return r;
}

std::vector<std::string> campos(const std::string& linea) {
    std::vector<std::string> r;
    std::size_t p = 0;
    for (auto q = linea.find(" | "); q != std::string::npos; p = q + 3, q = linea.find(" | ", p))
        r.push_back(linea.substr(p, q - p));
    r.push_back(linea.substr(p));
    return r;
}

std::int64_t gestiones_reales(const Salida& s) {
    const auto p = s.texto.find("\n  gestiones_reales: ");
    return p == std::string::npos ? -1 : std::stoll(s.texto.substr(p + 21));
}

}  // namespace

// A past export in three loads, the second of two months, cases worked from
// the console right after the first two: the impact report counts each
// management in the month of the day it shows, from the moment it is recorded
// and at every later load; each case reads one result state, each state's
// filter lists the cases of that state and the four together every case once;
// a month's evolution holds the results dated in it, whichever load read them.
TEST(ConsolaSalidas, ElImpactoCuentaCadaGestionEnSuMesYConUnEstado) {
    const auto carpeta = pruebas::nueva_carpeta_aplicacion();
    const auto generado =
        pruebas::escribir_historial(carpeta, 9, 2500, 40, 30, 2, 9, core::plataforma::Fecha(2005, 3, 31));
    auto partes = pruebas::partir_por_meses(generado, {"01/2005", "02/2005", "03/2005"});
    {
        // January and February in one file.
        std::ifstream febrero(partes[2]);
        std::string linea;
        std::getline(febrero, linea);
        std::ofstream enero(partes[1], std::ios::app);
        while (std::getline(febrero, linea)) enero << linea << "\n";
    }
    partes.erase(partes.begin() + 2);
    std::map<std::string, std::int64_t> por_mes;  // "AAAA-MM" -> managements recorded in it
    const auto meses_iguales = [&] {
        for (const auto& [mes, n] : por_mes) {
            const std::string fin = texto("SELECT date('" + mes + "-01','+1 month','-1 day')");
            EXPECT_EQ(gestiones_reales(consola({"resultados", "impacto", "--desde=" + mes + "-01", "--hasta=" + fin})),
                      n)
                << mes;
        }
    };
    const char* estados[] = {"EN_GESTION", "HECHO", "PERDIDO", "POSPUESTO"};
    for (std::size_t n = 0; n < partes.size(); ++n) {
        SCOPED_TRACE("carga " + std::to_string(n + 1));
        // The store's clock reads seconds, and a movement of a commit's own
        // second is after it: the next load comes a second after the cases
        // worked before it, as any person's pace leaves them.
        if (n > 0) {
            const std::string antes = core::plataforma::ahora_utc_sqlite();
            while (core::plataforma::ahora_utc_sqlite() == antes)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ASSERT_EQ(consola({"importar", partes[n].string(), "EMPRESA PRUEBA"}).estado, 0);
        meses_iguales();
        if (n == partes.size() - 1) break;
        std::vector<std::pair<std::int64_t, std::string>> casos;
        {
            SQLite::Database con = abrir();
            SQLite::Statement st(con,
                                 "SELECT o.oportunidad_id, c.vendedor FROM oportunidades o JOIN clientes c ON "
                                 "c.cliente_id_orbel=o.cliente_id_orbel WHERE o.ejecucion_id=(SELECT MAX(ejecucion_id) "
                                 "FROM ejecuciones_orbel) AND c.razon_social NOT LIKE 'VENTA MOSTRADOR%' AND "
                                 "c.razon_social NOT LIKE 'PUBLICO%' AND NOT EXISTS (SELECT 1 FROM seguimiento s JOIN "
                                 "oportunidades p ON p.oportunidad_id=s.oportunidad_id WHERE "
                                 "p.clave_oportunidad=o.clave_oportunidad) ORDER BY o.oportunidad_id LIMIT 8");
            while (st.executeStep()) casos.emplace_back(st.getColumn(0).getInt64(), st.getColumn(1).getString());
        }
        ASSERT_EQ(casos.size(), 8u);
        for (std::size_t i = 0; i < casos.size(); ++i)
            ASSERT_EQ(consola({"oportunidad", "asignar", "1", std::to_string(casos[i].first), casos[i].second,
                               estados[i % 4], "Llamada", "2030-01-15"})
                          .estado,
                      0);
        // Recorded after the load: the day after its cut, the month whose sales have not come yet.
        por_mes[texto("SELECT substr(date(MAX(fecha),'+1 day'),1,7) FROM ventas")] += 8;
        meses_iguales();
    }
    ASSERT_EQ(por_mes.size(), 2u);

    const Salida todos = consola({"resultados", "impacto"});
    ASSERT_EQ(todos.estado, 0) << todos.texto;
    std::multiset<std::string> claves, filtradas;
    for (const auto& l : seccion(todos.texto, "CASOS")) claves.insert(campos(l).front());
    EXPECT_EQ(static_cast<std::int64_t>(claves.size()), gestiones_reales(todos));
    for (const std::string estado : {"MEJORA_OBSERVADA", "DETERIORO_OBSERVADO", "SIN_CAMBIO_CLARO", "EN_SEGUIMIENTO"}) {
        SCOPED_TRACE(estado);
        const Salida s = consola({"resultados", "impacto", "--estado=" + estado});
        ASSERT_EQ(s.estado, 0) << s.texto;
        std::string palabras = estado;
        std::replace(palabras.begin(), palabras.end(), '_', ' ');
        for (const auto& l : seccion(s.texto, "CASOS")) {
            const auto c = campos(l);
            ASSERT_EQ(c.size(), 9u) << l;
            EXPECT_EQ(c[7], palabras) << l;                       // the case's one state
            EXPECT_EQ(c[8].rfind("en OPERACIÓN: ", 0), 0u) << l;  // the load's verdict, under its own label
            filtradas.insert(c.front());
        }
    }
    EXPECT_EQ(filtradas, claves);

    for (const std::string mes : {"2005-01", "2005-02", "2005-03"}) {
        SCOPED_TRACE(mes);
        // The results OPERACIÓN dates in the month: by their evidence sale, else the day the load read them.
        const std::int64_t recuperados = contar(
            "SELECT COUNT(*) FROM evolucion_oportunidades e LEFT JOIN ventas v ON v.venta_id=e.venta_evidencia_id "
            "WHERE e.impactado_carga=1 AND e.evolucion_comercial='RECUPERADO' AND "
            "substr(COALESCE(date(v.fecha), date(e.fecha_evento_resultado)),1,7)='" +
            mes + "'");
        EXPECT_GT(recuperados, 0);
        const Salida s = consola({"evolucion", "periodo", mes});
        ASSERT_EQ(s.estado, 0) << s.texto;
        EXPECT_NE(s.texto.find("\n  recuperados: " + std::to_string(recuperados) + "\n"), std::string::npos) << s.texto;
    }
}

// Every date an option or argument gives is read as a day on the calendar:
// one that is not, or another form, is refused with the same words and
// status 1, and a month likewise.
TEST(ConsolaSalidas, UnaFechaFueraDelCalendarioSeRechaza) {
    pruebas::nueva_carpeta_aplicacion();
    importar_enero();
    const std::string fecha = "Dato no válido: Fecha inválida: '";
    const std::string mes = "Dato no válido: Mes inválido: '";
    const struct {
        std::vector<std::string> args;
        std::string error;  // empty: read
    } casos[] = {
        {{"resultados", "impacto", "--hasta=2005-02-31"}, fecha + "2005-02-31'; se espera el formato AAAA-MM-DD."},
        {{"resultados", "impacto", "--desde=2005-13-01"}, fecha + "2005-13-01'; se espera el formato AAAA-MM-DD."},
        {{"resultados", "impacto", "--desde=01/02/2005"}, fecha + "01/02/2005'; se espera el formato AAAA-MM-DD."},
        {{"resultados", "periodo", "--periodo=PERSONALIZADO", "--desde=2005-02-29"},
         fecha + "2005-02-29'; se espera el formato AAAA-MM-DD."},
        {{"resultados", "cierre-anual", "--corte=2024-04-31"}, fecha + "2024-04-31'; se espera el formato AAAA-MM-DD."},
        {{"resultados", "cierre-mensual", "--mes=2024-13"}, mes + "2024-13'; se espera el formato AAAA-MM."},
        {{"evolucion", "periodo", "2024-00"}, mes + "2024-00'; se espera el formato AAAA-MM."},
        {{"resumen", "2024-02-30:2024-03-01"}, fecha + "2024-02-30'; se espera el formato AAAA-MM-DD."},
        {{"resultados", "impacto", "--desde=2024-02-29", "--hasta=2024-03-31"}, ""},
        {{"resultados", "cierre-mensual", "--mes=AUTO"}, ""},
        {{"evolucion", "periodo", "2024-01"}, ""},
    };
    for (const auto& c : casos) {
        const Salida s = consola(c.args);
        SCOPED_TRACE(c.args[0] + " " + c.args.back());
        if (c.error.empty()) {
            EXPECT_EQ(s.estado, 0) << s.texto;
        } else {
            EXPECT_EQ(s.estado, 1) << s.texto;
            EXPECT_NE(s.texto.find(c.error + "\n"), std::string::npos) << s.texto;
        }
    }
}

// A withdrawal for a key without any event is recorded, and the console
// says there was no owner to withdraw; the owner's own withdrawal is told as one.
TEST(ConsolaSalidas, RetirarSinResponsableSeRegistraYLoDice) {
    const auto carpeta = pruebas::nueva_carpeta_aplicacion();
    const auto generado =
        pruebas::escribir_historial(carpeta, 5, 1500, 30, 20, 2, 8, core::plataforma::Fecha(2005, 5, 31));
    ASSERT_EQ(consola({"importar", generado.string(), "EMPRESA PRUEBA"}).estado, 0);
    const std::string oportunidad = std::to_string(
        contar("SELECT MIN(o.oportunidad_id) FROM oportunidades o JOIN clientes c ON "
               "c.cliente_id_orbel=o.cliente_id_orbel WHERE o.es_prioridad_principal=1 AND o.ejecucion_id=(SELECT "
               "MAX(ejecucion_id) FROM ejecuciones_orbel) AND c.razon_social NOT IN ('PUBLICO GENERAL', "
               "'VENTA MOSTRADOR')"));  // a client the team manages
    ASSERT_EQ(contar("SELECT COUNT(*) FROM equipo_asignaciones"), 0);
    std::int64_t retiros = 0;
    for (const std::vector<std::string>& orden :
         {std::vector<std::string>{"equipo", "retirar", oportunidad, "1"},
          std::vector<std::string>{"oportunidad", "retirar", "1", oportunidad}}) {
        SCOPED_TRACE(orden[0]);
        const Salida s = consola(orden);
        EXPECT_EQ(s.estado, 0) << s.texto;
        EXPECT_EQ(s.ultima_linea(), "La oportunidad no tenía responsable; se registró el retiro.");
        EXPECT_EQ(contar("SELECT COUNT(*) FROM equipo_asignaciones WHERE accion='RETIRAR'"), ++retiros);
    }
    // A walk-in label's case is no one's: the team's road refuses its
    // withdrawal; the opportunity's road appends its RETIRAR, and nothing else.
    const std::string mostrador = std::to_string(
        contar("SELECT MIN(o.oportunidad_id) FROM oportunidades o JOIN clientes c ON "
               "c.cliente_id_orbel=o.cliente_id_orbel WHERE c.razon_social IN ('PUBLICO GENERAL', 'VENTA MOSTRADOR')"));
    ASSERT_NE(mostrador, "0");
    {
        const Salida s = consola({"equipo", "retirar", mostrador, "1"});
        EXPECT_EQ(s.estado, 1) << s.texto;
        EXPECT_NE(s.texto.find(core::servicios::clientes_gestionables::MENSAJE_NO_GESTIONABLE), std::string::npos)
            << s.texto;
        EXPECT_EQ(contar("SELECT COUNT(*) FROM equipo_asignaciones WHERE accion='RETIRAR'"), retiros);
    }
    {
        const std::int64_t seguimiento = contar("SELECT COUNT(*) FROM seguimiento");
        const Salida s = consola({"oportunidad", "retirar", "1", mostrador});
        EXPECT_EQ(s.estado, 0) << s.texto;
        EXPECT_EQ(s.ultima_linea(), "La oportunidad no tenía responsable; se registró el retiro.");
        EXPECT_EQ(contar("SELECT COUNT(*) FROM equipo_asignaciones WHERE accion='RETIRAR'"), ++retiros);
        EXPECT_EQ(contar("SELECT COUNT(*) FROM seguimiento"), seguimiento);
    }
    // An owner an older store kept on a walk-in case is withdrawn on both roads.
    for (const std::vector<std::string>& orden : {std::vector<std::string>{"equipo", "retirar", mostrador, "1"},
                                                  std::vector<std::string>{"oportunidad", "retirar", "1", mostrador}}) {
        SCOPED_TRACE(orden[0] + " de una asignación guardada");
        {
            SQLite::Database con(core::database::DB_PATH(), SQLite::OPEN_READWRITE, 5000);
            con.exec(
                "INSERT INTO equipo_asignaciones (empresa_id, clave_oportunidad, oportunidad_id, responsable, accion) "
                "SELECT 1, clave_oportunidad, oportunidad_id, 'ANA', 'ASIGNAR' FROM oportunidades WHERE "
                "oportunidad_id=" +
                mostrador);
        }
        const Salida s = consola(orden);
        EXPECT_EQ(s.estado, 0) << s.texto;
        EXPECT_EQ(contar("SELECT COUNT(*) FROM equipo_asignaciones WHERE accion='RETIRAR'"), ++retiros);
        EXPECT_EQ(contar("SELECT COUNT(*) FROM equipo_asignaciones WHERE oportunidad_id=" + mostrador +
                         " AND asignacion_id=(SELECT MAX(asignacion_id) FROM equipo_asignaciones) AND "
                         "accion='RETIRAR'"),
                  1);
    }
    ASSERT_EQ(consola({"equipo", "asignar", oportunidad, "ANA", "1"}).estado, 0);
    const Salida retiro = consola({"equipo", "retirar", oportunidad, "1"});
    EXPECT_EQ(retiro.estado, 0) << retiro.texto;
    EXPECT_EQ(retiro.ultima_linea(), "Responsabilidad retirada.");
    EXPECT_EQ(contar("SELECT COUNT(*) FROM equipo_asignaciones WHERE accion='RETIRAR'"), retiros + 1);
}

// A reader in a folder without a store refuses and creates none, the
// evolution readers as OPERACIÓN's.
TEST(ConsolaSalidas, UnLectorSinBaseNoCreaNinguna) {
    pruebas::nueva_carpeta_aplicacion();
    for (const std::vector<std::string>& orden :
         {std::vector<std::string>{"evolucion", "ultima"}, std::vector<std::string>{"evolucion", "periodo", "2024-06"},
          std::vector<std::string>{"operacion"}}) {
        SCOPED_TRACE(orden[0] + " " + orden[1 % orden.size()]);
        const Salida s = consola(orden);
        EXPECT_EQ(s.estado, 1) << s.texto;
        EXPECT_FALSE(fs::exists(core::database::DB_PATH()));
    }
}

// A writer's usage error, and an import of a file that is not there, store
// nothing in a folder without a store: not even an empty store.
TEST(ConsolaSalidas, UnErrorDeUsoNoCreaBase) {
    const auto carpeta = pruebas::nueva_carpeta_aplicacion();
    const std::string falta = (carpeta / "no_existe.csv").string();
    struct Caso {
        std::vector<std::string> orden;
        int estado;
    };
    for (const Caso& c : std::vector<Caso>{
             {{"oportunidad"}, 2},
             {{"oportunidad", "asignar"}, 2},
             {{"oportunidad", "retirar", "1", "x"}, 2},
             {{"equipo", "asignar"}, 2},
             {{"equipo", "retirar"}, 2},
             {{"equipo", "asignar", "x", "ANA"}, 2},
             {{"analizar"}, 2},
             {{"analizar", "x"}, 2},
             {{"recalcular", "x"}, 2},
             {{"evolucion", "analizar", "x"}, 2},
             {{"objetivos"}, 2},
             {{"objetivos", "registrar", "ANA"}, 2},
             {{"bonificaciones", "clasificar", "x"}, 2},
             {{"bonificaciones", "confirmar", "1"}, 2},
             {{"persistir", "x"}, 2},
             {{"importar"}, 2},
             {{"importar", falta, "EMPRESA PRUEBA"}, 1},
         }) {
        std::string nombre;
        for (const auto& a : c.orden) nombre += a + " ";
        SCOPED_TRACE(nombre);
        const Salida s = consola(c.orden);
        EXPECT_EQ(s.estado, c.estado) << s.texto;
        EXPECT_EQ(s.texto.find("Base de datos creada correctamente."), std::string::npos) << s.texto;
        EXPECT_FALSE(fs::exists(core::database::DB_PATH()));
    }
    // The missing file is named.
    EXPECT_NE(consola({"importar", falta, "EMPRESA PRUEBA"}).texto.find("no_existe.csv"), std::string::npos);
}

// With a goal for one of two sellers, every console report of the month
// sets the goal holder's sale against it, names it "venta con meta" and
// gives the same percentage; a period without loaded sales states no drop,
// and an unknown period is refused instead of read as another.
namespace {

// A generated history of two sellers up to `fin` (in May 2005), imported
// through the console, with a sales goal of $1,000,000 for one of them in
// May 2005: that seller and the company's line of `objetivos consultar`
// (empty when it is missing).
struct MesConMeta {
    std::string vendedora;
    std::string linea;
};
MesConMeta mes_con_meta(core::plataforma::Fecha fin) {
    MesConMeta r;
    const auto carpeta = pruebas::nueva_carpeta_aplicacion();
    const auto generado = pruebas::escribir_historial(carpeta, 5, 1500, 30, 20, 2, 8, fin);
    EXPECT_EQ(consola({"importar", generado.string(), "EMPRESA PRUEBA"}).estado, 0);
    r.vendedora = texto("SELECT MIN(TRIM(vendedor)) FROM ventas");
    EXPECT_EQ(consola({"objetivos", "registrar", "2005-05", r.vendedora, "VENTAS", "1000000"}).estado, 0);
    const Salida objetivos = consola({"objetivos", "consultar", "1", "2005-05"});
    const auto empresa = objetivos.texto.rfind("  TODOS | ");
    EXPECT_NE(empresa, std::string::npos) << objetivos.texto;
    if (empresa != std::string::npos)
        r.linea = objetivos.texto.substr(empresa, objetivos.texto.find('\n', empresa) - empresa);
    return r;
}

// The word after a field's name on a line; empty without the field.
std::string tras(const std::string& linea, const std::string& campo) {
    const auto i = linea.find(campo);
    if (i == std::string::npos) return std::string();
    const auto desde = i + campo.size();
    return linea.substr(desde, linea.find(' ', desde) - desde);
}

}  // namespace

TEST(ConsolaSalidas, LaMetaDeUnVendedorSeLeeIgualEnCadaInforme) {
    const auto [vendedora, linea] = mes_con_meta(core::plataforma::Fecha(2005, 5, 31));
    ASSERT_FALSE(linea.empty());
    const std::string venta_con_meta = tras(linea, "| venta con meta $"), pct = tras(linea, "| avance ");
    ASSERT_FALSE(venta_con_meta.empty()) << linea;
    ASSERT_FALSE(pct.empty()) << linea;

    const Salida cierre = consola({"resultados", "cierre-mensual", "--mes=2005-05"});
    EXPECT_NE(cierre.texto.find("  venta_con_meta: $" + venta_con_meta + "\n"), std::string::npos) << cierre.texto;
    EXPECT_NE(cierre.texto.find("  avance_pct: " + pct + "\n"), std::string::npos) << cierre.texto;
    EXPECT_NE(cierre.texto.find("mes cerrado · por debajo de la meta"), std::string::npos) << cierre.texto;
    const Salida operacion = consola({"operacion", "--periodo", "MES_CORTE"});
    EXPECT_NE(operacion.texto.find("objetivo_mensual: venta $"), std::string::npos) << operacion.texto;
    EXPECT_NE(operacion.texto.find("venta con meta $" + venta_con_meta + " · meta $1,000,000.00 · avance " + pct),
              std::string::npos)
        << operacion.texto;
    // RESUMEN's close names the holders' sale too.
    const Salida resumen = consola({"resumen", "mes"});
    EXPECT_NE(resumen.texto.find("Cierre del mes 2005-05: venta $"), std::string::npos) << resumen.texto;
    EXPECT_NE(resumen.texto.find("venta con meta $" + venta_con_meta + " · meta $1,000,000.00 · avance " + pct),
              std::string::npos)
        << resumen.texto;

    // DIRECCIÓN's team line gives the gap as its seller rows do, the goal
    // minus the sale: the holder's row and the team's read one figure.
    const Salida direccion = consola({"equipo", "direccion", "1"});
    const auto fila = direccion.texto.find("  " + vendedora + " | venta $");
    ASSERT_NE(fila, std::string::npos) << direccion.texto;
    const std::string linea_vendedora = direccion.texto.substr(fila, direccion.texto.find('\n', fila) - fila);
    const auto b = linea_vendedora.find(" | brecha $");
    ASSERT_NE(b, std::string::npos) << linea_vendedora;
    const std::string brecha = linea_vendedora.substr(b + 11, linea_vendedora.find(' ', b + 11) - (b + 11));
    EXPECT_NE(direccion.texto.find("venta con meta $" + venta_con_meta + " · meta $1,000,000.00 · avance " + pct +
                                   " · brecha $" + brecha + " · mes cerrado · por debajo de la meta"),
              std::string::npos)
        << direccion.texto;

    // On a past export "Mes actual" is the month of the data's cut, whose
    // calendar stands in for the clock (as DIRECCIÓN reads it), never the
    // clock's month, which holds no sale of it.
    const Salida actual = consola({"operacion", "--periodo", "MES_ACTUAL"});
    EXPECT_EQ(actual.estado, 0) << actual.texto;
    // Its managements recorded after the load fall on the day after the cut.
    EXPECT_NE(actual.texto.find("  periodo: MES_ACTUAL · Mes actual 2005-05 (2005-05-01 a 2005-05-31; gestiones "
                                "2005-05-01 a 2005-06-01)"),
              std::string::npos)
        << actual.texto;
    EXPECT_EQ(actual.texto.find("-100.0%"), std::string::npos) << actual.texto;
    for (const std::vector<std::string>& orden :
         {std::vector<std::string>{"operacion", "--periodo", "T2"}, std::vector<std::string>{"panorama", "1", "T2"},
          std::vector<std::string>{"resultados", "periodo", "--periodo=T2"},
          std::vector<std::string>{"operacion", "--periodo=T2"},
          std::vector<std::string>{"panorama", "1", "--periodo=T2"}}) {
        const Salida s = consola(orden);
        EXPECT_EQ(s.estado, 2) << s.texto;
        EXPECT_EQ(s.ultima_linea().rfind("Periodo desconocido: T2. Usa MES_CORTE, MES_ACTUAL,", 0), 0u) << s.texto;
    }
    // One form of the period for every command, the earlier ones kept: each
    // reads the period asked.
    for (const std::vector<std::string>& orden :
         {std::vector<std::string>{"panorama", "1", "--periodo=MES_ANTERIOR"},
          std::vector<std::string>{"panorama", "1", "MES_ANTERIOR"},
          std::vector<std::string>{"panorama", "--periodo", "MES_ANTERIOR", "1"},
          std::vector<std::string>{"operacion", "1", "--periodo=MES_ANTERIOR"},
          std::vector<std::string>{"operacion", "1", "--periodo", "MES_ANTERIOR"},
          std::vector<std::string>{"resultados", "periodo", "1", "--periodo=MES_ANTERIOR"}}) {
        const Salida s = consola(orden);
        EXPECT_EQ(s.estado, 0) << orden[0] << "\n" << s.texto;
        EXPECT_NE(s.texto.find("MES_ANTERIOR"), std::string::npos) << s.texto;
    }
}

// In a month still running, OBJETIVOS' gap is its projection's: every other
// console report of the month says what the goal holders still miss
// ("faltan"), never a second, different "brecha".
TEST(ConsolaSalidas, UnMesEnCursoDiceLoQueFaltaSinOtraBrecha) {
    const std::string linea = mes_con_meta(core::plataforma::Fecha(2005, 5, 16)).linea;
    ASSERT_FALSE(linea.empty());
    // The projection's gap is OBJETIVOS' own.
    ASSERT_EQ(linea.find("| proyección con meta — |"), std::string::npos) << linea;
    std::string cifra = tras(linea, "| venta con meta $");
    ASSERT_FALSE(cifra.empty()) << linea;
    std::erase(cifra, ',');
    const std::string faltan = core::plataforma::dinero(1000000.0 - std::stod(cifra));

    for (const std::vector<std::string>& orden :
         {std::vector<std::string>{"resumen", "mes"}, std::vector<std::string>{"operacion", "--periodo", "MES_CORTE"},
          std::vector<std::string>{"resultados", "cierre-mensual", "--mes=2005-05"}}) {
        const Salida s = consola(orden);
        SCOPED_TRACE(orden.front());
        EXPECT_NE(s.texto.find(" · faltan " + faltan + " · mes en curso"), std::string::npos) << s.texto;
        EXPECT_EQ(s.texto.find(" · brecha "), std::string::npos) << s.texto;
    }
}

// A file whose lines cannot feed the engines is told so before its commit;
// once stored, its load records the reason and is not promised a retry.
TEST(ConsolaSalidas, UnaCargaSinVentasRealesDiceSuMotivoYNoSeReintenta) {
    struct Caso {
        const char* nombre;
        std::string contenido;
        const char* aviso;   // before the commit
        const char* motivo;  // stored for the load
        bool sin_cantidad;   // the capabilities' table names the missing quantity on each family
    };
    const Caso casos[] = {
        {"sin_cantidad.csv",
         "Fecha,Documento,Tipo Documento,Estatus,Código Cliente,Nombre Cliente,Vendedor,Código Producto,"
         "Descripción,Venta Neta,Total\n2024-01-05,F-1,Factura,Vigente,C1,Ana,V1,A1,Café,100,116\n",
         "Ninguna venta del archivo trae cantidad", "ninguna venta guardada trae cantidad", true},
        {"notas.csv", CABECERA + "2024-02-05,NC-1,Nota de crédito,Vigente,C1,Ana,V1,A1,Café,-1,-50,-58\n",
         "El archivo no trae ventas (solo notas de crédito", "las líneas guardadas son notas de crédito", false},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        pruebas::nueva_carpeta_aplicacion();
        const auto ruta = core::plataforma::carpeta_aplicacion() / c.nombre;
        pruebas::escribir_archivo(ruta, c.contenido);

        // The validation screen's summary: which families the file holds, and
        // why its lines feed none.
        const auto info = core::lector::inspeccionar_archivo(ruta);
        const auto propuestas = core::mapeador::proponer_mapeo(info.columnas, &info.muestra);
        const auto resumen =
            core::validador::preparar_validacion(core::lector::leer_datos(ruta), propuestas).resumen_validacion;
        // The engines count only sales with a quantity: the table limits
        // every family as the sentence beneath it says.
        for (const bool familia : {resumen.capacidades.recuperar, resumen.capacidades.crecer,
                                   resumen.capacidades.proteger, resumen.capacidades.anticipar})
            EXPECT_FALSE(familia);
        EXPECT_EQ(resumen.sin_cantidad, c.sin_cantidad);
        EXPECT_EQ(resumen.aviso_analisis.rfind(c.aviso, 0), 0u) << resumen.aviso_analisis;

        const Salida s = consola({"importar", ruta.string(), "EMPRESA PRUEBA"});
        EXPECT_EQ(s.estado, 0) << s.texto;
        EXPECT_LT(s.texto.find(std::string("AVISO | ") + c.aviso), s.texto.find("7. Guardando ventas")) << s.texto;
        EXPECT_NE(s.texto.find("quedó guardada sin análisis comercial. No hay ventas que analizar"), std::string::npos)
            << s.texto;
        EXPECT_EQ(s.texto.find("lo reintentará al abrirse"), std::string::npos) << s.texto;
        EXPECT_EQ(estado_de(1), "SIN_DATOS");
        EXPECT_NE(texto("SELECT mensaje_error FROM analisis_cargas WHERE carga_id=1").find(c.motivo),
                  std::string::npos);
        // Nothing left for the start-up to take up again.
        EXPECT_TRUE(core::servicios::analisis_pendiente::leer_estado_analisis(1).cargas_pendientes.empty());
        EXPECT_TRUE(core::servicios::analisis_pendiente::leer_cargas_por_analizar().empty());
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
    for (const Caso& caso :
         std::vector<Caso>{{{"crecer-backtest", "rolling"}, "config_crecer"}, {{"resumen"}, "ventas"}}) {
        SCOPED_TRACE(caso.orden.front());
        pruebas::nueva_carpeta_aplicacion();
        ASSERT_EQ(consola({"importar", archivo("historia.csv", lineas).string(), "EMPRESA PRUEBA"}).estado, 0);
        ASSERT_TRUE(almacen_prueba::danar_pagina_sin_rastro(
            contar(std::string("SELECT rootpage FROM sqlite_master WHERE name='") + caso.tabla + "'")));
        const Salida s = consola(caso.orden);
        EXPECT_EQ(s.estado, 1) << s.texto;
        EXPECT_EQ(s.ultima_linea().rfind("Base de datos dañada: La base de datos local está dañada", 0), 0u) << s.texto;
        EXPECT_EQ(s.texto.find("ERROR: database"), std::string::npos) << s.texto;
        // The reader told the guard: the record vouches no more, so the next
        // write runs the full check first.
        std::error_code e;
        const std::string registro = fs::exists(core::database::DB_PATH().string() + ".integridad", e)
                                         ? pruebas::leer_archivo(core::database::DB_PATH().string() + ".integridad")
                                         : std::string();
        EXPECT_EQ(registro.rfind("integridad-ok", 0), std::string::npos) << registro;
    }
}

// `verificar` checks every page and index whatever the record says: damage
// made under the file's size, inode and time on the day its pages passed
// ends it with status 1 and the Spanish message; a sound store ends 0 with
// the tables and the check's sentence.
TEST(ConsolaSalidas, VerificarRevisaTodaLaBaseAunqueElRegistroLaAvale) {
    pruebas::nueva_carpeta_aplicacion();
    ASSERT_NO_FATAL_FAILURE(importar_enero());
    const Salida sana = consola({"verificar"});
    EXPECT_EQ(sana.estado, 0) << sana.texto;
    EXPECT_NE(sana.texto.find("  OK | ventas"), std::string::npos) << sana.texto;
    EXPECT_EQ(sana.ultima_linea(), "Integridad: correcta (se revisaron todas las páginas e índices).");
    ASSERT_TRUE(
        almacen_prueba::danar_pagina_sin_rastro(contar("SELECT rootpage FROM sqlite_master WHERE name='ventas'")));
    const Salida danada = consola({"verificar"});
    EXPECT_EQ(danada.estado, 1) << danada.texto;
    EXPECT_EQ(danada.ultima_linea().rfind("Base de datos dañada: La base de datos local está dañada", 0), 0u)
        << danada.texto;
    EXPECT_EQ(danada.texto.find("OK |"), std::string::npos) << danada.texto;
    // Recorded: a later writer is refused without writing.
    const Salida escritura = consola({"recalcular"});
    EXPECT_EQ(escritura.estado, 1) << escritura.texto;
    EXPECT_NE(escritura.texto.find("integrity_check"), std::string::npos) << escritura.texto;
}

// Two first imports into one new store, in two processes started together:
// the schema is made once, in one transaction, and the second process waits
// for it or reads it. Both loads are stored and analysed; none is refused,
// none is left waiting (the second import waits for the first one's turn).
TEST(ConsolaSalidas, DosPrimerasImportacionesALaVezCompartenUnEsquema) {
    for (int ronda = 0; ronda < 4; ++ronda) {
        const auto carpeta = pruebas::nueva_carpeta_aplicacion("dos-procesos-" + std::to_string(ronda));
        const std::vector<std::filesystem::path> archivos = {
            archivo("a.csv", {"2024-01-05,F-1,Factura,Vigente,C1,Ana,V1,A1,Café,2,100,116"}),
            archivo("b.csv", {"2024-02-05,F-2,Factura,Vigente,C2,Beto,V1,A1,Café,1,50,58"})};
        // Each process waits for the same mark before it starts.
        const auto marca = carpeta / "ya";
        std::vector<std::FILE*> procesos;
        for (const auto& a : archivos) {
            const std::string orden =
                "DORVA_BASE_DIR=" + citar(carpeta.string()) + " sh -c " +
                citar("while [ ! -e " + citar(marca.string()) + " ]; do sleep 0.01; done; exec " +
                      citar(DORVA_CONSOLA) + " importar " + citar(a.string()) + " 'EMPRESA PRUEBA'") +
                " 2>&1";
            procesos.push_back(::popen(orden.c_str(), "r"));
            ASSERT_NE(procesos.back(), nullptr);
        }
        pruebas::escribir_archivo(marca, "");
        for (std::FILE* p : procesos) {
            Salida s;
            char buf[4096];
            std::size_t n;
            while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) s.texto.append(buf, n);
            const int st = ::pclose(p);
            s.estado = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
            EXPECT_EQ(s.estado, 0) << ronda << "\n" << s.texto;
            EXPECT_EQ(s.texto.find("ERROR |"), std::string::npos) << ronda << "\n" << s.texto;
        }
        EXPECT_EQ(contar("SELECT COUNT(*) FROM cargas"), 2) << ronda;
        EXPECT_EQ(contar("SELECT COUNT(*) FROM ventas"), 2) << ronda;
        EXPECT_EQ(contar("SELECT COUNT(*) FROM sqlite_master WHERE type='trigger' AND name LIKE 'ventas_revision_%'"),
                  3)
            << ronda;
        EXPECT_EQ(contar("SELECT COUNT(*) FROM ventas_revision"), 1) << ronda;
    }
}

namespace {

// What a console import said of its load's evaluation, line by line.
std::string conteos_impresos(const std::string& salida) {
    std::string r;
    std::size_t i = 0;
    for (std::size_t fin; (fin = salida.find('\n', i)) != std::string::npos; i = fin + 1) {
        const std::string linea = salida.substr(i, fin - i);
        for (const char* etiqueta :
             {"Estado análisis comercial:", "Casos evaluados:", "Tocados por la carga:", "Cubiertas:",
              "Mejora parcial:", "Empeoraron:", "Siguen pendientes:", "Nuevas alertas:"})
            if (linea.rfind(std::string("   ") + etiqueta, 0) == 0) r += linea + "\n";
    }
    return r;
}

// The loads of the store as rows, runs and evaluations leave them.
std::string firma_de_las_cargas() {
    return texto(
               "SELECT group_concat(x, ' ; ') FROM (SELECT carga_id||':'||estado_analisis||':'||"
               "ifnull(ejecucion_antes_id,'-')||':'||ifnull(ejecucion_despues_id,'-')||':'||ifnull(corte_antes,'-')"
               "||':'||ifnull(corte_despues,'-') AS x FROM analisis_cargas ORDER BY carga_id)") +
           " | " +
           texto(
               "SELECT group_concat(x, ' ; ') FROM (SELECT carga_id||':'||evolucion_comercial||':'||COUNT(*) AS x "
               "FROM evolucion_oportunidades GROUP BY carga_id, evolucion_comercial ORDER BY 1)") +
           " | " +
           texto(
               "SELECT group_concat(x, ' ; ') FROM (SELECT ejecucion_id||':'||COUNT(*) AS x FROM oportunidades "
               "GROUP BY ejecucion_id ORDER BY ejecucion_id)") +
           " | " +
           texto(
               "SELECT group_concat(x, ' ; ') FROM (SELECT carga_id||':'||COUNT(*) AS x FROM ventas GROUP BY "
               "carga_id ORDER BY carga_id)");
}

}  // namespace

// Two first imports at once into one new store, the first held between its
// commit and its analysis: the second waits for it, says so, and stores its
// lines only after the first load is analysed on its own lines; both end as
// the same two imports made one after the other (the same rows, runs,
// evaluations and printed counts), each analysed once.
TEST(ConsolaSalidas, DosImportacionesALaVezQuedanComoUnaTrasOtra) {
    const auto origen = pruebas::nueva_carpeta_aplicacion("historial-origen");
    const auto generado =
        pruebas::escribir_historial(origen, 11, 3000, 50, 70, 3, 13, core::plataforma::Fecha(2024, 7, 31));
    const auto [historial, julio] = pruebas::partir(generado, "07/2024");

    pruebas::nueva_carpeta_aplicacion("una-tras-otra");
    const Salida r1 = consola({"importar", historial.string(), "EMPRESA PRUEBA"});
    const Salida r2 = consola({"importar", julio.string(), "EMPRESA PRUEBA"});
    ASSERT_EQ(r1.estado, 0) << r1.texto;
    ASSERT_EQ(r2.estado, 0) << r2.texto;
    const std::string referencia = firma_de_las_cargas();
    ASSERT_NE(conteos_impresos(r2.texto).find("Nuevas alertas:"), std::string::npos) << r2.texto;

    const auto carpeta = pruebas::nueva_carpeta_aplicacion("a-la-vez");
    const std::string pausa = (carpeta / "pausa").string();
    ASSERT_EQ(::mkfifo(pausa.c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo((pausa + ".sigue").c_str(), 0600), 0);
    const auto lanzar = [&](const std::filesystem::path& a, const std::string& entorno) {
        const std::string orden = entorno + "DORVA_BASE_DIR=" + citar(carpeta.string()) + " " + citar(DORVA_CONSOLA) +
                                  " importar " + citar(a.string()) + " 'EMPRESA PRUEBA' 2>&1";
        return ::popen(orden.c_str(), "r");
    };
    std::FILE* primero = lanzar(historial, "DORVA_PRUEBA_PAUSA_TRAS_CONFIRMAR=" + citar(pausa) + " ");
    ASSERT_NE(primero, nullptr);
    {
        // The first import's load is committed; it holds its turn there.
        const int fd = ::open(pausa.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        char aviso[32];
        EXPECT_GT(::read(fd, aviso, sizeof aviso), 0);
        ::close(fd);
    }
    std::FILE* segundo = lanzar(julio, "");
    ASSERT_NE(segundo, nullptr);
    std::string salida_segundo;
    char linea[4096];
    // The turn is the first console's, and the second says so.
    const std::string espera = "Esperando a que otro proceso de DORVA (dorva-consola, proceso ";
    while (salida_segundo.find(espera) == std::string::npos && std::fgets(linea, sizeof linea, segundo))
        salida_segundo += linea;
    EXPECT_NE(salida_segundo.find(espera), std::string::npos) << salida_segundo;
    EXPECT_NE(salida_segundo.find(") termine de guardar o analizar una carga…"), std::string::npos) << salida_segundo;
    EXPECT_EQ(contar("SELECT COUNT(*) FROM cargas"), 1);  // the second stored nothing while it waited
    {
        const int fd = ::open((pausa + ".sigue").c_str(), O_WRONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        ::close(fd);  // the first goes on to its analysis
    }
    const Salida s1 = terminar(primero);
    const Salida s2 = terminar(segundo, salida_segundo);
    EXPECT_EQ(s1.estado, 0) << s1.texto;
    EXPECT_EQ(s2.estado, 0) << s2.texto;
    EXPECT_EQ(s2.texto.find("Terminando el análisis pendiente"), std::string::npos) << s2.texto;
    EXPECT_EQ(conteos_impresos(s1.texto), conteos_impresos(r1.texto));
    EXPECT_EQ(conteos_impresos(s2.texto), conteos_impresos(r2.texto));
    EXPECT_EQ(firma_de_las_cargas(), referencia);
}

// An export without a cost column through the console's own import: no
// reader of the console prints a profit, a margin or a cost drawn from it
// (neither the sales as profit nor $0), each says why, and the summary's
// notice says the sales carry no cost rather than that some lack it.
TEST(ConsolaSalidas, UnArchivoSinCostoNoImprimeUtilidadNiCosto) {
    pruebas::nueva_carpeta_aplicacion();
    const auto generado = pruebas::escribir_historial(core::plataforma::carpeta_aplicacion(), 7, 3000, 40, 30, 3, 8,
                                                      core::plataforma::Fecha(2005, 6, 30));
    const Salida carga = consola({"importar", pruebas::sin_columna_de_costo(generado).string(), "EMPRESA PRUEBA"});
    ASSERT_EQ(carga.estado, 0) << carga.texto;
    ASSERT_EQ(contar("SELECT COUNT(*) FROM ventas WHERE costo_total IS NOT NULL"), 0);
    const std::string vendedor = texto("SELECT vendedor FROM ventas GROUP BY vendedor ORDER BY COUNT(*) DESC LIMIT 1");
    const std::string cliente = std::to_string(
        contar("SELECT cliente_id_orbel FROM ventas GROUP BY cliente_id_orbel ORDER BY COUNT(*) DESC LIMIT 1"));
    struct Caso {
        std::vector<std::string> orden;
        std::string dice;        // said on every line that names a profit or a cost
        std::regex nunca;        // a figure drawn from no cost
        std::string aviso = {};  // said once
    };
    const std::regex utilidad_con_cifra("utilidad:? (ajustada )?-?\\$|margen:? [-0-9]|costo( observado|:) -?\\$");
    const std::string sin_costo = "— (las ventas no traen costo)";
    const std::vector<Caso> casos{
        {{"equipo", "panorama", "1", "90"}, "utilidad " + sin_costo, utilidad_con_cifra},
        {{"resumen", "90"},
         "utilidad " + sin_costo,
         utilidad_con_cifra,
         "Rentabilidad no disponible: las ventas cargadas no traen costo. No se presenta utilidad ni margen."},
        {{"resumen", "90", "vendedor=" + vendedor}, "margen " + sin_costo, utilidad_con_cifra},
        {{"resumen", "90", "vendedor=NADIE"}, "utilidad — (sin ventas)", utilidad_con_cifra},
        {{"cliente", "evidencia", cliente}, "costo observado " + sin_costo, utilidad_con_cifra},
        {{"cliente", "contexto", cliente}, "utilidad ajustada —", utilidad_con_cifra},
        {{"equipo", "resumen", "1", "90"}, "utilidad —, margen —", utilidad_con_cifra},
        {{"resultados", "periodo"}, "costo: —", utilidad_con_cifra},
    };
    for (const auto& c : casos) {
        const Salida s = consola(c.orden);
        SCOPED_TRACE(c.orden[0] + " " + c.orden[1]);
        ASSERT_EQ(s.estado, 0) << s.texto;
        std::istringstream lineas(s.texto);
        std::string l;
        int con_figura = 0, dichas = 0;
        while (std::getline(lineas, l)) {
            if (std::regex_search(l, c.nunca)) ++con_figura;
            if (l.find(c.dice) != std::string::npos) ++dichas;
            if (l.find("faltan costos en algunas operaciones") != std::string::npos) ++con_figura;
        }
        EXPECT_EQ(con_figura, 0) << s.texto;
        EXPECT_GT(dichas, 0) << s.texto;
        if (!c.aviso.empty()) EXPECT_NE(s.texto.find(c.aviso), std::string::npos) << s.texto;
    }
}

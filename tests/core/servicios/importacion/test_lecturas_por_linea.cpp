// What one cell or one line proves decides no cell it does not show, through
// the real console import: a slip in a line's net sale reads no cost of that
// line as a thousands group where the cost column writes its thousands bare,
// while a column whose own cells write whole amounts reads its cells on the
// other system's lines as those lines prove, and one where none of that
// system's proofs writes their form is asked, its way on to leave the file
// unloaded; read by line as the user chooses, those cells are read as their
// lines and told with their sum; a date column of two orders suggests none,
// and its way on is to leave the file unloaded. Each file is held against
// what it means.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "core/servicios/importacion/archivo_de_importes.hpp"

using core::calidad_datos_v3::Lectura;
using core::calidad_datos_v3::LecturasCampo;
using namespace pruebas::importacion;
using namespace pruebas::importes;

namespace {

// A point-decimal export, costs as they come: every fifth one from 1,000 up
// (bare, "1039.815", or grouped, "1,039.815"), every third of the rest with
// four decimals, the others with three ("317.845", read either way); prices
// whole. The lines `otras` picks come from another system writing decimal
// commas: their net sale "68,95" (from 1,000 up "1.068,95": `neta_otra` is
// its first) and their cost `costo_otra(i)`.
Archivo punto_decimal(bool miles_agrupados, int cada, const std::function<Importe(int)>& costo_otra,
                      double neta_otra = 68.95) {
    Archivo a;
    for (int i = 0; i < 200; ++i) {
        Linea l;
        l.fecha = l.dia = iso(3, 1 + i % 28);
        l.precio = imp(std::to_string(50 + i), 50 + i);
        if (cada > 0 && i % cada == 3) {
            l.neta = imp(agrupado(neta_otra + i, 2, true), neta_otra + i);
            l.costo = costo_otra(i);
        } else {
            l.neta = imp(punto(120.25 + i, 2), 120.25 + i);
            const double v = i % 5 == 0 ? 1039.815 + i : i % 3 == 0 ? 80.7854 + i : 317.845 + i;
            const int d = i % 5 == 0 || i % 3 != 0 ? 3 : 4;
            l.costo = imp(i % 5 == 0 && miles_agrupados ? agrupado(v, d, false) : punto(v, d), v);
        }
        a.lineas.push_back(l);
    }
    return a;
}

}  // namespace

TEST(LecturasPorLinea, UnaCeldaNoDecideOtraYUnaFormaQueNingunaPruebaComparteSePregunta) {
    struct Caso {
        const char* que;
        Archivo archivo;
        LecturasCampo eleccion = {};
        // Parts of the refusal ("" where it stores as the file means).
        std::vector<std::string> error = {};
        // Parts of the notices of a file that stores.
        std::vector<std::string> avisos = {};
    };
    std::vector<Caso> casos;
    // A net sale typed with a comma on a line whose cost reads either way:
    // three such slips, then forty with the point chosen for the net sale.
    // The cost column writes its thousands bare: no cost groups.
    const auto costo_ambiguo = [](int i) { return imp(punto(39.991 + i, 3), 39.991 + i); };
    casos.push_back(
        {"punto decimal, tres netos tecleados con coma", punto_decimal(false, 67, costo_ambiguo), {}, {}, {}});
    casos.push_back({"punto decimal, cuarenta netos con coma y el punto elegido",
                     punto_decimal(false, 5, costo_ambiguo),
                     {{"venta_neta", Lectura::punto_decimal}},
                     {},
                     {}});
    // A second system whose costs group thousands with the point
    // ("1.234,56"), always with their decimals, in a column that groups its
    // own with the comma ("1,039.815"): its "39.991" on those lines are of a
    // form none of its proofs writes, and their lines' net sales ("3.071,95",
    // 8 to 125 times either reading) say nothing of them, so the column is
    // asked; no reading reads them by what the file proves (by line would
    // read them as thousands nothing shows), and the console says the file
    // cannot be loaded.
    const auto agrupa_la_otra = [](int i) {
        return i % 20 == 3 ? imp(agrupado(1234.56 + i, 2, true), 1234.56 + i)
                           : imp(punto(39.991 + i, 3), 39991 + i * 1000);
    };
    casos.push_back({"dos sistemas que agrupan miles, la otra siempre con decimales",
                     punto_decimal(true, 10, agrupa_la_otra, 3068.95),
                     {},
                     {"Por línea, con punto decimal salvo en las líneas que prueban coma decimal: no se admite, nada "
                      "muestra que 10 valores como '52.991' sean miles",
                      "lo más seguro es no cargarlo"},
                     {}});
    // The other side: one of that system's costs is written whole
    // ("1.234.567"), so a "39.991" of its lines is a form its proofs write,
    // and is read as the rest of its line.
    casos.push_back(
        {"dos sistemas que agrupan miles, la otra también sin decimales: el costo se lee como su línea",
         punto_decimal(
             true, 10, [&](int i) { return i == 23 ? imp("1.234.567", 1234567) : agrupa_la_otra(i); }, 3068.95),
         {},
         {},
         {"están en líneas que prueban coma decimal en sus otras columnas"}});
    // The same second system in a column that writes its own thousands bare
    // ("1039.815"): its "39.991" are thousands only as their lines prove, and
    // none of its proofs writes that form: asked; read by line, the choice
    // reads only what nothing contradicts, and no line's amounts show them
    // read as thousands: refused.
    const auto miles_de_la_otra = [](int i) {
        return i % 20 == 3 ? imp(agrupado(1706.18 + i, 2, true), 1706.18 + i)
                           : imp(punto(39.991 + i, 3), 39991 + i * 1000);
    };
    LecturasCampo por_linea;
    por_linea.elegir_por_linea("costo_unitario");
    casos.push_back({"miles sin marca y otro sistema que prueba sus líneas",
                     punto_decimal(false, 10, miles_de_la_otra, 3068.95),
                     {},
                     {"--leer costo_unitario=punto_decimal, que leería con punto decimal 10 valores como '52.991' de "
                      "líneas que prueban coma decimal",
                      "lo más seguro es no cargarlo"},
                     {}});
    casos.push_back({"las mismas leídas por línea",
                     punto_decimal(false, 10, miles_de_la_otra, 3068.95),
                     por_linea,
                     {"no se puede leer por línea, la lectura elegida: 10 valores como '52.991' (líneas 15, 35, 55, "
                      "75, 95, 115, 135, 155, 175, 195) tienen una forma que ninguna de las pruebas de esa lectura "
                      "comparte, y sus líneas no muestran que sean miles"},
                     {}});
    // Where their lines' net sales show them read as thousands (a cost of
    // 52.991 on a sale of 68,950 is no line's), the reading by line reads
    // them so, told with their count, sum and lines.
    casos.push_back({"las mismas con netos que muestran sus miles, leídas por línea",
                     punto_decimal(false, 10, miles_de_la_otra, 68950.25),
                     por_linea,
                     {},
                     {"10 valores como '52.991' (líneas 15, 35, 55, 75, 95, 115, 135, 155, 175, 195) tienen una forma "
                      "que ninguna de las pruebas de su lectura comparte (52.991 o 52991), pero sus líneas muestran "
                      "que son miles: se leerán como miles, como 52991, por la lectura elegida: suman "
                      "$1,429,910.00"}});
    {
        Archivo una_sin_prueba = punto_decimal(false, 10, miles_de_la_otra, 3068.95);
        una_sin_prueba.lineas[13].neta = imp("71", 71);
        casos.push_back({"por línea con un valor en una línea que no prueba su sistema",
                         una_sin_prueba,
                         por_linea,
                         {"no se puede leer por línea: 1 valor como '52.991' está en una línea que no prueba su "
                          "sistema"},
                         {}});
    }
    // Ten lines of another system in a Spanish file, their price written
    // "261.96": those lines prove their system, and their other amounts are
    // read as their line.
    casos.push_back({"español con diez líneas de otro sistema que lo prueban", espanol(10, true), {}, {}, {}});

    // Net sales of two systems beyond slips, each writing its amounts from
    // 1,000 bare ("1706.5", "2573,82"): every "22,368" or "22.368" reads the
    // same by either reading, so nothing is asked.
    {
        Archivo a;
        for (int i = 0; i < 120; ++i) {
            Linea l;
            l.fecha = l.dia = iso(7, 1 + i % 28);
            l.precio = imp(std::to_string(50 + i), 50 + i);
            l.costo = imp(std::to_string(20 + i), 20 + i);
            const double v = i % 4 == 0 ? 1706.5 + i : i % 4 == 1 ? 2573.82 + i : i % 4 == 2 ? 22.368 + i : 261.96 + i;
            const int d = i % 4 == 0 ? 1 : i % 4 == 2 ? 3 : 2;
            l.neta = imp(i % 2 == 0 && i % 8 != 2 ? punto(v, d) : coma(v, d), v);
            a.lineas.push_back(l);
        }
        casos.push_back({"dos sistemas de miles sin marca: cada valor se lee igual",
                         a,
                         {},
                         {},
                         {"cada valor que admite las dos lecturas se lee igual con cualquiera"}});
    }

    for (const Caso& c : casos) {
        pruebas::nueva_carpeta_aplicacion();
        const Resultado r = importar(escribir(c.archivo), c.eleccion);
        if (!c.error.empty()) {
            for (const std::string& parte : c.error)
                EXPECT_TRUE(r.error.find(parte) != std::string::npos || r.salida.find(parte) != std::string::npos)
                    << c.que << ": " << parte << "\n"
                    << r.salida << r.error;
            EXPECT_NE(r.error, "") << c.que;
            EXPECT_EQ(contar("SELECT COUNT(*) FROM sqlite_master WHERE name='ventas'") == 0 ||
                          contar("SELECT COUNT(*) FROM ventas") == 0,
                      true)
                << c.que;
            continue;
        }
        ASSERT_EQ(r.error, "") << c.que << "\n" << r.salida;
        for (const std::string& parte : c.avisos)
            EXPECT_NE(r.salida.find(parte), std::string::npos) << c.que << "\n" << r.salida;
        ASSERT_EQ(contar("SELECT COUNT(*) FROM ventas"), static_cast<std::int64_t>(c.archivo.lineas.size())) << c.que;
        EXPECT_EQ(texto("SELECT printf('%.3f', SUM(venta_neta)) FROM ventas"),
                  core::plataforma::fijo(suma(c.archivo, &Linea::neta), 3))
            << c.que;
        EXPECT_EQ(texto("SELECT printf('%.3f', SUM(costo_unitario)) FROM ventas"),
                  core::plataforma::fijo(suma(c.archivo, &Linea::costo), 3))
            << c.que;
        EXPECT_EQ(texto("SELECT printf('%.3f', SUM(precio_unitario)) FROM ventas"),
                  core::plataforma::fijo(suma(c.archivo, &Linea::precio), 3))
            << c.que;
        // A reading by line is for its file only: nothing is kept for the company.
        for (const std::string& campo : c.eleccion.por_linea)
            EXPECT_EQ(contar("SELECT COUNT(*) FROM lecturas_empresa WHERE campo='" + campo + "'"), 0) << c.que;
    }
}

// A day-first export whose Decembers were written month first by another
// system: either order puts the other's ambiguous dates on another day, so
// none is suggested, each option says so with the count the file shows, and
// the console's first way on is to leave the file unloaded. A handful of
// month-first dates is read as slips, every line on its own day.
TEST(LecturasPorLinea, DosOrdenesDeFechasNoSugierenNinguno) {
    // Every other day of the months from `desde` to December, day first; the
    // days `otro` picks month first.
    const auto archivo = [](int desde, const std::function<bool(int, int)>& otro) {
        Archivo a;
        for (int mes = desde; mes <= 12; ++mes)
            for (int d = 1; d <= 28; d += 2) {
                Linea l;
                l.fecha = otro(mes, d) ? mes_primero(mes, d) : dia_primero(mes, d);
                l.dia = iso(mes, d);
                l.precio = l.neta = l.costo = imp("10.50", 10.5);
                a.lineas.push_back(l);
            }
        return a;
    };
    pruebas::nueva_carpeta_aplicacion();
    const Resultado r = importar(escribir(archivo(1, [](int mes, int) { return mes == 12; })), {});
    EXPECT_NE(r.error, "");
    EXPECT_EQ(contar("SELECT COUNT(*) FROM sqlite_master WHERE name='ventas'") == 0 ||
                  contar("SELECT COUNT(*) FROM ventas") == 0,
              true);
    EXPECT_NE(r.salida.find("No se sugiere ningún orden: la columna junta fechas de dos órdenes"), std::string::npos)
        << r.salida;
    EXPECT_EQ(r.salida.find("Se sugiere el día primero"), std::string::npos) << r.salida;
    EXPECT_NE(r.salida.find("pero las fechas que admiten los dos órdenes del sistema que escribe el mes primero caen "
                            "en otro día (el archivo tiene 8 fechas de ese sistema que lo prueban)"),
              std::string::npos)
        << r.salida;
    EXPECT_NE(r.error.find("lo más seguro es no cargarlo y pedir una exportación de uno solo; para cargarlo aun así, "
                           "elígela al importar con --leer fecha=dia_primero."),
              std::string::npos)
        << r.error;

    // Two slips among a few dates: read by the rest, each on its own day,
    // and told as slips.
    pruebas::nueva_carpeta_aplicacion();
    const Archivo dos = archivo(10, [](int mes, int d) { return mes == 12 && (d == 13 || d == 15); });
    const Resultado s = importar(escribir(dos), {});
    ASSERT_EQ(s.error, "") << s.salida;
    EXPECT_EQ(s.salida.find("más que unas pocas de cada orden"), std::string::npos) << s.salida;
    EXPECT_NE(s.salida.find("salvo 2 deslices: se leerán con el día primero"), std::string::npos) << s.salida;
    std::string esperados;
    for (const Linea& l : dos.lineas) esperados += (esperados.empty() ? "" : ",") + l.dia;
    EXPECT_EQ(texto("SELECT GROUP_CONCAT(d, ',') FROM (SELECT substr(fecha,1,10) AS d FROM ventas "
                    "ORDER BY fila_origen)"),
              esperados);
}

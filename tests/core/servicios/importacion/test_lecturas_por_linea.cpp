// What one cell or one line proves decides no cell it does not show, through
// the real console import: a slip in a line's net sale reads no cost of that
// line as a thousands group where the cost column writes its thousands bare,
// while a column whose own cells group thousands with the other system's
// mark reads its cells on that system's lines as those lines prove; a column
// whose every cell writes its decimals after one mark ("1.706,18") reads no
// cell of another form ("731.940") as its thousands: a handful is refused
// and told, more is asked in every column they appear in, chosen or not,
// unless the lines they sit on prove their system; a date column of two
// orders suggests none, and its way on is to leave the file unloaded. Each
// file is held against what it means.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "core/entrada/importador_soporte.hpp"
#include "core/plataforma/formato.hpp"
#include "core/plataforma/imprimir.hpp"
#include "core/servicios/importacion/importador_consola.hpp"

using core::calidad_datos_v3::Lectura;
using core::calidad_datos_v3::LecturasCampo;
using namespace pruebas::importacion;

namespace {

// One amount as written and as meant (NaN: its line stores none).
struct Importe {
    std::string texto;
    double valor = 0;
};

// One line of a file: its date as written and as meant, its unit price, net
// sale and unit cost.
struct Linea {
    std::string fecha, dia;
    Importe precio, neta, costo;
};

struct Archivo {
    std::vector<Linea> lineas;
    char separador = ',';
};

std::string celda(const std::string& v, char separador) {
    return v.find(separador) != std::string::npos ? "\"" + v + "\"" : v;
}

std::filesystem::path escribir(const Archivo& a) {
    const auto ruta = core::plataforma::carpeta_aplicacion() / "ventas.csv";
    const std::string s(1, a.separador);
    std::string texto = "Fecha" + s + "Documento" + s + "Código Cliente" + s + "Nombre Cliente" + s +
                        "Código Producto" + s + "Descripción" + s + "Cantidad" + s + "Precio Unitario" + s +
                        "Venta Neta" + s + "Costo Unitario\n";
    for (std::size_t i = 0; i < a.lineas.size(); ++i) {
        const Linea& l = a.lineas[i];
        texto += l.fecha + s + "D-" + std::to_string(i) + s + "C" + std::to_string(i % 7) + s + "Cliente " +
                 std::to_string(i % 7) + s + "P" + std::to_string(i % 5) + s + "Producto " + std::to_string(i % 5) + s +
                 "1" + s + celda(l.precio.texto, a.separador) + s + celda(l.neta.texto, a.separador) + s +
                 celda(l.costo.texto, a.separador) + "\n";
    }
    pruebas::escribir_archivo(ruta, texto);
    return ruta;
}

// The console import: its printed lines and its error ("" where it stored).
struct Resultado {
    std::string salida, error;
};
Resultado importar(const std::filesystem::path& ruta, const LecturasCampo& elecciones) {
    std::FILE* f = std::tmpfile();
    core::plataforma::redirigir_imprimir(f);
    Resultado r;
    try {
        core::importador::importar_archivo(ruta, "EMPRESA PRUEBA", elecciones);
    } catch (const std::exception& e) {
        r.error = e.what();
    }
    core::plataforma::redirigir_imprimir(nullptr);
    std::rewind(f);
    char b[4096];
    for (std::size_t n; (n = std::fread(b, 1, sizeof b, f)) > 0;) r.salida.append(b, n);
    std::fclose(f);
    return r;
}

std::string dos(int v) { return (v < 10 ? "0" : "") + std::to_string(v); }
std::string iso(int mes, int dia) { return "2017-" + dos(mes) + "-" + dos(dia); }
std::string dia_primero(int mes, int dia) { return dos(dia) + "/" + dos(mes) + "/2017"; }
std::string mes_primero(int mes, int dia) { return dos(mes) + "/" + dos(dia) + "/2017"; }

// An amount with a decimal point ("317.845"), with a decimal comma, grouped
// in English ("1,039.815") or in Spanish style ("1.706,18").
std::string punto(double v, int d) { return core::plataforma::fijo(v, d); }
std::string coma(double v, int d) {
    std::string t = punto(v, d);
    for (char& c : t)
        if (c == '.') c = ',';
    return t;
}
std::string agrupado(double v, int d, bool espanol) {
    const std::string t = punto(v, d);
    const std::size_t p = t.find('.');
    const std::string entera = t.substr(0, p);
    std::string r;
    for (std::size_t i = 0; i < entera.size(); ++i) {
        if (i > 0 && (entera.size() - i) % 3 == 0) r += espanol ? '.' : ',';
        r += entera[i];
    }
    return r + (espanol ? ',' : '.') + t.substr(p + 1);
}

Importe imp(std::string t, double v) { return {std::move(t), v}; }

// A point-decimal export, costs as they come: every fifth one from 1,000 up
// (bare, "1039.815", or grouped, "1,039.815"), every third of the rest with
// four decimals, the others with three ("317.845", read either way); prices
// whole. The lines `otras` picks come from another system writing decimal
// commas: their net sale "68,95" and their cost `costo_otra(i)`.
Archivo punto_decimal(bool miles_agrupados, int cada, const std::function<Importe(int)>& costo_otra) {
    Archivo a;
    for (int i = 0; i < 200; ++i) {
        Linea l;
        l.fecha = l.dia = iso(3, 1 + i % 28);
        l.precio = imp(std::to_string(50 + i), 50 + i);
        if (cada > 0 && i % cada == 3) {
            l.neta = imp(coma(68.95 + i, 2), 68.95 + i);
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

// A ";" file in Spanish style, every amount with its comma ("1.706,18",
// "706,18"), where `otras` lines come from a system writing its amounts,
// all under 1,000, with a point and three decimals ("731.940"); with
// `prueban`, their price is written with two decimals ("261.96"), which
// proves their system.
Archivo espanol(int otras, bool prueban) {
    Archivo a;
    a.separador = ';';
    int hechas = 0;
    for (int i = 0; i < 120; ++i) {
        Linea l;
        l.fecha = l.dia = iso(5, 1 + i % 28);
        if (i % 12 == 7 && hechas < otras) {
            ++hechas;
            const double p = 261.96 + i, n = 731.94 + i, c = 431.25 + i;
            l.precio = prueban ? imp(punto(p, 2), p) : imp(punto(p, 3), p);
            l.neta = imp(punto(n, 3), n);
            l.costo = imp(punto(c, 3), c);
        } else {
            const double p = i % 2 ? 1706.18 + i : 706.18 + i, n = p * 1.5, c = p * 0.75;
            l.precio = imp(agrupado(p, 2, true), p);
            l.neta = imp(agrupado(std::round(n * 100) / 100, 2, true), std::round(n * 100) / 100);
            l.costo = imp(agrupado(std::round(c * 100) / 100, 2, true), std::round(c * 100) / 100);
        }
        a.lineas.push_back(l);
    }
    return a;
}

double suma(const Archivo& a, Importe Linea::*campo) {
    double s = 0;
    for (const Linea& l : a.lineas)
        if (!std::isnan((l.*campo).valor)) s += (l.*campo).valor;
    return s;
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
    const double NaN = std::nan("");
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
    // The other side: a second system whose costs group thousands with the
    // point ("1.234,56"), in a column that groups its own with the comma
    // ("1,039.815"): its "39.991" are thousands, as the rest of their line.
    casos.push_back({"dos sistemas que agrupan miles: el costo se lee como su línea",
                     punto_decimal(true, 10,
                                   [](int i) {
                                       return i % 20 == 3 ? imp(agrupado(1234.56 + i, 2, true), 1234.56 + i)
                                                          : imp(punto(39.991 + i, 3), 39991 + i * 1000);
                                   }),
                     {},
                     {},
                     {"están en líneas que prueban coma decimal en sus otras columnas"}});
    // The same second system in a column that writes its own thousands bare
    // ("1039.815"): its "39.991" are thousands only as their lines prove, so
    // the column is asked, its way on names the reading by line first and
    // says what the point would do to those lines; chosen, each cell is read
    // as its line proves; refused where one of them sits on a line that
    // proves nothing.
    const auto miles_de_la_otra = [](int i) {
        return i % 20 == 3 ? imp(agrupado(1706.18 + i, 2, true), 1706.18 + i)
                           : imp(punto(39.991 + i, 3), 39991 + i * 1000);
    };
    LecturasCampo por_linea;
    por_linea.elegir_por_linea("costo_unitario");
    casos.push_back({"miles sin marca y otro sistema que prueba sus líneas",
                     punto_decimal(false, 10, miles_de_la_otra),
                     {},
                     {"--leer costo_unitario=por_linea o --leer costo_unitario=punto_decimal, que leería con punto "
                      "decimal 10 valores como '52.991' de líneas que prueban coma decimal",
                      "Se sugiere leerla por línea"},
                     {}});
    casos.push_back({"las mismas leídas por línea",
                     punto_decimal(false, 10, miles_de_la_otra),
                     por_linea,
                     {},
                     {"se leerá por línea, la lectura elegida", "están en líneas que prueban coma decimal"}});
    {
        Archivo una_sin_prueba = punto_decimal(false, 10, miles_de_la_otra);
        una_sin_prueba.lineas[13].neta = imp("71", 71);
        casos.push_back({"por línea con un valor en una línea que no prueba su sistema",
                         una_sin_prueba,
                         por_linea,
                         {"no se puede leer por línea: 1 valor como '52.991' está en una línea que no prueba su "
                          "sistema"},
                         {}});
    }
    // Ten lines of another system in a Spanish file: asked in every column
    // they write, also once the net sale's reading is chosen.
    casos.push_back({"español con diez líneas de otro sistema bajo 1,000",
                     espanol(10, false),
                     {},
                     {"--leer precio_unitario=", "--leer venta_neta=", "--leer costo_unitario=",
                      "No se sugiere ninguna lectura: esos valores parecen de otro sistema"},
                     {}});
    casos.push_back({"las mismas con la coma decimal elegida para la venta neta",
                     espanol(10, false),
                     {{"venta_neta", Lectura::coma_decimal}},
                     {"--leer precio_unitario=", "--leer costo_unitario="},
                     {}});
    // A handful of such lines: their cells are refused and told, none read
    // as thousands.
    {
        Archivo dos_lineas = espanol(2, false);
        for (Linea& l : dos_lineas.lineas)
            if (l.neta.texto.find(',') == std::string::npos) l.precio.valor = l.neta.valor = l.costo.valor = NaN;
        casos.push_back({"español con dos líneas de otro sistema",
                         dos_lineas,
                         {},
                         {},
                         {"una forma que ninguna de sus pruebas comparte: todas escriben los decimales con coma"}});
    }
    // The other side: those lines prove their system in their price, and
    // their other amounts are read as their line.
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

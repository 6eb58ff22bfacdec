// How a company's files are read load after load, through the real import:
// the window's validation service says before the commit what each column
// offers, and the console's import stores the file or nothing, each load's
// stored sums held against what the file means.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QSignalSpy>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/servicios_importacion.hpp"
#include "core/entrada/importador_soporte.hpp"
#include "core/plataforma/imprimir.hpp"
#include "core/servicios/importacion/importador_consola.hpp"
#include "ui/importacion/validacion.hpp"

namespace {

namespace fs = std::filesystem;
using core::calidad_datos_v3::Lectura;
using Elecciones = core::calidad_datos_v3::LecturasCampo;

// One line of a file: its date, and its net sale and total cost as written,
// with what they mean.
struct Linea {
    std::string fecha, venta, costo;
    double venta_es = 0, costo_es = 0;
};

fs::path escribir(const std::string& nombre, const std::vector<Linea>& lineas, char sep = ',') {
    const auto campo = [&](const std::string& v) { return v.find(sep) == std::string::npos ? v : "\"" + v + "\""; };
    std::string texto;
    for (const char* c : {"Fecha", "Documento", "Código Cliente", "Nombre Cliente", "Código Producto", "Descripción",
                          "Cantidad", "Venta Neta", "Costo Total"})
        texto += (texto.empty() ? "" : std::string(1, sep)) + c;
    texto += "\n";
    for (std::size_t i = 0; i < lineas.size(); ++i) {
        const std::string s(1, sep);
        texto += lineas[i].fecha + s + "F-" + nombre + std::to_string(i) + s + "C" + std::to_string(i % 7) + s +
                 "Cliente " + std::to_string(i % 7) + s + "P" + std::to_string(i % 5) + s + "Producto " +
                 std::to_string(i % 5) + s + "2" + s + campo(lineas[i].venta) + s + campo(lineas[i].costo) + "\n";
    }
    const auto ruta = core::plataforma::carpeta_aplicacion() / (nombre + ".csv");
    pruebas::escribir_archivo(ruta, texto);
    return ruta;
}

std::string dos(double v) {
    char b[32];
    std::snprintf(b, sizeof b, "%.2f", v);
    return b;
}
std::string tres(double v) {
    char b[32];
    std::snprintf(b, sizeof b, "%.3f", v);
    return b;
}
std::string con_coma(std::string s) {
    for (char& c : s)
        if (c == '.') c = ',';
    return s;
}
// A whole amount of pesos with a thousands point from 1,000: "1.706", "850".
std::string pesos(long v) {
    const std::string d = std::to_string(v);
    return v < 1000 ? d : d.substr(0, d.size() - 3) + "." + d.substr(d.size() - 3);
}
std::string dia(int mes, int d) {
    char b[16];
    std::snprintf(b, sizeof b, "2017-%02d-%02d", mes, d);
    return b;
}

// Amounts with decimals, the point proving itself ("107.25").
std::vector<Linea> con_punto(int n, int mes) {
    std::vector<Linea> r;
    for (int i = 0; i < n; ++i) {
        const double v = 100 + i * 7.25, c = std::round(v * 70) / 100;
        r.push_back({dia(mes, 1 + i % 28), dos(v), dos(c), v, c});
    }
    return r;
}
// The same with decimal commas ("107,25").
std::vector<Linea> con_coma_decimal(int n, int mes) {
    std::vector<Linea> r = con_punto(n, mes);
    for (Linea& l : r) l.venta = con_coma(l.venta), l.costo = con_coma(l.costo);
    return r;
}
// Whole pesos, with a thousands point from 1,000 and bare below.
std::vector<Linea> pesos_enteros(int n, int mes) {
    std::vector<Linea> r;
    for (int i = 0; i < n; ++i) {
        const long v = i % 2 ? 100 + i * 13 : 1000 + i * 37, c = v * 7 / 10;
        r.push_back({dia(mes, 1 + i % 28), pesos(v), pesos(c), double(v), double(c)});
    }
    return r;
}
// Point decimals written with three digits, one amount in sixty of 1,000 or more.
std::vector<Linea> tres_decimales(int n, int mes) {
    std::vector<Linea> r;
    for (int i = 0; i < n; ++i) {
        const double v = i == 0 ? 1234.5 : 100 + i * 7.25, c = std::round(v * 70) / 100;
        r.push_back({dia(mes, 1 + i % 28), tres(v), tres(c), v, c});
    }
    return r;
}

// What the console's import printed, and whether it stored the file.
struct Consola {
    bool guardo = false;
    std::string salida;
};

Consola por_consola(const fs::path& ruta, const Elecciones& elecciones) {
    std::FILE* tmp = std::tmpfile();
    core::plataforma::redirigir_imprimir(tmp);
    Consola r;
    try {
        r.guardo = core::importador::importar_archivo(ruta, "EMPRESA PRUEBA", elecciones) ==
                   core::importador::IMPORTACION_COMPLETA;
    } catch (const std::exception& e) {
        r.salida = std::string("ERROR: ") + e.what();
    }
    core::plataforma::redirigir_imprimir(nullptr);
    std::rewind(tmp);
    std::string impreso;
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, tmp)) > 0;) impreso.append(buf, n);
    std::fclose(tmp);
    r.salida = impreso + r.salida;
    return r;
}

// The validation the window shows, through its own services.
core::validador::ResumenValidacion en_la_ventana(const fs::path& ruta, const Elecciones& elecciones = {}) {
    const app::ServiciosImportacion s = app::ServiciosImportacion::predeterminados();
    const auto informacion = s.inspeccionar_archivo(ruta.string());
    const auto propuestas = s.proponer_mapeo(*informacion);
    return *s.preparar_validacion(*s.leer_datos(ruta.string()), *propuestas, elecciones).resumen;
}

double guardada(const char* campo) {
    return std::stod(
        pruebas::importacion::texto(std::string("SELECT printf('%.4f', TOTAL(") + campo + ")) FROM ventas"));
}

double suma(const std::vector<Linea>& lineas, double Linea::*campo) {
    double r = 0;
    for (const Linea& l : lineas) r += l.*campo;
    return r;
}

}  // namespace

// The company's kept reading and the file's other columns are evidence, not
// a verdict: where they and the column's own shape or few proofs point two
// ways, the column is asked with both readings' sums and nothing suggested,
// and the console stores nothing until the choice, which then speaks for the
// file's other columns over the company's reading. A column with one reading
// admitted is read by it, and nothing is asked.
TEST(LecturaEntreCargas, LaEvidenciaQueNoEsUnaSePreguntaYLaElegidaGuardaLoQueDiceElArchivo) {
    struct Carga {
        std::vector<Linea> lineas;
        char sep = ',';
        std::set<std::string> por_elegir;  // the columns the window and the console ask
        Elecciones leer;                   // the choice of the re-run that stores the file
    };
    struct Caso {
        const char* que;
        std::vector<Carga> cargas;
    };
    std::vector<Linea> dos_por_ciento = con_punto(97, 12);
    for (int i = 0; i < 3; ++i) dos_por_ciento[i].venta = con_coma(tres(dos_por_ciento[i].venta_es) + "5");
    for (int i = 0; i < 3; ++i) dos_por_ciento[i].venta_es = std::stod(tres(dos_por_ciento[i].venta_es) + "5");
    for (const double v : {22.368, 31.125, 40.5}) dos_por_ciento.push_back({dia(12, 3), tres(v), "", v, 0});
    std::vector<Linea> cuatro_por_ciento = con_coma_decimal(92, 12);
    for (int i = 0; i < 4; ++i) cuatro_por_ciento[i].venta = dos(cuatro_por_ciento[i].venta_es);
    // Its whole thousands ("1.326") are of a form none of its proofs shares;
    // each line's cost shows them read as thousands.
    for (const long v : {1326L, 2419L, 5003L, 7100L})
        cuatro_por_ciento.push_back({dia(12, 4), pesos(v), con_coma(dos(v * 0.7)), double(v), v * 0.7});
    std::vector<Linea> junto_a_costos = pesos_enteros(40, 12);
    for (std::size_t i = 0; i < junto_a_costos.size(); ++i) {
        junto_a_costos[i].costo_es = 100 + i * 1.0464;
        char b[32];
        std::snprintf(b, sizeof b, "%.4f", junto_a_costos[i].costo_es);
        junto_a_costos[i].costo = b;
    }
    const std::vector<Caso> casos = {
        {"una empresa de punto decimal, luego pesos enteros con punto de miles",
         {{con_punto(40, 11)},
          {pesos_enteros(40, 12), ',', {"venta_neta", "costo_total"}, {{"venta_neta", Lectura::coma_decimal}}}}},
        {"una empresa de coma decimal, luego punto decimal con tres cifras",
         {{con_coma_decimal(60, 11), ';'},
          {tres_decimales(60, 12), ',', {"venta_neta", "costo_total"}, {{"venta_neta", Lectura::punto_decimal}}}}},
        {"pesos enteros con punto de miles junto a costos que prueban el punto",
         {{junto_a_costos, ',', {"venta_neta"}, {{"venta_neta", Lectura::coma_decimal}}}}},
        {"punto decimal con un 3 % de comas: la única lectura admitida", {{dos_por_ciento}}},
        {"coma decimal con un 4 % de puntos y miles que sus costos muestran: se lee sin preguntar",
         {{cuatro_por_ciento}}},
    };
    for (const Caso& c : casos) {
        pruebas::nueva_carpeta_aplicacion();
        double venta = 0, costo = 0;
        for (std::size_t k = 0; k < c.cargas.size(); ++k) {
            const Carga& carga = c.cargas[k];
            const std::string que = std::string(c.que) + ", carga " + std::to_string(k + 1);
            const fs::path ruta = escribir("carga" + std::to_string(k), carga.lineas, carga.sep);
            const core::validador::ResumenValidacion r = en_la_ventana(ruta);
            std::set<std::string> preguntadas;
            for (const auto& columna : r.lecturas_por_elegir) {
                preguntadas.insert(columna.campo);
                // Both readings with their sums, one of them what the file
                // means, and neither suggested.
                const double es =
                    suma(carga.lineas, columna.campo == "venta_neta" ? &Linea::venta_es : &Linea::costo_es);
                bool una_es = false;
                for (const auto& o : columna.opciones) {
                    EXPECT_FALSE(o.sugerida) << que;
                    una_es = una_es || std::abs(o.suma - es) < 0.005;
                }
                EXPECT_EQ(columna.opciones.size(), 2u) << que;
                EXPECT_TRUE(una_es) << que << ": " << columna.campo;
            }
            EXPECT_EQ(preguntadas, carga.por_elegir) << que;
            Consola s = por_consola(ruta, {});
            EXPECT_EQ(s.guardo, carga.por_elegir.empty()) << que << "\n" << s.salida;
            if (!carga.por_elegir.empty()) {
                // Each column asked is named, with the reading that stores it.
                for (const auto& campo : carga.por_elegir)
                    EXPECT_NE(s.salida.find("--leer " + campo + "="), std::string::npos) << que;
                for (const auto& [campo, lectura] : carga.leer)
                    EXPECT_NE(s.salida.find("--leer " + campo + "=" +
                                            std::string(core::calidad_datos_v3::fila(lectura).nombre)),
                              std::string::npos)
                        << que;
                EXPECT_EQ(pruebas::importacion::contar("SELECT COUNT(*) FROM cargas"), static_cast<std::int64_t>(k))
                    << que;
                // One re-run with the choice stores the file.
                s = por_consola(ruta, carga.leer);
                EXPECT_TRUE(s.guardo) << que << "\n" << s.salida;
            }
            venta += suma(carga.lineas, &Linea::venta_es);
            costo += suma(carga.lineas, &Linea::costo_es);
            EXPECT_NEAR(guardada("venta_neta"), venta, 0.005) << que;
            EXPECT_NEAR(guardada("costo_total"), costo, 0.005) << que;
        }
    }
}

// A lone proof against many dates read either way suggests nothing: both
// periods side by side, the one that lies in a single month saying so; the
// window marks neither button and the console stores nothing.
TEST(LecturaEntreCargas, UnaPruebaSolaNoSugiereNada) {
    pruebas::nueva_carpeta_aplicacion();
    // December 1 to 12 written month first, and one "13/12/2017".
    std::vector<Linea> diciembre;
    for (int k = 0; k < 20; ++k)
        for (int d = 1; d <= 12; ++d) {
            char b[16];
            std::snprintf(b, sizeof b, "12/%02d/2017", d);
            diciembre.push_back({b, "10", "7", 10, 7});
        }
    diciembre.push_back({"13/12/2017", "10", "7", 10, 7});
    const fs::path ruta = escribir("diciembre", diciembre);
    const auto r = en_la_ventana(ruta);
    ASSERT_EQ(r.lecturas_por_elegir.size(), 1u);
    const auto& fecha = r.lecturas_por_elegir[0];
    EXPECT_EQ(fecha.campo, "fecha");
    ASSERT_EQ(fecha.opciones.size(), 2u);
    EXPECT_EQ(core::normalizador::texto_boton(fecha, fecha.opciones[0]),
              "Leer con el día primero: 241 fechas, del 2017-01-12 al 2017-12-13, 200 fechas en meses que sus "
              "pruebas no muestran");
    EXPECT_EQ(core::normalizador::texto_boton(fecha, fecha.opciones[1]),
              "Leer con el mes primero: 241 fechas, del 2017-12-01 al 2017-12-13, en un solo mes");
    EXPECT_EQ(core::normalizador::detalle_boton(fecha, fecha.opciones[1]),
              "1 fecha como '13/12/2017' se lee con el día primero, el único orden que admite.");
    // The period card says what it leaves out until the choice; the net sale waits for nothing.
    namespace detalle = ui::importacion::validacion::detalle;
    EXPECT_EQ(detalle::nota_por_elegir(r.lecturas_por_elegir, "fecha"),
              "Sin las 220 fechas que admiten los dos órdenes: el periodo espera el orden que elijas.");
    EXPECT_EQ(detalle::nota_por_elegir(r.lecturas_por_elegir, "venta_neta"), "");
    const Consola s = por_consola(ruta, {});
    EXPECT_FALSE(s.guardo);
    EXPECT_NE(s.salida.find("No se sugiere ningún orden: tan pocas pruebas no pesan contra tantas fechas que admiten "
                            "los dos órdenes."),
              std::string::npos)
        << s.salida;
    EXPECT_EQ(s.salida.find("Se sugiere"), std::string::npos) << s.salida;
    EXPECT_EQ(pruebas::importacion::contar("SELECT COUNT(*) FROM cargas"), 0);
}

// The cells proving another reading than the one that decided a column are
// read by their only reading, whatever decided it: a month-first file with
// three day-first dates stores the same lines and dates with the order
// chosen or not, and says so before the commit.
TEST(LecturaEntreCargas, LasCeldasContrariasSiguenUnaSolaRegla) {
    std::vector<Linea> mes_primero;
    for (int d = 1; d <= 30; ++d) {
        char b[16];
        std::snprintf(b, sizeof b, "11/%02d/2017", d);
        mes_primero.push_back({b, "10", "7", 10, 7});
    }
    for (int i = 0; i < 3; ++i) mes_primero.push_back({"15/12/2017", "10", "7", 10, 7});
    std::string fechas;
    for (const Elecciones& leer : {Elecciones{}, Elecciones{{"fecha", Lectura::mes_primero}}}) {
        pruebas::nueva_carpeta_aplicacion();
        const fs::path ruta = escribir("noviembre", mes_primero);
        const auto r = en_la_ventana(ruta, leer);
        EXPECT_TRUE(r.lecturas_por_elegir.empty());
        EXPECT_TRUE(std::any_of(r.avisos_lectura.begin(), r.avisos_lectura.end(), [](const std::string& a) {
            return a.find("3 fechas como '15/12/2017' prueban otro orden contra") != std::string::npos &&
                   a.find("y se leerán con el único que admiten (líneas 32, 33, 34).") != std::string::npos;
        })) << ::testing::PrintToString(r.avisos_lectura);
        const Consola s = por_consola(ruta, leer);
        ASSERT_TRUE(s.guardo) << s.salida;
        EXPECT_EQ(pruebas::importacion::contar("SELECT COUNT(*) FROM ventas"), 33);
        const std::string guardadas = pruebas::importacion::texto(
            "SELECT group_concat(fecha, ' ') FROM (SELECT fecha FROM ventas ORDER BY fecha)");
        if (fechas.empty()) fechas = guardadas;
        EXPECT_EQ(guardadas, fechas);
        EXPECT_NE(guardadas.find("2017-12-15"), std::string::npos);
    }
}

namespace {

// A date of 2017 as a day-first or a month-first export writes it.
std::string escrita(int mes, int d, bool mes_primero) {
    char b[16];
    std::snprintf(b, sizeof b, "%02d/%02d/2017", mes_primero ? mes : d, mes_primero ? d : mes);
    return b;
}

// The stored day of each source line, in line order.
std::vector<std::string> dias_guardados() {
    const std::string t = pruebas::importacion::texto(
        "SELECT group_concat(fecha, ' ') FROM (SELECT substr(fecha, 1, 10) AS fecha FROM ventas ORDER BY fila_origen)");
    std::vector<std::string> r;
    for (std::size_t i = 0; i + 10 <= t.size(); i += 11) r.push_back(t.substr(i, 10));
    return r;
}

// An amount as a Spanish ("1.706,18") or an English ("1,706.18") export
// writes it, with `decimales` digits.
std::string estilo(double v, int decimales, bool espanol) {
    char b[32];
    std::snprintf(b, sizeof b, "%.*f", decimales, v);
    std::string s = b;
    const std::size_t punto = s.find('.');
    std::string entera = s.substr(0, punto), resto = s.substr(punto + 1);
    std::string agrupada;
    for (std::size_t i = 0; i < entera.size(); ++i) {
        if (i > 0 && (entera.size() - i) % 3 == 0) agrupada += espanol ? '.' : ',';
        agrupada += entera[i];
    }
    return agrupada + (espanol ? ',' : '.') + resto;
}

}  // namespace

// Contrary proofs beyond a handful of slips are a second system's lines,
// whose ambiguous cells look exactly like the first's: such a column is
// asked however the majority falls (nothing stored by the console, no
// suggestion the file's proofs contradict), unless every line holding one of
// its ambiguous cells proves its system in its other cells, and is then read
// by it. A handful of slips is read by the rest. Each file is held against
// what it means: every line on its own day, the sums it writes.
TEST(LecturaEntreCargas, LasLineasDeOtroSistemaSePreguntanOSeLeenComoSuLinea) {
    struct Caso {
        const char* que;
        std::vector<Linea> lineas;
        std::vector<std::string> dias;  // what each line's date means
        char sep;
        bool preguntada;
    };
    // Five weeks of day-first dates, one line a day, `otras` lines in every
    // hundred written month first by another office.
    const auto fechas = [](int otras, int proporcion) {
        Caso c{"", {}, {}, ',', false};
        int i = 0;
        for (int mes = 3; mes <= 4; ++mes)
            for (int d = mes == 3 ? 6 : 1; d <= (mes == 3 ? 31 : 9); ++d, ++i)
                for (int vez = 0; vez < 10; ++vez) {
                    const bool otra = ((i * 10 + vez) * proporcion) % 100 < otras;
                    c.lineas.push_back({escrita(mes, d, otra), "10.50", "7.25", 10.5, 7.25});
                    c.dias.push_back(dia(mes, d));
                }
        return c;
    };
    Caso tres = fechas(0, 1);
    for (const int k : {60, 70, 80}) tres.lineas[k].fecha = escrita(3, 14 + k / 10, true);
    for (const int k : {60, 70, 80}) tres.dias[k] = dia(3, 14 + k / 10);
    tres.que = "fechas con tres deslices del mes primero";
    Caso cinco = fechas(5, 37), doce = fechas(12, 37);
    cinco.que = "fechas con un 5 % del mes primero", cinco.preguntada = true;
    doce.que = "fechas con un 12 % del mes primero", doce.preguntada = true;
    // A Spanish ";" file with one line in twenty in English style, whose
    // costs are written with three decimals ("22.368"): in the first every
    // English line proves its style in its net sale ("1,706.18"), in the
    // second most English nets read either way too ("45.368").
    const auto importes = [](bool prueban) {
        Caso c{"", {}, {}, ';', false};
        for (int i = 0; i < 400; ++i) {
            const bool ingles = i % 20 == 7;
            const double v = i % 3 == 0 ? 1706.184 + i : 22.368 + i % 900, costo = 22.368 + i % 500;
            const int decimales = prueban || !ingles ? 2 : 3, de_costo = ingles ? 3 : 2;
            const double es = decimales == 2 ? std::round(v * 100) / 100 : v;
            const double costo_es = de_costo == 2 ? std::round(costo * 100) / 100 : costo;
            c.lineas.push_back({dia(12, 1 + i % 28), estilo(es, decimales, !ingles),
                                estilo(costo_es, de_costo, !ingles), es, costo_es});
            c.dias.push_back(c.lineas.back().fecha);
            c.lineas.back().fecha = escrita(12, 1 + i % 28, false);
        }
        return c;
    };
    Caso resueltos = importes(true), ambiguos = importes(false);
    resueltos.que = "coma con miles y un 5 % de líneas en inglés que lo prueban";
    ambiguos.que = "coma con miles y un 5 % de líneas en inglés que no lo prueban", ambiguos.preguntada = true;
    for (const Caso& c : {tres, cinco, doce, resueltos, ambiguos}) {
        pruebas::nueva_carpeta_aplicacion();
        const fs::path ruta = escribir("sistemas", c.lineas, c.sep);
        const core::validador::ResumenValidacion r = en_la_ventana(ruta);
        EXPECT_EQ(!r.lecturas_por_elegir.empty(), c.preguntada) << c.que;
        for (const auto& columna : r.lecturas_por_elegir) {
            for (const auto& o : columna.opciones) {
                // No suggestion puts dates outside the months the proofs show.
                if (o.sugerida) EXPECT_EQ(o.fuera, 0) << c.que;
            }
            // Every reading the proofs admit would store lines wrong: the
            // window says so, and offers to leave the file unloaded.
            EXPECT_NE(core::normalizador::ninguna_lectura_fiel(columna), "") << c.que;
        }
        const Consola s = por_consola(ruta, {});
        EXPECT_EQ(s.guardo, !c.preguntada) << c.que << "\n" << s.salida;
        if (c.preguntada) {
            EXPECT_EQ(pruebas::importacion::contar("SELECT COUNT(*) FROM ventas"), 0) << c.que;
            // The console's error line says what the window says, and why:
            // the English lines' "29.368" are thousands of no proof's form,
            // which any reading of the amounts would read as thousands, and
            // no line shows them so: no reading is admitted.
            EXPECT_NE(s.salida.find("sus pruebas se dividen entre ellas más allá de unos pocos deslices"),
                      std::string::npos)
                << c.que << "\n"
                << s.salida;
            const bool fecha = std::any_of(r.lecturas_por_elegir.begin(), r.lecturas_por_elegir.end(),
                                           [](const auto& columna) { return columna.campo == "fecha"; });
            EXPECT_NE(s.salida.find(fecha ? "ningún orden deja todas las fechas en los meses que muestran sus pruebas"
                                          : "ninguna lectura se admite: las que sus pruebas no contradicen leerían "
                                            "como miles más que unos pocos valores de una forma que ninguna de sus "
                                            "pruebas comparte, y nada muestra que lo sean"),
                      std::string::npos)
                << c.que << "\n"
                << s.salida;
            continue;
        }
        EXPECT_EQ(dias_guardados(), c.dias) << c.que;
        EXPECT_NEAR(guardada("venta_neta"), suma(c.lineas, &Linea::venta_es), 0.005) << c.que;
        EXPECT_NEAR(guardada("costo_total"), suma(c.lineas, &Linea::costo_es), 0.005) << c.que;
    }
}

// A suggestion never contradicts a proof the file holds, and a company's
// kept reading whose store does not say whether it groups thousands makes
// no three-decimal amount a thousands group: each file is asked, nothing
// stored, and no reading the file proves against is suggested.
TEST(LecturaEntreCargas, NadaQueElArchivoContradigaSeSugiereNiSeLeeSinPreguntar) {
    // Net sales and costs under 1,000 with three decimals, one net "12.50".
    std::vector<Linea> tres_cifras;
    for (int i = 0; i < 100; ++i) {
        const double v = 100 + i * 7.125, c = 70 + i * 3.375;
        tres_cifras.push_back({dia(12, 1 + i % 28), tres(v), tres(c), v, c});
    }
    tres_cifras[5].venta = "12.50", tres_cifras[5].venta_es = 12.5;
    struct Caso {
        const char* que;
        char sep;
        bool empresa_sin_agrupar;  // a first load, then a store with no record of grouping
    };
    for (const Caso& c : {Caso{"punto y coma, tres decimales y un '12.50'", ';', false},
                          Caso{"empresa de coma sin registro de miles, luego tres decimales", ',', true}}) {
        pruebas::nueva_carpeta_aplicacion();
        if (c.empresa_sin_agrupar) {
            ASSERT_TRUE(por_consola(escribir("coma", con_coma_decimal(40, 11), ';'), {}).guardo) << c.que;
            pruebas::importacion::abrir().exec("UPDATE lecturas_empresa SET agrupa_miles=NULL");
        }
        std::vector<Linea> lineas = tres_cifras;
        if (c.empresa_sin_agrupar) lineas[5] = {dia(12, 6), tres(142.625), tres(91.875), 142.625, 91.875};
        const fs::path ruta = escribir("tres", lineas, c.sep);
        const core::validador::ResumenValidacion r = en_la_ventana(ruta);
        EXPECT_FALSE(r.lecturas_por_elegir.empty()) << c.que;
        for (const auto& columna : r.lecturas_por_elegir)
            for (const auto& o : columna.opciones)
                EXPECT_FALSE(o.sugerida && o.lectura == Lectura::coma_decimal) << c.que << ": " << columna.campo;
        const Consola s = por_consola(ruta, {});
        EXPECT_FALSE(s.guardo) << c.que << "\n" << s.salida;
        EXPECT_EQ(pruebas::importacion::contar("SELECT COUNT(*) FROM cargas"), c.empresa_sin_agrupar ? 1 : 0) << c.que;
    }
}

// A Spanish file ("1.706,18") holding ten lines of another system written
// with a point and three decimals ("731.940"): no reading reads its amounts
// by what the file proves. The window asks, says why and offers to leave the
// file unloaded; the reading its proofs admit would read those cells as
// thousands no line shows (each line's net sale and cost are read either way
// alike), so a choice, which reads only what nothing contradicts, may not
// make it: every button says why it is not admitted, and the console stores
// nothing and says the file cannot be loaded. With two such lines the window
// asks nothing and tells them, unread, with their lines.
TEST(LecturaEntreCargas, UnaFormaQueNingunaPruebaComparteOfreceNoCargarPrimero) {
    const auto archivo = [](int ajenas) {
        std::vector<Linea> r;
        for (int i = 0; i < 120; ++i) {
            const bool otra = i % 12 == 7 && i / 12 < ajenas;
            const double v = otra ? 731.94 + i : i % 2 ? 1706.18 + i : 706.18 + i, c = std::round(v * 75) / 100;
            r.push_back(
                {dia(5, 1 + i % 28), otra ? tres(v) : estilo(v, 2, true), otra ? tres(c) : estilo(c, 2, true), v, c});
        }
        return r;
    };
    pruebas::nueva_carpeta_aplicacion();
    const fs::path diez = escribir("diez", archivo(10), ';');
    const core::validador::ResumenValidacion r = en_la_ventana(diez);
    ASSERT_EQ(r.lecturas_por_elegir.size(), 2u);
    ui::importacion::validacion::PantallaValidacion p(r, {});
    ASSERT_EQ(p.botones_por_elegir.size(), 4u);
    for (const QPushButton* b : p.botones_por_elegir) EXPECT_FALSE(b->isEnabled()) << b->text().toStdString();
    const auto& neta = r.lecturas_por_elegir[0];
    ASSERT_EQ(neta.campo, "venta_neta");
    const auto coma = std::find_if(neta.opciones.begin(), neta.opciones.end(),
                                   [](const auto& o) { return o.lectura == Lectura::coma_decimal; });
    ASSERT_NE(coma, neta.opciones.end());
    EXPECT_FALSE(coma->admitida);
    EXPECT_EQ(core::normalizador::texto_boton(neta, *coma),
              "Leer con coma decimal: no se admite, nada muestra que 10 valores como '738.940' sean miles");
    EXPECT_FALSE(p.boton_importar->isEnabled());
    QPushButton* no_cargar = nullptr;
    for (QPushButton* b : p.findChildren<QPushButton*>())
        if (b->text() == QString::fromUtf8("No cargar este archivo")) no_cargar = b;
    ASSERT_NE(no_cargar, nullptr);
    QSignalSpy volver(&p, &ui::PantallaValidacionBase::volver_solicitado);
    no_cargar->click();
    EXPECT_EQ(volver.count(), 1);
    const Consola s = por_consola(diez, {});
    EXPECT_FALSE(s.guardo);
    EXPECT_NE(
        s.salida.find("así no se puede cargar; lo más seguro es no cargarlo y pedir una exportación de uno solo."),
        std::string::npos)
        << s.salida;
    EXPECT_EQ(s.salida.find("--leer venta_neta="), std::string::npos) << s.salida;
    EXPECT_EQ(pruebas::importacion::contar("SELECT COUNT(*) FROM sqlite_master WHERE name='ventas'") == 0 ||
                  pruebas::importacion::contar("SELECT COUNT(*) FROM ventas") == 0,
              true);

    const fs::path dos = escribir("dos", archivo(2), ';');
    const core::validador::ResumenValidacion d = en_la_ventana(dos);
    EXPECT_TRUE(d.lecturas_por_elegir.empty());
    EXPECT_TRUE(std::any_of(d.avisos_lectura.begin(), d.avisos_lectura.end(), [](const std::string& a) {
        return a.find("una forma que ninguna de sus pruebas comparte") != std::string::npos &&
               a.find("no se leerán (líneas 9, 21)") != std::string::npos;
    }));
}

// A cell of a form none of the proofs standing for its column's reading
// writes ("731.940" beside "1.706,18") is never read unasked as that
// reading's thousands, whatever road reads the column: its own proofs, the
// company's kept reading (whose proofs are the forms of its earlier loads),
// its reading by line, or the reading chosen for the file's other column it
// follows. Up to three such cells are left unread, told with their lines;
// more make the column wait, nothing stored. A choice for the column itself
// reads only what nothing contradicts: where no line shows those cells read
// as thousands, it leaves a handful unread, told with their lines, and more
// refuse it. Each road is held, through the real console import, with none,
// two and ten such cells, against what its file means.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "core/entrada/calidad_datos.hpp"
#include "core/servicios/importacion/archivo_de_importes.hpp"

using core::calidad_datos_v3::Lectura;
using core::calidad_datos_v3::LecturasCampo;
using namespace pruebas::importes;

namespace {

const double NaN = std::nan("");

// The cells of another system's form a file's lines write, each at its line.
bool ajena(int i, int ajenas) { return i % 12 == 7 && i / 12 < ajenas; }

// A ";" file whose costs are written with a decimal comma and three
// decimals ("5,800", read either way; all under 1,000) and prove nothing.
// Without `pruebas` its price and net sale are written so too ("248,375"):
// nothing in it proves either reading, and the company's kept reading reads
// it; with them they are in Spanish style ("1.706,18"), and the costs are
// read by the reading of the others. `ajenas` of its costs are written with
// a point instead ("5.800"), a form none of the proofs standing for that
// reading wrote; they mean what the point reads.
Archivo costos_de_tres_decimales(int ajenas, bool pruebas) {
    Archivo a;
    a.separador = ';';
    for (int i = 0; i < 120; ++i) {
        Linea l;
        l.fecha = l.dia = iso(pruebas ? 7 : 6, 1 + i % 28);
        // Costs 8 to 125 times under the net sale: no line's cost and net
        // sale say which reading is theirs.
        const double p = pruebas ? (i % 2 ? 1706.18 + i : 706.18 + i) : 148.125 + i;
        const double c = pruebas ? 30.8 + 0.75 * i : 5.8 + 0.2 * i;
        l.precio = pruebas ? es(p) : imp(coma(p, 3), p);
        l.neta = pruebas ? es(p * 1.5) : imp(coma(p + 100.25, 3), p + 100.25);
        l.costo = ajena(i, ajenas) ? imp(punto(c, 3), NaN) : imp(coma(c, 3), c);
        a.lineas.push_back(l);
    }
    return a;
}

// A ";" file in Spanish style with one line in ten from a point-decimal
// system that proves it in its price ("261.96") and net sale ("731.94") and
// writes its costs with two decimals or three ("81.76", "81.760"): the cost
// column holds both systems' proofs and is read by line. `ajenas` lines of
// the majority write a small cost with a point and three decimals
// ("31.249", 8 to 125 times under their net sale: neither reading of it is
// of one order with it, nor a factor near 1,000 from it), a form none of
// the majority's cost proofs writes; one cost in
// nine of the majority is written with a comma and three decimals
// ("22,368", read either way), which the majority's reading reads.
Archivo dos_sistemas(int ajenas) {
    Archivo a;
    a.separador = ';';
    for (int i = 0; i < 120; ++i) {
        Linea l;
        l.fecha = l.dia = iso(8, 1 + i % 28);
        if (i % 10 == 4) {
            const double p = 261.96 + i, n = 731.94 + i, c = 81.76 + i;
            l.precio = imp(punto(p, 2), p);
            l.neta = imp(punto(n, 2), n);
            l.costo = imp(punto(c, i % 20 == 4 ? 2 : 3), c);
        } else {
            const double p = i % 2 ? 1706.18 + i : 706.18 + i;
            l.precio = es(p);
            l.neta = es(p * 1.5);
            l.costo = ajena(i, ajenas) ? imp(punto(27.749 + 0.5 * i, 3), NaN)
                      : i % 9 == 8     ? imp(coma(22.368 + i, 3), 22.368 + i)
                                       : es(p * 0.75);
        }
        a.lineas.push_back(l);
    }
    return a;
}

// The Spanish file of `espanol` whose other system's lines are `ajenas`: the
// cells of those lines are left unread where the file is stored.
Archivo espanol_sin_leer(int ajenas) {
    Archivo a = espanol(ajenas, false);
    for (Linea& l : a.lineas)
        if (l.neta.texto.find(',') == std::string::npos) l.precio.valor = l.neta.valor = l.costo.valor = NaN;
    return a;
}

}  // namespace

TEST(FormasDeLasPruebas, NingunCaminoLeeComoMilesUnaFormaQueNingunaPruebaComparte) {
    struct Caso {
        const char* camino;
        int ajenas;
        // The company's earlier load, where the road is its kept reading.
        std::optional<Archivo> antes;
        // The file, with what it stores where it stores.
        Archivo archivo;
        LecturasCampo eleccion;
        bool guarda;
        // Parts of the notices of a file that stores, or of the refusal of
        // one asked.
        std::vector<std::string> partes;
        // Parts of the refusal of the same file without the choice, where
        // the choice is the road and the file is asked without it.
        std::vector<std::string> sin_elegir = {};
    };
    const LecturasCampo ninguna;
    std::vector<Caso> casos;
    for (const int n : {0, 2, 10}) {
        const bool pocas = n > 0 && n <= 3, muchas = n > 3;
        const auto si = [&](std::vector<std::string> con_pocas, std::vector<std::string> con_muchas) {
            return pocas ? con_pocas : muchas ? con_muchas : std::vector<std::string>{};
        };
        // Its own proofs all write their decimals: beyond a handful asked,
        // and with nothing in those lines to show their reading, no reading
        // loads the file.
        casos.push_back({"sus propias pruebas", n, std::nullopt, espanol_sin_leer(n), ninguna, !muchas,
                         si({"una forma que ninguna de sus pruebas comparte: todas escriben los decimales con coma",
                             "no se leerán (líneas 9, 21)"},
                            {"una forma que ninguna de sus pruebas comparte", "así no se puede cargar",
                             "lo más seguro es no cargarlo"})});
        casos.push_back({"la lectura guardada de la empresa", n, espanol(0, false), costos_de_tres_decimales(n, false),
                         ninguna, !muchas,
                         si({"una forma que ninguna de las pruebas de la empresa comparte: sus cargas escriben los "
                             "decimales con coma en todos sus importes",
                             "no se leerán (líneas 9, 21)"},
                            {"ninguna de esas pruebas comparte", "--leer costo_unitario="})});
        // A choice reads only what nothing contradicts: the cells of its
        // column of a form no proof shares, which no line shows read as
        // thousands, it leaves unread, told with their lines, and beyond a
        // handful it is refused.
        casos.push_back(
            {"una lectura elegida", n, std::nullopt, espanol_sin_leer(n), elegida("venta_neta", Lectura::coma_decimal),
             !muchas,
             si({"se leerá con coma decimal, la lectura elegida",
                 "2 valores como '738.940' admiten las dos lecturas (738.94 o 738940), una forma que ninguna de sus "
                 "pruebas comparte: todas escriben los decimales con coma ('1.059,27'): no se leerán (líneas 9, 21): "
                 "esas líneas se guardarán sin venta neta"},
                {"no se puede leer con coma decimal, la lectura elegida: 10 valores como '738.940' (líneas 9, 21, ",
                 "sus líneas no muestran que sean miles", "así no se puede cargar"})});
        // Read by line, the notice of the cells the majority's reading reads
        // names one of them, with their lines; unchosen, a handful of
        // another form on the majority's lines are left unread.
        const std::string leidas = "valores como '30,368' se leerán como 30.368, no como 30368 (líneas 10, 19, 28";
        if (pocas)
            casos.push_back({"las líneas de dos sistemas, sin elegir",
                             n,
                             std::nullopt,
                             dos_sistemas(n),
                             ninguna,
                             true,
                             {leidas, "no se leerán (líneas 9, 21)"}});
        casos.push_back(
            {"la lectura por línea", n, std::nullopt, dos_sistemas(n), por_linea("costo_unitario"), !muchas,
             n == 0  ? std::vector<std::string>{leidas}
             : pocas ? std::vector<std::string>{"se leerá por línea, la lectura elegida", leidas,
                                                "2 valores como '31.249' admiten las dos lecturas (31.249 o 31249), "
                                                "una forma que ninguna de sus pruebas comparte: todas escriben los "
                                                "decimales con coma ('529,64'), en un archivo que junta líneas de "
                                                "dos sistemas: no se leerán (líneas 9, 21)"}
                     : std::vector<std::string>{"no se puede leer por línea, la lectura elegida: 10 valores como "
                                                "'31.249' (líneas 9, 21, 33, 45, 57, 69, 81, 93, 105, 117)",
                                                "sus líneas no muestran que sean miles", "así no se puede cargar"},
             muchas ? std::vector<std::string>{"así no se puede cargar", "lo más seguro es no cargarlo"}
                    : std::vector<std::string>{}});
        casos.push_back({"la lectura elegida de otra columna", n, std::nullopt, costos_de_tres_decimales(n, true),
                         elegida("venta_neta", Lectura::coma_decimal), !muchas,
                         si({"una forma que ninguna de las pruebas de la columna 'Venta Neta' comparte",
                             "no se leerán (líneas 9, 21)"},
                            {"la columna 'Venta Neta', cuya lectura seguiría", "--leer costo_unitario="})});
    }
    for (const Caso& c : casos) {
        const std::string que = std::string(c.camino) + ", " + std::to_string(c.ajenas) + " celdas ajenas";
        pruebas::nueva_carpeta_aplicacion();
        std::int64_t guardadas = 0;
        if (c.antes) {
            const Resultado r = importar(escribir(*c.antes, "antes.csv"), {});
            ASSERT_EQ(r.error, "") << que << "\n" << r.salida;
            guardadas = static_cast<std::int64_t>(c.antes->lineas.size());
        }
        const auto ruta = escribir(c.archivo);
        if (!c.sin_elegir.empty()) {
            const Resultado r = importar(ruta, {});
            EXPECT_NE(r.error, "") << que;
            for (const std::string& parte : c.sin_elegir)
                EXPECT_NE((r.salida + r.error).find(parte), std::string::npos) << que << ": " << parte << "\n"
                                                                               << r.salida << r.error;
            EXPECT_TRUE(nada_guardado(guardadas)) << que;
        }
        const Resultado r = importar(ruta, c.eleccion);
        for (const std::string& parte : c.partes)
            EXPECT_NE((r.salida + r.error).find(parte), std::string::npos) << que << ": " << parte << "\n"
                                                                           << r.salida << r.error;
        if (!c.guarda) {
            EXPECT_NE(r.error, "") << que;
            EXPECT_TRUE(nada_guardado(guardadas)) << que;
            continue;
        }
        ASSERT_EQ(r.error, "") << que << "\n" << r.salida;
        EXPECT_EQ(pruebas::importacion::contar("SELECT COUNT(*) FROM ventas"),
                  guardadas + static_cast<std::int64_t>(c.archivo.lineas.size()))
            << que;
        std::vector<const Archivo*> archivos = {&c.archivo};
        if (c.antes) archivos.push_back(&*c.antes);
        EXPECT_EQ(sumas_guardadas(), sumas_del_archivo(archivos)) << que << "\n" << r.salida;
    }
}

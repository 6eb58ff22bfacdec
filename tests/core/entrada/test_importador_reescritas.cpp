// A re-export of a stored period written otherwise (names in capitals, a
// client code in lower case) has new fingerprints: the validation counts the
// lines that match stored ones on date, document, codes and amounts, and the
// commit stores them but says so.
#include <gtest/gtest.h>

#include "core/entrada/importador.hpp"
#include "core/entrada/importador_soporte.hpp"

using namespace pruebas::importacion;

namespace {

// Two documents of one month; F-2 holds the same line twice.
const std::vector<std::string> ENERO = {
    "2024-01-05,F-1,Factura,Vigente,C1,Ana López,V1,A1,Café,2,100,116",
    "2024-01-05,F-1,Factura,Vigente,C1,Ana López,V1,A2,Té,1,50.1,58.12",
    "2024-01-06,F-2,Factura,Vigente,C2,Beto,V1,A1,Café,1,50,58",
    "2024-01-06,F-2,Factura,Vigente,C2,Beto,V1,A1,Café,1,50,58",
};

std::int64_t reescritas(const std::string& nombre, const std::vector<std::string>& lineas) {
    return core::cargador_ui::comprobar_carga_nueva(validar(archivo(nombre, lineas)).clasificado).lineas_reescritas;
}

}  // namespace

TEST(ImportadorReescritas, CuentaLasLineasGuardadasEscritasDeOtraForma) {
    pruebas::nueva_carpeta_aplicacion();
    EXPECT_EQ(reescritas("antes.csv", ENERO), 0);  // nothing stored yet
    ASSERT_EQ(importar(archivo("enero.csv", ENERO)).estado, "COMPLETADA");

    struct Caso {
        const char* nombre;
        std::vector<std::string> lineas;
        std::int64_t esperadas;
    };
    const Caso casos[] = {
        {"nombres en mayúsculas",
         {"2024-01-05,F-1,Factura,Vigente,C1,ANA LÓPEZ,V1,A1,CAFÉ,2,100,116",
          "2024-01-05,F-1,Factura,Vigente,C1,ANA LÓPEZ,V1,A2,TÉ,1,50.1,58.12",
          "2024-01-06,F-2,Factura,Vigente,C2,BETO,V1,A1,CAFÉ,1,50,58",
          "2024-01-06,F-2,Factura,Vigente,C2,BETO,V1,A1,CAFÉ,1,50,58"},
         4},
        // The other document is the stored one as it is: only F-1 counts.
        {"código de cliente en minúsculas",
         {"2024-01-05,F-1,Factura,Vigente,c1,Ana López,V1,A1,Café,2,100,116",
          "2024-01-05,F-1,Factura,Vigente,c1,Ana López,V1,A2,Té,1,50.1,58.12", ENERO[2], ENERO[3]},
         2},
        {"código de producto en minúsculas", {"2024-01-05,F-1,Factura,Vigente,C1,Ana López,V1, a1 ,Café,2,100,116"}, 1},
        // Each stored line answers one line of the file.
        {"más copias que las guardadas",
         {"2024-01-06,F-2,Factura,Vigente,C2,BETO,V1,A1,Café,1,50,58",
          "2024-01-06,F-2,Factura,Vigente,C2,BETO,V1,A1,Café,1,50,58",
          "2024-01-06,F-2,Factura,Vigente,C2,BETO,V1,A1,Café,1,50,58"},
         2},
        // The stored line is matched by its identical copy first.
        {"la línea guardada y su copia reescrita",
         {ENERO[0], "2024-01-05,F-1,Factura,Vigente,C1,ANA,V1,A1,Café,2,100,116"},
         0},
        {"mismos importes en otro documento", {"2024-01-05,F-9,Factura,Vigente,C1,ANA LÓPEZ,V1,A1,Café,2,100,116"}, 0},
        {"mismos importes en otra fecha", {"2024-01-07,F-1,Factura,Vigente,C1,ANA LÓPEZ,V1,A1,Café,2,100,116"}, 0},
        {"otro importe", {"2024-01-05,F-1,Factura,Vigente,C1,ANA LÓPEZ,V1,A2,Té,1,50.1,58.13"}, 0},
        {"otro cliente", {"2024-01-05,F-1,Factura,Vigente,C2,Ana López,V1,A1,Café,2,100,116"}, 0},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        EXPECT_EQ(reescritas(std::string(c.nombre) + ".csv", c.lineas), c.esperadas);
    }
    const auto revision =
        core::cargador_ui::comprobar_carga_nueva(validar(archivo("uno.csv", casos[2].lineas)).clasificado);
    EXPECT_EQ(revision.aviso,
              "1 línea del archivo coincide con ventas ya guardadas en fecha, documento, cliente, producto e importes "
              "y solo cambia cómo están escritos sus nombres o códigos. Se guardará como una venta nueva: si el "
              "archivo es una nueva exportación de un periodo ya cargado, importarlo duplicará esas ventas.");
}

// The commit stores the lines (the user agreed) and its report says so; the
// next re-export finds both spellings stored.
TEST(ImportadorReescritas, LaConfirmacionLasGuardaYLoAvisa) {
    pruebas::nueva_carpeta_aplicacion();
    ASSERT_EQ(importar(archivo("enero.csv", ENERO)).estado, "COMPLETADA");
    std::vector<std::string> mayusculas = {"2024-01-05,F-1,Factura,Vigente,C1,ANA LÓPEZ,V1,A1,CAFÉ,2,100,116",
                                           "2024-01-06,F-2,Factura,Vigente,C2,BETO,V1,A1,CAFÉ,1,50,58",
                                           "2024-02-01,F-3,Factura,Vigente,C2,BETO,V1,A1,CAFÉ,1,50,58"};
    const auto r = importar(archivo("enero_mayusculas.csv", mayusculas));
    ASSERT_EQ(r.estado, "COMPLETADA");
    EXPECT_EQ(r.filas_insertadas, 3);
    EXPECT_EQ(r.lineas_reescritas, 2);
    ASSERT_FALSE(r.advertencias.empty());
    EXPECT_EQ(r.advertencias.back().rfind("2 líneas del archivo coinciden con ventas ya guardadas", 0), 0u);
    EXPECT_NE(r.advertencias.back().find("Se guardaron como ventas nuevas"), std::string::npos);
    EXPECT_EQ(contar("SELECT COUNT(*) FROM ventas"), 7);

    // In lower case now: both stored spellings of F-1's first line answer it.
    EXPECT_EQ(reescritas("enero_minusculas.csv", {"2024-01-05,F-1,Factura,Vigente,C1,ana lópez,V1,A1,café,2,100,116",
                                                  "2024-01-05,F-1,Factura,Vigente,C1,ana lópez,V1,A1,café,2,100,116",
                                                  "2024-01-05,F-1,Factura,Vigente,C1,ana lópez,V1,A1,café,2,100,116"}),
              2);
}

// The import and the check of the store around it: the commit folds its log
// and vouches for the store it leaves, so the next process needs only the
// page check, and that check still refuses a store damaged since, before the
// import writes anything.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "almacen_prueba.hpp"
#include "core/bootstrap_bd.hpp"
#include "core/database.hpp"
#include "core/importador_confirmacion.hpp"
#include "importador_soporte.hpp"
#include "soporte/entorno.hpp"

using namespace pruebas::importacion;
namespace fs = std::filesystem;
namespace bd = core::bootstrap_bd;

namespace {

std::string registro() { return pruebas::leer_archivo(core::database::DB_PATH().string() + ".integridad"); }

std::uintmax_t bytes_wal() {
    std::error_code e;
    const auto n = fs::file_size(core::database::DB_PATH().string() + "-wal", e);
    return e ? 0 : n;
}

}  // namespace

TEST(ImportadorVerificacion, LaCargaDejaLaBaseAvaladaYLaRevisionRapidaRechazaUnDanoPosterior) {
    pruebas::nueva_carpeta_aplicacion();
    bd::detalle::olvidar_verificaciones();
    almacen_prueba::Captura silencio;
    ASSERT_EQ(bd::asegurar_base_actual().integrity_check, "ok");

    // Enough lines for pages the damage below can hit away from the schema.
    std::vector<std::string> lineas;
    for (int i = 1; i <= 3000; ++i) {
        char linea[200];
        std::snprintf(linea, sizeof linea,
                      "2024-01-%02d,F-%d,Factura,Vigente,C%d,Cliente %d,V1,A%d,Producto %d,1,%d,%d", i % 28 + 1, i,
                      i % 40, i % 40, i % 60, i % 60, 100 + i, 116 + i);
        lineas.push_back(linea);
    }
    const auto ruta_enero = archivo("enero.csv", lineas);
    const Validado v = validar(ruta_enero);
    {
        core::importador::ConfirmacionCarga confirmacion(core::importador::Via::interfaz, ruta_enero, "EMPRESA PRUEBA",
                                                         v.hash);
        ASSERT_FALSE(confirmacion.duplicado());
        const auto carga = confirmacion.guardar(v.clasificado, v.propuestas, 3000);
        // The counts read back after the log was folded agree with the insert.
        EXPECT_EQ(carga.ventas.filas_insertadas, 3000);
        EXPECT_EQ(carga.fila.lineas, 3000);
        EXPECT_EQ(carga.fila.lineas_venta.value_or(0) + carga.fila.lineas_ajuste.value_or(0), 3000);
        // What the commit left is vouched for: the log is empty and the
        // record names the file as it stands.
        EXPECT_EQ(bytes_wal(), 0u);
        EXPECT_EQ(registro().rfind("integridad-ok-v2 ", 0), 0u) << registro();
    }
    EXPECT_EQ(contar("SELECT COUNT(*) FROM ventas"), 3000);

    // A later process runs the page check only.
    bd::detalle::olvidar_verificaciones();  // a later process
    const int completas = bd::detalle::verificaciones_completas();
    const int rapidas = bd::detalle::verificaciones_rapidas();
    EXPECT_EQ(bd::asegurar_base_actual().integrity_check, "ok");
    EXPECT_EQ(bd::detalle::verificaciones_completas(), completas);
    EXPECT_EQ(bd::detalle::verificaciones_rapidas(), rapidas + 1);

    // Damage under the vouched file state: the next import is refused by the
    // page check with its answer, and the store keeps every byte.
    const auto ruta = core::database::DB_PATH();
    const long long paginas = static_cast<long long>(fs::file_size(ruta) / 4096);
    ASSERT_GT(paginas, 60);
    ASSERT_TRUE(almacen_prueba::danar_pagina_sin_rastro(paginas - 20));
    const std::string bytes = pruebas::leer_archivo(ruta);
    bd::detalle::olvidar_verificaciones();  // a later process
    const auto febrero =
        archivo("febrero.csv", {"2024-02-05,F-9001,Factura,Vigente,C1,Cliente 1,V1,A1,Producto 1,1,10,11.6"});
    EXPECT_NE(almacen_prueba::mensaje_de([&] { importar(febrero); }).find("SQLite quick_check: "), std::string::npos);
    EXPECT_EQ(bd::detalle::verificaciones_completas(), completas);
    EXPECT_EQ(pruebas::leer_archivo(ruta), bytes);
}

// The console import of a month on a disk that fills around its commit (a
// small disk of the data folder's own, plataforma/disco.hpp, set through
// DORVA_PRUEBA_DISCO): before the commit nothing is stored and the words say
// so; right after it the lines are stored and the words say what was saved,
// what was not, and that the disk is full, never that nothing was saved nor
// that permissions are to blame. Either way the store reads whole, holds no
// log left behind by the failed write, and the same month, imported again
// with room, completes: its lines once, its analysis done.
#include <gtest/gtest.h>

#include <SQLiteCpp/Database.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "core/almacen/almacen_prueba.hpp"
#include "core/almacen/database.hpp"
#include "core/consola/consola_proceso.hpp"
#include "core/plataforma/fechas.hpp"
#include "core/servicios/historial_generado.hpp"
#include "core/servicios/historial_por_meses.hpp"
#include "soporte/entorno.hpp"

namespace {

namespace fs = std::filesystem;
using pruebas::consola_proceso::consola;
using pruebas::consola_proceso::Salida;

constexpr int SIN_GUARDAR = 1;
constexpr int PENDIENTE = 3;

std::uintmax_t ocupado(const fs::path& carpeta) {
    std::uintmax_t total = 0;
    for (const auto& e : fs::recursive_directory_iterator(carpeta))
        if (e.is_regular_file()) total += e.file_size();
    return total;
}

void copiar(const fs::path& desde, const fs::path& a) {
    fs::remove_all(a);
    fs::copy(desde, a, fs::copy_options::recursive);
}

long long contar(const fs::path& raiz, const std::string& sql) {
    SQLite::Database con((raiz / "data" / "orbel_comercial.db").string(), SQLite::OPEN_READONLY);
    return con.execAndGet(sql).getInt64();
}

std::uintmax_t tamano_log(const fs::path& raiz) {
    std::error_code e;
    const auto n = fs::file_size(raiz / "data" / "orbel_comercial.db-wal", e);
    return e ? 0 : n;
}

// The import of `archivo` in the folder `raiz`, on a disk of `capacidad`
// bytes for its data folder (none: the real disk).
Salida importar(const fs::path& raiz, const fs::path& archivo, std::optional<std::uintmax_t> capacidad) {
    if (capacidad) ::setenv("DORVA_PRUEBA_DISCO", std::to_string(*capacidad).c_str(), 1);
    const Salida s = consola({"importar", archivo.string(), "EMPRESA"}, raiz.string());
    ::unsetenv("DORVA_PRUEBA_DISCO");
    return s;
}

}  // namespace

TEST(DiscoLleno, UnaCargaAlrededorDeSuConfirmacionDiceLoGuardadoYElMismoMesTerminaConEspacio) {
    const fs::path base = pruebas::nueva_carpeta_aplicacion("disco");
    const auto generado =
        pruebas::escribir_historial(base, 31, 2400, 40, 40, 3, 6, core::plataforma::Fecha(2024, 5, 31));
    const auto partes = pruebas::partir_por_meses(generado, {"05/2024"});
    ASSERT_EQ(consola({"importar", partes[0].string(), "EMPRESA"}).estado, 0);
    const long long lineas_antes = contar(base, "SELECT COUNT(*) FROM ventas");
    const fs::path plantilla = base.parent_path() / "disco-plantilla";
    copiar(base, plantilla);
    const std::uintmax_t usado = ocupado(plantilla / "data");

    // The least disk on which May's lines commit: below it nothing is
    // stored, from it on the lines are (the disk then full right after the
    // commit, or later).
    const fs::path prueba = base.parent_path() / "disco-prueba";
    std::map<std::uintmax_t, int> estados;
    const auto estado_con = [&](std::uintmax_t capacidad) {
        if (const auto it = estados.find(capacidad); it != estados.end()) return it->second;
        copiar(plantilla, prueba);
        return estados[capacidad] = importar(prueba, partes[1], capacidad).estado;
    };
    std::uintmax_t sin = usado, con = usado + (64u << 20);
    ASSERT_EQ(estado_con(sin), SIN_GUARDAR);
    ASSERT_NE(estado_con(con), SIN_GUARDAR);
    while (con - sin > 512) {
        const std::uintmax_t medio = sin + (con - sin) / 2;
        (estado_con(medio) == SIN_GUARDAR ? sin : con) = medio;
    }

    std::map<int, int> vistos;
    for (const std::uintmax_t capacidad : {sin - 16384, sin, con, con + 4096, con + 65536, con + (1u << 20)}) {
        SCOPED_TRACE("disco de " + std::to_string(capacidad) + " bytes");
        copiar(plantilla, prueba);
        const Salida s = importar(prueba, partes[1], capacidad);
        ++vistos[s.estado];
        const std::string ultima = s.ultima_linea();
        // Never that nothing was saved once something was, never a
        // permission for a full disk.
        EXPECT_EQ(ultima.find("Revisa los permisos"), std::string::npos) << ultima;
        EXPECT_EQ(ultima.find("no se leyó ni se guardó nada"), std::string::npos) << ultima;
        if (s.estado == SIN_GUARDAR) {
            EXPECT_EQ(ultima.rfind("ERROR | No se guardó información: ", 0), 0u) << ultima;
            EXPECT_NE(ultima.find("El disco está lleno"), std::string::npos) << ultima;
            EXPECT_EQ(contar(prueba, "SELECT COUNT(*) FROM cargas"), 1);
            EXPECT_EQ(contar(prueba, "SELECT COUNT(*) FROM ventas"), lineas_antes);
        } else if (s.estado == PENDIENTE) {
            EXPECT_EQ(ultima.rfind("PENDIENTE | Las ventas quedaron guardadas (carga 2), pero el análisis comercial "
                                   "no terminó: ",
                                   0),
                      0u)
                << ultima;
            EXPECT_TRUE(ultima.find("no queda espacio en el disco") != std::string::npos ||
                        ultima.find("El disco está lleno") != std::string::npos)
                << ultima;
            EXPECT_EQ(ultima.find("no se guardó nada"), std::string::npos) << ultima;
            EXPECT_EQ(contar(prueba, "SELECT COUNT(*) FROM ventas WHERE carga_id = 2"),
                      contar(prueba, "SELECT filas_importadas FROM cargas WHERE carga_id = 2"));
        } else {
            EXPECT_EQ(s.estado, 0) << s.texto;
        }
        // The store reads whole, and a write the disk cut left no log behind.
        const Salida verificada = consola({"verificar"}, prueba.string());
        EXPECT_EQ(verificada.estado, 0) << verificada.texto;
        if (s.estado == SIN_GUARDAR) EXPECT_EQ(tamano_log(prueba), 0u);

        // With room again, the same month completes: its lines once, its analysis done.
        const Salida otra = importar(prueba, partes[1], std::nullopt);
        EXPECT_EQ(otra.estado, 0) << otra.texto;
        EXPECT_EQ(contar(prueba, "SELECT COUNT(*) FROM cargas"), 2);
        EXPECT_EQ(contar(prueba, "SELECT COUNT(*) FROM ventas WHERE carga_id = 2"),
                  contar(prueba, "SELECT filas_importadas FROM cargas WHERE carga_id = 2"));
        EXPECT_EQ(contar(prueba,
                         "SELECT COUNT(*) FROM analisis_cargas WHERE carga_id = 2 AND "
                         "estado_analisis = 'COMPLETADO'"),
                  1);
    }
    // The disks tried reach both sides of the commit.
    EXPECT_GT(vistos[SIN_GUARDAR], 0);
    EXPECT_GT(vistos[PENDIENTE], 0);
}

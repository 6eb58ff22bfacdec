// The turn of the loads fails closed: a turn whose file cannot be opened or
// locked stores nothing and says why in Spanish, a wait for another holder
// can be cancelled with nothing stored, and a holder's file removed lets no
// one else in.
#include <gtest/gtest.h>
#include <unistd.h>

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

#include "core/almacen/almacen_prueba.hpp"
#include "core/entrada/importador_soporte.hpp"
#include "core/plataforma/errores.hpp"
#include "core/servicios/evolucion/analisis_pendiente.hpp"
#include "core/servicios/importacion/cargador_ui.hpp"
#include "core/servicios/importacion/importador_consola.hpp"
#include "soporte/entorno.hpp"
#include "soporte/turno_ajeno.hpp"

namespace ap = core::servicios::analisis_pendiente;
using namespace pruebas::importacion;
namespace fs = std::filesystem;

namespace {

fs::path ruta_turno() { return core::database::DB_PATH().string() + ".analisis"; }

fs::path enero() {
    return archivo("enero.csv", {"2024-01-05,F-1,Factura,Vigente,C1,Cliente 1,V1,A1,Producto 1,1,10,11.6",
                                 "2024-01-06,F-2,Factura,Vigente,C2,Cliente 2,V1,A2,Producto 2,2,20,23.2"});
}

std::int64_t cargas() { return fs::exists(core::database::DB_PATH()) ? contar("SELECT COUNT(*) FROM cargas") : 0; }

// The window's commit through its service, with the notice and the cancel the
// window's worker gives every turn it takes.
core::cargador_ui::ResultadoImportacion importar_en_ventana(const fs::path& ruta) {
    const Validado v = validar(ruta);
    return core::cargador_ui::importar_en_orden(ruta, "EMPRESA PRUEBA", v.propuestas, v.clasificado, v.lecturas,
                                                v.hash);
}

}  // namespace

// A folder where the turn's file goes: the console's import ends with status 1
// and the reason, the window's raises it, and nothing is stored by either; the
// question "is anyone analysing?" raises instead of answering nobody.
TEST(TurnoCargas, UnArchivoDeTurnoQueNoSeAbreNoDejaGuardarNada) {
    pruebas::nueva_carpeta_aplicacion();
    {
        almacen_prueba::Captura c;
        ASSERT_EQ(core::importador::importar_archivo(enero(), "EMPRESA PRUEBA"),
                  core::importador::IMPORTACION_COMPLETA);
    }
    const std::int64_t antes = cargas();
    fs::remove(ruta_turno());
    fs::create_directories(ruta_turno());
    const auto febrero =
        archivo("febrero.csv", {"2024-02-05,F-9,Factura,Vigente,C1,Cliente 1,V1,A1,Producto 1,1,10,11.6"});

    std::string salida;
    int estado = -1;
    {
        almacen_prueba::Captura c;
        try {
            estado = core::importador::importar_archivo(febrero, "EMPRESA PRUEBA");
        } catch (const std::exception& e) {
            salida = core::importador::linea_sin_guardar(e);
            estado = 1;
        }
        salida = c.texto() + salida;
    }
    EXPECT_EQ(estado, 1);
    EXPECT_NE(salida.find("ERROR | No se guardó información: DORVA no puede tomar el turno de las cargas"),
              std::string::npos)
        << salida;
    EXPECT_NE(salida.find("en esa ruta hay una carpeta"), std::string::npos) << salida;

    const std::string ventana = almacen_prueba::mensaje_de([&] { importar_en_ventana(febrero); });
    EXPECT_EQ(ventana.rfind("DORVA no puede tomar el turno de las cargas", 0), 0u) << ventana;
    EXPECT_EQ(cargas(), antes);
    EXPECT_THROW(ap::hay_analisis_en_curso(), core::plataforma::ErrorSistema);

    // Once the path is a file again, the load goes in.
    fs::remove(ruta_turno());
    EXPECT_EQ(importar_en_ventana(febrero).estado, "COMPLETADA");
    EXPECT_EQ(cargas(), antes + 1);
}

// Another holder of the turn: the window's commit hears that it waits, and
// its cancel ends the wait with nothing stored; once the holder is gone the
// same commit goes in.
TEST(TurnoCargas, LaEsperaDelTurnoSeCancelaSinGuardarNada) {
    pruebas::nueva_carpeta_aplicacion();
    const auto ruta = enero();
    pruebas::TurnoAjeno otro;
    int avisos = 0;
    std::string aviso;
    bool cancelar = false;
    std::string error;
    {
        const ap::AvisosTurno espera(
            [&](const std::string& texto) {
                ++avisos;
                aviso = texto;
                cancelar = true;  // the user presses "Cancelar"
            },
            [&] { return cancelar; });
        try {
            importar_en_ventana(ruta);
        } catch (const ap::TurnoCancelado& e) {
            error = e.what();
        }
    }
    otro.soltar();
    EXPECT_EQ(avisos, 1);
    // Held by another thread of this very process, and said so.
    EXPECT_EQ(aviso,
              "Esperando a que otra tarea de este mismo proceso de DORVA termine de guardar o analizar una carga…");
    EXPECT_EQ(error, "Se canceló la espera del turno de las cargas; no se guardó información.");
    EXPECT_EQ(cargas(), 0);
    EXPECT_FALSE(ap::hay_analisis_en_curso());
    EXPECT_EQ(importar_en_ventana(ruta).estado, "COMPLETADA");
    EXPECT_EQ(cargas(), 1);
}

// The turn's file removed while its holder holds it (the user deleting it,
// a cleaning tool): another process does not take a turn of its own beside
// it. The console's import waits, says so and stores nothing until the holder
// lets go; then its load goes in, and asking whether anyone analyses is
// answered truly meanwhile.
TEST(TurnoCargas, UnArchivoDeTurnoBorradoMientrasSeTieneNoDejaPasarAOtro) {
    const auto carpeta = pruebas::nueva_carpeta_aplicacion();
    {
        almacen_prueba::Captura c;
        ASSERT_EQ(core::importador::importar_archivo(enero(), "EMPRESA PRUEBA"),
                  core::importador::IMPORTACION_COMPLETA);
    }
    const auto febrero =
        archivo("febrero.csv", {"2024-02-05,F-9,Factura,Vigente,C1,Cliente 1,V1,A1,Producto 1,1,10,11.6"});
    std::optional<ap::TurnoCargas> turno(std::in_place);
    ASSERT_TRUE(fs::remove(ruta_turno()));
    const auto citar = [](const std::string& s) {
        std::string r = "'";
        for (char c : s) r += c == '\'' ? std::string("'\\''") : std::string(1, c);
        return r + "'";
    };
    const std::string orden = "DORVA_BASE_DIR=" + citar(carpeta.string()) + " " + citar(DORVA_CONSOLA) + " importar " +
                              citar(febrero.string()) + " 'EMPRESA PRUEBA' 2>&1";
    std::FILE* otro = ::popen(orden.c_str(), "r");
    ASSERT_NE(otro, nullptr);
    // The console names the holder it finds: this test's program, no DORVA program.
    const std::string espera = "Esperando a que otro programa (" +
                               fs::read_symlink("/proc/self/exe").filename().string() + ", proceso " +
                               std::to_string(::getpid()) + ") suelte el turno de las cargas de la base de datos…";
    std::string salida;
    char linea[4096];
    while (salida.find(espera) == std::string::npos && std::fgets(linea, sizeof linea, otro)) salida += linea;
    EXPECT_NE(salida.find(espera), std::string::npos) << salida;
    EXPECT_EQ(cargas(), 1);  // it stored nothing while it waited
    turno.reset();
    std::size_t n;
    while ((n = std::fread(linea, 1, sizeof linea, otro)) > 0) salida.append(linea, n);
    const int estado = ::pclose(otro);
    EXPECT_TRUE(WIFEXITED(estado) && WEXITSTATUS(estado) == 0) << salida;
    EXPECT_EQ(cargas(), 2);
}

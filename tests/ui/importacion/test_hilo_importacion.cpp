#include <gtest/gtest.h>

#include <QSignalSpy>

#include <atomic>
#include <thread>

#include "core/plataforma/errores.hpp"
#include "ui/importacion/hilo_importacion.hpp"
#include "ui/soporte_pantallas.hpp"

namespace {

TEST(HiloImportacion, TrabajaFueraDelHiloDeInterfazYAvisaAlTerminar) {
    QObject dueno;
    std::thread::id hilo_trabajo;
    int resultado = 0;
    auto* hilo = new ui::HiloImportacion(
        [&] {
            hilo_trabajo = std::this_thread::get_id();
            resultado = 42;
        },
        &dueno);
    bool corria_al_avisar = true;
    QObject::connect(hilo, &ui::HiloImportacion::terminado, &dueno, [&] { corria_al_avisar = hilo->isRunning(); });
    QSignalSpy terminado(hilo, &ui::HiloImportacion::terminado);
    hilo->start();
    ASSERT_TRUE(pruebas::pantallas::esperar([&] { return terminado.count() == 1; }));
    EXPECT_NE(hilo_trabajo, std::this_thread::get_id());
    EXPECT_EQ(resultado, 42);
    EXPECT_FALSE(corria_al_avisar);
    EXPECT_FALSE(hilo->fallo());
    EXPECT_NO_THROW(hilo->relanzar_error());
}

TEST(HiloImportacion, ElErrorDelPasoSeRelanzaEnElDueno) {
    QObject dueno;
    auto* hilo = new ui::HiloImportacion([] { throw core::plataforma::ErrorValor("El archivo cambió."); }, &dueno);
    QSignalSpy terminado(hilo, &ui::HiloImportacion::terminado);
    hilo->start();
    ASSERT_TRUE(pruebas::pantallas::esperar([&] { return terminado.count() == 1; }));
    EXPECT_TRUE(hilo->fallo());
    try {
        hilo->relanzar_error();
        ADD_FAILURE() << "sin error";
    } catch (const core::plataforma::ErrorValor& e) {
        EXPECT_STREQ(e.what(), "El archivo cambió.");
    }
}

}  // namespace

/*
 * Runs steps through ui::HiloImportacion, which executes a function in a worker thread and
 * announces the end with terminado. Each test connects a spy, starts the step, waits for one
 * signal and only then reads the outcome: a result written by the step, or an exception kept until
 * relanzar_error throws it in the calling thread.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QThread>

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
    // When the end is announced, no worker of the step runs any more.
    bool corria_al_avisar = false;
    QObject::connect(hilo, &ui::HiloImportacion::terminado, &dueno, [&] {
        corria_al_avisar = hilo->activo();
        // Asking activo is not enough here: the threads under the owner must have stopped too when
        // the signal arrives.
        for (const QThread* t : dueno.findChildren<QThread*>()) corria_al_avisar = corria_al_avisar || t->isRunning();
    });
    QSignalSpy terminado(hilo, &ui::HiloImportacion::terminado);
    hilo->iniciar();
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
    hilo->iniciar();
    ASSERT_TRUE(pruebas::pantallas::esperar([&] { return terminado.count() == 1; }));
    EXPECT_TRUE(hilo->fallo());
    try {
        hilo->relanzar_error();
        // Reached only if nothing was thrown; an exception of another type would not match the
        // catch and would fail the test as well.
        ADD_FAILURE() << "sin error";
    } catch (const core::plataforma::ErrorValor& e) {
        EXPECT_STREQ(e.what(), "El archivo cambió.");
    }
}

}  // namespace

// The store's data followed by the screens: every reader slot under a widget
// is marked stale once per data-change signal, however many followers reach
// it, reads when its screen is next shown (once), and the watch over another
// process's changes announces a new signature and only a new one.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QWidget>

#include <atomic>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/vigia_datos.hpp"
#include "core/plataforma/errores.hpp"
#include "core/plataforma/mensajes_error.hpp"
#include "ui/kit/avisos.hpp"
#include "ui/kit/lectura.hpp"

namespace {

using ui::kit::AvisosDatos;
using ui::kit::RanuraLectura;

// A screen with a panel inside; each has its own reader slot counting its reads.
struct Pantalla {
    QWidget raiz;
    QWidget* panel = new QWidget(&raiz);
    RanuraLectura* propia = new RanuraLectura(&raiz);
    RanuraLectura* del_panel = new RanuraLectura(panel);
    std::atomic<int> lecturas_propias{0}, lecturas_panel{0};
    int entregas = 0;

    Pantalla() {
        (new QVBoxLayout(&raiz))->addWidget(panel);
        configurar(*propia, lecturas_propias);
        configurar(*del_panel, lecturas_panel);
    }
    void configurar(RanuraLectura& r, std::atomic<int>& contador) {
        r.configurar<int>([&contador] { return std::function<int()>([&contador] { return ++contador; }); },
                          [this](int&&) { ++entregas; }, [](const QString&) {});
    }
    // Waits until `n` reads in all were delivered (20 s at most).
    bool esperar(int n) {
        QElapsedTimer reloj;
        reloj.start();
        while (entregas < n && reloj.elapsed() < 20000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return entregas == n;
    }
    // No read runs nor follows.
    bool quieta() const { return !propia->activa() && !del_panel->activa(); }
};

TEST(SeguirDatos, UnaPantallaVencidaLeeUnaVezAlMostrarse) {
    AvisosDatos avisos;
    Pantalla p;
    // The screen follows the notifier and so does the window around it.
    ui::kit::seguir_datos(&avisos, &p.raiz);
    ui::kit::seguir_datos(&avisos, &p.raiz);
    emit avisos.carga_confirmada(3);  // hidden: only marked
    emit avisos.analisis_terminado();
    emit avisos.datos_externos();
    EXPECT_EQ(p.lecturas_propias.load() + p.lecturas_panel.load(), 0);
    EXPECT_TRUE(p.propia->vencida());
    EXPECT_TRUE(p.del_panel->vencida());

    p.raiz.show();
    ASSERT_TRUE(p.esperar(2));
    EXPECT_TRUE(p.quieta());
    EXPECT_EQ(p.lecturas_propias.load(), 1);
    EXPECT_EQ(p.lecturas_panel.load(), 1);

    // Shown: one signal reads each slot once at once, not once per follower.
    emit avisos.analisis_terminado();
    ASSERT_TRUE(p.esperar(4));
    EXPECT_TRUE(p.quieta());
    EXPECT_EQ(p.lecturas_propias.load(), 2);
    EXPECT_EQ(p.lecturas_panel.load(), 2);
    // Other notices are no data change for this wiring.
    emit avisos.identidad_guardada();
    EXPECT_FALSE(p.propia->activa());
    EXPECT_EQ(p.lecturas_propias.load(), 2);
}

TEST(SeguirDatos, UnaLecturaPedidaTrasLaMarcaNoSeRepiteAlMostrarse) {
    AvisosDatos avisos;
    Pantalla p;
    ui::kit::seguir_datos(&avisos, &p.raiz);
    emit avisos.analisis_terminado();
    p.propia->solicitar();  // read while hidden, after the change
    ASSERT_TRUE(p.esperar(1));
    p.raiz.show();
    ASSERT_TRUE(p.esperar(2));  // only the panel's
    EXPECT_TRUE(p.quieta());
    EXPECT_EQ(p.lecturas_propias.load(), 1);
    EXPECT_EQ(p.lecturas_panel.load(), 1);
}

// The watch over the store: the first signature is the reference; an equal one
// says nothing, a new one announces an outside change once, and the window's
// own load or analysis only moves the reference.
TEST(VigiaDatos, AnunciaSoloLosCambiosDeOtroProceso) {
    AvisosDatos avisos;
    using Firma = app::VigiaDatos::Firma;
    std::optional<Firma> firma = Firma{1, 10, 10, "2024-01-31"};
    std::atomic<int> lecturas{0};
    app::VigiaDatos vigia(&avisos, [&] {
        ++lecturas;
        return firma;
    });
    QSignalSpy externos(&avisos, &AvisosDatos::datos_externos);
    QSignalSpy fin(vigia.ranura(), &RanuraLectura::terminada);
    int esperadas = 0;
    const auto comprobar = [&] {
        vigia.comprobar();
        ++esperadas;
        while (fin.count() < esperadas) ASSERT_TRUE(fin.wait(20000));
    };
    comprobar();
    comprobar();
    EXPECT_EQ(externos.count(), 0);
    firma = Firma{2, 12, 12, "2024-02-29"};  // a console import
    comprobar();
    EXPECT_EQ(externos.count(), 1);
    comprobar();
    EXPECT_EQ(externos.count(), 1);

    firma = Firma{3, 14, 14, "2024-03-31"};  // the window's own load: it checks by itself
    emit avisos.carga_confirmada(4);
    ++esperadas;
    while (fin.count() < esperadas) ASSERT_TRUE(fin.wait(20000));
    EXPECT_EQ(externos.count(), 1);
    comprobar();
    EXPECT_EQ(externos.count(), 1);

    // The same sales and run in another state of the store: a follow-up saved
    // in the console, an older copy put back and accepted.
    firma = Firma{3, 14, 14, "2024-03-31", 77, 9};
    comprobar();
    EXPECT_EQ(externos.count(), 2);
    firma = Firma{3, 14, 14, "2024-03-31", 77, 8};
    comprobar();
    EXPECT_EQ(externos.count(), 3);
    // The window's own saves move the count too, and are no outside change.
    firma = Firma{3, 14, 14, "2024-03-31", 77, 10};
    emit avisos.asignacion_cambiada();
    ++esperadas;
    while (fin.count() < esperadas) ASSERT_TRUE(fin.wait(20000));
    firma = Firma{3, 14, 14, "2024-03-31", 77, 11};
    emit avisos.gestion_registrada();
    ++esperadas;
    while (fin.count() < esperadas) ASSERT_TRUE(fin.wait(20000));
    comprobar();
    EXPECT_EQ(externos.count(), 3);
    EXPECT_EQ(lecturas.load(), esperadas);
}

// A store the gate refuses (another folder's copied in) is an outside change
// once, every screen then reading through the gate; a lock held a while is
// none; the store read again once accepted is a change.
TEST(VigiaDatos, UnaBaseRechazadaEsUnCambioUnaVezYAceptadaOtro) {
    AvisosDatos avisos;
    using Firma = app::VigiaDatos::Firma;
    std::optional<std::string> error;
    std::optional<Firma> firma = Firma{1, 10, 10, "2025-12-20", 5, 7};
    app::VigiaDatos vigia(&avisos, [&]() -> std::optional<Firma> {
        if (error) throw core::plataforma::ErrorEjecucion(*error);
        return firma;
    });
    QSignalSpy externos(&avisos, &AvisosDatos::datos_externos);
    QSignalSpy fin(vigia.ranura(), &RanuraLectura::terminada);
    int esperadas = 0;
    const auto comprobar = [&] {
        vigia.comprobar();
        ++esperadas;
        while (fin.count() < esperadas) ASSERT_TRUE(fin.wait(20000));
    };
    comprobar();
    const std::string otra = std::string(core::plataforma::INICIO_OTRA_BASE) + " (ahora: 1 carga).";
    const std::vector<std::pair<std::optional<std::string>, int>> pasos = {
        {otra, 1},                  // refused: every screen reads again
        {otra, 1},                  // told already
        {"database is locked", 1},  // no change
        {std::nullopt, 2},          // the copy accepted, its own signature
        {std::nullopt, 2},
        {std::string(core::plataforma::INICIO_PERDIDA) + " desde el 01/01/2026.", 3},
    };
    for (const auto& [paso, avisados] : pasos) {
        error = paso;
        if (!paso) firma = Firma{1, 4, 4, "2022-12-15", 9, 3};
        comprobar();
        EXPECT_EQ(externos.count(), avisados) << paso.value_or("legible");
    }
}

}  // namespace

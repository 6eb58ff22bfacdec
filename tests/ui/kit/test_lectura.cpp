// The reader slot: one result per request, requests made during a read folded
// into one reload (or dropped), stale marks while hidden and shown, errors as
// "Tipo: mensaje", and a screen dropped while its read runs; the
// `Vencimiento::a_peticion` option, where stale data waits for a request;
// progress texts and a cooperative cancel.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>
#include <QThread>
#include <QWidget>

#include <atomic>
#include <memory>
#include <semaphore>
#include <string>
#include <thread>

#include "core/plataforma/errores.hpp"
#include "ui/kit/lectura.hpp"

namespace {

using ui::kit::ContextoLectura;
using ui::kit::RanuraLectura;
using ui::kit::Solapes;
using ui::kit::Vencimiento;

// A read that waits for `soltar` before it returns the number of reads so far.
struct Lectura {
    std::atomic<int> lecturas{0};
    std::counting_semaphore<100> soltar{0};
    std::counting_semaphore<100> empezo{0};
    bool bloquear = false;
    std::vector<int> recibidos;
    std::vector<QString> errores;

    void configurar(RanuraLectura& r) {
        r.configurar<int>(
            [this] {
                return std::function<int()>([this] {
                    const int n = ++lecturas;
                    empezo.release();
                    if (bloquear) soltar.acquire();
                    return n;
                });
            },
            [this](int&& n) { recibidos.push_back(n); }, [this](const QString& e) { errores.push_back(e); });
    }
};

bool esperar(QSignalSpy& spy, int cuantas) {
    while (spy.count() < cuantas)
        if (!spy.wait(20000)) return false;
    return true;
}

TEST(RanuraLectura, UnaLecturaPorSolicitudConSuResultado) {
    QWidget pantalla;
    Lectura l;
    auto* r = new RanuraLectura(&pantalla);
    l.configurar(*r);
    QSignalSpy fin(r, &RanuraLectura::terminada);
    EXPECT_TRUE(r->solicitar());
    EXPECT_TRUE(r->activa());
    ASSERT_TRUE(esperar(fin, 1));
    EXPECT_FALSE(r->activa());
    EXPECT_EQ(l.recibidos, std::vector<int>{1});
    EXPECT_TRUE(fin.at(0).at(0).toBool());
    EXPECT_TRUE(r->solicitar());
    ASSERT_TRUE(esperar(fin, 2));
    EXPECT_EQ(l.recibidos, (std::vector<int>{1, 2}));
}

TEST(RanuraLectura, LasSolicitudesDuranteUnaLecturaDanUnaSolaRecarga) {
    for (const auto modo : {Solapes::plegar, Solapes::descartar}) {
        QWidget pantalla;
        Lectura l;
        l.bloquear = true;
        auto* r = new RanuraLectura(&pantalla, modo);
        l.configurar(*r);
        QSignalSpy fin(r, &RanuraLectura::terminada);
        ASSERT_TRUE(r->solicitar());
        l.empezo.acquire();
        for (int i = 0; i < 3; ++i) EXPECT_FALSE(r->solicitar());
        l.soltar.release(10);
        const int esperadas = modo == Solapes::plegar ? 2 : 1;
        ASSERT_TRUE(esperar(fin, esperadas));
        // Nothing more follows: the slot is idle and no read is pending.
        EXPECT_FALSE(r->activa());
        EXPECT_FALSE(r->pendiente());
        EXPECT_EQ(l.lecturas.load(), esperadas);
        EXPECT_EQ(static_cast<int>(l.recibidos.size()), esperadas);
    }
}

TEST(RanuraLectura, VencidaLeeAlMostrarseOEnseguidaSiEstaVisible) {
    QWidget pantalla;
    Lectura l;
    auto* r = new RanuraLectura(&pantalla);
    l.configurar(*r);
    QSignalSpy inicio(r, &RanuraLectura::iniciada);
    QSignalSpy fin(r, &RanuraLectura::terminada);
    r->vencer();  // hidden: nothing now
    EXPECT_EQ(inicio.count(), 0);
    EXPECT_TRUE(r->vencida());
    pantalla.show();
    EXPECT_EQ(inicio.count(), 1);
    ASSERT_TRUE(esperar(fin, 1));
    EXPECT_FALSE(r->vencida());
    r->vencer();  // shown: reads at once
    EXPECT_EQ(inicio.count(), 2);
    ASSERT_TRUE(esperar(fin, 2));
    pantalla.hide();
    pantalla.show();  // a show without a stale mark reads nothing
    EXPECT_EQ(inicio.count(), 2);
    EXPECT_EQ(l.lecturas.load(), 2);
}

TEST(RanuraLectura, APeticionVencerSoloMarcaYLaSiguienteSolicitudLee) {
    QWidget pantalla;
    Lectura l;
    auto* r = new RanuraLectura(&pantalla, Solapes::plegar, Vencimiento::a_peticion);
    l.configurar(*r);
    QSignalSpy inicio(r, &RanuraLectura::iniciada);
    QSignalSpy fin(r, &RanuraLectura::terminada);
    EXPECT_FALSE(r->vigente());
    r->vencer();  // hidden: marked, and showing the screen reads nothing
    EXPECT_TRUE(r->vencida());
    pantalla.show();
    EXPECT_EQ(inicio.count(), 0);
    EXPECT_TRUE(r->solicitar_si_hace_falta());
    EXPECT_FALSE(r->vencida());
    ASSERT_TRUE(esperar(fin, 1));
    EXPECT_TRUE(r->vigente());
    EXPECT_FALSE(r->solicitar_si_hace_falta());  // current: nothing
    r->vencer();                                 // on show and idle: marked only, too
    EXPECT_EQ(inicio.count(), 1);
    EXPECT_FALSE(r->vigente());
    pantalla.hide();
    pantalla.show();
    EXPECT_EQ(inicio.count(), 1);
    EXPECT_TRUE(r->solicitar_si_hace_falta());
    ASSERT_TRUE(esperar(fin, 2));
    EXPECT_TRUE(r->vigente());
    EXPECT_EQ(l.lecturas.load(), 2);
}

// A stale mark or a folded request that arrives during a read, on show or
// hidden, in each option: when the reload runs and whether the data that
// arrived counts as current.
TEST(RanuraLectura, LecturaAdelantadaSegunVencimientoYVisibilidad) {
    enum class Aviso { vencer, solicitar };
    struct Caso {
        Vencimiento vencimiento;
        bool visible;
        Aviso aviso;
        int al_terminar;  // reads once the running one ended
        int al_mostrar;   // reads after the screen is shown
    };
    const Caso casos[] = {
        {Vencimiento::al_mostrarse, true, Aviso::vencer, 2, 2},
        {Vencimiento::al_mostrarse, false, Aviso::vencer, 1, 2},
        {Vencimiento::al_mostrarse, false, Aviso::solicitar, 2, 2},
        {Vencimiento::a_peticion, true, Aviso::vencer, 2, 2},
        {Vencimiento::a_peticion, true, Aviso::solicitar, 2, 2},
        {Vencimiento::a_peticion, false, Aviso::vencer, 1, 1},
        {Vencimiento::a_peticion, false, Aviso::solicitar, 1, 1},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(::testing::Message() << "a_peticion=" << (c.vencimiento == Vencimiento::a_peticion)
                                          << " visible=" << c.visible << " vencer=" << (c.aviso == Aviso::vencer));
        QWidget pantalla;
        if (c.visible) pantalla.show();
        Lectura l;
        l.bloquear = true;
        auto* r = new RanuraLectura(&pantalla, Solapes::plegar, c.vencimiento);
        l.configurar(*r);
        QSignalSpy inicio(r, &RanuraLectura::iniciada);
        QSignalSpy fin(r, &RanuraLectura::terminada);
        ASSERT_TRUE(r->solicitar());
        l.empezo.acquire();
        if (c.aviso == Aviso::vencer) r->vencer();
        else EXPECT_FALSE(r->solicitar());
        l.soltar.release(10);
        ASSERT_TRUE(esperar(fin, c.al_terminar));
        EXPECT_FALSE(r->activa());
        EXPECT_EQ(inicio.count(), c.al_terminar);
        // The data is current only when the reload ran.
        EXPECT_EQ(r->vigente(), c.al_terminar == 2);
        pantalla.show();
        EXPECT_EQ(inicio.count(), c.al_mostrar);
        ASSERT_TRUE(esperar(fin, c.al_mostrar));
        // Whatever is still stale reads at the next request, and only then.
        const bool falta = !r->vigente();
        EXPECT_EQ(r->solicitar_si_hace_falta(), falta);
        ASSERT_TRUE(esperar(fin, c.al_mostrar + (falta ? 1 : 0)));
        EXPECT_TRUE(r->vigente());
        EXPECT_EQ(l.lecturas.load(), c.al_mostrar + (falta ? 1 : 0));
    }
}

TEST(RanuraLectura, UnErrorLlegaComoTipoYMensaje) {
    QWidget pantalla;
    std::vector<QString> errores;
    bool recibido = false;
    auto* r = new RanuraLectura(&pantalla);
    r->configurar<int>(
        [] { return std::function<int()>([]() -> int { throw core::plataforma::ErrorValor("Periodo no válido"); }); },
        [&](int&&) { recibido = true; }, [&](const QString& e) { errores.push_back(e); });
    QSignalSpy fin(r, &RanuraLectura::terminada);
    r->solicitar();
    ASSERT_TRUE(esperar(fin, 1));
    EXPECT_FALSE(fin.at(0).at(0).toBool());
    EXPECT_FALSE(recibido);
    ASSERT_EQ(errores.size(), 1u);
    EXPECT_EQ(errores[0], "Dato no válido: Periodo no válido");
    // A failed read is not current: the next request reads again.
    EXPECT_FALSE(r->vigente());
    EXPECT_TRUE(r->solicitar_si_hace_falta());
    ASSERT_TRUE(esperar(fin, 2));
    ASSERT_EQ(errores.size(), 2u);
    // A handler that throws is reported the same way, and the slot stays usable.
    r->configurar<int>([] { return std::function<int()>([] { return 1; }); },
                       [](int&&) { throw core::plataforma::ErrorEjecucion("pintura"); },
                       [&](const QString& e) { errores.push_back(e); });
    r->solicitar();
    ASSERT_TRUE(esperar(fin, 3));
    ASSERT_EQ(errores.size(), 3u);
    EXPECT_EQ(errores[2], "Error de ejecución: pintura");
    EXPECT_FALSE(r->vigente());
    EXPECT_FALSE(r->activa());
}

TEST(RanuraLectura, LaPantallaSeDestruyeDuranteUnaLecturaSinRecibirla) {
    auto pantalla = std::make_unique<QWidget>();
    Lectura l;
    l.bloquear = true;
    auto* r = new RanuraLectura(pantalla.get());
    l.configurar(*r);
    ASSERT_TRUE(r->solicitar());
    // Released from another thread once the read is inside its work: the
    // destructor below must wait for it instead of destroying a running thread.
    std::thread soltador([&] {
        l.empezo.acquire();
        l.soltar.release();
    });
    pantalla.reset();
    soltador.join();
    EXPECT_EQ(l.lecturas.load(), 1);
    EXPECT_TRUE(l.recibidos.empty());
}

// A read that reports progress and stops at its checkpoints: it sends
// "antes", waits for `soltar`, then ends as `fin` says.
enum class Fin { comprobar, volver_antes, ignorar };

struct LecturaConAvisos {
    std::atomic<int> lecturas{0};
    std::counting_semaphore<100> soltar{0};
    std::counting_semaphore<100> empezo{0};
    bool bloquear = true;
    Fin fin = Fin::comprobar;
    std::vector<int> recibidos;
    std::vector<QString> errores;
    // What reached the interface thread, in order, and on which thread.
    std::vector<std::string> sucesos;
    bool fuera_del_hilo = false;

    void configurar(RanuraLectura& r) {
        r.configurar<int>(
            [this] {
                return std::function<int(ContextoLectura&)>([this](ContextoLectura& c) {
                    const int n = ++lecturas;
                    c.progreso(QStringLiteral("antes %1").arg(n));
                    empezo.release();
                    if (bloquear) soltar.acquire();
                    if (fin == Fin::comprobar) c.comprobar();
                    if (fin == Fin::volver_antes && c.cancelada()) return -1;
                    c.progreso(QStringLiteral("después %1").arg(n));
                    return n;
                });
            },
            [this](int&& n) {
                recibidos.push_back(n);
                sucesos.push_back("valor " + std::to_string(n));
            },
            [this](const QString& e) { errores.push_back(e); });
        const auto anotar = [this](const QString& s) {
            if (QThread::currentThread() != qApp->thread()) fuera_del_hilo = true;
            sucesos.push_back(s.toStdString());
        };
        QObject::connect(&r, &RanuraLectura::progreso, &r, anotar);
        QObject::connect(&r, &RanuraLectura::cancelada, &r, [anotar] { anotar(QStringLiteral("cancelada")); });
        QObject::connect(&r, &RanuraLectura::terminada, &r,
                         [anotar](bool ok) { anotar(ok ? QStringLiteral("fin") : QStringLiteral("fin fallida")); });
    }
};

TEST(RanuraLectura, ElProgresoLlegaEnOrdenAlHiloDeLaInterfazAntesDelValor) {
    QWidget pantalla;
    LecturaConAvisos l;
    l.bloquear = false;
    auto* r = new RanuraLectura(&pantalla);
    l.configurar(*r);
    QSignalSpy fin(r, &RanuraLectura::terminada);
    ASSERT_TRUE(r->solicitar());
    ASSERT_TRUE(esperar(fin, 1));
    ASSERT_TRUE(r->solicitar());
    ASSERT_TRUE(esperar(fin, 2));
    EXPECT_FALSE(l.fuera_del_hilo);
    EXPECT_EQ(l.sucesos, (std::vector<std::string>{"antes 1", "después 1", "valor 1", "fin", "antes 2", "después 2",
                                                   "valor 2", "fin"}));
}

// Cancelled at its checkpoint, whatever the work then does (throws, returns
// early, or ignores the request and returns its value): nothing is delivered,
// the folded reload is dropped, and the cancel is announced once.
TEST(RanuraLectura, CancelarNoEntregaNadaYAnunciaLaCancelacionUnaVez) {
    for (const auto fin_trabajo : {Fin::comprobar, Fin::volver_antes, Fin::ignorar}) {
        SCOPED_TRACE(static_cast<int>(fin_trabajo));
        QWidget pantalla;
        pantalla.show();
        LecturaConAvisos l;
        l.fin = fin_trabajo;
        auto* r = new RanuraLectura(&pantalla);
        l.configurar(*r);
        QSignalSpy progreso(r, &RanuraLectura::progreso);
        QSignalSpy cancelada(r, &RanuraLectura::cancelada);
        QSignalSpy fin(r, &RanuraLectura::terminada);
        ASSERT_TRUE(r->solicitar());
        l.empezo.acquire();
        ASSERT_TRUE(esperar(progreso, 1));  // what came before the cancel arrives
        EXPECT_FALSE(r->solicitar());       // folded...
        r->cancelar();                      // ...and dropped
        r->cancelar();                      // a second ask changes nothing
        l.soltar.release();
        ASSERT_TRUE(esperar(fin, 1));
        EXPECT_FALSE(fin.at(0).at(0).toBool());
        EXPECT_EQ(cancelada.count(), 1);
        EXPECT_FALSE(r->activa());
        EXPECT_FALSE(r->vigente());
        EXPECT_TRUE(l.recibidos.empty());
        EXPECT_TRUE(l.errores.empty());
        EXPECT_EQ(l.lecturas.load(), 1);
        EXPECT_EQ(l.sucesos, (std::vector<std::string>{"antes 1", "cancelada", "fin fallida"}));
        // The slot stays usable: the next request reads and delivers.
        l.bloquear = false;
        EXPECT_TRUE(r->solicitar_si_hace_falta());
        ASSERT_TRUE(esperar(fin, 2));
        EXPECT_EQ(l.recibidos, std::vector<int>{2});
        EXPECT_EQ(cancelada.count(), 1);
    }
}

TEST(RanuraLectura, CancelarSinLecturaNoHaceNada) {
    QWidget pantalla;
    LecturaConAvisos l;
    l.bloquear = false;
    auto* r = new RanuraLectura(&pantalla);
    l.configurar(*r);
    QSignalSpy inicio(r, &RanuraLectura::iniciada);
    QSignalSpy cancelada(r, &RanuraLectura::cancelada);
    QSignalSpy fin(r, &RanuraLectura::terminada);
    r->cancelar();  // before any read
    EXPECT_EQ(inicio.count() + cancelada.count() + fin.count(), 0);
    ASSERT_TRUE(r->solicitar());
    ASSERT_TRUE(esperar(fin, 1));
    r->cancelar();  // after one ended: its value stays current
    EXPECT_TRUE(r->vigente());
    EXPECT_FALSE(r->solicitar_si_hace_falta());
    EXPECT_EQ(cancelada.count(), 0);
    EXPECT_EQ(l.recibidos, std::vector<int>{1});
}

// A request (or stale mark) made after the cancel, while the cancelled read
// winds down, folds as usual: one fresh read follows and delivers.
TEST(RanuraLectura, UnaSolicitudTrasCancelarDaUnaLecturaNueva) {
    for (const bool por_vencer : {false, true}) {
        SCOPED_TRACE(por_vencer);
        QWidget pantalla;
        pantalla.show();
        LecturaConAvisos l;
        auto* r = new RanuraLectura(&pantalla);
        l.configurar(*r);
        QSignalSpy inicio(r, &RanuraLectura::iniciada);
        QSignalSpy fin(r, &RanuraLectura::terminada);
        ASSERT_TRUE(r->solicitar());
        l.empezo.acquire();
        r->cancelar();
        if (por_vencer) r->vencer();
        else EXPECT_FALSE(r->solicitar());
        EXPECT_FALSE(r->solicitar());
        l.soltar.release(10);
        ASSERT_TRUE(esperar(fin, 2));
        EXPECT_EQ(inicio.count(), 2);
        EXPECT_FALSE(r->activa());
        EXPECT_TRUE(r->vigente());
        EXPECT_EQ(l.recibidos, std::vector<int>{2});
        EXPECT_EQ(l.sucesos,
                  (std::vector<std::string>{"cancelada", "fin fallida", "antes 2", "después 2", "valor 2", "fin"}));
    }
}

}  // namespace

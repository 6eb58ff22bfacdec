// The program's own window, with its real screens and services, over a store
// of five loads: MI EQUIPO is opened and the window asked to close at once,
// while MI EQUIPO's reader still reads. A read never holds the close: the
// window goes at once, no box is shown, the reader's worker is stopped and
// waited for, and the program ends with status 0.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <QWindow>

#include <string>
#include <vector>

#include "app/iniciar_app.hpp"
#include "app/servicios_app.hpp"
#include "app/ventana_principal.hpp"
#include "banco_ventana.hpp"
#include "core/almacen/bootstrap_bd.hpp"
#include "core/almacen/bootstrap_bd_registro.hpp"
#include "core/almacen/database.hpp"
#include "core/plataforma/fechas.hpp"
#include "core/servicios/historial_generado.hpp"
#include "core/servicios/historial_por_meses.hpp"
#include "core/servicios/importacion/importador_consola.hpp"
#include "soporte/entorno.hpp"
#include "ui/contratos_pantallas.hpp"

TEST(CierreVentana, MiEquipoLeyendoNoDetieneElCierre) {
    const auto raiz = pruebas::nueva_carpeta_aplicacion("cierre-mi-equipo");
    const auto generado =
        pruebas::escribir_historial(raiz, 17, 6000, 60, 60, 3, 6, core::plataforma::Fecha(2024, 6, 30));
    for (const auto& carga : pruebas::partir_por_meses(generado, {"02/2024", "03/2024", "04/2024", "05/2024"}))
        ASSERT_EQ(core::importador::importar_archivo(carga, "EMPRESA PRUEBA"), core::importador::IMPORTACION_COMPLETA);
    core::bootstrap_bd::registrar_escritura_propia();
    core::bootstrap_bd::detalle::olvidar_verificaciones();  // the window's process

    app::Dependencias d;
    std::vector<QString> cajas;
    d.dialogos.aviso = [&](QWidget*, app::TipoAviso, const QString& titulo, const QString& texto) {
        cajas.push_back(titulo + ": " + texto);
    };
    d.dialogos.mostrar = [&](QWidget*, app::TipoAviso, const QString& titulo, const QString& texto) -> QWidget* {
        cajas.push_back(titulo + ": " + texto);
        return nullptr;
    };
    bool leia = false, cerrada = false, pedido = false;
    QObject contexto;  // the timers end with the test
    banco::al_mostrarse(&contexto, [&](app::VentanaPrincipal& v) {
        QTimer::singleShot(200, &contexto, [&] {
            pedido = true;
            v.botones_navegacion["equipo"]->click();
            leia = v.pantalla_equipo && v.pantalla_equipo->lector_activo();
            v.close();
            cerrada = !v.isVisible();
        });
    });
    // Should the close be refused, the window is closed again once its
    // reads surely ended, so that the test ends and says so.
    QTimer::singleShot(20000, &contexto, [&] {
        for (auto* w : QApplication::topLevelWidgets())
            if (auto* v = qobject_cast<app::VentanaPrincipal*>(w); v && v->isVisible()) v->close();
    });
    EXPECT_EQ(app::arrancar_app(std::move(d)), 0);
    ASSERT_TRUE(pedido);
    EXPECT_TRUE(leia);  // MI EQUIPO was reading when the close came
    EXPECT_TRUE(cerrada);
    for (const QString& caja : cajas) ADD_FAILURE() << caja.toStdString();
}

// The same with the record of the store's integrity held by another program
// as MI EQUIPO reads: its reader waits for the record (the status bar says
// so), and the close ends that wait with the window, the program within a
// second of it.
TEST(CierreVentana, UnaLecturaQueEsperaElRegistroNoRetieneElPrograma) {
    const auto raiz = pruebas::nueva_carpeta_aplicacion("cierre-registro");
    const auto generado =
        pruebas::escribir_historial(raiz, 19, 1500, 20, 20, 2, 6, core::plataforma::Fecha(2024, 6, 30));
    for (const auto& carga : pruebas::partir_por_meses(generado, {"06/2024"}))
        ASSERT_EQ(core::importador::importar_archivo(carga, "EMPRESA PRUEBA"), core::importador::IMPORTACION_COMPLETA);
    core::bootstrap_bd::registrar_escritura_propia();
    core::bootstrap_bd::detalle::olvidar_verificaciones();  // the window's process

    app::Dependencias d;
    const int otro = ::open(core::bootstrap_bd::registro::ruta_registro(core::database::DB_PATH()).c_str(), O_RDWR);
    ASSERT_GE(otro, 0);
    QElapsedTimer reloj;
    reloj.start();
    qint64 ms_cierre = -1;
    bool esperaba = false;
    QObject contexto;
    banco::al_mostrarse(&contexto, [&](app::VentanaPrincipal& v) {
        QObject::connect(v.windowHandle(), &QWindow::visibleChanged, &contexto, [&](bool visible) {
            if (!visible && ms_cierre < 0) ms_cierre = reloj.elapsed();
        });
        // Once the window's own first reads ended, the other program takes the record.
        QTimer::singleShot(1500, &contexto, [&] {
            ASSERT_EQ(::flock(otro, LOCK_EX), 0);
            QObject::connect(v.statusBar(), &QStatusBar::messageChanged, &contexto, [&](const QString& m) {
                if (esperaba || !m.contains(QStringLiteral("registro de integridad"))) return;
                esperaba = true;
                v.close();
            });
            v.botones_navegacion["equipo"]->click();
        });
    });
    QTimer::singleShot(20000, &contexto, [&] {
        ADD_FAILURE() << "la lectura no esperó el registro";
        ::flock(otro, LOCK_UN);
        for (auto* w : QApplication::topLevelWidgets())
            if (auto* v = qobject_cast<app::VentanaPrincipal*>(w); v && v->isVisible()) v->close();
    });
    EXPECT_EQ(app::arrancar_app(std::move(d)), 0);
    const qint64 ms_fin = reloj.elapsed();
    ::close(otro);
    EXPECT_TRUE(esperaba);
    ASSERT_GE(ms_cierre, 0);
    EXPECT_LE(ms_fin - ms_cierre, 1000);
}

// Another folder's store copied in, not yet accepted: DATOS and MI EQUIPO,
// whose readers ask the store's gate as every reader does, refuse with the
// gate's own sentence and leave nothing of the replaced store on screen,
// also when asked again; once the copy is accepted they read it.
#include <gtest/gtest.h>

#include <QTableView>
#include <QLabel>
#include <QSignalSpy>
#include <QTabWidget>

#include <filesystem>
#include <string>

#include "app/vigia_datos.hpp"
#include "core/almacen/bootstrap_bd.hpp"
#include "core/almacen/database.hpp"
#include "core/servicios/importacion/importador_consola.hpp"
#include "core/plataforma/mensajes_error.hpp"
#include "core/servicios/historial_generado.hpp"
#include "core/servicios/datos/estado_datos.hpp"
#include "soporte/entorno.hpp"
#include "ui/equipo/oportunidades_integrado.hpp"
#include "ui/importacion/datos.hpp"
#include "ui/kit/avisos.hpp"
#include "ui/kit/lectura.hpp"
#include "ui/soporte_pantallas.hpp"

namespace fs = std::filesystem;
namespace bd = core::bootstrap_bd;
using pruebas::pantallas::esperar;

namespace {

// A store of its own in a new application folder, its sales up to `fin`.
void cargar_historial(const char* carpeta, core::plataforma::Fecha fin) {
    const auto raiz = pruebas::nueva_carpeta_aplicacion(carpeta);
    const auto archivo = pruebas::escribir_historial(raiz, 11, 400, 8, 6, 2, 6, fin);
    ASSERT_EQ(core::importador::importar_archivo(archivo, "EMPRESA PRUEBA"), core::importador::IMPORTACION_COMPLETA);
    bd::registrar_escritura_propia();
}

// The first label shown under `w` that shows `texto`, but in a sentence holding
// `salvo` (the refusal names both stores' days); empty when none.
std::string muestra(QWidget& w, const QString& texto, const QString& salvo = {}) {
    for (const auto* l : w.findChildren<QLabel*>())
        if (l->isVisible() && l->text().contains(texto) && (salvo.isEmpty() || !l->text().contains(salvo))) {
            std::string cadena;
            for (const QObject* o = l; o && o != &w; o = o->parent())
                cadena += std::string(o->metaObject()->className()) + "/" + o->objectName().toStdString() + " < ";
            return l->text().toStdString() + " [" + cadena + "]";
        }
    return {};
}

// The rows the tables shown under `w` hold, table by table; empty when none.
std::string filas(QWidget& w) {
    std::string r;
    for (const auto* v : w.findChildren<QTableView*>())
        if (v->isVisible() && v->model() && v->model()->rowCount() > 0)
            r +=
                [&] {
                    std::string cadena;
                    for (const QObject* o = v; o && o != &w; o = o->parent())
                        cadena += std::string(o->metaObject()->className()) + "/" + o->objectName().toStdString() + "<";
                    return cadena;
                }() +
                ":" + v->model()->index(0, 0).data().toString().toStdString() + ":" +
                std::to_string(v->model()->rowCount()) + " ";
    return r;
}

}  // namespace

// Whether every reader under `w` is idle.
bool quietos(QWidget& w) {
    for (const auto* r : w.findChildren<ui::kit::RanuraLectura*>())
        if (r->activa() || r->pendiente()) return false;
    return true;
}

TEST(OtraBaseSinAceptar, DatosYMiEquipoRechazanConLaFraseDeLaCompuertaYNoMuestranLaBaseReemplazada) {
    cargar_historial("otra", core::plataforma::Fecha(2022, 12, 15));
    if (HasFatalFailure()) return;
    const std::string otra = pruebas::leer_archivo(core::database::DB_PATH());
    cargar_historial("esta", core::plataforma::Fecha(2025, 12, 20));
    if (HasFatalFailure()) return;

    // The screens as the window has them: following the notifier, which the
    // watch over the store tells of outside changes.
    ui::kit::AvisosDatos avisos;
    app::VigiaDatos vigia(&avisos, [] { return core::servicios::estado_datos::leer_firma_datos(1); });
    ui::importacion::datos::PantallaDatos datos([](const QString&) {});
    ui::kit::seguir_datos(&avisos, &datos);
    ui::equipo::oportunidades_integrado_v1::PantallaMiEquipo equipo(1, {}, &avisos);
    equipo.instalar();
    ui::kit::seguir_datos(&avisos, &equipo);
    datos.show();
    equipo.show();
    equipo.cargar();
    QSignalSpy vistas(vigia.ranura(), &ui::kit::RanuraLectura::terminada);
    vigia.comprobar();
    ASSERT_TRUE(vistas.wait(20000));
    const auto corte_datos = [&] { return datos.indicadores.value("corte")->valor->text(); };
    ASSERT_TRUE(esperar([&] { return quietos(datos) && corte_datos() == "20/12/2025"; }));
    ASSERT_TRUE(esperar([&] { return quietos(equipo) && !muestra(equipo, "20/12/2025").empty(); }));
    ASSERT_GT(datos.modelo->rowCount(), 0);
    ASSERT_NE(filas(equipo), "");

    // The other folder's store moved in, its log gone with it.
    const auto bd_ruta = core::database::DB_PATH();
    std::error_code e;
    fs::remove(bd_ruta.string() + "-wal", e);
    fs::remove(bd_ruta.string() + "-shm", e);
    pruebas::escribir_archivo(bd_ruta, otra);
    QSignalSpy externos(&avisos, &ui::kit::AvisosDatos::datos_externos);
    vigia.comprobar();  // the window activated
    ASSERT_TRUE(vistas.wait(20000));
    EXPECT_EQ(externos.count(), 1);

    const QString frase = QString::fromUtf8(core::plataforma::INICIO_OTRA_BASE.data(),
                                            static_cast<int>(core::plataforma::INICIO_OTRA_BASE.size()));
    const QString nada = QString::fromUtf8("—");
    for (int vez = 0; vez < 2; ++vez) {  // told by the watch, then on ACTUALIZAR DATOS
        if (vez == 1) datos.actualizar_datos();
        ASSERT_TRUE(esperar([&] { return quietos(datos) && corte_datos() == nada; }));
        EXPECT_TRUE(
            datos.estado->text().startsWith(QString::fromUtf8("No fue posible consultar el histórico: ") + frase))
            << datos.estado->text().toStdString();
        EXPECT_EQ(datos.indicadores.value("movimientos")->valor->text(), nada);
        EXPECT_EQ(datos.indicadores.value("ultima_carga")->valor->text(), nada);
        EXPECT_EQ(datos.modelo->rowCount(), 0);
    }
    // Every tab of MI EQUIPO, as the user opens it, and again after ACTUALIZAR.
    auto* pestanas = equipo.findChild<QTabWidget*>();
    ASSERT_NE(pestanas, nullptr);
    ASSERT_TRUE(esperar([&] { return quietos(equipo) && !muestra(equipo, frase).empty(); }));
    EXPECT_NE(muestra(equipo, QString::fromUtf8("No se pudo cargar MI EQUIPO: ") + frase), "");
    for (int vez = 0; vez < 2; ++vez) {
        if (vez == 1) equipo.cargar();
        for (int i = 0; i < pestanas->count(); ++i) {
            pestanas->setCurrentIndex(i);
            SCOPED_TRACE(pestanas->tabText(i).toStdString());
            // A tab with a reader of its own says the refusal; the others,
            // fed by the screen's read, show none of the replaced store.
            esperar([&] {
                return quietos(equipo) && muestra(equipo, "20/12/2025", frase).empty() && filas(equipo).empty();
            });
            EXPECT_EQ(muestra(equipo, "20/12/2025", frase), "");
            EXPECT_EQ(muestra(equipo, "15/12/2022", frase), "");
            EXPECT_EQ(filas(equipo), "");
        }
    }

    // Accepted, the copy is read as the store it is.
    bd::detalle::olvidar_verificaciones();
    ASSERT_EQ(bd::verificar_integridad_completa(true), "ok");
    vigia.comprobar();
    ASSERT_TRUE(vistas.wait(20000));
    EXPECT_EQ(externos.count(), 2);
    EXPECT_TRUE(esperar([&] { return quietos(datos) && corte_datos() == "15/12/2022"; }))
        << datos.estado->text().toStdString();
    EXPECT_GT(datos.modelo->rowCount(), 0);
    pestanas->setCurrentIndex(0);
    EXPECT_TRUE(esperar([&] { return quietos(equipo) && !muestra(equipo, "15/12/2022", frase).empty(); }));
}

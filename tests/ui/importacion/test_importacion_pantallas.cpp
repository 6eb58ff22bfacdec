// The import road through the window with the real screens and the real
// intake: a generated sales file goes from DATOS to the mapping and the
// validation screens.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QTest>

#include <filesystem>
#include <fstream>
#include <cstdlib>
#include <string>

#include "ui/banco_ventana.hpp"
#include "core/almacen/bootstrap_bd.hpp"
#include "core/demo/demo_soporte.hpp"
#include "core/servicios/evolucion/analisis_pendiente.hpp"
#include "tools/generador_historial.hpp"
#include "ui/importacion/datos.hpp"
#include "ui/importacion/mapeo.hpp"
#include "ui/soporte_pantallas.hpp"
#include "ui/importacion/validacion.hpp"

namespace {

using app::VentanaPrincipal;

// A small generated history as CSV, plus one line of a movement kind that
// no rule recognises ("TRASPASO"), which the validation sends to review.
std::filesystem::path archivo_generado(const std::filesystem::path& carpeta) {
    tools::generador::OpcionesGenerador o;
    o.tamano = "S";
    o.lineas = 300;
    o.clientes = 12;
    o.productos = 20;
    o.vendedores = 2;
    o.meses = 6;
    const auto ruta = carpeta / "ventas generadas.csv";
    tools::generador::escribir_csv(o, ruta);
    std::string texto = pruebas::leer_archivo(ruta);
    const std::size_t fin_cabecera = texto.find("\r\n");
    const std::size_t factura = texto.find(",FACTURA,", fin_cabecera);
    const std::size_t inicio = texto.rfind("\r\n", factura) + 2;
    const std::size_t fin = texto.find("\r\n", factura);
    std::string linea = texto.substr(inicio, fin - inicio);
    linea.replace(linea.find(",FACTURA,"), 9, ",TRASPASO,");
    texto += linea + "\r\n";
    pruebas::escribir_archivo(ruta, texto);
    return ruta;
}

// With DORVA_CAPTURAS set, saves the window as a PNG in that folder (to look
// at the screens at the window's minimum size under a real display).
void capturar(QWidget& w, const char* nombre) {
    const char* carpeta = std::getenv("DORVA_CAPTURAS");
    if (!carpeta) return;
    QCoreApplication::processEvents();
    w.grab().save(QString::fromUtf8(carpeta) + "/" + nombre + ".png");
}

bool esperar_paso(VentanaPrincipal& v) {
    return QTest::qWaitFor([&] { return !v.importacion_en_curso(); }, 120000);
}

// The window of the program with its real DATOS, mapping and validation
// screens and its real intake; analysis and dialogs come from the bench.
struct Camino {
    banco::Banco b;
    std::unique_ptr<VentanaPrincipal> v;
    ui::importacion::datos::PantallaDatos* datos = nullptr;
    QString elegido;
    int lecturas = 0;  // DATOS status reads handled so far

    // `analisis_real`: the window's own post-import analysis (engines included).
    explicit Camino(bool preparar_base = true, bool analisis_real = false) {
        if (preparar_base) core::bootstrap_bd::asegurar_base_actual();
        auto d = b.dependencias();
        const app::FabricaPantallas reales = app::FabricaPantallas::predeterminada();
        d.pantallas.datos = reales.datos;
        d.pantallas.mapeo = reales.mapeo;
        d.pantallas.validacion = reales.validacion;
        d.servicios = app::Servicios::predeterminados();
        d.servicios.preparar_base = [] {};
        if (!analisis_real) {
            d.servicios.analisis.analizar_carga_post_commit = b.servicios.analisis.analizar_carga_post_commit;
            d.servicios.analisis.recalcular_baseline = b.servicios.analisis.recalcular_baseline;
        }
        v = std::make_unique<VentanaPrincipal>(std::move(d));
        datos = dynamic_cast<ui::importacion::datos::PantallaDatos*>(v->pantalla_inicio);
        datos->dialogo_archivo = [this](QWidget*) { return elegido; };
        QObject::connect(datos, &ui::importacion::datos::PantallaDatos::lectura_atendida, [this] { ++lecturas; });
        v->resize(v->minimumSize());
        v->show();
    }

    bool lectura_terminada() {
        return QTest::qWaitFor([&] { return !datos->lector_activo(); }, 120000);
    }
    // A status read handled after `antes` reads, with no other one running.
    bool lectura_posterior(int antes) {
        return QTest::qWaitFor([&] { return lecturas > antes && !datos->lector_activo(); }, 120000);
    }

    ui::importacion::mapeo::PantallaMapeo* mapeo() {
        return dynamic_cast<ui::importacion::mapeo::PantallaMapeo*>(v->pantalla_mapeo);
    }
    ui::importacion::validacion::PantallaValidacion* validacion() {
        return dynamic_cast<ui::importacion::validacion::PantallaValidacion*>(v->pantalla_validacion);
    }

    QComboBox* combo(const std::string& campo) {
        for (auto& [clave, c] : mapeo()->combos) {
            if (clave == campo) return c;
        }
        return nullptr;
    }

    QLabel* confianza(const std::string& campo) {
        return combo(campo)->parentWidget()->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly).at(1);
    }

    void continuar_mapeo() { mapeo()->findChild<QPushButton*>("botonPrincipal")->click(); }
};

QString valor_tarjeta(ui::importacion::datos::PantallaDatos* p, const char* clave) {
    return p->indicadores.value(clave)->valor->text();
}

QStringList textos(QWidget* w, const char* nombre) {
    QStringList r;
    for (auto* l : w->findChildren<QLabel*>(nombre)) r << l->text();
    return r;
}

TEST(CaminoDeImportacion, DelArchivoALaValidacion) {
    const auto carpeta = pruebas::nueva_carpeta_aplicacion("camino");
    const auto archivo = archivo_generado(carpeta);
    Camino c;
    c.v->mostrar_datos();
    ASSERT_TRUE(c.lectura_posterior(0));
    EXPECT_EQ(valor_tarjeta(c.datos, "movimientos"), "0");
    EXPECT_EQ(c.v->size(), QSize(1120, 730));
    capturar(*c.v, "1-datos-vacio");

    // DATOS: choose the file; the window inspects it off the interface thread.
    c.elegido = QString::fromStdString(archivo.string());
    c.datos->boton_archivo()->click();
    EXPECT_EQ(c.datos->archivo()->text(), "ventas generadas.csv");
    EXPECT_TRUE(c.v->importacion_en_curso());
    EXPECT_EQ(c.v->statusBar()->currentMessage(), QString::fromUtf8("Leyendo el archivo de ventas…"));
    ASSERT_TRUE(esperar_paso(*c.v));
    ASSERT_EQ(c.b.avisos.size(), 0u) << c.b.avisos[0].texto.toStdString();

    // Mapping: every generated header that has a target field is proposed.
    ASSERT_NE(c.mapeo(), nullptr);
    EXPECT_EQ(c.v->stack->currentWidget(), c.v->pantalla_mapeo);
    capturar(*c.v, "2-mapeo");
    EXPECT_EQ(c.combo("fecha")->currentText(), "Fecha");
    EXPECT_EQ(c.combo("id_cliente")->currentText(), QString::fromUtf8("Código Cliente"));
    EXPECT_EQ(c.combo("venta_neta")->currentText(), "Venta Neta");
    EXPECT_EQ(c.combo("tipo_documento")->currentText(), "Tipo Documento");
    EXPECT_TRUE(c.confianza("fecha")->text().startsWith(QString::fromUtf8("Alta · ")));
    EXPECT_EQ(c.confianza("fecha")->objectName(), "confianzaAlta");
    EXPECT_EQ(c.combo("promocion")->currentText(), "No disponible");
    EXPECT_EQ(c.confianza("promocion")->text(), "No disponible");

    // One change, then on to the validation.
    c.combo("zona")->setCurrentIndex(c.combo("zona")->findText("Ciudad"));
    EXPECT_EQ(c.confianza("zona")->text(), "Confirmado");
    c.continuar_mapeo();
    EXPECT_FALSE(c.v->stack->isEnabled());
    ASSERT_TRUE(esperar_paso(*c.v));
    ASSERT_EQ(c.b.avisos.size(), 0u) << c.b.avisos[0].texto.toStdString();
    ASSERT_NE(c.validacion(), nullptr);
    EXPECT_EQ(c.v->stack->currentWidget(), c.v->pantalla_validacion);
    capturar(*c.v, "3-validacion-revisar");
    EXPECT_EQ(textos(c.validacion(), "valorTarjetaResumen").at(0), "301");
    EXPECT_EQ(textos(c.validacion(), "cantidadMovimiento").at(3), "1");
    EXPECT_NE(c.validacion()->findChild<QFrame*>("estadoRevision"), nullptr);
    // A line to review keeps the import closed.
    EXPECT_FALSE(c.validacion()->boton_importar->isEnabled());
    EXPECT_EQ(c.validacion()->boton_importar->toolTip(),
              QString::fromUtf8("Primero deben clasificarse los movimientos pendientes."));
    // The choices went into the proposal that the validation read.
    const auto& finales = c.v->propuestas_finales;
    ASSERT_NE(finales, nullptr);
    const auto* zona = core::mapeador::buscar(*finales, "zona");
    EXPECT_EQ(zona->campo_origen, std::optional<std::string>("Ciudad"));
    EXPECT_EQ(zona->confianza, 100.0);

    // Back to the mapping, which kept the choices; no document type now.
    c.validacion()->boton_volver->click();
    EXPECT_EQ(c.v->stack->currentWidget(), c.v->pantalla_mapeo);
    EXPECT_EQ(c.combo("zona")->currentText(), "Ciudad");
    c.combo("tipo_documento")->setCurrentIndex(0);
    EXPECT_EQ(c.confianza("tipo_documento")->objectName(), "confianzaNo");
    c.continuar_mapeo();
    ASSERT_TRUE(esperar_paso(*c.v));
    ASSERT_EQ(c.b.avisos.size(), 0u) << c.b.avisos[0].texto.toStdString();
    EXPECT_EQ(textos(c.validacion(), "cantidadMovimiento").at(3), "0");
    EXPECT_TRUE(c.validacion()->boton_importar->isEnabled());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    capturar(*c.v, "4-validacion-lista");
    if (auto* scroll = c.validacion()->findChild<QScrollArea*>()) {
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        capturar(*c.v, "5-validacion-abajo");
    }
}

TEST(CaminoDeImportacion, EliminarLaDemoDesdeDatos) {
    pruebas::demo::DemoActiva demo;
    // The window's own removal service: the Demo lifecycle's verified removal.
    Camino c(false);
    c.v->mostrar_datos();
    ASSERT_TRUE(c.lectura_posterior(0));
    EXPECT_EQ(valor_tarjeta(c.datos, "movimientos"), "6");
    ASSERT_FALSE(c.datos->boton_eliminar_demo->isHidden());
    ASSERT_TRUE(c.datos->boton_eliminar_demo->isEnabled());

    // While a status read runs the window refuses to start the removal.
    c.datos->actualizar_datos();
    c.datos->boton_eliminar_demo->setEnabled(true);
    c.datos->boton_eliminar_demo->click();
    ASSERT_EQ(c.b.avisos.size(), 1u);
    EXPECT_EQ(c.b.avisos[0].titulo, QString::fromUtf8("DORVA está trabajando"));
    ASSERT_TRUE(c.lectura_terminada());
    c.b.avisos.clear();

    const int lecturas_antes = c.lecturas;
    c.datos->boton_eliminar_demo->click();
    ASSERT_EQ(c.b.avisos.size(), 1u);
    EXPECT_EQ(c.b.avisos[0].titulo, QString::fromUtf8("Datos de demostración eliminados"))
        << c.b.avisos[0].texto.toStdString();
    EXPECT_EQ(c.v->stack->currentWidget(), c.v->pantalla_inicio);
    EXPECT_EQ(c.datos->archivo()->text(), QString::fromUtf8("Aún no has elegido un archivo"));
    ASSERT_TRUE(c.lectura_posterior(lecturas_antes));
    EXPECT_EQ(valor_tarjeta(c.datos, "movimientos"), "0");
    EXPECT_TRUE(c.datos->boton_eliminar_demo->isHidden());
}

// Needs the window's commit service (core::cargador_ui::importar_desde_interfaz),
// which is wired once the import commit is part of the program: enable then.
TEST(CaminoDeImportacion, ConfirmarLaCargaYRepetirElArchivo) {
    const auto carpeta = pruebas::nueva_carpeta_aplicacion("camino-carga");
    const auto archivo = archivo_generado(carpeta);
    Camino c;
    c.v->mostrar_datos();
    ASSERT_TRUE(c.lectura_posterior(0));
    c.elegido = QString::fromStdString(archivo.string());
    // Twice the same file: the second commit finds it already loaded.
    for (int vuelta = 0; vuelta < 2; ++vuelta) {
        c.b.avisos.clear();
        c.datos->boton_archivo()->click();
        ASSERT_TRUE(esperar_paso(*c.v));
        ASSERT_NE(c.mapeo(), nullptr);
        // Without a document type every line is a sale or an adjustment.
        c.combo("tipo_documento")->setCurrentIndex(0);
        c.continuar_mapeo();
        ASSERT_TRUE(esperar_paso(*c.v));
        ASSERT_TRUE(c.validacion()->boton_importar->isEnabled());
        const int lecturas_antes = c.lecturas;
        c.validacion()->boton_importar->click();
        EXPECT_EQ(c.v->statusBar()->currentMessage(), QString::fromUtf8("Guardando la carga en el histórico…"));
        ASSERT_TRUE(esperar_paso(*c.v));
        ASSERT_EQ(c.b.avisos.size(), 1u);
        EXPECT_EQ(c.v->stack->currentWidget(), c.v->pantalla_inicio);
        ASSERT_TRUE(c.lectura_posterior(lecturas_antes));
        if (vuelta == 0) {
            EXPECT_EQ(c.b.avisos[0].titulo, "Carga completada") << c.b.avisos[0].texto.toStdString();
            capturar(*c.v, "6-datos-con-carga");
        } else {
            EXPECT_EQ(c.b.avisos[0].titulo, "Archivo ya procesado") << c.b.avisos[0].texto.toStdString();
            EXPECT_TRUE(c.b.avisos[0].texto.contains("Carga existente: 1"));
        }
        // DATOS shows the stored load.
        EXPECT_NE(valor_tarjeta(c.datos, "movimientos"), "0");
        EXPECT_EQ(valor_tarjeta(c.datos, "corte").size(), 10);  // dd/mm/yyyy
        EXPECT_NE(valor_tarjeta(c.datos, "ultima_carga"), "Sin registro");
        ASSERT_EQ(c.datos->modelo->rowCount(), 1);
        EXPECT_EQ(c.datos->modelo->index(0, 1).data().toString(), "ventas generadas.csv");
        EXPECT_EQ(c.datos->modelo->index(0, 7).data().toString(), "COMPLETADA");
        // every line of the file is counted: stored, excluded, duplicate or without a date
        const auto numero = [&](int columna) {
            return c.datos->modelo->index(0, columna).data().toString().remove(',').toLongLong();
        };
        EXPECT_GT(numero(2), 0);
        EXPECT_EQ(numero(2), numero(3) + numero(4) + numero(5) + numero(6));
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return c.v->_analizador_carga == nullptr; }, 120000));
}

TEST(CaminoDeImportacion, LaCargaConfirmadaSeAnalizaEnElTrabajador) {
    const auto carpeta = pruebas::nueva_carpeta_aplicacion("camino-analisis");
    const auto archivo = archivo_generado(carpeta);
    Camino c(true, true);
    QStringList estados;
    QObject::connect(c.v->statusBar(), &QStatusBar::messageChanged, [&](const QString& m) { estados << m; });
    c.v->mostrar_datos();
    ASSERT_TRUE(c.lectura_posterior(0));
    c.elegido = QString::fromStdString(archivo.string());
    c.datos->boton_archivo()->click();
    ASSERT_TRUE(esperar_paso(*c.v));
    c.combo("tipo_documento")->setCurrentIndex(0);
    c.continuar_mapeo();
    ASSERT_TRUE(esperar_paso(*c.v));
    c.validacion()->boton_importar->click();
    ASSERT_TRUE(esperar_paso(*c.v));
    // "Carga completada", then the analysis result once the worker is done.
    ASSERT_TRUE(QTest::qWaitFor([&] { return c.b.avisos.size() == 2; }, 120000));
    EXPECT_EQ(c.b.avisos[1].titulo, "Análisis comercial completado") << c.b.avisos[1].texto.toStdString();
    EXPECT_TRUE(c.b.avisos[1].texto.startsWith("DORVA terminó de analizar la carga 1.\n\nCasos evaluados: "));
    // Every step reached the status bar while the worker ran.
    for (const char* paso :
         {"Preparando análisis comercial de la carga…", "Recalculando motores comerciales…",
          "Comparando oportunidades antes y después…", "Guardando impacto y seguimiento de la carga…"})
        EXPECT_TRUE(estados.contains(QString::fromUtf8(paso))) << paso;
    EXPECT_TRUE(core::servicios::analisis_pendiente::leer_estado_analisis(1).cargas_pendientes.empty());
    // The run reached the latest real sale: the catch-up after the result starts nothing.
    ASSERT_TRUE(QTest::qWaitFor([&] { return c.v->_analizador_carga == nullptr; }, 30000));
    QTest::qWait(1000);
    EXPECT_EQ(c.v->_analizador_carga, nullptr);
    EXPECT_EQ(c.b.avisos.size(), 2u);
}

}  // namespace

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <sys/stat.h>

#include "app/cabecera.hpp"
#include "app/espera_comprobacion.hpp"
#include "app/iniciar_app.hpp"
#include "banco_ventana.hpp"
#include "core/almacen/almacen_prueba.hpp"
#include "core/almacen/clave_antigua.hpp"
#include "core/almacen/bootstrap_bd.hpp"
#include "core/almacen/bootstrap_bd_registro.hpp"
#include "core/almacen/database.hpp"
#include "core/almacen/migrar_indice_ventas.hpp"
#include "core/almacen/sqlite_context.hpp"
#include "core/almacen/sqlite_context_espera.hpp"
#include "core/plataforma/errores.hpp"
#include "core/plataforma/fechas.hpp"
#include "core/plataforma/rutas.hpp"
#include "core/servicios/evolucion/analisis_pendiente.hpp"
#include "core/servicios/evolucion/orquestador_evolucion.hpp"
#include "core/servicios/historial_generado.hpp"
#include "core/servicios/importacion/importador_consola.hpp"
#include "soporte/entorno.hpp"
#include "soporte/turno_ajeno.hpp"
#include "ui/kit/avisos.hpp"
#include "ui/kit/lectura.hpp"

#include <SQLiteCpp/SQLiteCpp.h>

#include <algorithm>

#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QDialog>
#include <QSignalSpy>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QAbstractButton>
#include <QStatusBar>
#include <QTest>
#include <QThread>
#include <QWindow>
#include <qpa/qwindowsysteminterface.h>
#include <QTimer>

#include <atomic>

#include <filesystem>
#include <future>
#include <thread>

using app::TipoAviso;
using app::VentanaPrincipal;
using banco::Banco;

namespace {

const std::filesystem::path LOGO = std::filesystem::path(DORVA_FUENTES) / "assets" / "torvane-a3.png";

QStringList textos_botones(const VentanaPrincipal& v) {
    QStringList r;
    for (auto* b : v.grupo_navegacion->buttons()) r << b->text();
    return r;
}

QString boton_marcado(const VentanaPrincipal& v) {
    for (auto it = v.botones_navegacion.begin(); it != v.botones_navegacion.end(); ++it) {
        if (it.value()->isChecked()) return it.key();
    }
    return {};
}

int marcados(const VentanaPrincipal& v) {
    int n = 0;
    for (auto* b : v.grupo_navegacion->buttons()) n += b->isChecked();
    return n;
}

bool cerrar(VentanaPrincipal& v) {
    QCloseEvent e;
    QApplication::sendEvent(&v, &e);
    return e.isAccepted();
}

// Waits until the window has handled its analysis worker.
bool esperar_fin_analisis(VentanaPrincipal& v, int ms = 5000) {
    return QTest::qWaitFor([&] { return v._analizador_carga == nullptr; }, ms);
}

// Waits until the window has handled the end of its import step.
bool esperar_paso(VentanaPrincipal& v, int ms = 5000) {
    return QTest::qWaitFor([&] { return !v.importacion_en_curso(); }, ms);
}

// Commercial database of a test: the tables the catch-up check reads.
std::filesystem::path base_con(bool con_analisis = true, bool con_ejecuciones = true) {
    const auto ruta = core::plataforma::carpeta_aplicacion() / "data" / "orbel_comercial.db";
    std::filesystem::create_directories(ruta.parent_path());
    SQLite::Database con(ruta.string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE, 10000);  // as `ejecutar`
    // A line is a real sale unless a test says otherwise.
    con.exec(
        "CREATE TABLE ventas(venta_id INTEGER PRIMARY KEY, empresa_id INTEGER, fecha TEXT, tratamiento_movimiento TEXT, "
        "cantidad REAL DEFAULT 1, venta_neta REAL DEFAULT 10, estado_documento TEXT)");
    con.exec("CREATE TABLE ventas_clasificacion_comercial(venta_id INTEGER, clasificacion TEXT)");
    if (con_analisis)
        con.exec(
            "CREATE TABLE analisis_cargas(carga_id INTEGER PRIMARY KEY, empresa_id INTEGER, estado_analisis TEXT)");
    if (con_ejecuciones) {
        con.exec(
            "CREATE TABLE ejecuciones_orbel(ejecucion_id INTEGER PRIMARY KEY, empresa_id INTEGER, fecha_corte_datos TEXT)");
    }
    return ruta;
}

app::ResultadoAnalisis analisis(const std::string& estado, std::optional<std::int64_t> carga_id = std::nullopt,
                                const std::string& error = "") {
    app::ResultadoAnalisis r;
    r.estado = estado;
    r.carga_id = carga_id;
    r.error = error;
    return r;
}

void ejecutar(const std::filesystem::path& ruta, const std::string& sql) {
    // The window's own readers may hold the store for a moment: wait as the program does.
    SQLite::Database con(ruta.string(), SQLite::OPEN_READWRITE, 10000);
    con.exec(sql);
}

}  // namespace

// ---------------------------------------------------------------- frame

TEST(VentanaPrincipal, MarcoConCabeceraBotonesYPantallasDeInicio) {
    pruebas::nueva_carpeta_aplicacion("marco");
    Banco b;
    auto v = b.ventana();
    EXPECT_EQ(v->windowTitle(), QString::fromUtf8("DORVA — Mi comercializadora"));
    EXPECT_EQ(v->findChild<QLabel*>("marcaOrbel")->text(), "DORVA");
    EXPECT_EQ(v->descriptor_empresa->objectName(), "descriptorOrbel");
    EXPECT_EQ(v->descriptor_empresa->text(), QString::fromUtf8("by Brantel  ·  MI COMERCIALIZADORA"));
    EXPECT_EQ(v->estado_local->text(), QString::fromUtf8("LOCAL  ·  OFFLINE"));
    EXPECT_EQ(v->estado_local->objectName(), "estadoLocal");
    EXPECT_NE(v->findChild<QFrame*>("barraMesa"), nullptr);
    EXPECT_EQ(v->centralWidget()->objectName(), "raizApp");
    EXPECT_EQ(textos_botones(*v), QStringList({"RESUMEN", "MI EQUIPO", "AGENDA", "RESULTADOS",
                                               QString::fromUtf8("PRONÓSTICO"), "DATOS", "CONFIG."}));
    for (auto* boton : v->grupo_navegacion->buttons()) {
        EXPECT_EQ(boton->objectName(), "botonMesa");
        EXPECT_TRUE(boton->isCheckable());
        EXPECT_EQ(boton->cursor().shape(), Qt::PointingHandCursor);
    }
    EXPECT_TRUE(v->grupo_navegacion->exclusive());
    EXPECT_EQ(marcados(*v), 1);
    EXPECT_EQ(boton_marcado(*v), "resumen");
    EXPECT_EQ(v->minimumSize(), QSize(1120, 730));
    EXPECT_EQ(v->size(), QSize(1450, 900));
    ASSERT_EQ(v->stack->count(), 4);
    EXPECT_EQ(v->stack->widget(0), v->pantalla_resumen);
    EXPECT_EQ(v->stack->widget(1), v->pantalla_inicio);
    EXPECT_EQ(v->stack->widget(2), v->pantalla_pronostico);
    EXPECT_EQ(v->stack->widget(3), v->pantalla_configuracion);
    EXPECT_EQ(v->stack->currentIndex(), 0);
    EXPECT_EQ(v->pantalla_pulso, b.resumen->pulso());
    EXPECT_EQ(v->forecast_controller->parent(), v.get());
    EXPECT_TRUE(v->styleSheet().contains("QPushButton#botonMesa:checked"));
    EXPECT_TRUE(v->styleSheet().contains("border-bottom: 3px solid #7946C7"));
    // No asset in the application folder: the header logo is hidden, the company logo too.
    EXPECT_TRUE(v->logo_cabecera->isHidden());
    EXPECT_TRUE(v->logo_empresa->isHidden());
    EXPECT_EQ(v->logo_cabecera->size(), QSize(40, 40));
}

TEST(VentanaPrincipal, IdentidadYLogosSiguenAlRegistro) {
    const auto carpeta = pruebas::nueva_carpeta_aplicacion("identidad");
    std::filesystem::create_directories(carpeta / "assets");
    std::filesystem::copy_file(LOGO, carpeta / "assets" / "torvane-a3.png");
    pruebas::escribir_archivo(carpeta / "data" / "identidad_orbel.json",
                              R"({"nombre": "Ferretería Straße", "logo": ")" + LOGO.string() + R"(", "rfc": null})");
    Banco b;
    auto v = b.ventana();
    EXPECT_EQ(v->windowTitle(), QString::fromUtf8("DORVA — Ferretería Straße"));
    EXPECT_EQ(v->descriptor_empresa->text(), QString::fromUtf8("by Brantel  ·  FERRETERÍA STRASSE"));
    EXPECT_FALSE(v->logo_cabecera->isHidden());
    EXPECT_FALSE(v->logo_empresa->isHidden());
    EXPECT_EQ(v->logo_empresa->pixmap().size(), QSize(40, 40));  // a square logo at the header's height

    // Saved in CONFIG.: applied at once. An empty name stays empty; no logo hides it.
    core::servicios::configuracion::Identidad sin_nombre;
    sin_nombre.nombre = "";
    emit b.configuracion->identidad_actualizada(sin_nombre);
    EXPECT_EQ(v->windowTitle(), QString::fromUtf8("DORVA — "));
    EXPECT_EQ(v->descriptor_empresa->text(), QString::fromUtf8("by Brantel  ·  "));
    EXPECT_TRUE(v->logo_empresa->isHidden());
    EXPECT_TRUE(v->logo_empresa->pixmap().isNull());
    v->actualizar_marca(core::servicios::configuracion::Identidad{});
    EXPECT_EQ(v->windowTitle(), QString::fromUtf8("DORVA — Mi comercializadora"));
}

TEST(VentanaPrincipal, NombreLargoSeRecortaSinEmpujarLaNavegacionYElLogoAnchoSeLee) {
    const auto carpeta = pruebas::nueva_carpeta_aplicacion("cabecera");
    const auto logo = carpeta / "logo_ancho.png";
    QImage ancho(300, 100, QImage::Format_RGB32);
    ancho.fill(Qt::darkBlue);
    ASSERT_TRUE(ancho.save(QString::fromStdString(logo.string())));
    const std::string nombre = "Distribuidora Comercial de Abarrotes y Productos del Hogar del Centro y Occidente";
    pruebas::escribir_archivo(carpeta / "data" / "identidad_orbel.json",
                              R"({"nombre": ")" + nombre + R"(", "logo": ")" + logo.string() + R"("})");
    Banco b;
    auto v = b.ventana();
    v->resize(1120, 730);
    v->show();
    QApplication::processEvents();

    const QString completo = QString::fromUtf8("by Brantel  ·  ") + QString::fromStdString(nombre).toUpper();
    EXPECT_EQ(v->descriptor_empresa->toolTip(), completo);
    EXPECT_TRUE(v->descriptor_empresa->text().endsWith(QString::fromUtf8("…")))
        << v->descriptor_empresa->text().toStdString();
    EXPECT_TRUE(completo.startsWith(v->descriptor_empresa->text().chopped(1)));
    EXPECT_LE(v->descriptor_empresa->width(), app::ANCHO_MAXIMO_DESCRIPTOR);
    // every tab keeps its full width and stays left of the status badge
    for (auto* boton : v->grupo_navegacion->buttons()) {
        EXPECT_GE(boton->width(), boton->sizeHint().width()) << boton->text().toStdString();
        EXPECT_LE(boton->geometry().right(), v->estado_local->geometry().left()) << boton->text().toStdString();
    }
    // the 3:1 logo fills the header's logo height instead of a 34x11 strip
    EXPECT_EQ(v->logo_empresa->pixmap().size(), QSize(120, 40));
    EXPECT_EQ(v->logo_empresa->size(), QSize(120, 40));

    // a short name is shown whole
    core::servicios::configuracion::Identidad corta;
    corta.nombre = "Abarrotes Ana";
    emit b.configuracion->identidad_actualizada(corta);
    QApplication::processEvents();
    EXPECT_EQ(v->descriptor_empresa->text(), QString::fromUtf8("by Brantel  ·  ABARROTES ANA"));
}

TEST(Cabecera, LogoALaAlturaDeLaCabeceraConservandoSuForma) {
    struct Caso {
        QSize origen, esperado;
    };
    const Caso casos[] = {
        {{300, 100}, {120, 40}}, {{100, 300}, {13, 40}}, {{20, 20}, {40, 40}}, {{2000, 100}, {160, 8}}};
    for (const Caso& c : casos) {
        QPixmap p(c.origen);
        p.fill(Qt::black);
        EXPECT_EQ(app::logo_a_altura(p).size(), c.esperado) << c.origen.width() << "x" << c.origen.height();
    }
    EXPECT_TRUE(app::logo_a_altura(QPixmap()).isNull());
}

TEST(VentanaPrincipal, InformeDeCargaSinVentaConImpuestosDiceNoDisponible) {
    core::cargador_ui::ResultadoImportacion r;
    r.estado = "COMPLETADA";
    r.carga_id = 3;
    r.tipo_carga = "INICIAL";
    r.venta_neta = 10;
    const std::string sin = app::detalle::texto_carga_completada(r);
    EXPECT_NE(sin.find("\nVenta sin impuestos: $10.00\nVenta con impuestos: No disponible\n"), std::string::npos)
        << sin;
    r.venta_con_impuestos = 0.0;  // a stored zero is a zero
    EXPECT_NE(app::detalle::texto_carga_completada(r).find("\nVenta con impuestos: $0.00\n"), std::string::npos);

    // Waiting for an earlier load: named, and no analysis promised now.
    r.carga_pendiente = 2;
    r.motivo_pendiente = "RuntimeError: x";
    const std::string espera = app::detalle::texto_carga_completada(r);
    EXPECT_NE(espera.find("Su análisis espera el análisis de la carga 2, que no terminó (RuntimeError: x)"),
              std::string::npos)
        << espera;
    EXPECT_EQ(espera.find("analizará automáticamente"), std::string::npos) << espera;
}

// ---------------------------------------------------------------- navigation

TEST(VentanaPrincipal, CadaBotonMuestraSuPantallaYMarcaSuClave) {
    pruebas::nueva_carpeta_aplicacion("navegacion");
    Banco b;
    auto v = b.ventana();
    struct Caso {
        const char* clave;
        std::function<QWidget*()> pantalla;
    };
    const Caso casos[] = {
        {"equipo", [&] { return v->pantalla_equipo; }},
        {"agenda", [&] { return v->pantalla_agenda; }},
        {"resultados", [&] { return v->pantalla_resultados; }},
        {"pronostico", [&] { return v->pantalla_pronostico; }},
        {"datos", [&] { return v->pantalla_inicio; }},
        {"configuracion", [&] { return v->pantalla_configuracion; }},
        {"resumen", [&] { return v->pantalla_resumen; }},
    };
    for (int vuelta = 0; vuelta < 2; ++vuelta) {
        for (const auto& c : casos) {
            v->botones_navegacion[c.clave]->click();
            EXPECT_EQ(v->stack->currentWidget(), c.pantalla()) << c.clave;
            EXPECT_EQ(boton_marcado(*v), c.clave);
            EXPECT_EQ(marcados(*v), 1);
        }
    }
    // Lazily built screens are built once and appended.
    EXPECT_EQ(b.equipos_construidos, 1);
    EXPECT_EQ(b.agendas_construidas, 1);
    EXPECT_EQ(b.resultados_construidos, 1);
    EXPECT_EQ(v->stack->count(), 7);
    EXPECT_EQ(v->pantalla_resultados->parent(), v->stack);  // built with the window, now a page
    // Load requests: RESULTADOS every visit with false, PRONÓSTICO once, DATOS every visit, MI EQUIPO while empty.
    EXPECT_EQ(b.resultados->cargas, std::vector<bool>({false, false}));
    EXPECT_EQ(b.pronostico->cargas, 1);
    EXPECT_EQ(b.datos->actualizaciones, 2);
    EXPECT_EQ(b.equipo->cargas, 2);
    b.equipo->datos = true;
    v->botones_navegacion["equipo"]->click();
    EXPECT_EQ(b.equipo->cargas, 2);
    // An unknown key changes nothing and runs nothing.
    v->seleccionar_navegacion("seguimiento");
    EXPECT_EQ(boton_marcado(*v), "equipo");
    v->seleccionar_navegacion("datos");
    EXPECT_EQ(boton_marcado(*v), "datos");
    EXPECT_EQ(v->stack->currentWidget(), v->pantalla_equipo);
    EXPECT_EQ(b.datos->actualizaciones, 2);
    EXPECT_TRUE(b.avisos.empty());
}

TEST(VentanaPrincipal, ResumenPideSuCargaUnaSolaVezTrasLaLecturaInicial) {
    pruebas::nueva_carpeta_aplicacion("resumen");
    Banco b;
    auto v = b.ventana();
    v->botones_navegacion["resumen"]->click();  // the initial read still runs
    EXPECT_EQ(b.resumen->cargas, 0);
    EXPECT_FALSE(v->_resumen_primera_carga);
    b.resumen->lector = false;
    v->botones_navegacion["resumen"]->click();
    v->botones_navegacion["resumen"]->click();
    EXPECT_EQ(b.resumen->cargas, 1);
    EXPECT_TRUE(v->_resumen_primera_carga);
}

TEST(VentanaPrincipal, AgendaVuelveALaVistaActivaYAplicaLaBandejaConocida) {
    pruebas::nueva_carpeta_aplicacion("agenda");
    Banco b;
    auto v = b.ventana();
    // Asked for by another screen: built and appended, no page switch, no button.
    auto* agenda = v->obtener_pantalla_agenda();
    EXPECT_EQ(v->stack->count(), 5);
    EXPECT_EQ(v->stack->currentWidget(), v->pantalla_resumen);
    EXPECT_EQ(boton_marcado(*v), "resumen");
    EXPECT_EQ(v->obtener_pantalla_agenda(), agenda);

    b.agenda->vista_->setCurrentIndex(3);
    emit b.resumen->pulso_->abrir_agenda("REACTIVAR CARTERA");
    EXPECT_EQ(b.agenda->vista_->currentData().toString(), "ACTIVA");
    EXPECT_EQ(b.agenda->bandeja_->currentData().toString(), "REACTIVAR CARTERA");
    EXPECT_EQ(v->stack->currentWidget(), agenda);
    EXPECT_EQ(boton_marcado(*v), "agenda");
    for (const char* grupo : {"", "NO EXISTE"}) {
        b.agenda->vista_->setCurrentIndex(2);
        v->mostrar_agenda(grupo);
        EXPECT_EQ(b.agenda->vista_->currentData().toString(), "ACTIVA");
        EXPECT_EQ(b.agenda->bandeja_->currentData().toString(), "REACTIVAR CARTERA") << grupo;
    }
    v->botones_navegacion["agenda"]->click();  // the header passes no tray
    EXPECT_EQ(b.agenda->bandeja_->currentData().toString(), "REACTIVAR CARTERA");
    EXPECT_EQ(b.agendas_construidas, 1);
}

TEST(VentanaPrincipal, SeguimientoAbreMiEquipoSinPedirSusDatos) {
    pruebas::nueva_carpeta_aplicacion("seguimiento");
    Banco b;
    auto v = b.ventana();
    emit b.resumen->pulso_->abrir_seguimiento("POSPUESTO");
    ASSERT_NE(v->pantalla_equipo, nullptr);
    EXPECT_EQ(b.equipo->cargas, 0);
    EXPECT_EQ(b.equipo->estados, std::vector<QString>({"POSPUESTO"}));
    EXPECT_EQ(v->pantalla_seguimiento, b.equipo->tablero);
    EXPECT_EQ(boton_marcado(*v), "equipo");
    // The screen's own signals reach the window.
    emit b.equipo->abrir_seguimiento();
    EXPECT_EQ(b.equipo->estados.back(), "TODOS");
    emit b.equipo->abrir_agenda();
    EXPECT_EQ(v->stack->currentWidget(), v->pantalla_agenda);
    // A later MI EQUIPO click asks for its data.
    v->botones_navegacion["equipo"]->click();
    EXPECT_EQ(b.equipo->cargas, 1);
    // The case route: this MI EQUIPO cannot focus a case.
    v->abrir_oportunidad_desde_seguimiento(QVariantMap{{"oportunidad_id", 7}});
    ASSERT_EQ(b.avisos.size(), 1u);
    EXPECT_EQ(b.avisos[0].titulo, "Abrir oportunidad");
    EXPECT_EQ(b.avisos[0].texto, "La versión actual de OPORTUNIDADES no admite navegación directa.");
}

TEST(VentanaPrincipal, MiEquipoSinTableroAvisaEnSeguimiento) {
    pruebas::nueva_carpeta_aplicacion("sin-tablero");
    Banco b;
    b.equipo_integrado = false;
    auto v = b.ventana();
    v->mostrar_seguimiento("HECHO");
    ASSERT_EQ(b.avisos.size(), 1u);
    EXPECT_EQ(b.avisos[0].tipo, TipoAviso::advertencia);
    EXPECT_EQ(b.avisos[0].titulo, "Seguimiento");
    EXPECT_EQ(b.avisos[0].texto, "La versión actual de MI EQUIPO no contiene el tablero integrado de SEGUIMIENTO.");
    EXPECT_EQ(v->pantalla_seguimiento, nullptr);
    EXPECT_EQ(v->stack->currentWidget(), v->pantalla_equipo);
}

TEST(VentanaPrincipal, MiEquipoQueNoSePuedeConstruirSeInformaSinPantalla) {
    pruebas::nueva_carpeta_aplicacion("equipo-falla");
    Banco b;
    auto d = b.dependencias();
    int intentos = 0;
    d.pantallas.equipo = [&intentos](ui::kit::AvisosDatos*) -> ui::PantallaMiEquipoBase* {
        ++intentos;
        throw core::plataforma::ErrorEjecucion("No existe pestaña OPORTUNIDADES");
    };
    app::VentanaPrincipal v(d);
    v.botones_navegacion["equipo"]->click();
    // The agenda's case route and the pulse's state route report it too, never throw.
    v.abrir_oportunidad_desde_seguimiento(QVariantMap{{"oportunidad_id", 7}});
    emit b.resumen->pulso_->abrir_seguimiento("POSPUESTO");
    EXPECT_EQ(intentos, 3);
    EXPECT_EQ(v.pantalla_equipo, nullptr);
    ASSERT_EQ(b.avisos.size(), 3u);
    for (const auto& a : b.avisos) {
        EXPECT_EQ(a.tipo, TipoAviso::critico);
        EXPECT_TRUE(a.texto.contains("No existe pestaña OPORTUNIDADES")) << a.texto.toStdString();
    }
}

// ---------------------------------------------------------------- closing rules

// What writes holds the close, said as such: the analysis first, then the
// forecast's records, the box saying what holds the close now; the window
// closes by itself once nothing writes.
TEST(VentanaPrincipal, NoCierraMientrasCorreElAnalisis) {
    pruebas::nueva_carpeta_aplicacion("cierre-analisis");
    Banco b;
    b.analisis->retener = true;
    auto v = b.ventana();
    b.resumen->lector = false;
    v->show();
    b.controlador->registro = true;  // only the first matching condition is reported
    v->iniciar_analisis_comercial_carga(4);
    ASSERT_TRUE(QTest::qWaitFor([&] { return b.analisis->cuantas() == 1; }, 5000));
    EXPECT_FALSE(b.datos->boton->isEnabled());
    EXPECT_FALSE(cerrar(*v));
    ASSERT_EQ(b.avisos.size(), 1u);
    EXPECT_EQ(b.avisos[0].titulo, "DORVA está trabajando");
    EXPECT_EQ(b.avisos[0].texto,
              "El análisis comercial de la última carga sigue en curso. DORVA se cerrará en cuanto termine.");
    // A second analysis is refused meanwhile.
    v->iniciar_analisis_comercial_carga(5);
    EXPECT_EQ(b.avisos.back().titulo, "DORVA está analizando");
    EXPECT_EQ(b.avisos.back().texto,
              "Ya existe un análisis comercial en curso. Espera a que termine antes de cargar otro archivo.");
    b.analisis->soltar();
    ASSERT_TRUE(esperar_fin_analisis(*v));
    EXPECT_TRUE(b.datos->boton->isEnabled());
    EXPECT_EQ(b.analisis->llamadas, std::vector<std::optional<std::int64_t>>({4}));
    const QString pronostico = "Pronóstico está actualizando sus registros. DORVA se cerrará en cuanto termine.";
    ASSERT_TRUE(QTest::qWaitFor([&] { return b.avisos.back().texto == pronostico; }, 3000));
    EXPECT_TRUE(v->isVisible());
    EXPECT_FALSE(cerrar(*v));  // the same box, raised
    EXPECT_EQ(std::count_if(b.avisos.begin(), b.avisos.end(), [&](const auto& a) { return a.texto == pronostico; }), 1);
    b.controlador->registro = false;
    EXPECT_TRUE(QTest::qWaitFor([&] { return !v->isVisible(); }, 3000));
}

// A close asked while the analysis runs is kept: the window closes by
// itself once the analysis ended, without a second close.
TEST(VentanaPrincipal, UnCierrePedidoDuranteElAnalisisCierraLaVentanaAlTerminar) {
    pruebas::nueva_carpeta_aplicacion("cierre-diferido");
    Banco b;
    b.analisis->retener = true;
    auto v = b.ventana();
    b.resumen->lector = false;  // its first read ended
    v->show();
    v->iniciar_analisis_comercial_carga(4);
    ASSERT_TRUE(QTest::qWaitFor([&] { return b.analisis->cuantas() == 1; }, 5000));
    EXPECT_FALSE(cerrar(*v));
    EXPECT_TRUE(v->isVisible());
    b.analisis->soltar();
    ASSERT_TRUE(esperar_fin_analisis(*v));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !v->isVisible(); }, 10000));
    // The one box of the refused close: no second close was asked for.
    EXPECT_EQ(std::count_if(b.avisos.begin(), b.avisos.end(),
                            [](const auto& a) { return a.titulo == "DORVA está trabajando"; }),
              1);
}

// The close is kept whatever the user does meanwhile: a page changed during
// the analysis, whose reader still runs when the analysis ends, and the
// window's own close button, through the window system. Its box stays until
// the window closes, once the analysis ended: the page's read does not hold
// it (the close stops it); nothing is read again after the analysis.
TEST(VentanaPrincipal, UnCierrePedidoTrasCambiarDePaginaDuranteElAnalisisSeCumple) {
    pruebas::nueva_carpeta_aplicacion("cierre-pagina");
    Banco b;
    b.analisis->retener = true;
    auto v = b.ventana();
    b.resumen->lector = false;
    v->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(v.get()));
    v->iniciar_analisis_comercial_carga(4);
    ASSERT_TRUE(QTest::qWaitFor([&] { return b.analisis->cuantas() == 1; }, 5000));
    v->botones_navegacion["resultados"]->click();
    ASSERT_EQ(v->stack->currentWidget(), v->pantalla_resultados);
    b.resultados->lector = true;  // its read runs past the analysis
    v->windowHandle()->close();
    v->botones_navegacion["datos"]->click();
    v->botones_navegacion["resultados"]->click();
    v->windowHandle()->close();  // the same box, raised
    ASSERT_EQ(b.cajas.size(), 1u);
    auto* caja = qobject_cast<QDialog*>(b.cajas[0].data());
    ASSERT_NE(caja, nullptr);
    // What held the window when the box went, and when the window closed.
    int lectores_al_irse_la_caja = -1, lectores_al_cerrarse = -1, cierres = 0;
    QObject::connect(caja, &QDialog::finished, [&] { lectores_al_irse_la_caja = b.resultados->lector; });
    QObject::connect(v->windowHandle(), &QWindow::visibleChanged, [&](bool visible) {
        if (visible) return;
        ++cierres;
        lectores_al_cerrarse = b.resultados->lector;
    });
    const int actualizaciones = b.datos->actualizaciones;
    b.analisis->soltar();
    ASSERT_TRUE(esperar_fin_analisis(*v));
    ASSERT_TRUE(QTest::qWaitFor([&] { return cierres > 0; }, 10000));
    EXPECT_EQ(cierres, 1);
    EXPECT_EQ(lectores_al_irse_la_caja, 1);
    EXPECT_EQ(lectores_al_cerrarse, 1);
    EXPECT_EQ(std::count_if(b.avisos.begin(), b.avisos.end(),
                            [](const auto& a) { return a.titulo == "DORVA está trabajando"; }),
              1);
    // The page asked for its data when shown, never forced again after the analysis.
    EXPECT_EQ(b.resultados->cargas, (std::vector<bool>{false, false}));
    EXPECT_EQ(b.resultados->invalidaciones, 0);
    EXPECT_EQ(b.datos->actualizaciones, actualizaciones);
}

// The boxes of the analyses hold nothing back: the next pending load starts
// while "Análisis comercial completado" is still open, and the box of a close
// refused meanwhile closes by itself, with the window, once the last pending
// analysis ended.
TEST(VentanaPrincipal, LasCajasDelAnalisisNoDetienenLaCadenaYLaDeCierreSeVaConElla) {
    pruebas::nueva_carpeta_aplicacion("cierre-cadena");
    const auto ruta = base_con();
    ejecutar(ruta,
             "INSERT INTO analisis_cargas VALUES (3,1,'PENDIENTE'),(4,1,'PENDIENTE');"
             "INSERT INTO ventas(empresa_id,fecha,tratamiento_movimiento) VALUES (1,'2024-05-02 10:00','VENTA');"
             "INSERT INTO ejecuciones_orbel(empresa_id,fecha_corte_datos) VALUES (1,'2024-05-02')");
    Banco b;
    b.analisis->retener = true;
    // Each analysis stores its load as done, as the real one does.
    const auto analizar = b.servicios.analisis.analizar_carga_post_commit;
    b.servicios.analisis.analizar_carga_post_commit = [analizar, ruta](std::int64_t empresa, std::int64_t carga,
                                                                       const app::Progreso& progreso) {
        auto r = analizar(empresa, carga, progreso);
        ejecutar(ruta,
                 "UPDATE analisis_cargas SET estado_analisis='COMPLETADO' WHERE carga_id=" + std::to_string(carga));
        return r;
    };
    auto v = b.ventana();
    b.resumen->lector = false;  // nothing else holds the close
    v->verificar_baseline_comercial();
    ASSERT_TRUE(QTest::qWaitFor([&] { return b.analisis->cuantas() == 1; }, 5000));
    EXPECT_FALSE(cerrar(*v));
    ASSERT_EQ(b.cajas.size(), 1u);
    auto* espera = qobject_cast<QDialog*>(b.cajas[0].data());
    ASSERT_NE(espera, nullptr);
    EXPECT_EQ(b.avisos[0].titulo, "DORVA está trabajando");
    EXPECT_EQ(b.avisos[0].texto,
              "El análisis comercial de la última carga sigue en curso. DORVA se cerrará en cuanto termine.");
    EXPECT_FALSE(cerrar(*v));  // the same box, not a second one
    EXPECT_EQ(b.cajas.size(), 1u);
    std::size_t analisis_al_cerrarse = 0, cajas_al_cerrarse = 0;
    bool la_de_la_carga_3_abierta = false;
    QSignalSpy cerrada(espera, &QDialog::finished);
    QObject::connect(espera, &QDialog::finished, [&] {
        analisis_al_cerrarse = b.analisis->cuantas();
        cajas_al_cerrarse = b.cajas.size();
        la_de_la_carga_3_abierta = b.cajas.size() > 1 && b.cajas[1] && b.cajas[1]->isVisible();
    });
    b.analisis->soltar();
    ASSERT_TRUE(cerrada.wait(10000));
    EXPECT_EQ(cerrada.count(), 1);
    // It stayed while load 4 ran, after load 3's result.
    EXPECT_EQ(analisis_al_cerrarse, 2u);
    EXPECT_EQ(b.analisis->llamadas, std::vector<std::optional<std::int64_t>>({3, 4}));
    // Load 3's box stayed open until the window closed: load 4 did not wait
    // for it. It went with the window, never left alone on the screen.
    EXPECT_EQ(cajas_al_cerrarse, 3u);
    EXPECT_TRUE(la_de_la_carga_3_abierta);
    ASSERT_EQ(b.cajas.size(), 3u);
    EXPECT_EQ(b.avisos[1].titulo, "Análisis comercial completado");
    EXPECT_NE(b.avisos[1].texto.indexOf("la carga 3."), -1);
    EXPECT_FALSE(v->isVisible());
    EXPECT_TRUE(b.cajas[1].isNull() || !b.cajas[1]->isVisible());
}

// A read never holds the close, whichever screen reads (the forecast's
// state too): the window closes at once, with no box, and a reader's worker
// is stopped and waited for.
TEST(VentanaPrincipal, UnaLecturaNoDetieneElCierreYSeEsperaSuHilo) {
    pruebas::nueva_carpeta_aplicacion("cierre-lectores");
    Banco b;
    auto v = b.ventana();
    v->mostrar_agenda();
    v->mostrar_resultados();
    v->mostrar_seguimiento();
    b.resumen->lector = false;
    std::vector<std::function<bool&()>> lectores = {
        [&]() -> bool& { return b.resumen->pulso_->cargador; },
        [&]() -> bool& { return b.resumen->lector; },
        [&]() -> bool& { return b.datos->lector; },
        [&]() -> bool& { return b.agenda->cargador; },
        [&]() -> bool& { return b.agenda->evidencia; },
        [&]() -> bool& { return b.equipo->lector; },
        [&]() -> bool& { return b.equipo->tablero->cargador; },
        [&]() -> bool& { return b.resultados->lector; },
        [&]() -> bool& { return b.controlador->ocupado; },
        [&]() -> bool& { return b.controlador->pendientes; },
    };
    for (size_t i = 0; i < lectores.size(); ++i) {
        v->show();
        lectores[i]() = true;
        EXPECT_TRUE(cerrar(*v)) << i;
        EXPECT_FALSE(v->isVisible()) << i;
        lectores[i]() = false;
    }
    EXPECT_TRUE(b.avisos.empty());
    auto* hilo = new banco::HiloLector(b.resultados);
    hilo->start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return hilo->isRunning(); }, 2000));
    EXPECT_TRUE(cerrar(*v));
    EXPECT_FALSE(hilo->isRunning());
    EXPECT_TRUE(b.avisos.empty());
}

// ---------------------------------------------------------------- analysis and catch-up

TEST(VentanaPrincipal, ResultadoCompletadoDeUnaCargaMuestraContadoresYAdvertencias) {
    pruebas::nueva_carpeta_aplicacion("resultado");
    Banco b;
    auto v = b.ventana();
    v->mostrar_resultados();
    app::ResultadoAnalisis r = analisis("COMPLETADO", 12);
    r.oportunidades_base = 20000;
    r.oportunidades_afectadas = 12345;
    r.cubiertas = 3;
    r.siguen_pendientes = 1000000;
    r.advertencias = {"Margen sin costos.", "Otra."};
    r.calidad_datos = {{"campos", nlohmann::ordered_json::object()}};  // no cost column mapped
    v->_analisis_comercial_terminado(r);
    ASSERT_EQ(b.avisos.size(), 1u);
    EXPECT_EQ(b.avisos[0].titulo, "Análisis comercial completado");
    EXPECT_EQ(
        b.avisos[0].texto.toStdString(),
        "DORVA terminó de analizar la carga 12.\n\nCasos evaluados: 20,000\nTocados por la carga: 12,345"
        "\nCubiertas / resueltas: 3"
        "\nMejora parcial: 0\nEmpeoraron: 0\nSiguen pendientes: 1,000,000\nNuevas alertas: 0\n\nCalidad de esta carga: no hay "
        "una columna de costos incorporada al análisis.\n\nMargen sin costos.\nOtra.");
    EXPECT_EQ(v->statusBar()->currentMessage(), "Análisis comercial completado. Margen sin costos. Otra.");
    EXPECT_EQ(b.datos->actualizaciones, 1);  // every result refreshes DATOS
    EXPECT_EQ(b.resultados->invalidaciones, 1);
    // The summary follows the change notifier by itself: the window asks it nothing.
    ASSERT_TRUE(QTest::qWaitFor([&] { return b.resultados->cargas.size() == 2; }, 2000));
    EXPECT_EQ(b.resumen->cargas, 0);
    EXPECT_EQ(b.resultados->cargas, std::vector<bool>({false, true}));

    // A recalculation shows only the status text.
    v->_analisis_comercial_terminado(analisis("COMPLETADO"));
    EXPECT_EQ(b.avisos.size(), 1u);
    EXPECT_EQ(v->statusBar()->currentMessage(), "Análisis comercial completado.");
}

TEST(VentanaPrincipal, ResultadoFallidoDistingueCargaDeRecalculo) {
    pruebas::nueva_carpeta_aplicacion("fallo");
    Banco b;
    auto v = b.ventana();
    v->mostrar_resultados();
    v->_analisis_comercial_terminado(analisis("ERROR", 3, "RuntimeError: x"));
    v->_analisis_comercial_terminado(analisis("ERROR", std::nullopt, "RuntimeError: x"));
    ASSERT_EQ(b.avisos.size(), 2u);
    EXPECT_EQ(b.avisos[0].tipo, TipoAviso::advertencia);
    EXPECT_EQ(b.avisos[0].titulo, "Análisis comercial pendiente");
    EXPECT_EQ(b.avisos[0].texto,
              "Las ventas quedaron guardadas correctamente, pero DORVA no pudo terminar el recalculo. El detalle quedó "
              "registrado para reintento.\n\nMotivo: Error de ejecución: x");
    EXPECT_EQ(b.avisos[1].texto,
              "DORVA no pudo actualizar el análisis al último corte de ventas. Los datos no se alteraron y el análisis "
              "podrá reintentarse.");
    EXPECT_EQ(v->statusBar()->currentMessage(), "No se pudo actualizar el análisis comercial al último corte.");
    QTest::qWait(300);
    EXPECT_EQ(b.resultados->invalidaciones, 0);  // a failure refreshes only DATOS
    EXPECT_EQ(b.resumen->cargas, 0);
}

TEST(VentanaPrincipal, TrabajadorDevuelveElErrorComoRegistro) {
    pruebas::nueva_carpeta_aplicacion("trabajador");
    app::Servicios s = app::Servicios::predeterminados();
    s.preparar_base = [] { throw core::plataforma::ErrorEjecucion("SQLite integrity_check: roto"); };
    app::AnalizadorCargaComercial w(s, 1, 9);
    std::vector<app::ResultadoAnalisis> recibidos;
    QObject::connect(&w, &app::AnalizadorCargaComercial::terminado,
                     [&](const app::ResultadoAnalisis& r) { recibidos.push_back(r); });
    w.iniciar();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !recibidos.empty(); }, 7000));
    ASSERT_EQ(recibidos.size(), 1u);
    EXPECT_EQ(recibidos[0].estado, "ERROR");
    EXPECT_EQ(recibidos[0].error,
              "Base de datos dañada: La base de datos local está dañada y DORVA no escribirá en ella. Restaura una "
              "copia de seguridad o contacta a soporte. Detalle técnico: SQLite integrity_check: roto");
    EXPECT_EQ(recibidos[0].carga_id, std::optional<std::int64_t>(9));
}

TEST(VentanaPrincipal, TrabajadorAvisaSuProgresoAntesDeSuUnicoResultado) {
    pruebas::nueva_carpeta_aplicacion("trabajador-progreso");
    app::Servicios s = app::Servicios::predeterminados();
    s.preparar_base = [] {};
    s.analisis.analizar_carga_post_commit = [](std::int64_t, std::int64_t carga, const app::Progreso& progreso) {
        progreso("uno");
        progreso("dos");
        app::ResultadoAnalisis r;
        r.estado = "COMPLETADO";
        r.carga_id = carga;
        return r;
    };
    app::AnalizadorCargaComercial w(s, 1, 4);
    std::vector<std::string> eventos;
    QObject::connect(&w, &app::AnalizadorCargaComercial::progreso,
                     [&](const QString& m) { eventos.push_back(m.toStdString()); });
    QObject::connect(&w, &app::AnalizadorCargaComercial::terminado,
                     [&](const app::ResultadoAnalisis& r) { eventos.push_back(r.estado); });
    w.iniciar();
    w.iniciar();  // one run per worker
    // Once the run is over, nothing more can arrive.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.activo(); }, 7000));
    EXPECT_EQ(eventos, (std::vector<std::string>{"uno", "dos", "COMPLETADO"}));
}

TEST(VentanaPrincipal, PuestaAlDiaAnalizaCargasPendientesEnOrdenUnaVezPorEjecucion) {
    pruebas::nueva_carpeta_aplicacion("puesta-al-dia");
    const auto ruta = base_con();
    ejecutar(ruta,
             "INSERT INTO analisis_cargas VALUES (5,1,'PENDIENTE'),(3,1,'ERROR'),(4,1,'PROCESANDO'),(2,2,'PENDIENTE');"
             "INSERT INTO ventas(empresa_id,fecha,tratamiento_movimiento) VALUES (1,'2024-05-02 10:00','VENTA');"
             "INSERT INTO ejecuciones_orbel(empresa_id,fecha_corte_datos) VALUES (1,'2024-05-02')");
    Banco b;
    b.analisis->retener = true;
    // The analysis fails every time: the lowest load is retried once per run,
    // and the later ones wait for it (they are analysed on top of its run).
    b.analisis->respuesta_carga = analisis("ERROR", 0, "RuntimeError: x");
    auto v = b.ventana();
    v->verificar_baseline_comercial();
    ASSERT_NE(v->_analizador_carga, nullptr);
    EXPECT_EQ(v->statusBar()->currentMessage(), "DORVA está retomando el análisis de la carga 3…");
    EXPECT_FALSE(b.datos->boton->isEnabled());
    v->verificar_baseline_comercial();  // returns while the worker runs
    b.analisis->soltar();
    ASSERT_TRUE(QTest::qWaitFor([&] { return b.analisis->cuantas() == 1; }, 8000));
    ASSERT_TRUE(esperar_fin_analisis(*v));
    QTest::qWait(1000);  // the next check comes 700 ms after the result
    v->verificar_baseline_comercial();
    EXPECT_EQ(b.analisis->llamadas, std::vector<std::optional<std::int64_t>>({3}));
    EXPECT_EQ(v->_analizador_carga, nullptr);
    EXPECT_EQ(b.avisos.size(), 1u);

    // A later start takes the lowest load up again; load 4, left PROCESANDO by
    // no live analysis, counts as waiting like a failed one.
    v.reset();
    ejecutar(ruta, "UPDATE analisis_cargas SET estado_analisis='COMPLETADO' WHERE carga_id=3");
    auto siguiente = b.ventana();
    siguiente->verificar_baseline_comercial();
    EXPECT_EQ(siguiente->statusBar()->currentMessage(), "DORVA está retomando el análisis de la carga 4…");
    ASSERT_TRUE(esperar_fin_analisis(*siguiente));
    EXPECT_EQ(b.analisis->llamadas, std::vector<std::optional<std::int64_t>>({3, 4}));
}

// A commit in flight analyses its own load when it ends: the catch-up waits
// for the step and looks again afterwards, so one load is never analysed twice.
TEST(VentanaPrincipal, PuestaAlDiaEsperaAlPasoDeImportacionEnCurso) {
    pruebas::nueva_carpeta_aplicacion("puesta-al-dia-paso");
    const auto ruta = base_con();
    ejecutar(ruta,
             "INSERT INTO analisis_cargas VALUES (5,1,'PENDIENTE');"
             "INSERT INTO ventas(empresa_id,fecha,tratamiento_movimiento) VALUES (1,'2024-05-02 10:00','VENTA');"
             "INSERT INTO ejecuciones_orbel(empresa_id,fecha_corte_datos) VALUES (1,'2024-05-02')");
    Banco b;
    auto v = b.ventana();
    std::atomic<bool> soltar{false};
    auto* paso = new ui::HiloImportacion(
        [&soltar] {
            while (!soltar) QThread::msleep(5);
        },
        v.get());
    QObject::connect(paso, &ui::HiloImportacion::terminado, v.get(), [&v] { v->_hilo_importacion = nullptr; });
    v->_hilo_importacion = paso;
    paso->iniciar();
    v->verificar_baseline_comercial();
    EXPECT_EQ(v->_analizador_carga, nullptr);
    soltar = true;
    ASSERT_TRUE(QTest::qWaitFor([&] { return b.analisis->cuantas() == 1; }, 8000));
    ASSERT_TRUE(esperar_fin_analisis(*v));
    EXPECT_EQ(b.analisis->llamadas, std::vector<std::optional<std::int64_t>>({5}));
}

TEST(VentanaPrincipal, PuestaAlDiaRecalculaSoloSiElCorteAvanza) {
    pruebas::nueva_carpeta_aplicacion("recalculo");
    const auto ruta = base_con(false);
    ejecutar(ruta,
             "INSERT INTO ventas(empresa_id,fecha,tratamiento_movimiento) VALUES (1,'2024-06-30','VENTA'),"
             "(1,'2024-07-15','AJUSTE'),(2,'2025-01-01','VENTA');"
             "INSERT INTO ejecuciones_orbel(empresa_id,fecha_corte_datos) VALUES (1,'2024-06-01 00:00:00')");
    Banco b;
    auto v = b.ventana();
    v->verificar_baseline_comercial();
    ASSERT_NE(v->_analizador_carga, nullptr);
    EXPECT_EQ(v->statusBar()->currentMessage(),
              "DORVA está actualizando el análisis comercial al último corte de ventas…");
    ASSERT_TRUE(esperar_fin_analisis(*v));
    // The recalculation left the cut where it was: no new recalculation in this run.
    QTest::qWait(1000);
    v->verificar_baseline_comercial();
    EXPECT_EQ(b.analisis->llamadas, std::vector<std::optional<std::int64_t>>({std::nullopt}));
    EXPECT_EQ(v->_analizador_carga, nullptr);
    // A cut that moved, with sales still newer, allows the next one.
    ejecutar(ruta, "INSERT INTO ejecuciones_orbel(empresa_id,fecha_corte_datos) VALUES (1,'2024-06-20')");
    v->verificar_baseline_comercial();
    ASSERT_TRUE(esperar_fin_analisis(*v));
    EXPECT_EQ(b.analisis->cuantas(), 2u);
    // Sales up to the cut: nothing starts.
    ejecutar(ruta, "INSERT INTO ejecuciones_orbel(empresa_id,fecha_corte_datos) VALUES (1,'2024-06-30')");
    v->verificar_baseline_comercial();
    EXPECT_EQ(v->_analizador_carga, nullptr);
    // VENTA lines after the cut that are no real sale (a cancelled document, a
    // possible bonus) would leave the run's cut behind them: nothing starts.
    ejecutar(ruta,
             "INSERT INTO ventas(empresa_id,fecha,tratamiento_movimiento,estado_documento) "
             "VALUES (1,'2024-07-10','VENTA','CANCELADO');"
             "INSERT INTO ventas(venta_id,empresa_id,fecha,tratamiento_movimiento) VALUES (99,1,'2024-07-11','VENTA');"
             "INSERT INTO ventas_clasificacion_comercial VALUES (99,'POSIBLE_BONIFICACION')");
    v->verificar_baseline_comercial();
    EXPECT_EQ(v->_analizador_carga, nullptr);
    EXPECT_EQ(b.analisis->cuantas(), 2u);
    EXPECT_TRUE(b.avisos.empty());
}

TEST(VentanaPrincipal, PuestaAlDiaCallaSinBaseOSinTablas) {
    pruebas::nueva_carpeta_aplicacion("sin-base");
    Banco b;
    auto v = b.ventana();
    v->verificar_baseline_comercial();  // no database file
    EXPECT_EQ(v->_analizador_carga, nullptr);
    const auto ruta = base_con(true, false);  // no ejecuciones_orbel
    ejecutar(ruta, "INSERT INTO ventas(empresa_id,fecha,tratamiento_movimiento) VALUES (1,'2024-06-30','VENTA')");
    v->verificar_baseline_comercial();
    EXPECT_EQ(v->_analizador_carga, nullptr);
    EXPECT_TRUE(b.avisos.empty());
    EXPECT_TRUE(v->statusBar()->currentMessage().isEmpty());
}

// ---------------------------------------------------------------- demo removal

TEST(VentanaPrincipal, EliminarDemoReconstruyeLasVistas) {
    pruebas::nueva_carpeta_aplicacion("demo");
    Banco b;
    auto v = b.ventana();
    v->mostrar_equipo();
    v->mostrar_pronostico();
    v->ruta_archivo = QString("ventas.csv");
    v->hash_archivo_validado = "abc";
    auto* resumen_viejo = v->pantalla_resumen;
    auto* controlador_viejo = v->forecast_controller;
    b.datos->callback_eliminar_demo();
    ASSERT_EQ(b.avisos.size(), 1u);
    EXPECT_EQ(b.avisos[0].titulo, "Datos de demostración eliminados");
    EXPECT_EQ(b.avisos[0].texto,
              "DORVA está listo para cargar los datos de tu empresa.\n\nRespaldo: /respaldos/demo_1");
    EXPECT_NE(v->pantalla_resumen, resumen_viejo);
    EXPECT_NE(v->forecast_controller, controlador_viejo);
    EXPECT_EQ(v->pantalla_pulso, b.resumen->pulso());
    EXPECT_EQ(v->pantalla_equipo, nullptr);
    EXPECT_FALSE(v->_pronostico_primera_carga);
    EXPECT_FALSE(v->ruta_archivo.has_value());
    EXPECT_FALSE(v->hash_archivo_validado.has_value());
    EXPECT_FALSE(b.datos->ruta.has_value());
    EXPECT_EQ(b.datos->etiqueta->text(), "Aún no has elegido un archivo");
    EXPECT_EQ(v->stack->currentWidget(), v->pantalla_inicio);
    EXPECT_EQ(boton_marcado(*v), "datos");
    EXPECT_EQ(v->stack->count(), 4);  // DATOS, CONFIG., new RESUMEN, new PRONÓSTICO
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    const int actualizaciones = b.datos->actualizaciones;
    // The rebuilt views work: the new pulse is connected, the new forecast screen loads on its next visit.
    emit b.resumen->pulso_->abrir_seguimiento("HECHO");
    EXPECT_EQ(b.equipos_construidos, 2);
    v->mostrar_pronostico();
    EXPECT_EQ(b.pronostico->cargas, 1);
    EXPECT_GE(actualizaciones, 1);
}

TEST(VentanaPrincipal, EliminarDemoRespetaTrabajoConfirmacionYFallo) {
    pruebas::nueva_carpeta_aplicacion("demo-no");
    Banco b;
    auto v = b.ventana();
    b.controlador->pendientes = true;
    v->eliminar_datos_demo();
    EXPECT_EQ(b.avisos.back().texto, "Espera a que terminen las consultas y el análisis antes de eliminar la Demo.");
    b.controlador->pendientes = false;
    b.confirmar_demo = false;
    const size_t antes = b.avisos.size();
    v->eliminar_datos_demo();
    EXPECT_EQ(b.avisos.size(), antes);  // cancelled: nothing happens
    b.confirmar_demo = true;
    b.eliminar_demo = []() -> std::string {
        throw core::plataforma::ErrorValor("La Demo no coincide con el catálogo.");
    };
    auto* resumen = v->pantalla_resumen;
    const int actualizaciones = b.datos->actualizaciones;
    v->eliminar_datos_demo();
    EXPECT_EQ(b.avisos.back().tipo, TipoAviso::critico);
    EXPECT_EQ(b.avisos.back().titulo, "No se eliminó la Demo");
    EXPECT_EQ(b.avisos.back().texto, "La Demo no coincide con el catálogo.");
    EXPECT_EQ(v->pantalla_resumen, resumen);
    EXPECT_EQ(b.datos->actualizaciones, actualizaciones + 1);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// ---------------------------------------------------------------- start-up

TEST(VentanaPrincipal, BaseCorruptaTerminaConCodigoUnoSinVentana) {
    const auto carpeta = pruebas::nueva_carpeta_aplicacion("corrupta");
    pruebas::escribir_archivo(carpeta / "data" / "orbel_comercial.db", std::string(4096, 'x'));
    std::vector<banco::Aviso> avisos;
    bool habia_ventana = false;
    app::Dependencias d;
    d.dialogos.aviso = [&](QWidget* padre, TipoAviso tipo, const QString& titulo, const QString& texto) {
        EXPECT_EQ(padre, nullptr);
        for (auto* w : QApplication::topLevelWidgets()) habia_ventana |= qobject_cast<VentanaPrincipal*>(w) != nullptr;
        avisos.push_back({tipo, titulo, texto});
    };
    EXPECT_EQ(app::arrancar_app(std::move(d)), 1);
    EXPECT_FALSE(habia_ventana);
    ASSERT_EQ(avisos.size(), 1u);
    EXPECT_EQ(avisos[0].tipo, TipoAviso::critico);
    EXPECT_EQ(avisos[0].titulo, "DORVA no pudo preparar sus datos");
    // What failed and what to do in Spanish, then the technical line: the
    // error's type name and SQLite's own text.
    EXPECT_EQ(
        avisos[0].texto.toStdString(),
        "DORVA no pudo preparar la base local para esta versión.\n\nTus archivos no fueron eliminados. Cierra "
        "DORVA y vuelve a intentarlo. Si el problema continúa, contacta a soporte.\n\nBase de datos dañada: La "
        "base de datos local está dañada y DORVA no escribirá en ella. Restaura una copia de seguridad o contacta "
        "a soporte.\n\nDetalle técnico: OperationalError: file is not a database");
    for (auto* w : QApplication::topLevelWidgets()) EXPECT_EQ(qobject_cast<VentanaPrincipal*>(w), nullptr);
}

TEST(VentanaPrincipal, ArranqueNormalMuestraLaVentanaYTerminaConCero) {
    const auto carpeta = pruebas::nueva_carpeta_aplicacion("arranque");
    Banco b;
    b.servicios.preparar_base = app::Servicios::predeterminados().preparar_base;  // the real store preparation
    // Twice: the second start prepares the already prepared store again.
    for (int arranque = 0; arranque < 2; ++arranque) {
        QSize tamano;
        QString pagina;
        QObject contexto;
        banco::al_mostrarse(&contexto, [&](VentanaPrincipal& v) {
            tamano = v.size();
            pagina = v.stack->currentWidget() == v.pantalla_resumen ? "resumen" : "otra";
            b.resumen->lector = false;  // the summary's first read has ended
            v.close();
        });
        EXPECT_EQ(app::arrancar_app(b.dependencias()), 0);
        EXPECT_EQ(tamano, QSize(1450, 900));
        EXPECT_EQ(pagina, "resumen");
    }
    EXPECT_TRUE(std::filesystem::is_regular_file(carpeta / "data" / "orbel_comercial.db"));
    EXPECT_TRUE(b.avisos.empty());
}

// What the start-up's preparation said of a migration of the store shows in
// the status bar once the start-up check answered (or at once without one).
TEST(VentanaPrincipal, LaActualizacionDeLaBaseAlArrancarSeDiceEnLaBarraDeEstado) {
    pruebas::nueva_carpeta_aplicacion("actualizacion");
    const std::string aviso = "Base de datos actualizada: las 12 líneas de venta quedaron ordenadas por fecha.";
    for (const bool con_verificacion : {true, false}) {
        SCOPED_TRACE(con_verificacion ? "con verificación" : "sin verificación");
        Banco b;
        std::atomic<int> verificaciones{0};
        b.servicios.preparar_base = [] {};
        b.servicios.preparar_arranque = [] {};
        b.servicios.verificar_base = [&] { ++verificaciones; };
        if (!con_verificacion) b.servicios.verificar_base = {};
        b.servicios.aviso_de_arranque = [&] { return aviso; };
        QString mostrado;
        QTimer sondeo;
        int vueltas = 0;
        QObject::connect(&sondeo, &QTimer::timeout, [&] {
            for (auto* w : QApplication::topLevelWidgets()) {
                auto* v = qobject_cast<VentanaPrincipal*>(w);
                if (!v || !v->isVisible()) continue;
                mostrado = v->statusBar()->currentMessage();
                if (mostrado == QString::fromStdString(aviso) || ++vueltas > 250) {
                    b.resumen->lector = false;
                    v->close();
                }
            }
        });
        sondeo.start(20);
        EXPECT_EQ(app::arrancar_app(b.dependencias()), 0);
        EXPECT_EQ(mostrado.toStdString(), aviso);
        EXPECT_EQ(verificaciones.load(), con_verificacion ? 1 : 0);
    }
}

TEST(VentanaPrincipal, UnaVerificacionCompletaFallidaTrasMostrarLaVentanaTerminaConCodigoUno) {
    pruebas::nueva_carpeta_aplicacion("verificacion");
    Banco b;
    int arranques_rapidos = 0, completas = 0, preparaciones = 0;
    bool ventana_visible = false;
    b.servicios.preparar_base = [&] { ++preparaciones; };
    b.servicios.preparar_arranque = [&] { ++arranques_rapidos; };
    b.servicios.verificar_base = [&] {
        ++completas;
        throw core::plataforma::ErrorEjecucion("SQLite integrity_check: row 3 missing from index idx_x");
    };
    auto d = b.dependencias();
    d.dialogos.aviso = [&](QWidget* padre, TipoAviso tipo, const QString& titulo, const QString& texto) {
        EXPECT_EQ(padre, nullptr);
        for (auto* w : QApplication::topLevelWidgets()) {
            if (auto* v = qobject_cast<VentanaPrincipal*>(w)) ventana_visible |= v->isVisible();
        }
        b.avisos.push_back({tipo, titulo, texto});
    };
    EXPECT_EQ(app::arrancar_app(std::move(d)), 1);
    EXPECT_EQ(arranques_rapidos, 1);
    EXPECT_EQ(preparaciones, 0);
    EXPECT_EQ(completas, 1);
    EXPECT_TRUE(ventana_visible);
    ASSERT_EQ(b.avisos.size(), 1u);
    EXPECT_EQ(b.avisos[0].tipo, TipoAviso::critico);
    EXPECT_EQ(b.avisos[0].titulo, "DORVA no pudo preparar sus datos");
    EXPECT_TRUE(b.avisos[0].texto.endsWith(
        "\n\nBase de datos dañada: La base de datos local está dañada y DORVA no escribirá en ella. Restaura una "
        "copia de seguridad o contacta a soporte.\n\nDetalle técnico: RuntimeError: SQLite integrity_check: row 3 "
        "missing from index idx_x"))
        << b.avisos[0].texto.toStdString();
}

namespace {

// The start-up check and the save's wait of the program itself, over the
// test bench's other services.
void con_verificacion_real(Banco& b) {
    const app::Servicios reales = app::Servicios::predeterminados();
    b.servicios.preparar_arranque = reales.preparar_arranque;
    b.servicios.verificar_base = reales.verificar_base;
    b.servicios.interrumpir_verificacion = reales.interrumpir_verificacion;
    b.servicios.fijar_espera_comprobacion = reales.fijar_espera_comprobacion;
}

// A save of the window's thread into the filler table: "" when stored, else
// what refused it.
std::string guardar_en_relleno(int a) {
    try {
        auto con = core::database::conectar();
        con.exec("INSERT INTO relleno VALUES (" + std::to_string(a) + ", 'guardado')");
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

int guardadas_en_relleno() {
    SQLite::Database con(core::database::DB_PATH().string(), SQLite::OPEN_READONLY);
    return con.execAndGet("SELECT COUNT(*) FROM relleno WHERE b = 'guardado'").getInt();
}

// Closes the window once the summary's first read has ended.
void cerrar_ventanas(Banco& b) {
    b.resumen->lector = false;
    for (auto* w : QApplication::topLevelWidgets())
        if (auto* v = qobject_cast<VentanaPrincipal*>(w)) v->close();
}

}  // namespace

// A store of the version before, met at the window's start: the store is
// updated on a worker, a window of its own says so before the migration
// writes anything (the window's thread serves it meanwhile), and it goes
// once the main window shows, whose status bar says the store was updated.
TEST(VentanaPrincipal, LaActualizacionDeLaBaseSeDiceEnSuVentanaAntesDeEmpezar) {
    const auto carpeta = pruebas::nueva_carpeta_aplicacion("actualizacion-ventana");
    const auto generado =
        pruebas::escribir_historial(carpeta, 5, 1500, 20, 20, 2, 6, core::plataforma::Fecha(2024, 6, 30));
    {
        almacen_prueba::Captura silencio;
        ASSERT_EQ(core::importador::importar_archivo(generado, "EMPRESA PRUEBA"),
                  core::importador::IMPORTACION_COMPLETA);
    }
    almacen_prueba::volver_a_la_clave_antigua();
    core::bootstrap_bd::detalle::olvidar_verificaciones();  // a new run of the program
    Banco b;
    const app::Servicios reales = app::Servicios::predeterminados();
    b.servicios.preparar_arranque = reales.preparar_arranque;
    b.servicios.verificar_base = reales.verificar_base;
    b.servicios.interrumpir_verificacion = reales.interrumpir_verificacion;
    b.servicios.aviso_de_arranque = reales.aviso_de_arranque;
    b.servicios.fijar_aviso_actualizacion = reales.fijar_aviso_actualizacion;
    // What the screen showed when the migration copied the lines, asked of
    // the window's thread from the migrating one.
    int pasos = 0;
    QString dicho;
    bool habia_ventana = false;
    core::migrar_indice_ventas::detalle::punto_de_fallo = [&](std::string_view paso) {
        if (paso != "copiada") return;
        ++pasos;
        QMetaObject::invokeMethod(
            qApp,
            [&] {
                for (auto* w : QApplication::topLevelWidgets()) {
                    habia_ventana |= qobject_cast<VentanaPrincipal*>(w) != nullptr;
                    if (w->objectName() == QLatin1String("preparacionBase") && w->isVisible())
                        if (auto* t = w->findChild<QLabel*>(QStringLiteral("textoPreparacion"))) dicho = t->text();
                }
            },
            Qt::BlockingQueuedConnection);
    };
    struct Quitar {
        ~Quitar() { core::migrar_indice_ventas::detalle::punto_de_fallo = nullptr; }
    } quitar;
    int avisos_con_la_ventana = -1;
    QString barra;
    QTimer sondeo;
    QObject::connect(&sondeo, &QTimer::timeout, [&] {
        for (auto* w : QApplication::topLevelWidgets()) {
            auto* v = qobject_cast<VentanaPrincipal*>(w);
            if (!v || !v->isVisible()) continue;
            avisos_con_la_ventana = 0;
            for (auto* o : QApplication::topLevelWidgets())
                avisos_con_la_ventana += o->objectName() == QLatin1String("preparacionBase") && o->isVisible();
            barra = v->statusBar()->currentMessage();
            if (barra.startsWith(QStringLiteral("Base de datos actualizada")) ||
                sondeo.property("vueltas").toInt() > 500)
                cerrar_ventanas(b);
            sondeo.setProperty("vueltas", sondeo.property("vueltas").toInt() + 1);
        }
    });
    sondeo.start(20);
    EXPECT_EQ(app::arrancar_app(b.dependencias()), 0);
    EXPECT_EQ(pasos, 1);
    EXPECT_FALSE(habia_ventana);
    EXPECT_TRUE(dicho.startsWith(QStringLiteral("Actualizando la base de datos a esta versión")))
        << dicho.toStdString();
    EXPECT_EQ(avisos_con_la_ventana, 0);
    EXPECT_TRUE(barra.startsWith(QStringLiteral("Base de datos actualizada"))) << barra.toStdString();
    SQLite::Database con(core::database::DB_PATH().string(), SQLite::OPEN_READONLY);
    EXPECT_FALSE(core::migrar_indice_ventas::requiere(con));
}

// A save of the window's thread that finds the store's write lock held by
// another program waits without freezing the window: its timers go on (one
// of them lets the lock go), a box says why over the dialog that saves, and
// the save is stored once the lock is free. Held past the save's wait, the
// save fails as its words said, nothing stored, and the box goes.
TEST(VentanaPrincipal, UnGuardadoQueEsperaElCandadoDeEscrituraNoDetieneLaVentana) {
    pruebas::nueva_carpeta_aplicacion("candado-escritura");
    almacen_prueba::base_con_relleno();
    Banco b;
    const app::Servicios reales = app::Servicios::predeterminados();
    b.servicios.fijar_espera_escritura = reales.fijar_espera_escritura;
    b.servicios.fijar_aviso_espera = reales.fijar_aviso_espera;
    struct Caso {
        int espera_ms;  // the save's busy timeout
        int soltar_ms;  // when the interface thread's timer lets the lock go (0: after the save)
        bool guardado;
    };
    const std::vector<Caso> casos = {{5000, 1600, true}, {1500, 0, false}};
    std::vector<std::string> resultados;
    std::vector<int> tics;
    std::vector<QString> cajas, avisos_estado;
    std::vector<bool> sobre_el_dialogo, caja_abierta_al_final;
    QObject contexto;
    banco::al_mostrarse(&contexto, [&](VentanaPrincipal& ventana) {
        VentanaPrincipal* v = &ventana;
        QObject::connect(v->statusBar(), &QStatusBar::messageChanged, v, [&](const QString& mensaje) {
            if (!mensaje.isEmpty()) avisos_estado.push_back(mensaje);
        });
        for (const Caso& caso : casos) {
            QDialog dialogo(v);  // the dialog whose button saves
            dialogo.open();
            auto otro = almacen_prueba::otro_programa();
            otro.exec("BEGIN IMMEDIATE");
            int n = 0;
            QTimer tic;
            tic.setInterval(20);
            QObject::connect(&tic, &QTimer::timeout, [&] { ++n; });
            tic.start();
            QTimer mirar;
            mirar.setSingleShot(true);
            QObject::connect(&mirar, &QTimer::timeout, [&] {
                QDialog* caja = nullptr;
                for (auto* w : QApplication::topLevelWidgets())
                    if (w->objectName() == "esperaEscritura" && w->isVisible()) caja = qobject_cast<QDialog*>(w);
                cajas.push_back(caja ? caja->findChild<QLabel*>()->text() : QString());
                sobre_el_dialogo.push_back(caja && caja->parentWidget() == &dialogo && caja->isModal());
            });
            mirar.start(1300);
            QTimer soltar;
            soltar.setSingleShot(true);
            QObject::connect(&soltar, &QTimer::timeout, [&] { otro.exec("ROLLBACK"); });
            if (caso.soltar_ms) soltar.start(caso.soltar_ms);
            try {
                auto con = core::sqlite_context::abrir_lectura_escritura(core::database::DB_PATH(),
                                                                         {.espera_ms = caso.espera_ms});
                core::sqlite_context::Transaccion t(con, core::sqlite_context::Transaccion::Modo::inmediata);
                con.exec("INSERT INTO relleno VALUES (" + std::to_string(6000 + caso.espera_ms) + ", 'guardado')");
                t.confirmar();
                resultados.emplace_back("");
            } catch (const std::exception& e) {
                resultados.emplace_back(e.what());
            }
            tics.push_back(n);
            bool abierta = false;
            for (auto* w : QApplication::topLevelWidgets())
                abierta |= w->objectName() == "esperaEscritura" && w->isVisible();
            caja_abierta_al_final.push_back(abierta);
            if (!caso.soltar_ms) otro.exec("ROLLBACK");
        }
        cerrar_ventanas(b);
    });
    EXPECT_EQ(app::arrancar_app(b.dependencias()), 0);
    const QString espera_5 = QString::fromUtf8(
        "Esperando a que otro proceso termine de escribir en la base de datos; el cambio se guardará en cuanto "
        "termine. Si no termina en 5 s, el cambio no se guardará y DORVA lo dirá.");
    const QString espera_2 = QString(espera_5).replace("5 s", "2 s");
    ASSERT_EQ(resultados.size(), 2u);
    EXPECT_EQ(resultados[0], "");
    EXPECT_EQ(resultados[1], "database is locked");
    // The interface thread's timers fired all along (each wait lasts over 1.3 s).
    for (int n : tics) EXPECT_GE(n, 30);
    EXPECT_EQ(cajas, (std::vector<QString>{espera_5, espera_2}));
    EXPECT_EQ(sobre_el_dialogo, (std::vector<bool>{true, true}));
    EXPECT_EQ(caja_abierta_al_final, (std::vector<bool>{false, false}));
    EXPECT_EQ(avisos_estado, (std::vector<QString>{espera_5, espera_2}));
    SQLite::Database lectura(core::database::DB_PATH().string(), SQLite::OPEN_READONLY);
    EXPECT_EQ(almacen_prueba::contar(lectura, "SELECT COUNT(*) FROM relleno WHERE a = 11000"), 1);
    EXPECT_EQ(almacen_prueba::contar(lectura, "SELECT COUNT(*) FROM relleno WHERE a = 7500"), 0);
    EXPECT_TRUE(b.avisos.empty());
}

// A save of the window's thread that finds the record of the store's
// integrity locked by another DORVA process waits for it the same way: the
// interface thread's timers go on, a box says why and for how long, and the
// save is stored once the lock is free; held past the wait, the save is
// refused with the reason, nothing stored.
TEST(VentanaPrincipal, UnGuardadoQueEsperaElRegistroDeIntegridadNoDetieneLaVentana) {
    pruebas::nueva_carpeta_aplicacion("candado-registro");
    almacen_prueba::base_con_relleno();
    Banco b;
    const banco::EsperasReales esperas(b.servicios, 2500);
    namespace reg = core::bootstrap_bd::registro;
    struct Caso {
        int soltar_ms;  // when the interface thread's timer lets the lock go (0: after the save)
        int a;
    };
    const std::vector<Caso> casos = {{1600, 12000}, {0, 12001}};
    std::vector<std::string> resultados;
    std::vector<int> tics;
    std::vector<QString> cajas;
    int avisos_registro = 0;
    const std::string MISMO = "otra tarea de este mismo proceso de DORVA";
    QObject contexto;
    banco::al_mostrarse(&contexto, [&](VentanaPrincipal& ventana) {
        VentanaPrincipal* v = &ventana;
        QObject::connect(v->statusBar(), &QStatusBar::messageChanged, v, [&](const QString& mensaje) {
            avisos_registro += mensaje == QString::fromStdString(core::sqlite_context::mensaje_aviso_registro(MISMO));
        });
        for (const Caso& caso : casos) {
            // The record's lock held by an open of the file of its own (in this
            // very process, which the wait names as such).
            int otro = ::open(reg::ruta_registro(core::database::DB_PATH()).c_str(), O_RDWR);
            ASSERT_GE(otro, 0);
            ASSERT_EQ(::flock(otro, LOCK_EX), 0);
            int n = 0;
            QTimer tic;
            tic.setInterval(20);
            QObject::connect(&tic, &QTimer::timeout, [&] { ++n; });
            tic.start();
            QTimer mirar;
            mirar.setSingleShot(true);
            QObject::connect(&mirar, &QTimer::timeout, [&] {
                QString texto;
                for (auto* w : QApplication::topLevelWidgets())
                    if (w->objectName() == "esperaEscritura" && w->isVisible()) texto = w->findChild<QLabel*>()->text();
                cajas.push_back(texto);
            });
            mirar.start(1300);
            QTimer soltar;
            soltar.setSingleShot(true);
            QObject::connect(&soltar, &QTimer::timeout, [&] {
                ::close(otro);
                otro = -1;
            });
            if (caso.soltar_ms) soltar.start(caso.soltar_ms);
            resultados.push_back(guardar_en_relleno(caso.a));
            tics.push_back(n);
            if (otro >= 0) ::close(otro);
        }
        cerrar_ventanas(b);
    });
    EXPECT_EQ(app::arrancar_app(b.dependencias()), 0);
    ASSERT_EQ(resultados.size(), 2u);
    EXPECT_EQ(resultados[0], "");
    EXPECT_EQ(resultados[1], reg::mensaje_registro_ocupado(2500, "Otra tarea de este mismo proceso de DORVA"));
    // The interface thread's timers fired all along (each wait lasts over 1.3 s).
    for (int n : tics) EXPECT_GE(n, 30);
    const QString caja = QString::fromStdString(core::sqlite_context::mensaje_espera_registro(2500, MISMO));
    EXPECT_TRUE(caja.endsWith("Si no termina en 3 s, no se leerá ni se guardará nada y DORVA lo dirá."))
        << caja.toStdString();
    EXPECT_EQ(cajas, (std::vector<QString>{caja, caja}));
    EXPECT_EQ(avisos_registro, 2);
    EXPECT_EQ(guardadas_en_relleno(), 1);
    EXPECT_TRUE(b.avisos.empty());
}

namespace {

// The window's own close button, as the window system asks it: Qt drops the
// close of a window a box blocks before any event reaches it (unlike
// `QWindow::close`, which Qt lets through).
void cierre_del_sistema(VentanaPrincipal& v) {
    QWindowSystemInterface::handleCloseEvent(v.windowHandle());
    QWindowSystemInterface::flushWindowSystemEvents();
}

}  // namespace

// The window system's close while the notice of a finished analysis is up:
// a notice that only informs closes with the window; a warning says more,
// stays for the user to read, and the window closes once the user closed it.
TEST(VentanaPrincipal, UnCierreDelSistemaConElAvisoDelAnalisisEsperaSoloALasAdvertencias) {
    struct Caso {
        std::string estado;  // of the analysis
        QString titulo;      // of its notice
        bool solo_informa;
    };
    const std::vector<Caso> casos = {
        {"COMPLETADO", "Análisis comercial completado", true},
        {core::servicios::orquestador_evolucion_v1::ESTADO_SIN_DATOS, "Carga sin análisis comercial", false}};
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.estado);
        pruebas::nueva_carpeta_aplicacion("cierre-aviso");
        Banco b;
        b.analisis->respuesta_carga = analisis(caso.estado, 4, "sin ventas");
        auto v = b.ventana();
        b.resumen->lector = false;  // nothing else holds the close
        v->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(v.get()));
        v->iniciar_analisis_comercial_carga(4);
        ASSERT_TRUE(esperar_fin_analisis(*v));
        ASSERT_EQ(b.cajas.size(), 1u);
        ASSERT_EQ(b.avisos.back().titulo, caso.titulo);
        auto* aviso = qobject_cast<QMessageBox*>(b.cajas[0].data());
        ASSERT_NE(aviso, nullptr);
        ASSERT_EQ(QApplication::activeModalWidget(), aviso);  // it blocks the window
        // How the notice went, and what was open when the window went.
        bool pulsado = false, por_el_usuario = false, abierto_al_cerrarse = true;
        int cierres = 0, veces = 0;
        QObject::connect(aviso, &QDialog::finished, [&] {
            ++veces;
            por_el_usuario = pulsado;
        });
        QObject::connect(v->windowHandle(), &QWindow::visibleChanged, [&](bool visible) {
            if (visible) return;
            ++cierres;
            abierto_al_cerrarse = !b.cajas[0].isNull() && b.cajas[0]->isVisible();
        });
        cierre_del_sistema(*v);
        QTest::qWait(300);  // the user reads it, then closes it if it is still there
        pulsado = true;
        if (!b.cajas[0].isNull() && b.cajas[0]->isVisible()) aviso->buttons().front()->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return cierres > 0; }, 5000));
        EXPECT_EQ(cierres, 1);
        EXPECT_EQ(veces, 1);
        EXPECT_EQ(por_el_usuario, !caso.solo_informa);
        EXPECT_FALSE(abierto_al_cerrarse);
    }
}

// The window system's close while a save of a dialog waits for the store's
// record (its box up, the window's input held) is kept: the save is stored,
// the dialog the user works in stays, and the window closes once the dialog
// goes, once.
TEST(VentanaPrincipal, UnCierreDelSistemaMientrasUnGuardadoEsperaSeCumpleAlIrseSuCaja) {
    pruebas::nueva_carpeta_aplicacion("cierre-guardado");
    almacen_prueba::base_con_relleno();
    Banco b;
    const banco::EsperasReales esperas(b.servicios, 2500);
    namespace reg = core::bootstrap_bd::registro;
    std::string guardado = "(sin intentar)";
    bool caja_al_pedir = false, abierta_con_el_dialogo = false;
    int cierres = 0;
    QObject contexto;
    // Bounded: a close that is lost fails the test instead of leaving the window open.
    QTimer::singleShot(20000, &contexto, [&] {
        ADD_FAILURE() << "la ventana no se cerró";
        cerrar_ventanas(b);
    });
    banco::al_mostrarse(&contexto, [&](VentanaPrincipal& ventana) {
        VentanaPrincipal* v = &ventana;
        b.resumen->lector = false;  // nothing else holds the close
        QObject::connect(v->windowHandle(), &QWindow::visibleChanged, [&](bool visible) { cierres += !visible; });
        QDialog dialogo(v);  // the dialog whose button saves
        dialogo.open();
        int otro = ::open(reg::ruta_registro(core::database::DB_PATH()).c_str(), O_RDWR);
        ASSERT_GE(otro, 0);
        ASSERT_EQ(::flock(otro, LOCK_EX), 0);
        QTimer pedir, soltar;
        pedir.setSingleShot(true);
        soltar.setSingleShot(true);
        QObject::connect(&pedir, &QTimer::timeout, [&] {
            for (auto* w : QApplication::topLevelWidgets())
                caja_al_pedir |= w->objectName() == "esperaEscritura" && w->isVisible();
            QWindowSystemInterface::handleCloseEvent(v->windowHandle());
        });
        QObject::connect(&soltar, &QTimer::timeout, [&] {
            ::close(otro);
            otro = -1;
        });
        pedir.start(1300);
        soltar.start(1800);
        guardado = guardar_en_relleno(12100);
        if (otro >= 0) ::close(otro);
        QTest::qWait(200);  // the close, let through once the wait ended
        abierta_con_el_dialogo = v->isVisible() && dialogo.isVisible();
        dialogo.done(QDialog::Accepted);
        EXPECT_TRUE(QTest::qWaitFor([&] { return cierres > 0; }, 5000));
    });
    EXPECT_EQ(app::arrancar_app(b.dependencias()), 0);
    EXPECT_EQ(guardado, "");
    EXPECT_TRUE(caja_al_pedir);
    EXPECT_TRUE(abierta_con_el_dialogo);
    EXPECT_EQ(cierres, 1);
    EXPECT_EQ(guardadas_en_relleno(), 1);
}

// An older copy of the store put back while the window is open, which lacks
// only a save that moved no sales and no run (a follow-up), and then
// accepted: once refused, the window's check of the store tells every
// screen the store changed, once (each reads again and is refused by the
// same gate); once accepted, the next check tells them again, once.
TEST(VentanaPrincipal, UnaCopiaAceptadaConLaVentanaAbiertaSeAnunciaComoCambio) {
    pruebas::nueva_carpeta_aplicacion("copia-aceptada");
    almacen_prueba::base_con_relleno();
    const auto ruta = core::database::DB_PATH();
    const std::string copia = pruebas::leer_archivo(ruta);
    {
        // A follow-up of DORVA's, counted as every commit of its writers.
        auto con = core::database::conectar();
        core::sqlite_context::Transaccion t(con, core::sqlite_context::Transaccion::Modo::inmediata);
        con.exec("INSERT INTO relleno VALUES (9000, 'guardado')");
        t.confirmar();
    }
    core::bootstrap_bd::registrar_escritura_propia();
    Banco b;
    auto v = b.ventana();
    ui::kit::RanuraLectura* ranura = v->vigia_datos->ranura();
    QSignalSpy externos(v->avisos, &ui::kit::AvisosDatos::datos_externos);
    QSignalSpy lecturas(ranura, &ui::kit::RanuraLectura::terminada);
    // One check of the store, waited for to its last read (one asked during
    // a read runs after it, already started when the first ends).
    const auto comprobar = [&] {
        v->vigia_datos->comprobar();
        QSignalSpy fin(ranura, &ui::kit::RanuraLectura::terminada);
        do {
            ASSERT_TRUE(fin.wait(20000));
        } while (ranura->activa());
    };
    comprobar();
    const qsizetype leidas = lecturas.count();
    std::error_code e;
    for (const char* fin : {"-wal", "-shm"}) std::filesystem::remove(ruta.string() + fin, e);
    pruebas::escribir_archivo(ruta, copia);
    core::bootstrap_bd::detalle::olvidar_verificaciones();
    comprobar();
    EXPECT_EQ(externos.count(), 1);
    comprobar();
    EXPECT_EQ(externos.count(), 1);
    EXPECT_NE(almacen_prueba::leer_relleno(), "");  // refused until accepted
    core::bootstrap_bd::detalle::olvidar_verificaciones();
    EXPECT_EQ(core::bootstrap_bd::verificar_integridad_completa(true), "ok");
    comprobar();
    EXPECT_EQ(externos.count(), 2);
    comprobar();
    EXPECT_EQ(externos.count(), 2);
    EXPECT_GE(lecturas.count(), leidas + 4);
    EXPECT_EQ(guardadas_en_relleno(), 0);
}

// The window's start over a store nobody vouches for leaves its full check
// to a worker. While it runs the status bar says so, and a save of the
// window's own thread is refused at once with a Spanish sentence, nothing
// stored; once the check answered the status bar is cleared and the same
// save is stored.
TEST(VentanaPrincipal, UnGuardadoDuranteLaVerificacionDeArranqueSeRechazaYLoDice) {
    pruebas::nueva_carpeta_aplicacion("verificando");
    almacen_prueba::base_con_relleno();
    std::filesystem::remove(core::database::DB_PATH().string() + ".integridad");  // nobody vouches for it
    core::bootstrap_bd::detalle::olvidar_verificaciones();                        // the window's process
    Banco b;
    con_verificacion_real(b);
    std::promise<void> empezada, soltar;
    std::shared_future<void> soltada = soltar.get_future().share();
    core::bootstrap_bd::detalle::al_empezar_verificacion_completa = [&empezada, soltada] {
        empezada.set_value();
        soltada.wait();
    };
    const auto guardar = guardar_en_relleno;
    const auto guardadas = guardadas_en_relleno;
    QString estado_durante;
    std::string durante, despues = "(sin intentar)";
    int guardadas_durante = -1, mensajes = 0;
    const auto cerrar = [&b] { cerrar_ventanas(b); };
    // Bounded: a check that never starts or never answers fails the test
    // instead of leaving the window open.
    QObject contexto;  // the timers go with the test
    QTimer::singleShot(60000, &contexto, [&] {
        ADD_FAILURE() << "la verificación de arranque no terminó";
        cerrar();
    });
    banco::al_mostrarse(&contexto, [&](VentanaPrincipal& ventana) {
        if (empezada.get_future().wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
            ADD_FAILURE() << "la verificación de arranque no empezó";
            soltar.set_value();
            cerrar();
            return;
        }
        VentanaPrincipal* v = &ventana;
        estado_durante = v->statusBar()->currentMessage();
        durante = guardar(5000);
        guardadas_durante = guardadas();
        QObject::connect(v->statusBar(), &QStatusBar::messageChanged, v, [&, v](const QString& mensaje) {
            if (!mensaje.isEmpty() || mensajes++ > 0) return;  // the check answered: its line is cleared
            despues = guardar(5001);
            cerrar();
        });
        soltar.set_value();
    });
    EXPECT_EQ(app::arrancar_app(b.dependencias()), 0);
    core::bootstrap_bd::detalle::al_empezar_verificacion_completa = nullptr;
    EXPECT_EQ(estado_durante.toStdString(),
              "DORVA está verificando la base de datos; podrás guardar cambios cuando termine.");
    EXPECT_EQ(durante, std::string(core::bootstrap_bd::MENSAJE_VERIFICANDO));
    EXPECT_EQ(guardadas_durante, 0);
    EXPECT_EQ(despues, "");
    EXPECT_EQ(guardadas(), 1);
    EXPECT_EQ(mensajes, 1);
    EXPECT_TRUE(b.avisos.empty());
    core::bootstrap_bd::detalle::olvidar_verificaciones();
}

// Once the window's own check answered, another program's change to the
// store makes the window's next save check it first: a box over the window
// says so while the check runs off the interface thread (the window takes no
// input meanwhile, so the save's button waits with it), and the save is
// stored once the check answered, the box gone.
TEST(VentanaPrincipal, UnGuardadoTrasUnCambioAjenoEsperaLaVerificacionYLoDice) {
    pruebas::nueva_carpeta_aplicacion("espera-verificacion");
    almacen_prueba::base_con_relleno();
    core::bootstrap_bd::detalle::olvidar_verificaciones();  // the window's process
    Banco b;
    con_verificacion_real(b);
    std::promise<void> empezada, soltar;
    std::shared_future<void> soltada = soltar.get_future().share();
    QString caja, texto;
    bool otra_caja = false;
    std::string guardado = "(sin intentar)";
    int completas = -1;
    const auto cerrar = [&b] { cerrar_ventanas(b); };
    QObject contexto;
    QTimer::singleShot(60000, &contexto, [&] {
        ADD_FAILURE() << "el guardado no terminó";
        cerrar();
    });
    banco::al_verificarse(&contexto, [&](VentanaPrincipal&) {
        {
            // Another program waits out a lock, as such a program does.
            auto otro = almacen_prueba::otro_programa();
            otro.setBusyTimeout(10000);
            otro.exec("UPDATE relleno SET b = 'ajeno' WHERE a = 7");
        }
        core::bootstrap_bd::detalle::al_empezar_verificacion_completa = [&empezada, soltada] {
            empezada.set_value();
            soltada.wait();
        };
        // Inside the save's wait: the box while its check runs.
        QTimer::singleShot(0, &contexto, [&] {
            if (empezada.get_future().wait_for(std::chrono::seconds(60)) == std::future_status::ready) {
                if (auto* w = QApplication::activeModalWidget()) {
                    caja = w->objectName();
                    if (auto* etiqueta = w->findChild<QLabel*>()) texto = etiqueta->text();
                }
            } else {
                ADD_FAILURE() << "la verificación no empezó";
            }
            soltar.set_value();
        });
        completas = core::bootstrap_bd::detalle::verificaciones_completas();
        guardado = guardar_en_relleno(5000);
        completas = core::bootstrap_bd::detalle::verificaciones_completas() - completas;
        otra_caja = QApplication::activeModalWidget() != nullptr;
        cerrar();
    });
    EXPECT_EQ(app::arrancar_app(b.dependencias()), 0);
    core::bootstrap_bd::detalle::al_empezar_verificacion_completa = nullptr;
    EXPECT_EQ(caja, "esperaComprobacion");
    EXPECT_EQ(texto.toStdString(), app::MENSAJE_ESPERA_COMPROBACION);
    EXPECT_EQ(guardado, "");
    EXPECT_EQ(completas, 1);
    EXPECT_FALSE(otra_caja);
    EXPECT_EQ(guardadas_en_relleno(), 1);
    EXPECT_TRUE(b.avisos.empty());
    core::bootstrap_bd::detalle::olvidar_verificaciones();
}

// A log changed under the window: once its start-up check answered,
// another program holds a read open (the log keeps the window's saves), the
// window saves, and a tool rewrites that save's text inside the log with the
// log's time put back. The window's next save waits for the check of the
// store its box tells of, and is refused saying that recorded changes are
// missing; nothing more is stored, and the changed text is never read.
TEST(VentanaPrincipal, UnGuardadoSobreUnRegistroDeEscrituraCambiadoSeRechazaYDiceQueFaltan) {
    pruebas::nueva_carpeta_aplicacion("registro-cambiado");
    almacen_prueba::base_con_relleno();
    core::bootstrap_bd::detalle::olvidar_verificaciones();  // the window's process
    Banco b;
    con_verificacion_real(b);
    const std::string ruta_log = core::database::DB_PATH().string() + "-wal";
    std::string primero = "(sin intentar)", segundo = "(sin intentar)";
    QObject contexto;
    QTimer::singleShot(60000, &contexto, [&] {
        ADD_FAILURE() << "el guardado no terminó";
        cerrar_ventanas(b);
    });
    banco::al_verificarse(&contexto, [&](VentanaPrincipal&) {
        // Another program's read waits out the lock the window's last
        // connection to close takes to fold its log, as such a program does.
        SQLite::Database otro(core::database::DB_PATH().string(), SQLite::OPEN_READONLY, 10000);
        otro.exec("BEGIN");
        (void)almacen_prueba::contar(otro, "SELECT COUNT(*) FROM relleno");
        primero = guardar_en_relleno(5000);
        struct stat antes {};
        ::stat(ruta_log.c_str(), &antes);
        std::string bytes = pruebas::leer_archivo(ruta_log);
        const auto donde = bytes.find("guardado");
        if (donde == std::string::npos) {
            ADD_FAILURE() << "el guardado no está en el registro de escritura";
        } else {
            bytes.replace(donde, 8, "cambiado");
            pruebas::escribir_archivo(ruta_log, bytes);
            const struct timespec tiempos[2] = {antes.st_atim, antes.st_mtim};
            ::utimensat(AT_FDCWD, ruta_log.c_str(), tiempos, 0);
        }
        segundo = guardar_en_relleno(5001);
        cerrar_ventanas(b);
    });
    EXPECT_EQ(app::arrancar_app(b.dependencias()), 0);
    EXPECT_EQ(primero, "");
    EXPECT_EQ(segundo.rfind("Faltan cambios guardados en la base de datos desde el ", 0), 0u) << segundo;
    SQLite::Database lectura(core::database::DB_PATH().string(), SQLite::OPEN_READONLY);
    EXPECT_EQ(almacen_prueba::contar(lectura, "SELECT COUNT(*) FROM relleno WHERE a = 5001 OR b = 'cambiado'"), 0);
    EXPECT_TRUE(b.avisos.empty());
    // The next start is refused with the loss alone: what is missing, since
    // when and what to do; no advice to retry, no technical line.
    core::bootstrap_bd::detalle::olvidar_verificaciones();  // a new process
    EXPECT_EQ(app::arrancar_app(b.dependencias()), 1);
    ASSERT_EQ(b.avisos.size(), 1u);
    EXPECT_EQ(b.avisos[0].tipo, TipoAviso::critico);
    EXPECT_EQ(b.avisos[0].titulo, "DORVA no pudo preparar sus datos");
    EXPECT_EQ(b.avisos[0].texto.toStdString(), segundo);
    core::bootstrap_bd::detalle::olvidar_verificaciones();
}

// ---------------------------------------------------------------- import flow

namespace {

// Import services over opaque values: the file "digest" is read from `digestos` one per call.
struct Importacion {
    std::vector<std::string> digestos = {"d1", "d1"};
    size_t hashes = 0;
    std::vector<std::string> llamadas;
    core::cargador_ui::ResultadoImportacion resultado = [] {
        core::cargador_ui::ResultadoImportacion r;
        r.estado = "COMPLETADA";
        r.carga_id = 8;
        r.tipo_carga = "INCREMENTAL";
        r.filas_insertadas = 12345;
        r.filas_excluidas = 2;
        r.lineas_venta = 12000;
        r.lineas_ajuste = 345;
        r.venta_neta = 1234.5;
        r.venta_con_impuestos = 1432.02;
        return r;
    }();
    std::string hash_recibido;
    // The readings chosen, one entry per validation.
    std::vector<app::Elecciones> elecciones;
    std::optional<std::string> rechazar;  // a field whose choice the validation refuses
    // The table that reading the file gives, and the readings its validation leaves.
    app::TablaPtr tabla = std::make_shared<core::plataforma::TablaCeldas>();
    app::LecturasPtr lecturas = std::make_shared<core::calidad_datos_v3::LecturasCarga>();

    void instalar(app::Servicios& servicios) {
        app::ServiciosImportacion& s = servicios.importacion;
        s.comprobar_archivo = [this](const std::string& ruta) {
            llamadas.push_back("puerta");
            if (ruta == "demo.xlsx") throw core::plataforma::ErrorValor("La Demo no puede mezclarse con datos reales.");
        };
        s.inspeccionar_archivo = [this](const std::string& ruta) {
            llamadas.push_back("inspeccionar");
            auto info = std::make_shared<core::lector::InformacionArchivo>();
            info->ruta = ruta;
            info->columnas = {"Fecha", "Cliente"};
            return app::InformacionArchivoPtr(info);
        };
        s.proponer_mapeo = [this](const core::lector::InformacionArchivo&) {
            llamadas.push_back("proponer");
            return std::make_shared<core::mapeador::Propuestas>();
        };
        s.aplicar_ajustes_usuario = [this](app::PropuestasPtr p, const ui::MapeoUsuario& m) {
            llamadas.push_back("ajustes:" + std::to_string(m.size()));
            return p;
        };
        s.hash_archivo = [this](const std::string&) { return digestos.at(hashes++); };
        s.leer_datos = [this](const std::string&) {
            llamadas.push_back("leer");
            return tabla;
        };
        s.preparar_validacion = [this](const core::plataforma::TablaCeldas& datos, const core::mapeador::Propuestas&,
                                       const app::Elecciones& e) {
            llamadas.push_back("validar");
            elecciones.push_back(e);
            if (rechazar && e.count(*rechazar))
                throw core::plataforma::ErrorValor("La columna no se puede leer con la lectura elegida.");
            EXPECT_EQ(&datos, tabla.get());
            return app::ResultadoValidacion{std::make_shared<core::validador::ResumenValidacion>(),
                                            std::make_shared<std::vector<core::validador::FilaMovimientos>>(), tabla,
                                            lecturas};
        };
        s.comprobar_carga_nueva = nullptr;  // the opaque table stands for a file with new lines
        s.importar_desde_interfaz = [this](const std::string& ruta, const std::string& empresa,
                                           const app::PropuestasPtr&, const app::TablaPtr& clasificados,
                                           const app::LecturasPtr& leidas, const std::string& hash) {
            // The validated table goes to the commit with the readings its validation left.
            llamadas.push_back("importar:" + ruta + ":" + empresa + ":" +
                               (clasificados == tabla && leidas == lecturas ? "tabla"
                                : clasificados                              ? "otra"
                                                                            : "-"));
            hash_recibido = hash;
            return resultado;
        };
    }
};

const ui::MapeoUsuario MAPEO = {
    {"fecha", std::string("Fecha")}, {"cliente", std::string("Cliente")}, {"sku", std::nullopt}};

}  // namespace

TEST(VentanaPrincipal, ImportacionCompletaLlevaElArchivoHastaElAnalisis) {
    pruebas::nueva_carpeta_aplicacion("importacion");
    Banco b;
    Importacion imp;
    imp.instalar(b.servicios);
    auto v = b.ventana();
    b.controlador->fallar = true;  // a forecast failure never reaches the user
    v->mostrar_datos();
    b.datos->callback_archivo("ventas.csv");
    // The step works off the interface thread: busy until it ends.
    EXPECT_TRUE(v->importacion_en_curso());
    EXPECT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_FALSE(v->stack->isEnabled());
    ASSERT_TRUE(esperar_paso(*v));
    EXPECT_TRUE(v->stack->isEnabled());
    ASSERT_NE(v->pantalla_mapeo, nullptr);
    EXPECT_EQ(v->stack->currentWidget(), v->pantalla_mapeo);
    EXPECT_EQ(boton_marcado(*v), "datos");
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    emit v->pantalla_mapeo->continuar_solicitado(MAPEO);
    ASSERT_TRUE(esperar_paso(*v));
    ASSERT_NE(v->pantalla_validacion, nullptr);
    EXPECT_EQ(v->stack->currentWidget(), v->pantalla_validacion);
    EXPECT_EQ(v->hash_archivo_validado, std::optional<std::string>("d1"));
    EXPECT_EQ(imp.hashes, 2u);
    // Back to the mapping and on again: the file is hashed and read again, the validation screen replaced.
    emit v->pantalla_validacion->volver_solicitado();
    EXPECT_EQ(v->stack->currentWidget(), v->pantalla_mapeo);
    imp.digestos = {"d1", "d1", "d2", "d2"};
    auto* primera_validacion = v->pantalla_validacion;
    emit v->pantalla_mapeo->continuar_solicitado(MAPEO);
    // A second continue while the step runs is refused.
    emit v->pantalla_mapeo->continuar_solicitado(MAPEO);
    ASSERT_EQ(b.avisos.size(), 1u);
    EXPECT_EQ(b.avisos[0].texto, "Espera a que termine la operación en curso.");
    b.avisos.clear();
    ASSERT_TRUE(esperar_paso(*v));
    EXPECT_NE(v->pantalla_validacion, primera_validacion);
    EXPECT_EQ(v->stack->indexOf(primera_validacion), -1);
    EXPECT_EQ(v->hash_archivo_validado, std::optional<std::string>("d2"));

    b.analisis->retener = true;
    emit v->pantalla_validacion->continuar_solicitado();
    ASSERT_TRUE(esperar_paso(*v));
    ASSERT_EQ(b.avisos.size(), 1u);
    EXPECT_EQ(b.avisos[0].titulo, "Carga completada");
    EXPECT_EQ(
        b.avisos[0].texto.toStdString(),
        "El archivo fue incorporado correctamente al histórico.\n\nCarga: 8\nTipo: INCREMENTAL\n\nFilas importadas: "
        "12,345\nFilas excluidas: 2\nVENTA: 12,000\nAJUSTE: 345\n\nVenta sin impuestos: $1,234.50\nVenta con "
        "impuestos: $1,432.02\n\nLa carga ya está guardada. DORVA analizará automáticamente qué oportunidades "
        "cambiaron sin bloquear la interfaz.");
    EXPECT_EQ(imp.hash_recibido, "d2");
    EXPECT_EQ(imp.llamadas.back(), "importar:ventas.csv:EMPRESA PRUEBA:tabla");
    EXPECT_EQ(v->stack->currentWidget(), v->pantalla_inicio);
    EXPECT_EQ(b.controlador->avisos_importacion, 1);
    EXPECT_EQ(v->statusBar()->currentMessage(), "DORVA está recalculando motores y comparando oportunidades…");
    ASSERT_TRUE(QTest::qWaitFor([&] { return b.analisis->cuantas() == 1; }, 5000));
    EXPECT_EQ(b.analisis->llamadas[0], std::optional<std::int64_t>(8));
    b.analisis->soltar();
    ASSERT_TRUE(esperar_fin_analisis(*v));
    EXPECT_EQ(b.avisos.back().titulo, "Análisis comercial completado");
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    // A new file replaces the mapping screen at once.
    auto* primer_mapeo = v->pantalla_mapeo;
    const int paginas = v->stack->count();
    b.datos->callback_archivo("otro.csv");
    ASSERT_TRUE(esperar_paso(*v));
    EXPECT_NE(v->pantalla_mapeo, primer_mapeo);
    EXPECT_EQ(v->stack->count(), paginas);
    EXPECT_EQ(v->stack->indexOf(primer_mapeo), -1);
}

// A close asked while a load is being stored waits for its commit, then the
// window goes by itself with no report left for the user to accept; nothing
// more is started (the load's analysis waits in the store for the next
// start, as the box of the close says).
TEST(VentanaPrincipal, UnCierreMientrasSeGuardaUnaCargaEsperaSuFinYNoEmpiezaNadaMas) {
    pruebas::nueva_carpeta_aplicacion("cierre-carga");
    Banco b;
    Importacion imp;
    imp.instalar(b.servicios);
    std::atomic<bool> guardar{false};
    const auto importar = b.servicios.importacion.importar_desde_interfaz;
    b.servicios.importacion.importar_desde_interfaz = [importar, &guardar](const auto&... a) {
        while (!guardar) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return importar(a...);
    };
    auto v = b.ventana();
    b.resumen->lector = false;
    v->show();
    v->mostrar_datos();
    b.datos->callback_archivo("ventas.csv");
    ASSERT_TRUE(esperar_paso(*v));
    emit v->pantalla_mapeo->continuar_solicitado(MAPEO);
    ASSERT_TRUE(esperar_paso(*v));
    emit v->pantalla_validacion->continuar_solicitado();
    ASSERT_TRUE(v->importacion_en_curso());
    EXPECT_FALSE(cerrar(*v));
    ASSERT_FALSE(b.avisos.empty());
    EXPECT_EQ(b.avisos.back().titulo, "DORVA está trabajando");
    EXPECT_EQ(b.avisos.back().texto,
              "Se está guardando una carga en el histórico. DORVA se cerrará en cuanto quede guardada; su análisis "
              "comercial se hará al abrir DORVA de nuevo.");
    QTest::qWait(300);
    EXPECT_TRUE(v->isVisible());
    const std::size_t avisos_antes = b.avisos.size();
    guardar = true;
    ASSERT_TRUE(QTest::qWaitFor([&] { return !v->isVisible(); }, 5000));
    EXPECT_EQ(b.avisos.size(), avisos_antes);
    EXPECT_EQ(imp.llamadas.back(), "importar:ventas.csv:EMPRESA PRUEBA:tabla");
    QTest::qWait(200);
    EXPECT_EQ(b.analisis->cuantas(), 0u);
    EXPECT_EQ(b.controlador->avisos_importacion, 0);
}

// A save of the window's thread waiting for the store's write lock holds a
// close asked meanwhile: said, and the window goes once the save went on.
TEST(VentanaPrincipal, UnCierreDuranteUnGuardadoQueEsperaSeCumpleTrasGuardarse) {
    pruebas::nueva_carpeta_aplicacion("cierre-guardado");
    Banco b;
    auto v = b.ventana();
    b.resumen->lector = false;
    v->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(v.get()));
    std::atomic<bool> libre{false};
    bool guardado = false, aceptado = true, guardado_al_cerrarse = false;
    QObject::connect(v->windowHandle(), &QWindow::visibleChanged, [&](bool visible) {
        if (!visible) guardado_al_cerrarse = guardado;
    });
    QTimer::singleShot(0, v.get(), [&] {
        app::esperar_escritura(v.get(), "motivo", [&] {
            return libre ? core::sqlite_context::Intento::tomado : core::sqlite_context::Intento::esperar;
        });
        guardado = true;
    });
    QTimer::singleShot(150, v.get(), [&] {
        aceptado = cerrar(*v);
        QTimer::singleShot(300, v.get(), [&] { libre = true; });
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return !v->isVisible(); }, 5000));
    EXPECT_FALSE(aceptado);
    EXPECT_TRUE(guardado_al_cerrarse);
    ASSERT_FALSE(b.avisos.empty());
    EXPECT_EQ(b.avisos.back().texto,
              "Se está guardando un cambio en la base de datos. DORVA se cerrará en cuanto se guarde.");
}

// A reading chosen on the validation screen reads and validates the file
// again with it, beside those chosen before; one the validation refuses does
// not stand; a new file starts without choices.
TEST(VentanaPrincipal, UnaLecturaElegidaValidaDeNuevoElArchivo) {
    pruebas::nueva_carpeta_aplicacion("importacion-lectura");
    Banco b;
    Importacion imp;
    imp.digestos = {"d1", "d1", "d1", "d1", "d1", "d1", "d1", "d1", "d2", "d2", "d2", "d2"};
    imp.instalar(b.servicios);
    auto v = b.ventana();
    v->mostrar_datos();
    b.datos->callback_archivo("ventas.csv");
    ASSERT_TRUE(esperar_paso(*v));
    emit v->pantalla_mapeo->continuar_solicitado(MAPEO);
    ASSERT_TRUE(esperar_paso(*v));
    auto* primera = v->pantalla_validacion;
    ASSERT_NE(primera, nullptr);
    emit primera->lectura_elegida("venta_neta", core::calidad_datos_v3::Lectura::coma_decimal);
    ASSERT_TRUE(esperar_paso(*v));
    ASSERT_EQ(imp.elecciones.size(), 2u);
    EXPECT_TRUE(imp.elecciones[0].empty());
    EXPECT_EQ(imp.elecciones[1], (app::Elecciones{{"venta_neta", core::calidad_datos_v3::Lectura::coma_decimal}}));
    EXPECT_NE(v->pantalla_validacion, primera);
    EXPECT_EQ(v->stack->currentWidget(), v->pantalla_validacion);

    // A choice the validation refuses is said, and does not stand: the next
    // choice is made beside the earlier ones only.
    imp.rechazar = "cantidad";
    auto* segunda = v->pantalla_validacion;
    emit segunda->lectura_elegida("cantidad", core::calidad_datos_v3::Lectura::punto_decimal);
    ASSERT_TRUE(esperar_paso(*v));
    EXPECT_EQ(b.avisos.back().titulo, "Error durante la validación");
    EXPECT_EQ(v->pantalla_validacion, segunda);
    emit segunda->lectura_elegida("fecha", core::calidad_datos_v3::Lectura::mes_primero);
    ASSERT_TRUE(esperar_paso(*v));
    ASSERT_EQ(imp.elecciones.size(), 4u);
    EXPECT_EQ(imp.elecciones[3], (app::Elecciones{{"venta_neta", core::calidad_datos_v3::Lectura::coma_decimal},
                                                  {"fecha", core::calidad_datos_v3::Lectura::mes_primero}}));
    // A reading by line replaces the column's reading, beside the others.
    emit v->pantalla_validacion->lectura_por_linea_elegida("venta_neta");
    ASSERT_TRUE(esperar_paso(*v));
    ASSERT_EQ(imp.elecciones.size(), 5u);
    EXPECT_EQ(imp.elecciones[4], (app::Elecciones{{"fecha", core::calidad_datos_v3::Lectura::mes_primero}}));
    EXPECT_EQ(imp.elecciones[4].por_linea, (std::set<std::string, std::less<>>{"venta_neta"}));

    b.datos->callback_archivo("otro.csv");
    ASSERT_TRUE(esperar_paso(*v));
    emit v->pantalla_mapeo->continuar_solicitado(MAPEO);
    ASSERT_TRUE(esperar_paso(*v));
    ASSERT_EQ(imp.elecciones.size(), 6u);
    EXPECT_TRUE(imp.elecciones[5].empty());
}

TEST(VentanaPrincipal, ImportacionInformaRechazosConSuTitulo) {
    pruebas::nueva_carpeta_aplicacion("importacion-errores");
    Banco b;
    Importacion imp;
    imp.instalar(b.servicios);
    auto v = b.ventana();
    v->mostrar_datos();
    // The demo gate refuses before the file is inspected; DATOS stays.
    v->procesar_archivo("demo.xlsx");
    ASSERT_TRUE(esperar_paso(*v));
    EXPECT_EQ(b.avisos.back().tipo, TipoAviso::critico);
    EXPECT_EQ(b.avisos.back().titulo, "Error al leer archivo");
    EXPECT_EQ(b.avisos.back().texto, "La Demo no puede mezclarse con datos reales.");
    EXPECT_EQ(imp.llamadas, std::vector<std::string>({"puerta"}));
    EXPECT_EQ(v->stack->currentWidget(), v->pantalla_inicio);
    EXPECT_EQ(v->ruta_archivo, std::optional<QString>("demo.xlsx"));

    // The file changes between the two digests: no validation screen, the validated digest untouched.
    v->procesar_archivo("ventas.csv");
    ASSERT_TRUE(esperar_paso(*v));
    imp.digestos = {"d1", "d9"};
    v->recibir_mapeo(MAPEO);
    ASSERT_TRUE(esperar_paso(*v));
    EXPECT_EQ(b.avisos.back().titulo, "Error durante la validación");
    EXPECT_EQ(b.avisos.back().texto, "El archivo cambió durante la lectura. Selecciónalo nuevamente.");
    EXPECT_EQ(v->pantalla_validacion, nullptr);
    EXPECT_FALSE(v->hash_archivo_validado.has_value());
    EXPECT_EQ(v->datos_origen, imp.tabla);
    EXPECT_EQ(v->stack->currentWidget(), v->pantalla_mapeo);

    // A file already loaded: reported, DATOS shown, no analysis and no forecast notice.
    imp.resultado = core::cargador_ui::ResultadoImportacion{};
    imp.resultado.estado = "DUPLICADO";
    imp.resultado.carga_id = 2;
    imp.resultado.nombre_archivo = "ventas.csv";
    imp.resultado.fecha_carga = "2024-06-01 10:00:00";
    v->validacion_confirmada();
    ASSERT_TRUE(esperar_paso(*v));
    EXPECT_EQ(b.avisos.back().titulo, "Archivo ya procesado");
    EXPECT_EQ(
        b.avisos.back().texto.toStdString(),
        "Este archivo ya forma parte del histórico de DORVA.\n\nCarga existente: 2\nArchivo: ventas.csv\nFecha de "
        "carga: 2024-06-01 10:00:00\n\nNo se duplicó información.");
    EXPECT_EQ(v->stack->currentWidget(), v->pantalla_inicio);
    EXPECT_EQ(v->_analizador_carga, nullptr);
    EXPECT_EQ(b.controlador->avisos_importacion, 0);

    // A file whose lines are all stored already: a notice, and no file is chosen any more.
    b.servicios.importacion.comprobar_carga_nueva = [](const core::plataforma::TablaCeldas&,
                                                       const std::string&) -> core::cargador_ui::RevisionCargaNueva {
        throw core::plataforma::ErrorCargaRepetida("Las 3 líneas del archivo ya están guardadas en el histórico.");
    };
    imp.digestos = {"d1", "d1"};
    imp.hashes = 0;
    auto v3 = b.ventana();
    v3->procesar_archivo("ventas.csv");
    ASSERT_TRUE(esperar_paso(*v3));
    v3->pantalla_inicio->archivo()->setText("ventas.csv");
    v3->recibir_mapeo(MAPEO);
    ASSERT_TRUE(esperar_paso(*v3));
    EXPECT_EQ(b.avisos.back().tipo, TipoAviso::informacion);
    EXPECT_EQ(b.avisos.back().titulo, "Archivo ya procesado");
    EXPECT_EQ(b.avisos.back().texto, "Las 3 líneas del archivo ya están guardadas en el histórico.");
    EXPECT_FALSE(v3->ruta_archivo.has_value());
    EXPECT_EQ(v3->datos_clasificados, nullptr);
    EXPECT_EQ(v3->pantalla_inicio->archivo()->text(), "Aún no has elegido un archivo");
    EXPECT_EQ(v3->stack->currentWidget(), v3->pantalla_inicio);
    b.servicios.importacion.comprobar_carga_nueva = nullptr;

    // A refused commit.
    b.servicios.importacion.importar_desde_interfaz =
        [](const std::string&, const std::string&, const app::PropuestasPtr&, const app::TablaPtr&,
           const app::LecturasPtr&, const std::string&) -> core::cargador_ui::ResultadoImportacion {
        throw core::plataforma::ErrorValor("SQLite no recibió la misma cantidad de registros que Orbel preparó.");
    };
    auto v2 = b.ventana();
    v2->validacion_confirmada();
    ASSERT_TRUE(esperar_paso(*v2));
    EXPECT_EQ(b.avisos.back().titulo, "Error durante la importación");
    EXPECT_EQ(b.avisos.back().texto, "SQLite no recibió la misma cantidad de registros que Orbel preparó.");
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// A commit that meets another process's turn of the loads says that it
// waits, in a box and the status line; the box's "Cancelar" ends the step
// with nothing stored and a notice, and the box goes.
TEST(VentanaPrincipal, LaImportacionQueEsperaElTurnoLoDiceYSeCancelaSinGuardar) {
    pruebas::nueva_carpeta_aplicacion("importacion-turno");
    namespace ap = core::servicios::analisis_pendiente;
    Banco b;
    std::atomic<int> guardadas{0};
    b.servicios.importacion.importar_desde_interfaz = [&guardadas](const std::string&, const std::string&,
                                                                   const app::PropuestasPtr&, const app::TablaPtr&,
                                                                   const app::LecturasPtr&, const std::string&) {
        const ap::TurnoCargas turno;  // as the real commit takes it
        ++guardadas;
        return core::cargador_ui::ResultadoImportacion{};
    };
    pruebas::TurnoAjeno otro;
    auto v = b.ventana();
    v->validacion_confirmada();
    ASSERT_TRUE(QTest::qWaitFor([&] { return b.esperas.size() == 1; }, 5000));
    // The turn is held by another thread of this process, and said so.
    const QString espera = QString::fromUtf8(
        "Esperando a que otra tarea de este mismo proceso de DORVA termine de guardar o analizar una "
        "carga…");
    EXPECT_TRUE(b.avisos.back().texto.startsWith(espera)) << b.avisos.back().texto.toStdString();
    EXPECT_EQ(v->statusBar()->currentMessage(), espera);
    auto* caja = qobject_cast<QDialog*>(b.esperas[0].data());
    ASSERT_NE(caja, nullptr);
    caja->reject();  // "Cancelar"
    ASSERT_TRUE(esperar_paso(*v));
    otro.soltar();
    EXPECT_EQ(guardadas.load(), 0);
    EXPECT_EQ(b.avisos.back().titulo, "Importación cancelada");
    EXPECT_EQ(b.avisos.back().texto, "Se canceló la espera del turno de las cargas; no se guardó información.");
    EXPECT_TRUE(QTest::qWaitFor([&] { return b.esperas[0].isNull(); }, 5000));
    EXPECT_TRUE(v->statusBar()->currentMessage().isEmpty());
}

// Lines the store holds written otherwise: the validation screen gets the
// store's notice and the commit asks first; "No" writes nothing and keeps the
// validation screen, "Sí" imports. A later file without such lines asks nothing.
TEST(VentanaPrincipal, ImportacionPreguntaAntesDeGuardarLineasEscritasDeOtraForma) {
    pruebas::nueva_carpeta_aplicacion("importacion-reescritas");
    Banco b;
    Importacion imp;
    imp.digestos = {"d1", "d1", "d2", "d2"};
    imp.instalar(b.servicios);
    int comprobaciones = 0;
    b.servicios.importacion.comprobar_carga_nueva = [&](const core::plataforma::TablaCeldas&, const std::string&) {
        core::cargador_ui::RevisionCargaNueva r;
        if (++comprobaciones == 1) {
            r.lineas_reescritas = 462;
            r.aviso = "462 líneas del archivo coinciden con ventas ya guardadas.";
        }
        return r;
    };
    auto v = b.ventana();
    v->procesar_archivo("ventas.csv");
    ASSERT_TRUE(esperar_paso(*v));
    v->recibir_mapeo(MAPEO);
    ASSERT_TRUE(esperar_paso(*v));
    ASSERT_NE(v->pantalla_validacion, nullptr);
    EXPECT_EQ(b.aviso_validacion, "462 líneas del archivo coinciden con ventas ya guardadas.");

    b.responder_si = false;
    emit v->pantalla_validacion->continuar_solicitado();
    EXPECT_FALSE(v->importacion_en_curso());
    ASSERT_EQ(b.preguntas.size(), 1u);
    EXPECT_EQ(b.preguntas[0].titulo, "Posibles ventas duplicadas");
    EXPECT_EQ(b.preguntas[0].texto,
              "462 líneas del archivo coinciden con ventas ya guardadas.\n\n¿Quieres importar "
              "el archivo de todos modos?");
    EXPECT_EQ(imp.llamadas.back(), "validar");
    EXPECT_EQ(v->stack->currentWidget(), v->pantalla_validacion);

    b.responder_si = true;
    emit v->pantalla_validacion->continuar_solicitado();
    ASSERT_TRUE(esperar_paso(*v));
    EXPECT_EQ(b.preguntas.size(), 2u);
    EXPECT_EQ(imp.llamadas.back(), "importar:ventas.csv:EMPRESA PRUEBA:tabla");

    v->recibir_mapeo(MAPEO);
    ASSERT_TRUE(esperar_paso(*v));
    EXPECT_EQ(b.aviso_validacion, "");
    v->validacion_confirmada();
    ASSERT_TRUE(esperar_paso(*v));
    EXPECT_EQ(b.preguntas.size(), 2u);
    EXPECT_EQ(std::count(imp.llamadas.begin(), imp.llamadas.end(), "importar:ventas.csv:EMPRESA PRUEBA:tabla"), 2);
}

TEST(VentanaPrincipal, ArchivoRealLlegaAlMapeoConSusColumnas) {
    const auto carpeta = pruebas::nueva_carpeta_aplicacion("archivo-real");
    pruebas::escribir_archivo(carpeta / "ventas.csv", "Fecha,Cliente,Venta\n2024-01-01,ACME,10.5\n2024-01-02,ACME,3\n");
    Banco b;
    auto d = b.dependencias();
    std::vector<std::string> columnas;
    d.pantallas.mapeo = [&](const std::vector<std::string>& c, const core::mapeador::Propuestas& propuestas) {
        columnas = c;
        EXPECT_FALSE(propuestas.empty());
        return new ui::PantallaMapeoBase;
    };
    VentanaPrincipal v(std::move(d));
    v.procesar_archivo(QString::fromStdString((carpeta / "ventas.csv").string()));
    ASSERT_TRUE(esperar_paso(v));
    EXPECT_TRUE(b.avisos.empty());
    EXPECT_EQ(columnas, std::vector<std::string>({"Fecha", "Cliente", "Venta"}));
    EXPECT_EQ(v.stack->currentWidget(), v.pantalla_mapeo);

    v.procesar_archivo(QString::fromStdString((carpeta / "no-existe.csv").string()));
    ASSERT_TRUE(esperar_paso(v));
    ASSERT_EQ(b.avisos.size(), 1u);
    EXPECT_EQ(b.avisos[0].titulo, "Error al leer archivo");
    EXPECT_TRUE(b.avisos[0].texto.startsWith("No se encontró el archivo:\n")) << b.avisos[0].texto.toStdString();
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

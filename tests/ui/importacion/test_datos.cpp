/*
 * Exercises the DATOS screen: first its two formatters, numero and fecha_corta, as plain tables of
 * value and expected text, then whole PantallaDatos widgets. The constructor starts a background
 * read of the local database, so a typical test prepares the folder or database first, builds the
 * screen, waits through lectura_terminada and only then compares cards, history table, status line
 * and buttons. Checks of the busy state come before that wait. Page geometry, the file choice, the
 * Demo removal button and destruction during a read have cases of their own.
 */
#include <gtest/gtest.h>

#include <QHeaderView>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>

#include <filesystem>
#include <vector>

#include "core/demo/demo_soporte.hpp"
#include "ui/importacion/datos.hpp"
#include "ui/soporte_pantallas.hpp"

namespace {

using namespace ui::importacion::datos;
using core::plataforma::Valor;
using pruebas::pantallas::BaseComercial;
using pruebas::pantallas::esperar;

QString valor_tarjeta(PantallaDatos& p, const char* clave) { return p.indicadores.value(clave)->valor->text(); }

bool lectura_terminada(PantallaDatos& p) {
    return esperar([&] { return !p.lector_activo(); });
}

TEST(DatosFormatos, NumeroYFechaCorta) {
    // Fractions are cut toward zero, not rounded or floored: 2.9 gives 2 and -1234.9 gives -1,234,
    // where flooring would give -1,235. Null, false and empty text come out as 0, and text is
    // accepted too, as with "42".
    const std::vector<std::pair<Valor, std::string>> numeros = {{Valor{std::int64_t{1234567}}, "1,234,567"},
                                                                {Valor{}, "0"},
                                                                {Valor{std::int64_t{0}}, "0"},
                                                                {Valor{false}, "0"},
                                                                {Valor{2.9}, "2"},
                                                                {Valor{-1234.9}, "-1,234"},
                                                                {Valor{std::string("")}, "0"},
                                                                {Valor{std::string("42")}, "42"}};
    for (const auto& [v, esperado] : numeros) EXPECT_EQ(numero(v), esperado) << esperado;

    // The cases fix these rules. Text is trimmed, and dashes after four and seven characters make
    // it a date, with no demand for digits. Five more characters follow only when the eleventh is
    // a space or T, so 14:07:59 becomes 14:07, an x drops the time, and "y más" survives whole.
    // Other text is cut to 19 characters, counted as letters and not UTF-8 bytes: día-mes-año has
    // its first dash after three letters, so it falls here.
    const std::vector<std::pair<Valor, std::string>> fechas = {
        {Valor{}, "Sin registro"},
        {Valor{std::string("   ")}, "Sin registro"},
        {Valor{std::string("2024-03-05")}, "05/03/2024"},
        {Valor{std::string("2024-03-05 14:07:59")}, "05/03/2024 14:07"},
        {Valor{std::string("2024-03-05T09:30")}, "05/03/2024 09:30"},
        {Valor{std::string(" 2024-03-05 ")}, "05/03/2024"},
        {Valor{std::string("2024-03-05x14:07:59")}, "05/03/2024"},
        {Valor{std::string("05/03/2024")}, "05/03/2024"},
        {Valor{std::string("una fecha que no es fecha y sigue")}, "una fecha que no es"},
        {Valor{std::string("abcd-ef-ghXyz más")}, "gh/ef/abcd"},  // any dashed shape counts
        {Valor{std::string("2024-03-05 y más")}, "05/03/2024 y más"},
        {Valor{std::string("día-mes-año sin forma de fecha")}, "día-mes-año sin for"},
    };
    for (const auto& [v, esperado] : fechas) EXPECT_EQ(fecha_corta(v), esperado) << esperado;
}

TEST(PantallaDatos, ConstruccionYArbolDeLaPagina) {
    // A fresh folder without a database decides how this test ends: the read reports that nothing
    // was found, not an error.
    pruebas::nueva_carpeta_aplicacion("construccion");
    PantallaDatos p([](const QString&) {});
    // The first read starts within the constructor.
    EXPECT_TRUE(p.lector_activo());
    // These checks stand before the wait because they describe the page while its first read is
    // open; the refresh button is enabled again at its end.
    EXPECT_FALSE(p.boton_actualizar->isEnabled());
    EXPECT_EQ(p.estado->text(), QString::fromUtf8("Consultando el histórico local…"));
    EXPECT_EQ(p.archivo()->text(), QString::fromUtf8("Aún no has elegido un archivo"));
    EXPECT_EQ(p.boton_archivo()->text(), QString::fromUtf8("SELECCIONAR ARCHIVO DE VENTAS   →"));
    EXPECT_EQ(p.boton_archivo()->objectName(), "datosPrincipal");
    EXPECT_TRUE(p.boton_eliminar_demo->isHidden());
    EXPECT_FALSE(p.boton_eliminar_demo->isEnabled());
    EXPECT_EQ(p.indicadores.keys(), (QStringList{"corte", "movimientos", "ultima_carga"}));

    QStringList titulos;
    for (auto* l : p.findChildren<QLabel*>("datoEtiqueta")) titulos << l->text();
    EXPECT_EQ(titulos, (QStringList{QString::fromUtf8("ÚLTIMA FECHA CON VENTAS"), "MOVIMIENTOS GUARDADOS",
                                    QString::fromUtf8("ÚLTIMA CARGA")}));
    QStringList cabeceras;
    // The position of each header matters to other tests, which address cells by number: 1 is the
    // file, 2 its lines, 3 those stored, 6 those without a date and 7 the state.
    for (int c = 0; c < p.modelo->columnCount(); ++c) cabeceras << p.modelo->headerData(c, Qt::Horizontal).toString();
    EXPECT_EQ(cabeceras, (QStringList{"Fecha de carga", "Archivo", QString::fromUtf8("Líneas"), "Guardados",
                                      "Excluidos", "Duplicados", "Sin fecha", "Estado"}));
    EXPECT_EQ(p.tabla->horizontalHeader()->sectionResizeMode(1), QHeaderView::Stretch);
    EXPECT_EQ(p.tabla->horizontalHeader()->sectionResizeMode(0), QHeaderView::ResizeToContents);
    EXPECT_EQ(p.tabla->minimumHeight(), 156);
    EXPECT_EQ(p.tabla->maximumHeight(), 245);
    auto* scroll = p.findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    EXPECT_EQ(scroll->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(scroll->widget()->objectName(), "paginaDatos");

    ASSERT_TRUE(lectura_terminada(p));
    EXPECT_EQ(valor_tarjeta(p, "corte"), "Sin registro");
    // With no database the count is a dash; an existing but empty one gives 0, as
    // BaseSinCargasNiVentas checks.
    EXPECT_EQ(valor_tarjeta(p, "movimientos"), QString::fromUtf8("—"));
    EXPECT_EQ(valor_tarjeta(p, "ultima_carga"), "Sin registro");
    EXPECT_EQ(p.modelo->rowCount(), 0);
    EXPECT_EQ(p.estado->text(),
              QString::fromUtf8("No se encontró una base local. Todavía no hay un histórico que mostrar."));
    EXPECT_TRUE(p.boton_actualizar->isEnabled());
}

TEST(PantallaDatos, MuestraElHistorialConSusFormatos) {
    BaseComercial b;
    const auto c1 = b.carga("enero.csv", "COMPLETADA", "2024-02-01 08:05:09", 1234567, 3, 0);
    // every line of the file is counted: stored, excluded, duplicate or without a date
    b.con.exec("UPDATE cargas SET filas_archivo=1234572 WHERE carga_id=" + std::to_string(c1));
    // This later load has no file name and did not complete. Being newer it takes row 0, and the
    // completed load moves to row 1.
    b.carga("", "ERROR", "2024-02-03 10:00:00");
    b.venta(c1, "2024-01-31 00:00:00", "VENTA", 3);

    PantallaDatos p([](const QString&) {});
    ASSERT_TRUE(lectura_terminada(p));
    EXPECT_EQ(valor_tarjeta(p, "corte"), "31/01/2024");
    // The load row claims 1,234,567 stored lines, yet the card says 3: the total comes from the
    // sales, not from the load records.
    EXPECT_EQ(valor_tarjeta(p, "movimientos"), "3");
    // The failed load of 3 February is newer but is passed over; this card takes the completed one
    // of 1 February.
    EXPECT_EQ(valor_tarjeta(p, "ultima_carga"), "01/02/2024 08:05");
    ASSERT_EQ(p.modelo->rowCount(), 2);
    EXPECT_EQ(p.modelo->index(0, 1).data().toString(), QString::fromUtf8("—"));
    EXPECT_EQ(p.modelo->index(0, 7).data().toString(), "ERROR");
    // a load that did not complete counts no line of its file
    EXPECT_EQ(p.modelo->index(0, 2).data().toString(), QString::fromUtf8("—"));
    EXPECT_EQ(p.modelo->index(0, 6).data().toString(), QString::fromUtf8("—"));
    EXPECT_EQ(p.modelo->index(1, 0).data().toString(), "01/02/2024 08:05");
    EXPECT_EQ(p.modelo->index(1, 1).data().toString(), "enero.csv");
    EXPECT_EQ(p.modelo->index(1, 2).data().toString(), "1,234,572");
    // The count without a date is what remains of the file: 1,234,572 lines less 1,234,567 stored,
    // 3 excluded and 0 duplicates leaves 2.
    EXPECT_EQ(p.modelo->index(1, 6).data().toString(), "2");
    EXPECT_EQ(p.modelo->index(1, 3).data().toString(), "1,234,567");
    EXPECT_EQ(p.modelo->index(1, 3).data(Qt::ToolTipRole).toString(), "1,234,567");
    EXPECT_EQ(p.modelo->index(1, 3).data(Qt::TextAlignmentRole).value<Qt::Alignment>(),
              Qt::AlignRight | Qt::AlignVCenter);
    EXPECT_FALSE(p.modelo->index(1, 1).data(Qt::TextAlignmentRole).value<Qt::Alignment>() & Qt::AlignRight);
    EXPECT_EQ(p.estado->text(), QString::fromUtf8("2 últimas cargas registradas. Los totales provienen de SQLite; el "
                                                  "archivo solo se incorpora después de confirmarlo."));
}

// The page scrolls only when its cards cannot all fit at their smallest; a
// window a little shorter than the page's ideal height (the status bar took a
// line) shrinks the history table instead of hiding the card's bottom.
TEST(PantallaDatos, LaPaginaSoloSeDesplazaCuandoSusTarjetasNoCaben) {
    BaseComercial b;
    b.carga("enero.csv", "COMPLETADA", "2024-02-01 08:05:09", 10, 0, 0);
    PantallaDatos p([](const QString&) {});
    ASSERT_TRUE(lectura_terminada(p));
    p.show();
    auto* scroll = p.findChild<QScrollArea*>();
    QWidget* pagina = scroll->widget();
    // The two flags record which outcomes the sweep met. Without them the loop could pass with
    // every height on the same side of the limit.
    bool desplaza = false;
    bool cabe = false;
    for (int alto = 620; alto <= 860; alto += 10) {
        p.resize(1120, alto);
        QCoreApplication::processEvents();  // the layout requests of the new size
        const bool caben = scroll->viewport()->height() >= pagina->minimumSizeHint().height();
        (caben ? cabe : desplaza) = true;
        // A maximum of 0 means that there is nothing to scroll, so it has to agree with the page's
        // minimum height fitting in the viewport.
        EXPECT_EQ(scroll->verticalScrollBar()->maximum() == 0, caben) << "alto " << alto;
        // Scrolled to the end, the history card ends inside the visible part.
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        QCoreApplication::processEvents();
        const QWidget* tarjeta = p.tabla->parentWidget();
        // The card's bottom edge is translated into viewport coordinates. For example, a card that
        // starts at 380 and is 210 high ends at 590, which fits a viewport of 600.
        const int fondo = tarjeta->mapTo(scroll->viewport(), QPoint(0, tarjeta->height())).y();
        EXPECT_LE(fondo, scroll->viewport()->height()) << "alto " << alto;
    }
    EXPECT_TRUE(desplaza);
    EXPECT_TRUE(cabe);
}

TEST(PantallaDatos, BaseSinCargasNiVentas) {
    BaseComercial b;
    PantallaDatos p([](const QString&) {});
    ASSERT_TRUE(lectura_terminada(p));
    EXPECT_EQ(valor_tarjeta(p, "corte"), "Sin registro");
    EXPECT_EQ(valor_tarjeta(p, "movimientos"), "0");
    EXPECT_EQ(p.estado->text(), QString::fromUtf8("Todavía no hay importaciones registradas para esta empresa."));
}

TEST(PantallaDatos, UnLectorALaVezYUnaSolaRecargaPendiente) {
    BaseComercial b;
    PantallaDatos p([](const QString&) {});
    // Every end of a read the screen handles, with whether a reader runs after it.
    std::vector<bool> lector_tras_atender;
    QObject::connect(&p, &PantallaDatos::lectura_atendida, [&] { lector_tras_atender.push_back(p.lector_activo()); });
    ASSERT_TRUE(p.lector_activo());
    // Requests while a read runs collapse into one pending reload.
    for (int i = 0; i < 3; ++i) p.actualizar_datos();
    EXPECT_TRUE(p._lector->pendiente());
    // The first end starts the pending reload; the second starts nothing.
    ASSERT_TRUE(esperar([&] { return lector_tras_atender.size() >= 2; }));
    // The constructor's read and three requests make two reads, not four. True comes first because
    // the pending reload is already running when the first end is announced.
    EXPECT_EQ(lector_tras_atender, std::vector<bool>({true, false}));
    EXPECT_FALSE(p._lector->pendiente());
    EXPECT_TRUE(p.boton_actualizar->isEnabled());
    // Nothing else starts afterwards.
    QCoreApplication::processEvents();
    EXPECT_EQ(lector_tras_atender.size(), 2u);
    EXPECT_FALSE(p.lector_activo());
}

TEST(PantallaDatos, ErrorDeLecturaEnLaLineaDeEstado) {
    const auto carpeta = pruebas::nueva_carpeta_aplicacion("rota");
    // The file exists but holds 4096 letters x and no SQLite header, so the read meets a damaged
    // database instead of a missing one.
    pruebas::escribir_archivo(carpeta / "data" / "orbel_comercial.db", std::string(4096, 'x'));
    // A removal action is supplied so that the hidden Demo button below is due to the failed read
    // and not to a missing action.
    PantallaDatos p([](const QString&) {}, 1, nullptr, [] {});
    ASSERT_TRUE(lectura_terminada(p));
    EXPECT_TRUE(p.estado->text().startsWith(QString::fromUtf8("No fue posible consultar el histórico: ")))
        << p.estado->text().toStdString();
    EXPECT_TRUE(p.estado->text().contains(QString::fromUtf8("Base de datos dañada: ")))
        << p.estado->text().toStdString();
    EXPECT_FALSE(p.estado->text().contains("OperationalError")) << p.estado->text().toStdString();
    EXPECT_TRUE(p.boton_eliminar_demo->isHidden());
    EXPECT_TRUE(p.boton_actualizar->isEnabled());
}

TEST(PantallaDatos, EleccionDeArchivo) {
    pruebas::nueva_carpeta_aplicacion("eleccion");
    std::vector<QString> llamadas;
    PantallaDatos p([&](const QString& ruta) { llamadas.push_back(ruta); });
    QString respuesta;
    // The file dialog is replaced by a function that reads respuesta at the moment of the call, so
    // each step sets the answer first. An empty text stands for a cancelled dialog.
    p.dialogo_archivo = [&](QWidget*) { return respuesta; };

    // Cancelled: nothing changes.
    p.seleccionar_archivo();
    EXPECT_TRUE(llamadas.empty());
    EXPECT_FALSE(p.ruta_archivo.has_value());
    EXPECT_EQ(p.archivo()->text(), QString::fromUtf8("Aún no has elegido un archivo"));
    EXPECT_EQ(p.archivo()->toolTip(), "");

    respuesta = QString::fromUtf8("/tmp/uno/dos/tres/ventas año.xlsx");
    p.boton_archivo()->click();
    ASSERT_EQ(llamadas.size(), 1u);
    EXPECT_EQ(llamadas[0], respuesta);
    EXPECT_EQ(p.archivo()->text(), QString::fromUtf8("ventas año.xlsx"));
    EXPECT_EQ(p.archivo()->toolTip(), respuesta);
    // Comparing through UTF-16 keeps the ñ intact whatever narrow encoding the platform uses for
    // paths.
    EXPECT_EQ(QString::fromStdU16String(p.ruta_archivo->u16string()), respuesta);

    respuesta = "/otra/segunda.csv";
    p.seleccionar_archivo();
    ASSERT_EQ(llamadas.size(), 2u);
    EXPECT_EQ(llamadas[1], respuesta);
    EXPECT_EQ(p.archivo()->text(), "segunda.csv");

    respuesta.clear();
    p.seleccionar_archivo();
    EXPECT_EQ(llamadas.size(), 2u);
    EXPECT_EQ(p.archivo()->text(), "segunda.csv");
    EXPECT_EQ(p.archivo()->toolTip(), "/otra/segunda.csv");
    ASSERT_TRUE(lectura_terminada(p));
}

TEST(PantallaDatos, BotonDeEliminarDemoSoloConDemoRemovibleYAccion) {
    pruebas::demo::DemoActiva demo;
    int solicitudes = 0;
    {
        // The fourth argument is the removal action. Here it only counts, so the Demo data stay in
        // place and the refresh further down can bring the button back.
        PantallaDatos p([](const QString&) {}, 1, nullptr, [&] { ++solicitudes; });
        ASSERT_TRUE(lectura_terminada(p));
        EXPECT_FALSE(p.boton_eliminar_demo->isHidden());
        EXPECT_TRUE(p.boton_eliminar_demo->isEnabled());
        p.boton_eliminar_demo->click();
        EXPECT_EQ(solicitudes, 1);

        // A refresh hides it at once; the new result shows it again.
        p.actualizar_datos();
        EXPECT_TRUE(p.boton_eliminar_demo->isHidden());
        ASSERT_TRUE(lectura_terminada(p));
        EXPECT_FALSE(p.boton_eliminar_demo->isHidden());
    }
    {
        // Without a removal action the button stays hidden.
        PantallaDatos p([](const QString&) {});
        ASSERT_TRUE(lectura_terminada(p));
        EXPECT_TRUE(p.boton_eliminar_demo->isHidden());
        EXPECT_FALSE(p.boton_eliminar_demo->isEnabled());
    }
}

TEST(PantallaDatos, DestruirseDuranteUnaLecturaEsperaAlLector) {
    pruebas::demo::DemoActiva demo;
    for (int i = 0; i < 5; ++i) {
        // No event loop turns between construction and delete, so the destructor itself must deal
        // with the running reader.
        auto* p = new PantallaDatos([](const QString&) {});
        EXPECT_TRUE(p->lector_activo());
        delete p;  // must neither crash nor leave a running thread behind
    }
}

TEST(PantallaDatos, LaTablaNoPasaDeSuAlturaNiHayBarraHorizontal) {
    BaseComercial b;
    for (int i = 0; i < 10; ++i)
        b.carga("archivo con un nombre bastante largo " + std::to_string(i) + ".xlsx", "COMPLETADA",
                "2024-02-01 08:00:00", 100000);
    PantallaDatos p([](const QString&) {});
    p.resize(1120, 662);
    p.show();
    ASSERT_TRUE(lectura_terminada(p));
    QCoreApplication::processEvents();
    EXPECT_EQ(p.modelo->rowCount(), 10);
    EXPECT_LE(p.tabla->height(), 245);
    EXPECT_GE(p.tabla->height(), 156);
    auto* scroll = p.findChild<QScrollArea*>();
    EXPECT_FALSE(scroll->horizontalScrollBar()->isVisible());
    // The page's scroll policy hides the horizontal bar in any case, so this comparison is what
    // shows that the page is no wider than its visible part.
    EXPECT_LE(scroll->widget()->width(), scroll->viewport()->width());
}

}  // namespace

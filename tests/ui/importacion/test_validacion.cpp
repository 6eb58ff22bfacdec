/*
 * Checks the validation screen that stands between reading a file and importing it. Most tests
 * fill a ResumenValidacion by hand, build the screen from it and read back labels, frames and
 * buttons by object name; two run real CSV text through preparar_validacion first, to tie the
 * validator's output to what is displayed. The recurring question is whether the import button is
 * open: pending lines, a reading still to be chosen or a file with nothing to store close it,
 * while other notices leave it open. Signal spies then confirm what each button asks of its
 * receiver.
 */
#include <gtest/gtest.h>

#include <QFrame>
#include <QHBoxLayout>
#include <QSignalSpy>
#include <QTableView>

#include <tuple>
#include <vector>

#include "core/entrada/entrada_soporte.hpp"
#include "core/entrada/validador.hpp"
#include "core/plataforma/csv.hpp"
#include "soporte/entorno.hpp"
#include "ui/importacion/validacion.hpp"

namespace {

using core::validador::ResumenValidacion;
using ui::importacion::validacion::PantallaValidacion;
namespace detalle = ui::importacion::validacion::detalle;

// Results come in the order of the object tree, so the lists the tests compare also fix the order
// in which the screen lays out its labels. No match gives an empty list, which is how tests assert
// that a notice is absent.
QStringList textos(QWidget& w, const char* nombre) {
    QStringList r;
    for (auto* l : w.findChildren<QLabel*>(nombre)) r << l->text();
    return r;
}

// Returns whichever of the two state frames exists, and null when the screen shows neither, as it
// does while a column reading waits to be chosen.
QFrame* estado_general(QWidget& w) {
    if (auto* f = w.findChild<QFrame*>("estadoCorrecto")) return f;
    return w.findChild<QFrame*>("estadoRevision");
}

// (name, value, value's object name) of each row of the section titled `titulo`.
std::vector<std::tuple<QString, QString, QString>> filas_seccion(QWidget& w, const char* titulo) {
    // Searches by the visible title because all sections share the object name "seccion". An
    // unknown title gives an empty result, so a comparison with expected rows fails instead of
    // passing unnoticed.
    std::vector<std::tuple<QString, QString, QString>> r;
    for (auto* f : w.findChildren<QFrame*>("seccion")) {
        auto* t = f->findChild<QLabel*>("tituloSeccion");
        if (!t || t->text() != QString::fromUtf8(titulo)) continue;
        auto* l = f->layout();
        for (int i = 0; i < l->count(); ++i) {
            auto* fila = qobject_cast<QHBoxLayout*>(l->itemAt(i)->layout());
            // A data row is a horizontal layout of exactly three items: the name, a middle item
            // that is ignored, and the value. Plain widgets in the section have no layout, so the
            // cast gives null and they are skipped along with rows of another shape.
            if (!fila || fila->count() != 3) continue;
            auto* nombre = qobject_cast<QLabel*>(fila->itemAt(0)->widget());
            auto* valor = qobject_cast<QLabel*>(fila->itemAt(2)->widget());
            if (nombre && valor) r.emplace_back(nombre->text(), valor->text(), valor->objectName());
        }
    }
    return r;
}

TEST(ValidacionFormatos, CantidadDineroPorcentajeYAltura) {
    EXPECT_EQ(detalle::cantidad(1234567), "1,234,567");
    EXPECT_EQ(detalle::cantidad(0), "0");
    EXPECT_EQ(detalle::cantidad(-1234), "-1,234");
    EXPECT_EQ(detalle::dinero(1234567.891), "$1,234,567.89");
    EXPECT_EQ(detalle::dinero(-1500.0), "-$1,500.00");
    EXPECT_EQ(detalle::dinero(0.0), "$0.00");
    // Ties round to the even digit: 0.125 is exact in binary and gives 0.12, not 0.13. The
    // percentage 0.25 below gives 0.2 by the same rule.
    EXPECT_EQ(detalle::dinero(0.125), "$0.12");
    EXPECT_EQ(detalle::dinero(std::nullopt), "No disponible");
    EXPECT_EQ(detalle::porcentaje(99.5), "99.5%");
    EXPECT_EQ(detalle::porcentaje(0), "0.0%");
    EXPECT_EQ(detalle::porcentaje(0.25), "0.2%");
    // Both limits are inclusive: 99 and above is high, 95 up to just under 99 is medium, and
    // anything lower is low.
    EXPECT_STREQ(detalle::nivel_calidad(99.0), "calidadAlta");
    EXPECT_STREQ(detalle::nivel_calidad(98.9), "calidadMedia");
    EXPECT_STREQ(detalle::nivel_calidad(95.0), "calidadMedia");
    EXPECT_STREQ(detalle::nivel_calidad(94.9), "calidadBaja");
    // The pairs fit 45 plus 34 per row, held between 180 and 420. Three rows would need 147 and
    // get 180, 4 need 181, 11 need 419, and 12 would need 453 and get 420.
    const std::pair<int, int> alturas[] = {{0, 180}, {3, 180}, {4, 181}, {11, 419}, {12, 420}, {40, 420}};
    for (auto [filas, altura] : alturas) EXPECT_EQ(detalle::altura_tabla(filas), altura) << filas;
}

// Pins what each part shows with nothing filled in: a dash for each missing date, zeros for the
// counts and the lowest quality level for 0%. With no pending lines and no errors, even an empty
// summary leaves the import open.
TEST(PantallaValidacion, ResumenVacioTomaLosValoresPorDefecto) {
    PantallaValidacion p(ResumenValidacion{}, {});
    EXPECT_EQ(textos(p, "tituloValidacion"), QStringList{QString::fromUtf8("Validación de datos")});
    EXPECT_EQ(textos(p, "valorTarjetaResumen"), (QStringList{"0", "0", "0", "-\na -", "$0.00", "No disponible"}));
    EXPECT_EQ(textos(p, "tituloTarjetaResumen"),
              (QStringList{"Filas del archivo", "Clientes identificados", "Productos identificados", "Periodo",
                           "Venta sin impuestos", "Venta con impuestos"}));
    EXPECT_EQ(textos(p, "calidadBaja"), (QStringList{"0.0%", "0.0%", "0.0%", "0.0%"}));
    EXPECT_EQ(textos(p, "capacidadLimitada").size(), 4);
    EXPECT_EQ(textos(p, "capacidadDisponible").size(), 0);
    EXPECT_EQ(textos(p, "cantidadMovimiento"), (QStringList{"0", "0", "0", "0"}));
    EXPECT_EQ(textos(p, "nombreMovimiento"), (QStringList{"VENTA", "AJUSTE", "EXCLUIR", "REVISAR"}));
    ASSERT_NE(estado_general(p), nullptr);
    EXPECT_EQ(estado_general(p)->objectName(), "estadoCorrecto");
    EXPECT_EQ(textos(p, "estadoTitulo"), QStringList{QString::fromUtf8("✓ Archivo listo para continuar")});
    EXPECT_TRUE(p.boton_importar->isEnabled());
    EXPECT_EQ(p.boton_importar->toolTip(), "");
    auto* tabla = p.findChild<QTableView*>();
    EXPECT_EQ(tabla->model()->rowCount(), 0);
    EXPECT_EQ(tabla->minimumHeight(), 180);
}

TEST(PantallaValidacion, SinVentaConImpuestosLaTarjetaDiceNoDisponible) {
    core::validador::ResumenValidacion r;  // the file had no such column
    r.venta_neta = 10;
    PantallaValidacion p(r, {});
    EXPECT_EQ(textos(p, "valorTarjetaResumen"), (QStringList{"0", "0", "0", "-\na -", "$10.00", "No disponible"}));
    // The amount is optional, so a total of zero must stay distinct from a missing column: 0.0
    // shows "$0.00" where the unset value above showed "No disponible".
    r.venta_con_impuestos = 0.0;
    PantallaValidacion cero(r, {});
    EXPECT_EQ(textos(cero, "valorTarjetaResumen").last(), "$0.00");
}

// The amount cards show what will be stored and say what the undated lines
// leave out; without such lines they carry no note.
TEST(PantallaValidacion, TarjetasDeVentaDicenLoQueNoSeGuarda) {
    core::validador::ResumenValidacion r;
    r.venta_neta = 1989;
    r.venta_con_impuestos = 2277.0;
    r.lineas_sin_fecha = 2;
    r.venta_neta_sin_fecha = 201;
    r.venta_con_impuestos_sin_fecha = 233;
    PantallaValidacion p(r, {});
    // Skips the first four cards (rows, clients, products and period) to reach the two amounts.
    EXPECT_EQ(textos(p, "valorTarjetaResumen").mid(4), (QStringList{"$1,989.00", "$2,277.00"}));
    EXPECT_EQ(textos(p, "notaTarjetaResumen"),
              (QStringList{QString::fromUtf8("No incluye $201.00 de 2 líneas sin fecha, que no se guardarán."),
                           QString::fromUtf8("No incluye $233.00 de 2 líneas sin fecha, que no se guardarán.")}));
    // One line switches the note to the singular, in both noun and verb. Resetting the amount with
    // taxes removes that card's note as well, although its undated amount of 233 is still set, so
    // just one note is left.
    r.lineas_sin_fecha = 1;
    r.venta_con_impuestos.reset();
    PantallaValidacion una(r, {});
    EXPECT_EQ(textos(una, "notaTarjetaResumen"),
              QStringList{QString::fromUtf8("No incluye $201.00 de 1 línea sin fecha, que no se guardará.")});
    // The line count decides whether a note appears: the undated amount of 201 is still in the
    // summary, yet nothing is shown.
    r.lineas_sin_fecha = 0;
    PantallaValidacion ninguna(r, {});
    EXPECT_TRUE(textos(ninguna, "notaTarjetaResumen").isEmpty());
}

TEST(PantallaValidacion, EstadoGeneralYReglaDeConfirmacion) {
    // The first three members go into the summary; marco is the object name expected of the state
    // frame, and habilitado tells whether the import button is open.
    struct Caso {
        int revisar;
        int errores;
        int ilegibles;  // values written but unreadable: never a bare "listo"
        const char* marco;
        bool habilitado;
    };
    // The frame and the button follow different rules. Critical errors or unreadable values turn
    // the state to review but leave the import open; only the 3 lines still to be classified close
    // it.
    const Caso casos[] = {{0, 0, 0, "estadoCorrecto", true},
                          {0, 2, 0, "estadoRevision", true},
                          {3, 0, 0, "estadoRevision", false},
                          {0, 0, 100, "estadoRevision", true}};
    for (const Caso& c : casos) {
        ResumenValidacion r;
        r.lineas_revisar = c.revisar;
        r.errores_criticos = c.errores;
        r.valores_ilegibles = c.ilegibles;
        PantallaValidacion p(r, {});
        if (c.ilegibles > 0)
            EXPECT_EQ(textos(p, "estadoTitulo"),
                      QStringList{QString::fromUtf8("\u26A0 Archivo listo, con valores que no se pueden leer")});
        EXPECT_EQ(estado_general(p)->objectName(), c.marco) << c.revisar << "/" << c.errores;
        EXPECT_EQ(p.boton_importar->isEnabled(), c.habilitado);
        QSignalSpy continuar(&p, &PantallaValidacion::continuar_solicitado);
        QSignalSpy volver(&p, &PantallaValidacion::volver_solicitado);
        // Clicking a disabled button emits nothing, so the spy counts 0 for the blocked case.
        // Going back has no such condition and is expected to work in all four.
        p.boton_importar->click();
        EXPECT_EQ(continuar.count(), c.habilitado ? 1 : 0);
        p.boton_volver->click();
        EXPECT_EQ(volver.count(), 1);
        if (!c.habilitado) {
            EXPECT_EQ(p.boton_importar->toolTip(),
                      QString::fromUtf8("Primero deben clasificarse los movimientos pendientes."));
            // The last movement card is REVISAR, so the number that blocks the import is also
            // visible on the page.
            EXPECT_EQ(textos(p, "cantidadMovimiento").last(), "3");
            EXPECT_EQ(textos(p, "estadoTitulo"), QStringList{QString::fromUtf8("\u26A0 El archivo requiere revisión")});
        }
    }
}

TEST(PantallaValidacion, TarjetasCalidadCapacidadesYMovimientos) {
    core::validador::ResumenValidacion r;
    r.filas_archivo = 12345;
    r.clientes = 1200;
    r.productos = 7;
    r.fecha_minima = "2024-01-01";
    r.fecha_maxima = "2024-12-31";
    r.venta_neta = -1500;
    r.venta_con_impuestos = 1234567.891;
    // The four percentages sit on either side of the quality limits: 99.0 is high, 98.9 and 95.0
    // are medium, 94.9 is low. A changed limit moves a value into another of the lists checked
    // below.
    r.fechas_validas_pct = 99.0;
    r.clientes_validos_pct = 98.9;
    r.productos_validos_pct = 95.0;
    r.venta_valida_pct = 94.9;
    r.lineas_venta = 12000;
    r.lineas_ajuste = 300;
    r.lineas_excluir = 45;
    // Just one capability is switched on, so the checks can tell it apart from the other three,
    // which must read as limited.
    r.capacidades.crecer = true;
    std::vector<core::validador::FilaMovimientos> m = {{"FACTURA", "PAGADA", "VENTA", 12345},
                                                       {"NOTA DE CREDITO", "", "AJUSTE", 300}};
    PantallaValidacion p(r, m);
    EXPECT_EQ(textos(p, "valorTarjetaResumen"),
              (QStringList{"12,345", "1,200", "7", "2024-01-01\na 2024-12-31", "-$1,500.00", "$1,234,567.89"}));
    EXPECT_EQ(textos(p, "calidadAlta"), QStringList{"99.0%"});
    EXPECT_EQ(textos(p, "calidadMedia"), (QStringList{"98.9%", "95.0%"}));
    EXPECT_EQ(textos(p, "calidadBaja"), QStringList{"94.9%"});
    EXPECT_EQ(textos(p, "cantidadMovimiento"), (QStringList{"12,000", "300", "45", "0"}));
    EXPECT_EQ(textos(p, "capacidadDisponible"), QStringList{"Disponible"});
    EXPECT_EQ(textos(p, "capacidadLimitada").size(), 3);
    using Fila = std::tuple<QString, QString, QString>;
    const QString lim = QString::fromUtf8("Limitado por datos disponibles");
    // Comparing whole rows ties each value to its name; the flat lists above would not notice two
    // capabilities swapped.
    EXPECT_EQ(filas_seccion(p, "Capacidades disponibles"),
              (std::vector<Fila>{{QString::fromUtf8("\U0001F534 RECUPERAR"), lim, "capacidadLimitada"},
                                 {QString::fromUtf8("\U0001F7E2 CRECER"), "Disponible", "capacidadDisponible"},
                                 {QString::fromUtf8("\U0001F7E0 VIZAZIZO"), lim, "capacidadLimitada"},
                                 {QString::fromUtf8("\U0001F535 ANTICIPAR"), lim, "capacidadLimitada"}}));
    EXPECT_EQ(filas_seccion(p, "Calidad de los datos"),
              (std::vector<Fila>{{QString::fromUtf8("Fechas válidas"), "99.0%", "calidadAlta"},
                                 {"Clientes identificados", "98.9%", "calidadMedia"},
                                 {"Productos identificados", "95.0%", "calidadMedia"},
                                 {QString::fromUtf8("Venta neta válida"), "94.9%", "calidadBaja"}}));

    auto* tabla = p.findChild<QTableView*>();
    ASSERT_EQ(tabla->model()->rowCount(), 2);
    EXPECT_EQ(tabla->model()->index(0, 0).data().toString(), "FACTURA");
    EXPECT_EQ(tabla->model()->index(1, 1).data().toString(), "");
    EXPECT_EQ(tabla->model()->index(0, 3).data().toString(), "12,345");
    // The line count is the numeric column, so it is aligned to the right; its data is already
    // formatted text with a thousands separator.
    EXPECT_EQ(tabla->model()->index(0, 3).data(Qt::TextAlignmentRole).value<Qt::Alignment>(),
              Qt::AlignRight | Qt::AlignVCenter);
    EXPECT_EQ(tabla->model()->headerData(3, Qt::Horizontal).toString(), QString::fromUtf8("Líneas"));
    // Two rows would need 45 + 2 * 34 = 113, below the minimum, so the table keeps 180.
    EXPECT_EQ(tabla->minimumHeight(), 180);
    EXPECT_EQ(tabla->editTriggers(), QAbstractItemView::NoEditTriggers);
}

// A file whose sales carry no quantity feeds no analysis: the validation of
// such a file names the missing quantity on each capability it limits, above
// the sentence that says its lines feed none, before the commit.
TEST(PantallaValidacion, CapacidadesDicenQueAnalisisNoAlimentaElArchivo) {
    pruebas::nueva_carpeta_aplicacion();
    // Goes through the real validator instead of a hand-filled summary, so the test breaks if
    // either side stops reporting the missing quantity. The mapping places date, client, product
    // and amount and leaves quantity out.
    const auto v = core::validador::preparar_validacion(
        core::plataforma::csv::leer("Fecha,Cliente,Producto,Importe\n2024-01-05,Ana,Arroz,100\n"
                                    "2024-01-06,Beto,Frijol,50\n",
                                    core::plataforma::csv::Codificacion::utf8),
        pruebas::mapeo(
            {{"fecha", "Fecha"}, {"razon_social", "Cliente"}, {"producto", "Producto"}, {"venta_neta", "Importe"}}));
    PantallaValidacion p(v.resumen_validacion, v.tabla_movimientos);
    EXPECT_EQ(
        textos(p, "avisoCapacidades"),
        QStringList{QString::fromUtf8("Ninguna venta del archivo trae cantidad (no hay columna de cantidad o viene "
                                      "vacía): sus líneas no alimentan RECUPERAR, CRECER, VIZAZIZO ni ANTICIPAR, "
                                      "que solo cuentan ventas vigentes con cantidad e importe mayores que cero.")});
    const QString falta = QString::fromUtf8("Limitado: las ventas no traen cantidad");
    using Fila = std::tuple<QString, QString, QString>;
    EXPECT_EQ(filas_seccion(p, "Capacidades disponibles"),
              (std::vector<Fila>{{QString::fromUtf8("\U0001F534 RECUPERAR"), falta, "capacidadLimitada"},
                                 {QString::fromUtf8("\U0001F7E2 CRECER"), falta, "capacidadLimitada"},
                                 {QString::fromUtf8("\U0001F7E0 VIZAZIZO"), falta, "capacidadLimitada"},
                                 {QString::fromUtf8("\U0001F535 ANTICIPAR"), falta, "capacidadLimitada"}}));
    // An empty summary has no sales that could lack a quantity, so the notice must not appear.
    PantallaValidacion sin_aviso(core::validador::ResumenValidacion{}, {});
    EXPECT_TRUE(textos(sin_aviso, "avisoCapacidades").isEmpty());
}

// Members left at their defaults must still display: the line count reads "0" and the unset
// movement is an empty cell.
TEST(PantallaValidacion, FilaSinLineas) {
    core::validador::FilaMovimientos fila;
    fila.tipo_documento = "FACTURA";
    PantallaValidacion p(ResumenValidacion{}, {fila});
    EXPECT_EQ(p.findChild<QTableView*>()->model()->index(0, 3).data().toString(), "0");
    EXPECT_EQ(p.findChild<QTableView*>()->model()->index(0, 2).data().toString(), "");
}

}  // namespace

// The store's notice about the file's lines sits under the general state and
// leaves the import open: the window asks before committing.
TEST(PantallaValidacion, AvisoDeLineasGuardadasSinBloquearLaConfirmacion) {
    const std::string aviso = "3 líneas del archivo coinciden con ventas ya guardadas.";
    PantallaValidacion con(ResumenValidacion{}, {}, aviso);
    auto* marco = con.findChild<QFrame*>("avisoGuardadas");
    ASSERT_NE(marco, nullptr);
    ASSERT_NE(con.etiqueta_aviso_guardadas, nullptr);
    EXPECT_EQ(con.etiqueta_aviso_guardadas->text().toStdString(), aviso);
    // Searched inside the notice's own frame, because the general state uses a label with the same
    // object name.
    EXPECT_EQ(marco->findChild<QLabel*>("estadoTitulo")->text(),
              QString::fromUtf8("\u26A0 Posibles ventas duplicadas"));
    EXPECT_TRUE(con.boton_importar->isEnabled());
    // The notice and the general state are independent: possible duplicates do not turn a correct
    // file into one that needs review.
    EXPECT_EQ(estado_general(con)->objectName(), "estadoCorrecto");

    // Without the third argument neither the frame nor the label exists, so code that uses
    // etiqueta_aviso_guardadas must expect null.
    PantallaValidacion sin(ResumenValidacion{}, {});
    EXPECT_EQ(sin.findChild<QFrame*>("avisoGuardadas"), nullptr);
    EXPECT_EQ(sin.etiqueta_aviso_guardadas, nullptr);
}

// How the file was read is shown before the commit, one line per notice.
TEST(PantallaValidacion, AvisosDeLecturaAntesDeImportar) {
    ResumenValidacion r;
    r.avisos_lectura = {"Venta Neta / Sin Impuestos (columna 'Importe'): la columna escribe los decimales con coma.",
                        "2 líneas no tienen fecha; no se guardarán."};
    PantallaValidacion p(r, {});
    ASSERT_NE(p.findChild<QFrame*>("avisoLectura"), nullptr);
    // Looks for the title among several, since the general state contributes its own
    // "estadoTitulo" label.
    EXPECT_TRUE(textos(p, "estadoTitulo").contains(QString::fromUtf8("\u26A0 Cómo se leerá el archivo")));
    // The bullet is added by the screen; the summary carries the plain sentence, and the order of
    // the notices is kept.
    EXPECT_EQ(textos(p, "textoAvisoLectura"),
              (QStringList{QString::fromUtf8("• ") + QString::fromStdString(r.avisos_lectura[0]),
                           QString::fromUtf8("• ") + QString::fromStdString(r.avisos_lectura[1])}));
    PantallaValidacion sin(ResumenValidacion{}, {});
    EXPECT_EQ(sin.findChild<QFrame*>("avisoLectura"), nullptr);
}

// A file the commit would store nothing of (no importable line with a
// readable date) says so before the import is asked for: the import stays
// closed, and the notices say what would have been read.
TEST(PantallaValidacion, UnArchivoQueNoSeGuardariaLoDiceAntes) {
    pruebas::nueva_carpeta_aplicacion();
    // Neither "ayer" nor "mañana" can be read as a date, so both lines lose theirs and the commit
    // would have nothing to store. The amounts are readable, which leaves the dates as the reason
    // for the refusal.
    const auto v = core::validador::preparar_validacion(
        core::plataforma::csv::leer("Fecha,Cliente,Producto,Importe\nayer,Ana,Arroz,100\nmañana,Beto,Frijol,50\n",
                                    core::plataforma::csv::Codificacion::utf8),
        pruebas::mapeo(
            {{"fecha", "Fecha"}, {"razon_social", "Cliente"}, {"producto", "Producto"}, {"venta_neta", "Importe"}}));
    PantallaValidacion p(v.resumen_validacion, v.tabla_movimientos);
    EXPECT_TRUE(textos(p, "estadoTitulo").contains(QString::fromUtf8("\u26A0 El archivo no se puede importar")));
    // The heading changes from "se leerá" to the conditional "se leería", because this file is not
    // going to be imported as it stands.
    EXPECT_TRUE(textos(p, "estadoTitulo").contains(QString::fromUtf8("\u26A0 Cómo se leería el archivo")));
    EXPECT_FALSE(p.boton_importar->isEnabled());
    // The tooltip repeats the cause with the column name and the first unreadable value, so the
    // closed button explains itself.
    EXPECT_EQ(p.boton_importar->toolTip().toStdString(),
              "El archivo no se puede importar: Ninguna línea importable tiene una fecha legible: la columna 'Fecha' "
              "tiene valores que no se pueden leer, por ejemplo 'ayer'.");
    EXPECT_TRUE(textos(p, "textoAvisoLectura")
                    .contains(QString::fromUtf8("• Fecha (columna 'Fecha'): 2 líneas tienen una fecha que no se puede "
                                                "leer (por ejemplo 'ayer'); esas líneas no se guardarían.")));
}

// A column something other than its own cells decided offers its other
// readings, each with what it would store; choosing one asks the window to
// read the file again with it.
TEST(PantallaValidacion, UnaLecturaOfrecidaSeElige) {
    ResumenValidacion r;
    using core::calidad_datos_v3::Lectura;
    r.avisos_lectura = {
        "Costo Total (columna 'Costo'): ninguna celda de la columna prueba cómo escribe los decimales."};
    // The column is currently read with a decimal comma, which makes "220,046" a little over 220.
    // The alternative takes the comma as a thousands separator and gives 220046, and its sum of
    // 440092 is what the button offers.
    core::normalizador::LecturaOfrecida costo;
    costo.campo = "costo_total";
    costo.columna = "Costo";
    costo.aplicada = Lectura::coma_decimal;
    costo.ejemplo.texto = "220,046";
    // The example's values are stored per reading and indexed through indice(); the slot filled
    // here is the one the button quotes in "es 220046".
    costo.ejemplo.como[core::calidad_datos_v3::indice(Lectura::punto_decimal)] = "220046";
    core::calidad_datos_v3::OpcionLectura punto;
    punto.lectura = Lectura::punto_decimal;
    punto.leidas = 2;
    punto.suma = 440092;
    costo.opciones = {punto};
    r.lecturas_elegibles = {costo};
    PantallaValidacion p(r, {});
    ASSERT_EQ(p.botones_lectura.size(), 1u);
    EXPECT_EQ(p.botones_lectura[0]->text().toStdString(),
              "Leer 'Costo' con punto decimal ('220,046' es 220046): suma $440,092.00");
    // Readings in lecturas_elegibles are optional: one has been applied already, so the import
    // stays open. Those in lecturas_por_elegir, used in the next test, close it.
    EXPECT_TRUE(p.boton_importar->isEnabled());
    QSignalSpy elegida(&p, &ui::PantallaValidacionBase::lectura_elegida);
    p.botones_lectura[0]->click();
    ASSERT_EQ(elegida.count(), 1);
    // The signal carries the field key, not the column name shown on the button, followed by the
    // reading that was chosen.
    EXPECT_EQ(elegida[0][0].toString(), "costo_total");
    EXPECT_EQ(elegida[0][1].value<Lectura>(), Lectura::punto_decimal);
}

// A column whose reading the user must choose shows both readings with what
// each would store in the one box at the head of the page, and the commit
// waits for the choice: each button asks the window to read the file again
// with its reading.
TEST(PantallaValidacion, UnaColumnaPorElegirDetieneLaImportacion) {
    using core::calidad_datos_v3::Lectura;
    ResumenValidacion r;
    r.lineas_venta = r.filas_archivo = 400;
    core::calidad_datos_v3::OpcionLectura coma, punto;
    // The suggested reading covers all 400 cells, yet 17 of them, like "249.50", admit only a
    // decimal point. Those exceptions do not rule the option out; they are explained in a detail
    // line under its button.
    coma.lectura = Lectura::coma_decimal;
    coma.sugerida = true;
    coma.leidas = 400;
    coma.contrarias = 17;
    coma.contraria = Lectura::punto_decimal;
    coma.ejemplo_contrario = "249.50";
    coma.suma = 213931.0;
    punto.lectura = Lectura::punto_decimal;
    // This option is refused: 325 values such as "230,50" prove the decimal comma. It stays on the
    // page as a disabled button so that the user sees why it cannot be taken.
    punto.admitida = false;
    punto.contrarias = 325;
    punto.contraria = Lectura::coma_decimal;
    punto.ejemplo_contrario = "230,50";
    core::normalizador::LecturaOfrecida importe;
    importe.campo = "venta_neta";
    importe.columna = "Importe";
    importe.titulo = "Venta Neta / Sin Impuestos (columna 'Importe')";
    // Marks the column as waiting for the user's choice.
    importe.espera = true;
    importe.opciones = {coma, punto};
    r.lecturas_por_elegir = {importe};
    PantallaValidacion p(r, {});
    // One box says it, not a state box above another.
    EXPECT_EQ(estado_general(p), nullptr);
    ASSERT_NE(p.findChild<QFrame*>("lecturasPorElegir"), nullptr);
    EXPECT_EQ(textos(p, "estadoTitulo"), QStringList{QString::fromUtf8("\u26A0 Elige cómo leer algunas columnas")});
    ASSERT_EQ(p.botones_por_elegir.size(), 2u);
    // The suggested reading first, with what it stores; the one the column's
    // proofs contradict says so and cannot be chosen.
    EXPECT_EQ(p.botones_por_elegir[0]->text().toStdString(), "Leer con coma decimal (sugerida): suma $213,931.00");
    // Just one detail line is expected, the one for the admitted option; the refused option gives
    // its reason in the button text.
    EXPECT_EQ(textos(p, "detalleLectura"),
              QStringList{QString::fromUtf8(
                  "17 valores como '249.50' se leen con punto decimal, la única lectura que admiten.")});
    EXPECT_TRUE(p.botones_por_elegir[0]->isEnabled());
    EXPECT_EQ(p.botones_por_elegir[1]->text().toStdString(),
              "Leer con punto decimal: no se admite, 325 valores como '230,50' prueban la coma decimal");
    EXPECT_FALSE(p.botones_por_elegir[1]->isEnabled());
    EXPECT_FALSE(p.boton_importar->isEnabled());
    EXPECT_EQ(p.boton_importar->toolTip().toStdString(), "Primero elige cómo leer las columnas señaladas.");
    QSignalSpy continuar(&p, &ui::PantallaValidacionBase::continuar_solicitado);
    // The click on the closed import button must not reach the receiver while the choice is
    // pending.
    p.boton_importar->click();
    EXPECT_EQ(continuar.count(), 0);
    QSignalSpy elegida(&p, &ui::PantallaValidacionBase::lectura_elegida);
    // Clicking the refused reading emits nothing, so the count of 1 after the next click belongs
    // to the admitted one alone.
    p.botones_por_elegir[1]->click();
    EXPECT_EQ(elegida.count(), 0);
    p.botones_por_elegir[0]->click();
    ASSERT_EQ(elegida.count(), 1);
    EXPECT_EQ(elegida[0][0].toString(), "venta_neta");
    EXPECT_EQ(elegida[0][1].value<Lectura>(), Lectura::coma_decimal);
}

// A column whose every ambiguous cell sits on a line that proves its system
// offers its reading by line first: its button asks for that choice, and the
// reading beside it says how many cells of those lines it reads otherwise.
TEST(PantallaValidacion, UnaColumnaPorLineaOfreceSuBoton) {
    using core::calidad_datos_v3::Lectura;
    ResumenValidacion r;
    r.lineas_venta = r.filas_archivo = 200;
    core::calidad_datos_v3::OpcionLectura linea, punto;
    // Both options share the same base reading, a decimal point; what separates them is por_linea.
    // Comparing lectura alone would not tell the two buttons apart.
    linea.lectura = punto.lectura = Lectura::punto_decimal;
    linea.por_linea = true;
    linea.leidas = punto.leidas = 200;
    linea.suma = 1541027.96;
    linea.otras_lineas = 10;
    linea.de_las_lineas = punto.de_las_lineas = Lectura::coma_decimal;
    // The same cell gives two numbers: "52.991" is 52991 when its line writes decimals with a
    // comma, and 52.991 when the whole column is read with a decimal point. Ten such cells explain
    // the large gap between the two sums.
    linea.ejemplo_otras_lineas = punto.ejemplo_otras_lineas = "52.991";
    linea.como_la_opcion = "52991";
    punto.suma = 112547.87;
    punto.otras_lineas = 10;
    punto.como_la_opcion = "52.991";
    // Only the column-wide option sets this, because only there does the value stored differ from
    // what the cell's line proves. Its detail can then say "como 52.991 y no como 52991", while
    // the option by line names a single value.
    punto.como_su_linea = "52991";
    core::normalizador::LecturaOfrecida costo;
    costo.campo = "costo_unitario";
    costo.columna = "Costo Unitario";
    costo.titulo = "Costo Unitario (columna 'Costo Unitario')";
    costo.espera = true;
    costo.opciones = {linea, punto};
    r.lecturas_por_elegir = {costo};
    PantallaValidacion p(r, {});
    ASSERT_EQ(p.botones_por_elegir.size(), 2u);
    EXPECT_EQ(p.botones_por_elegir[0]->text().toStdString(), "Leer por línea: suma $1,541,027.96");
    EXPECT_EQ(p.botones_por_elegir[1]->text().toStdString(), "Leer con punto decimal: suma $112,547.87");
    EXPECT_EQ(textos(p, "detalleLectura"),
              (QStringList{QString::fromUtf8("10 valores como '52.991' de líneas que prueban coma decimal se leen con "
                                             "coma decimal, como 52991."),
                           QString::fromUtf8("10 valores como '52.991' de líneas que prueban coma decimal se leen como "
                                             "52.991 y no como 52991.")}));
    // The choice by line has a signal of its own. Both spies are needed to show that each button
    // emits one signal and not the other's.
    QSignalSpy por_linea(&p, &ui::PantallaValidacionBase::lectura_por_linea_elegida);
    QSignalSpy elegida(&p, &ui::PantallaValidacionBase::lectura_elegida);
    p.botones_por_elegir[0]->click();
    ASSERT_EQ(por_linea.count(), 1);
    EXPECT_EQ(por_linea[0][0].toString(), "costo_unitario");
    // A stray lectura_elegida here would ask for the plain decimal point reading, since the option
    // by line carries that value in lectura too.
    EXPECT_EQ(elegida.count(), 0);
    p.botones_por_elegir[1]->click();
    ASSERT_EQ(elegida.count(), 1);
    EXPECT_EQ(elegida[0][1].value<Lectura>(), Lectura::punto_decimal);
}

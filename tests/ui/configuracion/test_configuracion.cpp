/*
 * Tests the settings screen, from its default form and section buttons to logo picking, saving and
 * the read-only criteria. Tests of the form alone use Configuracion, which owns a bare screen; the
 * saving tests use VentanaConConfiguracion, which puts the real screen into a main window so that
 * the title and header can be checked too. Both replace the message box and the file dialog with
 * hooks that record or answer, so these never wait for a user. Each test first switches to a fresh
 * application folder, and this must come before a screen is built, because the form is filled from
 * the stored identity at construction.
 */
#include <gtest/gtest.h>

#include "ui/banco_ventana.hpp"
#include "core/almacen/database.hpp"
#include "core/plataforma/reemplazo.hpp"
#include "core/servicios/datos/configuracion.hpp"
#include "soporte/entorno.hpp"
#include "ui/configuracion/configuracion.hpp"

#include <QApplication>
#include <QGridLayout>
#include <QImage>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <filesystem>
#include <fstream>
#include <cerrno>
#include <system_error>

namespace fs = std::filesystem;
using ui::configuracion::PantallaConfiguracion;
namespace nucleo = core::servicios::configuracion;

namespace {

// One recorded message box. It keeps the QMessageBox icon that the screen passes to its hook,
// where the bench's own Aviso keeps the window's TipoAviso.
struct Aviso {
    QMessageBox::Icon icono;
    QString titulo;
    QString texto;
};

// The screen with its message boxes recorded and its file dialog answering
// `eleccion`.
struct Configuracion {
    std::unique_ptr<PantallaConfiguracion> p = std::make_unique<PantallaConfiguracion>();
    std::vector<Aviso> avisos;
    QString eleccion;

    Configuracion() { preparar(*p, avisos, eleccion); }

    // Static so that VentanaConConfiguracion can set the same hooks on a screen it builds itself.
    // They capture `avisos` and `eleccion` by reference, so both must stay in place while the
    // screen can call them, and a new `eleccion` counts from the next dialog on.
    static void preparar(PantallaConfiguracion& p, std::vector<Aviso>& avisos, QString& eleccion) {
        p.aviso = [&avisos](QWidget*, QMessageBox::Icon i, const QString& t, const QString& x) {
            avisos.push_back({i, t, x});
        };
        p.dialogo_logo = [&eleccion](QWidget*) { return eleccion; };
    }

    // The answer is set before elegir_logo() asks for it. An empty path becomes an empty string,
    // which stands for a cancelled dialog.
    void elegir(const fs::path& ruta) {
        eleccion = QString::fromStdString(ruta.string());
        p->elegir_logo();
    }
};

// An image file of `ancho` x `alto` in the given format.
fs::path imagen(const fs::path& ruta, int ancho, int alto, const char* formato) {
    fs::create_directories(ruta.parent_path());
    QImage img(ancho, alto, QImage::Format_RGB32);
    img.fill(QColor("#7943BD"));
    // The format is passed explicitly, so the content does not depend on the file's suffix. EXPECT
    // is used because ASSERT cannot be used in a function that returns a value.
    EXPECT_TRUE(img.save(QString::fromStdString(ruta.string()), formato)) << ruta;
    return ruta;
}

// `ruta` grown with zero bytes to exactly `tamano` bytes.
void rellenar(const fs::path& ruta, std::uintmax_t tamano) {
    // `tamano` must not be below the current size, since the subtraction is unsigned and would
    // wrap to a huge count.
    const auto actual = fs::file_size(ruta);
    // Appending leaves the image data at the front of the file, so it can still be decoded. The
    // stream closes on return, and the full size is then on disk for the caller.
    std::ofstream f(ruta, std::ios::binary | std::ios::app);
    f << std::string(tamano - actual, '\0');
}

QString u(const char* s) { return QString::fromUtf8(s); }

std::vector<std::string> archivos_de(const fs::path& carpeta) {
    std::vector<std::string> nombres;
    for (const auto& e : fs::directory_iterator(carpeta)) nombres.push_back(e.path().filename().string());
    // directory_iterator gives no fixed order, so the names are sorted to compare with a literal
    // list.
    std::sort(nombres.begin(), nombres.end());
    return nombres;
}

}  // namespace

// ---------------------------------------------------------------- frame and form

TEST(PantallaConfiguracion, UnaCarpetaNuevaMuestraLosValoresPredeterminados) {
    pruebas::nueva_carpeta_aplicacion("config");
    Configuracion c;
    auto& p = *c.p;
    EXPECT_EQ(p.nombre->text(), "Mi comercializadora");
    EXPECT_EQ(p.nombre->placeholderText(), "Ej. Mi comercializadora");
    EXPECT_EQ(p.razon->text(), "");
    EXPECT_EQ(p.razon->placeholderText(), u("Razón social (opcional)"));
    EXPECT_EQ(p.rfc->text(), "");
    EXPECT_EQ(p.rfc->placeholderText(), "RFC (opcional)");
    EXPECT_EQ(p.moneda->currentText(), "MXN");
    EXPECT_EQ(p.moneda->count(), 6);
    EXPECT_FALSE(p.moneda->isEditable());
    EXPECT_EQ(p.pais->text(), u("México"));
    EXPECT_EQ(p.previa->text(), "SIN LOGOTIPO");
    EXPECT_EQ(p.archivo_logo->text(), u("PNG, JPG o WEBP · máximo 5 MB"));
    EXPECT_FALSE(p.logo_fuente.has_value());
    EXPECT_EQ(p.secciones->currentIndex(), 0);
    EXPECT_TRUE(p.botones_seccion[0]->isChecked());
    EXPECT_FALSE(p.botones_seccion[1]->isChecked());
    EXPECT_TRUE(p.styleSheet().contains("QPushButton#tabConfig:checked"));
    // Reading the form stores nothing.
    EXPECT_FALSE(fs::exists(nucleo::CONFIG()));
}

TEST(PantallaConfiguracion, LosBotonesDeSeccionMuestranSuPaginaDesdeArriba) {
    pruebas::nueva_carpeta_aplicacion("secciones");
    Configuracion c;
    auto& p = *c.p;
    // The low height makes the content overflow; without a scroll range the check that the bar has
    // moved would fail.
    p.resize(900, 400);
    p.show();
    QScrollBar* barra = p.scroll_config->verticalScrollBar();
    // Runs the pending layout, so that the bar has its range and the first section its final
    // height before either is read.
    QApplication::processEvents();
    // Measured while the general section is current; the end of the test expects exactly this
    // height again.
    const int alto_general = p.secciones->height();
    for (int vez = 0; vez < 2; ++vez) {  // the second click is on the checked button
        // Each pass starts scrolled to the bottom, so a value of 0 after the click can only come
        // from the click. The second pass shows that the scroll goes back up even when the page
        // does not change.
        barra->setValue(barra->maximum());
        ASSERT_GT(barra->value(), 0);
        QTest::mouseClick(p.botones_seccion[1], Qt::LeftButton);
        EXPECT_EQ(p.secciones->currentIndex(), 1);
        EXPECT_FALSE(p.botones_seccion[0]->isChecked());
        EXPECT_TRUE(p.botones_seccion[1]->isChecked());
        EXPECT_EQ(barra->value(), 0);
    }
    // Each section takes its own height: the short form is not stretched to the criteria's.
    QApplication::processEvents();
    // If the stack took the height of its tallest page for both sections, the two heights would be
    // equal and this would fail. The margin of 200 pixels rules out a difference of mere rounding.
    EXPECT_LT(alto_general + 200, p.secciones->height());
    QTest::mouseClick(p.botones_seccion[0], Qt::LeftButton);
    EXPECT_EQ(p.secciones->currentIndex(), 0);
    EXPECT_TRUE(p.botones_seccion[0]->isChecked());
    EXPECT_FALSE(p.botones_seccion[1]->isChecked());
    QApplication::processEvents();
    EXPECT_EQ(p.secciones->height(), alto_general);
}

TEST(PantallaConfiguracion, UnaIdentidadGuardadaAManoLlenaElFormulario) {
    const auto carpeta = pruebas::nueva_carpeta_aplicacion("a-mano");
    const fs::path logo = imagen(carpeta / "data" / "identidad_logo.png", 40, 20, "PNG");
    struct Caso {
        const char* moneda;
        const char* mostrada;
    };
    // The stored code and the one the list must show: USD stays as it is, lower-case mxn appears
    // as MXN, and ARS falls back to MXN.
    for (const Caso& caso : {Caso{"USD", "USD"}, Caso{"mxn", "MXN"}, Caso{"ARS", "MXN"}}) {
        SCOPED_TRACE(caso.moneda);
        // The file is written by hand to hold what the form itself would not write: the tax code
        // is a JSON number, expected as the text "123", and some keys are absent.
        pruebas::escribir_archivo(nucleo::CONFIG(), std::string(R"({"nombre": "Ferretería", "rfc": 123, "moneda": ")") +
                                                        caso.moneda + R"(", "logo": ")" + logo.string() + R"("})");
        // A new screen for each case, because the form reads the file when it is built.
        Configuracion c;
        EXPECT_EQ(c.p->nombre->text(), u("Ferretería"));
        EXPECT_EQ(c.p->rfc->text(), "123");
        EXPECT_EQ(c.p->moneda->currentText(), caso.mostrada);
        EXPECT_EQ(c.p->archivo_logo->text(), "identidad_logo.png");
        EXPECT_FALSE(c.p->previa->pixmap().isNull());
    }
    // A stored logo that vanished: no image, no message, the path kept.
    fs::remove(logo);
    // Reads the file left by the last case, whose logo path now leads nowhere.
    Configuracion c;
    EXPECT_EQ(c.p->previa->text(), "SIN LOGOTIPO");
    EXPECT_EQ(c.p->archivo_logo->text(), u("PNG, JPG o WEBP · máximo 5 MB"));
    EXPECT_EQ(c.p->logo_fuente, QString::fromStdString(logo.string()));
    EXPECT_TRUE(c.avisos.empty());
}

// ---------------------------------------------------------------- logo

TEST(PantallaConfiguracion, ElLogoElegidoSeMuestraAjustadoA230Por110) {
    const auto carpeta = pruebas::nueva_carpeta_aplicacion("logo");
    struct Caso {
        const char* archivo;
        const char* formato;
        int ancho, alto;
        QSize mostrado;
    };
    // The image is scaled by the smaller of 230/width and 110/height, keeping its proportions. For
    // 100 x 50 that is min(2.3, 2.2) = 2.2, giving 220 x 110; for 1000 x 200 it is 0.23, giving
    // 230 x 46; for 50 x 100 it is 1.1, giving 55 x 110. Small images are enlarged too.
    const Caso casos[] = {
        {"ancho.png", "PNG", 100, 50, QSize(220, 110)},
        {"panorama.jpg", "JPEG", 1000, 200, QSize(230, 46)},
        {"alto.webp", "WEBP", 50, 100, QSize(55, 110)},
    };
    // One screen serves all the cases, so each pick also has to replace the one before.
    Configuracion c;
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.archivo);
        const fs::path ruta = imagen(carpeta / "origen" / caso.archivo, caso.ancho, caso.alto, caso.formato);
        c.elegir(ruta);
        EXPECT_EQ(c.p->logo_fuente, QString::fromStdString(ruta.string()));
        EXPECT_EQ(c.p->previa->pixmap().size(), caso.mostrado);
        EXPECT_EQ(c.p->archivo_logo->text(), caso.archivo);
    }
    EXPECT_TRUE(c.avisos.empty());

    // Removing it changes only the form.
    c.p->quitar_logo();
    EXPECT_FALSE(c.p->logo_fuente.has_value());
    EXPECT_EQ(c.p->previa->text(), "SIN LOGOTIPO");
    EXPECT_EQ(c.p->archivo_logo->text(), u("PNG, JPG o WEBP · máximo 5 MB"));
    // The sources lie in their own folder, so a missing data folder proves that neither picking
    // nor removing a logo writes there.
    EXPECT_FALSE(fs::exists(core::database::DATA_DIR()));
}

TEST(PantallaConfiguracion, UnLogoInvalidoSeRechazaSinCambiarElFormulario) {
    const auto carpeta = pruebas::nueva_carpeta_aplicacion("rechazo");
    // The last logo accepted before the rejections; the form must still show it after each of
    // them.
    const fs::path buena = imagen(carpeta / "buena.png", 100, 50, "PNG");
    // A real image padded to exactly 5 MB passes; one byte more does not.
    const fs::path limite = imagen(carpeta / "limite.png", 10, 10, "PNG");
    // 5 MB is 5 x 1024 x 1024 = 5242880 bytes, and the limit itself is allowed; 5242881 is the
    // first size refused.
    rellenar(limite, 5242880);
    const fs::path grande = imagen(carpeta / "grande.png", 10, 10, "PNG");
    rellenar(grande, 5242881);
    const fs::path grande_texto = carpeta / "grande_texto.png";
    pruebas::escribir_archivo(grande_texto, std::string(5242881, 'x'));
    const fs::path texto = carpeta / "nota.png";
    // Plain text under a .png name, so the suffix alone must not be enough to accept a file.
    pruebas::escribir_archivo(texto, "no soy una imagen");

    Configuracion c;
    c.elegir(limite);
    EXPECT_EQ(c.p->archivo_logo->text(), "limite.png");
    c.elegir(buena);
    // Stops here if either pick was refused, because the cases below compare the form with the
    // state these picks leave.
    ASSERT_TRUE(c.avisos.empty());

    struct Caso {
        fs::path ruta;
        const char* titulo;
        const char* texto;
    };
    const Caso casos[] = {
        {grande, "Archivo grande", "El logotipo no debe superar 5 MB."},
        // Size is checked first: a large file that is no image gets the size message.
        {grande_texto, "Archivo grande", "El logotipo no debe superar 5 MB."},
        {texto, "Imagen no válida", "El archivo no es una imagen válida."},
        {carpeta / "no_existe.png", "Imagen no válida", "El archivo no es una imagen válida."},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.ruta.filename().string());
        // Emptied for each case, so that the count below is of this pick's messages only.
        c.avisos.clear();
        c.elegir(caso.ruta);
        // An ASSERT, because the next lines read the first element and an empty list would be out
        // of bounds.
        ASSERT_EQ(c.avisos.size(), 1u);
        EXPECT_EQ(c.avisos[0].icono, QMessageBox::Warning);
        EXPECT_EQ(c.avisos[0].titulo, u(caso.titulo));
        EXPECT_EQ(c.avisos[0].texto, u(caso.texto));
        // Path, label and preview are checked separately, since a rejection that updated just one
        // of them would leave the form inconsistent. The preview is the 100 x 50 image scaled by
        // 2.2.
        EXPECT_EQ(c.p->logo_fuente, QString::fromStdString(buena.string()));
        EXPECT_EQ(c.p->archivo_logo->text(), "buena.png");
        EXPECT_EQ(c.p->previa->pixmap().size(), QSize(220, 110));
    }
    // A cancelled dialog changes nothing and says nothing.
    c.avisos.clear();
    c.elegir("");
    EXPECT_TRUE(c.avisos.empty());
    EXPECT_EQ(c.p->logo_fuente, QString::fromStdString(buena.string()));
}

// ---------------------------------------------------------------- saving

namespace {

// The main window with the real settings screen.
struct VentanaConConfiguracion {
    // The window is declared last and so destroyed first, while the bench, the messages and the
    // chosen path that its hooks refer to still exist.
    banco::Banco b;
    std::vector<Aviso> avisos;
    QString eleccion;
    // Set when the window calls the factory, which happens while it is being built, so tests can
    // use it right after construction. This struct never deletes it.
    PantallaConfiguracion* config = nullptr;
    std::unique_ptr<app::VentanaPrincipal> v;

    VentanaConConfiguracion() {
        auto d = b.dependencias();
        // Only this factory is replaced: the other screens stay the bench's fakes, and the bench's
        // own `configuracion` pointer stays null.
        d.pantallas.configuracion = [this](ui::kit::AvisosDatos*) {
            config = new PantallaConfiguracion;
            Configuracion::preparar(*config, avisos, eleccion);
            return config;
        };
        v = std::make_unique<app::VentanaPrincipal>(d);
    }

    void elegir(const fs::path& ruta) {
        eleccion = QString::fromStdString(ruta.string());
        config->elegir_logo();
    }
    // Found by object name, so the tests click the real button and go through its connection
    // instead of calling the save directly.
    QPushButton* boton_guardar() { return config->findChild<QPushButton*>("guardarConfig"); }
};

}  // namespace

TEST(PantallaConfiguracion, GuardarEscribeLaIdentidadYActualizaLaCabecera) {
    const auto carpeta = pruebas::nueva_carpeta_aplicacion("guardar");
    // The suffix is in capitals, while the stored copy is expected under the fixed name
    // identidad_logo.png. The separate folder keeps the original and the copy apart.
    const fs::path origen = imagen(carpeta / "origen" / "Marca.PNG", 100, 50, "PNG");
    VentanaConConfiguracion w;
    EXPECT_EQ(w.v->windowTitle(), u("DORVA — Mi comercializadora"));
    // The spy has to be connected before the click, as it sees only signals sent after its
    // creation.
    QSignalSpy senal(w.config, &ui::PantallaConfiguracionBase::identidad_actualizada);

    // The outer spaces here and in the tax code must be gone from the file, while the space inside
    // the name stays.
    w.config->nombre->setText(u("  Ferretería Ñandú "));
    w.config->rfc->setText(" FEN010101AB1 ");
    w.config->moneda->setCurrentText("EUR");
    w.elegir(origen);
    QTest::mouseClick(w.boton_guardar(), Qt::LeftButton);

    const fs::path data = core::database::DATA_DIR();
    const std::string logo = (data / "identidad_logo.png").string();
    // The whole file is compared, so key order, two-space indentation, accents written unescaped
    // and the missing final newline are all fixed by this test. Fields left untouched are written
    // too, such as the default country.
    EXPECT_EQ(pruebas::leer_archivo(data / "identidad_orbel.json"),
              "{\n  \"nombre\": \"Ferretería Ñandú\",\n  \"razon_social\": \"\",\n  \"rfc\": \"FEN010101AB1\",\n"
              "  \"moneda\": \"EUR\",\n  \"pais\": \"México\",\n  \"logo\": \"" +
                  logo + "\"\n}");
    EXPECT_EQ(pruebas::leer_archivo(logo), pruebas::leer_archivo(origen));
    // Exactly these two names: a temporary file left behind by the save would show up here.
    EXPECT_EQ(archivos_de(data), (std::vector<std::string>{"identidad_logo.png", "identidad_orbel.json"}));

    ASSERT_EQ(senal.count(), 1);
    // Checks that the signal carries an Identidad before it is unpacked, since value() would
    // otherwise return a default-constructed one.
    ASSERT_TRUE(senal.at(0).at(0).canConvert<ui::configuracion::Identidad>());
    EXPECT_EQ(senal.at(0).at(0).value<ui::configuracion::Identidad>(), nucleo::obtener_identidad());
    // After saving, the form points to the stored copy and no longer to the file that was picked.
    EXPECT_EQ(w.config->logo_fuente, QString::fromStdString(logo));
    ASSERT_EQ(w.avisos.size(), 1u);
    EXPECT_EQ(w.avisos[0].icono, QMessageBox::Information);
    EXPECT_EQ(w.avisos[0].titulo, "Identidad guardada");
    EXPECT_EQ(w.avisos[0].texto, u("La identidad comercial se guardó en esta instalación."));

    EXPECT_EQ(w.v->windowTitle(), u("DORVA — Ferretería Ñandú"));
    // The header shows the name in capitals, accented letters included: "Ñandú" has to become
    // "ÑANDÚ".
    EXPECT_TRUE(w.v->descriptor_empresa->text().endsWith(u("FERRETERÍA ÑANDÚ")));
    // isHidden() reads the label's own state. The window is never shown in this test, so
    // isVisible() would be false whether or not there was a logo.
    EXPECT_FALSE(w.v->logo_empresa->isHidden());

    // Removing the logo and saving clears it in the file and the header; the copy stays.
    w.config->quitar_logo();
    QTest::mouseClick(w.boton_guardar(), Qt::LeftButton);
    EXPECT_EQ(nucleo::obtener_identidad().logo, "");
    EXPECT_FALSE(w.config->logo_fuente.has_value());
    EXPECT_TRUE(fs::exists(logo));
    EXPECT_TRUE(w.v->logo_empresa->isHidden());
    // The spy counts from the start of the test: one signal for each of the two saves.
    EXPECT_EQ(senal.count(), 2);
}

TEST(PantallaConfiguracion, UnNombreEnBlancoAvisaYNoGuarda) {
    pruebas::nueva_carpeta_aplicacion("sin-nombre");
    VentanaConConfiguracion w;
    QSignalSpy senal(w.config, &ui::PantallaConfiguracionBase::identidad_actualizada);
    // A space, a tab and a no-break space. The last one is outside ASCII, so the name counts as
    // blank only if trimming knows Unicode spaces.
    w.config->nombre->setText(u(" \t\u00A0"));
    QTest::mouseClick(w.boton_guardar(), Qt::LeftButton);
    ASSERT_EQ(w.avisos.size(), 1u);
    EXPECT_EQ(w.avisos[0].icono, QMessageBox::Warning);
    EXPECT_EQ(w.avisos[0].titulo, "Falta nombre");
    EXPECT_EQ(w.avisos[0].texto, u("Escribe un nombre comercial."));
    EXPECT_EQ(senal.count(), 0);
    // No data folder appears, so the refusal comes before anything is written.
    EXPECT_FALSE(fs::exists(core::database::DATA_DIR()));
    EXPECT_EQ(w.v->windowTitle(), u("DORVA — Mi comercializadora"));
}

TEST(PantallaConfiguracion, UnGuardadoFallidoDejaLaIdentidadAnterior) {
    const auto carpeta = pruebas::nueva_carpeta_aplicacion("fallo");
    const fs::path a = imagen(carpeta / "a.png", 100, 50, "PNG");
    const fs::path b = imagen(carpeta / "b.png", 60, 60, "PNG");
    // Stored through the core before the window exists, so that the window opens with "Primera" as
    // its current identity.
    const auto anterior = nucleo::guardar_identidad({"Primera", "", "", "MXN", "México", a.string()});
    // The identity file and its logo are kept as bytes for comparison after the failure. The two
    // images differ in size and so in content, and a replaced logo would be noticed.
    const std::string bytes = pruebas::leer_archivo(nucleo::CONFIG());
    const std::string logo = pruebas::leer_archivo(anterior.logo);

    VentanaConConfiguracion w;
    QSignalSpy senal(w.config, &ui::PantallaConfiguracionBase::identidad_actualizada);
    // The new identity cannot take the old one's place: the system fails its rename.
    struct Restaurar {
        // Clears the hook even if the test is left early; it would otherwise stay set for the
        // tests that follow in the same process.
        ~Restaurar() { core::plataforma::detalle::fijar_corte(nullptr); }
    } restaurar;
    // Returning false makes a change fail. Only the rename of the identity file is refused; every
    // other change, the logo's included, goes through, so the save breaks at its last name change
    // for the identity and not at the start.
    core::plataforma::detalle::fijar_corte([](const char* archivo, core::plataforma::detalle::Cambio cambio) {
        return !(cambio == core::plataforma::detalle::Cambio::renombrar &&
                 std::string_view(archivo).ends_with("identidad_orbel.json"));
    });
    w.config->nombre->setText("Segunda");
    w.elegir(b);
    QTest::mouseClick(w.boton_guardar(), Qt::LeftButton);
    core::plataforma::detalle::fijar_corte(nullptr);

    ASSERT_EQ(w.avisos.size(), 1u);
    EXPECT_EQ(w.avisos[0].icono, QMessageBox::Critical);
    EXPECT_EQ(w.avisos[0].titulo, "No se pudo guardar");
    // What to do in Spanish, then the system's own message, in whatever language the environment sets.
    const std::string sistema = std::error_code(EIO, std::system_category()).message();
    // The 5 in the text is the number of EIO on Linux, and the path reported is the identity
    // file's own.
    EXPECT_EQ(w.avisos[0].texto,
              QString::fromStdString("No se pudo leer o escribir en el disco; revisa el disco y vuelve a intentarlo. "
                                     "Detalle técnico: [Errno 5] " +
                                     sistema + ": '" + nucleo::CONFIG().string() + "'"));
    // No signal, the same bytes on disk and the old title: the failure must not reach the store or
    // the header.
    EXPECT_EQ(senal.count(), 0);
    EXPECT_EQ(pruebas::leer_archivo(nucleo::CONFIG()), bytes);
    EXPECT_EQ(pruebas::leer_archivo(anterior.logo), logo);
    EXPECT_EQ(w.v->windowTitle(), u("DORVA — Primera"));
    // The form keeps the pick, so the next save can try again.
    EXPECT_EQ(w.config->logo_fuente, QString::fromStdString(b.string()));
}

// ---------------------------------------------------------------- criteria

TEST(PantallaConfiguracion, LosCriteriosSonSeisTarjetasDeSoloConsulta) {
    pruebas::nueva_carpeta_aplicacion("criterios");
    Configuracion c;
    auto& p = *c.p;
    // Heights and positions are compared below, so the screen needs a real size and has to be
    // shown.
    p.resize(1200, 900);
    p.show();
    QTest::mouseClick(p.botones_seccion[1], Qt::LeftButton);
    QApplication::processEvents();  // lay out the page just shown
    QWidget* pagina = p.secciones->widget(1);
    auto* rejilla = pagina->findChild<QGridLayout*>();
    ASSERT_NE(rejilla, nullptr);
    // Must hold before the cards are looked up: itemAtPosition() returns null for an empty cell,
    // and `tarjeta` dereferences it unchecked.
    ASSERT_EQ(rejilla->count(), 6);

    const auto tarjeta = [&](int fila, int columna) { return rejilla->itemAtPosition(fila, columna)->widget(); };
    const auto titulo = [&](QWidget* t) { return t->findChild<QLabel*>("subConfig")->text(); };
    const char* const titulos[3][2] = {{"HÁBITOS DE COMPRA", "PRÓXIMAS COMPRAS"},
                                       {"PRIORIDAD DE OPORTUNIDADES", "CRECIMIENTO DE CLIENTES"},
                                       {"REVISIÓN DE PRECIOS", "PRONÓSTICO Y SEGUIMIENTO"}};
    for (int f = 0; f < 3; ++f)
        for (int col = 0; col < 2; ++col) EXPECT_EQ(titulo(tarjeta(f, col)), u(titulos[f][col]));

    // Four rows and one detail text, under the last row.
    QWidget* prioridad = tarjeta(1, 0);
    // findChildren() lists the fields in the order they were added to the card, so index 3 is the
    // fourth row.
    const auto valores = prioridad->findChildren<QLineEdit*>();
    ASSERT_EQ(valores.size(), 4);
    EXPECT_EQ(valores[3]->text(), "10 de 100");
    const auto textos = prioridad->findChildren<QLabel*>("textoConfig");
    ASSERT_EQ(textos.size(), 2);  // description and the one detail
    EXPECT_GT(textos[1]->geometry().top(), valores[3]->geometry().bottom());
    // The shorter card of the row keeps its content at its top.
    QWidget* crecimiento = tarjeta(1, 1);
    // Cards in one grid row share the height of the taller one. The next checks make sure that the
    // spare space lies below the shorter card's text and does not push its title down.
    EXPECT_EQ(crecimiento->height(), prioridad->height());
    EXPECT_EQ(crecimiento->findChild<QLabel*>("subConfig")->y(), prioridad->findChild<QLabel*>("subConfig")->y());
    const auto ultimo = crecimiento->findChildren<QLabel*>("textoConfig").back();
    // More than 30 pixels must be left under the last text; content spread over the card's height
    // would leave less.
    EXPECT_GT(crecimiento->height() - ultimo->geometry().bottom(), 30);

    // Every value is read-only, takes no focus and explains itself.
    const auto todos = pagina->findChildren<QLineEdit*>();
    ASSERT_EQ(todos.size(), 14);
    for (QLineEdit* valor : todos) {
        EXPECT_TRUE(valor->isReadOnly());
        EXPECT_EQ(valor->focusPolicy(), Qt::NoFocus);
        EXPECT_EQ(valor->width(), 138);
        EXPECT_EQ(valor->toolTip(), u("Valor inicial de referencia. No editable en esta versión."));
    }
    const QString antes = todos[0]->text();
    QTest::mouseClick(todos[0], Qt::LeftButton);
    // keyClicks() sends the keys straight to the field, focused or not, so the unchanged text
    // proves that it is read-only and not merely out of focus.
    QTest::keyClicks(todos[0], "999");
    EXPECT_FALSE(todos[0]->hasFocus());
    EXPECT_EQ(todos[0]->text(), antes);
    EXPECT_EQ(u("Menor al 80 %"), tarjeta(2, 0)->findChildren<QLineEdit*>()[1]->text());
}

/*
 * Builds the settings screen in code: a scroll area holding a two-button tab bar and a stack with
 * an editable company form and a read-only criteria page. The constructor sets the replaceable
 * dialog callbacks, creates the widgets, then fills them from the stored identity, in that order,
 * because loading writes into widgets that building creates. Picking or removing a logo changes
 * only logo_fuente and the preview drawn from it. Saving gathers the fields and logo_fuente into
 * one form for the service, takes back the logo path it returns and emits the saved identity. The
 * criteria page is laid out from a fixed table and takes no part in loading or saving.
 */
#include "ui/configuracion/configuracion.hpp"
#include "ui/kit/lectura.hpp"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPixmap>
#include <QScrollBar>
#include <QVBoxLayout>

#include <exception>

#include "core/plataforma/texto.hpp"
#include "ui/kit/estilo.hpp"
#include "ui/kit/dialogos.hpp"
#include "ui/kit/texto_qt.hpp"

namespace ui::configuracion {

namespace nucleo = core::servicios::configuracion;

namespace {

using ui::kit::q;

// Shown both when the form is built and whenever actualizar_logo() has no readable image to draw.
const char* const TEXTO_SIN_LOGO = "SIN LOGOTIPO";
// The formats repeat the file dialog's filter and the size repeats TAMANO_MAXIMO_LOGO and the
// warning in elegir_logo(); these texts are not derived from one another, so change them together.
const char* const AYUDA_LOGO = "PNG, JPG o WEBP · máximo 5 MB";
// Combo order. The first code is the selection a newly built form starts with, so it stays
// selected if the stored currency matches none of these exactly.
const char* const MONEDAS[] = {"MXN", "USD", "EUR", "COP", "PEN", "CLP"};

// The #names match the object names given to the widgets below; renaming one side alone silently
// drops the styling. %1 is filled with the fallback font family through QString::arg, so another %
// followed by a digit would be taken as a placeholder too.
const char* const ESTILO_CONFIG = R"(
QWidget#configBase { background:#FCFBFD; color:#241E30; font-family:'Segoe UI', %1; }
QLabel#microConfig { font-size:11px; font-weight:700; color:#7943BD; }
QLabel#tituloConfig { font-size:31px; font-weight:750; color:#241E30; }
QLabel#textoConfig { color:#777066; font-size:12px; }
QLabel#subConfig { color:#241E30; font-size:17px; font-weight:700; }
QLabel#etiquetaConfig { font-size:12px; color:#241E30; }
QFrame#tarjetaConfig { background:#FFFFFF; border:1px solid #E7E0ED; }
QFrame#notaConfig { background:#F4EFF9; border:0; }
QFrame#barraConfig { background:#F4EFF9; border:0; }
QLabel#logoConfig { background:#FCFBFD; border:1px dashed #BFB7A7; color:#908679; font-size:12px; font-weight:700; }
QLineEdit,QComboBox { padding:8px; background:#FFFFFF; border:1px solid #CCC4B7; min-height:20px; color:#241E30; }
QPushButton { border:1px solid #C9C0B3; background:#FCFBFD; padding:8px 12px; font-size:11px; color:#241E30; font-weight:700; }
QPushButton:hover { background:#F2EAFB; }
QPushButton#guardarConfig { background:#241E30; color:white; border:0; padding:12px 16px; }
QPushButton#guardarConfig:hover { background:#7943BD; }
QPushButton#tabConfig { background:transparent; border:0; border-bottom:3px solid transparent; min-height:24px; padding:10px 12px; font-size:11px; }
QPushButton#tabConfig:checked { background:#FFFFFF; border-bottom:3px solid #7943BD; color:#241E30; }
QPushButton#tabConfig:hover { background:#F8F5FB; }
)";

// Holds pointers to string literals, so nothing here is owned or freed. The descriptions and
// parameters are used as they stand by _tarjeta_criterio().
struct TarjetaCriterio {
    const char* titulo;
    const char* descripcion;
    // The detalle of an entry may be "" but not null, because the card builder reads its first
    // character.
    std::vector<ParametroCriterio> parametros;
};

// The initial reference values, as fixed texts: the page is a reference, not
// a reading of any company's stored parameters.
const std::vector<TarjetaCriterio>& criterios() {
    // Built once, on the first call, and shared by later ones. The order is the display order, two
    // cards per row, so moving an entry moves its card. The four priority weights are shown out of
    // 100 and add up to it: 40 + 30 + 20 + 10.
    static const std::vector<TarjetaCriterio> tabla = {
        {"HÁBITOS DE COMPRA",
         "Revisa el historial para reconocer cuándo suelen comprar los clientes.",
         {{"Historial reciente", "365 días", "Período inicial utilizado para buscar hábitos de compra."},
          {"Historial ampliado", "730 días", "Puede usar un período mayor cuando hace falta más información."}}},
        {"PRÓXIMAS COMPRAS",
         "Ayuda a preparar contactos según el comportamiento de compra observado.",
         {{"Período principal", "7 días", "Días contemplados en la agenda inicial de próximas compras."},
          {"Período ampliado", "14 días", "Permite considerar compras que podrían ocurrir más adelante."}}},
        {"PRIORIDAD DE OPORTUNIDADES",
         "Combina el valor de la oportunidad, la confianza y la urgencia para ayudar a ordenar las gestiones.",
         {{"Importancia del valor", "40 de 100", ""},
          {"Confianza de la señal", "30 de 100", ""},
          {"Urgencia", "20 de 100", ""},
          {"Facilidad de actuar", "10 de 100",
           "Estos son pesos iniciales de referencia; no son porcentajes de éxito."}}},
        {"CRECIMIENTO DE CLIENTES",
         "Busca oportunidades de venta considerando clientes con comportamientos comparables.",
         {{"Actividad reciente", "180 días", "Período inicial para revisar la actividad de clientes."},
          {"Clientes comparables", "5 a 10",
           "Cantidad inicial de clientes considerados para comparar comportamientos."}}},
        {"REVISIÓN DE PRECIOS",
         "Señala operaciones que podrían necesitar una revisión comercial.",
         {{"Historial de precios", "180 días", "Período inicial para obtener referencias de precios."},
          {"Precio a revisar", "Menor al 80 %",
           "Se compara contra un precio de referencia, cuando hay información suficiente."}}},
        {"PRONÓSTICO Y SEGUIMIENTO",
         "El pronóstico estima ventas por producto usando los datos históricos. El seguimiento guarda las gestiones "
         "y sus resultados.",
         {{"Pronóstico", "Automático", "No se cambian aquí los modelos ni sus validaciones."},
          {"Seguimiento", "Automático", "No se cambian aquí las reglas de cierre ni el historial."}}},
    };
    return tabla;
}

// A section page that asks for no room while another section is shown, so
// that the stack is as tall as the page it shows, not as its tallest page,
// and the short company form is not stretched to the criteria's height.
class PaginaSeccion : public QWidget {
public:
    // The stack sizes itself by the largest of its pages, so a hidden page answering 0 leaves the
    // shown one to decide: with 400 and a hidden 900, the result is 400 instead of 900. isHidden()
    // looks at the page's own flag, not its ancestors', so the current page reports its real size
    // even before the window is shown.
    QSize sizeHint() const override { return isHidden() ? QSize(0, 0) : QWidget::sizeHint(); }
    QSize minimumSizeHint() const override { return isHidden() ? QSize(0, 0) : QWidget::minimumSizeHint(); }
    // Needed besides the two hints because the pages contain word-wrapped labels, whose height
    // depends on the width; the stack asks each page for it separately.
    int heightForWidth(int ancho) const override { return isHidden() ? 0 : QWidget::heightForWidth(ancho); }
};

// The file as a non-null pixmap, or a null one when it is no regular file or
// no image Qt can read.
QPixmap imagen_de(const QString& ruta) {
    QPixmap pixmap;
    // The isFile() test turns away directories, missing files and empty paths before Qt tries to
    // decode anything. A failed load leaves the pixmap null, which is what both callers test.
    if (QFileInfo(ruta).isFile()) pixmap.load(ruta);
    return pixmap;
}

}  // namespace

// ============================================================ frame

PantallaConfiguracion::PantallaConfiguracion(QWidget* parent) : PantallaConfiguracionBase(parent) {
    dialogo_logo = [](QWidget* padre) {
        return QFileDialog::getOpenFileName(padre, q("Seleccionar logotipo"), QString(),
                                            q("Imágenes (*.png *.jpg *.jpeg *.webp)"));
    };
    // Must hold a callable for as long as the screen lives: elegir_logo() and guardar() call it
    // without testing it, unlike dialogo_logo.
    aviso = ui::kit::aviso;
    logo_fuente.reset();
    crear();
    cargar();
}

// Runs once per screen, since a widget takes a single top-level layout. Widgets are created
// without a parent and get their owner when they are added to a layout or handed to the scroll
// area or the stack, so none is deleted by hand.
void PantallaConfiguracion::crear() {
    auto* raiz = new QVBoxLayout(this);
    raiz->setContentsMargins(0, 0, 0, 0);
    scroll_config = new QScrollArea;
    // Lets the page follow the viewport's width, so that wrapped texts reflow instead of forcing a
    // horizontal scroll.
    scroll_config->setWidgetResizable(true);
    scroll_config->setFrameShape(QFrame::NoFrame);
    raiz->addWidget(scroll_config);

    auto* pagina = new QWidget;
    pagina->setObjectName("configBase");
    scroll_config->setWidget(pagina);
    auto* layout = new QVBoxLayout(pagina);
    layout->setContentsMargins(30, 24, 30, 22);
    layout->setSpacing(12);

    layout->addWidget(_texto(q("DORVA  /  CONFIGURACIÓN"), "microConfig"));
    layout->addWidget(_texto(q("Configuración"), "tituloConfig"));
    layout->addWidget(
        _texto(q("Personaliza los datos de tu empresa y consulta los criterios con los que DORVA "
                 "analiza tus ventas.")));

    auto* barra = new QFrame;
    barra->setObjectName("barraConfig");
    auto* layout_barra = new QHBoxLayout(barra);
    layout_barra->setContentsMargins(5, 5, 5, 5);
    layout_barra->setSpacing(5);
    botones_seccion.clear();
    const char* const textos[] = {"CONFIGURACIÓN GENERAL", "CRITERIOS COMERCIALES"};
    // The index ties three things together: the text, the button's position in botones_seccion and
    // the page's position in the stack. A new section needs its text, the loop bound and its
    // addWidget() call in the same order.
    for (int indice = 0; indice < 2; ++indice) {
        auto* boton = new QPushButton(q(textos[indice]));
        boton->setObjectName("tabConfig");
        boton->setCheckable(true);
        boton->setCursor(Qt::PointingHandCursor);
        // indice is captured by value, as the loop variable is gone by the time of the click. A
        // click on the active tab first unchecks it, since the buttons are checkable and in no
        // exclusive group; mostrar_seccion() then checks it again.
        connect(boton, &QPushButton::clicked, this, [this, indice] { mostrar_seccion(indice); });
        botones_seccion.push_back(boton);
        layout_barra->addWidget(boton, 1);
    }
    layout->addWidget(barra);

    secciones = new QStackedWidget;
    secciones->setObjectName("seccionesConfig");
    secciones->addWidget(crear_general());
    secciones->addWidget(crear_criterios());
    layout->addWidget(secciones);
    // Takes the height left over in a tall window, so the content stays at the top at its own
    // size.
    layout->addStretch(1);

    // Comes after the scroll area, the buttons and both pages exist, because mostrar_seccion()
    // uses all of them.
    mostrar_seccion(0);
    setStyleSheet(q(ESTILO_CONFIG).arg(q(ui::FAMILIA_FUENTE)));
}

// Expects 0 for the company form or 1 for the criteria. It is the one place that keeps the visible
// page and the checked button in step.
void PantallaConfiguracion::mostrar_seccion(int indice) {
    secciones->setCurrentIndex(indice);
    // The pages' size answers change with their hidden state, so each one tells the layouts to
    // drop the sizes they remember. Without it the stack could keep the height of the previous
    // section.
    for (int i = 0; i < secciones->count(); ++i) secciones->widget(i)->updateGeometry();
    for (std::size_t i = 0; i < botones_seccion.size(); ++i)
        botones_seccion[i]->setChecked(static_cast<int>(i) == indice);
    // Both sections share one scroll area; without this a short page would open at the offset left
    // by a long one.
    scroll_config->verticalScrollBar()->setValue(0);
}

// objeto selects the rule of ESTILO_CONFIG that styles the label, so it must be a plain ASCII name
// used there; the default is the small grey body text.
QLabel* PantallaConfiguracion::_texto(const QString& contenido, const char* objeto) {
    auto* etiqueta = new QLabel(contenido);
    etiqueta->setWordWrap(true);
    etiqueta->setObjectName(QString::fromLatin1(objeto));
    return etiqueta;
}

QFrame* PantallaConfiguracion::_tarjeta() {
    auto* tarjeta = new QFrame;
    tarjeta->setObjectName("tarjetaConfig");
    return tarjeta;
}

// ============================================================ company form

QWidget* PantallaConfiguracion::crear_general() {
    auto* pagina = new PaginaSeccion;
    auto* layout = new QVBoxLayout(pagina);
    layout->setContentsMargins(0, 12, 0, 0);
    layout->setSpacing(10);
    layout->addWidget(_texto(q("Mi empresa"), "subConfig"));
    layout->addWidget(crear_empresa());
    return pagina;
}

// Creates the input widgets that cargar(), actualizar_logo() and guardar() use through the member
// pointers, so it has to run before any of them.
QWidget* PantallaConfiguracion::crear_empresa() {
    auto* bloque = new QWidget;
    auto* layout = new QVBoxLayout(bloque);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);

    auto* fila1 = new QHBoxLayout;
    fila1->setSpacing(14);

    QFrame* identidad = _tarjeta();
    auto* formulario = new QFormLayout(identidad);
    formulario->setContentsMargins(20, 15, 20, 15);
    formulario->setVerticalSpacing(9);
    formulario->setHorizontalSpacing(16);
    formulario->setLabelAlignment(Qt::AlignLeft);
    const auto campo = [](const char* marcador) {
        auto* linea = new QLineEdit;
        linea->setPlaceholderText(q(marcador));
        return linea;
    };
    // A plain label, not one from _texto(), so the captions of the form do not wrap.
    const auto etiqueta = [](const char* texto) {
        auto* l = new QLabel(q(texto));
        l->setObjectName("etiquetaConfig");
        return l;
    };
    nombre = campo("Ej. Mi comercializadora");
    razon = campo("Razón social (opcional)");
    rfc = campo("RFC (opcional)");
    moneda = new QComboBox;
    // With free typing off, the text guardar() reads is always one of MONEDAS.
    moneda->setEditable(false);
    for (const char* codigo : MONEDAS) moneda->addItem(q(codigo));
    pais = campo("País");
    formulario->addRow(etiqueta("Nombre comercial"), nombre);
    formulario->addRow(etiqueta("Razón social"), razon);
    formulario->addRow(etiqueta("RFC"), rfc);
    formulario->addRow(etiqueta("Moneda de referencia"), moneda);
    formulario->addRow(etiqueta("País"), pais);
    // The identity card and the logo card share the row's width 2 to 1.
    fila1->addWidget(identidad, 2);

    QFrame* tarjeta_logo = _tarjeta();
    auto* layout_logo = new QVBoxLayout(tarjeta_logo);
    layout_logo->setContentsMargins(18, 15, 18, 15);
    layout_logo->setSpacing(8);
    layout_logo->addWidget(_texto(q("LOGOTIPO DE LA EMPRESA"), "microConfig"));
    previa = new QLabel(q(TEXTO_SIN_LOGO));
    previa->setObjectName("logoConfig");
    // The 110 pixels of the tallest scaled preview plus the 1-pixel border above and below. It is
    // fixed so that the card keeps its height with or without a logo.
    previa->setFixedHeight(112);
    previa->setAlignment(Qt::AlignCenter);
    layout_logo->addWidget(previa);
    archivo_logo = _texto(q(AYUDA_LOGO));
    layout_logo->addWidget(archivo_logo);
    auto* elegir = new QPushButton(q("ELEGIR LOGOTIPO"));
    connect(elegir, &QPushButton::clicked, this, [this] { elegir_logo(); });
    layout_logo->addWidget(elegir);
    quitar = new QPushButton(q("QUITAR LOGOTIPO"));
    connect(quitar, &QPushButton::clicked, this, [this] { quitar_logo(); });
    layout_logo->addWidget(quitar);
    layout_logo->addStretch();
    fila1->addWidget(tarjeta_logo, 1);
    layout->addLayout(fila1);

    auto* fila2 = new QHBoxLayout;
    fila2->setSpacing(12);
    fila2->addWidget(_texto(q("Estos datos personalizan el encabezado de DORVA. Cambiar el nombre no cambia la empresa "
                              "asociada a las ventas ni mezcla históricos.")),
                     1);
    auto* boton_guardar = new QPushButton(q("GUARDAR DATOS DE EMPRESA"));
    boton_guardar->setObjectName("guardarConfig");
    connect(boton_guardar, &QPushButton::clicked, this, [this] { guardar(); });
    fila2->addWidget(boton_guardar);
    layout->addLayout(fila2);
    return bloque;
}

// Overwrites every field of the form, including edits not yet saved.
void PantallaConfiguracion::cargar() {
    const Identidad r = nucleo::obtener_identidad();
    nombre->setText(q(r.nombre));
    razon->setText(q(r.razon_social));
    rfc->setText(q(r.rfc));
    pais->setText(q(r.pais));
    // An unknown or differently written currency keeps the current item.
    if (const int i = moneda->findText(q(r.moneda)); i >= 0) moneda->setCurrentIndex(i);
    // The service marks a missing logo with an empty path, while the form uses an empty optional;
    // guardar() makes the same conversion on the way back.
    logo_fuente = r.logo.empty() ? std::nullopt : std::optional<QString>(q(r.logo));
    actualizar_logo();
}

// Redraws the preview from logo_fuente, without changing it, so callers set that first. A path
// whose image cannot be read looks the same as no logo.
void PantallaConfiguracion::actualizar_logo() {
    if (logo_fuente) {
        const QPixmap imagen = imagen_de(*logo_fuente);
        if (!imagen.isNull()) {
            // Fits the image within 230 by 110 and keeps its proportions: 1000 by 200 becomes 230
            // by 46, and 440 by 440 becomes 110 by 110. Small images are enlarged as well.
            previa->setPixmap(imagen.scaled(230, 110, Qt::KeepAspectRatio, Qt::SmoothTransformation));
            archivo_logo->setText(QFileInfo(*logo_fuente).fileName());
            return;
        }
    }
    previa->setPixmap(QPixmap());
    previa->setText(q(TEXTO_SIN_LOGO));
    archivo_logo->setText(q(AYUDA_LOGO));
}

// Each check returns before logo_fuente is assigned, so cancelling or picking an unusable file
// leaves the previous logo in place. Nothing is stored until guardar().
void PantallaConfiguracion::elegir_logo() {
    const QString ruta = dialogo_logo ? dialogo_logo(this) : QString();
    if (ruta.isEmpty()) return;
    // Tested before decoding, so an oversized file is never loaded. The limit itself is accepted:
    // 5,242,880 bytes pass and one more is refused. A missing file reports size 0 and is caught by
    // the image check below.
    if (QFileInfo(ruta).size() > TAMANO_MAXIMO_LOGO) {
        aviso(this, QMessageBox::Warning, q("Archivo grande"), q("El logotipo no debe superar 5 MB."));
        return;
    }
    if (imagen_de(ruta).isNull()) {
        aviso(this, QMessageBox::Warning, q("Imagen no válida"), q("El archivo no es una imagen válida."));
        return;
    }
    // Qt's dialog returns forward slashes; on Windows C:/img/logo.png becomes C:\\img\\logo.png,
    // elsewhere the path is unchanged.
    logo_fuente = QDir::toNativeSeparators(ruta);
    actualizar_logo();
}

void PantallaConfiguracion::quitar_logo() {
    logo_fuente.reset();
    actualizar_logo();
}

void PantallaConfiguracion::guardar() {
    // The commercial name is the one field checked here; the rest go to the service as typed.
    if (core::plataforma::es_blanco(nombre->text().toStdString())) {
        aviso(this, QMessageBox::Warning, q("Falta nombre"), q("Escribe un nombre comercial."));
        return;
    }
    try {
        // Filled by position, so the values must follow the member order of FormularioIdentidad.
        // The logo starts as absent and is set below only if the form holds one.
        nucleo::FormularioIdentidad formulario{nombre->text().toStdString(), razon->text().toStdString(),
                                               rfc->text().toStdString(),    moneda->currentText().toStdString(),
                                               pais->text().toStdString(),   std::nullopt};
        if (logo_fuente) formulario.logo_fuente = logo_fuente->toStdString();
        const Identidad guardada = nucleo::guardar_identidad(formulario);
        // From here on the form points at the path the service returned instead of the file the
        // user picked, so a later save starts from that one. If saving throws, this line is not
        // reached and the form keeps its contents for another try.
        logo_fuente = guardada.logo.empty() ? std::nullopt : std::optional<QString>(q(guardada.logo));
        // Emitted before the message box, so directly connected receivers have the new identity
        // before the user is asked to close the notice.
        emit identidad_actualizada(guardada);
        aviso(this, QMessageBox::Information, q("Identidad guardada"),
              q("La identidad comercial se guardó en esta instalación."));
    } catch (const std::exception& e) {
        aviso(this, QMessageBox::Critical, q("No se pudo guardar"), ui::kit::explicar_error(e));
    }
}

// ============================================================ criteria reference

QWidget* PantallaConfiguracion::crear_criterios() {
    auto* pagina = new PaginaSeccion;
    auto* layout = new QVBoxLayout(pagina);
    layout->setContentsMargins(0, 13, 0, 0);
    layout->setSpacing(13);

    QFrame* intro = _tarjeta();
    auto* layout_intro = new QVBoxLayout(intro);
    layout_intro->setContentsMargins(21, 18, 21, 18);
    layout_intro->setSpacing(7);
    layout_intro->addWidget(_texto(q("Cómo analiza DORVA tus ventas"), "subConfig"));
    layout_intro->addWidget(
        _texto(q("Estos son algunos valores iniciales que utiliza DORVA como referencia para sus "
                 "análisis. Por ahora se muestran solo para consulta.")));
    layout_intro->addWidget(
        _texto(q("Importante: los valores mostrados provienen de las reglas iniciales del sistema; "
                 "no son una lectura de los valores guardados para tu empresa. Algunos criterios "
                 "también dependen de tu historial de ventas.")));
    layout->addWidget(intro);

    auto* rejilla = new QGridLayout;
    rejilla->setHorizontalSpacing(14);
    rejilla->setVerticalSpacing(14);
    const auto& tabla = criterios();
    // Places the cards row by row in two columns: index 3 goes to row 1, column 1, and six cards
    // fill three rows.
    for (std::size_t i = 0; i < tabla.size(); ++i) {
        rejilla->addWidget(_tarjeta_criterio(q(tabla[i].titulo), q(tabla[i].descripcion), tabla[i].parametros),
                           static_cast<int>(i / 2), static_cast<int>(i % 2));
    }
    layout->addLayout(rejilla);

    auto* nota = new QFrame;
    nota->setObjectName("notaConfig");
    auto* layout_nota = new QHBoxLayout(nota);
    layout_nota->setContentsMargins(18, 13, 18, 13);
    layout_nota->addWidget(
        _texto(q("Solo consulta · Ningún valor de esta pantalla se puede cambiar. La "
                 "personalización de criterios por empresa se evaluará para una próxima versión. "
                 "Esta pantalla no modifica las ventas, oportunidades ni pronósticos.")));
    layout->addWidget(nota);
    return pagina;
}

// Builds one card from the texts it is given; each parameter becomes a row with its name and
// value, followed by its detail.
QFrame* PantallaConfiguracion::_tarjeta_criterio(const QString& titulo, const QString& descripcion,
                                                 const std::vector<ParametroCriterio>& parametros) {
    QFrame* tarjeta = _tarjeta();
    auto* layout = new QVBoxLayout(tarjeta);
    layout->setContentsMargins(19, 16, 19, 17);
    layout->setSpacing(9);
    layout->addWidget(_texto(titulo, "subConfig"));
    layout->addWidget(_texto(descripcion));
    for (const auto& p : parametros) {
        auto* fila = new QHBoxLayout;
        fila->setSpacing(10);
        fila->addWidget(_texto(q(p.nombre), "etiquetaConfig"), 1);
        auto* valor = new QLineEdit(q(p.valor));
        valor->setReadOnly(true);
        // Together with read-only, keeps the box out of tab order and click focus, so it shows a
        // value without inviting input.
        valor->setFocusPolicy(Qt::NoFocus);
        // One width for every value box, so they line up in a column whatever the length of the
        // names.
        valor->setFixedWidth(138);
        valor->setToolTip(q("Valor inicial de referencia. No editable en esta versión."));
        // A widget's own sheet wins over the screen's QLineEdit rule, giving muted colours here,
        // while the padding and minimum height set there still apply.
        valor->setStyleSheet(q("QLineEdit { background:#FCFBFD; color:#625A50; border:1px solid #E7E0ED; }"));
        fila->addWidget(valor);
        layout->addLayout(fila);
        // Tests the first character, so a detail of "" adds no label and no blank gap, as in the
        // first three priority weights.
        if (*p.detalle) layout->addWidget(_texto(q(p.detalle)));
    }
    // Cards in the same grid row get equal height; the shorter one collects the spare space below
    // its last row instead of spreading its rows apart.
    layout->addStretch(1);
    return tarjeta;
}

}  // namespace ui::configuracion

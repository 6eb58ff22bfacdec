#include "ui/kit/dialogo.hpp"

#include <QCoreApplication>
#include <QDialog>
#include <QEvent>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>

namespace ui::kit {

namespace {

// Set on a dialog once its content went into a scroll area.
constexpr char ENVUELTO[] = "_dorva_contenido_desplazable";
// What a message box needs besides its text: margins, buttons, spacing.
constexpr int RESERVA_CAJA = 160;
// The widest a message box wraps its text at.
constexpr int ANCHO_TEXTO_CAJA = 500;

QScrollArea* area_desplazable(QWidget* padre) {
    auto* scroll = new QScrollArea(padre);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    return scroll;
}

// The dialog's layout moves, widgets and all, onto a page inside a scroll
// area that becomes the dialog's only content.
void envolver(QDialog& dialogo) {
    QLayout* capa = dialogo.layout();
    auto* pagina = new QWidget;
    pagina->setObjectName(QStringLiteral("paginaDesplazable"));
    pagina->setLayout(capa);  // takes the layout and its widgets from the dialog
    auto* scroll = area_desplazable(&dialogo);
    scroll->setWidget(pagina);
    auto* nueva = new QVBoxLayout(&dialogo);
    nueva->setContentsMargins(0, 0, 0, 0);
    nueva->addWidget(scroll);
    dialogo.setProperty(ENVUELTO, true);
}

// A message box's text taller than the area goes into a scroll area of the
// box's text width, the box's own label hidden in its favour.
void acotar_caja(QMessageBox& caja, QSize area) {
    if (caja.property(ENVUELTO).toBool()) return;
    auto* rejilla = qobject_cast<QGridLayout*>(caja.layout());
    auto* texto = caja.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"), Qt::FindDirectChildrenOnly);
    if (!rejilla || !texto || rejilla->indexOf(texto) < 0) return;
    const int ancho = std::max(200, std::min(ANCHO_TEXTO_CAJA, area.width() / 2));
    const int alto = std::max(120, area.height() - RESERVA_CAJA);
    auto* scroll = area_desplazable(&caja);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* largo = new QLabel;
    largo->setObjectName(QStringLiteral("textoCajaDesplazable"));
    largo->setTextFormat(texto->textFormat());
    largo->setTextInteractionFlags(texto->textInteractionFlags());
    largo->setOpenExternalLinks(texto->openExternalLinks());
    largo->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    largo->setWordWrap(true);
    largo->setText(texto->text());
    scroll->setWidget(largo);
    largo->ensurePolished();
    if (largo->heightForWidth(ancho) <= alto) {
        delete scroll;
        return;
    }
    const int barra = caja.style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, scroll);
    scroll->setFixedSize(ancho + barra, alto);
    int fila = 0, columna = 0, filas = 1, columnas = 1;
    rejilla->getItemPosition(rejilla->indexOf(texto), &fila, &columna, &filas, &columnas);
    rejilla->removeWidget(texto);
    texto->hide();
    rejilla->addWidget(scroll, fila, columna, filas, columnas);
    caja.setProperty(ENVUELTO, true);
}

// A dialog is placed before it shows, at the size it had then; a message box
// takes its final size in its own show. Whatever size it ends at, a shown
// dialog is moved back into the free area of its screen when it leaves it.
void dentro_del_area(QDialog& dialogo) {
    const QWidget* ventana = dialogo.parentWidget() ? dialogo.parentWidget()->window() : &dialogo;
    QScreen* pantalla = ventana->screen();
    if (!pantalla) pantalla = QGuiApplication::primaryScreen();
    if (!pantalla) return;
    const QRect area = pantalla->availableGeometry();
    const QRect marco = dialogo.frameGeometry();
    const int x = std::max(area.left(), std::min(marco.left(), area.right() + 1 - marco.width()));
    const int y = std::max(area.top(), std::min(marco.top(), area.bottom() + 1 - marco.height()));
    if (x != marco.left() || y != marco.top()) dialogo.move(x, y);
}

class AcotadoDialogos : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject* objeto, QEvent* evento) override {
        const auto tipo = evento->type();
        if ((tipo != QEvent::Show && tipo != QEvent::Resize) || !objeto->isWidgetType() ||
            !static_cast<QWidget*>(objeto)->isWindow())
            return false;
        auto* dialogo = qobject_cast<QDialog*>(objeto);
        if (!dialogo) return false;
        if (tipo == QEvent::Show) acotar_a_pantalla(dialogo);
        if (dialogo->isVisible()) dentro_del_area(*dialogo);
        return false;
    }
};

}  // namespace

QSize area_dialogo(const QWidget* w) {
    if (!w) return {};
    const QWidget* ventana = w->parentWidget() ? w->parentWidget()->window() : w;
    QScreen* pantalla = ventana->screen();
    if (!pantalla) pantalla = QGuiApplication::primaryScreen();
    if (!pantalla) return {};
    QSize area = pantalla->availableGeometry().size();
    if (const QWindow* nativa = ventana->windowHandle()) {
        const QMargins marco = nativa->frameMargins();
        area -= QSize(marco.left() + marco.right(), marco.top() + marco.bottom());
    }
    return area.expandedTo(QSize(0, 0));
}

void acotar_a_pantalla(QDialog* dialogo) {
    if (!dialogo) return;
    const QSize area = area_dialogo(dialogo);
    if (area.isEmpty()) return;
    if (auto* caja = qobject_cast<QMessageBox*>(dialogo)) {
        acotar_caja(*caja, area);
        return;
    }
    if (QLayout* capa = dialogo->layout(); capa && !dialogo->property(ENVUELTO).toBool()) {
        capa->activate();
        const QSize minimo = capa->totalMinimumSize();
        if (minimo.width() > area.width() || minimo.height() > area.height()) {
            envolver(*dialogo);
            dialogo->layout()->activate();
        }
    }
    const QSize minimo = dialogo->minimumSize();
    if (minimo.width() > area.width() || minimo.height() > area.height())
        dialogo->setMinimumSize(minimo.boundedTo(area));
    const QSize tamano = dialogo->size();
    if (tamano.width() > area.width() || tamano.height() > area.height()) dialogo->resize(tamano.boundedTo(area));
}

void acotar_dialogos(QObject* dueno) {
    if (auto* aplicacion = QCoreApplication::instance()) aplicacion->installEventFilter(new AcotadoDialogos(dueno));
}

namespace {
constexpr const char* CON_LA_VENTANA = "dorva_cierra_con_la_ventana";
}  // namespace

void cerrar_con_la_ventana(QWidget* w) {
    if (w) w->setProperty(CON_LA_VENTANA, true);
}

bool se_cierra_con_la_ventana(const QWidget* w) { return w && w->property(CON_LA_VENTANA).toBool(); }

}  // namespace ui::kit

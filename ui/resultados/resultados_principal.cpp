/*
 * Builds the page with its title and two tabs and forwards requests to the views in them. Loads go
 * by the current tab index (0 is `panorama`, anything else `operacion`), while invalidations and
 * the reader check cover both views. The constructor sets both view pointers, and the other
 * methods use them without a null test.
 */
#include "ui/resultados/resultados_principal.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "ui/kit/avisos.hpp"
#include "ui/resultados/resultados_panorama.hpp"
#include "ui/resultados/paleta.hpp"

namespace ui::resultados {

using namespace paleta;

PantallaResultadosPrincipal::PantallaResultadosPrincipal(int empresa, CrearVista crear_operacion, QWidget* parent,
                                                         CrearVista crear_panorama)
    : ui::PantallaResultadosBase(parent), empresa_id(empresa) {
    // A style sheet set on the page reaches its descendants, so both views take this background
    // and font unless a sheet of their own says otherwise.
    setStyleSheet(QStringLiteral("QWidget{background:%1;font-family:%2;}\n").arg(PAPER, panorama::familia_css()) +
                  QStringLiteral("QTabWidget::pane{border:1px solid %1;border-radius:9px;background:%2;top:-1px;}\n")
                      .arg(LINE, PAPER) +
                  QStringLiteral("QTabBar::tab{background:#F2ECF7;color:%1;padding:9px 22px;border:1px solid %2;"
                                 "border-bottom:none;font-weight:800;min-width:140px;}\n")
                      .arg(MUTED, LINE) +
                  QStringLiteral("QTabBar::tab:selected{background:white;color:%1;border-bottom:3px solid %2;}\n")
                      .arg(PURPLE_DARK, PURPLE) +
                  QStringLiteral("QTabBar::tab:first{border-top-left-radius:8px;}\n"
                                 "QTabBar::tab:last{border-top-right-radius:8px;}"));
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(12, 8, 12, 12);
    root->setSpacing(7);
    auto* cab = new QHBoxLayout();
    auto* col = new QVBoxLayout();
    col->setSpacing(0);
    auto* titulo = new QLabel(QStringLiteral("RESULTADOS"));
    titulo->setStyleSheet(QStringLiteral("color:%1;font-size:22px;font-weight:900;border:none;").arg(INK));
    auto* sub = new QLabel(
        QStringLiteral("PANORAMA explica el negocio y la decisión. OPERACIÓN explica la gestión y su trazabilidad."));
    sub->setStyleSheet(QStringLiteral("color:%1;font-size:9px;border:none;").arg(MUTED));
    col->addWidget(titulo);
    col->addWidget(sub);
    cab->addLayout(col, 1);
    root->addLayout(cab);

    tabs = new QTabWidget(this);
    tabs->setDocumentMode(true);
    // With no factory given the page makes its own PANORAMA view; `crear_operacion` has no such
    // fallback and must hold a function, since calling an empty `std::function` throws. The
    // `panorama` before `::` is looked up as a namespace, although a member has the same name.
    panorama = crear_panorama ? crear_panorama(tabs) : new panorama::PantallaResultadosPanorama(empresa_id, tabs);
    operacion = crear_operacion(tabs);
    tabs->addTab(panorama, QStringLiteral("PANORAMA"));
    tabs->addTab(operacion, QStringLiteral("OPERACIÓN"));
    tabs->setCurrentIndex(0);
    // Connected only now, so that building the page asks no view to load.
    connect(tabs, &QTabWidget::currentChanged, this, [this](int index) { _tab_changed(index); });
    root->addWidget(tabs, 1);
}

void PantallaResultadosPrincipal::cargar(bool force) {
    if (tabs->currentIndex() == 0) panorama->cargar(force);
    else operacion->cargar(force);
}

void PantallaResultadosPrincipal::invalidar() {
    // Each view has its own try block, so an exception from the first still lets the second be
    // marked.
    try {
        panorama->invalidar();
    } catch (...) {
    }
    try {
        operacion->invalidar();
    } catch (...) {
    }
}

void PantallaResultadosPrincipal::conectar_avisos(ui::kit::AvisosDatos* avisos) {
    if (!avisos) return;
    // The three signals have the same member pointer type, which lets one list and one loop hold
    // them. With `this` as the context object the connections end with the page.
    for (auto senal : {&ui::kit::AvisosDatos::gestion_registrada, &ui::kit::AvisosDatos::asignacion_cambiada,
                       &ui::kit::AvisosDatos::objetivo_guardado})
        connect(avisos, senal, this, [this] { invalidar(); });
}

bool PantallaResultadosPrincipal::lector_activo() const {
    return panorama->lector_activo() || operacion->lector_activo();
}

void PantallaResultadosPrincipal::_tab_changed(int index) {
    try {
        if (index == 0) panorama->cargar(false);
        else operacion->cargar(false);
    } catch (...) {
        // A view reports its own load failures; nothing may leave a slot.
    }
}

}  // namespace ui::resultados

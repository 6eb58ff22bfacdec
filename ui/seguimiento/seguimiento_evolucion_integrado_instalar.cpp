// The installers that put the changes panel on a screen already built.
//
// What an installer did is recorded on the host as a Qt dynamic property
// named `_torvane_*`, so a second call returns the recorded object and
// changes nothing.
#include <QBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVariantMap>

#include <algorithm>

#include "core/plataforma/formato.hpp"
#include "ui/kit/avisos.hpp"
#include "ui/kit/texto_qt.hpp"
#include "ui/seguimiento/seguimiento_evolucion_integrado.hpp"

namespace ui::seguimiento {

namespace pf = core::plataforma;

namespace {

constexpr const char* P_SCROLL = "_torvane_scroll_general";
constexpr const char* P_CONTENIDO = "_torvane_content_widget";
constexpr const char* P_LAYOUT = "_torvane_content_layout";
constexpr const char* P_PANEL = "_torvane_panel_impacto_v1";

// The object recorded under `nombre` when it is still a descendant of `host`
// (a deleted object is never handed back).
template <class T>
T* registrado(const QWidget* host, const char* nombre) {
    // The stored pointer can outlive its object, so `o` is only compared with the host's living
    // descendants and is not dereferenced before it is found among them.
    QObject* o = host->property(nombre).value<QObject*>();
    if (!o) return nullptr;
    const auto hijos = host->findChildren<QObject*>();
    if (std::find(hijos.begin(), hijos.end(), o) == hijos.end()) return nullptr;
    return qobject_cast<T*>(o);
}

void registrar(QWidget* host, const char* nombre, QObject* o) { host->setProperty(nombre, QVariant::fromValue(o)); }

// Null, unreadable, zero and negative values all count as "no company": a property holding 0 gives
// none and the caller goes on to its next name.
std::optional<std::int64_t> positivo(const QVariant& v) {
    if (!v.isValid() || v.isNull()) return std::nullopt;
    const auto n = pf::entero_desde_valor(ui::kit::valor_core(v));
    if (!n || *n <= 0) return std::nullopt;
    return n;
}

}  // namespace

// ---- Installers ----------------------------------------------------------------------------------

QScrollArea* habilitar_scroll_general(QWidget* widget) {
    if (!widget) return nullptr;
    if (auto* hecho = registrado<QScrollArea>(widget, P_SCROLL)) return hecho;
    QLayout* raiz = widget->layout();
    if (!raiz) return nullptr;
    auto* contenido = new QWidget(widget);
    contenido->setObjectName("TorvaneSeguimientoScrollableContent");
    contenido->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    auto* capa = new QVBoxLayout(contenido);
    capa->setContentsMargins(0, 0, 0, 0);
    const int espacio = raiz->spacing();
    // `spacing()` is negative when the layout has no single value to give, as a grid with
    // different horizontal and vertical spacing does; 6 is used then.
    capa->setSpacing(espacio >= 0 ? espacio : 6);
    capa->setSizeConstraint(QLayout::SetMinimumSize);
    auto* caja = qobject_cast<QBoxLayout*>(raiz);
    while (raiz->count() > 0) {
        // Read before `takeAt`, which drops the item together with its stretch. An item with
        // stretch 1 gets 1 again in `capa`, so it still takes the spare height; a root that is no
        // box layout gives 0.
        const int estirar = caja ? std::max(0, caja->stretch(0)) : 0;
        QLayoutItem* item = raiz->takeAt(0);
        if (!item) continue;
        if (QWidget* w = item->widget()) {
            w->setParent(contenido);
            capa->addWidget(w, estirar, item->alignment());
            // `addWidget` made a new item for `w`. The old one belongs to this loop since
            // `takeAt`, and deleting it leaves the widget alone.
            delete item;
        } else if (QLayout* l = item->layout()) {
            // `addLayout` refuses a layout that still has a parent. A nested layout is its own
            // item, so nothing is deleted here, unlike in the widget branch.
            l->setParent(nullptr);
            capa->addLayout(l, estirar);
        } else {
            capa->addItem(item);
        }
    }
    auto* area = new QScrollArea(widget);
    area->setObjectName("TorvaneSeguimientoScrollGeneral");
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setWidget(contenido);
    area->setStyleSheet(
        "QScrollArea#TorvaneSeguimientoScrollGeneral { background: transparent; border: 0; }"
        "QWidget#TorvaneSeguimientoScrollableContent { background: transparent; }");
    // The root layout is empty by now, so the area becomes its single item and keeps the root's
    // margins around it.
    raiz->addWidget(area);
    registrar(widget, P_SCROLL, area);
    registrar(widget, P_CONTENIDO, contenido);
    registrar(widget, P_LAYOUT, capa);
    return area;
}

std::optional<std::int64_t> _empresa_id_desde_widget(const QWidget* widget) {
    if (!widget) return std::nullopt;
    for (const char* nombre : {"empresa_id", "empresa_id_actual", "id_empresa"})
        if (const auto n = positivo(widget->property(nombre))) return n;
    const QVariant actual = widget->property("empresa_actual");
    if (actual.typeId() == QMetaType::QVariantMap) {
        const QVariantMap m = actual.toMap();
        for (const char* clave : {"empresa_id", "id"})
            if (const auto n = positivo(m.value(clave))) return n;
    }
    return std::nullopt;
}

PanelImpactoUltimaCarga* integrar_panel(QWidget* widget, ui::kit::AvisosDatos* avisos, FuentesPanel fuentes) {
    if (!widget) return nullptr;
    if (auto* hecho = registrado<PanelImpactoUltimaCarga>(widget, P_PANEL)) return hecho;
    // The content layout is recorded by `habilitar_scroll_general`; when that ran first the panel
    // scrolls with the rest, otherwise it goes into the host's own layout.
    QLayout* destino = registrado<QVBoxLayout>(widget, P_LAYOUT);
    if (!destino) destino = widget->layout();
    if (!destino) return nullptr;
    const auto ruta = core::servicios::evolucion_seguimiento_v1::ruta_base();
    // The company is read once, here, so the host must have set its property before this call.
    auto* panel = new PanelImpactoUltimaCarga(ruta, _empresa_id_desde_widget(widget), widget, std::move(fuentes));
    if (auto* caja = qobject_cast<QBoxLayout*>(destino)) caja->insertWidget(0, panel);
    else destino->addWidget(panel);
    panel->conectar_avisos(avisos);
    registrar(widget, P_PANEL, panel);
    return panel;
}

}  // namespace ui::seguimiento

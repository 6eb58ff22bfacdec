#pragma once
// What the RESULTADOS page needs of each of its views.
#include <QWidget>

namespace ui::resultados {

class VistaResultados : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    virtual void cargar(bool force) = 0;
    virtual void invalidar() = 0;
    virtual bool lector_activo() const = 0;
};

}  // namespace ui::resultados

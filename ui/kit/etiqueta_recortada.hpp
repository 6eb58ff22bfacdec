#pragma once
// A one-line label that cuts its text with "…" at its own width instead of
// running into the widgets beside it. Its size hint is the whole text; a
// layout may give it less, down to nothing. The whole text is its tooltip
// unless the caller sets another one.
#include <QLabel>
#include <QString>

namespace ui::kit {

class EtiquetaRecortada : public QLabel {
    Q_OBJECT
public:
    explicit EtiquetaRecortada(const QString& texto, QWidget* parent = nullptr);

    QSize minimumSizeHint() const override;
    // The text as drawn at the current width.
    QString texto_visible() const;

protected:
    void paintEvent(QPaintEvent* evento) override;
};

}  // namespace ui::kit

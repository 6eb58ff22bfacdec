#pragma once
// Pieces of the window's header that keep it in one line whatever the
// company's identity holds: a label that cuts a long text with "…" (the whole
// text in its tooltip) and the scaling of a logo to the header's height.
#include <QLabel>
#include <QPixmap>
#include <QSize>
#include <QString>

namespace app {

// Height of a logo in the header (the header is 68 px high) and the widest a
// logo may grow, so that a banner-shaped image cannot push the navigation.
inline constexpr int ALTO_LOGO_CABECERA = 40;
inline constexpr int ANCHO_MAXIMO_LOGO_CABECERA = 160;
// Widest the company line under the brand may grow.
inline constexpr int ANCHO_MAXIMO_DESCRIPTOR = 200;

// `logo` scaled to `alto` pixels high keeping its aspect; a logo that would
// then be wider than `ancho_maximo` is scaled to that width instead. A null
// image stays null.
QPixmap logo_a_altura(const QPixmap& logo, int alto = ALTO_LOGO_CABECERA,
                      int ancho_maximo = ANCHO_MAXIMO_LOGO_CABECERA);

// One line of text cut at its right with "…" to the label's width; the whole
// text is its tooltip. It asks the layout for its whole text's width and can
// be shrunk to nothing. Until it is shown it holds the whole text.
class EtiquetaElidida : public QLabel {
public:
    using QLabel::QLabel;
    void fijar_texto(const QString& texto);
    const QString& texto_completo() const { return completo_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* evento) override;
    void showEvent(QShowEvent* evento) override;
    void changeEvent(QEvent* evento) override;

private:
    void ajustar();
    QString completo_;
};

}  // namespace app

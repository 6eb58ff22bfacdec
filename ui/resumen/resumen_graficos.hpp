#pragma once
// The summary's painted widgets: the monthly sales line (GraficoVentas) and
// the small horizontal bars (BarrasResumen), with their short
// money text and their geometry as pure functions.
#include <QFont>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ui/resumen/paleta.hpp"

namespace ui::resumen {

inline constexpr const char* VERSION_MODULO = "DORVA_RESUMEN_V5_1_CIERRE_MENSUAL_COMPARTIDO";

// The program's font family at a point size, for painters.
QFont fuente(double puntos, QFont::Weight peso = QFont::Normal);

// ---- texts ------------------------------------------------------------------------

// Whole money: "$1,234,568", "-$2,500" (minus before the dollar), halves to
// even; missing gives "—", or "$0" with `mostrar_si_nulo`.
std::string dinero(std::optional<double> valor, bool mostrar_si_nulo = false);
// Truncated toward zero with thousands commas; missing gives "—".
std::string entero(std::optional<double> valor);
// Short money of the charts: "$950", "$12.3K", "$1.23M", "-$2.5K".
std::string importe_corto(std::optional<double> valor);
// Whole number with thousands commas, halves to even ("-12", "1,234").
std::string conteo(double valor);
// A tooltip that shows data as written: a text Qt would take for markup is escaped.
QString tooltip_plano(const QString& texto);
// "MAR 24" for "2024-03"; an unreadable month text is returned unchanged.
QString texto_mes(const QString& mes);

// ---- geometry ---------------------------------------------------------------------

// A label rectangle is refused when, grown by 3 px on every side, it overlaps
// (with non-empty area) one already placed.
bool choca(const QRectF& candidato, const std::vector<QRectF>& colocados);

// Vertical scale of the sales line.
struct EscalaGrafico {
    double minimo = 0, maximo = 1, separacion = 1, alto_escala = 2, tope = 1;
};
EscalaGrafico escala_grafico(const std::vector<double>& valores);

// Month index (year * 12 + month) of "YYYY-M" / "YYYY-MM"; nothing otherwise.
std::optional<int> indice_mes(const QString& mes);

// Plot area of a widget of w x h.
QRectF area_grafico(double w, double h);

// Dot centres of the months (indices and amounts, in order) inside `area`.
std::vector<QPointF> puntos_grafico(const QRectF& area, const std::vector<int>& indices,
                                    const std::vector<double>& valores, const EscalaGrafico& escala);

// Which month labels are drawn: the first one, then each one at least 61 px
// to the right of the last labelled.
std::vector<bool> meses_etiquetados(const std::vector<QPointF>& puntos);

// Value chips: for each dot and its text width, the rectangle above, else
// below, inside the widget and clear of earlier chips; nothing when neither fits.
// A chip that would cover the scale's labels (left of `borde_escala`) moves
// right to start there, as long as it still spans its dot.
std::vector<std::optional<QRectF>> colocar_fichas(const std::vector<QPointF>& puntos,
                                                  const std::vector<double>& anchos_texto, double ancho_widget,
                                                  double fondo_area, double borde_escala = 0);

// Right edge of the scale's labels beside the plot.
inline constexpr double BORDE_ESCALA = 56;

// Geometry of one bar row.
struct FilaBarras {
    double y = 0, alto = 0;
    QRectF nombre;            // name box
    double ancho_nombre = 0;  // elision width of the name
    QRectF barra;
    QRectF valor;
};
struct GeometriaBarras {
    double xbarra = 0, disponible = 0, maximo = 1;
    std::vector<FilaBarras> filas;  // only the rows that fit
};
GeometriaBarras geometria_barras(double w, double h, const std::vector<double>& valores);

// ---- widgets ------------------------------------------------------------------------

struct MesVenta {
    QString mes;  // "YYYY-MM"
    double venta = 0;
    // A month the period holds in part: its days ("17–30"), shown with it.
    QString tramo{};
};

class GraficoVentas : public QWidget {
    Q_OBJECT
public:
    GraficoVentas();
    static inline const char* MESES[12] = {"ENE", "FEB", "MAR", "ABR", "MAY", "JUN",
                                           "JUL", "AGO", "SEP", "OCT", "NOV", "DIC"};
    static std::string importe_corto(std::optional<double> valor) { return ui::resumen::importe_corto(valor); }
    static QString texto_mes(const QString& mes) { return ui::resumen::texto_mes(mes); }

    // Rows of (month text, amount); unreadable months are dropped, a later
    // row of a month replaces an earlier one, months end up in order. A month
    // held in part is labelled with its days ("17–30 SEP").
    void asignar(const std::vector<MesVenta>& filas);
    // The label under a month's point.
    QString etiqueta(std::size_t i) const;
    const std::vector<std::pair<QString, double>>& datos() const { return datos_; }
    const std::vector<std::pair<QPointF, std::pair<QString, double>>>& puntos_visibles() const { return puntos_; }
    // The text the tooltip shows for the nearest dot within 19 px, if any.
    std::optional<QString> tooltip_en(const QPointF& posicion) const;

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void leaveEvent(QEvent* e) override;

private:
    std::vector<std::pair<QString, double>> datos_;
    std::vector<QString> tramos_;  // beside datos_: the days of a month held in part
    std::vector<std::pair<QPointF, std::pair<QString, double>>> puntos_;
    std::optional<std::pair<QString, double>> ultimo_tooltip_;
};

class BarrasResumen : public QWidget {
    Q_OBJECT
public:
    explicit BarrasResumen(const QString& titulo, const QString& unidad = "importe");
    QString titulo;
    QString unidad;
    // Pairs in display order; missing values are dropped, the first six kept.
    void asignar(const std::vector<std::pair<QString, std::optional<double>>>& filas);
    const std::vector<std::pair<QString, double>>& filas() const { return filas_; }
    // The least height at which every row assigned is drawn (`geometria_barras`).
    int alto_para_filas() const;
    QString texto_valor(double valor) const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    std::vector<std::pair<QString, double>> filas_;
};

}  // namespace ui::resumen

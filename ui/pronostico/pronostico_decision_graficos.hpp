#pragma once
// The painted widgets of the PRONÓSTICO dashboard: the metric card, the
// monthly forecast-against-real bars, the product comparison, horizontal and
// signed bars, the composition donut and the month-progress gauge. They are
// passive: the page hands them rows and they paint them. Each chart's
// geometry is a pure function of its size and rows.
#include <QFrame>
#include <QLabel>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <optional>
#include <string>
#include <vector>

namespace ui::pronostico::pronostico_decision_v1 {

// Chart rows: what the page builds for each chart.
struct FilaMes {
    std::optional<std::string> mes;
    std::optional<double> real_unidades;
    std::optional<double> pronostico_unidades;
    // A month loaded in part: the day its sales reach ("YYYY-MM-DD").
    std::optional<std::string> real_hasta{};
};
// A month's label under its bars: "DIC 26", or "AL 15/12" for a month loaded in part.
std::string etiqueta_mes_historia(const FilaMes& fila);
struct FilaComparacion {
    std::optional<std::string> producto;
    std::optional<double> pronostico_unidades;
    std::optional<double> ultimo_mes_unidades;
};
struct FilaValor {
    std::optional<std::string> label;
    std::optional<double> valor;
};

// The font of the charts: 'Segoe UI', then the program's own family.
QFont fuente_grafico(int puntos, bool negrita = false);

class MetricCard : public QFrame {
    Q_OBJECT
public:
    explicit MetricCard(const QString& title, QWidget* parent = nullptr);
    QLabel* title;
    QLabel* value;
    QLabel* note;
};

// ---- geometry --------------------------------------------------------------------------

struct BarraHistoria {
    int indice = 0;
    bool real = false;  // false: the forecast bar
    double valor = 0.0;
    QRectF barra;
    QRectF etiqueta;
    bool con_etiqueta = false;
};
struct GeometriaHistoria {
    bool dibuja = false;  // false: plot too small, white only
    QRectF plot;          // left, top, width, height of the integer plot rectangle
    double pb = 0.0;      // bottom of the plot (QRect rule)
    double pr = 0.0;      // right of the plot
    double vmax = 1.0;
    std::vector<double> lineas;  // grid y, from the baseline up
    std::vector<std::string> valores_escala;
    double slot = 0.0, bw = 0.0;
    bool show_all_labels = false;
    std::vector<BarraHistoria> barras;
    std::vector<QRectF> meses;
};
GeometriaHistoria geometria_historia(int w, int h, const std::vector<FilaMes>& rows);

struct FilaComparada {
    QRectF nombre, frr, rrr, texto_fc, texto_real;
    double fc = 0.0, real = 0.0;
};
struct GeometriaComparacion {
    int left = 0;
    double rh = 0.0, aw = 0.0, vmax = 1.0;
    std::vector<FilaComparada> filas;
};
GeometriaComparacion geometria_comparacion(int w, int h, const std::vector<FilaComparacion>& rows);

struct FilaHorizontal {
    QRectF etiqueta, barra, texto;
    double valor = 0.0;
};
struct GeometriaHorizontal {
    int left = 0;
    double pitch = 0.0, vmax = 1.0;
    std::vector<FilaHorizontal> filas;
};
GeometriaHorizontal geometria_horizontal(int w, int h, const std::vector<FilaValor>& rows);

struct FilaSigno {
    QRectF etiqueta, barra, texto;
    double valor = 0.0;
};
struct GeometriaSignos {
    int mid = 0;
    double usable = 0.0, rh = 0.0, maxabs = 1.0;
    std::vector<FilaSigno> filas;
};
GeometriaSignos geometria_signos(int w, int h, const std::vector<FilaValor>& rows);

struct Porcion {
    int inicio = 0, arco = 0;  // 1/16 degree, truncated toward zero
    QRectF muestra, texto;
    std::string leyenda;
};
struct GeometriaDona {
    bool vacia = true;
    double total = 0.0;
    int size = 0;
    QRectF rect, inner;
    std::vector<Porcion> porciones;
};
GeometriaDona geometria_dona(int w, int h, const std::vector<FilaValor>& rows);

// ---- charts ------------------------------------------------------------------------------

class ForecastVsRealChart : public QWidget {
    Q_OBJECT
public:
    explicit ForecastVsRealChart(QWidget* parent = nullptr);
    void set_context(const QString& target_label = {}, const QString& previous_label = {});
    void set_rows(std::vector<FilaMes> rows);
    std::vector<FilaMes> rows;
    QString target_label, previous_label;

protected:
    void paintEvent(QPaintEvent*) override;
};

class CompareProductBars : public QWidget {
    Q_OBJECT
public:
    explicit CompareProductBars(QWidget* parent = nullptr);
    void set_context(const QString& forecast_label, const QString& real_label);
    void set_rows(const std::vector<FilaComparacion>& rows);
    std::vector<FilaComparacion> rows;
    QString forecast_label = QStringLiteral("Pronóstico");
    QString real_label = QStringLiteral("Último mes");

protected:
    void paintEvent(QPaintEvent*) override;
};

class HorizontalBars : public QWidget {
    Q_OBJECT
public:
    explicit HorizontalBars(QWidget* parent = nullptr, bool money = false);
    void set_rows(std::vector<FilaValor> rows);
    std::vector<FilaValor> rows;
    bool money = false;

protected:
    void paintEvent(QPaintEvent*) override;
};

class SignedBars : public QWidget {
    Q_OBJECT
public:
    explicit SignedBars(QWidget* parent = nullptr);
    void set_rows(const std::vector<FilaValor>& rows);
    std::vector<FilaValor> rows;

protected:
    void paintEvent(QPaintEvent*) override;
};

class DonutChart : public QWidget {
    Q_OBJECT
public:
    explicit DonutChart(QWidget* parent = nullptr);
    void set_data(const std::vector<FilaValor>& rows, const QString& center = {});
    std::vector<FilaValor> rows;
    QString center;

protected:
    void paintEvent(QPaintEvent*) override;
};

class GaugeChart : public QWidget {
    Q_OBJECT
public:
    explicit GaugeChart(QWidget* parent = nullptr);
    // Replaces all five: an omitted argument resets its member.
    void set_value(std::optional<double> value, const QString& label = {},
                   const std::optional<QString>& note = std::nullopt, std::optional<double> actual = std::nullopt,
                   std::optional<double> forecast = std::nullopt);
    std::optional<double> value;
    QString label;
    std::optional<QString> note;
    std::optional<double> actual;
    std::optional<double> forecast;
    // The comparison line under the bar.
    static QString texto_comparacion(std::optional<double> actual, std::optional<double> forecast);

protected:
    void paintEvent(QPaintEvent*) override;
};

}  // namespace ui::pronostico::pronostico_decision_v1

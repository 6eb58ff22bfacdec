#pragma once
// The small widgets of the team screen: indicator card and brief counter, the
// two painted charts (their geometry is a pure function, checked by tests),
// the section header box and the responsible assignment dialog.
#include <QColor>
#include <QComboBox>
#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QRectF>
#include <QString>
#include <QTextEdit>
#include <QWidget>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/plataforma/registro.hpp"

namespace ui::equipo::mi_equipo {

// Header indicator card: caption in capitals, value ("—" until written), detail.
class Tarjeta : public QFrame {
    Q_OBJECT
public:
    Tarjeta(const QString& nombre, const QString& detalle);
    QLabel* etiqueta = nullptr;
    QLabel* valor = nullptr;
};

// Small counter: caption in capitals and value.
class MetricaBreve : public QFrame {
    Q_OBJECT
public:
    explicit MetricaBreve(const QString& etiqueta);
    QLabel* nombre = nullptr;
    QLabel* valor = nullptr;
};

// ---- Two amounts on one scale ----------------------------------------------------

struct FilaComparativo {
    QRectF leyenda, pista, barra;  // barra empty when nothing is drawn
    QString importe;
    QRectF caja_importe;
    QColor color;
};
struct GeometriaComparativo {
    double ancho_leyenda = 0, inicio_barra = 0, ancho_barra = 0, escala = 1;
    FilaComparativo filas[2];
};
GeometriaComparativo geometria_comparativo(double ancho, double a, double b);

class GraficoComparativo : public QWidget {
    Q_OBJECT
public:
    explicit GraficoComparativo(QWidget* parent = nullptr);
    void mostrar(const QString& izquierda, const QString& derecha, double valor_a, double valor_b);
    void limpiar();
    bool vacio() const { return !_items.has_value(); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    struct Items {
        QString a, b;
        double va = 0, vb = 0;
    };
    std::optional<Items> _items;
};

// ---- Observed monthly trend ------------------------------------------------------

struct BarraTendencia {
    QRectF barra;
    QColor color;
    QRectF caja_etiqueta;
    QString etiqueta;
};
struct GeometriaTendencia {
    double w = 0, h = 0, cero = 0, slot = 0, bw = 0;
    std::vector<BarraTendencia> barras;
};
GeometriaTendencia geometria_tendencia(double ancho, double alto, const std::vector<std::pair<QString, double>>& puntos);
// "2024-03" -> "03/24"; shorter texts keep their last five characters.
QString etiqueta_mes(const QString& mes);

class TendenciaObservada : public QWidget {
    Q_OBJECT
public:
    explicit TendenciaObservada(QWidget* parent = nullptr);
    // Keeps the last eight pairs, in the order given.
    void mostrar(const std::vector<std::pair<QString, double>>& filas);
    const std::vector<std::pair<QString, double>>& puntos() const { return _puntos; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    std::vector<std::pair<QString, double>> _puntos;
};

// Section header box of every tab page.
QFrame* _cabecera_seccion(const QString& titulo, const QString& nota = QString());

// The modal dialog naming an opportunity's responsible person and a note.
class DialogoAsignacion : public QDialog {
    Q_OBJECT
public:
    DialogoAsignacion(const core::plataforma::Registro& oportunidad, const std::vector<std::string>& nombres,
                      QWidget* parent = nullptr);
    // (responsible, note), both trimmed.
    std::pair<QString, QString> datos() const;
    QComboBox* responsable = nullptr;
    QTextEdit* nota = nullptr;
    QLabel* encabezado = nullptr;
};

}  // namespace ui::equipo::mi_equipo

#pragma once
// The small widgets of the team screen: indicator card and brief counter, the
// two painted charts (their geometry is a pure function, checked by tests),
// the section header box, the responsible assignment dialog and the
// screen's read-only tables over the kit's table model.
#include <QCheckBox>
#include <QColor>
#include <QComboBox>
#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QTableView>
#include <QTextEdit>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/plataforma/registro.hpp"
#include "ui/kit/modelo_tabla.hpp"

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
GeometriaTendencia geometria_tendencia(double ancho, double alto,
                                       const std::vector<std::pair<QString, double>>& puntos);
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

// The seller an assign dialog's editable list names. A text that reads as one
// of the list's names without regard to case, accents or blanks is that
// seller, in the list's spelling; any other name is a new seller, taken only
// once `confirmar` (a check box naming it, shown only then) is ticked.
// `cambio` runs whenever the choice changes; `tambien` are names taken as the
// list's (the case's current responsible).
class EleccionVendedor : public QObject {
    Q_OBJECT
public:
    EleccionVendedor(QComboBox* lista, QCheckBox* confirmar, std::function<void()> cambio, QStringList tambien = {});
    // The chosen seller; none while the text is empty or names an unconfirmed new one.
    std::optional<QString> elegido() const;
    // The list's name the text reads as; none for a name the list lacks.
    std::optional<QString> del_equipo() const;

private:
    void actualizar();
    QComboBox* lista_;
    QCheckBox* confirmar_;
    std::function<void()> cambio_;
    QStringList tambien_;
};

// The modal dialog naming an opportunity's responsible person and a comment:
// the case's client, family and state above. It accepts once a seller is
// chosen (`EleccionVendedor`).
class DialogoAsignacion : public QDialog {
    Q_OBJECT
public:
    DialogoAsignacion(const core::plataforma::Registro& oportunidad, const std::vector<std::string>& nombres,
                      QWidget* parent = nullptr, const QString& titulo = QStringLiteral("Responsabilidad comercial"));
    // (responsible in the team's spelling, note), both trimmed.
    std::pair<QString, QString> datos() const;
    QComboBox* responsable = nullptr;
    QCheckBox* confirmar_nuevo = nullptr;
    EleccionVendedor* eleccion = nullptr;
    QTextEdit* nota = nullptr;
    QLabel* encabezado = nullptr;
    QLabel* estado = nullptr;
    QPushButton* aceptar = nullptr;
};

// ---- Tables ----------------------------------------------------------------------

// The columns of a team table, over rows that point to records of type T.
template <class T>
using ColumnasEquipo = std::vector<ui::kit::Columna<const T*>>;

// A column's title and the text of one record.
template <class T>
struct TextoColumna {
    QString titulo;
    std::function<QString(const T&)> texto;
};

// The columns of a team table: a blank text shows "—", every column but the
// first is right-aligned.
template <class T>
ColumnasEquipo<T> columnas_equipo(std::vector<TextoColumna<T>> textos) {
    ColumnasEquipo<T> r;
    for (auto& t : textos) {
        ui::kit::Columna<const T*> c;
        c.titulo = std::move(t.titulo);
        c.texto = [f = std::move(t.texto)](const T* fila) {
            const QString texto = f(*fila);
            return texto.trimmed().isEmpty() ? QStringLiteral("—") : texto;
        };
        c.alineacion = r.empty() ? ui::kit::ALINEAR_TEXTO : ui::kit::ALINEAR_NUMERO;
        r.push_back(std::move(c));
    }
    return r;
}

// A read-only table over `modelo` (which becomes the view's child): no
// editing, whole-row single selection, alternating rows, no grid, no row
// numbers, columns sized to their contents but the first, which stretches;
// no sorting.
QTableView* tabla_equipo(ui::kit::ModeloTabla* modelo);

// A team table with `columnas` and no rows yet.
template <class T>
QTableView* tabla_equipo(ColumnasEquipo<T> columnas) {
    auto* modelo = new ui::kit::ModeloTabla;
    modelo->fijar_filas<const T*>({}, std::move(columnas));
    return tabla_equipo(modelo);
}

// Refills a team table in place (the selected row number stays) with the
// records `filas`, which `dueno` owns.
template <class T>
void rellenar(QAbstractItemView* tabla, std::vector<const T*> filas, ColumnasEquipo<T> columnas,
              std::shared_ptr<const void> dueno) {
    if (auto* modelo = ui::kit::modelo_de(tabla))
        modelo->rellenar_filas<const T*>(std::move(filas), std::move(columnas), std::move(dueno));
}

// The record on row `fila` of a team table; null for no such row or a table
// over other records. Valid until the table is refilled.
template <class T>
const T* registro(const QAbstractItemView* tabla, int fila) {
    const auto* modelo = ui::kit::modelo_de(tabla);
    const T* const* r = modelo ? modelo->fila<const T*>(fila) : nullptr;
    return r ? *r : nullptr;
}

// The record on the current row, or null.
template <class T>
const T* registro_actual(const QAbstractItemView* tabla) {
    return tabla ? registro<T>(tabla, tabla->currentIndex().row()) : nullptr;
}

}  // namespace ui::equipo::mi_equipo

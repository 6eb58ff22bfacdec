#pragma once
// The agenda views' conversions between the core's texts and values and Qt's,
// the table view every agenda list and dialog shows its rows in, and the
// named columns of the screens' lists.
#include <QHeaderView>
#include <QItemSelection>
#include <QString>
#include <QStringList>
#include <QTableView>
#include <QVariant>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/plataforma/valor.hpp"
#include "core/servicios/agenda/agenda.hpp"
#include "ui/kit/columnas.hpp"
#include "ui/kit/modelo_tabla.hpp"
#include "ui/kit/texto_qt.hpp"

namespace ui::agenda {

using ui::kit::q;
using ui::kit::s;

// One read-only cell of the kit's ready texts, aligned (left by default) and
// with its text as tooltip until `ayuda` says otherwise.
struct CeldaAgenda : ui::kit::CeldaTexto {
    CeldaAgenda(QString texto_ = {}, Qt::Alignment alineacion = ui::kit::ALINEAR_TEXTO) {
        texto = std::move(texto_);
        alinear = QVariant::fromValue(alineacion);
        ayuda = texto;
    }
};

// One row: its cells and the place of its record in the list the screen painted.
struct FilaAgenda {
    std::vector<CeldaAgenda> celdas;
    int indice = -1;
};

// A cell in its tray's colours, centred and bold.
CeldaAgenda celda_prioridad(const QString& texto, const core::plataforma::Valor& grupo);

// The agenda's table: a view over its own `ModeloTabla` of `FilaAgenda` rows
// under fixed titles. `seleccion_cambiada` is the view's own signal for each
// selection change, so that blocking the view's signals silences it.
class TablaAgenda : public QTableView {
    Q_OBJECT
public:
    explicit TablaAgenda(QStringList titulos, QWidget* parent = nullptr);

    // Replaces the rows; `alto_fila` > 0 gives each row that height.
    void fijar(std::vector<FilaAgenda> filas, int alto_fila = 0);
    void vaciar() { fijar({}); }
    int filas() const { return modelo_->rowCount(); }
    // The row's struct (null outside the rows).
    const FilaAgenda* fila(int i) const { return modelo_->fila<FilaAgenda>(i); }
    // The text of a cell (empty outside the table).
    QString texto(int fila, int columna) const;
    QString texto(int fila, const QString& titulo) const { return texto(fila, columna(titulo)); }
    // The column under `titulo`, or -1.
    int columna(const QString& titulo) const { return static_cast<int>(titulos_.indexOf(titulo)); }
    // The row of the current cell, else the first selected row, else -1.
    int fila_actual() const;
    ui::kit::ModeloTabla* modelo() const { return modelo_; }

signals:
    void seleccion_cambiada();

protected:
    void selectionChanged(const QItemSelection& seleccionadas, const QItemSelection& deseleccionadas) override;

private:
    QStringList titulos_;
    ui::kit::ModeloTabla* modelo_;
};

// ---- Named columns -----------------------------------------------------------------------------

// How an agenda column takes its width: the kit's column width.
using AnchoColumna = ui::kit::AnchoColumna;

// One column of an agenda list over rows of type R: its title, the cell of a
// row, its width and its cells' alignment.
template <class R>
struct ColumnaAgenda {
    QString titulo;
    std::function<CeldaAgenda(const R&)> celda;
    AnchoColumna ancho = AnchoColumna::estirado();
    Qt::Alignment alineacion = ui::kit::ALINEAR_TEXTO;
};
template <class R>
using ColumnasAgenda = std::vector<ColumnaAgenda<R>>;

template <class R>
QStringList titulos(const ColumnasAgenda<R>& columnas) {
    QStringList t;
    for (const auto& c : columnas) t << c.titulo;
    return t;
}

// The row of `fila` under `columnas`, `indice` its place in the list painted.
template <class R>
FilaAgenda fila_agenda(const ColumnasAgenda<R>& columnas, const R& fila, int indice) {
    FilaAgenda f{{}, indice};
    f.celdas.reserve(columnas.size());
    for (const auto& c : columnas) {
        CeldaAgenda celda = c.celda(fila);
        celda.alinear = QVariant::fromValue(c.alineacion);
        f.celdas.push_back(std::move(celda));
    }
    return f;
}

// Each column's resize mode and width, and the least widths of the stretched
// ones: the kit's `aplicar_anchos` and `minimos`.
using ui::kit::aplicar_anchos;
using ui::kit::minimos;

}  // namespace ui::agenda

/*
 * Catches tooltip events on an item view's viewport and shows a cell's whole text when it does not
 * fit. The event filter decides who answers the hover, and `texto_recortado_en` measures the text
 * with the cell's font against its visible rectangle. Column titles take another path: their text
 * is copied once into the header's tooltip role, so the model must already be set.
 */
#include "ui/kit/recorte.hpp"

#include <QEvent>
#include <QFontMetrics>
#include <QHeaderView>
#include <QHelpEvent>
#include <QTableView>
#include <QAbstractItemModel>
#include <QHeaderView>
#include <QTableView>
#include <QToolTip>

#include <algorithm>

namespace ui::kit {

namespace {

// Room a delegate keeps around a cell's text (margins and item padding).
constexpr int HOLGURA = 12;

class VigiaRecorte : public QObject {
public:
    explicit VigiaRecorte(QAbstractItemView* vista) : QObject(vista), vista_(vista) {
        // Tooltip events of an item view arrive at its viewport, in the coordinates `indexAt`
        // expects.
        vista_->viewport()->installEventFilter(this);
    }

    bool eventFilter(QObject* objeto, QEvent* evento) override {
        if (objeto != vista_->viewport() || evento->type() != QEvent::ToolTip) return false;
        auto* ayuda = static_cast<QHelpEvent*>(evento);
        const QModelIndex indice = vista_->indexAt(ayuda->pos());
        if (!indice.isValid() || !indice.data(Qt::ToolTipRole).toString().isEmpty()) return false;  // the view's own
        const QString texto = texto_recortado_en(vista_, ayuda->pos());
        if (texto.isEmpty()) {
            // Moving from a cut cell to one that fits would otherwise leave the old text up.
            QToolTip::hideText();
        } else {
            // The rectangle ties the tooltip to this cell: it closes once the mouse leaves it.
            QToolTip::showText(ayuda->globalPos(), texto, vista_->viewport(), vista_->visualRect(indice));
        }
        return true;
    }

private:
    QAbstractItemView* vista_;
};

}  // namespace

void emergente_si_recortado(QAbstractItemView* vista) {
    if (vista) new VigiaRecorte(vista);
}

void titulos_con_ayuda(QTableView* tabla) {
    if (!tabla) return;
    tabla->horizontalHeader()->setTextElideMode(Qt::ElideRight);
    ayuda_en_titulos(tabla);
}

void ayuda_en_titulos(QTableView* tabla) {
    QAbstractItemModel* modelo = tabla ? tabla->model() : nullptr;
    if (!modelo) return;
    for (int c = 0; c < modelo->columnCount(); ++c) {
        const QVariant titulo = modelo->headerData(c, Qt::Horizontal, Qt::DisplayRole);
        // Titles that are not strings, such as plain section numbers, get no tooltip.
        if (titulo.typeId() == QMetaType::QString)
            modelo->setHeaderData(c, Qt::Horizontal, titulo.toString(), Qt::ToolTipRole);
    }
}

QString texto_recortado_en(const QAbstractItemView* vista, const QPoint& punto) {
    if (!vista) return {};
    const QModelIndex indice = vista->indexAt(punto);
    if (!indice.isValid() || !indice.data(Qt::ToolTipRole).toString().isEmpty()) return {};
    const QString texto = indice.data(Qt::DisplayRole).toString();
    if (texto.trimmed().isEmpty()) return {};
    const QVariant fuente = indice.data(Qt::FontRole);
    const QFontMetrics medida(fuente.isValid() ? fuente.value<QFont>() : vista->font());
    const QRect celda = vista->visualRect(indice);
    if (const auto* tabla = qobject_cast<const QTableView*>(vista); tabla && tabla->wordWrap()) {
        // A wrapping cell is cut when its lines need more height than the row gives.
        const QRect necesario =
            medida.boundingRect(QRect(0, 0, std::max(1, celda.width() - HOLGURA), 100000), Qt::TextWordWrap, texto);
        // With 4 px of vertical margin, lines needing 30 px are cut in a 32 px row (34 > 32) but
        // fit in a 34 px one.
        return necesario.height() + 4 > celda.height() ? texto : QString();
    }
    // Without wrapping the widest line decides; line breaks in the text do not add up to one long
    // line.
    int ancho = 0;
    for (const QString& linea : texto.split(QLatin1Char('\n')))
        ancho = std::max(ancho, medida.horizontalAdvance(linea));
    // In a 100 px cell, an 88 px line fits (100 > 100 is false) and an 89 px line counts as cut.
    return ancho + HOLGURA > celda.width() ? texto : QString();
}

}  // namespace ui::kit

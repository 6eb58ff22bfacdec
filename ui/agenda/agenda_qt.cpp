#include "ui/agenda/agenda_qt.hpp"

#include <QBrush>
#include <QFont>

namespace ui::agenda {

void _estilizar_prioridad_item(QTableWidgetItem* item, const core::plataforma::Valor& grupo) {
    const auto [fondo, texto] = core::servicios::agenda::_color_prioridad_operativa(grupo);
    item->setBackground(QBrush(QColor(q(fondo))));
    item->setForeground(QBrush(QColor(q(texto))));
    item->setTextAlignment(Qt::AlignCenter);
    QFont f = item->font();
    f.setBold(true);
    item->setFont(f);
}

QTableWidgetItem* celda(const QString& texto) {
    auto* item = new QTableWidgetItem(texto);
    item->setToolTip(texto);
    return item;
}

}  // namespace ui::agenda

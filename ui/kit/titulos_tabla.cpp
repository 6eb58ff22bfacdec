#include "ui/kit/titulos_tabla.hpp"

#include <QFontMetrics>
#include <QHeaderView>

#include "ui/kit/recorte.hpp"

namespace ui::kit {

void titulos_en_dos_lineas(QTableView* tabla) {
    auto* cabecera = tabla->horizontalHeader();
    cabecera->setDefaultAlignment(Qt::Alignment(Qt::AlignCenter | Qt::TextWordWrap));
    // The host's section rule keeps its colours and vertical padding.
    cabecera->setStyleSheet(QStringLiteral("QHeaderView::section{padding:8px 3px;}"));
    QFont negrita = cabecera->font();
    negrita.setBold(true);
    cabecera->setMinimumHeight(2 * QFontMetrics(negrita).lineSpacing() + 18);
    ayuda_en_titulos(tabla);
}

}  // namespace ui::kit

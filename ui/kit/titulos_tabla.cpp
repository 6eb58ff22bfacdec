#include "ui/kit/titulos_tabla.hpp"

#include <QFontMetrics>
#include <QHeaderView>

#include "ui/kit/columnas.hpp"
#include "ui/kit/recorte.hpp"

#include <algorithm>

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

namespace {
// The side padding of a wrapped title (3 px each side) and the section's own frame.
constexpr int RELLENO_TITULO = 2 * 3 + 6;
}  // namespace

int ancho_titulo_en_dos_lineas(const QTableView* tabla, int columna) {
    const auto* modelo = tabla->model();
    if (!modelo) return 0;
    const QStringList palabras = modelo->headerData(columna, Qt::Horizontal).toString().split(' ', Qt::SkipEmptyParts);
    if (palabras.isEmpty()) return 0;
    QFont negrita = tabla->horizontalHeader()->font();
    negrita.setBold(true);
    const QFontMetrics m(negrita);
    // The best break: the wider of its two lines, the narrowest over every break.
    int mejor = m.horizontalAdvance(palabras.join(' '));
    for (int i = 1; i < palabras.size(); ++i)
        mejor = std::min(mejor, std::max(m.horizontalAdvance(palabras.mid(0, i).join(' ')),
                                         m.horizontalAdvance(palabras.mid(i).join(' '))));
    return mejor + RELLENO_TITULO;
}

void titulos_enteros(QTableView* tabla, std::vector<std::pair<int, int>> minimos) {
    titulos_en_dos_lineas(tabla);
    for (auto& [c, m] : minimos) m = std::max(m, ancho_titulo_en_dos_lineas(tabla, c));
    columnas_minimas(tabla, std::move(minimos));
}

}  // namespace ui::kit

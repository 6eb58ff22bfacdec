/*
 * Switches a table's stretched columns between sharing the free room and standing at their least
 * widths. A watcher, child of the table, recomputes the needed width when the viewport or another
 * column changes size, and touches the header only when the answer flips. The two free functions
 * find that watcher by its object name, so a table holds one at a time.
 */
#include "ui/kit/columnas.hpp"

#include <QEvent>
#include <QHeaderView>
#include <QScrollBar>

namespace ui::kit {

namespace {

const char* const NOMBRE = "_columnas_minimas";

class VigiaColumnas : public QObject {
public:
    VigiaColumnas(QTableView* tabla, std::vector<std::pair<int, int>> minimos)
        : QObject(tabla), tabla_(tabla), minimos_(std::move(minimos)) {
        setObjectName(QString::fromLatin1(NOMBRE));
        tabla_->viewport()->installEventFilter(this);
        // A fixed or fitted column that grows (new rows) changes the room left.
        connect(tabla_->horizontalHeader(), &QHeaderView::sectionResized, this, [this](int columna, int, int) {
            // Stretched columns are left out because `ajustar` resizes them itself and would
            // otherwise call itself again through this signal.
            if (!estirada(columna)) ajustar();
        });
        ajustar();
    }
    bool en_minimo() const { return en_minimo_; }

    bool eventFilter(QObject* objeto, QEvent* evento) override {
        if (objeto == tabla_->viewport() && evento->type() == QEvent::Resize) ajustar();
        return QObject::eventFilter(objeto, evento);
    }

private:
    bool estirada(int columna) const {
        for (const auto& [c, m] : minimos_)
            if (c == columna) return true;
        return false;
    }

    // Needed width is the visible other columns at their present size plus the visible minimums.
    // With others of 200 and 80 and minimums of 150 and 100 it is 530: a viewport of 529 holds the
    // minimums, one of 530 stretches.
    void ajustar() {
        auto* cab = tabla_->horizontalHeader();
        int necesario = 0;
        for (int c = 0; c < cab->count(); ++c)
            if (!cab->isSectionHidden(c) && !estirada(c)) necesario += cab->sectionSize(c);
        for (const auto& [c, m] : minimos_)
            if (c < cab->count() && !cab->isSectionHidden(c)) necesario += m;
        const bool estrecha = tabla_->viewport()->width() < necesario;
        // The first pass must go through even when there is room, since `en_minimo_` starts false
        // and the modes would never be set.
        if (estrecha == en_minimo_ && iniciado_) return;
        iniciado_ = true;
        en_minimo_ = estrecha;
        for (const auto& [c, m] : minimos_) {
            if (c >= cab->count()) continue;
            cab->setSectionResizeMode(c, estrecha ? QHeaderView::Interactive : QHeaderView::Stretch);
            // The mode changes first: a section in Stretch mode is sized by the header and does
            // not take a width from code.
            if (estrecha) cab->resizeSection(c, m);
        }
        tabla_->setHorizontalScrollBarPolicy(estrecha ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
        if (estrecha) tabla_->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    }

    QTableView* tabla_;
    std::vector<std::pair<int, int>> minimos_;
    bool en_minimo_ = false;
    bool iniciado_ = false;
};

}  // namespace

void columnas_minimas(QTableView* tabla, std::vector<std::pair<int, int>> minimos) {
    if (!tabla) return;
    // A second call replaces the earlier watcher; two of them would set the same columns from
    // different minimums.
    delete tabla->findChild<QObject*>(QString::fromLatin1(NOMBRE), Qt::FindDirectChildrenOnly);
    new VigiaColumnas(tabla, std::move(minimos));
}

bool columnas_en_minimo(const QTableView* tabla) {
    // Only a VigiaColumnas carries this object name.
    const auto* v = tabla ? static_cast<const VigiaColumnas*>(
                                tabla->findChild<QObject*>(QString::fromLatin1(NOMBRE), Qt::FindDirectChildrenOnly))
                          : nullptr;
    return v && v->en_minimo();
}

}  // namespace ui::kit

#pragma once
// The adjustments of rendered follow-up cards that no screen applies: the
// closed-case marking (a card whose state reads HECHA or PERDIDA gets its
// colours, a tooltip and a band on its left edge; marking again first undoes
// the previous marks), the emphasis of a card's management reading and the
// rewriting of texts left from earlier versions. Each finds its cards by
// their visible texts and returns how many it changed.
#include <QFrame>
#include <QString>

#include <optional>
#include <vector>

class QEvent;
class QObject;
class QWidget;

namespace ui::seguimiento {

// The band on the left edge of a closed card, kept at the card's height.
class BandaTerminal : public QFrame {
    Q_OBJECT
public:
    BandaTerminal(QWidget* tarjeta, const QString& estado);
    bool eventFilter(QObject* obj, QEvent* event) override;
    void _reposition();
    QWidget* tarjeta;
    QString estado;
};

bool _parece_tarjeta_caso(QWidget* widget);
std::vector<QWidget*> _tarjetas_caso(QWidget* root);
std::optional<QString> _estado_terminal_tarjeta(QWidget* card);
void _limpiar_terminal(QWidget* card);
void _marcar_terminal(QWidget* card, const QString& estado);
int marcar_tarjetas_cerradas(QWidget* root);
int ajustar_lectura_gerencial(QWidget* root);
int ajustar_textos_heredados(QWidget* root);

}  // namespace ui::seguimiento

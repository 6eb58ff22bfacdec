/*
 * Decorates follow-up cards that are already built, recognising them by their normalised label and
 * button texts instead of by widget type. For closed cases, the cards are collected, stripped of
 * earlier marks, read for their state and then marked, in that order. The style sheet a card had
 * before marking stays in a dynamic property of the card, which lets the pass run again without
 * piling up rules. The management reading and the old texts are handled by two separate passes
 * over the same widget tree, and neither depends on the marking.
 */
#include "ui/seguimiento/ajustes_tarjetas_seguimiento.hpp"

#include <QEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyle>
#include <QTextEdit>
#include <QTimer>

#include <algorithm>

#include "core/servicios/reglas/vocabulario_casos.hpp"
#include "ui/kit/texto_qt.hpp"
#include "ui/seguimiento/seguimiento_evolucion_integrado.hpp"

namespace ui::seguimiento {

namespace vocabulario_casos = core::servicios::vocabulario_casos;
using ui::kit::s;

// ---- Closed-case marking ------------------------------------------------------------------------

namespace {

// The card's style sheet before it was marked.
constexpr const char* P_ESTILO = "_torvane_estilo_antes_terminal";

// Labels are joined before normalising, so a phrase split over two neighbouring labels can still
// be found by a single search.
QString texto_etiquetas(QWidget* w) {
    QStringList partes;
    for (auto* l : w->findChildren<QLabel*>()) partes << l->text();
    return _norm(partes.join(' '));
}

struct Colores {
    const char *fondo, *borde, *ayuda, *banda;
};

// Whatever `estado_hecho` does not accept gets the colours of a loss, so callers must pass a
// closing state.
Colores colores(const QString& estado) {
    if (vocabulario_casos::estado_hecho(Valor{ui::kit::s(estado)}))
        return {"#f5fbf7", "#9bc7aa", "Caso resuelto/cerrado.", "#64a97b"};
    return {"#fff7f7", "#d7a2aa", "Caso cerrado como perdido.", "#b66f79"};
}

}  // namespace

// Looks at all descendants, so a container that holds a card passes as well. `_tarjetas_caso`
// therefore climbs from the button and stops at the nearest match.
bool _parece_tarjeta_caso(QWidget* widget) {
    if (!widget) return false;
    const auto etiquetas = widget->findChildren<QLabel*>();
    const auto botones = widget->findChildren<QPushButton*>();
    if (etiquetas.isEmpty() || botones.isEmpty()) return false;
    const QString texto = texto_etiquetas(widget);
    if (!(texto.contains("SENAL PRINCIPAL") || texto.contains("FACTORES DETECTADOS"))) return false;
    if (!texto.contains("RESPONSABLE")) return false;
    for (auto* b : botones) {
        const QString t = _norm(b->text());
        if (t == "ABRIR OPORTUNIDAD" || t == "VER HISTORIAL") return true;
    }
    return false;
}

std::vector<QWidget*> _tarjetas_caso(QWidget* root) {
    std::vector<QWidget*> r;
    if (!root) return r;
    for (auto* b : root->findChildren<QPushButton*>()) {
        if (_norm(b->text()) != "ABRIR OPORTUNIDAD") continue;
        for (QWidget* p = b->parentWidget(); p && p != root; p = p->parentWidget()) {
            if (!_parece_tarjeta_caso(p)) continue;
            // Two buttons can lead to the same card; it is listed once so that it is marked and
            // counted once.
            if (std::find(r.begin(), r.end(), p) == r.end()) r.push_back(p);
            break;
        }
    }
    return r;
}

// Reads the state word after ESTADO in the joined text first, then tries each label on its own.
// The result is reduced to HECHA or PERDIDA, the value the style selector is built with.
std::optional<QString> _estado_terminal_tarjeta(QWidget* card) {
    // A shown state is read as the case rule reads a stored one, so every
    // spelling it closes (HECHO, an older "Hecha", PERDIDO, PERDIDA) marks the card.
    const auto cierre = [](const QString& palabra) -> std::optional<QString> {
        const Valor estado{s(palabra)};
        if (!vocabulario_casos::estado_de_cierre(estado)) return std::nullopt;
        return vocabulario_casos::estado_hecho(estado) ? QStringLiteral("HECHA") : QStringLiteral("PERDIDA");
    };
    // Only one word is captured: "ESTADO ACTUAL: HECHA" gives HECHA, while "ESTADO ACTUAL: EN
    // GESTION" gives EN, which is not taken as the whole state.
    static const QRegularExpression patron(QStringLiteral("ESTADO(?: ACTUAL)?\\s*[:\\-]?\\s*([A-Z_]+)\\b"));
    for (auto m = patron.globalMatch(texto_etiquetas(card)); m.hasNext();)
        if (const auto e = cierre(m.next().captured(1))) return e;
    // Covers a card that shows its state in a separate label; the whole label must be the state
    // word.
    for (auto* l : card->findChildren<QLabel*>())
        if (const auto e = cierre(_norm(l->text()))) return e;
    return std::nullopt;
}

void _limpiar_terminal(QWidget* card) {
    const QVariant antes = card->property(P_ESTILO);
    // The saved sheet is put back but stays in the property, so the next marking starts from the
    // same base.
    if (antes.isValid()) card->setStyleSheet(antes.toString());
    card->setProperty("torvaneTerminal", QString());
    for (auto* w : card->findChildren<QWidget*>()) {
        const QString n = w->objectName();
        // Deletion is deferred because the list may hold a widget and its own child; deleting at
        // once could leave a dangling pointer in it.
        if (n == "TorvaneBandaCerrada" || n == "TorvaneBadgeCerrada" || n == "TorvaneBandaTerminal") w->deleteLater();
    }
}

void _marcar_terminal(QWidget* card, const QString& estado) {
    // Saved only the first time; saving again on a marked card would take the closed colours for
    // the original.
    if (!card->property(P_ESTILO).isValid()) card->setProperty(P_ESTILO, card->styleSheet());
    const Colores c = colores(estado);
    card->setProperty("torvaneTerminal", estado);
    card->setStyleSheet(card->property(P_ESTILO).toString() + QString("\nQWidget[torvaneTerminal=\"%1\"] { "
                                                                      "background-color: %2; border: 1px solid %3; "
                                                                      "border-radius: 10px; }")
                                                                  .arg(estado, c.fondo, c.borde));
    // Qt does not re-evaluate property selectors when a dynamic property changes, so the style is
    // applied afresh.
    card->style()->unpolish(card);
    card->style()->polish(card);
    card->setToolTip(QString::fromUtf8(c.ayuda));
    // The card is the parent and owns the band; `_limpiar_terminal` later finds it by its object
    // name.
    new BandaTerminal(card, estado);
}

// Watches the card through an event filter and leaves mouse events to it. The first placement
// waits for the event loop, when pending layout work has had a chance to settle the height.
BandaTerminal::BandaTerminal(QWidget* tarjeta_, const QString& estado_)
    : QFrame(tarjeta_), tarjeta(tarjeta_), estado(estado_) {
    setObjectName("TorvaneBandaTerminal");
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setStyleSheet(QString("QFrame#TorvaneBandaTerminal { background: %1; border: 0; border-radius: 2px; }")
                      .arg(colores(estado).banda));
    tarjeta->installEventFilter(this);
    QTimer::singleShot(0, this, &BandaTerminal::_reposition);
}

void BandaTerminal::_reposition() {
    // Leaves 7 pixels above and below: a card 120 high gets a band of 106, and one 30 high gets
    // the minimum of 24.
    setGeometry(0, 7, 5, std::max(24, tarjeta->height() - 14));
    raise();
    show();
}

// The filter runs before the card handles the event, so the move is queued. Returning false lets
// the card process the event as usual.
bool BandaTerminal::eventFilter(QObject* obj, QEvent* event) {
    if (obj == tarjeta &&
        (event->type() == QEvent::Resize || event->type() == QEvent::Show || event->type() == QEvent::LayoutRequest))
        QTimer::singleShot(0, this, &BandaTerminal::_reposition);
    return false;
}

int marcar_tarjetas_cerradas(QWidget* root) {
    const auto tarjetas = _tarjetas_caso(root);
    // Every card is cleared before any is read, so one that is no longer closed loses its marks.
    for (auto* t : tarjetas) _limpiar_terminal(t);
    int n = 0;
    for (auto* t : tarjetas) {
        const auto e = _estado_terminal_tarjeta(t);
        if (!e) continue;
        ++n;
        _marcar_terminal(t, *e);
    }
    return n;
}

// ---- Reading emphasis and legacy texts -------------------------------------------------------

int ajustar_lectura_gerencial(QWidget* root) {
    // Headings and state words that may lie near the title and must not be taken for the reading
    // itself.
    static const QStringList FUERA{"SITUACION ACTUAL", "SIN FECHA PROXIMA", "SENAL PRINCIPAL", "FACTORES DETECTADOS",
                                   "POSPUESTA",        "PENDIENTE",         "EN GESTION",      "HECHA",
                                   "PERDIDA",          "LECTURA GERENCIAL"};
    int n = 0;
    if (!root) return n;
    for (auto* titulo : root->findChildren<QLabel*>()) {
        if (_norm(titulo->text()) != "LECTURA GERENCIAL") continue;
        QWidget* panel = nullptr;
        // Climbs to the nearest ancestor holding both headings, so the search for the line stays
        // within one card; `root` itself is not considered.
        for (QWidget* p = titulo->parentWidget(); p && p != root; p = p->parentWidget()) {
            const QString t = texto_etiquetas(p);
            if (t.contains("FACTORES DETECTADOS") && t.contains("SITUACION ACTUAL")) {
                panel = p;
                break;
            }
        }
        if (!panel) continue;
        // Labels can have different parents, so heights are compared in the panel's coordinates.
        // This needs a panel that has already been laid out.
        const int y0 = titulo->mapTo(panel, QPoint(0, 0)).y();
        std::vector<std::pair<int, QLabel*>> candidatos;
        for (auto* l : panel->findChildren<QLabel*>()) {
            const QString t = _norm(l->text());
            if (t.isEmpty() || FUERA.contains(t) || t.startsWith("RESPONSABLE") || t.startsWith("ESTADO ACTUAL") ||
                t.size() < 3)
                continue;
            const int y = l->mapTo(panel, QPoint(0, 0)).y();
            // With the title at 40, labels from 41 to 135 qualify; the topmost one is taken as the
            // reading.
            if (y > y0 && y <= y0 + 95) candidatos.emplace_back(y, l);
        }
        if (candidatos.empty()) continue;
        std::stable_sort(candidatos.begin(), candidatos.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        QLabel* linea = candidatos.front().second;
        linea->setWordWrap(true);
        linea->setMinimumHeight(34);
        linea->setMaximumHeight(58);
        linea->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::MinimumExpanding);
        QFont f = linea->font();
        // A font set in pixels reports -1 here and so also becomes 12 points.
        if (f.pointSizeF() < 12) f.setPointSizeF(12);
        f.setBold(true);
        linea->setFont(f);
        // The height is capped at 58, so the tooltip keeps the full text within reach.
        linea->setToolTip(linea->text());
        ++n;
    }
    return n;
}

namespace {

// The automatic tag is replaced wherever it occurs in the text, the old sentence only when it is
// the whole text. Neither replacement matches again, so a second pass changes nothing.
QString reescribir(const QString& texto) {
    static const QRegularExpression automatico(QStringLiteral("ORBEL\\s*\\(AUTOM[ÁA]TICO\\)"),
                                               QRegularExpression::CaseInsensitiveOption);
    QString r = texto;
    r.replace(automatico, QStringLiteral("DORVA (AUTOMÁTICO)"));
    static const QString viejo = _norm(QStringLiteral(
        "Cómo van las oportunidades que ya están en movimiento. La captura se realiza exclusivamente en OPORTUNIDADES."));
    if (_norm(r) == viejo)
        r = QStringLiteral("Consulta aquí el avance de los casos. La gestión se actualiza desde OPORTUNIDADES.");
    return r;
}

}  // namespace

int ajustar_textos_heredados(QWidget* root) {
    int n = 0;
    if (!root) return n;
    for (auto* l : root->findChildren<QLabel*>()) {
        const QString r = reescribir(l->text());
        if (r != l->text()) {
            l->setText(r);
            ++n;
        }
    }
    for (auto* e : root->findChildren<QPlainTextEdit*>()) {
        const QString r = reescribir(e->toPlainText());
        // Only read-only editors are rewritten; text in an editable one may be the user's.
        if (r != e->toPlainText() && e->isReadOnly()) {
            e->setPlainText(r);
            ++n;
        }
    }
    // `QPlainTextEdit` does not derive from `QTextEdit`, hence a separate loop. A rewritten editor
    // is refilled as plain text.
    for (auto* e : root->findChildren<QTextEdit*>()) {
        const QString r = reescribir(e->toPlainText());
        if (r != e->toPlainText() && e->isReadOnly()) {
            e->setPlainText(r);
            ++n;
        }
    }
    return n;
}

}  // namespace ui::seguimiento

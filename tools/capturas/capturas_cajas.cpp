/*
 * Filters every event of the application for message boxes and input questions being shown, notes
 * their text and queues their rejection, while a static pointer lets captures ask whether one
 * appeared.
 */
#include "tools/capturas/capturas_cajas.hpp"

#include <QApplication>
#include <QEvent>
#include <QInputDialog>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

namespace app {

namespace {
const VigiaCajas* g_vigia = nullptr;  // the one alive (interface thread only)
}  // namespace

bool VigiaCajas::hubo_caja() { return g_vigia && g_vigia->caja_en_captura_; }

VigiaCajas::VigiaCajas(QObject* padre) : QObject(padre) {
    qApp->installEventFilter(this);
    g_vigia = this;
}

VigiaCajas::~VigiaCajas() {
    // A watcher created later may hold the pointer by now, and must keep it.
    if (g_vigia == this) g_vigia = nullptr;
    if (qApp) qApp->removeEventFilter(this);
}

std::vector<QString> VigiaCajas::tomar() {
    std::vector<QString> r;
    // Swapping empties the list, so each size reports its own boxes; caja_en_captura_ stays set
    // until empezar_captura().
    r.swap(cerradas_);
    return r;
}

bool VigiaCajas::eventFilter(QObject* objeto, QEvent* evento) {
    // The exemption compares addresses, so respetar() has to run before the box shows.
    if (evento->type() != QEvent::Show || objeto == respetada_) return false;
    QDialog* caja = nullptr;
    QString texto;
    if (auto* m = qobject_cast<QMessageBox*>(objeto)) {
        caja = m;
        texto = m->text();
        if (!m->informativeText().isEmpty()) texto += "\n" + m->informativeText();
    } else if (auto* p = qobject_cast<QInputDialog*>(objeto)) {
        caja = p;
        texto = p->labelText();
    }
    if (!caja) return false;
    caja_en_captura_ = true;
    cerradas_.push_back(QStringLiteral("[caja] ") + caja->windowTitle() + QStringLiteral(": ") + texto.trimmed());
    // Closed once its own show is over, so that a modal loop that opened it returns.
    QTimer::singleShot(0, caja, [c = QPointer<QDialog>(caja)] {
        if (c) c->reject();
    });
    // The event passes on, since the box must still finish showing.
    return false;
}

}  // namespace app

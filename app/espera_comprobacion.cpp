#include "app/espera_comprobacion.hpp"

#include <QDialog>
#include <QEventLoop>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

#include <exception>
#include <thread>

namespace app {

namespace {

// A box the user cannot close: it goes when the check answers.
class CajaEspera : public QDialog {
public:
    explicit CajaEspera(QWidget* ventana)
        : QDialog(ventana, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
        setObjectName(QStringLiteral("esperaComprobacion"));
        setWindowTitle(QStringLiteral("DORVA"));
        setWindowModality(Qt::ApplicationModal);
        auto* capa = new QVBoxLayout(this);
        auto* texto = new QLabel(QString::fromUtf8(MENSAJE_ESPERA_COMPROBACION));
        texto->setWordWrap(true);
        capa->addWidget(texto);
        auto* barra = new QProgressBar;
        barra->setRange(0, 0);  // no measure of how long: only that it works
        barra->setTextVisible(false);
        capa->addWidget(barra);
        resize(460, sizeHint().height());
    }

protected:
    void reject() override {}  // Escape does not end the wait
};

}  // namespace

QDialog* caja_espera_comprobacion(QWidget* ventana) { return new CajaEspera(ventana); }

void esperar_comprobacion(QWidget* ventana, const std::function<void()>& comprobacion) {
    CajaEspera caja(ventana);
    QEventLoop espera;
    std::exception_ptr error;
    // The worker only runs the check (it opens its own connections) and then
    // asks the loop to end, queued to the interface thread.
    std::thread trabajador([&] {
        try {
            comprobacion();
        } catch (...) {
            error = std::current_exception();
        }
        QMetaObject::invokeMethod(
            &espera, [&espera] { espera.quit(); }, Qt::QueuedConnection);
    });
    caja.show();
    espera.exec();
    trabajador.join();
    caja.hide();
    if (error) std::rethrow_exception(error);
}

}  // namespace app

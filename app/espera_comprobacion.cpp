#include "app/espera_comprobacion.hpp"

#include "core/almacen/sqlite_context_espera.hpp"

#include <QApplication>
#include <QDialog>
#include <QEventLoop>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>

#include <exception>
#include <memory>
#include <thread>

namespace app {

namespace {

// A box the user cannot close: it goes when the check answers.
class CajaEspera : public QDialog {
public:
    CajaEspera(QWidget* ventana, const QString& mensaje, const char* nombre)
        : QDialog(ventana, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
        setObjectName(QString::fromLatin1(nombre));
        setWindowTitle(QStringLiteral("DORVA"));
        setWindowModality(Qt::ApplicationModal);
        auto* capa = new QVBoxLayout(this);
        auto* texto = new QLabel(mensaje);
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

// The waits of the window's thread now running (one inside another, at most).
int g_esperas = 0;
struct EnEspera {
    EnEspera() { ++g_esperas; }
    ~EnEspera() { --g_esperas; }
    EnEspera(const EnEspera&) = delete;
    EnEspera& operator=(const EnEspera&) = delete;
};

}  // namespace

bool hay_guardado_en_espera() { return g_esperas > 0; }

QDialog* caja_espera_comprobacion(QWidget* ventana) {
    return new CajaEspera(ventana, QString::fromUtf8(MENSAJE_ESPERA_COMPROBACION), "esperaComprobacion");
}

QDialog* caja_espera_escritura(QWidget* ventana, const QString& motivo) {
    // Over the dialog whose save waits, when one is open: it stays in view.
    QWidget* encima = QApplication::activeModalWidget();
    return new CajaEspera(encima ? encima : ventana, motivo, "esperaEscritura");
}

void esperar_escritura(QWidget* ventana, std::string_view motivo, const std::function<bool()>& intentar) {
    const QString texto = QString::fromUtf8(motivo.data(), static_cast<qsizetype>(motivo.size()));
    QEventLoop espera;
    QTimer reintento;
    reintento.setInterval(INTERVALO_REINTENTO_MS);
    QObject::connect(&reintento, &QTimer::timeout, &espera, [&] {
        if (intentar()) espera.quit();
    });
    // A moment's wait shows no box; a longer one says why, over whatever
    // dialog waits, which takes no input meanwhile.
    std::unique_ptr<QDialog> caja;
    QTimer aviso;
    aviso.setSingleShot(true);
    aviso.setInterval(core::sqlite_context::AVISO_ESPERA_MS);
    QObject::connect(&aviso, &QTimer::timeout, &espera, [&] {
        caja.reset(caja_espera_escritura(ventana, texto));
        caja->show();
    });
    if (intentar()) return;
    const EnEspera en_espera;
    reintento.start();
    aviso.start();
    espera.exec(QEventLoop::ExcludeUserInputEvents);
    if (caja) caja->hide();
}

void esperar_comprobacion(QWidget* ventana, const std::function<void()>& comprobacion) {
    CajaEspera caja(ventana, QString::fromUtf8(MENSAJE_ESPERA_COMPROBACION), "esperaComprobacion");
    QEventLoop espera;
    const EnEspera en_espera;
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

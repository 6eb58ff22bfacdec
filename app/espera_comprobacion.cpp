#include "app/espera_comprobacion.hpp"

#include "core/almacen/sqlite_context_espera.hpp"

#include <QApplication>
#include <QDialog>
#include <QEventLoop>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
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
    // A notice open meanwhile (the box of a close waiting for the save) goes
    // by itself, and never takes the box with it.
    QWidget* encima = QApplication::activeModalWidget();
    if (qobject_cast<QMessageBox*>(encima)) encima = nullptr;
    return new CajaEspera(encima ? encima : ventana, motivo, "esperaEscritura");
}

bool esperar_escritura(QWidget* ventana, std::string_view motivo,
                       const std::function<core::sqlite_context::Intento()>& intentar) {
    using core::sqlite_context::Intento;
    const QString texto = QString::fromUtf8(motivo.data(), static_cast<qsizetype>(motivo.size()));
    Intento intento = intentar();
    if (intento != Intento::esperar) return intento == Intento::tomado;
    const EnEspera en_espera;
    QEventLoop espera;
    QTimer reintento;
    reintento.setInterval(INTERVALO_REINTENTO_MS);
    QObject::connect(&reintento, &QTimer::timeout, &espera, [&] {
        if (intento == Intento::esperar) intento = intentar();
        if (intento != Intento::esperar) espera.quit();
    });
    // A moment's wait shows no box and takes no input; a longer one says
    // why, over whatever dialog waits, and the box, modal to the whole
    // program, holds the input from then on: the wait hears the window
    // system again (a close asked of the window is kept as it is asked).
    QPointer<QDialog> caja;
    QTimer aviso;
    aviso.setSingleShot(true);
    aviso.setInterval(core::sqlite_context::AVISO_ESPERA_MS);
    QObject::connect(&aviso, &QTimer::timeout, &espera, [&] {
        caja = caja_espera_escritura(ventana, texto);
        caja->show();
        espera.quit();
    });
    reintento.start();
    aviso.start();
    espera.exec(QEventLoop::ExcludeUserInputEvents);
    if (intento == Intento::esperar && caja) espera.exec();
    if (caja) {
        caja->hide();
        delete caja.data();
    }
    return intento == Intento::tomado;
}

void servir_mientras(const std::function<void()>& trabajo) {
    QEventLoop espera;
    std::exception_ptr error;
    // The worker only runs the work (it opens its own connections) and then
    // asks the loop to end, queued to the interface thread.
    std::thread trabajador([&] {
        try {
            trabajo();
        } catch (...) {
            error = std::current_exception();
        }
        QMetaObject::invokeMethod(
            &espera, [&espera] { espera.quit(); }, Qt::QueuedConnection);
    });
    espera.exec();
    trabajador.join();
    if (error) std::rethrow_exception(error);
}

void esperar_comprobacion(QWidget* ventana, const std::function<void()>& comprobacion) {
    CajaEspera caja(ventana, QString::fromUtf8(MENSAJE_ESPERA_COMPROBACION), "esperaComprobacion");
    const EnEspera en_espera;
    struct Ocultar {
        CajaEspera& caja;
        ~Ocultar() { caja.hide(); }
    } ocultar{caja};
    caja.show();
    servir_mientras(comprobacion);
}

}  // namespace app

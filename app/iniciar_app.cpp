#include "app/iniciar_app.hpp"

#include "app/espera_comprobacion.hpp"
#include "app/ventana_principal.hpp"
#include "core/plataforma/errores.hpp"
#include "core/plataforma/mensajes_error.hpp"
#include "ui/kit/idioma.hpp"
#include "ui/kit/rueda.hpp"
#include "ui/kit/lectura.hpp"

#include <QApplication>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QProgressBar>
#include <QScreen>
#include <QStatusBar>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace app {

namespace detalle {

// The box says in Spanish what failed and what to do, then the technical
// line: "Detalle técnico: " with the error's type name and its own message.
// A technical failure (SQLite's, the system's) is first named in Spanish; the
// program's own messages are Spanish already and stand in the technical line.
// The refusal of a store that lost commits DORVA saved, or that is not the
// store DORVA recorded, says all there is to say (what happened, what the
// store holds against what DORVA saved, what to do): a retry would be
// refused the same way, so no other advice goes above it.
QString texto_fallo(const std::exception_ptr& error) {
    std::string tecnico;
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        if (core::plataforma::es_perdida(e)) {
            qWarning("%s: %s", TITULO_FALLO, e.what());
            return QString::fromUtf8(e.what());
        }
        if (core::plataforma::fallo_tecnico(e)) tecnico = core::plataforma::describir_sin_detalle(e) + "\n\n";
        tecnico += "Detalle técnico: " + core::plataforma::tipo_de(e) + ": " + e.what();
        qWarning("%s: %s", TITULO_FALLO, core::plataforma::describir(e).c_str());
    } catch (...) {
        tecnico = std::string("Detalle técnico: ") + core::plataforma::ERROR_DESCONOCIDO;
    }
    return QString::fromUtf8(
               "DORVA no pudo preparar la base local para esta versión.\n\n"
               "Tus archivos no fueron eliminados. Cierra DORVA y vuelve a intentarlo. Si el problema "
               "continúa, contacta a soporte.\n\n") +
           QString::fromStdString(tecnico);
}

QWidget* aviso_de_preparacion(const QString& texto) {
    auto* w = new QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint);
    w->setObjectName("preparacionBase");
    w->setWindowTitle(QStringLiteral("DORVA"));
    w->setAttribute(Qt::WA_StyledBackground, true);
    w->setStyleSheet(
        QStringLiteral("#preparacionBase { background: #0f172a; border: 1px solid #334155; }"
                       "QLabel { color: #e2e8f0; font-size: 14px; }"
                       "#marcaPreparacion { color: #ffffff; font-size: 22px; font-weight: 700; letter-spacing: 2px; }"
                       "QProgressBar { background: #1e293b; border: none; border-radius: 3px; max-height: 6px; }"
                       "QProgressBar::chunk { background: #38bdf8; border-radius: 3px; }"));
    auto* lay = new QVBoxLayout(w);
    lay->setContentsMargins(28, 24, 28, 24);
    lay->setSpacing(14);
    auto* marca = new QLabel(QStringLiteral("DORVA"));
    marca->setObjectName("marcaPreparacion");
    lay->addWidget(marca);
    auto* etiqueta = new QLabel(texto);
    etiqueta->setObjectName("textoPreparacion");
    etiqueta->setWordWrap(true);
    etiqueta->setTextFormat(Qt::PlainText);
    lay->addWidget(etiqueta, 1);
    auto* barra = new QProgressBar;
    barra->setRange(0, 0);  // it moves while the work goes on: nothing is frozen
    barra->setTextVisible(false);
    lay->addWidget(barra);
    w->setFixedWidth(560);
    w->adjustSize();
    if (const QScreen* pantalla = QGuiApplication::primaryScreen()) {
        const QRect libre = pantalla->availableGeometry();
        w->move(libre.center() - QPoint(w->width() / 2, w->height() / 2));
    }
    return w;
}

}  // namespace detalle

namespace {

using detalle::texto_fallo;
using detalle::TITULO_FALLO;

// How long a preparation runs before its window says it is under way.
constexpr int DEMORA_AVISO_MS = 400;

// Runs `preparar` on a worker while this thread serves its events, and
// raises its failure here. A migration of the store says so before it
// begins (its notice waits for the window to show it), and a preparation
// past a moment says it is under way: the window that says it is returned,
// to stay until the main window shows.
std::unique_ptr<QWidget> preparar_sin_bloquear(const std::function<void()>& preparar, const Servicios& s) {
    std::unique_ptr<QWidget> aviso;
    const auto decir = [&aviso](const QString& texto) {
        if (!aviso) aviso.reset(detalle::aviso_de_preparacion(texto));
        else if (auto* etiqueta = aviso->findChild<QLabel*>(QStringLiteral("textoPreparacion")))
            etiqueta->setText(texto);
        aviso->show();
        aviso->raise();
        aviso->repaint();
    };
    QObject receptor;
    struct Oyente {
        const Servicios& s;
        ~Oyente() {
            if (s.fijar_aviso_actualizacion) s.fijar_aviso_actualizacion({});
        }
    } oyente{s};
    if (s.fijar_aviso_actualizacion)
        s.fijar_aviso_actualizacion([&receptor, &decir](const std::string& texto) {
            QMetaObject::invokeMethod(
                &receptor, [&decir, t = QString::fromStdString(texto)] { decir(t); }, Qt::BlockingQueuedConnection);
        });
    QTimer demora;
    demora.setSingleShot(true);
    QObject::connect(&demora, &QTimer::timeout, &receptor, [&aviso, &decir] {
        if (!aviso) decir(QString::fromUtf8(detalle::TEXTO_PREPARANDO));
    });
    demora.start(DEMORA_AVISO_MS);
    servir_mientras(preparar);
    return aviso;
}

// What the window's status bar says while its start-up check runs.
const char* const MENSAJE_VERIFICANDO =
    "DORVA está verificando la base de datos; podrás guardar cambios cuando termine.";

}  // namespace

int arrancar_app(Dependencias dependencias) {
    const Servicios& s = dependencias.servicios;
    const bool diferida = s.preparar_arranque && s.verificar_base;
    std::unique_ptr<QWidget> aviso_preparacion;
    try {
        aviso_preparacion = preparar_sin_bloquear(diferida ? s.preparar_arranque : s.preparar_base, s);
    } catch (const std::exception&) {
        dependencias.dialogos.aviso(nullptr, TipoAviso::critico, QString::fromUtf8(TITULO_FALLO),
                                    texto_fallo(std::current_exception()));
        return 1;
    }
    const auto aviso = dependencias.dialogos.aviso;
    // A migration of the store made by the preparation says so in the status bar.
    const QString actualizacion = s.aviso_de_arranque ? QString::fromStdString(s.aviso_de_arranque()) : QString();
    const auto verificar = diferida ? s.verificar_base : std::function<void()>();
    const auto interrumpir = s.interrumpir_verificacion;
    const auto fijar_espera = s.fijar_espera_comprobacion;
    const auto fijar_aviso = s.fijar_aviso_espera;
    const auto fijar_escritura = s.fijar_espera_escritura;
    try {
        VentanaPrincipal ventana(std::move(dependencias));
        // A save that needs a check of the store waits for it with a word.
        struct Espera {
            std::function<void(std::function<void(const std::function<void()>&)>)> fijar;
            ~Espera() {
                if (fijar) fijar({});
            }
        } espera{fijar_espera};
        // A check that refuses the store refuses the save: a close asked
        // while it waited is dropped, the refusal said over the window.
        if (fijar_espera)
            fijar_espera([&ventana](const std::function<void()>& comprobacion) {
                try {
                    esperar_comprobacion(&ventana, comprobacion);
                } catch (...) {
                    ventana.guardado_rechazado();
                    throw;
                }
            });
        // A save of this thread that finds the write lock taken waits with
        // the window painting, never frozen in SQLite; one whose wait ends
        // without the lock is refused, and a close asked meanwhile with it.
        struct EsperaEscritura {
            std::function<void(core::sqlite_context::EsperaSinBloquear)> fijar;
            ~EsperaEscritura() {
                if (fijar) fijar({});
            }
        } espera_escritura{fijar_escritura};
        if (fijar_escritura)
            fijar_escritura(
                [&ventana](std::string_view motivo, const std::function<core::sqlite_context::Intento()>& intentar) {
                    if (!esperar_escritura(&ventana, motivo, intentar)) ventana.guardado_rechazado();
                });
        // The program ends with its window: a box that a handler the close
        // interrupted would open next does not keep it alive.
        QObject::connect(&ventana, &VentanaPrincipal::cerrada, &ventana, [] { QApplication::exit(0); });
        // A wait on another process says why in the status bar: at once when
        // the window's own thread waits (it paints the bar before it goes on
        // waiting), queued from a worker.
        struct Aviso {
            std::function<void(std::function<void(std::string_view)>)> fijar;
            ~Aviso() {
                if (fijar) fijar({});
            }
        } aviso_espera{fijar_aviso};
        if (fijar_aviso)
            fijar_aviso([&ventana](std::string_view motivo) {
                const QString texto = QString::fromUtf8(motivo.data(), static_cast<qsizetype>(motivo.size()));
                QPointer<VentanaPrincipal> destino(&ventana);
                const auto mostrar = [destino, texto] {
                    if (!destino) return;
                    QStatusBar* barra = destino->statusBar();
                    static QString ultimo;
                    if (!texto.isEmpty()) barra->showMessage(ultimo = texto);
                    else if (!ultimo.isEmpty() && barra->currentMessage() == ultimo) barra->clearMessage();
                    barra->repaint();
                };
                if (QThread::currentThread() == ventana.thread()) mostrar();
                else QMetaObject::invokeMethod(&ventana, mostrar, Qt::QueuedConnection);
            });
        ventana.show();
        aviso_preparacion.reset();
        // The full integrity check runs on a worker once the window shows.
        // Every writer waits for its answer (the store's bootstrap), and a
        // refusal ends the program as a refusal before the window does.
        // The answer is delivered by a reader slot owned here: a refusal that
        // arrives after the loop has ended dies with it instead of reaching a
        // later one.
        ui::kit::RanuraLectura verificacion(nullptr);
        if (verificar) {
            verificacion.configurar<std::optional<QString>>(
                [verificar] {
                    return std::function<std::optional<QString>()>([verificar]() -> std::optional<QString> {
                        try {
                            verificar();
                        } catch (...) {
                            return texto_fallo(std::current_exception());
                        }
                        return std::nullopt;
                    });
                },
                [aviso, actualizacion, &ventana](std::optional<QString>&& texto) {
                    if (ventana.statusBar()->currentMessage() == QString::fromUtf8(MENSAJE_VERIFICANDO))
                        ventana.statusBar()->clearMessage();
                    if (!texto && !actualizacion.isEmpty() && ventana.statusBar()->currentMessage().isEmpty())
                        ventana.statusBar()->showMessage(actualizacion);
                    // A window already closed asked the check to stop: its
                    // answer then tells nothing of the store.
                    if (!texto || !ventana.isVisible()) return;
                    aviso(nullptr, TipoAviso::critico, QString::fromUtf8(TITULO_FALLO), *texto);
                    QApplication::exit(1);
                },
                [](const QString&) {});
            verificacion.solicitar();
            if (ventana.statusBar()->currentMessage().isEmpty())
                ventana.statusBar()->showMessage(QString::fromUtf8(MENSAJE_VERIFICANDO));
        } else if (!actualizacion.isEmpty()) {
            ventana.statusBar()->showMessage(actualizacion);
        }
        const int estado = QApplication::exec();
        if (const QThread* hilo = verificacion.hilo(); hilo && hilo->isRunning() && interrumpir) interrumpir();
        verificacion.esperar();
        return estado;
    } catch (const std::exception& e) {
        // A window that cannot be built is reported instead of ending the process abruptly.
        aviso(nullptr, TipoAviso::critico, "DORVA", QString::fromStdString(core::plataforma::describir(e)));
        return 1;
    }
}

bool instalar_traducciones_qt() { return ui::kit::instalar_traducciones_qt(); }

int iniciar_app(int argc, char** argv) {
    ui::kit::preparar_fechas_del_sistema();
    QApplication aplicacion(argc, argv);
    QApplication::setApplicationName("DORVA");
    ui::kit::fijar_idioma_programa();
    ui::rueda_solo_con_foco_en_paginas();
    // Without the catalogue Qt's own texts stay in English; the program still runs.
    if (!instalar_traducciones_qt()) qWarning("DORVA: no se encontraron las traducciones de Qt al español");
    return arrancar_app();
}

}  // namespace app

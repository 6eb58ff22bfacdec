// dorva-capturas: renders the program's screens to PNG, with a text file of
// what each shows, for looking at them without a display.
//
//   dorva-capturas [--hoy AAAA-MM-DD] <carpeta_app> <carpeta_salida> [nombre...]
//   dorva-capturas --lista
//
// --hoy sets the program's clock to that day at noon (local time) for the
// whole run, the window and every SQLite connection it opens: the screens of
// a store worked on current data, as they read on that day. A store's loads
// and managements are dated by the clock of the process that wrote them
// (tools/capturas/capturas_con_reloj.sh writes one under faketime).
//
// It starts the real main window on the offscreen platform over the given
// application folder, brings it to each registered capture at 1366x768 and
// at 1120x730, waits until no reader of the window is running, and writes
// <nombre>_<ancho>x<alto>.png and .txt ("/" in a name becomes "__"). The text
// file holds the visible texts of the widgets in tree order, one per line,
// then the title and text of each message box the screen opened on the way
// (closed at once, since nobody is there to click it).
// Each size is a screen of its own that the window fills, so that a dialog
// opens at the size the program gives it on a screen of that size.
#include "tools/capturas/capturas_registro.hpp"
#include "tools/capturas/capturas_cajas.hpp"
#include "app/ventana_principal.hpp"
#include "core/almacen/bootstrap_bd.hpp"
#include "core/plataforma/errores.hpp"
#include "core/plataforma/fechas.hpp"
#include "core/plataforma/rutas.hpp"
#include "ui/kit/idioma.hpp"
#include "ui/kit/rueda.hpp"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QPlainTextEdit>
#include <QTabBar>
#include <QTableView>
#include <QTextDocument>
#include <QTextEdit>
#include <QThread>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Tamano {
    int ancho, alto;
};
constexpr Tamano TAMANOS[] = {{1366, 768}, {1120, 730}};
constexpr int FILAS_MAXIMAS_TABLA = 60;

bool hay_hilo_activo(const QObject* raiz) {
    for (const QThread* h : raiz->findChildren<QThread*>())
        if (h->isRunning()) return true;
    return false;
}

// Runs the event loop until nothing runs for a while (readers, timers that
// start them, the wait cursor), or two minutes passed.
void esperar_quieto(const std::vector<const QObject*>& raices) {
    QElapsedTimer total, quieto;
    total.start();
    quieto.start();
    while (total.elapsed() < 120000) {
        QApplication::processEvents(QEventLoop::AllEvents, 50);
        bool ocupado = QApplication::overrideCursor() != nullptr;
        for (const QObject* r : raices) ocupado = ocupado || (r && hay_hilo_activo(r));
        if (ocupado) quieto.restart();
        else if (quieto.elapsed() > 600) break;
        QThread::msleep(10);
    }
    QApplication::processEvents();
}

QString plano(const QString& texto, Qt::TextFormat formato) {
    if (formato == Qt::PlainText || (formato == Qt::AutoText && !Qt::mightBeRichText(texto))) return texto;
    QTextDocument doc;
    doc.setHtml(texto);
    return doc.toPlainText();
}

void anotar(std::vector<QString>& salida, const QString& texto) {
    const QString t = texto.trimmed();
    if (!t.isEmpty()) salida.push_back(t);
}

void textos(const QWidget* w, const QWidget* raiz, std::vector<QString>& salida) {
    if (!w->isVisibleTo(raiz) && w != raiz) return;
    if (const auto* l = qobject_cast<const QLabel*>(w)) {
        anotar(salida, plano(l->text(), l->textFormat()));
    } else if (const auto* b = qobject_cast<const QAbstractButton*>(w)) {
        anotar(salida, b->text());
    } else if (const auto* t = qobject_cast<const QTabBar*>(w)) {
        for (int i = 0; i < t->count(); ++i)
            anotar(salida, (i == t->currentIndex() ? "[" : "") + t->tabText(i) + (i == t->currentIndex() ? "]" : ""));
    } else if (const auto* c = qobject_cast<const QComboBox*>(w)) {
        anotar(salida, c->currentText());
    } else if (const auto* e = qobject_cast<const QLineEdit*>(w)) {
        anotar(salida, e->text().isEmpty() ? e->placeholderText() : e->text());
    } else if (const auto* g = qobject_cast<const QGroupBox*>(w)) {
        anotar(salida, g->title());
    } else if (const auto* te = qobject_cast<const QTextEdit*>(w)) {
        anotar(salida, te->toPlainText());
    } else if (const auto* pe = qobject_cast<const QPlainTextEdit*>(w)) {
        anotar(salida, pe->toPlainText());
    } else if (const auto* v = qobject_cast<const QAbstractItemView*>(w)) {
        const auto* m = v->model();
        if (m) {
            QStringList cabecera;
            for (int j = 0; j < m->columnCount(); ++j) cabecera << m->headerData(j, Qt::Horizontal).toString();
            if (!cabecera.isEmpty()) anotar(salida, cabecera.join(" | "));
            const int filas = std::min(m->rowCount(), FILAS_MAXIMAS_TABLA);
            for (int i = 0; i < filas; ++i) {
                QStringList celdas;
                for (int j = 0; j < m->columnCount(); ++j) celdas << m->index(i, j).data().toString();
                anotar(salida, celdas.join(" | "));
            }
            if (m->rowCount() > filas) anotar(salida, QString("… (%1 filas)").arg(m->rowCount()));
        }
        return;  // the view's own children are its cells' editors and scroll bars
    }
    for (const QObject* o : w->children())
        if (const auto* hijo = qobject_cast<const QWidget*>(o); hijo && !hijo->isWindow()) textos(hijo, raiz, salida);
}

// The top-left corner of the screen of size `t`, or the origin.
QPoint origen_de(Tamano t) {
    for (const QScreen* p : QGuiApplication::screens())
        if (p->geometry().size() == QSize(t.ancho, t.alto)) return p->geometry().topLeft();
    return {};
}

std::string archivo_de(const QString& nombre, Tamano t) {
    QString base = nombre;
    base.replace('/', "__");
    return base.toStdString() + "_" + std::to_string(t.ancho) + "x" + std::to_string(t.alto);
}

}  // namespace

int main(int argc, char** argv) {
    core::bootstrap_bd::instalar_guardia();
    // The offscreen platform's own screen is 800 x 600: give it one screen
    // per capture size, side by side.
    const fs::path pantalla = fs::temp_directory_path() / ("dorva-capturas-" + std::to_string(::getpid()) + ".json");
    {
        const char* plataforma = std::getenv("QT_QPA_PLATFORM");
        if (!plataforma || std::string(plataforma) == "offscreen") {
            std::string pantallas;
            int x = 0;
            for (const Tamano t : TAMANOS) {
                pantallas += std::string(pantallas.empty() ? "" : ", ") + R"({"name": "capturas)" +
                             std::to_string(t.ancho) + R"(", "x": )" + std::to_string(x) + R"(, "y": 0, "width": )" +
                             std::to_string(t.ancho) + R"(, "height": )" + std::to_string(t.alto) +
                             R"(, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1})";
                x += t.ancho;
            }
            std::ofstream(pantalla) << R"({"screens": [)" << pantallas << "]}";
            setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + pantalla.string()).c_str(), 1);
        }
    }
    struct Limpieza {
        fs::path ruta;
        ~Limpieza() {
            std::error_code ec;
            fs::remove(ruta, ec);
        }
    } limpieza{pantalla};
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() >= 2 && args[0] == "--hoy") {
        const auto dia = core::plataforma::fecha_desde_iso(args[1]);
        if (!dia || args[1].size() != 10) {
            std::cerr << "Fecha no válida para --hoy: " << args[1] << " (AAAA-MM-DD)\n";
            return 2;
        }
        core::plataforma::fijar_reloj(core::plataforma::instante_local(*dia, 12));
        args.erase(args.begin(), args.begin() + 2);
    }
    if (args.empty() || args[0] == "--help" || args[0] == "-h" || args[0] == "--hoy") {
        std::cout << "Uso: dorva-capturas [--hoy AAAA-MM-DD] <carpeta_app> <carpeta_salida> [nombre...]\n"
                     "     dorva-capturas --lista\n";
        return args.empty() || args[0] == "--hoy" ? 2 : 0;
    }
    if (args[0] == "--lista") {
        for (const auto& c : app::capturas_registradas()) std::cout << c.nombre.toStdString() << "\n";
        return 0;
    }
    if (args.size() < 2) {
        std::cerr
            << "Faltan argumentos: dorva-capturas [--hoy AAAA-MM-DD] <carpeta_app> <carpeta_salida> [nombre...]\n";
        return 2;
    }
    const fs::path carpeta_app = fs::absolute(args[0]);
    const fs::path salida = fs::absolute(args[1]);
    std::set<std::string> pedidas(args.begin() + 2, args.end());

    ui::kit::preparar_fechas_del_sistema();
    QApplication aplicacion(argc, argv);
    QApplication::setApplicationName("DORVA");
    ui::kit::fijar_idioma_programa();
    ui::kit::instalar_traducciones_qt();
    ui::rueda_solo_con_foco_en_paginas();
    try {
        fs::create_directories(carpeta_app);
        fs::create_directories(salida);
        core::plataforma::fijar_carpeta_aplicacion(carpeta_app);
        core::bootstrap_bd::asegurar_base_actual();
    } catch (const std::exception& e) {
        std::cerr << core::plataforma::describir(e) << "\n";
        return 1;
    }
    std::vector<app::Captura> capturas;
    for (auto& c : app::capturas_registradas())
        if (pedidas.empty() || pedidas.count(c.nombre.toStdString())) capturas.push_back(std::move(c));
    for (const auto& p : pedidas) {
        bool conocida = false;
        for (const auto& c : capturas) conocida = conocida || c.nombre.toStdString() == p;
        if (!conocida) std::cerr << "Captura desconocida: " << p << "\n";
    }

    app::Dependencias d;
    // Boxes are written to the error stream instead of waiting for a click.
    d.dialogos.aviso = [](QWidget*, app::TipoAviso, const QString& titulo, const QString& texto) {
        std::cerr << "[aviso] " << titulo.toStdString() << ": " << texto.toStdString() << "\n";
    };
    d.dialogos.mostrar = [aviso = d.dialogos.aviso](QWidget* padre, app::TipoAviso tipo, const QString& titulo,
                                                    const QString& texto) -> QWidget* {
        aviso(padre, tipo, titulo, texto);
        return nullptr;
    };
    d.dialogos.confirmar_eliminar_demo = [](QWidget*) { return false; };
    int estado = 0;
    app::VigiaCajas cajas;
    try {
        app::VentanaPrincipal ventana(std::move(d));
        ventana.setMinimumSize(800, 600);
        // Fitted to the first screen it would open maximised: the captures size it themselves.
        ventana.setWindowState(Qt::WindowNoState);
        ventana.show();
        // The watch over other programs' changes reads the store's signature
        // on a worker of its own, outside the window: it is waited for too,
        // and checked once the start has settled, so that a change the start
        // itself made (the store created, the first analysis) is read, and its
        // screens read again, before the first capture instead of under it.
        const QObject* vigia = ventana.vigia_datos.get();
        esperar_quieto({&ventana, vigia});
        if (ventana.vigia_datos) ventana.vigia_datos->comprobar();
        esperar_quieto({&ventana, vigia});
        for (const auto& c : capturas) {
            cajas.empezar_captura();
            for (const Tamano t : TAMANOS) {
                const QPoint origen = origen_de(t);
                ventana.setGeometry(QRect(origen, QSize(t.ancho, t.alto)));
                esperar_quieto({&ventana, vigia});
                QWidget* objetivo = nullptr;
                cajas.respetar(nullptr);
                try {
                    objetivo = c.preparar(ventana);
                } catch (const std::exception& e) {
                    std::cerr << c.nombre.toStdString() << ": " << core::plataforma::describir(e) << "\n";
                    estado = 1;
                    continue;
                }
                if (!objetivo) {
                    std::cerr << c.nombre.toStdString() << ": no se pudo preparar\n";
                    estado = 1;
                    continue;
                }
                const bool dialogo = objetivo != &ventana;
                cajas.respetar(objetivo);
                if (dialogo) {
                    // A dialog takes the size the program gives it on this screen; a
                    // host of a screen or panel is the window's size.
                    QWidget* arriba = objetivo->parentWidget() ? objetivo->parentWidget()->window() : objetivo;
                    if (arriba != &ventana && !arriba->isVisible()) arriba->move(origen);
                    if (!qobject_cast<QDialog*>(objetivo))
                        objetivo->resize(std::min(objetivo->width(), t.ancho), std::min(objetivo->height(), t.alto));
                    objetivo->show();
                }
                esperar_quieto({&ventana, vigia, objetivo});
                const std::string base = archivo_de(c.nombre, t);
                if (!objetivo->grab().save(QString::fromStdString((salida / (base + ".png")).string()))) {
                    std::cerr << base << ": no se pudo guardar la imagen\n";
                    estado = 1;
                }
                std::vector<QString> lineas;
                textos(objetivo, objetivo, lineas);
                for (const QString& caja : cajas.tomar()) {
                    std::cerr << base << ": " << caja.toStdString() << "\n";
                    lineas.push_back(caja);
                }
                std::ofstream f(salida / (base + ".txt"));
                for (const auto& l : lineas) f << l.toStdString() << "\n";
                if (!f) estado = 1;
                if (dialogo) {
                    objetivo->close();
                    objetivo->deleteLater();
                    esperar_quieto({&ventana, vigia});
                }
                if (c.deshacer) {
                    c.deshacer(ventana);
                    esperar_quieto({&ventana, vigia});
                }
                std::cout << base << "\n";
            }
        }
        ventana.close();
        esperar_quieto({&ventana, vigia});
    } catch (const std::exception& e) {
        std::cerr << core::plataforma::describir(e) << "\n";
        return 1;
    }
    return estado;
}

// The frame of the main window (header, navigation, the stack of screens)
// and its closing rules; the flows live in ventana_importacion.cpp,
// ventana_analisis.cpp and ventana_demo.cpp.
#include "app/ventana_principal.hpp"

#include "app/cabecera.hpp"
#include "app/cierre_bloqueado.hpp"
#include "app/espera_comprobacion.hpp"
#include "app/tamano_ventana.hpp"
#include "app/ventana_comun.hpp"
#include "core/plataforma/errores.hpp"
#include "core/plataforma/mensajes_error.hpp"
#include "core/plataforma/rutas.hpp"
#include "ui/kit/dialogo.hpp"
#include "ui/kit/estilo.hpp"
#include "ui/kit/lectura.hpp"
#include "ui/resumen/vision_general.hpp"

#include <QApplication>
#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QPixmap>
#include <QStatusBar>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

namespace app {

namespace {

using ventana::q;

struct FilaNavegacion {
    const char* texto;
    const char* clave;
    void (VentanaPrincipal::*operacion)();
};

}  // namespace

// ============================================================ frame

VentanaPrincipal::VentanaPrincipal(Dependencias dependencias) : QMainWindow(nullptr), dep_(std::move(dependencias)) {
    setWindowTitle("DORVA");
    // 1450 x 900, or the free area of a smaller screen (never below the minimum).
    setMinimumSize(TAMANO_MINIMO_VENTANA);
    ajustar_a_pantalla(*this);
    // Every dialog of the program opens within the free area of its screen.
    ui::kit::acotar_dialogos(this);
    avisos = new ui::kit::AvisosDatos(this);
    construir_mesa();
    // A close the window system asks while a box is up is kept.
    vigilar_cierres_bloqueados(this, [this] { en_guardia([this] { pedir_cierre_con_caja(); }); });
    QTimer::singleShot(900, this, [this] { en_guardia([this] { verificar_baseline_comercial(); }); });
}

VentanaPrincipal::~VentanaPrincipal() {
    const bool paso_en_curso = _hilo_importacion != nullptr;
    detener_hilos();
    // A step cut short by the window's end never gives back its wait cursor.
    if (paso_en_curso) QApplication::restoreOverrideCursor();
}

std::filesystem::path VentanaPrincipal::carpeta() const { return core::plataforma::carpeta_aplicacion(); }

void VentanaPrincipal::construir_mesa() {
    auto* raiz = new QWidget;
    raiz->setObjectName("raizApp");
    auto* layout_raiz = new QVBoxLayout(raiz);
    layout_raiz->setContentsMargins(0, 0, 0, 0);
    layout_raiz->setSpacing(0);

    auto* barra = new QFrame;
    barra->setObjectName("barraMesa");
    auto* layout_barra = new QHBoxLayout(barra);
    layout_barra->setContentsMargins(22, 0, 18, 0);
    layout_barra->setSpacing(8);

    auto* marca_bloque = new QVBoxLayout;
    marca_bloque->setSpacing(0);
    auto* marca = new QLabel("DORVA");
    marca->setObjectName("marcaOrbel");
    // A long company name is cut with "…" (whole in the tooltip) instead of
    // pushing the navigation.
    auto* descriptor = new EtiquetaElidida;
    descriptor->setObjectName("descriptorOrbel");
    descriptor->setMaximumWidth(ANCHO_MAXIMO_DESCRIPTOR);
    descriptor_empresa = descriptor;
    actualizar_marca(dep_.servicios.obtener_identidad());
    marca_bloque->addStretch();
    marca_bloque->addWidget(marca);
    marca_bloque->addWidget(descriptor_empresa);
    marca_bloque->addStretch();

    logo_cabecera = new QLabel;
    logo_cabecera->setObjectName("logoCabecera");
    logo_cabecera->setFixedSize(40, 40);
    layout_barra->addWidget(logo_cabecera, 0, Qt::AlignVCenter);
    layout_barra->addLayout(marca_bloque);
    actualizar_marca(dep_.servicios.obtener_identidad());
    layout_barra->addSpacing(12);

    grupo_navegacion = new QButtonGroup(this);
    grupo_navegacion->setExclusive(true);
    botones_navegacion.clear();
    static const FilaNavegacion filas[] = {
        {"RESUMEN", "resumen", &VentanaPrincipal::mostrar_resumen},
        {"MI EQUIPO", "equipo", &VentanaPrincipal::mostrar_equipo},
        {"AGENDA", "agenda", nullptr},
        {"RESULTADOS", "resultados", &VentanaPrincipal::mostrar_resultados},
        {"PRONÓSTICO", "pronostico", &VentanaPrincipal::mostrar_pronostico},
        {"DATOS", "datos", &VentanaPrincipal::mostrar_datos},
        {"CONFIG.", "configuracion", &VentanaPrincipal::mostrar_configuracion},
    };
    for (const auto& fila : filas) {
        auto* boton = new QPushButton(QString::fromUtf8(fila.texto));
        boton->setObjectName("botonMesa");
        boton->setCheckable(true);
        boton->setCursor(Qt::PointingHandCursor);
        const auto operacion = fila.operacion;
        connect(boton, &QPushButton::clicked, this, [this, operacion] {
            // The header's AGENDA opens the agenda without a tray.
            en_guardia([this, operacion] { operacion ? (this->*operacion)() : mostrar_agenda(QString()); });
        });
        grupo_navegacion->addButton(boton);
        botones_navegacion.insert(QString::fromLatin1(fila.clave), boton);
        layout_barra->addWidget(boton);
    }
    layout_barra->addStretch();

    estado_local = new QLabel(QString::fromUtf8("LOCAL  ·  OFFLINE"));
    estado_local->setObjectName("estadoLocal");
    layout_barra->addWidget(estado_local, 0, Qt::AlignVCenter);

    logo_empresa = new QLabel;
    logo_empresa->setObjectName("logoEmpresa");
    logo_empresa->setFixedSize(ALTO_LOGO_CABECERA, ALTO_LOGO_CABECERA);
    logo_empresa->hide();
    layout_barra->addWidget(logo_empresa, 0, Qt::AlignVCenter);
    actualizar_marca(dep_.servicios.obtener_identidad());

    layout_raiz->addWidget(barra);
    stack = new QStackedWidget;
    layout_raiz->addWidget(stack, 1);
    setCentralWidget(raiz);
    // Every screen follows the store's data: stale after a load, an analysis or
    // another process's change, read again when next shown.
    ui::kit::seguir_datos(avisos, stack);
    vigia_datos = std::make_unique<VigiaDatos>(avisos, dep_.servicios.leer_firma_datos, this);
    connect(stack, &QStackedWidget::currentChanged, vigia_datos.get(), &VigiaDatos::comprobar);

    construir_resumen();
    pantalla_inicio =
        dep_.pantallas.datos([this](const QString& ruta) { en_guardia([this, ruta] { procesar_archivo(ruta); }); },
                             [this] { en_guardia([this] { eliminar_datos_demo(); }); }, avisos);
    forecast_controller = dep_.pantallas.controlador_pronostico(carpeta(), this);
    // A record of the forecast's that fails drops a close that waited for
    // it, before the page says why (connected first, it is told first).
    connect(forecast_controller, &ui::ControladorPronosticoBase::error, this, [this](const QString& operacion) {
        if (operacion == QLatin1String("issue") || operacion == QLatin1String("confirm")) guardado_rechazado();
    });
    pantalla_pronostico = dep_.pantallas.pronostico(forecast_controller, avisos);
    pantalla_configuracion = dep_.pantallas.configuracion(avisos);
    connect(pantalla_configuracion, &ui::PantallaConfiguracionBase::identidad_actualizada, this,
            [this](const core::servicios::configuracion::Identidad& identidad) {
                en_guardia([this, identidad] {
                    actualizar_marca(identidad);
                    emit avisos->identidad_guardada();
                });
            });

    stack->addWidget(pantalla_resumen);
    stack->addWidget(pantalla_inicio);
    stack->addWidget(pantalla_pronostico);
    stack->addWidget(pantalla_configuracion);

    aplicar_estilos_mesa();
    mostrar_resumen();
}

void VentanaPrincipal::construir_resumen() {
    pantalla_resumen = dep_.pantallas.resumen(avisos);
    pantalla_pulso = pantalla_resumen->pulso();
    conectar_pulso();
}

void VentanaPrincipal::conectar_pulso() {
    if (!pantalla_pulso) return;
    connect(pantalla_pulso, &ui::PantallaVisionGeneralBase::abrir_agenda, this,
            [this](const QString& grupo) { en_guardia([this, grupo] { mostrar_agenda(grupo); }); });
    connect(pantalla_pulso, &ui::PantallaVisionGeneralBase::abrir_seguimiento, this,
            [this](const QString& estado) { en_guardia([this, estado] { mostrar_seguimiento(estado); }); });
}

void VentanaPrincipal::aplicar_estilos_mesa() {
    const QString f = QString::fromLatin1(ui::FAMILIA_FUENTE);
    setStyleSheet(QString::fromUtf8(R"(
QMainWindow, QWidget#raizApp { background: #FCFBFD; }
QFrame#barraMesa { background: #FFFFFF; border: none; border-bottom: 1px solid #EAE4F0;
                   min-height: 68px; max-height: 68px; }
QLabel#marcaOrbel { background: transparent; color: #231A30; font-family: %1; font-size: 19px;
                    font-weight: 800; letter-spacing: 0.8px; }
QLabel#descriptorOrbel { background: transparent; color: #7A7182; font-family: %1; font-size: 10px; }
QPushButton#botonMesa { background: transparent; color: #71677B; border: none;
                        border-bottom: 3px solid transparent; min-height: 65px; padding: 0px 8px;
                        font-family: %1; font-size: 11px; font-weight: 700; }
QPushButton#botonMesa:hover { color: #7041B5; background: #FAF7FF; }
QPushButton#botonMesa:checked { color: #703BB9; background: #F6F0FF; border-bottom: 3px solid #7946C7; }
QLabel#logoCabecera, QLabel#logoEmpresa { background: transparent; border: none; }
QLabel#estadoLocal { background: #F0F8F2; color: #35734C; border: 1px solid #D7EAD9; border-radius: 10px;
                     padding: 7px 9px; font-family: %1; font-size: 9px; font-weight: 700; }
)")
                      .arg(f));
}

void VentanaPrincipal::seleccionar_navegacion(const QString& clave) {
    auto it = botones_navegacion.find(clave);
    if (it != botones_navegacion.end() && it.value()) it.value()->setChecked(true);
}

void VentanaPrincipal::actualizar_marca(const core::servicios::configuracion::Identidad& identidad) {
    const QString nombre = q(identidad.nombre);
    if (auto* d = dynamic_cast<EtiquetaElidida*>(descriptor_empresa)) {
        d->fijar_texto(QString::fromUtf8("by Brantel  ·  ") + nombre.toUpper());
    }
    setWindowTitle(QString::fromUtf8("DORVA — ") + nombre);

    if (logo_cabecera) {
        const auto ruta = carpeta() / "assets" / "torvane-a3.png";
        std::error_code ec;
        QPixmap pixmap;
        if (std::filesystem::is_regular_file(ruta, ec)) pixmap.load(QString::fromStdString(ruta.string()));
        if (!pixmap.isNull()) {
            logo_cabecera->setPixmap(pixmap.scaled(40, 40, Qt::KeepAspectRatio, Qt::SmoothTransformation));
            logo_cabecera->show();
        } else {
            logo_cabecera->hide();
        }
    }
    if (logo_empresa) {
        const QString ruta = q(identidad.logo);
        QPixmap pixmap;
        if (!ruta.isEmpty()) pixmap.load(ruta);
        if (!pixmap.isNull()) {
            // As high as the header allows, in its own shape: a wide logo stays readable.
            const QPixmap escalado = logo_a_altura(pixmap);
            logo_empresa->setFixedSize(escalado.size());
            logo_empresa->setPixmap(escalado);
            logo_empresa->show();
        } else {
            logo_empresa->clear();
            logo_empresa->hide();
        }
    }
}

// ============================================================ navigation

void VentanaPrincipal::mostrar_resumen() {
    seleccionar_navegacion("resumen");
    stack->setCurrentWidget(pantalla_resumen);
    if (!pantalla_resumen->lector_activo() && !_resumen_primera_carga) {
        _resumen_primera_carga = true;
        pantalla_resumen->cargar();
    }
}

void VentanaPrincipal::construir_equipo_si_falta() {
    if (pantalla_equipo) return;
    auto* equipo = dep_.pantallas.equipo(avisos);
    connect(equipo, &ui::PantallaMiEquipoBase::abrir_agenda, this,
            [this] { en_guardia([this] { mostrar_agenda(QString()); }); });
    connect(equipo, &ui::PantallaMiEquipoBase::abrir_agenda_cliente, this,
            [this](const QString& cliente, const QString& clave, qint64 oportunidad_id) {
                en_guardia([&] {
                    mostrar_agenda(QString());
                    obtener_pantalla_agenda()->buscar_cliente(cliente, clave, oportunidad_id);
                });
            });
    connect(equipo, &ui::PantallaMiEquipoBase::abrir_seguimiento, this,
            [this] { en_guardia([this] { mostrar_seguimiento(QStringLiteral("TODOS")); }); });
    connect(equipo, &ui::PantallaMiEquipoBase::abrir_agenda_direccion, this,
            [this](const QString& clave, const QString& familia) {
                en_guardia([&] {
                    auto* agenda = obtener_pantalla_agenda();
                    agenda->aplicar_filtro_direccion(clave, familia);
                    seleccionar_navegacion("agenda");
                    stack->setCurrentWidget(agenda);
                });
            });
    stack->addWidget(equipo);
    pantalla_equipo = equipo;
}

void VentanaPrincipal::mostrar_equipo() {
    construir_equipo_si_falta();
    seleccionar_navegacion("equipo");
    stack->setCurrentWidget(pantalla_equipo);
    if (!pantalla_equipo->tiene_datos()) pantalla_equipo->cargar();
}

ui::PantallaAgendaBase* VentanaPrincipal::obtener_pantalla_agenda() {
    if (!pantalla_agenda) {
        auto* agenda = dep_.pantallas.agenda(avisos);
        stack->addWidget(agenda);
        pantalla_agenda = agenda;
    }
    return pantalla_agenda;
}

void VentanaPrincipal::mostrar_agenda(const QString& grupo) {
    auto* agenda = obtener_pantalla_agenda();
    if (QComboBox* vista = agenda->vista()) {
        const int i = vista->findData(QStringLiteral("ACTIVA"));
        if (i >= 0) vista->setCurrentIndex(i);
    }
    if (!grupo.isEmpty()) {
        if (QComboBox* bandeja = agenda->bandeja()) {
            // Every tray: the entry whose data is empty.
            const int i =
                bandeja->findData(grupo == QLatin1String(ui::resumen::TODA_LA_AGENDA) ? QStringLiteral("") : grupo);
            if (i >= 0) bandeja->setCurrentIndex(i);
        }
    }
    seleccionar_navegacion("agenda");
    stack->setCurrentWidget(agenda);
}

void VentanaPrincipal::mostrar_seguimiento(const QString& estado) {
    construir_equipo_si_falta();
    seleccionar_navegacion("equipo");
    stack->setCurrentWidget(pantalla_equipo);
    if (!pantalla_equipo->ofrece_seguimiento_integrado()) {
        aviso(TipoAviso::advertencia, "Seguimiento",
              "La versión actual de MI EQUIPO no contiene el tablero integrado de SEGUIMIENTO.", this);
        return;
    }
    pantalla_equipo->mostrar_seguimiento_integrado(estado);
    pantalla_seguimiento = pantalla_equipo->panel_seguimiento_integrado();
}

void VentanaPrincipal::abrir_oportunidad_desde_seguimiento(const ui::ReferenciaOportunidad& oportunidad) {
    // Called from other screens' handlers: a failure (the team screen that
    // cannot be built) is reported here, never thrown back into them.
    en_guardia([this, &oportunidad] {
        mostrar_equipo();
        if (!pantalla_equipo) return;
        if (pantalla_equipo->ofrece_abrir_oportunidad()) {
            pantalla_equipo->abrir_oportunidad_desde_seguimiento(oportunidad);
        } else {
            aviso(TipoAviso::advertencia, "Abrir oportunidad",
                  "La versión actual de OPORTUNIDADES no admite navegación directa.", this);
        }
    });
}

void VentanaPrincipal::mostrar_resultados() {
    if (!pantalla_resultados) {
        auto* resultados = dep_.pantallas.resultados(this, avisos);
        stack->addWidget(resultados);
        pantalla_resultados = resultados;
    }
    seleccionar_navegacion("resultados");
    stack->setCurrentWidget(pantalla_resultados);
    pantalla_resultados->cargar(false);
}

void VentanaPrincipal::mostrar_pronostico() {
    seleccionar_navegacion("pronostico");
    stack->setCurrentWidget(pantalla_pronostico);
    if (!_pronostico_primera_carga) {
        _pronostico_primera_carga = true;
        pantalla_pronostico->cargar();
    }
}

void VentanaPrincipal::mostrar_configuracion() {
    seleccionar_navegacion("configuracion");
    stack->setCurrentWidget(pantalla_configuracion);
}

void VentanaPrincipal::mostrar_datos() {
    seleccionar_navegacion("datos");
    stack->setCurrentWidget(pantalla_inicio);
    pantalla_inicio->actualizar_datos();
}

// ============================================================ closing

std::string VentanaPrincipal::escritura_en_curso() const {
    if (_analizador_carga && _analizador_carga->activo())
        return "El análisis comercial de la última carga sigue en curso. DORVA se cerrará en cuanto termine.";
    if (guardando_carga_)
        return "Se está guardando una carga en el histórico. DORVA se cerrará en cuanto quede guardada; su análisis "
               "comercial se hará al abrir DORVA de nuevo.";
    if (hay_guardado_en_espera())
        return "Se está guardando un cambio en la base de datos. DORVA se cerrará en cuanto se guarde.";
    // A queued request (issue, confirm) would be lost if the window closed
    // between two jobs: a recording job or a waiting one holds it too.
    if (forecast_controller && forecast_controller->registrando())
        return "Pronóstico está actualizando sus registros. DORVA se cerrará en cuanto termine.";
    return {};
}

void VentanaPrincipal::decir_espera_cierre(const std::string& texto, bool alzar) {
    if (texto == texto_espera_cierre_) {
        if (alzar && caja_espera_cierre_) caja_espera_cierre_->raise();
        return;
    }
    // What holds the close changed (the analysis ended, the forecast still
    // records): its box says what holds it now.
    quitar_caja_espera_cierre();
    texto_espera_cierre_ = texto;
    caja_espera_cierre_ = aviso_sin_esperar(TipoAviso::informacion, ventana::TITULO_TRABAJANDO, q(texto), this);
}

void VentanaPrincipal::quitar_caja_espera_cierre() {
    if (caja_espera_cierre_) {
        if (auto* d = qobject_cast<QDialog*>(caja_espera_cierre_.data())) d->reject();
        else caja_espera_cierre_->close();
    }
    texto_espera_cierre_.clear();
}

// The window system asked to close the window while a box blocked it (Qt
// drops that close): the close is kept. The notices over the window that
// only inform go with it; any other box (a dialog, a question, a warning or
// an error, the wait of a save) is left to the user, and the close is
// honoured once it goes (`event`), as a close asked while something writes
// is honoured once it ends (`cerrar_si_se_pidio`). A save that waited and is
// refused drops it (`guardado_rechazado`).
void VentanaPrincipal::pedir_cierre_con_caja() {
    cierre_pedido_ = true;
    if (!quedan_cajas_abiertas()) {
        cerrar_si_se_pidio();
        return;
    }
    // The box that holds it may go while another window still blocks this
    // one (a view that goes with it): looked at until the user's boxes went.
    esperar_cajas_del_cierre();
}

// The boxes over the window: the notices that only inform (one accept
// button, the information icon; the box of a close that waits too) and the
// rest, the user's.
namespace {

bool sobre(const QWidget* ventana, const QWidget* w) {
    while (w && w != ventana) w = w->parentWidget();
    return w == ventana;
}

bool solo_informa(const QWidget* w) {
    const auto* nota = qobject_cast<const QMessageBox*>(w);
    if (!nota || nota->icon() != QMessageBox::Information) return false;
    const auto botones = nota->buttons();
    return botones.size() == 1 && nota->buttonRole(botones.front()) == QMessageBox::AcceptRole;
}

}  // namespace

bool VentanaPrincipal::quedan_cajas_abiertas() const {
    for (const QWidget* w : QApplication::topLevelWidgets()) {
        if (w == this || !w->isVisible() || !w->isModal() || w == caja_espera_cierre_ || solo_informa(w) ||
            ui::kit::se_cierra_con_la_ventana(w))
            continue;
        if (w->windowModality() == Qt::ApplicationModal || sobre(this, w)) return true;
    }
    return false;
}

// Only while a view that goes with the window blocks it does no unblocking
// carry the close on (`event`): then it goes on here, once the user's boxes
// went and the loop of the last one returned (the work after it is done).
void VentanaPrincipal::esperar_cajas_del_cierre() {
    QTimer::singleShot(200, this, [this] {
        if (!cierre_pedido_) return;
        if (quedan_cajas_abiertas()) return esperar_cajas_del_cierre();
        int vistas = 0;
        for (const QWidget* w : QApplication::topLevelWidgets())
            vistas += w->isVisible() && w->isModal() && ui::kit::se_cierra_con_la_ventana(w) && sobre(this, w);
        if (vistas == 0) return;
        if (QThread::currentThread()->loopLevel() > 1 + vistas) return esperar_cajas_del_cierre();
        en_guardia([this] { cerrar_si_se_pidio(); });
    });
}

void VentanaPrincipal::cerrar_avisos() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && solo_informa(w) && sobre(this, w)) w->close();
    // The views that go with the window, once the notices over them went.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && ui::kit::se_cierra_con_la_ventana(w) && sobre(this, w)) w->close();
}

void VentanaPrincipal::guardado_rechazado() {
    if (!cierre_pedido_) return;
    cierre_pedido_ = false;
    quitar_caja_espera_cierre();
}

bool VentanaPrincipal::event(QEvent* evento) {
    // The box that held a kept close went: the close goes on, once the box's
    // own handling returned.
    if (evento->type() == QEvent::WindowUnblocked && cierre_pedido_)
        QTimer::singleShot(0, this, [this] { en_guardia([this] { cerrar_si_se_pidio(); }); });
    return QMainWindow::event(evento);
}

void VentanaPrincipal::closeEvent(QCloseEvent* evento) {
    try {
        // What writes holds the close: it is said, and the window closes by
        // itself once it ended, its box with it (see `cerrar_si_se_pidio`).
        if (const std::string espera = escritura_en_curso(); !espera.empty()) {
            cierre_pedido_ = true;
            decir_espera_cierre(espera, true);
            evento->ignore();
            cerrar_si_se_pidio();
            return;
        }
    } catch (const std::exception& e) {
        aviso(TipoAviso::critico, ventana::TITULO_TRABAJANDO, q(core::plataforma::describir(e)), this);
    }
    // A read never holds the close: the window goes at once, every read is
    // asked to stop (a check of the store a reader waits for too), and its
    // worker is waited for before its objects go away.
    quitar_caja_espera_cierre();
    cierre_pedido_ = false;
    cerrar_avisos();
    hide();
    for (auto* ranura : findChildren<ui::kit::RanuraLectura*>()) ranura->cancelar();
    const auto& s = dep_.servicios;
    if (s.interrumpir_verificacion) s.interrumpir_verificacion();
    detener_hilos();
    if (s.reanudar_verificacion) s.reanudar_verificacion();
    cerrada_ = true;
    QMainWindow::closeEvent(evento);
    emit cerrada();
}

void VentanaPrincipal::detener_hilos() {
    const auto hilos = findChildren<QThread*>();
    for (QThread* hilo : hilos) {
        if (hilo->isRunning()) {
            hilo->requestInterruption();
            hilo->quit();
        }
    }
    for (QThread* hilo : hilos) hilo->wait();
}

// ============================================================ helpers

void VentanaPrincipal::aviso(TipoAviso tipo, const QString& titulo, const QString& texto, QWidget* padre) {
    dep_.dialogos.aviso(padre, tipo, titulo, texto);
}

QWidget* VentanaPrincipal::aviso_sin_esperar(TipoAviso tipo, const QString& titulo, const QString& texto,
                                             QWidget* padre) {
    if (dep_.dialogos.mostrar) return dep_.dialogos.mostrar(padre, tipo, titulo, texto);
    dep_.dialogos.aviso(padre, tipo, titulo, texto);
    return nullptr;
}

void VentanaPrincipal::en_guardia(const std::function<void()>& cuerpo) {
    try {
        cuerpo();
    } catch (const std::exception& e) {
        try {
            aviso(TipoAviso::critico, "DORVA", q(core::plataforma::describir(e)), this);
        } catch (...) {
        }
    } catch (...) {
        try {
            aviso(TipoAviso::critico, "DORVA", core::plataforma::ERROR_DESCONOCIDO, this);
        } catch (...) {
        }
    }
}

}  // namespace app

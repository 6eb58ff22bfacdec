#include "app/ventana_principal.hpp"

#include "app/tamano_ventana.hpp"

#include "core/plataforma/errores.hpp"
#include "core/plataforma/formato.hpp"
#include "core/plataforma/rutas.hpp"
#include "ui/estilo.hpp"
#include "ui/hilo_importacion.hpp"

#include <SQLiteCpp/SQLiteCpp.h>

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QPixmap>
#include <QStatusBar>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

namespace app {

namespace {

const char* const TITULO_TRABAJANDO = "DORVA está trabajando";
const char* const TITULO_PENDIENTE = "Análisis comercial pendiente";
constexpr int EMPRESA = 1;

struct FilaNavegacion {
    const char* texto;
    const char* clave;
    void (VentanaPrincipal::*operacion)();
};

QString q(const std::string& s) { return QString::fromStdString(s); }

bool es_texto(const Registro& r, const char* clave, const char* valor) {
    return r.is_object() && r.contains(clave) && r[clave].is_string() && r[clave].get<std::string>() == valor;
}

// Whole number under `clave`, 0 when absent or not a number.
std::int64_t entero(const Registro& r, const char* clave) {
    if (!r.is_object() || !r.contains(clave)) return 0;
    const auto& v = r[clave];
    if (v.is_number_integer()) return v.get<std::int64_t>();
    if (v.is_number_float()) return static_cast<std::int64_t>(v.get<double>());
    if (v.is_string()) {
        try {
            return std::stoll(v.get<std::string>());
        } catch (...) {
            return 0;
        }
    }
    return 0;
}

double real(const Registro& r, const char* clave) {
    if (!r.is_object() || !r.contains(clave) || !r[clave].is_number()) return 0.0;
    return r[clave].get<double>();
}

std::string plano(const Registro& r, const char* clave) {
    return detalle::texto_plano(r.is_object() && r.contains(clave) ? r[clave] : Registro());
}

}  // namespace

// ============================================================ frame

VentanaPrincipal::VentanaPrincipal(Dependencias dependencias) : QMainWindow(nullptr), dep_(std::move(dependencias)) {
    setWindowTitle("DORVA");
    // 1450 x 900, or the free area of a smaller screen (never below the minimum).
    setMinimumSize(TAMANO_MINIMO_VENTANA);
    ajustar_a_pantalla(*this);
    construir_mesa();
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
    descriptor_empresa = new QLabel("");
    descriptor_empresa->setObjectName("descriptorOrbel");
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
    logo_empresa->setFixedSize(34, 34);
    logo_empresa->hide();
    layout_barra->addWidget(logo_empresa, 0, Qt::AlignVCenter);
    actualizar_marca(dep_.servicios.obtener_identidad());

    layout_raiz->addWidget(barra);
    stack = new QStackedWidget;
    layout_raiz->addWidget(stack, 1);
    setCentralWidget(raiz);

    construir_resumen();
    pantalla_inicio = dep_.pantallas.datos(
        [this](const QString& ruta) { en_guardia([this, ruta] { procesar_archivo(ruta); }); },
        [this] { en_guardia([this] { eliminar_datos_demo(); }); });
    forecast_controller = dep_.pantallas.controlador_pronostico(carpeta(), this);
    pantalla_pronostico = dep_.pantallas.pronostico(forecast_controller);
    pantalla_configuracion = dep_.pantallas.configuracion();
    connect(pantalla_configuracion, &ui::PantallaConfiguracionBase::identidad_actualizada, this,
            [this](const QVariantMap& identidad) { en_guardia([this, identidad] { actualizar_marca(identidad); }); });

    stack->addWidget(pantalla_resumen);
    stack->addWidget(pantalla_inicio);
    stack->addWidget(pantalla_pronostico);
    stack->addWidget(pantalla_configuracion);

    aplicar_estilos_mesa();
    mostrar_resumen();
}

void VentanaPrincipal::construir_resumen() {
    pantalla_resumen = dep_.pantallas.resumen();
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

void VentanaPrincipal::actualizar_marca(const QVariantMap& identidad) {
    const QString nombre =
        identidad.contains("nombre") ? identidad.value("nombre").toString() : QStringLiteral("Mi comercializadora");
    if (descriptor_empresa) descriptor_empresa->setText(QString::fromUtf8("by Brantel  ·  ") + nombre.toUpper());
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
        const QString ruta = identidad.value("logo").toString();
        QPixmap pixmap;
        if (!ruta.isEmpty()) pixmap.load(ruta);
        if (!pixmap.isNull()) {
            logo_empresa->setPixmap(pixmap.scaled(34, 34, Qt::KeepAspectRatio, Qt::SmoothTransformation));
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
    auto* equipo = dep_.pantallas.equipo();
    connect(equipo, &ui::PantallaMiEquipoBase::abrir_agenda, this,
            [this] { en_guardia([this] { mostrar_agenda(QString()); }); });
    connect(equipo, &ui::PantallaMiEquipoBase::abrir_seguimiento, this,
            [this] { en_guardia([this] { mostrar_seguimiento(QStringLiteral("TODOS")); }); });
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
        auto* agenda = dep_.pantallas.agenda();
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
            const int i = bandeja->findData(grupo);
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
    mostrar_equipo();
    if (!pantalla_equipo) return;
    if (pantalla_equipo->ofrece_abrir_oportunidad()) {
        pantalla_equipo->abrir_oportunidad_desde_seguimiento(oportunidad);
    } else {
        aviso(TipoAviso::advertencia, "Abrir oportunidad",
              "La versión actual de OPORTUNIDADES no admite navegación directa.", this);
    }
}

void VentanaPrincipal::mostrar_resultados() {
    if (!pantalla_resultados) {
        auto* resultados = dep_.pantallas.resultados(this);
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

// ============================================================ import flow

void VentanaPrincipal::paso_importacion(const char* titulo_error, const char* mensaje, std::function<void()> trabajo,
                                       std::function<void()> guardar, std::function<void()> continuar) {
    if (_hilo_importacion) {
        aviso(TipoAviso::informacion, TITULO_TRABAJANDO, "Espera a que termine la operación en curso.", this);
        return;
    }
    // The window keeps painting while the step works: the wait cursor, the
    // status line and the disabled screens tell the user it is busy.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const QString texto_estado = QString::fromUtf8(mensaje);
    statusBar()->showMessage(texto_estado);
    stack->setEnabled(false);
    auto* hilo = new ui::HiloImportacion(std::move(trabajo), this);
    _hilo_importacion = hilo;
    connect(hilo, &ui::HiloImportacion::terminado, this,
            [this, hilo, texto_estado, titulo_error, guardar = std::move(guardar), continuar = std::move(continuar)] {
                _hilo_importacion = nullptr;
                hilo->deleteLater();
                stack->setEnabled(true);
                if (statusBar()->currentMessage() == texto_estado) statusBar()->clearMessage();
                try {
                    // What the step produced before any failure is kept, as the
                    // window's attributes of the import.
                    if (guardar) guardar();
                    hilo->relanzar_error();
                    continuar();
                } catch (const std::exception& e) {
                    aviso(TipoAviso::critico, QString::fromUtf8(titulo_error), QString::fromUtf8(e.what()), this);
                } catch (...) {
                    aviso(TipoAviso::critico, QString::fromUtf8(titulo_error), "Error desconocido.", this);
                }
                QApplication::restoreOverrideCursor();
            });
    hilo->start();
}

void VentanaPrincipal::procesar_archivo(const QString& ruta) {
    ruta_archivo = ruta;
    struct Paso {
        std::optional<std::any> informacion;
        std::vector<std::string> columnas;
        std::optional<std::any> propuestas;
    };
    auto paso = std::make_shared<Paso>();
    const Servicios& s = dep_.servicios;
    paso_importacion(
        "Error al leer archivo", "Leyendo el archivo de ventas…",
        [paso, r = ruta.toStdString(), gate = s.comprobar_archivo, inspeccionar = s.inspeccionar_archivo,
         columnas = s.columnas_archivo, proponer = s.proponer_mapeo] {
            gate(r);
            paso->informacion = inspeccionar(r);
            paso->columnas = columnas(*paso->informacion);
            paso->propuestas = proponer(*paso->informacion);
        },
        [this, paso] {
            if (paso->informacion) informacion_archivo = *paso->informacion;
            if (paso->propuestas) propuestas = *paso->propuestas;
        },
        [this, paso] {
            if (pantalla_mapeo) {
                stack->removeWidget(pantalla_mapeo);
                pantalla_mapeo->deleteLater();
                pantalla_mapeo = nullptr;
            }
            auto* mapeo = dep_.pantallas.mapeo(paso->columnas, propuestas);
            connect(mapeo, &ui::PantallaMapeoBase::volver_solicitado, this,
                    [this] { en_guardia([this] { mostrar_datos(); }); });
            connect(mapeo, &ui::PantallaMapeoBase::continuar_solicitado, this,
                    [this](const ui::MapeoUsuario& m) { en_guardia([this, m] { recibir_mapeo(m); }); });
            pantalla_mapeo = mapeo;
            stack->addWidget(mapeo);
            stack->setCurrentWidget(mapeo);
        });
}

void VentanaPrincipal::recibir_mapeo(const ui::MapeoUsuario& mapeo) {
    mapeo_usuario = mapeo;
    struct Paso {
        std::optional<std::any> propuestas_finales;
        std::optional<std::any> datos_origen;
        std::optional<std::string> hash_validado;
        std::optional<ResultadoValidacion> validacion;
    };
    auto paso = std::make_shared<Paso>();
    const Servicios& s = dep_.servicios;
    paso_importacion(
        "Error durante la validación", "Leyendo y validando el archivo de ventas…",
        [paso, ajustes = mapeo, propuestas = propuestas, ruta = ruta_archivo.value_or(QString()).toStdString(),
         aplicar = s.aplicar_ajustes_usuario, hash = s.hash_archivo, leer = s.leer_datos,
         validar = s.preparar_validacion]() mutable {
            paso->propuestas_finales = aplicar(propuestas, ajustes);
            const std::string digest_validacion = hash(ruta);
            paso->datos_origen = leer(ruta);
            if (hash(ruta) != digest_validacion) {
                throw core::plataforma::ErrorValor("El archivo cambió durante la lectura. Selecciónalo nuevamente.");
            }
            paso->hash_validado = digest_validacion;
            paso->validacion = validar(*paso->datos_origen, *paso->propuestas_finales);
        },
        [this, paso] {
            if (paso->propuestas_finales) propuestas_finales = *paso->propuestas_finales;
            if (paso->datos_origen) datos_origen = *paso->datos_origen;
            if (paso->hash_validado) hash_archivo_validado = *paso->hash_validado;
            if (paso->validacion) datos_clasificados = paso->validacion->clasificados;
        },
        [this, paso] {
            if (pantalla_validacion) {
                stack->removeWidget(pantalla_validacion);
                pantalla_validacion->deleteLater();
                pantalla_validacion = nullptr;
            }
            auto* validacion = dep_.pantallas.validacion(paso->validacion->resumen, paso->validacion->movimientos);
            connect(validacion, &ui::PantallaValidacionBase::volver_solicitado, this,
                    [this] { en_guardia([this] { volver_mapeo(); }); });
            connect(validacion, &ui::PantallaValidacionBase::continuar_solicitado, this,
                    [this] { en_guardia([this] { validacion_confirmada(); }); });
            pantalla_validacion = validacion;
            stack->addWidget(validacion);
            stack->setCurrentWidget(validacion);
        });
}

void VentanaPrincipal::volver_mapeo() {
    if (pantalla_mapeo) stack->setCurrentWidget(pantalla_mapeo);
}

void VentanaPrincipal::validacion_confirmada() {
    auto resultado = std::make_shared<Registro>();
    const Servicios& s = dep_.servicios;
    paso_importacion(
        "Error durante la importación", "Guardando la carga en el histórico…",
        [resultado, importar = s.importar_desde_interfaz, ruta = ruta_archivo.value_or(QString()).toStdString(),
         finales = propuestas_finales, clasificados = datos_clasificados,
         hash = hash_archivo_validado.value_or("")] {
            *resultado = importar(ruta, "EMPRESA PRUEBA", finales, clasificados, hash);
        },
        {},
        [this, resultado] { informar_importacion(*resultado); });
}

void VentanaPrincipal::informar_importacion(const Registro& resultado) {
    if (es_texto(resultado, "estado", "DUPLICADO")) {
        const std::string texto = "Este archivo ya forma parte del histórico de DORVA.\n\nCarga existente: " +
                                  plano(resultado, "carga_id") + "\nArchivo: " +
                                  plano(resultado, "nombre_archivo") + "\nFecha de carga: " +
                                  plano(resultado, "fecha_carga") + "\n\nNo se duplicó información.";
        aviso(TipoAviso::informacion, "Archivo ya procesado", q(texto), this);
        pantalla_inicio->actualizar_datos();
        mostrar_datos();
    } else {
        std::string texto =
            "El archivo fue incorporado correctamente al histórico.\n\nCarga: " + plano(resultado, "carga_id") +
            "\nTipo: " + plano(resultado, "tipo_carga") +
            "\n\nFilas importadas: " + core::plataforma::miles_entero(entero(resultado, "filas_insertadas")) +
            "\nFilas excluidas: " + core::plataforma::miles_entero(entero(resultado, "filas_excluidas")) +
            "\nVENTA: " + core::plataforma::miles_entero(entero(resultado, "lineas_venta")) +
            "\nAJUSTE: " + core::plataforma::miles_entero(entero(resultado, "lineas_ajuste")) +
            "\n\nVenta sin impuestos: $" + core::plataforma::miles(real(resultado, "venta_neta"), 2) +
            "\nVenta con impuestos: $" + core::plataforma::miles(real(resultado, "venta_con_impuestos"), 2) +
            "\n\nLa carga ya está guardada. DORVA analizará automáticamente qué oportunidades cambiaron sin "
            "bloquear la interfaz.";
        // Lines that could not be stored (e.g. without a date) are said, never hidden.
        std::string avisos;
        if (resultado.contains("advertencias") && resultado["advertencias"].is_array()) {
            for (const auto& a : resultado["advertencias"]) avisos += "\n" + detalle::texto_plano(a);
        }
        if (!avisos.empty()) texto += "\n\nAvisos:" + avisos;
        aviso(TipoAviso::informacion, "Carga completada", q(texto), this);
        pantalla_inicio->actualizar_datos();
        mostrar_datos();
        iniciar_analisis_comercial_carga(entero(resultado, "carga_id"));
        try {
            forecast_controller->notify_import_committed();
        } catch (...) {
            // A failure of the forecast side never reaches the user nor undoes the import.
        }
    }
}

// ============================================================ analysis

void VentanaPrincipal::habilitar_boton_archivo(bool habilitado) {
    if (pantalla_inicio) {
        if (QPushButton* boton = pantalla_inicio->boton_archivo()) boton->setEnabled(habilitado);
    }
}

void VentanaPrincipal::iniciar_trabajador(std::optional<std::int64_t> carga_id) {
    auto* trabajador = new AnalizadorCargaComercial(dep_.servicios, EMPRESA, carga_id, this);
    _analizador_carga = trabajador;
    if (carga_id) cargas_intentadas_.insert(*carga_id);
    connect(trabajador, &AnalizadorCargaComercial::progreso, this,
            [this](const QString& mensaje) { statusBar()->showMessage(mensaje); });
    connect(trabajador, &AnalizadorCargaComercial::terminado, this,
            [this](const Registro& resultado) { _analisis_comercial_terminado(resultado); });
    trabajador->start();
}

void VentanaPrincipal::iniciar_analisis_comercial_carga(std::int64_t carga_id) {
    if (_analizador_carga && _analizador_carga->isRunning()) {
        aviso(TipoAviso::informacion, "DORVA está analizando",
              "Ya existe un análisis comercial en curso. Espera a que termine antes de cargar otro archivo.", this);
        return;
    }
    habilitar_boton_archivo(false);
    statusBar()->showMessage("DORVA está recalculando motores y comparando oportunidades…");
    iniciar_trabajador(carga_id);
}

void VentanaPrincipal::verificar_baseline_comercial() {
    if (_analizador_carga && _analizador_carga->isRunning()) return;
    const std::filesystem::path ruta = dep_.servicios.ruta_base();
    std::error_code ec;
    if (!std::filesystem::is_regular_file(ruta, ec)) return;
    try {
        std::optional<std::int64_t> pendiente;
        std::optional<std::string> ultima_venta;
        std::optional<std::string> ultimo_corte;
        {
            SQLite::Database con(core::plataforma::uri_solo_lectura(ruta), SQLite::OPEN_READONLY | SQLite::OPEN_URI);
            con.setBusyTimeout(5000);
            std::set<std::string> tablas;
            SQLite::Statement nombres(con, "SELECT name FROM sqlite_master WHERE type='table'");
            while (nombres.executeStep()) tablas.insert(nombres.getColumn(0).getString());
            if (tablas.count("analisis_cargas")) {
                SQLite::Statement cargas(con,
                                         "SELECT carga_id FROM analisis_cargas WHERE empresa_id=1 AND estado_analisis "
                                         "IN ('PENDIENTE','ERROR') ORDER BY carga_id");
                while (cargas.executeStep()) {
                    if (cargas.getColumn(0).isNull()) continue;
                    const std::int64_t id = cargas.getColumn(0).getInt64();
                    // A load already tried in this run waits for the next start.
                    if (cargas_intentadas_.count(id)) continue;
                    pendiente = id;
                    break;
                }
            }
            SQLite::Statement venta(con,
                                    "SELECT MAX(date(fecha)) FROM ventas WHERE empresa_id=1 AND "
                                    "tratamiento_movimiento='VENTA'");
            if (venta.executeStep() && !venta.getColumn(0).isNull()) ultima_venta = venta.getColumn(0).getString();
            SQLite::Statement corte(con, "SELECT MAX(date(fecha_corte_datos)) FROM ejecuciones_orbel WHERE empresa_id=1");
            if (corte.executeStep() && !corte.getColumn(0).isNull()) ultimo_corte = corte.getColumn(0).getString();
        }
        if (pendiente) {
            habilitar_boton_archivo(false);
            statusBar()->showMessage(q("DORVA está retomando el análisis de la carga " + std::to_string(*pendiente) +
                                       "…"));
            iniciar_trabajador(*pendiente);
            return;
        }
        if (ultima_venta && (!ultimo_corte || ultima_venta->substr(0, 10) > ultimo_corte->substr(0, 10))) {
            // A recalculation that left the cut where it was is not repeated in this run.
            const std::string clave = ultima_venta->substr(0, 10) + "|" + ultimo_corte.value_or("").substr(0, 10);
            if (ultimo_recalculo_ == clave) return;
            ultimo_recalculo_ = clave;
            habilitar_boton_archivo(false);
            statusBar()->showMessage("DORVA está actualizando el análisis comercial al último corte de ventas…");
            iniciar_trabajador(std::nullopt);
        }
    } catch (...) {
        // The check never reports: the window stays idle.
    }
}

void VentanaPrincipal::_analisis_comercial_terminado(const Registro& resultado) {
    const bool completado = es_texto(resultado, "estado", "COMPLETADO");
    const bool con_carga = resultado.is_object() && resultado.contains("carga_id") && !resultado["carga_id"].is_null();
    try {
        habilitar_boton_archivo(true);
        pantalla_inicio->actualizar_datos();
        if (completado) {
            std::vector<std::string> advertencias;
            if (resultado.contains("advertencias") && resultado["advertencias"].is_array()) {
                for (const auto& a : resultado["advertencias"]) advertencias.push_back(detalle::texto_plano(a));
            }
            const Registro calidad =
                resultado.contains("calidad_datos") ? resultado["calidad_datos"] : Registro::object();
            const std::string frase = dep_.servicios.resumen_calidad(calidad);
            std::string estado = "Análisis comercial completado.";
            for (const auto& a : advertencias) estado += " " + a;
            statusBar()->showMessage(q(estado), 12000);
            if (con_carga) {
                std::string texto = "DORVA terminó de analizar la carga " + plano(resultado, "carga_id") +
                                    ".\n\nOportunidades afectadas: " +
                                    core::plataforma::miles_entero(entero(resultado, "oportunidades_afectadas")) +
                                    "\nCubiertas / resueltas: " + core::plataforma::miles_entero(entero(resultado, "cubiertas")) +
                                    "\nMejora parcial: " + core::plataforma::miles_entero(entero(resultado, "mejoras_parciales")) +
                                    "\nSiguen pendientes: " +
                                    core::plataforma::miles_entero(entero(resultado, "siguen_pendientes")) +
                                    "\nNuevas alertas: " + core::plataforma::miles_entero(entero(resultado, "nuevas_alertas"));
                if (!frase.empty()) texto += "\n\n" + frase;
                if (!advertencias.empty()) {
                    texto += "\n";
                    for (const auto& a : advertencias) texto += "\n" + a;
                }
                aviso(TipoAviso::informacion, "Análisis comercial completado", q(texto), this);
            }
        } else if (con_carga) {
            statusBar()->showMessage("La carga quedó guardada; el análisis comercial requiere reintento.", 12000);
            aviso(TipoAviso::advertencia, TITULO_PENDIENTE,
                  "Las ventas quedaron guardadas correctamente, pero DORVA no pudo terminar el recalculo. El detalle "
                  "quedó registrado para reintento.",
                  this);
        } else {
            statusBar()->showMessage("No se pudo actualizar el análisis comercial al último corte.", 12000);
            aviso(TipoAviso::advertencia, TITULO_PENDIENTE,
                  "DORVA no pudo actualizar el análisis al último corte de ventas. Los datos no se alteraron y el "
                  "análisis podrá reintentarse.",
                  this);
        }
    } catch (const std::exception& e) {
        aviso(TipoAviso::critico, TITULO_PENDIENTE, q(core::plataforma::describir(e)), this);
    }
    if (completado) {
        try {
            QPointer<ui::PantallaResumenBase> resumen = pantalla_resumen;
            QTimer::singleShot(250, this, [resumen] {
                try {
                    if (resumen) resumen->cargar();
                } catch (...) {
                }
            });
        } catch (...) {
        }
        try {
            if (pantalla_resultados) {
                pantalla_resultados->invalidar();
                if (stack->currentWidget() == pantalla_resultados) {
                    QTimer::singleShot(150, this, [this] {
                        try {
                            if (pantalla_resultados) pantalla_resultados->cargar(true);
                        } catch (...) {
                        }
                    });
                }
            }
        } catch (...) {
        }
    }
    if (_analizador_carga) {
        // Its last act was to emit this result: wait for run() to return before deleting it.
        _analizador_carga->wait();
        _analizador_carga->deleteLater();
        _analizador_carga = nullptr;
    }
    QTimer::singleShot(700, this, [this] { en_guardia([this] { verificar_baseline_comercial(); }); });
}

// ============================================================ demo removal

bool VentanaPrincipal::ocupado() const {
    if (_analizador_carga) return true;
    if (forecast_controller && (forecast_controller->tiene_trabajo() || forecast_controller->tiene_pendientes())) {
        return true;
    }
    for (const QThread* hilo : findChildren<QThread*>()) {
        if (hilo->isRunning()) return true;
    }
    return pantalla_inicio && pantalla_inicio->lector_activo();
}

void VentanaPrincipal::eliminar_datos_demo() {
    if (ocupado()) {
        aviso(TipoAviso::informacion, TITULO_TRABAJANDO,
              "Espera a que terminen las consultas y el análisis antes de eliminar la Demo.", this);
        return;
    }
    if (!dep_.dialogos.confirmar_eliminar_demo(this)) return;
    if (ocupado()) {
        aviso(TipoAviso::informacion, TITULO_TRABAJANDO, "Espera a que termine la operación en curso.", this);
        return;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        const std::string respaldo = dep_.servicios.eliminar_demo();
        _reiniciar_vistas_tras_demo();
        aviso(TipoAviso::informacion, "Datos de demostración eliminados",
              q("DORVA está listo para cargar los datos de tu empresa.\n\nRespaldo: " + respaldo), this);
    } catch (const std::exception& e) {
        aviso(TipoAviso::critico, "No se eliminó la Demo", QString::fromUtf8(e.what()), this);
    } catch (...) {
        aviso(TipoAviso::critico, "No se eliminó la Demo", "Error desconocido.", this);
    }
    QApplication::restoreOverrideCursor();
    pantalla_inicio->actualizar_datos();
}

void VentanaPrincipal::_reiniciar_vistas_tras_demo() {
    auto soltar = [this](auto*& campo) {
        if (campo) {
            stack->removeWidget(campo);
            campo->deleteLater();
        }
        campo = nullptr;
    };
    soltar(pantalla_resumen);
    pantalla_pulso = nullptr;
    soltar(pantalla_equipo);
    soltar(pantalla_agenda);
    // The board lives inside MI EQUIPO: dropping that screen drops it.
    pantalla_seguimiento = nullptr;
    soltar(pantalla_resultados);
    soltar(pantalla_pronostico);
    soltar(pantalla_mapeo);
    soltar(pantalla_validacion);

    if (forecast_controller) forecast_controller->deleteLater();
    forecast_controller = dep_.pantallas.controlador_pronostico(carpeta(), this);
    construir_resumen();
    pantalla_pronostico = dep_.pantallas.pronostico(forecast_controller);
    stack->addWidget(pantalla_resumen);
    stack->addWidget(pantalla_pronostico);
    _pronostico_primera_carga = false;

    ruta_archivo.reset();
    informacion_archivo.reset();
    propuestas.reset();
    propuestas_finales.reset();
    mapeo_usuario.reset();
    datos_origen.reset();
    datos_clasificados.reset();
    hash_archivo_validado.reset();

    pantalla_inicio->fijar_ruta_archivo(std::nullopt);
    if (QLabel* archivo = pantalla_inicio->archivo()) {
        archivo->setText(QString::fromUtf8("Aún no has elegido un archivo"));
        archivo->setToolTip(QString());
    }
    seleccionar_navegacion("datos");
    stack->setCurrentWidget(pantalla_inicio);
}

// ============================================================ closing

bool VentanaPrincipal::hay_lector_activo() const {
    // A file being read or committed holds the window like a screen reader.
    if (_hilo_importacion) return true;
    if (pantalla_pulso && pantalla_pulso->cargador_activo()) return true;
    if (pantalla_resumen && pantalla_resumen->lector_activo()) return true;
    if (pantalla_inicio && pantalla_inicio->lector_activo()) return true;
    if (pantalla_agenda && (pantalla_agenda->cargador_activo() || pantalla_agenda->cargador_evidencia_activo())) {
        return true;
    }
    if (pantalla_seguimiento && pantalla_seguimiento->cargador_agenda_activo()) return true;
    if (pantalla_resultados && pantalla_resultados->lector_activo()) return true;
    if (pantalla_equipo) {
        if (pantalla_equipo->lector_activo()) return true;
        if (auto* tablero = pantalla_equipo->panel_seguimiento_integrado(); tablero && tablero->cargador_agenda_activo()) {
            return true;
        }
    }
    return false;
}

void VentanaPrincipal::closeEvent(QCloseEvent* evento) {
    try {
        if (_analizador_carga && _analizador_carga->isRunning()) {
            aviso(TipoAviso::informacion, TITULO_TRABAJANDO,
                  "El análisis comercial de la última carga sigue en curso. Espera a que termine.", this);
            evento->ignore();
            return;
        }
        if (forecast_controller && forecast_controller->is_busy()) {
            aviso(TipoAviso::informacion, TITULO_TRABAJANDO,
                  "Pronóstico está actualizando sus registros. Espera a que termine.", this);
            evento->ignore();
            return;
        }
        if (hay_lector_activo()) {
            aviso(TipoAviso::informacion, TITULO_TRABAJANDO, "Hay una carga en curso.\nEspera a que termine para cerrar.",
                  this);
            evento->ignore();
            return;
        }
    } catch (const std::exception& e) {
        aviso(TipoAviso::critico, TITULO_TRABAJANDO, q(core::plataforma::describir(e)), this);
    }
    // Work the rule does not consult (other readers) must end before its objects go away.
    detener_hilos();
    QMainWindow::closeEvent(evento);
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
            aviso(TipoAviso::critico, "DORVA", "Exception: error desconocido", this);
        } catch (...) {
        }
    }
}

}  // namespace app

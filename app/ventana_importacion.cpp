// The import flow of the main window: a sales file is inspected and mapped,
// read and validated, then committed; each long step runs off the interface
// thread and the screens of the flow replace each other in the stack.
#include "app/ventana_principal.hpp"

#include "app/ventana_comun.hpp"
#include "core/plataforma/errores.hpp"
#include "core/plataforma/mensajes_error.hpp"
#include "core/plataforma/formato.hpp"
#include "core/servicios/evolucion/analisis_pendiente.hpp"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QStatusBar>

namespace app {

using ventana::q;
using ventana::TITULO_TRABAJANDO;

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
                // What the step saved is safe once its thread ended: a close
                // asked meanwhile waits for nothing more (its report is left
                // out, the load's analysis to the next start), and one
                // asked while the report is up closes it with the window.
                guardando_carga_ = false;
                // The wait for another process is over, whichever way it ended.
                if (!texto_espera_turno_.isEmpty() && statusBar()->currentMessage() == texto_espera_turno_)
                    statusBar()->clearMessage();
                texto_espera_turno_.clear();
                if (caja_espera_turno_) {
                    caja_espera_turno_->disconnect();
                    if (auto* d = qobject_cast<QDialog*>(caja_espera_turno_.data())) d->done(QDialog::Accepted);
                    else caja_espera_turno_->close();
                }
                stack->setEnabled(true);
                if (statusBar()->currentMessage() == texto_estado) statusBar()->clearMessage();
                try {
                    // What the step produced before any failure is kept, as the
                    // window's attributes of the import.
                    if (guardar) guardar();
                    hilo->relanzar_error();
                    continuar();
                } catch (const core::servicios::analisis_pendiente::TurnoCancelado& e) {
                    // The user stopped waiting for another process: nothing was
                    // stored, and a close asked meanwhile is the user's to ask again.
                    guardado_rechazado();
                    aviso(TipoAviso::informacion, "Importación cancelada", QString::fromUtf8(e.what()), this);
                } catch (const core::plataforma::ErrorCargaRepetida& e) {
                    // Nothing failed: the file is in the store already, and is no longer the one chosen.
                    olvidar_archivo();
                    if (!cierre_pedido_) {
                        aviso(TipoAviso::informacion, "Archivo ya procesado", QString::fromUtf8(e.what()), this);
                        mostrar_datos();
                    }
                } catch (const std::exception& e) {
                    // Refused: said over the open window, the close asked meanwhile dropped.
                    guardado_rechazado();
                    aviso(TipoAviso::critico, QString::fromUtf8(titulo_error),
                          QString::fromStdString(core::plataforma::explicar(e)), this);
                } catch (...) {
                    guardado_rechazado();
                    aviso(TipoAviso::critico, QString::fromUtf8(titulo_error), "Error desconocido.", this);
                }
                QApplication::restoreOverrideCursor();
                // A close asked meanwhile goes on now.
                if (cierre_pedido_) cerrar_si_se_pidio();
            });
    hilo->iniciar();
}

void VentanaPrincipal::olvidar_archivo() {
    ruta_archivo.reset();
    informacion_archivo.reset();
    propuestas.reset();
    propuestas_finales.reset();
    mapeo_usuario.reset();
    elecciones_lectura.clear();
    datos_origen.reset();
    datos_clasificados.reset();
    lecturas_validadas.reset();
    hash_archivo_validado.reset();
    pantalla_inicio->fijar_ruta_archivo(std::nullopt);
    if (QLabel* archivo = pantalla_inicio->archivo()) {
        archivo->setText(QString::fromUtf8("Aún no has elegido un archivo"));
        archivo->setToolTip(QString());
    }
}

void VentanaPrincipal::procesar_archivo(const QString& ruta) {
    ruta_archivo = ruta;
    elecciones_lectura.clear();
    struct Paso {
        InformacionArchivoPtr informacion;
        PropuestasPtr propuestas;
    };
    auto paso = std::make_shared<Paso>();
    const ServiciosImportacion& s = dep_.servicios.importacion;
    paso_importacion(
        "Error al leer archivo", "Leyendo el archivo de ventas…",
        [paso, r = ruta.toStdString(), gate = s.comprobar_archivo, inspeccionar = s.inspeccionar_archivo,
         proponer = s.proponer_mapeo] {
            gate(r);
            paso->informacion = inspeccionar(r);
            paso->propuestas = proponer(*paso->informacion);
        },
        [this, paso] {
            if (paso->informacion) informacion_archivo = paso->informacion;
            if (paso->propuestas) propuestas = paso->propuestas;
        },
        [this, paso] {
            if (pantalla_mapeo) {
                stack->removeWidget(pantalla_mapeo);
                pantalla_mapeo->deleteLater();
                pantalla_mapeo = nullptr;
            }
            auto* mapeo = dep_.pantallas.mapeo(paso->informacion->columnas, *propuestas);
            connect(mapeo, &ui::PantallaMapeoBase::volver_solicitado, this,
                    [this] { en_guardia([this] { mostrar_datos(); }); });
            connect(mapeo, &ui::PantallaMapeoBase::continuar_solicitado, this,
                    [this](const ui::MapeoUsuario& m) { en_guardia([this, m] { recibir_mapeo(m); }); });
            pantalla_mapeo = mapeo;
            stack->addWidget(mapeo);
            stack->setCurrentWidget(mapeo);
        });
}

void VentanaPrincipal::recibir_mapeo(const ui::MapeoUsuario& mapeo, std::optional<Elecciones> elegidas) {
    mapeo_usuario = mapeo;
    const Elecciones elecciones_paso = elegidas ? std::move(*elegidas) : elecciones_lectura;
    struct Paso {
        PropuestasPtr propuestas_finales;
        TablaPtr datos_origen;
        std::optional<std::string> hash_validado;
        std::optional<ResultadoValidacion> validacion;
        core::cargador_ui::RevisionCargaNueva revision;
    };
    auto paso = std::make_shared<Paso>();
    const ServiciosImportacion& s = dep_.servicios.importacion;
    paso_importacion(
        "Error durante la validación", "Leyendo y validando el archivo de ventas…",
        [paso, ajustes = mapeo, propuestas = propuestas, ruta = ruta_archivo.value_or(QString()).toStdString(),
         aplicar = s.aplicar_ajustes_usuario, hash = s.hash_archivo, leer = s.leer_datos,
         validar = s.preparar_validacion, comprobar_nueva = s.comprobar_carga_nueva, elecciones = elecciones_paso] {
            if (!propuestas) throw core::plataforma::ErrorValor("No hay un archivo elegido para validar.");
            paso->propuestas_finales = aplicar(propuestas, ajustes);
            const std::string digest_validacion = hash(ruta);
            paso->datos_origen = leer(ruta);
            if (hash(ruta) != digest_validacion) {
                throw core::plataforma::ErrorValor("El archivo cambió durante la lectura. Selecciónalo nuevamente.");
            }
            paso->hash_validado = digest_validacion;
            paso->validacion = validar(*paso->datos_origen, *paso->propuestas_finales, elecciones);
            // A file that adds nothing is refused here, before the user is asked to import it.
            if (comprobar_nueva && paso->validacion->clasificados)
                paso->revision = comprobar_nueva(*paso->validacion->clasificados, digest_validacion);
        },
        [this, paso, elecciones_paso] {
            if (paso->propuestas_finales) propuestas_finales = paso->propuestas_finales;
            if (paso->datos_origen) datos_origen = paso->datos_origen;
            if (paso->hash_validado) hash_archivo_validado = *paso->hash_validado;
            if (paso->validacion) {
                datos_clasificados = paso->validacion->clasificados;
                lecturas_validadas = paso->validacion->lecturas;
                elecciones_lectura = elecciones_paso;
            }
            revision_carga = paso->revision;
        },
        [this, paso] {
            if (pantalla_validacion) {
                stack->removeWidget(pantalla_validacion);
                pantalla_validacion->deleteLater();
                pantalla_validacion = nullptr;
            }
            auto* validacion = dep_.pantallas.validacion(*paso->validacion->resumen, *paso->validacion->movimientos,
                                                         revision_carga.aviso);
            connect(validacion, &ui::PantallaValidacionBase::volver_solicitado, this,
                    [this] { en_guardia([this] { volver_mapeo(); }); });
            connect(validacion, &ui::PantallaValidacionBase::continuar_solicitado, this,
                    [this] { en_guardia([this] { validacion_confirmada(); }); });
            // A reading chosen for a column: the file is read and validated again with it.
            connect(validacion, &ui::PantallaValidacionBase::lectura_elegida, this,
                    [this](const QString& campo, core::calidad_datos_v3::Lectura lectura) {
                        en_guardia([this, campo, lectura] {
                            if (!mapeo_usuario) return;
                            Elecciones elecciones = elecciones_lectura;
                            elecciones.elegir(campo.toStdString(), lectura);
                            recibir_mapeo(*mapeo_usuario, std::move(elecciones));
                        });
                    });
            connect(validacion, &ui::PantallaValidacionBase::lectura_por_linea_elegida, this,
                    [this](const QString& campo) {
                        en_guardia([this, campo] {
                            if (!mapeo_usuario) return;
                            Elecciones elecciones = elecciones_lectura;
                            elecciones.elegir_por_linea(campo.toStdString());
                            recibir_mapeo(*mapeo_usuario, std::move(elecciones));
                        });
                    });
            pantalla_validacion = validacion;
            stack->addWidget(validacion);
            stack->setCurrentWidget(validacion);
        });
}

void VentanaPrincipal::volver_mapeo() {
    if (pantalla_mapeo) stack->setCurrentWidget(pantalla_mapeo);
}

void VentanaPrincipal::validacion_confirmada() {
    // Lines the store already holds written otherwise would double their
    // sales: the user says whether they go in.
    if (revision_carga.lineas_reescritas > 0 && !_hilo_importacion &&
        !dep_.dialogos.preguntar(this, q("Posibles ventas duplicadas"),
                                 q(revision_carga.aviso + "\n\n¿Quieres importar el archivo de todos modos?"))) {
        return;
    }
    auto resultado = std::make_shared<core::cargador_ui::ResultadoImportacion>();
    const ServiciosImportacion& s = dep_.servicios.importacion;
    // Another process holding the turn of the loads is waited for behind a
    // box that says so; its cancel ends the wait with nothing stored.
    auto cancelada = std::make_shared<std::atomic<bool>>(false);
    const bool sin_paso = _hilo_importacion == nullptr;
    paso_importacion(
        "Error durante la importación", "Guardando la carga en el histórico…",
        [this, cancelada, resultado, importar = s.importar_desde_interfaz,
         ruta = ruta_archivo.value_or(QString()).toStdString(), finales = propuestas_finales,
         clasificados = datos_clasificados, lecturas = lecturas_validadas, hash = hash_archivo_validado.value_or("")] {
            const core::servicios::analisis_pendiente::AvisosTurno avisos(
                [this, cancelada](const std::string& motivo) {
                    QMetaObject::invokeMethod(
                        this, [this, cancelada, texto = q(motivo)] { mostrar_espera_turno(cancelada, texto); },
                        Qt::QueuedConnection);
                },
                [cancelada] { return cancelada->load(); });
            *resultado = importar(ruta, "EMPRESA PRUEBA", finales, clasificados, lecturas, hash);
        },
        {}, [this, resultado] { informar_importacion(*resultado); });
    // Its commit, once begun, holds a close asked meanwhile until it ended.
    if (sin_paso && _hilo_importacion) guardando_carga_ = true;
}

void VentanaPrincipal::mostrar_espera_turno(const std::shared_ptr<std::atomic<bool>>& cancelada, const QString& texto) {
    // Said once per wait, and only while the commit's step still runs.
    if (caja_espera_turno_ || !_hilo_importacion || cancelada->load()) return;
    texto_espera_turno_ = texto;
    statusBar()->showMessage(texto);
    if (!dep_.dialogos.esperar) return;
    caja_espera_turno_ = dep_.dialogos.esperar(
        this, QString::fromUtf8(ventana::TITULO_TRABAJANDO),
        texto + QString::fromUtf8("\n\nLa carga se guardará en cuanto termine. Si cancelas, no se guardará nada."),
        [cancelada] { cancelada->store(true); });
}

namespace detalle {

std::string texto_carga_completada(const core::cargador_ui::ResultadoImportacion& resultado) {
    using core::plataforma::miles;
    using core::plataforma::miles_entero;
    std::string texto =
        "El archivo fue incorporado correctamente al histórico.\n\nCarga: " + std::to_string(resultado.carga_id) +
        "\nTipo: " + resultado.tipo_carga + "\n\nFilas importadas: " + miles_entero(resultado.filas_insertadas) +
        "\nFilas excluidas: " + miles_entero(resultado.filas_excluidas) +
        "\nVENTA: " + miles_entero(resultado.lineas_venta) + "\nAJUSTE: " + miles_entero(resultado.lineas_ajuste) +
        "\n\nVenta sin impuestos: " + core::plataforma::dinero(resultado.venta_neta) + "\nVenta con impuestos: " +
        (resultado.venta_con_impuestos ? core::plataforma::dinero(*resultado.venta_con_impuestos)
                                       : std::string("No disponible"));
    for (const std::int64_t anterior : resultado.cargas_anteriores)
        texto +=
            "\n\nAntes de guardarla, DORVA terminó el análisis pendiente de la carga " + std::to_string(anterior) + ".";
    // A load waiting for an earlier one is analysed after it, not now.
    texto += resultado.carga_pendiente
                 ? "\n\nLa carga ya está guardada. Su análisis " +
                       core::servicios::orquestador_evolucion_v1::texto_espera(*resultado.carga_pendiente,
                                                                               resultado.motivo_pendiente) +
                       ": DORVA analizará las cargas en orden al abrirse."
                 : std::string(
                       "\n\nLa carga ya está guardada. DORVA analizará automáticamente qué oportunidades "
                       "cambiaron sin bloquear la interfaz.");
    // Lines that could not be stored (e.g. without a date) are said, never hidden.
    std::string avisos;
    for (const auto& a : resultado.advertencias) avisos += "\n" + a;
    if (!avisos.empty()) texto += "\n\nAvisos:" + avisos;
    return texto;
}

}  // namespace detalle

void VentanaPrincipal::informar_importacion(const core::cargador_ui::ResultadoImportacion& resultado) {
    // A window about to close starts nothing more and waits for no report
    // the user would not read: a load stored has its analysis pending in the
    // store (as the box of the close said), and the next start runs it.
    if (cierre_pedido_ || cerrada_) {
        if (resultado.estado != "DUPLICADO")
            qInfo("DORVA: la carga %lld quedó guardada; su análisis comercial se hará al abrir DORVA de nuevo.",
                  static_cast<long long>(resultado.carga_id));
        return;
    }
    if (resultado.estado == "DUPLICADO") {
        const std::string texto = "Este archivo ya forma parte del histórico de DORVA.\n\nCarga existente: " +
                                  std::to_string(resultado.carga_id) + "\nArchivo: " + resultado.nombre_archivo +
                                  "\nFecha de carga: " + resultado.fecha_carga.value_or("None") +
                                  "\n\nNo se duplicó información.";
        olvidar_archivo();
        aviso(TipoAviso::informacion, "Archivo ya procesado", q(texto), this);
        pantalla_inicio->actualizar_datos();
        mostrar_datos();
        return;
    }
    const std::string texto = detalle::texto_carga_completada(resultado);
    aviso(TipoAviso::informacion, "Carga completada", q(texto), this);
    // Closed while the report was up: the analysis waits for the next start.
    if (cierre_pedido_ || cerrada_) return;
    pantalla_inicio->actualizar_datos();
    mostrar_datos();
    emit this->avisos->carga_confirmada(resultado.carga_id);
    // A load waiting for an earlier one is analysed after it, at the next start.
    if (resultado.carga_pendiente) cargas_intentadas_.insert(*resultado.carga_pendiente);
    else iniciar_analisis_comercial_carga(resultado.carga_id);
    try {
        forecast_controller->notify_import_committed();
    } catch (...) {
        // A failure of the forecast side never reaches the user nor undoes the import.
    }
}

}  // namespace app

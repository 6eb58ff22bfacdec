// The commercial analysis of the main window: the worker after a commit,
// the start-up catch-up of pending loads and of a cut behind the sales, and
// the report of each result, in boxes that never hold the next analysis back.
#include "app/ventana_principal.hpp"

#include "app/ventana_comun.hpp"
#include "core/plataforma/errores.hpp"
#include "core/plataforma/titular_candado.hpp"
#include "core/plataforma/mensajes_error.hpp"
#include "core/plataforma/formato.hpp"

#include <QDialog>
#include <QStatusBar>
#include <QTimer>

namespace app {

using ventana::q;
using ventana::TITULO_PENDIENTE;
using ventana::EMPRESA;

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
            [this](const ResultadoAnalisis& resultado) { _analisis_comercial_terminado(resultado); });
    trabajador->iniciar();
}

void VentanaPrincipal::iniciar_analisis_comercial_carga(std::int64_t carga_id) {
    if (_analizador_carga && _analizador_carga->activo()) {
        aviso(TipoAviso::informacion, "DORVA está analizando",
              "Ya existe un análisis comercial en curso. Espera a que termine antes de cargar otro archivo.", this);
        return;
    }
    habilitar_boton_archivo(false);
    statusBar()->showMessage("DORVA está recalculando motores y comparando oportunidades…");
    iniciar_trabajador(carga_id);
}

void VentanaPrincipal::verificar_baseline_comercial() {
    if (_analizador_carga && _analizador_carga->activo()) return;
    if (importacion_en_curso()) {
        // A commit in flight analyses its own load when it ends: looking now
        // could start a second analysis of that load. Look again afterwards.
        QTimer::singleShot(900, this, [this] { en_guardia([this] { verificar_baseline_comercial(); }); });
        return;
    }
    try {
        const EstadoAnalisis estado = dep_.servicios.analisis.leer_estado_analisis(EMPRESA);
        // Loads are analysed in id order: a load already tried in this run
        // waits for the next start, and so does every later one (and the
        // recalculation, which would run past them).
        if (!estado.cargas_pendientes.empty() && cargas_intentadas_.count(estado.cargas_pendientes.front())) return;
        if (!estado.cargas_en_curso.empty() &&
            (estado.cargas_pendientes.empty() || estado.cargas_en_curso.front() < estado.cargas_pendientes.front())) {
            // Another holder of the turn analyses an earlier load: the later
            // ones wait for it. Said of whoever the system names as its holder.
            const auto& titular = estado.titular_del_turno;
            const std::string carga = std::to_string(estado.cargas_en_curso.front());
            statusBar()->showMessage(
                q(core::plataforma::quien_es_al_inicio(titular) +
                  (titular && titular->de_dorva
                       ? " está analizando la carga " + carga + "; las cargas siguientes esperan a que termine."
                       : " retiene el turno de las cargas: el análisis de la carga " + carga +
                             " y de las siguientes espera a que lo suelte.")));
            return;
        }
        std::optional<std::int64_t> pendiente;
        if (!estado.cargas_pendientes.empty()) pendiente = estado.cargas_pendientes.front();
        if (pendiente) {
            habilitar_boton_archivo(false);
            statusBar()->showMessage(
                q("DORVA está retomando el análisis de la carga " + std::to_string(*pendiente) + "…"));
            iniciar_trabajador(*pendiente);
            return;
        }
        if (core::servicios::analisis_pendiente::corte_atrasado(estado)) {
            // A recalculation that left the cut where it was is not repeated in this run.
            const std::string clave =
                estado.ultima_venta->substr(0, 10) + "|" + estado.ultimo_corte.value_or("").substr(0, 10);
            if (ultimo_recalculo_ == clave) return;
            ultimo_recalculo_ = clave;
            habilitar_boton_archivo(false);
            statusBar()->showMessage("DORVA está actualizando el análisis comercial al último corte de ventas…");
            iniciar_trabajador(std::nullopt);
        }
    } catch (const std::exception& e) {
        // A store not prepared yet (no tables) has nothing to catch up on;
        // any other failure is said, and the window stays usable.
        if (std::string(e.what()).find("no such table") != std::string::npos) return;
        statusBar()->showMessage(
            q("No se pudo revisar si hay análisis comerciales pendientes: " + core::plataforma::describir(e)));
    } catch (...) {
        statusBar()->showMessage(q(std::string("No se pudo revisar si hay análisis comerciales pendientes: ") +
                                   core::plataforma::ERROR_DESCONOCIDO));
    }
}

void VentanaPrincipal::_analisis_comercial_terminado(const ResultadoAnalisis& resultado) {
    using core::plataforma::miles_entero;
    const bool completado = resultado.estado == "COMPLETADO";
    const bool con_carga = resultado.carga_id.has_value();
    // The earlier load it waits for was just tried: it waits for the next start.
    if (resultado.carga_pendiente) cargas_intentadas_.insert(*resultado.carga_pendiente);
    try {
        habilitar_boton_archivo(true);
        // A window about to close reads nothing again (see below).
        if (!cierre_pedido_) pantalla_inicio->actualizar_datos();
        if (completado && resultado.analizada_por_otro) {
            // Analysed by another DORVA process while this one waited: nothing ran here.
            statusBar()->showMessage(
                q("Otro proceso de DORVA ya analizó la carga " + std::to_string(resultado.carga_id.value_or(0)) + "."),
                12000);
        } else if (completado) {
            std::string estado = "Análisis comercial completado.";
            for (const auto& a : resultado.advertencias) estado += " " + a;
            statusBar()->showMessage(q(estado), 12000);
            if (con_carga && !resultado.error_evaluacion.empty()) {
                // The analysis stands; only the evaluation of the load's cases is missing.
                aviso_sin_esperar(TipoAviso::advertencia, "Evaluación de evolución pendiente",
                                  q("DORVA terminó de analizar la carga " + std::to_string(*resultado.carga_id) + ". " +
                                    core::servicios::orquestador_evolucion_v1::MENSAJE_SIN_EVALUACION + "\n\n" +
                                    resultado.error_evaluacion),
                                  this);
            } else if (con_carga) {
                std::string texto;
                for (const std::int64_t anterior : resultado.cargas_anteriores)
                    texto +=
                        "Antes, DORVA terminó el análisis pendiente de la carga " + std::to_string(anterior) + ".\n\n";
                texto += "DORVA terminó de analizar la carga " + std::to_string(*resultado.carga_id) +
                         ".\n\nCasos evaluados: " + miles_entero(resultado.oportunidades_base) +
                         "\nTocados por la carga: " + miles_entero(resultado.oportunidades_afectadas) +
                         "\nCubiertas / resueltas: " + miles_entero(resultado.cubiertas) +
                         "\nMejora parcial: " + miles_entero(resultado.mejoras_parciales) +
                         "\nEmpeoraron: " + miles_entero(resultado.empeoraron) +
                         "\nSiguen pendientes: " + miles_entero(resultado.siguen_pendientes) +
                         "\nNuevas alertas: " + miles_entero(resultado.nuevas_alertas);
                if (!resultado.resumen_calidad().empty()) texto += "\n\n" + resultado.resumen_calidad();
                if (!resultado.advertencias.empty()) {
                    texto += "\n";
                    for (const auto& a : resultado.advertencias) texto += "\n" + a;
                }
                aviso_sin_esperar(TipoAviso::informacion, "Análisis comercial completado", q(texto), this);
            }
        } else if (con_carga && resultado.estado == core::servicios::orquestador_evolucion_v1::ESTADO_SIN_DATOS) {
            // Nothing a retry could mend: said once, never promised again.
            statusBar()->showMessage("La carga quedó guardada sin análisis comercial.", 12000);
            aviso_sin_esperar(TipoAviso::advertencia, "Carga sin análisis comercial",
                              q("Las ventas de la carga " + std::to_string(*resultado.carga_id) +
                                " quedaron guardadas, pero no se pueden analizar.\n\n" + resultado.error),
                              this);
        } else if (con_carga && resultado.carga_pendiente) {
            statusBar()->showMessage("La carga quedó guardada; su análisis espera el de una carga anterior.", 12000);
            aviso(
                TipoAviso::advertencia, TITULO_PENDIENTE,
                q("Las ventas de la carga " + std::to_string(*resultado.carga_id) +
                  " quedaron guardadas, pero su análisis " +
                  core::servicios::orquestador_evolucion_v1::texto_espera(*resultado.carga_pendiente, resultado.error) +
                  ". DORVA analizará las cargas en orden al abrirse."),
                this);
        } else if (con_carga) {
            statusBar()->showMessage("La carga quedó guardada; el análisis comercial requiere reintento.", 12000);
            std::string texto =
                "Las ventas quedaron guardadas correctamente, pero DORVA no pudo terminar el recalculo. El detalle "
                "quedó registrado para reintento.";
            if (!resultado.error.empty()) texto += "\n\nMotivo: " + core::plataforma::describir_texto(resultado.error);
            aviso_sin_esperar(TipoAviso::advertencia, TITULO_PENDIENTE, q(texto), this);
        } else {
            statusBar()->showMessage("No se pudo actualizar el análisis comercial al último corte.", 12000);
            aviso_sin_esperar(
                TipoAviso::advertencia, TITULO_PENDIENTE,
                "DORVA no pudo actualizar el análisis al último corte de ventas. Los datos no se alteraron y el "
                "análisis podrá reintentarse.",
                this);
        }
    } catch (const std::exception& e) {
        aviso_sin_esperar(TipoAviso::critico, TITULO_PENDIENTE, q(core::plataforma::describir(e)), this);
    }
    // A window about to close reads nothing again: the reloads would only
    // hold the close the user asked for.
    if (completado && !cierre_pedido_) {
        try {
            emit avisos->analisis_terminado();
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
        // Its worker has stopped before this result came: released once the delivery ends.
        _analizador_carga->deleteLater();
        _analizador_carga = nullptr;
    }
    // The next pending load follows whatever box is open: none waits for it.
    QTimer::singleShot(700, this, [this] {
        en_guardia([this] { verificar_baseline_comercial(); });
        cerrar_si_se_pidio();
    });
}

// A close asked while something wrote (an analysis, a load's commit, a
// save, the forecast's records) is carried out once nothing writes any
// longer and no box of the user's is up (what a refused save says, a form
// opened again with what was typed); until then it is looked at again
// shortly, its box still saying what writes, and no click in between undoes
// it. Reads do not hold it: the close stops them.
void VentanaPrincipal::cerrar_si_se_pidio() {
    if (!cierre_pedido_ || (_analizador_carga && _analizador_carga->activo())) return;
    const std::string espera = escritura_en_curso();
    if (!espera.empty()) decir_espera_cierre(espera, false);
    if (!espera.empty() || quedan_cajas_abiertas()) {
        if (!sondeo_cierre_) {
            sondeo_cierre_ = true;
            QTimer::singleShot(200, this, [this] {
                sondeo_cierre_ = false;
                en_guardia([this] { cerrar_si_se_pidio(); });
            });
        }
        return;
    }
    // Nothing is left to wait for: the box goes with the window.
    close();
}

}  // namespace app

/*
 * Runs one analysis through a reader slot and hands its outcome on as a signal. A request makes
 * the slot ask for a job holding its own copies of the services and ids; the job calls analizar(),
 * and the result it returns leaves through terminado. Progress texts go from the analysis to the
 * slot's context and out through progreso.
 */
#include "app/analizador_carga_comercial.hpp"

#include "core/plataforma/errores.hpp"
#include "core/plataforma/mensajes_error.hpp"
#include "ui/kit/lectura.hpp"

namespace app {

namespace {

// The run never throws: any failure becomes the "ERROR" result.
ResultadoAnalisis analizar(const Servicios& servicios, std::int64_t empresa_id, std::optional<std::int64_t> carga_id,
                           ui::kit::ContextoLectura& contexto) {
    ResultadoAnalisis resultado;
    // Starts from a blank result so nothing half-filled goes out with the error; the blank also
    // loses the load's id, so it is put back.
    auto fallo = [&](const std::string& error) {
        resultado = ResultadoAnalisis{};
        resultado.estado = "ERROR";
        resultado.error = error;
        resultado.carga_id = carga_id;
    };
    try {
        const Progreso avisar = [&contexto](const std::string& mensaje) {
            contexto.progreso(QString::fromStdString(mensaje));
        };
        // Inside the try, so a base that cannot be prepared also ends as an "ERROR" result.
        servicios.preparar_base();
        // Presence decides, not value: an id of 0 still analyses a load, and only an empty
        // optional recalculates.
        resultado = carga_id ? servicios.analisis.analizar_carga_post_commit(empresa_id, *carga_id, avisar)
                             : servicios.analisis.recalcular_baseline(empresa_id, avisar);
    } catch (const std::exception& e) {
        fallo(core::plataforma::describir(e));
    } catch (...) {
        fallo(core::plataforma::ERROR_DESCONOCIDO);
    }
    return resultado;
}

}  // namespace

AnalizadorCargaComercial::AnalizadorCargaComercial(Servicios servicios, std::int64_t empresa_id,
                                                   std::optional<std::int64_t> carga_id, QObject* parent)
    : QObject(parent),
      servicios_(std::move(servicios)),
      empresa_id_(empresa_id),
      carga_id_(carga_id),
      ranura_(new ui::kit::RanuraLectura(nullptr, ui::kit::Solapes::descartar)) {
    qRegisterMetaType<app::ResultadoAnalisis>();
    ranura_->setParent(this);
    ranura_->configurar<ResultadoAnalisis>(
        [this] {
            // Copies the members, so the job never reads this object while it runs.
            return std::function<ResultadoAnalisis(ui::kit::ContextoLectura&)>(
                [servicios = servicios_, empresa_id = empresa_id_,
                 carga_id = carga_id_](ui::kit::ContextoLectura& contexto) {
                    return analizar(servicios, empresa_id, carga_id, contexto);
                });
        },
        [this](ResultadoAnalisis&& resultado) { emit terminado(resultado); }, [](const QString&) {});
    connect(ranura_, &ui::kit::RanuraLectura::progreso, this, &AnalizadorCargaComercial::progreso);
}

void AnalizadorCargaComercial::iniciar() { ranura_->solicitar(); }

bool AnalizadorCargaComercial::activo() const { return ranura_->activa(); }

}  // namespace app

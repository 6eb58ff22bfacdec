/*
 * Runs forecast operations one at a time on a worker and brings each outcome back to the
 * controller's thread. `request()` creates a job when none is held and otherwise queues the task;
 * the job reports its result or error, then its end, through queued signals; `_finished()`
 * releases it and starts the next task. `_job` marks the controller as occupied from creation
 * until `_finished()`, even after the worker has returned.
 */
#include "ui/pronostico/forecast_controller.hpp"

#include <algorithm>
#include <exception>
#include <optional>

#include "core/forecast/estado.hpp"
#include "core/servicios/pronostico/confirmacion_mes.hpp"
#include "ui/kit/lectura.hpp"

namespace ui {

namespace {

// Queued connections store their arguments by metatype, so the result type is registered under the
// qualified name used in the signals.
const int registro_tipo = qRegisterMetaType<ui::ResultadoPronostico>("ui::ResultadoPronostico");

// Whatever is not one of these two counts as recording, an unknown operation name included.
bool es_lectura(const QString& operacion) { return operacion == "state" || operacion == "review"; }

}  // namespace

ForecastJob::ForecastJob(QString root, std::int64_t empresa, QString operation, QVariant arg)
    : QObject(nullptr),
      root_(std::move(root)),
      empresa_(empresa),
      operation_(std::move(operation)),
      arg_(std::move(arg)),
      ranura_(new kit::RanuraLectura(nullptr, kit::Solapes::descartar)) {
    ranura_->setParent(this);
    // The service's own message reaches `fallido` as it is (no type name).
    struct Salida {
        ResultadoPronostico resultado;
        std::optional<QString> error;
    };
    ranura_->configurar<Salida>(
        [this] {
            // The inputs are captured by value, so the worker does not touch the job's members. An
            // argument that was not given becomes empty text.
            return std::function<Salida()>([root = root_.toStdString(), empresa = empresa_,
                                            operacion = operation_.toStdString(), arg = arg_.toString().toStdString()] {
                Salida salida;
                try {
                    salida.resultado = std::make_shared<const core::forecast::ResultadoOperacion>(
                        core::servicios::confirmacion_mes::ejecutar_operacion(root, empresa, operacion, arg));
                } catch (const std::exception& e) {
                    salida.error = ui::kit::explicar_error(e);
                } catch (...) {
                    // An engaged optional holding an empty text still counts as an error, so
                    // `fallido` is emitted rather than `terminado` with a null result.
                    salida.error = QString();
                }
                return salida;
            });
        },
        [this](Salida&& salida) {
            if (salida.error) emit fallido(operation_, *salida.error);
            else emit terminado(operation_, salida.resultado);
        },
        [this](const QString& mensaje) { emit fallido(operation_, mensaje); });
    connect(ranura_, &kit::RanuraLectura::terminada, this, &ForecastJob::acabado);
}

void ForecastJob::iniciar() { ranura_->solicitar(); }

bool ForecastJob::activo() const { return ranura_->activa(); }

void ForecastJob::esperar() { ranura_->esperar(); }

ForecastController::ForecastController(QString root, std::int64_t empresa, QObject* parent)
    : ControladorPronosticoBase(parent), root_(std::move(root)), empresa_(empresa) {
    (void)registro_tipo;
}

ForecastController::~ForecastController() {
    // The owner never destroys a controller whose recording job runs (it
    // checks registrando()); a read still running, or a job that already
    // returned, is waited for and released here.
    if (_job) {
        // Disconnecting first keeps the ending job from calling slots of a controller that is
        // being destroyed.
        _job->disconnect(this);
        _job->esperar();
        delete _job;
        _job = nullptr;
    }
}

bool ForecastController::request(const QString& operation, const QVariant& arg) {
    if (_job) {
        Tarea tarea{operation, arg};
        // A repeated read moves to the back: with "state", "issue" waiting, a new "state" leaves
        // "issue", "state", so it reads what "issue" recorded.
        if (es_lectura(operation))
            _pending.erase(
                std::remove_if(_pending.begin(), _pending.end(), [&](const Tarea& t) { return t.first == operation; }),
                _pending.end());
        if (std::find(_pending.begin(), _pending.end(), tarea) == _pending.end()) _pending.push_back(std::move(tarea));
        return false;
    }
    _job = new ForecastJob(root_, empresa_, operation, arg);
    // Queued delivery keeps the emission order, so the outcome arrives before `_finished()`, and
    // the job is released outside its own signal.
    connect(_job, &ForecastJob::terminado, this, &ForecastController::_delivered, Qt::QueuedConnection);
    connect(_job, &ForecastJob::fallido, this, &ForecastController::_failed, Qt::QueuedConnection);
    connect(_job, &ForecastJob::acabado, this, &ForecastController::_finished, Qt::QueuedConnection);
    emit ocupado(true);
    _job->iniciar();
    return true;
}

bool ForecastController::is_busy() const { return _job != nullptr && _job->activo(); }

bool ForecastController::registrando() const {
    // A recording job that has returned but is not yet released still counts, and so do recordings
    // that wait in the queue.
    if (_job && !es_lectura(_job->operation())) return true;
    for (const Tarea& t : _pending)
        if (!es_lectura(t.first)) return true;
    return false;
}

void ForecastController::notify_import_committed() { request(QStringLiteral("state")); }

void ForecastController::_delivered(const QString& operation, const ResultadoPronostico& result) {
    // The job is still held here, so a slot that answers with a new request sees it queued until
    // `_finished()`.
    emit listo(operation, result);
}

void ForecastController::_failed(const QString& operation, const QString& message) { emit error(operation, message); }

void ForecastController::_finished() {
    // `_job` is cleared before anything is emitted, so the next request can start. If a slot of
    // `ocupado` starts one first, the task taken below goes back into the queue.
    ForecastJob* job = std::exchange(_job, nullptr);
    if (job) job->deleteLater();
    emit ocupado(false);
    if (!_pending.empty()) {
        Tarea siguiente = _pending.front();
        _pending.erase(_pending.begin());
        request(siguiente.first, siguiente.second);
    }
}

}  // namespace ui

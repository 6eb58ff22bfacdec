#pragma once
// Runs the forecast service's operations off the interface thread, one at a
// time, with a short queue of the requests that arrive meanwhile: a newer
// read ("state", "review") replaces a pending one of the same operation; a
// recording request ("issue", "confirm") is kept unless the same one waits.
#include <QMetaType>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "ui/contratos_pantallas.hpp"

namespace ui::kit {
class RanuraLectura;
}

namespace ui {

// One operation of the forecast service, run by the kit's reader slot
// (without a screen). Exactly one of `terminado` and `fallido` per run, then
// `acabado` once its worker has stopped.
class ForecastJob : public QObject {
    Q_OBJECT
public:
    ForecastJob(QString root, std::int64_t empresa, QString operation, QVariant arg = {});
    const QString& operation() const { return operation_; }

    // Starts the run; a call while it runs does nothing.
    void iniciar();
    // From `iniciar()` until `acabado`.
    bool activo() const;
    // Blocks until the worker stopped.
    void esperar();

signals:
    void terminado(const QString& operation, const ui::ResultadoPronostico& result);
    void fallido(const QString& operation, const QString& message);
    void acabado();

private:
    QString root_;
    std::int64_t empresa_;
    QString operation_;
    QVariant arg_;
    kit::RanuraLectura* ranura_;
};

class ForecastController : public ControladorPronosticoBase {
    Q_OBJECT
public:
    using Tarea = std::pair<QString, QVariant>;

    explicit ForecastController(QString root, std::int64_t empresa = 1, QObject* parent = nullptr);
    ~ForecastController() override;

    // True when a job was started at once; false when queued or already pending.
    bool request(const QString& operation = QStringLiteral("state"), const QVariant& arg = {}) override;
    // A job exists and runs.
    bool is_busy() const override;
    // A job is held (running, or returned and not yet released).
    bool tiene_trabajo() const override { return _job != nullptr; }
    // A request waits for the current job to end.
    bool tiene_pendientes() const override { return !_pending.empty(); }
    bool registrando() const override;
    void notify_import_committed() override;

    const ForecastJob* job() const { return _job; }
    const std::vector<Tarea>& pending() const { return _pending; }

private:
    void _delivered(const QString& operation, const ui::ResultadoPronostico& result);
    void _failed(const QString& operation, const QString& message);
    void _finished();

    QString root_;
    std::int64_t empresa_;
    ForecastJob* _job = nullptr;
    std::vector<Tarea> _pending;
};

}  // namespace ui

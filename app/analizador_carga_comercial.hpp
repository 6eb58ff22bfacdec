#pragma once
// The post-commit analysis worker: runs the commercial analysis of one load
// (or the recalculation at the latest sales cut) off the interface thread.
// A name over the kit's reader slot (without a screen): the analysis' progress
// texts come through it, and its worker is a child of this object.
#include "app/servicios_app.hpp"

#include <QMetaType>
#include <QObject>
#include <QString>

#include <cstdint>
#include <optional>

Q_DECLARE_METATYPE(app::ResultadoAnalisis)

namespace ui::kit {
class RanuraLectura;
}

namespace app {

class AnalizadorCargaComercial : public QObject {
    Q_OBJECT
public:
    // `carga_id` empty asks for a recalculation without a load.
    AnalizadorCargaComercial(Servicios servicios, std::int64_t empresa_id,
                             std::optional<std::int64_t> carga_id = std::nullopt, QObject* parent = nullptr);

    std::int64_t empresa_id() const { return empresa_id_; }
    std::optional<std::int64_t> carga_id() const { return carga_id_; }

    // Starts the run; a call while it runs does nothing.
    void iniciar();
    // From `iniciar()` until `terminado` was handled.
    bool activo() const;

signals:
    // Exactly one per run: the analysis result, or "ERROR" with `error` (and the load's id when given).
    void terminado(const app::ResultadoAnalisis& resultado);
    void progreso(const QString& mensaje);

private:
    Servicios servicios_;
    std::int64_t empresa_id_;
    std::optional<std::int64_t> carga_id_;
    ui::kit::RanuraLectura* ranura_;
};

}  // namespace app

#pragma once
// The answer of a read that needs the company's latest engine run when there
// is none yet, typed so that a screen tells its cases apart without reading
// the message: nothing analysed yet (no load, or loads still waiting for
// their analysis), or every load stored holds no real sale to analyse (its
// analysis ended without a run and is not retried).
#include <cstdint>
#include <string>

#include "core/plataforma/errores.hpp"

namespace core::servicios::dashboard_orbel {

enum class MotivoSinEjecucion { sin_analisis, cargas_sin_ventas };

// ErrorEjecucion "No existe una ejecución Orbel para la empresa solicitada.",
// with its reason and, for `cargas_sin_ventas`, how many loads it counts.
class SinEjecucion : public core::plataforma::ErrorEjecucion {
public:
    explicit SinEjecucion(MotivoSinEjecucion motivo, std::int64_t cargas = 0)
        : ErrorEjecucion("No existe una ejecución Orbel para la empresa solicitada."),
          motivo_(motivo),
          cargas_(cargas) {}
    MotivoSinEjecucion motivo() const noexcept { return motivo_; }
    std::int64_t cargas() const noexcept { return cargas_; }

private:
    MotivoSinEjecucion motivo_;
    std::int64_t cargas_;
};

}  // namespace core::servicios::dashboard_orbel

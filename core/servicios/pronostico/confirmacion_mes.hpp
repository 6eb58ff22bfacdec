#pragma once
// A month's confirmation in PRONÓSTICO as the data calendar reads the month:
// a confirmation warns of a half month only when the month's sales are not
// whole by the calendar's rule (`calendario_datos::EstadoMes::completo`), not
// by the day its last sale fell on, so that a month whose last days had no
// sale and that a later load closed is never called loaded in part. The
// forecast's operations, as the screen and the console run them, go through
// here.
#include <cstdint>
#include <filesystem>
#include <string>

#include "core/forecast/estado.hpp"

namespace core::servicios::confirmacion_mes {

// Whether month `mes` ("YYYY-MM") of the store in application folder `raiz`
// holds all its sales today, as the data calendar reads it. False on a store
// that is missing or records no load.
bool ventas_completas(const std::filesystem::path& raiz, std::int64_t empresa_id, const std::string& mes);

// The forecast's operation (as core::forecast::ejecutar_operacion), its
// state's latest month and a confirmation's warning judged by the calendar.
core::forecast::ResultadoOperacion ejecutar_operacion(const std::filesystem::path& raiz, std::int64_t empresa_id,
                                                      const std::string& operacion, const std::string& arg = {});

}  // namespace core::servicios::confirmacion_mes

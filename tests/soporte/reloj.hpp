#pragma once
// Test support: the program's clock set to a day (at noon, local time) or to
// a local day and time, through its one seam; nothing resets it on its own.
#include <optional>

#include "core/plataforma/fechas.hpp"

namespace pruebas {

inline void fijar_hoy(std::optional<core::plataforma::Fecha> dia, int hora = 12, int minuto = 0, int segundo = 0) {
    core::plataforma::fijar_reloj(
        dia ? std::optional<std::int64_t>(core::plataforma::instante_local(*dia, hora, minuto, segundo))
            : std::nullopt);
}

// The clock set for a scope, then the system clock again.
struct RelojFijo {
    explicit RelojFijo(core::plataforma::Fecha dia, int hora = 12, int minuto = 0, int segundo = 0) {
        fijar_hoy(dia, hora, minuto, segundo);
    }
    RelojFijo(const RelojFijo&) = delete;
    RelojFijo& operator=(const RelojFijo&) = delete;
    ~RelojFijo() { fijar_hoy(std::nullopt); }
};

}  // namespace pruebas

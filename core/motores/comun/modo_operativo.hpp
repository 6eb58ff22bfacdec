#pragma once
// The process-wide operating mode: on while run persistence runs the engines
// (GuardaModoOperativo), or from the start when TORVANE_MODO_OPERATIVO says so.
// In operating mode the grow value step skips the confidence backtest. The
// flag is an atomic: no step writes the environment.
#include <string_view>

namespace core::motores::modo_operativo {

inline constexpr const char* VARIABLE = "TORVANE_MODO_OPERATIVO";

// "1", "TRUE", "SI", "SÍ" or "YES" after trimming and upper-casing.
bool texto_activa(std::string_view valor);

// The flag (read from the environment once at start, "0" when unset).
bool activo();
void fijar(bool activo);

// Sets the flag for its lifetime and restores the previous value.
class GuardaModoOperativo {
public:
    explicit GuardaModoOperativo(bool activo = true);
    ~GuardaModoOperativo();
    GuardaModoOperativo(const GuardaModoOperativo&) = delete;
    GuardaModoOperativo& operator=(const GuardaModoOperativo&) = delete;

private:
    bool anterior_;
};

}  // namespace core::motores::modo_operativo

/*
 * Holds the mode in one process-wide atomic, filled from the environment on first use and changed
 * afterwards through fijar() or a guard.
 */
#include "core/motores/comun/modo_operativo.hpp"

#include <atomic>
#include <cstdlib>
#include <string>

#include "core/plataforma/texto.hpp"

namespace core::motores::modo_operativo {

namespace {

bool desde_entorno() {
    const char* v = std::getenv(VARIABLE);
    return texto_activa(v ? v : "0");
}

std::atomic<bool>& bandera() {
    static std::atomic<bool> b{desde_entorno()};
    return b;
}

// Reads the environment at start, before any worker thread exists.
[[maybe_unused]] const bool g_leido = bandera().load();

}  // namespace

bool texto_activa(std::string_view valor) {
    const std::string v = core::plataforma::mayusculas(core::plataforma::recortar(valor));
    return v == "1" || v == "TRUE" || v == "SI" || v == "SÍ" || v == "YES";
}

bool activo() { return bandera().load(); }
void fijar(bool a) { bandera().store(a); }

// The exchange stores the new value and returns the old one in a single step, so nested guards
// restore correctly when destroyed in reverse order.
GuardaModoOperativo::GuardaModoOperativo(bool a) : anterior_(bandera().exchange(a)) {}
GuardaModoOperativo::~GuardaModoOperativo() { bandera().store(anterior_); }

}  // namespace core::motores::modo_operativo

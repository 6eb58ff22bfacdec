#pragma once
// The earlier layers of MI EQUIPO that the final screen replaces and the
// window never shows, registered with the screenshot program so they can be
// looked at: the root screen's six tabs (with the observed trend and the two
// amounts charts) and the direction panels V1 and V2 on the links that put
// them in place.
#include "tools/capturas/capturas_registro.hpp"

#include <vector>

namespace app {

void registrar_capas_previas_equipo(std::vector<Captura>& c);

}  // namespace app

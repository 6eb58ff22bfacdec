/*
 * Binds the Demo removal to the core call, keeping only the backup folder.
 */
#include "app/servicios_demo.hpp"

#include "core/demo/demo_lifecycle.hpp"

namespace app {

ServiciosDemo ServiciosDemo::predeterminados() {
    ServiciosDemo s;
    s.eliminar_demo = []() -> std::string { return core::demo_lifecycle::eliminar_demo(true).respaldo; };
    return s;
}

}  // namespace app

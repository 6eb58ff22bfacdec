#pragma once
// The service of the window's Demo removal; replaceable so that tests remove
// nothing real.
#include <functional>
#include <string>

namespace app {

struct ServiciosDemo {
    // Runs the verified removal and returns the backup folder; raises its refusal.
    std::function<std::string()> eliminar_demo;

    static ServiciosDemo predeterminados();
};

}  // namespace app

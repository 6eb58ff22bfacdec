/*
 * Tunes the allocator and installs the store's guard, then runs the application.
 */
#include "app/iniciar_app.hpp"
#include "core/almacen/bootstrap_bd.hpp"
#include "core/plataforma/memoria.hpp"

int main(int argc, char** argv) {
    core::plataforma::ajustar_asignador();
    core::bootstrap_bd::instalar_guardia();
    return app::iniciar_app(argc, argv);
}

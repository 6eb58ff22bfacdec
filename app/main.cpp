#include "app/iniciar_app.hpp"
#include "core/plataforma/memoria.hpp"

int main(int argc, char** argv) {
    core::plataforma::ajustar_asignador();
    return app::iniciar_app(argc, argv);
}

#include "app/iniciar_app.hpp"

int main(int argc, char** argv) { return app::iniciar_app(argc, argv); }

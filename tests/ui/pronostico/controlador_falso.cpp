#include "ui/pronostico/controlador_falso.hpp"

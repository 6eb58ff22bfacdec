#pragma once
// Helpers shared by the engine parameter tests.
#include <SQLiteCpp/Database.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <span>
#include <string>

#include "core/config/config_comun.hpp"
#include "core/plataforma/errores.hpp"

namespace config_prueba {

// The message of the value error `accion` raises; "" when it raises none.
inline std::string mensaje_de(const std::function<void()>& accion) {
    try {
        accion();
    } catch (const core::plataforma::ErrorValor& e) {
        return e.what();
    }
    return "";
}

// The commercial database file, created with its data folder as the store
// does at start-up, on a plain read-write connection.
inline SQLite::Database abrir_base() {
    const auto ruta = core::config_comun::ruta_base_comercial();
    std::filesystem::create_directories(ruta.parent_path());
    return SQLite::Database(ruta.string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
}

// A case of a parameter check: changes over the defaults and the message the
// check raises ("" when it accepts them).
struct CasoValidacion {
    core::config_comun::Cambios cambios;
    std::string mensaje;
};

// Runs `validar` on `base` overlaid by each case's changes and expects the
// case's message; a failure names the case's first change.
template <class Validar>
void comprobar_casos(const core::config_comun::Registro& base, std::span<const CasoValidacion> casos, Validar validar) {
    for (const auto& caso : casos) {
        const auto registro = core::config_comun::superponer(base, caso.cambios);
        EXPECT_EQ(mensaje_de([&] { validar(registro); }), caso.mensaje)
            << (caso.cambios.empty() ? "defaults" : caso.cambios[0].first);
    }
}

}  // namespace config_prueba

// dorva-consola config <modulo> [empresa_id]: console reports of the engine
// parameters of one company.
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "consola/subcomandos.hpp"
#include "core/config/config_anticipar.hpp"
#include "core/config/config_comun.hpp"
#include "core/config/config_crecer.hpp"
#include "core/config/config_priorizar.hpp"
#include "core/config/config_priorizar_conflictos.hpp"
#include "core/config/config_proteger.hpp"
#include "core/config/config_segmentos.hpp"
#include "core/plataforma/errores.hpp"

namespace {

using Informe = std::function<void(std::int64_t)>;

// Links each module word to the function that prints its settings, and runs the one asked for. The
// table is a static local, built on the first call and returned by reference, so the usage text
// from nombres and the search in ejecutar read the same entries in the same order. A module added
// here appears in the usage and error messages by itself, while the help text in registro is
// written by hand and needs the same change.
const std::vector<std::pair<std::string, Informe>>& informes() {
    static const std::vector<std::pair<std::string, Informe>> lista{
        {"anticipar", [](std::int64_t e) { core::config_anticipar::mostrar_configuracion(e); }},
        {"crecer", [](std::int64_t e) { core::config_crecer::mostrar_configuracion(e); }},
        {"segmentos", [](std::int64_t e) { core::config_segmentos::mostrar_configuracion(e); }},
        {"priorizar",
         [](std::int64_t e) {
             // This module and "conflictos" split the work in two: the settings are first obtained
             // for the company and then passed to the printer, which does not receive the company
             // number.
             core::config_priorizar::mostrar_config(core::config_priorizar::obtener_config_priorizar(e));
         }},
        {"conflictos",
         [](std::int64_t e) {
             namespace m = core::config_priorizar_conflictos;
             m::mostrar_config(m::obtener_config_priorizar_conflictos(e));
         }},
        {"proteger", [](std::int64_t e) { core::config_proteger::mostrar_configuracion(e); }},
    };
    return lista;
}

std::string nombres() {
    std::string r;
    // The bar goes before every name but the first: r is "anticipar" after one turn and
    // "anticipar|crecer" after two.
    for (const auto& [nombre, informe] : informes()) r += (r.empty() ? "" : "|") + nombre;
    return r;
}

int ejecutar(const consola::Argumentos& args) {
    if (args.empty() || args.size() > 2) {
        std::fprintf(stderr, "Uso: dorva-consola config <%s> [empresa_id]\n", nombres().c_str());
        return 2;
    }
    std::int64_t empresa_id = 1;
    if (args.size() == 2) {
        // The text is wrapped in a one-entry record so that the conversion shared by the settings
        // modules can read it under its field name. The result is used directly as a number; there
        // is no empty case to test here, unlike in the other commands.
        const auto valor =
            core::config_comun::entero_de({{"empresa_id", core::plataforma::Valor{args[1]}}}, "empresa_id");
        empresa_id = valor;
    }
    for (const auto& [nombre, informe] : informes()) {
        if (nombre != args[0]) continue;
        informe(empresa_id);
        return 0;
    }
    // Reached only when no name matched exactly, since a match returns from inside the loop.
    std::fprintf(stderr, "Módulo de configuración desconocido: %s (use %s)\n", args[0].c_str(), nombres().c_str());
    return 2;
}

const consola::RegistroSubcomando registro{
    "config", "config <anticipar|crecer|segmentos|priorizar|conflictos|proteger> [empresa_id]",
    "Muestra los parámetros de un motor (o los segmentos) de una empresa (por defecto la 1).", ejecutar};

}  // namespace

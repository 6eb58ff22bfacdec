// dorva-consola: console entry to the domain's reports and routines. It sits
// beside `dorva`, so both share the same application folder and data.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "consola/subcomandos.hpp"
#include "core/almacen/bootstrap_bd.hpp"
#include "core/almacen/database.hpp"
#include "core/almacen/sqlite_context_espera.hpp"
#include "core/plataforma/disco.hpp"
#include "core/plataforma/errores.hpp"
#include "core/plataforma/imprimir.hpp"
#include "core/plataforma/memoria.hpp"
#include "core/plataforma/mensajes_error.hpp"

namespace consola {

std::vector<Subcomando>& subcomandos() {
    static std::vector<Subcomando> lista;
    return lista;
}

}  // namespace consola

namespace {

void mostrar_ayuda() {
    using core::plataforma::imprimir;
    imprimir("Uso: dorva-consola <subcomando> [argumentos]");
    imprimir("");
    imprimir("Subcomandos:");
    auto lista = consola::subcomandos();
    std::sort(lista.begin(), lista.end(), [](const auto& a, const auto& b) { return a.nombre < b.nombre; });
    for (const auto& s : lista) {
        imprimir({"  " + s.uso, "\n      " + s.ayuda}, {.sep = ""});
    }
    imprimir({"  --help", "\n      Muestra esta ayuda."}, {.sep = ""});
}

// Subcommands that write to the store: the schema is brought up to date and
// the store checked before they run (every writer connection also passes
// the store's gate by itself). The import prepares the store itself, and
// `persistir` once it holds the turn of the loads.
bool escribe(const std::string& nombre, const consola::Argumentos& args) {
    static const std::set<std::string> escritores = {"analizar", "recalcular", "evolucion", "objetivos", "oportunidad"};
    const std::string sub = args.empty() ? std::string() : args[0];
    if (nombre == "equipo") return sub == "asignar" || sub == "retirar";
    // The evolution readers bring an existing store's evolution tables up to
    // date; without a store they refuse, as every reader does, and create none.
    if (nombre == "evolucion") return sub == "analizar" || std::filesystem::exists(core::database::DB_PATH());
    if (nombre == "bonificaciones") return sub == "clasificar" || sub == "confirmar";
    return escritores.count(nombre) > 0;
}

// Subcommands that prepare and check the store themselves.
bool se_prepara_sola(const std::string& nombre) {
    return nombre == "importar" || nombre == "verificar" || nombre == "persistir";
}

// A test's small disk for the data folder: DORVA_PRUEBA_DISCO holds its
// size in bytes (plataforma/disco.hpp); DORVA_PRUEBA_DISCO_LIBRE, when set,
// the free room the disk says it has (one that another program fills).
void disco_de_prueba() {
    const char* capacidad = std::getenv("DORVA_PRUEBA_DISCO");
    if (!capacidad || !*capacidad) return;
    const char* libre = std::getenv("DORVA_PRUEBA_DISCO_LIBRE");
    core::plataforma::detalle::fijar_disco(
        core::database::DATA_DIR(), std::strtoull(capacidad, nullptr, 10),
        libre && *libre ? std::optional<std::uintmax_t>(std::strtoull(libre, nullptr, 10)) : std::nullopt);
}

}  // namespace

int main(int argc, char** argv) {
    core::plataforma::ajustar_asignador();
    core::bootstrap_bd::instalar_guardia();
    disco_de_prueba();
    // A wait on another process says why, on the error output.
    core::sqlite_context::fijar_aviso_de_espera([](std::string_view motivo) {
        if (!motivo.empty()) std::fprintf(stderr, "%.*s\n", static_cast<int>(motivo.size()), motivo.data());
    });
    if (argc < 2 || std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h" ||
        std::string(argv[1]) == "ayuda") {
        mostrar_ayuda();
        return argc < 2 ? 2 : 0;
    }
    const std::string nombre = argv[1];
    consola::Argumentos args(argv + 2, argv + argc);
    for (const auto& s : consola::subcomandos()) {
        if (s.nombre != nombre) continue;
        try {
            // Nothing is written to a store that has not passed its check in
            // this process, and no answer is read from one known to be damaged
            // (`verificar` checks the whole store itself, whatever is known).
            // A writer in a folder without a store makes it itself, once its
            // arguments are read (`consola::preparar_escritura`): a usage
            // error creates none.
            if (escribe(nombre, args)) {
                if (std::filesystem::exists(core::database::DB_PATH())) consola::preparar_escritura();
            } else if (!se_prepara_sola(nombre)) {
                core::bootstrap_bd::comprobar_para_lectura();
            }
            return s.accion(args);
        } catch (const std::exception& e) {
            // Damage met while reading: the record stops vouching for the store.
            core::plataforma::avisar_si_dano(e);
            std::fprintf(stderr, "%s\n", core::plataforma::describir(e).c_str());
            return 1;
        }
    }
    std::fprintf(stderr, "Subcomando desconocido: %s\nUse 'dorva-consola --help' para ver los subcomandos.\n",
                 nombre.c_str());
    return 2;
}

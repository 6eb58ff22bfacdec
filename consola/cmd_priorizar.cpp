// dorva-consola priorizar <informe> [empresa_id]: console reports of the
// PRIORIZAR chain for one company at its latest data. Each report is one entry
// of the table below.
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "consola/subcomandos.hpp"
#include "core/motores/priorizar_base.hpp"
#include "core/motores/priorizar_base_valor.hpp"
#include "core/motores/priorizar_crecer_valor.hpp"
#include "core/plataforma/formato.hpp"

namespace {

using Informe = std::function<void(std::int64_t)>;

const std::vector<std::pair<std::string, Informe>>& informes() {
    namespace m = core::motores;
    static const std::vector<std::pair<std::string, Informe>> lista{
        {"base", [](std::int64_t e) { m::priorizar_base::mostrar_resultados(*m::priorizar_base::ejecutar_priorizar_base(e)); }},
        {"crecer-valor",
         [](std::int64_t e) {
             namespace v = m::priorizar_crecer_valor;
             v::mostrar_resultados(*v::ejecutar_priorizar_crecer_valor(e));
         }},
        {"base-valor",
         [](std::int64_t e) {
             namespace v = m::priorizar_base_valor;
             v::mostrar_resultados(*v::ejecutar_priorizar_base_valor(e));
         }},
    };
    return lista;
}

std::string uso() {
    std::string nombres;
    for (const auto& [nombre, informe] : informes()) nombres += (nombres.empty() ? "" : "|") + nombre;
    return "priorizar <" + nombres + "> [empresa_id]";
}

int ejecutar(const consola::Argumentos& args) {
    if (args.empty() || args.size() > 2) {
        std::fprintf(stderr, "Uso: dorva-consola %s\n", uso().c_str());
        return 2;
    }
    std::int64_t empresa_id = 1;
    if (args.size() == 2) {
        const auto valor = core::plataforma::entero_desde_texto(args[1]);
        if (!valor) {
            std::fprintf(stderr, "empresa_id debe ser un número entero: %s\n", args[1].c_str());
            return 2;
        }
        empresa_id = *valor;
    }
    for (const auto& [nombre, informe] : informes()) {
        if (nombre != args[0]) continue;
        informe(empresa_id);
        return 0;
    }
    std::fprintf(stderr, "Informe desconocido: %s\nUso: dorva-consola %s\n", args[0].c_str(), uso().c_str());
    return 2;
}

const consola::RegistroSubcomando registro{
    "priorizar", "priorizar <base|crecer-valor|base-valor> [empresa_id]",
    "Ejecuta la base de PRIORIZAR de una empresa (por defecto la 1) y muestra un informe.", ejecutar};

}  // namespace

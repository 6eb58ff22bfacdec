// dorva-consola recuperar <clientes|productos|consolidado> [empresa_id]:
// console reports of the RECUPERAR engine for one company.
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "consola/subcomandos.hpp"
#include "core/motores/recuperar.hpp"
#include "core/motores/recuperar_consolidado.hpp"
#include "core/motores/recuperar_sku.hpp"
#include "core/plataforma/errores.hpp"
#include "core/plataforma/formato.hpp"

namespace {

using Informe = std::function<void(std::int64_t)>;

const std::vector<std::pair<std::string, Informe>>& informes() {
    namespace m = core::motores;
    static const std::vector<std::pair<std::string, Informe>> lista{
        {"clientes", [](std::int64_t e) { m::recuperar::mostrar_resultados(m::recuperar::ejecutar_recuperar(e)); }},
        {"productos",
         [](std::int64_t e) { m::recuperar_sku::mostrar_resultados(m::recuperar_sku::ejecutar_recuperar_sku(e)); }},
        {"consolidado",
         [](std::int64_t e) {
             namespace c = m::recuperar_consolidado;
             c::mostrar_resultados(c::ejecutar_recuperar_consolidado(e));
         }},
    };
    return lista;
}

int ejecutar(const consola::Argumentos& args) {
    if (args.empty() || args.size() > 2) {
        std::fprintf(stderr, "Uso: dorva-consola recuperar <clientes|productos|consolidado> [empresa_id]\n");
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
    std::fprintf(stderr, "Informe desconocido: %s (use clientes|productos|consolidado)\n", args[0].c_str());
    return 2;
}

const consola::RegistroSubcomando registro{
    "recuperar", "recuperar <clientes|productos|consolidado> [empresa_id]",
    "Ejecuta el motor RECUPERAR de una empresa (por defecto la 1) y muestra su informe.", ejecutar};

}  // namespace

// dorva-consola anticipar <clientes|clientes-senal|productos|productos-senal|consolidado> [empresa_id]:
// console reports of the ANTICIPAR engine for one company.
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "consola/subcomandos.hpp"
#include "core/motores/anticipar_cliente.hpp"
#include "core/motores/anticipar_cliente_senal.hpp"
#include "core/motores/anticipar_consolidado.hpp"
#include "core/motores/anticipar_sku.hpp"
#include "core/motores/anticipar_sku_senal.hpp"
#include "core/plataforma/formato.hpp"

namespace {

using Informe = std::function<void(std::int64_t)>;

const std::vector<std::pair<std::string, Informe>>& informes() {
    namespace m = core::motores;
    static const std::vector<std::pair<std::string, Informe>> lista{
        {"clientes",
         [](std::int64_t e) { m::anticipar_cliente::mostrar_resultados(*m::anticipar_cliente::ejecutar_anticipar_cliente(e)); }},
        {"clientes-senal",
         [](std::int64_t e) {
             namespace s = m::anticipar_cliente_senal;
             s::mostrar_resultados(*s::ejecutar_anticipar_cliente_senal(e));
         }},
        {"productos",
         [](std::int64_t e) { m::anticipar_sku::mostrar_resultados(*m::anticipar_sku::ejecutar_anticipar_sku(e)); }},
        {"productos-senal",
         [](std::int64_t e) {
             namespace s = m::anticipar_sku_senal;
             s::mostrar_resultados(*s::ejecutar_anticipar_sku_senal(e));
         }},
        {"consolidado",
         [](std::int64_t e) {
             namespace c = m::anticipar_consolidado;
             c::mostrar_resultados(*c::ejecutar_anticipar_consolidado(e));
         }},
    };
    return lista;
}

constexpr const char* INFORMES = "clientes|clientes-senal|productos|productos-senal|consolidado";

int ejecutar(const consola::Argumentos& args) {
    if (args.empty() || args.size() > 2) {
        std::fprintf(stderr, "Uso: dorva-consola anticipar <%s> [empresa_id]\n", INFORMES);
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
    std::fprintf(stderr, "Informe desconocido: %s (use %s)\n", args[0].c_str(), INFORMES);
    return 2;
}

const consola::RegistroSubcomando registro{
    "anticipar", std::string("anticipar <") + INFORMES + "> [empresa_id]",
    "Ejecuta el motor ANTICIPAR de una empresa (por defecto la 1) y muestra su informe.", ejecutar};

}  // namespace

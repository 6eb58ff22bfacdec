// dorva-consola vizazizo <informe> [empresa_id]: console reports of the
// VIZAZIZO engine for one company. Each report is one entry of the table
// below, so further reports are added there.
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "consola/subcomandos.hpp"
#include "core/motores/proteger.hpp"
#include "core/motores/proteger_consolidado.hpp"
#include "core/motores/proteger_erosion.hpp"
#include "core/motores/proteger_precio.hpp"
#include "core/motores/proteger_precio_actual.hpp"
#include "core/motores/proteger_precio_senal.hpp"
#include "core/plataforma/formato.hpp"

namespace {

using Informe = std::function<void(std::int64_t)>;

const std::vector<std::pair<std::string, Informe>>& informes() {
    namespace p = core::motores::proteger;
    static const std::vector<std::pair<std::string, Informe>> lista{
        {"base", [](std::int64_t e) { p::mostrar_resultados(*p::ejecutar_proteger(e)); }},
        {"precio", [](std::int64_t e) { p::mostrar_resultados(*p::ejecutar_proteger_precio(e)); }},
        {"precio-actual", [](std::int64_t e) { p::mostrar_resultados(*p::ejecutar_precio_actual(e)); }},
        {"precio-senal", [](std::int64_t e) { p::mostrar_resultados(*p::ejecutar_proteger_precio_senal(e)); }},
        {"erosion", [](std::int64_t e) { p::mostrar_resultados(*p::ejecutar_proteger_erosion(e)); }},
        {"margen",
         [](std::int64_t e) {
             const p::PasoMargen paso = [](const auto& ctx, const auto& config) {
                 return p::ejecutar_proteger_margen_senal(ctx, config);
             };
             p::mostrar_resultados(p::ejecutar_margen_aislado(paso, e));
         }},
        {"consolidado", [](std::int64_t e) { p::mostrar_resultados(*p::ejecutar_proteger_consolidado(e)); }},
    };
    return lista;
}

std::string nombres_informes() {
    std::string s;
    for (const auto& [nombre, informe] : informes()) s += (s.empty() ? "" : "|") + nombre;
    return s;
}

int ejecutar(const consola::Argumentos& args) {
    if (args.empty() || args.size() > 2) {
        std::fprintf(stderr, "Uso: dorva-consola vizazizo <%s> [empresa_id]\n", nombres_informes().c_str());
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
    std::fprintf(stderr, "Informe desconocido: %s (use %s)\n", args[0].c_str(), nombres_informes().c_str());
    return 2;
}

const consola::RegistroSubcomando registro{
    "vizazizo", "vizazizo <base|precio|precio-actual|precio-senal|erosion|margen|consolidado> [empresa_id]",
    "Ejecuta el motor VIZAZIZO de una empresa (por defecto la 1) y muestra su informe.", ejecutar};

}  // namespace

// dorva-consola crecer <segmentos|similitud|afinidad|calidad|candidatos|evidencia|confianza> [empresa_id]:
// console reports of the CRECER chain for one company at its latest sale.
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "consola/subcomandos.hpp"
#include "core/motores/crecer_confianza.hpp"
#include "core/plataforma/formato.hpp"

namespace {

using Informe = std::function<void(std::int64_t)>;

const std::vector<std::pair<std::string, Informe>>& informes() {
    namespace m = core::motores;
    static const std::vector<std::pair<std::string, Informe>> lista{
        {"segmentos",
         [](std::int64_t e) { m::crecer_segmentos::mostrar_resultados(*m::crecer_segmentos::ejecutar_crecer_segmentos(e)); }},
        {"similitud",
         [](std::int64_t e) { m::crecer_similitud::mostrar_resultados(*m::crecer_similitud::ejecutar_crecer_similitud(e)); }},
        {"afinidad",
         [](std::int64_t e) { m::crecer_afinidad::mostrar_resultados(*m::crecer_afinidad::ejecutar_crecer_afinidad(e)); }},
        {"calidad",
         [](std::int64_t e) { m::crecer_calidad::mostrar_resultados(*m::crecer_calidad::ejecutar_crecer_calidad(e)); }},
        {"candidatos",
         [](std::int64_t e) { m::crecer_crosssell::mostrar_resultados(*m::crecer_crosssell::ejecutar_crecer_crosssell(e)); }},
        {"evidencia",
         [](std::int64_t e) {
             namespace c = m::crecer_crosssell_calidad;
             c::mostrar_resultados(*c::ejecutar_crecer_crosssell_calidad(e));
         }},
        {"confianza",
         [](std::int64_t e) { m::crecer_confianza::mostrar_resultados(*m::crecer_confianza::ejecutar_crecer_confianza(e)); }},
    };
    return lista;
}

constexpr const char* USO = "crecer <segmentos|similitud|afinidad|calidad|candidatos|evidencia|confianza> [empresa_id]";

int ejecutar(const consola::Argumentos& args) {
    if (args.empty() || args.size() > 2) {
        std::fprintf(stderr, "Uso: dorva-consola %s\n", USO);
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
    std::fprintf(stderr, "Informe desconocido: %s\nUso: dorva-consola %s\n", args[0].c_str(), USO);
    return 2;
}

const consola::RegistroSubcomando registro{
    "crecer", USO, "Ejecuta la cadena CRECER de una empresa (por defecto la 1) y muestra el informe de una etapa.",
    ejecutar};

}  // namespace

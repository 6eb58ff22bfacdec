// dorva-consola crecer <segmentos|similitud|afinidad|calidad|candidatos|evidencia|confianza> [empresa_id]:
// console reports of the CRECER chain for one company at its latest sale.
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "consola/subcomandos.hpp"
#include "core/motores/crecer/crecer_confianza.hpp"
#include "core/plataforma/formato.hpp"

namespace {

using consola::Informe;

// Links each stage word of the chain to a pair of calls: run that stage for the company, then
// print its result. The table is built once, on the first call, and ejecutar hands it with the
// arguments to consola::ejecutar_informe, which is shared code outside this command. Each entry
// dereferences what the run returns without a test, so a stage added here must return a non-null
// result.
const consola::TablaInformes& informes() {
    namespace m = core::motores;
    static const consola::TablaInformes lista{
        {"segmentos",
         [](std::int64_t e) {
             m::crecer_segmentos::mostrar_resultados(*m::crecer_segmentos::ejecutar_crecer_segmentos(e));
         }},
        {"similitud",
         [](std::int64_t e) {
             m::crecer_similitud::mostrar_resultados(*m::crecer_similitud::ejecutar_crecer_similitud(e));
         }},
        {"afinidad",
         [](std::int64_t e) {
             m::crecer_afinidad::mostrar_resultados(*m::crecer_afinidad::ejecutar_crecer_afinidad(e));
         }},
        {"calidad",
         [](std::int64_t e) { m::crecer_calidad::mostrar_resultados(*m::crecer_calidad::ejecutar_crecer_calidad(e)); }},
        {"candidatos",
         [](std::int64_t e) {
             // The word typed and the module differ here: "candidatos" runs the crosssell stage,
             // and "evidencia" below runs crosssell_calidad.
             m::crecer_crosssell::mostrar_resultados(*m::crecer_crosssell::ejecutar_crecer_crosssell(e));
         }},
        {"evidencia",
         [](std::int64_t e) {
             namespace c = m::crecer_crosssell_calidad;
             c::mostrar_resultados(*c::ejecutar_crecer_crosssell_calidad(e));
         }},
        {"confianza",
         [](std::int64_t e) {
             m::crecer_confianza::mostrar_resultados(*m::crecer_confianza::ejecutar_crecer_confianza(e));
         }},
    };
    return lista;
}

// Repeats the words of the table in informes by hand, so a stage added or renamed there must be
// changed here too.
constexpr const char* USO = "crecer <segmentos|similitud|afinidad|calidad|candidatos|evidencia|confianza> [empresa_id]";

// "crecer" is passed along with the table because the shared function serves more than one command
// and needs to know which one called it.
int ejecutar(const consola::Argumentos& args) { return consola::ejecutar_informe("crecer", informes(), args); }

const consola::RegistroSubcomando registro{
    "crecer", USO, "Ejecuta la cadena CRECER de una empresa (por defecto la 1) y muestra el informe de una etapa.",
    ejecutar};

}  // namespace

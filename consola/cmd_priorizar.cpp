// dorva-consola priorizar <base|crecer-valor|base-valor> [empresa_id]: console
// reports of the PRIORIZAR chain for one company at its latest data. Each
// report is one entry of the table below.
#include <cstdint>
#include <string>

#include "consola/subcomandos.hpp"
#include "core/motores/priorizar_base.hpp"
#include "core/motores/priorizar_base_valor.hpp"
#include "core/motores/priorizar_crecer_valor.hpp"

namespace {

const consola::TablaInformes& informes() {
    namespace m = core::motores;
    static const consola::TablaInformes lista{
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

int ejecutar(const consola::Argumentos& args) { return consola::ejecutar_informe("priorizar", informes(), args); }

const consola::RegistroSubcomando registro{
    "priorizar", "priorizar <" + consola::nombres_informes(informes()) + "> [empresa_id]",
    "Ejecuta la base de PRIORIZAR de una empresa (por defecto la 1) y muestra un informe.", ejecutar};

}  // namespace

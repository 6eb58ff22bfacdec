// dorva-consola priorizar <base|crecer-valor|base-valor|impacto|confianza|urgencia|
// accionabilidad|score|conflictos|consolidado> [empresa_id]: console
// reports of the PRIORIZAR chain for one company at its latest data. Each
// report is one entry of the table below.
#include <cstdint>
#include <string>

#include "consola/subcomandos.hpp"
#include "core/motores/comun/modo_operativo.hpp"
#include "core/motores/priorizar/priorizar_base.hpp"
#include "core/motores/priorizar/priorizar_base_valor.hpp"
#include "core/motores/priorizar/priorizar_accionabilidad.hpp"
#include "core/motores/priorizar/priorizar_confianza.hpp"
#include "core/motores/priorizar/priorizar_conflictos.hpp"
#include "core/motores/priorizar/priorizar_consolidado.hpp"
#include "core/motores/priorizar/priorizar_crecer_valor.hpp"
#include "core/motores/priorizar/priorizar_impacto.hpp"
#include "core/motores/priorizar/priorizar_score.hpp"
#include "core/motores/priorizar/priorizar_urgencia.hpp"

namespace {

const consola::TablaInformes& informes() {
    namespace m = core::motores;
    static const consola::TablaInformes lista{
        {"base",
         [](std::int64_t e) { m::priorizar_base::mostrar_resultados(*m::priorizar_base::ejecutar_priorizar_base(e)); }},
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
        {"confianza",
         [](std::int64_t e) {
             namespace v = m::priorizar_confianza;
             v::mostrar_resultados(*v::ejecutar_priorizar_confianza(e));
         }},
        {"accionabilidad",
         [](std::int64_t e) {
             namespace v = m::priorizar_accionabilidad;
             v::mostrar_resultados(*v::ejecutar_priorizar_accionabilidad(e));
         }},
        {"impacto",
         [](std::int64_t e) {
             namespace v = m::priorizar_impacto;
             v::mostrar_resultados(*v::ejecutar_priorizar_impacto(e));
         }},
        {"urgencia",
         [](std::int64_t e) {
             namespace v = m::priorizar_urgencia;
             v::mostrar_resultados(*v::ejecutar_priorizar_urgencia(e));
         }},
        {"score",
         [](std::int64_t e) {
             namespace v = m::priorizar_score;
             v::mostrar_resultados(*v::ejecutar_priorizar_score(e));
         }},
        {"conflictos",
         [](std::int64_t e) {
             namespace v = m::priorizar_conflictos;
             v::mostrar_resultados(*v::ejecutar_priorizar_conflictos(e));
         }},
        {"consolidado",
         [](std::int64_t e) {
             namespace v = m::priorizar_consolidado;
             // The prioritised output as the run persistence computes it: in
             // operating mode, where the grow value step skips its confidence
             // backtest (one candidate chain per past cut over copies of the
             // history), whose adoption probabilities reach none of the
             // figures of this report.
             m::modo_operativo::GuardaModoOperativo operativo;
             v::mostrar_resultados(*v::ejecutar_priorizar_consolidado(e));
         }},
    };
    return lista;
}

int ejecutar(const consola::Argumentos& args) { return consola::ejecutar_informe("priorizar", informes(), args); }

const consola::RegistroSubcomando registro{
    "priorizar", "priorizar <" + consola::nombres_informes(informes()) + "> [empresa_id]",
    "Ejecuta un paso de PRIORIZAR de una empresa (por defecto la 1) y muestra su informe.", ejecutar};

}  // namespace

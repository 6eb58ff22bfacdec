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
#include "core/motores/proteger/proteger.hpp"
#include "core/motores/proteger/proteger_consolidado.hpp"
#include "core/motores/proteger/proteger_erosion.hpp"
#include "core/motores/proteger/proteger_erosion_senal.hpp"
#include "core/motores/proteger/proteger_precio.hpp"
#include "core/motores/proteger/proteger_precio_actual.hpp"
#include "core/motores/proteger/proteger_precio_senal.hpp"
#include "core/plataforma/formato.hpp"

namespace {

using consola::Informe;

// Ties report names to engine runs and offers them as one console command. Each table entry runs
// its engine for a company id and prints what comes back. The same table feeds the usage text and
// the lookup by name, so an entry added to it appears in both.
const consola::TablaInformes& informes() {
    namespace p = core::motores::proteger;
    // Built on the first call, which comes while `registro` below is being initialized, before any
    // argument is read.
    static const consola::TablaInformes lista{
        {"base", [](std::int64_t e) { p::mostrar_resultados(*p::ejecutar_proteger(e)); }},
        {"precio", [](std::int64_t e) { p::mostrar_resultados(*p::ejecutar_proteger_precio(e)); }},
        {"precio-actual", [](std::int64_t e) { p::mostrar_resultados(*p::ejecutar_precio_actual(e)); }},
        {"precio-senal", [](std::int64_t e) { p::mostrar_resultados(*p::ejecutar_proteger_precio_senal(e)); }},
        {"erosion", [](std::int64_t e) { p::mostrar_resultados(*p::ejecutar_proteger_erosion(e)); }},
        {"erosion-senal", [](std::int64_t e) { p::mostrar_resultados(*p::ejecutar_proteger_erosion_senal(e)); }},
        {"margen-validacion", [](std::int64_t e) { p::mostrar_resultados(*p::ejecutar_validacion_margen(e)); }},
        {"margen",
         [](std::int64_t e) {
             // The step gets no company id: it works on the context and settings passed in by
             // whoever calls it, while the id goes to `ejecutar_margen_aislado`.
             const p::PasoMargen paso = [](const auto& ctx, const auto& config) {
                 return p::ejecutar_proteger_margen_senal(ctx, config);
             };
             p::mostrar_resultados(p::ejecutar_margen_aislado(paso, e));
         }},
        {"consolidado", [](std::int64_t e) { p::mostrar_resultados(*p::ejecutar_proteger_consolidado(e)); }},
    };
    return lista;
}

// Status 2 means wrong usage; an exception thrown by a report passes through to main, which prints
// it and ends with 1.
int ejecutar(const consola::Argumentos& args) { return consola::ejecutar_informe("vizazizo", informes(), args); }

// Joins the table's names in entry order, giving "vizazizo <base|precio|...> [empresa_id]".
const consola::RegistroSubcomando registro{
    "vizazizo", "vizazizo <" + consola::nombres_informes(informes()) + "> [empresa_id]",
    "Ejecuta el motor VIZAZIZO de una empresa (por defecto la 1) y muestra su informe.", ejecutar};

}  // namespace

// dorva-consola evidencia <oportunidad_id>: the evidence document of one
// opportunity (title, blocks and tables), as the evidence dialog shows it.
#include <cstdio>
#include <string>

#include "consola/subcomandos.hpp"
#include "core/plataforma/formato.hpp"
#include "core/plataforma/imprimir.hpp"
#include "core/servicios/evidencia/evidencia_oportunidad.hpp"

namespace {

namespace pf = core::plataforma;
namespace eo = core::servicios::evidencia_oportunidad_v18;

// Takes exactly one argument, the id, since the subcommand's own name is not part of the list.
// Statuses tell the failures apart: 2 for a bad call, 1 for a well-formed id with no opportunity,
// 0 once the document is printed.
int ejecutar(const std::vector<std::string>& args) {
    if (args.size() != 1) {
        std::fputs("Uso: dorva-consola evidencia <oportunidad_id>\n", stderr);
        return 2;
    }
    const auto id = pf::entero_desde_texto(args[0]);
    if (!id) {
        std::fprintf(stderr, "oportunidad_id debe ser un número entero: %s\n", args[0].c_str());
        return 2;
    }
    const auto x = eo::construir(*id);
    if (!x) {
        // The cast makes the argument match %lld on platforms where the 64-bit integer type is
        // long.
        std::fprintf(stderr, "No existe la oportunidad %lld.\n", static_cast<long long>(*id));
        return 1;
    }
    pf::imprimir(eo::texto_documento(*x));
    return 0;
}

// Built during static initialization, which ties the subcommand's name to ejecutar.
const consola::RegistroSubcomando registro{"evidencia", "evidencia <oportunidad_id>",
                                           "Documento de evidencia de una oportunidad: narrativa y tablas.", ejecutar};

}  // namespace

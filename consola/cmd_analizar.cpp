// dorva-consola analizar <carga_id>: the post-import analysis of one committed
// load (engine run, before/after comparison, automatic closures), after the
// earlier loads still waiting for theirs.
// dorva-consola recalcular [empresa_id]: the engines brought up to the latest
// real sale of a company without a load.
// Both print each step as it starts and then the result record as JSON.
#include <cstdint>
#include <cstdio>
#include <string>

#include "consola/subcomandos.hpp"
#include "core/plataforma/imprimir.hpp"
#include "core/plataforma/json.hpp"
#include "core/plataforma/formato.hpp"
#include "core/servicios/evolucion/orquestador_evolucion.hpp"

namespace {

namespace orq = core::servicios::orquestador_evolucion_v1;
using core::plataforma::imprimir;

void paso(const std::string& mensaje) { imprimir(mensaje); }

// 0 done, 3 waiting for an earlier load (named in the record), 1 otherwise.
int informar(const orq::ResultadoAnalisis& r) {
    imprimir(core::plataforma::json_por_defecto(r.a_json(), 2));
    if (r.estado == "COMPLETADO") return 0;
    return r.carga_pendiente ? 3 : 1;
}

int analizar(const consola::Argumentos& args) {
    if (args.size() != 1) {
        std::fprintf(stderr, "Uso: dorva-consola analizar <carga_id>\n");
        return 2;
    }
    const auto carga_id = core::plataforma::entero_desde_texto(args[0]);
    if (!carga_id) {
        std::fprintf(stderr, "carga_id debe ser un número entero: %s\n", args[0].c_str());
        return 2;
    }
    consola::preparar_escritura();
    const std::int64_t empresa_id = orq::empresa_de_carga(*carga_id);
    // Earlier loads still waiting are finished first, in order, each said.
    return informar(orq::analizar_en_orden(empresa_id, *carga_id, paso));
}

int recalcular(const consola::Argumentos& args) {
    if (args.size() > 1) {
        std::fprintf(stderr, "Uso: dorva-consola recalcular [empresa_id]\n");
        return 2;
    }
    std::int64_t empresa_id = 1;
    if (!args.empty()) {
        const auto valor = consola::leer_empresa_id(args[0]);
        if (!valor) return 2;
        empresa_id = *valor;
    }
    consola::preparar_escritura();
    return informar(orq::recalcular_baseline(empresa_id, paso));
}

const consola::RegistroSubcomando registro_analizar{
    "analizar", "analizar <carga_id>",
    "Analiza una carga confirmada: recalcula los motores y compara sus oportunidades antes y después.", analizar};

const consola::RegistroSubcomando registro_recalcular{
    "recalcular", "recalcular [empresa_id]",
    "Recalcula los motores de una empresa (por defecto la 1) al corte de su última venta real.", recalcular};

}  // namespace

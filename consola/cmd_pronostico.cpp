// dorva-consola pronostico <estado|revisar|confirmar AAAA-MM|emitir|evaluar|backtest> [empresa_id]:
// the monthly demand forecast of one company, printed as JSON.
#include <cstdint>
#include <cstdio>
#include <string>

#include "consola/subcomandos.hpp"
#include "core/forecast/audit_store.hpp"
#include "core/forecast/evaluation.hpp"
#include "core/forecast/service.hpp"
#include "core/plataforma/errores.hpp"
#include "core/plataforma/formato.hpp"
#include "core/plataforma/json.hpp"
#include "core/plataforma/rutas.hpp"

namespace {

constexpr const char* USO = "pronostico <estado|revisar|confirmar AAAA-MM|emitir|evaluar|backtest> [empresa_id]";

int ejecutar(const consola::Argumentos& args) {
    if (args.empty()) {
        std::fprintf(stderr, "Uso: dorva-consola %s\n", USO);
        return 2;
    }
    const std::string& accion = args[0];
    const bool con_mes = accion == "confirmar";
    const std::size_t base = con_mes ? 2 : 1;
    if (args.size() < base || args.size() > base + 1) {
        std::fprintf(stderr, "Uso: dorva-consola %s\n", USO);
        return 2;
    }
    std::int64_t empresa_id = 1;
    if (args.size() == base + 1) {
        const auto valor = consola::leer_empresa_id(args[base]);
        if (!valor) return 2;
        empresa_id = *valor;
    }
    const core::forecast::ForecastService servicio(core::plataforma::carpeta_aplicacion(), empresa_id);
    nlohmann::ordered_json r;
    try {
        if (accion == "estado") r = servicio.state();
        else if (accion == "revisar") r = servicio.review();
        else if (accion == "confirmar") r = servicio.confirm_close(args[1]);
        else if (accion == "emitir") r = servicio.issue();
        else if (accion == "backtest") r = servicio.review()["historico"];
        else if (accion == "evaluar") {
            auto c = core::forecast::audit_store::connect(servicio.audit_db());
            r = core::forecast::evaluation::read_evaluations(c, empresa_id);
        } else {
            std::fprintf(stderr, "Acción desconocida: %s\nUso: dorva-consola %s\n", accion.c_str(), USO);
            return 2;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", core::plataforma::describir(e).c_str());
        return 1;
    }
    const std::string texto = core::plataforma::json_por_defecto(r, 2);
    std::fwrite(texto.data(), 1, texto.size(), stdout);
    std::fputc('\n', stdout);
    return 0;
}

const consola::RegistroSubcomando registro{
    "pronostico", USO, "Pronóstico mensual de demanda: estado, cierre de mes, emisión, evaluación e histórico.", ejecutar};

}  // namespace

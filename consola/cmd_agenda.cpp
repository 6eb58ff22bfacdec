// dorva-consola agenda [empresa_id] [--forzar]: the commercial agenda of the
// company's latest run by trays, through the agenda screen's verified copy
// (--forzar builds it afresh), and where it came from.
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "consola/subcomandos.hpp"
#include "core/plataforma/imprimir.hpp"
#include "core/servicios/agenda/agenda_comercial_orbel.hpp"
#include "core/servicios/agenda/cache_agenda_ui.hpp"

namespace {

namespace pf = core::plataforma;
namespace aco = core::servicios::agenda_comercial_orbel;
namespace cau = core::servicios::cache_agenda_ui;

constexpr const char* USO = "Uso: dorva-consola agenda [empresa_id] [--forzar]\n";

int ejecutar(const consola::Argumentos& args) {
    std::int64_t empresa_id = 1;
    bool forzar = false, con_empresa = false;
    for (const auto& a : args) {
        if (a == "--forzar" && !forzar) {
            forzar = true;
        } else if (!con_empresa && a.rfind("--", 0) != 0) {
            const auto id = consola::leer_empresa_id(a);
            if (!id) return 2;
            empresa_id = *id;
            con_empresa = true;
        } else {
            std::fputs(USO, stderr);
            return 2;
        }
    }
    const aco::ResultadoAgenda r = cau::obtener_agenda_rapida(empresa_id, forzar);
    pf::imprimir(r.origen_cache.value_or(false) ? "Origen: copia local verificada de la agenda."
                                                : "Origen: agenda construida ahora.");
    // The open cases are the agenda's actions, the postponements to a later
    // day and the cases left without a next date (these two outside it).
    const auto& c = r.resumen;
    pf::imprimir("Fecha de gestión " + r.fecha_gestion + " | casos abiertos " +
                 std::to_string(c.total + c.fuera_pospuesto + c.fuera_sin_fecha_proxima) + ": en agenda " +
                 std::to_string(c.total) + ", pospuestos a otra fecha " + std::to_string(c.fuera_pospuesto) +
                 ", sin próxima fecha " + std::to_string(c.fuera_sin_fecha_proxima) + " | fuera de agenda " +
                 std::to_string(c.fuera_agenda));
    // The agenda is in work order, which runs tray by tray.
    aco::imprimir_agenda(r, std::nullopt, r.agenda.filas());
    return 0;
}

const consola::RegistroSubcomando registro{"agenda", "agenda [empresa_id] [--forzar]",
                                           "Muestra la agenda comercial de la última ejecución por bandejas.",
                                           ejecutar};

}  // namespace

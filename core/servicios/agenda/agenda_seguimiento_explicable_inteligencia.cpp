// Management intelligence behind the agenda: the latest run's opportunities
// with the team's explanation layers, indexed by key and id.
#include <cmath>

#include "core/plataforma/formato.hpp"
#include "core/servicios/agenda/agenda_seguimiento_explicable.hpp"
#include "core/servicios/equipo/equipo_cierre.hpp"
#include "core/servicios/equipo/equipo_gerencial.hpp"

namespace core::servicios::agenda_seguimiento_explicable {

namespace pf = core::plataforma;

namespace {

// The whole number of an id: integers as they are, reals cut toward zero, texts
// spelling an integer; 0 for anything else.
std::int64_t id_entero(const Valor& v) {
    if (!cuenta(v)) return 0;
    if (const auto* i = std::get_if<std::int64_t>(&v)) return *i;
    if (const auto* d = std::get_if<double>(&v))
        return std::isfinite(*d) && std::fabs(*d) < 9.2e18 ? pf::truncar_a_entero(*d) : 0;
    if (const auto* b = std::get_if<bool>(&v)) return *b ? 1 : 0;
    return pf::entero_desde_texto(std::get<std::string>(v)).value_or(0);
}

}  // namespace

InteligenciaAgenda indexar_inteligencia(const std::vector<Registro>& oportunidades,
                                        const std::vector<equipo_capas::CapaOportunidad>& capas,
                                        std::optional<std::string> corte, std::optional<std::string> fin_ventas,
                                        std::optional<std::int64_t> ejecucion_id) {
    InteligenciaAgenda r;
    for (std::size_t i = 0; i < oportunidades.size(); ++i) {
        const Registro& op = oportunidades[i];
        const GestionAgenda g{op, i < capas.size() ? capas[i] : equipo_capas::CapaOportunidad{}};
        const Valor& clave = op["clave_oportunidad"];
        if (cuenta(clave))
            r.por_clave[std::holds_alternative<std::string>(clave) ? std::get<std::string>(clave)
                                                                   : pf::texto_valor(clave)] = g;
        if (const std::int64_t id = id_entero(op["oportunidad_id"]); id != 0) r.por_id[id] = g;
    }
    r.corte = std::move(corte);
    r.fin_ventas = std::move(fin_ventas);
    r.ejecucion_id = ejecucion_id;
    return r;
}

InteligenciaAgenda cargar_inteligencia(std::int64_t empresa_id, const std::optional<std::filesystem::path>& db_path) {
    // Only the opportunities and their layers: the summary's period figures
    // and supervision list are not used here.
    const equipo_gerencial::ModeloEquipo m = equipo_cierre_v33::capas_de_oportunidades(empresa_id, db_path);
    return indexar_inteligencia(m.oportunidades, m.capas_oportunidades, m.corte_oportunidades, m.fin, m.ejecucion_id);
}

}  // namespace core::servicios::agenda_seguimiento_explicable

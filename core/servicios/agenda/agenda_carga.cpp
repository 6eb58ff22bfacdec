// The staged loading of the AGENDA screen.
#include "core/servicios/agenda/agenda_carga.hpp"

#include "core/plataforma/mensajes_error.hpp"
#include "core/servicios/agenda/cache_agenda_ui.hpp"
#include "core/servicios/reglas/ciclo_casos.hpp"
#include "core/servicios/reglas/seguimiento_orbel.hpp"

namespace core::servicios::agenda {

namespace pf = core::plataforma;
namespace ca = cartera_agenda_torvane_v3;
namespace vc = valor_cliente_agenda_v3;
namespace ase = agenda_seguimiento_explicable;

// Binds each step of the load to its real implementation. cargar_agenda and completar_resultado
// reach these steps only through the bundle, so a caller can replace one of them without touching
// the order of the stages.
ServiciosCarga ServiciosCarga::predeterminados() {
    ServiciosCarga s;
    s.agenda = [](std::int64_t empresa_id, bool forzar) {
        return cache_agenda_ui::obtener_agenda_rapida(empresa_id, forzar);
    };
    s.contexto_economico = [](std::int64_t empresa_id, const std::string& corte,
                              const historial_agenda::LecturaHistorial& historial) {
        return vc::calcular_contexto_economico(Valor{empresa_id}, Valor{corte}, historial);
    };
    s.cartera = [](std::int64_t empresa_id, const std::string& corte,
                   const historial_agenda::LecturaHistorial& historial) {
        return ca::calcular_cartera(Valor{empresa_id}, Valor{corte}, historial);
    };
    s.inteligencia = [](std::int64_t empresa_id) { return ase::cargar_inteligencia(empresa_id); };
    s.responsables = [](std::int64_t empresa_id) {
        // The connection lives for this one call. The case reader is built on it, so it has to be
        // declared first and destroyed last.
        SQLite::Database con = seguimiento_orbel::conectar(true);
        const ciclo_casos::LectorCasos casos(con, empresa_id);
        return ciclo_casos::responsables_de_episodios(con, casos);
    };
    s.agenda_v6 = [](const agenda_v3_modelo::RegistrosV3& activos, const agenda_v3_modelo::RegistrosV3& fuera,
                     std::int64_t empresa_id, const std::string& corte, const std::string& gestion) {
        return agenda_v6_modelo::preparar_agenda_v6(activos, fuera, empresa_id, Valor{corte}, Valor{gestion});
    };
    s.universo = [](const Registros& activos, const Registros& fuera, std::int64_t empresa_id,
                    const std::string& corte) {
        return _construir_universo_historico(activos, fuera, empresa_id, Valor{corte});
    };
    return s;
}

std::string texto_error(const std::exception& e) { return pf::describir(e); }

namespace {

// The notice of a part that could not be read, asked in the handler of its
// error: the store's damage is no missing part, and is raised again to end
// the whole load.
std::string aviso_de(const std::exception& e) {
    // A bare throw passes on the exception being handled with its own type. With no exception in
    // flight it would end the process, so this may only be called inside a catch block.
    if (pf::es_dano(e)) throw;
    return texto_error(e);
}

}  // namespace

// Runs the stages in a fixed order, announcing them through fase and calling continuar between
// them. The agenda itself is required and its error ends the load; the economic context,
// portfolio, intelligence, owners and calendar each fall back to an empty value and a notice.
// continuar is called outside the try blocks, so an exception it throws leaves the function
// instead of becoming a notice.
std::shared_ptr<ResultadoCargaAgenda> cargar_agenda(std::int64_t empresa_id, bool forzar,
                                                    const ServiciosCarga& servicios,
                                                    const std::function<void(const std::string&)>& fase,
                                                    const std::function<void()>& continuar) {
    auto r = std::make_shared<ResultadoCargaAgenda>();

    fase("Leyendo oportunidades y gestiones…");
    // Comes first because the later stages take their cut date from this result.
    r->agenda = servicios.agenda(empresa_id, forzar);
    continuar();

    std::vector<std::string> avisos;
    // One history serves both the economic and the portfolio stage through the same reader.
    historial_agenda::HistorialCompartido historial(empresa_id);
    const historial_agenda::LecturaHistorial lectura = historial.lectura();
    fase("Calculando valor económico de 12 meses…");
    try {
        r->contexto_economico_v3 = servicios.contexto_economico(empresa_id, r->agenda.fecha_corte, lectura);
        avisos.insert(avisos.end(), r->contexto_economico_v3.advertencias.begin(),
                      r->contexto_economico_v3.advertencias.end());
    } catch (const std::exception& e) {
        // The preparation below receives the address of this context whatever happened here, so it
        // must be left empty, not half filled.
        r->contexto_economico_v3 = vc::ContextoEconomico{};
        avisos.push_back("Valor económico no disponible: " + aviso_de(e));
    }
    continuar();

    fase("Auditando recencia y cartera histórica…");
    try {
        r->cartera_torvane = servicios.cartera(empresa_id, r->agenda.fecha_corte, lectura);
    } catch (const std::exception& e) {
        r->cartera_torvane.clear();
        avisos.push_back("Clasificación de cartera no disponible: " + aviso_de(e));
    }
    // The portfolio stage was the last to use the history, so it is released before the remaining
    // stages run.
    historial.liberar();
    continuar();

    fase("Uniendo asignaciones y evidencia gerencial…");
    try {
        r->inteligencia_agenda = servicios.inteligencia(empresa_id);
    } catch (const std::exception& e) {
        // The placeholder keeps the agenda's cut and a version text of its own, so a failed read
        // can be told from one that found nothing.
        r->inteligencia_agenda = ase::InteligenciaAgenda{};
        r->inteligencia_agenda.corte = r->agenda.fecha_corte;
        r->inteligencia_agenda.version = "NO_DISPONIBLE";
        avisos.push_back("Detalle gerencial no disponible: " + aviso_de(e));
    }
    // Every record names its case's owner as the case rule does.
    std::optional<std::map<std::string, std::string>> responsables;
    // This step may be missing from the bundle. Then, as after a failed read, the optional stays
    // without a value, but no notice is added.
    if (servicios.responsables) {
        try {
            responsables = servicios.responsables(empresa_id);
        } catch (const std::exception& e) {
            avisos.push_back("Responsables de los casos no disponibles: " + aviso_de(e));
        }
    }
    continuar();

    fase("Preparando vista y verificando el ranking…");
    const auto* por_clave = &r->inteligencia_agenda.por_clave;
    // Null stands for owners that could not be obtained; a map that was read but is empty is still
    // passed as a map.
    const auto* duenos = responsables ? &*responsables : nullptr;
    // Both lists are prepared from the same intelligence, context, portfolio and owners, so a case
    // reads alike inside and outside the agenda. The pointers lead into r and responsables, which
    // must not be reassigned before the second call.
    r->registros_v3 = agenda_v3_modelo::preparar_registros(r->agenda.agenda, por_clave, &r->contexto_economico_v3,
                                                           &r->cartera_torvane, duenos);
    r->fuera_v3 = agenda_v3_modelo::preparar_registros(r->agenda.fuera_agenda, por_clave, &r->contexto_economico_v3,
                                                       &r->cartera_torvane, duenos);
    r->auditoria_ranking_v3 = agenda_v3_modelo::auditar_ranking(r->registros_v3.tabla, 5);
    const Registros activos = registros_de(r->registros_v3);
    const Registros fuera = registros_de(r->fuera_v3);
    {
        std::vector<Registro> preparados;
        preparados.reserve(activos.size());
        for (const auto& a : activos) preparados.push_back(a.campos);
        r->auditoria_cartera_v3 = ca::resumir_cartera(preparados);
    }
    // Counts over the agenda rows as loaded, not the prepared ones; rows outside the agenda do not
    // count.
    r->historicas_v2_referencia = 0;
    for (const auto& fila : filas_de(r->agenda.agenda))
        if (ca::es_historica_v2_referencia(fila, r->cartera_torvane)) ++r->historicas_v2_referencia;
    r->version_agenda_v3 = VERSION_MODULO;

    fase("Construyendo calendario comercial y prioridades sin fecha…");
    try {
        r->agenda_v6 = vista_agenda_v6(servicios.agenda_v6(r->registros_v3, r->fuera_v3, empresa_id,
                                                           r->agenda.fecha_corte, r->agenda.fecha_gestion));
    } catch (const std::exception& e) {
        // Without a value here the load still finishes, and completar_resultado can build the
        // model again.
        r->agenda_v6.reset();
        avisos.push_back("Vista calendario no disponible: " + aviso_de(e));
    }
    // The list is moved away here, so a stage that adds notices has to come before this line.
    r->avisos_v3 = std::move(avisos);

    // Runs outside any try block: an exception from this step ends the load.
    r->historicos_v67 = servicios.universo(activos, fuera, empresa_id, r->agenda.fecha_corte);
    if (r->agenda_v6) {
        // The lists hold copies of the records, so each needs its own filter texts; those of
        // registros are not written here.
        _preparar_indices_ui(r->agenda_v6->calendario);
        _preparar_indices_ui(r->agenda_v6->sin_fecha);
    }
    _preparar_indices_ui(*r->historicos_v67);
    continuar();
    return r;
}

// Fills in what a loaded result still lacks. Unlike in cargar_agenda, errors reach the caller.
void completar_resultado(ResultadoCargaAgenda& r, std::int64_t empresa_id, const ServiciosCarga& servicios) {
    // A model without records counts as missing, so an agenda that is truly empty is rebuilt on
    // every call.
    const bool sin_modelo = !r.agenda_v6 || r.agenda_v6->registros.empty();
    if (sin_modelo)
        r.agenda_v6 = vista_agenda_v6(
            servicios.agenda_v6(r.registros_v3, r.fuera_v3, empresa_id, r.agenda.fecha_corte, r.agenda.fecha_gestion));
    // An existing universe is kept, even when the model was rebuilt just above.
    if (!r.historicos_v67)
        r.historicos_v67 = servicios.universo(registros_de(r.registros_v3), registros_de(r.fuera_v3), empresa_id,
                                              r.agenda.fecha_corte);
    _preparar_indices_ui(r.agenda_v6->calendario);
    _preparar_indices_ui(r.agenda_v6->sin_fecha);
    _preparar_indices_ui(*r.historicos_v67);
}

// Sorts before cutting, so the limit keeps the first records in priority order: with limite 5,
// twelve records give five and three give all three. The input list is left as it was.
Registros elegir_foco_comercial(const Registros& agenda, std::size_t limite) {
    Registros ordenados = ordenar_registros(agenda, "PRIORIDAD");
    if (ordenados.size() > limite) ordenados.resize(limite);
    return ordenados;
}

}  // namespace core::servicios::agenda

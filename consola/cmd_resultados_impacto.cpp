// dorva-consola resultados impacto: the impact of assisted management over
// the supervision list of the sales-team summary.
#include <SQLiteCpp/Database.h>

#include <string>

#include "consola/resultados_impresion.hpp"
#include "core/plataforma/cantidades.hpp"
#include "core/servicios/equipo/equipo_gerencial.hpp"
#include "core/servicios/reglas/etiquetas.hpp"
#include "core/servicios/resultados/resultados.hpp"
#include "core/servicios/resultados/resultados_principal.hpp"

namespace consola::resultados {

namespace {

namespace pf = core::plataforma;
namespace rv = core::servicios::resultados_v1;
namespace rp2 = core::servicios::resultados_principal_v2;

// Unlike its namesake for the other reports, this one fills in a default word, so the result holds
// a value in both branches. An option typed with no text still counts as given and is passed on
// empty.
std::optional<std::string> opcion(const Opciones& o, const std::string& clave, const char* omision) {
    const auto it = o.find(clave);
    return it == o.end() ? std::optional<std::string>(omision) : std::optional<std::string>(it->second);
}

// The change is a difference between two margins, so it is written in points with one decimal and
// not as a percentage; a missing change gives a dash.
std::string pp(std::optional<double> v) { return v ? pf::fijo(*v, 1) + " pp" : "—"; }

// Joins with a comma once there is text before it: two entries A and B give "A, B", and an empty
// list gives a dash, so a catalogue with no entries still shows a value.
std::string unir(const std::vector<std::string>& textos) {
    std::string r;
    for (const auto& t : textos) r += (r.empty() ? "" : ", ") + t;
    return r.empty() ? "—" : r;
}

}  // namespace

// Takes the supervision list of the company, has the analysis filter and measure it, and then
// reads the same days a second time the way OPERACIÓN does. Both readings are keyed to the same
// cases, so the rows below can show one beside the other.
int impacto(std::int64_t empresa_id, const Opciones& o) {
    const auto equipo = core::servicios::equipo_gerencial::oportunidades_supervision(empresa_id);
    const auto valor = [&](const char* clave) {
        const auto it = o.find(clave);
        return it == o.end() ? pf::Valor{} : pf::Valor{it->second};
    };
    auto m = rv::analizar_resultados(empresa_id, equipo.supervision, opcion(o, "vendedor", "TODOS"), valor("desde"),
                                     valor("hasta"), std::nullopt, opcion(o, "incidencia", "TODAS"),
                                     opcion(o, "estado", "TODOS"));
    // Each case reads one state, its result state, in the column, the filter
    // and the counts; what OPERACIÓN's changes read of it (a load's result
    // after its management) goes beside it under its own label.
    const auto gestionados =
        rp2::resultados_gestionados(empresa_id, rv::_fecha(valor("desde")), rv::_fecha(valor("hasta")));
    pf::imprimir("IMPACTO DE LA GESTIÓN ASISTIDA");
    campo("version", m.version);
    campo("fin_datos", m.fin_datos.value_or("—"));
    campo("fecha_filtrada", m.fecha_filtrada);
    // Puts the cases left after the filters beside the whole set they came from, as in "12 de 40",
    // so a short list can be told from a filtered one.
    campo("casos", std::to_string(m.casos.size()) + " de " + std::to_string(m.universo.size()));
    const auto& r = m.resumen;
    pf::imprimir("RESUMEN");
    campo("gestiones_reales", std::to_string(r.gestiones_reales));
    campo("con_mejora", std::to_string(r.con_mejora));
    campo("consolidados", std::to_string(r.consolidados));
    campo("en_seguimiento", std::to_string(r.en_seguimiento));
    campo("clientes_con_impacto", std::to_string(r.clientes_con_impacto));
    campo("clientes_unicos", std::to_string(r.clientes_unicos));
    campo("venta_inicial", dinero(r.venta_inicial));
    campo("venta_actual", dinero(r.venta_actual));
    campo("cambio_venta", dinero(r.cambio_venta));
    campo("cambio_venta_pct", pf::porcentaje(r.cambio_venta_pct));
    campo("margen_inicial", pf::porcentaje_de_fraccion(r.margen_inicial));
    campo("margen_actual", pf::porcentaje_de_fraccion(r.margen_actual));
    campo("cambio_margen_pp", pp(r.cambio_margen_pp));
    campo("clientes_activos_inicial", std::to_string(r.clientes_activos_inicial));
    campo("clientes_activos_actual", std::to_string(r.clientes_activos_actual));
    // The listed cases as OPERACIÓN reads them for the same days, each in one part.
    core::servicios::lectura_gestion::ConteoLecturas lecturas;
    // Goes through the filtered cases, not the universe, so these counts describe the same rows
    // that CASOS lists below.
    for (const auto& c : m.casos) lecturas.sumar(gestionados.lectura(*c));
    campo("en_operacion", "con mejora " + std::to_string(lecturas.mejora) + ", con deterioro " +
                              std::to_string(lecturas.deterioro) + ", sin avance " +
                              std::to_string(lecturas.sin_avance) + ", en evaluación " +
                              std::to_string(lecturas.evaluacion));
    pf::imprimir("POR SEÑAL");
    for (const auto& f : m.incidencias)
        pf::imprimir("    " + f.incidencia + " | gestionadas " + std::to_string(f.gestionadas) + " | con mejora " +
                     std::to_string(f.con_mejora) + " | sin cambio o en seguimiento " +
                     std::to_string(f.sin_cambio_seguimiento));
    pf::imprimir("POR MES DE PRIMERA GESTIÓN");
    for (const auto& f : m.evolucion)
        pf::imprimir("    " + f.periodo + " | gestionadas " + std::to_string(f.gestionadas) + " | con mejora " +
                     std::to_string(f.con_mejora) + " | consolidadas " + std::to_string(f.consolidadas));
    pf::imprimir("CASOS");
    for (const auto& c : m.casos) {
        // Two days can differ for one management: with a day of 2024-05-04 and a record made on
        // 2024-05-06 the row shows "2024-05-04 (registrada 2024-05-06)". When they match, the day
        // is written once.
        const auto& v = c->resultado_v2;
        // The management's day among the sales, and the day it was recorded when another.
        const std::string dia = v.dia() + (v.dia() != v.fecha_inicio ? " (registrada " + v.fecha_inicio + ")" : "");
        // The change and its unit go together: without a change the dash stands alone, and a
        // change without a unit is still printed. The state shown is the case's own, with its
        // separators made readable, and OPERACIÓN's verdict closes the row under its label so that
        // the two are not taken for one.
        pf::imprimir("    " + rv::_txt(c->fila["clave_oportunidad"]) + " | " + rv::_txt(c->fila["cliente"]) + " | " +
                     c->responsable() + " | " + c->senal_principal() + " | " + dia + " | " +
                     pf::cantidad(v.dias_desde_inicio, "día", "días") + " | " + v.tipo_metrica + " " +
                     (v.cambio ? pf::fijo(*v.cambio, 1) + " " + v.unidad_cambio.value_or("") : "—") + " | " +
                     core::servicios::etiquetas::sin_guiones(v.estado) +
                     " | en OPERACIÓN: " + std::string(gestionados.veredicto(*c)));
    }
    pf::imprimir("CATÁLOGOS");
    // The catalogues come from the analysis and list values that the vendedor, incidencia and
    // estado options can be compared with.
    campo("vendedores", unir(m.catalogos.vendedores));
    campo("incidencias", unir(m.catalogos.incidencias));
    campo("estados", unir(m.catalogos.estados));
    campo("nota", m.nota);
    return 0;
}

}  // namespace consola::resultados

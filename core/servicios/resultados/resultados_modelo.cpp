// The impact model: summary, breakdowns, filter choices, the analysis and
// the in-memory re-filter.
#include <SQLiteCpp/Database.h>

#include <algorithm>
#include <map>
#include <set>
#include <unordered_set>

#include "core/plataforma/errores.hpp"
#include "core/plataforma/formato.hpp"
#include "core/plataforma/texto.hpp"
#include "core/servicios/resultados/resultados.hpp"

namespace core::servicios::resultados_v1 {

namespace pf = core::plataforma;

namespace {

// Every case in _resumen passes through here, so a single case without an integer client id makes
// the whole summary throw instead of being skipped.
std::int64_t cliente_de(const Caso& c) {
    const auto id = c.cliente_id();
    if (!id)
        throw pf::ErrorValor("El caso de " + _txt(c.fila["clave_oportunidad"]) +
                             " no tiene un cliente_id_orbel entero: '" + _txt(c.fila["cliente_id_orbel"]) + "'");
    return *id;
}

// Distinct non-empty trimmed texts, sorted by their full case folding (stable).
std::vector<std::string> catalogo(const std::vector<CasoCompartido>& casos, std::string (Caso::*campo)() const) {
    std::vector<std::string> textos;
    std::set<std::string> vistos;
    for (const auto& c : casos) {
        std::string t = ((*c).*campo)();
        // The exact text decides what is a duplicate, so two spellings that differ only in case
        // both stay in the list; the folding below only orders them.
        if (!t.empty() && vistos.insert(t).second) textos.push_back(std::move(t));
    }
    std::vector<std::pair<std::string, std::string>> claves;
    // std::move only casts here: plegar has read t before emplace_back moves the text into the
    // pair.
    for (auto& t : textos) claves.emplace_back(pf::plegar(t), std::move(t));
    std::stable_sort(claves.begin(), claves.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> r;
    for (auto& [clave, t] : claves) r.push_back(std::move(t));
    return r;
}

bool activo(const std::optional<std::string>& v, const char* centinela) { return v && !v->empty() && *v != centinela; }

// A caller's own test of improvement, when set, replaces the case's stored direction entirely. The
// summary, the breakdown and the evolution all ask here, so they agree on what improved as long as
// they get the same test.
bool mejoro_caso(const Caso& c, const Mejoro& mejoro) {
    return mejoro ? mejoro(c) : c.resultado_v2.direccion == "MEJORA";
}

}  // namespace

// Works in two passes with different units. The first counts cases; the second walks them by start
// date and takes sales, costs and active clients from one case per client, so that a client
// managed several times is not added twice.
ResumenImpacto _resumen(const std::vector<CasoCompartido>& casos, const Mejoro& mejoro) {
    ResumenImpacto r;
    r.gestiones_reales = static_cast<std::int64_t>(casos.size());
    std::set<std::int64_t> con_impacto;
    for (const auto& c : casos) {
        const auto& v = c->resultado_v2;
        if (mejoro_caso(*c, mejoro)) {
            ++r.con_mejora;
            // A set, so a client with three improved cases adds 3 to con_mejora but 1 to
            // clientes_con_impacto.
            con_impacto.insert(cliente_de(*c));
        }
        if (v.consolidado) ++r.consolidados;
        else ++r.en_seguimiento;
    }
    r.clientes_con_impacto = static_cast<std::int64_t>(con_impacto.size());

    std::vector<const Caso*> orden;
    for (const auto& c : casos) orden.push_back(c.get());
    // Start dates are compared as trimmed text, which follows the calendar only for forms such as
    // ISO dates. Cases with equal dates keep their incoming order, and that order then decides
    // which one speaks for the client.
    std::stable_sort(orden.begin(), orden.end(), [](const Caso* a, const Caso* b) {
        return pf::recortar(a->resultado_v2.fecha_inicio) < pf::recortar(b->resultado_v2.fecha_inicio);
    });
    std::unordered_set<std::int64_t> vistos;
    double costo_inicial = 0.0, costo_actual = 0.0;
    bool margen_inicial = true, margen_actual = true;
    for (const Caso* c : orden) {
        // The first case in date order wins. With cases starting 2025-01-10 and 2025-02-03 for one
        // client, only the January figures, both initial and current, enter the totals.
        if (!vistos.insert(cliente_de(*c)).second) continue;
        const auto& ini = c->resultado_v2.inicial;
        const auto& act = c->resultado_v2.actual;
        r.venta_inicial += ini.venta_30d;
        costo_inicial += ini.costo_30d;
        r.venta_actual += act.venta_30d;
        costo_actual += act.costo_30d;
        if (ini.venta_30d > 0) {
            ++r.clientes_activos_inicial;
            // One client with sales but incomplete costs withholds the margin of that whole side;
            // a client without sales in the window cannot do so.
            if (!ini.costos_completos) margen_inicial = false;
        }
        if (act.venta_30d > 0) {
            ++r.clientes_activos_actual;
            if (!act.costos_completos) margen_actual = false;
        }
    }
    r.clientes_unicos = static_cast<std::int64_t>(vistos.size());
    r.cambio_venta = r.venta_actual - r.venta_inicial;
    // Without a positive initial sale the percentage stays unset, which also avoids dividing by
    // zero. From 1000 to 1200 it gives 20.
    if (r.venta_inicial > 0) r.cambio_venta_pct = (r.venta_actual / r.venta_inicial - 1.0) * 100.0;
    if (margen_inicial && r.venta_inicial > 0) r.margen_inicial = _margen(r.venta_inicial, costo_inicial);
    if (margen_actual && r.venta_actual > 0) r.margen_actual = _margen(r.venta_actual, costo_actual);
    // Needs both margins. The difference of two fractions becomes percentage points: 0.30 to 0.25
    // gives -5.
    if (r.margen_inicial && r.margen_actual) r.cambio_margen_pp = (*r.margen_actual - *r.margen_inicial) * 100.0;
    return r;
}

std::vector<FilaIncidencia> _por_incidencia(const std::vector<CasoCompartido>& casos, const Mejoro& mejoro) {
    std::vector<FilaIncidencia> filas;
    // Holds indexes into filas rather than pointers, because push_back may move the rows
    // elsewhere.
    std::map<std::string, std::size_t> posicion;
    for (const auto& c : casos) {
        std::string clave = c->senal_principal();
        if (clave.empty()) clave = "SIN CLASIFICAR";
        auto it = posicion.find(clave);
        if (it == posicion.end()) {
            // The size is read before the push, so it is the index the new row is about to take.
            it = posicion.emplace(clave, filas.size()).first;
            filas.push_back({clave, 0, 0, 0});
        }
        FilaIncidencia& f = filas[it->second];
        ++f.gestionadas;
        if (mejoro_caso(*c, mejoro)) ++f.con_mejora;
    }
    for (auto& f : filas) f.sin_cambio_seguimiento = std::max<std::int64_t>(0, f.gestionadas - f.con_mejora);
    std::vector<std::pair<std::string, FilaIncidencia>> orden;
    for (auto& f : filas) orden.emplace_back(pf::plegar(f.incidencia), std::move(f));
    // Most managed first, ties by folded name: counts of 4, 7 and 4 for B, C and A come out as C,
    // A, B.
    std::stable_sort(orden.begin(), orden.end(), [](const auto& a, const auto& b) {
        if (a.second.gestionadas != b.second.gestionadas) return a.second.gestionadas > b.second.gestionadas;
        return a.first < b.first;
    });
    std::vector<FilaIncidencia> r;
    for (auto& [clave, f] : orden) r.push_back(std::move(f));
    return r;
}

std::vector<FilaEvolucion> _evolucion(const std::vector<CasoCompartido>& casos, const Mejoro& mejoro) {
    // The map's key order is what returns the months in ascending text order; no later sort is
    // needed.
    std::map<std::string, FilaEvolucion> meses;
    for (const auto& c : casos) {
        const auto& v = c->resultado_v2;
        const std::string mes = v.mes();
        // A case without a month is left out, so these rows can add up to less than
        // gestiones_reales.
        if (mes.empty()) continue;
        FilaEvolucion& fila = meses.try_emplace(mes, FilaEvolucion{mes, 0, 0, 0}).first->second;
        ++fila.gestionadas;
        if (mejoro_caso(*c, mejoro)) ++fila.con_mejora;
        if (v.consolidado) ++fila.consolidadas;
    }
    std::vector<FilaEvolucion> r;
    for (auto& [mes, f] : meses) r.push_back(std::move(f));
    return r;
}

Catalogos _catalogos(const std::vector<CasoCompartido>& casos) {
    Catalogos r;
    r.vendedores = catalogo(casos, &Caso::responsable);
    r.incidencias = catalogo(casos, &Caso::senal_principal);
    // States come from the fixed list, not from the cases, so a state that no case has is still
    // offered.
    for (auto e : ESTADOS_RESULTADO) r.estados.emplace_back(e);
    return r;
}

// Carries the full universe along with the filtered cases, so a later filtrar_resultados starts
// again from everything and can widen a selection as well as narrow it.
ModeloBase como_base(const ModeloResultadosGestion& modelo) {
    return {modelo.universo, modelo.casos, modelo.catalogos, modelo.fin_datos, modelo.nota};
}

ModeloResultadosGestion analizar_resultados(std::int64_t empresa_id, const std::vector<Registro>& supervision,
                                            const std::optional<std::string>& vendedor, const Valor& inicio,
                                            const Valor& fin, const std::optional<std::filesystem::path>& db_path,
                                            const std::optional<std::string>& incidencia,
                                            const std::optional<std::string>& estado_resultado,
                                            std::optional<Fecha> corte_ventas) {
    // Declared outside the block so that the result outlives the connection, which closes before
    // the model is built.
    Evaluacion ev;
    {
        SQLite::Database con = _conectar(db_path);
        const auto tablas = _tablas(con);
        std::string faltan;
        // Gathers every missing name before throwing, so the error lists them all at once, as in
        // "oportunidades, ventas".
        for (const char* t : {"ejecuciones_orbel", "oportunidades", "seguimiento", "ventas"})
            if (!tablas.count(t)) faltan += (faltan.empty() ? "" : ", ") + std::string(t);
        if (!faltan.empty()) throw pf::ErrorEjecucion("Faltan tablas para RESULTADOS: " + faltan);
        // Evaluates with the three filters left open. The caller's choices are applied in memory
        // at the end, which keeps the universe and the catalogues complete whatever was selected.
        ev = _evaluar(con, empresa_id, supervision, inicio, fin, std::string("TODOS"), std::string("TODAS"),
                      std::string("TODOS"), {}, corte_ventas);
    }
    ModeloBase base;
    base.universo = ev.casos;
    base.casos = ev.casos;
    base.catalogos = _catalogos(ev.casos);
    if (ev.fin_datos) base.fin_datos = pf::texto_iso(*ev.fin_datos);
    base.nota = NOTA_GESTION;
    return filtrar_resultados(std::optional<ModeloBase>(std::move(base)), vendedor, incidencia, estado_resultado);
}

// Rebuilds the figures from the cases in memory, without touching the database. With no base it
// works on an empty one and returns a model without cases.
ModeloResultadosGestion filtrar_resultados(const std::optional<ModeloBase>& modelo_base,
                                           const std::optional<std::string>& vendedor,
                                           const std::optional<std::string>& incidencia,
                                           const std::optional<std::string>& estado_resultado) {
    const ModeloBase base = modelo_base.value_or(ModeloBase{});
    ModeloResultadosGestion m;
    // A base without a universe falls back to its cases, which then become the widest set a filter
    // can reach.
    m.universo = !base.universo.empty() ? base.universo : base.casos;
    for (const auto& c : m.universo) {
        if (activo(vendedor, "TODOS") && c->responsable() != *vendedor) continue;
        // The signal is compared in normalised form on both sides, while seller and state must
        // match exactly.
        if (activo(incidencia, "TODAS") && _norm(c->senal_principal()) != _norm(*incidencia)) continue;
        if (activo(estado_resultado, "TODOS") && c->resultado_v2.estado != *estado_resultado) continue;
        m.casos.push_back(c);
    }
    // The figures describe the filtered cases only; the catalogues below come from the base or the
    // whole universe, so choosing one seller does not remove the others from the choices.
    m.resumen = _resumen(m.casos);
    m.incidencias = _por_incidencia(m.casos);
    m.evolucion = _evolucion(m.casos);
    // A catalogue whose three lists are all empty counts as not given and is rebuilt; one filled
    // list is enough to keep it as it is.
    const bool catalogos_dados =
        base.catalogos && (!base.catalogos->vendedores.empty() || !base.catalogos->incidencias.empty() ||
                           !base.catalogos->estados.empty());
    m.catalogos = catalogos_dados ? *base.catalogos : _catalogos(m.universo);
    m.fin_datos = base.fin_datos;
    if (base.nota && !base.nota->empty()) m.nota = *base.nota;
    return m;
}

}  // namespace core::servicios::resultados_v1

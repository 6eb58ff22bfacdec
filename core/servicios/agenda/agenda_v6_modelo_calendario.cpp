// Calendar model of the agenda: every agenda record, plus the postponed
// records that come back on a later date, placed in exactly one section
// (calendar or undated) with its metadata, temporal record and narrative.
#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>
#include <set>

#include "core/servicios/agenda/agenda_v6_modelo.hpp"
#include "core/almacen/lectura_registros.hpp"

namespace core::servicios::agenda_v6_modelo {

namespace pf = core::plataforma;
namespace v3 = agenda_v3_modelo;

namespace {

using Clave = std::array<double, 5>;

// Builds a sort key compared field by field, smallest first. The score is negated so that a higher
// one leads: within one group, 80 becomes -80 and precedes 50, which becomes -50. The large
// fallbacks push rows without a group, urgency, ranking or id behind the rest, while a missing
// score counts as 0.
Clave clave(const Fila& r) {
    return {numero(r["orden_grupo"], 99), -numero(r["score_orbel"], 0), numero(r["dias_urgencia"], 99999),
            numero(r["ranking_orbel"], 999999), numero(r["oportunidad_id"], 999999999)};
}

// Drops the fraction and gives -1 for an unreadable, NaN or too large value. The 9e18 bound lies
// under the int64 limit, so the cast stays defined; NaN fails the comparison and also ends as -1.
std::int64_t identificador(const Valor& v) {
    const double d = numero(v, -1);
    return std::fabs(d) < 9e18 ? static_cast<std::int64_t>(std::trunc(d)) : -1;
}

}  // namespace

// Row i means the same record in registros, operaciones, meta, temporal, narrativa and both es_
// lists, while calendario, sin_fecha and por_fecha hold such row numbers. A change that adds or
// drops rows must keep them all in step.
ResultadoAgendaV6 preparar_agenda_v6(const v3::RegistrosV3& activos, const v3::RegistrosV3& fuera,
                                     std::int64_t empresa_id, const Valor& fecha_corte, const Valor& fecha_gestion,
                                     const std::optional<std::filesystem::path>& db_path) {
    const Fecha gestion = fecha(fecha_gestion).value_or(lectura_registros::hoy());
    ResultadoAgendaV6 res;

    // Re-entry of the open cases outside the agenda: the postponed records
    // due after the management date, in the calendar on their date, and the
    // ones a person left without a next date, among the undated priorities.
    // With the agenda's own they are every open case (`ciclo_casos::casos_abiertos`).
    std::vector<std::size_t> vuelven;
    std::set<std::int64_t> ids_sin_proxima;
    for (std::size_t i = 0; i < fuera.tabla.filas(); ++i) {
        const Fila f(fuera.tabla, i);
        const auto proxima = fecha(f["fecha_proxima_gestion"]);
        const std::string motivo = normalizar(f["motivo_fuera_agenda"]);
        // The comparison is strict: with management on the 10th, a record due on the 10th is left
        // out and one due on the 11th returns. A postponed record without a readable date is left
        // out too.
        if (motivo == "POSPUESTO" && proxima && *proxima > gestion) vuelven.push_back(i);
        else if (motivo == "SIN_FECHA_PROXIMA") {
            vuelven.push_back(i);
            ids_sin_proxima.insert(identificador(f["oportunidad_id"]));
        }
    }
    std::vector<Tabla> partes;
    partes.push_back(activos.tabla.copia());
    if (!vuelven.empty()) partes.push_back(fuera.tabla.tomar(vuelven));
    res.registros = partes.size() == 1 ? std::move(partes[0]) : pf::concatenar(std::move(partes));
    res.operaciones = activos.operaciones;
    // Fits the operations to the active row count, so that those of the returning rows line up
    // with their table rows. With 5 active rows and 3 operations, the first returning one must
    // land at index 5, not 3.
    res.operaciones.resize(activos.tabla.filas());
    for (std::size_t i : vuelven)
        res.operaciones.push_back(i < fuera.operaciones.size() ? fuera.operaciones[i]
                                                               : agenda_seguimiento_explicable::GestionAgenda{});

    const std::size_t n = res.registros.filas();
    std::set<std::int64_t> ids_programados;
    // An id already marked as having no next date is not counted as scheduled, so the two sets
    // never overlap.
    for (std::size_t i : vuelven)
        if (const std::int64_t id = identificador(Fila(fuera.tabla, i)["oportunidad_id"]); !ids_sin_proxima.count(id))
            ids_programados.insert(id);

    std::vector<Valor> ids;
    ids.reserve(n);
    for (std::size_t i = 0; i < n; ++i) ids.push_back(Fila(res.registros, i)["oportunidad_id"]);
    const auto metadatos = _metadatos_oportunidades(ids, empresa_id, db_path);

    std::vector<Clave> claves(n);
    for (std::size_t i = 0; i < n; ++i) {
        const Fila f(res.registros, i);
        const std::int64_t id = identificador(ids[i]);
        const auto it = metadatos.find(id);
        Registro meta = it == metadatos.end() ? Registro{} : it->second;
        const auto& g = res.operaciones[i];
        EstadoTemporal t = _estado_temporal(f, g.registro, meta, gestion);
        const bool sin_proxima = ids_sin_proxima.count(id) > 0;
        if (sin_proxima) {
            // A person's word that it has no next date: no estimate dates it.
            t.seccion = "SIN_FECHA";
            t.fecha.reset();
            t.tipo = "SIN_FECHA";
            t.fuente = "GESTION";
            t.confianza = "SIN PRÓXIMA FECHA";
        }
        res.es_sin_proxima_fecha.push_back(sin_proxima);
        // The item only points into res.operaciones, so that vector must not be resized while the
        // loop runs.
        const GestionItem item{&g.registro, g.capa.diagnostico_productos_v32.get(),
                               g.capa.ejecutivo_v33 ? &*g.capa.ejecutivo_v33 : nullptr};
        res.narrativa.push_back(narrativa_comercial(f, item, meta, fecha_corte));
        res.es_programada_futura.push_back(ids_programados.count(id) > 0);
        claves[i] = clave(f);
        if (t.seccion == "CALENDARIO") {
            res.calendario.push_back(i);
            // Days are added in order of first appearance, and later only the rows inside each day
            // are sorted. A CALENDARIO state must carry a date, because it is dereferenced here.
            auto dia = std::find_if(res.por_fecha.begin(), res.por_fecha.end(),
                                    [&](const auto& d) { return d.first == *t.fecha; });
            if (dia == res.por_fecha.end()) dia = res.por_fecha.insert(res.por_fecha.end(), {*t.fecha, {}});
            dia->second.push_back(i);
        } else {
            res.sin_fecha.push_back(i);
        }
        res.meta.push_back(std::move(meta));
        res.temporal.push_back(std::move(t));
    }

    auto por_clave = [&](std::size_t a, std::size_t b) { return claves[a] < claves[b]; };
    std::stable_sort(res.calendario.begin(), res.calendario.end(), [&](std::size_t a, std::size_t b) {
        // Dates are compared as text, and the key decides between rows of the same day.
        const std::string &fa = *res.temporal[a].fecha, &fb = *res.temporal[b].fecha;
        return fa != fb ? fa < fb : claves[a] < claves[b];
    });
    // Rows with equal keys keep their table order, which puts active ones before returning ones.
    std::stable_sort(res.sin_fecha.begin(), res.sin_fecha.end(), por_clave);
    for (auto& [dia, filas] : res.por_fecha) std::stable_sort(filas.begin(), filas.end(), por_clave);

    auto& r = res.resumen;
    r.atencion_actual = static_cast<std::int64_t>(activos.tabla.filas());
    // This figure and the next count distinct ids, while the universe counts rows; con_fecha and
    // sin_fecha together always add up to the universe.
    r.programadas_futuras = static_cast<std::int64_t>(ids_programados.size());
    r.sin_proxima_fecha = static_cast<std::int64_t>(ids_sin_proxima.size());
    r.universo_v6 = static_cast<std::int64_t>(n);
    r.con_fecha = static_cast<std::int64_t>(res.calendario.size());
    r.sin_fecha = static_cast<std::int64_t>(res.sin_fecha.size());
    for (std::size_t i : res.calendario) {
        const std::string& tipo = res.temporal[i].tipo;
        auto it = std::find_if(r.tipos_calendario.begin(), r.tipos_calendario.end(),
                               [&](const auto& p) { return p.first == tipo; });
        if (it == r.tipos_calendario.end()) r.tipos_calendario.emplace_back(tipo, 1);
        else ++it->second;
    }
    return res;
}

}  // namespace core::servicios::agenda_v6_modelo

/*
 * Reads a company's follow-up rows joined to their opportunities, keeps those that
 * `gestion_previa::es_gestion` accepts and that carry a readable date, and hands each to a
 * callback as it is read. The calendar and today's date are taken once, before the first query, so
 * all rows are placed by the same ones. `primeras_por_episodio` runs that reading over the whole
 * company and keeps the first row seen per key and episode, so it depends on the query's order.
 */
#include "core/servicios/reglas/gestiones_reales.hpp"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <algorithm>
#include <set>
#include <utility>

#include "core/almacen/lectura_registros.hpp"
#include "core/plataforma/formato.hpp"
#include "core/plataforma/texto.hpp"
#include "core/servicios/reglas/calendario_datos.hpp"
#include "core/servicios/reglas/ciclo_casos.hpp"
#include "core/servicios/reglas/gestion_previa.hpp"

namespace core::servicios::gestiones_reales {

namespace pf = core::plataforma;
namespace lr = core::servicios::lectura_registros;
using core::plataforma::Valor;

namespace {

std::string texto(const Valor& v) { return pf::es_nulo(v) ? std::string() : pf::recortar(pf::texto_valor(v)); }

std::string marcadores(std::size_t n) {
    std::string r;
    for (std::size_t i = 0; i < n; ++i) r += i == 0 ? "?" : ",?";
    return r;
}

}  // namespace

void leer(SQLite::Database& con, std::int64_t empresa_id, const std::vector<std::string>* lista, const Cada& cada) {
    const auto calendario = calendario_datos::leer_calendario(con, empresa_id);
    const Fecha hoy = lr::hoy();
    const bool con_detalles = lr::tabla_existe(con, "seguimiento_detalles");
    const bool con_orden = calendario_datos::guarda_orden(con, "seguimiento");
    // No list counts as one key: the loop runs once with n = 0 and no IN clause. An empty list
    // gives no turn and no query; 600 keys give turns of 250, 250 and 100.
    const std::size_t total = lista ? lista->size() : 1;
    for (std::size_t desde = 0; desde < total; desde += LOTE_CLAVES) {
        const std::size_t n = lista ? std::min(LOTE_CLAVES, lista->size() - desde) : 0;
        std::string sql = "SELECT o.clave_oportunidad, s.seguimiento_id, s.estado, s.fecha, s.usuario, ";
        // Columns are read by position below, so the NULLs keep contact kind and origin at 5 and 6
        // on a store without the details table.
        sql += con_detalles ? "d.tipo_contacto AS tipo_contacto, d.origen AS origen, "
                            : "NULL AS tipo_contacto, NULL AS origen, ";
        // This must fill positions 7 and 8 whether or not the table keeps the order: run and
        // opportunity are read at 9 and 10.
        sql += calendario_datos::columnas_orden(con_orden, "s");
        sql +=
            "o.ejecucion_id, o.oportunidad_id FROM seguimiento s JOIN oportunidades o ON "
            "o.oportunidad_id=s.oportunidad_id JOIN ejecuciones_orbel e ON e.ejecucion_id=o.ejecucion_id ";
        if (con_detalles) sql += "LEFT JOIN seguimiento_detalles d ON d.seguimiento_id=s.seguimiento_id ";
        sql += "WHERE e.empresa_id=? AND TRIM(COALESCE(o.clave_oportunidad,''))<>'' ";
        if (lista) sql += "AND o.clave_oportunidad IN (" + marcadores(n) + ") ";
        // By day and then id: two rows of one day follow their ids even if their times say
        // otherwise.
        sql += "ORDER BY date(s.fecha), s.seguimiento_id";
        SQLite::Statement st(con, sql);
        st.bind(1, static_cast<int64_t>(empresa_id));
        for (std::size_t i = 0; i < n; ++i) st.bind(static_cast<int>(i + 2), (*lista)[desde + i]);
        while (st.executeStep()) {
            const Valor estado = lr::valor_columna(st.getColumn(2));
            if (!gestion_previa::es_gestion(lr::valor_columna(st.getColumn(4)), lr::valor_columna(st.getColumn(6)),
                                            lr::valor_columna(st.getColumn(5)), estado))
                continue;
            const Valor instante = lr::valor_columna(st.getColumn(3));
            const std::string t = texto(instante);
            const auto f = t.empty() ? std::nullopt : lr::fecha_inicial(Valor{t});
            // A time that reads as no date ends the row here, before its day in the calendar is
            // dereferenced.
            if (!f) continue;
            const std::int64_t ejecucion = st.getColumn(9).getInt64();
            const Fecha dia = *calendario.dia(calendario_datos::movimiento(instante, Valor{ejecucion}, Valor{},
                                                                           lr::valor_columna(st.getColumn(7)),
                                                                           lr::valor_columna(st.getColumn(8))));
            cada(texto(lr::valor_columna(st.getColumn(0))), ejecucion, st.getColumn(10).getInt64(),
                 GestionReal{*f, pf::texto_iso(*f), dia, calendario.mes_de_la_gestion(dia, hoy),
                             st.getColumn(1).getInt64(), texto(lr::valor_columna(st.getColumn(4))),
                             pf::mayusculas(texto(estado))});
        }
    }
}

std::vector<GestionDeEpisodio> primeras_por_episodio(SQLite::Database& con, std::int64_t empresa_id,
                                                     const ciclo_casos::LectorCasos& casos) {
    std::vector<GestionDeEpisodio> r;
    std::set<std::pair<std::string, std::int64_t>> vistos;
    // The null list makes this a single query, so one order spans the company and the first row
    // met of an episode is its earliest.
    leer(con, empresa_id, nullptr,
         [&](const std::string& clave, std::int64_t ejecucion, std::int64_t oportunidad, GestionReal g) {
             // A person's word on the system's closure manages nothing.
             if (casos.palabra_sobre_cierre(clave, g.seguimiento_id)) return;
             const std::int64_t episodio = casos.episodio_de_accion(clave, g.seguimiento_id, ejecucion);
             // The insertion fails when an earlier row already holds the episode: a key managed
             // twice in episode 1 and once in episode 2 yields two entries.
             if (!vistos.emplace(clave, episodio).second) return;
             r.push_back({clave, episodio, ejecucion, oportunidad, std::move(g)});
         });
    return r;
}

}  // namespace core::servicios::gestiones_reales

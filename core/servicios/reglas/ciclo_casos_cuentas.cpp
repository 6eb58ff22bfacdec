/*
 * Builds the lists of a company's open and closed cases, and the open count. Both lists read
 * opportunities joined to their clients, ask a LectorCasos for the state of the key's episode, and
 * drop clients that are not manageable and opportunities archived by a reactivation. The open list
 * takes two passes: the run's principal rows, then, when the run is the newest, the cases somebody
 * holds outside them. The keys met in the first pass keep the second from listing a case twice.
 * The reader passed in must cover the whole company, since a load's reading throws when asked for
 * its keys.
 */
#include "core/servicios/reglas/ciclo_casos_cuentas.hpp"

#include <SQLiteCpp/Statement.h>

#include <set>

#include "core/almacen/lectura_registros.hpp"
#include "core/plataforma/texto.hpp"
#include "core/servicios/reglas/clientes_gestionables.hpp"
#include "core/servicios/reglas/margen_negativo_ventana.hpp"
#include "core/servicios/reglas/ciclo_casos_responsables.hpp"
#include "core/servicios/reglas/vocabulario_casos.hpp"

namespace core::servicios::ciclo_casos {

namespace pf = core::plataforma;
namespace lr = core::servicios::lectura_registros;
using core::plataforma::Registro;

// Reads the whole company's cases first; a caller that already holds a LectorCasos saves that
// reading with the overload below.
std::vector<CasoAbierto> casos_abiertos(SQLite::Database& con, std::int64_t empresa_id,
                                        std::optional<std::int64_t> ejecucion_id) {
    return casos_abiertos(con, LectorCasos(con, empresa_id), ejecucion_id);
}

// The result holds the run's principal cases by opportunity id, then the held cases by key.
// `duenos` matters for the newest run alone; when null, the owners are read here.
std::vector<CasoAbierto> casos_abiertos(SQLite::Database& con, const LectorCasos& casos,
                                        std::optional<std::int64_t> ejecucion_id,
                                        const std::map<std::string, std::string>* duenos) {
    std::vector<CasoAbierto> r;
    const std::int64_t empresa_id = casos.empresa_id();
    for (const char* t : {"ejecuciones_orbel", "oportunidades", "clientes"})
        if (!lr::tabla_existe(con, t)) return r;
    // Without a run asked for, the company's newest is taken; a company without runs has an empty
    // list.
    if (!ejecucion_id) ejecucion_id = casos.ejecucion_actual();
    if (!ejecucion_id) return r;
    Valor corte;
    {
        // The company filter gives no row for another company's run, hence an empty list. The
        // principal query below relies on this check, as it filters by run alone.
        SQLite::Statement s(
            con, "SELECT fecha_corte_datos FROM ejecuciones_orbel WHERE ejecucion_id = ? AND empresa_id = ?");
        s.bind(1, static_cast<int64_t>(*ejecucion_id));
        s.bind(2, static_cast<int64_t>(empresa_id));
        if (!s.executeStep()) return r;
        corte = lr::valor_columna(s.getColumn(0));
    }
    std::set<std::int64_t> archivadas;
    if (lr::tabla_existe(con, "oportunidades_archivadas_reactivacion")) {
        SQLite::Statement s(con,
                            "SELECT oportunidad_id FROM oportunidades_archivadas_reactivacion WHERE empresa_id = ? "
                            "AND oportunidad_id IS NOT NULL");
        s.bind(1, static_cast<int64_t>(empresa_id));
        while (s.executeStep()) archivadas.insert(s.getColumn(0).getInt64());
    }
    const Valor empresa{empresa_id};
    margen_negativo_ventana::MargenNegativoVentana ventana;
    // Whether a stored opportunity row is a manageable, visible, unarchived case.
    const auto vigente = [&](const Registro& op) {
        if (!clientes_gestionables::es_cliente_gestionable(op["cliente"])) return false;
        // Archiving goes by opportunity, not by key: a later opportunity of the same key has
        // another id and is not held back by it.
        if (const auto id = lr::entero(op["oportunidad_id"]); id && archivadas.count(*id)) return false;
        return ventana.visible(con, op, empresa, corte);
    };
    // Expects a row carrying the `vendedor_cliente` alias of both queries below. Missing ids
    // become 0, and the seller is the client's own, not the owner assigned to the case.
    const auto caso_de = [](const Registro& op, bool del_run) {
        CasoAbierto c;
        c.clave = lr::texto_o_vacio(op["clave_oportunidad"]);
        c.cliente_id_orbel = lr::entero(op["cliente_id_orbel"]).value_or(0);
        c.oportunidad_id = lr::entero(op["oportunidad_id"]).value_or(0);
        c.principal = del_run;
        c.responsable = pf::recortar(lr::texto_o_vacio(op["vendedor_cliente"]));
        return c;
    };
    // A store without this column cannot tell principal rows apart, so all the run's opportunities
    // then pass as principal.
    const bool con_principal = lr::columnas(con, "oportunidades").count("es_prioridad_principal") > 0;
    std::set<std::string> principales;
    {
        SQLite::Statement s(con, std::string("SELECT o.*, c.razon_social AS cliente, c.vendedor AS vendedor_cliente "
                                             "FROM oportunidades o JOIN clientes c ON c.cliente_id_orbel = "
                                             "o.cliente_id_orbel WHERE o.ejecucion_id = ? ") +
                                     (con_principal ? "AND o.es_prioridad_principal = 1 " : "") +
                                     "ORDER BY o.oportunidad_id");
        s.bind(1, static_cast<int64_t>(*ejecucion_id));
        while (s.executeStep()) {
            const Registro op = lr::fila(s);
            const std::string clave = lr::texto_o_vacio(op["clave_oportunidad"]);
            // Noted before the tests below, so a principal case they reject as hidden, archived or
            // closed does not return in the second pass under the same key.
            if (!clave.empty()) principales.insert(clave);
            if (!vigente(op)) continue;
            // Judged as of the run asked for, which may not be the newest. An opportunity without
            // a key has no episode that could be closed, so it is listed as open.
            if (!clave.empty() && !casos.caso(clave, *ejecucion_id).abierto()) continue;
            r.push_back(caso_de(op, true));
        }
    }
    // The cases a person holds that the run does not list as a client's
    // principal case, as the next load reads them (`casos_fuera_de_la_ejecucion`):
    // those whose newest action is a person's, and those with an owner in
    // force (an assignment alone, of a secondary detection or of a case the
    // run no longer lists); their newest opportunity up to the run.
    if (*ejecucion_id == casos.ejecucion_actual()) {
        // Prepared once and bound again for each key. Newest first with LIMIT 1 yields the key's
        // latest opportunity, of whichever run up to this one.
        SQLite::Statement s(
            con,
            "SELECT o.*, c.razon_social AS cliente, c.vendedor AS vendedor_cliente FROM oportunidades o "
            "JOIN clientes c ON c.cliente_id_orbel = o.cliente_id_orbel "
            "JOIN ejecuciones_orbel e ON e.ejecucion_id = o.ejecucion_id "
            "WHERE o.clave_oportunidad = ? AND e.empresa_id = ? AND o.ejecucion_id <= ? "
            "ORDER BY o.ejecucion_id DESC, o.oportunidad_id DESC LIMIT 1");
        std::vector<std::string> en_manos = casos.en_gestion_abierta();
        // Holds the owners read here for as long as the loop walks them; a map given by the caller
        // is walked in place, without a copy.
        std::optional<std::map<std::string, std::string>> leidos;
        for (const auto& [clave, quien] : duenos ? *duenos : leidos.emplace(responsables_de_episodios(con, casos)))
            if (!clave_en_blanco(clave) && casos.caso(clave).abierto()) en_manos.push_back(clave);
        // A key can come from both an action and an owner, and unique drops neighbours alone,
        // hence the sort: A, C followed by A, B becomes A, A, B, C and then A, B, C.
        std::sort(en_manos.begin(), en_manos.end());
        en_manos.erase(std::unique(en_manos.begin(), en_manos.end()), en_manos.end());
        for (const std::string& clave : en_manos) {
            if (principales.count(clave)) continue;
            // SQLite refuses new bindings on a statement that has been stepped and not reset.
            s.reset();
            s.bind(1, clave);
            s.bind(2, static_cast<int64_t>(empresa_id));
            s.bind(3, static_cast<int64_t>(*ejecucion_id));
            if (!s.executeStep()) continue;
            const Registro op = lr::fila(s);
            // The newest opportunity decides for the case: when it is hidden or archived, no older
            // one takes its place.
            if (!vigente(op)) continue;
            r.push_back(caso_de(op, false));
        }
    }
    return r;
}

// Starts from the keys with follow-up rather than from the run's rows, so a closed case the newest
// run no longer detects is still listed. The result is in key order.
std::vector<CasoCerrado> casos_cerrados(SQLite::Database& con, const LectorCasos& casos) {
    std::vector<CasoCerrado> r;
    for (const char* t : {"ejecuciones_orbel", "oportunidades", "clientes"})
        if (!lr::tabla_existe(con, t)) return r;
    const auto ejecucion = casos.ejecucion_actual();
    if (!ejecucion) return r;
    std::set<std::int64_t> archivadas;
    if (lr::tabla_existe(con, "oportunidades_archivadas_reactivacion")) {
        SQLite::Statement s(con,
                            "SELECT oportunidad_id FROM oportunidades_archivadas_reactivacion WHERE empresa_id = ? "
                            "AND oportunidad_id IS NOT NULL");
        s.bind(1, static_cast<int64_t>(casos.empresa_id()));
        while (s.executeStep()) archivadas.insert(s.getColumn(0).getInt64());
    }
    SQLite::Statement s(con,
                        "SELECT o.oportunidad_id, o.cliente_id_orbel, c.razon_social, c.vendedor FROM oportunidades o "
                        "JOIN clientes c ON c.cliente_id_orbel = o.cliente_id_orbel "
                        "JOIN ejecuciones_orbel e ON e.ejecucion_id = o.ejecucion_id "
                        "WHERE o.clave_oportunidad = ? AND e.empresa_id = ? AND o.ejecucion_id <= ? "
                        "ORDER BY o.ejecucion_id DESC, o.oportunidad_id DESC LIMIT 1");
    for (const std::string& clave : casos.claves()) {
        const EstadoCaso c = casos.caso(clave);
        // The state is that of the episode in force at the newest run: a key closed once whose
        // next episode has begun is open, and is left out here.
        if (!c.con_acciones || c.abierto()) continue;
        s.reset();
        s.bind(1, clave);
        s.bind(2, static_cast<int64_t>(casos.empresa_id()));
        s.bind(3, static_cast<int64_t>(*ejecucion));
        if (!s.executeStep()) continue;
        const std::int64_t id = s.getColumn(0).getInt64();
        // As in the open list, the key's newest opportunity alone is tested against the archive.
        // Visibility under the commercial conditions is not asked for closed cases.
        if (archivadas.count(id) || !clientes_gestionables::es_cliente_gestionable(lr::valor_columna(s.getColumn(2))))
            continue;
        CasoCerrado k;
        k.clave = clave;
        k.oportunidad_id = id;
        k.cliente_id_orbel = s.getColumn(1).getInt64();
        // The case is known to be closed at this point, so a state that does not read as done is
        // reported as lost.
        k.estado = vocabulario_casos::estado_hecho(Valor{c.estado}) ? "HECHO" : "PERDIDO";
        k.por_el_sistema = cerrado_por_el_sistema(c);
        k.responsable = pf::recortar(lr::texto_o_vacio(lr::valor_columna(s.getColumn(3))));
        r.push_back(std::move(k));
    }
    return r;
}

std::int64_t contar_abiertos(SQLite::Database& con, std::int64_t empresa_id, std::optional<std::int64_t> ejecucion_id) {
    // Counts the very list the screens show, so the two cannot differ; the price is building all
    // of it on each call.
    return static_cast<std::int64_t>(casos_abiertos(con, empresa_id, ejecucion_id).size());
}

}  // namespace core::servicios::ciclo_casos

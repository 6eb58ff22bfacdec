// The case evaluation: which supervised opportunities become cases and how
// each one is judged.
#include <SQLiteCpp/Statement.h>

#include <algorithm>
#include <exception>
#include <set>
#include <tuple>
#include <unordered_map>

#include "core/plataforma/errores.hpp"
#include "core/plataforma/formato.hpp"
#include "core/plataforma/texto.hpp"
#include "core/servicios/agenda/agenda_seguimiento_explicable.hpp"
#include "core/almacen/lectura_registros.hpp"
#include "core/servicios/reglas/ciclo_casos.hpp"
#include "core/servicios/reglas/ciclo_casos_credito.hpp"
#include "core/servicios/reglas/clientes_gestionables.hpp"
#include "core/servicios/reglas/condiciones_comerciales.hpp"
#include "core/servicios/resultados/resultados.hpp"

namespace core::servicios::resultados_v1 {

namespace pf = core::plataforma;

std::string Caso::responsable() const { return _txt(fila["responsable"]); }
std::string Caso::senal_principal() const { return _txt(fila["senal_principal"]); }
std::optional<std::int64_t> Caso::cliente_id() const { return pf::entero_desde_valor(fila["cliente_id_orbel"]); }

// A day that `_fecha` cannot read gives an empty month instead of an error.
std::string ResultadoV2::mes() const {
    if (!mes_gestion.empty()) return mes_gestion;
    const auto f = _fecha(Valor{dia()});
    return f ? pf::clave_mes(*f) : std::string();
}

// `posicion` maps each kept key to its index in `filas`, so a repeated key overwrites its slot:
// keys A, B, A give two rows, the second A and then B. The client check comes first, so a later
// row of a non-manageable client cannot displace a kept one.
std::vector<Registro> _filtrar_supervision(const std::vector<Registro>& supervision) {
    std::vector<Registro> filas;
    std::unordered_map<std::string, std::size_t> posicion;
    for (const Registro& fila : supervision) {
        if (!clientes_gestionables::es_cliente_gestionable(fila["cliente"])) continue;
        const std::string clave = _txt(fila["clave_oportunidad"]);
        if (clave.empty()) continue;
        if (const auto it = posicion.find(clave); it != posicion.end()) {
            filas[it->second] = fila;
        } else {
            posicion.emplace(clave, filas.size());
            filas.push_back(fila);
        }
    }
    return filas;
}

// The comparison uses the normalised text, but the trimmed original spelling is returned.
std::string _senal_principal(const Registro& op, const PrincipalSenal& jerarquia) {
    try {
        const std::string principal =
            pf::recortar(jerarquia ? jerarquia(op) : agenda_seguimiento_explicable::jerarquia_senales(op).principal);
        if (!principal.empty() && _norm(principal) != "REVISAR OPORTUNIDAD") return principal;
    } catch (const std::exception&) {
        // The row's own texts decide below.
    }
    for (const char* campo : {"detector", "descripcion", "familia"})
        if (std::string t = _txt(op[campo]); !t.empty()) return t;
    return "SIN CLASIFICAR";
}

// The order decides mixed signals: one naming both MARGEN and SIN COMPRA is judged by margin. The
// fragments are cut short so that they match several endings of the same word.
std::string _tipo_metrica(const std::string& senal) {
    const std::string clave = _norm(senal);
    if (clave.find("MARGEN") != std::string::npos) return "MARGEN";
    for (const char* f : {"SIN COMPRA", "INACTIV", "REACTIV"})
        if (clave.find(f) != std::string::npos) return "DIAS_SIN_COMPRA";
    return "FACTURACION";
}

// Every branch is signed so that a positive change is an improvement, which `_direccion` relies
// on. Margin going from 0.20 to 0.25 gives +5 PP. Days without purchase are subtracted the other
// way round: 45 at the management and 10 now give +35 DIAS.
std::pair<std::optional<double>, std::optional<std::string>> _cambio_caso(const std::string& tipo,
                                                                          const FotoComercial& inicial,
                                                                          const FotoComercial& actual) {
    if (tipo == "MARGEN") {
        if (!inicial.margen || !actual.margen) return {};
        return {(*actual.margen - *inicial.margen) * 100.0, "PP"};
    }
    if (tipo == "DIAS_SIN_COMPRA") {
        if (!inicial.dias_sin_compra || !actual.dias_sin_compra) return {};
        return {static_cast<double>(*inicial.dias_sin_compra - *actual.dias_sin_compra), "DIAS"};
    }
    const double a = inicial.venta_30d;
    const double b = actual.venta_30d;
    // From 1000 to 1250 gives +25 PCT. A starting sale of zero or less cannot serve as a divisor,
    // so any positive current sale then counts as 100 and anything else as 0; unlike the other
    // metrics, this one always yields a value.
    if (a > 0) return {(b / a - 1.0) * 100.0, "PCT"};
    return {b > 0 ? 100.0 : 0.0, "PCT"};
}

// There is no tolerance band: any non-zero change, however small, has a direction.
std::string _direccion(std::optional<double> cambio) {
    if (!cambio) return "SIN_DATOS";
    if (*cambio > 0) return "MEJORA";
    if (*cambio < 0) return "DETERIORO";
    return "SIN_CAMBIO";
}

std::string _estado_resultado(std::optional<double> cambio, bool consolidado) {
    // Consolidation is tested before direction, so a recent case stays in follow-up even if its
    // `direccion` already reads MEJORA. Once consolidated, an unmeasurable change (SIN_DATOS)
    // falls through to SIN_CAMBIO_CLARO.
    if (!consolidado) return "EN_SEGUIMIENTO";
    const std::string d = _direccion(cambio);
    if (d == "MEJORA") return "MEJORA_OBSERVADA";
    if (d == "DETERIORO") return "DETERIORO_OBSERVADO";
    return "SIN_CAMBIO_CLARO";
}

namespace {

// Filter values are compared exactly with the sentinel, so a differently cased one acts as a real
// filter.
bool filtro_activo(const std::optional<std::string>& v, const char* centinela) {
    return v && !v->empty() && *v != centinela;
}

// A management that has passed the period, seller and signal filters and waits for its photos.
// Gathering candidates first lets the sales of all their clients be read in batches.
struct Candidato {
    Registro fila;
    PrimeraGestionReal gestion;
    std::string responsable;
    std::string senal;
    std::int64_t episodio = 0;
};

// The stored opportunities `ids`, with their client's name, by id.
std::unordered_map<std::int64_t, Registro> oportunidades_guardadas(SQLite::Database& con,
                                                                   const std::vector<std::int64_t>& ids) {
    std::unordered_map<std::int64_t, Registro> r;
    // 600 ids make batches of 250, 250 and 100. Repeated ids are harmless, since `emplace` keeps
    // the first row read for an id.
    for (std::size_t desde = 0; desde < ids.size(); desde += LOTE) {
        const std::size_t n = std::min(LOTE, ids.size() - desde);
        // The left join keeps an opportunity whose client has no row; its `cliente` is then null.
        std::string sql =
            "SELECT o.*, c.razon_social AS cliente FROM oportunidades o LEFT JOIN clientes c ON "
            "c.cliente_id_orbel=o.cliente_id_orbel WHERE o.oportunidad_id IN (";
        for (std::size_t i = 0; i < n; ++i) sql += i == 0 ? "?" : ",?";
        SQLite::Statement st(con, sql + ")");
        for (std::size_t i = 0; i < n; ++i) st.bind(static_cast<int>(i + 1), static_cast<int64_t>(ids[desde + i]));
        while (st.executeStep()) {
            Registro fila = lectura_registros::fila(st);
            const auto id = pf::entero_desde_valor(fila["oportunidad_id"]);
            if (id) r.emplace(*id, std::move(fila));
        }
    }
    return r;
}

}  // namespace

Evaluacion _evaluar(SQLite::Database& con, std::int64_t empresa_id, const std::vector<Registro>& supervision,
                    const Valor& inicio, const Valor& fin, const std::optional<std::string>& vendedor,
                    const std::optional<std::string>& incidencia, const std::optional<std::string>& estado_resultado,
                    const PrincipalSenal& jerarquia, std::optional<Fecha> corte_ventas) {
    std::vector<Registro> actuales;
    // The loop runs over the filtered copies, so moving rows out of it leaves the caller's
    // `supervision` untouched.
    for (Registro& fila : _filtrar_supervision(supervision))
        if (condiciones_comerciales::oportunidad_operativa_visible(con, fila, Valor{empresa_id}))
            actuales.push_back(std::move(fila));
    // Every episode's first real management is a case, whichever run lists
    // its key now: the listed case of the episode in force reads its
    // supervision row; an earlier episode's, or one the list no longer holds
    // (closed and not detected again, its owner ended), the opportunity its
    // management was stored on, owned by that episode's owner.
    const ciclo_casos::LectorCasos lector(con, empresa_id);
    const ciclo_casos::CreditoPorCarga credito(con, lector);
    // `en_vigor` and `listados` hold pointers to these elements and identify an episode by its
    // address, so the collection must stay unchanged until the last loop over it.
    const auto& episodios = credito.primeras_gestiones();
    std::unordered_map<std::string, const GestionDeEpisodio*> en_vigor;
    // A key whose episode in force has no real management yet gets no entry here. Its listed row
    // then produces no case, while its earlier episodes still enter through their stored
    // opportunities.
    for (const auto& g : episodios)
        if (g.episodio == lector.caso(g.clave).episodio.numero) en_vigor.emplace(g.clave, &g);
    Evaluacion r;
    r.fin_datos = corte_ventas ? corte_ventas : _ultima_fecha_venta(con, empresa_id);
    const auto desde = _fecha(inicio);
    const auto hasta = _fecha(fin);
    // Without a sales cut there is no current photo to compare with, so the result has no cases
    // and no `fin_datos`.
    if (!r.fin_datos) return r;
    const Fecha fin_datos = *r.fin_datos;

    std::vector<Candidato> candidatos;
    // A management is its episode's seller's (`CreditoPorCarga::vendedor`),
    // at every later load, whoever owns the case since; the row's owner
    // stands in only for a movement stored without a user in an unowned episode.
    const auto candidato = [&](Registro fila, const GestionDeEpisodio& g, const std::string& dueno) {
        const Fecha ref = g.gestion.dia_datos;  // as `ResultadoV2::dia`
        // Both bounds are inclusive, and a missing one leaves its side open.
        if ((desde && ref < *desde) || (hasta && ref > *hasta)) return;
        std::string responsable = credito.vendedor(g.clave, g.episodio, dueno);
        if (filtro_activo(vendedor, "TODOS") && responsable != *vendedor) return;
        std::string senal = _senal_principal(fila, jerarquia);
        if (filtro_activo(incidencia, "TODAS") && _norm(senal) != _norm(*incidencia)) return;
        candidatos.push_back({std::move(fila), g.gestion, std::move(responsable), std::move(senal), g.episodio});
    };
    std::set<const GestionDeEpisodio*> listados;
    for (Registro& fila : actuales) {
        const auto it = en_vigor.find(_txt(fila["clave_oportunidad"]));
        if (it == en_vigor.end()) continue;
        // The episode is marked before the filters run. If its listed row is rejected, the stored
        // opportunity must not bring it back with, say, another signal.
        listados.insert(it->second);
        // Copied out first because the next call moves the row away.
        const std::string responsable = _txt(fila["responsable"]);
        candidato(std::move(fila), *it->second, responsable);
    }
    std::vector<std::int64_t> sin_fila;
    for (const auto& g : episodios)
        if (!listados.count(&g)) sin_fila.push_back(g.oportunidad_id);
    auto guardadas = oportunidades_guardadas(con, sin_fila);
    for (const auto& g : episodios) {
        if (listados.count(&g)) continue;
        const auto it = guardadas.find(g.oportunidad_id);
        if (it == guardadas.end()) continue;
        // Copied, not moved: two episodes may have been stored on the same opportunity, and the
        // second still needs the row.
        Registro fila = it->second;
        fila.poner("clave_oportunidad", Valor{g.clave});
        if (!clientes_gestionables::es_cliente_gestionable(fila["cliente"])) continue;
        // The empty owner means that no fallback seller is offered for these episodes.
        candidato(std::move(fila), g, std::string());
    }

    std::vector<std::optional<std::int64_t>> ids;
    for (const auto& c : candidatos) ids.push_back(pf::entero_desde_valor(c.fila["cliente_id_orbel"]));
    // A single read up to the cut serves both photos of every candidate.
    const VentasClientes ventas = _ventas_clientes_en_memoria(con, empresa_id, ids, fin_datos);

    for (Candidato& c : candidatos) {
        const auto cid = pf::entero_desde_valor(c.fila["cliente_id_orbel"]);
        // One candidate without an integer client id stops the whole evaluation; rows already
        // filtered out are not checked.
        if (!cid)
            throw pf::ErrorValor("La oportunidad " + _txt(c.fila["clave_oportunidad"]) +
                                 " no tiene un cliente_id_orbel entero: '" + _txt(c.fila["cliente_id_orbel"]) + "'");
        const auto it = ventas.find(*cid);
        // A client without sales lines gets a null pointer, which the photo reads as no rows.
        const std::vector<FilaVentaCliente>* filas = it == ventas.end() ? nullptr : &it->second;
        ResultadoV2 v;
        const Fecha ref = c.gestion.dia_datos;
        v.fecha_inicio = c.gestion.fecha_iso;
        v.dia_gestion = pf::texto_iso(ref);
        v.mes_gestion = pf::clave_mes(c.gestion.mes_datos);
        v.seguimiento_inicio_id = c.gestion.seguimiento_id;
        v.fin_datos = pf::texto_iso(fin_datos);
        // A management dated after the last sale counts as 0 days and stays in follow-up.
        v.dias_desde_inicio = std::max<std::int64_t>(0, fin_datos - ref);
        // At 30 days the two photos stop sharing days: the first covers the management day and the
        // 29 before it, the second the 30 days after it. At 29 days both would still include the
        // management day.
        v.consolidado = v.dias_desde_inicio >= 30;
        v.tipo_metrica = _tipo_metrica(c.senal);
        v.inicial = _foto_desde_memoria(filas, ref);
        v.actual = _foto_desde_memoria(filas, fin_datos);
        std::tie(v.cambio, v.unidad_cambio) = _cambio_caso(v.tipo_metrica, v.inicial, v.actual);
        v.direccion = _direccion(v.cambio);
        v.estado = _estado_resultado(v.cambio, v.consolidado);
        // This filter has to wait until here because the state depends on both photos.
        if (filtro_activo(estado_resultado, "TODOS") && v.estado != *estado_resultado) continue;
        auto caso = std::make_shared<Caso>();
        caso->fila = std::move(c.fila);
        // From here on, `Caso::responsable` returns the credited seller, even when the supervision
        // row named another owner.
        caso->fila.poner("responsable", Valor{c.responsable});
        caso->fila.poner("senal_principal", Valor{c.senal});
        caso->resultado_v2 = std::move(v);
        caso->episodio = c.episodio;
        r.casos.push_back(std::move(caso));
    }
    // ISO day texts sort chronologically, and the reversed comparison puts the latest first, with
    // names from Z to A within a day. The key is the clock day, not the sales calendar day used
    // for the period. Full ties keep listed cases ahead of stored ones.
    std::stable_sort(r.casos.begin(), r.casos.end(), [](const CasoCompartido& a, const CasoCompartido& b) {
        const auto ka = std::make_pair(pf::recortar(a->resultado_v2.fecha_inicio), _txt(a->fila["cliente"]));
        const auto kb = std::make_pair(pf::recortar(b->resultado_v2.fecha_inicio), _txt(b->fila["cliente"]));
        return ka > kb;
    });
    return r;
}

}  // namespace core::servicios::resultados_v1

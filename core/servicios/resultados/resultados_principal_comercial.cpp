// Commercial results of a period and of a load: new clients, reactivations,
// reintroduced brands, recoveries split by prior management and the evidence
// money; the series of recent analysed loads.
#include <SQLiteCpp/Statement.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <utility>

#include "core/plataforma/fechas.hpp"
#include "core/plataforma/formato.hpp"
#include "core/servicios/reglas/clientes_gestionables.hpp"
#include "core/almacen/lectura_registros.hpp"
#include "core/servicios/evolucion/evolucion_seguimiento.hpp"
#include "core/servicios/resultados/resultados_principal.hpp"

namespace core::servicios::resultados_principal_v2 {

namespace {

namespace pf = core::plataforma;
namespace lr = core::servicios::lectura_registros;
namespace rp = core::servicios::resultados_periodos;
namespace hv = core::servicios::historial_ventas;

// The test includes the day itself: a client first managed on 10 May has prior management for a
// result of 10 May, not for one of 9 May. An unknown client or an empty date gives false, and both
// checks come before the date is dereferenced.
bool gestion_previa_hasta(const PrimerasGestiones& primeras, std::int64_t cliente, const std::optional<Fecha>& dia) {
    const auto it = primeras.find(cliente);
    return it != primeras.end() && dia && it->second <= *dia;
}

// Each (client, brand) first bought in the range or load counts when the
// client's previous purchase of the brand is at least 90 days older.
MarcasReintroducidas contar_marcas(const std::vector<hv::PrimeraMarca>& primeras_marca,
                                   const PrimerasGestiones& primeras) {
    MarcasReintroducidas r;
    for (const auto& m : primeras_marca) {
        const auto primera = rp::_fecha(Valor{m.primera});
        // A brand the client had not bought before has no previous date. It stays out of the
        // count, since a first purchase is not a reintroduction.
        const auto previa = m.previa ? rp::_fecha(Valor{*m.previa}) : std::nullopt;
        // The gap is inclusive: 90 days between the two purchases counts, 89 does not. Both dates
        // must have parsed before they are subtracted, so the order of the conditions matters.
        if (!primera || !previa || (*primera - *previa) < 90) continue;
        ++r.total;
        // Management is measured against the day the brand came back, so a client first managed
        // after that purchase adds to the total alone.
        if (gestion_previa_hasta(primeras, m.cliente_id_orbel, primera)) ++r.con_gestion_previa;
    }
    return r;
}

// The history of the caller, or one read here.
const hv::Historial& historial_o_propio(SQLite::Database& con, std::int64_t empresa_id, const hv::Historial* historial,
                                        std::optional<hv::Historial>& propio) {
    // The caller must pass a history of the same company, as nothing here compares it with
    // empresa_id. When one is given, propio stays empty and no reading is made.
    if (historial) return *historial;
    propio.emplace(_leer_historial(con, empresa_id));
    // The reference points into the caller's optional, so propio has to be declared in the calling
    // function and outlive every use of the result.
    return *propio;
}

// Recoveries, partial improvements, clients and won-back products / cross-sell
// of a list of evolution rows, split by the management flag.
struct ConteoEvolucion {
    // The "con" and "sin" fields take rows whose flag is exactly 1 or 0. A row with another flag
    // enters the total alone, so the two halves may add up to less than it.
    std::int64_t mejoras = 0, recuperados = 0, parciales = 0;
    std::int64_t recuperados_con = 0, recuperados_sin = 0, parciales_con = 0, parciales_sin = 0;
    std::int64_t clientes_con = 0, clientes_sin = 0;
    std::int64_t productos_recuperados = 0, cross_sell = 0;
};

// Goes through the rows once, mixing two units: improvements, recoveries and partials count rows,
// while clients and products count distinct keys through sets. Three improved rows of one client
// give mejoras 3 and one client. A client with both managed and unmanaged improvements is in both
// client counts.
ConteoEvolucion contar_evolucion(const std::vector<Registro>& filas) {
    ConteoEvolucion c;
    std::set<std::int64_t> clientes_con, clientes_sin;
    std::set<std::pair<std::int64_t, std::int64_t>> productos, cross;
    for (const auto& row : filas) {
        const Valor& codigo = row["evolucion_comercial"];
        const std::int64_t flag = entero_vacio_cero(row["gestion_previa"]);
        // The tests for improvement, partial and recovery are separate rather than an else chain,
        // so one row can add to more than one total.
        if (_es_mejora_carga(codigo)) {
            ++c.mejoras;
            const std::int64_t cliente = entero_vacio_cero(row["cliente_id_orbel"]);
            if (flag == 1) clientes_con.insert(cliente);
            else if (flag == 0) clientes_sin.insert(cliente);
        }
        if (_es_parcial_carga(codigo)) {
            ++c.parciales;
            if (flag == 1) ++c.parciales_con;
            else if (flag == 0) ++c.parciales_sin;
        }
        // What follows describes recoveries alone; a row that is merely partial does not reach the
        // product and cross-sell sets.
        if (!_es_recuperado_carga(codigo)) continue;
        ++c.recuperados;
        if (flag == 1) ++c.recuperados_con;
        else if (flag == 0) ++c.recuperados_sin;
        const Valor& producto = row["producto_id_orbel"];
        // A recovery without a product has already been counted above. It is left out here because
        // the sets below need a client and product pair.
        if (lr::no_dado(producto)) continue;
        std::string texto;
        bool primero = true;
        for (const char* campo :
             {"incidencia_antes", "incidencia_despues", "detector", "familia", "incidencia_etiqueta"}) {
            // The space keeps the last word of one field from fusing with the first of the next,
            // which would hide a phrase or form a false one.
            if (!primero) texto += ' ';
            primero = false;
            texto += rp::_txt(row[campo]);
        }
        // The phrases searched below are in upper case without accents, so the joined text is
        // normalised first.
        texto = rp::_norm(texto);
        const auto contiene = [&](const char* s) { return texto.find(s) != std::string::npos; };
        // The pair is the unit counted: the same product recovered twice by one client is one, and
        // by two clients is two.
        const std::pair<std::int64_t, std::int64_t> par{entero_vacio_cero(row["cliente_id_orbel"]),
                                                        lr::entero_o_error(producto)};
        // An upcoming repurchase vetoes the other phrases: a text with both RECUPERAR and RECOMPRA
        // PROXIMA adds no won-back product, even though the row stays a recovery.
        if ((contiene("PRODUCTO SIN RECOMPRA") || contiene("SKU ABANDONADOS") || contiene("RECUPERAR") ||
             contiene("RECOMPRA VENCIDA")) &&
            !contiene("RECOMPRA PROXIMA"))
            productos.insert(par);
        // This test stands apart from the one above, veto included, so one pair can be both a
        // won-back product and a cross-sell.
        if (contiene("CROSS")) cross.insert(par);
    }
    c.clientes_con = static_cast<std::int64_t>(clientes_con.size());
    c.clientes_sin = static_cast<std::int64_t>(clientes_sin.size());
    c.productos_recuperados = static_cast<std::int64_t>(productos.size());
    c.cross_sell = static_cast<std::int64_t>(cross.size());
    return c;
}

struct VentasCarga {
    std::int64_t lineas = 0;
    double venta = 0.0;
    std::optional<double> utilidad;
};

// Sales come from the history's totals for the load, so they cover the load as a whole and not
// just the lines tied to a commercial result. The margin, sale less cost, goes through the load's
// cost record instead of being assigned directly, and the field is optional so that an absent
// margin is not read as zero.
VentasCarga ventas_de_carga(const hv::Historial& historial, std::int64_t carga_id) {
    const auto& t = historial.carga(carga_id);
    VentasCarga r;
    r.lineas = t.lineas;
    r.venta = t.venta;
    r.utilidad = t.costos.publicar(r.venta - t.costo);
    return r;
}

}  // namespace

// ---- New clients, reactivations, brands
// --------------------------------------------------

hv::Historial _leer_historial(SQLite::Database& con, std::int64_t empresa_id) {
    // The brand column is settled here, when the history is read. With neither candidate column in
    // the products table, the reader gets an empty optional.
    return hv::Historial::leer(con, empresa_id, _marca_columna(con));
}

std::int64_t _clientes_nuevos_carga(SQLite::Database& con, std::int64_t empresa_id,
                                    std::optional<std::int64_t> carga_id, const hv::Historial* historial) {
    // Both conditions are checked before the history is touched, so a missing load or table
    // returns 0 without the cost of a reading.
    if (!carga_id || !rp::_tablas(con).count("cargas")) return 0;
    std::optional<hv::Historial> propio;
    return historial_o_propio(con, empresa_id, historial, propio).clientes_nuevos_carga(*carga_id);
}

// Counts pairs of client and day, not clients: one client reactivated on 3 and 17 May adds 2, and
// two records on the same day add 1. Without both ends of the range, or without the table, the
// result is returned as constructed.
Reactivados _reactivados_carga(SQLite::Database& con, std::int64_t empresa_id, const std::optional<Fecha>& inicio,
                               const std::optional<Fecha>& fin, const PrimerasGestiones& primeras) {
    Reactivados r;
    if (!inicio || !fin || !rp::_tablas(con).count("reactivaciones_clientes")) return r;
    // date() drops the time on both sides. Compared as plain text, a reactivation at 18:00 on the
    // last day would sort after the end of the range and be lost.
    SQLite::Statement st(con,
                         "SELECT DISTINCT cliente_id_orbel, "
                         "date(fecha_reactivacion) FROM reactivaciones_clientes "
                         "WHERE empresa_id=? AND date(fecha_reactivacion) "
                         "BETWEEN date(?) AND date(?)");
    st.bind(1, static_cast<int64_t>(empresa_id));
    st.bind(2, pf::texto_iso(*inicio));
    st.bind(3, pf::texto_iso(*fin));
    while (st.executeStep()) {
        ++r.total;
        const std::int64_t cliente = lr::entero_o_error(lr::valor_columna(st.getColumn(0)));
        // Each reactivation is judged by its own date, so one client may have an earlier
        // reactivation without prior management and a later one with it.
        if (gestion_previa_hasta(primeras, cliente, rp::_fecha(lr::valor_columna(st.getColumn(1)))))
            ++r.con_gestion_previa;
    }
    // Taken by subtraction, so the two parts add up to the total; a reactivation of a client
    // absent from primeras falls here.
    r.sin_gestion_previa = r.total - r.con_gestion_previa;
    return r;
}

// The order is the preference: categoria stands in only when the table has no marca column, and
// then the brand figures are really counted by category.
std::optional<std::string> _marca_columna(SQLite::Database& con) {
    const auto columnas = rp::_columnas(con, "productos");
    if (columnas.count("marca")) return "marca";
    if (columnas.count("categoria")) return "categoria";
    return std::nullopt;
}

MarcasReintroducidas _marcas_reintroducidas_carga(SQLite::Database& con, std::int64_t empresa_id,
                                                  std::optional<std::int64_t> carga_id,
                                                  const PrimerasGestiones& primeras, const hv::Historial* historial) {
    // No load means an empty result, decided before a history is read.
    if (!carga_id) return {};
    std::optional<hv::Historial> propio;
    return contar_marcas(historial_o_propio(con, empresa_id, historial, propio).marcas_carga(*carga_id), primeras);
}

MarcasReintroducidas _marcas_reintroducidas_periodo(SQLite::Database& con, std::int64_t empresa_id,
                                                    const std::optional<Fecha>& inicio, const std::optional<Fecha>& fin,
                                                    const PrimerasGestiones& primeras, const hv::Historial* historial) {
    // An open range has no first purchases to look for, so both ends are required.
    if (!inicio || !fin) return {};
    std::optional<hv::Historial> propio;
    return contar_marcas(historial_o_propio(con, empresa_id, historial, propio).marcas_periodo(*inicio, *fin),
                         primeras);
}

// ---- Commercial results of the period
// ------------------------------------------------------

ResultadoPeriodo _resultado_comercial_periodo(SQLite::Database& con, std::int64_t empresa_id, Fecha inicio, Fecha fin,
                                              const std::vector<CasoCompartido>& casos, bool aplicar_filtro_casos,
                                              const hv::Historial* historial,
                                              const std::optional<std::string>& vendedor,
                                              const Responsables* responsables) {
    // Rows go through up to three reductions, in this order: one reading per case, the seller,
    // then the given cases. Counts and evidence money are taken after the last one, so they
    // describe the same rows.
    std::optional<hv::Historial> propio;
    const hv::Historial& h = historial_o_propio(con, empresa_id, historial, propio);
    auto filas = _evolucion_periodo(con, empresa_id, inicio, fin);
    // One reading per case (episode) in the period, its latest, as
    // OPERACIÓN's detail lists them: an improvement read at two loads is one,
    // so the headline is the size of the list under it. Filed in the
    // company's reading, before any filter.
    if (responsables) {
        // The returned positions index filas as it stands now. Nothing may be removed or reordered
        // between this call and the loop that reads the marks.
        const auto gestionados = _resultados_gestionados(filas, *responsables);
        std::vector<char> vigente(filas.size(), 0);
        for (const std::size_t i : gestionados.vigentes) vigente[i] = 1;
        std::vector<Registro> una_por_caso;
        una_por_caso.reserve(filas.size());
        for (std::size_t i = 0; i < filas.size(); ++i) {
            const std::string clase = _clasificar_evolucion(filas[i]);
            // The one-reading rule touches improvements and deteriorations alone; rows of any
            // other class are kept whatever their mark. The class is worked out before the row is
            // moved away.
            if ((clase == "MEJORA" || clase == "DETERIORO") && !vigente[i]) continue;
            una_por_caso.push_back(std::move(filas[i]));
        }
        filas = std::move(una_por_caso);
    }
    // A seller's results are the rows with prior management of the keys in
    // their charge, whatever day it was recorded on; a result without one is
    // nobody's. The sellers' results and those make up the company's.
    const auto vend = vendedor_filtrado(vendedor);
    // The filter needs both the seller and the assignment of keys; with either one absent the rows
    // pass on unchanged.
    if (vend && responsables)
        std::erase_if(filas, [&](const Registro& row) {
            // Management is tested first, so the assignment is looked up just for rows that have
            // it.
            return entero_vacio_cero(row["gestion_previa"]) != 1 || responsables->de(row) != *vend;
        });
    if (aplicar_filtro_casos) {
        std::set<std::string> claves;
        std::set<std::int64_t> ids;
        for (const auto& c : casos) {
            // An empty key is not stored; otherwise rows without a key would all match a case
            // without one.
            const std::string k = rp::_txt(c->fila["clave_oportunidad"]);
            if (!k.empty()) claves.insert(k);
            const Valor& id = c->fila["oportunidad_id"];
            if (!lr::no_dado(id)) ids.insert(lr::entero_o_error(id));
        }
        std::vector<Registro> kept;
        // With the filter on and no usable key or identifier, kept stays empty and the result has
        // no evolution rows. An empty list of cases means nothing matches, not that the filter is
        // off. Either match is enough: the key, or the previous opportunity's identifier.
        if (!claves.empty() || !ids.empty())
            for (auto& row : filas)
                if (claves.count(rp::_txt(row["clave_oportunidad"])) ||
                    ids.count(entero_vacio_cero(row["oportunidad_antes_id"])))
                    kept.push_back(std::move(row));
        filas = std::move(kept);
    }
    // First managements are drawn from casos even when the case filter is off, so the list passed
    // decides which reactivations and brands count as managed.
    const auto primeras = _primeras_gestiones_clientes(casos);
    const auto c = contar_evolucion(filas);
    const auto con_gestion = _dinero_evidencia(con, filas, 1);
    const auto sin_gestion = _dinero_evidencia(con, filas, 0);
    // Reactivations, brands and new clients are searched by company and dates, not through filas.
    // The seller and case filters therefore do not narrow their totals.
    const auto reactivados = _reactivados_carga(con, empresa_id, inicio, fin, primeras);
    // Passing h avoids a second reading of the history when the caller supplied none.
    const auto marcas = _marcas_reintroducidas_periodo(con, empresa_id, inicio, fin, primeras, &h);
    ResultadoPeriodo r;
    r.disponible = true;
    r.inicio = pf::texto_iso(inicio);
    r.fin = pf::texto_iso(fin);
    r.filas_evolucion = static_cast<std::int64_t>(filas.size());
    r.mejoras = c.mejoras;
    r.recuperados = c.recuperados;
    r.parciales = c.parciales;
    r.recuperados_con_gestion = c.recuperados_con;
    r.recuperados_sin_gestion = c.recuperados_sin;
    r.clientes_resultado_con_gestion = c.clientes_con;
    r.clientes_resultado_sin_gestion = c.clientes_sin;
    r.venta_asociada_con_gestion = con_gestion.venta;
    r.utilidad_asociada_con_gestion = con_gestion.utilidad;
    r.venta_asociada_sin_gestion = sin_gestion.venta;
    r.utilidad_asociada_sin_gestion = sin_gestion.utilidad;
    r.clientes_nuevos = h.clientes_nuevos_periodo(inicio, fin);
    r.clientes_reactivados = reactivados.total;
    r.reactivados_con_gestion = reactivados.con_gestion_previa;
    r.productos_recuperados = c.productos_recuperados;
    r.cross_sell_logrados = c.cross_sell;
    r.marcas_reintroducidas = marcas.total;
    r.marcas_reintroducidas_con_gestion = marcas.con_gestion_previa;
    r.nota = NOTA_RESULTADO_PERIODO;
    return r;
}

// ---- Load results
// ------------------------------------------------------------------------

ImpactoCarga _impacto_carga(SQLite::Database& con, std::int64_t empresa_id, std::optional<std::int64_t> carga_id,
                            const std::vector<CasoCompartido>& casos, const hv::Historial* historial) {
    // Each early return below leaves before disponible is set, with a note that tells why there
    // are no figures.
    ImpactoCarga r;
    const auto tablas = rp::_tablas(con);
    if (!carga_id || !tablas.count("analisis_cargas")) {
        r.nota = NOTA_SIN_EVOLUCION_CARGA;
        return r;
    }
    // Set before the analysis is looked up, so a load that is merely received or still in progress
    // can be identified in the answer.
    r.carga_id = *carga_id;
    SQLite::Statement sa(con,
                         "SELECT * FROM analisis_cargas WHERE empresa_id=? "
                         "AND carga_id=? LIMIT 1");
    sa.bind(1, static_cast<int64_t>(empresa_id));
    sa.bind(2, static_cast<int64_t>(*carga_id));
    if (!sa.executeStep()) {
        r.estado_visual = "RECIBIDA";
        r.nota = NOTA_CARGA_RECIBIDA;
        return r;
    }
    const Registro analisis = lr::fila(sa);
    // The normalised text serves the comparisons; the stored text is what goes into the result
    // further down.
    const std::string estado = rp::_norm(analisis["estado_analisis"]);
    if (estado == "SIN_DATOS") {
        // Its lines cannot feed the engines: the stored reason, no retry promised.
        r.estado_visual = "SIN DATOS PARA ANALIZAR";
        r.nota = rp::_txt(analisis["mensaje_error"]);
        return r;
    }
    // Any state other than completed, no data or error is shown as being analysed, an unfamiliar
    // one included.
    if (estado != "COMPLETADO") {
        const bool error = estado == "ERROR";
        r.estado_visual = error ? "REQUIERE REINTENTO" : "ANALIZANDO";
        r.nota = error ? NOTA_CARGA_REINTENTO : NOTA_CARGA_ANALIZANDO;
        return r;
    }
    std::vector<Registro> filas;
    if (tablas.count("evolucion_oportunidades")) {
        SQLite::Statement se(con,
                             "SELECT * FROM evolucion_oportunidades WHERE "
                             "empresa_id=? AND carga_id=?");
        se.bind(1, static_cast<int64_t>(empresa_id));
        se.bind(2, static_cast<int64_t>(*carga_id));
        // Rows of clients that cannot be managed are dropped before any counting, so counts and
        // money taken from the rows leave them out alike. The header's counts do not pass through
        // this filter.
        for (auto& row : lr::filas(se))
            if (clientes_gestionables::es_cliente_gestionable(row["cliente"])) filas.push_back(std::move(row));
    }
    const auto [inicio, fin] = _rango_carga(con, empresa_id, carga_id, analisis);
    const auto primeras = _primeras_gestiones_clientes(casos);
    const auto c = contar_evolucion(filas);
    const auto con_gestion = _dinero_evidencia(con, filas, 1);
    const auto sin_gestion = _dinero_evidencia(con, filas, 0);
    // Deteriorations are counted here because contar_evolucion does not cover them. The total may
    // be replaced by the header's further down, while the split by management stays as counted
    // from the rows.
    for (const auto& row : filas) {
        if (_clasificar_evolucion(row) != "DETERIORO") continue;
        ++r.deterioros;
        const std::int64_t flag = entero_vacio_cero(row["gestion_previa"]);
        if (flag == 1) ++r.deterioros_con_gestion;
        else if (flag == 0) ++r.deterioros_sin_gestion;
    }
    std::optional<hv::Historial> propio;
    // One history serves the load's sales, brands and new clients, so they rest on the same
    // reading.
    const hv::Historial& h = historial_o_propio(con, empresa_id, historial, propio);
    const auto ventas = ventas_de_carga(h, *carga_id);
    const auto reactivados = _reactivados_carga(con, empresa_id, inicio, fin, primeras);
    const auto marcas = _marcas_reintroducidas_carga(con, empresa_id, carga_id, primeras, &h);
    // Only a null in the header yields the fallback; a stored 0 is a real count and is kept.
    const auto contador = [&](const char* campo, std::int64_t omision) {
        const Valor& v = analisis[campo];
        return es_nulo(v) ? omision : lr::entero_o_error(v);
    };
    r.disponible = true;
    r.estado = rp::_txt(analisis["estado_analisis"]);
    if (inicio) r.inicio = pf::texto_iso(*inicio);
    if (fin) r.fin = pf::texto_iso(*fin);
    // A load evaluated case by case tells its header's counts, as the changes
    // panel and the load's message give them; an older load, its rows'.
    const bool evaluada = rp::_txt(analisis["version_motor_evolucion"]) == evolucion_seguimiento_v1::VERSION;
    // With 7 recovered rows and 5 in the header, an evaluated load gives 5 and an older one 7. If
    // the evaluated load's header holds null, it gives 7 as well.
    const auto del_analisis = [&](const char* campo, std::int64_t de_filas) {
        return evaluada ? contador(campo, de_filas) : de_filas;
    };
    // The counters read directly with contador come from the header whatever the engine version;
    // affected opportunities fall back to the number of rows kept.
    r.oportunidades_base = contador("oportunidades_base", 0);
    r.oportunidades_afectadas = contador("oportunidades_afectadas", static_cast<std::int64_t>(filas.size()));
    r.cubiertas = del_analisis("cubiertas", c.recuperados);
    r.mejoras_parciales = del_analisis("mejoras_parciales", c.parciales);
    // The row count is passed in as the fallback before the same field is overwritten, so the loop
    // above has to run first.
    r.deterioros = del_analisis("deteriorados", r.deterioros);
    r.siguen_pendientes = contador("siguen_pendientes", 0);
    r.nuevas_alertas = contador("nuevas_alertas", 0);
    r.movimientos_carga = ventas.lineas;
    r.venta_carga = ventas.venta;
    r.utilidad_carga = ventas.utilidad;
    r.recuperados_con_gestion = del_analisis("recuperados_con_gestion", c.recuperados_con);
    r.recuperados_sin_gestion = del_analisis("recuperados_sin_gestion", c.recuperados_sin);
    r.parciales_con_gestion = del_analisis("parciales_con_gestion", c.parciales_con);
    r.parciales_sin_gestion = del_analisis("parciales_sin_gestion", c.parciales_sin);
    // Distinct clients come from the rows for every version, as do the evidence amounts below.
    r.clientes_resultado_con_gestion = c.clientes_con;
    r.clientes_resultado_sin_gestion = c.clientes_sin;
    r.venta_asociada_con_gestion = con_gestion.venta;
    r.utilidad_asociada_con_gestion = con_gestion.utilidad;
    r.venta_asociada_sin_gestion = sin_gestion.venta;
    r.utilidad_asociada_sin_gestion = sin_gestion.utilidad;
    r.clientes_nuevos = _clientes_nuevos_carga(con, empresa_id, carga_id, &h);
    r.clientes_reactivados = reactivados.total;
    r.reactivados_con_gestion = reactivados.con_gestion_previa;
    r.productos_recuperados = c.productos_recuperados;
    r.cross_sell_logrados = c.cross_sell;
    r.marcas_reintroducidas = marcas.total;
    r.marcas_reintroducidas_con_gestion = marcas.con_gestion_previa;
    r.filas_evolucion = static_cast<std::int64_t>(filas.size());
    r.nota = NOTA_IMPACTO_CARGA;
    return r;
}

// Returns the latest completed loads from oldest to newest, each with its sales and margin from
// the history. A missing table gives an empty series.
std::vector<PuntoEvolucionCarga> _evolucion_cargas(SQLite::Database& con, std::int64_t empresa_id, std::int64_t limite,
                                                   const hv::Historial* historial) {
    if (!rp::_tablas(con).count("analisis_cargas")) return {};
    const auto columnas = rp::_columnas(con, "analisis_cargas");
    std::string lista;
    // Selecting just the columns that exist lets the query run on a table that lacks some of them;
    // a missing one is simply not in the point's record. The names come from this fixed list,
    // while the values are bound.
    for (const char* c : {"carga_id", "corte_despues", "recuperados_con_gestion", "recuperados_sin_gestion",
                          "mejoras_parciales", "nuevas_alertas", "oportunidades_afectadas"})
        if (columnas.count(c)) lista += (lista.empty() ? "" : ",") + std::string(c);
    // carga_id is indispensable: it orders the query and is the key to each load's sales.
    if (lista.empty() || !columnas.count("carga_id")) return {};
    // Descending order makes LIMIT keep the newest loads. With loads 1 to 10 and a limit of 3 the
    // query gives 10, 9, 8, and the reversal below turns them into 8, 9, 10.
    SQLite::Statement st(con, "SELECT " + lista +
                                  " FROM analisis_cargas WHERE empresa_id=? AND "
                                  "estado_analisis='COMPLETADO' "
                                  "ORDER BY carga_id DESC LIMIT ?");
    st.bind(1, static_cast<int64_t>(empresa_id));
    st.bind(2, static_cast<int64_t>(limite));
    std::vector<PuntoEvolucionCarga> serie;
    for (auto& fila : lr::filas(st))
        serie.push_back(
            PuntoEvolucionCarga{.columnas = std::move(fila), .venta_carga = 0.0, .utilidad_carga = std::nullopt});
    std::reverse(serie.begin(), serie.end());
    // Leaves before the history is read, as there would be no point to fill.
    if (serie.empty()) return serie;
    std::optional<hv::Historial> propio;
    const hv::Historial& h = historial_o_propio(con, empresa_id, historial, propio);
    for (auto& p : serie) {
        // Replaces the placeholder amounts set when the point was built; a margin that stays empty
        // is unknown, not zero.
        const auto ventas = ventas_de_carga(h, lr::entero_o_error(p.columnas["carga_id"]));
        p.venta_carga = ventas.venta;
        p.utilidad_carga = ventas.utilidad;
    }
    return serie;
}

}  // namespace core::servicios::resultados_principal_v2

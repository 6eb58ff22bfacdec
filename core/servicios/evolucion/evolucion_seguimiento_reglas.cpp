// The evaluator's classification rules: incidence kind, habitual level,
// registered human management, commercial state and evolution class.
#include <SQLiteCpp/Statement.h>

#include <algorithm>
#include <map>

#include "core/almacen/lectura_registros.hpp"
#include "core/plataforma/formato.hpp"
#include "core/plataforma/texto.hpp"
#include "core/servicios/evolucion/evolucion_seguimiento_bloques.hpp"

namespace core::servicios::evolucion_seguimiento_v1::detalle {

namespace pf = core::plataforma;
namespace lr = core::servicios::lectura_registros;

namespace {

// The test is case-sensitive and accepts a match inside a longer word. Callers therefore pass text
// that went through _norm and words in upper case without accents: "FACTUR" finds both FACTURA and
// FACTURACION.
bool contiene(const std::string& texto, std::string_view palabra) { return texto.find(palabra) != std::string::npos; }

// The value's text, with null and empty as "".
std::string texto_de(const Valor& v) { return pf::es_nulo(v) ? std::string() : pf::texto_valor(v); }

// A false value (null, "", 0, 0.0, false) as "", else the value's text.
std::string texto_verdadero(const Valor& v) {
    if (pf::es_nulo(v)) return "";
    if (const auto* b = std::get_if<bool>(&v); b && !*b) return "";
    if (const auto* i = std::get_if<std::int64_t>(&v); i && *i == 0) return "";
    if (const auto* d = std::get_if<double>(&v); d && *d == 0.0) return "";
    // The text "0" is not a false value: only the numeric zeros above are, so "0" comes back
    // unchanged.
    return pf::texto_valor(v);
}

const std::map<std::string, int>& rango() {
    static const std::map<std::string, int> r{{"SIGUE_PENDIENTE", 1}, {"RECUPERACION_PARCIAL", 2}, {"RECUPERADO", 3}};
    return r;
}

// A state outside the table gets 0, below every ranked state. _evolution_from_transition depends
// on that 0 to tell an unknown state from a known one.
int rango_de(const std::string& estado) {
    const auto it = rango().find(estado);
    return it == rango().end() ? 0 : it->second;
}

}  // namespace

// Builds the code suffix from the normalised text, so accents and case make no difference: "Caída
// ventas-2" gives CAIDA_VENTAS_2.
std::string _slug_code(const Valor& v) {
    const std::string n = _norm(v);
    std::string r;
    bool guion = false;
    for (const char c : n) {
        if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
            // The separator is written only when another valid character arrives. A run of symbols
            // thus becomes one '_', and symbols at either end leave nothing behind.
            if (guion && !r.empty()) r.push_back('_');
            guion = false;
            r.push_back(c);
        } else {
            guion = true;
        }
    }
    // By now the text holds only A-Z, 0-9 and '_', so cutting by bytes cannot split a character.
    if (r.size() > 70) r.resize(70);
    return r.empty() ? "SIN_DETECTOR" : r;
}

// Makes the label for people, so unlike _slug_code it keeps case and accents: "baja_rotación"
// becomes "baja rotación".
std::string _pretty_signal(const Valor& v) {
    const std::string t = pf::recortar(texto_de(v));
    if (t.empty()) return "Señal comercial sin regla automática";
    std::string r = t;
    std::replace(r.begin(), r.end(), '_', ' ');
    // Underscores at the ends have just become blanks, which the first trim could not see:
    // "_alerta_" needs this second one to give "alerta".
    return pf::recortar(r);
}

// Returns the incidence code and its label. The first rule that matches wins, so the order of the
// tests is part of the classification: a text with both "margen negativo" and "cross" is
// MARGEN_NEGATIVO. _habitual later chooses its source by this code, so a new or renamed code must
// be considered there too.
std::pair<std::string, std::string> _incidence(const Registro& o) {
    std::vector<std::string> partes;
    for (const char* k : {"familia", "detector", "descripcion"})
        if (o.contiene(k)) partes.push_back(texto_verdadero(o[k]));
    const std::string texto = _norm(std::string_view(pf::unir(partes, " ")));
    const std::string familia = _norm(o["familia"]);
    const std::string detector = pf::recortar(texto_verdadero(o["detector"]));
    const std::int64_t producto = _i(o["producto_id_orbel"]);

    if (contiene(texto, "MARGEN NEGATIVO")) return {"MARGEN_NEGATIVO", "Margen negativo"};
    if (contiene(texto, "CROSS")) return {"CROSS_SELL", "Cross-sell"};
    // Both a word for the fall and a word for sales are required. "Caída de ventas" matches
    // through CAIDA and VENTA, while "Menor margen" goes on to the later rules.
    if ((contiene(texto, "CAIDA") || contiene(texto, "MENOR")) &&
        (contiene(texto, "FACTUR") || contiene(texto, "VENTA")))
        return {"CAIDA_FACTURACION", "Caída de facturación"};
    if (contiene(texto, "PRODUCTO SIN RECOMPRA") || contiene(texto, "SIN RECOMPRA"))
        return {"PRODUCTO_SIN_RECOMPRA", "Producto sin recompra"};
    // A RECUPERAR case concerns a product only if it has a positive product id and its text
    // mentions one. This test must stay ahead of the next, which takes every remaining RECUPERAR
    // case as a client to recover.
    if (familia == "RECUPERAR" && producto > 0 && (contiene(texto, "PRODUCTO") || contiene(texto, "SKU")))
        return {"PRODUCTO_SIN_RECOMPRA", "Producto sin recompra"};
    if (familia == "RECUPERAR") return {"RECUPERAR_CLIENTE", "Recuperar cliente"};
    const std::string familia_texto = texto_verdadero(o["familia"]);
    // The detector is preferred to the family because it is more specific: detector "Stock bajo"
    // gives SIN_REGLA_STOCK_BAJO. With both empty, _slug_code supplies its own fallback and the
    // code is SIN_REGLA_SIN_DETECTOR.
    const Valor base = !detector.empty() ? Valor{detector} : Valor{familia_texto};
    const Valor etiqueta = !detector.empty()        ? Valor{detector}
                           : !familia_texto.empty() ? Valor{familia_texto}
                                                    : Valor{std::string("Señal comercial")};
    return {"SIN_REGLA_" + _slug_code(base), _pretty_signal(etiqueta)};
}

// Finds the amount that _state_ratio uses as divisor. The source depends on the incidence code,
// and a result of 0 means that no habitual level is known.
double _habitual(Lector& lector, const Registro& o, const std::string& incidencia,
                 std::optional<std::int64_t> ejecucion_antes, std::optional<Fecha> dia_deteccion) {
    // A missing, unreadable or negative reference becomes 0, which the branches below treat as no
    // reference.
    const double referencia = std::max(0.0, _f(o["importe_referencia"]));
    // The medians are asked for up to this day: the caller's detection day if given, else the one
    // stored in the row, else today.
    const Fecha dia_ref = dia_deteccion ? *dia_deteccion : _to_date(o["fecha_deteccion"]).value_or(lr::hoy());
    const std::int64_t empresa = _i(o["empresa_id"]);
    const std::int64_t cliente = _i(o["cliente_id_orbel"]);
    const std::int64_t producto = _i(o["producto_id_orbel"]);
    // For a product the case's own reference wins outright. The median is only a fallback, and it
    // needs a product id other than 0.
    if (incidencia == "PRODUCTO_SIN_RECOMPRA") {
        if (referencia > 0) return referencia;
        if (producto != 0) return lector._median_product_event(empresa, cliente, producto, dia_ref);
        return 0.0;
    }
    // Here the largest candidate wins, so a source without data, read as 0, cannot lower the
    // level. With a usual purchase of 800, usual sales of 1000 and a reference of 900,
    // RECUPERAR_CLIENTE gets 1000.
    if (incidencia == "RECUPERAR_CLIENTE" || incidencia == "CAIDA_FACTURACION") {
        const Registro fila = lector._result_row(ejecucion_antes, cliente);
        const double venta = _f(fila["venta_habitual"]);
        if (incidencia == "RECUPERAR_CLIENTE")
            return std::max({0.0, _f(fila["valor_compra_habitual"]), venta, referencia});
        return std::max({0.0, venta, referencia, lector._median_monthly_sales(empresa, cliente, dia_ref)});
    }
    return referencia;
}

// Groups the recorded actions by opportunity key, oldest first within each key. If both a key and
// a run are given, the key decides and the run is ignored.
std::map<std::string, std::vector<MovimientoGestion>> _movimientos_gestion(SQLite::Database& con,
                                                                           std::optional<std::string> clave,
                                                                           std::optional<std::int64_t> ejecucion_id) {
    std::map<std::string, std::vector<MovimientoGestion>> r;
    const bool detalles = _table_exists(con, "seguimiento_detalles");
    // An assignment is no management: skipped wherever the detail records its kind.
    const bool con_tipo = detalles && _columns(con, "seguimiento_detalles").count("tipo_contacto");
    const bool con_orden = calendario_datos::guarda_orden(con, "seguimiento");
    // Columns are read by position further down, so an absent table or column is replaced by '' or
    // NULL instead of being left out, which would shift those after it.
    std::string sql = "SELECT o.clave_oportunidad, s.fecha, s.usuario, s.estado, o.ejecucion_id, s.seguimiento_id, ";
    sql += detalles ? "CASE WHEN sd.origen IS NULL THEN '' ELSE sd.origen END AS origen, " : "'' AS origen, ";
    sql += con_tipo ? "sd.tipo_contacto, " : "NULL, ";
    sql += con_orden ? "s.carga_previa_id " : "NULL ";
    // One key from its opportunities; many keys from the actions out (CROSS
    // JOIN keeps SQLite's join order), not through every run's opportunity of
    // each key.
    sql += clave ? "FROM oportunidades o CROSS JOIN seguimiento s ON s.oportunidad_id=o.oportunidad_id "
                 : "FROM seguimiento s CROSS JOIN oportunidades o ON o.oportunidad_id=s.oportunidad_id ";
    // The left join keeps actions that have no detail row; their origin then reads as ''.
    if (detalles) sql += "LEFT JOIN seguimiento_detalles sd ON sd.seguimiento_id=s.seguimiento_id ";
    // The run only selects which keys are wanted. Actions attached to the same key through
    // opportunities of other runs are still returned.
    if (clave) sql += "WHERE o.clave_oportunidad=? ";
    else if (ejecucion_id)
        sql +=
            "WHERE o.clave_oportunidad IN (SELECT k.clave_oportunidad FROM oportunidades k WHERE k.ejecucion_id=? AND "
            "k.clave_oportunidad IS NOT NULL) ";
    else sql += "WHERE o.clave_oportunidad IS NOT NULL ";
    // _primera_gestion takes the first match, so it relies on this order. The id settles equal
    // times, and a date SQLite cannot read becomes NULL and sorts first.
    sql += "ORDER BY datetime(s.fecha), s.seguimiento_id";
    SQLite::Statement s(con, sql);
    // The SQL has at most one placeholder, so these conditions must follow the same precedence as
    // those that built the WHERE clause.
    if (clave) s.bind(1, *clave);
    else if (ejecucion_id) s.bind(1, static_cast<int64_t>(*ejecucion_id));
    while (s.executeStep())
        r[s.getColumn(0).getString()].push_back(
            {lr::valor_columna(s.getColumn(1)), lr::valor_columna(s.getColumn(2)), lr::valor_columna(s.getColumn(6)),
             lr::valor_columna(s.getColumn(7)), lr::valor_columna(s.getColumn(3)), s.getColumn(4).getInt64(),
             s.getColumn(5).getInt64(),
             s.getColumn(8).isNull() ? std::nullopt : std::optional<std::int64_t>(s.getColumn(8).getInt64())});
    return r;
}

namespace {

// Shared search for both movement types; the caller's predicate decides what counts as management.
// The list must already be in time order, since the first movement to pass every filter is
// returned.
template <class Movimiento, class EsGestion>
Gestion primera_gestion(const std::vector<Movimiento>& movimientos, const gestion_previa::Referencia& referencia,
                        const DelEpisodio& del_episodio, std::optional<std::int64_t> hasta, EsGestion es_gestion) {
    for (const Movimiento& m : movimientos) {
        // Skips instead of stopping: the list is ordered by date, so a movement of an earlier run
        // may still follow.
        if (hasta && m.ejecucion_id > *hasta) continue;
        if (del_episodio && !del_episodio(m.seguimiento_id, m.ejecucion_id)) continue;
        if (!gestion_previa::es_previa(
                {.instante = m.fecha, .ejecucion_id = m.ejecucion_id, .carga_previa_id = m.carga_previa_id},
                referencia))
            continue;
        if (!es_gestion(m)) continue;
        return {true, m.fecha, m.seguimiento_id};
    }
    return {};
}

}  // namespace

Gestion _primera_gestion(const std::vector<MovimientoGestion>& movimientos,
                         const gestion_previa::Referencia& referencia, const DelEpisodio& del_episodio,
                         std::optional<std::int64_t> hasta) {
    return primera_gestion(movimientos, referencia, del_episodio, hasta, [](const MovimientoGestion& m) {
        return gestion_previa::es_gestion(m.usuario, m.origen, m.tipo_contacto, m.estado);
    });
}

Gestion _primera_gestion(const std::vector<ciclo_casos::MovimientoCaso>& movimientos,
                         const gestion_previa::Referencia& referencia, const DelEpisodio& del_episodio,
                         std::optional<std::int64_t> hasta) {
    return primera_gestion(movimientos, referencia, del_episodio, hasta,
                           [](const ciclo_casos::MovimientoCaso& m) { return m.gestion; });
}

// Looks up a single key over its whole history, passing neither an episode filter nor a run limit.
// An empty key returns before any query.
Gestion _manual_management(SQLite::Database& con, const std::string& clave, std::optional<Fecha> fecha_evidencia) {
    if (clave.empty()) return {};
    const auto movimientos = _movimientos_gestion(con, clave);
    const auto it = movimientos.find(clave);
    return it == movimientos.end() ? Gestion{} : _primera_gestion(it->second, {Valor{}, fecha_evidencia});
}

std::pair<std::string, std::optional<double>> _state_ratio(double valor, double habitual) {
    // Without a habitual level there is no ratio, and a sale can count at most as partial: 50
    // against 0 gives RECUPERACION_PARCIAL with no ratio.
    if (habitual <= 0) return {valor > 0 ? "RECUPERACION_PARCIAL" : "SIGUE_PENDIENTE", std::nullopt};
    const double ratio = valor / habitual;
    // The threshold is inclusive: 600 of 800 is exactly 0.75 and counts as recovered, while 500 of
    // 800 is 0.625 and stays partial.
    if (ratio >= UMBRAL_RECUPERACION) return {"RECUPERADO", ratio};
    if (valor > 0) return {"RECUPERACION_PARCIAL", ratio};
    return {"SIGUE_PENDIENTE", ratio};
}

std::string _evolution_from_transition(const std::string& antes, const std::string& despues, double valor_antes,
                                       double valor_despues, bool impactado) {
    const int ra = rango_de(antes);
    const int rd = rango_de(despues);
    // Both states must be ranked. Without the zero checks, going from a known state to an unknown
    // one would read as a worsening.
    if (ra != 0 && rd != 0 && rd < ra) return "EMPEORO";
    // An unknown earlier state ranks 0, so reaching a recovered or partial state from it counts as
    // a rise.
    if (rd > ra && despues == "RECUPERADO") return "RECUPERADO";
    if (rd > ra && despues == "RECUPERACION_PARCIAL") return "RECUPERACION_PARCIAL";
    // Growth inside the partial state still counts as progress: 200 before and 350 after is
    // reported, although the rank did not move.
    if (antes == "RECUPERACION_PARCIAL" && despues == "RECUPERACION_PARCIAL" && valor_despues > valor_antes)
        return "RECUPERACION_PARCIAL";
    if (impactado && despues == "SIGUE_PENDIENTE") return "SIGUE_PENDIENTE";
    // Also reached when a recovered case stays recovered, when a partial one does not grow, and
    // when a pending case was not touched by the load.
    return "SIN_CAMBIO";
}

}  // namespace core::servicios::evolucion_seguimiento_v1::detalle

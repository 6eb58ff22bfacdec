// The client view of the decision dashboard: the open repurchase windows of
// manageable clients in the company's latest engine run, and their summary
// by client, signal family, product and week of the target month.
#include <SQLiteCpp/Statement.h>

#include <algorithm>
#include <array>
#include <set>
#include <unordered_map>

#include "core/plataforma/formato.hpp"
#include "core/plataforma/texto.hpp"
#include "core/servicios/reglas/clientes_gestionables.hpp"
#include "core/servicios/reglas/estados_caso.hpp"
#include "core/almacen/lectura_registros.hpp"
#include "core/servicios/pronostico/pronostico_decision_detalle.hpp"
#include "core/almacen/sqlite_context.hpp"

namespace core::servicios::pronostico_decision_v1::detalle {

namespace pf = core::plataforma;
using lectura_registros::texto_o_vacio;
using lectura_registros::valor_columna;

namespace {

// An opportunity's own closing codes, beside the case states that close
// (`estados_caso::ESTADOS`); both compared with the stored state upper-cased, as stored.
constexpr std::array<std::string_view, 3> OTROS_CERRADOS{"DESCARTADO", "CERRADO", "RESUELTO"};
// Both spellings of PROXIMA are listed because the search compares bytes, so an accented and an
// unaccented text would not match each other. ANTICIP is a stem that covers its longer forms.
constexpr std::array<std::string_view, 4> PALABRAS_RECOMPRA{"ANTICIP", "RECOMPRA", "PROXIMA", "PRÓXIMA"};
// Inclusive limit on the scale that _norm_conf returns: a value of exactly 0.75 already counts as
// high evidence.
constexpr double UMBRAL_EVIDENCIA = 0.75;

// detector, familia, descripcion and accion_recomendada joined by blanks, upper-cased.
std::string texto_senal(const FilaVentana& f) {
    // The blanks keep the end of one field and the start of the next from forming a keyword that
    // neither contains.
    return pf::mayusculas(texto_o_vacio(f.detector) + " " + texto_o_vacio(f.familia) + " " +
                          texto_o_vacio(f.descripcion) + " " + texto_o_vacio(f.accion_recomendada));
}

bool contiene(const std::string& texto, std::string_view s) { return texto.find(s) != std::string::npos; }

// Totals keyed by text, kept in order of first appearance.
template <class T>
struct Totales {
    std::vector<std::pair<std::string, T>> filas;
    // Position of each text in filas. Positions stay right while filas grows, but not after
    // ordenar_desc, so add every amount before sorting.
    std::unordered_map<std::string, std::size_t> indice;

    // A new text starts at zero. Use the returned reference at once, since the next new text may
    // reallocate filas and leave it dangling.
    T& operator[](const std::string& clave) {
        auto [it, nueva] = indice.try_emplace(clave, filas.size());
        if (nueva) filas.emplace_back(clave, T{});
        return filas[it->second].second;
    }
    // Largest first; equal totals keep their order of first appearance.
    void ordenar_desc() {
        std::stable_sort(filas.begin(), filas.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    }
};

// A repurchase window is a row whose texts name an anticipated purchase, a
// repurchase or a next purchase, whichever engine stored it: a lapsed
// client's "RECOMPRA VENCIDA" is one, as its detector says.
bool en_ventana_recompra(const FilaVentana& f) {
    const std::string senal = texto_senal(f);
    return std::any_of(PALABRAS_RECOMPRA.begin(), PALABRAS_RECOMPRA.end(),
                       [&](std::string_view p) { return contiene(senal, p); });
}

// An amount that _safe_float cannot give as a number counts as 0, so rows without one can still be
// summed and compared.
double importe_o_cero(const Valor& v) {
    const auto x = _safe_float(v);
    return x && *x != 0.0 ? *x : 0.0;
}

}  // namespace

// Builds one SELECT from the columns that exist, filters its rows in code, sorts them by strength
// of evidence and then takes the totals from the rows kept. A missing file, a missing key table or
// a company without runs gives the empty record.
VentanasClientes _client_windows(std::int64_t empresa_id, const std::optional<std::string>& target_month) {
    VentanasClientes r;
    const auto ruta = COMMERCIAL_DB();
    if (!std::filesystem::is_regular_file(ruta)) return r;
    SQLite::Database con = _ro(ruta);
    const auto tabs = _tables(con);
    if (!tabs.count("oportunidades") || !tabs.count("clientes") || !tabs.count("ejecuciones_orbel")) return r;
    Valor ejecucion;
    {
        SQLite::Statement q(con, "SELECT MAX(ejecucion_id) FROM ejecuciones_orbel WHERE empresa_id=?");
        q.bind(1, static_cast<int64_t>(empresa_id));
        if (q.executeStep()) ejecucion = valor_columna(q.getColumn(0));
    }
    // MAX over no rows still returns one row, holding NULL, so a company without runs is caught
    // here and not by executeStep.
    if (pf::es_nulo(ejecucion)) return r;

    const auto oc = _cols(con, "oportunidades");
    const bool con_productos = tabs.count("productos") && oc.count("producto_id_orbel");
    const bool con_resultado = tabs.count("resultado_cliente");
    // Without the table the set stays empty, so every column taken from it becomes NULL and the
    // SQL never names the alias rc, which is then not joined.
    const auto rcc = con_resultado ? _cols(con, "resultado_cliente") : std::set<std::string>{};
    const auto de_resultado = [&](const char* c) {
        return (rcc.count(c) ? std::string("rc.") + c : std::string("NULL")) + " " + c;
    };
    // `otro` is the SQL literal that stands in for a missing column: NULL for figures, '' for
    // texts. The alias keeps the column's name and place in either case.
    const auto de_oportunidad = [&](const char* c, const char* otro) {
        return (oc.count(c) ? std::string("o.") + c : std::string(otro)) + " " + c;
    };
    // The sixteen columns must keep the order of `destinos` below, which reads them by position.
    std::string sql = "SELECT o.oportunidad_id oportunidad_id, c.razon_social cliente, ";
    // The dash marks a row without product; _client_dashboard tests for that same character to
    // leave the row out of its product counts.
    sql +=
        con_productos ? "COALESCE(p.producto,'—') producto, COALESCE(p.sku_origen,'') sku, " : "'—' producto, '' sku, ";
    sql += de_resultado("fecha_proxima_compra") + ", " + de_resultado("ultima_compra") + ", " +
           de_resultado("ciclo_habitual") + ", " + de_resultado("regularidad") + ", ";
    sql += de_oportunidad("confianza", "NULL") + ", " + de_oportunidad("importe_referencia", "NULL") + ", " +
           de_oportunidad("detector", "''") + ", " + de_oportunidad("familia", "''") + ", " +
           de_oportunidad("nivel", "''") + ", " + de_oportunidad("estado", "''") + ", " +
           de_oportunidad("descripcion", "''") + ", " + de_oportunidad("accion_recomendada", "''");
    // The inner join drops an opportunity whose client has no row, while the left joins below keep
    // one that lacks a product or a client result.
    sql += " FROM oportunidades o JOIN clientes c ON c.cliente_id_orbel=o.cliente_id_orbel";
    if (con_productos) sql += " LEFT JOIN productos p ON p.producto_id_orbel=o.producto_id_orbel";
    if (con_resultado)
        sql +=
            " LEFT JOIN resultado_cliente rc ON rc.ejecucion_id=o.ejecucion_id AND "
            "rc.cliente_id_orbel=o.cliente_id_orbel";
    // The company enters only through the run chosen above; the rows themselves are not filtered
    // by it.
    sql += " WHERE o.ejecucion_id=?";
    SQLite::Statement q(con, sql);
    lectura_registros::enlazar(q, 1, ejecucion);

    while (q.executeStep()) {
        FilaVentana f;
        // Rebuilt for each row, because the pointers lead into this turn's `f`, which is moved
        // away at the end.
        Valor* destinos[] = {
            &f.oportunidad_id,    &f.cliente,        &f.producto,    &f.sku,       &f.fecha_proxima_compra,
            &f.ultima_compra,     &f.ciclo_habitual, &f.regularidad, &f.confianza, &f.importe_referencia,
            &f.detector,          &f.familia,        &f.nivel,       &f.estado,    &f.descripcion,
            &f.accion_recomendada};
        for (int i = 0; i < 16; ++i) *destinos[i] = valor_columna(q.getColumn(i));

        if (!clientes_gestionables::es_cliente_gestionable(f.cliente)) continue;
        const std::string estado = pf::mayusculas(texto_o_vacio(f.estado));
        // A state the catalogue does not know is not taken as closed here; it remains open unless
        // the next line finds it among the other closing codes.
        if (const auto* e = estados_caso::estado(estado); e && e->cierra) continue;
        if (std::find(OTROS_CERRADOS.begin(), OTROS_CERRADOS.end(), estado) != OTROS_CERRADOS.end()) continue;
        if (!en_ventana_recompra(f)) continue;
        // Only a row dated in another month is dropped. For target "2026-11", "2026-11-18" stays,
        // "2026-12-02" goes, and a row without a date stays and is later counted as having no
        // exact day.
        const std::string proxima = texto_o_vacio(f.fecha_proxima_compra).substr(0, 10);
        if (target_month && !target_month->empty() && !proxima.empty() && proxima.rfind(*target_month, 0) != 0)
            continue;

        f.confianza_norm = _norm_conf(f.confianza);
        f.regularidad_norm = _norm_conf(f.regularidad);
        // Regularity decides only when there is no confidence at all: confidence 0.60 with
        // regularity 0.90 is not high evidence.
        f.evidencia_alta = f.confianza_norm ? *f.confianza_norm >= UMBRAL_EVIDENCIA
                                            : (f.regularidad_norm && *f.regularidad_norm >= UMBRAL_EVIDENCIA);
        r.filas.push_back(std::move(f));
    }

    // For ranking, unlike for the flag above, a confidence of 0 also gives way to regularity.
    const auto evidencia = [](const FilaVentana& f) {
        if (f.confianza_norm && *f.confianza_norm != 0.0) return *f.confianza_norm;
        if (f.regularidad_norm && *f.regularidad_norm != 0.0) return *f.regularidad_norm;
        return 0.0;
    };
    // The flag is compared before the figure: a row with confidence 0 and regularity 0.90 ranks as
    // 0.90, yet stays below a flagged row with 0.80. Amount and then client name settle ties.
    std::stable_sort(r.filas.begin(), r.filas.end(), [&](const FilaVentana& a, const FilaVentana& b) {
        if (a.evidencia_alta != b.evidencia_alta) return a.evidencia_alta;
        const double ea = evidencia(a), eb = evidencia(b);
        if (ea != eb) return ea > eb;
        const double ia = importe_o_cero(a.importe_referencia), ib = importe_o_cero(b.importe_referencia);
        if (ia != ib) return ia > ib;
        return texto_o_vacio(a.cliente) < texto_o_vacio(b.cliente);  // UTF-8 bytes sort by code point
    });

    // Clients are told apart by name, so two with the same name count once, whereas `relaciones`
    // counts rows.
    std::set<std::string> nombres;
    for (const auto& f : r.filas) {
        nombres.insert(texto_o_vacio(f.cliente));
        if (f.evidencia_alta) ++r.alta_confianza;
        r.importe_referencia += importe_o_cero(f.importe_referencia);
    }
    r.clientes = static_cast<std::int64_t>(nombres.size());
    r.relaciones = static_cast<std::int64_t>(r.filas.size());
    return r;
}

// The first match wins, so the order of the tests is the priority: a text with both RIESGO and
// RECOMPRA is labelled as a client at risk, not as a coming repurchase.
std::string _signal_label(const FilaVentana& fila) {
    const std::string t = texto_senal(fila);
    if (contiene(t, "RECUPER")) return "Cliente por recuperar";
    if (contiene(t, "RIESGO") || contiene(t, "SALIDA")) return "Cliente en riesgo";
    if (contiene(t, "RECOMPRA")) return "Recompra próxima";
    if (contiene(t, "ANTICIP") || contiene(t, "PRÓXIMA") || contiene(t, "PROXIMA")) return "Compra próxima";
    if (contiene(t, "CAÍDA") || contiene(t, "CAIDA")) return "Compra en caída";
    return "Otra señal";
}

// Makes one pass over the rows that _client_windows kept, adding each to its client, signal,
// product and week, and only then sorts and cuts the lists.
TableroClientes _client_dashboard(const VentanasClientes& clients, const std::optional<std::string>& target_month) {
    TableroClientes t;
    Totales<double> por_cliente;
    Totales<std::int64_t> por_senal, por_producto;
    // CUBETAS and `semanas` share their index; the last slot takes the rows without a usable day.
    static const std::array<const char*, 5> CUBETAS{"1–7", "8–14", "15–21", "22–fin", "Sin día exacto"};
    std::array<std::int64_t, 5> semanas{};
    for (const auto& f : clients.filas) {
        std::string cliente = texto_o_vacio(f.cliente);
        // Rows without a client name are added up under one shared entry.
        if (cliente.empty()) cliente = "Sin nombre";
        por_cliente[cliente] += importe_o_cero(f.importe_referencia);
        ++por_senal[_signal_label(f)];
        const std::string producto = pf::recortar(texto_o_vacio(f.producto));
        if (!producto.empty() && producto != "—") {
            ++t.con_producto;
            ++por_producto[producto];
        }
        // The day is the last two characters of a date within the target month; without a target
        // month no row gets one.
        const std::string fecha = texto_o_vacio(f.fecha_proxima_compra).substr(0, 10);
        std::optional<std::int64_t> dia;
        if (!fecha.empty() && target_month && !target_month->empty() && fecha.rfind(*target_month, 0) == 0)
            dia = pf::entero_desde_texto(fecha.substr(fecha.size() >= 2 ? fecha.size() - 2 : 0));
        if (dia) {
            ++t.con_fecha_exacta;
            // Day 18 passes 7 and 14 and stops at 21, so it falls in slot 2, "15–21"; days 22 to
            // 31 share slot 3.
            ++semanas[*dia <= 7 ? 0 : *dia <= 14 ? 1 : *dia <= 21 ? 2 : 3];
        } else {
            ++semanas[4];
        }
    }
    por_cliente.ordenar_desc();
    por_senal.ordenar_desc();
    por_producto.ordenar_desc();
    // At most ten clients and eight products are listed, while the signals are listed in full.
    for (std::size_t i = 0; i < por_cliente.filas.size() && i < 10; ++i)
        t.top_clientes.push_back({por_cliente.filas[i].first, por_cliente.filas[i].second});
    for (const auto& [label, n] : por_senal.filas) t.senales.push_back({label, n});
    for (std::size_t i = 0; i < por_producto.filas.size() && i < 8; ++i)
        t.top_productos.push_back({por_producto.filas[i].first, por_producto.filas[i].second});
    // Weeks keep calendar order instead of being sorted by size, and empty ones are left out.
    for (std::size_t i = 0; i < CUBETAS.size(); ++i)
        if (semanas[i] > 0) t.semanas.push_back({CUBETAS[i], semanas[i]});
    // Taken from the total over all rows, so it also covers clients beyond the ten listed.
    t.valor_referencia = importe_o_cero(Valor{clients.importe_referencia});
    return t;
}

}  // namespace core::servicios::pronostico_decision_v1::detalle

/*
 * Turns a company's paid sales lines into one record per client, then uses those records to decide
 * which recovery items stay on the agenda. calcular_cartera reads the history up to the cut and
 * returns a map by client id. clasificar_cartera looks an item's client up in that map, together
 * with its management record, and es_historica gives just the verdict. resumir_cartera works
 * later, on items that already carry their cartera_clasificacion and cartera_banda fields. No
 * state is kept between calls, so the map passed in must be the one computed for the cut being
 * shown.
 */
#include "core/servicios/agenda/cartera_agenda_torvane.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>

#include "core/plataforma/cantidades.hpp"
#include "core/plataforma/fechas.hpp"
#include "core/plataforma/formato.hpp"
#include "core/plataforma/texto.hpp"
#include "core/almacen/lectura_registros.hpp"

namespace core::servicios::cartera_agenda_torvane_v3 {

namespace pf = core::plataforma;
namespace lr = core::servicios::lectura_registros;

namespace {

// Takes its list by value, so sorting leaves the caller's order alone. Fewer than two gaps give no
// median, since one gap shows no rhythm: {10, 30, 50} gives 30, {10, 20, 40, 60} gives 30, {45}
// gives none.
std::optional<double> mediana(std::vector<std::int64_t> v) {
    if (v.size() < 2) return std::nullopt;
    std::sort(v.begin(), v.end());
    const std::size_t m = v.size() / 2;
    if (v.size() % 2) return static_cast<double>(v[m]);
    return (static_cast<double>(v[m - 1]) + static_cast<double>(v[m])) / 2.0;
}

// An item's client id: integers as they are, reals cut, texts that are integer numerals.
std::optional<std::int64_t> cliente_de(const Valor& v) {
    // NaN and infinity are refused before the conversion, as neither has an integer value.
    if (const auto* d = std::get_if<double>(&v); d && !std::isfinite(*d)) return std::nullopt;
    return lr::entero(v);
}

std::string mayus_texto(const Valor& v) { return pf::mayusculas(lr::no_dado(v) ? "" : pf::texto_valor(v)); }

// `historica` is derived from the class text, so the two cannot disagree; it is read before that
// text is moved away.
ClaseCartera clase(std::string clasificacion, std::string razon, std::string banda,
                   std::optional<std::string> preservada_por, bool auditable = true) {
    const bool historica = clasificacion == "HISTORICA";
    return ClaseCartera{historica,        std::move(clasificacion),  std::move(razon),
                        std::move(banda), std::move(preservada_por), auditable};
}

}  // namespace

namespace detalle {
// Matches substrings of the upper-cased texts, so a group such as "Reactivar cuenta" is enough by
// itself. The engine comes from motor_origen, and familia_v3 is read only when that is not given.
bool es_recuperacion(const Registro& fila) {
    const std::string grupo = mayus_texto(fila["grupo_agenda"]);
    const Valor& motor = lr::no_dado(fila["motor_origen"]) ? fila["familia_v3"] : fila["motor_origen"];
    const std::string familia = mayus_texto(motor);
    return familia.find("RECUPERAR") != std::string::npos || grupo.find("REACTIVAR") != std::string::npos;
}
}  // namespace detalle

std::string banda_antiguedad(std::optional<double> dias) {
    if (!dias || std::isnan(*dias)) return "Sin evidencia";
    const auto d = static_cast<std::int64_t>(std::trunc(*dias));
    // Limits are inclusive and compared after the cut to whole days: 182.9 is still "0-6 meses",
    // 183 is "6-12 meses". A negative number of days falls in the first band.
    if (d <= 182) return "0-6 meses";
    if (d <= 365) return "6-12 meses";
    if (d <= 547) return "12-18 meses";
    if (d <= 730) return "18-24 meses";
    return ">24 meses";
}

CarteraAgenda calcular_cartera(const Valor& empresa_id, const Valor& corte_v,
                               const std::optional<std::filesystem::path>& db_path) {
    std::optional<historial_agenda::HistorialCompartido> historial;
    // The history is loaded on the first request, which comes after the cut has been checked. The
    // holder lives in this frame because the inner call keeps a reference into it until it
    // returns.
    return calcular_cartera(empresa_id, corte_v, [&](const std::string& c) -> const historial_agenda::HistorialAgenda& {
        if (!historial) historial.emplace(lr::entero_o_error(empresa_id), db_path);
        return (*historial)(c);
    });
}

// Works in three passes: sums per client, then distinct months and gaps between purchase days,
// then the top-decile threshold. The threshold needs the sales of the whole portfolio, so no
// client's record can be filled before the second pass ends.
CarteraAgenda calcular_cartera(const Valor& empresa_id, const Valor& corte_v,
                               const historial_agenda::LecturaHistorial& historial) {
    namespace ha = historial_agenda;
    const auto corte = lr::fecha_inicial(corte_v);
    if (!corte) return {};
    const std::string corte_txt = pf::texto_iso(*corte);
    // The value is dropped; the call stands here to check the company id whatever source
    // `historial` reads from.
    lr::entero_o_error(empresa_id);
    const ha::HistorialAgenda& h = historial(corte_txt);

    // Each client's paid purchases up to the cut, added up in store order.
    struct Suma {
        // An index into h.dias. Taking the highest index as the latest day relies on those indexes
        // growing with the date.
        std::uint32_t ultima = 0;  // latest day
        double ventas24 = 0.0;
        std::vector<std::uint32_t> meses24, dias;  // (repeated)
    };
    std::unordered_map<std::int64_t, Suma> sumas;
    for (const ha::Linea& l : h.lineas) {
        // Skipped before an entry is made, so a client with no paid line is absent from the map
        // and later classed SIN_VINCULO.
        if (!(l.marcas & ha::PAGADA)) continue;
        const ha::FechaLinea& f = h.fechas[l.fecha];  // a line is kept only with a day up to the cut
        auto [it, nuevo] = sumas.try_emplace(l.cliente);
        Suma& s = it->second;
        if (nuevo || s.ultima < f.dia_id) s.ultima = f.dia_id;
        // Sales and months count from desde_24m on, while purchase days are gathered at any age,
        // so the cycle rests on the full history up to the cut.
        if (*f.dia >= h.desde_24m) {
            s.ventas24 += l.venta;
            if (s.meses24.empty() || s.meses24.back() != f.mes_id) s.meses24.push_back(f.mes_id);
        }
        // Drops just consecutive repeats to keep the list short; the sort and unique below remove
        // the rest.
        if (s.dias.empty() || s.dias.back() != f.dia_id) s.dias.push_back(f.dia_id);
    }
    std::vector<std::int64_t> clientes;
    clientes.reserve(sumas.size());
    for (const auto& [cliente, s] : sumas) clientes.push_back(cliente);
    std::sort(clientes.begin(), clientes.end());

    struct Agregado {
        std::int64_t cliente;
        std::optional<std::string> ultima;
        double ventas24;
        std::int64_t meses24;
    };
    std::vector<Agregado> agregados;
    std::unordered_map<std::int64_t, std::vector<std::int64_t>> brechas;
    for (const std::int64_t cliente : clientes) {
        Suma& s = sumas[cliente];
        std::sort(s.meses24.begin(), s.meses24.end());
        // Counts distinct months: ids 5, 7, 5 sort to 5, 5, 7 and give 2.
        const auto meses = std::unique(s.meses24.begin(), s.meses24.end()) - s.meses24.begin();
        agregados.push_back({cliente, h.dias[s.ultima], s.ventas24, static_cast<std::int64_t>(meses)});
        // The gaps in days between consecutive purchase days (in day-text order).
        std::sort(s.dias.begin(), s.dias.end());
        // Several purchases on one day count once: days 1, 1, 11 and 41 give the gaps 10 and 30.
        s.dias.erase(std::unique(s.dias.begin(), s.dias.end()), s.dias.end());
        auto& lista = brechas[cliente];
        std::optional<pf::Fecha> anterior;
        for (const std::uint32_t d : s.dias) {
            const auto dia = pf::fecha_desde_iso(h.dias[d]);
            // An unreadable day is passed over without resetting `anterior`, so the next gap is
            // measured from the last readable day.
            if (!dia) continue;
            if (anterior)
                if (const auto brecha = *dia - *anterior; brecha > 0) lista.push_back(brecha);
            anterior = dia;
        }
    }

    std::vector<double> positivas;
    for (const auto& a : agregados)
        if (a.ventas24 > 0) positivas.push_back(a.ventas24);
    std::sort(positivas.begin(), positivas.end(), std::greater<>());
    // With no positive sales the threshold stays infinite, so nobody reaches it and
    // umbral_top10_venta24 is left empty.
    double umbral = std::numeric_limits<double>::infinity();
    if (!positivas.empty()) {
        // Rounds the tenth up, so there is at least one top client: 25 positive clients give
        // ceil(2.5) - 1 = 2, the third largest sale; 5 give index 0. Clients without positive
        // sales do not enlarge the decile, and ties with the threshold are in it.
        const auto indice = std::max<std::int64_t>(
            0, static_cast<std::int64_t>(std::ceil(static_cast<double>(positivas.size()) * 0.1)) - 1);
        umbral = positivas[static_cast<std::size_t>(indice)];
    }

    CarteraAgenda r;
    for (const auto& a : agregados) {
        DatosCartera d;
        d.ultima_compra = a.ultima;
        if (a.ultima)
            if (const auto f = pf::fecha_desde_iso(*a.ultima)) d.dias = *corte - *f;
        d.banda = banda_antiguedad(d.dias ? std::optional<double>(static_cast<double>(*d.dias)) : std::nullopt);
        d.venta24 = a.ventas24;
        d.meses24 = a.meses24;
        const bool top = d.venta24 > 0 && d.venta24 >= umbral;
        d.percentil_valor = top ? "TOP_10" : "RESTO";
        // A large sale within a single month makes a client TOP_10 but not important; that takes
        // purchases in two distinct months.
        d.importante = top && d.meses24 >= 2;
        const auto& lista = brechas[a.cliente];
        // A median needs two gaps, hence three distinct purchase days; with two days it is empty
        // while observaciones_ciclo is 1.
        d.ciclo_mediano_dias = mediana(lista);
        d.observaciones_ciclo = static_cast<std::int64_t>(lista.size());
        if (std::isfinite(umbral)) d.umbral_top10_venta24 = umbral;
        r[a.cliente] = std::move(d);
    }
    return r;
}

// The first rule that matches decides, so the order matters: other engines, missing link,
// responsible person, follow-up, recency, value with cadence, historic. The link is tested before
// the management data, so an item without a usable client is SIN_VINCULO even if someone is
// responsible for it.
ClaseCartera clasificar_cartera(const Registro& fila, const CarteraAgenda& cartera, const Registro* gestion) {
    if (!detalle::es_recuperacion(fila))
        return clase("RECOMENDADA", "La antiguedad solo filtra oportunidades RECUPERAR.", "No aplica", "OTRO_MOTOR");
    const auto cliente = cliente_de(fila["cliente_id_orbel"]);
    if (!cliente)
        return clase("SIN_VINCULO", "No se pudo unir el cliente; se conserva visible y se reporta para auditoria.",
                     "Sin evidencia", "SIN_VINCULO", false);
    const auto it = cartera.find(*cliente);
    if (it == cartera.end() || !it->second.dias)
        return clase("SIN_VINCULO", "No hay fecha de compra pagada verificable; no se oculta silenciosamente.",
                     "Sin evidencia", "SIN_EVIDENCIA", false);
    const DatosCartera& e = it->second;
    // Stands in for a missing management record, so the lookups below need no null checks and fall
    // back to the item's fields.
    const Registro vacio;
    const Registro& g = gestion ? *gestion : vacio;
    // Read from the management record alone; a responsible person written on the item itself does
    // not keep it here.
    const std::string responsable = pf::recortar(lr::texto_o_vacio(g["responsable"]));
    const Valor& fecha_gestion = lr::no_dado(g["ultima_gestion"]) ? fila["fecha_ultima_gestion"] : g["ultima_gestion"];
    // The status only feeds the reason text and decides nothing.
    std::string estado = lr::texto_o_vacio(g["estado"]);
    if (estado.empty()) estado = lr::texto_o_vacio(fila["estado_gestion"]);
    if (estado.empty()) estado = "PENDIENTE";
    estado = pf::mayusculas(estado);
    const std::string banda = e.banda.empty() ? banda_antiguedad(static_cast<double>(*e.dias)) : e.banda;
    const std::int64_t dias = *e.dias;
    const std::string d = std::to_string(dias);

    if (!responsable.empty())
        return clase("RECOMENDADA", "Conservada por responsable gerencial activo: " + responsable + ".", banda,
                     "RESPONSABLE_GERENCIAL");
    // Comes before the age tests, so a client 900 days without buying stays recommended when a
    // follow-up is recorded, even with status PENDIENTE.
    if (!pf::es_nulo(fila["seguimiento_id"]) || !lr::no_dado(fecha_gestion))
        return clase("RECOMENDADA", "Conservada por seguimiento registrado (" + estado + ").", banda,
                     "SEGUIMIENTO_ACTIVO");
    if (dias <= 365)
        return clase(
            "RECOMENDADA",
            "Última compra pagada " + pf::cantidad_escrita(d, "día", "días") + " antes del corte: dentro de 12 meses.",
            banda, "RECENCIA");
    if (dias <= 730) {
        std::optional<std::int64_t> limite;
        // Allows 1.5 cycles, held between 365 and 730 days: a cycle of 300 gives 450, so 400 days
        // pass and 451 do not. A cycle of 200 gives 300, raised to 365, which no item in this
        // branch can meet. Without a cycle there is no exception.
        if (e.ciclo_mediano_dias && *e.ciclo_mediano_dias != 0)
            limite =
                std::clamp<std::int64_t>(static_cast<std::int64_t>(std::ceil(*e.ciclo_mediano_dias * 1.5)), 365, 730);
        if (e.importante && limite && dias <= *limite)
            return clase("RECOMENDADA",
                         "Excepción 12-24 meses: cuenta TOP 10 por venta 24m y recencia de " +
                             pf::cantidad_escrita(d, "día", "días") + " compatible con 1.5 veces su ciclo mediano de " +
                             pf::cantidad_escrita(pf::fijo(*e.ciclo_mediano_dias, 0), "día", "días") + ".",
                         banda, "VALOR_Y_CADENCIA");
        return clase(
            "HISTORICA",
            "Movida a histórica: " + pf::cantidad_escrita(d, "día", "días") +
                " sin compra pagada al corte; no tiene gestión activa ni cumple simultáneamente valor TOP 10 y "
                "cadencia excepcional.",
            banda, std::nullopt);
    }
    // Past 730 days neither value nor cadence can keep the item.
    return clase("HISTORICA",
                 "Movida a histórica: " + pf::cantidad_escrita(d, "día", "días") +
                     " sin compra pagada al corte (>24 meses) y sin gestión activa.",
                 banda, std::nullopt);
}

bool es_historica(const Registro& fila, const CarteraAgenda& cartera, const Registro* gestion) {
    return clasificar_cartera(fila, cartera, gestion).historica;
}

// Differs from clasificar_cartera in that importance alone saves a client between 366 and 730
// days. An important client at 500 days with a cycle of 100 is not historic here, but is there,
// where the limit is 365.
bool es_historica_v2_referencia(const Registro& fila, const CarteraAgenda& cartera) {
    if (!detalle::es_recuperacion(fila)) return false;
    std::string estado = lr::texto_o_vacio(fila["estado"]);
    if (estado.empty()) estado = lr::texto_o_vacio(fila["estado_seguimiento"]);
    estado = pf::mayusculas(estado);
    if (!estado.empty() && estado != "PENDIENTE" && estado != "NINGUNO" && estado != "SIN GESTION") return false;
    const std::string responsable = pf::recortar(lr::texto_o_vacio(fila["responsable"]));
    if (!responsable.empty() && responsable != "Sin asignar" && responsable != "SIN ASIGNAR") return false;
    const auto cliente = cliente_de(fila["cliente_id_orbel"]);
    if (!cliente) return false;
    const auto it = cartera.find(*cliente);
    if (it == cartera.end() || !it->second.dias) return false;
    if (*it->second.dias <= 365) return false;
    if (*it->second.dias > 730) return true;
    return !it->second.importante;
}

ResumenCartera resumir_cartera(const std::vector<Registro>& registros) {
    ResumenCartera r;
    std::map<std::string, std::int64_t> bandas;
    std::map<std::string, std::vector<std::pair<std::string, std::int64_t>>> familias;
    for (const Registro& item : registros) {
        std::string clasificacion = lr::texto_o_vacio(item["cartera_clasificacion"]);
        if (clasificacion.empty()) clasificacion = "SIN_CLASIFICAR";
        std::string banda = lr::texto_o_vacio(item["cartera_banda"]);
        if (banda.empty()) banda = "Sin evidencia";
        std::string familia = lr::texto_o_vacio(item["familia_v3"]);
        if (familia.empty()) familia = lr::texto_o_vacio(item["motor_origen"]);
        if (familia.empty()) familia = "SIN FAMILIA";
        ++r.total;
        // Another class text still counts in the total and in its family, so these three counters
        // may add up to less than the total.
        if (clasificacion == "RECOMENDADA") ++r.recomendadas;
        else if (clasificacion == "HISTORICA") ++r.historicas;
        else if (clasificacion == "SIN_VINCULO") ++r.sin_vinculo;
        // Bands outside BANDAS, such as the "No aplica" of other engines, are counted here but not
        // copied to the result.
        ++bandas[banda];
        auto& clases = familias[familia];
        // A linear search over a vector keeps the classes in first-seen order, which a map would
        // lose.
        auto it = std::find_if(clases.begin(), clases.end(), [&](const auto& p) { return p.first == clasificacion; });
        if (it == clases.end()) clases.emplace_back(clasificacion, 1);
        else ++it->second;
    }
    // Indexing creates missing bands with 0, so the six are listed even for an empty input.
    for (const auto b : BANDAS) r.bandas.emplace_back(std::string(b), bandas[std::string(b)]);
    for (auto& [familia, clases] : familias) r.familias.emplace_back(familia, std::move(clases));
    return r;
}

}  // namespace core::servicios::cartera_agenda_torvane_v3

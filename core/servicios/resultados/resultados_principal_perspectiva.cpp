// The outlook for the 30 days after the sales cut: active opportunities by
// front, their reference amounts and the upcoming and overdue managements.
#include <algorithm>
#include <array>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "core/plataforma/fechas.hpp"
#include "core/almacen/lectura_registros.hpp"
#include "core/servicios/reglas/vocabulario_casos.hpp"
#include "core/servicios/resultados/resultados_principal.hpp"

namespace core::servicios::resultados_principal_v2 {

namespace {

namespace pf = core::plataforma;
namespace lr = core::servicios::lectura_registros;
namespace rp = core::servicios::resultados_periodos;
namespace vc = core::servicios::vocabulario_casos;

// A front and the words that lead to it. The words are looked for in normalized text, so they have
// to be written as that text is. OTROS has none: it takes what no other front claims.
struct DefFrente {
    const char* codigo;
    const char* etiqueta;
    std::vector<const char*> palabras;
};
// The positions matter as much as the codes: frente_de returns them and _perspectiva_proxima reads
// fronts 0 to 3 by number. Reordering the table or adding to it means changing both.
const std::array<DefFrente, 5>& frentes() {
    static const std::array<DefFrente, 5> F{{
        {"RECOMPRA", "Recompra / próxima compra", {"RECOMPRA", "PROXIMA COMPRA"}},
        {"RECUPERAR", "Recuperación / caída / inactividad", {"RECUPERAR", "CAIDA", "SIN COMPRA", "INACTIV"}},
        {"RIESGO", "Riesgo de margen / precio", {"MARGEN", "BRECHA", "PRECIO"}},
        {"CROSS", "Cross-sell / crecimiento", {"CROSS"}},
        {"OTROS", "Otras oportunidades activas", {}},
    }};
    return F;
}

// An open case: one of the run's open cases when the row says
// ("caso_abierto", the one count), else a state that does not close it.
bool activo(const Registro& row) {
    // When the row carries the flag, the flag alone decides. A value that is not a bool counts as
    // not open, and the state is not consulted.
    if (row.contiene("caso_abierto")) {
        const auto* abierto = std::get_if<bool>(&row["caso_abierto"]);
        return abierto && *abierto;
    }
    return !vc::estado_de_cierre(row["estado"]);
}

// The opportunity key of a row: its clave_oportunidad, else "O:" and its id.
std::string clave_de(const Registro& row) {
    std::string clave = rp::_txt(row["clave_oportunidad"]);
    if (clave.empty()) clave = "O:" + rp::_txt(row["oportunidad_id"]);
    return clave;
}

// Index into frentes(): CROSS first, then RECOMPRA, RECUPERAR, RIESGO, else
// OTROS.
std::size_t frente_de(const Registro& row) {
    // The space between fields keeps the end of one and the start of the next from running
    // together into a word neither contains.
    std::string texto;
    bool primero = true;
    for (const char* campo : {"detector", "descripcion", "familia", "accion_recomendada", "senal_principal"}) {
        if (!primero) texto += ' ';
        primero = false;
        texto += rp::_txt(row[campo]);
    }
    texto = rp::_norm(texto);
    const auto& F = frentes();
    // The first match wins, so this order settles texts that fit several fronts: one with both
    // CROSS and MARGEN goes to cross-selling (3), not to risk (2).
    for (const std::size_t i : {3u, 0u, 1u, 2u})
        for (const char* p : F[i].palabras)
            if (texto.find(p) != std::string::npos) return i;
    return 4;
}

}  // namespace

Perspectiva _perspectiva_proxima(const std::optional<Fecha>& corte, const std::vector<Registro>& supervision,
                                 const std::vector<Registro>& oportunidades, const std::optional<std::string>& vendedor,
                                 const std::vector<Registro>& otros_abiertos, std::optional<Fecha> hoy_datos) {
    Perspectiva r;
    if (!corte) {
        r.nota = NOTA_PERSPECTIVA_SIN_CORTE;
        return r;
    }
    const Fecha hoy = hoy_datos.value_or(lr::hoy());
    const Fecha horizonte = *corte + 30;
    r.disponible = true;
    r.corte = pf::texto_iso(*corte);
    r.horizonte_fin = pf::texto_iso(horizonte);
    // A cut later than today counts as zero days, not as a negative number.
    r.dias_sin_carga = std::max<std::int64_t>(0, hoy - *corte);
    // Up to 7 days is ALTA, 8 to 21 is MEDIA and from 22 on is BAJA.
    r.vigencia = r.dias_sin_carga <= 7 ? "ALTA" : r.dias_sin_carga <= 21 ? "MEDIA" : "BAJA";

    const std::string vend = vendedor ? rp::_txt(Valor{*vendedor}) : "";
    // The words for everyone are compared normalized, but a seller's name must equal the row's
    // responsable exactly as _txt gives it.
    const bool todos = vend.empty() || rp::_norm(vend) == "TODOS" || rp::_norm(vend) == "TODAS";
    std::vector<const Registro*> gestiones;
    for (const auto& s : supervision)
        if ((todos || rp::_txt(s["responsable"]) == vend) && activo(s)) gestiones.push_back(&s);
    // A seller's scope is its active supervision rows. The company's is every
    // active opportunity, every active supervision row and every other open
    // case (one per key below), so it holds each seller's scope and the cases
    // nobody is assigned.
    std::vector<const Registro*> alcance_bruto;
    if (todos) {
        for (const auto& o : oportunidades)
            if (activo(o)) alcance_bruto.push_back(&o);
        for (const auto& o : otros_abiertos)
            if (activo(o)) alcance_bruto.push_back(&o);
    }
    // Added last, so on equal amounts an opportunity already in the list stays ahead of its
    // supervision row.
    alcance_bruto.insert(alcance_bruto.end(), gestiones.begin(), gestiones.end());

    std::vector<const Registro*> alcance;
    // Maps each key to its position in alcance, so that a better row replaces the kept one in
    // place. Amounts of 100 and then 250 leave the row of 250; a tie keeps the first. Each key is
    // thus counted once in the totals below.
    std::unordered_map<std::string, std::size_t> por_clave;
    for (const auto* row : alcance_bruto) {
        const std::string clave = clave_de(*row);
        const auto [it, nueva] = por_clave.try_emplace(clave, alcance.size());
        if (nueva) alcance.push_back(row);
        else if (real_vacio_cero((*row)["importe_referencia"]) >
                 real_vacio_cero((*alcance[it->second])["importe_referencia"]))
            alcance[it->second] = row;
    }

    r.gestiones_activas = static_cast<std::int64_t>(gestiones.size());
    std::unordered_set<std::string> supervisadas;
    for (const auto* g : gestiones) {
        const std::string clave = rp::_txt((*g)["clave_oportunidad"]);
        // Rows without a key are left out. An empty text in the set would mark every opportunity
        // without a key as managed further down.
        if (!clave.empty()) supervisadas.insert(clave);
        const auto proxima = rp::_fecha((*g)["proxima_gestion"]);
        if (!proxima) continue;
        // Overdue is measured from today and upcoming from the cut, so one management can be both.
        // With the cut on 1 June and today 10 June, one set for 5 June is overdue and also inside
        // the 30 days.
        if (*proxima < hoy) ++r.gestiones_vencidas;
        if (*proxima > *corte && *proxima <= horizonte) ++r.proximas_gestiones_30d;
    }

    const auto& F = frentes();
    std::array<std::set<std::int64_t>, 5> clientes_frente;
    std::set<std::int64_t> clientes;
    for (std::size_t i = 0; i < F.size(); ++i)
        r.frentes.push_back(Frente{.codigo = F[i].codigo, .etiqueta = F[i].etiqueta});
    for (const auto* row : alcance) {
        const std::size_t i = frente_de(*row);
        // A negative reference counts as zero, so it does not reduce the total of the others; the
        // row still counts as an opportunity.
        const double valor = std::max(0.0, real_vacio_cero((*row)["importe_referencia"]));
        ++r.frentes[i].oportunidades;
        r.frentes[i].valor_referencia += valor;
        const Valor& cliente = (*row)["cliente_id_orbel"];
        // A row without a client adds to the opportunities and amounts but not to the clients. The
        // sets count a client once in each front and once overall, so the fronts' clients can add
        // up to more than clientes_activos.
        if (!lr::no_dado(cliente)) {
            const std::int64_t id = lr::entero_o_error(cliente);
            clientes_frente[i].insert(id);
            clientes.insert(id);
        }
        r.valor_referencia_total += valor;
        if (valor > 0) ++r.oportunidades_con_referencia;
        if (supervisadas.count(rp::_txt((*row)["clave_oportunidad"]))) {
            r.valor_gestiones_activas += valor;
            ++r.oportunidades_gestionadas_activas;
        }
    }
    for (std::size_t i = 0; i < F.size(); ++i)
        r.frentes[i].clientes = static_cast<std::int64_t>(clientes_frente[i].size());
    r.oportunidades_activas = static_cast<std::int64_t>(alcance.size());
    r.clientes_activos = static_cast<std::int64_t>(clientes.size());
    // Copied only after the clients of each front are set, or the copy would lack them. The
    // comparison is strict: a tie keeps the earlier front, and with no amounts at all the first
    // one, RECOMPRA, stays.
    r.frente_principal = r.frentes.front();
    for (const auto& f : r.frentes)
        if (f.valor_referencia > r.frente_principal.valor_referencia) r.frente_principal = f;
    // Read by position in frentes(): 0 RECOMPRA, 1 RECUPERAR, 2 RIESGO, 3 CROSS.
    r.recompras_proximas = r.frentes[0].oportunidades;
    r.cuentas_recuperacion = r.frentes[1].oportunidades;
    r.riesgos_activos = r.frentes[2].oportunidades;
    r.cross_sell_activos = r.frentes[3].oportunidades;
    r.nota = NOTA_PERSPECTIVA;
    return r;
}

}  // namespace core::servicios::resultados_principal_v2

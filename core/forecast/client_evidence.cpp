/*
 * Summarises, for each product and client pair, how regularly the client has bought before a
 * target month. Rows dated before the month are grouped by pair, merged into purchase days, and
 * reduced to a median gap and a median daily quantity, which are then compared with the days
 * elapsed when the month opens. Pairs with too little history are dropped, while a malformed date
 * or target throws and ends the whole call.
 */
#include "core/forecast/client_evidence.hpp"

#include <algorithm>
#include <cstdint>
#include <map>
#include <utility>

#include "core/plataforma/errores.hpp"
#include "core/plataforma/fechas.hpp"

namespace core::forecast::client_evidence {

using Json = nlohmann::ordered_json;

namespace {

// The length test keeps anything but a bare ten-character date from reaching the parser.
plataforma::Fecha dia(const std::string& texto) {
    if (texto.size() != 10) throw plataforma::ErrorValor("Fecha no valida: " + texto);
    const auto f = plataforma::fecha_desde_iso(texto);
    if (!f) throw plataforma::ErrorValor("Fecha no valida: " + texto);
    return *f;
}

}  // namespace

std::vector<Json> get_signals(const SalesSnapshot& snapshot, const std::string& target) {
    // Pairs in (product, client) order; each group keeps its rows in snapshot order.
    std::map<std::pair<std::int64_t, std::int64_t>, std::vector<const FilaVenta*>> grupos;
    for (const auto& fila : snapshot.rows) {
        // Month keys compare as text in calendar order: for target "2027-05" a sale of 2027-04-30
        // stays and one of 2027-05-01 is left out.
        if (fila.fecha.substr(0, 7) >= target) continue;
        grupos[{fila.producto_id, fila.cliente_id}].push_back(&fila);
    }
    const std::string inicio_texto = target + "-01";
    const bool forma = target.size() == 7 && target[4] == '-';
    const auto inicio = forma && inicio_texto.size() == 10 ? plataforma::fecha_desde_iso(inicio_texto) : std::nullopt;
    if (!inicio) throw plataforma::ErrorValor("Mes objetivo no valido: " + target);

    std::vector<Json> out;
    for (const auto& [par, filas] : grupos) {
        std::map<std::string, double> dias;
        // Rows of the same day add up to one purchase, and the ISO keys keep the map in date
        // order, which the gap loop relies on.
        for (const FilaVenta* f : filas) dias[f->fecha] += f->cantidad;
        // Three days give at least two gaps, so both median branches below index inside the
        // vector.
        if (dias.size() < 3) continue;
        std::vector<std::int64_t> gaps;
        std::vector<double> cantidades;
        plataforma::Fecha previa{};
        bool primero = true;
        for (const auto& [fecha, cantidad] : dias) {
            const auto d = dia(fecha);
            if (!primero) gaps.push_back(d.dias - previa.dias);
            previa = d;
            primero = false;
            cantidades.push_back(cantidad);
        }
        std::sort(gaps.begin(), gaps.end());
        Json ciclo;
        double ciclo_valor = 0.0;
        const std::size_t n = gaps.size();
        // An odd count keeps the median a whole number (28, 30, 35 give 30), while an even one
        // averages the middle pair as a double (28, 31 give 29.5). The JSON type then selects the
        // arithmetic for dias_vs_ciclo.
        if (n % 2 == 1) {
            ciclo = gaps[n / 2];
            ciclo_valor = static_cast<double>(gaps[n / 2]);
        } else {
            ciclo_valor = static_cast<double>(gaps[n / 2 - 1] + gaps[n / 2]) / 2.0;
            ciclo = ciclo_valor;
        }
        if (ciclo_valor <= 0) continue;
        // After the loop, previa is the last purchase day. A last purchase on 2027-04-20 with
        // target "2027-05" gives 11 days; against a cycle of 30 that is -19, still EN_CICLO.
        const std::int64_t al_corte = inicio->dias - previa.dias;
        if (al_corte < 0) continue;
        Json vs_ciclo;
        bool superado = false;
        if (ciclo.is_number_integer()) {
            const std::int64_t v = al_corte - ciclo.get<std::int64_t>();
            vs_ciclo = v;
            superado = v >= 0;
        } else {
            const double v = static_cast<double>(al_corte) - ciclo_valor;
            vs_ciclo = v;
            superado = v >= 0;
        }
        std::sort(cantidades.begin(), cantidades.end());
        const std::size_t m = cantidades.size();
        const double habitual = m % 2 == 1 ? cantidades[m / 2] : (cantidades[m / 2 - 1] + cantidades[m / 2]) / 2;
        // The names come from the pair's last row in snapshot order, not from the row with the
        // latest date.
        const FilaVenta& ultima = *filas.back();
        Json r = Json::object();
        r["producto_id"] = par.first;
        r["cliente_id"] = par.second;
        r["cliente"] = ultima.cliente;
        r["producto"] = ultima.producto;
        r["n_compras"] = static_cast<std::int64_t>(dias.size());
        r["ultima_compra"] = dias.rbegin()->first;
        r["ciclo_dias"] = ciclo;
        r["cantidad_habitual"] = habitual;
        r["dias_al_corte"] = al_corte;
        r["dias_vs_ciclo"] = vs_ciclo;
        r["situacion"] = superado ? "CICLO_SUPERADO" : "EN_CICLO";
        r["nota"] = NOTA;
        out.push_back(std::move(r));
    }
    return out;
}

}  // namespace core::forecast::client_evidence

/*
 * Reduces loosely typed row values to a plain `Caso`, then adds cases one at a time into the
 * counters. A stored row passes through `caso_de_fila` into `caso_de_valores`, which settles
 * unreadable values once, so the two predicates and `sumar` need no checks of their own. Counters
 * only grow, so each tally needs a fresh `ConteoCarga`.
 */
#include "core/servicios/reglas/conteo_carga.hpp"

#include <cmath>
#include <string>

#include "core/plataforma/formato.hpp"

namespace core::servicios::conteo_carga {

namespace pf = core::plataforma;

namespace {

std::int64_t entero(const Valor& v) { return pf::entero_desde_valor(v).value_or(0); }

// An infinite amount would pass the `> 0` sale tests, so it becomes 0, like a value that cannot be
// read.
double real(const Valor& v) {
    const auto r = pf::real_desde_valor(v);
    return r && std::isfinite(*r) ? *r : 0.0;
}

}  // namespace

Caso caso_de_valores(const Valor& evolucion, const Valor& impactado, const Valor& gestion_previa,
                     const Valor& venta_carga, const Valor& cliente_id_orbel) {
    Caso c;
    // A value not held as text leaves the evolution empty: a touched case then still counts in
    // `tocados` but in no evolution counter.
    if (const auto* t = std::get_if<std::string>(&evolucion)) c.evolucion = *t;
    c.tocado = pf::entero_desde_valor(impactado) == std::optional<std::int64_t>(1);
    c.gestion_previa = entero(gestion_previa);
    c.venta_carga = real(venta_carga);
    c.cliente_id_orbel = entero(cliente_id_orbel);
    return c;
}

Caso caso_de_fila(const Registro& fila) {
    return caso_de_valores(fila["evolucion_comercial"], fila["impactado_carga"], fila["gestion_previa"],
                           fila["venta_cliente_carga"], fila["cliente_id_orbel"]);
}

bool venta_sin_gestion(const Caso& caso) { return caso.tocado && caso.gestion_previa == 0 && caso.venta_carga > 0; }

bool cuenta_como(const Caso& caso, std::string_view codigo) { return caso.tocado && caso.evolucion == codigo; }

void ConteoCarga::sumar(const Caso& caso) {
    ++evaluados;
    if (!caso.tocado) return;
    ++tocados;
    // Two flags, because a `gestion_previa` of 2 sets neither: a recovered case then raises
    // `recuperados` but neither of its halves, so the halves can add up to less than the total.
    const bool con = caso.gestion_previa == 1;
    const bool sin = caso.gestion_previa == 0;
    if (caso.evolucion == "RECUPERADO") {
        ++recuperados;
        recuperados_con_gestion += con;
        recuperados_sin_gestion += sin;
    } else if (caso.evolucion == "RECUPERACION_PARCIAL") {
        ++recuperaciones_parciales;
        parciales_con_gestion += con;
        parciales_sin_gestion += sin;
    } else if (caso.evolucion == "EMPEORO") {
        ++empeoraron;
    } else if (caso.evolucion == "SIGUE_PENDIENTE") {
        ++siguen_pendientes;
    } else if (caso.evolucion == "SIN_CAMBIO") {
        ++sin_cambio;
    }
    con_gestion_previa += con;
    if (caso.venta_carga > 0) ++con_venta_carga;
    if (venta_sin_gestion(caso)) {
        ++ventas_sin_gestion;
        // Two such cases of client 7 add 2 to the sales but one entry here; an id of 0 adds the
        // sale and no client.
        if (caso.cliente_id_orbel > 0) clientes_venta_sin_gestion.insert(caso.cliente_id_orbel);
    }
}

}  // namespace core::servicios::conteo_carga

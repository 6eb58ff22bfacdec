// The action (what to do) and motive (why) sentences of an agenda action,
// one pair per engine family.
#include <string>

#include "core/servicios/agenda/agenda_comercial_orbel.hpp"

namespace core::servicios::agenda_comercial_orbel {

// The flags are tested in order of priority and the first true one decides the sentence, so a row
// with both rec_alerta_facturacion and rec_alerta_ciclo set gets the billing text. An absent
// column reads as false, which lets a row without these flags reach the general sentence at the
// end.
std::string accion_recuperar(const Fila& fila) {
    if (a_bool(fila["rec_alerta_facturacion"])) return "Contactar para recuperar su nivel habitual de compra";
    if (a_bool(fila["rec_alerta_sku_abandonado"])) return "Contactar para reactivar productos abandonados";
    if (a_bool(fila["rec_alerta_volumen"])) return "Contactar para recuperar volumen de compra";
    if (a_bool(fila["rec_alerta_ciclo"])) return "Contactar para recuperar la recompra";
    return "Contactar al cliente para recuperar su compra";
}

std::string motivo_recuperar(const Fila& fila) {
    return "Orbel detectó " + unir_senales(senales_recuperar(fila)) + " en esta cuenta.";
}

std::string accion_anticipar(const Fila& fila) {
    // The product is trimmed before the test, and an empty result selects the generic sentence, so
    // the text does not end in a dangling "de".
    const std::string p = texto_seguro(fila["producto_principal"]);
    return p.empty() ? "Contactar para preparar la próxima compra" : "Contactar para confirmar recompra de " + p;
}

std::string motivo_anticipar(const Fila&) {
    return "El cliente está entrando en su siguiente ciclo habitual de compra.";
}

std::string accion_crecer(const Fila& fila) {
    const std::string p = texto_seguro(fila["producto_principal"]);
    // motivo_crecer makes the same test on the same column. Keep the two in step, so that action
    // and motive either both name the product or both stay generic.
    return p.empty() ? "Trabajar oportunidad de venta adicional" : "Ofrecer " + p;
}

std::string motivo_crecer(const Fila& fila) {
    const std::string p = texto_seguro(fila["producto_principal"]);
    return p.empty() ? "Existe una oportunidad comercial adicional compatible con esta cuenta."
                     : "Orbel detectó una oportunidad de incorporar " + p + " a esta cuenta.";
}

std::string accion_proteger(const Fila&) { return "Revisar la rentabilidad de la cuenta"; }

std::string motivo_proteger(const Fila&) {
    return "Orbel detectó una condición que está deteriorando la rentabilidad.";
}

}  // namespace core::servicios::agenda_comercial_orbel

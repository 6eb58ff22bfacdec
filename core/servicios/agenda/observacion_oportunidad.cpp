/*
 * Gives an opportunity row one line of text by trying its sources in turn and stopping at the
 * first usable one; the closing literal keeps the result from being empty.
 */
#include "core/servicios/agenda/observacion_oportunidad.hpp"

#include <exception>

#include "core/servicios/agenda/agenda_seguimiento_explicable.hpp"
#include "core/servicios/reglas/etiquetas.hpp"

namespace core::servicios::observacion_oportunidad {

namespace op_panel = oportunidades_panel;
using core::plataforma::Valor;

std::string observacion_clave(const op_panel::Fila& op) {
    try {
        const auto j = agenda_seguimiento_explicable::jerarquia_senales(op.fila);
        // The generic motive counts as no motive, so that the row's own texts get their chance.
        if (!j.principal.empty() && j.principal != "REVISAR OPORTUNIDAD") return j.principal;
    } catch (const std::exception&) {
        // A hierarchy that cannot be built falls back to the row's own texts.
    }
    // All four texts are built before the first is tested, outside the try: an exception here
    // reaches the caller.
    for (const std::string& t :
         {op_panel::texto(op.fila["detector"]),
          op.capa.ejecutivo_v33 ? op_panel::texto(Valor{op.capa.ejecutivo_v33->titulo}) : "",
          etiquetas::descripcion_visible(op_panel::texto(op.fila["descripcion"])), op_panel::texto(op.fila["familia"])})
        if (!t.empty()) return t;
    return "SEÑAL COMERCIAL";
}

}  // namespace core::servicios::observacion_oportunidad

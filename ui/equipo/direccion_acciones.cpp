/*
 * Turns assignment events into one text, in the order received and with a blank line between
 * entries; mostrar_historial passes the result to the panel's notice.
 */
#include "ui/equipo/direccion_acciones.hpp"

#include <QStringList>

#include "core/servicios/reglas/etiquetas.hpp"

namespace ui::equipo::direccion_v3 {

using ui::kit::q;

QString texto_historial(const std::vector<core::servicios::equipo_gerencial::FilaHistorialAsignacion>& eventos) {
    QStringList entradas;
    for (const auto& e : eventos) {
        // Trimmed first, so a responsible made only of spaces reads "Sin responsable".
        const QString resp = e.responsable ? q(*e.responsable).trimmed() : QString();
        entradas << fecha(Valor{e.fecha_registro}) + " · " +
                        q(core::servicios::etiquetas::accion_asignacion_visible(e.accion)) + " · " +
                        (resp.isEmpty() ? QStringLiteral("Sin responsable") : resp) + "\n" +
                        (e.nota ? q(*e.nota) : QString());
    }
    const QString t = entradas.isEmpty() ? QStringLiteral("Esta oportunidad todavía no tiene historial.")
                                         : entradas.join(QStringLiteral("\n\n"));
    return t.left(12000);
}

}  // namespace ui::equipo::direccion_v3

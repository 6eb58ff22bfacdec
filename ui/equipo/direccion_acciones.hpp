#pragma once
// The actions the direction panels (V2 and V3) share over their host: assign
// the selected case to a seller and read its assignment history. `Anfitrion`
// offers `nombres_vendedores()`, `registrar_asignacion(id, responsable,
// nota)`, `cargar()` and `historial(clave)`; the panel's own box says what
// happened.
#include <QMessageBox>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <exception>
#include <functional>
#include <stdexcept>
#include <vector>

#include "core/servicios/equipo/equipo_gerencial.hpp"
#include "ui/equipo/direccion_v3.hpp"
#include "ui/kit/lectura.hpp"
#include "ui/kit/texto_qt.hpp"

namespace ui::equipo::direccion_v3 {

using AvisoPanel = std::function<void(QMessageBox::Icon icono, const QString& titulo, const QString& texto)>;

// The case's assignment history as one text: date · action · responsible and
// the note of each event, or the notice that it has none; 12000 characters
// at most.
QString texto_historial(const std::vector<core::servicios::equipo_gerencial::FilaHistorialAsignacion>& eventos);

// Asks for the responsible and the comment of `caso` among the host's
// sellers, records the assignment and reloads the host; a missing seller
// list or a failed write is said in a box and nothing is reloaded.
template <class Anfitrion>
void asignar_caso(QWidget* panel, Anfitrion& anfitrion, const DialogosDireccion& dialogos, const Fila caso,
                  const AvisoPanel& aviso) {
    const auto nombres = anfitrion.nombres_vendedores();
    if (nombres.empty()) {
        aviso(QMessageBox::Information, QStringLiteral("Sin vendedores"),
              QStringLiteral("No hay vendedores disponibles para asignar."));
        return;
    }
    const auto elegido = dialogos.asignar(panel, caso.fila, nombres);
    if (!elegido || elegido->first.isEmpty()) return;
    try {
        const Valor& id = caso.fila["oportunidad_id"];
        if (core::plataforma::es_nulo(id)) throw std::runtime_error("La oportunidad no tiene identificador.");
        anfitrion.registrar_asignacion(static_cast<std::int64_t>(numero(id)), ui::kit::s(elegido->first),
                                       ui::kit::s(elegido->second));
    } catch (const std::exception& e) {
        aviso(QMessageBox::Critical, QStringLiteral("Error al asignar"), ui::kit::explicar_error(e));
        return;
    }
    anfitrion.cargar();
}

// Shows the assignment history of `caso` read through the host.
template <class Anfitrion>
void mostrar_historial(Anfitrion& anfitrion, const Fila caso, const AvisoPanel& aviso) {
    try {
        const auto eventos = anfitrion.historial(ui::kit::s(texto(caso.fila["clave_oportunidad"])));
        aviso(QMessageBox::Information, QStringLiteral("Historial de seguimiento"), texto_historial(eventos));
    } catch (const std::exception& e) {
        aviso(QMessageBox::Critical, QStringLiteral("Error al consultar historial"), ui::kit::explicar_error(e));
    }
}

}  // namespace ui::equipo::direccion_v3

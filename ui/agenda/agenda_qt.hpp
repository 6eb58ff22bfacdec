#pragma once
// The agenda views' conversions between the core's texts and values and Qt's.
#include <QColor>
#include <QString>
#include <QTableWidgetItem>

#include <string>

#include "core/plataforma/valor.hpp"
#include "core/servicios/agenda/agenda.hpp"
#include "ui/kit/texto_qt.hpp"

namespace ui::agenda {

using ui::kit::q;
using ui::kit::s;

// Paints a table cell in its tray's colours, centred and bold.
void _estilizar_prioridad_item(QTableWidgetItem* item, const core::plataforma::Valor& grupo);

// A read-only cell whose tooltip is its text.
QTableWidgetItem* celda(const QString& texto);

}  // namespace ui::agenda

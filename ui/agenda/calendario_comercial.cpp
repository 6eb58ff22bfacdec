/*
 * Draws a month calendar whose cells carry marks for the dated actions of each day. set_marcadores
 * groups the records into one Marcador per day, keyed by ISO date text, and asks for a repaint;
 * paintCell then lets Qt draw the cell and dibujar_marcas looks up the same key to add the ring,
 * dots and count. The light theme is set through palettes, style sheets and text formats together,
 * and set again at every show, with the menus handled in later turns of the event loop. Wheel
 * events over the calendar or its grid end in one method that scrolls the enclosing QScrollArea.
 */
#include "ui/agenda/calendario_comercial.hpp"

#include <QAbstractItemView>
#include <QApplication>
#include <QLocale>
#include <QMenu>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextCharFormat>
#include <QTimer>
#include <QToolButton>
#include <QWheelEvent>

#include "ui/agenda/agenda_qt.hpp"
#include "ui/agenda/paleta.hpp"
#include "ui/kit/texto_qt.hpp"

namespace ui::agenda {

// Built once, on the first call. The names are matched exactly against the upper-case kinds that
// set_marcadores stores, so a kind missing from this table still counts in the day's total but
// gets no dot.
const std::vector<std::pair<QString, QColor>>& CalendarioComercial::COLORES() {
    static const std::vector<std::pair<QString, QColor>> c{{"VENCIDA", QColor(paleta::ROJO_VENCIDA)},
                                                           {"PROGRAMADA", QColor(paleta::MORADO)},
                                                           {"ESTIMADA", QColor(paleta::AZUL_ESTIMADA)},
                                                           {"ALERTA", QColor(paleta::AMBAR_ALERTA)}};
    return c;
}

CalendarioComercial::CalendarioComercial(QWidget* parent) : QCalendarWidget(parent) {
    // The locale first: setting it would bring back the locale's own first day of the week.
    setLocale(QLocale(QLocale::Spanish, QLocale::Mexico));
    setGridVisible(true);
    setFirstDayOfWeek(Qt::Monday);
    setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    setNavigationBarVisible(true);
    setMinimumHeight(300);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // Qt starts the widget on the machine's today: the program's clock decides it.
    setSelectedDate(ui::kit::hoy_qt());
    // Qt keeps the day grid and the month button as internal children, so they have to be searched
    // for. The code tolerates either not being found, and the QPointer fields turn null if Qt
    // destroys them.
    _vista_mes = findChild<QAbstractItemView*>();
    if (_vista_mes) {
        _vista_mes->installEventFilter(this);
        // The mouse over the days is over the grid's viewport, whose wheel the grid would turn into a month page.
        _vista_mes->viewport()->installEventFilter(this);
    }
    _boton_mes = findChild<QToolButton*>(QStringLiteral("qt_calendar_monthbutton"));
    if (_boton_mes) connect(_boton_mes, &QToolButton::clicked, this, [this] { _programar_tema_popup_mes(); });
    // Runs after the grid has been looked up, because the theme is also applied directly to that
    // view and its viewport.
    _forzar_tema_claro();
}

// Passes pointers to the caller's own records to the other overload. They are needed only during
// this call, since the markers keep counts and no pointer.
void CalendarioComercial::set_marcadores(const core::servicios::agenda::Registros& registros) {
    core::servicios::agenda::Vista vista;
    for (const auto& r : registros) vista.push_back(&r);
    set_marcadores(vista);
}

// Builds the new map aside and then replaces the old one whole, so days absent from the new
// records lose their marks and an empty list clears the calendar.
void CalendarioComercial::set_marcadores(const core::servicios::agenda::Vista& registros) {
    QMap<QString, Marcador> nuevos;
    for (const auto* p : registros) {
        const auto& r = *p;
        // Cutting to ten characters drops a time part: "2025-03-07T10:00" becomes "2025-03-07",
        // the form dibujar_marcas looks up. A record without a date belongs to no cell and is
        // skipped.
        const QString dia = q(r.fecha_temporal()).left(10);
        if (dia.isEmpty()) continue;
        // operator[] creates a zeroed Marcador for the first record of a day. Two VENCIDA and one
        // ALERTA give total 3 and tipos {ALERTA: 1, VENCIDA: 2}.
        auto& m = nuevos[dia];
        ++m.total;
        ++m.tipos[q(r.tipo_temporal()).toUpper()];
    }
    _marcadores = std::move(nuevos);
    updateCells();
}

// Walks the colour table and not the day's kinds, so the dots keep the same order on every day
// whatever the order of the records. A kind gives one dot however high its count is.
std::vector<QColor> CalendarioComercial::colores_del_dia(const Marcador& m) {
    std::vector<QColor> colores;
    for (const auto& [tipo, color] : COLORES()) {
        const auto it = m.tipos.find(tipo);
        if (it != m.tipos.end() && it->second != 0) colores.push_back(color);
    }
    return colores;
}

void CalendarioComercial::paintCell(QPainter* painter, const QRect& rect, QDate date) const {
    QCalendarWidget::paintCell(painter, rect, date);
    dibujar_marcas(painter, rect, date);
}

void CalendarioComercial::dibujar_marcas(QPainter* painter, const QRect& rect, QDate fecha) const {
    // The selected day is filled with the selection purple: its ring, dots and
    // count are drawn in white or edged in white so that they stay visible.
    const bool seleccionado = fecha == selectedDate();
    if (seleccionado) {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing, true);
        painter->setPen(QPen(QColor(paleta::BLANCO), 2));
        painter->setBrush(Qt::NoBrush);
        painter->drawRoundedRect(rect.adjusted(2, 2, -3, -3), 4, 4);
        // Restored here because most days have no marker and return just below; the ring's pen
        // must not leak into what is painted next.
        painter->restore();
    }
    const auto it = _marcadores.constFind(fecha.toString(QStringLiteral("yyyy-MM-dd")));
    if (it == _marcadores.constEnd()) return;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    if (seleccionado) painter->setPen(QPen(QColor(paleta::BLANCO), 1.5));
    else painter->setPen(Qt::NoPen);
    // Dots are 6 pixels wide and start every 10, leaving gaps of 4. Four dots start at 7, 17, 27
    // and 37 from the left edge and end at 43, so a narrower cell has no room for them all.
    int x = rect.left() + 7;
    const int y = rect.bottom() - 7;
    for (const QColor& color : colores_del_dia(*it)) {
        painter->setBrush(color);
        painter->drawEllipse(QRect(x, y, 6, 6));
        x += 10;
    }
    // The pen still holds the dots' outline, or none at all, and text is drawn with the pen, so it
    // has to be set again before the count.
    painter->setPen(QColor(seleccionado ? paleta::BLANCO : "#352858"));
    QFont f = painter->font();
    // Two points smaller than the cell's font but never below 7: 12 gives 10 and 8 gives 7. The
    // floor also covers a font sized in pixels, whose pointSize() is -1.
    f.setPointSize(std::max(7, f.pointSize() - 2));
    f.setBold(true);
    painter->setFont(f);
    painter->drawText(rect.adjusted(2, 1, -4, -2), Qt::AlignTop | Qt::AlignRight,
                      QString::fromStdString(std::to_string(it->total)));
    painter->restore();
}

// Applies the theme again before each show, so palette changes made while the calendar was hidden
// do not remain.
void CalendarioComercial::showEvent(QShowEvent* event) {
    _forzar_tema_claro();
    QCalendarWidget::showEvent(event);
}

void CalendarioComercial::wheelEvent(QWheelEvent* event) { _desplazar_pagina_con_rueda(event); }

// Takes the wheel from the grid and its viewport before they handle it; the other events go on to
// the base class. _vista_mes is tested first because it may be null.
bool CalendarioComercial::eventFilter(QObject* watched, QEvent* event) {
    const bool rejilla = _vista_mes && (watched == _vista_mes || watched == _vista_mes->viewport());
    if (rejilla && event->type() == QEvent::Wheel) return _desplazar_pagina_con_rueda(static_cast<QWheelEvent*>(event));
    return QCalendarWidget::eventFilter(watched, event);
}

// Climbs the parents to the nearest QScrollArea and moves its vertical bar by the raw wheel angle.
// A usual notch away from the user is +120, so a bar at 300 goes to 180; setValue keeps the result
// within the bar's range.
bool CalendarioComercial::_desplazar_pagina_con_rueda(QWheelEvent* event) {
    const int delta = event->angleDelta().y();
    QObject* o = parent();
    while (o && !qobject_cast<QScrollArea*>(o)) o = o->parent();
    if (auto* area = qobject_cast<QScrollArea*>(o); area && delta != 0)
        area->verticalScrollBar()->setValue(area->verticalScrollBar()->value() - delta);
    // Accepted even when nothing scrolled. An event left unaccepted would travel on to the parent
    // widgets, and the scroll area would scroll a second time. The true result makes eventFilter
    // stop the grid from seeing it.
    event->accept();
    return true;
}

void CalendarioComercial::_forzar_tema_claro() {
    const QColor blanco(paleta::BLANCO), tinta(paleta::TINTA), morado(paleta::MORADO);
    QPalette p = palette();
    for (auto rol : {QPalette::Window, QPalette::Base, QPalette::AlternateBase, QPalette::Button})
        p.setColor(rol, blanco);
    for (auto rol : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) p.setColor(rol, tinta);
    p.setColor(QPalette::Highlight, morado);
    p.setColor(QPalette::HighlightedText, blanco);
    setPalette(p);
    setAutoFillBackground(true);
    setStyleSheet(QString("QCalendarWidget{background:" + QString(paleta::BLANCO) + ";color:" + QString(paleta::TINTA) +
                          ";}"
                          "QCalendarWidget QWidget#qt_calendar_navigationbar{background:" +
                          QString(paleta::BLANCO) +
                          ";}"
                          "QCalendarWidget QToolButton{background:" +
                          QString(paleta::BLANCO) + ";color:" + QString(paleta::TINTA_MORADA) +
                          ";}"
                          "QCalendarWidget QTableView, QCalendarWidget QAbstractItemView{background:" +
                          QString(paleta::BLANCO) + ";color:" + QString(paleta::TINTA) +
                          ";"
                          "alternate-background-color:" +
                          QString(paleta::BLANCO) +
                          ";}"
                          "QCalendarWidget QMenu{background:" +
                          QString(paleta::BLANCO) + ";color:" + QString(paleta::TINTA) + ";border:1px solid " +
                          QString(paleta::BORDE_MENU) +
                          ";}"
                          "QCalendarWidget QMenu::item{background:" +
                          QString(paleta::BLANCO) + ";color:" + QString(paleta::TINTA) +
                          ";padding:5px 18px;}"
                          "QCalendarWidget QMenu::item:selected{background:" +
                          QString(paleta::SELECCION_SUAVE) + ";color:" + QString(paleta::TINTA_MORADA) + ";}"));
    // The view and its viewport are separate widgets with their own palettes, so both are set.
    QAbstractItemView* vista = _vista_mes ? _vista_mes.data() : findChild<QAbstractItemView*>();
    if (vista) {
        QPalette pv = vista->viewport()->palette();
        for (auto rol : {QPalette::Window, QPalette::Base, QPalette::AlternateBase}) pv.setColor(rol, blanco);
        pv.setColor(QPalette::Text, tinta);
        pv.setColor(QPalette::Highlight, morado);
        pv.setColor(QPalette::HighlightedText, blanco);
        vista->setPalette(pv);
        vista->viewport()->setPalette(pv);
        vista->setAutoFillBackground(true);
        vista->viewport()->setAutoFillBackground(true);
        vista->setStyleSheet(QString("background-color:" + QString(paleta::BLANCO) +
                                     ";color:" + QString(paleta::TINTA) +
                                     ";alternate-background-color:" + QString(paleta::BLANCO) + ";"));
        vista->viewport()->setStyleSheet(QString("background-color:" + QString(paleta::BLANCO) + ";"));
    }
    QTextCharFormat formato;
    formato.setBackground(blanco);
    formato.setForeground(tinta);
    setHeaderTextFormat(formato);
    // Qt shows Saturday and Sunday in red by default; giving all seven days one format removes
    // that.
    for (auto d : {Qt::Monday, Qt::Tuesday, Qt::Wednesday, Qt::Thursday, Qt::Friday, Qt::Saturday, Qt::Sunday})
        setWeekdayTextFormat(d, formato);
    // Left to the next turn of the event loop, so the constructor or show event finishes first.
    // With this as context, the call is dropped if the calendar is destroyed before then.
    QTimer::singleShot(0, this, [this] { _forzar_popup_mes_claro(); });
}

// Two passes, since the menu may be created or polished only after the click: one as soon as the
// event loop runs, another 25 ms later. Repeating is harmless because the same values are set
// again.
void CalendarioComercial::_programar_tema_popup_mes() {
    QTimer::singleShot(0, this, [this] { _forzar_popup_mes_claro(); });
    QTimer::singleShot(25, this, [this] { _forzar_popup_mes_claro(); });
}

void CalendarioComercial::_forzar_popup_mes_claro() {
    // Covers the menus under the calendar plus the popup now open, if it is a QMenu outside that
    // tree. The contains test keeps a menu from being styled twice.
    QList<QMenu*> menus = findChildren<QMenu*>();
    if (auto* activo = qobject_cast<QMenu*>(QApplication::activePopupWidget()); activo && !menus.contains(activo))
        menus.append(activo);
    for (QMenu* m : menus) {
        QPalette p = m->palette();
        p.setColor(QPalette::Window, QColor(paleta::BLANCO));
        p.setColor(QPalette::Base, QColor(paleta::BLANCO));
        p.setColor(QPalette::WindowText, QColor(paleta::TINTA));
        p.setColor(QPalette::Text, QColor(paleta::TINTA));
        p.setColor(QPalette::Highlight, QColor(paleta::SELECCION_SUAVE));
        p.setColor(QPalette::HighlightedText, QColor(paleta::TINTA_MORADA));
        m->setPalette(p);
        m->setAutoFillBackground(true);
        m->setStyleSheet(QString("QMenu{background:" + QString(paleta::BLANCO) + ";color:" + QString(paleta::TINTA) +
                                 ";border:1px solid " + QString(paleta::BORDE_MENU) +
                                 ";padding:3px;}"
                                 "QMenu::item{background:" +
                                 QString(paleta::BLANCO) + ";color:" + QString(paleta::TINTA) +
                                 ";padding:5px 18px;}"
                                 "QMenu::item:selected{background:" +
                                 QString(paleta::SELECCION_SUAVE) + ";color:" + QString(paleta::TINTA_MORADA) + ";}"));
    }
}

}  // namespace ui::agenda

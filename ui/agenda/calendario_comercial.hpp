#pragma once
// Month calendar of the AGENDA screen: per day, one dot per kind of dated
// action present and the number of actions, and a ring on the selected day.
// It never changes a date, keeps a light theme under a dark system palette
// and hands the mouse wheel to the screen's scrolling body.
#include <QCalendarWidget>
#include <QColor>
#include <QDate>
#include <QMap>
#include <QPointer>
#include <QString>

#include <map>
#include <vector>

#include "core/servicios/agenda/agenda.hpp"

class QAbstractItemView;
class QToolButton;
class QWheelEvent;

namespace ui::agenda {

class CalendarioComercial : public QCalendarWidget {
    Q_OBJECT
public:
    struct Marcador {
        int total = 0;
        std::map<QString, int> tipos;  // kind in upper case -> count
    };
    // VENCIDA, PROGRAMADA, ESTIMADA, ALERTA and their colours, in drawing order.
    static const std::vector<std::pair<QString, QColor>>& COLORES();

    explicit CalendarioComercial(QWidget* parent = nullptr);

    // Groups the records by the first ten characters of their calendar date.
    void set_marcadores(const core::servicios::agenda::Registros& registros);
    void set_marcadores(const core::servicios::agenda::Vista& registros);
    const QMap<QString, Marcador>& marcadores() const { return _marcadores; }

    // The colours of the dots of one day, in drawing order (at most four).
    static std::vector<QColor> colores_del_dia(const Marcador& marcador);
    // The markers and ring of one cell, drawn over what the base class painted.
    void dibujar_marcas(QPainter* painter, const QRect& rect, QDate fecha) const;

protected:
    void paintCell(QPainter* painter, const QRect& rect, QDate date) const override;
    void showEvent(QShowEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool _desplazar_pagina_con_rueda(QWheelEvent* event);
    void _forzar_tema_claro();
    void _programar_tema_popup_mes();
    void _forzar_popup_mes_claro();

    QMap<QString, Marcador> _marcadores;
    QPointer<QAbstractItemView> _vista_mes;
    QPointer<QToolButton> _boton_mes;
};

}  // namespace ui::agenda

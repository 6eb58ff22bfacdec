#include "ui/seguimiento/seguimiento_vista.hpp"

#include <QGridLayout>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>

namespace ui::seguimiento::seguimiento_vista {

namespace {

// The card list never gets shorter than this, so an empty or filtered-out
// board keeps the room of its message.
constexpr int ALTO_MINIMO_TARJETAS = 300;

}  // namespace

PantallaSeguimiento::PantallaSeguimiento(std::int64_t empresa_id, QWidget* parent, AbrirOportunidad abrir_oportunidad,
                                         FuentesSeguimiento fuentes, ui::kit::AvisosDatos* avisos,
                                         FuentesPanel fuentes_panel)
    : BasePantallaSeguimiento(empresa_id, parent, std::move(abrir_oportunidad), std::move(fuentes)) {
    // The board is complete here: its root layout is wrapped first, so the
    // panel lands inside the scrolled content, above the header.
    _torvane_scroll_general = habilitar_scroll_general(this);
    _torvane_panel_impacto_v1 = integrar_panel(this, avisos, std::move(fuentes_panel));
    panel_impacto_ = _torvane_panel_impacto_v1;
    conectar_avisos(avisos);
    if (_torvane_scroll_general) _una_sola_barra();
}

// The general area is the board's only vertical scroll: the card list is as
// tall as the cards built so far, the reading panel stays at the top of its
// row, and scrolling the general area towards its end builds the next batch.
void PantallaSeguimiento::_una_sola_barra() {
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    if (cuerpo) cuerpo->setAlignment(lectura, Qt::AlignTop);
    tarjetas_colocadas();
    connect(_torvane_scroll_general->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int v) {
        auto* barra = _torvane_scroll_general->verticalScrollBar();
        if (v >= barra->maximum() - barra->pageStep()) _agregar_lote();
    });
}

// Worked out from the rows rather than asked of the grid: cards just built
// are shown only later and the grid does not count them yet.
void PantallaSeguimiento::tarjetas_colocadas() {
    if (!_torvane_scroll_general) return;
    int alto = ALTO_MINIMO_TARJETAS;
    if (!_tarjetas.empty() && columnas > 0) {
        const int n = static_cast<int>(_tarjetas.size());
        const int filas = (n + columnas - 1) / columnas;
        const QMargins m = grid->contentsMargins();
        alto = std::max(alto, filas * _tarjetas.front()->minimumHeight() + (filas - 1) * grid->verticalSpacing() +
                                  m.top() + m.bottom());
    }
    if (scroll->minimumHeight() != alto) scroll->setMinimumHeight(alto);
}

PantallaSeguimiento* crear_tablero(std::int64_t empresa_id, BasePantallaSeguimiento::AbrirOportunidad abrir_oportunidad,
                                   ui::kit::AvisosDatos* avisos, QWidget* parent) {
    return new PantallaSeguimiento(empresa_id, parent, std::move(abrir_oportunidad),
                                   FuentesSeguimiento::predeterminadas(), avisos);
}

}  // namespace ui::seguimiento::seguimiento_vista

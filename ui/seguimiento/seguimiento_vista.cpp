#include "ui/seguimiento/seguimiento_vista.hpp"

#include <QScrollArea>

namespace ui::seguimiento::seguimiento_vista {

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
}

PantallaSeguimiento* crear_tablero(std::int64_t empresa_id, BasePantallaSeguimiento::AbrirOportunidad abrir_oportunidad,
                                   ui::kit::AvisosDatos* avisos, QWidget* parent) {
    return new PantallaSeguimiento(empresa_id, parent, std::move(abrir_oportunidad),
                                   FuentesSeguimiento::predeterminadas(), avisos);
}

}  // namespace ui::seguimiento::seguimiento_vista

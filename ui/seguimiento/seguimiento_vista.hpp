#pragma once
// The follow-up screen the application shows: the board of
// _seguimiento_vista_base_v1 wrapped, once it is built, in one general
// vertical scroll area with the panel of changes since the last load at the
// top of the scrolled content. That area is the screen's only vertical
// scroll: the card list grows with its cards and the area's scroll builds
// the next batch. MI EQUIPO embeds it as a tab; until then it
// is built by `crear_tablero`.
#include <QWidget>

#include <cstdint>

#include "ui/seguimiento/seguimiento_vista_base.hpp"
#include "ui/seguimiento/seguimiento_evolucion_integrado.hpp"

class QScrollArea;

namespace ui::seguimiento::seguimiento_vista {

using seguimiento_vista_base_v1::FuentesSeguimiento;
using seguimiento_vista_base_v1::LectorSeguimiento;
using seguimiento_vista_base_v1::PanelLecturaGerencial;
using seguimiento_vista_base_v1::TarjetaCaso;
using seguimiento_vista_base_v1::TarjetaKpi;
using seguimiento_vista_base_v1::VERSION_MODULO;
using BasePantallaSeguimiento = seguimiento_vista_base_v1::PantallaSeguimiento;

inline constexpr const char* VERSION_WRAPPER = "SEGUIMIENTO_INTEGRAL_ESTABLE_20261030";

class PantallaSeguimiento : public BasePantallaSeguimiento {
    Q_OBJECT
public:
    // `avisos` may be null; the changes panel reads through `fuentes_panel`.
    explicit PantallaSeguimiento(std::int64_t empresa_id = 1, QWidget* parent = nullptr,
                                 AbrirOportunidad abrir_oportunidad = {},
                                 FuentesSeguimiento fuentes = FuentesSeguimiento::predeterminadas(),
                                 ui::kit::AvisosDatos* avisos = nullptr,
                                 FuentesPanel fuentes_panel = FuentesPanel::predeterminadas());

    QScrollArea* _torvane_scroll_general = nullptr;
    PanelImpactoUltimaCarga* _torvane_panel_impacto_v1 = nullptr;

protected:
    // Gives the card list the height of the cards laid out.
    void tarjetas_colocadas() override;

private:
    void _una_sola_barra();
};

// The stable board of company `empresa_id`, connected to the change
// notifier; `abrir_oportunidad` opens a case in OPORTUNIDADES (empty: the
// board warns that the link is not available).
PantallaSeguimiento* crear_tablero(std::int64_t empresa_id, BasePantallaSeguimiento::AbrirOportunidad abrir_oportunidad,
                                   ui::kit::AvisosDatos* avisos, QWidget* parent = nullptr);

}  // namespace ui::seguimiento::seguimiento_vista

#pragma once
// RESULTADOS: a title over two tabs, PANORAMA (the business reading of a
// period) and OPERACIÓN (the management reading). The page computes nothing
// and reads nothing: it builds both views at once, passes a load request to
// the visible view only, an invalidation to both, and a tab switch asks the
// newly visible view to load by its own rule.
#include <QTabWidget>

#include <functional>

#include "ui/contratos_pantallas.hpp"
#include "ui/resultados/vista_resultados.hpp"

namespace ui::kit {
class AvisosDatos;
}

namespace ui::resultados {

inline constexpr const char* VERSION_PRINCIPAL = "DORVA_UI_RESULTADOS_TABS_PANORAMA_OPERACION_V1_20261103";

using CrearVista = std::function<VistaResultados*(QWidget* parent)>;

class PantallaResultadosPrincipal : public ui::PantallaResultadosBase {
    Q_OBJECT
public:
    // `crear_operacion` builds the OPERACIÓN view in the tab widget it is
    // given; `crear_panorama` empty: the PANORAMA view of `empresa_id`.
    PantallaResultadosPrincipal(int empresa_id, CrearVista crear_operacion, QWidget* parent = nullptr,
                                CrearVista crear_panorama = {});

    void cargar(bool force) override;
    void invalidar() override;
    // The window's own saves (a management, an assignment, a goal) make both
    // views stale, as the store's data changes do (`ui::kit::seguir_datos`,
    // connected by the window): each reads again when next shown.
    void conectar_avisos(ui::kit::AvisosDatos* avisos);
    // A reader runs in either view.
    bool lector_activo() const override;
    void _tab_changed(int index);

    int empresa_id = 1;
    QTabWidget* tabs = nullptr;
    VistaResultados* panorama = nullptr;
    VistaResultados* operacion = nullptr;
};

}  // namespace ui::resultados

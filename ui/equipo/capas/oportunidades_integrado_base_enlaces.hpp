#pragma once
// The last five links of the MI EQUIPO screen, each deriving from the one
// before (link 6 is `objetivos_integrado_v1::PantallaMiEquipo`):
//   7. `PantallaMiEquipoRendimientoBase`: the unified opportunities panel as
//      "04 · OPORTUNIDADES" (SUPERVISIÓN goes away), its header handling and
//      the opening of one case on request;
//   8. `PantallaMiEquipoResultadosBase`: the older painters run only for the
//      visible tab; a tab change reloads the opportunities panel;
//   9. `PantallaMiEquipoSeguimientoBase`: `PanelResultadosV1` as
//      "05 · RESULTADOS", the inherited header hidden while it shows;
//  10. `PantallaMiEquipoSinResultadosDuplicadosBase`: the stable follow-up
//      board embedded as "05 · SEGUIMIENTO" right after OPORTUNIDADES;
//  11. `PantallaMiEquipo`: takes the results tab out again, leaving five tabs.
//
// Each link's `instalar()` runs the inherited step, then its own installer.
// The installers of links 7, 9 and 10 let their errors through: whoever
// builds the screen reports them and shows no screen. Every tab is found by
// an upper-cased keyword, and every change of `_tabs_equipo_v2` is repeated
// at the same index on the visible bar `_nav_panorama`. The tab handlers are
// connected by the installers, so they run in chain order.
#include <QPointer>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "ui/contratos_pantallas.hpp"
#include "ui/equipo/oportunidades_integrado_base.hpp"
#include "ui/equipo/oportunidades_integrado_base_resultados.hpp"
#include "ui/equipo/capas/objetivos_integrado_capas.hpp"

namespace ui::equipo::oportunidades {

using BaseMiEquipo = ui::equipo::objetivos_integrado_v1::PantallaMiEquipo;
using RegistroEquipo = ui::equipo::mi_equipo::RegistroEquipo;

// The first tab of `t` whose upper-cased text holds `palabra`, or -1.
int pestana_con(const QTabWidget* t, const QString& palabra);
// True when `widget` is `panel` or lies inside it; false when either is null.
bool panel_es_ancestro(const QWidget* panel, const QWidget* widget);
// The request record as the panel reads it (keys unchanged, values converted).
Registro registro_de(const ui::ReferenciaOportunidad& ref);

// Link 7.
class PantallaMiEquipoRendimientoBase : public BaseMiEquipo {
    Q_OBJECT
public:
    using BaseMiEquipo::BaseMiEquipo;
    void instalar() override;
    void _recibir(std::shared_ptr<const RegistroEquipo> datos) override;
    void _pintar_oportunidades() override;
    // The period diagnostic stays hidden on the tabs that hide the header.
    void _visibilidad_diagnostico_original(bool es_panorama) override;
    // True while the current tab hides the root's cards, reading and notice.
    virtual bool _pestana_sin_superior() const;

    bool ofrece_abrir_oportunidad() const override { return _panel_opp_uni != nullptr; }
    void abrir_oportunidad_desde_seguimiento(const ui::ReferenciaOportunidad& ref) override { abrir_oportunidad(ref); }
    // Opens OPORTUNIDADES and focuses the case. False when the tab is missing
    // or the focus failed; true when focused or when the data have not
    // arrived yet (the focus follows them).
    bool abrir_oportunidad(const ui::ReferenciaOportunidad& ref);
    bool _resolver_abrir_oportunidad_pendiente();
    // The direction panel's jump: the request, kept pending over a reload when asked.
    bool _abrir_en_oportunidades(const ui::ReferenciaOportunidad& ref, bool recargar) override;
    virtual void _instalar_oportunidades_unificadas();
    void _filtros_superiores_oportunidades(bool ocultar);
    // PANORAMA, OBJETIVOS and DIRECCIÓN: the tabs that show filters of their
    // own and hide the original ones.
    bool _pagina_con_filtros_propios(const QWidget* pagina) const;
    void _cambio_opp_uni(int ix);
    // Writes the saved responsible, state and next date of `r` into every
    // record of the screen's data with the same opportunity id.
    void _actualizar_cache_local(const op::Fila& r);
    // Hides the root's cards, its management reading and its notice.
    void _ocultar_superior();
    // Queues the reload of the embedded follow-up board; no board here.
    virtual void _refrescar_seguimiento_integrado() {}
    // Runs `cuerpo`, reporting any error in a message box (handlers and deferred work).
    void _seguro(const std::function<void()>& cuerpo);
    // Schedules one team load at the next turn of the event loop.
    void _programar_carga();

    // The panel's services; tests replace them before `instalar()`.
    ServiciosPanel servicios_opp = ServiciosPanel::predeterminados();
    PanelOportunidadesUnificadas* _panel_opp_uni = nullptr;
    bool _opp_uni_carga_solicitada = false;
    std::optional<ui::ReferenciaOportunidad> _abrir_opp_pendiente;
    std::vector<std::pair<QPointer<QWidget>, bool>> _opp_estado_filtros_superiores;
    std::optional<std::pair<QPointer<QWidget>, bool>> _opp_contenedor_contexto_superior;
};

// Link 8.
class PantallaMiEquipoResultadosBase : public PantallaMiEquipoRendimientoBase {
    Q_OBJECT
public:
    using PantallaMiEquipoRendimientoBase::PantallaMiEquipoRendimientoBase;
    void instalar() override;
    QString _texto_tab_activa() const;
    void _pintar_panorama() override;
    void _pintar_objetivos() override;
    void _pintar_direccion() override;
    void _pintar_supervision() override;
    void _pintar_resultados() override;
    void _actualizar_meses() override;
    void _rendimiento_tab_activa(int ix);
};

// Link 9.
class PantallaMiEquipoSeguimientoBase : public PantallaMiEquipoResultadosBase {
    Q_OBJECT
public:
    using PantallaMiEquipoResultadosBase::PantallaMiEquipoResultadosBase;
    void instalar() override;
    void _recibir(std::shared_ptr<const RegistroEquipo> datos) override;
    void _pintar_resultados() override;
    virtual void _instalar_resultados_v1();
    void _superior_resultados(bool ocultar);
    void _cambio_resultados_v1(int ix);

    // The results panel's services; tests replace them before `instalar()`.
    resultados_v1::ServiciosPanelResultados servicios_res = resultados_v1::ServiciosPanelResultados::predeterminadas();
    PanelResultadosV1* _panel_resultados_v1 = nullptr;
    std::vector<std::pair<QPointer<QWidget>, bool>> _res_estado_superior;
    std::vector<QPointer<QWidget>> _res_encabezado_heredado;

private:
    std::unique_ptr<AnfitrionResultados> anfitrion_resultados_;
};

// Link 10.
class PantallaMiEquipoSinResultadosDuplicadosBase : public PantallaMiEquipoSeguimientoBase {
    Q_OBJECT
public:
    using AbrirOportunidad = std::function<void(const ui::ReferenciaOportunidad&)>;
    // Builds the board for company, case callback and parent.
    using CrearTablero = std::function<ui::PantallaSeguimientoBase*(std::int64_t, AbrirOportunidad, QWidget*)>;

    using PantallaMiEquipoSeguimientoBase::PantallaMiEquipoSeguimientoBase;
    void instalar() override;
    virtual void _instalar_seguimiento_integrado();
    // Selects the follow-up tab and hands the state to the board (which
    // reads once when it never did). False without a follow-up tab or board.
    bool abrir_seguimiento(const QString& estado = QStringLiteral("TODOS"));
    void _cambio_seguimiento_integrado(int ix);
    void _refrescar_seguimiento_integrado() override;
    bool _pestana_sin_superior() const override;

    bool ofrece_seguimiento_integrado() const override { return _panel_seguimiento_integrado != nullptr; }
    void mostrar_seguimiento_integrado(const QString& estado) override { abrir_seguimiento(estado); }
    ui::PantallaSeguimientoBase* panel_seguimiento_integrado() const override { return _panel_seguimiento_integrado; }

    // The board's maker; tests replace it before `instalar()`. Empty: the
    // stable board, connected to the change notifier.
    CrearTablero crear_tablero;
    ui::PantallaSeguimientoBase* _panel_seguimiento_integrado = nullptr;
    std::vector<QPointer<QWidget>> _seg_encabezado_heredado;
};

// Link 11: what the main window shows.
class PantallaMiEquipo : public PantallaMiEquipoSinResultadosDuplicadosBase {
    Q_OBJECT
public:
    using PantallaMiEquipoSinResultadosDuplicadosBase::PantallaMiEquipoSinResultadosDuplicadosBase;
    void instalar() override;
    void _retirar_resultados_subtab();
};

}  // namespace ui::equipo::oportunidades

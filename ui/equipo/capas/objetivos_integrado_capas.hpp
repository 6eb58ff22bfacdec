#pragma once
// The links of MI EQUIPO that put OBJETIVOS and DIRECCIÓN in place, each
// deriving from the one before:
//   3. `PantallaMiEquipoObjetivosBase`: `PanelObjetivos` on "02 · OBJETIVOS"
//      and its MES/VENDEDOR block (631 px) in the header row;
//   4. `PantallaMiEquipoDireccionV1Base`: `PanelDireccionV1` on "03 · DIRECCIÓN";
//   5. `PantallaMiEquipoDireccionV2Base`: the PERÍODO/VENDEDOR block of
//      DIRECCIÓN (510 px), compacted cards, and the V2 panel in place of V1;
//   6. `PantallaMiEquipo`: the V3 panel instead of V2 (the V2 panel is never
//      built) and one automatic load when DIRECCIÓN opens without data.
//
// Each link's `instalar()` runs the inherited step first, then its own
// installer under a guard: a refusal shows a warning and the screen keeps
// what it had. The handlers (`_cambio_obj`, `_cambio_dir`, `_cambio_dir_v2`,
// `_recibir`, `_visibilidad_diagnostico_original`) are virtual and run the
// inherited form first, so the most derived one always runs.
#include <QComboBox>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "ui/equipo/objetivos_integrado.hpp"
#include "ui/equipo/objetivos_integrado_direccion.hpp"
#include "ui/equipo/panorama_integrado.hpp"

class QHBoxLayout;

namespace ui::equipo::objetivos_integrado_v1 {

using PanoramaV6 = ui::equipo::panorama_integrado_v1::PantallaMiEquipo;
using RegistroEquipo = ui::equipo::mi_equipo::RegistroEquipo;

// The first horizontal box among the items of a layout (the header row), or null.
QHBoxLayout* fila_encabezado(QLayout* raiz);
// The first tab whose upper-cased text holds `palabra`, or -1.
int pestana_con(const QTabWidget* t, const QString& palabra);

class PantallaMiEquipoObjetivosBase : public PanoramaV6 {
    Q_OBJECT
public:
    using PanoramaV6::PanoramaV6;
    void instalar() override;
    // The team load or the objectives read: the window's close rule asks it.
    bool lector_activo() const override;
    void _recibir(std::shared_ptr<const RegistroEquipo> datos) override;
    void _visibilidad_diagnostico_original(bool es_panorama) override;

    virtual void _instalar_obj();
    virtual void _cambio_obj(int ix);
    Filtros _filtros_obj() const;
    void _sincronizar_vendedores_obj();
    // The month list from the last read: the months it offers and, until the
    // user picks one, the month it was read in.
    void _sincronizar_meses_obj();
    void seleccionar_vendedor_obj(const QString& nombre);
    void _ocultar_diagnostico_obj();
    bool en_objetivos() const;

    // The panel's services; tests replace them before `instalar()`.
    ServiciosObjetivos servicios_obj;
    PanelObjetivos* _panel_obj = nullptr;
    QWidget* _filtro_obj = nullptr;
    QComboBox* _mes_obj = nullptr;
    bool _mes_obj_elegido = false;  // a month picked in `_mes_obj`
    QComboBox* _vend_obj = nullptr;
    QTimer* _temporizador_diagnostico_obj = nullptr;
};

class PantallaMiEquipoDireccionV1Base : public PantallaMiEquipoObjetivosBase {
    Q_OBJECT
public:
    using PantallaMiEquipoObjetivosBase::PantallaMiEquipoObjetivosBase;
    void instalar() override;
    void _cambio_obj(int ix) override;
    void _recibir(std::shared_ptr<const RegistroEquipo> datos) override;
    virtual void _instalar_dir();
    virtual void _cambio_dir(int ix);
    // The jump of the V1 panel to the opportunities page; a chosen seller is
    // switched to all sellers with a reload, and the row is selected when
    // the all-sellers data arrive. False when the case is not listed (told
    // to the user when `avisar`).
    bool _abrir_oportunidad_v1(const Fila& op, bool avisar = true);
    // Replaces the page of tab `indice` by `panel` (the old page stays alive, hidden).
    void _reemplazar_pagina(int indice, QWidget* panel, const QString& texto);

    PanelDireccionV1* _panel_dir = nullptr;
};

class PantallaMiEquipoDireccionV2Base : public PantallaMiEquipoDireccionV1Base {
    Q_OBJECT
public:
    using PantallaMiEquipoDireccionV1Base::PantallaMiEquipoDireccionV1Base;
    void instalar() override;
    void _cambio_obj(int ix) override;
    void _recibir(std::shared_ptr<const RegistroEquipo> datos) override;
    QHBoxLayout* _header_principal_dir_v2() const;
    virtual void _instalar_direccion_v2();
    virtual void _cambio_dir_v2(int ix);
    void _crear_filtros_direccion_v2();
    void _sincronizar_filtros_dir_v2();
    void _aplicar_periodo_dir_v2(int indice);
    void _aplicar_vendedor_dir_v2(int indice);

    // A direction panel for the DIRECCIÓN tab and its repaint.
    struct PanelDireccion {
        QWidget* panel = nullptr;
        std::function<void()> cargar_desde_controlador;
    };
    // This link's panel (V2); the final link never asks for it.
    virtual PanelDireccion _nuevo_panel_dir_v2();
    // Puts a panel on DIRECCIÓN with the header block; both checks first.
    void _instalar_panel_direccion(const std::function<PanelDireccion()>& crear);

    QWidget* _panel_dir_v2 = nullptr;
    std::function<void()> _cargar_panel_dir_v2;
    QWidget* _filtro_dir_v2 = nullptr;
    QComboBox* _periodo_dir_v2 = nullptr;
    QComboBox* _vendedor_dir_v2 = nullptr;
    // Each card with the (minimum, maximum) heights of the first visit.
    std::vector<std::pair<QPointer<QWidget>, std::pair<int, int>>> _tarjetas_altura_dir_v2;
    int paneles_v2_construidos = 0;
};

class PantallaMiEquipo : public PantallaMiEquipoDireccionV2Base {
    Q_OBJECT
public:
    using PantallaMiEquipoDireccionV2Base::PantallaMiEquipoDireccionV2Base;
    void _instalar_direccion_v2() override;
    void _cambio_dir_v2(int ix) override;
    void _recibir(std::shared_ptr<const RegistroEquipo> datos) override;
    // The V3 panel over this screen as its host.
    virtual PanelDireccion _nuevo_panel_dir_v3();

    bool _dir_v3_carga_solicitada = false;
    QWidget* _panel_dir_v3 = nullptr;
};

}  // namespace ui::equipo::objetivos_integrado_v1

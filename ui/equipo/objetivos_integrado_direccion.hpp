#pragma once
// The first direction panel of the DIRECCIÓN tab: the alerts of the direction
// analysis, up to six interventions (one per client) and the management
// reading of the selected one, with its four actions. It holds no data: it
// repaints from its host's team data in `cargar_desde_controlador`. The
// screen builds it, then puts the current direction panel in its place.
#include <QComboBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTableView>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/plataforma/fechas.hpp"
#include "core/plataforma/valor.hpp"
#include "core/servicios/equipo/equipo_capas.hpp"
#include "core/servicios/equipo/equipo_direccion.hpp"
#include "core/servicios/equipo/equipo_gerencial.hpp"
#include "ui/equipo/direccion_v3.hpp"

namespace ui::equipo::objetivos_integrado_v1 {

using Fila = core::servicios::equipo_capas::OportunidadCapas;

// ---- Value readers (tolerant of missing or malformed values) ----
QString _dir_texto(const core::plataforma::Valor& v);
double _dir_numero(const core::plataforma::Valor& v);
QString _dir_entero(const core::plataforma::Valor& v);
QString _dir_fecha(const core::plataforma::Valor& v);

// The display name and the impact text of an alert.
QString _nombre_alerta(const core::plataforma::Valor& tipo);
QString _impacto_alerta(const core::servicios::equipo_direccion_v2::Alerta& a);

// What the panel needs of the screen that hosts it.
class AnfitrionDireccionV1 {
public:
    virtual ~AnfitrionDireccionV1() = default;
    virtual const std::vector<core::servicios::equipo_direccion_v2::Alerta>* alertas() const = 0;  // null: no data
    virtual const std::vector<Fila>* top5() const = 0;
    virtual const std::vector<Fila>* oportunidades() const = 0;
    virtual std::vector<std::string> nombres_vendedores() const = 0;
    virtual std::int64_t empresa() const = 0;
    virtual core::plataforma::Fecha hoy() const = 0;
    // Shows the explanation dialog; false when the host offers none.
    virtual bool explicar(const Fila& op) = 0;
    virtual void cargar() = 0;
    // Shows the case among the screen's opportunities; throws on failure.
    virtual void abrir_oportunidad(const Fila& op) = 0;
    virtual void registrar_asignacion(std::int64_t oportunidad_id, const std::string& responsable,
                                      const std::string& nota) = 0;
    virtual std::vector<core::servicios::equipo_gerencial::FilaHistorialAsignacion> historial(
        const std::string& clave) = 0;
};

// The same modal questions as the current direction panel's.
using DialogosDireccion = ui::equipo::direccion_v3::DialogosDireccion;

class PanelDireccionV1 : public QWidget {
    Q_OBJECT
public:
    explicit PanelDireccionV1(std::unique_ptr<AnfitrionDireccionV1> controlador, QWidget* parent = nullptr);

    void cargar_desde_controlador();
    std::vector<Fila> _obtener_intervenciones() const;
    void _pintar_intervenciones();
    const Fila* _op_seleccionada() const;
    void _limpiar_detalle();
    void _detalle_actual();
    void abrir_evidencia();
    void abrir_oportunidad();
    void asignar();
    void historial();

    std::unique_ptr<AnfitrionDireccionV1> controlador;
    DialogosDireccion dialogos;
    std::vector<Fila> intervenciones;
    std::optional<Fila> _actual;

    QComboBox* filtro_alerta = nullptr;
    QTableView* tabla_alertas = nullptr;
    QLabel* titulo_intervenciones = nullptr;
    QTableView* tabla_intervenciones = nullptr;
    QLabel* badge_familia = nullptr;
    QLabel* nombre_cliente = nullptr;
    QLabel* resumen_cliente = nullptr;
    QLabel* badge_prioridad = nullptr;
    QLabel* det_que = nullptr;
    QLabel* det_importa = nullptr;
    QLabel* det_revisar = nullptr;
    QLabel* det_decidir = nullptr;
    QLabel* det_evidencia = nullptr;
    QLabel* foco = nullptr;
    QPushButton* b_evidencia = nullptr;
    QPushButton* b_abrir = nullptr;
    QPushButton* b_asignar = nullptr;
    QPushButton* b_hist = nullptr;

private:
    // The intervention the actions act on, or null after telling the user.
    const Fila* _objetivo();
};

}  // namespace ui::equipo::objetivos_integrado_v1

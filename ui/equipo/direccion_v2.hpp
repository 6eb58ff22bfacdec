#pragma once
// The earlier direction panel of MI EQUIPO: signals by family and management
// gap, the interventions to review (the team service's short list, or the
// first six clients of one family) and the reading of the selected one, with
// four actions. The final screen shows the V3 panel instead; this one shares
// only the lenient readers with it.
#include <QComboBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTableView>
#include <QTextBrowser>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

#include "ui/equipo/direccion_v3.hpp"

namespace ui::equipo::direccion_v2 {

using ui::equipo::direccion_v3::Fila;
using ui::equipo::direccion_v3::SenalDireccion;

// What the panel needs of its host.
class AnfitrionDireccionV2 {
public:
    virtual ~AnfitrionDireccionV2() = default;
    virtual const std::vector<Fila>* oportunidades() const = 0;  // null before any data
    virtual const std::vector<Fila>* top5() const = 0;           // the team service's short list
    virtual std::vector<std::string> nombres_vendedores() const = 0;
    virtual core::plataforma::Fecha hoy() const = 0;
    // Null when the host offers no explanation dialog.
    virtual bool explicar(const Fila& op) = 0;
    virtual void cargar() = 0;
    // Clears the opportunities' filters, shows them and selects the case's
    // row; false when the case is not listed. With one seller chosen the host
    // reloads all sellers and selects the case when they arrive. Throws on failure.
    virtual bool abrir_oportunidad(const Fila& op) = 0;
    virtual void registrar_asignacion(std::int64_t oportunidad_id, const std::string& responsable,
                                      const std::string& nota) = 0;
    virtual std::vector<core::servicios::equipo_gerencial::FilaHistorialAsignacion> historial(
        const std::string& clave) = 0;
};

class PanelDireccionV2 : public QWidget {
    Q_OBJECT
public:
    explicit PanelDireccionV2(std::unique_ptr<AnfitrionDireccionV2> controlador, QWidget* parent = nullptr);

    void cargar_desde_controlador();
    void _actualizar_todo();
    std::vector<Fila> _universo() const;
    std::vector<Fila> _universo_filtrado() const;
    static SenalDireccion _senal_familia(const QString& fam, std::vector<Fila> ops);
    void _pintar_senales();
    std::vector<Fila> _intervenciones_motor() const;
    QString _motivo(const Fila& op) const;
    QString _por_que_importa(const Fila& op) const;
    QString _accion(const Fila& op) const;
    void _pintar_intervenciones();
    const Fila* _op_actual() const;
    void _mostrar_sin_seleccion();
    void _detalle_actual();

    void abrir_evidencia();
    void abrir_oportunidad();
    void asignar();
    void historial();

    std::unique_ptr<AnfitrionDireccionV2> controlador;
    ui::equipo::direccion_v3::DialogosDireccion dialogos;
    std::vector<Fila> intervenciones;
    std::vector<SenalDireccion> _senales_visibles;
    std::optional<Fila> _actual;

    QComboBox* filtro_alerta = nullptr;
    QTableView* tabla_alertas = nullptr;
    QTableView* tabla_intervenciones = nullptr;
    QTextBrowser* lectura = nullptr;
    QPushButton *b_evidencia = nullptr, *b_asignar = nullptr, *b_hist = nullptr, *b_abrir = nullptr;

private:
    const Fila* _seleccionada();
    void _aviso(QMessageBox::Icon icono, const QString& titulo, const QString& texto);
};

}  // namespace ui::equipo::direccion_v2

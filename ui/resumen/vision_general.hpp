#pragma once
// The daily pulse panel (PULSO DE LA JORNADA) of the summary screen: the
// agenda's five trays with their counts, the day's main opportunity, the
// first five priorities and the follow-up strip. It reads the commercial
// agenda off the interface thread; a request made during a read is dropped.
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMap>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QString>
#include <QVBoxLayout>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/plataforma/valor.hpp"
#include "core/servicios/agenda/agenda_comercial_orbel.hpp"
#include "core/servicios/seguimiento/seguimiento_vista_base.hpp"
#include "ui/contratos_pantallas.hpp"

namespace ui::kit {
class RanuraLectura;
}

namespace ui::resumen {

inline constexpr const char* VERSION_VISION_GENERAL = "VISION_GENERAL_DORVA_RESUMEN_V2_VISUAL";

// The text of a value as the panel shows it: missing or NaN give "".
QString texto(const core::plataforma::Valor& valor);

// One action of the agenda as the panel shows it; a follow-up commitment of
// the day (`estado_seguimiento` set) opens the follow-up board in that state
// instead of an agenda tray.
struct AccionPulso {
    core::plataforma::Valor grupo_agenda, cliente, accion, por_que_ahora, monto, tipo_monto;
    std::string estado_seguimiento;
    core::plataforma::Valor cliente_id_orbel;  // the line's client, when the row names it
};

// The follow-up strip: each bucket with its cases, PENDIENTES the agenda's
// open actions and the others the board's cases in their states.
using FranjaSeguimiento = core::servicios::seguimiento_vista_base_v1::FranjaSeguimiento;

// What PENDIENTES sends through `abrir_agenda`: AGENDA on every tray.
inline constexpr const char* TODA_LA_AGENDA = "TODAS";

// The board's cases due today or overdue by the clock, as the panel lists
// them first: "Seguimiento vencido · dd/mm/aaaa" or "Seguimiento para hoy".
std::vector<AccionPulso> compromisos_pulso(const core::servicios::seguimiento_vista_base_v1::Fusion& fusion,
                                           core::plataforma::Fecha hoy);

// What the panel keeps of one agenda result: the cut, the management date,
// the counters and the first actions in work order, and the strip.
struct DatosPulso {
    std::string fecha_corte;
    std::string fecha_gestion;
    core::servicios::agenda_comercial_orbel::ResumenAgenda resumen;
    std::vector<AccionPulso> agenda;
    // The follow-ups due today or overdue, listed before the agenda's actions.
    std::vector<AccionPulso> compromisos;
    FranjaSeguimiento franja;
    // The clients of the agenda's open actions: a client can hold two (its
    // principal case and one being worked that the run does not list), and
    // the sentence says them when fewer than the actions.
    std::optional<std::int64_t> clientes_abiertos;
    // The company's open cases (`ciclo_casos::casos_abiertos`), the one set the
    // sentence heads with; the agenda's open actions are the part of it AGENDA
    // lists now (the others wait: postponed to a later day, or without a next date).
    std::optional<std::int64_t> casos_abiertos;
};

// The first `filas` actions of the agenda are kept: the list below shows five
// clients, after the day's commitments, so it may pass over some.
DatosPulso extraer_pulso(const core::servicios::agenda_comercial_orbel::ResultadoAgenda& resultado,
                         std::size_t filas = 10);
// The panel's list: the day's follow-up commitments first, then the agenda's
// work order, one line per client (its first), at most `n` lines.
std::vector<AccionPulso> cola_pulso(const DatosPulso& datos, std::size_t n = 5);

// The panel's source; tests pass sources that block, throw or return empty.
// A company without a run throws core::servicios::dashboard_orbel::SinEjecucion.
struct FuentesPulso {
    std::function<DatosPulso(std::int64_t empresa_id)> leer;
    static FuentesPulso predeterminadas();
};

struct Horizonte {
    const char* etiqueta;
    std::int64_t core::servicios::agenda_comercial_orbel::ResumenAgenda::*cuenta;
    const char* clave;
    const char* color;
    const char* pista;
};

class PantallaVisionGeneral : public ui::PantallaVisionGeneralBase {
    Q_OBJECT
public:
    explicit PantallaVisionGeneral(std::int64_t empresa_id = 1, QWidget* parent = nullptr,
                                   FuentesPulso fuentes = FuentesPulso::predeterminadas());
    static const std::array<Horizonte, 5> HORIZONTES;

    bool cargador_activo() const override;
    void cargar();
    // The pulse read again now if shown, else at its next show.
    void vencer();
    void abrir_grupo_principal();

    std::int64_t empresa_id;
    std::optional<DatosPulso> resultado;
    QString grupo_principal;
    QLabel* sobretitulo = nullptr;
    QLabel* titulo = nullptr;
    QLabel* frase = nullptr;
    QPushButton* boton_actualizar = nullptr;
    QProgressBar* progreso = nullptr;
    QMap<QString, QPushButton*> botones_horizonte;
    QLabel* cliente_principal = nullptr;
    QLabel* razon_principal = nullptr;
    QLabel* accion_principal = nullptr;
    QLabel* monto_principal = nullptr;
    QPushButton* boton_abrir_principal = nullptr;
    QVBoxLayout* layout_cola = nullptr;
    QPointer<QLabel> mensaje_cola;  // the placeholder, gone after the first fill
    QHBoxLayout* layout_seguimiento = nullptr;
    QLabel* estado = nullptr;
    ui::kit::RanuraLectura* cargador() const { return cargador_; }

signals:
    void contenido_cambiado();

private:
    void construir_interfaz();
    void aplicar_estilos();
    void recibir_resultado(DatosPulso datos);
    void recibir_error(const QString& mensaje);
    // The company has no run yet: the panel says there is nothing to organise.
    void mostrar_sin_ejecucion();
    void actualizar_contenido();
    void rellenar_cola(const std::vector<AccionPulso>& datos);
    void rellenar_seguimiento(const FranjaSeguimiento& franja);

    FuentesPulso fuentes_;
    ui::kit::RanuraLectura* cargador_ = nullptr;
};

// Empties a layout down to its first `conservar` items; widgets go through
// deferred deletion, stretches are dropped.
void limpiar_layout_dinamico(QLayout* layout, int conservar = 0);

}  // namespace ui::resumen

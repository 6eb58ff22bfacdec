#pragma once
// The AGENDA screen's readers, each a reader slot of the kit: the staged
// agenda load, the one-client evidence read (shared with the follow-up cards'
// evidence bridge) and the follow-up history read. Their work touches no
// widget; each read ends, on the interface thread, in exactly one of its
// result signal, its error signal or (after `cancelar()`) the slot's
// `cancelada`, followed by the slot's `terminada`.
#include <QLabel>
#include <QMetaType>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/plataforma/registro.hpp"
#include "core/servicios/agenda/agenda_carga.hpp"
#include "core/servicios/agenda/evidencia_agenda.hpp"
#include "core/servicios/tablero/sin_ejecucion.hpp"
#include "ui/kit/lectura.hpp"

namespace ui::agenda {

using ResultadoCargaPtr = std::shared_ptr<core::servicios::agenda::ResultadoCargaAgenda>;
using EvidenciaPtr = std::shared_ptr<const core::servicios::evidencia_agenda_v3::EvidenciaCliente>;
using HistorialPtr = std::shared_ptr<const std::vector<core::plataforma::Registro>>;
using core::servicios::dashboard_orbel::MotivoSinEjecucion;
using core::servicios::dashboard_orbel::SinEjecucion;

// What AGENDA says in place of its context line while the company has no run:
// nothing analysed yet, or loads that held no sale to analyse.
QString texto_sin_ejecucion(MotivoSinEjecucion motivo, std::int64_t cargas);

// One client's evidence at a cut (the store's read unless a test gives its own).
using ServicioEvidencia = std::function<core::servicios::evidencia_agenda_v3::EvidenciaCliente(
    std::int64_t empresa_id, std::int64_t cliente_id, const std::optional<std::string>& corte)>;
ServicioEvidencia servicio_evidencia_predeterminado();

// Loads the agenda stage by stage: each stage's text comes as `progreso`, and
// a cancel stops the load at its next checkpoint. A request during a load is
// dropped. A company without a run ends the load in `sin_ejecucion`, not as an
// error.
class CargadorAgenda : public ui::kit::RanuraLectura {
    Q_OBJECT
public:
    CargadorAgenda(QWidget* pantalla, std::int64_t empresa_id, core::servicios::agenda::ServiciosCarga servicios);
    // Starts a load (`forzar`: rebuild the agenda); false while one runs.
    bool cargar(bool forzar);

signals:
    void resultado_listo(ui::agenda::ResultadoCargaPtr resultado);
    void error_carga(const QString& mensaje);
    void sin_ejecucion(core::servicios::dashboard_orbel::MotivoSinEjecucion motivo, qint64 cargas);

private:
    bool forzar_ = false;
};

// Reads one client's evidence at a cut; a request during a read is dropped.
class CargadorEvidencia : public ui::kit::RanuraLectura {
    Q_OBJECT
public:
    CargadorEvidencia(QWidget* pantalla, ServicioEvidencia servicio);
    bool leer(std::int64_t empresa_id, std::int64_t cliente_id, std::optional<std::string> corte);

signals:
    void resultado_listo(qint64 cliente_id, ui::agenda::EvidenciaPtr datos);
    void error_carga(qint64 cliente_id, const QString& mensaje);

private:
    ServicioEvidencia servicio_;
    std::int64_t empresa_id_ = 0;
    std::int64_t cliente_id_ = 0;
    std::optional<std::string> corte_;
};

// Reads the follow-up history of one opportunity's key; a request during a read is dropped.
class CargadorHistorial : public ui::kit::RanuraLectura {
    Q_OBJECT
public:
    explicit CargadorHistorial(QWidget* pantalla);
    bool leer(core::plataforma::Valor oportunidad_id);

signals:
    void listo(ui::agenda::HistorialPtr filas);
    void error(const QString& mensaje);

private:
    core::plataforma::Valor oportunidad_id_;
};

// Wires an agenda screen to its load and evidence readers: the load's phases
// to `fase`, each outcome (a company without a run among them) and each end
// to the screen's handler of that name;
// `cliente_pedido` names the client whose evidence is being read.
template <class Pantalla>
void conectar_lectores(Pantalla* p, QLabel* fase, std::function<QString()> cliente_pedido) {
    using ui::kit::RanuraLectura;
    QObject::connect(p->_cargador, &RanuraLectura::progreso, fase, &QLabel::setText);
    QObject::connect(p->_cargador, &CargadorAgenda::resultado_listo, p,
                     [p](ResultadoCargaPtr r) { p->recibir_agenda(std::move(r)); });
    QObject::connect(p->_cargador, &CargadorAgenda::error_carga, p, [p](const QString& m) { p->recibir_error(m); });
    QObject::connect(p->_cargador, &CargadorAgenda::sin_ejecucion, p,
                     [p](MotivoSinEjecucion m, qint64 cargas) { p->recibir_sin_ejecucion(m, cargas); });
    QObject::connect(p->_cargador, &RanuraLectura::cancelada, p, [p] { p->recibir_cancelacion(); });
    QObject::connect(p->_cargador, &RanuraLectura::terminada, p, [p] { p->finalizar_carga(); });
    QObject::connect(p->_cargador_evidencia, &CargadorEvidencia::resultado_listo, p,
                     [p, cliente_pedido](qint64 id, EvidenciaPtr datos) {
                         p->recibir_evidencia(id, cliente_pedido(), std::move(datos));
                     });
    QObject::connect(p->_cargador_evidencia, &CargadorEvidencia::error_carga, p,
                     [p](qint64 id, const QString& m) { p->error_evidencia(id, m); });
    QObject::connect(p->_cargador_evidencia, &RanuraLectura::terminada, p, [p] { p->finalizar_evidencia(); });
}

}  // namespace ui::agenda

Q_DECLARE_METATYPE(ui::agenda::ResultadoCargaPtr)
Q_DECLARE_METATYPE(ui::agenda::EvidenciaPtr)
Q_DECLARE_METATYPE(ui::agenda::HistorialPtr)

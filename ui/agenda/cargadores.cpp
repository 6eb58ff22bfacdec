#include "ui/agenda/cargadores.hpp"

#include <mutex>

#include "ui/agenda/agenda_qt.hpp"

namespace ui::agenda {

namespace ag = core::servicios::agenda;
namespace ev = core::servicios::evidencia_agenda_v3;
using core::plataforma::Valor;

namespace {
void registrar_tipos() {
    static std::once_flag una;
    std::call_once(una, [] {
        qRegisterMetaType<ResultadoCargaPtr>("ui::agenda::ResultadoCargaPtr");
        qRegisterMetaType<EvidenciaPtr>("ui::agenda::EvidenciaPtr");
        qRegisterMetaType<HistorialPtr>("ui::agenda::HistorialPtr");
    });
}

std::mutex& mutex_servicio() {
    static std::mutex m;
    return m;
}
CargadorEvidencia::Servicio& servicio_global() {
    static CargadorEvidencia::Servicio s;
    return s;
}
}  // namespace

// ---- agenda -----------------------------------------------------------------------------

CargadorAgenda::CargadorAgenda(std::int64_t empresa, bool forzar_, QObject* parent, ag::ServiciosCarga servicios)
    : QThread(parent), empresa_id(empresa), forzar(forzar_), servicios_(std::move(servicios)) {
    registrar_tipos();
}

CargadorAgenda::~CargadorAgenda() {
    requestInterruption();
    wait();
}

void CargadorAgenda::_continuar() {
    if (isInterruptionRequested()) throw ag::CargaCancelada();
}

void CargadorAgenda::run() {
    try {
        auto r = ag::cargar_agenda(
            empresa_id, forzar, servicios_, [this](const std::string& f) { emit fase_carga(q(f)); },
            [this] { _continuar(); });
        emit resultado_listo(std::move(r));
    } catch (const ag::CargaCancelada&) {
        emit carga_cancelada();
    } catch (const std::exception& e) {
        emit error_carga(q(ag::texto_error(e)));
    } catch (...) {
        emit error_carga(QStringLiteral("Error: fallo desconocido al cargar la agenda."));
    }
}

// ---- evidence ----------------------------------------------------------------------------

CargadorEvidencia::CargadorEvidencia(std::int64_t empresa, std::int64_t cliente, std::optional<std::string> corte_,
                                     QObject* parent, Servicio servicio)
    : QThread(parent), empresa_id(empresa), cliente_id(cliente), corte(std::move(corte_)) {
    registrar_tipos();
    if (servicio) {
        servicio_ = std::move(servicio);
    } else {
        std::lock_guard<std::mutex> g(mutex_servicio());
        servicio_ = servicio_global();
    }
    if (!servicio_) {
        servicio_ = [](std::int64_t e, std::int64_t c, const std::optional<std::string>& k) {
            return ev::cargar_evidencia_cliente(Valor{e}, Valor{c}, k ? Valor{*k} : Valor{});
        };
    }
}

CargadorEvidencia::~CargadorEvidencia() {
    requestInterruption();
    wait();
}

void CargadorEvidencia::fijar_servicio(Servicio servicio) {
    std::lock_guard<std::mutex> g(mutex_servicio());
    servicio_global() = std::move(servicio);
}

void CargadorEvidencia::run() {
    try {
        auto datos = std::make_shared<const ev::EvidenciaCliente>(servicio_(empresa_id, cliente_id, corte));
        if (isInterruptionRequested()) return;
        emit resultado_listo(cliente_id, std::move(datos));
    } catch (const std::exception& e) {
        emit error_carga(cliente_id, q(ag::texto_error(e)));
    } catch (...) {
        emit error_carga(cliente_id, QStringLiteral("Error: fallo desconocido al leer la evidencia."));
    }
}

// ---- history -----------------------------------------------------------------------------

CargadorHistorial::CargadorHistorial(Valor oportunidad_id, QObject* parent)
    : QThread(parent), oportunidad_id_(std::move(oportunidad_id)) {
    registrar_tipos();
}

CargadorHistorial::~CargadorHistorial() { wait(); }

void CargadorHistorial::run() {
    try {
        emit listo(std::make_shared<const std::vector<core::plataforma::Registro>>(ag::historial_oportunidad(oportunidad_id_)));
    } catch (const std::exception& e) {
        emit error(q(e.what()));
    } catch (...) {
        emit error(QStringLiteral("No se pudo leer el historial."));
    }
}

}  // namespace ui::agenda

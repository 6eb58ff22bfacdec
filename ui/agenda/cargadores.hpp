#pragma once
// The AGENDA screen's worker threads: the staged agenda loader, the one-client
// evidence reader (shared with the follow-up cards' evidence bridge) and the
// follow-up history reader. Each touches no widget and hands its outcome to
// the interface thread by one queued signal; the owner waits for it before it
// goes away.
#include <QMetaType>
#include <QString>
#include <QThread>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/plataforma/registro.hpp"
#include "core/servicios/agenda/agenda_carga.hpp"
#include "core/servicios/agenda/evidencia_agenda_v3.hpp"

namespace ui::agenda {

using ResultadoCargaPtr = std::shared_ptr<core::servicios::agenda::ResultadoCargaAgenda>;
using EvidenciaPtr = std::shared_ptr<const core::servicios::evidencia_agenda_v3::EvidenciaCliente>;
using HistorialPtr = std::shared_ptr<const std::vector<core::plataforma::Registro>>;

// Loads the agenda stage by stage; stops at its checkpoints when asked to.
// One run emits phase texts and exactly one of resultado_listo, error_carga
// or carga_cancelada.
class CargadorAgenda : public QThread {
    Q_OBJECT
public:
    CargadorAgenda(std::int64_t empresa_id, bool forzar = false, QObject* parent = nullptr,
                   core::servicios::agenda::ServiciosCarga servicios =
                       core::servicios::agenda::ServiciosCarga::predeterminados());
    ~CargadorAgenda() override;
    const std::int64_t empresa_id;
    const bool forzar;

signals:
    void resultado_listo(ui::agenda::ResultadoCargaPtr resultado);
    void error_carga(const QString& mensaje);
    void fase_carga(const QString& fase);
    void carga_cancelada();

protected:
    void run() override;

private:
    void _continuar();
    core::servicios::agenda::ServiciosCarga servicios_;
};

// Reads one client's evidence at a cut. A read that succeeds after an
// interruption request delivers nothing; a failure is always reported.
class CargadorEvidencia : public QThread {
    Q_OBJECT
public:
    using Servicio = std::function<core::servicios::evidencia_agenda_v3::EvidenciaCliente(
        std::int64_t empresa_id, std::int64_t cliente_id, const std::optional<std::string>& corte)>;
    CargadorEvidencia(std::int64_t empresa_id, std::int64_t cliente_id, std::optional<std::string> corte,
                      QObject* parent = nullptr, Servicio servicio = {});
    ~CargadorEvidencia() override;
    const std::int64_t empresa_id;
    const std::int64_t cliente_id;
    const std::optional<std::string> corte;

    // Replaces the evidence service of every reader built afterwards (tests); empty restores it.
    static void fijar_servicio(Servicio servicio);

signals:
    void resultado_listo(qint64 cliente_id, ui::agenda::EvidenciaPtr datos);
    void error_carga(qint64 cliente_id, const QString& mensaje);

protected:
    void run() override;

private:
    Servicio servicio_;
};

// Reads the follow-up history of one opportunity's key.
class CargadorHistorial : public QThread {
    Q_OBJECT
public:
    CargadorHistorial(core::plataforma::Valor oportunidad_id, QObject* parent = nullptr);
    ~CargadorHistorial() override;

signals:
    void listo(ui::agenda::HistorialPtr filas);
    void error(const QString& mensaje);

protected:
    void run() override;

private:
    core::plataforma::Valor oportunidad_id_;
};

}  // namespace ui::agenda

Q_DECLARE_METATYPE(ui::agenda::ResultadoCargaPtr)
Q_DECLARE_METATYPE(ui::agenda::EvidenciaPtr)
Q_DECLARE_METATYPE(ui::agenda::HistorialPtr)

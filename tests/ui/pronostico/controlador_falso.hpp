/*
 * Lets a screen test play the controller's part without running any job: requests pile up in a
 * list, the busy queries answer no, and a state handed in by the test goes out through the signal
 * that carries results.
 */
#pragma once
// A forecast controller that records requests; tests emit its signals by hand.
#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>

#include <memory>
#include <utility>

#include "ui/contratos_pantallas.hpp"

namespace pruebas::pronostico {

class ControladorGrabador : public ui::ControladorPronosticoBase {
    Q_OBJECT
public:
    using ControladorPronosticoBase::ControladorPronosticoBase;
    bool request(const QString& operacion, const QVariant& arg) override {
        // Kept in arrival order with its argument, repeats included, so a test can count an
        // operation or read the last argument sent.
        pedidos.append({operacion, arg});
        return true;
    }
    bool is_busy() const override { return false; }
    bool tiene_trabajo() const override { return false; }
    bool tiene_pendientes() const override { return false; }
    bool registrando() const override { return false; }
    void notify_import_committed() override {}

    // Delivers a state as the real controller would.
    void entregar_estado(core::forecast::EstadoPronostico e) {
        emit listo(QStringLiteral("state"), std::make_shared<const core::forecast::ResultadoOperacion>(std::move(e)));
    }
    int cuenta(const QString& op) const {
        int n = 0;
        for (const auto& p : pedidos) n += p.first == op;
        return n;
    }
    QList<QPair<QString, QVariant>> pedidos;
};

}  // namespace pruebas::pronostico

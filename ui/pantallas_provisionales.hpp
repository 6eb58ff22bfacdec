/*
 * Gives each screen contract a subclass whose commands have empty bodies and whose queries answer
 * false or null, so code written against the contracts can run with these pages in place. The
 * exception is the summary page, which owns a nested pulse page and returns it. The controller at
 * the end does the same for forecast requests: it drops them and emits no signal.
 */
#pragma once
// Empty pages that stand in for the screens until each one is built. They
// read nothing, start no thread and are never busy.
#include "ui/contratos_pantallas.hpp"

namespace ui {

class VisionGeneralVacia : public PantallaVisionGeneralBase {
    Q_OBJECT
public:
    explicit VisionGeneralVacia(QWidget* parent = nullptr);
    bool cargador_activo() const override { return false; }
};

class ResumenVacio : public PantallaResumenBase {
    Q_OBJECT
public:
    explicit ResumenVacio(QWidget* parent = nullptr);
    PantallaVisionGeneralBase* pulso() const override { return pulso_; }
    bool lector_activo() const override { return false; }
    void cargar() override {}

private:
    // Child of this widget, which deletes it; `pulso()` lends the pointer and keeps the ownership
    // here.
    VisionGeneralVacia* pulso_;
};

class DatosVacio : public PantallaDatosBase {
    Q_OBJECT
public:
    explicit DatosVacio(QWidget* parent = nullptr);
    // Null, like the label below: callers that reach the page through its contract must test both
    // before use.
    QPushButton* boton_archivo() const override { return nullptr; }
    QLabel* archivo() const override { return nullptr; }
    void fijar_ruta_archivo(const std::optional<QString>&) override {}
    void actualizar_datos() override {}
    bool lector_activo() const override { return false; }
};

class PronosticoVacio : public PantallaPronosticoBase {
    Q_OBJECT
public:
    explicit PronosticoVacio(QWidget* parent = nullptr);
    void cargar() override {}
};

class MiEquipoVacio : public PantallaMiEquipoBase {
    Q_OBJECT
public:
    explicit MiEquipoVacio(QWidget* parent = nullptr);
    bool tiene_datos() const override { return false; }
    bool lector_activo() const override { return false; }
    void cargar() override {}
};

class AgendaVacia : public PantallaAgendaBase {
    Q_OBJECT
public:
    explicit AgendaVacia(QWidget* parent = nullptr);
    // No combo box is built, so both accessors give null and their callers must check.
    QComboBox* vista() const override { return nullptr; }
    QComboBox* bandeja() const override { return nullptr; }
    bool cargador_activo() const override { return false; }
};

class ResultadosVacio : public PantallaResultadosBase {
    Q_OBJECT
public:
    explicit ResultadosVacio(QWidget* parent = nullptr);
    void cargar(bool) override {}
    void invalidar() override {}
};

// Forecast controller with no forecast work behind it.
class ControladorPronosticoInactivo : public ControladorPronosticoBase {
    Q_OBJECT
public:
    using ControladorPronosticoBase::ControladorPronosticoBase;
    // False here means dropped, not queued: neither a result nor an `ocupado` signal follows, so a
    // caller must not wait for one.
    bool request(const QString&, const QVariant&) override { return false; }
    bool is_busy() const override { return false; }
    bool tiene_trabajo() const override { return false; }
    bool tiene_pendientes() const override { return false; }
    void notify_import_committed() override {}
};

}  // namespace ui

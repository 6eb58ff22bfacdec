#pragma once
// The agenda's dialogs: a text dialog for an HTML reading and the client
// evidence dialog, whose first tab follows the signal of the agenda record
// that opened it (invoices with loss, or the signalled product's lines) and
// whose last tab is always the complete evidence.
#include <QDialog>
#include <QString>

#include <optional>

#include "core/servicios/agenda/agenda.hpp"
#include "ui/agenda/cargadores.hpp"

class QTabWidget;

namespace ui::agenda {

class DialogoTexto : public QDialog {
    Q_OBJECT
public:
    DialogoTexto(const QString& titulo, const QString& contenido, QWidget* parent = nullptr);
};

class DialogoEvidencia : public QDialog {
    Q_OBJECT
public:
    // `contexto`: the agenda record the evidence was asked for (null: none).
    DialogoEvidencia(const QString& cliente, EvidenciaPtr datos, QWidget* parent = nullptr,
                     const core::servicios::agenda::RegistroAgenda* contexto = nullptr);

    const core::servicios::agenda::RegistroAgenda& contexto() const { return contexto_; }
    bool _es_revision_precio = false;
    std::optional<std::int64_t> _producto_foco_contexto() const;
    QTabWidget* pestanas() const { return tabs_; }

private:
    QWidget* _crear_margen_negativo(const core::servicios::evidencia_agenda_v3::EvidenciaCliente& datos);
    QWidget* _crear_producto_senalado(const core::servicios::evidencia_agenda_v3::EvidenciaCliente& datos);
    QWidget* _crear_evidencia_general(const core::servicios::evidencia_agenda_v3::EvidenciaCliente& datos);

    core::servicios::agenda::RegistroAgenda contexto_;
    QTabWidget* tabs_ = nullptr;
};

}  // namespace ui::agenda

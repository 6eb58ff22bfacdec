#pragma once
// The bridge from a follow-up card to the agenda's client evidence: the same
// evidence reader and dialog as the AGENDA screen, at the official cut of the
// company's latest engine run, with progress on the pressed button and every
// loaded evidence kept per company, client and cut for the life of the screen.
// One controller per screen (its root widget).
#include <QObject>
#include <QPointer>
#include <QPushButton>
#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "core/plataforma/registro.hpp"
#include "ui/agenda/cargadores.hpp"

class QDialog;

namespace ui::seguimiento {

class EvidenciaAgendaController : public QObject {
    Q_OBJECT
public:
    using Clave = std::tuple<std::int64_t, std::int64_t, std::string>;
    explicit EvidenciaAgendaController(QWidget* root);
    ~EvidenciaAgendaController() override;

    // Opens the evidence of a card context; `button` is the pressed button or null.
    void abrir(const core::plataforma::Registro& ctx, QPushButton* button = nullptr);

    // Whether a reader of this controller still runs (the board's busy query).
    bool ocupado() const;
    // Readers started and not yet handled.
    std::size_t pendientes() const { return _cargadores.size(); }
    bool en_cache(const Clave& clave) const { return _cache.count(clave) > 0; }

    QWidget* const root;
    // The evidence read of every request (tests give their own).
    ui::agenda::ServicioEvidencia servicio = ui::agenda::servicio_evidencia_predeterminado();
    // Message boxes and modal dialogs go through these (tests replace them).
    std::function<void(int icono, const QString& titulo, const QString& texto)> avisar;
    std::function<void(QDialog* dialogo)> mostrar_dialogo;

signals:
    // A request finished (result or failure handled).
    void atendida();

private:
    void _restaurar(const QPointer<QPushButton>& boton);
    void _soltar(ui::agenda::CargadorEvidencia* cargador);
    std::vector<QPointer<ui::agenda::CargadorEvidencia>> _cargadores;
    std::map<Clave, ui::agenda::EvidenciaPtr> _cache;
    bool procesando_eventos_ = false;
};

// The root's controller, created on first use and kept as its child.
EvidenciaAgendaController* controller(QWidget* root);

}  // namespace ui::seguimiento

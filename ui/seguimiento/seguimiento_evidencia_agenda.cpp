/*
 * Takes a card's context to the client evidence dialog, either from the cache or through a reader
 * that works while the screen stays usable. Each reader is listed in `_cargadores` until one of
 * its three signals is handled, and that list decides whether the controller is busy. Handlers
 * restore the button and release the reader before showing anything, because a modal dialog holds
 * them until it closes.
 */
#include "ui/seguimiento/seguimiento_evidencia_agenda.hpp"

#include <QCoreApplication>
#include <QMessageBox>

#include "core/plataforma/formato.hpp"
#include "core/servicios/agenda/agenda.hpp"
#include "core/servicios/agenda/agenda_carga.hpp"
#include "core/servicios/seguimiento/seguimiento_evidencia_agenda.hpp"
#include "ui/agenda/agenda_qt.hpp"
#include "ui/agenda/dialogos.hpp"
#include "ui/kit/dialogos.hpp"

namespace ui::seguimiento {

namespace ag = core::servicios::agenda;
namespace sea = core::servicios::seguimiento_evidencia_agenda_v18;
namespace pf = core::plataforma;
using core::plataforma::Valor;
using ui::agenda::q;

namespace {
// The name by which `controller` finds an existing instance again; the property below keeps a
// button's caption during a read.
const char* const NOMBRE_CONTROLADOR = "_torvane_evidencia_agenda_v18";
const char* const PROPIEDAD_TEXTO = "torvaneOldTextV18";

// Throws when the value cannot be read as an integer; `abrir` turns that into a message.
std::int64_t entero(const Valor& v) {
    if (const auto* i = std::get_if<std::int64_t>(&v)) return *i;
    if (const auto e = pf::entero_desde_valor(v)) return *e;
    throw pf::ErrorValor("El cliente no es un número entero: " + ag::texto(v));
}
}  // namespace

EvidenciaAgendaController::EvidenciaAgendaController(QWidget* root_) : QObject(root_), root(root_) {
    setObjectName(QString::fromLatin1(NOMBRE_CONTROLADOR));
    // The icon travels as an int and is cast back here, so the header need not know `QMessageBox`.
    avisar = [this](int icono, const QString& titulo, const QString& texto) {
        ui::kit::aviso(root, static_cast<QMessageBox::Icon>(icono), titulo, texto);
    };
    mostrar_dialogo = [](QDialog* d) { d->exec(); };
}

EvidenciaAgendaController::~EvidenciaAgendaController() {
    // A reader still running is asked to stop and waited for before the controller goes away.
    for (const auto& c : _cargadores) {
        // Readers are children of the root, like the controller, and may have been destroyed
        // first; the pointer is then null.
        if (!c) continue;
        // Disconnected first, so that stopping the reader cannot call handlers of a controller
        // being destroyed.
        c->disconnect(this);
        c->cancelar();
        c->esperar();
    }
}

// Skips entries whose reader is already destroyed, which `pendientes` still counts.
bool EvidenciaAgendaController::ocupado() const {
    for (const auto& c : _cargadores)
        if (c) return true;
    return false;
}

// Searches direct children only, so a controller belonging to a nested widget is not picked up.
// `root` must not be null.
EvidenciaAgendaController* controller(QWidget* root) {
    if (auto* c = root->findChild<EvidenciaAgendaController*>(QString::fromLatin1(NOMBRE_CONTROLADOR),
                                                              Qt::FindDirectChildrenOnly))
        return c;
    return new EvidenciaAgendaController(root);
}

void EvidenciaAgendaController::_restaurar(const QPointer<QPushButton>& boton) {
    if (!boton) return;  // the card was rebuilt meanwhile
    const QString previo = boton->property(PROPIEDAD_TEXTO).toString();
    boton->setEnabled(true);
    boton->setText(previo.isEmpty() ? QStringLiteral("VER FACTURAS Y PRODUCTOS") : previo);
}

// Erases before emitting, so a listener of `atendida` sees the updated count. Deletion is deferred
// because this runs inside a signal of the reader itself.
void EvidenciaAgendaController::_soltar(ui::agenda::CargadorEvidencia* cargador) {
    for (auto it = _cargadores.begin(); it != _cargadores.end(); ++it) {
        if (it->data() == cargador) {
            _cargadores.erase(it);
            break;
        }
    }
    if (cargador) cargador->deleteLater();
    emit atendida();
}

void EvidenciaAgendaController::abrir(const core::plataforma::Registro& ctx, QPushButton* button) {
    const Valor& id = ctx["cliente_id_orbel"];
    const auto* texto_id = std::get_if<std::string>(&id);
    if (pf::es_nulo(id) || (texto_id && texto_id->empty())) {
        avisar(QMessageBox::Warning, QStringLiteral("Evidencia no disponible"),
               QStringLiteral("La oportunidad no tiene cliente vinculado."));
        return;
    }
    std::int64_t empresa = 1, cliente = 0;
    std::optional<std::string> corte;
    // Failures here end the request before the button is touched, so there is nothing to restore.
    try {
        const auto ec = sea::_empresa_corte(ctx);
        empresa = ec.first;
        corte = ec.second;
        cliente = entero(id);
    } catch (const std::exception& e) {
        avisar(QMessageBox::Critical, QStringLiteral("No se pudo consultar la evidencia"), q(ag::texto_error(e)));
        return;
    }
    // A request without a cut is keyed with an empty string.
    const Clave clave{empresa, cliente, corte.value_or("")};
    const QString nombre = ag::fijado(ctx["cliente"]) ? q(ag::texto(ctx["cliente"])) : QStringLiteral("Cliente");
    const ag::RegistroAgenda contexto = sea::contexto_agenda(ctx);
    // A hit starts no reader, leaves the button alone and does not emit `atendida`.
    if (const auto it = _cache.find(clave); it != _cache.end()) {
        ui::agenda::DialogoEvidencia dialogo(nombre, it->second, root, &contexto);
        mostrar_dialogo(&dialogo);
        return;
    }
    QPointer<QPushButton> boton(button);
    if (boton) {
        // Disabling the button prevents a second read from the same card; its caption is saved for
        // `_restaurar`.
        boton->setEnabled(false);
        boton->setProperty(PROPIEDAD_TEXTO, boton->text());
        boton->setText(QStringLiteral("CONSULTANDO…"));
    }
    if (!procesando_eventos_) {
        // Paint the new caption before the reader starts; a nested request meanwhile does not process again.
        procesando_eventos_ = true;
        // Handling events may rebuild the cards, so the code below uses the copies made above and
        // no longer reads `ctx`.
        QCoreApplication::processEvents();
        procesando_eventos_ = false;
    }
    // One reader per request, so that several cards can consult at once.
    auto* cargador = new ui::agenda::CargadorEvidencia(nullptr, servicio);
    cargador->setParent(root);
    _cargadores.emplace_back(cargador);
    connect(cargador, &ui::agenda::CargadorEvidencia::resultado_listo, this,
            [this, clave, nombre, contexto, boton, cargador](qint64, ui::agenda::EvidenciaPtr datos) {
                const QString titulo = nombre;
                const ag::RegistroAgenda ctx_dialogo = contexto;
                // Stored before the dialog opens, so the next request with this key needs no read.
                _cache[clave] = datos;
                _restaurar(boton);
                // Released before the dialog, otherwise `ocupado` would count this reader until
                // the user closed it.
                _soltar(cargador);
                try {
                    ui::agenda::DialogoEvidencia dialogo(titulo, datos, root, &ctx_dialogo);
                    mostrar_dialogo(&dialogo);
                } catch (const std::exception& e) {
                    avisar(QMessageBox::Critical, QStringLiteral("No se pudo consultar la evidencia"),
                           q(ag::texto_error(e)));
                }
            });
    connect(cargador, &ui::agenda::CargadorEvidencia::error_carga, this,
            [this, boton, cargador](qint64, const QString& mensaje) {
                // Copied before the reader is released. Nothing is cached on failure, so pressing
                // again reads anew.
                const QString texto = mensaje;
                _restaurar(boton);
                _soltar(cargador);
                avisar(QMessageBox::Critical, QStringLiteral("No se pudo consultar la evidencia"), texto);
            });
    // A read that ends without any outcome (stopped on request) is released too.
    connect(cargador, &ui::kit::RanuraLectura::terminada, this, [this, boton, cargador] {
        // After a result or an error the reader is no longer listed and nothing happens here. The
        // return must follow `_soltar`, which erases from the vector being walked.
        for (const auto& c : _cargadores)
            if (c.data() == cargador) {
                _restaurar(boton);
                _soltar(cargador);
                return;
            }
    });
    // Started only after all three signals are connected, so no outcome is missed.
    cargador->leer(empresa, cliente, corte);
}

}  // namespace ui::seguimiento

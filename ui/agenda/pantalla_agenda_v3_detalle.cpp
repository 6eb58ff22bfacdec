// The superseded AGENDA screen: decision panel, its dialogs, evidence, writes and history.
#include <QPushButton>
#include "ui/kit/dialogos.hpp"
#include "ui/kit/lectura.hpp"
#include <QTextBrowser>
#include <QVBoxLayout>

#include "core/plataforma/formato.hpp"
#include "ui/agenda/agenda_qt.hpp"
#include "ui/agenda/dialogo_gestion.hpp"
#include "ui/agenda/dialogos.hpp"
#include "ui/agenda/pantalla_agenda_v3.hpp"

namespace ui::agenda {

namespace ag = core::servicios::agenda;
namespace pf = core::plataforma;
using core::plataforma::Valor;

// Empty until a load has delivered a result. The detail texts, the product and order documents and
// the evidence key all take the cut from here, so they agree on one date.
std::optional<std::string> PantallaAgendaV3::corte() const {
    if (!resultado) return std::nullopt;
    return resultado->fecha_corte();
}

// Cuts the date to its first ten characters: "2024-05-31 08:00" and "2024-05-31" give one key, so
// a reload within the same day finds the cached evidence. A missing cut becomes an empty string, a
// key of its own.
PantallaAgendaV3::ClaveEvidencia PantallaAgendaV3::clave_evidencia(std::int64_t cliente_id,
                                                                   const std::optional<std::string>& corte_) const {
    return {empresa_id, cliente_id, corte_ ? s(q(*corte_).left(10)) : std::string()};
}

// ---- decision panel --------------------------------------------------------------------------------

void PantallaAgendaV3::mostrar_detalle() {
    const auto fila = seleccion();
    // A running load disables the actions even with a row chosen, because that row belongs to data
    // about to be replaced.
    const bool habilitado = fila.has_value() && !cargador_activo();
    _habilitar_detalle(habilitado);
    if (!fila) {
        detalle_titulo->setText(QStringLiteral("Selecciona una cuenta"));
        detalle_meta->setText(QStringLiteral("Aquí verás una decisión comercial verificable."));
        // The texts of the account shown before must not stay under the new title, so all four
        // blocks go back to a dash.
        for (auto* l : {que_pasa, por_que_aqui, por_que_importa, que_hacer}) l->setText(QStringLiteral("—"));
        return;
    }
    QString dato_orden = orden->currentData().toString();
    // A chooser without data, as when it is still empty, explains the position as if ordered by
    // PRIORIDAD.
    if (dato_orden.isEmpty()) dato_orden = QStringLiteral("PRIORIDAD");
    const auto t = ag::textos_detalle_v3(*fila, corte(), _base_indicadores, s(dato_orden), s(orden->currentText()));
    detalle_titulo->setText(q(t.titulo));
    detalle_meta->setText(q(t.meta));
    que_pasa->setText(q(t.que_pasa));
    por_que_aqui->setText(q(t.por_que_aqui));
    por_que_importa->setText(q(t.por_que_importa));
    que_hacer->setText(q(t.que_hacer));
    // These two buttons depend on the row as well as on the load: retiring needs an assigned
    // person and evidence needs a client number. They are set after _habilitar_detalle so that the
    // narrower condition has the last word.
    retirar->setEnabled(habilitado && ag::fijado((*fila)["responsable_gestion"]));
    ver_evidencia->setEnabled(habilitado && !pf::es_nulo((*fila)["cliente_id_orbel"]));
}

// ---- products, order and audit -------------------------------------------------------------------

void PantallaAgendaV3::abrir_productos() {
    const auto fila = seleccion();
    if (!fila) return;
    // The dialog lives on the stack, so mostrar_dialogo has to return only once it is closed. The
    // other dialogs here follow the same rule.
    DialogoTexto dialogo(QStringLiteral("Productos — ") + q(ag::texto((*fila)["cliente"])),
                         q(ag::documento_productos_v3(*fila, corte())), this);
    mostrar_dialogo(&dialogo);
}

void PantallaAgendaV3::abrir_explicacion_orden() {
    const auto fila = seleccion();
    if (!fila) return;
    DialogoTexto dialogo(QStringLiteral("Cómo se ordenó — ") + q(ag::texto((*fila)["cliente"])),
                         q(ag::documento_orden_v3(*fila, _base_indicadores, corte())), this);
    mostrar_dialogo(&dialogo);
}

void PantallaAgendaV3::mostrar_auditoria_cartera() {
    if (!resultado) return;
    DialogoTexto dialogo(
        QStringLiteral("Auditoría de cartera"),
        q(ag::documento_auditoria_cartera(resultado->auditoria_cartera_v3, resultado->historicas_v2_referencia)), this);
    mostrar_dialogo(&dialogo);
}

// ---- evidence ---------------------------------------------------------------------------------------

void PantallaAgendaV3::abrir_evidencia() {
    const auto fila = seleccion();
    // One request at a time: clave_pedida_ and cliente_pedido_ have room for a single one, and a
    // second would overwrite the key the first answer is stored under.
    if (!fila || cargador_evidencia_activo()) return;
    const auto cliente_id = pf::entero_desde_valor((*fila)["cliente_id_orbel"]);
    if (!cliente_id) return;
    const QString cliente = q(ag::texto((*fila)["cliente"]));
    const auto corte_ = corte();
    const ClaveEvidencia clave = clave_evidencia(*cliente_id, corte_);
    // Evidence already read for this company, client and cut opens at once, without the reader and
    // without touching the button.
    if (const auto it = _cache_evidencia.find(clave); it != _cache_evidencia.end()) {
        DialogoEvidencia dialogo(cliente, it->second, this);
        mostrar_dialogo(&dialogo);
        return;
    }
    // The button stays off with this text until finalizar_evidencia restores it.
    ver_evidencia->setEnabled(false);
    ver_evidencia->setText(QStringLiteral("Consultando…"));
    // The key is fixed before the read starts. A reload may change the cut meanwhile, and corte()
    // would then name another date than the one asked for.
    clave_pedida_ = clave;
    cliente_pedido_ = cliente;
    _cargador_evidencia->leer(empresa_id, *cliente_id, corte_);
}

void PantallaAgendaV3::recibir_evidencia(std::int64_t cliente_id, const QString& cliente, EvidenciaPtr datos) {
    // Cached under the key of the request: evidence of an earlier cut never passes for the current one.
    _cache_evidencia[clave_pedida_.value_or(clave_evidencia(cliente_id, corte()))] = datos;
    // Checked after storing: a closing screen keeps the data but must not open a dialog.
    if (_cerrar_al_terminar) return;
    DialogoEvidencia dialogo(cliente, std::move(datos), this);
    mostrar_dialogo(&dialogo);
}

void PantallaAgendaV3::error_evidencia(std::int64_t, const QString& mensaje) {
    if (_cerrar_al_terminar) return;
    avisar(QMessageBox::Critical, QStringLiteral("No se pudo consultar la evidencia"), mensaje);
}

void PantallaAgendaV3::finalizar_evidencia() {
    // recibir_evidencia reads this key, so the reset has to come after the answer has been
    // handled.
    clave_pedida_.reset();
    cliente_pedido_.clear();
    ver_evidencia->setText(QStringLiteral("Ver evidencia"));
    // A close put off by this read is carried out now, unless the agenda loader is still working.
    // Otherwise the panel is drawn again, which sets the evidence button for the row selected now,
    // perhaps not the one asked about.
    if (_cerrar_al_terminar && !cargador_activo()) close();
    else mostrar_detalle();
    emit evidencia_terminada();
}

// ---- responsible -------------------------------------------------------------------------------------

void PantallaAgendaV3::asignar_responsable() {
    const auto fila = seleccion();
    if (!fila || cargador_activo()) return;
    // Without a linked opportunity there is no identifier to write the assignment against.
    if (fila->op.vacio()) {
        avisar(QMessageBox::Warning, QStringLiteral("Sin vínculo estable"),
               QStringLiteral("No se encontró la oportunidad gerencial actual. Actualiza Agenda."));
        return;
    }
    // Reading the sellers can fail as well as the write, so both sit in the same try and end in
    // the same message.
    try {
        const auto candidatos = ag::candidatos_responsable(gestion_.vendedores(empresa_id));
        if (candidatos.empty()) {
            avisar(QMessageBox::Information, QStringLiteral("Sin vendedores"),
                   QStringLiteral("No hay vendedores disponibles para asignar."));
            return;
        }
        QStringList items;
        for (const auto& c : candidatos) items << q(c);
        const auto elegido =
            elegir(QStringLiteral("Responsable de seguimiento"),
                   QStringLiteral("Asignar oportunidad a (no cambia la atribución de ventas):"), items);
        // An empty name must stop here as a cancelled choice does: for asignar it means removing
        // the responsible person, as retirar_responsable uses it.
        if (!elegido || elegido->isEmpty()) return;
        gestion_.asignar(empresa_id, ag::id_oportunidad(fila->op["oportunidad_id"]), s(*elegido),
                         "Asignación desde AGENDA V3");
    } catch (const std::exception& e) {
        avisar(QMessageBox::Critical, QStringLiteral("No se asignó"), ui::kit::explicar_error(e));
        return;
    }
    // Reached only after a successful write. Other screens hear of it through avisos_, when there
    // is one, and this one reloads by force to show the new person.
    if (avisos_) emit avisos_->asignacion_cambiada();
    cargar(true);
}

void PantallaAgendaV3::retirar_responsable() {
    const auto fila = seleccion();
    // With no responsible person there is nothing to retire, and no question is asked.
    if (!fila || fila->op.vacio() || ag::texto(fila->op["responsable"]).empty()) return;
    if (!preguntar(QStringLiteral("Retirar responsabilidad"),
                   QStringLiteral("¿Retirar al responsable gerencial? El historial se conservará.")))
        return;
    try {
        // The empty name is what clears the responsible person; the text after it goes along as
        // the reason.
        gestion_.asignar(empresa_id, ag::id_oportunidad(fila->op["oportunidad_id"]), std::string(),
                         "Responsable retirado desde AGENDA V3");
    } catch (const std::exception& e) {
        avisar(QMessageBox::Critical, QStringLiteral("No se retiró"), ui::kit::explicar_error(e));
        return;
    }
    if (avisos_) emit avisos_->asignacion_cambiada();
    cargar(true);
}

// ---- management and history --------------------------------------------------------------------------

void PantallaAgendaV3::registrar() {
    if (cargador_activo()) return;
    const auto fila = seleccion();
    if (!fila) return;
    DialogoGestion dialogo(q(ag::texto((*fila)["cliente"])), this);
    const std::string responsable = ag::texto(fila->op["responsable"]);
    // The assigned person appears only as a hint. The field itself stays empty, since someone else
    // may have done the work.
    if (!responsable.empty())
        dialogo.usuario->setPlaceholderText(QStringLiteral("Gestión realizada por (asignado: ") + q(responsable) +
                                            QStringLiteral(")"));
    // A save refused for now opens the form again, with what was typed.
    for (;;) {
        // The dialog is built once, outside the loop, which is what keeps the typed values between
        // attempts. Cancelling any attempt leaves without writing, announcing or reloading.
        if (mostrar_dialogo(&dialogo) != QDialog::Accepted) return;
        try {
            gestion_.registrar((*fila)["oportunidad_id"], dialogo.valores());
            break;
        } catch (const std::exception& e) {
            avisar(QMessageBox::Critical, QStringLiteral("No se guardó la gestión"), ui::kit::explicar_error(e));
            // An error that trying again cannot cure ends here; the others go round the loop.
            if (!ui::kit::guardado_por_reintentar(e)) return;
        }
    }
    if (avisos_) emit avisos_->gestion_registrada();
    cargar(true);
}

void PantallaAgendaV3::ver_historial() {
    if (cargador_activo()) return;
    const auto fila = seleccion();
    if (!fila) return;
    std::vector<pf::Registro> filas;
    try {
        // Read directly in this call, so the dialog is built only once the rows are at hand.
        filas = gestion_.historial((*fila)["oportunidad_id"]);
    } catch (const std::exception& e) {
        avisar(QMessageBox::Critical, QStringLiteral("Error al consultar historial"), ui::kit::explicar_error(e));
        return;
    }
    QDialog dialogo(this);
    dialogo.setWindowTitle(QStringLiteral("Historial — ") + q(ag::texto((*fila)["cliente"])));
    dialogo.resize(720, 540);
    auto* capa = new QVBoxLayout(&dialogo);
    auto* texto = new QTextBrowser;
    texto->setObjectName(QStringLiteral("textoHistorial"));
    // Plain text shows notes as they were typed, even when they contain characters that look like
    // markup.
    texto->setPlainText(q(ag::texto_historial_v3(filas)));
    capa->addWidget(texto);
    auto* cerrar = new QPushButton(QStringLiteral("Cerrar"));
    QObject::connect(cerrar, &QPushButton::clicked, &dialogo, &QDialog::accept);
    capa->addWidget(cerrar);
    mostrar_dialogo(&dialogo);
}

}  // namespace ui::agenda

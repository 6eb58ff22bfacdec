/*
 * Builds message boxes with their text forced to plain, either waiting for the answer in a nested
 * event loop or returning at once, and tells from an exception's message whether a save can be
 * tried again.
 */
#include "ui/kit/dialogos.hpp"

#include "core/almacen/bootstrap_bd.hpp"
#include "core/almacen/bootstrap_bd_registro.hpp"

#include <QAbstractButton>

#include <string_view>

namespace ui::kit {

void aviso(QWidget* padre, QMessageBox::Icon icono, const QString& titulo, const QString& texto) {
    QMessageBox caja(icono, titulo, texto, QMessageBox::Ok, padre);
    caja.setTextFormat(Qt::PlainText);
    caja.exec();
}

QMessageBox* aviso_sin_esperar(QWidget* padre, QMessageBox::Icon icono, const QString& titulo, const QString& texto) {
    auto* caja = new QMessageBox(icono, titulo, texto, QMessageBox::Ok, padre);
    caja->setTextFormat(Qt::PlainText);
    // The box is on the heap and deletes itself on closing, so a caller that keeps the returned
    // pointer must allow for it going away.
    caja->setAttribute(Qt::WA_DeleteOnClose);
    caja->open();
    return caja;
}

bool pregunta(QWidget* padre, const QString& titulo, const QString& texto) {
    QMessageBox caja(QMessageBox::Question, titulo, texto, QMessageBox::Yes | QMessageBox::No, padre);
    caja.setTextFormat(Qt::PlainText);
    caja.button(QMessageBox::Yes)->setText(QStringLiteral("Sí"));
    caja.button(QMessageBox::No)->setText(QStringLiteral("No"));
    // Closing the box or pressing Escape counts as a no, since only the Yes button gives true.
    return caja.exec() == QMessageBox::Yes;
}

// The match is on the message text, not the exception type, so rewording or wrapping a message on
// its way here makes this return false.
bool guardado_por_reintentar(const std::exception& error) {
    const std::string_view mensaje(error.what());
    return mensaje == core::bootstrap_bd::MENSAJE_VERIFICANDO ||
           core::bootstrap_bd::registro::es_rechazo_del_registro(mensaje);
}

}  // namespace ui::kit

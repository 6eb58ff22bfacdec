/*
 * Asks for the outcome of a follow-up on one client and hands it back as a ValoresGestion. The
 * constructor builds the form; the chosen state decides, through actualizar_fecha, whether the
 * next date can be edited, and valores() applies the same condition when it reads the fields.
 * Nothing is stored here: Save and Cancel just end the dialog as accepted or rejected.
 */
#include "ui/agenda/dialogo_gestion.hpp"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/kit/texto_qt.hpp"

namespace ui::agenda {

DialogoGestion::DialogoGestion(const QString& cliente, QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Registrar gestión"));
    resize(560, 505);
    auto* capa = new QVBoxLayout(this);
    titulo = new QLabel(cliente);
    // A client name comes from an imported file: never read as markup.
    titulo->setTextFormat(Qt::PlainText);
    titulo->setWordWrap(true);
    titulo->setObjectName(QStringLiteral("tituloDialogo"));
    capa->addWidget(titulo);
    // The fields are created without a parent. When capa takes this form layout, Qt makes them
    // children of the dialog, which then deletes them.
    auto* formulario = new QFormLayout;
    estado = new QComboBox;
    // Each entry pairs the text shown with a code kept as item data. The rest of the dialog reads
    // only the code, so a label can be reworded freely, but POSPUESTO is also compared in
    // actualizar_fecha and valores.
    for (const auto& [texto, dato] :
         std::initializer_list<std::pair<const char*, const char*>>{{"Hecho", "HECHO"},
                                                                    {"Posponer con fecha", "POSPUESTO"},
                                                                    {"Sin fecha próxima", "SIN_FECHA_PROXIMA"},
                                                                    {"Perdido", "PERDIDO"},
                                                                    {"Reabrir / pendiente", "PENDIENTE"}})
        estado->addItem(QString::fromUtf8(texto), QString::fromUtf8(dato));
    fecha = new QDateEdit;
    fecha->setCalendarPopup(true);
    fecha->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    const QDate hoy = ui::kit::hoy_qt();
    // Today is the earliest date that can be chosen, and tomorrow is proposed: on 31 March the
    // field opens at 1 April.
    fecha->setMinimumDate(hoy);
    fecha->setDate(hoy.addDays(1));
    // The first entry carries an empty code, which valores() takes as no contact and leaves out.
    tipo_contacto = new QComboBox;
    for (const auto& [texto, dato] :
         std::initializer_list<std::pair<const char*, const char*>>{{"Sin contacto registrado", ""},
                                                                    {"Llamada", "LLAMADA"},
                                                                    {"Visita", "VISITA"},
                                                                    {"Mensaje", "MENSAJE"},
                                                                    {"Cotización", "COTIZACION"},
                                                                    {"Otra acción", "OTRA"}})
        tipo_contacto->addItem(QString::fromUtf8(texto), QString::fromUtf8(dato));
    resultado = new QLineEdit;
    resultado->setPlaceholderText(QStringLiteral("Ejemplo: pidió propuesta para la próxima semana"));
    usuario = new QLineEdit;
    usuario->setPlaceholderText(QStringLiteral("Quién realizó la gestión"));
    proximo_paso = new QLineEdit;
    proximo_paso->setPlaceholderText(QStringLiteral("Ejemplo: enviar catálogo o confirmar nueva compra"));
    comentario = new QTextEdit;
    // Pasted formatting is dropped on entry, in line with valores(), which reads plain text.
    comentario->setAcceptRichText(false);
    comentario->setMaximumHeight(90);
    comentario->setPlaceholderText(QStringLiteral("Notas adicionales, si son necesarias"));
    formulario->addRow(QStringLiteral("Estado de la tarea"), estado);
    formulario->addRow(QStringLiteral("Próxima fecha"), fecha);
    formulario->addRow(QStringLiteral("Qué hice"), tipo_contacto);
    formulario->addRow(QStringLiteral("Qué respondió el cliente / resultado"), resultado);
    formulario->addRow(QStringLiteral("Qué sigue"), proximo_paso);
    formulario->addRow(QStringLiteral("Responsable de la gestión"), usuario);
    formulario->addRow(QStringLiteral("Notas adicionales"), comentario);
    capa->addLayout(formulario);
    auto* botones = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Cancel);
    // Qt would otherwise label the standard buttons in the language of its own translations.
    botones->button(QDialogButtonBox::Save)->setText(QStringLiteral("Guardar gestión"));
    botones->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Cancelar"));
    connect(botones, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(botones, &QDialogButtonBox::rejected, this, &QDialog::reject);
    capa->addWidget(botones);
    // Connected after the combo box was filled, so adding the first entry, which moves the index
    // from -1 to 0, did not call the slot. The direct call below sets the opening state instead:
    // "Hecho" is selected and the date is disabled.
    connect(estado, &QComboBox::currentIndexChanged, this, [this] { actualizar_fecha(); });
    actualizar_fecha();
}

// Disabling the field keeps the date in it, so going to another state and back to POSPUESTO shows
// the same date again.
void DialogoGestion::actualizar_fecha() {
    fecha->setEnabled(estado->currentData().toString() == QStringLiteral("POSPUESTO"));
}

// Reads the widgets as they stand at the moment of the call. The free texts are passed on as
// typed, without trimming, and an empty field gives an empty string.
core::servicios::agenda::ValoresGestion DialogoGestion::valores() const {
    core::servicios::agenda::ValoresGestion v;
    const QString e = estado->currentData().toString();
    v.estado = kit::s(e);
    // The date field holds a date even while disabled, so it is copied only for a postponed task;
    // with "Hecho" the member keeps its default. The date shown as 05/03/2025 is handed over as
    // 2025-03-05.
    if (e == QStringLiteral("POSPUESTO"))
        v.fecha_proxima_gestion = kit::s(fecha->date().toString(QStringLiteral("yyyy-MM-dd")));
    v.resultado_gestion = kit::s(resultado->text());
    v.comentario = kit::s(comentario->toPlainText());
    v.usuario = kit::s(usuario->text());
    const QString contacto = tipo_contacto->currentData().toString();
    // Left at its default when no contact was chosen, so that "no contact" is not passed on as an
    // empty code.
    if (!contacto.isEmpty()) v.tipo_contacto = kit::s(contacto);
    v.siguiente_paso = kit::s(proximo_paso->text());
    return v;
}

}  // namespace ui::agenda

#pragma once
// The management registration form of the superseded agenda screen: it only
// collects; the follow-up registry checks and stores.
#include <QComboBox>
#include <QDate>
#include <QDateEdit>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QTextEdit>

#include "core/servicios/agenda/agenda_v3_pantalla.hpp"

namespace ui::agenda {

class DialogoGestion : public QDialog {
    Q_OBJECT
public:
    explicit DialogoGestion(const QString& cliente, QWidget* parent = nullptr);

    // Enables the date only for "POSPUESTO"; never changes it.
    void actualizar_fecha();
    // The values keyed as the registry's parameters.
    core::servicios::agenda::ValoresGestion valores() const;

    QLabel* titulo = nullptr;
    QComboBox* estado = nullptr;
    QDateEdit* fecha = nullptr;
    QComboBox* tipo_contacto = nullptr;
    QLineEdit* resultado = nullptr;
    QLineEdit* usuario = nullptr;
    QLineEdit* proximo_paso = nullptr;
    QTextEdit* comentario = nullptr;
};

}  // namespace ui::agenda

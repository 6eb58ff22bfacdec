#pragma once
// The CONFIG. screen: one scrollable page with two sections. CONFIGURACIÓN
// GENERAL edits the company identity (name, legal name, tax id, currency,
// country, logo) that the main window's header shows; CRITERIOS COMERCIALES
// shows, read-only, the initial reference values of the analysis.
//
// The form is loaded once, when the screen is built; choosing or removing a
// logo changes only the form, and only "GUARDAR DATOS DE EMPRESA" stores.
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

#include "core/servicios/datos/configuracion.hpp"
#include "ui/contratos_pantallas.hpp"

namespace ui::configuracion {

using core::servicios::configuracion::Identidad;

// Largest logo file accepted: 5 MB.
inline constexpr qint64 TAMANO_MAXIMO_LOGO = 5LL * 1024 * 1024;

// One row of a criteria card: name, value, detail (may be empty).
struct ParametroCriterio {
    const char* nombre;
    const char* valor;
    const char* detalle;
};

class PantallaConfiguracion : public ui::PantallaConfiguracionBase {
    Q_OBJECT
public:
    explicit PantallaConfiguracion(QWidget* parent = nullptr);

    void crear();
    void mostrar_seccion(int indice);
    QWidget* crear_general();
    QWidget* crear_empresa();
    QWidget* crear_criterios();
    QFrame* _tarjeta_criterio(const QString& titulo, const QString& descripcion,
                              const std::vector<ParametroCriterio>& parametros);
    QLabel* _texto(const QString& contenido, const char* objeto = "textoConfig");
    QFrame* _tarjeta();

    void cargar();
    void actualizar_logo();
    void elegir_logo();
    void quitar_logo();
    void guardar();

    // The logo the form holds: the stored copy after loading, the picked file,
    // none after removal.
    std::optional<QString> logo_fuente;

    QScrollArea* scroll_config = nullptr;
    std::vector<QPushButton*> botones_seccion;  // CONFIGURACIÓN GENERAL, CRITERIOS COMERCIALES
    QStackedWidget* secciones = nullptr;
    QLineEdit* nombre = nullptr;
    QLineEdit* razon = nullptr;
    QLineEdit* rfc = nullptr;
    QComboBox* moneda = nullptr;
    QLineEdit* pais = nullptr;
    QLabel* previa = nullptr;
    QLabel* archivo_logo = nullptr;
    QPushButton* quitar = nullptr;

    // The file dialog and the message boxes; replaceable so that tests run
    // without modal windows. The dialog returns "" when the user cancels.
    std::function<QString(QWidget* padre)> dialogo_logo;
    std::function<void(QWidget* padre, QMessageBox::Icon icono, const QString& titulo, const QString& texto)> aviso;
};

}  // namespace ui::configuracion

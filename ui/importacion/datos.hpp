#pragma once
// The DATOS screen: the state of the stored sales history (three indicator
// cards and the last loads), the choice of a sales file that starts the
// import road, and the removal of the official Demo when it is allowed.
//
// The status is read off the interface thread by the screen's reader slot;
// requests made while a read runs collapse into one pending reload.
#include <QFrame>
#include <QLabel>
#include <QMap>
#include <QPushButton>
#include <QString>
#include <QTableView>
#include <QWidget>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/plataforma/valor.hpp"
#include "core/servicios/datos/estado_datos.hpp"
#include "ui/contratos_pantallas.hpp"
#include "ui/kit/lectura.hpp"
#include "ui/kit/modelo_tabla.hpp"

namespace ui::importacion::datos {

inline constexpr const char* VERSION_MODULO = "CENTRO_DATOS_DORVA_MX_V2";

// ---- the data status ---------------------------------------------------------

// The status comes from the screen's service in core.
using core::plataforma::Valor;
using core::servicios::estado_datos::CargaHistorial;
using core::servicios::estado_datos::EstadoDatos;
using core::servicios::estado_datos::leer_estado_datos;

// A count with "," between thousands; missing, zero or false gives "0", a
// fraction is cut toward zero (1234567 -> "1,234,567").
std::string numero(const Valor& valor);

// A stored date or time stamp as day/month/year ["HH:MM"]; missing or blank
// gives "Sin registro"; any other text is cut to 19 characters.
std::string fecha_corta(const Valor& valor);

// ---- the screen ------------------------------------------------------------------

// One indicator card: upper-cased title, value and description.
class IndicadorDato : public QFrame {
    Q_OBJECT
public:
    IndicadorDato(const QString& titulo, const QString& descripcion);
    QLabel* valor = nullptr;
};

class PantallaDatos : public ui::PantallaDatosBase {
    Q_OBJECT
public:
    using CallbackArchivo = std::function<void(const QString& ruta)>;
    using CallbackEliminarDemo = std::function<void()>;

    PantallaDatos(CallbackArchivo callback_archivo, std::int64_t empresa_id = 1, QWidget* parent = nullptr,
                  CallbackEliminarDemo callback_eliminar_demo = {});

    void construir();
    // Refresh request: never blocks; one reader at a time.
    void actualizar_datos() override;
    void seleccionar_archivo();
    void mostrar_estado(const EstadoDatos& r);
    void mostrar_error(const QString& mensaje);

    // What the main window reads and resets.
    QPushButton* boton_archivo() const override { return boton_archivo_; }
    QLabel* archivo() const override { return archivo_; }
    void fijar_ruta_archivo(const std::optional<QString>& ruta) override;
    bool lector_activo() const override { return _lector->activa(); }

    CallbackArchivo callback_archivo;
    CallbackEliminarDemo callback_eliminar_demo;
    std::int64_t empresa_id = 1;
    std::optional<std::filesystem::path> ruta_archivo;
    // Reads `leer_estado_datos` on a worker; waits for a running read when
    // the screen goes away.
    kit::RanuraLectura* _lector = nullptr;

    QPushButton* boton_actualizar = nullptr;
    // Keys "corte", "movimientos", "ultima_carga" (built in that order).
    QMap<QString, IndicadorDato*> indicadores;
    QPushButton* boton_eliminar_demo = nullptr;
    QTableView* tabla = nullptr;
    kit::ModeloTabla* modelo = nullptr;
    QLabel* estado = nullptr;

    // The file dialog; replaceable so that tests choose a file without a
    // dialog. Returns an empty text when the user cancels.
    std::function<QString(QWidget* padre)> dialogo_archivo;

signals:
    // Once per read, when the screen has handled its end (shown its result or
    // error, and started the pending reload if one was asked for).
    void lectura_atendida();

private:
    void _solicitar_eliminacion_demo();
    void en_guardia(const std::function<void()>& cuerpo);

    QLabel* archivo_ = nullptr;
    QPushButton* boton_archivo_ = nullptr;
};

}  // namespace ui::importacion::datos

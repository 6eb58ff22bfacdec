#pragma once
// The validation screen of one import: what the intake found in the sales
// file (counts, period, amounts, data quality, movement kinds and the
// analyses the data allows), with the way back to the mapping and the
// confirmation of the import. It computes nothing: it lays out the summary
// and the movement table as received, with fixed formats.
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/entrada/validador.hpp"
#include "ui/contratos_pantallas.hpp"

namespace ui::importacion::validacion {

class PantallaValidacion : public ui::PantallaValidacionBase {
    Q_OBJECT
public:
    // `resumen`: the validation summary; `movimientos`: the movement rows;
    // `aviso_guardadas`: what the store's check says of the file's lines
    // ("" for nothing), shown under the general state.
    PantallaValidacion(core::validador::ResumenValidacion resumen,
                       std::vector<core::validador::FilaMovimientos> movimientos, std::string aviso_guardadas = {});

    const core::validador::ResumenValidacion resumen;
    const std::vector<core::validador::FilaMovimientos> movimientos;
    const std::string aviso_guardadas;
    QLabel* etiqueta_aviso_guardadas = nullptr;  // null without a notice
    // One label per notice of how the file was read (resumen.avisos_lectura).
    std::vector<QLabel*> etiquetas_aviso_lectura;
    // One button per other reading a decided column offers
    // (resumen.lecturas_elegibles, same order).
    std::vector<QPushButton*> botones_lectura;
    // One button per reading of each column that waits for the user's
    // choice (resumen.lecturas_por_elegir, same order): the commit waits.
    std::vector<QPushButton*> botones_por_elegir;

    QPushButton* boton_volver = nullptr;    // "Volver al mapeo"
    QPushButton* boton_importar = nullptr;  // "Importar al histórico"

private:
    void construir_interfaz();
    QWidget* crear_estado_general();
    QWidget* crear_aviso_guardadas();
    QWidget* crear_aviso_lectura();
    QWidget* crear_lecturas_por_elegir();
    // A button on a row of its own in `layout` that asks the window to read
    // the file again with `lectura` for `campo`, with `detalle` beneath it
    // ("" for none).
    QPushButton* agregar_boton_lectura(QVBoxLayout* layout, const std::string& texto, const std::string& detalle,
                                       const std::string& campo, const core::calidad_datos_v3::OpcionLectura& opcion);
    QWidget* crear_tarjetas_resumen();
    QWidget* crear_tarjeta(const QString& titulo, const QString& valor, const QString& nota = {});
    QWidget* crear_seccion_calidad();
    QWidget* crear_seccion_movimientos();
    QWidget* crear_indicador_movimiento(const QString& nombre, const QString& cantidad);
    QWidget* crear_seccion_capacidades();
    void aplicar_estilos();
};

namespace detalle {
// The screen's fixed formats.
std::string cantidad(std::int64_t v);                // 1234567 -> "1,234,567"
std::string dinero(const std::optional<double>& v);  // -1500 -> "-$1,500.00", none -> "No disponible"
std::string porcentaje(double v);                    // 99.5 -> "99.5%"
// What an amount card leaves out: "No incluye $200.00 de 2 líneas sin fecha,
// que no se guardarán."; "" without such lines.
std::string nota_sin_fecha(std::int64_t lineas, double importe);
// What a card leaves out while a column waits for the user's choice, the
// column of `campo` ("fecha" for the period and, through the lines without a
// date, the amounts): "Sin las 241 fechas que admiten los dos órdenes: el
// periodo espera el orden que elijas."; "" where `campo` does not wait.
std::string nota_por_elegir(const std::vector<core::normalizador::LecturaOfrecida>& por_elegir,
                            const std::string& campo);
// "calidadAlta" from 99, "calidadMedia" from 95, else "calidadBaja".
const char* nivel_calidad(double valor);
// Minimum height of the movement table for `filas` rows.
int altura_tabla(int filas);
}  // namespace detalle

}  // namespace ui::importacion::validacion

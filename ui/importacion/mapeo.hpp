#pragma once
// The column-mapping screen of one import: for every target field, the column
// of the sales file proposed for it with the proposal's confidence, and a
// choice the user can change before the file is read whole. It only shows
// and collects: it reads no file and checks no choice.
#include <QComboBox>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

#include <optional>
#include <type_traits>
#include <string>
#include <utility>
#include <vector>

#include "core/entrada/mapeador.hpp"
#include "core/entrada/normalizador.hpp"
#include "ui/contratos_pantallas.hpp"

namespace ui::importacion::mapeo {

// The user's choices: target field -> chosen column, nothing for
// "No disponible"; one entry per row, in row order.
using Seleccion = ui::MapeoUsuario;
static_assert(std::is_same_v<Seleccion, core::normalizador::Ajustes>);

class PantallaMapeo : public ui::PantallaMapeoBase {
    Q_OBJECT
public:
    PantallaMapeo(std::vector<std::string> columnas_archivo, core::mapeador::Propuestas propuestas);

    void construir_interfaz();
    void agregar_fila(const std::string& campo_orbel, const core::mapeador::Propuesta& propuesta);
    void cambio_manual(QComboBox* combo, QLabel* label);
    void actualizar_confianza(QLabel* label, double confianza, const std::string& estado);
    void continuar();
    void aplicar_estilos();

    // The current choices, as `continuar` emits them.
    Seleccion seleccion() const;

    std::vector<std::string> columnas_archivo;
    core::mapeador::Propuestas propuestas;
    // Target field -> its combo box, in row order.
    std::vector<std::pair<std::string, QComboBox*>> combos;
    QVBoxLayout* layout_filas = nullptr;
    // The notice above the rows when some field had competing columns (null
    // otherwise), and the note under each such field's row.
    QLabel* aviso_competencia = nullptr;
    std::vector<std::pair<std::string, QLabel*>> notas_competencia;
};

}  // namespace ui::importacion::mapeo

#pragma once
// The evidence document of one opportunity in a modal window: header, the
// narrative blocks and the tables of operations that back it. The document
// is built off the interface thread (it may run the sales-team summary and a
// price-engine pass) while the window shows a wait state.
#include <QDialog>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "core/plataforma/registro.hpp"
#include "core/servicios/evidencia/evidencia_oportunidad.hpp"

class QLabel;
class QTableView;
class QVBoxLayout;
class QWidget;

namespace ui::kit {
class RanuraLectura;
}

namespace ui::evidencia {

inline constexpr const char* VERSION_VER = "OPORTUNIDADES_VER_NARRATIVA_V4_20261102";

using Explicacion = core::servicios::evidencia_oportunidad_v18::ExplicacionOportunidad;
// Builds the document of an opportunity id; nothing when there is none.
using ConstruirEvidencia = std::function<std::optional<Explicacion>(std::int64_t oid)>;

class DialogoExplicacion : public QDialog {
    Q_OBJECT
public:
    // `construir` defaults to the program's evidence builder on its store.
    explicit DialogoExplicacion(std::int64_t oid, QWidget* parent = nullptr, ConstruirEvidencia construir = {});

    const std::optional<Explicacion>& data() const { return data_; }
    bool en_espera() const { return en_espera_; }

signals:
    // The document (or its failure) is laid out.
    void evidenciaLista();

private:
    void mostrar(std::optional<Explicacion> data, const QString& error);
    void mostrar_documento(const Explicacion& x);
    void pie_fijo();

    std::int64_t oid_;
    std::optional<Explicacion> data_;
    QString error_;
    bool en_espera_ = true;
    // Builds the document on a worker; waits for it when the dialog goes away.
    kit::RanuraLectura* lector_ = nullptr;
    QVBoxLayout* raiz_ = nullptr;
    QVBoxLayout* contenido_ = nullptr;
    QWidget* lienzo_ = nullptr;
    QLabel* espera_ = nullptr;
};

// ---- Builders of the dialog's tables and blocks ----------------------------------------
// Fixes the table's height to its rows (never its own scroll bar).
void _fit_height(QTableView* table, int filas, int header = 31, int row_h = 27);
// The evidence table of `rows`, with the unit columns when `unitarios`.
QTableView* _table(const std::vector<core::plataforma::Registro>& rows, QWidget* parent = nullptr,
                   bool unitarios = false);
// The detail table with the columns the document chose.
QTableView* _analytic_table(const std::vector<std::string>& columns,
                            const std::vector<core::plataforma::Registro>& rows, QWidget* parent = nullptr);
// A framed, word-wrapped block; its title and body are shown as plain text.
QLabel* _bloque(const QString& titulo, const QString& texto, const QString& estilo = "normal");

}  // namespace ui::evidencia

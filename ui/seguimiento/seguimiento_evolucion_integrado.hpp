#pragma once
// The changes panel of the follow-up board, "CAMBIOS DESDE LA ÚLTIMA CARGA":
// the latest analysed load with its two cuts and new alerts, six counter
// cards, a filter list, a summary line and "Ver detalle (n)", which opens a
// wide dialog of the cases of the current filter in commercial wording.
//
// The panel reads `detalle_ultima_carga` on a worker thread (the schema guard
// of that entry may write, and would otherwise wait on the interface thread
// behind a running analysis): its reader, `LectorImpactoUltimaCarga`, is a
// child of the panel, folds requests made during a read into one and is
// waited for before the panel goes away. It reads when built, on
// "Actualizar", when its host calls `actualizar` and, once shown, after the
// change notifier reports a load, a finished analysis or an outside change.
//
// The module also holds the installers that put the panel on a screen
// already built (`habilitar_scroll_general`, `integrar_panel`). The
// adjustments of rendered follow-up cards that no screen applies are in
// ajustes_tarjetas_seguimiento.hpp.
#include <QDialog>
#include <QResizeEvent>
#include <QFrame>
#include <QPointer>
#include <QPushButton>
#include <QString>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "core/plataforma/registro.hpp"
#include "core/plataforma/valor.hpp"
#include "core/servicios/evolucion/evolucion_seguimiento.hpp"
#include "ui/kit/lectura.hpp"

class QComboBox;
class QLabel;
class QScrollArea;
class QTableView;
class QVBoxLayout;

namespace ui::kit {
class AvisosDatos;
class ModeloTabla;
}  // namespace ui::kit

namespace ui::seguimiento {

using core::plataforma::Registro;
using core::plataforma::Valor;

inline constexpr const char* VERSION_UI = "SEGUIMIENTO_UI_V1_4";
inline constexpr const char* NOTA_EVIDENCIA =
    "Estos cambios reflejan la evidencia disponible al nuevo corte. Una venta posterior no se atribuye "
    "automáticamente a DORVA ni al vendedor.";

// ---- Labels ---------------------------------------------------------------------------

// Comparison form of a text: NFKD, combining marks dropped, upper case, white
// space runs as one blank, trimmed; a false value (null, "", 0, false) gives "".
QString _norm(const Valor& texto);
QString _norm(const QString& texto);

const std::vector<std::pair<QString, QString>>& STATE_LABELS();
const std::vector<std::pair<QString, QString>>& INCIDENCE_LABELS();
const std::vector<std::pair<QString, QString>>& FILTROS();

QString _human_state(const Valor& v);
QString _human_incidence(const Valor& v);
QString _human_reason(const Valor& v);
QString _format_date(const Valor& v);

// ---- Counter card ------------------------------------------------------------------------

class TarjetaCambio : public QPushButton {
    Q_OBJECT
public:
    TarjetaCambio(const QString& clave, const QString& titulo, QWidget* parent = nullptr);
    // The value as an integer (null and "" count 0, reals lose their fraction,
    // integer texts are read); another text: ErrorValor, nothing changed.
    void set_data(const Valor& valor, const QString& extra = {});

    const QString clave;
    const QString titulo;
    std::int64_t valor = 0;
    QString extra;

signals:
    void filtro_solicitado(const QString& clave);

private:
    void _refrescar_texto();
};

// ---- Detail dialog ----------------------------------------------------------------------

class DialogoDetalleEvolucion : public QDialog {
    Q_OBJECT
public:
    DialogoDetalleEvolucion(const QString& titulo_filtro, const std::vector<Registro>& rows, QWidget* parent = nullptr);
    // "$1,234.50", "-$1,234.50"; "$0.00" for null, "", zero and unreadable values.
    static QString _money(const Valor& v);

    QTableView* table = nullptr;
    ui::kit::ModeloTabla* modelo = nullptr;
    QLabel* titulo = nullptr;
    QLabel* conteo = nullptr;

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void _llenar(const std::vector<Registro>& rows);
    // The eight fixed widths, narrowed in proportion when the table is too
    // narrow to leave "Lectura" a readable width.
    void _ajustar_anchos();
    // Row heights follow the column widths, once per burst of resizes.
    void _programar_alturas();
    bool alturas_programadas_ = false;
    bool anchos_pendientes_ = false;
    bool ajustando_ = false;
};

// ---- Panel -------------------------------------------------------------------------------

// Where the panel's data come from; tests pass sources that block, fail or
// return nothing.
struct FuentesPanel {
    std::function<core::servicios::evolucion_seguimiento_v1::DetalleUltimaCarga(const std::filesystem::path& db_path,
                                                                                std::optional<std::int64_t> empresa_id)>
        detalle;
    static FuentesPanel predeterminadas();
};

// The panel's reader: the screen kit's reader slot.
using LectorImpactoUltimaCarga = ui::kit::RanuraLectura;

class PanelImpactoUltimaCarga : public QFrame {
    Q_OBJECT
public:
    PanelImpactoUltimaCarga(std::filesystem::path db_path, std::optional<std::int64_t> empresa_id = std::nullopt,
                            QWidget* parent = nullptr, FuentesPanel fuentes = FuentesPanel::predeterminadas());
    ~PanelImpactoUltimaCarga() override;

    // A finished analysis makes the panel stale (read now when shown, else at its next show).
    void conectar_avisos(ui::kit::AvisosDatos* avisos);

    // Rows the filter keeps (a new list); `_titulo_filtro_actual` the combo's text or "Detalle".
    std::vector<Registro> _rows_filter(const QString& clave) const;
    QString _titulo_filtro_actual() const;
    // The detail dialog of the current filter, built but not shown.
    DialogoDetalleEvolucion* crear_detalle();

    std::filesystem::path db_path;
    std::optional<std::int64_t> empresa_id;
    Registro head;
    std::vector<Registro> rows;
    std::map<QString, TarjetaCambio*> tarjetas;
    QPointer<DialogoDetalleEvolucion> _detalle_dialog;
    QLabel* titulo = nullptr;
    QLabel* subtitulo = nullptr;
    QComboBox* combo = nullptr;
    QPushButton* btn_actualizar = nullptr;
    QLabel* resumen = nullptr;
    QPushButton* btn_detalle = nullptr;
    QLabel* nota = nullptr;
    LectorImpactoUltimaCarga* lector = nullptr;

public slots:
    // Reads again (during a read: once more when it ends).
    void actualizar();
    void _seleccionar_filtro(const QString& clave);
    void _actualizar_estado_filtro();
    void _abrir_detalle();

signals:
    // After each read was shown (ok) or its failure was (not ok).
    void datos_mostrados(bool ok);

private:
    struct Lectura {
        core::servicios::evolucion_seguimiento_v1::DetalleUltimaCarga datos;
        std::optional<QString> error;
    };
    void _build();
    void _sync_cards(const QString& clave);
    void _render_cards();
    void _mostrar(Lectura&& l);
    FuentesPanel fuentes_;
};

// ---- Installers ---------------------------------------------------------------------------

// Wraps the screen's whole content in one vertical scroll area (once per
// screen); null when the screen has no layout.
QScrollArea* habilitar_scroll_general(QWidget* widget);
// Puts one changes panel at the top of the screen's content (once per
// screen), on data/orbel_comercial.db of the application folder and the
// screen's company; null when the screen has no layout that takes widgets.
PanelImpactoUltimaCarga* integrar_panel(QWidget* widget, ui::kit::AvisosDatos* avisos = nullptr,
                                        FuentesPanel fuentes = FuentesPanel::predeterminadas());
// The screen's company from its properties empresa_id, empresa_id_actual,
// id_empresa, then empresa_actual (a map with empresa_id or id): the first
// positive whole number; none otherwise.
std::optional<std::int64_t> _empresa_id_desde_widget(const QWidget* widget);

}  // namespace ui::seguimiento

#pragma once
// The forecast screen: where the user confirms that a month of sales is
// complete, issues the next month's forecast and reads it by product and by
// client. Every operation is a request to the shared forecast controller;
// every figure comes from the state it returns.
//
// The formats and text builders are free functions so that they can be
// checked without widgets.
#include <QFrame>
#include <QLabel>
#include <QString>
#include <QTableView>
#include <QWidget>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "core/forecast/estado.hpp"
#include "core/plataforma/fechas.hpp"
#include "core/plataforma/valor.hpp"
#include "ui/contratos_pantallas.hpp"
#include "core/plataforma/html.hpp"

class QComboBox;
class QPushButton;
class QTabWidget;
class QTextEdit;

namespace ui::kit {
class AvisosDatos;
}

namespace ui::pronostico {

using core::forecast::CorridaPronostico;
using core::forecast::EstadoPronostico;
using core::forecast::PrediccionPronostico;
using core::forecast::SenalPronostico;
using core::plataforma::Fecha;
using core::plataforma::Valor;

inline constexpr const char* VERSION_MODULO = "PRONOSTICO_ORBEL_COMERCIAL_FECHAS_CLARAS_V3";

// The screen's style sheet (16 rules, one a line, after a line break); the
// 'Segoe UI' family falls back to the program's own.
extern const std::string ESTILO;

// ---- formats ---------------------------------------------------------------------

// An issue moment in local time, "dd/mm/yyyy HH:MM"; an ISO date and time
// with an offset ("Z", "+00:00") is converted to the local zone, one without
// is shown as written. "No disponible" for absent or empty; any text that is
// no such moment comes back as its plain text.
std::string fecha_legible(const Valor& valor);
// A date as written, "dd/mm/yyyy", read from the first ten characters
// ("%Y-%m-%d", one- or two-digit month and day, a real date); otherwise the
// whole plain text; "No disponible" for absent or empty.
std::string fecha_corta(const Valor& valor);
// "2026-09" -> "Septiembre 2026"; "—" for absent or empty; unreadable keys unchanged.
std::string mes_legible(const std::optional<std::string>& mes);
// "2026-09" -> "SEP 2026"; fallbacks as mes_legible.
std::string mes_corto(const std::optional<std::string>& mes);
// A segment code as a phrase ("REGULAR" -> "Ventas regulares"); other codes
// with "_" as blanks, capitalised; "None" for absent.
std::string comportamiento(const Valor& tipo);
// HTML escape of the five characters & < > " '.
using core::plataforma::escapar_html;

// ---- what the screen shows, as text -------------------------------------------------

// The months offered for confirmation: the candidate, the month after it when
// that has already ended (before the month of `hoy`), then the eleven before it.
std::vector<std::string> meses_confirmables(const std::string& candidato, Fecha hoy);
// The confirmation question for month `mes` against the candidate month;
// `ventas_completas`: the data calendar reads the month's sales whole, so it
// is not warned of as a half month; `sin_ventas`: the month holds no sale
// (as a month after the candidate does), so it is warned of as one.
std::string pregunta_confirmacion(const std::string& mes, const std::optional<std::string>& candidato,
                                  const std::optional<std::string>& ultima_venta = std::nullopt,
                                  bool ventas_completas = false, bool sin_ventas = false);
// The product records the table lists: amount above 0, larger amount first,
// then code as text, stable.
std::vector<const PrediccionPronostico*> productos_listados(const std::vector<PrediccionPronostico>& productos);
// The rich-text explanation of a product; `relacionadas` is the count of its signals.
// ErrorValor when the estimate has no reference units.
std::string explicar_producto(const PrediccionPronostico& p, const CorridaPronostico& run, std::size_t relacionadas);
// The plain-text explanation of a client row; `run` may be absent.
std::string explicar_cliente(const SenalPronostico& s, const CorridaPronostico* run);
// Product id as text (42 and "42" alike).
std::string texto_id(const Valor& id);

// ---- widget makers -----------------------------------------------------------------------

QLabel* label(const QString& text, const QString& style = QStringLiteral("desc"));
// (frame, value, extra)
std::tuple<QFrame*, QLabel*, QLabel*> tile(const QString& name, const QString& number, const QString& helptext);
QTableView* table(const QStringList& headers);
// One row of cell values per row; numbers right-aligned, no cell editable.
void fill(QTableView* grid, const std::vector<std::vector<Valor>>& rows);

// ---- the screen -----------------------------------------------------------------------------

class PantallaPronostico : public QWidget {
    Q_OBJECT
public:
    // Message boxes, replaceable in tests: a warning, and a Yes/No question (true for Yes).
    using Aviso = std::function<void(QWidget* padre, const QString& titulo, const QString& texto)>;
    using Pregunta = std::function<bool(QWidget* padre, const QString& titulo, const QString& texto)>;
    using Reloj = std::function<Fecha()>;

    explicit PantallaPronostico(ControladorPronosticoBase* controller = nullptr, QWidget* parent = nullptr);

    void cargar();
    void on_busy(bool is_busy);
    // The state's enable rules: confirming needs a month to confirm, issuing a
    // confirmed month. Applied with each state shown and whenever the
    // controller turns idle.
    void aplicar_reglas_estado();
    void on_error(const QString& op, const QString& message);
    void on_result(const QString& op, const ui::ResultadoPronostico& data);
    void confirmar();
    void show_state(const EstadoPronostico& data);
    void product_detail();
    void filter_signals();
    void client_detail();

    void fijar_dialogos(Aviso aviso, Pregunta pregunta);
    void fijar_reloj(Reloj hoy);

    ControladorPronosticoBase* controller = nullptr;
    EstadoPronostico state;
    std::optional<CorridaPronostico> run;
    std::vector<PrediccionPronostico> products;
    std::vector<SenalPronostico> signals_;  // `signals`
    std::optional<std::string> selected_pid;
    std::vector<SenalPronostico> _shown_signals;
    std::vector<PrediccionPronostico> _visible_products;

    QLabel* heading = nullptr;
    QLabel* subtitle = nullptr;
    QLabel* status = nullptr;
    // Why the month is asked again: the newest confirmation, withdrawn by
    // sales loaded after it. Hidden while every confirmation counts.
    QLabel* retirada = nullptr;
    QPushButton* refresh = nullptr;
    QComboBox* close_month = nullptr;
    QPushButton* confirm = nullptr;
    QPushButton* issue = nullptr;
    QFrame* total_card = nullptr;
    QLabel* total_value = nullptr;
    QLabel* total_note = nullptr;
    QFrame* skus_card = nullptr;
    QLabel* skus_value = nullptr;
    QLabel* skus_note = nullptr;
    QFrame* cut_card = nullptr;
    QLabel* cut_value = nullptr;
    QLabel* cut_note = nullptr;
    QLabel* meta = nullptr;
    QTabWidget* tabs = nullptr;
    QTableView* product_table = nullptr;
    QTextEdit* detail = nullptr;
    QLabel* client_intro = nullptr;
    QComboBox* client_filter = nullptr;
    QTableView* signal_table = nullptr;
    QLabel* client_explanation = nullptr;

signals:
    void abrir_precision();

private:
    Aviso aviso_;
    Pregunta pregunta_;
    Reloj hoy_;
};

// Tells `avisos` of every month `controller` confirms, so that each screen
// reads its month's state again. Null arguments connect nothing.
void avisar_confirmaciones(ControladorPronosticoBase* controller, ui::kit::AvisosDatos* avisos);

}  // namespace ui::pronostico

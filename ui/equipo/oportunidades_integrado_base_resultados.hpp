#pragma once
// The first-management results panel of MI EQUIPO (`PanelResultadosV1`):
// for every supervised opportunity, the commercial situation at its first
// real management beside the current one: a summary line, three summary
// blocks, five indicator cards, three painted charts, an executive reading,
// the case table with its case view and an Excel export.
//
// The panel reads its host through `AnfitrionResultados` (the supervision
// rows, a generation number of the team data and the company), so that the
// screen's layers can install and remove it. It computes synchronously, on
// the interface thread: the evaluation again only when the host's data or
// the date range changed (or when forced), the filtering in memory only when
// the filter choice changed.
#include <QColor>
#include <QComboBox>
#include <QDateEdit>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTextBrowser>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "core/plataforma/fechas.hpp"
#include "core/plataforma/registro.hpp"
#include "core/plataforma/valor.hpp"
#include "core/servicios/resultados/resultados.hpp"
#include "core/plataforma/html.hpp"
#include "ui/equipo/paleta.hpp"

class QVBoxLayout;

namespace ui::kit {
class ModeloTabla;
}

namespace ui::equipo::resultados_v1 {

using core::plataforma::Fecha;
using core::plataforma::Registro;
using core::plataforma::Valor;
namespace rv1 = core::servicios::resultados_v1;

// ---- Texts (no widgets) ------------------------------------------------------------------

// "$1,234"; a negative amount "-$1,234"; absent or unreadable "$0".
std::string _dinero_resultado_v1(const Valor& v);
// "-$1 mil", "$1.0 M", "$999"; absent or unreadable "$0".
std::string _dinero_grafico_resultado(const Valor& v);
// "+12.3%", "0.0%", "-3.2%"; absent or unreadable "—".
std::string _pct_resultado_v1(const Valor& v);
// "+12.3 pp"; absent or unreadable "—".
std::string _pp_resultado_v2(const Valor& v);
// A margin fraction as a signed percentage: 0.25 -> "+25.0%"; absent "—".
std::string _margen_texto(const Valor& v);

// The plain text of a value, trimmed; absent gives "".
std::string texto(const Valor& v);
// An ISO date (also YYYYMMDD and week dates) in the first ten characters as
// dd/mm/yyyy; anything else "—".
std::string fecha_visible(const Valor& v);

// The day the panel's periods end on, and the first day of the month whose
// views list the managements of that day (none: that day's month).
struct HoyDeGestiones {
    Fecha dia;
    std::optional<Fecha> mes;
    // A day alone reads its own month.
    HoyDeGestiones(Fecha d, std::optional<Fecha> m = {}) : dia(d), mes(m) {}  // NOLINT: implicit
};

// The first and last day of the first real management for a period code;
// absent: no bound. `desde`/`hasta` are the custom dates. The month, the
// quarter and the year run to `hoy.dia` from those of `hoy.mes`: on a past
// export cut on a month's last day, the cut's, as every reader's.
std::pair<std::optional<Fecha>, std::optional<Fecha>> _rango_periodo(const std::string& codigo,
                                                                     const HoyDeGestiones& hoy, Fecha desde,
                                                                     Fecha hasta);

// The value of the photo at the first real management (`actual` false) or now.
std::string _valor_caso(const rv1::ResultadoV2& d, bool actual);
std::string _cambio_caso_texto(const rv1::ResultadoV2& d);
// The label of a result state code ("—" when empty) and its colour.
std::string etiqueta_estado(const std::string& codigo);
const char* color_estado(const std::string& codigo);

// "&", "<", ">", '"' and "'" as character references.
using core::plataforma::escapar_html;
// A count with "," between thousands.
std::string conteo(std::int64_t n);
std::string texto_resumen_superior(const rv1::ResumenImpacto& r);
// The executive reading as HTML.
std::string lectura_html(const rv1::ModeloResultadosGestion& m);
// The body of the case view.
std::string texto_caso(const rv1::Caso& caso);
// Header and one row of texts per case, as the workbook holds them.
std::vector<std::vector<std::string>> filas_libro(const std::vector<rv1::CasoCompartido>& casos);

// ---- Widgets -------------------------------------------------------------------------------

class TarjetaResultadoV1 : public QFrame {
    Q_OBJECT
public:
    TarjetaResultadoV1(const QString& titulo, const QString& nota, const QString& icono = QStringLiteral("▣"),
                       const QString& acento = QString::fromLatin1(paleta::ACENTO_RESULTADOS),
                       QWidget* parent = nullptr);
    QLabel* titulo = nullptr;
    QLabel* valor = nullptr;
    QLabel* nota = nullptr;
};

class GraficoInicialActual : public QWidget {
    Q_OBJECT
public:
    explicit GraficoInicialActual(QWidget* parent = nullptr);
    void setDatos(const rv1::ResumenImpacto& resumen);
    rv1::ResumenImpacto datos;

protected:
    void paintEvent(QPaintEvent* event) override;
};

class GraficoIncidencias : public QWidget {
    Q_OBJECT
public:
    explicit GraficoIncidencias(QWidget* parent = nullptr);
    void setDatos(const std::vector<rv1::FilaIncidencia>& filas);
    std::vector<rv1::FilaIncidencia> filas;  // at most five

protected:
    void paintEvent(QPaintEvent* event) override;
};

class GraficoEvolucion : public QWidget {
    Q_OBJECT
public:
    explicit GraficoEvolucion(QWidget* parent = nullptr);
    void setDatos(const std::vector<rv1::FilaEvolucion>& filas);
    std::vector<rv1::FilaEvolucion> filas;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The axis label of a "YYYY-MM" period: "Mar 2025"; otherwise the text.
std::string etiqueta_mes(const std::string& periodo);

// What the panel reads of its host, the MI EQUIPO screen.
class AnfitrionResultados {
public:
    virtual ~AnfitrionResultados() = default;
    virtual std::int64_t empresa_id() const = 0;
    // Changes every time the host replaces its team data record.
    virtual std::uint64_t generacion_datos() const = 0;
    // The supervised opportunity rows of the current team data (none without data).
    virtual std::vector<Registro> supervision() const = 0;
};

// The evaluation, the clock and the modal windows; replaceable in tests.
struct ServiciosPanelResultados {
    std::function<rv1::ModeloResultadosGestion(std::int64_t empresa_id, const std::vector<Registro>& supervision,
                                               const std::optional<Fecha>& ini, const std::optional<Fecha>& fin)>
        analizar;
    std::function<rv1::ModeloResultadosGestion(const rv1::ModeloResultadosGestion& base, const std::string& ven,
                                               const std::string& inc, const std::string& est)>
        filtrar;
    std::function<HoyDeGestiones()> hoy;
    std::function<void(QWidget* padre, const QString& titulo, const QString& texto)> informacion;
    std::function<void(QWidget* padre, const QString& titulo, const QString& texto)> critico;
    // The save dialog of the workbook; "" when the user cancels.
    std::function<QString(QWidget* padre)> ruta_excel;
    // Writes the rows (header first) as one sheet "Resultados" of texts.
    std::function<void(const std::string& ruta, const std::vector<std::vector<std::string>>& filas)> escribir_libro;
    static ServiciosPanelResultados predeterminadas();
};

class PanelResultadosV1 : public QWidget {
    Q_OBJECT
public:
    explicit PanelResultadosV1(AnfitrionResultados* controlador, QWidget* parent = nullptr,
                               ServiciosPanelResultados servicios = ServiciosPanelResultados::predeterminadas());

    void cargar_desde_controlador(bool forzar = false);
    void _cambio_periodo_resultados();
    std::pair<std::optional<Fecha>, std::optional<Fecha>> _rango_periodo() const;
    // The day the periods end on and their month (`servicios.hoy`), read
    // again only when the team data or the clock's day changed: a filter's
    // change reads nothing.
    const HoyDeGestiones& _hoy() const;
    void _llenar_combo(QComboBox* combo, const QString& primero, const std::vector<std::string>& items,
                       const QString& data_actual);
    void _pintar();
    void _pintar_lectura();
    void _pintar_detalle();
    void _ver_caso(const rv1::Caso& r);
    void _exportar_excel();

    using ClaveBase = std::tuple<std::uint64_t, std::optional<Fecha>, std::optional<Fecha>>;
    using Clave = std::tuple<ClaveBase, std::string, std::string, std::string>;

    AnfitrionResultados* controlador = nullptr;
    rv1::ModeloResultadosGestion modelo;
    std::optional<rv1::ModeloResultadosGestion> _modelo_base;
    std::vector<rv1::CasoCompartido> casos;
    std::optional<Clave> _ultima_clave;
    std::optional<ClaveBase> _ultima_clave_base;
    struct HoyLeido {
        std::uint64_t generacion = 0;
        Fecha reloj;
        HoyDeGestiones hoy;
    };
    mutable std::optional<HoyLeido> _hoy_leido;

    QLabel* resumen_superior = nullptr;
    QPushButton* btn_actualizar = nullptr;
    QComboBox* periodo = nullptr;
    QComboBox* vendedor = nullptr;
    QComboBox* incidencia = nullptr;
    QComboBox* estado_res = nullptr;
    QDateEdit* desde_personalizado = nullptr;
    QDateEdit* hasta_personalizado = nullptr;
    QFrame* hero_ini = nullptr;
    QFrame* hero_act = nullptr;
    QFrame* hero_cam = nullptr;
    QLabel* h_ini_venta = nullptr;
    QLabel* h_act_venta = nullptr;
    QLabel* h_cam_venta = nullptr;
    QLabel* h_ini_margen = nullptr;
    QLabel* h_act_margen = nullptr;
    QLabel* h_cam_margen = nullptr;
    TarjetaResultadoV1* k_gest = nullptr;
    TarjetaResultadoV1* k_mej = nullptr;
    TarjetaResultadoV1* k_cons = nullptr;
    TarjetaResultadoV1* k_seg = nullptr;
    TarjetaResultadoV1* k_imp = nullptr;
    GraficoInicialActual* graf_ini = nullptr;
    GraficoIncidencias* graf_inc = nullptr;
    GraficoEvolucion* graf_evo = nullptr;
    QTextBrowser* lectura = nullptr;
    QPushButton* btn_excel = nullptr;
    QTableView* tabla_detalle = nullptr;
    ui::kit::ModeloTabla* modelo_detalle = nullptr;

    ServiciosPanelResultados servicios;

private:
    QFrame* _card(const QString& titulo);
    std::tuple<QFrame*, QLabel*, QLabel*> _hero_bloque(const QString& titulo, const QString& sub, const QString& icono,
                                                       bool cambio);
    void _config_tabla(QTableView* tabla);
    // The constructor's sections, in their order; each adds its widgets to `root`.
    void _construir_estilo();
    void _construir_encabezado(QVBoxLayout* root);
    void _construir_filtros(QVBoxLayout* root);
    void _construir_resumen(QVBoxLayout* root);
    void _construir_indicadores(QVBoxLayout* root);
    void _construir_analisis(QVBoxLayout* root);
    void _construir_detalle(QVBoxLayout* root);

    // A row of the detail table: the texts of its eight columns and the
    // colour of its result.
    struct FilaDetalle {
        QStringList textos;
        QColor color;
    };
    std::vector<FilaDetalle> _filas_detalle;
};

}  // namespace ui::equipo::resultados_v1

namespace ui::equipo {
using resultados_v1::AnfitrionResultados;
using resultados_v1::PanelResultadosV1;
}  // namespace ui::equipo

#pragma once
// PANORAMA of MI EQUIPO: the second link of the screen's chain. It replaces
// the root's first tab by `PanelPanorama` (six indicator cards, a diagnostic
// line, the monthly sales curve, the seller table and the top ten clients,
// read in the background for the header's period and seller), puts a
// navigation bar of its own at the top of the screen, moves the period and
// seller filters into the header and, while PANORAMA is current, hides what
// the panel repeats (the root's cards, its filter band and its period
// diagnostic). Later links derive from `PantallaMiEquipo` here and rely on the
// member names below.
#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QSizePolicy>
#include <QTabBar>
#include <QTableView>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/servicios/equipo/panorama_integrado.hpp"
#include "ui/equipo/mi_equipo.hpp"

class QBoxLayout;
class QComboBox;
class QLayout;
class QVBoxLayout;

namespace ui::kit {
class RanuraLectura;
}

namespace ui::equipo::panorama_integrado_v1 {

namespace pi = core::servicios::panorama_integrado_v1;
using pi::DatosPanorama;

using paleta::MORADO;

// ---- Texts (independent of the locale; halves to even) ----
// "$1,234,567", "-$1,500", "$2" for 2.5; none -> "No disponible".
QString moneda(std::optional<double> valor);
// "+12.3%", "-4.0%", "+0.0%"; none -> "No disponible".
QString promedio(std::optional<double> valor);
// "$1.0M", "$12K", "$950"; the unit is chosen on the unrounded amount.
QString compactar(double v);
// "2024-03-05" -> "05/03/2024"; none or anything else -> "—".
QString legible(const std::optional<std::string>& fecha);

// A read-only table with these headers, whole-row selection, no grid; with
// `ayuda_primera` each first cell has its whole text as tooltip.
QTableView* tabla(const QStringList& columnas, bool ayuda_primera = false);
// Rewrites the rows of a table made by `tabla` with these texts; every column
// after the first right-aligned.
void llenar(QTableView* t, std::vector<QStringList> filas);

// ---- Sales curve geometry (pure; the curve paints it) ----
struct GeometriaCurva {
    bool sin_area = false;   // plot too small: only the white band
    bool sin_datos = false;  // no month: the empty-state text
    double izquierda = 0, arriba = 0, derecha = 0, abajo = 0;
    double maxi = 0, mini = 0;
    std::vector<double> guias_y;       // three guide lines, top to bottom
    std::vector<QString> guias_texto;  // their values, without "$"
    std::vector<std::pair<double, double>> puntos;
    std::vector<int> etiquetados;  // indices of the labelled points
    int disponibles = 1, salto = 1;
};
GeometriaCurva geometria_curva(const std::vector<pi::Mes>& meses, int ancho, int alto);

class CurvaVentas : public QWidget {
    Q_OBJECT
public:
    CurvaVentas();
    void set_datos(std::vector<pi::Mes> meses);
    // Nothing read (before the first answer, or after a read that failed):
    // the chart paints nothing, not even that there are no sales.
    void sin_lectura();
    const std::vector<pi::Mes>& meses() const { return meses_; }
    bool leida() const { return leida_; }

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    std::vector<pi::Mes> meses_;
    bool leida_ = false;
};

// A 30 x 30 pictogram painted by kind: 0 bars, 1 trend, 2 coin, 3 receipt,
// 4 people, any other a target.
class IconoKPI : public QWidget {
    Q_OBJECT
public:
    explicit IconoKPI(int tipo);
    int tipo;

protected:
    void paintEvent(QPaintEvent* e) override;
};

class KPI : public QFrame {
    Q_OBJECT
public:
    KPI(const QString& titulo, const QString& nota, int tipo = 0);
    // The value as given; the note only when given.
    void cambiar(const QString& valor, const std::optional<QString>& nota = std::nullopt);
    QLabel* valor = nullptr;
    QLabel* nota = nullptr;
    QLabel* titulo = nullptr;
};

// The period code and seller key of a load.
using Filtros = std::pair<int, std::string>;
using ConsultaPanorama = std::function<DatosPanorama(std::int64_t empresa, int dias, const std::string& vendedor)>;

// What the panel says of a period with no sale line: that it has no sales
// loaded yet (its days after the last sale loaded), or none of the seller asked.
QString texto_sin_ventas(const DatosPanorama& d);

class PanelPanorama : public QWidget {
    Q_OBJECT
public:
    // `parent` is the creating screen: it receives the context line. Without
    // `consultar` the panel reads the commercial database.
    PanelPanorama(std::int64_t empresa_id, std::function<Filtros()> obtener_filtros, QWidget* parent = nullptr,
                  ConsultaPanorama consultar = {});
    ~PanelPanorama() override;

    // Loads when the filters changed since the last query; during a query
    // remembers one refresh for its end.
    void cargar();
    // Loads even with unchanged filters.
    void forzar();
    void _datos(const DatosPanorama& d);
    // A failed read: no figure stays, and the failure is said.
    void _error(const QString& error);
    bool activo() const;
    ui::kit::RanuraLectura* ranura() const { return ranura_; }

    std::int64_t empresa_id;
    std::function<Filtros()> obtener_filtros;
    bool _pendiente = false;
    std::optional<Filtros> _estado;
    std::optional<QString> _contexto_actual;
    std::vector<KPI*> tarjetas;
    QLabel* diagnostico = nullptr;
    CurvaVentas* curva = nullptr;
    QTableView* tabla_vendedores = nullptr;
    QTableView* tabla_clientes = nullptr;

private:
    void _armar();
    void _terminar();
    // A read that failed: no figure of the panel's own stays beside its error.
    void _sin_cifras();
    // A period with no sale line: every card of the period says so, with no figure.
    void _sin_ventas(const DatosPanorama& d);
    ConsultaPanorama consultar_;
    ui::kit::RanuraLectura* ranura_ = nullptr;
    QPointer<QWidget> creador_;
};

using PantallaOriginal = ui::equipo::mi_equipo::PantallaMiEquipo;

class PantallaMiEquipo : public PantallaOriginal {
    Q_OBJECT
public:
    explicit PantallaMiEquipo(std::int64_t empresa_id = 1, ui::equipo::mi_equipo::ServiciosEquipo servicios = {},
                              ui::kit::AvisosDatos* avisos = nullptr, QWidget* parent = nullptr,
                              ConsultaPanorama consultar_panorama = {});

    // The root's step, then this link's install under a guard: a refusal
    // warns "PANORAMA no integrado" and the screen keeps what it inherited.
    void instalar() override;
    void cargar() override;
    void _recibir(std::shared_ptr<const ui::equipo::mi_equipo::RegistroEquipo> datos) override;
    virtual void _visibilidad_diagnostico_original(bool es_panorama);

    void _instalar_panorama();
    void _cambio_panorama(int idx);
    void _revisar_diagnostico();
    static QString _texto_visible_del_control(QWidget* control);
    static bool _es_diagnostico_redundante(const QString& texto);

    // Header filters.
    Filtros _filtros_panorama() const;
    static std::vector<QWidget*> _controles_de_layout(QLayout* layout);
    std::vector<QWidget*> _localizar_fila_original(QLayout* root);
    void _armar_filtros_cabecera(QBoxLayout* root);
    void _sincronizar_cabecera();
    void _seleccionar_vendedor_header(int indice);

    struct Geometria {
        int minimo = 0, maximo = 0;
        QSizePolicy politica;
        bool oculto = false;
    };

    QTabWidget* _tabs_equipo_v2 = nullptr;
    PanelPanorama* _panel_panorama = nullptr;
    QWidget* _panorama_original = nullptr;
    QTabBar* _nav_panorama = nullptr;
    QTimer* _temporizador_diagnostico_panorama = nullptr;
    std::vector<QWidget*> _tarjetas_anteriores;
    std::vector<std::pair<QPointer<QWidget>, Geometria>> _diagnosticos_panorama;
    QString _error_integracion_panorama;
    QComboBox* _combo_periodo_panorama = nullptr;
    QComboBox* _combo_vendedor_panorama = nullptr;
    QLabel* _contexto_panorama = nullptr;
    QWidget* _barra_panorama_header = nullptr;
    std::vector<QWidget*> _controles_originales;

protected:
    ConsultaPanorama consultar_panorama_;
};

}  // namespace ui::equipo::panorama_integrado_v1

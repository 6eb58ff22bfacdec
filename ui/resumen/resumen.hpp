#pragma once
// RESUMEN, the front page: one scrolling page with the daily pulse panel and
// a five-section commercial summary (diagnosis, attention, concentration of
// sales, team, month outlook) for a chosen period and seller, client or
// category, in GRÁFICOS and TABLAS views. The summary is read off the
// interface thread; a request made during a read is served once afterwards.
#include <QComboBox>
#include <QDateEdit>
#include <QFrame>
#include <QLabel>
#include <QMap>
#include <QPushButton>
#include <QString>
#include <QStringList>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/servicios/resumen/resumen.hpp"
#include "ui/contratos_pantallas.hpp"
#include "ui/resumen/resumen_graficos.hpp"
#include "ui/resumen/vision_general.hpp"

namespace ui::kit {
class AvisosDatos;
class ModeloTabla;
class RanuraLectura;
}  // namespace ui::kit

namespace ui::resumen {

using core::servicios::resumen::ResumenComercial;

// Plain digits of a count or an id.
QString n(std::int64_t v);
// "+10.0", "-0.0", "+0.0": one decimal, always signed.
QString con_signo(double valor);
// Comparison of a figure with the previous period.
QString comparar(std::optional<double> actual, std::optional<double> anterior);

// A section heading: overline over title.
QWidget* titulo_seccion(const QString& sobretitulo, const QString& titulo);

class TarjetaKpi : public QFrame {
    Q_OBJECT
public:
    TarjetaKpi(const QString& etiqueta, const QString& detalle);
    // The figure; the comparison line shows `meta` and hides when it is empty
    // or missing; the detail changes only when given.
    void poner(const QString& valor, const std::optional<QString>& detalle = std::nullopt,
               const std::optional<QString>& meta = std::nullopt);
    QLabel* etiqueta;
    QLabel* valor;
    QLabel* meta;
    QLabel* detalle;
};

class TablaRanking : public QFrame {
    Q_OBJECT
public:
    TablaRanking(const QString& etiqueta, const QStringList& columnas);
    // Replaces every row; the first column left, the others right-aligned;
    // a row shorter than the headers leaves its last cells empty.
    void datos(const std::vector<QStringList>& filas);
    // The shown text of a cell ("" outside the rows).
    QString texto(int fila, int columna) const;
    int filas() const;
    QLabel* titulo;
    QTableView* tabla;
    ui::kit::ModeloTabla* modelo;

private:
    QStringList columnas_;
    std::vector<QStringList> filas_;
};

// The screen's source; tests pass sources that block, throw or count.
struct FuentesResumen {
    std::function<ResumenComercial(const core::servicios::resumen::Dias& dias,
                                   const core::servicios::resumen::Filtros& filtros)>
        leer;
    FuentesPulso pulso = FuentesPulso::predeterminadas();
    static FuentesResumen predeterminadas();
};

class PantallaResumen : public ui::PantallaResumenBase {
    Q_OBJECT
public:
    explicit PantallaResumen(std::int64_t empresa_id = 1, QWidget* parent = nullptr,
                             FuentesResumen fuentes = FuentesResumen::predeterminadas());
    ~PantallaResumen() override;

    PantallaVisionGeneralBase* pulso() const override { return pulso_; }
    PantallaVisionGeneral* panel_pulso() const { return pulso_; }
    bool lector_activo() const override;
    void cargar() override;
    // Stale data: reload now when shown, else at the next show.
    void vencer();
    // Changes of the store (imports, follow-up, assignments, goals) make the figures stale.
    void conectar_avisos(ui::kit::AvisosDatos* avisos);
    ui::kit::RanuraLectura* lector() const { return lector_; }

    void mostrar(const ResumenComercial& r);
    void _sincronizar_catalogos(const std::optional<core::servicios::resumen::Opciones>& opciones);
    void _ajustar_altura_vistas();
    void _mostrar_fechas();
    // The figures (cards and views) shown, or hidden while the last read
    // failed: a refused screen shows no figure of its own.
    void _mostrar_cifras(bool mostrar);

    // Controls.
    QComboBox* periodo = nullptr;
    QDateEdit* desde = nullptr;
    QDateEdit* hasta = nullptr;
    QPushButton* refrescar = nullptr;
    QMap<QString, QComboBox*> filtros_comerciales;  // vendedor, categoria, cliente
    QLabel* informacion = nullptr;
    QTabWidget* vistas = nullptr;
    QWidget* vista_graficos = nullptr;
    QWidget* vista_tablas = nullptr;
    bool _fechas_inicializadas = false;

    // Figures.
    QMap<QString, TarjetaKpi*> tarjetas;
    QMap<QString, QLabel*> mini_actividad;
    GraficoVentas* grafico = nullptr;
    QLabel* leyenda = nullptr;
    QLabel *lectura_ventas = nullptr, *lectura_ticket = nullptr, *lectura_clientes = nullptr, *lectura_margen = nullptr;
    QLabel *escenario_cierre = nullptr, *escenario_graf = nullptr;
    BarrasResumen* escenario_barras = nullptr;
    QLabel *pronostico_titular = nullptr, *pronostico_nota = nullptr;
    QFrame* _panel_pronostico_resumen = nullptr;
    BarrasResumen *productos_barras = nullptr, *clientes_barras = nullptr, *categorias_barras = nullptr,
                  *equipo_barras = nullptr, *ventas_vendedor_barras = nullptr;
    QWidget* zona_asignaciones = nullptr;
    QLabel *equipo_compacto = nullptr, *actividad_resumen = nullptr, *fuerza_etiqueta = nullptr,
           *actividad_graf = nullptr;
    TablaRanking *categorias = nullptr, *tab_meses = nullptr, *tab_categorias = nullptr, *top_clientes = nullptr,
                 *top_rentables = nullptr, *top_productos = nullptr, *equipo_tab = nullptr,
                 *ventas_vendedor_tab = nullptr, *actividad_tab = nullptr, *pronostico_tab = nullptr,
                 *escenario_tab = nullptr;

private:
    void construir();
    core::servicios::resumen::Filtros filtros_actuales() const;

    FuentesResumen fuentes_;
    PantallaVisionGeneral* pulso_ = nullptr;
    ui::kit::RanuraLectura* lector_ = nullptr;
};

}  // namespace ui::resumen

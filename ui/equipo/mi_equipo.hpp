#pragma once
// MI EQUIPO, the sales-team screen: the root of its chain of layers. It reads
// the team data in one background load (`ConsultaEquipo`), fills the header
// cards and the management reading, and paints six tabs: PANORAMA, OBJETIVOS,
// DIRECCIÓN, OPORTUNIDADES, SUPERVISIÓN and RESULTADOS. Goals and responsible
// persons are written through the team services, then the screen reloads.
//
// Construction is two-phase: the constructor only builds the widgets;
// `instalar()` is the step every later layer overrides ("inherited step, then
// mine"), run once by whoever builds the final screen. The names below are the
// contract of the chain: later layers reach the widgets, the painters and the
// load cycle by them.
#include <QComboBox>
#include <QDialog>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QHeaderView>
#include <QTableView>
#include <QTextBrowser>
#include <QWidget>

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/plataforma/fechas.hpp"
#include "core/servicios/equipo/equipo_consulta.hpp"
#include "ui/contratos_pantallas.hpp"
#include "ui/equipo/mi_equipo_valores.hpp"
#include "ui/equipo/mi_equipo_widgets.hpp"
#include "ui/equipo/paleta.hpp"
#include "ui/kit/dialogos.hpp"

namespace ui::kit {
class RanuraLectura;
class AvisosDatos;
}  // namespace ui::kit

namespace ui::equipo::mi_equipo {

namespace eg = core::servicios::equipo_gerencial;
namespace ed = core::servicios::equipo_direccion_v2;
namespace ec = core::servicios::equipo_capas;
namespace eq = core::servicios::equipo_consulta;
using core::plataforma::Fecha;
using core::plataforma::Registro;

inline constexpr const char* VERSION = "ORBEL_MI_EQUIPO_GERENCIAL_V3_3";
// Family colours of the team screen, in their order, and the colour of any other family.
inline constexpr const auto& COLORES = paleta::FAMILIAS_EQUIPO;
inline constexpr const char* COLOR_OTRA_FAMILIA = paleta::OTRA_FAMILIA;
// The colour of a family code, or null when it has none.
const char* color_de(const std::string& familia);
// The visible name of a family code in the family choosers.
QString nombre_familia(const QString& codigo);

// An opportunity or supervision row with what the explanation layers added.
using FilaEquipo = ec::OportunidadCapas;

// What one load delivered, kept whole; table rows point into it.
struct RegistroEquipo {
    eg::ModeloEquipo modelo;
    ed::AnalisisDireccion direccion;
    std::vector<FilaEquipo> oportunidades;
    std::vector<FilaEquipo> supervision;
    std::vector<FilaEquipo> top5;
    // The open cases, one row each (`equipo_gerencial::posiciones_casos_abiertos`).
    std::vector<FilaEquipo> casos_abiertos;
};
std::shared_ptr<const RegistroEquipo> armar_registro(eq::DatosEquipo datos);

// The services the screen reads and writes through; tests pass their own.
struct ServiciosEquipo {
    std::function<eq::DatosEquipo(const eq::Consulta&)> consultar;
    std::function<void(std::int64_t empresa, std::int64_t oportunidad_id, const std::string& responsable,
                       const std::string& nota)>
        registrar_asignacion;
    std::function<std::vector<eg::FilaHistorialAsignacion>(std::int64_t empresa, const std::string& clave)>
        historial_asignaciones;
    std::function<void(std::int64_t empresa, const std::string& vendedor, const std::string& mes, double meta)>
        definir_meta;
    std::function<void(std::int64_t empresa, const std::string& vendedor, const std::string& mes)> retirar_meta;
    std::function<std::vector<ed::EventoMeta>(std::int64_t empresa, const std::string& vendedor,
                                              const std::string& mes)>
        historial_metas;
    std::function<Fecha()> hoy;  // today's date
    static ServiciosEquipo predeterminadas(std::int64_t empresa_id);
};

// Message boxes and modal runs; replaceable so that tests run without modal windows.
struct DialogosEquipo {
    std::function<void(QWidget* padre, QMessageBox::Icon icono, const QString& titulo, const QString& texto)> aviso;
    // True only for Yes.
    std::function<bool(QWidget* padre, const QString& titulo, const QString& texto)> pregunta;
    // The amount typed, nothing when cancelled.
    std::function<std::optional<double>(QWidget* padre, const QString& titulo, const QString& etiqueta, double inicial)>
        importe;
    // Runs a dialog modally; true when accepted. The caller deletes it.
    std::function<bool(QDialog* dialogo)> ejecutar;
    static DialogosEquipo predeterminados();
};

// A save refused only for now: its dialog opens again, filled (the kit's rule).
using ui::kit::guardado_por_reintentar;

// The amount dialog of a monthly goal: 0.01 to 10^12, two decimals.
QInputDialog* dialogo_importe(QWidget* padre, const QString& titulo, const QString& etiqueta, double inicial);

// The team screen's load: one read at a time on a worker thread, requests
// made during a read folded into one reload at its end. A child of the screen.
class ConsultaEquipo : public QObject {
    Q_OBJECT
public:
    // `pantalla` is the owner: the load and its worker are its descendants.
    ConsultaEquipo(std::function<eq::DatosEquipo(const eq::Consulta&)> consultar, std::function<eq::Consulta()> filtros,
                   QWidget* pantalla);
    void solicitar();
    bool activa() const;
    bool pendiente() const;
    void esperar();
    ui::kit::RanuraLectura* ranura() const { return ranura_; }
signals:
    void iniciada();
    void listo(std::shared_ptr<const ui::equipo::mi_equipo::RegistroEquipo> datos);
    void error(const QString& mensaje);
    void terminada(bool ok);

private:
    ui::kit::RanuraLectura* ranura_ = nullptr;
};

class PantallaMiEquipo : public ui::PantallaMiEquipoBase {
    Q_OBJECT
public:
    explicit PantallaMiEquipo(std::int64_t empresa_id = 1, ServiciosEquipo servicios = {},
                              ui::kit::AvisosDatos* avisos = nullptr, QWidget* parent = nullptr);
    ~PantallaMiEquipo() override;

    // The install step of the chain; this link adds nothing.
    virtual void instalar() {}

    bool tiene_datos() const override { return static_cast<bool>(_datos); }
    bool lector_activo() const override;
    void cargar() override;

    // ---- Load cycle ----
    virtual void _recibir(std::shared_ptr<const RegistroEquipo> datos);
    virtual void _error(const QString& mensaje);
    virtual void _actualizar_meses();
    virtual void _estilos();
    eq::Consulta _filtros() const;

    // ---- Painters ----
    virtual void _pintar_panorama();
    virtual void _pintar_oportunidades();
    virtual void _pintar_supervision();
    virtual void _pintar_resultados();
    virtual void _pintar_objetivos();
    virtual void _pintar_direccion();
    virtual void _pintar_prioridades_filtradas();
    // Paints the family column of a table of opportunities in each row's family colour.
    virtual void _colorear_familias_v3(ui::kit::Columna<const FilaEquipo*>& columna);

    // Opens one case in a later OPORTUNIDADES layer (after a reload for all
    // sellers when `recargar`); false when no layer handles it here.
    virtual bool _abrir_en_oportunidades(const ui::ReferenciaOportunidad& ref, bool recargar) {
        (void)ref;
        (void)recargar;
        return false;
    }

    // ---- Actions and details ----
    virtual void _dialogo_explicacion_v3(const FilaEquipo* op);
    // The explanation dialog of one opportunity, built and not run.
    QDialog* _construir_explicacion_v3(const FilaEquipo& op);
    void _detalle();
    void _detalle_prioridad_v3();
    void _abrir_detalle_prioridad_v3();
    void _ir_a_oportunidad_v3();
    void _abrir_detalle_oportunidad_v3();
    std::optional<std::string> _vendedor_meta();
    void editar_meta();
    void quitar_meta();
    void ver_historial_meta();
    void _elegir_vendedor(int i, int _j);
    void asignar();
    void retirar();
    void ver_historial();
    void _actualizar_comparativo_resultado();
    void _detalle_resultado_v33();
    QWidget* _leyenda_familias();

    // ---- State ----
    std::int64_t empresa_id;
    ServiciosEquipo servicios;
    DialogosEquipo dialogos;
    ui::kit::AvisosDatos* avisos = nullptr;
    ConsultaEquipo* _lector = nullptr;
    std::shared_ptr<const RegistroEquipo> _datos;  // null until the first load arrives
    std::uint64_t _secuencia = 0;                  // loads received
    // Set while the screen announces its own recorded follow-up, which it
    // already shows: its reader ignores that notice.
    bool _ignorar_aviso_gestion = false;
    // A save of the screen's own since its data were read: the record carries
    // the saved rows in place, not the figures drawn from all of them, so
    // DIRECCIÓN reads the data again when it is shown.
    bool _guardado_sin_releer = false;
    // The opportunity to select in OPORTUNIDADES once the all-sellers data arrives.
    std::optional<std::string> _clave_pendiente;

    // ---- Frame ----
    QComboBox* periodo = nullptr;
    QComboBox* vendedor = nullptr;
    QLabel* corte = nullptr;
    std::vector<Tarjeta*> tarjetas;
    QLabel* lectura_gerencial = nullptr;
    QLabel* aviso = nullptr;
    QTabWidget* tabs = nullptr;
    QWidget* pagina_oportunidades = nullptr;  // the tab's page (its scroll area)
    QPushButton* boton_actualizar = nullptr;

    // ---- DIRECCIÓN ----
    QComboBox* filtro_alerta_direccion = nullptr;
    QTableView* tabla_alertas = nullptr;
    QLabel* titulo_intervenciones = nullptr;
    QTableView* tabla_prioridades = nullptr;
    QLabel* detalle_direccion_v3 = nullptr;
    QLabel* resumen_direccion = nullptr;
    // ---- OBJETIVOS ----
    QComboBox* mes_meta = nullptr;
    QLabel* titulo_comparativo_metas = nullptr;
    GraficoComparativo* grafico_metas = nullptr;
    QLabel* lectura_metas = nullptr;
    QTableView* tabla_metas = nullptr;
    QLabel* resumen_metas = nullptr;
    // ---- PANORAMA ----
    QLabel* lectura_panorama = nullptr;
    QTableView* tabla_vendedores = nullptr;
    QTableView* tabla_clientes = nullptr;
    TendenciaObservada* tendencia_equipo = nullptr;
    QTableView* tabla_meses = nullptr;
    // ---- OPORTUNIDADES ----
    QLineEdit* buscar_oportunidad = nullptr;
    QComboBox* familia = nullptr;
    QTableView* tabla_oportunidades = nullptr;
    QTextBrowser* detalle = nullptr;
    // ---- SUPERVISIÓN ----
    std::vector<MetricaBreve*> mini_supervision;
    QComboBox* filtro_estado = nullptr;
    QTableView* tabla_supervision = nullptr;
    // ---- RESULTADOS ----
    std::vector<MetricaBreve*> mini_resultados;
    QLabel* titulo_grafico_resultado = nullptr;
    GraficoComparativo* grafico_resultado = nullptr;
    QLabel* lectura_grafico_resultado = nullptr;
    QTableView* tabla_resultados = nullptr;
    QLabel* resumen_resultados = nullptr;

protected:
    void _construir();
    QWidget* _panorama();
    QWidget* _objetivos();
    QWidget* _direccion();
    QWidget* _oportunidades();
    QWidget* _supervision();
    QWidget* _resultados();
    // The tab page: `pagina` in a scroll area.
    QWidget* _desplazable(QWidget* pagina);
    // Today as "YYYY-MM-DD" from the services' clock.
    std::string _hoy_iso() const;
    // The current data of the seller chooser ("TODOS" when empty).
    std::string _seleccion_vendedor() const;
    void _mostrar_aviso(QMessageBox::Icon icono, const QString& titulo, const QString& texto);
    // Selects the OPORTUNIDADES row of the key; false when it is not listed.
    bool _seleccionar_oportunidad(const std::string& clave);
};

// The HTML pages of the explanation dialog: (tab title, document), in order.
std::vector<std::pair<QString, QString>> paginas_explicacion(const FilaEquipo& op);

}  // namespace ui::equipo::mi_equipo

Q_DECLARE_METATYPE(std::shared_ptr<const ui::equipo::mi_equipo::RegistroEquipo>)

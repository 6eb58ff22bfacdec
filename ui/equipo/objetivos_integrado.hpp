#pragma once
// OBJETIVOS of MI EQUIPO: for a month and a seller selection, the month's
// sales against the sum of the sellers' individual goals, the orientative
// close by sales rhythm, the rhythm still needed, new clients against their
// optional goal, a sortable table per seller and a written reading of the
// team or of one seller. Individual goals are recorded, withdrawn and listed
// here, always with scope VENDEDOR: the company goal is never written.
//
// `PanelObjetivos` reads `consultar` of the monthly objectives service on its
// reader slot (one read at a time, one folded reload that reads the filters
// anew); its destructor waits for a running read.
#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QFrame>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QScrollArea>
#include <QSpinBox>
#include <QTableView>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/plataforma/valor.hpp"
#include "core/servicios/equipo/objetivos_ritmo.hpp"

class QPushButton;

namespace ui::kit {
class ModeloTabla;
class RanuraLectura;
}  // namespace ui::kit

namespace ui::equipo::objetivos_integrado_v1 {

namespace obj = core::servicios::objetivos_ritmo_v1;
using Consulta = obj::ConsultaObjetivos;
using Ficha = obj::Ficha;

// ---- Values (pure) ----------------------------------------------------------------

// "$" and whole units with "," between thousands, halves to even, the minus
// sign before the "$" ("-$1,234"); none reads "Sin meta".
QString dinero(std::optional<double> v);
// A bar position 0..1000: 1000 x max(0, amount) / scale, halves to even.
int posicion_barra(double monto, double escala);
// The goal and sales bars: both 0 without a goal; else on the common scale
// max(goal, sales, 1).
std::pair<int, int> barras(std::optional<double> meta, double venta);
// The indicator's bar value: truncated toward zero, held in 0..100.
int valor_indicador(double pct);
// The 21 months "YYYY-MM" from 18 before to 2 after `hoy`'s month, oldest first.
std::vector<QString> lista_meses(const QDate& hoy);
// "YYYY-MM" of a date.
QString clave_mes(const QDate& d);
// The sellers of the month (N): every seller the table lists, so that a goal
// saved for a month without sales yet counts at once; C of them have an
// individual goal for it (sales or new clients).
// Sellers "con ventas" sold above zero in the month; `con_meta` of them hold
// a goal. `listados` are the table's rows (every seller of the month's
// reading, the company's sellers without a sale included), `con_meta_total`
// of them hold a goal.
struct Cobertura {
    int con_ventas = 0;
    int con_meta = 0;
    int listados = 0;
    int con_meta_total = 0;
};
Cobertura cobertura(const Consulta& d);
// The first seller record of that exact name, or null.
const Ficha* fila_de(const Consulta& d, const std::string& nombre);
// The selection reading and the sales-team reading of a record.
std::pair<QString, QString> lectura_objetivos(const Consulta& d);

// The five texts of the upper half for one record.
struct Titulares {
    QString cierre, cifra_cierre, corte, aviso, alcances, titulo_tabla, regla;
    QString ritmo_valor, ritmo_nota;
    QString nuevos_valor, nuevos_nota;
    std::optional<double> nuevos_pct;
};
Titulares titulares(const Consulta& d);

// Seller table: goal filter codes and the ordered rows to show.
inline constexpr const char* FILTRO_TODOS = "TODOS";
inline constexpr const char* FILTRO_CON_META = "CON_META";
inline constexpr const char* FILTRO_SIN_META = "SIN_META";
std::vector<const Ficha*> filas_ordenadas(const Consulta& d, const std::string& filtro, int columna, bool ascendente);
// The eight cell texts of a seller row.
// A seller's row; `sin_ventas`: the month holds no sale loaded, so its sale
// reads "—", not $0.
QStringList celdas(const Ficha& f, bool sin_ventas = false);

// ---- Services and dialogs -------------------------------------------------------

struct ServiciosObjetivos {
    std::function<Consulta(std::int64_t empresa, const std::string& mes, const std::string& vendedor)> consultar;
    // Seller-scope goals only.
    std::function<std::vector<std::string>(std::int64_t empresa, const std::string& mes, const std::string& vendedor,
                                           const std::vector<std::pair<std::string, core::plataforma::Valor>>&)>
        registrar_varias;
    std::function<void(std::int64_t empresa, const std::string& mes, const std::string& vendedor,
                       const std::string& metrica)>
        retirar;
    std::function<std::vector<obj::RegistroHistorial>(std::int64_t empresa, const std::string& mes,
                                                      const std::string& vendedor)>
        historial;
    // Through the commercial database of the application folder.
    static ServiciosObjetivos predeterminados();
};

struct DialogosObjetivos {
    std::function<void(QWidget* padre, QMessageBox::Icon icono, const QString& titulo, const QString& texto)> aviso;
    std::function<bool(QWidget* padre, const QString& titulo, const QString& texto)> pregunta;  // Yes only
    std::function<std::optional<QString>(QWidget* padre, const QString& titulo, const QString& etiqueta,
                                         const QStringList& opciones)>
        elegir;
    std::function<bool(QDialog* dialogo)> ejecutar;  // modal run; true when accepted
    static DialogosObjetivos predeterminados();
};

// ---- Widgets ------------------------------------------------------------------------

class BarrasComparativas : public QFrame {
    Q_OBJECT
public:
    BarrasComparativas();
    // `parcial`: the sale is that of the sellers holding the goal, only some of those who sold.
    // The goal against the sale its compliance record compares.
    // `sin_ventas`: the month holds no sale loaded: no sale is drawn.
    void actualizar(const obj::Cumplimiento& c, bool sin_ventas = false);
    std::vector<QLabel*> nombres;       // goal first
    std::vector<QLabel*> etiquetas;     // goal first
    std::vector<QProgressBar*> barras;  // goal first
    QLabel* nota = nullptr;
};

class Indicador : public QWidget {
    Q_OBJECT
public:
    explicit Indicador(const QString& titulo);
    void mostrar(const QString& valor, const QString& nota, std::optional<double> pct = std::nullopt);
    QLabel* titulo = nullptr;
    QLabel* numero = nullptr;
    QLabel* nota = nullptr;
    QProgressBar* barra = nullptr;
};

class PanelLecturaComercial : public QFrame {
    Q_OBJECT
public:
    explicit PanelLecturaComercial(QWidget* parent = nullptr);
    void mostrar_equipo(const Consulta& d);
    // `sin_ventas`: the month holds no sale loaded: no sale is drawn.
    void mostrar_vendedor(const Ficha& r, bool sin_ventas = false);
    static QString _signo_dinero(std::optional<double> v);
    QLabel* titulo = nullptr;
    QLabel* nombre = nullptr;
    QLabel* metricas = nullptr;
    QLabel* lectura = nullptr;
    QLabel* foco = nullptr;
};

// The goal dialog of one seller and month.
class Dialogo : public QDialog {
    Q_OBJECT
public:
    Dialogo(const QString& mes, const QString& nombre, std::optional<double> ventas, std::optional<double> clientes,
            QWidget* parent = nullptr);
    std::vector<std::pair<std::string, core::plataforma::Valor>> cambios() const;
    QLabel* cabecera = nullptr;
    QCheckBox* c_venta = nullptr;
    QCheckBox* c_clientes = nullptr;
    QDoubleSpinBox* venta = nullptr;
    QSpinBox* clientes = nullptr;
};

// The month and seller of a load.
using Filtros = std::pair<std::string, std::string>;

class PanelObjetivos : public QWidget {
    Q_OBJECT
public:
    PanelObjetivos(std::int64_t empresa, std::function<Filtros()> filtros, QWidget* parent = nullptr,
                   ServiciosObjetivos servicios = {}, std::function<void()> sincronizar_vendedores = {},
                   std::function<void(const QString&)> seleccionar_vendedor = {});
    ~PanelObjetivos() override;

    void cargar();
    void pintar(const Consulta& d);
    void _mostrar_error(const QString& e);
    void _vaciar();
    void _filtro_cambiado();
    void _elegir(int row, int col);
    std::optional<std::string> _vendedor_seleccionado_tabla() const;
    void _pintar_filas();
    void _ordenar_columna(int columna);
    void _actualizar_lectura();
    void asignar_meta_seleccionada();
    void _guardar_meta_individual(const std::string& nombre);
    // (scope, seller) of withdraw and history: the tab's seller first, then the table's.
    std::optional<std::pair<std::string, std::string>> _target() const;
    void quitar();
    void ver_historial();
    // A dialog built for a seller of the loaded month (not run), or null.
    Dialogo* _construir_dialogo(const std::string& nombre);
    bool lector_activo() const;
    ui::kit::RanuraLectura* ranura() const { return ranura_; }

    std::int64_t empresa;
    std::function<Filtros()> filtros;
    ServiciosObjetivos servicios;
    DialogosObjetivos dialogos;
    std::optional<Consulta> datos;  // the last record painted
    std::function<void()> _sincronizar_vendedores_cb;
    std::function<void(const QString&)> _seleccionar_vendedor_cb;
    std::function<void()> meta_guardada;  // after a goal was written or withdrawn
    int _columna_orden = 1;
    bool _ascendente = false;
    bool _filtro_manual = false;

    QScrollArea* desplazamiento = nullptr;
    QLabel* cierre = nullptr;
    QLabel* cifra_cierre = nullptr;
    QLabel* corte = nullptr;
    BarrasComparativas* grafico_ventas = nullptr;
    Indicador* faltante = nullptr;
    Indicador* nuevos = nullptr;
    QLabel* aviso = nullptr;
    QLabel* alcances = nullptr;
    QLabel* titulo_tabla = nullptr;
    QComboBox* filtro_metas = nullptr;
    QPushButton* asignar_meta = nullptr;
    QPushButton* retirar = nullptr;
    QPushButton* hist = nullptr;
    QTableView* tabla = nullptr;
    ui::kit::ModeloTabla* modelo_tabla = nullptr;
    PanelLecturaComercial* lectura_panel = nullptr;
    QLabel* regla = nullptr;

private:
    void _construir();
    ui::kit::RanuraLectura* ranura_ = nullptr;
    std::vector<QStringList> _celdas;  // the texts of the table's rows
};

}  // namespace ui::equipo::objetivos_integrado_v1

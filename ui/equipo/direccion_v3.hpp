#pragma once
// DIRECCIÓN of MI EQUIPO: executive summary and drill-down over the engine's
// open opportunities that the screen already holds. Three blocks (signals by
// family and management gap, ten interventions one per client, the reading
// of the selected one) and four actions. The panel computes from memory and
// writes only through the assignment service, via its host.
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTextBrowser>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/plataforma/fechas.hpp"
#include "core/plataforma/valor.hpp"
#include "core/servicios/equipo/equipo_capas.hpp"
#include "core/servicios/equipo/equipo_gerencial.hpp"
#include "ui/equipo/paleta.hpp"
#include "ui/kit/html.hpp"
#include "ui/kit/modelo_tabla.hpp"

namespace ui::equipo::direccion_v3 {

using core::plataforma::Valor;
using Fila = core::servicios::equipo_capas::OportunidadCapas;

using paleta::ColorIcono;
// Colour and icon of every signal key: the five families, then the three gaps.
inline constexpr const auto& DIR_COLORES = paleta::SENALES_DIRECCION;
// The entry of a key, or null.
const ColorIcono* color_de(const QString& clave);

// ---- Lenient readers of the team data ----
QString texto(const Valor& v);    // trimmed text form; null -> ""
double numero(const Valor& v);    // number, numeric text; anything else (and non-finite) -> 0
QString dinero(double v);         // "$1,234,568", "-$1,500"; halves to even
QString fecha(const Valor& v);    // first ten characters as an ISO date -> "YYYY-MM-DD"; else "—"
bool activa(const Fila& op);      // state neither HECHO nor PERDIDO
QString familia(const Fila& op);  // upper-cased, "SIN FAMILIA" when empty
double referencia(const Fila& op);
double score(const Fila& op);
QString severidad(const std::vector<Fila>& ops);  // "ALTO" >= 90, "MEDIO" >= 75, else "BAJO"
QString motivo_familia(const QString& fam);       // motive text, or the text in title case
QString titulo_palabras(const QString& t);        // first letter of every letter run upper-cased
using ui::kit::escapar_html;                      // & < > " ' escaped

// The style sheet and the top band shared by the direction panels V2 and V3.
QString estilo_direccion();
QFrame* banda_direccion();

class PanelDireccionV3;
// The reading of one case: header card and five blocks, every data value escaped.
QString lectura_html(const Fila& op, const QString& por_que, const QString& accion);
// A text of the case's executive summary ("titulo", "alcance", "referencia", "accion"), trimmed.
QString texto_ejecutivo(const Fila& op, const char* campo);

struct SenalDireccion {
    QString clave, titulo, detalle;
    std::vector<Fila> ops;
    QString color, icono;
};

// ---- The two tables of the direction panels ----

// A row of the signals table: the signal, its count of cases and its severity.
struct FilaSenal {
    QString texto, color;  // icon, title and detail; the signal's colour
    std::int64_t casos = 0;
    QString severidad;
    double referencia = 0.0;  // the cases' summed economic reference
};
FilaSenal fila_senal(const SenalDireccion& s, std::int64_t casos);
// "Situación", "Casos", "Impacto", and with `enlace` a fourth column "VER →" that opens AGENDA.
std::vector<ui::kit::Columna<FilaSenal>> columnas_senales(bool enlace);

// A row of the interventions table: its place in the panel's list and the texts shown.
struct FilaIntervencion {
    int indice = 0;
    QString familia, cliente, observacion, por_que, accion;
    double score = 0.0;
};
// Priority (family colour), client, `titulo_observacion`, why it matters, action, score.
std::vector<ui::kit::Columna<FilaIntervencion>> columnas_intervenciones(const QString& titulo_observacion);
// The case of the table's current row in `intervenciones`, or null.
const Fila* intervencion_actual(const QTableView* tabla, const std::vector<Fila>& intervenciones);
// A read-only table over a new model (the view's child) with `columnas` and no rows.
template <class T>
QTableView* tabla_direccion(std::vector<ui::kit::Columna<T>> columnas) {
    auto* t = new QTableView;
    auto* modelo = new ui::kit::ModeloTabla(t);
    modelo->fijar_filas<T>({}, std::move(columnas));
    t->setModel(modelo);
    return t;
}

// What the panel needs of the screen that hosts it.
class AnfitrionDireccion {
public:
    virtual ~AnfitrionDireccion() = default;
    // The held opportunities; null before any data.
    virtual const std::vector<Fila>* oportunidades() const = 0;
    // The open cases, one row each, as AGENDA lists them (the signal table
    // counts these); by default the active held opportunities.
    virtual std::vector<Fila> casos_abiertos() const;
    virtual std::vector<std::string> nombres_vendedores() const = 0;
    virtual std::int64_t empresa() const = 0;
    virtual core::plataforma::Fecha hoy() const = 0;
    virtual void explicar(const Fila& op) = 0;
    virtual void cargar() = 0;
    // Shows the case among the screen's opportunities; throws on failure.
    virtual void abrir_oportunidad(const Fila& op) = 0;
    // Opens AGENDA filtered by a signal; throws on failure.
    virtual void ver_senal(const QString& clave, const QString& familia_contexto) = 0;
    virtual void registrar_asignacion(std::int64_t oportunidad_id, const std::string& responsable,
                                      const std::string& nota) = 0;
    virtual std::vector<core::servicios::equipo_gerencial::FilaHistorialAsignacion> historial(
        const std::string& clave) = 0;
};

// Modal questions of the actions; replaceable so that tests need no modal windows.
struct DialogosDireccion {
    std::function<void(QWidget*, QMessageBox::Icon, const QString& titulo, const QString& texto)> aviso;
    // The responsible and the comment chosen for the case, nothing when cancelled.
    std::function<std::optional<std::pair<QString, QString>>(QWidget*, const core::plataforma::Registro& caso,
                                                             const std::vector<std::string>& nombres)>
        asignar;
    static DialogosDireccion predeterminados();
};

class PanelDireccionV3 : public QWidget {
    Q_OBJECT
public:
    explicit PanelDireccionV3(std::unique_ptr<AnfitrionDireccion> controlador, QWidget* parent = nullptr);

    void cargar_desde_controlador();
    void _actualizar_todo();
    std::vector<Fila> _universo() const;
    static Valor _clave_cliente(const Fila& op);
    void _pintar_senales();
    void _click_senal(int fila, int columna);
    std::vector<Fila> _intervenciones_motor() const;
    QString _observacion_clave(const Fila& op) const;
    QString _por_que_importa(const Fila& op) const;
    QString _accion(const Fila& op) const;
    void _pintar_intervenciones();
    const Fila* _op_actual() const;
    void _mostrar_sin_seleccion();
    static QString _html_bloque(const QString& icono, const QString& titulo, const QString& contenido,
                                const QString& color = QString::fromLatin1(paleta::MORADO_LECTURA));
    void _detalle_actual();

    void abrir_evidencia();
    void abrir_oportunidad();
    void ver_senal(const SenalDireccion* senal);
    void asignar();
    void historial();

    std::unique_ptr<AnfitrionDireccion> controlador;
    DialogosDireccion dialogos;
    std::vector<Fila> intervenciones;
    std::vector<SenalDireccion> _senales_visibles;
    std::optional<Fila> _actual;

    QComboBox* filtro_alerta = nullptr;
    QTableView* tabla_alertas = nullptr;
    QLabel* subtitulo_intervenciones = nullptr;
    QTableView* tabla_intervenciones = nullptr;
    QTextBrowser* lectura = nullptr;
    QPushButton *b_evidencia = nullptr, *b_asignar = nullptr, *b_hist = nullptr, *b_abrir = nullptr;

private:
    QString _hoy() const;
    const Fila* _seleccionada();
    void _aviso(QMessageBox::Icon icono, const QString& titulo, const QString& texto);
};

}  // namespace ui::equipo::direccion_v3

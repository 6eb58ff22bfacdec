/*
 * Runs the MI EQUIPO screen: builds its filters, cards and tabs, reads the team data in the
 * background and spreads each result over the views. cargar asks the reader for a read; the reader
 * takes the current filters and hands the worker a closure that queries and assembles one record.
 * That record returns through a signal to _recibir, which keeps it in _datos, refills the combos
 * and repaints; failures go to _error. Changing the period or the seller starts a load, so refills
 * run with signals blocked. Services and dialogs are replaceable functions, with defaults for
 * services left empty.
 */
#include "ui/equipo/mi_equipo.hpp"

#include <QAbstractButton>
#include <QMessageBox>
#include <QFrame>
#include <QGridLayout>
#include <QSignalBlocker>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>
#include <set>

#include "core/plataforma/cantidades.hpp"
#include "core/plataforma/formato.hpp"
#include "core/servicios/equipo/equipo_direccion.hpp"
#include "core/servicios/reglas/vocabulario_casos.hpp"
#include "ui/kit/avisos.hpp"
#include "ui/kit/estilo.hpp"
#include "ui/kit/lectura.hpp"
#include "ui/kit/rueda.hpp"
#include "ui/kit/dialogos.hpp"
#include "ui/kit/sin_datos.hpp"
#include "ui/kit/texto_qt.hpp"

namespace ui::equipo::mi_equipo {

namespace pf = core::plataforma;

// The match is exact and case-sensitive; an unknown family gives null, which the caller has to
// handle.
const char* color_de(const std::string& familia) {
    for (const auto& [codigo, color] : COLORES)
        if (familia == codigo) return color;
    return nullptr;
}

// A code outside the table comes back unchanged, so an unfamiliar family is still shown by its
// code. For example, VIZAZIZO reads as "Proteger".
QString nombre_familia(const QString& codigo) {
    static const std::pair<const char*, const char*> nombres[] = {{"RECUPERAR", "Recuperar"},
                                                                  {"CRECER", "Crecer"},
                                                                  {"VIZAZIZO", "Proteger"},
                                                                  {"ANTICIPAR", "Anticipar"},
                                                                  {"PRIORIZAR", "Priorizar"}};
    for (const auto& [c, n] : nombres)
        if (codigo == QLatin1String(c)) return QString::fromUtf8(n);
    return codigo;
}

// Turns the service's answer into the record the screen shares: it takes over the model and pairs
// rows with their layers by position. The result is handed out as a pointer to const, so its
// readers cannot change it through that pointer.
std::shared_ptr<const RegistroEquipo> armar_registro(eq::DatosEquipo datos) {
    auto r = std::make_shared<RegistroEquipo>();
    r->modelo = std::move(datos.modelo);
    r->direccion = std::move(datos.direccion);
    // Bound to the record's own model after the move, because datos.modelo has already given up
    // its contents.
    const auto& m = r->modelo;
    // Layers may be fewer than rows: with 5 opportunities and 3 layers, rows 3 and 4 get an empty
    // layer instead of an access past the end. Supervision follows the same rule.
    for (std::size_t i = 0; i < m.oportunidades.size(); ++i)
        r->oportunidades.push_back(
            {m.oportunidades[i], i < m.capas_oportunidades.size() ? m.capas_oportunidades[i] : ec::CapaOportunidad{}});
    for (std::size_t i = 0; i < m.supervision.size(); ++i)
        r->supervision.push_back(
            {m.supervision[i], i < m.capas_supervision.size() ? m.capas_supervision[i] : ec::CapaOportunidad{}});
    if (m.inteligencia_v3) r->top5 = m.inteligencia_v3->top5;
    // Runs after both lists are complete, since each position is an index into one of them. A case
    // from neither list is taken from the model's abiertos_sin_fila and gets an empty layer.
    for (const auto& p : eg::posiciones_casos_abiertos(m)) {
        using L = eg::PosicionCaso::Lista;
        if (p.lista == L::oportunidades) r->casos_abiertos.push_back(r->oportunidades[p.fila]);
        else if (p.lista == L::supervision) r->casos_abiertos.push_back(r->supervision[p.fila]);
        else r->casos_abiertos.push_back({m.abiertos_sin_fila[p.fila], ec::CapaOportunidad{}});
    }
    return r;
}

// ---- Services and dialogs ----------------------------------------------------------------

ServiciosEquipo ServiciosEquipo::predeterminadas(std::int64_t) {
    // The company is not bound here: the functions that need one receive it with each call,
    // consultar inside its query. The same set can therefore serve any company.
    ServiciosEquipo s;
    s.consultar = [](const eq::Consulta& c) { return eq::consultar_equipo(c); };
    s.registrar_asignacion = [](std::int64_t e, std::int64_t op, const std::string& r, const std::string& n) {
        eg::registrar_asignacion(e, op, r, n);
    };
    s.historial_asignaciones = [](std::int64_t e, const std::string& clave) {
        return eg::historial_asignaciones(e, clave);
    };
    s.definir_meta = [](std::int64_t e, const std::string& v, const std::string& mes, double meta) {
        ed::definir_meta(e, v, mes, pf::Valor{meta});
    };
    s.retirar_meta = [](std::int64_t e, const std::string& v, const std::string& mes) { ed::retirar_meta(e, v, mes); };
    s.historial_metas = [](std::int64_t e, const std::string& v, const std::string& mes) {
        return ed::historial_metas(e, v, mes);
    };
    // Evaluated on each call, so a screen left open past midnight works with the new date.
    s.hoy = [] { return pf::hoy_local(); };
    return s;
}

DialogosEquipo DialogosEquipo::predeterminados() {
    DialogosEquipo d;
    d.aviso = ui::kit::aviso;
    d.pregunta = ui::kit::pregunta;
    d.importe = [](QWidget* padre, const QString& titulo, const QString& etiqueta,
                   double inicial) -> std::optional<double> {
        // The pointer owns the dialog despite its parent, so it is destroyed on return, whether
        // the question was accepted, cancelled or ended by an exception. Cancelling gives no
        // value, which differs from an amount.
        std::unique_ptr<QInputDialog> dialogo(dialogo_importe(padre, titulo, etiqueta, inicial));
        if (dialogo->exec() != QDialog::Accepted) return std::nullopt;
        return dialogo->doubleValue();
    };
    d.ejecutar = [](QDialog* dialogo) { return dialogo->exec() == QDialog::Accepted; };
    return d;
}

// Returns a dialog that has not been run; the caller runs it and may destroy it, otherwise it
// lives as long as its parent.
QInputDialog* dialogo_importe(QWidget* padre, const QString& titulo, const QString& etiqueta, double inicial) {
    auto* d = new QInputDialog(padre);
    d->setInputMode(QInputDialog::DoubleInput);
    d->setWindowTitle(titulo);
    d->setLabelText(etiqueta);
    // The range is set before the value because the spin box clamps a value to the range in force.
    // Zero and negative amounts cannot be entered: an initial 0 opens as 0.01.
    d->setDoubleRange(0.01, 1e12);
    d->setDoubleDecimals(2);
    d->setDoubleValue(inicial);
    // Spanish captions even when Qt's catalogue is missing.
    d->setOkButtonText(QStringLiteral("Aceptar"));
    d->setCancelButtonText(QStringLiteral("Cancelar"));
    return d;
}

// ---- Team load -----------------------------------------------------------------------------

ConsultaEquipo::ConsultaEquipo(std::function<eq::DatosEquipo(const eq::Consulta&)> consultar,
                               std::function<eq::Consulta()> filtros, QWidget* pantalla)
    : QObject(pantalla) {
    // The slot is a child of the screen, not of this reader, so both hang from the same parent and
    // go with it.
    ranura_ = new ui::kit::RanuraLectura(pantalla);
    ranura_->configurar<std::shared_ptr<const RegistroEquipo>>(
        [this, consultar = std::move(consultar), filtros = std::move(filtros)] {
            // This outer function announces the read and takes the filters from the widgets; the
            // closure it returns holds only copies of the service and the query. Keep widget
            // access out here, as the closure is what the worker runs.
            emit iniciada();
            const eq::Consulta c = filtros();
            return [consultar, c] { return armar_registro(consultar(c)); };
        },
        [this](std::shared_ptr<const RegistroEquipo> datos) { emit listo(std::move(datos)); },
        [this](const QString& mensaje) { emit error(mensaje); });
    // Passed on separately from listo and error, so a listener such as the direction panel can
    // react to the end of a read without handling the data.
    connect(ranura_, &ui::kit::RanuraLectura::terminada, this, &ConsultaEquipo::terminada);
}

void ConsultaEquipo::solicitar() { ranura_->solicitar(); }
bool ConsultaEquipo::activa() const { return ranura_->activa(); }
bool ConsultaEquipo::pendiente() const { return ranura_->pendiente(); }
void ConsultaEquipo::esperar() { ranura_->esperar(); }

// ---- Screen ---------------------------------------------------------------------------------

namespace {

// The services given, each missing one taken from the program's.
ServiciosEquipo completar(ServiciosEquipo s, std::int64_t empresa) {
    // A caller may supply a single function and leave the others empty. Afterwards the seven
    // services are filled, which is why the screen calls them without checking for an empty
    // function.
    const auto d = ServiciosEquipo::predeterminadas(empresa);
    if (!s.consultar) s.consultar = d.consultar;
    if (!s.registrar_asignacion) s.registrar_asignacion = d.registrar_asignacion;
    if (!s.historial_asignaciones) s.historial_asignaciones = d.historial_asignaciones;
    if (!s.definir_meta) s.definir_meta = d.definir_meta;
    if (!s.retirar_meta) s.retirar_meta = d.retirar_meta;
    if (!s.historial_metas) s.historial_metas = d.historial_metas;
    if (!s.hoy) s.hoy = d.hoy;
    return s;
}

}  // namespace

PantallaMiEquipo::PantallaMiEquipo(std::int64_t empresa, ServiciosEquipo s, ui::kit::AvisosDatos* a, QWidget* parent)
    : ui::PantallaMiEquipoBase(parent),
      empresa_id(empresa),
      servicios(completar(std::move(s), empresa)),
      dialogos(DialogosEquipo::predeterminados()),
      avisos(a) {
    // The worker calls a copy of the read service, never the screen.
    _lector = new ConsultaEquipo(
        servicios.consultar, [this] { return _filtros(); }, this);
    // Only the notice's text changes here, not its visibility; the loading state can also be seen
    // in corte.
    connect(_lector, &ConsultaEquipo::iniciada, this, [this] {
        aviso->setText(QStringLiteral("Consultando datos comerciales…"));
        corte->setText(QStringLiteral("CARGANDO…"));
    });
    // An exception while painting must not escape into Qt's signal delivery, so it is reported as
    // a failed load. By then _datos may already hold the new record.
    connect(_lector, &ConsultaEquipo::listo, this, [this](std::shared_ptr<const RegistroEquipo> d) {
        try {
            _recibir(std::move(d));
        } catch (const std::exception& e) {
            _error(ui::kit::describir_error(e));
        }
    });
    connect(_lector, &ConsultaEquipo::error, this, [this](const QString& m) { _error(m); });
    // The reader's filters come from the combos made here, so this call must precede the first
    // read. The period and seller combos get their first entries before their signals are
    // connected, so filling them starts no load.
    _construir();
    _estilos();
    if (avisos) {
        auto* ranura = _lector->ranura();
        // Every reader of the screen, its tabs' included, follows the store's data.
        ui::kit::seguir_datos(avisos, this);
        // This screen's own save already shows on it, unless a read that
        // began before the save is still running: its result predates the
        // save, so one more read follows it.
        connect(avisos, &ui::kit::AvisosDatos::gestion_registrada, ranura, [this, ranura] {
            if (!_ignorar_aviso_gestion || ranura->activa()) ranura->vencer();
        });
    }
}

// Waits while the screen's members still exist: the reader is a child, destroyed only later by the
// base class, and its handlers reach into those members.
PantallaMiEquipo::~PantallaMiEquipo() { _lector->esperar(); }

bool PantallaMiEquipo::lector_activo() const { return _lector->activa(); }

// Returns without the data; the outcome arrives later in _recibir or _error. Code that needs the
// new record must leave its request behind, as _clave_pendiente does.
void PantallaMiEquipo::cargar() { _lector->solicitar(); }

// Reads the widgets, so it belongs to the interface thread. With no month combo or no month
// chosen, the target month is AUTO, which leaves the choice of month to the service.
eq::Consulta PantallaMiEquipo::_filtros() const {
    eq::Consulta c;
    c.empresa_id = empresa_id;
    c.dias = periodo->currentData().toLongLong();
    c.vendedor = _seleccion_vendedor();
    const QString mes = mes_meta ? mes_meta->currentData().toString() : QString();
    c.mes_objetivo = mes.isEmpty() ? std::string("AUTO") : mes.toStdString();
    c.hoy = servicios.hoy();
    return c;
}

// An empty selection counts as all sellers, so the query does not carry a blank name.
std::string PantallaMiEquipo::_seleccion_vendedor() const {
    const QString v = vendedor->currentData().toString();
    return v.isEmpty() ? std::string(eg::TODOS) : v.toStdString();
}

std::string PantallaMiEquipo::_hoy_iso() const { return pf::texto_iso(servicios.hoy()); }

void PantallaMiEquipo::_mostrar_aviso(QMessageBox::Icon icono, const QString& titulo, const QString& texto) {
    dialogos.aviso(this, icono, titulo, texto);
}

void PantallaMiEquipo::_construir() {
    auto* raiz = new QVBoxLayout(this);
    raiz->setContentsMargins(18, 9, 18, 11);
    raiz->setSpacing(6);

    auto* cabecera = new QHBoxLayout;
    cabecera->setSpacing(12);
    auto* titulos = new QVBoxLayout;
    titulos->setSpacing(0);
    auto* micro = new QLabel(QStringLiteral("03  /  PERSONAS Y RESULTADOS"));
    micro->setObjectName("eqMicro");
    auto* titulo = new QLabel(QStringLiteral("¿Cómo está nuestro equipo?"));
    titulo->setObjectName("eqTitulo");
    auto* sub = new QLabel(QStringLiteral("Desempeño → metas → señales → responsabilidades → resultados."));
    sub->setObjectName("eqTexto");
    sub->setWordWrap(true);
    titulos->addWidget(micro);
    titulos->addWidget(titulo);
    titulos->addWidget(sub);
    cabecera->addLayout(titulos, 1);
    boton_actualizar = new QPushButton(QStringLiteral("ACTUALIZAR"));
    boton_actualizar->setObjectName("eqBoton");
    connect(boton_actualizar, &QPushButton::clicked, this, [this] { cargar(); });
    cabecera->addWidget(boton_actualizar, 0, Qt::AlignTop);
    raiz->addLayout(cabecera);

    auto* filtros = new QFrame;
    filtros->setObjectName("eqFiltros");
    auto* fl = new QHBoxLayout(filtros);
    fl->setContentsMargins(11, 5, 11, 5);
    fl->setSpacing(9);
    fl->addWidget(new QLabel(QStringLiteral("PERÍODO")));
    periodo = new QComboBox;
    ui::rueda_solo_con_foco(periodo);
    // The number beside each caption goes unchanged into the query's dias. For the current month
    // and the whole history, -1 and 0 are markers, not day counts.
    const std::pair<const char*, int> periodos[] = {{"Mes actual", -1}, {"30 días", 30},   {"90 días", 90},
                                                    {"180 días", 180},  {"365 días", 365}, {"Todo el histórico", 0}};
    for (const auto& [texto, dias] : periodos) periodo->addItem(QString::fromUtf8(texto), dias);
    // Chosen before the handler is connected, so the 90-day default does not start a load by
    // itself.
    periodo->setCurrentIndex(periodo->findData(90));
    connect(periodo, &QComboBox::currentIndexChanged, this, [this] { cargar(); });
    fl->addWidget(periodo);
    fl->addSpacing(8);
    fl->addWidget(new QLabel(QStringLiteral("VENDEDOR")));
    vendedor = new QComboBox;
    ui::rueda_solo_con_foco(vendedor);
    vendedor->addItem(QStringLiteral("Todos los vendedores"), QStringLiteral("TODOS"));
    connect(vendedor, &QComboBox::currentIndexChanged, this, [this] { cargar(); });
    fl->addWidget(vendedor);
    fl->addStretch();
    corte = new QLabel(QStringLiteral("—"));
    corte->setObjectName("eqTexto");
    corte->setWordWrap(true);
    fl->addWidget(corte);
    raiz->addWidget(filtros);

    auto* grilla = new QGridLayout;
    grilla->setContentsMargins(0, 0, 0, 0);
    grilla->setSpacing(8);
    const std::pair<const char*, const char*> tarjetas_def[] = {
        {"Ventas del período", "Venta observada · neta"},
        {"Clientes atendidos", "Clientes distintos en el filtro"},
        {"Oportunidades", "Detectadas en el corte comercial"},
        {"Gestiones abiertas", "Responsabilidades pendientes"}};
    // The order of these cards is fixed: _recibir writes sales, clients, opportunities and open
    // cases to positions 0 to 3.
    for (int i = 0; i < 4; ++i) {
        auto* t = new Tarjeta(QString::fromUtf8(tarjetas_def[i].first), QString::fromUtf8(tarjetas_def[i].second));
        tarjetas.push_back(t);
        grilla->addWidget(t, 0, i);
        grilla->setColumnStretch(i, 1);
    }
    raiz->addLayout(grilla);

    lectura_gerencial = new QLabel(QStringLiteral("Actualiza para consultar el diagnóstico del equipo."));
    lectura_gerencial->setObjectName("eqLectura");
    lectura_gerencial->setWordWrap(true);
    // Seller names and error messages reach this label, so plain text shows characters such as <
    // literally instead of reading them as markup.
    lectura_gerencial->setTextFormat(Qt::PlainText);
    raiz->addWidget(lectura_gerencial);
    aviso = new QLabel;
    aviso->setObjectName("eqAviso");
    aviso->setWordWrap(true);
    aviso->setTextFormat(Qt::PlainText);
    aviso->hide();
    raiz->addWidget(aviso);

    tabs = new QTabWidget;
    tabs->setDocumentMode(true);
    // Each page scrolls when the window is too short for its charts and tables.
    tabs->addTab(_desplazable(_panorama()), QStringLiteral("01 · PANORAMA"));
    tabs->addTab(_desplazable(_objetivos()), QStringLiteral("02 · OBJETIVOS"));
    tabs->addTab(_desplazable(_direccion()), QStringLiteral("03 · DIRECCIÓN"));
    // Keeps the scroll area, not the page inside it: setCurrentWidget accepts only a widget that
    // is itself a tab, and the jump to an opportunity passes this one.
    pagina_oportunidades = _desplazable(_oportunidades());
    tabs->addTab(pagina_oportunidades, QStringLiteral("04 · OPORTUNIDADES"));
    tabs->addTab(_desplazable(_supervision()), QStringLiteral("05 · SUPERVISIÓN"));
    tabs->addTab(_desplazable(_resultados()), QStringLiteral("06 · RESULTADOS"));
    tabs->setCurrentIndex(0);
    raiz->addWidget(tabs, 1);
}

// The area takes ownership of the page and stretches it to the space available. With no horizontal
// bar, content wider than the window is cut off, so pages have to fit the width.
QWidget* PantallaMiEquipo::_desplazable(QWidget* pagina) {
    auto* area = new QScrollArea;
    area->setObjectName("eqPagina");
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setWidget(pagina);
    return area;
}

// Many rules choose widgets by object name, so a widget whose eq name changes loses its look
// without any error. The sheet also reaches child widgets placed later, such as an installed
// panel. Only %1 is replaced, by the font family.
void PantallaMiEquipo::_estilos() {
    const QString f = QString::fromUtf8(ui::FAMILIA_FUENTE);
    setStyleSheet(
        QStringLiteral("QWidget{color:#282333;font-family:%1;font-size:11px;}"
                       "QLabel#eqTitulo{font-size:24px;font-weight:800;color:#282333;}"
                       "QLabel#eqMicro{color:#7950AC;font-size:10px;font-weight:800;}"
                       "QLabel#eqTexto{color:#777081;font-size:11px;}"
                       "QLabel#eqValor{font-size:20px;font-weight:800;color:#282333;}"
                       "QLabel#eqLectura{background:#F4EFFA;color:#4B3762;border:1px solid #E5D7F3;"
                       "padding:6px 10px;border-radius:7px;font-weight:600;}"
                       "QFrame#eqFiltros{background:#FFFFFF;border:1px solid #E8E2ED;border-radius:9px;}"
                       "QFrame#eqSeccion{background:#F6F2FB;border-left:3px solid #8055B5;border-radius:5px;}"
                       "QLabel#eqSeccionTitulo{color:#473157;font-size:14px;font-weight:800;}"
                       "QFrame#eqTarjeta{background:#FFFFFF;border:1px solid #E9E3EF;border-radius:9px;}"
                       "QFrame#eqMiniTarjeta{background:#FFFFFF;border:1px solid #E9E3EF;border-radius:7px;}"
                       "QLabel#eqMiniValor{font-size:19px;font-weight:800;color:#352446;}"
                       "QLabel#eqProposito{background:#FAF7FD;color:#554367;border:1px solid #E9E1F2;"
                       "padding:7px 10px;border-radius:6px;}"
                       "QLabel#eqAviso{background:#FFF5E8;color:#855731;padding:8px;border-radius:6px;}"
                       "QLabel#eqDetalle{background:#FCFAFE;border:1px solid #E7DEEF;padding:11px;border-radius:8px;}"
                       "QTextBrowser#eqDetalleOportunidad{background:#FCFAFE;border:1px solid #E7DEEF;"
                       "border-radius:9px;padding:11px;font-size:13px;}"
                       "QTabWidget::pane{background:#FFFFFF;border:1px solid #E8E2ED;border-radius:7px;}"
                       "QTabBar::tab{background:transparent;padding:8px 12px;color:#82798D;font-weight:700;}"
                       "QTabBar::tab:selected{color:#754AA9;border-bottom:3px solid #754AA9;}"
                       "QTabBar::tab:hover{color:#4E386A;}"
                       // Tables, but not a date editor's calendar (a table view of its own class).
                       ".QTableView{background:#FFFFFF;alternate-background-color:#FAF8FC;"
                       "border:1px solid #E9E3EF;"
                       "selection-background-color:#EAE0F5;selection-color:#241B31;}"
                       "QHeaderView::section{background:#F3EFF8;color:#5D516A;border:none;"
                       "border-bottom:1px solid #E8DEEF;padding:8px;font-weight:700;}"
                       "QPushButton{background:#F4F0F8;color:#563E70;border:1px solid #DDD2EA;padding:8px 11px;"
                       "border-radius:6px;font-weight:700;}"
                       "QPushButton:hover{background:#ECE3F6;}"
                       "QPushButton#eqBoton{background:#7950AD;color:#FFFFFF;border:1px solid #7950AD;}"
                       "QPushButton#eqBoton:hover{background:#664093;}"
                       "QPushButton:disabled{background:#F8F6FA;color:#B1A7BC;border-color:#EAE4F0;}"
                       "QPushButton#eqBoton:disabled{background:#C6B5DB;color:#F6F2FA;border-color:#C6B5DB;}"
                       "QComboBox,QLineEdit{background:#FFFFFF;border:1px solid #DDD5E7;padding:7px;"
                       "border-radius:5px;min-width:125px;}"
                       "QSplitter::handle{background:#EEE8F5;}"
                       "QScrollArea#eqPagina,QScrollArea#eqPagina>QWidget>QWidget{background:#FFFFFF;}")
            .arg(f));
}

// ---- Arrival -----------------------------------------------------------------------------------

namespace {

using ui::kit::q;

std::string texto_de(const pf::Valor& v) { return _texto(v).toStdString(); }

}  // namespace

// Stores the record first, because the painters called below take no arguments. It serves both a
// finished read and _error, which passes an empty record, so each step has to cope with empty
// lists and absent dates.
void PantallaMiEquipo::_recibir(std::shared_ptr<const RegistroEquipo> datos) {
    _datos = std::move(datos);
    _guardado_sin_releer = false;
    ++_secuencia;
    const auto& m = _datos->modelo;

    // VENDEDOR refill.
    {
        // The choice is remembered by its data, not its index, since the list may gain or lose
        // names. A seller no longer listed falls back to the first entry, all sellers.
        const QString previo =
            vendedor->currentData().toString().isEmpty() ? QStringLiteral("TODOS") : vendedor->currentData().toString();
        // Without the block, clearing and refilling would fire the combo's handler, which asks for
        // a load, so each arrival would set off another.
        const QSignalBlocker bloqueo(vendedor);
        vendedor->clear();
        vendedor->addItem(QStringLiteral("Todos los vendedores"), QStringLiteral("TODOS"));
        for (const auto& n : m.nombres_vendedores) vendedor->addItem(q(n), q(n));
        const bool sin_nombre =
            std::ranges::any_of(m.vendedores, [](const eg::FilaVendedor& f) { return f.vendedor == eg::SIN_VENDEDOR; });
        if (sin_nombre) vendedor->addItem(QStringLiteral("Sin vendedor identificado"), q(eg::SIN_VENDEDOR));
        const int i = vendedor->findData(previo);
        vendedor->setCurrentIndex(i >= 0 ? i : 0);
    }

    // Without a sale stored there is no period to name: the shared notice says where to begin.
    aviso->setText(m.con_ventas ? q(m.aviso) : ui::kit::texto_sin_datos());
    // With sales and an empty notice the label is hidden, which also takes away the "Consultando"
    // text left by the start of the read.
    aviso->setVisible(!m.con_ventas || !m.aviso.empty());

    const auto opcional = [](const std::optional<std::string>& s) { return s ? pf::Valor{*s} : pf::Valor{}; };
    corte->setText(m.con_ventas ? "VENTAS: " + _fecha(opcional(m.inicio)) + "–" + _fecha(opcional(m.fin)) +
                                      " | OPORTUNIDADES: " + _fecha(opcional(m.corte_oportunidades))
                                : QStringLiteral("VENTAS: sin cargar"));

    // Read after the refill, so the totals below follow the choice that survived it.
    const std::string sel = _seleccion_vendedor();
    const bool todos = sel == eg::TODOS;
    double ventas = 0.0;
    std::int64_t clientes = 0;
    for (const auto& f : m.vendedores)
        if (todos || f.vendedor == sel) {
            ventas += f.ventas;
            clientes += f.clientes;
        }
    // Adding up the sellers would count a client once per seller: one who bought from two adds 2
    // to the sum but 1 to the distinct count. For all sellers the model's distinct count therefore
    // replaces the sum.
    if (todos) clientes = m.clientes_unicos;
    std::int64_t oportunidades = 0, abiertas = 0;
    for (const auto& op : _datos->oportunidades)
        if (todos || texto_de(op.fila["responsable"]) == sel) ++oportunidades;
    // Cases in a closing state are left out, so the card shows pending work only, for the chosen
    // seller or for all.
    for (const auto& s : _datos->supervision) {
        if (!todos && texto_de(s.fila["responsable"]) != sel) continue;
        if (!core::servicios::vocabulario_casos::estado_de_cierre(s.fila["estado"])) ++abiertas;
    }
    // A period with no sale loaded shows no sale and no client drawn from it;
    // a store with no sale at all has no analysis either, so no case count.
    const bool sin_ventas = !m.con_ventas || m.periodo_sin_ventas();
    const QString raya = QStringLiteral("—");
    tarjetas[0]->valor->setText(sin_ventas ? raya : _dinero(std::optional<double>(ventas)));
    tarjetas[1]->valor->setText(sin_ventas ? raya : _entero(clientes));
    tarjetas[2]->valor->setText(m.con_ventas ? _entero(oportunidades) : raya);
    tarjetas[3]->valor->setText(m.con_ventas ? _entero(abiertas) : raya);

    const QString punto = QStringLiteral("DIAGNÓSTICO DEL PERÍODO  ·  ");
    // The order of the branches matters: sin_ventas is also true for a store with no sales, so
    // that case is tested first. The second branch dereferences ultima_venta and relies on that
    // date being present whenever periodo_sin_ventas() holds.
    if (!m.con_ventas) {
        lectura_gerencial->setText(punto + QStringLiteral("Sin ventas cargadas: no se calculan ventas, clientes "
                                                          "atendidos, oportunidades ni gestiones."));
    } else if (sin_ventas) {
        lectura_gerencial->setText(punto +
                                   QStringLiteral("Sin ventas cargadas en el período: la última venta "
                                                  "cargada es del ") +
                                   _fecha(pf::Valor{*m.ultima_venta}) +
                                   QStringLiteral(". No se calculan ventas ni clientes atendidos."));
    } else if (todos) {
        std::int64_t positivos = 0;
        const eg::FilaVendedor* lider = nullptr;
        for (const auto& f : m.vendedores) {
            // Sellers with zero or negative sales are neither counted nor eligible as leader. The
            // strict comparison below keeps the first of equals: sales of 500, -20 and 500 give a
            // count of 2 and the first seller. With no positive sale, a dash stands for the name.
            if (!(f.ventas > 0)) continue;
            ++positivos;
            if (!lider || f.ventas > lider->ventas) lider = &f;
        }
        lectura_gerencial->setText(
            punto +
            q(pf::cantidad(positivos, "vendedor con ventas positivas observadas",
                           "vendedores con ventas positivas observadas")) +
            ". Mayor importe registrado: " + (lider ? _texto(pf::Valor{lider->vendedor}) : QStringLiteral("—")) +
            ". Consulta PANORAMA para comparar ventas y OBJETIVOS para revisar metas.");
    } else {
        // Reuses the text of the first two cards, so they must be written before this point; the
        // sentence and the cards then cannot disagree.
        lectura_gerencial->setText(punto + q(sel) + ". Ventas observadas: " + tarjetas[0]->valor->text() +
                                   "; clientes atendidos: " + tarjetas[1]->valor->text() +
                                   ". Consulta el historial y los compromisos antes de asignar acciones.");
    }

    _pintar_panorama();

    {
        // The set removes duplicates and sorts by code. Each entry shows the readable name but
        // carries the code as data, and that code is what abrir_oportunidad looks for.
        std::set<std::string> familias;
        for (const auto& op : _datos->oportunidades)
            if (const std::string f = texto_de(op.fila["familia"]); !f.empty()) familias.insert(f);
        const QString previo =
            familia->currentData().toString().isEmpty() ? QStringLiteral("TODAS") : familia->currentData().toString();
        const QSignalBlocker bloqueo(familia);
        familia->clear();
        familia->addItem(QStringLiteral("Todas las familias"), QStringLiteral("TODAS"));
        for (const auto& f : familias) familia->addItem(nombre_familia(q(f)), q(f));
        const int i = familia->findData(previo);
        familia->setCurrentIndex(i >= 0 ? i : 0);
    }

    _pintar_oportunidades();
    _pintar_supervision();
    _pintar_resultados();
    // The month list is rebuilt before the objectives are painted, so that painter finds the
    // months of this record.
    _actualizar_meses();
    _pintar_objetivos();
    _pintar_direccion();

    // The jump waits for the all-sellers data; another seller chosen meanwhile drops it.
    if (_clave_pendiente) {
        const std::string clave = *_clave_pendiente;
        // Cleared before the selection is tried, so the request is spent whether the case is
        // found, missing or dropped, and a later arrival does not jump again.
        _clave_pendiente.reset();
        if (todos && !_seleccionar_oportunidad(clave))
            _mostrar_aviso(QMessageBox::Information, QStringLiteral("No encontrada"),
                           QStringLiteral("La oportunidad no está visible con los filtros actuales."));
    }
}

void PantallaMiEquipo::_error(const QString& mensaje) {
    // A failed read keeps what the last one showed, unless the store is
    // refused as not the one shown (another copied in, commits missing):
    // then every tab is emptied as for a store without sales, and the
    // refusal is said where the figures stood.
    if (ui::kit::es_rechazo_de_la_base(mensaje)) {
        try {
            // Sending an empty record through the normal arrival path empties the tabs with the
            // code that fills them, so no separate clearing routine is needed.
            _recibir(armar_registro(eq::DatosEquipo{}));
        } catch (const std::exception&) {
            // If even the empty record cannot be painted, the record is dropped, and readers of
            // _datos see the state before any data.
            _datos.reset();
        }
        // Done after _recibir, which writes its own texts to these widgets. It also clears figures
        // that remain if the painting stopped halfway.
        for (auto* t : tarjetas) t->valor->setText(QStringLiteral("—"));
        lectura_gerencial->setText(QStringLiteral("DIAGNÓSTICO DEL PERÍODO  ·  No se pudo cargar MI EQUIPO: ") +
                                   mensaje);
    }
    aviso->setText("No se pudo cargar MI EQUIPO: " + mensaje);
    // Shown explicitly, since the label starts hidden and an arrival without a notice hides it
    // again.
    aviso->show();
    corte->setText(QStringLiteral("ERROR DE CONSULTA"));
}

// Rebuilds the target-month list around today and the last sale, keeping the chosen month while it
// stays in the list and returning to AUTO otherwise.
void PantallaMiEquipo::_actualizar_meses() {
    const QString previo =
        mes_meta->currentData().toString().isEmpty() ? QStringLiteral("AUTO") : mes_meta->currentData().toString();
    const Fecha hoy = servicios.hoy();
    // Months are counted as year * 12 + month - 1, so ranges across years are plain arithmetic.
    // 2024-03 is 24290; dividing by 12 gives 2024 with remainder 2, and adding 1 restores month
    // 03.
    const int mes_hoy = hoy.anio() * 12 + static_cast<int>(hoy.mes()) - 1;
    int mes_ventas = mes_hoy;
    // The last sale is preferred, then the end of the period read. With neither, the text is empty
    // and the current month stands in.
    const auto& ultima = _datos ? (_datos->modelo.ultima_venta ? _datos->modelo.ultima_venta : _datos->modelo.fin)
                                : std::optional<std::string>();
    const std::string fin = ultima.value_or(std::string());
    // Only the leading YYYY-MM is used. A shorter text, one that is not numeric or a month outside
    // 1 to 12 leaves the current month in place.
    if (fin.size() >= 7) {
        const auto a = pf::entero_desde_texto(fin.substr(0, 4));
        const auto mm = pf::entero_desde_texto(fin.substr(5, 2));
        if (a && mm && *mm >= 1 && *mm <= 12) mes_ventas = static_cast<int>(*a) * 12 + static_cast<int>(*mm) - 1;
    }
    const auto texto_mes = [](int n) { return QString::asprintf("%04d-%02d", n / 12, n % 12 + 1); };
    const int alto = std::max(mes_ventas, mes_hoy);
    // At least 24 months back are offered, and more when the last sale is older. With today in
    // 2024-03 and the last sale in 2024-01, the list runs from 2022-03 to 2024-06, the end being
    // three months ahead for future targets.
    const int bajo = std::min(mes_ventas, alto - 24);
    std::set<int> meses;
    for (int n = bajo; n <= alto + 3; ++n) meses.insert(n);
    meses.insert(mes_ventas);
    const QSignalBlocker bloqueo(mes_meta);
    mes_meta->clear();
    mes_meta->addItem("Último mes con ventas (" + texto_mes(mes_ventas) + ")", QStringLiteral("AUTO"));
    // Walks the set backwards, so the newest month comes first, below the AUTO entry at index 0.
    for (auto it = meses.rbegin(); it != meses.rend(); ++it) mes_meta->addItem(texto_mes(*it), texto_mes(*it));
    const int i = mes_meta->findData(previo);
    mes_meta->setCurrentIndex(i >= 0 ? i : 0);
}

}  // namespace ui::equipo::mi_equipo

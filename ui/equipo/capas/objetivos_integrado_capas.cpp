/*
 * Puts the OBJETIVOS and DIRECCIÓN pages into the tabs of MI EQUIPO. An installer finds its tab by
 * text, swaps the page for a new panel, adds a filter block to the header row if it has one, and
 * then runs the tab handler by hand for the tab already open. From then on a tab change enters
 * through `_cambio_obj` and new data through `_recibir`; both climb the inherited chain before a
 * link does its own part. The links share the root's combos, cards and `_datos`, which the panels
 * reach through small host objects.
 */
#include "ui/equipo/capas/objetivos_integrado_capas.hpp"
#include "ui/kit/lectura.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QTabBar>
#include <QTabWidget>

#include <algorithm>
#include <exception>
#include <set>

#include "core/plataforma/errores.hpp"
#include "core/plataforma/texto.hpp"
#include "ui/equipo/direccion_v2.hpp"
#include "ui/equipo/direccion_v3_instalacion.hpp"
#include "ui/kit/avisos.hpp"
#include "ui/kit/rueda.hpp"
#include "ui/kit/texto_qt.hpp"

namespace ui::equipo::objetivos_integrado_v1 {

namespace pf = core::plataforma;
using ui::kit::q;

// Looks only at direct items, and an item that holds a widget has no layout and is passed over.
// The header is recognised by its type and position alone: a horizontal box placed above it in the
// root layout would receive the filter blocks instead.
QHBoxLayout* fila_encabezado(QLayout* raiz) {
    if (!raiz) return nullptr;
    for (int i = 0; i < raiz->count(); ++i)
        if (auto* h = qobject_cast<QHBoxLayout*>(raiz->itemAt(i)->layout())) return h;
    return nullptr;
}

// Only the tab text is upper-cased, so `palabra` must come in capitals, accent included. Matching
// a part of the text lets a later link find a tab already renamed: "03 · DIRECCIÓN" still holds
// "DIRECCIÓN". A null widget gives -1, which callers treat as a missing tab.
int pestana_con(const QTabWidget* t, const QString& palabra) {
    if (!t) return -1;
    for (int i = 0; i < t->count(); ++i)
        if (q(pf::mayusculas(ui::kit::s(t->tabText(i)))).contains(palabra)) return i;
    return -1;
}

namespace {

// Ends an installer early; the exception is caught by the guard in that link's `instalar()`, which
// turns it into a warning.
[[noreturn]] void rechazar(const char* mensaje) { throw pf::ErrorEjecucion(mensaje); }

QString mensaje_de(const std::exception& e) { return ui::kit::explicar_error(e); }

}  // namespace

// ---- OBJETIVOS ------------------------------------------------------------------------------

void PantallaMiEquipoObjetivosBase::instalar() {
    // Stays outside the guard, so a failure that escapes the inherited step is not reported as an
    // OBJETIVOS problem.
    PanoramaV6::instalar();
    try {
        _instalar_obj();
    } catch (const std::exception& e) {
        _mostrar_aviso(QMessageBox::Warning, QStringLiteral("OBJETIVOS no integrado"),
                       mensaje_de(e) + QStringLiteral("\nSe conserva la vista anterior."));
    }
}

bool PantallaMiEquipoObjetivosBase::lector_activo() const {
    return PanoramaV6::lector_activo() || (_panel_obj && _panel_obj->lector_activo());
}

// The refusals all come before the first widget is created, so a missing piece leaves the tabs and
// the header as they were.
void PantallaMiEquipoObjetivosBase::_instalar_obj() {
    QTabWidget* t = _tabs_equipo_v2;
    if (!t || !_nav_panorama) rechazar("Falta PANORAMA V6");
    const int indice = pestana_con(t, QStringLiteral("OBJETIVOS"));
    if (indice < 0) rechazar("No existe pestaña OBJETIVOS");
    QHBoxLayout* encabezado = fila_encabezado(layout());
    if (!encabezado) rechazar("No se encontró el encabezado");

    // The panel knows nothing of the combos: it asks for the filters through the first callback,
    // and through the others it has the month and seller lists refreshed or a seller chosen. It
    // exists before the combos do, which is why those functions accept null combos.
    _panel_obj = new PanelObjetivos(
        empresa_id, [this] { return _filtros_obj(); }, this, servicios_obj,
        [this] {
            _sincronizar_meses_obj();
            _sincronizar_vendedores_obj();
        },
        [this](const QString& n) { seleccionar_vendedor_obj(n); });
    _panel_obj->meta_guardada = [this] {
        if (avisos) emit avisos->objetivo_guardado();
    };
    QWidget* anterior = t->widget(indice);
    {
        // Removing and inserting a tab can move the current index; with the signals blocked no
        // handler sees the half-made state.
        const QSignalBlocker b(t);
        t->removeTab(indice);
        // `removeTab` does not delete the page. Giving it to the screen keeps it alive, and hiding
        // it keeps it from being drawn over the rest.
        anterior->setParent(this);
        anterior->hide();
        t->insertTab(indice, _panel_obj, QStringLiteral("02 · OBJETIVOS"));
    }
    // The navigation bar is addressed with the same index as the tab widget, so both must keep
    // their tabs in the same order.
    _nav_panorama->setTabText(indice, QStringLiteral("02 · OBJETIVOS"));

    auto* bloque = new QWidget(this);
    auto* bl = new QHBoxLayout(bloque);
    bl->setContentsMargins(0, 0, 0, 0);
    bl->setSpacing(20);
    bloque->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    // The sum of the two pairs and the gap: 32 + 6 + 245 = 283 for MES, 72 + 6 + 250 = 328 for
    // VENDEDOR, and 283 + 20 + 328 = 631. Changing a width or the spacing means changing this
    // number too.
    bloque->setFixedWidth(631);
    const auto par = [&](const QString& texto, int ancho_etiqueta, int ancho_combo) {
        auto* w = new QWidget;
        w->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
        auto* l = new QHBoxLayout(w);
        l->setContentsMargins(0, 0, 0, 0);
        l->setSpacing(6);
        auto* e = new QLabel(texto);
        e->setFixedWidth(ancho_etiqueta);
        e->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        auto* c = new QComboBox;
        c->setFixedWidth(ancho_combo);
        ui::rueda_solo_con_foco(c);
        l->addWidget(e, 0);
        l->addWidget(c);
        w->setFixedWidth(ancho_etiqueta + 6 + ancho_combo);
        bl->addWidget(w);
        return c;
    };
    _mes_obj = par(QStringLiteral("MES"), 32, 245);
    _vend_obj = par(QStringLiteral("VENDEDOR"), 72, 250);
    // The months are filled in before the signals are connected, so this first selection neither
    // starts a read nor counts as a month picked by the user.
    const QDate hoy = ui::kit::fecha_qt(servicios.hoy());
    const QString actual = clave_mes(hoy);
    for (const auto& m : lista_meses(hoy)) _mes_obj->addItem(m, m);
    _mes_obj->setCurrentIndex(_mes_obj->findData(actual));
    // Goes in right after the first item of the header. The DIRECCIÓN block is inserted at the
    // same place later and pushes this one along; they do not compete for room because the tab
    // handlers show one at a time.
    encabezado->insertWidget(1, bloque, 0, Qt::AlignHCenter | Qt::AlignVCenter);
    _filtro_obj = bloque;
    bloque->hide();

    // Any index change that is not blocked counts as a choice by the user, so code that moves this
    // combo on its own must block its signals first.
    connect(_mes_obj, &QComboBox::currentIndexChanged, _panel_obj, [this] {
        _mes_obj_elegido = true;
        _panel_obj->cargar();
    });
    connect(_vend_obj, &QComboBox::currentIndexChanged, _panel_obj, [this] { _panel_obj->cargar(); });
    // The only tab connection made here, and it serves DIRECCIÓN as well: `_cambio_obj` is
    // virtual, so the call lands in the most derived link and climbs from there.
    connect(t, &QTabWidget::currentChanged, this, [this](int i) { _cambio_obj(i); });
    _temporizador_diagnostico_obj = new QTimer(this);
    _temporizador_diagnostico_obj->setInterval(400);
    connect(_temporizador_diagnostico_obj, &QTimer::timeout, this, [this] { _ocultar_diagnostico_obj(); });

    _sincronizar_vendedores_obj();
    // No signal announces the tab that is already open, so its state is set by hand. In a derived
    // screen this also reaches the DIRECCIÓN handlers before their panels exist, hence their null
    // checks.
    _cambio_obj(t->currentIndex());
}

Filtros PantallaMiEquipoObjetivosBase::_filtros_obj() const {
    // Until a month is chosen the read opens on the store's own month.
    const std::string mes = !_mes_obj          ? ui::kit::s(clave_mes(ui::kit::fecha_qt(servicios.hoy())))
                            : _mes_obj_elegido ? ui::kit::s(_mes_obj->currentData().toString())
                                               : std::string();
    // An empty seller, from a missing combo or one with no selection, is read as all sellers.
    const QString v = _vend_obj ? _vend_obj->currentData().toString() : QString();
    return {mes, v.isEmpty() ? std::string(obj::TODOS) : ui::kit::s(v)};
}

// Does nothing until a read has brought months, so the initial list stays meanwhile. A month the
// user picked is kept even if the read does not offer it: with 2024-01 and 2024-02 read and
// 2024-05 picked, the list shows all three and stays on 2024-05.
void PantallaMiEquipoObjetivosBase::_sincronizar_meses_obj() {
    if (!_mes_obj || !_panel_obj || !_panel_obj->datos || _panel_obj->datos->meses.empty()) return;
    const auto& d = *_panel_obj->datos;
    const QString elegido = _mes_obj_elegido ? _mes_obj->currentData().toString() : q(d.mes);
    std::set<QString> meses;  // "AAAA-MM" sorts as the calendar
    for (const auto& m : d.meses) meses.insert(q(m));
    if (!elegido.isEmpty()) meses.insert(elegido);
    // Without the block, refilling the combo would set `_mes_obj_elegido` and start another read,
    // which could come back here.
    const QSignalBlocker b(_mes_obj);
    // The list is rebuilt only if the number of months or some month differs; the comparison stops
    // at the first mismatch.
    bool igual = static_cast<int>(meses.size()) == _mes_obj->count();
    int i = 0;
    for (auto it = meses.begin(); igual && it != meses.end(); ++it, ++i) igual = _mes_obj->itemData(i) == *it;
    if (!igual) {
        _mes_obj->clear();
        for (const auto& m : meses) _mes_obj->addItem(m, m);
    }
    _mes_obj->setCurrentIndex(_mes_obj->findData(elegido));
}

// Merges the sellers of the root's combo with those of the last objectives read; the set drops
// names found in both. The previous choice is kept if it is still listed, otherwise the combo
// falls back to its first entry, all sellers. Signals are blocked, so the fallback alone starts no
// read.
void PantallaMiEquipoObjetivosBase::_sincronizar_vendedores_obj() {
    if (!_vend_obj) return;
    QString previo = _vend_obj->currentData().toString();
    if (previo.isEmpty()) previo = QStringLiteral("TODOS");
    const QSignalBlocker b(_vend_obj);
    _vend_obj->clear();
    _vend_obj->addItem(QStringLiteral("Todos los vendedores"), QStringLiteral("TODOS"));
    std::set<std::string> nombres;  // plain code order
    if (vendedor)
        for (int i = 0; i < vendedor->count(); ++i) {
            const QString d = vendedor->itemData(i).toString();
            if (!d.isEmpty() && d != QLatin1String("TODOS")) nombres.insert(ui::kit::s(d));
        }
    if (_panel_obj && _panel_obj->datos)
        for (const auto& f : _panel_obj->datos->vendedores) nombres.insert(f.vendedor);
    for (const auto& n : nombres) _vend_obj->addItem(q(n), q(n));
    const int i = _vend_obj->findData(previo);
    _vend_obj->setCurrentIndex(i >= 0 ? i : 0);
}

// Signals are left on here, so moving to another seller starts the panel's read through the
// combo's own connection. An unknown name changes nothing.
void PantallaMiEquipoObjetivosBase::seleccionar_vendedor_obj(const QString& nombre) {
    if (!_vend_obj) return;
    const int i = _vend_obj->findData(nombre);
    if (i >= 0) _vend_obj->setCurrentIndex(i);
}

bool PantallaMiEquipoObjetivosBase::en_objetivos() const {
    return _tabs_equipo_v2 && _panel_obj && _tabs_equipo_v2->currentWidget() == _panel_obj;
}

// OBJETIVOS asks the inherited step for the same treatment as PANORAMA, whatever the caller
// passed. `aviso` is hidden afterwards so that nothing done by that step leaves it on view.
void PantallaMiEquipoObjetivosBase::_visibilidad_diagnostico_original(bool es_panorama) {
    const bool obj = en_objetivos();
    PanoramaV6::_visibilidad_diagnostico_original(es_panorama || obj);
    if (obj && aviso) aviso->hide();
}

void PantallaMiEquipoObjetivosBase::_ocultar_diagnostico_obj() {
    // The timer and the delayed calls can fire after the user has gone to another tab, where these
    // widgets may be needed.
    if (!en_objetivos()) return;
    _visibilidad_diagnostico_original(true);
    if (aviso) aviso->hide();
}

void PantallaMiEquipoObjetivosBase::_cambio_obj(int ix) {
    if (!_panel_obj) return;
    // An index of -1 gives a null page, which matches no panel and takes the branch for leaving
    // OBJETIVOS.
    QWidget* pagina = _tabs_equipo_v2->widget(ix);
    const bool obj = pagina == _panel_obj;
    const bool panorama = _panel_panorama && pagina == _panel_panorama;
    if (_filtro_obj) _filtro_obj->setVisible(obj);
    if (obj) {
        if (_barra_panorama_header) _barra_panorama_header->hide();
        for (auto* w : _controles_originales) w->hide();
        for (auto* w : _tarjetas_anteriores) w->hide();
        if (aviso) aviso->hide();
        _ocultar_diagnostico_obj();
        // Hides the diagnostics again every 400 ms while the tab is open, with two extra passes at
        // 0 and 250 ms to cover the moments after the switch.
        _temporizador_diagnostico_obj->start();
        QTimer::singleShot(0, this, [this] { _ocultar_diagnostico_obj(); });
        QTimer::singleShot(250, this, [this] { _ocultar_diagnostico_obj(); });
        // The sellers are refreshed before the read because `cargar()` takes its filters from this
        // combo.
        _sincronizar_vendedores_obj();
        _panel_obj->cargar();
    } else {
        _temporizador_diagnostico_obj->stop();
        _visibilidad_diagnostico_original(panorama);
        // Shown for every page that is neither OBJETIVOS nor PANORAMA, DIRECCIÓN included; the
        // DIRECCIÓN handlers run later and hide it again.
        if (!panorama && aviso) aviso->show();
    }
}

void PantallaMiEquipoObjetivosBase::_recibir(std::shared_ptr<const RegistroEquipo> datos) {
    PanoramaV6::_recibir(std::move(datos));
    // The root's seller list may have changed with the new data, and it feeds this combo. `datos`
    // has been moved from by now, so nothing below may read it.
    _sincronizar_vendedores_obj();
    if (en_objetivos()) {
        if (aviso) aviso->hide();
        _visibilidad_diagnostico_original(true);
        _panel_obj->cargar();
    }
}

// ---- DIRECCIÓN V1 -------------------------------------------------------------------------

namespace {

// The V1 panel's side of the screen.
class AnfitrionV1 : public AnfitrionDireccionV1 {
public:
    // Keeps a reference to the screen, which must outlive the panel that owns this host. The lists
    // are handed out as pointers into `_datos`: null before the first load, and not to be kept
    // once other data replace that record.
    explicit AnfitrionV1(PantallaMiEquipoDireccionV1Base& p) : p_(p) {}
    const std::vector<core::servicios::equipo_direccion_v2::Alerta>* alertas() const override {
        return p_._datos ? &p_._datos->direccion.alertas : nullptr;
    }
    const std::vector<Fila>* top5() const override { return p_._datos ? &p_._datos->top5 : nullptr; }
    const std::vector<Fila>* oportunidades() const override { return p_._datos ? &p_._datos->oportunidades : nullptr; }
    std::vector<std::string> nombres_vendedores() const override {
        return p_._datos ? p_._datos->modelo.nombres_vendedores : std::vector<std::string>{};
    }
    std::int64_t empresa() const override { return p_.empresa_id; }
    pf::Fecha hoy() const override { return p_.servicios.hoy(); }
    bool explicar(const Fila& op) override {
        p_._dialogo_explicacion_v3(&op);
        return true;
    }
    void cargar() override { p_.cargar(); }
    void abrir_oportunidad(const Fila& op) override { p_._abrir_oportunidad_v1(op); }
    void registrar_asignacion(std::int64_t id, const std::string& r, const std::string& n) override {
        p_.servicios.registrar_asignacion(p_.empresa_id, id, r, n);
    }
    std::vector<core::servicios::equipo_gerencial::FilaHistorialAsignacion> historial(
        const std::string& clave) override {
        return p_.servicios.historial_asignaciones(p_.empresa_id, clave);
    }

private:
    PantallaMiEquipoDireccionV1Base& p_;
};

}  // namespace

void PantallaMiEquipoDireccionV1Base::instalar() {
    PantallaMiEquipoObjetivosBase::instalar();
    try {
        _instalar_dir();
    } catch (const std::exception& e) {
        _mostrar_aviso(QMessageBox::Warning, QStringLiteral("DIRECCIÓN no integrada"),
                       mensaje_de(e) + QStringLiteral("\nSe conserva la vista anterior."));
    }
}

// Both tab signals and page ownership are handled here, so callers need only run their own tab
// handler afterwards. `indice` must be a valid tab.
void PantallaMiEquipoDireccionV1Base::_reemplazar_pagina(int indice, QWidget* panel, const QString& texto) {
    QTabWidget* t = _tabs_equipo_v2;
    QWidget* anterior = t->widget(indice);
    // Read before the removal, which moves the selection to a neighbouring tab when the open one
    // is taken out; the index is then put back so the user stays on the same tab.
    const bool actual = t->currentIndex() == indice;
    {
        const QSignalBlocker b(t);
        t->removeTab(indice);
        anterior->setParent(this);
        anterior->hide();
        t->insertTab(indice, panel, texto);
        if (actual) t->setCurrentIndex(indice);
    }
    _nav_panorama->setTabText(indice, texto);
}

void PantallaMiEquipoDireccionV1Base::_instalar_dir() {
    if (!_tabs_equipo_v2 || !_nav_panorama) rechazar("Falta estructura base de MI EQUIPO");
    const int indice = pestana_con(_tabs_equipo_v2, QStringLiteral("DIRECCIÓN"));
    if (indice < 0) rechazar("No existe pestaña DIRECCIÓN");
    _panel_dir = new PanelDireccionV1(std::make_unique<AnfitrionV1>(*this));
    _reemplazar_pagina(indice, _panel_dir, QStringLiteral("03 · DIRECCIÓN"));
    // The swap was made with signals blocked, so an open DIRECCIÓN tab would stay unfilled without
    // this call.
    _cambio_dir(_tabs_equipo_v2->currentIndex());
}

void PantallaMiEquipoDireccionV1Base::_cambio_obj(int ix) {
    // The inherited step shows `aviso` on this tab and `_cambio_dir` hides it, so the order cannot
    // be swapped.
    PantallaMiEquipoObjetivosBase::_cambio_obj(ix);
    _cambio_dir(ix);
}

// Once a later link has replaced the V1 panel, that panel still exists but is no longer a page of
// the tabs. The comparison then fails and this handler goes quiet without being told.
void PantallaMiEquipoDireccionV1Base::_cambio_dir(int ix) {
    if (!_panel_dir || _tabs_equipo_v2->widget(ix) != _panel_dir) return;
    if (aviso) aviso->hide();
    _panel_dir->cargar_desde_controlador();
}

void PantallaMiEquipoDireccionV1Base::_recibir(std::shared_ptr<const RegistroEquipo> datos) {
    PantallaMiEquipoObjetivosBase::_recibir(std::move(datos));
    if (_panel_dir && _tabs_equipo_v2 && _tabs_equipo_v2->currentWidget() == _panel_dir)
        _panel_dir->cargar_desde_controlador();
}

bool PantallaMiEquipoDireccionV1Base::_abrir_oportunidad_v1(const Fila& op, bool avisar) {
    // Copied before any filter is touched, because `op` may belong to data that a reload replaces.
    const std::string clave = ui::kit::s(_dir_texto(op.fila["clave_oportunidad"]));
    // A chosen seller's data lack the other sellers' cases: reload for all of
    // them and select the row when those data arrive (the root's jump).
    const bool recargar = _seleccion_vendedor() != std::string(core::servicios::equipo_gerencial::TODOS);
    // The search text and the family are reset first, since either could keep the wanted row out
    // of the repainted table.
    buscar_oportunidad->clear();
    if (const int i = familia->findData(QStringLiteral("TODAS")); i >= 0) familia->setCurrentIndex(i);
    tabs->setCurrentWidget(pagina_oportunidades);
    if (recargar) {
        // Must be set before the seller changes, so the key is already waiting when the new data
        // arrive. The true returned here means the jump is under way, not that the row was found.
        _clave_pendiente = clave;
        if (const int i = vendedor->findData(QStringLiteral("TODOS")); i >= 0) vendedor->setCurrentIndex(i);
        return true;
    }
    _pintar_oportunidades();
    if (_seleccionar_oportunidad(clave)) return true;
    if (avisar)
        _mostrar_aviso(QMessageBox::Information, QStringLiteral("No encontrada"),
                       QStringLiteral("La oportunidad no está visible con los filtros actuales."));
    return false;
}

// ---- DIRECCIÓN V2 block -----------------------------------------------------------------------

void PantallaMiEquipoDireccionV2Base::instalar() {
    PantallaMiEquipoDireccionV1Base::instalar();
    try {
        // Virtual: in `PantallaMiEquipo` the same guard covers the installation of the V3 panel.
        _instalar_direccion_v2();
    } catch (const std::exception& e) {
        _mostrar_aviso(QMessageBox::Warning, QStringLiteral("DIRECCIÓN V2 no integrada"),
                       mensaje_de(e) + QStringLiteral("\nSe conserva DIRECCIÓN V1."));
    }
}

QHBoxLayout* PantallaMiEquipoDireccionV2Base::_header_principal_dir_v2() const { return fila_encabezado(layout()); }

namespace {

// The V2 panel's side of the screen.
class AnfitrionV2 : public ui::equipo::direccion_v2::AnfitrionDireccionV2 {
public:
    // Takes the V1 link because everything it uses is declared there or above it. The same
    // conditions on lifetime and pointers hold as for `AnfitrionV1`.
    explicit AnfitrionV2(PantallaMiEquipoDireccionV1Base& p) : p_(p) {}
    const std::vector<Fila>* oportunidades() const override { return p_._datos ? &p_._datos->oportunidades : nullptr; }
    const std::vector<Fila>* top5() const override { return p_._datos ? &p_._datos->top5 : nullptr; }
    std::vector<std::string> nombres_vendedores() const override {
        return p_._datos ? p_._datos->modelo.nombres_vendedores : std::vector<std::string>{};
    }
    pf::Fecha hoy() const override { return p_.servicios.hoy(); }
    bool explicar(const Fila& op) override {
        p_._dialogo_explicacion_v3(&op);
        return true;
    }
    void cargar() override { p_.cargar(); }
    // Passes false so that no message box appears; the panel gets the result and can tell the user
    // in its own way.
    bool abrir_oportunidad(const Fila& op) override { return p_._abrir_oportunidad_v1(op, false); }
    void registrar_asignacion(std::int64_t id, const std::string& r, const std::string& n) override {
        p_.servicios.registrar_asignacion(p_.empresa_id, id, r, n);
    }
    std::vector<core::servicios::equipo_gerencial::FilaHistorialAsignacion> historial(
        const std::string& clave) override {
        return p_.servicios.historial_asignaciones(p_.empresa_id, clave);
    }

private:
    PantallaMiEquipoDireccionV1Base& p_;
};

}  // namespace

PantallaMiEquipoDireccionV2Base::PanelDireccion PantallaMiEquipoDireccionV2Base::_nuevo_panel_dir_v2() {
    ++paneles_v2_construidos;
    auto* panel = new ui::equipo::direccion_v2::PanelDireccionV2(std::make_unique<AnfitrionV2>(*this));
    // The repaint function holds the bare panel pointer, so it may be called only while that panel
    // is alive.
    return {panel, [panel] { panel->cargar_desde_controlador(); }};
}

void PantallaMiEquipoDireccionV2Base::_instalar_direccion_v2() {
    _instalar_panel_direccion([this] { return _nuevo_panel_dir_v2(); });
}

// Shared by V2 and V3, which differ only in `crear`. It is called after the checks, so a refusal
// builds no panel, and a null tab widget is refused too because `pestana_con` answers -1. The page
// being replaced may be the V1 panel, which ends up hidden under the screen.
void PantallaMiEquipoDireccionV2Base::_instalar_panel_direccion(const std::function<PanelDireccion()>& crear) {
    const int indice = pestana_con(_tabs_equipo_v2, QStringLiteral("DIRECCIÓN"));
    if (indice < 0) rechazar("No existe pestaña DIRECCIÓN");
    if (!_header_principal_dir_v2()) rechazar("No se encontró encabezado principal");
    if (!_nav_panorama) rechazar("Falta estructura base de MI EQUIPO");
    PanelDireccion nuevo = crear();
    _panel_dir_v2 = nuevo.panel;
    _cargar_panel_dir_v2 = std::move(nuevo.cargar_desde_controlador);
    _reemplazar_pagina(indice, _panel_dir_v2, QStringLiteral("03 · DIRECCIÓN"));
    _crear_filtros_direccion_v2();
    // Runs last because the handler shows the filter block and fills the combos, which must exist
    // by then.
    _cambio_dir_v2(_tabs_equipo_v2->currentIndex());
}

void PantallaMiEquipoDireccionV2Base::_crear_filtros_direccion_v2() {
    QHBoxLayout* encabezado = _header_principal_dir_v2();
    if (!encabezado) rechazar("No se encontró encabezado principal");
    auto* bloque = new QWidget(this);
    auto* bl = new QHBoxLayout(bloque);
    bl->setContentsMargins(0, 0, 0, 0);
    bl->setSpacing(18);
    const auto par = [&](const QString& texto, int ancho) {
        auto* l = new QHBoxLayout;
        l->setContentsMargins(0, 0, 0, 0);
        l->setSpacing(5);
        auto* e = new QLabel(texto);
        e->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        l->addWidget(e);
        auto* c = new QComboBox;
        c->setFixedWidth(ancho);
        ui::rueda_solo_con_foco(c);
        l->addWidget(c);
        bl->addLayout(l);
        return c;
    };
    _periodo_dir_v2 = par(QStringLiteral("PERÍODO"), 150);
    _vendedor_dir_v2 = par(QStringLiteral("VENDEDOR"), 205);
    // Text and data are both copied, since the two combos are later matched by their data. The
    // periods are copied only this once; the sellers are copied again at each synchronisation.
    if (periodo)
        for (int i = 0; i < periodo->count(); ++i) _periodo_dir_v2->addItem(periodo->itemText(i), periodo->itemData(i));
    // The fixed parts take 150 + 205 for the combos, 2 × 5 inside the pairs and 18 between them,
    // 383 in all, which leaves 127 for the two labels.
    bloque->setFixedWidth(510);
    encabezado->insertWidget(1, bloque, 0, Qt::AlignHCenter | Qt::AlignVCenter);
    bloque->hide();
    _filtro_dir_v2 = bloque;
    connect(_periodo_dir_v2, &QComboBox::currentIndexChanged, this, [this](int i) { _aplicar_periodo_dir_v2(i); });
    connect(_vendedor_dir_v2, &QComboBox::currentIndexChanged, this, [this](int i) { _aplicar_vendedor_dir_v2(i); });
    _sincronizar_filtros_dir_v2();
}

// Copies the state of the root's combos into the header block; `_aplicar_periodo_dir_v2` and
// `_aplicar_vendedor_dir_v2` carry it the other way. The blockers keep the two directions from
// calling each other. A value that is not found falls back to the first entry. One null check is
// enough because both combos are created together.
void PantallaMiEquipoDireccionV2Base::_sincronizar_filtros_dir_v2() {
    if (!_vendedor_dir_v2) return;
    {
        const QSignalBlocker b(_periodo_dir_v2);
        const int i = periodo ? _periodo_dir_v2->findData(periodo->currentData()) : -1;
        _periodo_dir_v2->setCurrentIndex(i >= 0 ? i : 0);
    }
    QString elegido = vendedor ? vendedor->currentData().toString() : QString();
    if (elegido.isEmpty()) elegido = QStringLiteral("TODOS");
    const QSignalBlocker b(_vendedor_dir_v2);
    _vendedor_dir_v2->clear();
    if (vendedor)
        for (int i = 0; i < vendedor->count(); ++i)
            _vendedor_dir_v2->addItem(vendedor->itemText(i), vendedor->itemData(i));
    const int i = _vendedor_dir_v2->findData(elegido);
    _vendedor_dir_v2->setCurrentIndex(i >= 0 ? i : 0);
}

void PantallaMiEquipoDireccionV2Base::_aplicar_periodo_dir_v2(int) {
    if (!periodo || !_periodo_dir_v2) return;
    // Looked up by its data and not by the index received, so the two lists need not share
    // positions. If the root has no such period, its selection stays as it is.
    const int i = periodo->findData(_periodo_dir_v2->currentData());
    if (i >= 0 && i != periodo->currentIndex()) periodo->setCurrentIndex(i);
}

void PantallaMiEquipoDireccionV2Base::_aplicar_vendedor_dir_v2(int) {
    if (!vendedor || !_vendedor_dir_v2) return;
    const int i = vendedor->findData(_vendedor_dir_v2->currentData());
    if (i >= 0 && i != vendedor->currentIndex()) vendedor->setCurrentIndex(i);
}

void PantallaMiEquipoDireccionV2Base::_cambio_obj(int ix) {
    // The inherited handlers go first: they may show `aviso`, which `_cambio_dir_v2` then hides on
    // DIRECCIÓN.
    PantallaMiEquipoDireccionV1Base::_cambio_obj(ix);
    _cambio_dir_v2(ix);
}

void PantallaMiEquipoDireccionV2Base::_cambio_dir_v2(int ix) {
    if (!_panel_dir_v2) return;
    QWidget* pagina = _tabs_equipo_v2->widget(ix);
    const bool dir = pagina == _panel_dir_v2;
    if (_filtro_dir_v2) _filtro_dir_v2->setVisible(dir);
    if (dir) {
        if (_barra_panorama_header) _barra_panorama_header->hide();
        if (_filtro_obj) _filtro_obj->hide();
        for (auto* w : _controles_originales) w->hide();
        if (lectura_gerencial) lectura_gerencial->hide();
        if (aviso) aviso->hide();
        for (auto* tarjeta : tarjetas) {
            // The heights are stored only the first time a card is seen. A card with a maximum of
            // 120 is saved with 120 and cut to 76; storing it again on the next visit would save
            // 76 and the card would never regain its height.
            const bool conocida = std::ranges::any_of(_tarjetas_altura_dir_v2,
                                                      [tarjeta](const auto& e) { return e.first.data() == tarjeta; });
            if (!conocida)
                _tarjetas_altura_dir_v2.push_back(
                    {QPointer<QWidget>(tarjeta), {tarjeta->minimumHeight(), tarjeta->maximumHeight()}});
            tarjeta->setMaximumHeight(76);
        }
        _sincronizar_filtros_dir_v2();
        if (_cargar_panel_dir_v2) _cargar_panel_dir_v2();
    } else {
        for (auto& [tarjeta, alturas] : _tarjetas_altura_dir_v2) {
            if (!tarjeta) continue;  // gone with its parent
            tarjeta->setMinimumHeight(alturas.first);
            tarjeta->setMaximumHeight(alturas.second);
        }
        // OBJETIVOS and PANORAMA do not get `lectura_gerencial` back on leaving DIRECCIÓN; the
        // other pages do.
        const bool propia = (_panel_obj && pagina == _panel_obj) || (_panel_panorama && pagina == _panel_panorama);
        if (!propia && lectura_gerencial) lectura_gerencial->show();
    }
}

void PantallaMiEquipoDireccionV2Base::_recibir(std::shared_ptr<const RegistroEquipo> datos) {
    PantallaMiEquipoDireccionV1Base::_recibir(std::move(datos));
    // Runs whichever tab is open, so the block already matches the root's sellers when DIRECCIÓN
    // is next shown.
    _sincronizar_filtros_dir_v2();
    if (_panel_dir_v2 && _tabs_equipo_v2 && _tabs_equipo_v2->currentWidget() == _panel_dir_v2) {
        if (lectura_gerencial) lectura_gerencial->hide();
        if (_cargar_panel_dir_v2) _cargar_panel_dir_v2();
    }
}

// ---- DIRECCIÓN V3 ----------------------------------------------------------------------------

PantallaMiEquipoDireccionV2Base::PanelDireccion PantallaMiEquipo::_nuevo_panel_dir_v3() {
    namespace d3 = ui::equipo::direccion_v3;
    auto* panel = new d3::PanelDireccionV3(std::make_unique<d3::AnfitrionMiEquipo>(*this));
    return {panel, [panel] { panel->cargar_desde_controlador(); }};
}

// Replaces only the panel factory. `_panel_dir_v2` and `_panel_dir_v3` end up naming the same
// widget, which is why the inherited handlers serve V3 unchanged.
void PantallaMiEquipo::_instalar_direccion_v2() {
    _instalar_panel_direccion([this] {
        PanelDireccion p = _nuevo_panel_dir_v3();
        _panel_dir_v3 = p.panel;
        return p;
    });
}

// The inherited step first paints what is already loaded; a load is then requested if there are
// unread saves or no data at all. The two cases exclude each other, since one needs `_datos` and
// the other its absence.
void PantallaMiEquipo::_cambio_dir_v2(int ix) {
    PantallaMiEquipoDireccionV2Base::_cambio_dir_v2(ix);
    if (!_panel_dir_v2 || _tabs_equipo_v2->widget(ix) != _panel_dir_v2) return;
    // Its counts and cards follow the screen's own saves: one read after them.
    if (_datos && _guardado_sin_releer && !_lector->activa()) {
        // Lowered before the load is queued, so one batch of saves causes one read. If a read is
        // already running, the flag stays up and is looked at again on the next visit.
        _guardado_sin_releer = false;
        // Waits for the event loop, so the load starts after the tab change has finished; with
        // `this` as context it is dropped if the screen is destroyed first.
        QTimer::singleShot(0, this, [this] { cargar(); });
        return;
    }
    if (!_datos && !_dir_v3_carga_solicitada) {
        // Keeps repeated visits from queuing more loads while the first is pending; it is lowered
        // in `_recibir`.
        _dir_v3_carga_solicitada = true;
        QTimer::singleShot(0, this, [this] { cargar(); });
    }
}

void PantallaMiEquipo::_recibir(std::shared_ptr<const RegistroEquipo> datos) {
    PantallaMiEquipoDireccionV2Base::_recibir(std::move(datos));
    _dir_v3_carga_solicitada = false;
    if (_panel_dir_v2 && _tabs_equipo_v2 && _tabs_equipo_v2->currentWidget() == _panel_dir_v2 && _cargar_panel_dir_v2)
        _cargar_panel_dir_v2();
}

}  // namespace ui::equipo::objetivos_integrado_v1

/*
 * Replaces, inserts and removes pages of the tab widget at install time, then keeps header,
 * filters and panels matched to the current tab. The panel installers connect a handler to
 * `currentChanged` and call it once by hand for the tab already showing. On a later change the
 * handlers run in connection order over shared records of hidden widgets, so what an earlier one
 * gives back a later one may hide again. New data come through `_recibir`, inherited part first,
 * and then reach the visible panel. A request to open a case waits in `_abrir_opp_pendiente` until
 * the panel can focus it.
 */
#include "ui/equipo/capas/oportunidades_integrado_base_enlaces.hpp"

#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>

#include <algorithm>
#include <exception>
#include <set>
#include <type_traits>

#include "core/plataforma/errores.hpp"
#include "core/plataforma/texto.hpp"
#include "ui/kit/avisos.hpp"
#include "ui/kit/lectura.hpp"
#include "ui/kit/texto_qt.hpp"
#include "ui/seguimiento/seguimiento_vista.hpp"

namespace ui::equipo::oportunidades {

namespace pf = core::plataforma;
using ui::kit::q;
using ui::kit::s;

int pestana_con(const QTabWidget* t, const QString& palabra) {
    return ui::equipo::objetivos_integrado_v1::pestana_con(t, palabra);
}

bool panel_es_ancestro(const QWidget* panel, const QWidget* widget) {
    if (!panel || !widget) return false;
    // `isAncestorOf` is false for the widget itself, so equality is tested apart.
    return panel == widget || panel->isAncestorOf(widget);
}

Registro registro_de(const ui::ReferenciaOportunidad& ref) {
    Registro r;
    for (auto it = ref.cbegin(); it != ref.cend(); ++it) r.poner(s(it.key()), ui::kit::valor_core(it.value()));
    return r;
}

namespace {

// Marked `[[noreturn]]` so that the installers can use a checked pointer or index right after the
// test without a return of their own.
[[noreturn]] void rechazar(const char* mensaje) { throw pf::ErrorEjecucion(mensaje); }

QString mayus(const QString& t) { return q(pf::mayusculas(s(t))); }

// Selects the tab on the tab widget, then on the bar (whose own change
// handler would only select the same index again).
void seleccionar(QTabWidget* t, QTabBar* nav, int i) {
    // Emits `currentChanged`, and so runs the tab handlers before returning, only when `i` is not
    // yet current. A caller that wants a reload on the tab already showing must ask the panel for
    // it.
    t->setCurrentIndex(i);
    if (nav && i < nav->count() && nav->currentIndex() != i) {
        const QSignalBlocker b(nav);
        nav->setCurrentIndex(i);
    }
}

// The bar points at the tab widget's current tab again after a change of its tabs.
void alinear_barra(QTabWidget* t, QTabBar* nav) {
    if (!nav || t->currentIndex() >= nav->count()) return;
    const QSignalBlocker b(nav);
    nav->setCurrentIndex(t->currentIndex());
}

// Takes the tab at `i` out of both bars; its page stays alive, hidden, as a child of `pantalla`.
QWidget* quitar_pestana(QTabWidget* t, QTabBar* nav, int i, QWidget* pantalla) {
    // Read before the removal: afterwards index `i` names the following page.
    QWidget* pagina = t->widget(i);
    {
        // `QSignalBlocker` accepts a null `nav`. Just the bar is silenced: if the removal changes
        // the tab widget's current tab, its own `currentChanged` still reaches the handlers
        // connected so far.
        const QSignalBlocker b(nav);
        t->removeTab(i);
        if (nav && i < nav->count()) nav->removeTab(i);
    }
    if (pagina) {
        pagina->setParent(pantalla);
        // The explicit hide matters when the page is reparented before the screen is first shown:
        // a child that was not hidden explicitly would appear together with its parent.
        pagina->hide();
    }
    alinear_barra(t, nav);
    return pagina;
}

// The new text must keep the tab's keyword, because later lookups through `pestana_con` search the
// tab widget's text, not a stored index.
void renombrar(QTabWidget* t, QTabBar* nav, int i, const QString& texto) {
    t->setTabText(i, texto);
    if (nav && i < nav->count()) nav->setTabText(i, texto);
}

// The title labels and the ACTUALIZAR button of the root's header, each
// once, labels first, leaving out what lies inside `fuera`.
std::vector<QPointer<QWidget>> encabezado_heredado(QWidget* pantalla, const QWidget* fuera) {
    // Compared with trimmed, upper-cased text, so the entries must be in capitals. Inner spaces
    // are not collapsed, which is why the "03 / PERSONAS" title is listed with one space and with
    // two around the slash.
    static const QString titulos[] = {QStringLiteral("¿CÓMO ESTÁ NUESTRO EQUIPO?"),
                                      QStringLiteral("03 / PERSONAS Y RESULTADOS"),
                                      QStringLiteral("DESEMPEÑO → METAS → SEÑALES → RESPONSABILIDADES → RESULTADOS."),
                                      QStringLiteral("03  /  PERSONAS Y RESULTADOS")};
    std::vector<QPointer<QWidget>> lista;
    std::set<const QWidget*> vistos;
    for (auto* l : pantalla->findChildren<QLabel*>()) {
        if (panel_es_ancestro(fuera, l) || vistos.count(l)) continue;
        const QString t = mayus(l->text().trimmed());
        if (std::find(std::begin(titulos), std::end(titulos), t) == std::end(titulos)) continue;
        vistos.insert(l);
        lista.emplace_back(l);
    }
    for (auto* b : pantalla->findChildren<QPushButton*>()) {
        if (panel_es_ancestro(fuera, b) || vistos.count(b)) continue;
        // Both the object name and the text must match, so an ACTUALIZAR button with another
        // object name is left out.
        if (b->objectName() != QLatin1String("eqBoton") || mayus(b->text().trimmed()) != QLatin1String("ACTUALIZAR"))
            continue;
        vistos.insert(b);
        lista.emplace_back(b);
    }
    return lista;
}

// The results panel's side of the screen.
class AnfitrionResultadosPantalla : public AnfitrionResultados {
public:
    // Keeps a reference, not a copy, so each call reads the screen's present state. The screen
    // owns this object through `anfitrion_resultados_`, so the reference stays valid for its whole
    // life.
    explicit AnfitrionResultadosPantalla(const ui::equipo::mi_equipo::PantallaMiEquipo& p) : p_(p) {}
    std::int64_t empresa_id() const override { return p_.empresa_id; }
    std::uint64_t generacion_datos() const override { return p_._secuencia; }
    std::vector<Registro> supervision() const override {
        // Built anew on each call; before the first data arrive the result is an empty list, not
        // an error.
        std::vector<Registro> filas;
        if (p_._datos)
            for (const auto& f : p_._datos->supervision) filas.push_back(f.fila);
        return filas;
    }

private:
    const ui::equipo::mi_equipo::PantallaMiEquipo& p_;
};

}  // namespace

// ---- Link 7: OPORTUNIDADES ------------------------------------------------------------------

void PantallaMiEquipoRendimientoBase::instalar() {
    BaseMiEquipo::instalar();
    _instalar_oportunidades_unificadas();
}

void PantallaMiEquipoRendimientoBase::_instalar_oportunidades_unificadas() {
    QTabWidget* t = _tabs_equipo_v2;
    QTabBar* nav = _nav_panorama;
    // These checks come before anything is built or renamed, so a rejected screen still has its
    // tabs as the inherited step left them.
    if (!t || !nav) rechazar("Falta PANORAMA V6");
    const int indice = pestana_con(t, QStringLiteral("OPORTUNIDADES"));
    if (indice < 0) rechazar("No existe pestaña OPORTUNIDADES");

    AnfitrionPanel a;
    // Asked through a callback on each use, so the panel sees every later load. `empresa_id` below
    // is copied once instead and keeps the value it has at installation.
    a.datos = [this] { return _datos; };
    a.secuencia = [this] { return _secuencia; };
    a.empresa_id = empresa_id;
    a.abrir_agenda = [this] { emit abrir_agenda(); };
    a.abrir_agenda_cliente = [this](const QString& cliente, const QString& clave, qint64 oportunidad_id) {
        emit abrir_agenda_cliente(cliente, clave, oportunidad_id);
    };
    a.actualizar_cache_local = [this](const op::Fila& r) { _actualizar_cache_local(r); };
    a.refrescar_seguimiento = [this] { _refrescar_seguimiento_integrado(); };
    a.gestion_registrada = [this] {
        // Set before the notifier is tested, so a save is marked even when there is no notifier to
        // tell.
        _guardado_sin_releer = true;
        if (!avisos) return;
        // Other screens reload; this one already shows the change.
        _ignorar_aviso_gestion = true;
        // The flag is up just while the signal is being delivered, so it covers slots called
        // directly; a slot reached through a queued connection would run after it is down again.
        emit avisos->gestion_registrada();
        _ignorar_aviso_gestion = false;
    };
    _panel_opp_uni = new PanelOportunidadesUnificadas(std::move(a), this, servicios_opp, dialogos);
    _reemplazar_pagina(indice, _panel_opp_uni, QStringLiteral("04 · OPORTUNIDADES"));

    // Done before the handler below is connected, so this removal cannot run `_cambio_opp_uni`
    // while the page set is still changing.
    if (const int i = pestana_con(t, QStringLiteral("SUPERVISIÓN")); i >= 0) quitar_pestana(t, nav, i, this);
    // Looked up after the removal, which moves the later tabs down by one: with SUPERVISIÓN at 4
    // and RESULTADOS at 5, RESULTADOS is now found at 4.
    if (const int i = pestana_con(t, QStringLiteral("RESULTADOS")); i >= 0)
        renombrar(t, nav, i, QStringLiteral("05 · RESULTADOS"));

    // Earlier code reaches the opportunities page by these names.
    pagina_oportunidades = _panel_opp_uni;
    // The panel's table is a view: the name follows it once the screen's own
    // table is one too (until then it keeps the replaced page's table, whose
    // rows no panel action reads).
    [](auto*& nombre, QTableView* vista) {
        // The lambda is generic so that the condition depends on the type of `nombre`. For a
        // pointer to a more derived class, such as `QTableWidget*`, the assignment is discarded
        // instead of failing to compile.
        if constexpr (std::is_assignable_v<decltype(nombre)&, QTableView*>) nombre = vista;
    }(tabla_oportunidades, _panel_opp_uni->tabla);
    buscar_oportunidad = _panel_opp_uni->buscar;
    familia = _panel_opp_uni->familia;

    connect(t, &QTabWidget::currentChanged, this, [this](int ix) { _seguro([&] { _cambio_opp_uni(ix); }); });
    // `currentChanged` reports changes only, so the tab already showing is handled here. This call
    // is not wrapped in `_seguro`: an error in it leaves the installer.
    _cambio_opp_uni(t->currentIndex());
}

// No exception leaves this function, which matters because its callers run from Qt signals and
// timers. The inner blocks swallow a failure while describing or showing the error itself.
void PantallaMiEquipoRendimientoBase::_seguro(const std::function<void()>& cuerpo) {
    try {
        cuerpo();
    } catch (const std::exception& e) {
        try {
            _mostrar_aviso(QMessageBox::Critical, QStringLiteral("MI EQUIPO"), ui::kit::describir_error(e));
        } catch (...) {
        }
    } catch (...) {
        try {
            _mostrar_aviso(QMessageBox::Critical, QStringLiteral("MI EQUIPO"), ui::kit::describir_error_actual());
        } catch (...) {
        }
    }
}

void PantallaMiEquipoRendimientoBase::_programar_carga() {
    // Raised at once, not when the timer fires, so that tab changes and open requests in between
    // see it and do not queue a second load. `_recibir` lowers it.
    _opp_uni_carga_solicitada = true;
    QTimer::singleShot(0, this, [this] { _seguro([this] { cargar(); }); });
}

// Keeps no record of what was visible, unlike `_superior_resultados`; showing these widgets again
// is left to others.
void PantallaMiEquipoRendimientoBase::_ocultar_superior() {
    for (auto* w : tarjetas)
        if (w) w->hide();
    if (lectura_gerencial) lectura_gerencial->hide();
    if (aviso) aviso->hide();
}

bool PantallaMiEquipoRendimientoBase::_pestana_sin_superior() const {
    return _panel_opp_uni && _tabs_equipo_v2 && _tabs_equipo_v2->currentWidget() == _panel_opp_uni;
}

// Passes true, as for PANORAMA, also on tabs that hide the header. The test is the virtual
// `_pestana_sin_superior`, so a later link adds its own tabs by overriding that alone.
void PantallaMiEquipoRendimientoBase::_visibilidad_diagnostico_original(bool es_panorama) {
    // Deferred revisions of the earlier links would show it again otherwise.
    BaseMiEquipo::_visibilidad_diagnostico_original(es_panorama || _pestana_sin_superior());
}

// Runs on every tab change, first in this chain. For any other tab it gives the header filters
// back, and the handlers of links 9 and 10 hide them again where their pages need it. An index of
// -1 yields a null page, which counts as another tab.
void PantallaMiEquipoRendimientoBase::_cambio_opp_uni(int ix) {
    if (!_panel_opp_uni || !_tabs_equipo_v2) return;
    const bool activo = _tabs_equipo_v2->widget(ix) == _panel_opp_uni;
    _filtros_superiores_oportunidades(activo);
    if (!activo) return;
    _ocultar_superior();
    // Without data the first visit just schedules a load, and `_recibir` fills the panel when it
    // ends. If a load is already requested, the panel is called at once even though there are no
    // data yet.
    if (!_datos && !_opp_uni_carga_solicitada) {
        _programar_carga();
        return;
    }
    _panel_opp_uni->cargar_desde_controlador();
}

// Hides the period, seller and cut-off filters with their labels, or gives them back as they were.
// The two `_opp_` records double as state: filled means hidden by this method, empty means nothing
// to give back.
void PantallaMiEquipoRendimientoBase::_filtros_superiores_oportunidades(bool ocultar) {
    std::vector<QWidget*> principales;
    for (QWidget* w : {static_cast<QWidget*>(periodo), static_cast<QWidget*>(vendedor), static_cast<QWidget*>(corte)})
        if (w) principales.push_back(w);
    // Visibility is recorded as the widget's own flag (not hidden), so that a
    // widget recorded while the screen or a parent was hidden is not hidden
    // for good when it is given back.
    if (ocultar) {
        // Recorded on the first hide only, since handlers of several links may ask for it in a
        // row. The first call stores true for a visible filter and hides it; recording again would
        // store false, and giving it back would leave it hidden.
        if (_opp_estado_filtros_superiores.empty()) {
            std::vector<QWidget*> candidatos = principales;
            for (auto* l : findChildren<QLabel*>()) {
                const QString t = mayus(l->text().trimmed());
                if (t == QStringLiteral("PERÍODO") || t == QLatin1String("PERIODO") || t == QLatin1String("VENDEDOR"))
                    candidatos.push_back(l);
            }
            std::set<const QWidget*> vistos;
            for (auto* w : candidatos)
                if (vistos.insert(w).second) _opp_estado_filtros_superiores.emplace_back(w, !w->isHidden());
        }
        // The nearest common ancestor of the principal filters below the screen.
        QWidget* contenedor = nullptr;
        // Each chain runs from a filter's parent upwards and stops below the screen, so the screen
        // itself can never be chosen as the container.
        std::vector<std::vector<QWidget*>> cadenas;
        for (auto* w : principales) {
            std::vector<QWidget*> cadena;
            for (QWidget* p = w->parentWidget(); p && p != this; p = p->parentWidget()) cadena.push_back(p);
            cadenas.push_back(std::move(cadena));
        }
        if (!cadenas.empty())
            for (auto* candidato : cadenas.front()) {
                // The front chain is walked from the nearest ancestor, so the first match is the
                // closest common one: chains {A, C} and {B, C} give C. With a single filter the
                // range is empty, `all_of` is true and its direct parent is taken. The check for
                // no chains above keeps `begin() + 1` valid.
                const bool comun = std::all_of(cadenas.begin() + 1, cadenas.end(), [candidato](const auto& c) {
                    return std::find(c.begin(), c.end(), candidato) != c.end();
                });
                if (comun) {
                    contenedor = candidato;
                    break;
                }
            }
        // When the filters meet only at the tab widget, hiding it would take every page away. No
        // container is used then, and the filters are hidden one by one below.
        if (contenedor == _tabs_equipo_v2) contenedor = nullptr;
        if (contenedor && contenedor != _panel_opp_uni) {
            // Same rule as for the filters: a repeated hide must not replace the recorded
            // visibility with the hidden state this method caused.
            if (!_opp_contenedor_contexto_superior)
                _opp_contenedor_contexto_superior = std::pair{QPointer<QWidget>(contenedor), !contenedor->isHidden()};
            contenedor->hide();
        }
        for (auto& [w, visible] : _opp_estado_filtros_superiores)
            if (w) w->hide();
        return;
    }
    if (_opp_contenedor_contexto_superior) {
        if (auto& [w, visible] = *_opp_contenedor_contexto_superior; w) w->setVisible(visible);
        _opp_contenedor_contexto_superior.reset();
    }
    for (auto& [w, visible] : _opp_estado_filtros_superiores)
        if (w) w->setVisible(visible);
    // Emptied so that the next hide records the visibility of that moment instead of reusing this
    // one.
    _opp_estado_filtros_superiores.clear();
    // A tab with its own filters hid the original ones before this handler
    // ran: what was given back stays hidden there, so one band shows.
    if (_pagina_con_filtros_propios(_tabs_equipo_v2 ? _tabs_equipo_v2->currentWidget() : nullptr))
        for (auto* w : _controles_originales)
            if (w) w->hide();
}

bool PantallaMiEquipoRendimientoBase::_pagina_con_filtros_propios(const QWidget* pagina) const {
    // The null test is needed because a panel pointer may be null too, and a null page would then
    // compare equal to it.
    return pagina &&
           (pagina == _panel_panorama || pagina == _panel_obj || pagina == _panel_dir || pagina == _panel_dir_v2);
}

void PantallaMiEquipoRendimientoBase::_pintar_oportunidades() {
    if (!_panel_opp_uni) {
        BaseMiEquipo::_pintar_oportunidades();
        return;
    }
    // Repaints just while the tab shows; a panel in the background is loaded by the tab handler
    // when the user comes back to it.
    if (_tabs_equipo_v2 && _tabs_equipo_v2->currentWidget() == _panel_opp_uni)
        _panel_opp_uni->cargar_desde_controlador();
}

void PantallaMiEquipoRendimientoBase::_recibir(std::shared_ptr<const RegistroEquipo> datos) {
    // Goes first so that `_datos` is already the new load when the panel below reads it. `datos`
    // is moved from and must not be used after this line.
    BaseMiEquipo::_recibir(std::move(datos));
    _opp_uni_carga_solicitada = false;
    if (_panel_opp_uni && _tabs_equipo_v2 && _tabs_equipo_v2->currentWidget() == _panel_opp_uni) {
        // The root has just shown its notice again for the new data.
        _ocultar_superior();
        _panel_opp_uni->cargar_desde_controlador();
    }
    // Put off to the next turn of the event loop, when the `_recibir` overrides of the later links
    // have also finished with the new data.
    if (_abrir_opp_pendiente && !_abrir_opp_pendiente->isEmpty())
        QTimer::singleShot(0, this, [this] { _seguro([this] { _resolver_abrir_oportunidad_pendiente(); }); });
}

bool PantallaMiEquipoRendimientoBase::abrir_oportunidad(const ui::ReferenciaOportunidad& ref) {
    // Stored before the tab is selected, because the selection runs the handlers and may start a
    // load whose `_recibir` looks for this request.
    _abrir_opp_pendiente = ref;
    QTabWidget* t = _tabs_equipo_v2;
    const int i = pestana_con(t, QStringLiteral("OPORTUNIDADES"));
    if (i < 0) {
        _mostrar_aviso(QMessageBox::Warning, QStringLiteral("Abrir oportunidad"),
                       QStringLiteral("No se encontró la pestaña OPORTUNIDADES."));
        return false;
    }
    seleccionar(t, _nav_panorama, i);
    if (!_datos) {
        // Selecting the tab may have requested the load already through `_cambio_opp_uni`. If the
        // tab was current before, no handler ran and the load is requested here.
        if (!_opp_uni_carga_solicitada) _programar_carga();
        return true;
    }
    // The case is searched in the panel, so the panel is brought up to date first; on a tab that
    // was already current no handler has done it.
    if (_panel_opp_uni) _panel_opp_uni->cargar_desde_controlador();
    return _resolver_abrir_oportunidad_pendiente();
}

// The result says whether this screen took the request, not whether the case was found: the value
// of `abrir_oportunidad` is dropped, and false means there is no opportunities panel.
bool PantallaMiEquipoRendimientoBase::_abrir_en_oportunidades(const ui::ReferenciaOportunidad& ref, bool recargar) {
    if (!_panel_opp_uni) return false;
    if (!recargar) {
        abrir_oportunidad(ref);
        return true;
    }
    // The data of one seller lack the others' cases: the focus follows the reload.
    _abrir_opp_pendiente = ref;
    if (const int i = pestana_con(_tabs_equipo_v2, QStringLiteral("OPORTUNIDADES")); i >= 0)
        seleccionar(_tabs_equipo_v2, _nav_panorama, i);
    cargar();
    return true;
}

bool PantallaMiEquipoRendimientoBase::_resolver_abrir_oportunidad_pendiente() {
    if (!_abrir_opp_pendiente || _abrir_opp_pendiente->isEmpty() || !_panel_opp_uni) return false;
    // A failed focus keeps the request pending, so the next data received try it again. It is
    // cleared only after success.
    if (!_panel_opp_uni->enfocar_oportunidad(registro_de(*_abrir_opp_pendiente))) return false;
    _abrir_opp_pendiente.reset();
    return true;
}

void PantallaMiEquipoRendimientoBase::_actualizar_cache_local(const op::Fila& r) {
    if (!_datos) return;
    const std::int64_t id = op::id_o_cero(r.fila["oportunidad_id"]);
    if (id == 0) return;  // rows without an id are never saved
    // The record was built mutable for this screen and is only touched on
    // the interface thread; its load number stays, so no panel rebuilds.
    auto& registro = const_cast<RegistroEquipo&>(*_datos);
    // Both lists are walked to the end without stopping at a match, because one opportunity can
    // appear in either or in both and the copies must agree. Just the three keys below change; the
    // rest of each record stays as loaded.
    for (auto* lista : {&registro.oportunidades, &registro.supervision})
        for (auto& f : *lista) {
            if (op::id_o_cero(f.fila["oportunidad_id"]) != id) continue;
            for (const char* clave : {"responsable", "estado", "proxima_gestion"}) f.fila.poner(clave, r.fila[clave]);
        }
}

// ---- Link 8: active-tab painting ---------------------------------------------------------------

void PantallaMiEquipoResultadosBase::instalar() {
    PantallaMiEquipoRendimientoBase::instalar();
    // Connected after the handler of link 7, so header and filters are already settled when this
    // one runs.
    if (_tabs_equipo_v2)
        connect(_tabs_equipo_v2, &QTabWidget::currentChanged, this,
                [this](int ix) { _seguro([&] { _rendimiento_tab_activa(ix); }); });
}

// Falls back to the root's `tabs` when there is no V6 tab widget. With no current tab the text is
// empty, so the keyword tests of the painters fail and nothing is painted.
QString PantallaMiEquipoResultadosBase::_texto_tab_activa() const {
    const QTabWidget* t = _tabs_equipo_v2 ? _tabs_equipo_v2 : tabs;
    if (!t || t->currentIndex() < 0) return {};
    return mayus(t->tabText(t->currentIndex()));
}

void PantallaMiEquipoResultadosBase::_pintar_panorama() {
    if (!_panel_panorama) PantallaMiEquipoRendimientoBase::_pintar_panorama();
}

void PantallaMiEquipoResultadosBase::_pintar_objetivos() {
    if (!_panel_obj && _texto_tab_activa().contains(QStringLiteral("OBJETIVOS")))
        PantallaMiEquipoRendimientoBase::_pintar_objetivos();
}

void PantallaMiEquipoResultadosBase::_pintar_direccion() {
    if (!_panel_dir_v2 && _texto_tab_activa().contains(QStringLiteral("DIRECCIÓN")))
        PantallaMiEquipoRendimientoBase::_pintar_direccion();
}

void PantallaMiEquipoResultadosBase::_pintar_supervision() {
    // Tests the opportunities panel, not one of its own, because installing that panel is what
    // removes the SUPERVISIÓN tab.
    if (!_panel_opp_uni && _texto_tab_activa().contains(QStringLiteral("SUPERVISIÓN")))
        PantallaMiEquipoRendimientoBase::_pintar_supervision();
}

void PantallaMiEquipoResultadosBase::_pintar_resultados() {
    // No panel test here: the override in link 9 sends the call to its panel when there is one and
    // comes here otherwise.
    if (_texto_tab_activa().contains(QStringLiteral("RESULTADOS")))
        PantallaMiEquipoRendimientoBase::_pintar_resultados();
}

void PantallaMiEquipoResultadosBase::_actualizar_meses() {
    if (!_panel_obj) PantallaMiEquipoRendimientoBase::_actualizar_meses();
}

void PantallaMiEquipoResultadosBase::_rendimiento_tab_activa(int) {
    if (!_datos) return;
    const QString activa = _texto_tab_activa();
    if (activa.contains(QStringLiteral("RESULTADOS"))) {
        // A virtual call, so with link 9 installed it reaches the hosted results panel rather than
        // the older page.
        _pintar_resultados();
        return;
    }
    if (activa.contains(QStringLiteral("OPORTUNIDADES")) && _panel_opp_uni) {
        // The guarded pointer turns null if the panel is destroyed before the timer fires, and
        // `this` as context drops the call if the screen goes first.
        QPointer<PanelOportunidadesUnificadas> panel = _panel_opp_uni;
        QTimer::singleShot(0, this, [this, panel] {
            if (panel) _seguro([&] { panel->cargar_desde_controlador(); });
        });
    }
}

// ---- Link 9: RESULTADOS hosted ------------------------------------------------------------------

void PantallaMiEquipoSeguimientoBase::instalar() {
    PantallaMiEquipoResultadosBase::instalar();
    _instalar_resultados_v1();
}

void PantallaMiEquipoSeguimientoBase::_instalar_resultados_v1() {
    QTabWidget* t = _tabs_equipo_v2;
    if (!t || !_nav_panorama) rechazar("Falta PANORAMA V6");
    const int indice = pestana_con(t, QStringLiteral("RESULTADOS"));
    if (indice < 0) rechazar("No existe pestaña RESULTADOS");
    // Created before the panel and kept in a member, because the panel receives a raw pointer to
    // it.
    anfitrion_resultados_ = std::make_unique<AnfitrionResultadosPantalla>(*this);
    _panel_resultados_v1 = new PanelResultadosV1(anfitrion_resultados_.get(), this, servicios_res);
    _reemplazar_pagina(indice, _panel_resultados_v1, QStringLiteral("05 · RESULTADOS"));
    _res_encabezado_heredado = encabezado_heredado(this, nullptr);
    connect(t, &QTabWidget::currentChanged, this, [this](int ix) { _seguro([&] { _cambio_resultados_v1(ix); }); });
    _cambio_resultados_v1(t->currentIndex());
}

void PantallaMiEquipoSeguimientoBase::_superior_resultados(bool ocultar) {
    if (ocultar) {
        // `_recibir` hides again while the tab stays open, so a filled record is kept; a second
        // recording would note every widget as hidden.
        if (_res_estado_superior.empty()) {
            std::vector<QWidget*> widgets(tarjetas.begin(), tarjetas.end());
            widgets.push_back(lectura_gerencial);
            widgets.push_back(aviso);
            std::set<const QWidget*> vistos;
            for (auto* w : widgets)
                if (w && vistos.insert(w).second) _res_estado_superior.emplace_back(w, !w->isHidden());
        }
        for (auto& [w, visible] : _res_estado_superior)
            if (w) w->hide();
        return;
    }
    // OPORTUNIDADES keeps these hidden itself.
    if (_panel_opp_uni && _tabs_equipo_v2 && _tabs_equipo_v2->currentWidget() == _panel_opp_uni) return;
    // On OPORTUNIDADES the method returned above with the record intact. Going from RESULTADOS to
    // OPORTUNIDADES and then to a third tab therefore still restores the visibility noted on
    // entering RESULTADOS.
    for (auto& [w, visible] : _res_estado_superior)
        if (w) w->setVisible(visible);
    _res_estado_superior.clear();
}

void PantallaMiEquipoSeguimientoBase::_cambio_resultados_v1(int ix) {
    if (!_panel_resultados_v1 || !_tabs_equipo_v2) return;
    const bool activo = _tabs_equipo_v2->widget(ix) == _panel_resultados_v1;
    _superior_resultados(activo);
    for (auto& w : _res_encabezado_heredado)
        if (w) w->setVisible(!activo);
    if (!activo) return;
    try {
        // The handler of link 7 has just given the filters back for this same change, since to it
        // this is another tab. It also gives them back when the user leaves, so nothing here does.
        _filtros_superiores_oportunidades(true);
    } catch (const std::exception&) {
        // the header filters stay as they were
    }
    if (_datos) {
        QPointer<PanelResultadosV1> panel = _panel_resultados_v1;
        QTimer::singleShot(0, this, [this, panel] {
            if (panel) _seguro([&] { panel->cargar_desde_controlador(false); });
        });
    }
}

void PantallaMiEquipoSeguimientoBase::_pintar_resultados() {
    if (!_panel_resultados_v1) {
        PantallaMiEquipoResultadosBase::_pintar_resultados();
        return;
    }
    if (_tabs_equipo_v2 && _tabs_equipo_v2->currentWidget() == _panel_resultados_v1)
        _panel_resultados_v1->cargar_desde_controlador(false);
}

void PantallaMiEquipoSeguimientoBase::_recibir(std::shared_ptr<const RegistroEquipo> datos) {
    PantallaMiEquipoResultadosBase::_recibir(std::move(datos));
    if (_panel_resultados_v1 && _tabs_equipo_v2 && _tabs_equipo_v2->currentWidget() == _panel_resultados_v1) {
        _superior_resultados(true);
        // True is passed on this path alone, when new data have just arrived; tab changes and
        // repaints pass false.
        _panel_resultados_v1->cargar_desde_controlador(true);
    }
}

// ---- Link 10: SEGUIMIENTO embedded -----------------------------------------------------------

void PantallaMiEquipoSinResultadosDuplicadosBase::instalar() {
    PantallaMiEquipoSeguimientoBase::instalar();
    _instalar_seguimiento_integrado();
}

void PantallaMiEquipoSinResultadosDuplicadosBase::_instalar_seguimiento_integrado() {
    QTabWidget* t = _tabs_equipo_v2;
    QTabBar* nav = _nav_panorama;
    if (!t || !nav) rechazar("Falta PANORAMA V6");
    const int i_opp = pestana_con(t, QStringLiteral("OPORTUNIDADES"));
    if (i_opp < 0 || pestana_con(t, QStringLiteral("RESULTADOS")) < 0)
        rechazar("No se localizaron OPORTUNIDADES/RESULTADOS para integrar SEGUIMIENTO.");
    const QString texto = QStringLiteral("05 · SEGUIMIENTO");
    if (const int i_seg = pestana_con(t, QStringLiteral("SEGUIMIENTO")); i_seg >= 0) {
        // An existing tab is adopted instead of building a second board. If its page is not a
        // follow-up board the cast gives null, and the handler and `abrir_seguimiento` then act as
        // if there were none.
        _panel_seguimiento_integrado = qobject_cast<ui::PantallaSeguimientoBase*>(t->widget(i_seg));
        renombrar(t, nav, i_seg, texto);
    } else {
        AbrirOportunidad abrir = [this](const ui::ReferenciaOportunidad& ref) {
            _seguro([&] { abrir_oportunidad(ref); });
        };
        _panel_seguimiento_integrado = crear_tablero ? crear_tablero(empresa_id, std::move(abrir), this)
                                                     : ui::seguimiento::seguimiento_vista::crear_tablero(
                                                           empresa_id, std::move(abrir), avisos, this);
        {
            // The bar stays silent while the two tab sets differ by one tab. With OPORTUNIDADES at
            // 3 the board goes to 4 and RESULTADOS moves to 5, so the bar is realigned and
            // RESULTADOS looked up again afterwards.
            const QSignalBlocker b(nav);
            t->insertTab(i_opp + 1, _panel_seguimiento_integrado, texto);
            nav->insertTab(i_opp + 1, texto);
        }
        alinear_barra(t, nav);
    }
    if (const int i = pestana_con(t, QStringLiteral("RESULTADOS")); i >= 0)
        renombrar(t, nav, i, QStringLiteral("06 · RESULTADOS"));
    // Searched with the board already in place but excluded, so that a title or ACTUALIZAR button
    // of its own is not hidden along with the inherited header.
    _seg_encabezado_heredado = encabezado_heredado(this, _panel_seguimiento_integrado);
    connect(t, &QTabWidget::currentChanged, this,
            [this](int ix) { _seguro([&] { _cambio_seguimiento_integrado(ix); }); });
    _cambio_seguimiento_integrado(t->currentIndex());
}

bool PantallaMiEquipoSinResultadosDuplicadosBase::abrir_seguimiento(const QString& estado) {
    const int i = pestana_con(_tabs_equipo_v2, QStringLiteral("SEGUIMIENTO"));
    ui::PantallaSeguimientoBase* tablero = _panel_seguimiento_integrado;
    if (i < 0 || !tablero) return false;
    seleccionar(_tabs_equipo_v2, _nav_panorama, i);
    tablero->mostrar_estado(estado);
    // The board is the context object, so Qt drops the queued call if the board is destroyed first
    // and the raw pointer is not used afterwards.
    if (!tablero->cargado_alguna_vez())
        QTimer::singleShot(0, tablero, [this, tablero] { _seguro([tablero] { tablero->actualizar(); }); });
    return true;
}

// Connected last, so it has the final word on each change. It can hide header widgets that the
// handler of link 9 has just shown, as happens on SEGUIMIENTO, which to link 9 is simply another
// tab.
void PantallaMiEquipoSinResultadosDuplicadosBase::_cambio_seguimiento_integrado(int ix) {
    ui::PantallaSeguimientoBase* tablero = _panel_seguimiento_integrado;
    if (!tablero || !_tabs_equipo_v2) return;
    QWidget* pagina = _tabs_equipo_v2->widget(ix);
    const bool seguimiento = pagina == tablero;
    const bool resultados = _panel_resultados_v1 && pagina == _panel_resultados_v1;
    for (auto& w : _seg_encabezado_heredado)
        if (w) w->setVisible(!(seguimiento || resultados));
    if (seguimiento || resultados) {
        try {
            _filtros_superiores_oportunidades(true);
        } catch (const std::exception&) {
            // the header filters stay as they were
        }
        _ocultar_superior();
        if (seguimiento && !tablero->cargado_alguna_vez())
            QTimer::singleShot(0, tablero, [this, tablero] { _seguro([tablero] { tablero->actualizar(); }); });
        return;
    }
    if (!pagina || pagina == _panel_opp_uni) return;  // link 7 handles its own tab
    if (_pagina_con_filtros_propios(pagina)) {
        // These tabs bring their own filters: the record is dropped, not given back.
        _opp_estado_filtros_superiores.clear();
        _opp_contenedor_contexto_superior.reset();
        return;
    }
    try {
        // Gives back whatever is still recorded; when link 7 has already done so for this change,
        // both records are empty and the call alters nothing.
        _filtros_superiores_oportunidades(false);
    } catch (const std::exception&) {
        // the header filters stay as they were
    }
}

bool PantallaMiEquipoSinResultadosDuplicadosBase::_pestana_sin_superior() const {
    if (PantallaMiEquipoSeguimientoBase::_pestana_sin_superior()) return true;
    QWidget* actual = _tabs_equipo_v2 ? _tabs_equipo_v2->currentWidget() : nullptr;
    // `actual` is tested first because the results pointer becomes null in link 11, and a null
    // page would otherwise match it.
    return actual && (actual == _panel_seguimiento_integrado || actual == _panel_resultados_v1);
}

void PantallaMiEquipoSinResultadosDuplicadosBase::_refrescar_seguimiento_integrado() {
    if (_panel_seguimiento_integrado) _panel_seguimiento_integrado->actualizar();
}

// ---- Link 11: the final screen ------------------------------------------------------------------

void PantallaMiEquipo::instalar() {
    PantallaMiEquipoSinResultadosDuplicadosBase::instalar();
    _retirar_resultados_subtab();
}

void PantallaMiEquipo::_retirar_resultados_subtab() {
    QTabWidget* t = _tabs_equipo_v2;
    if (!t) return;
    const int i = pestana_con(t, QStringLiteral("RESULTADOS"));
    // The removed panel stays a hidden child of the screen, never loaded again.
    if (i >= 0) quitar_pestana(t, _nav_panorama, i, this);
    // Null switches link 9 off: its tab handler returns at once, `_recibir` skips the panel, and
    // `_pintar_resultados` falls back to link 8, which paints only if the current tab's text holds
    // RESULTADOS. The handler of link 10 then controls the inherited header alone.
    _panel_resultados_v1 = nullptr;
}

}  // namespace ui::equipo::oportunidades

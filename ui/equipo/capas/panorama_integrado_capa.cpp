// PANORAMA's link of MI EQUIPO: install, header filters, navigation bar and
// the collapse of what the panel repeats.
#include <QAbstractButton>
#include <QBoxLayout>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

#include <algorithm>
#include <set>

#include "core/plataforma/errores.hpp"
#include "core/plataforma/texto.hpp"
#include "ui/equipo/panorama_integrado.hpp"
#include "ui/kit/lectura.hpp"
#include "ui/kit/rueda.hpp"
#include "ui/kit/texto_qt.hpp"

namespace ui::equipo::panorama_integrado_v1 {

namespace pf = core::plataforma;
using ui::kit::q;

namespace {

// Does not return, so a caller may use the pointer it has just tested without a further branch.
[[noreturn]] void rechazar(const char* mensaje) { throw pf::ErrorEjecucion(mensaje); }

QString mayus(const QString& t) { return q(pf::mayusculas(ui::kit::s(t))); }

bool contiene(const std::vector<QWidget*>& v, QWidget* w) { return std::find(v.begin(), v.end(), w) != v.end(); }

// Widgets below `w` drawn in its own window: a chooser's popup list is a
// window of its own and does not count.
int cuenta_descendientes(QWidget* w) {
    // The search is recursive, so widgets at any depth count, while `w` itself does not.
    const auto hijos = w->findChildren<QWidget*>();
    return static_cast<int>(
        std::count_if(hijos.begin(), hijos.end(), [w](QWidget* c) { return c->window() == w->window(); }));
}

}  // namespace

// The query is only stored here; _instalar_panorama hands it to the panel when it creates it.
PantallaMiEquipo::PantallaMiEquipo(std::int64_t empresa, ui::equipo::mi_equipo::ServiciosEquipo servicios,
                                   ui::kit::AvisosDatos* avisos, QWidget* parent, ConsultaPanorama consultar)
    : PantallaOriginal(empresa, std::move(servicios), avisos, parent), consultar_panorama_(std::move(consultar)) {}

// The base install runs outside the try, so its errors reach the caller. Only a failure of the
// PANORAMA step is turned into a stored text and a warning box.
void PantallaMiEquipo::instalar() {
    PantallaOriginal::instalar();
    try {
        _instalar_panorama();
    } catch (const std::exception& e) {
        _error_integracion_panorama = ui::kit::describir_error(e);
        _mostrar_aviso(QMessageBox::Warning, QStringLiteral("PANORAMA no integrado"),
                       QStringLiteral("La estructura actual de MI EQUIPO requiere una adaptacion. La pantalla "
                                      "original se conserva.\n\n") +
                           _error_integracion_panorama);
    }
}

// The tab widget, the PANORAMA index and the vertical root layout are checked before a page is
// moved, so a refusal there leaves the tabs as they were. The header step comes after the swap and
// therefore has its own undo.
void PantallaMiEquipo::_instalar_panorama() {
    // Gives the index of the first tab whose title contains PANORAMA in any case, or -1; "02 ·
    // Panorama" matches.
    auto tiene_panorama = [](QTabWidget* t) {
        for (int i = 0; i < t->count(); ++i)
            if (mayus(t->tabText(i)).contains(QStringLiteral("PANORAMA"))) return i;
        return -1;
    };
    QTabWidget* t = tabs;
    // The search runs only when the base screen has no `tabs`, and takes the first tab widget that
    // has a PANORAMA page.
    if (!t)
        for (auto* c : findChildren<QTabWidget*>())
            if (tiene_panorama(c) >= 0) {
                t = c;
                break;
            }
    if (!t) rechazar("MI EQUIPO no contiene navegación PANORAMA; se conserva versión original mediante rollback.");
    _tabs_equipo_v2 = t;
    // Created stopped: _cambio_panorama starts it when PANORAMA comes to the front and stops it on
    // the other tabs.
    _temporizador_diagnostico_panorama = new QTimer(this);
    _temporizador_diagnostico_panorama->setInterval(750);
    connect(_temporizador_diagnostico_panorama, &QTimer::timeout, this, [this] { _revisar_diagnostico(); });
    const int indice = tiene_panorama(t);
    if (indice < 0) rechazar("No existe pestaña PANORAMA en MI EQUIPO.");
    auto* root = qobject_cast<QVBoxLayout*>(layout());
    if (!root) rechazar("La distribución de MI EQUIPO es distinta de la esperada.");
    _panorama_original = t->widget(indice);

    _tarjetas_anteriores.assign(tarjetas.begin(), tarjetas.end());
    static const std::set<QString> TITULOS = {"GESTIONES ABIERTAS", "GESTIONES ASIGNADAS", "VENTAS DEL PERÍODO",
                                              "VENTAS DEL PERIODO", "CLIENTES ATENDIDOS",  "OPORTUNIDADES"};
    // A frame is taken as an old card when one of its labels is exactly a known title and it holds
    // at most five different texts. Labels "Oportunidades", "12" and "abiertas" give three texts,
    // so that frame is taken; the limit keeps out large containers that enclose several cards.
    // This runs before the new panel exists, so the panel's own frames cannot be collected.
    for (auto* marco : findChildren<QFrame*>()) {
        if (contiene(_tarjetas_anteriores, marco)) continue;
        std::set<QString> textos;
        for (auto* l : marco->findChildren<QLabel*>()) textos.insert(mayus(l->text().trimmed()));
        const bool titulo = std::ranges::any_of(textos, [](const QString& x) { return TITULOS.count(x); });
        if (titulo && textos.size() <= 5) _tarjetas_anteriores.push_back(marco);
    }

    // The page swap: the replaced page stays alive, since the root still paints into it.
    t->removeTab(indice);
    // removeTab does not delete the page. With this screen as parent it keeps an owner, and hidden
    // it does not float over the layout.
    _panorama_original->setParent(this);
    _panorama_original->hide();
    // The panel gets a function instead of fixed values, so it can read the filters as they stand
    // at the moment it asks.
    _panel_panorama = new PanelPanorama(
        empresa_id, [this] { return _filtros_panorama(); }, this, consultar_panorama_);
    t->insertTab(indice, _panel_panorama, QStringLiteral("01 · PANORAMA"));

    auto* nav = new QTabBar(this);
    nav->setExpanding(false);
    nav->setDrawBase(false);
    // Titles are copied after the swap and in tab order, so one index means the same page in the
    // bar and in the tabs. The connections below rely on that; a tab added or moved later would
    // have to be mirrored here.
    for (int i = 0; i < t->count(); ++i) nav->addTab(t->tabText(i));
    nav->setObjectName("navEquipoV2");
    nav->setStyleSheet(QStringLiteral(
        "QTabBar#navEquipoV2{background:#FFFFFF;}"
        "QTabBar#navEquipoV2::tab{padding:11px 15px;color:#6C5A7D;font-weight:700;}"
        "QTabBar#navEquipoV2::tab:selected{color:#7545B8;background:#F4EEFC;border-bottom:3px solid #7545B8;}"));
    root->insertWidget(0, nav);
    try {
        _armar_filtros_cabecera(root);
    } catch (...) {
        // Nothing of this link stays: the root's page goes back, the bar goes away.
        root->removeWidget(nav);
        delete nav;
        t->removeTab(t->indexOf(_panel_panorama));
        delete _panel_panorama;
        // Null is what _recibir, cargar and the visibility methods test to know that the panel is
        // not installed.
        _panel_panorama = nullptr;
        t->insertTab(indice, _panorama_original, QStringLiteral("01 · PANORAMA"));
        _panorama_original->show();
        t->tabBar()->show();
        t->setCurrentIndex(indice);
        // Rethrown so that instalar reports the failure; the connections below are then never
        // made.
        throw;
    }
    // The tabs' own bar is hidden only once the header step has succeeded, since the new bar
    // replaces it.
    t->tabBar()->hide();
    _nav_panorama = nav;
    // A click travels from the bar to the tabs and on to _cambio_panorama. A change that starts in
    // the tabs reaches the bar through that same method.
    connect(nav, &QTabBar::currentChanged, t, &QTabWidget::setCurrentIndex);
    connect(t, &QTabWidget::currentChanged, this, [this](int i) { _cambio_panorama(i); });
    t->setCurrentIndex(indice);
    nav->setCurrentIndex(indice);
    // Called directly because the tabs may already stand on this index, and then currentChanged is
    // not emitted.
    _cambio_panorama(indice);
    _panel_panorama->cargar();
}

// Looks up the current tab when it runs, not when it was scheduled, so a delayed call that arrives
// after the user left PANORAMA restores the widgets instead of hiding them.
void PantallaMiEquipo::_revisar_diagnostico() {
    if (!_tabs_equipo_v2) return;
    _visibilidad_diagnostico_original(_panel_panorama && _tabs_equipo_v2->currentWidget() == _panel_panorama);
}

// Returns the first non-blank text, untrimmed, of a label, button, line edit, text editor or group
// box. Other kinds of widget, such as a combo box, give an empty string.
QString PantallaMiEquipo::_texto_visible_del_control(QWidget* control) {
    if (!control) return {};
    const QString candidatos[] = {
        qobject_cast<QLabel*>(control)            ? static_cast<QLabel*>(control)->text()
        : qobject_cast<QAbstractButton*>(control) ? static_cast<QAbstractButton*>(control)->text()
        : qobject_cast<QLineEdit*>(control)       ? static_cast<QLineEdit*>(control)->text()
                                                  : QString(),
        qobject_cast<QTextEdit*>(control)        ? static_cast<QTextEdit*>(control)->toPlainText()
        : qobject_cast<QPlainTextEdit*>(control) ? static_cast<QPlainTextEdit*>(control)->toPlainText()
                                                 : QString(),
        qobject_cast<QGroupBox*>(control) ? static_cast<QGroupBox*>(control)->title() : QString(),
    };
    for (const auto& t : candidatos)
        if (!t.trimmed().isEmpty()) return t;
    return {};
}

// The two phrases are written without accents, so the text is upper-cased and stripped of its
// marks first: "Diagnóstico del período" is compared as "DIAGNOSTICO DEL PERIODO".
bool PantallaMiEquipo::_es_diagnostico_redundante(const QString& texto) {
    const QString t = q(pf::quitar_marcas_mn(pf::mayusculas(ui::kit::s(texto))));
    return t.contains(QStringLiteral("DIAGNOSTICO DEL PERIODO")) ||
           t.contains(QStringLiteral("CONSULTA PANORAMA PARA COMPARAR"));
}

// Finds the widgets that repeat the diagnosis, remembers their geometry once, and then collapses
// or restores them. It may run any number of times, which the timer relies on.
void PantallaMiEquipo::_visibilidad_diagnostico_original(bool es_panorama) {
    QWidget* propio = _panel_panorama ? _panel_panorama->diagnostico : nullptr;
    for (auto* w : findChildren<QWidget*>()) {
        // The panel's own diagnosis label can carry the same words and must stay visible.
        if (w == propio) continue;
        const bool conocido =
            std::ranges::any_of(_diagnosticos_panorama, [w](const auto& e) { return e.first.data() == w; });
        // A widget already in the list is not recorded again: after a collapse its heights are 0
        // and it is hidden, and storing that would lose the values needed to restore it.
        if (conocido || !_es_diagnostico_redundante(_texto_visible_del_control(w))) continue;
        // isHidden tells whether the widget itself was hidden; isVisible would also be false
        // merely because its tab is not in front.
        _diagnosticos_panorama.push_back(
            {QPointer<QWidget>(w), Geometria{w->minimumHeight(), w->maximumHeight(), w->sizePolicy(), w->isHidden()}});
    }
    // QPointer turns null when its widget is destroyed, so those entries go before the loop below
    // dereferences them.
    std::erase_if(_diagnosticos_panorama, [](const auto& e) { return e.first.isNull(); });
    for (auto& [w, g] : _diagnosticos_panorama) {
        if (es_panorama) {
            // The zero height is kept besides hide(), so the widget takes no vertical space even
            // if other code shows it again.
            w->setMinimumHeight(0);
            w->setMaximumHeight(0);
            w->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
            w->hide();
        } else {
            w->setSizePolicy(g.politica);
            w->setMinimumHeight(g.minimo);
            w->setMaximumHeight(g.maximo);
            // A widget that was hidden when recorded stays hidden.
            if (!g.oculto) w->show();
        }
    }
}

// Single place where a tab change is applied: old cards and original filters show on the other
// tabs, the header bar only on PANORAMA.
void PantallaMiEquipo::_cambio_panorama(int idx) {
    if (_nav_panorama && _nav_panorama->currentIndex() != idx) {
        // Without the blocker the bar would emit currentChanged and send the change back to the
        // tabs.
        const QSignalBlocker b(_nav_panorama);
        _nav_panorama->setCurrentIndex(idx);
    }
    const bool es_panorama = _panel_panorama && _tabs_equipo_v2 && _tabs_equipo_v2->widget(idx) == _panel_panorama;
    for (auto* w : _tarjetas_anteriores) w->setVisible(!es_panorama);
    if (_barra_panorama_header) _barra_panorama_header->setVisible(es_panorama);
    for (auto* w : _controles_originales) w->setVisible(!es_panorama);
    _visibilidad_diagnostico_original(es_panorama);
    if (_temporizador_diagnostico_panorama) {
        if (!es_panorama) _temporizador_diagnostico_panorama->stop();
        else if (!_temporizador_diagnostico_panorama->isActive()) _temporizador_diagnostico_panorama->start();
    }
    if (es_panorama) {
        // These two passes catch texts that are set after this call, without waiting for the first
        // timer tick. With `this` as context they are dropped if the screen is destroyed first.
        QTimer::singleShot(0, this, [this] { _revisar_diagnostico(); });
        QTimer::singleShot(200, this, [this] { _revisar_diagnostico(); });
        _sincronizar_cabecera();
        _panel_panorama->cargar();
    }
}

// The base screen takes the data first, so the header then copies the seller list and the cut-off
// text that it leaves behind.
void PantallaMiEquipo::_recibir(std::shared_ptr<const ui::equipo::mi_equipo::RegistroEquipo> datos) {
    PantallaOriginal::_recibir(std::move(datos));
    if (!_panel_panorama) return;
    _sincronizar_cabecera();
    const bool es_panorama = _tabs_equipo_v2->currentWidget() == _panel_panorama;
    _visibilidad_diagnostico_original(es_panorama);
    if (es_panorama) {
        QTimer::singleShot(0, this, [this] { _revisar_diagnostico(); });
        QTimer::singleShot(200, this, [this] { _revisar_diagnostico(); });
    }
    // Also called while another tab is in front, so the panel does not depend on a tab change to
    // hear of new data.
    _panel_panorama->cargar();
}

// A reload of the whole screen goes through forzar, as a change of period in the header does.
void PantallaMiEquipo::cargar() {
    PantallaOriginal::cargar();
    if (_panel_panorama) _panel_panorama->forzar();
}

// ---- Header filters ----

Filtros PantallaMiEquipo::_filtros_panorama() const {
    QComboBox* fuente = _combo_periodo_panorama ? _combo_periodo_panorama : periodo;
    int dias = 90;
    if (fuente && fuente->currentIndex() >= 0 && fuente->currentData().isValid()) dias = fuente->currentData().toInt();
    std::string v = vendedor ? ui::kit::s(vendedor->currentData().toString()) : std::string();
    return {dias, v.empty() ? std::string(pi::TODOS) : v};
}

// Flattens a layout and its nested layouts into one list, in layout order. Spacers are skipped,
// and a widget's own inner layout is not entered.
std::vector<QWidget*> PantallaMiEquipo::_controles_de_layout(QLayout* layout) {
    std::vector<QWidget*> r;
    if (!layout) return r;
    for (int i = 0; i < layout->count(); ++i) {
        auto* item = layout->itemAt(i);
        if (auto* w = item->widget()) r.push_back(w);
        else if (auto* l = item->layout()) {
            const auto dentro = _controles_de_layout(l);
            r.insert(r.end(), dentro.begin(), dentro.end());
        }
    }
    return r;
}

// Returns the widgets to hide on PANORAMA, trying three ways in turn: the innermost row layout
// that holds both filters, the smallest row container above them, and last the loose controls with
// their captions. An empty result makes _armar_filtros_cabecera refuse.
std::vector<QWidget*> PantallaMiEquipo::_localizar_fila_original(QLayout* root) {
    if (!periodo || !vendedor) return {};
    struct Candidato {
        int profundidad;
        std::size_t n;
        QLayout* layout;
        std::vector<QWidget*> controles;
    };
    std::vector<Candidato> candidatos;
    std::function<void(QLayout*, int)> inspeccionar = [&](QLayout* l, int prof) {
        if (!l) return;
        auto controles = _controles_de_layout(l);
        // An outer layout holds whatever its inner ones hold, so the same row usually appears as a
        // candidate at several depths.
        if (contiene(controles, periodo) && contiene(controles, vendedor))
            candidatos.push_back({prof, controles.size(), l, controles});
        for (int i = 0; i < l->count(); ++i)
            if (auto* sub = l->itemAt(i)->layout()) inspeccionar(sub, prof + 1);
    };
    inspeccionar(root, 0);
    // Deepest first, then fewest controls: a row at depth 1 with 5 controls beats the root at
    // depth 0 with 30.
    std::stable_sort(candidatos.begin(), candidatos.end(), [](const Candidato& a, const Candidato& b) {
        return a.profundidad != b.profundidad ? a.profundidad > b.profundidad : a.n < b.n;
    });
    if (!candidatos.empty()) {
        const auto& c = candidatos.front();
        // Only the best candidate is examined. If it is not horizontal or has more than 12
        // controls, hiding it could take unrelated widgets along, so the search goes on with the
        // containers.
        if (qobject_cast<QHBoxLayout*>(c.layout) && c.n <= 12) {
            std::vector<QWidget*> r;
            for (auto* w : c.controles)
                if (w != _barra_panorama_header) r.push_back(w);
            return r;
        }
    }
    QWidget* mejor = nullptr;
    int mejor_n = 0;
    // Climbs from the period filter and stops before this screen, which must never be hidden as a
    // whole.
    for (QWidget* w = periodo->parentWidget(); w && w != this; w = w->parentWidget()) {
        if (!w->isAncestorOf(vendedor)) continue;
        const int n = cuenta_descendientes(w);
        if (n <= 15 && qobject_cast<QHBoxLayout*>(w->layout()) && (!mejor || n < mejor_n)) {
            mejor = w;
            mejor_n = n;
        }
    }
    // The container alone is enough, since hiding it hides the filters inside.
    if (mejor) return {mejor};
    std::vector<QWidget*> r;
    auto agregar = [&r](QWidget* w) {
        if (w && !contiene(r, w)) r.push_back(w);
    };
    agregar(periodo);
    agregar(vendedor);
    agregar(corte);
    for (QWidget* filtro : {static_cast<QWidget*>(periodo), static_cast<QWidget*>(vendedor)}) {
        QWidget* padre = filtro->parentWidget();
        // When the parent is the screen itself, a search for captions would cover the whole window
        // and could pick up labels that belong elsewhere.
        if (!padre || padre == this) continue;
        for (auto* l : padre->findChildren<QLabel*>()) {
            const QString t = mayus(l->text().trimmed());
            // Upper-casing keeps the accent, hence both spellings.
            if (t == QStringLiteral("PERÍODO") || t == QStringLiteral("PERIODO") || t == QStringLiteral("VENDEDOR"))
                agregar(l);
        }
    }
    return r;
}

// Both refusals come before any widget is created, so the undo in _installar_panorama has only the
// bar and the page to take back.
void PantallaMiEquipo::_armar_filtros_cabecera(QBoxLayout* root) {
    // The first horizontal layout placed directly in the root is taken as the header. The new bar
    // at position 0 is a widget item without a layout, so it is passed over.
    QHBoxLayout* encabezado = nullptr;
    for (int i = 0; root && i < root->count() && !encabezado; ++i)
        encabezado = qobject_cast<QHBoxLayout*>(root->itemAt(i)->layout());
    if (!encabezado) rechazar("No se encontró encabezado compatible para PANORAMA.");
    _controles_originales = _localizar_fila_original(root);
    // A filter is covered when it is in the list itself or lies inside a listed container, as
    // happens when only the container was returned.
    auto cubierto = [this](QWidget* filtro) {
        return filtro && std::ranges::any_of(_controles_originales,
                                             [filtro](QWidget* c) { return c == filtro || c->isAncestorOf(filtro); });
    };
    if (!cubierto(periodo) || !cubierto(vendedor))
        rechazar("No se pudieron identificar los filtros originales sin riesgo de duplicarlos.");

    auto* cont = new QWidget(this);
    auto* h = new QHBoxLayout(cont);
    h->setContentsMargins(4, 0, 4, 0);
    h->setSpacing(7);
    h->addWidget(new QLabel(QStringLiteral("PERÍODO")));
    auto* per = new QComboBox(cont);
    ui::rueda_solo_con_foco(per);
    per->setMinimumWidth(106);
    // The number is what reaches the query: -1 stands for the current month and 0 for the whole
    // history, the others are days.
    const std::pair<const char*, int> periodos[] = {{"Mes actual", -1}, {"30 días", 30},   {"90 días", 90},
                                                    {"180 días", 180},  {"365 días", 365}, {"Todo el histórico", 0}};
    for (const auto& [texto, dias] : periodos) per->addItem(QString::fromUtf8(texto), dias);
    h->addWidget(per);
    h->addWidget(new QLabel(QStringLiteral("VENDEDOR")));
    auto* ven = new QComboBox(cont);
    ui::rueda_solo_con_foco(ven);
    ven->setMinimumWidth(156);
    h->addWidget(ven);
    auto* info = new QVBoxLayout;
    info->setContentsMargins(8, 0, 0, 0);
    info->setSpacing(1);
    h->addLayout(info, 1);
    // Starts on the original period when the list has it: 30 selects "30 días", while 60 is not
    // found and falls back to 90. The signal is connected further down, so this choice starts no
    // load.
    int inicial = periodo ? per->findData(periodo->currentData()) : -1;
    per->setCurrentIndex(inicial >= 0 ? inicial : per->findData(90));

    // The label moves from the panel to the header, but the panel's pointer still refers to it,
    // and that is how _visibilidad_diagnostico_original recognises it.
    auto* diag = _panel_panorama->diagnostico;
    if (auto* l = _panel_panorama->layout()) l->removeWidget(diag);
    diag->setParent(cont);
    diag->setObjectName("diagnosticoCabeceraV3");
    diag->setStyleSheet(QStringLiteral("background:transparent;color:#5E4976;font-size:10px;padding:0;"));
    diag->setMinimumWidth(0);
    info->addWidget(diag);
    auto* contexto = new QLabel(cont);
    contexto->setWordWrap(true);
    // Plain text shows characters such as < literally instead of reading them as markup.
    contexto->setTextFormat(Qt::PlainText);
    contexto->setStyleSheet(QStringLiteral("color:#786A89;font-size:9px;"));
    info->addWidget(contexto);

    encabezado->insertWidget(1, cont, 2);
    _combo_periodo_panorama = per;
    _combo_vendedor_panorama = ven;
    _contexto_panorama = contexto;
    _barra_panorama_header = cont;
    connect(per, &QComboBox::currentIndexChanged, this, [this] {
        if (_panel_panorama) _panel_panorama->forzar();
    });
    // The seller is not applied here but passed to the original combo, so both parts of the screen
    // work with one choice.
    connect(ven, &QComboBox::currentIndexChanged, this, [this](int i) { _seleccionar_vendedor_header(i); });
    _sincronizar_cabecera();
}

void PantallaMiEquipo::_sincronizar_cabecera() {
    if (!_combo_vendedor_panorama || !vendedor) return;
    {
        // Clearing and refilling would emit index changes, and _seleccionar_vendedor_header would
        // write those passing values into the original combo.
        const QSignalBlocker b(_combo_vendedor_panorama);
        QString seleccionado = vendedor->currentData().toString();
        if (seleccionado.isEmpty()) seleccionado = QString::fromUtf8(pi::TODOS);
        _combo_vendedor_panorama->clear();
        for (int i = 0; i < vendedor->count(); ++i)
            _combo_vendedor_panorama->addItem(vendedor->itemText(i), vendedor->itemData(i));
        const int j = _combo_vendedor_panorama->findData(seleccionado);
        // A seller missing from the copied list falls back to the first entry.
        _combo_vendedor_panorama->setCurrentIndex(j >= 0 ? j : 0);
    }
    if (!_contexto_panorama) return;
    if (_panel_panorama && _panel_panorama->_contexto_actual && !_panel_panorama->_contexto_actual->isEmpty())
        _contexto_panorama->setText(*_panel_panorama->_contexto_actual);
    else if (corte) _contexto_panorama->setText(corte->text().replace(QStringLiteral(" | "), QStringLiteral("\n")));
}

// The match is made by the item's data, not by its position. An equal index is left alone, so no
// change is raised for nothing.
void PantallaMiEquipo::_seleccionar_vendedor_header(int) {
    if (!vendedor || !_combo_vendedor_panorama) return;
    const int i = vendedor->findData(_combo_vendedor_panorama->currentData());
    if (i >= 0 && i != vendedor->currentIndex()) vendedor->setCurrentIndex(i);
}

}  // namespace ui::equipo::panorama_integrado_v1

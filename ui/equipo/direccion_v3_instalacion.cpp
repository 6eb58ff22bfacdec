/*
 * Connects the direction panel to a live MI EQUIPO screen. The host answers the panel from the
 * record the screen holds at that moment and turns its actions into filter changes, a tab switch,
 * a signal or a service call. The installer swaps the page inside the tab widget, then repaints
 * the panel when its tab becomes current or a read ends while it is. The host keeps a reference to
 * the screen, so it is usable only while the screen exists.
 */
#include "ui/equipo/direccion_v3_instalacion.hpp"

#include <QTimer>

#include "core/plataforma/errores.hpp"
#include "core/plataforma/texto.hpp"
#include "ui/kit/avisos.hpp"
#include "ui/kit/lectura.hpp"
#include "ui/kit/texto_qt.hpp"

namespace ui::equipo::direccion_v3 {

namespace pf = core::plataforma;
namespace me = ui::equipo::mi_equipo;
using ui::kit::q;

// The pointer leads into the screen's current record; the next arrival replaces that record, so
// callers must not keep it.
const std::vector<Fila>* AnfitrionMiEquipo::oportunidades() const {
    return p_._datos ? &p_._datos->oportunidades : nullptr;
}

// Unlike the base version, which filters the held opportunities, this list also carries
// supervision rows and cases without a row, as armar_registro gathers them.
std::vector<Fila> AnfitrionMiEquipo::casos_abiertos() const {
    return p_._datos ? p_._datos->casos_abiertos : std::vector<Fila>{};
}

std::vector<std::string> AnfitrionMiEquipo::nombres_vendedores() const {
    return p_._datos ? p_._datos->modelo.nombres_vendedores : std::vector<std::string>{};
}

void AnfitrionMiEquipo::abrir_oportunidad(const Fila& op) {
    const QString cliente = texto(op.fila["cliente"]);
    const QString fam = familia(op);
    const std::string clave = ui::kit::s(texto(op.fila["clave_oportunidad"]));
    // With one seller chosen the other sellers' opportunities are not loaded:
    // all sellers are reloaded and the case is selected when they arrive.
    const bool recargar = p_.vendedor->currentData().toString() != QStringLiteral("TODOS");
    // A unified OPORTUNIDADES panel finds the case itself by its keys.
    ui::ReferenciaOportunidad ref;
    for (const auto& [clave_campo, valor] : op.fila) ref.insert(q(clave_campo), ui::kit::variante(valor));
    if (recargar) {
        // Blocked because the combo's own handler calls cargar, and the load is asked for further
        // down.
        const QSignalBlocker a(p_.vendedor);
        if (const int i = p_.vendedor->findData(QStringLiteral("TODOS")); i >= 0) p_.vendedor->setCurrentIndex(i);
    }
    if (p_._abrir_en_oportunidades(ref, recargar)) return;
    {
        const QSignalBlocker a(p_.vendedor), b(p_.familia), c(p_.buscar_oportunidad);
        if (const int i = p_.vendedor->findData(QStringLiteral("TODOS")); i >= 0) p_.vendedor->setCurrentIndex(i);
        int j = p_.familia->findData(fam);
        // A family absent from the combo falls back to TODAS, so the filter does not hide the
        // case.
        if (j < 0) j = p_.familia->findData(QStringLiteral("TODAS"));
        if (j >= 0) p_.familia->setCurrentIndex(j);
        p_.buscar_oportunidad->setText(cliente);
    }
    p_.tabs->setCurrentWidget(p_.pagina_oportunidades);
    if (recargar) {
        // Stored before the load is requested: _recibir spends the key once the all-sellers data
        // arrives.
        p_._clave_pendiente = clave;
        p_.cargar();
        return;
    }
    p_._pintar_oportunidades();
    auto* t = p_.tabla_oportunidades;
    const int filas = t->model() ? t->model()->rowCount() : 0;
    for (int i = 0; i < filas; ++i) {
        const auto* f = me::registro<me::FilaEquipo>(t, i);
        if (f && !f->fila.vacio() && ui::kit::s(texto(f->fila["clave_oportunidad"])) == clave) {
            t->selectRow(i);
            t->scrollTo(t->model()->index(i, 0));
            return;
        }
    }
    // When no row carries the key, the first row is selected instead.
    if (filas > 0) t->selectRow(0);
}

void AnfitrionMiEquipo::ver_senal(const QString& clave, const QString& familia_contexto) {
    emit p_.abrir_agenda_direccion(clave, familia_contexto);
}

void AnfitrionMiEquipo::registrar_asignacion(std::int64_t id, const std::string& responsable, const std::string& nota) {
    // If the service throws, the signal below is not emitted, so no reader is told of an
    // assignment that was not stored.
    p_.servicios.registrar_asignacion(p_.empresa_id, id, responsable, nota);
    if (p_.avisos) emit p_.avisos->asignacion_cambiada();
}

std::vector<core::servicios::equipo_gerencial::FilaHistorialAsignacion> AnfitrionMiEquipo::historial(
    const std::string& clave) {
    return p_.servicios.historial_asignaciones(p_.empresa_id, clave);
}

PanelDireccionV3* instalar_direccion_v3(ui::equipo::panorama_integrado_v1::PantallaMiEquipo& p) {
    try {
        auto* t = p._tabs_equipo_v2;
        if (!t || !p._nav_panorama) throw pf::ErrorEjecucion("Falta PANORAMA V6");
        int indice = -1;
        for (int i = 0; i < t->count() && indice < 0; ++i)
            if (q(pf::mayusculas(ui::kit::s(t->tabText(i)))).contains(QStringLiteral("DIRECCIÓN"))) indice = i;
        if (indice < 0) throw pf::ErrorEjecucion("No existe pestaña DIRECCIÓN");
        auto* anterior = t->widget(indice);
        // Noted before the removal, since removeTab moves the current index to another page.
        const bool era_actual = t->currentIndex() == indice;
        auto* panel = new PanelDireccionV3(std::make_unique<AnfitrionMiEquipo>(p));
        {
            // The swap keeps the current tab; the handlers run once it is in place.
            const QSignalBlocker b(t);
            t->removeTab(indice);
            anterior->setParent(&p);
            anterior->hide();
            t->insertTab(indice, panel, QStringLiteral("03 · DIRECCIÓN"));
            if (era_actual) t->setCurrentIndex(indice);
        }
        p._nav_panorama->setTabText(indice, QStringLiteral("03 · DIRECCIÓN"));
        // Shared by both handlers below: opening the tab without data asks for one load, and
        // another request is possible only after a read ends.
        auto solicitada = std::make_shared<bool>(false);
        QObject::connect(t, &QTabWidget::currentChanged, panel, [&p, t, panel, solicitada](int i) {
            if (t->widget(i) != panel) return;
            if (!p._datos && !*solicitada) {
                *solicitada = true;
                // The zero delay starts the load after the tab change has been handled; with the
                // screen as context, the call is dropped if the screen is destroyed first.
                QTimer::singleShot(0, &p, [&p] { p.cargar(); });
            }
            panel->cargar_desde_controlador();
        });
        QObject::connect(p._lector, &me::ConsultaEquipo::terminada, panel, [t, panel, solicitada](bool) {
            *solicitada = false;
            if (t->currentWidget() == panel) panel->cargar_desde_controlador();
        });
        return panel;
    } catch (const std::exception& e) {
        // Both checks and the panel's construction come before the swap, so a failure there leaves
        // the tabs untouched.
        p.dialogos.aviso(&p, QMessageBox::Warning, QStringLiteral("DIRECCIÓN no integrada"),
                         ui::kit::explicar_error(e) + QStringLiteral("\nSe conserva la vista anterior."));
        return nullptr;
    }
}

}  // namespace ui::equipo::direccion_v3

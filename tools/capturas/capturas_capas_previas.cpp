#include "tools/capturas/capturas_capas_previas.hpp"

#include "app/ventana_principal.hpp"
#include "ui/equipo/direccion_v2.hpp"
#include "ui/equipo/mi_equipo.hpp"
#include "ui/equipo/capas/objetivos_integrado_capas.hpp"

#include <QApplication>
#include <QElapsedTimer>
#include <QTableView>
#include <QVBoxLayout>

#include <functional>
#include <iostream>

namespace app {

namespace {

namespace me = ui::equipo::mi_equipo;
namespace oi = ui::equipo::objetivos_integrado_v1;

// Builds the screen `P` in a plain host window of the window's size (the
// host is what the program renders and deletes), runs its install step and
// its first load to the end. Message boxes go to the error stream.
template <class P>
P* pantalla_cargada(VentanaPrincipal& v, QWidget*& anfitrion) {
    anfitrion = new QWidget(&v, Qt::Window);
    anfitrion->setWindowTitle(QStringLiteral("DORVA — Mi equipo"));
    auto* capa = new QVBoxLayout(anfitrion);
    capa->setContentsMargins(0, 0, 0, 0);
    auto* p = new P(1, me::ServiciosEquipo{}, nullptr, anfitrion);
    p->dialogos.aviso = [](QWidget*, QMessageBox::Icon, const QString& titulo, const QString& texto) {
        std::cerr << "[aviso] " << titulo.toStdString() << ": " << texto.toStdString() << "\n";
    };
    capa->addWidget(p);
    // The window's own minimum: the screen gets the window's size even when
    // its layout asks for more, as it does inside the window.
    anfitrion->setMinimumSize(v.minimumSize());
    anfitrion->resize(v.size());
    p->instalar();
    p->cargar();
    QElapsedTimer reloj;
    reloj.start();
    while (p->lector_activo() && reloj.elapsed() < 120000) QApplication::processEvents(QEventLoop::AllEvents, 50);
    QApplication::processEvents();
    return p;
}

// Selects the first row of `tabla` that `elegir` accepts (else the first row), if any.
void seleccionar(QTableView* tabla, const std::function<bool(int)>& elegir = {}) {
    const int filas = tabla && tabla->model() ? tabla->model()->rowCount() : 0;
    if (filas == 0) return;
    int fila = 0;
    if (elegir)
        for (int i = 0; i < filas; ++i)
            if (elegir(i)) {
                fila = i;
                break;
            }
    tabla->selectRow(fila);
    QApplication::processEvents();
}

// The root screen on tab `indice`, the row of its table that shows a reading selected.
QWidget* equipo_base(VentanaPrincipal& v, int indice) {
    QWidget* anfitrion = nullptr;
    auto* p = pantalla_cargada<me::PantallaMiEquipo>(v, anfitrion);
    p->tabs->setCurrentIndex(indice);
    QApplication::processEvents();
    if (indice == 2) seleccionar(p->tabla_prioridades);
    if (indice == 3) seleccionar(p->tabla_oportunidades);
    if (indice == 5)
        // A case with both 30-day windows, so that its chart shows.
        seleccionar(p->tabla_resultados, [p](int i) {
            const QModelIndex celda = p->tabla_resultados->model()->index(i, 6);
            return celda.isValid() && celda.data().toString() != QStringLiteral("Pendiente");
        });
    return anfitrion;
}

// The link `P` on DIRECCIÓN, the first intervention of its panel `tabla` selected.
template <class P>
QWidget* direccion_de(VentanaPrincipal& v, const std::function<QTableView*(P&)>& tabla) {
    QWidget* anfitrion = nullptr;
    auto* p = pantalla_cargada<P>(v, anfitrion);
    p->tabs->setCurrentIndex(oi::pestana_con(p->tabs, QStringLiteral("DIRECCIÓN")));
    QApplication::processEvents();
    seleccionar(tabla(*p));
    return anfitrion;
}

}  // namespace

void registrar_capas_previas_equipo(std::vector<Captura>& c) {
    const char* const pestanas[] = {"", "objetivos", "direccion", "oportunidades", "supervision", "resultados"};
    for (int i = 0; i < 6; ++i)
        c.push_back({i == 0 ? QStringLiteral("equipo_base") : "equipo_base/" + QString::fromUtf8(pestanas[i]),
                     [i](VentanaPrincipal& v) { return equipo_base(v, i); }});
    c.push_back({"equipo_direccion_v1", [](VentanaPrincipal& v) {
                     return direccion_de<oi::PantallaMiEquipoDireccionV1Base>(
                         v, [](oi::PantallaMiEquipoDireccionV1Base& p) -> QTableView* {
                             return p._panel_dir ? p._panel_dir->tabla_intervenciones : nullptr;
                         });
                 }});
    c.push_back({"equipo_direccion_v2", [](VentanaPrincipal& v) {
                     return direccion_de<oi::PantallaMiEquipoDireccionV2Base>(
                         v, [](oi::PantallaMiEquipoDireccionV2Base& p) -> QTableView* {
                             auto* panel = qobject_cast<ui::equipo::direccion_v2::PanelDireccionV2*>(p._panel_dir_v2);
                             return panel ? panel->tabla_intervenciones : nullptr;
                         });
                 }});
}

}  // namespace app

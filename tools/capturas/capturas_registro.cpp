#include "tools/capturas/capturas_registro.hpp"
#include "tools/capturas/capturas_cajas.hpp"
#include "tools/capturas/capturas_capas_previas.hpp"

#include "app/espera_comprobacion.hpp"
#include "app/iniciar_app.hpp"
#include "app/ventana_comun.hpp"
#include "core/almacen/bootstrap_bd_registro.hpp"
#include "core/almacen/sqlite_context.hpp"
#include "core/almacen/sqlite_context_espera.hpp"
#include "core/plataforma/errores.hpp"
#include "core/plataforma/titular_candado.hpp"
#include "app/ventana_principal.hpp"
#include "app/vigia_datos.hpp"
#include "ui/kit/lectura.hpp"
#include "ui/kit/dialogos.hpp"
#include "ui/resumen/resumen.hpp"
#include "ui/pronostico/pronostico_decision.hpp"
#include "ui/resultados/resultados_operacion.hpp"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QTabWidget>
#include <QThread>
#include <QElapsedTimer>

#include <algorithm>
#include <QScrollArea>
#include <QScrollBar>

#include <memory>

#include "core/servicios/equipo/equipo_gerencial.hpp"
#include "ui/equipo/oportunidades_integrado_base_resultados.hpp"
#include "ui/equipo/mi_equipo.hpp"
#include "ui/importacion/datos.hpp"
#include "ui/equipo/capas/objetivos_integrado_capas.hpp"
#include "ui/equipo/oportunidades_integrado.hpp"
#include "ui/equipo/panorama_integrado.hpp"
#include "ui/resultados/resultados_panorama.hpp"
#include "ui/resultados/resultados_principal.hpp"
#include "ui/kit/estilo.hpp"
#include "ui/seguimiento/seguimiento_evolucion_integrado.hpp"
#include "ui/seguimiento/seguimiento_vista.hpp"

#include <QLabel>
#include <QMessageBox>
#include <QVBoxLayout>

#include <QApplication>
#include <QDate>
#include <QElapsedTimer>

#include <memory>

#include "core/servicios/agenda/evidencia_agenda.hpp"
#include "ui/agenda/agenda.hpp"
#include "ui/agenda/dialogo_gestion.hpp"
#include "ui/agenda/dialogos.hpp"
#include "ui/agenda/pantalla_agenda_v3.hpp"
#include "core/entrada/importador.hpp"
#include "core/entrada/lecturas_empresa.hpp"
#include "core/entrada/lector.hpp"
#include "core/entrada/normalizador.hpp"
#include "core/entrada/validador.hpp"
#include "core/plataforma/rutas.hpp"
#include "ui/importacion/mapeo.hpp"
#include "ui/importacion/validacion.hpp"

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include <QVBoxLayout>

namespace app {

namespace {
// The waits below for a screen's read end at the first message box of the
// capture (`VigiaCajas::hubo_caja`, at any of its sizes): the read ended in
// an error, its box is recorded, and no result will come.

// The agenda screen with its first load finished.
ui::agenda::PantallaAgenda* agenda_cargada(VentanaPrincipal& v) {
    v.mostrar_agenda();
    auto* agenda = qobject_cast<ui::agenda::PantallaAgenda*>(v.obtener_pantalla_agenda());
    if (!agenda) return nullptr;
    QElapsedTimer reloj;
    reloj.start();
    do {
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    } while ((agenda->cargador_activo() || !agenda->resultado) && reloj.elapsed() < 60000 &&
             !agenda->contexto->text().startsWith(QStringLiteral("Aún no hay")) && !VigiaCajas::hubo_caja());
    return agenda;
}

// The client evidence dialog of the selected record (empty when nothing is selected).
QWidget* dialogo_evidencia(VentanaPrincipal& v) {
    auto* agenda = agenda_cargada(v);
    if (!agenda) return nullptr;
    const auto sel = agenda->seleccion();
    auto datos = std::make_shared<core::servicios::evidencia_agenda_v3::EvidenciaCliente>();
    QString cliente = QStringLiteral("Cliente");
    if (sel && agenda->resultado) {
        *datos = core::servicios::evidencia_agenda_v3::cargar_evidencia_cliente(
            core::plataforma::Valor{std::int64_t{1}}, (*sel)["cliente_id_orbel"],
            core::plataforma::Valor{agenda->resultado->fecha_corte()});
        cliente = QString::fromStdString(core::servicios::agenda::texto((*sel)["cliente"]));
    }
    return new ui::agenda::DialogoEvidencia(cliente, datos, &v, sel ? &*sel : nullptr);
}

// The superseded agenda screen, never shown by the window, in a plain host
// window of the window's size, with its first load finished.
ui::agenda::PantallaAgendaV3* agenda_v3_cargada(VentanaPrincipal& v, QWidget*& anfitrion) {
    anfitrion = new QWidget(&v, Qt::Window);
    anfitrion->setWindowTitle(QStringLiteral("DORVA — Agenda"));
    auto* capa = new QVBoxLayout(anfitrion);
    capa->setContentsMargins(0, 0, 0, 0);
    auto* pantalla = new ui::agenda::PantallaAgendaV3(1, anfitrion);
    capa->addWidget(pantalla);
    anfitrion->resize(v.size());
    QElapsedTimer reloj;
    reloj.start();
    do {
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    } while ((pantalla->cargador_activo() || pantalla->contexto->text() == QStringLiteral("Preparando agenda…")) &&
             reloj.elapsed() < 60000 && !VigiaCajas::hubo_caja());
    return pantalla;
}

namespace me = ui::equipo::mi_equipo;

// MI EQUIPO shown and its load delivered (or failed), so tabs and dialogs have their data.
me::PantallaMiEquipo* equipo_cargado(VentanaPrincipal& v) {
    v.mostrar_equipo();
    auto* p = dynamic_cast<me::PantallaMiEquipo*>(v.pantalla_equipo);
    if (!p) return nullptr;
    QElapsedTimer reloj;
    reloj.start();
    auto* capa = dynamic_cast<ui::equipo::panorama_integrado_v1::PantallaMiEquipo*>(p);
    // The watch over other programs' changes, asked by the page change, may
    // find the tables the screen's first read made and mark it stale: its
    // read, and the screen's read again, are waited for too.
    auto vigilando = [&v] { return v.vigia_datos && v.vigia_datos->ranura()->activa(); };
    auto leyendo = [p, capa, vigilando] {
        return vigilando() || p->lector_activo() || (capa && capa->_panel_panorama && capa->_panel_panorama->activo());
    };
    while (leyendo() && reloj.elapsed() < 120000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return p;
}

namespace oi = ui::equipo::objetivos_integrado_v1;

// OBJETIVOS current and its month read delivered (or failed).
oi::PanelObjetivos* objetivos_cargados(VentanaPrincipal& v) {
    auto* p = dynamic_cast<oi::PantallaMiEquipoObjetivosBase*>(equipo_cargado(v));
    if (!p || !p->_panel_obj) return nullptr;
    p->tabs->setCurrentWidget(p->_panel_obj);
    QElapsedTimer reloj;
    reloj.start();
    while (p->_panel_obj->lector_activo() && reloj.elapsed() < 120000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return p->_panel_obj;
}

// The first opportunity of the load, or an empty one.
me::FilaEquipo primera_oportunidad(const me::PantallaMiEquipo& p) {
    if (p._datos && !p._datos->oportunidades.empty()) return p._datos->oportunidades.front();
    return {};
}

namespace uo = ui::equipo::oportunidades;

// The follow-up board of MI EQUIPO with its first read and its changes panel's read finished.
void tablero_leido(ui::PantallaSeguimientoBase* tablero) {
    if (!tablero) return;
    auto* estable = dynamic_cast<ui::seguimiento::seguimiento_vista::PantallaSeguimiento*>(tablero);
    QElapsedTimer reloj;
    reloj.start();
    while ((tablero->cargador_agenda_activo() || !tablero->cargado_alguna_vez() ||
            (estable && estable->_torvane_panel_impacto_v1 && estable->_torvane_panel_impacto_v1->lector->activa())) &&
           reloj.elapsed() < 120000 && !VigiaCajas::hubo_caja())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    QCoreApplication::processEvents();
}

// OPORTUNIDADES current and loaded; with `caso`, the first row of a case
// that `elegir` accepts (else the first row) selected.
uo::PanelOportunidadesUnificadas* oportunidades_cargadas(VentanaPrincipal& v, bool caso,
                                                         const std::function<bool(const uo::FilaPtr&)>& elegir = {}) {
    auto* p = dynamic_cast<uo::PantallaMiEquipo*>(equipo_cargado(v));
    if (!p || !p->_panel_opp_uni) return nullptr;
    p->tabs->setCurrentWidget(p->_panel_opp_uni);
    QCoreApplication::processEvents();
    auto* panel = p->_panel_opp_uni;
    panel->cargar_desde_controlador();
    const auto* modelo = panel->tabla->model();
    if (caso && modelo->rowCount() > 0) {
        int fila = 0;
        if (elegir)
            for (int i = 0; i < modelo->rowCount(); ++i)
                if (elegir(modelo->index(i, 0).data(Qt::UserRole).value<uo::FilaPtr>())) {
                    fila = i;
                    break;
                }
        panel->tabla->selectRow(fila);
        panel->tabla->scrollTo(modelo->index(fila, 0));
    }
    QCoreApplication::processEvents();
    return panel;
}

void registrar_equipo(std::vector<Captura>& c) {
    const char* const pestanas[] = {"", "objetivos", "direccion", "oportunidades", "seguimiento"};
    for (int i = 0; i < 5; ++i)
        c.push_back({i == 0 ? QStringLiteral("equipo") : QStringLiteral("equipo/") + QString::fromUtf8(pestanas[i]),
                     [i](VentanaPrincipal& v) -> QWidget* {
                         auto* p = equipo_cargado(v);
                         if (!p) return nullptr;
                         p->tabs->setCurrentIndex(i);
                         if (i == 1) objetivos_cargados(v);
                         if (i == 3) oportunidades_cargadas(v, false);
                         if (i == 4) tablero_leido(p->panel_seguimiento_integrado());
                         return &v;
                     }});
    // DIRECCIÓN over "Mes actual": the month of today, the clock's on current data.
    c.push_back({"equipo/direccion/mes_actual", [](VentanaPrincipal& v) -> QWidget* {
                     auto* p = equipo_cargado(v);
                     if (!p) return nullptr;
                     p->periodo->setCurrentIndex(p->periodo->findData(-1));
                     p = equipo_cargado(v);
                     p->tabs->setCurrentIndex(2);
                     return &v;
                 }});
    // PANORAMA over "Mes actual": on current data the clock's month, which
    // before its first load holds no sale.
    c.push_back({"equipo/mes_actual", [](VentanaPrincipal& v) -> QWidget* {
                     auto* p = equipo_cargado(v);
                     if (!p) return nullptr;
                     // PANORAMA's own period selector, in its header bar.
                     auto* capa = dynamic_cast<ui::equipo::panorama_integrado_v1::PantallaMiEquipo*>(p);
                     QComboBox* periodo =
                         capa && capa->_combo_periodo_panorama ? capa->_combo_periodo_panorama : p->periodo;
                     periodo->setCurrentIndex(periodo->findData(-1));
                     p = equipo_cargado(v);
                     p->tabs->setCurrentIndex(0);
                     return &v;
                 }});
    c.push_back({"equipo/oportunidades/caso",
                 [](VentanaPrincipal& v) -> QWidget* { return oportunidades_cargadas(v, true) ? &v : nullptr; }});
    c.push_back(
        {"equipo/oportunidades/asignar", [](VentanaPrincipal& v) -> QWidget* {
             // A case that admits a known commercial condition, closed as done with one.
             auto* panel = oportunidades_cargadas(v, true, [&v](const uo::FilaPtr& f) {
                 auto* p = dynamic_cast<uo::PantallaMiEquipo*>(v.pantalla_equipo);
                 const auto& s = p->_panel_opp_uni->servicios;
                 try {
                     return f && s.elegible_condicion && s.elegible_condicion(f->fila);
                 } catch (const std::exception&) {
                     return false;
                 }
             });
             if (!panel) return nullptr;
             uo::FilaPtr r = panel->actual ? panel->actual : panel->seleccion();
             // Without a case (an empty store) the dialog opens over an empty one.
             if (!r) r = std::make_shared<core::servicios::oportunidades_panel::Fila>();
             auto* p = dynamic_cast<uo::PantallaMiEquipo*>(v.pantalla_equipo);
             const auto nombres = p && p->_datos ? p->_datos->modelo.nombres_vendedores : std::vector<std::string>{};
             bool elegible = false;
             try {
                 elegible = panel->servicios.elegible_condicion && panel->servicios.elegible_condicion(r->fila);
             } catch (const std::exception&) {
                 elegible = false;
             }
             auto* d = new uo::DialogoAsignarOportunidad(
                 *r, nombres, panel, QStringLiteral("Gestionar oportunidad"), elegible,
                 QString::fromStdString(panel->servicios.observacion ? panel->servicios.observacion(*r) : ""));
             // The dialog holds the case by reference: it lives as long as the dialog.
             QObject::connect(d, &QObject::destroyed, [r] {});
             for (auto& [codigo, boton] : d->botones)
                 if (codigo == "HECHO") boton->click();
             if (d->guardar_condicion && d->guardar_condicion->isEnabled()) d->guardar_condicion->setChecked(true);
             if (d->motivo_condicion)
                 d->motivo_condicion->setPlainText(QStringLiteral("Precio especial acordado por volumen trimestral."));
             return d;
         }});
    c.push_back({"equipo/oportunidades/historial", [](VentanaPrincipal& v) -> QWidget* {
                     auto* panel = oportunidades_cargadas(v, true, [](const uo::FilaPtr& f) {
                         return f && !core::servicios::oportunidades_panel::texto(f->fila["responsable"]).empty();
                     });
                     if (!panel) return nullptr;
                     QMessageBox* caja = nullptr;
                     const auto previo = panel->dialogos.aviso;
                     panel->dialogos.aviso = [&caja](QWidget* padre, QMessageBox::Icon i, const QString& t,
                                                     const QString& x) {
                         caja = new QMessageBox(i, t, x, QMessageBox::Ok, padre);
                         caja->setTextFormat(Qt::PlainText);
                     };
                     panel->historial();
                     panel->dialogos.aviso = previo;
                     // Without a case (an empty store) there is no history to open: the tab as it is.
                     return caja ? static_cast<QWidget*>(caja) : &v;
                 }});
    c.push_back({"equipo/objetivos/mes_anterior", [](VentanaPrincipal& v) -> QWidget* {
                     auto* o = objetivos_cargados(v);
                     auto* p = dynamic_cast<oi::PantallaMiEquipoObjetivosBase*>(v.pantalla_equipo);
                     if (!o || !p || !p->_mes_obj) return nullptr;
                     // The month before the one the tab opened on (the data's, on a past export).
                     const QDate abierto =
                         QDate::fromString(p->_mes_obj->currentText().left(7) + QStringLiteral("-01"), Qt::ISODate);
                     const int antes = p->_mes_obj->findText(abierto.addMonths(-1).toString(QStringLiteral("yyyy-MM")),
                                                             Qt::MatchStartsWith);
                     p->_mes_obj->setCurrentIndex(antes >= 0 ? antes : 17);
                     objetivos_cargados(v);
                     if (o->tabla->model()->rowCount() > 0) o->tabla->selectRow(0);
                     return &v;
                 }});
    c.push_back({"equipo/objetivos/meta", [](VentanaPrincipal& v) -> QWidget* {
                     auto* o = objetivos_cargados(v);
                     if (!o) return nullptr;
                     if (o->datos && !o->datos->vendedores.empty())
                         return o->_construir_dialogo(o->datos->vendedores.front().vendedor);
                     const auto f = o->filtros();
                     return new oi::Dialogo(QString::fromStdString(f.first), QStringLiteral("VENDEDOR: —"),
                                            std::nullopt, std::nullopt, o);
                 }});
    c.push_back({"equipo/objetivos/historial", [](VentanaPrincipal& v) -> QWidget* {
                     auto* o = objetivos_cargados(v);
                     if (!o) return nullptr;
                     if (o->tabla->model()->rowCount() > 0) o->tabla->selectRow(0);
                     QMessageBox* caja = nullptr;
                     const auto previo = o->dialogos.aviso;
                     o->dialogos.aviso = [&caja](QWidget* padre, QMessageBox::Icon i, const QString& t,
                                                 const QString& x) {
                         caja = new QMessageBox(i, t, x, QMessageBox::Ok, padre);
                         caja->setTextFormat(Qt::PlainText);
                     };
                     o->ver_historial();
                     o->dialogos.aviso = previo;
                     return caja ? static_cast<QWidget*>(caja) : &v;
                 }});
    c.push_back({"equipo/panorama", [](VentanaPrincipal& v) -> QWidget* {
                     auto* p = equipo_cargado(v);
                     if (!p) return nullptr;
                     p->tabs->setCurrentIndex(0);
                     return &v;
                 }});
    c.push_back({"equipo/explicacion", [](VentanaPrincipal& v) -> QWidget* {
                     auto* p = equipo_cargado(v);
                     return p ? p->_construir_explicacion_v3(primera_oportunidad(*p)) : nullptr;
                 }});
    c.push_back({"equipo/asignacion", [](VentanaPrincipal& v) -> QWidget* {
                     auto* p = equipo_cargado(v);
                     if (!p) return nullptr;
                     const auto nombres = p->_datos ? p->_datos->modelo.nombres_vendedores : std::vector<std::string>{};
                     return new me::DialogoAsignacion(primera_oportunidad(*p).fila, nombres, p);
                 }});
    c.push_back({"equipo/meta", [](VentanaPrincipal& v) -> QWidget* {
                     auto* p = equipo_cargado(v);
                     if (!p) return nullptr;
                     const std::string mes = p->_datos ? p->_datos->direccion.mes_objetivo : std::string();
                     return me::dialogo_importe(
                         p, QStringLiteral("Meta comercial mensual"),
                         "Meta de VENDEDOR para " + QString::fromStdString(mes) + " (importe neto):", 1000.0);
                 }});
}

using ui::pronostico::pronostico_decision_v1::PantallaPronosticoDecision;

// Processes events until `listo` holds or 30 s pass.
template <class F>
void esperar(F listo) {
    const QDeadlineTimer limite(30000);
    while (!listo() && !limite.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(5);
    }
    QCoreApplication::processEvents();
}

// The PRONÓSTICO page shown and loaded, on the tab `pestana`.
PantallaPronosticoDecision* pronostico(VentanaPrincipal& v, int pestana) {
    v.mostrar_pronostico();
    auto* p = dynamic_cast<PantallaPronosticoDecision*>(v.pantalla_pronostico);
    if (!p) return nullptr;
    esperar([p] { return !p->lector_activo(); });
    p->tabs->setCurrentIndex(pestana);
    return p;
}

// RESULTADOS on show with its PANORAMA view loaded, scrolled to `fraccion`
// of its height.
// Waits (up to two minutes) until the view's reader has finished.
template <class Vista>
void esperar_lectura(const Vista* vista) {
    QElapsedTimer reloj;
    reloj.start();
    while (vista->lector_activo() && reloj.elapsed() < 120000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    QCoreApplication::processEvents();
}

QWidget* panorama_en(VentanaPrincipal& v, double fraccion) {
    v.mostrar_resultados();
    auto* pagina = dynamic_cast<ui::resultados::PantallaResultadosPrincipal*>(v.pantalla_resultados);
    if (!pagina) return &v;
    auto* vista = dynamic_cast<ui::resultados::PantallaResultadosPanorama*>(pagina->panorama);
    if (!vista) return &v;
    esperar_lectura(vista);
    auto* barra = vista->scroll->verticalScrollBar();
    barra->setValue(static_cast<int>(barra->maximum() * fraccion));
    return &v;
}

// The team data of the last 90 days, as the MI EQUIPO screen holds it.
class AnfitrionCaptura : public ui::equipo::AnfitrionResultados {
public:
    AnfitrionCaptura() {
        try {
            filas_ = core::servicios::equipo_gerencial::resumen_gerencial(1, 90).supervision;
        } catch (const std::exception&) {
            filas_.clear();
        }
    }
    std::int64_t empresa_id() const override { return 1; }
    std::uint64_t generacion_datos() const override { return 1; }
    std::vector<core::plataforma::Registro> supervision() const override { return filas_; }

private:
    std::vector<core::plataforma::Registro> filas_;
};

// The first-management results panel on its own, the size of the window.
QWidget* panel_resultados_v1(VentanaPrincipal& v) {
    auto* anfitrion = new AnfitrionCaptura();
    auto* panel = new ui::equipo::PanelResultadosV1(anfitrion);
    QObject::connect(panel, &QObject::destroyed, [anfitrion] { delete anfitrion; });
    panel->resize(v.size());
    panel->cargar_desde_controlador(true);
    return panel;
}

// The changes panel of SEGUIMIENTO installed on a plain host the size of the
// window (until the follow-up board holds it), its first read done.
ui::seguimiento::PanelImpactoUltimaCarga* panel_cambios(VentanaPrincipal& v, QWidget*& anfitrion) {
    anfitrion = new QWidget();
    anfitrion->setProperty("empresa_id", 1);
    auto* capa = new QVBoxLayout(anfitrion);
    capa->setContentsMargins(10, 7, 10, 7);
    capa->setSpacing(7);
    auto* titulo = new QLabel("SEGUIMIENTO", anfitrion);
    titulo->setStyleSheet(
        QString("font-family: %1; font-size: 18px; font-weight: 700; color: #40275d;").arg(ui::FAMILIA_FUENTE));
    capa->addWidget(titulo);
    capa->addStretch(1);
    ui::seguimiento::habilitar_scroll_general(anfitrion);
    auto* panel = ui::seguimiento::integrar_panel(anfitrion, v.avisos);
    anfitrion->resize(v.size());
    QElapsedTimer reloj;
    reloj.start();
    while (panel && panel->lector->activa() && reloj.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    QCoreApplication::processEvents();
    return panel;
}

// The follow-up board in a plain host window, with its first read and its
// changes panel's read finished.
QWidget* tablero_seguimiento(VentanaPrincipal& v) {
    auto* tablero = ui::seguimiento::seguimiento_vista::crear_tablero(1, {}, v.avisos);
    tablero->resize(v.size());
    tablero->show();
    QElapsedTimer reloj;
    reloj.start();
    while ((tablero->cargador_agenda_activo() || !tablero->cargado_alguna_vez() ||
            (tablero->_torvane_panel_impacto_v1 && tablero->_torvane_panel_impacto_v1->lector->activa())) &&
           reloj.elapsed() < 60000 && !VigiaCajas::hubo_caja())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    QCoreApplication::processEvents();
    return tablero;
}

// The sales file the import captures read: DORVA_CAPTURAS_ARCHIVO when set,
// else an export of another shape written into the application folder (a
// decimal comma, month-first dates, two columns for the net sale and one
// for the client, two lines without a date).
std::filesystem::path archivo_importacion() {
    if (const char* ruta = std::getenv("DORVA_CAPTURAS_ARCHIVO"); ruta && *ruta) return ruta;
    const auto ruta = core::plataforma::carpeta_aplicacion() / "exportacion_otra_forma.csv";
    std::ofstream f(ruta, std::ios::binary);
    f << "Importe;Cliente;Producto;Fecha;Cantidad;Venta Neta;Código Cliente\n";
    for (int i = 0; i < 20; ++i) {
        char fecha[16] = "";
        if (i >= 2) std::snprintf(fecha, sizeof fecha, "06/%02d/2016", i - 1);
        f << (i % 2 ? "22,368" : "261,96") << ";Cliente " << i % 4 << ";Producto " << i % 3 << ";" << fecha << ";"
          << 1 + i % 5 << ";" << (i % 2 ? "22,368" : "261,96") << ";C" << i % 4 << "\n";
    }
    return ruta;
}

// Five weeks of day-first dates with one line in eight written month first
// by another system: the date column waits, and neither order keeps every
// date in the months its proofs show.
std::filesystem::path archivo_dos_sistemas() {
    const auto ruta = core::plataforma::carpeta_aplicacion() / "exportacion_dos_sistemas.csv";
    std::ofstream f(ruta, std::ios::binary);
    f << "Fecha,Cliente,Producto,Cantidad,Venta Neta,Código Cliente\n";
    int i = 0;
    for (int mes = 3; mes <= 4; ++mes)
        for (int d = mes == 3 ? 6 : 1; d <= (mes == 3 ? 31 : 9); ++d)
            for (int vez = 0; vez < 8; ++vez, ++i) {
                char fecha[16];
                const bool otra = vez == 3;
                std::snprintf(fecha, sizeof fecha, "%02d/%02d/2016", otra ? mes : d, otra ? d : mes);
                f << fecha << ",Cliente " << i % 4 << ",Producto " << i % 3 << "," << 1 + i % 5 << "," << 100 + i % 17
                  << ".50,C" << i % 4 << "\n";
            }
    return ruta;
}

// A point-decimal export, its costs from 1,000 bare ("1039.81"), where one
// line in ten comes from a system writing decimal commas and grouping its
// thousands with a point: its net sale proves it ("71,95"), a few of its
// costs "1.709,18", and its costs "52.991" a form none of those proofs
// writes, so not even its line reads them.
std::filesystem::path archivo_lineas_de_dos_sistemas() {
    const auto ruta = core::plataforma::carpeta_aplicacion() / "exportacion_lineas_de_dos_sistemas.csv";
    std::ofstream f(ruta, std::ios::binary);
    f << "Fecha,Cliente,Producto,Cantidad,Venta Neta,Costo Unitario,Código Cliente\n";
    for (int i = 0; i < 200; ++i) {
        char neta[32], costo[32];
        if (i % 10 == 3) {
            std::snprintf(neta, sizeof neta, "\"%d,95\"", 68 + i);
            if (i % 20 == 3) std::snprintf(costo, sizeof costo, "\"1.%03d,18\"", 706 + i);
            else std::snprintf(costo, sizeof costo, "%d.991", 39 + i);
        } else {
            std::snprintf(neta, sizeof neta, "%d.25", 120 + i);
            std::snprintf(costo, sizeof costo, i % 5 == 0 ? "%d.81" : "%d.845", i % 5 == 0 ? 1039 + i : 317 + i);
        }
        f << "2017-03-" << (i % 28 < 9 ? "0" : "") << 1 + i % 28 << ",Cliente " << i % 4 << ",Producto " << i % 3
          << ",1," << neta << "," << costo << ",C" << i % 4 << "\n";
    }
    return ruta;
}

// A ";" export in Spanish style ("1.706,18", every amount with its comma)
// holding ten lines of another system written with a point and three
// decimals ("731.940"): the screen offers to leave the file unloaded, and the
// one reading its proofs admit tells what it would read as thousands, with
// its sum.
std::filesystem::path archivo_otra_forma() {
    const auto ruta = core::plataforma::carpeta_aplicacion() / "exportacion_otra_forma.csv";
    std::ofstream f(ruta, std::ios::binary);
    f << "Fecha;Cliente;Producto;Cantidad;Venta Neta;Costo Unitario;Código Cliente\n";
    for (int i = 0; i < 120; ++i) {
        char neta[32], costo[32];
        if (i % 12 == 7) {
            std::snprintf(neta, sizeof neta, "%d.940", 731 + i);
            std::snprintf(costo, sizeof costo, "%d.250", 431 + i);
        } else if (i % 2) {
            std::snprintf(neta, sizeof neta, "1.%03d,18", 706 + i);
            std::snprintf(costo, sizeof costo, "%d,64", 529 + i);
        } else {
            std::snprintf(neta, sizeof neta, "%d,18", 706 + i);
            std::snprintf(costo, sizeof costo, "%d,14", 429 + i);
        }
        f << "2017-05-" << (i % 28 < 9 ? "0" : "") << 1 + i % 28 << ";Cliente " << i % 4 << ";Producto " << i % 3
          << ";1;" << neta << ";" << costo << ";C" << i % 4 << "\n";
    }
    return ruta;
}

// A point-decimal export ("131.04" prices, quantities, net sales) where one
// line in twelve comes from another system whose day-first lines write their
// prices "132,570": read as the rest of the column reads them, quantity ×
// price would be a thousand times each line's net sale, so the column is
// asked, its own reading reading those prices as their lines leave them.
std::filesystem::path archivo_precios_que_no_cuadran() {
    const auto ruta = core::plataforma::carpeta_aplicacion() / "exportacion_precios_que_no_cuadran.csv";
    std::ofstream f(ruta, std::ios::binary);
    f << "Fecha,Cliente,Producto,Cantidad,Precio Unitario,Venta Neta,Código Cliente\n";
    for (int i = 0; i < 160; ++i) {
        const int q = 1 + i % 9, centavos = 2000 + i * 53 % 38000;
        char fecha[16], precio[32], neta[32];
        const bool otra = i % 12 == 5;
        if (otra) std::snprintf(fecha, sizeof fecha, "%02d/01/2017", 1 + i % 28);
        else std::snprintf(fecha, sizeof fecha, "2017-01-%02d", 1 + i % 28);
        std::snprintf(precio, sizeof precio, otra ? "\"%d,%02d0\"" : "%d.%02d", centavos / 100, centavos % 100);
        std::snprintf(neta, sizeof neta, "%d.%02d", q * centavos / 100, q * centavos % 100);
        f << fecha << ",Cliente " << i % 4 << ",Producto " << i % 3 << "," << q << "," << precio << "," << neta << ",C"
          << i % 4 << "\n";
    }
    return ruta;
}

// A ";" export in Spanish style without a unit price (quantity, net sale
// "1.729,21" and total cost) where one line in eight carries a quantity
// written by a point-decimal system ("2.000" for 2): nothing of those lines
// ties the quantity, no proof of its column groups a whole amount, so the
// column asks, and only the decimal point is admitted.
std::filesystem::path archivo_cantidades_sin_precio() {
    const auto ruta = core::plataforma::carpeta_aplicacion() / "exportacion_cantidades_sin_precio.csv";
    std::ofstream f(ruta, std::ios::binary);
    f << "Fecha;Cliente;Producto;Cantidad;Venta Neta;Costo Total;Código Cliente\n";
    for (int i = 0; i < 80; ++i) {
        const int q = 1 + i % 9, centavos = 1000 + i * 3719 % 170000;
        char cantidad[16], neta[32], costo[32];
        std::snprintf(cantidad, sizeof cantidad, i % 8 == 7 ? "%d.000" : "%d", q);
        const auto es = [](char* t, std::size_t n, long c) {
            if (c >= 100000) std::snprintf(t, n, "%ld.%03ld,%02ld", c / 100000, c / 100 % 1000, c % 100);
            else std::snprintf(t, n, "%ld,%02ld", c / 100, c % 100);
        };
        es(neta, sizeof neta, static_cast<long>(q) * centavos);
        es(costo, sizeof costo, static_cast<long>(q) * centavos * 7 / 10);
        f << "2017-05-" << (i % 28 < 9 ? "0" : "") << 1 + i % 28 << ";Cliente " << i % 4 << ";Producto " << i % 3 << ";"
          << cantidad << ";" << neta << ";" << costo << ";C" << i % 4 << "\n";
    }
    return ruta;
}

// The validation screen of `ruta`, as the window validates it: with the
// company's kept readings.
QWidget* validacion_de(VentanaPrincipal& v, const std::filesystem::path& ruta) {
    const auto info = core::lector::inspeccionar_archivo(ruta);
    auto propuestas = core::mapeador::proponer_mapeo(info.columnas, &info.muestra);
    core::normalizador::aplicar_ajustes_usuario(propuestas, {});
    core::calidad_datos_v3::Antecedentes antecedentes;
    antecedentes.empresa = core::lecturas_empresa::leer_de_la_base();
    const auto r = core::validador::preparar_validacion(core::lector::leer_datos(ruta), propuestas, &antecedentes);
    v.mostrar_datos();
    auto* pantalla = new ui::importacion::validacion::PantallaValidacion(r.resumen_validacion, r.tabla_movimientos);
    v.stack->addWidget(pantalla);
    v.stack->setCurrentWidget(pantalla);
    return &v;
}

// An import screen on the window's stack, as the import flow shows it.
QWidget* en_pila(VentanaPrincipal& v, QWidget* pantalla) {
    v.mostrar_datos();
    v.stack->addWidget(pantalla);
    v.stack->setCurrentWidget(pantalla);
    return &v;
}

std::vector<Captura> capturas_importacion() {
    std::vector<Captura> c;
    c.push_back({"mapeo/archivo", [](VentanaPrincipal& v) -> QWidget* {
                     const auto info = core::lector::inspeccionar_archivo(archivo_importacion());
                     return en_pila(v,
                                    new ui::importacion::mapeo::PantallaMapeo(
                                        info.columnas, core::mapeador::proponer_mapeo(info.columnas, &info.muestra)));
                 }});
    c.push_back({"validacion/archivo",
                 [](VentanaPrincipal& v) -> QWidget* { return validacion_de(v, archivo_importacion()); }});
    c.push_back({"validacion/dos_sistemas",
                 [](VentanaPrincipal& v) -> QWidget* { return validacion_de(v, archivo_dos_sistemas()); }});
    c.push_back({"validacion/lineas_de_dos_sistemas",
                 [](VentanaPrincipal& v) -> QWidget* { return validacion_de(v, archivo_lineas_de_dos_sistemas()); }});
    c.push_back({"validacion/otra_forma",
                 [](VentanaPrincipal& v) -> QWidget* { return validacion_de(v, archivo_otra_forma()); }});
    c.push_back({"validacion/precios_que_no_cuadran",
                 [](VentanaPrincipal& v) -> QWidget* { return validacion_de(v, archivo_precios_que_no_cuadran()); }});
    c.push_back({"validacion/cantidades_sin_precio",
                 [](VentanaPrincipal& v) -> QWidget* { return validacion_de(v, archivo_cantidades_sin_precio()); }});
    return c;
}

}  // namespace

std::vector<Captura> capturas_registradas() {
    std::vector<Captura> c;
    // One line per screen, tab or dialog; keep each screen's entries together.
    c.push_back({"resumen", [](VentanaPrincipal& v) -> QWidget* {
                     v.mostrar_resumen();
                     return &v;
                 }});
    // The page scrolled to the day's pulse: its attention list and state strip.
    c.push_back({"resumen/pulso", [](VentanaPrincipal& v) -> QWidget* {
                     v.mostrar_resumen();
                     auto* r = qobject_cast<ui::resumen::PantallaResumen*>(v.pantalla_resumen);
                     if (!r) return &v;
                     QElapsedTimer reloj;
                     reloj.start();
                     while (r->panel_pulso()->cargador_activo() && reloj.elapsed() < 120000)
                         QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
                     QCoreApplication::processEvents();
                     if (auto* area = r->findChild<QScrollArea*>()) area->ensureWidgetVisible(r->panel_pulso(), 0, 0);
                     return &v;
                 }});
    // The page scrolled to its month card: the month in progress, or the cut's closed one.
    c.push_back({"resumen/mes", [](VentanaPrincipal& v) -> QWidget* {
                     v.mostrar_resumen();
                     auto* r = qobject_cast<ui::resumen::PantallaResumen*>(v.pantalla_resumen);
                     if (!r) return &v;
                     QElapsedTimer reloj;
                     reloj.start();
                     while (r->lector_activo() && reloj.elapsed() < 120000)
                         QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
                     QCoreApplication::processEvents();
                     // Its last line, then its heading: the whole card when the page fits it.
                     if (auto* area = r->findChild<QScrollArea*>()) {
                         area->ensureWidgetVisible(r->escenario_graf, 0, 10);
                         area->ensureWidgetVisible(r->escenario_cierre, 0, 40);
                     }
                     return &v;
                 }});
    c.push_back({"resumen/tablas", [](VentanaPrincipal& v) -> QWidget* {
                     v.mostrar_resumen();
                     if (auto* r = qobject_cast<ui::resumen::PantallaResumen*>(v.pantalla_resumen))
                         r->vistas->setCurrentIndex(1);
                     return &v;
                 }});
    c.push_back({"datos", [](VentanaPrincipal& v) -> QWidget* {
                     v.mostrar_datos();
                     return &v;
                 }});
    // A save waiting for the check of a store another program changed.
    c.push_back({"espera_verificacion", [](VentanaPrincipal& v) -> QWidget* { return caja_espera_comprobacion(&v); }});
    // A save waiting for the write lock another process holds.
    c.push_back({"espera_escritura", [](VentanaPrincipal& v) -> QWidget* {
                     return caja_espera_escritura(&v,
                                                  QString::fromStdString(core::sqlite_context::mensaje_espera_escritura(
                                                      core::sqlite_context::ESPERA_PREDETERMINADA_MS)));
                 }});
    // The box of a close asked while a load is being stored (the longest of
    // the close's waits), as the window shows it without waiting for it.
    c.push_back({"espera_cierre", [](VentanaPrincipal& v) -> QWidget* {
                     auto* caja = ui::kit::aviso_sin_esperar(
                         &v, QMessageBox::Information, QString::fromUtf8(ventana::TITULO_TRABAJANDO),
                         QString::fromUtf8("Se está guardando una carga en el histórico. DORVA se cerrará en "
                                           "cuanto quede guardada; su análisis comercial se hará al abrir DORVA de "
                                           "nuevo."));
                     caja->setAttribute(Qt::WA_DeleteOnClose, false);  // the program deletes what it renders
                     return caja;
                 }});
    // The window of a start that updates the store before the main window
    // shows, with the migration's own words on a history of a million lines.
    c.push_back({"actualizando_base", [](VentanaPrincipal&) -> QWidget* {
                     return detalle::aviso_de_preparacion(QString::fromUtf8(
                         "Actualizando la base de datos a esta versión (una sola vez): se reorganiza el índice de "
                         "las 1,000,000 líneas de venta guardadas; puede tardar unos minutos."));
                 }});
    // The box of the start refused with `error`.
    const auto caja_del_arranque = [](VentanaPrincipal& v, const std::exception_ptr& error) -> QWidget* {
        auto* caja = new QMessageBox(QMessageBox::Critical, QString::fromUtf8(detalle::TITULO_FALLO),
                                     detalle::texto_fallo(error), QMessageBox::Ok, &v);
        caja->setTextFormat(Qt::PlainText);
        return caja;
    };
    // The start refused over a store that lost commits DORVA had saved.
    c.push_back({"rechazo_perdida", [caja_del_arranque](VentanaPrincipal& v) -> QWidget* {
                     const auto error = std::make_exception_ptr(
                         core::plataforma::ErrorEjecucion(core::bootstrap_bd::registro::mensaje_perdida(1767096000)));
                     return caja_del_arranque(v, error);
                 }});
    // A save waiting for the record of the store's integrity another DORVA process holds.
    c.push_back(
        {"espera_registro", [](VentanaPrincipal& v) -> QWidget* {
             return caja_espera_escritura(
                 &v, QString::fromStdString(core::sqlite_context::mensaje_espera_registro(
                         core::sqlite_context::ESPERA_PREDETERMINADA_MS,
                         core::plataforma::quien_es(core::plataforma::Titular{4242, "dorva-consola", false, true}))));
         }});
    // The refusal of another folder's store put in place of the recorded one.
    const auto otra_base = [] {
        namespace reg = core::bootstrap_bd::registro;
        const reg::Sello sello{0x2a5e11u, 15, 2, "2026-11-30", {{15, 1767096000}}};
        return reg::mensaje_otra_base(reg::Diferencia::otra_identificacion, reg::Cuenta{0x5eed1234u, 4},
                                      reg::Contenido{1, "2026-10-31"}, sello);
    };
    // The start refused over it.
    c.push_back({"rechazo_otra_base", [caja_del_arranque, otra_base](VentanaPrincipal& v) -> QWidget* {
                     return caja_del_arranque(v,
                                              std::make_exception_ptr(core::plataforma::ErrorEjecucion(otra_base())));
                 }});
    // DATOS and MI EQUIPO once their readers are refused it (the store
    // copied in while the window is open), the screens read before.
    c.push_back({"datos/otra_base",
                 [otra_base](VentanaPrincipal& v) -> QWidget* {
                     v.mostrar_datos();
                     auto* d = dynamic_cast<ui::importacion::datos::PantallaDatos*>(v.pantalla_inicio);
                     if (!d) return nullptr;
                     esperar([d] { return !d->lector_activo(); });
                     d->mostrar_error(QString::fromStdString(otra_base()));
                     return &v;
                 },
                 [](VentanaPrincipal& v) { v.mostrar_datos(); }});
    c.push_back({"equipo/otra_base",
                 [otra_base](VentanaPrincipal& v) -> QWidget* {
                     auto* p = equipo_cargado(v);
                     if (!p) return nullptr;
                     // Each reader of the screen is refused alike: the screen's and PANORAMA's.
                     const QString error = QString::fromStdString(otra_base());
                     p->_error(error);
                     if (auto* capa = dynamic_cast<ui::equipo::panorama_integrado_v1::PantallaMiEquipo*>(p);
                         capa && capa->_panel_panorama)
                         capa->_panel_panorama->_error(error);
                     return &v;
                 },
                 [](VentanaPrincipal& v) {
                     auto* p = equipo_cargado(v);
                     if (!p) return;
                     p->cargar();
                     if (auto* capa = dynamic_cast<ui::equipo::panorama_integrado_v1::PantallaMiEquipo*>(p);
                         capa && capa->_panel_panorama)
                         capa->_panel_panorama->cargar();
                     (void)equipo_cargado(v);
                 }});
    // A month exported again with its names written otherwise, as the window
    // shows its validation.
    c.push_back({"validacion/lineas_guardadas", [](VentanaPrincipal& v) -> QWidget* {
                     core::validador::ResumenValidacion r;
                     r.filas_archivo = r.lineas_venta = 462;
                     r.clientes = 195;
                     r.productos = 311;
                     r.fecha_minima = "2017-12-01";
                     r.fecha_maxima = "2017-12-30";
                     r.venta_neta = 83829.32;
                     r.venta_con_impuestos = 97242.01;
                     r.fechas_validas_pct = r.clientes_validos_pct = r.productos_validos_pct = r.venta_valida_pct = 100;
                     r.capacidades = {true, true, true, true};
                     v.mostrar_datos();
                     auto* p = new ui::importacion::validacion::PantallaValidacion(
                         r, {{"FACTURA", "VIGENTE", "VENTA", 462}},
                         core::importador::detalle::aviso_lineas_reescritas(462, false));
                     v.stack->addWidget(p);
                     v.stack->setCurrentWidget(p);
                     return &v;
                 }});
    for (auto& captura : capturas_importacion()) c.push_back(std::move(captura));
    c.push_back({"agenda", [](VentanaPrincipal& v) -> QWidget* {
                     agenda_cargada(v);
                     return &v;
                 }});
    c.push_back({"agenda/senal", [](VentanaPrincipal& v) -> QWidget* {
                     // A jump from DIRECCIÓN: its signal shown beside the search.
                     auto* agenda = agenda_cargada(v);
                     if (!agenda) return nullptr;
                     agenda->aplicar_filtro_direccion(QStringLiteral("SIN PRÓXIMA FECHA"));
                     QApplication::processEvents();
                     return &v;
                 }});
    c.push_back({"agenda/evidencia", [](VentanaPrincipal& v) -> QWidget* { return dialogo_evidencia(v); }});
    c.push_back({"agenda_v3", [](VentanaPrincipal& v) -> QWidget* {
                     QWidget* anfitrion = nullptr;
                     agenda_v3_cargada(v, anfitrion);
                     return anfitrion;
                 }});
    c.push_back({"agenda_v3/gestion", [](VentanaPrincipal& v) -> QWidget* {
                     // The dialog takes the screen's look from its hidden host, as when the screen opens it.
                     QWidget* anfitrion = nullptr;
                     auto* pantalla = agenda_v3_cargada(v, anfitrion);
                     const auto sel = pantalla->seleccion();
                     const QString cliente =
                         sel ? QString::fromStdString(core::servicios::agenda::texto((*sel)["cliente"])) : QString();
                     auto* d = new ui::agenda::DialogoGestion(cliente, pantalla);
                     return d;
                 }});
    c.push_back({"resultados", [](VentanaPrincipal& v) -> QWidget* { return panorama_en(v, 0.0); }});
    c.push_back({"resultados/panorama", [](VentanaPrincipal& v) -> QWidget* { return panorama_en(v, 0.45); }});
    c.push_back({"resultados/panorama_final", [](VentanaPrincipal& v) -> QWidget* { return panorama_en(v, 1.0); }});
    c.push_back({"equipo/resultados_v1", panel_resultados_v1});
    c.push_back({"configuracion", [](VentanaPrincipal& v) -> QWidget* {
                     v.mostrar_configuracion();
                     return &v;
                 }});
    registrar_equipo(c);
    c.push_back({"resultados/operacion", [](VentanaPrincipal& v) -> QWidget* {
                     v.mostrar_resultados();
                     if (auto* pagina =
                             dynamic_cast<ui::resultados::PantallaResultadosPrincipal*>(v.pantalla_resultados))
                         pagina->tabs->setCurrentIndex(1);
                     return &v;
                 }});
    // OPERACIÓN scrolled down to its monthly goal card.
    c.push_back({"resultados/operacion/meta", [](VentanaPrincipal& v) -> QWidget* {
                     v.mostrar_resultados();
                     auto* pagina = dynamic_cast<ui::resultados::PantallaResultadosPrincipal*>(v.pantalla_resultados);
                     if (!pagina) return &v;
                     pagina->tabs->setCurrentIndex(1);
                     auto* vista = dynamic_cast<ui::resultados::PantallaResultadosOperacionBase*>(pagina->operacion);
                     if (!vista) return &v;
                     esperar_lectura(vista);
                     if (vista->goal_progress) vista->scroll->ensureWidgetVisible(vista->goal_progress, 0, 200);
                     return &v;
                 }});
    c.push_back({"pronostico", [](VentanaPrincipal& v) -> QWidget* { return pronostico(v, 0) ? &v : nullptr; }});
    c.push_back(
        {"pronostico/productos", [](VentanaPrincipal& v) -> QWidget* { return pronostico(v, 1) ? &v : nullptr; }});
    c.push_back(
        {"pronostico/clientes", [](VentanaPrincipal& v) -> QWidget* { return pronostico(v, 2) ? &v : nullptr; }});
    c.push_back({"pronostico/detalle_producto", [](VentanaPrincipal& v) -> QWidget* {
                     auto* p = pronostico(v, 0);
                     if (!p) return nullptr;
                     QDialog* d = p->crear_detalle_productos();
                     // The embedded screen's state comes from the controller's own thread.
                     esperar([&v] {
                         return !v.forecast_controller->tiene_trabajo() && !v.forecast_controller->tiene_pendientes();
                     });
                     return d;
                 }});
    c.push_back({"pronostico/detalle_cliente", [](VentanaPrincipal& v) -> QWidget* {
                     auto* p = pronostico(v, 0);
                     return p ? p->crear_detalle_clientes() : nullptr;
                 }});
    c.push_back({"seguimiento", [](VentanaPrincipal& v) -> QWidget* { return tablero_seguimiento(v); }});
    c.push_back({"cambios", [](VentanaPrincipal& v) -> QWidget* {
                     QWidget* anfitrion = nullptr;
                     panel_cambios(v, anfitrion);
                     return anfitrion;
                 }});
    c.push_back({"cambios/detalle", [](VentanaPrincipal& v) -> QWidget* {
                     QWidget* anfitrion = nullptr;
                     auto* panel = panel_cambios(v, anfitrion);
                     if (!panel) return nullptr;
                     panel->combo->setCurrentIndex(panel->combo->findData(QString("TODOS")));
                     auto* dialogo = panel->crear_detalle();
                     dialogo->setModal(false);
                     QObject::connect(dialogo, &QObject::destroyed, anfitrion, &QObject::deleteLater);
                     return dialogo;
                 }});
    registrar_capas_previas_equipo(c);
    return c;
}

}  // namespace app

// The window system's close of the program's own window (its real screens,
// services and boxes, over a store of two loads) while a dialog saves, for
// every dialog that saves: the record of the store's integrity free, held
// by another program for less than the save's wait, and held past it; the
// close asked before the wait (the form open), while it waits (its box up)
// and after it (the outcome said). A save that goes through lets the window
// close by itself; a refusal is said over the open window and drops the
// close (the user finds what was typed and decides again); a close asked
// while the refusal is up waits for the user's boxes. Whatever ends the
// window ends the program within a second, no form or notice left alone.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QWindow>
#include <qpa/qwindowsysteminterface.h>

#include <SQLiteCpp/SQLiteCpp.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/iniciar_app.hpp"
#include "app/servicios_app.hpp"
#include "app/ventana_principal.hpp"
#include "banco_ventana.hpp"
#include "core/almacen/bootstrap_bd.hpp"
#include "core/almacen/bootstrap_bd_registro.hpp"
#include "core/almacen/database.hpp"
#include "core/plataforma/fechas.hpp"
#include "core/plataforma/formato.hpp"
#include "core/plataforma/rutas.hpp"
#include "core/servicios/datos/configuracion.hpp"
#include "core/servicios/historial_generado.hpp"
#include "core/servicios/historial_por_meses.hpp"
#include "core/servicios/importacion/importador_consola.hpp"
#include "core/servicios/pronostico/confirmacion_mes.hpp"
#include "soporte/entorno.hpp"
#include "ui/agenda/dialogo_gestion.hpp"
#include "ui/agenda/pantalla_agenda_v3.hpp"
#include "ui/configuracion/configuracion.hpp"
#include "ui/equipo/capas/objetivos_integrado_capas.hpp"
#include "ui/equipo/oportunidades_integrado.hpp"
#include "ui/importacion/datos.hpp"
#include "ui/importacion/mapeo.hpp"
#include "ui/importacion/validacion.hpp"
#include "ui/kit/avisos.hpp"
#include "ui/pronostico/pronostico.hpp"
#include "ui/pronostico/pronostico_decision.hpp"

namespace {

namespace fs = std::filesystem;
namespace reg = core::bootstrap_bd::registro;
namespace uo = ui::equipo::oportunidades;
namespace oi = ui::equipo::objetivos_integrado_v1;
using app::VentanaPrincipal;

// The save's wait for the record in the table (the box shows after a second).
constexpr int ESPERA_MS = 2000;

enum class Candado { libre, corto, largo };
enum class Momento { antes, durante, despues };

const char* texto(Candado c) { return c == Candado::libre ? "libre" : c == Candado::corto ? "corto" : "largo"; }
const char* texto(Momento m) { return m == Momento::antes ? "antes" : m == Momento::durante ? "durante" : "despues"; }

// Another program's hold of the store's record: an open of the file of its own.
struct Retencion {
    int fd = -1;
    void tomar() {
        if (fd >= 0) return;
        fd = ::open(reg::ruta_registro(core::database::DB_PATH()).c_str(), O_RDWR | O_CREAT, 0644);
        if (fd >= 0 && ::flock(fd, LOCK_EX) != 0) soltar();
    }
    void soltar() {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
    ~Retencion() { soltar(); }
};

int contar(const std::string& sql) {
    SQLite::Database con(core::database::DB_PATH().string(), SQLite::OPEN_READONLY);
    return con.execAndGet(sql).getInt();
}

std::string comillas(const QString& texto) {
    std::string r = "'";
    for (char c : texto.toStdString()) r += c == '\'' ? std::string("''") : std::string(1, c);
    return r + "'";
}

// Waits (the window's loop running) until `hecho`; for the set-up only.
bool esperar(const std::function<bool()>& hecho) { return QTest::qWaitFor(hecho, 60000); }

// A dialog that saves, as the robot below works it.
struct Dialogo {
    std::string nombre;
    bool espera_el_registro = true;  // the save takes the record's lock
    bool reabre = false;             // a save refused for now opens the form again, filled
    bool en_hilo = false;            // the save runs on a worker (no box of the window waits)
    bool avisa_guardado = true;      // a notice says the save went through
    // The form is the screen itself (no box holds a close asked before the
    // save): "before" is then the close asked as the button is pressed.
    bool en_pantalla = false;
    QString titulo_rechazo;  // the title of the notice of a refusal
    // Opens the form from the window once its data is read (may run the form's
    // loop until it ends); returns what it opened, when the form is the screen.
    std::function<QWidget*(VentanaPrincipal&)> abrir;
    std::function<bool(QWidget*)> es_formulario;
    std::function<void(QWidget*, const QString& marca)> escribir;
    std::function<QString(QWidget*)> leer;
    std::function<void(QWidget*)> guardar;
    std::function<void(QWidget*)> cancelar;
    // The box the form is opened from, that stays open meanwhile (none: none).
    std::function<void()> cerrar_anfitrion;
    // How many saves of `marca` the store holds.
    std::function<int(const QString& marca)> guardados;
};

// What the user and the other program did, and what the program showed.
struct Aviso {
    QMessageBox::Icon icono;
    QString titulo, texto;
    bool con_la_ventana = false;          // the window was open when it showed
    bool cerrado_por_el_usuario = false;  // it went by its own button
};

class Robot : public QObject {
public:
    Robot(const Dialogo& d, Candado c, Momento m, QString marca)
        : d_(d), candado_(d.espera_el_registro ? c : Candado::libre), momento_(m), marca_(std::move(marca)) {
        qApp->installEventFilter(this);
        reloj_.start();
    }
    ~Robot() override { qApp->removeEventFilter(this); }

    VentanaPrincipal* ventana = nullptr;
    Retencion otro;
    int formularios = 0, esperas = 0, cierres_pedidos = 0, cierres_de_ventana = 0, guardados_anunciados = 0;
    int pedidos_al_cerrarse = -1;
    std::optional<QString> leido_al_reabrir;
    std::vector<Aviso> avisos;
    std::vector<QString> solos;  // boxes shown once the window had gone
    qint64 ms_cierre = -1, ms_fin = -1;

    void empezar(VentanaPrincipal& v) {
        ventana = &v;
        ms_inicio_ = reloj_.elapsed();
        QObject::connect(v.windowHandle(), &QWindow::visibleChanged, this, [this](bool visible) {
            if (visible || ms_cierre >= 0) return;
            ++cierres_de_ventana;
            ms_cierre = reloj_.elapsed();
            pedidos_al_cerrarse = cierres_pedidos;
        });
        for (auto senal : {&ui::kit::AvisosDatos::identidad_guardada, &ui::kit::AvisosDatos::gestion_registrada,
                           &ui::kit::AvisosDatos::asignacion_cambiada, &ui::kit::AvisosDatos::objetivo_guardado,
                           &ui::kit::AvisosDatos::mes_confirmado})
            QObject::connect(v.avisos, senal, this, [this] { guardado(); });
        if (QWidget* pantalla = d_.abrir(v)) formulario(pantalla);
    }
    void fin() { ms_fin = reloj_.elapsed(); }
    const Aviso* rechazo() const {
        for (const Aviso& a : avisos)
            if (a.titulo == d_.titulo_rechazo && a.icono != QMessageBox::Information) return &a;
        return nullptr;
    }

protected:
    bool eventFilter(QObject* objeto, QEvent* evento) override {
        if (evento->type() != QEvent::Show) return false;
        auto* w = qobject_cast<QWidget*>(objeto);
        if (!w || !w->isWindow() || w == ventana) return false;
        if (ms_cierre >= 0) solos.push_back(w->metaObject()->className() + QStringLiteral(" ") + w->windowTitle());
        QPointer<QWidget> caja(w);
        QTimer::singleShot(0, this, [this, caja] {
            if (caja && caja->isVisible()) mostrada(caja);
        });
        return false;
    }

private:
    void pedir_cierre() {
        if (!ventana || ms_cierre >= 0) return;
        ++cierres_pedidos;
        QWindowSystemInterface::handleCloseEvent(ventana->windowHandle());
    }
    void despues(int ms, std::function<void()> f) { QTimer::singleShot(ms, this, std::move(f)); }

    void mostrada(QWidget* w) {
        if (d_.es_formulario && d_.es_formulario(w)) return formulario(w);
        if (w->objectName() == QLatin1String("esperaEscritura") ||
            w->objectName() == QLatin1String("esperaComprobacion")) {
            ++esperas;
            if (candado_ == Candado::corto) despues(150, [this] { otro.soltar(); });
            if (momento_ == Momento::durante) pedir_cierre();
            return;
        }
        if (auto* nota = qobject_cast<QMessageBox*>(w)) aviso(nota);
    }

    void formulario(QWidget* w) {
        QPointer<QWidget> f(w);
        if (++formularios > 1) {
            // Opened again after a refusal: what was typed is there; the user
            // gives up on it and, if the close was dropped, asks again.
            leido_al_reabrir = d_.leer(w);
            despues(100, [this, f] {
                if (f) d_.cancelar(f);
                if (momento_ != Momento::despues) despues(200, [this] { pedir_cierre(); });
            });
            return;
        }
        if (d_.escribir) d_.escribir(w, marca_);
        if (momento_ == Momento::antes && !d_.en_pantalla) pedir_cierre();
        // The save, once the window's own look at pending loads (a read, 0.9 s
        // after its start) is done: it is the only one to wait. The other
        // program takes the record as the user presses the button.
        despues(static_cast<int>(std::max<qint64>(100, ms_inicio_ + 1000 - reloj_.elapsed())), [this, f] {
            if (!f) return;
            if (candado_ != Candado::libre) otro.tomar();
            // Without a wait the close can only come with the save.
            if ((momento_ == Momento::durante && candado_ == Candado::libre) ||
                (momento_ == Momento::antes && d_.en_pantalla))
                pedir_cierre();
            d_.guardar(f);
            if (!d_.en_hilo) return;
            // The save waits on a worker, with no box of the window.
            if (candado_ == Candado::corto) despues(1500, [this] { otro.soltar(); });
            if (momento_ == Momento::durante && candado_ != Candado::libre) despues(400, [this] { pedir_cierre(); });
        });
    }

    void aviso(QMessageBox* nota) {
        if (nota->windowTitle() == QStringLiteral("DORVA está trabajando")) return;  // the close's own box
        avisos.push_back({nota->icon(), nota->windowTitle(), nota->text(), ventana && ventana->isVisible()});
        const std::size_t i = avisos.size() - 1;
        const bool es_rechazo = nota->windowTitle() == d_.titulo_rechazo && nota->icon() != QMessageBox::Information;
        if (es_rechazo) otro.soltar();  // the other program is done once the refusal is said
        const bool exito = !es_rechazo && nota->icon() == QMessageBox::Information && guardados_anunciados > 0;
        if ((es_rechazo || exito) && momento_ == Momento::despues) pedir_cierre();
        QPointer<QMessageBox> caja(nota);
        // The user reads it and presses its button.
        despues(400, [this, caja, i, es_rechazo] {
            if (!caja || !caja->isVisible()) return;
            avisos[i].cerrado_por_el_usuario = true;
            caja->buttons().front()->click();
            if (!es_rechazo || d_.reabre) return;
            // Nothing opens again: the user closes the box the form came
            // from, and asks again if the close was dropped.
            despues(100, [this] {
                if (d_.cerrar_anfitrion) d_.cerrar_anfitrion();
                if (momento_ != Momento::despues) despues(200, [this] { pedir_cierre(); });
            });
        });
    }

    // After a save the box the form came from stays open: it goes with the window.
    void guardado() {
        ++guardados_anunciados;
        if (!d_.avisa_guardado && momento_ == Momento::despues) pedir_cierre();
    }

    const Dialogo& d_;
    Candado candado_;
    Momento momento_;
    QString marca_;
    QElapsedTimer reloj_;
    qint64 ms_inicio_ = 0;  // the window's loop began
};

// ---- the store and the dialogs

// Two loads of a generated history, analysed, as the window's process finds them.
fs::path plantilla() {
    static const fs::path raiz = [] {
        const auto r = pruebas::nueva_carpeta_aplicacion("plantilla");
        const auto generado =
            pruebas::escribir_historial(r, 23, 2500, 30, 30, 3, 6, core::plataforma::Fecha(2024, 6, 30));
        for (const auto& carga : pruebas::partir_por_meses(generado, {"06/2024"}))
            EXPECT_EQ(core::importador::importar_archivo(carga, "EMPRESA PRUEBA"),
                      core::importador::IMPORTACION_COMPLETA);
        return r;
    }();
    return raiz;
}

uo::PantallaMiEquipo* equipo_leido(VentanaPrincipal& v) {
    v.mostrar_equipo();
    auto* p = dynamic_cast<uo::PantallaMiEquipo*>(v.pantalla_equipo);
    if (p) esperar([p] { return !p->lector_activo() && p->_datos; });
    return p;
}

uo::PanelOportunidadesUnificadas* oportunidades(VentanaPrincipal& v) {
    auto* p = equipo_leido(v);
    if (!p || !p->_panel_opp_uni) return nullptr;
    p->tabs->setCurrentWidget(p->_panel_opp_uni);
    auto* panel = p->_panel_opp_uni;
    panel->cargar_desde_controlador();
    if (panel->tabla->model()->rowCount() == 0) return nullptr;
    panel->tabla->selectRow(0);
    return panel;
}

// The assign and manage form: a seller of the team, in management, a comment.
void formulario_asignar(Dialogo& d) {
    d.reabre = true;
    d.titulo_rechazo = QStringLiteral("No se pudo guardar");
    d.es_formulario = [](QWidget* w) { return qobject_cast<uo::DialogoAsignarOportunidad*>(w) != nullptr; };
    d.escribir = [](QWidget* w, const QString& marca) {
        auto* f = qobject_cast<uo::DialogoAsignarOportunidad*>(w);
        if (f->responsable->currentText().isEmpty()) f->responsable->setCurrentIndex(0);
        f->botones[1].second->setChecked(true);  // EN_GESTION
        f->comentario->setPlainText(marca);
    };
    d.leer = [](QWidget* w) { return qobject_cast<uo::DialogoAsignarOportunidad*>(w)->comentario->toPlainText(); };
    d.guardar = [](QWidget* w) { qobject_cast<uo::DialogoAsignarOportunidad*>(w)->b_guardar->click(); };
    d.cancelar = [](QWidget* w) { qobject_cast<QDialog*>(w)->reject(); };
    d.guardados = [](const QString& marca) {
        return contar("SELECT COUNT(*) FROM seguimiento WHERE comentario = " + comillas(marca));
    };
}

QPushButton* boton_de(QWidget* w, QDialogButtonBox::StandardButton cual) {
    auto* caja = w->findChild<QDialogButtonBox*>();
    return caja ? caja->button(cual) : nullptr;
}

std::vector<Dialogo> dialogos() {
    std::vector<Dialogo> r;
    {
        Dialogo d{.nombre = "asignar"};
        formulario_asignar(d);
        d.abrir = [](VentanaPrincipal& v) -> QWidget* {
            if (auto* panel = oportunidades(v)) panel->asignar();
            return nullptr;
        };
        r.push_back(d);
    }
    {
        // SEGUIMIENTO of a case someone attends: the same form, titled so.
        Dialogo d{.nombre = "seguimiento"};
        formulario_asignar(d);
        d.abrir = [](VentanaPrincipal& v) -> QWidget* {
            auto* panel = oportunidades(v);
            if (!panel) return nullptr;
            const auto fila = panel->seleccion();
            auto* p = dynamic_cast<uo::PantallaMiEquipo*>(v.pantalla_equipo);
            const std::string quien = p->_datos->modelo.nombres_vendedores.front();
            const auto id = core::plataforma::entero_desde_valor(fila->fila["oportunidad_id"]).value_or(0);
            const auto hecho = panel->servicios.guardar(1, id, quien, "EN_GESTION", "Primer contacto", std::nullopt);
            fila->fila.poner("responsable", core::plataforma::Valor{std::string(hecho.responsable)});
            panel->registrar_gestion();
            return nullptr;
        };
        r.push_back(d);
    }
    {
        // AGENDA's management form (the agenda's earlier screen), over the window.
        Dialogo d{.nombre = "agenda",
                  .reabre = true,
                  .avisa_guardado = false,
                  .titulo_rechazo = QStringLiteral("No se guardó la gestión")};
        d.abrir = [](VentanaPrincipal& v) -> QWidget* {
            auto* agenda = new ui::agenda::PantallaAgendaV3(1);
            agenda->fijar_avisos(v.avisos);
            v.stack->addWidget(agenda);
            v.stack->setCurrentWidget(agenda);
            esperar([agenda] { return !agenda->cargador_activo() && agenda->resultado; });
            agenda->tabla->selectRow(0);
            agenda->registrar();
            return nullptr;
        };
        d.es_formulario = [](QWidget* w) { return qobject_cast<ui::agenda::DialogoGestion*>(w) != nullptr; };
        d.escribir = [](QWidget* w, const QString& marca) {
            qobject_cast<ui::agenda::DialogoGestion*>(w)->comentario->setPlainText(marca);
        };
        d.leer = [](QWidget* w) { return qobject_cast<ui::agenda::DialogoGestion*>(w)->comentario->toPlainText(); };
        d.guardar = [](QWidget* w) { boton_de(w, QDialogButtonBox::Save)->click(); };
        d.cancelar = [](QWidget* w) { qobject_cast<QDialog*>(w)->reject(); };
        d.guardados = [](const QString& marca) {
            return contar("SELECT COUNT(*) FROM seguimiento WHERE comentario LIKE " + comillas("%" + marca + "%"));
        };
        r.push_back(d);
    }
    {
        // OBJETIVOS' goal of a seller: the month's sales goal, the mark's figure.
        Dialogo d{.nombre = "objetivos",
                  .reabre = true,
                  .titulo_rechazo = QStringLiteral("No se pudo guardar la meta individual")};
        d.abrir = [](VentanaPrincipal& v) -> QWidget* {
            auto* p = dynamic_cast<oi::PantallaMiEquipoObjetivosBase*>(equipo_leido(v));
            if (!p || !p->_panel_obj) return nullptr;
            auto* o = p->_panel_obj;
            p->tabs->setCurrentWidget(o);
            esperar([o] { return !o->lector_activo() && o->datos; });
            if (o->datos->vendedores.empty()) return nullptr;
            o->_guardar_meta_individual(o->datos->vendedores.front().vendedor);
            return nullptr;
        };
        d.es_formulario = [](QWidget* w) { return qobject_cast<oi::Dialogo*>(w) != nullptr; };
        d.escribir = [](QWidget* w, const QString& marca) {
            auto* f = qobject_cast<oi::Dialogo*>(w);
            f->c_venta->setChecked(true);
            f->venta->setValue(marca.toDouble());
        };
        d.leer = [](QWidget* w) { return QString::number(qobject_cast<oi::Dialogo*>(w)->venta->value(), 'f', 0); };
        d.guardar = [](QWidget* w) { boton_de(w, QDialogButtonBox::Ok)->click(); };
        d.cancelar = [](QWidget* w) { qobject_cast<QDialog*>(w)->reject(); };
        d.guardados = [](const QString& marca) {
            // The goals' table is made by the first goal saved.
            if (!contar("SELECT COUNT(*) FROM sqlite_master WHERE name = 'equipo_objetivos_eventos'")) return 0;
            return contar("SELECT COUNT(*) FROM equipo_objetivos_eventos WHERE valor = " + marca.toStdString());
        };
        r.push_back(d);
    }
    {
        // CONFIG.'s identity: the form is the screen.
        Dialogo d{
            .nombre = "configuracion", .en_pantalla = true, .titulo_rechazo = QStringLiteral("No se pudo guardar")};
        d.abrir = [](VentanaPrincipal& v) -> QWidget* {
            v.mostrar_configuracion();
            return v.pantalla_configuracion;
        };
        d.escribir = [](QWidget* w, const QString& marca) {
            qobject_cast<ui::configuracion::PantallaConfiguracion*>(w)->nombre->setText(marca);
        };
        d.guardar = [](QWidget* w) { qobject_cast<ui::configuracion::PantallaConfiguracion*>(w)->guardar(); };
        d.guardados = [](const QString& marca) {
            return core::servicios::configuracion::obtener_identidad().nombre == marca.toStdString() ? 1 : 0;
        };
        r.push_back(d);
    }
    {
        // PRONÓSTICO's confirmation of the month, from its product detail: the
        // form is the question; the record is written on the forecast's worker.
        Dialogo d{.nombre = "pronostico",
                  .en_hilo = true,
                  .avisa_guardado = false,
                  .titulo_rechazo = QStringLiteral("PRONÓSTICO")};
        d.abrir = [](VentanaPrincipal& v) -> QWidget* {
            v.mostrar_pronostico();
            auto* pagina =
                dynamic_cast<ui::pronostico::pronostico_decision_v1::PantallaPronostico*>(v.pantalla_pronostico);
            if (!pagina) return nullptr;
            esperar([pagina] { return !pagina->lector_activo(); });
            // The detail's own screen asks for the state; once it has it, the month is confirmed.
            // (After the screen's own handling of the state.)
            QObject::connect(
                v.forecast_controller, &ui::ControladorPronosticoBase::listo, pagina, [pagina](const QString& op) {
                    if (op != QLatin1String("state")) return;
                    QTimer::singleShot(0, pagina, [] {
                        for (auto* w : QApplication::topLevelWidgets())
                            for (auto* s : w->findChildren<ui::pronostico::PantallaPronostico*>()) {
                                if (!s->state.candidato_cierre || !s->isVisible() || s->property("pedida").toBool())
                                    continue;
                                s->close_month->setCurrentIndex(
                                    s->close_month->findData(QString::fromStdString(*s->state.candidato_cierre)));
                                if (!s->confirm->isEnabled()) continue;
                                s->setProperty("pedida", true);
                                s->confirm->click();
                            }
                    });
                });
            pagina->_open_product_detail();
            return nullptr;
        };
        d.es_formulario = [](QWidget* w) {
            auto* caja = qobject_cast<QMessageBox*>(w);
            return caja && caja->windowTitle() == QLatin1String("CONFIRMAR MES COMPLETO");
        };
        d.leer = [](QWidget*) { return QString(); };
        d.guardar = [](QWidget* w) { qobject_cast<QMessageBox*>(w)->button(QMessageBox::Yes)->click(); };
        d.cancelar = [](QWidget* w) { qobject_cast<QMessageBox*>(w)->button(QMessageBox::No)->click(); };
        d.cerrar_anfitrion = [] {
            for (auto* w : QApplication::topLevelWidgets())
                if (auto* dlg = qobject_cast<QDialog*>(w);
                    dlg && dlg->isVisible() &&
                    dlg->windowTitle() == QStringLiteral("Detalle del pronóstico por productos"))
                    dlg->accept();
        };
        d.guardados = [](const QString&) {
            const auto r = core::servicios::confirmacion_mes::ejecutar_operacion(core::plataforma::carpeta_aplicacion(),
                                                                                 1, "state", "");
            const auto* e = std::get_if<core::forecast::EstadoPronostico>(&r);
            return e && e->cierre ? 1 : 0;
        };
        r.push_back(d);
    }
    return r;
}

class CierreConGuardado : public ::testing::TestWithParam<std::string> {};

}  // namespace

// One dialog's row of the table: nine runs of the program, each over a copy
// of the same store.
TEST_P(CierreConGuardado, ElResultadoSeDiceYElProgramaTerminaConSuVentana) {
    const auto todos = dialogos();
    const Dialogo* fila = nullptr;
    for (const auto& d : todos)
        if (d.nombre == GetParam()) fila = &d;
    ASSERT_NE(fila, nullptr);
    const fs::path origen = plantilla();
    int n = 0;
    for (Candado candado : {Candado::libre, Candado::corto, Candado::largo})
        for (Momento momento : {Momento::antes, Momento::durante, Momento::despues}) {
            const std::string caso = std::string(texto(candado)) + "/" + texto(momento);
            SCOPED_TRACE(fila->nombre + " " + caso);
            const fs::path raiz = pruebas::nueva_carpeta_aplicacion(fila->nombre + "-" + std::to_string(++n));
            fs::copy(origen / "data", raiz / "data", fs::copy_options::recursive);
            core::bootstrap_bd::detalle::olvidar_verificaciones();  // a new run of the program
            const QString marca = fila->nombre == "objetivos" ? QString::number(700000 + 1000 * n)
                                                              : QStringLiteral("Marca %1 %2").arg(n).arg(caso.c_str());
            app::Dependencias dep;
            dep.servicios.preparar_arranque = {};
            dep.servicios.verificar_base = {};
            const banco::EsperasReales esperas(dep.servicios, ESPERA_MS);
            Robot robot(*fila, candado, momento, marca);
            QObject contexto;
            banco::al_mostrarse(&contexto, [&](VentanaPrincipal& v) { robot.empezar(v); });
            // Bounded: a program that does not end fails the case and is ended.
            QTimer::singleShot(30000, &contexto, [&] {
                ADD_FAILURE() << "el programa no terminó";
                for (auto* w : QApplication::topLevelWidgets())
                    if (auto* dlg = qobject_cast<QDialog*>(w)) dlg->reject();
                QApplication::exit(9);
            });
            const int estado = app::arrancar_app(std::move(dep));
            robot.fin();
            robot.otro.soltar();
            EXPECT_EQ(estado, 0);
            ASSERT_GE(robot.formularios, 1);
            const bool rechazado = candado == Candado::largo && fila->espera_el_registro;
            EXPECT_EQ(fila->guardados(marca), rechazado ? 0 : 1);
            // The window went once, and the program with it, leaving nothing alone.
            EXPECT_EQ(robot.cierres_de_ventana, 1);
            EXPECT_GE(robot.ms_cierre, 0);
            EXPECT_LE(robot.ms_fin - robot.ms_cierre, 1000);
            EXPECT_EQ(robot.solos, std::vector<QString>{});
            if (fila->espera_el_registro && !fila->en_hilo) EXPECT_EQ(robot.esperas, candado == Candado::libre ? 0 : 1);
            const Aviso* rechazo = robot.rechazo();
            if (!rechazado) {
                EXPECT_EQ(rechazo, nullptr) << rechazo->texto.toStdString();
                EXPECT_EQ(robot.pedidos_al_cerrarse, 1);  // no second close was needed
                continue;
            }
            // The refusal is said over the open window, and stays until the user closes it.
            ASSERT_NE(rechazo, nullptr);
            EXPECT_TRUE(rechazo->texto.contains(QStringLiteral("no se leyó ni se guardó nada")))
                << rechazo->texto.toStdString();
            EXPECT_TRUE(rechazo->con_la_ventana);
            EXPECT_TRUE(rechazo->cerrado_por_el_usuario);
            // What was typed is in the form again.
            if (fila->reabre) EXPECT_EQ(robot.leido_al_reabrir, std::optional<QString>(marca));
            // A close asked before the outcome was known is dropped: the window
            // waited for the user to ask again. One asked while the refusal was
            // up waited for the user's boxes.
            EXPECT_EQ(robot.pedidos_al_cerrarse, momento == Momento::despues ? 1 : 2);
        }
}

INSTANTIATE_TEST_SUITE_P(CadaDialogo, CierreConGuardado,
                         ::testing::Values("asignar", "seguimiento", "agenda", "objetivos", "configuracion",
                                           "pronostico"),
                         [](const ::testing::TestParamInfo<std::string>& p) { return p.param; });

namespace {

// ---- a load's save

// June's file with its days moved to July: the next month's load.
fs::path julio(const fs::path& carpeta) {
    std::string texto = pruebas::leer_archivo(plantilla() / "parte_1.csv");
    for (std::size_t p = 0; (p = texto.find("/06/2024", p)) != std::string::npos; p += 8)
        texto.replace(p, 8, "/07/2024");
    const fs::path r = carpeta / "julio.csv";
    pruebas::escribir_archivo(r, texto);
    return r;
}

enum class Pausa { antes_de_guardar, tras_guardar, con_el_informe };
const char* texto(Pausa p) {
    return p == Pausa::antes_de_guardar ? "antes de guardar" : p == Pausa::tras_guardar ? "tras guardar" : "informe";
}

// What the boxes of one run showed, and when the window and the program went.
struct Testigo : QObject {
    VentanaPrincipal* ventana = nullptr;
    QElapsedTimer reloj;
    qint64 ms_cierre = -1;
    std::vector<QString> cajas;  // title: text, as each showed
    std::vector<QString> solos;  // boxes shown once the window had gone
    Testigo() {
        qApp->installEventFilter(this);
        reloj.start();
    }
    ~Testigo() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() != QEvent::Show) return false;
        auto* caja = qobject_cast<QMessageBox*>(o);
        if (!caja) return false;
        cajas.push_back(caja->windowTitle() + ": " + caja->text());
        if (ms_cierre >= 0) solos.push_back(caja->windowTitle());
        return false;
    }
    bool mostro(const QString& titulo) const {
        return std::any_of(cajas.begin(), cajas.end(), [&](const QString& c) { return c.startsWith(titulo + ": "); });
    }
};

}  // namespace

// The window system's close asked while a load of the window's own import is
// being saved (before its commit, after it while the step still runs) or
// while its report is up: the window closes by itself once what was saved is
// safe, and the program within a second; the box of the close says the
// load's analysis waits for the next start, no report is left waiting for
// its button, and the next start takes the analysis up.
TEST(CierreConGuardado, UnCierreMientrasSeGuardaUnaCargaCierraAlQuedarGuardada) {
    const fs::path origen = plantilla();
    int n = 0;
    for (const Pausa pausa : {Pausa::antes_de_guardar, Pausa::tras_guardar, Pausa::con_el_informe}) {
        SCOPED_TRACE(texto(pausa));
        const fs::path raiz = pruebas::nueva_carpeta_aplicacion("carga-" + std::to_string(++n));
        fs::copy(origen / "data", raiz / "data", fs::copy_options::recursive);
        core::bootstrap_bd::detalle::olvidar_verificaciones();
        const fs::path archivo = julio(raiz);
        app::Dependencias dep;
        dep.servicios.preparar_arranque = {};
        dep.servicios.verificar_base = {};
        // The commit's step held before its commit or after it, until the
        // close was asked.
        std::atomic<int> en_pausa{0};
        std::atomic<bool> seguir{pausa == Pausa::con_el_informe};
        const auto importar = dep.servicios.importacion.importar_desde_interfaz;
        dep.servicios.importacion.importar_desde_interfaz = [&, importar](const auto&... a) {
            const auto esperar_permiso = [&] {
                ++en_pausa;
                while (!seguir) std::this_thread::sleep_for(std::chrono::milliseconds(5));
            };
            if (pausa == Pausa::antes_de_guardar) esperar_permiso();
            auto r = importar(a...);
            if (pausa == Pausa::tras_guardar) esperar_permiso();
            return r;
        };
        Testigo testigo;
        int cierres = 0;
        const auto pedir_cierre = [&] {
            if (cierres++ == 0) QWindowSystemInterface::handleCloseEvent(testigo.ventana->windowHandle());
        };
        QObject contexto;
        QTimer sondeo;
        QObject::connect(&sondeo, &QTimer::timeout, &contexto, [&] {
            if (!testigo.ventana || cierres > 0) return;
            if (en_pausa > 0) {
                pedir_cierre();
                QTimer::singleShot(150, &contexto, [&] { seguir = true; });
            } else if (pausa == Pausa::con_el_informe && testigo.mostro(QStringLiteral("Carga completada"))) {
                pedir_cierre();
            }
        });
        banco::al_mostrarse(&contexto, [&](VentanaPrincipal& v) {
            testigo.ventana = &v;
            QObject::connect(v.windowHandle(), &QWindow::visibleChanged, &contexto, [&](bool visible) {
                if (!visible && testigo.ms_cierre < 0) testigo.ms_cierre = testigo.reloj.elapsed();
            });
            // DATOS, the mapping and the validation as proposed, then the commit.
            v.mostrar_datos();
            auto* datos = dynamic_cast<ui::importacion::datos::PantallaDatos*>(v.pantalla_inicio);
            datos->dialogo_archivo = [&archivo](QWidget*) { return QString::fromStdString(archivo.string()); };
            datos->boton_archivo()->click();
            esperar([&] { return !v.importacion_en_curso(); });
            v.pantalla_mapeo->findChild<QPushButton*>("botonPrincipal")->click();
            esperar([&] { return !v.importacion_en_curso(); });
            auto* validacion = dynamic_cast<ui::importacion::validacion::PantallaValidacion*>(v.pantalla_validacion);
            ASSERT_NE(validacion, nullptr);
            ASSERT_TRUE(validacion->boton_importar->isEnabled());
            sondeo.start(20);
            validacion->boton_importar->click();
        });
        QTimer::singleShot(30000, &contexto, [&] {
            ADD_FAILURE() << "el programa no terminó";
            seguir = true;
            for (auto* w : QApplication::topLevelWidgets())
                if (auto* dlg = qobject_cast<QDialog*>(w)) dlg->reject();
            QApplication::exit(9);
        });
        const int estado = app::arrancar_app(std::move(dep));
        const qint64 ms_fin = testigo.reloj.elapsed();
        seguir = true;
        EXPECT_EQ(estado, 0);
        EXPECT_EQ(cierres, 1);
        ASSERT_GE(testigo.ms_cierre, 0);
        EXPECT_LE(ms_fin - testigo.ms_cierre, 1000);
        EXPECT_EQ(testigo.solos, std::vector<QString>{});
        // Stored whole, its analysis waiting for the next start, as the close's box said.
        EXPECT_EQ(contar("SELECT COUNT(*) FROM cargas"), 3);
        EXPECT_EQ(contar("SELECT COUNT(*) FROM ventas WHERE carga_id = 3"),
                  contar("SELECT filas_importadas FROM cargas WHERE carga_id = 3"));
        EXPECT_EQ(contar("SELECT COUNT(*) FROM analisis_cargas WHERE carga_id = 3 AND estado_analisis = 'PENDIENTE'"),
                  1);
        if (pausa != Pausa::con_el_informe) {
            EXPECT_FALSE(testigo.mostro(QStringLiteral("Carga completada")));
            EXPECT_TRUE(std::any_of(testigo.cajas.begin(), testigo.cajas.end(), [](const QString& c) {
                return c.contains(QStringLiteral("su análisis comercial se hará al abrir DORVA de nuevo"));
            }));
        }
    }
    // The next start takes the last load's analysis up.
    core::bootstrap_bd::detalle::olvidar_verificaciones();
    app::Dependencias dep;
    dep.servicios.preparar_arranque = {};
    dep.servicios.verificar_base = {};
    QObject contexto;
    banco::al_mostrarse(&contexto, [&](VentanaPrincipal& w) {
        VentanaPrincipal* v = &w;
        QObject::connect(v->avisos, &ui::kit::AvisosDatos::analisis_terminado, &contexto, [v] {
            QTimer::singleShot(0, v, [v] {
                for (auto* c : QApplication::topLevelWidgets())
                    if (auto* caja = qobject_cast<QMessageBox*>(c); caja && caja->isVisible()) caja->accept();
                v->close();
            });
        });
    });
    QTimer::singleShot(60000, &contexto, [] { QApplication::exit(9); });
    EXPECT_EQ(app::arrancar_app(std::move(dep)), 0);
    EXPECT_EQ(contar("SELECT COUNT(*) FROM analisis_cargas WHERE carga_id = 3 AND estado_analisis = 'COMPLETADO'"), 1);
}

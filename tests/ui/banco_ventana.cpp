/*
 * Gives the main-window tests a bench: the window gets fake screens and services, and what it does
 * with them is recorded. The constructor replaces the analysis services, dependencias() wraps the
 * dialogs and the screen factories, and ventana() builds a window from the result. The lambdas set
 * by dependencias() capture the bench itself, so a Banco must stay in place and outlive its
 * windows, while the analysis lambdas share their state through a shared pointer. The two free
 * functions find a window from inside the event loop, for callers that hold no pointer to it.
 */
#include "banco_ventana.hpp"

#include "core/plataforma/errores.hpp"

#include <QApplication>
#include <QStatusBar>
#include <QTimer>

#include <memory>

namespace banco {

// Scans the top-level widgets on a repeating timer. `contexto` owns the timer and is also the
// receiver of the connection, so destroying it ends the search without calling `f`.
void al_mostrarse(QObject* contexto, std::function<void(app::VentanaPrincipal&)> f) {
    auto* mirar = new QTimer(contexto);
    QObject::connect(mirar, &QTimer::timeout, contexto, [mirar, f = std::move(f)] {
        for (auto* w : QApplication::topLevelWidgets()) {
            auto* v = qobject_cast<app::VentanaPrincipal*>(w);
            if (!v || !v->isVisible()) continue;
            // The timer stops before `f` runs: if `f` serves a nested event loop, another tick
            // would call it again. deleteLater() keeps the timer, and the lambda holding `f`,
            // alive until this call is over.
            mirar->stop();
            mirar->deleteLater();
            f(*v);
            return;
        }
    });
    mirar->start(5);
}

void al_verificarse(QObject* contexto, std::function<void(app::VentanaPrincipal&)> f) {
    al_mostrarse(contexto, [contexto, f = std::move(f)](app::VentanaPrincipal& v) {
        QStatusBar* barra = v.statusBar();
        if (barra->currentMessage().isEmpty()) {
            f(v);
            return;
        }
        // The line can be cleared many times, so a flag limits `f` to one call. It is set before
        // the call, in case `f` itself changes the message.
        auto hecho = std::make_shared<bool>(false);
        QObject::connect(barra, &QStatusBar::messageChanged, contexto, [&v, f, hecho](const QString& mensaje) {
            if (!mensaje.isEmpty() || *hecho) return;
            *hecho = true;
            f(v);
        });
    });
}

Banco::Banco() {
    // The tests' small databases hold only the tables under test.
    servicios.preparar_base = [] {};
    // Copying the shared pointer, not `this`, keeps the state alive for a call still running on a
    // worker.
    auto a = analisis;
    servicios.analisis.analizar_carga_post_commit = [a](std::int64_t, std::int64_t carga,
                                                        const app::Progreso& progreso) {
        std::unique_lock<std::mutex> g(a->m);
        // Recorded before the wait, so cuantas() shows that a held worker has arrived. The wait
        // releases `m`, which lets soltar() and cuantas() take it.
        a->llamadas.push_back(carga);
        a->cv.wait(g, [&] { return !a->retener; });
        if (progreso) progreso("Recalculando motores comerciales…");
        if (a->respuesta_carga) return *a->respuesta_carga;
        app::ResultadoAnalisis r;
        r.estado = "COMPLETADO";
        r.carga_id = carga;
        return r;
    };
    servicios.analisis.recalcular_baseline = [a](std::int64_t, const app::Progreso&) {
        std::unique_lock<std::mutex> g(a->m);
        a->llamadas.push_back(std::nullopt);
        a->cv.wait(g, [&] { return !a->retener; });
        // The failure wins over a prepared answer, and a held recalculation fails only once it is
        // released.
        if (a->recalculo_falla) throw core::plataforma::ErrorEjecucion("sin corte");
        if (a->respuesta_recalculo) return *a->respuesta_recalculo;
        app::ResultadoAnalisis r;
        r.estado = "COMPLETADO";
        return r;
    };
}

app::Dependencias Banco::dependencias() {
    app::Dependencias d;
    // The services are copied here, so a test must change `servicios` before this call. Members
    // read through `this`, such as `eliminar_demo` or `responder_si`, can still change afterwards.
    d.servicios = servicios;
    d.servicios.demo.eliminar_demo = [this] { return eliminar_demo(); };
    d.dialogos.aviso = [this](QWidget*, app::TipoAviso tipo, const QString& titulo, const QString& texto) {
        avisos.push_back({tipo, titulo, texto});
    };
    // The capture takes the real function before the assignment replaces it, so the wrapper can
    // record the box and then show it.
    d.dialogos.mostrar = [this, real = d.dialogos.mostrar](QWidget* padre, app::TipoAviso tipo, const QString& titulo,
                                                           const QString& texto) {
        avisos.push_back({tipo, titulo, texto});
        QWidget* caja = real(padre, tipo, titulo, texto);
        cajas.emplace_back(caja);
        return caja;
    };
    d.dialogos.esperar = [this, real = d.dialogos.esperar](QWidget* padre, const QString& titulo, const QString& texto,
                                                           std::function<void()> cancelar) {
        avisos.push_back({app::TipoAviso::informacion, titulo, texto});
        QWidget* caja = real(padre, titulo, texto, std::move(cancelar));
        esperas.emplace_back(caja);
        return caja;
    };
    d.dialogos.confirmar_eliminar_demo = [this](QWidget*) { return confirmar_demo; };
    d.dialogos.preguntar = [this](QWidget*, const QString& titulo, const QString& texto) {
        preguntas.push_back({app::TipoAviso::advertencia, titulo, texto});
        return responder_si;
    };
    auto& f = d.pantallas;
    f.resumen = [this](ui::kit::AvisosDatos*) {
        ++resumenes_construidos;
        // A QPointer turns null when the screen is destroyed, so the bench can watch a screen
        // without owning it.
        resumen = new ResumenFalso;
        return resumen.data();
    };
    f.datos = [this](std::function<void(const QString&)> archivo, std::function<void()> demo, ui::kit::AvisosDatos*) {
        datos = new DatosFalso;
        datos->callback_archivo = std::move(archivo);
        datos->callback_eliminar_demo = std::move(demo);
        return datos.data();
    };
    f.controlador_pronostico = [this](const std::filesystem::path&, QObject* parent) {
        controlador = new ControladorFalso(parent);
        return controlador.data();
    };
    f.pronostico = [this](ui::ControladorPronosticoBase*, ui::kit::AvisosDatos*) {
        pronostico = new PronosticoFalso;
        return pronostico.data();
    };
    f.configuracion = [this](ui::kit::AvisosDatos*) {
        configuracion = new ConfiguracionFalsa;
        return configuracion.data();
    };
    f.equipo = [this](ui::kit::AvisosDatos*) {
        ++equipos_construidos;
        // `equipo_integrado` is read when the screen is built; changing it later affects only the
        // next one.
        equipo = new EquipoFalso(equipo_integrado);
        return equipo.data();
    };
    f.agenda = [this](ui::kit::AvisosDatos*) {
        ++agendas_construidas;
        agenda = new AgendaFalsa;
        return agenda.data();
    };
    f.resultados = [this](QWidget* parent, ui::kit::AvisosDatos*) {
        ++resultados_construidos;
        resultados = new ResultadosFalso(parent);
        return resultados.data();
    };
    // Screens of one import without content.
    f.mapeo = [](const std::vector<std::string>&, const core::mapeador::Propuestas&) {
        return new ui::PantallaMapeoBase;
    };
    f.validacion = [this](const core::validador::ResumenValidacion&,
                          const std::vector<core::validador::FilaMovimientos>&, const std::string& aviso) {
        aviso_validacion = aviso;
        return new ui::PantallaValidacionBase;
    };
    return d;
}

std::unique_ptr<app::VentanaPrincipal> Banco::ventana() {
    // Windows from one bench share its recorders, and the screen pointers follow the latest one
    // built.
    return std::make_unique<app::VentanaPrincipal>(dependencias());
}

std::vector<QString> Banco::titulos() const {
    std::vector<QString> t;
    for (const auto& a : avisos) t.push_back(a.titulo);
    return t;
}

}  // namespace banco

#include "moc_banco_ventana.cpp"

#pragma once
// Test support for the RESULTADOS views: a panorama service that can hold
// its callers until the test lets them go, and a panorama model fixture.
#include <QCoreApplication>
#include <QString>
#include <QThread>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "ui/resultados/resultados_panorama.hpp"

namespace pruebas::resultados {

namespace srv = core::servicios::resultados_panorama_v1;

// Records every call (and those made on the interface thread); while `retener` holds, call n waits until `soltar`
// has been called more than n times.
struct ServicioRetenido {
    std::mutex m;
    std::condition_variable cv;
    bool retener = false;
    int sueltas = 0;
    std::vector<srv::ParametrosPanorama> llamadas;
    int en_interfaz = 0;  // calls made on the interface thread
    std::function<srv::ModeloPanorama(int n)> respuesta = [](int) { return srv::ModeloPanorama{}; };

    srv::ModeloPanorama operator()(const srv::ParametrosPanorama& p) {
        std::unique_lock<std::mutex> lock(m);
        const int n = static_cast<int>(llamadas.size());
        llamadas.push_back(p);
        if (QThread::currentThread() == QCoreApplication::instance()->thread()) ++en_interfaz;
        cv.wait(lock, [&] { return !retener || sueltas > n; });
        auto r = respuesta;
        lock.unlock();
        return r(n);
    }
    void soltar() {
        {
            std::lock_guard<std::mutex> lock(m);
            ++sueltas;
        }
        cv.notify_all();
    }
    int cuantas() {
        std::lock_guard<std::mutex> lock(m);
        return static_cast<int>(llamadas.size());
    }
    srv::ParametrosPanorama llamada(int i) {
        std::lock_guard<std::mutex> lock(m);
        return llamadas.at(static_cast<std::size_t>(i));
    }
};

struct Aviso {
    QString titulo, texto;
    QString boton = {};  // the view's refresh button while the box is open
    bool boton_activo = false;
};

// Services over `servicio`, with the boxes recorded in `criticos` and
// `informaciones` and the save dialog answering `ruta`.
struct Entorno {
    std::shared_ptr<ServicioRetenido> servicio = std::make_shared<ServicioRetenido>();
    std::vector<Aviso> criticos, informaciones;
    QString ruta;
    ui::resultados::panorama::ServiciosPanorama servicios() {
        ui::resultados::panorama::ServiciosPanorama s;
        auto sv = servicio;
        s.analizar = [sv](const srv::ParametrosPanorama& p) { return (*sv)(p); };
        s.critico = [this](QWidget* w, const QString& t, const QString& x) {
            const auto* vista = qobject_cast<ui::resultados::panorama::PantallaResultadosPanorama*>(w);
            criticos.push_back(
                {t, x, vista ? vista->refresh->text() : QString(), vista && vista->refresh->isEnabled()});
        };
        s.informacion = [this](QWidget*, const QString& t, const QString& x) { informaciones.push_back({t, x}); };
        s.ruta_pdf = [this](QWidget*, const QString&) { return ruta; };
        return s;
    }
};

srv::ModeloPanorama modelo_ejemplo();

}  // namespace pruebas::resultados

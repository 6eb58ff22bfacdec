/*
 * Drives the forecast controller through its event loop and checks what it reports and in which
 * order. A listener turns its signals into a list of texts, and the tests compare that list with a
 * written script. Each job reports busy, then its result or its error, then idle; requests made
 * meanwhile wait in a queue and start one after another. The waits count idle reports, so a test
 * knows how many jobs must end before it reads the list.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QStringList>
#include <QTest>

#include "core/forecast/pronostico_prueba.hpp"
#include "core/plataforma/rutas.hpp"
#include "ui/pronostico/forecast_controller.hpp"

namespace {

// Records every signal of the controller as one text, in arrival order.
struct Registro {
    QStringList eventos;
    // One per ocupado(false), whether the job succeeded or failed; the tests wait on this count.
    int finales = 0;
    explicit Registro(ui::ForecastController& c) {
        QObject::connect(&c, &ui::ForecastController::ocupado, [this](bool b) {
            eventos << (b ? "ocupado(true)" : "ocupado(false)");
            if (!b) ++finales;
        });
        QObject::connect(&c, &ui::ForecastController::listo,
                         [this](const QString& op, const ui::ResultadoPronostico& r) {
                             eventos << "listo(" + op + ")";
                             // The null check comes before the dereference, and the name check
                             // before std::get, which would throw on a result of another kind.
                             if (op == "state" && r) ultimo_estado = std::get<core::forecast::EstadoPronostico>(*r);
                         });
        QObject::connect(&c, &ui::ForecastController::error,
                         [this](const QString& op, const QString& m) { eventos << "error(" + op + "): " + m; });
    }
    core::forecast::EstadoPronostico ultimo_estado;
};

}  // namespace

TEST(ControladorPronostico, ColaOrdenDeSenalesYCierre) {
    // Declared before the controller, so it is destroyed after it.
    pruebas::forecast::BasePronostico base;
    ui::ForecastController c(QString::fromStdString(core::plataforma::carpeta_aplicacion().string()));
    Registro r(c);
    EXPECT_FALSE(c.tiene_trabajo());

    // True means the job started at once; the requests below answer false because this one is
    // still running.
    EXPECT_TRUE(c.request());
    EXPECT_EQ(r.eventos, QStringList{"ocupado(true)"});  // before the thread could report anything
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(c.request("state"));
    EXPECT_FALSE(c.request("issue"));
    EXPECT_FALSE(c.request("issue"));
    EXPECT_FALSE(c.request("confirm", "2020-01"));
    EXPECT_FALSE(c.request("confirm", "2020-01"));
    EXPECT_FALSE(c.request("confirm", "2020-02"));
    EXPECT_FALSE(c.request("state"));  // the read moves behind the recording requests
    EXPECT_FALSE(c.request("review"));
    EXPECT_FALSE(c.request("nada"));
    // Eleven requests leave six entries: issue once, confirm once per month (2020-01 and 2020-02),
    // then state, review and nada. A repeat counts as such only when the argument matches too.
    ASSERT_EQ(c.pending().size(), 6u);
    EXPECT_EQ(c.pending()[0].first, "issue");
    EXPECT_EQ(c.pending()[3].first, "state");
    EXPECT_EQ(c.pending()[4].first, "review");
    // A queued request keeps the window open even between two jobs.
    EXPECT_TRUE(c.tiene_trabajo() && c.tiene_pendientes());

    // Seven ends: the state read already running plus the six queued jobs. A failed job does not
    // stop the ones behind it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return r.finales == 7; }, 120000)) << r.eventos.join("\n").toStdString();
    const QStringList esperado = {
        "ocupado(true)",
        "listo(state)",
        "ocupado(false)",
        "ocupado(true)",
        "error(issue): Confirma primero que el mes de ventas esté completo.",
        "ocupado(false)",
        "ocupado(true)",
        "error(confirm): No hay historial de ventas conocido; no es posible confirmar cobertura.",
        "ocupado(false)",
        "ocupado(true)",
        "error(confirm): No hay historial de ventas conocido; no es posible confirmar cobertura.",
        "ocupado(false)",
        "ocupado(true)",
        "listo(state)",
        "ocupado(false)",
        "ocupado(true)",
        "listo(review)",
        "ocupado(false)",
        "ocupado(true)",
        "error(nada): Operacion desconocida",
        "ocupado(false)"};
    // Seven ends were counted; the last job's release follows its ocupado(false).
    EXPECT_EQ(r.eventos.mid(0, esperado.size()), esperado) << r.eventos.join("\n").toStdString();
    EXPECT_EQ(r.ultimo_estado.motivo, "Sin cierre mensual confirmado");
    EXPECT_FALSE(r.ultimo_estado.run.has_value());
    // One pass of the event loop lets that release run before the controller is asked whether it
    // is idle.
    QTest::qWait(0);
    EXPECT_FALSE(c.tiene_trabajo() || c.tiene_pendientes() || c.is_busy());
}

TEST(ControladorPronostico, UnaLecturaPedidaAlRecibirElResultadoSigueAlFinal) {
    pruebas::forecast::BasePronostico base;
    ui::ForecastController c(QString::fromStdString(core::plataforma::carpeta_aplicacion().string()));
    Registro r(c);
    QObject::connect(&c, &ui::ForecastController::error, [&](const QString& op, const QString&) {
        // Asked from inside the error signal, before the failed job has reported idle, so the read
        // has to wait for that ocupado(false).
        if (op == "issue") c.request("state");
    });
    c.request("issue");
    ASSERT_TRUE(QTest::qWaitFor([&] { return r.finales == 2; }, 60000));
    EXPECT_EQ(r.eventos,
              (QStringList{"ocupado(true)", "error(issue): Confirma primero que el mes de ventas esté completo.",
                           "ocupado(false)", "ocupado(true)", "listo(state)", "ocupado(false)"}));
}

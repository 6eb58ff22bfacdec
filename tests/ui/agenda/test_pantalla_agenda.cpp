// The AGENDA screen: loading cycle, lists, detail, evidence and the deferred close; the calendar's markers.
#include <gtest/gtest.h>

#include <QApplication>
#include <QBrush>
#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QAbstractItemView>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <atomic>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "core/plataforma/errores.hpp"
#include "core/servicios/tablero/sin_ejecucion.hpp"
#include "ui/soporte_pantallas.hpp"
#include "ui/agenda/agenda.hpp"
#include "ui/agenda/dialogos.hpp"

namespace {

namespace ag = core::servicios::agenda;
namespace v6 = core::servicios::agenda_v6_modelo;
using core::plataforma::Columna;
using core::plataforma::Registro;
using core::plataforma::Tabla;
using core::plataforma::Valor;
using pruebas::pantallas::esperar;
using ui::agenda::PantallaAgenda;
using S = std::string;
using Lectura = core::servicios::historial_agenda::LecturaHistorial;

// One agenda case as a test writes it. Tests fill it by position, so the field order is part of
// every brace list below; a new field goes at the end, with a default, or existing lists shift.
// `{"ALFA", "ACTUAR HOY", "2030-01-10"}` leaves the type at PROGRAMADA and the id at 1.
struct Caso {
    S cliente;
    S grupo = "ACTUAR HOY";
    S fecha;  // "" for undated
    S tipo = "PROGRAMADA";
    // Goes to the `cliente_id_orbel` column, so two cases of one client share it. The case's own
    // number is `oportunidad_id`, which `modelo` derives from the position in the list.
    std::int64_t id = 1;
    S detector = "CICLO";
    S familia = "";  // the engine the case comes from
    S clave = "";    // its `clave_oportunidad`
};

// Turns the cases into the result of the calendar stage. Position i ties everything together: row
// i of the table columns, `meta[i]`, `temporal[i]`, `narrativa[i]`, `es_programada_futura[i]` and
// `operaciones[i]` describe the same case, while `calendario` and `sin_fecha` hold positions. A
// vector that gets an entry for some cases and not for others breaks that pairing.
v6::ResultadoAgendaV6 modelo(const std::vector<Caso>& casos) {
    v6::ResultadoAgendaV6 m;
    std::vector<S> clientes, grupos;
    std::vector<std::int64_t> ids, ops, orden;
    for (std::size_t i = 0; i < casos.size(); ++i) {
        const auto& c = casos[i];
        clientes.push_back(c.cliente);
        grupos.push_back(c.grupo);
        ids.push_back(c.id);
        // Opportunity ids are 100 plus the position: the first case is 100, the second 101. Tests
        // that jump to a case by id or check the id handed on rely on this, so reordering a case
        // list changes them.
        ops.push_back(100 + static_cast<std::int64_t>(i));
        orden.push_back(static_cast<std::int64_t>(i));
        m.meta.push_back(Registro{{"detector", Valor{c.detector}}, {"producto_id_orbel", Valor{std::int64_t{7}}}});
        v6::EstadoTemporal t;
        // The date alone decides the section. An undated case gets the type SIN_FECHA whatever
        // `tipo` says, so `{"DELTA", "REACTIVAR CARTERA", "", ""}` needs no type, and its position
        // goes to `sin_fecha` instead of `calendario`.
        t.seccion = c.fecha.empty() ? "SIN_FECHA" : "CALENDARIO";
        if (!c.fecha.empty()) t.fecha = c.fecha;
        t.tipo = c.fecha.empty() ? "SIN_FECHA" : c.tipo;
        m.temporal.push_back(t);
        m.narrativa.push_back({});
        // No case counts as a future scheduled one, which is why the header texts expected below
        // end in "0 programadas futuras".
        m.es_programada_futura.push_back(false);
        (c.fecha.empty() ? m.sin_fecha : m.calendario).push_back(i);
    }
    m.registros.agregar_columna("cliente", Columna(clientes));
    m.registros.agregar_columna("grupo_agenda", Columna(grupos));
    m.registros.agregar_columna("cliente_id_orbel", Columna(ids));
    m.registros.agregar_columna("oportunidad_id", Columna(ops));
    m.registros.agregar_columna("orden_grupo", Columna(orden));
    // The family column is added only when some case names a family. Tests that leave the field
    // empty therefore run against a table without that column, not against a column of empty
    // strings.
    std::vector<S> familias;
    for (const auto& c : casos) familias.push_back(c.familia);
    if (std::ranges::any_of(familias, [](const S& f) { return !f.empty(); }))
        m.registros.agregar_columna("motor_origen", Columna(familias));
    // Same rule as for the families: without a single key the table has no `clave_oportunidad`
    // column.
    std::vector<S> claves;
    for (const auto& c : casos) claves.push_back(c.clave);
    if (std::ranges::any_of(claves, [](const S& k) { return !k.empty(); }))
        m.registros.agregar_columna("clave_oportunidad", Columna(claves));
    // One default entry per case keeps this vector as long as the table.
    m.operaciones.resize(casos.size());
    // All the cases, dated or not, count as needing attention now, so four cases give "4 requieren
    // atención" after a plain load.
    m.resumen.atencion_actual = static_cast<std::int64_t>(casos.size());
    return m;
}

// A full set of loader stages that answer from memory, so that no test here needs stored data for
// a load. Tests take the set and replace single stages, to throw, to block or to return historic
// clients, before passing it to `crear`.
ag::ServiciosCarga servicios(std::vector<Caso> casos, S corte = "2025-03-09") {
    ag::ServiciosCarga s;
    // The cut is captured by value, so repeated loads return the same dates. A test that needs the
    // cut to change between loads replaces this stage.
    s.agenda = [corte](std::int64_t, bool) {
        core::servicios::agenda_comercial_orbel::ResultadoAgenda r;
        r.fecha_corte = corte;
        r.fecha_gestion = "2025-03-10";
        return r;
    };
    s.contexto_economico = [](std::int64_t, const S&, const Lectura&) {
        return core::servicios::valor_cliente_agenda_v3::ContextoEconomico{};
    };
    s.cartera = [](std::int64_t, const S&, const Lectura&) {
        return core::servicios::cartera_agenda_torvane_v3::CarteraAgenda{};
    };
    s.inteligencia = [](std::int64_t) { return core::servicios::agenda_seguimiento_explicable::InteligenciaAgenda{}; };
    // The cases are copied into the function and the model is built anew at each call. The stage
    // can thus run more than once, as it does on a reload, and give the same rows.
    s.agenda_v6 = [casos](const auto&, const auto&, std::int64_t, const S&, const S&) { return modelo(casos); };
    // No clients beyond those with a case. Tests about historic clients replace this stage.
    s.universo = [](const ag::Registros&, const ag::Registros&, std::int64_t, const S&) { return ag::Registros{}; };
    return s;
}

// Fixture for the screen tests. It swaps the two ways the screen opens something modal for
// recorders, so a test never stops at a message box or a dialog and can read afterwards what would
// have been shown.
struct Pantalla : ::testing::Test {
    std::vector<QString> avisos;
    std::vector<QStringList> dialogos;  // window title, then the tab titles
    // Atomic because the evidence read runs off the test's thread: other tests block inside it
    // while the test itself goes on.
    std::atomic<int> lecturas_evidencia{0};

    // The evidence read the screen gets through its constructor (the store's when empty).
    ui::agenda::ServicioEvidencia evidencia_leida;
    // The returned function looks at `evidencia_leida` when it is called, not when the screen is
    // built, so the screen sees whatever the test has set by the time of the read. It captures the
    // fixture, which must outlive any read in progress.
    ui::agenda::ServicioEvidencia servicio_evidencia() {
        return [this](std::int64_t e, std::int64_t c, const std::optional<S>& k) {
            return (evidencia_leida ? evidencia_leida : ui::agenda::servicio_evidencia_predeterminado())(e, c, k);
        };
    }

    std::unique_ptr<PantallaAgenda> crear(ag::ServiciosCarga s) {
        auto p = std::make_unique<PantallaAgenda>(1, nullptr, false, std::move(s), servicio_evidencia());
        // Title and text are joined with " | " so that one comparison covers both. The icon is not
        // recorded.
        p->avisar = [this](QMessageBox::Icon, const QString& titulo, const QString& texto) {
            avisos.push_back(titulo + " | " + texto);
        };
        // The dialog is only described, never run. For an evidence dialog the tab titles follow
        // the window title; any other dialog leaves a list with the title alone, so the length of
        // the entry also tells them apart.
        p->mostrar_dialogo = [this](QDialog* d) {
            QStringList l{d->windowTitle()};
            if (auto* ev = qobject_cast<ui::agenda::DialogoEvidencia*>(d))
                for (int i = 0; i < ev->pestanas()->count(); ++i) l << ev->pestanas()->tabText(i);
            dialogos.push_back(l);
        };
        return p;
    }
    // Loads and waits for the end of the load, counted by its filter pass or its end.
    void cargar(PantallaAgenda& p) {
        p.cargar();
        // A failed ASSERT in a helper returns from the helper only; the calling test carries on.
        // That is why tests still check the state they need after this call.
        ASSERT_TRUE(esperar([&] { return !p.cargador_activo(); }));
    }
};

TEST_F(Pantalla, CargaPintaListasContadoresYCalendario) {
    auto p = crear(servicios({{"ALFA", "ACTUAR HOY", "2030-01-10", "VENCIDA", 1},
                              {"BETA", "PREPARAR HOY", "2030-01-10", "ALERTA", 2},
                              {"GAMMA", "ATENDER ESTA SEMANA", "2030-01-11", "ESTIMADA", 3},
                              {"DELTA", "REACTIVAR CARTERA", "", "", 4}}));
    QSignalSpy filtrado(p.get(), &PantallaAgenda::filtrado);
    cargar(*p);
    // A whole load must cost one filter pass. Filling combos or moving the calendar during the
    // load could each start another one, and this count would show it.
    EXPECT_EQ(filtrado.count(), 1);
    // Three of the four cases carry a date and DELTA does not, hence 3 and 1; the third figure is
    // `atencion_actual`, which `modelo` sets to the number of cases.
    EXPECT_EQ(p->kpi_fecha.second->text(), "3");
    EXPECT_EQ(p->kpi_sin_fecha.second->text(), "1");
    EXPECT_EQ(p->kpi_actual.second->text(), "4");
    EXPECT_EQ(p->contador_sin->text(), "1 caso");
    EXPECT_EQ(
        p->contexto->text(),
        "Ventas hasta 2025-03-09 · Gestión 2025-03-10\n4 casos abiertos: 4 requieren atención · 0 programadas futuras");
    // The calendar moved once to the earliest date on or after today; the day list follows it.
    EXPECT_EQ(p->calendario->selectedDate(), QDate(2030, 1, 10));
    EXPECT_EQ(p->titulo_dia->text(), "JUEVES 10 DE ENERO");
    EXPECT_EQ(p->resumen_dia->text(), "2 acciones");
    ASSERT_EQ(p->tabla_dia->filas(), 2);
    EXPECT_EQ(p->tabla_dia->texto(0, "PRIORIDAD"), "Actuar hoy");
    EXPECT_EQ(p->tabla_dia->texto(0, "ACCIÓN"), "Seguimiento vencido");
    // The colour is read from the model's foreground role, so the check does not depend on how the
    // row is painted.
    EXPECT_EQ(p->tabla_dia->model()
                  ->index(0, p->tabla_dia->columna("ACCIÓN"))
                  .data(Qt::ForegroundRole)
                  .value<QBrush>()
                  .color(),
              QColor("#D74A4A"));
    EXPECT_EQ(p->tabla_sin_fecha->texto(0, "CUENTA"), "DELTA");
    // The marker counts cases, not kinds: ALFA is VENCIDA and BETA is ALERTA, and both fall on 10
    // January.
    EXPECT_EQ(p->calendario->marcadores().value("2030-01-10").total, 2);
    // The day list's first row is the selection, shown in the detail with the buttons enabled.
    ASSERT_TRUE(p->seleccion());
    EXPECT_EQ(ag::texto((*p->seleccion())["cliente"]), "ALFA");
    EXPECT_EQ(p->detalle_titulo->text(), "ALFA");
    EXPECT_TRUE(p->ver_evidencia->isEnabled());

    // An empty day: the dated selection is dropped from the detail.
    p->calendario->setSelectedDate(QDate(2030, 1, 12));
    EXPECT_EQ(p->resumen_dia->text(), "0 acciones");
    EXPECT_TRUE(p->tabla_dia->isHidden());
    EXPECT_FALSE(p->seleccion());
    EXPECT_EQ(p->detalle_titulo->text(), "Selecciona una cuenta");
}

// Both days have one case, so row 0 is selected before and after the change of day. The row number
// alone does not reveal that the record behind it changed; the selection and the detail must be
// renewed all the same.
TEST_F(Pantalla, CambioDeDiaConLaFilaCeroYaSeleccionadaMuestraElRegistroDelNuevoDia) {
    auto p = crear(servicios({{"ALFA", "ACTUAR HOY", "2030-01-10"}, {"GAMMA", "ACTUAR HOY", "2030-01-11"}}));
    cargar(*p);
    ASSERT_EQ(ag::texto((*p->seleccion())["cliente"]), "ALFA");
    p->calendario->setSelectedDate(QDate(2030, 1, 11));
    ASSERT_TRUE(p->seleccion());
    EXPECT_EQ(ag::texto((*p->seleccion())["cliente"]), "GAMMA");
    EXPECT_EQ(p->detalle_titulo->text(), "GAMMA");
}

TEST_F(Pantalla, SinEjecucionErrorYFalloAlCompletarElResultado) {
    // No run: the screen says why, from the service's answer, and no box opens.
    using core::servicios::dashboard_orbel::MotivoSinEjecucion;
    using core::servicios::dashboard_orbel::SinEjecucion;
    // Each answer with the text it must produce. The number is the count of stored loads without
    // sales: 1 gives the singular wording and 2 the plural, while the first reason takes no count.
    const struct {
        SinEjecucion respuesta;
        const char* texto;
    } casos[] = {
        {SinEjecucion(MotivoSinEjecucion::sin_analisis),
         "Aún no hay análisis comercial. Carga ventas en DATOS para preparar la agenda."},
        {SinEjecucion(MotivoSinEjecucion::cargas_sin_ventas, 1),
         "Aún no hay análisis comercial: la carga guardada no trae ventas que analizar. Carga en DATOS un archivo "
         "con ventas para preparar la agenda."},
        {SinEjecucion(MotivoSinEjecucion::cargas_sin_ventas, 2),
         "Aún no hay análisis comercial: las cargas guardadas no traen ventas que analizar. Carga en DATOS un "
         "archivo con ventas para preparar la agenda."},
    };
    for (const auto& caso : casos) {
        auto s = servicios({});
        // The answer is copied into the stage, so throwing it later does not depend on the loop
        // variable.
        s.agenda = [respuesta = caso.respuesta](std::int64_t,
                                                bool) -> core::servicios::agenda_comercial_orbel::ResultadoAgenda {
            throw respuesta;
        };
        auto p = crear(s);
        cargar(*p);
        EXPECT_EQ(p->contexto->text(), caso.texto);
        // The recorder belongs to the fixture and is not emptied between rounds, so this also
        // covers the answers tried before.
        EXPECT_TRUE(avisos.empty());
        // The button must come back after a load without a result, or the user could not try again
        // once data has been loaded.
        EXPECT_TRUE(p->actualizar->isEnabled());
        EXPECT_FALSE(p->resultado);
    }

    // The calendar stage failed in the loader and fails again when the screen rebuilds it: reported, not half-painted.
    auto s2 = servicios({{"ALFA", "ACTUAR HOY", "2030-01-10"}});
    s2.agenda_v6 = [](const auto&, const auto&, std::int64_t, const S&, const S&) -> v6::ResultadoAgendaV6 {
        throw core::plataforma::ErrorEjecucion("sin metadatos");
    };
    auto p2 = crear(s2);
    cargar(*p2);
    EXPECT_EQ(p2->contexto->text(), "No se pudo cargar AGENDA.");
    // The stage fails twice, in the loader and in the rebuild, yet the user gets a single box.
    ASSERT_EQ(avisos.size(), 1u);
    // The prefix "Error de ejecución: " comes from the type of the exception and the rest from its
    // message, so throwing another type here changes the expected text.
    EXPECT_EQ(avisos[0], "Error al cargar Agenda | Error de ejecución: sin metadatos");
    EXPECT_FALSE(p2->resultado);
}

TEST_F(Pantalla, CancelacionEnUnPuntoDeControl) {
    auto s = servicios({{"ALFA", "ACTUAR HOY", "2030-01-10"}});
    // The promise holds a stage at a known point until the test lets it go. The future is shared
    // because the stage function gets copied on its way to the loader, and a plain `std::future`
    // cannot be copied.
    auto liberar = std::make_shared<std::promise<void>>();
    auto listo = liberar->get_future().share();
    std::atomic<bool> en_etapa{false};
    // `en_etapa` is captured by reference and lives in the test body, so the test must not return
    // before the load has ended; the second wait below guarantees that on the normal path.
    s.contexto_economico = [listo, &en_etapa](std::int64_t, const S&, const Lectura&) {
        en_etapa = true;
        listo.wait();
        return core::servicios::valor_cliente_agenda_v3::ContextoEconomico{};
    };
    auto p = crear(s);
    QSignalSpy filtrado(p.get(), &PantallaAgenda::filtrado);
    p->cargar();
    // Waiting for the stage to begin makes the order certain: the cancel arrives in the middle of
    // a running stage, not before the load has started.
    ASSERT_TRUE(esperar([&] { return en_etapa.load(); }));
    p->cargar();  // dropped while one runs
    // Cancelling is a request. The blocked stage is not interrupted; the load stops at the next
    // control point, after the stage returns, and until then the screen shows that the request was
    // taken.
    p->cancelar_carga();
    EXPECT_EQ(p->fase->text(), "Cancelación solicitada…");
    liberar->set_value();
    ASSERT_TRUE(esperar([&] { return !p->cargador_activo(); }));
    EXPECT_EQ(p->contexto->text(), "Carga cancelada. No se modificaron datos.");
    // A cancelled load must not repaint the lists, so no filter pass runs.
    EXPECT_EQ(filtrado.count(), 0);
    EXPECT_TRUE(p->cancelar->isHidden());
    // The cancel button is hidden but enabled again, ready for the next load.
    EXPECT_TRUE(p->cancelar->isEnabled());
    EXPECT_TRUE(p->buscar->isEnabled());
}

// Evidence with only its period filled in, enough for the dialog to be built.
core::servicios::evidencia_agenda_v3::EvidenciaCliente evidencia() {
    core::servicios::evidencia_agenda_v3::EvidenciaCliente e;
    e.inicio = "2024-03-10";
    e.fin = "2025-03-09";
    return e;
}

TEST_F(Pantalla, EvidenciaPestanasPorDetectorYCacheDelResultado) {
    evidencia_leida = [this](std::int64_t, std::int64_t, const std::optional<S>& corte) {
        ++lecturas_evidencia;
        // Throwing on a missing cut turns the fake into a check: if the screen asked without one,
        // the read would fail and the dialogs expected below would not appear.
        if (!corte) throw core::plataforma::ErrorValor("La fecha de corte no es valida.");
        return evidencia();
    };
    // The detector decides both the button's text and the first tab: this one gives "Ver facturas
    // y productos" and "Facturas con pérdida".
    auto p = crear(servicios({{"ALFA", "ACTUAR HOY", "2030-01-10", "VENCIDA", 1, "MARGEN NEGATIVO EN SKU"}}));
    cargar(*p);
    EXPECT_EQ(p->ver_evidencia->text(), "Ver facturas y productos");
    p->abrir_evidencia();
    // Read straight after the call, before the event loop runs again, so the result cannot have
    // arrived and put the normal text back.
    EXPECT_EQ(p->ver_evidencia->text(), "Consultando…");
    ASSERT_TRUE(esperar([&] { return !p->cargador_evidencia_activo(); }));
    p->abrir_evidencia();  // from the cache: no second read
    EXPECT_FALSE(p->cargador_evidencia_activo());
    EXPECT_EQ(lecturas_evidencia.load(), 1);
    // Two openings, two dialogs, one read: the cached evidence must build the same dialog as the
    // fresh one.
    ASSERT_EQ(dialogos.size(), 2u);
    EXPECT_EQ(dialogos[0], (QStringList{"Evidencia comercial — ALFA", "Facturas con pérdida", "Evidencia completa"}));
    EXPECT_EQ(dialogos[1], dialogos[0]);
    EXPECT_EQ(p->ver_evidencia->text(), "Ver facturas y productos");

    // A new agenda result empties the cache.
    cargar(*p);
    p->abrir_evidencia();
    ASSERT_TRUE(esperar([&] { return !p->cargador_evidencia_activo(); }));
    // Evidence belongs to the agenda result it was asked for. After a reload the same client is
    // read again, so the count goes from 1 to 2.
    EXPECT_EQ(lecturas_evidencia.load(), 2);
}

TEST_F(Pantalla, EvidenciaPedidaAntesDeUnaRecargaNoQuedaComoActual) {
    auto liberar = std::make_shared<std::promise<void>>();
    auto listo = liberar->get_future().share();
    evidencia_leida = [listo](std::int64_t, std::int64_t, const std::optional<S>&) {
        listo.wait();
        return evidencia();
    };
    auto s = servicios({{"ALFA", "ACTUAR HOY", "2030-01-10"}});
    // The cut lives behind a shared pointer so the test can change what the next load returns. It
    // is written only between loads, when the stage is not reading it.
    auto corte = std::make_shared<S>("2025-03-09");
    s.agenda = [corte](std::int64_t, bool) {
        core::servicios::agenda_comercial_orbel::ResultadoAgenda r;
        r.fecha_corte = *corte;
        r.fecha_gestion = "2025-03-10";
        return r;
    };
    auto p = crear(s);
    cargar(*p);
    p->abrir_evidencia();
    *corte = "2025-04-30";
    cargar(*p);  // a reload with a later cut arrives while the evidence is read
    liberar->set_value();
    ASSERT_TRUE(esperar([&] { return !p->cargador_evidencia_activo(); }));
    // The dialog the user asked for still opens, but its evidence was read for the earlier cut.
    // Keeping it in the cache would show old invoices as current at the next opening, hence the
    // empty cache below.
    EXPECT_EQ(dialogos.size(), 1u);
    EXPECT_TRUE(p->_cache_evidencia.empty());
}

TEST_F(Pantalla, CierreDiferidoHastaQueTerminaLaEvidencia) {
    auto liberar = std::make_shared<std::promise<void>>();
    auto listo = liberar->get_future().share();
    evidencia_leida = [listo](std::int64_t, std::int64_t, const std::optional<S>&) {
        listo.wait();
        return evidencia();
    };
    auto p = crear(servicios({{"ALFA", "ACTUAR HOY", "2030-01-10"}}));
    cargar(*p);
    p->show();
    p->abrir_evidencia();
    ASSERT_TRUE(p->cargador_evidencia_activo());
    // Ownership passes to Qt: with WA_DeleteOnClose the screen deletes itself when it closes, and
    // a `unique_ptr` still holding it would delete it a second time.
    auto* crudo = p.release();
    crudo->setAttribute(Qt::WA_DeleteOnClose);
    QSignalSpy destruida(crudo, &QObject::destroyed);
    // `close()` returns false because the screen refuses to close while the read runs. It
    // remembers the request and closes by itself when the read ends.
    EXPECT_FALSE(crudo->close());
    EXPECT_EQ(crudo->contexto->text(), "Cerrando de forma segura cuando concluya la lectura en curso…");
    EXPECT_EQ(destruida.count(), 0);
    liberar->set_value();
    // Once this holds, `crudo` points to a deleted object and must not be used; only the spy and
    // the fixture are read after it.
    ASSERT_TRUE(esperar([&] { return destruida.count() == 1; }));
    EXPECT_TRUE(dialogos.empty());  // a closing screen opens no dialog
}

TEST_F(Pantalla, FiltrosAgrupadosEnUnaPasadaYBusquedaConEspera) {
    auto p = crear(servicios({{"ALFA", "ACTUAR HOY", "2030-01-10"},
                              {"Straße Norte", "PREPARAR HOY", ""},
                              {"GAMMA", "ATENDER ESTA SEMANA", ""}}));
    cargar(*p);
    QSignalSpy filtrado(p.get(), &PantallaAgenda::filtrado);
    // Three controls change without returning to the event loop. Each change asks for a pass, and
    // the requests must merge into one.
    p->bandeja()->setCurrentIndex(2);
    p->orden->setCurrentIndex(1);
    p->cartera->setCurrentIndex(2);
    ASSERT_TRUE(filtrado.wait(5000));
    // Gives a second queued pass the chance to run; without it the count of 1 could be read too
    // early.
    QCoreApplication::processEvents();
    EXPECT_EQ(filtrado.count(), 1);
    EXPECT_EQ(p->contador_sin->text(), "1 caso");
    EXPECT_EQ(p->cartera->toolTip(), "Combina clientes para atender ahora y clientes antiguos para reactivar.");

    p->bandeja()->setCurrentIndex(0);
    ASSERT_TRUE(filtrado.wait(5000));
    // Each keystroke restarts the wait, so only the last text is filtered. It also shows how text
    // is compared: outer spaces are dropped and case is folded, which makes "STRASSE" match
    // "Straße".
    p->buscar->setText("s");
    p->buscar->setText("st");
    p->buscar->setText(" STRASSE ");
    ASSERT_TRUE(filtrado.wait(5000));
    EXPECT_EQ(filtrado.count(), 3);
    EXPECT_EQ(p->tabla_sin_fecha->filas(), 1);
    EXPECT_EQ(p->tabla_sin_fecha->texto(0, "CUENTA"), "Straße Norte");

    // The direction panel's signal: tray, level and search reset, every
    // client of the portfolio, one pass; the signal shows as an indicator.
    EXPECT_TRUE(p->senal->isHidden());
    p->aplicar_filtro_direccion("sin responsable", "crecer");
    // This pass has already run when the call returns, so there is no wait: one for the three
    // combos, one for the tray, one for the search and one for the jump.
    EXPECT_EQ(filtrado.count(), 4);
    EXPECT_TRUE(p->buscar->text().isEmpty());
    EXPECT_EQ(p->cartera->currentData().toString(), "TODAS");
    EXPECT_FALSE(p->senal->isHidden());
    EXPECT_EQ(p->senal->text(), QStringLiteral("Señal: Sin responsable  ✕"));
    // The names are stored in upper case whatever case the caller used; the indicator writes its
    // own form.
    EXPECT_EQ(p->_filtro_direccion, "SIN RESPONSABLE");
    EXPECT_EQ(p->_filtro_direccion_familia, "CRECER");
    // ALFA has a date, so only the other two cases can appear in the undated list.
    EXPECT_EQ(p->tabla_sin_fecha->filas(), 2);

    // Removed by its indicator: every case again, and the clients shown before the jump.
    p->senal->click();
    ASSERT_TRUE(filtrado.wait(5000));
    EXPECT_TRUE(p->_filtro_direccion.isEmpty());
    EXPECT_TRUE(p->senal->isHidden());
    EXPECT_EQ(p->cartera->currentData().toString(), "TODAS");
}

// The undated list's highlighted row and the detail are the same record (or
// neither shows one), whatever the filters did to the list.
::testing::AssertionResult una_sola_seleccion(const PantallaAgenda& p) {
    // Row highlight, selected record and detail title are three separate states, and this helper
    // compares them. It returns an AssertionResult so that a failure prints which of them
    // disagrees.
    const auto filas = p.tabla_sin_fecha->selectionModel()->selectedRows();
    // With nothing selected, the only consistent state is no highlighted row and the placeholder
    // title; an old client's name left in the detail fails here.
    if (!p.seleccion()) {
        if (filas.isEmpty() && p.detalle_titulo->text() == "Selecciona una cuenta")
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << filas.size() << " filas resaltadas sin selección";
    }
    // The comparison goes by client name, so it cannot tell two cases of one client apart. Tests
    // with such cases also check `clave_oportunidad`.
    const QString elegido = QString::fromStdString(ag::texto((*p.seleccion())["cliente"]));
    if (filas.size() != 1)
        return ::testing::AssertionFailure() << filas.size() << " filas resaltadas; detalle " << elegido.toStdString();
    const QString resaltado = p.tabla_sin_fecha->texto(filas[0].row(), "CUENTA");
    if (resaltado != elegido || p.detalle_titulo->text() != elegido)
        return ::testing::AssertionFailure()
               << "resaltado " << resaltado.toStdString() << ", selección " << elegido.toStdString() << ", detalle "
               << p.detalle_titulo->text().toStdString();
    return ::testing::AssertionSuccess();
}

// Finds the row by what is shown, since the list's order is the screen's choice and need not
// follow the order of the cases. Returns the first match, or -1 when the client is not listed.
int fila_de(const PantallaAgenda& p, const QString& cliente) {
    for (int i = 0; i < p.tabla_sin_fecha->filas(); ++i)
        if (p.tabla_sin_fecha->texto(i, "CUENTA") == cliente) return i;
    return -1;
}

TEST_F(Pantalla, ListaSinFechaYDetalleSonElMismoRegistroTrasCadaFiltro) {
    auto p = crear(servicios({{"ALFA", "ACTUAR HOY", ""},
                              {"BETA", "PREPARAR HOY", ""},
                              {"GAMMA", "ACTUAR HOY", ""},
                              {"DELTA", "PREPARAR HOY", ""}}));
    cargar(*p);
    EXPECT_TRUE(una_sola_seleccion(*p));
    QSignalSpy filtrado(p.get(), &PantallaAgenda::filtrado);
    // Sets the text and waits for the delayed pass. The count is taken first, so an earlier pass
    // cannot satisfy the wait. The new text must differ from the one in the box: QLineEdit reports
    // no change for the same text, and the wait would run out.
    auto buscar = [&](const QString& texto) {
        const int antes = filtrado.count();
        p->buscar->setText(texto);
        ASSERT_TRUE(esperar([&] { return filtrado.count() > antes; }));
    };
    // The user picks a row that is not the first.
    const int gamma = fila_de(*p, "GAMMA");
    // Rules out both -1, not listed, and 0, the row selected by default, which would make the next
    // step prove nothing.
    ASSERT_GT(gamma, 0);
    p->tabla_sin_fecha->selectRow(gamma);
    ASSERT_TRUE(una_sola_seleccion(*p));

    // Filtered out: the selection goes with it and the first row shown takes its place.
    buscar("BETA");
    ASSERT_EQ(p->tabla_sin_fecha->filas(), 1);
    EXPECT_TRUE(una_sola_seleccion(*p));
    EXPECT_EQ(p->detalle_titulo->text(), "BETA");
    // Listed again at another row: the highlight follows the record.
    buscar("");
    ASSERT_EQ(p->tabla_sin_fecha->filas(), 4);
    EXPECT_TRUE(una_sola_seleccion(*p));
    // BETA was not the user's pick but the replacement chosen by the filter. It still counts as
    // the selection, so widening the list must not go back to GAMMA or to the first row.
    EXPECT_EQ(p->detalle_titulo->text(), "BETA");
    // A row picked now is the one the detail shows, and the buttons act on it.
    const int delta = fila_de(*p, "DELTA");
    p->tabla_sin_fecha->selectRow(delta);
    EXPECT_TRUE(una_sola_seleccion(*p));
    EXPECT_EQ(p->detalle_titulo->text(), "DELTA");
    buscar("ALFA");
    EXPECT_TRUE(una_sola_seleccion(*p));
    EXPECT_EQ(p->detalle_titulo->text(), "ALFA");
}

TEST_F(Pantalla, FamiliaPedidaDesdeDireccionAntesDeLaPrimeraCargaSeAplicaAlLlegar) {
    auto p = crear(servicios({{"ALFA", "ACTUAR HOY", "", "SIN_FECHA", 1, "CICLO", "RECUPERAR"},
                              {"BETA", "ACTUAR HOY", "", "SIN_FECHA", 2, "CICLO", "CRECER"},
                              {"GAMMA", "ACTUAR HOY", "", "SIN_FECHA", 3, "CICLO", "RECUPERAR"}}));
    // The agenda never loaded: the family combo lists no family yet.
    ASSERT_EQ(p->familia->count(), 1);
    // The combo has no such entry to select, so the request has to be kept until a load brings the
    // families.
    p->aplicar_filtro_direccion("RECUPERAR");
    cargar(*p);
    EXPECT_EQ(p->familia->currentData().toString(), "RECUPERAR");
    EXPECT_EQ(p->tabla_sin_fecha->filas(), 2);
    // Once applied, later loads keep what the user chose.
    p->familia->setCurrentIndex(0);
    cargar(*p);
    EXPECT_EQ(p->familia->currentData().toString(), "");
    EXPECT_EQ(p->tabla_sin_fecha->filas(), 3);
}

// ABRIR EN AGENDA from OPORTUNIDADES: every filter open and the client's name searched.
TEST_F(Pantalla, BuscarClienteAbreLosFiltrosYMuestraSoloEseCliente) {
    auto p = crear(servicios({{"ALFA", "ACTUAR HOY", "", "SIN_FECHA", 1, "CICLO", "RECUPERAR"},
                              {"BETA", "ACTUAR HOY", "", "SIN_FECHA", 2, "CICLO", "CRECER"},
                              {"GAMMA", "ACTUAR HOY", "", "SIN_FECHA", 3, "CICLO", "RECUPERAR"}}));
    cargar(*p);
    // Taken before the first jump. Two jumps follow, and undoing them must return to this value,
    // not to the one the first jump had set.
    const QString antes = p->cartera->currentData().toString();
    p->aplicar_filtro_direccion("CRECER");
    ASSERT_EQ(p->tabla_sin_fecha->filas(), 1);
    // The outer spaces are removed from the name before it is put in the search box.
    p->buscar_cliente(" GAMMA ");
    EXPECT_EQ(p->familia->currentData().toString(), "");
    EXPECT_EQ(p->buscar->text(), "GAMMA");
    EXPECT_EQ(p->cartera->currentData().toString(), "TODAS");
    ASSERT_EQ(p->tabla_sin_fecha->filas(), 1);
    EXPECT_EQ(p->detalle_titulo->text(), "GAMMA");
    // The header counts what is shown.
    EXPECT_TRUE(p->contexto->text().endsWith("\n1 requiere atención · 0 programadas futuras"))
        << p->contexto->text().toStdString();

    // Emptying the jump's search undoes the jumps: the clients shown before them, every case counted.
    QSignalSpy filtrado(p.get(), &PantallaAgenda::filtrado);
    p->buscar->clear();
    // Clearing the box goes through the search delay, so the test waits for a pass and for the
    // three rows together.
    ASSERT_TRUE(esperar([&] { return filtrado.count() > 0 && p->tabla_sin_fecha->filas() == 3; }));
    EXPECT_EQ(p->cartera->currentData().toString(), antes);
    EXPECT_TRUE(p->contexto->text().endsWith("\n3 casos abiertos: 3 requieren atención · 0 programadas futuras"))
        << p->contexto->text().toStdString();
}

// ABRIR EN AGENDA selects the case it was opened from, not the client's first
// action: among the undated by its key, on its day by its key, or by its id.
TEST_F(Pantalla, BuscarClienteSeleccionaElCasoDelQueSalio) {
    // Three cases of ALFA, so the name alone cannot say which one is meant. They hold the ids 100,
    // 101 and 102 by their position.
    auto p =
        crear(servicios({{"ALFA", "ACTUAR HOY", "", "SIN_FECHA", 1, "PRECIO", "VIZAZIZO", "1::VIZAZIZO"},
                         {"ALFA", "ACTUAR HOY", "", "SIN_FECHA", 1, "CICLO", "RECUPERAR", "1::RECUPERAR"},
                         {"ALFA", "ACTUAR HOY", "2030-01-10", "PROGRAMADA", 1, "CICLO", "ANTICIPAR", "1::ANTICIPAR"},
                         {"BETA", "ACTUAR HOY", "", "SIN_FECHA", 2, "CICLO", "CRECER", "2::CRECER"}}));
    cargar(*p);
    // Gives an empty string when nothing is selected, so a lost selection fails as a plain
    // mismatch instead of reading an empty optional.
    const auto elegido = [&] { return p->seleccion() ? ag::texto((*p->seleccion())["clave_oportunidad"]) : S(); };
    // The key is used when there is one; id 0 stands for none given. In the last row the key is
    // empty and 101, the second case, must lead to "1::RECUPERAR".
    const struct {
        const char* clave;
        qint64 id;
        const char* esperado;
        bool fechado;
    } casos[] = {{"1::RECUPERAR", 0, "1::RECUPERAR", false},
                 {"1::ANTICIPAR", 0, "1::ANTICIPAR", true},
                 {"1::VIZAZIZO", 0, "1::VIZAZIZO", false},
                 {"", 101, "1::RECUPERAR", false}};
    // All the jumps run on the same screen, so each starts from the previous selection: undated to
    // dated, back to undated, and between two undated cases.
    for (const auto& c : casos) {
        SCOPED_TRACE(c.esperado);
        p->buscar_cliente("ALFA", c.clave, c.id);
        EXPECT_EQ(elegido(), c.esperado);
        if (!c.fechado) {
            EXPECT_TRUE(una_sola_seleccion(*p));
            continue;
        }
        // On its day: the day shown, no undated row highlighted.
        EXPECT_EQ(p->calendario->selectedDate(), QDate(2030, 1, 10));
        EXPECT_TRUE(p->tabla_sin_fecha->selectionModel()->selectedRows().isEmpty());
    }
}

// ABRIR EN AGENDA on a case the agenda does not list (not the client's main
// priority, nor worked by anyone) says so, also when the jump arrived before
// the cases were read, instead of leaving another action selected unnamed; a
// jump to a listed case takes the notice away.
TEST_F(Pantalla, BuscarUnCasoQueLaAgendaNoListaLoDice) {
    const std::vector<Caso> casos{{"ALFA", "ACTUAR HOY", "", "SIN_FECHA", 1, "PRECIO", "VIZAZIZO", "1::VIZAZIZO"},
                                  {"BETA", "ACTUAR HOY", "", "SIN_FECHA", 2, "CICLO", "CRECER", "2::CRECER"}};
    auto p = crear(servicios(casos));
    QSignalSpy filtrado(p.get(), &PantallaAgenda::filtrado);
    p->buscar_cliente("ALFA", "1::RECUPERAR", 0);  // before the first load
    p->cargar();
    // Waits for a filter pass and for the loader to be idle, so the notice is read once the load
    // has settled.
    ASSERT_TRUE(esperar([&] { return filtrado.count() > 0 && !p->cargador_activo(); }));
    EXPECT_FALSE(p->aviso_caso->isHidden());
    // The notice ends by naming what is shown instead. ALFA has another case, so its actions are
    // listed; a client without cases gets a different ending, checked with ZETA below.
    EXPECT_EQ(p->aviso_caso->text(),
              "El caso elegido no está en la agenda: la agenda muestra la prioridad principal de cada cliente y los "
              "casos que alguien gestiona. Se muestran las acciones que lista para ALFA.");
    p->buscar_cliente("ALFA", "1::VIZAZIZO", 0);
    EXPECT_TRUE(p->aviso_caso->isHidden());
    p->buscar_cliente("ZETA", "9::RECUPERAR", 0);
    EXPECT_FALSE(p->aviso_caso->isHidden());
    EXPECT_TRUE(p->aviso_caso->text().endsWith("ZETA no tiene acciones en la agenda."))
        << p->aviso_caso->text().toStdString();
    // The notice speaks of a jump, and clearing the search undoes the jump. It goes away at once,
    // without waiting for the delayed pass.
    p->buscar->clear();
    EXPECT_TRUE(p->aviso_caso->isHidden());
}

// The first ABRIR EN AGENDA after a start reaches a screen that has not read
// its cases yet (the window builds it on that jump), or one reading them
// again: the load selects the case the jump was made from, not the client's
// first action (its VIZAZIZO case, listed first).
TEST_F(Pantalla, BuscarClienteAntesDeLaCargaSeleccionaElCasoAlLlegar) {
    const std::vector<Caso> casos{{"ALFA", "ACTUAR HOY", "", "SIN_FECHA", 1, "PRECIO", "VIZAZIZO", "1::VIZAZIZO"},
                                  {"ALFA", "ACTUAR HOY", "", "SIN_FECHA", 1, "CICLO", "RECUPERAR", "1::RECUPERAR"},
                                  {"BETA", "ACTUAR HOY", "", "SIN_FECHA", 2, "CICLO", "CRECER", "2::CRECER"}};
    // The jump must give the same result in both orders. `cargar` returns as soon as the load has
    // started, so in the second round the jump arrives while it runs.
    for (const bool durante_la_carga : {false, true}) {
        SCOPED_TRACE(durante_la_carga ? "con la carga en curso" : "antes de la primera carga");
        auto p = crear(servicios(casos));
        QSignalSpy filtrado(p.get(), &PantallaAgenda::filtrado);
        if (durante_la_carga) p->cargar();
        // Key and id name the same case: 101 is the second in the list, 100 plus position 1.
        p->buscar_cliente("ALFA", "1::RECUPERAR", 101);
        if (!durante_la_carga) p->cargar();
        ASSERT_TRUE(esperar([&] { return filtrado.count() > 0 && !p->cargador_activo(); }));
        ASSERT_TRUE(p->seleccion());
        EXPECT_EQ(ag::texto((*p->seleccion())["clave_oportunidad"]), "1::RECUPERAR");
        EXPECT_TRUE(una_sola_seleccion(*p));
        // The jump's case is taken once: a later load does not bring it back
        // over the client's other case the user selected since.
        for (int i = 0; i < p->tabla_sin_fecha->filas() && p->seleccion() &&
                        ag::texto((*p->seleccion())["clave_oportunidad"]) == "1::RECUPERAR";
             ++i)
            p->tabla_sin_fecha->selectRow(i);
        // Confirms that the loop above stopped on the other case, so the reload below starts from
        // a choice that differs from the jump's.
        ASSERT_EQ(ag::texto((*p->seleccion())["clave_oportunidad"]), "1::VIZAZIZO");
        // Passes so far; the wait after the reload must see a later one, not those of the first
        // load or the jump.
        const auto pasadas = filtrado.count();
        p->cargar();
        ASSERT_TRUE(esperar([&] { return filtrado.count() > pasadas && !p->cargador_activo(); }));
        ASSERT_TRUE(p->seleccion());
        EXPECT_EQ(ag::texto((*p->seleccion())["clave_oportunidad"]), "1::VIZAZIZO");
    }
}

// DIRECCIÓN › SIN RESPONSABLE lists every case without an owner over the
// whole portfolio: a historic client holds no case, so it is not among them
// (DIRECCIÓN counts the cases its jump lists).
TEST_F(Pantalla, SinResponsableDesdeDireccionListaLosCasosSinDueno) {
    auto s = servicios({{"ALFA", "ACTUAR HOY", "", "SIN_FECHA", 1, "CICLO", "RECUPERAR"}});
    // Adds a client with a name and an id but no case, marked as historic.
    s.universo = [](const ag::Registros&, const ag::Registros&, std::int64_t, const S&) {
        ag::RegistroAgenda r;
        r.campos.poner("cliente", Valor{S("VIEJO")});
        r.campos.poner("cliente_id_orbel", Valor{std::int64_t{9}});
        r.historica = true;
        return ag::Registros{r};
    };
    auto p = crear(s);
    cargar(*p);
    // Selected by its value, so the test does not depend on the order of the combo's entries.
    p->cartera->setCurrentIndex(p->cartera->findData(QStringLiteral("RECOMENDADA")));
    // Runs the pass at once instead of waiting for the grouped one, so the rows can be checked on
    // the next line.
    p->filtrar();
    ASSERT_EQ(p->tabla_sin_fecha->filas(), 1);
    p->aplicar_filtro_direccion("SIN RESPONSABLE");
    EXPECT_EQ(p->cartera->currentData().toString(), "TODAS");
    ASSERT_EQ(p->tabla_sin_fecha->filas(), 1);
    EXPECT_EQ(p->tabla_sin_fecha->texto(0, "CUENTA"), "ALFA");
    // The whole portfolio without the signal holds the historic client too.
    p->aplicar_filtro_direccion("");
    p->cartera->setCurrentIndex(p->cartera->findData(QStringLiteral("TODAS")));
    p->filtrar();
    // The same portfolio as with the signal, but with one more row: it was the signal that left
    // VIEJO out, not the choice of clients.
    ASSERT_EQ(p->tabla_sin_fecha->filas(), 2);
    EXPECT_EQ(p->tabla_sin_fecha->texto(1, "CUENTA"), "VIEJO");
}

TEST_F(Pantalla, DetalleDeCarteraHistoricaTextoLiteralEHistorialSinOportunidad) {
    auto s = servicios({});
    s.universo = [](const ag::Registros&, const ag::Registros&, std::int64_t, const S&) {
        ag::RegistroAgenda r;
        // Markup characters in the data show whether a label treats them as text. The name and the
        // narrative take different routes to the screen, so both carry some.
        r.campos.poner("cliente", Valor{S("<b>Viejo</b> & Cía")});
        r.campos.poner("cliente_id_orbel", Valor{std::int64_t{9}});
        r.historica = true;
        r.narrativa = v6::Narrativa{"Compra <b>parada</b> & más", "", "", {}};
        return ag::Registros{r};
    };
    auto p = crear(s);
    cargar(*p);
    p->cartera->setCurrentIndex(1);
    ASSERT_TRUE(esperar([&] { return p->seleccion().has_value(); }, 5000));
    // The title shows the name unescaped, while the narrative below arrives escaped because it
    // goes into rich text. Escaping the title as well would put "&lt;b&gt;" before the user.
    EXPECT_EQ(p->detalle_titulo->text(), "<b>Viejo</b> & Cía");
    EXPECT_TRUE(
        p->detalle_meta->text().contains("Cartera histórica · sin fecha programada · Responsable: Sin asignar"));
    EXPECT_EQ(p->que_pasa.second->text(), "Compra &lt;b&gt;parada&lt;/b&gt; &amp; más");
    // The narrative brings no action to take, so the detail falls back to a default one instead of
    // an empty list.
    EXPECT_EQ(p->que_hacer.second->text(),
              "<ul style='margin:0;padding-left:16px'><li>Revisar el caso con el cliente.</li></ul>");
    EXPECT_TRUE(p->ver_evidencia->isEnabled());
    EXPECT_TRUE(p->ver_productos->isEnabled());
    // History and the jump to the case both need an opportunity, which a historic client lacks;
    // evidence and products need only the client.
    EXPECT_FALSE(p->historial->isEnabled());
    EXPECT_FALSE(p->abrir_oportunidad->isEnabled());
    // Called directly, past the disabled button, to check that the method itself reports the lack
    // of an opportunity and opens no dialog.
    p->ver_historial();
    ASSERT_TRUE(esperar([&] { return !avisos.empty(); }, 5000));
    EXPECT_TRUE(avisos[0].startsWith("Error al consultar historial | "));
    EXPECT_TRUE(dialogos.empty());
}

TEST_F(Pantalla, AvisoDeAnalisisRecargaAlMostrarse) {
    auto p = crear(servicios({{"ALFA", "ACTUAR HOY", "2030-01-10"}}));
    ui::kit::AvisosDatos avisos_datos;
    p->conectar_avisos(&avisos_datos);
    cargar(*p);
    QSignalSpy filtrado(p.get(), &PantallaAgenda::filtrado);
    emit avisos_datos.analisis_terminado();  // hidden: nothing is read yet
    EXPECT_FALSE(p->cargador_activo());
    p->show();
    ASSERT_TRUE(filtrado.wait(10000));
    EXPECT_EQ(filtrado.count(), 1);
    emit avisos_datos.gestion_registrada();  // shown: at once
    // Checked right after the signal, before any event is processed, so the load has to start
    // inside the slot.
    EXPECT_TRUE(p->cargador_activo());
    // Lets the second load finish before the screen is destroyed.
    ASSERT_TRUE(filtrado.wait(10000));
}

// A top-level window offering the direct route to a case.
class VentanaConRuta : public QWidget {
    Q_OBJECT
public:
    // Keeps the last reference received, so the test can read its values by name.
    QVariantMap recibida;
    // Invokable because the screen does not know this class: it can only find the method by name
    // through Qt's meta-object. Name and parameter type are therefore part of the contract. The
    // class needs Q_OBJECT for this, hence the .moc include near the end.
    Q_INVOKABLE void abrir_oportunidad_desde_seguimiento(const ui::ReferenciaOportunidad& oportunidad) {
        recibida = oportunidad;
    }
};

TEST_F(Pantalla, AbrirEnOportunidadesPorLaVentanaOAviso) {
    auto p = crear(servicios({{"ALFA", "ACTUAR HOY", "2030-01-10", "VENCIDA", 5}}));
    cargar(*p);
    p->abrir_en_oportunidades();
    // The screen has no window around it yet, so there is no route to the case and the user is
    // told so.
    ASSERT_EQ(avisos.size(), 1u);
    EXPECT_TRUE(avisos[0].startsWith("Abrir en Oportunidades | La navegación directa no está disponible"));
    VentanaConRuta ventana;
    p->setParent(&ventana);
    p->abrir_en_oportunidades();
    EXPECT_EQ(ventana.recibida.value("cliente").toString(), "ALFA");
    // The case's number, 100 for the first position, and not the client's id 5.
    EXPECT_EQ(ventana.recibida.value("oportunidad_id").toLongLong(), 100);
    EXPECT_EQ(avisos.size(), 1u);
    // `ventana` is destroyed before `p` and would delete the screen as its child, after which `p`
    // would delete it again. Taking it out of the window first leaves `p` as the only owner.
    p->setParent(nullptr);
}

TEST(CalendarioAgenda, MarcadoresPorTipoYDiaVacio) {
    ui::agenda::CalendarioComercial cal;
    auto reg = [](S fecha, S tipo) {
        ag::RegistroAgenda r;
        v6::EstadoTemporal t;
        if (!fecha.empty()) t.fecha = fecha;
        t.tipo = tipo;
        r.temporal = t;
        return r;
    };
    // Seven records. The first four fall on 2 May, with "programada" counted as PROGRAMADA, and
    // the time is dropped from "2025-05-03 10:00". That gives two keys; the third comes from the
    // last two records, only one of which makes a key.
    cal.set_marcadores({reg("2025-05-02", "ALERTA"), reg("2025-05-02", "programada"), reg("2025-05-02", "PROGRAMADA"),
                        reg("2025-05-02", "PROGRAMADA"), reg("2025-05-03 10:00", "OTRA"), reg("", "VENCIDA"),
                        reg("02/05/2025", "VENCIDA")});
    ASSERT_EQ(cal.marcadores().size(), 3);
    EXPECT_EQ(cal.marcadores().value("2025-05-02").total, 4);
    // One colour per kind, not per case, so four cases give two dots. The order is fixed by kind:
    // PROGRAMADA comes first although the ALERTA case was added before it.
    EXPECT_EQ(ui::agenda::CalendarioComercial::colores_del_dia(cal.marcadores().value("2025-05-02")),
              (std::vector<QColor>{QColor("#6D35D5"), QColor("#D79A21")}));
    // A kind without a colour draws no dot, but its case still counts in the day's total.
    EXPECT_TRUE(ui::agenda::CalendarioComercial::colores_del_dia(cal.marcadores().value("2025-05-03")).empty());
    EXPECT_EQ(cal.marcadores().value("2025-05-03").total, 1);

    // Painted: the first dot near the bottom-left corner in the first kind's colour; an unmarked day stays white.
    cal.setSelectedDate(QDate(2025, 5, 20));
    QImage img(60, 40, QImage::Format_ARGB32);
    img.fill(Qt::white);
    {
        // The painter lives in its own block so that it has finished before the pixels are read.
        QPainter pintor(&img);
        cal.dibujar_marcas(&pintor, QRect(0, 0, 60, 40), QDate(2025, 5, 2));
    }
    // The cell's last row is 39. The dot's box starts 7 pixels in and 7 above that row, and 3 more
    // in both directions lands inside the dot: pixel (10, 35). The next dot starts 10 pixels
    // further right, at 17.
    EXPECT_EQ(QColor(img.pixel(7 + 3, 39 - 7 + 3)), QColor("#6D35D5"));
    EXPECT_EQ(QColor(img.pixel(17 + 3, 39 - 7 + 3)), QColor("#D79A21"));
    QImage vacia(60, 40, QImage::Format_ARGB32);
    vacia.fill(Qt::white);
    {
        QPainter pintor(&vacia);
        cal.dibujar_marcas(&pintor, QRect(0, 0, 60, 40), QDate(2025, 5, 4));
    }
    // The same pixel that holds the first dot on a marked day.
    EXPECT_EQ(QColor(vacia.pixel(10, 35)), QColor(Qt::white));

    // Setting markers replaces the earlier ones, so an empty list clears the calendar.
    cal.set_marcadores(ag::Registros{});
    EXPECT_TRUE(cal.marcadores().isEmpty());
}

TEST(CalendarioAgenda, RuedaAlCuerpoYTemaClaroBajoPaletaOscura) {
    // The palette belongs to the whole application. It is put back below, once the calendar's
    // colours are read, or later tests would run with the dark one.
    const QPalette previa = QApplication::palette();
    QPalette oscura = previa;
    oscura.setColor(QPalette::Base, QColor("#101010"));
    oscura.setColor(QPalette::Text, QColor("#F0F0F0"));
    QApplication::setPalette(oscura);
    QScrollArea area;
    auto* cuerpo = new QWidget;
    // Much taller than the 400-pixel area, so the scroll bar has room to move.
    cuerpo->setMinimumHeight(3000);
    auto* capa = new QVBoxLayout(cuerpo);
    auto* cal = new ui::agenda::CalendarioComercial;
    capa->addWidget(cal);
    // The area takes ownership of the body, which in turn owns its layout and the calendar, so
    // nothing is deleted by hand.
    area.setWidget(cuerpo);
    area.resize(600, 400);
    area.show();
    EXPECT_EQ(cal->palette().color(QPalette::Base), QColor("#FFFFFF"));
    EXPECT_EQ(cal->palette().color(QPalette::Text), QColor("#27243B"));
    QApplication::setPalette(previa);

    // Starts away from both ends, so a step up or down is not cut short by the limit.
    area.verticalScrollBar()->setValue(500);
    const int mes = cal->monthShown();
    // Sends one wheel step straight to a widget. A positive delta turns the wheel up and lowers
    // the scroll value: 120 takes it from 500 to 380, and -120 brings it back.
    auto rueda = [&](QWidget* destino, int delta) {
        QWheelEvent e(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
        QApplication::sendEvent(destino, &e);
    };
    rueda(cal, 120);
    EXPECT_EQ(area.verticalScrollBar()->value(), 380);
    // The calendar's inner grid of days gets wheel events of its own, so forwarding them from the
    // calendar alone would not be enough.
    auto* rejilla = cal->findChild<QAbstractItemView*>();
    ASSERT_TRUE(rejilla);
    rueda(rejilla, -120);
    EXPECT_EQ(area.verticalScrollBar()->value(), 500);
    rueda(rejilla->viewport(), 120);  // where the mouse really is over the days
    EXPECT_EQ(area.verticalScrollBar()->value(), 380);
    // QCalendarWidget normally changes month on the wheel; here the whole movement must go to the
    // page.
    EXPECT_EQ(cal->monthShown(), mes);
}

// The detail's buttons and the filters are disabled with no selection or
// during a load: each looks it.
TEST_F(Pantalla, LosControlesDeshabilitadosSeVen) {
    auto p = crear(servicios({}));
    // Listed through their common base because buttons, a combo and a text box are mixed. The
    // message on failure gives the class and the object name, to tell which one failed.
    for (QWidget* w : std::initializer_list<QWidget*>{p->ver_evidencia, p->ver_productos, p->historial,
                                                      p->abrir_oportunidad, p->actualizar, p->familia, p->buscar})
        EXPECT_TRUE(pruebas::pantallas::se_ve_deshabilitado(w))
            << w->metaObject()->className() << " " << w->objectName().toStdString();
}

}  // namespace

#include "test_pantalla_agenda.moc"

// ---- the agenda loader on its own -------------------------------------------------------------

// Every run ends in exactly one of its value, its error or a cancel, then one end; the phase texts of a
// run that is not cancelled all arrive before its end.
TEST(CargadorAgenda, CadaLecturaTerminaEnUnSoloDesenlace) {
    // Hides the agenda case of the same name inside this test. It says how the run is made to end
    // and how many times each outcome signal must arrive; the three counts of a row add up to one.
    struct Caso {
        const char* nombre;
        bool falla;
        bool cancelar;
        int resultados, errores, cancelaciones;
    };
    for (const Caso& c : {Caso{"completa", false, false, 1, 0, 0}, Caso{"falla", true, false, 0, 1, 0},
                          Caso{"cancelada en un punto de control", false, true, 0, 0, 1}}) {
        SCOPED_TRACE(c.nombre);
        auto s = servicios({{"ALFA", "ACTUAR HOY", "2030-01-10"}});
        auto liberar = std::make_shared<std::promise<void>>();
        auto listo = liberar->get_future().share();
        std::atomic<bool> en_etapa{false};
        s.contexto_economico = [listo, &en_etapa, falla = c.falla](std::int64_t, const S&, const Lectura&) {
            en_etapa = true;
            listo.wait();
            if (falla) throw core::plataforma::ErrorValor("sin historial");
            return core::servicios::valor_cliente_agenda_v3::ContextoEconomico{};
        };
        // In the failing run the first stage throws too, and it is this error, not the later "sin
        // historial", that must be reported.
        if (c.falla)
            s.agenda = [](std::int64_t, bool) -> core::servicios::agenda_comercial_orbel::ResultadoAgenda {
                throw core::plataforma::ErrorValor("sin ejecución");
            };
        QWidget pantalla;
        ui::agenda::CargadorAgenda cargador(&pantalla, 1, s);
        // Phases and the end go into one list because separate spies would give counts but not the
        // order between them.
        std::vector<QString> sucesos;
        QObject::connect(&cargador, &ui::kit::RanuraLectura::progreso, [&](const QString& f) { sucesos.push_back(f); });
        QObject::connect(&cargador, &ui::kit::RanuraLectura::terminada, [&] { sucesos.push_back("FIN"); });
        QSignalSpy resultados(&cargador, &ui::agenda::CargadorAgenda::resultado_listo);
        QSignalSpy errores(&cargador, &ui::agenda::CargadorAgenda::error_carga);
        QSignalSpy cancelaciones(&cargador, &ui::kit::RanuraLectura::cancelada);
        QSignalSpy terminadas(&cargador, &ui::kit::RanuraLectura::terminada);
        ASSERT_TRUE(cargador.cargar(false));
        // The return value tells whether a run was started. The refused call must add no signals,
        // which the counts below confirm.
        EXPECT_FALSE(cargador.cargar(true));  // dropped while one runs
        // Skipped for the failing run: its first stage throws, so the blocking stage may never
        // begin and the wait would run out.
        if (!c.falla) ASSERT_TRUE(esperar([&] { return en_etapa.load(); }));
        if (c.cancelar) cargador.cancelar();
        liberar->set_value();
        ASSERT_TRUE(esperar([&] { return terminadas.count() == 1; }));
        // Lets any late signal arrive, so that a second end or a second outcome would be counted.
        QApplication::processEvents();
        EXPECT_EQ(terminadas.count(), 1);
        EXPECT_EQ(resultados.count(), c.resultados);
        EXPECT_EQ(errores.count(), c.errores);
        EXPECT_EQ(cancelaciones.count(), c.cancelaciones);
        if (c.falla) EXPECT_EQ(errores.at(0).at(0).toString(), "Dato no válido: sin ejecución");
        if (c.resultados) EXPECT_TRUE(resultados.at(0).at(0).value<ui::agenda::ResultadoCargaPtr>());
        ASSERT_FALSE(sucesos.empty());
        EXPECT_EQ(sucesos.back(), "FIN");
        // A cancelled run is left out: how many phases it reports before stopping is not part of
        // the contract.
        if (!c.cancelar) EXPECT_GT(sucesos.size(), 1u);  // its phases came first
    }
}

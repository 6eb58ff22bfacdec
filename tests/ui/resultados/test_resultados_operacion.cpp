// The OPERACIÓN view: load cycle and its reader, the controls following the
// model, the operation-only narrowing, the painting of the main blocks, the
// detail and traceability tables, the two exports and the closing rules.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QSignalSpy>
#include <QTableView>
#include <QThread>

#include <atomic>
#include <filesystem>
#include <optional>
#include <future>
#include <mutex>
#include <thread>

#include "core/plataforma/disco.hpp"
#include "core/plataforma/errores.hpp"
#include "core/plataforma/xlsx.hpp"
#include "core/servicios/resultados/resultados_principal.hpp"
#include "soporte/entorno.hpp"
#include "soporte/reloj.hpp"
#include "ui/resultados/resultados_operacion.hpp"
#include "core/base_comercial_prueba.hpp"
#include "ui/resultados/celdas_prueba.hpp"
#include "ui/rueda_prueba.hpp"

namespace {

using namespace ui::resultados;
using namespace ui::resultados::resultados_operacion_v1;
namespace rp2 = core::servicios::resultados_principal_v2;

// A model source that counts its calls (and those made on the interface
// thread), keeps the last arguments and, when asked, waits until the test
// lets it go.
struct Fuente {
    // The counters are atomic because the view's reader thread raises them while the test thread
    // reads them.
    std::atomic<int> llamadas{0};
    std::atomic<int> terminadas{0};
    std::atomic<int> en_interfaz{0};
    // Guards the recorded arguments while a call appends to them. The tests index the list without
    // the lock, which holds only because they first wait for that read to finish.
    std::mutex mutex;
    std::vector<OpcionesOperacion> argumentos;
    // Copied out by every call on the calling thread, so a test sets it before starting a read and
    // leaves it alone while one is running.
    ModeloOperacion modelo;
    // entrada tells the test that the first call has begun, and salida lets that call go on. A
    // promise can be fulfilled once only, which is why no later call is held.
    std::promise<void> entrada, salida;
    std::shared_future<void> permiso;
    bool bloquear = false;

    // Call it once and before the first read: a second get_future on the same promise throws, and
    // a read already past the check would not be held.
    void bloqueante() {
        bloquear = true;
        permiso = salida.get_future().share();
    }
    // The returned function keeps a pointer to this object, so the source must outlive the view.
    // The tests declare it ahead of the view, which is then destroyed first.
    FuenteOperacion funcion() {
        return [this](const OpcionesOperacion& o) {
            {
                // The lock ends with this block, before the wait below; a held call therefore does
                // not keep the mutex.
                std::lock_guard<std::mutex> l(mutex);
                argumentos.push_back(o);
            }
            if (QThread::currentThread() == QCoreApplication::instance()->thread()) ++en_interfaz;
            // The old value of the counter picks out the first call. It is raised whether or not
            // blocking was asked for, and a second call reaching set_value would throw.
            if (llamadas++ == 0 && bloquear) {
                entrada.set_value();
                permiso.wait();
            }
            // Raised after the wait, so it tells a call that ran to its end from one that merely
            // started.
            ++terminadas;
            return modelo;
        };
    }
};

// n is the total since the spy was made, not the number still to come, so signals already recorded
// count at once. The wait runs the event loop, without which the result of the reader thread would
// not reach the view. The 15 seconds apply to each signal, and running out returns false instead
// of failing the test here.
bool esperar_lecturas(QSignalSpy& spy, int n) {
    while (spy.count() < n)
        if (!spy.wait(15000)) return false;
    return true;
}

// Keeps the order shown to the user, so comparing the list also checks the position of each entry.
QStringList textos(const QComboBox* c) {
    QStringList r;
    for (int i = 0; i < c->count(); ++i) r << c->itemText(i);
    return r;
}

// Builds a catalogue entry with the three fields that decide how a load is listed: the id, its
// label and the state that may be appended to it.
rp2::EntradaCarga carga(std::int64_t id, const char* etiqueta, const char* estado) {
    rp2::EntradaCarga c;
    c.carga_id = id;
    c.etiqueta = etiqueta;
    c.estado_visual = estado;
    return c;
}

// Fills what the table tests share and leaves the document, result date and amounts unset, so each
// test adds just the evidence it is about. The opportunity id comes as a Valor because the tests
// vary its type as well as its value.
rp2::FilaCambio cambio(const char* tipo, const char* cliente, rp2::Valor oid) {
    rp2::FilaCambio f;
    f.tipo_cambio = tipo;
    f.origen = "CON GESTIÓN PREVIA";
    f.cliente = cliente;
    f.senal = "RECUPERAR";
    f.responsable = "Ana";
    f.fecha_gestion = "2025-03-01";
    f.estado = "MEJORA MATERIALIZADA";
    f.oportunidad_id = std::move(oid);
    return f;
}

struct OperacionPantalla : ::testing::Test {
    // Runs before the body of each test, so the new application folder is asked for before a view
    // or a database is created.
    void SetUp() override { pruebas::nueva_carpeta_aplicacion("operacion"); }
};

// ---- Load cycle ------------------------------------------------------------------------------------

TEST_F(OperacionPantalla, CicloDeCarga) {
    Fuente f;
    // Differs from the EN_CURSO that the view asks for, so the test can tell the period requested
    // from the one the model brings back.
    f.modelo.filtros_periodo = "MES_CORTE";
    PantallaResultadosOperacion v(1, nullptr, f.funcion());
    // The spy has to exist before the first read, as it counts only signals sent after it was
    // made.
    QSignalSpy spy(&v, &PantallaResultadosOperacionBase::lectura_terminada);
    EXPECT_EQ(f.llamadas, 0);  // nothing loads at construction
    EXPECT_FALSE(v.lector_activo());
    EXPECT_EQ(v.executive->text(), "Cargando lectura ejecutiva…");
    EXPECT_EQ(v.status->text(), "—");

    // No event loop runs between this call and the wait below, so the button and the label still
    // show the loading state even if the source has already returned.
    v.cargar(false);
    EXPECT_TRUE(v.lector_activo());
    EXPECT_FALSE(v.refresh->isEnabled());
    EXPECT_EQ(v.status->text(), "Calculando lectura ejecutiva…");
    ASSERT_TRUE(esperar_lecturas(spy, 1));
    EXPECT_FALSE(v.lector_activo());
    EXPECT_TRUE(v.refresh->isEnabled());
    // Override cursors form a stack for the whole application; one left behind would keep the busy
    // pointer on every window.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(v._cargado);
    // The first load asks for the data calendar's running month and no loads.
    EXPECT_EQ(f.argumentos[0].periodo_codigo, "EN_CURSO");
    EXPECT_FALSE(f.argumentos[0].carga_id);
    EXPECT_FALSE(f.argumentos[0].comparar_carga_id);
    // The period combo follows the model from then on.
    EXPECT_EQ(v.periodo->currentData().toString(), "MES_CORTE");

    v.cargar(false);  // current model: nothing
    EXPECT_FALSE(v.lector_activo());
    // Invalidating starts no read by itself in this unshown view. It marks the model as out of
    // date, so the next unforced request reads again.
    v.invalidar();
    v.cargar(false);
    ASSERT_TRUE(esperar_lecturas(spy, 2));
    v.refresh->click();  // ACTUALIZAR forces
    ASSERT_TRUE(esperar_lecturas(spy, 3));
    EXPECT_EQ(f.llamadas, 3);
    // Checked after three reads begun in different ways, an ordinary one, one after invalidating
    // and a forced one, so none of these paths may call the source on the interface thread.
    EXPECT_EQ(f.en_interfaz, 0);
    // Until the user picks a period the screen keeps asking for the running month; then for the one picked.
    EXPECT_EQ(f.argumentos[2].periodo_codigo, "EN_CURSO");
    // Changing the combo is enough to start the read; nothing calls cargar here. The combo already
    // showed MES_CORTE from the model, so a different period is picked to cause a change.
    v.periodo->setCurrentIndex(v.periodo->findData("MES_ANTERIOR"));
    ASSERT_TRUE(esperar_lecturas(spy, 4));
    EXPECT_EQ(f.argumentos[3].periodo_codigo, "MES_ANTERIOR");
}

TEST_F(OperacionPantalla, PeticionDuranteLaCargaSeDescartaYLosControlesSiguenAlModelo) {
    Fuente f;
    f.bloqueante();
    f.modelo.filtros_vendedor = "TODOS";
    f.modelo.catalogos.gestion.vendedores = {"Ana", "Luis"};
    PantallaResultadosOperacion v(1, nullptr, f.funcion());
    QSignalSpy spy(&v, &PantallaResultadosOperacionBase::lectura_terminada);
    v.cargar(false);
    // Waits until the source is inside its first call. From here until salida is fulfilled the
    // read is certainly in progress, so the requests below really meet a busy view.
    f.entrada.get_future().wait();
    v.cargar(true);  // dropped
    v.invalidar();
    // A forced request is dropped even after an invalidation. As this view is not shown, the
    // invalidation does not start a second read when the first one ends, and the count stays at 1.
    v.cargar(true);  // dropped too
    f.salida.set_value();
    ASSERT_TRUE(esperar_lecturas(spy, 1));
    EXPECT_EQ(f.llamadas, 1);
    // The entry for the whole company is put ahead of the sellers in the catalogue, so Ana has
    // index 1 and Luis index 2.
    EXPECT_EQ(textos(v.vendedor), (QStringList{"Toda la empresa", "Ana", "Luis"}));

    // A filter change after the first model reloads with that filter...
    v.vendedor->setCurrentIndex(2);
    ASSERT_TRUE(esperar_lecturas(spy, 2));
    EXPECT_EQ(f.argumentos[1].vendedor, "Luis");
    // ...but the combo follows the arriving model, computed for "TODOS".
    EXPECT_EQ(v.vendedor->currentText(), "Toda la empresa");
}

TEST_F(OperacionPantalla, ArgumentosDeLaCarga) {
    // Nothing has been loaded, so the combo changes in this test alter the arguments without
    // starting a read.
    PantallaResultadosOperacionBase v(7, nullptr, [](const OpcionesOperacion&) { return ModeloOperacion{}; });
    auto a = v._argumentos();
    EXPECT_EQ(a.empresa_id, 7);
    EXPECT_EQ(a.vendedor, "TODOS");
    EXPECT_EQ(a.incidencia, "TODAS");
    EXPECT_EQ(a.estado_resultado, "TODOS");
    // Outside the custom period the dates are sent as null, not as empty text.
    EXPECT_TRUE(std::holds_alternative<std::monostate>(a.periodo_inicio));
    // Empty codes fall back.
    for (auto* c : {v.vendedor, v.incidencia, v.estado, v.periodo}) {
        // Each combo gets an entry whose code is an empty string, so that selecting it exercises
        // the fallback.
        c->addItem("vacío", QString());
        c->setCurrentIndex(c->count() - 1);
    }
    a = v._argumentos();
    EXPECT_EQ(a.vendedor, "TODOS");
    EXPECT_EQ(a.incidencia, "TODAS");
    EXPECT_EQ(a.estado_resultado, "TODOS");
    // An empty period code falls back to MES_CORTE, which is not the EN_CURSO that an untouched
    // screen asks for.
    EXPECT_EQ(a.periodo_codigo, "MES_CORTE");
    // The custom period sends both dates and shows the date box.
    v.periodo->setCurrentIndex(v.periodo->findData("PERSONALIZADO"));
    v.desde->setDate(QDate(2026, 11, 5));
    v.hasta->setDate(QDate(2026, 11, 30));
    a = v._argumentos();
    // The same date has two forms: ISO text in the arguments and day/month/year in the editor.
    EXPECT_EQ(std::get<std::string>(a.periodo_inicio), "2026-11-05");
    EXPECT_EQ(std::get<std::string>(a.periodo_fin), "2026-11-30");
    // The view is never shown, so isVisible would be false for every child. isHidden tells whether
    // the widget itself was hidden, which is what the period controls.
    EXPECT_FALSE(v.date_box->isHidden());
    EXPECT_TRUE(v.desde->isEnabled());
    EXPECT_EQ(v.desde->text(), "05/11/2026");
    // Leaving the custom period both hides the box and disables its editors.
    v.periodo->setCurrentIndex(0);
    EXPECT_TRUE(v.date_box->isHidden());
    EXPECT_FALSE(v.hasta->isEnabled());
    // The wording shown and the code sent differ, so code that reads the choice must use the item
    // data and not its text.
    EXPECT_EQ(v.estado->itemText(4), "Aún en evaluación");
    EXPECT_EQ(v.estado->itemData(4).toString(), "EN_SEGUIMIENTO");
}

// Scrolling the page over a filter leaves the filter as it was: the page
// scrolls and no read starts.
TEST_F(OperacionPantalla, LaRuedaSobreUnFiltroSinFocoDesplazaLaPagina) {
    PantallaResultadosOperacionBase v(1, nullptr, [](const OpcionesOperacion&) { return ModeloOperacion{}; });
    // The low height leaves the page taller than its window, so there is something to scroll.
    v.resize(1120, 500);
    v.show();
    v.activateWindow();
    // Keyboard focus needs an active window. Without this wait the focus check below would hold
    // for the wrong reason.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&v));
    // Gives this combo an entry beyond TODAS, so that a wheel step reaching it could change the
    // selection and be noticed.
    v.incidencia->addItem("RECUPERACIÓN", "RECUPERAR");
    for (QComboBox* c : {v.incidencia, v.periodo, v.vendedor, v.estado}) {
        SCOPED_TRACE(c->currentText().toStdString());
        const int antes = c->currentIndex();
        pruebas::rueda_abajo(c);
        EXPECT_EQ(c->currentIndex(), antes);
        EXPECT_FALSE(c->hasFocus());
    }
    // Shows that the wheel events did arrive and moved the page. Unchanged combos alone would also
    // be seen if the events had gone nowhere.
    EXPECT_GT(v.scroll->verticalScrollBar()->value(), 0);
}

TEST_F(OperacionPantalla, CombosDeCargasYLineaDelPeriodo) {
    PantallaResultadosOperacionBase v(1, nullptr, [](const OpcionesOperacion&) { return ModeloOperacion{}; });
    ModeloOperacion m;
    // The four loads cover the labelling rules: ANALIZADA, COMPLETADO and an empty state add
    // nothing, another state is appended after a dot, and a load with an empty label is listed by
    // its id, here 10.
    m.catalogos.cargas = {carga(12, "Carga 12 · 2026-10-31", "ANALIZADA"), carga(11, "Carga 11", "REQUIERE REINTENTO"),
                          carga(10, "", "COMPLETADO"), carga(9, "Carga 9", "")};
    m.carga_id = 12;
    m.comparar_carga_id = 99;  // not in the catalogue
    m.filtros_vendedor = "NADIE";
    m.periodo.inicio = "2026-10-01";
    m.periodo.fin = "2026-10-31";
    m.corte = "2026-10-20";
    m.cobertura_periodo.estado = "PARCIAL";
    // Hands the model over directly, so it is painted within this call, with no reader thread or
    // signal to wait for.
    v._received(m);
    EXPECT_EQ(textos(v.carga), (QStringList{"Última carga disponible", "Carga 12 · 2026-10-31",
                                            "Carga 11 · REQUIERE REINTENTO", "10", "Carga 9"}));
    // The read asked for the latest load: that choice stays, not the id it gave.
    EXPECT_EQ(v.carga->currentText(), "Última carga disponible");
    // The load being shown, 12, is left out of its own comparison list.
    EXPECT_EQ(textos(v.comparar), (QStringList{"Sin comparación", "Carga 11 · REQUIERE REINTENTO", "10", "Carga 9"}));
    // Load 99 is not in the catalogue, so the combo falls back to its first entry. That is a
    // default and not a choice of the user, and the arguments below therefore leave the comparison
    // unset.
    EXPECT_EQ(v.comparar->currentText(), "Sin comparación");
    // A seller missing from the catalogue likewise falls back to the first entry.
    EXPECT_EQ(v.vendedor->currentText(), "Toda la empresa");
    EXPECT_EQ(v.period_range->text(),
              "Periodo seleccionado: 01/10/2026 → 31/10/2026 · último dato de ventas: "
              "20/10/2026 · COBERTURA PARCIAL");
    // The hidden date editors follow the model's period too, so switching to the custom period
    // starts from the dates on screen.
    EXPECT_EQ(v.desde->date(), QDate(2026, 10, 1));
    auto a = v._argumentos();
    EXPECT_FALSE(a.carga_id);
    EXPECT_FALSE(a.comparar_carga_id);

    // A load chosen by id: the compare list holds only its earlier loads, and
    // the default comparison shown is asked for as the default again.
    m.carga_pedida = 11;
    m.carga_id = 11;
    m.comparar_carga_id = 10;
    v._received(m);
    v._cargado = false;  // the picks below only change the arguments
    EXPECT_EQ(v.carga->currentText(), "Carga 11 · REQUIERE REINTENTO");
    // With load 11 selected the newer 12 disappears too, since only earlier loads can be compared
    // with it.
    EXPECT_EQ(textos(v.comparar), (QStringList{"Sin comparación", "10", "Carga 9"}));
    EXPECT_EQ(v.comparar->currentText(), "10");
    a = v._argumentos();
    EXPECT_EQ(a.carga_id, 11);
    // The combo shows load 10 because the model chose it. Sending 10 would turn that default into
    // a fixed choice, so the argument stays unset.
    EXPECT_FALSE(a.comparar_carga_id);
    v.comparar->setCurrentIndex(2);  // picked: sent as such
    EXPECT_EQ(v._argumentos().comparar_carga_id, 9);
    v.comparar->setCurrentIndex(0);  // "Sin comparación" asks for none
    // Zero and unset mean different things here: 0 asks for no comparison at all, while an unset
    // value leaves the choice to the service.
    EXPECT_EQ(v._argumentos().comparar_carga_id, 0);
    // Changing the load also drops the comparison picked before it, so the earlier 0 is no longer
    // sent.
    v.carga->setCurrentIndex(0);  // another load: its default comparison
    a = v._argumentos();
    EXPECT_FALSE(a.carga_id);
    EXPECT_FALSE(a.comparar_carga_id);
}

TEST_F(OperacionPantalla, FallaConUnaTablaFaltanteYLuegoUnModeloReal) {
    pruebas::servicios::BaseComercial base;
    // Dropping one table makes the real service fail on the reader thread, so the error has to
    // travel back to the view as text.
    base.con.exec("DROP TABLE seguimiento");
    // Built without a source of its own, so the view uses its default one, which reads the test
    // database.
    PantallaResultadosOperacion v;
    QSignalSpy spy(&v, &PantallaResultadosOperacionBase::lectura_terminada);
    v.cargar(false);
    ASSERT_TRUE(esperar_lecturas(spy, 1));
    EXPECT_EQ(v.status->text(), "No se pudo actualizar RESULTADOS");
    // The text joins three parts: the fixed introduction, the kind of error in Spanish and the
    // message with the missing table.
    EXPECT_EQ(
        v.executive->text(),
        "No se pudo construir la lectura de RESULTADOS: Error de ejecución: Faltan tablas para RESULTADOS principal: "
        "seguimiento");
    EXPECT_TRUE(v.refresh->isEnabled());
    // A failed read leaves the view marked as not loaded, which is why the unforced request
    // further down is enough to try again.
    EXPECT_FALSE(v._cargado);

    // The same view on a complete store: the retry paints the real model.
    pruebas::servicios::BaseComercial completa;
    const auto c = completa.carga("a.csv", "COMPLETADA", "2026-03-01 00:00:00");
    completa.venta(c, "2026-03-10", "VENTA", 3);
    v.cargar(false);
    ASSERT_TRUE(esperar_lecturas(spy, 2));
    EXPECT_TRUE(v._cargado);
    // Only the beginnings are compared, because the rest depends on the period the service chooses
    // for the data.
    EXPECT_TRUE(v.status->text().startsWith("Periodo: ")) << v.status->text().toStdString();
    EXPECT_TRUE(v.executive->text().startsWith("Entre ")) << v.executive->text().toStdString();
}

// On current data the clock's month without a sale loaded yet: the view
// says it has no sales and names no period it would be compared with.
TEST_F(OperacionPantalla, MesSinVentasNoSeComparaConNada) {
    pruebas::servicios::BaseComercial base;
    const auto c = base.carga("a.csv", "COMPLETADA", "2026-03-11 09:00:00");
    base.venta(c, "2026-03-10", "VENTA", 3);
    // The load holds its latest sale, as the import records it: current data.
    base.con.exec("UPDATE cargas SET fecha_maxima = '2026-03-10'");
    // Fixes today at 2 April 2026 while the latest sale is of 10 March, so the current month runs
    // over two days without sales. It has to be in place before the analysis and stays until the
    // end of the test.
    pruebas::RelojFijo reloj(core::plataforma::Fecha(2026, 4, 2));
    OpcionesOperacion o;
    o.periodo_codigo = std::string("MES_ACTUAL");
    // The model comes from the real service in a direct call and is then handed to a view whose
    // own source is never asked. The test thus covers the wording without a reader thread.
    const auto modelo = rp2::analizar_resultados_principal(o);
    // Stops the test if the period has data after all, as the texts checked below belong to the
    // case without sales.
    ASSERT_EQ(modelo.cobertura_periodo.estado, "SIN_DATOS");
    PantallaResultadosOperacionBase v(1, nullptr, [](const OpcionesOperacion&) { return ModeloOperacion{}; });
    v._received(modelo);
    for (const QLabel* l : {v.origin_story, v.origin_note}) {
        SCOPED_TRACE(l->text().toStdString());
        // The two labels word it differently, so either sentence is accepted for each of them;
        // both must name the date.
        EXPECT_TRUE(l->text().contains("02/04/2026 todavía no tiene ventas cargadas") ||
                    l->text().contains("02/04/2026 no se compara sin ventas cargadas"));
        EXPECT_FALSE(l->text().contains("Sin fechas"));
    }
}

// ---- Operation-only narrowing -----------------------------------------------------------------------

QLabel* etiqueta_que_empieza(QWidget& w, const QString& inicio) {
    // Searches every level below the widget and returns the first match in child order. Hidden
    // labels are found as well, which lets the tests look up sections that the view has hidden.
    // Null means no label starts with the text.
    for (auto* l : w.findChildren<QLabel*>())
        if (l->text().startsWith(inicio)) return l;
    return nullptr;
}

TEST_F(OperacionPantalla, VistaSoloOperacion) {
    PantallaResultadosOperacion v(1, nullptr, [](const OpcionesOperacion&) { return ModeloOperacion{}; });
    EXPECT_NE(etiqueta_que_empieza(v, "OPERACIÓN"), nullptr);
    EXPECT_NE(etiqueta_que_empieza(v,
                                   "Qué está trabajando el equipo, qué cambió dentro de las oportunidades y qué "
                                   "sigue pendiente."),
              nullptr);
    // Of the four chapters only doing and future stay, as the view is narrowed to operations.
    EXPECT_TRUE(v.ch_now->isHidden());
    EXPECT_TRUE(v.ch_result->isHidden());
    EXPECT_FALSE(v.ch_do->isHidden());
    EXPECT_FALSE(v.ch_future->isHidden());
    for (auto* m : v.sit_cards) EXPECT_TRUE(m->isHidden());
    auto* hidden01 = etiqueta_que_empieza(v, "01 / ¿DÓNDE ESTAMOS AHORA?");
    ASSERT_NE(hidden01, nullptr);
    // The title label is a child of its section frame, and it is the frame that gets hidden,
    // taking the title and its content with it.
    EXPECT_TRUE(hidden01->parentWidget()->isHidden());
    EXPECT_TRUE(v._find_card("¿MEJORAMOS O EMPEORAMOS?")->isHidden());
    EXPECT_TRUE(v._find_card("¿POR QUÉ CAMBIÓ LA VENTA?")->isHidden());
    EXPECT_FALSE(v._find_card("¿QUÉ PASÓ DENTRO DE LAS OPORTUNIDADES?")->isHidden());
    // Cards are found by their exact title: another case or a missing final question mark gives
    // null. Rewording a title therefore breaks the code that hides its card.
    EXPECT_EQ(v._find_card("¿mejoramos o empeoramos?"), nullptr);
    EXPECT_EQ(v._find_card("¿MEJORAMOS O EMPEORAMOS"), nullptr);
    // The sections that remain are numbered again from 01, so two labels start with 01 / and the
    // full title is needed to tell them apart.
    EXPECT_FALSE(etiqueta_que_empieza(v, "01 / ¿QUÉ ESTAMOS HACIENDO?")->parentWidget()->isHidden());
    auto* s02 = etiqueta_que_empieza(v, "02 / RESULTADO DE LA GESTIÓN");
    ASSERT_NE(s02, nullptr);
    // Children are listed in the order they were added, so index 0 is the section title and index
    // 1 its subtitle. Adding a label between them would shift this check.
    EXPECT_EQ(s02->parentWidget()->findChildren<QLabel*>()[1]->text(),
              "Qué ocurrió dentro de las oportunidades monitoreadas: mejora, deterioro, sin avance o todavía en "
              "evaluación.");
    auto* f03 = v._find_section_frame("03 /");
    ASSERT_NE(f03, nullptr);
    EXPECT_EQ(f03->findChildren<QLabel*>()[0]->text(), "03 / ¿PARA DÓNDE VAMOS?");
    // Sections are matched from the first character, so a prefix that leaves out the leading zero
    // finds nothing.
    EXPECT_EQ(v._find_section_frame("3 /"), nullptr);

    // Every painting rewrites the summary from the model just painted.
    ModeloOperacion m;
    // Two models that differ only in this count are painted in turn. A summary written once, or
    // left over from the base view, would fail on one of them.
    m.gestion.gestiones_reales = 3;
    v._received(m);
    EXPECT_EQ(v.executive->text().toStdString(), resumen_operacion(m));
    m.gestion.gestiones_reales = 4;
    v._received(m);
    EXPECT_EQ(v.executive->text().toStdString(), resumen_operacion(m));
    // Painting must not bring back the chapters hidden when the view was built.
    EXPECT_TRUE(v.ch_now->isHidden());
}

// ---- Painting ------------------------------------------------------------------------------------------

TEST_F(OperacionPantalla, PinturaDeUnModeloVacio) {
    PantallaResultadosOperacionBase v(1, nullptr, [](const OpcionesOperacion&) { return ModeloOperacion{}; });
    // A default model has neither dates nor figures. The texts below fix how each gap reads: a
    // dash for a missing value, $0 for a zero change and a sentence of its own where a block is
    // unavailable.
    v._received(ModeloOperacion{});
    EXPECT_EQ(v.status->text(), "Periodo: — a — · Alcance: Toda la empresa · Último dato: —");
    EXPECT_EQ(v.ch_now->story->text(),
              "En el periodo, el negocio registra —. Frente a Sin fechas, la venta se "
              "mantuvo $0 (—).");
    EXPECT_EQ(v.ch_do->story->text(), "En el periodo no hay gestiones reales iniciadas con el filtro actual.");
    EXPECT_EQ(v.res_sales->text(), "$0");
    EXPECT_EQ(v.future_close->text(), "—");
    EXPECT_EQ(v.ch_future->story->text(), "Sin perspectiva disponible.");
    EXPECT_EQ(v.evidence_managed->value->text(), "—");
    EXPECT_EQ(v.evidence_managed->note->text(), "0 ventas de evidencia deduplicadas");
    EXPECT_EQ(v.load_compare_text->text(),
              "Carga — · PENDIENTE. La carga todavía no tiene análisis comercial completo.");
    EXPECT_EQ(v.goal_progress->value->text(), "—");
    EXPECT_EQ(v.goal_close->value->text(), "Sin estimación");
    EXPECT_EQ(v.goal_note->text(), "El rango seleccionado no utiliza un cierre orientativo.");
    EXPECT_EQ(v.driver_story->text(), "El rango seleccionado no tiene cobertura completa de ventas.");
    EXPECT_EQ(v.driver_metrics[0]->note->text(), "Pendiente de datos completos");
    EXPECT_EQ(prueba::filas(v.table), 0);
    // The ten columns are there even with no rows. The last one, index 9, holds the VER buttons
    // used by the traceability test.
    EXPECT_EQ(v.table->model()->columnCount(), 10);
    EXPECT_TRUE(v.chart_inc->rows.empty());
    // The change table keeps its three rows without data, whereas the traceability table above is
    // empty.
    EXPECT_EQ(prueba::filas(v.change_table), 3);
}

ModeloOperacion modelo_completo() {
    // The figures agree with each other so that the texts can be checked by hand: 450000 - 500000
    // is -50000, or -10%, and the profits are 0.27 * 450000 = 121500 and 0.25 * 500000 = 125000.
    // Keep them in step when changing one. Margins are ratios, while the change is in percentage
    // points.
    ModeloOperacion m;
    m.periodo.inicio = "2026-03-01";
    m.periodo.fin = "2026-03-31";
    m.corte = "2026-03-31";
    m.filtros_vendedor = "Ana";
    m.cobertura_periodo.estado = "COMPLETA";
    m.cobertura_periodo.completa = true;
    core::servicios::resultados_periodos::SituacionPeriodo s;
    s.agregado.venta = 450000;
    s.agregado.margen = 0.27;
    s.agregado.utilidad = 121500;
    s.agregado.clientes = 1500;
    s.cambio_venta = -50000;
    s.cambio_venta_pct = -10;
    core::servicios::resultados_periodos::AgregadoPeriodo ant;
    ant.inicio = "2026-02-01";
    ant.fin = "2026-02-28";
    ant.venta = 500000;
    ant.margen = 0.25;
    ant.utilidad = 125000;
    s.anterior = ant;
    m.situacion.situacion = s;
    m.drivers_negocio.disponible = true;
    m.drivers_negocio.principal_negativo =
        core::servicios::resultados_periodos::CategoriaCambioCliente{"DEJARON_COMPRAR", "Dejaron de comprar", 4, -2000};
    m.drivers_negocio.principal_positivo =
        core::servicios::resultados_periodos::CategoriaCambioCliente{"CLIENTES_NUEVOS", "Clientes nuevos", 2, 500};
    // Reuses the two categories set just above, so they must be assigned before they are
    // dereferenced here.
    m.drivers_negocio.categorias = {*m.drivers_negocio.principal_positivo, *m.drivers_negocio.principal_negativo};
    m.cambio_periodo.disponible = true;
    m.cambio_periodo.gestion.mejoraron = 2;
    m.cambio_periodo.gestion.venta_evidencia = 12345;
    m.perspectiva.disponible = true;
    m.perspectiva.valor_referencia_total = 2500000;
    m.perspectiva.oportunidades_activas = 17;
    m.perspectiva.vigencia = "MEDIA";
    // The numbers are 3 opportunities, 2 clients and an amount of 1500. This is the only front in
    // the model, which leaves the others to be painted as missing.
    rp2::Frente reb{"RECOMPRA", "Recompra / próxima compra", 3, 2, 1500};
    m.perspectiva.frentes = {reb};
    m.perspectiva.frente_principal = reb;
    return m;
}

TEST_F(OperacionPantalla, PinturaDeUnModeloCompleto) {
    PantallaResultadosOperacionBase v(1, nullptr, [](const OpcionesOperacion&) { return ModeloOperacion{}; });
    v._received(modelo_completo());
    EXPECT_EQ(v.status->text(), "Periodo: 01/03/2026 a 31/03/2026 · Alcance: Ana · Último dato: 31/03/2026");
    EXPECT_EQ(v.now_clients->text(), "1,500");
    // The figure keeps its minus sign, while the sentence below says that the business got worse
    // and gives the amount without a sign.
    EXPECT_EQ(v.res_sales->text(), "-$50.0 mil");
    EXPECT_EQ(
        v.ch_result->story->text(),
        "El negocio empeoró $50.0 mil (-10.0%) entre 01/03/2026–31/03/2026 frente a 01/02/2026–28/02/2026. 4 "
        "clientes que sí compraron en 01/02/2026–28/02/2026 no compraron en 01/03/2026–31/03/2026, restando $2.0 "
        "mil; 2 clientes nuevos aportaron $500. Dentro de oportunidades monitoreadas: 2 mejoras con gestión, 0 en "
        "evaluación y 0 mejoras sin gestión.");
    // Change table: literal ranges as titles, margin in points, coloured changes.
    EXPECT_EQ(prueba::titulo(v.change_table, 1), "01/02/2026–28/02/2026");
    EXPECT_EQ(prueba::celda(v.change_table, 2, 1), "25.0%");
    // The margin change is a difference of ratios shown in points, 27.0 - 25.0 = +2.0 pp, and not
    // a percentage change.
    EXPECT_EQ(prueba::celda(v.change_table, 2, 3), "+2.0 pp");
    EXPECT_EQ(prueba::color(v.change_table, 2, 3), QColor("#16864B"));
    // The table gives the amount in full, whereas the cards and sentences shorten it to $50.0 mil.
    EXPECT_EQ(prueba::celda(v.change_table, 0, 3), "-$50,000");
    EXPECT_EQ(prueba::color(v.change_table, 0, 3), QColor("#C84B5B"));
    EXPECT_TRUE(v.change_story->text().startsWith("EMPEORAMOS: entre 01/03/2026–31/03/2026 vendimos $50.0 mil menos"));
    EXPECT_EQ(v.driver_story->text(),
              "4 clientes compraron en 01/02/2026–28/02/2026 pero no en 01/03/2026–31/03/2026; eso restó $2.0 mil. 2 "
              "clientes hicieron su primera compra histórica en 01/03/2026–31/03/2026; aportaron $500.");
    EXPECT_EQ(v.driver_metrics[0]->value->text(), "-$2.0 mil");
    EXPECT_EQ(v.driver_metrics[0]->note->text(), "4 clientes · presión");
    // The model has no category for this card, so it reads as zero clients without impact, not as
    // missing data.
    EXPECT_EQ(v.driver_metrics[2]->note->text(), "0 clientes · sin impacto");
    // No deterioration while the business fell: the zero variant.
    EXPECT_TRUE(v.detail_down_story->text().startsWith(
        "0 oportunidades monitoreadas muestran deterioro materializado. Esto NO contradice que el negocio haya caído "
        "$50.0 mil"));
    EXPECT_EQ(v.evidence_managed->value->text(), "$12.3 mil");
    EXPECT_EQ(v.next_rebuy->value->text(), "$1.5 mil");
    EXPECT_EQ(v.next_recover->value->text(), "—");  // front missing
    EXPECT_EQ(v.next_recover->note->text(), "0 oportunidades · 0 clientes");
    EXPECT_EQ(v.next_fresh->value->text(), "MEDIA");
    EXPECT_NE(v.future_story->text().indexOf("El frente con mayor exposición es recompra / próxima compra: $1.5 mil"),
              -1);
    EXPECT_EQ(prueba::filas(v.future_table), 1);
    // The table shows $1,500 for the same amount that the card above shortens to $1.5 mil.
    EXPECT_EQ(prueba::celda(v.future_table, 0, 3), "$1,500");

    // One result reads in the singular.
    auto uno = modelo_completo();
    uno.cambio_periodo.disponible = true;
    // Both groups are set through pointers so the loop changes the model itself and not copies of
    // the groups.
    for (auto* g :
         {&uno.cambio_periodo.grupos_detalle.mejoras_gestion, &uno.cambio_periodo.grupos_detalle.mejoras_naturales}) {
        g->resultados = 1;
        g->clientes = 1;
    }
    v._received(uno);
    EXPECT_TRUE(v.detail_managed_story->text().startsWith("1 resultado favorable en 1 cliente. Hubo una gestión"))
        << v.detail_managed_story->text().toStdString();
    EXPECT_TRUE(v.detail_natural_story->text().startsWith("1 resultado favorable en 1 cliente sin gestión previa"))
        << v.detail_natural_story->text().toStdString();
}

TEST_F(OperacionPantalla, TarjetaDeMetaMensualYAnual) {
    PantallaResultadosOperacionBase v(1, nullptr, [](const OpcionesOperacion&) { return ModeloOperacion{}; });
    ModeloOperacion m;
    core::servicios::cierre_orientativo_v1::CierreMensual c;
    c.disponible = true;
    c.venta = 45200;
    // The figures fit together: 45200 of 100000 is 45.2% and leaves 54800 to sell.
    c.meta = 100000;
    c.cierre = 96500;
    c.avance_pct = 45.2;
    c.faltante = 54800;
    c.ritmo_necesario = 2740.5;
    c.nota = "Nota.";
    m.direccion.tipo = "MENSUAL";
    m.direccion.cierre_orientativo = c;
    v._received(m);
    EXPECT_EQ(v.goal_progress->value->text(), "$45.2 mil / $100.0 mil");
    EXPECT_EQ(v.goal_close->value->text(), "$96.5 mil");
    // The daily pace of 2740.5 is shortened to $2.7 mil like any other amount, and the note of the
    // estimate closes the sentence.
    EXPECT_EQ(v.goal_note->text(), "Avance +45.2%; faltan $54.8 mil. Ritmo requerido: $2.7 mil/día. Nota.");
    // The kind is compared with its exact case, so lower case does not count as MENSUAL. The
    // matching annual estimate is stored before painting, because the field holds one type of
    // estimate or the other.
    m.direccion.tipo = "mensual";  // any other kind: the shared scenario
    core::servicios::cierre_orientativo_v1::CierreAnual a;
    a.disponible = true;
    a.real = 1250000;
    m.direccion.cierre_orientativo = a;
    v._received(m);
    EXPECT_EQ(v.goal_progress->value->text(), "$1.25 M");
    // The annual estimate has no projected close, which gives a dash, while the actual sale is
    // shown alone without a goal beside it.
    EXPECT_EQ(v.goal_close->value->text(), "—");
    EXPECT_EQ(v.goal_note->text(), "Escenario orientativo compartido.");
}

// ---- Detail and traceability tables ------------------------------------------------------------------------

TEST_F(OperacionPantalla, TrazabilidadCeldasColoresYVer) {
    PantallaResultadosOperacionBase v(1, nullptr, [](const OpcionesOperacion&) { return ModeloOperacion{}; });
    std::vector<std::int64_t> abiertos;
    // Replaces the call that opens the evidence window with one that records the id, so a click
    // can be checked without a dialog on screen.
    v.dialogos.abrir_evidencia = [&](std::int64_t oid) { abiertos.push_back(oid); };
    ModeloOperacion m;
    m.cambio_periodo.disponible = true;
    // The six rows vary the type of the opportunity id: integer 57, text 57 and real 57.0 all lead
    // to the same opportunity, while null, empty text and 57.5 lead to none.
    auto a = cambio("MEJORA", "A", rp2::Valor{std::int64_t{57}});
    a.documento = "F-100";
    a.fecha_resultado = "2025-03-05";
    a.importe_evidencia = 12345;
    auto b = cambio("DETERIORO", "B", rp2::Valor{std::string("57")});
    b.fecha_resultado = "2025-03-05";
    b.importe_evidencia = 0;
    b.origen = "SIN GESTIÓN PREVIA";
    auto c = cambio("SIN_AVANCE", "", rp2::Valor{57.0});
    auto d = cambio("", "D", rp2::Valor{});
    auto e = cambio("EVALUACION", "E", rp2::Valor{std::string("")});
    auto f = cambio("OTRO", "F", rp2::Valor{std::string("57.5")});
    m.cambio_periodo.detalle = {a, b, c, d, e, f};
    v._received(m);
    ASSERT_EQ(prueba::filas(v.table), 6);
    EXPECT_EQ(prueba::celda(v.table, 0, 6), "F-100");
    // Column 6 has three outcomes: the document if there is one, a general text if there is only a
    // result date, and a third text if there is neither.
    EXPECT_EQ(prueba::celda(v.table, 1, 6), "Evidencia comercial");
    EXPECT_EQ(prueba::celda(v.table, 2, 6), "Sin resultado materializado");
    EXPECT_EQ(prueba::celda(v.table, 0, 7), "$12.3 mil");
    // An amount of 0 reads $0 and a missing one a dash, so zero evidence is not mistaken for no
    // evidence.
    EXPECT_EQ(prueba::celda(v.table, 1, 7), "$0");
    EXPECT_EQ(prueba::celda(v.table, 2, 7), "—");
    EXPECT_EQ(prueba::celda(v.table, 2, 1), "—");
    EXPECT_EQ(prueba::celda(v.table, 0, 4), "01/03/2025");
    // The colour follows the kind of change row by row: green for improvement, red for
    // deterioration, orange for no progress and for evaluation, and grey for an empty or unknown
    // kind.
    const std::vector<const char*> colores{"#16864B", "#C84B5B", "#C96C18", "#756B80", "#C96C18", "#756B80"};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(prueba::color(v.table, i, 8), QColor(colores[static_cast<std::size_t>(i)])) << i;
    // Only rows without prior management get a colour in the first column; the others return no
    // colour, so the view's own applies.
    EXPECT_EQ(prueba::color(v.table, 1, 0), QColor("#78658C"));
    EXPECT_FALSE(prueba::rol(v.table, 0, 0, Qt::ForegroundRole).isValid());
    const std::vector<bool> activos{true, true, true, false, false, false};
    for (int i = 0; i < 6; ++i) {
        // The buttons are widgets placed over the cells and not model data, so they are fetched
        // through the index and not with celda.
        auto* ver = qobject_cast<QPushButton*>(v.table->indexWidget(v.table->model()->index(i, 9)));
        ASSERT_NE(ver, nullptr);
        EXPECT_EQ(ver->text(), "VER");
        EXPECT_EQ(ver->isEnabled(), activos[static_cast<std::size_t>(i)]) << i;
        // Every button is clicked, but click does nothing on a disabled one, so the three usable
        // rows give exactly three openings.
        ver->click();
    }
    EXPECT_EQ(abiertos, (std::vector<std::int64_t>{57, 57, 57}));

    // A second painting with fewer rows: the remaining buttons open their new rows.
    m.cambio_periodo.detalle = {cambio("MEJORA", "Z", rp2::Valor{std::int64_t{8}})};
    v._received(m);
    ASSERT_EQ(prueba::filas(v.table), 1);
    // The button in row 0 must now open 8. One that still held the id from the first painting
    // would open 57 again.
    qobject_cast<QPushButton*>(v.table->indexWidget(v.table->model()->index(0, 9)))->click();
    EXPECT_EQ(abiertos.back(), 8);

    // An evidence that cannot be built is reported, the table stays.
    QString titulo, texto;
    v.dialogos.criticar = [&](const QString& t, const QString& x) {
        titulo = t;
        texto = x;
    };
    // The error is thrown inside the handler of a click. It has to be caught there, since Qt does
    // not support exceptions passing out of a slot.
    v.dialogos.abrir_evidencia = [](std::int64_t) { throw core::plataforma::ErrorEjecucion("sin base"); };
    qobject_cast<QPushButton*>(v.table->indexWidget(v.table->model()->index(0, 9)))->click();
    EXPECT_EQ(titulo, "No se pudo abrir la evidencia");
    EXPECT_EQ(texto, "Error de ejecución: sin base");
    EXPECT_EQ(prueba::filas(v.table), 1);
}

TEST_F(OperacionPantalla, TablasDeDetalle) {
    PantallaResultadosOperacionBase v(1, nullptr, [](const OpcionesOperacion&) { return ModeloOperacion{}; });
    auto a = cambio("MEJORA", "A", rp2::Valor{});
    a.documento = "F-100";
    a.fecha_resultado = "2025-03-05";
    a.cambio_venta_cliente = -250;
    // The previous sale is set for this row but the current one is not, so columns 4 and 5 show an
    // amount beside a dash.
    a.venta_cliente_anterior = 1000;
    auto b = cambio("MEJORA", "B", rp2::Valor{});
    b.fecha_resultado = "2025-03-05";
    b.cambio_venta_cliente = 0;
    auto c = cambio("", "C", rp2::Valor{});
    c.estado = "";
    c.documento = "F-100";
    // The same three rows go into two tables, which sets the two forms of the last column side by
    // side.
    const std::vector<rp2::FilaCambio> filas{a, b, c};
    // With false, the last column adds the evidence to the state: the document if there is one,
    // otherwise the result date.
    v._fill_result_detail(v.detail_managed_table, &filas, false);
    auto* t = v.detail_managed_table;
    EXPECT_EQ(prueba::celda(t, 0, 7), "MEJORA MATERIALIZADA · F-100");
    EXPECT_EQ(prueba::celda(t, 1, 7), "MEJORA MATERIALIZADA · 05/03/2025");
    // An empty state is not replaced in this form, so the text begins with the separator.
    EXPECT_EQ(prueba::celda(t, 2, 7), " · F-100");
    EXPECT_EQ(prueba::color(t, 2, 7), QColor("#C96C18"));
    EXPECT_EQ(prueba::celda(t, 0, 4), "$1,000");
    EXPECT_EQ(prueba::celda(t, 0, 5), "—");
    EXPECT_EQ(prueba::celda(t, 0, 6), "-$250");
    EXPECT_EQ(prueba::color(t, 0, 6), QColor("#C84B5B"));
    EXPECT_EQ(prueba::celda(t, 1, 6), "$0");
    // The change has four readings: red when negative, a neutral colour at exactly 0, and a dash
    // without any colour when absent; the colour of a gain is not covered here.
    EXPECT_EQ(prueba::color(t, 1, 6), QColor("#5D5268"));
    EXPECT_EQ(prueba::celda(t, 2, 6), "—");
    EXPECT_FALSE(prueba::rol(t, 2, 6, Qt::ForegroundRole).isValid());
    // With true, the column gives the state alone, without document or date, and an empty state
    // becomes a dash.
    v._fill_result_detail(v.detail_pending_table, &filas, true);
    EXPECT_EQ(prueba::celda(v.detail_pending_table, 0, 7), "MEJORA MATERIALIZADA");
    EXPECT_EQ(prueba::celda(v.detail_pending_table, 2, 7), "—");
    // The table still holds three rows from the call above. A null list has to clear them, not
    // leave them in place.
    v._fill_result_detail(v.detail_pending_table, nullptr, true);
    EXPECT_EQ(prueba::filas(v.detail_pending_table), 0);
}

// ---- Exports ---------------------------------------------------------------------------------------------

struct Avisos {
    // Keeps the text of the last box, whether it was an error, and how many times a path was asked
    // for.
    QString titulo, texto;
    bool critico = false;
    int rutas = 0;
};
void capturar_dialogos(PantallaResultadosOperacionBase& v, Avisos& a, const QString& ruta) {
    // The handlers refer to the caller's Avisos, which must live as long as they can be called,
    // but keep their own copy of the path. A second call replaces them with a new path.
    v.dialogos.pedir_ruta = [&a, ruta](const QString&, const QString&, const QString&) {
        ++a.rutas;
        return ruta;
    };
    // The assignment replaces the whole record, so the count of path requests is passed along to
    // survive it.
    v.dialogos.informar = [&a](const QString& t, const QString& x) { a = {t, x, false, a.rutas}; };
    v.dialogos.criticar = [&a](const QString& t, const QString& x) { a = {t, x, true, a.rutas}; };
}

TEST_F(OperacionPantalla, LibroDeCambiosLeidoDeVuelta) {
    PantallaResultadosOperacionBase v(1, nullptr, [](const OpcionesOperacion&) { return ModeloOperacion{}; });
    const auto carpeta = pruebas::nueva_carpeta_aplicacion("libro");
    Avisos avisos;
    // The path has no extension: the export must add .xlsx itself, and the file is looked for
    // under that name further down.
    capturar_dialogos(v, avisos, QString::fromStdString((carpeta / "cambios").string()));
    v._export();  // nothing loaded: a notice, no dialog
    EXPECT_EQ(avisos.texto, "No hay cambios trazables con el filtro actual.");
    EXPECT_EQ(avisos.rutas, 0);

    ModeloOperacion m;
    m.cambio_periodo.disponible = true;
    // Both client names start with characters that a spreadsheet takes as the start of a formula.
    // They must arrive in the file as plain text.
    auto a = cambio("MEJORA", "=1+1", rp2::Valor{std::int64_t{5}});
    a.importe_evidencia = 0;
    a.fecha_resultado = "2025-03-05";
    a.fecha_registro_gestion = "2026-12-19";  // a past export: recorded long after its sales
    auto b = cambio("DETERIORO", "@SUM(A1)", rp2::Valor{});
    // The helper sets this date for every row, so it is cleared here to cover a row without one.
    b.fecha_gestion.reset();
    b.utilidad_evidencia = -12.5;
    m.cambio_periodo.detalle = {a, b};
    v._received(m);
    v._export();
    ASSERT_FALSE(avisos.critico) << avisos.texto.toStdString();
    EXPECT_EQ(avisos.texto, "Archivo generado correctamente.");
    const auto ruta = carpeta / "cambios.xlsx";
    // A required condition, since reading the sheet below makes no sense without the file.
    ASSERT_TRUE(std::filesystem::exists(ruta));
    EXPECT_EQ(core::plataforma::xlsx::hojas(ruta), (std::vector<std::string>{"Cambio"}));
    const auto hoja = core::plataforma::xlsx::leer_hoja(ruta, "Cambio");
    EXPECT_EQ(hoja.nombres(), (std::vector<std::string>{"Origen", "Cliente", "Señal", "Responsable", "Fecha gestión",
                                                        "Gestión registrada", "Fecha resultado", "Documento evidencia",
                                                        "Importe evidencia", "Utilidad evidencia", "Estado", "Nota"}));
    ASSERT_EQ(hoja.filas(), 2u);
    const auto& cliente = hoja.columna("Cliente");
    // Checks the type of the cell as well as its text: a formula cell could hold the same
    // characters and be calculated on opening.
    EXPECT_EQ(cliente.tipo(0), core::plataforma::TipoCelda::texto);
    EXPECT_EQ(cliente.texto(0), "=1+1");
    EXPECT_EQ(cliente.texto(1), "@SUM(A1)");
    EXPECT_EQ(hoja.columna("Fecha gestión").texto(0), "01/03/2025");
    // Gaps are written in two ways: a missing date becomes a dash in a text column, while a
    // missing amount, checked below, stays an empty cell so the column can still be summed.
    EXPECT_EQ(hoja.columna("Fecha gestión").texto(1), "—");
    EXPECT_EQ(hoja.columna("Gestión registrada").texto(0), "19/12/2026");
    EXPECT_EQ(hoja.columna("Fecha resultado").texto(0), "05/03/2025");
    EXPECT_EQ(hoja.columna("Importe evidencia").celda(0).tipo, core::plataforma::TipoCelda::entero);  // 0 as a number
    EXPECT_TRUE(hoja.columna("Importe evidencia").es_nulo(1));
    EXPECT_DOUBLE_EQ(hoja.columna("Utilidad evidencia").real(1), -12.5);

    // A workbook that cannot be saved: the failure box names, in Spanish, the
    // cause the system gave, and the file already there stays as it was.
    const std::string antes = pruebas::leer_archivo(ruta);
    struct Caso {
        std::filesystem::path destino;
        std::optional<std::uintmax_t> disco;  // a disk of the folder this small
        const char* causa;
    };
    const std::filesystem::path ocupada = carpeta / "ocupada.xlsx";
    // A folder with the very name of the workbook stands where the file should go; creating dentro
    // creates it too.
    std::filesystem::create_directories(ocupada / "dentro");
    for (const Caso& c : {Caso{carpeta / "no" / "existe.XLSX", std::nullopt, "la carpeta elegida no existe"},
                          Caso{ruta, 1024, "no queda espacio en el disco"},
                          Caso{ocupada, std::nullopt, "la ruta es una carpeta, no un archivo"}}) {
        SCOPED_TRACE(c.causa);
        // Limits the disk of this folder to the given size, 1024 bytes in the second case; a null
        // value sets no limit.
        core::plataforma::detalle::fijar_disco(carpeta, c.disco);
        capturar_dialogos(v, avisos, QString::fromStdString(c.destino.string()));
        v._export();
        // Lifted right after the export, so the limit does not reach the checks or the next case.
        core::plataforma::detalle::fijar_disco(carpeta, std::nullopt);
        EXPECT_TRUE(avisos.critico);
        EXPECT_TRUE(avisos.texto.startsWith("No se pudo generar el Excel:\nNo se pudo guardar el libro "))
            << avisos.texto.toStdString();
        EXPECT_TRUE(avisos.texto.contains(QString::fromUtf8(c.causa))) << avisos.texto.toStdString();
        // These words come from English library messages; the box must give its Spanish cause
        // without them.
        EXPECT_FALSE(avisos.texto.contains("Error creating")) << avisos.texto.toStdString();
        EXPECT_FALSE(avisos.texto.contains("Usually")) << avisos.texto.toStdString();
    }
    EXPECT_EQ(pruebas::leer_archivo(ruta), antes);
}

TEST_F(OperacionPantalla, PdfDeLaVista) {
    PantallaResultadosOperacion v(1, nullptr, [](const OpcionesOperacion&) { return ModeloOperacion{}; });
    v.resize(1200, 700);
    const auto carpeta = pruebas::nueva_carpeta_aplicacion("pdf");
    Avisos avisos;
    // An empty path stands for a cancelled dialog: the path is asked for once, and no box follows.
    capturar_dialogos(v, avisos, {});
    v.export_pdf->click();  // cancelled: nothing
    EXPECT_EQ(avisos.rutas, 1);
    EXPECT_TRUE(avisos.texto.isEmpty());

    const QString ruta = QString::fromStdString((carpeta / "vista").string());
    capturar_dialogos(v, avisos, ruta);
    v._export_pdf();
    ASSERT_FALSE(avisos.critico) << avisos.texto.toStdString();
    // The message gives the final path, with the extension that was missing from the one chosen.
    EXPECT_EQ(avisos.texto, "PDF generado correctamente.\n\n" + ruta + ".pdf");
    const auto bytes = pruebas::leer_archivo(carpeta / "vista.pdf");
    // Searching backwards from position 0 can match only at the start, so this tests that the file
    // begins with the PDF signature.
    EXPECT_EQ(bytes.rfind("%PDF", 0), 0u);
    // An extension in another case already counts, so it is neither doubled nor rewritten.
    EXPECT_EQ(con_extension("a.PDF", ".pdf"), "a.PDF");

    // A file that accepts the opening but not the writing: never "generado correctamente".
    std::filesystem::create_symlink("/dev/full", carpeta / "lleno.pdf");
    capturar_dialogos(v, avisos, QString::fromStdString((carpeta / "lleno.pdf").string()));
    v._export_pdf();
    EXPECT_TRUE(avisos.critico) << avisos.texto.toStdString();
    // Writes are buffered, so the failure may appear while adding a page or only when the file is
    // finished; both messages are right.
    EXPECT_TRUE(avisos.texto.startsWith("No se pudo generar el PDF:\nNo se pudo escribir el archivo") ||
                avisos.texto.startsWith("No se pudo generar el PDF:\nNo se pudo añadir una página"))
        << avisos.texto.toStdString();

    // Here the opening itself fails because the folder does not exist, which gives a third
    // message.
    capturar_dialogos(v, avisos, QString::fromStdString((carpeta / "no" / "existe.pdf").string()));
    v._export_pdf();
    EXPECT_TRUE(avisos.critico);
    EXPECT_EQ(avisos.texto, "No se pudo generar el PDF:\nNo se pudo iniciar la generación del PDF");
}

// ---- Mends ---------------------------------------------------------------------------------------------

TEST_F(OperacionPantalla, InvalidadaDuranteLaLecturaRecargaUnaVez) {
    Fuente f;
    f.bloqueante();
    PantallaResultadosOperacion v(1, nullptr, f.funcion());
    // Being shown is what sets this test apart from the next one: a visible view replaces an
    // outdated model by itself.
    v.show();
    QSignalSpy spy(&v, &PantallaResultadosOperacionBase::lectura_terminada);
    v.cargar(false);
    // The invalidation must fall inside the read, after the source has been entered; otherwise it
    // would only mark the view before the data was read.
    f.entrada.get_future().wait();
    v.invalidar();  // an import finished while the old model was being read
    f.salida.set_value();
    // Two signals come from a single cargar: the first read ends outdated and the view starts the
    // second one on its own. The count of 2 below shows that it does so once and does not loop.
    ASSERT_TRUE(esperar_lecturas(spy, 2));
    EXPECT_EQ(f.llamadas, 2);
    EXPECT_FALSE(v.lector_activo());
    v.cargar(false);  // the reloaded model is current
    EXPECT_FALSE(v.lector_activo());
    EXPECT_EQ(f.llamadas, 2);
}

TEST_F(OperacionPantalla, InvalidadaDuranteLaLecturaSinMostrarseQuedaPendiente) {
    Fuente f;
    // Holds the first read as in the test above, but this view is hidden, so nothing may be
    // reloaded when the read ends.
    f.bloqueante();
    PantallaResultadosOperacion v(1, nullptr, f.funcion());
    QSignalSpy spy(&v, &PantallaResultadosOperacionBase::lectura_terminada);
    v.cargar(false);
    f.entrada.get_future().wait();
    v.invalidar();
    f.salida.set_value();
    ASSERT_TRUE(esperar_lecturas(spy, 1));
    EXPECT_EQ(f.llamadas, 1);
    v.show();  // showing the view reads nothing: the page asks for the load
    EXPECT_FALSE(v.lector_activo());
    // An unforced request is enough, because the invalidation received during the read outlasts
    // the arrival of that read's model.
    v.cargar(false);  // the arrived model is not current
    ASSERT_TRUE(esperar_lecturas(spy, 2));
    EXPECT_EQ(f.llamadas, 2);
    // The second read was not invalidated, so now the model is current and no third read starts.
    v.cargar(false);
    EXPECT_FALSE(v.lector_activo());
}

TEST_F(OperacionPantalla, NotasDeLaPerspectivaVuelvenAlDejarDeEstarDisponible) {
    PantallaResultadosOperacionBase v(1, nullptr, [](const OpcionesOperacion&) { return ModeloOperacion{}; });
    v._received(modelo_completo());
    EXPECT_EQ(v.next_rebuy->note->text(), "3 oportunidades · 2 clientes");
    // The same view is painted again with an empty model. Its notes must return to their initial
    // wording, or the old 3 opportunities would stand beside a dash.
    v._received(ModeloOperacion{});
    EXPECT_EQ(v.next_rebuy->value->text(), "—");
    EXPECT_EQ(v.next_rebuy->note->text(), "Cantidad + referencia económica");
    EXPECT_EQ(v.next_fresh->note->text(), "Se degrada mientras no haya nueva carga");
}

// Changes one label and then throws, which leaves the view half painted, as an unreadable value in
// a real model might. The reading itself succeeds, so the error arises on the interface thread.
struct PinturaQueFalla : PantallaResultadosOperacion {
    using PantallaResultadosOperacion::PantallaResultadosOperacion;
    void _paint() override {
        status->setText("a medias");
        throw core::plataforma::ErrorValor("valor ilegible");
    }
};

TEST_F(OperacionPantalla, ErrorAlPintarSeMuestraEnLaVista) {
    PinturaQueFalla v(1, nullptr, [](const OpcionesOperacion&) { return ModeloOperacion{}; });
    QSignalSpy spy(&v, &PantallaResultadosOperacionBase::lectura_terminada);
    // The end-of-read signal must come even when painting fails, or whoever waits for it would
    // wait in vain.
    v.cargar(false);
    ASSERT_TRUE(esperar_lecturas(spy, 1));
    // The half-painted text has been replaced by the same failure message that a failed read
    // gives.
    EXPECT_EQ(v.status->text(), "No se pudo actualizar RESULTADOS");
    // A value error is introduced as Dato no válido, whereas the execution error of the missing
    // table read Error de ejecución.
    EXPECT_EQ(v.executive->text(), "No se pudo construir la lectura de RESULTADOS: Dato no válido: valor ilegible");
}

TEST_F(OperacionPantalla, CerrarConUnaLecturaEnCurso) {
    Fuente f;
    f.bloqueante();
    // Created with new so that the test chooses the moment of destruction, while the read is still
    // held.
    auto* v = new PantallaResultadosOperacion(1, nullptr, f.funcion());
    v->cargar(false);
    // Taken before the helper thread starts, which then only has to wait on it.
    auto entrada = f.entrada.get_future();
    // The delete below blocks this thread until the read ends, so another thread has to let the
    // source go. Without it both would wait for each other for ever.
    std::thread liberador([&] {
        entrada.wait();
        f.salida.set_value();
    });
    delete v;  // waits for the reader instead of destroying a running thread
    liberador.join();
    // The count is raised at the end of the call, so 1 here means the source had finished before
    // the view was gone.
    EXPECT_EQ(f.terminadas, 1);
    // The view must put the pointer back even when it is destroyed before its read has been
    // received.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

}  // namespace

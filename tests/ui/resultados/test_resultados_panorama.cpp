// The PANORAMA view: construction, arguments and load cycle, the requests
// remembered during a load, failures, painting, decision cards and PDF.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include <SQLiteCpp/Database.h>

#include "core/almacen/database.hpp"
#include "core/plataforma/errores.hpp"
#include "soporte/entorno.hpp"
#include "ui/resultados/celdas_prueba.hpp"
#include "ui/resultados/panorama_prueba.hpp"
#include "ui/resultados/resultados_panorama.hpp"

namespace {

namespace pan = ui::resultados::panorama;
using pruebas::resultados::Entorno;
using pruebas::resultados::modelo_ejemplo;
namespace srv = core::servicios::resultados_panorama_v1;
using srv::ModeloPanorama;

// Lets the running load go and waits until the view has handled its end.
void terminar(pan::PantallaResultadosPanorama& v, Entorno& e, int veces = 1) {
    QSignalSpy fin(&v, &pan::PantallaResultadosPanorama::lectura_terminada);
    for (int i = 0; i < veces; ++i) e.servicio->soltar();
    while (fin.count() < veces) ASSERT_TRUE(fin.wait(10000));
}

// Deferred deletions (old decision cards) run.
void vaciar_eventos() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

struct VistaPanorama : ::testing::Test {
    Entorno e;
    std::unique_ptr<pan::PantallaResultadosPanorama> v;
    void SetUp() override {
        e.servicio->retener = true;
        v = std::make_unique<pan::PantallaResultadosPanorama>(1, nullptr, e.servicios());
    }
    void TearDown() override {
        e.servicio->retener = false;
        e.servicio->cv.notify_all();
        v.reset();
    }
};

TEST_F(VistaPanorama, ConstruccionSinCargaYPrimerosArgumentos) {
    // The data's month, not the clock's: a past export has no sale in today's month.
    EXPECT_EQ(v->periodo->currentData().toString(), "MES_CORTE");
    EXPECT_EQ(v->vendedor->currentData().toString(), "TODOS");
    EXPECT_TRUE(v->date_box->isHidden());
    EXPECT_EQ(v->kpis.size(), 6u);
    EXPECT_EQ(v->h_lines.size(), 3u);
    EXPECT_EQ(v->kpis[2]->caption->text(), "MARGEN");
    EXPECT_EQ(v->ret_gross->caption->text(), "RETENCIÓN BRUTA 3M");
    EXPECT_FALSE(v->lector_activo());
    // A filter change before the first model only toggles the date row.
    v->periodo->setCurrentIndex(v->periodo->findData("PERSONALIZADO"));
    EXPECT_FALSE(v->date_box->isHidden());
    EXPECT_EQ(e.servicio->cuantas(), 0);
    v->periodo->setCurrentIndex(v->periodo->findData("MES_CORTE"));

    v->cargar(false);
    EXPECT_TRUE(v->lector_activo());
    EXPECT_FALSE(v->refresh->isEnabled());
    EXPECT_EQ(v->refresh->text(), "CARGANDO…");
    terminar(*v, e);
    ASSERT_EQ(e.servicio->cuantas(), 1);
    const auto p = e.servicio->llamada(0);
    EXPECT_EQ(p.empresa_id, 1);
    EXPECT_EQ(p.vendedor, "TODOS");
    EXPECT_EQ(p.periodo_codigo, "MES_CORTE");
    EXPECT_TRUE(core::plataforma::es_nulo(p.periodo_inicio));
    EXPECT_TRUE(core::plataforma::es_nulo(p.periodo_fin));
    EXPECT_FALSE(v->lector_activo());
    EXPECT_TRUE(v->refresh->isEnabled());
    EXPECT_EQ(v->refresh->text(), "ACTUALIZAR");
    // The model is current: an unforced request reads nothing.
    v->cargar(false);
    EXPECT_FALSE(v->lector_activo());
    EXPECT_EQ(e.servicio->cuantas(), 1);
}

TEST_F(VistaPanorama, CicloDeCargaYFiltros) {
    QSignalSpy inicios(v.get(), &pan::PantallaResultadosPanorama::lectura_iniciada);
    e.servicio->respuesta = [](int) { return modelo_ejemplo(); };
    v->cargar(false);
    terminar(*v, e);
    // The catalogue and the period dates come from the model; filling the
    // dates starts nothing.
    EXPECT_EQ(v->vendedor->count(), 3);
    EXPECT_EQ(v->desde->date(), QDate(2026, 10, 1));
    EXPECT_EQ(v->hasta->date(), QDate(2026, 10, 31));
    EXPECT_EQ(inicios.count(), 1);

    v->cargar(false);
    EXPECT_EQ(inicios.count(), 1);
    v->cargar(true);
    EXPECT_EQ(inicios.count(), 2);
    v->cargar(false);  // during a load: dropped
    terminar(*v, e);
    EXPECT_EQ(inicios.count(), 2);

    // Choosing "Personalizado" reloads with the dates as texts.
    v->periodo->setCurrentIndex(v->periodo->findData("PERSONALIZADO"));
    EXPECT_EQ(inicios.count(), 3);
    terminar(*v, e);
    const auto p = e.servicio->llamada(2);
    EXPECT_EQ(p.periodo_codigo, "PERSONALIZADO");
    EXPECT_EQ(p.periodo_inicio, core::plataforma::Valor{std::string("2026-10-01")});
    EXPECT_EQ(p.periodo_fin, core::plataforma::Valor{std::string("2026-10-31")});

    // The chosen seller is kept by its data; a seller the model no longer
    // lists falls back to the whole company without a load.
    v->vendedor->setCurrentIndex(2);
    EXPECT_EQ(inicios.count(), 4);
    terminar(*v, e);
    EXPECT_EQ(e.servicio->llamada(3).vendedor, "Beto");
    EXPECT_EQ(v->vendedor->currentData().toString(), "Beto");
    e.servicio->respuesta = [](int) {
        auto m = modelo_ejemplo();
        m.catalogos.vendedores = {"Ana"};
        return m;
    };
    v->cargar(true);
    terminar(*v, e);
    EXPECT_EQ(v->vendedor->currentData().toString(), "TODOS");
    EXPECT_EQ(inicios.count(), 5);
}

TEST_F(VistaPanorama, PeticionesDuranteUnaCargaRecarganUnaVez) {
    QSignalSpy inicios(v.get(), &pan::PantallaResultadosPanorama::lectura_iniciada);
    v->resize(900, 700);
    v->show();
    // An invalidation during the load: the model arrives, is not current,
    // and the view reloads once by itself.
    v->cargar(false);
    v->invalidar();
    terminar(*v, e);
    EXPECT_EQ(inicios.count(), 2);
    EXPECT_TRUE(v->lector_activo());
    terminar(*v, e);
    EXPECT_EQ(inicios.count(), 2);
    v->cargar(false);  // the reloaded model is current
    EXPECT_EQ(inicios.count(), 2);

    // A forced request during a load: one reload.
    v->cargar(true);
    v->cargar(true);
    v->cargar(true);
    terminar(*v, e, 2);
    EXPECT_EQ(inicios.count(), 4);

    // A filter change during a load: the reload carries the new filter.
    v->cargar(true);
    v->periodo->setCurrentIndex(v->periodo->findData("YTD"));
    v->periodo->setCurrentIndex(v->periodo->findData("MES_ANTERIOR"));
    terminar(*v, e, 2);
    ASSERT_EQ(inicios.count(), 6);
    EXPECT_EQ(e.servicio->llamada(4).periodo_codigo, "MES_CORTE");
    EXPECT_EQ(e.servicio->llamada(5).periodo_codigo, "MES_ANTERIOR");

    // Not on show: the invalidated model is not taken as current, showing
    // the view reads nothing, and the next unforced request loads.
    v->hide();
    v->cargar(true);
    v->invalidar();
    terminar(*v, e);
    EXPECT_EQ(inicios.count(), 7);
    EXPECT_FALSE(v->lector_activo());
    v->show();
    EXPECT_EQ(inicios.count(), 7);
    v->cargar(false);
    EXPECT_EQ(inicios.count(), 8);
    terminar(*v, e);
    v->cargar(false);
    EXPECT_EQ(inicios.count(), 8);
    EXPECT_EQ(e.servicio->en_interfaz, 0);  // every read ran on a worker
}

TEST_F(VistaPanorama, FallosMuestranLaCajaYConservanElModelo) {
    e.servicio->respuesta = [](int n) {
        if (n == 1) throw core::plataforma::ErrorEjecucion("Faltan tablas para PANORAMA: clientes");
        auto m = modelo_ejemplo();
        if (n == 2) m.periodo.inicio = "2026-13-45";
        return m;
    };
    v->cargar(false);
    terminar(*v, e);
    const QString venta = v->kpis[0]->value->text();
    EXPECT_EQ(venta, "$1.23 M");
    v->cargar(true);
    terminar(*v, e);
    ASSERT_EQ(e.criticos.size(), 1u);
    EXPECT_EQ(e.criticos[0].titulo, "PANORAMA");
    EXPECT_EQ(e.criticos[0].texto, "Error de ejecución: Faltan tablas para PANORAMA: clientes");
    // While the box is open the read is over and the button says so.
    EXPECT_EQ(e.criticos[0].boton, "ACTUALIZAR");
    EXPECT_TRUE(e.criticos[0].boton_activo);
    EXPECT_EQ(v->kpis[0]->value->text(), venta);
    EXPECT_TRUE(v->refresh->isEnabled());
    // A failure while the model is stored and painted is reported too.
    v->cargar(true);
    terminar(*v, e);
    ASSERT_EQ(e.criticos.size(), 2u);
    EXPECT_TRUE(e.criticos[1].texto.startsWith("Dato no válido: ")) << e.criticos[1].texto.toStdString();
    EXPECT_FALSE(v->_llenando);
}

TEST(VistaPanoramaServicio, AlmacenSinTablasDaLaCaja) {
    pruebas::nueva_carpeta_aplicacion("panorama_sin_tablas");
    {
        std::filesystem::create_directories(core::database::DB_PATH().parent_path());
        SQLite::Database db(core::database::DB_PATH().string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        db.exec("CREATE TABLE ventas(x INTEGER)");
    }
    Entorno e;
    auto s = e.servicios();
    s.analizar = pan::ServiciosPanorama::predeterminadas().analizar;
    pan::PantallaResultadosPanorama v(1, nullptr, s);
    QSignalSpy fin(&v, &pan::PantallaResultadosPanorama::lectura_terminada);
    v.cargar(false);
    ASSERT_TRUE(fin.wait(20000));
    ASSERT_EQ(e.criticos.size(), 1u);
    EXPECT_EQ(e.criticos[0].texto, "Error de ejecución: Faltan tablas para PANORAMA: clientes, productos");
    EXPECT_EQ(v.kpis[0]->value->text(), "—");
    // Nothing current: the next unforced request reads again.
    v.cargar(false);
    EXPECT_TRUE(v.lector_activo());
    ASSERT_TRUE(fin.wait(20000));
    EXPECT_EQ(e.criticos.size(), 2u);
}

TEST(PinturaPanorama, ModeloVacio) {
    Entorno e;
    pan::PantallaResultadosPanorama v(1, nullptr, e.servicios());
    v.h_lines[0]->setText("antes");
    v.ret_gross->note->setText("nota previa");
    v.modelo = ModeloPanorama{};
    v.modelo.titular = {};
    v._paint();
    EXPECT_EQ(v.period_range->text(), "Periodo: —–—  ·  comparación: —–—");
    EXPECT_EQ(v.confidence->text(), "PARCIAL · Datos al — · ");
    EXPECT_TRUE(v.confidence->styleSheet().contains("color:#C96C18"));
    EXPECT_TRUE(v.confidence->styleSheet().contains("border:1px solid #55C96C18"));
    EXPECT_EQ(v.h_lines[0]->text(), "");  // the typed headline always holds three texts
    EXPECT_EQ(v.income_story->text(), "—");
    EXPECT_EQ(v.kpis[1]->value->text(), "—");
    EXPECT_EQ(v.kpis[1]->note->text(), "No se publica si faltan costos");
    EXPECT_EQ(v.kpis[2]->value->text(), "—");
    EXPECT_EQ(v.kpis[2]->note->text(), "—–—");
    EXPECT_EQ(v.kpis[4]->value->text(), "—");
    EXPECT_EQ(v.kpis[4]->note->text(), "Sin meta mensual");
    EXPECT_EQ(v.kpis[5]->note->text(), "Sólo aplica a mes incompleto");
    EXPECT_TRUE(v.waterfall->data.empty());
    EXPECT_TRUE(v.effect->rows.empty());
    EXPECT_EQ(v.ret_gross->value->text(), "—");
    EXPECT_EQ(v.ret_gross->note->text(), "nota previa");
    EXPECT_EQ(v.concentration->note->text(), "Sin caída identificada");
    EXPECT_EQ(v.ret_note->text(), "");
    EXPECT_EQ(v.profit_story->text(),
              "La descomposición no se publica hasta contar con datos suficientemente confiables.");
    EXPECT_EQ(prueba::filas(v.client_table), 0);
    ASSERT_EQ(v.decisions_box->count(), 1);
    auto* vacio = qobject_cast<QLabel*>(v.decisions_box->itemAt(0)->widget());
    ASSERT_TRUE(vacio);
    EXPECT_EQ(vacio->text(), "Sin decisiones para abrir en este periodo.");  // the story alone says why
    EXPECT_FALSE(v.meta_progress->meta);
}

TEST(PinturaPanorama, ModeloDeEjemplo) {
    Entorno e;
    pan::PantallaResultadosPanorama v(1, nullptr, e.servicios());
    v.modelo = modelo_ejemplo();
    v._paint();
    EXPECT_EQ(v.period_range->text(), "Periodo: 01/10/2026–31/10/2026  ·  comparación: 01/09/2026–30/09/2026");
    EXPECT_EQ(v.confidence->text(),
              "CONFIABLE · Datos al 31/10/2026 · "
              "92.0% de la venta puede analizarse por cliente identificado.");
    EXPECT_TRUE(v.confidence->styleSheet().contains("background:#EFFAF3"));
    EXPECT_EQ(v.h_lines[2]->text(), "Atender <tres> cuentas.");
    EXPECT_EQ(v.h_lines[2]->textFormat(), Qt::PlainText);
    EXPECT_EQ(v.kpis[0]->value->text(), "$1.23 M");
    EXPECT_EQ(v.kpis[1]->note->text(), "Costos completos");
    EXPECT_EQ(v.kpis[2]->value->text(), "24.3%");
    EXPECT_EQ(v.kpis[2]->note->text(), "+1.2 pp vs 01/09/2026–30/09/2026");
    EXPECT_EQ(v.kpis[3]->value->text(), "-12.4%");
    EXPECT_EQ(v.kpis[4]->value->text(), "82.3%");
    EXPECT_EQ(v.kpis[4]->note->text(), "$1.50 M");
    // CONFIABLE: the prorated goal applies only to an incomplete month.
    EXPECT_EQ(v.kpis[5]->value->text(), "—");
    EXPECT_EQ(v.kpis[5]->note->text(), "Sólo aplica a mes incompleto");
    ASSERT_TRUE(v.meta_progress->meta);
    EXPECT_DOUBLE_EQ(*v.meta_progress->meta, 1500000.0);
    EXPECT_TRUE(v.meta_progress->sin_ventas.isEmpty());
    // The same month and goal with no sale loaded: no advance on the goal bar.
    v.modelo.periodo_sin_ventas = true;
    v._paint();
    EXPECT_FALSE(v.meta_progress->meta);
    EXPECT_TRUE(v.meta_progress->sin_ventas.startsWith("Sin ventas cargadas en el periodo"));
    EXPECT_EQ(v.kpis[4]->value->text(), "—");
    v.modelo.periodo_sin_ventas = false;
    v._paint();
    EXPECT_TRUE(v.meta_progress->sin_ventas.isEmpty());

    // Waterfall: amounts of 0.005 are left out, OTROS goes after "No
    // atribuible", and the steps reach the last bar.
    std::vector<QString> etiquetas;
    double nivel = v.waterfall->data.front().valor;
    for (std::size_t i = 0; i < v.waterfall->data.size(); ++i) {
        etiquetas.push_back(v.waterfall->data[i].etiqueta);
        if (i > 0 && i + 1 < v.waterfall->data.size()) nivel += v.waterfall->data[i].valor;
    }
    EXPECT_EQ(etiquetas,
              (std::vector<QString>{"01/09/2026–30/09/2026", "Dejaron de comprar", "Compraron menos", "Regresaron",
                                    "Nuevos", "No atribuible", "Otros", "01/10/2026–31/10/2026"}));
    EXPECT_NEAR(nivel, 1400000.0 - 163000.0, 1e-6);

    EXPECT_EQ(v.ret_gross->value->text(), "85.2%");
    EXPECT_EQ(v.ret_gross->note->text(), "1,234 clientes base · 01/05/2026–31/07/2026");
    EXPECT_EQ(v.ret_net->note->text(), "Ventana actual 01/08/2026–31/10/2026");
    EXPECT_EQ(v.concentration->value->text(), "3 cuentas");
    EXPECT_EQ(v.concentration->note->text(), "$150.0 mil explican ~50% de la presión");
    EXPECT_EQ(v.ret_note->text(),
              "Cohorte base. · Detalle mensual: GRR 80.0%, NRR 90.0%. · Lectura parcial porque "
              "el periodo aún no está completo.");
    EXPECT_EQ(v.effect->rows.size(), 5u);
    EXPECT_EQ(v.profit_story->text(), "Nota del puente.");
    EXPECT_EQ(prueba::filas(v.client_table), 5);
    EXPECT_EQ(prueba::celda(v.client_table, 0, 1), "-$8.0 mil");
    EXPECT_EQ(prueba::color(v.client_table, 0, 1), QColor(pan::RED));
    EXPECT_EQ(prueba::celda(v.product_table, 1, 0), "—");
    // No seller fell: the rises, in green, zero included.
    ASSERT_EQ(prueba::filas(v.seller_table), 3);
    EXPECT_EQ(prueba::celda(v.seller_table, 2, 1), "$0");
    EXPECT_EQ(prueba::color(v.seller_table, 2, 1), QColor(pan::GREEN));
}

QPushButton* boton_de(QLayoutItem* tarjeta) { return tarjeta->widget()->findChild<QPushButton*>(); }
QFrame* detalle_de(QLayoutItem* tarjeta) {
    return qobject_cast<QFrame*>(tarjeta->widget()->layout()->itemAt(1)->widget());
}

TEST(DecisionesPanorama, TarjetasDetallesYAlturas) {
    Entorno e;
    pan::PantallaResultadosPanorama v(1, nullptr, e.servicios());
    auto m = modelo_ejemplo();
    srv::Decision sin_boton;
    sin_boton.tipo = "RETENCION";
    sin_boton.decision = "Retener.";
    sin_boton.evidencia = "Pierde.";
    for (int i = 0; i < 12; ++i) sin_boton.detalle.push_back({"C" + std::to_string(i), 1.0, 2.0, 1.0});
    srv::Decision renta;
    renta.tipo = "RENTABILIDAD";
    renta.decision = "Cuidar margen.";
    renta.evidencia = "Cae.";
    renta.detalle = {{"Tornillo", std::nullopt, std::nullopt, -500.0}};
    srv::Decision minus;
    minus.tipo = "clientes";
    m.decisiones.push_back(sin_boton);
    m.decisiones.push_back(renta);
    m.decisiones.push_back(minus);
    v.modelo = m;
    v._paint();
    ASSERT_EQ(v.decisions_box->count(), 5);
    auto* texto = v.decisions_box->itemAt(0)->widget()->findChild<QLabel*>();
    EXPECT_EQ(texto->text(), "1. Recuperar tres cuentas.\nExplican $150.0 mil.");

    // Each button opens its own card.
    auto* b0 = boton_de(v.decisions_box->itemAt(0));
    auto* b2 = boton_de(v.decisions_box->itemAt(2));
    EXPECT_EQ(b0->text(), "VER 3 CUENTAS");
    EXPECT_EQ(b2->text(), "VER DETALLE");
    EXPECT_TRUE(detalle_de(v.decisions_box->itemAt(0))->isHidden());
    b2->click();
    EXPECT_EQ(b2->text(), "OCULTAR DETALLE");
    EXPECT_FALSE(detalle_de(v.decisions_box->itemAt(2))->isHidden());
    EXPECT_TRUE(detalle_de(v.decisions_box->itemAt(0))->isHidden());
    EXPECT_EQ(b0->text(), "VER 3 CUENTAS");
    b2->click();
    EXPECT_EQ(b2->text(), "VER DETALLE");
    b0->click();
    EXPECT_EQ(b0->text(), "OCULTAR DETALLE");

    // Detail tables: headers, rows, heights; the goal and unknown kinds give the note.
    auto* t0 = detalle_de(v.decisions_box->itemAt(0))->findChild<QTableView*>();
    ASSERT_TRUE(t0);
    EXPECT_EQ(prueba::titulo(t0, 1), "Periodo anterior");
    EXPECT_EQ(prueba::celda(t0, 1, 0), "—");
    EXPECT_EQ(prueba::celda(t0, 1, 1), "—");
    EXPECT_EQ(prueba::celda(t0, 0, 3), "-$8.0 mil");
    EXPECT_EQ(t0->minimumHeight(), 94);
    auto* t2 = detalle_de(v.decisions_box->itemAt(2))->findChild<QTableView*>();
    EXPECT_EQ(prueba::titulo(t2, 1), "3M base");
    EXPECT_EQ(prueba::filas(t2), 12);
    EXPECT_EQ(t2->minimumHeight(), 220);
    EXPECT_EQ(t2->maximumHeight(), 240);
    auto* t3 = detalle_de(v.decisions_box->itemAt(3))->findChild<QTableView*>();
    EXPECT_EQ(t3->model()->columnCount(), 2);
    EXPECT_EQ(prueba::celda(t3, 0, 1), "-$500");
    for (int i : {1, 4}) {
        EXPECT_FALSE(detalle_de(v.decisions_box->itemAt(i))->findChild<QTableView*>()) << i;
        EXPECT_TRUE(detalle_de(v.decisions_box->itemAt(i))->findChild<QLabel*>()) << i;
    }

    // A later paint replaces every card, all closed again.
    QPointer<QWidget> vieja = v.decisions_box->itemAt(0)->widget();
    m.decisiones.resize(1);
    v.modelo = m;
    v._paint();
    vaciar_eventos();
    EXPECT_TRUE(vieja.isNull());
    ASSERT_EQ(v.decisions_box->count(), 1);
    EXPECT_EQ(boton_de(v.decisions_box->itemAt(0))->text(), "VER 3 CUENTAS");
    auto* vacio_t = detalle_de(v.decisions_box->itemAt(0))->findChild<QTableView*>();
    EXPECT_EQ(prueba::filas(vacio_t), 2);
}

int paginas_pdf(const QString& ruta) {
    QFile f(ruta);
    if (!f.open(QIODevice::ReadOnly)) return -1;
    const QByteArray datos = f.readAll();
    int n = 0;
    for (qsizetype i = datos.indexOf("/Type /Page"); i >= 0; i = datos.indexOf("/Type /Page", i + 1)) {
        if (datos.mid(i + 11, 1) != "s") ++n;
    }
    return n;
}

TEST(PdfPanorama, NombreSufijoPaginaYFallos) {
    const auto carpeta = pruebas::nueva_carpeta_aplicacion("panorama_pdf");
    Entorno e;
    pan::PantallaResultadosPanorama v(1, nullptr, e.servicios());
    EXPECT_EQ(v._pdf_propuesto(), QDir(QDir::homePath()).filePath("DORVA_PANORAMA_resultado.pdf"));
    v.modelo = modelo_ejemplo();
    v.tiene_modelo = true;
    v._paint();
    EXPECT_EQ(v._pdf_propuesto(), QDir(QDir::homePath()).filePath("DORVA_PANORAMA_2026-10-31.pdf"));

    v.resize(1000, 700);
    v.show();
    // Cancelled: nothing at all.
    e.ruta.clear();
    v._export_pdf();
    EXPECT_TRUE(e.informaciones.empty());
    EXPECT_TRUE(e.criticos.empty());

    const QString base = QString::fromStdString((carpeta / "panorama").string());
    e.ruta = base;
    v._export_pdf();
    ASSERT_EQ(e.informaciones.size(), 1u);
    EXPECT_EQ(e.informaciones[0].texto, "PDF guardado en:\n" + base + ".pdf");
    // The view goes at the page's width, so a view taller than a page takes more than one.
    EXPECT_GT(paginas_pdf(base + ".pdf"), 1);

    const QString mayus = QString::fromStdString((carpeta / "otro.PDF").string());
    EXPECT_TRUE(v._export_pdf_a(mayus));
    EXPECT_TRUE(QFile::exists(mayus));

    // A folder that cannot be written and a capture without size fail.
    EXPECT_FALSE(v._export_pdf_a(QString::fromStdString((carpeta / "no_existe" / "x.pdf").string())));
    ASSERT_EQ(e.criticos.size(), 1u);
    EXPECT_EQ(e.criticos[0].titulo, "PANORAMA");
    EXPECT_TRUE(e.criticos[0].texto.startsWith("No se pudo exportar PDF:\n"));
    // A write that fails only when the document is finished (a full disk)
    // is a failure too, never "PDF guardado en:".
    const auto lleno = carpeta / "lleno.pdf";
    std::filesystem::create_symlink("/dev/full", lleno);
    EXPECT_FALSE(v._export_pdf_a(QString::fromStdString(lleno.string())));
    EXPECT_EQ(e.criticos.size(), 2u);
    EXPECT_EQ(e.informaciones.size(), 2u);
    v.content->setFixedSize(0, 0);
    EXPECT_FALSE(v._export_pdf_a(QString::fromStdString((carpeta / "vacio.pdf").string())));
    EXPECT_EQ(e.criticos.size(), 3u);
    EXPECT_FALSE(QFile::exists(QString::fromStdString((carpeta / "vacio.pdf").string())));
    EXPECT_EQ(e.informaciones.size(), 2u);
}

}  // namespace

/*
 * Drives the team screen over a source that the tests control, then checks its chart geometry,
 * explanation pages and the assign dialogs directly. A request from cargar or from a filter runs
 * the source on the reader's thread and the result comes back to the interface thread, so a test
 * has to wait before it reads a widget. The flags and counters used during a read are atomic; the
 * prepared data and the failure text are not, so tests change them only between reads. A fixed
 * today keeps due dates and month lists stable.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QSignalSpy>
#include <QTabBar>
#include <QTest>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/plataforma/errores.hpp"
#include "core/servicios/reglas/vocabulario_casos.hpp"
#include "soporte/entorno.hpp"
#include "ui/equipo/oportunidades_integrado_base.hpp"
#include "ui/equipo/mi_equipo.hpp"
#include "ui/equipo/vista_prueba.hpp"
#include "ui/kit/avisos.hpp"
#include "ui/kit/lectura.hpp"
#include "ui/kit/sin_datos.hpp"
#include "ui/soporte_pantallas.hpp"

namespace {

using namespace ui::equipo::mi_equipo;
using core::plataforma::Valor;
using pruebas::pantallas::esperar;
namespace vc = core::servicios::vocabulario_casos;

// Takes a std::string and not just a literal, so that keys put together at run time fit too.
Valor t(const std::string& s) { return Valor{s}; }

using prueba_vista::dato;
using prueba_vista::filas;

// One message box the screen asked for, kept by the fake dialog instead of being shown.
struct Aviso {
    QMessageBox::Icon icono;
    QString titulo, texto;
};

eg::FilaVendedor vendedor(const std::string& nombre, double ventas, std::int64_t clientes) {
    eg::FilaVendedor f;
    f.vendedor = nombre;
    f.ventas = ventas;
    f.clientes = clientes;
    return f;
}

// Builds one row as the screen reads it. An empty next date becomes an absent value, not blank
// text. The two case marks come from the state through the shared vocabulary and are always
// opposite, so "hecho" in lower case gives a closed case.
Registro oportunidad(std::int64_t id, std::int64_t cliente, const std::string& nombre, const std::string& familia,
                     const std::string& responsable, double score, const std::string& estado = "PENDIENTE",
                     const std::string& proxima = "") {
    return Registro{{"oportunidad_id", Valor{id}},
                    {"clave_oportunidad", t(std::to_string(cliente) + "::" + familia)},
                    {"cliente_id_orbel", Valor{cliente}},
                    {"cliente", t(nombre)},
                    {"familia", t(familia)},
                    {"responsable", t(responsable)},
                    {"score", Valor{score}},
                    {"estado", t(estado)},
                    {"proxima_gestion", proxima.empty() ? Valor{} : t(proxima)},
                    {"detector", t("CICLO ROTO")},
                    {"accion_recomendada", t("Llamar")},
                    // As the store marks every row: which set its case is in.
                    {"caso_abierto", Valor{!vc::estado_de_cierre(t(estado))}},
                    {"caso_cerrado", Valor{vc::estado_de_cierre(t(estado))}}};
}

// A small team load: three named sellers, the unnamed one, opportunities and assigned cases.
eq::DatosEquipo datos_prueba() {
    // The amounts are chosen to expose wrong sums: sales come to 1000 + 1000 + 50 - 10 = 2040,
    // while clientes_unicos is 5 although the sellers' own counts add up to 7. ANA and BETO tie,
    // to test who is named as leader.
    eq::DatosEquipo d;
    auto& m = d.modelo;
    m.con_ventas = true;
    m.inicio = "2025-03-01";
    m.fin = "2025-05-29";
    m.corte_oportunidades = "2025-05-29";
    m.vendedores = {vendedor("ANA", 1000, 3), vendedor("BETO", 1000, 2), vendedor(eg::SIN_VENDEDOR, 50, 1),
                    vendedor("CERO", -10, 1)};
    m.nombres_vendedores = {"ANA", "BETO", "CERO"};
    m.clientes_unicos = 5;
    m.oportunidades = {oportunidad(10, 1, "Straße & Söhne <SA>", "CRECER", "ANA", 86.6),
                       oportunidad(11, 2, "FERRETERÍA SUR", "RECUPERAR", "", 70),
                       oportunidad(12, 3, "TIENDA O'HARA", "RECUPERAR", "BETO", 60, "hecho", "2025-06-01")};
    // Supervision is a list of its own: case 10 is POSPUESTO here and PENDIENTE among the
    // opportunities. Against a today of 2025-06-10 the dates of all three have passed, but case 12
    // is closed.
    m.supervision = {oportunidad(10, 1, "Straße & Söhne <SA>", "CRECER", "ANA", 86.6, "POSPUESTO", "2025-06-09"),
                     oportunidad(12, 3, "TIENDA O'HARA", "RECUPERAR", "BETO", 60, "hecho", "2025-06-01"),
                     oportunidad(13, 4, "KIOSCO", "PRIORIZAR", "ANA", 40, "PENDIENTE", "2025-06-01 10:00:00")};
    m.meses = {{"ANA", "2025-04", 400}, {"BETO", "2025-04", 100}, {"ANA", "2025-05", 600}};
    d.direccion.mes_objetivo = "2025-05";
    // One seller with a goal, 800 of 1000 and so 80 % with a gap of 200, and one without, whose
    // larger sale must not pass for a goal reached.
    ed::FilaMeta meta;
    meta.vendedor = "ANA", meta.venta = 800, meta.meta = 1000, meta.avance = 80, meta.brecha = 200,
    meta.estado = "POR DEBAJO";
    ed::FilaMeta sin;
    sin.vendedor = "BETO", sin.venta = 5000, sin.estado = "SIN META";
    d.direccion.metas = {meta, sin};
    d.direccion.equipo.mes = {core::servicios::calendario_datos::FaseMes::cerrado, true, std::nullopt};
    return d;
}

// The screen over a source the test controls: it counts reads, can hold a
// read until released and can fail.
struct Pantalla {
    // Goes up as a read starts, before any hold or failure. Seeing 1 therefore means that the read
    // has begun, not that it has ended.
    std::atomic<int> lecturas{0};
    // A read spins while this is set and soltar is not. Nothing clears soltar, so one release lets
    // the later reads through as well.
    std::atomic<bool> retener{false};
    std::atomic<bool> soltar{false};
    std::shared_ptr<std::string> falla = std::make_shared<std::string>();  // every read fails with it
    std::atomic<int> fallos{0};                                            // the next reads that fail
    std::vector<eq::Consulta> consultas;  // read on the interface thread after each read
    std::shared_ptr<eq::DatosEquipo> datos = std::make_shared<eq::DatosEquipo>(datos_prueba());
    std::vector<Aviso> avisos;
    // Last member on purpose of order: it is destroyed first, and its wait for a running read is
    // over before the flags and data used by that read go away.
    std::unique_ptr<PantallaMiEquipo> p;

    // The change notices are optional; a test that has no use for them leaves the pointer null.
    explicit Pantalla(ui::kit::AvisosDatos* avisos_datos = nullptr) {
        ServiciosEquipo s;
        auto* yo = this;
        s.consultar = [yo](const eq::Consulta& c) {
            // Runs on the reader's thread, in a fixed order: count, hold, fail, answer. The
            // lasting failure in falla is looked at before the counted ones in fallos.
            ++yo->lecturas;
            while (yo->retener && !yo->soltar) std::this_thread::yield();
            if (!yo->falla->empty()) throw core::plataforma::ErrorValor(*yo->falla);
            if (yo->fallos > 0) {
                --yo->fallos;
                throw core::plataforma::ErrorValor("base ocupada");
            }
            eq::DatosEquipo d = *yo->datos;
            d.modelo.aviso = "dias " + std::to_string(c.dias) + " " + c.vendedor.value_or("");
            return d;
        };
        // Today for the whole screen. Overdue dates and the months offered for goals are worked
        // out from it.
        s.hoy = [] { return Fecha(2025, 6, 10); };
        p = std::make_unique<PantallaMiEquipo>(1, s, avisos_datos);
        p->dialogos.aviso = [this](QWidget*, QMessageBox::Icon i, const QString& ti, const QString& x) {
            avisos.push_back({i, ti, x});
        };
        p->instalar();
    }
    // Loads once and waits for the end of every read it leads to.
    void cargar_y_esperar() {
        // The spy is set up before the request, so that a quick end is not missed. Both conditions
        // are needed: the count shows that a read ended, and the idle reader that no follow-up is
        // still running. On a timeout the assertion leaves this method, but the test that called
        // it goes on.
        QSignalSpy fin(p->_lector, &ConsultaEquipo::terminada);
        p->cargar();
        ASSERT_TRUE(esperar([&] { return !p->lector_activo() && fin.count() > 0; }));
    }
    QStringList items(QComboBox* c) const {
        QStringList r;
        for (int i = 0; i < c->count(); ++i) r << c->itemText(i);
        return r;
    }
    // Joins the display text of a row from the first column to the last, so that a whole row can
    // be compared at once.
    QStringList fila(QTableView* tabla, int i) const {
        QStringList r;
        for (int j = 0; j < tabla->model()->columnCount(); ++j) r << dato(tabla, i, j).toString();
        return r;
    }
};

TEST(MiEquipo, RecienConstruidaNoCarga) {
    Pantalla s;
    auto& p = *s.p;
    QStringList tabs;
    for (int i = 0; i < p.tabs->count(); ++i) tabs << p.tabs->tabText(i);
    EXPECT_EQ(tabs, (QStringList{"01 · PANORAMA", "02 · OBJETIVOS", "03 · DIRECCIÓN", "04 · OPORTUNIDADES",
                                 "05 · SUPERVISIÓN", "06 · RESULTADOS"}));
    EXPECT_EQ(p.tabs->currentIndex(), 0);
    EXPECT_EQ(p.periodo->currentText(), "90 días");
    EXPECT_EQ(p.periodo->currentIndex(), 2);
    EXPECT_EQ(s.items(p.vendedor), QStringList{"Todos los vendedores"});
    EXPECT_EQ(p.corte->text(), "—");
    EXPECT_TRUE(p.aviso->isHidden());
    EXPECT_EQ(p.tarjetas[0]->etiqueta->text(), "VENTAS DEL PERÍODO");
    EXPECT_EQ(p.tarjetas[0]->valor->text(), "—");
    EXPECT_EQ(s.items(p.familia), QStringList{"Todas las familias"});
    EXPECT_EQ(s.items(p.filtro_alerta_direccion),
              (QStringList{"Todas las alertas", "Recuperar", "Crecer", "Proteger", "Anticipar", "Priorizar"}));
    // The visible word is not the key: the entry shown as Proteger carries VIZAZIZO. This is why
    // the tests choose filters through findData.
    EXPECT_EQ(p.filtro_alerta_direccion->itemData(3).toString(), "VIZAZIZO");
    EXPECT_FALSE(p.tiene_datos());
    EXPECT_FALSE(p.lector_activo());
    // A load put off to the event loop would start here and show up in the count.
    QApplication::processEvents();
    EXPECT_EQ(s.lecturas, 0);
}

// Requests during a read fold into one more read, with the filters of its start; also after a failure.
TEST(MiEquipo, PeticionesDuranteUnaLecturaDanUnaMas) {
    for (const bool fallar : {false, true}) {
        Pantalla s;
        auto& p = *s.p;
        // In the second round the first read fails. The requests folded during it must still lead
        // to a read.
        s.fallos = fallar ? 1 : 0;
        s.retener = true;
        QSignalSpy fin(p._lector, &ConsultaEquipo::terminada);
        QSignalSpy errores(p._lector, &ConsultaEquipo::error);
        p.cargar();
        // The requests below must arrive while the first read is held, so its start has to be
        // certain before they are made.
        ASSERT_TRUE(esperar([&] { return s.lecturas == 1; }));
        EXPECT_EQ(p.corte->text(), "CARGANDO…");
        p.cargar();
        p.boton_actualizar->click();
        p.periodo->setCurrentIndex(0);  // "Mes actual": also a request
        s.soltar = true;
        // The end signal follows a failed read as well, so two are expected in both rounds.
        ASSERT_TRUE(esperar([&] { return fin.count() == 2; }));
        // Handles what is still queued before the exact counts, to give a surplus third read its
        // chance to appear.
        QApplication::processEvents();
        EXPECT_EQ(s.lecturas, 2);
        EXPECT_EQ(fin.count(), 2);
        EXPECT_EQ(errores.count(), fallar ? 1 : 0);
        if (fallar && errores.count() == 1) EXPECT_EQ(errores.at(0).at(0).toString(), "Dato no válido: base ocupada");
        // The first entry of the period list reaches the query as -1 days.
        EXPECT_EQ(p.aviso->text(), "dias -1 TODOS");  // the second read saw the period of its start
    }
}

TEST(MiEquipo, RecibirSinVentas) {
    Pantalla s;
    auto& p = *s.p;
    *s.datos = eq::DatosEquipo{};
    s.datos->modelo.aviso = "";
    s.cargar_y_esperar();
    // Hands a load straight to the receiving step. Through the reader, the fixture would replace
    // its notice with the echo of the filters, and the test could not see the load's own text give
    // way to the shared one.
    p._recibir(armar_registro([] {
        eq::DatosEquipo d;
        d.modelo.aviso = "Todavía no existen ventas clasificadas.";
        return d;
    }()));
    // No sale stored: the shared notice, and no period named.
    EXPECT_EQ(p.aviso->text(), ui::kit::texto_sin_datos());
    EXPECT_FALSE(p.aviso->isHidden());
    EXPECT_EQ(p.corte->text(), "VENTAS: sin cargar");
    QStringList cartas;
    for (auto* c : p.tarjetas) cartas << c->valor->text();
    // Nothing is drawn from a store without sales: no $0, no count of clients or cases.
    EXPECT_EQ(cartas, (QStringList{"—", "—", "—", "—"}));
    EXPECT_EQ(p.lectura_gerencial->text(),
              "DIAGNÓSTICO DEL PERÍODO  ·  Sin ventas cargadas: no se calculan ventas, clientes atendidos, "
              "oportunidades ni gestiones.");
    EXPECT_EQ(s.items(p.vendedor), QStringList{"Todos los vendedores"});
    EXPECT_EQ(s.items(p.familia), QStringList{"Todas las familias"});
    // Around the current month (June 2025): 2023-06 .. 2025-09.
    ASSERT_EQ(p.mes_meta->count(), 29);
    // One entry for the last month with sales and 28 months below it, newest first: three ahead of
    // the current month, the current one and 24 before it.
    EXPECT_EQ(p.mes_meta->itemText(0), "Último mes con ventas (2025-06)");
    EXPECT_EQ(p.mes_meta->itemText(1), "2025-09");
    EXPECT_EQ(p.mes_meta->itemText(28), "2023-06");
    EXPECT_EQ(filas(p.tabla_vendedores), 0);
    EXPECT_EQ(
        p.lectura_panorama->text(),
        "0 vendedores con ventas positivas en el filtro · Mayor importe observado: — · 0 meses con "
        "movimientos. Puedes seleccionar un vendedor para analizar su cartera sin alterar las cifras históricas.");
    EXPECT_EQ(p.resumen_metas->text(),
              "MES: — · Metas registradas: 0 de 0 vendedores. Mes parcial: avance orientativo, "
              "todavía no incumplimiento. No se agregan metas de vendedores sin objetivo.");
}

TEST(MiEquipo, RecibirTarjetasLecturaYSelectores) {
    Pantalla s;
    auto& p = *s.p;
    s.cargar_y_esperar();
    // The unnamed seller is missing from nombres_vendedores but has sales in the load, and gets an
    // entry of its own after the names.
    EXPECT_EQ(s.items(p.vendedor),
              (QStringList{"Todos los vendedores", "ANA", "BETO", "CERO", "Sin vendedor identificado"}));
    EXPECT_EQ(p.corte->text(), "VENTAS: 01/03/2025–29/05/2025 | OPORTUNIDADES: 29/05/2025");
    QStringList cartas;
    // The cards take four sources: the summed sales of 2040, clientes_unicos, the three
    // opportunities with the closed one included, and the two supervision cases still open.
    for (auto* c : p.tarjetas) cartas << c->valor->text();
    // "hecho" in lower case is closed, as the case's words read every spelling.
    EXPECT_EQ(cartas, (QStringList{"$2,040", "5", "3", "2"}));
    // Tie at the top: the first listed leads; CERO (negative) is not counted.
    EXPECT_TRUE(p.lectura_gerencial->text().contains(
        "3 vendedores con ventas positivas observadas. Mayor importe registrado: ANA."));
    // The families come from the loaded opportunities, listed once each: RECUPERAR appears on two
    // rows and gives one entry.
    EXPECT_EQ(s.items(p.familia), (QStringList{"Todas las familias", "Crecer", "Recuperar"}));
    EXPECT_EQ(p.mes_meta->itemText(0), "Último mes con ventas (2025-05)");
    EXPECT_EQ(p.mes_meta->count(), 29);
    EXPECT_EQ(p.mes_meta->itemText(28), "2023-06");

    // One seller: cards by seller and by responsible person; a reload follows the change.
    p.vendedor->setCurrentIndex(1);
    ASSERT_TRUE(esperar([&] { return s.lecturas == 2 && !p.lector_activo(); }));
    // For ANA the sales and clients are those of her seller row. The other two cards go by the
    // person responsible: opportunity 10, and cases 10 and 13, both open.
    cartas.clear();
    for (auto* c : p.tarjetas) cartas << c->valor->text();
    EXPECT_EQ(cartas, (QStringList{"$1,000", "3", "1", "2"}));
    EXPECT_EQ(p.lectura_gerencial->text(),
              "DIAGNÓSTICO DEL PERÍODO  ·  ANA. Ventas observadas: $1,000; clientes "
              "atendidos: 3. Consulta el historial y los compromisos antes de asignar acciones.");
    // A seller gone from the new names falls back to all sellers without a new read.
    s.datos->modelo.nombres_vendedores = {"BETO"};
    // Drops ANA's row, the first one, to match the names above. She is still the chosen seller at
    // this point, so the next load has to deal with a choice that no longer exists.
    s.datos->modelo.vendedores.erase(s.datos->modelo.vendedores.begin());
    p.cargar();
    ASSERT_TRUE(esperar([&] { return s.lecturas == 3 && !p.lector_activo(); }));
    // Falling back changes the selector, and a change of selector normally asks for a read. The
    // queue is run so that an unwanted fourth read would be counted.
    QApplication::processEvents();
    EXPECT_EQ(p.vendedor->currentData().toString(), "TODOS");
    EXPECT_EQ(s.lecturas, 3);

    // "Mes actual" before its first load: no sale and no client drawn from
    // it, the opportunities and open cases still the latest run's.
    s.datos->modelo.inicio = "2025-06-01";
    s.datos->modelo.fin = "2025-06-10";
    // The last sale lies before the start of the period. That alone must blank the sales and
    // client cards, since the seller rows in the load still hold amounts.
    s.datos->modelo.ultima_venta = "2025-05-29";
    p.cargar();
    ASSERT_TRUE(esperar([&] { return s.lecturas == 4 && !p.lector_activo(); }));
    cartas.clear();
    for (auto* c : p.tarjetas) cartas << c->valor->text();
    EXPECT_EQ(cartas, (QStringList{"—", "—", "3", "2"}));
    EXPECT_EQ(p.lectura_gerencial->text(),
              "DIAGNÓSTICO DEL PERÍODO  ·  Sin ventas cargadas en el período: la última venta cargada es del "
              "29/05/2025. No se calculan ventas ni clientes atendidos.");
}

// A committed load makes the screen stale: it reloads when next shown.
TEST(MiEquipo, AvisosDeCambioRecarganAlMostrarse) {
    // Declared before the screen that gets its address, so that it is destroyed after it.
    ui::kit::AvisosDatos avisos;
    Pantalla s(&avisos);
    s.cargar_y_esperar();
    emit avisos.carga_confirmada(7);
    emit avisos.asignacion_cambiada();  // its own writes reload through cargar
    QApplication::processEvents();
    EXPECT_EQ(s.lecturas, 1);
    s.p->show();
    ASSERT_TRUE(esperar([&] { return s.lecturas == 2 && !s.p->lector_activo(); }));
    emit avisos.analisis_terminado();  // shown: at once
    ASSERT_TRUE(esperar([&] { return s.lecturas == 3 && !s.p->lector_activo(); }));
    // One notice must give one read; a second one left in the queue would show in the count below.
    QApplication::processEvents();
    EXPECT_EQ(s.lecturas, 3);
}

TEST(MiEquipo, ErrorTrasUnaCargaConservaLosDatos) {
    Pantalla s;
    auto& p = *s.p;
    s.cargar_y_esperar();
    *s.falla = "No existe base de datos: x";
    // The wait counts the end of a failed read too, so it returns here as after a good one. The
    // notice and the cut label change, while the cards stay on the first load.
    s.cargar_y_esperar();
    EXPECT_EQ(p.aviso->text(), "No se pudo cargar MI EQUIPO: Dato no válido: No existe base de datos: x");
    EXPECT_FALSE(p.aviso->isHidden());
    EXPECT_EQ(p.corte->text(), "ERROR DE CONSULTA");
    EXPECT_EQ(p.tarjetas[0]->valor->text(), "$2,040");
    EXPECT_TRUE(p.tiene_datos());
}

TEST(MiEquipo, CerrarDuranteUnaLectura) {
    auto s = std::make_unique<Pantalla>();
    s->retener = true;
    QSignalSpy listo(s->p->_lector, &ConsultaEquipo::listo);
    s->p->cargar();
    ASSERT_TRUE(esperar([&] { return s->lecturas == 1; }));
    // The release has to come from another thread. The reset below blocks this one until the held
    // read ends, so a release placed after it would never be reached, and one placed before it
    // could let the read finish before the screen closes.
    std::thread liberar([&] { s->soltar = true; });
    s->p.reset();  // waits for the running read
    liberar.join();
    // A result posted just before closing would be delivered now; none may reach a listener.
    QApplication::processEvents();
    EXPECT_EQ(listo.count(), 0);
}

TEST(MiEquipo, OportunidadesFiltrosBusquedaYDetalle) {
    Pantalla s;
    auto& p = *s.p;
    s.cargar_y_esperar();
    ASSERT_EQ(filas(p.tabla_oportunidades), 3);
    // The score 86.6 is shown as 87; the record keeps its decimals.
    EXPECT_EQ(s.fila(p.tabla_oportunidades, 0),
              (QStringList{"Straße & Söhne <SA>", "CRECER", "87", "PENDIENTE", "ANA"}));
    EXPECT_EQ(s.fila(p.tabla_oportunidades, 1).last(), "SIN ASIGNAR");
    EXPECT_EQ(dato(p.tabla_oportunidades, 0, 1, Qt::BackgroundRole).value<QColor>(), QColor("#25775F"));
    // Each text must leave just the first row. Outer blanks are dropped, ß matches "ss" whatever
    // the case, and "SA> CRECER" runs from the end of the client into the family, which can match
    // only if the fields are searched as one joined text.
    for (const char* b : {"  STRASSE ", "strasse", "SA> CRECER"}) {  // full folding; across two pieces
        p.buscar_oportunidad->setText(b);
        EXPECT_EQ(filas(p.tabla_oportunidades), 1) << b;
    }
    p.buscar_oportunidad->clear();
    p.familia->setCurrentIndex(p.familia->findData("RECUPERAR"));
    // The two rows include the closed one: this filter goes by family and does not look at the
    // state.
    EXPECT_EQ(filas(p.tabla_oportunidades), 2);
    p.tabla_oportunidades->selectRow(1);
    const QString html = p.detalle->toHtml();
    // The text stops before the apostrophe, so that the check does not depend on how the HTML
    // writes that character.
    EXPECT_TRUE(html.contains("TIENDA O")) << html.toStdString();
    p.familia->setCurrentIndex(0);
    p.tabla_oportunidades->selectRow(0);
    EXPECT_TRUE(p.detalle->toPlainText().contains("Straße & Söhne <SA>"));
    EXPECT_TRUE(p.detalle->toPlainText().contains("CRECER · Prioridad 87/100 · PENDIENTE"));
    EXPECT_TRUE(p.detalle->toPlainText().contains("No disponible"));
}

TEST(MiEquipo, DireccionVistaPorFamilia) {
    Pantalla s;
    auto& p = *s.p;
    auto& ops = s.datos->modelo.oportunidades;
    ops.clear();
    // Today is 2025-06-10 (the services' clock).
    ops.push_back(oportunidad(1, 1, "SIN RESP", "RECUPERAR", "", 99, "PENDIENTE", "2025-01-01"));
    // Due today is not overdue, and this record has an owner. It yields its place even to SEXTO
    // with a score of 1, in spite of its own 90.
    ops.push_back(oportunidad(2, 2, "HOY", "RECUPERAR", "ANA", 90, "PENDIENTE", "2025-06-10"));
    ops.push_back(oportunidad(3, 3, "AYER", "RECUPERAR", "ANA", 10, "PENDIENTE", "2025-06-09 08:00"));
    ops.push_back(oportunidad(4, 4, "CERRADA", "RECUPERAR", "", 95, " hecho "));
    ops.push_back(oportunidad(6, 5, "EMPATE B", "recuperar", "", 50));
    // Ties with the record before it at 50 but has the lower id, and it must be listed first
    // although it was loaded later. The family of the other one is in lower case and still belongs
    // to the view.
    ops.push_back(oportunidad(5, 6, "EMPATE A", "RECUPERAR", "", 50));
    // Second record of client 1. One row per client is allowed, and the one with 99 keeps it.
    ops.push_back(oportunidad(7, 1, "SIN RESP 2", "RECUPERAR", "", 98));
    ops.push_back(oportunidad(8, 7, "SEXTO", "RECUPERAR", "", 1));
    ops.push_back(oportunidad(9, 8, "OTRA FAMILIA", "CRECER", "", 100));
    s.cargar_y_esperar();
    p.filtro_alerta_direccion->setCurrentIndex(p.filtro_alerta_direccion->findData("RECUPERAR"));
    EXPECT_EQ(p.titulo_intervenciones->text(), "HASTA 5 INTERVENCIONES · RECUPERAR · un cliente por fila");
    QStringList clientes, decisiones;
    for (int i = 0; i < filas(p.tabla_prioridades); ++i) {
        clientes << dato(p.tabla_prioridades, i, 2).toString();
        decisiones << dato(p.tabla_prioridades, i, 0).toString();
    }
    // The overdue case leads with a score of 10, then come the unassigned ones from 99 down to 1.
    // The closed record and the CRECER one are left out, whatever their scores.
    EXPECT_EQ(clientes, (QStringList{"AYER", "SIN RESP", "EMPATE A", "EMPATE B", "SEXTO"}));
    EXPECT_EQ(decisiones, (QStringList{"GESTIÓN VENCIDA", "ASIGNAR RESPONSABLE", "ASIGNAR RESPONSABLE",
                                       "ASIGNAR RESPONSABLE", "ASIGNAR RESPONSABLE"}));
    EXPECT_EQ(dato(p.tabla_prioridades, 0, 2, Qt::ToolTipRole).toString(),
              "Compromiso vencido; revisar con el responsable.\n");
    // The loaded data keep their own decisions.
    for (const auto& op : p._datos->oportunidades) EXPECT_FALSE(op.fila.contiene("decision_gerencial_v3"));
    p.tabla_prioridades->selectRow(0);
    EXPECT_EQ(p.detalle_direccion_v3->text(),
              "AYER · RECUPERAR · Score 10/100.\n\nPRODUCTOS: \nDECISIÓN: \nPara "
              "evidencias y puntuación abre ANÁLISIS POR SKU Y ACCIÓN.");
    // Entry 0 leaves the view that the screen works out by family and goes back to the load's own
    // top five and counters. datos_prueba leaves those unset, hence an empty table and zeros
    // although there are open rows.
    p.filtro_alerta_direccion->setCurrentIndex(0);
    EXPECT_EQ(filas(p.tabla_prioridades), 0);  // no top five in this load
    EXPECT_EQ(p.resumen_direccion->text(),
              "Sin asignar: 0 · Vencidas: 0 · Sin fecha próxima: 0 · Metas registradas: 0 / 0. "
              "Se muestran hasta cinco clientes distintos; son alertas, no ventas garantizadas.");
}

// ABRIR OPORTUNIDAD with a seller chosen reloads for every seller and selects the row on arrival.
TEST(MiEquipo, AbrirOportunidadRecargaParaTodosYSelecciona) {
    Pantalla s;
    auto& p = *s.p;
    auto& d = *s.datos;
    d.modelo.inteligencia_v3 = ec::InteligenciaV3{};
    // The listed record is number 11, which has nobody in charge. A list filtered for ANA cannot
    // contain it, so opening it requires a change of seller first.
    d.modelo.inteligencia_v3->top5 = {{d.modelo.oportunidades[1], {}}};
    s.cargar_y_esperar();
    p.vendedor->setCurrentIndex(p.vendedor->findData("ANA"));
    ASSERT_TRUE(esperar([&] { return s.lecturas == 2 && !p.lector_activo(); }));
    EXPECT_EQ(filas(p.tabla_oportunidades), 1);  // ANA's only
    p.tabla_prioridades->selectRow(0);
    p._ir_a_oportunidad_v3();
    // The tab changes at once; the row can be selected only when the read for every seller
    // arrives.
    EXPECT_EQ(p.tabs->currentWidget(), p.pagina_oportunidades);
    ASSERT_TRUE(esperar([&] { return s.lecturas == 3 && !p.lector_activo(); }));
    EXPECT_EQ(p.vendedor->currentData().toString(), "TODOS");
    EXPECT_EQ(p.aviso->text(), "dias 90 TODOS");
    // Null would mean that the reload left the table without a current row.
    const auto* sel = registro_actual<FilaEquipo>(p.tabla_oportunidades);
    ASSERT_NE(sel, nullptr);
    EXPECT_EQ(_texto(sel->fila["cliente"]), "FERRETERÍA SUR");
    EXPECT_TRUE(s.avisos.empty());
    // Without a selection: the notice, and nothing moves.
    p.tabla_prioridades->clearSelection();
    // Clearing a selection in Qt leaves the current index where it was, so it is reset as well;
    // otherwise the action could still find a row.
    p.tabla_prioridades->setCurrentIndex(QModelIndex());
    p.tabs->setCurrentIndex(0);
    p._ir_a_oportunidad_v3();
    ASSERT_EQ(s.avisos.size(), 1u);
    EXPECT_EQ(s.avisos[0].texto, "Selecciona una de las cinco filas.");
    EXPECT_EQ(p.tabs->currentIndex(), 0);
}

TEST(MiEquipo, SupervisionFiltroYContadores) {
    Pantalla s;
    auto& p = *s.p;
    s.cargar_y_esperar();
    const auto contadores = [&] {
        QStringList r;
        for (auto* m : p.mini_supervision) r << m->valor->text();
        return r;
    };
    // The counters are worked out again on the rows that the filter leaves. The first equals the
    // number of rows in each of these cases, and the last falls from 1 to 0 once the "hecho" case
    // is filtered out.
    struct Caso {
        const char* filtro;
        int filas;
        QStringList esperado;
    };
    // POSPUESTO due yesterday, "hecho" in lower case, PENDIENTE due 2025-06-01 with a time.
    const std::vector<Caso> casos{{"TODOS", 3, {"3", "2", "2", "1"}},
                                  {"ACTIVOS", 2, {"2", "2", "2", "0"}},
                                  {"VENCIDOS", 1, {"1", "1", "1", "0"}},
                                  {"HECHO", 0, {"0", "0", "0", "0"}},
                                  {"PERDIDO", 0, {"0", "0", "0", "0"}}};
    for (const auto& c : casos) {
        p.filtro_estado->setCurrentIndex(p.filtro_estado->findData(c.filtro));
        EXPECT_EQ(filas(p.tabla_supervision), c.filas) << c.filtro;
        EXPECT_EQ(contadores(), c.esperado) << c.filtro;
    }
    p.filtro_estado->setCurrentIndex(0);
    EXPECT_EQ(s.fila(p.tabla_supervision, 0).mid(4), (QStringList{"POSPUESTO", "09/06/2025", "—", "NO"}));
    // The button is looked up by its text, so a change of wording makes this count 0.
    QSignalSpy seguimiento(&p, &PantallaMiEquipo::abrir_seguimiento);
    for (auto* b : p.findChildren<QPushButton*>())
        if (b->text() == "VER SEGUIMIENTO GENERAL") b->click();
    EXPECT_EQ(seguimiento.count(), 1);
}

TEST(MiEquipo, ResultadosTablaContadoresYGrafico) {
    Pantalla s;
    auto& p = *s.p;
    auto& sup = s.datos->modelo.supervision;
    // Layers and cases are matched by position, so the list takes the size of supervision before
    // it is filled. The third layer stays empty, and its row must read NO EVALUABLE.
    s.datos->modelo.capas_supervision.resize(sup.size());
    ec::ResultadoCaso baja;
    // A complete window: 750 after and 2000 before make a change of -1250.
    baja.estado = "EVALUABLE_30D", baja.venta_previa_30d = 2000, baja.venta_posterior_30d = 750,
    baja.cambio_30d = -1250;
    baja.cliente_compartido = true;
    ec::ResultadoCaso parcial;
    // An unfinished window, 12 of 30 days. Its two amounts are shown, but the change stays
    // "Pendiente", because the difference so far is not a result.
    parcial.estado = "VENTANA_INCOMPLETA", parcial.venta_previa_30d = 10, parcial.venta_posterior_30d = 5,
    parcial.dias_observados = 12;
    s.datos->modelo.capas_supervision[0].resultado_v33 = baja;
    s.datos->modelo.capas_supervision[1].resultado_v33 = parcial;
    s.cargar_y_esperar();
    EXPECT_EQ(s.fila(p.tabla_resultados, 0).mid(2),
              (QStringList{"30 DÍAS COMPLETOS", "—", "$2,000", "$750", "-$1,250", "Varias oportunidades"}));
    EXPECT_EQ(s.fila(p.tabla_resultados, 1).mid(2),
              (QStringList{"PERIODO PARCIAL", "—", "$10", "$5", "Pendiente", "Una asignación"}));
    EXPECT_EQ(s.fila(p.tabla_resultados, 2).mid(2),
              (QStringList{"NO EVALUABLE", "—", "No disponible", "No disponible", "Pendiente", "Una asignación"}));
    QStringList cuentas;
    for (auto* m : p.mini_resultados) cuentas << m->valor->text();
    EXPECT_EQ(cuentas, (QStringList{"1", "0", "1", "2"}));
    // Nothing is drawn until a row is chosen.
    EXPECT_TRUE(p.grafico_resultado->vacio());
    p.tabla_resultados->selectRow(0);
    EXPECT_FALSE(p.grafico_resultado->vacio());
    EXPECT_EQ(p.lectura_grafico_resultado->text(),
              "Straße & Söhne <SA> · Cambio observado: -$1,250. El mismo cliente aparece en varias gestiones; no sumes "
              "importes entre ellas. Una diferencia posterior NO demuestra que la gestión haya causado la compra.");
    // Moving from a complete case to a partial one must empty the chart again, or the bars of the
    // first client would remain under the second.
    p.tabla_resultados->selectRow(1);
    EXPECT_TRUE(p.grafico_resultado->vacio());
    p._detalle_resultado_v33();
    ASSERT_EQ(s.avisos.size(), 1u);
    EXPECT_TRUE(s.avisos[0].texto.contains("Días observados: 12 de 30. No se califica resultado definitivo."));
}

TEST(MiEquipo, GeometriaDeLosGraficos) {
    struct Caso {
        double w, ancho_leyenda, inicio, barra;
    };
    // The expected values fit a legend of 22 % of the width, kept between 110 and 168, a bar that
    // starts 8 further on, and 118 left free on its right. At 600: 132, 140 and 600 - 140 - 118 =
    // 342. At 200 the remainder would be negative, so the bar gets its minimum of 30.
    for (const auto& c :
         std::vector<Caso>{{400, 110, 118, 164}, {600, 132, 140, 342}, {1000, 168, 176, 706}, {200, 110, 118, 30}}) {
        const auto g = geometria_comparativo(c.w, 1000, 250);
        EXPECT_DOUBLE_EQ(g.ancho_leyenda, c.ancho_leyenda) << c.w;
        EXPECT_DOUBLE_EQ(g.inicio_barra, c.inicio) << c.w;
        EXPECT_DOUBLE_EQ(g.ancho_barra, c.barra) << c.w;
    }
    const auto g = geometria_comparativo(600, 1000, 250);
    EXPECT_EQ(g.filas[0].leyenda, QRectF(8, 11, 124, 34));
    EXPECT_EQ(g.filas[0].barra, QRectF(140, 19, 342, 17));
    // Bars are scaled to the larger amount: 342 * 250 / 1000 = 85.5. The amount box does not
    // follow the bar's length; it starts 8 after the full track, at 140 + 342 + 8 = 490.
    EXPECT_EQ(g.filas[1].barra, QRectF(140, 72, 85.5, 17));
    EXPECT_EQ(g.filas[1].caja_importe, QRectF(490, 63, 104, 34));
    EXPECT_EQ(g.filas[0].importe, "$1,000");
    // Without a positive amount there is nothing to scale by. Both bars are empty, and the
    // negative amount is still written out.
    const auto ceros = geometria_comparativo(600, 0, -250);
    EXPECT_TRUE(ceros.filas[0].barra.isEmpty());
    EXPECT_TRUE(ceros.filas[1].barra.isEmpty());
    EXPECT_EQ(ceros.filas[1].importe, "-$250");

    // The scale is 58 per 100: the first bar reaches from 17 down to the zero line at 75, -50 goes
    // 29 below that line, and a month of 0 still gets a bar 2 high.
    const auto t = geometria_tendencia(600, 134, {{"2024-01", 100}, {"2024-02", -50}, {"2024-03", 0}});
    EXPECT_DOUBLE_EQ(t.cero, 75);
    ASSERT_EQ(t.barras.size(), 3u);
    // The widths involve thirds, written here to three decimals, so the rectangles are compared
    // with a small tolerance.
    const auto cerca = [](const QRectF& a, const QRectF& b) {
        return std::abs(a.x() - b.x()) < 1e-3 && std::abs(a.y() - b.y()) < 1e-3 &&
               std::abs(a.width() - b.width()) < 1e-3 && std::abs(a.height() - b.height()) < 1e-3;
    };
    EXPECT_TRUE(cerca(t.barras[0].barra, QRectF(93.667, 17, 32, 58)));
    EXPECT_TRUE(cerca(t.barras[1].barra, QRectF(285, 75, 32, 29)));
    EXPECT_TRUE(cerca(t.barras[2].barra, QRectF(476.333, 75, 32, 2)));
    // Label and bar share their centre: 205.333 + 191.333 / 2 and 285 + 32 / 2 both give 301.
    EXPECT_TRUE(cerca(t.barras[1].caja_etiqueta, QRectF(205.333, 109, 191.333, 20)));
    EXPECT_EQ(t.barras[1].color, QColor("#CB876C"));
    EXPECT_EQ(t.barras[0].etiqueta, "01/24");
    // Text without a month comes back unchanged.
    EXPECT_EQ(etiqueta_mes("2024"), "2024");
    // Eight months in a width of 200 have (200 - 26) / 8 = 21.75 each, and 47 % of that is
    // 10.2225. With three months in 600 the same share would be about 89.9, where the bar stops at
    // 32.
    EXPECT_DOUBLE_EQ(geometria_tendencia(200, 134,
                                         {{"2024-01", 1},
                                          {"2024-02", 2},
                                          {"2024-03", 3},
                                          {"2024-04", 4},
                                          {"2024-05", 5},
                                          {"2024-06", 6},
                                          {"2024-07", 7},
                                          {"2024-08", 8}})
                         .bw,
                     10.2225);
    TendenciaObservada tendencia;
    std::vector<std::pair<QString, double>> doce;
    // Months are padded to two digits to match the "2024-05" form. Of the twelve given, the last
    // eight are kept, so May is the first one left.
    for (int i = 1; i <= 12; ++i) doce.emplace_back(QString("2024-%1").arg(i, 2, 10, QChar('0')), i);
    tendencia.mostrar(doce);
    ASSERT_EQ(tendencia.puntos().size(), 8u);
    EXPECT_EQ(tendencia.puntos().front().first, "2024-05");
}

TEST(MiEquipo, ExplicacionVentanasYEscape) {
    FilaEquipo op;
    op.fila = Registro{{"cliente", t("A&B <x>")},
                       {"familia", t("CRECER")},
                       {"score", Valor{86.5}},
                       {"fecha_corte_explicacion_v3", t("2025-03-31 10:00:00")}};
    // The product name carries quotes, an ampersand and angle brackets to test the escaping, and
    // it has no SKU, which the page must say in words.
    auto diag = std::make_shared<ec::DiagnosticoProductos>();
    ec::FilaSku baja;
    baja.producto = "Tornillo \"3/8\" & <tuerca>";
    baja.variacion_pesos = -1234.4;
    baja.unidades_anteriores = 1234, baja.unidades_actuales = 980.5;
    diag->bajas = {baja};
    op.capa.diagnostico_productos_v32 = diag;
    const auto paginas = paginas_explicacion(op);
    ASSERT_EQ(paginas.size(), 4u);
    EXPECT_EQ(paginas[0].first, "DECISIÓN · LEER PRIMERO");
    EXPECT_TRUE(paginas[0].second.contains("color:#25775F"));  // accent from the family
    // Two windows of 90 days, both ends included, are counted back from the cut of 2025-03-31.
    // January to March 2025 is 31 + 28 + 31 = 90, and the earlier window ends the day before, on
    // 31/12/2024, and starts on 03/10/2024.
    const QString p2 = paginas[1].second;
    EXPECT_TRUE(p2.contains("Comparación:</b> 03/10/2024–31/12/2024 vs. 01/01/2025–31/03/2025."));
    EXPECT_TRUE(p2.contains("Período anterior<br><small>03/10/2024–31/12/2024</small>"));
    EXPECT_TRUE(p2.contains("Tornillo &quot;3/8&quot; &amp; &lt;tuerca&gt;"));
    EXPECT_TRUE(p2.contains("-$1,234"));
    EXPECT_TRUE(p2.contains("1,234.0 → 980.5"));
    EXPECT_TRUE(p2.contains("Sin SKU"));
    // 86.5 is shown as 86, as rounding a half to the even neighbour does.
    EXPECT_TRUE(paginas[2].second.contains("86/100"));
    EXPECT_TRUE(paginas[0].second.contains("CORTE: 31/03/2025"));

    // A day-first date is not read as a cut. Without a cut the windows cannot be dated, so the
    // page falls back to general headings and a dash. A family it does not know gets the neutral
    // accent colour.
    op.fila.poner("fecha_corte_explicacion_v3", t("31/03/2025"));
    op.fila.poner("familia", t("OTRA"));
    op.fila.poner("descripcion", t("it's"));
    const auto genericas = paginas_explicacion(op);
    EXPECT_TRUE(genericas[1].second.contains("Período anterior · 90 días"));
    EXPECT_FALSE(genericas[1].second.contains("Comparación:"));
    EXPECT_TRUE(genericas[0].second.contains("CORTE: —"));
    EXPECT_TRUE(genericas[0].second.contains("color:#506476"));
    EXPECT_TRUE(genericas[2].second.contains("it&#x27;s"));
    EXPECT_TRUE(genericas[3].second.contains("No hay productos históricos comprobables antes del corte."));

    Pantalla s;
    int ejecutados = 0;
    // Takes the place of running the modal dialog, which would wait for a user. The count shows
    // whether a call got as far as opening it.
    s.p->dialogos.ejecutar = [&](QDialog* d) {
        ++ejecutados;
        EXPECT_EQ(d->windowTitle(), "DORVA · Diagnóstico ejecutivo verificable");
        return false;
    };
    // A null record stands for no selection and must end in a notice, so just the second call
    // opens the dialog.
    s.p->_dialogo_explicacion_v3(nullptr);
    s.p->_dialogo_explicacion_v3(&op);
    EXPECT_EQ(ejecutados, 1);
    ASSERT_EQ(s.avisos.size(), 1u);
    EXPECT_EQ(s.avisos[0].titulo, "Selecciona una oportunidad");
}

TEST(MiEquipo, DialogoAsignacion) {
    const Registro op{{"cliente", t("<b>X</b> & 'Y'")},
                      {"familia", t("CRECER")},
                      {"responsable", t(" LUIS ")},
                      {"estado", t("pospuesto")}};
    // The blank name and the exact constant for the unnamed seller are not offered. The comparison
    // is by exact text, so the lower-case spelling passes as an ordinary name.
    DialogoAsignacion d(op, {"ANA", "", eg::SIN_VENDEDOR, "sin vendedor identificado"});
    QStringList items;
    for (int i = 0; i < d.responsable->count(); ++i) items << d.responsable->itemText(i);
    EXPECT_EQ(items, (QStringList{"ANA", "sin vendedor identificado"}));
    // The label shows rich text, so the client's own tags must appear as characters; only the
    // outer bold is markup.
    EXPECT_EQ(d.encabezado->text(), "<b>&lt;b&gt;X&lt;/b&gt; &amp; &#x27;Y&#x27;</b> · CRECER");
    EXPECT_EQ(d.estado->text(), "Estado actual: POSPUESTA");
    EXPECT_TRUE(d.aceptar->isEnabled());  // the current responsible stays proposed
    d.nota->setPlainText("  línea 1\nlínea 2  ");
    // Both answers are trimmed at the ends, and the line break inside the note is kept. LUIS is
    // returned although he is not among the names offered.
    EXPECT_EQ(d.datos(), std::make_pair(QString("LUIS"), QString("línea 1\nlínea 2")));
}

// A case with nobody in charge proposes nobody: Enter accepts nothing until a
// seller is chosen, in both assign dialogs.
TEST(MiEquipo, AsignarNoAceptaSinVendedorElegido) {
    const Registro op{{"cliente", t("CLIENTE")}, {"familia", t("CRECER")}, {"estado", t("PENDIENTE")}};
    DialogoAsignacion d(op, {"ANA", "BETO"});
    // Shown without a modal run, so that the test keeps control and isVisible can tell whether a
    // key press closed it.
    d.show();
    EXPECT_EQ(d.responsable->currentText(), "");
    EXPECT_FALSE(d.aceptar->isEnabled());
    QTest::keyClick(&d, Qt::Key_Return);
    // A result of 0 is also what a dialog has before it is closed, so it proves only that nothing
    // was accepted; the visibility check shows that the dialog is still open.
    EXPECT_EQ(d.result(), 0);
    EXPECT_TRUE(d.isVisible());
    d.responsable->setCurrentIndex(1);
    EXPECT_TRUE(d.aceptar->isEnabled());
    EXPECT_EQ(d.datos().first, "BETO");

    core::servicios::oportunidades_panel::Fila fila;
    fila.fila = op;
    ui::equipo::oportunidades::DialogoAsignarOportunidad g(fila, {"ANA", "BETO"});
    g.show();
    EXPECT_EQ(g.responsable->currentText(), "");
    EXPECT_FALSE(g.b_guardar->isEnabled());
    QTest::keyClick(&g, Qt::Key_Return);
    EXPECT_TRUE(g.isVisible());
    g.responsable->setEditText("ANA");
    EXPECT_TRUE(g.b_guardar->isEnabled());
    // Blanks alone are not a name: the button must go back to disabled after a valid text.
    g.responsable->setEditText("  ");
    EXPECT_FALSE(g.b_guardar->isEnabled());
}

// Both assign dialogs choose among the team's sellers: a name typed in
// another case, accents or spacing is the team's seller, in its spelling; a
// name the team lacks (a typing slip) saves nothing until the check box that
// names it as a new seller is ticked, and another text asks again.
TEST(MiEquipo, AsignarVendedorNuevoSoloConfirmado) {
    const Registro op{{"cliente", t("CLIENTE")}, {"familia", t("RECUPERAR")}, {"estado", t("PENDIENTE")}};
    const std::vector<std::string> equipo{"GERARD HERNANDEZ", "ANA"};
    core::servicios::oportunidades_panel::Fila fila;
    fila.fila = op;
    DialogoAsignacion d(op, equipo);
    ui::equipo::oportunidades::DialogoAsignarOportunidad g(fila, equipo);
    // Gives both dialogs one shape, so that the same steps run on each. The answer goes through a
    // function because their datos methods return different types.
    struct Dialogo {
        const char* nombre;
        QComboBox* lista;
        QCheckBox* confirmar;
        QPushButton* guardar;
        std::function<QString()> elegido;
    };
    // The entries point into d and g and capture them by reference, so both dialogs are declared
    // first and outlive the array.
    const Dialogo dialogos[] = {
        {"responsabilidad", d.responsable, d.confirmar_nuevo, d.aceptar, [&] { return d.datos().first; }},
        {"asignar", g.responsable, g.confirmar_nuevo, g.b_guardar,
         [&] { return QString::fromStdString(g.datos().responsable); }}};
    for (const auto& x : dialogos) {
        SCOPED_TRACE(x.nombre);
        x.lista->setEditText("  gerard   hernández ");
        EXPECT_TRUE(x.guardar->isEnabled());
        EXPECT_TRUE(x.confirmar->isHidden());
        EXPECT_EQ(x.elegido(), "GERARD HERNANDEZ");

        // One letter away from a team name is still a new name; it is neither corrected nor
        // accepted. Until the box is ticked the answer is empty, so a caller cannot pick up an
        // unconfirmed name.
        x.lista->setEditText("Gerard Hernandes");
        EXPECT_FALSE(x.guardar->isEnabled());
        EXPECT_FALSE(x.confirmar->isHidden());
        EXPECT_EQ(x.confirmar->text(), QStringLiteral("Crear el vendedor nuevo «Gerard Hernandes»"));
        EXPECT_EQ(x.elegido(), "");
        x.confirmar->setChecked(true);
        EXPECT_TRUE(x.guardar->isEnabled());
        EXPECT_EQ(x.elegido(), "Gerard Hernandes");

        // The text changes while the box is ticked. The tick belonged to the former name and must
        // be dropped, or a name nobody confirmed would be saved.
        x.lista->setEditText("Gerard Hernandez Ruiz");
        EXPECT_FALSE(x.confirmar->isChecked());
        EXPECT_FALSE(x.guardar->isEnabled());
    }
    // Enter on an unconfirmed name leaves the dialog open.
    d.show();
    d.responsable->setEditText("Otro Nombre");
    QTest::keyClick(&d, Qt::Key_Return);
    EXPECT_TRUE(d.isVisible());
}

}  // namespace

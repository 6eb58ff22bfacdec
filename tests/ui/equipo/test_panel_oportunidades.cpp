// The unified opportunities panel on its own: paging, reselection, cards,
// saving and withdrawing through replaced services, the dialog's checks and
// focusing one case.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <map>

#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <string>
#include <vector>

#include "core/almacen/bootstrap_bd.hpp"
#include "core/servicios/gestion_prueba.hpp"
#include "core/almacen/bootstrap_bd_registro.hpp"
#include "core/almacen/database.hpp"
#include "core/plataforma/errores.hpp"
#include "core/servicios/equipo/oportunidades_unificadas.hpp"
#include "core/servicios/reglas/ciclo_casos.hpp"
#include "core/servicios/reglas/seguimiento_orbel.hpp"
#include "core/servicios/seguimiento_prueba.hpp"
#include "ui/equipo/oportunidades_integrado_base.hpp"
#include "ui/equipo/vista_prueba.hpp"
#include "ui/soporte_pantallas.hpp"
#include "soporte/reloj.hpp"

namespace pv = prueba_vista;

namespace {

namespace uo = ui::equipo::oportunidades;
namespace op = core::servicios::oportunidades_panel;
using core::plataforma::Registro;
using core::plataforma::Valor;
using ui::equipo::mi_equipo::RegistroEquipo;

Valor t(const std::string& s) { return Valor{s}; }

// Builds one opportunity row as the panel reads it. The key is made from the case id and the
// family, so caso(2, "Beta", 80) gets "2::RECUPERAR". Rows written by the store use the client's
// id instead, which is why the store tests below overwrite clave_oportunidad when the key matters.
// With the defaults the case has no responsible and no state, and the panel counts it as still to
// be assigned.
Registro caso(std::int64_t id, const std::string& cliente, double score, const std::string& responsable = "",
              const std::string& estado = "", const std::string& familia = "RECUPERAR") {
    return {{"oportunidad_id", Valor{id}}, {"clave_oportunidad", t(std::to_string(id) + "::" + familia)},
            {"cliente", t(cliente)},       {"familia", t(familia)},
            {"score", Valor{score}},       {"responsable", t(responsable)},
            {"estado", t(estado)},         {"detector", t("Caída de compra")}};
}

// One notice the panel or its dialog would have shown, kept with its icon, title and text so that
// a test can check it after the call returns.
struct Mensaje {
    QMessageBox::Icon icono;
    QString titulo;
    QString texto;
};

// The bench each panel test stands on: it owns the data the panel asks for, the replaced dialogs
// and services, and the counters those replacements raise. The usual order is poner, crear, then
// cargar_desde_controlador on the panel. The callbacks capture this, so a Banco must stay where it
// was built for as long as its panel lives.
struct Banco {
    // Read through a callback at the moment the panel asks, so swapping or clearing this pointer
    // after crear takes effect on the next load. A null pointer stands for no data at all and must
    // show as an empty panel.
    std::shared_ptr<RegistroEquipo> datos = std::make_shared<RegistroEquipo>();
    // Raised by poner with every data set, even one with equal content, which is how a repeated
    // load differs from a new one.
    std::uint64_t secuencia = 1;
    std::vector<Mensaje> mensajes;
    QStringList agendas;  // the clients AGENDA was opened on, with the case: "client | key | id"
    // guardados, retiros and resumenes are raised by the fake services alone and stay at zero when
    // servicios_reales is set. avisos_gestion and refrescos come from the host callbacks and count
    // in both modes.
    int guardados = 0, retiros = 0, resumenes = 0, avisos_gestion = 0, refrescos = 0;
    // Makes the fake guardar_condicion throw, while the fake guardar before it still succeeds. It
    // is read at call time, so a test can turn it on between two saves.
    bool falla_condicion = false;
    // Makes the fake summary come back with leido false, which is how a failed read is told apart
    // from a case without movements.
    bool resumen_falla = false;
    // Must be set before crear, which picks the services once and hands them to the panel.
    bool servicios_reales = false;  // the store's own services in place of the fakes
    int copias_locales = 0;
    // What the fake dialog run does before it presses save; nothing: cancel.
    std::function<void(uo::DialogoAsignarOportunidad&)> en_dialogo;
    // Declared last so that it is destroyed first: the panel's callbacks point at the fields
    // above, which have to outlive it.
    std::unique_ptr<uo::PanelOportunidadesUnificadas> panel;

    // Builds a new record instead of changing the current one, because the panel may still share
    // the old pointer. Nothing is repainted here; the panel sees the rows once
    // cargar_desde_controlador runs. The seller names Ana and Bruno are the ones known to the
    // model, whatever the rows say.
    void poner(std::vector<Registro> oportunidades, std::vector<Registro> supervision = {}) {
        auto d = std::make_shared<RegistroEquipo>();
        for (auto& r : oportunidades) d->oportunidades.push_back({std::move(r), {}});
        for (auto& r : supervision) d->supervision.push_back({std::move(r), {}});
        d->modelo.nombres_vendedores = {"Ana", "Bruno"};
        datos = d;
        ++secuencia;
    }

    // Wires the host callbacks, the services and the dialogs into a fresh panel and returns it.
    // The lambdas read the bench's fields when they are called, so en_dialogo, falla_condicion and
    // the data may change afterwards. A second call would destroy the first panel and leave
    // earlier references to it dangling.
    uo::PanelOportunidadesUnificadas& crear() {
        uo::AnfitrionPanel a;
        a.datos = [this] { return std::shared_ptr<const RegistroEquipo>(datos); };
        a.secuencia = [this] { return secuencia; };
        a.gestion_registrada = [this] { ++avisos_gestion; };
        a.refrescar_seguimiento = [this] { ++refrescos; };
        a.abrir_agenda_cliente = [this](const QString& cliente, const QString& clave, qint64 id) {
            agendas << cliente + " | " + clave + " | " + QString::number(id);
        };
        a.actualizar_cache_local = [this](const op::Fila&) { ++copias_locales; };
        uo::ServiciosPanel s = servicios_reales ? uo::ServiciosPanel::predeterminados() : uo::ServiciosPanel{};
        if (!servicios_reales) llenar_falsos(s);
        ui::equipo::mi_equipo::DialogosEquipo d;
        // Notices are recorded instead of opened, since a modal box would wait for a user and
        // block the run. The dialogs built by hand with p.dialogos report here too.
        d.aviso = [this](QWidget*, QMessageBox::Icon i, const QString& titulo, const QString& texto) {
            mensajes.push_back({i, titulo, texto});
        };
        // Every confirmation is answered yes, so retirar goes straight on to the service.
        d.pregunta = [](QWidget*, const QString&, const QString&) { return true; };
        // Stands in for the dialog's modal loop. It lets the test fill the fields, runs the same
        // validated accept the save button stands for, and reports success only when the dialog
        // ended as accepted. A check that refuses the entries therefore looks to the panel like a
        // dialog that was not saved.
        d.ejecutar = [this](QDialog* dialogo) {
            auto* da = dynamic_cast<uo::DialogoAsignarOportunidad*>(dialogo);
            // Any other kind of dialog, or a bench without a script, counts as cancelled, so a
            // test that forgets en_dialogo saves nothing.
            if (!da || !en_dialogo) return false;
            en_dialogo(*da);
            da->_aceptar_validado();
            return da->result() == QDialog::Accepted;
        };
        panel = std::make_unique<uo::PanelOportunidadesUnificadas>(a, nullptr, s, d);
        return *panel;
    }
    // Services without a store behind them. They count their calls and echo what they receive, so
    // what the tests see change in rows, cards and table is the panel's own work.
    void llenar_falsos(uo::ServiciosPanel& s) {
        s.archivados = [] { return std::set<std::int64_t>{}; };
        // A fixed day keeps whatever depends on today independent of the machine's date. The
        // literal is a valid ISO date, so the optional it yields can be dereferenced.
        s.hoy = [] { return *core::plataforma::fecha_desde_iso("2024-06-15"); };
        s.observacion = [](const op::Fila& f) { return op::texto(f.fila["detector"]); };
        // An exact match on the family: a test that wants the commercial condition offered gives
        // its case the family CRECER.
        s.elegible_condicion = [](const Registro& r) { return op::texto(r["familia"]) == "CRECER"; };
        // Returns the responsible, state and date it was given, as the store would after writing
        // them. The panel takes the row's new values from this result, so an empty result would
        // blank the row.
        s.guardar = [this](std::int64_t, std::int64_t, const std::string& responsable, const std::string& estado,
                           const std::string&, const std::optional<std::string>& fecha) {
            ++guardados;
            core::servicios::oportunidades_unificadas::ResultadoAsignacion r;
            r.responsable = responsable;
            r.estado = estado;
            r.fecha_proxima_gestion = fecha;
            return r;
        };
        s.retirar = [this](std::int64_t, std::int64_t) { ++retiros; };
        // Called after the management has been saved. Throwing here reproduces a condition that is
        // refused once the first write is already done.
        s.guardar_condicion = [this](std::int64_t, const Registro&, const std::string&,
                                     const std::optional<std::string>&, const std::string&) {
            if (falla_condicion)
                throw core::plataforma::ErrorValor("Esta señal no admite una condición comercial persistente.");
        };
        s.historial = [](std::int64_t, const Registro&) { return std::string("Todavía no hay historial."); };
        // Counts before deciding whether to fail, so resumenes is the number of attempts, failed
        // ones included. That is what lets a test tell a cached summary from one read again.
        s.resumen = [this](std::int64_t) {
            ++resumenes;
            op::ResumenSeguimiento r;
            r.leido = !resumen_falla;
            if (r.leido) r.situacion = "Llamada hecha";
            return r;
        };
    }
    QString celda(int fila, int col) { return pv::celda(panel->tabla, fila, col); }
};

// Null data must behave as an empty list, with both actions disabled and a notice in the
// responsibles' strip. Then 400 rows walk the paging: 150, 300, and 400 rather than 450 on the
// last step, where the button for more rows hides because nothing is left.
TEST(PanelOportunidadesUi, VacioYPaginas) {
    Banco b;
    auto& p = b.crear();
    b.datos = nullptr;
    p.cargar_desde_controlador();
    EXPECT_EQ(pv::filas(p.tabla), 0);
    EXPECT_EQ(p.info_filas->text().toStdString(),
              "Mostrando 0 de 0. Usa búsqueda o filtros para localizar cualquier oportunidad.");
    EXPECT_FALSE(p.b_asignar->isEnabled());
    EXPECT_FALSE(p.b_retirar->isEnabled());
    // Checked with ASSERT because the next line dereferences the first item's widget; with an
    // empty layout it would crash instead of failing.
    ASSERT_EQ(p.layout_responsables->count(), 2);
    EXPECT_EQ(qobject_cast<QLabel*>(p.layout_responsables->itemAt(0)->widget())->text().toStdString(),
              "Todavía no hay oportunidades asignadas a responsables.");

    std::vector<Registro> muchos;
    for (int i = 1; i <= 400; ++i) muchos.push_back(caso(i, "Cliente " + std::to_string(i), 50.0));
    b.poner(muchos);
    p.cargar_desde_controlador();
    EXPECT_EQ(pv::filas(p.tabla), 150);
    EXPECT_FALSE(p.b_mas->isHidden());
    p.b_mas->click();
    EXPECT_EQ(pv::filas(p.tabla), 300);
    p.cargar_desde_controlador();  // same data: the page reached stays
    EXPECT_EQ(pv::filas(p.tabla), 300);
    p.b_mas->click();
    EXPECT_EQ(pv::filas(p.tabla), 400);
    EXPECT_TRUE(p.b_mas->isHidden());
    EXPECT_EQ(p.kpis["POR_ASIGNAR"]->text().toStdString(), "400");
    b.poner(muchos);  // a new load with equal content goes back to one page
    p.cargar_desde_controlador();
    EXPECT_EQ(pv::filas(p.tabla), 150);
    EXPECT_TRUE(p.info_filas->text().startsWith(QStringLiteral("Mostrando 150 de 400.")));
}

// Rows are ordered by descending score and then by client, so the table reads beta, Acme, Delta,
// Gamma. Delta and Gamma tie at 10, and the unassigned Gamma comes last. The cell checks by
// position rely on that order.
TEST(PanelOportunidadesUi, CeldasTarjetasYFiltros) {
    Banco b;
    b.poner({caso(1, "Acme", 72.5, "Bruno", "PENDIENTE"), caso(2, "beta", 73.5, "Ana", "HECHO", "CRECER"),
             caso(3, "Gamma", 10, "", "", "VIZAZIZO"), caso(4, "Delta", 10, "Bruno", "EN_GESTION")});
    auto& p = b.crear();
    p.cargar_desde_controlador();
    ASSERT_EQ(pv::filas(p.tabla), 4);
    EXPECT_EQ(b.celda(0, 0), QStringLiteral("beta"));
    // Scores that end in a half round to the even neighbour: 73.5 shows as 74 and, two lines
    // below, 72.5 shows as 72. Rounding halves up would give 73 for the second.
    EXPECT_EQ(b.celda(0, 2), QStringLiteral("74"));
    EXPECT_EQ(b.celda(0, 4), QStringLiteral("HECHA"));
    EXPECT_EQ(b.celda(1, 2), QStringLiteral("72"));
    EXPECT_EQ(b.celda(1, 5), QStringLiteral("—"));
    EXPECT_EQ(b.celda(3, 3), QStringLiteral("Por asignar"));
    EXPECT_EQ(b.celda(3, 6), QStringLiteral("VER"));
    // The cells carry the row record itself.
    EXPECT_EQ(pv::dato(p.tabla, 0, 5, Qt::UserRole).value<uo::FilaPtr>(), p.filas[0]);
    // The three counts split the four rows: Gamma has no responsible, Acme and Delta are assigned
    // and open, and beta is closed. A closed case is left out of CON_RESPONSABLE although it still
    // carries Ana's name.
    EXPECT_EQ(p.kpis["POR_ASIGNAR"]->text(), QStringLiteral("1"));
    EXPECT_EQ(p.kpis["CON_RESPONSABLE"]->text(), QStringLiteral("2"));  // every assigned open row, pending ones too
    EXPECT_EQ(p.kpis["CERRADAS"]->text(), QStringLiteral("1"));
    // Family chooser in code order with Proteger; responsible cards by count, then name.
    QStringList familias;
    // The order follows the stored codes, not the labels: VIZAZIZO sorts after RECUPERAR, and so
    // its label Proteger comes last although it would be second to last by alphabet.
    for (int i = 0; i < p.familia->count(); ++i) familias << p.familia->itemText(i);
    EXPECT_EQ(familias, (QStringList{"Todas las familias", "Crecer", "Recuperar", "Proteger"}));
    auto* primera = qobject_cast<QFrame*>(p.layout_responsables->itemAt(0)->widget());
    ASSERT_NE(primera, nullptr);
    // Bruno leads with two open cases. The first label among the card's children is its title,
    // shown in capitals.
    EXPECT_EQ(primera->findChildren<QLabel*>().front()->text(), QStringLiteral("BRUNO"));
    // A filter repaints at once and leaves the cards' counts alone.
    p.responsable_filtro->setCurrentIndex(p.responsable_filtro->findData(QStringLiteral("Ana")));
    EXPECT_EQ(pv::filas(p.tabla), 1);
    EXPECT_EQ(p.kpis["CON_RESPONSABLE"]->text(), QStringLiteral("2"));
}

// "ABRIR EN AGENDA" on a closed case says why AGENDA lacks it and what brings
// it back as the case rule reads it; an open case opens AGENDA on its client.
TEST(PanelOportunidadesUi, UnCasoCerradoDiceCuandoVuelveALaAgenda) {
    // Acme scores higher, so row 0 is the closed case and row 1 the open one. The closed case must
    // produce the notice and leave AGENDA untouched; the open one must do the opposite, so the
    // number of notices stays at one to the end.
    Banco b;
    b.poner({caso(1, "Acme", 90, "Ana", "HECHO"), caso(2, "Beta", 80, "Ana", "EN_GESTION")});
    auto& p = b.crear();
    p.cargar_desde_controlador();
    ASSERT_EQ(pv::filas(p.tabla), 2);
    p.tabla->selectRow(0);
    ASSERT_EQ(op::texto(p.seleccion()->fila["cliente"]), "Acme");
    p.abrir_en_agenda();
    ASSERT_EQ(b.mensajes.size(), 1u);
    EXPECT_EQ(b.mensajes[0].titulo, QStringLiteral("Caso cerrado"));
    EXPECT_EQ(b.mensajes[0].texto.toStdString(),
              "El caso de Acme está cerrado como hecho: AGENDA muestra solo casos abiertos. Se abre de nuevo, y "
              "vuelve a la agenda, si una carga posterior lo detecta otra vez y lo lee peor, o si reaparece después "
              "de una carga que no lo detectó; mientras las cargas no lo detecten sigue cerrado. Un cierre "
              "automático se abre con la siguiente carga que lo detecte, o en cuanto una persona lo asigne, lo "
              "gestione o lo comente; un HECHO o PERDIDO de una persona justo después lo confirma y no lo abre.");
    EXPECT_TRUE(b.agendas.isEmpty());
    p.tabla->selectRow(1);
    p.abrir_en_agenda();
    // The case itself goes with its client, so that AGENDA selects it.
    EXPECT_EQ(b.agendas, QStringList{QStringLiteral("Beta | 2::RECUPERAR | 2")});
    EXPECT_EQ(b.mensajes.size(), 1u);
}

// Typing restarts a pause timer, and the table is filtered once when it runs out. The delicate
// part is the selection: Acme and then Beta occupy row 0, so the row number does not change and a
// panel that waited for such a change would keep showing Acme.
TEST(PanelOportunidadesUi, LaBusquedaEsperaUnaPausaYReseleccionaLaLectura) {
    Banco b;
    b.poner({caso(1, "Acme", 90), caso(2, "Beta", 80)});
    auto& p = b.crear();
    p.cargar_desde_controlador();
    ASSERT_TRUE(p.actual);
    EXPECT_EQ(op::texto(p.actual->fila["cliente"]), "Acme");
    // Watches the timer itself. Two edits in a row must give a single timeout, which shows that
    // the second restarted the pause instead of adding another.
    QSignalSpy disparos(p._timer_busqueda, &QTimer::timeout);
    p.buscar->setText(QStringLiteral("b"));
    p.buscar->setText(QStringLiteral("be"));
    // The wait returns at the first timeout; the five seconds are just a ceiling for a slow
    // machine.
    ASSERT_TRUE(disparos.wait(5000));
    EXPECT_EQ(disparos.count(), 1);
    // Beta now sits at the same position 0: the reading and actions follow it.
    ASSERT_EQ(pv::filas(p.tabla), 1);
    ASSERT_TRUE(p.actual);
    EXPECT_EQ(op::texto(p.actual->fila["cliente"]), "Beta");
    EXPECT_TRUE(p.det->toPlainText().contains(QStringLiteral("Beta")));
}

// Follows the summary cache by its number of reads: the load makes one that fails, detalle makes a
// second that succeeds, a repeated detalle adds none, and a new data set forces the third.
TEST(PanelOportunidadesUi, ResumenFallidoNoSeGuardaYLosDatosNuevosLoRenuevan) {
    Banco b;
    b.poner({caso(1, "Acme", 90)});
    auto& p = b.crear();
    b.resumen_falla = true;
    p.cargar_desde_controlador();
    EXPECT_EQ(b.resumenes, 1);
    b.resumen_falla = false;
    p.detalle();
    EXPECT_EQ(b.resumenes, 2);  // the failure was not kept
    p.detalle();
    EXPECT_EQ(b.resumenes, 2);  // the good summary is
    EXPECT_TRUE(p.det->toPlainText().contains(QStringLiteral("Llamada hecha")));
    b.poner({caso(1, "Acme", 90)});
    p.cargar_desde_controlador();
    EXPECT_EQ(b.resumenes, 3);  // new data reads again
}

TEST(PanelOportunidadesUi, GuardarRefrescaLaFilaYLosConteos) {
    Banco b;
    b.poner({caso(1, "Acme", 90), caso(2, "Beta", 80, "", "", "CRECER")});
    auto& p = b.crear();
    p.cargar_desde_controlador();
    // With this filter on, a case that gains a responsible no longer belongs in the table. That
    // makes the save visible as a row that disappears.
    p.asignacion_filtro->setCurrentIndex(p.asignacion_filtro->findData(QStringLiteral("SIN_RESPONSABLE")));
    ASSERT_EQ(pv::filas(p.tabla), 2);
    b.en_dialogo = [](uo::DialogoAsignarOportunidad& d) { d.responsable->setEditText(QStringLiteral("Ana")); };
    p.asignar();
    EXPECT_EQ(b.guardados, 1);
    EXPECT_EQ(op::texto(p.filas[0]->fila["responsable"]), "Ana");
    // The row leaves the filtered table and the footer follows.
    EXPECT_EQ(pv::filas(p.tabla), 1);
    EXPECT_TRUE(p.info_filas->text().startsWith(QStringLiteral("Mostrando 1 de 1.")));
    // Position 1 is right after the entry for everyone, so the chooser was rebuilt from the saved
    // row without a new load from the host.
    EXPECT_EQ(p.responsable_filtro->findData(QStringLiteral("Ana")), 1);
    EXPECT_EQ(p.kpis["POR_ASIGNAR"]->text(), QStringLiteral("1"));
    EXPECT_EQ(b.avisos_gestion, 1);
    ASSERT_FALSE(b.mensajes.empty());
    EXPECT_EQ(b.mensajes.back().titulo, QStringLiteral("Oportunidad actualizada"));
    // The dialog script chose no state, so a case with none is saved as PENDIENTE.
    EXPECT_EQ(b.mensajes.back().texto, QStringLiteral("Ana · PENDIENTE"));
    // Lets the event loop turn before counting, since the refresh of the follow-up view need not
    // have happened when asignar returns.
    QCoreApplication::processEvents();
    EXPECT_EQ(b.refrescos, 1);

    // A refused condition warns and keeps the saved management.
    b.falla_condicion = true;
    // Acme has gone from the filtered table, so this second save falls on Beta, whose family
    // CRECER is the one the fake accepts for a condition. The state HECHO is picked first because
    // the condition goes with a closed case.
    b.en_dialogo = [](uo::DialogoAsignarOportunidad& d) {
        d.responsable->setEditText(QStringLiteral("Bruno"));
        d.botones[3].second->setChecked(true);  // HECHO
        d.guardar_condicion->setChecked(true);
        d.motivo_condicion->setPlainText(QStringLiteral("Precio pactado"));
    };
    p.asignar();
    EXPECT_EQ(op::texto(p.filas[1]->fila["estado"]), "HECHO");
    ASSERT_GE(b.mensajes.size(), 2u);
    // The warning is next to last because the notice of the successful save still follows it: the
    // refusal does not cancel the management.
    EXPECT_EQ(b.mensajes[b.mensajes.size() - 2].titulo, QStringLiteral("Gestión guardada · condición no guardada"));

    // Withdraw puts it back among the unassigned.
    p.asignacion_filtro->setCurrentIndex(0);
    p.enfocar_oportunidad({{"oportunidad_id", Valor{std::int64_t{2}}}});
    // Beta was saved as HECHO, so this also shows that a closed case with a responsible can be
    // withdrawn.
    ASSERT_TRUE(p.b_retirar->isEnabled());
    p.retirar();
    EXPECT_EQ(b.retiros, 1);
    EXPECT_EQ(op::texto(p.filas[1]->fila["responsable"]), "");
    EXPECT_FALSE(p.b_retirar->isEnabled());
}

// Ana has a single case and the table is filtered by her, so the withdrawal removes the very entry
// the filter stands on. Keeping the old filter would leave the table empty or at odds with the
// chooser.
TEST(PanelOportunidadesUi, RetirarAlUnicoResponsableFiltradoVuelveATodosYRepinta) {
    Banco b;
    b.poner({caso(1, "Acme", 90, "Ana", "PENDIENTE"), caso(2, "Beta", 80), caso(3, "Cima", 70)});
    auto& p = b.crear();
    p.cargar_desde_controlador();
    p.responsable_filtro->setCurrentIndex(p.responsable_filtro->findData(QStringLiteral("Ana")));
    ASSERT_EQ(pv::filas(p.tabla), 1);
    p.tabla->selectRow(0);
    ASSERT_TRUE(p.b_retirar->isEnabled());
    p.retirar();
    EXPECT_EQ(b.retiros, 1);
    // Ana holds no case any more: the chooser is back on every responsible and
    // the table shows what the chooser says, with the case still selected.
    EXPECT_EQ(p.responsable_filtro->currentData().toString(), QStringLiteral("TODOS"));
    EXPECT_EQ(p.responsable_filtro->findData(QStringLiteral("Ana")), -1);
    EXPECT_EQ(pv::filas(p.tabla), 3);
    EXPECT_TRUE(p.info_filas->text().startsWith(QStringLiteral("Mostrando 3 de 3.")));
    ASSERT_TRUE(p.actual);
    EXPECT_EQ(op::id_o_cero(p.actual->fila["oportunidad_id"]), 1);
}

// The filter bar uses one row when the panel is wide and two when it is narrow, and goes back to
// one when widened again. Every resize is followed by processEvents, because the new geometry is
// read only after the layout has had its turn.
TEST(PanelOportunidadesUi, LosFiltrosPasanADosFilasSinRecortarLosSelectores) {
    Banco b;
    b.poner({caso(1, "Acme", 90, "Ana", "PENDIENTE")});
    auto& p = b.crear();
    p.cargar_desde_controlador();
    p.resize(1400, 700);
    p.show();
    QCoreApplication::processEvents();
    // The search box and the family chooser share a row exactly when their top edges agree.
    const auto en_una_fila = [&] { return p.buscar->geometry().top() == p.familia->geometry().top(); };
    // A chooser counts as cut when it is narrower than its current text in its own font. The arrow
    // and the margins are not added, so this is the least width that can be asked for.
    const auto sin_recorte = [&] {
        for (const QComboBox* c : {p.familia, p.asignacion_filtro, p.responsable_filtro, p.estado_filtro})
            if (c->width() < c->fontMetrics().horizontalAdvance(c->currentText())) return false;
        return true;
    };
    EXPECT_TRUE(en_una_fila());
    EXPECT_TRUE(sin_recorte());
    p.resize(640, 700);
    QCoreApplication::processEvents();
    EXPECT_FALSE(en_una_fila());
    EXPECT_TRUE(sin_recorte());
    p.resize(1400, 700);
    QCoreApplication::processEvents();
    EXPECT_TRUE(en_una_fila());
}

// Each refused entry gets its own dialog, one notice with the expected title, and a result that is
// not Accepted, with the fields left as they were. The inputs are a blank name, a name of 91
// characters, a reserved name, a comment of 501 characters and a condition with a blank reason.
TEST(PanelOportunidadesUi, ChequeosDelDialogoLoDejanAbierto) {
    Banco b;
    b.poner({caso(1, "Acme", 90, "", "", "CRECER")});
    auto& p = b.crear();
    p.cargar_desde_controlador();
    struct Caso {
        std::function<void(uo::DialogoAsignarOportunidad&)> preparar;
        const char* titulo;
    };
    const std::vector<Caso> casos{
        {[](auto& d) { d.responsable->setEditText(QStringLiteral("   ")); }, "Responsable requerido"},
        {[](auto& d) { d.responsable->setEditText(QString(91, QChar('a'))); }, "No se pudo guardar"},
        {[](auto& d) { d.responsable->setEditText(QStringLiteral("Sin Vendedor Identificado")); },
         "No se pudo guardar"},
        {[](auto& d) { d.comentario->setPlainText(QString(501, QChar('x'))); }, "No se pudo guardar"},
        {[](auto& d) {
             d.botones[3].second->setChecked(true);
             d.guardar_condicion->setChecked(true);
             d.motivo_condicion->setPlainText(QStringLiteral("  "));
         },
         "Motivo requerido"},
    };
    for (const auto& c : casos) {
        b.mensajes.clear();
        uo::DialogoAsignarOportunidad d(*p.filas[0], {"Ana"}, nullptr, QStringLiteral("Asignar oportunidad"), true,
                                        QStringLiteral("señal"), p.dialogos);
        // Gives the dialog a valid responsible first, so that in the comment and reason cases the
        // notice can only come from the entry under test and not from a missing name.
        d.responsable->setCurrentIndex(0);  // the seller chosen, as the user would
        c.preparar(d);
        // Taken after the case has filled the dialog and compared after the refusal, so it covers
        // the overlong comment as well as the empty ones.
        const QString escrito = d.comentario->toPlainText();
        d._aceptar_validado();
        EXPECT_NE(d.result(), QDialog::Accepted) << c.titulo;
        ASSERT_EQ(b.mensajes.size(), 1u) << c.titulo;
        EXPECT_EQ(b.mensajes[0].titulo.toStdString(), c.titulo);
        EXPECT_EQ(d.comentario->toPlainText(), escrito);  // the entries stay
    }
    // Leaving HECHO unchecks the condition; the summary follows the state.
    uo::DialogoAsignarOportunidad d(*p.filas[0], {" R1 ", "R1", "", "r2", "Á3"}, nullptr,
                                    QStringLiteral("Asignar oportunidad"), true, QString(), p.dialogos);
    // The five names given come down to three: " R1 " and "R1" are the same once trimmed, and the
    // empty one is dropped, which leaves R1, r2 and Á3.
    EXPECT_EQ(d.responsable->count(), 3);
    EXPECT_EQ(d.responsable->currentText(), QString());  // nobody proposed
    d.responsable->setCurrentIndex(0);
    EXPECT_EQ(d.responsable->currentText(), QStringLiteral("R1"));
    // The condition can be ticked while HECHO is chosen, and ticking it reveals the reason. Moving
    // to EN_GESTION must undo both, or a hidden tick would send a condition along with an open
    // case; the nullopt at the end confirms that nothing would be sent.
    d.botones[3].second->setChecked(true);
    d.guardar_condicion->setChecked(true);
    EXPECT_FALSE(d.motivo_condicion->isHidden());
    d.botones[1].second->setChecked(true);
    EXPECT_FALSE(d.guardar_condicion->isChecked());
    EXPECT_TRUE(d.motivo_condicion->isHidden());
    EXPECT_EQ(d.resumen_guardar->text(),
              QStringLiteral("RESUMEN · Responsable: R1  ·  Estado: EN GESTIÓN  ·  Próxima gestión: No aplica"));
    EXPECT_EQ(d.condicion_datos(), std::nullopt);
}

// An unassigned case has nobody to withdraw, and the dialog's date waits for a
// postponement: the disabled controls look it under their style sheets.
TEST(PanelOportunidadesUi, LosControlesDeshabilitadosSeVen) {
    Banco b;
    b.poner({caso(1, "Acme", 90)});
    auto& p = b.crear();
    p.cargar_desde_controlador();
    ASSERT_TRUE(p.b_asignar->isEnabled());
    EXPECT_FALSE(p.b_retirar->isEnabled());
    EXPECT_TRUE(pruebas::pantallas::se_ve_deshabilitado(p.b_retirar));
    EXPECT_TRUE(pruebas::pantallas::se_ve_deshabilitado(p.b_asignar));
    uo::DialogoAsignarOportunidad d(*p.filas[0], {"Ana"}, &p, QStringLiteral("Gestionar oportunidad"), false, QString(),
                                    p.dialogos);
    ASSERT_FALSE(d.fecha->isEnabled());
    // One date, one text and one button widget, since each kind takes its disabled look from a
    // different style rule and one can be right while another is not.
    for (QWidget* w : std::initializer_list<QWidget*>{d.fecha, d.comentario, d.b_guardar})
        EXPECT_TRUE(pruebas::pantallas::se_ve_deshabilitado(w)) << w->metaObject()->className();
}

// Focusing has to find the case, lift the filters that hide it and select its row. The data make
// this hard: 160 rows share a client and score from 51 to 210, and "Único" with score 1 ranks
// 161st, beyond the first page of 150.
TEST(PanelOportunidadesUi, EnfocarPorIdClaveYClienteConSusAvisos) {
    Banco b;
    std::vector<Registro> muchos;
    for (int i = 1; i <= 160; ++i) muchos.push_back(caso(i, "Mismo", 50.0 + i, "", "", i % 2 ? "CRECER" : "RECUPERAR"));
    muchos.push_back(caso(500, "Único", 1.0));
    b.poner(muchos);
    auto& p = b.crear();
    p.cargar_desde_controlador();
    // A state filter that does not fit the wanted case. Focusing must set it back to the first
    // entry, which is checked below.
    p.estado_filtro->setCurrentIndex(2);

    EXPECT_TRUE(p.enfocar_oportunidad({{"oportunidad_id", Valor{std::int64_t{500}}}}));
    EXPECT_EQ(op::texto(p.actual->fila["cliente"]), "Único");
    EXPECT_EQ(p.estado_filtro->currentIndex(), 0);
    // The client's name goes into the search box, which reduces the table to that client's rows
    // and brings the case onto the first page.
    EXPECT_EQ(p.buscar->text(), QStringLiteral("Único"));
    EXPECT_EQ(pv::fila_actual(p.tabla), 0);

    // The case is found by its key alone, given under the name clave_seguimiento. 159 is odd, so
    // the loop above gave it the family CRECER.
    EXPECT_TRUE(p.enfocar_oportunidad({{"clave_seguimiento", t("159::CRECER")}}));
    EXPECT_EQ(op::id_o_cero(p.actual->fila["oportunidad_id"]), 159);

    // Without id or key, client and family together are enough when they match one row. The
    // comparison ignores case: "único" and "recuperar" find "Único" and RECUPERAR.
    EXPECT_TRUE(p.enfocar_oportunidad({{"cliente", t("único")}, {"familia", t("recuperar")}}));
    EXPECT_EQ(op::id_o_cero(p.actual->fila["oportunidad_id"]), 500);
    // A case the panel's rows lack (SEGUIMIENTO's card of one DORVA closed,
    // no longer in the latest run): opened from the card's row.
    EXPECT_TRUE(p.enfocar_oportunidad({{"oportunidad_id", Valor{std::int64_t{900}}},
                                       {"clave_oportunidad", t("900::RECUPERAR")},
                                       {"cliente", t("Cerrado por DORVA")},
                                       {"familia", t("RECUPERAR")},
                                       {"estado", t("HECHO")}}));
    EXPECT_EQ(op::id_o_cero(p.actual->fila["oportunidad_id"]), 900);
    EXPECT_TRUE(op::fuera_del_analisis(p.actual->fila));
    EXPECT_EQ(pv::fila_actual(p.tabla), 0);
    EXPECT_TRUE(b.mensajes.empty());

    // Two candidates: no unique case.
    EXPECT_FALSE(p.enfocar_oportunidad({{"cliente", t("Mismo")}}));
    ASSERT_EQ(b.mensajes.size(), 1u);
    EXPECT_TRUE(b.mensajes[0].texto.startsWith(QStringLiteral("No fue posible identificar")));
    // Found but beyond the first page of its client's rows.
    EXPECT_FALSE(p.enfocar_oportunidad({{"oportunidad_id", Valor{std::int64_t{1}}}}));
    ASSERT_EQ(b.mensajes.size(), 2u);
    EXPECT_EQ(b.mensajes[1].texto, QStringLiteral("La oportunidad existe, pero no pudo enfocarse en la tabla actual."));
}

// An id of zero is treated as no id: no summary is requested and the reading falls back to no
// movements. Asking for the history of such a row gives a notice.
TEST(PanelOportunidadesUi, HistorialYEvidenciaSinIdentificador) {
    Banco b;
    Registro sin_id = caso(0, "Sin id", 10);
    b.poner({sin_id});
    auto& p = b.crear();
    p.cargar_desde_controlador();
    EXPECT_EQ(b.resumenes, 0);  // a row without id reads no follow-up
    EXPECT_TRUE(p.det->toPlainText().contains(QStringLiteral("0 movimientos registrados · Último movimiento: —")));
    p.historial();
    ASSERT_EQ(b.mensajes.size(), 1u);
    EXPECT_EQ(b.mensajes[0].titulo, QStringLiteral("Historial de la oportunidad"));
    // Changes the shared row in place, without a reload. Text that is not a number must be refused
    // as an identifier before any evidence is opened.
    p.filas[0]->fila.poner("oportunidad_id", t("x"));
    p.abrir_evidencia_oportunidad(p.filas[0]);
    ASSERT_EQ(b.mensajes.size(), 2u);
    EXPECT_EQ(b.mensajes[1].texto, QStringLiteral("La oportunidad seleccionada no tiene un identificador válido."));
}

// Returns the cards of the responsibles' strip in display order, each as its title and tooltip.
// The title is in capitals, so the tooltip is what tells "Ana" from "ana". Layout items that hold
// some other widget, or none, fail the cast and are skipped.
std::vector<std::pair<QString, QString>> tarjetas(uo::PanelOportunidadesUnificadas& p) {
    std::vector<std::pair<QString, QString>> v;
    for (int i = 0; i < p.layout_responsables->count(); ++i)
        if (auto* c = qobject_cast<uo::TarjetaResponsableResumen*>(p.layout_responsables->itemAt(i)->widget())) {
            const auto* nombre = c->findChildren<QLabel*>().front();
            v.emplace_back(nombre->text(), nombre->toolTip());
        }
    return v;
}

// Builds 16 rows with rising ids: carla 1 to 3, Ana 4 to 6, Bruno 7 to 11, ana 12 to 14, and two
// without a responsible. Names are grouped exactly as written, so Ana and ana keep separate cards
// even though they sort as equal.
TEST(PanelOportunidadesUi, TiraDeResponsablesEnOrdenYSusConteos) {
    Banco b;
    std::vector<Registro> filas;
    std::int64_t id = 0;
    auto agregar = [&](int n, const std::string& quien, const std::vector<std::string>& clientes,
                       const std::string& familia) {
        // Clients are dealt in turn. Bruno's five rows over four names get ACME, Acme, Beta, an
        // empty one and ACME again, which must count as two clients.
        for (int i = 0; i < n; ++i) filas.push_back(caso(++id, clientes[i % clientes.size()], 50, quien, "", familia));
    };
    agregar(3, "carla", {"C"}, "CRECER");
    agregar(3, "Ana", {"A"}, "RECUPERAR");
    agregar(5, "Bruno", {"ACME", "Acme", "Beta", ""}, "  crecer ");
    agregar(3, "ana", {"A"}, "VIZAZIZO");
    agregar(2, "", {"Z"}, "CRECER");
    b.poner(filas);
    auto& p = b.crear();
    p.cargar_desde_controlador();
    using Par = std::pair<QString, QString>;
    // By count, then folded name; Ana and ana tie and keep the universe's order
    // (equal score and client: the higher id first, so ana's rows lead).
    const std::vector<Par> esperadas{{"BRUNO", "Bruno"}, {"ANA", "ana"}, {"ANA", "Ana"}, {"CARLA", "carla"}};
    EXPECT_EQ(tarjetas(p), esperadas);
    // Bruno's card: ACME and Acme are one client, an empty client is none; lower-case
    // "crecer" with blanks counts as CRECER.
    auto* bruno = qobject_cast<uo::TarjetaResponsableResumen*>(p.layout_responsables->itemAt(0)->widget());
    ASSERT_NE(bruno, nullptr);
    QStringList textos;
    for (auto* l : bruno->findChildren<QLabel*>()) textos << l->text();
    EXPECT_EQ(textos, (QStringList{"BRUNO", "5 oportunidades · 2 clientes", "● 0", "● 0", "● 5", "● 0"}));
    // State cards: titles upper-cased, counts over the whole universe.
    EXPECT_EQ(p.tarjetas_estado["POR_ASIGNAR"]->findChildren<QLabel*>().front()->text(), QStringLiteral("POR ASIGNAR"));
    EXPECT_EQ(p.kpis["POR_ASIGNAR"]->text(), QStringLiteral("2"));
    // 3 + 3 + 5 + 3 assigned rows. None of them has a state, so an assigned case with an empty
    // state counts as open.
    EXPECT_EQ(p.kpis["CON_RESPONSABLE"]->text(), QStringLiteral("14"));  // assigned and open, whatever their state
    // Filtering changes neither the strip nor the counts.
    p.responsable_filtro->setCurrentIndex(p.responsable_filtro->findData(QStringLiteral("carla")));
    EXPECT_EQ(pv::filas(p.tabla), 3);
    // Cards replaced during a repaint may go away only when the event loop runs, so the strip is
    // read after that.
    QCoreApplication::processEvents();
    EXPECT_EQ(tarjetas(p), esperadas);
    EXPECT_EQ(p.kpis["POR_ASIGNAR"]->text(), QStringLiteral("2"));
}

// Checks the reading as text, without a panel at first. Four rows cover an unassigned case, an
// overdue one, a postponed one without a date and one with an unknown state. Every text that comes
// from data carries characters that HTML would interpret, so a missing escape shows up as a
// missing fragment.
TEST(PanelOportunidadesLectura, BloquesEscapadosSegunElEstado) {
    const std::string hoy = "2024-06-15";
    op::ResumenSeguimiento sin_movimientos;
    op::ResumenSeguimiento uno;
    uno.movimientos = 1;
    uno.fecha = "03/06/2024";
    uno.situacion = "Llamó \"ok\" & <nota>";
    op::Fila pospuesta{caso(2, "Beta", 70, "Ana", "POSPUESTO"), {}};
    op::Fila vencida{caso(3, "Gamma", 70, "Ana", "EN_GESTION"), {}};
    // One day before hoy. A case in EN_GESTION whose next date has passed is shown as VENCIDA, and
    // the ISO date is printed as 14/06/2024.
    vencida.fila.poner("proxima_gestion", t("2024-06-14"));
    vencida.capa.ejecutivo_v33 = core::servicios::equipo_capas::ResumenEjecutivo{};
    vencida.capa.ejecutivo_v33->alcance = "Cae 30% <90d>";
    // A state the panel does not know is shown as it stands, and the advice on what follows is the
    // one for a lost case.
    op::Fila rara{caso(4, "Delta", 70, "Ana", "RARO"), {}};
    // PENDIENTE without a responsible must read POR ASIGNAR. The score 86.5 prints as 86, the even
    // neighbour, and the amount 1234567.8 as 1,234,568 with no decimals.
    op::Fila sin_asignar{caso(1, "A & <B> \"C\" 'D'", 86.5, "", "PENDIENTE", "CRECER"), {}};
    sin_asignar.fila.poner("importe_referencia", Valor{1234567.8});
    struct Caso {
        const op::Fila* fila;
        const op::ResumenSeguimiento* seguimiento;
        std::vector<const char*> contiene;
    };
    const std::vector<Caso> casos{
        {&sin_asignar,
         &sin_movimientos,
         {"<div style=\"font-size:18px;font-weight:800;\">A &amp; &lt;B&gt; &quot;C&quot; &#x27;D&#x27;</div>",
          "<div style=\"color:#776A83;margin-bottom:10px;\">Familia: CRECER · Score 86/100</div>",
          "<p>Señal &lt;x&gt;</p>", "<p>Score 86/100 · referencia comercial 1,234,568.</p>",
          "<td><b>Responsable</b><br>Por asignar</td><td><b>Estado actual</b><br>POR ASIGNAR</td>"
          "<td><b>Próxima gestión</b><br>—</td>",
          "<div style=\"color:#776A83;margin-top:5px;\">0 movimientos registrados · Último movimiento: —</div>",
          "<div style=\"background:#F7F3FB;padding:9px;border-radius:7px;\">Sin comentario registrado</div>",
          ">Asigna un responsable y define el estado inicial de la gestión.</div>"}},
        {&vencida,
         &uno,
         {"<p>Cae 30% &lt;90d&gt;</p>", "<br>VENCIDA</td>", "<br>14/06/2024</td>",
          "Llamó &quot;ok&quot; &amp; &lt;nota&gt;</div>", "1 movimiento registrado · Último movimiento: 03/06/2024",
          ">La fecha comprometida ya venció. Revisa el caso y registra qué ocurrió.</div>"}},
        {&pospuesta,
         &sin_movimientos,
         {"<br>POSPUESTA</td>", "<br>—</td>", ">Retomar la oportunidad en la fecha acordada: —.</div>"}},
        {&rara,
         &sin_movimientos,
         {"<br>RARO</td>", ">La oportunidad fue cerrada como perdida; conserva su historial para referencia.</div>"}},
    };
    for (std::size_t i = 0; i < casos.size(); ++i) {
        const std::string html =
            uo::lectura_comercial(*casos[i].fila, "Señal <x>", *casos[i].seguimiento, hoy).toStdString();
        for (const char* parte : casos[i].contiene)
            EXPECT_NE(html.find(parte), std::string::npos) << i << ": " << parte;
        // One document: opened once, ten more lines indented by eight blanks, the four headings in order.
        EXPECT_EQ(html.rfind("<html><body style=\"font-family:", 0), 0u) << i;
        std::size_t lineas = 0;
        for (std::size_t k = html.find("\n        "); k != std::string::npos; k = html.find("\n        ", k + 1))
            ++lineas;
        EXPECT_EQ(lineas, 10u) << i;
        // Each heading must lie after the one before it, so both a missing heading and two
        // exchanged ones fail.
        std::size_t previo = 0;
        for (const char* titulo : {"Qué detectó DORVA", "Por qué importa", "Situación actual", "Qué sigue"}) {
            const std::size_t k =
                html.find(std::string("<p style=\"font-weight:800;color:#684292;\">") + titulo + "</p>");
            ASSERT_NE(k, std::string::npos) << titulo;
            EXPECT_GT(k, previo) << titulo;
            previo = k;
        }
        EXPECT_TRUE(html.ends_with("</body></html>")) << i;
    }
    EXPECT_EQ(uo::lectura_vacia().toStdString(),
              "<p style=\"color:#7D7286;\">Selecciona una oportunidad para revisar quién la atiende y qué sigue.</p>");

    // In the panel the client reads literally.
    Banco b;
    b.poner({sin_asignar.fila});
    auto& p = b.crear();
    p.cargar_desde_controlador();
    EXPECT_TRUE(p.det->toPlainText().startsWith(QStringLiteral("A & <B> \"C\" 'D'")));
    p.buscar->setText(QStringLiteral("nada así"));
    // Repaints at once instead of waiting for the search pause. With no row left, the current case
    // must be cleared as well as the text, or the actions would still apply to a case that is no
    // longer listed.
    p.actualizar();
    EXPECT_FALSE(p.actual);
    EXPECT_EQ(p.det->toPlainText(),
              QStringLiteral("Selecciona una oportunidad para revisar quién la atiende y qué sigue."));
}

// Saving and withdrawing through the store's own services.
TEST(PanelOportunidadesAlmacen, GuardarCondicionRechazadaYRetirar) {
    // The store has to exist before any real service runs, and its rows are the ones the saves
    // below refer to, so the panel's rows take their ids from it.
    pruebas::seguimiento::Almacen a;
    const std::int64_t run = a.ejecucion("2024-05-31");
    const std::int64_t id1 = a.oportunidad({.ejecucion = run, .cliente = 1, .familia = "RECUPERAR"});
    const std::int64_t id2 =
        a.oportunidad({.ejecucion = run, .cliente = 1, .familia = "VIZAZIZO", .detector = "BRECHA DE PRECIO"});
    Banco b;
    b.servicios_reales = true;
    Registro r1 = caso(id1, "Cliente Uno", 90, "", "", "RECUPERAR");
    // The store builds its key from the client and the family, here client 1, so the key that caso
    // makes from the case id is replaced.
    r1.poner("clave_oportunidad", t("1::RECUPERAR"));
    Registro r2 = caso(id2, "Cliente Uno", 80, "", "", "VIZAZIZO");
    r2.poner("clave_oportunidad", t("1::VIZAZIZO"));
    r2.poner("detector", t("BRECHA DE PRECIO"));  // admits a condition; no client id: the condition is refused
    b.poner({r1, r2});
    auto& p = b.crear();
    p.cargar_desde_controlador();

    ASSERT_TRUE(p.enfocar_oportunidad({{"oportunidad_id", Valor{id1}}}));
    b.en_dialogo = [](uo::DialogoAsignarOportunidad& d) {
        // The blanks around the name must be gone in the notice, the table cell and the card.
        d.responsable->setEditText(QStringLiteral(" Ana "));
        d.botones[1].second->setChecked(true);  // EN_GESTION
        d.comentario->setPlainText(QStringLiteral("Primera llamada"));
    };
    p.asignar();
    ASSERT_FALSE(b.mensajes.empty());
    EXPECT_EQ(b.mensajes.back().titulo, QStringLiteral("Oportunidad actualizada"));
    EXPECT_EQ(b.mensajes.back().texto, QStringLiteral("Ana · EN GESTIÓN"));
    EXPECT_EQ(b.celda(pv::fila_actual(p.tabla), 3), QStringLiteral("Ana"));
    EXPECT_EQ(b.celda(pv::fila_actual(p.tabla), 4), QStringLiteral("EN GESTIÓN"));
    EXPECT_EQ(a.contar("SELECT COUNT(*) FROM equipo_asignaciones WHERE accion = 'ASIGNAR'"), 1);
    // The summary was dropped and read again from the store.
    EXPECT_TRUE(p.det->toPlainText().contains(QStringLiteral("Primera llamada")));
    EXPECT_TRUE(p.det->toPlainText().contains(QStringLiteral("1 movimiento registrado")));
    EXPECT_EQ(tarjetas(p), (std::vector<std::pair<QString, QString>>{{"ANA", "Ana"}}));

    ASSERT_TRUE(p.enfocar_oportunidad({{"oportunidad_id", Valor{id2}}}));
    b.mensajes.clear();
    b.en_dialogo = [](uo::DialogoAsignarOportunidad& d) {
        d.responsable->setEditText(QStringLiteral("Bruno"));
        d.botones[3].second->setChecked(true);  // HECHO
        d.guardar_condicion->setChecked(true);
        d.motivo_condicion->setPlainText(QStringLiteral("Precio pactado"));
    };
    p.asignar();
    ASSERT_EQ(b.mensajes.size(), 2u);
    EXPECT_EQ(b.mensajes[0].titulo, QStringLiteral("Gestión guardada · condición no guardada"));
    EXPECT_EQ(b.mensajes[0].texto,
              QStringLiteral("La oportunidad quedó actualizada, pero no se pudo guardar la "
                             "condición comercial: La oportunidad no tiene cliente identificable."));
    EXPECT_EQ(b.mensajes[1].texto, QStringLiteral("Bruno · HECHA"));
    // One follow-up for each of the two saves. The second is kept although its condition was
    // refused.
    EXPECT_EQ(a.contar("SELECT COUNT(*) FROM seguimiento"), 2);

    ASSERT_TRUE(p.enfocar_oportunidad({{"oportunidad_id", Valor{id1}}}));
    p.retirar();
    EXPECT_EQ(b.celda(pv::fila_actual(p.tabla), 3), QStringLiteral("Por asignar"));
    EXPECT_EQ(b.celda(pv::fila_actual(p.tabla), 4), QStringLiteral("POR ASIGNAR"));
    EXPECT_EQ(a.contar("SELECT COUNT(*) FROM equipo_asignaciones WHERE accion = 'RETIRAR'"), 1);
    QCoreApplication::processEvents();  // the old cards go; Bruno's case is closed, no work of his
    EXPECT_TRUE(tarjetas(p).empty());
    // Two saves and one withdrawal, each reported once to the host; the local copy in the next
    // line is updated the same number of times.
    EXPECT_EQ(b.avisos_gestion, 3);
    EXPECT_EQ(b.copias_locales, 3);

    b.mensajes.clear();
    p.historial();
    ASSERT_EQ(b.mensajes.size(), 1u);
    const QString h = b.mensajes[0].texto;
    // The history lists the responsibles first and the managements after. The withdrawal is
    // followed by the assignment, and the assignment closes its section, so the newest entry
    // stands on top.
    EXPECT_TRUE(h.startsWith(QStringLiteral("RESPONSABLES\n"))) << h.toStdString();
    EXPECT_TRUE(h.contains(QStringLiteral(" · Responsable retirado · Sin responsable\n"))) << h.toStdString();
    EXPECT_TRUE(h.contains(QStringLiteral(" · Responsable asignado · Ana\n\nGESTIONES\n"))) << h.toStdString();
    EXPECT_TRUE(h.contains(QStringLiteral(" · EN GESTIÓN · Primera llamada"))) << h.toStdString();
}

// A seller's HECHO right after DORVA's closure, saved through the window's
// dialog, is a word on the closure: it names who said it, writes no
// assignment, leaves the owner and the closure as they were and manages
// nothing; another seller's word and then the case's own seller's alike.
TEST(PanelOportunidadesAlmacen, UnHechoTrasElCierreDeDorvaNoAsignaNiCambiaElResponsable) {
    namespace so = core::servicios::seguimiento_orbel;
    namespace cc = core::servicios::ciclo_casos;
    pruebas::seguimiento::Almacen a;
    const std::int64_t id = a.oportunidad({.ejecucion = a.ejecucion("2024-05-31"), .cliente = 1});
    // Ana worked it; DORVA closed it with the client's purchase.
    core::servicios::oportunidades_unificadas::guardar_asignacion_y_estado(1, id, "Ana", "EN_GESTION", "Llamada");
    {
        // Written under the automatic user and with an imported sale as its origin, which is what
        // makes this closure count as the system's and not as a person's.
        so::Gestion g;
        g.usuario = t(so::USUARIO_AUTOMATICO);
        g.origen = t("VENTA_IMPORTADA");
        pruebas::registrar_gestion(a.con, id, t("HECHO"), g);
    }
    Banco b;
    b.servicios_reales = true;
    // The panel's row already shows the case as closed and still Ana's, which is the state the
    // store is in at this point.
    b.poner({caso(id, "Cliente Uno", 90, "Ana", "HECHO")});
    auto& p = b.crear();
    p.cargar_desde_controlador();
    // Bruno speaks first and Ana second. Both passes expect the same result, so the first word
    // must leave the closure standing for the next one to confirm.
    for (const char* quien : {"Bruno", "Ana"}) {
        SCOPED_TRACE(quien);
        ASSERT_TRUE(p.enfocar_oportunidad({{"oportunidad_id", Valor{id}}}));
        b.mensajes.clear();
        b.en_dialogo = [quien](uo::DialogoAsignarOportunidad& d) {
            d.responsable->setEditText(QString::fromUtf8(quien));
            d.botones[3].second->setChecked(true);  // HECHO
        };
        p.asignar();
        ASSERT_FALSE(b.mensajes.empty());
        EXPECT_EQ(b.mensajes.back().titulo, QStringLiteral("Oportunidad actualizada"));
        EXPECT_EQ(b.mensajes.back().texto,
                  QString::fromUtf8(quien) +
                      QStringLiteral(" · HECHA · confirma el cierre automático de DORVA; no cambia el responsable."));
        // The single assignment is the one made when Ana first worked the case; neither pass may
        // add another.
        EXPECT_EQ(a.contar("SELECT COUNT(*) FROM equipo_asignaciones WHERE accion = 'ASIGNAR'"), 1);
        EXPECT_EQ(b.celda(pv::fila_actual(p.tabla), 3), QStringLiteral("Ana"));
        const std::string clave = "1::RECUPERAR";
        // Built again in each pass, after the save, so that it reads what was just written.
        const cc::LectorCasos casos(a.con, 1, clave);
        EXPECT_TRUE(cc::cerrado_por_el_sistema(casos.caso(clave)));
        // The highest follow-up id is the entry this pass has saved, and it must be classed as a
        // word on the closure.
        EXPECT_TRUE(casos.palabra_sobre_cierre(clave, a.contar("SELECT MAX(seguimiento_id) FROM seguimiento")));
        EXPECT_EQ(cc::responsable_del_episodio(a.con, casos, clave), std::optional<std::string>("Ana"));
    }
    // Stored as no management: every reader of follow-up kinds reads it so.
    EXPECT_EQ(a.contar("SELECT COUNT(*) FROM seguimiento_detalles WHERE tipo_contacto = 'PALABRA_SOBRE_CIERRE'"), 2);
}

// A postponement date typed into the dialog is the date the follow-up
// writer stores; a past one, and one more than ten years away, are refused
// with their reasons and nothing is written. Past and far are the program's
// clock's, here years away from the machine's.
TEST(PanelOportunidadesAlmacen, LaFechaEscritaEsLaGuardada) {
    // Has to be in place before the panel and the dialog ask for today. It is declared first, so
    // it also outlives them.
    pruebas::RelojFijo reloj(core::plataforma::Fecha(2031, 5, 10));
    const QDate hoy(2031, 5, 10);
    pruebas::seguimiento::Almacen a;
    const std::int64_t id = a.oportunidad({.ejecucion = a.ejecucion("2024-05-31"), .cliente = 1});
    Banco b;
    b.servicios_reales = true;
    Registro r = caso(id, "Cliente Uno", 90);
    r.poner("clave_oportunidad", t("1::RECUPERAR"));
    b.poner({r});
    auto& p = b.crear();
    p.cargar_desde_controlador();
    // The dates are 28/05/2031, 07/05/2031 and 10/05/2061. The valid one goes first, so the single
    // row counted at the end also proves that the two refused dates wrote nothing over or beside
    // it.
    const QDate futura = hoy.addDays(18), pasada = hoy.addDays(-3), lejana = hoy.addYears(30);
    const std::map<QDate, QString> rechazos{
        {pasada, QStringLiteral("La próxima gestión no puede quedar en el pasado.")},
        {lejana, "La fecha " + lejana.toString(QStringLiteral("dd/MM/yyyy")) +
                     " no es válida: su año queda a más de diez años de hoy. Escríbela completa como dd/mm/aaaa."}};
    for (const QDate& fecha : {futura, pasada, lejana}) {
        SCOPED_TRACE(fecha.toString(Qt::ISODate).toStdString());
        ASSERT_TRUE(p.enfocar_oportunidad({{"oportunidad_id", Valor{id}}}));
        b.mensajes.clear();
        b.en_dialogo = [&fecha](uo::DialogoAsignarOportunidad& d) {
            d.responsable->setEditText(QStringLiteral("Ana"));
            // Picked by its code rather than its position. The date field is disabled until the
            // case is postponed, so this must come before any typing.
            for (auto& [codigo, boton] : d.botones)
                if (codigo == "POSPUESTO") boton->setChecked(true);
            // Key events need a window that is really shown. Focus then arrives as if by the Tab
            // key, so typing starts at the day, and the digits go through the field's own parsing
            // instead of being set directly.
            d.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
            d.fecha->setFocus(Qt::TabFocusReason);
            QTest::keyClicks(d.fecha, fecha.toString(QStringLiteral("dd/MM/yyyy")));
        };
        p.asignar();
        if (const auto it = rechazos.find(fecha); it != rechazos.end()) {
            ASSERT_FALSE(b.mensajes.empty());
            EXPECT_EQ(b.mensajes.back().texto, it->second);
        }
    }
    // The typed date, stored as typed; the refused ones before any write.
    EXPECT_EQ(a.contar("SELECT COUNT(*) FROM seguimiento"), 1);
    EXPECT_EQ(a.valor("SELECT fecha_proxima_gestion FROM seguimiento"), t(futura.toString(Qt::ISODate).toStdString()));
}

// An exception that leaves a slot would travel through Qt's event handling, which does not support
// it. The panel must turn it into a critical notice and also give the table back its updates and
// signals, or it would stay frozen after one failed repaint.
TEST(PanelOportunidadesUi, UnaFallaDeRepintadoNoSaleDelSlot) {
    Banco b;
    b.poner({caso(1, "Acme", 90)});
    auto& p = b.crear();
    p.cargar_desde_controlador();
    // Replaced after a good first load, so the failure comes from the repaint alone. The return
    // type is written out because a body that only throws would be deduced as void and would not
    // fit the service.
    p.servicios.observacion = [](const op::Fila&) -> std::string { throw core::plataforma::ErrorValor("sin señal"); };
    p.estado_filtro->setCurrentIndex(1);  // the combo's slot repaints and fails
    ASSERT_EQ(b.mensajes.size(), 1u);
    EXPECT_EQ(b.mensajes[0].icono, QMessageBox::Critical);
    EXPECT_EQ(b.mensajes[0].texto, QStringLiteral("sin señal"));
    EXPECT_TRUE(p.tabla->updatesEnabled());
    EXPECT_FALSE(p.tabla->signalsBlocked());
}

}  // namespace

// A save refused only because the store's start-up check has not answered
// opens the dialog again with what was typed; the next save stores it. Any
// other refusal closes it, as before.
TEST(PanelOportunidadesUi, UnGuardadoRechazadoMientrasSeVerificaDejaElDialogoConLoEscrito) {
    Banco b;
    b.poner({caso(1, "Acme", 90)});
    auto& p = b.crear();
    p.cargar_desde_controlador();
    // The error for each save in order, with an empty text meaning success. The list has two
    // entries and is read with at(), so an unexpected third attempt throws instead of passing
    // unnoticed.
    std::vector<std::string> error_de_cada_guardado{std::string(core::bootstrap_bd::MENSAJE_VERIFICANDO), ""};
    std::vector<std::string> comentarios;
    p.servicios.guardar = [&](std::int64_t, std::int64_t, const std::string& responsable, const std::string& estado,
                              const std::string& comentario, const std::optional<std::string>&) {
        // Recorded before the possible throw, so refused attempts are counted too and the same
        // comment must appear twice.
        comentarios.push_back(comentario);
        const std::string error = error_de_cada_guardado.at(comentarios.size() - 1);
        if (!error.empty()) throw core::plataforma::ErrorEjecucion(error);
        core::servicios::oportunidades_unificadas::ResultadoAsignacion r;
        r.responsable = responsable;
        r.estado = estado;
        return r;
    };
    int abiertos = 0;
    QString visto;
    b.en_dialogo = [&](uo::DialogoAsignarOportunidad& d) {
        // The first opening types the entries; later ones just look at what the dialog already
        // holds. If the panel opened an empty dialog, visto would be empty.
        if (abiertos++ == 0) {
            d.responsable->setEditText(QStringLiteral("Ana"));
            d.comentario->setPlainText(QStringLiteral("Llamar el lunes temprano"));
        } else {
            visto = d.comentario->toPlainText();
        }
    };
    p.asignar();
    EXPECT_EQ(abiertos, 2);
    EXPECT_EQ(visto, QStringLiteral("Llamar el lunes temprano"));
    EXPECT_EQ(comentarios, (std::vector<std::string>{"Llamar el lunes temprano", "Llamar el lunes temprano"}));
    EXPECT_EQ(op::texto(p.filas[0]->fila["responsable"]), "Ana");
    ASSERT_FALSE(b.mensajes.empty());
    EXPECT_EQ(b.mensajes.back().titulo, QStringLiteral("Oportunidad actualizada"));

    // A different error on the first attempt. The second entry would let a retry succeed, so a
    // single opening proves that the panel did not try again.
    error_de_cada_guardado = {"Base de datos dañada", ""};
    comentarios.clear();
    abiertos = 0;
    p.asignar();
    EXPECT_EQ(abiertos, 1);
    EXPECT_EQ(b.mensajes.back().titulo, QStringLiteral("No se pudo guardar"));
}

// A save refused because another process holds the store's integrity record
// past the wait keeps what was typed: the notice says why, the dialog opens
// again filled, and once the record is free the same entries are saved.
TEST(PanelOportunidadesAlmacen, UnGuardadoRechazadoPorElRegistroRetenidoConservaElDialogo) {
    namespace reg = core::bootstrap_bd::registro;
    pruebas::seguimiento::Almacen a;
    const std::int64_t id = a.oportunidad({.ejecucion = a.ejecucion("2024-05-31"), .cliente = 1});
    Banco b;
    b.servicios_reales = true;
    Registro r = caso(id, "Cliente Uno", 90);
    r.poner("clave_oportunidad", t("1::RECUPERAR"));
    b.poner({r});
    auto& p = b.crear();
    p.cargar_desde_controlador();
    ASSERT_TRUE(p.enfocar_oportunidad({{"oportunidad_id", Valor{id}}}));
    // Shortens the wait for the record's lock, so that the refusal comes after about 300
    // milliseconds.
    reg::detalle::fijar_espera_registro_ms(300);
    // Another DORVA process holds the record's lock (its own open of the file).
    int otro = ::open(reg::ruta_registro(core::database::DB_PATH()).c_str(), O_RDWR | O_CREAT, 0644);
    ASSERT_GE(otro, 0);
    // A flock lock belongs to the open file description, so this separate open conflicts with the
    // store's own even inside one process, just as another process would.
    ASSERT_EQ(::flock(otro, LOCK_EX), 0);
    std::vector<QString> vistos;
    b.en_dialogo = [&](uo::DialogoAsignarOportunidad& d) {
        if (vistos.empty()) {
            d.responsable->setEditText(QStringLiteral("Ana"));
            d.botones[1].second->setChecked(true);  // EN_GESTION
            d.comentario->setPlainText(QStringLiteral("Llamar el lunes temprano"));
        } else if (otro >= 0) {
            ::close(otro);  // the other process lets it go
            // Marks the descriptor as closed. Closing it released the lock, and the mark keeps the
            // cleanup after asignar from closing the same number again.
            otro = -1;
        }
        // Noted after the fields are filled on the first opening and untouched on the second, so
        // two equal entries mean that the name, the state and the comment all survived the
        // refusal.
        vistos.push_back(d.responsable->currentText() + " | " + QString::fromStdString(d.estado()) + " | " +
                         d.comentario->toPlainText());
    };
    p.asignar();
    reg::detalle::fijar_espera_registro_ms(0);
    // Needed when the dialog did not open a second time: the lock would otherwise stay held after
    // this test.
    if (otro >= 0) ::close(otro);
    const QString lleno = QStringLiteral("Ana | EN_GESTION | Llamar el lunes temprano");
    EXPECT_EQ(vistos, (std::vector<QString>{lleno, lleno}));
    ASSERT_EQ(b.mensajes.size(), 2u);
    EXPECT_EQ(b.mensajes[0].titulo, QStringLiteral("No se pudo guardar"));
    EXPECT_TRUE(b.mensajes[0].texto.contains(QStringLiteral("no se leyó ni se guardó nada")))
        << b.mensajes[0].texto.toStdString();
    EXPECT_EQ(b.mensajes[1].titulo, QStringLiteral("Oportunidad actualizada"));
    // Exactly one row: the refused attempt stored nothing and the repeated one was saved once.
    EXPECT_EQ(a.contar("SELECT COUNT(*) FROM seguimiento WHERE comentario='Llamar el lunes temprano'"), 1);
}

// The superseded AGENDA screen: construction, reception, filters, trays and priorities,
// the decision operations and their writes, the workers and the deferred close; the
// management dialog.
#include <gtest/gtest.h>

#include <QApplication>
#include <QBrush>
#include <QSignalSpy>
#include <QTextBrowser>

#include <atomic>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/plataforma/errores.hpp"
#include "ui/agenda/agenda.hpp"
#include "ui/agenda/dialogo_gestion.hpp"
#include "ui/agenda/dialogos.hpp"
#include "ui/agenda/pantalla_agenda_v3.hpp"
#include "ui/soporte_pantallas.hpp"
#include "soporte/reloj.hpp"

namespace {

namespace ag = core::servicios::agenda;
namespace ex = core::servicios::agenda_seguimiento_explicable;
using core::plataforma::Columna;
using core::plataforma::Fecha;
using core::plataforma::Registro;
using core::plataforma::Tabla;
using core::plataforma::Valor;
using ui::agenda::DialogoGestion;
using ui::agenda::PantallaAgendaV3;
using S = std::string;
using Lectura = core::servicios::historial_agenda::LecturaHistorial;

// Tests fill this by position, so the field order matters: {"GAMMA", "PROXIMA GESTION", 3, 60,
// "CRECER"} sets the first five and leaves the row not historic, with no responsible and with a
// management record. A new field belongs at the end, or the existing lists shift.
struct Acc {
    S cliente;
    S grupo = "ACTUAR HOY";
    std::int64_t id = 1;
    double score = 50;
    S familia = "RECUPERAR";
    bool historica = false;
    S responsable;  // of the management record and of the row
    S fuera;        // motivo_fuera_agenda
    // When false, the row still gets an entry in operaciones, but that entry's registro stays at
    // its default.
    bool con_op = true;
};

// Turns the short rows into the column table the screen reads plus a parallel list of operations.
// Both are filled in the same pass, so operaciones[i] belongs to table row i; skipping an entry
// for one row would shift the rest.
core::servicios::agenda_v3_modelo::RegistrosV3 preparados(const std::vector<Acc>& acciones) {
    core::servicios::agenda_v3_modelo::RegistrosV3 r;
    std::vector<S> clientes, grupos, familias, responsables, fuera;
    std::vector<std::int64_t> ids, clientes_id;
    std::vector<double> scores;
    std::vector<bool> historicas;
    for (const auto& a : acciones) {
        clientes.push_back(a.cliente);
        grupos.push_back(a.grupo);
        familias.push_back(a.familia);
        responsables.push_back(a.responsable);
        fuera.push_back(a.fuera);
        ids.push_back(a.id);
        // The client id is ten times the opportunity id, so id 3 gives client 30 and the two
        // differ for each row used here.
        clientes_id.push_back(a.id * 10);
        scores.push_back(a.score);
        historicas.push_back(a.historica);
        ex::GestionAgenda g;
        // The responsible goes into the record as well as into the row's own column, because the
        // screen shows the name in the table while withdrawal depends on the management record.
        if (a.con_op) g.registro = Registro{{"oportunidad_id", Valor{a.id}}, {"responsable", Valor{a.responsable}}};
        r.operaciones.push_back(g);
    }
    r.tabla.agregar_columna("cliente", Columna(clientes));
    r.tabla.agregar_columna("grupo_agenda", Columna(grupos));
    r.tabla.agregar_columna("oportunidad_id", Columna(ids));
    r.tabla.agregar_columna("cliente_id_orbel", Columna(clientes_id));
    r.tabla.agregar_columna("score_orbel", Columna(scores));
    r.tabla.agregar_columna("familia_v3", Columna(familias));
    r.tabla.agregar_columna("es_historica_v3", Columna(historicas));
    r.tabla.agregar_columna("responsable_gestion", Columna(responsables));
    r.tabla.agregar_columna("motivo_fuera_agenda", Columna(fuera));
    return r;
}

// Builds a finished load result that a test passes straight to recibir_agenda, with no worker
// involved. The total counts the active rows alone, so three active and one postponed action read
// as 3 acciones. The default cut is two days before the management date, which is where the two
// days of age in the context text come from.
ui::agenda::ResultadoCargaPtr resultado(const std::vector<Acc>& activos, const std::vector<Acc>& fuera = {},
                                        S corte = "2025-03-10") {
    auto r = std::make_shared<ag::ResultadoCargaAgenda>();
    r->agenda.fecha_corte = corte;
    r->agenda.fecha_gestion = "2025-03-12";
    r->agenda.resumen.total = static_cast<std::int64_t>(activos.size());
    r->registros_v3 = preparados(activos);
    r->fuera_v3 = preparados(fuera);
    return r;
}

// Loader services whose base read the test controls (counted; optionally blocked or failing).
struct Base {
    // The counters are atomic because the loader raises them from its worker while the test reads
    // them from its own thread.
    std::atomic<int> lecturas{0};
    std::atomic<int> forzadas{0};
    // A default shared_future is not valid, so reads pass straight through until a test assigns
    // one. Assign it before cargar(), since the worker reads this member without a lock.
    std::shared_future<void> bloqueo;
    std::atomic<bool> en_lectura{false};
    // Checked before sin_ejecucion, so while a text is set here the no-analysis case cannot be
    // reached.
    std::optional<S> fallo;
    bool sin_ejecucion = false;
};

// Only the base read has behaviour; the remaining services return empty values. A load that
// succeeds therefore brings an agenda with dates but no actions, and tests that go on working
// after one must receive their rows again. The captured shared_ptr keeps Base alive for as long as
// a service copy exists.
ag::ServiciosCarga servicios(std::shared_ptr<Base> base) {
    ag::ServiciosCarga s;
    s.agenda = [base](std::int64_t, bool forzar) {
        ++base->lecturas;
        if (forzar) ++base->forzadas;
        base->en_lectura = true;
        // The order lets a test combine both controls: the read is counted at once, waits for the
        // release and only then fails. The deferred close test relies on this to make a load fail
        // after the close was requested.
        if (base->bloqueo.valid()) base->bloqueo.wait();
        if (base->fallo) throw core::plataforma::ErrorEjecucion(*base->fallo);
        if (base->sin_ejecucion)
            throw core::servicios::dashboard_orbel::SinEjecucion(
                core::servicios::dashboard_orbel::MotivoSinEjecucion::sin_analisis);
        core::servicios::agenda_comercial_orbel::ResultadoAgenda r;
        r.fecha_corte = "2025-03-10";
        r.fecha_gestion = "2025-03-12";
        return r;
    };
    s.contexto_economico = [](std::int64_t, const S&, const Lectura&) {
        return core::servicios::valor_cliente_agenda_v3::ContextoEconomico{};
    };
    s.cartera = [](std::int64_t, const S&, const Lectura&) {
        return core::servicios::cartera_agenda_torvane_v3::CarteraAgenda{};
    };
    s.inteligencia = [](std::int64_t) { return ex::InteligenciaAgenda{}; };
    s.agenda_v6 = [](const auto&, const auto&, std::int64_t, const S&, const S&) {
        return core::servicios::agenda_v6_modelo::ResultadoAgendaV6{};
    };
    s.universo = [](const ag::Registros&, const ag::Registros&, std::int64_t, const S&) { return ag::Registros{}; };
    return s;
}

// Holds what the screen wrote and what the fake services should answer. An assignment is stored as
// company, opportunity, responsible and note.
struct Escrituras {
    std::vector<std::pair<Valor, ag::ValoresGestion>> gestiones;
    std::vector<std::tuple<std::int64_t, std::int64_t, S, S>> asignaciones;
    std::optional<S> fallo_gestion, fallo_asignacion, fallo_historial;
    std::vector<S> vendedores;
    std::vector<Registro> historial;
};

// The services look into the shared record at each call, so a test can change sellers, history or
// failures after the screen is built. Each write throws before it stores anything, so a refused
// write leaves the recorded list as it was.
ag::ServiciosGestionV3 gestion(std::shared_ptr<Escrituras> e) {
    ag::ServiciosGestionV3 g;
    g.registrar = [e](const Valor& id, const ag::ValoresGestion& v) -> std::int64_t {
        if (e->fallo_gestion) throw core::plataforma::ErrorValor(*e->fallo_gestion);
        e->gestiones.emplace_back(id, v);
        return 1;
    };
    g.historial = [e](const Valor&) {
        if (e->fallo_historial) throw core::plataforma::ErrorValor(*e->fallo_historial);
        return e->historial;
    };
    g.vendedores = [e](std::int64_t) { return e->vendedores; };
    g.asignar = [e](std::int64_t empresa, std::int64_t id, const S& responsable, const S& nota) {
        if (e->fallo_asignacion) throw core::plataforma::ErrorValor(*e->fallo_asignacion);
        e->asignaciones.emplace_back(empresa, id, responsable, nota);
    };
    return g;
}

// The screen's callbacks capture this fixture, so the screen must be destroyed first. Each test
// keeps it in a local unique_ptr, which ends before the fixture does.
struct AgendaV3 : ::testing::Test {
    std::shared_ptr<Base> base = std::make_shared<Base>();
    std::shared_ptr<Escrituras> escrituras = std::make_shared<Escrituras>();
    // Each entry is the title and the text joined by " | ", the form the expectations compare.
    std::vector<QString> avisos;
    std::vector<QString> dialogos;    // window titles
    // Filled only for dialogs that contain a text browser, so this list can be shorter than
    // dialogos and its indexes need not match.
    std::vector<QString> documentos;  // text of the dialog's browser
    // Plays the user's answer to a dialog. Left empty, each dialog counts as cancelled.
    std::function<int(QDialog*)> al_mostrar;

    // The evidence read the screen gets through its constructor (the store's when empty).
    ui::agenda::ServicioEvidencia evidencia_leida;
    // The returned function looks up evidencia_leida when it is called, not when the screen is
    // built, so a test can set its own read after crear(). Set it before opening the evidence,
    // because the lookup happens as part of the consult.
    ui::agenda::ServicioEvidencia servicio_evidencia() {
        return [this](std::int64_t e, std::int64_t c, const std::optional<S>& k) {
            return (evidencia_leida ? evidencia_leida : ui::agenda::servicio_evidencia_predeterminado())(e, c, k);
        };
    }

    // The first argument, 1, comes back as the company in the recorded assignments. Warnings and
    // dialogs are redirected to the fixture's lists, since a real modal window would wait for a
    // user and stop the test.
    std::unique_ptr<PantallaAgendaV3> crear() {
        auto p = std::make_unique<PantallaAgendaV3>(1, nullptr, false, servicios(base), gestion(escrituras),
                                                    servicio_evidencia());
        // Fixes the screen's today to the management date that resultado uses, so the outcome does
        // not depend on the day of the run.
        p->hoy = [] { return Fecha(2025, 3, 12); };
        p->avisar = [this](QMessageBox::Icon, const QString& t, const QString& x) { avisos.push_back(t + " | " + x); };
        p->mostrar_dialogo = [this](QDialog* d) {
            dialogos.push_back(d->windowTitle());
            if (auto* b = d->findChild<QTextBrowser*>()) documentos.push_back(b->toPlainText());
            return al_mostrar ? al_mostrar(d) : int(QDialog::Rejected);
        };
        return p;
    }
};

// The rows are chosen to tell the filters apart: only ALFA has a responsible, only BETA is
// historic, and BETA and GAMMA share a family. With the default portfolio the table holds ALFA in
// row 0 and GAMMA in row 1.
const std::vector<Acc> TRES{{"ALFA", "ACTUAR HOY", 1, 90, "RECUPERAR", false, "Ana"},
                            {"BETA", "PREPARAR HOY", 2, 70, "CRECER", true},
                            {"GAMMA", "PROXIMA GESTION", 3, 60, "CRECER"}};

TEST_F(AgendaV3, ConstruccionSinCargaYFiltradoPorCadaControl) {
    auto p = crear();
    // Gives queued events a chance to run, so a load started late from the constructor would be
    // noticed by the next check.
    QApplication::processEvents();
    EXPECT_FALSE(p->cargador_activo());
    EXPECT_EQ(p->contexto->text(), "Preparando agenda…");
    EXPECT_EQ(p->botones_bandeja[0]->text(), "0\nACTUAR HOY");
    EXPECT_EQ(p->botones_bandeja[4]->text(), "0\nPRÓXIMA GESTIÓN");
    // Chooser item 5 and button 4 are the same tray: the chooser has one more entry at the front,
    // so its indexes run one ahead. The visible text carries accents while the stored key does
    // not.
    EXPECT_EQ(p->bandeja()->itemText(5), "Próxima Gestión");
    EXPECT_EQ(p->bandeja()->itemData(5).toString(), "PROXIMA GESTION");
    EXPECT_EQ(p->orden->itemText(1), "Clientes que más han comprado");
    EXPECT_EQ(p->_controles().size(), 9u);
    EXPECT_FALSE(p->gestionar->isEnabled());
    EXPECT_TRUE(p->actualizar->isEnabled());
    EXPECT_EQ(p->filtrados, 0);
    p->cartera->setCurrentIndex(2);
    p->buscar->setText("x");
    EXPECT_EQ(p->filtrados, 0);  // no agenda yet: nothing painted, nothing counted
    EXPECT_EQ(p->contador->text(), "");
}

TEST_F(AgendaV3, RecepcionPintaTablaBandejasPrioridadesYDetalle) {
    auto p = crear();
    QSignalSpy filtrado(p.get(), &PantallaAgendaV3::filtrado);
    auto r = resultado(TRES, {{"DELTA", "ACTUAR HOY", 4, 10, "ANTICIPAR", false, "", "POSPUESTO"}});
    r->agenda.origen_cache = true;
    p->recibir_agenda(r);
    // One reception causes one filter pass, although it also refills the family chooser. Signals
    // from that refill must not start passes of their own.
    EXPECT_EQ(filtrado.count(), 1);
    // The 3 includes the historic BETA but not the postponed DELTA. The portfolio figures are 0
    // because they come from the audit in the result, which this test leaves at its defaults, not
    // from counting rows.
    EXPECT_EQ(p->contexto->text(),
              "Ventas hasta 2025-03-10  ·  Gestión 2025-03-12  ·  3 acciones\n"
              "Cartera: 0 recomendadas  ·  0 históricas  ·  0 sin vínculo\n"
              "Datos con 2 días de antigüedad; revisa ventas recientes.");
    EXPECT_TRUE(p->contexto->toolTip().contains("La agenda base proviene de una copia local verificada."));
    // Recommended portfolio by default: the historic BETA is left out.
    ASSERT_EQ(p->tabla->filas(), 2);
    EXPECT_EQ(p->tabla->texto(0, "CUENTA"), "ALFA");
    EXPECT_EQ(p->tabla->texto(1, "BANDEJA"), "PRÓXIMA GESTIÓN");
    EXPECT_EQ(p->tabla->model()->index(0, p->tabla->columna("MOTIVO")).data(Qt::ForegroundRole).value<QBrush>().color(),
              QColor("#B54734"));
    EXPECT_EQ(p->tabla->texto(1, "RESPONSABLE"), "Sin asignar");
    // The last figure ignores the portfolio filter: BETA is hidden from the table yet still
    // counted, hence 3 against 2 visible.
    EXPECT_EQ(p->contador->text(), "2 acciones visibles  ·  0 históricas  ·  3 en la situación seleccionada");
    EXPECT_EQ(p->botones_bandeja[0]->text(), "1\nACTUAR HOY");
    EXPECT_EQ(p->botones_bandeja[4]->text(), "1\nPRÓXIMA GESTIÓN");
    ASSERT_EQ(p->tabla_prioridades->filas(), 2);
    EXPECT_EQ(p->tabla_prioridades->texto(1, "#"), "02");
    EXPECT_EQ(p->tabla_prioridades->texto(0, "SITUACIÓN"), "RECUPERAR · REVISAR OPORTUNIDAD");
    EXPECT_TRUE(p->tabla_prioridades->texto(0, "POR QUÉ ESTÁ ARRIBA").startsWith("Puesto 1: ACTUAR HOY"));
    // The first row is selected and explained; the family chooser lists the families in title case.
    ASSERT_TRUE(p->seleccion());
    EXPECT_EQ(p->detalle_titulo->text(), "ALFA");
    EXPECT_EQ(p->detalle_meta->text(), "RECUPERAR · corte 2025-03-10 · Ana · ");
    EXPECT_TRUE(p->por_que_aqui->text().startsWith("Puesto 1: "));
    EXPECT_TRUE(p->gestionar->isEnabled());
    EXPECT_TRUE(p->retirar->isEnabled());
    // Item 0 stands for all families and the distinct ones follow in order: CRECER once, though
    // two actions have it, then RECUPERAR. The item data keeps the original key for filtering.
    EXPECT_EQ(p->familia->itemText(1), "Crecer");
    EXPECT_EQ(p->familia->itemData(2).toString(), "RECUPERAR");

    // A tray button picks its tray; the counts ignore the tray itself.
    p->botones_bandeja[4]->click();
    ASSERT_EQ(p->tabla->filas(), 1);
    EXPECT_EQ(p->tabla->texto(0, "CUENTA"), "GAMMA");
    EXPECT_EQ(p->botones_bandeja[0]->text(), "1\nACTUAR HOY");
    // The order note in the detail for an economic order.
    p->orden->setCurrentIndex(1);
    EXPECT_TRUE(p->por_que_aqui->text().endsWith(
        "La tabla está ordenada temporalmente por clientes que más han comprado; esto no modifica su prioridad recomendada."));
    EXPECT_EQ(p->orden_visible->text(), "Orden visible: clientes que más han comprado");

    // Out of the agenda: the postponed list, trays and portfolio disabled, no priorities.
    p->vista()->setCurrentIndex(1);
    ASSERT_EQ(p->tabla->filas(), 1);
    EXPECT_EQ(p->tabla->texto(0, "CUENTA"), "DELTA");
    EXPECT_FALSE(p->bandeja()->isEnabled());
    EXPECT_FALSE(p->cartera->isEnabled());
    EXPECT_EQ(p->tabla_prioridades->filas(), 0);
    EXPECT_EQ(p->botones_bandeja[0]->text(), "0\nACTUAR HOY");
    EXPECT_FALSE(p->botones_bandeja[0]->isEnabled());

    // A priority double click resets the filters around its action and selects it.
    p->vista()->setCurrentIndex(0);
    // The order was last set to an economic one, so the PRIORIDAD check at the end shows that
    // opening a priority resets it.
    p->bandeja()->setCurrentIndex(0);
    p->tabla->selectRow(1);
    const auto antes = p->filtrados;
    // There are two priorities, so 5 and -1 are both out of range and must return without a filter
    // pass.
    p->abrir_prioridad(5);
    p->abrir_prioridad(-1);
    EXPECT_EQ(p->filtrados, antes);
    p->abrir_prioridad(0);
    // Several choosers are reset, yet just one pass may run; the increase of one proves their
    // signals are held back meanwhile.
    EXPECT_EQ(p->filtrados, antes + 1);
    EXPECT_EQ(ag::texto((*p->seleccion())["cliente"]), "ALFA");
    EXPECT_EQ(p->orden->currentData().toString(), "PRIORIDAD");
}

TEST_F(AgendaV3, FiltroDeDireccionYSuFinPorUnCambioDelUsuario) {
    auto p = crear();
    p->recibir_agenda(resultado(TRES));
    const auto antes = p->filtrados;
    // Lower-case arguments are accepted for both the key and the family. The call changes
    // portfolio and family together but filters once.
    p->aplicar_filtro_direccion("sin responsable", "crecer");
    EXPECT_EQ(p->filtrados, antes + 1);
    // The portfolio opens to all, otherwise the historic BETA would be missing from the two rows
    // expected below.
    EXPECT_EQ(p->cartera->currentData().toString(), "TODAS");
    EXPECT_EQ(p->familia->currentData().toString(), "CRECER");
    ASSERT_EQ(p->tabla->filas(), 2);  // BETA and GAMMA: CRECER without responsible
    EXPECT_TRUE(p->contador->text().startsWith("DIRECCIÓN: SIN RESPONSABLE  ·  2 acciones visibles"));
    // A reload keeps the direction (called by code) and the chosen family.
    p->recibir_agenda(resultado(TRES));
    EXPECT_TRUE(p->contador->text().startsWith("DIRECCIÓN: SIN RESPONSABLE"));
    EXPECT_EQ(p->familia->currentData().toString(), "CRECER");
    // Typing in the search ends it.
    p->buscar->setText("a");
    EXPECT_FALSE(p->contador->text().contains("DIRECCIÓN"));
    EXPECT_TRUE(p->_filtro_direccion.isEmpty());
    // A family key alone, with no item of that family: all families, yet the prefix names it.
    p->aplicar_filtro_direccion("PRIORIZAR");
    EXPECT_EQ(p->familia->currentIndex(), 0);
    EXPECT_TRUE(p->contador->text().startsWith("DIRECCIÓN: PRIORIZAR  ·  3 acciones visibles"));
    // An unknown key switches it off.
    p->aplicar_filtro_direccion(" SIN RESPONSABLE");
    EXPECT_FALSE(p->contador->text().contains("DIRECCIÓN"));
}

TEST_F(AgendaV3, RegistroDeGestionGuardaRecargaYAnunciaOMuestraElRechazo) {
    auto p = crear();
    ui::kit::AvisosDatos notificador;
    p->fijar_avisos(&notificador);
    QSignalSpy anunciadas(&notificador, &ui::kit::AvisosDatos::gestion_registrada);
    p->recibir_agenda(resultado(TRES));
    QString marcador;
    // Acts as the user inside the dialog. The cast gives null for any other kind of dialog, which
    // is then cancelled.
    al_mostrar = [&](QDialog* d) {
        auto* g = qobject_cast<DialogoGestion*>(d);
        if (!g) return int(QDialog::Rejected);
        marcador = g->usuario->placeholderText();
        g->estado->setCurrentIndex(1);  // POSPUESTO
        g->tipo_contacto->setCurrentIndex(1);
        g->proximo_paso->setText(" enviar ");
        return int(QDialog::Accepted);
    };
    // Created before registrar(), because the forced reload starts inside that call and its end
    // signal could otherwise be missed.
    QSignalSpy terminada(p.get(), &PantallaAgendaV3::carga_terminada);
    p->registrar();
    EXPECT_EQ(marcador, "Gestión realizada por (asignado: Ana)");
    ASSERT_EQ(escrituras->gestiones.size(), 1u);
    EXPECT_EQ(std::get<std::int64_t>(escrituras->gestiones[0].first), 1);
    const auto& v = escrituras->gestiones[0].second;
    EXPECT_EQ(v.estado, "POSPUESTO");
    // The dialog proposes tomorrow by the program's clock, not by the date fixed in the screen's
    // hoy, so the expected value is computed from hoy_local().
    EXPECT_EQ(v.fecha_proxima_gestion, core::plataforma::texto_iso(core::plataforma::hoy_local() + 1));
    EXPECT_EQ(v.tipo_contacto, S("LLAMADA"));
    // Free text reaches the service with its blanks untouched.
    EXPECT_EQ(v.siguiente_paso, " enviar ");
    // The assigned name is only placeholder text. An empty user field is sent as empty, so Ana is
    // not recorded as the person who did the work.
    EXPECT_EQ(v.usuario, "");
    EXPECT_EQ(anunciadas.count(), 1);
    EXPECT_TRUE(avisos.empty());
    // wait() looks for a new emission and would time out if the signal had already arrived, so the
    // count is checked first.
    ASSERT_TRUE(terminada.count() == 1 || terminada.wait(20000));
    EXPECT_EQ(base->forzadas.load(), 1);

    // A refusal shows its text, reloads nothing and announces nothing.
    escrituras->fallo_gestion = "El usuario TORVANE (AUTOMÁTICO) está reservado.";
    p->recibir_agenda(resultado(TRES));  // the forced load brought an empty agenda
    p->registrar();
    ASSERT_EQ(avisos.size(), 1u);
    EXPECT_EQ(avisos[0], "No se guardó la gestión | El usuario TORVANE (AUTOMÁTICO) está reservado.");
    // Still the single read of the successful save, so the refusal did not start another.
    EXPECT_EQ(base->lecturas.load(), 1);
    EXPECT_EQ(anunciadas.count(), 1);
    // Cancelled: nothing at all.
    al_mostrar = {};
    p->registrar();
    EXPECT_EQ(escrituras->gestiones.size(), 1u);
    EXPECT_EQ(base->lecturas.load(), 1);
}

TEST_F(AgendaV3, HistorialBloquesVacioYError) {
    auto p = crear();
    p->recibir_agenda(resultado(TRES));
    p->ver_historial();
    ASSERT_EQ(documentos.size(), 1u);
    EXPECT_EQ(dialogos.back(), "Historial — ALFA");
    EXPECT_EQ(documentos[0], "Esta oportunidad todavía no tiene gestiones.");
    // The first record shows HECHO displayed as HECHA. The second has markup in its state, which
    // must appear literally and not as bold text. Fields missing from a record leave their labels
    // with nothing after them.
    escrituras->historial = {{{"fecha", Valor{S("2025-03-01")}}, {"estado", Valor{S("HECHO")}}},
                             {{"fecha", Valor{S("2025-02-01")}}, {"estado", Valor{S("<b>PERDIDO</b>")}}}};
    p->ver_historial();
    EXPECT_EQ(documentos[1],
              "2025-03-01 — HECHA\nResponsable: \nPróxima fecha: \nResultado: \nComentario: \n\n"
              "2025-02-01 — <b>PERDIDO</b>\nResponsable: \nPróxima fecha: \nResultado: \nComentario: ");
    // The read throws before a dialog is opened, so the document count stays at two and the error
    // becomes a warning.
    escrituras->fallo_historial = "La oportunidad no tiene clave_oportunidad. No se puede garantizar su continuidad.";
    p->ver_historial();
    EXPECT_EQ(documentos.size(), 2u);
    ASSERT_EQ(avisos.size(), 1u);
    EXPECT_EQ(
        avisos[0],
        "Error al consultar historial | La oportunidad no tiene clave_oportunidad. No se puede garantizar su continuidad.");
}

TEST_F(AgendaV3, AsignacionOrdenDelSelectorDuplicadoYRetiro) {
    auto p = crear();
    ui::kit::AvisosDatos notificador;
    p->fijar_avisos(&notificador);
    QSignalSpy cambios(&notificador, &ui::kit::AvisosDatos::asignacion_cambiada);
    p->recibir_agenda(resultado(TRES));
    QStringList ofrecidos;
    // Takes the first name offered and keeps the list for checking. value(0) yields an empty
    // string on an empty list instead of failing.
    p->elegir = [&](const QString&, const QString&, const QStringList& items) -> std::optional<QString> {
        ofrecidos = items;
        return items.value(0);
    };
    // Neither the "SIN VENDEDOR" entry nor a blank name counts as a seller, so the list ends up
    // empty and the chooser is not opened.
    escrituras->vendedores = {"SIN VENDEDOR", ""};
    p->asignar_responsable();
    ASSERT_EQ(avisos.size(), 1u);
    EXPECT_EQ(avisos[0], "Sin vendedores | No hay vendedores disponibles para asignar.");
    EXPECT_TRUE(ofrecidos.isEmpty());

    escrituras->vendedores = {"Beta", "alfa", "Alfa", "Alfa"};
    QSignalSpy terminada(p.get(), &PantallaAgendaV3::carga_terminada);
    p->asignar_responsable();
    // The repeated Alfa is merged, but alfa stays as a different name. Sorting is case-sensitive,
    // which puts capitals first: Alfa, Beta, alfa.
    EXPECT_EQ(ofrecidos, (QStringList{"Alfa", "Beta", "alfa"}));
    ASSERT_EQ(escrituras->asignaciones.size(), 1u);
    EXPECT_EQ(escrituras->asignaciones[0],
              std::make_tuple(std::int64_t{1}, std::int64_t{1}, S("Alfa"), S("Asignación desde AGENDA V3")));
    EXPECT_EQ(cambios.count(), 1);
    ASSERT_TRUE(terminada.count() == 1 || terminada.wait(20000));
    EXPECT_EQ(base->forzadas.load(), 1);

    // The forced reload replaced the rows with an empty agenda; without this there would be no
    // selected action to assign.
    p->recibir_agenda(resultado(TRES));
    escrituras->fallo_asignacion = "La oportunidad ya tiene ese responsable; no se duplicó la asignación.";
    p->asignar_responsable();
    EXPECT_EQ(avisos.back(), "No se asignó | La oportunidad ya tiene ese responsable; no se duplicó la asignación.");
    EXPECT_EQ(base->lecturas.load(), 1);
    // Withdrawal goes through the same assignment service, so a failure left in place would also
    // reject the steps below.
    escrituras->fallo_asignacion.reset();

    // Withdrawal: asked first; No records nothing.
    int preguntas = 0;
    bool respuesta = false;
    p->preguntar = [&](const QString&, const QString&) {
        ++preguntas;
        return respuesta;
    };
    p->retirar_responsable();
    EXPECT_EQ(preguntas, 1);
    EXPECT_EQ(escrituras->asignaciones.size(), 1u);
    respuesta = true;
    p->retirar_responsable();
    ASSERT_EQ(escrituras->asignaciones.size(), 2u);
    // A withdrawal is stored as an assignment to an empty name and is told apart by its note.
    EXPECT_EQ(escrituras->asignaciones[1],
              std::make_tuple(std::int64_t{1}, std::int64_t{1}, S(), S("Responsable retirado desde AGENDA V3")));
    // The same spy has already counted the first reload, so the second one brings it to 2.
    ASSERT_TRUE(terminada.count() == 2 || terminada.wait(20000));
    // An action whose management record names nobody: no question at all.
    p->recibir_agenda(resultado(TRES));
    // Row 1 is GAMMA, whose record exists but has an empty responsible. The question count must
    // therefore stay at 2.
    p->tabla->selectRow(1);
    p->retirar_responsable();
    EXPECT_EQ(preguntas, 2);
    // Without a management record: the warning on assignment.
    p->recibir_agenda(resultado({{"SOLO", "ACTUAR HOY", 9, 50, "CRECER", false, "", "", false}}));
    p->asignar_responsable();
    EXPECT_EQ(avisos.back(), "Sin vínculo estable | No se encontró la oportunidad gerencial actual. Actualiza Agenda.");
}

TEST_F(AgendaV3, AuditoriaExplicacionYProductosAbrenSusDocumentos) {
    auto p = crear();
    p->mostrar_auditoria_cartera();
    EXPECT_TRUE(dialogos.empty());  // nothing loaded yet
    auto r = resultado(TRES);
    // A figure above a thousand shows the grouping in the text: 1234 is printed as 1,234.
    r->auditoria_cartera_v3.recomendadas = 1234;
    p->recibir_agenda(r);
    p->mostrar_auditoria_cartera();
    p->abrir_explicacion_orden();
    p->abrir_productos();
    ASSERT_EQ(dialogos.size(), 3u);
    EXPECT_EQ(dialogos[0], "Auditoría de cartera");
    EXPECT_TRUE(documentos[0].contains("1,234 recomendadas · 0 históricas · 0 sin vínculo."));
    EXPECT_EQ(dialogos[1], "Cómo se ordenó — ALFA");
    // The score 90.0 and ID 1 come from ALFA. The rows built by preparados have no urgency or
    // ranking column, so those two figures are what the text shows when the data is absent.
    EXPECT_TRUE(
        documentos[1].contains("Clave completa: Bandeja=99; score=90.0; urgencia=99999; ranking=999999; "
                               "referencia absoluta=$0; ID=1."));
    EXPECT_EQ(dialogos[2], "Productos — ALFA");
}

TEST_F(AgendaV3, CargaFallidaNoDejaBandejasDeLaAgendaAnteriorYSinEjecucionNoAvisa) {
    auto p = crear();
    p->recibir_agenda(resultado(TRES));
    // Makes sure the tray held one action beforehand; otherwise the zero after the failure would
    // prove nothing.
    ASSERT_EQ(p->botones_bandeja[0]->text(), "1\nACTUAR HOY");
    base->fallo = "disco lleno";
    QSignalSpy terminada(p.get(), &PantallaAgendaV3::carga_terminada);
    p->cargar();
    ASSERT_TRUE(terminada.wait(20000));
    ASSERT_EQ(avisos.size(), 1u);
    EXPECT_EQ(avisos[0], "Error al cargar Agenda | Error de ejecución: disco lleno");
    EXPECT_EQ(p->contexto->text(), "No se pudo cargar la agenda.");
    EXPECT_EQ(p->tabla->filas(), 0);
    EXPECT_EQ(p->botones_bandeja[0]->text(), "0\nACTUAR HOY");
    EXPECT_FALSE(p->botones_bandeja[0]->isEnabled());
    EXPECT_TRUE(p->_prioridades.empty());
    EXPECT_TRUE(p->_base_indicadores.empty());
    EXPECT_FALSE(p->gestionar->isEnabled());

    // The failure text has to be cleared first, because the fake read tests it before
    // sin_ejecucion. Having no analysis is a normal state: the context line explains it and the
    // warning count stays at 1.
    base->fallo.reset();
    base->sin_ejecucion = true;
    p->cargar();
    ASSERT_TRUE(terminada.wait(20000));
    EXPECT_EQ(avisos.size(), 1u);
    EXPECT_EQ(p->contexto->text(), "Aún no hay análisis comercial. Carga ventas en DATOS para preparar la agenda.");
}

TEST_F(AgendaV3, CancelarMantieneLaAgendaYUnaSegundaCargaSeIgnora) {
    auto p = crear();
    p->recibir_agenda(resultado(TRES));
    std::promise<void> liberar;
    // Holds the read until the promise is fulfilled, which gives the test a stable moment in the
    // middle of a load. The promise must be released later or the worker would wait for ever.
    base->bloqueo = liberar.get_future().share();
    QSignalSpy terminada(p.get(), &PantallaAgendaV3::carga_terminada);
    p->cancelar_carga();  // nothing runs: nothing happens
    EXPECT_TRUE(p->cancelar->isEnabled());
    p->cargar();
    // Ignored because a load is already running; the single read counted at the end confirms it.
    p->cargar();
    EXPECT_FALSE(p->gestionar->isEnabled());
    EXPECT_FALSE(p->bandeja()->isEnabled());
    p->cancelar_carga();
    EXPECT_FALSE(p->cancelar->isEnabled());
    EXPECT_EQ(p->fase->text(), "Cancelación solicitada; cerrando la fase actual…");
    // Cancelling does not interrupt the read in progress. It runs to its end and its result is
    // then dropped.
    liberar.set_value();
    ASSERT_TRUE(terminada.wait(20000));
    EXPECT_EQ(base->lecturas.load(), 1);
    EXPECT_EQ(p->contexto->text(), "Carga cancelada. No se modificaron datos.");
    // The load would have delivered an empty agenda, so two rows here show that the earlier one
    // was kept.
    EXPECT_EQ(p->tabla->filas(), 2);
    EXPECT_TRUE(p->gestionar->isEnabled());
    EXPECT_TRUE(p->cancelar->isHidden());
}

TEST_F(AgendaV3, CierreDuranteLaCargaEsperaYNoPintaNiAvisa) {
    auto p = crear();
    p->show();
    std::promise<void> liberar;
    base->bloqueo = liberar.get_future().share();
    base->fallo = "falla al final";
    QSignalSpy terminada(p.get(), &PantallaAgendaV3::carga_terminada);
    p->cargar();
    // close() returns false because the screen refuses to close while its worker runs. The window
    // hides by itself once the load ends.
    EXPECT_FALSE(p->close());
    EXPECT_TRUE(p->isVisible());
    EXPECT_EQ(p->contexto->text(), "Cerrando de forma segura cuando concluya la lectura en curso…");
    liberar.set_value();
    ASSERT_TRUE(terminada.wait(20000));
    EXPECT_FALSE(p->isVisible());
    // The read did fail after its release, but a screen that is closing must not raise a warning.
    EXPECT_TRUE(avisos.empty());
}

TEST_F(AgendaV3, CierreConCargaYEvidenciaEsperaALaUltima) {
    auto p = crear();
    p->show();
    p->recibir_agenda(resultado(TRES));
    // Separate promises let the test choose which worker ends first. The load is released before
    // the evidence, so the close must wait for the last of the two and not merely for the load.
    std::promise<void> liberar_evidencia, liberar_carga;
    auto ev = liberar_evidencia.get_future().share();
    evidencia_leida = [ev](std::int64_t, std::int64_t, const std::optional<S>&) {
        ev.wait();
        return core::servicios::evidencia_agenda_v3::EvidenciaCliente{};
    };
    base->bloqueo = liberar_carga.get_future().share();
    QSignalSpy carga(p.get(), &PantallaAgendaV3::carga_terminada);
    QSignalSpy evidencia(p.get(), &PantallaAgendaV3::evidencia_terminada);
    p->abrir_evidencia();
    EXPECT_EQ(p->ver_evidencia->text(), "Consultando…");
    p->cargar();
    EXPECT_FALSE(p->close());
    liberar_carga.set_value();
    ASSERT_TRUE(carga.wait(20000));
    EXPECT_TRUE(p->isVisible());  // the evidence still runs
    liberar_evidencia.set_value();
    ASSERT_TRUE(evidencia.wait(20000));
    EXPECT_FALSE(p->isVisible());
    // The evidence arrived with the close pending, so its dialog is not opened.
    EXPECT_TRUE(dialogos.empty());
    EXPECT_TRUE(avisos.empty());
}

TEST_F(AgendaV3, EvidenciaEnCacheBajoElCorteDeLaConsulta) {
    auto p = crear();
    p->recibir_agenda(resultado(TRES, {}, "2025-03-10"));
    std::atomic<int> lecturas{0};
    std::promise<void> liberar;
    auto listo = liberar.get_future().share();
    std::vector<std::optional<S>> cortes;
    evidencia_leida = [&, listo](std::int64_t, std::int64_t, const std::optional<S>& corte) {
        // Only the first read waits. The second, made after the agenda changed, passes straight
        // through.
        if (++lecturas == 1) listo.wait();
        return core::servicios::evidencia_agenda_v3::EvidenciaCliente{};
    };
    QSignalSpy evidencia(p.get(), &PantallaAgendaV3::evidencia_terminada);
    p->abrir_evidencia();
    p->abrir_evidencia();  // a second press while it runs does nothing
    // A new agenda with another cut arrives while the consult runs.
    p->recibir_agenda(resultado(TRES, {}, "2025-03-11"));
    liberar.set_value();
    ASSERT_TRUE(evidencia.wait(20000));
    EXPECT_EQ(lecturas.load(), 1);
    ASSERT_EQ(p->_cache_evidencia.size(), 1u);
    // The third part of the cache key is the cut in force when the consult was started. Using the
    // cut at arrival would file evidence of 2025-03-10 under 2025-03-11 and serve it for the wrong
    // agenda.
    EXPECT_EQ(std::get<2>(p->_cache_evidencia.begin()->first), "2025-03-10");
    EXPECT_EQ(p->ver_evidencia->text(), "Ver evidencia");
    // The current cut's evidence is read anew, then served from the cache.
    p->abrir_evidencia();
    ASSERT_TRUE(evidencia.wait(20000));
    EXPECT_EQ(lecturas.load(), 2);
    p->abrir_evidencia();
    // Answered from the cache without a new read. With the two consults that did read, that makes
    // the three dialogs counted below.
    EXPECT_EQ(lecturas.load(), 2);
    EXPECT_EQ(dialogos.size(), 3u);
}

// The dialog's today is the program's clock, here years away from the machine's.
TEST(DialogoGestionV3, FechaSoloParaPospuestoYValoresSinTocar) {
    // Must exist before the dialog is built, since the dialog takes its default and minimum dates
    // from this clock, and stays in force until the test ends.
    pruebas::RelojFijo reloj(core::plataforma::Fecha(2031, 5, 10));
    const QDate hoy(2031, 5, 10);
    DialogoGestion d(QStringLiteral("<b>Cliente</b>"));
    EXPECT_EQ(d.titulo->text(), "<b>Cliente</b>");
    // The client name is shown as plain text, so tags inside it appear as characters.
    EXPECT_EQ(d.titulo->textFormat(), Qt::PlainText);
    EXPECT_FALSE(d.fecha->isEnabled());
    EXPECT_EQ(d.fecha->date(), hoy.addDays(1));
    EXPECT_EQ(d.fecha->minimumDate(), hoy);
    auto v = d.valores();
    EXPECT_EQ(v.estado, "HECHO");
    // The date field already holds tomorrow, but a value is handed over only for a postponement;
    // the same goes for a contact type not yet chosen, which stays empty.
    EXPECT_FALSE(v.fecha_proxima_gestion);
    EXPECT_FALSE(v.tipo_contacto);
    EXPECT_EQ(v.usuario, "");
    d.estado->setCurrentIndex(1);
    EXPECT_TRUE(d.fecha->isEnabled());
    d.fecha->setDate(hoy.addDays(5));
    d.usuario->setPlaceholderText("Gestión realizada por (asignado: Ana)");
    d.resultado->setText("  pidió  ");
    d.comentario->setHtml("<b>nota</b>");
    d.tipo_contacto->setCurrentIndex(4);
    v = d.valores();
    EXPECT_EQ(v.fecha_proxima_gestion, d.fecha->date().toString("yyyy-MM-dd").toStdString());
    EXPECT_EQ(v.resultado_gestion, "  pidió  ");
    // The comment is read back as plain text, so pasted formatting is lost and only the words
    // remain.
    EXPECT_EQ(v.comentario, "nota");
    EXPECT_EQ(v.tipo_contacto, S("COTIZACION"));
    EXPECT_EQ(v.usuario, "");
    d.estado->setCurrentIndex(3);
    EXPECT_FALSE(d.fecha->isEnabled());
    EXPECT_EQ(d.valores().estado, "PERDIDO");
    // The date typed for the postponement is still in the disabled field, yet it must not travel
    // with a PERDIDO.
    EXPECT_FALSE(d.valores().fecha_proxima_gestion);
    // Asking for 7 May 2031 lands on the minimum, 10 May, because the date editor clamps to its
    // range.
    d.fecha->setDate(hoy.addDays(-3));
    EXPECT_EQ(d.fecha->date(), hoy);
}

// With no selection the detail's buttons are disabled, and the management
// dialog's date is disabled but for a postponement: each looks it under the
// screen's style sheet.
TEST_F(AgendaV3, LosControlesDeshabilitadosSeVen) {
    auto p = crear();
    // The list type is spelled out because the controls are of different widget classes and would
    // not deduce to one common pointer type.
    for (QWidget* w : std::initializer_list<QWidget*>{p->ver_evidencia, p->ver_productos, p->historial, p->familia})
        EXPECT_TRUE(pruebas::pantallas::se_ve_deshabilitado(w)) << w->metaObject()->className();
    // The screen is the parent so that its style sheet reaches the dialog. The dialog lives on the
    // stack and is declared after the screen, so it is destroyed first; in the opposite order the
    // parent would try to delete it.
    DialogoGestion d(QStringLiteral("Cliente"), p.get());
    EXPECT_FALSE(d.fecha->isEnabled());
    EXPECT_TRUE(pruebas::pantallas::se_ve_deshabilitado(d.fecha));
}

}  // namespace

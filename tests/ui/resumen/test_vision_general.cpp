// The daily pulse panel: its content, its two failure displays, its signals
// and its one-read-at-a-time rule.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QSignalSpy>

#include <atomic>
#include <cmath>
#include <future>
#include <memory>
#include <optional>

#include "core/plataforma/errores.hpp"
#include "core/servicios/tablero/sin_ejecucion.hpp"
#include "core/plataforma/tabla.hpp"
#include "ui/kit/lectura.hpp"
#include "ui/resumen/vision_general.hpp"
#include "ui/soporte_pantallas.hpp"

namespace {

using namespace ui::resumen;
namespace pf = core::plataforma;
using pruebas::pantallas::esperar;

// The fields are filled by position, so the order here has to match the one in AccionPulso. An
// empty monto means the action has no amount.
AccionPulso accion(const std::string& grupo, const std::string& cliente, pf::Valor monto) {
    return {pf::Valor{grupo},
            pf::Valor{cliente},
            pf::Valor{std::string("Llamar")},
            pf::Valor{std::string("Lleva 40 días")},
            monto,
            pf::Valor{std::string("Venta a recuperar")}};
}

// Builds a pulse with known numbers: the first action is for ACTUAR HOY with a negative amount,
// the others are for PREPARAR HOY with none. The strip holds 12 pending and 1234 done cases
// whatever the arguments are, so total and the strip can differ.
DatosPulso datos(std::size_t acciones, std::int64_t total) {
    DatosPulso d;
    d.fecha_corte = "2024-06-30T00:00:00";
    d.fecha_gestion = "2024-07-02";
    d.resumen.total = total;
    d.resumen.actuar_hoy = 1234;
    namespace ec = core::servicios::estados_caso;
    // The ids repeat because the strip's buttons show just how many there are.
    d.franja.casos[ec::indice(ec::Cubeta::pendientes)].assign(12, "K");
    d.franja.casos[ec::indice(ec::Cubeta::hechos)].assign(1234, "H");
    for (std::size_t i = 0; i < acciones; ++i)
        d.agenda.push_back(accion(i == 0 ? "ACTUAR HOY" : "PREPARAR HOY", "CLIENTE " + std::to_string(i),
                                  i == 0 ? pf::Valor{-1234.5} : pf::Valor{}));
    return d;
}

// A source answering from a queue of results set by the test (an exception text
// "!Tipo" throws); it counts its reads.
struct Fuente {
    // Counter and queue are shared pointers, so the copies held by the panel's source and the test
    // see the same data. The counter is atomic because the read runs off the test's thread.
    std::shared_ptr<std::atomic<int>> lecturas = std::make_shared<std::atomic<int>>(0);
    std::shared_ptr<std::vector<std::function<DatosPulso()>>> respuestas =
        std::make_shared<std::vector<std::function<DatosPulso()>>>();
    FuentesPulso fuentes() const {
        return {[l = lecturas, r = respuestas](std::int64_t) {
            const int n = (*l)++;
            // Each read takes the next answer, and the last one repeats once the queue is used up.
            // At least one answer must be queued before the panel starts reading: with none,
            // size() - 1 wraps round and the index is out of range.
            return (*r)[std::min<std::size_t>(static_cast<std::size_t>(n), r->size() - 1)]();
        }};
    }
};

std::vector<QPushButton*> botones(QLayout* layout) {
    std::vector<QPushButton*> salida;
    // An item that is a spacer or a nested layout has no widget, and the cast of null gives null,
    // so such items are skipped.
    for (int i = 0; i < layout->count(); ++i)
        if (auto* b = qobject_cast<QPushButton*>(layout->itemAt(i)->widget())) salida.push_back(b);
    return salida;
}

// TOP 5 holds a client once: its first line, the day's commitment before its
// agenda action; clients without an id are told apart by their name.
TEST(PulsoJornada, UnaLineaPorCliente) {
    DatosPulso d;
    const auto con_id = [](AccionPulso a, std::int64_t id) {
        a.cliente_id_orbel = pf::Valor{id};
        return a;
    };
    d.compromisos = {con_id(accion("", "ANA", {}), 1), con_id(accion("", "ANA", {}), 1)};  // two cases of one client
    // Nine lines stand for six clients. ANA's agenda action is dropped because her commitment came
    // first, and carla matches Carla although the case differs. The limit of five is applied to
    // clients, not lines, so EVA still gets in and FER does not.
    d.agenda = {con_id(accion("ACTUAR HOY", "ANA", {}), 1),    con_id(accion("ACTUAR HOY", "BETO", {}), 2),
                accion("PREPARAR HOY", "Carla", {}),           accion("PREPARAR HOY", "carla", {}),
                con_id(accion("PREPARAR HOY", "DANI", {}), 4), con_id(accion("PREPARAR HOY", "EVA", {}), 5),
                con_id(accion("PREPARAR HOY", "FER", {}), 6)};
    // Marks one of ANA's two commitments, so the check at the end can tell that the first one was
    // kept and not the second.
    d.compromisos[0].estado_seguimiento = "VENCIDA";
    const auto cola = cola_pulso(d);
    std::vector<QString> clientes;
    for (const auto& a : cola) clientes.push_back(texto(a.cliente));
    EXPECT_EQ(clientes, (std::vector<QString>{"ANA", "BETO", "Carla", "DANI", "EVA"}));
    EXPECT_EQ(cola[0].estado_seguimiento, "VENCIDA");
}

TEST(PulsoJornada, ExtraeLasCincoPrimerasAcciones) {
    namespace ag = core::servicios::agenda_comercial_orbel;
    ag::ResultadoAgenda r;
    r.fecha_corte = "2024-06-30";
    r.fecha_gestion = "2024-07-02";
    r.resumen.total = 12;
    std::vector<std::string> grupos, clientes;
    std::vector<double> montos;
    for (int i = 0; i < 12; ++i) {
        grupos.push_back(i < 2 ? "ACTUAR HOY" : "PREPARAR HOY");
        clientes.push_back("C" + std::to_string(i));
        // The first amount is NaN, the way a numeric column holds a missing value.
        montos.push_back(i == 0 ? std::nan("") : 100.0 * i);
    }
    r.agenda.agregar_columna("grupo_agenda", pf::Columna(grupos));
    r.agenda.agregar_columna("cliente", pf::Columna(clientes));
    // An absent column has to yield empty cells, not a failure: accion reads as empty text below.
    r.agenda.agregar_columna("monto", pf::Columna(montos));  // no accion, por_que_ahora, tipo_monto
    const DatosPulso d = extraer_pulso(r, 5);
    ASSERT_EQ(d.agenda.size(), 5u);
    EXPECT_EQ(texto(d.agenda[4].cliente), "C4");
    EXPECT_EQ(texto(d.agenda[0].monto), "");  // NaN is no amount
    EXPECT_EQ(core::servicios::agenda_comercial_orbel::moneda(d.agenda[0].monto), "—");
    // Decimal amounts keep their decimal part as plain text; the money format is a separate step,
    // done by moneda.
    EXPECT_EQ(texto(d.agenda[1].monto), "100.0");
    EXPECT_EQ(texto(d.agenda[0].accion), "");
    // The total comes from the summary and is not recounted from the five extracted actions.
    EXPECT_EQ(d.resumen.total, 12);
    EXPECT_EQ(texto(pf::Valor{std::string("  con blancos ")}), "  con blancos ");
    // An integer zero is a value and prints as 0, unlike an empty cell; the text above it keeps
    // its blanks.
    EXPECT_EQ(texto(pf::Valor{std::int64_t{0}}), "0");
}

// The sentence counts the agenda's open actions, the strip's PENDIENTES:
// fewer clients than actions are said, one or many. A count of one reads in
// the singular.
TEST(PulsoJornada, LosMovimientosAbiertosSonLasAccionesDeLaAgenda) {
    // The clients are named when their number is known and differs from that of the actions: 71
    // and 71 say nothing more, 71 and 70 do. Movements, clients and the verb each take the
    // singular on their own, so one case can mix "2 movimientos" with "1 cliente".
    const struct {
        std::int64_t abiertos;
        std::optional<std::int64_t> clientes;
        std::int64_t hoy;
        const char* frase;
    } casos[] = {{71, std::nullopt, 1234, "71 movimientos abiertos. 1,234 requieren atención hoy."},
                 {71, 71, 1234, "71 movimientos abiertos. 1,234 requieren atención hoy."},
                 {71, 1, 1234, "71 movimientos abiertos en 1 cliente. 1,234 requieren atención hoy."},
                 {71, 70, 1234, "71 movimientos abiertos en 70 clientes. 1,234 requieren atención hoy."},
                 {1, std::nullopt, 1, "1 movimiento abierto. 1 requiere atención hoy."},
                 {2, 1, 0, "2 movimientos abiertos en 1 cliente. 0 requieren atención hoy."}};
    for (const auto& c : casos) {
        Fuente f;
        // The case is copied into the answer, which runs later and on another thread.
        f.respuestas->push_back([c] {
            DatosPulso d = datos(1, c.abiertos);
            d.clientes_abiertos = c.clientes;
            d.resumen.actuar_hoy = c.hoy;
            return d;
        });
        PantallaVisionGeneral p(1, nullptr, f.fuentes());
        // The panel asks for its first read by itself, without cargar. The read begins once events
        // are processed, after the constructor has returned, so a spy attached here still sees it.
        QSignalSpy fin(p.cargador(), &ui::kit::RanuraLectura::terminada);
        ASSERT_TRUE(esperar([&] { return fin.count() == 1; }));
        EXPECT_EQ(p.frase->text().toStdString(), c.frase);
    }
}

TEST(PulsoJornada, ContenidoColaYSenales) {
    Fuente f;
    f.respuestas->push_back([] { return datos(5, 12); });
    PantallaVisionGeneral p(1, nullptr, f.fuentes());
    QSignalSpy cambios(&p, &PantallaVisionGeneral::contenido_cambiado);
    // Checked before events run, so this is the text shown while the first read is pending.
    EXPECT_EQ(p.frase->text(), "Revisando las recomendaciones y sus motivos…");
    QSignalSpy fin(p.cargador(), &ui::kit::RanuraLectura::terminada);
    ASSERT_TRUE(esperar([&] { return fin.count() == 1; }));
    EXPECT_EQ(cambios.count(), 1);
    // The cut-off arrives with a time, 2024-06-30T00:00:00, and the heading keeps the date.
    EXPECT_EQ(p.sobretitulo->text(), "PULSO DE LA JORNADA  /  CORTE 2024-06-30");
    // The 12 is the summary's total and 1,234 its count for today; the horizon button below
    // repeats the latter.
    EXPECT_EQ(p.frase->text(), "12 movimientos abiertos. 1,234 requieren atención hoy.");
    EXPECT_EQ(p.botones_horizonte["ACTUAR HOY"]->text(), "1,234  ACTUAR HOY\nMover ahora");
    EXPECT_EQ(p.cliente_principal->text(), "CLIENTE 0");
    EXPECT_EQ(p.monto_principal->text(), "-$1,234.50  ·  Venta a recuperar");
    // The button takes its label from the group of the first action, and its click opens that same
    // group.
    EXPECT_EQ(p.boton_abrir_principal->text(), "ABRIR ACTUAR HOY");
    EXPECT_EQ(p.estado->text(), "Actualizado para gestión: 2024-07-02  ·  Orbel trabaja con datos locales.");
    EXPECT_TRUE(p.boton_actualizar->isEnabled());

    // A second fill rebuilds the queue and the strip without piling up.
    p.cargar();
    ASSERT_TRUE(esperar([&] { return fin.count() == 2; }));
    // Deferred deletions are run by hand, so widgets discarded by the refill are gone before the
    // buttons are counted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    auto cola = botones(p.layout_cola);
    ASSERT_EQ(cola.size(), 5u);
    // Numbers start at 01 with the main action, so index 1 reads 02.
    EXPECT_TRUE(cola[1]->text().startsWith("02  CLIENTE 1\n     Llamar"));
    EXPECT_TRUE(
        cola[1]->toolTip().endsWith("—"
                                    " · Venta a recuperar"));
    auto franja = botones(p.layout_seguimiento);
    ASSERT_EQ(franja.size(), 5u);
    // Counts are padded to three digits, and a longer one is written whole and without a thousands
    // separator: 1234 here, against 1,234 on the horizon button.
    EXPECT_EQ(franja[0]->text(), "012  PENDIENTES");
    EXPECT_EQ(franja[1]->text(), "000  POSPUESTOS");
    EXPECT_EQ(franja[2]->text(), "000  SIN FECHA");
    EXPECT_EQ(franja[3]->text(), "1234  HECHOS");
    EXPECT_EQ(franja[4]->text(), "000  PERDIDOS");

    QSignalSpy agenda(&p, &PantallaVisionGeneral::abrir_agenda);
    QSignalSpy seguimiento(&p, &PantallaVisionGeneral::abrir_seguimiento);
    cola[1]->click();
    p.botones_horizonte["REACTIVAR CARTERA"]->click();
    p.boton_abrir_principal->click();
    franja[0]->click();
    franja[2]->click();
    // PENDIENTES opens AGENDA on every tray; the others the board in their state.
    ASSERT_EQ(agenda.count(), 4);
    // The signals are listed in click order: the queue's second action sends its own group, the
    // horizon button its name, the main button the first action's group, and PENDIENTES the mark
    // for the whole agenda.
    EXPECT_EQ(agenda[0][0].toString(), "PREPARAR HOY");
    EXPECT_EQ(agenda[1][0].toString(), "REACTIVAR CARTERA");
    EXPECT_EQ(agenda[2][0].toString(), "ACTUAR HOY");
    EXPECT_EQ(agenda[3][0].toString(), TODA_LA_AGENDA);
    ASSERT_EQ(seguimiento.count(), 1);
    // The board receives the state's code, not the label on the button.
    EXPECT_EQ(seguimiento[0][0].toString(), "SIN_FECHA_PROXIMA");
}

TEST(PulsoJornada, AgendaVaciaYFallos) {
    Fuente f;
    f.respuestas->push_back([] { return datos(0, 0); });
    // The return type is spelled out because a lambda that just throws would be deduced as
    // returning void, which does not convert to the queue's function type.
    f.respuestas->push_back([]() -> DatosPulso { throw pf::ErrorValor("agenda rota"); });
    f.respuestas->push_back([]() -> DatosPulso {
        throw core::servicios::dashboard_orbel::SinEjecucion(
            core::servicios::dashboard_orbel::MotivoSinEjecucion::sin_analisis);
    });
    PantallaVisionGeneral p(1, nullptr, f.fuentes());
    QSignalSpy fin(p.cargador(), &ui::kit::RanuraLectura::terminada);
    QSignalSpy cambios(&p, &PantallaVisionGeneral::contenido_cambiado);
    ASSERT_TRUE(esperar([&] { return fin.count() == 1; }));
    EXPECT_EQ(p.cliente_principal->text(), "Jornada despejada");
    EXPECT_EQ(p.accion_principal->text(), "No hay acciones activas.");
    EXPECT_FALSE(p.boton_abrir_principal->isEnabled());
    EXPECT_EQ(p.boton_abrir_principal->text(), "Abrir Agenda");
    QSignalSpy agenda(&p, &PantallaVisionGeneral::abrir_agenda);
    // A direct call gets past the disabled button, so the method itself has to hold back the
    // signal when there is no main action.
    p.abrir_grupo_principal();
    EXPECT_EQ(agenda.count(), 0);

    // Any other failure keeps the content and says why.
    p.cargar();
    ASSERT_TRUE(esperar([&] { return fin.count() == 2; }));
    EXPECT_EQ(p.frase->text(), "No fue posible preparar el pulso comercial.");
    EXPECT_EQ(p.estado->text(), "Dato no válido: agenda rota");
    EXPECT_EQ(p.cliente_principal->text(), "Jornada despejada");
    // The stored result is cleared on failure even though the widgets keep showing the last good
    // content.
    EXPECT_FALSE(p.resultado);

    // No engine run yet: the empty state, which is no error.
    p.cargar();
    ASSERT_TRUE(esperar([&] { return fin.count() == 3; }));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(p.frase->text(), "Todavía no hay datos comerciales para organizar prioridades.");
    EXPECT_EQ(p.cliente_principal->text(), "Sin oportunidades para mostrar");
    // Here the old numbers are not kept: the horizon count goes back to 0 and the strip is
    // emptied, in contrast with the failure before.
    EXPECT_EQ(p.botones_horizonte["ACTUAR HOY"]->text(), "0  ACTUAR HOY\nMover ahora");
    EXPECT_EQ(p.estado->text(), "DORVA está listo para importar información comercial.");
    EXPECT_EQ(p.layout_seguimiento->count(), 0);
    EXPECT_TRUE(p.boton_actualizar->isEnabled());
    // isHidden tells whether the widget itself was hidden; isVisible would be false anyway, as the
    // panel is never shown.
    EXPECT_TRUE(p.progreso->isHidden());
    // Every finished read reports a change, the two that threw included.
    EXPECT_EQ(cambios.count(), 3);
}

TEST(PulsoJornada, PeticionDuranteLecturaSeIgnora) {
    auto puerta = std::make_shared<std::promise<void>>();
    // A shared future can be copied, which the lambda needs to fit in a std::function; a plain
    // future cannot.
    std::shared_future<void> abierta = puerta->get_future().share();
    Fuente f;
    f.respuestas->push_back([abierta] {
        abierta.wait();
        return datos(1, 1);
    });
    PantallaVisionGeneral p(1, nullptr, f.fuentes());
    QSignalSpy inicio(p.cargador(), &ui::kit::RanuraLectura::iniciada);
    QSignalSpy fin(p.cargador(), &ui::kit::RanuraLectura::terminada);
    // From here the read has begun and is blocked on the gate, so the checks below see the busy
    // state without depending on timing.
    ASSERT_TRUE(esperar([&] { return inicio.count() == 1; }));
    EXPECT_FALSE(p.boton_actualizar->isEnabled());
    EXPECT_EQ(p.estado->text(), "Ordenando clientes, momentos y seguimiento…");
    EXPECT_TRUE(p.cargador_activo());
    // Both requests arrive during the read and must be dropped, not queued for later.
    p.cargar();
    p.cargar();
    puerta->set_value();
    ASSERT_TRUE(esperar([&] { return fin.count() == 1; }));
    // Let any remembered request run: there is none.
    QSignalSpy otra(p.cargador(), &ui::kit::RanuraLectura::iniciada);
    QApplication::processEvents();
    EXPECT_EQ(otra.count(), 0);
    EXPECT_EQ(f.lecturas->load(), 1);
    EXPECT_FALSE(p.cargador_activo());
}

}  // namespace

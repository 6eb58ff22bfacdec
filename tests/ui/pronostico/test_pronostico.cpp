/*
 * Checks the forecast screen from its text helpers up to whole states shown in its widgets. The
 * helper tests feed dates, months, products and clients straight to the formatting functions. The
 * screen tests hand a state to a recording controller, whose signal makes the screen refill its
 * labels, month list and tables, and then read the widgets or click buttons and look at the
 * requests recorded. Dialogs and the current date are replaced by functions of the test, because a
 * modal box would block it and the months offered depend on today. Clock times are checked under a
 * pinned time zone.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QHeaderView>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTextEdit>

#include <cstdlib>
#include <ctime>

#include "core/plataforma/errores.hpp"
#include "ui/kit/avisos.hpp"
#include "ui/kit/lectura.hpp"
#include "ui/pronostico/controlador_falso.hpp"
#include "ui/pronostico/pronostico.hpp"
#include "ui/resultados/celdas_prueba.hpp"

namespace {

using core::forecast::CorridaPronostico;
using core::forecast::EstadoPronostico;
using core::forecast::PrediccionPronostico;
using core::forecast::SenalPronostico;
using core::plataforma::Fecha;
using core::plataforma::Valor;
using namespace ui::pronostico;

// An absent value, which the helpers treat apart from an empty text: comportamiento gives "None"
// for this one and "" for the other.
const Valor NADA{std::monostate{}};

// Pins the process time zone for one test.
struct ZonaFija {
    std::string anterior;
    // Tells a TZ that was unset from one set to an empty text, since the two are put back
    // differently.
    bool habia;
    explicit ZonaFija(const char* tz) : habia(std::getenv("TZ") != nullptr) {
        // Copied before setenv, which may invalidate the pointer getenv returned.
        if (habia) anterior = std::getenv("TZ");
        setenv("TZ", tz, 1);
        // The C library keeps its own reading of TZ; tzset makes it take the new value now.
        tzset();
    }
    // Runs even when an ASSERT leaves the test early, so the zone does not leak into the tests
    // that follow in the same process.
    ~ZonaFija() {
        if (habia) setenv("TZ", anterior.c_str(), 1);
        else unsetenv("TZ");
        tzset();
    }
};

// Builds a product row. The optional figures are left empty to stand for a missing estimate,
// reference or amount, which is not the same as a zero.
PrediccionPronostico producto(std::string entidad, Valor codigo, std::optional<double> unidades,
                              std::optional<double> baseline, std::optional<double> importe,
                              Valor segmento = std::string("REGULAR")) {
    PrediccionPronostico p;
    p.tipo = "SKU";
    p.entidad = std::move(entidad);
    p.sku = std::move(codigo);
    // Reads p.entidad because the parameter has been moved from. The angle brackets are there on
    // purpose: they show whether the explanation escapes names.
    p.producto = std::string("Producto <") + p.entidad + ">";
    p.unidades = unidades;
    p.baseline = baseline;
    p.importe = importe;
    p.segmento = std::move(segmento);
    return p;
}

SenalPronostico senal(Valor pid, std::string cliente, double ciclo, double dias_vs, std::string situacion) {
    SenalPronostico s;
    s.producto_id = std::move(pid);
    s.cliente = cliente;
    s.producto = std::string("P");
    s.ultima_compra = "2026-08-03";
    s.ciclo_dias = ciclo;
    // Shown with one decimal and a thousands separator: 1,234.6.
    s.cantidad_habitual = 1234.56;
    s.dias_vs_ciclo = dias_vs;
    s.situacion = std::move(situacion);
    return s;
}

// Builds a run for the month `target`; the texts compare it with the month before, so "2026-09" is
// set against Agosto 2026. The issue time carries a UTC offset, so how it reads depends on the
// time zone in force.
CorridaPronostico corrida(const std::string& target, std::optional<std::string> clase = std::string("PROSPECTIVO")) {
    CorridaPronostico r;
    r.target = target;
    r.cls = std::move(clase);
    r.issue_at = "2026-09-02T14:05:33+00:00";
    r.oficial = true;
    return r;
}

}  // namespace

TEST(FormatosPronostico, FechasMesesYComportamiento) {
    ZonaFija zona("Etc/GMT+6");  // six hours behind UTC
    // Only a time with an offset or a Z moves to the local zone: 03:30 UTC on the 2nd becomes
    // 21:30 on the 1st, while 14:05:59 without an offset stays 14:05. Seconds are cut, not
    // rounded. Text that is no full valid date, such as 2026-9-2 or 30 February, comes back
    // unchanged.
    const std::vector<std::pair<Valor, std::string>> legibles = {
        {NADA, "No disponible"},
        {std::string(""), "No disponible"},
        {std::string("2026-09-02T14:05:33+00:00"), "02/09/2026 08:05"},
        {std::string("2026-09-02T03:30:00+00:00"), "01/09/2026 21:30"},
        {std::string("2026-09-02T03:30:00Z"), "01/09/2026 21:30"},
        {std::string("2026-09-02T14:05:59"), "02/09/2026 14:05"},
        {std::string("2026-09-02 14:05:33.123456"), "02/09/2026 14:05"},
        {std::string("2026-09-02"), "02/09/2026 00:00"},
        {std::string("2026-9-2"), "2026-9-2"},
        {std::string("2026-02-30"), "2026-02-30"},
        {std::string("pendiente"), "pendiente"},
        {std::int64_t{7}, "7"},
    };
    for (const auto& [v, esperado] : legibles) EXPECT_EQ(fecha_legible(v), esperado) << esperado;

    // The short form keeps the day as written, with no change of zone: 03:30 UTC on the 2nd stays
    // the 2nd, though the long form above shows the 1st. It also accepts one-digit months and
    // days, which the long form leaves as they are.
    const std::vector<std::pair<Valor, std::string>> cortas = {
        {std::string("2026-09-02"), "02/09/2026"},
        {std::string("2026-9-5"), "05/09/2026"},
        {std::string("2026-09-02T03:30:00+00:00"), "02/09/2026"},
        {std::string("2026-02-30"), "2026-02-30"},
        {std::string("02/09/2026"), "02/09/2026"},
        {std::string("2026-9-5xx-más"), "2026-9-5xx-más"},
        {NADA, "No disponible"},
        {std::string(""), "No disponible"},
    };
    for (const auto& [v, esperado] : cortas) EXPECT_EQ(fecha_corta(v), esperado) << esperado;

    // Each row holds the input, the long form and the short form. Months outside 1 to 12 and texts
    // that are not just year and month pass through unchanged; an absent or empty month gives a
    // dash.
    const std::vector<std::tuple<std::optional<std::string>, std::string, std::string>> meses = {
        {"2026-09", "Septiembre 2026", "SEP 2026"},
        {"2026-9", "Septiembre 2026", "SEP 2026"},
        {"2026-01", "Enero 2026", "ENE 2026"},
        {"2026-12", "Diciembre 2026", "DIC 2026"},
        {"2027-01", "Enero 2027", "ENE 2027"},
        {"2026-00", "2026-00", "2026-00"},
        {"2026-13", "2026-13", "2026-13"},
        {"9999-99", "9999-99", "9999-99"},
        {"2026-09-01", "2026-09-01", "2026-09-01"},
        {"sep", "sep", "sep"},
        {std::nullopt, "—", "—"},
        {"", "—", "—"},
    };
    for (const auto& [m, largo, corto] : meses) {
        EXPECT_EQ(mes_legible(m), largo);
        EXPECT_EQ(mes_corto(m), corto);
    }

    EXPECT_EQ(comportamiento(std::string("REGULAR")), "Ventas regulares");
    EXPECT_EQ(comportamiento(std::string("SIN_VALIDACION")), "Historial insuficiente");
    EXPECT_EQ(comportamiento(std::string("TOTAL_INDEPENDIENTE")), "Total independiente");
    // Codes are matched with their case, so "regular" is not the known REGULAR. An unknown code is
    // made readable instead: first letter upper case, the rest lower case, underscores as spaces.
    EXPECT_EQ(comportamiento(std::string("regular")), "Regular");
    EXPECT_EQ(comportamiento(std::string("")), "");
    EXPECT_EQ(comportamiento(NADA), "None");
    EXPECT_EQ(escapar_html("a&b<c>\"d'"), "a&amp;b&lt;c&gt;&quot;d&#x27;");
}

TEST(FormatosPronostico, MesesConfirmablesAlrededorDelFinDeMes) {
    // The candidate comes first, then the month after it if that month is already over, then the
    // eleven before it. On 1 June 2025 April is over, so March gives 1 + 1 + 11 = 13 months, down
    // to April 2024.
    const auto trece = meses_confirmables("2025-03", Fecha(2025, 6, 1));
    ASSERT_EQ(trece.size(), 13u);
    EXPECT_EQ(trece[0], "2025-03");
    EXPECT_EQ(trece[1], "2025-04");
    EXPECT_EQ(trece[2], "2025-02");
    EXPECT_EQ(trece.back(), "2024-04");
    // On 30 June, June itself is not over yet, so nothing follows May and 1 + 11 = 12 months
    // remain.
    const auto doce = meses_confirmables("2025-05", Fecha(2025, 6, 30));
    ASSERT_EQ(doce.size(), 12u);
    EXPECT_EQ(doce[1], "2025-04");
    EXPECT_EQ(doce.back(), "2024-06");
    // Stepping back from January has to change the year as well.
    const auto enero = meses_confirmables("2025-01", Fecha(2025, 2, 1));
    EXPECT_EQ(enero[1], "2024-12");
    EXPECT_EQ(enero.back(), "2024-02");
}

TEST(FormatosPronostico, ProductosListadosYExplicaciones) {
    // Only a positive amount earns a place in the list: the zero, the missing and the negative one
    // drop out. Product 5 stays although it has no estimate. Products 1 and 5 tie at 500, so their
    // codes decide the order.
    std::vector<PrediccionPronostico> ps = {producto("1", std::string("ABC-9"), 5.0, 1.0, 500.0),
                                            producto("2", std::string("Z"), 5.0, 1.0, 0.0),
                                            producto("3", std::string("Y"), std::nullopt, 1.0, std::nullopt),
                                            producto("4", std::string("X"), 5.0, 1.0, -3.0),
                                            producto("5", std::string("ABC-10"), std::nullopt, 1.0, 500.0)};
    const auto listados = productos_listados(ps);
    ASSERT_EQ(listados.size(), 2u);
    EXPECT_EQ(listados[0]->entidad, "5");  // "ABC-10" < "ABC-9" as text
    EXPECT_EQ(listados[1]->entidad, "1");

    const CorridaPronostico run = corrida("2026-09");
    struct Caso {
        double estimado, referencia;
        std::vector<std::string> contiene, no_contiene;
    };
    // A difference of 0.03 on 10 units is 0.3 % and counts as level, so it gets the comparison
    // text. 12 and 8 against 10 give +20.0 % and -20.0 %. Against a reference of 0 no percentage
    // exists, and the text says there were no sales.
    const std::vector<Caso> casos = {
        {10.03, 10.0, {"<b>Comparación:</b>"}, {"Diferencia", "¿Por qué"}},
        {12.0,
         10.0,
         {"2.0 unidades más que en Agosto 2026 (+20.0%)", "¿Por qué supera al mes anterior?"},
         {"Comparación"}},
        {8.0, 10.0, {"2.0 unidades menos que en Agosto 2026 (-20.0%)", "¿Por qué está por debajo?"}, {"Comparación"}},
        {3.0, 0.0, {"unidades más que en Agosto 2026, cuando no hubo ventas.</p>"}, {"%)"}},
    };
    for (const auto& c : casos) {
        // The last argument is the number of recurring clients that the text reports.
        const std::string h =
            explicar_producto(producto("7", std::string("S'1"), c.estimado, c.referencia, 99.5), run, 0);
        for (const auto& t : c.contiene) EXPECT_NE(h.find(t), std::string::npos) << t << "\n" << h;
        for (const auto& t : c.no_contiene) EXPECT_EQ(h.find(t), std::string::npos) << t << "\n" << h;
        // The explanation is HTML, so a product name or code has to arrive as entities or it would
        // be read as markup.
        EXPECT_NE(h.find("Producto &lt;7&gt;"), std::string::npos);
        EXPECT_NE(h.find("S&#x27;1"), std::string::npos);
        // The wording for a run of class PROSPECTIVO; the retrospective run further down must say
        // that it was calculated afterwards.
        EXPECT_NE(h.find("DORVA <b>proyectó"), std::string::npos);
    }
    // No estimate: no comparison, reading or amount even with an amount.
    const std::string sin = explicar_producto(producto("8", std::string("S"), std::nullopt, 1.0, 50.0), run, 0);
    EXPECT_NE(sin.find("Sin cantidad proyectable para Septiembre 2026."), std::string::npos);
    for (const char* t : {"Importe", "Lectura", "Diferencia", "Comparación"})
        EXPECT_EQ(sin.find(t), std::string::npos) << t;
    EXPECT_NE(sin.find("recurrentes de este producto:</b> 0."), std::string::npos);
    // Retrospective run, unknown segment, no amount.
    ZonaFija zona("UTC");
    const std::string retro =
        explicar_producto(producto("9", std::string("S"), 5.0, 5.0, std::nullopt, std::string("RARO_X")),
                          corrida("2026-09", std::string("HISTORICO_DESACTUALIZADO")), 3);
    EXPECT_NE(retro.find("calculó retrospectivamente"), std::string::npos);
    EXPECT_NE(retro.find("<b>Fecha del cálculo:</b> 02/09/2026 14:05"), std::string::npos);
    EXPECT_NE(retro.find("<b>Comportamiento:</b> Raro x."), std::string::npos);
    EXPECT_EQ(retro.find("Importe calculado"), std::string::npos);
    // An estimate without reference units breaks the record.
    EXPECT_THROW(explicar_producto(producto("1", std::string("S"), 5.0, std::nullopt, 1.0), run, 0),
                 core::plataforma::ErrorValor);

    // Clients: whole numbers with ties to even; no run gives "—".
    const std::string c1 = explicar_cliente(senal(std::int64_t{1}, "A", 30.5, 2.5, "CICLO_SUPERADO"), &run);
    EXPECT_NE(c1.find("cada 30 días, aproximadamente 1,234.6 unidades. Al cierre de Agosto 2026 llevaba 2 días más"),
              std::string::npos)
        << c1;
    // Unlike the product explanation, this text carries no bold tags.
    EXPECT_EQ(c1.find("<b>"), std::string::npos);
    EXPECT_NE(explicar_cliente(senal(std::int64_t{1}, "A", 31.5, 3.5, "CICLO_SUPERADO"), &run).find("cada 32 días"),
              std::string::npos);
    EXPECT_NE(explicar_cliente(senal(std::int64_t{1}, "A", 31.5, 3.5, "CICLO_SUPERADO"), &run).find("llevaba 4 días"),
              std::string::npos);
    // A negative distance to the cycle is shown as 0, so a situation of CICLO_SUPERADO does not
    // read as minus four days more.
    EXPECT_NE(explicar_cliente(senal(std::int64_t{1}, "A", 10, -4, "CICLO_SUPERADO"), &run).find("llevaba 0 días"),
              std::string::npos);
    // Without a run there is no target month to count back from, so the month is a dash while the
    // rest of the sentence still stands.
    const std::string sin_run = explicar_cliente(senal(std::int64_t{1}, "A", 10, -4, "EN_CICLO"), nullptr);
    EXPECT_NE(sin_run.find("Al cierre de — aún estaba dentro"), std::string::npos) << sin_run;
}

TEST(PantallaPronostico, RellenoDeTablas) {
    QTableView* t = table({"A", "B", "C", "D"});
    // One row per kind of value. A whole number shows no decimals, a double keeps at least one
    // (2.0) or uses exponent form when tiny (1e-05), and an absent value reads "None".
    fill(t, {{std::string("ABC"), std::int64_t{12}, 2.5, NADA}, {std::string("x"), 1e-05, 2.0, std::int64_t{-3}}});
    EXPECT_EQ(t->model()->columnCount(), 4);
    EXPECT_EQ(prueba::filas(t), 2);
    const QStringList textos = {prueba::celda(t, 0, 0), prueba::celda(t, 0, 1), prueba::celda(t, 0, 2),
                                prueba::celda(t, 0, 3), prueba::celda(t, 1, 1), prueba::celda(t, 1, 2)};
    EXPECT_EQ(textos, (QStringList{"ABC", "12", "2.5", "None", "1e-05", "2.0"}));
    const int derecha = Qt::AlignRight | Qt::AlignVCenter;
    // Alignment follows the type of the value, not its look: integers and doubles go right, while
    // text and the absent value do not.
    EXPECT_EQ(prueba::alineacion(t, 0, 1), derecha);
    EXPECT_EQ(prueba::alineacion(t, 0, 2), derecha);
    EXPECT_NE(prueba::alineacion(t, 0, 0), derecha);
    EXPECT_NE(prueba::alineacion(t, 0, 3), derecha);
    EXPECT_FALSE(t->model()->flags(t->model()->index(0, 0)) & Qt::ItemIsEditable);
    EXPECT_EQ(t->verticalHeader()->defaultSectionSize(), 34);
    EXPECT_EQ(t->minimumHeight(), 190);
    // Filling with no rows empties the table instead of keeping the old ones.
    fill(t, {});
    EXPECT_EQ(prueba::filas(t), 0);
    // The table was created without a parent, so the test has to release it.
    delete t;
}

// A month whose sales stop before its last day is offered as loaded in
// part, and confirming it says how far its sales reach before it is stored.
TEST(PantallaPronostico, ConfirmarUnMesCargadoEnParteLoDice) {
    // The screen gets only a pointer to the controller, so the controller is declared first and is
    // still there when the screen is destroyed.
    pruebas::pronostico::ControladorGrabador c;
    PantallaPronostico p(&c);
    QStringList preguntas;
    // The first function receives notices and the second answers yes-or-no questions; false stands
    // for No.
    p.fijar_dialogos([](QWidget*, const QString&, const QString&) {},
                     [&](QWidget*, const QString&, const QString& m) {
                         preguntas << m;
                         return false;
                     });
    // On 15 October, September is the last month that is over.
    p.fijar_reloj([] { return Fecha(2026, 10, 15); });
    p.cargar();
    EstadoPronostico e;
    e.candidato_cierre = "2026-09";
    e.ultima_venta = "2026-09-15";
    c.entregar_estado(e);
    // The last sale is on the 15th and September has 30 days, hence the note in brackets.
    EXPECT_EQ(p.status->text(),
              "Mes de ventas pendiente de confirmar  ·  Última venta registrada: 15/09/2026 "
              "(Septiembre 2026 cargado en parte)");
    p.confirm->click();
    ASSERT_EQ(preguntas.size(), 1);
    EXPECT_TRUE(preguntas[0].startsWith("ATENCIÓN: las ventas de Septiembre 2026 llegan al 15/09/2026. "))
        << preguntas[0].toStdString();
    // The question was answered No, so nothing may reach the controller.
    EXPECT_EQ(c.cuenta("confirm"), 0);
    // A month whose sales reach its last day asks nothing more.
    EXPECT_EQ(pregunta_confirmacion("2026-09", "2026-09", "2026-09-30").rfind("¿Ya cargaste", 0), 0u);
}

TEST(PantallaPronostico, PeticionesYPreguntaDeConfirmacion) {
    pruebas::pronostico::ControladorGrabador c;
    PantallaPronostico p(&c);
    QStringList preguntas;
    QStringList avisos;
    // Captured by reference, so changing it later changes the answer the next question gets.
    bool respuesta = false;
    p.fijar_dialogos([&](QWidget*, const QString& t, const QString& m) { avisos << t + "|" + m; },
                     [&](QWidget*, const QString&, const QString& m) {
                         preguntas << m;
                         return respuesta;
                     });
    p.fijar_reloj([] { return Fecha(2026, 10, 15); });
    EXPECT_TRUE(c.pedidos.isEmpty());  // nothing before cargar
    p.confirm->click();                // empty month list: no question
    EXPECT_TRUE(preguntas.isEmpty());

    p.cargar();
    EXPECT_EQ(c.cuenta("state"), 1);
    EstadoPronostico e;
    e.candidato_cierre = "2026-08";
    c.entregar_estado(e);
    // August, then September, which is over on 15 October, then the eleven months before August:
    // 13 in all.
    ASSERT_EQ(p.close_month->count(), 13);
    // September lies after the candidate, the month the data offer, so it is listed with a warning
    // that it has no sales.
    EXPECT_EQ(p.close_month->itemText(1), "Septiembre 2026 · SIN VENTAS REGISTRADAS");
    EXPECT_TRUE(p.confirm->isEnabled());
    EXPECT_FALSE(p.issue->isEnabled());  // no valid closure
    p.confirm->click();                  // answered No
    ASSERT_EQ(preguntas.size(), 1);
    EXPECT_TRUE(preguntas[0].startsWith("¿Ya cargaste y revisaste TODAS las ventas de Agosto 2026?\n\n"));
    EXPECT_EQ(c.cuenta("confirm"), 0);
    // Picks September, so the question must now be the one for a month without sales.
    p.close_month->setCurrentIndex(1);
    respuesta = true;
    p.confirm->click();
    EXPECT_TRUE(preguntas[1].startsWith("ATENCIÓN: ese mes no tiene ventas registradas."));
    ASSERT_EQ(c.cuenta("confirm"), 1);
    // The request carries the month key, not the label shown in the list.
    EXPECT_EQ(c.pedidos.last().second.toString(), "2026-09");

    // Results and failures of other operations; busy reports.
    emit c.listo("confirm", nullptr);
    // A stored confirmation changes what may be confirmed or issued, so the screen asks for the
    // state again: one read from cargar plus this one. The null result shows that it needs no data
    // from the confirmation itself.
    EXPECT_EQ(c.cuenta("state"), 2);
    // The outcome of a review, good or bad, belongs to other listeners here: no new read and no
    // notice.
    emit c.listo("review", nullptr);
    emit c.error("review", "x");
    EXPECT_EQ(c.cuenta("state"), 2);
    EXPECT_TRUE(avisos.isEmpty());
    // A failed issue is told twice, in the status line and in a notice.
    emit c.error("issue", "Confirma primero que el mes de ventas esté completo.");
    EXPECT_EQ(p.status->text(),
              "No pudimos consultar el pronóstico: Confirma primero que el mes de ventas esté completo.");
    EXPECT_EQ(avisos, QStringList{"PRONÓSTICO|Confirma primero que el mes de ventas esté completo."});
    EXPECT_EQ(p.close_month->count(), 13);  // the failure keeps the month list
    // Busy, nothing records; idle again, the state's rules hold: a month to
    // confirm, and no confirmed month to issue a forecast from.
    emit c.ocupado(true);
    EXPECT_FALSE(p.refresh->isEnabled() || p.confirm->isEnabled() || p.issue->isEnabled());
    emit c.ocupado(false);
    EXPECT_TRUE(p.refresh->isEnabled() && p.confirm->isEnabled());
    EXPECT_FALSE(p.issue->isEnabled());

    // One job as the controller reports it: busy, the state, then idle. Idle
    // applies the rules of the state just shown, whatever they are.
    struct Caso {
        const char* nombre;
        std::optional<std::string> candidato;
        bool confirmado;
        const char* mes_confirmado = "2026-08";
        // False when a candidate exists but is itself the confirmed month, which leaves nothing to
        // offer.
        bool confirmable = true;  // with a candidate, a month after the confirmed one is offered
    };
    for (const Caso& caso :
         {Caso{"nada que confirmar ni emitir", std::nullopt, false},
          Caso{"mes por confirmar", std::string("2026-09"), false}, Caso{"mes confirmado", std::nullopt, true},
          Caso{"confirmado y otro por confirmar", std::string("2026-09"), true},
          // Once the candidate month (the last one over) is confirmed, nothing
          // is offered to confirm.
          Caso{"el candidato ya confirmado", std::string("2026-09"), true, "2026-09", false}}) {
        SCOPED_TRACE(caso.nombre);
        EstadoPronostico estado;
        estado.candidato_cierre = caso.candidato;
        // The checks below depend on the month of this closure; the other fields just fill it.
        if (caso.confirmado) estado.cierre = core::forecast::CierreMes{1, 1, caso.mes_confirmado, "h", "t", "s"};
        emit c.ocupado(true);
        c.entregar_estado(estado);
        emit c.ocupado(false);
        EXPECT_TRUE(p.refresh->isEnabled());
        // A candidate alone is not enough: with 2026-09 as candidate, a closure of 2026-08 leaves
        // September to confirm, and a closure of 2026-09 leaves nothing.
        EXPECT_EQ(p.confirm->isEnabled(), caso.candidato.has_value() && caso.confirmable);
        // Issuing depends on having a confirmed month, whether or not another one waits to be
        // confirmed.
        EXPECT_EQ(p.issue->isEnabled(), caso.confirmado);
    }
    // The last case left a confirmed month, so the button is enabled; a click on a disabled one
    // would send nothing. The count of 1 also shows that no earlier step issued a forecast.
    p.issue->click();
    EXPECT_EQ(c.cuenta("issue"), 1);
}

// Once the month the data offer is confirmed (halfway, and then its other
// half loads), PRONÓSTICO says so and offers nothing to confirm; a month
// confirmed before it offers only the later ones, and the button follows the
// month chosen.
TEST(PantallaPronostico, UnMesYaConfirmadoNoSePideOtraVez) {
    pruebas::pronostico::ControladorGrabador c;
    PantallaPronostico p(&c);
    // By 15 November October is over too, yet it is not offered either while the candidate,
    // September, is the confirmed month.
    p.fijar_reloj([] { return Fecha(2026, 11, 15); });
    EstadoPronostico e;
    e.candidato_cierre = "2026-09";
    e.ultima_venta = "2026-09-30";
    e.cierre = core::forecast::CierreMes{1, 1, "2026-09", "h", "t", "s"};
    // Shown without a call to cargar: the screen listens from its construction, and cargar is what
    // sends the first request.
    c.entregar_estado(e);
    EXPECT_TRUE(p.status->text().contains("Septiembre 2026 ya está confirmado")) << p.status->text().toStdString();
    EXPECT_EQ(p.close_month->count(), 0);
    EXPECT_FALSE(p.confirm->isEnabled());

    // With July confirmed, the list holds September, October and August; July and the months
    // before it are left out.
    e.cierre = core::forecast::CierreMes{1, 1, "2026-07", "h", "t", "s"};
    c.entregar_estado(e);
    EXPECT_FALSE(p.status->text().contains("ya está confirmado"));
    ASSERT_GE(p.close_month->count(), 3);
    // Keys written as year and two-digit month sort as text in the same order as in time.
    for (int i = 0; i < p.close_month->count(); ++i) EXPECT_GT(p.close_month->itemData(i).toString(), "2026-07");
    EXPECT_TRUE(p.confirm->isEnabled());
}

// A month before the candidate that holds no sale is named so in the list,
// and confirming it asks for zero sales.
TEST(PantallaPronostico, UnMesSinVentasAntesDelCandidatoLoDice) {
    pruebas::pronostico::ControladorGrabador c;
    PantallaPronostico p(&c);
    QStringList preguntas;
    p.fijar_dialogos([](QWidget*, const QString&, const QString&) {},
                     [&](QWidget*, const QString&, const QString& m) {
                         preguntas << m;
                         return false;
                     });
    // October is not over on this date, so nothing sits between September and August in the list.
    p.fijar_reloj([] { return Fecha(2026, 10, 15); });
    EstadoPronostico e;
    e.candidato_cierre = "2026-09";
    e.ultima_venta = "2026-09-30";
    // Names August as empty although it comes before the candidate; the label cannot rest only on
    // a month being later than the last sale.
    e.meses_sin_ventas = {"2026-08"};
    c.entregar_estado(e);
    ASSERT_GE(p.close_month->count(), 2);
    EXPECT_EQ(p.close_month->itemText(0), "Septiembre 2026");
    EXPECT_EQ(p.close_month->itemData(1).toString(), "2026-08");
    EXPECT_EQ(p.close_month->itemText(1), "Agosto 2026 · SIN VENTAS REGISTRADAS");
    // Index 1 is August; the question depends on the month chosen, not on the candidate.
    p.close_month->setCurrentIndex(1);
    p.confirm->click();
    ASSERT_EQ(preguntas.size(), 1);
    EXPECT_TRUE(preguntas[0].startsWith("ATENCIÓN: ese mes no tiene ventas registradas."))
        << preguntas[0].toStdString();
}

// A confirmation later sales withdrew is told beside the month asked again,
// and the line goes once every confirmation counts.
TEST(PantallaPronostico, UnaConfirmacionRetiradaDicePorQue) {
    pruebas::pronostico::ControladorGrabador c;
    PantallaPronostico p(&c);
    p.fijar_reloj([] { return Fecha(2026, 9, 2); });
    EstadoPronostico e;
    e.candidato_cierre = "2026-08";
    e.ultima_venta = "2026-08-31";
    e.ultimo_mes_completo = true;
    // The closure that still counts is July, so August is open to confirmation again.
    e.cierre = core::forecast::CierreMes{1, 1, "2026-07", "h", "t", "s"};
    e.confirmacion_retirada = core::forecast::ConfirmacionRetirada{"2026-08", "2026-08"};
    c.entregar_estado(e);
    // isHidden looks at the label's own flag. The screen is not shown in this test, so isVisible
    // would be false in either case.
    EXPECT_FALSE(p.retirada->isHidden());
    EXPECT_TRUE(p.retirada->text().startsWith("Se retiró la confirmación de Agosto 2026: "))
        << p.retirada->text().toStdString();
    EXPECT_EQ(p.close_month->itemData(0).toString(), "2026-08");
    EXPECT_TRUE(p.confirm->isEnabled());
    // August is confirmed anew and the withdrawal is cleared in the same state; the label must
    // lose its text as well as hide.
    e.cierre = core::forecast::CierreMes{2, 1, "2026-08", "h2", "t", "s"};
    e.confirmacion_retirada.reset();
    c.entregar_estado(e);
    EXPECT_TRUE(p.retirada->isHidden());
    EXPECT_TRUE(p.retirada->text().isEmpty());
}

// A month confirmed through the controller reaches every screen following the
// notifier: its reader slots are marked stale, once; the controller's other
// results mark nothing.
TEST(PantallaPronostico, UnMesConfirmadoVenceLasOtrasPantallas) {
    pruebas::pronostico::ControladorGrabador c;
    ui::kit::AvisosDatos avisos;
    // Links the controller's results to the notifier; no screen of the forecast takes part in this
    // test.
    avisar_confirmaciones(&c, &avisos);
    QWidget otra;
    // Owned by the widget that stands for another screen, which is how a slot is tied to the
    // screen that follows the notifier.
    auto* ranura = new ui::kit::RanuraLectura(&otra);
    ui::kit::seguir_datos(&avisos, &otra);
    QSignalSpy confirmados(&avisos, &ui::kit::AvisosDatos::mes_confirmado);
    emit c.listo("state", nullptr);
    emit c.listo("issue", nullptr);
    // A confirmation that failed stored nothing, so the other screens' data are still current.
    emit c.error("confirm", "x");
    EXPECT_EQ(confirmados.count(), 0);
    EXPECT_FALSE(ranura->vencida());
    emit c.listo("confirm", nullptr);
    EXPECT_EQ(confirmados.count(), 1);
    EXPECT_TRUE(ranura->vencida());
    // The data counter moves once for one confirmation.
    EXPECT_EQ(avisos.serie_datos(), 1u);
}

TEST(PantallaPronostico, SinControladorNadaPide) {
    // Built without a controller: the clicks must do no harm, and the status keeps its first text
    // because no state arrives.
    PantallaPronostico p;
    p.refresh->click();
    p.confirm->click();
    p.issue->click();
    EXPECT_EQ(p.status->text(), "Consultando las ventas disponibles...");
}

TEST(PantallaPronostico, EstadoConCorridaProductosYClientes) {
    ZonaFija zona("UTC");
    pruebas::pronostico::ControladorGrabador c;
    PantallaPronostico p(&c);
    p.fijar_reloj([] { return Fecha(2026, 10, 15); });
    EstadoPronostico e;
    e.cierre = core::forecast::CierreMes{1, 1, "2026-08", "h", "t", "s"};
    e.candidato_cierre = "2026-08";
    e.ultima_venta = "2026-08-30";
    CorridaPronostico run = corrida("2026-09");
    // Makes the details line read "Revisión de datos".
    run.oficial = false;
    // The company's own row supplies the total shown: 1,234.6. Adding up the products would give
    // 1,235.6, so the total is not their sum.
    PrediccionPronostico empresa;
    empresa.tipo = "EMPRESA";
    empresa.unidades = 1234.56;
    // Three products for three rules: 42 has everything, 7 has an amount but no estimate, and 9
    // has an estimate but a zero amount, which keeps it out of the table.
    run.predicciones = {empresa, producto("42", std::string("A"), 1234.56, 0.0, 1234.5),
                        producto("7", std::string("B"), std::nullopt, 2.0, 5000.0),
                        producto("9", std::string("C"), 1.0, 1.0, 0.0)};
    run.senales = {senal(std::int64_t{42}, "Cliente 1", 30.5, 1, "CICLO_SUPERADO"),
                   senal(std::int64_t{9}, "Cliente 2", 10, -1, "EN_CICLO")};
    e.run = run;
    c.entregar_estado(e);

    // The last sale is one day short of the end of August, but a month already confirmed is
    // reported as confirmed and not as loaded in part.
    EXPECT_EQ(p.status->text(),
              "Ventas completas hasta Agosto 2026  ·  Última venta registrada: 30/08/2026  ·  Agosto 2026 ya está "
              "confirmado");
    EXPECT_TRUE(p.issue->isEnabled());
    EXPECT_EQ(
        p.subtitle->text(),
        "Pronóstico para Septiembre 2026, con ventas utilizadas hasta Agosto 2026. Fecha de emisión: 02/09/2026 14:05.");
    EXPECT_EQ(p.total_value->text(), "1,234.6");
    // The 3 counts products only; the company row is a fourth prediction and is left out.
    EXPECT_EQ(p.skus_value->text(), "2 de 3");
    EXPECT_EQ(p.cut_value->text(), "Septiembre 2026");
    EXPECT_EQ(p.cut_note->text(), "Base: Agosto 2026 · Pronóstico registrado");
    EXPECT_TRUE(p.meta->text().contains("  ·  Revisión de datos  ·  "));
    EXPECT_EQ(prueba::titulo(p.product_table, 2), "PRONÓSTICO SEP 2026 (UDS.)");
    EXPECT_EQ(prueba::titulo(p.product_table, 3), "VENDIDO AGO 2026 (UDS.)");
    EXPECT_EQ(prueba::titulo(p.product_table, 4), "IMPORTE SEP 2026 ($)");
    EXPECT_EQ(prueba::titulo(p.signal_table, 5), "SITUACIÓN AL AGO 2026");
    ASSERT_EQ(prueba::filas(p.product_table), 2);
    // Row 0 is product 7, whose amount of 5000 comes ahead of 1234.50; its missing estimate gets
    // words instead of a number.
    EXPECT_EQ(prueba::celda(p.product_table, 0, 2), "Sin historial suficiente");
    EXPECT_EQ(prueba::celda(p.product_table, 1, 2), "1,234.6");
    // A reference of zero is a known figure and shows as 0.0, not as missing.
    EXPECT_EQ(prueba::celda(p.product_table, 1, 3), "0.0");
    EXPECT_EQ(prueba::celda(p.product_table, 1, 4), "$1,234.50");
    // The cell holds text that is already formatted, so the right alignment for numbers does not
    // apply.
    EXPECT_NE(prueba::alineacion(p.product_table, 1, 2), Qt::AlignRight | Qt::AlignVCenter);
    ASSERT_EQ(prueba::filas(p.signal_table), 2);
    EXPECT_EQ(prueba::celda(p.signal_table, 0, 3), "30");
    EXPECT_TRUE(p.client_explanation->text().startsWith("2 relaciones con compras repetidas."));

    // Index 1 without a product explained lists every signal; then the product's own.
    p.client_filter->setCurrentIndex(1);
    EXPECT_EQ(prueba::filas(p.signal_table), 2);
    p.product_table->selectRow(1);  // entity "42", signals with the numeric id 42
    // Selecting a row stores its entity as text, and the filter still matches the signals, whose
    // id is an integer.
    EXPECT_EQ(p.selected_pid, std::optional<std::string>("42"));
    EXPECT_TRUE(p.detail->toHtml().contains("recurrentes de este producto:"));
    ASSERT_EQ(prueba::filas(p.signal_table), 1);
    EXPECT_EQ(prueba::celda(p.signal_table, 0, 0), "Cliente 1");
    p.product_table->selectRow(0);  // no signals
    // Row 0 is product 7. Cliente 2 buys product 9, so under the filter for the selected product
    // nothing is left.
    EXPECT_EQ(prueba::filas(p.signal_table), 0);
    EXPECT_TRUE(p.client_explanation->text().startsWith("0 relaciones"));

    // A retrospective run changes the heading; a contract breach stops the update without ending the program.
    run.cls = "HISTORICO_DESACTUALIZADO";
    e.run = run;
    c.entregar_estado(e);
    EXPECT_EQ(p.heading->text(), "¿QUÉ ESTIMÓ DORVA PARA SEP 2026?");
    EXPECT_EQ(p.cut_note->text(), "Base: Agosto 2026 · Estimación retrospectiva");
    // A new state drops the product explained before, so the filter does not stay tied to a row of
    // the old run.
    EXPECT_FALSE(p.selected_pid.has_value());
    // Entry 1 is product 42, entry 0 being the company. It now has an estimate without a
    // reference, the combination explicar_producto rejects by throwing; the screen must turn such
    // a failure into a status text.
    run.predicciones[1].baseline.reset();
    e.run = run;
    c.entregar_estado(e);
    EXPECT_TRUE(p.status->text().startsWith("No pudimos mostrar el pronóstico: Dato no válido: "))
        << p.status->text().toStdString();

    // Without a run: dashes and the no-run texts.
    EstadoPronostico sin;
    c.entregar_estado(sin);
    // With neither candidate nor closure there is no month to offer, and the list of the earlier
    // state must be gone.
    EXPECT_EQ(p.close_month->count(), 0);
    EXPECT_FALSE(p.confirm->isEnabled());
    EXPECT_EQ(p.total_value->text(), "—");
    EXPECT_EQ(p.meta->text(),
              "Aún no hay un pronóstico guardado. Confirma las ventas del mes y pulsa CALCULAR PRONÓSTICO.");
    EXPECT_EQ(prueba::filas(p.product_table), 0);
}

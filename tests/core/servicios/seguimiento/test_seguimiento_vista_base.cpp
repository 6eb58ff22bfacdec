// The follow-up board's judgement of cases: formatters, real management,
// statistics, attention rules, the merge of one read, filters and texts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/servicios/reglas/ciclo_casos.hpp"
#include "core/servicios/gestion_prueba.hpp"
#include "core/servicios/reglas/seguimiento_orbel.hpp"
#include "core/servicios/seguimiento/seguimiento_vista_base.hpp"
#include "core/servicios/seguimiento/seguimiento_panel.hpp"
#include "core/servicios/seguimiento_prueba.hpp"

namespace {

namespace sv = core::servicios::seguimiento_vista_base_v1;
namespace sp = core::servicios::seguimiento_panel;
namespace sdv = core::servicios::seguimiento_datos_vigentes_v18;
using core::plataforma::Fecha;
using core::plataforma::Registro;
using core::plataforma::Valor;
using pruebas::seguimiento::Almacen;
using S = std::string;

Valor t(const char* s) { return Valor{S(s)}; }
Valor i(std::int64_t v) { return Valor{v}; }
// The rules take today as an argument, so these tests pass a fixed date instead of pinning the
// clock. The overdue dates and day counts below are worked out from 10 November 2026.
const Fecha HOY(2026, 11, 10);

TEST(SeguimientoFormatos, TextosFechasYEstadoVisible) {
    EXPECT_EQ(sv::_txt(Valor{}), "");
    EXPECT_EQ(sv::_txt(t("  ANA  ")), "ANA");
    EXPECT_EQ(sv::_txt(i(7)), "7");
    // The match ignores case and outer spaces but needs the "(automático)" part: plain ORBEL stays
    // as it is.
    EXPECT_EQ(sv::_usuario_visible(t(" orbel (automático) ")), "DORVA (AUTOMÁTICO)");
    EXPECT_EQ(sv::_usuario_visible(t(" ORBEL ")), "ORBEL");
    // Today's automatic user too, the one the closures are written under.
    EXPECT_EQ(sv::_usuario_visible(t("TORVANE (AUTOMÁTICO)")), "DORVA (AUTOMÁTICO)");
    // A double space and a missing accent still name the automatic user.
    EXPECT_EQ(sv::_usuario_visible(t("torvane  (automatico)")), "DORVA (AUTOMÁTICO)");
    EXPECT_EQ(sv::_usuario_visible(t(" TORVANE ")), "TORVANE");
    // The word "automático" alone does not make a user the automatic one, and the text keeps its
    // case.
    EXPECT_EQ(sv::_usuario_visible(t("usuario automático")), "usuario automático");

    // An impossible day gives no date instead of rolling over into March; a day-first text is not
    // read either.
    EXPECT_FALSE(sv::_fecha(t("2026-02-30")));
    EXPECT_FALSE(sv::_fecha(t("30/10/2026")));
    EXPECT_EQ(sv::_fecha(t("2026-10-30T08:15:00")), Fecha(2026, 10, 30));
    EXPECT_EQ(sv::_fecha_visible(Valor{}), "—");
    EXPECT_EQ(sv::_fecha_visible(t("2026-01-05")), "05/01/2026");

    // The expected value holds the date, the seconds since midnight and the microseconds. 10:00 is
    // 36000 whether the text ends in -05:00 or Z, so the offset is dropped and not applied; ".5"
    // becomes 500000.
    struct Caso {
        const char* texto;
        sv::FechaHora esperado;
    };
    const Caso casos[] = {
        {"2026-10-30T10:00:00-05:00", {Fecha(2026, 10, 30), 36000, 0}},
        {"2026-10-30T10:00:00Z", {Fecha(2026, 10, 30), 36000, 0}},
        {"2026-10-30 08:15:30.5", {Fecha(2026, 10, 30), 8 * 3600 + 15 * 60 + 30, 500000}},
        {"2026-10-30", {Fecha(2026, 10, 30), 0, 0}},
        {"2026-10-30 pendiente", {Fecha(2026, 10, 30), 0, 0}},
        {"mañana", {}},
        {"", {}},
    };
    // Trailing words after a date leave that date at midnight, while text with no date at all
    // gives the default value, the one es_minima recognises.
    for (const auto& c : casos) EXPECT_EQ(sv::_fecha_hora(t(c.texto)), c.esperado) << c.texto;
    EXPECT_TRUE(sv::_fecha_hora(t("x")).es_minima());

    struct Est {
        const char* estado;
        const char* prox;
        const char* visible;
    };
    // An open case is VENCIDA only when its next date is before today: the 9th is overdue, the
    // 10th is not. Closed states ignore the date, and in the last row 09/11/2026 cannot be read,
    // so nothing is overdue.
    const Est estados[] = {
        {"pospuesto", "", "POSPUESTO"},
        {"POSPUESTO", "2026-11-09", "VENCIDA"},
        {"POSPUESTO", "2026-11-10", "POSPUESTO"},
        {"HECHO", "2020-01-01", "HECHO"},
        // Older spellings close the case as the rule reads them, past due or not.
        {"Hecha", "2020-01-01", "HECHO"},
        {" perdida ", "2020-01-01", "PERDIDO"},
        {"En gestión", "", "EN_GESTION"},
        {"", "", "PENDIENTE"},
        {"EN_GESTION", "09/11/2026", "EN_GESTION"},
    };
    for (const auto& e : estados)
        EXPECT_EQ(sv::_estado_visible(Registro{{"estado", t(e.estado)}, {"fecha_proxima_gestion", t(e.prox)}}, HOY),
                  e.visible)
            << e.estado << " " << e.prox;
    // A comment of spaces counts as no comment.
    EXPECT_EQ(sv::_situacion(Registro{{"comentario", t("   ")}}), "Sin comentario registrado");
}

TEST(SeguimientoReglas, GestionRealComoTabla) {
    struct Caso {
        const char* usuario;
        const char* origen;
        const char* tipo;
        const char* estado;
        bool real;
    };
    // An automatic user, an automatic or imported-sale origin and an assignment each rule a
    // movement out, whatever its other fields say. VENTA_AUTOMATICA still counts, so merely
    // containing the word does not disqualify an origin. After that, a contact type is enough even
    // in PENDIENTE; without one the state must show work, as "pospuesto" does.
    const Caso casos[] = {
        {"ORBEL (AUTOMÁTICO)", "MANUAL", "GESTION", "EN_GESTION", false},
        {"Automatización", "", "", "HECHO", false},
        {"ANA", " venta_importada ", "", "HECHO", false},
        {"ANA", " AUTOMATICO ", "", "POSPUESTO", false},
        {"ANA", "AUTOMATICO_VENTA", "", "POSPUESTO", false},
        {"ANA", "VENTA_AUTOMATICA", "", "POSPUESTO", true},
        {"ANA", "MANUAL", "asignacion", "HECHO", false},
        {"ANA", "MANUAL", "GESTION", "PENDIENTE", true},
        {"ANA", "MANUAL", "", "pospuesto", true},
        {"ANA", "MANUAL", "", "PENDIENTE", false},
        {"ANA", "MANUAL", "", "", false},
    };
    for (const auto& c : casos) {
        const Registro m{
            {"usuario", t(c.usuario)}, {"origen", t(c.origen)}, {"tipo_contacto", t(c.tipo)}, {"estado", t(c.estado)}};
        EXPECT_EQ(sv::_es_gestion_real(m), c.real) << c.usuario << "/" << c.origen << "/" << c.tipo << "/" << c.estado;
    }
    // The history marks: a real management first, then assignment, then automatic.
    EXPECT_EQ(sv::marca_movimiento({{"usuario", t("ANA")}, {"tipo_contacto", t("GESTION")}}), "GESTIÓN");
    // The user is automatic here as well, yet the assignment mark wins because it is tried before
    // the automatic one.
    EXPECT_EQ(sv::marca_movimiento({{"usuario", t("ORBEL (AUTOMÁTICO)")}, {"tipo_contacto", t("ASIGNACION")}}),
              "ASIGNACIÓN");
    EXPECT_EQ(sv::marca_movimiento({{"usuario", t("TORVANE (AUTOMÁTICO)")}, {"estado", t("HECHO")}}),
              "MOVIMIENTO AUTOMÁTICO");
    // A person's row with neither contact type nor worked state fits none of the marks, so the
    // plain word remains.
    EXPECT_EQ(sv::marca_movimiento({{"usuario", t("ANA")}, {"estado", t("PENDIENTE")}}), "MOVIMIENTO");
}

// Builds one history row under the fixed key K. With the defaults, a person and no contact type,
// the state alone decides whether the row is a real management.
Registro mov(const char* fecha, const char* estado, const char* usuario = "ANA", const char* tipo = "") {
    return {{"fecha", t(fecha)},
            {"estado", t(estado)},
            {"usuario", t(usuario)},
            {"tipo_contacto", t(tipo)},
            {"clave_seguimiento", t("K")}};
}

TEST(SeguimientoReglas, EstadisticasDeMovimientos) {
    const auto vacia = sv::_estadisticas_movimientos({}, HOY);
    EXPECT_EQ(vacia, sv::Estadisticas{});

    // Automatic rows add to the movement total and to nothing else. Their POSPUESTO is no
    // postponement, and the days without movement stay unset instead of becoming 0.
    const auto automaticas = sv::_estadisticas_movimientos(
        {mov("2026-11-09", "POSPUESTO", "ORBEL (AUTOMÁTICO)"), mov("2026-11-10", "HECHO", "TORVANE (AUTOMÁTICO)")},
        HOY);
    EXPECT_EQ(automaticas.movimientos, 2);
    EXPECT_EQ(automaticas.gestiones_reales, 0);
    EXPECT_EQ(automaticas.posposiciones, 0);
    EXPECT_FALSE(automaticas.dias_sin_movimiento);

    // Given out of order; the assignment comes after the first management; a
    // future management gives 0 days; equal instants keep the given order.
    auto a = mov("2026-11-01 09:00", "POSPUESTO", "BETO");
    // The comments are the only difference between the twin rows, so they show which of the two is
    // picked.
    a.poner("comentario", t("primera del par"));
    auto b = mov("2026-11-01 09:00", "POSPUESTO", "BETO");
    b.poner("comentario", t("segunda del par"));
    // Five rows: an automatic assignment on 20 October, the two twins of 1 November, a management
    // on 10 October and one without date. The twins and the October management are the three real
    // ones.
    const auto s = sv::_estadisticas_movimientos({mov("2026-10-20", "PENDIENTE", "ORBEL (AUTOMÁTICO)", "ASIGNACION"), b,
                                                  a, mov("2026-10-10", "EN_GESTION"), mov("", "PENDIENTE")},
                                                 HOY);
    EXPECT_EQ(s.movimientos, 5);
    EXPECT_EQ(s.gestiones_reales, 3);
    EXPECT_EQ(s.posposiciones, 2);
    ASSERT_TRUE(s.ultima_gestion);
    // The twins are given as b, then a. Equal instants keep that order, so a, the later of the two
    // in the list, is the last management.
    EXPECT_EQ((*s.ultima_gestion)["comentario"], t("primera del par"));
    // From 1 to 10 November.
    EXPECT_EQ(s.dias_sin_movimiento, 9);
    // The first management, on 10 October, precedes the assignment of the 20th, so the wait is
    // reported as 0 and not as -10.
    EXPECT_EQ(s.tiempo_primera_gestion, 0);
    EXPECT_EQ(sv::_estadisticas_movimientos({mov("2026-12-01", "EN_GESTION")}, HOY).dias_sin_movimiento, 0);
    // The plain case: assigned on the 1st, first managed on the 4th, three days.
    EXPECT_EQ(sv::_estadisticas_movimientos(
                  {mov("2026-11-01", "PENDIENTE", "X", "ASIGNACION"), mov("2026-11-04", "EN_GESTION")}, HOY)
                  .tiempo_primera_gestion,
              3);
}

TEST(SeguimientoReglas, JerarquiaOrdenDetectorYContexto) {
    // No detector: the service has nothing and the description becomes the principal, not a factor.
    const auto j = sv::_jerarquia({{"descripcion", t("  Bajó la compra  ")}, {"clave_seguimiento", t("K")}}, nullptr);
    EXPECT_EQ(j.principal, "Bajó la compra");
    EXPECT_TRUE(j.factores.empty());
    // With no detector and no description a fixed text stands as the principal, so a card is not
    // left without one.
    EXPECT_EQ(sv::_jerarquia({}, nullptr).principal, "SEÑAL COMERCIAL");
    // The length limit for a description to serve as a factor: 54 characters pass, 55 are dropped
    // whole instead of being cut.
    const S d54(54, 'x'), d55(55, 'y');
    EXPECT_EQ(sv::_jerarquia({{"detector", t("CAIDA")}, {"descripcion", Valor{d54}}}, nullptr).factores,
              std::vector<S>{d54});
    EXPECT_TRUE(sv::_jerarquia({{"detector", t("CAIDA")}, {"descripcion", Valor{d55}}}, nullptr).factores.empty());
    // Secondary pieces of the detector; a repetition of the principal (any case) is dropped; at most three.
    const auto k =
        sv::_jerarquia({{"familia", t("CRECER")}, {"detector", t("uno · UNO | dos · Dos · tres · cuatro")}}, nullptr);
    EXPECT_EQ(k.factores.size(), 3u);
    for (const auto& f : k.factores) EXPECT_NE(core::plataforma::plegar(f), core::plataforma::plegar(k.principal));
    // A factor is read word by word between "·": no word shows twice on a card.
    struct CasoFactores {
        const char* detector;
        const char* descripcion;
        std::vector<S> factores;
    };
    // Codes are turned into readable words: EN_RIESGO_RECUPERACION gives "EN RIESGO" and
    // "RECUPERACIÓN". The detector's own pieces come first, then whatever the description adds, so
    // in the third row only "EN RIESGO" is appended. A piece equal to the principal is dropped in
    // any case, which leaves "sin compra" alone in the fourth row and nothing in the last.
    for (const auto& c :
         std::vector<CasoFactores>{{"CAIDA · EN RIESGO", "EN_RIESGO_RECUPERACION", {"EN RIESGO", "RECUPERACIÓN"}},
                                   {"CAIDA · PATRÓN IRREGULAR",
                                    "CANDIDATO_RECUPERAR_PATRON_IRREGULAR",
                                    {"PATRÓN IRREGULAR", "POR RECUPERAR"}},
                                   {"CAIDA · RECUPERACIÓN · HISTORIAL INSUFICIENTE",
                                    "EN_RIESGO_RECUPERACION",
                                    {"RECUPERACIÓN", "HISTORIAL INSUFICIENTE", "EN RIESGO"}},
                                   {"caida", "Caida · sin compra", {"sin compra"}},
                                   {"CAIDA", "caida", {}}})
        EXPECT_EQ(sv::_jerarquia({{"detector", t(c.detector)}, {"descripcion", t(c.descripcion)}}, nullptr).factores,
                  c.factores)
            << c.detector << " / " << c.descripcion;

    // Order: latest activity first, no date last, ties by folded client.
    const auto orden = [](const char* act, const char* cliente) {
        return sv::_prioridad_orden({{"_seg_fecha_actividad", t(act)}, {"cliente", t(cliente)}});
    };
    // The instant is written as the number 20261030100005 and negated, so that a plain less-than
    // puts the latest first. An activity that cannot be read gives 0, above any negated date, and
    // so sorts last.
    EXPECT_EQ(std::get<1>(orden("2026-10-30 10:00:05", "x")), -20261030100005);
    EXPECT_LT(orden("2026-10-30", "B"), orden("2026-10-29", "A"));
    EXPECT_LT(orden("2026-10-29", "Z"), orden("sin fecha", "A"));
    // By bytes, capital B would come before lower-case a; folding the names puts acme first.
    EXPECT_LT(orden("2026-10-29", "acme"), orden("2026-10-29", "BETA"));
    // A case no longer in the latest analysis comes after the current ones, however recent its activity.
    EXPECT_LT(orden("2026-10-01", "Z"),
              sv::_prioridad_orden(
                  {{"_seg_fecha_actividad", t("2026-10-30")}, {"cliente", t("A")}, {"es_actual", Valor{false}}}));
    // The first field set is used even when it cannot be read.
    EXPECT_EQ(std::get<1>(sv::_prioridad_orden({{"_seg_fecha_actividad", t("x")}, {"fecha", t("2026-01-01")}})), 0);

    // The count is the number written before the words, and the words are a pattern: the final "?"
    // accepts the singular. A number after them, as in "SKU ABANDONADOS: 4", is not read.
    EXPECT_EQ(sv::_numero_detector(t("3 sku abandonados por cliente"), "SKU ABANDONADOS?"), 3);
    EXPECT_EQ(sv::_numero_detector(t("1 SKU ABANDONADO"), "SKU ABANDONADOS?"), 1);
    EXPECT_FALSE(sv::_numero_detector(t("SKU ABANDONADOS: 4"), "SKU ABANDONADOS?"));
    EXPECT_TRUE(sv::_es_senal_producto({{"familia", t("CRECER")}, {"detector", t("CROSS-SELL")}}));
    // A fall in billing concerns the client as a whole, so it is not taken as a product signal.
    EXPECT_FALSE(sv::_es_senal_producto(
        {{"familia", t("RECUPERAR")}, {"detector", t("CAIDA FACTURACION")}, {"_seg_principal", t("CAÍDA")}}));

    // The case has only a follow-up key, which is passed on as the opportunity key. Its product id
    // fills both product fields, while the missing name and SKU become empty texts and not nulls.
    const auto ctx = sv::_contexto_evidencia(
        {{"clave_seguimiento", t("OP:9")}, {"cliente_id_orbel", i(4)}, {"producto_id_orbel", i(57)}}, t("2026-10-31"),
        i(1));
    // Pins the number of fields in the context; adding one means changing this figure as well.
    ASSERT_EQ(ctx.size(), 12u);
    EXPECT_EQ(ctx["clave_oportunidad"], t("OP:9"));
    EXPECT_EQ(ctx["producto_id_orbel"], i(57));
    EXPECT_EQ(ctx["objetivo_producto_id"], i(57));
    EXPECT_EQ(ctx["objetivo_producto"], t(""));
    EXPECT_EQ(ctx["objetivo_sku"], t(""));
    EXPECT_EQ(ctx["corte"], t("2026-10-31"));
}

// Cases and statistics for the attention rules.
sv::Caso caso(const char* clave, const char* estado, const char* prox = "", const char* cliente = "C",
              const char* usuario = "ANA") {
    return {{{"clave_seguimiento", t(clave)},
             {"estado", t(estado)},
             {"fecha_proxima_gestion", t(prox)},
             {"cliente", t(cliente)},
             {"usuario", t(usuario)}},
            {}};
}
// Sets just the three figures the attention rules look at. They need not agree with one another: 0
// managements with 3 postponements is used below to isolate one rule.
sv::Estadisticas est(std::int64_t reales, std::int64_t pospos, std::optional<std::int64_t> dias) {
    sv::Estadisticas s;
    s.gestiones_reales = reales;
    s.posposiciones = pospos;
    s.dias_sin_movimiento = dias;
    return s;
}

TEST(SeguimientoAtencion, ReglasEnSusLimitesEIndicadores) {
    const auto f = caso("K", "EN_GESTION").fila;
    // The limit is strict: 7 days are still in order and 8 are not. Without a day count the rule
    // does not hold, and a closed case does not meet it even at 30 days.
    EXPECT_FALSE(sv::_es_sin_mov_7d(f, est(1, 0, 7), HOY));
    EXPECT_TRUE(sv::_es_sin_mov_7d(f, est(1, 0, 8), HOY));
    EXPECT_FALSE(sv::_es_sin_mov_7d(f, est(1, 0, std::nullopt), HOY));
    const auto hecho = caso("K", "HECHO").fila;
    EXPECT_FALSE(sv::_es_sin_mov_7d(hecho, est(1, 0, 30), HOY));
    // Three postponements meet this rule even on a closed case, and that alone is enough for
    // ATENCION; two are not.
    EXPECT_TRUE(sv::_cumple_prioridad(hecho, est(0, 3, {}), "POSPUESTA_REITERADA", HOY));
    EXPECT_TRUE(sv::_cumple_prioridad(hecho, est(0, 3, {}), "ATENCION", HOY));
    EXPECT_FALSE(sv::_cumple_prioridad(hecho, est(0, 2, {}), "ATENCION", HOY));
    // A closed case without managements is not waiting to be started.
    EXPECT_FALSE(sv::_es_pendiente_iniciar(hecho, est(0, 0, {}), HOY));
    // An unknown priority name filters nothing: the case passes.
    EXPECT_TRUE(sv::_cumple_prioridad(hecho, est(0, 0, {}), "OTRA", HOY));

    // Zero takes the plural in each of the nouns.
    EXPECT_EQ(sv::calcular_indicadores({}, {}, HOY).resumen(),
              "0 oportunidades (0 abiertas, 0 cerradas) · 0 clientes · 0 asesores");

    std::vector<sv::Caso> casos = {
        caso("A", "POSPUESTO", "2026-11-09", "acme"),  // overdue: VENCIDA, not POSPUESTO
        caso("B", "POSPUESTO", "2026-11-10", "ACME"),  // today: HOY and POSPUESTO
        caso("C", "HECHO", "2026-11-10", "", ""),      // closed: not today, not pending
        caso("D", "SIN_FECHA_PROXIMA", "", "Beta", "ana"), caso("E", "EN_GESTION", "", "Gama", "LUIS"),
    };
    // Each figure sits at a limit: B has 8 days and E exactly 7, so only B lacks movement; B's 3
    // postponements and C's 4 both count as repeated, although C is closed.
    std::map<S, sv::Estadisticas> stats = {{"B", est(2, 3, 8)}, {"C", est(0, 4, {})}, {"E", est(1, 0, 7)}};
    const auto r = sv::calcular_indicadores(casos, stats, HOY);
    EXPECT_EQ(r.de("VENCIDA"), 1);
    EXPECT_EQ(r.de("POSPUESTO"), 1);
    // Only B. C has the same next date but is closed.
    EXPECT_EQ(r.hoy, 1);
    EXPECT_EQ(r.de("SIN_FECHA_PROXIMA"), 1);
    EXPECT_EQ(r.de("EN_GESTION"), 1);
    EXPECT_EQ(r.sin_movimiento, 1);
    EXPECT_EQ(r.pendientes_iniciar, 2);  // A and D have no statistics
    EXPECT_EQ(r.pospuestas_reiteradas, 2);
    // Clients are counted by folded name and blanks are skipped: acme with ACME, Beta and Gama
    // make 3. In the same way ANA with ana, and LUIS, make 2 advisers.
    EXPECT_EQ(r.resumen(), "5 oportunidades (4 abiertas, 1 cerrada) · 3 clientes · 2 asesores");
}

TEST(SeguimientoFiltros, BusquedaEstadoFamiliaYOrden) {
    auto c1 = caso("A", "POSPUESTO", "2026-11-01", "Ferretería Núñez");
    c1.fila.poner("_seg_principal", t("EN GESTIÓN COMERCIAL"));
    c1.fila.poner("familia", t("vizazizo"));
    c1.fila.poner("_seg_fecha_actividad", t("2026-10-01"));
    auto c2 = caso("B", "POSPUESTO", "2026-12-01", "STRASSE", "BETO");
    c2.fila.poner("_seg_principal", t("CAIDA"));
    c2.fila.poner("familia", t("RECUPERAR"));
    c2.fila.poner("_seg_fecha_actividad", t("2026-10-05"));
    c2.factores = {"Compra irregular"};
    const std::vector<sv::Caso> casos = {c1, c2};
    // The filter returns positions in casos, already sorted, so the expected values are indices.
    // No statistics are passed, which makes both cases count as not started.
    const auto pasa = [&](sv::Filtros f) { return sv::filtrar(casos, {}, f, HOY); };
    using V = std::vector<std::size_t>;
    EXPECT_EQ(pasa({}), (V{1, 0}));  // latest activity first
    // The search trims and ignores case but respects accents: "GESTIÓN" finds the case and
    // "gestion", in the next line, does not.
    EXPECT_EQ(pasa({.buscar = "  GESTIÓN "}), V{0});
    EXPECT_EQ(pasa({.buscar = "gestion"}), V{});
    // Full case folding turns "ß" into "ss", so it finds STRASSE.
    EXPECT_EQ(pasa({.buscar = "straße"}), V{1});
    // The fields are searched as one joined text: "núñez" ends the client's name and "en" begins
    // the principal.
    EXPECT_EQ(pasa({.buscar = "núñez en"}), V{0});  // across client and principal
    EXPECT_EQ(pasa({.buscar = "irregular"}), V{1});
    // The adviser is not part of the searched text. It has a filter of its own, which is exact
    // even in case, as the next two lines show.
    EXPECT_EQ(pasa({.buscar = "BETO"}), V{});
    EXPECT_EQ(pasa({.asesor = "BETO"}), V{1});
    EXPECT_EQ(pasa({.asesor = "beto"}), V{});
    // The state filter works on the visible state: both cases are stored as POSPUESTO, but A's
    // date of 1 November has passed, so it answers to VENCIDA alone.
    EXPECT_EQ(pasa({.estado = "VENCIDA"}), V{0});
    EXPECT_EQ(pasa({.estado = "POSPUESTO"}), V{1});
    EXPECT_EQ(pasa({.familia = "VIZAZIZO"}), V{0});
    EXPECT_EQ(pasa({.familia = "proteger"}), V{});
    EXPECT_EQ(pasa({.prioridad = "PENDIENTE_INICIAR"}), (V{1, 0}));

    // The names come out in upper case and sorted, although one family is stored in lower case.
    EXPECT_EQ(sv::familias(casos), (std::vector<S>{"RECUPERAR", "VIZAZIZO"}));
    EXPECT_EQ(sv::titulo_familia("RECUPERAR"), "Recuperar");
    // Each word starts again with a capital, after a hyphen too, and an accented first letter
    // stays a capital.
    EXPECT_EQ(sv::titulo_familia("ÉXITO sin-fecha"), "Éxito Sin-Fecha");
    // The program's own user is nobody's adviser: neither offered nor counted.
    const std::vector<sv::Caso> con_sistema{caso("A", "", "", "", "beto"), caso("B", "", "", "", "Ana"),
                                            caso("C", "", "", "", "Álvaro"), caso("D", "", "", "", "Ana"),
                                            caso("E", "", "", "", "TORVANE (AUTOMÁTICO)")};
    // Case is ignored in the order, so Ana precedes beto, but accents are not: Álvaro goes after
    // both. Ana has two cases and is listed once.
    EXPECT_EQ(sv::asesores(con_sistema), (std::vector<S>{"Ana", "beto", "Álvaro"}));
    EXPECT_EQ(sv::calcular_indicadores(con_sistema, {}, HOY).asesores, 3);
}

// A case a load's sale closed waits for no movement: its card does not count
// the days since the person's last management, an open case's does.
TEST(SeguimientoTextos, UnCasoCerradoNoCuentaDiasSinMovimiento) {
    sv::Estadisticas s;
    // The same 33 days serve the three states, so any difference in the text comes from the state
    // alone.
    s.dias_sin_movimiento = 33;
    const struct {
        const char* estado;
        const char* dias;
    } casos[] = {
        {"HECHO", "◷  Caso cerrado"}, {"PERDIDO", "◷  Caso cerrado"}, {"EN_GESTION", "◷  33 días sin movimiento"}};
    for (const auto& e : casos) {
        SCOPED_TRACE(e.estado);
        const auto c = caso("K", e.estado, "", "", "TORVANE (AUTOMÁTICO)");
        EXPECT_EQ(sv::textos_tarjeta(c, s, HOY).dias, e.dias);
        // The reading panel must carry the same wording as the card, here as one part of its
        // metrics text.
        EXPECT_NE(sv::textos_lectura(c, s, HOY).metricas.find(e.dias), std::string::npos);
    }
}

TEST(SeguimientoTextos, TarjetaLecturaEHistorial) {
    auto c = caso("K", "POSPUESTO", "2026-11-01", "", "  orbel (automático) ");
    c.fila.poner("familia", t("CRECER"));
    c.fila.poner("detector", t("CROSS-SELL"));
    c.fila.poner("_seg_principal", t("VENTA CRUZADA"));
    // A target id of 0 stands for no target, so the code shown falls back to the case's own
    // product, 57.
    c.fila.poner("__torvane_producto_id_objetivo", i(0));
    c.fila.poner("producto_id_orbel", i(57));
    // A timestamp is reduced to its day and shown day first, 05/03/2026.
    c.fila.poner("__torvane_fecha_reactivacion", t("2026-03-05T10:15:00"));
    const auto tt = sv::textos_tarjeta(c, {}, HOY);
    EXPECT_EQ(tt.cliente, "Cliente sin nombre");
    EXPECT_EQ(tt.tooltip_cliente, "");
    EXPECT_EQ(tt.etiqueta_estado, "VENCIDA");
    EXPECT_EQ(tt.color.fondo, "#FBE3E5");
    EXPECT_EQ(tt.color_principal, "#2E8B57");
    EXPECT_EQ(tt.responsable, "DORVA (AUTOMÁTICO)");
    EXPECT_EQ(tt.factores, "Factores detectados:  Sin factores secundarios relevantes");
    EXPECT_EQ(tt.reactivacion, S("↻  Cliente reactivado: 05/03/2026 · nueva etapa operativa"));
    EXPECT_TRUE(tt.sin_comentario);
    // A product known only by its id is still shown, with a generic name and the id as its code.
    EXPECT_EQ(tt.objetivo, S("Producto: Producto vinculado  ·  Código producto: 57"));
    EXPECT_EQ(tt.ultima_gestion, "▦  Última gestión\nSin iniciar");
    EXPECT_EQ(tt.dias, "◷  Sin gestión");
    EXPECT_EQ(tt.gestiones, "▢  0 gestiones reales\n0 movimientos");

    auto abandono = caso("Z", "EN_GESTION");
    abandono.fila.poner("detector", t("12 SKU ABANDONADOS"));
    // A date already written day first passes through unchanged.
    abandono.fila.poner("__torvane_fecha_reactivacion", t("05/03/2026"));
    const auto ta = sv::textos_tarjeta(abandono, {}, HOY);
    // With no product on the case, the count in the detector gives the line instead.
    EXPECT_EQ(ta.objetivo, S("Productos afectados: 12 SKU sin recompra identificados por el motor"));
    EXPECT_EQ(ta.reactivacion, S("↻  Cliente reactivado: 05/03/2026 · nueva etapa operativa"));
    // A count of 0 gives no line at all.
    abandono.fila.poner("detector", t("0 SKU ABANDONADOS"));
    EXPECT_FALSE(sv::textos_tarjeta(abandono, {}, HOY).objetivo);
    // A named product wins over the detector's count, even once the 12 is back; its missing SKU is
    // stated in words.
    abandono.fila.poner("__torvane_producto_objetivo", t("Tornillo"));
    abandono.fila.poner("detector", t("12 SKU ABANDONADOS"));
    EXPECT_EQ(sv::textos_tarjeta(abandono, {}, HOY).objetivo, S("Producto: Tornillo  ·  SKU: no registrado"));

    // The panel: the automatic user by DORVA's name, as the card names it
    // (any other user trimmed), its own fallbacks, optional lines.
    auto s = est(0, 0, {});
    // The same empty statistics read differently here than on the card: "Sin gestión iniciada" for
    // "Sin iniciar", and "Sin gestión real" for "Sin gestión".
    const auto l0 = sv::textos_lectura(c, s, HOY);
    EXPECT_EQ(l0.datos, "Responsable: DORVA (AUTOMÁTICO)     Estado actual: VENCIDA     Próxima gestión: 01/11/2026");
    EXPECT_EQ(sv::textos_tarjeta(c, s, HOY).responsable, "DORVA (AUTOMÁTICO)");
    EXPECT_EQ(l0.metricas,
              "▦  Última gestión: Sin gestión iniciada\n◷  Sin gestión real\n▢  0 gestiones reales · 0 movimientos");
    // Zero days is a value and not an absence: once set, the line appears, whereas the reading
    // above, with it unset, has none.
    s.tiempo_primera_gestion = 0;
    s.posposiciones = 3;
    const auto l1 = sv::textos_lectura(c, s, HOY);
    EXPECT_NE(l1.metricas.find("\n↗  Primera gestión: 0 días desde asignación\nⅡ  Pospuesta 3 veces"), S::npos);

    // History: key by follow-up key else opportunity key, newest first, 60 shown.
    sv::Caso h{{{"clave_oportunidad", t("1::CRECER")}, {"estado", t("EN_GESTION")}, {"cliente", t("ACME")}}, {}};
    std::vector<Registro> historial;
    // Spreads 61 rows over months of 28 days, so that each date exists. For d = 61, 60 / 28 gives
    // month 3 and 60 % 28 gives day 5: the newest row is 5 March.
    for (int d = 1; d <= 61; ++d) {
        char f[16];
        std::snprintf(f, sizeof f, "2026-%02d-%02d", 1 + (d - 1) / 28, 1 + (d - 1) % 28);
        historial.push_back({{"clave_oportunidad", t("1::CRECER")},
                             {"fecha", t(f)},
                             {"estado", t("raro")},
                             {"usuario", t("")},
                             {"comentario", Valor{S("c") + std::to_string(d)}}});
    }
    // The newest row of all, and its opportunity key matches, but its own follow-up key is looked
    // at first and names another case, so it must not appear.
    historial.push_back(
        {{"clave_seguimiento", t("OTRA")}, {"clave_oportunidad", t("1::CRECER")}, {"fecha", t("2026-12-01")}});
    const auto texto = sv::texto_historial(h, historial, HOY);
    EXPECT_EQ(texto.titulo, "Historial · ACME");
    // Searching backwards from position 0 tests that the text starts this way. The unknown state
    // "raro" is printed as stored, and the blank user becomes "Sin responsable".
    EXPECT_EQ(
        texto.texto.rfind("ESTADO ACTUAL · EN GESTIÓN\n\n05/03/2026 · MOVIMIENTO · raro · Sin responsable\nc61", 0),
        0u);
    // Sixty rows, c61 down to c2, fit. "\nc2" also matches c20 to c29, so the length check further
    // down is what proves that c2 is the last row.
    EXPECT_NE(texto.texto.find("\nc2"), S::npos);
    // The closing line break keeps c10 to c19 from matching.
    EXPECT_EQ(texto.texto.find("\nc1\n"), S::npos);
    EXPECT_EQ(texto.texto.size() - texto.texto.rfind("\nc2"), 3u);  // the oldest (c1) is cut
    // A key without rows still gets its heading, with PENDIENTE and "Cliente" in place of the
    // missing fields.
    const auto vacio = sv::texto_historial({{{"clave_seguimiento", t("NADA")}}, {}}, historial, HOY);
    EXPECT_EQ(vacio.texto, "ESTADO ACTUAL · PENDIENTE\n\n\nTodavía no hay movimientos históricos registrados.");
    EXPECT_EQ(vacio.titulo, "Historial · Cliente");
}

// ---- The merge over a small store --------------------------------------------------------------

struct Fusion : ::testing::Test {
    Almacen a;
    std::int64_t run = 0;
    // One run is enough here: the tests vary the history and the assignments, not the analysis.
    void SetUp() override { run = a.ejecucion("2026-10-31"); }
    // Inserts the row directly, so that the test chooses its date and user; ties between instants
    // depend on that.
    void movimiento(std::int64_t oid, const char* fecha, const char* usuario, const char* estado = "EN_GESTION") {
        SQLite::Statement s(a.con,
                            "INSERT INTO seguimiento (oportunidad_id, estado, fecha, usuario, comentario) "
                            "VALUES (?, ?, ?, ?, 'Llamada')");
        s.bind(1, static_cast<int64_t>(oid));
        s.bind(2, estado);
        s.bind(3, fecha);
        s.bind(4, usuario);
        s.exec();
    }
};

TEST_F(Fusion, TareasSinHistorialCasosPorClaveYOrden) {
    a.cliente(2, "BETA");
    a.cliente(3, "alfa");
    a.cliente(4, "Delta");
    // The scores run against the expected order: BETA has 90 and alfa 80, yet alfa must come
    // first, which shows that the merge does not sort by score.
    const auto con_hist = a.oportunidad({.ejecucion = run, .cliente = 2, .score = 90});
    const auto mismo_dia = a.oportunidad({.ejecucion = run, .cliente = 3, .score = 80});
    const auto sin_tocar = a.oportunidad({.ejecucion = run, .cliente = 4, .score = 70});
    movimiento(con_hist, "2026-11-05 10:00:00", "ANA");
    movimiento(mismo_dia, "2026-11-05 10:00:00", "LUIS", "POSPUESTO");
    a.con.exec("UPDATE oportunidades SET estado = 'POSPUESTO' WHERE oportunidad_id = " + std::to_string(mismo_dia));

    const auto datos = sp::consultar_seguimientos(1);
    // The query does return the untouched task; it is the merge that leaves it out, with two cases
    // remaining.
    ASSERT_EQ(datos.actuales.size(), 3u);
    const sdv::Vigentes vig;
    const auto r = sv::fusionar(datos, &vig, HOY);
    ASSERT_EQ(r.casos.size(), 2u);
    // Same activity instant: the client name decides, ignoring case.
    EXPECT_EQ(r.casos[0].fila["cliente"], t("alfa"));
    EXPECT_EQ(r.casos[1].fila["cliente"], t("BETA"));
    EXPECT_EQ(r.casos[0].fila["estado"], t("POSPUESTO"));
    EXPECT_EQ(r.casos[0].fila["usuario"], t(""));  // LUIS postponed it; nobody assigned it
    EXPECT_FALSE(sv::_txt(r.casos[0].fila["_seg_principal"]).empty());
    EXPECT_EQ(r.stats.at("2::RECUPERAR").gestiones_reales, 1);
    // On a past export a management falls on a day of the sales' calendar,
    // and its days without movement count from it to the data's cut.
    const auto pasada = sv::fusionar(
        datos, &vig, HOY, [](const core::servicios::calendario_datos::Movimiento&) { return Fecha(2005, 4, 30); },
        Fecha(2005, 5, 31));
    // The function passed in moves each movement to 30 April 2005, and the last argument replaces
    // today as the end of the count: 31 days to 31 May.
    EXPECT_EQ(pasada.stats.at("2::RECUPERAR").dia_ultima_gestion, Fecha(2005, 4, 30));
    EXPECT_EQ(pasada.stats.at("2::RECUPERAR").dias_sin_movimiento, 31);

    // A current responsible without history keeps the untouched task; a read without snapshot drops it.
    a.con.exec(
        "INSERT INTO equipo_asignaciones (empresa_id, clave_oportunidad, oportunidad_id, responsable, accion, "
        "fecha_registro) VALUES (1, '4::RECUPERAR', " +
        std::to_string(sin_tocar) + ", 'MARTA', 'ASIGNAR', '2026-11-08 09:00:00')");
    // A second snapshot is built once the assignment is stored, and the query is repeated, instead
    // of reusing the earlier results.
    const sdv::Vigentes vig2;
    const auto d2 = sp::consultar_seguimientos(1);
    const auto r2 = sv::fusionar(d2, &vig2, HOY);
    ASSERT_EQ(r2.casos.size(), 3u);
    // The assignment of 8 November is later than the movements of the 5th, so the case goes to the
    // top.
    EXPECT_EQ(r2.casos[0].fila["cliente"], t("Delta"));  // the assignment is its latest activity
    EXPECT_EQ(r2.casos[0].fila["usuario"], t("MARTA"));
    // The responsible comes from the snapshot: without it Delta has neither history nor owner and
    // drops out again.
    EXPECT_EQ(sv::fusionar(d2, nullptr, HOY).casos.size(), 2u);
}

// A person's HECHO or PERDIDO right after DORVA's closure is their word on
// it: the case's card counts it as no management, also where the row was
// stored without its follow-up kind (as a store kept it before words were
// marked so), as OPERACIÓN and RESULTADOS read it; a management before the
// closure is the closed episode's, and the card counts it.
TEST_F(Fusion, UnaPalabraSobreElCierreDeDorvaNoEsGestionEnLaTarjeta) {
    namespace so = core::servicios::seguimiento_orbel;
    namespace cc = core::servicios::ciclo_casos;
    a.cliente(2, "BETA");
    const auto oid = a.oportunidad({.ejecucion = run, .cliente = 2, .score = 90});
    // An empty type leaves the contact field unset, which gives the row without its follow-up kind
    // that the test needs.
    const auto gestion = [&](const char* usuario, const char* estado, const char* origen, const char* tipo) {
        so::Gestion g;
        g.usuario = t(usuario);
        g.origen = t(origen);
        if (*tipo) g.tipo_contacto = t(tipo);
        return pruebas::registrar_gestion(a.con, oid, t(estado), g);
    };
    // The order of the four calls is the story under test: a management, the automatic closure by
    // a sale, then two words on that closure, without and with a contact type. Moving the closure
    // would change which rows count.
    gestion("ANA", "EN_GESTION", "MANUAL", "LLAMADA");
    gestion(so::USUARIO_AUTOMATICO, "HECHO", "VENTA_IMPORTADA", "");
    const auto sin_tipo = gestion("ANA", "HECHO", "MANUAL", "");
    const auto con_tipo = gestion("LUIS", "PERDIDO", "MANUAL", "LLAMADA");
    const cc::LectorCasos casos(a.con, 1, "2::RECUPERAR");
    // Confirms first that both rows are recognised as words on the closure; otherwise the count
    // below would not be testing this rule.
    ASSERT_TRUE(casos.palabra_sobre_cierre("2::RECUPERAR", sin_tipo));
    ASSERT_TRUE(casos.palabra_sobre_cierre("2::RECUPERAR", con_tipo));
    const sdv::Vigentes vig;
    const auto r = sv::fusionar(sp::consultar_seguimientos(1), &vig, HOY);
    // Of four rows one counts: the closure is automatic and the two words are excluded, which
    // leaves the call made before it.
    EXPECT_EQ(r.stats.at("2::RECUPERAR").gestiones_reales, 1);
    EXPECT_EQ(sv::_txt((*r.stats.at("2::RECUPERAR").ultima_gestion)["usuario"]), "ANA");
    // ANA also wrote one of the words, so her name alone would not tell the rows apart; the state
    // does.
    EXPECT_EQ(sv::_txt((*r.stats.at("2::RECUPERAR").ultima_gestion)["estado"]), "EN_GESTION");
}

TEST(SeguimientoFusion, UnCasoPorClaveYSinResolver) {
    // The view is filled by hand, without a store, to give the merge duplicate keys directly.
    sp::VistaSeguimiento d;
    const auto fila = [](const char* clave, const char* cliente, const char* fecha) {
        return Registro{{"clave_seguimiento", t(clave)},
                        {"cliente", t(cliente)},
                        {"fecha", t(fecha)},
                        {"estado", t("EN_GESTION")},
                        {"detector", t("CAIDA")}};
    };
    // Gives the three keys a past. SIN gets none, so with no snapshot its case is dropped although
    // its activity is the latest.
    for (const char* k : {"K1", "K2", "K3"})
        d.historial.push_back({{"clave_seguimiento", t(k)}, {"fecha", t("2026-01-01")}});
    // Two rows for each key, of which one must remain. The second key is written with spaces
    // around it and still belongs to K1.
    d.actuales = {fila("K1", "Uno", "2026-11-01"),
                  fila(" K1 ", "Dos", "2026-11-03"),
                  fila("K2", "b", "2026-11-02"),
                  fila("K2", "A", "2026-11-02"),
                  fila("K3", "Z", ""),
                  fila("K3", "z", ""),
                  fila("SIN", "X", "2026-11-09")};
    const auto r = sv::fusionar(d, nullptr, HOY);
    std::vector<S> clientes;
    for (const auto& c : r.casos) clientes.push_back(sv::_txt(c.fila["cliente"]));
    // K1: the later activity; K2: same instant, the name first ignoring case; K3: fully equal, the first.
    EXPECT_EQ(clientes, (std::vector<S>{"Dos", "A", "Z"}));
    EXPECT_EQ(r.casos[0].fila["_seg_principal"], t("CAIDA"));
    // The field for the key in force is added only from a snapshot, and none was passed.
    EXPECT_FALSE(r.casos[0].fila.contiene("__torvane_clave_vigente"));
}

}  // namespace
